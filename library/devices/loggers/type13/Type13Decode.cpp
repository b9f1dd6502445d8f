// The type-13/14 decode: the blocks read from the logger's registers (region 3) and configuration (region 4)
// into the records of an information request, the device state (where the readings lie, the use limit, the
// password, the one channel object) and the model's variant and status byte.
//
// Every field goes into a caller's record only where the record's own size holds all of it, and every value
// comes from the item table (FormatItem) over images of the two regions built from the blocks.
//
// Choices made where the logger's description leaves room or does not add up:
// - The images. A block is copied only as far as it lies inside its image (255 bytes of region 3, 64 of
//   region 4), and at most its read length. Bytes no block brought stay unread: the configuration must hold
//   the end address (item 12) or the decode fails.
// - Where the readings lie. The end address (item 12) is kept as read, raised to 180 when below the readings
//   memory (a blank or damaged logger); an end past 2048 is the read list's to report. Until the memory has
//   wrapped (status bit 6) the readings run from the mark (item 15, held within 180 and the end) to the end;
//   once it has, the oldest reading kept is the one at the end address, which the logger overwrites next.
// - The readings kept: item 24, held within 0 and 1868 and, until the memory has wrapped, to the readings
//   between the mark and the end; a wrapped memory keeps exactly 1868, the oldest of
//   them taken (item 24 - 1868) intervals after the start. The "first reading" times of the clock record
//   and of a reading summary are that reading's; the clock record's start is the start.
// - The zone difference: seconds from the logger's clock to the computer's. The logger's clock was set to the
//   local time in force when it was configured: its zone's standard bias (item 36, half hours) less the hour
//   daylight saving then put forward (item 35), against the bias in force on the computer now.
// - A delayed start goes into the settings record as minutes in the minute field of its start time (the rest
//   of the time zeroed): the form the encoder takes it back in, so that writing back unchanged records keeps
//   the delay.
// - The caller's readings record (the reading summary of a download) keeps its size, its scale words (+8 and
//   +12) and its two array pointers (+32 to +47); the rest is cleared. Its channel is the lowest channel its
//   mask selects (none for an empty mask). The zone difference goes only into the layout-2 summary: in the
//   other layouts its place holds the caller's array pointer.
// - The thresholds (items 7 and 8) are held within the channel's range, and the information record counts
//   item 10 as one instance (1 when it lies above 180), as the encoder counts it.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/SizedRecord.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/FlagToIndex.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13Records.h"
#include "devices/loggers/type13/Type13State.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace kx {

namespace r = type13records;

