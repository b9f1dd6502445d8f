/*
 * Keeps one device's saved data in a file behind a fixed 134-byte header, and makes the device
 * again from it. WriteHeader lays down the header. SaveFromDevice then puts the device type, the
 * device's own data and a checksum after it. CheckHeader judges the header before LoadIntoDevice
 * builds a device of the stored type. Unlock and SetPassword work directly on the flags and
 * password inside the header block. The stream's running checksum is shared by saving and loading,
 * which both reset it just before the device type word, so that it covers that word and the data.
 */
#include "files/TemplateDataFile.h"

#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <memory>

namespace kx {

namespace {

constexpr uint32_t kMagicLength = 34;
// The 2-byte mode at 64 and the 14 bytes after it end at 80, exactly where the header block
// starts.
constexpr uint64_t kStagingModeOffset = 64;
constexpr uint32_t kStagingFieldsSize = 14;
constexpr uint64_t kHeaderOffset = 80;
constexpr uint32_t kHeaderSize = 54;
// The checksum takes the last four bytes of the block, 50 to 53, and covers the 50 before them.
constexpr uint32_t kHeaderSumAt = 50;
constexpr uint32_t kVersionAt = 4;
constexpr uint32_t kFlagsAt = 20;
constexpr uint32_t kPasswordAt = 22;
constexpr uint64_t kFlagsOffset = kHeaderOffset + kFlagsAt;       // 100
constexpr uint64_t kPasswordOffset = kHeaderOffset + kPasswordAt; // 102
constexpr uint64_t kDeviceOffset = kHeaderOffset + kHeaderSize;   // 134
constexpr uint16_t kGuardsLoadSave = 0x0002;
constexpr uint32_t kLibraryVersion[4] = {2, 5, 53, 1};
constexpr uint32_t kVersionRecordSize = KX_VERSION_RECORD_SIZE;

static_assert(kPasswordAt + TemplateDataFile::kMaxPasswordLength == kHeaderSumAt,
              "the password ends where the header checksum begins");

// The sum is finished before out is touched, so out may directly follow the summed bytes, as it
// does inside the header block.
void StoreSum(const uint8_t* bytes, uint32_t count, uint8_t* out) {
    Checksum sum(4);
    sum.Reset();
    sum.Update(bytes, count);
    std::memset(out, 0, 4);
    sum.Store(out);
}

} // namespace

TemplateDataFile::TemplateDataFile(ConnectionRecord* connection, const void* saveRecord)
    : FileStream(connection, saveRecord, 0) {}

int32_t TemplateDataFile::Fail(uint32_t code, uint32_t extended) {
    SetError(code, extended, Path());
    return 0;
}

// A failed seek skips the read, so bytes are never taken from a wrong place.
bool TemplateDataFile::ReadAt(uint64_t offset, void* bytes, uint32_t count) {
    return Seek(offset) && Read(bytes, count);
}

bool TemplateDataFile::WriteAt(uint64_t offset, const void* bytes, uint32_t count) {
    return Seek(offset) && Write(bytes, count);
}

// Writes 80 + 54 = 134 bytes from the current position without seeking, so the stream must stand
// at the start of the file. What is not set stays zero: the staging mode, the format word, the
// flags and the password, which makes a new file unguarded.
int32_t TemplateDataFile::WriteHeader() {
    templateWord_ = 0;
    RunningChecksum().SetType(4);
    RunningChecksum().Reset();
    uint8_t front[kHeaderOffset] = {};
    std::memcpy(front, kDataFileMagics[5].bytes, kMagicLength);
    uint8_t block[kHeaderSize] = {};
    for (int i = 0; i < 4; ++i) {
        platform::StoreLE32(block + kVersionAt + 4 * i, kLibraryVersion[i]);
    }
    StoreSum(block, kHeaderSumAt, block + kHeaderSumAt);
    return Write(front, sizeof front) && Write(block, sizeof block) ? 1 : 0;
}

// The order decides which error a bad file gives: first the staging mode, then the format word,
// and the checksum last.
int32_t TemplateDataFile::CheckHeader() {
    uint8_t staging[2 + kStagingFieldsSize];
    if (!ReadAt(kStagingModeOffset, staging, sizeof staging)) {
        return Fail(kErrorFileCorrupt);
    }
    transferMode_ = platform::LoadLE16(staging);
    std::memcpy(formatFields_, staging + 2, kStagingFieldsSize);
    if (transferMode_ != 0) {
        return Fail(kErrorFileVersion);
    }
    uint8_t block[kHeaderSize];
    // Only the format word is read at first, so a file of another format is told as a version
    // error even when the rest of its block is cut short or laid out differently.
    if (!ReadAt(kHeaderOffset, block, 4)) {
        return Fail(kErrorFileCorrupt);
    }
    templateWord_ = platform::LoadLE32(block);
    if (templateWord_ != 0) {
        return Fail(kErrorFileVersion);
    }
    RunningChecksum().SetType(4);
    RunningChecksum().Reset();
    if (!ReadAt(kHeaderOffset, block, kHeaderSize)) {
        return Fail(kErrorFileCorrupt);
    }
    uint8_t computed[4];
    StoreSum(block, kHeaderSumAt, computed);
    // A wrong header checksum is a corrupt file, told as such.
    if (std::memcmp(computed, block + kHeaderSumAt, 4) != 0) {
        return Fail(kErrorFileCorrupt);
    }
    return 1;
}

// A wrong password answers 0 without recording an error here, unlike a missing one. With flags
// 0x0002, access 0x0001 passes without a password and access 0x0002 needs one.
int32_t TemplateDataFile::Unlock(const char* password, uint32_t access) {
    uint8_t flags[2];
    if (!ReadAt(kFlagsOffset, flags, 2)) {
        return Fail(kErrorFileAccess);
    }
    if ((platform::LoadLE16(flags) & access) == 0) {
        return 1;
    }
    if (password == nullptr) {
        return Fail(kErrorPasswordCorrupt);
    }
    // One byte longer than the field and zeroed, so a password of the full 28 characters still
    // ends in a zero for strcmp.
    char stored[kMaxPasswordLength + 1] = {};
    if (!ReadAt(kPasswordOffset, stored, kMaxPasswordLength)) {
        return Fail(kErrorFileAccess);
    }
    return std::strcmp(stored, password) == 0 ? 1 : 0;
}

int32_t TemplateDataFile::SetPassword(const char* password, uint32_t which) {
    if (which == 0) {
        return 1;
    }
    uint8_t block[kHeaderSize];
    if (!ReadAt(kHeaderOffset, block, kHeaderSize)) {
        return Fail(kErrorFileAccess);
    }
    if ((which & kGuardsLoadSave) == 0) {
        return 0;
    }
    if (password != nullptr && std::strlen(password) > kMaxPasswordLength) {
        return Fail(kErrorBadArgument);
    }
    // The whole field is cleared first, so a shorter password leaves no tail of a longer one.
    std::memset(block + kPasswordAt, 0, kMaxPasswordLength);
    uint16_t flags = platform::LoadLE16(block + kFlagsAt);
    if (password != nullptr) {
        std::memcpy(block + kPasswordAt, password, std::strlen(password));
        flags |= kGuardsLoadSave;
    } else {
        flags &= static_cast<uint16_t>(~kGuardsLoadSave);
    }
    platform::StoreLE16(block + kFlagsAt, flags);
    // The flags and the password lie inside the checksummed bytes: the checksum follows them.
    StoreSum(block, kHeaderSumAt, block + kHeaderSumAt);
    if (!WriteAt(kHeaderOffset, block, kHeaderSize)) {
        return Fail(kErrorFileAccess);
    }
    return 1;
}

int32_t TemplateDataFile::GetAttributes(FileAttributes* attributes) {
    if (attributes == nullptr) {
        return 0;
    }
    // One byte is enough: the word is little-endian and the guarding bit 1 lies in its low byte.
    uint8_t flags = 0;
    if (!ReadAt(kFlagsOffset, &flags, 1)) {
        return Fail(kErrorFileAccess);
    }
    // Caller flags of 0x0011 become 0x0014 here, and 0x0034 when a password is set.
    uint16_t word = static_cast<uint16_t>((attributes->flags & 0x01D0u) | 0x0004u);
    if ((flags & kGuardsLoadSave) != 0) {
        word |= 0x0020u;
    }
    attributes->flags = word;
    attributes->reserved = 32;
    attributes->kind = GetKind();
    return 1;
}

int32_t TemplateDataFile::LoadIntoDevice(DeviceBase** device, uint32_t) {
    if (device == nullptr) {
        return Fail(kErrorBadArgument);
    }
    *device = nullptr;
    // A file of its header alone holds no template: as corrupt as one cut anywhere else.
    uint64_t size = 0;
    if (!Size(size) || size <= kDeviceOffset) {
        return FailedRead(*this);
    }
    if (!Seek(kDeviceOffset)) {
        return Fail(kErrorFileAccess);
    }
    // Clears what an earlier call left pending, since the test after ReadU32 judges that read by
    // the pending error alone.
    SetError(kErrorNone);
    RunningChecksum().Reset();
    uint32_t deviceType = 0;
    ReadU32(&deviceType);
    if (PendingError(Connection()) != kErrorNone) {
        return Fail(kErrorFileCorrupt);
    }
    // The device stays owned here until the end, so each failing return below destroys it and
    // leaves the caller's pointer null.
    std::unique_ptr<DeviceBase> made = DeviceBaseFactory(Connection(), deviceType);
    if (!made) {
        return Fail(kErrorUnknownFileFormat);
    }
    if (made->LoadFromStream(*this) == 0) {
        return FailedRead(*this);
    }
    // Taken before the stored sum is read, so those four bytes play no part in the comparison.
    Checksum computed = RunningChecksum();
    uint8_t expected[4] = {};
    computed.Store(expected);
    uint8_t stored[4];
    // Read even when the options leave the comparison out, so a file cut inside its checksum still
    // fails.
    if (!Read(stored, 4)) {
        return Fail(kErrorFileCorrupt);
    }
    if ((GetOptionsSettings().lib.flags & 1) != 0 && std::memcmp(expected, stored, 4) != 0) {
        return Fail(kErrorFileCorrupt);
    }
    *device = made.release();
    return 1;
}

int32_t TemplateDataFile::SaveFromDevice(DeviceBase* device) {
    if (device == nullptr) {
        return 0;
    }
    // The record carries its own size in its first word; the device type is taken from the word
    // after it. Asking comes before any writing, so a device that gives no version leaves the file
    // as it was.
    uint8_t version[kVersionRecordSize] = {};
    platform::StoreLE32(version, kVersionRecordSize);
    if (device->GetVersionInfo(version, 0) == 0) {
        return 0;
    }
    RunningChecksum().Reset();
    if (!Seek(kDeviceOffset)) {
        return Fail(kErrorFileAccess);
    }
    WriteU32(platform::LoadLE32(version + 4));
    if (PendingError(Connection()) != kErrorNone || device->SaveToStream(*this) == 0 ||
        PendingError(Connection()) != kErrorNone) {
        return 0;
    }
    Checksum finished = RunningChecksum();
    uint8_t sum[4] = {};
    finished.Store(sum);
    if (!Write(sum, 4)) {
        return 0;
    }
    // A device saved over a longer one leaves nothing of the old data behind.
    return !IsReplacing() || Truncate(Position()) ? 1 : 0;
}

} // namespace kx
