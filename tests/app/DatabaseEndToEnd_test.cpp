// The database editor run whole, in the test's process, as a user runs it with a thermometer on the desk: the
// real program with the real library loaded by name, the simulated type-7 thermometer on a pseudo-terminal,
// and every step taken through real keys and mouse clicks on the offscreen windows.
//
// Logger > Get Database with the logon dialog answered; on the Products page Ctrl+P and "apple" give Apple
// (the name is taken when the focus leaves its edit), Ctrl+L a process/location under it; its
// specifications (one beyond the probe's range, then the upper one below the lower), its alarms, its reading
// delay (one too long) and its corrective actions; a corrective action of its own on its page; a process/
// location without products; a user with a PIN code and a password, and one without a PIN code; the
// Settings page's sliders, description, date format, clock and Fahrenheit (every specification converted);
// manual order, Ctrl+Down and a product dragged; the Edit menu's items as the editor enables them. The
// close asks 1113 and Cancel keeps the window, also against the main window's close. Logger > Set Database
// asks 1883, refuses the user without a PIN code, then asks the capacity question of the instrument's short
// user names and writes, refusing to close while it runs; a fresh Get Database shows what the first window
// held but the lost process/location.
//
// Then a new database saved as a template file, closed without a question, reopened from the File menu's
// recent files, its close answered Cancel (1102), applied to the instrument as a template and downloaded
// again.
//
// And an instrument that still holds readings: Get Readings, Get Database, a limit changed, Set Database
// saving the readings to a data file first and then writing the database, the status bar saying so. And Get
// Database on an instrument holding three thousand readings, which reads none of them.
#include "app/AppGlobals.h"
#include "app/AppSettings.h"
#include "app/DatabaseModel.h"
#include "app/dlgLogon.h"
#include "app/frmData.h"
#include "app/frmDatabase.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/entry/Zivpf.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/CheckBox.h"
#include "framework/Clipboard.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/FileDialog.h"
#include "framework/GlyphButton.h"
#include "framework/Label.h"
#include "framework/RadioButton.h"
#include "framework/SpeedButton.h"
#include "framework/StatusBar.h"
#include "framework/TreeView.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/Clock.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserClicks.h"

#include <QApplication>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::app {
namespace {

namespace fs = std::filesystem;
using widgets::TZivCheckList;
using widgets::TZivCheckState;

constexpr const char* kWalkIn = "database-editor-walk.txt";
// The instrument's identity text and description, as the editor's caption shows them.
constexpr const char* kWalkInCaption = "1234-5678 Walk-in";

// What an editor holds, in a form two editors can be compared by: the trees' outlines (the product tree in
// its own order, which manual order makes the user's), every pair with its values (limits to one decimal,
// as the instrument keeps them), the users, and the settings that travel with the database.
struct Held {
    std::vector<std::string> products;
    std::vector<std::string> locations;
    std::vector<std::string> pairs;
    std::vector<std::string> users;
    std::vector<std::string> correctiveActions;
    bool manualOrder = false;
    uint16_t scale = 0;
    std::string description;
    int dateFormat = -1;
    bool twentyFourHour = false;
    double contrast = 0;
    double backLight = 0;
    double autoOff = 0;
    bool operator==(const Held&) const = default;
};

void PrintTo(const Held& held, std::ostream* out) {
    *out << "products " << ::testing::PrintToString(held.products) << "\nlocations "
         << ::testing::PrintToString(held.locations) << "\npairs " << ::testing::PrintToString(held.pairs) << "\nusers "
         << ::testing::PrintToString(held.users) << "\nactions " << ::testing::PrintToString(held.correctiveActions)
         << "\nmanual " << held.manualOrder << " scale " << held.scale << " description \"" << held.description
         << "\" date format " << held.dateFormat << " 24h " << held.twentyFourHour << " sliders " << held.contrast
         << "/" << held.backLight << "/" << held.autoOff;
}

std::vector<std::string> Outline(const fw::TreeView& tree) {
    std::vector<std::string> lines;
    for (fw::TreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext()) {
        lines.push_back(std::string(static_cast<size_t>(node->Level()), '\t') + node->Text());
    }
    return lines;
}

// "99/99/99  99:99" (digits where the 9s are), followed by "am" or "pm" when AmPm is set.
bool IsDateExample(const std::string& text, bool amPm) {
    const std::string pattern = "99/99/99  99:99";
    if (text.size() != pattern.size() + (amPm ? 2 : 0)) {
        return false;
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) {
            return false;
        }
    }
    const std::string tail = text.substr(pattern.size());
    return !amPm || tail == "am" || tail == "pm";
}

std::string Tenths(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", RoundToTenth(value));
    return text;
}

Held HeldBy(const TfrmDatabase& editor) {
    Held held;
    held.products = Outline(*editor.trvProduct);
    held.locations = Outline(*editor.trvLocation);
    for (fw::TreeNode* node = editor.trvProduct->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        const auto* entry = node->Level() > 0 ? static_cast<const DatabaseEntry*>(node->Data()) : nullptr;
        if (entry == nullptr) {
            continue;
        }
        std::string text = entry->productName + "/" + entry->locationName + " " + Tenths(entry->lowerSpec) + ".." +
                           Tenths(entry->upperSpec) + " alarms " + std::to_string(entry->alarmFlags) + " delay " +
                           std::to_string(entry->readingDelay) + " actions";
        for (const std::string& action : entry->correctiveActions.value_or(std::vector<std::string>{})) {
            text += " [" + action + "]";
        }
        held.pairs.push_back(text);
    }
    for (fw::TreeNode* node = editor.trvUser->GetFirstNode(); node != nullptr; node = node->GetNextSibling()) {
        const auto* user = static_cast<const DatabaseUser*>(node->Data());
        held.users.push_back(node->Text() + (user != nullptr ? " pin " + user->pinCode + " password " + user->password
                                                             : std::string(" (no record)")));
    }
    held.correctiveActions = Outline(*editor.trvCorrectiveActions);
    held.manualOrder = editor.ManualOrder();
    held.scale = editor.Scale();
    held.description = editor.edtLoggerDescription->Text();
    held.dateFormat = editor.lucDateFormat->ItemIndex();
    held.twentyFourHour = editor.cbx24HourTime->Checked();
    held.contrast = editor.sldDisplayContrast->Position();
    held.backLight = editor.sldDisplayBackLight->Position();
    held.autoOff = editor.sldDisplayAutoOff->Position();
    return held;
}

DatabaseEntry* EntryOf(fw::TreeNode* node) {
    return node != nullptr ? static_cast<DatabaseEntry*>(node->Data()) : nullptr;
}

// The child of the top node Top named Child, or null.
fw::TreeNode* ChildNode(const fw::TreeView& tree, const std::string& top, const std::string& child) {
    fw::TreeNode* parent = tree.FindTopNode(top);
    for (fw::TreeNode* node = parent != nullptr ? parent->GetFirstChild() : nullptr; node != nullptr;
         node = node->GetNextSibling()) {
        if (node->Text() == child) {
            return node;
        }
    }
    return nullptr;
}

std::vector<std::string> TopTexts(const fw::TreeView& tree) {
    std::vector<std::string> texts;
    for (fw::TreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNextSibling()) {
        texts.push_back(node->Text());
    }
    return texts;
}

