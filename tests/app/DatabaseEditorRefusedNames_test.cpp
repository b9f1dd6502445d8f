/*
 * Checks, with simulated clicks and key presses, that the database editor never lets a refused
 * name slip into its trees or records. Each round opens an editor on the same small set of pairs
 * and users, puts a name edit in focus, types into it, and then tries to leave by a click or a New
 * command. The outcome is read from the message boxes, the selection, the focus, the outlines and
 * the records behind the nodes. The helpers and tests share one editor pointer, which Open
 * overwrites, so an editor has to be deleted before the next one is opened.
 */
#include "app/shared/AppGlobals.h"
#include "framework/ButtonBar.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/app/DatabaseEditorFixture.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest/QTest>
#include <string>
#include <vector>

// A name refused when its edit is left stays in edit: a click on another node of its tree (the click that took
// the focus from the edit and so brought the refusal) does not move the selection, so the refused text is
// never left in the tree while the records keep the old name.
namespace kx::app {
namespace {

using Lines = std::vector<std::string>;

class DatabaseEditorRefusedNames : public test::DatabaseEditorFixture {
protected:
    // A failed ASSERT leaves a test early with its editor still open, and this is where that
    // editor is deleted. After a test that cleaned up itself the pointer is null and the delete
    // does nothing.
    void TearDown() override {
        delete editor;
        editor = nullptr;
        test::DatabaseEditorFixture::TearDown();
    }

    // Pairs go in with Milk first, yet the tests expect Eggs first, because these trees are sorted
    // by name. The longest text typed, "2percent", has 8 characters, so the limit of 20 cuts
    // nothing.
    void Open(int page) {
        editor = test::UnopenedEditor(*main);
        const DatabaseGroupView group = Group({{"Milk", "Fridge"}, {"Milk", "Shelf"}, {"Eggs", "Fridge"}}, 0, 3);
        const std::vector<DatabaseUser> users = {User("Ann", "1111"), User("Bob", "2222")};
        editor->BuildTrees(&group, &users);
        for (fw::Edit* edit : {editor->edtProductName, editor->edtProductLocationName, editor->edtUserName}) {
            edit->SetMaxLength(20);
        }
        fw::ResetKeyStates();
        editor->Show();
        fw::ProcessMessages();
        // The page is looked up by its tag. If none of the three matches, the active page stays as
        // it was and the assertion below compares it with the wanted one.
        for (fw::ButtonBarPage* candidate : {editor->bpgProduct, editor->bpgLocation, editor->bpgUser}) {
            if (candidate->Tag() == page) {
                editor->btbDatabase->SetActivePage(candidate);
            }
        }
        fw::ProcessMessages();
        ASSERT_EQ(editor->ActivePageTag(), page);
    }

