#include "files/CompactDataFile.h"

#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DateTimeValue.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/InfoRecord.h"
#include "core/base/SystemTime.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "files/HandleFileOrigin.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/TimeZone.h"
#include "platform/WallClock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace kx {

namespace {

constexpr uint32_t kMagicLength = 33;
constexpr uint32_t kMagicField = 64;
constexpr uint64_t kStagingModeOffset = 64;
constexpr uint32_t kStagingFieldsSize = 14;

constexpr uint64_t kHeaderOffset = 80;
constexpr uint32_t kHeaderSize = 170;    // version 2 and above
constexpr uint32_t kOldHeaderSize = 140; // versions 0 and 1
constexpr uint32_t kHeaderSumAt = 166;   // the block's checksum: type 9 over the bytes before it
constexpr uint32_t kOldHeaderSumAt = 136;

// Places in the header block.
constexpr uint32_t kVersionAt = 0;
constexpr uint32_t kCreatorAt = 4;
constexpr uint32_t kWriterAt = 20;
constexpr uint32_t kFlagsAt = 39;
constexpr uint32_t kZoneAt = 140;
constexpr uint32_t kItemGuardAt = 158;

// Places in the file.
constexpr uint64_t kFlagsOffset = kHeaderOffset + kFlagsAt; // 119
constexpr uint64_t kLoadSavePasswordOffset = 120;
constexpr uint64_t kDeletePasswordOffset = 152;
constexpr uint64_t kThirdPasswordOffset = 184;
constexpr uint32_t kPasswordSize = 32;
constexpr uint64_t kCreationOffset = 220; // zone, daylight state, six time words: 18 bytes
constexpr uint32_t kCreationSize = 18;
constexpr uint64_t kItemGuardOffset = kHeaderOffset + kItemGuardAt; // 238
constexpr uint64_t kItemOffsetOffset = 242;
constexpr uint64_t kCountOffset = 250;
constexpr uint64_t kOldCountOffset = 220;
constexpr uint64_t kFirstCycle = 254;
constexpr uint64_t kUpgradeInsertAt = 220;
constexpr uint32_t kUpgradeInsertSize = kHeaderSize - kOldHeaderSize;

// Password flags.
constexpr uint8_t kGuardsDelete = 0x01;
constexpr uint8_t kGuardsLoadSave = 0x02;

// A log-cycle block holds at least its length, its device type and its checksum.
constexpr uint32_t kCycleOverhead = 12;
// One item without its texts: bias, daylight state, six time words, three zero bytes.
constexpr uint32_t kItemFixed = 18;

constexpr uint32_t kLibraryVersion[4] = {2, 5, 53, 1};
constexpr uint32_t kFormatVersion = 3;

// The 316-byte summary record keeps its places.
static_assert(sizeof(KxFileSummary) == KX_FILE_SUMMARY_SIZE);
static_assert(offsetof(KxFileSummary, serialNumber) == 4);
static_assert(offsetof(KxFileSummary, productCode) == 20);
static_assert(offsetof(KxFileSummary, description) == 84);
static_assert(offsetof(KxFileSummary, hardwareVersion) == 212);
static_assert(offsetof(KxFileSummary, instrumentId) == 244);
static_assert(offsetof(KxFileSummary, started) == 276);
static_assert(offsetof(KxFileSummary, finished) == 292);
static_assert(offsetof(KxFileSummary, interval) == 308);
static_assert(offsetof(KxFileSummary, readingCount) == 312);
// The item record takes its natural layout.
static_assert(offsetof(KxFileItem, itemText) == 8);
static_assert(sizeof(KxFileItem) == 48);

// The four stored bytes of a checksum of the type over the bytes.
void StoreSum(uint16_t type, const uint8_t* bytes, uint32_t count, uint8_t* out) {
    Checksum sum(type);
    sum.Reset();
    sum.Update(bytes, count);
    std::memset(out, 0, 4);
    sum.Store(out);
}

bool SumMatches(uint16_t type, const uint8_t* bytes, uint32_t count, const uint8_t* stored) {
    uint8_t computed[4];
    StoreSum(type, bytes, count, computed);
    return std::memcmp(computed, stored, 4) == 0;
}

// The machine's zone now: the bias (UTC minus local standard time, minutes) and the daylight state, 2
// while daylight saving time is in force, 1 in a zone that has it, else 0.
void CurrentZone(int32_t& bias, uint16_t& daylightState) {
    bias = platform::CurrentTimeZoneBias();
    tzset();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    daylightState = local.tm_isdst > 0 ? 2 : daylight != 0 ? 1 : 0;
}

// Year to second of a calendar time as six little-endian u16.
void StoreTime(uint8_t* out, const SystemTime& time) {
    const uint16_t words[6] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
    for (int i = 0; i < 6; ++i) {
        platform::StoreLE16(out + 2 * i, words[i]);
    }
}

SystemTime LoadTime(const uint8_t* in) {
    SystemTime time;
    time.year = platform::LoadLE16(in);
    time.month = platform::LoadLE16(in + 2);
    time.day = platform::LoadLE16(in + 4);
    time.hour = platform::LoadLE16(in + 6);
    time.minute = platform::LoadLE16(in + 8);
    time.second = platform::LoadLE16(in + 10);
    return time;
}

// One item as the record holds it: texts as spans of the record.
struct ParsedItem {
    int32_t bias;
    uint16_t daylightState;
    SystemTime time;
    const char* itemText;
    uint32_t itemLength;
    const char* secondText;
    uint32_t secondLength;
};

// The items of a record's item bytes; false when an item runs past the end or lacks its zero bytes.
bool ParseItems(const uint8_t* bytes, uint32_t count, std::vector<ParsedItem>& items) {
    uint32_t at = 0;
    while (at < count) {
        if (count - at < kItemFixed + 3) {
            return false;
        }
        ParsedItem item;
        item.bias = static_cast<int32_t>(platform::LoadLE32(bytes + at));
        item.daylightState = platform::LoadLE16(bytes + at + 4);
        item.time = LoadTime(bytes + at + 6);
        at += kItemFixed;
        const auto text = [&](const char*& start, uint32_t& length) {
            const void* zero = std::memchr(bytes + at, 0, count - at);
            if (zero == nullptr) {
                return false;
            }
            start = reinterpret_cast<const char*>(bytes + at);
            length = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - (bytes + at));
            at += length + 1;
            return true;
        };
        if (!text(item.itemText, item.itemLength) || !text(item.secondText, item.secondLength) || at >= count ||
            bytes[at] != 0) {
            return false;
        }
        ++at;
        items.push_back(item);
    }
    return true;
}

} // namespace

