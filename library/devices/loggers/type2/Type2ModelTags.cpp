// The type-2 model's capabilities, its tags and what it notes from status replies and puts into requests.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type2/Type2Clock.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"

#include <cstring>

namespace kx {

namespace {

// Answers what the logger can do at its version, keeps the state learned from its status replies,
// and builds the requests sent to it. OnReply fills the status word, memory count, channel mask
// and page flags; IsChannelEnabled and PrepareRequest depend on them, so replies have to be
// processed before those answers mean much. Capability 44 selects four-byte addresses in both the
// memory count and the range read. Capability answers go out through a untyped pointer that may be
// null, and the caller's variable must have the width the case writes.
template <typename T> void Answer(void* out, T value) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
}

// Puts the tens in the upper four bits and the units in the lower: 59 becomes 0x59. Hundreds are
// dropped, so the value should be below 100.
uint8_t ToBcd(uint32_t value) {
    return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

} // namespace

// The return value says whether the capability exists, and out receives its number where there is
// one. Null is accepted for a plain yes or no question, except by capability 37, which then
// returns false. Unlisted numbers go to the base class.
bool Type2Model::QueryCapability(uint32_t id, void* out) {
    switch (id) {
    case 5:
        // Version 2.5 and later gives 26, earlier ones 25.
        Answer<uint16_t>(out, VersionAtLeast(2, 5) ? 26 : 25);
        return true;
    case 6:
    case 16:
    case 17:
    case 39:
        return false;
    case 7:
    case 31:
    case 41:
        return true;
    case 8:
        Answer<uint16_t>(out, optionWord_);
        // The word is written even when it is 0, and the result tells the caller whether it holds
        // anything.
        return optionWord_ != 0;
    case 15:
        // The number of item-11 pages.
        Answer<uint16_t>(out, !IsLayout3() || !VersionAtLeast(2, 5) ? 1 : 2);
        return true;
    case 18:
        return VersionMajor() < 3;
    case 20:
        // The readings memory's place in the transfer buffers: area 1 from address 0, so that a device built
        // from a data file gets its readings where a read of the logger puts them.
        Answer<uint32_t>(out, 0);
        return true;
    case 24:
        Answer<uint32_t>(out, 8553600); // 99 days in seconds: the longest interval the code holds
        return true;
    case 25:
        Answer<uint32_t>(out, 30000);
        return true;
    case 26:
        Answer<uint16_t>(out, 20);
        return true;
    case 27:
    case 28: {
        // Both limits depend on capability 36, which starts at version 3.2. Without it out is set
        // to 0, so a caller that ignores the result does not use an old value.
        const bool present = QueryCapability(36, nullptr);
        if (out == nullptr) {
            return present;
        }
        Answer<uint32_t>(out, present ? (id == 27 ? 65535u : 999999u) : 0u);
        return present;
    }
    case 29:
        Answer<uint32_t>(out, 1);
        return true;
    case 30:
        Answer<uint16_t>(out, 0);
        return true;
    case 34:
        Answer<uint16_t>(out, 2);
        return true;
    case 35: {
        if (out == nullptr) {
            return true;
        }
        // Here out is also an input: it must hold a value before the call, and only 0 is accepted
        // and replaced by 3. An uninitialised variable would give a random result.
        uint16_t value = 0;
        std::memcpy(&value, out, sizeof value);
        if (value != 0) {
            return false;
        }
        Answer<uint16_t>(out, 3);
        return true;
    }
    case 36:
        if (VersionAtLeast(3, 2)) {
            Answer<uint16_t>(out, 1);
            return true;
        }
        return false;
    case 37:
        if (out == nullptr) {
            return false;
        }
        // Copies just the SystemTime part of the time record, so the caller needs room for that
        // type and no more.
        std::memcpy(out, static_cast<const SystemTime*>(&timeRecord_), sizeof(SystemTime));
        return true;
    case 38: {
        const uint16_t major = VersionMajor();
        if (major == 0 || major > 3) {
            Fail(kErrorObjectMissing);
            return false;
        }
        // Major version 3 gives 9, version 2.4 gives 4 and version 2.5 gives 6. Versions outside 1
        // to 3 have failed above.
        Answer<uint16_t>(out, major == 3 ? 9 : (VersionMinor() < 5 ? 4 : 6));
        return true;
    }
    case 40:
        return VersionAtLeast(2, 6);
    case 42:
        Answer<uint16_t>(out, VersionMajor() < 3 ? 21 : 31);
        return true;
    case 43:
        Answer<uint32_t>(out, 240000);
        return true;
    case 44:
        return VersionMajor() > 2;
    case 45:
        Answer<uint16_t>(out, IsLayout3() ? 5 : 3);
        return true;
    default:
        return DeviceModel::QueryCapability(id, out);
    }
}

// Maps a tag to its timing item, with a table for the low tags and ranges for the others. The
// table is indexed by the tag itself, so an entry added or removed would shift those behind it:
// tag 4 gives 37 and tag 20 gives 27. A result of 0 means the tag has none.
int16_t Type2Model::TimingItemForTag(uint32_t tag) {
    static constexpr int16_t kLow[30] = {23, 41, 31, 38, 37, 32, 26, 34, 29, 28, 30, 33, 20, 20, 20,
                                         20, 20, 20, 20, 20, 27, 21, 42, 24, 25, 25, 24, 0,  0,  43};
    if (tag < 30) {
        return kLow[tag];
    }
    if ((tag >= 70 && tag <= 73) || (tag >= 75 && tag <= 77)) {
        return 20;
    }
    if (tag >= 61 && tag <= 63) {
        return 36;
    }
    if (tag >= kTagFirstChannel && tag <= kTagLastChannel) {
        return 40;
    }
    switch (tag) {
    case 110:
        return 39;
    case 111:
        return 16;
    case 113:
        return 18;
    case 114:
        return 19;
    case 115:
        return 35;
    case 117:
        return 17;
    default:
        return 0;
    }
}

// Tells whether a logger of this version answers the tag. At version 2.5 tag 9 is available but
// tag 25 is not, as that one needs 2.6.
bool Type2Model::HasTag(uint32_t tag) {
    if (tag <= 8 || (tag >= 10 && tag <= 19) || (tag >= 21 && tag <= 24) || tag == 113 || tag == 114 || tag == 117) {
        return true;
    }
    if (tag == 9 || (tag >= 81 && tag <= 86) || tag == 110) {
        return VersionAtLeast(2, 5);
    }
    // The one tag here that newer versions lose: from 2.6 on it is no longer answered.
    if (tag == kTagOldChannelMask) {
        return !VersionAtLeast(2, 6);
    }
    if (tag == 25 || tag == 26 || (tag >= 70 && tag <= 73) || (tag >= 87 && tag <= 89) || tag == 111) {
        return VersionAtLeast(2, 6);
    }
    if (tag == kTagYear) {
        // Before 2.5 only a logger reached over another way than a serial line answers it.
        return VersionAtLeast(2, 5) ||
               (connection_ != nullptr && (connection_->parameters.kind & kConnectionClassSerial) == 0);
    }
    if (tag >= 61 && tag <= 63) {
        return VersionAtLeast(3, 2);
    }
    if ((tag >= 75 && tag <= 77) || tag == 115) {
        return VersionMajor() > 2;
    }
    // Tag 255 is a plain no, while a number unknown to this method also records an error below.
    if (tag == 255) {
        return false;
    }
    Fail(kErrorObjectMissing);
    return false;
}

bool Type2Model::UsesOldTag29(uint32_t tag) const {
    return tag == kTagYear && !VersionAtLeast(2, 5);
}

// channelEnable_ has two meanings, chosen by the mask mode that OnReply sets. In mask mode bit n
// belongs to channel n; otherwise the channel's type code selects the bits to test.
bool Type2Model::IsChannelEnabled(uint32_t n, const Type2DeviceState& state) const {
    if (MaskMode()) {
        // The limit comes first because shifting a 32-bit value by 32 or more is undefined.
        return n < 32 && (channelEnable_ >> n & 1u) != 0;
    }
    if (state.ChannelAt(n) == nullptr) {
        return false;
    }
    uint32_t bits = 0;
    switch (state.ChannelTypeCode(n)) {
    case 16:
        // Two bits belong to this type, and either one enables the channel.
        bits = 0x0C;
        break;
    case 17:
        bits = 0x10;
        break;
    case 18:
        bits = 0x40;
        break;
    case 19:
        bits = 0x20;
        break;
    case 24:
        bits = 0x80;
        break;
    default:
        return false;
    }
    return (channelEnable_ & bits) != 0;
}

// Walks the tag entries of a status reply and stores what later calls need. Other blocks are
// passed over, and the result is true in each case, so it says nothing about whether anything was
// taken.
bool Type2Model::OnReply(ByteBuffer& block, const SystemTime* time) {
    const uint8_t* data = block.Data();
    const uint32_t length = block.Length();
    if (block.areaKind != kAreaKeyed || data == nullptr || length == 0 || data[0] != kCommandTagRead) {
        return true;
    }
    // The entries run up to the reply's last byte (its closing 0).
    for (uint32_t at = block.PayloadOffset(); at + 1 < length;) {
        const uint8_t code = data[at];
        const uint32_t words = data[at + 1];
        // An entry is its code, a word count, the data words and one closing byte: 2 words make 7
        // bytes. The size is at least 3, so the loop moves on even for an entry without data.
        const uint32_t size = 3 + 2 * words;
        if (at + size > length) {
            break; // an entry that runs past the reply: nothing behind it can be trusted
        }
        const uint8_t* b = data + at; // b[2] is the entry's first data byte
        switch (code) {
        case 2:
            if (VersionMajor() >= 3 && words >= 1) {
                // From major version 3 on, bit 0 of the first data byte becomes bit 8 of the
                // status word; the other status bits stay.
                statusWord_ = static_cast<uint16_t>((statusWord_ & ~0x0100u) | (b[2] & 1u) << 8);
            }
            break;
        case kTagClock:
            if (time != nullptr) {
                static_cast<SystemTime&>(timeRecord_) = *time;
            } else if (timeRecord_ == DateTimeValue{}) {
                Type2UtcNow(timeRecord_);
            }
            break;
        case kTagMemoryCount: {
            if (words < 2) {
                break;
            }
            const uint32_t high = b[2] * 256u + b[3];
            const uint32_t low = b[4] * 256u + b[5];
            if (VersionMajor() < 3) {
                // Before version 3 the flag follows from the second number. It has to be updated
                // before the count below is worked out, which reads it.
                statusWord_ = static_cast<uint16_t>(low != 0 ? statusWord_ | 0x0100u : statusWord_ & ~0x0100u);
            }
            if (QueryCapability(44, nullptr)) {
                // The two numbers form one 32-bit count: high 1 and low 2 give 65538.
                memoryCount_ = low + high * 65536u;
            } else {
                // Older loggers count in units of 8 and the flag selects the number: high 100 with
                // low 0 gives 800, while low 50 gives 400.
                memoryCount_ = 8u * ((statusWord_ & 0x0100u) != 0 ? low : high);
            }
            break;
        }
        case kTagChannelMask:
            if (words < 1) {
                break;
            }
            if (b[2] != 0 || b[3] != 0) {
                modeFlags_ |= kModeMask;
                // The first byte holds the upper channels: bytes 0x01 and 0x03 give 259, which
                // enables channels 0, 1 and 8.
                channelEnable_ = b[2] * 256u + b[3];
            } else if (channelEnable_ == 0) {
                modeFlags_ |= kModeMask;
                channelEnable_ = 255;
            }
            break;
        case kTagOldChannelMask:
            if (words >= 1) {
                // Leaves mask mode, so that IsChannelEnabled reads the byte stored next by channel
                // type and not by channel number.
                modeFlags_ &= static_cast<uint16_t>(~kModeMask);
                channelEnable_ = b[3];
            }
            break;
        case 61:
        case 62:
        case 63:
            // The old date must be saved before the new one replaces it. Tag 61 uses place 0 and
            // tag 63 place 2.
            previousDates_[code - 61] = currentDates_[code - 61];
            Type2UtcNow(currentDates_[code - 61]);
            break;
        default:
            if (code >= kTagFirstChannel && code <= kTagLastChannel && words >= 1) {
                // A channel entry that starts with 24 or 25 marks the matching item-11 page as
                // present, and PrepareRequest tests these flags. They are only set here, not
                // cleared by a later reply.
                if (b[2] == 24) {
                    historyPage_[0] = 1;
                } else if (b[2] == 25) {
                    historyPage_[1] = 1;
                }
            }
            break;
        }
        at += size;
    }
    return true;
}

// Adjusts a finished request before it is sent: it drops reads of pages that OnReply has not
// marked as present, and puts the current time into a set-clock request.
bool Type2Model::PrepareRequest(ByteBuffer& block) {
    const uint8_t* data = block.Data();
    if (data == nullptr || block.Length() == 0) {
        return true;
    }
    if (VersionMajor() >= 3 && block.areaKind == 4 && data[0] == kCommandRead) {
        InfoItem page;
        for (uint32_t n = 0; n < 2; ++n) {
            // GetItem also fails for a page this version does not have, and then the address it
            // left is not compared.
            if (historyPage_[n] == 0 && GetItem(page, 11, n) && page.address == block.address) {
                block.areaKind = 0; // the logger announced no such page: nothing to read
            }
        }
        return true;
    }
    if (block.areaKind == kAreaKeyed && data[0] == kCommandTagWrite && block.Length() > 2 && data[2] == kTagClock) {
        FillClock(block);
    }
    return true;
}

// The set-clock tag write: 0xD0, its length byte, then the tag entry (code 4, word count 3, the six clock
// bytes, the entry's XOR) and a closing XOR over the entry. The clock bytes are second, minute, hour, day of
// month with the year's place in its four-year cycle in bits 6-7, month and 0, each in BCD.
void Type2Model::FillClock(ByteBuffer& block) const {
    constexpr uint32_t kEntry = 2;
    constexpr uint32_t kClockBytes = 6;
    uint8_t* data = block.Data();
    // The request needs at least 11 bytes: 2 before the entry, 2 for the code and word count, 6
    // for the clock and 1 behind it.
    if (block.Length() < kEntry + 2 + kClockBytes + 1) {
        return; // no room for the clock: the request goes as it was built
    }
    DateTimeValue now{};
    Type2UtcNow(now);
    // The offset is added to the full date and time before it is split, so a shift past midnight
    // also moves the day, month and year.
    now.AddSeconds(clockOffset_);
    uint8_t* clock = data + kEntry + 2;
    clock[0] = ToBcd(now.second);
    clock[1] = ToBcd(now.minute);
    clock[2] = ToBcd(now.hour);
    // A day in BCD is at most 0x31 and leaves bits 6 and 7 free for the year. The 15th in 2023
    // gives 0x15 with 3 in the top bits, 0xD5.
    clock[3] = static_cast<uint8_t>(ToBcd(now.day) | (now.year % 4) << 6);
    clock[4] = ToBcd(now.month);
    clock[5] = 0;
    ChecksumValue entrySum(1);
    entrySum.Append(data + kEntry, 2 + kClockBytes);
    if (block.Length() > kEntry + 2 + kClockBytes + 1) {
        ChecksumValue closing(1);
        closing.Append(data + kEntry, 2 + kClockBytes + 1);
    }
}

// Builds a read with a three-byte address whose top byte is sent as 0, so the address must be
// below 0x10000. At most 128 bytes can be asked for.
bool Type2Model::BuildRead24(ByteBuffer& block, uint32_t address, uint32_t length) {
    if (length > 128) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint8_t bytes[] = {kCommandRead24,
                             4,
                             0,
                             static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address),
                             static_cast<uint8_t>(length)};
    block.SetLength(0);
    if (!block.Append(bytes, sizeof bytes)) {
        return false;
    }
    // The low byte counts the command and length bytes, the high byte the arguments behind them:
    // three address bytes and the length. The other builders fill it the same way and must change
    // it with their argument list.
    block.prefixLengths = static_cast<uint16_t>(2 | 4 << 8);
    block.replyChecksumType = 2;
    block.itemCount = 0;
    block.AddItem(5, 1);
    return true;
}

