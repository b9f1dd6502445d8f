#pragma once

#include "core/base/DateTimeValue.h"
#include "devices/StandIns.h"

#include <cstdint>

// The device object of the type-4 serial logger (one channel, 1200 baud).
//
// Framing. Every request goes out as the lead byte 0xB3, the block as the model built it and a one-byte sum
// (checksum type 2) over both. A block with the model's reversed flag (0x0080: the memory reads 0xE9 and
// their replies) travels with the bit order of every byte after the lead byte reversed, its sum included (the
// sum is taken over the unreversed frame, lead byte included), both ways: a read of 8 bytes at 0x0123 on
// major 2 goes out as B3 97 50 80 C4 53. A reversed reply's sum and echo are checked on its bytes put back in
// order; the base takes the lead byte and the sum off, and what is left is put back in order before the
// model takes it (AfterReplyTrimmed).
//
// Until this family's device is written it stands on the stand-in device: every operation answers "not
// supported" and the line is never touched. The device's own file switches the base to DeviceBase (device
// flags 3 | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes, as the type-1 and type-2 devices) together
// with the factory test's list of built types.
namespace kx {

class Type4Model;
class Type4DeviceState;

class Type4Device : public StandInDevice {
public:
    static constexpr uint32_t kDeviceType = 4;
    // The size of one current-readings entry.
    static constexpr uint32_t kCurrentEntrySize = 24;

    explicit Type4Device(ConnectionRecord* connection);
    ~Type4Device() override;

    // The frame format of type 4 (1 byte header, 0xB3).
    int32_t CreateInfoObject() override;
    // The start command (13 bytes led by 0xA0) from a Type4StartRecord, queued on the write side. Without a
    // model 0x20000029; without a record 0x20000013.
    int32_t QueueStartCommand(const void* settings) override;
    // The current values of the channels whose bits are set in *mask (at most two records).
    int32_t GetCurrentReadings(void* out, uint32_t* mask) override;
    // The password text after an information read, cut to capacity - 1; a capacity of 0: 0x20000013.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // The readings of the one channel (channel index 0; others and a null record 0x20000013).
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The identification exchange (model operation 30).
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Stores the password (0 to 4 digits, else 0x20000019; at most 31 characters fit the state) and its
    // options, marks it pending and writes the configuration.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // The base, then the start command's refresh when a set-clock command (keyed 0xE0) is queued.
    int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) override;
    // 2 (one-byte sum).
    uint16_t GetChecksumType() override;
    // The block that holds model item 41.
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    // Frames a request (lead byte, sum, bit reversal of a reversed block).
    int32_t AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) override;
    // Puts the bits of a reversed reply back in order once its frame is off, before the model takes it.
    void AfterReplyTrimmed(ByteBuffer& reply) override;

private:
    Type4Model* LoggerModel() const;
    Type4DeviceState* LoggerState() const;
};

// The start record QueueStartCommand takes: the first and second times, the base year of the minute counts
// and the option word.
struct Type4StartRecord {
    DateTimeValue start{};
    DateTimeValue stop{};
    uint16_t baseYear = 1990;
    uint16_t options = 0;
};

} // namespace kx
