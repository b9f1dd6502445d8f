#pragma once

#include "app/widgets/base/ZivBorders.h"
#include "app/widgets/base/ZivCaret.h"
#include "app/widgets/base/ZivColors.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/base/ZivEntryFieldLink.h"
#include "app/widgets/base/Zivcmd.h"
#include "app/widgets/base/Zivdate.h"
#include "app/widgets/entry/ZivEfTypes.h"
#include "framework/DateTime.h"
#include "framework/Variant.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The abstract single-line entry field of the set. It holds one typed value (text, character, yes/no,
// integer, float, date or time) as an edit string, with its data type, a low and a high range limit,
// display options and colours, and validates itself when it loses the focus or when asked.
//
// The value travels between the caller and the edit string through a data buffer in the type's own form
// (little-endian: a 32-bit LongInt, a 10-byte extended, a 32-bit day number ...; DataSize bytes, String
// MaxLength + 1 with a terminating zero). The descendant converts between that buffer and the edit string
// (efTransfer), edits the string (efEdit), steps the value (efIncDecValue) and checks it
// (efValidateField); the accessors (GetAsFloat, SetAsString ...) build on GetValue and SetValue.
//
// Errors of validation are posted to the field's own window (OM_REPORTERROR) and shown once through the
// controller; a field that may not be left asks the controller to give it the focus back, also posted, so
// that both run after the focus change that caused them.
namespace kx::widgets {

class TZivIntlSup;
class TZivUserData;

// The three colour pairs an entry field paints with.
class TZivEfColors : public fw::Persistent {
public:
    TZivEfColors();
    ~TZivEfColors() override;
    TZivEfColors(const TZivEfColors&) = delete;
    TZivEfColors& operator=(const TZivEfColors&) = delete;

    // From another set: the three pairs one by one. From anything else: the framework's refusal.
    void Assign(const fw::Persistent& source) override;

    // clGrayText on clWindow.
    TZivColors& Disabled() { return *disabled_; }
    const TZivColors& Disabled() const { return *disabled_; }
    // clBlack on clRed.
    TZivColors& Error() { return *error_; }
    const TZivColors& Error() const { return *error_; }
    // clHighlightText on clHighlight.
    TZivColors& Highlight() { return *highlight_; }
    const TZivColors& Highlight() const { return *highlight_; }

    // Hooks the change notice of all three pairs (the field repaints).
    void SetOnColorChange(const fw::NotifyEvent& event);

private:
    std::unique_ptr<TZivColors> disabled_;
    std::unique_ptr<TZivColors> error_;
    std::unique_ptr<TZivColors> highlight_;
};

// Sender, the error code and its text.
using TValidationErrorEvent = std::function<void(fw::Object* sender, uint16_t errorCode, const std::string& errorMsg)>;
// Sender and the error code, 0 on arrival; a handler that finds the value bad leaves a code of 32768 or more
// (and sets the controller's error text).
using TUserValidationEvent = std::function<void(fw::Object* sender, uint16_t& errorCode)>;

// The directions of efTransfer: only the data size, the field into the buffer, the buffer into the field.
enum class TTransferDirection : uint8_t { otdSize, otdGetData, otdSetData };

// The validation error codes.
constexpr uint16_t oeRangeError = 256;
constexpr uint16_t oeInvalidNumber = 257;
constexpr uint16_t oeRequiredField = 258;
constexpr uint16_t oeInvalidDate = 259;
constexpr uint16_t oeInvalidTime = 260;
constexpr uint16_t oeBlanksInField = 261;
constexpr uint16_t oePartialEntry = 262;
// Codes from this one up are the user's own (OnUserValidation).
constexpr uint16_t oeCustomError = 32768;

// The largest data buffer: a String of 255 characters and its terminator.
constexpr int kMaxDataSize = kMaxEditLength + 1;

class TZivBaseEntryField : public TZivCustomControlEx, public TZivEntryFieldLink {
public:
    explicit TZivBaseEntryField(fw::Component* owner);
    ~TZivBaseEntryField() override;

