#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A hash map from non-null pointers to small values, kept in one array (open addressing, linear probing):
// the index inserts, looks up and removes hundreds of thousands of rows in one pass, and a node allocation per
// row (as a node-based map makes) costs more than the rest of the work. A null key marks a free slot, so null
// is never a key. Removal shifts the following entries of the probe run back, so no tombstones pile up. The
// table stays at most half full.
namespace kx::widgets {

template <class V> class TRvPointerMap {
public:
    size_t Size() const { return size_; }

    // The value of the key, null when absent. Valid until the next insertion or removal.
    V* Find(const void* key) {
        if (size_ == 0) {
            return nullptr;
        }
        for (size_t i = SlotOf(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) {
                return &slots_[i].value;
            }
            if (slots_[i].key == nullptr) {
                return nullptr;
            }
        }
    }
    const V* Find(const void* key) const { return const_cast<TRvPointerMap*>(this)->Find(key); }
    bool Contains(const void* key) const { return Find(key) != nullptr; }

    // Adds the key with the value; false (and nothing changed) when the key is there already.
    bool Insert(void* key, V value) {
        GrowFor(size_ + 1);
        size_t i = SlotOf(key);
        for (; slots_[i].key != nullptr; i = (i + 1) & mask_) {
            if (slots_[i].key == key) {
                return false;
            }
        }
        slots_[i] = {key, std::move(value)};
        ++size_;
        return true;
    }

    // Sets the key's value, adding the key when absent.
    void Set(void* key, V value) {
        if (V* found = Find(key)) {
            *found = std::move(value);
        } else {
            Insert(key, std::move(value));
        }
    }

    // Removes the key; false when it was absent.
    bool Erase(const void* key) {
        if (size_ == 0) {
            return false;
        }
        size_t i = SlotOf(key);
        while (slots_[i].key != key) {
            if (slots_[i].key == nullptr) {
                return false;
            }
            i = (i + 1) & mask_;
        }
        // Every later entry of the run whose home slot does not lie between the hole and itself moves into the
        // hole, so that each stays reachable from its home slot.
        size_t hole = i;
        for (size_t j = (hole + 1) & mask_; slots_[j].key != nullptr; j = (j + 1) & mask_) {
            const size_t home = SlotOf(slots_[j].key);
            const bool reachable = ((j - home) & mask_) >= ((j - hole) & mask_);
            if (reachable) {
                slots_[hole] = std::move(slots_[j]);
                hole = j;
            }
        }
        slots_[hole] = Slot{};
        --size_;
        return true;
    }

    void Clear() {
        slots_.clear();
        mask_ = 0;
        size_ = 0;
    }

    void Reserve(size_t count) { GrowFor(count); }

    // Calls f(key, value) for every entry, in no particular order.
    template <class F> void ForEach(F&& f) const {
        for (const Slot& slot : slots_) {
            if (slot.key != nullptr) {
                f(slot.key, slot.value);
            }
        }
    }

private:
    struct Slot {
        void* key = nullptr;
        V value{};
    };

    size_t SlotOf(const void* key) const {
        // Fibonacci hashing of the address without its alignment bits; the high bits of the product are the
        // best mixed.
        const uint64_t h = (reinterpret_cast<uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> shift_) & mask_;
    }

    void GrowFor(size_t count) {
        if (!slots_.empty() && count * 2 <= slots_.size()) {
            return;
        }
        size_t capacity = std::max<size_t>(16, slots_.size());
        while (count * 2 > capacity) {
            capacity *= 2;
        }
        if (capacity == slots_.size()) {
            return;
        }
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        shift_ = 64 - std::countr_zero(capacity);
        for (Slot& slot : old) {
            if (slot.key != nullptr) {
                size_t i = SlotOf(slot.key);
                while (slots_[i].key != nullptr) {
                    i = (i + 1) & mask_;
                }
                slots_[i] = std::move(slot);
            }
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
    int shift_ = 64;
    size_t size_ = 0;
};

} // namespace kx::widgets
