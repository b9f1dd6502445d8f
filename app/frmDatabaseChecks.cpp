#include "app/frmDatabase.h"

#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"
#include "framework/TreeView.h"

namespace kx::app {

bool TfrmDatabase::ValidateSpecRange() {
    return true;
}

bool TfrmDatabase::CheckPinCodes(bool) {
    return true;
}

bool TfrmDatabase::CollectOrphanNames(std::string&) {
    return true;
}

bool TfrmDatabase::ConfirmOrphans() {
    return true;
}

bool TfrmDatabase::CheckDeviceCapacity(DeviceHandleHolder&) {
    return true;
}

bool TfrmDatabase::CheckNameLengths(DeviceHandleHolder&, std::string&) {
    return true;
}

} // namespace kx::app