    // --- Value access. Every getter leaves its conversion result in LastError; an accessor asked of a
    // data type it does not serve raises EInvalidDataType. ---
    double GetAsFloat();
    void SetAsFloat(double value);
    int32_t GetAsInteger();
    void SetAsInteger(int32_t value);
    long double GetAsExtended();
    void SetAsExtended(long double value);
    int32_t GetAsCents();
    void SetAsCents(int32_t value);
    bool GetAsBoolean();
    void SetAsBoolean(bool value);
    fw::TDateTime GetAsDateTime();
    void SetAsDateTime(fw::TDateTime value);
    TStDate GetAsStDate();
    void SetAsStDate(TStDate value);
    TStTime GetAsStTime();
    void SetAsStTime(TStTime value);
    std::string GetAsString();
    // Text longer than 255 characters is cut. Text that does not read as the field's type raises
    // EEntryFieldError "Value is not valid for this field type".
    virtual void SetAsString(const std::string& value);
    fw::Variant GetAsVariant();
    void SetAsVariant(const fw::Variant& value);

    // Validates and, when valid, moves the value into Data (DataSize bytes); the validation's code. Data
    // shorter than DataSize, or a data type beyond 15, raises EZivException "Parameter value is invalid".
    uint16_t GetValue(std::span<uint8_t> data);
    // Moves Data (DataSize bytes; a shorter buffer is taken as zero-padded) into the field.
    void SetValue(std::span<const uint8_t> data);
    // The size of the value buffer, computed once per data type and length.
    uint16_t GetDataSize();
    uint16_t DataSize() { return GetDataSize(); }

    TPictureDataType DataType() const { return static_cast<TPictureDataType>(dataType_); }
    uint8_t DataTypeCode() const { return dataType_; }
    // Stores the type (6 bits) and puts its default range in place.
    void SetDataType(TPictureDataType value);
    TZivFieldClass FieldClass() const { return fieldClass_; }

    // --- Range limits: 10 bytes in the range form of the data type. ---
    const TRangeType& RangeHi() const { return rangeHi_; }
    const TRangeType& RangeLo() const { return rangeLo_; }
    // Value holds a limit in the type's own form (32-bit LongInt, 16-bit Word and SmallInt, 8-bit Byte and
    // ShortInt, an 8-byte double for Double and Comp, a 4-byte single for Single, the range form
    // otherwise); it is stored in the range form.
    void SetRangeHi(const TRangeType& value);
    void SetRangeLo(const TRangeType& value);
    // The limits as text, and from text; text that does not read raises EInvalidRangeValue. While loading,
    // the text setters change nothing.
    std::string GetRangeHiStr();
    std::string GetRangeLoStr();
    void SetRangeHiStr(const std::string& value);
    void SetRangeLoStr(const std::string& value);
    // The stored bytes ("RangeHigh", "RangeLow"), as written and read back; stored for every data type
    // except String, Boolean and YesNo.
    bool StoresRange() const;
    void ReadRangeHigh(const TRangeType& bytes) { rangeHi_ = bytes; }
    void ReadRangeLow(const TRangeType& bytes) { rangeLo_ = bytes; }

    // --- Validation (the controller's interface among them). ---
    uint16_t ValidateContents(bool reportError) override;
    // True when the contents are valid; an error is reported unless efoSoftValidation is set.
    bool ValidateSelf();
    bool IsValid() const { return !HasSef(sefInvalid); }
    bool FieldIsEmpty() { return efFieldIsEmpty(); }
    uint16_t LastErrorCode() const override { return lastError_; }
    uint16_t LastError() const { return lastError_; }
    bool Uninitialized() const override { return uninitialized_; }
    void SetUninitialized(bool value) override;
    fw::WinControl& FieldControl() override { return *this; }

