#include "devices/thermometer/Type7InfoCodec.h"

#include "core/base/DeviceRequest.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/ChannelRecord.h"
#include "devices/thermometer/ThermometerBcd.h"
#include "devices/thermometer/Type7Areas.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace kx {

namespace {

constexpr uint32_t kDeviceType = 7;
constexpr uint32_t kHead = 3; // code and L ahead of a block's payload

// Where the replies keep what the records show (payload offsets).
constexpr uint32_t kIdentityBattery = 24;      // item 0, signed
constexpr uint32_t kIdentityItem2 = 30;        // item 2
constexpr uint32_t kIdentitySerial = 2;        // item 27, four bytes
constexpr uint32_t kIdentityCapacity = 12;     // item 16
constexpr uint32_t kIdentityReadingCount = 16; // item 19
constexpr uint32_t kIdentityItem29 = 28;       // item 29
constexpr uint32_t kSettingsTiming = 2;        // items 8, 9 and 10
constexpr uint32_t kSettingsText = 6;          // item 7: length byte, then the text
constexpr uint8_t kFahrenheitBit = 0x80;       // item 30, settings byte 0
constexpr uint32_t kClockBytes = 9;            // item 23

// The settings block's display switches: byte, mask, and the bits of the display record's flags word.
struct FlagPlace {
    uint8_t byte;
    uint8_t mask;
    uint16_t flagBits;
};
constexpr FlagPlace kFlagPlaces[] = {
    {0, 0x18, 0x0003}, // item 4, the display mode
    {0, 0x04, 0x0004}, // item 17
    {0, 0x02, 0x0008}, // item 31
    {0, 0x01, 0x0010}, // item 34
    {1, 0x80, 0x0020}, // item 22
};
constexpr uint16_t kDisplayFlagBits = 0x003F;

// Limits of the timing values (capabilities 42, 43, 49, 50, 51 and 69).
constexpr double kTimingUnits[2] = {60.0, 1.0};
constexpr double kTimingMaxima[3] = {15300.0, 255.0, 255.0};
constexpr double kThirdTimingMinimum = 0.0;
constexpr double kDefaultTiming[3] = {300.0, 20.0, 153.0};

// The instrument's fixed limits that the 40-byte display record carries (capabilities 61, 56, 55, 60 and 63;
// the PIN is 4 BCD bytes).
constexpr uint16_t kReadingDelayLowest = 0;
constexpr uint16_t kReadingDelayHighest = 255;
constexpr uint16_t kPasswordWidth = 16;
constexpr uint16_t kPinWidth = 8;
constexpr uint16_t kMostLocations = 200;
constexpr uint16_t kMostProducts = 200;
constexpr uint16_t kMostUsers = 20;

constexpr uint16_t kBatterySufficient = 34; // percent
constexpr int32_t kBatteryFull = 76;        // raw value from which the battery reads 100 %

constexpr uint32_t kTextLimit = kThermometerTextLimit;
constexpr uint32_t kSerialField = 16;
constexpr uint32_t kShortInformationLimit = 263; // the model name's place moves behind this size
constexpr uint32_t kStatusEndEarly = 32;         // the header of a status record of layout 0 or 1
constexpr uint32_t kStatusEndLayout2 = 26;

// A caller's record: its own size first, then fields that it holds whole.
class Record {
public:
    explicit Record(void* record) : bytes_(static_cast<uint8_t*>(record)) {
        size_ = bytes_ != nullptr ? platform::LoadLE32(bytes_) : 0;
    }
    bool Given() const { return bytes_ != nullptr; }
    uint32_t Size() const { return size_; }
    bool Fits(uint32_t offset, uint32_t width) const { return Given() && uint64_t{offset} + width <= size_; }

