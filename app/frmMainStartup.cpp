#include "app/frmMain.h"

#include "platform/DynamicLibrary.h"

namespace kx::app {

namespace {

std::string& LibraryFileNameOverride() {
    static std::string name;
    return name;
}

} // namespace

TfrmMain::TfrmMain(fw::Component* owner) : fw::Form(owner) {}

TfrmMain::~TfrmMain() = default;

std::string TfrmMain::GetLibraryFileName() {
    const std::string& name = LibraryFileNameOverride();
    return name.empty() ? std::string("libKXAPI32A.so") : name;
}

void TfrmMain::SetLibraryFileNameForTests(const std::string& fileName) {
    LibraryFileNameOverride() = fileName;
}

void TfrmMain::FormCreate(fw::Object*) {}
void TfrmMain::FormCloseQuery(fw::Object*, bool& canClose) {
    canClose = busyCount_ == 0;
}
void TfrmMain::FormClose(fw::Object*, fw::CloseAction&) {}
void TfrmMain::FormDestroy(fw::Object*) {}
void TfrmMain::fstMainSaveState(fw::Object*) {}
void TfrmMain::fstMainRestoreState(fw::Object*) {}
void TfrmMain::splVindaluxClick(fw::Object*) {}
void TfrmMain::ReadTemplateValues() {}
void TfrmMain::BuildOpenFilter() {}
bool TfrmMain::ShowChildWindow(DocumentKind, const std::string&) {
    return false;
}
void TfrmMain::OpenCommandLineFiles(const std::vector<std::string>&) {}
bool TfrmMain::OpenDocument(const std::string&, bool) {
    return false;
}
bool TfrmMain::ShowReadingsWindow(const std::string& path) {
    return ShowChildWindow(DocumentKind::kReadings, path);
}
bool TfrmMain::ShowDatabaseWindow(const std::string& path) {
    return ShowChildWindow(DocumentKind::kDatabase, path);
}
std::vector<ChildWindow*> TfrmMain::ChildWindows() const {
    return {};
}
ChildWindow* TfrmMain::ActiveChildWindow() const {
    return nullptr;
}

} // namespace kx::app
