#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>

namespace kx {

// The brand-word image file of the type-2 loggers (read only).
class KelvraImageFile : public FileStream {
public:
    explicit KelvraImageFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindKelvraImageFile; }
};

} // namespace kx
