#include "app/AppGlobals.h"
#include "framework/ButtonBar.h"
#include "framework/Clipboard.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/app/DatabaseEditorFixture.h"

#include <QLineEdit>
#include <QString>
#include <QtTest/QTest>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// Naming products, processes/locations and users in the database editor through real keys in its name edits
// (offscreen): the checks when an edit is left, Esc, the filter of pasted text, and the other pair tree
// following a name.
namespace kx::app {
namespace {

using Lines = std::vector<std::string>;

class DatabaseEditorNames : public test::DatabaseEditorFixture {
protected:
    void TearDown() override {
        delete editor;
        editor = nullptr;
        test::DatabaseEditorFixture::TearDown();
    }

    // Milk at three locations, Eggs at one of them, Bread nowhere and nothing in the Freezer; users Ann and Bob.
    // The editor is shown on Page, so that its edits take the focus and keys.
    void OpenDairy(int page, uint32_t orientation = 0) {
        editor = test::UnopenedEditor(*main);
        const DatabaseGroupView group = Group({{"Milk", "Fridge"},
                                               {"Milk", "Shelf"},
                                               {"Milk", "Van"},
                                               {"Eggs", "Fridge"},
                                               {"Bread", ""},
                                               {"", "Freezer"}},
                                              orientation, 3);
        const std::vector<DatabaseUser> users = {User("Ann", "1111"), User("Bob", "2222")};
        editor->BuildTrees(&group, &users);
        // Room for longer names than the database holds, as the instrument's limits give.
        for (fw::Edit* edit : {editor->edtProductName, editor->edtProductLocationName, editor->edtLocationName,
                               editor->edtLocationProductName, editor->edtUserName}) {
            edit->SetMaxLength(20);
        }
        fw::ResetKeyStates();
        editor->Show();
        fw::ProcessMessages();
        ShowPage(page);
    }

    void ShowPage(int page) {
        for (fw::ButtonBarPage* candidate : {editor->bpgProduct, editor->bpgLocation, editor->bpgUser,
                                             editor->bpgLoggerSettings, editor->bpgCorrectiveActions}) {
            if (candidate->Tag() == page) {
                editor->btbDatabase->SetActivePage(candidate);
            }
        }
        fw::ProcessMessages();
        ASSERT_EQ(editor->ActivePageTag(), page);
    }

    fw::TreeView& Tree(int page) const {
        return page == kPageProducts ? *editor->trvProduct
                                     : (page == kPageLocations ? *editor->trvLocation : *editor->trvUser);
    }

    // Selects a node by its path ("Top" or "Top/Child") and shows it as a selection change does.
    fw::TreeNode* Select(int page, const std::string& path) {
        fw::TreeView& tree = Tree(page);
        const size_t slash = path.find('/');
        fw::TreeNode* node = tree.FindTopNode(path.substr(0, slash));
        if (node != nullptr && slash != std::string::npos) {
            node = node->GetFirstChild();
            while (node != nullptr && node->Text() != path.substr(slash + 1)) {
                node = node->GetNextSibling();
            }
        }
        EXPECT_NE(node, nullptr) << path;
        tree.SetSelected(node);
        ShowDetails(page);
        return node;
    }

    void ShowDetails(int page) {
        page == kPageProducts ? editor->ShowProductDetails()
                              : (page == kPageLocations ? editor->ShowLocationDetails() : editor->ShowUserDetails());
        fw::ProcessMessages();
    }

    static QWidget* Peer(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    static void Focus(fw::WinControl& control) {
        control.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), control.Handle()) << control.Name();
    }

    // Moves the focus to Control, as a click there would; the control left may keep it.
    static void Leave(fw::WinControl& control) {
        control.SetFocus();
        fw::ProcessMessages();
    }

    static bool HasFocus(fw::WinControl& control) { return fw::GetFocus() == control.Handle(); }

    static void Type(fw::Edit& edit, const std::string& text) {
        QTest::keyClicks(Peer(edit), QString::fromLatin1(text.c_str()));
        fw::ProcessMessages();
    }

