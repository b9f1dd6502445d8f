// The program run whole in the test's process, as a user runs it with a thermometer on the desk: its own
// start-up with the real library and the build's distributor file, Edit > Options and Help > About through
// the menus, and the main window's device routines against the simulated thermometer on a pseudo-terminal:
// logging on with and without the logon dialog, a group read, the progress panel's cancel question during a
// read at the line's own pace, a silent instrument (given up, and tried again), a close refused while a read
// runs, and the readings saved to a data file before a database upload.
#include "app/AppGlobals.h"
#include "app/AppSettings.h"
#include "app/LibraryApi.h"
#include "app/dlgAbout.h"
#include "app/dlgLogon.h"
#include "app/dlgSettings.h"
#include "framework/Application.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/GlyphButton.h"
#include "framework/Label.h"
#include "framework/StatusBar.h"
#include "framework/Windows.h"
#include "platform/ByteOrder.h"
#include "tests/app/StandInKxapi.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserClicks.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kx::app {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGroupReadings = 2;
constexpr uint32_t kReadingsLayout = 2;
constexpr uint16_t kAllRights = 0xFFFF;
// How often the thermometer's link sends a request that goes unanswered before it asks to try again.
constexpr size_t kAttemptsBeforeAsking = 3;

class ProgramEndToEnd : public test::ProgramFixture {
protected:
    // The box the program shows for an error, with the program's name as its caption.
    void ExpectErrorBox(size_t index, const std::string& text) {
        ASSERT_LT(index, boxes.size()) << BoxTexts();
        EXPECT_EQ(boxes[index].text, text);
        EXPECT_EQ(boxes[index].caption, LoadResourceString(1901));
        EXPECT_EQ(boxes[index].flags, fw::MB_OK | fw::MB_ICONERROR);
    }

    // A scenario without users: the instrument takes a logon without a name.
    static tools::ThermometerScenario WithoutUsers(tools::ThermometerScenario scenario) {
        scenario.users.clear();
        return scenario;
    }

    // Logs on without a user, as a download does first.
    void LogOnAnonymously(DeviceHandleHolder& device) {
        std::string user;
        std::string password;
        uint16_t privileges = 0;
        ASSERT_TRUE(Main().LogOnToDevice(device, user, password, privileges, 1)) << BoxTexts() << ThermometerLog();
        ASSERT_EQ(privileges, kAllRights);
    }

    // Runs Action after DelayMs inside the next device operation (the progress callback lets it run).
    void During(int delayMs, std::function<void()> action) { QTimer::singleShot(delayMs, &timers_, std::move(action)); }

    // The memory reads the instrument has answered so far.
    size_t ReadRequests() {
        size_t count = 0;
        for (const tools::ThermometerLogEntry& entry : Thermometer().Log()) {
            count += entry.command == 0xD4 ? 1 : 0;
        }
        return count;
    }

    QObject timers_;
};

// ---- Start-up, Options and About ----

// With an empty settings folder the program comes up with the real library and the build's distributor
// file: no box, the main window shown with the program's name, the product names and version read, and the
// settings folder untouched until the program closes, when the user's settings are written.
TEST_F(ProgramEndToEnd, StartsWithTheRealLibraryAndClosesSavingTheSettings) {
    TfrmMain& main = StartProgram();
    Screenshot("started");
    EXPECT_FALSE(main.StartupFailed()) << BoxTexts();
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_TRUE(main.Visible());
    EXPECT_EQ(main.Caption(), LoadResourceString(1901));
    EXPECT_EQ(main.mitLogger->Caption(), "&" + LoadResourceString(1901));
    EXPECT_NE(main.DistributorRecord(), nullptr);
    EXPECT_EQ(platform::LoadLE32(main.DistributorRecord()), 780u);
    EXPECT_EQ(main.BusyCount(), 0);
    EXPECT_FALSE(main.OpenFilter().empty());
    EXPECT_EQ(main.ChildWindows().size(), 0u);

    EXPECT_EQ(CloseProgram(), 0);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_FALSE(fs::is_empty(settings_.Path())) << "the settings are written when the program closes";
}

