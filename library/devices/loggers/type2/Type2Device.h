#pragma once

#include "devices/loggers/type2/Type2Readings.h"
#include "link/DeviceBase.h"

#include <cstdint>
#include <optional>

// The device object of the type-2 serial logger line.
//
// Framing. Every request goes out as: lead byte 0x02, the frame's second byte 0x01, the block as the model
// built it (command byte, length byte n, n payload bytes), a one-byte XOR of the n payload bytes when the
// block has its command and length prefix, and from version 2.6 on (the model's capability 40) a frame
// checksum (Checksum type 2) over everything before it. The expected reply gets the same front, its length
// byte raised by the bytes the reply carries, and its trailing checksums where it covers them. The frames are
// put on before each attempt and taken off afterwards, so the blocks kept in the lists never hold them.
//
// Status replies (0xD0, 0xD1) carry tag entries (code, word count n, 2n data bytes, XOR of the three parts);
// they are stored entry by entry, each under its code, so that a later status request is answered from the
// entries it lists. On a serial line the device is built to take every answer from the line (a logger keeps
// logging); a device loaded from a data file answers from its image.
namespace kx {

class Type2Model;
class Type2DeviceState;

class Type2Device : public DeviceBase {
public:
    static constexpr uint32_t kDeviceType = 2;
    // The frame's second byte.
    static constexpr uint8_t kFrameSecondByte = 0x01;
    // The size of one current-readings entry.
    static constexpr uint32_t kCurrentEntrySize = 24;

    explicit Type2Device(ConnectionRecord* connection);
    ~Type2Device() override;

    int32_t CreateInfoObject() override;
    // The start command (0xA8 with the version byte and 0x75 0x30, XOR behind) into the write side and
    // the read side. Without a model: 0x20000029.
    int32_t QueueStartCommand(const void* settings) override;
    // The current value of each channel whose bit is set in *mask (bits past the logger's channel count are
    // passed over). The caller's array holds one 24-byte item per set bit, packed in channel order; the items
    // come back the same way. Channels not known (no information read yet): 0x2000001A; a channel the logger
    // does not have: 0x20000013; a channel whose value the logger's reply lacks: 0x20000039; the items then
    // stay as they were.
    int32_t GetCurrentReadings(void* out, uint32_t* mask) override;
    // The base read, its list's replies decoded as they came (ReadBlocks); afterwards the year of the clock
    // record's start time is kept as the reference year of the clock tags.
    int32_t GetInfo(InformationRequest* request, uint32_t flags) override;
    // The base write of a configuration, the model encoding it against the read side (what the logger holds)
    // as well as the write side.
    int32_t SetInfo(InformationRequest* request, uint32_t flags) override;
    // The logger's password after an information read, cut to capacity - 1 characters. No text or a
    // capacity of 0: 0x20000013.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // One channel's readings (Type2DeviceReadings.cpp) into a KxReadingsRecord of the record kind (0, 1 or
    // 2): an information read for the configuration, then one that also reads the readings memory, then
    // readings first to last (inclusive) decoded (Type2Readings.h). A last index of 0xFFFFFFFF, or one past
    // the readings the logger holds, is its last reading; a first index of 0xFFFFFFFF takes the `count` most
    // recent. No record, one below 48 bytes, a kind above 2 or a channel the logger does not have:
    // 0x20000013; a logger without channels: 0x2000001A. A record without the kind's array gets only its
    // count, 0.
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The version exchange (0xA8): progress code 5 with one step first, then one read.
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Stores the text (length characters, or the whole text for -1) as the password to write, bit 17 of
    // the state's status word from option bit 0 and bit 16 from option bit 1, marks it pending and writes the
    // configuration. A text over 20 characters does not fit the logger's password item (a length byte and 20
    // characters): 0x20000013 with the length and the limit as context, nothing changed.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // Status replies split into their tag entries (see above), and tag writes likewise, so that each tag is
    // kept under its code on both sides; every other block as the base stores it. A status reply whose
    // closing byte is not 0 or whose entry fails its XOR: 0x20000011, the entries before it kept. On a logger
    // below version 2.5 the entry followed by tag 10 is followed in the store by a year entry (29).
    int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) override;
    // The base's run of a list; the replies of an information read's list go to the model, which decodes
    // them as they came (the image keeps no current value).
    int32_t ReadBlocks(BlockListSet& lists, uint32_t flags) override;
    // A read whose status reply is refused where it is stored (see AddBlockToBuffers) fails with that
    // reply's code, so that the read is asked for again as a badly summed reply is, and never passes as read.
    // In the readings pass of a download a block the read side holds is answered from it (unless the block is
    // never to be), though a serial line otherwise takes every answer from the logger.
    int32_t ReadBlock(DeviceRequest& exchange, uint32_t force) override;
    // A tag write (0xD0) or page write (0xE3) that the logger acknowledges with a status byte other than 0
    // was refused: the write fails with 0x20000039, the tag or address and the status as context, and is
    // not kept as written.
    int32_t WriteBlock(DeviceRequest& exchange, uint32_t flag) override;
    // Notes the status byte of a write's acknowledgement before the base takes the frame's front off.
    int32_t TrimReplyIfCapable(ByteBuffer& buffer) override;
    // Takes the frame off a request: the frame checksum (version 2.6 on), the two front bytes, the payload
    // XOR.
    int32_t TrimReply(ByteBuffer& buffer) override;
    // Takes the frame off an expected reply and gives its length byte back (see AppendChecksumIf).
    int32_t TrimReplyIf(ByteBuffer& buffer, uint32_t flag) override;
    // The checksums of a reply are checked where it is stored: 1.
    int32_t VerifyChecksum(ByteBuffer& reply) override;
    uint16_t GetChecksumType() override { return 1; }
    // The identity page (item 12), read through the model's transfer list.
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    // Room for the front, the payload XOR and (version 2.6 on) the frame checksum.
    int32_t PrepareReply(ByteBuffer& reply) override;
    // Frames a request (see above).
    int32_t AppendChecksum(ByteBuffer& buffer) override;
    // Frames an expected reply: with header flag 0x10 only its command byte is compared; otherwise its
    // length byte is raised by the region the reply carries, and the payload XOR added where the template
    // holds the whole payload. The frame checksum only with the flag.
    int32_t AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) override;
    // A status request is answered from the stored entries of the codes it lists; every other request
    // from the read side's image.
    int32_t FindCachedReply(DeviceRequest& exchange) override;

    uint16_t ReferenceYear() const { return referenceYear_; }

