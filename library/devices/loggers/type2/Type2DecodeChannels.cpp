// The type-2 decode's channels: the channel definitions by tag (81 to 89), the layout-2 channel table of the
// configuration page, the completion of the table after the last block, the channel records, and the
// current value of a channel.
#include "core/base/ErrorCodes.h"
#include "core/base/Language.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/FlagToIndex.h"
#include "core/settings/OptionsSettings.h"
#include "core/text/ReportTexts.h"
#include "devices/loggers/type2/Type2Clock.h"
#include "devices/loggers/type2/Type2DecodeRun.h"
#include "devices/loggers/type2/Type2Readings.h"

#include <cmath>
#include <memory>

namespace kx {

using type2decode::Record;
using namespace type2decode;

namespace {

constexpr uint16_t kKindRaw = kChannelRawCount;      // 1
constexpr uint16_t kKindHumidity = kChannelHumidity; // 2
constexpr uint16_t kKindCounter = kChannelCounter;   // 4
constexpr uint16_t kKindTemperature = kChannelTemperature;
constexpr uint16_t kKindThermocouple = kChannelThermocouple;
// The counter branch of DefineChannel adds this bit to the channel's kind flags. It lies apart
// from the low bits, which stand for one record slot each.
constexpr uint16_t kCounterInput = 0x8000;
// Pair mark of a humidity channel that has a channel before it, which is marked 1 in turn.
// NameChannels tests for this value to decide whether an entry is hidden.
constexpr uint16_t kSecondOfPair = 0xFFFF;
// The channel classes of the type-2 family (the factory's type, made with kind 2).
constexpr uint16_t kClassTable = kChannelTemperature;
constexpr uint16_t kClassHumidity = kChannelHumidity;
constexpr uint16_t kClassCounter = kChannelCounter;
constexpr uint16_t kClassComposite = kChannelComposite;
constexpr uint16_t kFamily = 2;

// Where the channel entry's texts start, below version 3 and from it; the last fixed byte before them.
constexpr uint32_t kNamesAtOld = 18;
// This also sizes the array of fixed bytes in DefineChannel, so it must stay at least as large as
// kNamesAtOld and reach past b[27], the last byte read there.
constexpr uint32_t kNamesAtNew = 28;

// The cast gives the 16 bits their sign: the bytes FF 9C load as 65436 and come back as -100.
int16_t SignedBe16(const uint8_t* b) {
    return static_cast<int16_t>(platform::LoadBE16(b));
}

// The decimals of a range: the first of the symmetric ranges that holds both ends adds its decimals to the
// exponent. Each end is first taken back to the tag's own scale (x 10^e) and held to nine decimals, so that
// the powers of ten do not move an end across a boundary; a boundary belongs to the smaller range.
int16_t DecimalsOfRange(double lower, double upper, int e) {
    // With e = 1 and stored ends 0 and 25 the caller passes 0.0 and 2.5, and this gives 0 and 25
    // again. They fit the second range (32.767), so the result is 1 + 4 - 1 = 4 decimals, and 2.5
    // is held as 25000, which still fits a signed 16-bit value.
    const auto back = [e](double value) { return std::round(value * TenToThe(e) * 1e9) / 1e9; };
    lower = back(lower);
    upper = back(upper);
    // An empty or reversed range says nothing about the size of the values, so the exponent stands
    // alone. The negated test also sends a NaN end this way.
    if (!(lower < upper)) {
        return static_cast<int16_t>(e);
    }
    static constexpr double kTops[4] = {3.2767, 32.767, 327.67, 3276.7};
    static constexpr double kBottoms[4] = {-3.2768, -32.768, -327.68, -3276.8};
    for (int i = 0; i < 4; ++i) {
        if (lower >= kBottoms[i] && upper <= kTops[i]) {
            return static_cast<int16_t>(e + 4 - i);
        }
    }
    return static_cast<int16_t>(e);
}

// The unsigned counterpart of DecimalsOfRange, for counters, whose values start at 0 and may use
// all 16 bits. With e = 0 a span of 100 passes 6.5535 and 65.535 and stops at 655.35, giving 2
// decimals: 10000 fits in 65535, while three decimals would need 100000.
int16_t DecimalsOfSpan(double span, int e) {
    const double s = std::round(span * TenToThe(e) * 1e9) / 1e9;
    static constexpr double kTops[4] = {6.5535, 65.535, 655.35, 6553.5};
    for (int i = 0; i < 4; ++i) {
        if (s <= kTops[i]) {
            return static_cast<int16_t>(e + 4 - i);
        }
    }
    return static_cast<int16_t>(e);
}

// A channel before a humidity or counter channel that measures raw counts shows its temperature only.
void HideAllButTemperature(Channel* previous) {
    if (previous != nullptr && (previous->Kinds() & kKindRaw) != 0) {
        // The hidden mask changes what the channel may show, so the current kind is selected again
        // after it. Keep the two calls in this order.
        previous->SetHiddenKinds(static_cast<uint16_t>(previous->Kinds() & ~kKindTemperature));
        previous->SelectKind(previous->CurrentKind());
    }
}

} // namespace

// Turns one tag entry into the channel at this number. It checks the entry, makes a channel object
// when the sensor type calls for one, sets decimals, slots and texts on it, and last fills the
// caller's channel and value records. False means that Fail has been called; an empty entry or a
// number without a channel is not an error and returns true.
bool Type2Model::DefineChannel(DecodeRun& run, uint32_t number, const uint8_t* entry, uint32_t words) {
    // entry[2] is the entry's first data byte; the entry holds entry[2] to entry[1 + 2 * words].
    const uint32_t dataEnd = 2 + 2 * words;
    // dataEnd is the index one past the entry's last byte, so offsets into the entry compare with
    // it directly.
    Type2DeviceState* state = run.state;
    if (state == nullptr || dataEnd < 3 || entry[2] == 0) {
        return true; // no channel at this number: the table stays as it was
    }
    // The two counted texts must lie inside the entry; so must the fixed bytes before them.
    const uint32_t namesAt = VersionMajor() > 2 ? kNamesAtNew : kNamesAtOld;
    // The order of the three tests matters: the first makes sure that both count bytes can exist
    // and keeps the unsigned subtractions from wrapping, and the second that the unit's count byte
    // lies inside. With namesAt 18 and 12 words, dataEnd is 26: a name of 6 bytes puts the unit's
    // count at 25 and leaves room for a unit of 0 bytes.
    if (dataEnd < namesAt + 2 || entry[namesAt] > dataEnd - namesAt - 2 ||
        entry[namesAt + 1 + entry[namesAt]] > dataEnd - (namesAt + 2 + entry[namesAt])) {
        Fail(kErrorChecksum);
        return false;
    }
    // The fixed bytes by their numbers; those that only some sensor types use (b18 to b27) read 0 where an
    // older logger's entry holds its texts instead.
    uint8_t b[kNamesAtNew] = {};
    // The copy starts at entry[0], so an index into b is the same as an index into the entry, and
    // b[2] is the first data byte.
    std::memcpy(b, entry, namesAt);
    // The rebuild request is used up by the first valid entry. If the bit stayed set, each
    // following entry would clear the state again.
    if ((modeFlags_ & kModeRebuildChannels) != 0) {
        state->ClearFlags();
        modeFlags_ = static_cast<uint16_t>(modeFlags_ & ~kModeRebuildChannels);
    }
    const bool wide = QueryCapability(44, nullptr);
    const uint8_t typeCode = b[2];
    // The exponent is a signed four-bit number: 0x2 gives 2 and a scale of 0.01, while 0xF gives 7
    // - 8 = -1 and a scale of 10.
    const int e = (b[4] & 0x07) - ((b[4] & 0x08) != 0 ? 8 : 0);
    const double scale = TenToThe(-e);
    Record record = run.RecordOf(number);
    Channel* previous = number != 0 ? state->ChannelAt(number - 1) : nullptr;

    // The channel object of the sensor type.
    uint16_t channelClass = 0;
    uint16_t subcode = 0;
    // The subcodes do not run in step with the type codes: 16 and 17 give 0 and 1, 18 and 19 give
    // 3 and 2, and 70 to 73 give 4 to 7. A type code outside all these groups makes no object; the
    // channel already at this number, if there is one, is then updated instead.
    if ((typeCode >= 16 && typeCode <= 19) || (typeCode >= 70 && typeCode <= 73)) {
        channelClass = kClassComposite;
        subcode = typeCode == 18 ? 3 : (typeCode == 19 ? 2 : (typeCode >= 70 ? typeCode - 66 : typeCode - 16));
    } else if (typeCode == 24 || typeCode == 25) {
        channelClass = kClassHumidity;
        subcode = typeCode - 24;
    } else if (typeCode >= 61 && typeCode <= 63) {
        channelClass = kClassCounter;
        subcode = typeCode - 61;
    }
    if (channelClass != 0) {
        std::unique_ptr<Channel> made = ChannelFactory(connection_, channelClass, kFamily);
        if (!made) {
            Fail(kErrorOutOfMemory);
            return false;
        }
        // The reference is taken before release() hands the object to the state, because the
        // unique_ptr is empty from then on while the settings below still need the channel.
        Channel& channel = *made;
        state->SetOwned(number, made.release());
        channel.SetSubcodeField(subcode);
        if (channelClass == kClassComposite) {
            const double lower = SignedBe16(b + 12) * scale;
            const double upper = SignedBe16(b + 14) * scale;
            // Both kinds get the same range (setting 10 the lower end, 7 the upper), since the
            // unit text further down can still switch the channel from raw counts to thermocouple.
            // SelectKind comes first so that the settings are written with that kind selected.
            for (const uint16_t kind : {kKindRaw, kKindThermocouple}) {
                channel.SelectKind(kind);
                channel.SetSetting(10, lower);
                channel.SetSetting(7, upper);
                if (kind == kKindRaw) {
                    channel.SetSetting(8, VersionMajor() == 2 && VersionMinor() == 5 ? 1 : 0);
                }
            }
        } else if (channelClass == kClassHumidity) {
            channel.SetDisplayCode(subcode == 0 ? 3 : 15);
            if (previous != nullptr) {
                previous->SetDisplayCode(previous->HasKindValue(1) ? 2 : (subcode == 0 ? 18 : 2));
                HideAllButTemperature(previous);
            }
        } else {
            channel.SetDisplayCode(static_cast<uint16_t>(subcode + 19));
            channel.AddKindFlags(kCounterInput);
            const uint16_t divisor = platform::LoadBE16(b + 26);
            // A stored divisor of 0 becomes 1, which leaves the count unchanged where it is
            // divided.
            channel.SetSetting(7, divisor != 0 ? divisor : 1);
            // Byte 24 holds three fields. For example 0x4B gives 3 in the low three bits (setting
            // 15), unit code 1 in the next three, so 60 seconds, and 1 in the top two (setting
            // 13).
            channel.SetSetting(15, b[24] & 0x07);
            // The flag is dropped first and comes back for unit code 4, where the time unit is the
            // logging interval itself. A record reused from an earlier decode thus does not keep
            // the old flag.
            record.Bits16(kChannelFlags, kChannelOffsetZero, false);
            uint32_t unit = 1;
            switch ((b[24] >> 3) & 0x07) {
            case 0:
                unit = 1;
                break;
            case 1:
                unit = 60;
                break;
            case 2:
                unit = 3600;
                break;
            case 3:
                unit = 86400;
                break;
            case 4:
                unit = loggingInterval_;
                record.Bits16(kChannelFlags, kChannelOffsetZero, true);
                break;
            default:
                break; // a unit code the logger does not define: seconds
            }
            channel.SetSetting(10, loggingInterval_);
            channel.SetSetting(17, unit);
            channel.SetSetting(13, b[24] >> 6);
            const uint16_t low = platform::LoadBE16(b + 12);
            // A stored 0 counts as 1 before scaling, so this setting is one step of the scale at
            // least. Both counter ends are read unsigned, unlike the range of the composite
            // channels.
            channel.SetSetting(14, (low != 0 ? low : 1) * scale);
            channel.SetSetting(11, platform::LoadBE16(b + 14) * scale);
            HideAllButTemperature(previous);
        }
    }
    // Fetched again from the state so that the steps below serve a channel made just now as well
    // as one that was there before.
    Channel* channel = state->ChannelAt(number);
    if (channel == nullptr) {
        return true;
    }

    // Decimals: the exponent for temperatures and humidity, the range's own for raw counts and counters.
    if ((channel->Kinds() & kKindTemperature) != 0) {
        channel->SelectKind(kKindTemperature);
        channel->SetSetting(4, e);
    }
    if ((channel->Kinds() & kKindHumidity) != 0) {
        channel->SelectKind(kKindHumidity);
        channel->SetSetting(4, e);
        if (previous != nullptr) {
            channel->SetPairMark(kSecondOfPair);
            previous->SetPairMark(1);
        }
    }
    if ((channel->Kinds() & kKindRaw) != 0) {
        channel->SelectKind(kKindRaw);
        // This reads back the range stored in settings 10 and 7, so it has to come after the
        // composite branch has set them.
        channel->SetSetting(4, DecimalsOfRange(channel->SettingValue(10), channel->SettingValue(7), e));
    } else if ((channel->Kinds() & kKindCounter) != 0) {
        channel->SelectKind(kKindCounter);
        channel->SetSetting(4, DecimalsOfSpan(channel->SettingValue(11), e));
    }

    channel->SetTypeCode(typeCode);
    channel->SetSubcode(b[3]);
    channel->SetOption(b[5]);
    // From here on subcode is what the channel reports after taking b[3], no longer the value
    // derived from the type code. The pair value, the display code and the record's flag bits
    // below all use this one.
    subcode = channel->Subcode();

    // Where the channel lies in a sample.
    const uint16_t width = sampleWidth_;
    // The entry's slots are held to the sample width, with first above last. For a width of 12,
    // stored values 14 (last) and 16 (first) become 11 and 12, which leaves one bit. A width of 0
    // sets first to 0xFFFF, which the bit count below tests for. Without capability 44 the channel
    // takes the whole sample.
    if (wide) {
        channel->SetMemoryWindow(platform::LoadBE16(b + 20), platform::LoadBE16(b + 18));
        uint16_t last = b[22];
        uint16_t first = b[23];
        if (width == 0) {
            first = 0xFFFF;
        } else if (first > width) {
            first = width;
        }
        if (width <= last) {
            last = width != 0 ? static_cast<uint16_t>(width - 1) : 0;
        }
        channel->SetFirstSlot(first);
        channel->SetLastSlot(last);
    } else {
        channel->SetFirstSlot(width);
        channel->SetLastSlot(0);
    }
    const uint16_t first = channel->FirstSlot();
    const uint16_t last = channel->LastSlot();
    channel->SetBits(first != 0xFFFF && first > last ? static_cast<uint16_t>(first - last) : width);

    // The pair value: 1 the channel measures alone, 2 it shares its sensor.
    uint16_t pair = 1;
    if ((channel->Kinds() & kKindCounter) != 0) {
        pair = 2;
    } else if (channel->CurrentKind() != kKindHumidity || number == 0) {
        pair = subcode == 0 ? 1 : 2;
        channel->SetDisplayCode(subcode == 0 ? 14 : static_cast<uint16_t>(subcode + 6));
    }
    // The pair value is 1 or 2, so exactly one of the two is enabled.
    channel->SetEnable(1, (pair & 1) != 0);
    channel->SetEnable(2, (pair & 2) != 0);

    // The name and the unit text; a unit that names a temperature scale with a thermocouple's range makes the
    // channel a thermocouple.
    char name[kChannelNameSize] = {};
    char unit[kChannelSecondUnitSize] = {};
    const uint32_t nameLength = entry[namesAt];
    const uint32_t unitAt = namesAt + 1 + nameLength;
    const uint32_t unitLength = entry[unitAt];
    // The buffers start zeroed and at most size - 1 bytes are copied, so a longer text is cut and
    // still ends with a zero byte.
    std::memcpy(name, entry + namesAt + 1, std::min<uint32_t>(nameLength, sizeof name - 1));
    std::memcpy(unit, entry + unitAt + 1, std::min<uint32_t>(unitLength, sizeof unit - 1));
    channel->SetUnitText(unit);
    if (number < Type2DeviceState::kChannelSlots) {
        run.names[number] = name;
    }
    if (channel->CurrentKind() == kKindRaw) {
        // Only a unit text that names a temperature scale gets further. The range must then start
        // at exactly 0 and end at exactly 500, 1000 or 1300 after the conversion; a near miss
        // leaves the channel measuring raw counts.
        const uint16_t unitScale = Type2TemperatureScaleOfText(unit);
        double lower = channel->SettingValue(10);
        double upper = channel->SettingValue(7);
        if (unitScale != 0) {
            ConvertTemperature(lower, kScaleCelsius, unitScale);
            ConvertTemperature(upper, kScaleCelsius, unitScale);
            if (lower == 0.0 && (upper == 500.0 || upper == 1000.0 || upper == 1300.0)) {
                channel->SelectKind(kKindThermocouple);
            }
        }
    }

    // The caller's channel record.
    if (record.Present()) {
        const uint16_t current = channel->CurrentKind();
        record.U16(kChannelCurrentKind, current);
        record.U16(kChannelKinds, channel->Kinds());
        // The subcode is shifted into its own bits of the flag word, and the other flags stay as
        // the caller or an earlier step left them.
        record.U16(kChannelFlags, static_cast<uint16_t>((record.GetU16(kChannelFlags) & ~kChannelSubcodeBits) |
                                                        ((subcode << 2) & kChannelSubcodeBits)));
        record.U16(kChannelPair, pair);
        record.U16(kChannelPair + 2, pair);
        // A humidity channel passes its pair value on to the record before it, so that both halves
        // of the pair agree. This overwrites what that channel's own entry wrote.
        if (current == kKindHumidity && number != 0) {
            Record before = run.RecordOf(number - 1);
            before.U16(kChannelPair, pair);
            before.U16(kChannelPair + 2, pair);
        }
        record.U16(kChannelDecimals, static_cast<uint16_t>(static_cast<int16_t>(channel->SettingValue(4))));
        // This can set the flag but does not clear it, so a counter whose unit is the logging
        // interval keeps the flag set above.
        if (wide && (b[25] & 0x80) != 0) {
            record.Bits16(kChannelFlags, kChannelOffsetZero, true);
        }
        const bool unsignedValues = (current & kKindCounter) != 0;
        // Counters read the two limits unsigned, other kinds signed; the third value is unsigned
        // for both. With e = 1 the bytes FF 9C are -10.0 as a signed limit and 6543.6 as an
        // unsigned one.
        const auto value = [&](uint32_t at, bool isSigned) {
            return (isSigned ? SignedBe16(b + at) : platform::LoadBE16(b + at)) * scale;
        };
        // Every slot gets the same limits, whichever kind the channel measures. FillChannelRecords
        // later clears the slots of kinds the channel does not have.
        for (uint32_t k = 0; k < kSlotCount; ++k) {
            record.F64(SlotAt(k) + kSlotHigh, value(6, !unsignedValues));
            record.F64(SlotAt(k) + kSlotLow, value(8, !unsignedValues));
            record.F64(SlotAt(k) + kSlotThird, value(10, false));
        }
        record.Text(kChannelName, name, kChannelNameSize);
        record.Text(kChannelSecondUnit, unit, kChannelSecondUnitSize);
    }
    // The count can grow but not shrink here, so entries may arrive in any order of their numbers.
    if (state->ChannelCount() < number + 1) {
        state->SetChannelCount(static_cast<uint16_t>(number + 1));
    }
    Record valueRecord = run.ValueRecordOf(number);
    if (valueRecord.Present()) {
        // SetChannelValue looks the channel up by type code, so this has to follow SetTypeCode and
        // the slot settings.
        SetChannelValue(*state, valueRecord.Bytes(), typeCode, platform::LoadBE16(b + 16), 0);
    }
    return true;
}

// Builds the channels of a layout-2 page from items 24 (sensor code), 25 (sensor), 26 and 27 (high
// and low limit) and 29 (third value). A page without item 24 leaves the state alone. Channels are
// placed from the current channel count on, so a skipped code leaves no gap: codes 1, 99 and 5
// fill two neighbouring places.
bool Type2Model::DecodeChannelTable(DecodeRun& run, ByteBuffer& block) {
    Type2DeviceState* state = run.state;
    if (state == nullptr || HasItem(block, 24, 0) == 0) {
        return true;
    }
    state->ClearFlags();
    const bool newFirmware = part_.VersionMajor() > 2;
    char out[kType2ItemOutCapacity] = {};
    // Copies the formatted item out of the shared buffer. When the item is missing the caller's
    // value stays untouched, which is why the callers set a default first.
    const auto item16 = [&](uint32_t item, uint32_t index, uint16_t& value) {
        if (FormatItem(out, block, item, index) == 0) {
            return false;
        }
        std::memcpy(&value, out, sizeof value);
        return true;
    };
    const auto itemDouble = [&](uint32_t item, uint32_t index) {
        double value = 0.0;
        if (FormatItem(out, block, item, index) != 0) {
            std::memcpy(&value, out, sizeof value);
        }
        return value;
    };
    // c counts the page's entries and place counts the channels made. After a skipped code the two
    // differ, so items are read by c while records and the state are addressed by place.
    for (uint32_t c = 0; c < 4; ++c) {
        uint16_t stored = 0;
        if (!item16(24, c, stored)) {
            break;
        }
        uint16_t typeCode = 0;
        uint16_t subcode = 0;
        uint16_t channelClass = kClassTable;
        // Stored codes 1 to 4 map to type codes 16, 17, 19 and 18. Codes 6 to 8 and 11 depend on
        // the firmware: 6 means humidity up to version 2 but type 16 from version 3, 7 and 8 are
        // known only to the older firmware, and 11 only to the newer.
        if (stored == 1 || stored == 2) {
            typeCode = static_cast<uint16_t>(15 + stored);
            subcode = static_cast<uint16_t>(stored - 1);
        } else if (stored == 3) {
            typeCode = 19;
            subcode = 2;
        } else if (stored == 4) {
            typeCode = 18;
            subcode = 3;
        } else if (stored == 5 || stored == 24 || (!newFirmware && (stored == 6 || stored == 7))) {
            typeCode = 24;
            channelClass = kClassHumidity;
        } else if ((!newFirmware && stored == 8) || (newFirmware && stored == 6)) {
            typeCode = 16;
        } else if (newFirmware && stored == 11) {
            typeCode = 17;
            subcode = 1;
        } else if (stored >= 16 && stored <= 19) {
            typeCode = stored;
            subcode = static_cast<uint16_t>(stored == 19 ? 2 : (stored == 18 ? 3 : stored - 16));
        } else {
            continue; // no channel for this code
        }
        const uint32_t place = state->ChannelCount();
        if (place >= Type2DeviceState::kChannelSlots) {
            break;
        }
        std::unique_ptr<Channel> made = ChannelFactory(connection_, channelClass, kFamily);
        if (!made) {
            Fail(kErrorOutOfMemory);
            return false;
        }
        uint16_t sensor = 0;
        item16(25, c, sensor);
        Channel* channel = made.get();
        Record record = run.RecordOf(place);
        // Ownership moves to the state only after the channel accepts the sensor. A refused
        // channel is destroyed with its unique_ptr at the end of this round, yet the count still
        // advances, so the empty place keeps its number.
        if (!channel->SetSubcode(sensor)) {
            state->SetOwned(place, nullptr); // a sensor the channel does not know: the place stays empty
        } else {
            state->SetOwned(place, made.release());
            channel->SetTypeCode(typeCode);
            channel->SetSubcodeField(subcode);
            channel->SetBits(sampleWidth_);
            uint16_t pair = subcode == 0 ? 1 : 2;
            Channel* previous = place != 0 ? state->ChannelAt(place - 1) : nullptr;
            // A type 18 channel has subcode 3 and got pair 2 in its own round. The humidity
            // channel that follows turns it back to pair 1, in the object and in its record, and
            // takes 1 itself.
            if (channelClass == kClassHumidity && previous != nullptr && previous->TypeCode() == 18) {
                previous->SetEnable(1, true);
                previous->SetEnable(2, false);
                previous->SetPairMark(1);
                channel->SetPairMark(kSecondOfPair);
                Record before = run.RecordOf(place - 1);
                before.U16(kChannelPair, 1);
                before.U16(kChannelPair + 2, 1);
                pair = 1;
            }
            channel->SetEnable(1, pair == 1);
            channel->SetEnable(2, pair == 2);
            if (channel->CurrentKind() == kKindHumidity) {
                channel->SetDisplayCode(3);
                if (previous != nullptr) {
                    previous->SetDisplayCode(18);
                }
            } else {
                channel->SetDisplayCode(subcode == 0 ? 14 : static_cast<uint16_t>(subcode + 6));
            }
            if (record.Present()) {
                record.U16(kChannelFlags, static_cast<uint16_t>((record.GetU16(kChannelFlags) & ~kChannelSubcodeBits) |
                                                                ((subcode << 2) & kChannelSubcodeBits)));
                record.U16(kChannelPair, pair);
                record.U16(kChannelPair + 2, pair);
                // The limits go to the slot of the current kind alone, unlike in DefineChannel. An
                // item that is missing writes 0.0.
                const uint32_t slot = SlotAt(FlagToIndex(channel->CurrentKind()));
                record.F64(slot + kSlotHigh, itemDouble(26, c));
                record.F64(slot + kSlotLow, itemDouble(27, c));
                record.F64(slot + kSlotThird, itemDouble(29, c));
            }
        }
        state->SetChannelCount(static_cast<uint16_t>(place + 1));
    }
    // The offset-zero flag of the raw-count channels.
    const uint32_t records = std::min<uint32_t>(run.request.channelCount, state->ChannelCount());
    for (uint32_t n = 0; n < records; ++n) {
        Record record = run.RecordOf(n);
        uint32_t bit = 0;
        if ((record.GetU16(kChannelKinds) & kKindRaw) != 0 && FormatItem(out, block, 0, n) != 0) {
            std::memcpy(&bit, out, sizeof bit);
            record.Bits16(kChannelFlags, kChannelOffsetZero, bit != 0);
        }
    }
    return true;
}

// Fills in names and offset-zero flags for channels that are already counted, so it must run after
// the channel table. Names end at the first missing item, while a missing flag item skips just
// that one channel.
void Type2Model::DecodeChannelNames(DecodeRun& run, ByteBuffer& block) {
    if (run.state == nullptr) {
        return;
    }
    char out[kType2ItemOutCapacity] = {};
    const uint32_t records = std::min<uint32_t>(run.request.channelCount, run.state->ChannelCount());
    for (uint32_t n = 0; n < records; ++n) {
        if (FormatItem(out, block, 23, n) == 0) {
            break;
        }
        run.RecordOf(n).Text(kChannelName, out, kChannelNameSize);
        // The name is also kept in the run, from where NameChannels takes it.
        if (n < Type2DeviceState::kChannelSlots) {
            run.names[n] = out;
        }
    }
    for (uint32_t n = 0; n < records; ++n) {
        uint32_t bit = 0;
        if (FormatItem(out, block, 0, n) != 0) {
            std::memcpy(&bit, out, sizeof bit);
            run.RecordOf(n).Bits16(kChannelFlags, kChannelOffsetZero, bit != 0);
        }
    }
}

// Settles what depends on all channels being known: which ones share a sensor, and which kinds
// stay hidden. It needs the final channel count, and it reports kErrorSensors when a humidity
// channel has no channel before it to pair with.
bool Type2Model::CompleteChannels(DecodeRun& run) {
    Type2DeviceState* state = run.state;
    if (state == nullptr) {
        return true;
    }
    const uint32_t count = state->ChannelCount();
    const auto sharePair = [&](uint32_t n, Channel& channel, uint16_t pair) {
        channel.SetEnable(1, pair == 1);
        channel.SetEnable(2, pair == 2);
        Record record = run.RecordOf(n);
        record.U16(kChannelPair, pair);
        record.U16(kChannelPair + 2, pair);
    };
    // item13 is used up by one pairing. A humidity channel takes it first; without one, and with
    // at most two channels, it stays set for the second loop, where the first temperature channel
    // with a nonzero subcode takes it. With more than two channels and no humidity it is dropped.
    if (run.item13) {
        // The first humidity channel shares its sensor with the channel before it.
        bool found = false;
        for (uint32_t n = 0; n < count && !found; ++n) {
            Channel* channel = state->ChannelAt(n);
            if (channel == nullptr || channel->CurrentKind() != kKindHumidity) {
                continue;
            }
            found = true;
            Channel* previous = n != 0 ? state->ChannelAt(n - 1) : nullptr;
            if (previous == nullptr) {
                Fail(kErrorSensors); // nothing before it to share a sensor with
                return false;
            }
            sharePair(n, *channel, 1);
            sharePair(n - 1, *previous, 1);
            run.item13 = false;
        }
        if (!found && count > 2) {
            run.item13 = false;
        }
    }
    for (uint32_t n = 0; n < count; ++n) {
        Channel* channel = state->ChannelAt(n);
        if (channel == nullptr) {
            continue;
        }
        if (run.item13 && channel->Subcode() != 0 && (channel->Kinds() & kKindTemperature) != 0) {
            sharePair(n, *channel, 1);
            channel->SetDisplayCode(16);
            run.item13 = false;
        }
        // item9 is not used up: it applies to each temperature channel with subcode 0.
        if (run.item9 && channel->Subcode() == 0 && (channel->Kinds() & kKindTemperature) != 0) {
            sharePair(n, *channel, 2);
            channel->SetDisplayCode(14);
        }
        // The hidden kinds are tested too, so that raw counts hidden by an earlier step are still
        // found and can be shown again.
        if ((channel->Kinds() & kKindRaw) != 0 || (channel->HiddenKinds() & kKindRaw) != 0) {
            constexpr uint16_t kRawAndThermocouple = kKindRaw | kKindThermocouple;
            const uint16_t hidden = channel->HiddenKinds();
            channel->SetHiddenKinds(channel->HasKindValue(2) ? hidden | kRawAndThermocouple
                                                             : hidden & ~kRawAndThermocouple);
            channel->SelectKind(channel->CurrentKind());
        }
    }
    return true;
}

// Copies the decoded channels into the caller's records, after the entries or the table have
// filled in the limits. The temperature limits are converted in place, so they must be freshly
// decoded in the device's scale when this runs. An empty place gets a zeroed record, and records
// beyond the channel count are not touched.
void Type2Model::FillChannelRecords(DecodeRun& run) {
    Type2DeviceState* state = run.state;
    const uint32_t count = state != nullptr ? state->ChannelCount() : 0;
    const uint32_t records = std::min<uint32_t>(run.request.channelCount, count);
    const bool byTag = HasTag(kTagFirstChannel);
    const uint16_t deviceScale = run.fahrenheit ? kScaleFahrenheit : kScaleCelsius;
    uint16_t optionsScale = GetOptionsSettings().api.temperatureScale;
    if (!IsTemperatureScale(optionsScale)) {
        optionsScale = kScaleCelsius;
    }
    DateTimeValue now{};
    // The time is taken once, so that all channels are judged against the same moment.
    Type2UtcNow(now);
    for (uint32_t n = 0; n < records; ++n) {
        Record record = run.RecordOf(n);
        if (!record.Present()) {
            continue;
        }
        record.Bits16(kChannelFlags, kChannelCleared, false);
        Channel* channel = state->ChannelAt(n);
        const auto clearSlot = [&](uint32_t k) {
            record.U16(SlotAt(k), 0);
            record.U16(SlotAt(k) + kSlotScale, 0);
            record.F64(SlotAt(k) + kSlotLow, 0.0);
            record.F64(SlotAt(k) + kSlotHigh, 0.0);
            record.F64(SlotAt(k) + kSlotThird, 0.0);
        };
        if (channel == nullptr) {
            record.U16(kChannelRecordWord, 0);
            record.U16(kChannelKinds, 0);
            record.U16(kChannelCurrentKind, 0);
            record.Bits16(kChannelFlags, kChannelLogged, false);
            for (uint32_t k = 0; k < kSlotCount; ++k) {
                clearSlot(k);
            }
            continue;
        }
        // The slot loop selects one kind after another, so the current kind is kept here and
        // selected again after the loop.
        const uint16_t current = channel->CurrentKind();
        record.Bits16(kChannelFlags, kChannelLogged, IsChannelEnabled(n, *state));
        record.U16(kChannelKinds, channel->Kinds());
        record.U16(kChannelCurrentKind, current);
        record.U16(kChannelBits, channel->Bits());
        record.U16(kChannelRecordWord, channel->RecordWord());
        for (uint32_t at = kChannelFirstValid; at < kChannelFirstValid + 16; at += 2) {
            record.U16(at, 0);
        }
        if (byTag) {
            record.U16(kChannelTextLengths, 24);
            record.U16(kChannelTextLengths + 2, 24);
            record.U16(kChannelTextLengths + 4, 5);
        } else {
            // Without tags the lengths come from the name item, less one. A missing or empty item
            // gives 0 and 0xFFFF.
            InfoItem item;
            const bool present = GetItem(item, 23, n) && item.length > 0;
            record.U16(kChannelTextLengths, present ? static_cast<uint16_t>(item.length - 1) : 0);
            record.U16(kChannelTextLengths + 2, present ? static_cast<uint16_t>(item.length - 1) : 0xFFFF);
            record.U16(kChannelTextLengths + 4, 0);
        }
        if ((current & (kKindHumidity | kKindTemperature)) != 0) {
            // Replaces the decimals that DefineChannel may have written for such a channel.
            record.U16(kChannelDecimals, 1);
        }
        char unit[kChannelUnitSize] = {};
        channel->CopyUnitText(unit, sizeof unit);
        record.Text(kChannelUnit, unit, kChannelUnitSize);
        for (uint32_t i = 0; i < 2; ++i) {
            // The value is reset in each round, so a capability that writes nothing gives 0 and
            // not the other one's number.
            uint32_t value = 0;
            QueryCapability(27 + i, &value);
            record.U32(kChannelValues + 4 * i, value);
        }
        // The size test keeps the date from being written into a record too short to have that
        // field.
        if (current == kKindHumidity && record.Size() > kChannelCalibrationDate) {
            record.Bits8(kChannelFlagsHigh, 0x08, true);
            const DateTimeValue& date = channel->CalibrationDate();
            record.Time(kChannelCalibrationDate, date);
            // A channel without a calibration date (all 0) is not reported as due.
            if (date.year != 0 && now.DaysSince(date) > 365) {
                record.Bits16(kChannelFlags, kChannelCalibrationDue, true);
            }
        }
        for (uint32_t k = 0; k < kSlotCount; ++k) {
            const uint16_t kind = static_cast<uint16_t>(1u << k);
            const uint32_t slot = SlotAt(k);
            if ((channel->Kinds() & kind) == 0) {
                clearSlot(k);
                continue;
            }
            channel->SelectKind(kind);
            record.U16(slot, 3);
            // The caller's wish is read before the same field is overwritten with the scale the
            // channel really uses, which may differ if the kind does not take the one asked for.
            const uint16_t asked = record.GetU16(slot + kSlotScale);
            if (asked != 0) {
                channel->SetUnit(asked); // the caller's scale, where the kind takes it
            }
            const uint16_t slotScale = channel->GetUnit();
            record.U16(slot + kSlotScale, slotScale);
            const uint16_t rangeScale = (current & kKindHumidity) != 0 ? optionsScale : slotScale;
            double low = 0.0;
            double high = 0.0;
            if (channel->GetChannelRange(&low, &high, rangeScale)) {
                record.F64(slot + 44, low);
                record.F64(slot + 52, high);
            }
            if (channel->GetNativeRange(&low, &high, rangeScale)) {
                record.F64(slot + kSlotRangeLow, low);
                record.F64(slot + kSlotRangeHigh, high);
            }
            if ((kind == kKindTemperature || kind == kKindThermocouple) && IsTemperatureScale(slotScale)) {
                for (const uint32_t at : {kSlotLow, kSlotHigh}) {
                    double limit = record.GetF64(slot + at);
                    ConvertTemperature(limit, slotScale, deviceScale);
                    record.F64(slot + at, limit);
                }
                double span = record.GetF64(slot + kSlotThird);
                // The third value is a difference, so it needs the conversion without the zero
                // offset: a span of 10 °C is 18 °F, whereas the point 10 °C is 50 °F.
                ConvertTemperatureSpan(span, slotScale, deviceScale);
                record.F64(slot + kSlotThird, span);
            }
            // The clamp works on the complete record structure, so a shorter record is left out.
            if (record.Size() >= kx::ChannelRecord::kSize) {
                ClampChannelLimits(connection_, *reinterpret_cast<kx::ChannelRecord*>(record.Bytes()),
                                   static_cast<uint16_t>(k), *channel);
            }
        }
        channel->SelectKind(current);
        if ((record.GetU8(kChannelFlagsHigh) & 0x04) != 0 && current == kKindRaw) {
            const uint32_t slot = SlotAt(FlagToIndex(current));
            const double low = record.GetF64(slot + kSlotRangeLow);
            const double high = record.GetF64(slot + kSlotRangeHigh);
            // The low end moves down by a quarter of the span: a range of 4 to 20 becomes 0 to 20.
            record.F64(slot + kSlotRangeLow, low - (high - low) / 4.0);
        }
    }
}

// Writes the current value of the first channel with this type code. It returns false, with
// nothing changed, when there is no such channel or no target. On entry the target's flag word may
// hold the temperature scale the caller wants.
bool Type2Model::SetChannelValue(Type2DeviceState& state, void* target, uint16_t typeCode, uint16_t raw,
                                 uint16_t previousRaw) {
    Record record(target);
    uint32_t n = 0;
    Channel* channel = nullptr;
    for (; n < Type2DeviceState::kChannelSlots; ++n) {
        Channel* candidate = state.ChannelAt(n);
        if (candidate != nullptr && candidate->TypeCode() == typeCode) {
            channel = candidate;
            break;
        }
    }
    if (channel == nullptr || !record.Present()) {
        return false;
    }
    // Read the value as one whole sample; the channel's own slots and kind come back afterwards.
    const uint16_t first = channel->FirstSlot();
    const uint16_t last = channel->LastSlot();
    const uint16_t current = channel->CurrentKind();
    // raw is the channel's value by itself and not a packed sample, so the channel's slot
    // positions must not be applied to it. No path returns before they are put back below.
    channel->SetFirstSlot(sampleWidth_);
    channel->SetLastSlot(0);
    record.U16(kValueKind, current);
    double value = 0.0;
    char unit[kValueUnitSize] = {};
    channel->CopyUnitText(unit, sizeof unit);
    switch (current) {
    case kKindRaw:
        channel->ReadValue(nullptr, &value, raw, nullptr);
        record.U16(kValueFlags, 0x8000);
        record.Text(kValueUnit, unit, kValueUnitSize);
        break;
    case kKindHumidity: {
        record.U16(kValueFlags, 4);
        record.Text(kValueUnit, unit, kValueUnitSize);
        Channel* before = n != 0 ? state.ChannelAt(n - 1) : nullptr;
        // Humidity is computed with the temperature of the channel before it. If that channel is
        // missing or measures something else, the value stays 0.0.
        if (before != nullptr &&
            (before->CurrentKind() == kKindTemperature || before->CurrentKind() == kKindThermocouple)) {
            ChannelCompanion temperature;
            before->ReadValue(nullptr, &temperature.value, previousRaw, nullptr);
            temperature.unit = before->GetUnit();
            channel->ReadValue(nullptr, &value, raw, &temperature);
        }
        break;
    }
    case kKindCounter: {
        record.U16(kValueFlags, 0x8000);
        record.Text(kValueUnit, unit, kValueUnitSize);
        const uint32_t code = typeCode >= 61 && typeCode <= 63 ? typeCode - 61u : 0u;
        const DateTimeValue& now = CurrentDate(code);
        const int64_t seconds = now.SecondsBetween(PreviousDate(code));
        // A rate needs a time span, so with less than one second between the two dates, or with no
        // current date, the value stays 0.0.
        if (seconds >= 1 && now != DateTimeValue{}) {
            uint32_t counted = raw;
            if (VersionMajor() == 3 && VersionMinor() == 2) {
                const uint32_t shift = static_cast<uint32_t>(channel->SettingValue(15));
                // A shift of 32 or more is undefined for a 32-bit value, hence the guard. With
                // setting 15 at 3, a raw count of 800 becomes 100.
                counted = shift < 32 ? counted >> shift : 0;
            }
            ChannelCompanion span;
            span.value = static_cast<double>(seconds);
            span.bits = channel->Bits();
            channel->ReadValue(nullptr, &value, counted, &span);
        }
        break;
    }
    case kKindTemperature:
    case kKindThermocouple: {
        channel->ReadValue(nullptr, &value, raw, nullptr);
        const uint16_t asked = record.GetU16(kValueFlags);
        // For the temperature kinds the flag word carries the scale: a valid one is kept and the
        // value converted to it, anything else is replaced by the channel's own unit.
        if (IsTemperatureScale(asked)) {
            channel->ConvertToUnit(value, asked);
        } else {
            record.U16(kValueFlags, channel->GetUnit());
        }
        break;
    }
    default:
        break;
    }
    record.F64(kValue, value);
    channel->SetFirstSlot(first);
    channel->SetLastSlot(last);
    channel->SelectKind(current);
    return true;
}

// Returns one entry for each place, empty ones included as hidden, so that an index into the list
// is also the channel number.
std::vector<Type2NameChannel> Type2Model::NameChannels(const DecodeRun& run) const {
    std::vector<Type2NameChannel> channels;
    if (run.state == nullptr) {
        return channels;
    }
    for (uint32_t n = 0; n < run.state->ChannelCount(); ++n) {
        const Channel* channel = run.state->ChannelAt(n);
        Type2NameChannel entry;
        if (channel == nullptr) {
            entry.hidden = true;
            channels.push_back(entry);
            continue;
        }
        entry.hidden = channel->PairMark() == kSecondOfPair && channel->CurrentKind() != kKindHumidity;
        entry.single = channel->HasKindValue(1);
        entry.paired = channel->HasKindValue(2);
        entry.kind = channel->CurrentKind();
        // A channel of raw counts may measure a temperature that shows only in its unit text, so
        // the scale is sought there; other kinds are asked for their unit.
        switch (channel->CurrentKind() == kKindRaw ? Type2TemperatureScaleOfText(channel->OwnUnitText().c_str())
                                                   : channel->GetUnit()) {
        case kScaleCelsius:
            entry.unitLetter = 'C';
            break;
        case kScaleFahrenheit:
            entry.unitLetter = 'F';
            break;
        case kScaleKelvin:
            entry.unitLetter = 'K';
            break;
        default:
            entry.unitLetter = entry.kind == kKindHumidity ? 'H' : '\0';
            break;
        }
        entry.name = n < Type2DeviceState::kChannelSlots ? run.names[n].c_str() : "";
        channels.push_back(entry);
    }
    return channels;
}

} // namespace kx
