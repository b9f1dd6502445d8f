#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/type2/Type2Model.h"
#include "tests/support/ScopedConnection.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// What the type-2 model tests share: a model on a live connection at a chosen version, and memory blocks
// built by hand the way the device hands them to the model.
namespace kx::type2test {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

// The version words (the version reply's nibbles) and the identification version (the identity text).
struct Versions {
    uint16_t major;
    uint16_t minor;
    uint16_t identMajor;
    uint16_t identMinor;
};

inline void SetVersions(Type2Model& model, Versions v) {
    model.SetVersion(v.major, v.minor);
    model.SetIdentVersion(Type2VersionRecord{v.identMajor, v.identMinor, 0});
}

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

inline Bytes DataOf(const ByteBuffer& block) {
    return block.Data() == nullptr ? Bytes() : Bytes(block.Data(), block.Data() + block.Length());
}

// The payload byte at a memory address of the block.
inline uint8_t& At(ByteBuffer& block, uint32_t address) {
    return block.Data()[block.PayloadOffset() + (address - block.address)];
}

// A status reply (command 0xD1) of the given tag entries and its closing 0, behind its 2-byte frame header.
inline ByteBuffer StatusReply(const Bytes& entries) {
    ByteBuffer reply;
    reply.areaKind = 2;
    reply.address = 0xD1;
    reply.prefixLengths = 2;
    const uint8_t head[] = {0xD1, static_cast<uint8_t>(entries.size() + 1)};
    reply.Append(head, sizeof head);
    reply.Append(entries.data(), static_cast<uint32_t>(entries.size()));
    reply.PutByte(0);
    return reply;
}

// A tag entry: code, word count, data, XOR of them.
inline Bytes Entry(uint8_t code, const Bytes& data) {
    Bytes entry = {code, static_cast<uint8_t>(data.size() / 2)};
    entry.insert(entry.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t byte : entry) {
        sum ^= byte;
    }
    entry.push_back(sum);
    return entry;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace kx::type2test
