#pragma once

#include "platform/DatePicture.h"

#include <cstdint>
#include <string>
#include <string_view>

// How the library writes dates in its nine report languages. The order of a short date, its separator and
// the month and day names of these languages are the library's own, one table per language, so a report
// reads the same on every machine whatever locales the system has installed. Other locale ids (the user's
// own locale 0 and 0x0400, languages outside the nine) keep the system's locale data.
namespace kx {

// One language's short date: the order of day, month and year (platform::kDateOrder...), the separator
// between them and the month and day names.
struct ReportDateConventions {
    uint32_t order;
    const char* separator;
    platform::DateNames names;
};

// The library's conventions for a locale id (its low 16 bits): those of its language when the language is
// one of the nine and the id is the bare language id (7), the id of the language's main region (0x0407) or
// of another region whose locale the system does not have; null for any other id, whose locale tells (a
// region the system has, say British English, writes its dates as its locale says).
const ReportDateConventions* OwnDateConventions(uint32_t localeId);

// The order of day, month and year in short dates for the locale id: the library's own for the report
// languages, else platform::DateOrderOfLocaleId.
uint32_t ReportDateOrder(uint32_t localeId);

// The separator of short dates likewise (else platform::DateSeparatorOfLocaleId).
std::string ReportDateSeparator(uint32_t localeId);

// A date picture that writes the month and day names of the locale id: the library's own for the report
// languages, else the locale's.
platform::PreparedPicture ReportDatePicture(std::string_view picture, uint32_t localeId, uint32_t codePage);

} // namespace kx