class DatabaseEndToEnd : public test::ProgramFixture {
protected:
    // Queues the logon dialog's answer.
    void AnswerLogon(const std::string& name, const std::string& password) {
        AnswerForm([this, name, password](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgLogon*>(&form);
            ASSERT_NE(dialog, nullptr) << form.Name();
            dialog->edtUserName->SetText(name);
            dialog->edtPassword->SetText(password);
            dialog->btnOK->PerformClick();
            ++logons;
        });
    }

    std::vector<TfrmDatabase*> Editors() {
        std::vector<TfrmDatabase*> editors;
        for (ChildWindow* child : Main().ChildWindows()) {
            if (auto* editor = dynamic_cast<TfrmDatabase*>(child)) {
                editors.push_back(editor);
            }
        }
        return editors;
    }

    // The editor a menu command made: the one that was not there before.
    TfrmDatabase* EditorMadeBy(fw::MenuItem* item) {
        const std::vector<TfrmDatabase*> before = Editors();
        ClickMenu(item);
        for (TfrmDatabase* editor : Editors()) {
            if (std::find(before.begin(), before.end(), editor) == before.end()) {
                return editor;
            }
        }
        return nullptr;
    }

    bool IsEditor(const TfrmDatabase* editor) {
        const std::vector<TfrmDatabase*> editors = Editors();
        return std::find(editors.begin(), editors.end(), editor) != editors.end();
    }

    // --- Keys and mouse, as the user gives them ---

    static QWidget* WidgetOf(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    static void Focus(fw::WinControl& control) {
        control.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), control.Handle()) << "the focus did not go to " << control.Name();
    }

    static bool HasFocus(fw::WinControl& control) { return fw::GetFocus() == control.Handle(); }

    // A key to the window that has the focus, as the keyboard gives it.
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        fw::WinControl* focused = fw::FindControl(fw::GetFocus());
        ASSERT_NE(focused, nullptr) << "no window has the focus";
        QTest::keyClick(WidgetOf(*focused), key, modifiers);
        fw::ProcessMessages();
    }

    static void Type(const std::string& text) {
        for (const char c : text) {
            fw::WinControl* focused = fw::FindControl(fw::GetFocus());
            ASSERT_NE(focused, nullptr) << "no window has the focus";
            QTest::keyClick(WidgetOf(*focused), c);
            fw::ProcessMessages();
        }
    }

    // Takes out what the focused field holds: End, then Backspace over it.
    static void ClearField(size_t length = 12) {
        Press(Qt::Key_End);
        for (size_t i = 0; i < length; ++i) {
            Press(Qt::Key_Backspace);
        }
    }

    // Focus on Field, its text typed over, and the focus taken on to Next: the field's exit runs.
    static void Enter(fw::WinControl& field, const std::string& text, fw::WinControl& next) {
        ASSERT_NO_FATAL_FAILURE(Focus(field));
        ClearField();
        Type(text);
        next.SetFocus();
        fw::ProcessMessages();
    }

    // A click on a page's button in the editor's button bar.
    void ShowPage(TfrmDatabase& editor, fw::ButtonBarPage* page) {
        fw::ButtonBar& bar = *editor.btbDatabase;
        const fw::Rect button = bar.PageButtonRect(page->PageIndex());
        QTest::mouseClick(WidgetOf(bar), Qt::LeftButton, Qt::NoModifier,
                          QPoint((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
        fw::ProcessMessages();
        EXPECT_TRUE(WaitUntil([&] { return bar.ActivePage() == page; }, 3000)) << "the page did not change";
        fw::ProcessMessages();
    }

    static QTreeWidget* Display(fw::TreeView& tree) { return WidgetOf(tree)->findChild<QTreeWidget*>(); }

    static QTreeWidgetItem* ItemOf(fw::TreeView& tree, const fw::TreeNode* node) {
        if (node->Parent() == nullptr) {
            return Display(tree)->topLevelItem(node->Index());
        }
        QTreeWidgetItem* parent = ItemOf(tree, node->Parent());
        return parent != nullptr ? parent->child(node->Index()) : nullptr;
    }

    // A point on a node's text, in the coordinates of the tree's rows.
    static QPoint OnText(fw::TreeView& tree, const fw::TreeNode* node) {
        QTreeWidgetItem* item = ItemOf(tree, node);
        EXPECT_NE(item, nullptr) << node->Text();
        const QRect label = item != nullptr ? Display(tree)->visualItemRect(item) : QRect();
        return {label.left() + 8, label.center().y()};
    }

    void ClickNode(fw::TreeView& tree, fw::TreeNode* node) {
        ASSERT_NE(node, nullptr);
        node->MakeVisible();
        fw::ProcessMessages();
        // Clicks apart, so that none is taken for a double click or the second click of a slow edit.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        QTest::mouseClick(Display(tree)->viewport(), Qt::LeftButton, Qt::NoModifier, OnText(tree, node));
        fw::ProcessMessages();
    }

    // The left button pressed on From, moved past the drag distance and on to To, and released there.
    void Drag(fw::TreeView& tree, fw::TreeNode* from, fw::TreeNode* to) {
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        QWidget* rows = Display(tree)->viewport();
        const QPoint start = OnText(tree, from);
        const QPoint end = OnText(tree, to);
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, start);
        fw::ProcessMessages();
        const int step = end.y() > start.y() ? 6 : -6;
        QTest::mouseMove(rows, QPoint(start.x(), start.y() + step));
        fw::ProcessMessages();
        QTest::mouseMove(rows, end);
        fw::ProcessMessages();
        QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, end);
        fw::ProcessMessages();
    }

    static void ClickControl(fw::WinControl& control) {
        QWidget* widget = WidgetOf(control);
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(8, widget->height() / 2));
        fw::ProcessMessages();
    }

    // The item of a check list named Text, made current and its box toggled by the space bar.
    static void ToggleCheckItem(TZivCheckList& list, const std::string& text) {
        int index = -1;
        for (int i = 0; i < list.Count(); ++i) {
            index = list.Item(i) == text ? i : index;
        }
        ASSERT_GE(index, 0) << text << " is not in the list";
        ASSERT_NO_FATAL_FAILURE(Focus(list));
        list.SetItemIndex(index);
        fw::ProcessMessages();
        QTest::keyClick(WidgetOf(list), Qt::Key_Space);
        fw::ProcessMessages();
    }

    static std::vector<std::string> CheckItems(TZivCheckList& list) {
        std::vector<std::string> items;
        for (int i = 0; i < list.Count(); ++i) {
            items.push_back(list.Item(i) + (list.GetStates(i) == TZivCheckState::cbChecked ? " (x)" : ""));
        }
        return items;
    }

    // Ctrl+P (or another command key) and a name typed into the name edit the command moved the focus to,
    // then Enter and Tab: the name is taken when the focus leaves the edit.
    void NewNamedEntry(Qt::Key command, fw::Edit& nameEdit, const std::string& typed) {
        Press(command, Qt::ControlModifier);
        ASSERT_TRUE(HasFocus(nameEdit)) << "the name edit did not get the focus";
        Type(typed);
        Press(Qt::Key_Return);
        Press(Qt::Key_Tab);
        ASSERT_FALSE(HasFocus(nameEdit)) << "the name was refused: " << BoxTexts();
    }

    // File > Save As into Path.
    void SaveAs(const std::string& path) {
        AnswerFileDialog([path](fw::FileDialogSession& session) {
            session.TypeName(path);
            EXPECT_TRUE(session.Accept());
        });
        ClickMenu(Main().mitFileSaveAs);
        EXPECT_EQ(unansweredFileDialogs, 0);
    }

    // The File menu opened, and its recent-files item of Path chosen.
    void OpenRecentFile(const std::string& path) {
        fw::MenuItem& file = *Main().mitFile;
        file.Click();
        fw::ProcessMessages();
        fw::MenuItem* recent = nullptr;
        for (int i = 0; i < file.Count(); ++i) {
            if (file.Items(i)->Caption() == "&1 " + path) {
                recent = file.Items(i);
            }
        }
        ASSERT_NE(recent, nullptr) << "the File menu does not list " << path << " first";
        recent->Click();
        fw::ProcessMessages();
    }

    // The requests of a command the simulated instrument took.
    size_t TakenRequests(uint8_t command) {
        size_t count = 0;
        for (const tools::ThermometerLogEntry& entry : Thermometer().Log()) {
            count += entry.command == command && entry.fault == "none" ? 1 : 0;
        }
        return count;
    }

    // The Edit menu opened: the items the active editor enables, by caption.
    std::vector<std::string> EnabledEditItems() {
        ClickMenu(Main().mitEdit);
        std::vector<std::string> enabled;
        for (fw::MenuItem* item : {Main().mitEditNew, Main().mitEditNewProduct, Main().mitEditNewLocation,
                                   Main().mitCorrectiveAction, Main().mitEditNewUser, Main().mitEditDelete,
                                   Main().mitEditMoveUp, Main().mitEditMoveDown, Main().mitEditCopy}) {
            if (item->Enabled()) {
                enabled.push_back(item->Caption());
            }
        }
        return enabled;
    }

    std::string Text1812(const TfrmDatabase& editor) {
        const std::string unit = LoadResourceString(editor.Scale() == 2 ? 1862 : 1861);
        char text[512];
        std::snprintf(text, sizeof text, LoadResourceString(1812).c_str(), editor.SpecLow(), unit.c_str(),
                      editor.SpecHigh(), unit.c_str());
        return text;
    }

    // The cells of a readings window's rows, row by row in the order they were added.
    static std::vector<std::vector<std::string>> ReadingCells(TfrmData& data) {
        std::vector<std::vector<std::string>> rows;
        widgets::TZivDataReportView& view = *data.rpvVindalux;
        for (int32_t i = 0; i < view.Items().Count(); ++i) {
            std::vector<std::string> cells;
            for (int32_t field = 0; field < TfrmData::kFieldCount; ++field) {
                cells.push_back(view.GetFieldAsString(view.Items().GetItem(i), field));
            }
            rows.push_back(cells);
        }
        return rows;
    }

    int logons = 0;
};

