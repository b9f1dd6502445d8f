/*
 * Keeps an entry field's settings consistent with each other and decides whether its text is
 * acceptable. The setters store a value, drop what depends on the old one and then redraw the
 * field or re-create its window. ValidateCode gives the error code for both ValidateContents and
 * efCanClose, which record it in lastError_ and post it as OM_REPORTERROR, so that reporting
 * happens after the current message. OMReportError turns the code into text and passes it to
 * DoOnError. An optional controller supplies shared state such as epoch, insert mode and pending
 * error, so its presence is tested before each use.
 */
#include "app/widgets/entry/Zivef.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/base/Zivuser.h"
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>

// The field's life, properties, options and validation. Value access and the range limits are in
// ZivefValues.cpp.
namespace kx::widgets {

namespace {

// The set's strings of the validation errors 256..262, and of any other code.
constexpr uint16_t kFirstErrorString = 30179;
constexpr uint16_t kEntryErrorString = 30278;

} // namespace

// --- TZivEfColors ---

TZivEfColors::TZivEfColors()
    : disabled_(std::make_unique<TZivColors>(fw::clGrayText, fw::clWindow)),
      error_(std::make_unique<TZivColors>(fw::clBlack, fw::clRed)),
      highlight_(std::make_unique<TZivColors>(fw::clHighlightText, fw::clHighlight)) {}

TZivEfColors::~TZivEfColors() = default;

// Copies the colors into the existing three parts instead of replacing them, so pointers to the
// parts stay good. A source of another class goes to the base class.
void TZivEfColors::Assign(const fw::Persistent& source) {
    if (const auto* other = dynamic_cast<const TZivEfColors*>(&source)) {
        disabled_->Assign(*other->disabled_);
        error_->Assign(*other->error_);
        highlight_->Assign(*other->highlight_);
        return;
    }
    fw::Persistent::Assign(source);
}

// One handler serves all three color pairs, so it cannot tell from the call alone which pair
// belongs to the sender.
void TZivEfColors::SetOnColorChange(const fw::NotifyEvent& event) {
    disabled_->SetOnColorChange(event);
    error_->SetOnColorChange(event);
    highlight_->SetOnColorChange(event);
}

// --- TZivBaseEntryField: life ---

TZivBaseEntryField::TZivBaseEntryField(fw::Component* owner)
    : TZivCustomControlEx(owner), borders_(std::make_unique<TZivBorders>()), controlCharColor_(fw::clRed),
      efColors_(std::make_unique<TZivEfColors>()), intlSupport_(&ZivIntlSup()), userData_(&ZivUserData()) {
    SetCursor(fw::crIBeam);
    SetParentColor(false);
    SetColor(fw::clWindow);
    SetTabStop(true);
    SetBounds(Left(), Top(), 130, 25);
    // The handlers capture this and are attached only after SetBounds, when borders_ already
    // exists. The destructor has to detach them again.
    for (TZivBorder* border :
         {&borders_->LeftBorder(), &borders_->RightBorder(), &borders_->TopBorder(), &borders_->BottomBorder()}) {
        border->OnChange = [this](fw::Object* sender) { efBorderChanged(sender); };
    }
    efColors_->SetOnColorChange([this](fw::Object* sender) { efColorChanged(sender); });
    caret_ = std::make_unique<TZivCaretPair>(this);
    // Gives 0 as long as the window does not exist.
    topMargin_ = efCalcTopMargin();
}

TZivBaseEntryField::~TZivBaseEntryField() {
    // The parent form moves the focus on when a focused control leaves it; the parts the field owns go
    // first, the caret while the window still exists.
    caret_.reset();
    // efBorderChanged reads borders_ and re-creates the window, so no border may call it once
    // destruction has begun.
    for (TZivBorder* border :
         {&borders_->LeftBorder(), &borders_->RightBorder(), &borders_->TopBorder(), &borders_->BottomBorder()}) {
        border->OnChange = nullptr;
    }
    borders_.reset();
    efColors_.reset();
}

// The mask letters are case-sensitive: "K", "b" and "O" count, "k", "B" and "o" do not. The flags
// are a snapshot, so this has to run again after the mask or the field class changes.
void TZivBaseEntryField::efSetTypeFlags() {
    SetSefTo(sefHexadecimal, pictureMask_.find('K') != std::string::npos);
    SetSefTo(sefBinary, pictureMask_.find('b') != std::string::npos);
    SetSefTo(sefOctal, pictureMask_.find('O') != std::string::npos);
    SetSefTo(sefNumeric, fieldClass_ == TZivFieldClass::fcNumeric);
    SetSef(sefNoLiterals);
}

void TZivBaseEntryField::SetName(const std::string& name) {
    TZivCustomControlEx::SetName(name);
    Invalidate();
}

// --- Properties ---

void TZivBaseEntryField::SetBorderStyle(fw::BorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        RecreateWnd();
    }
}

