// The type-1 model's configuration encoder: the caller's records of a set-information request stored into a
// copy of the configuration area (and of the data area) as the logger holds them, then written back as
// memory writes of the bytes that changed only, and the set-clock command that carries the clock, the
// start and the count to log.
//
// The year offset (item 41): the logger counts minutes in 24 bits from 1 January of 1990 plus the offset, a
// count that runs out in November 2021 from 1990. Every minute count written (the clock, the start, and the
// stored start and newest-reading times when the offset moves) must fit; the offset is raised until they
// all do, and when no offset holds them all nothing is written (0x20000019).
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/LoggerRecords.h"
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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {

namespace {

namespace st = type1records::status;
namespace se = type1records::settings;
namespace hd = type1records::header;
namespace me = type1records::memory;

constexpr uint32_t kMinuteLimit = 1u << 24;  // minute counts are 24 bits
constexpr uint16_t kHighestYearOffset = 255; // item 41 is one byte
constexpr uint32_t kChannelFlags = 8;        // the channel record's flag word; bit 0 logged
constexpr uint32_t kDefaultShortestInterval = 60;
constexpr double kHotCelsius = 125.0;
constexpr uint32_t kDataRecordSummed = 18;   // the data area's record: bytes 0 to 17 summed into byte 18
constexpr uint16_t kEntryLimitsSet = 0x0001; // an entry's word: the logger holds both limits
// Channel record places (core/channels/ChannelRecord.h).
constexpr uint32_t kRecordCurrentType = offsetof(ChannelRecord, currentType);
constexpr uint32_t kRecordSensorCode = offsetof(ChannelRecord, recordWord);
constexpr uint32_t kRecordDecimals = offsetof(ChannelRecord, decimals);
constexpr uint32_t kRecordWords = offsetof(ChannelRecord, words);
constexpr uint32_t kRecordName = offsetof(ChannelRecord, name);
constexpr uint32_t kRecordNameSize = sizeof(ChannelRecord::name);
constexpr uint32_t kEntryValues = offsetof(ChannelRecordEntry, values);
// The logger's sensor codes (item 12): below 15 a sensor of its table; 15 the extended sensor, whose own
// code (item 39) is 1 for a linear value and 2 for a temperature of its own range.
constexpr uint16_t kExtendedSensor = 15;
constexpr uint16_t kLinearCode = 1;
constexpr uint16_t kRangeCode = 2;
// The exponents item 36 holds (four bits, the top one the sign).
constexpr int16_t kLowestExponent = -7;
constexpr int16_t kHighestExponent = 7;

// A raw value of a channel in degrees Celsius; none without a channel or a value.
bool CelsiusOf(Channel* channel, uint32_t raw, double& celsius) {
    if (channel == nullptr || !channel->ReadValue(nullptr, &celsius, raw, nullptr)) {
        return false;
    }
    const uint16_t unit = channel->GetUnit();
    if (unit == kScaleCelsius || unit == kScaleFahrenheit || unit == kScaleKelvin) {
        return ConvertTemperature(celsius, kScaleCelsius, unit);
    }
    return true;
}

// The entry of a channel kind in a channel record: by the kind's bit.
uint32_t EntryOf(uint16_t kind) {
    return static_cast<uint32_t>(offsetof(ChannelRecord, entries)) +
           static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(kind | 0x8000u))) *
               static_cast<uint32_t>(sizeof(ChannelRecordEntry));
}

using logger_records::RecordView;

// A password the logger can keep: 0 to 4 decimal digits.
bool IsStorablePassword(const char* text) {
    const size_t length = strnlen(text, Type1DeviceState::kPasswordCapacity);
    if (length > 4) {
        return false;
    }
    return std::all_of(text, text + length, [](char c) { return c >= '0' && c <= '9'; });
}

void PutMinutes(uint8_t* out, uint32_t minutes) {
    out[0] = static_cast<uint8_t>(minutes >> 16);
    out[1] = static_cast<uint8_t>(minutes >> 8);
    out[2] = static_cast<uint8_t>(minutes);
}

// Two values equal but for the rounding of the arithmetic that carried them.
bool SameValue(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

uint32_t GetMinutes(const uint8_t* in) {
    return uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
}

} // namespace

struct Type1Model::EncodeRun {
    EncodeRun(BlockListSet& lists_, InformationRequest& request_, const DeviceMemory& held_, Type1DeviceState* state_)
        : lists(lists_), request(request_), held(held_), state(state_), information(request_.information),
          settings(request_.memory), header(request_.download), memory(request_.display) {}

    BlockListSet& lists;
    InformationRequest& request;
    const DeviceMemory& held; // what the logger holds
    Type1DeviceState* state;
    RecordView information;
    RecordView settings;
    RecordView header;
    RecordView memory;

    DateTimeValue utcNow{};
    DateTimeValue localNow{};
    ByteBuffer configuration; // as it is to be
    ByteBuffer configurationHeld;
    bool configurationFresh = false; // not read from the logger: every byte is written
    ByteBuffer dataArea;
    ByteBuffer dataAreaHeld;
    bool dataAreaValid = false;
    ByteBuffer clock; // the set-clock command
    bool clockHeld = false;
    uint32_t logged = 1;   // bytes of one logged row: 1 for each logged channel, 2 for a counter
    uint32_t heldUsed = 0; // readings per channel to log, as the decode gives them from what the logger holds
    bool heldUsedKnown = false;
    uint32_t heldRow = 1; // bytes of one logged row as the logger holds the options
    bool startAsked = false;
    uint16_t stateWord = 0;
    std::vector<ByteBuffer> writes; // queued only when every step succeeded

    RecordView ChannelRecord(uint32_t index) const {
        return RecordView(request.channels != nullptr && index < request.channelCount ? request.channels[index]
                                                                                      : nullptr);
    }
};

bool Type1Model::AcceptsMemoryWord(uint32_t word) {
    if (word == 0) {
        return false;
    }
    if (IsSmallGeneration()) {
        return word == 2000;
    }
    const uint32_t before = memoryWord_;
    memoryWord_ = word;
    const uint32_t size = MemorySize();
    memoryWord_ = before;
    return size != 0 && uint64_t{ConfigAreaSize()} + word <= size;
}

