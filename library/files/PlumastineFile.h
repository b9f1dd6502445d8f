#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>

namespace kx {

// The Plumastine data file of the type-4 loggers (read only). It reports the kind code of the brand-word
// 1.00 data file, not a code of its own: callers that tell the files apart by GetKind have always seen that code
// for it.
class PlumastineFile : public FileStream {
public:
    explicit PlumastineFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindKelvraDataFile; }
};

} // namespace kx
