#pragma once

#include "link/DeviceBase.h"

#include <cstdint>

// The device object of the type-13 and type-14 loggers (one channel), told at construction which type it is.
//
// Framing. A request is the model's bytes, the lead byte 0xA3 and one checksum byte: the sum of every byte
// before it, modulo 256 (checksum type 2): the read of 8 bytes at 0 goes out as 86 00 00 08 A3 31. Replies
// carry no lead byte. A read reply is a header byte (0x80 | (0x10 + length + 3): bit 7 set, bits 6 and 5
// clear), the data and the sum of both; the header byte stays in front of the data as the block's one prefix
// byte, the sum comes off. A write (any request that is not a read, 0x86) is acknowledged by the single byte
// 0x13, which carries no sum and no memory. The expected reply is the reply's first byte: a read's header
// byte with its top three bits 100 (whatever top bits the model gave it), a write's 0x13 as it is.
//
// Passwords. The logger keeps at most four decimal digits (item 26); anything else is refused before it is
// stored or written, and a password whose write fails is not kept.
namespace kx {

class Type13Model;
class Type13State;

class Type13Device : public DeviceBase {
public:
    // The longest password the logger keeps.
    static constexpr uint32_t kPasswordMaximum = 4;
    // The bytes the frame adds to a request: the lead byte and the checksum byte.
    static constexpr uint32_t kFrameBytes = 2;

    Type13Device(ConnectionRecord* connection, uint32_t deviceType);
    ~Type13Device() override;

    uint16_t DeviceType() const { return deviceType_; }

    // The frame format of the device type (1 header byte, lead byte 0xA3).
    int32_t CreateInfoObject() override;
    // The base, then the read side handed to the model for the encoder.
    int32_t CreateModel() override;
    // Not supported: 0x20000036.
    int32_t GetCurrentReadings(void* out, uint32_t* mask) override;
    // The password text after an information read, cut to capacity - 1 characters. A capacity of 0 or no
    // text: 0x20000013.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // The channel's readings (Type13DeviceReadings.cpp) into a readings record of kind 0, 1 or 2: an
    // information read for the configuration, one that also reads the readings memory, then readings first
    // to last (inclusive), oldest first. A last index of 0xFFFFFFFF, or one past the readings kept, is the
    // last reading; a first index of 0xFFFFFFFF takes the `count` most recent. A record without the kind's
    // array gets only its header.
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The identity block (model operation 40), with progress code 5 first when the device announces steps.
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Stores the password (0 to 4 decimal digits; else 0x20000019 before anything is stored or written) and
    // its switches (bit 0: flagWord bit 17, bit 1: bit 16), marks it pending and writes the configuration;
    // a write that fails leaves the state as it was.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // 2 (one sum byte).
    uint16_t GetChecksumType() override;
    // The configuration bytes that hold item 37 (the layout version), read by model operation 37, and those
    // that hold the variant (item 11), which tells a type-14 logger from a type-13 one.
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    // Bit 1 of the state's flag word (0 or 1).
    uint32_t GetStateFlags() override;
    // Frames a request: the lead byte, then the sum. Without a frame format: 0x20000029.
    int32_t AppendChecksum(ByteBuffer& buffer) override;
    // Flag set: a request, framed as AppendChecksum does. Flag 0: an expected reply, which gets no lead byte
    // (the logger sends none); a read's header byte gets its top three bits 100. The acknowledgement of a
    // write under way is one bare byte, whatever the flag.
    int32_t AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) override;
    // Flag set: takes a request's lead byte and sum off its end again (when they are there). Flag 0, or the
    // acknowledgement of a write under way: nothing was added, nothing comes off.
    int32_t TrimReplyIf(ByteBuffer& buffer, uint32_t flag) override;
    // A read reply's sum comes off; its header byte stays as the block's one prefix byte. A write's
    // acknowledgement is left as it came and is marked as holding no memory.
    int32_t TrimReplyIfCapable(ByteBuffer& buffer) override;
    // The room a reply takes on the line: a read's header byte, the bytes of its region and the sum; a
    // write's acknowledgement one byte.
    int32_t PrepareReply(ByteBuffer& reply) override;
    // A read reply's sum; a write's acknowledgement has none to check.
    int32_t VerifyChecksum(ByteBuffer& reply) override;
    // One exchange as the base runs it, knowing whether its reply is a write's acknowledgement: a request
    // that is not a read is a write (the read list's control write runs here).
    int32_t ReadBlock(DeviceRequest& exchange, uint32_t force) override;
    int32_t WriteBlock(DeviceRequest& exchange, uint32_t flag) override;
    // The base's answer from the image; a read's answer then gets its header byte in front, so that it looks
    // as the same read's reply off the line does.
    int32_t FindCachedReply(DeviceRequest& exchange) override;
    // Which passwords are set, from the password switches the state keeps (bit 1: flagWord bit 16, bit 0:
    // flagWord bit 17) after GetPassword; 0 when that fails.
    uint32_t HasPassword() override;

private:
    Type13Model* LoggerModel() const;
    Type13State* LoggerState() const;
    // Reads the configuration bytes that hold the variant (item 11) and gives it to the model.
    int32_t ReadVariant(uint32_t arg);
    // Runs one exchange of the base with `acknowledgement` as the reply a write gets (null for a read).
    template <class Run> int32_t WithAcknowledgement(ByteBuffer* acknowledgement, Run run);

    uint16_t deviceType_;
    // The reply of the write exchange under way: the logger's bare acknowledgement, framed by nothing.
    ByteBuffer* acknowledgement_ = nullptr;
};

} // namespace kx