bool Type1Model::EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    auto* state = dynamic_cast<Type1DeviceState*>(info->state);
    if (state == nullptr) {
        state = attachedState_;
    }
    const DeviceMemory& held = readSide_ != nullptr ? readSide_->Image() : image;
    EncodeRun run(lists, *info, held, state);

    // A password to be written must be one the logger can keep, before anything else is looked at.
    const bool passwordPending = state != nullptr && (state->StatusBits() & kType1PasswordPending) != 0;
    if (passwordPending && !IsStorablePassword(state->Password())) {
        Fail(kErrorInvalidItem);
        return false;
    }

    // The clock's time source and offset are the encoder's to change only when it succeeds.
    const uint16_t timeSource = timeSource_;
    const int32_t clockOffset = clockOffset_;
    const uint16_t startOptions = startOptions_;
    const uint32_t word = memoryWord_;
    const uint32_t dataStart = dataAreaStart_;
    const uint32_t stateFlags = state != nullptr ? state->Flags() : 0;
    const uint16_t stateHalf = state != nullptr ? state->BlockHalf() : 0;
    if (!EncodeSteps(run)) {
        if (state != nullptr) {
            state->SetFlags(stateFlags);
            state->SetBlockHalf(stateHalf);
        }
        timeSource_ = timeSource;
        clockOffset_ = clockOffset;
        startOptions_ = startOptions;
        memoryWord_ = word;
        dataAreaStart_ = dataStart;
        return false;
    }
    for (const ByteBuffer& block : run.writes) {
        // The logger answers a write with one status byte (0: stored), of no value known before; room is
        // kept for the frame's lead byte and sum.
        ByteBuffer reply;
        static_cast<BlockHeader&>(reply) = block;
        reply.prefixLengths = 0;
        ByteBuffer echo;
        static_cast<BlockHeader&>(echo) = block;
        echo.prefixLengths = 0;
        if (!reply.Reserve(3) || !reply.SetLength(1) || !run.lists.Requests().AppendBlock(block) ||
            !run.lists.Expected().AppendBlock(echo) || !run.lists.Replies().AppendBlock(reply)) {
            Fail(kErrorOutOfMemory, block.Length());
            return false;
        }
    }
    if (passwordPending) {
        state->SetStatusBits(state->StatusBits() & ~kType1PasswordPending);
    }
    return true;
}

