#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>

namespace kx {

// The older logger data file of the type-1 and type-3 loggers (read only).
class LoggerDataFile : public FileStream {
public:
    explicit LoggerDataFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindLoggerDataFile; }
};

} // namespace kx
