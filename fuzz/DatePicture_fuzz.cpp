// Date and time pictures as callers give them (a save record's pattern fields), C library formats as locale
// data holds them, and 8-bit text for the decomposed UTF-16 output: no input may crash, read out of bounds or
// hang. The first byte chooses the code page and the locale, the next eight a time; the rest is the text.
#include "platform/DatePicture.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kx::platform::PreparedPicture;
    if (size < 9) {
        return 0;
    }
    static constexpr uint32_t kCodePages[4] = {1252, 1250, 932, 65001};
    static constexpr uint32_t kLocales[4] = {0x0409, 0x0407, 0x0411, 0};
    const uint32_t codePage = kCodePages[data[0] & 3];
    const uint32_t localeId = kLocales[(data[0] >> 2) & 3];
    kx::platform::CalendarTime time;
    time.year = static_cast<uint16_t>(data[1] | data[2] << 8);
    time.month = data[3];
    time.day = data[4];
    time.hour = data[5];
    time.minute = data[6];
    time.second = data[7];
    time.dayOfWeek = data[8];
    const std::string_view text(reinterpret_cast<const char*>(data + 9), size - 9);

    const std::string date = kx::platform::FormatDatePicture(text, time, localeId, codePage);
    const std::string clock = kx::platform::FormatTimePicture(text, time, localeId, codePage);
    // A picture without quotes or elements of either kind is written exactly as it stands.
    if (text.find_first_of("'dMyhHmst") == std::string_view::npos && (date != text || clock != text)) {
        std::abort();
    }
    std::string appended = "x";
    PreparedPicture(PreparedPicture::Kind::Date, text, localeId, codePage).AppendTo(appended, time);
    if (appended != "x" + date) {
        std::abort();
    }
    (void)kx::platform::DateSeparatorOfFormat(text);
    (void)kx::platform::TimeSeparatorOfFormat(text);
    (void)kx::platform::ToUtf16Decomposed(text, codePage);
    return 0;
}
