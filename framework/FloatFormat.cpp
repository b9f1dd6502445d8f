#include "framework/FloatFormat.h"

#include "framework/Exception.h"

namespace kx::fw {

std::string FormatFloat(const std::string&, long double) {
    return {};
}
std::string FloatToStr(long double value) {
    return FormatFloat("", value);
}
long double StrToFloat(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid floating point value");
}
bool TryStrToFloat(const std::string&, long double&) {
    return false;
}
int64_t RoundHalfEven(long double) {
    return 0;
}

} // namespace kx::fw
