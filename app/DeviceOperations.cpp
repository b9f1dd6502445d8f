#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"

namespace kx::app {

bool TfrmMain::LogOnToDevice(const DeviceHandleHolder&, std::string&, std::string&, uint16_t& privileges, uint16_t) {
    privileges = 0;
    return false;
}
bool TfrmMain::RunLogonDialog(std::string& userName, std::string& password, const uint8_t*) {
    userName.clear();
    password.clear();
    return false;
}
bool TfrmMain::SaveDeviceReadingsFirst(const DeviceHandleHolder&) {
    return false;
}
bool TfrmMain::ProbeDeviceData(const DeviceHandleHolder&) {
    return false;
}

bool GetExtendedInfoBlock(TfrmMain&, const DeviceHandleHolder&, uint32_t, uint32_t, std::vector<uint8_t>& block,
                          uint32_t& count) {
    block.clear();
    count = 0;
    return false;
}

} // namespace kx::app
