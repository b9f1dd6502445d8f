#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/type13/Type13Model.h"
#include "tests/support/ScopedConnection.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What the type-13/14 model tests share: blocks of a region built by hand the way the read list hands them
// to the model, and bytes written as hex.
namespace kx::type13test {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

// A block of the region: `size` bytes from `address`, all `fill`, behind `prefix` header bytes (0xEE).
inline ByteBuffer RegionBlock(uint32_t region, uint32_t address, uint32_t size, uint8_t fill = 0, uint8_t prefix = 0) {
    ByteBuffer block;
    block.areaKind = region;
    block.address = address;
    block.regionLength = size;
    block.prefixLengths = prefix;
    block.SetLength(prefix + size);
    for (uint32_t i = 0; i < prefix + size; ++i) {
        block.Data()[i] = i < prefix ? 0xEE : fill;
    }
    return block;
}

// The whole configuration (region 4, 0-179: the items and the conversion table).
inline ByteBuffer ConfigBlock(uint8_t fill = 0, uint8_t prefix = 0) {
    return RegionBlock(Type13Model::kRegionConfig, 0, Type13Model::kReadingsStart, fill, prefix);
}

// The data byte at an address of the block.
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

// "86 00 00 08" -> bytes.
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

inline Bytes Data(const ByteBuffer& block) {
    return block.Data() == nullptr ? Bytes{} : Bytes(block.Data(), block.Data() + block.Length());
}

} // namespace kx::type13test
