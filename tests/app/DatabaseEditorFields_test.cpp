#include "app/AppGlobals.h"
#include "app/DatabaseRecords.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/Label.h"
#include "framework/RadioButton.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/app/DatabaseEditorFixture.h"
#include "tests/support/TestLocales.h"
#include "tests/support/UserClicks.h"

#include <QtTest/QTest>
#include <chrono>
#include <clocale>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The fields of the database editor over a new database of the real library: what typing, clicking and
// choosing in the limit, delay, alarm, user and settings controls stores, refuses and marks modified.
namespace kx::app {
namespace {

class DatabaseEditorFields : public test::DatabaseEditorFixture {
protected:
    // A new database (limits -40 to 300 °C, delays 0 to 255 s) holding Pairs and Users, shown, on Page.
    TfrmDatabase* Editor(std::initializer_list<Pair> pairs, const std::vector<DatabaseUser>& users = {},
                         int page = kPageProducts) {
        TfrmDatabase* editor = NewEditor();
        EXPECT_TRUE(opened) << testing::PrintToString(place.BoxTexts());
        const DatabaseGroupView group = Group(pairs);
        editor->BuildTrees(&group, &users);
        editor->Show();
        fw::ProcessMessages();
        ShowPage(*editor, page);
        return editor;
    }

    static void ShowPage(TfrmDatabase& editor, int page) {
        for (fw::ButtonBarPage* candidate : {editor.bpgProduct, editor.bpgLocation, editor.bpgUser,
                                             editor.bpgLoggerSettings, editor.bpgCorrectiveActions}) {
            if (candidate->Tag() == page) {
                editor.btbDatabase->SetActivePage(candidate);
            }
        }
        fw::ProcessMessages();
        ASSERT_EQ(editor.ActivePageTag(), page);
    }

    // The first pair of a tree, selected.
    static DatabaseEntry* SelectFirstPair(fw::TreeView& tree) {
        fw::TreeNode* node = tree.GetFirstNode()->GetFirstChild();
        tree.SetSelected(node, true);
        fw::ProcessMessages();
        return static_cast<DatabaseEntry*>(node->Data());
    }

    static QWidget* Widget(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    // A control of Page outside its text fields to move the focus to: the page's tree, or the scale's list.
    static fw::WinControl& OutsideTheFields(TfrmDatabase& editor, int page) {
        fw::TreeView* tree = editor.TreeOfPage(page);
        return tree != nullptr ? static_cast<fw::WinControl&>(*tree)
                               : static_cast<fw::WinControl&>(*editor.lucTempScale);
    }

    // Focuses a field and types Text over what it holds (the fields select all when they get the focus).
    static void Type(fw::WinControl& field, const QString& text) {
        field.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), field.Handle());
        QTest::keyClicks(Widget(field), text);
        fw::ProcessMessages();
    }

    // Moves the focus on to Control, as a click there would, and lets posted errors and focus moves run.
    static void FocusOn(fw::WinControl& control) {
        control.SetFocus();
        fw::ProcessMessages();
        fw::ProcessMessages();
    }

    std::vector<test::RecordedBox>& Boxes() { return place.boxes; }

    // Whether Text has the shape: '9' a digit, 'x' an 'a' or a 'p', anything else itself.
    static bool Shaped(const std::string& text, const std::string& shape) {
        if (text.size() != shape.size()) {
            return false;
        }
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const bool fits = shape[i] == '9'   ? (c >= '0' && c <= '9')
                              : shape[i] == 'x' ? (c == 'a' || c == 'p')
                                                : c == shape[i];
            if (!fits) {
                return false;
            }
        }
        return true;
    }
};