void TZivBaseEntryField::SetControlCharColor(fw::Color value) {
    if (value != controlCharColor_) {
        controlCharColor_ = value;
        Invalidate();
    }
}

void TZivBaseEntryField::SetDecimalPlaces(uint8_t value) {
    if (value != decimalPlaces_) {
        decimalPlaces_ = value;
        RecreateWnd();
    }
}

// Zero means that no epoch is set. The field's own value comes first, then the OnGetEpoch handler,
// then the controller, each asked only while the result is still 0. During writing (csWriting) the
// raw value is returned, so that a borrowed epoch is not stored as the field's own.
int32_t TZivBaseEntryField::GetEpoch() {
    int32_t epoch = epoch_;
    if (epoch == 0 && (ComponentState() & fw::csWriting) == 0) {
        if (OnGetEpoch) {
            OnGetEpoch(this, epoch);
        }
        if (epoch == 0 && Controller()) {
            epoch = Controller()->Epoch();
        }
    }
    return epoch;
}

// A value outside the controller's range is ignored and the old one stays; 0 is accepted and
// clears the field's own epoch.
void TZivBaseEntryField::SetEpoch(int32_t value) {
    if (value != 0 && (value < TZivController::kMinEpoch || value > TZivController::kMaxEpoch)) {
        return;
    }
    // The controller's own epoch is not kept, so that the field follows the controller when that changes.
    if (value != 0 && Controller() && Controller()->Epoch() == value) {
        value = 0;
    }
    epoch_ = value;
}

// Null selects the shared instance, so the pointer is never null after this call. SetUserData
// follows the same rule.
void TZivBaseEntryField::SetIntlSupport(TZivIntlSup* value) {
    intlSupport_ = value ? value : &ZivIntlSup();
}

void TZivBaseEntryField::SetUserData(TZivUserData* value) {
    userData_ = value ? value : &ZivUserData();
}

// While loading, the value is taken unchecked, because the mask it would be compared with may not
// have been read yet. Later a length below 1, above kMaxEditLength or shorter than the mask is
// ignored: with a mask of 8 characters, 5 changes nothing and 10 is accepted.
void TZivBaseEntryField::SetMaxLength(uint16_t value) {
    if (Loading()) {
        maxLength_ = value;
        dataSize_ = 0;
        return;
    }
    if (value == maxLength_ || value < 1 || value > kMaxEditLength || value < pictureMask_.size()) {
        return;
    }
    maxLength_ = value;
    if (editString_.size() > maxLength_) {
        editString_.resize(maxLength_);
    }
    // A string's stored size is MaxLength + 1 bytes, so a size held for the old length no longer
    // applies.
    dataSize_ = 0;
    RecreateWnd();
}

void TZivBaseEntryField::SetOptions(TZivEntryFieldOptions value) {
    if (value != options_) {
        options_ = value;
        // Force insert and force overtype exclude each other. When both are given, insert wins,
        // because this test removes overtype before the next one looks for it.
        if (HasOption(efoForceInsert)) {
            options_ &= ~EfOption(efoForceOvertype);
        }
        if (HasOption(efoForceOvertype)) {
            options_ &= ~EfOption(efoForceInsert);
        }
        if (HasOption(efoRightJustify) && DataType() == TPictureDataType::pftString) {
            options_ |= EfOption(efoTrimBlanks);
        }
        // Setting the same position again lets the caret follow text that the alignment has moved.
        if (HasOption(efoRightAlign) && HasSef(sefHaveFocus)) {
            efSetCaretPos(caretPos_);
        }
        if (fieldClass_ == TZivFieldClass::fcPicture && DataType() == TPictureDataType::pftString &&
            !HasOption(efoTrimBlanks)) {
            options_ &= ~EfOption(efoRightJustify);
        }
    }
    // Runs even when the value is unchanged, since the data type or field class may have changed
    // since the last call.
    efRemoveBadOptions();
    Invalidate();
}

