#include "app/frmDatabase.h"

#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"
#include "framework/TreeView.h"

namespace kx::app {

bool TfrmDatabase::BuildTemplate(DeviceHandleHolder*) {
    return false;
}

bool TfrmDatabase::Save() {
    return false;
}

bool TfrmDatabase::SaveAs() {
    return false;
}

bool TfrmDatabase::SaveToFile(const std::string&) {
    return false;
}

bool TfrmDatabase::UploadToDevice() {
    return false;
}

} // namespace kx::app