// A typed specification is stored when it differs from the stored one at one decimal place, rounded there
// and held in single precision; both fields of both pair pages.
TEST_F(DatabaseEditorFields, SpecificationsAreStoredAtOneDecimalInSinglePrecision) {
    struct Case {
        const char* typed;
        double stored;
        double expected;
    };
    const Case cases[] = {
        {"20.04", 20.0, 20.0}, {"20.06", 20.0, static_cast<float>(20.1)}, {"-5", 20.0, -5.0},
        {"19.95", 20.0, 20.0}, {"7.25", 1.5, static_cast<float>(7.3)},
    };
    for (const int page : {kPageProducts, kPageLocations}) {
        for (const bool upper : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "page " << page << (upper ? " upper " : " lower ") << c.typed);
                TfrmDatabase* editor = Editor({{"Milk", "Fridge", c.stored, c.stored}}, {}, page);
                const bool products = page == kPageProducts;
                fw::TreeView& tree = products ? *editor->trvProduct : *editor->trvLocation;
                DatabaseEntry* entry = SelectFirstPair(tree);
                ASSERT_NE(entry, nullptr);
                ASSERT_EQ(editor->SelectedEntry(), entry);
                widgets::TZivPictureField* field =
                    products ? (upper ? editor->edtProductUpperSpec : editor->edtProductLowerSpec)
                             : (upper ? editor->edtLocationUpperSpec : editor->edtLocationLowerSpec);
                Type(*field, c.typed);
                FocusOn(tree);
                EXPECT_EQ(upper ? entry->upperSpec : entry->lowerSpec, c.expected);
                EXPECT_EQ(upper ? entry->lowerSpec : entry->upperSpec, c.stored) << "the other limit stays";
                EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(place.BoxTexts());
                delete editor;
                Boxes().clear();
            }
        }
    }
}

// Only digits, backspace, '.', '-' and '+' reach a specification field.
TEST_F(DatabaseEditorFields, SpecificationFieldsTakeOnlyNumberKeys) {
    TfrmDatabase* editor = Editor({{"Milk", "Fridge", 2.0, 6.0}});
    SelectFirstPair(*editor->trvProduct);
    for (const char c : std::string("0123456789.-+\baZ ,*e")) {
        char key = c;
        editor->edtSpecKeyPress(editor->edtProductLowerSpec, key);
        const bool passes = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == '\b';
        EXPECT_EQ(key, passes ? c : 0) << static_cast<int>(c);
    }
}

// A specification outside the instrument's limits gives 1812 with the limits as the C locale writes "%f", also
// where the process's numeric locale writes a decimal comma; the focus stays and the pair keeps its value.
TEST_F(DatabaseEditorFields, SpecificationOutsideTheLimits) {
    const std::string processLocale = setlocale(LC_NUMERIC, nullptr);
    test::TestLocales locales;
    const bool german = locales.Make("de_DE", "UTF-8", "de_DE.UTF-8");
    if (german) {
        ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
        char probe[16];
        std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5");
    }
    for (const char* typed : {"400", "-41"}) {
        SCOPED_TRACE(typed);
        TfrmDatabase* editor = Editor({{"Milk", "Fridge", 2.0, 6.0}});
        DatabaseEntry* entry = SelectFirstPair(*editor->trvProduct);
        Type(*editor->edtProductUpperSpec, typed);
        FocusOn(*editor->trvProduct);
        ASSERT_EQ(Boxes().size(), 1u) << testing::PrintToString(place.BoxTexts());
        EXPECT_EQ(Boxes()[0].text, "Specification values must not be less than -40.000000" + TemperatureUnitText(1) +
                                       " or greater than 300.000000" + TemperatureUnitText(1) + ".");
        EXPECT_EQ(Boxes()[0].flags, fw::MB_OK | fw::MB_ICONERROR);
        EXPECT_EQ(fw::GetFocus(), editor->edtProductUpperSpec->Handle());
        EXPECT_EQ(entry->upperSpec, 6.0);
        delete editor;
        Boxes().clear();
    }
    setlocale(LC_NUMERIC, processLocale.c_str());
}

