// The database editor's template: what BuildTemplate hands to the library (read
// back from a template handle through the library's own getters), and the
// template files Save and Save As write, reopened by the editor.
#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/binding/LibraryRecords.h"
#include "app/shared/AppGlobals.h"
#include "framework/FileDialog.h"
#include "framework/RadioButton.h"
#include "framework/Text.h"
#include "tests/app/DatabaseEditorFixture.h"

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>

namespace kx::app {
namespace {

class DatabaseEditorSave : public test::DatabaseEditorFixture {
protected:
    void SetUp() override {
        DatabaseEditorFixture::SetUp();
        previousDialogs_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
            offered.push_back(session.Dialog().FileName);
            if (dialogNames_.empty()) {
                session.Cancel();
                return;
            }
            session.TypeName(dialogNames_.front());
            dialogNames_.pop_front();
            EXPECT_TRUE(session.Accept());
        });
    }
    void TearDown() override {
        fw::SetFileDialogHandlerForTests(previousDialogs_);
        DatabaseEditorFixture::TearDown();
    }

    // The next save dialog gets this name typed and OK.
    void AnswerSaveDialog(const std::string& path) { dialogNames_.push_back(path); }

    // The model every test starts from: two products, one of them at two
    // processes/locations, a product without a process/location, two users.
    static DatabaseGroupView Model() {
        return Group({{"Milk", "Fridge", 1.5, 5.0, {"Throw away"}},
                      {"Milk", "Delivery", 2.0, 7.0, {}},
                      {"Eggs", "Store", 4.5, 10.0, {"Check the date", "Call the farm"}},
                      {"Bread", "", 0.0, 0.0, {}}});
    }
    static std::vector<DatabaseUser> Users() { return {User("Anna", "1234", "secret"), User("Ben", "5678")}; }

    TfrmDatabase* NewModelEditor() {
        TfrmDatabase* editor = NewEditor();
        EXPECT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
        const DatabaseGroupView model = Model();
        const std::vector<DatabaseUser> users = Users();
        editor->BuildTrees(&model, &users);
        return editor;
    }

public:
    struct Trees {
        std::vector<std::string> products, locations, users;
        bool operator==(const Trees&) const = default;
    };

protected:
    static Trees TreesOf(const TfrmDatabase& editor) {
        return {SortedOutline(*editor.trvProduct), SortedOutline(*editor.trvLocation), SortedOutline(*editor.trvUser)};
    }

    std::vector<std::string> offered;
    test::TempDir folder{"database-save"};

private:
    fw::FileDialogHandler previousDialogs_;
    std::deque<std::string> dialogNames_;
};

void PrintTo(const DatabaseEditorSave::Trees& trees, std::ostream* out) {
    *out << ::testing::PrintToString(trees.products) << ::testing::PrintToString(trees.locations)
         << ::testing::PrintToString(trees.users);
}

// One pair record as the library gives it back, its texts copied out.
struct PairRecord {
    uint16_t flags, delay, scale;
    std::string location, product;
    double lower, upper;
    bool hasActions;
    std::vector<std::string> actions;
    bool operator==(const PairRecord&) const = default;
};
void PrintTo(const PairRecord& r, std::ostream* out) {
    *out << r.product << "/" << r.location << " " << r.lower << ".." << r.upper << " flags " << r.flags << " delay "
         << r.delay << " scale " << r.scale << (r.hasActions ? " actions " : " no list ")
         << ::testing::PrintToString(r.actions);
}

