/*
 * Loads a logger image file into a newly made type-2 device. LoadIntoDevice has ReadHeader check
 * the magic and store the format version, which then selects the reader. For versions 248 to 252,
 * ReadVersion2 reads and checks the fields in file order, then builds the device, its channels and
 * the records that describe them, and hands over the readings. For versions 300 to 305,
 * ReadVersion3 verifies checksums only and ends with the not-supported error. The reads share one
 * stream position, so their order matters. The int32_t methods return 0 on failure, with the error
 * set through SetError.
 */
#include "files/KelvraImageFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "files/KelvraImageHeader.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kx {

namespace {

// Kept in lower case because ReadHeader lowers the file's bytes before comparing. The trailing
// space is part of the magic.
constexpr char kMagic[] = "kelvra ";
constexpr uint32_t kMagicLength = 7;

// Versions 248 to 252: the file holds at least the header, the record, the version and the count.
constexpr uint64_t kSmallestVersion2 = 200;
constexpr uint64_t kSmallest252 = 221;
// The readings memory of a layout-2 logger, in bytes.
constexpr uint64_t kReadingsMemory = 30000;

// Versions 300 to 305: the smallest file, the main record's length.
struct Version3Layout {
    uint32_t version;
    uint64_t smallest;
    uint32_t mainRecord;
};
constexpr Version3Layout kVersion3Layouts[] = {
    {300, 733, 714}, {301, 889, 714}, {302, 889, 870}, {303, 993, 974}, {304, 1043, 974}, {305, 1057, 974},
};
// Read from version 304 on. With its two 4-byte checks it takes 50 bytes, the step from 993 to
// 1043 in the smallest sizes above.
constexpr uint32_t kSecondRecord = 42;

// The information request's records as the type-2 family reads them.
constexpr uint32_t kAboutSize = 152;
constexpr uint32_t kStatusSize = 264;
constexpr uint32_t kSettingsSize = 74;
constexpr uint32_t kClockSize = 56;
constexpr uint32_t kType2ChannelRecordSize = 1876;
constexpr uint32_t kChannelSlots = 16;

// One table entry of the reflected CRC-32 with polynomial 0xEDB88320, found by shifting out eight
// bits. For n = 128, seven shifts leave 1 and the eighth gives 0xEDB88320 itself.
uint32_t CrcTableEntry(uint32_t n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
        c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c;
}

struct CrcTable {
    uint32_t entries[256];
    CrcTable() {
        for (uint32_t n = 0; n < 256; ++n) {
            entries[n] = CrcTableEntry(n);
        }
    }
};

// A caller's record: zeroed, its size in front.
class Record {
public:
    // The size must be at least 4 to hold its own length word. The setters below do not check
    // their offsets, so each field has to lie within this size.
    explicit Record(uint32_t size) : bytes_(size, 0) { platform::StoreLE32(bytes_.data(), size); }
    void* Get() { return bytes_.data(); }
    void U8(uint32_t at, uint8_t v) { bytes_[at] = v; }
    void U16(uint32_t at, uint16_t v) { platform::StoreLE16(&bytes_[at], v); }
    void U32(uint32_t at, uint32_t v) { platform::StoreLE32(&bytes_[at], v); }
    // The bit pattern goes through an integer so that the stored bytes are little-endian on every
    // host, and the offset needs no alignment.
    void F64(uint32_t at, double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        platform::StoreLE64(&bytes_[at], bits);
    }
    // Writes eight 16-bit words in the order of a Windows SYSTEMTIME. The third word (day of week)
    // and the last (milliseconds) stay 0.
    void Date(uint32_t at, const DateTimeValue& value) {
        const uint16_t fields[8] = {value.year, value.month, 0, value.day, value.hour, value.minute, value.second, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            U16(at + 2 * i, fields[i]);
        }
    }
    // Copies at most capacity - 1 bytes. The record starts zeroed, so the text stays
    // zero-terminated even when cut: a capacity of 32 keeps 31 characters. The capacity must not
    // be 0.
    void Text(uint32_t at, const std::string& text, uint32_t capacity) {
        std::memcpy(&bytes_[at], text.data(), std::min<size_t>(text.size(), capacity - 1));
    }

private:
    std::vector<uint8_t> bytes_;
};

// Where the type-2 family's records keep what the file gives.
namespace type2 {
constexpr uint32_t kAboutSerial = 8;
constexpr uint32_t kStatusClock = 28;
constexpr uint32_t kStatusTitle = 68;
constexpr uint32_t kStatusTitleCapacity = 32;
constexpr uint32_t kSettingsInterval = 20;
constexpr uint32_t kSettingsReadings = 30;
constexpr uint32_t kSettingsStart = 38;
constexpr uint32_t kSettingsFlags = 28;
constexpr uint32_t kClockFlags = 4;
constexpr uint32_t kInfoBattery = 8;
constexpr uint32_t kClockInterval = 16;
constexpr uint32_t kClockFirst = 20;
constexpr uint32_t kClockStart = 36;
constexpr uint32_t kInfoType = 4;
constexpr uint32_t kInfoTextCount = 18;
constexpr uint32_t kInfoEntries = 20;
constexpr uint32_t kInfoEntrySize = 132;
constexpr uint32_t kInfoEntryText = 4;
constexpr uint32_t kChannelKinds = 4;
constexpr uint32_t kChannelDataType = 6;
constexpr uint32_t kChannelEnabled = 8;
constexpr uint32_t kChannelExponent = 16;
constexpr uint32_t kChannelBits = 18;
constexpr uint32_t kChannelPair = 12;
// Entry k of a channel record's scale table starts at 66 + 108 * k, so entry 1 is at 174 and entry
// 3 at 390.
constexpr uint32_t kScaleEntries = 66;
constexpr uint32_t kScaleEntrySize = 108;
constexpr uint32_t kEntryScale = 2;
constexpr uint32_t kEntryLow = 20;
constexpr uint32_t kEntryHigh = 28;
constexpr uint32_t kEntryThird = 36;
constexpr uint16_t kDataTypeHumidity = 2;
constexpr uint16_t kDataTypeTemperature = 8;
constexpr uint16_t kCelsius = 1;
} // namespace type2

// The sensor type code and its subcode field of a table code, as the logger's channel table names them.
void TypeOfTableCode(uint8_t code, uint16_t& typeCode, uint16_t& subcode) {
    // For codes 1 to 4 the subcode field is the code less 1, but the type codes do not follow that
    // order: code 3 gives 19 and code 4 gives 18.
    switch (code) {
    case 1:
        typeCode = 16;
        subcode = 0;
        break;
    case 2:
        typeCode = 17;
        subcode = 1;
        break;
    case 3:
        typeCode = 19;
        subcode = 2;
        break;
    case 4:
        typeCode = 18;
        subcode = 3;
        break;
    // The subcode field is 0 here as for code 1, so only the type code tells the two apart.
    default:
        typeCode = 24;
        subcode = 0;
        break;
    }
}

} // namespace

