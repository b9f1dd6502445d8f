// The Options dialog offscreen, run by the Options command as the main window runs it and answered through
// the framework's modal-form hook as a user would: the layout and names, which port entry is selected, the
// check boxes enabling the count, OK and Cancel with the settings read back from the store, typed paths that
// are refused while the dialog stays open, and a real pseudo-terminal typed in and confirmed, which the real
// library then opens by its new port number to find the simulated thermometer.
#include "app/binding/LibraryApi.h"
#include "app/dialogs/dlgSettings.h"
#include "app/main/OptionsCommand.h"
#include "app/shared/AppSettings.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/controls/ZivSpinner.h"
#include "app/widgets/entry/Zivpf.h"
#include "app/widgets/notebook/ZivNotebook.h"
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/Screen.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/ByteOrder.h"
#include "platform/DynamicLibrary.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/SettingsFiles.h"
#include "tests/support/TempDir.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kx::app {
namespace {

namespace fs = std::filesystem;

struct Box {
    std::string text;
    std::string caption;
    uint32_t flags;
};

// A settings folder of its own, a fake /dev with two USB adapters and one mapped port, recorded message
// boxes, and the settings the command works on (loaded from the store, as at start-up).
class OptionsDialogTest : public ::testing::Test {
protected:
    OptionsDialogTest() {
        folders_.dev = root_.File("dev");
        folders_.sysClassTty = root_.File("sys");
        fs::create_directories(folders_.dev);
        fs::create_directories(folders_.sysClassTty);
        std::ofstream(folders_.dev + "/ttyUSB0").put('\0');
        std::ofstream(folders_.dev + "/ttyUSB1").put('\0');
        EXPECT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", "COM3", "/dev/ttyACM4"));
        previousBox_ =
            fw::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, uint32_t flags) {
                boxes_.push_back({text, caption, flags});
                return fw::IDOK;
            });
        settings_.Load();
    }
    ~OptionsDialogTest() override {
        fw::SetModalFormHandlerForTests(nullptr);
        fw::SetMessageBoxHandler(previousBox_);
    }

    // Runs the Options command; Answer fills and ends the dialog while it is modal.
    bool Run(const std::function<void(TdlgSettings&)>& answer) {
        bool answered = false;
        fw::SetModalFormHandlerForTests([&](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgSettings*>(&form);
            ASSERT_NE(dialog, nullptr);
            answered = true;
            answer(*dialog);
        });
        const bool ok = RunOptionsDialog(settings_, folders_);
        fw::SetModalFormHandlerForTests(nullptr);
        EXPECT_TRUE(answered);
        return ok;
    }

    static void Click(fw::Control& control) {
        control.PerformClick();
        fw::ProcessMessages();
    }
    // A left click in the middle of a windowed control, through its window.
    static void MouseClick(fw::WinControl& control) {
        QWidget* widget = fw::qt::PeerOf(control.Handle());
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(8, widget->height() / 2));
        fw::ProcessMessages();
    }
    // Types the text into the port box's edit part (emptied first), as the keyboard would.
    static void Type(TdlgSettings& dialog, const std::string& text) {
        dialog.cmbComPort->SetText("");
        dialog.SetActiveControl(dialog.cmbComPort);
        fw::ProcessMessages();
        QWidget* edit = fw::qt::PeerOf(dialog.cmbComPort->EditHandle());
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QString::fromStdString(text));
        fw::ProcessMessages();
        ASSERT_EQ(dialog.cmbComPort->Text(), text);
    }

    std::string Dev(const std::string& name) const { return folders_.dev + "/" + name; }
    static std::string Entry(uint32_t number, const std::string& path) {
        return "COM" + std::to_string(number) + "  (" + path + ")";
    }

    test::ScratchSettings scratch_;
    test::TempDir root_{"options"};
    platform::SerialPortFolders folders_;
    std::vector<Box> boxes_;
    fw::MessageBoxHandler previousBox_;
    AppSettings settings_;
};

