// The type-10 decode: the identification reply, the configuration memory, the custom-probe definition and
// the tag list read from a type-10 logger, into the records of an information request, the channel objects
// of the device state and the model's own fields.
//
// The blocks are taken in the order the read list fetches them: the identification reply (keyed 0xA1), the
// configuration memory (area kind 3, 768 bytes), the custom-probe definition (area kind 4) and the tag list
// (keyed 0xD1: D1, a 16-bit total, then per tag: tag, n, n value bytes). So the tags come last: the start of
// tag 33 takes the place of the packed start (item 46), and the current values of tags 112, 128 and 136 are
// converted by the channel objects the configuration has just built. The configuration steps run once, when
// the image holds all 768 bytes; without them only the identification and the tags are decoded.
//
// Every field goes into a caller's record only where the record's own size holds all of it, and every
// configuration value comes from the item table (FormatItem). The reading-summary records (the caller's
// readings record in a download) are never cleared: only the fields named below are written into them.
//
// Choices made where the logger's description leaves room or does not add up:
// - Reading memory. A reading slot is two bytes, so the positions kept in the state are bits: start 16 x
//   write position, region 16 x capacity, end of a wrapped memory 16 x (write position + enabled count),
//   less the region when beyond it. A write position beyond the capacity is reported (0x2000004B, the
//   excess) and taken as the capacity.
// - Readings per channel. Every reading row holds one slot per enabled channel: slots per channel = capacity /
//   enabled count. A wrapped memory is the ring the logger writes round: the slots to use (item 33) when they
//   lie within the capacity, else the capacity, in whole rows; it holds its rows less the one at the write
//   position, which the logger overwrites next. The settings record's readings per channel = the ring's when
//   the memory has wrapped, else the slots to use / enabled count, at most the slots per channel; the clock
//   record's = the ring's when wrapped, else write position / enabled count.
// - The first reading lies (readings per channel - 1) intervals before the last one (item 21).
// - A start delay (item 45 not 0, start mode 32) goes into the settings record's start fields as minutes
//   (the rest of the time zeroed), the form the encoder takes it back in; tag 33 then leaves them alone.
// - Tag 33 is a 32-bit count of minutes from the logger's present time (hardware 2 and later, or a minor
//   number other than 0), else the seven time bytes. A count of 0, like seven zero bytes, says no start lies
//   ahead (it has come, or none is set): the settings record keeps the packed start of the configuration,
//   not the time the logger was read.
// - A tag whose value is shorter than the tag needs (32: 7 bytes; 33: 4 or 7; 112: 4; 128, 136: 2), or a tag
//   that runs past the end of the list, is a damaged reply: 0x20000005 with the tag as extended value. The
//   walk never reads past the list's total or past the block.
// - The humidity channel of tags 128 and 136 is the custom-probe channel (channel object 1, else 2, of kind
//   2 and marked as the second of a pair).
// - The custom-probe definition: byte 0 is 1, byte 1 the length L (32, one segment's, to 128, within the
//   block), byte 5 the segment count (1 to 5), the segments (from byte 6, 24 bytes each: a signed 16-bit key in tenths of a
//   degree Celsius, then the counts of 0, 10, ... 100 %RH) lie before the last two bytes, which are the
//   mod-255 pair over the bytes before them. Bytes 2 to 4 are the calibration day, month and year in BCD.
// - Companion channels: the custom-probe channel keeps -(its position) and channel 0 the custom-probe
//   channel's position as the channel's family word (setting 5, a signed 16-bit number); 0 for no companion.
// - The channel record keeps the channel's name (item 43) in its name text and the channel's unit text in its
//   unit text, the texts the encoder takes back.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/SizedRecord.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type10/Type10Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace kx {

namespace r = type10records;

namespace {

using logger_records::Record;

// The channel record (core/channels/ChannelRecord.h) and the places of this family's words in it.
constexpr uint32_t kChannelKinds = offsetof(ChannelRecord, types);
constexpr uint32_t kChannelKind = offsetof(ChannelRecord, currentType);
constexpr uint32_t kChannelFlags = r::channel::kFlags;
constexpr uint32_t kChannelRange = r::channel::kRange;
constexpr uint32_t kChannelDecimals = r::channel::kDecimals;
constexpr uint32_t kChannelBits = r::channel::kBits;
constexpr uint32_t kChannelFirstIndex = r::channel::kFirstIndex;
constexpr uint32_t kChannelDisplay = r::channel::kDisplay;
constexpr uint32_t kChannelAlarmSupported = r::channel::kAlarmSupported;
constexpr uint32_t kChannelAlarm = r::channel::kAlarm;
constexpr uint32_t kChannelFirstCountMax = r::channel::kFirstCountMax;
constexpr uint32_t kChannelFirstCount = r::channel::kFirstCount;
constexpr uint32_t kChannelSecondCountMax = r::channel::kSecondCountMax;
constexpr uint32_t kChannelSecondCount = r::channel::kSecondCount;
constexpr uint32_t kChannelEntries = offsetof(ChannelRecord, entries);
constexpr uint32_t kChannelTail = offsetof(ChannelRecord, reserved4);
constexpr uint32_t kChannelName = offsetof(ChannelRecord, name);
constexpr uint32_t kChannelNameSize = sizeof(ChannelRecord::name);
constexpr uint32_t kChannelUnit = offsetof(ChannelRecord, unit);
constexpr uint32_t kChannelUnitSize = sizeof(ChannelRecord::unit);
constexpr uint32_t kChannelSecondUnit = offsetof(ChannelRecord, secondUnit);
constexpr uint32_t kChannelSecondUnitSize = sizeof(ChannelRecord::secondUnit);
constexpr uint32_t kEntrySize = sizeof(ChannelRecordEntry);
constexpr uint32_t kEntryScale = offsetof(ChannelRecordEntry, scale);
constexpr uint32_t kEntryValues = offsetof(ChannelRecordEntry, values);
constexpr uint32_t kEntryLow = offsetof(ChannelRecordEntry, lowLimit);
constexpr uint32_t kEntryHigh = offsetof(ChannelRecordEntry, highLimit);
constexpr uint32_t kEntryClass = offsetof(ChannelRecordEntry, classWidth);
constexpr uint32_t kEntryAllowedLow = offsetof(ChannelRecordEntry, allowedLow);
constexpr uint32_t kEntryAllowedHigh = offsetof(ChannelRecordEntry, allowedHigh);
constexpr uint32_t kEntryRangeLow = offsetof(ChannelRecordEntry, rangeLow);
constexpr uint32_t kEntryRangeHigh = offsetof(ChannelRecordEntry, rangeHigh);
constexpr uint32_t kEntrySecondLow = offsetof(ChannelRecordEntry, secondLowLimit);
constexpr uint32_t kEntrySpare = offsetof(ChannelRecordEntry, spare);
// The last entry holds the display settings of the channel: its unit (the unit shown), four words and the
// channel's name.
constexpr uint32_t kDisplayEntry = kChannelEntries + (ChannelRecord::kEntryCount - 1) * kEntrySize;
constexpr uint32_t kDisplayWords = 68;
constexpr uint32_t kDisplayName = 76;
constexpr uint32_t kDisplayNameSize = 9;
constexpr uint16_t kChannelLogged = 0x0001;
constexpr uint16_t kChannelKept = 0x0400;
constexpr uint16_t kChannelPlaceBits = 0x03FC;

uint32_t EntryOf(uint16_t kind) {
    return kChannelEntries +
           static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(kind | 0x8000u))) * kEntrySize;
}

bool IsScale(uint32_t unit) {
    return IsTemperatureScale(unit);
}

bool IsTemperatureKind(uint16_t kind) {
    return (kind & (kChannelTemperature | kChannelThermocouple)) != 0;
}