    // --- Properties. ---
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    TZivBorders& Borders() { return *borders_; }
    fw::BorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(fw::BorderStyle value);
    fw::Color ControlCharColor() const { return controlCharColor_; }
    void SetControlCharColor(fw::Color value);
    uint8_t DecimalPlaces() const { return decimalPlaces_; }
    void SetDecimalPlaces(uint8_t value);
    TZivEfColors& EFColors() { return *efColors_; }
    // The field's own epoch, else OnGetEpoch's answer, else the controller's.
    int32_t GetEpoch();
    int32_t Epoch() { return GetEpoch(); }
    // 0 or 1600..3999; anything else is ignored. The controller's own epoch is stored as 0 (follow it).
    void SetEpoch(int32_t value);
    TZivIntlSup& IntlSupport() const { return *intlSupport_; }
    // Null falls back to the set's global instance.
    void SetIntlSupport(TZivIntlSup* value);
    TZivUserData& UserData() const { return *userData_; }
    void SetUserData(TZivUserData* value);
    uint16_t MaxLength() const { return maxLength_; }
    // 1..255 and not below the picture mask's length; the edit string is cut to it. Stored as given while
    // loading.
    void SetMaxLength(uint16_t value);
    TZivEntryFieldOptions Options() const { return options_; }
    bool HasOption(TZivEntryFieldOption option) const { return (options_ & EfOption(option)) != 0; }
    void SetOptions(TZivEntryFieldOptions value);
    char PadChar() const { return padChar_; }
    void SetPadChar(char value);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char value);
    int32_t TextMargin() const { return textMargin_; }
    void SetTextMargin(int32_t value);
    TZeroDisplay ZeroDisplay() const { return zeroDisplay_; }
    void SetZeroDisplay(TZeroDisplay value);
    double ZeroDisplayValue() const { return zeroDisplayValue_; }
    void SetZeroDisplayValue(double value);
    TZivCaretPair& CaretPair() { return *caret_; }
    TZivCaret* CaretIns() const { return caret_->InsCaretType(); }
    void SetCaretIns(TZivCaret* value) { caret_->SetInsCaretType(value); }
    TZivCaret* CaretOvr() const { return caret_->OvrCaretType(); }
    void SetCaretOvr(TZivCaret* value) { caret_->SetOvrCaretType(value); }

    bool GetModified() const { return HasSef(sefModified); }
    void SetModified(bool value);
    bool GetEverModified() const { return HasSef(sefEverModified) || HasSef(sefModified); }
    void SetEverModified(bool value);
    // The controller's mode when one is assigned, else the field's own.
    bool InsertMode() const;
    void SetInsertMode(bool value);

    // The raw edit string and the text shown for it.
    const std::string& GetEditString() const { return editString_; }
    std::string GetDisplayString();
    const std::string& PictureMask() const { return pictureMask_; }
    // The internal state flags.
    TsefOptionSet StateFlags() const { return sefOptions_; }
    bool HasSef(TsefOption option) const { return (sefOptions_ & Sef(option)) != 0; }

    // --- Other operations. ---
    void ClearContents();
    // Editing through the window: the selection's text is cut or copied to the clipboard, the clipboard's
    // text pasted, the selection deleted.
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void Deselect();
    void SelectAll();
    void SetSelection(int start, int end);
    int SelStart() const { return selStart_; }
    int SelEnd() const { return selEnd_; }
    int SelLength() const { return selEnd_ - selStart_; }
    // The selected text (at most 255 characters); writing pastes Value over the selection.
    std::string SelText() const;
    void SetSelText(const std::string& value);
    int CaretPos() const { return caretPos_; }
    // The caret's position while the field has the focus, else -1.
    int CurrentPos() const;
    // N times ccRight (or -N times ccLeft); only with the focus.
    void MoveCaret(int n);
    void MoveCaretToEnd();
    void MoveCaretToStart();
    void ResetCaret();
    // Performs Command with the character Ch, as a key translated into it would.
    void ProcessCommand(uint16_t command, char ch);
    // The text as it was when the field got the focus, caret reset, all selected, not modified.
    void Restore();
    // The horizontal scroll offset (characters) and whether the text is drawn against the right edge.
    int ScrollOffset() const { return hOffset_; }
    bool RightAligned() const { return rightAligned_; }
    void IncreaseValue(bool wrap, double delta);
    void DecreaseValue(bool wrap, double delta);
    // The base field copies Value into the edit string, cut to MaxLength.
    virtual void MergeWithPicture(const std::string& value);
    void SetInitialValue();

