// The type-1 decode: the blocks of the image the read plan filled (the configuration area, the data area,
// the status reply and the recent-readings reply) into the records of an information request, the model's
// working fields and the device state's channel objects.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/type1/Type1CelsiusReading.h"
#include "devices/loggers/type1/Type1DecodeRun.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

namespace kx {

namespace r = type1records;
using type1decode::AskCapability;
using type1decode::Item;
using type1decode::ItemBytes;
using type1decode::Record;

namespace {

// Channel record places (core/channels/ChannelRecord.h).
constexpr uint32_t kChannelTypes = offsetof(ChannelRecord, types);
constexpr uint32_t kChannelCurrentType = offsetof(ChannelRecord, currentType);
constexpr uint32_t kChannelFlags = offsetof(ChannelRecord, flags);
constexpr uint32_t kChannelRecordWord = offsetof(ChannelRecord, recordWord);
constexpr uint32_t kChannelWords = offsetof(ChannelRecord, words);
constexpr uint32_t kChannelDecimals = offsetof(ChannelRecord, decimals);
constexpr uint32_t kChannelBits = offsetof(ChannelRecord, bitCount);
constexpr uint32_t kChannelValues = offsetof(ChannelRecord, channelValues);
constexpr uint32_t kChannelEntries = offsetof(ChannelRecord, entries);
constexpr uint32_t kChannelName = offsetof(ChannelRecord, name);
constexpr uint32_t kChannelNameSize = sizeof(ChannelRecord::name);
constexpr uint32_t kChannelUnit = offsetof(ChannelRecord, unit);
constexpr uint32_t kChannelUnitSize = sizeof(ChannelRecord::unit);
constexpr uint32_t kEntrySize = sizeof(ChannelRecordEntry);
constexpr uint16_t kChannelLogged = 0x0001;
constexpr uint16_t kChannelClearedBits = 0x0802; // bits 1 and 11
constexpr uint16_t kChannelIndexBits = 0x03FC;   // bits 2 to 9: the channel's index among those of its kind
constexpr uint16_t kEntryLimitsSet = 0x0001;
// A readings header the caller did not ask for.
constexpr uint32_t kHeaderSize = 56;
// Degrees Celsius above which a logger's value counts as hot.
constexpr double kHotCelsius = 125.0;

uint32_t Be24(const uint8_t* bytes) {
    return platform::LoadBE32(bytes) >> 8;
}

// The entry of a channel kind in a channel record: by the kind's bit (1 entry 0, 2 entry 1, 4 entry 2, ...).
uint32_t EntryOf(uint16_t kind) {
    return kChannelEntries +
           static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(kind | 0x8000u))) * kEntrySize;
}

// Four BCD digits, thousands first; none for a nibble that is no digit.
std::optional<uint16_t> BcdCount(uint8_t high, uint8_t low) {
    const uint8_t nibbles[4] = {static_cast<uint8_t>(high >> 4), static_cast<uint8_t>(high & 15),
                                static_cast<uint8_t>(low >> 4), static_cast<uint8_t>(low & 15)};
    uint16_t count = 0;
    for (const uint8_t n : nibbles) {
        if (n > 9) {
            return std::nullopt;
        }
        count = static_cast<uint16_t>(count * 10 + n);
    }
    return count;
}

bool IsScale(uint16_t unit) {
    return unit == kScaleCelsius || unit == kScaleFahrenheit || unit == kScaleKelvin;
}

uint16_t LibraryScale() {
    const uint16_t scale = GetOptionsSettings().api.temperatureScale;
    return IsScale(scale) ? scale : kScaleCelsius;
}

