#pragma once

#include "core/base/ByteBuffer.h"
#include "devices/loggers/type1/Type1Model.h"
#include "platform/ByteOrder.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

// What the type-1 channel builder and decode share: item values read in the form FormatItem gives them,
// capabilities as words, and a caller's record written field by field inside its own size.
namespace kx::type1decode {

// One item's value in its form (u8, u16, i16, u32, i32, double): none when the logger does not have the
// item or the block does not hold it.
template <class T> std::optional<T> Item(Type1Model& model, ByteBuffer& block, uint32_t id, uint32_t channel) {
    static_assert(sizeof(T) <= Type1Model::kItemOutCapacity);
    char out[Type1Model::kItemOutCapacity] = {};
    if (model.FormatItem(out, block, id, channel) == 0) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, out, sizeof value);
    return value;
}

// The item's bytes (37, 38, 44, 45) or text (16, 77, 86): false when absent.
inline bool ItemBytes(Type1Model& model, ByteBuffer& block, uint32_t id, uint32_t channel,
                      char (&out)[Type1Model::kItemOutCapacity]) {
    std::memset(out, 0, sizeof out);
    return model.FormatItem(out, block, id, channel) != 0;
}

// A capability: whether it holds, and its 16-bit value (0 when it gives none).
struct Capability {
    bool holds = false;
    uint32_t value = 0;
};
inline Capability AskCapability(Type1Model& model, uint32_t id) {
    uint32_t words[4] = {};
    Capability answer;
    answer.holds = model.QueryCapability(id, words);
    uint16_t low = 0;
    std::memcpy(&low, words, sizeof low);
    answer.value = low;
    return answer;
}

// A caller's record: its own size and bytes. Every field goes in only where the record holds all of it.
class Record {
public:
    explicit Record(void* record)
        : bytes_(static_cast<uint8_t*>(record)), size_(record != nullptr ? platform::LoadLE32(bytes_) : 0) {}

    bool Present() const { return bytes_ != nullptr; }
    uint32_t Size() const { return size_; }
    uint8_t* Bytes() { return bytes_; }
    bool Fits(uint32_t offset, uint32_t width) const {
        return bytes_ != nullptr && static_cast<uint64_t>(offset) + width <= size_;
    }
    void U16(uint32_t offset, uint16_t value) {
        if (Fits(offset, 2)) {
            platform::StoreLE16(bytes_ + offset, value);
        }
    }
    void U32(uint32_t offset, uint32_t value) {
        if (Fits(offset, 4)) {
            platform::StoreLE32(bytes_ + offset, value);
        }
    }
    void F64(uint32_t offset, double value) {
        if (Fits(offset, 8)) {
            platform::StoreLE64(bytes_ + offset, std::bit_cast<uint64_t>(value));
        }
    }
    uint16_t GetU16(uint32_t offset) const { return Fits(offset, 2) ? platform::LoadLE16(bytes_ + offset) : 0; }
    uint32_t GetU32(uint32_t offset) const { return Fits(offset, 4) ? platform::LoadLE32(bytes_ + offset) : 0; }
    double GetF64(uint32_t offset) const {
        return Fits(offset, 8) ? std::bit_cast<double>(platform::LoadLE64(bytes_ + offset)) : 0.0;
    }
    void Bits16(uint32_t offset, uint16_t bits, bool on) {
        const uint16_t old = GetU16(offset);
        U16(offset, static_cast<uint16_t>(on ? old | bits : old & ~bits));
    }
    void Bits32(uint32_t offset, uint32_t bits, bool on) {
        const uint32_t old = GetU32(offset);
        U32(offset, on ? old | bits : old & ~bits);
    }
    // A text cut to the field (and to the record), always terminated inside the field.
    void Text(uint32_t offset, uint32_t field, const char* text) {
        if (bytes_ == nullptr || offset >= size_ || field == 0) {
            return;
        }
        const uint32_t room = std::min<uint32_t>(field, size_ - offset);
        std::memset(bytes_ + offset, 0, room);
        const size_t length = std::min<size_t>(std::strlen(text), room - 1);
        std::memcpy(bytes_ + offset, text, length);
    }
    void Time(uint32_t offset, const SystemTime& time) {
        if (!Fits(offset, 16)) {
            return;
        }
        const uint16_t fields[8] = {time.year, time.month,  time.dayOfWeek, time.day,
                                    time.hour, time.minute, time.second,    time.milliseconds};
        for (uint32_t i = 0; i < 8; ++i) {
            platform::StoreLE16(bytes_ + offset + 2 * i, fields[i]);
        }
    }

private:
    uint8_t* bytes_;
    uint32_t size_;
};

} // namespace kx::type1decode
