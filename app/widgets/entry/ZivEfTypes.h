#pragma once

#include <array>
#include <cstdint>

// The types entry fields and picture masks share: data types, the field's options, its internal state
// flags and the 10-byte range value.
namespace kx::widgets {

// Data type codes 0..15; 4..13 are numeric.
enum class TPictureDataType : uint8_t {
    pftString,
    pftChar,
    pftBoolean,
    pftYesNo,
    pftLongInt,
    pftWord,
    pftInteger, // 16-bit signed
    pftByte,
    pftShortInt,
    pftReal, // 8-byte double
    pftExtended,
    pftDouble,
    pftSingle,
    pftComp, // 64-bit integer held as a float type
    pftDate, // 32-bit day number
    pftTime  // 32-bit seconds since midnight
};
constexpr int kPictureDataTypeCount = 16;

// The groups of data types, by code or by type: integer types (LongInt .. ShortInt), float types (Real .. Comp),
// numeric types (both), and the one-character types (Char, Boolean, YesNo).
constexpr bool IsIntegerType(uint8_t code) {
    return code >= static_cast<uint8_t>(TPictureDataType::pftLongInt) &&
           code <= static_cast<uint8_t>(TPictureDataType::pftShortInt);
}
constexpr bool IsFloatType(uint8_t code) {
    return code >= static_cast<uint8_t>(TPictureDataType::pftReal) &&
           code <= static_cast<uint8_t>(TPictureDataType::pftComp);
}
constexpr bool IsNumericType(uint8_t code) {
    return IsIntegerType(code) || IsFloatType(code);
}
constexpr bool IsOneCharType(uint8_t code) {
    return code >= static_cast<uint8_t>(TPictureDataType::pftChar) &&
           code <= static_cast<uint8_t>(TPictureDataType::pftYesNo);
}
constexpr bool IsIntegerType(TPictureDataType type) {
    return IsIntegerType(static_cast<uint8_t>(type));
}
constexpr bool IsFloatType(TPictureDataType type) {
    return IsFloatType(static_cast<uint8_t>(type));
}
constexpr bool IsNumericType(TPictureDataType type) {
    return IsNumericType(static_cast<uint8_t>(type));
}
constexpr bool IsOneCharType(TPictureDataType type) {
    return IsOneCharType(static_cast<uint8_t>(type));
}

enum TZivEntryFieldOption : uint8_t {
    efoArrowIncDec,
    efoCaretToEnd,
    efoForceInsert,
    efoForceOvertype,
    efoInputRequired,
    efoPasswordMode,
    efoReadOnly,
    efoRightAlign,
    efoRightJustify,
    efoSoftValidation,
    efoStripLiterals,
    efoTrimBlanks
};
using TZivEntryFieldOptions = uint16_t;
constexpr TZivEntryFieldOptions EfOption(TZivEntryFieldOption option) {
    return static_cast<TZivEntryFieldOptions>(1u << option);
}
constexpr TZivEntryFieldOptions kDefaultEntryFieldOptions = EfOption(efoCaretToEnd) | EfOption(efoTrimBlanks);

// The field's internal state flags.
enum TsefOption : uint8_t {
    sefValPending,
    sefInvalid,
    sefNoHighlight,
    sefIgnoreFocus,
    sefValidating,
    sefModified,
    sefEverModified,
    sefFixSemiLits,
    sefHexadecimal,
    sefOctal,
    sefBinary,
    sefNumeric,
    sefRealVar,
    sefNoLiterals,
    sefHaveFocus,
    sefRetainPos,
    sefErrorPending,
    sefInsert,
    sefLiteral,
    sefAcceptChar,
    sefCharOK,
    sefUpdating,
    sefGettingValue,
    sefUserValidating,
    sefNoUserValidate
};
using TsefOptionSet = uint32_t;
constexpr TsefOptionSet Sef(TsefOption option) {
    return 1u << option;
}
constexpr TsefOptionSet kSefDefOptions = Sef(sefInsert) | Sef(sefCharOK);

// The field's class: what kind of mask it edits.
enum class TZivFieldClass : uint8_t { fcSimple, fcPicture, fcNumeric };

enum class TZeroDisplay : uint8_t { zdShow, zdHide, zdHideUntilModified };

// A range limit: 10 bytes read by the data type (a character in byte 0; a 32-bit integer for integer
// types, Date and Time; a double in bytes 0-7 for Real; a 10-byte extended for Extended, Double, Single
// and Comp), little-endian.
using TRangeType = std::array<uint8_t, 10>;

// Masks, edit strings and argument texts hold at most this many characters.
constexpr int kMaxEditLength = 255;

} // namespace kx::widgets