// ---- The instrument's database, edited and written back ----

TEST_F(DatabaseEndToEnd, AnInstrumentsDatabaseIsEditedByKeysAndMouseAndWrittenBack) {
    StartThermometer(Scenario(kWalkIn));
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();

    // Logger > Get Database, with the logon dialog answered.
    AnswerLogon("Anna", "secret");
    TfrmDatabase* made = EditorMadeBy(main.mitGetDatabase);
    ASSERT_NE(made, nullptr) << BoxTexts() << ThermometerLog();
    TfrmDatabase& editor = *made;
    EXPECT_EQ(logons, 1) << "the logon dialog was not shown";
    EXPECT_TRUE(unansweredForms.empty());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(main.BusyCount(), 0);
    EXPECT_TRUE(editor.Visible());
    EXPECT_EQ(main.ActiveChildWindow(), &editor);
    EXPECT_EQ(editor.Mode(), EditorMode::kInstrument);
    EXPECT_EQ(editor.Caption(), kWalkInCaption);
    EXPECT_FALSE(editor.Modified()) << "showing the editor leaves it unchanged";
    EXPECT_EQ(editor.btbDatabase->ActivePage(), editor.bpgProduct);
    EXPECT_EQ(TopTexts(*editor.trvProduct), (std::vector<std::string>{"Bread", "Chicken", "Soup"}));
    Screenshot("downloaded");

    // --- Products page: Ctrl+P and "apple" give Apple; Ctrl+L a process/location under it ---
    ASSERT_NO_FATAL_FAILURE(Focus(*editor.trvProduct));
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_P, *editor.edtProductName, "apple"));
    fw::TreeNode* apple = editor.trvProduct->FindTopNode("Apple");
    ASSERT_NE(apple, nullptr) << ::testing::PrintToString(Outline(*editor.trvProduct));
    EXPECT_EQ(editor.edtProductName->Text(), "Apple");
    EXPECT_TRUE(editor.Modified());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(editor.trvProduct->Selected(), apple);

    ASSERT_NO_FATAL_FAILURE(Focus(*editor.trvProduct));
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_L, *editor.edtProductLocationName, "counter"));
    fw::TreeNode* counter = ChildNode(*editor.trvProduct, "Apple", "Counter");
    ASSERT_NE(counter, nullptr) << ::testing::PrintToString(Outline(*editor.trvProduct));
    EXPECT_NE(ChildNode(*editor.trvLocation, "Counter", "Apple"), nullptr)
        << "the process/location tree follows\n"
        << ::testing::PrintToString(Outline(*editor.trvLocation));
    DatabaseEntry* pair = EntryOf(counter);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(EntryOf(ChildNode(*editor.trvLocation, "Counter", "Apple")), pair) << "one pair under both trees";
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    ASSERT_EQ(editor.trvProduct->Selected(), counter);

    // --- Specifications: a value beyond the probe's range is refused with 1812 ---
    ASSERT_TRUE(editor.edtProductLowerSpec->Visible());
    ASSERT_LT(editor.SpecHigh(), 9999.0);
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductLowerSpec, "9999", *editor.edtProductUpperSpec));
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, Text1812(editor));
    EXPECT_EQ(boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    EXPECT_TRUE(HasFocus(*editor.edtProductLowerSpec)) << "the focus stays in the refused field";
    EXPECT_NE(RoundToTenth(pair->lowerSpec), 9999.0);
    boxes.clear();
    // The lower limit 2.0; the upper one typed below it: leaving the entry is refused with 1811.
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductLowerSpec, "2.0", *editor.edtProductUpperSpec));
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductUpperSpec, "1.5", *editor.edtProductReadingDelay));
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_DOUBLE_EQ(RoundToTenth(pair->lowerSpec), 2.0);
    EXPECT_DOUBLE_EQ(RoundToTenth(pair->upperSpec), 1.5);
    ClickNode(*editor.trvProduct, editor.trvProduct->FindTopNode("Bread"));
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, LoadResourceString(1811));
    EXPECT_EQ(boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
    EXPECT_EQ(editor.trvProduct->Selected(), counter) << "the selection stays on the entry";
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductUpperSpec, "6.5", *editor.edtProductReadingDelay));
    EXPECT_DOUBLE_EQ(RoundToTenth(pair->upperSpec), 6.5);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();

    // --- Alarms and the reading delay (a delay beyond the instrument's range: 1813) ---
    ClickControl(*editor.cbxProductLowerSpecAlarm);
    ClickControl(*editor.cbxProductUpperSpecAlarm);
    EXPECT_TRUE(editor.cbxProductLowerSpecAlarm->Checked());
    EXPECT_TRUE(editor.cbxProductUpperSpecAlarm->Checked());
    EXPECT_EQ(pair->alarmFlags & (kAlarmLowerSpec | kAlarmUpperSpec), kAlarmLowerSpec | kAlarmUpperSpec);
    const std::string delayHigh = editor.edtProductReadingDelay->GetRangeHiStr();
    ASSERT_LT(std::stol(delayHigh), 999);
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductReadingDelay, "999", *editor.trvProduct));
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, "Reading delay must be no more than " + delayHigh + " seconds.");
    EXPECT_TRUE(HasFocus(*editor.edtProductReadingDelay));
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductReadingDelay, "30", *editor.trvProduct));
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(pair->readingDelay, 30);

    // --- Corrective actions: one of the instrument's checked for the new pair ---
    ASSERT_TRUE(editor.lcbProductCorrectiveActions->Visible());
    EXPECT_EQ(CheckItems(*editor.lcbProductCorrectiveActions), (std::vector<std::string>{"Cook on", "Throw away"}));
    ASSERT_NO_FATAL_FAILURE(ToggleCheckItem(*editor.lcbProductCorrectiveActions, "Throw away"));
    EXPECT_EQ(pair->correctiveActions.value_or(std::vector<std::string>{}), std::vector<std::string>{"Throw away"});
    Screenshot("products");

    // --- Corrective Actions page: Ctrl+R adds one; the pair's check list offers it ---
    ShowPage(editor, editor.bpgCorrectiveActions);
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_R, *editor.edtCorrectiveAction, "Reheat"));
    EXPECT_EQ(Outline(*editor.trvCorrectiveActions), (std::vector<std::string>{"Cook on", "Reheat", "Throw away"}));
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    Screenshot("corrective-actions");
    ShowPage(editor, editor.bpgProduct);
    ClickNode(*editor.trvProduct, ChildNode(*editor.trvProduct, "Apple", "Counter"));
    ASSERT_EQ(editor.trvProduct->Selected(), counter);
    EXPECT_EQ(CheckItems(*editor.lcbProductCorrectiveActions),
              (std::vector<std::string>{"Cook on", "Reheat", "Throw away (x)"}));
    ASSERT_NO_FATAL_FAILURE(ToggleCheckItem(*editor.lcbProductCorrectiveActions, "Reheat"));
    EXPECT_EQ(pair->correctiveActions.value_or(std::vector<std::string>{}),
              (std::vector<std::string>{"Throw away", "Reheat"}));

    // --- Processes/Locations page: a process/location without products (lost by the upload) ---
    ShowPage(editor, editor.bpgLocation);
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_L, *editor.edtLocationName, "freezer"));
    ASSERT_NE(editor.trvLocation->FindTopNode("Freezer"), nullptr)
        << ::testing::PrintToString(Outline(*editor.trvLocation));
    EXPECT_FALSE(editor.trvLocation->FindTopNode("Freezer")->HasChildren());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    Screenshot("locations");

    // --- Users page: Ctrl+U, a name, a PIN code (letters do not go in) and a password ---
    ShowPage(editor, editor.bpgUser);
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_U, *editor.edtUserName, "Carla"));
    ASSERT_NE(editor.trvUser->FindTopNode("Carla"), nullptr) << ::testing::PrintToString(Outline(*editor.trvUser));
    auto* carla = static_cast<DatabaseUser*>(editor.trvUser->FindTopNode("Carla")->Data());
    ASSERT_NE(carla, nullptr);
    // Anna's PIN code is refused without a message: the focus stays in the PIN field.
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtPinCode, "1234", *editor.edtPassword));
    EXPECT_TRUE(HasFocus(*editor.edtPinCode)) << "a PIN code another user has is refused";
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtPinCode, "5a6b7", *editor.edtPassword));
    EXPECT_EQ(editor.edtPinCode->Text(), "567");
    EXPECT_EQ(carla->pinCode, "567");
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtPassword, "bread", *editor.trvUser));
    EXPECT_EQ(carla->password, "bread");
    // A second user without a PIN code, for the upload to refuse.
    ASSERT_NO_FATAL_FAILURE(Focus(*editor.trvUser));
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_U, *editor.edtUserName, "Dora"));
    ASSERT_NE(editor.trvUser->FindTopNode("Dora"), nullptr) << ::testing::PrintToString(Outline(*editor.trvUser));
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    Screenshot("users");

    // --- Settings page: sliders, description, date format, 24-hour time, Fahrenheit ---
    ShowPage(editor, editor.bpgLoggerSettings);
    ASSERT_TRUE(editor.sldDisplayBackLight->Visible());
    ASSERT_NO_FATAL_FAILURE(Focus(*editor.sldDisplayBackLight));
    Press(Qt::Key_Home);
    EXPECT_EQ(editor.sldDisplayBackLight->Position(), 0.0);
    EXPECT_EQ(editor.lblDisplayBackLightValue->Caption(), "Disabled");
    Press(Qt::Key_Right);
    EXPECT_EQ(editor.sldDisplayBackLight->Position(), 1.0);
    EXPECT_NE(editor.lblDisplayBackLightValue->Caption().find(" seconds"), std::string::npos);
    if (editor.sldDisplayContrast->Visible()) {
        ASSERT_NO_FATAL_FAILURE(Focus(*editor.sldDisplayContrast));
        const double before = editor.sldDisplayContrast->Position();
        Press(before < editor.sldDisplayContrast->Max() ? Qt::Key_Right : Qt::Key_Left);
        EXPECT_NE(editor.sldDisplayContrast->Position(), before);
        EXPECT_NE(editor.lblDisplayContrastValue->Caption().find("%)"), std::string::npos);
    }
    ASSERT_NO_FATAL_FAILURE(Focus(*editor.sldDisplayAutoOff));
    Press(Qt::Key_Home);
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    EXPECT_EQ(editor.sldDisplayAutoOff->Position(), 2.0);
    EXPECT_NE(editor.lblDisplayAutoOffValue->Caption().find(" minutes"), std::string::npos);

    ASSERT_NO_FATAL_FAILURE(Focus(*editor.edtLoggerDescription));
    Press(Qt::Key_End);
    Type(" room");
    EXPECT_EQ(editor.edtLoggerDescription->Text(), "Walk-in room");

    // The other date format: the example shows day and month the other way round.
    const std::string dateBefore = editor.lblDate->Caption();
    ASSERT_GE(dateBefore.size(), 8u);
    const int otherFormat = editor.lucDateFormat->ItemIndex() == 0 ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(test::ChooseComboItem(*editor.lucDateFormat, otherFormat));
    EXPECT_EQ(editor.lucDateFormat->ItemIndex(), otherFormat);
    const std::string dateAfter = editor.lblDate->Caption();
    ASSERT_GE(dateAfter.size(), 8u);
    EXPECT_EQ(dateAfter.substr(0, 2), dateBefore.substr(3, 2)) << dateBefore << " -> " << dateAfter;
    EXPECT_EQ(dateAfter.substr(3, 2), dateBefore.substr(0, 2)) << dateBefore << " -> " << dateAfter;
    if (editor.cbx24HourTime->Checked()) {
        ClickControl(*editor.cbx24HourTime);
    }
    EXPECT_TRUE(IsDateExample(editor.lblDate->Caption(), true)) << editor.lblDate->Caption();
    ClickControl(*editor.cbx24HourTime);
    EXPECT_TRUE(editor.cbx24HourTime->Checked());
    EXPECT_TRUE(IsDateExample(editor.lblDate->Caption(), false)) << editor.lblDate->Caption();

    // The instrument's clock is to follow the computer's; the Edit menu offers nothing on this page.
    ClickControl(*editor.rbTimeClockMatchLocale);
    EXPECT_TRUE(editor.rbTimeClockMatchLocale->Checked());
    EXPECT_EQ(EnabledEditItems(), std::vector<std::string>{});

    // Fahrenheit: every specification and both limits converted.
    ASSERT_EQ(editor.Scale(), 1);
    std::vector<std::pair<DatabaseEntry*, std::pair<double, double>>> celsius;
    for (fw::TreeNode* node = editor.trvProduct->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (DatabaseEntry* entry = node->Level() > 0 ? EntryOf(node) : nullptr) {
            celsius.push_back({entry, {entry->lowerSpec, entry->upperSpec}});
        }
    }
    ASSERT_EQ(celsius.size(), 4u);
    const double lowBefore = editor.SpecLow();
    const double highBefore = editor.SpecHigh();
    ASSERT_NO_FATAL_FAILURE(test::ChooseComboItem(*editor.lucTempScale, 1));
    EXPECT_EQ(editor.Scale(), 2);
    const auto fahrenheit = [](double c) { return c * 9.0 / 5.0 + 32.0; };
    for (const auto& [entry, limits] : celsius) {
        SCOPED_TRACE(entry->productName + "/" + entry->locationName);
        EXPECT_EQ(entry->scale, 2);
        EXPECT_NEAR(entry->lowerSpec, fahrenheit(limits.first), 1e-3);
        EXPECT_NEAR(entry->upperSpec, fahrenheit(limits.second), 1e-3);
    }
    EXPECT_NEAR(editor.SpecLow(), fahrenheit(lowBefore), 1e-3);
    EXPECT_NEAR(editor.SpecHigh(), fahrenheit(highBefore), 1e-3);
    EXPECT_NEAR(pair->lowerSpec, 35.6, 1e-3);
    EXPECT_NEAR(pair->upperSpec, 43.7, 1e-3);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    Screenshot("settings");

    // --- Manual order on the Products page; Ctrl+Down; a product dragged ---
    ShowPage(editor, editor.bpgProduct);
    EXPECT_TRUE(editor.cbxProductManualOrder->Enabled()) << "the instrument offers manual order";
    EXPECT_FALSE(editor.btnProductDown->Enabled());
    ClickControl(*editor.cbxProductManualOrder);
    EXPECT_TRUE(editor.ManualOrder());
    EXPECT_TRUE(editor.cbxProductManualOrder->Checked());
    EXPECT_TRUE(editor.cbxLocationManualOrder->Checked()) << "the other page's box follows";
    ASSERT_EQ(TopTexts(*editor.trvProduct), (std::vector<std::string>{"Apple", "Bread", "Chicken", "Soup"}));
    ClickNode(*editor.trvProduct, editor.trvProduct->FindTopNode("Apple"));
    ASSERT_EQ(editor.trvProduct->Selected(), apple);
    EXPECT_FALSE(editor.btnProductUp->Enabled()) << "nothing above the first product";
    EXPECT_TRUE(editor.btnProductDown->Enabled());
    EXPECT_EQ(EnabledEditItems(), (std::vector<std::string>{"&New ", "New &Product", "New Process/&Location", "&Delete",
                                                            "Mo&ve Down", "&Copy"}));
    Press(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(TopTexts(*editor.trvProduct), (std::vector<std::string>{"Bread", "Apple", "Chicken", "Soup"}));
    EXPECT_EQ(editor.trvProduct->Selected(), apple) << "the moved product stays selected";
    EXPECT_TRUE(editor.btnProductUp->Enabled());
    // Soup dragged onto Bread goes before it.
    Drag(*editor.trvProduct, editor.trvProduct->FindTopNode("Soup"), editor.trvProduct->FindTopNode("Bread"));
    EXPECT_EQ(TopTexts(*editor.trvProduct), (std::vector<std::string>{"Soup", "Bread", "Apple", "Chicken"}));
    EXPECT_EQ(editor.DragTree(), nullptr) << "the drag ended";
    // Counter dragged from Apple onto Bread goes under Bread, and the process/location tree follows.
    Drag(*editor.trvProduct, ChildNode(*editor.trvProduct, "Apple", "Counter"),
         editor.trvProduct->FindTopNode("Bread"));
    EXPECT_EQ(ChildNode(*editor.trvProduct, "Apple", "Counter"), nullptr);
    ASSERT_NE(ChildNode(*editor.trvProduct, "Bread", "Counter"), nullptr)
        << ::testing::PrintToString(Outline(*editor.trvProduct));
    EXPECT_EQ(EntryOf(ChildNode(*editor.trvProduct, "Bread", "Counter")), pair) << "the pair moved with its node";
    EXPECT_EQ(pair->productName, "Bread");
    EXPECT_EQ(Outline(*editor.trvLocation),
              (std::vector<std::string>{"Counter", "\tBread", "Freezer", "Fridge", "\tChicken", "Oven", "\tChicken",
                                        "Pot", "\tSoup"}));
    EXPECT_EQ(EntryOf(ChildNode(*editor.trvLocation, "Counter", "Bread")), pair);
    EXPECT_EQ(TopTexts(*editor.trvLocation), (std::vector<std::string>{"Counter", "Freezer", "Fridge", "Oven", "Pot"}))
        << "the process/location tree stays in alphabetical order";
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    // Ctrl+C in the tree copies the whole tree as text, a tab a level.
    fw::SetClipboardText("before");
    ASSERT_NO_FATAL_FAILURE(Focus(*editor.trvProduct));
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fw::GetClipboardText(), "Soup\n\tPot\nBread\n\tCounter\nApple\nChicken\n\tFridge\n\tOven");
    Screenshot("manual-order");

    // --- Closing asks whether to upload; Cancel keeps the window, also against the main window's close ---
    const std::string uploadQuestion = "Do you want to upload your changes to the database \"" +
                                       std::string(kWalkInCaption) + "\" to a Kestralogix before closing?";
    AnswerBoxes({fw::IDCANCEL});
    editor.Close();
    fw::ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, uploadQuestion);
    EXPECT_EQ(boxes[0].flags & 0x0Fu, static_cast<uint32_t>(fw::MB_YESNOCANCEL));
    ASSERT_TRUE(IsEditor(&editor)) << "Cancel keeps the window";
    EXPECT_TRUE(editor.Modified());
    boxes.clear();
    AnswerBoxes({fw::IDCANCEL});
    main.Close();
    fw::ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, uploadQuestion);
    ASSERT_TRUE(IsEditor(&editor));
    EXPECT_TRUE(main.Visible()) << "the main window's close is refused";
    boxes.clear();

    // --- Logger > Set Database: 1883 answered Yes, then Dora's blank PIN code refuses the upload ---
    const std::string orphans = "The following process(es)/location(s) have no products:\nFreezer.\nThese "
                                "process(es)/location(s) will be lost.  Do you want to continue?";
    const size_t requestsBefore = Thermometer().Log().size();
    AnswerBoxes({fw::IDYES});
    ClickMenu(main.mitSetDatabase);
    ASSERT_EQ(boxes.size(), 2u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, orphans);
    EXPECT_EQ(boxes[0].flags & 0x0Fu, static_cast<uint32_t>(fw::MB_YESNO));
    EXPECT_EQ(boxes[1].text, "The following user(s) have blank Pin Codes:\nDora.\nUnable to upload database to "
                             "Kestralogix.");
    EXPECT_EQ(boxes[1].flags, fw::MB_OK | fw::MB_ICONERROR);
    EXPECT_TRUE(editor.Modified());
    EXPECT_EQ(main.BusyCount(), 0);
    EXPECT_EQ(Thermometer().Log().size(), requestsBefore) << "the instrument was not asked anything";
    boxes.clear();

    ShowPage(editor, editor.bpgUser);
    ClickNode(*editor.trvUser, editor.trvUser->FindTopNode("Dora"));
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtPinCode, "2468", *editor.trvUser));
    EXPECT_EQ(static_cast<DatabaseUser*>(editor.trvUser->FindTopNode("Dora")->Data())->pinCode, "2468");
    ShowPage(editor, editor.bpgProduct);

    // Again: 1883 Yes, then the capacity question (Carla's name is longer than the display's four
    // characters) Yes, and the database goes onto the instrument.
    const std::string capacity = "Some of the item names you have entered cannot be displayed in full by the attached "
                                 "Kestralogix. The attached Kestralogix will display:\n\t - up to 4 characters for "
                                 "User names.\n\n\nDo you want to continue?";
    const Held edited = HeldBy(editor);
    const size_t clockSettings = TakenRequests(0xB6);
    // While it runs, closing the editor or the main window is refused without a question.
    bool closeTried = false;
    WhenDuringRun([&] { return editor.Uploading() && main.BusyCount() > 0; },
                  [&] {
                      editor.Close();
                      main.Close();
                      closeTried = true;
                  });
    AnswerBoxes({fw::IDYES, fw::IDYES});
    ClickMenu(main.mitSetDatabase);
    EXPECT_TRUE(closeTried) << "the upload ended before the close was tried";
    ASSERT_TRUE(IsEditor(&editor)) << "the editor closed during its upload";
    ASSERT_EQ(boxes.size(), 2u) << BoxTexts() << ThermometerLog();
    EXPECT_EQ(boxes[0].text, orphans);
    EXPECT_EQ(boxes[1].text, capacity);
    EXPECT_EQ(boxes[1].flags & 0x0Fu, static_cast<uint32_t>(fw::MB_YESNO));
    EXPECT_FALSE(editor.Modified()) << "the instrument holds the window's database now";
    EXPECT_EQ(TakenRequests(0xB6), clockSettings + 1) << "the instrument's clock was set\n" << ThermometerLog();
    EXPECT_EQ(main.BusyCount(), 0);
    boxes.clear();

    // --- A fresh Get Database into a second editor holds what the first one did, but the lost Freezer ---
    AnswerLogon("Anna", "secret");
    TfrmDatabase* fresh = EditorMadeBy(main.mitGetDatabase);
    ASSERT_NE(fresh, nullptr) << BoxTexts() << ThermometerLog();
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(fresh->Caption(), "1234-5678 Walk-in room");
    Held expected = edited;
    expected.locations.erase(std::remove(expected.locations.begin(), expected.locations.end(), "Freezer"),
                             expected.locations.end());
    EXPECT_EQ(HeldBy(*fresh), expected);
    EXPECT_EQ(TopTexts(*fresh->trvProduct), (std::vector<std::string>{"Soup", "Bread", "Apple", "Chicken"}));
    EXPECT_TRUE(fresh->cbxProductManualOrder->Checked());
    Screenshot("downloaded-again");

    // Neither window holds changes now: the program closes without a question.
    EXPECT_EQ(CloseProgram(), 0);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
}

