#pragma once

#include "link/DeviceBase.h"

#include <cstdint>

// The device object of the type-10 serial logger (up to three channels).
//
// Framing. Every message, both ways, is the lead byte 0x82, the address byte, the frame as the model built it
// (command byte, a 16-bit big-endian count, that many bytes) and the mod-255 Fletcher pair (checksum type 5)
// over everything before it, chosen so that both running sums over the whole message end at 0. The
// identification request goes out as 82 00 A0 00 00 6E 6E. The address byte is 0: nothing sets another.
//
// Tags. A tag read's reply (0xD1) and a tag write's reply (0xD9) carry tagged records (tag, length n, n value
// bytes) behind their command byte and 16-bit total; each record is kept in the images on its own, under its
// tag, and a later tag read is answered from the records it lists. On a serial line every answer comes from
// the line (a logger keeps logging); a device loaded from a data file answers from its image, where the
// battery count (tag 80) of a logger below hardware version 2 was never read and is left out.
//
// Passwords. The logger keeps a text of at most 8 characters (item 37); a longer text is refused before
// anything is stored or written, and a password whose write fails is not kept.
namespace kx {

class Type10Model;
class Type10DeviceState;

class Type10Device : public DeviceBase {
public:
    static constexpr uint32_t kDeviceType = 10;
    // The size of one current-readings entry.
    static constexpr uint32_t kCurrentEntrySize = 24;
    // The longest password the logger keeps (item 37).
    static constexpr uint32_t kPasswordMaximum = 8;
    // The bytes a request's frame adds: lead byte and address byte in front, the checksum pair behind.
    static constexpr uint32_t kFrameBytes = 4;

    explicit Type10Device(ConnectionRecord* connection);
    ~Type10Device() override;

    // The frame format of type 10 (2 header bytes, lead byte 0x82).
    int32_t CreateInfoObject() override;
    // The base, then the read side handed to the model: the encoder compares what it writes with what the
    // logger holds.
    int32_t CreateModel() override;
    // The current values of the channels whose bits are set in *mask, packed in channel order in the caller's
    // 24-byte records (the n-th channel asked takes and gives the n-th record); *mask says which answered. A
    // logger without channels: 0x2000001A; a mask with bits set and no records: 0x20000013.
    int32_t GetCurrentReadings(void* out, uint32_t* mask) override;
    // The password text after an information read, cut to capacity - 1 characters. No text or a capacity of
    // 0: 0x20000013, nothing written; a password index other than the one the model names: 0x20000013.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // One channel's readings (Type10DeviceReadings.cpp) into a KxReadingsRecord of the record kind (0, 1 or
    // 2): an information read for the configuration, one that also reads the reading memory, then readings
    // first to last (inclusive), oldest first, out of the read side's image. A last index of 0xFFFFFFFF, or
    // one past the readings held, is the last reading; a first index of 0xFFFFFFFF takes the `count` most
    // recent. No record, one below 48 bytes, a kind above 2, or a channel the logger does not have:
    // 0x20000013; a logger without channels, or without the channel's object after the read: 0x2000001A. A
    // record without the kind's array gets only its count.
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The identification exchange (model operation 36), with progress code 5 first when the device announces
    // steps.
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Stores the password and its options (option bit 0 status bit 17, bit 1 status bit 16), marks it pending
    // and writes the configuration. A text of more than 8 characters (length characters, or to its terminator
    // for a negative length or 0xFFFF; none is empty) is refused with 0x20000019 before anything is stored or
    // written; a write that fails leaves the state as it was.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // A tag read's or tag write's reply (keys 0xD1, 0xD9) is stored record by record, each under its tag; the
    // walk ends at the total the reply gives or at its last whole record, whichever comes first. A record
    // tagged with the key of a keyed reply (0xA1, 0xD1, 0xD9, 0xEF) is not kept. Every other block as the base
    // stores it.
    int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) override;
    // 5 (the mod-255 pair, two bytes).
    uint16_t GetChecksumType() override;
    // The block that holds model item 53 (the initialised-version number), read by model operation 5.
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    // Frames a request: lead byte and address byte in front, the checksum pair over both and the frame
    // behind. Without a model or frame format: 0x20000029.
    int32_t AppendChecksum(ByteBuffer& buffer) override;
    // The same front; the checksum pair only when the flag is set (an expected reply gets none).
    int32_t AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) override;
    // The cache step of the block engine. A tag read (0xD0) is answered from the tag records the image holds,
    // in the order asked (0xD1, the 16-bit total, the records); a missing tag fails the answer, except the
    // battery count (tag 80) off a serial line, which is left out. Any other keyed request is answered by the
    // reply kept under its key + 1 (the reply to command k is k + 1); every other request from the image.
    int32_t FindCachedReply(DeviceRequest& exchange) override;

    // The address byte of every message (0).
    uint8_t AddressByte() const { return static_cast<uint8_t>(address_ & 0xFFu); }

    // The readings of channel `channel` out of the read side's image (the reading memory as the read list
    // loaded it), given the clock record and the `channelCount` channel records an information read filled:
    // the range settled as GetReadings says, the entries written into the record's array and its count set.
    int32_t ReadingsFromImage(uint32_t kind, uint8_t* record, uint32_t channel, uint32_t first, uint32_t last,
                              uint32_t count, const uint8_t* clock, const uint8_t* const* channelRecords,
                              uint32_t channelCount);

private:
    Type10Model* LoggerModel() const;
    Type10DeviceState* LoggerState() const;

    uint32_t address_ = 0;
};

} // namespace kx
