#include "app/widgets/storage/ZivAbstractStore.h"

#include "framework/Exception.h"

#include <charconv>
#include <string_view>

namespace kx::widgets {

TZivAbstractStore::TZivAbstractStore(fw::Component* owner) : TZivComponent(owner) {}

TZivAbstractStore::~TZivAbstractStore() = default;

void TZivAbstractStore::Open() {
    ++openCount_;
    if (openCount_ == 1) {
        // A medium that cannot be opened is not counted as open: the next Open tries again, and the caller,
        // whose Open raised, does not Close.
        try {
            DoOpen();
        } catch (...) {
            --openCount_;
            throw;
        }
    }
}

void TZivAbstractStore::Close() {
    if (openCount_ > 0) {
        --openCount_;
    }
    if (openCount_ == 0) {
        DoClose();
    }
}

void TZivAbstractStore::DoOpen() {
    throw fw::EAbstractError();
}

void TZivAbstractStore::DoClose() {
    throw fw::EAbstractError();
}

std::string TZivAbstractStore::ReadString(const std::string&, const std::string&, const std::string&) {
    throw fw::EAbstractError();
}

void TZivAbstractStore::WriteString(const std::string&, const std::string&, const std::string&) {
    throw fw::EAbstractError();
}

void TZivAbstractStore::EraseSection(const std::string&) {}

int32_t TZivAbstractStore::ReadInteger(const std::string& section, const std::string& item, int32_t defaultValue) {
    const std::string text = ReadString(section, item, std::to_string(defaultValue));
    // The whole text must be one decimal integer (an optional minus sign, digits, nothing else) that fits
    // 32 bits; anything else is no integer and gives the default.
    std::string_view digits = text;
    int32_t value = 0;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (!digits.empty() && digits.front() == '+') {
        ++first;
        if (first != last && *first == '-') {
            return defaultValue;
        }
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last) {
        return defaultValue;
    }
    return value;
}

void TZivAbstractStore::WriteInteger(const std::string& section, const std::string& item, int32_t value) {
    WriteString(section, item, std::to_string(value));
}

bool TZivAbstractStore::ReadBoolean(const std::string& section, const std::string& item, bool defaultValue) {
    const std::string text = ReadString(section, item, defaultValue ? "1" : "0");
    return !text.empty() && text.front() == '1';
}

void TZivAbstractStore::WriteBoolean(const std::string& section, const std::string& item, bool value) {
    WriteString(section, item, value ? "1" : "0");
}

} // namespace kx::widgets
