#pragma once

#include <cstddef>
#include <cstdint>

// The request of the extended-information operations: which group of a device's extended information is
// read or written (the device's model id, a class selector and the kind), the caller's buffer, and the two
// words a read answers. The exports build it zeroed, one per call. The words keep their places (the two
// answers at bytes 20 and 24, where the models write them); the pointers come last, in their natural width.
namespace kx {

class DeviceState;

struct ExtendedInfoRequest {
    uint32_t modelId = 0;         // must be the device's own model id
    uint32_t selector = 0;        // the class of the group
    uint32_t kind = 0;            // the group within its class: 1 to 0xFFFFFF for a read, below 0x1000000 for a write
    uint32_t reserved = 0;        // unused
    uint32_t bufferSize = 0;      // bytes in the caller's buffer
    uint32_t sizeNeeded = 0;      // a read answers the size of the group here
    uint32_t entryCount = 0;      // a read answers the number of entries here; a write takes it from the caller
    uint32_t statusWord = 0;      // filled by the operations
    void* buffer = nullptr;       // the caller's buffer; null asks a read for the size and count only
    DeviceState* state = nullptr; // filled by the operations
};
static_assert(offsetof(ExtendedInfoRequest, sizeNeeded) == 20 && offsetof(ExtendedInfoRequest, entryCount) == 24);
static_assert(sizeof(ExtendedInfoRequest) == 32 + 2 * sizeof(void*), "the natural 64-bit layout");

// The kinds a read accepts (1 to this), and the first kind a write refuses.
constexpr uint32_t kExtendedKindReadLast = 0xFFFFFF;
constexpr uint32_t kExtendedKindWriteLimit = 0x1000000;

} // namespace kx
