/*
 * Computes the checksum selected by a type number, either piecewise or in one call. Reset loads
 * the starting state into the value bytes, Update advances that state over each piece, and Store
 * turns it into the finished bytes. Compute runs all three and overwrites the state with the
 * finished form, so Reset must come before any further Update. The CRC types share one bitwise
 * loop driven by the parameter table.
 */
#include "core/base/Checksum.h"

#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// In the table, 0x6010 reads as width 0x10 = 16 bits with both reflections, and 0xE010 adds high
// byte first.
enum : uint16_t {
    kCrcWidthMask = 0x1FFF,
    kCrcReflectIn = 0x2000,
    kCrcReflectOut = 0x4000,
    kCrcHighByteFirst = 0x8000,
};

// Types 6 to 9: CRC-16/KERMIT, CRC-16/IBM-SDLC, CRC-32 and a CRC-32 over the polynomial 0x12C01DB7.
constexpr CrcParameters kCrcTable[4] = {
    {0xE010, 0, 0x1021, 0x0000, 0x0000},
    {0x6010, 0, 0x1021, 0xFFFF, 0xFFFF},
    {0x6020, 0, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF},
    {0x6020, 0, 0x12C01DB7, 0xFFFFFFFF, 0xFFFFFFFF},
};

// Reverses the low `width` bits; the bits above stay.
uint32_t ReflectLow(uint32_t value, unsigned width) {
    uint32_t reflected = value;
    for (unsigned i = 0; i < width; ++i) {
        const uint32_t bit = uint32_t{1} << (width - 1 - i);
        // Bits are read from the untouched value, so earlier writes cannot disturb later ones.
        // With width 8, 0x01 becomes 0x80.
        reflected = (value >> i & 1u) != 0 ? reflected | bit : reflected & ~bit;
    }
    return reflected;
}

// The bytes added up modulo 2^32. Eight bytes at a time go into four 16-bit lanes (at most 510 each
// per word, so 128 words cannot overflow a lane), which is what makes the running sum of a file cheap.
uint32_t SumOfBytes(const uint8_t* data, uint32_t count) {
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    constexpr uint32_t kWordsPerRound = 128;
    uint32_t sum = 0;
    uint32_t i = 0;
    while (count - i >= 8) {
        const uint32_t words = std::min<uint32_t>((count - i) / 8, kWordsPerRound);
        uint64_t lanes = 0;
        for (uint32_t w = 0; w < words; ++w, i += 8) {
            uint64_t word;
            // memcpy allows data at any alignment. The byte order of the word does not matter,
            // since all eight bytes are added.
            std::memcpy(&word, data + i, sizeof word);
            lanes += (word & kEvenBytes) + (word >> 8 & kEvenBytes);
        }
        // Neighbouring 16-bit lanes are joined into two 32-bit halves. A full round reaches 128 *
        // 510 = 65280 per lane, so a pair can exceed 16 bits but fits easily in 32.
        lanes = (lanes & 0x0000FFFF0000FFFFull) + (lanes >> 16 & 0x0000FFFF0000FFFFull);
        sum += static_cast<uint32_t>(lanes) + static_cast<uint32_t>(lanes >> 32);
    }
    for (; i < count; ++i) {
        sum += data[i];
    }
    return sum;
}

uint32_t WidthMask(unsigned width) {
    // Shifting a 32-bit value by 32 is undefined, so the full width is handled apart. Width 16
    // gives 0xFFFF.
    return width >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << width) - 1;
}

} // namespace

uint16_t ChecksumWidth(uint32_t type) {
    switch (type) {
    case 1:
    case 2:
        return 1;
    case 3:
    case 5:
    case 6:
    case 7:
        return 2;
    case 4:
    case 8:
    case 9:
        return 4;
    default:
        return 0;
    }
}

Checksum::Checksum(uint16_t type) : type_(type) {
    Reset();
}

const CrcParameters* Checksum::GetParameters() const {
    return type_ >= 6 && type_ <= 9 ? &kCrcTable[type_ - 6] : nullptr;
}

void Checksum::Reset() {
    width_ = ChecksumWidth(type_);
    std::memset(value_, 0, sizeof value_);
    if (const CrcParameters* crc = GetParameters()) {
        platform::StoreLE32(value_, crc->initialValue);
    }
}

void Checksum::SetValue(uint32_t value) {
    platform::StoreLE32(value_, value);
}

uint32_t Checksum::GetValue() const {
    return platform::LoadLE32(value_);
}

