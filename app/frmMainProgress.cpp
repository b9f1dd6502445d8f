#include "app/frmMain.h"

#include "framework/StatusBar.h"

namespace kx::app {

void TfrmMain::BuildStatusBar() {}
void TfrmMain::EnterBusy() {
    ++busyCount_;
}
void TfrmMain::LeaveBusy() {
    if (busyCount_ != 0)
        --busyCount_;
}
void TfrmMain::InitCallbackContext(uint32_t, uint32_t) {}
void TfrmMain::AdvanceProgress(uint32_t) {}
void TfrmMain::EnterProgressLevel(uint32_t, uint32_t) {}
void TfrmMain::UpdateProgressPercent() {}
void TfrmMain::DrawPanel(fw::StatusBar*, fw::StatusPanel&, const fw::Rect&) {}
void TfrmMain::StatusBarMouseUp(fw::Object*, fw::MouseButton, fw::ShiftState, int, int) {}

int32_t LibraryProgressCallback(uint32_t, uintptr_t, uintptr_t) {
    return 1;
}

} // namespace kx::app
