#pragma once

#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/models/DeviceMemory.h"
#include "devices/loggers/type3/Type3Model.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/support/ScopedConnection.h"
#include "tools/loggers/type3/Logger3Memory.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// What the type-3 model tests share: a model of a layout on its own connection, header blocks built by hand
// the way the read plan hands them to the model, and whole memory images built by the simulated logger's own
// code (tools/loggers/type3/Logger3Memory.h), never the library's.
namespace kx::type3test {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;
namespace sim = kx::tools::logger3;

// A model of the firmware major.minor (the minor version is the layout) and model id.
struct ModelOn {
    explicit ModelOn(uint16_t minor, uint16_t major = 1, uint16_t id = 0) {
        model.SetVersion(major, minor);
        model.SetIdWord(id);
    }
    ScopedConnection connection;
    Type3Model model{connection.get()};

    uint32_t Code() const { return connection->errorCode; }
    uint32_t Extended() const { return connection->extendedError; }
    std::string Context() const { return connection->errorContext; }
    void ClearError() {
        connection->errorCode = 0;
        connection->extendedError = 0;
        std::memset(connection->errorContext, 0, sizeof connection->errorContext);
    }
};

// A block of the memory (area 3): the bytes from `address`, behind `prefix` bytes of 0xEE.
inline ByteBuffer MemoryBlock(uint32_t address, const Bytes& bytes, uint8_t prefix = 0) {
    ByteBuffer block;
    block.areaKind = Type3Model::kAreaMemory;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(bytes.size());
    block.prefixLengths = prefix;
    block.SetLength(prefix + static_cast<uint32_t>(bytes.size()));
    std::memset(block.Data(), 0xEE, prefix);
    if (!bytes.empty()) {
        std::memcpy(block.Data() + prefix, bytes.data(), bytes.size());
    }
    return block;
}

// The header of a layout, all `fill`.
inline ByteBuffer HeaderBlock(uint16_t minor, uint8_t fill = 0) {
    return MemoryBlock(0, Bytes(Type3Model::LayoutOf(minor).headerSize, fill));
}

using loggertest::At;
using loggertest::BytesAt;
using loggertest::Data;
using loggertest::Hex;
using loggertest::PutBytes;

// The image a download leaves in the device's read side: the logger's whole memory in area 3 and its status
// reply keyed under 0xA0.
inline DeviceMemory ImageOf(const Bytes& memory, const Bytes& status) {
    DeviceMemory image;
    image.StoreBlock(MemoryBlock(0, memory));
    ByteBuffer reply;
    reply.areaKind = 2;
    reply.address = Type3Model::kCommandStatus;
    reply.regionLength = Type3Model::kStatusRegion;
    reply.Append(status.data(), static_cast<uint32_t>(status.size()));
    image.StoreBlock(reply);
    return image;
}

// The simulated logger's memory of the settings, and its status reply with the clock at `clock`.
struct SimulatedImage {
    SimulatedImage(const sim::Logger3Settings& settings, const tools::CalendarDate& clock, uint8_t statusBits = 0x02,
                   uint8_t current = 0x80, uint32_t startMinutes = 0)
        : memory(settings, clock),
          status(sim::StatusPayload(memory, tools::CalendarSeconds(clock), startMinutes, statusBits, {current, 0})) {}
    sim::Logger3Memory memory;
    Bytes status;
    DeviceMemory Image() const { return ImageOf(memory.Image(), status); }
    ByteBuffer Header() const { return MemoryBlock(0, memory.Header()); }
};

// The blocks of one list as the model put them there.
inline std::vector<ByteBuffer> Blocks(BlockList& list) {
    std::vector<ByteBuffer> blocks;
    for (ByteBuffer& block : list) {
        blocks.push_back(block);
    }
    return blocks;
}

} // namespace kx::type3test
