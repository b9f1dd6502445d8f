#include "app/frmMain.h"

#include "app/AppGlobals.h"
#include "app/DeviceHandleHolder.h"
#include "app/DistributorInfo.h"
#include "app/FileDialogs.h"
#include "app/LibraryApi.h"
#include "app/LibraryErrors.h"
#include "app/SplashPicture.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/dialogs/ZivSplashDialog.h"
#include "app/widgets/storage/ZivFormState.h"
#include "app/widgets/storage/ZivStores.h"
#include "framework/Application.h"
#include "framework/FileDropTarget.h"
#include "framework/Format.h"
#include "framework/Image.h"
#include "framework/Menus.h"
#include "framework/PrinterSetupDialog.h"
#include "framework/Screen.h"
#include "framework/StatusBar.h"
#include "framework/Text.h"
#include "platform/DynamicLibrary.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#ifndef KX_PROGRAM_VERSION_MAJOR
#define KX_PROGRAM_VERSION_MAJOR 0
#define KX_PROGRAM_VERSION_MINOR 0
#define KX_PROGRAM_VERSION_RELEASE 0
#endif
#ifndef KX_PROGRAM_VERSION_BUILD
#define KX_PROGRAM_VERSION_BUILD 0
#endif

namespace kx::app {

namespace {

// The first size, while no window state is saved: a readings window (830 x 400, its columns at their default
// widths) fits whole in the area for document windows. Never more than the primary monitor's work area.
constexpr int kMainWidth = 870;
constexpr int kMainHeight = 480;
constexpr int kSplashDelayMs = 2500;
constexpr const char* kLibraryFileName = "libKXAPI32A.so";
constexpr const char* kProductName = "Kestralogix";
constexpr const char* kSettingsKey = "Software\\Plexanova\\Kestralogix";
constexpr size_t kLibraryFileNameLimit = 255;
// What the status bar says when the window is closed while a device operation runs.
constexpr uint32_t kStaysWhileBusyText = 1115;

// The file attributes record: u32 size, then the file kind code at byte 8 (low word 1 for the library's own
// files, the high word telling a data file from a template file).
constexpr uint32_t kFileAttributesSize = 16;
constexpr uint16_t kLibraryFileCode = 1;
constexpr uint16_t kDataFileFormat = 0x10;
constexpr uint16_t kTemplateFileFormat = 0x20;

// The template information record read at start-up.
constexpr uint32_t kTemplateInfoSize = 40;

std::string& LibraryFileNameOverride() {
    static std::string name;
    return name;
}

uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

uint16_t ReadU16(const uint8_t* bytes) {
    uint16_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The splash goes first: it stays on top and sits at the centre of the screen, where it would hide the
// message box until its time ran out.
void ShowStartupError(widgets::TZivSplashDialog* splash, const std::string& text) {
    splash->Close();
    fw::MessageBox(text, LoadResourceString(1901), fw::MB_OK | fw::MB_ICONERROR);
}

// A product name for the library: its file name without folder, "lib" prefix and ".so" suffix (the shared
// object carries no version resource to read one from).
std::string LibraryProductNameOf(const std::string& filePath) {
    std::string name = filePath.substr(filePath.find_last_of('/') + 1);
    if (name.rfind("lib", 0) == 0) {
        name.erase(0, 3);
    }
    const size_t suffix = name.find(".so");
    if (suffix != std::string::npos) {
        name.erase(suffix);
    }
    return name;
}

} // namespace

TfrmMain::TfrmMain(fw::Component* owner) : fw::Form(owner) {
    // The callback context first points at nothing; the progress code fills it in.
    callbackContext_ = {};

    BeginLoading();
    SetName("frmMain");
    SetCaption(LoadResourceString(1901));
    SetStyle(fw::FormStyle::fsMDIForm);
    SetPosition(fw::FormPosition::poScreenCenter);
    int width = kMainWidth;
    int height = kMainHeight;
    if (fw::Screen::MonitorCount() > 0) {
        const fw::Rect work = fw::Screen::Monitor(0).WorkArea;
        width = work.Width() > 0 ? std::min(width, work.Width()) : width;
        height = work.Height() > 0 ? std::min(height, work.Height()) : height;
    }
    SetBounds(Left(), Top(), width, height);
    // The form's own handlers are in place before the components that hook them (the splash and the form
    // state pass the calls on to them).
    OnCreate = [this](fw::Object* sender) { FormCreate(sender); };
    OnCloseQuery = [this](fw::Object* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](fw::Object* sender, fw::CloseAction& action) { FormClose(sender, action); };
    OnDestroy = [this](fw::Object* sender) { FormDestroy(sender); };

    BuildMainMenu();
    BuildStatusBar();

    ZivController1 = fw::Create<widgets::TZivController>(this);
    ZivController1->SetName("ZivController1");

    splVindalux = fw::Create<widgets::TZivSplashDialog>(this);
    splVindalux->SetName("splVindalux");
    splVindalux->SetActive(true);
    splVindalux->SetDelay(kSplashDelayMs);
    splVindalux->SetStayOnTop(true);
    splVindalux->Placement().Position = widgets::TZivDialogPosition::mpCenter;
    splVindalux->OnClick = [this](fw::Object* sender) { splVindaluxClick(sender); };

    regVindalux = fw::Create<widgets::TZivRegistryStore>(this);
    regVindalux->SetName("regVindalux");
    regVindalux->SetRegistryRoot(widgets::TZivRegistryRoot::rrCurrentUser);

    drfVindalux = fw::Create<fw::FileDropTarget>(this);
    drfVindalux->SetName("drfVindalux");
    drfVindalux->OnDropFiles = [this](fw::Object* sender, const std::vector<std::string>& files, fw::Point point) {
        drfVindaluxDropFiles(sender, files, point);
    };

    dlgPrinterSetup = fw::Create<fw::PrinterSetupDialog>(this);
    dlgPrinterSetup->SetName("dlgPrinterSetup");

    fstMain = fw::Create<widgets::TZivFormState>(this);
    fstMain->SetName("fstMain");
    fstMain->SetStorage(regVindalux);
    fstMain->SetSection("MainForm");
    fstMain->OnSaveState = [this](fw::Object* sender) { fstMainSaveState(sender); };
    fstMain->OnRestoreState = [this](fw::Object* sender) { fstMainRestoreState(sender); };
    EndLoading();

    if (const std::unique_ptr<fw::Bitmap> splash = LoadProgramBitmap(kSplashBitmapId)) {
        fw::Picture picture;
        picture.SetGraphic(splash.get());
        splVindalux->SetHiResPicture(picture);
    }
    // The program's icon, which the document windows' captions show too.
    if (const std::unique_ptr<fw::Bitmap> icon = LoadProgramBitmap(kProgramIconId)) {
        SetIcon(*icon);
    }
    if (GetWindowState() != fw::WindowState::wsMaximized) {
        SetWindowState(fw::WindowState::wsNormal);
    }

    DoCreate();
}

TfrmMain::~TfrmMain() {
    // The destroy handler needs the members: it runs before they go.
    DoDestroy();
    // The clipboard is left as it is: what the user copied (readings for a spreadsheet, or another program's
    // text) stays there after the program ends.
    distributor_.reset();
    if (libraryModule_) {
        if (libraryBound_) {
            UnbindLibraryApi();
            libraryBound_ = false;
        }
        libraryModule_->Close();
        libraryModule_.reset();
    }
}

std::string TfrmMain::GetLibraryFileName() {
    const std::string& name = LibraryFileNameOverride();
    return name.empty() ? std::string(kLibraryFileName) : name;
}

void TfrmMain::SetLibraryFileNameForTests(const std::string& fileName) {
    LibraryFileNameOverride() = fileName;
}

void TfrmMain::FormCreate(fw::Object*) {
    // 1. The library, by name.
    const std::string libraryName = GetLibraryFileName();
    auto module = std::make_unique<platform::DynamicLibrary>();
    if (!module->Open(libraryName)) {
        fw::OutputDebugString(module->Error());
        startupFailed_ = true;
        fstMain->SetActive(false);
        ShowStartupError(splVindalux, fw::Format(LoadResourceString(1851), {fw::TextFromUtf8(libraryName)}));
        fw::TerminateApplication();
        return;
    }
    libraryModule_ = std::move(module);

    // 2-4. Its version, then the function table.
    bool failed = false;
    const LibraryVersionCheck check = CheckLibraryVersion(libraryModule_.get());
    libraryVersion_ = check.version;
    if (check.status == LibraryVersionStatus::kMissing) {
        failed = true;
        ShowStartupError(splVindalux, LoadResourceString(1854));
    } else if (check.status == LibraryVersionStatus::kRefused) {
        failed = true;
        ShowStartupError(splVindalux,
                         fw::Format(LoadResourceString(1853), {check.version.major, check.version.minor,
                                                               kRequiredLibraryMajor, kRequiredLibraryMinor}));
    } else if (!BindLibraryApi(libraryModule_.get())) {
        failed = true;
        ShowStartupError(splVindalux, LoadResourceString(1852));
    } else {
        libraryBound_ = true;
        BuildOpenFilter();
    }

    // 5. The distributor file beside the program, whatever the library gave.
    distributor_ = std::make_unique<uint8_t[]>(kDistributorRecordSize);
    std::memset(distributor_.get(), 0, kDistributorRecordSize);
    std::memcpy(distributor_.get(), &kDistributorRecordSize, sizeof kDistributorRecordSize);
    const std::string distributorPath = DistributorFilePath(fw::ProgramPath());
    if (!ReadDistributorInfo(distributorPath, distributor_.get())) {
        distributor_.reset();
        failed = true;
        ShowStartupError(splVindalux, fw::Format(LoadResourceString(1851), {fw::TextFromUtf8(distributorPath)}));
    }

    // 6.
    if (failed) {
        startupFailed_ = true;
        // Nothing of a start-up that failed is kept: the window's place is neither read nor written.
        fstMain->SetActive(false);
        fw::TerminateApplication();
        return;
    }

    // 7.
    SetCaption(LoadResourceString(1901));
    if (mitLogger) {
        mitLogger->SetCaption("&" + LoadResourceString(1901));
    }

    // 8. The names and the version.
    std::string libraryPath = libraryModule_->FilePath();
    if (libraryPath.size() > kLibraryFileNameLimit) {
        libraryPath.resize(kLibraryFileNameLimit);
    }
    libraryProductName_ = LibraryProductNameOf(libraryPath);
    productName_ = kProductName;
    applicationVersion_ = {KX_PROGRAM_VERSION_MAJOR, KX_PROGRAM_VERSION_MINOR, KX_PROGRAM_VERSION_RELEASE,
                           KX_PROGRAM_VERSION_BUILD};

    // 9. The Edit items got the command codes the database editor takes when the menu was built.

    // 10.
    ReadTemplateValues();

    // 11. The user's settings.
    regVindalux->SetKeyName(kSettingsKey);
    settings_.Load();
}

void TfrmMain::ReadTemplateValues() {
    DeviceHandleHolder holder(LibCreateTemplate(nullptr));
    // A failure is reported once, without the try-again question: nothing here would try again.
    if (!holder.Handle()) {
        splVindalux->Close();
        (void)ReportLibraryError(this, &holder, false);
        return;
    }
    uint8_t record[kTemplateInfoSize] = {};
    std::memcpy(record, &kTemplateInfoSize, sizeof kTemplateInfoSize);
    if (LibGetInfo(holder.Handle(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, record, 1) == 0) {
        splVindalux->Close();
        (void)ReportLibraryError(this, &holder, false);
        return;
    }
    templateValues_ = {ReadU16(record + 16), ReadU16(record + 14)};
}

void TfrmMain::BuildOpenFilter() {
    openFilter_ = fw::Format(LoadResourceString(1105), {"kxd", "kxt", "kxd", "kxt"}) + "|" +
                  fw::Format(LoadResourceString(1103), {"kxt", "kxt"}) + "|" +
                  fw::Format(LoadResourceString(1104), {"kxd", "kxd"}) + "|" + LoadResourceString(1106);
}

void TfrmMain::FormCloseQuery(fw::Object*, bool& canClose) {
    if (busyCount_ != 0) {
        // The status bar says why, and how to stop the operation, until the operation ends.
        canClose = false;
        if (StatusBar1 != nullptr && StatusBar1->PanelCount() > 1) {
            StatusBar1->Panels(1).SetText(LoadResourceString(kStaysWhileBusyText));
        }
        return;
    }
    if (!canClose) {
        return;
    }
    // Every document window is asked before any of them closes: one that refuses keeps the program open
    // and the others as they are. Those that agreed stay open with their changes, and their answer does not
    // carry over to a later close (a window answered No would otherwise drop the edits made after it).
    const std::vector<ChildWindow*> children = ChildWindows();
    for (size_t i = 0; i < children.size(); ++i) {
        if (!children[i]->CloseQuery()) {
            canClose = false;
            for (size_t agreed = 0; agreed < i; ++agreed) {
                children[agreed]->CloseAbandoned();
            }
            return;
        }
    }
}

void TfrmMain::FormClose(fw::Object*, fw::CloseAction&) {
    // The close goes ahead: running library calls are told to stop and no library error is shown any more.
    // The document windows are not closed one by one here: each has already agreed in the close query, and
    // closing one again would ask its question a second time; the destroy handler frees them all.
    flags_ |= kFlagClosing | kFlagCancel;
}

void TfrmMain::FormDestroy(fw::Object*) {
    // A document window may own others (a readings window its graphs), which go with it: each is freed
    // only while it still lives.
    std::vector<std::pair<ChildWindow*, uint64_t>> children;
    for (ChildWindow* child : ChildWindows()) {
        children.emplace_back(child, child->ObjectSerial());
    }
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (fw::IsLiveObject(child->first, child->second)) {
            delete child->first;
        }
    }
    // The settings of a start-up that failed were never read: writing them would put defaults over the
    // user's own.
    if (!startupFailed_) {
        settings_.Save();
    }
}

void TfrmMain::fstMainSaveState(fw::Object*) {
    if (GetWindowState() != fw::WindowState::wsMaximized) {
        SetWindowState(fw::WindowState::wsNormal);
    }
}

void TfrmMain::fstMainRestoreState(fw::Object*) {
    if (GetWindowState() != fw::WindowState::wsMaximized) {
        SetWindowState(fw::WindowState::wsNormal);
    }
}

void TfrmMain::splVindaluxClick(fw::Object*) {
    splVindalux->Close();
}

void TfrmMain::OpenCommandLineFiles(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (!argument.empty() && ::access(argument.c_str(), F_OK) == 0) {
            OpenDocument(argument, false);
        }
    }
}

bool TfrmMain::OpenDocument(const std::string& path, bool askToLocate) {
    // No library call may start inside one that is running (its progress lets messages through).
    if (busyCount_ != 0 || !libraryBound_) {
        return false;
    }
    if (ActivateOpenDocument(path)) {
        return true;
    }
    DocumentKind kind = DocumentKind::kUnknown;
    {
        DeviceHandleHolder device(LibCreateDeviceEx(nullptr));
        if (device.Handle()) {
            uint8_t attributes[kFileAttributesSize] = {};
            std::memcpy(attributes, &kFileAttributesSize, sizeof kFileAttributesSize);
            if (LibGetFileAttributes(device.Handle(), path.c_str(), attributes) != 0) {
                const uint32_t code = ReadU32(attributes + 8);
                if ((code & 0xFFFFu) == kLibraryFileCode) {
                    if ((code >> 16) == kDataFileFormat) {
                        kind = DocumentKind::kReadings;
                    } else if ((code >> 16) == kTemplateFileFormat) {
                        kind = DocumentKind::kDatabase;
                    }
                }
            }
        }
    }

    // A window class that tries the file and cannot open it has said why (the library's message about the
    // file): a second box calling the file no valid one would contradict that.
    const auto registered = [](DocumentKind windowKind) { return static_cast<bool>(ChildWindowMakerOf(windowKind)); };
    bool opened = false;
    bool windowTried = false;
    if (kind == DocumentKind::kDatabase) {
        windowTried = registered(kind);
        opened = ShowDatabaseWindow(path);
    } else if (kind == DocumentKind::kReadings) {
        windowTried = registered(kind) || registered(DocumentKind::kDatabase);
        // The database editor is tried only when the readings window declined without a word: after it has
        // told why it cannot open the file, a second window failing on the same file would say it again.
        const uint64_t boxesBefore = fw::MessageBoxCount();
        opened = ShowReadingsWindow(path) || (fw::MessageBoxCount() == boxesBefore && ShowDatabaseWindow(path));
    }
    if (opened) {
        return true;
    }
    if (windowTried) {
        return false;
    }

    // Without waiting: a named pipe with no writer or a terminal line would otherwise hold the open (and the
    // program) until something came along.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file >= 0) {
        ::close(file);
    }
    const std::string shownPath = fw::TextFromUtf8(path);
    if (askToLocate && file < 0) {
        // The entry goes whatever the answer: it names no file any more.
        settings_.RemoveRecentFile(settings_.IndexOfRecentFile(path));
        if (fw::MessageBox(fw::Format(LoadResourceString(1111), {shownPath}), LoadResourceString(1901),
                           fw::MB_YESNO | fw::MB_ICONERROR) == fw::IDYES) {
            std::string chosen;
            if (ShowOpenFileDialog(this, openFilter_, chosen) != 0 && !chosen.empty()) {
                return OpenDocument(chosen, false);
            }
        }
        return false;
    }
    fw::MessageBox(fw::Format(LoadResourceString(1892), {shownPath}), LoadResourceString(1901),
                   fw::MB_OK | fw::MB_ICONERROR);
    return false;
}