    // Zeroes the bytes from `from` up to `to` (at most the record's size).
    void Clear(uint32_t from = 4, uint32_t to = std::numeric_limits<uint32_t>::max()) {
        to = std::min(to, size_);
        if (Given() && from < to) {
            std::memset(bytes_ + from, 0, to - from);
        }
    }
    void PutU16(uint32_t offset, uint16_t value) {
        if (Fits(offset, 2)) {
            platform::StoreLE16(bytes_ + offset, value);
        }
    }
    void PutU32(uint32_t offset, uint32_t value) {
        if (Fits(offset, 4)) {
            platform::StoreLE32(bytes_ + offset, value);
        }
    }
    void PutReal(uint32_t offset, double value) {
        if (Fits(offset, sizeof value)) {
            std::memcpy(bytes_ + offset, &value, sizeof value);
        }
    }
    void PutTime(uint32_t offset, const SystemTime& time) {
        if (Fits(offset, sizeof time)) {
            platform::StoreLE16(bytes_ + offset, time.year);
            platform::StoreLE16(bytes_ + offset + 2, time.month);
            platform::StoreLE16(bytes_ + offset + 4, time.dayOfWeek);
            platform::StoreLE16(bytes_ + offset + 6, time.day);
            platform::StoreLE16(bytes_ + offset + 8, time.hour);
            platform::StoreLE16(bytes_ + offset + 10, time.minute);
            platform::StoreLE16(bytes_ + offset + 12, time.second);
            platform::StoreLE16(bytes_ + offset + 14, time.milliseconds);
        }
    }
    // A NUL-terminated text in the field from `offset` to `end` (and the record's end): as much of it as
    // fits with its terminator.
    void PutText(uint32_t offset, uint32_t end, const std::string& text) {
        end = std::min(end, size_);
        if (!Given() || offset >= end) {
            return;
        }
        const size_t n = std::min<size_t>(text.size(), end - offset - 1);
        std::memcpy(bytes_ + offset, text.data(), n);
        bytes_[offset + n] = '\0';
    }

    uint16_t GetU16(uint32_t offset) const { return Fits(offset, 2) ? platform::LoadLE16(bytes_ + offset) : 0; }
    std::optional<double> GetReal(uint32_t offset) const {
        if (!Fits(offset, sizeof(double))) {
            return std::nullopt;
        }
        double value = 0.0;
        std::memcpy(&value, bytes_ + offset, sizeof value);
        return value;
    }
    std::optional<DateTimeValue> GetTime(uint32_t offset) const {
        if (!Fits(offset, sizeof(SystemTime))) {
            return std::nullopt;
        }
        DateTimeValue time;
        uint16_t* const fields[8] = {&time.year, &time.month,  &time.dayOfWeek, &time.day,
                                     &time.hour, &time.minute, &time.second,    &time.milliseconds};
        for (uint32_t i = 0; i < 8; ++i) {
            *fields[i] = platform::LoadLE16(bytes_ + offset + 2 * i);
        }
        return time;
    }
    // The NUL-terminated text from the offset, within the record.
    std::string GetText(uint32_t offset) const {
        if (!Fits(offset, 1)) {
            return {};
        }
        const char* text = reinterpret_cast<const char*>(bytes_ + offset);
        return std::string(text, strnlen(text, size_ - offset));
    }

private:
    uint8_t* bytes_;
    uint32_t size_ = 0;
};

// A block's payload: the bytes behind its code and L, as many as L says and the block holds.
std::span<const uint8_t> Payload(std::span<const uint8_t> block) {
    if (block.size() < kHead) {
        return {};
    }
    const uint32_t length = platform::LoadLE16(block.data() + 1);
    return block.subspan(kHead, std::min<size_t>(length, block.size() - kHead));
}

uint8_t ByteAt(std::span<const uint8_t> payload, uint32_t offset) {
    return offset < payload.size() ? payload[offset] : 0;
}

// The settings block's text (item 7): its length byte, then as many of the bytes as the block holds.
std::string SettingsText(std::span<const uint8_t> payload) {
    if (payload.size() <= kSettingsText) {
        return {};
    }
    const size_t n = std::min<size_t>(payload[kSettingsText], payload.size() - kSettingsText - 1);
    const auto* text = reinterpret_cast<const char*>(payload.data() + kSettingsText + 1);
    return std::string(text, strnlen(text, n));
}

// What of a text the instrument is sent: line feeds, form feeds and the characters 32 to 127, at most 64 of
// them. The caller's text and the one the instrument holds alike: a block read back may hold anything.
std::string SendableText(std::string_view text) {
    std::string sendable;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (sendable.size() < kTextLimit && (byte == '\n' || byte == '\f' || (byte >= 32 && byte <= 127))) {
            sendable.push_back(c);
        }
    }
    return sendable;
}

