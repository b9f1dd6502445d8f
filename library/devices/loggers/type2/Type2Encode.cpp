// The type-2 model's configuration encoder: the caller's records of a set-information request turned into
// tag writes (command 0xD0) and page writes (command 0xE3, each unlocked by tag 115), each compared with what
// was last written and queued only when it differs.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ItemSet.h"
#include "core/base/TemperatureUnits.h"
#include "core/base/ValueSlot.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelHumidity.h"
#include "core/settings/ApplicationContext.h"
#include "core/settings/FlagToIndex.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type2/Type2Clock.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kx {

namespace {

// How a tag is queued: only when it differs from the write image, always (even when equal), without
// comparing, or without comparing and without asking whether the logger has the tag.
enum QueueMode : int { kWhenChanged = 0, kAlways = 1, kUnconditional = 2, kNoVersionTest = 3 };

constexpr uint32_t kChannelRecordMinimum = 1860;
constexpr uint32_t kScaleEntryStart = 66;
constexpr uint32_t kScaleEntrySize = 108;
// Inside a scale entry: the scale, the two limits, the third value, the range, the second pair of words.
constexpr uint32_t kEntryScale = 2;
constexpr uint32_t kEntryLow = 20;
constexpr uint32_t kEntryHigh = 28;
constexpr uint32_t kEntryThird = 36;
constexpr uint32_t kEntryRangeLow = 60;
constexpr uint32_t kEntryRangeHigh = 68;
constexpr uint32_t kNameOffset = 1804;
constexpr uint32_t kNameCapacity = 40;
constexpr uint32_t kUnitOffset = 1852;
constexpr uint32_t kUnitCapacity = 24;
constexpr uint32_t kNameMaximum = 24;
constexpr uint32_t kUnitMaximum = 5;
constexpr uint16_t kFahrenheit = 2;
constexpr uint16_t kCelsius = 1;
constexpr uint32_t kPageLength = 128;
constexpr uint32_t kPageSummed = 123;
constexpr uint32_t kPageSumByte = 127;
constexpr uint32_t kMaxPoints = 15;
constexpr uint32_t kMaxPairs = 15;
// The status record's text (item 5) and the information record's text entries.
constexpr uint32_t kStatusTextOffset = 68;
constexpr uint32_t kStatusTextCapacity = 32;
constexpr uint32_t kInfoEntriesOffset = 20;
constexpr uint32_t kInfoEntrySize = 132;
constexpr uint32_t kInfoEntryText = 4;
// The password block's text in the about record and in the status record.
constexpr uint32_t kAboutPasswordOffset = 8;
constexpr uint32_t kStatusPasswordOffset = 52;
constexpr uint32_t kPasswordTextCapacity = 16;

bool IsSerial(const ConnectionRecord* connection) {
    return connection != nullptr && (connection->parameters.kind & kConnectionClassSerial) != 0;
}

uint8_t ToBcd(uint32_t value) {
    return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

// The 5-byte clock form and the zero byte behind it: second, minute, hour, day with the year's place in its
// four-year cycle in bits 6-7, month.
void ClockBytes(uint8_t (&out)[6], const DateTimeValue& time) {
    out[0] = ToBcd(time.second);
    out[1] = ToBcd(time.minute);
    out[2] = ToBcd(time.hour);
    out[3] = static_cast<uint8_t>(ToBcd(time.day) | (time.year % 4) << 6);
    out[4] = ToBcd(time.month);
    out[5] = 0;
}

bool IsDateTime(const DateTimeValue& value) {
    return value.month >= 1 && value.month <= 12 && value.day >= 1 && value.day <= value.DaysInMonth() &&
           value.hour < 24 && value.minute < 60 && value.second < 60;
}

using logger_records::RecordView;

// A value times 10 to the power of the exponent, rounded half away from zero; not a number gives 0, and
// values beyond the 64-bit range stop at its ends.
int64_t Scaled(double value, int32_t exponent) {
    const double x = value * std::pow(10.0, exponent);
    if (std::isnan(x)) {
        return 0;
    }
    if (x >= 9.2e18) {
        return std::numeric_limits<int64_t>::max();
    }
    if (x <= -9.2e18) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(std::round(x));
}

// A scaled value in 16 bits, high byte first: held at the ends of the signed or unsigned range, never
// wrapped.
void PutSaturated16(uint8_t* out, int64_t value, bool isSigned) {
    const int64_t low = isSigned ? -32768 : 0;
    const int64_t high = isSigned ? 32767 : 65535;
    platform::StoreBE16(out, static_cast<uint16_t>(std::clamp(value, low, high)));
}

// The payload of a tag entry of an image (the bytes behind its code and count); empty when the image does
// not hold the tag or its entry is cut short.
std::vector<uint8_t> TagPayload(const DeviceMemory& image, uint32_t tag) {
    ByteBuffer entry;
    entry.areaKind = kAreaKeyed;
    entry.address = tag;
    if (!image.ReadBlock(entry) || entry.Length() < 3) {
        return {};
    }
    const uint32_t words = entry.Data()[1];
    const uint32_t end = std::min<uint32_t>(2 + 2 * words, entry.Length());
    return std::vector<uint8_t>(entry.Data() + 2, entry.Data() + end);
}

bool SameBytes(const ByteBuffer& a, const ByteBuffer& b) {
    return a.Length() == b.Length() && (a.Length() == 0 || std::memcmp(a.Data(), b.Data(), a.Length()) == 0);
}

// A humidity channel's calibration page in the layout the decode reads: minutes since 1970 (LE32), the point
// count, per point its pair count, key and pairs (tenths, LE16, each pair with its code byte), and the XOR of
// bytes 0 to 122 in byte 127. Points are kept within the bytes the XOR covers; those that do not fit are
// left out, as are pairs past 15.
void PointTable(const HumidityChannel& humidity, uint8_t (&table)[kPageLength]) {
    std::memset(table, 0, sizeof table);
    const DateTimeValue& date = humidity.CalibrationDate();
    const int64_t minutes = date.year == 0 ? 0 : date.MinutesSince(1970);
    platform::StoreLE32(
        table, static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(minutes, INT32_MIN, INT32_MAX))));
    const auto tenths = [](double value) {
        return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int64_t>(Scaled(value, 1), -32768, 32767)));
    };
    uint32_t at = 5;
    uint32_t points = 0;
    for (int k = 0; k < humidity.PointCount() && points < kMaxPoints; ++k) {
        const CalibrationPoint& point = humidity.Points()[k];
        const uint32_t pairs = std::min<uint32_t>(point.pairCount, kMaxPairs);
        if (at + 3 + 3 * pairs > kPageSummed) {
            break; // no room left before the checksum
        }
        table[at] = static_cast<uint8_t>(pairs);
        platform::StoreLE16(table + at + 1, tenths(point.key));
        for (uint32_t q = 0; q < pairs; ++q) {
            platform::StoreLE16(table + at + 3 + 3 * q, tenths(point.pairs[q].value));
            table[at + 5 + 3 * q] = static_cast<uint8_t>(std::min<uint16_t>(point.pairs[q].count, 0xFF));
        }
        at += 3 + 3 * pairs;
        ++points;
    }
    table[4] = static_cast<uint8_t>(points);
    uint8_t sum = 0;
    for (uint32_t b = 0; b < kPageSummed; ++b) {
        sum ^= table[b];
    }
    table[kPageSumByte] = sum;
}

} // namespace