bool Checksum::Update(const void* bytes, uint32_t count) {
    if (type_ > 9) {
        return false;
    }
    // Type 0 succeeds before the arguments are looked at, so it accepts a null pointer with any
    // count.
    if (type_ == 0) {
        width_ = 0;
        return true;
    }
    if (count == 0) {
        return true;
    }
    if (bytes == nullptr) {
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(bytes);
    switch (type_) {
    case 1: {
        uint8_t x = value_[0];
        for (uint32_t i = 0; i < count; ++i) {
            x ^= data[i];
        }
        value_[0] = x;
        break;
    }
    case 2:
    case 3:
    case 4: {
        const unsigned width = ChecksumWidth(type_);
        uint32_t sum = static_cast<uint32_t>(platform::LoadLE(value_, width)) + SumOfBytes(data, count);
        // Storing only the type's width performs the modulo: for type 2, a sum of 0x1FF is kept as
        // 0xFF.
        platform::StoreLE(value_, sum, width);
        break;
    }
    case 5: {
        // The running state takes four value bytes, s1 in the first two and s2 in the next two,
        // although the finished checksum has only two.
        uint32_t s1 = platform::LoadLE16(value_) % 255u;
        uint32_t s2 = platform::LoadLE16(value_ + 2) % 255u;
        for (uint32_t i = 0; i < count; ++i) {
            s1 = (s1 + data[i]) % 255;
            s2 = (s2 + s1) % 255;
        }
        platform::StoreLE16(value_, static_cast<uint16_t>(s1));
        platform::StoreLE16(value_ + 2, static_cast<uint16_t>(s2));
        break;
    }
    default: {
        // Only types 6 to 9 get here, so the parameter pointer is not null.
        const CrcParameters& crc = *GetParameters();
        const unsigned width = crc.parameterWord & kCrcWidthMask;
        const uint32_t mask = WidthMask(width);
        const uint32_t top = uint32_t{1} << (width - 1);
        uint32_t reg = GetValue();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t byte = data[i];
            if ((crc.parameterWord & kCrcReflectIn) != 0) {
                byte = ReflectLow(byte, 8);
            }
            // The register always runs high bit first; reflected types turn each input byte here
            // and the result in Store. For type 6, the byte 0x01 becomes 0x80, the register
            // 0x8000, and after eight steps 0x9188.
            reg ^= byte << (width - 8);
            for (int bit = 0; bit < 8; ++bit) {
                reg = (reg & top) != 0 ? (reg << 1) ^ crc.polynomial : reg << 1;
                // The mask drops the bit shifted out of a 16-bit register, which would otherwise
                // stay in the 32-bit variable.
                reg &= mask;
            }
        }
        SetValue(reg);
        break;
    }
    }
    return true;
}

bool Checksum::Compute(const void* bytes, uint32_t count) {
    if (bytes == nullptr || count == 0) {
        width_ = 0;
        return false;
    }
    Reset();
    return Update(bytes, count) && Store(value_);
}

bool Checksum::Store(void* destination) {
    width_ = ChecksumWidth(type_);
    if (width_ == 0 || destination == nullptr) {
        return true;
    }
    // The result is built in a separate array because Compute passes value_ itself as the
    // destination. With another destination the running state stays intact, and Update can
    // continue.
    uint8_t stored[8];
    if (const CrcParameters* crc = GetParameters()) {
        const unsigned width = crc->parameterWord & kCrcWidthMask;
        uint32_t value = GetValue();
        if ((crc->parameterWord & kCrcReflectOut) != 0) {
            // Reflection comes before the final XOR. Type 6 turns the register 0x9188 into 0x1189
            // and stores it as 11 89.
            value = ReflectLow(value, width);
        }
        value ^= crc->finalXor;
        if ((crc->parameterWord & kCrcHighByteFirst) != 0) {
            platform::StoreBE(stored, value, width / 8);
        } else {
            platform::StoreLE(stored, value, width / 8);
        }
    } else if (type_ == 5) {
        const uint32_t s1 = platform::LoadLE16(value_);
        const uint32_t s2 = platform::LoadLE16(value_ + 2);
        // The two check bytes are chosen so that running them through the sums after the data
        // brings both to 0. For the single byte 1, s1 = s2 = 1 gives c0 = 253 and c1 = 1.
        const uint32_t c0 = 255 - (s1 + s2) % 255;
        const uint32_t c1 = 255 - (s1 + c0) % 255;
        stored[0] = static_cast<uint8_t>(c0);
        stored[1] = static_cast<uint8_t>(c1);
    } else {
        std::memcpy(stored, value_, width_);
    }
    std::memcpy(destination, stored, width_);
    return true;
}

} // namespace kx
