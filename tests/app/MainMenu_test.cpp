// The main window's menu, with the program started whole (real library, the build's distributor file, a
// settings folder of its own) and small document windows of the test's own kinds: the menu as a user sees it
// (captions, shortcuts, command codes, hidden items), Ctrl shortcuts pressed on the main window, the File
// menu's enabling and its recent files, the Window menu's list and Close All, the Logger commands' windows,
// dropped files, and the Options and About commands.
#include "app/AppSettings.h"
#include "app/ChildWindow.h"
#include "app/DeviceHandleHolder.h"
#include "app/LibraryApi.h"
#include "app/dlgAbout.h"
#include "app/dlgSettings.h"
#include "app/dlgWindowList.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/Edit.h"
#include "framework/FileDialog.h"
#include "framework/FileDropTarget.h"
#include "framework/GlyphButton.h"
#include "framework/Label.h"
#include "framework/ListBox.h"
#include "framework/Menus.h"
#include "framework/Types.h"
#include "framework/qt/Peer.h"
#include "tests/app/ProgramPlace.h"
#include "tests/support/ShownMenu.h"
#include "tests/support/TempDir.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::app {
namespace {

// A document window of the test: it records the commands the main window gives it and frees itself when
// closed, as the program's windows do.
class TestChild : public ChildWindow {
public:
    TestChild(fw::Component* owner, ChildWindowClass windowClass, const std::string& caption)
        : ChildWindow(owner, windowClass) {
        SetCaption(caption);
        SetBounds(0, 0, 200, 120);
        SetOpened(true);
        OnClose = [](fw::Object*, fw::CloseAction& action) { action = fw::CloseAction::caFree; };
    }
    using ChildWindow::SetFileName;
    using ChildWindow::SetHoldsNoReadings;
    using ChildWindow::SetInDeviceOperation;
    using ChildWindow::SetOpened;
    using ChildWindow::SetOpening;

    bool Save() override {
        calls.push_back("Save");
        return saveAnswer;
    }
    bool SaveAs() override {
        calls.push_back("SaveAs");
        return saveAnswer;
    }
    void Print() override { calls.push_back("Print"); }
    void CopyToClipboard() override { calls.push_back("Copy"); }
    bool ExecuteEditCommand(uint16_t code) override {
        codes.push_back(code);
        return true;
    }
    bool IsEditCommandEnabled(uint16_t code) const override { return code != kEditDelete; }

    std::vector<std::string> calls;
    std::vector<uint16_t> codes;
    bool saveAnswer = true;
};

// Opens the bar's menu with this caption as a click on the bar does (its handler runs as it opens), and
// answers Qt's open menu.
QMenu* OpenBarMenu(fw::Form& form, const std::string& caption) {
    QWidget* window = fw::qt::PeerOf(form.Handle());
    auto* bar = window != nullptr ? window->findChild<QMenuBar*>() : nullptr;
    if (bar == nullptr) {
        return nullptr;
    }
    for (QAction* action : bar->actions()) {
        if (action->menu() != nullptr && action->text().toStdString() == caption) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(action).center());
            fw::ProcessMessages();
            return action->menu()->isVisible() ? action->menu() : nullptr;
        }
    }
    return nullptr;
}

// What an open menu shows, entry by entry: "caption<TAB>shortcut", "-" for a separator, "(off)" for a
// disabled and "(x)" for a checked entry.
std::vector<std::string> MenuEntries(const QMenu& menu) {
    std::vector<std::string> entries;
    for (const QAction* action : menu.actions()) {
        if (!action->isVisible()) {
            continue;
        }
        entries.push_back(test::ShownEntry(*action));
    }
    return entries;
}

// Saves a picture of the form's window, with an open menu painted where it lies on the screen.
void SavePicture(fw::Form& form, const std::string& name, QMenu* menu = nullptr) {
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" / "MainMenu";
    std::filesystem::create_directories(folder);
    fw::ProcessMessages();
    QWidget* window = fw::qt::PeerOf(form.Handle());
    ASSERT_NE(window, nullptr);
    const QPixmap shot = window->grab();
    QRect area(QPoint(0, 0), shot.size());
    QPoint menuAt;
    QPixmap menuShot;
    if (menu != nullptr) {
        menuShot = menu->grab();
        menuAt = menu->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0));
        area = area.united(QRect(menuAt, menuShot.size()));
    }
    QPixmap picture(area.size());
    picture.fill(Qt::darkGray);
    {
        QPainter painter(&picture);
        painter.drawPixmap(-area.topLeft(), shot);
        if (menu != nullptr) {
            painter.drawPixmap(menuAt - area.topLeft(), menuShot);
        }
    }
    EXPECT_TRUE(picture.save(QString::fromStdString((folder / (name + ".png")).string())));
}

