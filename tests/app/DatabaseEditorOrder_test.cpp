#include "app/main/ChildWindow.h"
#include "framework/CheckBox.h"
#include "framework/Clipboard.h"
#include "framework/SpeedButton.h"
#include "tests/app/DatabaseEditorOrderFixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QtTest/QTest>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The database editor's Edit commands and their availability, copying a tree to the clipboard, the trees'
// keys, manual order, Move Up and Move Down, the orientation and the collapsing check.
namespace kx::app {
namespace {

using Lines = std::vector<std::string>;

class DatabaseEditorOrder : public test::DatabaseEditorOrderFixture {
protected:
    void SetUp() override {
        DatabaseEditorOrderFixture::SetUp();
        main->GetSettings().SetConfirmOnDelete(false);
    }

    static fw::TreeView* PageTree(TfrmDatabase& editor, int page) {
        switch (page) {
        case kPageProducts:
            return editor.trvProduct;
        case kPageLocations:
            return editor.trvLocation;
        case kPageUsers:
            return editor.trvUser;
        case kPageCorrectiveActions:
            return editor.trvCorrectiveActions;
        default:
            return nullptr;
        }
    }

    // Every tree of the editor, one outline after the other.
    static std::vector<Lines> AllTrees(const TfrmDatabase& editor) {
        return {Outline(*editor.trvProduct), Outline(*editor.trvLocation), Outline(*editor.trvUser),
                Outline(*editor.trvCorrectiveActions)};
    }

    // Sends a key to a control's window as the user types it.
    static void Type(fw::WinControl& control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        control.SetFocus();
        fw::ProcessMessages();
        QTest::keyClick(fw::qt::PeerOf(control.Handle()), key, modifiers);
        fw::ProcessMessages();
    }