// Ctrl+A selects all of a field's text wherever the caret is, so that what is typed next replaces it: in the
// limit and delay fields, the name edits, the PIN code and the description.
TEST_F(DatabaseEditorFields, CtrlASelectsTheWholeTextForTheNextTyping) {
    struct Case {
        const char* name;
        int page;
        std::function<fw::WinControl*(TfrmDatabase&)> field;
        QString typed;
        std::function<std::string(TfrmDatabase&)> result; // read after the focus has left the field
        std::string expected;
    };
    const auto pair = [](TfrmDatabase& editor) {
        return static_cast<DatabaseEntry*>(editor.trvProduct->GetFirstNode()->GetFirstChild()->Data());
    };
    const Case cases[] = {
        {"upper limit", kPageProducts, [](TfrmDatabase& e) { return e.edtProductUpperSpec; }, "170.0",
         [&](TfrmDatabase& e) { return std::to_string(pair(e)->upperSpec); }, std::to_string(170.0)},
        {"reading delay", kPageProducts, [](TfrmDatabase& e) { return e.edtProductReadingDelay; }, "42",
         [&](TfrmDatabase& e) { return std::to_string(pair(e)->readingDelay); }, "42"},
        {"process/location name", kPageProducts, [](TfrmDatabase& e) { return e.edtProductLocationName; }, "Oven",
         [](TfrmDatabase& e) { return e.trvProduct->GetFirstNode()->GetFirstChild()->Text(); }, "Oven"},
        {"PIN code", kPageUsers, [](TfrmDatabase& e) { return e.edtPinCode; }, "4321",
         [](TfrmDatabase& e) { return static_cast<DatabaseUser*>(e.trvUser->GetFirstNode()->Data())->pinCode; },
         "4321"},
        {"description", kPageSettings, [](TfrmDatabase& e) { return e.edtLoggerDescription; }, "Kitchen",
         [](TfrmDatabase& e) { return e.edtLoggerDescription->Text(); }, "Kitchen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = Editor({{"Milk", "Fridge", 140.0, 165.1}}, {User("Anna", "1234")}, c.page);
        editor->edtLoggerDescription->SetText("Cold room");
        if (c.page == kPageUsers) {
            editor->trvUser->SetSelected(editor->trvUser->GetFirstNode(), true);
        } else if (c.page == kPageProducts) {
            SelectFirstPair(*editor->trvProduct);
            pair(*editor)->readingDelay = 10;
            editor->ShowProductDetails();
        }
        fw::ProcessMessages();
        fw::WinControl* field = c.field(*editor);
        field->SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), field->Handle());
        // The caret at the end, nothing selected; then Ctrl+A and the new text.
        QTest::keyClick(Widget(*field), Qt::Key_End);
        QTest::keyClick(Widget(*field), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Widget(*field), c.typed);
        fw::ProcessMessages();
        OutsideTheFields(*editor, c.page).SetFocus();
        fw::ProcessMessages();
        fw::ProcessMessages();
        EXPECT_EQ(c.result(*editor), c.expected);
        EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(place.BoxTexts());
        delete editor;
        Boxes().clear();
    }
}

// The delay is stored as it is typed when it lies in the range; beyond it 1813 names the range's top, the
// focus stays and the pair keeps its delay.
TEST_F(DatabaseEditorFields, ReadingDelay) {
    for (const int page : {kPageProducts, kPageLocations}) {
        SCOPED_TRACE(page);
        TfrmDatabase* editor = Editor({{"Milk", "Fridge"}}, {}, page);
        const bool products = page == kPageProducts;
        fw::TreeView& tree = products ? *editor->trvProduct : *editor->trvLocation;
        widgets::TZivPictureField* delay = products ? editor->edtProductReadingDelay : editor->edtLocationReadingDelay;
        DatabaseEntry* entry = SelectFirstPair(tree);
        entry->readingDelay = 0;
        editor->SetModified(false);
        Type(*delay, "30");
        EXPECT_EQ(entry->readingDelay, 30);
        EXPECT_TRUE(editor->Modified());
        FocusOn(tree);
        EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(place.BoxTexts());

        Type(*delay, "300");
        FocusOn(tree);
        ASSERT_EQ(Boxes().size(), 1u) << testing::PrintToString(place.BoxTexts());
        EXPECT_EQ(Boxes()[0].text, "Reading delay must be no more than 255 seconds.");
        EXPECT_EQ(fw::GetFocus(), delay->Handle());
        EXPECT_EQ(entry->readingDelay, 30);
        delete editor;
        Boxes().clear();
    }
}