uint16_t SettingsFlags(std::span<const uint8_t> payload) {
    uint16_t flags = 0;
    for (const FlagPlace& place : kFlagPlaces) {
        const uint32_t value = (ByteAt(payload, place.byte) & place.mask) >> std::countr_zero(place.mask);
        flags = static_cast<uint16_t>(flags | ((value << std::countr_zero(place.flagBits)) & place.flagBits));
    }
    return flags;
}

uint16_t SettingsScale(std::span<const uint8_t> payload) {
    return (ByteAt(payload, 0) & kFahrenheitBit) != 0 ? kScaleFahrenheit : kScaleCelsius;
}

// Items 8, 9 and 10 as the values they stand for, each cut to its maximum, the third raised to its minimum.
void SettingsTiming(std::span<const uint8_t> payload, double (&timing)[3]) {
    timing[0] = std::min(ByteAt(payload, kSettingsTiming) * kTimingUnits[0], kTimingMaxima[0]);
    timing[1] = std::min(ByteAt(payload, kSettingsTiming + 1) * kTimingUnits[1], kTimingMaxima[1]);
    timing[2] = std::max(std::min<double>(ByteAt(payload, kSettingsTiming + 2), kTimingMaxima[2]), kThirdTimingMinimum);
}

// Item 27: "%.2X%.2X-%.2X%.2X" of serial bytes 3, 2, 1, 0; nothing when the bytes are no serial number.
std::optional<std::string> SerialText(std::span<const uint8_t> payload, bool anySerial) {
    if (payload.size() < kIdentitySerial + 4) {
        return std::string();
    }
    const uint8_t* b = payload.data() + kIdentitySerial;
    if (!anySerial && (b[0] > 0x99 || b[1] > 0x99 || b[3] > 0x99 || b[2] > 0x53)) {
        return std::nullopt;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.2X%.2X-%.2X%.2X", b[3], b[2], b[1], b[0]);
    return std::string(text);
}

// Item 23: the nine clock bytes as a date and time; nothing when any is not a BCD number or out of range.
std::optional<DateTimeValue> InstrumentClock(std::span<const uint8_t> payload) {
    if (payload.size() < kClockBytes) {
        return std::nullopt;
    }
    uint16_t field[7] = {}; // second, minute, hour, day, month, years, century
    const uint32_t at[7] = {0, 1, 2, 4, 5, 7, 8};
    for (uint32_t i = 0; i < 7; ++i) {
        if (!DecodeBcd(payload[at[i]], field[i])) {
            return std::nullopt;
        }
    }
    if (payload[6] > 3 || field[0] > 59 || field[1] > 59 || field[2] > 23 || field[3] < 1 || field[3] > 31 ||
        field[4] < 1 || field[4] > 12) {
        return std::nullopt;
    }
    DateTimeValue clock;
    clock.year = static_cast<uint16_t>(100 * field[6] + field[5] + payload[6]);
    clock.month = field[4];
    clock.day = field[3];
    clock.hour = field[2];
    clock.minute = field[1];
    clock.second = field[0];
    return clock;
}

// A reading's time stamp: seconds within the year in 25 bits, the year less 2000 in the top seven.
std::optional<DateTimeValue> ReadingTime(std::span<const uint8_t> reading) {
    if (reading.size() < type7::kReadingSize1) {
        return std::nullopt;
    }
    const uint8_t high = reading[type7::kReadingTimeHigh];
    const uint32_t seconds = platform::LoadLE16(reading.data() + type7::kReadingTimeLow) |
                             uint32_t{reading[type7::kReadingTimeMid]} << 16 | uint32_t{high & 1u} << 24;
    DateTimeValue time;
    if (!time.SetFromMinutes(seconds / 60, static_cast<uint16_t>(2000 + (high >> 1)))) {
        return std::nullopt;
    }
    time.second = static_cast<uint16_t>(seconds % 60);
    return time;
}

// The size of area `id` in an area table (0xC3 reply or 0xC0 request): whole 6-byte entries.
std::optional<uint32_t> AreaSizeIn(std::span<const uint8_t> payload, uint8_t id) {
    for (size_t at = 0; at + 6 <= payload.size(); at += 6) {
        if (payload[at] == id) {
            return platform::LoadLE32(payload.data() + at + 2);
        }
    }
    return std::nullopt;
}

uint16_t BatteryPercent(int16_t raw) {
    if (raw >= kBatteryFull) {
        return 100;
    }
    return raw <= 0 ? 0 : static_cast<uint16_t>(raw * 4 / 3);
}

bool IsKnownScale(uint16_t scale) {
    return scale == kScaleCelsius || scale == kScaleFahrenheit || scale == kScaleKelvin;
}

// What the replies say, gathered once for all records.
struct InstrumentView {
    bool identity = false;
    int16_t battery = 0;
    uint8_t item2 = 0;
    uint8_t item29 = 0;
    uint32_t readingCount = 0;
    std::string serial;
    bool serialCorrupt = false;

    bool settings = false;
    uint16_t scale = kScaleCelsius;
    std::string text;
    double timing[3] = {};
    uint16_t displayFlags = 0;

    uint16_t nameLimits[4] = {};
    std::optional<DateTimeValue> clock;
    uint32_t readingsAreaSize = 0;
    std::optional<DateTimeValue> firstReading;
};

InstrumentView ViewOf(const Type7InfoImage& image, const Type7DecodeContext& context) {
    InstrumentView view;
    const std::span<const uint8_t> identity = Payload(image.identity);
    uint32_t capacity = std::numeric_limits<uint32_t>::max();
    if (!identity.empty()) {
        view.identity = true;
        if (identity.size() >= kIdentityBattery + 2) {
            view.battery = static_cast<int16_t>(platform::LoadLE16(identity.data() + kIdentityBattery));
        }
        view.item2 = ByteAt(identity, kIdentityItem2);
        view.item29 = ByteAt(identity, kIdentityItem29);
        if (identity.size() >= kIdentityReadingCount + 4) {
            capacity = platform::LoadLE32(identity.data() + kIdentityCapacity);
            view.readingCount = platform::LoadLE32(identity.data() + kIdentityReadingCount);
        }
        const std::optional<std::string> serial = SerialText(identity, context.anySerial);
        view.serialCorrupt = !serial.has_value();
        view.serial = serial.value_or(std::string());
    }

    const std::span<const uint8_t> settings = Payload(image.configuration);
    view.scale = context.libraryScale;
    if (!settings.empty()) {
        view.settings = true;
        view.scale = SettingsScale(settings);
        view.text = SettingsText(settings);
        SettingsTiming(settings, view.timing);
        view.displayFlags = SettingsFlags(settings);
    }

    std::copy(std::begin(context.nameLimits), std::end(context.nameLimits), view.nameLimits);
    const std::span<const uint8_t> limits = Payload(image.nameLimits);
    if (limits.size() >= 4) {
        // Items 12 to 15 at bytes 1, 0, 2 and 3.
        view.nameLimits[0] = limits[1];
        view.nameLimits[1] = limits[0];
        view.nameLimits[2] = limits[2];
        view.nameLimits[3] = limits[3];
    }

    view.clock = InstrumentClock(Payload(image.clock));
    // An area larger than the memory counts as none, as the model takes it.
    const uint32_t areaSize = AreaSizeIn(Payload(image.areaTable), 2).value_or(0);
    view.readingsAreaSize = areaSize <= capacity ? areaSize : 0;
    // A readings area left over from an earlier read says nothing once the instrument counts no readings.
    if (view.readingCount != 0 && image.firstReading.size() >= context.readingSize) {
        view.firstReading = ReadingTime(image.firstReading);
    }
    return view;
}

void DecodeChannel(void* element, uint16_t scale) {
    Record record(element);
    if (!record.Given()) {
        return;
    }
    if (record.Size() < ChannelRecord::kSize) {
        record.Clear();
        return;
    }
    // Everything goes but the size and the scale each entry asks for.
    auto* channel = static_cast<ChannelRecord*>(element);
    uint16_t scales[ChannelRecord::kEntryCount];
    for (int i = 0; i < ChannelRecord::kEntryCount; ++i) {
        scales[i] = channel->entries[i].scale;
    }
    record.Clear();
    for (int i = 0; i < ChannelRecord::kEntryCount; ++i) {
        channel->entries[i].scale = IsKnownScale(scales[i]) ? scales[i] : scale;
    }
}

} // namespace

