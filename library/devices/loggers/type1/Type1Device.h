#pragma once

#include "core/base/DateTimeValue.h"
#include "link/DeviceBase.h"

#include <cstdint>

// The device object of the type-1 serial logger (one or two channels).
//
// Framing. Every request goes out as the lead byte 0xA5, the block as the model built it and a one-byte sum
// (checksum type 2) over both. A block with the model's reversed flag (0x0080) travels with the bit order of
// every byte after the lead byte reversed, its sum included, both ways. Replies come back framed the same
// way; the base takes the lead byte and the sum off.
namespace kx {

class Type1Model;
class Type1DeviceState;

class Type1Device : public DeviceBase {
public:
    static constexpr uint32_t kDeviceType = 1;
    // The size of one current-readings entry.
    static constexpr uint32_t kCurrentEntrySize = 24;

    explicit Type1Device(ConnectionRecord* connection);
    ~Type1Device() override;

    int32_t CreateInfoObject() override;
    // The start command (13 bytes led by 0xA0) from a Type1StartRecord, queued on the write side. Without a
    // model: 0x20000029; without a record: 0x20000013.
    int32_t QueueStartCommand(const void* settings) override;
    // The current values of the one or two channels whose bits are set in *mask, packed in channel order
    // in the caller's 24-byte records; *mask says which answered.
    int32_t GetCurrentReadings(void* out, uint32_t* mask) override;
    // The password text after an information read, cut to capacity - 1 characters. No text or a capacity
    // of 0: 0x20000013, nothing written.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // One channel's readings (Type1DeviceReadings.cpp) into a KxReadingsRecord of the record kind (0, 1, 2).
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The status exchange (operation 65), with progress code 5 first when the device announces steps.
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Stores the password and its options in the state, marks it pending and writes the configuration.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // The base, then the start command's refresh when a set-clock command (keyed 0xE0) is queued.
    int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) override;
    uint16_t GetChecksumType() override { return 2; }
    // The identity read: operation 87 (the configuration area), the first block holding item 87.
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    // Bit 0 of the state's status word.
    uint32_t GetStateFlags() override;
    // Frames a request (lead byte, sum, bit reversal of a reversed block).
    int32_t AppendChecksum(ByteBuffer& buffer) override;
    int32_t AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) override;
    // Reverses the bits of a reversed block's reply back before the base checks and trims it.
    void AfterReplyTrimmed(ByteBuffer& reply) override;

private:
    Type1Model* LoggerModel() const;
    Type1DeviceState* LoggerState() const;
};

// The start record QueueStartCommand takes: the start and stop times (year, month, day, hour and minute
// count; the start time's seconds go out as a byte of their own), the base year of the minute counts and
// the option word.
struct Type1StartRecord {
    DateTimeValue start{};
    DateTimeValue stop{};
    uint16_t baseYear = 1990;
    uint16_t options = 0;
};

} // namespace kx