// Edit > Options opens the Options dialog with the user's port (the simulator's terminal); Cancel changes
// nothing.
TEST_F(ProgramEndToEnd, EditOptionsShowsThePortOfTheThermometer) {
    StartThermometer(Scenario("program-kitchen.txt"));
    TfrmMain& main = StartProgram();
    bool answered = false;
    AnswerForm([&](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgSettings*>(&form);
        ASSERT_NE(dialog, nullptr) << form.Name();
        answered = true;
        EXPECT_EQ(dialog->Caption(), "Options");
        EXPECT_NE(dialog->cmbComPort->Text().find(Thermometer().DevicePath()), std::string::npos)
            << dialog->cmbComPort->Text();
        Screenshot("options", dialog->Handle());
        dialog->btnCancel->PerformClick();
    });
    ClickMenu(main.mitEditOptions);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(unansweredForms.empty());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(main.GetSettings().ComPort(), Port());
    EXPECT_FALSE(main.GetSettings().Changed());
}

// Help > About shows the program's version line and the distributor of the build's distributor file, with
// its web and mail links.
TEST_F(ProgramEndToEnd, HelpAboutShowsTheDistributorOfTheBuild) {
    TfrmMain& main = StartProgram();
    bool answered = false;
    AnswerForm([&](fw::Form& form) {
        auto* about = dynamic_cast<TdlgAbout*>(&form);
        ASSERT_NE(about, nullptr) << form.Name();
        answered = true;
        EXPECT_NE(about->lblVersionInfo->Caption().find("Version"), std::string::npos)
            << about->lblVersionInfo->Caption();
        // The build's file asks for the "Distributed by" form with the address.
        EXPECT_EQ(about->lblDistributedBy->Caption(), "Distributed by Plexanova Instruments");
        EXPECT_EQ(about->lblAddress->Caption(), "1 Example Road, Sampleton SP1 2AB, United Kingdom");
        EXPECT_EQ(about->WebLink(), "https://www.example.org/kestralogix");
        EXPECT_NE(about->MailLink().find("support@example.org"), std::string::npos) << about->MailLink();
        Screenshot("about", about->Handle());
        about->btnOK->PerformClick();
    });
    ClickMenu(main.mitAbout);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(unansweredForms.empty());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
}

// ---- Logging on ----

// An instrument without users takes the logon without a name: no dialog, every right.
TEST_F(ProgramEndToEnd, AnonymousLogonNeedsNoDialog) {
    StartThermometer(WithoutUsers(Scenario("program-kitchen.txt")));
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    std::string user;
    std::string password;
    uint16_t privileges = 0;
    EXPECT_TRUE(main.LogOnToDevice(device, user, password, privileges, 0x0001)) << BoxTexts() << ThermometerLog();
    EXPECT_EQ(privileges, kAllRights);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_TRUE(unansweredForms.empty());
    EXPECT_EQ(main.BusyCount(), 0);
    Screenshot("logged-on");
}