    // The text of a validation error code: the set's string for 256..262, the controller's error text for
    // 32768 and above, "Entry Error" for any other.
    std::string ErrorText(uint16_t code) const;

    void SetName(const std::string& name) override;
    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

    // The width of the first Len characters of S on the field's canvas.
    uint16_t efGetTextExtent(const std::string& s, int len);
    // The automatic height of a field whose font is FontHeight high: with new-style controls the font plus
    // 8 (Ctl3D) or 6 border heights; otherwise the font plus a quarter of the smaller of the two font heights
    // and 4 border heights.
    static int efAutoHeight(int fontHeight, int systemFontHeight, bool newStyle, bool ctl3D, int borderHeight);

    fw::NotifyEvent OnChange;
    TValidationErrorEvent OnError;
    TGetEpochEvent OnGetEpoch;
    TUserCommandEvent OnUserCommand;
    TUserValidationEvent OnUserValidation;

    // The default range of a data type (low, high) in the range form.
    static void DefaultRange(TPictureDataType type, TRangeType& low, TRangeType& high);
    // The data size of a String field under a picture mask with literals stripped: N less the mask's
    // length plus its picture characters ("$" and "," among them), plus 1.
    static uint16_t efCalcDataSize(const std::string& mask, uint16_t n);
    static bool efBinStr2Long(const std::string& text, int32_t& value);
    static bool efOctStr2Long(const std::string& text, int32_t& value);
    // Each character below space shown as the letter 64 above it.
    static std::string efMapControlChars(const std::string& source);
    // The printable characters before the first control character, and the run of control characters
    // that follows them.
    static void efFindCtrlChars(const std::string& text, int& before, int& count);

protected:
    // --- What descendants supply. ---
    // Performs an editing command (the character in the message for ccChar).
    virtual void efEdit(fw::Message& message, uint16_t command) = 0;
    // Steps the value by Delta, wrapping at the limits when asked.
    virtual void efIncDecValue(bool wrap, double delta) = 0;
    // Checks the edit string: 0 or an error code.
    virtual uint16_t efValidateField() = 0;
    // Moves the value between Data and the edit string; answers the data size. The base does the common
    // part (see the source); a descendant converts and then calls it.
    virtual uint16_t efTransfer(std::span<uint8_t> data, TTransferDirection direction);

    // --- Hooks with a base behaviour. ---
    virtual bool efCanClose(bool doValidation);
    virtual void efCaretToEnd();
    virtual void efCaretToStart();
    virtual int efEditBegin() { return 0; }
    virtual bool efFieldIsEmpty();
    virtual std::string efGetDisplayString();
    virtual bool efIsReadOnly() const { return HasOption(efoReadOnly); }
    virtual void efRemoveBadOptions();
    virtual void efResetCaret();
    virtual void efSetCaretPos(int value);
    // On window creation: sets the type flags that follow the mask and the field class (hexadecimal,
    // octal, binary, numeric, no literals). Picture fields refine it from their mask.
    virtual void efSetTypeFlags();
    virtual void DoOnChange();
    virtual void DoOnError(uint16_t errorCode, const std::string& errorMsg);
    virtual void DoOnUserCommand(uint16_t command);
    virtual void DoOnUserValidation(uint16_t& errorCode);

    // --- Editing (ZivefInput.cpp). ---
    // The one way commands reach efEdit: refuses text changes on a read-only field, runs user commands.
    void efPerformEdit(fw::Message& message, uint16_t command);
    // Keeps the caret visible (scrolling when Adjust) and places the system caret.
    void efPositionCaret(bool adjust);
    // The character position at client x coordinate X (may scroll the text left).
    int efGetMousePos(int x);
    // Copies the selection of the display text to the clipboard.
    void efCopyPrim();
    void efSaveEditString();
    void efFieldModified();
    void efPerformRepaint(bool modified);
    void efPerformPreEditNotify(fw::WinControl* losingControl);
    void efPerformPostEditNotify(fw::WinControl* gainingControl);
    // The message a command is performed with: the character in WParam for ccChar; for ccPaste LParam points
    // to the text (null-terminated, read up to 255 characters); the client x and y of the mouse for ccMouse,
    // ccMouseMove and ccDblClk in LParam (x low, y high, each a signed 16-bit value).
    static fw::Message EditMessage(uint16_t command, char ch);