TEST_F(OptionsDialogTest, TheDialogAsTheUserSeesIt) {
    EXPECT_FALSE(Run([&](TdlgSettings& d) {
        EXPECT_EQ(d.Caption(), "Options");
        EXPECT_EQ(d.BorderStyle(), fw::FormBorderStyle::bsSingle);
        EXPECT_TRUE(d.Modal());
        // Centred on the screen.
        EXPECT_NEAR(d.Left(), (fw::Screen::Width() - d.Width()) / 2, 1);
        EXPECT_NEAR(d.Top(), (fw::Screen::Height() - d.Height()) / 2, 1);

        const struct {
            const char* name;
            std::string caption;
        } named[] = {
            {"btnOK", "&OK"},
            {"btnCancel", "Cancel"},
            {"grpComPort", "Communication Port Settings"},
            {"lblComPort", "&Morvil Kestralogix"},
            {"cbxMRUList", "Recently used file list:"},
            {"lblEntries", "entries"},
            {"cbxConfirmOnDelete", "Confirm when Deleting Entries"},
            {"lblReadingDelay", "Reading Storage &Delay"},
            {"lblSeconds", "seconds"},
        };
        for (const auto& n : named) {
            SCOPED_TRACE(n.name);
            auto* control = dynamic_cast<fw::Control*>(d.FindComponent(n.name));
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->Caption(), n.caption);
        }
        for (const char* name : {"nbkSettings", "cmbComPort", "edtNumMRUFiles", "spnNumMRUFiles"}) {
            EXPECT_NE(d.FindComponent(name), nullptr) << name;
        }

        ASSERT_EQ(d.nbkSettings->GetPageCount(), 4);
        const char* const pages[] = {"&Communications", "&File", "&Views", "&Database"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(d.nbkSettings->Pages(i)->Caption(), pages[i]);
            EXPECT_EQ(d.nbkSettings->Pages(i)->PageVisible(), i != 3) << pages[i];
        }
        EXPECT_EQ(d.lblComPort->FocusControl(), d.cmbComPort);
        EXPECT_EQ(d.edtNumMRUFiles->GetPictureMask(), "9");
        EXPECT_EQ(d.edtNumMRUFiles->GetRangeLoStr(), "1");
        EXPECT_EQ(d.edtNumMRUFiles->GetRangeHiStr(), "9");
        EXPECT_EQ(d.spnNumMRUFiles->DelayTime(), 500);
        EXPECT_EQ(d.spnNumMRUFiles->FocusedControl(), d.edtNumMRUFiles);

        // The spinner steps the count within its range.
        d.edtNumMRUFiles->SetAsInteger(9);
        d.edtNumMRUFiles->IncreaseValue(false, 1);
        EXPECT_EQ(d.edtNumMRUFiles->GetAsInteger(), 9);
        Click(*d.btnCancel);
    }));
}

// The entry whose number is the settings' port, else the first; mapped ports keep their numbers and the
// devices found take the free ones.
TEST_F(OptionsDialogTest, SelectsTheEntryOfTheSettingsPort) {
    const struct {
        uint16_t port;
        int index;
    } cases[] = {{3, 2}, {1, 0}, {2, 1}, {7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        settings_.SetDefaultComPort(c.port);
        Run([&](TdlgSettings& d) {
            const std::vector<std::string> expected = {Entry(1, Dev("ttyUSB0")), Entry(2, Dev("ttyUSB1")),
                                                       Entry(3, "/dev/ttyACM4")};
            ASSERT_EQ(d.cmbComPort->Items().Count(), 3);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(d.cmbComPort->Items().Strings(i), expected[i]);
            }
            EXPECT_EQ(d.cmbComPort->ItemIndex(), c.index);
            EXPECT_EQ(d.cmbComPort->Text(), expected[c.index]);
            Click(*d.btnCancel);
        });
    }
}

TEST_F(OptionsDialogTest, NoPortsLeaveTheBoxEmpty) {
    folders_.dev = root_.File("none");
    ASSERT_TRUE(
        platform::SettingsStore::LocalMachine().Update([](platform::SettingsTree& t) { t.DeleteKey("Ports"); }));
    Run([&](TdlgSettings& d) {
        EXPECT_EQ(d.cmbComPort->Items().Count(), 0);
        EXPECT_EQ(d.cmbComPort->ItemIndex(), -1);
        Click(*d.btnOK);
        ASSERT_EQ(boxes_.size(), 1u) << "nothing chosen, nothing typed";
        EXPECT_TRUE(d.Modal());
        Click(*d.btnCancel);
    });
}

