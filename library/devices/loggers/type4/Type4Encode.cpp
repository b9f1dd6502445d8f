// The type-4 model's configuration encoder: the caller's records of a set-information request stored into a
// copy of the configuration region as the logger holds it: the start command 0xE0 (clock, start, option byte,
// interval, reading bytes to keep), then memory writes of the bytes that changed only (in runs cut at the
// write page), then the closing command 0xF0.
//
// The year offset (item 42): the logger counts minutes in 24 bits from 1 January of 1990 plus the offset, a
// count that runs out in November 2021 from 1990. The clock the start command sets, and every reading the
// run can log behind it, must fit that count: the offset is raised (never past the logger's own year) until
// they do.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type4/Type4Records.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace kx {

namespace {

namespace st = type4records::status;
namespace se = type4records::settings;
namespace hd = type4records::header;
namespace in = type4records::info;

constexpr uint32_t kMinuteLimit = 1u << 24; // minute counts are 24 bits
constexpr uint32_t kStartCommandLength = 12;
constexpr uint8_t kCloseAddress = 8;
constexpr uint8_t kCloseData = 0xFF;
// The channel record's alarm words (in its reserved words) and the entry of channel kind 8.
constexpr uint32_t kRecordFlags = offsetof(ChannelRecord, flags);
constexpr uint32_t kAlarmMode = 26;
constexpr uint32_t kAlarmFirst = 30;
constexpr uint32_t kAlarmSecond = 34;
constexpr uint32_t kEntryTemperature = offsetof(ChannelRecord, entries) + 3 * sizeof(ChannelRecordEntry);
// The alarm thresholds: item 6 the upper one, item 8 the lower one.
constexpr uint32_t kEntryAlarmHigh = kEntryTemperature + offsetof(ChannelRecordEntry, secondHighLimit);
constexpr uint32_t kEntryAlarmLow = kEntryTemperature + offsetof(ChannelRecordEntry, secondLowLimit);
constexpr uint32_t kEntryLow = kEntryTemperature + offsetof(ChannelRecordEntry, lowLimit);
constexpr uint32_t kEntryHigh = kEntryTemperature + offsetof(ChannelRecordEntry, highLimit);
constexpr uint32_t kEntryHysteresis = kEntryTemperature + offsetof(ChannelRecordEntry, classWidth);
constexpr uint32_t kEntryScale = kEntryTemperature + offsetof(ChannelRecordEntry, scale);

using logger_records::RecordView;

uint32_t GetBE24(const uint8_t* in) {
    return uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
}

void PutBE24(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 16);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value);
}

// Minutes from 1 January of `from` to 1 January of `to` (to >= from).
int64_t MinutesBetweenYears(uint16_t from, uint16_t to) {
    DateTimeValue start{};
    start.year = to;
    start.month = 1;
    start.day = 1;
    return start.MinutesSince(from);
}

} // namespace

struct Type4Model::EncodeRun {
    EncodeRun(BlockListSet& lists_, InformationRequest& request_, const DeviceMemory& held_, DeviceMemory& written_,
              Type4DeviceState* state_)
        : lists(lists_), request(request_), held(held_), written(written_), state(state_),
          information(request_.information), settings(request_.memory), header(request_.download),
          info(request_.display) {}

    BlockListSet& lists;
    InformationRequest& request;
    const DeviceMemory& held; // what the logger holds
    DeviceMemory& written;    // the write side: the base the writes are compared with
    Type4DeviceState* state;
    RecordView information;
    RecordView settings;
    RecordView header;
    RecordView info;

    DateTimeValue utcNow{};
    ByteBuffer current;       // the configuration as the logger holds it
    ByteBuffer configuration; // as it is to be
    bool found = false;
    ByteBuffer start; // the start command
    bool startCached = false;
    uint16_t timeMode = 0;
    int32_t clockOffset = 0;
    uint16_t yearOffset = 0;
    uint16_t heldYearOffset = 0; // item 42 as the logger holds it: the base of a start time it keeps
    uint32_t keep = 0;           // reading bytes to keep
    uint32_t intervalSeconds = 60;
    uint32_t channelsLogged = 1; // H
    std::vector<ByteBuffer> writes;