// An instrument with users refuses the logon without a name, so the logon dialog asks, naming the
// instrument by its serial number; a wrong password gives 1802 and the next round, three rounds at most,
// each after the first with the name typed before still in the dialog.
TEST_F(ProgramEndToEnd, TheLogonDialogTakesThreeRounds) {
    struct Round {
        const char* user; // null: Cancel
        const char* password;
    };
    struct Case {
        const char* name;
        std::vector<Round> rounds;
        bool loggedOn;
        size_t wrongPasswords;
    };
    const Case cases[] = {
        {"three wrong passwords", {{"Anna", "wrong"}, {"Anna", "Secret"}, {"Bert", "x"}}, false, 3},
        {"wrong, then right", {{"Anna", "wrong"}, {"  Anna ", " secret  "}}, true, 1},
        {"a name in another letter case", {{"aNNA", "secret"}}, true, 0},
        {"cancelled in the second round", {{"Carl", "secret"}, {nullptr, nullptr}}, false, 1},
    };
    StartThermometer(Scenario("program-kitchen.txt"));
    TfrmMain& main = StartProgram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseDevices();
        boxes.clear();
        DeviceHandleHolder& device = OpenDevice();
        int shown = 0;
        for (const Round& round : c.rounds) {
            AnswerForm([&, round](fw::Form& form) {
                auto* dialog = dynamic_cast<TdlgLogon*>(&form);
                ASSERT_NE(dialog, nullptr) << form.Name();
                ++shown;
                EXPECT_EQ(dialog->lblUnitSerialNum->Caption(), "1234-5678");
                // A refused round leaves the name typed in the dialog, and the password to type again.
                const char* typedBefore = shown > 1 ? c.rounds[static_cast<size_t>(shown) - 2].user : "";
                EXPECT_EQ(dialog->edtUserName->Text(), typedBefore);
                EXPECT_EQ(dialog->edtPassword->Text(), "");
                EXPECT_EQ(dialog->ActiveControl(), shown > 1 ? dialog->edtPassword : dialog->edtUserName);
                if (round.user == nullptr) {
                    dialog->btnCancel->PerformClick();
                    return;
                }
                dialog->edtUserName->SetText(round.user);
                dialog->edtPassword->SetText(round.password);
                if (shown == 1) {
                    Screenshot(std::string("logon-") + c.name, dialog->Handle());
                }
                dialog->btnOK->PerformClick();
            });
        }
        std::string user;
        std::string password;
        uint16_t privileges = 0;
        EXPECT_EQ(main.LogOnToDevice(device, user, password, privileges, 0x0001), c.loggedOn)
            << BoxTexts() << ThermometerLog();
        EXPECT_EQ(shown, static_cast<int>(c.rounds.size()));
        EXPECT_TRUE(unansweredForms.empty()) << "a fourth round was offered";
        unansweredForms.clear();
        ASSERT_EQ(boxes.size(), c.wrongPasswords) << BoxTexts();
        for (size_t i = 0; i < boxes.size(); ++i) {
            ExpectErrorBox(i, LoadResourceString(1802));
        }
        EXPECT_EQ(privileges, c.loggedOn ? kAllRights : 0);
        EXPECT_EQ(main.BusyCount(), 0);
    }
}

// The instrument stops answering while the logon dialog's name and password are checked: the library's
// question whether to try again, answered No, ends the log-on. No "Invalid user name or password." is shown
// for a password the instrument was never asked about, and no further round is offered.
TEST_F(ProgramEndToEnd, ALineLostDuringTheLogonIsNoWrongPassword) {
    StartThermometer(Scenario("program-kitchen.txt"));
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    AnswerForm([&](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgLogon*>(&form);
        ASSERT_NE(dialog, nullptr) << form.Name();
        dialog->edtUserName->SetText("Anna");
        dialog->edtPassword->SetText("secret");
        AddThermometerFault("fault * silence");
        dialog->btnOK->PerformClick();
    });
    AnswerBoxes({fw::IDNO});
    std::string user;
    std::string password;
    uint16_t privileges = 0;
    EXPECT_FALSE(main.LogOnToDevice(device, user, password, privileges, 0x0001));
    EXPECT_TRUE(unansweredForms.empty()) << "another round was offered";
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, LoadResourceString(8636) + " " + LoadResourceString(8600));
    EXPECT_EQ(privileges, 0);
    EXPECT_EQ(main.BusyCount(), 0);
}