struct Type2Model::EncodeRun {
    EncodeRun(BlockListSet& lists_, InformationRequest& request_, TransferBuffer& readSide_,
              const DeviceMemory& writeImage_, Type2DeviceState& state_)
        : lists(lists_), request(request_), readSide(readSide_), writeImage(writeImage_), state(state_),
          about(request_.about), status(request_.information), settings(request_.memory), clock(request_.download),
          info(request_.display) {}

    BlockListSet& lists;
    InformationRequest& request;
    TransferBuffer& readSide;
    const DeviceMemory& writeImage;
    Type2DeviceState& state;
    bool serial = false;
    DateTimeValue utcNow{};
    RecordView about;
    RecordView status;
    RecordView settings;
    RecordView clock;
    RecordView info; // the type-2 information record; absent when smaller than its layout
    uint32_t interval = 1;
    bool intervalGiven = false;
    uint32_t totalBits = 0;
    bool dataType1Mark = false;
    bool fahrenheit = false;
    uint16_t startMode = 0;
    DateTimeValue chosenClock{};
    ValueSlot readings;

    const DeviceMemory& ReadImage() const { return readSide.Image(); }
    // The channel record of a channel index; none past the request's count.
    RecordView ChannelRecord(uint32_t index) const {
        return RecordView(request.channels != nullptr && index < request.channelCount ? request.channels[index]
                                                                                      : nullptr);
    }
    bool HasChain() const { return request.channels != nullptr && request.channelCount != 0; }
};

bool Type2Model::EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    if (readSide_ != nullptr) {
        return EncodeWrites(lists, *info, *readSide_, image);
    }
    TransferBuffer none;
    return EncodeWrites(lists, *info, none, image);
}