// The main window made as the program makes it, shown, with the test's document kinds registered (each
// maker records the path it was given); message boxes, modal forms and file dialogs answered by the test.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousForm_ = fw::SetModalFormHandlerForTests([this](fw::Form& form) {
            if (formAnswers.empty()) {
                unansweredForms.push_back(form.Name());
                return;
            }
            auto answer = std::move(formAnswers.front());
            formAnswers.pop_front();
            answer(form);
        });
        previousFile_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
            ++fileDialogs;
            session.Cancel();
        });
        main_ = std::make_unique<TfrmMain>(nullptr);
        ASSERT_FALSE(main_->StartupFailed()) << ::testing::PrintToString(place.BoxTexts());
        fw::SetMainForm(main_.get());
        main_->Show();
        fw::ProcessMessages();
        for (const DocumentKind kind : {DocumentKind::kDatabase, DocumentKind::kReadings}) {
            previous_[static_cast<int>(kind) - 1] =
                RegisterChildWindowKind(kind, [this, kind](TfrmMain& main, const std::string& path) -> ChildWindow* {
                    made.push_back({kind, path, main.BusyCount()});
                    auto* child =
                        fw::Create<TestChild>(&main,
                                              kind == DocumentKind::kDatabase ? ChildWindowClass::kDatabaseEditor
                                                                              : ChildWindowClass::kReadings,
                                              path.empty() ? "Instrument" : path);
                    child->SetOpened(makeOpened);
                    child->SetHoldsNoReadings(makeEmpty);
                    return child;
                });
        }
    }
    void TearDown() override {
        RegisterChildWindowKind(DocumentKind::kDatabase, previous_[0]);
        RegisterChildWindowKind(DocumentKind::kReadings, previous_[1]);
        fw::SetMainForm(nullptr);
        main_.reset();
        fw::SetModalFormHandlerForTests(previousForm_);
        fw::SetFileDialogHandlerForTests(previousFile_);
    }

    TfrmMain& Main() { return *main_; }

    // Chooses a menu item as the user does: its menu opens first (its handler runs), then the item.
    void ClickMenu(fw::MenuItem* item) {
        ASSERT_NE(item, nullptr);
        if (item->Parent() != nullptr && item->Parent()->Parent() != nullptr) {
            item->Parent()->Click();
            fw::ProcessMessages();
        }
        ASSERT_TRUE(item->Visible() && item->Enabled()) << item->Caption() << " cannot be chosen now";
        item->Click();
        fw::ProcessMessages();
    }

    void AnswerForm(std::function<void(fw::Form&)> answer) { formAnswers.push_back(std::move(answer)); }

    // Runs the window list as More Windows does; Act works in it while it is modal. Answers the dialog's
    // result (its list in Listed).
    fw::ModalResult RunWindowList(const std::function<void(TdlgWindowList&)>& act,
                                  std::vector<std::string>* listed = nullptr) {
        fw::ModalResult result = fw::mrNone;
        AnswerForm([&](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgWindowList*>(&form);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->Caption(), "Activate");
            if (listed != nullptr) {
                for (int i = 0; i < dialog->lbxWindows->Count(); ++i) {
                    listed->push_back(dialog->lbxWindows->Item(i));
                }
            }
            act(*dialog);
            result = dialog->GetModalResult();
            if (result == fw::mrNone) {
                dialog->btnCancel->Click();
            }
        });
        RunWindowListDialog(Main());
        EXPECT_TRUE(unansweredForms.empty());
        return result;
    }

    TestChild* AddChild(ChildWindowClass windowClass, const std::string& caption) {
        auto* child = fw::Create<TestChild>(&Main(), windowClass, caption);
        child->Show();
        fw::ProcessMessages();
        return child;
    }

    // The items the Window menu shows after Arrange All, as captions (checked ones marked "*").
    std::vector<std::string> WindowList() {
        Main().mitWindow->Click();
        fw::ProcessMessages();
        std::vector<std::string> shown;
        fw::MenuItem* menu = Main().mitWindow;
        for (int i = menu->IndexOf(Main().mitWindowArrangeAll) + 1; i < menu->Count(); ++i) {
            shown.push_back(menu->Items(i)->Caption() + (menu->Items(i)->Checked() ? "*" : ""));
        }
        return shown;
    }

    // The File menu's items between Print Setup's separator and Exit, after the menu opened.
    std::vector<std::string> RecentItems() {
        Main().mitFile->Click();
        fw::ProcessMessages();
        std::vector<std::string> shown;
        fw::MenuItem* menu = Main().mitFile;
        for (int i = menu->IndexOf(Main().mitFileSep2) + 1; i < menu->IndexOf(Main().mitFileExit); ++i) {
            const fw::MenuItem* item = menu->Items(i);
            shown.push_back(item->Caption() + (item->IsLine() ? "" : " tag " + std::to_string(item->Tag())) +
                            (item->Enabled() ? "" : " (disabled)"));
        }
        return shown;
    }

    struct Made {
        DocumentKind kind;
        std::string path;
        uint16_t busyCount = 0; // the main window's while the window was made
    };
    std::vector<Made> made;
    bool makeOpened = true;
    bool makeEmpty = false;
    test::ProgramPlace place;
    std::deque<std::function<void(fw::Form&)>> formAnswers;
    std::vector<std::string> unansweredForms;
    int fileDialogs = 0;

private:
    std::unique_ptr<TfrmMain> main_;
    ChildWindowMaker previous_[2];
    fw::ModalFormHandler previousForm_;
    fw::FileDialogHandler previousFile_;
};

