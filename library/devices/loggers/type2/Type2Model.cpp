/*
 * Turns a logger's replies and saved state into a model that the rest of the program can query.
 * Identity comes in two steps: TakeIdentity sets the logger's own version from one byte and clears
 * part_, then CompleteIdentity fills part_ from the identity text, so the second must follow the
 * first. The logger's own version steers reply lengths, the option word and the year rules of the
 * clock, while the version in part_ is the one held against the accepted firmware list. ReadFrom
 * and WriteTo share one field order and must change together.
 */
#include "devices/loggers/type2/Type2Model.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type2/Type2Clock.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace kx {

namespace {

// The identity text: a length byte, the brand word in lower case and a blank, a digit, '.', two digits.
constexpr char kBrandWord[] = "kelvra ";
// Without the terminating zero this is 7, so the brand fills bytes 1 to 7 of the text, the major
// digit is byte 8, the point byte 9 and the minor digits bytes 10 and 11.
constexpr uint32_t kBrandLength = sizeof kBrandWord - 1;

// The memory the logger keeps its readings in (capability 43), in bits.
constexpr uint32_t kMemoryCapabilityId = 43;

// Offsets of the caller's records that FillInfoDefaults stamps.
constexpr uint32_t kRecordTypeOffset = 4;
// The long layout has a 32-bit field at 260, which ends exactly at this size.
constexpr uint32_t kLongStatusSize = 264;

uint8_t LowerCase(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

using CallerRecord = logger_records::Record;

// A BCD byte as a number; false when a nibble is no decimal digit.
bool FromBcd(uint8_t byte, uint16_t& value) {
    // 0x59 gives 59; 0x5A is refused and leaves value untouched.
    const uint8_t high = byte >> 4;
    const uint8_t low = byte & 0x0F;
    if (high > 9 || low > 9) {
        return false;
    }
    value = static_cast<uint16_t>(high * 10 + low);
    return true;
}

// 0.0 has to pass because TakeIdentity clears part_ to it before the identity text is read.
// Otherwise only 2.52, 3.00 and 3.01 are accepted.
bool IsAcceptedFirmware(uint16_t major, uint16_t minor) {
    return (major == 0 && minor == 0) || (major == 2 && minor == 52) || (major == 3 && minor < 2);
}

// A date and time that a status reply or a caller could have given: all fields zero (none taken yet), or
// a real date and time.
bool IsEmptyOrValid(const DateTimeValue& value) {
    if (value == DateTimeValue{}) {
        return true;
    }
    // The month is tested before DaysInMonth is called, so that call only ever sees months 1 to
    // 12.
    return value.month >= 1 && value.month <= 12 && value.day >= 1 && value.day <= value.DaysInMonth() &&
           value.hour < 24 && value.minute < 60 && value.second < 60 && value.milliseconds < 1000 &&
           value.dayOfWeek < 7;
}

// The stream's position moved by exactly `bytes` since `start`: every value of a run came.
bool AllMoved(const FileStream& stream, uint64_t start, uint64_t bytes) {
    return stream.Position() == start + bytes;
}

} // namespace

// --- ChecksumValue ---

bool ChecksumValue::Append(uint8_t* bytes, uint32_t n) {
    // The caller's buffer needs room for n + Width() bytes, since the value is written directly
    // behind the n bytes it was computed from.
    if (bytes == nullptr || !Compute(bytes, n)) {
        return false;
    }
    std::memcpy(bytes + n, ValueBytes(), Width());
    return true;
}

// --- Logging interval ---

uint32_t DecodeLoggingInterval(const uint8_t* bytes) {
    // The count is BCD and the second byte is its unit: 0x15 with unit 3 is 15 minutes, or 900
    // seconds. Units below 3 count as seconds, 5 and above as days.
    const uint32_t count = (bytes[0] >> 4) * 10u + (bytes[0] & 0x0Fu);
    const uint8_t unit = bytes[1];
    uint32_t seconds = count;
    if (unit == 3) {
        seconds = count * 60u;
    } else if (unit == 4) {
        seconds = count * 3600u;
    } else if (unit >= 5) {
        seconds = count * 86400u;
    }
    // A count of zero becomes one second, so the result is never zero.
    return seconds == 0 ? 1 : seconds;
}

// Tries each unit and keeps the nearest interval the two bytes can express. 100 seconds becomes 99
// seconds (off by 1) rather than 2 minutes (off by 20), and exact is then false. Zero becomes 1
// second, and anything beyond 99 days becomes 99 days.
Type2IntervalCode EncodeLoggingInterval(uint32_t seconds) {
    // Units in the order the code counts them; a count of 1 to 99 of each.
    static constexpr struct {
        uint8_t code;
        uint32_t seconds;
    } kUnits[] = {{2, 1}, {3, 60}, {4, 3600}, {5, 86400}};
    Type2IntervalCode best;
    uint64_t bestDistance = std::numeric_limits<uint64_t>::max();
    for (const auto& unit : kUnits) {
        // The two counts of this unit nearest to the interval, each kept within 1 to 99.
        const uint32_t lower = seconds / unit.seconds;
        for (uint32_t count : {lower, lower + 1}) {
            const uint32_t clamped = count < 1 ? 1 : (count > 99 ? 99 : count);
            const uint64_t coded = uint64_t{clamped} * unit.seconds;
            // The smaller value is taken from the larger because the unsigned difference would
            // otherwise wrap.
            const uint64_t distance = coded > seconds ? coded - seconds : seconds - coded;
            // Equally near: the shorter interval, which logs more often rather than missing readings.
            if (distance < bestDistance || (distance == bestDistance && coded < best.seconds)) {
                bestDistance = distance;
                best.seconds = static_cast<uint32_t>(coded);
                // The count goes out as BCD: 45 becomes 0x45. For 60 seconds the entry {0x60, 2}
                // stays, as one minute is equally near but not shorter.
                best.bytes[0] = static_cast<uint8_t>((clamped / 10) << 4 | (clamped % 10));
                best.bytes[1] = unit.code;
            }
        }
    }
    best.exact = bestDistance == 0;
    return best;
}

// --- Type2Model ---

Type2Model::Type2Model(ConnectionRecord* connection) : DeviceModel(connection) {}

Type2Model::~Type2Model() = default;

// Only id 37 is handled. Another id returns false without recording an error, whereas a null or
// impossible time also calls Fail.
bool Type2Model::SetCapability(uint32_t id, const void* value) {
    if (id != 37) {
        return false;
    }
    DateTimeValue time{};
    if (value != nullptr) {
        // Only the SystemTime part is filled from the caller; whatever else DateTimeValue holds
        // keeps its initial value.
        std::memcpy(static_cast<SystemTime*>(&time), value, sizeof(SystemTime));
    }
    // Kept with the saved state, which must read back: only a date and time, or none.
    if (value == nullptr || !IsEmptyOrValid(time)) {
        Fail(kErrorBadArgument);
        return false;
    }
    timeRecord_ = time;
    return true;
}

bool Type2Model::ReadFrom(FileStream& stream) {
    // Taken before the base class reads, because the failure paths further down restore the
    // identity from it.
    const logger_state::IdentitySnapshot identity{this, &part_};
    if (!DeviceModel::ReadFrom(stream)) {
        return false;
    }

    // The fields are read into locals, so a short or unsound file leaves this class's own members
    // as they were.
    uint16_t option = 0;
    uint16_t pages[2] = {};
    uint32_t kept = 0;
    uint32_t memoryCount = 0;
    uint32_t enable = 0;
    DateTimeValue dates[7] = {};
    const uint64_t start = stream.Position();
    stream.ReadU16(&option).ReadU16(&pages[0]).ReadU16(&pages[1]).ReadU32(&kept).ReadU32(&memoryCount).ReadU32(&enable);
    for (DateTimeValue& date : dates) {
        date.Read(stream);
    }
    if (!AllMoved(stream, start, 3 * 2 + 3 * 4 + 7 * DateTimeValue::kStoredSize)) {
        // The stream recorded why it ended early.
        identity.Restore();
        return false;
    }

    // The state comes from a file: it must be a state this model could have written.
    bool sound = VersionMajor() <= 15 && VersionMinor() <= 15 && IdWord() == 0 &&
                 IsAcceptedFirmware(part_.VersionMajor(), part_.VersionMinor()) && part_.IdWord() == 0 &&
                 (option == 0 || option == 8) && pages[0] <= 1 && pages[1] <= 1;
    // The limits above follow from TakeIdentity: version parts are nibbles, so at most 15, and the
    // option word is set to 0 or 8.
    for (const DateTimeValue& date : dates) {
        sound = sound && IsEmptyOrValid(date);
    }
    if (!sound) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }

