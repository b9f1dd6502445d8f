/*
 * Computes check bytes over data as an XOR, a byte sum, a Fletcher sum or a CRC, chosen by the
 * state's type. The running value stays in the state's value bytes between calls, so the data may
 * arrive in pieces. The order is InitChecksum, UpdateChecksum for each piece, then FinishChecksum
 * once; ComputeChecksum runs all three over one buffer. The CRCs share one bitwise routine, driven
 * by parameter blocks that hold width, flags, polynomial, start value and final XOR.
 */
#include "app/shared/Checksum.h"

#include "platform/ByteOrder.h"

#include <array>

namespace kx::app {
namespace {

using platform::LoadLE16;
using platform::LoadLE32;
using platform::StoreLE16;
using platform::StoreLE32;

// The bits of a CRC parameter block's first word.
constexpr uint16_t kCrcWidthMask = 0x1FFF;
constexpr uint16_t kCrcReflectInput = 0x2000;
constexpr uint16_t kCrcReflectOutput = 0x4000;
// Affects only the order in which FinishCrc writes the result bytes, not the arithmetic.
constexpr uint16_t kCrcHighByteFirst = 0x8000;

using ParameterBlock = std::array<uint8_t, kCrcParameterBlockSize>;

// Layout: word at offset 0, polynomial at 4, start value at 8, final XOR at 12. Bytes 2 and 3 stay
// zero. UpdateCrc, FinishCrc and InitChecksum read these same offsets.
constexpr ParameterBlock MakeBlock(uint16_t word, uint32_t polynomial, uint32_t initial, uint32_t finalXor) {
    ParameterBlock block{};
    StoreLE16(block.data(), word);
    StoreLE32(block.data() + 4, polynomial);
    StoreLE32(block.data() + 8, initial);
    StoreLE32(block.data() + 12, finalXor);
    return block;
}

// CRC-16/KERMIT, written high byte first.
constexpr ParameterBlock kKermitBlock =
    MakeBlock(16 | kCrcReflectInput | kCrcReflectOutput | kCrcHighByteFirst, 0x1021, 0, 0);
// CRC-16/X-25, written low byte first.
constexpr ParameterBlock kX25Block = MakeBlock(16 | kCrcReflectInput | kCrcReflectOutput, 0x1021, 0xFFFF, 0xFFFF);
// CRC-32, written low byte first.
constexpr ParameterBlock kCrc32Block =
    MakeBlock(32 | kCrcReflectInput | kCrcReflectOutput, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF);

uint16_t BlockWidth(const uint8_t* block) {
    return LoadLE16(block) & kCrcWidthMask;
}

// Width 32 is handled apart because shifting a 32-bit value by 32 is undefined; width 16 gives
// 0xFFFF.
uint32_t WidthMask(unsigned width) {
    return width >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << width) - 1;
}

void UpdateXor8(ChecksumState& state, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        state.value[0] ^= bytes[i];
    }
}

// Wraps at 256: 0xFF and 0x02 add up to 0x01.
void UpdateSum8(ChecksumState& state, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        state.value[0] = static_cast<uint8_t>(state.value[0] + bytes[i]);
    }
}

void UpdateSum16(ChecksumState& state, const uint8_t* bytes, size_t length) {
    uint16_t sum = LoadLE16(state.value);
    for (size_t i = 0; i < length; ++i) {
        sum = static_cast<uint16_t>(sum + bytes[i]);
    }
    StoreLE16(state.value, sum);
}

void UpdateSum32(ChecksumState& state, const uint8_t* bytes, size_t length) {
    uint32_t sum = LoadLE32(state.value);
    for (size_t i = 0; i < length; ++i) {
        sum += bytes[i];
    }
    StoreLE32(state.value, sum);
}

