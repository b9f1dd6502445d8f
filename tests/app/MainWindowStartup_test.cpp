// The main window's start-up and shutdown against the real library and the stand-ins: what a good start-up
// brings up, which library or distributor file ends the program with which messages (and then writes no
// settings), and the close that asks every document window first.
#include "app/main/ChildWindow.h"
#include "app/main/SplashPicture.h"
#include "app/main/frmMain.h"
#include "app/shared/AppGlobals.h"
#include "app/shared/DistributorInfo.h"
#include "app/widgets/dialogs/ZivSplashDialog.h"
#include "framework/Application.h"
#include "framework/Image.h"
#include "framework/Screen.h"
#include "framework/Windows.h"
#include "tests/app/ProgramPlace.h"
#include "tests/app/StandInKxapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using kx::app::TfrmMain;
using kx::test::ProgramPlace;

std::string DistributorMessage(const std::string& path) {
    return "Unable to locate \"" + path + "\".  Unable to execute program.";
}

TEST(MainWindowStartup, TheRealLibraryStartsWithoutAMessage) {
    ProgramPlace place;
    auto main = std::make_unique<TfrmMain>(nullptr);
    EXPECT_FALSE(main->StartupFailed());
    EXPECT_TRUE(place.boxes.empty()) << place.BoxTexts().front();
    EXPECT_FALSE(kx::fw::ApplicationTerminated());

    EXPECT_EQ(main->Caption(), "Morvil Kestralogix");
    EXPECT_EQ(main->Style(), kx::fw::FormStyle::fsMDIForm);
    // The first size, within the screen's work area (the headless screen is only 800 pixels wide).
    const kx::fw::Rect work = kx::fw::Screen::Monitor(0).WorkArea;
    EXPECT_EQ(main->Width(), std::min(840, work.Width()));
    EXPECT_EQ(main->Height(), std::min(480, work.Height()));
    EXPECT_EQ(main->ApplicationVersion(), (std::array<uint16_t, 4>{2, 5, 44, 0}));
    EXPECT_EQ(main->ProductName(), "Kestralogix");
    EXPECT_EQ(main->LibraryProductName(), "KXAPI32A");
    ASSERT_NE(main->DistributorRecord(), nullptr);
    EXPECT_NE(main->DistributorRecord()[kx::app::kDistributorNameOffset], 0) << "the build's distributor name";
    EXPECT_EQ(main->Flags(), TfrmMain::kFlagShowPercentage);
    EXPECT_EQ(main->OpenFilter(), "Kestralogix files (*.kxd;*.kxt)|*.kxd;*.kxt|Template file (*.kxt)|*.kxt|"
                                  "Data file (*.kxd)|*.kxd|All files (*.*)|*.*");

    // The splash is up with the program's own picture, centred at 402 by 250, and a click closes it.
    kx::widgets::TZivfrmSplashDlg* splash = main->splVindalux->SplashForm();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->Width(), 402);
    EXPECT_EQ(splash->Height(), 250);
    EXPECT_EQ(splash->Image()->GetPicture().Width(), kx::app::kSplashPictureWidth);
    EXPECT_EQ(main->splVindalux->Delay(), 2500);
    // The picture, for a person to look at.
    const std::string shots = std::string(KX_TEST_BINARY_DIR) + "/screenshots/MainWindowStartup";
    std::filesystem::create_directories(shots);
    splash->Image()->GetPicture().Graphic()->SaveToFile(shots + "/splash.png");
    // The window carries the program's own icon (its document windows show it in their captions).
    EXPECT_EQ(main->Icon().Width(), kx::app::kProgramIconSize);
    main->Icon().SaveToFile(shots + "/icon.png");
    splash->Image()->PerformClick();
    for (int i = 0; i < 200 && main->splVindalux->SplashForm() != nullptr; ++i) {
        kx::fw::WaitMessage(10);
    }
    EXPECT_EQ(main->splVindalux->SplashForm(), nullptr);
}