    optionWord_ = option;
    historyPage_[0] = pages[0];
    historyPage_[1] = pages[1];
    keptWord_ = kept;
    memoryCount_ = memoryCount;
    // A stored zero is replaced by a mask with the low 16 bits set, and WriteTo will then store
    // that mask instead of zero.
    channelEnable_ = enable == 0 ? 0xFFFFu : enable;
    // From version 2.6 the logger has no tag 20: its channel-enable word is always a plain mask.
    if (VersionAtLeast(2, 6)) {
        modeFlags_ |= kModeMask;
    }
    timeRecord_ = dates[0];
    // A logger below version 2.5 names no year: the stored clock's year is the one it answers tag 29 with.
    if (timeRecord_.year != 0 && !HasYearBytes()) {
        // The year is split high byte first: 2024 is 0x07E8, giving 0x07 and 0xE8. Year bytes that
        // are already present are kept.
        SetYearBytes(static_cast<uint8_t>(timeRecord_.year >> 8), static_cast<uint8_t>(timeRecord_.year));
    }
    // The stored order is the clock time, three current dates, then three previous ones, just as
    // WriteTo puts them out.
    for (uint32_t i = 0; i < 3; ++i) {
        currentDates_[i] = dates[1 + i];
        previousDates_[i] = dates[4 + i];
    }
    return true;
}