// Collects in one mask the options that do not suit the field class and data type, then clears
// them together. A numeric picture field given efoTrimBlanks and efoRightJustify, for example,
// keeps only efoRightJustify. Nothing is removed while loading, when class and type may not be
// final.
void TZivBaseEntryField::efRemoveBadOptions() {
    if (Loading()) {
        return;
    }
    constexpr TZivEntryFieldOptions strip = EfOption(efoRightJustify) | EfOption(efoStripLiterals);
    constexpr TZivEntryFieldOptions oneChar =
        EfOption(efoCaretToEnd) | EfOption(efoForceInsert) | EfOption(efoTrimBlanks) | strip;
    const bool numeric = IsNumericType(dataType_);
    const bool dateOrTime = dataType_ == static_cast<uint8_t>(TPictureDataType::pftDate) ||
                            dataType_ == static_cast<uint8_t>(TPictureDataType::pftTime);
    TZivEntryFieldOptions remove = 0;
    switch (fieldClass_) {
    case TZivFieldClass::fcSimple:
        if (DataType() == TPictureDataType::pftString) {
            remove = strip;
        } else if (numeric) {
            remove = EfOption(efoTrimBlanks) | strip;
        } else if (IsOneCharType(dataType_)) {
            remove = oneChar;
        }
        break;
    case TZivFieldClass::fcPicture:
        if (numeric) {
            remove = EfOption(efoTrimBlanks) | EfOption(efoStripLiterals);
        } else if (dateOrTime) {
            remove = EfOption(efoTrimBlanks) | strip;
        } else if (IsOneCharType(dataType_)) {
            remove = oneChar;
        }
        break;
    case TZivFieldClass::fcNumeric:
        remove = oneChar | EfOption(efoRightAlign);
        break;
    }
    options_ &= ~remove;
    // In the designer a required field of these types is marked uninitialized, which ValidateCode
    // treats as missing input until the field is modified.
    if (Designing() && HasOption(efoInputRequired) && dataType_ >= 1 && dataType_ <= 13) {
        uninitialized_ = true;
    }
}

void TZivBaseEntryField::SetPadChar(char value) {
    if (value != padChar_) {
        padChar_ = value;
        Invalidate();
    }
}

// A null character also ends password mode. Setting another character does not switch the mode on;
// that takes the option.
void TZivBaseEntryField::SetPasswordChar(char value) {
    passwordChar_ = value;
    if (value == '\0') {
        options_ &= ~EfOption(efoPasswordMode);
    }
    Invalidate();
}

// Margins below 2 are ignored, not raised to 2.
void TZivBaseEntryField::SetTextMargin(int32_t value) {
    if (value >= 2 && value != textMargin_) {
        textMargin_ = value;
        Invalidate();
    }
}

void TZivBaseEntryField::SetZeroDisplay(TZeroDisplay value) {
    if (value != zeroDisplay_) {
        zeroDisplay_ = value;
        Invalidate();
    }
}

void TZivBaseEntryField::SetZeroDisplayValue(double value) {
    if (value != zeroDisplayValue_) {
        zeroDisplayValue_ = value;
        Invalidate();
    }
}

// In the designer efRemoveBadOptions may set the flag again, so passing false for a required field
// need not last.
void TZivBaseEntryField::SetUninitialized(bool value) {
    uninitialized_ = value;
    efRemoveBadOptions();
    Invalidate();
}

// Clearing leaves sefEverModified alone, so the field still knows that it was once changed.
void TZivBaseEntryField::SetModified(bool value) {
    if (value) {
        SetSef(sefModified);
        SetSef(sefEverModified);
    } else {
        ClearSef(sefModified);
    }
}

// Clearing takes sefModified along, which keeps the rule that a modified field is also an ever
// modified one.
void TZivBaseEntryField::SetEverModified(bool value) {
    if (value) {
        SetSef(sefEverModified);
    } else {
        ClearSef(sefEverModified);
        ClearSef(sefModified);
    }
}

bool TZivBaseEntryField::InsertMode() const {
    return Controller() ? Controller()->InsertMode() : HasSef(sefInsert);
}

// The field's own flag is written even with a controller, though InsertMode then reads the
// controller's. The caret is updated last and must exist.
void TZivBaseEntryField::SetInsertMode(bool value) {
    SetSefTo(sefInsert, value);
    if (Controller()) {
        Controller()->SetInsertMode(value);
    }
    caret_->SetInsMode(value);
}

void TZivBaseEntryField::SetPictureMaskText(const std::string& mask) {
    pictureMask_ = mask.substr(0, kMaxEditLength);
    dataSize_ = 0;
}

