#pragma once

#include "core/base/DateTimeValue.h"
#include "devices/loggers/ReversedFrameLogger.h"

#include <cstdint>

// The device object of the type-4 serial logger (one channel, 1200 baud).
//
// Framing (ReversedFrameLogger). Every request goes out as the lead byte 0xB3, the block as the model built it
// and a one-byte sum (checksum type 2) over both. A block with the model's reversed flag (0x0080: the memory
// reads 0xE9 and their replies) travels with the bit order of every byte after the lead byte reversed, its sum
// included (the sum is taken over the unreversed frame, lead byte included), both ways: a read of 8 bytes at
// 0x0123 on major 2 goes out as B3 97 50 80 C4 53. A reversed reply's sum and echo are checked on its bytes
// put back in order; the base takes the lead byte and the sum off, and what is left is put back in order
// before the model takes it (AfterReplyTrimmed).
//
// Passwords. The logger keeps 0 to 4 decimal digits; any other text is refused before anything is stored or
// written, and a password whose write fails is not kept.
namespace kx {

class Type4Model;
class Type4DeviceState;

class Type4Device : public ReversedFrameLogger {
public:
    static constexpr uint32_t kDeviceType = 4;
    // The size of one current-readings entry.
    static constexpr uint32_t kCurrentEntrySize = 24;

    explicit Type4Device(ConnectionRecord* connection);
    ~Type4Device() override;

    // The base, then the read side handed to the model: the encoder compares what it writes with what the
    // logger holds.
    int32_t CreateModel() override;
    // The start command (13 bytes led by 0xA0) from a Type4StartRecord, queued on the write side. Without a
    // model 0x20000029; without a record 0x20000013.
    int32_t QueueStartCommand(const void* settings) override;
    // The current values of the channels whose bits are set in *mask, packed in channel order in the
    // caller's 24-byte records (at most two); *mask says which answered. A logger without channels, or with
    // more than two: 0x2000001A.
    int32_t GetCurrentReadings(void* out, uint32_t* mask) override;
    // The password text after an information read, cut to capacity - 1 characters. No text or a capacity of
    // 0: 0x20000013, nothing written; a model that does not name the one password (capability 30 answering
    // 0): 0x20000013.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // The readings of the one channel (Type4DeviceReadings.cpp) into a KxReadingsRecord of the record kind
    // (0, 1, 2): an information read for the configuration, a second one that also reads the readings region,
    // then readings first to last (inclusive), oldest first, out of the read side's image. A last index of
    // 0xFFFFFFFF, or one past the readings held, is the last reading; a first index of 0xFFFFFFFF takes the
    // `count` most recent. No record, one below 48 bytes, a kind above 2 or a channel index other than 0:
    // 0x20000013; a logger without its channel: 0x2000001A. A record without the kind's array gets only its
    // count.
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The identification exchange (model operation 30), with progress code 5 first when the device announces
    // steps.
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Stores the password and its options (option bit 0 status bit 17, bit 1 status bit 16), marks it pending
    // and writes the configuration. Any text other than 0 to 4 decimal digits (length characters, or to its
    // terminator for -1 or 0xFFFF; none is empty) is refused with 0x20000019 before anything is stored or
    // written; a write that fails leaves the state as it was.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // The base, then the start command's refresh when a set-clock command (keyed 0xE0) is queued.
    int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) override;
    // The block that holds model item 41.
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;

    // The readings of the one channel out of the read side's image (the readings region as the read list
    // loaded it), given the clock record and the channel record an information read filled: the range settled
    // as GetReadings says, the entries written into the record's array and its count set.
    int32_t ReadingsFromImage(uint32_t kind, uint8_t* record, uint32_t first, uint32_t last, uint32_t count,
                              const uint8_t* header, const uint8_t* channelRecord);

private:
    Type4Model* LoggerModel() const;
    Type4DeviceState* LoggerState() const;
};

// The start record QueueStartCommand takes (LoggerStartRecord).
using Type4StartRecord = LoggerStartRecord;

} // namespace kx