// The marks the channel objects carry: the first channel, an added one; the base and the partner of a pair.
constexpr uint16_t kMarkFirst = 1;
constexpr uint16_t kMarkAdded = 4;
constexpr uint16_t kPairBase = 2;
constexpr uint16_t kPairPartner = 3;
// The channel's family word: the offset of its companion channel.
constexpr uint32_t kCompanionSetting = 5;
constexpr uint16_t kStandardKind = 10; // ChannelFactory kind of the logger's probes
constexpr uint32_t kCustomPointCount = 11;

// The custom-probe definition.
constexpr uint8_t kProbeBlockMark = 1;
constexpr uint32_t kProbeLengthLowest = 32; // one segment: 6 + 24 + 2
constexpr uint32_t kProbeLengthHighest = 128;
constexpr uint32_t kProbeSegmentsAt = 6;
constexpr uint32_t kProbeSegmentSize = 2 + 2 * kCustomPointCount;
constexpr uint32_t kProbeSegmentsMost = 5;

// Identification reply bytes.
constexpr uint32_t kIdStatus = 5;
constexpr uint32_t kIdFlag = 7;

// Tag value lengths the decode needs.
uint32_t TagNeeds(uint8_t tag, bool minuteCount) {
    switch (tag) {
    case Type10Model::kTagClock:
        return 7;
    case Type10Model::kTagStart:
        return minuteCount ? 4 : 7;
    case Type10Model::kTagCurrent:
        return 4;
    case Type10Model::kTagHumidity:
    case Type10Model::kTagHumidityTenths:
        return 2;
    default:
        return 0;
    }
}

int FromBcd(uint8_t value) {
    const int high = value >> 4;
    const int low = value & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

bool AddSecondsWide(DateTimeValue& time, int64_t seconds) {
    const int64_t days = seconds / 86400;
    if (days < INT32_MIN || days > INT32_MAX) {
        return false;
    }
    DateTimeValue moved = time;
    if (!moved.AddDays(static_cast<int32_t>(days)) || !moved.AddSeconds(static_cast<int32_t>(seconds % 86400))) {
        return false;
    }
    time = moved;
    return true;
}

// What one decode keeps while it walks the blocks.
struct Run {
    Run(Type10Model& m, InformationRequest& caller) : model(m), request(caller) {}

    Type10Model& model;
    InformationRequest request; // the caller's, with local records where the caller gave none
    Type10DeviceState* state = nullptr;
    bool identificationFlag = false;
    uint16_t status = 0;
    // The configuration memory as it comes in.
    uint8_t image[Type10Model::kConfigLength] = {};
    uint32_t imageLength = 0;
    bool configured = false;
    // The channels as the configuration selects them (hardware channels 0 to 2).
    bool enabled[3] = {};
    bool present[3] = {};
    uint8_t probe[3] = {};
    uint32_t enabledCount = 0;
    bool customMade = false;
    bool displayFlag = false;
    uint16_t startMode = 0;
    uint32_t interval = 0;
    uint32_t clockReadings = 0;
    // The current values of the tag list.
    bool haveCurrent = false;
    uint16_t currentRaw = 0;
    uint32_t filled = 0; // entries of the current-value chain filled so far
    int32_t humidityEntry = -1;
    uint32_t askedMask = 0;  // the channels the caller asks current values of
    uint32_t resultMask = 0; // what the decode gives back: channel 0 filled, channels 1 and 2 there

    void Fail(uint32_t code, uint32_t extended = 0) const { ReportError(model.Connection(), code, extended); }
    bool VersionBelow2() const { return model.VersionMajor() < 2; }
    // Chain records (summaries, current values) the request may hold: its channel-record count, or the
    // logger's channel count when it gives none.
    uint32_t ChainLimit() const {
        return request.channelCount != 0 ? request.channelCount : Type10Model::kChannelCount;
    }
    Channel* ChannelAt(uint32_t index) const { return state != nullptr ? state->ChannelAt(index) : nullptr; }
};

// ---- the identification reply ----

void DecodeIdentification(Run& run, const uint8_t* b, uint32_t length) {
    if (length <= kIdStatus) {
        return; // too short to carry the status
    }
    run.status = b[kIdStatus];
    run.identificationFlag = length > kIdFlag && (b[kIdFlag] & 1u) != 0;
    run.model.SetStatus(run.status);
    const auto bit = [&](uint32_t n) { return (run.status & (1u << n)) != 0; };

    Record status(run.request.information);
    status.Bits16(r::status::kBits, r::status::kBitIdentification, run.identificationFlag);
    status.Bits16(r::status::kBits, r::status::kBitStatus7, bit(7));
    status.Bits16(r::status::kBits, r::status::kBitStatus5, bit(5));
    status.U16(r::status::kLevel, run.identificationFlag ? 100 : 0);

    Record settings(run.request.memory);
    settings.Bits8(r::settings::kFlags, r::settings::kFlagWrap, bit(4));
    settings.Bits16(r::settings::kBits, r::settings::kBitStatus7, bit(7));
    settings.Bits16(r::settings::kBits, r::settings::kBitStatus5, bit(5));

    Record clock(run.request.download);
    clock.Bits16(r::header::kBits, r::header::kBitStatus7, bit(7));
    clock.Bits16(r::header::kBits, r::header::kBitWrapped, bit(3));
}

// ---- the tag list ----

bool DecodeClockTag(Run& run, const uint8_t* v, uint32_t n) {
    if (std::all_of(v, v + n, [](uint8_t b) { return b == 0; })) {
        return true; // the logger keeps no time
    }
    const DateTimeValue instrument = Type10Model::DecodeTagTime(v);
    DateTimeValue reference = run.model.ReferenceTime();
    if (reference == DateTimeValue{} && !reference.SetFromUtcClock()) {
        return true;
    }
    const int64_t offset = instrument.SecondsBetween(reference);
    run.model.SetClockOffset(static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX)));
    return true;
}

bool DecodeStartTag(Run& run, const uint8_t* v, uint32_t n) {
    Record settings(run.request.memory);
    if (!settings.Present() || run.startMode == r::settings::kModeDelayMinutes) {
        return true; // no record, or its start fields hold the delay
    }
    DateTimeValue start{};
    if (run.model.StartIsMinuteCount()) {
        if (!run.model.GetClock(&start)) {
            return false; // the clock mode is not one the model knows (recorded)
        }
        const uint32_t minutes = platform::LoadBE32(v);
        if (minutes == 0) {
            // The start has come (or none is set): the start fields keep the run's own start (item 46), not
            // the moment the logger was read, which a data file would move each time it is loaded.
            return true;
        }
        if (!AddSecondsWide(start, int64_t{minutes} * 60)) {
            return true;
        }
    } else {
        if (std::all_of(v, v + n, [](uint8_t b) { return b == 0; })) {
            return true; // no start pending
        }
        start = Type10Model::DecodeTagTime(v);
        start.milliseconds = 0;
    }
    start.dayOfWeek = 0;
    start.milliseconds = 0;
    settings.Time(r::settings::kStartTime, start);
    return true;
}

// Converts a raw value of the channel at its own bits; a temperature of the current values at 10 bits on
// hardware 1.0.
bool ConvertRaw(Run& run, Channel& channel, uint32_t raw, double& value, const ChannelCompanion* companion,
                bool temperature = true) {
    const bool narrow = temperature && run.model.VersionMajor() == 1 && run.model.VersionMinor() == 0;
    const uint16_t bits = channel.Bits();
    if (narrow) {
        channel.SetBits(10);
    }
    uint16_t status = 0;
    const bool ok = channel.ReadValue(&status, &value, raw, companion);
    if (narrow) {
        channel.SetBits(bits);
    }
    return ok;
}

