// The type-3 model's identity, capabilities, state in a data file, clock and model name.
#include "devices/loggers/type3/Type3Model.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelTable.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/LoggerModelName.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/LoggerVersionRecord.h"
#include "devices/loggers/type1/Type1Records.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace kx {

namespace {

// Status block bytes: the logger's clock (seconds, minutes), the start of logging, version and model id.
constexpr uint32_t kStatusSecondsByte = 1;
constexpr uint32_t kStatusClockByte = 2;
constexpr uint32_t kStatusStartByte = 5;
constexpr uint32_t kStatusVersionByte = 9;
constexpr uint32_t kStatusModelByte = 10;

// Product lines with names of their own.
constexpr uint32_t kLineK13 = 13;
constexpr uint32_t kLineK12 = 12;

// Flags of the information record that the defaults before a write clear.
constexpr uint16_t kFlagsClearedBeforeWrite = 0x03C2;

template <typename T> bool Answer(void* out, T value, bool answer = true) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
    return answer;
}

uint32_t Be24(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
}

} // namespace

Type3Model::Type3Model(ConnectionRecord* connection) : DeviceModel(connection) {}

Type3Model::~Type3Model() = default;

Type3Model::Layout Type3Model::LayoutOf(uint16_t version) {
    if (version == 0) {
        return {kHeaderV0, 2000, 2048};
    }
    if (version == 1) {
        return {kHeaderV1, 1988, 2040};
    }
    return {kHeaderV1, 1996, 2048};
}

uint8_t Type3Model::GetRevisionLetter() {
    return static_cast<uint8_t>('a' + (IdWord() & 0x0F));
}

bool Type3Model::GetVersionText(char* buffer, uint32_t capacity) {
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%hu.%hu%c", VersionMajor(), VersionMinor(),
                                     static_cast<char>(GetRevisionLetter()));
    if (buffer == nullptr || length < 0 || static_cast<uint32_t>(length) >= capacity) {
        return false;
    }
    std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return true;
}

bool Type3Model::QueryCapability(uint32_t id, void* out) {
    const bool later = LayoutVersion() > 0;
    switch (id) {
    case 5:
        return Answer<uint16_t>(out, static_cast<uint16_t>(QueryCapability(42, nullptr) ? 26 | 0x20 : 26));
    case 6:
    case 17:
    case 39:
    case 40:
    case 41:
        return true;
    case 7:
    case 15:
    case 16:
    case 31:
    case 36:
    case 45:
    case 50:
    case 52:
        return false;
    case 8:
        return Answer<uint16_t>(out, 8);
    case 20:
        // The header's size, in the u32 the core asks it in.
        return Answer<uint32_t>(out, HeaderSize());
    case 22:
        return later ? Answer<uint16_t>(out, 15) : Answer<uint16_t>(out, 0, false);
    case 23:
        return QueryCapability(6, nullptr) ? Answer<uint16_t>(out, 15) : Answer<uint16_t>(out, 0, false);
    case 24:
        return Answer<uint16_t>(out, static_cast<uint16_t>(kLongestInterval));
    case 25:
    case 51:
        return Answer<uint16_t>(out, static_cast<uint16_t>(Capacity()));
    case 26:
        return Answer<uint16_t>(out, 4);
    case 29:
        return Answer<uint16_t>(out, QueryCapability(52, nullptr) ? 5 : 60);
    case 30:
        return Answer<uint16_t>(out, 0);
    case 34:
        return Answer<uint16_t>(out, 3);
    case 35: {
        uint16_t held = 0;
        if (out != nullptr) {
            std::memcpy(&held, out, sizeof held);
        }
        return held != 0 ? false : Answer<uint16_t>(out, 3);
    }
    case 37:
        if (out == nullptr) {
            return false;
        }
        std::memcpy(out, &clockValue_, sizeof clockValue_);
        return true;
    case 38:
        return Answer<uint16_t>(out, 1);
    case 42:
    case 48:
        return later;
    case 43:
        return QueryCapability(42, nullptr) ? Answer<uint16_t>(out, static_cast<uint16_t>(kLongestInterval)) : false;
    case 44:
        return QueryCapability(42, nullptr) ? Answer<uint16_t>(out, 60) : false;
    case 46:
        return Answer<uint16_t>(out, kBaseYear);
    case 47:
        return Answer<uint16_t>(out, static_cast<uint16_t>(HeaderSize()));
    case 49:
        return Answer<uint16_t>(out, static_cast<uint16_t>(kDescriptionLength));
    default:
        return DeviceModel::QueryCapability(id, out);
    }
}

