/*
 * Turns the configuration area, with the data area when usable, into channel objects that the
 * device state owns. BuildChannels empties the slots, settles the data-record flag, the channel
 * count and the mask, then calls MakeChannel in index order, since the second channel looks at the
 * finished first one and may store a calibration point in it. MakeChannel picks one form per
 * channel, fills its settings, and ends with steps common to all forms: options, kind word and
 * unit. A channel that cannot be made is reported and comes back null, which stops the build.
 */
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/type1/Type1DecodeRun.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"

#include <cmath>
#include <cstdio>
#include <new>

// The channel objects of a type-1 logger, built from its configuration area (and its data area, when it
// has one). The first channel is a temperature sensor by its 4-bit sensor code (item 12) or, with the
// extended code 15, a temperature channel with its own range (code 2) or a linear value (code 1); the
// second is a counter on loggers that answer capability 36, a humidity channel with its calibration
// record and point tables on those that answer capability 15, and otherwise a sensor like the first.
namespace kx {

using type1decode::AskCapability;
using type1decode::Item;
using type1decode::ItemBytes;

namespace {

// The channel's kind word (the instrument's type code) of the kinds built here.
constexpr uint16_t kKindWordCounter = 19;
constexpr uint16_t kKindWordHumidity = 3;
// The factory kind of a sensor temperature channel: the table channel of the twelve-type sensor set, whose
// device codes are the logger's 4-bit sensor codes.
constexpr uint16_t kTableForm = 2;
// Channel options: 1 the channel measures its sensor alone, 2 it shares the sensor byte with the other.
constexpr uint32_t kOptionAlone = 1;
constexpr uint32_t kOptionShared = 2;
// The references of the two point tables of a humidity channel.
constexpr double kPointReference0 = -2.8125;
constexpr double kPointReference1 = -2.5625;

// Decimal places of a value range: the most that a 16-bit signed count of it can carry.
int16_t RangeDecimals(double lower, double upper) {
    // The limits are those of a signed 16-bit count divided by 10000, 1000, 100 and 10. A range of
    // -40 to 85 fails the first two tests and passes the third, so it gives 2: 85 is then the
    // count 8500.
    if (lower >= -3.2768 && upper <= 3.2767) {
        return 4;
    }
    if (lower >= -32.768 && upper <= 32.767) {
        return 3;
    }
    if (lower >= -327.68 && upper <= 327.67) {
        return 2;
    }
    if (lower >= -3276.8) {
        return upper > 3276.7 ? 0 : 1;
    }
    return 0;
}

// Digits a display of four places shows behind the point.
int16_t DisplayPrecision(double lower, double upper) {
    // Written as a negation so that a NaN limit also ends here, along with an empty or reversed
    // range.
    if (!(lower < upper)) {
        return 0;
    }
    if (lower >= -9.999 && upper <= 9.999) {
        return 3;
    }
    if (lower >= -99.99 && upper <= 99.99) {
        return 2;
    }
    if (lower >= -999.9 && upper <= 999.9) {
        return 1;
    }
    return 0;
}

// Callers pass the exponent negated to scale a raw count down: an exponent of 2 gives a factor of
// 0.01.
double TenToThe(int exponent) {
    return std::pow(10.0, exponent);
}

// The two-digit calibration years of the 1900s start here.
constexpr int kCenturyTurn = 80;

// Two BCD digits, or -1 when either nibble is not a digit.
int FromBcd(uint8_t byte) {
    // 0x31 gives 31, while 0x1A gives -1, because its low nibble is 10.
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

} // namespace

// Returns false at the first channel that cannot be made; the channels before it stay in the state
// and are counted. The configuration is not just read: falling back to one channel sets options in
// it.
bool Type1Model::BuildChannels(Type1DeviceState& state, ByteBuffer& configuration, ByteBuffer* dataArea) {
    // All slots are emptied before anything is read, so a build that fails cannot leave channels
    // of an earlier configuration behind.
    for (uint32_t i = 0; i < Type1DeviceState::kChannelSlots; ++i) {
        state.SetOwned(i, nullptr);
    }
    state.SetChannelCount(0);

    // A data area that does not hold its record counts as absent.
    if (dataArea != nullptr && !CheckDataAreaRecord(*dataArea)) {
        dataArea = nullptr;
    }

    // Status bit 2: a data-area record is present.
    state.SetFlags(state.Flags() & ~kType1FlagDataRecord);
    bool dataRecord = false;
    // Item 42 decides alone whenever it can be had, even when it is zero; the data area is
    // consulted only when the item is missing.
    if (const auto item42 = Item<uint32_t>(*this, configuration, 42, 0)) {
        dataRecord = *item42 != 0;
    } else if (dataArea != nullptr && AskCapability(*this, 16).holds) {
        // With capability 17 as well, item 51 has an inverted sense: nonzero means no record, and
        // zero or a missing item means there is one. Without capability 17 the usable data area is
        // enough.
        if (AskCapability(*this, 17).holds) {
            const auto item51 = Item<uint32_t>(*this, *dataArea, 51, 0);
            dataRecord = !(item51 && *item51 != 0);
        } else {
            dataRecord = true;
        }
    }
    if (dataRecord) {
        state.SetFlags(state.Flags() | kType1FlagDataRecord);
    }

    // The channel count.
    const type1decode::Capability count38 = AskCapability(*this, 38);
    // A capability that does not hold counts as 0, which leads to the single-channel case below
    // unless capability 15 or 36 fixes the count at two.
    uint32_t count = count38.holds ? count38.value : 0;
    if (AskCapability(*this, 15).holds || AskCapability(*this, 36).holds) {
        count = 2;
    } else {
        const auto item64 = Item<uint32_t>(*this, configuration, 64, 0);
        // A nonzero item 64 overrides the count of capability 38. Option 4 is set for channel 0
        // and cleared for channel 1, so that the mask read from it below agrees with the single
        // channel.
        if ((item64 && *item64 != 0) || count == 0 || count > 2) {
            count = 1;
            SetOption(configuration, 4, 1, 0);
            SetOption(configuration, 4, 0, 1);
        }
    }
    count = std::min<uint32_t>(count, Type1DeviceState::kChannelSlots);

    // Bit 0 stands for channel 0 and bit 1 for channel 1, so both together give 3. A mask of 0 is
    // stored as 1, so the state does not end up with no channel selected.
    uint16_t mask = static_cast<uint16_t>((FlagOption(configuration, 4, 1) != 0 ? 2u : 0u) |
                                          (FlagOption(configuration, 4, 0) != 0 ? 1u : 0u));
    state.SetChannelMask(mask == 0 ? 1 : mask);

    for (uint32_t index = 0; index < count; ++index) {
        Channel* previous = index == 1 ? state.ChannelAt(0) : nullptr;
        std::unique_ptr<Channel> channel = MakeChannel(configuration, index, previous, dataRecord, dataArea);
        if (!channel) {
            return false;
        }
        // The slot takes over ownership here, and the count is raised only afterwards, so it
        // covers just the slots already filled.
        state.SetOwned(index, channel.release());
        state.SetChannelCount(static_cast<uint16_t>(index + 1));
    }
    return true;
}

// `previous` is null for channel 0 and the finished channel 0 for channel 1; it stays owned by the
// state. `readingsFlag` says whether a data-area record is present and decides where a temperature
// channel's unit comes from.
std::unique_ptr<Channel> Type1Model::MakeChannel(ByteBuffer& configuration, uint32_t channel, Channel* previous,
                                                 bool readingsFlag, ByteBuffer* dataArea) {
    // A missing item leaves 0xFFFF, so both nibbles read as 15. The extended branch takes neither
    // code 1 nor 2 from that and reports a sensor error.
    const uint16_t sensorByte = Item<uint16_t>(*this, configuration, 11, 0).value_or(0xFFFF);
    const bool capability15 = AskCapability(*this, 15).holds;
    const bool capability36 = AskCapability(*this, 36).holds;
    const bool dual = capability15 || Item<uint32_t>(*this, configuration, 0, 0).value_or(0) != 0;

    bool optionFlag = false;
    uint16_t code = sensorByte & 0x0F;
    if (channel != 0 || dual) {
        optionFlag = true;
        // The low nibble belongs to channel 0 and the high nibble to channel 1: 0x2F gives code 15
        // for the first and 2 for the second.
        code = channel == 0 ? (sensorByte & 0x0F) : ((sensorByte >> 4) & 0x0F);
    }

    auto failSensors = [this]() -> std::unique_ptr<Channel> {
        ReportError(connection_, kErrorSensors);
        return nullptr;
    };
    auto make = [this](uint16_t type, uint16_t kind) -> std::unique_ptr<Channel> {
        std::unique_ptr<Channel> made = ChannelFactory(connection_, type, kind);
        // An error already pending is kept; out of memory is reported only when nothing else
        // explains the missing object.
        if (!made && PendingError(connection_) == 0) {
            ReportError(connection_, kErrorOutOfMemory, 48);
        }
        return made;
    };

    std::unique_ptr<Channel> object;
    uint16_t kindWord = 0;

    // With capability 36 the second channel is a counter whatever its own nibble holds, but the
    // first channel's nibble must be 15.
    if (capability36 && channel != 0) {
        // The counter input of a generation-4 logger.
        if ((sensorByte & 0x0F) != 15) {
            return failSensors();
        }
        if (!CheckSettingsChecksum(configuration)) {
            // The report does not stop the build: the counter is still made from the settings as
            // they stand.
            ReportError(connection_, kErrorFamilyItemCheck);
        }
        object = make(kChannelCounter, 1);
        if (!object) {
            return nullptr;
        }
        object->SetUnit(kUnitRawCounts);
        object->SetBits(16);
        object->SetSetting(7, Item<uint16_t>(*this, configuration, 69, channel).value_or(0));
        uint32_t interval = 1;
        // Setting 10 gets an interval of 1 when the call fails, whatever it wrote before failing.
        if (!SampleInterval(&interval, configuration)) {
            interval = 1;
        }
        object->SetSetting(10, interval);
        // Traced with exponent 2 and item 72 at 5000: the scale is 0.01 and the high limit 50.
        // That passes the 65.535 test, so places is 3, setting 4 becomes 5 and setting 5 becomes
        // 2.
        const int exponent = Item<int16_t>(*this, configuration, 36, channel).value_or(0);
        const double scale = TenToThe(-exponent);
        const double high = Item<uint16_t>(*this, configuration, 72, channel).value_or(0) * scale;
        object->SetSetting(11, high);
        object->SetSetting(14, Item<uint16_t>(*this, configuration, 73, channel).value_or(0) * scale);
        const uint16_t item75 = Item<uint16_t>(*this, configuration, 75, channel).value_or(0);
        object->SetSetting(18, item75);
        object->SetSetting(13, item75);
        kindWord = kKindWordCounter;
        int16_t places = 0;
        // These limits are 65535 with four to one decimals, the unsigned counterpart of
        // RangeDecimals, as the counter is 16 bits wide and starts at zero.
        if (high <= 6.5535) {
            places = 4;
        } else if (high <= 65.535) {
            places = 3;
        } else if (high <= 655.35) {
            places = 2;
        } else if (high <= 6553.5) {
            places = 1;
        }
        object->SetSetting(4, exponent + places);
        object->SetSetting(5, high <= 9.999 ? 3 : (high <= 99.99 ? 2 : (high <= 999.9 ? 1 : 0)));
    } else if (channel == 0 || !capability15) {
        const auto item12 = Item<uint16_t>(*this, configuration, 12, channel);
        if (!item12) {
            return failSensors();
        }
        // Codes 0 to 14 go straight to the table channel as its subcode; a code the channel
        // refuses is a sensor error.
        if (*item12 < 15) {
            object = make(kChannelTemperature, kTableForm);
            if (!object) {
                return nullptr;
            }
            if (!object->SetSubcode(*item12)) {
                return failSensors();
            }
        } else {
            // The extended sensor: its settings record says what it is.
            if (!CheckSettingsChecksum(configuration)) {
                ReportError(connection_, kErrorFamilyItemCheck);
            }
            const double lowerRaw = Item<int32_t>(*this, configuration, 88, channel).value_or(0);
            const double upperRaw = Item<int32_t>(*this, configuration, 40, channel).value_or(0);
            double lower = 0.0;
            double upper = 0.0;
            int16_t places = 0;
            // With capability 36, codes 1 and 2 both become a table channel with subcode 15. The
            // limits read above are not used for it, and settings 4 and 5 are left alone below.
            if (capability36 && (code == 1 || code == 2)) {
                object = make(kChannelTemperature, kTableForm);
                if (!object) {
                    return nullptr;
                }
                if (!object->SetSubcode(15)) {
                    return failSensors();
                }
            } else if (code == 2) {
                object = make(kChannelThermocouple, 0);
                if (!object) {
                    return nullptr;
                }
                const uint16_t unit = Item<uint32_t>(*this, configuration, 84, channel).value_or(0) != 0
                                          ? kScaleFahrenheit
                                          : kScaleCelsius;
                // The raw limits are in Celsius and are converted before they are stored. With
                // item 84 set, -40 to 85 becomes -40 to 185 Fahrenheit, which gives 2 places and a
                // display precision of 1.
                lower = lowerRaw;
                upper = upperRaw;
                ConvertTemperature(lower, kScaleCelsius, unit);
                ConvertTemperature(upper, kScaleCelsius, unit);
                object->SetSetting(10, lower);
                object->SetSetting(7, upper);
                // Item 83 counts only when item 85 is nonzero; a value the channel refuses then
                // fails the whole channel.
                if (Item<uint32_t>(*this, configuration, 85, channel).value_or(0) != 0) {
                    const uint16_t item83 = Item<uint16_t>(*this, configuration, 83, channel).value_or(0);
                    if (!object->PutSetting(11, &item83)) {
                        return failSensors();
                    }
                }
                places = RangeDecimals(lower, upper);
            } else if (code == 1) {
                object = make(kChannelRawCount, 0);
                if (!object) {
                    return nullptr;
                }
                object->SetUnit(kUnitRawCounts);
                const int exponent = Item<int16_t>(*this, configuration, 36, channel).value_or(0);
                lower = lowerRaw * TenToThe(-exponent);
                upper = upperRaw * TenToThe(-exponent);
                object->SetSetting(10, lower);
                object->SetSetting(7, upper);
                // The raw range is measured, so the exponent is added on top. Raw limits -400 to
                // 850 with exponent 1 are the values -40 to 85: the raw range gives 1, the sum is
                // 2. An empty or reversed raw range contributes nothing.
                places = static_cast<int16_t>(exponent + (lowerRaw < upperRaw ? RangeDecimals(lowerRaw, upperRaw) : 0));
            } else {
                return failSensors();
            }
            if (object->GetChannelType() != kChannelTemperature) {
                object->SetSetting(4, places);
                object->SetSetting(5, DisplayPrecision(lower, upper));
            }
        }
    } else {
        // The humidity channel of a logger with two sensors on one settings record.
        if (!CheckSettingsChecksum(configuration)) {
            // Unlike the other forms, which report a bad checksum and carry on, this one stops
            // before any calibration data is read.
            ReportError(connection_, kErrorRecordMissing);
            return nullptr;
        }
        object = make(kChannelHumidity, 0);
        if (!object) {
            return nullptr;
        }
        char record[kItemOutCapacity];
        // Stays 0 when item 44 is missing, so a logger without that record also passes the test
        // that shares the point with the temperature channel.
        uint8_t calibrationByte = 0;
        if (ItemBytes(*this, configuration, 44, channel, record)) {
            // Day, month and year in BCD, the version, the calibration byte and one more, a word.
            const uint8_t version = static_cast<uint8_t>(record[3]);
            if (version > 1) {
                char context[8];
                std::snprintf(context, sizeof context, "%hu", static_cast<unsigned short>(version));
                ReportError(connection_, kErrorFormatCount, 0, context);
                return nullptr;
            }
            // A digit that is not BCD comes back as -1 and fails the range test. A bad date costs
            // only the calibration date; the channel is still built.
            const int day = FromBcd(static_cast<uint8_t>(record[0]));
            const int month = FromBcd(static_cast<uint8_t>(record[1]));
            const int year = FromBcd(static_cast<uint8_t>(record[2]));
            if (year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
                DateTimeValue date{};
                // Two digits of the year: 80 to 99 are the 1900s (89 is 1989), the rest the 2000s.
                date.year = static_cast<uint16_t>(year + (year < kCenturyTurn ? 2000 : 1900));
                date.month = static_cast<uint16_t>(month);
                // Year and month must be set first, because the length of the month depends on
                // them: 31 April is stored as 30 April.
                date.day = static_cast<uint16_t>(std::min<int>(day, date.DaysInMonth()));
                object->SetCalibrationDate(date);
            }
            calibrationByte = static_cast<uint8_t>(record[4]);
        }
        // Declared outside the loop because its last content is used afterwards: it then holds the
        // second table, the one with reference -2.5625.
        CalibrationPoint point{};
        for (uint32_t table = 0; table < 2; ++table) {
            char bytes[kItemOutCapacity];
            if (!ItemBytes(*this, configuration, 45, table, bytes)) {
                return failSensors();
            }
            PointTable points;
            points.reference = table == 0 ? kPointReference0 : kPointReference1;
            ReadPointTable(points, reinterpret_cast<const uint8_t*>(bytes), object.get());
            point = CalibrationPoint{};
            point.key = points.reference;
            // At most 11 pairs are copied, however many the table reports. The table's values
            // become the counts of the pairs and its abscissas their values.
            point.pairCount = std::min<uint16_t>(points.count, 11);
            for (uint16_t i = 0; i < point.pairCount; ++i) {
                point.pairs[i].count = points.values[i];
                point.pairs[i].value = points.abscissas[i];
            }
            object->StorePoint(point);
        }
        // The second table's point also goes to the first channel, but only if that is a table
        // temperature channel, not a thermocouple or raw count. This needs channel 0 to be
        // finished first.
        if (calibrationByte == 0 && previous != nullptr && previous->GetChannelType() == kChannelTemperature) {
            previous->StorePoint(point);
        }
        object->SetUnit(kScaleRelativeHumidity);
        kindWord = kKindWordHumidity;
    }

    // Common end.
    object->SetOptions(kOptionShared, optionFlag);
    object->SetOptions(kOptionAlone, !optionFlag);
    // Without capability 15 a first channel gets 6 when the sensor byte is shared and 1 when not.
    // A second one gets 5 after a first channel that ended as shared, otherwise 4.
    if (kindWord == 0) {
        if (capability15) {
            kindWord = channel == 0 ? 3 : 2;
        } else if (channel == 0) {
            kindWord = optionFlag ? 6 : 1;
        } else {
            kindWord = previous == nullptr || previous->HasOption(kOptionAlone) ? 4 : 5;
        }
    }
    // The kind word is settled before the switch changes the options. A lone thermocouple
    // therefore keeps kind word 1 although it ends as shared, and a second sensor after it gets 5.
    object->SetTypeCode(kindWord);
    switch (object->GetChannelType()) {
    case kChannelRawCount:
    case kChannelCounter:
        object->SetOptions(kOptionShared, true);
        object->SetOptions(kOptionAlone, false);
        break;
    case kChannelThermocouple:
    case kChannelTemperature: {
        if (object->GetChannelType() == kChannelThermocouple) {
            object->SetOptions(kOptionShared, true);
            object->SetOptions(kOptionAlone, false);
        }
        uint16_t unit = kScaleCelsius;
        // With a data record the unit follows item 26 of the data area, and is Celsius if the area
        // or the item is missing. Without one the configured scale applies, with Celsius in place
        // of a value that is no temperature scale.
        if (readingsFlag) {
            const uint32_t item26 = dataArea != nullptr ? Item<uint32_t>(*this, *dataArea, 26, channel).value_or(0) : 0;
            unit = item26 != 0 ? kScaleFahrenheit : kScaleCelsius;
        } else {
            const uint16_t scale = GetOptionsSettings().api.temperatureScale;
            unit = IsTemperatureScale(scale) ? scale : kScaleCelsius;
        }
        object->SetUnit(unit);
        break;
    }
    // Nothing is left to do here: the unit was set to relative humidity in the channel's own
    // branch.
    case kChannelHumidity:
        break;
    default:
        return failSensors();
    }
    return object;
}

} // namespace kx