bool Type1Model::EncodeSteps(EncodeRun& run) {
    // 1. The host's time, once.
    if (!run.utcNow.SetFromUtcClock() || !run.localNow.SetFromLocalClock()) {
        Fail(kErrorInvalidItem);
        return false;
    }

    // 2. The configuration area as the logger holds it, and the memory configuration word.
    const uint32_t size = ConfigAreaSize();
    if (size == 0) {
        return true; // a logger of no known layout: nothing to write
    }
    run.configuration.areaKind = kAreaConfiguration;
    run.configuration.address = 0;
    run.configuration.regionLength = size;
    const uint32_t infoWord = run.information.U32(st::kMemory);
    const uint32_t settingsWord = run.settings.U32(se::kMemory);
    if (!run.held.ReadBlock(run.configuration) || run.configuration.Length() < size) {
        if (!AcceptsMemoryWord(infoWord) || !AcceptsMemoryWord(settingsWord)) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        run.configuration.prefixLengths = 0;
        if (!run.configuration.SetLength(size)) {
            Fail(kErrorOutOfMemory, size);
            return false;
        }
        std::memset(run.configuration.Data(), 0, size);
        run.configurationFresh = true;
    }
    run.configurationHeld = run.configuration;
    if (memoryWord_ == 0) {
        uint32_t item61 = 0;
        char out[kItemOutCapacity] = {};
        if (FormatItem(out, run.configuration, 61, 0) != 0) {
            std::memcpy(&item61, out, sizeof item61);
        }
        memoryWord_ = IsSmallGeneration() ? 2000 : item61;
    }
    if (AcceptsMemoryWord(infoWord)) {
        memoryWord_ = infoWord;
    }
    if (AcceptsMemoryWord(settingsWord)) {
        memoryWord_ = settingsWord;
    }
    if (!IsSmallGeneration()) {
        if (memoryWord_ == 0) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        UpdateDataAreaStart();
        const uint32_t item61 = memoryWord_;
        StoreItem(run.configuration, &item61, 61, 0);
    }
    {
        // The option byte the options are set in is the one the logger holds.
        char out[kItemOutCapacity] = {};
        if (FormatItem(out, run.configuration, 57, 0) != 0) {
            startOptions_ = static_cast<uint16_t>((startOptions_ & 0xFF00u) | static_cast<uint8_t>(out[0]));
        }
    }

    // The readings per channel to log as the decode gives them from the logger's bytes (item 60 over the
    // bytes of one row, or the ring's readings when it wraps): a settings record that still says so leaves
    // item 60 as it is.
    {
        char out[kItemOutCapacity] = {};
        uint32_t item60 = 0;
        if (FormatItem(out, run.configuration, 60, 0) != 0) {
            std::memcpy(&item60, out, sizeof item60);
            const uint32_t row = RowBytes(run);
            run.heldRow = row;
            const uint32_t word = memoryWord_;
            run.heldUsed = FlagOption(run.configuration, 7, 0) != 0 ? (word / row > 0 ? word / row - 1 : 0)
                                                                    : std::min(item60, word) / row;
            run.heldUsedKnown = true;
        }
    }

    // 3. The data area, when the logger has one and it holds a sound record.
    if (dataAreaStart_ != 0) {
        run.dataArea.areaKind = kAreaData;
        run.dataArea.address = dataAreaStart_;
        run.dataArea.regionLength = kDataAreaSize;
        run.dataAreaValid = run.held.ReadBlock(run.dataArea) && run.dataArea.Length() >= kDataAreaSize &&
                            CheckDataAreaRecord(run.dataArea);
        if (run.dataAreaValid) {
            run.dataAreaHeld = run.dataArea;
        }
    }

    // 4. A logger that guards its item 54 value: not above 125 degrees Celsius through the first channel.
    Channel* first = run.state != nullptr ? run.state->ChannelAt(0) : nullptr;
    // Items 54 and 56 as the memory record gives them (degrees Celsius through the first channel, where its
    // flag says so): written as the raw byte the channel reads nearest to the value, only when the value is
    // not the one the logger's byte already reads as. The check below then holds for the new value.
    if (first != nullptr && first->GetChannelType() == kChannelTemperature && run.memory.Holds(me::kItem56, 8)) {
        const struct {
            uint32_t item;
            uint16_t flag;
            uint32_t at;
        } values[] = {{54, 0x0001, me::kItem54}, {56, 0x0002, me::kItem56}};
        for (const auto& v : values) {
            char out[kItemOutCapacity] = {};
            double heldCelsius = 0.0;
            if ((run.memory.U16(me::kFlags) & v.flag) == 0 || FormatItem(out, run.configuration, v.item, 0) == 0 ||
                !CelsiusOf(first, static_cast<uint8_t>(out[0]), heldCelsius)) {
                continue;
            }
            const double wanted = run.memory.F64(v.at);
            if (!std::isfinite(wanted)) {
                Fail(kErrorInvalidItem);
                return false;
            }
            if (SameValue(wanted, heldCelsius)) {
                continue;
            }
            int best = -1;
            double bestDistance = 0.0;
            double lowest = 0.0;
            double highest = 0.0;
            for (int raw = 0; raw <= 255; ++raw) {
                double celsius = 0.0;
                if (!CelsiusOf(first, static_cast<uint32_t>(raw), celsius)) {
                    continue;
                }
                lowest = best < 0 ? celsius : std::min(lowest, celsius);
                highest = best < 0 ? celsius : std::max(highest, celsius);
                const double distance = std::fabs(celsius - wanted);
                if (best < 0 || distance < bestDistance) {
                    best = raw;
                    bestDistance = distance;
                }
            }
            if (best < 0) {
                Fail(kErrorSensorConfiguration);
                return false;
            }
            // A value past the sensor's whole range is more than the logger's byte holds.
            if (wanted < lowest - 0.5 || wanted > highest + 0.5) {
                Fail(kErrorCapacity, v.item);
                return false;
            }
            const auto byte = static_cast<uint8_t>(best);
            StoreItem(run.configuration, &byte, v.item, 0);
        }
    }
    {
        char out[kItemOutCapacity] = {};
        uint32_t item67 = 0;
        if (FormatItem(out, run.configuration, 67, 0) != 0) {
            std::memcpy(&item67, out, sizeof item67);
        }
        double celsius = 0.0;
        if (item67 != 0 && FormatItem(out, run.configuration, 54, 0) != 0 && first != nullptr &&
            first->GetChannelType() == kChannelTemperature && CelsiusOf(first, static_cast<uint8_t>(out[0]), celsius) &&
            celsius > kHotCelsius) {
            Fail(kErrorFamilyRange);
            return false;
        }
    }

    // 6. A logger that reports its own temperature: not above the options' limit.
    {
        uint16_t unused = 0;
        ByteBuffer status;
        status.areaKind = kAreaKeyed;
        status.address = kCommandStatus;
        double celsius = 0.0;
        if (QueryCapability(44, &unused) && run.held.ReadBlock(status) && status.Length() >= 12 &&
            status.Data()[0] == kCommandStatus && CelsiusOf(first, status.Data()[11], celsius) &&
            celsius > GetOptionsSettings().lib.secondDeviceParameter) {
            Fail(kErrorValueAboveMaximum);
            return false;
        }
    }

    // 5. The memory record: item 14, and items 50 and 49 from its offset word.
    if (run.memory.Holds(me::kOffsetWord, 2)) {
        const uint16_t item14 = run.memory.U16(me::kItem14);
        StoreItem(run.configuration, &item14, 14, 0);
        const auto offset = static_cast<int16_t>(run.memory.U16(me::kOffsetWord));
        const uint32_t set = offset < 0 ? 0 : 1;
        const auto item49 = static_cast<uint16_t>(offset < 0 ? 0 : ((item14 & 0x7Fu) + offset) & 0x7Fu);
        StoreItem(run.configuration, &set, 50, 0);
        StoreItem(run.configuration, &item49, 49, 0);
        if (run.state != nullptr) {
            const uint32_t flags = run.state->Flags();
            run.state->SetFlags(offset < 0 ? (flags & ~uint32_t{kType1FlagItem50}) : (flags | kType1FlagItem50));
            run.state->SetWord(item49);
        }
    }

    // The password and its two switches, when one was set to be written.
    if (run.state != nullptr && (run.state->StatusBits() & kType1PasswordPending) != 0) {
        if (StoreItem(run.configuration, run.state->Password(), 66, 0) == 0 && HasItem(run.configuration, 66, 0)) {
            Fail(kErrorInvalidItem);
            return false;
        }
        const uint32_t item68 = (run.state->StatusBits() & kType1PasswordItem68) != 0 ? 1 : 0;
        const uint32_t item15 = (run.state->StatusBits() & kType1PasswordItem15) != 0 ? 1 : 0;
        StoreItem(run.configuration, &item68, 68, 0);
        StoreItem(run.configuration, &item15, 15, 0);
    }

    // The serial number (item 77), written when the information record's text names another one (an empty
    // text names none): a text not of the logger's shape is refused before anything is written. The top bit
    // of its first byte (item 78) and items 79 and 87 fill no field of the records: the logger's bits stay.
    if (run.information.Holds(st::kSerial, st::kSerialSize)) {
        const std::string serial = run.information.Text(st::kSerial, st::kSerialSize);
        char was[kItemOutCapacity] = {};
        if (FormatItem(was, run.configuration, 77, 0) != 0) {
            was[kItemOutCapacity - 1] = '\0';
            if (!serial.empty() && serial != was && StoreItem(run.configuration, serial.c_str(), 77, 0) == 0) {
                Fail(kErrorInvalidItem);
                return false;
            }
        }
    }

    // The description, from an information record that holds its whole text field.
    if (run.information.Holds(st::kDescription, st::kDescriptionSize)) {
        // Only a text other than the one the logger's bytes read as (a padded logger keeps spaces behind it).
        const std::string text = run.information.Text(st::kDescription, st::kDescriptionSize);
        char was[kItemOutCapacity] = {};
        if (FormatItem(was, run.configuration, 16, 0) != 0) {
            was[kItemOutCapacity - 1] = '\0';
            if (text != was) {
                StoreItem(run.configuration, text.c_str(), 16, 0);
            }
        }
    }

    // 10. Channels.
    if (!EncodeChannels(run)) {
        return false;
    }

    // 13 (first part). The interval, against the shortest the logger keeps.
    if (run.settings.Holds(se::kInterval, 4)) {
        const uint32_t interval = run.settings.U32(se::kInterval);
        uint32_t heldInterval = 0;
        const bool sameInterval = SampleInterval(&heldInterval, run.configurationHeld) && heldInterval == interval;
        uint32_t shortest = kDefaultShortestInterval;
        uint16_t value16 = 0;
        if (QueryCapability(29, &value16) && value16 != 0) {
            shortest = value16;
        }
        uint16_t unused = 0;
        const bool seconds = QueryCapability(53, &unused);
        uint16_t item55 = 0;
        bool inSeconds = false;
        if (interval >= shortest && seconds && interval <= 255) {
            item55 = static_cast<uint16_t>(interval);
            inSeconds = true;
        } else if (interval >= shortest && interval % 60 == 0 && interval / 60 >= 1 && interval / 60 <= 255) {
            item55 = static_cast<uint16_t>(interval / 60);
        } else if (!sameInterval) {
            Fail(kErrorFamilyRecordCheck, interval);
            return false;
        }
        // The interval the logger holds stays in the form it holds it (minutes or seconds).
        if (!sameInterval) {
            StoreItem(run.configuration, &item55, 55, 0);
        }
        const uint32_t logFlags = run.settings.U16(se::kLogFlags);
        const bool allMemory = run.settings.U32(se::kUsedCount) == 0xFFFFFFFFu;
        SetOption(run.configuration, 1, logFlags & 1u, 0);
        if (seconds && !sameInterval) {
            SetOption(run.configuration, 3, inSeconds ? 1 : 0, 0);
        }
        SetOption(run.configuration, 6, (allMemory || (logFlags & 2u) != 0) ? 1 : 0, 0);
    }
    if (run.header.Holds(hd::kFlags, 2)) {
        SetOption(run.configuration, 7, (run.header.U16(hd::kFlags) & hd::kFlagWrapped) != 0 ? 1 : 0, 0);
    }

    // 7 to 9, 11, 12: the set-clock command, the year offset, the count and the start.
    if (!EncodeTimes(run)) {
        return false;
    }

    // The option byte as the options left it.
    {
        char out[kItemOutCapacity] = {};
        const bool readable = FormatItem(out, run.configuration, 57, 0) != 0;
        char was[kItemOutCapacity] = {};
        const bool wasReadable = FormatItem(was, run.configurationHeld, 57, 0) != 0;
        // An option that went into the block itself is kept; otherwise the model's option byte is stored.
        if (!readable || !wasReadable || out[0] == was[0]) {
            const auto optionByte = static_cast<uint8_t>(startOptions_);
            StoreItem(run.configuration, &optionByte, 57, 0);
        }
        if (run.clock.Length() > 8) {
            run.clock.Data()[8] = static_cast<uint8_t>(startOptions_);
        }
    }

    // The writes: the configuration area, the data area, then the clock and the start.
    if (!QueueAreaWrites(run, run.configurationHeld, run.configuration, run.configurationFresh)) {
        return false;
    }
    if (run.dataAreaValid && run.dataArea.Length() >= kDataAreaSize &&
        std::memcmp(run.dataArea.Data(), run.dataAreaHeld.Data(), kDataAreaSize) != 0) {
        // The record's sum (byte 18, over bytes 0 to 17) follows what changed in it.
        uint8_t sum = 0;
        for (uint32_t b = 0; b < kDataRecordSummed; ++b) {
            sum = static_cast<uint8_t>(sum + run.dataArea.Data()[b]);
        }
        run.dataArea.Data()[kDataRecordSummed] = sum;
    }
    if (run.dataAreaValid && !QueueAreaWrites(run, run.dataAreaHeld, run.dataArea, false)) {
        return false;
    }
    run.writes.push_back(run.clock);
    return true;
}

