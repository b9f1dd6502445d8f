#include "app/widgets/entry/Zivpf.h"

#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/base/Zivcmd.h"
#include "app/widgets/base/Zivdate.h"
#include "framework/Messages.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kx::widgets {

namespace {

using T = TPictureDataType;

constexpr uint16_t kParameterInvalidString = 30188;

// The options a new data type starts from again: the field's own defaults. Whatever the new type does not
// take (Char, Boolean and YesNo keep neither; numbers, dates and times drop the blank trimming) is taken
// away again by the option check, so a field changed to Word and back to String trims its blanks again.
constexpr TZivEntryFieldOptions kDataTypeOptions = EfOption(efoCaretToEnd) | EfOption(efoTrimBlanks);

// The float types whose decimal places come from DecimalPlaces, never from a "." in the mask.
bool IsDecimalFloat(T type) {
    return type == T::pftReal || type == T::pftExtended || type == T::pftDouble || type == T::pftSingle;
}

bool IsDateOrTime(T type) {
    return type == T::pftDate || type == T::pftTime;
}

bool IsMouseCommand(uint16_t command) {
    return command == ccMouse || command == ccMouseMove || command == ccDblClk;
}

std::string DefaultMask(T type, TZivIntlSup& intl) {
    switch (type) {
    case T::pftString:
        return "XXXXXXXXXXXXXXX";
    case T::pftChar:
        return "X";
    case T::pftBoolean:
        return "B";
    case T::pftYesNo:
        return "Y";
    case T::pftLongInt:
        return "iiiiiiiiiii";
    case T::pftWord:
        return "99999";
    case T::pftInteger:
        return "iiiiii";
    case T::pftByte:
        return "999";
    case T::pftShortInt:
        return "iiii";
    case T::pftReal:
    case T::pftExtended:
    case T::pftDouble:
    case T::pftSingle:
        return "##########";
    case T::pftComp:
        return "iiiiiiiiii";
    case T::pftDate:
        // Four digits of the year when the system's short date format writes them.
        return intl.InternationalDate(intl.ShortDatePicture.find("yyyy") != std::string::npos);
    case T::pftTime:
        return intl.InternationalTime(false);
    }
    return "X";
}

// Two limits are the same when they hold the same value in the type's stored form.
bool SameLimit(T type, const TRangeType& low, const TRangeType& high) {
    size_t size = 0;
    switch (type) {
    case T::pftString:
        return true;
    case T::pftChar:
    case T::pftBoolean:
    case T::pftYesNo:
        size = 1;
        break;
    case T::pftReal:
        size = sizeof(double);
        break;
    case T::pftExtended:
    case T::pftDouble:
    case T::pftSingle:
    case T::pftComp:
        size = low.size();
        break;
    default:
        // Integers, day numbers and seconds: 32 bits.
        size = sizeof(int32_t);
        break;
    }
    return std::equal(low.begin(), low.begin() + static_cast<long>(size), high.begin());
}

} // namespace

TZivCustomPictureField::TZivCustomPictureField(fw::Component* owner) : TZivPictureBase(owner) {
    SetFieldClass(TZivFieldClass::fcPicture);
    SetPictureMaskText(pictureMaskText_);
}

TZivCustomPictureField::~TZivCustomPictureField() = default;

void TZivCustomPictureField::Assign(const fw::Persistent& source) {
    const auto* other = dynamic_cast<const TZivCustomPictureField*>(&source);
    if (!other) {
        TZivPictureBase::Assign(source);
        return;
    }
    // The other field's accessors are not all const; they only read.
    auto& from = const_cast<TZivCustomPictureField&>(*other);
    SetDataType(from.DataType());
    SetAutoSize(from.AutoSize());
    SetBorderStyle(from.BorderStyle());
    SetColor(from.GetColor());
    SetControlCharColor(from.ControlCharColor());
    SetDecimalPlaces(from.DecimalPlaces());
    SetEpoch(from.Epoch());
    EFColors().Assign(from.EFColors());
    SetInitDateTime(from.InitDateTime());
    SetMaxLength(from.MaxLength());
    SetOptions(from.Options());
    SetPadChar(from.PadChar());
    SetPasswordChar(from.PasswordChar());
    SetPictureMask(from.GetPictureMask());
    SetRangeHiStr(from.GetRangeHiStr());
    SetRangeLoStr(from.GetRangeLoStr());
    SetTextMargin(from.TextMargin());
    SetUninitialized(from.Uninitialized());
    SetZeroDisplay(from.ZeroDisplay());
    SetZeroDisplayValue(from.ZeroDisplayValue());
    // A length below the mask the new data type brought was refused before the mask came; now it fits.
    if (MaxLength() != from.MaxLength()) {
        SetMaxLength(from.MaxLength());
    }
}