// Each alarm box sets and clears its own bit of the selected pair and marks the database modified; the other
// bits stay.
TEST_F(DatabaseEditorFields, AlarmsReachThePair) {
    for (const int page : {kPageProducts, kPageLocations}) {
        for (const bool upper : {false, true}) {
            SCOPED_TRACE(testing::Message() << page << (upper ? " upper" : " lower"));
            TfrmDatabase* editor = Editor({{"Milk", "Fridge"}}, {}, page);
            const bool products = page == kPageProducts;
            DatabaseEntry* entry = SelectFirstPair(products ? *editor->trvProduct : *editor->trvLocation);
            entry->alarmFlags = 0x8001;
            editor->SetModified(false);
            fw::CheckBox* box = products
                                    ? (upper ? editor->cbxProductUpperSpecAlarm : editor->cbxProductLowerSpecAlarm)
                                    : (upper ? editor->cbxLocationUpperSpecAlarm : editor->cbxLocationLowerSpecAlarm);
            const uint16_t bit = upper ? kAlarmUpperSpec : kAlarmLowerSpec;
            box->SetChecked(true);
            EXPECT_EQ(entry->alarmFlags, 0x8001 | bit);
            EXPECT_TRUE(editor->Modified());
            editor->SetModified(false);
            box->SetChecked(false);
            EXPECT_EQ(entry->alarmFlags, 0x8001);
            EXPECT_TRUE(editor->Modified());
            delete editor;
        }
    }
}

// A PIN code takes digits only, typed or pasted; one that another user has already keeps the
// focus in the field without a message. The password goes through the name filter.
TEST_F(DatabaseEditorFields, PinCodeAndPassword) {
    TfrmDatabase* editor = Editor({}, {User("Anna", "1234"), User("Ben", "5678")}, kPageUsers);
    editor->trvUser->SetSelected(editor->trvUser->FindTopNode("Ben"), true);
    fw::ProcessMessages();
    auto* ben = static_cast<DatabaseUser*>(editor->trvUser->Selected()->Data());
    ASSERT_EQ(editor->edtPinCode->Text(), "5678");
    editor->SetModified(false);

    Type(*editor->edtPinCode, "9x8y7");
    EXPECT_EQ(editor->edtPinCode->Text(), "987");
    EXPECT_EQ(ben->pinCode, "987");
    EXPECT_TRUE(editor->Modified());
    // Pasted text keeps its digits only.
    editor->edtPinCode->SetText("4-4 4");
    EXPECT_EQ(ben->pinCode, "444");
    FocusOn(*editor->trvUser);
    EXPECT_NE(fw::GetFocus(), editor->edtPinCode->Handle());

    // Anna's code: the focus comes back, without a message.
    Type(*editor->edtPinCode, "1234");
    FocusOn(*editor->trvUser);
    EXPECT_EQ(fw::GetFocus(), editor->edtPinCode->Handle());
    Type(*editor->edtPinCode, "1235");
    FocusOn(*editor->trvUser);
    EXPECT_NE(fw::GetFocus(), editor->edtPinCode->Handle());
    EXPECT_EQ(ben->pinCode, "1235");
    EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(place.BoxTexts());

    editor->SetModified(false);
    Type(*editor->edtPassword, "se\tcret");
    EXPECT_EQ(ben->password, "secret");
    EXPECT_TRUE(editor->Modified());
    editor->edtPassword->SetText("pa\x01ss\xE9");
    EXPECT_EQ(ben->password, "pass");
    delete editor;
}

// The value labels of the three sliders: contrast as its position and the percentage of its place between
// the instrument's minimum and maximum; back light and auto-off in seconds and minutes, "Disabled" at 0.
TEST_F(DatabaseEditorFields, SliderLabels) {
    TfrmDatabase* editor = Editor({}, {}, kPageSettings);
    records::SetRecordDouble(editor->display_.Data(), records::display::kContrastMin, 50.0);
    records::SetRecordDouble(editor->display_.Data(), records::display::kContrastMax, 250.0);
    records::SetRecordDouble(editor->display_.Data(), records::display::kBackLightStep, 5.0);
    records::SetRecordDouble(editor->display_.Data(), records::display::kAutoOffStep, 60.0);
    editor->sldDisplayContrast->SetRangeLo(50.0);
    editor->sldDisplayContrast->SetRangeHi(250.0);
    editor->SetModified(false);

    editor->sldDisplayContrast->SetPosition(150.0);
    EXPECT_EQ(editor->lblDisplayContrastValue->Caption(), "150 (50%)");
    EXPECT_TRUE(editor->Modified());
    editor->sldDisplayContrast->SetPosition(50.0);
    EXPECT_EQ(editor->lblDisplayContrastValue->Caption(), "50 (0%)");
    editor->sldDisplayContrast->SetPosition(250.0);
    EXPECT_EQ(editor->lblDisplayContrastValue->Caption(), "250 (100%)");

    editor->SetModified(false);
    editor->sldDisplayBackLight->SetPosition(0.0);
    EXPECT_EQ(editor->lblDisplayBackLightValue->Caption(), "Disabled");
    EXPECT_TRUE(editor->Modified());
    editor->sldDisplayBackLight->SetPosition(3.0);
    EXPECT_EQ(editor->lblDisplayBackLightValue->Caption(), "15 seconds");

    editor->SetModified(false);
    editor->sldDisplayAutoOff->SetPosition(0.0);
    EXPECT_EQ(editor->lblDisplayAutoOffValue->Caption(), "Disabled");
    EXPECT_TRUE(editor->Modified());
    editor->sldDisplayAutoOff->SetPosition(2.0);
    EXPECT_EQ(editor->lblDisplayAutoOffValue->Caption(), "2 minutes");
    delete editor;
}

