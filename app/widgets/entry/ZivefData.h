#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

// The value buffer's and the range limits' number forms, read and written in place: the entry field's values
// and the picture field's per-type rules share them. Values are kept in the machine's order, which is the
// little-endian order of the buffers.
namespace kx::widgets::efdata {

static_assert(std::endian::native == std::endian::little, "values are kept in the machine's order");
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "an extended value is the 80-bit x87 number");

// The bytes of an extended value (the padding after them is never read or written).
constexpr size_t kExtendedSize = 10;

template <typename V> V Load(const uint8_t* bytes) {
    V value{};
    std::memcpy(&value, bytes, sizeof(V));
    return value;
}

template <typename V> void Store(uint8_t* bytes, V value) {
    std::memcpy(bytes, &value, sizeof(V));
}

inline long double LoadExtended(const uint8_t* bytes) {
    long double value = 0;
    std::memcpy(&value, bytes, kExtendedSize);
    return value;
}

inline void StoreExtended(uint8_t* bytes, long double value) {
    std::memcpy(bytes, &value, kExtendedSize);
}

} // namespace kx::widgets::efdata
