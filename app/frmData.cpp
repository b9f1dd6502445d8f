#include "app/frmData.h"

#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"

namespace kx::app {

TfrmData::TfrmData(TfrmMain& mainForm, const std::string& fileName)
    : ChildWindow(&mainForm, ChildWindowClass::kReadings), mainForm_(mainForm) {
    SetFileName(fileName);
}

TfrmData::~TfrmData() = default;

ChildWindow* TfrmData::Make(TfrmMain& mainForm, const std::string& path) {
    return new TfrmData(mainForm, path);
}

std::string TfrmData::SerialText() const {
    return RecordText(information_.Data(), 52, 16);
}

std::string TfrmData::DescriptionText() const {
    return RecordText(information_.Data(), 68, 128);
}

bool TfrmData::OpenSource() {
    return false;
}
bool TfrmData::ReadDeviceInfo() {
    return false;
}
bool TfrmData::LoadDataFile() {
    return false;
}
void TfrmData::FillReportView() {}
void TfrmData::BuildComponents() {}
void TfrmData::FormCreate(fw::Object*) {}
void TfrmData::FormCloseQuery(fw::Object*, bool&) {}
void TfrmData::FormClose(fw::Object*, fw::CloseAction&) {}
void TfrmData::FormDestroy(fw::Object*) {}

} // namespace kx::app