// The two Fletcher sums are kept in the value bytes: s1 in the first two, s2 in the last two. s1 stays below
// 255; s2 only wraps at 65536 and is reduced modulo 255 when the check bytes are made.
void UpdateFletcher255(ChecksumState& state, const uint8_t* bytes, size_t length) {
    uint16_t s1 = LoadLE16(state.value);
    uint16_t s2 = LoadLE16(state.value + 2);
    for (size_t i = 0; i < length; ++i) {
        s1 = static_cast<uint16_t>(s1 + bytes[i]);
        // s1 enters below 255 and a byte adds at most 255, so the sum is at most 509 and one
        // subtraction brings it back below 255.
        if (s1 >= 255) {
            s1 = static_cast<uint16_t>(s1 - 255);
        }
        s2 = static_cast<uint16_t>(s2 + s1);
    }
    StoreLE16(state.value, s1);
    StoreLE16(state.value + 2, s2);
}

void FinishFletcher255(ChecksumState& state) {
    const unsigned s1 = LoadLE16(state.value);
    const unsigned s2 = LoadLE16(state.value + 2);
    // The complement of a remainder r is 255 - r, so a check byte is never 0. The single data byte
    // 1 gives s1 = s2 = 1, first = 253 and second = 1; running the sums on over both check bytes
    // brings each to 0 modulo 255.
    const uint8_t first = static_cast<uint8_t>(~((s2 % 255 + s1) % 255));
    const uint8_t second = static_cast<uint8_t>(~((first + s1) % 255));
    StoreLE32(state.value, 0);
    state.value[0] = first;
    state.value[1] = second;
}

// Must run once only, since a second call would reflect and XOR the finished bytes again. An
// unusable width leaves the value as it is.
void FinishCrc(ChecksumState& state, const uint8_t* block) {
    const uint16_t word = LoadLE16(block);
    const unsigned width = BlockWidth(block);
    if (width == 0 || width > 32 || width % 8 != 0) {
        return;
    }
    uint32_t crc = LoadLE32(state.value) & WidthMask(width);
    // UpdateCrc always shifts left, so a reflected CRC is turned round here, before the final XOR.
    if ((word & kCrcReflectOutput) != 0) {
        crc = ReflectBits(crc, width);
    }
    crc = (crc ^ LoadLE32(block + 12)) & WidthMask(width);
    const unsigned count = width / 8;
    StoreLE32(state.value, 0);
    for (unsigned i = 0; i < count; ++i) {
        // For width 16 the shifts are 8 then 0 with the high byte first, otherwise 0 then 8.
        const unsigned shift = (word & kCrcHighByteFirst) != 0 ? 8 * (count - 1 - i) : 8 * i;
        state.value[i] = static_cast<uint8_t>(crc >> shift);
    }
}

} // namespace

// An unknown type gives 0 just as kChecksumNone does; UpdateChecksum tells them apart by failing
// for the unknown one.
uint16_t ChecksumSize(uint16_t type) {
    switch (type) {
    case kChecksumNone:
        return 0;
    case kChecksumXor8:
    case kChecksumSum8:
        return 1;
    case kChecksumSum16:
    case kChecksumFletcher255:
    case kChecksumCrc16Kermit:
    case kChecksumCrc16X25:
        return 2;
    case kChecksumSum32:
    case kChecksumCrc32:
        return 4;
    default:
        return 0;
    }
}

// The block is static, so the caller never frees it. Null means the type is no CRC, and
// InitChecksum then starts from 0.
const uint8_t* CrcParameterBlock(uint16_t type) {
    switch (type) {
    case kChecksumCrc16Kermit:
        return kKermitBlock.data();
    case kChecksumCrc16X25:
        return kX25Block.data();
    case kChecksumCrc32:
        return kCrc32Block.data();
    default:
        return nullptr;
    }
}

