#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/type1/Type1Model.h"
#include "tests/support/ScopedConnection.h"

#include <cstdint>
#include <cstring>
#include <vector>

// What the type-1 item tests share: a model at a chosen generation, revision and model id, and memory
// blocks built by hand the way the read plan hands them to the model.
namespace kx::type1test {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

struct Identity {
    uint16_t generation;
    uint16_t revision;
    uint16_t modelId;
};

// The model under test: the model itself (its capabilities answer the item table's questions).
using TestModel = Type1Model;

inline void SetIdentity(Type1Model& model, Identity identity) {
    model.SetVersion(identity.generation, identity.revision);
    model.SetIdWord(identity.modelId);
}

// The data-area start of the tests' generation 2 to 4 loggers (a 2048-byte memory less 32).
constexpr uint32_t kDataStart = 2016;

// A memory block of an area: `size` bytes from `address`, all `fill`, behind `prefix` frame bytes.
inline ByteBuffer MemoryBlock(uint32_t area, uint32_t address, uint32_t size, uint8_t fill = 0, uint8_t prefix = 0) {
    ByteBuffer block;
    block.areaKind = area;
    block.address = address;
    block.regionLength = size;
    block.prefixLengths = prefix;
    block.SetLength(prefix + size);
    for (uint32_t i = 0; i < prefix + size; ++i) {
        block.Data()[i] = i < prefix ? 0xEE : fill;
    }
    return block;
}

inline ByteBuffer ConfigurationBlock(uint32_t size = 96, uint8_t fill = 0) {
    return MemoryBlock(Type1Model::kAreaConfiguration, 0, size, fill);
}

inline ByteBuffer DataAreaBlock(uint8_t fill = 0) {
    return MemoryBlock(Type1Model::kAreaData, kDataStart, 32, fill);
}

// The payload byte at a memory address of the block.
inline uint8_t& At(ByteBuffer& block, uint32_t address) {
    return block.Data()[block.PayloadOffset() + (address - block.address)];
}

inline Bytes Range(ByteBuffer& block, uint32_t address, uint32_t length) {
    const uint8_t* start = &At(block, address);
    return Bytes(start, start + length);
}

template <typename T> T Read(const char* out) {
    T value;
    std::memcpy(&value, out, sizeof value);
    return value;
}

} // namespace kx::type1test
