#include "framework/DateTime.h"

#include "framework/Exception.h"

namespace kx::fw {

TDateTime EncodeDate(int, int, int) {
    throw EConvertError("EncodeDate");
}
bool TryEncodeDate(int, int, int, TDateTime&) {
    return false;
}
TDateTime EncodeTime(int, int, int, int) {
    throw EConvertError("EncodeTime");
}
bool TryEncodeTime(int, int, int, int, TDateTime&) {
    return false;
}
void DecodeDate(TDateTime, int& year, int& month, int& day) {
    year = month = day = 0;
}
void DecodeTime(TDateTime, int& hour, int& minute, int& second, int& millisecond) {
    hour = minute = second = millisecond = 0;
}
std::string FormatDateTime(const std::string&, TDateTime) {
    return {};
}
TDateTime StrToDateTime(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid date and time");
}
bool TryStrToDateTime(const std::string&, TDateTime&) {
    return false;
}
TDateTime StrToDate(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid date");
}
bool TryStrToDate(const std::string&, TDateTime&) {
    return false;
}
TDateTime StrToTime(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid time");
}
bool TryStrToTime(const std::string&, TDateTime&) {
    return false;
}

} // namespace kx::fw
