/*
 * Turns the bytes of one data file into a filled content structure, reading strictly front to back
 * through a bounded cursor that starts at the version byte, offset 24. Header, body, channel
 * blocks, logging parameters, two texts, packed readings and checksum must be taken in that order,
 * because each read begins where the last one stopped. Sizes and counts are tested before storage
 * is sized from them. The first failure stops the decoding and leaves its reason in a string. The
 * stored checksum is handed back for the caller to compare.
 */
#include "files/PlumastineContent.h"

#include "platform/ByteOrder.h"

#include <cstring>

namespace kx {

namespace {

// A bounded reader over the file's bytes: every take checks that the bytes are there first.
class Cursor {
public:
    Cursor(const uint8_t* bytes, size_t size, size_t at) : bytes_(bytes), size_(size), at_(at) {}

    size_t At() const { return at_; }
    // An offset past the end gives 0, since the unsigned subtraction would otherwise wrap to a
    // huge count. Has compares against this remainder instead of adding to the offset, so a large
    // count cannot overflow.
    size_t Left() const { return at_ <= size_ ? size_ - at_ : 0; }
    bool Has(size_t count) const { return count <= Left(); }

    bool U8(uint8_t& value) {
        if (!Has(1)) {
            return false;
        }
        value = bytes_[at_++];
        return true;
    }
    bool U16(uint16_t& value) {
        if (!Has(2)) {
            return false;
        }
        value = platform::LoadLE16(bytes_ + at_);
        at_ += 2;
        return true;
    }
    bool U32(uint32_t& value) {
        if (!Has(4)) {
            return false;
        }
        value = platform::LoadLE32(bytes_ + at_);
        at_ += 4;
        return true;
    }
    // The four bytes are taken as a little-endian word and copied bit for bit, not converted as a
    // number. NaN and infinity therefore pass through; ChannelLimits refuses them later.
    bool F32(float& value) {
        uint32_t bits = 0;
        if (!U32(bits)) {
            return false;
        }
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool Bytes(void* out, size_t count) {
        if (!Has(count)) {
            return false;
        }
        if (count == 0) {
            return true; // an empty destination may have no storage at all
        }
        std::memcpy(out, bytes_ + at_, count);
        at_ += count;
        return true;
    }
    // A fixed field of `count` bytes: the text up to its first zero byte.
    bool Field(std::string& text, size_t count) {
        if (!Has(count)) {
            return false;
        }
        const auto* start = reinterpret_cast<const char*>(bytes_ + at_);
        // A text that fills the field needs no zero byte. The offset still moves by the full
        // width: a 6-byte unit holding one character and a zero yields one character and advances
        // 6.
        text.assign(start, strnlen(start, count));
        at_ += count;
        return true;
    }
    bool Skip(size_t count) {
        if (!Has(count)) {
            return false;
        }
        at_ += count;
        return true;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_;
};

// Seconds of one count of each interval unit code; any other code counts seconds.
uint32_t UnitFactor(uint16_t code) {
    switch (code) {
    case 3:
        return 60;
    case 4:
        return 3600;
    case 5:
        return 86400;
    default:
        return 1;
    }
}

// Returns false so that a caller can record the reason and leave in one statement.
bool Fail(std::string& why, const char* reason) {
    why = reason;
    return false;
}

bool DecodeChannel(Cursor& in, PlumastineChannel& channel, std::string& why) {
    uint8_t lead[2] = {};
    if (!in.Bytes(lead, 2)) {
        return Fail(why, "the file ends inside a channel block");
    }
    // Only the second lead byte is tested; the first may hold anything.
    if (lead[1] != 1) {
        return Fail(why, "a channel block does not begin with its marker");
    }
    uint8_t enable[2] = {};
    // With the two lead bytes these reads take 2 + 1 + 2 + 25 + 28 + 6 + 12 + 1 = 77 bytes, which
    // must stay equal to kPlumastineChannelBlock. The 28 skipped bytes are not kept.
    if (!in.U8(channel.code) || !in.Bytes(enable, 2) || !in.Field(channel.name, 25) || !in.Skip(21 + 7) ||
        !in.Field(channel.unit, 6) || !in.F32(channel.low) || !in.F32(channel.high) || !in.F32(channel.span) ||
        !in.U8(channel.decimals)) {
        return Fail(why, "the file ends inside a channel block");
    }
    channel.enabled = enable[0] != 0 || enable[1] != 0;
    return true;
}

bool DecodeText(Cursor& in, std::string& text, std::string& why) {
    uint16_t length = 0;
    if (!in.U16(length)) {
        return Fail(why, "the file ends before its texts");
    }
    // Tested before the resize, so the length word can ask for 255 bytes at most.
    if (length > kPlumastineMaxText) {
        return Fail(why, "a text is longer than 255 characters");
    }
    text.resize(length);
    if (!in.Bytes(text.data(), length)) {
        return Fail(why, "a text runs past the end of the file");
    }
    // The text ends at its first zero byte, as the record it goes into keeps it.
    text.resize(strnlen(text.c_str(), length));
    return true;
}

} // namespace

// True means only that the bytes were there to look at; the caller must still test zeroBytes and
// the version.
bool CheckPlumastineHeader(const uint8_t* bytes, size_t size, PlumastineHeaderCheck& check) {
    if (bytes == nullptr || size < 25) {
        return false;
    }
    check.zeroBytes = bytes[21] == 0 && bytes[22] == 0 && bytes[23] == 0;
    check.version = bytes[24];
    return true;
}

bool DecodePlumastine(const uint8_t* bytes, size_t size, PlumastineContent& content, std::string& why) {
    if (bytes == nullptr || size < kPlumastineHeaderSize + kPlumastineBodyFixed) {
        return Fail(why, "the file ends inside its header");
    }
    if (size > kPlumastineMaxFile) {
        return Fail(why, "the file is larger than any Plumastine file");
    }
    Cursor in(bytes, size, 24);
    uint16_t channelCount = 0;
    bool whole = in.U8(content.version) && in.Field(content.text, 16);
    // Once a read fails, the chained && stops further ones, so no field is filled from a shifted
    // offset.
    for (uint16_t& word : content.identity) {
        whole = whole && in.U16(word);
    }
    whole = whole && in.U32(content.startStamp) && in.Skip(4) && in.U32(content.clockStamp) &&
            in.U32(content.latestStamp) && in.Skip(8) && in.U32(content.keepBytes) && in.Skip(4) &&
            in.U16(content.passwordFlag) && in.U16(channelCount);
    // The body's fixed part.
    whole = whole && in.U16(content.memoryWord) && in.U8(content.optionByte) && in.U8(content.yearOffset) &&
            in.U8(content.startDelay) && in.U8(content.statusBits) && in.Bytes(content.serial, 4) &&
            in.Field(content.text18, 8) && in.U8(content.item17) && in.Field(content.password, 4) &&
            in.U8(content.item32);
    if (!whole) {
        return Fail(why, "the file ends inside its header");
    }
    // The file has room for 16 channel records, no more.
    if (channelCount > kPlumastineMaxChannels) {
        return Fail(why, "the channel count is above 16");
    }
    // Done before the resize: 16 channels need 16 x 77 = 1232 bytes still unread.
    if (size_t{channelCount} * kPlumastineChannelBlock > in.Left()) {
        return Fail(why, "the channel blocks run past the end of the file");
    }
    content.channels.resize(channelCount);
    for (PlumastineChannel& channel : content.channels) {
        if (!DecodeChannel(in, channel, why)) {
            return false;
        }
    }
    if (!in.U16(content.intervalUnit) || !in.U16(content.intervalCount) || !in.U32(content.readingCount) ||
        !in.U8(content.bitsPerReading)) {
        return Fail(why, "the file ends inside its logging parameters");
    }
    // Multiplied in 64 bits because 65535 days are 5,662,224,000 seconds, more than 32 bits hold.
    // Unit code 4 with a count of 2 gives 7200.
    const uint64_t interval = uint64_t{UnitFactor(content.intervalUnit)} * content.intervalCount;
    if (interval > 0xFFFFFFFFu) {
        return Fail(why, "the logging interval does not fit 32 bits");
    }
    content.intervalSeconds = static_cast<uint32_t>(interval);
    if (content.bitsPerReading == 0 || content.bitsPerReading > 32) {
        return Fail(why, "the width of a reading is not 1 to 32 bits");
    }
    if (content.readingCount > kPlumastineMaxReadings) {
        return Fail(why, "the reading count is above 65535");
    }
    if (!DecodeText(in, content.firstText, why) || !DecodeText(in, content.secondText, why)) {
        return false;
    }
    // A last partial byte is still a byte of the readings.
    const uint64_t readingBytes = (uint64_t{content.bitsPerReading} * content.readingCount + 7) / 8;
    // Rounding up makes 3 readings of 12 bits, 36 bits, take 5 bytes. The 4 added here are the
    // checksum's, so the two reads below cannot fail and their results are not tested.
    if (readingBytes + 4 > in.Left()) {
        return Fail(why, "the readings run past the end of the file");
    }
    content.readings.resize(static_cast<size_t>(readingBytes));
    in.Bytes(content.readings.data(), content.readings.size());
    // Must be taken before the checksum is read, which moves the offset on by 4.
    content.readingsEnd = in.At();
    in.U32(content.storedChecksum);
    if (in.Left() != 0) {
        return Fail(why, "bytes follow the checksum");
    }
    return true;
}

} // namespace kx
