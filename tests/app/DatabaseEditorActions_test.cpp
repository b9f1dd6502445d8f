#include "app/AppGlobals.h"
#include "app/DeviceHandleHolder.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/Format.h"
#include "framework/Input.h"
#include "framework/Menus.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "kxapi32a.h"
#include "tests/app/DatabaseEditorFixture.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <QtTest/QTest>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The Corrective Actions page of the database editor and the two check lists of the pair pages, through real
// keys and clicks on the editor shown offscreen: a rename or a delete on the page reaches every pair, names
// are refused as the page's rules say, and a pair's check list writes into the pair both pages show.
namespace kx::app {
namespace {

using Lines = std::vector<std::string>;
// Every pair's corrective actions, by "Product/Location"; a pair without a list shows as "(none)".
using PairActions = std::map<std::string, Lines>;

class DatabaseEditorActions : public test::DatabaseEditorFixture {
protected:
    void SetUp() override {
        DatabaseEditorFixture::SetUp();
        fw::ResetKeyStates();
        main->GetSettings().SetConfirmOnDelete(false);
    }

    // A new database (through the library, so that it can be saved) holding a kitchen's pairs, shown on the
    // Corrective Actions page, which keeps the actions in the order of their names.
    TfrmDatabase* Kitchen() {
        TfrmDatabase* editor = NewEditor();
        EXPECT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
        const DatabaseGroupView model = Group({{"Milk", "Fridge", 1.0, 5.0, {"Chill", "Discard", "Re-test"}},
                                               {"Milk", "Van", 1.0, 8.0, {"Discard"}},
                                               {"Chicken", "Oven", 75.0, 90.0, {"Re-heat", "Discard"}},
                                               {"Eggs", "Fridge", 1.0, 10.0, {"Re-test"}},
                                               {"Bread", "Shelf", 10.0, 25.0, {}}});
        editor->BuildTrees(&model, nullptr);
        editor->Show();
        ShowPage(*editor, kPageCorrectiveActions);
        EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (Lines{"Chill", "Discard", "Re-heat", "Re-test"}));
        editor->SetModified(false);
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

    static fw::TreeNode* Find(fw::TreeView& tree, const std::string& path) {
        const size_t slash = path.find('/');
        fw::TreeNode* node = tree.FindTopNode(path.substr(0, slash));
        if (node != nullptr && slash != std::string::npos) {
            node = node->GetFirstChild();
            while (node != nullptr && node->Text() != path.substr(slash + 1)) {
                node = node->GetNextSibling();
            }
        }
        EXPECT_NE(node, nullptr) << path;
        return node;
    }

    // Selects a node as a click does (the tree asked first); false when the tree refused.
    static bool Select(fw::TreeView& tree, const std::string& path) {
        fw::TreeNode* node = Find(tree, path);
        return node != nullptr && tree.SetSelected(node, true);
    }

    static PairActions ActionsOf(const fw::TreeView& productTree) {
        PairActions pairs;
        for (fw::TreeNode* node = productTree.GetFirstNode(); node != nullptr; node = node->GetNext()) {
            if (const auto* entry = node->Level() > 0 ? static_cast<const DatabaseEntry*>(node->Data()) : nullptr) {
                pairs[node->Parent()->Text() + "/" + node->Text()] =
                    entry->correctiveActions ? *entry->correctiveActions : Lines{"(none)"};
            }
        }
        return pairs;
    }

    static Lines Items(widgets::TZivCheckList& list) {
        Lines items;
        for (int i = 0; i < list.Count(); ++i) {
            items.push_back(list.Item(i));
        }
        return items;
    }
    static Lines Checked(widgets::TZivCheckList& list) {
        Lines items;
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetStates(i) == widgets::TZivCheckState::cbChecked) {
                items.push_back(list.Item(i));
            }
        }
        return items;
    }