    // --- Painting (ZivefPaint.cpp). ---
    void Paint() override;
    // Draws background and text into Canvas over Rect from character Offset.
    virtual void efPaintPrim(fw::Canvas& canvas, const fw::Rect& rect, int offset);
    // The text shown at design time.
    virtual std::string efGetSampleDisplayData();
    void efPaintBorders(fw::Canvas& canvas);
    void efAdjustSize();

    // --- Helpers for descendants. ---
    void efSetDefaultRange();
    void efInitializeDataSize();
    void efSetInitialValue();
    // The limit as text, and text into a limit (false when it does not read).
    std::string efRangeToStRange(const TRangeType& range);
    bool efStRangeToRange(const std::string& text, TRangeType& range);
    bool efStr2Long(const std::string& text, int32_t& value) const;
    std::string efLong2Str(int32_t value);
    // Text as a float: blanks around it are ignored, the regional decimal separator or "." separates the
    // fraction, and nothing else may follow; false for text that is no finite number.
    bool efParseFloat(const std::string& text, long double& value) const;
    bool efIsSibling(fw::WindowHandle window) const;
    void efConditionalBeep();
    void efMoveFocus(fw::WinControl* control);
    void efMoveFocusToNextField();
    void efMoveFocusToPrevField();
    int efCalcTopMargin();
    void efBorderChanged(fw::Object* sender);
    void efColorChanged(fw::Object* sender);

    void SetSef(TsefOption option) { sefOptions_ |= Sef(option); }
    void ClearSef(TsefOption option) { sefOptions_ &= ~Sef(option); }
    void SetSefTo(TsefOption option, bool on) { on ? SetSef(option) : ClearSef(option); }
    void SetStateFlags(TsefOptionSet flags) { sefOptions_ = flags; }
    void SetFieldClass(TZivFieldClass value) { fieldClass_ = value; }
    // The mask (cut to 255 characters); the data size is computed afresh.
    void SetPictureMaskText(const std::string& mask);
    // The edit string (cut to 255 characters).
    void SetEditString(const std::string& text);
    void SetCaretPosValue(int value) { caretPos_ = value; }
    void SetSelectionValues(int start, int end) {
        selStart_ = start;
        selEnd_ = end;
    }
    int TopMargin() const { return topMargin_; }
    int HorizontalOffset() const { return hOffset_; }
    void SetHorizontalOffset(int value) { hOffset_ = value; }
    void SetLastError(uint16_t code) { lastError_ = code; }
    // The data type's code, checked: raises EInvalidDataType unless the type is one of Served.
    TPictureDataType RequireType(std::initializer_list<TPictureDataType> served) const;

    void CreateParams(fw::CreateParamsRec& params) override;
    void CreateWnd() override;

private:
    // --- Message handlers (ZivefInput.cpp). ---
    void WMKeyDown(fw::Message& message);
    void WMSysKeyDown(fw::Message& message);
    void WMChar(fw::Message& message);
    void WMLButtonDown(fw::Message& message);
    void WMLButtonDblClk(fw::Message& message);
    void WMMouseMove(fw::Message& message);
    void WMRButtonUp(fw::Message& message);
    void WMCopy(fw::Message& message);
    void WMCut(fw::Message& message);
    void WMClear(fw::Message& message);
    void WMPaste(fw::Message& message);
    void WMSetText(fw::Message& message);
    void WMGetDlgCode(fw::Message& message);
    void WMSetFocus(fw::Message& message);
    void WMKillFocus(fw::Message& message);
    void EMGetSel(fw::Message& message);
    void EMSetSel(fw::Message& message);
    void EMGetModify(fw::Message& message);
    void EMSetModify(fw::Message& message);
    void CMDialogChar(fw::Message& message);
    void CMFontChanged(fw::Message& message);
    // Private helpers of the input handling go here.
    // Note whether the key events left the key to the field (a handler may take it by clearing it).
    void KeyDown(uint16_t& key, fw::ShiftState shift) override;
    void KeyPress(char& key) override;
    // Performs the command a key or ProcessCommand gives: copy, cut and paste through their messages, every
    // other command through efPerformEdit.
    void PerformTranslated(fw::Message& message, uint16_t command);
    // The command of a key-down message; 0 when the key gives none or the field may not take it.
    uint16_t KeyCommand(fw::Message& message, bool system);
    // Builds, shows at Screen and frees the field's own right-click menu.
    void ShowEditMenu(fw::Point screen);
    // The width of Text on the field's canvas (0 for no text).
    int TextWidthOf(const std::string& text);
    // The metrics of the field's font (needs the window).
    fw::TextMetric FontMetrics();
    // Set when the key events cleared the key of the message being handled.
    bool keyEaten_ = false;
    // Notes what an edit in progress keeps when the window goes while the field has the focus.
    void DestroyWnd() override;
    // The window that went while the field had the focus (0: none), with the edit's flags and caret: the
    // focus coming back to the new window resumes that edit.
    fw::WindowHandle recreatedFrom_ = 0;
    TsefOptionSet resumedFlags_ = 0;
    int resumedCaret_ = 0;

