// The type-4 decode: the identification reply and the configuration region of the memory image into the
// records of an information request, the model's working fields and the device state.
//
// Every field goes into a caller's record only where the record's own size holds all of it, and every value
// comes from the item table (FormatItem). The identification reply is read only as far as the block holds it
// (12 bytes: no second current value).
//
// The time-zone value of the clock, status and settings records: seconds from the logger's zone to the
// computer's, 60 x (D + 30 x W): W the logger's zone word (item 40, half hours, the negated UTC offset of
// the computer that set it), D the computer's local time minus UTC now, in whole minutes. 0 without the
// zone items. A logger time plus the value is the computer's local time.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/SizedRecord.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type4/Type4Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace kx {

namespace r = type4records;

namespace {

using logger_records::Record;

// Channel record places (core/channels/ChannelRecord.h).
constexpr uint32_t kChannelKinds = offsetof(ChannelRecord, types);
constexpr uint32_t kChannelKind = offsetof(ChannelRecord, currentType);
constexpr uint32_t kChannelFlags = offsetof(ChannelRecord, flags);
constexpr uint32_t kChannelCode = offsetof(ChannelRecord, recordWord);
constexpr uint32_t kChannelWords = offsetof(ChannelRecord, words);
constexpr uint32_t kChannelDecimals = offsetof(ChannelRecord, decimals);
constexpr uint32_t kChannelBits = offsetof(ChannelRecord, bitCount);
constexpr uint32_t kChannelFirstValid = offsetof(ChannelRecord, firstValidIndex);
constexpr uint32_t kChannelEntries = offsetof(ChannelRecord, entries);
constexpr uint32_t kChannelName = offsetof(ChannelRecord, name);
constexpr uint32_t kChannelUnit = offsetof(ChannelRecord, unit);
constexpr uint32_t kChannelUnitSize = sizeof(ChannelRecord::unit);
constexpr uint32_t kChannelSecondUnit = offsetof(ChannelRecord, secondUnit);
constexpr uint32_t kChannelTextLengths = offsetof(ChannelRecord, textLengths);
constexpr uint32_t kEntrySize = sizeof(ChannelRecordEntry);
constexpr uint16_t kChannelLogged = 0x0001;
constexpr uint16_t kChannelCleared = 0x0802;   // bits 1 and 11
constexpr uint16_t kChannelIndexBits = 0x03FC; // bits 2 to 9
constexpr uint16_t kChannelTopNibble = 0xF000;
constexpr uint16_t kEntryLimitsRead = 0x0001;
// The channel's alarm words from byte 22 (the encoder takes them back).
constexpr uint32_t kAlarmZero = 22;
constexpr uint32_t kAlarmThirty = 24;
constexpr uint32_t kAlarmMode = 26;
constexpr uint32_t kAlarmFirstLimit = 28;
constexpr uint32_t kAlarmFirst = 30;
constexpr uint32_t kAlarmSecondLimit = 32;
constexpr uint32_t kAlarmSecond = 34;

// The lowest set bit of the kind picks the entry: kind 0x0004 has bit 2 lowest and so gives entry
// 2, at kChannelEntries + 2 * kEntrySize. OR-ing in 0x8000 bounds the result, since a kind of 0
// would otherwise count 32 zero bits; with it, 0 gives entry 15.
uint32_t EntryOf(uint16_t kind) {
    return kChannelEntries +
           static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(kind | 0x8000u))) * kEntrySize;
}

// The reading-summary record (the readings download's caller record): +4 readings, +12 the unit, +14 the
// counter mark and +16 the first reading's time in the 40-byte layouts. Its scale words (+8, +12) and its
// output pointers (from +32) are the caller's and stay as they are.
constexpr uint32_t kSummaryCount = 4;
constexpr uint32_t kSummaryUnit = 12;
constexpr uint32_t kSummaryCounter = 14;
constexpr uint32_t kSummaryFirst = 16;

// Identification reply bytes.
constexpr uint32_t kIdSeconds = 1;
constexpr uint32_t kIdClock = 2;
constexpr uint32_t kIdStart = 5;
constexpr uint32_t kIdFlags = 10;
constexpr uint32_t kIdValue0 = 11;
constexpr uint32_t kIdValue1 = 12;
constexpr uint8_t kIdLevelGood = 0x02;

// Reads three bytes, most significant first: 00 05 A0 gives 1440. It checks no length, so the
// caller must hold three bytes from the pointer on. DecodeImage calls it for bytes 2 to 4 and 5 to
// 7, after it has refused replies shorter than kIdentityReplyLength.
uint32_t Be24(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
}

bool IsScale(uint16_t unit) {
    return unit == kScaleCelsius || unit == kScaleFahrenheit || unit == kScaleKelvin;
}

// Last resort for a channel without a temperature scale of its own. An option value that is none
// of the three scales becomes Celsius, so the result can go straight into the range and conversion
// calls.
uint16_t LibraryScale() {
    const uint16_t scale = GetOptionsSettings().api.temperatureScale;
    return IsScale(scale) ? scale : kScaleCelsius;
}

// Gets one item through FormatItem into a zeroed buffer and copies its first sizeof(T) bytes out;
// memcpy avoids any alignment demand on the buffer. The result tells an absent item (nullopt) from
// one that holds 0, and callers depend on that difference. T must match the width the item is
// written in: the static_assert checks only that it fits the buffer.
template <class T> std::optional<T> Item(Type4Model& model, ByteBuffer& block, uint32_t id, uint32_t channel = 0) {
    static_assert(sizeof(T) <= Type4Model::kItemOutCapacity);
    char out[Type4Model::kItemOutCapacity] = {};
    if (model.FormatItem(out, block, id, channel) == 0) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, out, sizeof value);
    return value;
}