    static QWidget* Peer(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    static void Focus(fw::WinControl& control) {
        control.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), control.Handle()) << control.Name();
    }

    // Types a name over the selected corrective action's, as a user does: into the edit, then away from it.
    static void TypeName(TfrmDatabase& editor, const std::string& name) {
        Focus(*editor.edtCorrectiveAction);
        editor.edtCorrectiveAction->SelectAll();
        QTest::keyClick(Peer(*editor.edtCorrectiveAction), Qt::Key_Delete);
        QTest::keyClicks(Peer(*editor.edtCorrectiveAction), QString::fromStdString(name));
        fw::ProcessMessages();
    }

    static void Key(fw::WinControl& control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Peer(control), key, modifiers);
        fw::ProcessMessages();
    }

    // A click on the check box of an item of a check list.
    static void ClickBox(widgets::TZivCheckList& list, const std::string& item) {
        int index = 0;
        while (index < list.Count() && list.Item(index) != item) {
            ++index;
        }
        ASSERT_LT(index, list.Count()) << item;
        const fw::Rect rect = list.ItemRect(index);
        ASSERT_GT(rect.Bottom, rect.Top) << item;
        constexpr int edge = 2;
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        QTest::mouseClick(Peer(list), Qt::LeftButton, Qt::NoModifier,
                          QPoint(edge + rect.Left + list.ItemHeight() / 2, edge + (rect.Top + rect.Bottom) / 2));
        fw::ProcessMessages();
    }

    // The pairs of a saved template as the library reads it back: reopened in a second editor.
    PairActions Reopened(TfrmDatabase& editor) {
        const std::string path = folder.File("kitchen.kxt");
        EXPECT_TRUE(editor.SaveToFile(path)) << ::testing::PrintToString(place.BoxTexts());
        TfrmDatabase* reopened = FileEditor(path);
        EXPECT_TRUE(opened) << ::testing::PrintToString(place.BoxTexts());
        return ActionsOf(*reopened->trvProduct);
    }

    test::TempDir folder{"database-actions"};
};

// Discard renamed Re-cook: every pair that had Discard has Re-cook in the same place of its list, the others
// are untouched, the page and both check lists show the new name in the old place, and the saved template
// holds the same when the library reads it back.
TEST_F(DatabaseEditorActions, ARenameReachesEveryPairInTheSamePlace) {
    TfrmDatabase* editor = Kitchen();
    ASSERT_TRUE(Select(*editor->trvCorrectiveActions, "Discard"));

    TypeName(*editor, "Re-cook");
    Focus(*editor->trvCorrectiveActions);

    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (Lines{"Chill", "Re-cook", "Re-heat", "Re-test"}));
    const PairActions expected = {{"Bread/Shelf", {"(none)"}},
                                  {"Chicken/Oven", {"Re-heat", "Re-cook"}},
                                  {"Eggs/Fridge", {"Re-test"}},
                                  {"Milk/Fridge", {"Chill", "Re-cook", "Re-test"}},
                                  {"Milk/Van", {"Re-cook"}}};
    EXPECT_EQ(ActionsOf(*editor->trvProduct), expected);
    EXPECT_TRUE(editor->Modified());

    ShowPage(*editor, kPageProducts);
    ASSERT_TRUE(Select(*editor->trvProduct, "Chicken/Oven"));
    editor->ShowProductDetails();
    EXPECT_EQ(Items(*editor->lcbProductCorrectiveActions), (Lines{"Chill", "Re-cook", "Re-heat", "Re-test"}));
    EXPECT_EQ(Checked(*editor->lcbProductCorrectiveActions), (Lines{"Re-cook", "Re-heat"}));
    ShowPage(*editor, kPageLocations);
    ASSERT_TRUE(Select(*editor->trvLocation, "Van/Milk"));
    editor->ShowLocationDetails();
    EXPECT_EQ(Items(*editor->lcbLocationCorrectiveActions), (Lines{"Chill", "Re-cook", "Re-heat", "Re-test"}));
    EXPECT_EQ(Checked(*editor->lcbLocationCorrectiveActions), (Lines{"Re-cook"}));

    const PairActions saved = {{"Chicken/Oven", {"Re-heat", "Re-cook"}},
                               {"Eggs/Fridge", {"Re-test"}},
                               {"Milk/Fridge", {"Chill", "Re-cook", "Re-test"}},
                               {"Milk/Van", {"Re-cook"}},
                               {"Bread/Shelf", {"(none)"}}};
    EXPECT_EQ(Reopened(*editor), saved);
}