Type7DecodeResult DecodeType7Information(const Type7InfoImage& image, const Type7DecodeContext& context,
                                         InformationRequest& request) {
    const InstrumentView view = ViewOf(image, context);
    Type7DecodeResult result;
    result.serialCorrupt = view.serialCorrupt;
    result.nameLimitsRead = Payload(image.nameLimits).size() >= 4;
    std::copy(std::begin(view.nameLimits), std::end(view.nameLimits), result.nameLimits);

    const bool stored = view.readingCount != 0;
    const bool empty = view.readingCount == 0 && view.item2 == 0;

    Record about(request.about);
    about.Clear();
    about.PutU32(4, kDeviceType);
    about.PutText(kAboutTextOffset, kAboutTextOffset + kSerialField, view.serial);
    about.PutText(kAboutDescriptionOffset, about.Size(), view.text);

    Record information(request.information);
    if (information.Given()) {
        information.Clear();
        information.PutU32(20, view.readingsAreaSize);
        const uint16_t battery = BatteryPercent(view.battery);
        uint16_t status = 0;
        if (view.identity && battery >= kBatterySufficient) {
            status |= 0x0001;
        }
        if (stored) {
            status |= 0x0004;
        }
        if (view.identity && empty) {
            status |= 0x0008;
        }
        information.PutU16(24, status);
        information.PutU16(26, battery);
        if (view.clock) {
            DateTimeValue clock = *view.clock;
            if (context.clockReference.year != 0 && context.now.year != 0) {
                const int64_t elapsed = context.now.SecondsBetween(context.clockReference);
                clock.AddSeconds(static_cast<int32_t>(std::clamp<int64_t>(elapsed, INT32_MIN, INT32_MAX)));
            }
            information.PutTime(28, clock);
        }
        const uint32_t nameAt = information.Size() <= kShortInformationLimit ? 100 : 196;
        information.PutText(52, 68, view.serial);
        information.PutText(68, nameAt, view.text);
        information.PutText(nameAt, information.Size(), context.modelName);
    }

    Record memory(request.memory);
    if (memory.Given()) {
        memory.Clear();
        memory.PutU32(4, view.readingsAreaSize);
        memory.PutU32(24, 64);
        memory.PutU16(28, static_cast<uint16_t>((stored ? 0x0001 : 0) | (view.identity && empty ? 0x0002 : 0)));
        memory.PutU32(30, view.readingCount);
        const uint32_t readingSize = context.readingSize != 0 ? context.readingSize : type7::kReadingSize1;
        memory.PutU32(34, view.readingsAreaSize / readingSize);
    }

    Record download(request.download);
    if (download.Given()) {
        download.Clear();
        download.PutU16(4, stored && view.item2 == 0 ? 0x0001 : 0);
        download.PutU16(6, 1);
        download.PutU16(8, 1);
        download.PutU32(12, view.readingCount);
        if (view.firstReading) {
            download.PutTime(20, *view.firstReading);
            download.PutTime(36, *view.firstReading);
        }
    }

    if (request.channels != nullptr) {
        for (uint16_t i = 0; i < request.channelCount; ++i) {
            DecodeChannel(request.channels[i], view.scale);
        }
    }

    Record timing(request.timing);
    timing.Clear();
    if (timing.Size() > 10) {
        timing.PutU16(4, 0x000F);
        timing.PutU16(6, 0);
        timing.PutU16(8, 3);
        timing.PutU16(10, view.scale);
        if (view.settings) {
            for (uint32_t i = 0; i < 3; ++i) {
                timing.PutReal(12 + 8 * i, view.timing[i]);
            }
        }
        timing.PutReal(52, kThirdTimingMinimum);
        for (uint32_t i = 0; i < 3; ++i) {
            timing.PutReal(60 + 8 * i, kTimingMaxima[i]);
        }
        timing.PutReal(84, kTimingUnits[0]);
        timing.PutReal(92, kTimingUnits[1]);
    }

    Record display(request.display);
    display.Clear();
    if (display.Size() >= 34) {
        display.PutU16(8, view.displayFlags);
        // Item 29's two low bits change places.
        const uint8_t item29 = view.item29;
        display.PutU16(10, static_cast<uint16_t>((item29 >> 1 & 1) | (item29 & 1) << 1 | (item29 & 4)));
        display.PutU16(18, std::max<uint16_t>(20, view.nameLimits[0]));
        display.PutU16(24, std::max<uint16_t>(20, view.nameLimits[1]));
        display.PutU16(26, std::max<uint16_t>(20, view.nameLimits[2]));
        if (display.Size() >= 40) {
            // The instrument's fixed limits, as its capabilities give them: the reading delay range, the
            // password and PIN widths and the most processes/locations, products and users it stores.
            display.PutU16(14, kReadingDelayLowest);
            display.PutU16(16, kReadingDelayHighest);
            display.PutU16(20, kPasswordWidth);
            display.PutU16(22, kPinWidth);
            display.PutU16(28, kMostLocations);
            display.PutU16(30, kMostProducts);
            display.PutU16(32, kMostUsers);
            display.PutU16(34, view.nameLimits[0]);
            display.PutU16(36, view.nameLimits[1]);
            display.PutU16(38, view.nameLimits[2]);
        }
        if (display.Size() >= 46) {
            display.PutU16(40, 255);
            display.PutU16(42, 0xFFFF);
            display.PutU16(44, view.nameLimits[3]);
        }
    }

    // The status record may end in a caller's pointer (layout 2 is the readings record): only its header
    // is cleared.
    Record status(request.status);
    if (status.Given() && request.statusLayout <= 2) {
        const bool layout2 = request.statusLayout == 2;
        const uint32_t scaleAt = layout2 ? 8 : 12;
        const uint16_t scale = layout2 && IsKnownScale(status.GetU16(scaleAt)) ? status.GetU16(scaleAt) : 0;
        status.Clear(4, layout2 ? kStatusEndLayout2 : kStatusEndEarly);
        status.PutU32(4, view.readingCount);
        status.PutU16(scaleAt, scale != 0 ? scale : view.scale);
        if (view.firstReading) {
            status.PutTime(layout2 ? 10 : 16, *view.firstReading);
        }
    }

    Record probe(request.probe);
    if (probe.Given()) {
        const uint16_t kept = probe.GetU16(6);
        probe.Clear();
        const uint16_t scale = IsKnownScale(kept) ? kept : view.scale;
        probe.PutU16(4, 8);
        probe.PutU16(6, scale);
        double value = 0.0;
        ConvertTemperature(value, scale, kScaleFahrenheit);
        probe.PutReal(16, value);
    }
    return result;
}

