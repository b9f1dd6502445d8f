// Files reach the main window's document windows by what the library says they are: a template file the
// database kind, a data file the readings kind (or the database kind when no readings window opens);
// anything else, a directory included, is refused with 1892, and a vanished recent file leaves the list before
// the user is asked to locate it. The kinds here are small test windows registered for the test.
#include "app/AppSettings.h"
#include "app/ChildWindow.h"
#include "app/DeviceHandleHolder.h"
#include "app/LibraryApi.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/FileDialog.h"
#include "framework/FileDropTarget.h"
#include "framework/Menus.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/app/ProgramPlace.h"
#include "tools/ThermometerPeer.h"
#include "tools/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kx::app::ChildWindow;
using kx::app::DocumentKind;
using kx::app::TfrmMain;

constexpr uint16_t kPort = 58;
constexpr uint32_t kDeviceType = 7;

// A document window that opens or not, as its kind's maker decides.
class TestDocument : public ChildWindow {
public:
    TestDocument(kx::fw::Component* owner, const std::string& path, bool opens)
        : ChildWindow(owner, kx::app::ChildWindowClass::kReadings) {
        SetFileName(path);
        SetOpened(opens);
    }
};

struct MadeDocument {
    DocumentKind kind;
    std::string path;
};

class ProgramDocuments : public testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<TfrmMain>(nullptr);
        ASSERT_FALSE(main->StartupFailed()) << testing::PrintToString(place.BoxTexts());
        kx::fw::SetMainForm(main.get());
        main->Show();
        for (const DocumentKind kind : {DocumentKind::kDatabase, DocumentKind::kReadings}) {
            saved.push_back(kx::app::RegisterChildWindowKind(
                kind, [this, kind](TfrmMain& owner, const std::string& path) -> ChildWindow* {
                    made.push_back({kind, path});
                    const bool opens = kind == DocumentKind::kDatabase ? databaseOpens : readingsOpens;
                    return new TestDocument(&owner, path, opens);
                }));
        }
    }

    void TearDown() override {
        kx::app::RegisterChildWindowKind(DocumentKind::kDatabase, saved.size() > 0 ? saved[0] : nullptr);
        kx::app::RegisterChildWindowKind(DocumentKind::kReadings, saved.size() > 1 ? saved[1] : nullptr);
        kx::fw::SetMainForm(nullptr);
        main.reset();
    }

    // A template file, as the library saves a new template.
    std::string MakeTemplateFile() {
        const std::string path = place.File("walk-in.kxt");
        kx::app::DeviceHandleHolder made(kx::app::LibCreateTemplate(nullptr));
        EXPECT_NE(made.Handle(), nullptr);
        EXPECT_EQ(kx::app::LibraryApi()->SaveFile(made.Handle(), path.c_str(), nullptr, 1, 0), 1)
            << std::hex << kx::app::LibGetLastError(made.Handle());
        return path;
    }

    // A data file: the readings of the simulated thermometer, downloaded and saved by the library.
    std::string MakeDataFile() {
        kx::tools::ThermometerScenario scenario;
        scenario.linkWord = 0x3C5A;
        scenario.firmwareMinor = 20;
        const int64_t first = kx::tools::ThermometerSeconds({2024, 6, 1, 8, 0, 0});
        for (int i = 0; i < 3; ++i) {
            scenario.readings.push_back({1, 1, 0, static_cast<int16_t>(380 + 7 * i), first + 900 * i, 0});
        }
        kx::tools::ThermometerPeer peer(scenario);
        peer.Start();
        EXPECT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort),
                                                                           peer.DevicePath()));
        const kx::app::LibraryFunctionTable& api = *kx::app::LibraryApi();
        kx::app::DeviceHandleHolder device(kx::app::LibCreateDeviceEx(nullptr));
        EXPECT_EQ(kx::app::LibInitSerialConnection(device.Handle(), kPort, nullptr, 0), 1);
        const uint32_t order[] = {kDeviceType};
        EXPECT_EQ(api.SetIdentifyOrder(device.Handle(), order, 1), 1);
        for (const uint32_t group : {1u, 4u, 2u}) {
            uint32_t size = 0;
            uint32_t count = 0;
            EXPECT_EQ(kx::app::LibGetExtendedInfo(device.Handle(), kDeviceType, group, 1, nullptr, 0, &size, &count, 0),
                      1)
                << group << " " << std::hex << kx::app::LibGetLastError(device.Handle());
            std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
            uint32_t used = 0;
            EXPECT_EQ(kx::app::LibGetExtendedInfo(device.Handle(), kDeviceType, group, 1, buffer.data(), size, &used,
                                                  &count, 0),
                      1);
        }
        const std::string path = place.File("dairy.kxd");
        EXPECT_EQ(api.SaveFile(device.Handle(), path.c_str(), nullptr, 1, 0), 1)
            << std::hex << kx::app::LibGetLastError(device.Handle());
        return path;
    }

    std::vector<std::string> RecentFiles() { return *main->GetSettings().RecentFiles(); }

    kx::test::ProgramPlace place;
    std::unique_ptr<TfrmMain> main;
    std::vector<kx::app::ChildWindowMaker> saved;
    std::vector<MadeDocument> made;
    bool databaseOpens = true;
    bool readingsOpens = true;
};