// Versions 2.5 from build 44 are taken; older builds and other versions end the program naming the version
// found and the one required; without DllGetVersion or a bindable table the program cannot start either.
TEST(MainWindowStartup, LibraryVersionsAndTables) {
    struct Case {
        const char* name;
        const char* library;
        uint32_t major, minor, build;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"2.5.43", KX_STAND_IN_KXAPI, 2, 5, 43, {"Invalid DLL version 2.5 (must be 2.5).  Unable to execute program."}},
        {"2.6.50", KX_STAND_IN_KXAPI, 2, 6, 50, {"Invalid DLL version 2.6 (must be 2.5).  Unable to execute program."}},
        {"2.5.44", KX_STAND_IN_KXAPI, 2, 5, 44, {}},
        {"2.5.53", KX_STAND_IN_KXAPI, 2, 5, 53, {}},
        {"a name missing",
         KX_STAND_IN_KXAPI_NO_IDENTIFY_ORDER,
         2,
         5,
         53,
         {"Unable to initialize the API.  Unable to execute program."}},
        {"no DllGetVersion",
         KX_STAND_IN_KXAPI_NO_VERSION,
         2,
         5,
         53,
         {"Error initialising the API. Unable to execute program."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramPlace place;
        kx::test::StandInKxapi standIn(c.library);
        ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
        standIn.SetVersion(c.major, c.minor, c.build);
        TfrmMain::SetLibraryFileNameForTests(c.library);
        {
            TfrmMain main(nullptr);
            EXPECT_EQ(main.StartupFailed(), !c.messages.empty());
            EXPECT_EQ(place.BoxTexts(), c.messages);
            for (const kx::test::RecordedBox& box : place.boxes) {
                EXPECT_EQ(box.caption, "Morvil Kestralogix");
                EXPECT_EQ(box.flags, kx::fw::MB_OK | kx::fw::MB_ICONERROR);
            }
        }
        if (!c.messages.empty()) {
            EXPECT_TRUE(place.SettingsFiles().empty()) << "no settings after a failed start-up";
        }
    }
}

// A library that cannot make the template the start-up reads its two values from: the error is shown once,
// with OK alone (nothing would try again), and the program starts.
TEST(MainWindowStartup, AFailedTemplateReadIsReportedOnce) {
    ProgramPlace place;
    kx::test::StandInKxapi standIn(KX_STAND_IN_KXAPI);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    TfrmMain::SetLibraryFileNameForTests(KX_STAND_IN_KXAPI);
    standIn.SetCallResult(0);
    standIn.SetLastError(0x20000013);
    TfrmMain main(nullptr);
    EXPECT_FALSE(main.StartupFailed());
    ASSERT_EQ(place.boxes.size(), 1u);
    EXPECT_EQ(place.boxes[0].flags & 0x0F, kx::fw::MB_OK) << place.boxes[0].text;
    EXPECT_EQ(main.TemplateValues(), (std::array<uint16_t, 2>{0, 0}));
}

// The distributor file is read whatever the library gave: a refused library and a missing file give two
// messages, a good library and a missing file one; a missing library stops at its own message.
TEST(MainWindowStartup, MissingDistributorFileAndLibrary) {
    {
        SCOPED_TRACE("bad version, no distributor file");
        ProgramPlace place(false);
        kx::test::StandInKxapi standIn(KX_STAND_IN_KXAPI);
        standIn.SetVersionAnswer(1);
        TfrmMain::SetLibraryFileNameForTests(KX_STAND_IN_KXAPI);
        { TfrmMain main(nullptr); }
        EXPECT_EQ(place.BoxTexts(),
                  (std::vector<std::string>{"Invalid DLL version 0.0 (must be 2.5).  Unable to execute program.",
                                            DistributorMessage(place.DistributorPath())}));
        EXPECT_TRUE(place.SettingsFiles().empty());
    }
    {
        SCOPED_TRACE("the real library, no distributor file");
        ProgramPlace place(false);
        { TfrmMain main(nullptr); }
        EXPECT_EQ(place.BoxTexts(), (std::vector<std::string>{DistributorMessage(place.DistributorPath())}));
        EXPECT_TRUE(place.SettingsFiles().empty());
    }
    {
        SCOPED_TRACE("a damaged distributor file");
        ProgramPlace place;
        std::filesystem::resize_file(place.DistributorPath(), 100);
        { TfrmMain main(nullptr); }
        EXPECT_EQ(place.BoxTexts(), (std::vector<std::string>{DistributorMessage(place.DistributorPath())}));
    }
    {
        SCOPED_TRACE("no library");
        ProgramPlace place;
        TfrmMain::SetLibraryFileNameForTests("libKXAPI32A-not-there.so");
        {
            TfrmMain main(nullptr);
            EXPECT_TRUE(main.StartupFailed());
            EXPECT_TRUE(kx::fw::ApplicationTerminated());
        }
        EXPECT_EQ(place.BoxTexts(), (std::vector<std::string>{
                                        "Unable to locate \"libKXAPI32A-not-there.so\".  Unable to execute program."}));
        EXPECT_TRUE(place.SettingsFiles().empty());
    }
}

// Whether the splash window is up.
bool SplashShown() {
    for (const kx::fw::WindowHandle window : kx::fw::TopLevelWindows()) {
        auto* splash = dynamic_cast<kx::widgets::TZivfrmSplashDlg*>(kx::fw::FindControl(window));
        if (splash && splash->Visible()) {
            return true;
        }
    }
    return false;
}

// The splash stays on top at the centre of the screen: a start-up error takes it down before its box shows,
// or the box would hide under it until its time ran out. The handler lets messages run for a moment, as the
// box's own loop would.
TEST(MainWindowStartup, AStartupErrorIsNotHiddenByTheSplash) {
    ProgramPlace place(false);
    std::vector<bool> splashUnderBox;
    kx::fw::SetMessageBoxHandler([&](const std::string&, const std::string&, uint32_t) {
        for (int i = 0; i < 20 && SplashShown(); ++i) {
            kx::fw::WaitMessage(10);
        }
        splashUnderBox.push_back(SplashShown());
        return kx::fw::IDOK;
    });
    TfrmMain::SetLibraryFileNameForTests("libKXAPI32A-not-there.so");
    { TfrmMain main(nullptr); }
    TfrmMain::SetLibraryFileNameForTests({});
    { TfrmMain main(nullptr); }
    EXPECT_EQ(splashUnderBox, (std::vector<bool>{false, false})) << "no library; no distributor file";
}

// A document window of the tests: answers its close question as set.
class QueriedChild : public kx::app::ChildWindow {
public:
    QueriedChild(kx::fw::Component* owner, bool allowClose, int* asked)
        : ChildWindow(owner, kx::app::ChildWindowClass::kReadings) {
        OnCloseQuery = [allowClose, asked](kx::fw::Object*, bool& canClose) {
            ++*asked;
            canClose = allowClose;
        };
        SetOpened(true);
    }
};

// Closing the main window asks every document window; one refusal keeps everything open and sets no flag;
// a busy main window refuses without asking; a close that goes ahead sets the closing and cancel flags and
// saves the settings.
TEST(MainWindowStartup, CloseAsksEveryDocumentWindowFirst) {
    ProgramPlace place;
    TfrmMain main(nullptr);
    ASSERT_FALSE(main.StartupFailed());
    kx::fw::SetMainForm(&main);
    main.Show();
    int askedAllowing = 0;
    int askedRefusing = 0;
    auto* allowing = new QueriedChild(&main, true, &askedAllowing);
    allowing->Show();
    auto* refusing = new QueriedChild(&main, false, &askedRefusing);
    refusing->Show();
    ASSERT_EQ(main.ChildWindows().size(), 2u);
    allowing->SetCaption("Allowing");
    refusing->SetCaption("Refusing");
    main.Cascade();
    // The main window with its two document windows, for a person to look at.
    const std::string shots = std::string(KX_TEST_BINARY_DIR) + "/screenshots/MainWindowStartup";
    std::filesystem::create_directories(shots);
    main.Repaint();
    kx::fw::ProcessMessages();
    if (const auto picture = kx::fw::GrabWindow(main.Handle())) {
        picture->SaveToFile(shots + "/main-window.png");
    }

    EXPECT_FALSE(main.CloseQuery());
    EXPECT_EQ(askedRefusing, 1);
    EXPECT_EQ(main.Flags() & (TfrmMain::kFlagClosing | TfrmMain::kFlagCancel), 0);
    main.Close();
    EXPECT_TRUE(main.Visible());
    EXPECT_EQ(main.ChildWindows().size(), 2u);
    EXPECT_EQ(main.Flags() & (TfrmMain::kFlagClosing | TfrmMain::kFlagCancel), 0);

    main.EnterBusy();
    askedRefusing = 0;
    askedAllowing = 0;
    main.Close();
    EXPECT_EQ(askedRefusing + askedAllowing, 0) << "a busy window asks no one";
    EXPECT_EQ(main.Flags() & (TfrmMain::kFlagClosing | TfrmMain::kFlagCancel), 0);
    main.LeaveBusy();

    delete refusing;
    main.Close();
    EXPECT_EQ(askedAllowing, 1);
    EXPECT_EQ(main.Flags() & (TfrmMain::kFlagClosing | TfrmMain::kFlagCancel),
              TfrmMain::kFlagClosing | TfrmMain::kFlagCancel);
    kx::fw::SetMainForm(nullptr);
}

} // namespace
