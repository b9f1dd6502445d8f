#pragma once

// The input of the database-groups fuzz target, shared with the test that checks its seeds: a kind byte (even:
// the database group, odd: the user group), a u32 count (little endian) as the library would report it, then
// the block's bytes. Addresses cannot be written into a file, so the pointer fields (the header's record
// pointer; the two names and the corrective actions of each database record; the three texts of each user
// record) hold one of:
//   0                  a null pointer;
//   top bit clear      an offset plus 1 from the block's start: 1 is its first byte, and offsets at or past
//                      its end make pointers just outside it;
//   top bit set        the remaining bits as an address, anywhere (it must never be read).
// The database records are those at the place the header's pointer gives when it names an 8-byte boundary
// inside the block, else those right behind the header.
#include "kxapi32a.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace kx::fuzz {

class DatabaseGroupsInput {
public:
    DatabaseGroupsInput(const uint8_t* data, size_t size) {
        if (size < 1 + sizeof count_) {
            return;
        }
        users_ = (data[0] & 1u) != 0;
        std::memcpy(&count_, data + 1, sizeof count_);
        size_ = size - 1 - sizeof count_;
        storage_.resize(size_ / sizeof(uint64_t) + 1);
        std::memcpy(storage_.data(), data + 1 + sizeof count_, size_);
        if (users_) {
            Translate(0, sizeof(KxUserRecord),
                      {offsetof(KxUserRecord, password), offsetof(KxUserRecord, pin), offsetof(KxUserRecord, name)});
            return;
        }
        if (size_ < sizeof(KxDatabaseHeader)) {
            return;
        }
        const uint64_t pointer = TranslateAt(offsetof(KxDatabaseHeader, firstRecord));
        const auto base = reinterpret_cast<uintptr_t>(storage_.data());
        size_t first = sizeof(KxDatabaseHeader);
        if (pointer >= base && pointer - base < size_ && pointer % alignof(KxDatabaseRecordEx) == 0) {
            first = pointer - base;
        }
        Translate(first, sizeof(KxDatabaseRecordEx),
                  {offsetof(KxDatabaseRecordEx, record.processName), offsetof(KxDatabaseRecordEx, record.productName),
                   offsetof(KxDatabaseRecordEx, correctiveActions)});
    }

    bool Users() const { return users_; }
    const uint8_t* Block() const { return reinterpret_cast<const uint8_t*>(storage_.data()); }
    size_t Size() const { return size_; }
    uint32_t Count() const { return count_; }

private:
    uint8_t* MutableBlock() { return reinterpret_cast<uint8_t*>(storage_.data()); }

    // The pointer field at Offset made an address; returns the address.
    uint64_t TranslateAt(size_t offset) {
        uint8_t* at = MutableBlock() + offset;
        uint64_t value = 0;
        std::memcpy(&value, at, sizeof value);
        if (value == 0) {
            return 0;
        }
        constexpr uint64_t kRaw = uint64_t{1} << 63;
        const uint64_t address =
            (value & kRaw) != 0 ? value & ~kRaw : reinterpret_cast<uintptr_t>(storage_.data()) + (value - 1);
        std::memcpy(at, &address, sizeof address);
        return address;
    }

    // The pointer fields of each whole record from First on.
    void Translate(size_t first, size_t recordSize, std::initializer_list<size_t> fields) {
        for (size_t record = first; record + recordSize <= size_; record += recordSize) {
            for (const size_t field : fields) {
                TranslateAt(record + field);
            }
        }
    }

    bool users_ = false;
    uint32_t count_ = 0;
    size_t size_ = 0;
    std::vector<uint64_t> storage_;
};

} // namespace kx::fuzz
