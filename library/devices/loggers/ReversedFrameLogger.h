#pragma once

#include "core/base/DateTimeValue.h"
#include "link/DeviceBase.h"

#include <cstdint>

// The device base of the serial loggers whose blocks may travel bit-reversed (types 1, 3 and 4).
//
// Framing. Every request goes out as the family's lead byte, the block as the model built it and a one-byte
// sum (checksum type 2) over both. A block with the reversed flag (0x0080) travels with the bit order of every
// byte after the lead byte reversed, its sum included (the sum is taken over the unreversed frame, lead byte
// included), both ways. Replies come back framed the same way: a reversed reply's sum is checked on its bytes
// put back in order, the base takes the lead byte and the sum off, and what is left is put back in order
// before the model takes it (AfterReplyTrimmed).
//
// What else these loggers share: the start command's first ten bytes (the command byte, the start's seconds,
// two 24-bit minute counts from a base year, the option byte and the version byte), the refresh of the start
// command a set-clock command makes, and, where a write is answered by a status byte, the judging of it.
namespace kx {

class DeviceModel;

// The start record a start command is made from (QueueStartCommand): the start and stop times (year, month,
// day, hour and minute count; the start time's seconds go out as a byte of their own), the base year of the
// minute counts and the option word. A minute count goes out as 24 bits (a count before the base year as its
// two's complement); a count of 2^24 or more (or below -2^24) fits no 24 bits: 0x20000019, nothing queued.
struct LoggerStartRecord {
    DateTimeValue start{};
    DateTimeValue stop{};
    uint16_t baseYear = 1990;
    uint16_t options = 0;
};
// The 36-byte settings record of a start: two 16-byte times, the base year and the option word.
static_assert(sizeof(LoggerStartRecord) == 36);

class ReversedFrameLogger : public DeviceBase {
public:
    // A block's flag for bit-reversed travel (the model sets it on the blocks that travel so).
    static constexpr uint16_t kBlockReversed = 0x0080;

    // How a family's start command goes out: its command byte (also the key it is kept under), the option
    // byte made from the start record's option word, the bit of the option word that becomes bit 0 of byte 10,
    // the block's area kind, comm profile, reply checksum type, the item it waits for once and its command
    // flag, and what the family's model keeps of the option byte (null: nothing).
    struct StartCommandForm {
        uint8_t command;
        uint8_t (*optionByte)(uint16_t options);
        unsigned byte10OptionBit;
        uint32_t areaKind;
        uint16_t exchangeSelector;
        uint16_t checksumType;
        int16_t waitItem;
        uint16_t commandFlag;
        void (*keepOption)(DeviceModel& model, uint8_t option);
    };
    // The length of the start command.
    static constexpr uint32_t kStartLength = 13;

    // The frame format of the device type the logger was made as.
    int32_t CreateInfoObject() override;
    uint16_t GetChecksumType() override { return 2; }
    // Frames a request (lead byte, sum, bit reversal of a reversed block); the expected reply gets the lead
    // byte and, when reversed, its bytes reversed as the reply will come.
    int32_t AppendChecksum(ByteBuffer& buffer) override;
    int32_t AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) override;
    // Takes a request's or an expected reply's frame off again: a reversed block's bytes back in order first.
    int32_t TrimReplyIf(ByteBuffer& buffer, uint32_t flag) override;
    // The sum of a reply, checked on its bytes in order (a reversed reply's put back in order on a copy).
    int32_t VerifyChecksum(ByteBuffer& reply) override;
    // Puts the bits of a reversed reply back in order once its frame is off, before the model takes it.
    void AfterReplyTrimmed(ByteBuffer& reply) override;
    // Notes the status byte of a write's answer (while JudgedWrite sends one) before the base takes the frame
    // off.
    int32_t TrimReplyIfCapable(ByteBuffer& buffer) override;

protected:
    // A logger of the device type (its frame format's). Progress code 5 before an operation's steps and progress
    // as blocks complete; on a serial line every answer comes from the line, and the exchange times are taken
    // as UTC.
    ReversedFrameLogger(ConnectionRecord* connection, uint32_t deviceType);

    static bool IsReversed(const ByteBuffer& block) { return (block.flags & kBlockReversed) != 0; }

    // The start command's bytes 0 to 9: the command byte, the start's seconds, the start and stop minute counts
    // from the base year (24 bits each, a count before the base year as its two's complement), the option byte
    // and the model's version (major and minor, a nibble each). A minute count that does not fit 24 bits is
    // refused with 0x20000019 (the count and the base year as context): false, the command not to be queued.
    bool PutStartCommand(uint8_t* bytes, uint8_t command, const DateTimeValue& start, const DateTimeValue& stop,
                         uint16_t baseYear, uint8_t option);
    // The start command's 13 bytes: bytes 0 to 9 as PutStartCommand makes them, byte 10 the model id (high
    // nibble), the option word's bit 0 (bit 1) and the form's option bit (bit 0), bytes 11 and 12 zero. Once
    // the model has been given its option byte, the command goes to AddBlockToBuffers (read side too).
    // Without a model: 0x20000029; without a record (a LoggerStartRecord): 0x20000013; a minute count that
    // does not fit: 0x20000019, nothing queued.
    int32_t QueueStart(const void* settings, const StartCommandForm& form);

    // After a set-clock command (`clock`, its bytes 1 to 8 the seconds, the clock's and the start's minute
    // counts and the status byte) was kept: the entry the read side keeps under the start command's key (the
    // start command, or the status reply in its place) is stored again with those bytes taken from the
    // set-clock command, where the set-clock command went: on the read side too only when the logger got it.
    // Nothing to refresh is no failure; false only when the entry could not be had (0x20000041 with
    // `capacity`).
    bool RefreshHeldStart(const ByteBuffer& clock, uint32_t readSideToo, uint32_t areaKind, uint8_t startKey,
                          uint32_t capacity);

    // WriteBlock of a logger that answers a write over the line with one status byte: `expected` (mostly 0)
    // says it was stored. Any other status was a refusal: the write fails with 0x20000039 (the address and the
    // status as context), and the blocks it would have kept are not kept (WriteRefused). A write counted as
    // written (flag 0, or off the line) has no answer to judge.
    int32_t JudgedWrite(DeviceRequest& exchange, uint32_t flag, uint8_t expected);
    // Whether the answer of the write going over the line refused it: the logger does not hold its blocks, so
    // AddBlockToBuffers keeps none of them.
    bool WriteRefused() const { return writeStatus_ != 0 && writeStatus_ != expectedStatus_; }

private:
    uint32_t deviceType_;
    // Set while a write goes over the line; the status byte of its answer (0: stored, or none given).
    bool writing_ = false;
    uint8_t writeStatus_ = 0;
    // The status byte that says the write was taken.
    uint8_t expectedStatus_ = 0;
};

} // namespace kx