// One current value into the next entry of the current-value chain: the channel's kind, the unit (a
// temperature in the unit the entry asks for), its text and the value.
void FillCurrent(Run& run, uint32_t place, Channel& channel, double value) {
    Record entry(NthSizedRecord(run.request.probe, place));
    if (!entry.Present()) {
        return;
    }
    const uint16_t kind = channel.GetChannelType();
    uint16_t unit = channel.GetUnit();
    const uint16_t asked = entry.GetU16(r::current::kUnit);
    if (IsTemperatureKind(kind) && IsScale(asked) && IsScale(unit) && ConvertTemperature(value, asked, unit)) {
        unit = asked;
    }
    char text[8] = {};
    const uint16_t own = channel.GetUnit();
    if (unit != own && channel.SetUnit(unit)) {
        channel.CopyUnitText(text, sizeof text);
        channel.SetUnit(own);
    } else {
        channel.CopyUnitText(text, sizeof text);
    }
    entry.U16(r::current::kKind, kind);
    entry.U16(r::current::kUnit, kind == kChannelHumidity  ? kScaleRelativeHumidity
                                 : IsTemperatureKind(kind) ? unit
                                                           : kUnitRawCounts);
    entry.Text(r::current::kUnitText, 8, text);
    entry.F64(r::current::kValue, value);
}

// The humidity channel of the current values: channel object 1, else 2, of kind 2 and the second of a pair.
int32_t HumidityChannel(const Run& run) {
    for (uint32_t k = 1; k < Type10Model::kChannelCount; ++k) {
        const Channel* channel = run.ChannelAt(k);
        if (channel != nullptr && channel->GetChannelType() == kChannelHumidity &&
            channel->PairMark() == kPairPartner) {
            return static_cast<int32_t>(k);
        }
    }
    return -1;
}

void DecodeCurrentTag(Run& run, const uint8_t* v) {
    if (run.request.probe == nullptr || run.ChannelAt(0) == nullptr) {
        return;
    }
    const uint32_t limit = run.ChainLimit();
    uint32_t place = 0;
    uint32_t mask = 0;
    run.currentRaw = platform::LoadBE16(v);
    run.haveCurrent = true;
    Channel* first = run.ChannelAt(0);
    if ((run.askedMask & 1u) != 0 && place < limit) {
        double value = 0.0;
        ConvertRaw(run, *first, run.currentRaw, value, nullptr);
        FillCurrent(run, place++, *first, value);
        mask |= 1u;
    }
    Channel* second = run.ChannelAt(1);
    if (second != nullptr && IsTemperatureKind(second->GetChannelType()) && (run.askedMask & 2u) != 0 &&
        place < limit) {
        double value = 0.0;
        ConvertRaw(run, *second, platform::LoadBE16(v + 2), value, nullptr);
        FillCurrent(run, place++, *second, value);
    }
    mask |= second != nullptr ? 2u : 0u;
    mask |= run.ChannelAt(2) != nullptr ? 4u : 0u;
    run.filled = place;
    run.resultMask = mask;
}

void DecodeHumidityTag(Run& run, const uint8_t* v, bool tenths) {
    if (run.request.probe == nullptr || run.ChannelAt(0) == nullptr) {
        return;
    }
    const int32_t index = HumidityChannel(run);
    if (index < 0) {
        return;
    }
    if (run.humidityEntry < 0) {
        if (run.filled >= run.ChainLimit()) {
            return;
        }
        run.humidityEntry = static_cast<int32_t>(run.filled++);
    }
    Channel& humidity = *run.ChannelAt(static_cast<uint32_t>(index));
    const uint16_t raw = platform::LoadBE16(v);
    double value = 0.0;
    if (tenths) {
        value = raw * 0.1;
    } else {
        Channel& first = *run.ChannelAt(0);
        ChannelCompanion companion{};
        const ChannelCompanion* with = nullptr;
        if (run.haveCurrent) {
            double temperature = 0.0;
            ConvertRaw(run, first, run.currentRaw, temperature, nullptr);
            companion.value = temperature;
            companion.unit = first.GetUnit();
            with = &companion;
        }
        ConvertRaw(run, humidity, raw, value, with, false);
    }
    FillCurrent(run, static_cast<uint32_t>(run.humidityEntry), humidity, value);
}

// Walks a tag list: D1, a 16-bit total of the bytes after these three, then per tag: tag, n, n bytes.
bool DecodeTagList(Run& run, const ByteBuffer& block) {
    if (block.Data() == nullptr || block.Length() < block.PayloadOffset() + 3 ||
        block.Data()[block.PayloadOffset()] != Type10Model::kReplyTagRead) {
        return true; // not a tag list
    }
    const uint8_t* data = block.Data() + block.PayloadOffset();
    const uint32_t length = block.Length() - block.PayloadOffset();
    const uint32_t end = std::min<uint32_t>(length, 3u + platform::LoadBE16(data + 1));
    const bool minuteCount = run.model.StartIsMinuteCount();
    for (uint32_t at = 3; at < end;) {
        if (end - at < 2) {
            run.Fail(kErrorUnexpectedReply, data[at]);
            return false;
        }
        const uint8_t tag = data[at];
        const uint32_t n = data[at + 1];
        if (n > end - at - 2) {
            run.Fail(kErrorUnexpectedReply, tag); // the tag runs past the list
            return false;
        }
        const uint8_t* value = data + at + 2;
        const uint32_t needs = TagNeeds(tag, minuteCount);
        if (n < needs) {
            run.Fail(kErrorUnexpectedReply, tag);
            return false;
        }
        switch (tag) {
        case Type10Model::kTagClock:
            DecodeClockTag(run, value, n);
            break;
        case Type10Model::kTagStart:
            if (!DecodeStartTag(run, value, n)) {
                return false;
            }
            break;
        case Type10Model::kTagCurrent:
            DecodeCurrentTag(run, value);
            break;
        case Type10Model::kTagHumidity:
            DecodeHumidityTag(run, value, false);
            break;
        case Type10Model::kTagHumidityTenths:
            DecodeHumidityTag(run, value, true);
            break;
        default:
            break;
        }
        at += 2 + n;
    }
    return true;
}

// ---- the configuration memory ----

// The configuration image as a block the item table reads.
bool ConfigurationBlock(Run& run, ByteBuffer& cfg) {
    cfg.areaKind = Type10Model::kAreaConfig;
    cfg.address = 0;
    cfg.regionLength = Type10Model::kConfigLength;
    if (!cfg.SetLength(Type10Model::kConfigLength)) {
        run.Fail(kErrorOutOfMemory, Type10Model::kConfigLength);
        return false;
    }
    std::memcpy(cfg.Data(), run.image, Type10Model::kConfigLength);
    return true;
}

template <class T> T ItemOr(Type10Model& model, ByteBuffer& cfg, uint32_t id, uint32_t channel, T fallback) {
    return model.Item<T>(cfg, id, channel).value_or(fallback);
}

bool Flag(Type10Model& model, ByteBuffer& cfg, uint32_t id, uint32_t channel = 0) {
    return ItemOr<uint32_t>(model, cfg, id, channel, 0) != 0;
}

