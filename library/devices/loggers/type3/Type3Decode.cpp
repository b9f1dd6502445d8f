// The type-3 decode: the status block and the header of the image the read plan filled into the records of an
// information request, the model's working fields and the sensor; the readings as the device takes them.
#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type1/Type1Records.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"
#include "link/DeviceBase.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace kx {

namespace r = type1records;
using logger_records::Record;

namespace {

// The sensor: a temperature channel read through the family's sensor table.
constexpr uint16_t kSensorForm = 3;

// Channel record places (core/channels/ChannelRecord.h), and the alarm words this family keeps in its
// reserved words: given (nonzero), the alarm byte (bit 1 item 5, bit 2 item 7, bit 3 item 9, bit 4 item 0),
// and the two counters (item 2 + 1 and item 1 + 1, 0 when their switch, item 3 or 4, is off).
constexpr uint32_t kChannelTypes = offsetof(ChannelRecord, types);
constexpr uint32_t kChannelCurrentType = offsetof(ChannelRecord, currentType);
constexpr uint32_t kChannelFlags = offsetof(ChannelRecord, flags);
constexpr uint32_t kChannelRecordWord = offsetof(ChannelRecord, recordWord);
constexpr uint32_t kChannelWords = offsetof(ChannelRecord, words);
constexpr uint32_t kChannelDecimals = offsetof(ChannelRecord, decimals);
constexpr uint32_t kChannelBits = offsetof(ChannelRecord, bitCount);
constexpr uint32_t kChannelEntries = offsetof(ChannelRecord, entries);
constexpr uint32_t kChannelName = offsetof(ChannelRecord, name);
constexpr uint32_t kChannelNameSize = sizeof(ChannelRecord::name);
constexpr uint32_t kChannelUnit = offsetof(ChannelRecord, unit);
constexpr uint32_t kChannelUnitSize = sizeof(ChannelRecord::unit);
constexpr uint32_t kEntrySize = sizeof(ChannelRecordEntry);
constexpr uint32_t kAlarmGiven = 22;
constexpr uint32_t kAlarmByte = 24;
constexpr uint32_t kFirstCounter = 26;
constexpr uint32_t kSecondCounter = 28;
constexpr uint16_t kChannelLogged = 0x0001;
constexpr uint16_t kEntryLimitsSet = 0x0001;

// The family's information record (the request's `display`): item 13 and the offset of item 19 from it
// (-1 when item 20 is clear).
constexpr uint32_t kDisplayIdentityWord = 12;
constexpr uint32_t kDisplayOffset = 14;

// The information record's flag bits of the clock-source mode a write may ask for.
constexpr uint16_t kInfoClockMode = 0x0030;

// The settings record's state words.
constexpr uint16_t kStateAtOnce = 2;
constexpr uint16_t kStateAtTime = 8;
constexpr uint16_t kStateItem34 = 32;

// The status block: the current reading.
constexpr uint32_t kStatusCurrentByte = 11;
constexpr uint32_t kStatusSupplyByte = 10;

// A readings header the caller did not ask for.
constexpr uint32_t kHeaderSize = 56;

// The logger keeps its limits in tenths of degrees Fahrenheit.
constexpr uint16_t kLoggerScale = kScaleFahrenheit;

bool IsScale(uint16_t unit) {
    return unit == kScaleCelsius || unit == kScaleFahrenheit || unit == kScaleKelvin;
}

uint16_t LibraryScale() {
    const uint16_t scale = GetOptionsSettings().api.temperatureScale;
    return IsScale(scale) ? scale : kScaleCelsius;
}

uint32_t EntryOf(uint16_t kind) {
    return kChannelEntries +
           static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(kind | 0x8000u))) * kEntrySize;
}

// A time moved by a number of seconds (negative: back).
DateTimeValue Moved(DateTimeValue time, int64_t seconds) {
    const int64_t minutes = seconds / 60;
    time.AddMinutes(static_cast<int32_t>(std::clamp<int64_t>(minutes, INT32_MIN, INT32_MAX)));
    time.AddSeconds(static_cast<int32_t>(seconds % 60));
    return time;
}

} // namespace

// What one decode keeps while it walks the image.
struct Type3Model::DecodeRun {
    InformationRequest& request;
    Type3DeviceState* state;
    ByteBuffer header;
    const uint8_t* status = nullptr;
    uint8_t localHeader[kHeaderSize] = {};
    uint16_t year = kBaseYear;
    uint32_t count = 0;
    uint32_t interval = 60;
    int32_t timeShift = 0;
    bool noTimeZone = true;

