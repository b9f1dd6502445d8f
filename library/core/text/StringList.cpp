/*
 * Stores texts in one growing block and finds them again by offset. Add cuts the text, changes its
 * case, looks for a duplicate and only then makes room and appends, so duplicates are compared in
 * their final form. The length table runs parallel to the block: each text takes its length plus
 * one byte, and the search relies on that to step from text to text. Growing may move the block,
 * so a pointer from TextAt can go stale at the next Add or Reserve, while offsets stay good.
 */
#include "core/text/StringList.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kx {

namespace {

constexpr uint32_t kFirstBlock = 2048;
constexpr uint32_t kLengthStep = 8;

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

// The four modes are whole values, not combinable flags: 0x06 means lower first, not upper and
// lower together. The casts to unsigned char are needed because toupper and tolower are undefined
// for negative values other than EOF.
void ChangeCase(char* text, uint32_t n, uint16_t caseMode) {
    auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    switch (caseMode) {
    case StringList::kCaseUpper:
        for (uint32_t i = 0; i < n; ++i) {
            text[i] = upper(text[i]);
        }
        break;
    case StringList::kCaseLower:
        for (uint32_t i = 0; i < n; ++i) {
            text[i] = lower(text[i]);
        }
        break;
    case StringList::kCaseLowerFirst:
        if (n > 0) {
            text[0] = lower(text[0]);
        }
        break;
    case StringList::kCaseUpperFirst:
        if (n > 0) {
            text[0] = upper(text[0]);
        }
        break;
    default:
        break;
    }
}

} // namespace

StringList::~StringList() {
    std::free(lengths_);
    std::free(block_);
}

bool StringList::Reserve(uint32_t n) {
    if (capacity_ >= n) {
        return true;
    }
    // realloc keeps the used bytes and may grow in place.
    auto* block = static_cast<char*>(std::realloc(block_, n));
    // A failed realloc leaves the old block in place, so block_ is replaced only after this test
    // and the texts held survive.
    if (block == nullptr) {
        return false;
    }
    block_ = block;
    capacity_ = n;
    return true;
}

bool StringList::PushLength(uint32_t length) {
    if (lengthCount_ == lengthCapacity_) {
        const uint32_t grown = lengthCapacity_ + kLengthStep;
        auto* table = static_cast<uint32_t*>(std::realloc(lengths_, grown * sizeof(uint32_t)));
        if (table == nullptr) {
            return false;
        }
        lengths_ = table;
        lengthCapacity_ = grown;
    }
    lengths_[lengthCount_++] = length;
    return true;
}

uint32_t StringList::Add(const char* text, int32_t length, uint32_t maximum) {
    // A negative length other than -1 is no length at all: taken as one it would read far past the text.
    if (text == nullptr || text[0] == '\0' || length < -1) {
        return kNotAdded;
    }
    // A given length is taken as it stands, without looking for a terminator, so that many bytes
    // must be readable. A length or maximum of 0 with a non-empty text stores an empty text of one
    // byte.
    size_t n = length == -1 ? std::strlen(text) : static_cast<uint32_t>(length);
    if (n > maximum) {
        n = maximum;
    }
    // Keeps used_ + n + 1 within 32 bits, terminator included. It also keeps a real offset from
    // ever equalling kNotAdded.
    if (n >= 0xFFFFFFFFu - used_) {
        return kNotAdded;
    }
    const auto count = static_cast<uint32_t>(n);

    // Holds the case-changed copy, leaving the caller's text untouched; it is freed on every way
    // out, also when a duplicate is found.
    std::unique_ptr<char, FreeDeleter> changed;
    if ((mode_ & kCaseMask) != 0) {
        changed.reset(static_cast<char*>(std::malloc(count + 1)));
        if (!changed) {
            return kNotAdded;
        }
        std::memcpy(changed.get(), text, count);
        changed.get()[count] = '\0';
        ChangeCase(changed.get(), count, mode_ & kCaseMask);
        text = changed.get();
    }

    if (used_ != 0 && (mode_ & kKeepDuplicates) == 0) {
        // Offsets are rebuilt from the lengths: after "ab" and "cde" the second text is at 3 and
        // the next at 7. A hit leaves textsAdded_ unchanged.
        uint32_t offset = 0;
        for (uint32_t index = 0; index < lengthCount_; ++index) {
            if (lengths_[index] == count && std::memcmp(block_ + offset, text, count) == 0) {
                return offset;
            }
            offset += lengths_[index] + 1;
        }
    }

    if (used_ == 0) {
        // The first text starts a fresh length table.
        if (!Reserve(count + 1 > kFirstBlock ? count + 1 : kFirstBlock)) {
            return kNotAdded;
        }
        lengthCount_ = 0;
    } else if (!Reserve(used_ + count + 1)) {
        return kNotAdded;
    }
    // The last step that can fail comes before used_ moves, so after a failure the block's texts
    // and the length table still match.
    if (!PushLength(count)) {
        return kNotAdded;
    }
    const uint32_t offset = used_;
    std::memcpy(block_ + offset, text, count);
    block_[offset + count] = '\0';
    used_ += count + 1;
    ++textsAdded_;
    return offset;
}

const char* StringList::TextAt(uint32_t offset) const {
    // kNotAdded is never below used_, so passing on a failed Add's answer gives null.
    return offset < used_ ? block_ + offset : nullptr;
}

} // namespace kx