// The date example: the format box's order, two or four year digits, hours and minutes, seconds when shown,
// and am/pm without the 24-hour clock; each change marks the database modified.
TEST_F(DatabaseEditorFields, DateExample) {
    struct Case {
        int format;
        bool fourDigitYears;
        bool seconds;
        bool twentyFour;
        const char* pattern;
    };
    const Case cases[] = {
        {0, false, false, true, "99/99/99  99:99"},
        {0, false, false, false, "99/99/99  99:99xm"},
        {1, true, true, true, "99/99/9999  99:99:99"},
        {1, true, true, false, "99/99/9999  99:99:99xm"},
    };
    TfrmDatabase* editor = Editor({}, {}, kPageSettings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        editor->SetModified(false);
        editor->cbx4DigitYears->SetChecked(c.fourDigitYears);
        editor->cbxShowSeconds->SetChecked(c.seconds);
        editor->cbx24HourTime->SetChecked(!c.twentyFour);
        editor->cbx24HourTime->SetChecked(c.twentyFour);
        test::ChooseComboItem(*editor->lucDateFormat, 1 - c.format);
        test::ChooseComboItem(*editor->lucDateFormat, c.format);
        EXPECT_TRUE(editor->Modified());
        const std::string caption = editor->lblDate->Caption();
        ASSERT_TRUE(Shaped(caption, c.pattern)) << caption;
        // Day and month in the order the format box names (a run across midnight may see the next day).
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const int month = std::stoi(caption.substr(c.format == 0 ? 3 : 0, 2));
        EXPECT_EQ(month, local.tm_mon + 1);
        // The minutes follow the hour, never the month: on a 12-hour clock the hour is 1 to 12.
        const std::string time = caption.substr(caption.find("  ") + 2);
        const int hour = std::stoi(time.substr(0, 2));
        const int minute = std::stoi(time.substr(3, 2));
        EXPECT_LT(minute, 60);
        if (!c.twentyFour) {
            EXPECT_GE(hour, 1);
            EXPECT_LE(hour, 12);
        }
    }
    delete editor;
}

// The date example follows the clock while the Settings page shows (its seconds move on within a second or
// two), and rests while another page shows; its ticks are no edit.
TEST_F(DatabaseEditorFields, TheDateExampleTicksWhileTheSettingsPageShows) {
    TfrmDatabase* editor = Editor({}, {}, kPageSettings);
    editor->cbxShowSeconds->SetChecked(true);
    editor->cbx24HourTime->SetChecked(true);
    fw::ProcessMessages();
    editor->SetModified(false);
    // Runs the editor's messages for up to TimeoutMs, or until the example no longer reads Shown.
    const auto changedFrom = [&editor](const std::string& shown, int timeoutMs) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
            fw::WaitMessage(20);
            fw::ProcessMessages();
            if (editor->lblDate->Caption() != shown) {
                return true;
            }
        }
        return false;
    };
    const std::string first = editor->lblDate->Caption();
    ASSERT_TRUE(Shaped(first, "99/99/99  99:99:99")) << first;
    EXPECT_TRUE(changedFrom(first, 2500)) << "the example stood still at " << first;
    EXPECT_TRUE(Shaped(editor->lblDate->Caption(), "99/99/99  99:99:99")) << editor->lblDate->Caption();
    EXPECT_FALSE(editor->Modified());

    ShowPage(*editor, kPageProducts);
    const std::string resting = editor->lblDate->Caption();
    EXPECT_FALSE(changedFrom(resting, 1500)) << "the example ticked behind another page";
    delete editor;
}

