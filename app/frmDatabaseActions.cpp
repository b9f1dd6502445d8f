/*
 * Defines the window's corrective action handlers and the rename and removal across pairs with
 * empty bodies, so calling them changes no node, pair or window state, and the wiring step hooks
 * no component.
 */
#include "app/frmDatabase.h"

#include "app/widgets/lists/ZivCheckList.h"
#include "framework/Edit.h"
#include "framework/TreeView.h"

namespace kx::app {

// Not built yet.
void TfrmDatabase::WireCorrectiveActionEvents() {}
void TfrmDatabase::edtCorrectiveActionEnter(fw::Object*) {}
void TfrmDatabase::edtCorrectiveActionChange(fw::Object*) {}
void TfrmDatabase::edtCorrectiveActionKeyUp(fw::Object*, uint16_t&, fw::ShiftState) {}
void TfrmDatabase::edtCorrectiveActionExit(fw::Object*) {}
// The flag stays as the caller set it, so the caller's initial value decides whether the selection
// moves.
void TfrmDatabase::trvCorrectiveActionChanging(fw::Object*, fw::TreeNode*, bool&) {}
void TfrmDatabase::trvCorrectiveActionChange(fw::Object*, fw::TreeNode*) {}
void TfrmDatabase::trvCorrectiveActionDeletion(fw::Object*, fw::TreeNode*) {}
void TfrmDatabase::trvCorrectiveActionEditing(fw::Object*, fw::TreeNode*, bool&) {}
void TfrmDatabase::trvCorrectiveActionKeyUp(fw::Object*, uint16_t&, fw::ShiftState) {}
void TfrmDatabase::lcbProductCorrectiveActionChange(fw::Object*, int, widgets::TZivCheckState,
                                                    widgets::TZivCheckState) {}
void TfrmDatabase::lcbLocationCorrectiveActionChange(fw::Object*, int, widgets::TZivCheckState,
                                                     widgets::TZivCheckState) {}
// CollectUnusedCorrectiveActions matches node texts to the pairs' lists by exact string: a node
// reading "Discard" while its pair still holds "Reheat" counts as unused.
void TfrmDatabase::RenameCorrectiveActionEverywhere(const std::string&, const std::string&) {}
void TfrmDatabase::RemoveCorrectiveActionEverywhere(const std::string&) {}

} // namespace kx::app
