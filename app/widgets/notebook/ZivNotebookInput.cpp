#include "app/widgets/base/ZivController.h"
#include "app/widgets/notebook/ZivNotebook.h"
#include "app/widgets/notebook/ZivNotebookCursor.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/Messages.h"
#include "framework/Text.h"
#include "framework/Windows.h"

// How the notebook reacts to the user: the controller's arrow, Home and End commands, accelerator
// characters in page captions, clicks on tabs, focus changes, and the messages that decide hit testing,
// dialog keys and the design-time cursor. Every tab position used here is the tab rectangle the last paint
// stored on the page.
namespace kx::widgets {

namespace {

// The tab cursor is in the resources before any notebook is made: one made in design loads it at once.
[[maybe_unused]] const bool tabCursorRegistered = (RegisterZivNotebookCursor(), true);

// The shift state handed to the simulated press of the other-row command; nothing reads it.
constexpr fw::ShiftState kOtherRowShift = fw::ssLeft;

// What a key command does with the pages for a given tab orientation.
struct CommandMap {
    uint16_t previous;
    uint16_t next;
    uint16_t otherRow;
};

CommandMap CommandsFor(TZivTabOrientation orientation) {
    switch (orientation) {
    case TZivTabOrientation::toTop:
        return {ccLeft, ccRight, ccUp};
    case TZivTabOrientation::toBottom:
        return {ccLeft, ccRight, ccDown};
    case TZivTabOrientation::toRight:
        return {ccUp, ccDown, ccRight};
    case TZivTabOrientation::toLeft:
        return {ccDown, ccUp, ccLeft};
    }
    return {ccLeft, ccRight, ccUp};
}

bool IsNavigationCommand(uint16_t command) {
    return command == ccDown || command == ccEnd || command == ccHome || command == ccLeft || command == ccRight ||
           command == ccUp;
}

} // namespace

// A point half a tab height beyond the active tab's outer edge, half the tab's width along it: inside the
// tab of the row behind, wherever that row put it.
fw::Point TZivNotebook::OtherRowPoint() const {
    const TZivTabPage* page = GetPage(PageIndex());
    const fw::Rect r = page ? page->TabRect() : fw::Rect{};
    const int along = (page ? page->TabWidth() : 0) / 2;
    const int beyond = TabHeight() / 2;
    switch (TabOrientation()) {
    case TZivTabOrientation::toTop:
        return {r.Left + along, r.Top - beyond};
    case TZivTabOrientation::toBottom:
        return {r.Left + along, r.Bottom + beyond};
    case TZivTabOrientation::toRight:
        return {r.Right + beyond, r.Top + along};
    case TZivTabOrientation::toLeft:
        return {r.Left - beyond, r.Top + along};
    }
    return {};
}

void TZivNotebook::WMKeyDown(fw::Message& message) {
    TZivController* controller = Controller();
    const uint16_t command = controller ? controller->EntryCommands().Translate(message) : uint16_t{ccNone};
    if (command != ccNone) {
        const CommandMap map = CommandsFor(TabOrientation());
        int newIndex = -1;
        if (IsNavigationCommand(command)) {
            focusCue_ = true;
            if (command == map.previous) {
                newIndex = PrevValidIndex(PageIndex());
            } else if (command == map.next) {
                newIndex = NextValidIndex(PageIndex());
            } else if (command == ccHome) {
                newIndex = NextValidIndex(GetPageCount() - 1);
            } else if (command == ccEnd) {
                newIndex = PrevValidIndex(0);
            } else if (command == map.otherRow && RowCount() > 1) {
                // A click on the tab of the row behind selects it, as the mouse would.
                const fw::Point p = OtherRowPoint();
                MouseDown(fw::MouseButton::mbLeft, kOtherRowShift, p.X, p.Y);
            }
        }
        if (newIndex != -1) {
            SetPageIndex(newIndex);
            if (CanFocus()) {
                SetFocus();
            }
        }
        if (command >= 256) {
            DoOnUserCommand(command);
        }
        message.Result = 0;
    }
    TZivCustomControlEx::WndProc(message);
}

void TZivNotebook::CMDialogChar(fw::Message& message) {
    const int count = GetPageCount();
    if (Enabled() && count > 0) {
        const auto key = static_cast<char>(message.WParam);
        // Every page once, starting after the active one, the active page last.
        int index = PageIndex();
        for (int n = 0; n < count; ++n) {
            index = index + 1 >= count || index < 0 ? 0 : index + 1;
            if (!fw::IsAccel(key, GetPage(index)->Caption())) {
                continue;
            }
            if (!IsValid(index) || !CanFocus()) {
                break;
            }
            message.Result = 1;
            if (index == PageIndex()) {
                SetFocus();
                return;
            }
            SetPageIndex(index);
            // The page now showing: the matched one, or the old one when OnPageChange refused.
            fw::WinControl* target = nullptr;
            if (TZivTabPage* active = GetPage(PageIndex())) {
                target = active->FindNextControl(nullptr, true, true, false);
            }
            if (target) {
                target->SetFocus();
            } else if (CanFocus()) {
                SetFocus();
            }
            if (index == PageIndex()) {
                DoOnTabClick(index);
            }
            return;
        }
    }
    TZivCustomControlEx::WndProc(message);
}

void TZivNotebook::WMMouseActivate(fw::Message& message) {
    // In design the message is left unanswered: no default handling, no focus taken.
    if (Designing()) {
        return;
    }
    TZivCustomControlEx::WndProc(message);
    if (fw::HiWord(static_cast<uintptr_t>(message.LParam)) != fw::WM_LBUTTONDOWN) {
        return;
    }
    const fw::Point p = ScreenToClient(fw::GetCursorPos());
    for (int i = 0; i < GetPageCount(); ++i) {
        const TZivTabPage* page = GetPage(i);
        if (!page->TabRect().Contains(p) || !page->Enabled()) {
            continue;
        }
        if (!Focused() && CanFocus()) {
            fw::WinControl* previous = fw::FindControl(fw::GetFocus());
            TZivController* controller = Controller();
            const bool pendingBefore = controller && controller->ErrorPending();
            SetFocus();
            // A field that refuses to be left asks for the focus back (by a posted notice the message loop
            // delivers later); it gets it now, so that the press that follows sees the notebook without
            // the focus and drops the click.
            if (!pendingBefore && controller && controller->ErrorPending() && previous && previous != this &&
                previous->CanFocus()) {
                previous->SetFocus();
            }
        }
        break;
    }
}

void TZivNotebook::MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    if (button != fw::MouseButton::mbLeft) {
        TZivCustomControlEx::MouseDown(button, shift, x, y);
        return;
    }
    focusCue_ = Focused();
    const fw::Point p{x, y};
    for (int i = 0; i < GetPageCount(); ++i) {
        TZivTabPage* page = GetPage(i);
        const bool inside = page->TabRect().Contains(p);
        if (!inside) {
            continue;
        }
        if (i == PageIndex()) {
            if (CanFocus()) {
                SetFocus();
            }
            DoOnTabClick(i);
            break;
        }
        if (!IsValid(i)) {
            // The tab of a disabled or hidden page at run time: reported, nothing selected, the scan goes on.
            // In design every page can be chosen, as with the keys.
            DoOnTabClick(i);
            continue;
        }
        if (!Designing() && !Focused()) {
            // The control that had the focus kept it: the click is dropped.
            Perform(fw::WM_CANCELMODE, 0, 0);
            return;
        }
        SetPageIndex(i);
        if (PageIndex() != i) {
            return;
        }
        if (!Designing()) {
            fw::WinControl* first = FindNextControl(nullptr, true, true, false);
            if (!first) {
                first = FindNextControl(nullptr, true, false, false);
            }
            fw::Form* form = fw::GetParentForm(this);
            if (form && first && first != GetPage(PageIndex())) {
                form->SetActiveControl(first);
            } else if (CanFocus()) {
                SetFocus();
            }
        }
        DoOnTabClick(i);
        break;
    }
    TZivCustomControlEx::MouseDown(button, shift, x, y);
}

