/*
 * Turns the bit-packed rows of a logger's readings memory into values with status bits, and works
 * out which readings were added between two reads. The decoder's constructor derives the row
 * layout from the channel records and fills one descriptor, which the const methods then read.
 * Control runs from the settled range through a loop over its readings: each is decoded, rounded,
 * compared with the record's limits and stored as a little-endian entry. Humidity and dew point
 * need samples of other channels from the same row, so decoding one channel may read several. The
 * comparison of two reads uses just their marks and the ring size, not the decoder.
 */
#include "devices/loggers/type2/Type2Readings.h"

#include "core/base/Language.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ProbeMathematics.h"
#include "core/settings/FlagToIndex.h"
#include "core/text/ReportTexts.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kx {

namespace {

// Channel record fields.
constexpr uint32_t kRecordKind = 6;
constexpr uint32_t kRecordFlags = 8;
constexpr uint32_t kRecordDecimals = 16;
constexpr uint32_t kRecordWidth = 18;
constexpr uint32_t kRecordFirstIndex = 20;
// Limits lie in slots of 108 bytes from byte 66 of a record, and the record's kind picks the slot.
// The four offsets below count from the slot's start: the high limit of slot 1 is at 66 + 108 + 28
// = 202.
constexpr uint32_t kSlotBase = 66;
constexpr uint32_t kSlotSize = 108;
constexpr uint32_t kSlotLow = 20;
constexpr uint32_t kSlotHigh = 28;
constexpr uint32_t kSlotSecondLow = 76;
constexpr uint32_t kSlotSecondHigh = 84;
// Clock record fields.
constexpr uint32_t kClockInterval = 16;
// Eight 16-bit words from here, year to milliseconds, bytes 20 to 35.
constexpr uint32_t kClockFirstReading = 20;

// A missing record reads as 0, so callers see kind 0, width 0 and first index 0 without a check of
// their own.
uint16_t U16(const uint8_t* record, uint32_t offset) {
    return record != nullptr ? platform::LoadLE16(record + offset) : 0;
}

// Unlike U16 this needs a record: LimitFlags returns before it gets here with a null one.
double F64(const uint8_t* record, uint32_t offset) {
    return std::bit_cast<double>(platform::LoadLE64(record + offset));
}

bool IsTemperatureKind(uint16_t kind) {
    return kind == kChannelTemperature || kind == kChannelThermocouple;
}

// Shifting a 32-bit value by 32 or more is undefined, so full widths are answered apart. 12 bits
// give 0xFFF, 0 bits give 0.
uint32_t Mask(uint16_t bits) {
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

} // namespace

// Tries the three unit texts in each supported language, so a unit stored under another language
// setting is still recognised. The first match wins; 0 means the text is no temperature unit.
uint16_t Type2TemperatureScaleOfText(const char* unit) {
    uint16_t languages[16] = {};
    uint32_t count = 16;
    GetSupportedLanguages(languages, count);
    static constexpr struct {
        uint32_t text;
        uint16_t scale;
    } kTexts[3] = {{39, kScaleCelsius}, {40, kScaleFahrenheit}, {43, kScaleKelvin}};
    for (uint32_t l = 0; l < count && l < 16; ++l) {
        for (const auto& t : kTexts) {
            if (std::strcmp(unit, GetLanguageString(t.text, languages[l])) == 0) {
                return t.scale;
            }
        }
    }
    return 0;
}

// Temperature kinds answer with their unit number, raw counts by their unit text. Callers take 0
// as "reads no temperature" and then neither convert the value nor use the channel as a humidity
// partner.
uint16_t Type2TemperatureScaleOf(const Channel& channel) {
    const uint16_t kind = channel.CurrentKind();
    if (IsTemperatureKind(kind)) {
        return IsTemperatureScale(channel.GetUnit()) ? channel.GetUnit() : 0;
    }
    return kind == kChannelRawCount ? Type2TemperatureScaleOfText(channel.OwnUnitText().c_str()) : 0;
}

// Places the channels one behind the other. Widths 12 and 10 give offsets 0 and 12 and a 22-bit
// row that is not byte-aligned; with whole bytes the offsets are 0 and 16 and the row has 32 bits.
Type2RowLayout BuildRowLayout(std::span<const uint8_t* const> records, bool wholeBytes) {
    Type2RowLayout layout;
    uint32_t reached = 0;
    for (const uint8_t* record : records) {
        ReadingChannelLayout place;
        place.bitOffset = static_cast<uint16_t>(reached);
        const uint16_t width = U16(record, kRecordWidth);
        // A channel takes room in the row only with a record, a non-zero kind, flag bit 0 set and
        // a width. Otherwise the next channel gets the same offset.
        if (record != nullptr && U16(record, kRecordKind) != 0 && (record[kRecordFlags] & 1u) != 0 && width != 0) {
            place.width = width;
            // Only the step to the next channel is rounded up; the entry keeps the stored width.
            if (wholeBytes) {
                reached += (width + 7u) / 8u * 8u;
            } else {
                reached += width;
                if (width % 8 != 0) {
                    layout.byteAligned = false;
                }
            }
        }
        // Channels that take no room are added too, so an index into the layout stays the channel
        // number.
        layout.channels.push_back(place);
    }
    // Sixteen channels of at most 65535 bits each could pass a 16-bit row: such a row is no row at all.
    layout.rowBits = reached <= 0xFFFFu ? static_cast<uint16_t>(reached) : 0;
    return layout;
}

// Prefers the nearest humidity channel below the requested one, then the nearest above, and gives
// -1 for none. The search starts at 1 because Decode takes the air temperature from the channel
// before the partner. The channel right after the requested one is passed over: its air
// temperature would be the requested channel's own reading.
int32_t FindHumidityPartner(std::span<Channel* const> channels, uint32_t requested) {
    int32_t below = -1;
    int32_t above = -1;
    for (uint32_t i = 1; i < channels.size(); ++i) {
        if (channels[i] == nullptr || channels[i]->CurrentKind() != kChannelHumidity || i == requested + 1 ||
            i == requested) {
            continue;
        }
        if (i < requested) {
            // Overwritten on each hit, so the last one, the nearest below, stays; the branch for
            // channels above keeps its first hit instead.
            below = static_cast<int32_t>(i);
        } else if (above < 0) {
            above = static_cast<int32_t>(i);
        }
    }
    return below >= 0 ? below : above;
}

// Halves go away from zero. With one decimal 21.349 becomes 213.49, then 213, then 21.3.
double RoundToDecimals(double value, int16_t decimals) {
    if (value == 0.0 || !std::isfinite(value)) {
        return value;
    }
    const double factor = std::pow(10.0, decimals);
    const double scaled = value * factor;
    // Scaling a huge value can overflow to infinity; it is then returned unrounded.
    if (!std::isfinite(scaled)) {
        return value;
    }
    if (std::fabs(scaled) >= 2147483647.0) {
        // Beyond the whole numbers a 32-bit count holds: through the text form, as a whole number.
        char text[400];
        // The largest finite double has 309 digits before the point, so the text fits with its
        // sign and closing zero.
        std::snprintf(text, sizeof text, "%.0f", scaled);
        return std::strtod(text, nullptr) / factor;
    }
    return std::round(scaled) / factor;
}

// The wanted scale counts only for raw counts and temperature kinds, and only if it is a
// temperature scale; otherwise they keep the channel's unit. The remaining kinds ignore both
// arguments.
uint16_t OutputScale(uint16_t kind, uint16_t wanted, uint16_t channelUnit) {
    if (kind == kChannelRawCount || IsTemperatureKind(kind)) {
        return IsTemperatureScale(wanted) ? wanted : channelUnit;
    }
    if (kind == kChannelHumidity) {
        return 4;
    }
    return 0x8000;
}

// Tells how many bits were written behind the earlier mark. Whenever the two marks do not prove an
// exact answer, `all` is set and everything counts as new.
Type2WrittenReadings WrittenReadings(const Type2ReadingsMark& before, const Type2ReadingsMark& now, uint32_t ringBits) {
    Type2WrittenReadings written;
    written.fromBit = before.memoryBits;
    // Another row width, interval or start means the marks cannot be compared, and a ring that was
    // wrapped and no longer is has been started anew. The zero checks also protect the divisions
    // below.
    if (ringBits == 0 || now.rowBits == 0 || now.interval == 0 || before.rowBits != now.rowBits ||
        before.interval != now.interval || !(before.start == now.start) || (before.wrapped && !now.wrapped)) {
        written.all = true;
        return written;
    }
    if (!now.wrapped) {
        // The logger adds its readings behind the ones it held.
        if (now.memoryBits < before.memoryBits) {
            written.all = true;
        } else {
            written.bits = now.memoryBits - before.memoryBits;
        }
        return written;
    }
    // Once wrapped the memory count alone repeats itself every ring: the time of the last reading tells how
    // many readings came since.
    const DateTimeValue none{};
    if (before.first == none || now.first == none) {
        written.all = true;
        return written;
    }
    const int64_t seconds = now.first.SecondsBetween(before.first);
    // The first reading moves on as old rows are overwritten, and the count grows until the ring
    // is full. If the first moved by 5 intervals and the count went from 40 to 49, then 5 + 49 -
    // 40 = 14 readings were taken.
    const int64_t taken = seconds / int64_t{now.interval} + int64_t{now.perChannel} - int64_t{before.perChannel};
    if (seconds < 0 || seconds % now.interval != 0 || taken < 0) {
        written.all = true;
        return written;
    }
    const uint64_t bits = static_cast<uint64_t>(taken) * now.rowBits;
    // A full ring or more leaves nothing of the earlier read. Below that, the computed end must
    // meet the memory count: from bit 900 in a ring of 1000, 10 rows of 20 bits end at 1100 % 1000
    // = 100.
    if (bits >= ringBits || (uint64_t{before.memoryBits} + bits) % ringBits != now.memoryBits % ringBits) {
        written.all = true;
        return written;
    }
    written.bits = static_cast<uint32_t>(bits);
    return written;
}

// Without an array just the count is stored. If no range can be settled, nothing is written, the
// count included.
void Type2ReadingsDecoder::WriteAsked(uint32_t held, uint32_t first, uint32_t last, uint32_t recent, void* array,
                                      uint8_t* record) const {
    if (!SettleReadingsRange(held, first, last, recent)) {
        return;
    }
    if (array != nullptr) {
        Write(static_cast<uint8_t*>(array), first, last);
    }
    platform::StoreLE32(record + type2_readings::kCount, last - first + 1);
}

// All ones in an argument means "not given". With 100 held and neither end given, recent 10
// settles to 90..99 and recent all ones to 0..99. On false, `last` may already have been cut to
// the readings held.
bool SettleReadingsRange(uint32_t held, uint32_t& first, uint32_t& last, uint32_t recent) {
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Must come first: held - 1 would wrap around below.
    if (held == 0) {
        return false;
    }
    if (last == kNone || last > held - 1) {
        last = held - 1;
    }
    if (first == kNone) {
        if (recent == 0) {
            return false;
        }
        first = recent == kNone || recent > last ? 0 : last + 1 - recent;
    }
    if (first > held - 1) {
        return false;
    }
    // An end before the start is raised to it, so first 50 and last 20 ask for reading 50 alone.
    last = std::max(last, first);
    return true;
}

Type2ReadingsDecoder::Type2ReadingsDecoder(const Type2ReadingsJob& job)
    : job_(job), layout_(BuildRowLayout(job.records, job.wholeBytes)) {
    descriptor_.flags = MakeReadingFlags(layout_.byteAligned, false, 0);
    descriptor_.bitsPerRow = layout_.rowBits;
    descriptor_.bytesPerRow = static_cast<uint16_t>(layout_.rowBits / 8);
    descriptor_.start = job.startBit;
    // Counted in 64 bits because the byte count times 8 can pass 32 bits; such an image gets 0
    // bits, and RowsHeld then reports no rows.
    const uint64_t bits = uint64_t{job.rows.size()} * 8;
    descriptor_.imageBits = bits <= 0xFFFFFFFFu ? static_cast<uint32_t>(bits) : 0;
    descriptor_.imageBytes = static_cast<uint32_t>(descriptor_.imageBits / 8);
    descriptor_.image = job.rows;
    descriptor_.channels = layout_.channels;
    partner_ = FindHumidityPartner(job.channels, job.channel);
    interval_ = job.clockRecord != nullptr ? platform::LoadLE32(job.clockRecord + kClockInterval) : 0;
}

// Zero if the channel takes no room in the row, the row has no width or the start lies at or past
// the image's end. Those checks also keep the division and the subtraction below valid.
uint32_t Type2ReadingsDecoder::RowsHeld() const {
    if (job_.channel >= layout_.channels.size() || layout_.channels[job_.channel].width == 0 || layout_.rowBits == 0 ||
        descriptor_.imageBits <= job_.startBit) {
        return 0;
    }
    // A byte-aligned row starts at the start's byte.
    const uint64_t start = layout_.byteAligned ? job_.startBit / 8 * 8 : job_.startBit;
    // A partial row at the end is dropped. With 1000 image bits, start bit 13 and aligned rows of
    // 24 bits, the start is 8 and 992 / 24 gives 41 rows.
    return static_cast<uint32_t>((descriptor_.imageBits - start) / layout_.rowBits);
}

bool Type2ReadingsDecoder::Raw(uint32_t channel, uint32_t index, uint32_t& raw) const {
    uint16_t status = 0;
    if (channel >= job_.channels.size() || job_.channels[channel] == nullptr ||
        !ReadingDecoder::Decode(raw, status, index, channel, descriptor_)) {
        return false;
    }
    // The channel's own bit count can be smaller than the width its record stores; bits above it
    // are cleared before conversion.
    raw &= Mask(job_.channels[channel]->Bits());
    return true;
}

// Converts without a companion, so it suits the temperature and raw count kinds; humidity and
// counters pass one in Decode.
bool Type2ReadingsDecoder::Plain(uint32_t channel, uint32_t index, double& value, uint16_t& status) const {
    uint32_t raw = 0;
    if (!Raw(channel, index, raw)) {
        return false;
    }
    job_.channels[channel]->ReadValue(&status, &value, raw, nullptr);
    return true;
}

uint16_t Type2ReadingsDecoder::CompanionBits(uint32_t c, uint32_t index, double temperature, uint16_t scale) const {
    if (!job_.companionOffsets) {
        return 0;
    }
    int16_t offset = 0;
    job_.channels[c]->GetSetting(5, &offset);
    // The setting is a signed distance from this channel: channel 2 with offset 1 names channel 3.
    // The 64-bit sum lets a negative result be seen and refused.
    const int64_t companion = int64_t{c} + offset;
    uint32_t raw = 0;
    if (offset == 0 || companion < 0 || companion >= static_cast<int64_t>(job_.channels.size()) ||
        !Raw(static_cast<uint32_t>(companion), index, raw)) {
        return 0;
    }
    // The companion converts its own sample at this temperature; its answer says whether the temperature lies
    // beyond the keys its calibration covers. The keys are tenths of a degree Celsius: the temperature goes to
    // them in Celsius, to the tenth, so that a reading on a key (read in Fahrenheit, say) is on it.
    double celsius = temperature;
    if (!ConvertTemperature(celsius, kScaleCelsius, scale)) {
        return 0;
    }
    celsius = RoundToDecimals(celsius, 1);
    uint16_t status = 0;
    double ignored = 0.0;
    const ChannelCompanion at{celsius, kScaleCelsius, 0};
    job_.channels[static_cast<uint32_t>(companion)]->ReadValue(&status, &ignored, raw, &at);
    // Only the two key bits pass; other bits describe the companion's own reading, not this one.
    return status & (kStatusKeysBelow | kStatusKeysAbove);
}

// Every path sets both outputs: a reading that cannot be decoded gives value 0 and kNoValue, one
// before the record's first index gives 0 and kBeforeFirst.
void Type2ReadingsDecoder::Decode(uint32_t index, double& value, uint16_t& status) const {
    using namespace type2_readings;
    value = 0.0;
    status = 0;
    const uint32_t c = job_.channel;
    Channel* channel = c < job_.channels.size() ? job_.channels[c] : nullptr;
    const uint8_t* record = c < job_.records.size() ? job_.records[c] : nullptr;
    if (channel == nullptr) {
        status = kNoValue;
        return;
    }
    if (index < U16(record, kRecordFirstIndex)) {
        status = kBeforeFirst;
        return;
    }
    const uint16_t kind = channel->CurrentKind();
    uint32_t raw = 0;
    const auto noValue = [&] {
        value = 0.0;
        status = kNoValue;
    };
    if (kind == kChannelRawCount || IsTemperatureKind(kind)) {
        if (!Plain(c, index, value, status)) {
            return noValue();
        }
        // Raw counts that read no temperature stay in the channel's own unit.
        const uint16_t scale = Type2TemperatureScaleOf(*channel);
        if (scale == 0) {
            return;
        }
        // Must run before the conversion below, as it expects the value in the channel's own
        // scale.
        status |= CompanionBits(c, index, value, scale);
        ConvertTemperature(value, job_.outputScale, scale);
        // Condensation: the reading below the dew point of the air the humidity partner measures.
        if (partner_ > 0) {
            const uint32_t h = static_cast<uint32_t>(partner_);
            Channel* air = job_.channels[h - 1];
            const uint16_t airScale = air != nullptr ? Type2TemperatureScaleOf(*air) : 0;
            double airTemperature = 0.0;
            uint16_t ignored = 0;
            uint32_t humidityRaw = 0;
            // If the air temperature or humidity cannot be read, the check is skipped and the
            // reading itself stands.
            if (airScale != 0 && Plain(h - 1, index, airTemperature, ignored) && Raw(h, index, humidityRaw)) {
                const ChannelCompanion companion{airTemperature, airScale, 0};
                double humidity = 0.0;
                job_.channels[h]->ReadValue(&ignored, &humidity, humidityRaw, &companion);
                double dewPoint = 0.0;
                // The value is already in the output scale, so the dew point is brought to it
                // before the two are compared.
                if (ComputeDewPoint(dewPoint, humidity, airTemperature, airScale) &&
                    ConvertTemperature(dewPoint, job_.outputScale, airScale) && value < dewPoint) {
                    status |= kBelowDewPoint;
                }
            }
        }
        return;
    }
    if (kind == kChannelHumidity) {
        // Relative humidity is taken at the temperature of the channel before it, or of the companion channel
        // the channel names where the family names one.
        uint32_t at = c - 1;
        if (job_.companionOffsets) {
            int16_t offset = 0;
            channel->GetSetting(5, &offset);
            const int64_t companion = int64_t{c} + offset;
            if (offset != 0 && companion >= 0 && companion < static_cast<int64_t>(job_.channels.size())) {
                at = static_cast<uint32_t>(companion);
            }
        }
        // For channel 0 the c - 1 above has wrapped around; c > 0 leaves that channel without a
        // partner, and it ends as no value.
        Channel* partner = c > 0 && at < job_.channels.size() ? job_.channels[at] : nullptr;
        const uint16_t partnerScale = partner != nullptr ? Type2TemperatureScaleOf(*partner) : 0;
        double temperature = 0.0;
        uint16_t ignored = 0;
        if (partnerScale == 0 || !Plain(at, index, temperature, ignored) || !Raw(c, index, raw)) {
            return noValue();
        }
        ChannelCompanion companion{temperature, partnerScale, 0};
        if (job_.companionOffsets && ConvertTemperature(temperature, kScaleCelsius, partnerScale)) {
            // The calibration keys are tenths of a degree Celsius: the temperature goes to them in Celsius, to
            // the tenth, so that the humidity is the same whatever unit the caller reads the temperature in.
            companion = ChannelCompanion{RoundToDecimals(temperature, 1), kScaleCelsius, 0};
        }
        channel->ReadValue(&status, &value, raw, &companion);
        return;
    }
    if (kind == kChannelCounter) {
        if (!Raw(c, index, raw)) {
            return noValue();
        }
        // A counter needs no temperature: the companion's first field carries the logging interval
        // here and its last the stored width.
        const ChannelCompanion companion{static_cast<double>(interval_), 0, U16(record, kRecordWidth)};
        channel->ReadValue(&status, &value, raw, &companion);
        return;
    }
    noValue();
}

// The first pair of limits is strict, the second inclusive: a value equal to the high limit sets
// no flag, one equal to the second high limit does.
uint16_t Type2ReadingsDecoder::LimitFlags(double value) const {
    using namespace type2_readings;
    const uint8_t* record = job_.channel < job_.records.size() ? job_.records[job_.channel] : nullptr;
    if (record == nullptr) {
        return 0;
    }
    const uint8_t* slot = record + kSlotBase + kSlotSize * FlagToIndex(U16(record, kRecordKind));
    uint16_t flags = 0;
    if (value > F64(slot, kSlotHigh)) {
        flags |= kAboveHigh;
    }
    if (value < F64(slot, kSlotLow)) {
        flags |= kBelowLow;
    }
    if (value >= F64(slot, kSlotSecondHigh)) {
        flags |= kAtOrAboveSecondHigh;
    }
    if (value <= F64(slot, kSlotSecondLow)) {
        flags |= kAtOrBelowSecondLow;
    }
    return flags;
}

// Fills last - first + 1 entries, for which `out` must have room. Kind 0 holds the value alone,
// kind 1 adds the status at byte 8, kind 2 also the time in bytes 10 to 25.
void Type2ReadingsDecoder::Write(uint8_t* out, uint32_t first, uint32_t last) const {
    using namespace type2_readings;
    if (out == nullptr || first > last || job_.recordKind > 2) {
        return;
    }
    const uint8_t* record = job_.channel < job_.records.size() ? job_.records[job_.channel] : nullptr;
    const int16_t decimals = static_cast<int16_t>(U16(record, kRecordDecimals));
    const uint32_t size = kEntrySize[job_.recordKind];
    DateTimeValue time{};
    if (job_.recordKind == 2 && job_.clockRecord != nullptr) {
        const uint8_t* stored = job_.clockRecord + kClockFirstReading;
        uint16_t* fields[8] = {&time.year, &time.month,  &time.dayOfWeek, &time.day,
                               &time.hour, &time.minute, &time.second,    &time.milliseconds};
        for (uint32_t w = 0; w < 8; ++w) {
            *fields[w] = platform::LoadLE16(stored + 2 * w);
        }
        // The time of reading `first`: the first reading's plus `first` intervals.
        const uint64_t seconds = uint64_t{first} * interval_;
        // Split into days and seconds so that both fit 32 bits. Reading 100000 at 60 seconds is
        // 6000000 seconds on: 69 days and 38400 seconds.
        time.AddDays(static_cast<int32_t>(std::min<uint64_t>(seconds / 86400, INT32_MAX)));
        time.AddSeconds(static_cast<int32_t>(seconds % 86400));
    }
    // A 32-bit counter would wrap and never end if `last` were 0xFFFFFFFF.
    for (uint64_t i = first; i <= last; ++i) {
        double value = 0.0;
        uint16_t status = 0;
        Decode(static_cast<uint32_t>(i), value, status);
        const bool hasValue = (status & (kBeforeFirst | kNoValue)) == 0;
        if (hasValue) {
            // Rounded before the limits are compared, so the flags agree with the value written:
            // 25.04 stored as 25.0 is not above a limit of 25.0.
            value = RoundToDecimals(value, decimals);
            if (job_.recordKind != 0) {
                status |= LimitFlags(value);
            }
        }
        uint8_t* entry = out + (i - first) * size;
        platform::StoreLE64(entry, std::bit_cast<uint64_t>(value));
        if (job_.recordKind != 0) {
            platform::StoreLE16(entry + 8, status);
        }
        if (job_.recordKind == 2) {
            const SystemTime& fields = time;
            const uint16_t words[8] = {fields.year, fields.month,  fields.dayOfWeek, fields.day,
                                       fields.hour, fields.minute, fields.second,    fields.milliseconds};
            for (uint32_t w = 0; w < 8; ++w) {
                platform::StoreLE16(entry + 10 + 2 * w, words[w]);
            }
            // The time moves on for readings without a value too, which keeps each entry's time in
            // step with its index.
            time.AddDays(static_cast<int32_t>(interval_ / 86400));
            time.AddSeconds(static_cast<int32_t>(interval_ % 86400));
        }
    }
}

} // namespace kx
