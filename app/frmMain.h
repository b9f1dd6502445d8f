#pragma once

#include "app/AppSettings.h"
#include "app/ChildWindow.h"
#include "app/MainWindowLink.h"
#include "app/PrintFile.h"
#include "framework/Form.h"
#include "kxapi32a.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
class FileDropTarget;
class MainMenu;
class MenuItem;
class PrinterSetupDialog;
class StatusBar;
class StatusPanel;
} // namespace kx::fw

namespace kx::platform {
class DynamicLibrary;
}

namespace kx::widgets {
class TZivController;
class TZivFormState;
class TZivRegistryStore;
class TZivSplashDialog;
} // namespace kx::widgets

// The main window: the one window the program makes by itself, the MDI parent of every document window. It
// loads and binds the device library, checks its version, reads the distributor file and the user settings,
// opens the files named on the command line, and owns what the document windows share: the library, the
// settings, the busy count of device operations with the progress bar in the status bar, and the flags that
// the library's progress callback reads.
namespace kx::app {

class DeviceHandleHolder;

// What the library's progress callback is handed as its caller's value: the address of the main window's
// context. The callback takes it only while the registry of live contexts knows it and its window is still
// in the framework's window table.
struct CallbackContext {
    fw::WindowHandle window = 0;
    class TfrmMain* form = nullptr;
    const void* application = nullptr;
};

// The library's progress callback: code 2 asks whether to try again (Yes answers 0, No 1), code 3 advances
// the progress bar by the value, code 5 enters the next progress level with the value as its range. Answers
// 1 (cancel) for an unusable context or a set cancel flag; otherwise it lets pending messages run once
// (except for code 2) and answers 0.
int32_t LibraryProgressCallback(uint32_t code, uintptr_t value, uintptr_t context);
// True while the number is the callback context of a main window that is alive.
bool IsLiveCallbackContext(uintptr_t context);

// The size-then-fill read of one group of extended information of the device held by Device (device type
// 7): Block receives the allocated, filled group (empty when the library gives a size of 0), Count the
// number of entries the library reports. False when the main window is closing or a library call failed
// (the failure is reported, unless closing).
bool GetExtendedInfoBlock(class TfrmMain& form, const DeviceHandleHolder& device, uint32_t group, uint32_t item,
                          std::vector<uint8_t>& block, uint32_t& count);

class TfrmMain : public fw::Form, public MainWindowLink {
public:
    // Flags.
    static constexpr uint8_t kFlagShowPercentage = 1u << 0;
    static constexpr uint8_t kFlagCancel = 1u << 1;
    static constexpr uint8_t kFlagClosing = 1u << 2;
    static constexpr uint8_t kFlagProgressShown = 1u << 3;

    static constexpr int kProgressLevels = 128;

    explicit TfrmMain(fw::Component* owner);
    ~TfrmMain() override;

    // The file the library is loaded from, by name (the dynamic loader searches the program's run path).
    static std::string GetLibraryFileName();
    // For tests: load another file in its place (empty: the real name again).
    static void SetLibraryFileNameForTests(const std::string& fileName);

    // MainWindowLink.
    bool IsClosing() const override { return (flags_ & kFlagClosing) != 0; }
    AppSettings& GetSettings() override { return settings_; }

    // True when start-up failed (a message was shown and the application is terminating).
    bool StartupFailed() const { return startupFailed_; }

    // --- Documents ---
    // Opens each named file that exists (the program's arguments after its name).
    void OpenCommandLineFiles(const std::vector<std::string>& arguments);
    // Opens a file in the window of its kind. AskToLocate is set only for a recent-files entry.
    bool OpenDocument(const std::string& path, bool askToLocate);
    // The document window that shows the file Path (by its name, or as the same file under another name) is
    // brought to the front: a file is open in one window only. False when no window shows it.
    bool ActivateOpenDocument(const std::string& path);
    bool ShowReadingsWindow(const std::string& path);
    bool ShowDatabaseWindow(const std::string& path);
    // The document windows in MDI order (the active first).
    std::vector<ChildWindow*> ChildWindows() const;
    ChildWindow* ActiveChildWindow() const;
    // The open filter built at start-up ("|"-separated pairs).
    const std::string& OpenFilter() const { return openFilter_; }

