#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/type4/Type4Model.h"
#include "tests/support/ScopedConnection.h"

#include <cstdint>
#include <cstring>
#include <vector>

// What the type-4 item tests share: a model at a chosen version, and memory blocks built by hand the way the
// read list hands them to the model.
namespace kx::type4test {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

struct Version {
    uint16_t major;
    uint16_t minor;
};

// The six layouts.
constexpr Version V10{1, 0}, V11{1, 1}, V12{1, 2}, V13{1, 3}, V20{2, 0}, V21{2, 1};

inline void SetVersion(Type4Model& model, Version version, uint32_t capacity = 8000) {
    model.SetVersion(version.major, version.minor);
    // Major 1 knows its capacity from the minor version; the others keep what they are given.
    model.SetCapacityValue(version.major == 1 ? 0 : capacity);
}

// A memory block: `size` bytes from `address`, all `fill`, behind `prefix` frame bytes.
inline ByteBuffer MemoryBlock(uint32_t address, uint32_t size, uint8_t fill = 0, uint8_t prefix = 0) {
    ByteBuffer block;
    block.areaKind = Type4Model::kAreaMemory;
    block.address = address;
    block.regionLength = size;
    block.prefixLengths = prefix;
    block.SetLength(prefix + size);
    for (uint32_t i = 0; i < prefix + size; ++i) {
        block.Data()[i] = i < prefix ? 0xEE : fill;
    }
    return block;
}

// The whole configuration region of a version (96 bytes covers every layout).
inline ByteBuffer ConfigurationBlock(uint32_t size = 96, uint8_t fill = 0) {
    return MemoryBlock(0, size, fill);
}

// The payload byte at a memory address of the block.
inline uint8_t& At(ByteBuffer& block, uint32_t address) {
    return block.Data()[block.PayloadOffset() + (address - block.address)];
}

inline Bytes BytesAt(ByteBuffer& block, uint32_t address, uint32_t n) {
    const uint8_t* p = &At(block, address);
    return Bytes(p, p + n);
}

inline void PutBytes(ByteBuffer& block, uint32_t address, const Bytes& bytes) {
    std::memcpy(&At(block, address), bytes.data(), bytes.size());
}

} // namespace kx::type4test