CompactDataFile::CompactDataFile(ConnectionRecord* connection, const void* saveRecord)
    : FileStream(connection, saveRecord, 0) {}

int32_t CompactDataFile::Fail(uint32_t code, uint32_t extended) {
    SetError(code, extended, Path());
    return 0;
}

bool CompactDataFile::ReadAt(uint64_t offset, void* bytes, uint32_t count) {
    return Seek(offset) && Read(bytes, count);
}

bool CompactDataFile::WriteAt(uint64_t offset, const void* bytes, uint32_t count) {
    return Seek(offset) && Write(bytes, count);
}

bool CompactDataFile::ReadU32At(uint64_t offset, uint32_t& value) {
    uint8_t bytes[4];
    if (!ReadAt(offset, bytes, 4)) {
        return false;
    }
    value = platform::LoadLE32(bytes);
    return true;
}

bool CompactDataFile::WriteU32At(uint64_t offset, uint32_t value) {
    uint8_t bytes[4];
    platform::StoreLE32(bytes, value);
    return WriteAt(offset, bytes, 4);
}

bool CompactDataFile::FileSize(uint64_t& size) {
    return Size(size);
}

uint64_t CompactDataFile::CountOffset() const {
    return formatVersion_ >= 2 ? kCountOffset : kOldCountOffset;
}

uint64_t CompactDataFile::FirstCycleOffset() const {
    return formatVersion_ >= 2 ? kFirstCycle : formatVersion_ == 1 ? kOldCountOffset + 4 : kOldCountOffset;
}

bool CompactDataFile::RewriteHeaderSum() {
    uint8_t block[kHeaderSize];
    if (formatVersion_ >= 2) {
        if (!ReadAt(kHeaderOffset, block, kHeaderSize)) {
            return false;
        }
        StoreSum(9, block, kHeaderSumAt, block + kHeaderSumAt);
        return WriteAt(kHeaderOffset + kHeaderSumAt, block + kHeaderSumAt, 4);
    }
    if (!ReadAt(kHeaderOffset, block, kOldHeaderSize)) {
        return false;
    }
    StoreSum(4, block, kOldHeaderSumAt, block + kOldHeaderSumAt);
    return WriteAt(kHeaderOffset + kOldHeaderSumAt, block + kOldHeaderSumAt, 4);
}

int32_t CompactDataFile::WriteHeader() {
    formatVersion_ = kFormatVersion;
    SetHeaderExtension(static_cast<uint16_t>(formatVersion_));
    RunningChecksum().SetType(9);
    RunningChecksum().Reset();

    uint8_t front[kHeaderOffset] = {};
    std::memcpy(front, kDataFileMagics[0].bytes, kMagicLength);
    // The staging mode (0) and its 14 parameter bytes are zero already.
    uint8_t block[kHeaderSize] = {};
    platform::StoreLE32(block + kVersionAt, kFormatVersion);
    for (int i = 0; i < 4; ++i) {
        platform::StoreLE32(block + kCreatorAt + 4 * i, kLibraryVersion[i]);
        platform::StoreLE32(block + kWriterAt + 4 * i, kLibraryVersion[i]);
    }
    int32_t bias = 0;
    uint16_t daylightState = 0;
    CurrentZone(bias, daylightState);
    SystemTime now;
    platform::UtcTime(now);
    platform::StoreLE32(block + kZoneAt, static_cast<uint32_t>(-bias));
    platform::StoreLE16(block + kZoneAt + 4, daylightState);
    StoreTime(block + kZoneAt + 6, now);
    StoreSum(9, block, kHeaderSumAt, block + kHeaderSumAt);
    uint8_t count[4] = {};
    static_assert(sizeof front == kMagicField + 2 + kStagingFieldsSize);
    return Write(front, sizeof front) && Write(block, sizeof block) && Write(count, sizeof count) ? 1 : 0;
}