    DecodeRun(InformationRequest& r, Type3DeviceState* s) : request(r), state(s) {}
    Record Header() { return Record(request.download != nullptr ? request.download : localHeader); }
};

uint32_t Type3Model::ReadingsCount(ByteBuffer& header) {
    const uint32_t capacity = Capacity();
    statusByte_ = Item<uint8_t>(header, 23).value_or(statusByte_);
    if (GetStatusBit(kStatusWrapped)) {
        return capacity - 1;
    }
    const uint32_t stored = Item<uint32_t>(header, 12).value_or(0);
    if (stored > capacity) {
        // More than the memory holds: the readings it holds are given, and the caller is told.
        Fail(kErrorFamilyConsistency, stored - capacity);
        return capacity;
    }
    return stored;
}

uint32_t Type3Model::IntervalSeconds(ByteBuffer& header) {
    const uint8_t minutes = Item<uint8_t>(header, 22).value_or(1);
    return 60u * (minutes == 0 ? 1u : minutes);
}

bool Type3Model::ReadingAt(const uint8_t* image, uint32_t imageLength, uint32_t index, uint32_t* raw,
                           uint16_t* status) const {
    const Layout layout = CurrentLayout();
    if (image == nullptr || layout.capacity == 0) {
        return false;
    }
    if (index >= layout.capacity) {
        return false; // the ring holds no more: a larger number would give an older reading again
    }
    const uint32_t position = static_cast<uint32_t>((uint64_t{startBits_ / 8} + index) % layout.capacity);
    const uint32_t address = layout.headerSize + position;
    if (address >= imageLength) {
        return false;
    }
    if (raw != nullptr) {
        *raw = image[address];
    }
    if (status != nullptr) {
        *status = 0;
    }
    return true;
}

bool Type3Model::ReadingTimes(ByteBuffer& header, uint32_t count, DateTimeValue* first, DateTimeValue* last) {
    const uint16_t year = static_cast<uint16_t>(kBaseYear + Item<uint8_t>(header, 17).value_or(0));
    const std::optional<Type3Time> start = Item<Type3Time>(header, 33);
    const std::optional<Type3Time> end = Item<Type3Time>(header, 18);
    if (!start || !end) {
        return false;
    }
    statusByte_ = Item<uint8_t>(header, 23).value_or(statusByte_);
    const int64_t interval = IntervalSeconds(header);
    const int64_t span = count > 0 ? int64_t{count - 1} * interval : 0;
    // Item 33 is when the first reading was taken; a ring that has gone round no longer holds that one, so its
    // oldest reading is told back from item 18 (the reading that filled the ring).
    DateTimeValue oldest{};
    if (!GetStatusBit(kStatusWrapped) && start->minutes != 0) {
        oldest = TimeOfCount(year, start->minutes, start->seconds);
    } else {
        oldest = Moved(TimeOfCount(year, end->minutes, end->seconds), -span);
    }
    if (oldest == DateTimeValue{}) {
        return false;
    }
    if (first != nullptr) {
        *first = oldest;
    }
    if (last != nullptr) {
        *last = Moved(oldest, span);
    }
    return true;
}

uint32_t Type3Model::SensorCount() const {
    return Sensor(0) != nullptr ? 1 : 0;
}

Channel* Type3Model::Sensor(uint32_t index) const {
    if (attachedState_ != nullptr) {
        return attachedState_->ChannelAt(index);
    }
    return index == 0 ? sensor_.get() : nullptr;
}

void Type3Model::SetSensor(std::unique_ptr<Channel> sensor) {
    sensor_ = std::move(sensor);
}