// Every item of the bar, in order, as "menu/caption|shortcut|tag|state" (state: h hidden, d disabled).
TEST_F(MainMenuTest, TheMenuAsItsTableGivesIt) {
    TfrmMain& main = Main();
    ASSERT_FALSE(main.StartupFailed()) << ::testing::PrintToString(place.BoxTexts());
    std::vector<std::string> items;
    fw::MenuItem& bar = main.mnuMain->Items();
    for (int m = 0; m < bar.Count(); ++m) {
        const fw::MenuItem* menu = bar.Items(m);
        items.push_back(menu->Caption());
        for (int i = 0; i < menu->Count(); ++i) {
            const fw::MenuItem* item = menu->Items(i);
            std::string state = std::string(item->Visible() ? "" : "h") + (item->Enabled() ? "" : "d");
            items.push_back("  " + item->Caption() + "|" + fw::ShortCutToText(item->ShortCut()) + "|" +
                            (item->Tag() != 0 ? std::to_string(item->Tag()) : "") + "|" + state);
        }
    }
    const std::vector<std::string> expected = {
        "&File",
        "  &New|||",
        "  &Open...|||",
        "  &Save|||",
        "  Save &As...|||",
        "  -|||",
        "  &Print...|||",
        "  P&rint Setup...|||",
        "  -|||",
        "  E&xit|||",
        "&Edit",
        "  Undo|||hd",
        "  &New |Ctrl+N|12288|",
        "  New &Product|Ctrl+P|12289|",
        "  New Process/&Location|Ctrl+L|12290|",
        "  New Co&rrective Action|Ctrl+R|12298|",
        "  New &User|Ctrl+U|12291|",
        "  -|||",
        "  &Delete||12292|",
        "  -|||",
        "  &Move Up|Ctrl+Up|12296|",
        "  Mo&ve Down|Ctrl+Down|12297|",
        "  -|||",
        "  Cu&t|Ctrl+X|12293|h",
        "  &Copy|Ctrl+C|12294|",
        "  &Paste|Ctrl+V|12295|h",
        "  -|||",
        "  Select &All|Ctrl+A||",
        "  &Invert Selection|Ctrl+I||",
        "  -|||",
        "  &Options...|||",
        "&Morvil Kestralogix",
        "  &Get Readings|||",
        "  Get &Database|||",
        "  &Set Database|||",
        "&Window",
        "  &New Window|||h",
        "  Cl&ose|||",
        "  Close A&ll|||",
        "  &Cascade|||",
        "  Tile &Horizontally|||",
        "  &Tile Vertically|||",
        "  &Arrange All|||",
        "&Help",
        "  &Contents|||h",
        "  &Index|||h",
        "  Co&mmands|||h",
        "  &Procedures|||h",
        "  &Keyboard|||h",
        "  &Search for Help On|||h",
        "  &Tutorial|||h",
        "  &How to Use Help|||h",
        "  &About...|||",
    };
    EXPECT_EQ(items, expected);
}

// Ctrl shortcuts pressed on the main window reach the active database editor as its command codes, whatever
// menu is open; Cut runs Copy's handler.
TEST_F(MainMenuTest, CtrlShortcutsForwardCommandCodes) {
    TfrmMain& main = Main();
    TestChild* editor = AddChild(ChildWindowClass::kDatabaseEditor, "Database");
    QWidget* window = fw::qt::PeerOf(main.Handle());
    ASSERT_NE(window, nullptr);
    const std::pair<int, uint16_t> keys[] = {
        {Qt::Key_N, kEditNew},         {Qt::Key_P, kEditNewProduct},
        {Qt::Key_L, kEditNewLocation}, {Qt::Key_R, kEditNewCorrectiveAction},
        {Qt::Key_U, kEditNewUser},     {Qt::Key_Up, kEditMoveUp},
        {Qt::Key_Down, kEditMoveDown}, {Qt::Key_C, kEditCopy},
    };
    std::vector<uint16_t> expected;
    for (const auto& [key, code] : keys) {
        QTest::keyClick(window, static_cast<Qt::Key>(key), Qt::ControlModifier);
        fw::ProcessMessages();
        expected.push_back(code);
    }
    EXPECT_EQ(editor->codes, expected);

    // A readings window takes no database codes; its Copy copies.
    TestChild* readings = AddChild(ChildWindowClass::kReadings, "Readings");
    ASSERT_EQ(main.ActiveChildWindow(), readings);
    QTest::keyClick(window, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    fw::ProcessMessages();
    EXPECT_EQ(editor->codes, expected);
    EXPECT_EQ(readings->calls, std::vector<std::string>{"Copy"});
}

// Ctrl keys pressed in a control of a document window: in a database editor Move Down, Move Up and New
// Corrective Action reach the editor as their codes; in a readings window, which has no use for them, they
// reach the focused control, also after a database editor had been active.
TEST_F(MainMenuTest, DatabaseOnlyShortcutsLeaveOtherWindowsTheirKeys) {
    TfrmMain& main = Main();
    const auto addWithEdit = [this](ChildWindowClass windowClass, const std::string& caption,
                                    std::vector<uint16_t>& keys) {
        TestChild* child = AddChild(windowClass, caption);
        auto* edit = fw::Create<fw::Edit>(child);
        edit->SetParent(child);
        edit->SetBounds(8, 8, 120, 22);
        edit->OnKeyDown = [&keys](fw::Object*, uint16_t& key, fw::ShiftState) {
            if (key != fw::VK_CONTROL) {
                keys.push_back(key);
            }
        };
        fw::ProcessMessages();
        return std::make_pair(child, edit);
    };
    const auto press = [](fw::Edit* edit, Qt::Key key) {
        edit->SetFocus();
        fw::ProcessMessages();
        QTest::keyClick(fw::qt::PeerOf(edit->Handle()), key, Qt::ControlModifier);
        fw::ProcessMessages();
    };
    const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_R};

    std::vector<uint16_t> editorKeys;
    auto [editor, editorEdit] = addWithEdit(ChildWindowClass::kDatabaseEditor, "Database", editorKeys);
    main.mitEdit->Click();
    for (const Qt::Key key : keys) {
        press(editorEdit, key);
    }
    EXPECT_EQ(editor->codes, (std::vector<uint16_t>{kEditMoveDown, kEditMoveUp, kEditNewCorrectiveAction}));

    std::vector<uint16_t> readingsKeys;
    auto [readings, readingsEdit] = addWithEdit(ChildWindowClass::kReadings, "Readings", readingsKeys);
    ASSERT_EQ(main.ActiveChildWindow(), readings);
    for (const Qt::Key key : keys) {
        press(readingsEdit, key);
    }
    EXPECT_EQ(readingsKeys, (std::vector<uint16_t>{fw::VK_DOWN, fw::VK_UP, 'R'}));
    EXPECT_EQ(editor->codes.size(), 3u);
    EXPECT_FALSE(main.mitEditMoveDown->Enabled());
    EXPECT_FALSE(main.mitCorrectiveAction->Enabled());
}

