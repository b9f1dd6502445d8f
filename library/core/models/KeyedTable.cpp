/*
 * Keeps byte blocks by key in a vector that is searched from the front, so a lookup costs time in
 * proportion to the entry count. Set looks the key up first and replaces, removes or, through
 * Adopt, appends; that lookup keeps its keys unique, since Adopt itself does not check. CopyData
 * and ToBuffer hand out copies of the stored bytes. Pointers from Find go stale once entries are
 * added, removed or reassigned.
 */
#include "core/models/KeyedTable.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "platform/LastError.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kx {

namespace {

// A copy of the bytes in a block of its own (none for 0 bytes); false, with the thread's last error
// 0x20000041, when memory runs out.
bool CopyBytes(const void* bytes, uint32_t length, std::unique_ptr<uint8_t[]>& copy) {
    copy.reset();
    if (length == 0) {
        return true;
    }
    copy.reset(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        platform::SetThreadLastError(kErrorOutOfMemory);
        return false;
    }
    std::memcpy(copy.get(), bytes, length);
    return true;
}

} // namespace

bool KeyedTable::Assign(const KeyedTable& source) {
    if (&source == this) {
        return true;
    }
    try {
        // The copies are built aside and moved in only when complete, so a failure halfway frees
        // them and leaves entries_ untouched.
        std::vector<KeyedEntry> copies;
        copies.reserve(source.entries_.size());
        for (const KeyedEntry& entry : source.entries_) {
            KeyedEntry copy{entry.key, entry.length, nullptr};
            if (!CopyBytes(entry.data.get(), entry.length, copy.data)) {
                return false;
            }
            copies.push_back(std::move(copy));
        }
        entries_ = std::move(copies);
        return true;
    } catch (const std::bad_alloc&) {
        platform::SetThreadLastError(kErrorOutOfMemory);
        return false;
    }
}

KeyedEntry* KeyedTable::Find(uint32_t key) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [key](const KeyedEntry& entry) { return entry.key == key; });
    return found != entries_.end() ? &*found : nullptr;
}

const KeyedEntry* KeyedTable::Find(uint32_t key) const {
    // The cast is sound because the non-const overload changes nothing.
    return const_cast<KeyedTable*>(this)->Find(key);
}

bool KeyedTable::Set(const void* data, uint32_t length, uint32_t key) {
    if (data == nullptr) {
        return false;
    }
    KeyedEntry* entry = Find(key);
    if (entry != nullptr && length == 0) {
        return Remove(key);
    }
    // The copy is made before the old block is released, so data may point into the very entry
    // being replaced. For a missing key with length 0 it stays null and Adopt appends an entry
    // without data.
    std::unique_ptr<uint8_t[]> copy;
    if (!CopyBytes(data, length, copy)) {
        return false;
    }
    if (entry != nullptr) {
        entry->data = std::move(copy);
        entry->length = length;
        return true;
    }
    return Adopt(key, std::move(copy), length);
}

bool KeyedTable::Remove(uint32_t key) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [key](const KeyedEntry& entry) { return entry.key == key; });
    if (found == entries_.end()) {
        return false;
    }
    entries_.erase(found);
    return true;
}

uint32_t KeyedTable::CopyData(void* destination, uint32_t capacity, uint32_t key) const {
    const KeyedEntry* entry = Find(key);
    if (destination == nullptr || entry == nullptr || entry->data == nullptr) {
        return 0;
    }
    // With 10 bytes stored and a capacity of 4, 4 bytes are copied and 4 is returned, so the
    // result alone does not reveal a cut.
    const uint32_t count = std::min(entry->length, capacity);
    std::memcpy(destination, entry->data.get(), count);
    return count;
}

uint32_t KeyedTable::ToBuffer(ByteBuffer& block, uint32_t key) const {
    const KeyedEntry* entry = Find(key);
    if (entry == nullptr || entry->data == nullptr) {
        return 0;
    }
    // SetLength grows the capacity to exactly the length when it is smaller.
    if (!block.SetLength(entry->length)) {
        return 0;
    }
    std::memcpy(block.Data(), entry->data.get(), entry->length);
    block.areaKind = kAreaKeyed;
    block.address = key;
    block.regionLength = entry->length;
    return entry->length;
}

bool KeyedTable::Adopt(uint32_t key, std::unique_ptr<uint8_t[]> data, uint32_t length) {
    try {
        // Braces evaluate their items left to right, so data is tested for null before it is moved
        // from. Null data forces the length to 0, whatever the caller passed.
        entries_.push_back(KeyedEntry{key, data != nullptr ? length : 0, std::move(data)});
        return true;
    } catch (const std::bad_alloc&) {
        platform::SetThreadLastError(kErrorOutOfMemory);
        return false;
    }
}

} // namespace kx
