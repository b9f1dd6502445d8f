// The type-2 readings decode over channels, channel records, a clock record and a readings memory taken from
// the input:
//   u8 channel count (taken modulo 17); per channel u8 kind (1, 2, 4, 8 or 16 by its value modulo 5; a kind
//   byte of 0xFF leaves the place empty), u16 width, i16 decimals, u16 first valid index, u8 logged;
//   u32 start bit, u8 record kind (modulo 3), u8 channel asked, u8 whole bytes, u16 first, u16 last,
//   u32 logging interval; then the readings memory (all little-endian).
// The memory and the output array are blocks of exactly their sizes, so that a read or write outside them is
// caught. The decode answers a value and a status for every reading asked, and writes exactly the entries of
// the range.
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kChannelBytes = 8;
constexpr size_t kTailBytes = 17;
constexpr uint16_t kKinds[5] = {1, 2, 4, 8, 16};
// The longest range decoded in one input.
constexpr uint32_t kMostReadings = 512;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::platform::LoadLE16;
    using kx::platform::LoadLE32;
    if (size < 1) {
        return 0;
    }
    const size_t count = data[0] % 17;
    size_t at = 1;
    if (size < at + count * kChannelBytes + kTailBytes) {
        return 0;
    }
    std::vector<std::unique_ptr<kx::Channel>> owned;
    std::vector<kx::Channel*> channels;
    std::vector<std::array<uint8_t, 1876>> records(count);
    std::vector<const uint8_t*> recordPointers;
    for (size_t c = 0; c < count; ++c, at += kChannelBytes) {
        const uint8_t kindByte = data[at];
        const uint16_t kind = kKinds[kindByte % 5];
        const uint16_t width = LoadLE16(data + at + 1);
        owned.push_back(kindByte == 0xFF ? nullptr : kx::ChannelFactory(nullptr, kind, 1));
        if (owned.back()) {
            owned.back()->SetBits(std::min<uint16_t>(width, 32));
        }
        channels.push_back(owned.back().get());
        std::array<uint8_t, 1876>& record = records[c];
        record.fill(0);
        kx::platform::StoreLE32(record.data(), 1876);
        kx::platform::StoreLE16(record.data() + 6, kindByte == 0xFF ? 0 : kind);
        record[8] = data[at + 7] & 1;
        kx::platform::StoreLE16(record.data() + 16, LoadLE16(data + at + 3));
        kx::platform::StoreLE16(record.data() + 18, width);
        kx::platform::StoreLE16(record.data() + 20, LoadLE16(data + at + 5));
        recordPointers.push_back(record.data());
    }
    kx::Type2ReadingsJob job;
    job.startBit = LoadLE32(data + at);
    job.recordKind = data[at + 4] % 3;
    job.channel = data[at + 5];
    job.wholeBytes = (data[at + 6] & 1) != 0;
    uint32_t first = LoadLE16(data + at + 7);
    uint32_t last = LoadLE16(data + at + 9);
    std::vector<uint8_t> clock(56, 0);
    kx::platform::StoreLE32(clock.data(), 56);
    kx::platform::StoreLE32(clock.data() + 16, LoadLE32(data + at + 11));
    kx::platform::StoreLE16(clock.data() + 20, 2024);
    kx::platform::StoreLE16(clock.data() + 22, 3);
    kx::platform::StoreLE16(clock.data() + 26, 4);
    at += kTailBytes;

    const size_t memorySize = size - at;
    std::unique_ptr<uint8_t[]> memory(new uint8_t[memorySize == 0 ? 1 : memorySize]);
    if (memorySize != 0) {
        std::memcpy(memory.get(), data + at, memorySize);
    }
    job.rows = std::span<const uint8_t>(memory.get(), memorySize);
    job.channels = channels;
    job.records = recordPointers;
    job.clockRecord = clock.data();
    job.outputScale = 1;
    const kx::Type2ReadingsDecoder decoder(job);

    const uint32_t held = decoder.RowsHeld();
    if (!kx::SettleReadingsRange(std::min(held, 0xFFFFu), first, last, 0xFFFFFFFFu)) {
        return 0;
    }
    Check(first <= last && last < held);
    last = std::min(last, first + kMostReadings - 1);
    const uint32_t n = last - first + 1;
    const size_t entrySize = kx::type2_readings::kEntrySize[job.recordKind];
    std::unique_ptr<uint8_t[]> out(new uint8_t[n * entrySize]);
    decoder.Write(out.get(), first, last);
    for (uint32_t i = first; i <= last; ++i) {
        double value = 0;
        uint16_t status = 0;
        decoder.Decode(i, value, status);
        // A reading without a value is 0.
        Check((status & (kx::type2_readings::kBeforeFirst | kx::type2_readings::kNoValue)) == 0 || value == 0.0);
    }
    return 0;
}