// Edit menu enabling follows the active window's class; a database editor answers for each code.
TEST_F(MainMenuTest, EditMenuFollowsTheActiveWindow) {
    TfrmMain& main = Main();
    main.mitEdit->Click();
    EXPECT_FALSE(main.mitEditCopy->Enabled()) << "no window";
    EXPECT_FALSE(main.mitEditSelectAll->Enabled());

    TestChild* readings = AddChild(ChildWindowClass::kReadings, "Readings");
    ClickMenu(main.mitEditSelectAll);
    EXPECT_TRUE(main.mitEditCopy->Enabled());
    EXPECT_TRUE(main.mitEditInvertSelection->Enabled());
    EXPECT_FALSE(main.mitEditNew->Enabled());
    EXPECT_FALSE(main.mitEditDelete->Enabled());
    ClickMenu(main.mitEditCopy);
    EXPECT_EQ(readings->calls, std::vector<std::string>{"Copy"});

    // A graph copies its chart; it has no rows to select.
    TestChild* graph = AddChild(ChildWindowClass::kGraph, "Graph");
    ClickMenu(main.mitEditCopy);
    EXPECT_EQ(graph->calls, std::vector<std::string>{"Copy"});
    EXPECT_FALSE(main.mitEditSelectAll->Enabled());
    EXPECT_FALSE(main.mitEditInvertSelection->Enabled());
    EXPECT_FALSE(main.mitEditNew->Enabled());

    AddChild(ChildWindowClass::kDatabaseEditor, "Database");
    main.mitEdit->Click();
    EXPECT_TRUE(main.mitEditNew->Enabled());
    EXPECT_FALSE(main.mitEditDelete->Enabled()) << "the editor refuses Delete";
    EXPECT_FALSE(main.mitEditUndo->Enabled());
    EXPECT_TRUE(main.mitEditOptions->Enabled());
}

// Save, Save As and Print need a shown active window (Print not a database editor); while a device
// operation runs, New, Open, the recent files and Exit wait.
TEST_F(MainMenuTest, FileMenuEnabling) {
    TfrmMain& main = Main();
    struct Case {
        const char* name;
        int children; // 0 none, 1 readings, 2 database editor, 3 graph
        bool busy;
        bool save, print, open, exit;
    };
    const Case cases[] = {
        {"no window", 0, false, false, false, true, true}, {"readings", 1, false, true, true, true, true},
        {"graph", 3, false, true, true, true, true},       {"database", 2, false, true, false, true, true},
        {"busy", 2, true, false, false, false, false},
    };
    main.GetSettings().AddRecentFile("/nowhere/a.kxt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.children == 1) {
            AddChild(ChildWindowClass::kReadings, "Readings");
        } else if (c.children == 3) {
            AddChild(ChildWindowClass::kGraph, "Graph");
        } else if (c.children == 2 && main.ActiveChildWindow()->WindowClass() != ChildWindowClass::kDatabaseEditor) {
            AddChild(ChildWindowClass::kDatabaseEditor, "Database");
        }
        if (c.busy) {
            main.EnterBusy();
        }
        const std::vector<std::string> recent = RecentItems();
        EXPECT_EQ(main.mitFileSave->Enabled(), c.save);
        EXPECT_EQ(main.mitFileSaveAs->Enabled(), c.save);
        EXPECT_EQ(main.mitFilePrint->Enabled(), c.print);
        EXPECT_EQ(main.mitFileOpen->Enabled(), c.open);
        EXPECT_EQ(main.mitFileNew->Enabled(), c.open);
        EXPECT_EQ(main.mitFileExit->Enabled(), c.exit);
        const std::string state = c.open ? "" : " (disabled)";
        EXPECT_EQ(recent, (std::vector<std::string>{"&1 /nowhere/a.kxt tag 0" + state, "-"}));
        if (c.busy) {
            main.LeaveBusy();
        }
    }
}