TEST_F(ProgramDocuments, CommandLineFilesReachTheirKinds) {
    const std::string templateFile = MakeTemplateFile();
    const std::string dataFile = MakeDataFile();
    main->OpenCommandLineFiles({templateFile, place.File("no-such.kxd"), dataFile});

    ASSERT_EQ(made.size(), 2u) << "the name that does not exist is skipped";
    EXPECT_EQ(made[0].kind, DocumentKind::kDatabase);
    EXPECT_EQ(made[0].path, templateFile);
    EXPECT_EQ(made[1].kind, DocumentKind::kReadings);
    EXPECT_EQ(made[1].path, dataFile);
    EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(main->ChildWindows().size(), 2u);
    EXPECT_EQ(RecentFiles(), (std::vector<std::string>{dataFile, templateFile}));

    // A data file whose readings window does not open goes to the database kind; the window that did not
    // open is gone. (The file's first window goes first: an open file is not opened twice.)
    for (ChildWindow* child : main->ChildWindows()) {
        if (child->FileName() == dataFile) {
            delete child;
        }
    }
    readingsOpens = false;
    made.clear();
    EXPECT_TRUE(main->OpenDocument(dataFile, false));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].kind, DocumentKind::kReadings);
    EXPECT_EQ(made[1].kind, DocumentKind::kDatabase);
    EXPECT_EQ(main->ChildWindows().size(), 2u);

    // A kind that opens nothing (no window class registered) refuses the file as not of the program's.
    for (ChildWindow* child : main->ChildWindows()) {
        delete child;
    }
    kx::app::RegisterChildWindowKind(DocumentKind::kDatabase, nullptr);
    EXPECT_FALSE(main->OpenDocument(templateFile, false));
    EXPECT_EQ(place.BoxTexts(), (std::vector<std::string>{"The file \"" + templateFile +
                                                          "\" is not a valid Kestralogix format file, and cannot be "
                                                          "opened."}));

    // While a device operation runs nothing is opened and nothing asked.
    place.boxes.clear();
    made.clear();
    main->EnterBusy();
    EXPECT_FALSE(main->OpenDocument(dataFile, false));
    main->LeaveBusy();
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(place.boxes.empty());
}

// A named pipe with no writer is refused at once too: nothing waits for a writer to come.
TEST_F(ProgramDocuments, OtherFilesAndDirectoriesAreRefused) {
    const std::string text = place.File("notes.kxd");
    std::ofstream(text) << "plain text, not a data file";
    const std::string pipe = place.File("pipe.kxd");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {text, place.Settings().Path(), place.File("gone.kxt"), pipe}) {
        SCOPED_TRACE(path);
        place.boxes.clear();
        EXPECT_FALSE(main->OpenDocument(path, false));
        ASSERT_EQ(place.boxes.size(), 1u);
        EXPECT_EQ(place.boxes[0].text,
                  "The file \"" + path + "\" is not a valid Kestralogix format file, and cannot be opened.");
        EXPECT_EQ(place.boxes[0].flags, kx::fw::MB_OK | kx::fw::MB_ICONERROR);
    }
    EXPECT_TRUE(made.empty());

    // From the command line, and as a recent file (which exists, so it is no vanished one).
    place.boxes.clear();
    main->OpenCommandLineFiles({pipe});
    main->GetSettings().AddRecentFile(pipe);
    EXPECT_FALSE(main->OpenDocument(pipe, true));
    EXPECT_EQ(place.BoxTexts(),
              std::vector<std::string>(2, "The file \"" + pipe +
                                              "\" is not a valid Kestralogix format file, and cannot be opened."));
}

