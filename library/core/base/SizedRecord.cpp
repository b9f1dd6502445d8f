/*
 * Walks and clears records that hold their own byte size in their first four bytes.
 */
#include "core/base/SizedRecord.h"

#include <cstring>

namespace kx {

const void* NthSizedRecord(const void* record, uint32_t n, size_t chainBytes) {
    n &= 0xFFFFu;
    if (record == nullptr || n == 0) {
        return record;
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    size_t offset = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The offset never passes chainBytes, so this subtraction cannot wrap, whereas offset +
        // size could.
        if (chainBytes - offset < sizeof(uint32_t)) {
            return nullptr;
        }
        uint32_t size;
        // Packed records may leave the size field unaligned, hence memcpy.
        std::memcpy(&size, bytes + offset, sizeof size);
        if (size < sizeof(uint32_t) || size > chainBytes - offset) {
            return nullptr;
        }
        offset += size;
    }
    // Sizes 8 and 12 with n = 2 give offset 20; in a 20-byte chain that is its end, not another
    // record.
    return bytes + offset;
}

void* NthSizedRecord(void* record, uint32_t n, size_t chainBytes) {
    return const_cast<void*>(NthSizedRecord(static_cast<const void*>(record), n, chainBytes));
}

void ZeroRecordBody(void* record, uint32_t size) {
    if (record == nullptr || size <= 4) {
        return;
    }
    std::memset(static_cast<uint8_t*>(record) + 4, 0, size - 4);
}

} // namespace kx
