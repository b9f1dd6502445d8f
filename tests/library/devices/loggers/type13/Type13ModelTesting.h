#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/type13/Type13Model.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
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

using loggertest::At;
using loggertest::BytesAt;
using loggertest::Data;
using loggertest::Hex;
using loggertest::PutBytes;

} // namespace kx::type13test