// A value of a channel's raw byte in degrees Celsius; none when the channel does not convert it.
std::optional<double> CelsiusOf(Channel* channel, uint32_t raw) {
    if (channel == nullptr) {
        return std::nullopt;
    }
    // Read in Celsius, not through the caller's scale and back.
    const Type1CelsiusReading inCelsius(channel);
    double value = 0.0;
    if (!channel->ReadValue(nullptr, &value, raw, nullptr)) {
        return std::nullopt;
    }
    if (IsScale(channel->GetUnit()) && !ConvertTemperature(value, kScaleCelsius, channel->GetUnit())) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// What one decode keeps while it walks the image.
struct Type1Model::DecodeRun {
    InformationRequest& request;
    Type1DeviceState& state;
    ByteBuffer configuration;
    ByteBuffer dataArea;
    bool hasDataArea = false;
    uint8_t localHeader[kHeaderSize] = {};
    uint16_t asked[Type1DeviceState::kChannelSlots] = {};
    uint16_t yearOffset = 0;
    uint32_t rowBytes = 1;    // bytes of one logged row
    uint32_t logged = 1;      // logged channels
    uint32_t headerCount = 0; // readings per channel
    uint32_t interval = 1;
    uint32_t requestedMask = 0; // the channels whose current readings were asked for
    uint32_t filledMask = 0;

    DecodeRun(InformationRequest& r, Type1DeviceState& s) : request(r), state(s), requestedMask(r.channelMask) {}
    Record Header() { return Record(request.download != nullptr ? request.download : localHeader); }
    Record ChannelRecordAt(uint32_t index) {
        return Record(request.channels != nullptr && index < request.channelCount ? request.channels[index] : nullptr);
    }
};

bool Type1Model::DecodeImage(void* raw, DeviceMemory& image) {
    auto* request = static_cast<InformationRequest*>(raw);
    auto* state = request != nullptr ? dynamic_cast<Type1DeviceState*>(request->state) : nullptr;
    if (request == nullptr || state == nullptr) {
        ReportError(connection_, kErrorObjectMissing);
        return false;
    }
    DecodeRun run(*request, *state);
    platform::StoreLE32(run.localHeader, kHeaderSize);

    // 1. The configuration area; nothing is decoded without it.
    const uint32_t areaSize = ConfigAreaSize();
    run.configuration.areaKind = kAreaConfiguration;
    run.configuration.address = 0;
    run.configuration.regionLength = areaSize;
    if (areaSize == 0 || !image.ReadBlock(run.configuration) || run.configuration.Length() < areaSize) {
        ReportError(connection_, kErrorObjectMissing);
        return false;
    }
    ByteBuffer& cfg = run.configuration;

    // 2. The option byte.
    SetStartOptions(Item<uint8_t>(*this, cfg, 57, 0).value_or(0));

    // 3. The records cleared behind their size words; the units asked for kept.
    for (void* record : {request->information, request->memory, request->download, request->display}) {
        Record body(record);
        if (body.Size() > 4) {
            std::memset(body.Bytes() + 4, 0, body.Size() - 4);
        }
    }
    for (uint32_t i = 0; i < request->channelCount && request->channels != nullptr; ++i) {
        Record record = run.ChannelRecordAt(i);
        if (!record.Present()) {
            continue;
        }
        const uint16_t kind = record.GetU16(kChannelCurrentType);
        if (i < Type1DeviceState::kChannelSlots) {
            run.asked[i] = record.GetU16(EntryOf(kind != 0 ? kind : kChannelTemperature) + 2);
        }
        record.Bits16(kChannelFlags, kChannelLogged, false);
        record.U32(kChannelValues, 0);
        record.U32(kChannelValues + 4, 0);
        for (uint32_t e = 0; e < ChannelRecord::kEntryCount; ++e) {
            record.U16(kChannelEntries + e * kEntrySize, 0);
        }
    }
    // The units asked for in the current-reading records win over those of the channel records.
    if (request->probe != nullptr) {
        uint8_t* probe = static_cast<uint8_t*>(request->probe);
        uint32_t next = 0;
        for (uint32_t i = 0; i < Type1DeviceState::kChannelSlots; ++i) {
            if ((request->channelMask & (1u << i)) == 0) {
                continue;
            }
            Record current(probe + next * r::current::kSize);
            if (current.Size() >= r::current::kUnit + 2) {
                run.asked[i] = current.GetU16(r::current::kUnit);
            }
            ++next;
        }
    }

    // 5. The configuration area.
    if (!DecodeConfiguration(run, image)) {
        return false;
    }

    // 6. The first-reading index never lies past the memory.
    if (MemoryWord() < Position().firstIndex) {
        Position().firstIndex = MemoryWord();
    }

    // 7. The status reply, the recent-readings reply, and the logger's clock.
    DecodeStatusReply(run, image);
    DecodeRecentReply(run, image);
    if (request->probe != nullptr) {
        request->channelMask = run.filledMask; // the channels whose current readings were filled
    }
    Record information(request->information);
    if (information.Present()) {
        DateTimeValue clock{};
        if (ClockTime(&clock, run.yearOffset)) {
            information.Time(r::status::kClock, clock);
        }
    }
    return true;
}

bool Type1Model::DecodeConfiguration(DecodeRun& run, DeviceMemory& image) {
    ByteBuffer& cfg = run.configuration;
    InformationRequest& request = run.request;
    Type1DeviceState& state = run.state;
    const uint32_t areaSize = ConfigAreaSize();

    // 2. Item 78, and a configuration decoded.
    uint32_t flags = state.Flags() | kType1FlagDecoded;
    flags = Item<uint32_t>(*this, cfg, 78, 0).value_or(0) != 0 ? flags | kType1FlagItem78 : flags & ~kType1FlagItem78;
    state.SetFlags(flags);

    // 4. The memory configuration word, which places the data area.
    uint32_t word = 2000;
    if (!IsSmallGeneration()) {
        word = Item<uint32_t>(*this, cfg, 61, 0).value_or(0);
    }
    SetMemoryWord(word);
    if (word == 0 || MemorySize() == 0) {
        ReportError(connection_, kErrorMemoryCorrupt, word);
        return false;
    }
    UpdateDataAreaStart();

    // 5. The data area, when it holds its record.
    if (DataAreaStart() != 0) {
        run.dataArea.areaKind = kAreaData;
        run.dataArea.address = DataAreaStart();
        run.dataArea.regionLength = kDataAreaSize;
        run.hasDataArea = image.ReadBlock(run.dataArea) && run.dataArea.Length() >= kDataAreaSize &&
                          CheckDataAreaRecord(run.dataArea);
    }
    ByteBuffer* dataArea = run.hasDataArea ? &run.dataArea : nullptr;

    // 3. The channel objects, then the records' defaults.
    if (!BuildChannels(state, cfg, dataArea)) {
        if (PendingError(connection_) == 0) {
            ReportError(connection_, kErrorSensors);
        }
        return false;
    }
    if (state.ChannelCount() == 0) {
        ReportError(connection_, kErrorSensors);
        return false;
    }
    for (uint32_t i = 0; i < state.ChannelCount(); ++i) {
        Channel* channel = state.ChannelAt(i);
        if (channel != nullptr && run.asked[i] != 0 && channel->SupportsUnit(run.asked[i])) {
            channel->SetUnit(run.asked[i]);
        }
    }
    FillInfoDefaults(request);

    // 6. Whether the logger holds data.
    bool dataPresent = false;
    const auto item43 = Item<uint32_t>(*this, cfg, 43, 0);
    const auto item42 = Item<uint32_t>(*this, cfg, 42, 0);
    if ((item43 && *item43 != 0) || (!item43 && item42 && *item42 != 0)) {
        dataPresent = run.hasDataArea;
    } else if (run.hasDataArea) {
        dataPresent = true;
    } else if (AskCapability(*this, 6).holds) {
        dataPresent = Item<uint32_t>(*this, cfg, 7, 0).value_or(0) != 0;
    }

    // 7. The logged channels, and the bytes of one logged row (a counter logs two).
    uint32_t logged = 0;
    uint32_t rowBytes = 0;
    for (uint32_t i = 0; i < state.ChannelCount(); ++i) {
        if (FlagOption(cfg, 4, i) != 0) {
            ++logged;
            Channel* channel = state.ChannelAt(i);
            rowBytes += channel != nullptr && channel->GetChannelType() == kChannelCounter ? 2 : 1;
        }
    }
    if (logged == 0) {
        logged = 1;
        Channel* first = state.ChannelAt(0);
        rowBytes = first != nullptr && first->GetChannelType() == kChannelCounter ? 2 : 1;
    }
    const type1decode::Capability count38 = AskCapability(*this, 38);
    if (count38.holds && count38.value != 0 && logged > count38.value) {
        logged = count38.value;
    }
    run.logged = logged;
    run.rowBytes = rowBytes;

    // 8. The year offset and the logger's time zone.
    run.yearOffset = Item<uint16_t>(*this, cfg, 41, 0).value_or(0);
    const uint16_t year = static_cast<uint16_t>(kBaseYear + run.yearOffset);
    state.SetYear(year);
    Record header = run.Header();
    int32_t timeShift = 0;
    bool noTimeZone = true;
    int32_t zone = 0;
    if (const auto item52 = Item<uint32_t>(*this, cfg, 52, 0)) {
        noTimeZone = false;
        const uint32_t bits = *item52 & 0xFFFFFFu;
        zone = static_cast<int32_t>(bits & 0x800000u ? bits | 0xFF000000u : bits);
        DateTimeValue utc{};
        DateTimeValue local{};
        if (utc.SetFromUtcClock() && local.SetFromLocalClock()) {
            const int64_t difference = utc.SecondsSince(kBaseYear) + zone - local.SecondsSince(kBaseYear);
            timeShift = static_cast<int32_t>(-(difference / 60) * 60);
        }
    }
    SetZoneOffset(zone);

    // 9. The readings header.
    const bool wrapped = FlagOption(cfg, 7, 0) != 0;
    header.Bits16(r::header::kFlags, r::header::kFlagWrapped, wrapped);
    header.Bits16(r::header::kFlags, r::header::kFlagNoTimeZone, noTimeZone);
    header.Bits16(r::header::kFlags, r::header::kFlagOption0, FlagOption(cfg, 0, 0) != 0);
    header.U32(r::header::kChannelMask, state.ChannelMask());
    header.U16(r::header::kChannelCount, static_cast<uint16_t>(logged));
    uint32_t loggedBytes = Item<uint32_t>(*this, cfg, 13, 0).value_or(0);
    const uint32_t memorySize = MemorySize();
    if (static_cast<uint64_t>(areaSize) + loggedBytes > memorySize) {
        ReportError(connection_, kErrorMemoryCorrupt, areaSize + loggedBytes - memorySize);
        loggedBytes = memorySize > areaSize ? memorySize - areaSize : 0;
    }
    if (loggedBytes > word) {
        ReportError(connection_, kErrorFamilyConsistency, loggedBytes - word);
        loggedBytes = word;
    }
    uint32_t interval = 1;
    if (!SampleInterval(&interval, cfg) || interval == 0) {
        interval = 1;
    }
    run.interval = interval;

    // 10. The start of logging (item 48) and the newest reading (item 80).
    auto timeOf = [&](uint32_t id) -> std::optional<DateTimeValue> {
        const auto stamp = Item<Type1Time>(*this, cfg, id, 0);
        if (!stamp || (id == 80 && stamp->minutes == 0 && stamp->seconds == 0)) {
            return std::nullopt; // item 80 all zero: no reading yet
        }
        DateTimeValue time{};
        if (!time.SetFromMinutes(stamp->minutes & 0xFFFFFFu, year) || !time.AddSeconds(stamp->seconds % 60) ||
            !time.AddSeconds(zone)) {
            return std::nullopt;
        }
        return time;
    };
    const std::optional<DateTimeValue> start = timeOf(48);
    const std::optional<DateTimeValue> newest = timeOf(80);

    // The readings held. A ring holds all but one of its rows once it has gone round; the row after the write
    // position is the oldest. A ring that has not gone round yet holds only what was logged since the start
    // (the times of the start and the newest reading tell how many), at the rows before the write position:
    // the rows beyond them hold nothing logged, and are never given out as readings.
    uint32_t count = 0;
    ReadingsPosition& position = Position();
    position.loggedBits = loggedBytes * 8;
    if (wrapped) {
        const uint32_t slots = word / rowBytes > 0 ? word / rowBytes - 1 : 0;
        count = slots;
        if (start && newest) {
            const int64_t elapsed = newest->SecondsBetween(*start);
            if (elapsed >= 0) {
                count = static_cast<uint32_t>(std::min<int64_t>(slots, elapsed / interval + 1));
            }
        } else if (!newest && loggedBytes == 0) {
            count = 0; // a new log: nothing written yet
        }
        const uint64_t oldest = uint64_t{loggedBytes} + rowBytes + uint64_t{slots - count} * rowBytes;
        position.firstIndex = static_cast<uint32_t>(oldest % word);
        position.secondBits = position.firstIndex * 8;
    } else {
        count = loggedBytes / rowBytes;
        position.firstIndex = 0;
        position.secondBits = 0;
    }
    run.headerCount = count;
    header.U32(r::header::kCount, count);
    header.U32(r::header::kInterval, interval);
    header.U32(r::header::kTimeShift, static_cast<uint32_t>(timeShift));
    if (start) {
        header.Time(r::header::kStart, *start);
        DateTimeValue first = *start;
        if (wrapped && newest && count > 0) {
            first = *newest;
            const int64_t back = static_cast<int64_t>(count - 1) * interval;
            first.AddMinutes(static_cast<int32_t>(-std::min<int64_t>(back / 60, INT32_MAX)));
            first.AddSeconds(static_cast<int32_t>(-(back % 60)));
        }
        header.Time(r::header::kFirstReading, first);
    }

    // 11. Item 50 and the word beside it (item 49).
    flags = state.Flags();
    if (Item<uint32_t>(*this, cfg, 50, 0).value_or(0) != 0) {
        state.SetFlags(flags | kType1FlagItem50);
        state.SetWord(Item<uint16_t>(*this, cfg, 49, 0).value_or(0));
    } else {
        state.SetFlags(flags & ~kType1FlagItem50);
        state.SetWord(0);
    }

    // 12. The information record and the about record.
    char text[kItemOutCapacity];
    char serial[kItemOutCapacity];
    if (!ItemBytes(*this, cfg, 77, 0, serial)) {
        if (PendingError(connection_) == 0) {
            ReportError(connection_, kErrorMemoryCorrupt);
        }
        return false;
    }
    const bool hasDescription = ItemBytes(*this, cfg, 16, 0, text);
    serial[sizeof serial - 1] = '\0';
    text[sizeof text - 1] = '\0';
    Channel* first = state.ChannelAt(0);
    std::optional<double> item54Celsius;
    std::optional<double> item56Celsius;
    if (first != nullptr && first->GetChannelType() == kChannelTemperature) {
        if (const auto item54 = Item<uint8_t>(*this, cfg, 54, 0)) {
            item54Celsius = CelsiusOf(first, *item54);
        }
        if (const auto item56 = Item<uint8_t>(*this, cfg, 56, 0)) {
            item56Celsius = CelsiusOf(first, *item56);
        }
    }
    Record information(request.information);
    if (information.Present()) {
        information.U32(r::status::kMemory, word);
        information.Text(r::status::kSerial, r::status::kSerialSize, serial);
        information.Text(r::status::kDescription, r::status::kDescriptionSize, hasDescription ? text : "");
        information.U16(r::status::kChannelCount, state.ChannelCount());
        information.U32(r::status::kChannelMask, state.ChannelCount() >= 2 ? 3 : 1);
        information.Bits16(r::status::kFlags, r::status::kFlagLevelReported, dataPresent);
        information.Bits16(r::status::kFlags, r::status::kFlagDataRecord, (state.Flags() & kType1FlagDataRecord) != 0);
        information.U32(r::status::kTimeShift, static_cast<uint32_t>(timeShift));
        information.Bits16(r::status::kOptionWord, r::status::kOptionNoTimeZone, noTimeZone);
        information.Bits16(r::status::kOptionWord, r::status::kOptionItem54High,
                           item54Celsius && *item54Celsius > kHotCelsius);
    }
    Record about(request.about);
    if (about.Present()) {
        about.Text(kAboutTextOffset, kAboutSerialLength, serial);
        about.Text(kAboutDescriptionOffset, kAboutDescriptionLength, hasDescription ? text : "");
    }

    // 13. The settings record.
    Record settings(request.memory);
    const uint32_t capacity = word / rowBytes;
    if (settings.Present()) {
        settings.U32(r::settings::kMemory, word);
        settings.U32(r::settings::kInterval, interval);
        settings.Bits16(r::settings::kLogFlags, 0x0001, FlagOption(cfg, 1, 0) != 0);
        settings.Bits16(r::settings::kLogFlags, 0x0002, FlagOption(cfg, 6, 0) != 0);
        uint32_t used = 0;
        if (wrapped) {
            used = count;
        } else {
            used = std::min(Item<uint32_t>(*this, cfg, 60, 0).value_or(0), word) / rowBytes;
        }
        settings.U32(r::settings::kUsedCount, used);
        settings.U32(r::settings::kCapacity, capacity);
        settings.U32(r::settings::kTimeShift, static_cast<uint32_t>(timeShift));
        const uint16_t item14 = Item<uint16_t>(*this, cfg, 14, 0).value_or(0);
        settings.Bits16(r::settings::kStartFlags, r::settings::kStartAlarm,
                        (state.Flags() & kType1FlagItem50) != 0 && state.Word() == (item14 & 0x7FFF));
        if (settings.Size() > 66) {
            settings.F64(r::settings::kPercentage, capacity != 0 ? static_cast<double>(used) / capacity * 100.0 : 0.0);
        }
        if (item54Celsius && *item54Celsius > kHotCelsius) {
            settings.Bits16(r::settings::kStartFlags, r::settings::kStartAlarm, true);
            settings.Bits16(r::settings::kStartFlags, r::settings::kStartHot, false);
        }
    }

    // 14 and 15. The channel records.
    if (!FillChannelRecords(run)) {
        return false;
    }

    // 15. The password and its options, the memory record, the clock-capability record, item 42 and the
    // model code.
    // A password set through the library and not yet written keeps its text and its options: the read a write
    // starts with must not put the logger's old ones in their place.
    if ((state.StatusBits() & kType1PasswordPending) == 0) {
        char password[kItemOutCapacity];
        if (ItemBytes(*this, cfg, 66, 0, password)) {
            password[sizeof password - 1] = '\0';
            state.SetPassword(password, -1);
        }
        uint32_t status = state.StatusBits();
        status = Item<uint32_t>(*this, cfg, 68, 0).value_or(0) != 0 ? status | kType1PasswordItem68
                                                                    : status & ~kType1PasswordItem68;
        status = Item<uint32_t>(*this, cfg, 15, 0).value_or(0) != 0 ? status | kType1PasswordItem15
                                                                    : status & ~kType1PasswordItem15;
        state.SetStatusBits(status);
    }

    Record memoryRecord(request.display);
    if (memoryRecord.Present()) {
        const uint16_t item14 = Item<uint16_t>(*this, cfg, 14, 0).value_or(0);
        memoryRecord.U16(r::memory::kItem14, item14);
        memoryRecord.U32(r::memory::kMemorySize, memorySize);
        const auto distance = static_cast<uint16_t>((state.Word() - item14) & 0x7F);
        memoryRecord.U16(r::memory::kDistance, distance);
        // The offset word a write takes back: the distance while item 50 is set, -1 (items 49 and 50 clear)
        // otherwise, so that writing the record back unchanged leaves both items as they are.
        memoryRecord.U16(r::memory::kOffsetWord,
                         (state.Flags() & kType1FlagItem50) != 0 ? distance : static_cast<uint16_t>(0xFFFF));
        if (memoryRecord.Size() > 35) {
            memoryRecord.Bits16(r::memory::kFlags, 0x0001, item54Celsius.has_value());
            memoryRecord.Bits16(r::memory::kFlags, 0x0002, item56Celsius.has_value());
            memoryRecord.F64(r::memory::kItem54, item54Celsius.value_or(0.0));
            memoryRecord.F64(r::memory::kItem56, item56Celsius.value_or(0.0));
        }
    }

    Record timing(request.timing);
    if (timing.Present()) {
        const type1decode::Capability c15 = AskCapability(*this, 15);
        const bool item20 = dataArea != nullptr && Item<uint32_t>(*this, *dataArea, 20, 0).value_or(0) != 0;
        timing.Bits16(r::clockcaps::kFlags, 0x0001, c15.holds);
        timing.Bits16(r::clockcaps::kFlags, 0x0002, AskCapability(*this, 16).holds);
        timing.Bits16(r::clockcaps::kFlags, 0x0004, AskCapability(*this, 17).holds);
        timing.Bits16(r::clockcaps::kFlags, 0x0008, item20);
        timing.U16(r::clockcaps::kCapability15, static_cast<uint16_t>(c15.value));
    }

    flags = state.Flags();
    state.SetFlags(item42 && *item42 != 0 ? flags | kType1FlagItem42 : flags & ~kType1FlagItem42);

    if (information.Present()) {
        const bool longForm = information.Size() >= r::status::kLongFormSize;
        const uint32_t at = longForm ? r::status::kLongName : r::status::kShortName;
        if (information.Fits(at, r::status::kNameSize)) {
            char name[r::status::kNameSize] = {};
            if (GetModelName(name, sizeof name, state, information.GetU16(r::status::kFlags))) {
                name[sizeof name - 1] = '\0';
                information.Text(at, r::status::kNameSize, name);
            }
        }
    }
    return true;
}

bool Type1Model::FillChannelRecords(DecodeRun& run) {
    ByteBuffer& cfg = run.configuration;
    Type1DeviceState& state = run.state;
    const uint32_t count = std::min<uint32_t>(state.ChannelCount(), run.request.channelCount);
    uint16_t indexInKind = 0;
    uint16_t previousKind = 0;
    const bool noneLogged = FlagOption(cfg, 4, 0) == 0 && FlagOption(cfg, 4, 1) == 0;
    for (uint32_t i = 0; i < count; ++i) {
        Record record = run.ChannelRecordAt(i);
        if (!record.Present()) {
            continue;
        }
        record.Bits16(kChannelFlags, kChannelClearedBits, false);
        Channel* channel = state.ChannelAt(i);
        if (channel == nullptr) {
            record.U16(kChannelTypes, 0);
            record.U16(kChannelCurrentType, 0);
            continue;
        }
        const uint16_t kind = channel->GetChannelType();
        // One channel is always logged: the first when the options name none.
        const bool logged = FlagOption(cfg, 4, i) != 0 || (i == 0 && noneLogged);
        record.Bits16(kChannelFlags, kChannelLogged, logged);
        record.U16(kChannelTypes, kind);
        record.U16(kChannelCurrentType, kind);
        record.U16(kChannelRecordWord, channel->SensorCode());
        const uint16_t optionWord = channel->HasOption(2) ? 2 : 1;
        record.U16(kChannelWords, optionWord);
        record.U16(kChannelWords + 2, optionWord);
        record.U16(kChannelDecimals, static_cast<uint16_t>(channel->Precision()));
        record.U16(kChannelBits, channel->Bits());
        indexInKind = kind == previousKind ? static_cast<uint16_t>(indexInKind + 1) : 0;
        previousKind = kind;
        record.U16(kChannelFlags, static_cast<uint16_t>((record.GetU16(kChannelFlags) & ~kChannelIndexBits) |
                                                        ((indexInKind << 2) & kChannelIndexBits)));

        uint16_t unit = 0;
        switch (kind) {
        case kChannelRawCount:
        case kChannelCounter:
            unit = kUnitRawCounts;
            break;
        case kChannelHumidity:
            unit = kScaleRelativeHumidity;
            break;
        case kChannelTemperature:
        case kChannelThermocouple: {
            const uint16_t asked = i < Type1DeviceState::kChannelSlots ? run.asked[i] : 0;
            unit = IsScale(asked) ? asked : (IsScale(channel->GetUnit()) ? channel->GetUnit() : LibraryScale());
            break;
        }
        default:
            ReportError(connection_, kErrorSensors);
            return false;
        }
        char unitText[kChannelUnitSize] = {};
        channel->CopyUnitText(unitText, sizeof unitText);
        record.Text(kChannelUnit, kChannelUnitSize, unitText);

        const uint32_t entry = EntryOf(kind);
        record.U16(entry, 0);
        record.U16(entry + 2, unit);
        double low = 0.0;
        double high = 0.0;
        double measuringLow = 0.0;
        double measuringHigh = 0.0;
        const bool measuring = channel->GetRangeForward(&measuringLow, &measuringHigh, unit);
        if (measuring) {
            record.F64(entry + offsetof(ChannelRecordEntry, values), measuringLow);
            record.F64(entry + offsetof(ChannelRecordEntry, values) + 8, measuringHigh);
        }
        if (channel->GetChannelRange(&low, &high, unit)) {
            record.F64(entry + offsetof(ChannelRecordEntry, allowedLow), low);
            record.F64(entry + offsetof(ChannelRecordEntry, allowedHigh), high);
        }
        double rangeLow = 0.0;
        double rangeHigh = 0.0;
        if (channel->GetNativeRange(&rangeLow, &rangeHigh, unit)) {
            record.F64(entry + offsetof(ChannelRecordEntry, rangeLow), rangeLow);
            record.F64(entry + offsetof(ChannelRecordEntry, rangeHigh), rangeHigh);
        }
        const auto upper = Item<double>(*this, cfg, 63, i);
        const auto lower = Item<double>(*this, cfg, 62, i);
        const int exponent = Item<int16_t>(*this, cfg, 36, i).value_or(0);
        const double scale = kind != kChannelHumidity && kind != kChannelTemperature ? std::pow(10.0, -exponent) : 1.0;
        double highLimit = upper ? *upper * scale : rangeHigh;
        double lowLimit = lower ? *lower * scale : rangeLow;
        const auto thirdItem = Item<double>(*this, cfg, 81, i);
        double third = thirdItem.value_or(1.0) * scale;
        // A temperature channel's limits are kept in degrees of its own scale (Celsius; a channel of its own
        // range in the scale item 84 names): into the record's scale, as its readings are.
        if (kind == kChannelTemperature || kind == kChannelThermocouple) {
            const uint16_t kept = kind == kChannelThermocouple && Item<uint32_t>(*this, cfg, 84, i).value_or(0) != 0
                                      ? kScaleFahrenheit
                                      : kScaleCelsius;
            if (upper) {
                ConvertTemperature(highLimit, unit, kept);
            }
            if (lower) {
                ConvertTemperature(lowLimit, unit, kept);
            }
            if (thirdItem) {
                ConvertTemperatureSpan(third, unit, kept);
            }
        }
        record.Bits16(entry, kEntryLimitsSet, upper.has_value() && lower.has_value());
        record.F64(entry + offsetof(ChannelRecordEntry, highLimit), highLimit);
        record.F64(entry + offsetof(ChannelRecordEntry, lowLimit), lowLimit);
        record.F64(entry + offsetof(ChannelRecordEntry, classWidth), third);
        // The logger keeps one pair of alarm limits; the second pair a reading is judged by is the channel's
        // measuring range (else the widest the channel reads), so that a reading at or past either end of it is
        // marked.
        record.F64(entry + offsetof(ChannelRecordEntry, secondLowLimit), measuring ? measuringLow : rangeLow);
        record.F64(entry + offsetof(ChannelRecordEntry, secondHighLimit), measuring ? measuringHigh : rangeHigh);

        // 15. The alarm flags and the channel's text.
        if (record.Fits(r::channel::kAlarm, r::alarm::kSize)) {
            // The alarm items lie in the configuration area on generation 1, in the data area's record on the
            // others.
            ByteBuffer& alarms = run.hasDataArea && HasItem(run.dataArea, 2, i) != 0 ? run.dataArea : cfg;
            FillAlarmFlags(record.Bytes() + r::channel::kAlarm, r::alarm::kSize, i, alarms);
        }
        char name[kItemOutCapacity];
        if (ItemBytes(*this, cfg, 86, i, name)) {
            name[sizeof name - 1] = '\0';
            record.Text(kChannelName, kChannelNameSize, name);
        }
    }
    return true;
}

void Type1Model::DecodeStatusReply(DecodeRun& run, DeviceMemory& image) {
    const KeyedEntry* entry = image.Keyed().Find(kCommandStatus);
    if (entry == nullptr || entry->data == nullptr || entry->length < kStatusReplyLength ||
        entry->data[0] != kCommandStatus) {
        return;
    }
    const uint8_t* b = entry->data.get();
    ByteBuffer& cfg = run.configuration;
    Type1DeviceState& state = run.state;
    InformationRequest& request = run.request;

    SetStatusSeconds(static_cast<uint16_t>(b[1] % 60)); // a seconds byte past 59 is no time
    SetStatusValue(Be24(b + 2));
    DateTimeValue logger{};
    DateTimeValue host{};
    if (ClockTime(&logger, run.yearOffset) && host.SetFromUtcClock()) {
        // To the nearest second: the logger's clock and the host's are read a moment apart, and the logger's
        // own runs on from the reply to the millisecond, so the offset stays the same whenever it is taken.
        const int64_t half = logger.MillisecondsBetween(host) + 500;
        const int64_t difference = half >= 0 ? half / 1000 : -((999 - half) / 1000);
        SetClockOffset(logger_state::HeldClockOffset(-difference));
    }

    const bool supplyGood = (b[10] & 0x02) != 0;
    Record information(request.information);
    if (information.Present()) {
        information.Bits16(r::status::kFlags, r::status::kFlagLevelReported, supplyGood);
        information.U16(r::status::kLevel, supplyGood ? 100 : 0);
        information.Bits16(r::status::kFlags, r::status::kFlagStartMode, false);
        information.Bits16(r::status::kFlags, r::status::kFlagOption0, FlagOption(cfg, 0, 0) != 0);
        information.Bits16(r::status::kFlags, r::status::kFlagOption2, FlagOption(cfg, 2, 0) != 0);
    }
    Record settings(request.memory);
    if (settings.Present()) {
        settings.U16(r::settings::kStateWord, FlagOption(cfg, 5, 0) != 0 ? 2 : 8);
        settings.Bits16(r::settings::kStartFlags, r::settings::kStartOption0, FlagOption(cfg, 0, 0) != 0);
        // Option 2 asks for a start; once the logger holds readings that start is history, and a caller who
        // writes these records back unchanged must not start a new log over them.
        settings.Bits16(r::settings::kStartFlags, r::settings::kStartOption2,
                        FlagOption(cfg, 2, 0) != 0 && run.headerCount == 0);
        DateTimeValue start{};
        if (start.SetFromMinutes(Be24(b + 5), static_cast<uint16_t>(kBaseYear + run.yearOffset)) &&
            start.AddSeconds(ZoneOffset())) {
            settings.Time(r::settings::kStartTime, start);
        }
        if (AskCapability(*this, 44).holds) {
            const auto celsius = CelsiusOf(state.ChannelAt(0), b[11]);
            if (celsius && *celsius > GetOptionsSettings().lib.secondDeviceParameter) {
                settings.Bits16(r::settings::kStartFlags, r::settings::kStartAlarm | r::settings::kStartHot, true);
            }
        }
    }

    // The current readings of the channels asked for, packed one record after another in channel order.
    if (request.probe == nullptr) {
        return;
    }
    AskCapability(*this, 8);
    uint8_t* probe = static_cast<uint8_t*>(request.probe);
    uint32_t filled = 0;
    uint32_t next = 0;
    for (uint32_t i = 0; i < Type1DeviceState::kChannelSlots; ++i) {
        if ((request.channelMask & (1u << i)) == 0) {
            continue;
        }
        Record current(probe + (next++) * r::current::kSize);
        Channel* channel = state.ChannelAt(i);
        if (channel == nullptr || current.Size() < r::current::kSize) {
            continue;
        }
        const uint16_t kind = channel->GetChannelType();
        double value = 0.0;
        uint16_t unit = channel->GetUnit();
        const uint16_t asked = run.asked[i];
        if (kind == kChannelHumidity) {
            // Corrected by the first channel's temperature in Celsius, as the logger measured it, whatever scale
            // the caller reads that temperature in and whether or not the caller asks for it.
            Channel* first = state.ChannelAt(0);
            const std::optional<double> firstCelsius =
                first != nullptr && IsScale(first->GetUnit()) ? CelsiusOf(first, b[11]) : std::nullopt;
            const ChannelCompanion companion{firstCelsius.value_or(0.0), kScaleCelsius, 0};
            channel->ReadValue(nullptr, &value, b[12], firstCelsius ? &companion : nullptr);
        } else if (kind == kChannelRawCount || kind == kChannelTemperature || kind == kChannelThermocouple) {
            channel->ReadValue(nullptr, &value, i == 0 ? b[11] : b[12], nullptr);
            if ((kind == kChannelTemperature || kind == kChannelThermocouple) && IsScale(asked) &&
                channel->ConvertToUnit(value, asked)) {
                unit = asked;
            }
        } else {
            continue; // a counter: from the recent-readings reply
        }
        current.U16(r::current::kKind, kind);
        current.U16(r::current::kUnit, unit);
        char symbol[8] = {};
        channel->CopyUnitText(symbol, sizeof symbol);
        current.Text(r::current::kUnitText, 8, symbol);
        current.F64(r::current::kValue, value);
        filled |= 1u << i;
    }
    run.filledMask |= filled;
}

void Type1Model::DecodeRecentReply(DecodeRun& run, DeviceMemory& image) {
    const KeyedEntry* entry = image.Keyed().Find(kCommandRecent);
    if (entry == nullptr || entry->data == nullptr || entry->length < 5 || entry->data[2] != kCommandProbe) {
        return;
    }
    const std::optional<uint16_t> n = BcdCount(entry->data[3], entry->data[4]);
    if (!n || run.request.probe == nullptr) {
        return;
    }
    uint8_t* probe = static_cast<uint8_t*>(run.request.probe);
    uint32_t next = 0;
    for (uint32_t i = 0; i < Type1DeviceState::kChannelSlots; ++i) {
        if ((run.requestedMask & (1u << i)) == 0) {
            continue;
        }
        Record current(probe + (next++) * r::current::kSize);
        Channel* channel = run.state.ChannelAt(i);
        if (channel == nullptr || channel->GetChannelType() != kChannelCounter || current.Size() < r::current::kSize) {
            continue;
        }
        double value = 0.0;
        if (PreviousClockSet().year != 0) {
            const uint32_t saved = RecentCount();
            const type1decode::Capability top = AskCapability(*this, 28);
            const uint32_t wrap = top.holds && top.value != 0 ? top.value : 9999;
            const uint32_t difference = *n >= saved ? *n - saved : *n + wrap - saved + 1;
            const int64_t seconds = LastClockSet().SecondsBetween(PreviousClockSet());
            if (seconds >= 1) {
                const ChannelCompanion companion{static_cast<double>(seconds), 0, 16};
                channel->ReadValue(nullptr, &value, difference, &companion);
            }
        }
        current.U16(r::current::kKind, kChannelCounter);
        current.U16(r::current::kUnit, channel->GetUnit());
        current.F64(r::current::kValue, value);
        run.filledMask |= 1u << i;
        break;
    }
    SetRecentCount(*n);
}

} // namespace kx
