/*
 * Holds one tagged value and converts it on request. The tag type_ decides which field counts:
 * both integer kinds share int_, while floating kinds and dates share float_. Numeric conversions
 * meet in Number, except that Integer returns stored integers directly. The wanted type passed
 * down serves only to name the target in the error raised when text cannot be read as a number.
 */
#include "framework/Variant.h"

#include "framework/Exception.h"
#include "framework/FloatFormat.h"
#include "framework/Format.h"
#include "framework/Text.h"

#include <limits>
#include <utility>

namespace kx::fw {

namespace {

// The text without blanks around it, in upper case: how "True" and "False" are recognised in any case.
std::string Folded(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    // Text that is empty or all spaces leaves here, before npos could be used as a start position.
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(' ');
    // Both ends are inclusive, hence the + 1: for " ab " first is 1 and last is 2, giving two
    // characters.
    std::string folded = text.substr(first, last - first + 1);
    for (char& c : folded) {
        c = UpperCaseOf(c);
    }
    return folded;
}

[[noreturn]] void CannotConvertText(const std::string& text, VarType wanted) {
    throw EConvertError(
        Format("Cannot convert the text '%s' to a value of type %s", {text, Variant::TypeName(wanted)}));
}

} // namespace

Variant::Variant(bool value) : type_(VarType::varBoolean), bool_(value) {}
Variant::Variant(int32_t value) : type_(VarType::varInteger), int_(value) {}
Variant::Variant(int64_t value) : type_(VarType::varInt64), int_(value) {}
Variant::Variant(double value) : type_(VarType::varDouble), float_(value) {}
Variant::Variant(long double value) : type_(VarType::varExtended), float_(value) {}
Variant::Variant(std::string value) : type_(VarType::varString), text_(std::move(value)) {}
// A null pointer becomes an empty string value, not an Empty variant. Without this overload a
// literal would convert to bool.
Variant::Variant(const char* value) : Variant(std::string(value ? value : "")) {}

// The tag is set by hand because a date shares float_ with the floating kinds; only varDate makes
// AsString format it as a date.
Variant Variant::FromDateTime(TDateTime value) {
    Variant v;
    v.type_ = VarType::varDate;
    v.float_ = value;
    return v;
}

const char* Variant::TypeName(VarType type) {
    switch (type) {
    case VarType::varEmpty:
        return "Empty";
    case VarType::varBoolean:
        return "Boolean";
    case VarType::varInteger:
        return "Integer";
    case VarType::varInt64:
        return "Int64";
    case VarType::varDouble:
        return "Double";
    case VarType::varExtended:
        return "Extended";
    case VarType::varString:
        return "String";
    case VarType::varDate:
        return "Date";
    }
    return "Unknown";
}

long double Variant::Number(VarType wanted) const {
    switch (type_) {
    case VarType::varEmpty:
        return 0;
    case VarType::varBoolean:
        // True counts as -1, so a Boolean True equals the integer -1 and not 1.
        return bool_ ? -1 : 0;
    case VarType::varInteger:
    case VarType::varInt64:
        return static_cast<long double>(int_);
    case VarType::varDouble:
    case VarType::varExtended:
    case VarType::varDate:
        return float_;
    case VarType::varString:
        // Only text goes on to the parsing below; the other kinds have returned.
        break;
    }
    long double value = 0;
    if (!TryStrToFloat(text_, value)) {
        CannotConvertText(text_, wanted);
    }
    return value;
}

bool Variant::AsBoolean() const {
    if (type_ == VarType::varBoolean) {
        return bool_;
    }
    if (type_ == VarType::varString) {
        const std::string folded = Folded(text_);
        if (folded == "TRUE") {
            return true;
        }
        if (folded == "FALSE") {
            return false;
        }
    }
    // Text that is neither word must read as a number: "0" is false, "2" is true, and "abc" raises
    // EConvertError. An Empty variant is false.
    return Number(VarType::varBoolean) != 0;
}

int64_t Variant::AsInt64() const {
    return Integer(VarType::varInt64);
}

// Stored integers skip the trip through long double, which on some platforms has too few digits
// for every 64-bit value. Other kinds go through Number, so True gives -1.
int64_t Variant::Integer(VarType wanted) const {
    if (type_ == VarType::varInteger || type_ == VarType::varInt64) {
        return int_;
    }
    const long double value = Number(wanted);
    // Whole numbers beyond 64 bits, infinities and NaN are refused by the rounding with a message that names
    // the value.
    return RoundHalfEven(value);
}

int32_t Variant::AsInteger() const {
    const int64_t value = Integer(VarType::varInteger);
    // The range is checked at 64 bits before narrowing, so 2147483648 is refused instead of
    // wrapping to a negative number.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        throw EConvertError(Format("The value %s does not fit in a value of type Integer", {AsString()}));
    }
    return static_cast<int32_t>(value);
}

double Variant::AsDouble() const {
    return static_cast<double>(Number(VarType::varDouble));
}

long double Variant::AsExtended() const {
    return Number(VarType::varExtended);
}

std::string Variant::AsString() const {
    switch (type_) {
    case VarType::varEmpty:
        return {};
    case VarType::varBoolean:
        return bool_ ? "True" : "False";
    case VarType::varInteger:
    case VarType::varInt64:
        return std::to_string(int_);
    case VarType::varDouble:
    case VarType::varExtended:
        return FloatToStr(float_);
    case VarType::varDate:
        return FormatDateTime("", static_cast<TDateTime>(float_));
    case VarType::varString:
        return text_;
    }
    return {};
}

TDateTime Variant::AsDateTime() const {
    if (type_ == VarType::varString) {
        TDateTime date = 0;
        // Date text is tried before a plain number, so text that reads as both is taken as a date.
        // The error comes only when both fail.
        if (TryStrToDateTime(text_, date)) {
            return date;
        }
        long double number = 0;
        if (TryStrToFloat(text_, number)) {
            return static_cast<TDateTime>(number);
        }
        CannotConvertText(text_, VarType::varDate);
    }
    return static_cast<TDateTime>(Number(VarType::varDate));
}

bool Variant::operator==(const Variant& other) const {
    // This must come first: Empty equals only Empty, although it converts to 0 and to an empty
    // string.
    if (IsEmpty() || other.IsEmpty()) {
        return IsEmpty() && other.IsEmpty();
    }
    // With text on either side the comparison is exact and by characters: integer 1 equals "1" but
    // not "1.0", and True does not equal "true".
    if (type_ == VarType::varString || other.type_ == VarType::varString) {
        return AsString() == other.AsString();
    }
    // Integers of either width compare exactly, without passing through floating point.
    if ((type_ == VarType::varInteger || type_ == VarType::varInt64) &&
        (other.type_ == VarType::varInteger || other.type_ == VarType::varInt64)) {
        return int_ == other.int_;
    }
    // No text reaches this line, so Number cannot raise here and the types passed have no effect.
    return Number(type_) == other.Number(other.type_);
}

} // namespace kx::fw