// ---- A new database: saved as a template, reopened from the recent files, uploaded ----

TEST_F(DatabaseEndToEnd, ATemplateIsSavedReopenedAndUploaded) {
    StartThermometer(Scenario(kWalkIn));
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();
    test::TempDir folder("database-e2e");

    TfrmDatabase* made = EditorMadeBy(main.mitFileNew);
    ASSERT_NE(made, nullptr) << BoxTexts();
    TfrmDatabase& editor = *made;
    EXPECT_EQ(editor.Mode(), EditorMode::kTemplate);
    EXPECT_EQ(editor.Caption(), "New Database 1");
    EXPECT_FALSE(editor.Modified());
    ShowPage(editor, editor.bpgProduct);

    ASSERT_NO_FATAL_FAILURE(Focus(*editor.trvProduct));
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_P, *editor.edtProductName, "milk"));
    ASSERT_NE(editor.trvProduct->FindTopNode("Milk"), nullptr) << ::testing::PrintToString(Outline(*editor.trvProduct));
    ASSERT_NO_FATAL_FAILURE(Focus(*editor.trvProduct));
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_L, *editor.edtProductLocationName, "dairy"));
    DatabaseEntry* pair = EntryOf(ChildNode(*editor.trvProduct, "Milk", "Dairy"));
    ASSERT_NE(pair, nullptr) << ::testing::PrintToString(Outline(*editor.trvProduct));
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductLowerSpec, "1.0", *editor.edtProductUpperSpec));
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductUpperSpec, "4.5", *editor.trvProduct));
    EXPECT_DOUBLE_EQ(RoundToTenth(pair->lowerSpec), 1.0);
    EXPECT_DOUBLE_EQ(RoundToTenth(pair->upperSpec), 4.5);
    // A second milk is refused with 1833, a name that begins with a digit with 1838; the focus stays in the
    // edit each time, and cream is taken.
    // (A product selected first: with a process/location selected, New Product adds a pair under the same
    // product.)
    ClickNode(*editor.trvProduct, editor.trvProduct->FindTopNode("Milk"));
    Press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(HasFocus(*editor.edtProductName)) << ::testing::PrintToString(Outline(*editor.trvProduct));
    const std::pair<std::string, std::string> refused[] = {
        {"milk", "\"Milk\" already exists (duplicate products are not allowed)."},
        {"2nd milk", "Product names must begin with capital letters."},
    };
    for (const auto& [typed, message] : refused) {
        SCOPED_TRACE(typed);
        boxes.clear();
        ClearField();
        Type(typed);
        Press(Qt::Key_Tab);
        ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
        EXPECT_EQ(boxes[0].text, message);
        EXPECT_EQ(boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
        EXPECT_TRUE(HasFocus(*editor.edtProductName)) << "the focus stays in the name edit";
    }
    boxes.clear();
    ClearField();
    Type("cream");
    Press(Qt::Key_Tab);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(TopTexts(*editor.trvProduct), (std::vector<std::string>{"Cream", "Milk"}));

    ShowPage(editor, editor.bpgUser);
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_U, *editor.edtUserName, "Ed"));
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtPinCode, "4321", *editor.trvUser));
    ShowPage(editor, editor.bpgProduct);
    EXPECT_TRUE(editor.Modified());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    const Held saved = HeldBy(editor);

    // File > Save As: the window takes the file's name, holds no changes, and the file is a recent file.
    const std::string path = folder.Path() + "/dairy.kxt";
    SaveAs(path);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(editor.Caption(), path);
    EXPECT_FALSE(editor.Modified());
    ASSERT_FALSE(main.GetSettings().RecentFiles()->empty());
    EXPECT_EQ(main.GetSettings().RecentFiles()->front(), path);

    // The close asks nothing after the save.
    editor.Close();
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_TRUE(WaitUntil([&] { return Editors().empty(); }, 3000)) << "the window did not close";

    // Reopened from the File menu's recent files.
    ASSERT_NO_FATAL_FAILURE(OpenRecentFile(path));
    ASSERT_EQ(Editors().size(), 1u) << BoxTexts();
    TfrmDatabase& reopened = *Editors().front();
    EXPECT_EQ(reopened.Caption(), path);
    EXPECT_EQ(reopened.Mode(), EditorMode::kTemplate);
    EXPECT_FALSE(reopened.Modified());
    EXPECT_EQ(HeldBy(reopened).products, saved.products);
    EXPECT_EQ(HeldBy(reopened).pairs, saved.pairs);
    EXPECT_EQ(HeldBy(reopened).users, saved.users);
    Screenshot("reopened");

    // A change, and the close asks 1102; Cancel keeps the window, also against the main window's close.
    ShowPage(reopened, reopened.bpgProduct);
    ClickNode(*reopened.trvProduct, ChildNode(*reopened.trvProduct, "Milk", "Dairy"));
    ClickControl(*reopened.cbxProductUpperSpecAlarm);
    EXPECT_TRUE(reopened.Modified());
    const std::string saveQuestion = "Do you want to save changes to \"" + path + "\" before closing?";
    AnswerBoxes({fw::IDCANCEL});
    reopened.Close();
    fw::ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, saveQuestion);
    EXPECT_EQ(boxes[0].flags & 0x0Fu, static_cast<uint32_t>(fw::MB_YESNOCANCEL));
    ASSERT_TRUE(IsEditor(&reopened));
    boxes.clear();
    AnswerBoxes({fw::IDCANCEL});
    main.Close();
    fw::ProcessMessages();
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, saveQuestion);
    ASSERT_TRUE(IsEditor(&reopened));
    EXPECT_TRUE(main.Visible());
    boxes.clear();
    const Held uploaded = HeldBy(reopened);

    // Logger > Set Database applies the template to the instrument (the logon dialog answered).
    AnswerLogon("Anna", "secret");
    ClickMenu(main.mitSetDatabase);
    EXPECT_EQ(logons, 1) << "the upload logs on through the dialog";
    EXPECT_TRUE(boxes.empty()) << BoxTexts() << ThermometerLog();
    EXPECT_EQ(main.BusyCount(), 0);
    EXPECT_TRUE(reopened.Modified()) << "the template file does not hold the change";

    // Downloaded again: the instrument holds the template's database; Ed is its only user now.
    AnswerLogon("Ed", "");
    TfrmDatabase* fresh = EditorMadeBy(main.mitGetDatabase);
    ASSERT_NE(fresh, nullptr) << BoxTexts() << ThermometerLog();
    EXPECT_TRUE(unansweredForms.empty());
    const Held got = HeldBy(*fresh);
    EXPECT_EQ(got.products, uploaded.products);
    EXPECT_EQ(got.locations, uploaded.locations);
    EXPECT_EQ(got.pairs, uploaded.pairs);
    EXPECT_EQ(got.users, uploaded.users);
    Screenshot("downloaded");

    // The template's change is given up (No); the download closes without a question.
    boxes.clear();
    AnswerBoxes({fw::IDNO});
    EXPECT_EQ(CloseProgram(), 0);
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts();
    EXPECT_EQ(boxes[0].text, saveQuestion);
}

