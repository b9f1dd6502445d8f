// The type-2 decode: the replies of a read list (tag replies and memory blocks of areas 3 to 6) into the
// caller's information records, the type's information record and the device state.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/type2/Type2Clock.h"
#include "devices/loggers/type2/Type2DecodeRun.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace kx {

using type2decode::Record;

namespace {

constexpr uint32_t kTagEntryOverhead = 3; // code, word count, checksum

// Status record flags (u16 at 24).
enum : uint16_t {
    kStatusBattery = 0x0001,
    kStatusStopped = 0x0004,
    kStatusLogging = 0x0008,
    // FinishRecords clears these bits, along with the battery and firmware bits, and then sets
    // again just the last two from what the replies gave.
    kStatusStartBits = 0x0030,
    kStatusOldFirmware = 0x0040,
    // These bits are cleared only in a record of at least kLongStatusSize bytes; a shorter record
    // keeps whatever it holds there.
    kStatusLongFormBits = 0x0380,
    kStatusDecoded = 0x0800,
};
constexpr uint32_t kStatusFlags = 24;
constexpr uint32_t kSettingsFlags = 10;
// In this word 0x0001 follows the stopped state and 0x0002 the logging state. The clock record's
// word at kClockFlags shares the meaning of 0x0001, but its 0x0002 tells that the readings memory
// has wrapped.
constexpr uint32_t kSettingsTagFlags = 28;
constexpr uint32_t kClockFlags = 4;
constexpr uint32_t kLongStatusSize = 264;
// The part number in the status record: short and long form.
constexpr uint32_t kShortNameOffset = 100;
constexpr uint32_t kLongNameOffset = 196;
constexpr uint32_t kModelNameCapacity = 64;
// The type-2 information record's text entries.
constexpr uint32_t kTextEntries = 16;
// Entry e starts at 20 + e * 132, so entry 7 is at 944 and the sixteen entries end at 2132. An
// entry holds the longest text length as a u16, its kind as a u16 at 2, then the text from 4.
constexpr uint32_t kTextEntryOffset = 20;
constexpr uint32_t kTextEntrySize = 132;
constexpr uint32_t kTextEntryText = 4;
constexpr uint16_t kTextEntryKind = 24;

// Whether a is later than b, field by field from the year to the milliseconds (the day of the week left
// out).
bool Later(const SystemTime& a, const SystemTime& b) {
    const uint16_t left[7] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.milliseconds};
    const uint16_t right[7] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.milliseconds};
    for (uint32_t i = 0; i < 7; ++i) {
        if (left[i] != right[i]) {
            return left[i] > right[i];
        }
    }
    // Equal times are not later, so in IntoClockCycle a time equal to the logger's clock keeps its
    // year.
    return false;
}

// A logger clock holds the year only by its place in a four-year cycle: a time later than the logger's own
// clock belongs to the cycle before.
void IntoClockCycle(DateTimeValue& time, const DateTimeValue& clock) {
    // With the clock at 2023-05-01, a time decoded as 2024-03-10 becomes 2020-03-10. One cycle at
    // most is taken off, and the test of the year keeps the unsigned subtraction from wrapping.
    if (Later(time, clock) && time.year >= 4) {
        time.year = static_cast<uint16_t>(time.year - 4);
    }
}

uint16_t Be16(const uint8_t* b) {
    return platform::LoadBE16(b);
}

// The readings memory of a sample width code (tag 111): 0 is 8 bits, 1 and 3 12 bits, 2 10 bits.
uint16_t WidthOfCode(uint8_t code) {
    // Every code other than 0 and 2 gives 12, also those above 3, so TakeSampleWidth turns the
    // latter down before it asks for a width.
    return code == 0 ? 8 : (code == 2 ? 10 : 12);
}

} // namespace

// Clears the caller's records, hands each reply to the decoder of its area, then completes the
// channels and the fields that draw on several replies. The order of the replies matters: the
// reference year and the sample width apply to the tags decoded after them. On false the records
// and the device state may be partly filled.
bool Type2Model::DecodeReplies(InformationRequest& request, const BlockList& replies) {
    // The cast gives null when the request has no state or one of another type. The steps that
    // need the state test for this, so the rest of the decode still runs.
    DecodeRun run(request, dynamic_cast<Type2DeviceState*>(request.state));
    // The download record is not cleared with these: FinishRecords still has to read from it the
    // channel mask that the caller put there.
    Record(request.about).ClearBody();
    Record(request.information).ClearBody();
    Record(request.memory).ClearBody();
    Record(request.timing).ClearBody();
    for (uint32_t n = 0; n < request.channelCount; ++n) {
        Record value = run.ValueRecordOf(n);
        if (!value.Present()) {
            break; // the chain ends here
        }
        value.U8(type2decode::kValueUnit, 0);
    }
    FillInfoDefaults(request);

    Record info(request.display);
    if (info.Present()) {
        if (info.Size() < kType2InfoRecordSize) {
            info.ClearBody(); // too small for this type: left out of everything below
        } else {
            // The word at 18 counts the text entries filled; it starts at zero because
            // DecodePageTexts adds five to it for each group of texts it meets.
            info.U16(18, 0);
            for (uint32_t e = 0; e < kTextEntries; ++e) {
                const uint32_t at = kTextEntryOffset + e * kTextEntrySize;
                info.U16(at, 0);
                info.U16(at + 2, 0);
                info.U16(at + kTextEntryText, 0);
            }
        }
    }

    // The channel records start empty, keeping only the scale the caller asks for in each kind slot.
    for (uint32_t n = 0; n < request.channelCount; ++n) {
        Record channel = run.RecordOf(n);
        uint16_t scales[type2decode::kSlotCount] = {};
        for (uint32_t k = 0; k < type2decode::kSlotCount; ++k) {
            scales[k] = channel.GetU16(type2decode::SlotAt(k) + type2decode::kSlotScale);
        }
        channel.ClearBody();
        for (uint32_t k = 0; k < type2decode::kSlotCount; ++k) {
            channel.U16(type2decode::SlotAt(k) + type2decode::kSlotScale, scales[k]);
        }
    }

    for (const ByteBuffer& source : replies) {
        // The block decoders take a modifiable ByteBuffer while the list gives const ones, hence
        // this working block.
        ByteBuffer block;
        if (!block.Assign(source)) {
            Fail(kErrorOutOfMemory, source.Length());
            return false;
        }
        bool ok = true;
        switch (block.areaKind) {
        case kAreaKeyed:
            ok = DecodeTagReply(run, block);
            break;
        case 3:
        case 4:
            ok = DecodeSettingsBlock(run, block);
            break;
        case 5:
            DecodeSerialBlock(run, block);
            break;
        case 6:
            DecodeStatusBlock(run, block);
            break;
        default:
            break;
        }
        if (!ok) {
            return false;
        }
    }
    // This has to wait for the whole loop, because channel definitions come in tag replies while
    // the channel table, names and calibration come in blocks of areas 3 and 4. FinishRecords in
    // turn counts the channels of the completed table, so it goes last.
    if (!CompleteChannels(run)) {
        return false;
    }
    FinishRecords(run);
    return true;
}