// Clicking either check box enables the count field and its spinner exactly when the list box is checked.
TEST_F(OptionsDialogTest, TheListCheckBoxEnablesTheCount) {
    settings_.SetRecentFiles(4, false);
    Run([&](TdlgSettings& d) {
        EXPECT_FALSE(d.cbxMRUList->Checked());
        EXPECT_FALSE(d.edtNumMRUFiles->Enabled());
        EXPECT_FALSE(d.spnNumMRUFiles->Enabled());
        d.nbkSettings->SetPageIndex(1);
        fw::ProcessMessages();
        MouseClick(*d.cbxMRUList);
        EXPECT_TRUE(d.cbxMRUList->Checked());
        EXPECT_TRUE(d.edtNumMRUFiles->Enabled());
        EXPECT_TRUE(d.spnNumMRUFiles->Enabled());

        // The other check box judges by the list box as well.
        d.edtNumMRUFiles->SetEnabled(false);
        d.nbkSettings->SetPageIndex(2);
        fw::ProcessMessages();
        MouseClick(*d.cbxConfirmOnDelete);
        EXPECT_TRUE(d.edtNumMRUFiles->Enabled());

        d.nbkSettings->SetPageIndex(1);
        fw::ProcessMessages();
        MouseClick(*d.cbxMRUList);
        EXPECT_FALSE(d.edtNumMRUFiles->Enabled());
        EXPECT_FALSE(d.spnNumMRUFiles->Enabled());
        Click(*d.btnCancel);
    });
}

// OK stores the port, the list's count and flag and the confirm flag, shortens the list and saves at once: a
// fresh load reads it all back. The port chosen was only proposed, so it is mapped where the library looks.
TEST_F(OptionsDialogTest, OkStoresAndSavesCancelLeavesAlone) {
    settings_.SetRecentFiles(6, true);
    for (const char* name :
         {"/data/a.kxd", "/data/b.kxd", "/data/c.kxd", "/data/d.kxd", "/data/e.kxd", "/data/f.kxd"}) {
        settings_.AddRecentFile(name);
    }
    ASSERT_EQ(settings_.RecentFiles()->size(), 6u);
    ASSERT_TRUE(settings_.Save());
    const std::string storeBefore = test::ReadWholeFile(platform::SettingsStore::CurrentUser().FilePath());

    // Cancel, after changing everything: nothing moves.
    EXPECT_FALSE(Run([&](TdlgSettings& d) {
        d.cmbComPort->SetItemIndex(1);
        d.cbxConfirmOnDelete->SetChecked(false);
        d.edtNumMRUFiles->SetAsInteger(2);
        Click(*d.btnCancel);
    }));
    EXPECT_EQ(settings_.ComPort(), 1);
    EXPECT_TRUE(settings_.ConfirmOnDelete());
    EXPECT_EQ(settings_.RecentFilesCount(), 6);
    EXPECT_EQ(settings_.RecentFiles()->size(), 6u);
    EXPECT_FALSE(settings_.Changed());
    EXPECT_EQ(test::ReadWholeFile(platform::SettingsStore::CurrentUser().FilePath()), storeBefore);
    EXPECT_FALSE(platform::SettingsStore::LocalMachine().ReadText("Ports", "COM2"));

    EXPECT_TRUE(Run([&](TdlgSettings& d) {
        EXPECT_EQ(d.edtNumMRUFiles->GetAsInteger(), 6);
        EXPECT_TRUE(d.cbxMRUList->Checked());
        EXPECT_TRUE(d.cbxConfirmOnDelete->Checked());
        d.cmbComPort->SetItemIndex(1);
        d.cbxConfirmOnDelete->SetChecked(false);
        d.edtNumMRUFiles->SetAsInteger(2);
        Click(*d.btnOK);
    }));
    EXPECT_EQ(boxes_.size(), 0u);
    EXPECT_EQ(settings_.ComPort(), 2);
    EXPECT_FALSE(settings_.Changed()) << "saved";
    ASSERT_NE(settings_.RecentFiles(), nullptr);
    EXPECT_EQ(*settings_.RecentFiles(), (std::vector<std::string>{"/data/f.kxd", "/data/e.kxd"}));
    const platform::SettingsStore user = platform::SettingsStore::CurrentUser();
    const char* const listKey = "Software\\Plexanova\\Kestralogix\\Recent Files List";
    EXPECT_EQ(user.ReadText(listKey, "File1"), "/data/e.kxd");
    EXPECT_FALSE(user.ReadText(listKey, "File2")) << "entries beyond the count leave the store";
    EXPECT_EQ(platform::SettingsStore::LocalMachine().ReadText("Ports", "COM2"), Dev("ttyUSB1"));

    AppSettings reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.ComPort(), 2);
    EXPECT_FALSE(reloaded.ConfirmOnDelete());
    EXPECT_TRUE(reloaded.RecentFilesEnabled());
    EXPECT_EQ(reloaded.RecentFilesCount(), 2);
    ASSERT_NE(reloaded.RecentFiles(), nullptr);
    EXPECT_EQ(*reloaded.RecentFiles(), (std::vector<std::string>{"/data/f.kxd", "/data/e.kxd"}));

    // A list turned off keeps its count; a mapped entry needs no new mapping.
    EXPECT_TRUE(Run([&](TdlgSettings& d) {
        EXPECT_EQ(d.cmbComPort->ItemIndex(), 1);
        d.cmbComPort->SetItemIndex(2);
        d.cbxMRUList->SetChecked(false);
        Click(*d.btnOK);
    }));
    reloaded.Load();
    EXPECT_EQ(reloaded.ComPort(), 3);
    EXPECT_FALSE(reloaded.RecentFilesEnabled());
    EXPECT_EQ(reloaded.RecentFilesCount(), 2);
    EXPECT_EQ(platform::SettingsStore::LocalMachine().ReadText("Ports", "COM3"), "/dev/ttyACM4");
}

