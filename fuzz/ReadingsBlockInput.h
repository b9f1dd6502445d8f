#pragma once

// The input of the readings-block fuzz target, shared with the test that checks its seeds: a u32 count (little
// endian) as the library would report it, then the block's bytes. Addresses cannot be written into a file,
// so the pointer fields of the whole records (the last four u64 of each 64-byte record) hold one of:
//   0                  a null pointer;
//   top bit clear      an offset plus 1 from the block's start: 1 is its first byte, and offsets at or past
//                      its end make pointers just outside it;
//   top bit set        the remaining bits as an address, anywhere (it must never be read).
#include "kxapi32a.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kx::fuzz {

class ReadingsBlockInput {
public:
    ReadingsBlockInput(const uint8_t* data, size_t size) {
        if (size < sizeof count_) {
            return;
        }
        std::memcpy(&count_, data, sizeof count_);
        size_ = size - sizeof count_;
        storage_.resize(size_ / sizeof(uint64_t) + 1);
        std::memcpy(storage_.data(), data + sizeof count_, size_);
        const auto base = reinterpret_cast<uintptr_t>(storage_.data());
        constexpr uint64_t kRaw = uint64_t{1} << 63;
        for (size_t record = 0; (record + 1) * sizeof(KxReadingRecordEx) <= size_; ++record) {
            for (const size_t field :
                 {offsetof(KxReadingRecordEx, reading.processName), offsetof(KxReadingRecordEx, reading.productName),
                  offsetof(KxReadingRecordEx, reading.userName), offsetof(KxReadingRecordEx, correctiveAction)}) {
                uint8_t* at = Block() + record * sizeof(KxReadingRecordEx) + field;
                uint64_t value = 0;
                std::memcpy(&value, at, sizeof value);
                if (value == 0) {
                    continue;
                }
                const uint64_t address = (value & kRaw) != 0 ? value & ~kRaw : base + (value - 1);
                std::memcpy(at, &address, sizeof address);
            }
        }
    }

    const uint8_t* Block() const { return reinterpret_cast<const uint8_t*>(storage_.data()); }
    size_t Size() const { return size_; }
    uint32_t Count() const { return count_; }

private:
    uint8_t* Block() { return reinterpret_cast<uint8_t*>(storage_.data()); }

    uint32_t count_ = 0;
    size_t size_ = 0;
    std::vector<uint64_t> storage_;
};

} // namespace kx::fuzz