namespace {

using logger_records::Record;

// The channel of these loggers: the simple one-byte temperature channel.
constexpr uint16_t kChannelKind = 12;
// The type code the family gives its probe.
constexpr uint16_t kProbeTypeCode = 4;
constexpr uint16_t kCelsius = kScaleCelsius;
constexpr uint16_t kFahrenheit = kScaleFahrenheit;
constexpr int32_t kReadingsKept = static_cast<int32_t>(Type13Model::kReadingsLength);

// An image of one region and which of its bytes a block brought.
template <uint32_t N> struct RegionImage {
    uint8_t bytes[N] = {};
    bool loaded[N] = {};

    bool Holds(uint32_t address, uint32_t length) const {
        if (uint64_t{address} + length > N) {
            return false;
        }
        return std::all_of(loaded + address, loaded + address + length, [](bool b) { return b; });
    }
};

// Copies the block into the image as far as it lies inside it: a block without a header byte (taken from the
// memory image), or a reply whose header byte says data follow.
template <uint32_t N> void CopyInto(RegionImage<N>& image, const ByteBuffer& block) {
    const uint8_t* data = block.Data();
    const uint32_t payload = block.PayloadOffset();
    if (data == nullptr || block.Length() <= payload || block.address >= N) {
        return;
    }
    const uint32_t headerBytes = block.prefixLengths & 0xFFu;
    if (headerBytes != 0 && (data[0] & Type13Model::kReplyDataBits) != Type13Model::kReplyDataBits) {
        return;
    }
    uint32_t length = block.Length() - payload;
    if (block.regionLength != 0) {
        length = std::min(length, block.regionLength);
    }
    length = std::min(length, N - block.address);
    std::memcpy(image.bytes + block.address, data + payload, length);
    std::fill(image.loaded + block.address, image.loaded + block.address + length, true);
}

// A region image as a block the item table reads from.
template <uint32_t N> bool AsBlock(ByteBuffer& block, uint32_t region, const RegionImage<N>& image) {
    block.areaKind = region;
    block.address = 0;
    block.regionLength = N;
    block.prefixLengths = 0;
    if (!block.SetLength(N)) {
        return false;
    }
    std::memcpy(block.Data(), image.bytes, N);
    return true;
}

uint16_t CapabilityU16(Type13Model& model, uint32_t id) {
    uint32_t words[4] = {};
    model.QueryCapability(id, words);
    uint16_t value = 0;
    std::memcpy(&value, words, sizeof value);
    return value;
}

uint32_t CapabilityU32(Type13Model& model, uint32_t id) {
    uint32_t words[4] = {};
    model.QueryCapability(id, words);
    return words[0];
}

bool IsScale(uint16_t scale) {
    return scale == kScaleCelsius || scale == kScaleFahrenheit || scale == kScaleKelvin;
}

// The record's entry of the channel's type (the lowest bit of the type picks it).
uint32_t EntryOf(uint16_t type) {
    return r::channel::kEntries + FlagToIndex(type) * r::channel::kEntrySize;
}

// The readings memory: the end address kept as read (raised into the readings memory), the first reading.
struct Placement {
    uint32_t end = 0;
    uint32_t mark = 0;
    int32_t kept = 0;
    int32_t wrapShift = 0; // readings logged before the oldest one kept
};

Placement PlaceReadings(uint32_t item12, uint32_t item15, int16_t item24, bool wrapped) {
    Placement place;
    place.end = std::max(item12, Type13Model::kReadingsStart);
    place.mark = wrapped ? place.end : std::clamp(item15, Type13Model::kReadingsStart, place.end);
    if (wrapped) {
        place.kept = kReadingsKept;
        place.wrapShift = std::max<int32_t>(item24 - kReadingsKept, 0);
    } else {
        // No more than lie between the mark and the end: a damaged count must not promise readings the memory
        // does not hold (the download gives only those).
        place.kept = std::min<int32_t>(std::clamp<int32_t>(item24, 0, kReadingsKept),
                                       static_cast<int32_t>(place.end - place.mark));
    }
    return place;
}

} // namespace

