#pragma once

#include "app/widgets/base/Zivuser.h"
#include "app/widgets/entry/ZivEfTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Picture masks: the window-free part of a picture field. A mask fixes, position by position, what a field
// accepts and how its text looks:
//   - a picture character is an editable position that accepts a class of characters and may force their
//     case (PictureChars; efCharOK and efFixCase say what each one does);
//   - a semi-literal, "$" (floating currency) or "," (thousands separator) of a number, is filled by the
//     field itself;
//   - every other character is a literal, shown and skipped. "." is the decimal point (shown as the regional
//     decimal character), a run of "c" shows the left currency text, a run of "C" the right one, and the
//     codes 241 to 248 show the user data's substitution characters.
// "p" and "g" are flags of the whole mask rather than positions: a picture field deletes them from the mask
// it stores (ChangeMask), and nothing here converts a negative amount into parentheses or a trailing minus;
// left in a mask, they are plain literals.
//
// The field's length (MaxLength, at most 255) may exceed the mask's: positions beyond the mask repeat its last
// character. Every text argument is read up to 255 characters and every result is at most MaxLength long.
//
// Characters are the 8-bit characters of code page 1252.
namespace kx::widgets {

class TZivIntlSup;

// The mask characters of editable positions, and those of them that are not date or time characters.
const TCharSet& PictureChars();
const TCharSet& SimplePictureChars();
// Space and 0-9.
const TCharSet& IntegerCharSet();
// Space, "-", "." and 0-9.
const TCharSet& RealCharSet();

// Per-position flags: one byte per position of the field, then kPictureFlagEnd; the bytes after it are 0.
enum TPictureFlag : uint8_t { pflLiteral = 0, pflPicture = 1, pflSemiLiteral = 2 };
constexpr uint8_t kPictureFlagEnd = 0xFF;
using TPictureFlags = std::array<uint8_t, kMaxEditLength + 2>;

// What a mask reads of the field that owns it. The field keeps these values and the mask asks for them on
// every call, so it always works on the field's present state; the mask changes only the state flags
// (sefNoLiterals, sefFixSemiLits) and the options efoTrimBlanks and efoRightJustify.
class TPictureMaskOwner {
public:
    virtual ~TPictureMaskOwner() = default;
    virtual TsefOptionSet SefOptions() const = 0;
    virtual void SetSefOptions(TsefOptionSet value) = 0;
    virtual TZivEntryFieldOptions EfOptions() const = 0;
    virtual void SetEfOptions(TZivEntryFieldOptions value) = 0;
    virtual TPictureDataType DataType() const = 0;
    // The places of a number whose mask has no ".".
    virtual int DecimalPlaces() const = 0;
    virtual const TZivIntlSup& IntlSupport() const = 0;
    virtual const TZivUserData& UserData() const = 0;

protected:
    TPictureMaskOwner() = default;
    TPictureMaskOwner(const TPictureMaskOwner&) = default;
    TPictureMaskOwner& operator=(const TPictureMaskOwner&) = default;
};

// The owner's values held in one place; the set's international support and user data unless others are
// given.
class TPictureFieldState : public TPictureMaskOwner {
public:
    TsefOptionSet SefOptions() const override { return sefOptions; }
    void SetSefOptions(TsefOptionSet value) override { sefOptions = value; }
    TZivEntryFieldOptions EfOptions() const override { return options; }
    void SetEfOptions(TZivEntryFieldOptions value) override { options = value; }
    TPictureDataType DataType() const override { return dataType; }
    int DecimalPlaces() const override { return decimalPlaces; }
    const TZivIntlSup& IntlSupport() const override;
    const TZivUserData& UserData() const override;

    TsefOptionSet sefOptions = kSefDefOptions;
    TZivEntryFieldOptions options = kDefaultEntryFieldOptions;
    TPictureDataType dataType = TPictureDataType::pftString;
    int decimalPlaces = 0;
    const TZivIntlSup* intlSupport = nullptr;
    const TZivUserData* userData = nullptr;
};

class TZivPictureMask {
public:
    // The owner must outlive the mask. A new mask is "X" (any character) and 0 positions long.
    explicit TZivPictureMask(TPictureMaskOwner& owner);

    // --- The mask and the field's length ---
    const std::string& Mask() const { return mask_; }
    // Stores the mask's first 255 characters (an empty mask acts as "X" everywhere) and rebuilds the flags.
    void SetMask(std::string_view mask);
    int MaxLength() const { return maxLength_; }
    // Cut to 0..255; rebuilds the flags.
    void SetMaxLength(int maxLength);
    // Takes the mask and the length a field keeps itself, rebuilding the flags only when either changed.
    void Sync(std::string_view mask, int maxLength);
    // The mask a field of FieldClass stores for Mask: its first 255 characters, outside the numeric class
    // without the first "p" and the first "g".
    static std::string StoredMask(std::string_view mask, TZivFieldClass fieldClass);
    // A field's change of mask: an empty mask is ignored (false); outside the numeric class the first "p" and
    // the first "g" are deleted; unless loading, MaxLength takes the mask's length when it is below it, or on a
    // numeric-class field when it differs from it; the flags are rebuilt (pbOptimizeInitPictureFlags).
    bool ChangeMask(std::string_view mask, TZivFieldClass fieldClass, bool loading);

