/*
 * Lets the user pick a document window from a list and brings it to the front. Fill loads the list
 * and stores the main window, so it has to run before the dialog is shown: ActivateChosen does
 * nothing without that pointer. Each row carries its window's address as item data, and the
 * address is looked up among the current children before it is used. OK and a double-click take
 * the same path.
 */
#include "app/dialogs/dlgWindowList.h"

#include "app/dialogs/DialogButtons.h"
#include "app/main/ChildWindow.h"
#include "app/main/frmMain.h"
#include "framework/ControlPlacement.h"
#include "framework/GlyphButton.h"
#include "framework/ListBox.h"

#include <algorithm>
#include <memory>

namespace kx::app {

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 220;

} // namespace

TdlgWindowList::TdlgWindowList(fw::Component* owner) : fw::Form(owner) {
    BeginLoading();
    SetName("dlgWindowList");
    SetCaption("Activate");
    SetBorderStyle(fw::FormBorderStyle::bsDialog);
    SetPosition(fw::FormPosition::poScreenCenter);
    // The bounds take in the frame, so the border counts twice in each direction: a 3-pixel border
    // gives 326 by 226.
    const int border = BorderThickness();
    SetBounds(Left(), Top(), kClientWidth + 2 * border, kClientHeight + 2 * border);

    lbxWindows = fw::PlaceControl<fw::ListBox>(this, this, "lbxWindows", 8, 8, kClientWidth - 16,
                                               DialogButtonTop(kClientHeight) - 16);
    lbxWindows->SetTabStop(true);

    const OkCancelButtons buttons = PlaceOkCancelButtons(this, kClientWidth, kClientHeight, "&Cancel");
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;

    btnOK->OnClick = [this](fw::Object* sender) { btnOkClick(sender); };
    lbxWindows->OnDblClick = [this](fw::Object* sender) { lbxWindowsDblClick(sender); };
    EndLoading();
    DoCreate();
}

TdlgWindowList::~TdlgWindowList() = default;

void TdlgWindowList::Fill(TfrmMain& mainWindow) {
    mainWindow_ = &mainWindow;
    lbxWindows->Clear();
    windows_.clear();
    for (ChildWindow* child : mainWindow.ChildWindows()) {
        if (child->Opening()) {
            continue;
        }
        const int index = lbxWindows->AddItem(child->Caption());
        lbxWindows->SetItemData(index, reinterpret_cast<uintptr_t>(child));
        windows_.push_back(child);
    }
}

void TdlgWindowList::ActivateChosen() {
    const int count = lbxWindows->Count();
    if (count == 0) {
        return;
    }
    // The last selected entry (the list takes one selection, but a multiple one would do as well).
    int chosen = 0;
    // Scanning from the end stops at the highest selected row: with rows 1 and 3 selected, 3 is
    // chosen. With none selected, chosen stays 0 and the first window is taken.
    for (int i = count - 1; i >= 0; --i) {
        if (lbxWindows->Selected(i)) {
            chosen = i;
            break;
        }
    }
    auto* child = reinterpret_cast<ChildWindow*>(lbxWindows->ItemData(chosen));
    // The window may have closed while the list was open: only one the main window still has is touched.
    if (child == nullptr || mainWindow_ == nullptr) {
        return;
    }
    const std::vector<ChildWindow*> children = mainWindow_->ChildWindows();
    if (std::find(children.begin(), children.end(), child) != children.end()) {
        child->ActivateMDIChild();
    }
}

void TdlgWindowList::btnOkClick(fw::Object*) {
    // With nothing to choose, OK leaves the dialog as it is.
    if (lbxWindows->Count() == 0) {
        return;
    }
    // The dialog closes with mrOk even if the chosen window has gone and nothing was activated.
    ActivateChosen();
    SetModalResult(fw::mrOk);
}

void TdlgWindowList::lbxWindowsDblClick(fw::Object* sender) {
    btnOkClick(sender);
}

void RunWindowListDialog(TfrmMain& mainWindow) {
    // The dialog has no owner, so the unique_ptr frees it on return.
    std::unique_ptr<TdlgWindowList> dialog(fw::Create<TdlgWindowList>(nullptr));
    dialog->Fill(mainWindow);
    dialog->ShowModal();
}

} // namespace kx::app