    // --- Private helpers of the painting go here. ---
    // The colours and places one paint draws its runs with: the selection as character positions of the
    // drawn text (none when both are 0), and the top of the text cells.
    struct RunStyle {
        fw::Color normalText = 0;
        fw::Color normalBack = 0;
        fw::Color selectedText = 0;
        fw::Color selectedBack = 0;
        fw::Color controlText = 0;
        int selFrom = 0;
        int selTo = 0;
        int y = 0;
    };
    // Draws Count characters of Text from From at X (advanced by their width): the selected part in the
    // selected pair, the rest in the normal pair, control characters in the control colour.
    static void DrawRun(fw::Canvas& canvas, const RunStyle& style, const std::string& text, int from, int count,
                        bool control, int& x);

    // Reads the value into the scratch buffer; its code is left in LastError.
    uint16_t ReadValue(std::array<uint8_t, kMaxDataSize>& buffer);
    void WriteValue(const std::array<uint8_t, kMaxDataSize>& buffer);
    // Steps 2-4 of validation: the required check, then the descendant's check.
    uint16_t ValidateCode();
    void OMReportError(uint16_t code);
    void SetRangeText(const std::string& value, TRangeType& range);
    void SetRange(const TRangeType& value, TRangeType& range);

    bool autoSize_ = true;
    std::unique_ptr<TZivBorders> borders_;
    fw::BorderStyle borderStyle_ = fw::BorderStyle::bsSingle;
    fw::Color controlCharColor_;
    uint8_t decimalPlaces_ = 0;
    std::unique_ptr<TZivEfColors> efColors_;
    int32_t epoch_ = 0;
    TZivIntlSup* intlSupport_;
    uint16_t lastError_ = 0;
    uint16_t maxLength_ = 15;
    TZivEntryFieldOptions options_ = kDefaultEntryFieldOptions;
    char padChar_ = ' ';
    char passwordChar_ = '*';
    int32_t textMargin_ = 2;
    bool uninitialized_ = false;
    TZivUserData* userData_;
    TZeroDisplay zeroDisplay_ = TZeroDisplay::zdShow;
    double zeroDisplayValue_ = 0.0;
    std::unique_ptr<TZivCaretPair> caret_;
    uint16_t dataSize_ = 0;
    uint8_t dataType_ = 0;
    TZivFieldClass fieldClass_ = TZivFieldClass::fcSimple;
    std::string editString_;
    std::string pictureMask_ = "X";
    TRangeType rangeHi_{};
    TRangeType rangeLo_{};
    TsefOptionSet sefOptions_ = kSefDefOptions;
    int caretPos_ = 0;
    int hOffset_ = 0;
    bool rightAligned_ = false;
    // The edit string as it was when the field got the focus (Restore); none before.
    std::optional<std::string> savedEditString_;
    int topMargin_ = 0;
    int selStart_ = 0;
    int selEnd_ = 0;
};

} // namespace kx::widgets