    static void ClickBox(fw::CheckBox& box) {
        QWidget* window = fw::qt::PeerOf(box.Handle());
        ASSERT_NE(window, nullptr);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(8, box.Height() / 2));
        fw::ProcessMessages();
    }
};

// The command table: what each command does on each page, and its result. The database is in manual order,
// products first, so the Up/Down buttons work on the product tree only. A command that does not apply
// changes nothing and leaves the database unmodified; Move Up and Move Down answer the button's state after
// the move (so moving to the last place answers false).
TEST_F(DatabaseEditorOrder, CommandTablePerPage) {
    struct Case {
        const char* name;
        int page;
        uint16_t code;
        const char* selected; // path in the page's tree, "" for none
        bool result;
        std::optional<Lines> after; // the page's tree afterwards; none: every tree unchanged
        bool modified;
    };
    const Lines products = {"Milk", "\tFridge", "\tShelf", "Eggs", "\tFridge"};
    const Case cases[] = {
        {"Products: New adds a top product whatever is selected", kPageProducts, kEditNew, "Milk/Fridge", true,
         Lines{"Milk", "\tFridge", "\tShelf", "Eggs", "\tFridge", ""}, true},
        {"Products: New Product after the selected product", kPageProducts, kEditNewProduct, "Milk", true,
         Lines{"Milk", "\tFridge", "\tShelf", "", "Eggs", "\tFridge"}, true},
        {"Products: New Process/Location under the selected product", kPageProducts, kEditNewLocation, "Eggs", true,
         Lines{"Milk", "\tFridge", "\tShelf", "Eggs", "\tFridge", "\t"}, true},
        {"Products: New User does not apply", kPageProducts, kEditNewUser, "Milk", false, std::nullopt, false},
        {"Products: New Corrective Action does not apply", kPageProducts, kEditNewCorrectiveAction, "Milk", false,
         std::nullopt, false},
        {"Products: Cut does not apply", kPageProducts, kEditCut, "Milk", false, std::nullopt, false},
        {"Products: Paste does not apply", kPageProducts, kEditPaste, "Milk", false, std::nullopt, false},
        {"Products: Delete", kPageProducts, kEditDelete, "Eggs", true, Lines{"Milk", "\tFridge", "\tShelf"}, true},
        {"Products: Copy changes nothing", kPageProducts, kEditCopy, "Milk", true, products, false},
        {"Products: Move Up on the first product", kPageProducts, kEditMoveUp, "Milk", false, std::nullopt, false},
        {"Products: Move Down to the last place", kPageProducts, kEditMoveDown, "Milk", false,
         Lines{"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"}, true},
        {"Products: Move Up from the last place", kPageProducts, kEditMoveUp, "Eggs", false,
         Lines{"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"}, true},
        {"Products: Move Down a child", kPageProducts, kEditMoveDown, "Milk/Fridge", false,
         Lines{"Milk", "\tShelf", "\tFridge", "Eggs", "\tFridge"}, true},
        {"Locations: New adds a top location", kPageLocations, kEditNew, "Fridge/Eggs", true,
         Lines{"", "Fridge", "\tEggs", "\tMilk", "Shelf", "\tMilk"}, true},
        {"Locations: New Product under the selected location", kPageLocations, kEditNewProduct, "Shelf", true,
         Lines{"Fridge", "\tEggs", "\tMilk", "Shelf", "\t", "\tMilk"}, true},
        {"Locations: New Process/Location", kPageLocations, kEditNewLocation, "", true,
         Lines{"", "Fridge", "\tEggs", "\tMilk", "Shelf", "\tMilk"}, true},
        {"Locations: Move Up outside the orientation's tree", kPageLocations, kEditMoveUp, "Shelf", false, std::nullopt,
         false},
        {"Locations: New User does not apply", kPageLocations, kEditNewUser, "Shelf", false, std::nullopt, false},
        {"Locations: Delete", kPageLocations, kEditDelete, "Shelf", true, Lines{"Fridge", "\tEggs", "\tMilk"}, true},
        {"Users: New", kPageUsers, kEditNew, "Ben", true, Lines{"", "Anna", "Ben"}, true},
        {"Users: New User", kPageUsers, kEditNewUser, "", true, Lines{"", "Anna", "Ben"}, true},
        {"Users: New Product does not apply", kPageUsers, kEditNewProduct, "Ben", false, std::nullopt, false},
        {"Users: Move Down does not apply", kPageUsers, kEditMoveDown, "Anna", false, std::nullopt, false},
        {"Users: Delete", kPageUsers, kEditDelete, "Ben", true, Lines{"Anna"}, true},
        {"Corrective actions: New", kPageCorrectiveActions, kEditNew, "", true, Lines{"", "Discard", "Re-cook"}, true},
        {"Corrective actions: New Corrective Action", kPageCorrectiveActions, kEditNewCorrectiveAction, "Discard", true,
         Lines{"", "Discard", "Re-cook"}, true},
        {"Corrective actions: New User does not apply", kPageCorrectiveActions, kEditNewUser, "Discard", false,
         std::nullopt, false},
        {"Corrective actions: Delete", kPageCorrectiveActions, kEditDelete, "Discard", true, Lines{"Re-cook"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = DairyEditor(c.page);
        fw::TreeView* tree = PageTree(*editor, c.page);
        Select(*tree, c.selected);
        editor->UpdateProductButtons();
        editor->UpdateLocationButtons();
        editor->SetModified(false);
        const std::vector<Lines> before = AllTrees(*editor);
        EXPECT_EQ(editor->ExecuteEditCommand(c.code), c.result);
        if (c.after) {
            EXPECT_EQ(Outline(*tree), *c.after);
        } else {
            EXPECT_EQ(AllTrees(*editor), before);
        }
        EXPECT_EQ(editor->Modified(), c.modified);
        ExpectMirrored(*editor);
        EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
    }

    // The Settings page takes no command.
    TfrmDatabase* editor = DairyEditor(kPageSettings);
    editor->SetModified(false);
    const std::vector<Lines> before = AllTrees(*editor);
    for (uint16_t code = kEditNew; code <= kEditNewCorrectiveAction; ++code) {
        EXPECT_FALSE(editor->ExecuteEditCommand(code)) << code;
        EXPECT_FALSE(editor->IsEditCommandEnabled(code)) << code;
    }
    EXPECT_EQ(AllTrees(*editor), before);
    EXPECT_FALSE(editor->Modified());
}

// Limits out of order refuse every command but Delete, with the message; Delete takes the pair away.
TEST_F(DatabaseEditorOrder, CommandsButDeleteNeedTheLimitsInOrder) {
    TfrmDatabase* editor =
        Editor({{"Milk", "Fridge", 1.0, 4.0}, {"Soup", "Stove", std::numeric_limits<double>::quiet_NaN(), 90.0}});
    Select(*editor->trvProduct, "Soup");
    editor->UpdateProductButtons();
    editor->SetModified(false);
    const Lines before = Outline(*editor->trvProduct);
    for (uint16_t code : {kEditNew, kEditNewProduct, kEditNewLocation, kEditCopy, kEditMoveUp}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(editor->ExecuteEditCommand(code));
        ASSERT_EQ(place.boxes.size(), 1u);
        EXPECT_EQ(place.boxes[0].text, "Upper specification must not be less than lower specification.");
        place.boxes.clear();
    }
    EXPECT_EQ(Outline(*editor->trvProduct), before);
    EXPECT_FALSE(editor->Modified());
    EXPECT_TRUE(editor->ExecuteEditCommand(kEditDelete));
    EXPECT_TRUE(place.boxes.empty());
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Milk", "\tFridge"}));
}

// A database that may only be viewed takes no command, offers none, and its trees take no editing keys.
TEST_F(DatabaseEditorOrder, ReadOnlyDatabaseTakesNoCommand) {
    TfrmDatabase* viewer = FileEditor(MakeDataFile());
    ASSERT_EQ(viewer->Mode(), EditorMode::kReadOnly);
    viewer->Show();
    fw::ProcessMessages();
    for (int page : {kPageProducts, kPageLocations, kPageUsers, kPageCorrectiveActions, kPageSettings}) {
        SCOPED_TRACE(page);
        ShowPage(*viewer, page);
        if (fw::TreeView* tree = PageTree(*viewer, page); tree != nullptr && tree->Count() > 0) {
            tree->SetSelected(tree->GetFirstNode());
        }
        viewer->SetModified(false);
        const std::vector<Lines> before = AllTrees(*viewer);
        for (uint16_t code = kEditNew; code <= kEditNewCorrectiveAction; ++code) {
            EXPECT_FALSE(viewer->IsEditCommandEnabled(code)) << code;
            EXPECT_FALSE(viewer->ExecuteEditCommand(code)) << code;
        }
        if (page == kPageProducts) {
            Type(*viewer->trvProduct, Qt::Key_Insert);
            Type(*viewer->trvProduct, Qt::Key_Delete);
        }
        EXPECT_EQ(AllTrees(*viewer), before);
        EXPECT_FALSE(viewer->Modified());
    }
}

// A database that may only be viewed shows its order but takes no change to it: the manual-order boxes are
// disabled, a change of a box's state or an orientation button's click goes back, and Up and Down stay off.
TEST_F(DatabaseEditorOrder, ReadOnlyDatabaseKeepsItsOrder) {
    TfrmDatabase* viewer = FileEditor(MakeDataFile());
    ASSERT_EQ(viewer->Mode(), EditorMode::kReadOnly);
    ASSERT_NE(viewer->CapabilityFlags() & kDatabaseManualOrder, 0u);
    viewer->Show();
    fw::ProcessMessages();
    EXPECT_FALSE(viewer->cbxProductManualOrder->Enabled());
    EXPECT_FALSE(viewer->cbxLocationManualOrder->Enabled());
    const bool manual = viewer->ManualOrder();
    const bool locationFirst = viewer->LocationFirst();
    viewer->SetModified(false);
    const std::vector<Lines> before = AllTrees(*viewer);
    for (int page : {kPageProducts, kPageLocations}) {
        SCOPED_TRACE(page);
        ShowPage(*viewer, page);
        fw::CheckBox* box = page == kPageProducts ? viewer->cbxProductManualOrder : viewer->cbxLocationManualOrder;
        box->SetChecked(!manual);
        EXPECT_EQ(box->Checked(), manual);
        EXPECT_EQ(viewer->ManualOrder(), manual);
        viewer->btnProductFirstClick(viewer->btnProductFirst);
        viewer->btnLocationFirstClick(viewer->btnLocationFirst);
        EXPECT_EQ(viewer->LocationFirst(), locationFirst);
        EXPECT_EQ(viewer->btnLocationFirst->Down(), locationFirst);
        EXPECT_EQ(viewer->btnProductFirst->Down(), !locationFirst);
    }
    // Up and Down stay off: the first top node does not go down.
    ShowPage(*viewer, kPageProducts);
    viewer->btnProductFirstClick(viewer->btnProductFirst);
    ASSERT_GE(viewer->trvProduct->TopCount(), 2);
    viewer->trvProduct->SetSelected(viewer->trvProduct->GetFirstNode());
    viewer->UpdateProductButtons();
    EXPECT_FALSE(viewer->btnProductDown->Enabled());
    viewer->btnProductDownClick(viewer->btnProductDown);
    EXPECT_EQ(AllTrees(*viewer), before);
    EXPECT_FALSE(viewer->Modified());
}

// Which commands the Edit menu offers on each page: Copy whenever the page's tree has nodes, Move Up and Move
// Down as the page's buttons.
TEST_F(DatabaseEditorOrder, CommandAvailability) {
    // One flag per command, in code order: New, New Product, New Process/Location, New User, Delete, Cut, Copy,
    // Paste, Move Up, Move Down, New Corrective Action.
    struct Case {
        const char* name;
        int page;
        bool empty;
        const char* selected;
        const char* flags;
    };
    const Case cases[] = {
        {"products, first product selected", kPageProducts, false, "Milk", "11101010010"},
        {"products, last child selected", kPageProducts, false, "Milk/Shelf", "11101010100"},
        {"products, nothing selected", kPageProducts, false, "", "11000010000"},
        {"products, empty", kPageProducts, true, "", "11000000000"},
        {"locations, selected", kPageLocations, false, "Fridge", "11101010000"},
        {"locations, nothing selected", kPageLocations, false, "", "10100010000"},
        {"users, selected", kPageUsers, false, "Anna", "10011010000"},
        {"users, nothing selected", kPageUsers, false, "", "10010010000"},
        {"users, empty", kPageUsers, true, "", "10010000000"},
        {"corrective actions, selected", kPageCorrectiveActions, false, "Discard", "10001010001"},
        {"corrective actions, empty", kPageCorrectiveActions, true, "", "10000000001"},
        {"settings", kPageSettings, false, "", "00000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmDatabase* editor = c.empty ? Editor({}, c.page) : DairyEditor(c.page);
        if (fw::TreeView* tree = PageTree(*editor, c.page)) {
            Select(*tree, c.selected);
        }
        editor->UpdateProductButtons();
        editor->UpdateLocationButtons();
        std::string flags;
        for (uint16_t code = kEditNew; code <= kEditNewCorrectiveAction; ++code) {
            flags += editor->IsEditCommandEnabled(code) ? '1' : '0';
        }
        EXPECT_EQ(flags, c.flags);
    }
}

// Copy puts the page's tree on the clipboard as text: a tab for each level on the pair pages, a line feed
// between lines and none after the last, an empty line for a node without text. An empty tree and the
// Settings page leave the clipboard as it was.
TEST_F(DatabaseEditorOrder, CopyPutsThePagesTreeOnTheClipboard) {
    ASSERT_TRUE(fw::ClipboardAvailable());
    struct Case {
        int page;
        const char* text;
    };
    const Case cases[] = {
        {kPageProducts, "Milk\n\tFridge\n\tShelf\nEggs\n\tFridge"},
        {kPageLocations, "Fridge\n\tEggs\n\tMilk\nShelf\n\tMilk"},
        {kPageUsers, "Anna\nBen"},
        {kPageCorrectiveActions, "\nDiscard\nRe-cook\nWipe down"}, // sorted by name
        {kPageSettings, "kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        TfrmDatabase* editor = DairyEditor(c.page);
        editor->trvCorrectiveActions->Add(nullptr, "");
        editor->trvCorrectiveActions->Add(nullptr, "Wipe down");
        fw::SetClipboardText("kept");
        EXPECT_EQ(editor->ExecuteEditCommand(kEditCopy), c.page != kPageSettings);
        EXPECT_EQ(fw::GetClipboardText(), c.text);
    }
    TfrmDatabase* empty = Editor({});
    fw::SetClipboardText("kept");
    EXPECT_TRUE(empty->ExecuteEditCommand(kEditCopy));
    EXPECT_EQ(fw::GetClipboardText(), "kept");
}

// Copy (the Edit menu's command and its Ctrl+C) takes what has the focus: in a name edit the edit's selection,
// in the page's tree the tree as text; with the focus on anything else it is not offered and copies nothing.
TEST_F(DatabaseEditorOrder, CopyTakesTheFocusedEditOrTree) {
    ASSERT_TRUE(fw::ClipboardAvailable());
    TfrmDatabase* editor = DairyEditor(kPageProducts);
    ASSERT_EQ(main->ActiveChildWindow(), editor);
    Select(*editor->trvProduct, "Milk");
    fw::ProcessMessages();

    // The name edit: entering it selects the name; Ctrl+C copies it, not the tree.
    fw::SetClipboardText("kept");
    Type(*editor->edtProductName, Qt::Key_End);
    QWidget* edit = fw::qt::PeerOf(editor->edtProductName->Handle());
    QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    fw::ProcessMessages();
    ASSERT_EQ(editor->edtProductName->SelText(), "lk");
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetClipboardText(), "lk");
    EXPECT_EQ(editor->edtProductName->Text(), "Milk");
    // Ctrl+A there selects the whole name, which Copy then takes.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(editor->IsEditCommandEnabled(kEditCopy));
    EXPECT_TRUE(editor->ExecuteEditCommand(kEditCopy));
    EXPECT_EQ(fw::GetClipboardText(), "Milk");

    // The tree, focused: Ctrl+C copies it as text.
    Type(*editor->trvProduct, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fw::GetClipboardText(), "Milk\n\tFridge\n\tShelf\nEggs\n\tFridge");

    // A check box, focused: nothing to copy.
    fw::SetClipboardText("kept");
    Type(*editor->cbxProductManualOrder, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(editor->IsEditCommandEnabled(kEditCopy));
    EXPECT_FALSE(editor->ExecuteEditCommand(kEditCopy));
    EXPECT_EQ(fw::GetClipboardText(), "kept");
    EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
}

// Alt+E opens the main window's Edit menu from the editor; the Settings page's caption marks the same letter but
// leaves it to the menu. A page's letter that no menu has still shows its page (Alt+U: Users).
TEST_F(DatabaseEditorOrder, AltEOpensTheEditMenuNotTheSettingsPage) {
    TfrmDatabase* editor = DairyEditor(kPageProducts);
    ASSERT_EQ(main->ActiveChildWindow(), editor);
    auto* window = dynamic_cast<fw::qt::Peer*>(fw::qt::PeerOf(main->Handle()));
    ASSERT_NE(window, nullptr);
    auto* bar = qobject_cast<QMenuBar*>(window->MenuBar());
    ASSERT_NE(bar, nullptr);

    Type(*editor->trvProduct, Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(editor->ActivePageTag(), kPageUsers);
    ShowPage(*editor, kPageProducts);

    Type(*editor->trvProduct, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(editor->ActivePageTag(), kPageProducts);
    QPointer<QMenu> opened;
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        if (menu->isVisible()) {
            opened = menu;
        }
    }
    ASSERT_FALSE(opened.isNull()) << "no menu opened";
    EXPECT_EQ(opened->title(), "&Edit");
    QTest::keyClick(opened, Qt::Key_Escape);
    fw::ProcessMessages();
    EXPECT_TRUE(opened.isNull() || !opened->isVisible());
}

// Manual order: either page's box sets the one flag and the other box shows it; the tree of the orientation
// keeps the user's order while it is on and goes by name when it is off. Without the instrument's feature the
// boxes stay disabled and a click changes nothing.
TEST_F(DatabaseEditorOrder, ManualOrderBoxesMirrorEachOther) {
    TfrmDatabase* editor = DairyEditor(kPageProducts, 0);
    ASSERT_TRUE(editor->cbxProductManualOrder->Enabled());
    ASSERT_FALSE(editor->ManualOrder());
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"}));
    editor->SetModified(false);

    ClickBox(*editor->cbxProductManualOrder);
    EXPECT_TRUE(editor->cbxProductManualOrder->Checked());
    EXPECT_TRUE(editor->cbxLocationManualOrder->Checked());
    EXPECT_TRUE(editor->ManualOrder());
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->trvProduct->SortType(), fw::TreeSortType::stNone);
    EXPECT_EQ(editor->trvLocation->SortType(), fw::TreeSortType::stText);
    // The order is the user's now: Up and Down follow the selection.
    Select(*editor->trvProduct, "Eggs");
    EXPECT_FALSE(editor->ExecuteEditCommand(kEditMoveDown)); // Eggs went last: Down is disabled now
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Milk", "\tFridge", "\tShelf", "Eggs", "\tFridge"}));

    // Off again from the other page: both boxes clear, and the tree goes by name.
    ShowPage(*editor, kPageLocations);
    editor->SetModified(false);
    ClickBox(*editor->cbxLocationManualOrder);
    EXPECT_FALSE(editor->cbxProductManualOrder->Checked());
    EXPECT_FALSE(editor->cbxLocationManualOrder->Checked());
    EXPECT_FALSE(editor->ManualOrder());
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->trvProduct->SortType(), fw::TreeSortType::stText);
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"}));
    EXPECT_FALSE(editor->btnProductUp->Enabled());
    EXPECT_FALSE(editor->btnProductDown->Enabled());

    // An instrument without manual ordering.
    TfrmDatabase* plain = DairyEditor(kPageProducts, kDatabaseManualOrder, 1);
    EXPECT_FALSE(plain->cbxProductManualOrder->Enabled());
    EXPECT_FALSE(plain->cbxLocationManualOrder->Enabled());
    plain->SetModified(false);
    ClickBox(*plain->cbxProductManualOrder);
    EXPECT_FALSE(plain->cbxProductManualOrder->Checked());
    EXPECT_FALSE(plain->Modified());
    EXPECT_EQ(plain->trvProduct->SortType(), fw::TreeSortType::stText);
    Select(*plain->trvProduct, "Eggs");
    EXPECT_FALSE(plain->IsEditCommandEnabled(kEditMoveUp));
    EXPECT_FALSE(plain->ExecuteEditCommand(kEditMoveUp));
}

// Move Up and Move Down work in the tree of the orientation only; on the first sibling Up changes nothing and
// leaves the database unmodified; the moved node keeps its expanded state and stays selected.
TEST_F(DatabaseEditorOrder, MoveUpAndDownFollowTheOrientation) {
    TfrmDatabase* editor = Editor({{"Milk", "Fridge"}, {"Milk", "Shelf"}, {"Eggs", "Van"}}, kPageLocations,
                                  kDatabaseManualOrder | kDatabaseLocationFirst);
    ASSERT_EQ(Outline(*editor->trvLocation), (Lines{"Fridge", "\tMilk", "Shelf", "\tMilk", "Van", "\tEggs"}));
    fw::TreeNode* fridge = Select(*editor->trvLocation, "Fridge");
    fridge->Expand(false);
    editor->SetModified(false);
    EXPECT_FALSE(editor->ExecuteEditCommand(kEditMoveUp));
    EXPECT_FALSE(editor->Modified());
    EXPECT_TRUE(editor->ExecuteEditCommand(kEditMoveDown)); // Down stays possible
    EXPECT_EQ(Outline(*editor->trvLocation), (Lines{"Shelf", "\tMilk", "Fridge", "\tMilk", "Van", "\tEggs"}));
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->trvLocation->Selected(), fridge);
    EXPECT_TRUE(fridge->Expanded());
    EXPECT_TRUE(editor->btnLocationUp->Enabled());
    EXPECT_TRUE(editor->btnLocationDown->Enabled());
    EXPECT_FALSE(editor->ExecuteEditCommand(kEditMoveUp)); // back first: Up is disabled now
    EXPECT_EQ(Outline(*editor->trvLocation), (Lines{"Fridge", "\tMilk", "Shelf", "\tMilk", "Van", "\tEggs"}));
    EXPECT_FALSE(editor->btnLocationUp->Enabled());

    // The product tree goes by name in this orientation: nothing moves there.
    ShowPage(*editor, kPageProducts);
    Select(*editor->trvProduct, "Milk");
    editor->SetModified(false);
    EXPECT_FALSE(editor->IsEditCommandEnabled(kEditMoveDown));
    EXPECT_FALSE(editor->ExecuteEditCommand(kEditMoveDown));
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Eggs", "\tVan", "Milk", "\tFridge", "\tShelf"}));
    EXPECT_FALSE(editor->Modified());
}

// The orientation buttons: each page's button sets its page's orientation, the two show one choice, and a
// change sorts the trees again and marks the database modified; a click that changes nothing does not.
TEST_F(DatabaseEditorOrder, OrientationButtons) {
    TfrmDatabase* editor = DairyEditor(kPageLocations);
    ASSERT_TRUE(editor->btnLocationFirst->Enabled());
    ASSERT_TRUE(editor->btnProductFirst->Down());
    editor->SetModified(false);
    editor->btnLocationFirst->Click();
    EXPECT_TRUE(editor->LocationFirst());
    EXPECT_TRUE(editor->btnLocationFirst->Down());
    EXPECT_FALSE(editor->btnProductFirst->Down());
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->trvLocation->SortType(), fw::TreeSortType::stNone);
    EXPECT_EQ(editor->trvProduct->SortType(), fw::TreeSortType::stText);
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"}));
    Select(*editor->trvLocation, "Fridge");
    editor->UpdateLocationButtons();
    EXPECT_TRUE(editor->IsEditCommandEnabled(kEditMoveDown));

    editor->SetModified(false);
    editor->btnLocationFirst->Click();
    EXPECT_TRUE(editor->LocationFirst());
    EXPECT_FALSE(editor->Modified());

    ShowPage(*editor, kPageProducts);
    editor->btnProductFirst->Click();
    EXPECT_FALSE(editor->LocationFirst());
    EXPECT_TRUE(editor->btnProductFirst->Down());
    EXPECT_FALSE(editor->btnLocationFirst->Down());
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(editor->trvProduct->SortType(), fw::TreeSortType::stNone);
    EXPECT_EQ(editor->trvLocation->SortType(), fw::TreeSortType::stText);
    EXPECT_FALSE(editor->btnLocationDown->Enabled());
}

// The pair trees' keys as the user types them: Insert adds a top entry, Delete deletes the selected one, the
// outline keys open and close nodes (Shift+8 and "/" every node). The user tree takes Insert and Delete.
TEST_F(DatabaseEditorOrder, TreeKeys) {
    TfrmDatabase* editor = DairyEditor(kPageProducts);
    fw::TreeView& tree = *editor->trvProduct;
    Select(tree, "Milk");
    Type(tree, Qt::Key_Asterisk, Qt::ShiftModifier);
    EXPECT_TRUE(Find(tree, "Milk")->Expanded());
    EXPECT_TRUE(Find(tree, "Eggs")->Expanded());
    Type(tree, Qt::Key_Slash);
    EXPECT_FALSE(Find(tree, "Milk")->Expanded());
    EXPECT_FALSE(Find(tree, "Eggs")->Expanded());
    Select(tree, "Eggs");
    Type(tree, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(Find(tree, "Eggs")->Expanded());
    Type(tree, Qt::Key_Minus);
    EXPECT_FALSE(Find(tree, "Eggs")->Expanded());
    EXPECT_FALSE(editor->Modified());

    Select(tree, "Milk/Shelf");
    Type(tree, Qt::Key_Insert);
    EXPECT_EQ(Outline(tree), (Lines{"Milk", "\tFridge", "\tShelf", "Eggs", "\tFridge", ""}));
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.Selected()->Level(), 0);
    EXPECT_TRUE(editor->Modified());
    Select(tree, "Eggs");
    Type(tree, Qt::Key_Delete);
    EXPECT_EQ(Outline(tree), (Lines{"Milk", "\tFridge", "\tShelf", ""}));
    ExpectMirrored(*editor);

    ShowPage(*editor, kPageUsers);
    Select(*editor->trvUser, "Anna");
    Type(*editor->trvUser, Qt::Key_Delete);
    EXPECT_EQ(Outline(*editor->trvUser), (Lines{"Ben"}));
    Type(*editor->trvUser, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(Outline(*editor->trvUser), (Lines{"Ben"}));
    Type(*editor->trvUser, Qt::Key_Insert);
    EXPECT_EQ(Outline(*editor->trvUser), (Lines{"", "Ben"}));
}

// A pair node closes only while the limits are in order.
TEST_F(DatabaseEditorOrder, CollapsingNeedsTheLimitsInOrder) {
    TfrmDatabase* editor = DairyEditor(kPageProducts);
    fw::TreeNode* milk = Find(*editor->trvProduct, "Milk");
    milk->Expand(false);
    EXPECT_TRUE(milk->Collapse(false));
    EXPECT_TRUE(place.boxes.empty());

    TfrmDatabase* broken =
        Editor({{"Milk", "Fridge", 1.0, 4.0}, {"Soup", "Stove", std::numeric_limits<double>::quiet_NaN(), 90.0}});
    fw::TreeNode* soup = Find(*broken->trvProduct, "Soup");
    soup->Expand(false);
    EXPECT_FALSE(soup->Collapse(false));
    EXPECT_TRUE(soup->Expanded());
    ASSERT_EQ(place.boxes.size(), 1u);
    EXPECT_EQ(place.boxes[0].text, "Upper specification must not be less than lower specification.");
}

} // namespace
} // namespace kx::app
