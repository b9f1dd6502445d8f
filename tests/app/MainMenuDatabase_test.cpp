// The main window's menu with real database editors: File New, opening a template file (directly and from the
// recent files), Save As, and the Logger menu's Get Database and Set Database against the simulated
// thermometer, with a window busy downloading neither listed in the Window menu nor closed by Close All.
#include "app/frmDatabase.h"
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/FileDialog.h"
#include "framework/Menus.h"
#include "framework/TreeView.h"
#include "framework/qt/Peer.h"
#include "tests/app/DatabaseEditorFixture.h"
#include "tests/support/TempDir.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::app {
namespace {

constexpr const char* kKitchen = "clock 2024-03-05T10:07:09\n"
                                 "text \"Kitchen\"\n"
                                 "entry \"Chicken\"\n"
                                 "sub \"Oven\" upper 165.0 lower 140.0\n"
                                 "user \"Anna\" pin 1234\n";

class MainMenuDatabase : public test::DatabaseEditorFixture {
protected:
    void SetUp() override {
        DatabaseEditorFixture::SetUp();
        previousMaker_ = RegisterChildWindowKind(DocumentKind::kDatabase, &TfrmDatabase::Make);
        previousDialogs_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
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
        RegisterChildWindowKind(DocumentKind::kDatabase, previousMaker_);
        DatabaseEditorFixture::TearDown();
    }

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

    TfrmDatabase* ActiveEditor() const { return dynamic_cast<TfrmDatabase*>(main->ActiveChildWindow()); }

    // The captions the Window menu lists after Arrange All.
    std::vector<std::string> WindowList() const {
        std::vector<std::string> captions;
        const int from = main->mitWindow->IndexOf(main->mitWindowArrangeAll) + 1;
        for (int i = from; i < main->mitWindow->Count(); ++i) {
            captions.push_back(main->mitWindow->Items(i)->Caption());
        }
        return captions;
    }

    std::string savePath;
    test::TempDir folder{"menu-database"};

private:
    ChildWindowMaker previousMaker_;
    fw::FileDialogHandler previousDialogs_;
};

// File New makes a new, shown editor: the only window takes the window state the settings keep, and each one
// is numbered. While a device operation runs, File New is off and does nothing.
TEST_F(MainMenuDatabase, FileNewMakesNumberedEditors) {
    main->GetSettings().SetDefaultChildState(static_cast<uint8_t>(fw::WindowState::wsMaximized));
    ClickMenu(main->mitFileNew);
    TfrmDatabase* first = ActiveEditor();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Visible());
    EXPECT_EQ(first->GetWindowState(), fw::WindowState::wsMaximized);
    EXPECT_EQ(first->Caption(), "New Database 1");
    EXPECT_FALSE(first->Modified());

    ClickMenu(main->mitFileNew);
    ASSERT_EQ(main->ChildWindows().size(), 2u);
    ASSERT_NE(ActiveEditor(), nullptr);
    EXPECT_EQ(ActiveEditor()->Caption(), "New Database 2");

    // An editor is saved, never printed.
    main->mitFile->Click();
    EXPECT_TRUE(main->mitFileSave->Enabled());
    EXPECT_TRUE(main->mitFileSaveAs->Enabled());
    EXPECT_FALSE(main->mitFilePrint->Enabled());

    main->EnterBusy();
    main->mitFile->Click();
    EXPECT_FALSE(main->mitFileNew->Enabled());
    main->mitFileNew->OnClick(main->mitFileNew);
    EXPECT_EQ(main->ChildWindows().size(), 2u);
    main->LeaveBusy();
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

// Save As writes the template and enters it in the recent files; the file opens again through
// OpenDocument as a template captioned by its name, and the recent files bring that window back rather than
// open the file twice. Close All closes the
// unmodified editors without a question.
TEST_F(MainMenuDatabase, TemplateFilesSaveAndOpen) {
    ClickMenu(main->mitFileNew);
    const std::string path = folder.File("walk-in.kxt");
    savePath = path;
    ClickMenu(main->mitFileSaveAs);
    ASSERT_TRUE(std::filesystem::exists(path)) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(*main->GetSettings().RecentFiles(), std::vector<std::string>{path});
    ASSERT_NE(ActiveEditor(), nullptr);
    EXPECT_EQ(ActiveEditor()->Caption(), path);
    ClickMenu(main->mitWindowCloseAll);
    EXPECT_TRUE(main->ChildWindows().empty());

    ASSERT_TRUE(main->OpenDocument(path, false)) << ::testing::PrintToString(place.BoxTexts());
    TfrmDatabase* opened = ActiveEditor();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Mode(), EditorMode::kTemplate);
    EXPECT_EQ(opened->Caption(), path);
    EXPECT_FALSE(opened->Modified());

