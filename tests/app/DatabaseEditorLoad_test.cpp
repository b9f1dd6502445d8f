// Loading a database into the editor: new from the library's defaults, from a template file the library
// wrote, from a data file (read-only), and from the simulated thermometer with a logon; the trees built from
// the groups, with the instrument's limits, duplicates, partners missing and scales that differ.
#include "app/DeviceHandleHolder.h"
#include "app/LibraryApi.h"
#include "app/LibraryRecords.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/Panel.h"
#include "framework/RadioButton.h"
#include "framework/SpeedButton.h"
#include "tests/app/DatabaseEditorFixture.h"
#include "tests/app/StartedMainWindow.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace kx::app {
namespace {

// The same number goes into the limits record at offset 4 and into both LibSetExtendedInfo calls
// of WriteTemplate, so the limits, the pairs and the users are all filed under one device type.
constexpr uint32_t kThermometer = 7;

// The limits record's fields the loading reads.
constexpr size_t kLimitsLocationWidth = 18;
// These are byte offsets of 16-bit fields, used with RecordU16 and SetRecordU16. The three maxima
// at 28, 30 and 32 lie directly behind one another, so a wider write to one would spill into the
// next.
constexpr size_t kLimitsProductWidth = 24;
constexpr size_t kLimitsMostLocations = 28;
constexpr size_t kLimitsMostProducts = 30;
constexpr size_t kLimitsMostUsers = 32;

// Copies the bytes instead of casting the pointer, because the doubles read in these tests start
// at offsets 12, 20 and 28, which are not multiples of eight. The offset is not checked against
// the record's size; the caller must keep offset + 8 within it.
double RecordDouble(const void* record, size_t offset) {
    double value = 0.0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

// Reads a scenario from the source tree, so the tests do not depend on the working directory. The
// emptiness check is non-fatal: an absent file marks the test as failed, but the caller still gets
// an empty string and goes on.
std::string ScenarioText(const std::string& fileName) {
    std::ifstream in(std::string(KX_SOURCE_DIR) + "/tools/scenarios/" + fileName);
    std::stringstream text;
    // A stream that failed to open inserts no characters here, so the one check below catches a
    // missing file as well as an empty one.
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << fileName;
    return text.str();
}

// Takes the text by value and removes each line that begins with the word user and a quoted name.
// The search pattern starts with a line break, so such a line would not be found as the very first
// line of the text.
std::string WithoutUsers(std::string text) {
    for (size_t at = text.find("\nuser \""); at != std::string::npos; at = text.find("\nuser \"")) {
        // Erases from behind the line break up to and including the next one. With a break at 1
        // and the next at 10, nine characters from 2 to 10 go. The break at 1 stays, so a user
        // line that follows directly is found by the next search. On a last line without a break
        // the count is huge and erase stops at the end.
        text.erase(at + 1, text.find('\n', at + 1) - at);
    }
    return text;
}

// A pair record as a test writes it into a template: the names, the specifications in their scale, the
// corrective actions (none: a null list).
struct RawPair {
    // The defaults let a test write a pair with names alone, giving specifications of 0 and scale
    // 1. The strings and the list are taken by value and moved into the members.
    RawPair(std::string product_, std::string location_, double lower_ = 0.0, double upper_ = 0.0, uint16_t scale_ = 1,
            std::vector<std::string> actions_ = {})
        : product(std::move(product_)), location(std::move(location_)), lower(lower_), upper(upper_), scale(scale_),
          actions(std::move(actions_)) {}
    std::string product;
    std::string location;
    double lower = 0.0;
    double upper = 0.0;
    // 1 stands for Celsius and 2 for Fahrenheit in the tests below; the number is written to the
    // record as it is, without converting the specifications.
    uint16_t scale = 1;
    // Order matters: the list is written in this order and the loaded entry is expected to give it
    // back unchanged.
    std::vector<std::string> actions;
};

// What a template file written through the library holds.
struct TemplateContents {
    // Written to the header's flags. Bit 1 puts the location first and bit 2 means manual order,
    // as HeaderBitsSetOrientationAndButtons checks.
    uint32_t orientation = 0;
    // Written to the header's supportedFlags. The default 3 sets both bits, which gives an editor
    // with its orientation buttons enabled and its toolbars visible.
    uint32_t capability = 3;
    std::vector<RawPair> pairs;
    std::vector<std::pair<std::string, std::string>> users; // name, PIN
    // Fields of the limits record given to SetInfo (offset, value); none: SetInfo is not called.
    std::vector<std::pair<size_t, uint16_t>> limits;
};

// Tests reach the trees by two ways: WriteTemplate followed by FileEditor goes through the library
// and a real file, while BareEditor followed by BuildTrees hands over groups made in code and so
// tests the tree building alone.
class DatabaseEditorLoad : public test::DatabaseEditorFixture {
protected:
    // Writes a template file through the library: a new template given the groups (and the limits) and saved.
    std::string WriteTemplate(const std::string& name, const TemplateContents& contents) {
        // The records hold bare pointers into these strings. A deque does not move its elements
        // when it grows at the end; a vector would, and short strings keep their characters inside
        // the object, so pointers handed out earlier would dangle.
        std::deque<std::string> texts;
        const auto text = [&texts](const std::string& value) { return texts.emplace_back(value).data(); };
        // Keeps the action lists alive beyond the loop that fills them, since the records still
        // point into them when the block is given to the library.
        std::deque<std::vector<char>> lists;

        const size_t count = contents.pairs.size();
        // One block carries the header with the records directly behind it, and its whole size is
        // passed on later. Without pairs it is just the header, and firstRecord points at the
        // block's end with a count of 0.
        std::vector<uint8_t> block(sizeof(KxDatabaseHeader) + count * sizeof(KxDatabaseRecordEx));
        auto* records = reinterpret_cast<KxDatabaseRecordEx*>(block.data() + sizeof(KxDatabaseHeader));
        KxDatabaseHeader header{};
        header.size = KX_DATABASE_HEADER_SIZE;
        header.flags = contents.orientation;
        header.supportedFlags = contents.capability;
        header.firstRecord = records;
        // Header and records are built as local objects and copied in as bytes, so no structure is
        // written through a pointer into the byte vector.
        std::memcpy(block.data(), &header, sizeof header);
        for (size_t i = 0; i < count; ++i) {
            const RawPair& pair = contents.pairs[i];
            // Zeroed first, so that correctiveActions stays null for a pair without actions and no
            // field carries stray data.
            KxDatabaseRecordEx record{};
            record.record.scale = pair.scale;
            record.record.processName = text(pair.location);
            record.record.productName = text(pair.product);
            record.record.lowerLimit = pair.lower;
            record.record.upperLimit = pair.upper;
            if (!pair.actions.empty()) {
                std::vector<char>& list = lists.emplace_back();
                // Each action is followed by a null character and the list ends with one more.
                // {"Throw away", "Cook on"} becomes 10 + 1 + 7 + 1 + 1 = 20 characters.
                for (const std::string& action : pair.actions) {
                    list.insert(list.end(), action.begin(), action.end());
                    list.push_back('\0');
                }
                list.push_back('\0');
                // The address is taken after the last push_back, because each growth of the vector
                // may move its characters.
                record.correctiveActions = list.data();
            }
            std::memcpy(&records[i], &record, sizeof record);
        }
        std::vector<KxUserRecord> users;
        for (const auto& [userName, pin] : contents.users) {
            KxUserRecord user{};
            // An empty string with an address of its own, not a null pointer, is what every user
            // of a template gets as password.
            user.password = text("");
            user.pin = text(pin);
            user.name = text(userName);
            users.push_back(user);
        }

        DeviceHandleHolder made(LibCreateTemplate(nullptr));
        // Expectations instead of assertions are used throughout this method: a fatal assertion
        // returns without a value, which a function returning a string cannot do. After a failure
        // the method therefore runs on and still returns the path.
        EXPECT_NE(made.Handle(), nullptr);
        if (!contents.limits.empty()) {
            SizedRecord<kLimitsRecordSize> limits;
            // Set before LibGetInfo is called, so the library finds the device type in the record
            // it is asked to fill.
            SetRecordU32(limits.Data(), 4, kThermometer);
            EXPECT_EQ(LibGetInfo(made.Handle(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, limits.Data(), 0), 1);
            // The record was read first and is written back whole, so the fields a test does not
            // name keep the values the library gave them.
            for (const auto& [offset, value] : contents.limits) {
                SetRecordU16(limits.Data(), offset, value);
            }
            EXPECT_EQ(LibSetInfo(made.Handle(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, limits.Data(), 0), 1)
                << std::hex << LibGetLastError(made.Handle());
        }
        // Takes both the size of the block in bytes and the number of records in it; the two must
        // agree with how the block was laid out above.
        EXPECT_EQ(LibSetExtendedInfo(made.Handle(), kThermometer, 1, 3, block.data(),
                                     static_cast<uint32_t>(block.size()), static_cast<uint32_t>(count), 0),
                  1)
            << std::hex << LibGetLastError(made.Handle());
        // Skipped without users, when the vector's data pointer may be null and there would be
        // nothing to hand over.
        if (!users.empty()) {
            EXPECT_EQ(LibSetExtendedInfo(made.Handle(), kThermometer, 4, 1, users.data(),
                                         static_cast<uint32_t>(users.size() * sizeof(KxUserRecord)),
                                         static_cast<uint32_t>(users.size()), 0),
                      1)
                << std::hex << LibGetLastError(made.Handle());
        }
        const std::string path = place.File(name);
        // Saving comes last, so that the file holds the limits, the pairs and the users set
        // before.
        EXPECT_EQ(LibraryApi()->SaveFile(made.Handle(), path.c_str(), nullptr, 1, 0), 1)
            << std::hex << LibGetLastError(made.Handle());
        return path;
    }

    // An editor made as the program makes one, its trees built from groups made in code (nothing read).
    TfrmDatabase* BareEditor(uint16_t mostProducts = 0, uint16_t mostLocations = 0, uint16_t mostUsers = 0) {
        auto* editor = new TfrmDatabase(*main, true);
        // The maxima go directly into the editor's limits record and must be there before the test
        // calls BuildTrees, which cuts the groups by them. The defaults of 0 leave everything in.
        SetRecordU16(editor->limits_.Data(), kLimitsMostProducts, mostProducts);
        SetRecordU16(editor->limits_.Data(), kLimitsMostLocations, mostLocations);
        SetRecordU16(editor->limits_.Data(), kLimitsMostUsers, mostUsers);
        return editor;
    }

    // Takes no scale; a test that needs another one sets it on the group's record afterwards, as
    // FahrenheitRecordsAndLongNames does.
    static Pair P(const std::string& product, const std::string& location, double lower = 0.0, double upper = 0.0,
                  std::vector<std::string> actions = {}) {
        return Pair{product, location, lower, upper, std::move(actions)};
    }

    // Each child of the product tree shares its pair with the matching child of the other tree.
    static void ExpectPairsShared(const TfrmDatabase& editor) {
        // The walk visits top nodes and children alike and starts from the product tree alone, so
        // callers also compare the outline of the location tree. A fatal assertion in here ends
        // this helper, not the test that called it.
        for (fw::TreeNode* node = editor.trvProduct->GetFirstNode(); node != nullptr; node = node->GetNext()) {
            if (node->Level() == 0) {
                EXPECT_EQ(node->Data(), nullptr) << node->Text();
                continue;
            }
            auto* entry = static_cast<DatabaseEntry*>(node->Data());
            ASSERT_NE(entry, nullptr) << node->Text();
            EXPECT_EQ(entry->productName, node->Parent()->Text());
            EXPECT_EQ(entry->locationName, node->Text());
            fw::TreeNode* location = editor.trvLocation->FindTopNode(node->Text());
            ASSERT_NE(location, nullptr) << node->Text();
            // Exactly one match is required: 0 would mean the partner is missing from the location
            // tree, 2 that a duplicate was let in.
            int found = 0;
            for (int i = 0; i < location->Count(); ++i) {
                if (location->Item(i)->Text() == entry->productName) {
                    // Compares addresses, not contents. Both nodes must hold the same object, so
                    // that a change made through one tree is seen through the other.
                    EXPECT_EQ(location->Item(i)->Data(), entry);
                    ++found;
                }
            }
            EXPECT_EQ(found, 1) << entry->productName << " at " << entry->locationName;
        }
    }
};

// --- The four sources ---

TEST_F(DatabaseEditorLoad, NewDatabaseFromTheLibrarysDefaults) {
    TfrmDatabase* editor = NewEditor();
    ASSERT_TRUE(opened) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(editor->Mode(), EditorMode::kTemplate);
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(editor->trvProduct->Count(), 0);
    EXPECT_EQ(editor->trvLocation->Count(), 0);
    EXPECT_EQ(editor->trvUser->Count(), 0);
    EXPECT_EQ(editor->trvCorrectiveActions->Count(), 0);
    EXPECT_EQ(editor->ProductCount(), 0);
    EXPECT_EQ(editor->UserCount(), 0);
    EXPECT_EQ(editor->EntryCount(), 0u);
    // The display values of a new database, in instrument units.
    // Auto-off 5 minutes (the thermometer counts it in seconds, 60 to a step), back light 15 seconds.
    EXPECT_EQ(RecordDouble(editor->display_.Data(), 12), 300.0);
    EXPECT_EQ(RecordDouble(editor->display_.Data(), 20), 15.0);
    EXPECT_EQ(RecordDouble(editor->display_.Data(), 28), 225.0);
    // The thermometer's display controls are offered for a new database too.
    for (const widgets::TZivSlider* slider :
         {editor->sldDisplayContrast, editor->sldDisplayBackLight, editor->sldDisplayAutoOff}) {
        EXPECT_TRUE(slider->Visible()) << slider->Name();
    }
    // Contrast and back light reach their sliders as they stand in the record, 225 and 15, while
    // auto-off is divided by its step: 300 / 60 = 5.
    EXPECT_EQ(editor->sldDisplayContrast->Position(), 225.0);
    EXPECT_EQ(editor->sldDisplayBackLight->Position(), 15.0);
    EXPECT_EQ(editor->sldDisplayAutoOff->Position(), 5.0);
    // A new template answers the thermometer's own limits and measuring range, so that a new database can
    // be given delays and specifications within them.
    EXPECT_EQ(RecordU16(editor->limits_.Data(), kLimitsMostProducts), 200);
    EXPECT_EQ(RecordU16(editor->limits_.Data(), kLimitsMostLocations), 200);
    EXPECT_EQ(RecordU16(editor->limits_.Data(), kLimitsMostUsers), 20);
    EXPECT_EQ(editor->edtProductReadingDelay->GetRangeLoStr(), "0");
    EXPECT_EQ(editor->edtProductReadingDelay->GetRangeHiStr(), "255");
    EXPECT_DOUBLE_EQ(editor->SpecLow(), -40.0);
    EXPECT_DOUBLE_EQ(editor->SpecHigh(), 300.0);
    EXPECT_EQ(editor->edtLocationUpperSpec->GetRangeHiStr(), "300");
    EXPECT_TRUE(place.BoxTexts().empty()) << testing::PrintToString(place.BoxTexts());
}

TEST_F(DatabaseEditorLoad, TemplateFileWrittenByTheLibrary) {
    TemplateContents contents;
    // Bread has no location, so it counts as a product but has no place in the location tree.
    // Chicken stands in two locations, and one of its actions occurs in both records to show that
    // the action tree lists it once.
    contents.pairs = {
        {"Bread", "", 0, 0, 1, {}},
        {"Chicken", "Fridge", 1.0, 5.0, 1, {"Throw away"}},
        {"Chicken", "Oven", 60.0, 75.0, 1, {"Throw away", "Cook on"}},
        {"Soup", "Pot", 57.5, 100.0, 1, {}},
    };
    contents.users = {{"Anna", "1234"}, {"Bert", "87654321"}};
    TfrmDatabase* editor = FileEditor(WriteTemplate("walk-in.kxt", contents));
    ASSERT_TRUE(opened) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(editor->Mode(), EditorMode::kTemplate);
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(Outline(*editor->trvProduct),
              (std::vector<std::string>{"Bread", "Chicken", "\tFridge", "\tOven", "Soup", "\tPot"}));
    EXPECT_EQ(Outline(*editor->trvLocation),
              (std::vector<std::string>{"Fridge", "\tChicken", "Oven", "\tChicken", "Pot", "\tSoup"}));
    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (std::vector<std::string>{"Cook on", "Throw away"}));
    EXPECT_EQ(Outline(*editor->trvUser), (std::vector<std::string>{"Anna", "Bert"}));
    EXPECT_EQ(editor->ProductCount(), 3);
    EXPECT_EQ(editor->LocationCount(), 3);
    EXPECT_EQ(editor->UserCount(), 2);
    // Counts records, Bread's included, and so gives 4 although the trees hold three pairs.
    EXPECT_EQ(editor->EntryCount(), 4u);
    EXPECT_EQ(editor->UserRecordCount(), 2u);
    ExpectPairsShared(*editor);
    const auto* oven = static_cast<DatabaseEntry*>(editor->trvProduct->TopItem(1)->Item(1)->Data());
    ASSERT_NE(oven, nullptr);
    EXPECT_DOUBLE_EQ(oven->lowerSpec, 60.0);
    EXPECT_DOUBLE_EQ(oven->upperSpec, 75.0);
    // The entry keeps the order in which the actions were written, unlike the action tree, which
    // shows them sorted.
    EXPECT_EQ(oven->correctiveActions, (std::vector<std::string>{"Throw away", "Cook on"}));
    const auto* anna = static_cast<DatabaseUser*>(editor->trvUser->TopItem(0)->Data());
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->pinCode, "1234");
    EXPECT_TRUE(place.BoxTexts().empty()) << testing::PrintToString(place.BoxTexts());
}

TEST_F(DatabaseEditorLoad, DataFileWithReadingsOpensReadOnly) {
    TfrmDatabase* editor = FileEditor(MakeDataFile());
    ASSERT_TRUE(opened) << testing::PrintToString(place.BoxTexts());
    EXPECT_NE(RecordU32(editor->file_.Data(), 12), 0u);
    EXPECT_EQ(editor->Mode(), EditorMode::kReadOnly);
    EXPECT_FALSE(editor->Modified());
    // Nothing of it can be changed: the fields are read-only, the choices disabled.
    for (fw::Edit* edit : {editor->edtLoggerDescription, editor->edtProductName, editor->edtLocationName,
                           editor->edtUserName, editor->edtPinCode, editor->edtPassword}) {
        EXPECT_TRUE(edit->ReadOnly()) << edit->Name();
    }
    for (widgets::TZivPictureField* field :
         {editor->edtProductLowerSpec, editor->edtLocationUpperSpec, editor->edtProductReadingDelay}) {
        // These fields report being read-only through a bit in their options, so the bit is tested
        // where the plain edits above are asked directly.
        EXPECT_TRUE((field->Options() & widgets::EfOption(widgets::efoReadOnly)) != 0) << field->Name();
    }
    // The list's type is spelled out because the members are pointers to different classes, from
    // which the compiler could not deduce a common element type.
    for (fw::Control* control : std::initializer_list<fw::Control*>{
             editor->sldDisplayContrast, editor->rbTimeClockMatchLocale, editor->lucDateFormat, editor->lucTempScale,
             editor->cbx24HourTime, editor->cbxRechargeBattery}) {
        EXPECT_FALSE(control->Enabled()) << control->Name();
    }
}

// The instrument's database: duplicates dropped with their corrective actions, a product without a
// process/location, and the logged-on user recognised whatever the letter case typed.
TEST_F(DatabaseEditorLoad, InstrumentDatabaseAfterALogon) {
    // A fatal failure inside the helper would return from the helper alone; this wrapper ends the
    // test too, so no editor is opened without its instrument.
    ASSERT_NO_FATAL_FAILURE(StartThermometer(ScenarioText("database-walk-in.txt")));
    // The logon details must be set before InstrumentEditor, because the logon happens while the
    // editor opens.
    logonName = "bERT";
    logonPassword = "";
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(logonDialogs, 1);
    EXPECT_EQ(editor->Mode(), EditorMode::kInstrument);
    EXPECT_FALSE(editor->Modified());
    // The busy state was raised and lowered equally often, logon dialog included; a value left
    // above 0 would keep the main window busy.
    EXPECT_EQ(main->BusyCount(), 0);
    EXPECT_FALSE(editor->InDeviceOperation());
    EXPECT_EQ(Outline(*editor->trvProduct),
              (std::vector<std::string>{"Bread", "Chicken", "\tFridge", "\tOven", "Soup", "\tPot"}));
    EXPECT_EQ(Outline(*editor->trvLocation),
              (std::vector<std::string>{"Fridge", "\tChicken", "Oven", "\tChicken", "Pot", "\tSoup"}));
    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (std::vector<std::string>{"Cook on", "Throw away"}));
    EXPECT_EQ(Outline(*editor->trvUser), (std::vector<std::string>{"Anna", "Bert"}));
    ExpectPairsShared(*editor);
    EXPECT_EQ(editor->ProductCount(), 3);
    EXPECT_EQ(editor->LocationCount(), 3);
    EXPECT_EQ(editor->UserCount(), 2);

    const auto* bert = static_cast<DatabaseUser*>(editor->trvUser->TopItem(1)->Data());
    const auto* anna = static_cast<DatabaseUser*>(editor->trvUser->TopItem(0)->Data());
    ASSERT_NE(bert, nullptr);
    ASSERT_NE(anna, nullptr);
    // The two numbers must differ, or the check of the logged-on number below could not tell Bert
    // from Anna.
    EXPECT_NE(bert->userNumber, anna->userNumber);
    // The name stays as it was typed, while the number comes from the user record that matched it
    // without regard to case.
    EXPECT_EQ(editor->LoggedOnUserName(), "bERT");
    EXPECT_EQ(editor->LoggedOnUserNumber(), bert->userNumber);
    EXPECT_TRUE(place.BoxTexts().empty()) << testing::PrintToString(place.BoxTexts());

    // The instrument's fixed limits.
    const void* limits = editor->limits_.Data();
    EXPECT_EQ(RecordU16(limits, 16), 255);
    EXPECT_EQ(RecordU16(limits, 20), 16);
    EXPECT_EQ(RecordU16(limits, 22), 8);
    EXPECT_EQ(RecordU16(limits, kLimitsMostLocations), 200);
    EXPECT_EQ(RecordU16(limits, kLimitsMostProducts), 200);
    EXPECT_EQ(RecordU16(limits, kLimitsMostUsers), 20);
    // The probe's measuring range bounds the limits a user types.
    EXPECT_NEAR(editor->SpecLow(), -40.0, 1e-4);
    // 300 °C is 300 x 9 / 5 + 32 = 572 °F. The lower bound needs no such choice, since -40 is the
    // same temperature in both scales.
    EXPECT_NEAR(editor->SpecHigh(), editor->Scale() == kScaleCelsius ? 300.0 : 572.0, 1e-4);
}

// Without users no logon dialog is needed, and the bar's levels are those the download announces.
TEST_F(DatabaseEditorLoad, TheProgressLevelsAreThoseOfTheDownload) {
    ASSERT_NO_FATAL_FAILURE(StartThermometer(WithoutUsers(ScenarioText("database-walk-in.txt"))));
    TfrmDatabase* editor = InstrumentEditor();
    ASSERT_TRUE(opened) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(logonDialogs, 0);
    EXPECT_EQ(editor->trvUser->Count(), 0);
    // The current level counts from 0, so a finished download stands on the last one: 33 of 34.
    EXPECT_EQ(main->ProgressLevelCount(), main->ProgressLevel() + 1);
    // The thermometer's own: the identification's probes of a type-1, a type-2, a type-3, a type-4 and a
    // type-5 logger first, which find nothing to read, count no level.
    EXPECT_EQ(main->ProgressLevelCount(), 34u);
    EXPECT_DOUBLE_EQ(main->ProgressPercent(), 100.0);
}

// --- Files that do not open ---

TEST_F(DatabaseEditorLoad, DamagedOrForeignFilesGiveTheLibrarysMessage) {
    // Empty contents still give a complete file, which serves as the sound original for the
    // damaged copies.
    const std::string good = WriteTemplate("good.kxt", {});
    std::ifstream in(good, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as the
    // declaration of a function.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Makes sure there is enough content for half a file and a byte in the middle to be meaningful
    // cases.
    ASSERT_GT(bytes.size(), 64u);
    struct Case {
        const char* name;
        std::string content;
    };
    std::string flipped = bytes;
    // An exclusive or with a non-zero value changes the byte whatever it was, so exactly one byte
    // differs and the length stays the same.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
    const Case cases[] = {
        {"cut.kxt", bytes.substr(0, bytes.size() / 2)},
        {"flipped.kxt", flipped},
        {"letter.kxt", "Dear Sir or Madam,\nplease find the database attached.\n"},
        {"empty.kxt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = place.File(c.name);
        // The stream is a temporary that closes at the end of this statement, so the content is in
        // the file before the editor opens it.
        std::ofstream(path, std::ios::binary) << c.content;
        // Emptied for each case, so that the count of one below means one message for this file
        // and not a sum over the earlier ones.
        place.boxes.clear();
        FileEditor(path);
        EXPECT_FALSE(opened);
        ASSERT_EQ(place.boxes.size(), 1u) << testing::PrintToString(place.BoxTexts());
        EXPECT_FALSE(place.boxes[0].text.empty());
        EXPECT_EQ(place.boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    }
}

// --- Building the trees ---

// More entries than the instrument holds (products x processes/locations): only that many are read. A
// maximum of 0 sets no limit.
TEST_F(DatabaseEditorLoad, EntriesBeyondTheInstrumentsLimitsAreNotRead) {
    const auto group = Group({P("A", "1"), P("A", "2"), P("B", "1"), P("B", "2"), P("C", "1"), P("C", "3")});
    // 2 x 2 = 4, so the records A/1, A/2, B/1 and B/2 are read; both records of C lie behind the
    // cut and neither C nor location 3 appears.
    TfrmDatabase* limited = BareEditor(2, 2);
    limited->BuildTrees(&group, nullptr);
    EXPECT_EQ(Outline(*limited->trvProduct), (std::vector<std::string>{"A", "\t1", "\t2", "B", "\t1", "\t2"}));
    EXPECT_EQ(limited->ProductCount(), 2);
    EXPECT_EQ(limited->LocationCount(), 2);

    TfrmDatabase* unlimited = BareEditor(0, 0);
    unlimited->BuildTrees(&group, nullptr);
    EXPECT_EQ(unlimited->ProductCount(), 3);
    EXPECT_EQ(unlimited->LocationCount(), 3);
}

// The same through a template whose limits record tells low maxima.
TEST_F(DatabaseEditorLoad, ATemplatesLowMaximaCutTheEntries) {
    TemplateContents contents;
    // 1 x 2 = 2 entries are read, both of Apple, so Pear is cut off although its location is
    // already known. The user maximum of 1 leaves Anna alone.
    contents.limits = {{kLimitsMostProducts, 1}, {kLimitsMostLocations, 2}, {kLimitsMostUsers, 1}};
    contents.pairs = {
        {"Apple", "Cellar", 0, 0, 1, {}}, {"Apple", "Shop", 0, 0, 1, {}}, {"Pear", "Cellar", 0, 0, 1, {}}};
    contents.users = {{"Anna", "1"}, {"Bert", "2"}};
    TfrmDatabase* editor = FileEditor(WriteTemplate("low.kxt", contents));
    ASSERT_TRUE(opened) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(RecordU16(editor->limits_.Data(), kLimitsMostProducts), 1);
    EXPECT_EQ(Outline(*editor->trvProduct), (std::vector<std::string>{"Apple", "\tCellar", "\tShop"}));
    EXPECT_EQ(Outline(*editor->trvUser), (std::vector<std::string>{"Anna"}));
    EXPECT_EQ(editor->UserCount(), 1);
}

// A second record of a pair is dropped with its corrective actions; a record with one name empty is an item
// without a partner, in its own tree only, whatever the orientation; a record without names is nothing.
TEST_F(DatabaseEditorLoad, DuplicatesAndItemsWithoutAPartner) {
    for (const uint32_t orientation : {0u, 1u}) {
        SCOPED_TRACE(orientation);
        const auto group = Group({P("Apple", "Cellar", 1, 2, {"Wash"}), P("Apple", "Cellar", 3, 4, {"Peel"}),
                                  P("Bread", ""), P("", "Dock"), P("", "")},
                                 orientation);
        TfrmDatabase* editor = BareEditor();
        editor->BuildTrees(&group, nullptr);
        EXPECT_EQ(editor->LocationFirst(), orientation == 1);
        EXPECT_EQ(Outline(*editor->trvProduct), (std::vector<std::string>{"Apple", "\tCellar", "Bread"}));
        EXPECT_EQ(Outline(*editor->trvLocation), (std::vector<std::string>{"Cellar", "\tApple", "Dock"}));
        EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (std::vector<std::string>{"Wash"}));
        ExpectPairsShared(*editor);
        const auto* entry = static_cast<DatabaseEntry*>(editor->trvProduct->TopItem(0)->Item(0)->Data());
        // The value 1 comes from the first record; the second, with 3 and 4, has not overwritten
        // it.
        EXPECT_DOUBLE_EQ(entry->lowerSpec, 1.0);
        EXPECT_EQ(editor->ProductCount(), 2);
        EXPECT_EQ(editor->LocationCount(), 2);
        // Counts the records handed over, including the duplicate and the one without names,
        // whereas the product and location counts above show what became of them.
        EXPECT_EQ(editor->EntryCount(), 5u);
        // Dropping records while loading does not count as a change by the user.
        EXPECT_FALSE(editor->Modified());
    }
}

// Records in Fahrenheit read into a Celsius editor are converted; the name widths rise to the longest names.
TEST_F(DatabaseEditorLoad, FahrenheitRecordsAndLongNames) {
    auto group = Group({P("Soup", "Pot"), P("A product with a long name", "Cellar")});
    group.records[0].scale = 2;
    group.records[0].lowerSpec = 32.0;
    group.records[0].upperSpec = 212.0;
    TfrmDatabase* editor = BareEditor();
    // Both widths are set before the build, which may raise them but keeps a width that already
    // suffices: the long product name has 26 characters and lifts 20 to 26, while the locations
    // fit and stay at 20.
    SetRecordU16(editor->limits_.Data(), kLimitsProductWidth, 20);
    SetRecordU16(editor->limits_.Data(), kLimitsLocationWidth, 20);
    ASSERT_EQ(editor->Scale(), 1);
    editor->BuildTrees(&group, nullptr);
    const auto* soup = static_cast<DatabaseEntry*>(editor->trvProduct->FindTopNode("Soup")->Item(0)->Data());
    EXPECT_EQ(soup->scale, 1);
    // (32 - 32) x 5 / 9 = 0 and (212 - 32) x 5 / 9 = 100; the tolerance allows for rounding in the
    // conversion.
    EXPECT_NEAR(soup->lowerSpec, 0.0, 1e-4);
    EXPECT_NEAR(soup->upperSpec, 100.0, 1e-4);
    EXPECT_EQ(editor->ProductNameWidth(), 26);
    EXPECT_EQ(editor->LocationNameWidth(), 20);
    EXPECT_EQ(editor->edtProductName->MaxLength(), 26);
    // A product name can also be typed on the location side, so that field must follow the product
    // width and not the location width.
    EXPECT_EQ(editor->edtLocationProductName->MaxLength(), 26);
    EXPECT_EQ(editor->edtLocationName->MaxLength(), 20);
}

// Fahrenheit records written into a Celsius template come back in the editor's scale.
TEST_F(DatabaseEditorLoad, FahrenheitRecordsInACelsiusTemplate) {
    TemplateContents contents;
    contents.pairs = {{"Soup", "Pot", 32.0, 212.0, 2, {}}};
    TfrmDatabase* editor = FileEditor(WriteTemplate("fahrenheit.kxt", contents));
    ASSERT_TRUE(opened) << testing::PrintToString(place.BoxTexts());
    const auto* soup = static_cast<DatabaseEntry*>(editor->trvProduct->FindTopNode("Soup")->Item(0)->Data());
    ASSERT_NE(soup, nullptr);
    EXPECT_EQ(soup->scale, editor->Scale());
    // The expected values follow whichever scale the opened editor uses, so the test holds in
    // both.
    const double lower = editor->Scale() == 1 ? 0.0 : 32.0;
    const double upper = editor->Scale() == 1 ? 100.0 : 212.0;
    EXPECT_NEAR(soup->lowerSpec, lower, 1e-3);
    EXPECT_NEAR(soup->upperSpec, upper, 1e-3);
}

// Users beyond the instrument's maximum are not read; a second user of a name is dropped.
TEST_F(DatabaseEditorLoad, UsersCutAtTheMaximumAndNamesOnce) {
    const std::vector<DatabaseUser> users = {User("Cleo", "1"), User("Anna", "2"), User("Cleo", "3"),
                                             User("Bert", "4")};
    // The maximum is applied to records before duplicates are dropped: Cleo, Anna and the second
    // Cleo use up the three, so Bert is not read and two users remain.
    TfrmDatabase* limited = BareEditor(0, 0, 3);
    limited->BuildTrees(nullptr, &users);
    EXPECT_EQ(Outline(*limited->trvUser), (std::vector<std::string>{"Anna", "Cleo"}));
    // The first record of a name wins, so Cleo keeps PIN 1 and not 3.
    EXPECT_EQ(static_cast<DatabaseUser*>(limited->trvUser->FindTopNode("Cleo")->Data())->pinCode, "1");
    EXPECT_EQ(limited->UserCount(), 2);
    // All four records handed over are counted, the dropped and the unread one included.
    EXPECT_EQ(limited->UserRecordCount(), 4u);

    TfrmDatabase* unlimited = BareEditor();
    unlimited->BuildTrees(nullptr, &users);
    EXPECT_EQ(Outline(*unlimited->trvUser), (std::vector<std::string>{"Anna", "Bert", "Cleo"}));
}

// The orientation and capability bits of the header set the editor's state and the toolbar buttons.
TEST_F(DatabaseEditorLoad, HeaderBitsSetOrientationAndButtons) {
    struct Case {
        uint32_t orientation;
        uint32_t capability;
        bool locationFirst;
        bool manual;
        // Follows bit 1 of the capability: true for 1 and 3, false for 0 and 2.
        bool buttonsEnabled;
        // True as soon as one capability bit is set, so capability 2 shows the toolbars while the
        // orientation buttons stay disabled.
        bool toolbars;
    };
    for (const Case c : {Case{0, 0, false, false, false, false}, Case{1, 1, true, false, true, true},
                         Case{2, 2, false, true, false, true}, Case{3, 3, true, true, true, true}}) {
        // Puts both numbers of the case into one label, such as 22 for orientation 2 with
        // capability 2.
        SCOPED_TRACE(c.orientation * 10 + c.capability);
        const auto group = Group({P("Apple", "Cellar")}, c.orientation, c.capability);
        TfrmDatabase* editor = BareEditor();
        editor->BuildTrees(&group, nullptr);
        EXPECT_EQ(editor->LocationFirst(), c.locationFirst);
        EXPECT_EQ(editor->ManualOrder(), c.manual);
        EXPECT_EQ(editor->CapabilityFlags(), c.capability);
        EXPECT_EQ(editor->btnLocationFirst->Enabled(), c.buttonsEnabled);
        EXPECT_EQ(editor->btnProductFirst->Enabled(), c.buttonsEnabled);
        EXPECT_EQ(editor->btnLocationFirst->Down(), c.locationFirst);
        // The two buttons behave as a pair: exactly one is down, even where both are disabled.
        EXPECT_EQ(editor->btnProductFirst->Down(), !c.locationFirst);
        EXPECT_EQ(editor->pnlTBProducts->Visible(), c.toolbars);
        EXPECT_EQ(editor->pnlTBLocations->Visible(), c.toolbars);
    }
}

// A timed build of the largest database the instrument holds: 200 x 200 pairs (reported, not asserted).
TEST_F(DatabaseEditorLoad, TimedBuildOfFortyThousandPairs) {
    DatabaseGroupView group;
    group.capabilityFlags = 3;
    for (int product = 0; product < 200; ++product) {
        for (int location = 0; location < 200; ++location) {
            DatabaseRecordView record;
            record.productName = "Product " + std::to_string(product);
            record.locationName = "Location " + std::to_string(location);
            // Seven different texts are spread over all records, so the build must find known
            // actions again instead of adding them; the action tree ends with 7.
            record.correctiveActions = std::vector<std::string>{"Action " + std::to_string(location % 7)};
            group.records.push_back(record);
        }
    }
    // 200 x 200 allows exactly the 40000 records of the group, so nothing is cut off.
    TfrmDatabase* editor = BareEditor(200, 200);
    // A steady clock does not jump when the system time is set. The group is filled before the
    // clock starts, so the time covers the tree building alone.
    const auto start = std::chrono::steady_clock::now();
    editor->BuildTrees(&group, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("BuildTrees over %zu records: %.3f s\n", group.records.size(), seconds);
    RecordProperty("BuildTreesSeconds", std::to_string(seconds));
    // The tree's count includes children: 200 products and 200 locations under each of them.
    EXPECT_EQ(editor->trvProduct->Count(), 200 + 40000);
    EXPECT_EQ(editor->trvCorrectiveActions->Count(), 7);
}

// --- Through the stand-in library ---

class DatabaseEditorLoadStandIn : public test::StartedMainWindow {
protected:
    // The base set-up has to run first; the queued result then waits for the logon made when a
    // test creates its editor.
    void SetUp() override {
        StartedMainWindow::SetUp();
        // Every privilege, so that no logon dialog is needed.
        standIn_.QueueResults("LogOn", {0xFFFF});
    }
};

TEST_F(DatabaseEditorLoadStandIn, AnotherDeviceTypeIsRefused) {
    // The type must be set before the editor is created, since the constructor already opens the
    // device and decides whether to refuse it.
    standIn_.SetDeviceType(3);
    auto* editor = new TfrmDatabase(*form_, false);
    EXPECT_FALSE(editor->Opened());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Invalid Logger Type (00000003).");
    EXPECT_EQ(boxes_[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    // The refusal comes before any group is requested, so a foreign instrument's data is not read
    // at all.
    EXPECT_TRUE(CallsOf("GetExtendedInfo").empty());
    // The path that gives up must also release the busy state.
    EXPECT_EQ(form_->BusyCount(), 0);
}

} // namespace
} // namespace kx::app