// BuildTemplate into a template of the library: the pairs come back in the
// order of the tree the database is oriented by, with their names normalised, a
// pair without corrective actions with a null list, and a product without a
// partner as one record with the instrument's lowest reading delay; the users
// and the Settings page's values come back too. A read-only window builds
// nothing.
TEST_F(DatabaseEditorSave, BuildTemplateHandsTheModelToTheLibrary) {
    TfrmDatabase* editor = NewModelEditor();
    // A name as typed: blanks around it and a small first letter.
    fw::TreeNode* milk = editor->trvProduct->FindTopNode("Milk");
    ASSERT_NE(milk, nullptr);
    fw::TreeNode* fridgeNode = milk->GetFirstChild();
    while (fridgeNode != nullptr && fridgeNode->Text() != "Fridge") {
        fridgeNode = fridgeNode->GetNextSibling();
    }
    ASSERT_NE(fridgeNode, nullptr);
    auto* fridge = static_cast<DatabaseEntry*>(fridgeNode->Data());
    ASSERT_NE(fridge, nullptr);
    fridge->locationName = "  cooler ";
    fridge->alarmFlags = kAlarmUpperSpec;
    fridge->readingDelay = 30;
    editor->edtLoggerDescription->SetText("Line 3");
    editor->rbTimeClockMatchLocale->SetChecked(true);
    const uint16_t lowestDelay = RecordU16(editor->limits_.Data(), 14);

    DeviceHandleHolder target(LibCreateTemplate(nullptr));
    ASSERT_NE(target.Handle(), nullptr);
    ASSERT_TRUE(editor->BuildTemplate(&target)) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());

    std::vector<uint8_t> block;
    uint32_t count = 0;
    ASSERT_TRUE(GetExtendedInfoBlock(*main, target, 1, 3, block, count));
    ASSERT_GE(block.size(), sizeof(KxDatabaseHeader) + count * sizeof(KxDatabaseRecordEx));
    KxDatabaseHeader header;
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.flags, 0u);
    EXPECT_EQ(header.supportedFlags, editor->CapabilityFlags());
    std::vector<PairRecord> records;
    for (uint32_t i = 0; i < count; ++i) {
        KxDatabaseRecordEx r;
        std::memcpy(&r, block.data() + sizeof header + i * sizeof r, sizeof r);
        const auto text = [](const char* p) { return p != nullptr ? std::string(p) : std::string(); };
        PairRecord out{r.record.flags,
                       r.record.readingDelay,
                       r.record.scale,
                       text(r.record.processName),
                       text(r.record.productName),
                       r.record.lowerLimit,
                       r.record.upperLimit,
                       r.correctiveActions != nullptr,
                       {}};
        for (const char* a = r.correctiveActions; a != nullptr && *a != '\0'; a += std::strlen(a) + 1) {
            out.actions.emplace_back(a);
        }
        records.push_back(out);
    }
    // The records follow the product tree: each product's processes/locations in
    // their order, a product without one as a record of its own.
    const uint16_t c = editor->Scale();
    const std::map<std::string, PairRecord> byNode = {
        {"Bread", {0, lowestDelay, c, "", "Bread", 0.0, 0.0, false, {}}},
        {"Eggs/Store", {0, 0, c, "Store", "Eggs", 4.5, 10.0, true, {"Check the date", "Call the farm"}}},
        {"Milk/Delivery", {0, 0, c, "Delivery", "Milk", 2.0, 7.0, false, {}}},
        {"Milk/Fridge", {kAlarmUpperSpec, 30, c, "Cooler", "Milk", 1.5, 5.0, true, {"Throw away"}}},
    };
    std::vector<PairRecord> expected;
    for (fw::TreeNode* top = editor->trvProduct->GetFirstNode(); top != nullptr; top = top->GetNextSibling()) {
        if (!top->HasChildren()) {
            expected.push_back(byNode.at(top->Text()));
        }
        for (fw::TreeNode* child = top->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            expected.push_back(byNode.at(top->Text() + "/" + child->Text()));
        }
    }
    EXPECT_EQ(records, expected) << ::testing::PrintToString(Outline(*editor->trvProduct));

    ASSERT_TRUE(GetExtendedInfoBlock(*main, target, 4, 1, block, count));
    ASSERT_EQ(count, 2u);
    ASSERT_GE(block.size(), 2 * sizeof(KxUserRecord));
    KxUserRecord users[2];
    std::memcpy(users, block.data(), sizeof users);
    EXPECT_EQ(std::string(users[0].name), "Anna");
    EXPECT_EQ(std::string(users[0].pin), "1234");
    EXPECT_EQ(std::string(users[1].name), "Ben");

    SizedRecord<kInformationRecordSize> information;
    SetRecordU32(information.Data(), 4, kDeviceTypeThermometer);
    SizedRecord<kDisplayRecordSize> display;
    ASSERT_NE(LibGetInfo(target.Handle(), information.Data(), nullptr, nullptr, 0, nullptr, display.Data(), nullptr, 0),
              0);
    EXPECT_EQ(RecordText(information.Data(), 68, 128), "Line 3");
    EXPECT_NE(information.bytes[24] & 0x10, 0);
    EXPECT_EQ(RecordU16(display.Data(), 10), editor->Scale());

    // A read-only window hands nothing over.
    TfrmDatabase* viewer = FileEditor(MakeDataFile());
    ASSERT_EQ(viewer->Mode(), EditorMode::kReadOnly);
    DeviceHandleHolder untouched(LibCreateTemplate(nullptr));
    EXPECT_TRUE(viewer->BuildTemplate(&untouched));
    ASSERT_TRUE(GetExtendedInfoBlock(*main, untouched, 1, 3, block, count));
    EXPECT_EQ(count, 0u);
}