// ---- New Product with a process/location selected ----

// Ctrl+P (New Product) on the Products page adds a top-level product whatever is selected, as Ctrl+N does (not
// a process/location beside the one selected).
TEST_F(DatabaseEndToEnd, NewProductWithAProcessLocationSelectedAddsATopLevelProduct) {
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();
    TfrmDatabase* editor = EditorMadeBy(main.mitFileNew);
    ASSERT_NE(editor, nullptr) << BoxTexts();
    ShowPage(*editor, editor->bpgProduct);
    ASSERT_NO_FATAL_FAILURE(Focus(*editor->trvProduct));
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_P, *editor->edtProductName, "milk"));
    ASSERT_NO_FATAL_FAILURE(Focus(*editor->trvProduct));
    ASSERT_NO_FATAL_FAILURE(NewNamedEntry(Qt::Key_L, *editor->edtProductLocationName, "dairy"));
    ASSERT_NE(ChildNode(*editor->trvProduct, "Milk", "Dairy"), nullptr);
    ClickNode(*editor->trvProduct, ChildNode(*editor->trvProduct, "Milk", "Dairy"));
    Press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(HasFocus(*editor->edtProductName));
    EXPECT_EQ(editor->trvProduct->TopCount(), 2);
    EXPECT_EQ(editor->trvProduct->FindTopNode("Milk")->Count(), 1)
        << ::testing::PrintToString(Outline(*editor->trvProduct));
    // The unnamed entry is taken back by Esc, so that the program closes on the one question.
    Press(Qt::Key_Escape);
    AnswerBoxes({fw::IDNO});
    EXPECT_EQ(CloseProgram(), 0);
}

