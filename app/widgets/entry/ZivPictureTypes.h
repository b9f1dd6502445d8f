#pragma once

#include "app/widgets/entry/ZivEfTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The per-type rules of a picture field, with no window: how each data type's text is checked, how it
// converts to and from the type's stored value, and how a step changes it.
//
// Texts: Stripped is the field's bare value (the edit string with its literals taken out by the picture
// mask); Edit is the whole edit string, which dates and times read and write under their mask.
// The stored values are those of the entry field's data buffer, little-endian: String a zero-terminated text
// of MaxLength + 1 bytes; Char, Boolean and YesNo one byte (the character, resp. 0/1); LongInt 32-bit, Word
// 16-bit unsigned, Integer 16-bit signed, Byte and ShortInt 8-bit; Real an 8-byte double; Extended a 10-byte
// extended; Double an 8-byte double; Single a 4-byte single; Comp a 64-bit integer; Date a 32-bit day number
// (-1: no date); Time 32-bit seconds since midnight (-1: no time).
//
// Limits: equal low and high limits are the unset range and limit nothing beyond the type's own bounds (a
// Char field's then accepts every character from space up).
//
// The validation codes: 256 out of range, 257 not a number of the type, 258 required, 259 bad date, 260 bad
// time, 261 blanks in the field, 262 partial entry. (The table of which code each type gives when is in the
// source, at ValidatePictureText.)
namespace kx::widgets {

class TZivIntlSup;

// What the routines read of the field.
struct TPictureTypeContext {
    TPictureDataType type = TPictureDataType::pftString;
    // The limits in the range form (ZivEfTypes.h).
    TRangeType low{};
    TRangeType high{};
    // The field's mask (dates and times) and length.
    std::string mask;
    int maxLength = 0;
    // The places of a float whose mask has no ".".
    int decimalPlaces = 0;
    int32_t epoch = 0;
    // Integer fields whose mask reads hexadecimal ("K"), octal ("O") or binary ("b") digits.
    bool hexadecimal = false;
    bool octal = false;
    bool binary = false;
    // Null: the set's instance. Not const: its date and time conversions are non-const members.
    TZivIntlSup* intl = nullptr;
};

// 0 when the text is a value of the type within the limits, else the code (see the source's table).
uint16_t ValidatePictureText(const TPictureTypeContext& context, std::string_view stripped, std::string_view edit);

// The text into the stored value (Data: the type's size, zero-filled first); false when it does not convert
// or the type cannot hold it (Data then holds zeros). A value beyond the limits but within the type is stored:
// the limits are the validation's. Blank numbers are 0; a blank date or time is -1. Floats read "." or the
// regional decimal character; Comp takes the number rounded to a whole one.
bool PictureTextToData(const TPictureTypeContext& context, std::string_view stripped, std::string_view edit,
                       std::span<uint8_t> data);

// The stored value as text. For Date and Time the whole edit string under the mask; for every other type the
// bare value that the mask merges (pbMergePicture). Floats are written with "." (the merge shows the regional
// character) and the fixed places (after the mask's ".", else DecimalPlaces), or without fixed places in
// the shortest text that reads back to the value (rounded to what fits when that is too wide). A number the
// field is too narrow for is the field's width of "*" (which validates as 257), never a cut number.
std::string PictureDataToText(const TPictureTypeContext& context, std::span<const uint8_t> data);

// The value after a step of Delta (negative: down): numbers by Delta, dates by Delta days, times by Delta
// seconds, Char by Delta character codes (all but floats by Delta rounded to a whole step), Boolean and YesNo
// toggled. With Wrap a step past one limit lands
// on the other; without, it stops at the limit. The text is in the form PictureDataToText gives. Nothing
// (no value) for String, for a blank date or time, and when the present text does not convert.
std::optional<std::string> StepPictureText(const TPictureTypeContext& context, std::string_view stripped,
                                           std::string_view edit, double delta, bool wrap);

} // namespace kx::widgets