    RecordView ChannelRecordAt(uint32_t index) const {
        return RecordView(request.channels != nullptr && index < request.channelCount ? request.channels[index]
                                                                                      : nullptr);
    }
};

bool Type4Model::EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    auto* state = dynamic_cast<Type4DeviceState*>(info->state);
    const DeviceMemory& held = readSide_ != nullptr ? readSide_->Image() : image;
    EncodeRun run(lists, *info, held, image, state);

    // A password set through the library is written with the rest (item 31 refuses one the logger cannot keep)
    // and is no longer pending once everything is queued.
    const bool passwordPending = state != nullptr && (state->StatusBits() & kType4PasswordPending) != 0;

    // What the encoder changes of the model and the state is kept only when it succeeds.
    const uint16_t timeSource = timeSource_;
    const int32_t clockOffset = clockOffset_;
    const uint16_t optionByte = optionByte_;
    const uint16_t yearOffset = yearOffset_;
    const uint32_t capacity = readingsCapacity_;
    const uint32_t stateFlags = state != nullptr ? state->Flags() : 0;
    const uint32_t statusBits = state != nullptr ? state->StatusBits() : 0;
    const uint16_t counterWord = state != nullptr ? state->Word(kType4StateCounterWord) : 0;
    const uint16_t baseYear = state != nullptr ? state->Word(kType4StateBaseYear) : 0;
    auto restore = [&] {
        timeSource_ = timeSource;
        clockOffset_ = clockOffset;
        optionByte_ = optionByte;
        yearOffset_ = yearOffset;
        readingsCapacity_ = capacity;
        if (state != nullptr) {
            state->SetFlags(stateFlags);
            state->SetStatusBits(statusBits);
            state->SetWord(kType4StateCounterWord, counterWord);
            state->SetWord(kType4StateBaseYear, baseYear);
        }
    };
    if (!EncodeSteps(run)) {
        restore();
        return false;
    }
    // Every block is made. The engine pairs each request with the reply and the expected reply of the same
    // place in their lists, so every request brings both: the start command the 12 bytes the logger echoes,
    // of which the command byte must match (bytes 1-4 are filled only when it is sent); each write its echo
    // (AddReadBlock); the closing command its one-byte answer (MakeCommand).
    for (ByteBuffer& block : run.writes) {
        bool queued = false;
        if (block.areaKind == kAreaKeyed) {
            ByteBuffer reply = block;
            ByteBuffer echo;
            static_cast<BlockHeader&>(echo) = block;
            queued = echo.Append(block.Data(), 1) && lists.Replies().AppendBlock(reply) &&
                     lists.Requests().AppendBlock(block) && lists.Expected().AppendBlock(echo);
            if (!queued) {
                Fail(kErrorOutOfMemory, block.Length());
            }
        } else {
            queued = AddReadBlock(lists, block);
        }
        if (!queued) {
            restore();
            return false;
        }
    }
    if (!MakeCommand(lists, kCloseAddress, &kCloseData, 1, kCloseWait)) {
        restore();
        return false;
    }
    // The time mode and offset of a status record stay in force for the exchanges that send the clock;
    // without one the model's own come back.
    if (!run.information.Present()) {
        timeSource_ = timeSource;
        clockOffset_ = clockOffset;
    }
    if (passwordPending) {
        state->SetStatusBits(state->StatusBits() & ~kType4PasswordPending);
    }
    return true;
}

