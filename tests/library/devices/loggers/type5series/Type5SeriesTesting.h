#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/type5series/Type5SeriesModel.h"
#include "tests/library/devices/loggers/LoggerBlockTesting.h"
#include "tests/support/ScopedConnection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// What the type-5 series tests share: a series model standing in for a product (its regions, capability 45
// and version check set by the test), blocks of the configuration, the second configuration, the log memory
// and the status reply built by hand the way the device hands them to the model, and bytes written as hex.
// A test of the real products makes Type5Model or Type9Model on a ScopedConnection the same way:
//   ScopedConnection record;  Type5Model model{record.get(), 3, 0, 0};
namespace kx::type5test {

using Bytes = std::vector<uint8_t>;
using kx::test::ScopedConnection;

// The series part with what a product adds kept to the least: items 4, 24 and 42 where the newest hardware
// has them (unless `regions` is off), capability 45 as the test sets it, family code 5, and a version check
// that counts its calls and answers what the test says.
class SeriesModel final : public Type5SeriesModel {
public:
    using Type5SeriesModel::Type5SeriesModel;

    bool QueryCapability(uint32_t id, void* out) override {
        if (id == 45) {
            if (capability45) {
                return true;
            }
            Fail(kErrorNotSupported);
            return false;
        }
        return Type5SeriesModel::QueryCapability(id, out);
    }
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) override {
        if (regions && itemId == 4) {
            return SetItemDescriptor(descriptor, kAreaConfig, 0, kSecondConfigAddress, 0xFF, 0xFF, false);
        }
        if (regions && itemId == 24) {
            return SetItemDescriptor(descriptor, kAreaSecondConfig, kOptionAddress, 1, 0xFF, 0xFF, false);
        }
        if (regions && itemId == 42) {
            return SetItemDescriptor(descriptor, kAreaSecondConfig, kSecondConfigAddress, kLongSecondConfig, 0xFF, 0xFF,
                                     false);
        }
        return Type5SeriesModel::GetItem(descriptor, itemId, selector);
    }
    uint32_t GetFamilyCode() override { return 5; }
    bool FormatFirmwareVersion(void* record) override {
        ++versionChecks;
        lastRecord = record;
        if (!versionAnswer) {
            Fail(kErrorInitialisedVersion);
        }
        return versionAnswer;
    }
    bool GetModelName(char* buffer, uint32_t) override {
        if (buffer != nullptr) {
            std::strcpy(buffer, "SERIES");
        }
        return true;
    }

    static constexpr uint32_t kOptionAddress = 530; // item 24 on the newest hardware

    bool regions = true;
    bool capability45 = true;
    bool versionAnswer = true;
    int versionChecks = 0;
    void* lastRecord = reinterpret_cast<void*>(1);
};

// A block of the area: `size` bytes from `address`, all `fill`, behind `prefix` bytes (0xEE) as the block of
// a read reply keeps its echo.
inline ByteBuffer AreaBlock(uint32_t area, uint32_t address, uint32_t size, uint8_t fill = 0, uint8_t prefix = 0) {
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

// The configuration block (area 3, 0-201), as one read of it gives it.
inline ByteBuffer ConfigBlock(uint8_t fill = 0, uint8_t prefix = 0) {
    return AreaBlock(Type5SeriesModel::kAreaConfig, 0, Type5SeriesModel::kConfigLength, fill, prefix);
}

// The second configuration block (area 4 from 528), or a part of it.
inline ByteBuffer SecondConfigBlock(uint32_t length = Type5SeriesModel::kLongSecondConfig, uint8_t fill = 0,
                                    uint32_t address = Type5SeriesModel::kSecondConfigAddress) {
    return AreaBlock(Type5SeriesModel::kAreaSecondConfig, address, length, fill);
}

// A block of the log memory (area 1) holding the bytes from the address.
inline ByteBuffer LogBlock(uint32_t address, const Bytes& bytes, uint8_t prefix = 0) {
    ByteBuffer block = AreaBlock(Type5SeriesModel::kAreaLog, address, static_cast<uint32_t>(bytes.size()), 0, prefix);
    if (!bytes.empty()) {
        std::memcpy(block.Data() + prefix, bytes.data(), bytes.size());
    }
    return block;
}

// The status reply as its block (keyed 0x11, the echo its one prefix byte): hardware version, model id, status
// bits, supply voltage in 0.05 V steps, the group count (big-endian at 8 and 9). `length` cuts it.
inline ByteBuffer StatusBlock(uint8_t major, uint8_t minor, uint8_t modelId, uint8_t bits = 0, uint8_t voltage = 0,
                              uint16_t groups = 0, uint32_t length = Type5SeriesModel::kStatusLength) {
    const uint8_t bytes[Type5SeriesModel::kStatusLength] = {
        Type5SeriesModel::kCommandStatus, major, minor, modelId, bits, voltage, 0, 0, static_cast<uint8_t>(groups >> 8),
        static_cast<uint8_t>(groups)};
    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.address = Type5SeriesModel::kCommandStatus;
    block.regionLength = Type5SeriesModel::kStatusLength - 1;
    block.prefixLengths = 1;
    block.Append(bytes, std::min<uint32_t>(length, sizeof bytes));
    return block;
}

using loggertest::At;
using loggertest::BytesAt;
using loggertest::Data;
using loggertest::Hex;
using loggertest::PutBytes;

} // namespace kx::type5test
