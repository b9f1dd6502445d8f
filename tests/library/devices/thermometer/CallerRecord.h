#pragma once

// A record as a caller of the library hands it over: zeroed bytes with the record's size in its first u32, and
// little-endian accessors for the fields the tests read and write.
#include "platform/ByteOrder.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kx::test {

struct CallerRecord {
    explicit CallerRecord(uint32_t size) : bytes(size, 0) { kx::platform::StoreLE32(bytes.data(), size); }
    uint8_t* get() { return bytes.data(); }
    uint16_t U16(uint32_t at) const { return kx::platform::LoadLE16(bytes.data() + at); }
    uint32_t U32(uint32_t at) const { return kx::platform::LoadLE32(bytes.data() + at); }
    void SetU16(uint32_t at, uint16_t value) { kx::platform::StoreLE16(bytes.data() + at, value); }
    void SetU32(uint32_t at, uint32_t value) { kx::platform::StoreLE32(bytes.data() + at, value); }
    double Real(uint32_t at) const {
        double value = 0.0;
        std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    void SetReal(uint32_t at, double value) { std::memcpy(bytes.data() + at, &value, sizeof value); }
    std::string Str(uint32_t at) const { return std::string(reinterpret_cast<const char*>(bytes.data() + at)); }
    void SetStr(uint32_t at, const std::string& text) { std::memcpy(bytes.data() + at, text.c_str(), text.size() + 1); }
    // A 16-byte date and time (year, month, day of week, day, hour, minute, second, ms) as instrument seconds.
    int64_t Seconds(uint32_t at) const {
        return kx::tools::ThermometerSeconds(
            {U16(at), U16(at + 2), U16(at + 6), U16(at + 8), U16(at + 10), U16(at + 12)});
    }
    void SetTime(uint32_t at, const kx::tools::ThermometerDate& date) {
        const int fields[8] = {date.year, date.month, 0, date.day, date.hour, date.minute, date.second, 0};
        for (int i = 0; i < 8; ++i) {
            SetU16(at + 2 * i, static_cast<uint16_t>(fields[i]));
        }
    }
    std::vector<uint8_t> bytes;
};

} // namespace kx::test
