#pragma once

// Extended information as a caller reads it: GetExtendedInfo asked first for the size, then into a buffer of
// that size (rounded up to whole 8-byte words, so that the records in it are aligned).
#include "kxapi32a.h"

#include <cstdint>
#include <vector>

namespace kx::test {

struct ExtendedInfo {
    bool sized = false; // the call asking for the size succeeded
    bool read = false;  // and so did the call that filled the buffer
    uint32_t size = 0;
    uint32_t used = 0;
    uint32_t count = 0;
    std::vector<uint64_t> buffer;

    template <typename Record> const Record* Records() const { return reinterpret_cast<const Record*>(buffer.data()); }
};

inline ExtendedInfo ReadExtendedInfo(decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo, DeviceHandle* device,
                                     uint32_t deviceType, uint32_t selector, uint32_t kind) {
    ExtendedInfo info;
    info.sized = getExtendedInfo(device, deviceType, selector, kind, nullptr, 0, &info.size, &info.count, 0) == 1;
    if (info.sized) {
        info.buffer.resize(info.size / sizeof(uint64_t) + 1);
        info.read = getExtendedInfo(device, deviceType, selector, kind, info.buffer.data(), info.size, &info.used,
                                    &info.count, 0) == 1;
    }
    return info;
}

} // namespace kx::test