// ---- A database written over readings the instrument still holds ----

// The user's way with an instrument that holds readings: Logger > Get Readings (the readings window stays
// unsaved), Logger > Get Database, a limit changed, Logger > Set Database. The program asks to save the
// readings first (1214) and offers the save dialog; once the data file is written the database goes onto the
// instrument in the same run, the status bar says so, the instrument holds the new limit, and the data file,
// opened in the program, holds every reading the readings window showed.
TEST_F(DatabaseEndToEnd, SetDatabaseOverHeldReadingsSavesThemThenUploads) {
    const tools::ThermometerScenario scenario = Scenario("database-deli-readings.txt");
    ASSERT_FALSE(scenario.readings.empty());
    StartThermometer(scenario);
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();
    test::TempDir folder("database-over-readings");

    AnswerLogon("Anna", "secret");
    ClickMenu(main.mitGetReadings);
    TfrmData* readings = nullptr;
    for (ChildWindow* child : main.ChildWindows()) {
        readings = readings != nullptr ? readings : dynamic_cast<TfrmData*>(child);
    }
    ASSERT_NE(readings, nullptr) << BoxTexts() << ThermometerLog();
    ASSERT_EQ(readings->rpvVindalux->Items().Count(), static_cast<int32_t>(scenario.readings.size()));
    const std::vector<std::vector<std::string>> downloaded = ReadingCells(*readings);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();

    // The same log-on takes the database: no "Invalid user name or password." for the instrument's only user.
    AnswerLogon("Anna", "secret");
    TfrmDatabase* made = EditorMadeBy(main.mitGetDatabase);
    ASSERT_NE(made, nullptr) << BoxTexts() << ThermometerLog();
    TfrmDatabase& editor = *made;
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(logons, 2);

    // Ham at the counter: the upper limit 5.0 °C (41 °F) becomes 7.0 °C (44.6 °F).
    fw::TreeNode* counter = ChildNode(*editor.trvProduct, "Ham", "Counter");
    ASSERT_NE(counter, nullptr) << ::testing::PrintToString(Outline(*editor.trvProduct));
    ClickNode(*editor.trvProduct, counter);
    ASSERT_EQ(editor.trvProduct->Selected(), counter);
    ASSERT_NO_FATAL_FAILURE(Enter(*editor.edtProductUpperSpec, "7.0", *editor.edtProductReadingDelay));
    EXPECT_DOUBLE_EQ(RoundToTenth(EntryOf(counter)->upperSpec), 7.0);
    EXPECT_TRUE(editor.Modified());
    EXPECT_TRUE(boxes.empty()) << BoxTexts();

    // Logger > Set Database: 1214 answered OK, the readings saved where the user says, then the upload.
    const std::string chosen = folder.File("deli readings");
    std::string proposed;
    AnswerFileDialog([&](fw::FileDialogSession& session) {
        proposed = session.TypedName();
        session.TypeName(chosen);
        EXPECT_TRUE(session.Accept());
    });
    AnswerBoxes({fw::IDOK});
    ClickMenu(main.mitSetDatabase);
    EXPECT_EQ(unansweredFileDialogs, 0);
    ASSERT_GE(boxes.size(), 1u) << ThermometerLog();
    EXPECT_EQ(boxes[0].text, LoadResourceString(1214));
    EXPECT_EQ(boxes.size(), 1u) << BoxTexts() << ThermometerLog();
    EXPECT_EQ(proposed, "3234-5678 Deli");
    EXPECT_GE(TakenRequests(0xD0), 1u) << "nothing was written\n" << ThermometerLog();
    EXPECT_FALSE(editor.Modified()) << "the instrument holds the window's database now";
    EXPECT_EQ(main.BusyCount(), 0);
    ASSERT_GT(main.StatusBar1->PanelCount(), 1);
    EXPECT_EQ(main.StatusBar1->Panels(1).Text(), LoadResourceString(1216));
    Screenshot("uploaded");

    // The instrument holds the new limit and no readings any more.
    const tools::ThermometerScenario after = Thermometer().SaveState();
    ASSERT_FALSE(after.entries.empty());
    ASSERT_FALSE(after.entries[0].subs.empty());
    EXPECT_EQ(std::string(after.entries[0].name.begin(), after.entries[0].name.end()), "Ham");
    EXPECT_EQ(after.entries[0].subs[0].upper, 446) << "tenths of a degree Fahrenheit";
    EXPECT_EQ(after.entries[0].subs[0].lower, scenario.entries[0].subs[0].lower);
    EXPECT_TRUE(after.readings.empty());
    ASSERT_EQ(after.users.size(), 1u);
    EXPECT_EQ(std::string(after.users[0].password.begin(), after.users[0].password.end()), "secret");

    // The instrument's only user logs on again with the same name and password: a fresh Get Database shows
    // the new limit.
    boxes.clear();
    AnswerLogon("Anna", "secret");
    TfrmDatabase* fresh = EditorMadeBy(main.mitGetDatabase);
    ASSERT_NE(fresh, nullptr) << BoxTexts() << ThermometerLog();
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    ASSERT_NE(ChildNode(*fresh->trvProduct, "Ham", "Counter"), nullptr);
    EXPECT_DOUBLE_EQ(RoundToTenth(EntryOf(ChildNode(*fresh->trvProduct, "Ham", "Counter"))->upperSpec), 7.0);
    boxes.clear();

    // The data file holds every reading.
    const std::string file = chosen + ".kxd";
    ASSERT_TRUE(fs::exists(file));
    boxes.clear();
    AnswerFileDialog([&](fw::FileDialogSession& session) {
        session.TypeName(file);
        EXPECT_TRUE(session.Accept());
    });
    ClickMenu(main.mitFileOpen);
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    TfrmData* reopened = nullptr;
    for (ChildWindow* child : main.ChildWindows()) {
        auto* data = dynamic_cast<TfrmData*>(child);
        reopened = data != nullptr && data != readings ? data : reopened;
    }
    ASSERT_NE(reopened, nullptr) << BoxTexts();
    EXPECT_EQ(ReadingCells(*reopened), downloaded);

    // The readings window's download is in a file now, but not through that window: its close still asks.
    AnswerBoxes({fw::IDNO});
    EXPECT_EQ(CloseProgram(), 0);
}

