#pragma once

#include "core/base/FileStream.h"

#include <cstdint>
#include <memory>

// The data-file framework: the kind code of every file the library reads or writes, recognition of an
// existing file by its first 64 bytes, and the factory that makes the file object of a kind.
//
// A kind code (DataFileKind) holds the family in bits 0-11: 1 a data file, 2 to 11 an export writer. In
// family 1 bits 16-31 name the format. Bit 12 of an export kind asks for wide-text output; the factory
// masks it away before it picks the class.
//
// Every open that may write works on a copy of the file (FileStream::kOpenReplace): the caller's Commit
// puts the copy in place, and an object deleted without it leaves the file as it was, or absent.
namespace kx {

using DataFileKind = uint32_t;

enum : DataFileKind {
    kKindFamilyMask = 0x0FFF,
    kKindWideText = 0x1000,
    kKindDataFileFamily = 1,

    kKindCompactDataFile = 0x100001,
    kKindLoggerDataFile = 0x10001,
    kKindKelvraDataFile = 0x20001,
    kKindKelvraImageFile = 0x30001,
    kKindPlumastineFile = 0x40001,
    kKindTemplateDataFile = 0x200001,

    kKindFirstExport = 2,
    kKindLastExport = 11,
};

// The magics that OpenDataFile compares, in the order it tries them: each over exactly its own length.
struct DataFileMagic {
    DataFileKind kind;
    const char* bytes;
    uint32_t length;
};
inline constexpr DataFileMagic kDataFileMagics[] = {
    {kKindCompactDataFile, "Logger Zozurev Edud File\nv1.00\n\x1A\xE1", 33},
    {kKindLoggerDataFile, "Logger Data File", 16},
    {kKindKelvraDataFile, "kelvra 1.00", 11},
    {kKindKelvraImageFile, "kelvra ", 7},
    {kKindPlumastineFile, "Plumastine Data File", 20},
    {kKindTemplateDataFile, "Logger Template Data File\nv1.00\n\x1A\xE1", 34},
};

// The bytes OpenDataFile reads to recognise a file; a shorter file is not recognised.
inline constexpr uint32_t kDataFileProbeSize = 64;

// Recognises the file at the path by its magic and answers its object opened in the mode (FileStream
// open bits; a writing mode opens a copy, see above), or null. A null connection answers null and records
// nothing. An empty or missing file, one shorter than 64 bytes and one of no known magic record
// 0x2000000E with the path; a writing mode never leaves a file behind for a path that had none.
std::unique_ptr<FileStream> OpenDataFile(ConnectionRecord* connection, const char* path, uint32_t mode);

// The object of the kind, opened on the path in the mode, with the caller's save record (null when opening
// for reading; the read-only formats never keep one). Family 1 with an unknown format, or another family
// outside 1 to 11: 0x2000000E with the path. A failed open: null with the open's
// error. Success clears the recorded error.
std::unique_ptr<FileStream> DataFileFactory(ConnectionRecord* connection, DataFileKind kind, const char* path,
                                            uint32_t mode, const void* saveRecord);

// A read of the file's contents (a load, the item record) that stopped: answers 0 with the reason recorded
// and the file's path as its context, so that the caller can tell which file to look at. A read that recorded
// nothing, or that met the end of the file first, stopped on a corrupt file (0x20000009); any other code (out
// of memory, a read error of the system) keeps its own code and extended value.
int32_t FailedRead(FileStream& file);

} // namespace kx