// A recent file that is gone leaves the list before the question, whatever the answer; Yes lets the user
// pick the file in the open dialog, which then opens without the question.
TEST_F(ProgramDocuments, AVanishedRecentFileIsRemovedBeforeTheQuestion) {
    const std::string templateFile = MakeTemplateFile();
    const std::string gone = place.File("gone.kxt");
    for (const int answer : {kx::fw::IDNO, kx::fw::IDYES}) {
        SCOPED_TRACE(answer == kx::fw::IDYES ? "Yes" : "No");
        main->GetSettings().AddRecentFile(gone);
        ASSERT_EQ(RecentFiles().front(), gone);
        place.boxes.clear();
        made.clear();
        std::vector<std::string> listWhenAsked;
        place.boxHook = [&](const kx::test::RecordedBox&) {
            listWhenAsked = RecentFiles();
            return answer;
        };
        std::string filterSeen;
        const kx::fw::FileDialogHandler previous =
            kx::fw::SetFileDialogHandlerForTests([&](kx::fw::FileDialogSession& session) {
                filterSeen = session.Dialog().Filters.empty() ? "" : session.Dialog().Filters.front().pattern;
                session.TypeName(templateFile);
                session.Accept();
            });
        const bool opened = main->OpenDocument(gone, true);
        kx::fw::SetFileDialogHandlerForTests(previous);
        place.boxHook = nullptr;

        ASSERT_EQ(place.boxes.size(), 1u);
        EXPECT_EQ(place.boxes[0].text,
                  "The file \"" + gone + "\" was moved or removed.  Do you want to try to locate the file yourself?");
        EXPECT_EQ(place.boxes[0].flags, kx::fw::MB_YESNO | kx::fw::MB_ICONERROR);
        EXPECT_EQ(std::count(listWhenAsked.begin(), listWhenAsked.end(), gone), 0);
        if (answer == kx::fw::IDNO) {
            EXPECT_FALSE(opened);
            EXPECT_TRUE(made.empty());
        } else {
            EXPECT_EQ(filterSeen, "*.kxd;*.kxt");
            EXPECT_TRUE(opened);
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].path, templateFile);
        }
    }
}

// A file that a window shows already is not opened a second time, whichever way it comes (File Open, the
// recent files, a drop, the command line, or a name that spells the same file another way): its window comes
// to the front instead.
TEST_F(ProgramDocuments, AFileAlreadyOpenBringsItsWindowToTheFront) {
    const std::string dataFile = MakeDataFile();
    const std::string templateFile = MakeTemplateFile();
    ASSERT_TRUE(main->OpenDocument(dataFile, false));
    ASSERT_TRUE(main->OpenDocument(templateFile, false));
    ASSERT_EQ(made.size(), 2u);
    std::map<std::string, ChildWindow*> windows;
    for (ChildWindow* child : main->ChildWindows()) {
        windows[child->FileName()] = child;
    }
    ASSERT_EQ(windows.size(), 2u);

    const auto chooseInFileMenu = [this](const std::string& path) {
        main->mitFile->Click();
        for (int i = 0; i < main->mitFile->Count(); ++i) {
            kx::fw::MenuItem* item = main->mitFile->Items(i);
            if (item->Caption().starts_with("&") && item->Caption().substr(item->Caption().find(' ') + 1) == path) {
                item->Click();
                return;
            }
        }
        ADD_FAILURE() << path << " is not among the recent files";
    };
    struct Route {
        const char* name;
        std::function<void(const std::string&)> open;
    };
    const Route routes[] = {
        {"File Open",
         [this](const std::string& path) {
             const kx::fw::FileDialogHandler previous =
                 kx::fw::SetFileDialogHandlerForTests([&path](kx::fw::FileDialogSession& session) {
                     session.TypeName(path);
                     session.Accept();
                 });
             main->mitFileOpen->Click();
             kx::fw::SetFileDialogHandlerForTests(previous);
         }},
        {"recent files", chooseInFileMenu},
        {"drop",
         [this](const std::string& path) {
             main->drfVindalux->OnDropFiles(main->drfVindalux, {path}, {10, 10});
         }},
        {"command line", [this](const std::string& path) { main->OpenCommandLineFiles({path}); }},
        {"another spelling",
         [this](const std::string& path) {
             const std::filesystem::path spelled =
                 std::filesystem::path(path).parent_path() / "." / std::filesystem::path(path).filename();
             EXPECT_TRUE(main->OpenDocument(spelled.string(), false));
         }},
    };
    for (const Route& route : routes) {
        for (const std::string& path : {dataFile, templateFile}) {
            SCOPED_TRACE(std::string(route.name) + " " + path);
            // The other window in front first.
            windows[path == dataFile ? templateFile : dataFile]->ActivateMDIChild();
            kx::fw::ProcessMessages();
            route.open(path);
            kx::fw::ProcessMessages();
            EXPECT_EQ(made.size(), 2u) << "a second window was made";
            EXPECT_EQ(main->ChildWindows().size(), 2u);
            EXPECT_EQ(main->ActiveChildWindow(), windows[path]);
            EXPECT_EQ(RecentFiles().front(), path);
        }
    }
    EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
}

} // namespace
