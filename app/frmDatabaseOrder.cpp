/*
 * Gives the form's edit-command, ordering and drag members bodies that change nothing: no tree,
 * entry or form field is touched, and the two command queries answer false for any id.
 */
#include "app/frmDatabase.h"

#include "app/widgets/lists/ZivCheckList.h"
#include "framework/Edit.h"
#include "framework/TreeView.h"

namespace kx::app {

// Not built yet.
void TfrmDatabase::WireOrderEvents() {}
// The id is not looked at, so false comes back for each command, in step with
// IsEditCommandEnabled.
bool TfrmDatabase::ExecuteEditCommand(uint16_t) {
    return false;
}
bool TfrmDatabase::IsEditCommandEnabled(uint16_t) const {
    return false;
}
void TfrmDatabase::CopyTreeToClipboard() {}
// The key is passed by reference and left as it came, so the caller still finds it set afterwards.
void TfrmDatabase::trvProductKeyUp(fw::Object*, uint16_t&, fw::ShiftState) {}
void TfrmDatabase::trvLocationKeyUp(fw::Object*, uint16_t&, fw::ShiftState) {}
void TfrmDatabase::trvUserKeyUp(fw::Object*, uint16_t&, fw::ShiftState) {}
void TfrmDatabase::btnProductUpClick(fw::Object*) {}
void TfrmDatabase::btnProductDownClick(fw::Object*) {}
void TfrmDatabase::btnLocationUpClick(fw::Object*) {}
void TfrmDatabase::btnLocationDownClick(fw::Object*) {}
void TfrmDatabase::cbxManualOrderClick(fw::Object*) {}
void TfrmDatabase::btnProductFirstClick(fw::Object*) {}
void TfrmDatabase::btnLocationFirstClick(fw::Object*) {}
// The bool keeps the value the caller gave it, so this handler neither allows nor refuses the
// collapse.
void TfrmDatabase::trvProdOrLocCollapsing(fw::Object*, fw::TreeNode*, bool&) {}
void TfrmDatabase::trvMouseDown(fw::Object*, fw::MouseButton, fw::ShiftState, int, int) {}
void TfrmDatabase::trvMouseMove(fw::Object*, fw::ShiftState, int, int) {}
void TfrmDatabase::trvMouseUp(fw::Object*, fw::MouseButton, fw::ShiftState, int, int) {}
void TfrmDatabase::OnTimerDrag(fw::Object*) {}
void TfrmDatabase::OnDragScroll(int) {}
void TfrmDatabase::EndDrag() {}

} // namespace kx::app
