#pragma once

#include <cstdint>

// A growable list of texts kept back to back, each with its terminator, in one block. A text is
// addressed by its byte offset in the block. Unless the list keeps duplicates, adding a text that is
// already there answers the one there.
namespace kx {

class StringList {
public:
    // Mode bits: bit 0 keeps duplicates; (mode & 0x0E) chooses a case change for every added text.
    enum : uint16_t {
        kKeepDuplicates = 0x01,
        kCaseUpper = 0x02,
        kCaseLower = 0x04,
        kCaseLowerFirst = 0x06,
        kCaseUpperFirst = 0x08,
        kCaseMask = 0x0E,
    };
    static constexpr uint32_t kNotAdded = 0xFFFFFFFFu;

    explicit StringList(uint16_t mode = 0) : mode_(mode) {}
    ~StringList();
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    // Adds the first min(length, maximum) characters of the text (length -1: up to its terminator) and
    // answers its offset; kNotAdded for a null or empty text, a length below -1, or when memory runs out.
    uint32_t Add(const char* text, int32_t length, uint32_t maximum);
    // Makes the block hold at least n bytes, keeping its texts.
    bool Reserve(uint32_t n);

    // The text at an offset that Add answered; null for an offset outside the texts.
    const char* TextAt(uint32_t offset) const;
    uint32_t Used() const { return used_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t TextsAdded() const { return textsAdded_; }
    // The texts held and the length (without terminator) of the index-th of them.
    uint32_t Count() const { return lengthCount_; }
    uint32_t LengthAt(uint32_t index) const { return index < lengthCount_ ? lengths_[index] : 0; }

private:
    // Appends an entry to the length table, growing it by 8 entries when full.
    bool PushLength(uint32_t length);

    uint16_t mode_;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t textsAdded_ = 0;
    uint32_t lengthCount_ = 0;
    uint32_t lengthCapacity_ = 0;
    char* block_ = nullptr;
    uint32_t* lengths_ = nullptr;
};

} // namespace kx
