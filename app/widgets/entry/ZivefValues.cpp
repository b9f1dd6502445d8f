/*
 * Carries an entry field's value between callers, a fixed-size byte buffer and text, and keeps its
 * lower and upper limits. A typed setter checks the field's type, fills a zeroed buffer in that
 * type's layout and hands it through WriteValue and SetValue to efTransfer. A typed getter goes
 * the other way through ReadValue and GetValue, which validates first and copies nothing out when
 * validation reports an error code. Limits are held in a wider form than the values, and
 * SetAsString borrows the limit parser to turn text into most types. The data type, the cached
 * data size and the state flags are shared by these paths, so the type has to be settled before a
 * size, a limit or a value is used.
 */
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/entry/Zivef.h"
#include "app/widgets/entry/ZivefData.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

// The entry field's value in its forms: the data buffer in the type's own form that GetValue and SetValue
// move, the 10-byte range form of the limits, and the text of both. Buffers are little-endian (the
// machine's own order, checked below); an extended value is the 80-bit x87 number, of which exactly 10
// bytes are read and written.
namespace kx::widgets {

namespace {

using T = TPictureDataType;

constexpr uint16_t kParameterInvalidString = 30188;
constexpr uint16_t kValueNotValidString = 30180;
// Date and time masks are cut to this length both when a limit is written and when it is read, so
// the length comparison in efStRangeToRange works with the same mask that produced the text.
constexpr size_t kDateMaskLength = 40;

uint8_t Code(T type) {
    return static_cast<uint8_t>(type);
}

using efdata::ClampToInt64;
using efdata::kExtendedSize;
using efdata::Load;
using efdata::LoadExtended;
using efdata::Store;
using efdata::StoreExtended;

// A value in a type's own form, as a number (integer and float types).
long double TypedNumber(const uint8_t* data, uint8_t type) {
    const auto t = static_cast<T>(type);
    return IsIntegerType(t) ? static_cast<long double>(efdata::LoadInteger(t, data)) : efdata::LoadFloat(t, data);
}

void StoreFloat(uint8_t* data, uint8_t type, long double value) {
    efdata::StoreFloat(static_cast<T>(type), data, value);
}

void StoreInteger(uint8_t* data, uint8_t type, int32_t value) {
    efdata::StoreInteger(static_cast<T>(type), data, value);
}

// A number beyond 32 bits ends at the nearest limit instead of wrapping: 3000000000 gives
// 2147483647. GetAsCents depends on this for large amounts.
int32_t ClampToInt32(long double value) {
    return static_cast<int32_t>(std::clamp<int64_t>(ClampToInt64(value), std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Range form: which slot a type uses.
bool RangeIsInt32(uint8_t type) {
    // Integers of any width, dates and times keep their limits as a 32-bit number in the first
    // four bytes. A byte field therefore stores 255 as an int32_t, not as one byte.
    return IsIntegerType(type) || type == Code(T::pftDate) || type == Code(T::pftTime);
}

// These four share the 10-byte extended slot, whatever the width of their data. pftReal is left
// out because its limits are stored as an 8-byte double, and reading one form as the other would
// give a meaningless number.
bool RangeIsExtended(uint8_t type) {
    return type == Code(T::pftExtended) || type == Code(T::pftDouble) || type == Code(T::pftSingle) ||
           type == Code(T::pftComp);
}

// A limit as a number.
long double RangeNumber(const TRangeType& range, uint8_t type) {
    if (RangeIsInt32(type)) {
        return Load<int32_t>(range.data());
    }
    if (type == Code(T::pftReal)) {
        return Load<double>(range.data());
    }
    if (RangeIsExtended(type)) {
        return LoadExtended(range.data());
    }
    // What is left is a single character code in the first byte. Types without limits have zeros
    // there after DefaultRange and so give 0.
    return range[0];
}

// Drops inner spaces as well as outer ones, so "1 234" becomes "1234".
std::string WithoutSpaces(const std::string& text) {
    std::string result;
    std::copy_if(text.begin(), text.end(), std::back_inserter(result), [](char c) { return c != ' '; });
    return result;
}

// Without a precision, to_chars writes the shortest text that reads back to exactly the same value
// of type V. It is instantiated with the type the limit was loaded as, so a double is not printed
// with the extra digits of an extended value.
template <typename V> std::string FloatText(V value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

using efdata::DigitValue;

// Digits of Base (2, 8 or 16), read from the right; fails on another character or a value beyond 32 bits.
bool DigitsToLong(const std::string& text, uint32_t base, int32_t& value) {
    // The sum is kept in 64 bits so that passing the 32-bit limit can be seen before the result is
    // narrowed. An empty text never enters the loop and succeeds with 0.
    uint64_t total = 0;
    uint64_t weight = 1;
    for (size_t i = text.size(); i-- > 0;) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) {
            return false;
        }
        // Zeros are skipped before the weight is tested, so leading zeros are accepted at any
        // length. In base 16 the ninth digit has weight 2^32: "0FFFFFFFF" passes, while
        // "100000000" fails.
        if (digit != 0) {
            if (weight > 0xFFFFFFFFull) {
                return false;
            }
            total += static_cast<uint64_t>(digit) * weight;
            if (total > 0xFFFFFFFFull) {
                return false;
            }
        }
        // The weight stops growing once it is past 32 bits. Otherwise a long row of leading zeros
        // would overflow it, and it could wrap to a small value that lets a later digit through.
        if (weight <= 0xFFFFFFFFull) {
            weight *= base;
        }
    }
    // The upper half of the unsigned range becomes negative, so the hexadecimal text "FFFFFFFF"
    // gives -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(total));
    return true;
}

} // namespace

// --- Data types and sizes ---

void TZivBaseEntryField::SetDataType(TPictureDataType value) {
    // Only the low six bits of the type are kept. The type must be stored before
    // efSetDefaultRange, which reads it back, and the size is zeroed so that the next GetDataSize
    // works it out for the new type. Limits set earlier are replaced by the new type's defaults.
    dataType_ = static_cast<uint8_t>(static_cast<uint8_t>(value) & 0x3F);
    dataSize_ = 0;
    efSetDefaultRange();
}

TPictureDataType TZivBaseEntryField::RequireType(std::initializer_list<TPictureDataType> served) const {
    // Guards the typed accessors: a field of another type raises an exception before any buffer is
    // filled or moved. The type is returned so that the caller can choose the layout with it.
    if (std::find(served.begin(), served.end(), DataType()) == served.end()) {
        throw EInvalidDataType();
    }
    return DataType();
}

void TZivBaseEntryField::efInitializeDataSize() {
    switch (static_cast<T>(dataType_)) {
    case T::pftString:
        // One byte more than the longest text, for the terminating zero. The size depends on
        // maxLength_, which is why CreateWnd settles that length before it asks for the size.
        dataSize_ = static_cast<uint16_t>(maxLength_ + 1);
        // With literals stripped, a picture field needs room only for the characters that are
        // data, so the size comes from the mask instead.
        if (fieldClass_ == TZivFieldClass::fcPicture && HasOption(efoStripLiterals)) {
            dataSize_ = std::min<uint16_t>(efCalcDataSize(pictureMask_, maxLength_), kMaxDataSize);
        }
        break;
    case T::pftChar:
    case T::pftBoolean:
    case T::pftYesNo:
    case T::pftByte:
    case T::pftShortInt:
        dataSize_ = 1;
        break;
    case T::pftWord:
    case T::pftInteger:
        dataSize_ = 2;
        break;
    case T::pftLongInt:
    case T::pftSingle:
    case T::pftDate:
    case T::pftTime:
        dataSize_ = 4;
        break;
    case T::pftReal:
    case T::pftDouble:
    case T::pftComp:
        dataSize_ = 8;
        break;
    case T::pftExtended:
        dataSize_ = kExtendedSize;
        break;
    default:
        dataSize_ = 0;
        break;
    }
}

uint16_t TZivBaseEntryField::GetDataSize() {
    // Zero means that the size is not known yet. Code that changes what the size depends on resets
    // it to 0 to have it computed again here.
    if (dataSize_ == 0) {
        efInitializeDataSize();
    }
    return dataSize_;
}

uint16_t TZivBaseEntryField::efCalcDataSize(const std::string& mask, uint16_t n) {
    // The editable characters of the masks, with the currency and thousands marks.
    static constexpr std::string_view kPictureChars = "!#123456789ABDEHKLMNOSXYabdhilmnstxy$,";
    const auto kept =
        std::count_if(mask.begin(), mask.end(), [](char c) { return kPictureChars.find(c) != std::string_view::npos; });
    // Starts from the full length, takes off the mask's literals and adds the terminator. For the
    // mask "(999) 999-9999" with n = 14, ten characters are kept, giving 14 - 14 + 10 + 1 = 11. If
    // n is longer than the mask, the positions beyond it count as data. The lower bound of 1
    // leaves room for the terminator.
    const long size = static_cast<long>(n) - static_cast<long>(mask.size()) + kept + 1;
    return static_cast<uint16_t>(std::clamp<long>(size, 1, kMaxDataSize));
}

// --- Moving the value ---

uint16_t TZivBaseEntryField::GetValue(std::span<uint8_t> data) {
    // The caller's span must hold the whole value; a shorter one is refused before validation
    // starts. A longer one is allowed, and only its first GetDataSize() bytes are passed on.
    if (dataType_ >= kPictureDataTypeCount || data.size() < GetDataSize()) {
        throw EZivException(GetZivStr(kParameterInvalidString));
    }
    // The flag stays set through validation and transfer. efTransfer looks at it, so that a value
    // written back during a read does not select the whole text.
    SetSef(sefGettingValue);
    uint16_t code = 0;
    try {
        code = efValidateField();
        // On any other code the caller's bytes are left as they were, and the code is the only
        // result.
        if (code == 0) {
            efTransfer(data.first(GetDataSize()), TTransferDirection::otdGetData);
        }
    } catch (...) {
        // The flag is cleared on the failing path too; left set, it would make later writes behave
        // as if a read were still going on.
        ClearSef(sefGettingValue);
        throw;
    }
    ClearSef(sefGettingValue);
    return code;
}

void TZivBaseEntryField::SetValue(std::span<const uint8_t> data) {
    if (dataType_ >= kPictureDataTypeCount) {
        throw EZivException(GetZivStr(kParameterInvalidString));
    }
    // The window has to exist before anything else happens, because CreateWnd resets the flags,
    // the data size and the selection. Created later, it would wipe the sefUpdating flag set
    // below.
    HandleNeeded();
    // efTransfer gets a private copy of exactly the data size. Input that is too short is filled
    // up with zeros and input that is too long is cut, so the caller's span is never read past its
    // end.
    std::array<uint8_t, kMaxDataSize> buffer{};
    const size_t size = GetDataSize();
    std::copy_n(data.begin(), std::min(size, data.size()), buffer.begin());
    SetSef(sefUpdating);
    try {
        efTransfer(std::span<uint8_t>(buffer.data(), size), TTransferDirection::otdSetData);
    } catch (...) {
        ClearSef(sefUpdating);
        throw;
    }
    ClearSef(sefUpdating);
}

uint16_t TZivBaseEntryField::efTransfer(std::span<uint8_t>, TTransferDirection direction) {
    // A pure size query and a field in the designer stop here, before any state is touched.
    if (direction == TTransferDirection::otdSize || Designing()) {
        return GetDataSize();
    }
    // A value set from outside makes the field unmodified again. During validation this is
    // skipped, so that a value rewritten by the validation does not lose the mark that the user
    // changed it.
    if (direction == TTransferDirection::otdSetData && !HasSef(sefValidating)) {
        ClearSef(sefRetainPos);
        ClearSef(sefModified);
        ClearSef(sefEverModified);
        if (HasSef(sefHaveFocus)) {
            efResetCaret();
            // With the focus, the whole new text is selected, from 0 to its length, ready to be
            // typed over. While a value is being read the selection is left alone.
            if (!HasSef(sefGettingValue)) {
                selStart_ = 0;
                selEnd_ = static_cast<int>(editString_.size());
            }
        } else {
            // A field without the focus also drops its invalid mark, since the new value replaces
            // the text that earned it. Invalidate then repaints it in its normal colours.
            ClearSef(sefInvalid);
        }
        Invalidate();
    }
    return GetDataSize();
}

uint16_t TZivBaseEntryField::ReadValue(std::array<uint8_t, kMaxDataSize>& buffer) {
    // Clearing the buffer here lets the getters declare theirs without initializing it, and bytes
    // beyond the data size read as zero. The validation code is kept in lastError_, which is how a
    // caller tells a real 0 from a getter that returned 0 for a failed read.
    buffer.fill(0);
    lastError_ = GetValue(std::span<uint8_t>(buffer.data(), buffer.size()));
    return lastError_;
}

void TZivBaseEntryField::WriteValue(const std::array<uint8_t, kMaxDataSize>& buffer) {
    SetValue(std::span<const uint8_t>(buffer.data(), GetDataSize()));
}

void TZivBaseEntryField::efSetInitialValue() {
    if (Designing() || dataType_ >= kPictureDataTypeCount) {
        return;
    }
    std::array<uint8_t, kMaxDataSize> buffer{};
    // A number starts at 0 when its limits allow that, otherwise at the low limit: limits 5 to 10
    // give 5, and limits -10 to -5 give -10. The zeroed buffer already holds the first case, so
    // nothing is stored for it.
    if (IsIntegerType(dataType_) || IsFloatType(dataType_)) {
        const long double low = RangeNumber(rangeLo_, dataType_);
        const long double high = RangeNumber(rangeHi_, dataType_);
        if (low > 0 || high < 0) {
            if (IsIntegerType(dataType_)) {
                StoreInteger(buffer.data(), dataType_, ClampToInt32(low));
            } else {
                StoreFloat(buffer.data(), dataType_, low);
            }
        }
    } else if (dataType_ == Code(T::pftDate) || dataType_ == Code(T::pftTime)) {
        // Zero is a valid time, being the default low limit, so dates and times start from -1
        // instead. The remaining types start from all zero bytes.
        Store<int32_t>(buffer.data(), -1);
    }
    WriteValue(buffer);
}

void TZivBaseEntryField::SetInitialValue() {
    efSetInitialValue();
}

// --- Accessors ---

double TZivBaseEntryField::GetAsFloat() {
    // Goes through GetAsExtended and therefore also serves integer fields, while SetAsFloat
    // accepts only the float types.
    return static_cast<double>(GetAsExtended());
}

void TZivBaseEntryField::SetAsFloat(double value) {
    // The whole part is taken toward zero, so 2.7 is stored in a Comp field as 2 and -2.7 as -2.
    // SetAsExtended rounds instead and would store 3 and -3.
    const T type = RequireType({T::pftReal, T::pftExtended, T::pftDouble, T::pftSingle, T::pftComp});
    std::array<uint8_t, kMaxDataSize> buffer{};
    // Comp takes the whole part.
    StoreFloat(buffer.data(), Code(type), type == T::pftComp ? std::trunc(static_cast<long double>(value)) : value);
    WriteValue(buffer);
}

int32_t TZivBaseEntryField::GetAsInteger() {
    const T type = RequireType({T::pftLongInt, T::pftWord, T::pftInteger, T::pftByte, T::pftShortInt});
    std::array<uint8_t, kMaxDataSize> buffer;
    if (ReadValue(buffer) != 0) {
        return 0;
    }
    // The detour through long double loses nothing, because it holds a 32-bit integer exactly.
    return static_cast<int32_t>(TypedNumber(buffer.data(), Code(type)));
}

void TZivBaseEntryField::SetAsInteger(int32_t value) {
    const T type = RequireType({T::pftLongInt, T::pftWord, T::pftInteger, T::pftByte, T::pftShortInt});
    std::array<uint8_t, kMaxDataSize> buffer{};
    StoreInteger(buffer.data(), Code(type), value);
    WriteValue(buffer);
}

long double TZivBaseEntryField::GetAsExtended() {
    const T type = RequireType({T::pftLongInt, T::pftWord, T::pftInteger, T::pftByte, T::pftShortInt, T::pftReal,
                                T::pftExtended, T::pftDouble, T::pftSingle, T::pftComp});
    std::array<uint8_t, kMaxDataSize> buffer;
    if (ReadValue(buffer) != 0) {
        return 0;
    }
    return TypedNumber(buffer.data(), Code(type));
}

void TZivBaseEntryField::SetAsExtended(long double value) {
    // Only the two types listed are accepted; the narrower float types are set through SetAsFloat.
    // With the default rounding mode, 2.5 is stored in a Comp field as 2 and 3.5 as 4.
    const T type = RequireType({T::pftExtended, T::pftComp});
    std::array<uint8_t, kMaxDataSize> buffer{};
    // Comp takes the nearest whole number, a half going to the even one as everywhere in the framework.
    StoreFloat(buffer.data(), Code(type), type == T::pftComp ? std::nearbyint(value) : value);
    WriteValue(buffer);
}

int32_t TZivBaseEntryField::GetAsCents() {
    // Rounding also absorbs the error of binary fractions. A double 19.99 is held slightly too
    // low, so times 100 it is just under 1999; cutting it off would give 1998, while rounding
    // gives 1999. Comp is not served, as it holds whole numbers.
    const T type = RequireType({T::pftReal, T::pftExtended, T::pftDouble, T::pftSingle});
    std::array<uint8_t, kMaxDataSize> buffer;
    if (ReadValue(buffer) != 0) {
        return 0;
    }
    // A half cent goes to the even neighbour.
    return ClampToInt32(std::nearbyint(TypedNumber(buffer.data(), Code(type)) * 100));
}

void TZivBaseEntryField::SetAsCents(int32_t value) {
    const T type = RequireType({T::pftReal, T::pftExtended, T::pftDouble, T::pftSingle});
    std::array<uint8_t, kMaxDataSize> buffer{};
    // The division is done in long double and narrowed only when stored, so 1999 cents become the
    // closest value to 19.99 that the field's type can hold.
    StoreFloat(buffer.data(), Code(type), static_cast<long double>(value) / 100);
    WriteValue(buffer);
}

bool TZivBaseEntryField::GetAsBoolean() {
    RequireType({T::pftBoolean, T::pftYesNo});
    std::array<uint8_t, kMaxDataSize> buffer;
    if (ReadValue(buffer) != 0) {
        return false;
    }
    return buffer[0] != 0;
}

void TZivBaseEntryField::SetAsBoolean(bool value) {
    RequireType({T::pftBoolean, T::pftYesNo});
    std::array<uint8_t, kMaxDataSize> buffer{};
    buffer[0] = value ? 1 : 0;
    WriteValue(buffer);
}

fw::TDateTime TZivBaseEntryField::GetAsDateTime() {
    const T type = RequireType({T::pftDate, T::pftTime});
    std::array<uint8_t, kMaxDataSize> buffer;
    if (ReadValue(buffer) != 0) {
        return 0;
    }
    const int32_t value = Load<int32_t>(buffer.data());
    // The markers for a bad date or time are no real values and must not reach the conversion.
    // They give 0, the same result as a failed validation; lastError_ is nonzero only in the
    // second case.
    if (type == T::pftDate) {
        return value == BadDate ? 0 : StDateToDateTime(value);
    }
    return value == BadTime ? 0 : StTimeToDateTime(value);
}

void TZivBaseEntryField::SetAsDateTime(fw::TDateTime value) {
    const T type = RequireType({T::pftDate, T::pftTime});
    std::array<uint8_t, kMaxDataSize> buffer{};
    Store<int32_t>(buffer.data(), type == T::pftDate ? DateTimeToStDate(value) : DateTimeToStTime(value));
    WriteValue(buffer);
}

TStDate TZivBaseEntryField::GetAsStDate() {
    RequireType({T::pftDate});
    std::array<uint8_t, kMaxDataSize> buffer;
    // A failed validation gives 0, but a stored BadDate is returned unchanged. This differs from
    // GetAsDateTime, where both become 0, so callers have to test for BadDate themselves.
    if (ReadValue(buffer) != 0) {
        return 0;
    }
    return Load<int32_t>(buffer.data());
}

void TZivBaseEntryField::SetAsStDate(TStDate value) {
    RequireType({T::pftDate});
    std::array<uint8_t, kMaxDataSize> buffer{};
    Store<int32_t>(buffer.data(), value);
    WriteValue(buffer);
}

TStTime TZivBaseEntryField::GetAsStTime() {
    RequireType({T::pftTime});
    std::array<uint8_t, kMaxDataSize> buffer;
    if (ReadValue(buffer) != 0) {
        return 0;
    }
    return Load<int32_t>(buffer.data());
}

void TZivBaseEntryField::SetAsStTime(TStTime value) {
    RequireType({T::pftTime});
    std::array<uint8_t, kMaxDataSize> buffer{};
    Store<int32_t>(buffer.data(), value);
    WriteValue(buffer);
}

std::string TZivBaseEntryField::GetAsString() {
    // Only a string field is validated and read through the buffer. For other types the text being
    // edited is returned as it stands, without validation, and lastError_ is cleared so that no
    // older error seems to belong to this call.
    if (DataType() == T::pftString) {
        std::array<uint8_t, kMaxDataSize> buffer;
        if (ReadValue(buffer) != 0) {
            return std::string();
        }
        const size_t size = GetDataSize();
        // The text ends at the first zero byte, or at the data size if there is none.
        const auto end = std::find(buffer.begin(), buffer.begin() + size, 0);
        return std::string(buffer.begin(), end);
    }
    lastError_ = 0;
    return HasOption(efoTrimBlanks) ? WithoutSpaces(editString_) : editString_;
}

void TZivBaseEntryField::SetAsString(const std::string& value) {
    // An assignment made while the user's validation is running is silently ignored, so it cannot
    // replace the text that is being checked.
    if (HasSef(sefUserValidating)) {
        return;
    }
    if (dataType_ >= kPictureDataTypeCount) {
        throw EZivException(GetZivStr(kParameterInvalidString));
    }
    const std::string text = value.substr(0, kMaxEditLength);
    std::array<uint8_t, kMaxDataSize> buffer{};
    const T type = DataType();
    if (type == T::pftString) {
        // The terminator stays: at most DataSize - 1 characters.
        const size_t room = GetDataSize() > 0 ? GetDataSize() - 1u : 0u;
        std::copy_n(text.begin(), std::min(text.size(), room), buffer.begin());
    } else if (type == T::pftBoolean || type == T::pftYesNo) {
        // Only the first character counts, without regard to case. Any other text, the empty one
        // included, sets the field to false and raises no error.
        const char wanted = type == T::pftBoolean ? IntlSupport().TrueChar : IntlSupport().YesChar;
        buffer[0] = !text.empty() && std::toupper(static_cast<unsigned char>(text[0])) ==
                                         std::toupper(static_cast<unsigned char>(wanted))
                        ? 1
                        : 0;
    } else {
        // The remaining types are parsed with the limit parser and then converted from range form
        // to the type's own form. Text that does not parse raises an exception before the field is
        // changed. An empty text counts as 0 for a number, but fails for a date or time, whose
        // text must have the length of its mask.
        TRangeType range{};
        if (!efStRangeToRange(text, range)) {
            throw EEntryFieldError(GetZivStr(kValueNotValidString));
        }
        if (type == T::pftChar) {
            buffer[0] = range[0];
        } else if (IsIntegerType(dataType_)) {
            // The parser has already held the number to the type's own limits, so storing it in a
            // narrower integer cuts nothing off: "300" for a byte field has failed above.
            StoreInteger(buffer.data(), dataType_, Load<int32_t>(range.data()));
        } else if (IsFloatType(dataType_)) {
            // The number has to be read from the slot the parser used, a double for pftReal and an
            // extended value for the other float types. For Comp the fraction is dropped, so "7.9"
            // becomes 7.
            const long double number = RangeNumber(range, dataType_);
            StoreFloat(buffer.data(), dataType_, type == T::pftComp ? std::trunc(number) : number);
        } else {
            Store<int32_t>(buffer.data(), Load<int32_t>(range.data()));
        }
    }
    WriteValue(buffer);
}

fw::Variant TZivBaseEntryField::GetAsVariant() {
    switch (DataType()) {
    case T::pftBoolean:
    case T::pftYesNo:
        return fw::Variant(GetAsBoolean());
    case T::pftLongInt:
    case T::pftWord:
    case T::pftInteger:
    case T::pftByte:
    case T::pftShortInt:
        return fw::Variant(GetAsInteger());
    case T::pftReal:
    case T::pftDouble:
    case T::pftSingle:
        return fw::Variant(GetAsFloat());
    case T::pftExtended:
    case T::pftComp:
        return fw::Variant(GetAsExtended());
    // Characters, dates and times are returned as text like strings, although SetAsVariant also
    // accepts a date variant for a date or time field.
    default:
        return fw::Variant(GetAsString());
    }
}

void TZivBaseEntryField::SetAsVariant(const fw::Variant& value) {
    const fw::VarType kind = value.Type();
    // A variant whose kind fits the field goes to the matching typed setter and keeps its binary
    // value. Other pairs end in SetAsString, so their text must be readable for the field's type,
    // and an exception follows if it is not.
    if (IsIntegerType(dataType_) && kind == fw::VarType::varInteger) {
        SetAsInteger(value.AsInteger());
    } else if (IsFloatType(dataType_) && (kind == fw::VarType::varDouble || kind == fw::VarType::varInteger)) {
        SetAsFloat(value.AsDouble());
    } else if (IsFloatType(dataType_) && kind == fw::VarType::varExtended) {
        // An extended value keeps its precision where the field can hold it.
        if (DataType() == T::pftExtended || DataType() == T::pftComp) {
            SetAsExtended(value.AsExtended());
        } else {
            SetAsFloat(value.AsDouble());
        }
    } else if ((DataType() == T::pftDate || DataType() == T::pftTime) && kind == fw::VarType::varDate) {
        SetAsDateTime(value.AsDateTime());
    } else if ((DataType() == T::pftBoolean || DataType() == T::pftYesNo) && kind == fw::VarType::varBoolean) {
        SetAsBoolean(value.AsBoolean());
    } else {
        SetAsString(value.AsString());
    }
}

// --- Range limits ---

void TZivBaseEntryField::DefaultRange(TPictureDataType type, TRangeType& low, TRangeType& high) {
    // Both limits are cleared first, so the bytes behind a shorter value are defined and the types
    // that have no limits are left with zeros.
    low.fill(0);
    high.fill(0);
    auto ints = [&](int32_t lo, int32_t hi) {
        Store<int32_t>(low.data(), lo);
        Store<int32_t>(high.data(), hi);
    };
    auto extended = [&](long double limit) {
        StoreExtended(low.data(), -limit);
        StoreExtended(high.data(), limit);
    };
    switch (type) {
    case T::pftChar:
        low[0] = ' ';
        high[0] = ' ';
        break;
    case T::pftLongInt:
        ints(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
        break;
    case T::pftWord:
        ints(0, 65535);
        break;
    case T::pftInteger:
        ints(-32768, 32767);
        break;
    case T::pftByte:
        ints(0, 255);
        break;
    case T::pftShortInt:
        ints(-128, 127);
        break;
    case T::pftReal:
        // The only limits stored as a double; this must agree with RangeNumber, efRangeToStRange
        // and efStRangeToRange, which read or write this type the same way.
        Store<double>(low.data(), -1.7e38);
        Store<double>(high.data(), 1.7e38);
        break;
    case T::pftExtended:
        extended(1.1e4932L);
        break;
    case T::pftDouble:
        extended(1.7e308L);
        break;
    case T::pftSingle:
        extended(3.4e38L);
        break;
    case T::pftComp:
        extended(9.2e18L);
        break;
    case T::pftDate:
        ints(MinDate, MaxDate);
        break;
    case T::pftTime:
        ints(0, SecondsInDay - 1);
        break;
    default:
        break;
    }
}

void TZivBaseEntryField::efSetDefaultRange() {
    DefaultRange(DataType(), rangeLo_, rangeHi_);
}

bool TZivBaseEntryField::StoresRange() const {
    // The types excluded here are those for which efStRangeToRange accepts any text without
    // parsing it.
    return DataType() != T::pftString && DataType() != T::pftBoolean && DataType() != T::pftYesNo;
}

void TZivBaseEntryField::SetRange(const TRangeType& value, TRangeType& range) {
    // The limit arrives in the type's own form and is widened to range form. Source and result are
    // separate arrays, so clearing the result does not destroy the bytes still to be read. The
    // sign follows the type: the bytes FF FF become 65535 for pftWord but -1 for pftInteger.
    TRangeType stored = value;
    switch (DataType()) {
    case T::pftWord:
        stored.fill(0);
        Store<int32_t>(stored.data(), Load<uint16_t>(value.data()));
        break;
    case T::pftInteger:
        stored.fill(0);
        Store<int32_t>(stored.data(), Load<int16_t>(value.data()));
        break;
    case T::pftByte:
        stored.fill(0);
        Store<int32_t>(stored.data(), Load<uint8_t>(value.data()));
        break;
    case T::pftShortInt:
        stored.fill(0);
        Store<int32_t>(stored.data(), Load<int8_t>(value.data()));
        break;
    case T::pftLongInt:
        stored.fill(0);
        Store<int32_t>(stored.data(), Load<int32_t>(value.data()));
        break;
    case T::pftDouble:
    case T::pftComp:
        stored.fill(0);
        // A Comp limit is read as an 8-byte double, like a pftDouble one, before it is widened to
        // the extended form.
        StoreExtended(stored.data(), Load<double>(value.data()));
        break;
    case T::pftSingle:
        stored.fill(0);
        StoreExtended(stored.data(), Load<float>(value.data()));
        break;
    // For the other types the own form is already the range form, so the bytes are taken over
    // unchanged.
    default:
        break;
    }
    range = stored;
}

void TZivBaseEntryField::SetRangeHi(const TRangeType& value) {
    SetRange(value, rangeHi_);
}

void TZivBaseEntryField::SetRangeLo(const TRangeType& value) {
    SetRange(value, rangeLo_);
}

std::string TZivBaseEntryField::GetRangeHiStr() {
    return efRangeToStRange(rangeHi_);
}

std::string TZivBaseEntryField::GetRangeLoStr() {
    return efRangeToStRange(rangeLo_);
}

void TZivBaseEntryField::SetRangeText(const std::string& value, TRangeType& range) {
    // Limits given as text while the form is being loaded are ignored.
    if (Loading()) {
        return;
    }
    // Parsing goes into a local range, because efStRangeToRange clears and may fill its target
    // even when it fails. The old limit thus survives a text that is refused.
    TRangeType parsed{};
    if (!efStRangeToRange(value.substr(0, kMaxEditLength), parsed)) {
        throw EInvalidRangeValue(dataType_);
    }
    range = parsed;
}

void TZivBaseEntryField::SetRangeHiStr(const std::string& value) {
    SetRangeText(value, rangeHi_);
}

void TZivBaseEntryField::SetRangeLoStr(const std::string& value) {
    SetRangeText(value, rangeLo_);
}

std::string TZivBaseEntryField::efRangeToStRange(const TRangeType& range) {
    switch (DataType()) {
    case T::pftChar: {
        const auto c = range[0];
        // A space or a control character would not be visible as text, so it is written as its
        // code: a space gives "#32", which efStRangeToRange turns back into the same character.
        return c > ' ' ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
    }
    case T::pftLongInt:
    case T::pftWord:
    case T::pftInteger:
    case T::pftByte:
    case T::pftShortInt:
        // The digits follow the field's number base, as does the parser efStr2Long.
        return efLong2Str(Load<int32_t>(range.data()));
    case T::pftReal:
        return FloatText(Load<double>(range.data()));
    case T::pftExtended:
    case T::pftDouble:
    case T::pftSingle:
    case T::pftComp:
        return FloatText(LoadExtended(range.data()));
    case T::pftDate: {
        const int32_t date = Load<int32_t>(range.data());
        // A limit that holds no valid date is shown as an empty text.
        if (date == BadDate) {
            return std::string();
        }
        const std::string mask = IntlSupport().InternationalDate(true).substr(0, kDateMaskLength);
        return IntlSupport().DateToDateString(mask, date, false);
    }
    case T::pftTime: {
        const int32_t time = Load<int32_t>(range.data());
        if (time == BadTime) {
            return std::string();
        }
        // Whole minutes are written without seconds. A limit with seconds (the default high limit 23:59:59
        // among them) keeps them, so that the text reads back to the same limit.
        const bool seconds = time % 60 != 0;
        const std::string mask = IntlSupport().InternationalTime(seconds).substr(0, kDateMaskLength);
        return IntlSupport().TimeToTimeString(mask, time, false);
    }
    default:
        return std::string();
    }
}

bool TZivBaseEntryField::efStRangeToRange(const std::string& text, TRangeType& range) {
    range.fill(0);
    switch (DataType()) {
    case T::pftString:
    case T::pftBoolean:
    case T::pftYesNo:
        return true;
    case T::pftChar:
        if (text.empty()) {
            range[0] = ' ';
        } else if (text[0] == '#') {
            int code = 0;
            const auto result = std::from_chars(text.data() + 1, text.data() + text.size(), code);
            // The code must fill the rest of the text and fit in a byte: "#65" gives 'A', while
            // "#", "#6x" and "#300" give a space. A character limit therefore never fails to
            // parse.
            const bool whole = result.ec == std::errc() && result.ptr == text.data() + text.size();
            range[0] = whole && code >= 0 && code <= 255 ? static_cast<uint8_t>(code) : ' ';
        } else {
            range[0] = static_cast<uint8_t>(text[0]);
        }
        return true;
    case T::pftLongInt:
    case T::pftWord:
    case T::pftInteger:
    case T::pftByte:
    case T::pftShortInt: {
        int32_t value = 0;
        if (!efStr2Long(text, value)) {
            return false;
        }
        // efStr2Long has already refused what does not fit 32 bits, which is the whole range of
        // pftLongInt. Narrower types are compared with their default limits, not with those set on
        // the field.
        if (DataType() != T::pftLongInt) {
            TRangeType low;
            TRangeType high;
            DefaultRange(DataType(), low, high);
            if (value < Load<int32_t>(low.data()) || value > Load<int32_t>(high.data())) {
                return false;
            }
        }
        Store<int32_t>(range.data(), value);
        return true;
    }
    case T::pftReal:
    case T::pftExtended:
    case T::pftDouble:
    case T::pftSingle:
    case T::pftComp: {
        long double value = 0;
        // A blank text stands for 0. It has to be caught here because efParseFloat refuses it.
        if (text.find_first_not_of(' ') != std::string::npos && !efParseFloat(text, value)) {
            return false;
        }
        if (DataType() == T::pftReal) {
            // Checked before the cast, since converting a long double that a double cannot hold
            // has no defined result.
            if (std::fabs(value) > std::numeric_limits<double>::max()) {
                return false;
            }
            Store<double>(range.data(), static_cast<double>(value));
            return true;
        }
        // An extended limit needs no comparison, because every finite value fits its slot. The
        // narrower types are held to their own default limits even though they are stored in the
        // same wide slot.
        if (DataType() != T::pftExtended) {
            TRangeType low;
            TRangeType high;
            DefaultRange(DataType(), low, high);
            if (value < LoadExtended(low.data()) || value > LoadExtended(high.data())) {
                return false;
            }
        }
        StoreExtended(range.data(), value);
        return true;
    }
    case T::pftDate: {
        const std::string mask = IntlSupport().InternationalDate(true).substr(0, kDateMaskLength);
        // The length is compared first, and a text of another length counts as a bad date without
        // being parsed. The result is stored in either case, so after a failure the range holds
        // BadDate.
        const TStDate date =
            text.size() == mask.size() ? IntlSupport().DateStringToDate(mask, text, GetEpoch()) : BadDate;
        Store<int32_t>(range.data(), date);
        return date != BadDate;
    }
    case T::pftTime: {
        // The text is hours and minutes, or hours, minutes and seconds, each at the mask's full length.
        TStTime time = BadTime;
        for (const bool seconds : {false, true}) {
            const std::string mask = IntlSupport().InternationalTime(seconds).substr(0, kDateMaskLength);
            // The length picks the mask. The first one that matches decides, and if the text
            // cannot be read with it, the other mask is not tried.
            if (text.size() == mask.size()) {
                time = IntlSupport().TimeStringToTime(mask, text);
                break;
            }
        }
        Store<int32_t>(range.data(), time);
        return time != BadTime;
    }
    default:
        return false;
    }
}

// --- Number text ---

bool TZivBaseEntryField::efParseFloat(const std::string& text, long double& value) const {
    // The result is written only on success, so a caller's value survives a text that is refused.
    // Outer spaces are ignored, but an inner one makes the parse fail.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return false;
    }
    std::string number = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const char decimal = IntlSupport().DecimalChar;
    // from_chars reads only a point as the decimal sign, whatever the regional settings, so the
    // field's own sign is exchanged first. With a comma set, "1,5" is read as 1.5, and "1.5" is
    // still accepted.
    if (decimal != '.') {
        std::replace(number.begin(), number.end(), decimal, '.');
    }
    // from_chars takes a minus sign but no plus sign.
    if (!number.empty() && number[0] == '+') {
        number.erase(0, 1);
    }
    long double parsed = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    // The whole text must have been used, so "12a" fails rather than giving 12. from_chars also
    // understands words such as "inf" and "nan", which the last test turns away.
    if (result.ec != std::errc() || result.ptr != number.data() + number.size() || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool TZivBaseEntryField::efBinStr2Long(const std::string& text, int32_t& value) {
    return DigitsToLong(text, 2, value);
}

bool TZivBaseEntryField::efOctStr2Long(const std::string& text, int32_t& value) {
    return DigitsToLong(text, 8, value);
}

bool TZivBaseEntryField::efStr2Long(const std::string& text, int32_t& value) const {
    std::string digits = WithoutSpaces(text);
    // The bases are tested in the same order here and in efLong2Str, so if more than one flag is
    // set, both directions still agree. These digits carry no sign; only decimal text may start
    // with one.
    if (HasSef(sefBinary)) {
        return efBinStr2Long(digits, value);
    }
    if (HasSef(sefOctal)) {
        return efOctStr2Long(digits, value);
    }
    if (HasSef(sefHexadecimal)) {
        // A leading "$" or "0x" may mark the digits as hexadecimal.
        if (!digits.empty() && digits[0] == '$') {
            digits.erase(0, 1);
        } else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            digits.erase(0, 2);
        }
        return DigitsToLong(digits, 16, value);
    }
    // A field with nothing but spaces reads as 0, as it also does in the other bases.
    if (digits.empty()) {
        value = 0;
        return true;
    }
    if (digits[0] == '+') {
        digits.erase(0, 1);
    }
    int32_t parsed = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // A lone "+" has become empty by now and fails. So does a number beyond 32 bits, such as
    // "2147483648", because from_chars reports it as out of range.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || digits.empty()) {
        return false;
    }
    value = parsed;
    return true;
}

std::string TZivBaseEntryField::efLong2Str(int32_t value) {
    int base = 10;
    int bitsPerDigit = 0;
    if (HasSef(sefBinary)) {
        base = 2;
        bitsPerDigit = 1;
    } else if (HasSef(sefOctal)) {
        base = 8;
        bitsPerDigit = 3;
    } else if (HasSef(sefHexadecimal)) {
        base = 16;
        bitsPerDigit = 4;
    }
    // Decimal text keeps its minus sign. The other bases show the bit pattern of the value
    // instead.
    if (base == 10) {
        return std::to_string(value);
    }
    // The value is cut to the bits of the data size, so that its digits are as many as those bits need.
    const int bits = 8 * std::clamp<int>(GetDataSize(), 1, 4);
    // A one-byte field holding -1 shows "FF", not "FFFFFFFF". The 32-bit case is separate because
    // shifting a 32-bit number by 32 places is undefined.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // The longest text is 32 binary digits. to_chars writes no terminating zero, so the string is
    // built from the end pointer it returns.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<uint32_t>(value) & mask, base);
    std::string digits(buffer, result.ptr);
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    // Rounded up, since a leading digit may stand for fewer bits than the others: 16 bits in octal
    // need (16 + 2) / 3 = 6 digits, as in "177777".
    const size_t room = static_cast<size_t>((bits + bitsPerDigit - 1) / bitsPerDigit);
    return digits.size() > room ? digits.substr(digits.size() - room) : digits;
}

} // namespace kx::widgets
