// The type-10 model's configuration encoder: the caller's records of a set-information request stored into a
// copy of the logger's 768-byte configuration memory as last read, then the exchanges that bring the logger
// to it, in this order: the battery restart (tag 80, hardware version 2 on), a stop (tags 34 and 36 at 0),
// memory writes of the changed bytes that the logger lets the computer write, the clock (tag 32), the start
// (tag 33), the start flags (tag 34) and the restart command, which starts logging with what was written.
//
// The logger lets the computer write only the bytes 16-20, 25-28, 56-65, 71-79, 85-93 and 128-207 of its
// configuration memory; the rest (its serial number, capacity, memory size, write position, dates, probe
// codes, battery counters, the alarm-delay base of item 14) it keeps itself. So items there are never
// stored: a value stored into the image that no write carries would be dropped without a word. The alarm
// delay (item 22) counts from the item 14 the logger holds.
//
// Everything is built in lists of its own and handed to the caller's lists only when the whole encode
// succeeded; the model's clock mode and offset and the device state change only then too.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/FlagToIndex.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type10/Type10Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

namespace st = type10records::status;
namespace se = type10records::settings;
namespace op = type10records::option;
namespace in = type10records::info;
namespace ch = type10records::channel;

// The configuration bytes the logger lets the computer write, each range first to last.
struct WritableRange {
    uint32_t first;
    uint32_t last;
};
constexpr WritableRange kWritable[] = {{16, 20}, {25, 28}, {56, 65}, {71, 79}, {85, 93}, {128, 207}};
// A memory write carries at most this many bytes and never crosses a multiple of kWriteBoundary.
constexpr uint32_t kLongestRun = 22;
constexpr uint32_t kWriteBoundary = 64;
// The interval: up to 255 seconds as seconds, above that in minutes (rounded up), at most 15300 seconds.
constexpr uint32_t kLongestSecondsInterval = 255;
constexpr uint32_t kLongestInterval = 15300;
constexpr uint8_t kUnitSeconds = 1;
constexpr uint8_t kUnitMinutes = 2;
// The delay byte (item 45) counts at most 255 minutes.
constexpr uint64_t kLongestDelay = 255;
// Alarm counts are kept less one in a byte: 1 to 256.
constexpr uint32_t kLongestAlarmCount = 256;
// Item 52 of a channel without an alarm.
constexpr uint16_t kNoAlarmLimit = 0xFFFF;
// Bits of the start flags byte (item 26, tag 34) the encoder sets.
enum : uint8_t {
    kStartRunning = 0x03, // cleared: the logger's own state bits
    kStartWrap = 0x10,    // keep logging over the oldest readings when full
    kStartWanted = 0x20,  // a start is set
    kStartNoTime = 0x40,  // the start does not wait for the start time of tag 33
    kStartKeep = 0x5B,    // kept when a start is set
};
// Bits of the options byte (item 17).
enum : uint8_t {
    kOptionClock = 0x01,
    kOptionFahrenheit = 0x02,
    kOptionNumber = 0x0C,
    kOptionAlarmTime = 0x10,
    kOptionDisplay = 0x80,
};
constexpr uint16_t kFahrenheit = 2;
constexpr uint16_t kCelsius = 1;

using logger_records::RecordView;

// A value times 10 as a 16-bit raw limit: rounded half away from zero or truncated, held within 0 to 65535
// (not a number: 0).
uint16_t TenthsCount(double value, bool rounded) {
    const double x = rounded ? std::round(value * 10.0) : std::trunc(value * 10.0);
    if (!(x > 0.0)) {
        return 0;
    }
    return x >= 65535.0 ? uint16_t{0xFFFF} : static_cast<uint16_t>(x);
}

bool IsScale(uint16_t unit) {
    return unit == 1 || unit == 2 || unit == 8;
}

// Whether the read side holds the tag's entry (tag, length, value), and its value bytes.
bool HeldTag(const DeviceMemory& held, uint8_t tag, std::vector<uint8_t>& value) {
    ByteBuffer entry;
    entry.areaKind = Type10Model::kAreaKeyed;
    entry.address = tag;
    if (!held.ReadBlock(entry) || entry.Length() < 2 || entry.Data()[0] != tag) {
        return false;
    }
    const uint32_t length = std::min<uint32_t>(entry.Data()[1], entry.Length() - 2);
    value.assign(entry.Data() + 2, entry.Data() + 2 + length);
    return true;
}

