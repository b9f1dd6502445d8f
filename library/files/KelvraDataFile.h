#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>

namespace kx {

// The brand-word 1.00 data file of the type-1 loggers (read only).
class KelvraDataFile : public FileStream {
public:
    explicit KelvraDataFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindKelvraDataFile; }
};

} // namespace kx
