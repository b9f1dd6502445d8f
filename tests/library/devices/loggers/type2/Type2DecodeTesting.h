#pragma once

#include "core/base/BlockList.h"
#include "core/base/ConnectionRecord.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>

// What the type-2 decode tests share: caller records filled with a mark, a model and state that decode a
// list of replies, and channel tag entries built field by field.
namespace kx::type2test {

// A caller's record of the given size, its size in its first four bytes, every other byte 0xAB.
struct CallerRecord {
    explicit CallerRecord(uint32_t size) : bytes(size, 0xAB) { platform::StoreLE32(bytes.data(), size); }
    void* get() { return bytes.data(); }
    uint16_t U16(uint32_t at) const { return platform::LoadLE16(bytes.data() + at); }
    uint32_t U32(uint32_t at) const { return platform::LoadLE32(bytes.data() + at); }
    double F64(uint32_t at) const { return std::bit_cast<double>(platform::LoadLE64(bytes.data() + at)); }
    std::string Text(uint32_t at) const { return std::string(reinterpret_cast<const char*>(bytes.data() + at)); }
    void SetU16(uint32_t at, uint16_t value) { platform::StoreLE16(bytes.data() + at, value); }
    Bytes bytes;
};

struct Decoder {
    explicit Decoder(Versions versions) : state(record.get()), model(record.get()) {
        SetVersions(model, versions);
        request.state = &state;
    }
    bool Decode(std::initializer_list<ByteBuffer> blocks) {
        BlockList list;
        for (const ByteBuffer& block : blocks) {
            list.AppendBlock(block);
        }
        record->errorCode = 0;
        return model.DecodeReplies(request, list);
    }
    ScopedConnection record;
    Type2DeviceState state;
    Type2Model model;
    InformationRequest request;
};

// The data bytes of a channel tag entry (b2 onwards): the fixed fields, then the counted name and unit.
// From version 3 the entry holds the ten bytes b18 to b27 before its texts.
struct ChannelFields {
    uint8_t type = 16;
    uint8_t subcode = 0;
    uint8_t exponent = 0; // b4: bits 0-2, bit 3 the sign
    uint8_t option = 0;
    int16_t values[3] = {}; // b6-b7, b8-b9, b10-b11
    int16_t low = 0;
    int16_t high = 0;
    uint16_t current = 0;
    uint16_t windowEnd = 0;   // b18-b19
    uint16_t windowStart = 0; // b20-b21
    uint8_t lastSlot = 0;
    uint8_t firstSlot = 12;
    uint8_t counter = 0; // b24
    uint8_t flags = 0;   // b25
    uint16_t divisor = 0;
    std::string name = "Air";
    std::string unit = "\xB0"
                       "C";

    Bytes Data(bool wide) const {
        Bytes data = {type, subcode, exponent, option};
        const auto be16 = [&data](uint16_t v) {
            data.push_back(static_cast<uint8_t>(v >> 8));
            data.push_back(static_cast<uint8_t>(v));
        };
        for (const int16_t v : values) {
            be16(static_cast<uint16_t>(v));
        }
        be16(static_cast<uint16_t>(low));
        be16(static_cast<uint16_t>(high));
        be16(current);
        if (wide) {
            be16(windowEnd);
            be16(windowStart);
            data.push_back(lastSlot);
            data.push_back(firstSlot);
            data.push_back(counter);
            data.push_back(flags);
            be16(divisor);
        }
        data.push_back(static_cast<uint8_t>(name.size()));
        data.insert(data.end(), name.begin(), name.end());
        data.push_back(static_cast<uint8_t>(unit.size()));
        data.insert(data.end(), unit.begin(), unit.end());
        if (data.size() % 2 != 0) {
            data.push_back(0);
        }
        return data;
    }
};

} // namespace kx::type2test