    static void Key(fw::WinControl& control, Qt::Key key) {
        QTest::keyClick(Peer(control), key);
        fw::ProcessMessages();
    }

    // Replaces the whole name in Edit with what the user types, taking the old name out key by key.
    static void Retype(fw::Edit& edit, const std::string& text) {
        QTest::keyClick(Peer(edit), Qt::Key_End);
        for (size_t i = edit.Text().size(); i > 0; --i) {
            QTest::keyClick(Peer(edit), Qt::Key_Backspace);
        }
        fw::ProcessMessages();
        ASSERT_EQ(edit.Text(), "");
        Type(edit, text);
    }

    // The two pair trees hold the same pairs: each child of one tree has exactly one partner in the other (under
    // the top node of its own text, named after its parent) sharing its DatabaseEntry, whose names are those
    // of the two nodes; the counts are the trees' top nodes.
    void ExpectMirrored() const {
        for (auto [tree, other, productsOnTop] : {std::tuple{editor->trvProduct, editor->trvLocation, true},
                                                  std::tuple{editor->trvLocation, editor->trvProduct, false}}) {
            for (fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
                if (node->Level() == 0) {
                    continue;
                }
                const auto* entry = static_cast<const DatabaseEntry*>(node->Data());
                ASSERT_NE(entry, nullptr) << node->Parent()->Text() << "/" << node->Text();
                EXPECT_EQ(productsOnTop ? entry->productName : entry->locationName, node->Parent()->Text());
                EXPECT_EQ(productsOnTop ? entry->locationName : entry->productName, node->Text());
                int partners = 0;
                for (fw::TreeNode* o = other->GetFirstNode(); o != nullptr; o = o->GetNext()) {
                    if (o->Level() > 0 && o->Data() == entry) {
                        ++partners;
                        EXPECT_EQ(o->Text(), node->Parent()->Text());
                        EXPECT_EQ(o->Parent()->Text(), node->Text());
                    }
                }
                EXPECT_EQ(partners, 1) << node->Parent()->Text() << "/" << node->Text();
            }
        }
        EXPECT_EQ(editor->ProductCount(), editor->trvProduct->TopCount());
        EXPECT_EQ(editor->LocationCount(), editor->trvLocation->TopCount());
        EXPECT_EQ(editor->UserCount(), editor->trvUser->TopCount());
    }