bool Type2Model::WriteTo(FileStream& stream) {
    if (!DeviceModel::WriteTo(stream)) {
        return false;
    }
    // Taken after the base class has written, so the final check counts only the fields added
    // here.
    const uint64_t start = stream.Position();
    stream.WriteU16(optionWord_)
        .WriteU16(historyPage_[0])
        .WriteU16(historyPage_[1])
        .WriteU32(keptWord_)
        .WriteU32(memoryCount_)
        .WriteU32(channelEnable_);
    timeRecord_.Write(stream);
    for (const DateTimeValue& date : currentDates_) {
        date.Write(stream);
    }
    for (const DateTimeValue& date : previousDates_) {
        date.Write(stream);
    }
    return AllMoved(stream, start, 3 * 2 + 3 * 4 + 7 * DateTimeValue::kStoredSize);
}

void Type2Model::FailVersion(uint16_t major, uint16_t minor) const {
    // The minor part is a two-digit number: 3.02 is shown as such, not as "3. 2".
    char context[32];
    // The longest possible text, 65535.65535, takes 12 bytes with its terminator and fits the
    // buffer.
    std::snprintf(context, sizeof context, "%hu.%02hu", major, minor);
    ReportError(connection_, kErrorInitialisedVersion, 0, context);
}

// Checks a version rather than producing text: the one in part_ when record is null, else the one
// inside the caller's record. Text is built only for a refusal, by FailVersion; success is
// reported as kErrorNone.
bool Type2Model::FormatFirmwareVersion(void* record) {
    uint16_t major = part_.VersionMajor();
    uint16_t minor = part_.VersionMinor();
    if (record != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        // The record begins with its own size as a little-endian 32-bit number, so at least four
        // bytes must be readable. The size is checked before the version at offsets 13 to 16 is
        // touched.
        if (platform::LoadLE32(bytes) < kVersionInfoMinimumSize) {
            Fail(kErrorBadArgument);
            return false;
        }
        // The record's data version: u16 major at 13, u16 minor at 15.
        major = platform::LoadLE16(bytes + 13);
        minor = platform::LoadLE16(bytes + 15);
    }
    if (!IsAcceptedFirmware(major, minor)) {
        FailVersion(major, minor);
        return false;
    }
    ReportError(connection_, kErrorNone);
    return true;
}

bool Type2Model::TakeIdentity(ByteBuffer& reply) {
    if (reply.Length() <= 4 || reply.Data() == nullptr || reply.Data()[0] != kCommandVersion ||
        reply.PayloadOffset() >= reply.Length()) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // One byte holds both parts: 0x26 is version 2.6 and gives option word 0, while 0x25 gives 8.
    const uint8_t version = reply.Data()[reply.PayloadOffset()];
    SetVersion(version >> 4, version & 0x0F);
    SetIdWord(0);
    // Clearing part_ keeps the version of an earlier identification from being taken for this
    // logger's.
    part_.SetVersion(0, 0);
    part_.SetIdWord(0);
    // Below version 2.6 the logger has no tag 111 (the sample widths).
    optionWord_ = VersionAtLeast(2, 6) ? 0 : 8;
    return FormatFirmwareVersion(nullptr);
}

