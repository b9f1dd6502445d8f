#pragma once

#include "framework/WinControl.h"

#include <memory>
#include <string>

// The single-line edit: a line of text the user types into, with a selection, kept in the control's
// caption (code page 1252) and shown by a native line editor inside the control's window.
//
// Keys reach the window as for any windowed control: Tab and the other dialog keys go to the form first
// (tab order), then WM_KEYDOWN and WM_CHAR pass through OnKeyDown and OnKeyPress; what they leave is then
// applied to the text. A change made by the user sets Modified; setting the text from the program clears
// it. OnChange follows every change of the text, whoever made it.
//
// Messages: EM_GETSEL answers start in the low word and end in the high word and writes them through the
// pointers in WParam and LParam when given; EM_SETSEL selects from WParam to LParam (a start of -1
// removes the selection, 0 to -1 selects everything); EM_GETMODIFY and EM_SETMODIFY read and set the
// modified flag; WM_GETTEXT copies the text into a buffer of WParam bytes.
//
// Look: BorderStyle bsSingle draws a sunken two-pixel edge when Ctl3D is set and a one-pixel line when not;
// bsNone draws none. With AutoSize (and a single border) the height follows the font: the font's height
// plus 8 pixels (3-D) or 6 (flat), set when the window is made and whenever the font or border changes.
// PasswordChar (when not 0) shows every character as that one while the text keeps what was typed.
// CharCase turns typed, pasted and set text to upper or lower case. AutoSelect selects the whole text
// when the edit gains the focus other than by a click on it (Tab, or the program setting the focus).
// HideSelection hides the selection while the edit does not have the focus.
//
// Child controls put inside the edit sit in its window over the text area and take their own mouse
// clicks; RightMargin keeps the text that many pixels clear of the client area's right edge, so that a
// child standing there does not cover text.
//
// Dialog keys: the form offers Enter, Escape, Tab and the arrow keys (those the edit does not take as
// typing) to the focused edit as CM_DIALOGKEY before it acts on them itself; a descendant that takes one
// answers non-zero, and the form then does nothing with it.
//
// The pointer over the edit, the text area included, shows the edit's Cursor; while that is crDefault, the
// text cursor (crIBeam). Defaults: a single border, AutoSize, AutoSelect and HideSelection on.
namespace kx::fw {

enum class EditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };

class CustomEdit : public WinControl {
public:
    explicit CustomEdit(Component* owner);
    ~CustomEdit() override;

    const std::string& Text() const { return Caption(); }
    void SetText(const std::string& text);

    int SelStart();
    void SetSelStart(int start);
    int SelLength();
    void SetSelLength(int length);
    std::string SelText();
    // Replaces the selection with Text (as typed, but from the program: Modified is left as it is).
    void SetSelText(const std::string& text);
    void SelectAll();
    void ClearSelection();

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // The most characters the text may hold; 0 for no limit. Longer text is cut.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength);
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // The character shown in place of each character of the text; 0 shows the text itself.
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char passwordChar);
    EditCharCase CharCase() const { return charCase_; }
    void SetCharCase(EditCharCase charCase);
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool autoSelect) { autoSelect_ = autoSelect; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool hideSelection);
    fw::BorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(fw::BorderStyle borderStyle);
    // Pixels at the right of the client area that the text keeps clear of.
    int RightMargin() const { return rightMargin_; }
    void SetRightMargin(int pixels);
    // The text as the edit shows it (masked by PasswordChar).
    std::string DisplayText() const;

    void WndProc(Message& message) override;
    void DefaultHandler(Message& message) override;

    NotifyEvent OnChange;

protected:
    void CreateParams(CreateParamsRec& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void BoundsChanged(bool sizeChanged) override;
    virtual void Change();
    // Sets the height the font asks for (AutoSize with a single border).
    void AdjustHeight();
    // Tells the line editor that the window gained or lost the focus (its cursor and selection show).
    void ShowFocus(bool focused);

private:
    struct Native;

    // The text cut to MaxLength.
    std::string Limited(const std::string& text) const;
    // The editor's text became Text through the user: keep it and tell.
    void EditedByUser(const std::string& text);
    void ShowText();
    void SelectionMessage(Message& message);
    void TypeChar(char key);
    void EditKey(uint16_t key);
    // Text turned to CharCase.
    std::string Cased(const std::string& text) const;
    void ShowSelectionLook(bool focused);
    void LayOutEditor();

    std::unique_ptr<Native> native_;
    bool readOnly_ = false;
    int maxLength_ = 0;
    bool modified_ = false;
    // Selection kept while there is no window.
    int selStart_ = 0;
    int selLength_ = 0;
    bool fromEditor_ = false;
    char passwordChar_ = 0;
    EditCharCase charCase_ = EditCharCase::ecNormal;
    bool autoSelect_ = true;
    bool autoSize_ = true;
    bool hideSelection_ = true;
    fw::BorderStyle borderStyle_ = fw::BorderStyle::bsSingle;
    int rightMargin_ = 0;
};

class Edit : public CustomEdit {
public:
    using CustomEdit::CustomEdit;
};

} // namespace kx::fw
