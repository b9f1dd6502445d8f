#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text conversion between 8-bit code pages, UTF-8 and UTF-16. Code pages go by their usual numbers
// (1250 Central European, 1252 Western, 932 Japanese Shift-JIS, ...); 65001 is UTF-8. Conversions are
// strict: a byte sequence that is invalid in the source, or a character that the target cannot hold,
// fails the whole conversion instead of being replaced silently.
namespace kx::platform {

constexpr uint32_t kCodePageUtf8 = 65001;

std::optional<std::string> ConvertText(std::string_view text, uint32_t fromCodePage, uint32_t toCodePage);
std::optional<std::u16string> ToUtf16(std::string_view text, uint32_t codePage);
std::optional<std::string> FromUtf16(std::u16string_view text, uint32_t codePage);

} // namespace kx::platform
