#include "app/widgets/entry/Zivef.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivMessages.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>

// How an entry field takes keys, characters, the mouse and the clipboard: the window procedure, the focus
// coming and going with a validation pending, the caret and the selection, Restore and the right-click menu.
namespace kx::widgets {

void TZivBaseEntryField::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case OM_REPORTERROR:
        OMReportError(static_cast<uint16_t>(message.WParam & 0xFFFF));
        message.Result = 0;
        return;
    case fw::WM_SETFOCUS:
        SetSef(sefHaveFocus);
        break;
    case fw::WM_KILLFOCUS:
        ClearSef(sefHaveFocus);
        break;
    case fw::CM_CTL3DCHANGED:
        TZivCustomControlEx::WndProc(message);
        // The sunken edge of a single border follows the flag.
        if (fw::NewStyleControls() && borderStyle_ == fw::BorderStyle::bsSingle && HandleAllocated()) {
            RecreateWnd();
        }
        topMargin_ = efCalcTopMargin();
        return;
    default:
        break;
    }
    TZivCustomControlEx::WndProc(message);
}

// --- Caret and selection ---

void TZivBaseEntryField::efCaretToEnd() {
    caretPos_ = static_cast<int>(editString_.size());
}

void TZivBaseEntryField::efCaretToStart() {
    caretPos_ = 0;
    hOffset_ = 0;
}

void TZivBaseEntryField::efResetCaret() {
    if (HasOption(efoCaretToEnd)) {
        efCaretToEnd();
    } else {
        efCaretToStart();
    }
}

void TZivBaseEntryField::efSetCaretPos(int value) {
    if (!HasSef(sefHaveFocus)) {
        return;
    }
    caretPos_ = std::clamp(value, 0, static_cast<int>(editString_.size()));
    Invalidate();
}

void TZivBaseEntryField::ResetCaret() {
    efResetCaret();
    Invalidate();
}

void TZivBaseEntryField::MoveCaretToEnd() {
    efCaretToEnd();
    Invalidate();
}

void TZivBaseEntryField::MoveCaretToStart() {
    efCaretToStart();
    Invalidate();
}

void TZivBaseEntryField::Deselect() {
    selStart_ = 0;
    selEnd_ = 0;
    Invalidate();
}

void TZivBaseEntryField::SelectAll() {
    selStart_ = 0;
    selEnd_ = static_cast<int>(editString_.size());
    Invalidate();
}

void TZivBaseEntryField::SetSelection(int start, int end) {
    if (end < start) {
        return;
    }
    const int length = static_cast<int>(editString_.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (fieldClass_ == TZivFieldClass::fcNumeric && end > start) {
        start = 0;
        end = kMaxEditLength;
    }
    selStart_ = start;
    selEnd_ = end;
    Invalidate();
}

void TZivBaseEntryField::ClearContents() {
    // The text is emptied as an update (no change notice), even on a read-only field. Empty text goes
    // through the field's own merge, so that a picture field keeps its literals.
    const TZivEntryFieldOptions saved = options_;
    SetSef(sefUpdating);
    options_ &= ~EfOption(efoReadOnly);
    MergeWithPicture(std::string());
    caretPos_ = 0;
    hOffset_ = 0;
    selStart_ = 0;
    selEnd_ = 0;
    options_ = saved;
    ClearSef(sefUpdating);
    Invalidate();
}

void TZivBaseEntryField::ClearSelection() {
    if (HandleAllocated()) {
        fw::SendMessage(Handle(), fw::WM_CLEAR, 0, 0);
    }
}

void TZivBaseEntryField::CopyToClipboard() {
    if (HandleAllocated()) {
        fw::SendMessage(Handle(), fw::WM_COPY, 0, 0);
    }
}

void TZivBaseEntryField::CutToClipboard() {
    if (HandleAllocated()) {
        fw::SendMessage(Handle(), fw::WM_CUT, 0, 0);
    }
}

void TZivBaseEntryField::PasteFromClipboard() {
    if (HandleAllocated()) {
        fw::SendMessage(Handle(), fw::WM_PASTE, 0, 0);
    }
}

void TZivBaseEntryField::IncreaseValue(bool wrap, double delta) {
    efIncDecValue(wrap, delta);
    selStart_ = 0;
    selEnd_ = 0;
    Invalidate();
}

void TZivBaseEntryField::DecreaseValue(bool wrap, double delta) {
    efIncDecValue(wrap, -delta);
    selStart_ = 0;
    selEnd_ = 0;
    Invalidate();
}

// --- To be written ---

std::string TZivBaseEntryField::SelText() const {
    return editString_.substr(static_cast<size_t>(selStart_), static_cast<size_t>(SelLength()));
}
void TZivBaseEntryField::SetSelText(const std::string&) {}
int TZivBaseEntryField::CurrentPos() const {
    return HasSef(sefHaveFocus) ? caretPos_ : -1;
}
void TZivBaseEntryField::MoveCaret(int) {}
void TZivBaseEntryField::ProcessCommand(uint16_t, char) {}
void TZivBaseEntryField::Restore() {}
void TZivBaseEntryField::efPerformEdit(fw::Message& message, uint16_t command) {
    efEdit(message, command);
}
void TZivBaseEntryField::efPositionCaret(bool) {}
int TZivBaseEntryField::efGetMousePos(int) {
    return 0;
}
void TZivBaseEntryField::efCopyPrim() {}
void TZivBaseEntryField::efSaveEditString() {}
void TZivBaseEntryField::efFieldModified() {}
void TZivBaseEntryField::efPerformRepaint(bool) {
    Invalidate();
}
void TZivBaseEntryField::efPerformPreEditNotify(fw::WinControl*) {}
void TZivBaseEntryField::efPerformPostEditNotify(fw::WinControl*) {}
fw::Message TZivBaseEntryField::EditMessage(uint16_t, char ch) {
    fw::Message message{};
    message.WParam = static_cast<unsigned char>(ch);
    return message;
}
void TZivBaseEntryField::WMKeyDown(fw::Message&) {}
void TZivBaseEntryField::WMSysKeyDown(fw::Message&) {}
void TZivBaseEntryField::WMChar(fw::Message&) {}
void TZivBaseEntryField::WMLButtonDown(fw::Message&) {}
void TZivBaseEntryField::WMLButtonDblClk(fw::Message&) {}
void TZivBaseEntryField::WMMouseMove(fw::Message&) {}
void TZivBaseEntryField::WMRButtonUp(fw::Message&) {}
void TZivBaseEntryField::WMCopy(fw::Message&) {}
void TZivBaseEntryField::WMCut(fw::Message&) {}
void TZivBaseEntryField::WMClear(fw::Message&) {}
void TZivBaseEntryField::WMPaste(fw::Message&) {}
void TZivBaseEntryField::WMSetText(fw::Message&) {}
void TZivBaseEntryField::WMGetDlgCode(fw::Message&) {}
void TZivBaseEntryField::WMSetFocus(fw::Message&) {}
void TZivBaseEntryField::WMKillFocus(fw::Message&) {}
void TZivBaseEntryField::EMGetSel(fw::Message&) {}
void TZivBaseEntryField::EMSetSel(fw::Message&) {}
void TZivBaseEntryField::EMGetModify(fw::Message&) {}
void TZivBaseEntryField::EMSetModify(fw::Message&) {}
void TZivBaseEntryField::CMDialogChar(fw::Message&) {}
void TZivBaseEntryField::CMFontChanged(fw::Message&) {}

} // namespace kx::widgets
