/*
 * The database editor's display steps have empty bodies here, so FormShow and btbDatabaseChange
 * call four of them without changing any field, and UnitText returns an empty string whatever its
 * argument.
 */
#include "app/frmDatabase.h"

#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"
#include "framework/TreeView.h"

namespace kx::app {

void TfrmDatabase::ShowDeviceSettings() {}

void TfrmDatabase::SetSpecRanges() {}

void TfrmDatabase::ShowProductDetails() {}

void TfrmDatabase::ShowLocationDetails() {}

void TfrmDatabase::ShowUserDetails() {}

void TfrmDatabase::ShowCorrectiveActionDetails() {}

std::string TfrmDatabase::UnitText(uint16_t) {
    return {};
}

} // namespace kx::app