    static const Lines kDairyProducts;
    static const Lines kDairyLocations;
    TfrmDatabase* editor = nullptr;
};

const Lines DatabaseEditorNames::kDairyProducts = {"Bread", "Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf", "\tVan"};
const Lines DatabaseEditorNames::kDairyLocations = {"Freezer", "Fridge", "\tEggs", "\tMilk",
                                                    "Shelf",   "\tMilk", "Van",    "\tMilk"};

// Ctrl+P, "apple": the product is Apple; Ctrl+L under it, "cellar": the pair Apple/Cellar is in both trees,
// the letters shown in the tree as they are typed.
TEST_F(DatabaseEditorNames, TypedNamesAreCapitalisedAndReachBothTrees) {
    OpenDairy(kPageProducts);
    editor->trvProduct->SetSelected(nullptr);
    editor->SetModified(false);

    editor->NewProduct();
    fw::ProcessMessages();
    ASSERT_TRUE(HasFocus(*editor->edtProductName));
    EXPECT_EQ(editor->NameBeforeEdit(), "");
    Type(*editor->edtProductName, "apple");
    EXPECT_EQ(editor->trvProduct->Selected()->Text(), "apple");
    EXPECT_TRUE(editor->Modified());
    Focus(*editor->trvProduct);
    EXPECT_EQ(editor->edtProductName->Text(), "Apple");
    EXPECT_FALSE(editor->NameEditActive());

    Select(kPageProducts, "Apple");
    editor->NewLocation();
    fw::ProcessMessages();
    ASSERT_TRUE(HasFocus(*editor->edtProductLocationName));
    Type(*editor->edtProductLocationName, "cellar");
    Focus(*editor->trvProduct);

    EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(Outline(*editor->trvProduct),
              (Lines{"Apple", "\tCellar", "Bread", "Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf", "\tVan"}));
    EXPECT_EQ(Outline(*editor->trvLocation), (Lines{"Cellar", "\tApple", "Freezer", "Fridge", "\tEggs", "\tMilk",
                                                    "Shelf", "\tMilk", "Van", "\tMilk"}));
    ExpectMirrored();
}

// Enter in a name edit takes the name as leaving the edit does: a new product, process/location and user
// named and Enter pressed show the name as taken (capitalised where names are) in the edit and the tree, and
// the edit is over; a name refused on Enter keeps the focus in its edit, and the Enter that closed the message
// is not taken for another.
TEST_F(DatabaseEditorNames, EnterTakesTheNameAsLeavingTheEditDoes) {
    struct Case {
        int page;
        const char* typed;
        const char* taken; // null: refused
    };
    const Case cases[] = {
        {kPageProducts, "pasta", "Pasta"},
        {kPageLocations, "pantry", "Pantry"},
        {kPageUsers, "carl", "carl"},
        {kPageProducts, "milk", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        OpenDairy(c.page);
        Tree(c.page).SetSelected(nullptr);
        if (c.page == kPageProducts) {
            editor->NewProduct();
        } else if (c.page == kPageLocations) {
            editor->NewLocation();
        } else {
            editor->NewUser();
        }
        fw::ProcessMessages();
        fw::Edit& edit = c.page == kPageProducts    ? *editor->edtProductName
                         : c.page == kPageLocations ? *editor->edtLocationName
                                                    : *editor->edtUserName;
        ASSERT_TRUE(HasFocus(edit));
        Type(edit, c.typed);
        Key(edit, Qt::Key_Return);
        if (c.taken != nullptr) {
            EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
            EXPECT_EQ(edit.Text(), c.taken);
            ASSERT_NE(Tree(c.page).Selected(), nullptr);
            EXPECT_EQ(Tree(c.page).Selected()->Text(), c.taken);
            EXPECT_FALSE(editor->NameEditActive());
            EXPECT_FALSE(HasFocus(edit));
        } else {
            ASSERT_EQ(place.boxes.size(), 1u) << testing::PrintToString(place.BoxTexts());
            EXPECT_TRUE(HasFocus(edit));
            EXPECT_TRUE(editor->NameEditActive());
            // The Enter that closed the message is not a second Enter.
            Key(edit, Qt::Key_Return);
            EXPECT_EQ(place.boxes.size(), 1u) << testing::PrintToString(place.BoxTexts());
            Key(edit, Qt::Key_Escape);
        }
        place.boxes.clear();
        delete editor;
        editor = nullptr;
    }
}

// Each refused name: its message, the focus kept in the edit, the pairs untouched; the Esc that closed the
// message is swallowed, and the next Esc gives the old name back.
TEST_F(DatabaseEditorNames, RefusedNamesKeepTheFocusAndTheRecord) {
    struct Case {
        int page;
        const char* selected;
        bool topEdit;
        const char* typed;
        std::string message;
    };
    const Case cases[] = {
        {kPageProducts, "Milk", true, "", "You must type a name."},
        {kPageProducts, "Milk", true, "2percent", "Product names must begin with capital letters."},
        {kPageLocations, "Van", true, "9", "Process/Location names must begin with capital letters."},
        {kPageProducts, "Milk/Van", false, "-", "Process/Location names must begin with capital letters."},
        {kPageProducts, "Milk", true, "eggs", "\"Eggs\" already exists (duplicate products are not allowed)."},
        {kPageLocations, "Van", true, "shelf",
         "\"Shelf\" already exists (duplicate processes/locations are not allowed)."},
        {kPageProducts, "Milk/Van", false, "shelf",
         "\"Shelf\" already exists (duplicate processes/locations are not allowed for one product)."},
        {kPageLocations, "Fridge/Eggs", false, "milk",
         "\"Milk\" already exists (duplicate products are not allowed for one process/location)."},
        {kPageUsers, "Bob", true, "aNN", "\"aNN\" already exists (users must have unique names)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + " <- \"" + c.typed + "\"");
        OpenDairy(c.page);
        place.boxes.clear();
        const fw::TreeNode* node = Select(c.page, c.selected);
        fw::Edit& edit = c.page == kPageUsers ? *editor->edtUserName
                         : c.page == kPageProducts
                             ? (c.topEdit ? *editor->edtProductName : *editor->edtProductLocationName)
                             : (c.topEdit ? *editor->edtLocationName : *editor->edtLocationProductName);
        Focus(edit);
        ASSERT_TRUE(editor->NameEditActive());
        Retype(edit, c.typed);

        Leave(Tree(c.page));
        ASSERT_EQ(place.BoxTexts(), Lines{c.message});
        EXPECT_EQ(place.boxes[0].flags & 0x0Fu, static_cast<uint32_t>(fw::MB_OK));
        EXPECT_TRUE(HasFocus(edit));
        EXPECT_TRUE(editor->NameEditActive());
        EXPECT_EQ(editor->EditNode(), node);
        if (c.page != kPageUsers) {
            // The tree shows what was typed; the pairs still hold the old names.
            const fw::TreeNode* child = node->Level() > 0 ? node : node->GetFirstChild();
            const auto* entry = static_cast<const DatabaseEntry*>(child->Data());
            EXPECT_EQ(c.page == kPageProducts ? entry->productName : entry->locationName,
                      node->Level() > 0 ? node->Parent()->Text() : c.selected);
        }

        Key(edit, Qt::Key_Escape);
        EXPECT_NE(node->Text(), c.selected);
        Key(edit, Qt::Key_Escape);
        const std::string old = std::string(c.selected).substr(std::string(c.selected).find('/') + 1);
        EXPECT_EQ(node->Text(), old);
        EXPECT_EQ(edit.Text(), old);
        Focus(Tree(c.page));
        EXPECT_EQ(place.boxes.size(), 1u);
        EXPECT_FALSE(editor->NameEditActive());
        EXPECT_EQ(Outline(*editor->trvProduct), kDairyProducts);
        EXPECT_EQ(Outline(*editor->trvLocation), kDairyLocations);
        EXPECT_EQ(Outline(*editor->trvUser), (Lines{"Ann", "Bob"}));
        ExpectMirrored();
        delete editor;
        editor = nullptr;
    }
}

// Names that pass: a user name as typed (letter case kept), a product typed in another letter case over its
// own name (nothing changes), and a product name whose first letter only is made a capital.
TEST_F(DatabaseEditorNames, AcceptedNames) {
    struct Case {
        int page;
        const char* selected;
        const char* typed;
        Lines tree;
    };
    const Case cases[] = {
        {kPageUsers, "Bob", "bob jones", {"Ann", "bob jones"}},
        {kPageProducts, "Milk", "milk", kDairyProducts},
        {kPageProducts,
         "Bread",
         "rye bread",
         {"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf", "\tVan", "Rye bread"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        OpenDairy(c.page);
        place.boxes.clear();
        Select(c.page, c.selected);
        fw::Edit& edit = c.page == kPageUsers ? *editor->edtUserName : *editor->edtProductName;
        Focus(edit);
        Retype(edit, c.typed);
        Focus(Tree(c.page));
        EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
        EXPECT_EQ(Outline(Tree(c.page)), c.tree);
        EXPECT_FALSE(editor->NameEditActive());
        if (c.page == kPageUsers) {
            EXPECT_EQ(static_cast<DatabaseUser*>(editor->trvUser->Selected()->Data())->name, c.typed);
        }
        ExpectMirrored();
        delete editor;
        editor = nullptr;
    }
}

// Esc in the name edit of an entry that never had a name takes the entry back (without the delete question)
// and gives the focus to the tree: a top product, a pair made under a product (gone from both trees), a user.
TEST_F(DatabaseEditorNames, EscOnANewEntryRemovesIt) {
    struct Case {
        int page;
        const char* selected; // null: nothing selected
        char command;         // 'P' New Product, 'L' New Process/Location, 'U' New User
        const char* typed;
    };
    const Case cases[] = {
        {kPageProducts, nullptr, 'P', ""},
        {kPageProducts, "Milk", 'L', "cel"},
        {kPageLocations, "Freezer", 'P', "Ic"},
        {kPageUsers, "Ann", 'U', "Carl"},
    };
    main->GetSettings().SetConfirmOnDelete(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " typed " << c.typed);
        OpenDairy(c.page);
        place.boxes.clear();
        if (c.selected != nullptr) {
            Select(c.page, c.selected);
        } else {
            Tree(c.page).SetSelected(nullptr);
        }
        if (c.command == 'P') {
            editor->NewProduct();
        } else if (c.command == 'L') {
            editor->NewLocation();
        } else {
            editor->NewUser();
        }
        fw::ProcessMessages();
        fw::TreeNode* made = Tree(c.page).Selected();
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->Text(), "");
        ASSERT_TRUE(editor->NameEditActive());
        fw::WinControl* edit = nullptr;
        for (fw::Edit* candidate : {editor->edtProductName, editor->edtProductLocationName, editor->edtLocationName,
                                    editor->edtLocationProductName, editor->edtUserName}) {
            if (HasFocus(*candidate)) {
                edit = candidate;
            }
        }
        ASSERT_NE(edit, nullptr);
        Type(*static_cast<fw::Edit*>(edit), c.typed);

        Key(*edit, Qt::Key_Escape);

        EXPECT_TRUE(HasFocus(Tree(c.page)));
        EXPECT_FALSE(editor->NameEditActive());
        EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
        EXPECT_EQ(Outline(*editor->trvProduct), kDairyProducts);
        EXPECT_EQ(Outline(*editor->trvLocation), kDairyLocations);
        EXPECT_EQ(Outline(*editor->trvUser), (Lines{"Ann", "Bob"}));
        ExpectMirrored();
        delete editor;
        editor = nullptr;
    }
}

// A new entry left without a name is not passed over by a second New (its menu key typed in the name edit):
// the edit asks for a name, keeps the focus, and no second entry is made.
TEST_F(DatabaseEditorNames, ASecondNewAsksForTheFirstOnesName) {
    struct Case {
        int page;
        Qt::Key first;  // with Ctrl: the Edit menu's key that makes the entry
        Qt::Key second; // with Ctrl, typed in the new entry's name edit
    };
    const Case cases[] = {
        {kPageProducts, Qt::Key_P, Qt::Key_P},  {kPageProducts, Qt::Key_P, Qt::Key_N},
        {kPageProducts, Qt::Key_P, Qt::Key_L},  {kPageLocations, Qt::Key_L, Qt::Key_L},
        {kPageLocations, Qt::Key_L, Qt::Key_N}, {kPageUsers, Qt::Key_U, Qt::Key_U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " keys " << c.first << " " << c.second);
        OpenDairy(c.page);
        ASSERT_EQ(main->ActiveChildWindow(), editor);
        place.boxes.clear();
        Focus(Tree(c.page));
        QTest::keyClick(Peer(Tree(c.page)), c.first, Qt::ControlModifier);
        fw::ProcessMessages();
        fw::TreeNode* made = Tree(c.page).Selected();
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->Text(), "");
        ASSERT_TRUE(editor->NameEditActive());
        const int topCount = Tree(c.page).TopCount();
        const int count = Tree(c.page).Count();
        fw::Edit* edit = nullptr;
        for (fw::Edit* candidate : {editor->edtProductName, editor->edtProductLocationName, editor->edtLocationName,
                                    editor->edtLocationProductName, editor->edtUserName}) {
            if (HasFocus(*candidate)) {
                edit = candidate;
            }
        }
        ASSERT_NE(edit, nullptr);

        QTest::keyClick(Peer(*edit), c.second, Qt::ControlModifier);
        fw::ProcessMessages();

        EXPECT_EQ(place.BoxTexts(), Lines{"You must type a name."});
        EXPECT_EQ(Tree(c.page).TopCount(), topCount);
        EXPECT_EQ(Tree(c.page).Count(), count);
        EXPECT_EQ(Tree(c.page).Selected(), made);
        EXPECT_TRUE(editor->NameEditActive());
        EXPECT_EQ(editor->EditNode(), made);
        EXPECT_TRUE(HasFocus(*edit));
        delete editor;
        editor = nullptr;
    }
}

// Esc on a renamed entry: the tree and the edit get the old name back, and leaving then changes nothing.
TEST_F(DatabaseEditorNames, EscOnARenamedEntryRestoresItsName) {
    OpenDairy(kPageProducts);
    fw::TreeNode* milk = Select(kPageProducts, "Milk");
    Focus(*editor->edtProductName);
    Retype(*editor->edtProductName, "Cream");
    EXPECT_EQ(milk->Text(), "Cream");

    Key(*editor->edtProductName, Qt::Key_Escape);

    EXPECT_EQ(milk->Text(), "Milk");
    EXPECT_EQ(editor->edtProductName->Text(), "Milk");
    EXPECT_TRUE(HasFocus(*editor->edtProductName));
    Focus(*editor->trvProduct);
    EXPECT_TRUE(place.boxes.empty());
    EXPECT_EQ(Outline(*editor->trvProduct), kDairyProducts);
    EXPECT_EQ(Outline(*editor->trvLocation), kDairyLocations);
    ExpectMirrored();
}

// Text that did not come through the keys (pasted, or set from elsewhere) loses the characters the filter
// refuses before it reaches the tree: control characters and bytes from 128 up.
TEST_F(DatabaseEditorNames, PastedTextIsCleaned) {
    OpenDairy(kPageProducts);
    Select(kPageProducts, "Milk");
    Focus(*editor->edtProductName);
    Retype(*editor->edtProductName, "");

    fw::SetClipboardText("Oat\tm\xE9ilk");
    ASSERT_EQ(fw::GetClipboardText(), "Oat\tm\xE9ilk");
    Peer(*editor->edtProductName)->findChild<QLineEdit*>()->paste();
    fw::ProcessMessages();
    EXPECT_EQ(editor->edtProductName->Text(), "Oatmilk");
    EXPECT_EQ(editor->trvProduct->Selected()->Text(), "Oatmilk");

    editor->edtProductName->SetSelText(std::string("\x01 \x7F\xA0\xFF") + "drink");
    fw::ProcessMessages();
    EXPECT_EQ(editor->edtProductName->Text(), "Oatmilk \x7F"
                                              "drink");

    Focus(*editor->trvProduct);
    EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
    for (fw::TreeView* tree : {editor->trvProduct, editor->trvLocation}) {
        for (fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
            for (const char ch : node->Text()) {
                EXPECT_TRUE(static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) < 128)
                    << node->Text();
            }
        }
    }
    EXPECT_NE(editor->trvLocation->FindTopNode("Fridge"), nullptr);
    ExpectMirrored();
}