// A typed text that names no character device is refused with an error box naming it; the dialog stays open
// and nothing is mapped. A listed entry's path typed alone is that entry.
TEST_F(OptionsDialogTest, TypedPathsThatAreNoDevicesAreRefused) {
    const std::string plainFile = root_.File("notes.txt");
    std::ofstream(plainFile) << "not a port\n";
    const std::string refused[] = {plainFile, root_.Path(), root_.File("missing"), "COM9"};
    EXPECT_TRUE(Run([&](TdlgSettings& d) {
        for (const std::string& text : refused) {
            SCOPED_TRACE(text);
            boxes_.clear();
            ASSERT_NO_FATAL_FAILURE(Type(d, text));
            EXPECT_EQ(d.cmbComPort->ItemIndex(), -1);
            Click(*d.btnOK);
            ASSERT_EQ(boxes_.size(), 1u);
            const std::string shown = text == "COM9" ? fs::absolute("COM9").string() : text;
            EXPECT_NE(boxes_[0].text.find("\"" + shown + "\""), std::string::npos) << boxes_[0].text;
            EXPECT_EQ(boxes_[0].caption, "Morvil Kestralogix");
            EXPECT_EQ(boxes_[0].flags, fw::MB_OK | fw::MB_ICONERROR);
            EXPECT_TRUE(d.Modal());
            EXPECT_TRUE(d.Visible());
            EXPECT_EQ(d.GetModalResult(), fw::mrNone);
            EXPECT_EQ(d.ActiveControl(), d.cmbComPort);
        }
        // OK from another page brings the port box back into view with the focus.
        boxes_.clear();
        d.nbkSettings->SetPageIndex(2);
        fw::ProcessMessages();
        MouseClick(*d.btnOK);
        EXPECT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(d.nbkSettings->PageIndex(), 0);
        EXPECT_EQ(d.ActiveControl(), d.cmbComPort);
        boxes_.clear();
        ASSERT_NO_FATAL_FAILURE(Type(d, Dev("ttyUSB1")));
        Click(*d.btnOK);
        EXPECT_TRUE(boxes_.empty());
    }));
    EXPECT_EQ(settings_.ComPort(), 2);
    const platform::SettingsTree ports = platform::SettingsStore::LocalMachine().Read();
    EXPECT_EQ(ports.ValueNames("Ports"), (std::vector<std::string>{"COM2", "COM3"}));
}

// The whole road: the slave side of a real pseudo-terminal typed in and confirmed gets the lowest
// number no entry shows; the real library, bound by name, opens that port number and the simulated
// thermometer at the far end answers as a device of type 7.
TEST_F(OptionsDialogTest, ATypedTerminalReachesTheThermometer) {
    kx::tools::ThermometerScenario scenario;
    kx::tools::ThermometerPeer peer(scenario);
    peer.Start();

    EXPECT_TRUE(Run([&](TdlgSettings& d) {
        ASSERT_NO_FATAL_FAILURE(Type(d, peer.DevicePath()));
        Click(*d.btnOK);
    }));
    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(settings_.ComPort(), 4) << "1 to 3 are listed";
    EXPECT_EQ(platform::SettingsStore::LocalMachine().ReadText("Ports", "COM4"), peer.DevicePath());
    AppSettings reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.ComPort(), 4);

    platform::DynamicLibrary library;
    ASSERT_TRUE(library.Open("libKXAPI32A.so")) << library.Error();
    ASSERT_TRUE(BindLibraryApi(&library));
    DeviceHandle* handle = LibCreateDeviceEx(nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(LibInitSerialConnection(handle, reloaded.ComPort(), nullptr, 0), 1)
        << std::hex << LibGetLastError(handle);
    uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
    EXPECT_EQ(LibGetVersionInfo(handle, version), 1) << std::hex << LibGetLastError(handle);
    EXPECT_EQ(platform::LoadLE32(version + 4), 7u);
    LibCloseDevice(handle);
    UnbindLibraryApi();
    EXPECT_FALSE(peer.Log().empty());
}