// A user whose rights lack the task's gets 1803 naming the user as typed, trimmed on the right only, each
// round. The thermometer gives every user it logs on all rights, so a library that answers fewer stands in
// for it here (the stand-in grants right 1 to everyone).
TEST_F(ProgramEndToEnd, AUserWithoutTheRightGets1803InEachRound) {
    // Opened here first so that it answers as it does unset, whatever an earlier test set in it.
    test::StandInKxapi standIn(KX_STAND_IN_KXAPI);
    ASSERT_TRUE(standIn.IsLoaded()) << standIn.LoadError();
    TfrmMain::SetLibraryFileNameForTests(KX_STAND_IN_KXAPI);
    struct Restore {
        ~Restore() { TfrmMain::SetLibraryFileNameForTests(""); }
    } restore;
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();
    DeviceHandleHolder device(LibCreateDeviceEx(nullptr));
    ASSERT_NE(device.Handle(), nullptr);
    for (int round = 0; round < 3; ++round) {
        AnswerForm([](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgLogon*>(&form);
            ASSERT_NE(dialog, nullptr) << form.Name();
            dialog->edtUserName->SetText("  Anna  ");
            dialog->edtPassword->SetText("secret");
            dialog->btnOK->PerformClick();
        });
    }
    std::string user;
    std::string password;
    uint16_t privileges = 0;
    EXPECT_FALSE(main.LogOnToDevice(device, user, password, privileges, 0x0002));
    EXPECT_TRUE(unansweredForms.empty()) << "a fourth round was offered";
    ASSERT_EQ(boxes.size(), 3u) << BoxTexts();
    for (size_t i = 0; i < boxes.size(); ++i) {
        ExpectErrorBox(i, "The user   Anna does not have enough privileges to perform the required task.");
    }
    EXPECT_EQ(main.BusyCount(), 0);
    device.Reset();
    EXPECT_EQ(CloseProgram(), 0);
}

// ---- Reading from the instrument ----

// The size-then-fill read of the readings group: every reading of the scenario, no box.
TEST_F(ProgramEndToEnd, GetExtendedInfoBlockReadsTheReadings) {
    const tools::ThermometerScenario scenario = WithoutUsers(Scenario("program-kitchen.txt"));
    StartThermometer(scenario);
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    ASSERT_NO_FATAL_FAILURE(LogOnAnonymously(device));
    std::vector<uint8_t> block;
    uint32_t count = 0;
    main.InitCallbackContext(1, 1212);
    main.EnterBusy();
    EXPECT_TRUE(GetExtendedInfoBlock(main, device, kGroupReadings, kReadingsLayout, block, count))
        << BoxTexts() << ThermometerLog();
    main.LeaveBusy();
    EXPECT_EQ(count, scenario.readings.size());
    EXPECT_FALSE(block.empty());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(main.BusyCount(), 0);
    Screenshot("read");
}

// A click on the progress panel during a read at the line's own pace asks the read's cancel question; Yes
// ends the read, which had begun: the library's cancelled code is never shown and the busy count goes back
// to 0.
TEST_F(ProgramEndToEnd, AClickOnTheProgressPanelCancelsAPacedRead) {
    StartThermometer(WithoutUsers(Scenario("program-kitchen.txt")), true);
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    ASSERT_NO_FATAL_FAILURE(LogOnAnonymously(device));
    const size_t readsBefore = ReadRequests();

    boxHook = [](const test::RecordedBox& box) { return box.text == LoadResourceString(1212) ? fw::IDYES : 0; };
    bool clicked = false;
    During(600, [&] {
        Screenshot("reading");
        test::ClickStatusPanel(*Main().StatusBar1, 0); // the progress panel
        clicked = true;
    });
    std::vector<uint8_t> block;
    uint32_t count = 0;
    main.InitCallbackContext(1, 1212);
    main.EnterBusy();
    const bool read = GetExtendedInfoBlock(main, device, kGroupReadings, kReadingsLayout, block, count);
    main.LeaveBusy();
    EXPECT_TRUE(clicked) << "the read ended before the click";
    EXPECT_FALSE(read);
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, LoadResourceString(1212));
    EXPECT_EQ(boxes[0].flags, fw::MB_YESNO | fw::MB_ICONQUESTION);
    EXPECT_EQ(main.BusyCount(), 0);
    EXPECT_NE(main.Flags() & TfrmMain::kFlagCancel, 0);
    EXPECT_EQ(main.Flags() & TfrmMain::kFlagClosing, 0);
    EXPECT_GT(ReadRequests(), readsBefore) << "the read had begun";
    Screenshot("cancelled");
}