void TZivBaseEntryField::SetEditString(const std::string& text) {
    editString_ = text.substr(0, kMaxEditLength);
}

// The value replaces the whole edit string, cut to maxLength_; the mask plays no part here.
void TZivBaseEntryField::MergeWithPicture(const std::string& value) {
    editString_ = value.substr(0, maxLength_);
}

// --- Validation ---

bool TZivBaseEntryField::efFieldIsEmpty() {
    // Only spaces count as empty, so a mask literal such as "/" in the edit string makes the field
    // non-empty.
    return editString_.find_first_not_of(' ') == std::string::npos;
}

// The required test comes first and skips efValidateField. It fails for blank text, and also for
// an uninitialized field not yet modified, whatever it shows. Read-only fields are exempt.
uint16_t TZivBaseEntryField::ValidateCode() {
    if (HasOption(efoInputRequired) && !efIsReadOnly() &&
        (efFieldIsEmpty() || (uninitialized_ && !HasSef(sefModified)))) {
        return oeRequiredField;
    }
    SetSef(sefValidating);
    uint16_t code = 0;
    // sefValidating must be cleared on both ways out, or the field would seem to be validating
    // forever after an exception.
    try {
        code = efValidateField();
    } catch (...) {
        ClearSef(sefValidating);
        throw;
    }
    ClearSef(sefValidating);
    return code;
}

// A disabled field returns 0 and keeps its last error and its invalid mark. sefInvalid is set only
// under soft validation, but a valid result clears it in either mode. The redraw happens only when
// validity has changed.
uint16_t TZivBaseEntryField::ValidateContents(bool reportError) {
    if (!Enabled()) {
        return 0;
    }
    lastError_ = 0;
    const bool wasValid = IsValid();
    const uint16_t code = ValidateCode();
    lastError_ = code;
    if (reportError && code != 0) {
        fw::PostMessage(Handle(), OM_REPORTERROR, code, 0);
    }
    if (code == 0) {
        ClearSef(sefInvalid);
    } else if (HasOption(efoSoftValidation)) {
        SetSef(sefInvalid);
    }
    if (wasValid != IsValid()) {
        Invalidate();
    }
    return code;
}

// Under soft validation the failure is only marked on the field, not reported.
bool TZivBaseEntryField::ValidateSelf() {
    return ValidateContents(!HasOption(efoSoftValidation)) == 0;
}

// Returns true when the field may be left: it is hidden, disabled or valid, or it is invalid under
// soft validation with doValidation set. Otherwise it marks the error as pending, asks for the
// focus back and returns false.
bool TZivBaseEntryField::efCanClose(bool doValidation) {
    if (!Visible() || !Enabled()) {
        return true;
    }
    // The window must exist, because a failure is posted to its handle.
    HandleNeeded();
    lastError_ = 0;
    const uint16_t code = ValidateCode();
    lastError_ = code;
    // Keeps the caret inside the text should validation have shortened it.
    caretPos_ = std::min(caretPos_, static_cast<int>(editString_.size()));
    if (code == 0) {
        ClearSef(sefInvalid);
        return true;
    }
    if (doValidation && HasOption(efoSoftValidation)) {
        SetSef(sefInvalid);
        return true;
    }
    if (HasOption(efoSoftValidation)) {
        SetSef(sefInvalid);
    }
    SetSef(sefErrorPending);
    if (HasSef(sefHaveFocus)) {
        SetSef(sefRetainPos);
    }
    // While the focus is asked back the field counts as softly validated, so that the move it causes does
    // not validate it a second time.
    const bool soft = HasOption(efoSoftValidation);
    options_ |= EfOption(efoSoftValidation);
    try {
        efMoveFocus(this);
        TZivController* controller = Controller();
        // With a controller, only the first failure is posted while an error is pending, so
        // several invalid fields do not each raise a report. Without one, each failure is posted.
        if (!controller || !controller->ErrorPending()) {
            fw::PostMessage(Handle(), OM_REPORTERROR, code, 0);
            if (controller) {
                controller->SetErrorPending(true);
            }
        }
    } catch (...) {
        if (!soft) {
            options_ &= ~EfOption(efoSoftValidation);
        }
        throw;
    }
    if (!soft) {
        options_ &= ~EfOption(efoSoftValidation);
    }
    return false;
}

std::string TZivBaseEntryField::ErrorText(uint16_t code) const {
    if (code >= oeRangeError && code <= oePartialEntry) {
        // The strings lie in code order: 256 gives 30179 and 258 (required) gives 30181.
        return GetZivStr(static_cast<uint16_t>(kFirstErrorString + (code - oeRangeError)));
    }
    if (code >= oeCustomError) {
        return Controller() ? Controller()->ErrorText() : std::string();
    }
    return GetZivStr(kEntryErrorString);
}