// Reverses the lowest n bits and keeps those above: 0x06 with n = 8 becomes 0x60.
uint32_t ReflectBits(uint32_t value, unsigned n) {
    if (n > 32) {
        n = 32;
    }
    uint32_t reflected = 0;
    for (unsigned bit = 0; bit < n; ++bit) {
        if ((value >> bit & 1) != 0) {
            reflected |= uint32_t{1} << (n - 1 - bit);
        }
    }
    return (value & ~WidthMask(n)) | reflected;
}

bool UpdateCrc(ChecksumState& state, const uint8_t* block, const void* data, size_t length) {
    if (block == nullptr) {
        return false;
    }
    const unsigned width = BlockWidth(block);
    // Whole bytes only; this also keeps the shifts by width - 8 and width - 1 in range.
    if (width == 0 || width > 32 || width % 8 != 0) {
        return false;
    }
    const bool reflectInput = (LoadLE16(block) & kCrcReflectInput) != 0;
    const uint32_t polynomial = LoadLE32(block + 4);
    const uint32_t mask = WidthMask(width);
    const uint32_t top = uint32_t{1} << (width - 1);
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = LoadLE32(state.value) & mask;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t byte = reflectInput ? ReflectBits(bytes[i], 8) : bytes[i];
        // Lines the byte up with the top of the register. For Kermit, byte 0x01 is reflected to
        // 0x80 and enters as 0x8000; eight steps leave 0x9188, which FinishCrc reflects to 0x1189
        // and writes as 0x11, 0x89.
        crc ^= byte << (width - 8);
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (crc & top) != 0;
            crc = (crc << 1) & mask;
            if (carry) {
                crc = (crc ^ polynomial) & mask;
            }
        }
    }
    // Stored unreflected and without the final XOR, so that the next piece can carry on from it.
    StoreLE32(state.value, crc);
    return true;
}

// The type must be set beforehand, as it decides both the result size and the start value.
void InitChecksum(ChecksumState& state) {
    state.resultSize = ChecksumSize(state.type);
    const uint8_t* block = CrcParameterBlock(state.type);
    StoreLE32(state.value, block != nullptr ? LoadLE32(block + 8) : 0);
}

bool UpdateChecksum(ChecksumState& state, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A null pointer is accepted with length 0, which leaves the running value unchanged.
    if (bytes == nullptr && length != 0) {
        return false;
    }
    switch (state.type) {
    case kChecksumNone:
        state.resultSize = 0;
        return true;
    case kChecksumXor8:
        UpdateXor8(state, bytes, length);
        return true;
    case kChecksumSum8:
        UpdateSum8(state, bytes, length);
        return true;
    case kChecksumSum16:
        UpdateSum16(state, bytes, length);
        return true;
    case kChecksumSum32:
        UpdateSum32(state, bytes, length);
        return true;
    case kChecksumFletcher255:
        UpdateFletcher255(state, bytes, length);
        return true;
    case kChecksumCrc16Kermit:
    case kChecksumCrc16X25:
    case kChecksumCrc32:
        return UpdateCrc(state, CrcParameterBlock(state.type), bytes, length);
    default:
        return false;
    }
}

void FinishChecksum(ChecksumState& state) {
    switch (state.type) {
    case kChecksumFletcher255:
        FinishFletcher255(state);
        break;
    case kChecksumCrc16Kermit:
    case kChecksumCrc16X25:
    case kChecksumCrc32:
        FinishCrc(state, CrcParameterBlock(state.type));
        break;
    default:
        // The sums and the XOR are kept low byte first already.
        break;
    }
}

// Empty or null data fails before the value bytes are touched. Success does not promise check
// bytes: kChecksumNone returns true with a result size of 0.
bool ComputeChecksum(ChecksumState& state, const void* data, size_t length) {
    if (data == nullptr || length == 0) {
        state.resultSize = 0;
        return false;
    }
    InitChecksum(state);
    if (!UpdateChecksum(state, data, length)) {
        state.resultSize = 0;
        return false;
    }
    FinishChecksum(state);
    return true;
}

} // namespace kx::app