// A name that is empty, or that another corrective action has already (letter case aside), is refused with
// its message; the focus stays in the edit, no pair changes, and the tree keeps the selection until the name
// is right. A change of letter case of the action's own name is a rename like any other.
TEST_F(DatabaseEditorActions, EmptyAndDuplicateNamesAreRefused) {
    struct Case {
        const char* typed;
        std::string message;
    };
    const Case cases[] = {
        {"", LoadResourceString(1961)},
        {"discard", fw::Format(LoadResourceString(1962), {std::string("discard")})},
        {"RE-TEST", fw::Format(LoadResourceString(1962), {std::string("RE-TEST")})},
    };
    ASSERT_EQ(cases[0].message, "You must type a name for the corrective action.");
    ASSERT_EQ(cases[1].message,
              "The corrective action \"discard\" already exists. All names for corrective action must be unique.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TfrmDatabase* editor = Kitchen();
        const PairActions before = ActionsOf(*editor->trvProduct);
        ASSERT_TRUE(Select(*editor->trvCorrectiveActions, "Chill"));
        place.boxes.clear();

        TypeName(*editor, c.typed);
        editor->trvCorrectiveActions->SetFocus();
        fw::ProcessMessages();

        EXPECT_EQ(place.BoxTexts(), Lines{c.message});
        EXPECT_EQ(fw::GetFocus(), editor->edtCorrectiveAction->Handle());
        EXPECT_EQ(ActionsOf(*editor->trvProduct), before);
        EXPECT_FALSE(Select(*editor->trvCorrectiveActions, "Re-heat"));
        EXPECT_EQ(editor->trvCorrectiveActions->Selected(), Find(*editor->trvCorrectiveActions, c.typed));
        EXPECT_EQ(place.boxes.size(), 1u);
        delete editor;
    }

    TfrmDatabase* editor = Kitchen();
    ASSERT_TRUE(Select(*editor->trvCorrectiveActions, "Discard"));
    place.boxes.clear();
    TypeName(*editor, "DISCARD");
    Focus(*editor->trvCorrectiveActions);
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(ActionsOf(*editor->trvProduct).at("Milk/Fridge"), (Lines{"Chill", "DISCARD", "Re-test"}));
}

// Delete in the tree (the question answered Yes) takes the action out of every pair and out of both check
// lists; the edit goes with the last action.
TEST_F(DatabaseEditorActions, DeletingAnActionUnchecksItEverywhere) {
    main->GetSettings().SetConfirmOnDelete(true);
    TfrmDatabase* editor = Kitchen();
    ASSERT_TRUE(Select(*editor->trvCorrectiveActions, "Discard"));
    Focus(*editor->trvCorrectiveActions);
    place.answers.push_back(fw::IDYES);

    Key(*editor->trvCorrectiveActions, Qt::Key_Delete);

    EXPECT_EQ(place.BoxTexts(), Lines{LoadResourceString(1824) + "\n\n\"Discard\""});
    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (Lines{"Chill", "Re-heat", "Re-test"}));
    const PairActions expected = {{"Bread/Shelf", {"(none)"}},
                                  {"Chicken/Oven", {"Re-heat"}},
                                  {"Eggs/Fridge", {"Re-test"}},
                                  {"Milk/Fridge", {"Chill", "Re-test"}},
                                  {"Milk/Van", {}}};
    EXPECT_EQ(ActionsOf(*editor->trvProduct), expected);
    EXPECT_TRUE(editor->Modified());
    EXPECT_TRUE(editor->edtCorrectiveAction->Visible());
    EXPECT_EQ(editor->edtCorrectiveAction->Text(), editor->trvCorrectiveActions->Selected()->Text());

    ShowPage(*editor, kPageProducts);
    ASSERT_TRUE(Select(*editor->trvProduct, "Milk/Fridge"));
    editor->ShowProductDetails();
    EXPECT_EQ(Items(*editor->lcbProductCorrectiveActions), (Lines{"Chill", "Re-heat", "Re-test"}));
    ShowPage(*editor, kPageLocations);
    ASSERT_TRUE(Select(*editor->trvLocation, "Fridge/Milk"));
    editor->ShowLocationDetails();
    EXPECT_EQ(Items(*editor->lcbLocationCorrectiveActions), (Lines{"Chill", "Re-heat", "Re-test"}));
    EXPECT_EQ(Checked(*editor->lcbLocationCorrectiveActions), (Lines{"Chill", "Re-test"}));

    // Backspace deletes as Delete does; the last one takes the edit with it.
    ShowPage(*editor, kPageCorrectiveActions);
    for (int left = 3; left > 0; --left) {
        ASSERT_NE(editor->trvCorrectiveActions->Selected(), nullptr);
        Focus(*editor->trvCorrectiveActions);
        place.answers.push_back(fw::IDYES);
        Key(*editor->trvCorrectiveActions, Qt::Key_Backspace);
        EXPECT_EQ(editor->trvCorrectiveActions->Count(), left - 1);
    }
    EXPECT_FALSE(editor->edtCorrectiveAction->Visible());
    for (const auto& [pair, actions] : ActionsOf(*editor->trvProduct)) {
        EXPECT_TRUE(actions.empty() || actions == Lines{"(none)"}) << pair;
    }
}

