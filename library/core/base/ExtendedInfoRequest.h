#pragma once

#include <cstddef>
#include <cstdint>

// The request of the extended-information operations: which group of a device's extended information is
// read or written (device type, class selector and kind), the caller's buffer, and the two words a read
// answers. It carries the caller's buffer, so it takes its natural layout; the exports and the template
// operations build it zeroed, one per call.
namespace kx {

struct ExtendedInfoRequest {
    uint32_t deviceType = 0; // must name the device's own model
    uint32_t selector = 0;   // the class of the group
    uint32_t kind = 0;       // the group within its class: 1 to 0xFFFFFF for a read, below 0x1000000 for a write
    void* data = nullptr;    // the caller's buffer; null asks a read for the group's size and count only
    uint32_t dataSize = 0;   // bytes in the buffer
    uint32_t resultSize = 0; // a read answers the size of the group here
    uint32_t count = 0;      // a read answers the number of entries here; a write takes it from the caller
};

static_assert(offsetof(ExtendedInfoRequest, data) == 16);
static_assert(sizeof(ExtendedInfoRequest) == 40, "the natural 64-bit layout");

// The kinds a read accepts (1 to this), and the first kind a write refuses.
constexpr uint32_t kExtendedKindReadLast = 0xFFFFFF;
constexpr uint32_t kExtendedKindWriteLimit = 0x1000000;

} // namespace kx
