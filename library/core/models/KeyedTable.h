#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The keyed part of the device memory image: command replies and records addressed by a code, each an
// owned block of bytes under a unique 32-bit key, kept in the order they were added.
namespace kx {

class ByteBuffer;

struct KeyedEntry {
    uint32_t key = 0;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> data; // null when the length is 0
};

class KeyedTable {
public:
    // The most entries a table read from a file may hold.
    static constexpr uint32_t kMaxEntriesFromFile = 512;

    KeyedTable() = default;
    // A copy holds copies of every entry's data; when memory runs out the copy is empty (see Assign).
    KeyedTable(const KeyedTable& other) { Assign(other); }
    KeyedTable& operator=(const KeyedTable& other) {
        Assign(other);
        return *this;
    }
    KeyedTable(KeyedTable&&) noexcept = default;
    KeyedTable& operator=(KeyedTable&&) noexcept = default;
    ~KeyedTable() = default;

    // Copies all entries with their data. When memory runs out the thread's last error becomes 0x20000041,
    // the table keeps what it held and the answer is false.
    bool Assign(const KeyedTable& source);

    // The entry with the key, or null.
    KeyedEntry* Find(uint32_t key);
    const KeyedEntry* Find(uint32_t key) const;

    // False for null data. An existing entry gets a copy of the data (length > 0) or is removed (length
    // 0; the later entries move down). A missing key is appended with a copy of the data, or without data
    // for length 0. When the copy cannot be made the thread's last error becomes 0x20000041, the table is
    // unchanged and the answer is false.
    bool Set(const void* data, uint32_t length, uint32_t key);
    // Removes the entry, keeping the order of the others; false when the key is missing.
    bool Remove(uint32_t key);
    // Copies min(entry length, capacity) bytes of the entry's data; 0 for a null destination, a missing
    // key or an entry without data.
    uint32_t CopyData(void* destination, uint32_t capacity, uint32_t key) const;
    // For an entry with data: grows the block's capacity to the entry's length when smaller, copies the
    // data and makes the block describe it (area kind 2, address = key, region and data length = entry
    // length). Answers the length; 0 for a missing or empty entry or when the block cannot grow.
    uint32_t ToBuffer(ByteBuffer& block, uint32_t key) const;

    // Appends an entry that takes over a data block of the given length (null for 0). The caller makes
    // sure the key is new. False, with the thread's last error 0x20000041, when the table cannot grow.
    bool Adopt(uint32_t key, std::unique_ptr<uint8_t[]> data, uint32_t length);

    void Clear() { entries_.clear(); }
    uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
    const std::vector<KeyedEntry>& Entries() const { return entries_; }

private:
    std::vector<KeyedEntry> entries_;
};

} // namespace kx