void TZivCustomPictureField::SetDataType(TPictureDataType value) {
    pfSetDataType(value);
}

void TZivCustomPictureField::SetInitDateTime(bool value) {
    initDateTime_ = value;
    if (Loading() || !IsDateOrTime(DataType())) {
        return;
    }
    if (value) {
        StartAtNow();
    } else {
        SetInitialValue();
    }
}

void TZivCustomPictureField::StartAtNow() {
    std::array<uint8_t, sizeof(int32_t)> buffer{};
    const int32_t now = DataType() == T::pftDate ? CurrentDate() : CurrentTime();
    std::memcpy(buffer.data(), &now, sizeof now);
    SetValue(buffer);
}

void TZivCustomPictureField::SetPictureMask(const std::string& value) {
    pfSetPictureMask(value);
}

void TZivCustomPictureField::SetAsString(const std::string& value) {
    if (HasSef(sefUserValidating)) {
        return;
    }
    const T type = DataType();
    if (!IsDateOrTime(type)) {
        TZivPictureBase::SetAsString(value);
        return;
    }
    const std::string text = value.substr(0, kMaxEditLength);
    int32_t stored = -1;
    if (text.size() == pictureMaskText_.size()) {
        stored = type == T::pftDate ? IntlSupport().DateStringToDate(pictureMaskText_, text, Epoch())
                                    : IntlSupport().TimeStringToTime(pictureMaskText_, text);
    }
    std::array<uint8_t, sizeof(int32_t)> buffer{};
    std::memcpy(buffer.data(), &stored, sizeof stored);
    SetValue(buffer);
}

uint8_t TZivCustomPictureField::pfGetDataType() const {
    return static_cast<uint8_t>(64 + static_cast<uint8_t>(DataType()));
}

// --- Window creation -------------------------------------------------------------------------------------------

void TZivCustomPictureField::CreateParams(fw::CreateParamsRec& params) {
    TZivPictureBase::CreateParams(params);
}

void TZivCustomPictureField::CreateWnd() {
    // The mask as set becomes the field's mask; a longer mask widens the field. No window exists at this
    // point, so a new length does not make another one.
    SetPictureMaskText(TZivPictureMask::StoredMask(pictureMaskText_, FieldClass()));
    if (PictureMask().size() > MaxLength()) {
        SetMaxLength(static_cast<uint16_t>(PictureMask().size()));
    }
    // A window made again takes the value the old one held, read in the old window's terms.
    std::array<uint8_t, kMaxDataSize> saved{};
    const bool keep = createdBefore_;
    if (keep) {
        efTransfer(std::span<uint8_t>(saved.data(), GetDataSize()), TTransferDirection::otdGetData);
    }
    TZivPictureBase::CreateWnd();
    pbOptimizeInitPictureFlags();
    pfSetDefaultRanges();
    SetInitialValue();
    if (!keep && initDateTime_ && !Designing() && IsDateOrTime(DataType())) {
        StartAtNow();
    }
    if (keep) {
        efTransfer(std::span<uint8_t>(saved.data(), GetDataSize()), TTransferDirection::otdSetData);
    }
    createdBefore_ = true;
}

// --- Data type and mask ----------------------------------------------------------------------------------------

void TZivCustomPictureField::pfSetDataType(TPictureDataType value) {
    if (static_cast<uint8_t>(value) > static_cast<uint8_t>(T::pftTime)) {
        throw EZivException(GetZivStr(kParameterInvalidString));
    }
    if (value == DataType()) {
        return;
    }
    const bool hadWindow = HandleAllocated();
    // The value of the old type means nothing to the new one: the new window starts at its initial value.
    createdBefore_ = false;
    // Stores the type and puts its default range in place.
    TZivBaseEntryField::SetDataType(value);
    SetOptions(Options() | kDataTypeOptions);
    pfResetFieldProperties(value);
    if (hadWindow) {
        createdBefore_ = false;
        RecreateWnd();
    }
}

