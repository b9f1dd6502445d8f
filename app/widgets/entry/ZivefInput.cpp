#include "app/widgets/entry/Zivef.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/Application.h"
#include "framework/Clipboard.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Menus.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cstring>
#include <memory>

// How an entry field takes keys, characters, the mouse and the clipboard: the window procedure, the focus
// coming and going with a validation pending, the caret and the selection, Restore and the right-click menu.
//
// Every editing command reaches the descendant's efEdit through efPerformEdit, with the message that caused
// it: a typed character in WParam, a mouse point in LParam, or for ccPaste a pointer to the text to paste.
namespace kx::widgets {

namespace {

// The commands that change the text: a read-only field refuses them.
bool ChangesText(uint16_t command) {
    switch (command) {
    case ccBack:
    case ccCtrlChar:
    case ccCut:
    case ccDec:
    case ccDel:
    case ccDelBol:
    case ccDelEol:
    case ccDelLine:
    case ccDelWord:
    case ccInc:
    case ccPaste:
    case ccRestore:
    case ccChar:
        return true;
    default:
        return false;
    }
}

// The strings of the right-click menu's items.
constexpr uint16_t kRestoreString = 30287;
constexpr uint16_t kCutString = 30288;
constexpr uint16_t kCopyString = 30289;
constexpr uint16_t kPasteString = 30290;
constexpr uint16_t kDeleteString = 30291;
constexpr uint16_t kSelectAllString = 30292;

// EM_SETSEL's values from this one up mean "to the end" (and, for the start, "nothing").
constexpr uintptr_t kSelectionToEnd = 65535;

// A text handed over in a message: up to its first null and at most 255 characters.
std::string TextFromPointer(intptr_t pointer) {
    const char* text = reinterpret_cast<const char*>(pointer);
    if (!text) {
        return {};
    }
    return std::string(text, strnlen(text, kMaxEditLength));
}

} // namespace

void TZivBaseEntryField::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case OM_REPORTERROR:
        OMReportError(static_cast<uint16_t>(message.WParam & 0xFFFF));
        message.Result = 0;
        return;
    case fw::WM_KEYDOWN:
        WMKeyDown(message);
        return;
    case fw::WM_SYSKEYDOWN:
        WMSysKeyDown(message);
        return;
    case fw::WM_CHAR:
        WMChar(message);
        return;
    case fw::WM_LBUTTONDOWN:
        WMLButtonDown(message);
        return;
    case fw::WM_LBUTTONDBLCLK:
        WMLButtonDblClk(message);
        return;
    case fw::WM_MOUSEMOVE:
        WMMouseMove(message);
        return;
    case fw::WM_RBUTTONUP:
        WMRButtonUp(message);
        return;
    case fw::WM_MOUSEACTIVATE:
        // At design time the designer decides about activation.
        if (!Designing()) {
            TZivCustomControlEx::WndProc(message);
        }
        return;
    case fw::WM_COPY:
        WMCopy(message);
        return;
    case fw::WM_CUT:
        WMCut(message);
        return;
    case fw::WM_CLEAR:
        WMClear(message);
        return;
    case fw::WM_PASTE:
        WMPaste(message);
        return;
    case fw::WM_SETTEXT:
        WMSetText(message);
        return;
    case fw::WM_GETDLGCODE:
        WMGetDlgCode(message);
        return;
    case fw::WM_ERASEBKGND:
        // The painting covers the whole client area itself; erasing first would only flicker.
        message.Result = 1;
        return;
    case fw::WM_SIZE:
        TZivCustomControlEx::WndProc(message);
        Invalidate();
        return;
    case fw::WM_SETFOCUS:
        WMSetFocus(message);
        return;
    case fw::WM_KILLFOCUS:
        WMKillFocus(message);
        return;
    case fw::EM_GETSEL:
        EMGetSel(message);
        return;
    case fw::EM_SETSEL:
        EMSetSel(message);
        return;
    case fw::EM_GETMODIFY:
        EMGetModify(message);
        return;
    case fw::EM_SETMODIFY:
        EMSetModify(message);
        return;
    case fw::CM_DIALOGCHAR:
        CMDialogChar(message);
        return;
    case fw::CM_ENABLEDCHANGED:
        TZivCustomControlEx::WndProc(message);
        Invalidate();
        return;
    case fw::CM_FONTCHANGED:
        CMFontChanged(message);
        return;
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

// --- Keys and characters ---

void TZivBaseEntryField::KeyDown(uint16_t& key, fw::ShiftState shift) {
    TZivCustomControlEx::KeyDown(key, shift);
    keyEaten_ = key == 0;
}

void TZivBaseEntryField::KeyPress(char& key) {
    TZivCustomControlEx::KeyPress(key);
    keyEaten_ = key == 0;
}

uint16_t TZivBaseEntryField::KeyCommand(fw::Message& message, bool system) {
    keyEaten_ = false;
    TZivCustomControlEx::WndProc(message);
    const auto key = static_cast<uint16_t>(message.WParam & 0xFFFF);
    if (keyEaten_ || key == 0 || key == fw::VK_SHIFT) {
        return ccNone;
    }
    // Tab and the Alt key itself stay with the framework (the form's tab order, the menu).
    if (system && (key == fw::VK_TAB || key == fw::VK_MENU)) {
        return ccNone;
    }
    // Ctrl+A selects the whole text, as in every other text field of the program; the command tables would
    // otherwise take it for a cursor move (WordStar's word left) and what is typed next would go beside the
    // old text instead of replacing it.
    if (!system && key == 'A' && (fw::KeyboardShiftState() & (fw::ssShift | fw::ssAlt | fw::ssCtrl)) == fw::ssCtrl) {
        SetSefTo(sefCharOK, false);
        SelectAll();
        return ccNone;
    }
    TZivController* controller = Controller();
    if (!controller) {
        return ccNone;
    }
    uint16_t command = system ? controller->EntryCommands().TranslateKey(key, fw::KeyboardShiftState())
                              : controller->EntryCommands().Translate(message);
    // The character the key goes on to produce is typed only when the key is no command of its own (so that
    // Backspace deletes without also typing its control character, and a refused command types nothing).
    SetSefTo(sefCharOK, command == ccNotCommand);
    if (command == ccUndo) {
        command = ccRestore;
    }
    if (command == ccIns && (HasOption(efoForceInsert) || HasOption(efoForceOvertype))) {
        return ccNone;
    }
    return command;
}

void TZivBaseEntryField::WMKeyDown(fw::Message& message) {
    if (const uint16_t command = KeyCommand(message, false); command != ccNone) {
        PerformTranslated(message, command);
    }
}

void TZivBaseEntryField::WMSysKeyDown(fw::Message& message) {
    if (const uint16_t command = KeyCommand(message, true); command != ccNone) {
        PerformTranslated(message, command);
    }
}

void TZivBaseEntryField::PerformTranslated(fw::Message& message, uint16_t command) {
    switch (command) {
    case ccCopy:
        WMCopy(message);
        break;
    case ccCut:
        WMCut(message);
        break;
    case ccPaste:
        WMPaste(message);
        break;
    default:
        efPerformEdit(message, command);
        break;
    }
}

void TZivBaseEntryField::WMChar(fw::Message& message) {
    keyEaten_ = false;
    TZivCustomControlEx::WndProc(message);
    if (!keyEaten_ && HasSef(sefCharOK)) {
        efPerformEdit(message, ccChar);
    }
}

// --- The mouse ---

void TZivBaseEntryField::WMLButtonDown(fw::Message& message) {
    if (!HasSef(sefHaveFocus)) {
        // The click only brings the focus: the caret goes where the click was, nothing gets selected.
        SetSef(sefNoHighlight);
        selStart_ = 0;
        selEnd_ = 0;
        if (CanFocus()) {
            SetFocus();
        }
    }
    TZivCustomControlEx::WndProc(message);
    if (HasSef(sefHaveFocus)) {
        efPerformEdit(message, ccMouse);
    }
}

void TZivBaseEntryField::WMLButtonDblClk(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (HasSef(sefHaveFocus)) {
        efPerformEdit(message, ccDblClk);
    }
}

void TZivBaseEntryField::WMMouseMove(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (HandleAllocated() && fw::GetCapture() == Handle() && fw::GetAsyncKeyState(fw::VK_LBUTTON) < 0) {
        efPerformEdit(message, ccMouseMove);
    }
}

void TZivBaseEntryField::WMRButtonUp(fw::Message& message) {
    if (!HasSef(sefHaveFocus) && CanFocus()) {
        SetFocus();
    }
    TZivCustomControlEx::WndProc(message);
    // An assigned menu is the framework's to show.
    if (GetPopupMenu() || !HandleAllocated()) {
        return;
    }
    ShowEditMenu(ClientToScreen(fw::PointFromLParam(message.LParam)));
}

void TZivBaseEntryField::ShowEditMenu(fw::Point screen) {
    const bool selected = SelLength() > 0;
    const bool readOnly = efIsReadOnly();
    auto menu = std::unique_ptr<fw::PopupMenu>(fw::Create<fw::PopupMenu>(nullptr));
    const auto add = [&](const std::string& caption, bool enabled, std::function<void()> action) {
        auto* item = fw::Create<fw::MenuItem>(menu.get());
        item->SetCaption(caption);
        item->SetEnabled(enabled);
        if (action) {
            item->OnClick = [action](fw::Object*) { action(); };
        }
        menu->Items().Add(item);
    };
    add(GetZivStr(kRestoreString), GetModified(), [this] {
        Restore();
        efPositionCaret(true);
    });
    add("-", true, nullptr);
    add(GetZivStr(kCutString), selected && !readOnly, [this] { CutToClipboard(); });
    add(GetZivStr(kCopyString), selected, [this] { CopyToClipboard(); });
    add(GetZivStr(kPasteString), !readOnly && fw::ClipboardHasText(), [this] { PasteFromClipboard(); });
    add(GetZivStr(kDeleteString), selected && !readOnly, [this] { ClearSelection(); });
    add("-", true, nullptr);
    add(GetZivStr(kSelectAllString), static_cast<int>(editString_.size()) > SelLength(), [this] { SelectAll(); });
    menu->Popup(screen.X, screen.Y);
    // What the chosen item set going (repaints, posted notices) runs before the menu goes.
    fw::ProcessMessages();
}

// --- The clipboard and the window's text ---

void TZivBaseEntryField::WMCopy(fw::Message& message) {
    efPerformEdit(message, ccCopy);
}

void TZivBaseEntryField::WMCut(fw::Message& message) {
    efCopyPrim();
    efPerformEdit(message, ccCut);
}

void TZivBaseEntryField::WMClear(fw::Message& message) {
    efPerformEdit(message, ccCut);
}

void TZivBaseEntryField::WMPaste(fw::Message&) {
    if (!fw::ClipboardHasText()) {
        return;
    }
    const std::string text = fw::GetClipboardText().substr(0, kMaxEditLength);
    fw::Message paste = EditMessage(ccPaste, '\0');
    paste.LParam = reinterpret_cast<intptr_t>(text.c_str());
    efPerformEdit(paste, ccPaste);
}

void TZivBaseEntryField::WMSetText(fw::Message& message) {
    const std::string text = TextFromPointer(message.LParam);
    selStart_ = 0;
    selEnd_ = static_cast<int>(editString_.size());
    fw::Message paste = EditMessage(ccPaste, '\0');
    paste.LParam = reinterpret_cast<intptr_t>(text.c_str());
    efPerformEdit(paste, ccPaste);
    message.Result = 1;
}

void TZivBaseEntryField::WMGetDlgCode(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (Designing()) {
        message.Result = fw::DLGC_STATIC;
    } else {
        message.Result |= fw::DLGC_WANTARROWS | fw::DLGC_WANTCHARS;
    }
}

// --- Edit messages ---

void TZivBaseEntryField::EMGetSel(fw::Message& message) {
    if (auto* start = reinterpret_cast<uint32_t*>(message.WParam)) {
        *start = static_cast<uint32_t>(selStart_);
    }
    if (auto* end = reinterpret_cast<uint32_t*>(message.LParam)) {
        *end = static_cast<uint32_t>(selEnd_);
    }
    message.Result = fw::MakeLParam(selStart_, selEnd_);
}

void TZivBaseEntryField::EMSetSel(fw::Message& message) {
    const uintptr_t start = message.WParam;
    const auto end = static_cast<uintptr_t>(message.LParam);
    if (start >= kSelectionToEnd) {
        selStart_ = 0;
        selEnd_ = 0;
    } else if (start == 0 && end >= kSelectionToEnd) {
        SetSelection(0, kMaxEditLength);
    } else if (start <= end) {
        SetSelection(static_cast<int>(start), static_cast<int>(std::min(end, kSelectionToEnd)));
    }
    Invalidate();
}

void TZivBaseEntryField::EMGetModify(fw::Message& message) {
    message.Result = HasSef(sefModified) ? 1 : 0;
}

void TZivBaseEntryField::EMSetModify(fw::Message& message) {
    SetModified(static_cast<intptr_t>(message.WParam) >= 1);
}

void TZivBaseEntryField::CMDialogChar(fw::Message& message) {
    // Alt+Backspace undoes the edit (the command tables make it ccRestore): the dialog must not take it.
    if (message.WParam == fw::VK_BACK && (message.LParam & fw::KF_ALTDOWN_BIT) != 0) {
        message.Result = 1;
        return;
    }
    TZivCustomControlEx::WndProc(message);
}

void TZivBaseEntryField::CMFontChanged(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (Loading() || !HandleAllocated()) {
        return;
    }
    efAdjustSize();
    topMargin_ = efCalcTopMargin();
    if (HasSef(sefHaveFocus)) {
        efPositionCaret(true);
    }
}

// --- Focus ---

void TZivBaseEntryField::WMSetFocus(fw::Message& message) {
    if (Loading() || Designing()) {
        TZivCustomControlEx::WndProc(message);
        return;
    }
    const auto losing = static_cast<fw::WindowHandle>(message.WParam);
    TZivController* controller = Controller();
    // The field's window was made again during an edit (a new DecimalPlaces, say) and the focus comes back
    // to the new one: the edit goes on. The new window started with fresh state flags, so without this the
    // field would forget that it was modified, tell the controller of a second entry and select its text.
    const bool resumed = recreatedFrom_ != 0 && (losing == 0 || losing == recreatedFrom_ || !fw::IsWindow(losing));
    recreatedFrom_ = 0;
    SetSef(sefHaveFocus);
    if (controller) {
        controller->EntryCommands().ResetCommandProcessor();
    }
    if (HasSef(sefValPending)) {
        // The focus comes back to a field whose validation is pending: whatever the other window was doing
        // with the mouse (a button held down) is called off.
        if (losing != 0 && fw::IsWindow(losing)) {
            fw::SendMessage(losing, fw::WM_CANCELMODE, 0, 0);
            fw::Point p = fw::GetCursorPos();
            if (const fw::WinControl* other = fw::FindControl(losing)) {
                p = other->ScreenToClient(p);
            }
            fw::SendMessage(losing, fw::WM_LBUTTONUP, 0, fw::MakeLParam(p.X, p.Y));
        }
        Show();
        if (fw::Form* form = fw::GetParentForm(this)) {
            form->SetFocusedControl(this);
        }
    }
    if (!HasOption(efoForceInsert) && !HasOption(efoForceOvertype) && controller) {
        SetSefTo(sefInsert, controller->InsertMode());
    }
    // Entered only in passing while another field's error is pending: that field takes the focus back. A
    // field has an error of its own when its leaving failed, or when its last check (the controller's walk
    // over the form's fields, say) found one: the focus was then moved here because of it.
    const bool ownError = HasSef(sefErrorPending) || lastError_ != 0;
    bool reentered = false;
    bool select = false;
    if (resumed) {
        sefOptions_ |= resumedFlags_;
        // Restore goes back to the text the new window shows: the old text may not suit its new form.
        efSaveEditString();
        caretPos_ = std::clamp(resumedCaret_, 0, static_cast<int>(editString_.size()));
    } else if (!HasSef(sefRetainPos)) {
        if (controller && controller->ErrorPending() && !ownError) {
            reentered = true;
        } else if (!HasSef(sefValPending)) {
            ClearSef(sefModified);
            efPerformPreEditNotify(fw::FindControl(losing));
            efSaveEditString();
        }
        if (!HasSef(sefNoHighlight)) {
            efResetCaret();
            select = !reentered;
        }
    }
    SetSefTo(sefIgnoreFocus, reentered && !HasOption(efoSoftValidation));
    ClearSef(sefRetainPos);
    ClearSef(sefErrorPending);
    ClearSef(sefValPending);
    ClearSef(sefNoHighlight);
    if (!reentered && controller) {
        controller->SetErrorPending(false);
    }

    TZivCustomControlEx::WndProc(message);
    if (HasOption(efoForceInsert)) {
        SetSef(sefInsert);
    } else if (HasOption(efoForceOvertype)) {
        ClearSef(sefInsert);
    }
    caret_->SetLinked(true);
    caret_->SetVisible(true);
    caret_->SetInsMode(HasSef(sefInsert));
    efPositionCaret(true);

    if (select && controller && controller->HasEntryOption(efoAutoSelect)) {
        SelectAll();
    }
    Invalidate();
}

void TZivBaseEntryField::DestroyWnd() {
    // The window goes without telling the field that the focus went with it.
    if (HasSef(sefHaveFocus)) {
        recreatedFrom_ = Handle();
        resumedFlags_ = sefOptions_ & (Sef(sefModified) | Sef(sefEverModified));
        resumedCaret_ = caretPos_;
    }
    TZivCustomControlEx::DestroyWnd();
}

void TZivBaseEntryField::WMKillFocus(fw::Message& message) {
    recreatedFrom_ = 0;
    const auto gaining = static_cast<fw::WindowHandle>(message.WParam);
    TZivController* controller = Controller();
    // Only another control of the same form counts; leaving the form keeps the caret and selection.
    const bool sibling = efIsSibling(gaining);
    SetSefTo(sefRetainPos, !sibling);

    caret_->SetLinked(false);
    if (HandleAllocated() && fw::GetCapture() == Handle()) {
        fw::ReleaseCapture();
    }
    TZivCustomControlEx::WndProc(message);
    if (!HasOption(efoForceInsert) && !HasOption(efoForceOvertype) && controller) {
        controller->SetInsertMode(HasSef(sefInsert));
    }

    if (!HasSef(sefErrorPending) && !HasSef(sefIgnoreFocus)) {
        SetSef(sefValPending);
        if (sibling) {
            if (HasSef(sefModified)) {
                SetUninitialized(false);
            }
            if (controller && controller->IsSpecialButton(gaining)) {
                // The new control (a Cancel button, say) acts before the field is judged.
                const bool modified = HasSef(sefModified);
                efValidateField();
                SetSefTo(sefModified, modified);
            } else {
                efCanClose(true);
                SetSefTo(sefValPending, HasSef(sefErrorPending));
            }
        }
    } else {
        SetSefTo(sefValPending, HasSef(sefErrorPending));
    }

    ClearSef(sefHaveFocus);
    if (sibling && !HasSef(sefRetainPos) && !HasSef(sefIgnoreFocus)) {
        efPerformPostEditNotify(fw::FindControl(gaining));
    }
    ClearSef(sefIgnoreFocus);
    if (!HasSef(sefRetainPos)) {
        efCaretToStart();
    }
    Invalidate();
}

void TZivBaseEntryField::efPerformPreEditNotify(fw::WinControl* losingControl) {
    if (TZivController* controller = Controller()) {
        controller->DoOnPreEdit(this, losingControl);
    }
}

void TZivBaseEntryField::efPerformPostEditNotify(fw::WinControl* gainingControl) {
    if (TZivController* controller = Controller()) {
        controller->DoOnPostEdit(this, gainingControl);
    }
}

// --- Performing commands ---

fw::Message TZivBaseEntryField::EditMessage(uint16_t command, char ch) {
    fw::Message message{};
    message.Msg = command == ccChar ? fw::WM_CHAR : 0;
    message.WParam = static_cast<unsigned char>(ch);
    return message;
}

void TZivBaseEntryField::efPerformEdit(fw::Message& message, uint16_t command) {
    if (!HandleAllocated() && Parent()) {
        HandleNeeded();
    }
    if (!HandleAllocated()) {
        return;
    }
    if (command == ccChar && (message.WParam & 0xFF) == 0) {
        return;
    }
    if (efIsReadOnly() && ChangesText(command)) {
        efConditionalBeep();
        return;
    }
    if (command >= 256) {
        DoOnUserCommand(command);
        command = ccSequenceFailed;
    }
    efEdit(message, command);
}

void TZivBaseEntryField::ProcessCommand(uint16_t command, char ch) {
    fw::Message message = EditMessage(command, ch);
    PerformTranslated(message, command);
}

void TZivBaseEntryField::efCopyPrim() {
    if (SelLength() <= 0) {
        return;
    }
    const std::string display = efGetDisplayString();
    const auto start = static_cast<size_t>(std::max(selStart_, 0));
    if (start >= display.size()) {
        return;
    }
    fw::SetClipboardText(display.substr(start, static_cast<size_t>(SelLength())));
}

void TZivBaseEntryField::efSaveEditString() {
    // Assigning keeps the saved buffer when it is large enough.
    if (savedEditString_) {
        *savedEditString_ = editString_;
    } else {
        savedEditString_ = editString_;
    }
}

void TZivBaseEntryField::efFieldModified() {
    SetSef(sefModified);
    SetSef(sefEverModified);
    DoOnChange();
}

void TZivBaseEntryField::efPerformRepaint(bool modified) {
    if (modified) {
        efFieldModified();
    }
    // The caret follows the edit (and the text scrolls with it) before the new text shows.
    efPositionCaret(true);
    Invalidate();
}

void TZivBaseEntryField::Restore() {
    if (!savedEditString_) {
        return;
    }
    SetEditString(*savedEditString_);
    efResetCaret();
    SelectAll();
    ClearSef(sefModified);
    Invalidate();
    DoOnChange();
}

// --- Caret ---

fw::TextMetric TZivBaseEntryField::FontMetrics() {
    fw::Canvas& canvas = GetCanvas();
    const int saved = canvas.SaveDC();
    canvas.SetFont(GetFont());
    const fw::TextMetric metrics = canvas.GetTextMetrics();
    canvas.RestoreDC(saved);
    return metrics;
}

int TZivBaseEntryField::TextWidthOf(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    return efGetTextExtent(text, static_cast<int>(text.size()));
}

void TZivBaseEntryField::efPositionCaret(bool adjust) {
    if (!HasSef(sefHaveFocus) || !HandleAllocated()) {
        return;
    }
    const std::string display = efGetDisplayString();
    const int length = static_cast<int>(display.size());
    caretPos_ = std::clamp(caretPos_, 0, length);
    if (adjust) {
        const int begin = efEditBegin();
        if (caretPos_ == begin || caretPos_ == begin + 1) {
            hOffset_ = 0;
        } else if (caretPos_ < hOffset_) {
            hOffset_ = caretPos_;
        }
    }
    hOffset_ = std::clamp(hOffset_, 0, length);

    const int clientWidth = ClientWidth();
    const int room = clientWidth - textMargin_ - 1;
    rightAligned_ = HasOption(efoRightAlign) && TextWidthOf(display) < room;
    if (rightAligned_) {
        hOffset_ = 0;
    }

    if (adjust && !HasSef(sefNumeric)) {
        const auto shown = [&] {
            const auto from = static_cast<size_t>(hOffset_);
            return rightAligned_ ? display.substr(from)
                                 : display.substr(from, static_cast<size_t>(caretPos_ - hOffset_));
        };
        while (hOffset_ < caretPos_ && TextWidthOf(shown()) >= room) {
            ++hOffset_;
        }
    }

    const fw::TextMetric metrics = FontMetrics();
    caret_->SetCellHeight(metrics.Height);
    const int cellWidth =
        caretPos_ < length ? TextWidthOf(display.substr(static_cast<size_t>(caretPos_), 1)) : metrics.AveCharWidth;
    caret_->SetCellWidth(cellWidth > 0 ? cellWidth : metrics.AveCharWidth);

    const int rightBorder = borders_->RightBorder().Enabled() ? borders_->RightBorder().PenWidth() : 0;
    const int leftBorder = borders_->LeftBorder().Enabled() ? borders_->LeftBorder().PenWidth() : 0;
    int x = 0;
    if (fieldClass_ == TZivFieldClass::fcNumeric) {
        x = clientWidth - textMargin_ - rightBorder - 1;
    } else if (rightAligned_) {
        x = clientWidth - TextWidthOf(display.substr(static_cast<size_t>(caretPos_))) - textMargin_ - rightBorder - 1;
    } else {
        const std::string before =
            display.substr(static_cast<size_t>(hOffset_), static_cast<size_t>(caretPos_ - hOffset_));
        x = textMargin_ + leftBorder + TextWidthOf(before) + 1 - 3;
    }
    const TZivCaret* look = caret_->CaretType();
    if (look && look->Shape() != csVertLine) {
        x += rightAligned_ ? -1 : 1;
    }
    caret_->SetPos({x, std::max(topMargin_, 0)});
}

int TZivBaseEntryField::efGetMousePos(int x) {
    const std::string display = efGetDisplayString();
    const int length = static_cast<int>(display.size());
    hOffset_ = std::clamp(hOffset_, 0, length);
    if (x < 0 && hOffset_ > 0) {
        const int average = std::max(FontMetrics().AveCharWidth, 1);
        const int steps = (-x + average - 1) / average;
        hOffset_ = std::max(hOffset_ - steps, 0);
    }
    // The text is measured from where the painting puts it, past the margin and an enabled border.
    const int rightBorder = borders_->RightBorder().Enabled() ? borders_->RightBorder().PenWidth() : 0;
    const int leftBorder = borders_->LeftBorder().Enabled() ? borders_->LeftBorder().PenWidth() : 0;
    if (rightAligned_) {
        // Measured from the right margin leftwards: the text ends there.
        const int right = ClientWidth() - textMargin_ - rightBorder - 1;
        for (int i = length - 1; i >= 0; --i) {
            const int after = TextWidthOf(display.substr(static_cast<size_t>(i) + 1));
            const int self = TextWidthOf(display.substr(static_cast<size_t>(i), 1));
            const int middle = right - after - self / 2;
            if (middle < x) {
                return i + 1;
            }
        }
        return 0;
    }
    const int left = textMargin_ + leftBorder - 1;
    for (int i = hOffset_; i < length; ++i) {
        const int before =
            TextWidthOf(display.substr(static_cast<size_t>(hOffset_), static_cast<size_t>(i - hOffset_)));
        const int self = TextWidthOf(display.substr(static_cast<size_t>(i), 1));
        if (left + before + self / 2 > x) {
            return i;
        }
    }
    return length;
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
    efPositionCaret(true);
    Invalidate();
}

void TZivBaseEntryField::ResetCaret() {
    efResetCaret();
    efPositionCaret(true);
    Invalidate();
}

void TZivBaseEntryField::MoveCaretToEnd() {
    efCaretToEnd();
    efPositionCaret(true);
    Invalidate();
}

void TZivBaseEntryField::MoveCaretToStart() {
    efCaretToStart();
    efPositionCaret(true);
    Invalidate();
}

void TZivBaseEntryField::MoveCaret(int n) {
    if (!HasSef(sefHaveFocus)) {
        return;
    }
    const uint16_t command = n < 0 ? ccLeft : ccRight;
    for (int i = 0; i < std::abs(n); ++i) {
        ProcessCommand(command, '\0');
    }
}

int TZivBaseEntryField::CurrentPos() const {
    return HasSef(sefHaveFocus) ? caretPos_ : -1;
}

void TZivBaseEntryField::Deselect() {
    selStart_ = 0;
    selEnd_ = 0;
    Invalidate();
}

void TZivBaseEntryField::SelectAll() {
    if (HandleAllocated()) {
        fw::SendMessage(Handle(), fw::EM_SETSEL, 0, -1);
    } else {
        SetSelection(0, kMaxEditLength);
    }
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

std::string TZivBaseEntryField::SelText() const {
    const auto start = static_cast<size_t>(std::max(selStart_, 0));
    if (start >= editString_.size() || SelLength() <= 0) {
        return {};
    }
    return editString_.substr(start, static_cast<size_t>(std::min(SelLength(), kMaxEditLength)));
}

void TZivBaseEntryField::SetSelText(const std::string& value) {
    const std::string text = value.substr(0, kMaxEditLength);
    fw::Message paste = EditMessage(ccPaste, '\0');
    paste.LParam = reinterpret_cast<intptr_t>(text.c_str());
    efPerformEdit(paste, ccPaste);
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

// Redrawing is held off while the value steps, so that the text shows once, in its new state.
void TZivBaseEntryField::IncreaseValue(bool wrap, double delta) {
    if (HandleAllocated()) {
        fw::SendMessage(Handle(), fw::WM_SETREDRAW, 0, 0);
    }
    efIncDecValue(wrap, delta);
    selStart_ = 0;
    selEnd_ = 0;
    if (HandleAllocated()) {
        fw::SendMessage(Handle(), fw::WM_SETREDRAW, 1, 0);
    }
    Invalidate();
}

void TZivBaseEntryField::DecreaseValue(bool wrap, double delta) {
    IncreaseValue(wrap, -delta);
}

} // namespace kx::widgets