// Save and Save As put the file a window was saved to first in the recent files; a save that did not leave the
// window showing a file (failed, cancelled, or an export) adds nothing. Print reaches a readings window and a
// graph, never a database editor; a graph is not saved.
TEST_F(MainMenuTest, SavedFilesEnterTheRecentFilesAndPrintReachesItsWindows) {
    TfrmMain& main = Main();
    const std::vector<std::string>& recent = *main.GetSettings().RecentFiles();
    TestChild* readings = AddChild(ChildWindowClass::kReadings, "Readings");
    readings->SetFileName("/data/kitchen.kxd");
    ClickMenu(main.mitFileSave);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), "/data/kitchen.kxd");

    readings->SetFileName("/data/renamed.kxd");
    ClickMenu(main.mitFileSaveAs);
    EXPECT_EQ(recent.front(), "/data/renamed.kxd");

    readings->saveAnswer = false;
    readings->SetFileName("/data/exported-only.kxd");
    ClickMenu(main.mitFileSave);
    ClickMenu(main.mitFileSaveAs);
    EXPECT_EQ(main.GetSettings().IndexOfRecentFile("/data/exported-only.kxd"), -1);
    ClickMenu(main.mitFilePrint);
    // While a device operation runs no save starts (it would be a library call inside the running one).
    main.EnterBusy();
    main.mitFileSave->OnClick(main.mitFileSave);
    main.mitFileSaveAs->OnClick(main.mitFileSaveAs);
    main.LeaveBusy();
    EXPECT_EQ(readings->calls, (std::vector<std::string>{"Save", "SaveAs", "Save", "SaveAs", "Print"}));

    TestChild* graph = AddChild(ChildWindowClass::kGraph, "Graph");
    ClickMenu(main.mitFilePrint);
    ClickMenu(main.mitFileSave);
    ClickMenu(main.mitFileSaveAs);
    EXPECT_EQ(graph->calls, std::vector<std::string>{"Print"});

    TestChild* editor = AddChild(ChildWindowClass::kDatabaseEditor, "Database");
    main.mitFilePrint->OnClick(main.mitFilePrint);
    EXPECT_TRUE(editor->calls.empty());
}

// The recent files are rebuilt on each opening (no duplicates), numbered with their index as tag, the numbers
// their keys; turned off, none are shown, not even those of an earlier opening. A name with "&" shows it.
TEST_F(MainMenuTest, RecentFilesInTheFileMenu) {
    TfrmMain& main = Main();
    AppSettings& settings = main.GetSettings();
    settings.AddRecentFile("/data/old & new.kxd");
    settings.AddRecentFile("/data/b.kxt");
    const std::vector<std::string> two = {"&1 /data/b.kxt tag 0", "&2 /data/old && new.kxd tag 1", "-"};
    EXPECT_EQ(RecentItems(), two);
    EXPECT_EQ(RecentItems(), two) << "opened twice";
    settings.SetRecentFiles(settings.RecentFilesCount(), false);
    EXPECT_EQ(RecentItems(), std::vector<std::string>{});
    settings.SetRecentFiles(settings.RecentFilesCount(), true);
    EXPECT_EQ(RecentItems(), two);
}

// The File menu opened on the bar, the key 2 chooses the second recent file: here one that vanished, whose
// locate question (1111) names it.
TEST_F(MainMenuTest, ARecentFileIsChosenByItsNumber) {
    TfrmMain& main = Main();
    main.Show();
    fw::ProcessMessages();
    test::TempDir folder("recent-keys");
    main.GetSettings().AddRecentFile(folder.File("second.kxt"));
    main.GetSettings().AddRecentFile(folder.File("first.kxt"));
    place.answers.push_back(fw::IDNO);
    QMenu* file = OpenBarMenu(main, "&File");
    ASSERT_NE(file, nullptr);
    QTest::keyClick(file, Qt::Key_2);
    fw::ProcessMessages();
    ASSERT_EQ(place.boxes.size(), 1u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_NE(place.boxes[0].text.find("second.kxt"), std::string::npos) << place.boxes[0].text;
}

// A recent file that vanished leaves the list whatever the locate question (1111) is answered; the list in
// the settings store follows.
TEST_F(MainMenuTest, VanishedRecentFileIsRemoved) {
    test::TempDir folder("recent");
    TfrmMain& main = Main();
    AppSettings& settings = main.GetSettings();
    for (const int answer : {fw::IDNO, fw::IDYES}) {
        SCOPED_TRACE(answer);
        const std::string gone = folder.File("gone.kxt");
        settings.AddRecentFile(folder.File("kept.kxt"));
        settings.AddRecentFile(gone);
        place.answers.push_back(answer);
        const int dialogsBefore = fileDialogs;
        const size_t boxesBefore = place.boxes.size();
        RecentItems();
        fw::MenuItem* entry = main.mitFile->Items(main.mitFile->IndexOf(main.mitFileSep2) + 1);
        ASSERT_EQ(entry->Tag(), 0);
        entry->Click();
        fw::ProcessMessages();
        ASSERT_EQ(place.boxes.size(), boxesBefore + 1) << ::testing::PrintToString(place.BoxTexts());
        EXPECT_NE(place.boxes.back().text.find("gone.kxt"), std::string::npos) << place.boxes.back().text;
        EXPECT_EQ(settings.IndexOfRecentFile(gone), -1);
        EXPECT_EQ(settings.IndexOfRecentFile(folder.File("kept.kxt")), 0);
        AppSettings reread;
        reread.Load();
        EXPECT_EQ(reread.IndexOfRecentFile(gone), -1);
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(fileDialogs - dialogsBefore, answer == fw::IDYES ? 1 : 0) << "the locate dialog, cancelled";
    }
}

// Ten windows: nine listed, the active first and checked, then "&More Windows..."; a window in a device
// operation is neither listed nor closed by Close All, which closes the others.
TEST_F(MainMenuTest, WindowMenuListsNineAndCloseAllSparesBusyWindows) {
    TfrmMain& main = Main();
    EXPECT_EQ(WindowList(), std::vector<std::string>{});
    EXPECT_FALSE(main.mitWindowCloseAll->Enabled());
    EXPECT_FALSE(main.mitWindowCascade->Enabled());

    std::vector<TestChild*> children;
    for (int i = 1; i <= 10; ++i) {
        children.push_back(AddChild(ChildWindowClass::kReadings, "W" + std::to_string(i)));
    }
    EXPECT_EQ(WindowList(), (std::vector<std::string>{"-", "1 W10*", "2 W9", "3 W8", "4 W7", "5 W6", "6 W5", "7 W4",
                                                      "8 W3", "9 W2", "&More Windows..."}));
    EXPECT_TRUE(main.mitWindowCloseAll->Enabled());

    // A click on an entry brings its window to the front.
    fw::MenuItem* third = main.mitWindow->Items(main.mitWindow->IndexOf(main.mitWindowArrangeAll) + 4);
    third->Click();
    fw::ProcessMessages();
    EXPECT_EQ(main.ActiveChildWindow(), children[7]);

    children[3]->SetInDeviceOperation(true);
    const std::vector<std::string> listed = WindowList();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "W4"), 0);
    for (const std::string& entry : listed) {
        EXPECT_EQ(entry.find(" W4"), std::string::npos) << entry;
    }

    ClickMenu(main.mitWindowCloseAll);
    fw::ProcessMessages();
    const std::vector<ChildWindow*> left = main.ChildWindows();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], children[3]);
    ClickMenu(main.mitWindowClose);
    EXPECT_EQ(main.ChildWindows().size(), 1u) << "Close spares it too";
    children[3]->SetInDeviceOperation(false);
}