int32_t CompactDataFile::CheckHeader() {
    uint16_t stagingMode = 0;
    uint8_t block[kHeaderSize];
    // A file too short for its header is corrupt, whatever the stream recorded on the way.
    if (!ReadAt(kStagingModeOffset, block, 2 + kStagingFieldsSize)) {
        return Fail(kErrorFileCorrupt);
    }
    stagingMode = platform::LoadLE16(block);
    transferMode_ = stagingMode;
    std::memcpy(formatFields_, block + 2, kStagingFieldsSize);
    if (stagingMode != 0) {
        return Fail(kErrorFileVersion);
    }
    uint32_t version = 0;
    if (!ReadU32At(kHeaderOffset, version)) {
        return Fail(kErrorFileCorrupt);
    }
    if (version > kFormatVersion) {
        return Fail(kErrorFileVersion);
    }
    formatVersion_ = version;
    SetHeaderExtension(static_cast<uint16_t>(version));
    RunningChecksum().SetType(version == kFormatVersion ? 9 : 4);
    RunningChecksum().Reset();

    const uint32_t size = version >= 2 ? kHeaderSize : kOldHeaderSize;
    if (!ReadAt(kHeaderOffset, block, size)) {
        return Fail(kErrorFileCorrupt);
    }
    // A wrong header checksum is a corrupt file, told as such.
    if (!SumMatches(version >= 2 ? 9 : 4, block, size - 4, block + size - 4)) {
        return Fail(kErrorFileCorrupt);
    }
    return 1;
}

bool CompactDataFile::FindCycle(uint32_t logCycle, uint64_t& start, uint32_t& length) {
    uint64_t size = 0;
    if (!FileSize(size)) {
        return false;
    }
    const auto missing = [this, logCycle] {
        Fail(kErrorLogCycleMissing, logCycle);
        return false;
    };
    uint64_t at = FirstCycleOffset();
    if (formatVersion_ != 0) {
        uint32_t count = 0;
        if (!ReadU32At(CountOffset(), count)) {
            return missing();
        }
        if (logCycle >= count) {
            return missing();
        }
        for (uint32_t i = 0; i < logCycle; ++i) {
            uint32_t skip = 0;
            // A zero length ends the chain; a length beyond the file's end leaves no next block.
            if (at + 4 > size || !ReadU32At(at, skip) || skip < kCycleOverhead || skip > size - at) {
                return missing();
            }
            at += skip;
        }
    }
    if (at + 4 > size || !ReadU32At(at, length) || length == 0) {
        return missing();
    }
    if (length < kCycleOverhead || length > size - at) {
        Fail(kErrorFileCorrupt);
        return false;
    }
    start = at;
    return true;
}

int32_t CompactDataFile::LoadIntoDevice(DeviceBase** device, uint32_t logCycle) {
    if (device != nullptr) {
        *device = nullptr;
    }
    SetError(kErrorNone);
    if (device == nullptr) {
        return Fail(kErrorBadArgument);
    }
    uint64_t start = 0;
    uint32_t length = 0;
    if (!FindCycle(logCycle, start, length)) {
        return 0;
    }
    if (!Seek(start + 4)) {
        return FailedRead(*this);
    }
    RunningChecksum().Reset();
    uint32_t deviceType = 0;
    ReadU32(&deviceType);
    if (PendingError(Connection()) != kErrorNone) {
        return FailedRead(*this);
    }
    std::unique_ptr<DeviceBase> made = DeviceBaseFactory(Connection(), deviceType);
    if (!made) {
        return Fail(kErrorUnknownFileFormat);
    }
    // The device is the caller's only once every check below has passed.
    if (made->LoadFromStream(*this) == 0) {
        return FailedRead(*this);
    }
    // The device data must end where the block's checksum begins.
    const uint64_t sumAt = start + length - 4;
    if (Position() != sumAt) {
        return Fail(kErrorFileCorrupt);
    }
    Checksum computed = RunningChecksum();
    uint8_t expected[4] = {};
    computed.Store(expected);
    uint8_t stored[4];
    if (!Read(stored, 4)) {
        return FailedRead(*this);
    }
    if ((GetOptionsSettings().lib.flags & 1) != 0 && std::memcmp(expected, stored, 4) != 0) {
        return Fail(kErrorFileCorrupt);
    }
    *device = made.release();
    return 1;
}