bool Type3Model::BuildSensors(ByteBuffer& header, bool display) {
    const std::optional<uint8_t> code = Item<uint8_t>(header, 11);
    if (!code) {
        Fail(kErrorObjectMissing);
        return false;
    }
    std::unique_ptr<Channel> sensor = ChannelFactory(connection_, kChannelTemperature, kSensorForm);
    if (!sensor) {
        if (PendingError(connection_) == kErrorNone) {
            Fail(kErrorOutOfMemory, 48);
        }
        return false;
    }
    // A code the sensor table does not know is refused: another sensor's table would turn every reading into
    // a wrong temperature.
    if (!sensor->SetSubcode(*code)) {
        Fail(kErrorSensors, *code);
        return false;
    }
    statusByte_ = Item<uint8_t>(header, 23).value_or(statusByte_);
    const bool shared = LayoutVersion() == 0 && GetStatusBit(kStatusChannel, true);
    sensor->SetOptions(2, shared);
    sensor->SetOptions(1, !shared);
    sensor->SetDisplayCode(display ? 1 : 4);
    sensor->SetUnit(LibraryScale());
    if (attachedState_ != nullptr) {
        attachedState_->SetOwned(0, sensor.release());
        attachedState_->SetOwned(1, nullptr);
    } else {
        sensor_ = std::move(sensor);
    }
    return true;
}