// Step 6: which channels are enabled and present, and their probe codes.
void SelectChannels(Run& run, ByteBuffer& cfg) {
    Type10Model& m = run.model;
    for (uint32_t c = 0; c < 3; ++c) {
        run.enabled[c] = Flag(m, cfg, 42, c);
        run.present[c] = Flag(m, cfg, 41, c);
        run.probe[c] = ItemOr<uint8_t>(m, cfg, 12, c, 0xFF);
    }
    for (uint32_t c = 1; c < 3; ++c) {
        if (run.probe[c] == Type10Model::kProbeCustom && run.enabled[c]) {
            run.enabled[0] = true;
        }
    }
    uint32_t count = static_cast<uint32_t>(run.enabled[0]) + run.enabled[1] + run.enabled[2];
    if (count == 0) {
        run.enabled[0] = true;
        count = 1;
    }
    if (m.VersionMajor() == 1 && ((run.present[1] && run.present[2]) || count > 2)) {
        if (run.enabled[1]) {
            --count;
        }
        run.present[1] = false;
        run.probe[1] = 0xFF;
        run.enabled[1] = false;
    }
    // Taking channel 1 away may leave no channel enabled: channel 0 then is, as above.
    if (count == 0) {
        run.enabled[0] = true;
        count = 1;
    }
    run.enabledCount = count;
}

// The custom-probe definition into the humidity channel: its points and its calibration date.
bool ReadCustomProbe(Run& run, const BlockList& blocks, Channel& channel) {
    ByteBuffer block;
    if (blocks.Find(&block, Type10Model::kAreaCustomProbe, 0) < 0) {
        run.Fail(kErrorSensors);
        return false;
    }
    const uint8_t* b = block.Data() != nullptr ? block.Data() + block.PayloadOffset() : nullptr;
    const uint32_t size = block.Length() > block.PayloadOffset() ? block.Length() - block.PayloadOffset() : 0;
    if (b == nullptr || size < kProbeSegmentsAt || b[0] != kProbeBlockMark) {
        run.Fail(kErrorSensors);
        return false;
    }
    const uint32_t length = b[1];
    const uint32_t segments = b[5];
    if (length < kProbeLengthLowest || length > kProbeLengthHighest || length > size || segments == 0 ||
        segments > kProbeSegmentsMost || kProbeSegmentsAt + segments * kProbeSegmentSize + 2 > length) {
        run.Fail(kErrorSensors);
        return false;
    }
    Checksum sum(5);
    uint8_t pair[2] = {};
    if (!sum.Update(b, length - 2) || !sum.Store(pair) || pair[0] != b[length - 2] || pair[1] != b[length - 1]) {
        run.Fail(kErrorSensors);
        return false;
    }
    auto point = std::unique_ptr<CalibrationPoint>(new (std::nothrow) CalibrationPoint{});
    if (!point) {
        run.Fail(kErrorOutOfMemory, sizeof(CalibrationPoint));
        return false;
    }
    for (uint32_t s = 0; s < segments; ++s) {
        const uint8_t* segment = b + kProbeSegmentsAt + s * kProbeSegmentSize;
        *point = CalibrationPoint{};
        point->key = static_cast<int16_t>(platform::LoadBE16(segment)) * 0.1;
        point->pairCount = kCustomPointCount;
        for (uint32_t i = 0; i < kCustomPointCount; ++i) {
            point->pairs[i].count = platform::LoadBE16(segment + 2 + 2 * i);
            point->pairs[i].value = 10.0 * i;
        }
        channel.StorePoint(*point);
    }
    const int day = FromBcd(b[2]);
    const int month = FromBcd(b[3]);
    const int year = FromBcd(b[4]);
    DateTimeValue date{};
    if (day >= 1 && month >= 1 && month <= 12 && year >= 0) {
        date.year = static_cast<uint16_t>(Type10Model::kBaseYear + year);
        date.month = static_cast<uint16_t>(month);
        date.day = static_cast<uint16_t>(std::min<int>(day, date.DaysInMonth()));
    }
    channel.SetCalibrationDate(date);
    return true;
}

// Step 7: the channel objects of channel 0 and each present channel, in order.
bool BuildChannels(Run& run, const BlockList& blocks) {
    Type10DeviceState* state = run.state;
    if (state == nullptr) {
        run.Fail(kErrorSensors);
        return false;
    }
    for (uint32_t k = 0; k < Type10Model::kChannelCount; ++k) {
        state->SetOwned(k, nullptr);
    }
    ConnectionRecord* connection = run.model.Connection();
    const uint16_t bits = run.model.ResolutionBits();
    uint32_t made = 0;
    for (uint32_t w = 0; w < 3; ++w) {
        if (w != 0 && !run.present[w]) {
            continue;
        }
        std::unique_ptr<Channel> channel;
        if (run.probe[w] == Type10Model::kProbeCustom && made > 0) {
            channel = ChannelFactory(connection, kChannelHumidity, kStandardKind);
            if (!channel) {
                run.Fail(kErrorOutOfMemory);
                return false;
            }
            if (!ReadCustomProbe(run, blocks, *channel)) {
                return false;
            }
            Channel* previous = state->ChannelAt(made - 1);
            previous->SetPairMark(kPairBase);
            channel->SetPairMark(kPairPartner);
            channel->SetTypeCode(kMarkAdded);
            const int16_t back = static_cast<int16_t>(-static_cast<int32_t>(made));
            channel->PutSetting(kCompanionSetting, &back);
            channel->SetOptions(1, true);
            channel->SetOptions(2, false);
            channel->SetBits(16);
            channel->SetUnit(kScaleRelativeHumidity);
            Channel* first = state->ChannelAt(0);
            first->SetOptions(1, true);
            first->SetOptions(2, false);
            const int16_t partner = static_cast<int16_t>(made);
            first->PutSetting(kCompanionSetting, &partner);
            run.customMade = true;
        } else {
            channel = ChannelFactory(connection, kChannelTemperature, kStandardKind);
            if (!channel) {
                run.Fail(kErrorOutOfMemory);
                return false;
            }
            if (!channel->SetSubcode(run.probe[w])) {
                run.Fail(kErrorSensors, run.probe[w]);
                return false;
            }
            const int16_t none = 0;
            channel->PutSetting(kCompanionSetting, &none);
            if (made == 0) {
                channel->SetTypeCode(kMarkFirst);
                channel->SetOptions(2, run.present[0]);
                channel->SetOptions(1, !run.present[0]);
            } else {
                channel->SetTypeCode(kMarkAdded);
                channel->SetOptions(1, false);
                channel->SetOptions(2, true);
            }
            channel->SetBits(bits);
        }
        state->SetOwned(made, channel.release());
        ++made;
    }
    if (made == 0) {
        run.Fail(kErrorSensors);
        return false;
    }
    return true;
}

// The position of each hardware channel among channel 0 and the present channels (-1: none).
int32_t PositionOf(const Run& run, uint32_t w) {
    if (w == 0) {
        return 0;
    }
    if (!run.present[w]) {
        return -1;
    }
    return w == 1 ? 1 : 1 + static_cast<int32_t>(run.present[1]);
}