bool Type13Model::DecodeImage(void* raw, DeviceMemory& image) {
    auto* request = static_cast<InformationRequest*>(raw);
    if (request == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    // The registers and the configuration as the image holds them, page by page: a page read once is there
    // whatever else was read.
    BlockList blocks;
    const struct {
        uint32_t region;
        uint32_t length;
    } regions[] = {{kRegionRegisters, kRegion3ImageLength}, {kRegionConfig, kRegion4ImageLength}};
    for (const auto& region : regions) {
        for (uint32_t address = 0; address < region.length; address += kReadPage) {
            ByteBuffer page;
            page.areaKind = region.region;
            page.address = address;
            page.regionLength = std::min(kReadPage, region.length - address);
            if (!image.ReadBlock(page)) {
                continue;
            }
            page.areaKind = region.region;
            page.address = address;
            if (!blocks.AppendBlock(page)) {
                Fail(kErrorOutOfMemory, page.Length());
                return false;
            }
        }
    }
    return DecodeBlocks(*request, blocks);
}

bool Type13Model::DecodeBlocks(InformationRequest& request, const BlockList& blocks) {
    // 1. The two images.
    RegionImage<kRegion3ImageLength> registers;
    RegionImage<kRegion4ImageLength> configuration;
    for (const ByteBuffer& block : blocks) {
        if (block.areaKind == kRegionRegisters) {
            CopyInto(registers, block);
        } else if (block.areaKind == kRegionConfig) {
            CopyInto(configuration, block);
        }
    }
    ByteBuffer cfg;
    ByteBuffer regs;
    if (!AsBlock(cfg, kRegionConfig, configuration) || !AsBlock(regs, kRegionRegisters, registers)) {
        Fail(kErrorOutOfMemory, kRegion3ImageLength);
        return false;
    }
    auto u32 = [&](uint32_t id) { return Item<uint32_t>(cfg, id).value_or(0); };
    auto u16 = [&](uint32_t id) { return Item<uint16_t>(cfg, id).value_or(0); };
    auto i16 = [&](uint32_t id) { return Item<int16_t>(cfg, id).value_or(0); };
    auto u8 = [&](uint32_t id) { return Item<uint8_t>(cfg, id).value_or(0); };

    // 2. The variant.
    variant_ = static_cast<uint8_t>(u16(11));
    const uint32_t family = RecordFamilyCode();

    // 3. The records cleared behind their size words; of the channel records only what the decode owns.
    for (void* record :
         {request.about, request.information, request.memory, request.download, request.timing, request.display}) {
        Record(record).ClearBody();
    }
    for (uint32_t j = 0; request.channels != nullptr && j < request.channelCount; ++j) {
        Record channel(request.channels[j]);
        channel.Bits16(r::channel::kFlags, r::channel::kFlagLogged, false);
        channel.U16(offsetof(ChannelRecord, types), 0);
        channel.U16(offsetof(ChannelRecord, currentType), 0);
        for (uint32_t k = 0; k < ChannelRecord::kEntryCount; ++k) {
            channel.U16(r::channel::kEntries + k * r::channel::kEntrySize, 0);
        }
    }

    // 4. Where the readings lie.
    auto* state = dynamic_cast<Type13State*>(request.state);
    if (state == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    InfoItem endItem{};
    if (!GetItem(endItem, 12, 0) || !configuration.Holds(endItem.address, endItem.length)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // 5. The status byte.
    statusByte_ = u8(22);
    const uint8_t sb = statusByte_;
    const bool wrapped = (sb & kStatusWrapped) != 0;
    const int16_t item24 = i16(24);
    const Placement place = PlaceReadings(u32(12), u32(15), item24, wrapped);
    state->capacityBits = Type13State::kCapacityBits;
    state->endBits = place.end * 8;
    state->markBits = static_cast<int32_t>(place.mark * 8);

    // 6. The channel.
    state->ClearFlags();
    state->channelCount = 0;
    state->channelFlag = 1;
    std::unique_ptr<Channel> made = ChannelFactory(connection_, kChannelTemperature, kChannelKind);
    if (!made) {
        Fail(kErrorSensors);
        return false;
    }
    const uint16_t scale = (sb & kStatusCelsius) != 0 ? kCelsius : kFahrenheit;
    made->PutSetting(7, &scale);
    made->SetTypeCode(kProbeTypeCode);
    made->SetOptions(2, true);
    made->SetOptions(1, false);
    Channel* channel = made.get();
    state->SetOwned(0, made.release());
    state->channelCount = 1;

    // Flags of the status byte, the zone.
    const bool logging = (sb & kStatusLogging) != 0 && !((sb & kStatusBit0) != 0 && (sb & kStatusRunning) == 0);
    const bool stopped = (sb & kStatusRunning) == 0 && (sb & kStatusConfigured) != 0 && (sb & kStatusLogging) != 0;
    const bool zoneKept = u32(34) != 0;
    const bool daylight = u32(35) != 0;
    int32_t dz = 0;
    if (zoneKept) {
        const int32_t halfHours = std::clamp<int32_t>(i16(36), -32, 31);
        const int32_t bias = std::clamp<int32_t>(platform::CurrentZone().currentBias, -1440, 1440);
        dz = 1800 * halfHours - (daylight ? 3600 : 0) - 60 * bias;
    }

    // The state's password and uses.
    const uint8_t item37 = u8(37);
    if ((state->flagWord & kType13PasswordPending) == 0) {
        state->flagWord =
            (item37 & 0x20) != 0 ? state->flagWord | kType13PasswordItem5 : state->flagWord & ~kType13PasswordItem5;
        state->flagWord =
            (item37 & 0x40) != 0 ? state->flagWord | kType13PasswordItem6 : state->flagWord & ~kType13PasswordItem6;
        const std::string password = ItemText(cfg, 26);
        const size_t n = std::min(password.size(), Type13State::kPasswordCapacity - 1);
        std::memcpy(state->passwordText, password.data(), n);
        state->passwordText[n] = '\0';
    }
    const bool limited = u32(19) != 0;
    state->flagWord = limited ? state->flagWord | kType13UsesLimited : state->flagWord & ~kType13UsesLimited;
    const uint16_t item18 = u16(18);
    state->useCount = static_cast<int16_t>(item18);
    if (limited && item18 != 0 && item24 != 0) {
        state->useCount = static_cast<int16_t>(item18 - 1);
    }

    // The start T, the interval and the first reading kept.
    DateTimeValue start{};
    start.SetFromMinutes(u32(29), kBaseYear);
    const uint32_t intervalMinutes = u16(21);
    const uint32_t interval = intervalMinutes * 60;
    DateTimeValue first = start;
    if (place.wrapShift != 0 && !first.AddMinutes(static_cast<int32_t>(place.wrapShift * intervalMinutes))) {
        first = start;
    }

    // The about record.
    const std::string serial = ItemText(cfg, 27);
    const std::string description = ItemText(cfg, 14);
    Record about(request.about);
    about.U32(r::about::kFamily, family);
    about.Text(r::about::kText, kAboutDescriptionLength, description.c_str());
    about.Text(r::about::kSerial, r::about::kSerialSize, serial.c_str());

    // The status record.
    Record status(request.information);
    const bool longForm = status.Size() >= r::status::kLongFormSize;
    if (status.Present()) {
        const bool control7 = (Item<uint8_t>(regs, 39).value_or(0) & 0x80) != 0;
        status.U32(r::status::kFamily, family);
        status.U16(r::status::kSubkind, 8);
        status.U16(r::status::kChannelCount, state->channelCount);
        status.U32(r::status::kChannelMask, 1);
        status.U32(r::status::kThree, 3);
        status.U32(r::status::kCapacity, kReadingsLength);
        uint16_t flags = 0;
        flags |= control7 ? r::status::kFlagControl7 : 0;
        flags |= logging ? r::status::kFlagLogging : 0;
        flags |= stopped ? r::status::kFlagStopped : 0;
        flags |= (item37 & 0x80) != 0 ? r::status::kFlagSwitch7 : 0;
        flags |= !zoneKept ? r::status::kFlagNoTimeZone : 0;
        flags |= zoneKept && daylight ? r::status::kFlagDaylight : 0;
        status.U16(r::status::kFlags, flags);
        status.U32(r::status::kZone, static_cast<uint32_t>(dz));
        status.U16(r::status::kTextLength, 16);
        status.U16(r::status::kTextLength2, 16);
        status.U16(r::status::kLevel, control7 ? 100 : 0);
        status.Text(r::status::kSerial, r::status::kSerialSize, serial.c_str());
        status.Text(r::status::kDescription, r::status::kDescriptionSize, description.c_str());
        status.U32(longForm ? r::status::kTrailingWord : r::status::kShortTrailing, 0);
    }

    // The logging-settings record.
    // The readings limit as the logger holds it (a negative word, which no logger writes, as 0).
    const uint32_t limit = static_cast<uint32_t>(std::max<int32_t>(i16(25), 0));
    Record settings(request.memory);
    if (settings.Present()) {
        settings.U32(r::settings::kCapacity, kReadingsLength);
        settings.U16(r::settings::kZeroWord, 0);
        settings.U16(r::settings::kZeroWord2, 0);
        settings.U32(r::settings::kLongest, CapabilityU32(*this, 24));
        settings.U32(r::settings::kShortest, CapabilityU32(*this, 29));
        settings.U32(r::settings::kInterval, interval);
        const uint16_t delay = u16(28);
        if (delay != 0) {
            settings.U16(r::settings::kStartMode, r::settings::kModeDelayed);
            settings.Time(r::settings::kStartTime, SystemTime{});
            settings.U16(r::settings::kStartMinute, delay);
        } else {
            settings.U16(r::settings::kStartMode, r::settings::kModeAtOnce);
            settings.Time(r::settings::kStartTime, start);
        }
        settings.U16(r::settings::kFeatures, CapabilityU16(*this, 5));
        settings.Bits16(r::settings::kFlags, r::settings::kFlagLogging, logging);
        settings.Bits16(r::settings::kFlags, r::settings::kFlagStopped, stopped);
        settings.Bits16(r::settings::kFlags, r::settings::kFlagUsedUp, limited && state->useCount == 0);
        settings.U32(r::settings::kLimit, limit);
        settings.U32(r::settings::kCapacity2, kReadingsLength);
        settings.U32(r::settings::kZone, static_cast<uint32_t>(dz));
        if (settings.Size() > r::settings::kLargerThan) {
            settings.U32(r::settings::kLongestAgain, 15300);
            settings.U32(r::settings::kZeroFloat, 0); // the f32 0.0
            settings.Bits16(r::settings::kFlags, r::settings::kFlagCleared, false);
            if (settings.Size() > r::settings::kPercentageAbove) {
                settings.F64(r::settings::kPercentage,
                             static_cast<double>(limit) / static_cast<double>(kReadingsLength) * 100.0);
            }
        }
    }

    // The clock record.
    Record clock(request.download);
    if (clock.Present()) {
        clock.Bits16(r::header::kFlags, r::header::kFlagLogging, logging);
        clock.Bits16(r::header::kFlags, r::header::kFlagNoTimeZone, !zoneKept);
        clock.U16(r::header::kOne, 1);
        clock.U32(r::header::kChannelFlag, static_cast<uint32_t>(state->channelFlag));
        clock.U32(r::header::kCount, static_cast<uint32_t>(place.kept));
        clock.U32(r::header::kInterval, interval);
        clock.Time(r::header::kStart, start);
        clock.Time(r::header::kFirstReading, first);
        clock.U32(r::header::kZone, static_cast<uint32_t>(dz));
    }

    // The first channel record.
    const uint16_t channelType = channel->GetChannelType();
    if (request.channels != nullptr && request.channelCount > 0) {
        Record record(request.channels[0]);
        namespace ch = r::channel;
        record.U16(offsetof(ChannelRecord, types), channel->Kinds());
        record.U16(offsetof(ChannelRecord, currentType), channelType);
        record.U16(offsetof(ChannelRecord, recordWord), channel->RecordWord());
        record.U16(ch::kFlags, 1);
        const uint16_t words = channel->HasOption(2) ? 2 : 1;
        record.U16(ch::kWords, words);
        record.U16(ch::kWords + 2, words);
        record.U16(ch::kDecimals, static_cast<uint16_t>(channel->Precision()));
        record.U16(ch::kBits, 8);
        record.U16(ch::kFirstIndex, 0);
        record.U16(ch::kCode, 1783);
        record.U16(ch::kTwelve, 12);
        const uint8_t g = u8(0);
        record.U16(ch::kSensor, static_cast<uint16_t>(((g & 1u) << 3) | ((g & 2u) << 1)));
        record.U16(ch::kFirstMost, 15);
        record.U16(ch::kFirst, (g & 0x08) != 0 ? 0 : u8(5));
        record.U16(ch::kSecondMost, 15);
        record.U16(ch::kSecond, (g & 0x04) != 0 ? 0 : u8(6));
        record.U16(ch::kZero, 0);

        const uint32_t entry = EntryOf(channelType);
        record.U16(entry + ch::kEntryWord, ch::kEntryMark);
        const uint16_t asked = record.GetU16(entry + ch::kEntryScale);
        if (IsScale(asked)) {
            channel->SetUnit(asked);
        } else if (!IsScale(channel->GetUnit())) {
            channel->SetUnit(DefaultTemperatureScale());
        }
        const uint16_t unit = channel->GetUnit();
        record.U16(entry + ch::kEntryScale, unit);
        double low = 0.0;
        double high = 0.0;
        channel->ReadValue(nullptr, &low, u16(7), nullptr);
        channel->ReadValue(nullptr, &high, u16(8), nullptr);
        record.F64(entry + ch::kEntryLow, low);
        record.F64(entry + ch::kEntryValues, low);
        record.F64(entry + ch::kEntryHigh, high);
        record.F64(entry + ch::kEntryValues + 8, high);
        double span = Item<double>(cfg, 30).value_or(0.1);
        ConvertTemperatureSpan(span, unit, scale);
        record.F64(entry + ch::kEntrySpan, span);
        double lower = 0.0;
        double upper = 0.0;
        channel->GetRangeForward(&lower, &upper, unit);
        record.F64(entry + ch::kEntryForward, lower);
        record.F64(entry + ch::kEntryForward + 8, upper);
        record.F64(entry + ch::kEntryRange, lower);
        record.F64(entry + ch::kEntryRange + 8, upper);
        double allowedLow = 0.0;
        double allowedHigh = 0.0;
        channel->GetChannelRange(&allowedLow, &allowedHigh, unit);
        record.F64(entry + ch::kEntryAllowed, allowedLow);
        record.F64(entry + ch::kEntryAllowed + 8, allowedHigh);
        double nativeLow = 0.0;
        double nativeHigh = 0.0;
        channel->GetNativeRange(&nativeLow, &nativeHigh, unit);
        record.F64(entry + ch::kEntryNative, nativeLow);
        record.F64(entry + ch::kEntryNative + 8, nativeHigh);
        // The thresholds held within the range.
        record.F64(entry + ch::kEntryHigh, std::clamp(high, std::min(lower, upper), std::max(lower, upper)));
        record.F64(entry + ch::kEntryLow, std::clamp(low, std::min(lower, upper), std::max(lower, upper)));

        record.U16(ch::kScale, scale);
        for (uint32_t at = ch::kZeroWords; at < ch::kName; at += 2) {
            record.U16(at, 0);
        }
        record.U8(ch::kName, 0);
        record.U8(ch::kNameTail, 0);
        record.U8(ch::kSecondUnit, 0);
        char unitText[ch::kUnitSize] = {};
        channel->CopyUnitText(unitText, sizeof unitText);
        record.Text(ch::kUnit, ch::kUnitSize, unitText);
    }

    // The option record.
    Record option(request.timing);
    option.Bits8(r::option::kBits, 0x01, true);
    option.U16(r::option::kZero, 0);
    option.U16(r::option::kThree, 3);

    // The current-value records: kind and unit zeroed (the logger gives no current value).
    if (request.probe != nullptr) {
        const uint32_t count = std::min<uint32_t>(request.channelCount, state->channelCount);
        for (uint32_t i = 0; i < count; ++i) {
            Record current(NthSizedRecord(request.probe, i));
            if (!current.Present()) {
                break;
            }
            current.U16(r::current::kKind, 0);
            current.U16(r::current::kUnit, 0);
        }
    }

    // The reading summaries.
    if (request.status != nullptr && request.statusLayout <= 2) {
        namespace su = r::summary;
        const bool form2 = request.statusLayout == 2;
        const uint32_t scaleAt = form2 ? su::kScaleForm2 : su::kScale;
        const uint32_t count = std::max<uint32_t>(request.channelCount, 1);
        // The channel the request's mask names: its lowest set bit; an empty mask names none.
        Channel* summaryChannel = nullptr;
        if (request.channelMask != 0 && std::countr_zero(request.channelMask) == 0) {
            summaryChannel = channel;
        }
        for (uint32_t i = 0; i < count; ++i) {
            Record summary(NthSizedRecord(request.status, i));
            if (!summary.Present()) {
                break;
            }
            const uint16_t asked = summary.GetU16(scaleAt);
            // Cleared behind its size, but for the caller's scale words and arrays.
            uint8_t keep[su::kArraysSize + 4] = {};
            const uint16_t keep8 = summary.GetU16(su::kScaleForm2);
            const uint16_t keep12 = summary.GetU16(su::kScale);
            const bool arrays = summary.Fits(su::kArrays, su::kArraysSize);
            if (arrays) {
                std::memcpy(keep, summary.Bytes() + su::kArrays, su::kArraysSize);
            }
            summary.ClearBody();
            summary.U16(su::kScaleForm2, keep8);
            summary.U16(su::kScale, keep12);
            if (arrays) {
                std::memcpy(summary.Bytes() + su::kArrays, keep, su::kArraysSize);
            }
            uint16_t unit = 0;
            if (summaryChannel != nullptr) {
                if (summaryChannel->SupportsUnit(asked) && summaryChannel->SetUnit(asked)) {
                    unit = asked;
                } else {
                    unit = summaryChannel->GetUnit();
                }
            }
            summary.U16(scaleAt, unit);
            if (i != 0) {
                continue;
            }
            summary.U32(su::kCount, static_cast<uint32_t>(place.kept));
            if (form2) {
                summary.Time(su::kFirstForm2, first);
                summary.U32(su::kZoneForm2, static_cast<uint32_t>(dz));
            } else {
                summary.U32(su::kInterval, interval);
                summary.Time(su::kFirst, first);
            }
        }
    }

    // The information record.
    Record info(request.display);
    if (info.Present()) {
        namespace in = r::info;
        const uint16_t item10 = u16(10);
        info.U32(in::kFamily, family);
        info.U32(in::kMemory, kMemoryEnd);
        info.U16(in::kUsesLeft, static_cast<uint16_t>(limited ? state->useCount : int16_t{-1}));
        info.U16(in::kMarkCount, item10 > kReadingsStart ? 1 : 0);
        if (item10 > kReadingsStart) {
            info.U32(in::kMarkOffset, item10 - kReadingsStart);
        }
        info.U32(in::kZero1, 0);
        info.U32(in::kZero2, 0);
        info.U32(in::kZero3, 0);
        info.U16(in::kItem13, static_cast<uint16_t>(i16(13)));
    }

    // The model name and the logger's present time.
    if (status.Present()) {
        const uint32_t at = longForm ? r::status::kLongName : r::status::kShortName;
        if (status.Fits(at, r::status::kNameSize)) {
            char name[r::status::kNameSize] = {};
            if (!GetModelName(name, sizeof name, state)) {
                return false;
            }
            status.Text(at, r::status::kNameSize, name);
        }
        DateTimeValue now{};
        if (!GetLoggerTime(&now)) {
            return false;
        }
        status.Time(r::status::kClock, now);
    }
    return true;
}

} // namespace kx
