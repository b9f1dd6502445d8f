#include "app/frmDatabase.h"

#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"
#include "framework/TreeView.h"

namespace kx::app {

bool TfrmDatabase::OpenDatabase() {
    return false;
}

bool TfrmDatabase::ReadDeviceInfo() {
    return false;
}

bool TfrmDatabase::LoadTemplateFile() {
    return false;
}

bool TfrmDatabase::ReadDatabaseGroup(DatabaseGroupView&, uint32_t&) {
    return false;
}

bool TfrmDatabase::ReadUserGroup(std::vector<DatabaseUser>&, uint32_t&) {
    return false;
}

void TfrmDatabase::BuildTrees(const DatabaseGroupView*, const std::vector<DatabaseUser>*) {}

} // namespace kx::app