bool Type3Model::SetCapability(uint32_t id, const void* value) {
    if (id != 37 || value == nullptr) {
        return false;
    }
    std::memcpy(&clockValue_, value, sizeof clockValue_);
    return true;
}

namespace {

// The settings record's two interval words, in records longer than kSettingsShortLength bytes.
constexpr uint32_t kSettingsShortLength = 58;
constexpr uint32_t kSettingsShortest = 58; // u32: capability 44
constexpr uint32_t kSettingsLongest = 62;  // u32: capability 43

// A 16-bit word with its two bytes swapped: the stream writes low byte first, these words go high byte first.
uint16_t SwappedWord(uint16_t word) {
    return static_cast<uint16_t>((word >> 8) | (word << 8));
}

} // namespace

// The state behind the base parts: u32 clock word (minutes in bits 0 to 23, seconds in 24 to 31), u32 clock
// offset, u16 year offset, u16 clock mode, u16 status byte (these three high byte first, as the logger's own
// words), i32 minute offset, the status-block time (stored form).
bool Type3Model::ReadFrom(FileStream& stream) {
    const logger_state::IdentitySnapshot identity{this, &part_};
    if (!DeviceModel::ReadFrom(stream)) {
        return false;
    }
    uint32_t clock = 0;
    uint32_t offset = 0;
    uint16_t words[3] = {};
    uint32_t minuteOffset = 0;
    DateTimeValue statusTime{};
    const uint64_t before = stream.Position();
    stream.ReadU32(&clock).ReadU32(&offset);
    for (uint16_t& word : words) {
        stream.ReadU16(&word);
        word = SwappedWord(word);
    }
    stream.ReadU32(&minuteOffset);
    statusTime.Read(stream);
    if (stream.Position() != before + kStateBytes) {
        identity.Restore(); // the stream recorded why it ended early
        return false;
    }
    // The state comes from a file: it must be one this model could have written.
    const bool sound = VersionMinor() <= 15 && VersionMajor() <= 15 && IdWord() <= 15 && (clock >> 24) < 60 &&
                       words[0] <= 255 && words[1] <= kClockShifted && words[2] <= 255 &&
                       logger_state::IsEmptyOrValid(statusTime);
    if (!sound) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }
    clockMinutes_ = clock & kMinuteCountLimit;
    clockSeconds_ = static_cast<uint8_t>(clock >> 24);
    // Held where its negation, which carries the computer's time back to the logger's, still fits.
    clockOffset_ = logger_state::HeldClockOffset(static_cast<int32_t>(offset));
    yearOffset_ = words[0];
    clockMode_ = words[1];
    statusByte_ = words[2];
    minuteOffset_ = static_cast<int32_t>(minuteOffset);
    statusTime_ = statusTime;
    hasStatusTime_ = statusTime != DateTimeValue{};
    // The initialised-version word travels as the second part's major word.
    initialisedVersion_ = part_.VersionMajor();
    initialisedSecond_ = part_.VersionMinor();
    return true;
}

bool Type3Model::WriteTo(FileStream& stream) {
    part_.SetVersion(initialisedVersion_, initialisedSecond_);
    if (!DeviceModel::WriteTo(stream)) {
        return false;
    }
    const uint64_t before = stream.Position();
    stream.WriteU32((uint32_t{clockSeconds_} << 24) | (clockMinutes_ & kMinuteCountLimit));
    stream.WriteU32(static_cast<uint32_t>(clockOffset_));
    stream.WriteU16(SwappedWord(yearOffset_)).WriteU16(SwappedWord(clockMode_)).WriteU16(SwappedWord(statusByte_));
    stream.WriteU32(static_cast<uint32_t>(minuteOffset_));
    statusTime_.Write(stream);
    return stream.Position() == before + kStateBytes;
}

