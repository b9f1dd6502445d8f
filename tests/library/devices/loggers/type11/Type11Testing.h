#pragma once

#include "core/base/ByteBuffer.h"
#include "tools/loggers/type11/Collector11Groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

// What the type-11 tests share: data groups built by the collector simulator's own builder from type-3 logger
// scenarios (tools/loggers/type3/scenarios/logger3-*.txt, read and laid out by kx-logger3's code), their damage, and
// blocks as the device hands them to the model.
namespace kx::type11test {

using Bytes = std::vector<uint8_t>;

// A fixed moment (2025-09-21 18:40:00 UTC) for the status replies.
constexpr uint64_t kNowMs = 1758480000000ull;
constexpr uint32_t kGroupFixed = 16;

inline std::string Scenario(const std::string& name) {
    std::ifstream in(std::filesystem::path(KX_SOURCE_DIR) / "tools/loggers/type3/scenarios" / name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// A layout-1 logger whose ring went round (write position 700) with a readings limit of 500: the collector
// keeps the 499 newest of its 1987 readings.
inline const char* const kPartialRing = R"(firmware 1.1
serial "M03A90001"
description "Walk-in cooler"
sensor 3
interval 10
limit 500
first 2026-01-10T00:00:00
clock 2026-01-24T00:00:00
generate 1987 11
wrap 700
status-ids 7
)";

// The group of a type-3 logger's scenario, with its checksum unless asked otherwise.
inline Bytes Group(const std::string& scenarioText, bool checksum = true) {
    tools::collector11::GroupSource source;
    source.scenario = scenarioText;
    source.nowMs = kNowMs;
    source.checksum = checksum;
    std::string error;
    const auto group = tools::collector11::BuildGroup(source, error);
    EXPECT_TRUE(group.has_value()) << error;
    return group.value_or(Bytes{});
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The group's length field.
inline void SetLength(Bytes& group, uint32_t length) {
    group[1] = static_cast<uint8_t>(length);
    group[2] = static_cast<uint8_t>(length >> 8);
    group[3] = static_cast<uint8_t>(length >> 16);
}

// The checksum written anew over the group's bytes (its last two).
inline void Reseal(Bytes& group) {
    const uint16_t crc = tools::collector11::Type6Crc(group.data(), group.size() - 2);
    group[group.size() - 2] = static_cast<uint8_t>(crc >> 8);
    group.back() = static_cast<uint8_t>(crc);
}

// The group cut (or grown with zeros) to `length` bytes, its length field to match.
inline Bytes Resized(Bytes group, uint32_t length) {
    group.resize(length, 0);
    SetLength(group, length);
    return group;
}

// A group of `length` bytes the walk can pass but no logger made: kind 1, zeros, its checksum.
inline Bytes Filler(uint32_t length) {
    Bytes group(length, 0);
    group[0] = 1;
    SetLength(group, length);
    Reseal(group);
    return group;
}

inline ByteBuffer Block(uint32_t kind, uint32_t address, const Bytes& payload, uint16_t prefix = 0) {
    ByteBuffer block;
    block.areaKind = kind;
    block.address = address;
    block.regionLength = static_cast<uint32_t>(payload.size());
    block.prefixLengths = prefix;
    EXPECT_TRUE(block.SetLength(prefix + static_cast<uint32_t>(payload.size())));
    std::fill(block.Data(), block.Data() + prefix, uint8_t{0xEE});
    std::copy(payload.begin(), payload.end(), block.Data() + prefix);
    return block;
}

inline Bytes Payload(const ByteBuffer& block) {
    const uint8_t* data = block.Data() + block.PayloadOffset();
    return Bytes(data, data + (block.Length() - block.PayloadOffset()));
}

inline Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

} // namespace kx::type11test