bool Type3Model::DecodeImage(void* raw, DeviceMemory& image) {
    auto* request = static_cast<InformationRequest*>(raw);
    if (request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    auto* state = dynamic_cast<Type3DeviceState*>(request->state);
    if (state != nullptr) {
        attachedState_ = state;
    }
    DecodeRun run(*request, attachedState_);
    platform::StoreLE32(run.localHeader, kHeaderSize);

    // The header and the status block as the device read them.
    const uint32_t size = HeaderSize();
    run.header.areaKind = kAreaMemory;
    run.header.address = 0;
    run.header.regionLength = size;
    const KeyedEntry* status = image.Keyed().Find(kCommandStatus);
    if (!image.ReadBlock(run.header) || run.header.Length() < size || status == nullptr || status->data == nullptr ||
        status->length < kStatusReplyLength || status->data[0] != kCommandStatus) {
        Fail(kErrorObjectMissing);
        return false;
    }
    run.status = status->data.get();
    return DecodeHeader(run);
}

bool Type3Model::DecodeHeader(DecodeRun& run) {
    ByteBuffer& header = run.header;
    InformationRequest& request = run.request;
    const Layout layout = CurrentLayout();
    header_ = header;

    // Item 39 says how the header is laid out (on layout 0, where the serial number and the description
    // lie): one this library does not know is not decoded.
    const uint8_t initialised = Item<uint8_t>(header, 39).value_or(0);
    if (initialised > 1) {
        char context[16];
        std::snprintf(context, sizeof context, "%hu", static_cast<unsigned short>(initialised));
        ReportError(connection_, kErrorInitialisedVersion, 0, context);
        return false;
    }
    initialisedVersion_ = initialised;
    part_.SetVersion(initialised, 0);

    // 1. The status byte and the logger's clock.
    statusByte_ = Item<uint8_t>(header, 23).value_or(0);
    yearOffset_ = Item<uint8_t>(header, 17).value_or(0);
    run.year = static_cast<uint16_t>(kBaseYear + yearOffset_);
    clockSeconds_ = run.status[1];
    clockMinutes_ = (uint32_t{run.status[2]} << 16) | (uint32_t{run.status[3]} << 8) | run.status[4];
    const uint32_t startMinutes = (uint32_t{run.status[5]} << 16) | (uint32_t{run.status[6]} << 8) | run.status[7];
    const bool supplyGood = (run.status[kStatusSupplyByte] & 0x02) != 0;

    // The sensor; nothing is decoded without it.
    if (!BuildSensors(header, request.display != nullptr)) {
        return false;
    }
    Channel* sensor = Sensor(0);

    // 3 and 4. The readings held, their interval, and where the oldest lies in the ring.
    run.count = ReadingsCount(header);
    run.interval = IntervalSeconds(header);
    const bool wrapped = GetStatusBit(kStatusWrapped);
    const uint32_t stored = Item<uint32_t>(header, 12).value_or(0);
    if (wrapped && stored >= layout.capacity) {
        // The write position of a ring that has gone round lies past the ring: no reading can be placed.
        Fail(kErrorMemoryCorrupt, stored);
        return false;
    }
    startBits_ = wrapped ? (stored + 1) % layout.capacity * 8 : 0;

    // 5. The logger's time zone against the computer's. The logger keeps the zone it was written in as its
    // standard bias (item 38, half hours) and whether summer time was in force then (item 37): the bias it
    // kept its clock by is the standard one less an hour in summer. The computer's is the one in force now.
    if (Item<uint32_t>(header, 36).value_or(0) != 0) {
        const int32_t halfHours = Item<int16_t>(header, 38).value_or(0);
        const bool summer = Item<uint32_t>(header, 37).value_or(0) != 0;
        const int32_t bias = std::clamp<int32_t>(platform::CurrentZone().currentBias, -1440, 1440);
        run.timeShift = halfHours * 1800 - (summer ? 3600 : 0) - bias * 60;
        run.noTimeZone = false;
    }

    // 6. The times of the oldest and the newest reading.
    DateTimeValue first{};
    DateTimeValue last{};
    const bool timed = ReadingTimes(header, run.count, &first, &last);

    PrepareRecords(request);

    // 7. The records.
    const std::string serial = ItemText(header, 31);
    const std::string description = ItemText(header, 15);
    Record information(request.information);
    if (information.Present()) {
        information.U16(r::status::kChannelCount, 1);
        information.U32(r::status::kChannelMask, 1);
        information.U32(r::status::kMemory, layout.capacity);
        information.Bits16(r::status::kFlags, r::status::kFlagLevelReported, supplyGood);
        information.U16(r::status::kLevel, supplyGood ? 100 : 0);
        information.Bits16(r::status::kFlags, kInfoClockMode, false);
        information.Bits16(r::status::kFlags, r::status::kFlagOption0, GetStatusBit(kStatusBit7));
        information.Bits16(r::status::kFlags, r::status::kFlagOption2, GetStatusBit(kStatusStart));
        information.U32(r::status::kTimeShift, static_cast<uint32_t>(run.timeShift));
        information.Bits16(r::status::kOptionWord, r::status::kOptionNoTimeZone, run.noTimeZone);
        information.Text(r::status::kSerial, r::status::kSerialSize, serial.c_str());
        information.Text(r::status::kDescription, r::status::kDescriptionSize, description.c_str());
        DateTimeValue clock{};
        if ((clockMode_ != kClockLogger || hasStatusTime_) && ClockTime(&clock)) {
            information.Time(r::status::kClock, clock);
        }
    }
    Record about(request.about);
    if (about.Present()) {
        about.Text(kAboutTextOffset, kAboutSerialLength, serial.c_str());
        about.Text(kAboutDescriptionOffset, kAboutDescriptionLength, description.c_str());
    }

    Record settings(request.memory);
    if (settings.Present()) {
        const uint8_t item34 = Item<uint8_t>(header, 34).value_or(0);
        DateTimeValue startTime{};
        uint16_t state = 0;
        if (item34 != 0) {
            // A start after item 34's delay: the delay in the time's day, hour and minute fields.
            state = kStateItem34;
            startTime.day = static_cast<uint16_t>(item34 / 1440);
            startTime.hour = static_cast<uint16_t>(item34 / 60 % 24);
            startTime.minute = static_cast<uint16_t>(item34 % 60);
        } else {
            state = GetStatusBit(kStatusAtOnce) ? kStateAtOnce : kStateAtTime;
            startTime = TimeOfCount(run.year, startMinutes, 0);
        }
        settings.U16(r::settings::kStateWord, state);
        settings.Time(r::settings::kStartTime, startTime);
        settings.Bits16(r::settings::kStartFlags, r::settings::kStartOption0, GetStatusBit(kStatusBit7));
        // A start asked for; once the logger holds readings that start is history, and a caller who writes
        // these records back unchanged must not start a new log over them.
        settings.Bits16(r::settings::kStartFlags, r::settings::kStartOption2,
                        GetStatusBit(kStatusStart) && run.count == 0);
        settings.U8(r::settings::kLogFlags, static_cast<uint8_t>((settings.GetU8(r::settings::kLogFlags) & ~0x02) |
                                                                 (GetStatusBit(kStatusNoLimit) ? 0x02 : 0)));
        settings.U32(r::settings::kInterval, run.interval);
        const uint32_t limit = std::min<uint32_t>(Item<uint32_t>(header, 24).value_or(0), layout.capacity);
        settings.U32(r::settings::kUsedCount, limit);
        settings.U32(r::settings::kCapacity, layout.capacity);
        settings.U32(r::settings::kTimeShift, static_cast<uint32_t>(run.timeShift));
        if (settings.Size() > r::settings::kPercentage) {
            settings.F64(r::settings::kPercentage, static_cast<double>(limit) / layout.capacity * 100.0);
        }
    }

    Record download = run.Header();
    download.Bits16(r::header::kFlags, r::header::kFlagWrapped, wrapped);
    download.Bits16(r::header::kFlags, r::header::kFlagNoTimeZone, run.noTimeZone);
    download.Bits16(r::header::kFlags, r::header::kFlagOption0, GetStatusBit(kStatusBit7));
    download.U16(r::header::kChannelCount, 1);
    download.U32(r::header::kChannelMask, 1);
    download.U32(r::header::kCount, run.count);
    download.U32(r::header::kInterval, run.interval);
    download.U32(r::header::kTimeShift, static_cast<uint32_t>(run.timeShift));
    if (timed) {
        download.Time(r::header::kFirstReading, first);
    }
    download.Time(r::header::kStart, TimeOfCount(run.year, startMinutes, 0));

    Record display(request.display);
    if (display.Present()) {
        const uint16_t word = Item<uint16_t>(header, 13).value_or(0);
        display.U16(kDisplayIdentityWord, word);
        const bool offsetSet = Item<uint32_t>(header, 20).value_or(0) != 0;
        const int32_t offset = Item<uint8_t>(header, 19).value_or(0) - (word & 0x7F);
        display.U16(kDisplayOffset, static_cast<uint16_t>(offsetSet && offset >= 0 ? offset : -1));
    }

    if (!FillChannelRecord(run,
                           request.channels != nullptr && request.channelCount > 0 ? request.channels[0] : nullptr)) {
        return false;
    }

    // The password and its switches. A password set through the library and not yet written keeps its text
    // and switches: the read a write starts with must not put the logger's old ones in their place.
    if (run.state != nullptr && (run.state->StatusBits() & kType3PasswordPending) == 0) {
        char password[kItemOutCapacity] = {};
        FormatItem(password, header, 29, 0);
        password[sizeof password - 1] = '\0';
        run.state->SetPassword(password, -1);
        uint32_t bits = run.state->StatusBits() & ~(kType3PasswordItem14 | kType3PasswordItem30);
        bits |= Item<uint32_t>(header, 30).value_or(0) != 0 ? uint32_t{kType3PasswordItem30} : 0u;
        bits |= Item<uint32_t>(header, 14).value_or(0) != 0 ? uint32_t{kType3PasswordItem14} : 0u;
        run.state->SetStatusBits(bits);
    }

    // The current reading, when asked for.
    if (request.probe != nullptr && (request.channelMask & 1u) != 0 && sensor != nullptr) {
        Record current(request.probe);
        if (current.Size() >= r::current::kSize) {
            const uint16_t asked = current.GetU16(r::current::kUnit);
            double value = 0.0;
            uint16_t unit = sensor->GetUnit();
            if (sensor->ReadValue(nullptr, &value, run.status[kStatusCurrentByte], nullptr)) {
                if (IsScale(asked) && sensor->ConvertToUnit(value, asked)) {
                    unit = asked;
                }
                current.U16(r::current::kKind, sensor->GetChannelType());
                current.U16(r::current::kUnit, unit);
                char symbol[8] = {};
                sensor->CopyUnitText(symbol, sizeof symbol);
                current.Text(r::current::kUnitText, 8, symbol);
                current.F64(r::current::kValue, value);
                request.channelMask = 1;
            }
        }
    }

    // The model name.
    if (information.Present()) {
        const bool longForm = information.Size() >= r::status::kLongFormSize;
        const uint32_t at = longForm ? r::status::kLongName : r::status::kShortName;
        if (information.Fits(at, r::status::kNameSize)) {
            char name[r::status::kNameSize] = {};
            if (ComposeModelName(name, sizeof name, request.information)) {
                information.Text(at, r::status::kNameSize, name);
            }
        }
    }
    return true;
}

bool Type3Model::FillChannelRecord(DecodeRun& run, void* raw) {
    Record record(raw);
    Channel* sensor = Sensor(0);
    if (!record.Present() || sensor == nullptr) {
        return true;
    }
    ByteBuffer& header = run.header;
    const uint16_t kind = sensor->GetChannelType();
    const uint32_t entry = EntryOf(kind);
    const uint16_t asked = record.GetU16(entry + 2);
    const uint16_t unit = IsScale(asked) ? asked : (IsScale(sensor->GetUnit()) ? sensor->GetUnit() : LibraryScale());
    record.U16(kChannelTypes, kind);
    record.U16(kChannelCurrentType, kind);
    record.Bits16(kChannelFlags, kChannelLogged, true);
    record.U16(kChannelRecordWord, sensor->SensorCode());
    const uint16_t optionWord = sensor->HasOption(2) ? 2 : 1;
    record.U16(kChannelWords, optionWord);
    // The option the logger is set to, as a write takes it back: a layout-0 logger with neither option bit
    // (0 and 1 of the status byte) set names none, and a write of this record leaves its bits as they are.
    const bool named =
        LayoutVersion() != 0 || GetStatusBit(kStatusChannel, false) || GetStatusBit(kStatusChannel, true);
    record.U16(kChannelWords + 2, named ? optionWord : 0);
    record.U16(kChannelDecimals, static_cast<uint16_t>(sensor->Precision()));
    record.U16(kChannelBits, sensor->Bits());
    char unitText[kChannelUnitSize] = {};
    sensor->CopyUnitText(unitText, sizeof unitText);
    record.Text(kChannelUnit, kChannelUnitSize, unitText);
    char name[kChannelNameSize] = {};
    if (sensor->GetName(name, sizeof name)) {
        record.Text(kChannelName, kChannelNameSize, name);
    }

    // The limits: tenths of degrees Fahrenheit in the header, the second pair as raw readings.
    record.U16(entry + 2, unit);
    double low = 0.0;
    double high = 0.0;
    if (sensor->GetNativeRange(&low, &high, unit)) {
        record.F64(entry + offsetof(ChannelRecordEntry, rangeLow), low);
        record.F64(entry + offsetof(ChannelRecordEntry, rangeHigh), high);
    }
    if (sensor->GetChannelRange(&low, &high, unit)) {
        record.F64(entry + offsetof(ChannelRecordEntry, allowedLow), low);
        record.F64(entry + offsetof(ChannelRecordEntry, allowedHigh), high);
    }
    const auto limit = [&](uint32_t item) -> std::optional<double> {
        std::optional<double> value = Item<double>(header, item);
        if (value) {
            *value /= 10.0;
            if (!ConvertTemperature(*value, unit, kLoggerScale)) {
                return std::nullopt;
            }
        }
        return value;
    };
    const std::optional<double> lower = limit(27);
    const std::optional<double> upper = limit(26);
    record.Bits16(entry, kEntryLimitsSet, lower.has_value() && upper.has_value());
    if (lower) {
        record.F64(entry + offsetof(ChannelRecordEntry, lowLimit), *lower);
    }
    if (upper) {
        record.F64(entry + offsetof(ChannelRecordEntry, highLimit), *upper);
    }
    if (std::optional<double> span = Item<double>(header, 35)) {
        *span /= 10.0;
        ConvertTemperatureSpan(*span, unit, kLoggerScale);
        record.F64(entry + offsetof(ChannelRecordEntry, classWidth), *span);
    }
    const auto rawLimit = [&](uint32_t item, uint32_t at) {
        const std::optional<uint8_t> value = Item<uint8_t>(header, item);
        double degrees = 0.0;
        if (value && sensor->ReadValue(nullptr, &degrees, *value, nullptr) && sensor->ConvertToUnit(degrees, unit)) {
            record.F64(entry + at, degrees);
        }
    };
    rawLimit(6, offsetof(ChannelRecordEntry, secondLowLimit));
    rawLimit(8, offsetof(ChannelRecordEntry, secondHighLimit));

    // The alarm switches and counters.
    uint16_t alarm = 0;
    alarm |= Item<uint32_t>(header, 5).value_or(0) != 0 ? 0x02 : 0;
    alarm |= Item<uint32_t>(header, 7).value_or(0) != 0 ? 0x04 : 0;
    alarm |= Item<uint32_t>(header, 9).value_or(0) != 0 ? 0x08 : 0;
    alarm |= Item<uint32_t>(header, 0).value_or(0) != 0 ? 0x10 : 0;
    // Layout 0 has no switch for the first counter (item 3): its count is always in force.
    const bool firstOn = Item<uint32_t>(header, 3).value_or(1) != 0;
    const bool secondOn = Item<uint32_t>(header, 4).value_or(0) != 0;
    record.U16(kAlarmGiven, 1);
    record.U16(kAlarmByte, alarm);
    record.U16(kFirstCounter, firstOn ? static_cast<uint16_t>(Item<uint8_t>(header, 2).value_or(0) + 1) : 0);
    record.U16(kSecondCounter, secondOn ? static_cast<uint16_t>(Item<uint8_t>(header, 1).value_or(0) + 1) : 0);
    return true;
}

} // namespace kx
