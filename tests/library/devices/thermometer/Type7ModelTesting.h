#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "devices/thermometer/Type7Model.h"
#include "tests/support/ScopedConnection.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// What the tests of the thermometer's model share: a live connection record, and reply blocks made by hand
// the way the device hands them to the model (code, L, payload; the frame's front and checksum gone).
namespace kx::testing {

using Bytes = std::vector<uint8_t>;

using kx::test::ScopedConnection;

inline Bytes DataOf(const ByteBuffer& buffer) {
    return buffer.Data() == nullptr ? Bytes() : Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

// A command reply: code, L (the payload's length unless given), payload; keyed under its code.
inline ByteBuffer CommandReply(uint8_t code, const Bytes& payload, int32_t announced = -1) {
    ByteBuffer block;
    block.areaKind = kType7ReplyKind;
    block.address = code;
    block.prefixLengths = 3;
    const uint16_t length = static_cast<uint16_t>(announced < 0 ? payload.size() : static_cast<uint32_t>(announced));
    const uint8_t head[3] = {code, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    block.Append(head, sizeof head);
    if (!payload.empty()) {
        block.Append(payload.data(), static_cast<uint32_t>(payload.size()));
    }
    block.regionLength = static_cast<uint32_t>(payload.size());
    return block;
}

// The 64-byte payload of an identity reply (0xA1).
struct Identity {
    uint8_t minor = 0x01;                         // BCD
    uint8_t major = 0x01;                         // BCD
    uint8_t serial[4] = {0x12, 0x34, 0x45, 0x23}; // reads "2345-3412"
    uint8_t variantB = 0;                         // payload byte 6
    uint8_t variantA = 0;                         // payload byte 7
    uint8_t protocol = 0;
    uint16_t linkWord = 0x4321;
    uint32_t capacity = 8000;
    uint32_t readings = 0;
    uint16_t battery = 60;
    uint8_t item29 = 0;
    uint8_t item2 = 0;
    uint16_t modelId = 7;

    Bytes Payload() const {
        Bytes p(64, 0);
        p[0] = minor;
        p[1] = major;
        for (int i = 0; i < 4; ++i) {
            p[2 + i] = serial[i];
        }
        p[6] = variantB;
        p[7] = variantA;
        p[8] = protocol;
        p[10] = static_cast<uint8_t>(linkWord);
        p[11] = static_cast<uint8_t>(linkWord >> 8);
        for (int i = 0; i < 4; ++i) {
            p[12 + i] = static_cast<uint8_t>(capacity >> (8 * i));
            p[16 + i] = static_cast<uint8_t>(readings >> (8 * i));
        }
        p[24] = static_cast<uint8_t>(battery);
        p[25] = static_cast<uint8_t>(battery >> 8);
        p[28] = item29;
        p[30] = item2;
        p[34] = static_cast<uint8_t>(modelId);
        p[35] = static_cast<uint8_t>(modelId >> 8);
        return p;
    }
    ByteBuffer Reply() const { return CommandReply(0xA1, Payload()); }
};

// A memory read's reply as it comes back: code 0xD5, L = n + 8, the parameters, the n bytes; of the area's
// image kind, at its address, with the frame header and the parameter block as prefixes.
inline ByteBuffer MemoryReply(uint8_t area, uint32_t address, const Bytes& data) {
    ByteBuffer block;
    block.areaKind = area == 1 ? kType7DatabaseKind : area == 2 ? kType7ReadingsKind : kType7PasswordKind;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(data.size());
    block.prefixLengths = static_cast<uint16_t>(3 | 8 << 8);
    const uint16_t n = static_cast<uint16_t>(data.size());
    const uint16_t length = static_cast<uint16_t>(n + 8);
    const uint8_t head[11] = {0xD5,
                              static_cast<uint8_t>(length),
                              static_cast<uint8_t>(length >> 8),
                              area,
                              0,
                              static_cast<uint8_t>(address),
                              static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address >> 16),
                              static_cast<uint8_t>(address >> 24),
                              static_cast<uint8_t>(n),
                              static_cast<uint8_t>(n >> 8)};
    block.Append(head, sizeof head);
    if (!data.empty()) {
        block.Append(data.data(), static_cast<uint32_t>(data.size()));
    }
    return block;
}

} // namespace kx::testing