// Celsius to Fahrenheit converts both limits and every pair's specifications in single precision, sets the
// pairs' scale and the fields' ranges, and marks the database modified; back to Celsius restores them.
TEST_F(DatabaseEditorFields, TemperatureScale) {
    TfrmDatabase* editor = Editor(
        {{"Milk", "Fridge", 0.0, 5.0}, {"Milk", "Shelf", -18.0, 4.0}, {"Soup", "Pot", 63.0, 100.0}}, {}, kPageSettings);
    editor->SetModified(false);
    test::ChooseComboItem(*editor->lucTempScale, 1);
    EXPECT_EQ(editor->Scale(), 2);
    EXPECT_DOUBLE_EQ(editor->SpecLow(), -40.0);
    EXPECT_DOUBLE_EQ(editor->SpecHigh(), 572.0);
    EXPECT_EQ(editor->edtProductUpperSpec->GetRangeHiStr(), "572");
    EXPECT_EQ(editor->edtLocationLowerSpec->GetRangeLoStr(), "-40");
    EXPECT_TRUE(editor->Modified());
    struct Expected {
        const char* product;
        const char* location;
        float lower;
        float upper;
    };
    const auto expectPairs = [&](std::initializer_list<Expected> expected, uint16_t scale) {
        for (const Expected& e : expected) {
            fw::TreeNode* top = editor->trvProduct->FindTopNode(e.product);
            ASSERT_NE(top, nullptr);
            fw::TreeNode* child = top->GetFirstChild();
            while (child != nullptr && child->Text() != e.location) {
                child = child->GetNextSibling();
            }
            ASSERT_NE(child, nullptr) << e.location;
            const auto* entry = static_cast<const DatabaseEntry*>(child->Data());
            // Held in single precision; a return trip may differ in the last place of a float.
            for (const auto& [value, wanted] :
                 {std::pair{entry->lowerSpec, e.lower}, std::pair{entry->upperSpec, e.upper}}) {
                EXPECT_EQ(value, static_cast<float>(value)) << e.product << "/" << e.location;
                EXPECT_FLOAT_EQ(static_cast<float>(value), wanted) << e.product << "/" << e.location;
            }
            EXPECT_EQ(entry->scale, scale);
        }
    };
    expectPairs({{"Milk", "Fridge", 32.0f, 41.0f},
                 {"Milk", "Shelf", static_cast<float>(-18.0 * 9 / 5 + 32), static_cast<float>(4.0 * 9 / 5 + 32)},
                 {"Soup", "Pot", static_cast<float>(63.0 * 9 / 5 + 32), 212.0f}},
                2);
    // The pair pages show the converted values in °F.
    ShowPage(*editor, kPageProducts);
    SelectFirstPair(*editor->trvProduct);
    EXPECT_EQ(editor->lblProductLowerSpecUnit->Caption(), TemperatureUnitText(2));

    ShowPage(*editor, kPageSettings);
    test::ChooseComboItem(*editor->lucTempScale, 0);
    EXPECT_EQ(editor->Scale(), 1);
    EXPECT_DOUBLE_EQ(editor->SpecHigh(), 300.0);
    expectPairs({{"Milk", "Fridge", 0.0f, 5.0f}, {"Milk", "Shelf", -18.0f, 4.0f}, {"Soup", "Pot", 63.0f, 100.0f}}, 1);
    delete editor;
}