// Builds a read by first and last address, each sent with four bytes when capability 44 is present
// and with two otherwise. The largest length follows the same choice.
bool Type2Model::BuildRangeRead(ByteBuffer& block, uint32_t address, uint32_t length) {
    const bool wide = QueryCapability(44, nullptr);
    if (length > (wide ? 960u : 124u)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // The end address is the last byte itself: 124 bytes from 0x100 end at 0x17B. Length 0 is
    // handled apart, as subtracting 1 would put the end before the start.
    const uint32_t end = length == 0 ? address : address + length - 1;
    const uint8_t width = wide ? 4 : 2;
    uint8_t bytes[2 + 8] = {kCommandRangeRead, static_cast<uint8_t>(2 * width)};
    uint32_t at = 2;
    for (uint32_t value : {address, end}) {
        // Sends the highest byte first: with two-byte addresses 0x1234 goes out as 0x12, 0x34.
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
            bytes[at++] = static_cast<uint8_t>(value >> shift);
        }
    }
    block.SetLength(0);
    if (!block.Append(bytes, at)) {
        return false;
    }
    block.prefixLengths = static_cast<uint16_t>(2 | (2 * width) << 8);
    block.replyChecksumType = 2;
    block.itemCount = 0;
    block.AddItem(7, 1);
    return true;
}