void TZivNotebook::MouseMove(fw::ShiftState shift, int x, int y) {
    for (int i = 0; i < GetPageCount(); ++i) {
        if (GetPage(i)->TabRect().Contains({x, y})) {
            DoOnMouseOverTab(i);
            break;
        }
    }
    TZivCustomControlEx::MouseMove(shift, x, y);
}

void TZivNotebook::WMSetFocus(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    // The active tab shows whether the notebook has the focus.
    InvalidateTab(PageIndex());
}

void TZivNotebook::WMKillFocus(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    InvalidateTab(PageIndex());
    if (MouseCapture()) {
        SetMouseCapture(false);
    }
}

void TZivNotebook::WMGetDlgCode(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    if (Designing()) {
        message.Result = 0x100;
    } else {
        message.Result |= fw::DLGC_WANTARROWS;
    }
}

void TZivNotebook::WMNCHitTest(fw::Message& message) {
    TZivCustomControlEx::WndProc(message);
    // The set-cursor message that follows carries no position: the cursor logic takes it from here.
    lastHitTest_ = fw::PointFromLParam(message.LParam);
}

void TZivNotebook::CMDesignHitTest(fw::Message& message) {
    message.Result = overTab_ ? 1 : 0;
}

void TZivNotebook::WMSetCursor(fw::Message& message) {
    if (Designing()) {
        const auto hit = static_cast<int16_t>(fw::LoWord(static_cast<uintptr_t>(message.LParam)));
        if (hit == fw::HTCLIENT) {
            const fw::Point p = ScreenToClient(lastHitTest_);
            overTab_ = false;
            for (int i = 0; i < GetPageCount(); ++i) {
                if (GetPage(i)->TabRect().Contains(p)) {
                    overTab_ = true;
                    break;
                }
            }
        }
        if (overTab_) {
            fw::SetLoadedCursorInUse(tabCursor_);
            message.Result = 1;
            return;
        }
    }
    TZivCustomControlEx::WndProc(message);
}

} // namespace kx::widgets