// A thermometer that stops answering: the callback asks whether to try again (8636 and 8600 joined by a
// space); No cancels the read, and nothing else is shown.
TEST_F(ProgramEndToEnd, ASilentInstrumentAsksToTryAgainAndNoCancels) {
    StartThermometer(WithoutUsers(Scenario("program-kitchen.txt")));
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    ASSERT_NO_FATAL_FAILURE(LogOnAnonymously(device));
    std::string error;
    const std::optional<tools::ThermometerScenario> silent = tools::ReadThermometerScenario("fault * silence", error);
    ASSERT_TRUE(silent.has_value()) << error;
    Thermometer().AddFault(silent->faults.at(0));

    const std::string question = LoadResourceString(8636) + " " + LoadResourceString(8600);
    AnswerBoxes({fw::IDNO});
    std::vector<uint8_t> block;
    uint32_t count = 0;
    main.InitCallbackContext(1, 1212);
    main.EnterBusy();
    EXPECT_FALSE(GetExtendedInfoBlock(main, device, kGroupReadings, kReadingsLayout, block, count));
    main.LeaveBusy();
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts() << ThermometerLog();
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].caption, LoadResourceString(1901));
    EXPECT_EQ(boxes[0].flags, fw::MB_YESNO | fw::MB_ICONQUESTION);
    EXPECT_EQ(main.BusyCount(), 0);
}

// The thermometer falls silent for every attempt at one request, then answers again: the callback asks
// whether to try again; Yes sends the request afresh and the read ends with every reading, nothing else shown.
TEST_F(ProgramEndToEnd, ASilentInstrumentThatComesBackIsReadAfterYes) {
    const tools::ThermometerScenario scenario = WithoutUsers(Scenario("program-kitchen.txt"));
    StartThermometer(scenario);
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    ASSERT_NO_FATAL_FAILURE(LogOnAnonymously(device));
    // The next memory read goes unanswered each time the link tries it; the one after the Yes is answered.
    const size_t readsBefore = ReadRequests();
    std::string faults;
    for (size_t n = 1; n <= kAttemptsBeforeAsking; ++n) {
        faults += "fault D4 " + std::to_string(readsBefore + n) + " silence\n";
    }
    std::string error;
    const std::optional<tools::ThermometerScenario> silent = tools::ReadThermometerScenario(faults, error);
    ASSERT_TRUE(silent.has_value()) << error;
    for (const tools::ThermometerFaultRule& rule : silent->faults) {
        Thermometer().AddFault(rule);
    }

    const std::string question = LoadResourceString(8636) + " " + LoadResourceString(8600);
    size_t unansweredWhenAsked = 0;
    boxHook = [&](const test::RecordedBox& box) {
        if (box.text != question) {
            return 0;
        }
        unansweredWhenAsked = ReadRequests() - readsBefore;
        return fw::IDYES;
    };
    std::vector<uint8_t> block;
    uint32_t count = 0;
    main.InitCallbackContext(1, 1212);
    main.EnterBusy();
    EXPECT_TRUE(GetExtendedInfoBlock(main, device, kGroupReadings, kReadingsLayout, block, count))
        << BoxTexts() << ThermometerLog();
    main.LeaveBusy();
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts() << ThermometerLog();
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].flags, fw::MB_YESNO | fw::MB_ICONQUESTION);
    EXPECT_EQ(unansweredWhenAsked, kAttemptsBeforeAsking) << ThermometerLog();
    EXPECT_GT(ReadRequests(), readsBefore + kAttemptsBeforeAsking) << "the request was sent again";
    EXPECT_EQ(count, scenario.readings.size());
    EXPECT_EQ(main.Flags() & TfrmMain::kFlagCancel, 0);
    EXPECT_EQ(main.BusyCount(), 0);
}

