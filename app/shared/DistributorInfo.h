#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The distributor information file beside the program (its name with ".dci"): the distributor's or company's
// name and contact details that the About dialog shows, ended by a CRC-32 over everything before it.
//
// Layout (little-endian): 32 bytes of magic, u32 version 1, u32 record size S (counting itself), the record
// body (S - 4 bytes), u32 CRC-32 of every byte before it.
namespace kx::app {

// The 780-byte record the program reads the file into.
constexpr uint32_t kDistributorRecordSize = 780;
constexpr size_t kDistributorNameOffset = 4;
constexpr size_t kDistributorAddressOffset = 132;
constexpr size_t kDistributorTelephoneOffset = 260;
constexpr size_t kDistributorFaxOffset = 388;
constexpr size_t kDistributorEmailOffset = 516;
constexpr size_t kDistributorWebOffset = 644;
constexpr size_t kDistributorTextCapacity = 128;
constexpr size_t kDistributorFlagsOffset = 772;
// Flags: bit 0 the name alone as company information (instead of "Distributed by" with the address,
// telephone and fax); bits 1-2 the alignment of that name: 1 centred, 2 right-justified, 0 or 3 left-justified.
constexpr uint8_t kDistributorCompanyOnly = 0x01;
constexpr uint8_t kDistributorAlignmentMask = 0x06;

enum class DistributorNameAlignment { kLeft, kCentre, kRight };

// The alignment of the name that bits 1-2 of the flags give.
constexpr DistributorNameAlignment DistributorNameAlignmentOf(uint8_t flags) {
    switch ((flags & kDistributorAlignmentMask) >> 1) {
    case 1:
        return DistributorNameAlignment::kCentre;
    case 2:
        return DistributorNameAlignment::kRight;
    default:
        return DistributorNameAlignment::kLeft;
    }
}

// The magic at the start of the file.
constexpr size_t kDistributorMagicSize = 32;
extern const uint8_t kDistributorMagic[kDistributorMagicSize];
// Files longer than this are invalid without being read.
constexpr size_t kDistributorFileLimit = 64 * 1024;

// The file's path for a program file: same folder, same base name, extension ".dci".
std::string DistributorFilePath(const std::string& programPath);

// True when the file is valid; then the record (its first u32 is its size, at least 5) is cleared after
// that field and filled with the smaller of its size and the file's record size, less 4, bytes. When the
// file is invalid the record is cleared after its size field. record may be null.
bool ReadDistributorInfo(const std::string& path, uint8_t* record);

// A file image whose record is the first recordSize bytes of record: S is recordSize (the record's own size
// field is not read), the body the bytes after it, and the image ends in its CRC-32. Empty when recordSize is
// below 4 or the file would pass the size limit.
std::string BuildDistributorFile(const uint8_t* record, uint32_t recordSize);

} // namespace kx::app