// A text item, zero-terminated; false when absent.
bool ItemText(Type4Model& model, ByteBuffer& block, uint32_t id, char (&out)[Type4Model::kItemOutCapacity]) {
    // Clearing before the call and forcing the last byte to zero after it leave a terminated
    // string in every case. DecodeConfiguration still uses these buffers after an absent item, so
    // the contents matter even when the result is false.
    std::memset(out, 0, sizeof out);
    const bool ok = model.FormatItem(out, block, id, 0) != 0;
    out[sizeof out - 1] = '\0';
    return ok;
}

// The answer of QueryCapability is dropped on purpose: the value starts at 0 and stays so if the
// query writes nothing.
uint32_t CapabilityU32(Type4Model& model, uint32_t id) {
    uint32_t value = 0;
    model.QueryCapability(id, &value);
    return value;
}

// The query gets four zeroed words to write into, and only the first two bytes are kept as the
// 16-bit value.
uint16_t CapabilityU16(Type4Model& model, uint32_t id) {
    uint32_t words[4] = {};
    model.QueryCapability(id, words);
    uint16_t value = 0;
    std::memcpy(&value, words, sizeof value);
    return value;
}

} // namespace

// Both parts are brought to minutes, then to seconds. On a computer at UTC+1 the local part is 60.
// A logger set in that same zone holds the word -2, which gives 60 * (60 - 60) = 0; one set at
// UTC+2 holds -4, which gives 60 * (60 - 120) = -3600, so its clock times move back by one hour.
int32_t Type4ZoneSeconds(int16_t zoneWord, int32_t localMinusUtcMinutes) {
    // No zone lies a day or more from UTC: a clock that says so cannot make the value overflow.
    const int32_t local = std::clamp<int32_t>(localMinusUtcMinutes, -1440, 1440);
    // The word counts half hours, so this keeps it within -960 to 930 minutes. With both parts
    // clamped the result lies between -144000 and 142200 seconds, far inside int32_t.
    const int32_t word = std::clamp<int32_t>(zoneWord, -32, 31);
    return 60 * (local + 30 * word);
}

uint32_t Type4Model::FamilyQuery(uint32_t) {
    // A record pointer does not fit the argument: the decode calls FillInfoDefaults itself.
    return 1;
}

// Writes the facts that come from the family code and the capabilities rather than from the memory
// image. DecodeImage must have cleared the records before this runs, as a later ClearBody would
// wipe these fields again. The result is true in every case.
bool Type4Model::FillInfoDefaults(InformationRequest& request) {
    const uint32_t family = GetFamilyCode();
    Record about(request.about);
    about.U32(r::about::kFamily, family);

    Record status(request.information);
    if (status.Present()) {
        status.U32(r::status::kFamily, family);
        status.U16(r::status::kSubkind, 8);
        const uint16_t length = CapabilityU16(*this, 50);
        status.U16(r::status::kTextLength, length);
        status.U16(r::status::kTextLength2, length);
        status.Bits16(r::status::kFlags, r::status::kFlagDefaultsClear, false);
        status.U32(r::status::kOne, 1);
        // The zero word has one of two places, chosen by the size the record itself states: the
        // long form has its own, a shorter record gets it at kShortTrailing, and a record too
        // short for that gets none.
        if (status.Size() >= r::status::kLongFormSize) {
            status.U32(r::status::kTrailingWord, 0);
        } else if (status.Size() > r::status::kShortTrailing) {
            status.U32(r::status::kShortTrailing, 0); // only as far as the record holds the word
        }
    }

    Record settings(request.memory);
    if (settings.Present()) {
        settings.U32(r::settings::kLongest, CapabilityU32(*this, 24));
        settings.U32(r::settings::kShortest, CapabilityU32(*this, 29));
        settings.U16(r::settings::kDefaultFlags, 0);
        // With a null output pointer only the yes or no of the capability is wanted. Bits16 gets
        // that answer as its value, so each bit is cleared as well as set.
        settings.Bits16(r::settings::kStartFlags, 0x0001, QueryCapability(7, nullptr));
        settings.Bits16(r::settings::kStartFlags, 0x0004, QueryCapability(48, nullptr));
        settings.Bits16(r::settings::kStartFlags, 0x0002, QueryCapability(41, nullptr));
        settings.U16(r::settings::kFeatures, CapabilityU16(*this, 5));
        // One size test covers both zone values and the flag bit. A record that ends at or before
        // kZoneShortest gets none of the three.
        if (settings.Size() > r::settings::kZoneShortest) {
            settings.U32(r::settings::kZoneLongest, CapabilityU32(*this, 43));
            settings.U32(r::settings::kZoneShortest, CapabilityU32(*this, 44));
            settings.Bits16(r::settings::kStartFlags, r::settings::kStartZoneCleared, false);
        }
    }

    Record info(request.display);
    info.U32(r::info::kFamily, family);
    return true;
}

