#pragma once

#include "framework/Form.h"

#include <vector>

// The window list ("Activate"): picks one of the main window's document windows, for the Window menu's
// "More Windows" entry.
namespace kx::fw {
class GlyphButton;
class ListBox;
} // namespace kx::fw

namespace kx::app {

class ChildWindow;
class TfrmMain;

class TdlgWindowList : public fw::Form {
public:
    explicit TdlgWindowList(fw::Component* owner);
    ~TdlgWindowList() override;

    // Lists the main window's children in MDI order, but those still opening.
    void Fill(TfrmMain& mainWindow);
    // The listed windows, in list order.
    const std::vector<ChildWindow*>& Windows() const { return windows_; }

    fw::ListBox* lbxWindows = nullptr;
    fw::GlyphButton* btnOK = nullptr;
    fw::GlyphButton* btnCancel = nullptr;

private:
    void btnOkClick(fw::Object* sender);
    void lbxWindowsDblClick(fw::Object* sender);
    // Brings the chosen window (the last selected, else the first) to the front; nothing for an empty list.
    void ActivateChosen();

    TfrmMain* mainWindow_ = nullptr;
    std::vector<ChildWindow*> windows_;
};

// The Window menu's "More Windows": shows the list filled from the main window, modally.
void RunWindowListDialog(TfrmMain& mainWindow);

} // namespace kx::app