// Save As writes a template file that opens into the same trees; the window
// then shows the file, is no longer modified, and the file is a recent one. A
// second Save writes the same file again with a change.
TEST_F(DatabaseEditorSave, SaveAsAndSaveWriteATemplateThatReopens) {
    TfrmDatabase* editor = NewModelEditor();
    editor->SetCaption("Database 1");
    editor->SetModified(true);
    const std::string path = folder.File("dairy.kxt");
    AnswerSaveDialog(folder.File("dairy"));
    ASSERT_TRUE(editor->SaveAs()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(offered, (std::vector<std::string>{"Database 1"}));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(editor->FileName(), path);
    EXPECT_EQ(editor->Caption(), fw::TextFromUtf8(path));
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(main->GetSettings().IndexOfRecentFile(path), 0);
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());

    TfrmDatabase* reopened = FileEditor(path);
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(reopened->Mode(), EditorMode::kTemplate);
    EXPECT_EQ(TreesOf(*reopened), TreesOf(*editor));

    // Save keeps the name; the change is in the file.
    editor->edtLoggerDescription->SetText("Dairy");
    editor->SetModified(true);
    offered.clear();
    ASSERT_TRUE(editor->Save()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(editor->FileName(), path);
    EXPECT_FALSE(editor->Modified());
    TfrmDatabase* again = FileEditor(path);
    ASSERT_TRUE(opened);
    EXPECT_EQ(again->edtLoggerDescription->Text(), "Dairy");
    EXPECT_EQ(TreesOf(*again), TreesOf(*editor));
}

// A database downloaded from the instrument is saved through a template made
// for the save: the file opens into the same trees, and the window keeps its
// device handle and its mode; its changes are in the file, so it is no longer
// modified.
TEST_F(DatabaseEditorSave, SavingAnInstrumentsDatabaseLeavesItsHandle) {
    StartThermometer("clock 2024-03-05T10:07:09\n"
                     "text \"Kitchen\"\n"
                     "entry \"Chicken\"\n"
                     "sub \"Oven\" upper 165.0 lower 140.0 alarms 1 delay 10 "
                     "action \"Cook on\"\n"
                     "entry \"Soup\"\n"
                     "sub \"Pot\" upper 180.0 lower 150.0\n"
                     "user \"Anna\" pin 1234\n");
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    ASSERT_EQ(editor->Mode(), EditorMode::kInstrument);
    DeviceHandle* const handle = editor->Holder()->Handle();
    editor->SetModified(true);

    const std::string path = folder.File("kitchen.kxt");
    ASSERT_TRUE(editor->SaveToFile(path)) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(editor->Holder()->Handle(), handle);
    EXPECT_EQ(editor->Mode(), EditorMode::kInstrument);
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->FileName(), path);
    SizedRecord<kVersionRecordSize> version;
    ASSERT_NE(LibGetVersionInfo(handle, version.Data()), 0);
    EXPECT_EQ(RecordU32(version.Data(), kVersionDeviceTypeOffset), kDeviceTypeThermometer);

    TfrmDatabase* reopened = FileEditor(path);
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(TreesOf(*reopened), TreesOf(*editor));
    EXPECT_EQ(reopened->edtLoggerDescription->Text(), "Kitchen");
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

// A new database ordered by process/location that holds one process/location
// and no product: nothing is asked (no product lacks a process/location), and
// the file holds the orientation and one record with only the
// process/location's name and the instrument's lowest reading delay.
TEST_F(DatabaseEditorSave, ALoneProcessLocationIsSavedAsOneRecord) {
    TfrmDatabase* editor = NewEditor();
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    const DatabaseGroupView model = Group({{"", "Freezer"}}, kDatabaseLocationFirst, 3);
    editor->BuildTrees(&model, nullptr);
    ASSERT_TRUE(editor->LocationFirst());
    ASSERT_EQ(Outline(*editor->trvLocation), (std::vector<std::string>{"Freezer"}));
    ASSERT_EQ(editor->trvProduct->GetFirstNode(), nullptr);
    const uint16_t lowestDelay = RecordU16(editor->limits_.Data(), 14);

    const std::string path = folder.File("freezer.kxt");
    ASSERT_TRUE(editor->SaveToFile(path)) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());

    TfrmDatabase* reopened = FileEditor(path);
    ASSERT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(reopened->LocationFirst());
    EXPECT_EQ(TreesOf(*reopened), TreesOf(*editor));
    std::vector<uint8_t> block;
    uint32_t count = 0;
    ASSERT_TRUE(GetExtendedInfoBlock(*main, *reopened->Holder(), 1, 3, block, count));
    ASSERT_EQ(count, 1u);
    ASSERT_GE(block.size(), sizeof(KxDatabaseHeader) + sizeof(KxDatabaseRecordEx));
    KxDatabaseHeader header;
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.flags & kDatabaseLocationFirst, kDatabaseLocationFirst);
    KxDatabaseRecordEx record;
    std::memcpy(&record, block.data() + sizeof header, sizeof record);
    ASSERT_NE(record.record.processName, nullptr);
    EXPECT_EQ(std::string(record.record.processName), "Freezer");
    EXPECT_TRUE(record.record.productName == nullptr || *record.record.productName == '\0');
    EXPECT_EQ(record.record.readingDelay, lowestDelay);
    EXPECT_EQ(record.record.flags, 0u);
    EXPECT_EQ(record.correctiveActions, nullptr);
}

