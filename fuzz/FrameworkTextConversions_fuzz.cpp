// Arbitrary text read as a number and as a date and time, and arbitrary formats applied to numbers and dates:
// any of them may be refused with a conversion error, none may crash, hang or read out of bounds.
//
// Input: one byte choosing the regional values, eight bytes of a double (when there are that many), then the
// text.
#include "framework/DateTime.h"
#include "framework/Exception.h"
#include "framework/FloatFormat.h"
#include "framework/RegionalSettings.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace kx::fw;

// The regional values to read and write with: the defaults, German ones, and ones whose date and time
// separators and formats collide or name each other.
RegionalSettings Regional(uint8_t choice) {
    RegionalSettings rs = DefaultRegionalSettings();
    switch (choice % 3) {
    case 1:
        rs.DecimalSeparator = ',';
        rs.ThousandSeparator = '.';
        rs.DateSeparator = '.';
        rs.ShortDateFormat = "dd.mm.yyyy";
        rs.LongTimeFormat = "hh:nn:ss";
        rs.TimeAMString = "";
        rs.TimePMString = "";
        break;
    case 2:
        rs.DateSeparator = ':';
        rs.TimeSeparator = ':';
        rs.ShortDateFormat = "yyyy:mm:dd c";
        rs.LongDateFormat = "dddddd";
        rs.ShortTimeFormat = "tt";
        rs.LongTimeFormat = "t ampm";
        break;
    default:
        break;
    }
    return rs;
}

template <typename Action> void Refusable(Action action) {
    try {
        action();
    } catch (const EConvertError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    SetRegionalSettings(Regional(data[0]));
    ++data;
    --size;
    double value = 45000.5;
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);

    Refusable([&] {
        const long double number = StrToFloat(text);
        if (std::isfinite(number)) {
            Refusable([&] { (void)RoundHalfEven(number); });
        }
        (void)FloatToStr(number);
    });
    Refusable([&] {
        const TDateTime when = StrToDateTime(text);
        (void)FormatDateTime("", when);
    });
    Refusable([&] { (void)StrToDate(text); });
    Refusable([&] { (void)StrToTime(text); });
    for (const long double number : {static_cast<long double>(value), -1234.5L, 0.0L, 1e-7L}) {
        (void)FormatFloat(text, number);
    }
    for (const double when : {value, -1.25, 0.0, 1e300}) {
        (void)FormatDateTime(text, when);
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
        DecodeDate(when, year, month, day);
        DecodeTime(when, hour, minute, second, millisecond);
    }
    return 0;
}
