#pragma once

#include "app/widgets/entry/ZivEfTypes.h"

#include <bit>
#include <cmath>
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

// A float made a 64-bit integer (cut toward zero) without overflow: NaN gives 0, values beyond the range its
// ends.
inline int64_t ClampToInt64(long double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 0x1p63L) {
        return std::numeric_limits<int64_t>::max();
    }
    if (value < -0x1p63L) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

// An integer type's value (LongInt, Word, Integer, Byte, ShortInt); 0 for other types.
inline int64_t LoadInteger(TPictureDataType type, const uint8_t* data) {
    using T = TPictureDataType;
    switch (type) {
    case T::pftLongInt:
        return Load<int32_t>(data);
    case T::pftWord:
        return Load<uint16_t>(data);
    case T::pftInteger:
        return Load<int16_t>(data);
    case T::pftByte:
        return Load<uint8_t>(data);
    case T::pftShortInt:
        return Load<int8_t>(data);
    default:
        return 0;
    }
}

// Writes Value in an integer type's own form, cut to its width; other types write nothing.
inline void StoreInteger(TPictureDataType type, uint8_t* data, int64_t value) {
    using T = TPictureDataType;
    switch (type) {
    case T::pftLongInt:
        Store<int32_t>(data, static_cast<int32_t>(value));
        break;
    case T::pftWord:
        Store<uint16_t>(data, static_cast<uint16_t>(value));
        break;
    case T::pftInteger:
        Store<int16_t>(data, static_cast<int16_t>(value));
        break;
    case T::pftByte:
        Store<uint8_t>(data, static_cast<uint8_t>(value));
        break;
    case T::pftShortInt:
        Store<int8_t>(data, static_cast<int8_t>(value));
        break;
    default:
        break;
    }
}

// A float type's value (Real, Extended, Double, Single, Comp); 0 for other types.
inline long double LoadFloat(TPictureDataType type, const uint8_t* data) {
    using T = TPictureDataType;
    switch (type) {
    case T::pftReal:
    case T::pftDouble:
        return Load<double>(data);
    case T::pftExtended:
        return LoadExtended(data);
    case T::pftSingle:
        return Load<float>(data);
    case T::pftComp:
        return static_cast<long double>(Load<int64_t>(data));
    default:
        return 0;
    }
}

// Writes Value in a float type's own form; Comp takes it as a 64-bit integer, cut toward zero and clamped
// (callers round first when they mean to round). Other types write nothing.
inline void StoreFloat(TPictureDataType type, uint8_t* data, long double value) {
    using T = TPictureDataType;
    switch (type) {
    case T::pftReal:
    case T::pftDouble:
        Store<double>(data, static_cast<double>(value));
        break;
    case T::pftExtended:
        StoreExtended(data, value);
        break;
    case T::pftSingle:
        Store<float>(data, static_cast<float>(value));
        break;
    case T::pftComp:
        Store<int64_t>(data, ClampToInt64(value));
        break;
    default:
        break;
    }
}

// The value of a digit 0-9, A-F or a-f; 99 for any other character.
inline int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 99;
}

} // namespace kx::widgets::efdata