// Step 14: the channel records.
void FillChannelRecords(Run& run, ByteBuffer& cfg, void** records, uint32_t count) {
    Type10Model& m = run.model;
    const uint16_t instrumentScale = ItemOr<uint16_t>(m, cfg, 48, 0, kScaleCelsius);
    const uint16_t bits = m.ResolutionBits();
    const uint8_t options = ItemOr<uint8_t>(m, cfg, 17, 0, 0);
    const bool newerThan10 = m.VersionMajor() > 1 || m.VersionMinor() != 0;
    const bool oldDisplay = m.VersionMajor() < 2 || (m.VersionMajor() == 2 && m.VersionMinor() == 0);
    int32_t w = 0;
    for (uint32_t k = 0; k < count; ++k) {
        Record record(records != nullptr ? records[k] : nullptr);
        if (!record.Present()) {
            continue;
        }
        Channel* channel = w >= 0 ? run.ChannelAt(k) : nullptr;
        if (channel == nullptr) {
            record.Bits16(kChannelFlags, kChannelLogged, false);
            record.U16(kChannelKinds, 0);
            record.U16(kChannelKind, 0);
            record.U16(kChannelRange, 0);
            record.U16(kChannelRange + 2, 0);
            continue;
        }
        const uint32_t hw = static_cast<uint32_t>(w);
        const uint16_t kind = channel->GetChannelType();

        // 1. Kinds, flags, range words, decimals, bits.
        record.U16(kChannelKinds, kind);
        record.U16(kChannelKind, kind);
        const uint16_t place = kind == kChannelHumidity ? 0 : static_cast<uint16_t>(k);
        const uint16_t flags =
            static_cast<uint16_t>((record.GetU16(kChannelFlags) & kChannelKept) |
                                  (run.enabled[hw] ? kChannelLogged : 0) | ((place << 2) & kChannelPlaceBits));
        record.U16(kChannelFlags, flags);
        const uint16_t range = channel->HasOption(2) ? 2 : 1;
        record.U16(kChannelRange, range);
        record.U16(kChannelRange + 2, range);
        record.U16(kChannelDecimals, 1);
        record.U16(kChannelFirstIndex, 0);
        record.U16(kChannelBits, bits);

        // 2. The display word and the unit shown.
        const uint32_t display = kDisplayEntry;
        uint16_t shown = 0;
        if (run.displayFlag) {
            const uint32_t t = ItemOr<uint8_t>(m, cfg, 18, hw, 0);
            const uint32_t moved = oldDisplay ? ((((t & 1) << 3) | (t & 6)) << 3 | (t & 8)) << 1
                                              : ((((t & 1) << 2) | (t & 2)) << 3 | (t & 0x0C)) << 2;
            uint16_t word = static_cast<uint16_t>((options & 1u) | 4u | ((t & 0x30u) << 5) | moved);
            if (kind == kChannelHumidity) {
                shown = kScaleRelativeHumidity;
            } else if (IsTemperatureKind(kind)) {
                shown = (options & 2u) != 0 ? kScaleFahrenheit : kScaleCelsius;
            }
            if (shown != 0) {
                word |= 2u;
            }
            record.U16(kChannelDisplay, word);
        } else {
            record.U16(kChannelDisplay, 0);
        }
        record.U16(display + kEntryScale, shown);

        // 3 and 4. The alarm words.
        uint16_t supported = run.VersionBelow2() ? 15 : 47;
        uint16_t alarm = 0;
        if (newerThan10) {
            supported |= 0x10;
            alarm |= (options & 0x10u) != 0 ? 0x10 : 0;
        }
        record.U16(kChannelAlarmSupported, supported);
        record.U16(kChannelFirstCountMax, 256);
        record.U16(kChannelSecondCountMax, 256);
        if (const auto item2 = m.Item<uint8_t>(cfg, 2, hw)) {
            const uint32_t b = *item2;
            alarm = static_cast<uint16_t>(alarm | ((b >> 1) & 2u) | ((b & 3u) << 2) |
                                          ((b & 8u) != 0 ? (run.VersionBelow2() ? 1u : 33u) : 0u));
            record.U16(kChannelFirstCount,
                       (b & 0x10u) != 0 ? static_cast<uint16_t>(ItemOr<uint16_t>(m, cfg, 4, hw, 0) + 1) : 0);
            record.U16(kChannelSecondCount,
                       (b & 0x20u) != 0 ? static_cast<uint16_t>(ItemOr<uint16_t>(m, cfg, 3, hw, 0) + 1) : 0);
        } else {
            alarm = 0;
            record.U16(kChannelFirstCount, 0);
            record.U16(kChannelSecondCount, 0);
        }
        record.U16(kChannelAlarm, alarm);

        // 5. The entry of the channel's kind: its unit and the limits in it.
        const uint32_t entry = EntryOf(kind);
        record.U16(entry, 1);
        uint16_t unit = channel->GetUnit();
        const bool temperature = IsTemperatureKind(kind);
        if (temperature) {
            const uint16_t asked = record.GetU16(entry + kEntryScale);
            unit = IsScale(asked) ? asked : IsScale(shown) ? shown : DefaultTemperatureScale();
        }
        record.U16(entry + kEntryScale, unit);
        const auto tenths = [&](uint32_t id, bool span) {
            double value = ItemOr<double>(m, cfg, id, hw, 0.0);
            if (temperature) {
                if (span) {
                    ConvertTemperatureSpan(value, unit, instrumentScale);
                } else {
                    ConvertTemperature(value, unit, instrumentScale);
                }
            }
            return value;
        };
        record.F64(entry + kEntryLow, tenths(35, false));
        record.F64(entry + kEntryHigh, tenths(34, false));
        record.F64(entry + kEntryClass, tenths(47, true));

        // 6. The display entry's words and the channel's name; the tail's texts.
        const std::string name = m.ItemText(cfg, 43, hw);
        record.U16(display + kDisplayWords, 0);
        record.U16(display + kDisplayWords + 2, 8);
        record.U16(display + kDisplayWords + 4, 8);
        record.U16(display + kDisplayWords + 6, 0);
        record.Text(display + kDisplayName, kDisplayNameSize, name.c_str());
        record.U32(kChannelTail, 0);
        record.Text(kChannelSecondUnit, kChannelSecondUnitSize, "");
        record.Text(kChannelName, kChannelNameSize, name.c_str());

        // 7. The channel takes the unit; the raw limits and the channel's ranges in it.
        channel->SetUnit(unit);
        const auto raw = [&](uint32_t id) {
            const uint16_t value = ItemOr<uint16_t>(m, cfg, id, hw, 0);
            double converted = 0.0;
            if (kind == kChannelHumidity) {
                converted = value * 0.1;
            } else {
                channel->ReadValue(nullptr, &converted, value, nullptr);
            }
            return converted;
        };
        record.F64(entry + kEntryValues, raw(30));
        record.F64(entry + kEntryValues + 8, raw(52));
        double low = 0.0;
        double high = 0.0;
        if (channel->GetRangeForward(&low, &high, unit)) {
            record.F64(entry + kEntrySpare, low);
            record.F64(entry + kEntrySpare + 8, high);
        }
        low = high = 0.0;
        if (channel->GetChannelRange(&low, &high, unit)) {
            record.F64(entry + kEntryAllowedLow, low);
            record.F64(entry + kEntryAllowedHigh, high);
        }
        low = high = 0.0;
        if (channel->GetNativeRange(&low, &high, unit)) {
            record.F64(entry + kEntryRangeLow, low);
            record.F64(entry + kEntryRangeHigh, high);
        }
        record.F64(entry + kEntrySecondLow, record.GetF64(entry + kEntrySpare));
        record.F64(entry + kEntrySecondLow + 8, record.GetF64(entry + kEntrySpare + 8));
        char unitText[kChannelUnitSize] = {};
        channel->CopyUnitText(unitText, sizeof unitText);
        record.Text(kChannelUnit, kChannelUnitSize, unitText);

        // The next hardware channel: the next present one.
        int32_t next = -1;
        for (uint32_t c = hw + 1; c < 3; ++c) {
            if (run.present[c]) {
                next = static_cast<int32_t>(c);
                break;
            }
        }
        w = next;
    }
}