bool Type1Model::EncodeChannels(EncodeRun& run) {
    const RecordView first = run.ChannelRecord(0);
    const RecordView second = run.ChannelRecord(1);
    // A channel's option 4 is set only when it changes: a logger of one channel logs it whatever its bit says,
    // and that bit stays as the logger holds it.
    if (first.Holds(kChannelFlags, 2) && FlagOption(run.configuration, 4, 0) != (first.U16(kChannelFlags) & 1u)) {
        SetOption(run.configuration, 4, first.U16(kChannelFlags) & 1u, 0);
    }
    if (second.Holds(kChannelFlags, 2)) {
        const uint32_t logged = second.U16(kChannelFlags) & 1u;
        if (FlagOption(run.configuration, 4, 1) != logged) {
            SetOption(run.configuration, 4, logged, 1);
        }
        const Channel* humidity = run.state != nullptr ? run.state->ChannelAt(1) : nullptr;
        if (logged != 0 && humidity != nullptr && humidity->CurrentKind() == 2) {
            SetOption(run.configuration, 4, 1, 0);
        }
    }
    // Each channel's sensor and name first (a new sensor may move the exponent the limits are scaled by),
    // then its alarm limits and third value, in the unit of the channel's kind as the decode gives them.
    if (run.state != nullptr) {
        const uint32_t count = std::min<uint32_t>(run.state->ChannelCount(), 2);
        for (uint32_t i = 0; i < count; ++i) {
            if (!EncodeSensor(run, i)) {
                return false;
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            Channel* channel = run.state->ChannelAt(i);
            const RecordView record = run.ChannelRecord(i);
            if (channel == nullptr) {
                continue;
            }
            // The entry of the kind the record names (the one the decode filled, or the new sensor's).
            const uint16_t given = record.U16(kRecordCurrentType);
            const uint16_t kind = given != 0 ? given : channel->GetChannelType();
            const uint32_t entry = EntryOf(kind);
            if (!record.Holds(entry, sizeof(ChannelRecordEntry)) || (record.U16(entry) & kEntryLimitsSet) == 0) {
                continue;
            }
            int16_t exponent = 0;
            char out[kItemOutCapacity] = {};
            if (FormatItem(out, run.configuration, 36, i) != 0) {
                std::memcpy(&exponent, out, sizeof exponent);
            }
            const double scale =
                kind != kChannelHumidity && kind != kChannelTemperature ? std::pow(10.0, -exponent) : 1.0;
            double high = record.F64(entry + offsetof(ChannelRecordEntry, highLimit));
            double low = record.F64(entry + offsetof(ChannelRecordEntry, lowLimit));
            double third = record.F64(entry + offsetof(ChannelRecordEntry, classWidth));
            // A temperature channel's limits go back into degrees of its own scale (Celsius; a channel of its
            // own range in the scale item 84 names), from the scale the record holds them in.
            if (kind == kChannelTemperature || kind == kChannelThermocouple) {
                char unitOut[kItemOutCapacity] = {};
                const bool fahrenheit = kind == kChannelThermocouple &&
                                        FormatItem(unitOut, run.configuration, 84, i) != 0 &&
                                        platform::LoadLE32(reinterpret_cast<const uint8_t*>(unitOut)) != 0;
                const uint16_t kept = fahrenheit ? kScaleFahrenheit : kScaleCelsius;
                const uint16_t held = record.U16(entry + 2);
                if (held == kScaleCelsius || held == kScaleFahrenheit || held == kScaleKelvin) {
                    ConvertTemperature(high, kept, held);
                    ConvertTemperature(low, kept, held);
                    ConvertTemperatureSpan(third, kept, held);
                }
            }
            high /= scale;
            low /= scale;
            third /= scale;
            if (!std::isfinite(high) || !std::isfinite(low) || !std::isfinite(third) || low > high) {
                Fail(kErrorSensorConfiguration, i);
                return false;
            }
            // The logger keeps the limits as signed 16-bit counts and the third value in 16 bits: a value
            // past them is more than it can hold, never cut to its end.
            const bool limits = HasItem(run.configuration, 63, i) != 0 || HasItem(run.configuration, 62, i) != 0;
            if (limits && (std::round(high) > 32767.0 || std::round(low) < -32768.0)) {
                Fail(kErrorCapacity, i);
                return false;
            }
            if (third > 0.0 && HasItem(run.configuration, 81, i) != 0 && std::round(third) > 65535.0) {
                Fail(kErrorCapacity, i);
                return false;
            }
            StoreItem(run.configuration, &high, 63, i);
            StoreItem(run.configuration, &low, 62, i);
            if (third > 0.0) {
                StoreItem(run.configuration, &third, 81, i);
            }
        }
    }

    // The alarm flags of each channel record that carries them (items 2, 4, 6 and 9: in the configuration area
    // on generation 1, in the data area's record on the others).
    for (uint32_t i = 0; i < std::min<uint32_t>(run.request.channelCount, 2); ++i) {
        const RecordView record = run.ChannelRecord(i);
        const uint32_t base = type1records::channel::kAlarm;
        if (!record.Holds(base, type1records::alarm::kSize) ||
            record.U16(base + type1records::alarm::kSupported) == 0) {
            continue;
        }
        const uint16_t flags = record.U16(base + type1records::alarm::kFlags);
        const struct {
            uint32_t item;
            uint16_t bit;
        } alarms[] = {{2, 0x01}, {4, 0x02}, {6, 0x04}, {9, 0x08}};
        for (const auto& alarm : alarms) {
            const uint32_t value = (flags & alarm.bit) != 0 ? 1 : 0;
            if (StoreItem(run.configuration, &value, alarm.item, i) == 0 && run.dataAreaValid) {
                StoreItem(run.dataArea, &value, alarm.item, i);
            }
        }
        // The alarm count (item 3), which the decode raises by one when capability 22 does not answer. It is
        // written only when it changed: a logger without capability 42 keeps it in both nibbles, and a byte
        // whose nibbles differ must not be rewritten by a record that left it alone.
        {
            uint16_t unused = 0;
            const uint32_t given = record.U16(base + type1records::alarm::kCount);
            const uint32_t raised = QueryCapability(22, &unused) ? 0 : 1;
            const auto count = static_cast<uint16_t>(given >= raised ? given - raised : 0);
            const bool inConfiguration = HasItem(run.configuration, 3, i) != 0;
            ByteBuffer& block = inConfiguration ? run.configuration : run.dataArea;
            char out[kItemOutCapacity] = {};
            uint16_t held = 0;
            if ((inConfiguration || run.dataAreaValid) && FormatItem(out, block, 3, i) != 0) {
                // Four bits hold it: a higher count is more than the logger keeps, never cut.
                if (count > 15) {
                    Fail(kErrorCapacity, i);
                    return false;
                }
                std::memcpy(&held, out, sizeof held);
                if (held != count) {
                    StoreItem(block, &count, 3, i);
                }
            }
        }
        // Items 5, 8, 26, 27, 28, 32 and 33 fill no field of the record (item 26 only picks the unit a channel
        // shows when the caller asks none): the logger's bytes stay as they are.
    }

    // Item 20 (a bit of the data area's record), which the decode gives as bit 3 of the clock-capability
    // record's flags: written when that bit changed. The data area's other bits the encoder is named for
    // (items 18, 19, 23 and 30) fill no field of the records, nor do items 1, 44 and 45 (the humidity
    // channel's calibration record and point tables go into its channel object only), 78 (a flag of the
    // device state), 79 and 87: the logger's bytes stay as they are.
    if (run.dataAreaValid && run.request.timing != nullptr) {
        const RecordView timing(run.request.timing);
        char out[kItemOutCapacity] = {};
        if (timing.Holds(type1records::clockcaps::kFlags, 2) && FormatItem(out, run.dataArea, 20, 0) != 0) {
            uint32_t item20 = 0;
            std::memcpy(&item20, out, sizeof item20);
            const uint32_t given = (timing.U16(type1records::clockcaps::kFlags) & 0x0008u) != 0 ? 1 : 0;
            if ((item20 != 0 ? 1u : 0u) != given) {
                StoreItem(run.dataArea, &given, 20, 0);
            }
        }
    }

    run.logged = RowBytes(run);
    return true;
}

bool Type1Model::EncodeTimes(EncodeRun& run) {
    // 7. The set-clock command, from the one last sent when there is one.
    ByteBuffer& clock = run.clock;
    clock.areaKind = kAreaKeyed;
    clock.address = kCommandClock;
    run.clockHeld = run.held.ReadBlock(clock) && clock.Length() >= kClockLength && clock.Data()[0] == kCommandClock;
    clock.areaKind = kAreaKeyed;
    clock.address = kCommandClock;
    clock.prefixLengths = 0;
    if (!clock.SetLength(kClockLength)) {
        Fail(kErrorOutOfMemory, kClockLength);
        return false;
    }
    if (!run.clockHeld) {
        std::memset(clock.Data(), 0, kClockLength);
    }
    clock.Data()[0] = kCommandClock;
    clock.regionLength = kClockLength;
    clock.exchangeSelector = 1;
    clock.replyChecksumType = 2;
    clock.itemCount = 0;
    clock.AddItem(kWaitClock, 1);

    // 8. The year offset as the logger keeps it.
    uint16_t yearOffset = 0;
    if (run.state != nullptr && run.state->Year() > kBaseYear) {
        yearOffset = static_cast<uint16_t>(run.state->Year() - kBaseYear);
    } else {
        char out[kItemOutCapacity] = {};
        if (FormatItem(out, run.configuration, 41, 0) != 0) {
            uint16_t item41 = 0;
            std::memcpy(&item41, out, sizeof item41);
            yearOffset = item41;
        }
    }

    // 9. The time mode and the shift of the logger's clock from UTC.
    uint16_t mode = 0;
    int32_t shift = 0;
    if (run.information.Holds(st::kFlags, 2)) {
        mode = static_cast<uint16_t>((run.information.U16(st::kFlags) & st::kFlagStartMode) >> 4);
    }
    if (mode == 1) {
        shift = static_cast<int32_t>(run.utcNow.SecondsBetween(run.localNow) / 60 * 60);
    } else if (mode == 3) {
        const DateTimeValue given = run.information.Date(st::kClock);
        const int64_t seconds = run.utcNow.SecondsBetween(given);
        // A clock further off than the model's offset reaches (about 68 years either way) is refused: held at
        // the offset's end, the logger would be set to a time other than the one asked for.
        if (seconds != logger_state::HeldClockOffset(seconds)) {
            Fail(kErrorInvalidItem);
            return false;
        }
        shift = static_cast<int32_t>(seconds);
    }
    // The logger's clock: UTC less the shift.
    DateTimeValue loggerNow = run.utcNow;
    loggerNow.milliseconds = 0;
    loggerNow.AddSeconds(-shift);
    // The zone of the logger (item 52): how far the host's local time runs ahead of the logger's clock.
    const int64_t zone = (run.localNow.SecondsBetween(loggerNow) / 60) * 60;

    // 10, 11. The count to log, in readings of all logged channels together (item 60).
    uint32_t count = 0;
    bool countGiven = true;
    const uint32_t n = run.logged;
    if (run.settings.Present()) {
        const uint32_t startFlags = run.settings.U16(se::kStartFlags);
        if ((startFlags & se::kStartByPercentage) != 0) {
            const double percentage = run.settings.F64(se::kPercentage);
            const uint32_t quotient = memoryWord_ / n;
            count = !(percentage < 100.0) ? quotient
                    : percentage > 0.0    ? static_cast<uint32_t>(quotient * percentage * 0.01)
                                          : 0;
        } else {
            const uint32_t used = run.settings.U32(se::kUsedCount);
            count = used == 0xFFFFFFFFu ? memoryWord_ / n : used;
            // The same readings per channel of the same row keep item 60 as the logger holds it.
            countGiven = !(run.heldUsedKnown && used == run.heldUsed && n == run.heldRow);
        }
    } else if (run.clockHeld) {
        count = (uint32_t{clock.Data()[10]} << 8 | clock.Data()[11]) / n;
    } else {
        countGiven = false;
    }
    uint32_t item60 = 0;
    if (countGiven) {
        const uint64_t total = uint64_t{count} * n;
        item60 = static_cast<uint32_t>(std::min<uint64_t>(total == 0 ? n : total, memoryWord_));
        StoreItem(run.configuration, &item60, 60, 0);
    } else {
        char out[kItemOutCapacity] = {};
        if (FormatItem(out, run.configuration, 60, 0) != 0) {
            std::memcpy(&item60, out, sizeof item60);
        }
    }
    item60 = std::min<uint32_t>(item60, 0xFFFF);
    clock.Data()[10] = static_cast<uint8_t>(item60 >> 8);
    clock.Data()[11] = static_cast<uint8_t>(item60);

    // 12. The start.
    const uint32_t startFlags = run.settings.U16(se::kStartFlags);
    bool hasStart = false;
    DateTimeValue start{};
    bool startHeldBytes = false;
    uint8_t heldStart[3] = {};
    if ((startFlags & se::kStartOption2) != 0) {
        run.startAsked = true;
        SetOption(run.configuration, 2, 1, 0);
        run.stateWord = run.settings.U16(se::kStateWord);
        if (run.stateWord == 8) {
            start = run.settings.Date(se::kStartTime);
            // The caller's time is the logger's count plus its zone, as the zone is about to be.
            start.AddSeconds(static_cast<int32_t>(HasItem(run.configuration, 52, 0) != 0 ? -zone : 0));
            hasStart = true;
            SetOption(run.configuration, 5, 0, 0);
        } else if (run.stateWord == 16) {
            const DateTimeValue delay = run.settings.Date(se::kStartTime);
            start = loggerNow;
            start.AddDays(delay.day);
            start.AddHours(delay.hour);
            start.AddMinutes(delay.minute);
            start.AddSeconds(delay.second);
            start.AddMilliseconds(delay.milliseconds);
            hasStart = true;
            SetOption(run.configuration, 5, 0, 0);
        } else {
            SetOption(run.configuration, 5, 1, 0);
        }
    } else {
        if (!run.clockHeld) {
            if (FlagOption(run.configuration, 5, 0) == 0) {
                ByteBuffer status;
                status.areaKind = kAreaKeyed;
                status.address = kCommandStatus;
                if (run.held.ReadBlock(status) && status.Length() >= 8 && status.Data()[0] == kCommandStatus) {
                    std::memcpy(heldStart, status.Data() + 5, 3);
                    startHeldBytes = true;
                }
            }
        } else {
            std::memcpy(heldStart, clock.Data() + 5, 3);
            startHeldBytes = true;
        }
        if (run.settings.Present()) {
            SetOption(run.configuration, 2, 0, 0);
        }
    }

    // The stored start and newest-reading times (items 48 and 80).
    Type1Time item48{};
    Type1Time item80{};
    bool has48 = false;
    bool has80 = false;
    {
        char out[kItemOutCapacity] = {};
        if (FormatItem(out, run.configuration, 48, 0) != 0) {
            std::memcpy(&item48, out, sizeof item48);
            has48 = true;
        }
        if (FormatItem(out, run.configuration, 80, 0) != 0) {
            std::memcpy(&item80, out, sizeof item80);
            has80 = true;
        }
    }

    // The year offset: the lowest at or above the logger's that holds every count written.
    const int64_t clockBase = loggerNow.MinutesSince(kBaseYear);
    const int64_t startBase = hasStart ? start.MinutesSince(kBaseYear) : 0;
    const auto yearStart = [](uint16_t offset) {
        DateTimeValue first{};
        first.year = static_cast<uint16_t>(kBaseYear + offset);
        first.month = 1;
        first.day = 1;
        return first.MinutesSince(kBaseYear);
    };
    const int64_t oldBase = yearStart(yearOffset);
    // A start asked for begins a new log, unless it is the start of the log the logger holds (the records
    // of a read written back): then what was logged stays.
    const bool sameLog =
        run.stateWord == 8 && has48 && item48.minutes != 0 && int64_t{item48.minutes} + oldBase == startBase;
    const bool newLog = run.startAsked && !sameLog;
    const bool rebaseStored = !newLog;
    const auto fits = [](int64_t minutes) { return minutes >= 0 && minutes < int64_t{kMinuteLimit}; };
    uint16_t chosen = yearOffset;
    bool found = false;
    for (uint32_t offset = yearOffset; offset <= kHighestYearOffset; ++offset) {
        const int64_t base = yearStart(static_cast<uint16_t>(offset));
        bool ok = fits(clockBase - base) && (!hasStart || fits(startBase - base));
        if (offset != yearOffset) {
            // Counts kept from before move with the offset and must still fit.
            const int64_t delta = base - oldBase;
            if (startHeldBytes && GetMinutes(heldStart) != 0) {
                ok = ok && fits(int64_t{GetMinutes(heldStart)} - delta);
            }
            if (rebaseStored && has48 && item48.minutes != 0) {
                ok = ok && fits(int64_t{item48.minutes} - delta);
            }
            if (rebaseStored && has80 && item80.minutes != 0) {
                ok = ok && fits(int64_t{item80.minutes} - delta);
            }
        }
        if (ok) {
            chosen = static_cast<uint16_t>(offset);
            found = true;
            break;
        }
    }
    if (!found) {
        Fail(kErrorInvalidItem);
        return false;
    }
    const int64_t base = yearStart(chosen);
    const int64_t delta = base - oldBase;
    if (chosen != yearOffset || !run.configurationFresh) {
        const uint16_t item41 = chosen;
        StoreItem(run.configuration, &item41, 41, 0);
    }
    // The set-clock command's minute count is taken again when it is sent, from the same year.
    for (Type1DeviceState* holder : {run.state, attachedState_}) {
        if (holder != nullptr) {
            holder->SetYear(static_cast<uint16_t>(kBaseYear + chosen));
        }
    }

    // The clock: seconds and the minute count.
    const auto clockMinutes = static_cast<uint32_t>(clockBase - base);
    clock.Data()[1] = static_cast<uint8_t>(loggerNow.second);
    PutMinutes(clock.Data() + 2, clockMinutes);
    // The start.
    uint32_t startMinutes = 0;
    if (hasStart) {
        startMinutes = static_cast<uint32_t>(startBase - base);
    } else if (startHeldBytes) {
        const uint32_t heldMinutes = GetMinutes(heldStart);
        startMinutes = heldMinutes == 0 ? 0 : static_cast<uint32_t>(heldMinutes - delta);
    }
    PutMinutes(clock.Data() + 5, startMinutes);
    clock.Data()[9] = 0;

    // A new log: nothing logged yet, started at the start (or now); otherwise the stored times move with
    // the offset (the logger counts them from its year offset too).
    if (newLog) {
        const uint32_t zero = 0;
        StoreItem(run.configuration, &zero, 13, 0);
        Type1Time begin{};
        begin.seconds = hasStart ? start.second : loggerNow.second;
        begin.minutes = hasStart ? startMinutes : clockMinutes;
        StoreItem(run.configuration, &begin, 48, 0);
        Type1Time none{};
        StoreItem(run.configuration, &none, 80, 0);
    } else if (delta != 0) {
        if (has48 && item48.minutes != 0) {
            item48.minutes = static_cast<uint32_t>(item48.minutes - delta);
            StoreItem(run.configuration, &item48, 48, 0);
        }
        if (has80 && item80.minutes != 0) {
            item80.minutes = static_cast<uint32_t>(item80.minutes - delta);
            StoreItem(run.configuration, &item80, 80, 0);
        }
    }

    // The logger's zone (item 52), on the loggers that keep one.
    if (HasItem(run.configuration, 52, 0) != 0) {
        const auto item52 = static_cast<uint32_t>(static_cast<int32_t>(zone));
        StoreItem(run.configuration, &item52, 52, 0);
        zoneOffset_ = static_cast<int32_t>(zone);
    }

    // The model's clock follows the new mode and shift.
    timeSource_ = mode;
    clockOffset_ = shift;
    return true;
}

uint32_t Type1Model::RowBytes(EncodeRun& run) {
    // As the decode counts them: each logged channel one byte, a counter two; the first channel when the
    // options name none.
    uint32_t bytes = 0;
    const auto width = [&](uint32_t channel) {
        const Channel* object = run.state != nullptr ? run.state->ChannelAt(channel) : nullptr;
        return object != nullptr && object->GetChannelType() == kChannelCounter ? 2u : 1u;
    };
    for (uint32_t channel = 0; channel < 2; ++channel) {
        bytes += FlagOption(run.configuration, 4, channel) != 0 ? width(channel) : 0;
    }
    return bytes != 0 ? bytes : width(0);
}

bool Type1Model::EncodeSensor(EncodeRun& run, uint32_t index) {
    Channel* held = run.state->ChannelAt(index);
    const RecordView record = run.ChannelRecord(index);
    // A record of no kind names no channel (as the decode leaves the record of a channel the logger lacks):
    // nothing of it is taken.
    if (held == nullptr || !record.Holds(kRecordCurrentType, 2) || record.U16(kRecordCurrentType) == 0) {
        return true;
    }
    ByteBuffer& cfg = run.configuration;

    // The channel's name (item 86), where the logger keeps one (not on generation 3, whose point tables lie
    // there).
    if (record.Holds(kRecordName, kRecordNameSize)) {
        char was[kItemOutCapacity] = {};
        if (FormatItem(was, cfg, 86, index) != 0) {
            was[kItemOutCapacity - 1] = '\0';
            const std::string name = record.Text(kRecordName, kRecordNameSize);
            if (name != was) {
                StoreItem(cfg, name.c_str(), 86, index);
            }
        }
    }

    // Item 0: the first channel's sensor shares the sensor byte with the second, which the decode gives as
    // the record's option word (2 shared, 1 alone) of a temperature sensor of the table (the other kinds are
    // always shared, and a humidity logger's always). The option word changed writes item 0; any other word
    // leaves it.
    {
        uint16_t unused = 0;
        char out[kItemOutCapacity] = {};
        const uint16_t word = record.U16(kRecordWords);
        if (index == 0 && record.Holds(kRecordWords, 2) && (word == 1 || word == 2) &&
            held->GetChannelType() == kChannelTemperature && !QueryCapability(15, &unused) &&
            FormatItem(out, cfg, 0, 0) != 0) {
            uint32_t item0 = 0;
            std::memcpy(&item0, out, sizeof item0);
            const uint32_t shared = word == 2 ? 1 : 0;
            if ((item0 != 0 ? 1u : 0u) != shared) {
                StoreItem(cfg, &shared, 0, 0);
            }
        }
    }

    // The sensor: the record's kind and sensor code, as the decode fills them from items 12, 11 and 39 (and
    // for a linear value its range from items 88, 40 and 36).
    if (!record.Holds(kRecordSensorCode, 2)) {
        return true;
    }
    const uint16_t heldKind = held->GetChannelType();
    const uint16_t kind = record.U16(kRecordCurrentType);
    const uint16_t code = record.U16(kRecordSensorCode);
    const uint32_t entry = EntryOf(kind);
    const bool rangeGiven = (kind == kChannelRawCount || kind == kChannelCounter || kind == kChannelThermocouple) &&
                            record.Holds(entry + kEntryValues, 16);
    const double low = rangeGiven ? record.F64(entry + kEntryValues) : 0.0;
    const double high = rangeGiven ? record.F64(entry + kEntryValues + 8) : 0.0;
    bool rangeChanged = false;
    if (rangeGiven && kind == heldKind) {
        double heldLow = 0.0;
        double heldHigh = 0.0;
        rangeChanged = !held->GetRangeForward(&heldLow, &heldHigh, record.U16(entry + 2)) || !SameValue(low, heldLow) ||
                       !SameValue(high, heldHigh);
    }
    if (kind == heldKind && code == held->SensorCode() && !rangeChanged) {
        return true; // the sensor the logger holds
    }

    uint16_t unused = 0;
    const bool humidityLogger = QueryCapability(15, &unused);
    const bool counterLogger = QueryCapability(36, &unused);
    ByteBuffer before = cfg;
    // The counter input of a counter logger stays a counter; the top of its range is item 72 times ten to
    // the exponent (item 36), from 0. Its other settings (items 69, 70, 71, 73 and 75) fill no field of the
    // record and stay the logger's.
    if (index != 0 && counterLogger && kind == kChannelCounter && heldKind == kChannelCounter &&
        code == held->SensorCode()) {
        if (!rangeGiven || !std::isfinite(high) || low != 0.0 || !(high > 0.0)) {
            Fail(kErrorSensorConfiguration, index);
            return false;
        }
        const auto place = [&](ByteBuffer& block, int16_t exponent) {
            const double top = std::round(high * std::pow(10.0, exponent));
            if (top < 1.0 || top > 65535.0) {
                return false;
            }
            const auto item72 = static_cast<uint16_t>(top);
            StoreItem(block, &exponent, 36, index);
            StoreItem(block, &item72, 72, index);
            return true;
        };
        return SettleRange(run, index, before, kChannelCounter, low, high, place);
    }
    // The second channel of a humidity or counter logger is that input, whatever the record says: its kind
    // and code are the logger's own. A channel the sensor byte does not name cannot be changed either.
    if ((index != 0 && (humidityLogger || counterLogger)) || HasItem(cfg, 12, index) == 0) {
        Fail(kErrorSensorConfiguration, index);
        return false;
    }
    const auto refuse = [&]() {
        cfg = before;
        Fail(kErrorSensorConfiguration, index);
        return false;
    };
    Channel* previous = index == 1 ? run.state->ChannelAt(0) : nullptr;
    const bool dataRecord = (run.state->Flags() & kType1FlagDataRecord) != 0;
    ByteBuffer* dataArea = run.dataAreaValid ? &run.dataArea : nullptr;
    // The channel the decode would build from the configuration as it now is.
    const auto rebuilt = [&]() { return MakeChannel(cfg, index, previous, dataRecord, dataArea); };

    if (kind == kChannelTemperature && code < kExtendedSensor) {
        const uint16_t item12 = code;
        StoreItem(cfg, &item12, 12, index);
        const std::unique_ptr<Channel> made = rebuilt();
        if (!made || made->GetChannelType() != kChannelTemperature || made->SensorCode() != code) {
            return refuse();
        }
        return true;
    }
    // The extended sensor's own code shares its byte with the humidity logger's calibration record, and a
    // counter logger reads codes 1 and 2 as a temperature: a linear value or a temperature of its own range
    // goes only where the logger keeps item 39 for it.
    if ((kind != kChannelRawCount && kind != kChannelThermocouple) || humidityLogger || counterLogger ||
        HasItem(cfg, 39, index) == 0) {
        return refuse();
    }
    const uint16_t item12 = kExtendedSensor;
    const uint16_t item39 = kind == kChannelRawCount ? kLinearCode : kRangeCode;
    StoreItem(cfg, &item12, 12, index);
    StoreItem(cfg, &item39, 39, index);
    if (kind == kChannelThermocouple) {
        // Its range: items 88 and 40 in whole degrees of the unit item 84 names, the record's values in
        // degrees Celsius as the channel object gives them. A range of 0 to 0 (a new kind whose range the
        // caller left out) keeps the logger's.
        if (rangeGiven && !(low == 0.0 && high == 0.0)) {
            if (!std::isfinite(low) || !std::isfinite(high) || low > high) {
                return refuse();
            }
            uint32_t item84 = 0;
            char out[kItemOutCapacity] = {};
            if (FormatItem(out, cfg, 84, index) != 0) {
                std::memcpy(&item84, out, sizeof item84);
            }
            double lowIn = low;
            double highIn = high;
            const uint16_t unit = item84 != 0 ? kScaleFahrenheit : kScaleCelsius;
            ConvertTemperature(lowIn, unit, kScaleCelsius);
            ConvertTemperature(highIn, unit, kScaleCelsius);
            lowIn = std::round(lowIn);
            highIn = std::round(highIn);
            if (lowIn < -32768.0 || highIn > 32767.0) {
                cfg = before;
                Fail(kErrorCapacity, index);
                return false;
            }
            const auto lowWord = static_cast<int32_t>(lowIn);
            const auto highWord = static_cast<int32_t>(highIn);
            StoreItem(cfg, &lowWord, 88, index);
            StoreItem(cfg, &highWord, 40, index);
        }
        const std::unique_ptr<Channel> made = rebuilt();
        return made && made->GetChannelType() == kChannelThermocouple ? true : refuse();
    }
    if (!rangeGiven || !std::isfinite(low) || !std::isfinite(high) || low > high) {
        return refuse();
    }
    // A linear value: the range as raw counts (items 88 and 40) times ten to the exponent (item 36).
    const auto place = [&](ByteBuffer& block, int16_t exponent) {
        const double rawLow = std::round(low * std::pow(10.0, exponent));
        const double rawHigh = std::round(high * std::pow(10.0, exponent));
        if (rawLow < -32768.0 || rawHigh > 32767.0) {
            return false;
        }
        const auto lowWord = static_cast<int32_t>(rawLow);
        const auto highWord = static_cast<int32_t>(rawHigh);
        StoreItem(block, &item12, 12, index);
        StoreItem(block, &item39, 39, index);
        StoreItem(block, &exponent, 36, index);
        StoreItem(block, &lowWord, 88, index);
        StoreItem(block, &highWord, 40, index);
        return true;
    };
    return SettleRange(run, index, before, kChannelRawCount, low, high, place);
}

bool Type1Model::SettleRange(EncodeRun& run, uint32_t index, ByteBuffer& before, uint16_t kind, double low, double high,
                             const std::function<bool(ByteBuffer&, int16_t)>& place) {
    // The exponent that gives back the record's range and its decimals wins (the logger's own first); one
    // that gives back the range alone otherwise; none when no exponent holds the range in its items.
    ByteBuffer& cfg = run.configuration;
    const RecordView record = run.ChannelRecord(index);
    Channel* previous = index == 1 ? run.state->ChannelAt(0) : nullptr;
    const bool dataRecord = (run.state->Flags() & kType1FlagDataRecord) != 0;
    ByteBuffer* dataArea = run.dataAreaValid ? &run.dataArea : nullptr;
    int16_t heldExponent = 0;
    {
        char out[kItemOutCapacity] = {};
        if (FormatItem(out, before, 36, index) != 0) {
            std::memcpy(&heldExponent, out, sizeof heldExponent);
        }
    }
    const bool decimalsGiven = record.Holds(kRecordDecimals, 2);
    const auto decimals = static_cast<int16_t>(record.U16(kRecordDecimals));
    std::optional<ByteBuffer> rangeOnly;
    bool fits = false;
    for (int32_t step = kLowestExponent - 1; step <= kHighestExponent; ++step) {
        const auto exponent = static_cast<int16_t>(step < kLowestExponent ? heldExponent : step);
        if (step >= kLowestExponent && exponent == heldExponent) {
            continue;
        }
        cfg = before;
        if (!place(cfg, exponent)) {
            continue;
        }
        fits = true;
        const std::unique_ptr<Channel> made = MakeChannel(cfg, index, previous, dataRecord, dataArea);
        double madeLow = 0.0;
        double madeHigh = 0.0;
        if (!made || made->GetChannelType() != kind || !made->GetRangeForward(&madeLow, &madeHigh, kUnitRawCounts) ||
            !SameValue(madeLow, low) || !SameValue(madeHigh, high)) {
            continue;
        }
        if (!decimalsGiven || made->Precision() == decimals) {
            return true;
        }
        if (!rangeOnly) {
            rangeOnly = cfg;
        }
    }
    if (rangeOnly) {
        cfg = *rangeOnly;
        return true;
    }
    cfg = before;
    Fail(fits ? kErrorSensorConfiguration : kErrorCapacity, index);
    return false;
}

bool Type1Model::QueueAreaWrites(EncodeRun& run, const ByteBuffer& before, const ByteBuffer& after, bool everyByte) {
    const uint32_t length = std::min(before.Length(), after.Length());
    const uint8_t* was = before.Data() + before.PayloadOffset();
    const uint8_t* now = after.Data() + after.PayloadOffset();
    const uint32_t payload = length - std::min(length, uint32_t{after.PayloadOffset()});
    uint32_t at = 0;
    while (at < payload) {
        if (!everyByte && was[at] == now[at]) {
            ++at;
            continue;
        }
        uint32_t end = at + 1;
        while (end < payload && (everyByte || was[end] != now[end])) {
            ++end;
        }
        // The run [at, end) in pieces that keep within a page.
        while (at < end) {
            const uint32_t address = after.address + at;
            const uint32_t piece = std::min(end - at, WriteLength(address));
            if (piece == 0) {
                Fail(kErrorInvalidItem, address);
                return false;
            }
            ByteBuffer write;
            write.areaKind = after.areaKind;
            write.address = address;
            write.regionLength = piece;
            if (after.areaKind == kAreaData) {
                if (!MakeWriteBlock(write, now + at, piece)) {
                    return false;
                }
            } else {
                const uint8_t head[kMemoryPrefix] = {kCommandWrite, static_cast<uint8_t>(piece), 0, 0};
                if (!write.Append(head, sizeof head) || !write.Append(now + at, piece)) {
                    Fail(kErrorOutOfMemory, piece + kMemoryPrefix);
                    return false;
                }
                write.prefixLengths = kMemoryPrefix;
                write.exchangeSelector = 1;
                write.replyChecksumType = 2;
                write.AddItem(kWaitWrite, 1);
                if (!PutAddress(write, address)) {
                    Fail(kErrorInvalidItem, address);
                    return false;
                }
            }
            run.writes.push_back(write);
            at += piece;
        }
    }
    return true;
}

} // namespace kx