    main->mitFile->Click();
    fw::MenuItem* recent = nullptr;
    for (int i = 0; i < main->mitFile->Count(); ++i) {
        if (main->mitFile->Items(i)->Caption() == "&1 " + path) {
            recent = main->mitFile->Items(i);
        }
    }
    ASSERT_NE(recent, nullptr);
    recent->Click();
    fw::ProcessMessages();
    // The file is open already: its window stays the one window on it.
    ASSERT_EQ(main->ChildWindows().size(), 1u);
    EXPECT_EQ(ActiveEditor(), opened);
    EXPECT_EQ(ActiveEditor()->Caption(), path);

    ClickMenu(main->mitWindowCloseAll);
    EXPECT_TRUE(main->ChildWindows().empty());
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

// Get Database downloads the instrument's database into a shown editor; Set Database (on only while an
// editor is active and nothing runs) writes a change back, which the next Get Database shows. While that
// download runs, its window is neither in the Window menu nor closed by Close All, which closes the others.
TEST_F(MainMenuDatabase, GetAndSetDatabase) {
    StartThermometer(kKitchen);
    main->mitLogger->Click();
    EXPECT_FALSE(main->mitSetDatabase->Enabled());
    ClickMenu(main->mitGetDatabase);
    TfrmDatabase* editor = ActiveEditor();
    ASSERT_NE(editor, nullptr) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_TRUE(editor->Visible());
    EXPECT_EQ(editor->Caption(), editor->IdentityText() + " Kitchen");
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(main->BusyCount(), 0);

    const bool twentyFour = !editor->cbx24HourTime->Checked();
    editor->cbx24HourTime->SetChecked(twentyFour);
    EXPECT_TRUE(editor->Modified());
    ClickMenu(main->mitSetDatabase);
    EXPECT_FALSE(editor->Modified()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(main->BusyCount(), 0);
    const std::string caption = editor->Caption();

    std::vector<std::string> listed;
    size_t childrenThen = 0;
    QTimer::singleShot(0, [&] {
        main->mitWindow->Click();
        listed = WindowList();
        main->mitWindowCloseAll->Click();
        fw::ProcessMessages();
        childrenThen = main->ChildWindows().size();
    });
    main->mitLogger->Click();
    main->mitGetDatabase->Click();
    fw::ProcessMessages();
    EXPECT_EQ(listed, (std::vector<std::string>{"-", "1 " + caption}));
    EXPECT_EQ(childrenThen, 1u) << "the downloading window stays, the other goes";
    ASSERT_EQ(main->ChildWindows().size(), 1u);
    TfrmDatabase* fresh = ActiveEditor();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->cbx24HourTime->Checked(), twentyFour);
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
}

// With an editor active the Edit menu is as the editor answers, and Ctrl+Down in its tree moves the selected
// entry down (manual order); in a readings window the editor's commands are off, Cut and Paste among them.
TEST_F(MainMenuDatabase, EditCommandsOfARealEditor) {
    ClickMenu(main->mitFileNew);
    TfrmDatabase* editor = ActiveEditor();
    ASSERT_NE(editor, nullptr);
    const DatabaseGroupView model =
        Group({{"Apple", "Shelf"}, {"Eggs", "Store"}, {"Milk", "Fridge"}}, kDatabaseManualOrder);
    editor->BuildTrees(&model, nullptr);
    ASSERT_TRUE(editor->ManualOrder());
    // Home selects the first entry as the user does (the move buttons follow the selection on the key-up).
    QWidget* const tree = fw::qt::PeerOf(editor->trvProduct->Handle());
    editor->trvProduct->SetFocus();
    fw::ProcessMessages();
    QTest::keyClick(tree, Qt::Key_Home);
    fw::ProcessMessages();
    ASSERT_NE(editor->trvProduct->Selected(), nullptr);
    ASSERT_EQ(editor->trvProduct->Selected()->Text(), "Apple");
    editor->SetModified(false);

    main->mitEdit->Click();
    EXPECT_TRUE(main->mitEditMoveDown->Enabled());
    EXPECT_TRUE(main->mitEditCopy->Enabled());
    QTest::keyClick(tree, Qt::Key_Down, Qt::ControlModifier);
    fw::ProcessMessages();
    EXPECT_EQ(Outline(*editor->trvProduct),
              (std::vector<std::string>{"Eggs", "\tStore", "Apple", "\tShelf", "Milk", "\tFridge"}));
    EXPECT_TRUE(editor->Modified());

    ASSERT_TRUE(main->OpenDocument(MakeDataFile(), false)) << ::testing::PrintToString(place.BoxTexts());
    ASSERT_EQ(main->ActiveChildWindow()->WindowClass(), ChildWindowClass::kReadings);
    main->mitEdit->Click();
    for (fw::MenuItem* item : {main->mitEditCut, main->mitEditPaste, main->mitEditMoveUp, main->mitEditMoveDown,
                               main->mitCorrectiveAction, main->mitEditNew, main->mitEditDelete}) {
        EXPECT_FALSE(item->Enabled()) << item->Name();
    }
    EXPECT_TRUE(main->mitEditSelectAll->Enabled());
}

} // namespace
} // namespace kx::app