// Runs in a fixed order: read the blocks, set option byte and variant code, clear the records, let
// DecodeConfiguration fill them, then lay the identification reply over the result. A failure
// while the blocks are read leaves the caller's records as they were; a failure after step 3
// leaves them cleared or partly filled, so they must not be used when the result is false.
bool Type4Model::DecodeImage(void* raw, DeviceMemory& image) {
    auto* caller = static_cast<InformationRequest*>(raw);
    if (caller == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    // Null when the request carries no state or one of another type. The decode still fills the
    // records then, but there are no channel objects, and the steps that need the state test for
    // it first.
    auto* state = dynamic_cast<Type4DeviceState*>(caller->state);

    // 1. The configuration region, and the identification reply when the image holds one.
    BlockList blocks;
    ByteBuffer identity;
    identity.areaKind = kAreaKeyed;
    identity.address = kCommandIdentity;
    // The reply is optional: a missing, empty or differently marked block is passed over without
    // an error. Its first byte must repeat the command code before the block is accepted.
    if (image.ReadBlock(identity) && identity.Length() > 0 && identity.Data()[0] == kCommandIdentity) {
        identity.areaKind = kAreaKeyed;
        if (!blocks.AppendBlock(identity)) {
            Fail(kErrorOutOfMemory, identity.Length());
            return false;
        }
    }
    ByteBuffer configuration;
    configuration.areaKind = kAreaMemory;
    configuration.address = 0;
    configuration.regionLength = ConfigLength();
    // Unlike the reply, this region is required in full. A shorter block is refused here, before
    // any item is looked up in it.
    if (configuration.regionLength == 0 || !image.ReadBlock(configuration) || configuration.Length() < ConfigLength()) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // Kind and address are set again after the read because DecodeConfiguration finds the block in
    // the list by exactly these two values.
    configuration.areaKind = kAreaMemory;
    configuration.address = 0;
    if (!blocks.AppendBlock(configuration)) {
        Fail(kErrorOutOfMemory, configuration.Length());
        return false;
    }
    ByteBuffer& cfg = configuration;

    // 2. The option byte and the variant code.
    SetOptionByte(Item<uint16_t>(*this, cfg, 24).value_or(0));
    // An absent item 11 leaves the variant code as it was, while an absent item 24 sets the option
    // byte to 0. This has to come before step 7, which chooses the size limit for the InfoRecord's
    // text by VariantCode().
    if (const auto variant = Item<uint16_t>(*this, cfg, 11)) {
        SetVariantCode(*variant);
    }

    // 3. The records cleared behind their size words; the channel records keep their scales and texts.
    InformationRequest request = *caller;
    for (void* record :
         {request.about, request.information, request.memory, request.download, request.timing, request.display}) {
        Record(record).ClearBody();
    }
    for (uint32_t j = 0; request.channels != nullptr && j < request.channelCount; ++j) {
        Record channel(request.channels[j]);
        channel.Bits16(kChannelFlags, kChannelLogged, false);
        channel.U16(kChannelKinds, 0);
        channel.U16(kChannelKind, 0);
        // Only the first word of each entry is cleared. The word at entry + 2 holds the scale the
        // caller asks for, and FillChannelRecords reads it later; clearing the whole entry would
        // lose that wish.
        for (uint32_t k = 0; k < ChannelRecord::kEntryCount; ++k) {
            channel.U16(kChannelEntries + k * kEntrySize, 0);
        }
    }

    // 5 and 6. Local records where the caller gave none.
    uint8_t localClock[r::header::kSize] = {};
    // Record judges every field by the size in the first four bytes, so a local record needs its
    // size word just as a caller's does.
    platform::StoreLE32(localClock, r::header::kSize);
    if (request.download == nullptr) {
        // Only the working copy is pointed at the local buffer. The caller's own request keeps its
        // null pointer, and nothing outlives this call.
        request.download = localClock;
    }
    std::unique_ptr<uint8_t[]> localChannel;
    void* localChannels[1] = {};
    if ((request.channels == nullptr || request.channelCount == 0) &&
        (request.status != nullptr || request.probe != nullptr)) {
        localChannel.reset(new (std::nothrow) uint8_t[ChannelRecord::kSize]());
        if (!localChannel) {
            Fail(kErrorOutOfMemory, ChannelRecord::kSize);
            return false;
        }
        platform::StoreLE32(localChannel.get(), ChannelRecord::kSize);
        localChannels[0] = localChannel.get();
        request.channels = localChannels;
        request.channelCount = 1;
    }

    // 7. The configuration region.
    if (!DecodeConfiguration(request, blocks)) {
        return false;
    }

    // 8. The readings position.
    const auto stored = Item<uint32_t>(*this, cfg, 13);
    // Only an absent item is an error. A stored count of 0 is a valid answer: the logger holds no
    // readings.
    if (!stored) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (state != nullptr) {
        // A reading takes 8 bits, so 100 stored readings put the position at 800. The count is cut
        // to the capacity first, which keeps the position within the region size set on the next
        // line. ReadingsCapacity() is valid here only because DecodeConfiguration has already set
        // it.
        state->SetReadPosition(std::min(*stored, ReadingsCapacity()) * 8u);
        state->SetRegionBits(ReadingsCapacity() * 8u);
    }

    // 9. The identification reply.
    const uint16_t baseYear = static_cast<uint16_t>(kBaseYear + Item<uint16_t>(*this, cfg, 42).value_or(0));
    Record status(request.information);
    Record settings(request.memory);
    // The configuration block is in the same list, so kind, length and first byte are checked
    // again. The length test also covers the fixed reads below up to byte 11; only byte 12 needs a
    // test of its own.
    for (ByteBuffer& block : blocks) {
        if (block.areaKind != kAreaKeyed || block.Length() < kIdentityReplyLength ||
            block.Data()[0] != kCommandIdentity) {
            continue;
        }
        const uint8_t* b = block.Data();
        const uint32_t length = block.Length();
        // Seconds and minutes go into the model first, because step 10 computes the status
        // record's clock from them.
        SetClockSeconds(b[kIdSeconds]);
        SetClockMinutes(Be24(b + kIdClock));
        const bool levelGood = (b[kIdFlags] & kIdLevelGood) != 0;
        const bool option0 = FlagOption(0, 0) != 0;
        const bool option2 = FlagOption(2, 0) != 0;
        status.Bits16(r::status::kFlags, r::status::kFlagLevel, levelGood);
        status.Bits16(r::status::kFlags, r::status::kFlagStartMode, false);
        // The reply gives a single bit, so the level can only be 100 or 0.
        status.U16(r::status::kLevel, levelGood ? 100 : 0);
        status.Bits16(r::status::kFlags, r::status::kFlagOption0, option0);
        status.Bits16(r::status::kFlags, r::status::kFlagOption2, option2);
        if (settings.Present()) {
            const uint16_t delay = Item<uint16_t>(*this, cfg, 35).value_or(0);
            // A delay other than 0 wins over the start time: the time is emptied and the delay
            // goes into the minute word. Otherwise bytes 5 to 7 give the start in minutes from the
            // base year, and a value that SetFromMinutes refuses leaves the cleared time in place.
            if (delay != 0) {
                settings.U16(r::settings::kStartMode, r::settings::kModeDelay);
                settings.Time(r::settings::kStartTime, SystemTime{});
                settings.U16(r::settings::kStartMinute, delay);
            } else {
                settings.U16(r::settings::kStartMode,
                             FlagOption(5, 0) != 0 ? r::settings::kModeOption5 : r::settings::kModeAtTime);
                DateTimeValue start{};
                if (start.SetFromMinutes(Be24(b + kIdStart), baseYear)) {
                    settings.Time(r::settings::kStartTime, start);
                }
            }
            settings.Bits16(r::settings::kStartFlags, r::settings::kStartOption0, option0);
            settings.Bits16(r::settings::kStartFlags, r::settings::kStartOption2, option2);
        }
        Record(request.download).Bits16(r::header::kFlags, r::header::kFlagOption0, option0);
        if (request.channels != nullptr && request.channelCount > 0) {
            Record first(request.channels[0]);
            first.Bits16(kChannelFlags, kChannelLogged, FlagOption(4, 0) != 0);
            if (request.channelCount > 1) {
                Record second(request.channels[1]);
                second.Bits16(kChannelFlags, kChannelLogged, FlagOption(4, 1) != 0);
            }
            // If neither option 4 flag is set, channel 0 is marked as logged, so the request does
            // not end up without a logged channel. The second flag is read from the option itself
            // and not from a record, since the caller may have given only one.
            if ((first.GetU16(kChannelFlags) & kChannelLogged) == 0 && FlagOption(4, 1) == 0) {
                first.Bits16(kChannelFlags, kChannelLogged, true);
            }
        }
        // The current values: channel 0 from byte 11, channel 1 from byte 12 when the reply holds it.
        if (caller->probe != nullptr) {
            // Collects the channels for which the reply holds a byte and the state holds an
            // object, and goes back to the caller as the new mask. The bit is set before the value
            // is converted, so it does not by itself say that a value was stored.
            uint32_t filled = 0;
            uint32_t next = 0;
            for (uint32_t c = 0; c < 2; ++c) {
                if ((caller->channelMask & (1u << c)) == 0) {
                    continue;
                }
                // The chain holds one record per channel of the request.
                if (next >= request.channelCount) {
                    break;
                }
                // Records are handed out in the order of the selected channels, not by channel
                // number: with a mask of 2, channel 1 uses the first record of the chain.
                Record current(NthSizedRecord(caller->probe, next++));
                if (!current.Present()) {
                    break;
                }
                Channel* channel = state != nullptr ? state->ChannelAt(c) : nullptr;
                const uint32_t at = c == 0 ? kIdValue0 : kIdValue1;
                if (channel == nullptr || at >= length) {
                    continue;
                }
                filled |= 1u << c;
                if (channel->GetChannelType() != kChannelTemperature) {
                    continue;
                }
                double value = 0.0;
                if (!channel->ReadValue(nullptr, &value, b[at], nullptr)) {
                    continue;
                }
                // The value comes in the channel's unit and is converted only if that unit and the
                // requested one are both scales. The unit word changes only when the conversion
                // succeeds, so word and value stay a pair. ConvertTemperature takes the target
                // scale before the source scale.
                uint16_t unit = IsScale(channel->GetUnit()) ? channel->GetUnit() : 0;
                const uint16_t asked = current.GetU16(r::current::kUnit);
                if ((channel->GetChannelType() & 0x18) != 0 && IsScale(asked) && IsScale(unit) &&
                    ConvertTemperature(value, asked, unit)) {
                    unit = asked;
                }
                current.U16(r::current::kUnit, unit);
                current.F64(r::current::kValue, value);
            }
            caller->channelMask = filled;
        }
    }

    // 10. The logger's clock now.
    if (status.Present()) {
        DateTimeValue now{};
        // Passed in two forms: SetFromMinutes needs the full year, kBaseYear plus this offset,
        // while GetDeviceTime takes the offset alone.
        const uint16_t yearOffset = Item<uint16_t>(*this, cfg, 42).value_or(0);
        if (TimeSource() == kTimeLogger && ClockReadTime().year == 0) {
            // Without the time the clock was read there is nothing to move it on by: the clock as read.
            if (now.SetFromMinutes(ClockMinutes(), static_cast<uint16_t>(kBaseYear + yearOffset)) &&
                now.AddSeconds(ClockSeconds() % 60)) {
                status.Time(r::status::kClock, now);
            }
        } else if (GetDeviceTime(&now, yearOffset)) {
            status.Time(r::status::kClock, now);
        }
    }
    return true;
}

// Fills the caller's records from the configuration region. The channel objects and the capacity
// come first, since the count, the percentage and the channel records depend on them. It stops
// with false when the channels cannot be built, the capacity is refused, the serial item is absent
// or a channel has an unsupported kind; the records filled up to that point keep their values.
bool Type4Model::DecodeConfiguration(InformationRequest& request, const BlockList& blocks) {
    // 1. The configuration region; nothing to do without it.
    ByteBuffer cfg;
    if (blocks.Find(&cfg, kAreaMemory, 0) < 0) {
        return true;
    }
    auto* state = dynamic_cast<Type4DeviceState*>(request.state);

    // 2. The channel object of the sensor code.
    if (!BuildChannels(state, blocks)) {
        return false;
    }
    // 3. The memory size.
    if (!SetReadingsCapacity(Item<uint32_t>(*this, cfg, 26).value_or(0))) {
        Fail(kErrorMemoryCorrupt, Item<uint32_t>(*this, cfg, 26).value_or(0));
        return false;
    }
    const uint32_t capacity = ReadingsCapacity();
    // 4. The fixed facts.
    FillInfoDefaults(request);

    // 5. The time zone.
    const bool hasZone = Item<uint32_t>(*this, cfg, 38).value_or(0) != 0;
    // Stays 0 when item 38 is absent or 0, and kFlagNoTimeZone is then set. The flag is what tells
    // an unknown zone from a logger that shares the computer's zone, which also gives 0.
    int32_t zone = 0;
    if (hasZone) {
        // The word is signed although the item is read as unsigned: 0xFFFE means -2, one hour
        // ahead of UTC.
        const int16_t word = static_cast<int16_t>(Item<uint16_t>(*this, cfg, 40).value_or(0));
        zone = Type4ZoneSeconds(word, platform::CurrentZone().offsetSeconds / 60);
    }

    // 6. The clock record.
    Record clock(request.download);
    const bool wrapped = MemoryWrapped();
    Channel* channel0 = state != nullptr ? state->ChannelAt(0) : nullptr;
    // A channel mask that can hold bit 0 only. Step 20 tests against it, so a second channel's
    // summary shows 0 readings.
    const uint32_t withReadings = channel0 != nullptr ? 1u : 0u;
    clock.U32(r::header::kZone, static_cast<uint32_t>(zone));
    clock.Bits16(r::header::kFlags, r::header::kFlagNoTimeZone, !hasZone);
    clock.Bits16(r::header::kFlags, r::header::kFlagOption7, wrapped);
    clock.U32(r::header::kChannelMask, withReadings);
    clock.U16(r::header::kOne, 1);

    // 7. Readings stored; a count beyond the capacity is reported and cut.
    uint32_t count = 0;
    if (wrapped) {
        // A wrapped memory counts as full less one reading. The test for 0 keeps the unsigned
        // subtraction from turning an empty capacity into 4294967295.
        count = capacity > 0 ? capacity - 1 : 0;
    } else {
        count = Item<uint32_t>(*this, cfg, 13).value_or(0);
        if (count > capacity) {
            // The error is recorded but the decode goes on: with a capacity of 1000 and a stored
            // count of 1010, it reports 10 and continues with 1000.
            Fail(kErrorFamilyConsistency, count - capacity);
            count = capacity;
        }
    }
    clock.U32(r::header::kCount, count);

    // 8. The interval.
    uint32_t interval = 0;
    if (!GetIntervalSeconds(&interval, cfg)) {
        // Fallback from item 23 in whole minutes: 15 gives 900 seconds. A value of 0 or an absent
        // item counts as one minute, so this path does not yield an interval of 0.
        const uint16_t minutes = Item<uint16_t>(*this, cfg, 23).value_or(0);
        interval = (minutes == 0 ? 1u : minutes) * 60u;
    }
    clock.U32(r::header::kInterval, interval);

    // 9 to 11. The first reading (count - 1 intervals before item 19's time) and the start time.
    const uint16_t baseYear = static_cast<uint16_t>(kBaseYear + Item<uint16_t>(*this, cfg, 42).value_or(0));
    DateTimeValue first{};
    bool firstKnown = false;
    if (const auto latest = Item<Type4Time>(*this, cfg, 19)) {
        // Ten readings at 90 seconds lie 9 * 90 = 810 seconds apart, taken off as 13 minutes and
        // 30 seconds. The product is formed in 64 bits because count times interval can exceed 32,
        // and it is signed so that a count of 0 does not wrap.
        const int64_t back = (int64_t{count} - 1) * interval;
        firstKnown = first.SetFromMinutes(latest->minutes, baseYear) &&
                     first.AddMinutes(static_cast<int32_t>(-(back / 60))) &&
                     first.AddSeconds(static_cast<int32_t>(-(back % 60)));
        if (firstKnown) {
            clock.Time(r::header::kFirstReading, first);
        }
    }
    if (const auto start = Item<Type4Time>(*this, cfg, 34)) {
        DateTimeValue time{};
        if (time.SetFromMinutes(start->minutes, baseYear)) {
            clock.Time(r::header::kStart, time);
        }
    }

    // 12. The counter pair.
    const bool counterOn = Item<uint32_t>(*this, cfg, 21).value_or(0) != 0;
    const uint16_t counter = Item<uint16_t>(*this, cfg, 20).value_or(0);
    if (state != nullptr) {
        // Flag and word move together: with the counter off the word is set to 0, so no value from
        // an earlier decode remains.
        state->SetFlags(counterOn ? state->Flags() | kType4StateCounter : state->Flags() & ~kType4StateCounter);
        state->SetWord(kType4StateCounterWord, counterOn ? counter : 0);
    }

    // 13. The about record.
    InfoItem place18{};
    // Asks whether the layout has a place for item 18, not what it holds. When it has none and
    // item 17 is set, the text of item 16 is left out of the about and status records, and step 18
    // puts it into the InfoRecord instead.
    const bool hasItem18 = GetItem(place18, 18, 0);
    const bool item17 = Item<uint32_t>(*this, cfg, 17).value_or(0) != 0;
    char text16[kItemOutCapacity];
    const bool hasText16 = ItemText(*this, cfg, 16, text16);
    const char* aboutText = (!hasItem18 && item17) || !hasText16 ? "" : text16;
    char serial[kItemOutCapacity];
    // The serial is the one text the decode cannot do without. The clock record and the counter
    // pair have already been written by then.
    if (!ItemText(*this, cfg, 33, serial)) {
        return false;
    }
    Record about(request.about);
    about.Text(r::about::kSerial, r::about::kSerialSize, serial);
    about.Text(r::about::kText, kAboutDescriptionLength, aboutText);

    // 14. The status record.
    Record status(request.information);
    const uint16_t channels = state != nullptr ? state->ChannelCount() : 0;
    const bool daylight = hasZone && Item<uint32_t>(*this, cfg, 39).value_or(0) != 0;
    if (status.Present()) {
        status.U32(r::status::kCapacity, capacity);
        status.Text(r::status::kSerial, r::status::kSerialSize, serial);
        status.Text(r::status::kDescription, r::status::kDescriptionSize, aboutText);
        status.Bits16(r::status::kFlags, r::status::kFlagItem17, item17);
        status.U16(r::status::kChannelCount, channels);
        status.U32(r::status::kZone, static_cast<uint32_t>(zone));
        status.U32(r::status::kChannelMask, channels > 1 ? 3u : 1u);
        status.Bits16(r::status::kFlags, r::status::kFlagNoTimeZone, !hasZone);
        status.Bits16(r::status::kFlags, r::status::kFlagDaylight, daylight);
    }

    // 15. The logging-settings record.
    Record settings(request.memory);
    if (settings.Present()) {
        settings.U32(r::settings::kCapacity, capacity);
        settings.U32(r::settings::kInterval, interval);
        settings.Bits16(r::settings::kLogFlags, 0x0004, FlagOption(1, 0) != 0 && QueryCapability(48, nullptr));
        // Cut to the capacity, which keeps the percentage below at 100 or less: 500 of 2000
        // readings give 25.0. A capacity of 0 gives 0.0 there instead of a division by zero.
        const uint32_t keep = std::min(
            wrapped ? (capacity > 0 ? capacity - 1 : 0) : Item<uint32_t>(*this, cfg, 25).value_or(0), capacity);
        settings.U32(r::settings::kKeep, keep);
        settings.U32(r::settings::kCapacity2, capacity);
        settings.U32(r::settings::kZone, static_cast<uint32_t>(zone));
        const uint16_t item14 = Item<uint16_t>(*this, cfg, 14).value_or(0);
        // Only the low seven bits of item 14 take part: 0x0185 counts as 5, so the bit is set when
        // the counter is on and also reads 5.
        settings.Bits16(r::settings::kStartFlags, r::settings::kStartCounter, counterOn && counter == (item14 & 0x7F));
        if (settings.Size() > r::settings::kPercentage) {
            settings.F64(r::settings::kPercentage, capacity != 0 ? static_cast<double>(keep) / capacity * 100.0 : 0.0);
        }
    }

    // 16. The channel records.
    if (!FillChannelRecords(request, cfg, state)) {
        return false;
    }

    // 17. The password and its options, unless one set through the library waits to be written; the base year.
    if (state != nullptr) {
        if ((state->StatusBits() & kType4PasswordPending) == 0) {
            char password[kItemOutCapacity];
            if (ItemText(*this, cfg, 31, password)) {
                state->SetPassword(password, -1);
            }
            uint32_t bits = state->StatusBits();
            // Both option bits are set or cleared from their items, so an absent item clears its
            // bit. They are skipped along with the password while one is pending; the base year
            // below is stored in either case.
            bits = Item<uint32_t>(*this, cfg, 32).value_or(0) != 0 ? bits | kType4PasswordItem32
                                                                   : bits & ~kType4PasswordItem32;
            bits = Item<uint32_t>(*this, cfg, 15).value_or(0) != 0 ? bits | kType4PasswordItem15
                                                                   : bits & ~kType4PasswordItem15;
            state->SetStatusBits(bits);
        }
        state->SetWord(kType4StateBaseYear, baseYear);
    }

    // 18. The InfoRecord.
    Record info(request.display);
    if (info.Present()) {
        const uint16_t item14 = Item<uint16_t>(*this, cfg, 14).value_or(0);
        info.U32(r::info::kMemorySize, MemorySizeBytes());
        info.U16(r::info::kItem14, item14);
        // Steps from item 14's low seven bits up to the counter, on a ring of 128: from 125 to 3
        // the difference is -122, and adding 128 gives 6. With the counter off the value stays -1,
        // which the record holds as 0xFFFF.
        int32_t distance = -1;
        if (counterOn) {
            distance = int32_t{counter} - (item14 & 0x7F);
            if (distance < 0) {
                distance += 128;
            }
        }
        info.U16(r::info::kDistance, static_cast<uint16_t>(static_cast<int16_t>(distance)));
        info.U16(r::info::kZero, 0);
        // How large the record must be to get the text depends on the variant code. The length
        // word is the fixed kText18Length when item 18 is present, not the length of the text
        // found, and it is 0 when the text comes from item 16.
        const uint32_t above = VariantCode() != 0 ? r::info::kTextAboveVariant : r::info::kTextAbove;
        if (info.Size() > above) {
            char text18[kItemOutCapacity];
            const bool has18 = ItemText(*this, cfg, 18, text18);
            info.U16(r::info::kText18Length, has18 ? static_cast<uint16_t>(kText18Length) : 0);
            const char* text = has18 ? text18 : (item17 && hasText16 ? text16 : "");
            info.Text(r::info::kText, r::info::kTextSize, text);
        }
    }

    // 19. The model name.
    if (status.Present()) {
        // The name has one of two places, split at the same size that FillInfoDefaults uses for
        // the trailing word. Fits then makes sure the whole name field lies inside the record.
        const uint32_t at = status.Size() >= r::status::kLongFormSize ? r::status::kLongName : r::status::kShortName;
        if (status.Fits(at, r::status::kNameSize)) {
            char name[r::status::kNameSize] = {};
            if (GetModelName(name, sizeof name, state)) {
                name[sizeof name - 1] = '\0';
                status.Text(at, r::status::kNameSize, name);
            }
        }
    }

    // 20. The reading summaries: one per channel the mask selects.
    if (request.status != nullptr && request.statusLayout <= 2) {
        // Summaries are packed like the current values: the place advances only for channels the
        // mask selects. The state needs no null test inside the loop, because without one the
        // channel count is 0 and the loop does not run.
        uint32_t place = 0;
        for (uint32_t k = 0; k < channels && k < 2; ++k) {
            if ((request.channelMask & (1u << k)) == 0) {
                continue;
            }
            if (place >= request.channelCount) {
                break;
            }
            Record summary(NthSizedRecord(request.status, place++));
            if (!summary.Present()) {
                break;
            }
            Channel* channel = state->ChannelAt(k);
            const bool logged = (withReadings & (1u << k)) != 0;
            summary.U32(kSummaryCount, logged && channel != nullptr ? count : 0);
            // A unit the caller has already put in stays. The channel's own unit is used
            // otherwise, and that may be the scale requested in the channel record, since step 16
            // has already handed it to the channel.
            if (channel != nullptr && summary.GetU16(kSummaryUnit) == 0) {
                summary.U16(kSummaryUnit, channel->GetUnit());
            }
            // Layout 2 gets only the count and the unit. The time of the first reading is also
            // left out when step 9 could not work it out.
            if (request.statusLayout != 2) {
                summary.U16(kSummaryCounter,
                            channel != nullptr && channel->GetChannelType() == kChannelCounter ? 1 : 0);
                if (logged && firstKnown) {
                    summary.Time(kSummaryFirst, first);
                }
            }
        }
    }

    // 21. The current-value records.
    if (request.probe != nullptr) {
        for (uint32_t c = 0; c < 2 && c < request.channelCount; ++c) {
            Record current(NthSizedRecord(request.probe, c));
            if (!current.Present()) {
                break;
            }
            Channel* channel = state != nullptr && c < channels ? state->ChannelAt(c) : nullptr;
            if (channel == nullptr) {
                current.U16(r::current::kKind, 0);
                continue;
            }
            current.U16(r::current::kKind, channel->GetChannelType());
            // A unit other than 0 is the caller's request and stays. DecodeImage reads this word
            // later as the target scale for the current value, so it must be filled before the
            // identification reply is handled.
            if (current.GetU16(r::current::kUnit) == 0) {
                current.U16(r::current::kUnit, channel->GetUnit());
            }
            char unitText[8] = {};
            channel->CopyUnitText(unitText, sizeof unitText);
            current.Text(r::current::kUnitText, 8, unitText);
        }
    }
    return true;
}

// Handles as many channels as have both an object and a record; a missing state or record list
// makes that 0, so neither pointer is used. The pass also changes the channel objects, as a
// requested scale is set on them, and the later steps of DecodeConfiguration see that scale.
bool Type4Model::FillChannelRecords(InformationRequest& request, ByteBuffer& cfg, Type4DeviceState* state) {
    const uint32_t count = std::min<uint32_t>(state != nullptr ? state->ChannelCount() : 0,
                                              request.channels != nullptr ? request.channelCount : 0);
    uint16_t previousKind = 0;
    const bool hasCapability22 = QueryCapability(22, nullptr);
    for (uint32_t j = 0; j < count; ++j) {
        Record record(request.channels[j]);
        if (!record.Present()) {
            continue;
        }
        record.Bits16(kChannelFlags, kChannelCleared, false);
        Channel* channel = state->ChannelAt(j);
        if (channel == nullptr) {
            record.U16(kChannelKinds, 0);
            record.U16(kChannelKind, 0);
            record.Bits16(kChannelFlags, kChannelLogged | 0x0002, false);
            continue;
        }
        const uint16_t kind = channel->GetChannelType();
        // Everything below converts temperatures, so another kind ends the whole decode. Records
        // handled earlier in the loop stay filled.
        if (kind != kChannelTemperature) {
            Fail(kErrorSensors);
            return false;
        }
        record.U16(kChannelKind, kind);
        record.U16(kChannelKinds, channel->Kinds());
        record.U16(kChannelBits, 8);
        const uint16_t optionWord = channel->HasOption(2) ? 2 : 1;
        record.U16(kChannelWords, optionWord);
        record.U16(kChannelWords + 2, optionWord);
        record.U16(kChannelCode, channel->SensorCode());
        // The readings download rounds every value to these decimals.
        record.U16(kChannelDecimals, static_cast<uint16_t>(channel->Precision()));
        char unitText[kChannelUnitSize] = {};
        channel->CopyUnitText(unitText, sizeof unitText);
        record.Text(kChannelUnit, kChannelUnitSize, unitText);
        uint16_t flags = record.GetU16(kChannelFlags);
        // Puts the channel's index into bits 2 to 9, so channel 1 gives 0x0004. A channel whose
        // kind differs from that of the last record filled gets index 0. The remaining flag bits,
        // except the top nibble, are carried over.
        flags = static_cast<uint16_t>((flags & ~kChannelIndexBits) | ((j << 2) & kChannelIndexBits));
        if (j > 0 && kind != previousKind) {
            flags = static_cast<uint16_t>(flags & ~kChannelIndexBits);
        }
        flags = static_cast<uint16_t>(flags & ~kChannelTopNibble);
        record.U16(kChannelFlags, flags);
        record.U16(kChannelFirstValid, 0);
        previousKind = kind;

        // The unit: the one the caller asks for in the kind's entry, else the channel's, else the library's.
        const uint32_t entry = EntryOf(kind);
        const uint16_t asked = record.GetU16(entry + 2);
        uint16_t unit = channel->GetUnit();
        if (IsScale(asked)) {
            // The requested scale goes into the channel object as well as the record. The
            // library's scale in the branch below is used only locally and leaves the channel as
            // it is.
            channel->SetUnit(asked);
            unit = asked;
        } else if (!IsScale(unit)) {
            unit = LibraryScale();
        }
        record.U16(entry + 2, unit);

        double low = 0.0;
        double high = 0.0;
        if (channel->GetRangeForward(&low, &high, unit)) {
            record.F64(entry + offsetof(ChannelRecordEntry, values), low);
            record.F64(entry + offsetof(ChannelRecordEntry, values) + 8, high);
        }
        if (channel->GetChannelRange(&low, &high, unit)) {
            record.F64(entry + offsetof(ChannelRecordEntry, allowedLow), low);
            record.F64(entry + offsetof(ChannelRecordEntry, allowedHigh), high);
        }
        double rangeLow = 0.0;
        double rangeHigh = 0.0;
        // The native range does double duty: it is recorded as such, and it stands in for the
        // limits when those cannot be read.
        channel->GetNativeRange(&rangeLow, &rangeHigh, unit);
        record.F64(entry + offsetof(ChannelRecordEntry, rangeLow), rangeLow);
        record.F64(entry + offsetof(ChannelRecordEntry, rangeHigh), rangeHigh);

        // The limits and the hysteresis, kept in tenths of a degree Fahrenheit.
        const auto upper = Item<double>(*this, cfg, 28, j);
        const auto lower = Item<double>(*this, cfg, 27, j);
        double highLimit = rangeHigh;
        double lowLimit = rangeLow;
        double hysteresis = Item<double>(*this, cfg, 36, j).value_or(0.1);
        // Both limits must be present; one alone is ignored and the native range is reported with
        // the entry's flag clear.
        const bool limitsRead = upper.has_value() && lower.has_value();
        if (limitsRead) {
            highLimit = *upper;
            lowLimit = *lower;
            ConvertTemperature(highLimit, unit, kScaleFahrenheit);
            ConvertTemperature(lowLimit, unit, kScaleFahrenheit);
            // The hysteresis is a difference, so it is scaled without the 32-degree offset: 1.8
            // degrees Fahrenheit become 1.0 Celsius, where the conversion for limits would give
            // about -16.8.
            ConvertTemperatureSpan(hysteresis, unit, kScaleFahrenheit);
        }
        // Written as a negated comparison so that a value that is not a number is also replaced.
        // The floor applies after the conversion: 0.1 Fahrenheit is about 0.056 Celsius and is
        // raised to 0.1.
        if (!(hysteresis >= 0.1)) {
            hysteresis = 0.1;
        }
        record.Bits16(entry, kEntryLimitsRead, limitsRead);
        record.F64(entry + offsetof(ChannelRecordEntry, highLimit), highLimit);
        record.F64(entry + offsetof(ChannelRecordEntry, lowLimit), lowLimit);
        record.F64(entry + offsetof(ChannelRecordEntry, classWidth), hysteresis);

        // The alarm thresholds (raw channel values): item 6 the upper, item 8 the lower one.
        const auto alarmValue = [&](uint32_t item) -> std::optional<double> {
            // An absent item and a raw value the channel cannot convert both give nullopt, and the
            // entry's field then keeps what it had.
            const auto raw = Item<uint16_t>(*this, cfg, item, j);
            double value = 0.0;
            if (!raw || !channel->ReadValue(nullptr, &value, *raw, nullptr)) {
                return std::nullopt;
            }
            return value;
        };
        if (const auto value = alarmValue(6)) {
            record.F64(entry + offsetof(ChannelRecordEntry, secondHighLimit), *value);
        }
        if (const auto value = alarmValue(8)) {
            record.F64(entry + offsetof(ChannelRecordEntry, secondLowLimit), *value);
        }

        // The texts and words of the alarm block.
        record.U8(kChannelSecondUnit, 0);
        record.U8(kChannelName + 32, 0);
        record.U8(kChannelName, 0);
        // Clears word by word; the last word allowed ends where the name begins, so the loop does
        // not reach into the name.
        for (uint32_t at = kChannelTextLengths - 4; at <= kChannelName - 2; at += 2) {
            record.U16(at, 0);
        }
        record.U16(kAlarmZero, 0);
        record.U16(kAlarmThirty, 30);
        uint16_t mode = 0;
        // Four items give one bit each, and an absent item counts as off. Items 5 and 9 set, for
        // example, give 2 + 8 = 10.
        mode = static_cast<uint16_t>(mode | (Item<uint32_t>(*this, cfg, 0, j).value_or(0) != 0 ? 16 : 0));
        mode = static_cast<uint16_t>(mode | (Item<uint32_t>(*this, cfg, 5, j).value_or(0) != 0 ? 2 : 0));
        mode = static_cast<uint16_t>(mode | (Item<uint32_t>(*this, cfg, 7, j).value_or(0) != 0 ? 4 : 0));
        mode = static_cast<uint16_t>(mode | (Item<uint32_t>(*this, cfg, 9, j).value_or(0) != 0 ? 8 : 0));
        record.U16(kAlarmMode, mode);
        // A version whose layout places no alarm setting (2.2 and above) keeps none the caller could read or
        // set: both settings and their limits are 0.
        InfoItem place;
        const bool keepsAlarms = GetItem(place, 2, j);
        const auto item2 = Item<uint16_t>(*this, cfg, 2, j);
        const auto item3 = Item<uint32_t>(*this, cfg, 3, j);
        // Stored one higher than the item, so that 0 is free to mean no alarm: an item 2 of 4 is
        // recorded as 5. An absent item 3 does not switch the alarm off; only a present one
        // holding 0 does. The limit below is raised by one in the same way.
        record.U16(kAlarmFirst, item2 && (!item3 || *item3 != 0) ? static_cast<uint16_t>(*item2 + 1) : 0);
        record.U16(kAlarmFirstLimit, keepsAlarms ? static_cast<uint16_t>(CapabilityU16(*this, 23) + 1) : 0);
        // The second setting needs the capability as well as a place in the layout. It is on only
        // when item 4 is present and not 0, and then holds item 1 plus one.
        if (hasCapability22 && keepsAlarms) {
            record.U16(kAlarmSecondLimit, static_cast<uint16_t>(CapabilityU16(*this, 22) + 1));
            record.U16(kAlarmSecond, Item<uint32_t>(*this, cfg, 4, j).value_or(0) != 0
                                         ? static_cast<uint16_t>(Item<uint16_t>(*this, cfg, 1, j).value_or(0) + 1)
                                         : 0);
        } else {
            record.U16(kAlarmSecondLimit, 0);
            record.U16(kAlarmSecond, 0);
        }
    }
    return true;
}

} // namespace kx
