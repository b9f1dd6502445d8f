#include "platform/DatePicture.h"

// Placeholder implementations so that callers can be built against the interface; the real ones follow.
namespace kx::platform {

std::string FormatDatePicture(std::string_view, const CalendarTime&, uint32_t, uint32_t) { return {}; }
std::string FormatTimePicture(std::string_view, const CalendarTime&, uint32_t, uint32_t) { return {}; }
std::string DateSeparatorOfLocaleId(uint32_t) { return "/"; }
std::string TimeSeparatorOfLocaleId(uint32_t) { return ":"; }
std::optional<std::u16string> ToUtf16Decomposed(std::string_view, uint32_t) { return std::nullopt; }

} // namespace kx::platform
