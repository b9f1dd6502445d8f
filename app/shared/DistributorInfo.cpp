/*
 * Turns the distributor record into a checksummed file image and back. Reading loads the file
 * whole and checks size, magic, version, record size and CRC before any byte reaches the caller's
 * record. Building lays out the same fields and appends the CRC last, since it covers all bytes
 * before it. Both directions share the offsets below and the same checksum type, so a change to
 * one needs the same change in the other.
 */
#include "app/shared/DistributorInfo.h"

#include "app/shared/Checksum.h"
#include "platform/ByteOrder.h"
#include "platform/File.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx::app {

const uint8_t kDistributorMagic[kDistributorMagicSize] = {
    'D', 'i', 's', 't', 'r', 'i', 'b', 'u',  't', 'o', 'r', ' ', 'I', 'n',  'f',  'o',
    'r', 'm', 'a', 't', 'i', 'o', 'n', '\n', 'v', '1', '.', '0', '0', '\n', 0x1A, 0xE1,
};

namespace {

constexpr size_t kVersionOffset = 32;
constexpr size_t kRecordSizeOffset = 36;
// The record's size field sits just before this, at 36, so byte n of a record lies at file offset
// 36 + n.
constexpr size_t kRecordBodyOffset = 40;
constexpr size_t kCrcSize = 4;
constexpr uint32_t kFileVersion = 1;

// The whole file, or nothing when it cannot be opened, is empty, is over the limit (checked before anything
// is read) or is read short.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    platform::File file;
    if (file.Open(path.c_str(), platform::File::kAccessRead, platform::File::kShareRead, false) != 0) {
        return false;
    }
    uint64_t size = 0;
    if (file.Size(size) != 0 || size == 0 || size > kDistributorFileLimit) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t filled = 0;
    // A read may deliver fewer bytes than asked for, so reading goes on until the buffer is full.
    // Zero bytes before then counts as failure, which also keeps the loop from running forever.
    while (filled < bytes.size()) {
        size_t done = 0;
        if (file.Read(bytes.data() + filled, bytes.size() - filled, done) != 0 || done == 0) {
            return false;
        }
        filled += done;
    }
    return true;
}

// The file's record size when the image is a valid file, else 0. The record body must lie wholly between
// the header and the CRC, so a record size read from the file never leads outside it.
uint32_t ValidRecordSize(const std::vector<uint8_t>& bytes) {
    // This also keeps the unsigned subtractions further down from wrapping.
    if (bytes.size() <= kRecordBodyOffset + kCrcSize) {
        return 0;
    }
    if (std::memcmp(bytes.data(), kDistributorMagic, kDistributorMagicSize) != 0) {
        return 0;
    }
    if (platform::LoadLE32(bytes.data() + kVersionOffset) != kFileVersion) {
        return 0;
    }
    const uint32_t recordSize = platform::LoadLE32(bytes.data() + kRecordSizeOffset);
    // The size counts its own 4 bytes, which offset the 4 of the CRC. A 780-byte record has a
    // 776-byte body, so the file needs 40 + 776 + 4 = 820 bytes, and 780 <= 820 - 40 just fits.
    if (recordSize < 4 || recordSize > bytes.size() - kRecordBodyOffset) {
        return 0;
    }
    const size_t covered = bytes.size() - kCrcSize;
    ChecksumState state;
    state.type = kChecksumCrc32;
    if (!ComputeChecksum(state, bytes.data(), covered) || state.resultSize != kCrcSize) {
        return 0;
    }
    if (std::memcmp(state.value, bytes.data() + covered, kCrcSize) != 0) {
        return 0;
    }
    return recordSize;
}

} // namespace

std::string DistributorFilePath(const std::string& programPath) {
    const size_t slash = programPath.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = programPath.find_last_of('.');
    // A dot counts only inside the file name and not as its first character: "/opt/app.exe" gives
    // "/opt/app.dci", but "/opt/kx.d/app" gives "/opt/kx.d/app.dci".
    const size_t nameEnd = dot != std::string::npos && dot > nameStart ? dot : programPath.size();
    return programPath.substr(0, nameEnd) + ".dci";
}

bool ReadDistributorInfo(const std::string& path, uint8_t* record) {
    std::vector<uint8_t> bytes;
    const uint32_t fileRecordSize = ReadWholeFile(path, bytes) ? ValidRecordSize(bytes) : 0;
    if (record == nullptr) {
        return fileRecordSize != 0;
    }
    // A record too small to hold its own size field and one byte is left alone.
    const uint32_t callerSize = platform::LoadLE32(record);
    if (callerSize > 4) {
        std::memset(record + 4, 0, callerSize - 4);
    }
    if (fileRecordSize == 0) {
        return false;
    }
    // With a caller size of 780 and a file size of 520, 516 bytes are copied and the last 260 stay
    // zero.
    const uint32_t copied = std::min(callerSize, fileRecordSize);
    if (copied > 4) {
        std::memcpy(record + 4, bytes.data() + kRecordBodyOffset, copied - 4);
    }
    return true;
}

std::string BuildDistributorFile(const uint8_t* record, uint32_t recordSize) {
    if (record == nullptr || recordSize < 4 || recordSize > kDistributorFileLimit - kRecordBodyOffset - kCrcSize) {
        return {};
    }
    std::string image(kRecordBodyOffset + (recordSize - 4) + kCrcSize, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    std::memcpy(bytes, kDistributorMagic, kDistributorMagicSize);
    platform::StoreLE32(bytes + kVersionOffset, kFileVersion);
    platform::StoreLE32(bytes + kRecordSizeOffset, recordSize);
    std::memcpy(bytes + kRecordBodyOffset, record + 4, recordSize - 4);
    const size_t covered = image.size() - kCrcSize;
    ChecksumState state;
    state.type = kChecksumCrc32;
    // The result needs no test: the type is known and at least 40 bytes are covered.
    ComputeChecksum(state, bytes, covered);
    std::memcpy(bytes + covered, state.value, kCrcSize);
    return image;
}

} // namespace kx::app