// Edit Delete while a new name is half typed over Discard deletes Discard: no pair keeps it, the check lists
// offer neither name, and the template written afterwards holds it nowhere.
TEST_F(DatabaseEditorActions, DeleteDuringARenameDeletesTheActionByItsName) {
    TfrmDatabase* editor = Kitchen();
    ASSERT_EQ(main->ActiveChildWindow(), editor);
    ASSERT_TRUE(Select(*editor->trvCorrectiveActions, "Discard"));
    TypeName(*editor, "Dump");
    ASSERT_EQ(fw::GetFocus(), editor->edtCorrectiveAction->Handle());
    ASSERT_EQ(editor->trvCorrectiveActions->Selected()->Text(), "Dump") << "the tree shows what is typed";

    main->mitEditDelete->Click();
    fw::ProcessMessages();

    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (Lines{"Chill", "Re-heat", "Re-test"}));
    const PairActions expected = {{"Bread/Shelf", {"(none)"}},
                                  {"Chicken/Oven", {"Re-heat"}},
                                  {"Eggs/Fridge", {"Re-test"}},
                                  {"Milk/Fridge", {"Chill", "Re-test"}},
                                  {"Milk/Van", {}}};
    EXPECT_EQ(ActionsOf(*editor->trvProduct), expected);
    ShowPage(*editor, kPageProducts);
    ASSERT_TRUE(Select(*editor->trvProduct, "Milk/Fridge"));
    EXPECT_EQ(Items(*editor->lcbProductCorrectiveActions), (Lines{"Chill", "Re-heat", "Re-test"}));
    EXPECT_EQ(Checked(*editor->lcbProductCorrectiveActions), (Lines{"Chill", "Re-test"}));
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    // A pair left without actions is written with none at all.
    PairActions written = expected;
    written["Milk/Van"] = {"(none)"};
    EXPECT_EQ(Reopened(*editor), written);
}

// A click in the product page's check list writes into the pair, which the process/location page shows too
// (at once when it shows that pair already). A pair whose last action is unchecked goes to the library with
// no list at all, not an empty one.
TEST_F(DatabaseEditorActions, TheCheckListsWriteIntoTheSelectedPair) {
    TfrmDatabase* editor = Kitchen();
    ShowPage(*editor, kPageLocations);
    ASSERT_TRUE(Select(*editor->trvLocation, "Fridge/Milk"));
    editor->ShowLocationDetails();
    ShowPage(*editor, kPageProducts);
    ASSERT_TRUE(Select(*editor->trvProduct, "Milk/Fridge"));
    editor->ShowProductDetails();
    ASSERT_EQ(Checked(*editor->lcbProductCorrectiveActions), (Lines{"Chill", "Discard", "Re-test"}));
    editor->SetModified(false);

    ClickBox(*editor->lcbProductCorrectiveActions, "Re-heat");
    ClickBox(*editor->lcbProductCorrectiveActions, "Chill");

    EXPECT_EQ(ActionsOf(*editor->trvProduct).at("Milk/Fridge"), (Lines{"Discard", "Re-test", "Re-heat"}));
    EXPECT_TRUE(editor->Modified());
    EXPECT_EQ(Checked(*editor->lcbLocationCorrectiveActions), (Lines{"Discard", "Re-heat", "Re-test"}));
    ShowPage(*editor, kPageLocations);
    editor->ShowLocationDetails();
    EXPECT_EQ(Checked(*editor->lcbLocationCorrectiveActions), (Lines{"Discard", "Re-heat", "Re-test"}));

    // Van's only action unchecked on the location page.
    ASSERT_TRUE(Select(*editor->trvLocation, "Van/Milk"));
    editor->ShowLocationDetails();
    ClickBox(*editor->lcbLocationCorrectiveActions, "Discard");
    const fw::TreeNode* van = Find(*editor->trvLocation, "Van/Milk");
    ASSERT_NE(van, nullptr);
    const auto* entry = static_cast<const DatabaseEntry*>(van->Data());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(BuildCorrectiveActionMultiString(*entry).empty());

    const PairActions saved = {{"Chicken/Oven", {"Re-heat", "Discard"}},
                               {"Eggs/Fridge", {"Re-test"}},
                               {"Milk/Fridge", {"Discard", "Re-test", "Re-heat"}},
                               {"Milk/Van", {"(none)"}},
                               {"Bread/Shelf", {"(none)"}}};
    // Chill is chosen for no pair now: the save names it as lost, and goes on for Yes.
    place.boxes.clear();
    place.answers.push_back(fw::IDYES);
    EXPECT_EQ(Reopened(*editor), saved);
    ASSERT_FALSE(place.boxes.empty());
    EXPECT_NE(place.boxes[0].text.find(":\nChill.\n"), std::string::npos) << place.boxes[0].text;
}

