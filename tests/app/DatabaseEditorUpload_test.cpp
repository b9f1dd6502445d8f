// The database editor's upload into the simulated thermometer on a
// pseudo-terminal: a new database through a template applied to the instrument,
// an instrument's own database through the window's device handle, each read
// back by a fresh download; the instrument that changes its serial number on
// the way; readings saved first; a corrective action chosen for no pair named
// first; a cancel from the progress panel; a read-only window.
#include "app/AppGlobals.h"
#include "app/DatabaseModel.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/FileDialog.h"
#include "framework/StatusBar.h"
#include "tests/app/DatabaseEditorFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserClicks.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>

namespace kx::app {
namespace {

constexpr const char* kKitchen = "clock 2024-03-05T10:07:09\n"
                                 "text \"Kitchen\"\n"
                                 "entry \"Chicken\"\n"
                                 "sub \"Oven\" upper 165.0 lower 140.0 alarms "
                                 "1 delay 10 action \"Cook on\"\n"
                                 "entry \"Soup\"\n"
                                 "sub \"Pot\" upper 180.0 lower 150.0\n"
                                 "user \"Anna\" pin 1234\n";

class DatabaseEditorUpload : public test::DatabaseEditorFixture {
protected:
    void SetUp() override {
        DatabaseEditorFixture::SetUp();
        previousDialogs_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
            ++dialogs;
            if (savePath.empty()) {
                session.Cancel();
                return;
            }
            session.TypeName(savePath);
            EXPECT_TRUE(session.Accept());
        });
    }
    void TearDown() override {
        fw::SetFileDialogHandlerForTests(previousDialogs_);
        DatabaseEditorFixture::TearDown();
    }

    // The model an upload writes: a process/location-first order is not asked
    // for, so that every instrument takes it.
    static DatabaseGroupView Model() {
        return Group({{"Milk", "Fridge", 1.5, 5.0, {"Throw away"}},
                      {"Milk", "Delivery", 2.0, 7.0, {}},
                      {"Eggs", "Store", 4.5, 10.0, {}}});
    }
    static std::vector<DatabaseUser> Users() { return {User("Anna", "1234"), User("Ben", "5678")}; }

public:
    struct Held {
        std::vector<std::string> products, locations, users;
        // Each pair with its values, in text order.
        std::vector<std::string> pairs;
        std::string description;
        bool twentyFourHour = false;
        bool showSeconds = false;
        int dateFormat = -1;
        bool operator==(const Held&) const = default;
    };

protected:
    static Held HeldBy(const TfrmDatabase& editor) {
        std::vector<std::string> pairs;
        for (fw::TreeNode* top = editor.trvProduct->GetFirstNode(); top != nullptr; top = top->GetNextSibling()) {
            for (fw::TreeNode* child = top->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
                const auto* entry = static_cast<const DatabaseEntry*>(child->Data());
                if (entry == nullptr) {
                    continue;
                }
                std::string text = entry->productName + "/" + entry->locationName + " " +
                                   std::to_string(entry->lowerSpec) + ".." + std::to_string(entry->upperSpec) +
                                   " flags " + std::to_string(entry->alarmFlags) + " delay " +
                                   std::to_string(entry->readingDelay) + " actions";
                for (const std::string& action : entry->correctiveActions.value_or(std::vector<std::string>{})) {
                    text += " " + action;
                }
                pairs.push_back(text);
            }
        }
        std::sort(pairs.begin(), pairs.end());
        return {SortedOutline(*editor.trvProduct),   SortedOutline(*editor.trvLocation),
                SortedOutline(*editor.trvUser),      pairs,
                editor.edtLoggerDescription->Text(), editor.cbx24HourTime->Checked(),
                editor.cbxShowSeconds->Checked(),    editor.lucDateFormat->ItemIndex()};
    }
    // Edits beyond the names: the clock's display on the Settings page (24-hour
    // time and the date format), and a pair's alarm and reading delay.
    static void ChangeSettingsAndAPair(TfrmDatabase& editor) {
        editor.cbx24HourTime->SetChecked(!editor.cbx24HourTime->Checked());
        const int formats = static_cast<int>(editor.lucDateFormat->Items().Count());
        ASSERT_GT(formats, 1);
        editor.lucDateFormat->SetItemIndex((std::max(editor.lucDateFormat->ItemIndex(), 0) + 1) % formats);
        fw::TreeNode* milk = editor.trvProduct->FindTopNode("Milk");
        ASSERT_NE(milk, nullptr);
        ASSERT_NE(milk->GetFirstChild(), nullptr);
        auto* entry = static_cast<DatabaseEntry*>(milk->GetFirstChild()->Data());
        ASSERT_NE(entry, nullptr);
        entry->alarmFlags = kAlarmUpperSpec | kAlarmLowerSpec;
        entry->readingDelay = 10;
    }