void TZivCustomPictureField::pfSetPictureMask(const std::string& value) {
    if (value.empty() || value == pictureMaskText_) {
        return;
    }
    if (Designing() && IsDecimalFloat(DataType()) && value.find('.') != std::string::npos) {
        throw EInvalidPictureMask(value);
    }
    pictureMaskText_ = value;
    if (Designing()) {
        SetPictureMaskText(TZivPictureMask::StoredMask(value, FieldClass()));
        if (!Loading()) {
            SetMaxLength(static_cast<uint16_t>(PictureMask().size()));
        }
        pbOptimizeInitPictureFlags();
        GetDataSize();
    } else {
        efChangeMask(value);
    }
    RecreateWnd();
}

void TZivCustomPictureField::pfSetDefaultRanges() {
    const T type = DataType();
    if (type == T::pftString || SameLimit(type, RangeLo(), RangeHi())) {
        efSetDefaultRange();
    }
}

void TZivCustomPictureField::pfResetFieldProperties(TPictureDataType type) {
    // The type's mask replaces the old one. MaxLength grows to a longer mask and otherwise stays (a field
    // may be wider than its mask); DecimalPlaces stays as it is. The window, if any, is made again by the
    // caller.
    pictureMaskText_ = DefaultMask(type, IntlSupport());
    SetPictureMaskText(TZivPictureMask::StoredMask(pictureMaskText_, FieldClass()));
    if (!Loading() && PictureMask().size() > MaxLength()) {
        SetMaxLength(static_cast<uint16_t>(PictureMask().size()));
    }
    pbOptimizeInitPictureFlags();
}

TPictureTypeContext TZivCustomPictureField::TypeContext() {
    TPictureTypeContext context;
    context.type = DataType();
    context.low = RangeLo();
    context.high = RangeHi();
    context.mask = PictureMask();
    context.maxLength = MaxLength();
    context.decimalPlaces = DecimalPlaces();
    context.epoch = Epoch();
    context.hexadecimal = context.mask.find('K') != std::string::npos;
    context.octal = context.mask.find('O') != std::string::npos;
    context.binary = context.mask.find('b') != std::string::npos;
    context.intl = &IntlSupport();
    return context;
}

// --- Checking, moving and stepping the value -------------------------------------------------------------------

uint16_t TZivCustomPictureField::efValidateField() {
    const TPictureTypeContext context = TypeContext();
    uint16_t code = ValidatePictureText(context, GetStrippedEditString(), GetEditString());
    if (!HasSef(sefUserValidating)) {
        SetSef(sefUserValidating);
        try {
            DoOnUserValidation(code);
        } catch (...) {
            ClearSef(sefUserValidating);
            throw;
        }
        ClearSef(sefUserValidating);
    }
    return code;
}

uint16_t TZivCustomPictureField::efTransfer(std::span<uint8_t> data, TTransferDirection direction) {
    const TPictureTypeContext context = TypeContext();
    const std::span<uint8_t> value = data.first(std::min<size_t>(data.size(), GetDataSize()));
    if (direction == TTransferDirection::otdGetData) {
        std::fill(value.begin(), value.end(), 0);
        std::string stripped = GetStrippedEditString();
        if (DataType() == T::pftString && HasOption(efoTrimBlanks)) {
            // The blanks around a text are the field's padding, not part of the value.
            const size_t first = stripped.find_first_not_of(' ');
            stripped = first == std::string::npos ? std::string()
                                                  : stripped.substr(first, stripped.find_last_not_of(' ') - first + 1);
        }
        PictureTextToData(context, stripped, GetEditString(), value);
    } else if (direction == TTransferDirection::otdSetData) {
        const std::string text = PictureDataToText(context, value);
        SetEditString(IsDateOrTime(DataType()) ? text : pbMergePicture(text));
    }
    return TZivPictureBase::efTransfer(data, direction);
}