// A second message never opens over the first: while the first is open, the edit is left again (the box's own
// focus moves) and nothing more is shown.
TEST_F(DatabaseEditorNames, NoSecondMessageOverTheFirst) {
    OpenDairy(kPageProducts);
    Select(kPageProducts, "Milk");
    Focus(*editor->edtProductName);
    Retype(*editor->edtProductName, "eggs");
    int nested = 0;
    place.boxHook = [&](const test::RecordedBox&) {
        ++nested;
        EXPECT_FALSE(editor->MessagesEnabled());
        editor->edtProductNameExit(editor->edtProductName);
        editor->ShowValidationMessage("another", editor->edtProductName);
        return 0;
    };
    Leave(*editor->trvProduct);
    place.boxHook = nullptr;
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(place.BoxTexts(), Lines{"\"Eggs\" already exists (duplicate products are not allowed)."});
    EXPECT_TRUE(HasFocus(*editor->edtProductName));
    EXPECT_TRUE(editor->MessagesEnabled());
}

// The other tree follows a name: a renamed top node renames its partners; a renamed child moves its pair in the
// other tree to the top node of the new name (made when missing; a top node left empty goes). In manual order
// the tree of the orientation keeps its order; the other tree is sorted.
TEST_F(DatabaseEditorNames, TheOtherTreeFollowsARename) {
    struct Case {
        const char* name;
        int page;
        uint32_t orientation;
        const char* selected;
        bool topEdit;
        const char* typed;
        Lines products;
        Lines locations;
    };
    const Case cases[] = {
        {"a top product",
         kPageProducts,
         0,
         "Milk",
         true,
         "cream",
         {"Bread", "Cream", "\tFridge", "\tShelf", "\tVan", "Eggs", "\tFridge"},
         {"Freezer", "Fridge", "\tCream", "\tEggs", "Shelf", "\tCream", "Van", "\tCream"}},
        {"a top location",
         kPageLocations,
         0,
         "Fridge",
         true,
         "cooler",
         {"Bread", "Eggs", "\tCooler", "Milk", "\tCooler", "\tShelf", "\tVan"},
         {"Cooler", "\tEggs", "\tMilk", "Freezer", "Shelf", "\tMilk", "Van", "\tMilk"}},
        {"a location under a product, to a new name: its old top node goes",
         kPageProducts,
         0,
         "Milk/Van",
         false,
         "cellar",
         {"Bread", "Eggs", "\tFridge", "Milk", "\tCellar", "\tFridge", "\tShelf"},
         {"Cellar", "\tMilk", "Freezer", "Fridge", "\tEggs", "\tMilk", "Shelf", "\tMilk"}},
        {"a location under a product, to one without products",
         kPageProducts,
         0,
         "Eggs/Fridge",
         false,
         "Freezer",
         {"Bread", "Eggs", "\tFreezer", "Milk", "\tFridge", "\tShelf", "\tVan"},
         {"Freezer", "\tEggs", "Fridge", "\tMilk", "Shelf", "\tMilk", "Van", "\tMilk"}},
        {"a product under a location, to a product without locations",
         kPageLocations,
         0,
         "Shelf/Milk",
         false,
         "bread",
         {"Bread", "\tShelf", "Eggs", "\tFridge", "Milk", "\tFridge", "\tVan"},
         {"Freezer", "Fridge", "\tEggs", "\tMilk", "Shelf", "\tBread", "Van", "\tMilk"}},
        {"manual order: the product tree keeps its order, the location tree is sorted",
         kPageProducts,
         2,
         "Milk",
         true,
         "Alpine milk",
         {"Alpine milk", "\tFridge", "\tShelf", "\tVan", "Eggs", "\tFridge", "Bread"},
         {"Freezer", "Fridge", "\tAlpine milk", "\tEggs", "Shelf", "\tAlpine milk", "Van", "\tAlpine milk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDairy(c.page, c.orientation);
        place.boxes.clear();
        Select(c.page, c.selected);
        fw::Edit& edit = c.page == kPageProducts
                             ? (c.topEdit ? *editor->edtProductName : *editor->edtProductLocationName)
                             : (c.topEdit ? *editor->edtLocationName : *editor->edtLocationProductName);
        Focus(edit);
        editor->SetModified(false);
        Retype(edit, c.typed);
        Focus(Tree(c.page));
        EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
        EXPECT_TRUE(editor->Modified());
        EXPECT_EQ(Outline(*editor->trvProduct), c.products);
        EXPECT_EQ(Outline(*editor->trvLocation), c.locations);
        ExpectMirrored();
        delete editor;
        editor = nullptr;
    }
}

// F2 in a tree never edits in place: it starts the name edit in the edit of the node's kind; only the user
// tree counts it as a change.
TEST_F(DatabaseEditorNames, TreeEditingMovesToTheNameEdit) {
    struct Case {
        int page;
        const char* selected;
        bool modified;
    };
    for (const Case c :
         {Case{kPageProducts, "Milk", false}, Case{kPageProducts, "Milk/Shelf", false},
          Case{kPageLocations, "Van", false}, Case{kPageLocations, "Van/Milk", false}, Case{kPageUsers, "Bob", true}}) {
        SCOPED_TRACE(c.selected);
        OpenDairy(c.page);
        fw::TreeNode* node = Select(c.page, c.selected);
        Focus(Tree(c.page));
        editor->SetModified(false);
        Key(Tree(c.page), Qt::Key_F2);
        const bool top = node->Level() == 0;
        fw::Edit* expected = c.page == kPageUsers ? editor->edtUserName
                             : c.page == kPageProducts
                                 ? (top ? editor->edtProductName : editor->edtProductLocationName)
                                 : (top ? editor->edtLocationName : editor->edtLocationProductName);
        EXPECT_TRUE(HasFocus(*expected));
        EXPECT_EQ(editor->EditNode(), node);
        EXPECT_EQ(editor->NameBeforeEdit(), node->Text());
        EXPECT_EQ(editor->Modified(), c.modified);
        bool allow = true;
        Tree(c.page).OnEditing(&Tree(c.page), node, allow);
        EXPECT_FALSE(allow);
        delete editor;
        editor = nullptr;
    }
}

// The Delete command on an entry whose name is in edit ends the edit with it: nothing looks at the node that
// went, and leaving the edit afterwards checks nothing.
TEST_F(DatabaseEditorNames, DeletingTheEntryInEditEndsTheEdit) {
    main->GetSettings().SetConfirmOnDelete(false);
    OpenDairy(kPageProducts);
    Select(kPageProducts, "Milk");
    editor->NewLocation();
    fw::ProcessMessages();
    ASSERT_TRUE(HasFocus(*editor->edtProductLocationName));
    Type(*editor->edtProductLocationName, "ce");

    editor->DeleteSelected();
    fw::ProcessMessages();
    EXPECT_FALSE(editor->NameEditActive());
    EXPECT_EQ(editor->EditNode(), nullptr);
    Leave(*editor->trvProduct);

    EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
    EXPECT_EQ(Outline(*editor->trvProduct), kDairyProducts);
    EXPECT_EQ(Outline(*editor->trvLocation), kDairyLocations);
    ExpectMirrored();
}

// A save or upload from the menu leaves the focus in the edit: the name typed there is taken first, as leaving
// the edit would take it (so the file gets what the tree shows), and the edit goes on naming the same entry; a
// name that would be refused stops the save with its message.
TEST_F(DatabaseEditorNames, ASaveTakesTheNameStillInItsEdit) {
    OpenDairy(kPageProducts);
    fw::TreeNode* van = Select(kPageProducts, "Milk/Van");
    Focus(*editor->edtProductLocationName);
    editor->edtProductLocationName->SelectAll();
    Type(*editor->edtProductLocationName, "truck");
    ASSERT_TRUE(HasFocus(*editor->edtProductLocationName));

    EXPECT_TRUE(editor->TakeFocusedField());
    EXPECT_TRUE(place.boxes.empty()) << testing::PrintToString(place.BoxTexts());
    const auto* entry = static_cast<const DatabaseEntry*>(van->Data());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->locationName, "Truck");
    EXPECT_NE(editor->trvLocation->FindTopNode("Truck"), nullptr);
    ExpectMirrored();
    EXPECT_TRUE(editor->NameEditActive());
    EXPECT_EQ(editor->EditNode(), van);

    // Typing on renames the same pair once the edit is left.
    Type(*editor->edtProductLocationName, "s");
    Focus(*editor->trvProduct);
    EXPECT_EQ(entry->locationName, "Trucks");
    ExpectMirrored();

    // A duplicate stops the save with its message and keeps the edit.
    Select(kPageProducts, "Milk/Trucks");
    Focus(*editor->edtProductLocationName);
    editor->edtProductLocationName->SelectAll();
    Type(*editor->edtProductLocationName, "shelf");
    EXPECT_FALSE(editor->TakeFocusedField());
    ASSERT_EQ(place.boxes.size(), 1u);
    EXPECT_EQ(entry->locationName, "Trucks");
    EXPECT_TRUE(editor->NameEditActive());
}

} // namespace
} // namespace kx::app