    // --- Device operations ---
    uint16_t BusyCount() const { return busyCount_; }
    uint8_t Flags() const { return flags_; }
    void EnterBusy();
    void LeaveBusy();
    // Prepares the callback context and the progress state before a device operation: LevelCount progress
    // levels; CancelQuestionId the message asked when the progress panel is clicked (0: none).
    void InitCallbackContext(uint32_t levelCount, uint32_t cancelQuestionId);
    // The value to give the library as the progress callback's caller value.
    uintptr_t CallbackContextValue() const { return reinterpret_cast<uintptr_t>(&callbackContext_); }
    // The library's steps: a level is one list of its blocks, its range the steps the list takes, weighed in
    // the bytes they move. The bar shows the steps done against all the steps expected, every level weighed by
    // its range, so that it follows the bytes on the line rather than the count of lists. The steps expected
    // are those announced so far and, while an operation has a plan (ExpectProgress), the plan's estimate of
    // those still to come; with a plan the bar never moves back.
    void AdvanceProgress(uint32_t amount);
    void EnterProgressLevel(uint32_t level, uint32_t range);
    void UpdateProgressPercent();
    double ProgressPercent() const { return percentage_; }
    // The plan of the device operation under way, once its instrument is found: Lists more lists of blocks,
    // each expected to weigh what the lists announced so far weigh on average, and one transfer of about
    // TransferSteps steps (0: none), such as the readings the instrument counts, whose list is the one
    // announced with at least half those steps. Called again, it adds to the plan.
    void ExpectProgress(uint32_t lists, uint64_t transferSteps = 0);
    // The operation is over: what was announced is all there was.
    void EndProgressPlan();

    // Connects the handle Device holds to the instrument on the user's serial port, with the program's
    // progress callback and context, and finds out which instrument answers there by reading its about record
    // (152 bytes) into About, and its settings record (74 bytes: what it holds) into Settings when given. The
    // library tries the device types one after the other, announcing each probe as a step that moves no data:
    // the search does not count on the progress bar, which stays where it was. False when a call fails
    // (nothing is reported).
    bool ConnectDevice(const DeviceHandleHolder& device, void* about, void* settings = nullptr);
    // Has the library forget the instrument the handle identified and find the one on the line afresh (the
    // same search, uncounted), reading its about record into About.
    bool IdentifyDeviceAgain(const DeviceHandleHolder& device, void* about);
    // The progress level the bar is in now, and how many levels it is divided into.
    uint32_t ProgressLevel() const { return currentLevel_; }
    uint32_t ProgressLevelCount() const { return levelCount_; }
    // Sets the cancel flag (the progress panel's question answered Yes does it).
    void RequestCancel() { flags_ |= kFlagCancel; }

    // Logs the user on to the device held by Device: with the given name and password first (when a name is
    // given), then without a user, then through the logon dialog (up to three rounds). Privileges receives
    // the user's privilege bits; Required the bits the task needs (0: any logon).
    bool LogOnToDevice(const DeviceHandleHolder& device, std::string& userName, std::string& password,
                       uint16_t& privileges, uint16_t required);
    // Runs the logon dialog for the instrument the about record (152 bytes) names. ShownName: the user name the
    // dialog starts with (the one typed in a refused round), the password then being the field to type in.
    bool RunLogonDialog(std::string& userName, std::string& password, const uint8_t* aboutRecord,
                        const std::string& shownName = {});
    // Before a database upload: when the instrument holds readings, asks to save them (1214) and saves them
    // to a data file the user names. False when the upload must not go on.
    bool SaveDeviceReadingsFirst(const DeviceHandleHolder& device);
    bool ProbeDeviceData(const DeviceHandleHolder& device);

    // The number the next new database is captioned with ("New Database 1", "New Database 2", ...).
    uint16_t NextNewDatabaseNumber() { return ++newDatabaseCount_; }

    // --- Menu ---
    // Forwards an Edit command to the active database editor.
    void ForwardEditCommand(uint16_t code);