    static QWidget* Peer(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    // A click with the mouse on the text of the node at Path ("Top" or "Top/Child") of Tree.
    static void ClickNode(fw::TreeView& tree, const std::string& path) {
        // For "Milk/Shelf" the cut is 4, giving the top node "Milk" and the child "Shelf" from
        // position 5. Without a slash, find returns npos and substr takes the whole path as the
        // top name.
        const size_t cut = path.find('/');
        fw::TreeNode* shown = tree.FindTopNode(path.substr(0, cut));
        if (shown != nullptr && cut != std::string::npos) {
            shown = shown->GetFirstChild();
            while (shown != nullptr && shown->Text() != path.substr(cut + 1)) {
                shown = shown->GetNextSibling();
            }
        }
        ASSERT_NE(shown, nullptr) << path;
        // Qt gives no usable rectangle for an item under a closed parent, so the node has to be
        // brought into view before its place is measured below.
        shown->MakeVisible();
        fw::ProcessMessages();
        auto* display = Peer(tree)->findChild<QTreeWidget*>();
        ASSERT_NE(display, nullptr);
        const size_t slash = path.find('/');
        QTreeWidgetItem* found = nullptr;
        // The parent's text is compared as well, since "Fridge" stands under both Milk and Eggs
        // and the text alone would not tell them apart.
        for (QTreeWidgetItemIterator it(display); *it != nullptr; ++it) {
            QTreeWidgetItem* item = *it;
            const bool top = item->parent() == nullptr;
            if (slash == std::string::npos ? top && item->text(0).toStdString() == path
                                           : !top && item->parent()->text(0).toStdString() == path.substr(0, slash) &&
                                                 item->text(0).toStdString() == path.substr(slash + 1)) {
                found = item;
            }
        }
        ASSERT_NE(found, nullptr) << path;
        const QRect label = display->visualItemRect(found);
        // visualItemRect answers in the viewport's coordinates, so the click goes to the viewport
        // and not to the tree widget itself.
        QTest::mouseClick(display->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(label.left() + 8, label.center().y()));
        fw::ProcessMessages();
    }

    // End drops any selection and puts the cursor last, so each Backspace removes one character:
    // "Milk" takes four. The count is taken once, before the text starts to shrink.
    static void Retype(fw::Edit& edit, const std::string& text) {
        QTest::keyClick(Peer(edit), Qt::Key_End);
        for (size_t i = edit.Text().size(); i > 0; --i) {
            QTest::keyClick(Peer(edit), Qt::Key_Backspace);
        }
        QTest::keyClicks(Peer(edit), QString::fromLatin1(text.c_str()));
        fw::ProcessMessages();
    }

    TfrmDatabase* editor = nullptr;
};

// Per tree: the node selected, its edit, the refused text, the message, and the node clicked next.
TEST_F(DatabaseEditorRefusedNames, AClickOnAnotherNodeKeepsTheRefusedNameInEdit) {
    struct Case {
        int page;
        const char* selected;
        // Chooses between the two edits of the products page; the users page has one edit and does
        // not look at this.
        bool topEdit;
        const char* typed;
        std::string message;
        const char* clicked;
        Lines products;
        Lines users;
    };
    const Lines products = {"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"};
    // The second and third cases differ from an existing name in case only, so they also show that
    // the duplicate check ignores case.
    const Case cases[] = {
        {kPageProducts,
         "Milk",
         true,
         "2percent",
         "Product names must begin with capital letters.",
         "Eggs",
         products,
         {"Ann", "Bob"}},
        {kPageProducts,
         "Milk/Shelf",
         false,
         "fridge",
         "\"Fridge\" already exists (duplicate processes/locations are not allowed for one product).",
         "Eggs/Fridge",
         products,
         {"Ann", "Bob"}},
        {kPageUsers,
         "Bob",
         true,
         "ann",
         "\"ann\" already exists (users must have unique names).",
         "Ann",
         products,
         {"Ann", "Bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + " <- " + c.typed);
        Open(c.page);
        fw::TreeView& tree = c.page == kPageUsers ? *editor->trvUser : *editor->trvProduct;
        fw::Edit& edit = c.page == kPageUsers ? *editor->edtUserName
                                              : (c.topEdit ? *editor->edtProductName : *editor->edtProductLocationName);
        ClickNode(tree, c.selected);
        fw::TreeNode* node = tree.Selected();
        ASSERT_NE(node, nullptr);
        edit.SetFocus();
        fw::ProcessMessages();
        ASSERT_TRUE(editor->NameEditActive());
        Retype(edit, c.typed);
        // Cleared here so that the comparison after the click counts just the messages which that
        // click brings.
        place.boxes.clear();

        ClickNode(tree, c.clicked);
        EXPECT_EQ(place.BoxTexts(), Lines{c.message});
        EXPECT_EQ(tree.Selected(), node);
        EXPECT_EQ(fw::GetFocus(), edit.Handle());
        EXPECT_TRUE(editor->NameEditActive());

        // Esc (the first one belongs to the message) gives the old name back; then the click goes through.
        QTest::keyClick(Peer(edit), Qt::Key_Escape);
        QTest::keyClick(Peer(edit), Qt::Key_Escape);
        fw::ProcessMessages();
        ClickNode(tree, c.clicked);
        EXPECT_NE(tree.Selected(), node);
        EXPECT_FALSE(editor->NameEditActive());
        EXPECT_EQ(Outline(*editor->trvProduct), c.products);
        EXPECT_EQ(Outline(*editor->trvUser), c.users);
        // Only the child nodes are compared with a pair record, which holds both names; a top node
        // is checked through its children. This catches a tree and records that have drifted
        // apart.
        for (fw::TreeNode* n = editor->trvProduct->GetFirstNode(); n != nullptr; n = n->GetNext()) {
            if (n->Level() > 0) {
                const auto* entry = static_cast<const DatabaseEntry*>(n->Data());
                EXPECT_EQ(entry->productName, n->Parent()->Text());
                EXPECT_EQ(entry->locationName, n->Text());
            }
        }
        for (fw::TreeNode* n = editor->trvUser->GetFirstNode(); n != nullptr; n = n->GetNextSibling()) {
            EXPECT_EQ(static_cast<const DatabaseUser*>(n->Data())->name, n->Text());
        }
        // Open would overwrite the pointer in the next round, and the null keeps TearDown from
        // deleting the same editor twice.
        delete editor;
        editor = nullptr;
    }
}

// A New command while the name edit still has the focus (Ctrl+P "apple", then Ctrl+L at once) checks the typed
// name first, as leaving the edit would: it is capitalised and reaches the pair made next; a refused one keeps
// the edit and nothing is added.
TEST_F(DatabaseEditorRefusedNames, ANewCommandChecksTheNameInEditFirst) {
    Open(kPageProducts);
    editor->trvProduct->SetSelected(nullptr);
    place.boxes.clear();
    editor->NewProduct();
    fw::ProcessMessages();
    ASSERT_EQ(fw::GetFocus(), editor->edtProductName->Handle());
    QTest::keyClicks(Peer(*editor->edtProductName), "apple");
    fw::ProcessMessages();
    editor->NewLocation();
    fw::ProcessMessages();
    EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
    // "Apple" comes first by name, and the lone tab below it is the new location, still without a
    // name.
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Apple", "\t", "Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"}));
    fw::TreeNode* made = editor->trvProduct->Selected();
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->Level(), 1);
    EXPECT_EQ(static_cast<const DatabaseEntry*>(made->Data())->productName, "Apple");
    EXPECT_EQ(editor->EditNode(), made);
    delete editor;
    editor = nullptr;

    Open(kPageProducts);
    ClickNode(*editor->trvProduct, "Milk");
    fw::TreeNode* milk = editor->trvProduct->Selected();
    editor->edtProductName->SetFocus();
    fw::ProcessMessages();
    Retype(*editor->edtProductName, "2percent");
    place.boxes.clear();
    editor->NewProduct();
    fw::ProcessMessages();
    EXPECT_EQ(place.BoxTexts(), Lines{"Product names must begin with capital letters."});
    EXPECT_EQ(editor->trvProduct->Selected(), milk);
    EXPECT_EQ(editor->EditNode(), milk);
    // The refused text is still in the edit, so the products are counted here: a third top node
    // would be the unwanted new one. The names are compared after Escape has restored "Milk".
    EXPECT_EQ(editor->trvProduct->TopCount(), 2);
    QTest::keyClick(Peer(*editor->edtProductName), Qt::Key_Escape);
    QTest::keyClick(Peer(*editor->edtProductName), Qt::Key_Escape);
    fw::ProcessMessages();
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"}));
}

} // namespace
} // namespace kx::app
