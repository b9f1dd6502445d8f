#pragma once

#include "core/base/DateTimeValue.h"
#include "devices/loggers/ReversedFrameLogger.h"

#include <cstdint>

// The device object of the type-1 serial logger (one or two channels).
//
// Framing (ReversedFrameLogger). Every request goes out as the lead byte 0xA5, the block as the model built it
// and a one-byte sum (checksum type 2) over both; a block with the model's reversed flag (0x0080) travels with
// the bit order of every byte after the lead byte reversed, both ways.
//
// A device built from a data file (no line, no logger memory) takes the file's records through SetInfo in
// mode 1 and keeps them as given, with the file's channels (Type1FileRecords.h); it then answers its
// information, readings and version from them (Type1DeviceFile.cpp), and a logger's device never does.
namespace kx {

class Type1Model;
class Type1DeviceState;
struct Type1FileRecords;

class Type1Device : public ReversedFrameLogger {
public:
    static constexpr uint32_t kDeviceType = 1;
    // The size of one current-readings entry.
    static constexpr uint32_t kCurrentEntrySize = 24;

    explicit Type1Device(ConnectionRecord* connection);
    ~Type1Device() override;

    // The base's model, which is then told the device's state (Type1Model::AttachState).
    int32_t CreateModel() override;
    // The start command (13 bytes led by 0xA0) from a Type1StartRecord, queued on the write side. Without a
    // model: 0x20000029; without a record: 0x20000013.
    int32_t QueueStartCommand(const void* settings) override;
    // The current values of the one or two channels whose bits are set in *mask, packed in channel order
    // in the caller's 24-byte records; *mask says which answered.
    int32_t GetCurrentReadings(void* out, uint32_t* mask) override;
    // The password text after an information read, cut to capacity - 1 characters. No text or a capacity
    // of 0: 0x20000013, nothing written; a model that does not answer capability 30 with 0 (the one
    // password): 0x20000013.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // One channel's readings (Type1DeviceReadings.cpp) into a KxReadingsRecord of the record kind (0, 1, 2):
    // an information read for the configuration, one that also reads the readings area, then the readings
    // first to last (inclusive) out of the read side's image (ReadingsFromImage). A last index of 0xFFFFFFFF,
    // or one past the readings held, is the last reading; a first index of 0xFFFFFFFF takes the `count` most
    // recent. No record, one below 48 bytes, a kind above 2 or a channel the logger does not have: 0x20000013;
    // a logger without channels: 0x2000001A. A record without the kind's array gets only its count, 0. A
    // device that keeps a file's records reads them from its kept rows instead (FileReadings).
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The status exchange (operation 65), with progress code 5 first when the device announces steps.
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Stores the password and its options in the state (option bit 0 status bit 17, bit 1 status bit 16),
    // marks it pending and writes the configuration. The logger keeps 0 to 4 decimal digits: any other text
    // (length characters, or to its terminator for -1; none is empty) is refused with 0x20000019 before
    // anything is stored or written.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // The base, then the start command's refresh when a set-clock command (keyed 0xE0) is queued: the entry
    // the read side keeps under 0xA0 (the start command, or the status reply) is stored again with its bytes
    // 1 to 8 taken from the set-clock command's bytes 1 to 8, where the set-clock command went: on the write
    // side, and on the read side too when the logger got it.
    int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) override;
    // The identity read: operation 87 (the configuration area), the first block holding item 87.
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;

    // ---- A device built from a data file (Type1DeviceFile.cpp) ----

    // Mode 1 (flags 1) on a device built from a file (its state holds a file's channels, HoldFileChannels; no
    // line, no logger memory: no configuration area) with an information record and a readings header: the
    // request's information, settings and readings-header records, its family information record (display)
    // and the records of the channels the device holds are kept as given, with a description of each of
    // those channels, on both sides of the image (under kFileRecordsKey); nothing is encoded or written. A
    // record below 4 bytes or above 4096 (a channel record above 1876): 0x20000013; a channel that is not
    // one a file's reader makes: 0x2000001A; memory: 0x20000041. Anything else: the base's write of a
    // configuration.
    int32_t SetInfo(InformationRequest* request, uint32_t flags) override;
    // With kept records: the records as they were kept, each cut to the caller's record (its size word stays);
    // the about record gets the serial text and the description of the information record; the channels are
    // made again from their descriptions into the state, and each channel record gets its kept type, flag and
    // three limits, completed from its channel (sensor code, options, decimals, bits, unit text, ranges, the
    // limits in the unit the record asks for); channel records past the channels are cleared. Kept records
    // that do not read: 0x2000001F. Without kept records: the base's read.
    int32_t GetInfo(InformationRequest* request, uint32_t flags) override;
    // With kept records: the version record from the model's identity words (there is no logger to ask).
    // Without: the base's identity exchange.
    int32_t GetVersionInfo(void* record, uint32_t flags) override;
    // Whether the read side holds kept records.
    bool KeepsFileRecords() const;
    // Bit 0 of the state's status word.
    uint32_t GetStateFlags() override;
    // A write that went over the line is answered by one status byte: 0 stored. Any other status was a
    // refusal: the write fails with 0x20000039 (the address and the status as context) and is not kept as
    // written.
    int32_t WriteBlock(DeviceRequest& exchange, uint32_t flag) override;

    // The readings of one channel out of the read side's image (the readings area, kind 1, as the read plan
    // loaded it: the memory word's bytes from the end of the configuration area; on a wrapped ring the oldest
    // reading lies at the model's first-reading position, an offset into the ring), given the
    // readings header and the channel records an information read filled: the range settled as GetReadings
    // says, the entries written into the record's array and its count set. The record's unit is set to the
    // unit of the values. No record array: count 0, 1.
    int32_t ReadingsFromImage(uint32_t kind, uint8_t* record, uint32_t channel, uint32_t first, uint32_t last,
                              uint32_t count, const uint8_t* header, const uint8_t* const* channelRecords,
                              uint32_t channelCount);

private:
    Type1Model* LoggerModel() const;
    Type1DeviceState* LoggerState() const;

    // The readings of a device built from a file: the rows of every channel it holds, one byte each, stored
    // where the model's capability 20 places the readings; every channel takes its place in a row, whether
    // its flag is set or not. As GetReadings says otherwise.
    int32_t FileReadings(uint32_t kind, uint8_t* record, uint32_t channel, uint32_t first, uint32_t last,
                         uint32_t recent);
    // The kept records, read from the read side's image; 0x2000001F when they do not read.
    bool ReadFileRecords(Type1FileRecords& records);
    // The channels of the kept records made again into the state.
    bool MakeFileChannels(const Type1FileRecords& records);
};

// The start record QueueStartCommand takes (LoggerStartRecord).
using Type1StartRecord = LoggerStartRecord;

} // namespace kx
