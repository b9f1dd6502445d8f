#pragma once

#include "core/base/DateTimeValue.h"
#include "core/base/SystemTime.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

// A caller's record as the logger families' decoders write it and their encoders read it: the record starts
// with its own size (u32), and nothing outside that size is touched.
namespace kx::logger_records {

// A caller's record: its own size and bytes. Every field goes in only where the record holds all of it.
class Record {
public:
    explicit Record(void* record)
        : bytes_(static_cast<uint8_t*>(record)), size_(record != nullptr ? platform::LoadLE32(bytes_) : 0) {}

    bool Present() const { return bytes_ != nullptr; }
    uint32_t Size() const { return size_; }
    uint8_t* Bytes() const { return bytes_; }
    bool Fits(uint32_t offset, uint32_t width) const { return bytes_ != nullptr && uint64_t{offset} + width <= size_; }
    void U8(uint32_t offset, uint8_t value) {
        if (Fits(offset, 1)) {
            bytes_[offset] = value;
        }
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
    // Keeps only the mask's bits of the u16 at the offset.
    void MaskU16(uint32_t offset, uint16_t mask) {
        if (Fits(offset, 2)) {
            platform::StoreLE16(bytes_ + offset, static_cast<uint16_t>(platform::LoadLE16(bytes_ + offset) & mask));
        }
    }
    void F64(uint32_t offset, double value) {
        if (Fits(offset, 8)) {
            platform::StoreLE64(bytes_ + offset, std::bit_cast<uint64_t>(value));
        }
    }
    uint8_t GetU8(uint32_t offset) const { return Fits(offset, 1) ? bytes_[offset] : 0; }
    uint16_t GetU16(uint32_t offset) const { return Fits(offset, 2) ? platform::LoadLE16(bytes_ + offset) : 0; }
    uint32_t GetU32(uint32_t offset) const { return Fits(offset, 4) ? platform::LoadLE32(bytes_ + offset) : 0; }
    double GetF64(uint32_t offset) const {
        return Fits(offset, 8) ? std::bit_cast<double>(platform::LoadLE64(bytes_ + offset)) : 0.0;
    }
    // Sets (or clears) the bits of the value at the offset.
    void Bits8(uint32_t offset, uint8_t bits, bool on) {
        const uint8_t now = GetU8(offset);
        U8(offset, static_cast<uint8_t>(on ? now | bits : now & ~bits));
    }
    void Bits16(uint32_t offset, uint16_t bits, bool on) {
        const uint16_t now = GetU16(offset);
        U16(offset, static_cast<uint16_t>(on ? now | bits : now & ~bits));
    }
    void Bits32(uint32_t offset, uint32_t bits, bool on) {
        const uint32_t now = GetU32(offset);
        U32(offset, on ? now | bits : now & ~bits);
    }
    // A 16-byte time (year, month, day of week, day, hour, minute, second, millisecond): all of it or none.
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
    // The text cut to the field (with its terminator) and to the record; the rest of the field zeroed.
    void Text(uint32_t offset, uint32_t field, const char* text) {
        if (!Fits(offset, 1) || field == 0) {
            return;
        }
        const uint32_t room = std::min<uint32_t>(field, size_ - offset);
        std::memset(bytes_ + offset, 0, room);
        std::memcpy(bytes_ + offset, text, strnlen(text, room - 1));
    }
    // Zeroes everything after the size.
    void ClearBody() {
        if (bytes_ != nullptr && size_ > 4) {
            std::memset(bytes_ + 4, 0, size_ - 4);
        }
    }

private:
    uint8_t* bytes_;
    uint32_t size_;
};

// A caller's record: reads only what lies inside its own size; anything outside reads as 0.
class RecordView {
public:
    explicit RecordView(const void* record)
        : bytes_(static_cast<const uint8_t*>(record)), size_(record != nullptr ? platform::LoadLE32(bytes_) : 0) {}

    bool Present() const { return bytes_ != nullptr; }
    uint32_t Size() const { return size_; }
    bool Holds(uint32_t offset, uint32_t width) const { return bytes_ != nullptr && uint64_t{offset} + width <= size_; }
    uint8_t U8(uint32_t offset) const { return Holds(offset, 1) ? bytes_[offset] : 0; }
    uint16_t U16(uint32_t offset) const { return Holds(offset, 2) ? platform::LoadLE16(bytes_ + offset) : 0; }
    int16_t I16(uint32_t offset) const { return static_cast<int16_t>(U16(offset)); }
    uint32_t U32(uint32_t offset) const { return Holds(offset, 4) ? platform::LoadLE32(bytes_ + offset) : 0; }
    double F64(uint32_t offset) const {
        return Holds(offset, 8) ? std::bit_cast<double>(platform::LoadLE64(bytes_ + offset)) : 0.0;
    }
    // The zero-terminated text at the offset, at most `capacity` bytes and never past the record's end.
    std::string Text(uint32_t offset, uint32_t capacity) const {
        if (!Holds(offset, 1)) {
            return {};
        }
        const uint32_t room = std::min(capacity, size_ - offset);
        const auto* text = reinterpret_cast<const char*>(bytes_ + offset);
        return std::string(text, strnlen(text, room));
    }
    // A 16-byte time (year, month, day of week, day, hour, minute, second, millisecond); all 0 unless the
    // record holds the whole of it.
    DateTimeValue Date(uint32_t offset) const {
        DateTimeValue value{};
        if (Holds(offset, 16)) {
            value.year = U16(offset);
            value.month = U16(offset + 2);
            value.dayOfWeek = U16(offset + 4);
            value.day = U16(offset + 6);
            value.hour = U16(offset + 8);
            value.minute = U16(offset + 10);
            value.second = U16(offset + 12);
            value.milliseconds = U16(offset + 14);
        }
        return value;
    }

private:
    const uint8_t* bytes_;
    uint32_t size_;
};

} // namespace kx::logger_records