    // --- Components (made in code, in this order) ---
    fw::MainMenu* mnuMain = nullptr;
    fw::MenuItem* mitFile = nullptr;
    fw::MenuItem* mitFileNew = nullptr;
    fw::MenuItem* mitFileOpen = nullptr;
    fw::MenuItem* mitFileSave = nullptr;
    fw::MenuItem* mitFileSaveAs = nullptr;
    fw::MenuItem* mitFileSep1 = nullptr;
    fw::MenuItem* mitFilePrint = nullptr;
    fw::MenuItem* mitFilePrintSetup = nullptr;
    fw::MenuItem* mitFileSep2 = nullptr; // the separator before the recent files and Exit
    fw::MenuItem* mitFileExit = nullptr;
    fw::MenuItem* mitEdit = nullptr;
    fw::MenuItem* mitEditUndo = nullptr; // hidden, disabled
    fw::MenuItem* mitEditNew = nullptr;
    fw::MenuItem* mitEditNewProduct = nullptr;
    fw::MenuItem* mitEditNewLocation = nullptr;
    fw::MenuItem* mitCorrectiveAction = nullptr;
    fw::MenuItem* mitEditNewUser = nullptr;
    fw::MenuItem* mitEditDelete = nullptr;
    fw::MenuItem* mitEditMoveUp = nullptr;
    fw::MenuItem* mitEditMoveDown = nullptr;
    fw::MenuItem* mitEditCut = nullptr; // hidden
    fw::MenuItem* mitEditCopy = nullptr;
    fw::MenuItem* mitEditPaste = nullptr; // hidden
    fw::MenuItem* mitEditSelectAll = nullptr;
    fw::MenuItem* mitEditInvertSelection = nullptr;
    fw::MenuItem* mitEditOptions = nullptr;
    fw::MenuItem* mitLogger = nullptr;
    fw::MenuItem* mitGetReadings = nullptr;
    fw::MenuItem* mitGetDatabase = nullptr;
    fw::MenuItem* mitSetDatabase = nullptr;
    fw::MenuItem* mitWindow = nullptr;
    fw::MenuItem* mitWindowNew = nullptr; // hidden
    fw::MenuItem* mitWindowClose = nullptr;
    fw::MenuItem* mitWindowCloseAll = nullptr;
    fw::MenuItem* mitWindowCascade = nullptr;
    fw::MenuItem* mitWindowTileHorizontally = nullptr;
    fw::MenuItem* mitWindowTileVertically = nullptr;
    fw::MenuItem* mitWindowArrangeAll = nullptr;
    fw::MenuItem* mitHelp = nullptr;
    fw::MenuItem* mitAbout = nullptr;
    fw::StatusBar* StatusBar1 = nullptr;
    widgets::TZivController* ZivController1 = nullptr;
    widgets::TZivSplashDialog* splVindalux = nullptr;
    widgets::TZivRegistryStore* regVindalux = nullptr;
    fw::FileDropTarget* drfVindalux = nullptr;
    fw::PrinterSetupDialog* dlgPrinterSetup = nullptr;
    widgets::TZivFormState* fstMain = nullptr;

    // The program's version (major, minor, release, build) and the product names of the program and library.
    const std::array<uint16_t, 4>& ApplicationVersion() const { return applicationVersion_; }
    const std::string& ProductName() const { return productName_; }
    const std::string& LibraryProductName() const { return libraryProductName_; }
    // The distributor record read at start-up (null when it could not be read).
    const uint8_t* DistributorRecord() const { return distributor_.get(); }
    const std::array<uint16_t, 2>& TemplateValues() const { return templateValues_; }

private:
    // Start-up and shutdown (frmMainStartup.cpp).
    void FormCreate(fw::Object* sender);
    void FormCloseQuery(fw::Object* sender, bool& canClose);
    void FormClose(fw::Object* sender, fw::CloseAction& action);
    void FormDestroy(fw::Object* sender);
    void fstMainSaveState(fw::Object* sender);
    void fstMainRestoreState(fw::Object* sender);
    void splVindaluxClick(fw::Object* sender);
    void ReadTemplateValues();
    void BuildOpenFilter();
    // Makes a child of a kind for a path and shows it, as ShowReadingsWindow and ShowDatabaseWindow do.
    bool ShowChildWindow(DocumentKind kind, const std::string& path);
    // The window state a new document window takes when it is the only one: the state the settings keep.
    void ApplyDefaultChildState(ChildWindow& child);

    // Status bar and progress (frmMainProgress.cpp).
    void BuildStatusBar();
    void DrawPanel(fw::StatusBar* bar, fw::StatusPanel& panel, const fw::Rect& rect);
    void StatusBarMouseUp(fw::Object* sender, fw::MouseButton button, fw::ShiftState shift, int x, int y);

