#pragma once

#include "framework/DateTime.h"

#include <cstdint>
#include <string>

// A value of one of a few kinds, that a caller can read as any of them: what the entry fields hand out and
// take when the caller does not care which kind of field it talks to.
//
// Kinds: empty, Boolean, 32- and 64-bit integer, double and long double, text, date-time. Reading a value as
// another kind converts it:
// - Empty reads as false, 0, 0.0, the empty text and date 0.
// - A Boolean reads as -1 (all bits set) when true and 0 when false, as the text "True" or "False".
// - Numbers and date-times read as each other by their numeric value (a date-time is a day number); a
//   fraction read as an integer is rounded to the nearest, a half to the even neighbour; a number that does
//   not fit the integer asked for raises EConvertError. Any non-zero number reads as true.
// - Text reads as a number through StrToFloat (the regional decimal separator); as a Boolean it is "True" or
//   "False" in any case, or else a number; as a date-time it is a date and time (StrToDateTime) or else a
//   number. Text that is none of these raises EConvertError naming the text and the kind asked for.
// - A number reads as text in the general form (FloatToStr: "1.5", "1E20"), an integer as its digits, a
//   date-time by the default format of FormatDateTime (the short date, then the long time unless midnight).
//
// Equality: two empties are equal, and empty equals nothing else; text compares with text character by
// character, and with any other kind as that kind's text; the rest compare by numeric value.
namespace kx::fw {

enum class VarType { varEmpty, varBoolean, varInteger, varInt64, varDouble, varExtended, varString, varDate };

class Variant {
public:
    Variant() = default;
    Variant(bool value);
    Variant(int32_t value);
    Variant(int64_t value);
    Variant(double value);
    Variant(long double value);
    Variant(std::string value);
    Variant(const char* value);
    // A date-time (TDateTime is a double, so it needs a name of its own).
    static Variant FromDateTime(TDateTime value);

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::varEmpty; }
    // The kind's name, for messages: "Empty", "Boolean", "Integer", "Int64", "Double", "Extended", "String",
    // "Date".
    static const char* TypeName(VarType type);

    bool AsBoolean() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    long double AsExtended() const;
    std::string AsString() const;
    TDateTime AsDateTime() const;

    bool operator==(const Variant& other) const;

private:
    // The value as a number (Booleans -1 and 0, date-times their day number); text is parsed, and Wanted names
    // the kind the caller asked for in the message when it is no number.
    long double Number(VarType wanted) const;
    // The value as a 64-bit integer, rounded as described above.
    int64_t Integer(VarType wanted) const;

    VarType type_ = VarType::varEmpty;
    bool bool_ = false;
    int64_t int_ = 0;
    long double float_ = 0;
    std::string text_;
};

} // namespace kx::fw