// The time `delay` (its year, month, day, hour, minute, second and millisecond fields as amounts) after
// `from`; false when that leaves the calendar.
bool AddDelay(DateTimeValue& time, const DateTimeValue& delay) {
    const uint32_t months = uint32_t{time.month} + delay.month;
    const uint32_t years = uint32_t{time.year} + delay.year + (months > 12 ? (months - 1) / 12 : 0);
    if (years > 0xFFFF) {
        return false;
    }
    DateTimeValue moved = time;
    moved.year = static_cast<uint16_t>(years);
    moved.month = static_cast<uint16_t>(months > 12 ? (months - 1) % 12 + 1 : months);
    if (!moved.AddDays(delay.day) || !moved.AddHours(delay.hour) || !moved.AddMinutes(delay.minute) ||
        !moved.AddSeconds(delay.second) || !moved.AddMilliseconds(delay.milliseconds)) {
        return false;
    }
    time = moved;
    return true;
}

} // namespace

bool Type10Model::EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    auto* state = dynamic_cast<Type10DeviceState*>(info->state);
    static const DeviceMemory kNothingHeld;
    const DeviceMemory& held = readSide_ != nullptr ? readSide_->Image() : kNothingHeld;
    const RecordView status(info->information);
    const RecordView settings(info->memory);
    const RecordView options(info->timing);
    const RecordView typed(info->display);

    // What the encode changes of the model is put back when it fails.
    const uint16_t clockMode = clockMode_;
    const int32_t clockOffset = clockOffset_;
    auto fail = [&](uint32_t code, uint32_t extended = 0) {
        clockMode_ = clockMode;
        clockOffset_ = clockOffset;
        if (code != kErrorNone) {
            Fail(code, extended);
        }
        return false;
    };
    BlockListSet queued;

    // 1. The computer's time, and the configuration as the logger holds it.
    DateTimeValue utcNow{};
    if (!utcNow.SetFromUtcClock()) {
        return fail(kErrorInvalidItem);
    }
    ByteBuffer cfg;
    cfg.areaKind = kAreaConfig;
    cfg.address = 0;
    cfg.regionLength = kConfigLength;
    const bool found = held.ReadBlock(cfg) && cfg.Length() >= kConfigLength;
    uint32_t capacity = capacity_;
    if (!found) {
        cfg.prefixLengths = 0;
        if (!cfg.SetLength(kConfigLength)) {
            return fail(kErrorOutOfMemory, kConfigLength);
        }
        std::memset(cfg.Data(), 0, kConfigLength);
        capacity = status.U32(st::kCapacity) != 0 ? status.U32(st::kCapacity) : settings.U32(se::kCapacity);
        if (capacity == 0) {
            return fail(kErrorMemoryCorrupt);
        }
    } else if (capacity == 0) {
        capacity = Item<uint32_t>(cfg, 32).value_or(0);
    }

    // 2. The base the changes are found against: the configuration as last written (or read).
    ByteBuffer base = cfg;
    if (found) {
        ByteBuffer written;
        written.areaKind = kAreaConfig;
        written.address = 0;
        written.regionLength = kConfigLength;
        if (image.ReadBlock(written) && written.Length() >= kConfigLength) {
            base = written;
        }
    }
    if (base.Data() == nullptr && found) {
        return fail(kErrorOutOfMemory, kConfigLength);
    }

    // Every number goes to StoreItem 32 bits wide, little-endian like the forms FormatItem gives (u8, u16,
    // u32): each item takes its own width from the low end. Tenths go as doubles.
    auto store = [&](uint32_t value, uint32_t item, uint32_t channel = 0) {
        return StoreItem(cfg, &value, item, channel) != 0;
    };
    auto storeTenths = [&](double value, uint32_t item, uint32_t channel) {
        return StoreItem(cfg, &value, item, channel) != 0;
    };
    auto byteItem = [&](uint32_t item, uint32_t channel = 0) -> uint8_t {
        return Item<uint8_t>(cfg, item, channel).value_or(0);
    };
    auto flagItem = [&](uint32_t item, uint32_t channel) {
        return Item<uint32_t>(cfg, item, channel).value_or(0) != 0;
    };
    // A text the image already holds is left as it is: the logger pads its texts with blanks, which the store
    // would end with a zero, so an unchanged text would go out as a change.
    auto storeText = [&](const std::string& text, uint32_t item, uint32_t channel = 0) {
        return ItemText(cfg, item, channel) == text || StoreItem(cfg, text.c_str(), item, channel) != 0;
    };

    // 3. The start flags, the logger's running bits cleared.
    uint8_t startFlags = static_cast<uint8_t>(byteItem(26) & ~kStartRunning);

    // 4. The alarm delay, counted from the alarm-delay base the logger holds.
    uint32_t stateWord = state != nullptr ? state->StatusBits() : 0;
    if (typed.Holds(in::kAlarmDelay, 2)) {
        const int16_t delay = typed.I16(in::kAlarmDelay);
        if (delay < 0) {
            if (!store(0, 23) || !store(0, 22)) {
                return fail(kErrorInvalidItem, 22);
            }
            stateWord &= ~kType10StateAlarmDelay;
        } else {
            const uint16_t item14 = Item<uint16_t>(cfg, 14).value_or(0);
            const auto item22 = static_cast<uint16_t>(((item14 & 0xFFu) & 0x7Fu) + static_cast<uint16_t>(delay));
            if (!store(1, 23) || !store(item22, 22)) {
                return fail(kErrorInvalidItem, 22);
            }
            stateWord |= kType10StateAlarmDelay;
        }
    }

    // 5. The status record: item 16's text and whether the clock is to be set.
    bool clockWanted = false;
    if (status.Present()) {
        if (status.Holds(st::kText, 1)) {
            const std::string text = status.Text(st::kText, st::kTextSize);
            if (!storeText(text, 16)) {
                return fail(kErrorInvalidItem, 16);
            }
        }
        clockWanted = (status.U16(st::kBits) & st::kBitClockMode) != 0;
    }

    // 6, 7. The options byte, the alarm-time flag and the channels' switches.
    uint8_t optionBits = byteItem(17);
    if (options.Present() && (optionBits & kOptionDisplay) != 0) {
        const uint16_t bits = options.U16(op::kBits);
        optionBits =
            static_cast<uint8_t>((optionBits & ~kOptionClock) | ((bits & op::kBitDisplay) != 0 ? kOptionClock : 0));
        if (options.Size() > op::kNumberAbove && (bits & op::kBitNumber) != 0) {
            const uint16_t number = options.U16(op::kNumber);
            const uint8_t code = number >= 1 && number <= 4 ? static_cast<uint8_t>(number - 1) : 1;
            optionBits = static_cast<uint8_t>((optionBits & ~kOptionNumber) | (code << 2));
        }
    }
    bool alarmTime = (optionBits & kOptionAlarmTime) != 0;
    bool enabled[kChannelCount] = {};
    bool present[kChannelCount] = {};
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        enabled[c] = flagItem(42, c);
        present[c] = flagItem(41, c);
    }
    // A hardware-1 logger logs two channels at most: with channels 1 and 2 both present (or three enabled) the
    // information read made no channel object of channel 1, and the second object is channel 2's. The records
    // go to the channels the objects were made of, never channel 2's into channel 1's items.
    if (VersionMajor() == 1 && ((present[1] && present[2]) || (enabled[0] && enabled[1] && enabled[2]))) {
        present[1] = false;
    }

    // 8. The channel records.
    const bool channelsGiven = info->channels != nullptr && info->channelCount != 0;
    uint16_t scale = Item<uint16_t>(cfg, 48).value_or(kCelsius);
    bool clockBit = false;
    if (channelsGiven && state != nullptr) {
        bool scaleTaken = false;
        const uint32_t count = std::min<uint32_t>(state->ChannelCount(), info->channelCount);
        uint32_t w = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (i != 0) {
                ++w;
                while (w < kChannelCount && !present[w]) {
                    ++w;
                }
                if (w >= kChannelCount) {
                    break;
                }
            }
            Channel* channel = state->ChannelAt(i);
            const RecordView record(info->channels[i]);
            if (channel == nullptr || !record.Present()) {
                continue;
            }
            // 8.1
            enabled[w] = (record.U16(ch::kFlags) & 1u) != 0;
            // 8.2 The channel's unit.
            const uint16_t kind = channel->GetChannelType();
            const uint32_t entry = ch::kEntries + FlagToIndex(kind) * ch::kEntrySize;
            const uint32_t lastEntry = ch::kEntries + (ChannelRecord::kEntryCount - 1) * ch::kEntrySize;
            const uint16_t display = record.U16(ch::kDisplay);
            uint16_t unit = 0;
            if ((display & 0x0002u) != 0 && IsScale(record.U16(lastEntry + 2))) {
                unit = record.U16(lastEntry + 2);
            } else if (IsScale(record.U16(entry + 2))) {
                unit = record.U16(entry + 2);
            }
            const bool temperature = (kind & kChannelTemperature) != 0;
            if (temperature && !scaleTaken) {
                scale = unit == kFahrenheit ? kFahrenheit : kCelsius;
                scaleTaken = true;
            }
            // 8.3 The display bits.
            if ((stateWord & kType10StateDisplay) != 0) {
                clockBit = clockBit || (display & 1u) != 0;
                uint32_t s = 0;
                uint32_t r = 0;
                if (VersionMajor() < 2 || (VersionMajor() == 2 && VersionMinor() == 0)) {
                    s = (display & 0xFFu) >> 7;
                    r = ((display >> 4) & 6u) | ((display >> 1) & 8u);
                } else {
                    s = (display >> 5) & 2u;
                    r = ((display >> 2) & 0x0Cu) | ((display & 0xFFu) >> 7);
                }
                const auto item18 = static_cast<uint8_t>(((display >> 5) & 0x30u) | s | r);
                if (!store(item18, 18, w)) {
                    return fail(kErrorInvalidItem, 18);
                }
            }
            // 8.4, 8.5 The alarm.
            const uint16_t alarm = record.U16(ch::kAlarm);
            const uint16_t first = record.U16(ch::kFirstCount);
            const uint16_t second = record.U16(ch::kSecondCount);
            if ((alarm & 0x0Cu) != 0 && (first != 0 || second != 0)) {
                const auto item4 = static_cast<uint8_t>(std::clamp<uint32_t>(first, 1, kLongestAlarmCount) - 1);
                const auto item3 = static_cast<uint8_t>(std::clamp<uint32_t>(second, 1, kLongestAlarmCount) - 1);
                const auto item2 =
                    static_cast<uint8_t>((first != 0 ? 0x10u : 0u) | (second != 0 ? 0x20u : 0u) |
                                         ((alarm & 0x21u) != 0 ? 8u : 0u) | ((alarm >> 2) & 3u) | ((alarm & 2u) << 1));
                if ((alarm & 0x10u) != 0) {
                    alarmTime = true;
                }
                const double low = record.F64(entry + offsetof(ChannelRecordEntry, values));
                const double high = record.F64(entry + offsetof(ChannelRecordEntry, values) + 8);
                uint16_t item30 = 0;
                uint16_t item52 = kNoAlarmLimit;
                if (kind == kChannelHumidity) {
                    item30 = TenthsCount(low, true);
                    item52 = TenthsCount(high, false);
                } else {
                    // The nearest count: a limit read as the value of its count (rounded to the channel's
                    // decimals) goes back as that count, where the count below it would lower the limit by one
                    // count at every write.
                    const uint16_t on = unit != 0 ? unit : channel->GetUnit();
                    uint16_t below = 0;
                    if (!channel->ValueToCount(&below, &item30, low, on, true) ||
                        !channel->ValueToCount(&below, &item52, high, on, true)) {
                        return fail(kErrorInvalidItem, 30);
                    }
                }
                if (!store(item2, 2, w) || !store(item4, 4, w) || !store(item3, 3, w) || !store(item30, 30, w) ||
                    !store(item52, 52, w)) {
                    return fail(kErrorInvalidItem, 2);
                }
            } else if (!store(0, 2, w) || !store(0, 4, w) || !store(0, 3, w) || !store(0, 30, w) ||
                       !store(kNoAlarmLimit, 52, w)) {
                return fail(kErrorInvalidItem, 2);
            }
            // 8.6 The three tenths values in the logger's scale, and the name.
            double tenths[3] = {record.F64(entry + offsetof(ChannelRecordEntry, lowLimit)),
                                record.F64(entry + offsetof(ChannelRecordEntry, highLimit)),
                                record.F64(entry + offsetof(ChannelRecordEntry, classWidth))};
            if (temperature && unit != 0 && unit != scale) {
                ConvertTemperature(tenths[0], scale, unit);
                ConvertTemperature(tenths[1], scale, unit);
                ConvertTemperatureSpan(tenths[2], scale, unit);
            }
            if (!storeTenths(tenths[0], 35, w) || !storeTenths(tenths[1], 34, w) || !storeTenths(tenths[2], 47, w)) {
                return fail(kErrorInvalidItem, 35);
            }
            if (record.Holds(ch::kName, 1)) {
                const std::string name = record.Text(ch::kName, sizeof(ChannelRecord::name));
                if (!storeText(name, 43, w)) {
                    return fail(kErrorInvalidItem, 43);
                }
            }
        }
        // 9. The scale, and the options that follow the channels.
        const uint32_t fahrenheit = scale == kFahrenheit ? 2 : 1;
        if (!store(fahrenheit, 48)) {
            return fail(kErrorInvalidItem, 48);
        }
        if (clockBit && (optionBits & kOptionDisplay) != 0) {
            optionBits |= kOptionClock;
        }
        optionBits =
            static_cast<uint8_t>((optionBits & ~kOptionFahrenheit) | (scale == kFahrenheit ? kOptionFahrenheit : 0));
    }

    // 10. The channels that log: channel 0 always when channels 0 and 1 are both off or channel 2 is on.
    if ((!enabled[0] && !enabled[1]) || enabled[2]) {
        enabled[0] = true;
    }
    uint32_t logging = static_cast<uint32_t>(enabled[0]) + enabled[1] + enabled[2];
    if (VersionMajor() == 1 && logging > 2) {
        enabled[1] = false;
        logging = 2;
    }
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        if (!store(enabled[c] ? 1u : 0u, 42, c)) {
            return fail(kErrorInvalidItem, 42);
        }
    }

    // 11. The options byte.
    if (VersionMajor() < 2 && VersionMinor() == 0) {
        optionBits &= static_cast<uint8_t>(~kOptionAlarmTime);
    } else {
        optionBits = static_cast<uint8_t>((optionBits & ~kOptionAlarmTime) | (alarmTime ? kOptionAlarmTime : 0));
    }
    if (!store(optionBits, 17)) {
        return fail(kErrorInvalidItem, 17);
    }

    // 12. The logging settings.
    if (settings.Present()) {
        const uint32_t seconds = settings.U32(se::kInterval);
        uint8_t item24 = 1;
        uint8_t item25 = kUnitSeconds;
        if (seconds > kLongestSecondsInterval) {
            item24 = static_cast<uint8_t>((std::min(seconds, kLongestInterval) + 59) / 60);
            item25 = kUnitMinutes;
        } else if (seconds != 0) {
            item24 = static_cast<uint8_t>(seconds);
        }
        // An interval the logger already keeps (2 minutes, say, which would go out as 120 seconds) stays in
        // its own unit: an unchanged configuration writes nothing.
        const uint8_t heldCount = byteItem(24);
        const uint8_t heldUnit = byteItem(25);
        if (seconds != 0 && heldCount != 0 && uint32_t{heldCount} * (heldUnit == kUnitMinutes ? 60u : 1u) == seconds) {
            item24 = heldCount;
            item25 = heldUnit == kUnitMinutes ? kUnitMinutes : kUnitSeconds;
        }
        const uint8_t flags = settings.U8(se::kFlags);
        const auto item11 = static_cast<uint8_t>((byteItem(11) & ~1u) |
                                                 ((flags & (se::kFlagOption | se::kFlagOption2)) != 0 ? 1u : 0u));
        // The slots to use: whole readings of every logging channel, never more than the memory holds.
        const uint64_t whole = uint64_t{logging} * (capacity / logging);
        const uint16_t bits = settings.U16(se::kBits);
        uint64_t slots = 0;
        if ((flags & se::kFlagWrap) != 0) {
            slots = whole;
            startFlags |= kStartWrap;
        } else {
            startFlags &= static_cast<uint8_t>(~kStartWrap);
            if ((bits & se::kBitPercentage) != 0) {
                const double percentage = settings.F64(se::kPercentage);
                if (percentage >= 100.0) {
                    slots = whole;
                } else if (percentage > 0.0) {
                    slots = static_cast<uint64_t>(std::trunc(static_cast<double>(whole) * percentage * 0.01));
                }
            } else {
                slots = uint64_t{settings.U32(se::kReadings)} * logging;
            }
            if (slots > capacity) {
                slots = whole;
            }
        }
        // The start: the delay byte, and whether the logger waits for the start time.
        uint8_t item45 = 0;
        if ((bits & se::kBitStart) != 0) {
            startFlags = static_cast<uint8_t>((startFlags & kStartKeep) | kStartWanted);
            const uint16_t mode = settings.U16(se::kStartMode);
            if (mode == se::kModeAtTime || mode == se::kModeDelay) {
                startFlags &= static_cast<uint8_t>(~kStartNoTime);
            } else {
                if (mode == se::kModeDelayMinutes) {
                    const DateTimeValue d = settings.Date(se::kStartTime);
                    const uint64_t minutes = uint64_t{d.day} * 1440 + uint64_t{d.hour} * 60 + d.minute + d.second / 60 +
                                             d.milliseconds / 60000;
                    item45 = static_cast<uint8_t>(std::min(minutes, kLongestDelay));
                }
                startFlags |= kStartNoTime;
            }
        } else {
            startFlags &= static_cast<uint8_t>(~kStartWanted);
        }
        const auto item33 = static_cast<uint32_t>(std::min<uint64_t>(slots, 0xFFFF));
        if (!store(item24, 24) || !store(item25, 25) || !store(item11, 11) || !store(item33, 33) ||
            !store(item45, 45)) {
            return fail(kErrorInvalidItem, 24);
        }
    }

    // 13. The password, its switches and the initialised version.
    if (state != nullptr) {
        const uint32_t item40 = (stateWord & kType10PasswordItem40) != 0 ? 1 : 0;
        const uint32_t item15 = (stateWord & kType10PasswordItem15) != 0 ? 1 : 0;
        if (!storeText(state->Password(), 37) || !store(item40, 40) || !store(item15, 15)) {
            return fail(kErrorInvalidItem, 37);
        }
        stateWord &= ~kType10PasswordPending;
    }
    if (!store(InitialisedVersion(), 53)) {
        return fail(kErrorInvalidItem, 53);
    }

    // 14. The battery restart: the logger counts its battery use from 0 again.
    if (VersionMajor() >= 2 && typed.Holds(in::kBatteryRestart, 2) && typed.U16(in::kBatteryRestart) != 0) {
        Type10TagValue battery;
        battery.tag = kTagBattery;
        battery.number = 0;
        if (!AddTagWriteRequest(queued, &battery, 1)) {
            return fail(kErrorNone);
        }
    }

    // 15. The time zone, then the stop that comes before any write.
    if (clockWanted) {
        const platform::ZoneInformation zone = platform::CurrentZone();
        const int32_t item51 = zone.bias / 30;
        if (!store(static_cast<uint32_t>(item51), 51) || !store(zone.daylight ? 1u : 0u, 50) || !store(1, 49)) {
            return fail(kErrorInvalidItem, 51);
        }
    }
    {
        Type10TagValue stop[2];
        stop[0].tag = kTagFlags;
        stop[1].tag = kTagClear;
        if (!AddTagWriteRequest(queued, stop, 2)) {
            return fail(kErrorNone);
        }
    }

    // 16. The changed bytes the logger lets the computer write.
    if (found) {
        const uint8_t* now = cfg.Data();
        const uint8_t* was = base.Data();
        for (const WritableRange& range : kWritable) {
            uint32_t at = range.first;
            while (at <= range.last) {
                if (now[at] == was[at]) {
                    ++at;
                    continue;
                }
                uint32_t end = std::min(range.last + 1, at + kLongestRun);
                while (end > at + 1 && now[end - 1] == was[end - 1]) {
                    --end;
                }
                for (uint32_t piece = at; piece < end;) {
                    const uint32_t stop = std::min(end, (piece / kWriteBoundary + 1) * kWriteBoundary);
                    if (!AddMemoryWrite(queued, piece, now + piece, stop - piece)) {
                        return fail(kErrorNone);
                    }
                    piece = stop;
                }
                at = end;
            }
        }
    }

    // 17. The clock.
    std::vector<uint8_t> heldClock;
    const bool clockHeld = HeldTag(held, kTagClock, heldClock) && heldClock.size() >= 7;
    if (clockWanted) {
        Type10TagValue clock;
        clock.tag = kTagClock;
        if (connection_ != nullptr && (connection_->parameters.kind & kConnectionClassSerial) != 0) {
            const uint16_t mode = static_cast<uint16_t>((status.U16(st::kBits) & st::kBitClockMode) >> 4);
            clockMode_ = mode;
            if (mode == kClockLocal) {
                clockOffset_ = platform::CurrentZone().offsetSeconds;
            } else if (mode == kClockUtc) {
                clockOffset_ = 0;
            } else {
                const int64_t ahead = status.Date(st::kClock).SecondsBetween(utcNow);
                // A clock further off than an offset reaches (about 68 years either way) is refused: held at
                // the offset's end, the logger would be set to a time other than the one asked for.
                if (ahead < INT32_MIN || ahead > INT32_MAX) {
                    return fail(kErrorInvalidItem);
                }
                clockOffset_ = static_cast<int32_t>(ahead);
            }
        } else {
            clock.time = status.Date(st::kClock);
            clock.timeGiven = true;
        }
        if (!AddTagWriteRequest(queued, &clock, 1)) {
            return fail(kErrorNone);
        }
    } else if (clockHeld) {
        Type10TagValue clock;
        clock.tag = kTagClock;
        if (!AddTagWriteRequest(queued, &clock, 1)) {
            return fail(kErrorNone);
        }
    }

    // 18. The start time.
    if (settings.Present()) {
        // A start time or delay counts only when a start is asked for: a record read back from a logger that
        // has started long ago still names its (past) start time.
        const bool startAsked = (settings.U16(se::kBits) & se::kBitStart) != 0;
        const uint16_t mode = startAsked ? settings.U16(se::kStartMode) : 0;
        Type10TagValue start;
        start.tag = kTagStart;
        start.timeGiven = true;
        bool send = false;
        if ((mode & se::kModeAtTime) != 0 || (mode & se::kModeDelay) != 0) {
            DateTimeValue present{};
            if (!GetClock(&present)) {
                return fail(kErrorNone);
            }
            if ((mode & se::kModeAtTime) != 0) {
                start.time = settings.Date(se::kStartTime);
                DateTimeValue earliest = present;
                if (!earliest.AddMinutes(1) || !(earliest < start.time)) {
                    return fail(kErrorValueMismatch);
                }
            } else {
                start.time = present;
                if (!AddDelay(start.time, settings.Date(se::kStartTime))) {
                    return fail(kErrorBadArgument);
                }
            }
            send = true;
        } else {
            std::vector<uint8_t> heldStart;
            if (HeldTag(held, kTagStart, heldStart)) {
                if (!StartIsMinuteCount()) {
                    if (heldStart.size() >= 7 &&
                        std::any_of(heldStart.begin(), heldStart.begin() + 7, [](uint8_t b) { return b != 0; })) {
                        start.time = DecodeTagTime(heldStart.data());
                        send = true;
                    }
                } else if (heldStart.size() >= 4 && clockHeld) {
                    // The start the logger holds counts minutes from its clock as it was read.
                    start.time = DecodeTagTime(heldClock.data());
                    const uint32_t minutes = platform::LoadBE32(heldStart.data());
                    send = start.time.AddMinutes(static_cast<int32_t>(std::min<uint32_t>(minutes, INT32_MAX)));
                }
            }
        }
        if (send && !AddTagWriteRequest(queued, &start, 1)) {
            return fail(kErrorNone);
        }
    }

    // 19. The start flags, and the restart that starts logging with all of it.
    {
        Type10TagValue flags;
        flags.tag = kTagFlags;
        flags.number = startFlags;
        if (!AddTagWriteRequest(queued, &flags, 1) || !AddRestartRequest(queued)) {
            return fail(kErrorNone);
        }
    }

    // Everything is made: hand it over.
    for (uint32_t which : {BlockListSet::kReplies, BlockListSet::kRequests, BlockListSet::kExpected}) {
        BlockList* from = queued.List(which);
        BlockList* to = lists.List(which);
        if (from == nullptr || to == nullptr) {
            return fail(kErrorObjectMissing);
        }
        for (const ByteBuffer& block : *from) {
            if (!to->AppendBlock(block)) {
                return fail(kErrorOutOfMemory, block.Length());
            }
        }
    }
    if (state != nullptr) {
        state->SetStatusBits(stateWord);
    }
    return true;
}

} // namespace kx
