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
namespace kx::fw {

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

    void WndProc(Message& message) override;
    void DefaultHandler(Message& message) override;

    NotifyEvent OnChange;

protected:
    void CreateWnd() override;
    void DestroyWnd() override;
    void BoundsChanged(bool sizeChanged) override;
    virtual void Change();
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

    std::unique_ptr<Native> native_;
    bool readOnly_ = false;
    int maxLength_ = 0;
    bool modified_ = false;
    // Selection kept while there is no window.
    int selStart_ = 0;
    int selLength_ = 0;
    bool fromEditor_ = false;
};

class Edit : public CustomEdit {
public:
    using CustomEdit::CustomEdit;
};

} // namespace kx::fw