bool TfrmMain::ShowReadingsWindow(const std::string& path) {
    return ShowChildWindow(DocumentKind::kReadings, path);
}

bool TfrmMain::ShowDatabaseWindow(const std::string& path) {
    return ShowChildWindow(DocumentKind::kDatabase, path);
}

bool TfrmMain::ShowChildWindow(DocumentKind kind, const std::string& path) {
    const ChildWindowMaker& maker = ChildWindowMakerOf(kind);
    if (!maker) {
        return false;
    }
    ChildWindow* child = maker(*this, path);
    if (!child) {
        return false;
    }
    if (!child->Opened()) {
        delete child;
        return false;
    }
    ApplyDefaultChildState(*child);
    settings_.AddRecentFile(path);
    child->Show();
    return true;
}

void TfrmMain::ApplyDefaultChildState(ChildWindow& child) {
    // Only the first document window takes the state the settings keep; the others follow the MDI rules (a
    // maximised active window makes the new one maximised too).
    if (MDIChildCount() >= 2) {
        return;
    }
    const uint8_t state = settings_.DefaultChildState();
    child.SetWindowState(state <= static_cast<uint8_t>(fw::WindowState::wsMaximized)
                             ? static_cast<fw::WindowState>(state)
                             : fw::WindowState::wsNormal);
}

std::vector<ChildWindow*> TfrmMain::ChildWindows() const {
    std::vector<ChildWindow*> children;
    const int count = MDIChildCount();
    for (int i = 0; i < count; ++i) {
        if (auto* child = dynamic_cast<ChildWindow*>(MDIChildren(i))) {
            children.push_back(child);
        }
    }
    return children;
}

ChildWindow* TfrmMain::ActiveChildWindow() const {
    return dynamic_cast<ChildWindow*>(ActiveMDIChild());
}

} // namespace kx::app