// More Windows opens the window list filled from the main window; OK with nothing selected brings the
// first listed window (the active one) to the front.
TEST_F(MainMenuTest, MoreWindowsOpensTheWindowList) {
    TfrmMain& main = Main();
    for (int i = 1; i <= 10; ++i) {
        AddChild(ChildWindowClass::kReadings, "W" + std::to_string(i));
    }
    std::vector<std::string> listed;
    AnswerForm([&](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgWindowList*>(&form);
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < dialog->lbxWindows->Count(); ++i) {
            listed.push_back(dialog->lbxWindows->Item(i));
        }
        dialog->btnOK->Click();
    });
    // The menu as it opened: its last item is More Windows.
    ASSERT_EQ(WindowList().back(), "&More Windows...");
    main.mitWindow->Items(main.mitWindow->Count() - 1)->Click();
    fw::ProcessMessages();
    EXPECT_EQ(listed.size(), 10u);
    EXPECT_TRUE(unansweredForms.empty());
}

// Get Readings: a window that opened is shown (busy only while it is made); one that did not is freed, and
// when the instrument holds no readings 1891 says so. Nothing happens while busy.
TEST_F(MainMenuTest, LoggerCommandsMakeWindowsForTheInstrument) {
    TfrmMain& main = Main();
    // The only window takes the window state the settings keep for new windows.
    main.GetSettings().SetDefaultChildState(2);
    ClickMenu(main.mitGetReadings);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].path, "");
    EXPECT_EQ(made[0].busyCount, 1);
    ASSERT_EQ(main.ChildWindows().size(), 1u);
    EXPECT_TRUE(main.ChildWindows()[0]->Visible());
    EXPECT_EQ(main.ChildWindows()[0]->GetWindowState(), fw::WindowState::wsMaximized);
    EXPECT_EQ(main.BusyCount(), 0);
    EXPECT_FALSE(main.mitSetDatabase->Enabled()) << "no database editor is active";

    makeOpened = false;
    makeEmpty = true;
    ClickMenu(main.mitGetReadings);
    EXPECT_EQ(main.ChildWindows().size(), 1u);
    ASSERT_EQ(place.boxes.size(), 1u);
    EXPECT_EQ(place.boxes[0].text, "There are no readings in the attached Kestralogix.");
    EXPECT_EQ(place.boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);

    makeEmpty = false;
    ClickMenu(main.mitGetDatabase);
    EXPECT_EQ(made.back().kind, DocumentKind::kDatabase);
    EXPECT_EQ(main.ChildWindows().size(), 1u);
    EXPECT_EQ(place.boxes.size(), 1u);

    main.EnterBusy();
    main.mitLogger->Click();
    EXPECT_FALSE(main.mitGetReadings->Enabled());
    const size_t before = made.size();
    main.mitGetReadings->OnClick(main.mitGetReadings);
    EXPECT_EQ(made.size(), before);
    main.LeaveBusy();
}

// Dropped files open in the order of the drop (a name that does not exist is skipped); while busy, none.
TEST_F(MainMenuTest, DroppedFilesOpenInOrder) {
    test::TempDir folder("drops");
    TfrmMain& main = Main();
    DeviceHandleHolder blank(LibCreateTemplate(nullptr));
    ASSERT_NE(blank.Handle(), nullptr);
    const std::vector<std::string> files = {folder.File("b.kxt"), folder.File("missing.kxt"), folder.File("a.kxt")};
    EXPECT_EQ(LibraryApi()->SaveFile(blank.Handle(), files[0].c_str(), nullptr, 1, 0), 1);
    EXPECT_EQ(LibraryApi()->SaveFile(blank.Handle(), files[2].c_str(), nullptr, 1, 0), 1);

    main.EnterBusy();
    main.drfVindalux->OnDropFiles(main.drfVindalux, files, fw::Point{10, 10});
    EXPECT_TRUE(made.empty());
    main.LeaveBusy();

    main.drfVindalux->OnDropFiles(main.drfVindalux, files, fw::Point{10, 10});
    ASSERT_EQ(made.size(), 2u) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(made[0].path, files[0]);
    EXPECT_EQ(made[1].path, files[2]);
    EXPECT_EQ(made[0].kind, DocumentKind::kDatabase);
}

