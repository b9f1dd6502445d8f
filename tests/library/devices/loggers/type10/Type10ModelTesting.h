#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/type10/Type10Model.h"
#include "tests/support/ScopedConnection.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What the type-10 model tests share: configuration blocks built by hand the way the read list hands them to
// the model, and frames written as hex.
namespace kx::type10test {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

// A block of area kind 3: `size` bytes from `address`, all `fill`, behind `prefix` frame bytes (0xEE).
inline ByteBuffer ConfigBlock(uint32_t address = 0, uint32_t size = 768, uint8_t fill = 0, uint8_t prefix = 0) {
    ByteBuffer block;
    block.areaKind = Type10Model::kAreaConfig;
    block.address = address;
    block.regionLength = size;
    block.prefixLengths = prefix;
    block.SetLength(prefix + size);
    for (uint32_t i = 0; i < prefix + size; ++i) {
        block.Data()[i] = i < prefix ? 0xEE : fill;
    }
    return block;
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

// "E8 00 06" -> bytes.
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size() + 1;) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        if (i + 1 >= text.size() + 1 || i >= text.size()) {
            break;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

inline Bytes Data(const ByteBuffer& block) {
    return block.Data() == nullptr ? Bytes{} : Bytes(block.Data(), block.Data() + block.Length());
}

} // namespace kx::type10test
