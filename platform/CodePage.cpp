/*
 * Converts text between code pages by turning page numbers into iconv charset names and running
 * one shared conversion loop. UTF-16 passes through that loop as little-endian bytes, which are
 * packed and unpacked here one unit at a time, so the result does not depend on the machine's byte
 * order.
 */
#include "platform/CodePage.h"

#include "platform/ByteOrder.h"

#include <cerrno>
#include <iconv.h>

namespace kx::platform {

namespace {

// Naming the byte order keeps iconv from putting a byte order mark in front of the output.
constexpr const char* kUtf16Name = "UTF-16LE";

std::string CharsetName(uint32_t codePage) {
    if (codePage == kCodePageUtf8) {
        return "UTF-8";
    }
    return "CP" + std::to_string(codePage);
}

// Runs one conversion over the whole input; nullopt when iconv does not know a charset or stops on
// an invalid or unconvertible sequence.
std::optional<std::string> Iconv(const std::string& from, const std::string& to, const char* input, size_t size) {
    iconv_t converter = iconv_open(to.c_str(), from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string output;
    output.resize(size * 2 + 16);
    char* in = const_cast<char*>(input);
    size_t inLeft = size;
    size_t used = 0;
    bool failed = false;
    // The final call with no input flushes any shift state of the target.
    for (bool flushing = false;;) {
        // Recomputed on each pass, because growing the string may move its buffer.
        char* out = output.data() + used;
        size_t outLeft = output.size() - used;
        const size_t result = flushing ? iconv(converter, nullptr, nullptr, &out, &outLeft)
                                       : iconv(converter, &in, &inLeft, &out, &outLeft);
        used = output.size() - outLeft;
        if (result != static_cast<size_t>(-1)) {
            if (flushing) {
                break;
            }
            flushing = true;
            continue;
        }
        // A full buffer is not a failure: iconv has already advanced the input pointer and count,
        // so the next pass continues where this one stopped. Ten input bytes start with room for
        // 36, then 72.
        if (errno == E2BIG) {
            output.resize(output.size() * 2);
            continue;
        }
        failed = true;
        break;
    }
    iconv_close(converter);
    if (failed) {
        return std::nullopt;
    }
    output.resize(used);
    return output;
}

} // namespace

std::optional<std::string> ConvertText(std::string_view text, uint32_t fromCodePage, uint32_t toCodePage) {
    return Iconv(CharsetName(fromCodePage), CharsetName(toCodePage), text.data(), text.size());
}

std::optional<std::u16string> ToUtf16(std::string_view text, uint32_t codePage) {
    const std::optional<std::string> bytes = Iconv(CharsetName(codePage), kUtf16Name, text.data(), text.size());
    if (!bytes) {
        return std::nullopt;
    }
    // Two bytes make one unit, so a character beyond U+FFFF takes two units, a surrogate pair.
    std::u16string units(bytes->size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(LoadLE16(reinterpret_cast<const uint8_t*>(bytes->data()) + 2 * i));
    }
    return units;
}

std::optional<std::string> FromUtf16(std::u16string_view text, uint32_t codePage) {
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        StoreLE16(reinterpret_cast<uint8_t*>(bytes.data()) + 2 * i, text[i]);
    }
    // An unpaired surrogate is invalid UTF-16 and yields nullopt.
    return Iconv(kUtf16Name, CharsetName(codePage), bytes.data(), bytes.size());
}

} // namespace kx::platform