// Steps 5 to 14, once the image holds the whole configuration memory.
bool DecodeConfiguration(Run& run, const BlockList& blocks, void** channelRecords, uint32_t channelCount) {
    Type10Model& m = run.model;
    ByteBuffer cfg;
    if (!ConfigurationBlock(run, cfg)) {
        return false;
    }

    // 5. Resolution.
    m.SetResolutionCode(ItemOr<uint8_t>(m, cfg, 1, 0, 0));
    const uint16_t bits = m.ResolutionBits();

    // 6 and 7. The channels.
    SelectChannels(run, cfg);
    if (!BuildChannels(run, blocks)) {
        return false;
    }
    Type10DeviceState& state = *run.state;

    // 8. The model's fields and the state.
    const uint32_t capacity = ItemOr<uint32_t>(m, cfg, 32, 0, 0);
    uint32_t position = ItemOr<uint32_t>(m, cfg, 13, 0, 0);
    if (position > capacity) {
        run.Fail(kErrorFamilyConsistency, position - capacity);
        position = capacity;
    }
    m.SetCapacity(capacity);
    m.SetWritePosition(static_cast<int32_t>(position));
    const bool wrapped = (run.status & Type10Model::kStatusWrapped) != 0;
    const uint32_t enabled = run.enabledCount;
    state.SetWord(kType10WordItem8, ItemOr<uint16_t>(m, cfg, 8, 0, 0));
    state.SetWord(kType10WordItem9, ItemOr<uint16_t>(m, cfg, 9, 0, 0));
    uint32_t stateBits = state.StatusBits();
    if ((stateBits & kType10PasswordPending) == 0) {
        state.SetPassword(m.ItemText(cfg, 37).c_str(), -1);
        stateBits = Flag(m, cfg, 15) ? stateBits | kType10PasswordItem15 : stateBits & ~kType10PasswordItem15;
        stateBits = Flag(m, cfg, 40) ? stateBits | kType10PasswordItem40 : stateBits & ~kType10PasswordItem40;
    }
    const uint8_t options = ItemOr<uint8_t>(m, cfg, 17, 0, 0);
    run.displayFlag = (options & 0x80u) != 0;
    stateBits = run.displayFlag ? stateBits | kType10StateDisplay : stateBits & ~kType10StateDisplay;
    const uint64_t slotBits = 16;
    state.SetStartPosition(static_cast<uint32_t>(std::min<uint64_t>(slotBits * position, UINT32_MAX)));
    state.SetRegionBits(static_cast<uint32_t>(std::min<uint64_t>(slotBits * capacity, UINT32_MAX)));
    uint64_t end = 0;
    if (wrapped && capacity > 0) {
        end = uint64_t{position} + enabled;
        if (end > capacity) {
            end -= capacity;
        }
        end = std::min<uint64_t>(slotBits * (end > capacity ? end % capacity : end), UINT32_MAX);
    }
    state.SetEndPosition(static_cast<uint32_t>(end));

    // 9. The zone difference: seconds from the logger's time to the computer's. The logger's clock was set to
    // the local time in force when it was configured: its zone's standard bias (item 51, half hours) less the
    // hour daylight saving then put forward (item 50), against the bias in force on the computer now. So a
    // logger set and read within the same season differs by nothing, summer or winter.
    int32_t zone = 0;
    if (Flag(m, cfg, 49)) {
        const int32_t halfHours = static_cast<int16_t>(ItemOr<uint16_t>(m, cfg, 51, 0, 0));
        const int32_t bias = std::clamp<int32_t>(platform::CurrentZone().currentBias, -1440, 1440);
        zone = 1800 * std::clamp<int32_t>(halfHours, -32, 31) - (Flag(m, cfg, 50) ? 3600 : 0) - 60 * bias;
    }

    // 10. About and status records.
    const std::string serial = m.ItemText(cfg, 44);
    const std::string text16 = m.ItemText(cfg, 16);
    Record about(run.request.about);
    about.Text(r::about::kSerial, r::about::kSerialSize, serial.c_str());
    about.Text(r::about::kText, kAboutDescriptionLength, text16.c_str());
    Record status(run.request.information);
    const uint16_t counted = static_cast<uint16_t>(1 + run.present[1] + run.present[2]);
    status.U16(r::status::kResolution, bits);
    status.U16(r::status::kChannelCount, counted);
    status.U32(r::status::kChannelMask, (1u << counted) - 1);
    status.U32(r::status::kCapacity, capacity);
    status.Bits16(r::status::kBits, r::status::kBitDaylight, Flag(m, cfg, 50));
    status.U32(r::status::kZone, static_cast<uint32_t>(zone));
    status.U16(r::status::kTextLength, 24);
    status.U16(r::status::kTextLength2, 24);
    status.U32(r::status::kFlags, r::status::kFlagAlways | (run.displayFlag ? r::status::kFlagDisplay : 0u));
    status.Text(r::status::kSerial, r::status::kSerialSize, serial.c_str());
    status.Text(r::status::kText, r::status::kTextSize, text16.c_str());

    // 11. The logging-settings record.
    const uint32_t interval =
        uint32_t{ItemOr<uint8_t>(m, cfg, 24, 0, 0)} * (ItemOr<uint8_t>(m, cfg, 25, 0, 0) == 2 ? 60 : 1);
    run.interval = interval;
    const uint32_t perChannel = capacity / enabled;
    const uint8_t delay = ItemOr<uint8_t>(m, cfg, 45, 0, 0);
    run.startMode = delay != 0                  ? r::settings::kModeDelayMinutes
                    : (run.status & 0x40u) != 0 ? r::settings::kModeLogging
                                                : r::settings::kModeAtTime;
    // A wrapped memory holds the rows of the ring the logger writes round, the slots to use (item 33) when
    // they lie within the capacity, less the row at the write position, which it overwrites next.
    const uint32_t slotsToUse = ItemOr<uint32_t>(m, cfg, 33, 0, 0);
    const uint32_t ringRows = (slotsToUse != 0 && slotsToUse <= capacity ? slotsToUse : capacity) / enabled;
    const uint32_t ringReadings = ringRows > 0 ? ringRows - 1 : 0;
    uint32_t readings = 0;
    if (wrapped) {
        readings = ringReadings;
    } else {
        readings = std::min(ItemOr<uint32_t>(m, cfg, 33, 0, 0) / enabled, perChannel);
    }
    const auto packed = m.Item<Type10Date>(cfg, 46);
    DateTimeValue start{};
    if (packed) {
        start.year = packed->year;
        start.month = packed->month;
        start.day = packed->day;
        start.hour = packed->hour;
        start.minute = packed->minute;
        start.second = packed->second;
    }
    Record settings(run.request.memory);
    if (settings.Present()) {
        settings.U32(r::settings::kZone, static_cast<uint32_t>(zone));
        settings.U32(r::settings::kCapacity, capacity);
        const bool option = (ItemOr<uint8_t>(m, cfg, 11, 0, 0) & 1u) != 0;
        settings.Bits8(r::settings::kFlags, r::settings::kFlagOption | r::settings::kFlagOption2, option);
        settings.U32(r::settings::kInterval, interval);
        settings.U16(r::settings::kStartMode, run.startMode);
        settings.U32(r::settings::kSlots, perChannel);
        settings.U32(r::settings::kReadings, readings);
        settings.F64(r::settings::kPercentage,
                     perChannel != 0 ? static_cast<double>(readings) / perChannel * 100.0 : 0.0);
        if (run.startMode == r::settings::kModeDelayMinutes) {
            settings.Time(r::settings::kStartTime, SystemTime{});
            settings.U16(r::settings::kStartMinute, delay);
        } else if (packed) {
            settings.Time(r::settings::kStartTime, start);
        }
    }

    // 12. The clock record.
    Record clock(run.request.download);
    uint32_t mask = 0;
    for (uint32_t w = 0; w < 3; ++w) {
        const int32_t at = PositionOf(run, w);
        if (run.enabled[w] && at >= 0) {
            mask |= 1u << at;
        }
    }
    run.clockReadings = wrapped ? ringReadings : position / enabled;
    clock.U32(r::header::kZone, static_cast<uint32_t>(zone));
    clock.U32(r::header::kInterval, interval);
    clock.U16(r::header::kChannelCount, static_cast<uint16_t>(enabled));
    clock.U32(r::header::kChannelMask, mask);
    clock.U32(r::header::kCount, run.clockReadings);
    if (packed) {
        clock.Time(r::header::kStart, start);
    }
    if (const auto last = m.Item<Type10Date>(cfg, 21)) {
        DateTimeValue first{};
        first.year = last->year;
        first.month = last->month;
        first.day = last->day;
        first.hour = last->hour;
        first.minute = last->minute;
        first.second = last->second;
        const int64_t back = run.clockReadings > 0 ? int64_t{run.clockReadings - 1} * interval : 0;
        if (AddSecondsWide(first, -back)) {
            clock.Time(r::header::kFirstReading, first);
        }
    }

    // 13. The typed record, the alarm delay, the option record.
    const uint16_t item14 = ItemOr<uint16_t>(m, cfg, 14, 0, 0);
    const bool alarmDelay = Flag(m, cfg, 23);
    const uint16_t item22 = ItemOr<uint16_t>(m, cfg, 22, 0, 0);
    Record info(run.request.display);
    if (info.Present()) {
        info.U32(r::info::kMemorySize, m.MemorySizeBytes());
        info.U16(r::info::kItem14, item14);
        int32_t distance = -1;
        if (alarmDelay) {
            distance = int32_t{item22} - (item14 & 0x7F);
            if (distance < 0) {
                distance += 128;
            }
        }
        info.U16(r::info::kAlarmDelay, static_cast<uint16_t>(static_cast<int16_t>(distance)));
        info.U16(r::info::kItem9, state.Word(kType10WordItem9));
        if (info.Size() >= r::info::kSize) {
            const bool batteries = !run.VersionBelow2();
            const uint32_t rated = batteries ? ItemOr<uint32_t>(m, cfg, 6, 0, 0) : 0;
            const uint32_t used = batteries ? ItemOr<uint32_t>(m, cfg, 7, 0, 0) : 0;
            info.U16(r::info::kBatteryLife, batteries ? Type10Model::BatteryLifeHours(rated) : 0);
            info.U16(r::info::kBatteryRestart, 0);
            info.U32(r::info::kBatteryLeft,
                     batteries ? static_cast<uint32_t>(Type10Model::BatteryLeft(rated, used, run.identificationFlag))
                               : 0);
        }
    }
    stateBits = alarmDelay ? stateBits | kType10StateAlarmDelay : stateBits & ~kType10StateAlarmDelay;
    state.SetWord(kType10WordAlarmDelay, alarmDelay ? item22 : 0);
    state.SetStatusBits(stateBits);
    Record option(run.request.timing);
    if (option.Present() && run.displayFlag) {
        option.Bits16(r::option::kBits, r::option::kBitDisplay, (options & 1u) != 0);
        option.U16(r::option::kCode, 1779);
        option.U16(r::option::kKinds, static_cast<uint16_t>(run.customMade ? 3 | 4 : 3));
        option.U16(r::option::kScale, (options & 2u) != 0 ? 2 : 1);
        if (option.Size() > r::option::kNumberAbove) {
            option.Bits16(r::option::kBits, r::option::kBitNumber, true);
            option.U16(r::option::kNumber, static_cast<uint16_t>(((options >> 2) & 3u) + 1));
            option.U16(r::option::kNumberFirst, 1);
            option.U16(r::option::kNumberLast, 4);
        }
    }

    // 14. The channel records.
    FillChannelRecords(run, cfg, channelRecords, channelCount);
    run.configured = true;
    return true;
}

