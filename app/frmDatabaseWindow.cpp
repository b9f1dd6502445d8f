#include "app/frmDatabase.h"

#include "app/AppGlobals.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/WinControl.h"

namespace kx::app {

namespace {
bool openingSkipped = false;
} // namespace

void TfrmDatabase::SetOpeningSkippedForTests(bool skip) {
    openingSkipped = skip;
}

ChildWindow* TfrmDatabase::Make(TfrmMain& mainForm, const std::string& path) {
    return new TfrmDatabase(mainForm, path);
}

ChildWindow* TfrmDatabase::MakeNew(TfrmMain& mainForm) {
    return new TfrmDatabase(mainForm, true);
}

// Not built yet but the opening.
void TfrmDatabase::WireWindowEvents() {
    OnCreate = [this](fw::Object* sender) { FormCreate(sender); };
}

void TfrmDatabase::FormCreate(fw::Object*) {
    if (openingSkipped) {
        return;
    }
    SetOpening(true);
    SetOpened(OpenDatabase());
    SetOpening(false);
}

void TfrmDatabase::FormShow(fw::Object*) {}
void TfrmDatabase::FormCloseQuery(fw::Object*, bool&) {}
void TfrmDatabase::FormClose(fw::Object*, fw::CloseAction&) {}
void TfrmDatabase::FormDestroy(fw::Object*) {}
void TfrmDatabase::btbDatabaseChanging(fw::Object*, fw::ButtonBarPage*, bool&) {}
void TfrmDatabase::btbDatabaseChange(fw::Object*) {}
void TfrmDatabase::SetWindowCaption() {}
void TfrmDatabase::ActivatePanel(int) {}
int TfrmDatabase::ActivePanelNumber() const {
    return 0;
}

void TfrmDatabase::ShowValidationMessage(const std::string& text, fw::WinControl* field) {
    if (!messagesEnabled_) {
        return;
    }
    messagesEnabled_ = false;
    (void)fw::MessageBox(text, LoadResourceString(1901), fw::MB_OK | fw::MB_ICONERROR);
    messagesEnabled_ = true;
    // The Esc or Enter that closed the box comes up in the field next: it must not act there.
    swallowKeyUp_ = true;
    if (field != nullptr && field->CanFocus()) {
        field->SetFocus();
    }
}

} // namespace kx::app