int32_t CompactDataFile::SaveFromDevice(DeviceBase* device) {
    if (device == nullptr) {
        return 0;
    }
    // Appending is defined for the version this library writes: older files keep what they hold.
    if (formatVersion_ != kFormatVersion) {
        return Fail(kErrorFileVersion);
    }
    uint64_t start = 0;
    uint32_t count = 0;
    if (!FileSize(start) || !ReadU32At(kCountOffset, count)) {
        return 0;
    }
    // On failure the partial block goes; the reason stays recorded: the stream's own, else the one the
    // device recorded in its connection.
    const auto cutBack = [this, start, device] {
        ConnectionRecord* source = Connection();
        if (PendingError(source) == kErrorNone && PendingError(device->Owner()) != kErrorNone) {
            source = device->Owner();
        }
        const uint32_t code = PendingError(source);
        const bool valid = source != nullptr && !IsInvalidContext(source);
        const uint32_t extended = valid ? source->extendedError : 0;
        const std::string context = valid ? std::string(source->errorContext) : std::string();
        Truncate(start);
        SetError(code != kErrorNone ? code : kErrorGeneral, extended, context.empty() ? Path() : context.c_str());
        return 0;
    };
    if (!Seek(start)) {
        return 0;
    }
    WriteU32(0);
    uint8_t version[KX_VERSION_RECORD_SIZE] = {};
    platform::StoreLE32(version, KX_VERSION_RECORD_SIZE);
    if (PendingError(Connection()) != kErrorNone || device->GetVersionInfo(version, 0) == 0) {
        return cutBack();
    }
    if (!Seek(start + 4)) {
        return cutBack();
    }
    RunningChecksum().Reset();
    DeviceModel* model = device->Model();
    const uint32_t deviceType = (model != nullptr ? model->GetTypeCode() : platform::LoadLE32(version + 4)) & ~0x10000u;
    WriteU32(deviceType);
    if (PendingError(Connection()) != kErrorNone || device->SaveToStream(*this) == 0 ||
        PendingError(Connection()) != kErrorNone) {
        return cutBack();
    }
    Checksum finished = RunningChecksum();
    uint8_t sum[4] = {};
    finished.Store(sum);
    if (!Write(sum, 4)) {
        return cutBack();
    }
    const uint64_t length = Position() - start;
    if (length > 0xFFFFFFFFu) {
        SetError(kErrorFileCorrupt, 0, Path());
        return cutBack();
    }
    // The count and the last writer: a failure here fails the save too, and takes the block back out.
    uint8_t block[kHeaderSize];
    if (!WriteU32At(start, static_cast<uint32_t>(length)) || !WriteU32At(kCountOffset, count + 1) ||
        !ReadAt(kHeaderOffset, block, kHeaderSize)) {
        WriteU32At(kCountOffset, count);
        return cutBack();
    }
    for (int i = 0; i < 4; ++i) {
        platform::StoreLE32(block + kWriterAt + 4 * i, kLibraryVersion[i]);
    }
    StoreSum(9, block, kHeaderSumAt, block + kHeaderSumAt);
    if (!WriteAt(kHeaderOffset, block, kHeaderSize)) {
        WriteU32At(kCountOffset, count);
        return cutBack();
    }
    return 1;
}