    // The mask character of position N; positions beyond the mask repeat its last character.
    char efNthMaskChar(int n) const;

    // --- Characters a position accepts ---
    // Ch with the case that mask character PicChar forces; PrevCh (the character before it, or 0) decides
    // the mixed case, which upper-cases a character after a space or a "-".
    char efFixCase(char picChar, char ch, char prevChar) const;
    // Whether a position of mask character PicChar accepts Ch, tested after its case is fixed (Fix also
    // leaves the fixed character in Ch). A null character is never accepted. The semi-literals accept what
    // "i" accepts (the digits take their places while a number is edited); literals accept any character.
    bool efCharOK(char picChar, char& ch, char prevChar, bool fix) const;

    // --- Flags ---
    // Every position 1 with sefNoLiterals set; else 1 for a picture character, 2 for "$" and ",", 0 for
    // the rest; counts the semi-literals.
    void pbInitPictureFlags();
    // Builds the flags without sefNoLiterals and sets it when every position is a picture character; when the
    // mask has literals or semi-literals, clears efoTrimBlanks and efoRightJustify.
    void pbOptimizeInitPictureFlags();
    void pbGetPictureFlags(TPictureFlags& dest) const { dest = flags_; }
    int SemiLiteralCount() const { return semiLitCount_; }
    // The flag of position N is 0, resp. 2 (false outside the field).
    bool pbIsLiteral(int n) const;
    bool pbIsSemiLiteral(int n) const;
    // True when the mask has semi-literals, holds ".", "c" or "C" (within the field), or the field is
    // numeric, hexadecimal, octal or binary.
    bool pbIsNumber() const;

    // --- Conversions ---
    // The mask filled with the bare value Source: MaxLength characters, fewer only when a null thousands
    // separator deleted separator positions.
    std::string pbMergePicture(std::string_view source) const;
    // The bare value of edit string Source; Source itself when it cannot be an edit string of this field.
    std::string pbStripPicture(std::string_view source) const;
    // The characters of Source at non-literal positions.
    std::string pbStripLiterals(std::string_view source) const;
    // The first "." in S becomes the regional decimal character.
    void pbFixDecimalPoint(std::string& s) const;

    // --- Editing ---
    // The first non-literal position (looking no further than MaxLength - 1) plus the semi-literal count.
    int efEditBegin() const;
    // The last non-literal position (0 when there is none).
    int efEditEnd() const;
    // True when every non-literal position of Edit holds a space (a position beyond its end counts as one).
    bool efFieldIsEmpty(std::string_view edit) const;
    // Width: the picture positions of the first run of picture and "," positions left of any "." (the ","
    // not counted), and with a "." and places, the places and the point; Places: the picture positions right after the
    // ".", or without one the owner's DecimalPlaces. Rebuilds the flags first.
    void pbCalcWidthAndPlaces(int& width, int& places);
    // One more than the last position up to efEditEnd that holds neither a space nor a literal; 0 when none.
    int pbCalcLength(std::string_view edit) const;
    // Tidies the number in Edit: the whole part (the run of editable positions that ends before DotPos, or at
    // Last without a point) has its characters closed up to the right with the blanks in front, and a "0"
    // when it is blank; the fraction (the run after the point) has its characters closed up to the left and
    // "0" after them. DotPos is the point's position or -1; runs stay within First..Last. The caller keeps
    // the caret.
    void pbFixNumber(std::string& edit, int dotPos, int first, int last, bool fixWhole, bool fixFraction) const;
    // At the start of editing a number: sets sefFixSemiLits (without semi-literals only for hexadecimal, octal
    // and binary fields) and takes the currency text and the thousands separators out of Edit, putting as many
    // blanks in front of the editable part, so that the digits take the semi-literal positions.
    void pbRemoveSemiLits(std::string& edit) const;
    // At the end of editing: when sefFixSemiLits is set, clears it and merges the stripped value back into
    // the mask. True when Edit was rebuilt (and wants painting).
    bool pbRestoreSemiLits(std::string& edit) const;

private:
    // The first position below MaxLength whose mask character is Ch; -1 when none.
    int FindInMask(char ch) const;
    // The character that literal position Pos shows: a substitution character for the codes 241 to 248.
    char LiteralChar(int pos) const;
    void MergeNumber(std::string& dest, std::string_view source, int dotPos, std::array<bool, 256>& deleted) const;
    void MergeOther(std::string& dest, std::string_view source) const;
    // The bounds of the run of non-literal positions that holds Pos, within First..Last and never across
    // position Stop (the point); false when Pos is not in such a run.
    bool RunBounds(int pos, int first, int last, int stop, int& runFirst, int& runLast) const;

    TPictureMaskOwner& owner_;
    std::string mask_ = "X";
    int maxLength_ = 0;
    TPictureFlags flags_{};
    int semiLitCount_ = 0;
};

} // namespace kx::widgets