// Decodes from the kept replies if KeepReplies stored any, and otherwise from replies rebuilt out
// of the image, so both ways end in the same DecodeReplies.
bool Type2Model::DecodeImage(void* raw, DeviceMemory& image) {
    auto* request = static_cast<InformationRequest*>(raw);
    if (request == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    if (repliesKept_) {
        // The replies as they came: what the image does not keep (the current values) is in them.
        repliesKept_ = false;
        // The exchange leaves the member empty before decoding starts. Kept replies thus serve one
        // decode, whether it succeeds or not, and the next call goes to the image.
        const BlockList replies = std::exchange(keptReplies_, BlockList());
        return DecodeReplies(*request, replies);
    }
    BlockList replies;
    return RepliesFromImage(image, replies) && DecodeReplies(*request, replies);
}

// Keeps all replies or none: the flag is set only after the last append, and a failed append
// empties the list, so DecodeImage never works from half a set.
bool Type2Model::KeepReplies(const BlockList& replies) {
    keptReplies_ = BlockList();
    repliesKept_ = false;
    for (const ByteBuffer& reply : replies) {
        if (!keptReplies_.AppendBlock(reply)) {
            keptReplies_ = BlockList();
            Fail(kErrorOutOfMemory, reply.Length());
            return false;
        }
    }
    repliesKept_ = true;
    return true;
}

// Begins a new read. Replies kept from an earlier one are dropped so that DecodeImage cannot take
// them for answers to this list, and the requests are stored so that RepliesFromImage knows which
// tags and ranges to rebuild.
void Type2Model::RememberReadList(BlockListSet& lists) {
    keptReplies_ = BlockList();
    repliesKept_ = false;
    readList_ = BlockList();
    for (const ByteBuffer& request : lists.Requests()) {
        if (!readList_.AppendBlock(request)) {
            readList_ = BlockList(); // without the list the image gives no replies
            return;
        }
    }
}

// Rebuilds the replies in the order of the remembered read list and in the layout that
// DecodeTagReply and the block decoders expect. Requests that the image cannot answer are skipped
// without an error; only a failed append makes this return false.
bool Type2Model::RepliesFromImage(const DeviceMemory& image, BlockList& replies) {
    for (const ByteBuffer& request : readList_) {
        ByteBuffer reply;
        if (request.areaKind == kAreaKeyed) {
            const uint8_t* data = request.Data();
            if (data == nullptr || request.Length() < 2 || data[0] != kCommandTagRead) {
                continue;
            }
            reply.areaKind = kAreaKeyed;
            reply.address = kCommandTagRead;
            reply.prefixLengths = 2;
            const uint8_t head[] = {kCommandTagRead, 0};
            bool ok = reply.Append(head, sizeof head);
            // The request is the command, a tag count and the tag codes. The count is held to the
            // bytes really there: a count of 5 in a request of 5 bytes reads three codes.
            const uint32_t count = std::min<uint32_t>(data[1], request.Length() - 2);
            for (uint32_t i = 0; ok && i < count; ++i) {
                // A tag that the image lacks, or holds empty, is left out of the reply. The stored
                // bytes are appended as they are, so they must be a whole entry with its code,
                // word count and checksum, or DecodeTagReply will refuse the reply.
                const KeyedEntry* entry = image.Keyed().Find(data[2 + i]);
                if (entry != nullptr && entry->length != 0) {
                    ok = reply.Append(entry->data.get(), entry->length);
                }
            }
            // DecodeTagReply accepts only a reply that ends in a zero byte.
            ok = ok && reply.PutByte(0);
            if (!ok) {
                Fail(kErrorOutOfMemory, reply.Length() + 1);
                return false;
            }
            // The length is known only now that the entries are in. It counts everything after the
            // two head bytes, the closing zero included, so a single entry of 9 bytes gives 10; it
            // stops at 255 because it has one byte.
            reply.Data()[1] = static_cast<uint8_t>(std::min<uint32_t>(reply.Length() - 2, 0xFF));
        } else if (request.areaKind >= 3 && request.areaKind <= 6) {
            reply.areaKind = request.areaKind;
            reply.address = request.address;
            reply.regionLength = request.regionLength;
            if (!image.ReadBlock(reply)) {
                continue; // the image does not hold this range
            }
        } else {
            continue;
        }
        if (!replies.AppendBlock(reply)) {
            Fail(kErrorOutOfMemory, reply.Length());
            return false;
        }
    }
    return true;
}

// Walks the entries of a tag reply, checking the size and checksum of each before DecodeTag sees
// it. Entries are applied as they are reached, so a bad one fails the reply but leaves the effects
// of those before it.
bool Type2Model::DecodeTagReply(DecodeRun& run, const ByteBuffer& block) {
    const uint8_t* data = block.Data();
    const uint32_t length = block.Length();
    if (data == nullptr || length == 0 || data[0] != kCommandTagRead) {
        return true; // another command's reply: nothing of the tags in it
    }
    if (data[length - 1] != 0) {
        Fail(kErrorChecksum);
        return false;
    }
    const uint32_t end = length - 1;
    // The walk stops before the closing zero. It always moves on, since size is at least 3 even
    // for an entry without data words.
    for (uint32_t at = block.PayloadOffset(); at < end;) {
        const uint32_t left = end - at;
        if (left < kTagEntryOverhead) {
            Fail(kErrorChecksum);
            return false;
        }
        const uint32_t words = data[at + 1];
        const uint32_t size = kTagEntryOverhead + 2 * words;
        if (size > left) {
            Fail(kErrorChecksum); // an entry that runs past the reply
            return false;
        }
        uint8_t sum = 0;
        // The checksum is the XOR of all the entry's bytes before it. The entry 0E 01 00 C8 C7 has
        // one data word and passes, as 0E ^ 01 ^ 00 ^ C8 is C7.
        for (uint32_t i = 0; i + 1 < size; ++i) {
            sum ^= data[at + i];
        }
        if (sum != data[at + size - 1]) {
            Fail(kErrorChecksum);
            return false;
        }
        if (!DecodeTag(run, data + at, words)) {
            return false;
        }
        at += size;
    }
    return true;
}

// Applies one entry, already checked by DecodeTagReply, to the records, the state, the run or the
// model's own members. An entry too short for its case is passed over and not treated as an error,
// and so is an unknown code; false means that a value was refused.
bool Type2Model::DecodeTag(DecodeRun& run, const uint8_t* b, uint32_t words) {
    // b[2] is the entry's first data byte; an entry holds the bytes b[2] to b[1 + 2 * words].
    const auto has = [&](uint32_t last) { return last <= 1 + 2 * words; };
    Record status(run.request.information);
    Record settings(run.request.memory);
    Record clock(run.request.download);
    const uint8_t code = b[0];
    switch (code) {
    case 2:
        // The index 3 needs one data word, since 1 + 2 * 1 is 3. The times further down ask for
        // index 6 and so need three words.
        if (!has(3)) {
            break;
        }
        status.Bits16(kStatusFlags, kStatusLogging, (b[3] & 1u) != 0);
        settings.Bits16(kSettingsTagFlags, 0x0002, (b[3] & 1u) != 0);
        // Up to version 2 the stop bit is not read from this tag, which leaves the stopped flags
        // to item 8 in DecodeStatusBlock.
        if (VersionMajor() > 2) {
            const bool stopped = (b[2] & 2u) != 0;
            status.Bits16(kStatusFlags, kStatusStopped, stopped);
            settings.Bits16(kSettingsTagFlags, 0x0001, stopped);
            clock.Bits16(kClockFlags, 0x0001, stopped);
        }
        break;
    case 3: {
        if (!has(3)) {
            break;
        }
        const bool on = (b[3] & 1u) != 0;
        // This tag can only set the logging flag. Clearing it here when the bit is off would undo
        // what tag 2 may have set.
        if (on) {
            status.Bits16(kStatusFlags, kStatusLogging, true);
        }
        uint16_t mode = 0;
        QueryCapability(5, &mode);
        settings.U16(26, mode);
        if (on) {
            settings.U16(24, (mode & 1u) != 0 ? 1 : 2);
            settings.Bits16(kSettingsTagFlags, 0x0002, true);
        } else {
            settings.U16(24, 8);
        }
        break;
    }
    case kTagClock:
    case 6:
    case 10:
    case 11: {
        if (!has(6)) {
            break;
        }
        // The time of the last reading ends up only in the clock record and the reading summaries.
        // With neither asked for it is not decoded, so a bad time there cannot fail the request.
        if (code == 11 && !clock.Present() && run.request.status == nullptr) {
            break;
        }
        // A logger without a start time set, or never started, keeps these times as zero bytes: it has none,
        // and the records show none.
        if (code != kTagClock && std::all_of(b + 2, b + 7, [](uint8_t byte) { return byte == 0; })) {
            break;
        }
        DateTimeValue time{};
        // The year is worked out with the reference year known so far, so a kTagYear entry helps
        // only the times decoded after it. A time that cannot be decoded ends the whole decode.
        if (!DecodeClockTime(&time, b + 2, run.referenceYear)) {
            return false;
        }
        if (code == kTagClock) {
            run.clock = time;
            run.clockRead = true;
            status.Time(28, time);
        } else if (code == 6) {
            settings.Time(38, time);
        } else if (code == 10) {
            run.startOfLogging = time;
            run.startRead = true;
            clock.Time(36, time);
        } else {
            run.lastReading = time;
            run.lastReadingRead = true;
        }
        break;
    }
    case 5:
        if (has(3)) {
            loggingInterval_ = DecodeLoggingInterval(b + 2);
            settings.U32(20, loggingInterval_);
            clock.U32(16, loggingInterval_);
            // The reading summaries get it with the rest of their fields (FinishRecords): their chain holds
            // one record per channel the request selects, which only the finished channel table tells.
            run.intervalRead = true;
        }
        break;
    case 7: {
        if (words == 0) {
            break;
        }
        // One word is the count itself; with two, the first is the high half. The words 0001 and
        // 0200 (hex) give 65536 + 512 = 66048.
        uint32_t count = words == 1 ? Be16(b + 2) : Be16(b + 2) * 65536u + Be16(b + 4);
        if (!QueryCapability(44, nullptr)) {
            // Without capability 44 the count is scaled by eight, 512 becoming 4096, to suit the
            // row width in bits by which FinishRecords divides it. A product too large for 32 bits
            // is held at the maximum and does not wrap.
            count = count > UINT32_MAX / 8 ? UINT32_MAX : count * 8;
        }
        if (run.state != nullptr) {
            run.state->SetTag7Count(count);
        }
        settings.U32(30, count);
        if (count == 0 && QueryCapability(41, nullptr)) {
            settings.Bits16(kSettingsFlags, 0x0002, true);
        }
        break;
    }
    case kTagMemoryCount:
        if (run.state != nullptr) {
            run.state->SetMemoryCount(memoryCount_);
        }
        break;
    case 14:
        if (has(3)) {
            batteryVoltage_ = BatteryFromTag(b);
        }
        break;
    case 21:
        if (has(3) && run.state != nullptr) {
            run.state->SetTag21Byte(0, b[2]);
            run.state->SetTag21Byte(1, b[3]);
        }
        break;
    case kTagYear:
        if (has(3)) {
            // The reference year is never below 1970; an entry holding 0 gives 1970.
            run.referenceYear = std::max<uint16_t>(Be16(b + 2), 1970);
        }
        break;
    case 110: {
        // The version decides which byte is tested: b[3] up to version 2, which one data word
        // covers, and b[4] from version 3, which takes two. A nonzero value there refuses the
        // configuration.
        const uint32_t at = VersionMajor() <= 2 ? 3 : 4;
        if (has(at) && b[at] != 0) {
            Fail(kErrorConfigurationUnsupported);
            return false;
        }
        break;
    }
    case kTagSampleWidths:
        if (has(3)) {
            return TakeSampleWidth(b[2], b[3]);
        }
        break;
    default:
        if (code >= kTagFirstChannel && code <= kTagLastChannel) {
            return DefineChannel(run, code - kTagFirstChannel, b, words);
        }
        // These codes are compared with the channels' own type codes: TakeCurrentValue gives the
        // reading to the channel whose TypeCode equals the tag code.
        if ((code >= 16 && code <= 19) || code == 24 || code == 25 || (code >= 61 && code <= 63) ||
            (code >= 70 && code <= 73)) {
            TakeCurrentValue(run, code, b, words);
        }
        break;
    }
    return true;
}

// Puts a current reading into the value record of the first channel with this type code. Later
// channels of the same type get nothing from it.
void Type2Model::TakeCurrentValue(DecodeRun& run, uint8_t code, const uint8_t* b, uint32_t words) {
    if (run.request.probe == nullptr || run.state == nullptr || words == 0) {
        return;
    }
    const uint16_t raw = Be16(b + 2);
    for (uint32_t n = 0; n < Type2DeviceState::kChannelSlots; ++n) {
        const Channel* channel = run.state->ChannelAt(n);
        if (channel != nullptr && channel->TypeCode() == code) {
            // Only a channel the caller's chain has a record for gets a value.
            Record record = run.ValueRecordOf(n);
            if (record.Present()) {
                SetChannelValue(*run.state, record.Bytes(), code, raw, run.previousRaw);
            }
            break;
        }
    }
    // This is kept even when no channel has the code, so that SetChannelValue is given the raw
    // value of the entry just before, whichever channel that belonged to.
    run.previousRaw = raw;
}

// Sets sampleWidth_ from the two bytes of tag 111. Below version 3 only the code in the first byte
// counts; from version 3 the second byte gives the width in bits, and the code must agree with it.
bool Type2Model::TakeSampleWidth(uint8_t named, uint8_t given) {
    if (VersionMajor() < 3) {
        if (named > 3) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        sampleWidth_ = WidthOfCode(named);
        return true;
    }
    if (given == 0) {
        // A given width of 0 stands for 8 bits and goes only with code 0; with another code the
        // width stays 8 but the decode fails.
        sampleWidth_ = 8;
        if (named != 0) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        return true;
    }
    sampleWidth_ = given;
    if (named > 3) {
        sampleWidth_ = 10;
        Fail(kErrorMemoryCorrupt);
        return false;
    }
    // For example, code 2 with a given width of 12 leaves 10 bits. Unlike the refusals above, this
    // one goes on to return true, so the decode continues with the error recorded.
    if (sampleWidth_ != WidthOfCode(named)) {
        // The logger names another width than it gives: the named one holds, and the mismatch is recorded.
        Fail(kErrorMemoryCorrupt);
        sampleWidth_ = WidthOfCode(named);
    }
    return true;
}

// Turns tag 14 into volts, rounded to two decimals. Before version 2.6 the voltage is inversely
// proportional to the byte, so 200 gives 637.5 / 200 = 3.1875, stored as 3.19. From 2.6 it is
// proportional to the word, with 4 V at full scale.
double Type2Model::BatteryFromTag(const uint8_t* b) const {
    double volts = 0.0;
    if (!VersionAtLeast(2, 6)) {
        volts = b[3] == 0 ? 0.0 : 637.5 / b[3];
    } else {
        const uint32_t v = Be16(b + 2);
        // Until a sample width is known, the size of the value picks the scale. The three factors
        // are 4/255, 4/1023 and 4/4095, so 200 read as 8 bits gives 3.14 V and 800 read as 10 bits
        // gives 3.13 V.
        if (sampleWidth_ == 0) {
            if (v < 256) {
                volts = v * 0.01568627450980392;
            } else if (v < 1024) {
                volts = v * 0.0039100684261974585;
            } else if (v < 4096) {
                volts = v * 0.0009768009768009768;
            } else {
                return 0.0;
            }
        } else {
            const uint16_t mask = GetBitMask(sampleWidth_, true);
            volts = mask == 0 ? 0.0 : v * (4.0 / mask);
        }
    }
    return std::round(volts * 100.0) / 100.0;
}

// Serves areas 3 and 4. An item is taken only where FormatItem returns nonzero, so settings spread
// over several blocks add up as the blocks come. Area 3 ends with the channel table, area 4 with
// the channel names and the calibration page.
bool Type2Model::DecodeSettingsBlock(DecodeRun& run, ByteBuffer& block) {
    char out[kType2ItemOutCapacity] = {};
    Type2DeviceState* state = run.state;
    Record about(run.request.about);
    Record status(run.request.information);
    const auto u8Of = [&]() { return static_cast<uint8_t>(out[0]); };
    // While the pending bit is set, the password and its flags in the state are left alone and are
    // not replaced by what the logger reports.
    if (state != nullptr && (state->StatusBits() & kType2PasswordPending) == 0) {
        if (FormatItem(out, block, 14, 0) != 0) {
            state->SetPassword(out);
            state->SetStatusBits(state->StatusBits() | kType2PasswordSecond);
        }
        if (FormatItem(out, block, 16, 0) != 0) {
            const uint32_t bits = state->StatusBits();
            state->SetStatusBits(u8Of() != 0 ? bits | kType2PasswordFirst : bits & ~kType2PasswordFirst);
        }
    }
    if (state != nullptr) {
        for (uint32_t i = 0; i < 2; ++i) {
            if (FormatItem(out, block, 21 + i, 0) != 0) {
                uint32_t value = 0;
                // The item is copied out by memcpy because a char buffer need not be aligned for a
                // uint32_t.
                std::memcpy(&value, out, sizeof value);
                state->SetItemValue(i, value);
            }
        }
    }
    if (FormatItem(out, block, 5, 0) != 0) {
        about.Text(kAboutDescriptionOffset, out, kAboutDescriptionLength);
        status.Text(68, out, 32);
        InfoItem item;
        if (GetItem(item, 5, 0) && item.length > 0) {
            run.itemFiveLength = item.length;
        }
    }
    // The percentage uses battery item 1 as the state holds it at this moment, so a block of area
    // 6 has to come earlier in the list for its value to count here.
    if (block.areaKind == 3 && status.Present() && HasItem(block, 12, 0) != 0 && state != nullptr) {
        status.U16(26, BatteryPercentage(block, *state));
    }
    if (block.areaKind == 4) {
        DecodePageTexts(run, block);
    }
    if (FormatItem(out, block, 30, 0) != 0) {
        run.fahrenheit = u8Of() != 0;
    }
    if (FormatItem(out, block, 9, 0) != 0) {
        run.item9 = u8Of() != 0;
    }
    if (FormatItem(out, block, 13, 0) != 0) {
        run.item13 = u8Of() != 0;
    }
    if (block.areaKind == 3) {
        return DecodeChannelTable(run, block);
    }
    DecodeChannelNames(run, block);
    return DecodeCalibrationPage(run, block);
}

// Item 15 fills text entries 0 to 4 and item 6 entries 5 to 9. Text 2 of item 6, for instance,
// goes to entry 7.
void Type2Model::DecodePageTexts(DecodeRun& run, ByteBuffer& block) {
    char out[kType2ItemOutCapacity] = {};
    Record info(run.request.display);
    if (info.Size() < kType2InfoRecordSize) {
        return;
    }
    const uint16_t longest = part_.VersionMajor() == 2 ? 20 : 24;
    for (uint32_t item : {15u, 6u}) {
        if (HasItem(block, item, 0) == 0) {
            continue;
        }
        const uint32_t first = item == 15 ? 0 : 5;
        for (uint32_t i = 0; i < 5; ++i) {
            const uint32_t at = kTextEntryOffset + (first + i) * kTextEntrySize;
            if (FormatItem(out, block, item, i) != 0) {
                info.U16(at, longest);
                info.Text(at + kTextEntryText, out, kTextEntrySize - kTextEntryText);
            }
            info.U16(at + 2, kTextEntryKind);
        }
        bool& counted = item == 15 ? run.titleTexts : run.userTexts;
        // Several blocks can hold the same item, so the run remembers which group has been counted
        // and the five entries are added once.
        if (!counted) {
            counted = true;
            info.U16(18, static_cast<uint16_t>(info.GetU16(18) + 5));
        }
    }
}

// Reads a calibration page of 128 bytes into a humidity channel: the date in bytes 0 to 3, the
// record count in byte 4, the records from byte 5 and the checksum in byte 127. Having no page,
// state or matching channel is not an error. The date and the points already stored stay in the
// channel if a later record is refused.
bool Type2Model::DecodeCalibrationPage(DecodeRun& run, ByteBuffer& block) {
    constexpr uint32_t kPage = 128;
    constexpr uint32_t kSumByte = 127;
    constexpr uint32_t kSummed = 123;
    constexpr uint32_t kMaxRecords = 15;
    constexpr uint32_t kMaxPairs = 15;
    const bool first = HasItem(block, 11, 0) != 0;
    const bool second = HasItem(block, 11, 1) != 0;
    if ((!first && !second) || run.state == nullptr) {
        return true;
    }
    // The page belongs to the first humidity channel of its sensor type; without one there is nothing to
    // calibrate.
    const uint16_t typeCode = first ? 24 : 25;
    Channel* channel = nullptr;
    for (uint32_t n = 0; n < run.state->ChannelCount() && channel == nullptr; ++n) {
        Channel* candidate = run.state->ChannelAt(n);
        if (candidate != nullptr && run.state->ChannelTypeCode(n) == typeCode &&
            (candidate->GetChannelType() & 2u) != 0) {
            channel = candidate;
        }
    }
    if (channel == nullptr) {
        return true;
    }
    char out[kType2ItemOutCapacity] = {};
    uint8_t page[kPage] = {};
    for (uint32_t index = 0; index < 2; ++index) {
        if ((index == 0 ? first : second) && FormatItem(out, block, 11, index) != 0) {
            std::memcpy(page, out, kPage);
        }
    }
    uint8_t sum = 0;
    // Only the first 123 bytes enter the sum; bytes 123 to 126 are not covered by it.
    for (uint32_t i = 0; i < kSummed; ++i) {
        sum ^= page[i];
    }
    if (sum != page[kSumByte]) {
        Fail(kErrorTableEntryNotFound);
        return false;
    }
    // Bytes 0-3: minutes since 1970-01-01 00:00; the date part becomes the channel's calibration date.
    const int32_t minutes = static_cast<int32_t>(platform::LoadLE32(page));
    DateTimeValue when{};
    when.year = 1970;
    when.month = 1;
    when.day = 1;
    // 1 January 1970 was a Thursday, which is 4 when Sunday is 0.
    when.dayOfWeek = 4;
    // The minutes are split into days, hours and minutes: 1500 is one day and one hour, which
    // gives 2 January 1970.
    when.AddDays(minutes / 1440);
    when.AddHours(minutes % 1440 / 60);
    when.AddMinutes(minutes % 60);
    // Starting from the channel's present date keeps its time of day, since only the year, month,
    // day and weekday are replaced.
    DateTimeValue date = channel->CalibrationDate();
    date.year = when.year;
    date.month = when.month;
    date.day = when.day;
    date.dayOfWeek = when.dayOfWeek;
    channel->SetCalibrationDate(date);

    const uint32_t records = page[4];
    // An all-zero page passes the XOR test, its sum and checksum both being 0, and is turned down
    // here by the lower limit.
    if (records < 1 || records > kMaxRecords) {
        Fail(kErrorTableEntryCount);
        return false;
    }
    uint32_t at = 5;
    for (uint32_t r = 0; r < records; ++r) {
        // A record starts with a pair count and a two-byte key, and these three bytes must lie
        // before the checksum to be read at all. With four pairs of three bytes it takes 15 bytes,
        // so a first record at 5 puts the next at 20.
        if (at + 3 > kSumByte) {
            Fail(kErrorTableEntryNotFound);
            return false;
        }
        const uint32_t pairs = page[at];
        if (pairs > kMaxPairs) {
            Fail(kErrorCalibrationPointIndex);
            return false;
        }
        if (at + 3 + 3 * pairs > kSumByte) {
            Fail(kErrorTableEntryNotFound); // the record runs into the checksum
            return false;
        }
        CalibrationPoint point{};
        // Keys and values are signed tenths: 250 is 25.0, and FFCE (hex), which is -50, is -5.0.
        point.key = static_cast<int16_t>(platform::LoadLE16(page + at + 1)) * 0.1;
        point.pairCount = static_cast<uint16_t>(pairs);
        for (uint32_t k = 0; k < pairs; ++k) {
            const uint8_t* triple = page + at + 3 + 3 * k;
            point.pairs[k].value = static_cast<int16_t>(platform::LoadLE16(triple)) * 0.1;
            point.pairs[k].count = triple[2];
        }
        channel->StorePoint(point);
        at += 3 + 3 * pairs;
    }
    return true;
}

// Estimates the charge left, as a whole percentage, from the best source at hand: the life
// counters if item 2 is in the block, else the use counter in battery item 1 if it is within 1 to
// 19999, else the voltage. The items read are also stored in the state.
uint16_t Type2Model::BatteryPercentage(ByteBuffer& block, Type2DeviceState& state) {
    char out[kType2ItemOutCapacity] = {};
    const auto read = [&](uint32_t item, uint16_t& value) {
        if (FormatItem(out, block, item, 0) == 0) {
            return false;
        }
        std::memcpy(&value, out, sizeof value);
        state.SetBatteryItem(item, value);
        return true;
    };
    const double word = state.BatteryItem(1);
    double share = 0.0;
    uint16_t life = 0;
    if (read(2, life)) {
        uint16_t shelf = 0;
        uint16_t used = 0;
        read(3, shelf);
        read(4, used);
        DateTimeValue base{};
        base.year = 1990;
        base.month = 1;
        base.day = 1;
        // Item 4 is a day number counted from 1990-01-01, so this is the time passed since that
        // day. With 1000 days of a shelf life of 4000 and a counter of 5000 against a life of
        // 20000, the share is 1 - 0.25 - 0.25 = 0.5, or 50 %.
        const double days = static_cast<double>(timeRecord_.DaysSince(base)) - used;
        // A counter of 0 is no divisor: that part of the wear is left out.
        share = 1.0 - (shelf != 0 ? days / shelf : 0.0) - (life != 0 ? word / life : 0.0);
    } else if (word >= 1 && word <= 19999) {
        // The counter runs against a fixed life of 20000, so 5000 leaves about three quarters.
        share = (20000 - word) * 0.00005;
    } else {
        // About 3.4 V counts as full; 3.0 V gives 88 %.
        share = batteryVoltage_ * 29.411763880904594 / 100.0;
    }
    // A spent battery reads 0 %, never wrapped round to a full one.
    const double percent = std::trunc(share * 100.0);
    // NaN is replaced first, as clamp does not catch it and converting it to an integer is
    // undefined.
    return static_cast<uint16_t>(std::clamp(std::isnan(percent) ? 0.0 : percent, 0.0, 100.0));
}

void Type2Model::DecodeSerialBlock(DecodeRun& run, ByteBuffer& block) {
    Record about(run.request.about);
    Record status(run.request.information);
    char out[kType2ItemOutCapacity] = {};
    if ((about.Present() || status.Present()) && FormatItem(out, block, 28, 0) != 0) {
        about.Text(kAboutTextOffset, out, kAboutSerialLength);
        status.Text(52, out, 16);
    }
}

// Stores battery item 1 for BatteryPercentage and sets the stopped flags in the three records from
// item 8. These are the flags that tag 2 also writes, so the later of the two in the reply list
// decides.
void Type2Model::DecodeStatusBlock(DecodeRun& run, ByteBuffer& block) {
    char out[kType2ItemOutCapacity] = {};
    if (run.state != nullptr && FormatItem(out, block, 1, 0) != 0) {
        uint16_t word = 0;
        std::memcpy(&word, out, sizeof word);
        run.state->SetBatteryItem(1, word);
    }
    Record status(run.request.information);
    Record settings(run.request.memory);
    Record clock(run.request.download);
    if ((settings.Present() || clock.Present()) && FormatItem(out, block, 8, 0) != 0) {
        uint32_t value = 0;
        std::memcpy(&value, out, sizeof value);
        const bool stopped = value != 0;
        status.Bits16(kStatusFlags, kStatusStopped, stopped);
        settings.Bits16(kSettingsTagFlags, 0x0001, stopped);
        clock.Bits16(kClockFlags, 0x0001, stopped);
    }
}

// Fills what depends on several replies or on the completed channel table: counts, masks, flags,
// readings per channel and the time of the first reading. It divides settings values in place, so
// it must run once per decode.
void Type2Model::FinishRecords(DecodeRun& run) {
    const uint16_t count = run.state != nullptr ? run.state->ChannelCount() : 0;
    Record status(run.request.information);
    if (status.Present()) {
        status.U16(8, sampleWidth_);
        status.U16(10, count);
        // One bit per channel, so 5 channels give 0x1F. A count of 32 or more is handled apart
        // because shifting a 32-bit value by 32 is undefined.
        status.U32(12, count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u);
        uint16_t flags = status.GetU16(kStatusFlags);
        flags = static_cast<uint16_t>(flags & ~(kStatusStartBits | kStatusBattery | kStatusOldFirmware));
        if (status.Size() >= kLongStatusSize) {
            flags = static_cast<uint16_t>(flags & ~kStatusLongFormBits);
        }
        // The voltage compared here is already rounded to two decimals, so 2.996 V counts as 3.0
        // and sets the flag.
        if (batteryVoltage_ >= 3.0) {
            flags |= kStatusBattery;
        }
        if (part_.VersionMajor() < 3) {
            flags |= kStatusOldFirmware;
        }
        status.U16(kStatusFlags, static_cast<uint16_t>(flags | kStatusDecoded));
        status.U16(48, static_cast<uint16_t>(run.itemFiveLength > 0 ? run.itemFiveLength - 1 : 0));
        status.U16(50, 24);
        // The part number, when the table has a channel to name it by.
        const uint32_t nameAt = status.Size() >= kLongStatusSize ? kLongNameOffset : kShortNameOffset;
        const std::vector<Type2NameChannel> channels = NameChannels(run);
        char name[kModelNameCapacity] = {};
        const bool shown = std::any_of(channels.begin(), channels.end(), [](const auto& c) { return !c.hidden; });
        // A name is asked for only when at least one channel is not hidden, and the text may then
        // use the rest of the record from nameAt on.
        if (shown && status.Fits(nameAt, 1) && GetModelName(name, sizeof name, channels)) {
            status.Text(nameAt, name, status.Size() - nameAt);
        }
    }
    Record info(run.request.display);
    if (info.Size() >= kType2InfoRecordSize) {
        info.F64(8, batteryVoltage_);
    }

    // Bits per row of the readings memory and readings per channel. The rows are laid out as the readings
    // download reads them: below version 3 every logged channel takes whole bytes, from it its bits.
    uint32_t enabled = 0;
    for (uint32_t n = 0; run.state != nullptr && n < count; ++n) {
        if (run.state->ChannelAt(n) != nullptr && IsChannelEnabled(n, *run.state)) {
            enabled |= 1u << n;
        }
    }
    // The width is a divisor several times below; 8 is used when there is no state to work out a
    // row from.
    const uint32_t width = run.state != nullptr ? RowBits(*run.state, count) : 8;
    uint32_t capacity = 0;
    QueryCapability(43, &capacity);
    const bool wrapped = (statusWord_ & 0x0100u) != 0;
    // With a width of 24 bits, a memory count of 4800 is 200 readings per channel. Once the memory
    // has wrapped, the capacity counts instead, less one row: 65536 / 24 is 2730, giving 2729. The
    // inner test keeps a capacity below one row from wrapping under zero.
    const uint32_t perChannel = wrapped ? (capacity / width != 0 ? capacity / width - 1 : 0) : memoryCount_ / width;

    Record settings(run.request.memory);
    if (settings.Present()) {
        if (QueryCapability(7, nullptr) && run.state != nullptr) {
            settings.Bits16(kSettingsFlags, 0x0001, run.state->Tag21Byte(0) == 0 || run.state->Tag21Byte(1) == 0);
        }
        if (QueryCapability(41, nullptr)) {
            settings.Bits16(kSettingsFlags, 0x0002, wrapped);
        }
        // Offset 30 holds the count from tag 7 until this point; the division turns it into rows.
        settings.U32(30, settings.GetU32(30) / width);
        settings.U32(34, capacity / width);
    }
    FillChannelRecords(run);

    Record clock(run.request.download);
    // The channels the clock record asked for before this decode; the reading summaries follow them.
    const uint32_t askedChannels = clock.GetU32(8);
    clock.U32(12, perChannel);

    // The time of the first reading: (R - 1) intervals before the last one.
    DateTimeValue first{};
    bool firstKnown = false;
    if (run.lastReadingRead) {
        DateTimeValue last = run.lastReading;
        DateTimeValue start = run.startOfLogging;
        if (run.clockRead) {
            IntoClockCycle(start, run.clock);
            IntoClockCycle(last, run.clock);
        }
        // The product is formed in 64 bits, as a long interval times many readings can pass 32.
        // With 201 readings at 900 seconds it is 180000 seconds, taken off as 2 days and 7200
        // seconds so that each step fits an int32_t.
        const uint64_t back = perChannel == 0 ? 0 : static_cast<uint64_t>(perChannel - 1) * loggingInterval_;
        first = last;
        first.AddDays(-static_cast<int32_t>(std::min<uint64_t>(back / 86400, INT32_MAX)));
        first.AddSeconds(-static_cast<int32_t>(back % 86400));
        firstKnown = true;
        // Logging cannot have started after the first reading, so a later start is pulled back to
        // it.
        if (run.startRead && Later(start, first)) {
            start = first;
        }
        clock.Time(20, first);
        if (run.startRead) {
            clock.Time(36, start);
        }
    } else if (run.startRead && run.clockRead) {
        DateTimeValue start = run.startOfLogging;
        IntoClockCycle(start, run.clock);
        clock.Time(36, start);
    }

    // The reading summaries: one per channel of the table that the request selects, in channel order.
    const uint16_t mode = run.request.statusLayout;
    // Layout 2 gets no interval and has its time at 10; the other two layouts have the interval at
    // 8, a word at 14 and the time at 16.
    if (run.request.status != nullptr && mode <= 2) {
        uint32_t place = 0;
        for (uint32_t n = 0; n < count && n < 32; ++n) {
            if ((run.request.channelMask & (1u << n)) == 0) {
                continue;
            }
            // The place goes up only for selected channels: with the mask 0x5, channel 0 takes the
            // first record and channel 2 the second. The chain may end early, which stops the
            // loop.
            Record summary(NthSizedRecord(run.request.status, place++));
            if (!summary.Present()) {
                break;
            }
            const bool asked = (askedChannels & (1u << n)) != 0;
            summary.U32(4, asked ? perChannel : 0);
            const Channel* channel = run.state != nullptr ? run.state->ChannelAt(n) : nullptr;
            if (mode != 2 && run.intervalRead) {
                summary.U32(8, loggingInterval_);
            }
            if (mode != 2) {
                if (!asked) {
                    summary.U16(14, 0);
                }
                if (channel != nullptr && channel->CurrentKind() == kChannelCounter) {
                    summary.U16(14, 2);
                }
            }
            if (firstKnown) {
                summary.Time(mode == 2 ? 10 : 16, first);
            }
        }
    }
    clock.Bits16(kClockFlags, 0x0002, wrapped);
    clock.U16(6, count);
    // This overwrites the mask that the caller asked with, so it has to come after askedChannels
    // is read.
    clock.U32(8, enabled);

    // The logger's clock has gone on since the status reply that carried it.
    if (status.Present() && run.clockRead && timeRecord_ != DateTimeValue{}) {
        DateTimeValue now{};
        DateTimeValue shown = run.clock;
        // The elapsed time since timeRecord_ is added to the clock that was read. If the current
        // time cannot be had or the addition fails, the record keeps the time written by
        // DecodeTag.
        if (Type2UtcNow(now) && shown.AddElapsed(now, timeRecord_)) {
            status.Time(28, shown);
        }
    }
}

} // namespace kx