// A save that cannot write (its folder is gone) shows the library's error and
// changes nothing of the window: its file name, caption and modified flag stay;
// a cancelled dialog writes nothing.
TEST_F(DatabaseEditorSave, AFailedSaveKeepsNameCaptionAndModifiedFlag) {
    TfrmDatabase* editor = NewModelEditor();
    const std::string gone = folder.File("gone");
    std::filesystem::create_directory(gone);
    AnswerSaveDialog(gone + "/dairy.kxt");
    ASSERT_TRUE(editor->SaveAs());
    std::filesystem::remove_all(gone);
    const std::string caption = editor->Caption();
    editor->SetModified(true);

    EXPECT_FALSE(editor->Save());
    ASSERT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(place.boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    EXPECT_EQ(editor->FileName(), gone + "/dairy.kxt");
    EXPECT_EQ(editor->Caption(), caption);
    EXPECT_TRUE(editor->Modified());
    EXPECT_FALSE(std::filesystem::exists(gone));

    TfrmDatabase* fresh = NewModelEditor();
    fresh->SetCaption("Database 2");
    fresh->SetModified(true);
    place.boxes.clear();
    EXPECT_FALSE(fresh->SaveToFile(folder.File("missing/dairy.kxt")));
    EXPECT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(fresh->FileName(), "");
    EXPECT_EQ(fresh->Caption(), "Database 2");
    EXPECT_TRUE(fresh->Modified());

    place.boxes.clear();
    EXPECT_FALSE(fresh->SaveAs());
    EXPECT_TRUE(place.boxes.empty());
    EXPECT_EQ(fresh->FileName(), "");
    EXPECT_TRUE(fresh->Modified());
}

} // namespace
} // namespace kx::app
