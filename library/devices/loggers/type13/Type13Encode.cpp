// The type-13/14 model's configuration encoder: the caller's records of a set-information request stored into
// a copy of the logger's 64 configuration bytes as last read, then the writes that reconfigure and restart the
// logger, in this order:
//   1. the status byte (address 27) with only its scale and running bits: the control write after it stops
//      the logger;
//   2. the control register (region 3, address 164);
//   3. the configuration bytes that differ from what the logger holds (as last written, else as read), in
//      blocks that never pass address 27, which only the status writes carry;
//   4. the sensor's conversion table (addresses 64-179) when the scale changed;
//   5. the clock (region 3, address 144), when the status record asks for a clock mode: its bytes are filled
//      in as the block is sent;
//   6. the status byte whole, then 7. the control register again: the logger takes up the configuration and,
//      when armed, starts its run.
//
// Everything is built in lists of its own and handed to the caller's lists only when the whole encode
// succeeded; the model's clock mode and offset and the device state change only then too.
//
// The records are read in the form the decode fills them, so that writing back unchanged records writes no
// configuration byte:
// - the information record counts item 10 as one instance (1 when it lies above 180), as the decode does;
// - a delayed start is read from the settings record's start time as (day x 24 + hour) x 60 + minute (one
//   more with a second), where the decode leaves the delay in the minute field;
// - a threshold goes back as the nearest count of its value (the count whose value it was), not the count
//   below it, held within the channel's range as the decode reports it, and the span (item 30) as the nearest
//   tenth, both in the logger's scale as written: after a scale change the logger reads them in its new scale.
// A use count above 127 (item 18 holds seven bits) is taken as 127.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/FlagToIndex.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13Records.h"
#include "devices/loggers/type13/Type13State.h"
#include "link/DeviceBase.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kx {

namespace {

namespace st = type13records::status;
namespace se = type13records::settings;
namespace in = type13records::info;
namespace ch = type13records::channel;

using logger_records::RecordView;

constexpr uint16_t kLongestIntervalMinutes = 255;
constexpr uint64_t kLongestDelayMinutes = 255;
constexpr int32_t kLimitWhole = static_cast<int32_t>(Type13Model::kReadingsLength);
// Configuration bytes of the status byte's first write: the scale and running bits.
constexpr uint8_t kFirstStatusKeep = Type13Model::kStatusCelsius | Type13Model::kStatusRunning;
// Bits the settings record clears before it sets what it asks for.
constexpr uint8_t kSettingsClear = 0xBD; // running, wrapped
constexpr uint8_t kNotLogging = 0xB5;    // running, logging, wrapped
constexpr uint8_t kSensorAlways = 0x30;  // item 0 bits a configuration always sets
constexpr uint8_t kSwitch5 = 0x20;       // item 37: the password switches and bit 7
constexpr uint8_t kSwitch6 = 0x40;
constexpr uint8_t kSwitch7 = 0x80;
constexpr uint8_t kUnusedByte = 0xFF; // item 23 of a fresh run

uint32_t EntryOf(uint16_t type) {
    return ch::kEntries + FlagToIndex(type) * ch::kEntrySize;
}

} // namespace