bool CompactDataFile::UpgradeToVersion2() {
    uint64_t size = 0;
    if (!FileSize(size)) {
        return false;
    }
    if (size <= 227 || size > 0xFFFFFFFFu - 64) {
        Fail(kErrorFileAccess);
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        SetError(kErrorOutOfMemory, static_cast<uint32_t>(size));
        return false;
    }
    if (!ReadAt(0, bytes.data(), static_cast<uint32_t>(size))) {
        Fail(kErrorFileAccess);
        return false;
    }
    // The header block grows by 30 zero bytes in front of the count; a version-0 file, which has no count,
    // gets a count of 1 for its single cycle, so that the cycle does not take the count's place.
    std::vector<uint8_t> inserted(kUpgradeInsertSize, 0);
    if (formatVersion_ == 0) {
        inserted.resize(kUpgradeInsertSize + 4, 0);
        platform::StoreLE32(inserted.data() + kUpgradeInsertSize, 1);
    }
    try {
        bytes.insert(bytes.begin() + kUpgradeInsertAt, inserted.begin(), inserted.end());
    } catch (const std::bad_alloc&) {
        SetError(kErrorOutOfMemory, static_cast<uint32_t>(size));
        return false;
    }
    platform::StoreLE32(bytes.data() + kHeaderOffset + kVersionAt, 2);
    StoreSum(9, bytes.data() + kHeaderOffset, kHeaderSumAt, bytes.data() + kHeaderOffset + kHeaderSumAt);
    if (!WriteAt(0, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        return false;
    }
    formatVersion_ = 2;
    SetHeaderExtension(2);
    return true;
}

CompactDataFile::ItemRecord CompactDataFile::ReadItemRecord(std::vector<uint8_t>& record) {
    record.clear();
    // Every failure names the file.
    const auto failed = [this] {
        FailedRead(*this);
        return ItemRecord::Failed;
    };
    uint32_t offset = 0;
    if (!ReadU32At(kItemOffsetOffset, offset)) {
        return failed();
    }
    if (offset < kFirstCycle) {
        return ItemRecord::None;
    }
    uint64_t size = 0;
    if (!FileSize(size)) {
        return failed();
    }
    uint32_t guard = 0;
    uint32_t length = 0;
    if (offset > size || size - offset < 8 || !ReadU32At(offset, guard) || !ReadU32At(offset + 4, length)) {
        Fail(kErrorFileCorrupt);
        return ItemRecord::Failed;
    }
    if (guard != 0) {
        Fail(kErrorFileVersion);
        return ItemRecord::Failed;
    }
    // The length comes from the file: it must fit in what follows it before anything is allocated.
    if (length < 4 || length > size - offset - 8) {
        Fail(kErrorFileCorrupt);
        return ItemRecord::Failed;
    }
    try {
        record.resize(length);
    } catch (const std::bad_alloc&) {
        SetError(kErrorOutOfMemory, length);
        return ItemRecord::Failed;
    }
    if (!Read(record.data(), length)) {
        return failed();
    }
    if (!SumMatches(9, record.data(), length - 4, record.data() + length - 4)) {
        Fail(kErrorChecksum);
        return ItemRecord::Failed;
    }
    return ItemRecord::Present;
}

bool CompactDataFile::WriteItemRecord(const std::vector<uint8_t>& record) {
    uint32_t offset = 0;
    uint64_t size = 0;
    if (!ReadU32At(kItemOffsetOffset, offset) || !FileSize(size)) {
        return false;
    }
    // In place only when the old record is the last thing in the file; anything else is left as it is and
    // the record goes to the end.
    bool inPlace = false;
    if (offset >= kFirstCycle && offset <= size && size - offset >= 8) {
        uint32_t oldLength = 0;
        inPlace = ReadU32At(offset + 4, oldLength) && size - offset - 8 == oldLength;
    }
    if (!inPlace) {
        if (size > 0xFFFFFFFFu - 8 - record.size()) {
            Fail(kErrorFileCorrupt);
            return false;
        }
        offset = static_cast<uint32_t>(size);
    }
    if (!WriteU32At(offset, 0) || !WriteU32At(offset + 4, static_cast<uint32_t>(record.size())) ||
        !Write(record.data(), static_cast<uint32_t>(record.size()))) {
        return false;
    }
    if (inPlace && !Truncate(offset + 8 + record.size())) {
        return false;
    }
    return WriteU32At(kItemOffsetOffset, offset) && RewriteHeaderSum();
}

int32_t CompactDataFile::AddItem(const char* itemText, const char* secondText) {
    if (formatVersion_ < 2 && !UpgradeToVersion2()) {
        return 0;
    }
    int32_t bias = 0;
    uint16_t daylightState = 0;
    CurrentZone(bias, daylightState);
    SystemTime now;
    platform::UtcTime(now);

    uint32_t guard = 0;
    if (!ReadU32At(kItemGuardOffset, guard)) {
        return 0;
    }
    if (guard != 0) {
        return Fail(kErrorFileVersion);
    }
    std::vector<uint8_t> record;
    if (ReadItemRecord(record) == ItemRecord::Failed) {
        return 0;
    }
    try {
        // The items without their checksum, the new item, a new checksum.
        std::vector<uint8_t> items(record.begin(), record.end() - (record.empty() ? 0 : 4));
        uint8_t fixed[kItemFixed] = {};
        platform::StoreLE32(fixed, static_cast<uint32_t>(bias));
        platform::StoreLE16(fixed + 4, daylightState);
        StoreTime(fixed + 6, now);
        items.insert(items.end(), fixed, fixed + kItemFixed);
        const std::string first = itemText != nullptr ? itemText : "";
        const std::string second = secondText != nullptr ? secondText : "";
        items.insert(items.end(), first.begin(), first.end());
        items.push_back(0);
        items.insert(items.end(), second.begin(), second.end());
        items.push_back(0);
        items.push_back(0);
        if (items.size() > 0x7FFFFFF0u) {
            return Fail(kErrorBadArgument);
        }
        uint8_t sum[4];
        StoreSum(9, items.data(), static_cast<uint32_t>(items.size()), sum);
        items.insert(items.end(), sum, sum + 4);
        return WriteItemRecord(items) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        SetError(kErrorOutOfMemory, static_cast<uint32_t>(record.size() + 64));
        return 0;
    }
}

int32_t CompactDataFile::GetItems(void* buffer, uint32_t* count, uint32_t* size) {
    if (count == nullptr || size == nullptr) {
        return Fail(kErrorBadArgument);
    }
    *count = 0;
    const uint32_t room = *size;
    *size = 0;
    if (formatVersion_ < 2) {
        return 1;
    }
    std::vector<uint8_t> record;
    const ItemRecord found = ReadItemRecord(record);
    if (found != ItemRecord::Present) {
        return 0;
    }
    std::vector<ParsedItem> items;
    if (!ParseItems(record.data(), static_cast<uint32_t>(record.size() - 4), items)) {
        return Fail(kErrorFileCorrupt);
    }
    uint64_t needed = static_cast<uint64_t>(items.size()) * KX_FILE_ITEM_SIZE;
    for (const ParsedItem& item : items) {
        needed += item.itemLength + 1 + item.secondLength + 1;
    }
    if (needed > 0xFFFFFFFFu) {
        return Fail(kErrorFileCorrupt);
    }
    if (buffer == nullptr || room < needed) {
        *size = static_cast<uint32_t>(needed);
        return 1;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    char* texts = reinterpret_cast<char*>(out + items.size() * KX_FILE_ITEM_SIZE);
    const auto place = [&texts](const char* text, uint32_t length) -> char* {
        char* at = texts;
        std::memcpy(at, text, length);
        at[length] = '\0';
        texts += length + 1;
        return length != 0 ? at : nullptr;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const ParsedItem& item = items[i];
        KxFileItem entry{};
        entry.size = KX_FILE_ITEM_SIZE;
        entry.itemText = place(item.itemText, item.itemLength);
        entry.secondText = place(item.secondText, item.secondLength);
        entry.timeZoneBias = item.bias;
        entry.daylightState = item.daylightState;
        entry.time = KxDateTime{item.time.year,   item.time.month,  0, item.time.day, item.time.hour,
                                item.time.minute, item.time.second, 0};
        // The caller's buffer need not be aligned for the record.
        std::memcpy(out + i * KX_FILE_ITEM_SIZE, &entry, sizeof entry);
    }
    *count = static_cast<uint32_t>(items.size());
    *size = static_cast<uint32_t>(needed);
    return 1;
}

int32_t CompactDataFile::BindToHandle(DeviceHandle* handle) {
    if (formatVersion_ < 2) {
        return 1;
    }
    std::vector<uint8_t> record;
    if (ReadItemRecord(record) != ItemRecord::Present) {
        return 0;
    }
    uint8_t creation[kCreationSize];
    if (!ReadAt(kCreationOffset, creation, kCreationSize)) {
        return FailedRead(*this);
    }
    try {
        SetHandleFileItems(handle, record.data(), static_cast<uint32_t>(record.size()));
        SetHandleCreationTime(handle, LoadTime(creation + 6), static_cast<int32_t>(platform::LoadLE32(creation)),
                              platform::LoadLE16(creation + 4));
    } catch (const std::bad_alloc&) {
        SetError(kErrorOutOfMemory, static_cast<uint32_t>(record.size()));
        return 0;
    }
    return 1;
}

int32_t CompactDataFile::AfterSave(DeviceHandle* handle) {
    HandleFileOrigin origin;
    if (!GetHandleFileOrigin(handle, origin)) {
        return 0;
    }
    bool written = false;
    if (origin.items != nullptr && origin.itemLength >= 4) {
        if (formatVersion_ < 2 && !UpgradeToVersion2()) {
            return 0;
        }
        const std::vector<uint8_t> record(origin.items, origin.items + origin.itemLength);
        if (!WriteItemRecord(record)) {
            return 0;
        }
        written = true;
    }
    // The creation time has its place at 220 from version 2 on; in an older file that place holds the count
    // or the first log cycle, so an older file without items keeps what it holds.
    if (origin.creationTime != nullptr && formatVersion_ >= 2) {
        uint8_t creation[kCreationSize];
        platform::StoreLE32(creation, static_cast<uint32_t>(origin.creationTimeZone));
        platform::StoreLE16(creation + 4, origin.creationDaylightState);
        StoreTime(creation + 6, *origin.creationTime);
        if (!WriteAt(kCreationOffset, creation, kCreationSize)) {
            return 0;
        }
        written = true;
    }
    if (written && !RewriteHeaderSum()) {
        return 0;
    }
    return 1;
}

int32_t CompactDataFile::Unlock(const char* password, uint32_t access) {
    uint64_t field = 0;
    if ((access & 2) != 0) {
        field = kLoadSavePasswordOffset;
    } else if ((access & 1) != 0) {
        field = kDeletePasswordOffset;
    } else {
        SetError(kErrorPasswordCorrupt);
        return 0;
    }
    uint8_t flags = 0;
    if (!ReadAt(kFlagsOffset, &flags, 1)) {
        return Fail(kErrorFileAccess);
    }
    // Only the flag of the password that guards this access counts: a delete password alone must not make
    // a save (access 3) ask for the load-and-save password, which nobody set.
    if ((flags & ((access & 2) != 0 ? kGuardsLoadSave : kGuardsDelete)) == 0) {
        return 1;
    }
    if (password == nullptr) {
        SetError(kErrorPasswordCorrupt);
        return 0;
    }
    char stored[kPasswordSize + 1] = {};
    if (!ReadAt(field, stored, kPasswordSize)) {
        return Fail(kErrorFileAccess);
    }
    return std::strcmp(stored, password) == 0 ? 1 : 0;
}

int32_t CompactDataFile::SetPassword(const char* password, uint32_t which) {
    if ((which & 3) == 0) {
        return 1;
    }
    uint8_t flags = 0;
    if (!ReadAt(kFlagsOffset, &flags, 1)) {
        return Fail(kErrorFileAccess);
    }
    uint8_t field[kPasswordSize] = {};
    if (password != nullptr) {
        std::memcpy(field, password, strnlen(password, kPasswordSize));
    }
    const auto set = [&flags, password](uint8_t bit) {
        flags = password != nullptr ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit);
    };
    // A load-and-save password guards deleting too, so both its flags and both its fields are set. A
    // delete password guards deleting alone: it never sets the load-and-save flag, whose field it does not
    // write (that would lock loading behind a password nobody set).
    if ((which & 2) != 0) {
        set(kGuardsLoadSave | kGuardsDelete);
        if (!WriteAt(kLoadSavePasswordOffset, field, kPasswordSize)) {
            return 0;
        }
    }
    if (!WriteAt(kDeletePasswordOffset, field, kPasswordSize)) {
        return 0;
    }
    if ((which & 1) != 0) {
        set(kGuardsDelete);
        if (!WriteAt(kThirdPasswordOffset, field, kPasswordSize)) {
            return 0;
        }
    }
    if (!WriteAt(kFlagsOffset, &flags, 1)) {
        return 0;
    }
    // The flags and passwords lie inside the header block, whose checksum follows them.
    return RewriteHeaderSum() ? 1 : 0;
}

int32_t CompactDataFile::GetAttributes(FileAttributes* attributes) {
    if (attributes == nullptr) {
        return 0;
    }
    uint32_t count = 1;
    if (formatVersion_ != 0 && !ReadU32At(CountOffset(), count)) {
        return Fail(kErrorFileAccess);
    }
    uint8_t flags = 0;
    if (!ReadAt(kFlagsOffset, &flags, 1)) {
        return Fail(kErrorFileAccess);
    }
    attributes->flags = static_cast<uint16_t>((attributes->flags & 0xFF80u) | (IsProtected(0, 0) & 1));
    attributes->reserved = 32;
    attributes->kind = GetKind();
    attributes->one = count;
    return 1;
}

int32_t CompactDataFile::DeleteLogCycle(uint32_t logCycle) {
    if (formatVersion_ == 0) {
        return Fail(kErrorFileVersion);
    }
    uint64_t start = 0;
    uint32_t length = 0;
    uint32_t count = 0;
    uint64_t size = 0;
    if (!FindCycle(logCycle, start, length) || !ReadU32At(CountOffset(), count) || !FileSize(size)) {
        return 0;
    }
    std::vector<uint8_t> rest;
    try {
        rest.resize(size - start - length);
    } catch (const std::bad_alloc&) {
        SetError(kErrorOutOfMemory, static_cast<uint32_t>(size - start - length));
        return 0;
    }
    // The blocks after the cycle (and the file-item record) move up over it; the file ends that much sooner.
    if ((!rest.empty() && !ReadAt(start + length, rest.data(), static_cast<uint32_t>(rest.size()))) ||
        (!rest.empty() && !WriteAt(start, rest.data(), static_cast<uint32_t>(rest.size()))) ||
        !Truncate(size - length) || !WriteU32At(CountOffset(), count - 1)) {
        return 0;
    }
    if (formatVersion_ >= 2) {
        uint32_t offset = 0;
        if (!ReadU32At(kItemOffsetOffset, offset)) {
            return 0;
        }
        if (offset >= kFirstCycle && offset > start) {
            if (!WriteU32At(kItemOffsetOffset, offset - length) || !RewriteHeaderSum()) {
                return 0;
            }
        }
    }
    return 1;
}

int32_t CompactDataFile::GetSummary(void* summary) {
    if (summary == nullptr) {
        return 0;
    }
    KxFileSummary result{};
    std::memset(summary, 0, KX_FILE_SUMMARY_SIZE);
    ConnectionRecord* connection = Connection();
    if (connection == nullptr || IsInvalidContext(connection)) {
        return 0;
    }
    // The load runs with the connection's temporary access word: the normal word with every right raised.
    const uint16_t selector = connection->accessSelector;
    const uint32_t temporary = connection->accessWords[3];
    connection->accessWords[3] = connection->accessWords[2] | 0x441u;
    connection->accessSelector |= kAccessSelectTemporary;
    DeviceBase* loaded = nullptr;
    const int32_t ok = LoadIntoDevice(&loaded, 0);
    std::unique_ptr<DeviceBase> device(loaded);
    connection->accessWords[3] = temporary;
    connection->accessSelector = selector;
    if (ok == 0) {
        return 0;
    }
    uint8_t version[KX_VERSION_RECORD_SIZE] = {};
    platform::StoreLE32(version, KX_VERSION_RECORD_SIZE);
    if (device->GetVersionInfo(version, 0) == 0) {
        return 0;
    }
    result.deviceType = platform::LoadLE32(version + 4);
    // Serial number, description, interval and number of readings as the device's save recorded them in
    // the head of its data.
    uint64_t start = 0;
    uint32_t length = 0;
    DeviceStreamHeader header;
    if (!FindCycle(0, start, length) || !Seek(start + 8) || !header.Read(*this)) {
        return 0;
    }
    std::memcpy(result.serialNumber, header.serial, std::min(sizeof result.serialNumber - 1, sizeof header.serial));
    std::memcpy(result.description, header.description,
                std::min(sizeof result.description - 1, sizeof header.description));
    result.interval = header.interval;
    result.readingCount = header.readingCount;
    if (DeviceModel* model = device->Model()) {
        model->GetVersionText(result.hardwareVersion, sizeof result.hardwareVersion);
    }
    {
        // The product code is the model name of the device's information header (from byte 196 in the
        // 264-byte form every family fills); a type-4 logger's information record holds its instrument ID
        // (32 bytes from byte 20). A device that cannot describe itself leaves both empty.
        constexpr uint32_t kModelName = 196;
        constexpr uint32_t kInstrumentId = 20;
        constexpr uint32_t kInstrumentIdSize = 32;
        uint8_t information[kInformationRecordSize] = {};
        platform::StoreLE32(information, kInformationRecordSize);
        InfoRecordPtr record;
        InformationRequest request;
        request.information = information;
        if (result.deviceType == 4 && AllocInfoRecord(connection, record, 4) && record &&
            record->size >= kInstrumentId + kInstrumentIdSize) {
            request.display = record.get();
        }
        if (device->GetInfo(&request, 0) != 0) {
            std::memcpy(result.productCode, information + kModelName,
                        std::min<size_t>(sizeof result.productCode - 1, kInformationRecordSize - kModelName));
            if (request.display != nullptr) {
                std::memcpy(result.instrumentId, reinterpret_cast<const uint8_t*>(record.get()) + kInstrumentId,
                            std::min<size_t>(sizeof result.instrumentId - 1, kInstrumentIdSize));
            }
        }
    }
    if (result.deviceType != 7) {
        // The loggers: the log record that the loaded device fills (56 bytes: u32 readings per channel at 12,
        // u32 interval in seconds at 16, the time of the oldest reading held at 20) gives the count, the
        // interval and the first reading; the last lies (count - 1) intervals after it. The stream header's
        // summary cannot serve here: it is taken from the record at other places. A device that cannot
        // describe itself keeps what the header says, without times.
        uint8_t download[kDownloadRecordSize] = {};
        platform::StoreLE32(download, kDownloadRecordSize);
        InformationRequest request;
        request.download = download;
        if (device->GetInfo(&request, 0) != 0) {
            result.readingCount = platform::LoadLE32(download + 12);
            result.interval = platform::LoadLE32(download + 16);
            DateTimeValue first{};
            std::memcpy(&first, download + 20, sizeof first);
            if (first.year != 0) {
                result.started =
                    KxDateTime{first.year, first.month, 0, first.day, first.hour, first.minute, first.second, 0};
                const int64_t span = result.readingCount > 0 ? (int64_t{result.readingCount} - 1) * result.interval : 0;
                DateTimeValue last = first;
                if (span <= INT32_MAX && last.AddSeconds(static_cast<int32_t>(span))) {
                    result.finished =
                        KxDateTime{last.year, last.month, 0, last.day, last.hour, last.minute, last.second, 0};
                }
            }
        }
    }
    if (result.deviceType == 7) {
        // The thermometer's readings group: the first and last reading taken and how many there are. The first
        // read answers the bytes the group needs (its count comes only with the records), the second the
        // records. A device that cannot list its readings keeps the count its save recorded, and no times.
        ExtendedInfoRequest request;
        request.modelId = 7;
        request.selector = 2;
        request.kind = 1;
        if (device->GetExtendedInfo(&request, 0) != 0 && request.sizeNeeded >= sizeof(KxReadingRecord) &&
            request.sizeNeeded <= (64u << 20)) {
            std::vector<uint8_t> buffer;
            try {
                buffer.resize(request.sizeNeeded);
            } catch (const std::bad_alloc&) {
                SetError(kErrorOutOfMemory, request.sizeNeeded);
                return 0;
            }
            request.buffer = buffer.data();
            request.bufferSize = request.sizeNeeded;
            if (device->GetExtendedInfo(&request, 0) != 0 && request.entryCount != 0 &&
                request.entryCount <= buffer.size() / sizeof(KxReadingRecord)) {
                KxReadingRecord first;
                KxReadingRecord last;
                std::memcpy(&first, buffer.data(), sizeof first);
                std::memcpy(&last, buffer.data() + (request.entryCount - 1) * sizeof last, sizeof last);
                result.started = first.time;
                result.finished = last.time;
                result.readingCount = request.entryCount;
            }
        }
    }
    result.serialNumber[sizeof result.serialNumber - 1] = '\0';
    result.description[sizeof result.description - 1] = '\0';
    result.hardwareVersion[sizeof result.hardwareVersion - 1] = '\0';
    result.productCode[sizeof result.productCode - 1] = '\0';
    result.instrumentId[sizeof result.instrumentId - 1] = '\0';
    std::memcpy(summary, &result, sizeof result);
    return 1;
}

} // namespace kx