bool Type4Model::EncodeSteps(EncodeRun& run) {
    auto stored = [this](ByteBuffer& block, const void* value, uint32_t item, uint32_t channel) {
        // An item this version does not have is left out; one it has but refuses fails the whole write.
        InfoItem place;
        if (!GetItem(place, item, channel)) {
            if (item == 35 && *static_cast<const uint16_t*>(value) != 0) {
                Fail(kErrorInvalidItem);
                return false;
            }
            return true;
        }
        if (StoreItem(block, value, item, channel) == 0) {
            Fail(kErrorInvalidItem, item);
            return false;
        }
        return true;
    };
    auto bit = [this](ByteBuffer& block, uint32_t item, uint32_t channel) -> uint32_t {
        char out[kItemOutCapacity] = {};
        uint32_t value = 0;
        if (FormatItem(out, block, item, channel) != 0) {
            std::memcpy(&value, out, sizeof value);
        }
        return value;
    };

    // 1. The host's time, once, and the configuration region.
    if (!run.utcNow.SetFromUtcClock()) {
        Fail(kErrorInvalidItem);
        return false;
    }
    const uint32_t length = ConfigLength();
    if (length == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    run.current.areaKind = kAreaMemory;
    run.current.address = 0;
    run.current.regionLength = length;

    // 2, 3. The configuration as the logger holds it, and the readings capacity.
    const uint32_t statusCapacity = run.information.U32(st::kCapacity);
    const uint32_t settingsCapacity = run.settings.U32(se::kCapacity);
    run.found = run.held.ReadBlock(run.current) && run.current.Length() >= length;
    if (run.found) {
        const uint32_t own = readingsCapacity_;
        for (const auto& [present, word] : {std::pair{run.information.Holds(st::kCapacity, 4), statusCapacity},
                                            std::pair{run.settings.Holds(se::kCapacity, 4), settingsCapacity}}) {
            if (present && !SetReadingsCapacity(word)) {
                readingsCapacity_ = own;
                if (VersionMajor() == 1) {
                    SetReadingsCapacity(0);
                }
                if (readingsCapacity_ == 0) {
                    SetReadingsCapacity(bit(run.current, 26, 0));
                }
            }
        }
    } else {
        for (const auto& [present, word] : {std::pair{run.information.Holds(st::kCapacity, 4), statusCapacity},
                                            std::pair{run.settings.Holds(se::kCapacity, 4), settingsCapacity}}) {
            if (present && !SetReadingsCapacity(word)) {
                Fail(kErrorMemoryCorrupt);
                return false;
            }
        }
        run.current.prefixLengths = 0;
        if (!run.current.SetLength(length)) {
            Fail(kErrorOutOfMemory, length);
            return false;
        }
        std::memset(run.current.Data(), 0, length);
    }
    run.heldYearOffset = static_cast<uint16_t>(bit(run.current, 42, 0));
    // 4. The base the writes are compared with.
    if (run.found) {
        run.written.StoreBlock(run.current);
    }
    run.configuration = run.current;
    ByteBuffer& cfg = run.configuration;

    // The logger's option byte is the one the options are set in.
    optionByte_ = static_cast<uint16_t>(bit(cfg, 24, 0) & 0xFFu);

    // 5. The family's own record.
    if (run.info.Present()) {
        const bool variant = VariantCode() != 0;
        uint16_t item14 = static_cast<uint16_t>(bit(cfg, 14, 0));
        if (run.info.Holds(in::kItem14, 2)) {
            item14 = run.info.U16(in::kItem14);
            if (!stored(cfg, &item14, 14, 0)) {
                return false;
            }
        }
        if (run.info.Size() > (variant ? in::kTextAboveVariant : in::kTextAbove) && run.info.Holds(in::kText, 1)) {
            const std::string text = run.info.Text(in::kText, in::kTextSize);
            InfoItem place;
            if (GetItem(place, 18, 0)) {
                if (!stored(cfg, text.c_str(), 18, 0)) {
                    return false;
                }
            } else {
                const bool item17 = run.information.Present() ? (run.information.U16(st::kFlags) & st::kFlagItem17) != 0
                                                              : bit(cfg, 17, 0) != 0;
                if (item17 && !stored(cfg, text.c_str(), 16, 0)) {
                    return false;
                }
            }
        }
        if (run.info.Holds(in::kDistance, 2)) {
            const auto distance = static_cast<int16_t>(run.info.U16(in::kDistance));
            uint32_t item21 = distance < 0 ? 0 : 1;
            uint16_t item20 = distance < 0 ? 0 : static_cast<uint16_t>(((item14 & 0x7Fu) + distance) & 0x7Fu);
            if (run.state != nullptr) {
                run.state->SetFlags(distance < 0 ? (run.state->Flags() & ~1u) : (run.state->Flags() | 1u));
                run.state->SetWord(kType4StateCounterWord, distance < 0 ? 0 : item20);
            }
            if (!stored(cfg, &item21, 21, 0) || !stored(cfg, &item20, 20, 0)) {
                return false;
            }
        }
    }

    // 6. The start command, from the one the logger was last given when it is known.
    ByteBuffer& start = run.start;
    start.areaKind = kAreaKeyed;
    start.address = kCommandClock;
    ByteBuffer cached;
    cached.areaKind = kAreaKeyed;
    cached.address = kCommandClock;
    run.startCached = run.held.ReadBlock(cached) && cached.Length() >= kStartCommandLength &&
                      cached.Data()[cached.PayloadOffset()] == kCommandClock;
    if (!start.SetLength(kStartCommandLength)) {
        Fail(kErrorOutOfMemory, kStartCommandLength);
        return false;
    }
    std::memset(start.Data(), 0, kStartCommandLength);
    if (run.startCached) {
        std::memcpy(start.Data(), cached.Data() + cached.PayloadOffset(), kStartCommandLength);
    }
    start.Data()[0] = kCommandClock;
    start.prefixLengths = 0;
    start.regionLength = kStartCommandLength;
    start.exchangeSelector = kExchangeSelector;
    start.replyChecksumType = kChecksumType;
    start.flags = kBlockCommand;
    start.AddItem(kWaitClock, 1);
    uint8_t* command = start.Data();

    // 7. The time mode and the clock offset (seconds: the logger's time is UTC less the offset). The logger's
    // clock as read counts from the year offset it held then (the model's own without a device state).
    uint16_t readOffset = yearOffset_;
    if (run.state != nullptr && run.state->Word(kType4StateBaseYear) > kBaseYear) {
        run.yearOffset = static_cast<uint16_t>(run.state->Word(kType4StateBaseYear) - kBaseYear);
        readOffset = run.yearOffset;
    }
    run.timeMode = static_cast<uint16_t>((run.information.U16(st::kFlags) & st::kFlagStartMode) >> 4);
    switch (run.timeMode) {
    case kTimeHostLocal: {
        const platform::ZoneInformation zone = platform::CurrentZone();
        run.clockOffset = -(zone.offsetSeconds / 60) * 60;
        break;
    }
    case kTimeHostShifted: {
        const DateTimeValue given = run.information.Date(st::kClock);
        run.clockOffset =
            given.year != 0
                ? static_cast<int32_t>(std::clamp<int64_t>(run.utcNow.SecondsBetween(given), INT32_MIN, INT32_MAX))
                : 0;
        break;
    }
    case kTimeLogger:
        run.clockOffset = clockOffset_;
        if (clockReadTime_.year != 0) {
            DateTimeValue logger{};
            // The clock counts from the base year of item 42 as the logger holds it (as the last read left it
            // when the image is not held).
            const uint16_t years = run.found ? run.heldYearOffset : readOffset;
            if (logger.SetFromMinutes(clockMinutes_, static_cast<uint16_t>(kBaseYear + years))) {
                logger.second = clockSeconds_;
                run.clockOffset = static_cast<int32_t>(std::clamp<int64_t>(
                    clockReadTime_.SecondsBetween(logger) + (clockReadTime_.milliseconds >= 500 ? 1 : 0), INT32_MIN,
                    INT32_MAX));
            }
        }
        break;
    default:
        run.clockOffset = 0;
        break;
    }
    timeSource_ = run.timeMode;
    clockOffset_ = run.clockOffset;

    // 8. Channels logged.
    auto setChannelOptions = [&] {
        for (uint32_t k = 0; k < 2; ++k) {
            const RecordView record = run.ChannelRecordAt(k);
            if (record.Present() && (record.U16(kRecordFlags) & 1u) != 0) {
                SetOption(4, 1);
            }
        }
    };
    setChannelOptions();
    run.channelsLogged = std::max<uint32_t>(1, (FlagOption(4, 0) != 0 ? 1u : 0u) + (FlagOption(4, 1) != 0 ? 1u : 0u));
    const uint32_t h = run.channelsLogged;

    // 9. Reading bytes to keep.
    const uint32_t cap = readingsCapacity_ != 0 ? readingsCapacity_ : bit(cfg, 26, 0);
    uint32_t keep = 0;
    if (run.settings.Present()) {
        if ((run.settings.U16(se::kStartFlags) & 0x0020u) != 0) {
            const double level = run.settings.F64(se::kPercentage);
            keep = level >= 100.0 ? cap / h
                                  : static_cast<uint32_t>(std::max(0.0, std::trunc(double(cap / h) * level * 0.01)));
        } else {
            keep = run.settings.U32(se::kKeep);
        }
    } else if (run.startCached) {
        keep = platform::LoadBE16(command + 10) / h;
    } else {
        keep = bit(cfg, 25, 0);
    }
    uint64_t kept = uint64_t{keep} * h;
    if (kept == 0) {
        kept = h;
    }
    run.keep = static_cast<uint32_t>(std::min<uint64_t>(kept, cap));

    // 10. Start mode.
    const bool startNow = run.settings.Present() && (run.settings.U16(se::kStartFlags) & se::kStartOption2) != 0;
    if (startNow) {
        SetOption(2, 1);
        PutBE24(command + 5, 0);
        SetOption(5, 1);
    } else {
        if (!run.startCached) {
            if (FlagOption(5, 0) != 0) {
                PutBE24(command + 5, 0);
            } else {
                ByteBuffer identity;
                identity.areaKind = kAreaKeyed;
                identity.address = kCommandIdentity;
                if (run.held.ReadBlock(identity) && identity.Length() >= 8 &&
                    identity.Data()[identity.PayloadOffset()] == kCommandIdentity) {
                    std::memcpy(command + 5, identity.Data() + identity.PayloadOffset() + 5, 3);
                }
            }
        }
        if (run.settings.Present()) {
            SetOption(2, 0);
        }
    }

    // 11. Interval.
    uint32_t longest = 15300;
    uint32_t shortest = 60;
    QueryCapability(24, &longest);
    QueryCapability(29, &shortest);
    if (run.settings.Present()) {
        SetOption(1, 0);
        run.intervalSeconds = std::min(std::max(run.settings.U32(se::kInterval), shortest), longest);
        command[9] = static_cast<uint8_t>(run.intervalSeconds >= 60 ? run.intervalSeconds / 60 : 1);
        platform::StoreBE16(command + 10, static_cast<uint16_t>(std::min(cap, run.keep)));
    } else if (run.startCached) {
        run.intervalSeconds = command[9] == 0 ? 60u : command[9] * 60u;
    } else {
        const uint32_t item23 = bit(cfg, 23, 0);
        command[9] = static_cast<uint8_t>(item23);
        run.intervalSeconds = (item23 == 0 ? 1u : item23) * 60u;
        platform::StoreBE16(command + 10, static_cast<uint16_t>(run.keep));
    }

    // 12. The option byte: the channels again.
    setChannelOptions();
    if (run.request.channels == nullptr && !run.startCached && FlagOption(4, 0) == 0 && FlagOption(4, 1) == 0) {
        SetOption(4, 1);
    }
    const bool noneLogged = FlagOption(4, 0) == 0 && FlagOption(4, 1) == 0;
    command[8] = static_cast<uint8_t>((optionByte_ & 0x77u) | (noneLogged ? 1u : 0u));

    // 7 (end). The year offset that holds the clock and the run.
    if (!SettleYearOffset(run)) {
        return false;
    }

    // 14. The items of the device state and the model. The start command clears the logger's wrapped mark
    // (bit 3): a changed option byte written after it must not set it again.
    {
        const auto options = static_cast<uint16_t>(optionByte_ & ~0x08u);
        if (!stored(cfg, &options, 24, 0)) {
            return false;
        }
        const uint32_t capacity = cap;
        if (!stored(cfg, &capacity, 26, 0)) {
            return false;
        }
        if (run.state != nullptr) {
            const uint32_t status = run.state->StatusBits();
            const uint32_t item32 = (status & kType4PasswordItem32) != 0 ? 1 : 0;
            const uint32_t item15 = (status & kType4PasswordItem15) != 0 ? 1 : 0;
            if (!stored(cfg, run.state->Password(), 31, 0) || !stored(cfg, &item32, 32, 0) ||
                !stored(cfg, &item15, 15, 0)) {
                return false;
            }
        }
        const uint16_t word = ConfiguredWord();
        if (!stored(cfg, &word, 41, 0)) {
            return false;
        }
        InfoItem place;
        if (GetItem(place, 38, 0)) {
            const platform::ZoneInformation zone = platform::CurrentZone();
            // The zone word is the negated offset of local time from UTC in half hours (the decode's rule).
            const auto item40 = static_cast<int16_t>(-(zone.offsetSeconds / 60) / 30);
            const uint32_t item39 = zone.daylight ? 1 : 0;
            const uint32_t item38 = 1;
            if (!stored(cfg, &item40, 40, 0) || !stored(cfg, &item39, 39, 0) || !stored(cfg, &item38, 38, 0)) {
                return false;
            }
        }
    }

    // 15. The status record.
    if (run.information.Present()) {
        if (run.information.Holds(st::kSerial, 1)) {
            const std::string serial = run.information.Text(st::kSerial, st::kSerialSize);
            // The serial the logger holds goes back unchanged, even one whose numbers no serial has.
            if (!serial.empty() && serial != HeldSerialText(run.current) && !stored(cfg, serial.c_str(), 33, 0)) {
                return false;
            }
        }
        const uint32_t item17 = (run.information.U16(st::kFlags) & st::kFlagItem17) != 0 ? 1 : 0;
        if (!stored(cfg, &item17, 17, 0)) {
            return false;
        }
        InfoItem place;
        if ((GetItem(place, 18, 0) || item17 == 0) && run.information.Holds(st::kDescription, 1)) {
            const std::string text = run.information.Text(st::kDescription, st::kDescriptionSize);
            if (!stored(cfg, text.c_str(), 16, 0)) {
                return false;
            }
        }
    }

    // 16. Interval and bytes to keep.
    {
        const auto item23 =
            static_cast<uint16_t>(run.intervalSeconds >= 60 ? run.intervalSeconds / 60 : run.intervalSeconds);
        const uint32_t item25 = run.keep;
        if (!stored(cfg, &item23, 23, 0) || !stored(cfg, &item25, 25, 0)) {
            return false;
        }
    }

    // 17. The start delay: one byte of minutes, refused when it does not fit.
    if (run.settings.Present()) {
        uint64_t delay = 0;
        if (run.settings.U16(se::kStartMode) == se::kModeDelay) {
            const DateTimeValue d = run.settings.Date(se::kStartTime);
            delay = (uint64_t{d.day} * 24 + d.hour) * 60 + d.minute + d.second / 60 + d.milliseconds / 60000;
        }
        if (delay > 0xFF) {
            Fail(kErrorInvalidItem, 35);
            return false;
        }
        const auto item35 = static_cast<uint16_t>(delay);
        if (!stored(cfg, &item35, 35, 0)) {
            return false;
        }
    }

    // 18. The clock record. On a wrapped logger item 13 is the ring's write position, not the count the
    // record gives (the ring's size): the start command restarts the ring, and nothing is written over it.
    if (run.header.Holds(hd::kCount, 4) && (bit(run.current, 24, 0) & 0x08u) == 0) {
        const uint32_t item13 = uint32_t{run.header.U16(hd::kOne)} * run.header.U32(hd::kCount);
        if (!stored(cfg, &item13, 13, 0)) {
            return false;
        }
    }

    // 19. The channels.
    if (!EncodeChannels(run)) {
        return false;
    }

    // 13, 20. The start command (it restarts logging), then the writes of the changed runs: the logger reads
    // its interval and delay from the memory when a reading falls due.
    run.writes.push_back(start);
    return QueueWrites(run);
}

bool Type4Model::SettleYearOffset(EncodeRun& run) {
    // The logger's time as the start command will set it; an offset that puts it outside the calendar (a
    // caller's clock field far off) is refused.
    DateTimeValue logger = run.utcNow;
    const int64_t back = -int64_t{run.clockOffset};
    if (back > INT32_MAX || !logger.AddSeconds(static_cast<int32_t>(back)) || logger.year < kBaseYear) {
        Fail(kErrorInvalidItem);
        return false;
    }
    uint16_t offset = run.yearOffset;
    if (logger.year < kBaseYear + offset) {
        offset = logger.year > kBaseYear ? static_cast<uint16_t>(logger.year - kBaseYear) : 0;
    }
    // The run: the start delay, then one reading per interval until the bytes to keep are logged.
    uint8_t* command = run.start.Data();
    const uint32_t heldStart = GetBE24(command + 5);
    const uint32_t intervalMinutes = command[9] == 0 ? 1u : command[9];
    const uint64_t runMinutes = 255u + uint64_t{run.keep / std::max<uint32_t>(run.channelsLogged, 1)} * intervalMinutes;
    const int64_t fromBase = logger.MinutesSince(kBaseYear);
    // A start time the logger keeps counts from its own offset.
    const int64_t startFromBase =
        heldStart != 0 ? MinutesBetweenYears(kBaseYear, kBaseYear + run.heldYearOffset) + heldStart : 0;
    const int64_t last = std::max<int64_t>(fromBase, startFromBase) + static_cast<int64_t>(runMinutes);
    while (last - MinutesBetweenYears(kBaseYear, static_cast<uint16_t>(kBaseYear + offset)) >= kMinuteLimit) {
        if (kBaseYear + offset + 1 > logger.year) {
            Fail(kErrorInvalidItem, 42);
            return false;
        }
        ++offset;
    }
    const int64_t base = MinutesBetweenYears(kBaseYear, static_cast<uint16_t>(kBaseYear + offset));
    if (heldStart != 0) {
        const int64_t moved = startFromBase - base;
        PutBE24(command + 5, moved > 0 && moved < kMinuteLimit ? static_cast<uint32_t>(moved) : 0);
    }
    const uint16_t item42 = offset;
    InfoItem place;
    if (GetItem(place, 42, 0)) {
        if (StoreItem(run.configuration, &item42, 42, 0) == 0) {
            Fail(kErrorInvalidItem, 42);
            return false;
        }
        char out[kItemOutCapacity] = {};
        uint16_t kept = 0;
        if (FormatItem(out, run.configuration, 42, 0) != 0) {
            std::memcpy(&kept, out, sizeof kept);
        }
        yearOffset_ = kept;
    } else {
        yearOffset_ = item42;
    }
    if (run.state != nullptr) {
        run.state->SetWord(kType4StateBaseYear, static_cast<uint16_t>(kBaseYear + yearOffset_));
    }
    return true;
}

bool Type4Model::EncodeChannels(EncodeRun& run) {
    ByteBuffer& cfg = run.configuration;
    const uint32_t count =
        std::min<uint32_t>(run.state != nullptr ? run.state->ChannelCount() : 0, run.request.channelCount);
    for (uint32_t k = 0; k < count; ++k) {
        const RecordView record = run.ChannelRecordAt(k);
        Channel* channel = run.state->ChannelAt(k);
        if (channel == nullptr || !record.Present() || (record.U16(kRecordFlags) & 1u) == 0) {
            continue;
        }
        auto put = [&](const void* value, uint32_t item) {
            InfoItem place;
            if (!GetItem(place, item, k)) {
                return true;
            }
            if (StoreItem(cfg, value, item, k) == 0) {
                Fail(kErrorInvalidItem, item);
                return false;
            }
            return true;
        };
        const uint16_t code = channel->SensorCode();
        if (!put(&code, 12)) {
            return false;
        }
        const bool temperature = channel->GetChannelType() == kChannelTemperature;
        const uint16_t scale = record.U16(kEntryScale) != 0 ? record.U16(kEntryScale) : channel->GetUnit();
        if (temperature) {
            double lowest = 0.0;
            double highest = 0.0;
            const bool ranged = channel->GetChannelRange(&lowest, &highest, 2);
            double high = record.F64(kEntryHigh);
            double low = record.F64(kEntryLow);
            ConvertTemperature(high, 2, scale);
            ConvertTemperature(low, 2, scale);
            if (ranged) {
                high = std::clamp(high, lowest, highest);
                low = std::clamp(low, lowest, highest);
            }
            double hysteresis = record.F64(kEntryHysteresis);
            if (!(hysteresis > 0.0)) {
                hysteresis = 1.0;
            }
            ConvertTemperatureSpan(hysteresis, 2, scale);
            if (!put(&high, 28) || !put(&low, 27) || !put(&hysteresis, 36)) {
                return false;
            }
        }
        const uint16_t mode = record.U16(kAlarmMode);
        // A version whose layout places no alarm setting (2.2 and above) cannot keep one: an alarm asked of it
        // is refused rather than left out unsaid.
        InfoItem alarmPlace;
        if (!GetItem(alarmPlace, 2, k) &&
            (mode != 0 || record.U16(kAlarmFirst) != 0 || record.U16(kAlarmSecond) != 0)) {
            Fail(kErrorInvalidItem, 2);
            return false;
        }
        const uint32_t item0 = (mode & 16u) != 0 ? 1 : 0;
        const uint32_t item5 = (mode & 2u) != 0 ? 1 : 0;
        uint32_t item7 = (mode & 4u) != 0 ? 1 : 0;
        uint32_t item9 = (mode & 8u) != 0 ? 1 : 0;
        uint16_t limit23 = 15;
        uint16_t limit22 = 0;
        QueryCapability(23, &limit23);
        const bool has22 = QueryCapability(22, &limit22);
        const uint16_t first = record.U16(kAlarmFirst);
        const uint16_t second = record.U16(kAlarmSecond);
        const auto item2 = static_cast<uint16_t>(first == 0 ? 0 : std::min<uint32_t>(first - 1u, limit23));
        const uint32_t item3 = first != 0 ? 1 : 0;
        const auto item1 = static_cast<uint16_t>(second == 0 || !has22 ? 0 : std::min<uint32_t>(second - 1u, limit22));
        const uint32_t item4 = second != 0 ? 1 : 0;
        if ((first == 0 || limit23 == 0) && (second == 0 || limit22 == 0)) {
            item7 = 0;
            item9 = 0;
        }
        if (!put(&item0, 0) || !put(&item5, 5) || !put(&item7, 7) || !put(&item9, 9) || !put(&item2, 2) ||
            !put(&item3, 3) || !put(&item1, 1) || !put(&item4, 4)) {
            return false;
        }
        if (temperature) {
            for (uint32_t t = 0; t < 2; ++t) {
                uint16_t raw = 0;
                uint16_t rounded = 0;
                if (channel->ValueToCount(&raw, &rounded, record.F64(t == 0 ? kEntryAlarmHigh : kEntryAlarmLow), scale,
                                          true)) {
                    if (!put(&raw, t == 0 ? 6 : 8)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

bool Type4Model::QueueWrites(EncodeRun& run) {
    const uint32_t length = std::min(run.current.Length(), run.configuration.Length());
    const uint8_t* was = run.current.Data();
    const uint8_t* now = run.configuration.Data();
    uint32_t at = 0;
    while (at < length) {
        if (run.found && was[at] == now[at]) {
            ++at;
            continue;
        }
        const uint32_t limit = WriteLimit(at);
        if (limit == 0) {
            Fail(kErrorBadArgument, at);
            return false;
        }
        uint32_t end = std::min(length, at + limit);
        // Unchanged bytes at the run's end are not written.
        while (run.found && end > at && was[end - 1] == now[end - 1]) {
            --end;
        }
        ByteBuffer write;
        write.areaKind = kAreaMemory;
        write.address = at;
        write.regionLength = end - at;
        if (!MakeWriteRequest(write, now + at, end - at)) {
            return false;
        }
        run.writes.push_back(std::move(write));
        at = end;
    }
    return true;
}

} // namespace kx