std::vector<uint8_t> Type7SettingsPayload(const ThermometerSettings& settings, const std::string& text) {
    ByteBuffer reply;
    ByteBuffer requestBuffer;
    DeviceRequest exchange;
    exchange.Init(&reply, &requestBuffer, nullptr);
    if (!ThermometerCommands(nullptr).WriteConfiguration(exchange, settings, text.c_str())) {
        return {};
    }
    const std::span<const uint8_t> payload =
        Payload(std::span<const uint8_t>(requestBuffer.Data(), requestBuffer.Data() + requestBuffer.Length()));
    return std::vector<uint8_t>(payload.begin(), payload.end());
}

Type7SettingsPlan PlanType7Settings(const InformationRequest& request, const Type7InfoImage& image,
                                    const Type7EncodeContext& context) {
    Type7SettingsPlan plan;

    // 1. The readings, only when the memory record asks for them to be cleared: a settings change alone
    // leaves them, whatever was written before. An area table written earlier is written back only while
    // the instrument's own table still tells the same sizes; one that no longer does would move the areas
    // and cut the database, so the readings area is then cleared on its own.
    Record memory(request.memory);
    if ((memory.GetU16(28) & 0x0002) != 0) {
        plan.clear = Type7ReadingsClear::ReadingsArea;
        const std::span<const uint8_t> writtenTable = Payload(image.writtenAreaSizes);
        const std::span<const uint8_t> currentTable = Payload(image.areaTable);
        std::vector<ThermometerAreaSize> sizes;
        bool agrees = writtenTable.size() >= 6;
        for (size_t at = 0; agrees && at + 6 <= writtenTable.size(); at += 6) {
            const ThermometerAreaSize entry{writtenTable[at], platform::LoadLE32(writtenTable.data() + at + 2)};
            agrees = AreaSizeIn(currentTable, entry.id) == entry.size;
            sizes.push_back(entry);
        }
        if (agrees) {
            plan.clear = Type7ReadingsClear::AreaTable;
            plan.areaSizes = std::move(sizes);
        }
    }

    // 2. The settings: where they come from, then what the request changes.
    std::span<const uint8_t> source = Payload(image.writtenSettings);
    if (image.writtenSettings.empty()) {
        source = Payload(image.configuration);
    }
    const bool hasSource = !image.writtenSettings.empty() || !image.configuration.empty();
    ThermometerSettings& settings = plan.settings;
    if (hasSource) {
        plan.text = SendableText(SettingsText(source));
        SettingsTiming(source, settings.timing);
        settings.flags = static_cast<uint8_t>(SettingsFlags(source));
        settings.scale = SettingsScale(source);
    } else {
        std::copy(std::begin(kDefaultTiming), std::end(kDefaultTiming), settings.timing);
        settings.scale = context.libraryScale;
        settings.flags = static_cast<uint8_t>(0x000C | (settings.scale == kScaleFahrenheit ? 0x0001 : 0));
    }

    // A record that ends before the text's place has no text to give: the instrument's stays.
    Record information(request.information);
    if (information.Fits(68, 1)) {
        plan.text = SendableText(information.GetText(68));
    }
    Record timing(request.timing);
    if (timing.Size() > 10) {
        for (uint32_t i = 0; i < 3; ++i) {
            if (const std::optional<double> value = timing.GetReal(12 + 8 * i)) {
                settings.timing[i] = *value;
            }
        }
        // The instrument shows Celsius or Fahrenheit only; another scale leaves its own.
        const uint16_t scale = timing.GetU16(10);
        if (scale == kScaleCelsius || scale == kScaleFahrenheit) {
            settings.scale = scale;
        }
    }
    Record display(request.display);
    if (display.Size() >= 34) {
        settings.flags = static_cast<uint8_t>(display.GetU16(8) & kDisplayFlagBits);
    }

    // Equal to the block they came from is not enough: a block only handed over (kept for a later write)
    // is the source too, and the instrument does not hold it until it is sent. The settings block read
    // tells what the instrument holds; a write that sends goes on a line and has just read it afresh.
    const std::vector<uint8_t> built = Type7SettingsPayload(settings, plan.text);
    const auto differs = [&built](std::span<const uint8_t> block) {
        return !std::equal(built.begin(), built.end(), block.begin(), block.end());
    };
    plan.writeSettings =
        !hasSource || differs(source) || (!image.configuration.empty() && differs(Payload(image.configuration)));

    // 3. The clock.
    if (information.Given()) {
        switch ((information.GetU16(24) >> 4) & 3) {
        case 1: {
            // Local time's lead on UTC, in whole minutes (the two readings of the clock may straddle a second).
            const int64_t lead = context.localNow.SecondsBetween(context.utcNow);
            const int64_t minutes = (lead >= 0 ? lead + 30 : lead - 30) / 60;
            plan.clockOffset = static_cast<int32_t>(std::clamp<int64_t>(minutes * 60, INT32_MIN, INT32_MAX));
            plan.setClock = true;
            break;
        }
        case 2:
            plan.clockOffset = 0;
            plan.setClock = true;
            break;
        case 3:
            if (const std::optional<DateTimeValue> clock = information.GetTime(28)) {
                const int64_t ahead = clock->SecondsBetween(context.utcNow);
                plan.clockOffset = static_cast<int32_t>(std::clamp<int64_t>(ahead, INT32_MIN, INT32_MAX));
                plan.setClock = true;
            }
            break;
        default:
            break;
        }
    } else {
        plan.setClock = image.holdsSetClock;
    }
    return plan;
}

} // namespace kx