// Builds the plain read with a two-byte address, high byte first, for up to 128 bytes. A length
// over the limit is refused before the block is touched.
bool Type2Model::BuildRead(ByteBuffer& block, uint32_t address, uint32_t length) {
    if (length > 128) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint8_t bytes[] = {kCommandRead, 3, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
                             static_cast<uint8_t>(length)};
    block.SetLength(0);
    if (!block.Append(bytes, sizeof bytes)) {
        return false;
    }
    block.prefixLengths = static_cast<uint16_t>(2 | 3 << 8);
    block.replyChecksumType = 2;
    block.itemCount = 0;
    block.AddItem(8, 1);
    return true;
}

// Builds a write of up to 128 bytes. The data pointer may be null only when the length is 0.
bool Type2Model::BuildWrite(ByteBuffer& block, uint32_t address, const uint8_t* data, uint32_t length) {
    if (length > 128 || (data == nullptr && length != 0)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // The length byte covers the two address bytes, the count and the data, at most 128 + 3 = 131,
    // which still fits in one byte.
    const uint8_t bytes[] = {kCommandWrite, static_cast<uint8_t>(length + 3), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address), static_cast<uint8_t>(length)};
    block.SetLength(0);
    // The data follows the header in a second step, so if that step fails the block is left with
    // the header alone and must not be sent.
    if (!block.Append(bytes, sizeof bytes) || (length != 0 && !block.Append(data, length))) {
        return false;
    }
    block.prefixLengths = static_cast<uint16_t>(2 | 3 << 8);
    block.replyChecksumType = 2;
    block.itemCount = 0;
    block.AddItem(9, 1);
    return true;
}

} // namespace kx