// Step 15: one reading summary per channel object the request's mask selects.
void FillSummaries(Run& run) {
    if (run.request.status == nullptr || run.ChannelAt(0) == nullptr || run.request.statusLayout > 2) {
        return;
    }
    const uint16_t form = run.request.statusLayout;
    Record clock(run.request.download);
    const uint32_t mask = clock.GetU32(r::header::kChannelMask);
    SystemTime first{};
    uint16_t* fields[8] = {&first.year, &first.month,  &first.dayOfWeek, &first.day,
                           &first.hour, &first.minute, &first.second,    &first.milliseconds};
    for (uint32_t i = 0; i < 8; ++i) {
        *fields[i] = clock.GetU16(r::header::kFirstReading + 2 * i);
    }
    const uint32_t limit = run.ChainLimit();
    uint32_t place = 0;
    for (uint32_t k = 0; k < Type10Model::kChannelCount; ++k) {
        if ((run.request.channelMask & (1u << k)) == 0) {
            continue;
        }
        if (place >= limit) {
            break;
        }
        Record summary(NthSizedRecord(run.request.status, place++));
        if (!summary.Present()) {
            break;
        }
        Channel* channel = run.ChannelAt(k);
        const uint32_t timeAt = form == 2 ? r::summary::kFirstForm2 : r::summary::kFirst;
        if ((mask & (1u << k)) != 0) {
            summary.U32(r::summary::kCount, channel != nullptr ? run.clockReadings : 0);
            const uint32_t unitAt = form == 2 ? r::summary::kUnitForm2 : r::summary::kUnit;
            if (form != 2) {
                summary.U32(r::summary::kInterval, run.interval);
                summary.U16(r::summary::kCounter,
                            channel != nullptr && channel->GetChannelType() == kChannelCounter ? 1 : 0);
            }
            if (channel != nullptr && summary.GetU16(unitAt) == 0) {
                summary.U16(unitAt, channel->GetUnit());
            }
            summary.Time(timeAt, first);
        } else {
            summary.U32(r::summary::kCount, 0);
            if (form != 2) {
                summary.U32(r::summary::kInterval, 0);
                summary.U16(r::summary::kCounter, 0);
            }
            summary.Time(timeAt, SystemTime{});
        }
    }
}

} // namespace