// A count outside 1 to 9 typed into the enabled field keeps the dialog open, whether OK is clicked (the field
// is left first), pressed with Enter from the field or clicked from another page: the field's error is shown
// once, its page comes up and the focus goes back to it, and nothing reaches the settings until a good count
// is given.
TEST_F(OptionsDialogTest, AnOutOfRangeCountKeepsTheDialogOpen) {
    const std::function<void(TdlgSettings&)> presses[] = {
        [](TdlgSettings& d) { MouseClick(*d.btnOK); },
        [](TdlgSettings& d) {
            QTest::keyClick(fw::qt::PeerOf(d.edtNumMRUFiles->Handle()), Qt::Key_Return);
            fw::ProcessMessages();
        },
        [](TdlgSettings& d) {
            d.nbkSettings->SetPageIndex(0);
            fw::ProcessMessages();
            MouseClick(*d.btnOK);
        },
    };
    for (size_t i = 0; i < std::size(presses); ++i) {
        SCOPED_TRACE(i);
        boxes_.clear();
        EXPECT_TRUE(Run([&](TdlgSettings& d) {
            d.nbkSettings->SetPageIndex(1);
            d.SetActiveControl(d.edtNumMRUFiles);
            fw::ProcessMessages();
            QWidget* field = fw::qt::PeerOf(d.edtNumMRUFiles->Handle());
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, "0");
            fw::ProcessMessages();
            ASSERT_EQ(d.edtNumMRUFiles->GetAsInteger(), 0);

            presses[i](d);
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].flags & fw::MB_ICONERROR, fw::MB_ICONERROR);
            EXPECT_TRUE(d.Modal());
            EXPECT_EQ(d.GetModalResult(), fw::mrNone);
            EXPECT_EQ(d.nbkSettings->PageIndex(), 1);
            EXPECT_EQ(d.ActiveControl(), d.edtNumMRUFiles);

            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, "3");
            fw::ProcessMessages();
            MouseClick(*d.btnOK);
            EXPECT_EQ(boxes_.size(), 1u);
        }));
        EXPECT_EQ(settings_.RecentFilesCount(), 3);
        AppSettings reloaded;
        reloaded.Load();
        EXPECT_EQ(reloaded.RecentFilesCount(), 3) << "saved";
        settings_.SetRecentFiles(4, true);
    }

    // A disabled field is not the user's to mend: the nearest count is taken without a word.
    settings_.SetRecentFiles(4, false);
    boxes_.clear();
    EXPECT_TRUE(Run([&](TdlgSettings& d) {
        EXPECT_FALSE(d.edtNumMRUFiles->Enabled());
        d.edtNumMRUFiles->SetAsInteger(0);
        Click(*d.btnOK);
    }));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(settings_.RecentFilesCount(), 1);
}

// Machine settings that cannot be written: a device found but not yet mapped cannot become the port, which an
// error box naming it and the settings file says; the dialog stays open and the user's settings stay as they
// were.
TEST_F(OptionsDialogTest, UnwritableMachineSettingsRefuseAnUnmappedPort) {
    const std::string machine = platform::SettingsStore::LocalMachine().FilePath();
    ASSERT_EQ(::chmod(machine.c_str(), 0444), 0);
    const std::string before = test::ReadWholeFile(machine);
    EXPECT_FALSE(Run([&](TdlgSettings& d) {
        d.cmbComPort->SetItemIndex(1);
        Click(*d.btnOK);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_NE(boxes_[0].text.find("\"" + Dev("ttyUSB1") + "\""), std::string::npos) << boxes_[0].text;
        EXPECT_NE(boxes_[0].text.find(machine), std::string::npos) << boxes_[0].text;
        EXPECT_EQ(d.GetModalResult(), fw::mrNone);
        Click(*d.btnCancel);
    }));
    EXPECT_EQ(settings_.ComPort(), 1);
    EXPECT_FALSE(settings_.Changed());
    EXPECT_EQ(test::ReadWholeFile(machine), before);
}

} // namespace
} // namespace kx::app