// Options: the dialog is filled from the main window's settings, and its OK changes them (and the store).
TEST_F(MainMenuTest, OptionsChangesTheSettings) {
    TfrmMain& main = Main();
    ASSERT_TRUE(main.GetSettings().RecentFilesEnabled());
    ASSERT_TRUE(main.GetSettings().ConfirmOnDelete());
    AnswerForm([](fw::Form& form) {
        auto* dialog = dynamic_cast<TdlgSettings*>(&form);
        ASSERT_NE(dialog, nullptr);
        dialog->cbxMRUList->SetChecked(false);
        dialog->cbxConfirmOnDelete->SetChecked(false);
        dialog->btnOK->Click();
    });
    ClickMenu(main.mitEditOptions);
    EXPECT_TRUE(unansweredForms.empty());
    EXPECT_FALSE(main.GetSettings().RecentFilesEnabled());
    EXPECT_FALSE(main.GetSettings().ConfirmOnDelete());
    AppSettings reread;
    reread.Load();
    EXPECT_FALSE(reread.RecentFilesEnabled());
}

// About shows the About box modally, with the program's name and version in its version line.
TEST_F(MainMenuTest, AboutShowsTheBox) {
    TfrmMain& main = Main();
    bool shown = false;
    std::string versionLine;
    AnswerForm([&](fw::Form& form) {
        auto* about = dynamic_cast<TdlgAbout*>(&form);
        shown = about != nullptr;
        if (about != nullptr) {
            versionLine = about->lblVersionInfo->Caption();
        }
        form.SetModalResult(fw::mrOk);
    });
    ClickMenu(main.mitAbout);
    EXPECT_TRUE(shown);
    const auto& version = main.ApplicationVersion();
    ASSERT_FALSE(main.ProductName().empty());
    EXPECT_EQ(versionLine, main.ProductName() + " Version " + std::to_string(version[0]) + "." +
                               std::to_string(version[1]) + " Release " + std::to_string(version[2]));
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

// Listed in MDI order without a window still opening; OK with nothing selected brings the first to the front,
// with one selected that one; a double click on an entry does the same and closes with OK.
TEST_F(MainMenuTest, WindowListListsAndActivates) {
    TestChild* a = AddChild(ChildWindowClass::kReadings, "A");
    TestChild* b = AddChild(ChildWindowClass::kReadings, "B");
    TestChild* opening = AddChild(ChildWindowClass::kReadings, "Downloading");
    opening->SetOpening(true);
    TestChild* c = AddChild(ChildWindowClass::kReadings, "C");
    ASSERT_EQ(Main().ActiveChildWindow(), c);

    std::vector<std::string> listed;
    EXPECT_EQ(RunWindowList([](TdlgWindowList& dialog) { dialog.btnOK->Click(); }, &listed), fw::mrOk);
    EXPECT_EQ(listed, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(Main().ActiveChildWindow(), c);

    // The list's order is MDI order (C, B, A): the third entry is A.
    EXPECT_EQ(RunWindowList([](TdlgWindowList& dialog) {
                  dialog.lbxWindows->SetItemIndex(2);
                  dialog.btnOK->Click();
              }),
              fw::mrOk);
    EXPECT_EQ(Main().ActiveChildWindow(), a);

    // A real double click on B's row (now second: A, C, B).
    EXPECT_EQ(RunWindowList([&](TdlgWindowList& dialog) {
                  ASSERT_EQ(dialog.Windows().size(), 3u);
                  ASSERT_EQ(dialog.Windows()[2], b);
                  QWidget* list = fw::qt::PeerOf(dialog.lbxWindows->Handle());
                  ASSERT_NE(list, nullptr);
                  const fw::Rect row = dialog.lbxWindows->ItemRect(2);
                  const QPoint point((row.Left + row.Right) / 2, (row.Top + row.Bottom) / 2);
                  QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, point);
                  QTest::mouseDClick(list, Qt::LeftButton, Qt::NoModifier, point);
                  fw::ProcessMessages();
              }),
              fw::mrOk);
    EXPECT_EQ(Main().ActiveChildWindow(), b);
    opening->SetOpening(false);
}

// A window that closed while the list was open is left alone when its entry is chosen: the window in front
// stays in front.
TEST_F(MainMenuTest, WindowListLeavesAWindowClosedMeanwhile) {
    TestChild* a = AddChild(ChildWindowClass::kReadings, "A");
    TestChild* b = AddChild(ChildWindowClass::kReadings, "B");
    AddChild(ChildWindowClass::kReadings, "C");
    // MDI order C, B, A: B is the second entry.
    EXPECT_EQ(RunWindowList([&](TdlgWindowList& dialog) {
                  dialog.lbxWindows->SetItemIndex(1);
                  delete b;
                  fw::ProcessMessages();
                  a->ActivateMDIChild();
                  fw::ProcessMessages();
                  dialog.btnOK->Click();
              }),
              fw::mrOk);
    EXPECT_EQ(Main().ActiveChildWindow(), a);
    EXPECT_EQ(Main().ChildWindows().size(), 2u);
}

// With no window to list, OK leaves the dialog open and touches nothing; Cancel closes it.
TEST_F(MainMenuTest, WindowListOkInAnEmptyListDoesNothing) {
    TestChild* only = AddChild(ChildWindowClass::kReadings, "Downloading");
    only->SetOpening(true);
    std::vector<std::string> listed;
    EXPECT_EQ(RunWindowList([](TdlgWindowList& dialog) { dialog.btnOK->Click(); }, &listed), fw::mrNone);
    EXPECT_TRUE(listed.empty());
    only->SetOpening(false);
}

// The File, Edit and Window menus opened on the bar show what their handlers made of them as they opened:
// the recent files before Exit, the Edit items as the active database editor answers for their codes (Cut
// and Paste hidden), the window list with the active window checked. A picture of each.
TEST_F(MainMenuTest, OpenMenusShowWhatTheirHandlersMade) {
    TfrmMain& main = Main();
    main.GetSettings().AddRecentFile("/data/b.kxt");
    main.GetSettings().AddRecentFile("/data/readings & more.kxd");
    AddChild(ChildWindowClass::kReadings, "Readings 1");
    AddChild(ChildWindowClass::kDatabaseEditor, "Database 1");
    ClickMenu(main.mitWindowCascade);

    QMenu* file = OpenBarMenu(main, "&File");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(
        MenuEntries(*file),
        (std::vector<std::string>{"&New", "&Open...", "&Save", "Save &As...", "-", "&Print... (off)", "P&rint Setup...",
                                  "-", "&1 /data/readings && more.kxd", "&2 /data/b.kxt", "-", "E&xit"}));
    SavePicture(main, "file-menu", file);
    file->hide();
    fw::ProcessMessages();

    QMenu* edit = OpenBarMenu(main, "&Edit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(MenuEntries(*edit),
              (std::vector<std::string>{"&New \tCtrl+N", "New &Product\tCtrl+P", "New Process/&Location\tCtrl+L",
                                        "New Co&rrective Action\tCtrl+R", "New &User\tCtrl+U", "-", "&Delete (off)",
                                        "-", "&Move Up\tCtrl+Up", "Mo&ve Down\tCtrl+Down", "-", "&Copy\tCtrl+C", "-",
                                        "Select &All\tCtrl+A", "&Invert Selection\tCtrl+I", "-", "&Options..."}));
    SavePicture(main, "edit-menu", edit);
    edit->hide();
    fw::ProcessMessages();

    QMenu* window = OpenBarMenu(main, "&Window");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MenuEntries(*window),
              (std::vector<std::string>{"Cl&ose", "Close A&ll", "&Cascade", "Tile &Horizontally", "&Tile Vertically",
                                        "&Arrange All", "-", "1 Database 1 (x)", "2 Readings 1"}));
    SavePicture(main, "window-menu", window);
    window->hide();
    fw::ProcessMessages();
}