    // What a fresh download from the instrument shows.
    Held Downloaded() {
        TfrmDatabase* fresh = InstrumentEditor();
        EXPECT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
        return HeldBy(*fresh);
    }

    size_t Requests(uint8_t command) const {
        const auto log = peer->Log();
        return static_cast<size_t>(
            std::count_if(log.begin(), log.end(), [command](const auto& entry) { return entry.command == command; }));
    }

    // The simulator's request log, for failure messages.
    std::string PeerLog() const {
        std::string text;
        for (const auto& entry : peer->Log()) {
            text += tools::FormatThermometerLogEntry(entry, peer->StartMs()) + "\n";
        }
        return text;
    }

    std::string savePath;
    int dialogs = 0;
    test::TempDir folder{"database-upload"};

private:
    fw::FileDialogHandler previousDialogs_;
};

void PrintTo(const DatabaseEditorUpload::Held& held, std::ostream* out) {
    *out << ::testing::PrintToString(held.products) << ::testing::PrintToString(held.locations)
         << ::testing::PrintToString(held.users) << ::testing::PrintToString(held.pairs) << " \"" << held.description
         << "\" 24h " << held.twentyFourHour << " seconds " << held.showSeconds << " date format " << held.dateFormat;
}

// A new database goes onto the instrument through a template: the download
// afterwards shows its pairs, its users and its settings (the clock's display
// among them). Its own text stays the instrument's: a template carries no text.
// The window stays as it was (modified: the template file is not written).
TEST_F(DatabaseEditorUpload, ANewDatabaseIsAppliedToTheInstrument) {
    StartThermometer(kKitchen);
    TfrmDatabase* editor = NewEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    const DatabaseGroupView model = Model();
    const std::vector<DatabaseUser> users = Users();
    editor->BuildTrees(&model, &users);
    ChangeSettingsAndAPair(*editor);
    editor->SetModified(true);
    Held expected = HeldBy(*editor);
    expected.description = "Kitchen";

    ASSERT_TRUE(editor->UploadToDevice()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(main->BusyCount(), 0);
    EXPECT_EQ(Downloaded(), expected);
}

// The instrument's own database, changed and written back through the window's
// handle: the download afterwards shows its pairs and users, and the window is
// no longer modified.
TEST_F(DatabaseEditorUpload, AnInstrumentsDatabaseIsWrittenBack) {
    StartThermometer(kKitchen);
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    const DatabaseGroupView model = Model();
    const std::vector<DatabaseUser> users = Users();
    editor->BuildTrees(&model, &users);
    ChangeSettingsAndAPair(*editor);
    editor->SetModified(true);
    const Held expected = HeldBy(*editor);

    ASSERT_TRUE(editor->UploadToDevice()) << ::testing::PrintToString(place.BoxTexts()) << "\n" << PeerLog();
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(main->BusyCount(), 0);
    const Held got = Downloaded();
    EXPECT_EQ(got.products, expected.products);
    EXPECT_EQ(got.locations, expected.locations);
    EXPECT_EQ(got.users, expected.users);
    EXPECT_EQ(got.pairs, expected.pairs);
}

// A corrective action chosen for no pair is named before the upload: No writes nothing; Yes uploads, and the
// instrument's database then holds no such action, as the warning said.
TEST_F(DatabaseEditorUpload, ACorrectiveActionChosenForNoPairIsNamedBeforeTheUpload) {
    StartThermometer(kKitchen);
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    editor->trvCorrectiveActions->Add(nullptr, "Discard");
    editor->SetModified(true);
    const size_t requestsBefore = peer->Log().size();

    place.answers.push_back(fw::IDNO);
    EXPECT_FALSE(editor->UploadToDevice());
    ASSERT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_NE(place.boxes[0].text.find("corrective action(s) are not chosen for any product and process/location:\n"
                                       "Discard."),
              std::string::npos)
        << place.boxes[0].text;
    EXPECT_EQ(peer->Log().size(), requestsBefore) << "the instrument was asked something\n" << PeerLog();
    EXPECT_TRUE(editor->Modified());

    place.boxes.clear();
    place.answers.push_back(fw::IDYES);
    ASSERT_TRUE(editor->UploadToDevice()) << ::testing::PrintToString(place.BoxTexts()) << "\n" << PeerLog();
    TfrmDatabase* fresh = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(fresh->trvCorrectiveActions->FindTopNode("Discard"), nullptr);
    EXPECT_NE(fresh->trvCorrectiveActions->FindTopNode("Cook on"), nullptr);
}

// The settings changed in the window (description, clock and date format) go
// with the database through the window's handle.
TEST_F(DatabaseEditorUpload, AnInstrumentsSettingsAreWrittenBack) {
    StartThermometer(kKitchen);
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    const DatabaseGroupView model = Model();
    const std::vector<DatabaseUser> users = Users();
    editor->BuildTrees(&model, &users);
    editor->edtLoggerDescription->SetText("Dairy");
    ChangeSettingsAndAPair(*editor);
    editor->SetModified(true);
    const Held expected = HeldBy(*editor);

    ASSERT_TRUE(editor->UploadToDevice()) << ::testing::PrintToString(place.BoxTexts()) << "\n" << PeerLog();
    EXPECT_EQ(Downloaded(), expected);
}

// An instrument that answers with another serial number after the upload is
// told of with 1215, whichever way the database went; one that keeps its serial
// number shows nothing (the tests above).
TEST_F(DatabaseEditorUpload, AnInstrumentThatChangedIsToldOf) {
    for (const bool fromInstrument : {false, true}) {
        SCOPED_TRACE(fromInstrument ? "through the window's handle" : "through a template");
        place.boxes.clear();
        StartThermometer(std::string(kKitchen) + "serial-after-update 01 02 03 04\n");
        TfrmDatabase* editor = fromInstrument ? InstrumentEditor() : NewEditor();
        ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
        const DatabaseGroupView model = Model();
        const std::vector<DatabaseUser> users = Users();
        editor->BuildTrees(&model, &users);
        EXPECT_TRUE(editor->UploadToDevice());
        ASSERT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
        EXPECT_EQ(place.boxes[0].text, LoadResourceString(1215));
        EXPECT_EQ(place.boxes[0].flags & 0x0Fu, fw::MB_OK);
        EXPECT_EQ(place.boxes[0].caption, LoadResourceString(1901));
    }
}

// An instrument that holds readings: 1214 says they are saved first, the save
// dialog names the data file, the file is written, and the upload goes on.
TEST_F(DatabaseEditorUpload, ReadingsInTheInstrumentAreSavedFirst) {
    StartThermometer(std::string(kKitchen) + "reading 1 1 1 150.0 2024-03-05T09:00:00\n" +
                     "reading 2 1 1 170.0 2024-03-05T09:10:00\n");
    TfrmDatabase* editor = NewEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    const DatabaseGroupView model = Model();
    editor->BuildTrees(&model, nullptr);
    savePath = folder.File("before-upload.kxd");

    ASSERT_TRUE(editor->UploadToDevice()) << ::testing::PrintToString(place.BoxTexts());
    ASSERT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(place.boxes[0].text, LoadResourceString(1214));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(std::filesystem::exists(savePath));
    EXPECT_EQ(peer->Instrument().ReadingCount(), 0u);

    // Without a file for the readings nothing is written.
    place.boxes.clear();
    StartThermometer(std::string(kKitchen) + "reading 1 1 1 150.0 2024-03-05T09:00:00\n");
    savePath.clear();
    const size_t writes = Requests(0xD2);
    EXPECT_FALSE(editor->UploadToDevice());
    EXPECT_EQ(Requests(0xD2), writes);
    EXPECT_EQ(peer->Instrument().ReadingCount(), 1u);
}

// A click on the progress panel while the database goes onto the instrument
// asks 1213; Yes ends the upload with no error shown, and the window keeps its
// modified flag.
TEST_F(DatabaseEditorUpload, ACancelFromTheProgressPanelKeepsTheWindowModified) {
    StartThermometer(std::string(kKitchen) + "reply-delay 30\n");
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    const DatabaseGroupView model = Model();
    const std::vector<DatabaseUser> users = Users();
    editor->BuildTrees(&model, &users);
    editor->SetModified(true);

    place.boxHook = [](const test::RecordedBox& box) { return box.text == LoadResourceString(1213) ? fw::IDYES : 0; };
    bool clicked = false;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!clicked && Requests(0xD0) > 0) {
            clicked = true;
            test::ClickStatusPanel(*main->StatusBar1, 0);
        }
    });
    timer.start();
    EXPECT_FALSE(editor->UploadToDevice());
    timer.stop();
    place.boxHook = nullptr;
    EXPECT_TRUE(clicked) << "the upload ended before the click";
    ASSERT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(place.boxes[0].text, LoadResourceString(1213));
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(main->BusyCount(), 0);
}

// A read-only window refuses the upload without a message and without a word to
// the instrument.
TEST_F(DatabaseEditorUpload, AReadOnlyWindowRefusesWithoutAMessage) {
    StartThermometer(kKitchen);
    TfrmDatabase* viewer = FileEditor(MakeDataFile());
    ASSERT_EQ(viewer->Mode(), EditorMode::kReadOnly);
    place.boxes.clear();
    EXPECT_FALSE(viewer->UploadToDevice());
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(peer->Log().empty());
}

} // namespace
} // namespace kx::app