// The tree's keys: Insert adds an unnamed action and moves to its name (Shift+Insert and Ctrl+Insert add
// nothing); the name typed is taken as typed and offered by both check lists, in the page's order; F2 goes to
// the selected action's name; Esc takes back an action that was never named.
TEST_F(DatabaseEditorActions, InsertAddsAnActionNamedInTheEdit) {
    TfrmDatabase* editor = Kitchen();
    ASSERT_TRUE(Select(*editor->trvCorrectiveActions, "Chill"));
    for (const Qt::KeyboardModifiers modifiers : {Qt::ShiftModifier, Qt::ControlModifier}) {
        Focus(*editor->trvCorrectiveActions);
        Key(*editor->trvCorrectiveActions, Qt::Key_Insert, modifiers);
        EXPECT_EQ(editor->trvCorrectiveActions->Count(), 4);
    }
    EXPECT_FALSE(editor->Modified());

    Key(*editor->trvCorrectiveActions, Qt::Key_Insert);
    ASSERT_EQ(editor->trvCorrectiveActions->Count(), 5);
    EXPECT_EQ(fw::GetFocus(), editor->edtCorrectiveAction->Handle());
    EXPECT_TRUE(editor->Modified());
    QTest::keyClicks(Peer(*editor->edtCorrectiveAction), "wash the tray");
    fw::ProcessMessages();
    Focus(*editor->trvCorrectiveActions);

    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    const Lines names = Outline(*editor->trvCorrectiveActions);
    EXPECT_EQ(names.size(), 5u);
    EXPECT_NE(std::find(names.begin(), names.end(), "wash the tray"), names.end());
    ShowPage(*editor, kPageProducts);
    ASSERT_TRUE(Select(*editor->trvProduct, "Bread/Shelf"));
    editor->ShowProductDetails();
    EXPECT_EQ(Items(*editor->lcbProductCorrectiveActions), names);
    EXPECT_TRUE(Checked(*editor->lcbProductCorrectiveActions).empty());

    ShowPage(*editor, kPageCorrectiveActions);
    ASSERT_TRUE(Select(*editor->trvCorrectiveActions, "Re-test"));
    Focus(*editor->trvCorrectiveActions);
    Key(*editor->trvCorrectiveActions, Qt::Key_F2);
    EXPECT_EQ(fw::GetFocus(), editor->edtCorrectiveAction->Handle());
    EXPECT_EQ(editor->edtCorrectiveAction->Text(), "Re-test");

    // Esc in the name of an action that never had one takes it back, without the delete question.
    Focus(*editor->trvCorrectiveActions);
    Key(*editor->trvCorrectiveActions, Qt::Key_Insert);
    ASSERT_EQ(editor->trvCorrectiveActions->Count(), 6);
    Key(*editor->edtCorrectiveAction, Qt::Key_Escape);
    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), names);
    EXPECT_TRUE(place.boxes.empty()) << ::testing::PrintToString(place.BoxTexts());
    EXPECT_FALSE(editor->NameEditActive());
}

} // namespace
} // namespace kx::app