// The Window menu's arrangements: cascaded windows overlap down and to the right; tiled horizontally they lie
// one above the other across the whole area, tiled vertically side by side over its whole height; Arrange
// All lines minimised windows up along the bottom. A picture of each, and of the window list.
TEST_F(MainMenuTest, WindowArrangementsAndTheWindowList) {
    TfrmMain& main = Main();
    std::vector<TestChild*> children;
    for (const char* caption : {"Readings 1", "Readings 2", "Database 1"}) {
        children.push_back(AddChild(ChildWindowClass::kReadings, caption));
    }

    ClickMenu(main.mitWindowCascade);
    SavePicture(main, "cascaded");
    for (size_t i = 1; i < children.size(); ++i) {
        EXPECT_LT(children[i - 1]->Left(), children[i]->Left()) << i;
        EXPECT_LT(children[i - 1]->Top(), children[i]->Top()) << i;
    }

    ClickMenu(main.mitWindowTileHorizontally);
    SavePicture(main, "tiled-horizontally");
    std::vector<int> tops;
    for (TestChild* child : children) {
        EXPECT_EQ(child->Width(), children[0]->Width());
        EXPECT_EQ(child->Left(), children[0]->Left());
        tops.push_back(child->Top());
    }
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(std::unique(tops.begin(), tops.end()), tops.end()) << "one above the other";

    ClickMenu(main.mitWindowTileVertically);
    SavePicture(main, "tiled-vertically");
    std::vector<int> lefts;
    for (TestChild* child : children) {
        EXPECT_EQ(child->Height(), children[0]->Height());
        EXPECT_EQ(child->Top(), children[0]->Top());
        lefts.push_back(child->Left());
    }
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(std::unique(lefts.begin(), lefts.end()), lefts.end()) << "side by side";

    children[0]->SetWindowState(fw::WindowState::wsMinimized);
    children[1]->SetWindowState(fw::WindowState::wsMinimized);
    fw::ProcessMessages();
    ClickMenu(main.mitWindowArrangeAll);
    SavePicture(main, "arranged");
    EXPECT_EQ(children[0]->Top(), children[1]->Top()) << "minimised windows in one row";
    EXPECT_NE(children[0]->Left(), children[1]->Left());

    EXPECT_EQ(RunWindowList([](TdlgWindowList& dialog) {
                  dialog.Show();
                  SavePicture(dialog, "window-list");
                  dialog.btnCancel->Click();
              }),
              fw::mrCancel);
}

} // namespace
} // namespace kx::app