bool Type3Model::FormatFirmwareVersion(void* record) {
    uint16_t word = initialisedVersion_;
    if (record != nullptr && !logger_versions::RecordInitialisedWord(connection_, record, word)) {
        return false;
    }
    if ((modelFlags_ & kFlagIdentityRead) != 0 && word > 1) {
        char context[16];
        std::snprintf(context, sizeof context, "%hu", word);
        ReportError(connection_, kErrorInitialisedVersion, 0, context);
        return false;
    }
    ReportError(connection_, kErrorNone);
    return true;
}

bool Type3Model::TakeIdentity(ByteBuffer& reply) {
    const uint32_t offset = reply.PayloadOffset();
    if (reply.Data() == nullptr || reply.Length() < offset || reply.Length() - offset < kStatusReplyLength ||
        reply.Data()[offset] != kCommandStatus) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint8_t* status = reply.Data() + offset;
    SetVersion(status[kStatusVersionByte] >> 4, status[kStatusVersionByte] & 0x0F);
    SetIdWord(status[kStatusModelByte] >> 4);
    initialisedVersion_ = 0;
    initialisedSecond_ = 0;
    part_.SetVersion(0, 0);
    modelFlags_ &= ~kFlagIdentityRead;
    return FormatFirmwareVersion(nullptr);
}

bool Type3Model::CompleteIdentity(ByteBuffer& block) {
    const std::optional<uint8_t> word = Item<uint8_t>(block, 39);
    if (!word) {
        Fail(kErrorObjectMissing);
        return false;
    }
    initialisedVersion_ = *word;
    initialisedSecond_ = 0;
    part_.SetVersion(*word, 0);
    modelFlags_ |= kFlagIdentityRead;
    return FormatFirmwareVersion(nullptr);
}

bool Type3Model::OnReply(ByteBuffer& block, const SystemTime* time) {
    const uint32_t offset = block.PayloadOffset();
    const uint8_t* data = block.Data() != nullptr && block.Length() > offset ? block.Data() + offset : nullptr;
    const uint32_t length = data != nullptr ? block.Length() - offset : 0;
    if (block.areaKind == kAreaKeyedBlock) {
        // A reply off the line keeps the status request's region. One answered from stored memory (a data
        // file, a collector's group: no exchange time) comes with the region of what was stored, the whole
        // 13 bytes; only a status reply is ever stored there, as a start command goes only to a logger on
        // the line, whose requests are never answered from memory.
        const bool statusRegion =
            block.regionLength == kStatusRegion || (time == nullptr && block.regionLength == kStatusReplyLength);
        if (data != nullptr && data[0] == kCommandStatus && length == kStatusReplyLength && statusRegion) {
            // The status reply: the logger's clock at the time of the exchange, its version and model id.
            if (time != nullptr) {
                std::memcpy(static_cast<SystemTime*>(&statusTime_), time, sizeof(SystemTime));
                hasStatusTime_ = true;
            } else if (!hasStatusTime_) {
                hasStatusTime_ = statusTime_.SetFromUtcClock();
            }
            status_.Assign(block);
            clockSeconds_ = data[kStatusSecondsByte];
            clockMinutes_ = Be24(data + kStatusClockByte);
            SetVersion(data[kStatusVersionByte] >> 4, data[kStatusVersionByte] & 0x0F);
            SetIdWord(data[kStatusModelByte] >> 4);
        }
        return true;
    }
    if (block.areaKind == kAreaMemory && KeepHeader(block)) {
        modelFlags_ &= ~kFlagMigrated;
        if (const auto year = Item<uint8_t>(header_, 17)) {
            yearOffset_ = *year;
        }
    }
    return true;
}

bool Type3Model::KeepHeader(const ByteBuffer& block) {
    const uint32_t offset = block.PayloadOffset();
    const uint32_t size = HeaderSize();
    if (block.Data() == nullptr || block.Length() < offset) {
        return false;
    }
    const uint32_t payload = std::min(block.Length() - offset, block.regionLength);
    if (block.address == 0 && payload >= size) {
        // The whole header: kept alone, without the readings a longer block carries.
        ByteBuffer whole;
        whole.areaKind = kAreaMemory;
        whole.address = 0;
        whole.regionLength = size;
        if (!whole.Append(block.Data() + offset, size)) {
            return false;
        }
        header_ = std::move(whole);
        return true;
    }
    // A piece inside a header held whole: the held copy takes it.
    if (header_.Length() < size || block.address >= size) {
        return false;
    }
    const uint32_t inside = std::min(payload, size - block.address);
    std::memcpy(header_.Data() + block.address, block.Data() + offset, inside);
    return true;
}