// Logger > Get Database on an instrument that holds three thousand readings, at the line's own pace: the
// editor reads the instrument's information, settings, database and users, and nothing of its readings
// memory, which it never shows (reading it took half a minute). The time the editor took and the bytes the
// instrument sent are written to the test's record for a person to compare.
//
// The progress bar, sampled from the click to the end: 0 until the instrument has answered, never ahead of the
// bytes it has sent against all it sends by more than a few percent, never moving back, full at the end.
TEST_F(DatabaseEndToEnd, GetDatabaseReadsNoReadings) {
    const tools::ThermometerScenario scenario = Scenario("readings-large.txt");
    ASSERT_EQ(scenario.readings.size(), 3000u);
    ASSERT_TRUE(scenario.users.empty()) << "the instrument takes a logon without the dialog";
    StartThermometer(scenario, true);
    TfrmMain& main = StartProgram();
    ASSERT_FALSE(main.StartupFailed()) << BoxTexts();
    const size_t requestsBefore = Thermometer().Log().size();

    const uint64_t clicked = platform::CurrentClock().NowMilliseconds();
    StartProgressSampling();
    TfrmDatabase* editor = EditorMadeBy(main.mitGetDatabase);
    const uint64_t took = platform::CurrentClock().NowMilliseconds() - clicked;
    size_t total = 0;
    const std::vector<ProgressSample> samples = StopProgressSampling(total);
    EXPECT_DOUBLE_EQ(main.ProgressPercent(), 100.0);
    double last = 0;
    size_t beforeAnyByte = 0;
    for (const ProgressSample& sample : samples) {
        if (sample.sentWith == 0) {
            ++beforeAnyByte;
            EXPECT_EQ(sample.percent, 0.0) << "before the instrument answered";
        }
        EXPECT_LE(sample.percent, 100.0 * static_cast<double>(sample.sentWith) / static_cast<double>(total) + 4.0)
            << "bytes sent " << sample.sentWith << " of " << total;
        EXPECT_GE(sample.percent, last) << "the bar moved back";
        last = sample.percent;
    }
    EXPECT_GT(beforeAnyByte, 20u) << "too few samples while the instrument was looked for";
    ASSERT_NE(editor, nullptr) << BoxTexts() << ThermometerLog();
    EXPECT_TRUE(boxes.empty()) << BoxTexts();
    EXPECT_EQ(TopTexts(*editor->trvProduct), (std::vector<std::string>{"Chicken", "Rice"}));

    EXPECT_EQ(AreaReads(2), 0u) << "the readings memory was read\n" << ThermometerLog();
    EXPECT_GE(AreaReads(1), 1u) << "the database was not read\n" << ThermometerLog();
    size_t sent = 0;
    const std::vector<tools::ThermometerLogEntry> log = Thermometer().Log();
    for (size_t i = requestsBefore; i < log.size(); ++i) {
        sent += log[i].replyLength;
    }
    RecordProperty("milliseconds", std::to_string(took));
    RecordProperty("bytes_sent", std::to_string(sent));
    EXPECT_EQ(CloseProgram(), 0);
}

} // namespace
} // namespace kx::app