bool Type13Model::EncodeConfiguration(BlockListSet& lists, void* raw, DeviceMemory& image) {
    auto* request = static_cast<InformationRequest*>(raw);
    if (request == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    auto* state = dynamic_cast<Type13State*>(request->state);
    static const DeviceMemory kNothingHeld;
    const DeviceMemory& held = readSide_ != nullptr ? readSide_->Image() : kNothingHeld;
    const RecordView status(request->information);
    const RecordView settings(request->memory);
    const RecordView info(request->display);
    const RecordView first(request->channels != nullptr && request->channelCount > 0 ? request->channels[0] : nullptr);
    BlockListSet queued;

    // 1. The computer's time.
    DateTimeValue utcNow{};
    if (!utcNow.SetFromUtcClock()) {
        Fail(kErrorInvalidItem);
        return false;
    }

    // 2. The configuration as the logger holds it (the new image), and the base the changes are found against:
    // as last written where the write side holds it, else as read.
    ByteBuffer cfg;
    cfg.areaKind = kRegionConfig;
    cfg.address = 0;
    cfg.regionLength = kConfigLength;
    if (!held.ReadBlock(cfg) || cfg.Length() < kConfigLength) {
        Fail(kErrorObjectMissing);
        return false;
    }
    cfg.areaKind = kRegionConfig;
    cfg.address = 0;
    cfg.prefixLengths = 0;
    uint8_t base[kConfigLength];
    std::memcpy(base, cfg.Data(), kConfigLength);
    {
        ByteBuffer written;
        written.areaKind = kRegionConfig;
        written.address = 0;
        written.regionLength = kConfigLength;
        if (image.ReadBlock(written) && written.Length() >= kConfigLength) {
            std::memcpy(base, written.Data(), kConfigLength);
        }
    }

    bool stored = true;
    auto store = [&](uint32_t id, const auto& value) {
        if (stored && StoreItem(cfg, &value, id, 0) == 0) {
            stored = false;
            if (id != 26) {
                Fail(kErrorInvalidItem, id); // the password's refusal is the item table's to report
            }
        }
    };
    auto text = [&](uint32_t id, const std::string& value) {
        if (stored && StoreItem(cfg, value.c_str(), id, 0) == 0) {
            stored = false;
            if (id != 26) {
                Fail(kErrorInvalidItem, id);
            }
        }
    };
    auto u8 = [&](uint32_t id) { return Item<uint8_t>(cfg, id).value_or(0); };

    // 3. The readings the logger holds.
    const int16_t r = Item<int16_t>(cfg, 24).value_or(0);

    // The use count.
    uint32_t flagWord = state != nullptr ? state->flagWord : 0;
    int16_t useCount = state != nullptr ? state->useCount : 0;
    if (info.Holds(in::kUsesLeft, 2)) {
        const int16_t uses = info.I16(in::kUsesLeft);
        if (uses < 0) {
            flagWord &= ~kType13UsesLimited;
            useCount = 0;
        } else {
            flagWord |= kType13UsesLimited;
            useCount = std::min(uses, kLargestUseCount);
        }
        store(19, uint32_t{(flagWord & kType13UsesLimited) != 0 ? 1u : 0u});
        store(18, static_cast<uint16_t>(useCount));
    }
    if ((flagWord & kType13UsesLimited) != 0 && useCount == 0) {
        if (r != 0) {
            // No use is left for a configuration that would discard the readings held.
            Fail(kErrorFamilyRecordCheck);
            return false;
        }
    } else if (r != 0) {
        store(13, static_cast<int16_t>(Item<int16_t>(cfg, 13).value_or(0) + 1));
    }

    // The information record's count of item 10 (one instance).
    if (info.Holds(in::kMarkCount, 2)) {
        const uint16_t item10 = Item<uint16_t>(cfg, 10).value_or(0);
        const uint16_t u = item10 > kReadingsStart ? 1 : 0;
        const uint16_t c = info.U16(in::kMarkCount);
        if (c < u) {
            store(10, uint16_t{0});
        } else if (u < c) {
            store(10, static_cast<uint16_t>(Item<uint32_t>(cfg, 12).value_or(0)));
        }
    }

    // The status bytes.
    uint8_t h = u8(37);
    uint8_t sb = u8(22);

    // The status record: the switch, the description, the zone when the clock is to be set.
    uint16_t clockMode = 0;
    if (status.Present()) {
        h = static_cast<uint8_t>((h & ~kSwitch7) | ((status.U8(st::kFlagsHigh) & 1u) != 0 ? kSwitch7 : 0));
        if (status.Holds(st::kDescription, 1)) {
            text(14, status.Text(st::kDescription, st::kDescriptionSize));
        }
        clockMode = static_cast<uint16_t>((status.U16(st::kFlags) & st::kFlagClockMode) >> 4);
        if (clockMode != 0) {
            const platform::ZoneInformation zone = platform::CurrentZone();
            store(36, static_cast<int16_t>(std::clamp<int32_t>(zone.bias / 30, -32, 31)));
            store(35, uint32_t{zone.daylight ? 1u : 0u});
            store(34, uint32_t{1});
        }
    }

    // The logging settings: a fresh run.
    if (settings.Present()) {
        store(24, int16_t{0});
        const uint32_t minutes = settings.U32(se::kInterval) / 60;
        store(21, static_cast<uint16_t>(std::clamp<uint32_t>(minutes, 1, kLongestIntervalMinutes)));
        sb = static_cast<uint8_t>((sb & kSettingsClear) | kStatusConfigured);
        const uint16_t flags = settings.U16(se::kFlags);
        if ((flags & se::kFlagStopped) != 0) {
            sb |= kStatusLogging;
            store(0, static_cast<uint8_t>(u8(0) | kSensorAlways));
        } else {
            sb &= kNotLogging;
        }
        int32_t limit = kLimitWhole;
        if ((flags & se::kFlagPercentage) != 0) {
            const double x = settings.F64(se::kPercentage);
            if (x > 0.0 && x < 100.0) {
                limit = static_cast<int32_t>(std::trunc(x / 100.0 * kLimitWhole));
            }
        } else {
            const uint32_t asked = settings.U32(se::kLimit);
            if (asked != 0 && asked <= static_cast<uint32_t>(kLimitWhole)) {
                limit = static_cast<int32_t>(asked);
            }
        }
        store(25, static_cast<int16_t>(limit));
        store(12, uint32_t{kReadingsStart});
        store(15, uint32_t{kReadingsStart});
        store(32, uint32_t{0});
        store(33, uint32_t{0});
        store(29, uint32_t{0});
        store(31, uint32_t{0});
        store(23, kUnusedByte);
        for (uint32_t id : {16u, 9u, 1u, 2u, 3u, 4u}) {
            store(id, uint8_t{0});
        }
        store(10, uint16_t{0});
        const uint16_t mode = settings.U16(se::kStartMode);
        if (mode == se::kModeDelayed) {
            sb |= kStatusArmed;
            const DateTimeValue d = settings.Date(se::kStartTime);
            const uint64_t delay = (uint64_t{d.day} * 24 + d.hour) * 60 + d.minute + (d.second != 0 ? 1 : 0);
            store(28, static_cast<uint16_t>(std::min(delay, kLongestDelayMinutes)));
        } else if (mode == se::kModeAtOnce) {
            sb |= kStatusArmed;
            store(28, uint16_t{0});
        } else if (mode == se::kModeStop) {
            sb &= static_cast<uint8_t>(~kStatusArmed);
        }
    }

    // The first channel record: the sensor flags, the two counts, the scale and the thresholds.
    Channel* channel = state != nullptr ? state->GetChannel() : nullptr;
    if (first.Present()) {
        const uint16_t f = first.U16(ch::kSensor);
        const int16_t firstCount = first.I16(ch::kFirst);
        const int16_t secondCount = first.I16(ch::kSecond);
        const auto item0 =
            static_cast<uint8_t>(((f & 0x08u) != 0 ? 1u : 0u) | ((f & 0x04u) != 0 ? 2u : 0u) |
                                 (secondCount == 0 ? 4u : 0u) | (firstCount == 0 ? 8u : 0u) | kSensorAlways);
        store(0, item0);
        store(5, static_cast<uint8_t>(std::clamp<int16_t>(firstCount, 0, 15)));
        store(6, static_cast<uint8_t>(std::clamp<int16_t>(secondCount, 0, 15)));
        const bool fahrenheit = (first.U16(ch::kScale) & kScaleFahrenheit) != 0;
        sb = static_cast<uint8_t>(fahrenheit ? sb & ~kStatusCelsius : sb | kStatusCelsius);
        if (channel == nullptr) {
            // Nothing converts the thresholds into the logger's counts without the channel of an information read.
            Fail(kErrorSensors);
            return false;
        }
        const uint16_t saved = channel->GetSetting7();
        const uint16_t scale = fahrenheit ? kScaleFahrenheit : kScaleCelsius;
        channel->SetSetting7(scale);
        const uint32_t entry = EntryOf(channel->GetChannelType());
        const uint16_t entryScale = first.U16(entry + ch::kEntryScale);
        // The thresholds held within the channel's range, as a read reports them: the logger then alarms at
        // the temperature the caller reads back, not at the end of its counts.
        double lowValue = first.F64(entry + ch::kEntryLow);
        double highValue = first.F64(entry + ch::kEntryHigh);
        double lower = 0.0;
        double upper = 0.0;
        if (channel->GetRangeForward(&lower, &upper,
                                     IsTemperatureScale(entryScale) ? entryScale : channel->GetUnit())) {
            lowValue = std::clamp(lowValue, std::min(lower, upper), std::max(lower, upper));
            highValue = std::clamp(highValue, std::min(lower, upper), std::max(lower, upper));
        }
        uint16_t below = 0;
        uint16_t low = 0;
        uint16_t high = 0;
        channel->ValueToCount(&below, &low, lowValue, entryScale, false);
        channel->ValueToCount(&below, &high, highValue, entryScale, false);
        double span = first.F64(entry + ch::kEntrySpan);
        ConvertTemperatureSpan(span, scale, IsTemperatureScale(entryScale) ? entryScale : channel->GetUnit());
        if (saved != scale) {
            channel->SetSetting7(saved);
        }
        store(7, low);
        store(8, high);
        store(30, std::isfinite(span) ? RoundToDecimals(span, 1) : 0.0);
    }

    // The state: the password and its switches. The password goes only when one was set through the library:
    // otherwise the logger keeps the bytes it holds, which the decode read the text from, so that a password
    // the decode could not read (a nibble from A to E) is not wiped by a write that did not ask for it.
    if (state != nullptr) {
        if ((flagWord & kType13PasswordPending) != 0) {
            text(26, state->passwordText);
        }
        h = static_cast<uint8_t>((h & ~(kSwitch5 | kSwitch6)) |
                                 ((flagWord & kType13PasswordItem5) != 0 ? kSwitch5 : 0) |
                                 ((flagWord & kType13PasswordItem6) != 0 ? kSwitch6 : 0));
        flagWord &= ~kType13PasswordPending;
    }
    store(37, h);
    store(22, sb);
    if (!stored) {
        return false;
    }

    // The writes.
    auto write = [&](uint32_t region, uint32_t address, const uint8_t* data, uint32_t length) {
        return AddWriteRequest(queued, region, address, data, length) == length;
    };
    const uint8_t stopping = static_cast<uint8_t>((sb & kFirstStatusKeep) | kStatusRunning);
    const uint8_t control = 0;
    if (!write(kRegionConfig, kStatusAddress, &stopping, 1) || !write(kRegionRegisters, kControlAddress, &control, 1)) {
        return false;
    }
    // The changed bytes, never address 27.
    const uint8_t* now = cfg.Data();
    for (uint32_t k = 0; k < kConfigLength;) {
        if (now[k] == base[k] || k == kStatusAddress) {
            ++k;
            continue;
        }
        uint32_t length = std::min(WriteBlockLength(k), kConfigLength - k);
        if (k < kStatusAddress) {
            length = std::min(length, kStatusAddress - k);
        }
        while (length > 1 && now[k + length - 1] == base[k + length - 1]) {
            --length;
        }
        if (!write(kRegionConfig, k, now + k, length)) {
            return false;
        }
        k += length;
    }
    // The conversion table for a new scale.
    if ((sb & kStatusCelsius) != (base[kStatusAddress] & kStatusCelsius)) {
        if (channel == nullptr) {
            Fail(kErrorSensors);
            return false;
        }
        uint8_t table[kTableLength] = {};
        uint32_t size = sizeof table;
        const uint16_t saved = channel->GetSetting7();
        const uint16_t scale = (sb & kStatusCelsius) != 0 ? kScaleCelsius : kScaleFahrenheit;
        channel->SetSetting7(scale);
        const bool built = channel->BuildDisplayTable(nullptr, size, 0) && size == kTableLength &&
                           channel->BuildDisplayTable(table, size, 0);
        if (saved != scale) {
            channel->SetSetting7(saved);
        }
        if (!built) {
            Fail(kErrorSensors);
            return false;
        }
        for (uint32_t at = 0; at < kTableLength;) {
            const uint32_t length = std::min({kLargestBlock, kTableLength - at, WriteBlockLength(kTableAddress + at)});
            if (!write(kRegionConfig, kTableAddress + at, table + at, length)) {
                return false;
            }
            at += length;
        }
    }
    // The clock, filled in as it is sent.
    uint16_t timeMode = timeMode_;
    int32_t clockOffset = clockOffset_;
    if (clockMode != 0) {
        const uint8_t zeros[kClockLength] = {};
        if (!write(kRegionRegisters, kClockAddress, zeros, kClockLength)) {
            return false;
        }
        if (connection_ != nullptr && (connection_->parameters.kind & kConnectionClassSerial) != 0) {
            timeMode = clockMode;
            if (clockMode == kTimeLocal) {
                clockOffset = platform::CurrentZone().offsetSeconds;
            } else if (clockMode == kTimeUtc) {
                clockOffset = 0;
            } else {
                const int64_t ahead = status.Date(st::kClock).SecondsBetween(utcNow);
                // A clock further off than an offset reaches (about 68 years either way) is refused: held at
                // the offset's end, the logger would be set to a time other than the one asked for.
                if (ahead < INT32_MIN || ahead > INT32_MAX) {
                    Fail(kErrorInvalidItem);
                    return false;
                }
                clockOffset = static_cast<int32_t>(ahead);
            }
        }
    }
    if (!write(kRegionConfig, kStatusAddress, &sb, 1) || !write(kRegionRegisters, kControlAddress, &control, 1)) {
        return false;
    }

    // Everything is made: hand it over.
    for (uint32_t which : {BlockListSet::kReplies, BlockListSet::kRequests, BlockListSet::kExpected}) {
        BlockList* from = queued.List(which);
        BlockList* to = lists.List(which);
        if (from == nullptr || to == nullptr) {
            Fail(kErrorObjectMissing);
            return false;
        }
        for (const ByteBuffer& block : *from) {
            if (!to->AppendBlock(block)) {
                Fail(kErrorOutOfMemory, block.Length());
                return false;
            }
        }
    }
    timeMode_ = timeMode;
    clockOffset_ = clockOffset;
    if (state != nullptr) {
        state->flagWord = flagWord;
        state->useCount = useCount;
    }
    return true;
}

} // namespace kx