bool Type10Model::DecodeImage(void* raw, DeviceMemory& image) {
    auto* request = static_cast<InformationRequest*>(raw);
    if (request == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    BlockList blocks;
    const auto append = [&](const ByteBuffer& block) {
        if (!blocks.AppendBlock(block)) {
            Fail(kErrorOutOfMemory, block.Length());
            return false;
        }
        return true;
    };

    // The identification reply.
    ByteBuffer identity;
    identity.areaKind = kAreaKeyed;
    identity.address = kReplyIdentity;
    if (image.ReadBlock(identity) && identity.Length() > 0 && identity.Data()[0] == kReplyIdentity) {
        identity.areaKind = kAreaKeyed;
        identity.address = kReplyIdentity;
        if (!append(identity)) {
            return false;
        }
    }

    // The configuration memory, and the custom-probe definition it names (its address is the model's only
    // while the model read the memory itself: an image loaded from a file names it through its items).
    ByteBuffer configuration;
    configuration.areaKind = kAreaConfig;
    configuration.address = 0;
    configuration.regionLength = kConfigLength;
    uint32_t probeAddress = CustomProbeAddress();
    if (image.ReadBlock(configuration) && configuration.Length() >= kConfigLength) {
        configuration.areaKind = kAreaConfig;
        configuration.address = 0;
        if (!append(configuration)) {
            return false;
        }
        // The first channel with a custom probe names its definition (none when its address is no place for
        // one): a second custom channel's is never taken for the first's.
        probeAddress = 0;
        for (uint32_t c = 1; c < kChannelCount; ++c) {
            if (Item<uint8_t>(configuration, 12, c).value_or(0) == kProbeCustom) {
                const uint32_t address = Item<uint32_t>(configuration, 28, c).value_or(0);
                probeAddress = address >= kCustomProbeLowest ? address : 0;
                break;
            }
        }
    }
    if (probeAddress != 0) {
        ByteBuffer probe;
        probe.areaKind = kAreaCustomProbe;
        probe.address = probeAddress;
        probe.regionLength = kCustomProbeLength;
        if (image.ReadBlock(probe)) {
            probe.areaKind = kAreaCustomProbe;
            probe.address = probeAddress;
            if (!append(probe)) {
                return false;
            }
        }
    }

    // The tag list, put together again from the tags the device keeps one by one: those this request's read
    // list asks for. A tag list kept whole serves when none of them is kept.
    static constexpr uint8_t kInfoTags[] = {kTagClock, kTagStart};
    static constexpr uint8_t kCurrentTags[] = {kTagCurrent, kTagHumidity, kTagHumidityTenths};
    const uint8_t* tags = request->probe != nullptr ? kCurrentTags : kInfoTags;
    const uint32_t tagCount = request->probe != nullptr ? sizeof kCurrentTags : sizeof kInfoTags;
    ByteBuffer list;
    list.areaKind = kAreaKeyed;
    list.address = kReplyTagRead;
    const uint8_t head[3] = {kReplyTagRead, 0, 0};
    if (!list.Append(head, sizeof head)) {
        Fail(kErrorOutOfMemory, sizeof head);
        return false;
    }
    for (uint32_t i = 0; i < tagCount; ++i) {
        const KeyedEntry* entry = image.Keyed().Find(tags[i]);
        if (entry == nullptr || entry->data == nullptr || entry->length == 0) {
            continue;
        }
        // A kept tag is its record whole: tag, n, n bytes.
        if (entry->length < 2 || entry->data[0] != tags[i] || uint32_t{entry->data[1]} + 2 > entry->length) {
            Fail(kErrorUnexpectedReply, tags[i]);
            return false;
        }
        if (!list.Append(entry->data.get(), uint32_t{entry->data[1]} + 2)) {
            Fail(kErrorOutOfMemory, list.Length() + entry->length);
            return false;
        }
    }
    if (list.Length() > sizeof head) {
        platform::StoreBE16(list.Data() + 1, static_cast<uint16_t>(std::min<uint32_t>(list.Length() - 3, 0xFFFF)));
        if (!append(list)) {
            return false;
        }
    } else {
        ByteBuffer whole;
        whole.areaKind = kAreaKeyed;
        whole.address = kReplyTagRead;
        if (image.ReadBlock(whole) && whole.Length() > 0 && whole.Data()[0] == kReplyTagRead) {
            whole.areaKind = kAreaKeyed;
            whole.address = kReplyTagRead;
            if (!append(whole)) {
                return false;
            }
        }
    }
    return DecodeBlocks(*request, blocks);
}

bool Type10Model::DecodeBlocks(InformationRequest& caller, const BlockList& blocks) {
    Run run(*this, caller);
    run.state = dynamic_cast<Type10DeviceState*>(caller.state);
    run.status = Status();
    run.askedMask = caller.channelMask;
    InformationRequest& request = run.request;

    // 1. The records cleared behind their size words; the channel records keep their scales and texts.
    for (void* record :
         {request.about, request.information, request.memory, request.download, request.timing, request.display}) {
        Record(record).ClearBody();
    }
    for (uint32_t j = 0; request.channels != nullptr && j < request.channelCount; ++j) {
        Record channel(request.channels[j]);
        channel.Bits16(kChannelFlags, kChannelLogged, false);
        channel.U16(kChannelKinds, 0);
        channel.U16(kChannelKind, 0);
        for (uint32_t k = 0; k < ChannelRecord::kEntryCount; ++k) {
            channel.U16(kChannelEntries + k * kEntrySize, 0);
        }
    }
    Record(request.about).U32(r::about::kFamily, kFamilyCode);
    Record status(request.information);
    status.U32(r::status::kFamily, kFamilyCode);
    status.U32(r::status::kFlags, r::status::kFlagAlways);
    Record(request.display).U32(r::info::kFamily, kFamilyCode);
    Record settings(request.memory);
    settings.U16(r::settings::kSeven, 7);
    settings.U32(r::settings::kOne, 1);
    settings.U32(r::settings::kLongest, 918000);
    settings.U32(r::settings::kLongestInterval, 15300);
    uint32_t features[2] = {};
    QueryCapability(5, features);
    uint16_t feature = 0;
    std::memcpy(&feature, features, sizeof feature);
    settings.U16(r::settings::kFeatures, feature);

    // A local clock record where the caller gave none (the summaries read it).
    uint8_t localClock[r::header::kSize] = {};
    platform::StoreLE32(localClock, r::header::kSize);
    if (request.download == nullptr) {
        request.download = localClock;
    }

    // 2. Channel records of the decode's own where the caller gave none but asks for summaries or current
    // values (the channel objects take their units from them).
    void** channelRecords = request.channels;
    uint32_t channelCount = request.channels != nullptr ? request.channelCount : 0;
    std::unique_ptr<uint8_t[]> localRecords;
    void* localPointers[kChannelCount] = {};
    if (channelCount == 0 && (request.status != nullptr || request.probe != nullptr)) {
        localRecords.reset(new (std::nothrow) uint8_t[kChannelCount * ChannelRecord::kSize]());
        if (!localRecords) {
            Fail(kErrorOutOfMemory, kChannelCount * ChannelRecord::kSize);
            return false;
        }
        for (uint32_t k = 0; k < kChannelCount; ++k) {
            localPointers[k] = localRecords.get() + k * ChannelRecord::kSize;
            platform::StoreLE32(static_cast<uint8_t*>(localPointers[k]), ChannelRecord::kSize);
        }
        channelRecords = localPointers;
        channelCount = kChannelCount;
    }

    // 4. The blocks in order.
    for (const ByteBuffer& block : blocks) {
        const uint8_t* data = block.Data();
        if (data == nullptr || block.Length() <= block.PayloadOffset()) {
            continue;
        }
        if (block.areaKind == kAreaKeyed) {
            const uint8_t key = data[block.PayloadOffset()];
            if (key == kReplyIdentity) {
                DecodeIdentification(run, data + block.PayloadOffset(), block.Length() - block.PayloadOffset());
            } else if (key == kReplyTagRead) {
                if (!DecodeTagList(run, block)) {
                    return false;
                }
            }
        } else if (block.areaKind == kAreaConfig && !run.configured) {
            // The configuration memory comes in pieces; nothing of it past 768 bytes is taken.
            const uint32_t payload = block.Length() - block.PayloadOffset();
            const uint32_t take = std::min<uint32_t>(payload, kConfigLength - run.imageLength);
            std::memcpy(run.image + run.imageLength, data + block.PayloadOffset(), take);
            run.imageLength += take;
            if (run.imageLength == kConfigLength && !DecodeConfiguration(run, blocks, channelRecords, channelCount)) {
                return false;
            }
        }
    }

    // 15. The reading summaries.
    FillSummaries(run);
    if (request.probe != nullptr) {
        caller.channelMask = run.resultMask;
    }

    // 16. The model name and the logger's present time.
    if (status.Present() && run.ChannelAt(0) != nullptr) {
        const uint32_t at = status.Size() >= r::status::kLongFormSize ? r::status::kLongName : r::status::kShortName;
        if (status.Fits(at, r::status::kNameSize)) {
            char name[r::status::kNameSize] = {};
            if (!GetModelName(name, sizeof name, run.state)) {
                return false;
            }
            status.Text(at, r::status::kNameSize, name);
        }
    }
    if (status.GetU16(r::status::kResolution) != 0) {
        DateTimeValue now{};
        if (!GetClock(&now)) {
            return false;
        }
        status.Time(r::status::kClock, now);
    }
    return true;
}

} // namespace kx
