#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>

// The data-file formats other than the compact data file and the template file. Each is known by its
// kind code now and keeps the base behaviour of every other operation (a file of such a kind opens, and
// answers "not supported" where it would give data) until its reader or writer is built.
namespace kx {

// The older logger data file (read only).
class LoggerDataFile : public FileStream {
public:
    explicit LoggerDataFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindLoggerDataFile; }
};

// The brand-word 1.00 data file (read only).
class KelvraDataFile : public FileStream {
public:
    explicit KelvraDataFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindKelvraDataFile; }
};

// The brand-word image file (read only).
class KelvraImageFile : public FileStream {
public:
    explicit KelvraImageFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindKelvraImageFile; }
};

// The Plumastine data file (read only). It reports the kind code of the brand-word 1.00 data file, not
// a code of its own: callers that tell the files apart by GetKind have always seen that code for it.
class PlumastineFile : public FileStream {
public:
    explicit PlumastineFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindKelvraDataFile; }
};

} // namespace kx