KelvraImageFile::KelvraImageFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

// Returns 0, the failure value of the methods here, so a caller can report and leave in one
// statement.
int32_t KelvraImageFile::Fail(uint32_t code, uint32_t extended) {
    SetError(code, extended, Path());
    return 0;
}

// Unlike the common CRC-32, neither the start value nor the result is inverted. The result of one
// run can therefore be passed as the start of the next, which gives the checksum of both runs
// joined. With n = 0 the start value comes back unchanged.
uint32_t KelvraImageFile::Crc32(uint32_t start, const uint8_t* bytes, size_t n) {
    static const CrcTable table;
    uint32_t crc = start;
    for (size_t i = 0; i < n; ++i) {
        crc = table.entries[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

// Works in place, modulo 256, with p and q changing after each byte, so a byte's result depends on
// its position in the run. With p = 10 and q = 20, the first byte gets 10 - 1 = 9 added and p and
// q become 9 and 21; the second then has 2 + 21 = 23 taken away. The key itself is not changed,
// and each call starts from it again.
void KelvraImageFile::Unscramble(uint8_t* buffer, size_t n, const Key& key) {
    uint8_t p = key.p;
    uint8_t q = key.q;
    for (size_t at = 0; at < n; ++at) {
        // The position counts from 1 and wraps, so the 256th byte has position 0 and takes the
        // even branch.
        const auto i = static_cast<uint8_t>(at + 1);
        if ((i & 1u) != 0) {
            buffer[at] = static_cast<uint8_t>(buffer[at] + p - i);
        } else {
            buffer[at] = static_cast<uint8_t>(buffer[at] - i - q);
        }
        p = static_cast<uint8_t>(p - i);
        q = static_cast<uint8_t>(q + i);
    }
}

// Day 0 is 1 January 1600. Returns false for 0xFFFFFFFF and for dates after the year 9999, leaving
// the output untouched.
bool KelvraImageFile::DayNumberToDate(uint32_t day, Date& out) {
    if (day == 0xFFFFFFFFu) {
        return false;
    }
    // Days from 1 March 1600, counted in 400-year eras of 146097 days, each starting on 1 March.
    const int64_t shifted = int64_t{day} - 60;
    if (shifted < 0) {
        // January (days 0 to 30) and February (31 to 59) of the leap year 1600.
        out.year = 1600;
        out.month = day < 31 ? 1 : 2;
        out.day = static_cast<uint16_t>(day < 31 ? day + 1 : day - 30);
        return true;
    }
    const int64_t era = shifted / 146097;
    const int64_t dayOfEra = shifted % 146097;
    // Years here begin on 1 March, which puts a leap day at the end of its year. The three
    // corrections take out the leap days before the division by 365. Day 366 gives a shifted day
    // of 306, year 0 of the era, month index 10 and day 1, which is 1 January 1601.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153; // 0 is March
    const int64_t dayOfMonth = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const int64_t year = 1600 + era * 400 + yearOfEra + (month <= 2 ? 1 : 0);
    if (year > 9999) {
        return false;
    }
    out.year = static_cast<uint16_t>(year);
    out.month = static_cast<uint16_t>(month);
    out.day = static_cast<uint16_t>(dayOfMonth);
    return true;
}

bool KelvraImageFile::SecondsToTime(uint32_t seconds, Time& out) {
    // The all-ones value means midnight here, whereas DayNumberToDate refuses it. It must be
    // tested before the range check, which would reject it.
    if (seconds == 0xFFFFFFFFu) {
        out = Time{};
        return true;
    }
    if (seconds >= 86400) {
        return false;
    }
    // 45296 seconds give 12:34:56.
    out.hour = static_cast<uint16_t>(seconds / 3600);
    out.minute = static_cast<uint16_t>(seconds % 3600 / 60);
    out.second = static_cast<uint16_t>(seconds % 60);
    return true;
}

int32_t KelvraImageFile::ReadHeader() {
    uint8_t header[kHeaderSize];
    // A file too short for the header counts as an unknown format, not as a corrupt file.
    if (!Seek(0) || !Read(header, sizeof header)) {
        return Fail(kErrorUnknownFileFormat);
    }
    for (uint32_t i = 0; i < kMagicLength; ++i) {
        if (std::tolower(header[i]) != kMagic[i]) {
            return Fail(kErrorUnknownFileFormat);
        }
    }
    // The version is three digits around the point; anything else is no header of this format.
    const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    if (!digit(header[7]) || header[8] != '.' || !digit(header[9]) || !digit(header[10])) {
        return Fail(kErrorUnknownFileFormat);
    }
    // The text "2.52" becomes 252. Whether that version can be loaded is left to LoadIntoDevice.
    formatVersion_ = 100u * (header[7] - '0') + 10u * (header[9] - '0') + (header[10] - '0');
    return 1;
}

int32_t KelvraImageFile::CheckHeader() {
    uint64_t size = 0;
    // This check does not look at the version range, so a file that passes here can still be
    // refused by LoadIntoDevice.
    if (!Size(size) || size <= 12) {
        return Fail(kErrorUnknownFileFormat);
    }
    return ReadHeader();
}

// A stored record is a 4-byte outer check, n bytes of body and a 4-byte inner check, n + 8 bytes
// in all. Only the outer check is tested here, and the body is left scrambled in the buffer.
int32_t KelvraImageFile::ReadStoredRecord(uint8_t* buffer, uint32_t n) {
    uint8_t outer[4];
    uint8_t inner[4];
    if (!Read(outer, sizeof outer) || !Read(buffer, n) || !Read(inner, sizeof inner)) {
        return Fail(kErrorFileCorrupt);
    }
    if (Crc32(Crc32(0, buffer, n), inner, sizeof inner) != platform::LoadLE32(outer)) {
        return Fail(kErrorFileCorrupt);
    }
    return 1;
}

// Reads the same form as ReadStoredRecord and also unscrambles the body. The outer check covers
// the bytes as stored, the inner one the unscrambled body, so the first can be tested without a
// key.
int32_t KelvraImageFile::ReadRecord(uint8_t* buffer, uint32_t n, int32_t fallback, const Key& key) {
    uint8_t outer[4];
    uint8_t inner[4];
    if (!Read(outer, sizeof outer) || !Read(buffer, n) || !Read(inner, sizeof inner)) {
        return Fail(kErrorFileCorrupt);
    }
    if (Crc32(Crc32(0, buffer, n), inner, sizeof inner) != platform::LoadLE32(outer)) {
        return Fail(kErrorFileCorrupt);
    }
    // The body and its inner check are one run of the scrambler.
    std::vector<uint8_t> run(buffer, buffer + n);
    run.insert(run.end(), inner, inner + sizeof inner);
    Unscramble(run.data(), run.size(), key);
    std::memcpy(buffer, run.data(), n);
    // The outer check has already passed, so a mismatch here points to the key and not to damaged
    // bytes. The caller's fallback is returned without setting an error, and the buffer already
    // holds the unscrambled bytes.
    if (Crc32(0, buffer, n) != platform::LoadLE32(run.data() + n)) {
        return fallback;
    }
    return 1;
}

int32_t KelvraImageFile::LoadIntoDevice(DeviceBase** device, uint32_t) {
    // Cleared before anything can fail, so the caller finds null after every failure.
    if (device != nullptr) {
        *device = nullptr;
    }
    if (device == nullptr) {
        return Fail(kErrorBadArgument);
    }
    if (ReadHeader() == 0) {
        return 0;
    }
    // The readers allocate buffers, strings and device objects. Running out of memory becomes an
    // ordinary error here instead of leaving as an exception.
    try {
        if (formatVersion_ >= 248 && formatVersion_ <= 252) {
            return ReadVersion2(device);
        }
        if (formatVersion_ >= 300 && formatVersion_ <= 305) {
            return ReadVersion3();
        }
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory);
    }
    // Reached for versions outside both ranges, such as 253 or 306.
    return Fail(kErrorFileVersion);
}

// Checks that the records are intact and returns 0 in every case. The error code separates a
// damaged file from an intact one that cannot be decoded.
int32_t KelvraImageFile::ReadVersion3() {
    SetError(kErrorFileCorrupt, 0, Path());
    const Version3Layout* layout = nullptr;
    for (const Version3Layout& candidate : kVersion3Layouts) {
        if (candidate.version == formatVersion_) {
            layout = &candidate;
        }
    }
    uint64_t size = 0;
    if (layout == nullptr || !Size(size) || size < layout->smallest || !Seek(kHeaderSize)) {
        return Fail(kErrorFileCorrupt);
    }
    std::vector<uint8_t> record(layout->mainRecord);
    if (ReadStoredRecord(record.data(), layout->mainRecord) == 0) {
        return 0;
    }
    // The second record overwrites the first in the same buffer. It fits because the shortest main
    // record is 714 bytes, and the first is no longer needed once its check has passed.
    if (formatVersion_ >= 304 && ReadStoredRecord(record.data(), kSecondRecord) == 0) {
        return 0;
    }
    // A sound file: its records are scrambled with a key this library does not hold.
    return Fail(kErrorNotSupported);
}

// Works in two stages: the whole file is read and checked first, then the device is built from the
// decoded values. A bad field found in the first stage therefore never leaves a half-made device
// behind.
int32_t KelvraImageFile::ReadVersion2(DeviceBase** device) {
    SetError(kErrorFileCorrupt, 0, Path());
    const auto corrupt = [this] { return Fail(kErrorFileCorrupt); };
    uint64_t size = 0;
    if (!Size(size) || size < (formatVersion_ == 252 ? kSmallest252 : kSmallestVersion2)) {
        return corrupt();
    }

    // The file's fields, all checked before anything is made of them.
    uint8_t record[KelvraImageHeader::kRecordSize + KelvraImageHeader::kNewer248Tail] = {};
    if (!Seek(kHeaderSize) || !Read(record, KelvraImageHeader::kRecordSize)) {
        return corrupt();
    }
    const bool newer = formatVersion_ != 248 || IsNewerKelvraLayout(record);
    // Version 248 comes in two layouts, told apart by the record's own content. The newer one has
    // a tail that must be read here, or the fields after it would be read from the wrong place.
    // For later versions no tail is read and those bytes stay zero.
    if (formatVersion_ == 248 && newer &&
        !Read(record + KelvraImageHeader::kRecordSize, KelvraImageHeader::kNewer248Tail)) {
        return corrupt();
    }
    std::string password;
    if (formatVersion_ == 252) {
        uint8_t field[KelvraImageHeader::kPasswordFieldSize];
        // The first byte is the password length, checked before it is used to copy from the fixed
        // field.
        if (!Read(field, sizeof field) || field[0] > KelvraImageHeader::kTextLength) {
            return corrupt();
        }
        password.assign(reinterpret_cast<const char*>(field + 1), field[0]);
        // Cuts the password at its first zero byte, even when the stored length is greater.
        password.resize(std::strlen(password.c_str()));
    }
    uint8_t versionBytes[4];
    uint8_t countBytes[2];
    if (!Read(versionBytes, sizeof versionBytes) || !Read(countBytes, sizeof countBytes)) {
        return corrupt();
    }
    const uint32_t readings = platform::LoadLE16(countBytes);
    KelvraImageHeader header;
    std::string why;
    if (!DecodeKelvraImageHeader(record, newer, header, why)) {
        return corrupt();
    }
    // The readings end the file, and fit the logger's readings memory.
    const uint64_t readingBytes = uint64_t{readings} * header.rowBytes;
    // Position() must be taken after all the fields before the readings have been read. The match
    // is exact, so both missing and extra bytes at the end are refused. The limit also keeps the
    // later casts and the bit count small, at most 240000 bits.
    if (readingBytes > kReadingsMemory || readingBytes != size - Position()) {
        return corrupt();
    }
    // A layout-2 logger answers version 2.x; its interval is one its code can hold.
    if (versionBytes[0] != 2 || versionBytes[1] > 15 || !EncodeLoggingInterval(header.intervalSeconds).exact) {
        return corrupt();
    }
    DateTimeValue first{};
    // The time of the first reading is worked out back from the end time, the number of readings
    // and the interval.
    if (!KelvraFirstReading(header.end, readings, header.intervalSeconds, first)) {
        return corrupt();
    }
    std::vector<uint8_t> rows(static_cast<size_t>(readingBytes));
    if (readingBytes != 0 && !Read(rows.data(), static_cast<uint32_t>(readingBytes))) {
        return corrupt();
    }

    // The device, as a type-2 logger of this version would be read.
    std::unique_ptr<DeviceBase> made = DeviceBaseFactory(Connection(), 2);
    if (!made) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    // Both objects have to exist before Model() and State() are asked for below.
    if (made->CreateInfoObject() == 0 || made->CreateModel() == 0) {
        return FailedRead(*this);
    }
    auto* model = dynamic_cast<Type2Model*>(made->Model());
    auto* state = dynamic_cast<Type2DeviceState*>(made->State());
    // The casts give null when the factory's device has a different model or state class, and the
    // code below needs the type-2 ones.
    if (model == nullptr || state == nullptr) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    model->SetVersion(versionBytes[0], versionBytes[1]);
    model->SetIdWord(0);
    model->SetIdentVersion(Type2VersionRecord{2, 52, 0});
    if (!model->FormatFirmwareVersion(nullptr)) {
        return FailedRead(*this);
    }
    SetError(kErrorFileCorrupt, 0, Path());

    // The channels of the table.
    std::vector<Record> channelRecords;
    channelRecords.reserve(kChannelSlots);
    std::vector<void*> channelPointers;
    bool calibrated = false;
    for (uint32_t c = 0; c < header.channelCount; ++c) {
        const KelvraImageChannel& entry = header.channels[c];
        // Of the channels that are not humidity, only those with table code 1 get the temperature
        // kind; the others get kind 25.
        const uint16_t kind = entry.humidity ? kChannelHumidity : (entry.code == 1 ? kChannelTemperature : 25);
        std::unique_ptr<Channel> channel = ChannelFactory(Connection(), kind, 2);
        if (!channel) {
            return Fail(kErrorOutOfMemory);
        }
        if (!channel->SetSubcode(entry.index)) {
            return corrupt();
        }
        uint16_t typeCode = 0;
        uint16_t subcode = 0;
        TypeOfTableCode(entry.code, typeCode, subcode);
        channel->SetTypeCode(typeCode);
        channel->SetSubcodeField(subcode);
        channel->SetBits(8);
        // A second humidity channel gets neither the calibration date nor the points.
        if (entry.humidity && !calibrated) {
            // The first humidity channel holds the sensor's calibration table.
            calibrated = true;
            DateTimeValue date{};
            if (!date.SetFromMinutes(header.calibrationMinutes, 1970)) {
                return corrupt();
            }
            channel->SetCalibrationDate(date);
            for (uint32_t k = 0; k < header.pointCount; ++k) {
                CalibrationPoint point{};
                // Keys and values are stored in tenths, so 113 becomes 11.3. Each point carries a
                // single pair.
                point.key = header.points[k].key / 10.0;
                point.pairCount = 1;
                point.pairs[0].value = header.points[k].value / 10.0;
                point.pairs[0].count = header.points[k].count;
                if (!channel->StorePoint(point)) {
                    return corrupt();
                }
            }
        }
        // Ownership passes to the state here, after the last check that can reject the channel.
        // Until then the unique_ptr frees it on an early return.
        state->SetOwned(c, channel.release());
        state->SetChannelTypeCode(c, typeCode);

        Record& r = channelRecords.emplace_back(kType2ChannelRecordSize);
        const uint16_t dataType = entry.humidity ? type2::kDataTypeHumidity : type2::kDataTypeTemperature;
        r.U16(type2::kChannelKinds, dataType);
        r.U16(type2::kChannelDataType, dataType);
        r.U8(type2::kChannelEnabled, 1);
        r.U16(type2::kChannelExponent, 1);
        r.U16(type2::kChannelBits, 8);
        // A temperature channel followed by a humidity channel is the temperature half of their sensor.
        if (!entry.humidity && c + 1 < header.channelCount && header.channels[c + 1].humidity) {
            r.U16(type2::kChannelPair, 1);
        }
        // A humidity channel uses scale entry 1 and the others entry 3. The limits below are
        // stored in tenths, so 250 becomes 25.0.
        const uint32_t slot = type2::kScaleEntries + type2::kScaleEntrySize * (entry.humidity ? 1 : 3);
        r.U16(slot + type2::kEntryScale, entry.humidity ? 0 : type2::kCelsius);
        r.F64(slot + type2::kEntryLow, entry.low / 10.0);
        r.F64(slot + type2::kEntryHigh, entry.high / 10.0);
        r.F64(slot + type2::kEntryThird, entry.third / 10.0);
    }
    state->SetChannelCount(static_cast<uint16_t>(header.channelCount));
    // Each pointer leads into a record's own buffer, so the records have to stay alive until
    // SetInfo has returned.
    for (Record& r : channelRecords) {
        channelPointers.push_back(r.Get());
    }
    // Counted in bits, as in the SetIdentification call below: 1500 bytes give 12000.
    state->SetMemoryCount(static_cast<uint32_t>(readingBytes * 8));
    if (!password.empty()) {
        state->SetPassword(password.c_str());
    }

    Record about(kAboutSize);
    // Text keeps one byte for the terminator, so the capacity is one more than the serial length
    // to let a full serial through.
    about.Text(type2::kAboutSerial, header.serial, KelvraImageHeader::kSerialLength + 1);
    Record status(kStatusSize);
    status.Date(type2::kStatusClock, header.end);
    status.Text(type2::kStatusTitle, header.texts[0], type2::kStatusTitleCapacity);
    Record settings(kSettingsSize);
    settings.U32(type2::kSettingsInterval, header.intervalSeconds);
    // A file without readings still gives a count of 1 here, while the readings handed over at the
    // end stay empty.
    settings.U32(type2::kSettingsReadings, std::max<uint32_t>(readings, 1));
    settings.Date(type2::kSettingsStart, first);
    settings.U8(type2::kSettingsFlags, header.logging ? 1 : 0);
    Record clock(kClockSize);
    clock.U32(type2::kClockInterval, header.intervalSeconds);
    clock.Date(type2::kClockFirst, first);
    clock.Date(type2::kClockStart, first);
    clock.U8(type2::kClockFlags, header.logging ? 1 : 0);
    Record info(kType2InfoRecordSize);
    info.U32(type2::kInfoType, 2);
    info.U16(type2::kInfoTextCount, 3);
    // A battery value of 0 leaves the field at 0 and avoids a division by zero. A value of 85
    // gives 7.5.
    if (header.battery != 0) {
        info.F64(type2::kInfoBattery, 637.5 / header.battery);
    }
    for (uint32_t k = 0; k < 3; ++k) {
        // The first text went into the status title, so entries 0 to 2 take texts 1 to 3. Their
        // texts start at offsets 24, 156 and 288, with room for 127 characters each.
        info.Text(type2::kInfoEntries + type2::kInfoEntrySize * k + type2::kInfoEntryText, header.texts[k + 1],
                  type2::kInfoEntrySize - type2::kInfoEntryText);
    }

    InformationRequest request;
    request.about = about.Get();
    request.information = status.Get();
    request.memory = settings.Get();
    request.download = clock.Get();
    request.display = info.Get();
    request.channels = channelPointers.empty() ? nullptr : channelPointers.data();
    request.channelCount = static_cast<uint16_t>(channelPointers.size());
    // The encoding picks a sample width for its own counting; the logger reports the one it has, which for
    // these versions is none.
    const uint16_t sampleWidth = model->SampleWidth();
    // SetInfo is called only when QueueStartCommand has succeeded.
    if (made->QueueStartCommand(nullptr) == 0 || made->SetInfo(&request, 1) == 0) {
        return FailedRead(*this);
    }
    model->SetSampleWidth(sampleWidth);
    // The readings memory as the logger holds it.
    if (made->SetIdentification(rows.empty() ? nullptr : rows.data(), 0, static_cast<uint32_t>(readingBytes * 8)) ==
        0) {
        return FailedRead(*this);
    }
    // Clears the corrupt-file error that was set in advance. The caller gets the device only now,
    // after the last step that can fail; before this, the unique_ptr destroys it on every early
    // return.
    SetError(kErrorNone);
    *device = made.release();
    return 1;
}

} // namespace kx