void TZivBaseEntryField::OMReportError(uint16_t code) {
    if (code == 0) {
        return;
    }
    const std::string text = ErrorText(code);
    // The text is stored before DoOnError, so a handler can already read it from the controller.
    if (Controller()) {
        Controller()->SetErrorText(text);
    }
    DoOnError(code, text);
}

void TZivBaseEntryField::DoOnChange() {
    if (OnChange && !HasSef(sefUpdating)) {
        OnChange(this);
    }
}

// The first taker gets the error alone: the field's event, else the controller, else a message
// box.
void TZivBaseEntryField::DoOnError(uint16_t errorCode, const std::string& errorMsg) {
    if (OnError) {
        OnError(this, errorCode, errorMsg);
    } else if (Controller()) {
        Controller()->DoOnError(this, errorCode, errorMsg);
    } else {
        fw::MessageBox(errorMsg, "Error", fw::MB_OK | fw::MB_ICONERROR);
    }
}

void TZivBaseEntryField::DoOnUserCommand(uint16_t command) {
    if (OnUserCommand) {
        OnUserCommand(this, command);
    }
}

// The code is passed by reference, so the handler can replace or clear it.
void TZivBaseEntryField::DoOnUserValidation(uint16_t& errorCode) {
    if (OnUserValidation && !HasSef(sefNoUserValidate)) {
        OnUserValidation(this, errorCode);
    }
}

// --- Focus, beeps, borders ---

bool TZivBaseEntryField::efIsSibling(fw::WindowHandle window) const {
    const fw::WinControl* control = fw::FindControl(window);
    // The window may be an inner part of a control and have no control of its own, so its parent
    // is tried once.
    if (!control && window != 0) {
        control = fw::FindControl(fw::GetParent(window));
    }
    if (!control) {
        return false;
    }
    const fw::Form* own = GetImmediateParentForm(this);
    return own && GetImmediateParentForm(control) == own;
}

void TZivBaseEntryField::efConditionalBeep() {
    if (Controller() && Controller()->HasEntryOption(efoBeepOnError)) {
        fw::MessageBeep(0);
    }
}

// Focus moves only through the controller, which posts the request; without a controller nothing
// happens.
void TZivBaseEntryField::efMoveFocus(fw::WinControl* control) {
    if (Controller()) {
        Controller()->PostFocusControl(control);
    }
}

void TZivBaseEntryField::efMoveFocusToNextField() {
    if (fw::Form* form = GetImmediateParentForm(this)) {
        // With a last parameter of 0, WM_NEXTDLGCTL reads the one before it as direction: 0 moves
        // to the next control, nonzero to the previous.
        fw::PostMessage(form->Handle(), fw::WM_NEXTDLGCTL, 0, 0);
    }
}

void TZivBaseEntryField::efMoveFocusToPrevField() {
    if (fw::Form* form = GetImmediateParentForm(this)) {
        fw::PostMessage(form->Handle(), fw::WM_NEXTDLGCTL, 1, 0);
    }
}

int TZivBaseEntryField::efCalcTopMargin() {
    if (!HandleAllocated()) {
        return 0;
    }
    int margin = GetTopTextMargin(GetFont(), borderStyle_, Height(), Ctl3D());
    // An enabled top border pushes the text down by its pen width: a margin of 3 with a pen of 2
    // gives 5.
    if (borders_ && borders_->TopBorder().Enabled()) {
        margin += borders_->TopBorder().PenWidth();
    }
    return margin;
}

// Any enabled border switches off the standard border and the 3D look. When the last one is
// disabled, the field returns to bsSingle and 3D, whatever style it had before. borderStyle_ is
// written directly, since SetBorderStyle would re-create the window itself.
void TZivBaseEntryField::efBorderChanged(fw::Object*) {
    const bool any = borders_->LeftBorder().Enabled() || borders_->RightBorder().Enabled() ||
                     borders_->TopBorder().Enabled() || borders_->BottomBorder().Enabled();
    borderStyle_ = any ? fw::BorderStyle::bsNone : fw::BorderStyle::bsSingle;
    SetCtl3D(!any);
    RecreateWnd();
}

void TZivBaseEntryField::efColorChanged(fw::Object*) {
    Invalidate();
}

} // namespace kx::widgets