void TZivCustomPictureField::efIncDecValue(bool wrap, double delta) {
    if (!HasSef(sefHaveFocus) || DataType() == T::pftString) {
        return;
    }
    const std::string edit = GetEditString();
    const std::optional<std::string> stepped =
        StepPictureText(TypeContext(), GetStrippedEditString(), edit, delta, wrap);
    bool modified = false;
    if (stepped) {
        const std::string next = IsDateOrTime(DataType()) ? *stepped : pbMergePicture(*stepped);
        if (next != edit) {
            SetEditString(next);
            modified = true;
        }
    }
    efSetCaretPos(CaretPos());
    efPositionCaret(true);
    efPerformRepaint(modified);
}

// --- Editing ---------------------------------------------------------------------------------------------------

void TZivCustomPictureField::efEdit(fw::Message& message, uint16_t command) {
    TZivController* controller = Controller();
    const TZivBaseEFOptions entryOptions = controller ? controller->EntryOptions() : kDefaultEntryOptions;
    switch (command) {
    case ccInc:
    case ccDec:
        // A step from the keyboard stops at the limits.
        efIncDecValue(false, command == ccInc ? 1.0 : -1.0);
        return;
    case ccUp:
    case ccDown:
        if (HasOption(efoArrowIncDec)) {
            efIncDecValue(false, command == ccUp ? 1.0 : -1.0);
        } else if ((entryOptions & EfoBit(efoAutoAdvanceUpDown)) != 0) {
            command == ccUp ? efMoveFocusToPrevField() : efMoveFocusToNextField();
        }
        return;
    case ccRestore:
        Restore();
        return;
    case ccIns:
        SetInsertMode(!InsertMode());
        efPositionCaret(false);
        return;
    case ccCopy:
        efCopyPrim();
        return;
    case ccChar:
        // Backspace, Enter, Escape and the like also arrive as characters after their keys did their
        // commands; they are no input (a control character is typed through ccCtrlChar).
        if (static_cast<unsigned char>(message.WParam) < ' ') {
            return;
        }
        break;
    default:
        break;
    }

    // A number's semi-literals (thousands separators and the like) are out of the way while it is edited;
    // they return when the field is left.
    if (pbIsNumber() && !HasSef(sefFixSemiLits)) {
        pbRemoveSemiLits();
    }

    TFieldEditInput input;
    input.command = command;
    if (command == ccChar) {
        input.ch = static_cast<char>(static_cast<unsigned char>(message.WParam));
    } else if (command == ccPaste) {
        if (const auto* text = reinterpret_cast<const char*>(message.LParam)) {
            input.text = std::string_view(text, strnlen(text, kMaxEditLength));
        }
    } else if (IsMouseCommand(command)) {
        const auto x = static_cast<int16_t>(static_cast<uint16_t>(message.LParam & 0xFFFF));
        input.position = efGetMousePos(x);
    }

    TFieldEditOptions options;
    options.insertPushes = (entryOptions & EfoBit(efoInsertPushes)) != 0;
    options.autoAdvanceChar = (entryOptions & EfoBit(efoAutoAdvanceChar)) != 0;
    options.autoAdvanceLeftRight = (entryOptions & EfoBit(efoAutoAdvanceLeftRight)) != 0;

    TFieldEditState state;
    state.edit = GetEditString();
    state.caret = CaretPos();
    state.selStart = SelStart();
    state.selEnd = SelEnd();
    state.insert = InsertMode();

    const TZivFieldEditor editor(
        Picture(), IsOneCharType(DataType()) ? TFieldEditGroup::egOneChar : TFieldEditGroup::egText, options);
    const TFieldEditResult result = editor.Perform(state, input);
    if (state.edit != GetEditString()) {
        SetEditString(state.edit);
    }
    SetCaretPosValue(state.caret);
    SetSelectionValues(state.selStart, state.selEnd);

    if (result.refused) {
        efConditionalBeep();
    }
    if (result.advance > 0) {
        efMoveFocusToNextField();
    } else if (result.advance < 0) {
        efMoveFocusToPrevField();
    }
    efPositionCaret(true);
    efPerformRepaint(result.modified);
}

} // namespace kx::widgets