// Filling the controls (the trees' selections, the details, the settings) passes through the change handlers
// without marking the database modified; the description, the clock choice and the battery box do mark it.
TEST_F(DatabaseEditorFields, ShowingChangesNothingAndTheOtherSettingsMarkModified) {
    TfrmDatabase* editor =
        Editor({{"Milk", "Fridge", 1.0, 4.0}, {"Soup", "Pot", 63.0, 90.0}}, {User("Anna", "1234", "pw")});
    for (fw::TreeView* tree : {editor->trvProduct, editor->trvLocation}) {
        DatabaseEntry* entry = SelectFirstPair(*tree);
        entry->alarmFlags = kAlarmLowerSpec | kAlarmUpperSpec;
        entry->readingDelay = 17;
    }
    editor->SetModified(false);
    for (fw::TreeView* tree : {editor->trvProduct, editor->trvLocation}) {
        tree->SetSelected(nullptr);
        SelectFirstPair(*tree);
        tree->SetSelected(tree->GetFirstNode()->GetNextSibling()->GetFirstChild(), true);
        SelectFirstPair(*tree);
    }
    editor->trvUser->SetSelected(editor->trvUser->GetFirstNode(), true);
    editor->ShowDeviceSettings();
    editor->ShowProductDetails();
    editor->ShowLocationDetails();
    editor->ShowUserDetails();
    fw::ProcessMessages();
    EXPECT_EQ(editor->edtProductReadingDelay->GetAsInteger(), 17);
    EXPECT_TRUE(editor->cbxLocationUpperSpecAlarm->Checked());
    EXPECT_EQ(editor->edtPinCode->Text(), "1234");
    EXPECT_FALSE(editor->Modified());

    ShowPage(*editor, kPageSettings);
    const auto marks = [&](const char* what, const std::function<void()>& change) {
        editor->SetModified(false);
        change();
        EXPECT_TRUE(editor->Modified()) << what;
    };
    marks("clock", [&] { editor->rbTimeClockMatchLocale->SetChecked(true); });
    marks("clock back", [&] { editor->rbTimeClockNoChange->SetChecked(true); });
    marks("battery", [&] { editor->cbxRechargeBattery->SetChecked(!editor->cbxRechargeBattery->Checked()); });
    marks("description", [&] { Type(*editor->edtLoggerDescription, "Kitchen"); });
    EXPECT_EQ(editor->edtLoggerDescription->Text(), "Kitchen");
    // Control characters other than tab, line feed and form feed are taken out of pasted text.
    editor->edtLoggerDescription->SetText("Back\x01room\xA0");
    EXPECT_EQ(editor->edtLoggerDescription->Text(), "Backroom");
    // Keys: Ctrl+A and Ctrl+C pass (the edit selects all or copies), other control characters do not.
    for (const char c : std::string("\x01\x03\x16\x1b\x7f\b\t\n\f a")) {
        char key = c;
        editor->edtLoggerDescriptionKeyPress(editor->edtLoggerDescription, key);
        const bool passes = c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == 'a' || c == '\x7f' ||
                            c == '\x01' || c == '\x03';
        EXPECT_EQ(key, passes ? c : 0) << static_cast<int>(c);
    }
    delete editor;
}

// Leaving a pair whose upper limit lies below its lower one is refused with 1811 and the selection stays;
// the user tree has nothing to check.
TEST_F(DatabaseEditorFields, SelectionChangesCheckTheLimits) {
    TfrmDatabase* editor = Editor({{"Milk", "Fridge", 1.0, 4.0}, {"Soup", "Pot", 63.0, 90.0}});
    fw::TreeNode* first = editor->trvProduct->GetFirstNode()->GetFirstChild();
    editor->trvProduct->SetSelected(first, true);
    editor->edtProductLowerSpec->SetAsFloat(10.0);
    editor->edtProductUpperSpec->SetAsFloat(5.0);
    fw::TreeNode* soup = editor->trvProduct->FindTopNode("Soup");
    EXPECT_FALSE(editor->trvProduct->SetSelected(soup, true));
    EXPECT_EQ(editor->trvProduct->Selected(), first);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Upper specification must not be less than lower specification.");
    Boxes().clear();

    editor->edtProductUpperSpec->SetAsFloat(10.0);
    EXPECT_TRUE(editor->trvProduct->SetSelected(soup, true));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(editor->edtProductName->Text(), "Soup");

    // A new entry deleted while its name is in edit takes the edit with it; the next selection change is not
    // checked against the fields of the pair that went.
    for (fw::TreeView* tree : {editor->trvProduct, editor->trvUser}) {
        main->GetSettings().SetConfirmOnDelete(false);
        ShowPage(*editor, tree == editor->trvUser ? kPageUsers : kPageProducts);
        tree == editor->trvUser ? editor->NewUser() : editor->NewProduct();
        ASSERT_NE(editor->EditNode(), nullptr) << tree->Name();
        editor->DeleteSelected();
        EXPECT_EQ(editor->EditNode(), nullptr) << tree->Name();
        tree->SetSelected(tree->GetFirstNode(), true);
        EXPECT_EQ(tree->Selected(), tree->GetFirstNode());
    }
    EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(place.BoxTexts());
    delete editor;
}

} // namespace
} // namespace kx::app