    // The menu and its commands (frmMainMenu.cpp).
    void BuildMainMenu();
    void mitFileClick(fw::Object* sender);
    void mitFileNewClick(fw::Object* sender);
    void mitFileOpenClick(fw::Object* sender);
    void mitFileSaveClick(fw::Object* sender);
    void mitFileSaveAsClick(fw::Object* sender);
    void mitFilePrintClick(fw::Object* sender);
    void mitFilePrintSetupClick(fw::Object* sender);
    void mitFileExitClick(fw::Object* sender);
    void mitEditClick(fw::Object* sender);
    void mitEditNewClick(fw::Object* sender);
    void mitEditNewProductClick(fw::Object* sender);
    void mitEditNewLocationClick(fw::Object* sender);
    void mitCorrectiveActionClick(fw::Object* sender);
    void mitEditNewUserClick(fw::Object* sender);
    void mitEditDeleteClick(fw::Object* sender);
    void mitEditMoveUpClick(fw::Object* sender);
    void mitEditMoveDownClick(fw::Object* sender);
    void mitEditCopyClick(fw::Object* sender);
    void mitEditPasteClick(fw::Object* sender);
    void mitEditSelectAllClick(fw::Object* sender);
    void mitEditInvertSelectionClick(fw::Object* sender);
    void mitDefaultSettingsClick(fw::Object* sender);
    void mitLoggerClick(fw::Object* sender);
    void mitGetReadingsClick(fw::Object* sender);
    void mitGetDatabaseClick(fw::Object* sender);
    void mitSetDatabaseClick(fw::Object* sender);
    void mitWindowClick(fw::Object* sender);
    void mitWindowCloseClick(fw::Object* sender);
    void mitWindowCloseAllClick(fw::Object* sender);
    void mitWindowCascadeClick(fw::Object* sender);
    void mitWindowTileHorizontallyClick(fw::Object* sender);
    void mitWindowTileVerticallyClick(fw::Object* sender);
    void mitWindowArrangeAllClick(fw::Object* sender);
    void OnWindowListClick(fw::Object* sender);
    void OnMoreWindowsClick(fw::Object* sender);
    void mruFilesClick(fw::Object* sender);
    void mitAboutClick(fw::Object* sender);
    void drfVindaluxDropFiles(fw::Object* sender, const std::vector<std::string>& files, fw::Point point);
    void AddRecentFileMenuItems(const std::string& name, int index);
    void AddWindowMenuItems(const std::string& caption, ChildWindow* child, int number);
    // Runs a Logger command that makes a child for the attached instrument (Get Readings, Get Database).
    void RunDeviceWindowCommand(DocumentKind kind);

    // Items the File and Window menus add while they open (freed when the menus are rebuilt).
    std::vector<fw::MenuItem*> recentFileItems_;
    std::vector<fw::MenuItem*> windowListItems_;
    std::vector<ChildWindow*> windowListChildren_;

    std::unique_ptr<platform::DynamicLibrary> libraryModule_;
    uint16_t busyCount_ = 0;
    uint8_t flags_ = kFlagShowPercentage;
    CallbackContext callbackContext_;
    KxDllVersionInfo libraryVersion_{};
    std::array<uint16_t, 2> templateValues_{};
    std::array<uint16_t, 4> applicationVersion_{};
    std::unique_ptr<uint8_t[]> distributor_;
    std::string productName_;
    std::string libraryProductName_;
    AppSettings settings_;
    bool startupFailed_ = false;
    bool libraryBound_ = false;
    uint16_t newDatabaseCount_ = 0;

    // Progress state.
    double percentage_ = 0.0;
    uint32_t cancelQuestionId_ = 0;
    uint32_t levelCount_ = 0;
    uint32_t currentLevel_ = 0;
    std::array<uint32_t, kProgressLevels> positions_{};
    std::array<uint32_t, kProgressLevels> ranges_{};
    // The ranges of the levels left behind, summed (each counts as complete).
    uint64_t completedSteps_ = 0;
    // While the library searches for the instrument, its steps do not count.
    bool searching_ = false;
    // The levels entered since the operation began, apart from the planned transfer: how many, and their
    // ranges summed (what an expected list weighs is their mean).
    uint32_t typicalLists_ = 0;
    uint64_t typicalSteps_ = 0;
    // The plan (ExpectProgress): lists still expected, the transfer's steps and whether its list is still to
    // come, and the lowest percentage the bar may show (what it showed last).
    bool planned_ = false;
    uint32_t plannedLists_ = 0;
    uint64_t transferSteps_ = 0;
    bool transferToCome_ = false;
    double progressFloor_ = 0.0;

    std::string openFilter_;
    // A print into a PDF file asks for the file with the program's save dialog while the window lives.
    PrintFileChooserScope printFileChooser_;

    // Keeps the callback context in the registry of live contexts while the window lives (frmMainProgress.cpp);
    // declared last, so it leaves the registry before anything else of the window goes.
    struct CallbackContextRegistration {
        const void* context = nullptr;
        ~CallbackContextRegistration();
    };
    CallbackContextRegistration contextRegistration_;
};

// Raises the main window's busy count for its life (a device command's run, or a few library calls) and
// lowers it however that ends.
class BusyScope {
public:
    explicit BusyScope(TfrmMain& form) : form_(form) { form_.EnterBusy(); }
    ~BusyScope() { form_.LeaveBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TfrmMain& form_;
};

} // namespace kx::app