bool Type2Model::EncodeWrites(BlockListSet& lists, InformationRequest& request, TransferBuffer& readSide,
                              const DeviceMemory& writeImage) {
    auto* state = dynamic_cast<Type2DeviceState*>(request.state);
    if (state == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    EncodeRun run(lists, request, readSide, writeImage, *state);
    run.serial = IsSerial(connection_);
    if (!run.info.Holds(0, kType2InfoRecordSize)) {
        run.info = RecordView(nullptr);
    }
    Type2UtcNow(run.utcNow);
    run.startMode = static_cast<uint16_t>((run.status.U16(24) >> 4) & 3u);

    // The identification version may change for the pages (a conversion to layout 3); it comes back whatever
    // the outcome.
    Type2VersionRecord saved{part_.VersionMajor(), part_.VersionMinor(), part_.IdWord()};
    const bool done = EncodeSteps(run);
    SetIdentVersion(saved);
    if (done && (state->StatusBits() & kType2PasswordPending) != 0) {
        state->SetStatusBits(state->StatusBits() & ~kType2PasswordPending);
    }
    return done;
}

bool Type2Model::QueueTag(EncodeRun& run, uint32_t tag, const uint8_t* payload, uint32_t length, int mode) {
    ByteBuffer entry;
    if (!BuildTagEntry(entry, tag, payload, static_cast<int32_t>(length), mode != kNoVersionTest)) {
        return false;
    }
    if (entry.areaKind != kAreaKeyed) {
        return true; // the logger has no such tag
    }
    ByteBuffer previous;
    previous.areaKind = kAreaKeyed;
    previous.address = tag;
    const bool compared = mode == kWhenChanged && run.writeImage.ReadBlock(previous);
    if (compared && SameBytes(previous, entry)) {
        return true; // the logger holds it already
    }
    return AddTagWrite(run.lists, entry, nullptr, mode == kAlways) == kAreaKeyed;
}

bool Type2Model::CarryOverTag(EncodeRun& run, uint32_t tag) {
    const std::vector<uint8_t> payload = TagPayload(run.ReadImage(), tag);
    if (payload.empty()) {
        return true;
    }
    return QueueTag(run, tag, payload.data(), static_cast<uint32_t>(payload.size()), kWhenChanged);
}

bool Type2Model::EncodeSteps(EncodeRun& run) {
    // The interval first, so that a refused one leaves nothing queued: the caller's must be one the logger's
    // code holds.
    // A logging-settings record too short to hold the interval leaves the logger's.
    run.intervalGiven = run.settings.Holds(20, 4);
    if (run.intervalGiven) {
        run.interval = run.settings.U32(20);
        const Type2IntervalCode code = EncodeLoggingInterval(run.interval);
        if (!code.exact) {
            char context[kContextTextCapacity];
            std::snprintf(context, sizeof context,
                          "logging interval of %u s: the logger cannot keep it, the nearest it can is %u s",
                          run.interval, code.seconds);
            ReportError(connection_, kErrorBadArgument, 0, context);
            return false;
        }
    } else {
        const std::vector<uint8_t> tag5 = TagPayload(run.ReadImage(), 5);
        run.interval = tag5.size() >= 2 ? DecodeLoggingInterval(tag5.data()) : 1;
    }

    // Logging mode (tag 21).
    if (run.settings.Present()) {
        uint8_t mode[2] = {0, 0};
        if ((run.settings.U8(10) & 1u) == 0) {
            const uint32_t line = GetProductLine();
            mode[0] = line == 1 || line == 2 ? 3 : 2;
            mode[1] = line == 1 || line == 2 ? 64 : 112;
        }
        if (!QueueTag(run, 21, mode, 2, kWhenChanged)) {
            return false;
        }
    } else if (!CarryOverTag(run, 21)) {
        return false;
    }

    if (run.state.ChannelCount() == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (sampleWidth_ == 0) {
        sampleWidth_ = QueryCapability(44, nullptr) ? 10 : 8;
    }

    if (!EncodeChannels(run)) {
        return false;
    }

    // Tag 111: the sample widths, with the byte that tells a raw-count channel.
    if (run.status.Present() && HasTag(kTagSampleWidths)) {
        const bool wide = QueryCapability(44, nullptr);
        const uint8_t mark = run.dataType1Mark ? 48 : 20;
        std::vector<uint8_t> widths = TagPayload(run.ReadImage(), kTagSampleWidths);
        if (!widths.empty()) {
            if (widths.size() > (wide ? 2u : 1u)) {
                widths[wide ? 2 : 1] = mark;
            }
        } else if (!run.serial) {
            widths =
                wide ? std::vector<uint8_t>{2, 10, mark, 0, 0, 0, 0, 0} : std::vector<uint8_t>{0, mark, 0, 0, 0, 0};
        }
        if (!widths.empty() &&
            !QueueTag(run, kTagSampleWidths, widths.data(), static_cast<uint32_t>(widths.size()), kWhenChanged)) {
            return false;
        }
    }

    if (run.HasChain()) {
        const uint32_t count = std::min<uint32_t>(run.state.ChannelCount(), run.request.channelCount);
        // Tag 20: the channel kinds, by sensor type (loggers below version 2.6 only).
        if (HasTag(kTagOldChannelMask)) {
            // Whether the user pages' channel table is written too (as below, with the user data area).
            const bool writesTable = !HasTag(kTagFirstChannel) || part_.VersionMajor() < 3;
            std::vector<uint8_t> kinds = TagPayload(run.ReadImage(), kTagOldChannelMask);
            kinds.resize(2, 0);
            uint8_t bits = 8;
            for (uint32_t i = 0; i < count; ++i) {
                if (run.state.ChannelAt(i) == nullptr) {
                    continue;
                }
                const RecordView record = run.ChannelRecord(i);
                const bool enabled = (record.U8(8) & 1u) != 0 && record.U16(18) != 0;
                uint16_t type = run.state.ChannelTypeCode(i);
                if (writesTable) {
                    // The channel table below stores a humidity channel as sensor type 24 and the channel
                    // just ahead of one as the temperature half of its pair (18): the kinds must name the
                    // types the table will hold, or the channel reads back as not logged.
                    if ((record.U16(6) & 0x02u) != 0) {
                        type = 24;
                    } else if ((run.ChannelRecord(i + 1).U16(6) & 0x02u) != 0) {
                        type = 18;
                    }
                }
                uint8_t bit = 0;
                switch (type) {
                case 16:
                    bits = static_cast<uint8_t>(enabled ? (bits | 0x04) & ~0x08 : (bits | 0x08) & ~0x04);
                    continue;
                case 17:
                    bit = 0x10;
                    break;
                case 19:
                    bit = 0x20;
                    break;
                case 18:
                    bit = 0x40;
                    break;
                case 24:
                    bit = 0x80;
                    break;
                default: {
                    char context[kContextTextCapacity];
                    std::snprintf(context, sizeof context,
                                  "channel %u: sensor type %u has no place in the channel kinds", i, type);
                    ReportError(connection_, kErrorSensors, 0, context);
                    return false;
                }
                }
                bits = static_cast<uint8_t>(enabled ? bits | bit : bits & ~bit);
            }
            kinds[1] = bits;
            if (!QueueTag(run, kTagOldChannelMask, kinds.data(), 2, kAlways)) {
                return false;
            }
        }
        // Tag 9: the enabled channels.
        const std::vector<uint8_t> old = TagPayload(run.ReadImage(), kTagChannelMask);
        uint16_t mask = old.size() >= 2 ? old[1] : 0;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint16_t bit = static_cast<uint16_t>(1u << i);
            const RecordView record = run.ChannelRecord(i);
            if (i >= run.state.ChannelCount()) {
                mask = static_cast<uint16_t>(mask & ~bit);
            } else if (record.Present()) {
                const bool enabled = (record.U8(8) & 1u) != 0 && record.U16(18) != 0;
                mask = static_cast<uint16_t>(enabled ? mask | bit : mask & ~bit);
            }
        }
        uint8_t payload[2];
        platform::StoreBE16(payload, mask);
        if (!QueueTag(run, kTagChannelMask, payload, 2, kAlways)) {
            return false;
        }
    }

    // Tag 2: the start flag; sent whatever the logger holds.
    {
        std::vector<uint8_t> flags = TagPayload(run.ReadImage(), 2);
        flags.resize(2, 0);
        flags[1] = static_cast<uint8_t>(flags[1] & 0x7F);
        if ((run.settings.U8(24) & 0x18) != 0) {
            flags[1] |= 1;
        }
        if (!QueueTag(run, 2, flags.data(), 2, kUnconditional)) {
            return false;
        }
    }
    // Tag 3: the stop option.
    if (run.settings.Present()) {
        std::vector<uint8_t> options = TagPayload(run.ReadImage(), 3);
        options.resize(2, 0);
        options[1] = (run.settings.U8(28) & 0x02) != 0 && (run.settings.U8(24) & 0x18) == 0 ? 1 : 0;
        if (!QueueTag(run, 3, options.data(), 2, kWhenChanged)) {
            return false;
        }
    } else if (!CarryOverTag(run, 3)) {
        return false;
    }

    if (!EncodeClockAndStart(run) || !EncodeMemoryUse(run)) {
        return false;
    }
    if (!run.serial && !EncodeFileOnlyTags(run)) {
        return false;
    }
    if (!EncodeUserPages(run)) {
        return false;
    }
    return run.serial || EncodeFileOnlyBlocks(run);
}

bool Type2Model::EncodeChannels(EncodeRun& run) {
    uint16_t slots = 0;
    const bool knowsSlots = QueryCapability(38, &slots);
    if (!knowsSlots) {
        Fail(kErrorNone); // a logger without a channel count has no further slots to clear
    }
    const bool wide = QueryCapability(44, nullptr);
    if (run.HasChain()) {
        const uint32_t count = std::min<uint32_t>(run.state.ChannelCount(), run.request.channelCount);
        // Every record is read up to its unit text; the unit the logger shows temperatures in is Fahrenheit
        // when any temperature channel asks for it.
        for (uint32_t i = 0; i < count; ++i) {
            const RecordView record = run.ChannelRecord(i);
            if (run.state.ChannelAt(i) == nullptr || !record.Present()) {
                continue;
            }
            if (record.Size() < kChannelRecordMinimum) {
                Fail(kErrorInvalidItem);
                return false;
            }
            const uint16_t dataType = record.U16(6);
            const uint32_t entry = kScaleEntryStart + kScaleEntrySize * FlagToIndex(dataType);
            if ((dataType & 0x18u) != 0 && record.U16(entry + kEntryScale) == kFahrenheit) {
                run.fahrenheit = true;
            }
        }
        for (uint32_t i = 0; i < count; ++i) {
            const RecordView record = run.ChannelRecord(i);
            Channel* channel = run.state.ChannelAt(i);
            if (channel == nullptr || !record.Present()) {
                continue;
            }
            const uint16_t bits = record.U16(18);
            if ((record.U8(8) & 1u) != 0 && bits != 0) {
                run.totalBits += std::min<uint32_t>(sampleWidth_, bits);
            }
            if (record.U16(6) == 1 && (channel->Kinds() & kChannelRawCount) != 0) {
                run.dataType1Mark = true;
            }
            if (HasTag(kTagFirstChannel)) {
                std::vector<uint8_t> definition;
                if (!ChannelConfiguration(run, i, definition) ||
                    !QueueTag(run, kTagFirstChannel + i, definition.data(), static_cast<uint32_t>(definition.size()),
                              kWhenChanged)) {
                    return false;
                }
            }
        }
    }
    // A data file keeps no channel beyond the table: the slots past it are cleared.
    if (!run.serial && knowsSlots) {
        const std::vector<uint8_t> zeros(wide ? 58 : 48, 0);
        for (uint32_t slot = run.state.ChannelCount(); slot < slots && slot < 9; ++slot) {
            if (!QueueTag(run, kTagFirstChannel + slot, zeros.data(), static_cast<uint32_t>(zeros.size()),
                          kWhenChanged)) {
                return false;
            }
        }
    }
    if (!run.HasChain()) {
        // The enabled channels as the logger holds them.
        uint32_t mask = 0;
        const std::vector<uint8_t> kinds = TagPayload(run.ReadImage(), kTagOldChannelMask);
        if (kinds.size() >= 2) {
            const uint8_t b = kinds[1];
            mask = ((b >> 2) & 1u) | (((b >> 4) | (b >> 7)) & 1u) << 1 | ((b >> 5) & 1u) << 2 | ((b >> 6) & 1u) << 3;
        }
        const std::vector<uint8_t> enable = TagPayload(run.ReadImage(), kTagChannelMask);
        if (enable.size() >= 2) {
            if (enable[0] != 0 || enable[1] != 0) {
                mask = platform::LoadBE16(enable.data());
            }
        } else {
            mask = 1;
        }
        for (uint32_t i = 0; i < Type2DeviceState::kChannelSlots; ++i) {
            if (run.state.ChannelAt(i) == nullptr) {
                continue;
            }
            if (i <= kTagLastChannel - kTagFirstChannel && HasTag(kTagFirstChannel + i)) {
                if (!CarryOverTag(run, kTagFirstChannel + i)) {
                    return false;
                }
                if ((mask >> i & 1u) != 0) {
                    const std::vector<uint8_t> definition = TagPayload(run.ReadImage(), kTagFirstChannel + i);
                    run.totalBits += wide ? (definition.size() > 21 ? definition[21] : 0) : 8;
                }
            } else if (mask != 0) {
                run.totalBits += 8;
            }
        }
    }
    // No channel logged: a reading still takes a byte (and nothing below divides by 0).
    if (run.totalBits == 0) {
        run.totalBits = 8;
    }
    // Moving to layout 3: the channel slots past the table are written as the logger holds them (or empty).
    if ((run.status.U8(24) & 0x80u) != 0 && part_.VersionMajor() < 3 && HasTag(kTagFirstChannel) && knowsSlots) {
        for (uint32_t slot = run.state.ChannelCount(); slot < slots && slot < 9; ++slot) {
            std::vector<uint8_t> definition = TagPayload(run.ReadImage(), kTagFirstChannel + slot);
            if (definition.empty()) {
                uint16_t entry = 0;
                QueryCapability(42, &entry);
                definition.assign(entry > 3 ? entry - 3u : 0u, 0);
            }
            if (!QueueTag(run, kTagFirstChannel + slot, definition.data(), static_cast<uint32_t>(definition.size()),
                          kWhenChanged)) {
                return false;
            }
        }
    }
    return true;
}

bool Type2Model::ChannelConfiguration(EncodeRun& run, uint32_t index, std::vector<uint8_t>& out) {
    const RecordView record = run.ChannelRecord(index);
    Channel* channel = run.state.ChannelAt(index);
    const uint16_t dataType = record.U16(6);
    if (dataType != 1 && dataType != 2 && dataType != 4 && dataType != 8 && dataType != 16) {
        char context[kContextTextCapacity];
        std::snprintf(context, sizeof context, "channel %u: data type %u is none the logger keeps", index, dataType);
        ReportError(connection_, kErrorBadArgument, 0, context);
        return false;
    }
    const bool wide = QueryCapability(44, nullptr);
    const bool offsetZero = (record.U8(9) & 0x04u) != 0;
    const uint32_t entry = kScaleEntryStart + kScaleEntrySize * FlagToIndex(dataType);
    const uint16_t scale = record.U16(entry + kEntryScale);
    const uint16_t target = run.fahrenheit ? kFahrenheit : kCelsius;
    const bool temperature = (dataType & 0x18u) != 0;
    const bool counter = dataType == 4;
    // What the logger holds of this channel, for the bytes the records do not carry.
    const std::vector<uint8_t> held = TagPayload(run.ReadImage(), kTagFirstChannel + index);
    const auto heldByte = [&](uint32_t at) -> uint8_t { return at < held.size() ? held[at] : 0; };

    // The channel takes the data type (when it measures it) and the bits it keeps.
    const uint16_t bitsBefore = channel->Bits();
    if ((channel->Kinds() & dataType) != 0) {
        channel->SelectKind(dataType);
    }
    const uint16_t recordBits = record.U16(18);
    if (recordBits != 0) {
        channel->SetBits(static_cast<uint16_t>(std::min<uint32_t>(sampleWidth_, recordBits)));
    }
    const uint16_t bits = channel->Bits();

    // One exponent, kept to the four bits the logger has, scales every value.
    const int32_t exponent = std::clamp<int32_t>(record.I16(16), -8, 7);
    const uint32_t fixed = wide ? 26 : 16;
    out.assign(fixed, 0);
    out[0] = static_cast<uint8_t>(run.state.ChannelTypeCode(index));
    // The sensor code the channel was given, else the one the logger holds.
    out[1] = static_cast<uint8_t>(channel->SensorCode() != 0 ? channel->SensorCode()
                                                             : (held.size() > 1 ? held[1] : record.U16(8) >> 2));
    out[2] = static_cast<uint8_t>(exponent & 0x0F);
    out[3] = (dataType & 0x0Au) != 0 ? 0 : 3;

    const auto limit = [&](double value) {
        if (temperature) {
            double low = 0.0;
            double high = 0.0;
            if (channel->GetChannelRange(&low, &high, scale) && low <= high) {
                value = std::clamp(value, low, high);
            }
            ConvertTemperature(value, target, scale);
        } else if (dataType == 2) {
            value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
        }
        return value;
    };
    PutSaturated16(&out[4], Scaled(limit(record.F64(entry + kEntryHigh)), exponent), !counter);
    PutSaturated16(&out[6], Scaled(limit(record.F64(entry + kEntryLow)), exponent), !counter);
    double third = record.F64(entry + kEntryThird);
    if (temperature) {
        ConvertTemperatureSpan(third, target, scale);
    }
    PutSaturated16(&out[8], std::max<int64_t>(Scaled(third, exponent), 1), false);
    const double rangeLow = record.F64(entry + kEntryRangeLow);
    const double rangeHigh = record.F64(entry + kEntryRangeHigh);
    double lower = rangeLow;
    if (counter) {
        lower = record.F64(58);
    } else if (dataType == 1 && offsetZero) {
        lower = (rangeHigh - rangeLow) * 0.2 + rangeLow;
    }
    PutSaturated16(&out[10], Scaled(lower, exponent), !counter);
    PutSaturated16(&out[12], Scaled(rangeHigh, exponent), !counter);
    // Bytes 14 and 15 are the logger's own: they go back as it holds them.
    out[14] = heldByte(14);
    out[15] = heldByte(15);
    if (wide) {
        // The channel's part of the readings memory, end then start, as the logger gave it.
        if (channel->WindowStart() != 0 || channel->WindowEnd() != 0) {
            platform::StoreBE16(&out[16], static_cast<uint16_t>(std::min<uint32_t>(channel->WindowEnd(), 0xFFFF)));
            platform::StoreBE16(&out[18], static_cast<uint16_t>(std::min<uint32_t>(channel->WindowStart(), 0xFFFF)));
        } else {
            for (uint32_t at = 16; at < 20; ++at) {
                out[at] = heldByte(at);
            }
        }
        if (dataType == 2) {
            out[20] = static_cast<uint8_t>(bitsBefore < 9 ? 8 - bitsBefore : 0);
            out[21] = static_cast<uint8_t>(bitsBefore < 9 ? bitsBefore : 8);
        } else {
            out[20] = static_cast<uint8_t>(sampleWidth_ > bits ? sampleWidth_ - bits : 0);
            out[21] = static_cast<uint8_t>(bits);
        }
        if (counter) {
            uint8_t mode = static_cast<uint8_t>(std::min<uint32_t>(heldByte(22) & 0x07u, 4));
            const uint32_t span = record.U32(54);
            if (span > 3600) {
                mode |= 0xD8;
            } else if (span > 60) {
                mode |= 0x90;
            } else if (span >= 2) {
                mode |= 0x48;
            }
            if (offsetZero) {
                mode = static_cast<uint8_t>((mode & 0xE7) | 0x20);
            }
            out[22] = mode;
        }
        out[23] = dataType == 1 && offsetZero ? 0x80 : 0;
        out[24] = record.U8(39);
        out[25] = record.U8(38);
    }
    // The name and the unit, each a counted text.
    const std::string name = record.Text(kNameOffset, kNameCapacity).substr(0, kNameMaximum);
    const std::string unit = record.Text(kUnitOffset, kUnitCapacity).substr(0, kUnitMaximum);
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(static_cast<uint8_t>(unit.size()));
    out.insert(out.end(), unit.begin(), unit.end());
    return true;
}

bool Type2Model::EncodeClockAndStart(EncodeRun& run) {
    // The clock (tag 4): the logger is set, as the write goes out, to UTC now plus the clock offset.
    DateTimeValue now = run.utcNow;
    if (!run.status.Present()) {
        now.AddSeconds(clockOffset_ + (now.milliseconds > 500 ? 1 : 0));
        now.milliseconds = 0;
        run.chosenClock = now;
        if (!CarryOverTag(run, kTagClock)) {
            return false;
        }
    } else {
        bool setClock = true;
        if (run.serial) {
            switch (run.startMode) {
            case 0:
                // The clock stays as the logger keeps it.
                setClock = false;
                run.chosenClock = timeRecord_;
                if (!IsDateTime(run.chosenClock)) {
                    run.chosenClock = now;
                    run.chosenClock.AddSeconds(clockOffset_);
                }
                break;
            case 1:
                run.chosenClock.SetFromLocalClock();
                break;
            case 2:
                run.chosenClock = now;
                break;
            default:
                run.chosenClock = run.status.Date(28);
                break;
            }
        } else {
            run.chosenClock = run.status.Date(28);
        }
        if (!IsDateTime(run.chosenClock)) {
            ReportError(connection_, kErrorBadArgument, 0, "clock time of the status record: no date and time");
            return false;
        }
        // The offset follows the chosen clock in every mode, also when the logger's clock is left as it runs.
        const int64_t offset = run.chosenClock.SecondsBetween(now);
        clockOffset_ = static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
        if (setClock) {
            // The clock is set as the write goes out: it is sent every time, whatever was sent last.
            uint8_t bytes[6];
            ClockBytes(bytes, run.chosenClock);
            if (!QueueTag(run, kTagClock, bytes, sizeof bytes, kAlways)) {
                return false;
            }
        }
    }

    // The year (tag 29), high byte first.
    if (run.serial) {
        if (run.status.Present()) {
            if (run.startMode != 0) {
                uint8_t year[2];
                platform::StoreBE16(year, run.chosenClock.year);
                if (!QueueTag(run, kTagYear, year, 2, kWhenChanged)) {
                    return false;
                }
            }
        } else if (!CarryOverTag(run, kTagYear)) {
            return false;
        }
    } else {
        const uint8_t year[2] = {run.clock.U8(21), run.clock.U8(20)};
        if (!QueueTag(run, kTagYear, year, 2, kNoVersionTest)) {
            return false;
        }
    }

    // The start time (tag 6).
    if (run.settings.Present()) {
        DateTimeValue start;
        if ((run.settings.U8(24) & 0x18u) != 0 || !run.serial) {
            start = run.settings.Date(38);
            if (!IsDateTime(start)) {
                ReportError(connection_, kErrorBadArgument, 0, "start time of the logging settings: no date and time");
                return false;
            }
            if (run.serial && std::abs(int32_t{start.year} - int32_t{run.chosenClock.year}) > 3) {
                char context[kContextTextCapacity];
                std::snprintf(context, sizeof context, "start year %u is more than 3 years from the clock's %u",
                              start.year, run.chosenClock.year);
                ReportError(connection_, kErrorValueMismatch, 0, context);
                return false;
            }
        } else {
            start = run.chosenClock;
            start.AddMinutes(-1);
        }
        uint8_t bytes[6];
        ClockBytes(bytes, start);
        if (!QueueTag(run, 6, bytes, sizeof bytes, kWhenChanged)) {
            return false;
        }
    } else if (!CarryOverTag(run, 6)) {
        return false;
    }

    // The interval (tag 5).
    if (run.intervalGiven) {
        // The largest unit that divides the interval evenly (it was checked to have a code).
        uint32_t count = run.interval;
        uint8_t unit = 2;
        for (const uint32_t step : {60u, 60u, 24u}) {
            if (count % step != 0) {
                break;
            }
            count /= step;
            ++unit;
        }
        const uint8_t code[2] = {count == 0 ? uint8_t{1} : ToBcd(std::min<uint32_t>(count, 99)), unit};
        if (!QueueTag(run, 5, code, 2, kWhenChanged)) {
            return false;
        }
    } else if (!CarryOverTag(run, 5)) {
        return false;
    }
    return true;
}

bool Type2Model::EncodeMemoryUse(EncodeRun& run) {
    if (!run.settings.Present()) {
        return CarryOverTag(run, 7);
    }
    uint32_t capacity = 0;
    QueryCapability(43, &capacity);
    const uint32_t bits = std::max<uint32_t>(run.totalBits, 1);
    const uint64_t most = capacity / bits;
    uint64_t readings = 0;
    if ((run.settings.U8(28) & 0x20u) != 0) {
        readings = most;
        const double ratio = run.settings.F64(66);
        if (!(ratio > 0.0)) {
            readings = 0;
        } else if (ratio <= 100.0) {
            readings = static_cast<uint64_t>(static_cast<double>(most) * ratio * 0.01);
        }
    } else {
        readings = run.settings.U32(30);
    }
    if (readings == 0) {
        readings = 1;
    }
    // No more readings than the memory holds: the count then always fits its tag.
    readings = std::min(readings, std::max<uint64_t>(most, 1));
    if ((run.settings.U8(10) & 0x02u) != 0 && QueryCapability(41, nullptr)) {
        readings = 0;
    }
    run.readings.Set(static_cast<uint32_t>(readings));
    const uint64_t used = readings * bits;
    uint8_t payload[4];
    if (QueryCapability(44, nullptr)) {
        platform::StoreBE32(payload, static_cast<uint32_t>(std::min<uint64_t>(used, UINT32_MAX)));
        return QueueTag(run, 7, payload, 4, kWhenChanged);
    }
    platform::StoreBE16(payload, static_cast<uint16_t>(std::min<uint64_t>(used / 8, 0xFFFF)));
    return QueueTag(run, 7, payload, 2, kWhenChanged);
}

bool Type2Model::EncodeFileOnlyTags(EncodeRun& run) {
    // Tag 2 again, as a data file keeps it.
    {
        uint8_t flags[2] = {0, 0};
        bool running = false;
        if (run.settings.Present()) {
            running = (run.settings.U8(28) & 0x01u) != 0;
        } else if (run.status.Present()) {
            running = (run.status.U8(24) & 0x04u) != 0;
        }
        flags[0] = static_cast<uint8_t>((running ? 0x02 : 0) | ((run.clock.U8(4) & 0x02u) != 0 ? 0x01 : 0));
        if (run.settings.Present()) {
            flags[1] = (run.settings.U8(28) & 0x02u) != 0 ? 1 : 0;
        } else {
            flags[1] = (run.status.U8(24) & 0x08u) != 0 ? 1 : 0;
        }
        if (!QueueTag(run, 2, flags, 2, kUnconditional)) {
            return false;
        }
    }
    // Tag 14: the battery, in the form the decode reads.
    {
        double volts = run.info.Present() ? run.info.F64(8) : ((run.status.U8(24) & 0x01u) != 0 ? 3.0 : 2.5);
        if (!std::isfinite(volts) || volts < 0.0) {
            volts = 0.0;
        }
        uint8_t battery[2] = {0, 0};
        if (!VersionAtLeast(2, 6)) {
            battery[1] = volts == 0.0 ? 0 : static_cast<uint8_t>(std::min(std::round(637.5 / volts), 255.0));
        } else if (sampleWidth_ != 0) {
            const double counts = GetBitMask(sampleWidth_, true) * volts * 0.25;
            platform::StoreBE16(battery, static_cast<uint16_t>(std::min(counts, 65535.0)));
        }
        if (!QueueTag(run, 14, battery, 2, kUnconditional)) {
            return false;
        }
    }
    // Tag 8: where the readings start, and where they end.
    {
        const uint32_t start = run.state.MemoryCount();
        uint8_t memory[4] = {};
        if (QueryCapability(44, nullptr)) {
            platform::StoreBE32(memory, start);
        } else {
            platform::StoreBE16(memory, static_cast<uint16_t>(start / 8));
            if ((run.clock.U8(4) & 0x02u) != 0) {
                platform::StoreBE16(memory + 2, static_cast<uint16_t>(start / 8 + run.totalBits / 8));
            }
        }
        if (!QueueTag(run, kTagMemoryCount, memory, 4, kUnconditional)) {
            return false;
        }
    }
    // Tags 10 and 11: the start of logging and the time of the last reading.
    if (run.clock.Present()) {
        uint8_t bytes[6];
        ClockBytes(bytes, run.clock.Date(36));
        if (!QueueTag(run, 10, bytes, sizeof bytes, kUnconditional)) {
            return false;
        }
        DateTimeValue last = run.clock.Date(20);
        const uint32_t readings = run.readings.Get();
        // The clock record's interval is in seconds, as the decode writes it.
        const int64_t seconds = int64_t{readings > 0 ? readings - 1 : 0} * run.clock.U32(16);
        last.AddMinutes(static_cast<int32_t>(std::min<int64_t>(seconds / 60, INT32_MAX)));
        last.AddSeconds(static_cast<int32_t>(seconds % 60));
        ClockBytes(bytes, last);
        if (!QueueTag(run, 11, bytes, sizeof bytes, kUnconditional)) {
            return false;
        }
    }
    // Tag 110: no configuration the library cannot read.
    if (HasTag(110)) {
        const uint8_t zeros[10] = {};
        if (!QueueTag(run, 110, zeros, VersionMajor() < 3 ? 2 : 10, kUnconditional)) {
            return false;
        }
    }
    // The running flag (item 8), stored as the logger keeps it.
    ByteBuffer flag;
    if (LocateItem(flag, 8, 0)) {
        const uint32_t running = run.settings.Present() ? (run.settings.U8(28) & 0x01u) : (run.clock.U8(4) & 0x01u);
        flag.prefixLengths = 0;
        if (!flag.SetLength(flag.regionLength)) {
            Fail(kErrorOutOfMemory, flag.regionLength);
            return false;
        }
        std::memset(flag.Data(), 0, flag.Length());
        StoreItem(flag, &running, 8, 0);
        if (!run.lists.Requests().AppendBlock(flag) || !run.lists.Expected().AppendBlock(flag) ||
            !run.lists.Replies().AppendBlock(ByteBuffer())) {
            Fail(kErrorOutOfMemory, flag.Length());
            return false;
        }
    }
    return true;
}

bool Type2Model::EncodeUserPages(EncodeRun& run) {
    // The identification: a conversion to layout 3, or (a data file) the identity text of this firmware.
    if ((run.status.U8(24) & 0x80u) != 0) {
        if (ConvertToLayout3(run.readSide)) {
            SetIdentVersion(Type2VersionRecord{3, 0, 0});
        }
        Fail(kErrorNone);
    } else if (!run.serial) {
        ByteBuffer page;
        if (LocateItem(page, 31, 0)) {
            if (!run.readSide.ReadBlock(page)) {
                page.prefixLengths = 0;
                page.SetLength(page.regionLength);
                std::memset(page.Data(), 0, page.Length());
            }
            char identity[kType2ItemOutCapacity] = {};
            std::snprintf(identity, sizeof identity, "%s%.1hu.%.2hu", "\x0bkelvra ", part_.VersionMajor(),
                          part_.VersionMinor());
            StoreItem(page, identity, 12, 0);
            run.readSide.StoreBlock(page);
        }
        Fail(kErrorNone);
    }

    // The pages: as the logger holds them, or fresh.
    BlockList pages;
    std::vector<bool> fresh;
    for (uint32_t index = 0;; ++index) {
        ByteBuffer page;
        if (!LocateItem(page, 31, index)) {
            Fail(kErrorNone); // no further page (a firmware without pages has none at all)
            break;
        }
        const bool held = run.readSide.ReadBlock(page);
        if (!held) {
            page.prefixLengths = 0;
            if (!page.SetLength(page.regionLength)) {
                Fail(kErrorOutOfMemory, page.regionLength);
                return false;
            }
            std::memset(page.Data(), 0, page.Length());
        }
        if (!pages.AppendBlock(page)) {
            Fail(kErrorOutOfMemory, page.Length());
            return false;
        }
        fresh.push_back(!held);
    }

    // A fresh page that holds a humidity sensor's calibration gets its point table (the first channel of each
    // of the two humidity sensor types has one page).
    for (uint32_t i = 0; i < run.state.ChannelCount(); ++i) {
        const auto* humidity = dynamic_cast<const HumidityChannel*>(run.state.ChannelAt(i));
        const uint16_t type = run.state.ChannelTypeCode(i);
        if (humidity == nullptr || (type != 24 && type != 25) || humidity->PointCount() == 0) {
            continue;
        }
        const uint32_t pageIndex = type == 24 ? 0 : 1;
        bool earlier = false; // the page belongs to the first channel of its sensor type
        for (uint32_t j = 0; j < i; ++j) {
            earlier = earlier || (run.state.ChannelTypeCode(j) == type &&
                                  dynamic_cast<const HumidityChannel*>(run.state.ChannelAt(j)) != nullptr);
        }
        if (earlier) {
            continue;
        }
        for (size_t p = 0; p < pages.Size(); ++p) {
            ByteBuffer& page = pages[p];
            InfoItem item;
            if (!fresh[p] || !HasItem(page, 11, pageIndex) || !GetItem(item, 11, pageIndex) ||
                item.length < kPageLength) {
                continue;
            }
            uint8_t table[kPageLength] = {};
            PointTable(*humidity, table);
            StoreItem(page, table, 11, pageIndex);
            break;
        }
    }

    // The settings the pages hold.
    const auto store = [&](uint32_t item, const void* value, uint32_t index = 0) {
        ParseItems(pages, value, item, index);
    };
    // The password goes back as the state holds it: the one read from the logger, or one set to be written.
    // A state that holds none and has none to write knows nothing of the logger's: the page keeps its own.
    if (run.state.Password()[0] != '\0' || (run.state.StatusBits() & kType2PasswordPending) != 0) {
        store(14, run.state.Password());
    }
    ItemSet passwordSwitches{run.state.StatusBits()};
    const uint8_t firstSwitch = passwordSwitches.Has(kType2PasswordFirst) ? 1 : 0;
    store(16, &firstSwitch);
    for (uint32_t item = 2; item <= 4; ++item) {
        const uint16_t value = run.state.BatteryItem(item);
        store(item, &value);
    }
    const uint8_t fahrenheit = run.fahrenheit ? 1 : 0;
    store(30, &fahrenheit);
    if (run.status.Present()) {
        const std::string title = run.status.Text(kStatusTextOffset, kStatusTextCapacity);
        store(5, title.c_str());
        if (run.startMode != 0 || !run.serial) {
            const uint32_t zero = 0;
            store(21, &zero);
            store(22, &zero);
        }
    }
    const uint32_t records = run.request.channels != nullptr ? run.request.channelCount : 0;
    const auto combined = [&](uint32_t i) {
        // A temperature channel of a combined sensor: paired (the pair word the decode writes is 1) and
        // followed by no channel or by a humidity channel.
        const Channel* channel = run.state.ChannelAt(i);
        if (channel == nullptr || (channel->Kinds() & kChannelTemperature) == 0 || run.ChannelRecord(i).U16(12) != 1) {
            return false;
        }
        const Channel* next = run.state.ChannelAt(i + 1);
        return next == nullptr || (next->Kinds() & kChannelHumidity) != 0;
    };
    if (!HasTag(kTagFirstChannel) || part_.VersionMajor() < 3) {
        for (uint32_t i = 0; i < records; ++i) {
            const RecordView record = run.ChannelRecord(i);
            Channel* channel = run.state.ChannelAt(i);
            const uint16_t dataType = record.U16(6);
            if (channel == nullptr || dataType == 0 || record.U16(4) == 0) {
                const uint16_t none = 0;
                store(24, &none, i);
                continue;
            }
            const std::string name = record.Text(kNameOffset, kNameCapacity);
            store(23, name.c_str(), i);
            const bool isCombined = combined(i);
            uint16_t code = 0;
            switch (run.state.ChannelTypeCode(i)) {
            case 16:
                code = isCombined ? 1 : (part_.VersionMajor() < 3 ? 8 : 6);
                break;
            case 17:
                code = isCombined ? 11 : 2;
                break;
            case 18:
                code = 4;
                break;
            case 19:
                code = 3;
                break;
            case 24:
                code = 5;
                break;
            default:
                break;
            }
            if ((dataType & 0x02u) != 0) {
                code = 5;
            } else if ((run.ChannelRecord(i + 1).U16(6) & 0x02u) != 0) {
                code = 4;
            }
            store(24, &code, i);
            const uint16_t sensor =
                channel->SensorCode() != 0 ? channel->SensorCode() : static_cast<uint16_t>(record.U16(8) >> 2 & 0xFF);
            store(25, &sensor, i);
            const uint32_t entry = kScaleEntryStart + kScaleEntrySize * FlagToIndex(dataType);
            const uint16_t scale = record.U16(entry + kEntryScale);
            const uint16_t target = run.fahrenheit ? kFahrenheit : kCelsius;
            const auto limit = [&](double value) {
                if ((dataType & 0x18u) != 0) {
                    double low = 0.0;
                    double high = 0.0;
                    if (channel->GetChannelRange(&low, &high, scale) && low <= high) {
                        value = std::clamp(value, low, high);
                    }
                    ConvertTemperature(value, target, scale);
                } else if (dataType == 2) {
                    value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
                }
                return value;
            };
            const double high = limit(record.F64(entry + kEntryHigh));
            const double low = limit(record.F64(entry + kEntryLow));
            store(26, &high, i);
            store(27, &low, i);
            double third = record.F64(entry + kEntryThird);
            if ((dataType & 0x18u) != 0) {
                ConvertTemperatureSpan(third, target, scale);
            }
            store(29, &third, i);
        }
    }
    uint32_t combinedCount = 0;
    for (uint32_t i = 0; i < records; ++i) {
        const RecordView record = run.ChannelRecord(i);
        const uint32_t offsetZero = record.U16(6) == 1 && (record.U8(9) & 0x04u) != 0 ? 1 : 0;
        store(0, &offsetZero, i);
        if (combined(i)) {
            ++combinedCount;
        }
    }
    const uint8_t single = combinedCount == 0 ? 1 : 0;
    const uint8_t paired = combinedCount == 2 ? 1 : 0;
    store(9, &single);
    store(13, &paired);
    if (run.info.Present()) {
        for (uint32_t k = 0; k < 5; ++k) {
            const std::string text = run.info.Text(kInfoEntriesOffset + kInfoEntrySize * k + kInfoEntryText,
                                                   kInfoEntrySize - kInfoEntryText);
            const std::string note = run.info.Text(kInfoEntriesOffset + kInfoEntrySize * (5 + k) + kInfoEntryText,
                                                   kInfoEntrySize - kInfoEntryText);
            store(15, text.c_str(), k);
            store(6, note.c_str(), k);
        }
    }
    // Below layout 3 the last byte of page 2 checks pages 0 (from its second byte) and 2.
    if (part_.VersionMajor() < 3 && pages.Size() > 2) {
        uint8_t sum = 0;
        for (uint32_t b = 1; b < pages[0].Length(); ++b) {
            sum ^= pages[0].Data()[b];
        }
        for (uint32_t b = 0; b + 1 < pages[2].Length(); ++b) {
            sum ^= pages[2].Data()[b];
        }
        store(32, &sum, 2);
    }

    // Each page the logger does not hold as written goes out behind the unlock of tag 115. A page that was
    // not read and into which nothing was put is left alone: zeros would overwrite what the logger keeps there.
    for (size_t p = 0; p < pages.Size(); ++p) {
        ByteBuffer& page = pages[p];
        if (fresh[p] && std::all_of(page.Data(), page.Data() + page.Length(), [](uint8_t b) { return b == 0; })) {
            continue;
        }
        ByteBuffer previous;
        previous.areaKind = page.areaKind;
        previous.address = page.address;
        previous.regionLength = page.regionLength;
        if (run.writeImage.ReadBlock(previous) && SameBytes(previous, page)) {
            continue;
        }
        const size_t before = run.lists.Requests().Size();
        const uint8_t unlock[2] = {0, 0};
        if (!QueueTag(run, 115, unlock, 2, kUnconditional)) {
            return false;
        }
        ByteBuffer write;
        write.areaKind = page.areaKind;
        write.address = page.address;
        write.regionLength = page.regionLength;
        if (!BuildWrite(write, page.address, page.Data(), page.Length())) {
            Fail(kErrorOutOfMemory, page.Length() + 5);
            return false;
        }
        if (run.lists.Requests().Size() > before) {
            // A failed page write goes back to its unlock, at most five times.
            write.replyOptions = static_cast<uint16_t>((write.replyOptions & 0xFC00u) | 1u | 5u << 6);
        }
        // The logger answers a page write with the address bytes and a status byte.
        ByteBuffer expected;
        static_cast<BlockHeader&>(expected) = write;
        const uint8_t head[] = {kCommandWrite, 3, static_cast<uint8_t>(page.address >> 8),
                                static_cast<uint8_t>(page.address), static_cast<uint8_t>(page.Length())};
        expected.regionLength = 1;
        ByteBuffer reply;
        static_cast<BlockHeader&>(reply) = write;
        reply.prefixLengths = 2;
        const uint8_t answer[] = {kCommandWrite, 4, 0, 0, 0, 0};
        if (!expected.Append(head, sizeof head) || !reply.Append(answer, sizeof answer) ||
            !run.lists.Requests().AppendBlock(write) || !run.lists.Expected().AppendBlock(expected) ||
            !run.lists.Replies().AppendBlock(reply)) {
            Fail(kErrorOutOfMemory, write.Length());
            return false;
        }
    }
    return true;
}

bool Type2Model::EncodeFileOnlyBlocks(EncodeRun& run) {
    const auto append = [&](ByteBuffer& block) {
        if (!run.lists.Requests().AppendBlock(block) || !run.lists.Expected().AppendBlock(block) ||
            !run.lists.Replies().AppendBlock(ByteBuffer())) {
            Fail(kErrorOutOfMemory, block.Length());
            return false;
        }
        return true;
    };
    const auto locate = [&](ByteBuffer& block, uint32_t item) {
        if (!LocateItem(block, item, 0)) {
            return false;
        }
        block.prefixLengths = 0;
        if (!block.SetLength(block.regionLength)) {
            return false;
        }
        std::memset(block.Data(), 0, block.Length());
        return true;
    };
    if (run.about.Present() || run.status.Present()) {
        std::string text;
        if (run.about.Present()) {
            text = run.about.Text(kAboutPasswordOffset, kPasswordTextCapacity);
        } else {
            text = run.status.Text(kStatusPasswordOffset, kPasswordTextCapacity);
        }
        ByteBuffer serial;
        if (locate(serial, 28)) {
            StoreItem(serial, text.c_str(), 28, 0);
            if (!append(serial)) {
                return false;
            }
        }
    }
    ByteBuffer word;
    if (locate(word, 1)) {
        const uint16_t value = run.state.BatteryItem(1);
        StoreItem(word, &value, 1, 0);
        if (!append(word)) {
            return false;
        }
    }
    return true;
}

} // namespace kx
