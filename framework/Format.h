#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

// Text formatting with a pattern and a list of arguments of mixed types, as the component set's messages
// need it: %d %u %x (integers; a precision pads with zeros), %s (text), %p (pointer, hexadecimal),
// %f %e %g (floating point; %f has two decimals unless a precision is given), %% (a percent sign); a width
// right-aligns, "-" left-aligns, "*" takes the width or precision from the arguments. A pattern that does not fit its
// arguments raises EConvertError.
namespace kx::fw {

class FormatArg {
public:
    FormatArg(int value) : value_(static_cast<int64_t>(value)) {}
    FormatArg(long value) : value_(static_cast<int64_t>(value)) {}
    FormatArg(long long value) : value_(static_cast<int64_t>(value)) {}
    FormatArg(unsigned value) : value_(static_cast<int64_t>(value)) {}
    FormatArg(unsigned long value) : value_(static_cast<int64_t>(value)) {}
    FormatArg(unsigned long long value) : value_(static_cast<int64_t>(value)) {}
    FormatArg(double value) : value_(value) {}
    FormatArg(const char* value) : value_(std::string(value ? value : "")) {}
    FormatArg(std::string value) : value_(std::move(value)) {}
    FormatArg(const void* value) : value_(value) {}

    const std::variant<int64_t, double, std::string, const void*>& Value() const { return value_; }

private:
    std::variant<int64_t, double, std::string, const void*> value_;
};

std::string Format(const std::string& pattern, std::initializer_list<FormatArg> args);

} // namespace kx::fw