uint32_t Type3Model::StatusStartMinutes() const {
    const uint32_t offset = status_.PayloadOffset();
    if (status_.Data() == nullptr || status_.Length() < offset + kStatusReplyLength) {
        return 0;
    }
    return Be24(status_.Data() + offset + kStatusStartByte);
}

bool Type3Model::PrepareRequest(ByteBuffer& block) {
    return FillClockBlock(block);
}

uint32_t Type3Model::FamilyQuery(uint32_t) {
    // A record pointer does not fit the argument: the device calls PrepareRecords itself.
    return 1;
}

bool Type3Model::GetModelName(char* buffer, uint32_t) {
    return logger_names::NoModelName(connection_, buffer);
}

// The model name: a prefix by product line and layout, then the sensor's letter and the memory in KiB.
//   product line 13: "JUK-RA" on layouts above 2 (or 2 with a nonzero model id), else "JUU-LI";
//   product line 12: "PK-RA" / "PU-LI" by the same rule;
//   other lines, layout above 0: "QE-" and "DU" when the record's option word is set, else "RA";
//   layout 0: "PE-" when the record's flag bit 2 and bit 0 are set (or, bit 2 clear, on product lines 1
//   and 2), else "QE-"; then "DU" or "MA" by the option word.
// Then "-" and the sensor's letter, and "-2" (2048 bytes).
bool Type3Model::ComposeModelName(char* buffer, uint32_t capacity, const void* identityRecord) {
    if (identityRecord == nullptr) {
        return logger_names::NoModelName(connection_, buffer);
    }
    if (buffer == nullptr || capacity == 0) {
        Fail(kErrorBadArgument);
        return false;
    }
    namespace status = type1records::status;
    const logger_records::Record record(const_cast<void*>(identityRecord));
    const uint16_t flags = record.GetU16(status::kFlags);
    const bool option = (record.GetU16(status::kOptionWord) & ~status::kOptionNoTimeZone) != 0;
    const uint16_t v = LayoutVersion();
    const uint32_t line = GetProductLine();
    const bool recent = v > 2 || (v == 2 && IdWord() != 0);
    std::string name;
    if (line == kLineK13) {
        name = recent ? "JUK-RA" : "JUU-LI";
    } else if (line == kLineK12) {
        name = recent ? "PK-RA" : "PU-LI";
    } else if (v > 0) {
        name = std::string("QE-") + (option ? "DU" : "RA");
    } else {
        const bool bit2 = (flags & 0x0004) != 0;
        const bool pe = bit2 ? (flags & 0x0001) != 0 : (line == 1 || line == 2);
        name = std::string(pe ? "PE-" : "QE-") + (option ? "DU" : "MA");
    }
    char letters[2][8] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        if (const auto* table = dynamic_cast<const TableChannel*>(Sensor(i))) {
            table->GetSensorLetter(letters[i], -1);
        }
    }
    if (letters[0][0] != '\0') {
        name += "-";
        name += letters[0];
        if (letters[1][0] != '\0' && std::strcmp(letters[0], letters[1]) != 0) {
            name += letters[1];
        }
    }
    char memory[16];
    std::snprintf(memory, sizeof memory, "-%lu", static_cast<unsigned long>(kMemorySize >> 10));
    name += memory;
    std::snprintf(buffer, capacity, "%s", name.c_str());
    return true;
}