// The user closes the main window while a read runs: the close is refused and the status bar says why and how
// to cancel, neither the closing nor the cancel flag is set, the read goes on to its end (the status text goes
// with it), and the window closes normally afterwards.
TEST_F(ProgramEndToEnd, TheMainWindowWillNotCloseWhileARunRuns) {
    const tools::ThermometerScenario scenario = WithoutUsers(Scenario("program-kitchen.txt"));
    StartThermometer(scenario, true);
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    ASSERT_NO_FATAL_FAILURE(LogOnAnonymously(device));

    bool closeTried = false;
    bool stillOpen = false;
    uint8_t flagsAfterClose = 0xFF;
    std::string said;
    During(400, [&] {
        main.Close();
        closeTried = true;
        stillOpen = main.Visible() && fw::IsWindow(main.Handle());
        flagsAfterClose = main.Flags();
        said = main.StatusBar1->Panels(1).Text();
        Screenshot("close-refused");
    });
    std::vector<uint8_t> block;
    uint32_t count = 0;
    main.InitCallbackContext(1, 1212);
    main.EnterBusy();
    EXPECT_TRUE(GetExtendedInfoBlock(main, device, kGroupReadings, kReadingsLayout, block, count))
        << BoxTexts() << ThermometerLog();
    main.LeaveBusy();
    EXPECT_TRUE(closeTried) << "the read ended before the close";
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(flagsAfterClose & (TfrmMain::kFlagClosing | TfrmMain::kFlagCancel), 0);
    // The status bar says why the window stays and how to stop the run, until the run is over.
    EXPECT_NE(said.find("progress bar"), std::string::npos) << said;
    EXPECT_EQ(said, LoadResourceString(1115));
    EXPECT_EQ(main.StatusBar1->Panels(1).Text(), "");
    EXPECT_EQ(count, scenario.readings.size());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(CloseProgram(), 0);
}

// ---- Saving the readings before a database upload ----

// An instrument that holds readings: 1214 is asked, the save dialog proposes a name without characters a
// file name cannot hold, and the readings go to a data file that the library recognises as one; the file is
// added to the recent files.
TEST_F(ProgramEndToEnd, SaveDeviceReadingsFirstWritesADataFile) {
    StartThermometer(WithoutUsers(Scenario("program-kitchen.txt")));
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    ASSERT_NO_FATAL_FAILURE(LogOnAnonymously(device));
    test::TempDir folder("e2e-save");
    const std::string chosen = folder.File("kitchen readings");
    std::string proposed;
    AnswerFileDialog([&](fw::FileDialogSession& session) {
        proposed = session.TypedName();
        Screenshot("save-dialog");
        session.TypeName(chosen);
        EXPECT_TRUE(session.Accept());
    });
    EXPECT_TRUE(main.SaveDeviceReadingsFirst(device)) << BoxTexts() << ThermometerLog();
    EXPECT_EQ(unansweredFileDialogs, 0);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadResourceString(1214));
    EXPECT_EQ(boxes.size(), 1u) << BoxTexts();
    // The instrument's serial number and its description, as the information record holds them.
    EXPECT_EQ(proposed, "1234-5678 Kitchen");

    const std::string file = chosen + ".kxd";
    ASSERT_TRUE(fs::exists(file)) << "files: " << [&] {
        std::string names;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            names += entry.path().filename().string() + " ";
        }
        return names;
    }();
    DeviceHandleHolder reader(LibCreateDeviceEx(nullptr));
    uint8_t attributes[16] = {16};
    ASSERT_NE(LibGetFileAttributes(reader.Handle(), file.c_str(), attributes), 0)
        << std::hex << LibGetLastError(reader.Handle());
    const uint32_t kind = platform::LoadLE32(attributes + 8);
    EXPECT_EQ(kind & 0xFFFFu, 1u);
    EXPECT_EQ(kind >> 16, 0x10u) << "a native data file";
    ASSERT_FALSE(main.GetSettings().RecentFiles()->empty());
    EXPECT_EQ(main.GetSettings().RecentFiles()->front(), file);
}

// An instrument without readings needs no save: no box, no dialog.
TEST_F(ProgramEndToEnd, SaveDeviceReadingsFirstWithoutReadingsAsksNothing) {
    tools::ThermometerScenario scenario = WithoutUsers(Scenario("program-kitchen.txt"));
    scenario.readings.clear();
    StartThermometer(scenario);
    TfrmMain& main = StartProgram();
    DeviceHandleHolder& device = OpenDevice();
    ASSERT_NO_FATAL_FAILURE(LogOnAnonymously(device));
    EXPECT_TRUE(main.SaveDeviceReadingsFirst(device)) << BoxTexts();
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(unansweredFileDialogs, 0);
}

} // namespace
} // namespace kx::app
