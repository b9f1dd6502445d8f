#include "tools/ThermometerScenario.h"

#include <cstdio>

namespace kx::tools {

namespace {

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1970 to the date, counted in whole 400-year cycles of 146097 days from 1 March of
// year 0 so that the leap day falls at the end of each counted year.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

int64_t ThermometerSeconds(const ThermometerDate& date) {
    return DaysFromCivil(date.year, date.month, date.day) * 86400 + date.hour * 3600 + date.minute * 60 + date.second;
}

ThermometerDate ThermometerDateOf(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    ThermometerDate date;
    date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    date.hour = static_cast<int>(rest / 3600);
    date.minute = static_cast<int>(rest / 60 % 60);
    date.second = static_cast<int>(rest % 60);
    return date;
}

bool IsValidThermometerDate(const ThermometerDate& date) {
    return date.year >= 0 && date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= DaysInMonth(date.year, date.month) && date.hour >= 0 && date.hour < 24 && date.minute >= 0 &&
           date.minute < 60 && date.second >= 0 && date.second < 60;
}

std::string DescribeThermometerFault(const ThermometerFault& fault) {
    const auto hex = [](const Bytes& bytes) {
        std::string text;
        for (uint8_t byte : bytes) {
            char digits[4];
            std::snprintf(digits, sizeof digits, " %02X", byte);
            text += digits;
        }
        return text;
    };
    switch (fault.kind) {
    case ThermometerFaultKind::Refuse:
        return "refuse " + std::to_string(fault.refusal);
    case ThermometerFaultKind::HangUpAfter:
        return "hang-up-after " + std::to_string(fault.bytes);
    case ThermometerFaultKind::LateBeyondWait:
        return "late";
    case ThermometerFaultKind::Line:
        break;
    }
    const Fault& line = fault.line;
    switch (line.kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::FlipBit:
        return "flip-bit " + std::to_string(line.count);
    case FaultKind::BadChecksum:
        return "bad-checksum";
    case FaultKind::ShortReply:
        return "short " + std::to_string(line.count);
    case FaultKind::Silence:
        return "silence";
    case FaultKind::LateReply:
        return "late " + std::to_string(line.delayMs);
    case FaultKind::NoiseBefore:
        return "noise" + hex(line.bytes);
    case FaultKind::ExtraAfter:
        return "extra" + hex(line.bytes);
    case FaultKind::HangUp:
        return "hang-up";
    }
    return "none";
}

} // namespace kx::tools
