#include "app/frmDatabase.h"

#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"
#include "framework/TreeView.h"

namespace kx::app {

void TfrmDatabase::NewProduct() {}

void TfrmDatabase::NewLocation() {}

void TfrmDatabase::NewUser() {}

void TfrmDatabase::NewCorrectiveAction() {}

void TfrmDatabase::DeleteSelected() {}

void TfrmDatabase::InitNewItemSpecs(DatabaseEntry&) {}

void TfrmDatabase::ApplySortOrder(bool) {}

void TfrmDatabase::SortTrees() {}

void TfrmDatabase::UpdateProductButtons() {}

void TfrmDatabase::UpdateLocationButtons() {}

void TfrmDatabase::FillCorrectiveActionList() {}

void TfrmDatabase::StartNameEdit(fw::TreeNode* node) {
    (void)node;
}

} // namespace kx::app