bool Type2Model::CompleteIdentity(ByteBuffer& block) {
    // Length is compared with the payload offset first, since the unsigned subtraction would wrap.
    // More than 11 bytes are needed because the identity text is read up to index 11.
    if (block.areaKind != 3 || block.Length() < block.PayloadOffset() || block.Length() - block.PayloadOffset() <= 11) {
        Fail(kErrorObjectMissing);
        return false;
    }
    Type2VersionRecord version;
    if (!CheckIdentification(&version, block)) {
        Fail(kErrorUserAreaInvalid);
        return false;
    }
    // Has to come before the check, which reads the version back from part_.
    SetIdentVersion(version);
    return FormatFirmwareVersion(nullptr);
}

// Matches the brand without regard to case and takes the version from fixed positions: "Kelvra
// 3.01" gives major 3 and minor 1. With a null out it only tests the text.
bool Type2Model::CheckIdentification(Type2VersionRecord* out, ByteBuffer& reply) {
    char text[kType2ItemOutCapacity] = {};
    if (FormatItem(text, reply, 12, 0) == 0) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    for (uint32_t i = 0; i < kBrandLength; ++i) {
        if (LowerCase(bytes[1 + i]) != static_cast<uint8_t>(kBrandWord[i])) {
            return false;
        }
    }
    if (bytes[9] != '.') {
        return false;
    }
    if (out != nullptr) {
        out->major = static_cast<uint16_t>(bytes[8] - '0');
        out->minor = static_cast<uint16_t>((bytes[10] - '0') * 10 + (bytes[11] - '0'));
        out->third = 0;
    }
    return true;
}

void Type2Model::SetIdentVersion(const Type2VersionRecord& version) {
    part_.SetVersion(version.major, version.minor);
    // CheckIdentification sets third to 0, the only id word that ReadFrom accepts for part_.
    part_.SetIdWord(version.third);
}

bool Type2Model::FillInfoDefaults(InformationRequest& request) {
    uint32_t memoryBits = 0;
    QueryCapability(kMemoryCapabilityId, &memoryBits);
    // The capability is in bits but the records take bytes: 65536 bits are stamped as 8192.
    const uint32_t memoryBytes = memoryBits / 8;

    CallerRecord about(request.about);
    about.U32(kRecordTypeOffset, 2);

    CallerRecord status(request.information);
    if (status.Present()) {
        status.U32(kRecordTypeOffset, 2);
        status.U32(16, 0);
        status.U32(20, memoryBytes);
        // The size the caller's record states picks the layout. The two masks differ only in their
        // top two bits, which the short form's mask lacks.
        if (status.Size() < kLongStatusSize) {
            status.MaskU16(24, 0x3C7D);
            status.U32(44, 0);
            status.U32(164, 0);
        } else {
            status.U32(260, 0);
            status.MaskU16(24, 0xFC7D);
        }
    }

    CallerRecord settings(request.memory);
    if (settings.Present()) {
        settings.U32(4, memoryBytes);
        uint16_t flags = 0;
        if (QueryCapability(7, nullptr)) {
            flags |= 0x0001;
        }
        if (QueryCapability(41, nullptr)) {
            flags |= 0x0002;
        }
        settings.U16(8, flags);
        uint32_t value = 0;
        QueryCapability(24, &value);
        settings.U32(12, value);
        // Reset so that the answer for capability 24 cannot end up in the field at 16 if 29 gives
        // none.
        value = 0;
        QueryCapability(29, &value);
        settings.U32(16, value);
        if (settings.Size() > 58) {
            settings.U32(58, 0);
            settings.U32(62, 0);
            // The complement is computed as a wider integer, so the cast cuts it down to 0xFFF7.
            settings.MaskU16(28, static_cast<uint16_t>(~0x0008u));
        }
    }

    CallerRecord family(request.display);
    family.U32(kRecordTypeOffset, 2);
    return true;
}

