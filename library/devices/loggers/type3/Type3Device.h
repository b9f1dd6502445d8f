#pragma once

#include "core/base/DateTimeValue.h"
#include "devices/loggers/ReversedFrameLogger.h"

#include <cstdint>

// The device object of the type-3 logger: one channel, its whole memory a 2048-byte serial memory (a header
// of 48 or 52 bytes, then one byte a reading).
//
// Framing, as the type-1 logger's (ReversedFrameLogger). Every request goes out as the lead byte 0xA5, the
// block as the model built it and a one-byte sum (checksum type 2) over both. A block with the model's
// reversed flag (0x0080: the memory reads led by 0xE9) travels with the bit order of every byte after the
// lead byte reversed, its sum included, both ways; a reversed reply is put back in order before the model
// takes it.
//
// Telling a type-3 logger from a type-1 logger. Both answer the same status request (0xA0) with the same
// reply, and both families take version records of type 1 or 3: only the identity reads differ. The type-1
// device reads its identity with its memory read 0xF1, which a type-3 logger does not answer; the type-3
// device reads the header with the bit-reversed read 0xE9, which a type-1 logger does not answer. So the
// default identify order (type 1 before type 3) finds a type-1 logger as type 1; a type-3 logger answers the
// type-1 status request, lets its identity read time out (a time-out does not end the search), and is found
// when type 3's turn comes. An identify order that names type 3 alone, or before type 1, finds a type-3
// logger at once and never takes a type-1 logger for one. A type-3 logger that did answer 0xF1 as well would be
// taken by whichever of the two families the order names first. The one identity step type 3 adds to the
// status request is that header read: the initialised-version code (item 39) must be 0 or 1 (else 0x20000033).
namespace kx {

class Type3Model;
class Type3DeviceState;

class Type3Device final : public ReversedFrameLogger {
public:
    static constexpr uint32_t kDeviceType = 3;
    // The size of the one current-readings entry.
    static constexpr uint32_t kCurrentEntrySize = 24;

    explicit Type3Device(ConnectionRecord* connection);
    ~Type3Device() override;

    // The base's model, which is then told the device's state and both transfer sides.
    int32_t CreateModel() override;
    // The start command (13 bytes led by 0xA0) from a Type3StartRecord, queued on both sides; its option byte
    // becomes the model's status byte. Without a model: 0x20000029; without a record: 0x20000013; a minute
    // count that does not fit 24 bits: 0x20000019, nothing queued.
    int32_t QueueStartCommand(const void* settings) override;
    // The current value of the one channel (mask bit 0) in the caller's 24-byte record; *mask says whether it
    // answered. A logger without channels (capability 38): 0x2000001A.
    int32_t GetCurrentReadings(void* out, uint32_t* mask) override;
    // The password text after an information read, cut to capacity - 1 characters. No text or a capacity of
    // 0: 0x20000013, nothing written.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // The readings (Type3DeviceReadings.cpp) into a KxReadingsRecord of the record kind (0, 1, 2): an
    // information read for the configuration, one that also reads the readings area, then the readings first
    // to last (inclusive, both cut to the readings held) out of the read side's image. Reading i of the range
    // is stamped with the first reading's time plus (first + i) intervals. A logger whose model does not report
    // exactly one channel: 0x2000001A. A record without the kind's array gets only its count.
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The status exchange (operation 28), with progress code 5 first when the device announces steps.
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Keeps the password and its switches in the state (switch bit 0 sets the password-set flag, bit 1 the
    // protection flag; a switch not given clears its flag), marks it pending and writes the configuration.
    // The logger keeps 0 to 4 decimal digits: any other text (length characters, or to its terminator for -1;
    // none is empty) is refused with 0x20000019 before anything is stored or written.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // The base, then the start command's refresh when a set-clock command (keyed 0xE0) is queued: the entry the
    // read side keeps under 0xA0 (the start command, or the status reply) is stored again with its bytes 1 to 8
    // taken from the set-clock command's bytes 1 to 8.
    int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) override;
    // The identity read: the header, the first block holding item 39 (the initialised-version code).
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    // A write that went over the line is answered by one status byte: 0 stored (the end command's answer is
    // its own command byte). Any other status was a refusal: the write fails with 0x20000039 (the address and the
    // status as context) and is not kept as written.
    int32_t WriteBlock(DeviceRequest& exchange, uint32_t flag) override;

    // The readings out of the read side's image, given the records an information read filled (the 56-byte
    // download record and the channel record): the range settled as GetReadings says, the entries written
    // into the record's array and its count set. No record array: only the count.
    int32_t ReadingsFromImage(uint32_t kind, uint8_t* record, uint32_t first, uint32_t last, uint32_t recent,
                              const uint8_t* download, const uint8_t* channelRecord);

private:
    Type3Model* LoggerModel() const;
    Type3DeviceState* LoggerState() const;
};

// The start record QueueStartCommand takes (LoggerStartRecord).
using Type3StartRecord = LoggerStartRecord;

} // namespace kx