void Type3Model::PrepareRecords(InformationRequest& request) {
    namespace status = type1records::status;
    namespace settings = type1records::settings;
    logger_records::Record information(request.information);
    if (information.Present()) {
        uint16_t width = 0;
        QueryCapability(49, &width);
        information.U32(status::kType, kDeviceType);
        information.U16(status::kSubkind, 8);
        information.U16(status::kSampleWidth, width);
        information.Bits16(status::kFlags, kFlagsClearedBeforeWrite, false);
        information.U16(status::kChannelCount, 1);
    }
    logger_records::Record memory(request.memory);
    if (memory.Present()) {
        uint16_t value = 0;
        QueryCapability(24, &value);
        memory.U32(settings::kCapability24, value);
        value = 0;
        QueryCapability(29, &value);
        memory.U32(settings::kCapability29, value);
        uint16_t flags = memory.GetU16(settings::kDefaultFlags);
        flags = QueryCapability(7, nullptr) ? flags | 0x0001 : flags & ~0x0001;
        flags = QueryCapability(41, nullptr) ? flags | 0x0002 : flags & ~0x0002;
        flags = QueryCapability(48, nullptr) ? flags | 0x0004 : flags & ~0x0004;
        memory.U16(settings::kDefaultFlags, flags);
        value = 0;
        QueryCapability(5, &value);
        memory.U16(settings::kCapability5, value);
        // A settings record longer than 58 bytes also carries the longest and shortest interval of a logger
        // with the second layout on (capabilities 43 and 44, 0 where it has none), and its bit 3 cleared.
        if (memory.Size() > kSettingsShortLength) {
            uint16_t longest = 0;
            uint16_t shortest = 0;
            QueryCapability(43, &longest);
            QueryCapability(44, &shortest);
            memory.U32(kSettingsLongest, longest);
            memory.U32(kSettingsShortest, shortest);
            memory.Bits16(settings::kDefaultFlags, 0x0008, false);
        }
    }
}

bool Type3Model::FillClockBlock(ByteBuffer& block) {
    uint8_t* data = block.Data();
    if (block.areaKind != kAreaKeyedBlock || data == nullptr || block.Length() < 5 || data[0] != kCommandClock) {
        return true;
    }
    // The logger's clock is set to the computer's time as the logger should see it: UTC less the clock offset,
    // to the nearest second.
    DateTimeValue now{};
    if (!now.SetFromUtcClock() || (now.milliseconds >= 500 && !now.AddSeconds(1)) || !now.AddSeconds(-clockOffset_)) {
        Fail(kErrorInvalidItem);
        return false;
    }
    Type3Time count;
    if (!MinuteCount(now, static_cast<uint16_t>(kBaseYear + yearOffset_), &count)) {
        return false; // a count the logger cannot hold would set its clock years off
    }
    data[1] = static_cast<uint8_t>(count.seconds);
    data[2] = static_cast<uint8_t>(count.minutes >> 16);
    data[3] = static_cast<uint8_t>(count.minutes >> 8);
    data[4] = static_cast<uint8_t>(count.minutes);
    return true;
}

bool Type3Model::ClockTime(DateTimeValue* time) {
    if (time == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    if (clockMode_ == kClockLogger) {
        // The status block's clock, moved on by the time since it was read.
        DateTimeValue now{};
        if (!hasStatusTime_ || !now.SetFromUtcClock()) {
            Fail(kErrorObjectMissing);
            return false;
        }
        DateTimeValue logger =
            TimeOfCount(static_cast<uint16_t>(kBaseYear + yearOffset_), clockMinutes_, clockSeconds_);
        if (!logger.AddSeconds(static_cast<int32_t>(
                std::clamp<int64_t>(now.SecondsBetween(statusTime_), INT32_MIN / 2, INT32_MAX / 2)))) {
            Fail(kErrorInvalidItem);
            return false;
        }
        *time = logger;
        return true;
    }
    const uint32_t code =
        logger_state::InstrumentTime(clockMode_, clockMode_ == kClockShifted ? -clockOffset_ : 0, *time);
    if (code != 0) {
        Fail(code);
        return false;
    }
    return true;
}

bool Type3Model::MinuteCount(const DateTimeValue& time, uint16_t year, Type3Time* out) {
    const int64_t minutes = time.MinutesSince(year);
    if (minutes < 0 || minutes > kMinuteCountLimit) {
        Fail(kErrorInvalidItem);
        return false;
    }
    if (out != nullptr) {
        out->minutes = static_cast<uint32_t>(minutes);
        out->seconds = time.second;
    }
    return true;
}

DateTimeValue Type3Model::TimeOfCount(uint16_t year, uint32_t minutes, uint16_t seconds) {
    DateTimeValue time{};
    if (!time.SetFromMinutes(minutes & kMinuteCountLimit, year)) {
        return DateTimeValue{};
    }
    time.AddSeconds(seconds);
    return time;
}

} // namespace kx