// The buffer must hold at least seven bytes, for the longer text and its terminator. A null
// pointer is ignored without an error.
void Type2Model::GetDefaultPassword(char* text) {
    if (text == nullptr) {
        return;
    }
    const uint32_t line = GetProductLine();
    const char* password = line == 10 || line == 12 || line == 13 ? "9482" : "QUILTA";
    std::memcpy(text, password, std::strlen(password) + 1);
}

// Decodes five BCD bytes: second, minute, hour, day and month. The top two bits of the day byte
// carry the year's place in a four-year cycle. The result is written to out only when the whole
// time is valid.
bool Type2Model::DecodeClockTime(DateTimeValue* out, const uint8_t* bytes, uint16_t referenceYear) {
    if (out == nullptr || bytes == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    DateTimeValue value{};
    uint16_t day = 0;
    uint16_t month = 0;
    // The masks strip the bits that are not part of the day or month. The chain stops at the first
    // bad digit and leaves later fields at zero, so digits must be tested before the fields are
    // trusted.
    const bool digits = FromBcd(bytes[0], value.second) && FromBcd(bytes[1], value.minute) &&
                        FromBcd(bytes[2], value.hour) && FromBcd(bytes[3] & 0x3F, day) &&
                        FromBcd(bytes[4] & 0x1F, month);
    value.day = day;
    value.month = month;

    DateTimeValue now{};
    Type2UtcNow(now);
    const uint16_t cycle = bytes[3] >> 6;
    // The cycle is placed in the current block of four years: in 2025, a cycle of 2 gives 2024 + 2
    // = 2026.
    uint32_t year = now.year / 4u * 4u + cycle;
    if (referenceYear != 0) {
        // Below version 2.5 a year past the reference moves back one cycle: 2026 with reference
        // 2025 becomes 2022. From 2.5 on, the reference replaces the year only if its own place in
        // the cycle matches, as 2022 does for a cycle of 2.
        if (!VersionAtLeast(2, 5)) {
            if (year > referenceYear) {
                year -= 4;
            }
        } else if (referenceYear / 4u * 4u + cycle == referenceYear) {
            year = referenceYear;
        }
    }
    // Set before the range check because DaysInMonth has only this value to work from.
    value.year = static_cast<uint16_t>(year);

    if (!digits || value.second > 59 || value.minute > 59 || value.hour > 23 || value.month < 1 || value.month > 12 ||
        value.day < 1 || value.day > value.DaysInMonth()) {
        Fail(kErrorMemoryCorrupt);
        return false;
    }
    *out = value;
    return true;
}

// Adds one tag to the request and its expected reply size to replyLength, which accumulates over
// calls and so must be initialised by the caller. A refused tag leaves both unchanged.
bool Type2Model::AddItemRequest(ByteBuffer& request, uint32_t& replyLength, uint32_t tag) {
    uint32_t length = 0;
    if (tag <= 6 || (tag >= 8 && tag <= 29 && tag != 27 && tag != 28) || (tag >= 61 && tag <= 63) ||
        (tag >= 70 && tag <= 73) || (tag >= 75 && tag <= 77) || (tag >= 113 && tag <= 115) || tag == 117) {
        // Indexed by tag; the zeros at 7, 27 and 28 are never used, because the condition above
        // excludes those tags. Tags from 61 up that reach this branch take 5 bytes, except 117
        // with 19.
        static constexpr uint8_t kLengths[30] = {5, 5, 5, 5, 9, 5, 9, 0, 7, 5, 9, 9, 5, 5, 5,
                                                 5, 5, 5, 5, 5, 5, 5, 9, 7, 5, 5, 7, 0, 0, 5};
        length = tag < 30 ? kLengths[tag] : (tag == 117 ? 19 : 5);
    } else if (tag == 7) {
        length = QueryCapability(44, nullptr) ? 7 : 5;
    } else if (tag >= kTagFirstChannel && tag <= kTagLastChannel) {
        // The length of a channel entry comes from capability 42, not from the table.
        uint16_t entry = 0;
        QueryCapability(42, &entry);
        length = entry;
    } else if (tag == 110) {
        // The logger's own major version decides here, not the one in part_.
        length = VersionMajor() < 3 ? 5 : 13;
    } else if (tag == kTagSampleWidths) {
        length = VersionMajor() < 3 ? 9 : 11;
    } else {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (tag == kTagClock) {
        request.flags |= 0x0004;
    }
    request.AddItem(TimingItemForTag(tag), 1);
    replyLength += length;
    return true;
}

} // namespace kx