private:
    // What the readings memory is read against now, from the clock record of the configuration pass.
    Type2ReadingsMark ReadingsMarkNow(const uint8_t* clock) const;
    // Forgets from the read side the bytes of the readings memory the logger has written since the last
    // download read it (WrittenReadings), all of them when that cannot be told.
    void ForgetWrittenReadings(const Type2ReadingsMark& now, uint32_t ringBits);
    // On a logger below version 2.5: the year entry (29) made from the reference year, or the model's year
    // bytes, added like `like` (header) to the stored answers. 1 added, 0 not made, -1 failed to store.
    int32_t AddOldYearEntry(const ByteBuffer& like, uint32_t readSideToo);
    // Whether the read side holds the exchange's answer (a block never to be answered from it does not count).
    bool HeldOnReadSide(DeviceRequest& exchange);
    Type2Model* LoggerModel() const;
    Type2DeviceState* LoggerState() const;
    // Whether the model answers capability 40 (frame checksums).
    bool HasFrameChecksum() const;

    uint16_t referenceYear_ = 0;
    // Set while an information read has not yet run its list (GetInfo, ReadBlocks).
    bool informationList_ = false;
    // Set during the readings pass of a download (GetReadings, ReadBlock).
    bool readingsPass_ = false;
    // What the readings the read side holds were read against; none before a download read them.
    std::optional<Type2ReadingsMark> readingsMark_;
    // Set when AddBlockToBuffers refuses a status reply.
    bool statusRefused_ = false;
    // The status byte of the last write acknowledgement (0: stored, or none given).
    uint8_t writeStatus_ = 0;
};

} // namespace kx
