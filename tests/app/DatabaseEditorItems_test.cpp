/*
 * Builds small databases in code, runs the editor's commands for adding, deleting and ordering on
 * them, and compares the resulting trees, written as lines with a tab before a child. A pair is
 * one DatabaseEntry shared by a child node in the product tree and another in the location tree,
 * and ExpectMirrored checks that sharing after a change. A command acts on the active page and its
 * selection, so both are set first. ConfirmOnDelete is set before a delete; when it is on, an
 * answer is queued in place.answers beforehand and the question is read from place.boxes
 * afterwards.
 */
#include "app/AppGlobals.h"
#include "app/LibraryRecords.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "framework/ButtonBar.h"
#include "framework/CheckBox.h"
#include "framework/SpeedButton.h"
#include "tests/app/DatabaseEditorFixture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// Adding and deleting products, processes/locations, pairs, users and corrective actions in both trees of the
// database editor, the defaults of a new pair, the order of the trees and the Up/Down buttons.
namespace kx::app {
namespace {

using Lines = std::vector<std::string>;

// Adds shortcuts to the shared fixture for building an editor, choosing a page, selecting a node
// by path and reading trees and lists back as plain lines.
class DatabaseEditorItems : public test::DatabaseEditorFixture {
protected:
    // An empty product or location stands for an entry without a partner: it gives a single top
    // node in one tree and no pair. The specifications 0 to 5 are the same throughout, since these
    // tests look at names and structure.
    static Pair P(const std::string& product, const std::string& location, const Lines& actions = {}) {
        return Pair{product, location, 0.0, 5.0, actions};
    }

    // Milk at three locations, Eggs at one of them, Bread nowhere and nothing in the Freezer.
    TfrmDatabase* DairyEditor(int page, const std::vector<DatabaseUser>& users = {}) {
        // Orientation 0 leaves manual order off, so the trees come out sorted by text: Bread,
        // Eggs, Milk and Freezer, Fridge, Shelf, Van. The expected lines of the tests below depend
        // on that.
        return Editor({P("Milk", "Fridge"), P("Milk", "Shelf"), P("Milk", "Van"), P("Eggs", "Fridge"), P("Bread", ""),
                       P("", "Freezer")},
                      page, 0, 3, users);
    }

    // An editor of a database built in code (the trees filled as the loading fills them) on a page.
    TfrmDatabase* Editor(std::initializer_list<Pair> pairs, int page = kPageProducts, uint32_t orientation = 0,
                         uint32_t capability = 3, const std::vector<DatabaseUser>& users = {}) {
        auto* editor = test::UnopenedEditor(*main);
        // The view and the users are passed by address and live until this function returns, so
        // BuildTrees has to be finished with them by then.
        const DatabaseGroupView group = Group(pairs, orientation, capability);
        editor->BuildTrees(&group, &users);
        ShowPage(*editor, page);
        return editor;
    }

    // The page is found by its tag, since the kPage constants are tags and not positions on the
    // bar. A failed assertion leaves just this helper, and the calling test goes on.
    static void ShowPage(TfrmDatabase& editor, int page) {
        for (fw::ButtonBarPage* candidate : {editor.bpgProduct, editor.bpgLocation, editor.bpgUser,
                                             editor.bpgLoggerSettings, editor.bpgCorrectiveActions}) {
            if (candidate->Tag() == page) {
                editor.btbDatabase->SetActivePage(candidate);
            }
        }
        ASSERT_EQ(editor.ActivePageTag(), page);
    }

    // Selects a node by its path: "Top" or "Top/Child".
    static fw::TreeNode* Select(fw::TreeView& tree, const std::string& path) {
        // Without a slash, find gives npos and substr returns the whole path. An empty path thus
        // looks up a top node with empty text, which is how the tests reach an unnamed entry.
        const size_t slash = path.find('/');
        fw::TreeNode* node = tree.FindTopNode(path.substr(0, slash));
        if (node != nullptr && slash != std::string::npos) {
            // Direct children are compared by text and the first match wins, so of several unnamed
            // children the topmost is taken.
            fw::TreeNode* child = node->GetFirstChild();
            while (child != nullptr && child->Text() != path.substr(slash + 1)) {
                child = child->GetNextSibling();
            }
            node = child;
        }
        // A path that leads nowhere is reported with its text, and the selection is then set to
        // null, so the command that follows runs without a selected node.
        EXPECT_NE(node, nullptr) << path;
        tree.SetSelected(node);
        return node;
    }

    static void AddCorrectiveActions(TfrmDatabase& editor, const Lines& names) {
        for (const std::string& name : names) {
            editor.trvCorrectiveActions->Add(nullptr, name);
        }
    }

    // The two pair trees hold the same pairs: each child of one tree has exactly one partner in the other
    // (under the top node of its own text, named after its parent) sharing its DatabaseEntry, whose names
    // are those of the two top nodes; every pair is held by one child per tree; the counts are the trees' top
    // nodes.
    static void ExpectMirrored(const TfrmDatabase& editor) {
        // Counts how many child nodes hold each record, keyed by its address, so that two pairs
        // with equal names still count as two.
        std::map<const void*, int> holders;
        // The same walk runs twice with the roles swapped. Going through one tree alone would miss
        // a child left behind in the other.
        for (auto [tree, other, productsOnTop] : {std::tuple{editor.trvProduct, editor.trvLocation, true},
                                                  std::tuple{editor.trvLocation, editor.trvProduct, false}}) {
            for (fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
                if (node->Level() == 0) {
                    // Top nodes must carry no record, since a product or location by itself is not
                    // a pair.
                    EXPECT_EQ(node->Data(), nullptr) << node->Text();
                    continue;
                }
                const auto* entry = static_cast<const DatabaseEntry*>(node->Data());
                // The message names the parent and child, because the record's own names cannot be
                // read when it is null.
                ASSERT_NE(entry, nullptr) << node->Parent()->Text() << "/" << node->Text();
                ++holders[entry];
                // In the product tree the parent's text is the product and the child's the
                // location; in the other tree it is the reverse. A rename that updates the nodes
                // but not the record fails here.
                EXPECT_EQ(productsOnTop ? entry->productName : entry->locationName, node->Parent()->Text());
                EXPECT_EQ(productsOnTop ? entry->locationName : entry->productName, node->Text());
                int partners = 0;
                // Partners are matched by the address of the record, not by text: unnamed entries
                // share the same empty text, so names could not tell them apart.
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
        for (const auto& [entry, count] : holders) {
            // Two holders, together with exactly one partner in the opposite tree, leave one child
            // in each tree.
            EXPECT_EQ(count, 2);
        }
        // The editor's own counters are compared with the trees, so a command that changes nodes
        // without updating its count is caught here.
        EXPECT_EQ(editor.ProductCount(), editor.trvProduct->TopCount());
        EXPECT_EQ(editor.LocationCount(), editor.trvLocation->TopCount());
        EXPECT_EQ(editor.UserCount(), editor.trvUser->TopCount());
    }

    // Default settings of a new pair, as the Options store keeps them.
    void SetDefaults(const std::map<std::string, std::string>& values) {
        // The values are first written to the store and then read back by Load below. Without the
        // reload the main window would go on using the defaults it read earlier.
        for (const auto& [name, value] : values) {
            ASSERT_TRUE(platform::SettingsStore::CurrentUser().WriteValue("Software\\Plexanova\\Kestralogix\\Defaults",
                                                                          name, value));
        }
        main->GetSettings().Load();
    }

    // Reads a check list in its shown order, so that rows and order are compared in one step.
    static Lines ListItems(widgets::TZivCheckList& list) {
        Lines items;
        for (int i = 0; i < list.Count(); ++i) {
            items.push_back(list.Item(i));
        }
        return items;
    }
};

// Delete on the two pair pages, without the question: what goes in both trees, and what stays.
TEST_F(DatabaseEditorItems, DeleteRemovesTheItemFromBothTrees) {
    // The two line lists give the whole of both trees after the delete, so an entry wrongly
    // removed or left behind shows up wherever it is.
    struct Case {
        const char* name;
        int page;
        const char* selected;
        Lines products;
        Lines locations;
    };
    const Case cases[] = {
        {"a product paired with three locations: one child under each of them goes",
         kPageProducts,
         "Milk",
         {"Bread", "Eggs", "\tFridge"},
         {"Freezer", "Fridge", "\tEggs", "Shelf", "Van"}},
        {"the only location of a product: the product stays without children",
         kPageProducts,
         "Eggs/Fridge",
         {"Bread", "Eggs", "Milk", "\tFridge", "\tShelf", "\tVan"},
         {"Freezer", "Fridge", "\tMilk", "Shelf", "\tMilk", "Van", "\tMilk"}},
        {"a product without locations",
         kPageProducts,
         "Bread",
         {"Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf", "\tVan"},
         {"Freezer", "Fridge", "\tEggs", "\tMilk", "Shelf", "\tMilk", "Van", "\tMilk"}},
        {"a location with two products: both pairs go, the products stay",
         kPageLocations,
         "Fridge",
         {"Bread", "Eggs", "Milk", "\tShelf", "\tVan"},
         {"Freezer", "Shelf", "\tMilk", "Van", "\tMilk"}},
        {"the only product of a location: the location stays without children",
         kPageLocations,
         "Van/Milk",
         {"Bread", "Eggs", "\tFridge", "Milk", "\tFridge", "\tShelf"},
         {"Freezer", "Fridge", "\tEggs", "\tMilk", "Shelf", "\tMilk", "Van"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the question switched off no answer needs to be queued, and place.boxes is expected
        // to stay empty.
        main->GetSettings().SetConfirmOnDelete(false);
        TfrmDatabase* editor = DairyEditor(c.page);
        Select(c.page == kPageProducts ? *editor->trvProduct : *editor->trvLocation, c.selected);
        // Cleared just before the command, so that the flag checked afterwards can only have come
        // from the delete.
        editor->SetModified(false);

        // Deleting Milk removes its three pairs from the product tree and one child under each of
        // Fridge, Shelf and Van. Fridge keeps Eggs, and the other two stay as locations without
        // children: a named partner is not deleted along with its pair.
        editor->DeleteSelected();

        EXPECT_EQ(Outline(*editor->trvProduct), c.products);
        EXPECT_EQ(Outline(*editor->trvLocation), c.locations);
        ExpectMirrored(*editor);
        EXPECT_TRUE(editor->Modified());
        EXPECT_TRUE(place.boxes.empty());
        delete editor;
    }
}

// With ConfirmOnDelete the page's question comes first, naming the entry it deletes; only Yes deletes.
TEST_F(DatabaseEditorItems, DeleteAsksThePagesQuestionAndOnlyYesDeletes) {
    struct Case {
        // The question is a resource string chosen by page: both pair pages share one, while users
        // and corrective actions have their own. A pair is named together with its parent, a top
        // node by itself.
        int page;
        uint32_t question;
        const char* named;
    };
    for (const Case c : {Case{kPageProducts, 1841, "\"Van\" under \"Milk\""}, Case{kPageLocations, 1841, "\"Freezer\""},
                         Case{kPageUsers, 1822, "\"Bob\""}, Case{kPageCorrectiveActions, 1824, "\"Discard\""}}) {
        // The No case proves that the tree and the modified flag stay untouched; the Yes case
        // proves that the same setup does delete.
        for (const int answer : {fw::IDNO, fw::IDYES}) {
            SCOPED_TRACE(testing::Message() << "page " << c.page << ", answer " << answer);
            main->GetSettings().SetConfirmOnDelete(true);
            TfrmDatabase* editor = DairyEditor(c.page, {User("Ann", "1111"), User("Bob", "2222")});
            // The pairs of this editor have no corrective actions, so the tree would be empty
            // without this entry.
            AddCorrectiveActions(*editor, {"Discard"});
            fw::TreeView* tree = c.page == kPageProducts    ? editor->trvProduct
                                 : c.page == kPageLocations ? editor->trvLocation
                                 : c.page == kPageUsers     ? editor->trvUser
                                                            : editor->trvCorrectiveActions;
            Select(*tree, c.page == kPageProducts    ? "Milk/Van"
                          : c.page == kPageLocations ? "Freezer"
                          : c.page == kPageUsers     ? "Bob"
                                                     : "Discard");
            const Lines before = Outline(*tree);
            editor->SetModified(false);
            place.boxes.clear();
            // The answer has to be queued before the command, because DeleteSelected asks its
            // question and takes the reply within the same call.
            place.answers.push_back(answer);

            editor->DeleteSelected();

            // Asserted first, since the lines after it read the first box.
            ASSERT_EQ(place.boxes.size(), 1u);
            EXPECT_EQ(place.boxes[0].text, LoadResourceString(c.question) + "\n\n" + c.named);
            EXPECT_EQ(place.boxes[0].caption, LoadResourceString(1901));
            EXPECT_EQ(place.boxes[0].flags, fw::MB_YESNO | fw::MB_ICONQUESTION);
            EXPECT_EQ(editor->Modified(), answer == fw::IDYES);
            // The selected entries have no children: Milk/Van is a pair, Freezer is a location
            // without products, and the other two are single nodes. A delete therefore shortens
            // the outline by exactly one line.
            EXPECT_EQ(Outline(*tree).size(), answer == fw::IDYES ? before.size() - 1 : before.size());
            ExpectMirrored(*editor);
            delete editor;
        }
    }
}

// New product and new process/location by the page and the selection. The new node is unnamed (its text
// empty until the user names it), selected and counted; a new child is a pair whose partner is its parent.
TEST_F(DatabaseEditorItems, NewProductAndLocationFollowThePageAndTheSelection) {
    // Both commands exist on both pair pages, and their effect depends on the level of the
    // selected node: with a child selected, the command for a top node adds another child instead.
    enum Command { kNewProduct, kNewLocation };
    struct Case {
        const char* name;
        int page;
        const char* selected; // "" for none
        Command command;
        Lines products;
        Lines locations;
    };
    const Case cases[] = {
        {"a top product with nothing selected",
         kPageProducts,
         "",
         kNewProduct,
         {"Milk", "\tFridge", "\tShelf", ""},
         {"Fridge", "\tMilk", "Shelf", "\tMilk"}},
        {"a top product after the selected product",
         kPageProducts,
         "Milk",
         kNewProduct,
         {"Milk", "\tFridge", "\tShelf", ""},
         {"Fridge", "\tMilk", "Shelf", "\tMilk"}},
        {"a location under the selected product",
         kPageProducts,
         "Milk",
         kNewLocation,
         {"Milk", "\tFridge", "\tShelf", "\t"},
         {"Fridge", "\tMilk", "Shelf", "\tMilk", "", "\tMilk"}},
        {"a location after the selected location",
         kPageProducts,
         "Milk/Fridge",
         kNewLocation,
         {"Milk", "\tFridge", "\t", "\tShelf"},
         {"Fridge", "\tMilk", "Shelf", "\tMilk", "", "\tMilk"}},
        {"the top-node command with a child selected: a pair after it, partner the parent",
         kPageProducts,
         "Milk/Fridge",
         kNewProduct,
         {"Milk", "\tFridge", "\t", "\tShelf"},
         {"Fridge", "\tMilk", "Shelf", "\tMilk", "", "\tMilk"}},
        {"nothing to add a location under",
         kPageProducts,
         "",
         kNewLocation,
         {"Milk", "\tFridge", "\tShelf"},
         {"Fridge", "\tMilk", "Shelf", "\tMilk"}},
        {"a top location after the selected location",
         kPageLocations,
         "Fridge",
         kNewLocation,
         {"Milk", "\tFridge", "\tShelf"},
         {"Fridge", "\tMilk", "", "Shelf", "\tMilk"}},
        {"a product under the selected location",
         kPageLocations,
         "Shelf",
         kNewProduct,
         {"Milk", "\tFridge", "\tShelf", "", "\tShelf"},
         {"Fridge", "\tMilk", "Shelf", "\tMilk", "\t"}},
        {"no pair items on the users page",
         kPageUsers,
         "",
         kNewProduct,
         {"Milk", "\tFridge", "\tShelf"},
         {"Fridge", "\tMilk", "Shelf", "\tMilk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Manual order in both trees, so that the new node's place shows.
        TfrmDatabase* editor = Editor({P("Milk", "Fridge"), P("Milk", "Shelf")}, c.page);
        // Sorting by text would move an entry with empty text to the top. With sorting off, it
        // stays where the command put it, after the selection or at the end.
        editor->trvProduct->SetSortType(fw::TreeSortType::stNone);
        editor->trvLocation->SetSortType(fw::TreeSortType::stNone);
        // The users page has no pair tree of its own. The product tree stands in for it, and its
        // case selects nothing.
        fw::TreeView* tree = c.page == kPageLocations ? editor->trvLocation : editor->trvProduct;
        if (*c.selected != '\0') {
            Select(*tree, c.selected);
        }
        // The outlines before the command serve twice: to decide whether the case adds something,
        // and as the state that the later delete must restore.
        const Lines products = Outline(*editor->trvProduct);
        const Lines locations = Outline(*editor->trvLocation);
        editor->SetModified(false);

        // A new location under Milk adds an unnamed child there and, in the other tree, an unnamed
        // top node with Milk under it: two trees change through one command.
        c.command == kNewProduct ? editor->NewProduct() : editor->NewLocation();

        EXPECT_EQ(Outline(*editor->trvProduct), c.products);
        EXPECT_EQ(Outline(*editor->trvLocation), c.locations);
        ExpectMirrored(*editor);
        // Derived from the table, so a case that expects no change also expects the modified flag
        // to stay clear.
        const bool added = c.products != products || c.locations != locations;
        EXPECT_EQ(editor->Modified(), added);
        if (added) {
            ASSERT_NE(tree->Selected(), nullptr);
            // The new node must be the selected one, since the delete below acts on the selection.
            EXPECT_EQ(tree->Selected()->Text(), "");
            // Deleted at once (as the name edit does with a never-named entry), it leaves both trees as they were.
            main->GetSettings().SetConfirmOnDelete(false);
            // Deleting the unnamed child also takes away its unnamed partner at the top of the
            // other tree. Leaving it would strand an entry without a name.
            editor->DeleteSelected();
            EXPECT_EQ(Outline(*editor->trvProduct), products);
            EXPECT_EQ(Outline(*editor->trvLocation), locations);
            ExpectMirrored(*editor);
        }
        delete editor;
    }
}

// A run of adds and deletes on both pair pages, some through items left without names (empty texts, several
// of them at once): after every command both trees hold the same pairs and the counts follow the top nodes; the
// pairs still held at the end are freed once with the window.
TEST_F(DatabaseEditorItems, AddsAndDeletesInTurnKeepBothTreesMirrored) {
    enum Command { kNewProduct, kNewLocation, kDelete };
    // The steps run on one editor, each starting from what the last one left, so they cannot be
    // reordered or dropped without reworking the numbers after them.
    struct Step {
        const char* name;
        int page;
        const char* selected; // a path for Select ("" the first unnamed top node)
        Command command;
        bool confirm;
        int products, locations, pairs; // afterwards
    };
    // It starts with 2 products, 2 locations and 3 pairs. The four adds bring this to 4, 4 and 7.
    // Deleting Milk takes 3 pairs, leaving 3, 4 and 4; the unnamed location takes one pair, and
    // Eggs/Fridge another. Fridge then takes the last pair of an unnamed product, which disappears
    // with it: 2, 2 and 1.
    const Step steps[] = {
        {"a location under Milk", kPageProducts, "Milk", kNewLocation, false, 2, 3, 4},
        {"a product under the unnamed location", kPageLocations, "", kNewProduct, false, 3, 3, 5},
        {"a location under the unnamed product", kPageProducts, "", kNewLocation, false, 3, 4, 6},
        {"a product under Fridge", kPageLocations, "Fridge", kNewProduct, false, 4, 4, 7},
        {"Milk with its three locations, asked", kPageProducts, "Milk", kDelete, true, 3, 4, 4},
        {"the first unnamed location", kPageLocations, "", kDelete, false, 3, 3, 3},
        {"the pair Eggs/Fridge, asked", kPageProducts, "Eggs/Fridge", kDelete, true, 3, 3, 2},
        {"Fridge: its partner's unnamed product goes with it", kPageLocations, "Fridge", kDelete, false, 2, 2, 1},
    };
    TfrmDatabase* editor = Editor({P("Milk", "Fridge"), P("Milk", "Shelf"), P("Eggs", "Fridge")});
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The page comes before the selection and the command, because the command looks at the
        // active page to decide which tree it works on.
        ShowPage(*editor, s.page);
        Select(s.page == kPageProducts ? *editor->trvProduct : *editor->trvLocation, s.selected);
        main->GetSettings().SetConfirmOnDelete(s.confirm);
        // Boxes from the previous step are dropped, so the count checked below belongs to this
        // step alone.
        place.boxes.clear();
        if (s.confirm) {
            place.answers.push_back(fw::IDYES);
        }

        s.command == kNewProduct    ? editor->NewProduct()
        : s.command == kNewLocation ? editor->NewLocation()
                                    : editor->DeleteSelected();

        EXPECT_EQ(place.boxes.size(), s.confirm ? 1u : 0u);
        // A new entry is left unnamed as a click on another entry of its tree leaves it (the next New would
        // ask for its name first).
        if (fw::TreeNode* made = editor->NameEditActive() ? editor->EditNode() : nullptr) {
            fw::TreeView& tree = made->Owner();
            // Finds a node other than the new one: the new entry can be first in the sorted tree,
            // and selecting it again would not leave it.
            fw::TreeNode* other = tree.GetFirstNode();
            while (other != nullptr && other == made) {
                other = other->GetNext();
            }
            // Moving the selection away ends the name edit and leaves the text empty. The
            // assertion makes sure of it before the next step begins.
            tree.SetSelected(other);
            ASSERT_FALSE(editor->NameEditActive());
        }
        ExpectMirrored(*editor);
        EXPECT_EQ(editor->ProductCount(), s.products);
        EXPECT_EQ(editor->LocationCount(), s.locations);
        // Pairs are counted as the child nodes of the product tree. One tree is enough, since
        // ExpectMirrored has just shown that the other holds the same ones.
        int pairs = 0;
        for (fw::TreeNode* node = editor->trvProduct->GetFirstNode(); node != nullptr; node = node->GetNext()) {
            pairs += node->Level() > 0 ? 1 : 0;
        }
        EXPECT_EQ(pairs, s.pairs);
    }
    // What remains is one unnamed product paired with one unnamed location, besides Eggs and
    // Shelf, which lost their pairs but kept their names.
    EXPECT_EQ(Outline(*editor->trvProduct), (Lines{"", "\t", "Eggs"}));
    EXPECT_EQ(Outline(*editor->trvLocation), (Lines{"", "\t", "Shelf"}));
    delete editor;
}

// A new pair takes the defaults of the settings and the editor's scale.
TEST_F(DatabaseEditorItems, NewPairTakesTheDefaultsAndTheEditorsScale) {
    // Different values for the two alarms make sure that they are not swapped, and that neither is
    // switched on by itself.
    SetDefaults({{"DefUpperAlarm", "1"}, {"DefLowerAlarm", "0"}, {"DefReadingDelay", "30"}});
    TfrmDatabase* editor = Editor({P("Milk", "")});
    // Limits of 10 to 60 contain the default delay of 30, so it is expected unchanged.
    SetRecordU16(editor->limits_.Data(), 14, 10);
    SetRecordU16(editor->limits_.Data(), 16, 60);
    Select(*editor->trvProduct, "Milk");

    editor->NewLocation();

    ASSERT_NE(editor->trvProduct->Selected(), nullptr);
    // The command selects the new child, and its record is shared with the location tree, so it is
    // read here without taking ownership.
    const auto* entry = static_cast<const DatabaseEntry*>(editor->trvProduct->Selected()->Data());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->productName, "Milk");
    // The product comes from the parent node, while the location stays empty until it is given a
    // name.
    EXPECT_EQ(entry->locationName, "");
    EXPECT_EQ(entry->alarmFlags, kAlarmUpperSpec);
    EXPECT_EQ(entry->readingDelay, 30);
    EXPECT_EQ(entry->scale, editor->Scale());
    // No corrective actions means that the optional has no value, which is not the same as holding
    // an empty list.
    EXPECT_FALSE(entry->correctiveActions.has_value());
    delete editor;
}

// The defaults of a new pair, held to the instrument's limits.
TEST_F(DatabaseEditorItems, InitNewItemSpecsHoldsTheDefaultsToTheLimits) {
    struct Case {
        const char* name;
        const char* upperAlarm;
        const char* lowerAlarm;
        const char* delay;
        uint16_t lowestDelay; // limits record bytes 14 and 16
        uint16_t highestDelay;
        // The flags the entry has before the call. The two alarm bits are set or cleared by the
        // defaults while the rest are carried over: 0x8003 with the upper alarm becomes 0x8003
        // with the lower one.
        uint16_t flagsBefore;
        uint16_t flags;
        // A delay outside the limits becomes the lowest, even when it was too high: 61 with limits
        // of 10 to 60 gives 10, not 60. With both limits at 0 the field's 0 to 255 applies, so 255
        // stays and 256 becomes 0.
        uint16_t readingDelay;
    };
    const Case cases[] = {
        {"both alarms, delay inside the limits", "1", "1", "30", 10, 60, 0, kAlarmLowerSpec | kAlarmUpperSpec, 30},
        {"lower alarm only; other bits carried", "0", "1", "10", 10, 60, 0x8003 | kAlarmUpperSpec,
         0x8003 | kAlarmLowerSpec, 10},
        {"no alarms, delay at the highest limit", "0", "0", "60", 10, 60, kAlarmLowerSpec, 0, 60},
        {"delay below the limits: the lowest", "0", "0", "5", 10, 60, 0, 0, 10},
        {"delay above the limits: the lowest", "0", "0", "61", 10, 60, 0, 0, 10},
        {"no limits in the record: the delay field's range", "0", "0", "255", 0, 0, 0, 0, 255},
        {"no limits, beyond the field's range: its lowest", "0", "0", "256", 0, 0, 0, 0, 0},
    };
    // One editor serves the whole table, since each case writes the defaults and both limits anew.
    TfrmDatabase* editor = Editor({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDefaults({{"DefUpperAlarm", c.upperAlarm}, {"DefLowerAlarm", c.lowerAlarm}, {"DefReadingDelay", c.delay}});
        SetRecordU16(editor->limits_.Data(), 14, c.lowestDelay);
        SetRecordU16(editor->limits_.Data(), 16, c.highestDelay);
        // The entry is a local that never enters a tree, so the window has no part in freeing it.
        DatabaseEntry entry;
        entry.alarmFlags = c.flagsBefore;

        editor->InitNewItemSpecs(entry);

        EXPECT_EQ(entry.alarmFlags, c.flags);
        EXPECT_EQ(entry.readingDelay, c.readingDelay);
        EXPECT_EQ(entry.scale, editor->Scale());
    }
    delete editor;
}

// The default specifications are taken within the instrument's measuring range and held to it beyond.
TEST_F(DatabaseEditorItems, InitNewItemSpecsHoldsTheSpecificationsToTheMeasuringRange) {
    TfrmDatabase* editor = NewEditor();
    ASSERT_TRUE(opened);
    // A new database names no channel: give it one measuring -40 to 150 degrees Celsius, as an instrument's record
    // does.
    uint8_t* channels = static_cast<uint8_t*>(editor->channels_.Data());
    // Bit 0 marks channel 0 as present. Its block starts at 68, where the 1 stands for Celsius,
    // and the low and high ends of its range follow 58 and 66 bytes further on.
    SetRecordU16(channels, 6, 1);
    SetRecordU16(channels, 68, 1);
    const double range[2] = {-40.0, 150.0};
    std::memcpy(channels + 68 + 58, &range[0], sizeof(double));
    std::memcpy(channels + 68 + 66, &range[1], sizeof(double));
    // This call turns the channel record into SpecLow and SpecHigh. Without it, the range written
    // above would not reach the editor.
    editor->ShowDeviceSettings();
    // Taken from the editor instead of repeating -40 and 150, so the cases below hold in whatever
    // scale the editor uses.
    const double low = editor->SpecLow();
    const double high = editor->SpecHigh();
    ASSERT_LT(low, high);
    struct Case {
        double lower;
        double upper;
        double expectedLower;
        double expectedUpper;
    };
    // Each specification is held to the range separately. With both above it, both become the high
    // end, and with both below, the low end, so the two may end up equal.
    for (const Case c : {Case{2.5, 8.0, 2.5, 8.0}, Case{low - 10, high + 10, low, high},
                         Case{high + 1, high + 2, high, high}, Case{low - 2, low - 1, low, low}}) {
        SCOPED_TRACE(testing::Message() << c.lower << " .. " << c.upper);
        char lower[32];
        char upper[32];
        // The settings store keeps text, so the numbers are written with one decimal, as the
        // specification fields show them.
        std::snprintf(lower, sizeof lower, "%.1f", c.lower);
        std::snprintf(upper, sizeof upper, "%.1f", c.upper);
        SetDefaults({{"DefLowerSpec", lower}, {"DefUpperSpec", upper}});
        DatabaseEntry entry;

        editor->InitNewItemSpecs(entry);

        EXPECT_FLOAT_EQ(entry.lowerSpec, static_cast<float>(c.expectedLower));
        EXPECT_FLOAT_EQ(entry.upperSpec, static_cast<float>(c.expectedUpper));
        // The value is kept as a double but must already be rounded to single precision: going to
        // float and back may not change it.
        EXPECT_EQ(entry.lowerSpec, static_cast<double>(static_cast<float>(entry.lowerSpec)));
    }
}

// Users: a new one after the selection with the new-user number, and deleting it.
TEST_F(DatabaseEditorItems, NewUserAfterTheSelectionAndDeleteUser) {
    main->GetSettings().SetConfirmOnDelete(false);
    TfrmDatabase* editor = Editor({}, kPageUsers, 0, 3, {User("Ann", "1111"), User("Bob", "2222")});
    // With sorting off, the new user's place after the selected Ann can be seen. Sorted by text,
    // the empty name would come first.
    editor->trvUser->SetSortType(fw::TreeSortType::stNone);
    Select(*editor->trvUser, "Ann");
    editor->SetModified(false);

    editor->NewUser();

    EXPECT_EQ(Outline(*editor->trvUser), (Lines{"Ann", "", "Bob"}));
    ASSERT_NE(editor->trvUser->Selected(), nullptr);
    const auto* user = static_cast<const DatabaseUser*>(editor->trvUser->Selected()->Data());
    ASSERT_NE(user, nullptr);
    // A user made in the editor carries this constant as its number, and the name, PIN code and
    // password start empty.
    EXPECT_EQ(user->userNumber, kNewUserNumber);
    EXPECT_EQ(user->second, 0);
    EXPECT_EQ(user->name, "");
    EXPECT_EQ(user->pinCode, "");
    EXPECT_EQ(user->password, "");
    EXPECT_EQ(editor->UserCount(), 3);
    EXPECT_TRUE(editor->Modified());

    Select(*editor->trvUser, "Ann");
    // Ann is deleted, not the new user, so the unnamed entry is shown to survive a delete beside
    // it.
    editor->DeleteSelected();
    EXPECT_EQ(Outline(*editor->trvUser), (Lines{"", "Bob"}));
    EXPECT_EQ(editor->UserCount(), 2);
    ExpectMirrored(*editor);

    // Not on another page.
    ShowPage(*editor, kPageProducts);
    // On another page the command does nothing, so the count stays at 2.
    editor->NewUser();
    EXPECT_EQ(editor->UserCount(), 2);
    delete editor;
}

// Corrective actions: a new one on its page only; a deleted one leaves every pair and both check lists.
TEST_F(DatabaseEditorItems, CorrectiveActionsNewAndDelete) {
    main->GetSettings().SetConfirmOnDelete(false);
    // The loading collects the corrective actions of the pairs into their tree.
    TfrmDatabase* editor =
        Editor({P("Milk", "Fridge", {"Discard", "Re-cook"}), P("Eggs", "Fridge", {"Discard"})}, kPageCorrectiveActions);
    // Discard is used by two pairs but listed once: the tree holds distinct names.
    ASSERT_EQ(Outline(*editor->trvCorrectiveActions), (Lines{"Discard", "Re-cook"}));
    // The check lists of both pair pages are filled from the tree by this call. The later deletes
    // are expected to keep them up to date without another one.
    editor->FillCorrectiveActionList();
    EXPECT_EQ(ListItems(*editor->lcbProductCorrectiveActions), (Lines{"Discard", "Re-cook"}));
    EXPECT_EQ(ListItems(*editor->lcbLocationCorrectiveActions), (Lines{"Discard", "Re-cook"}));
    editor->SetModified(false);

    editor->NewCorrectiveAction();
    // The tree is still sorted here, so the unnamed entry stands first.
    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (Lines{"", "Discard", "Re-cook"}));
    ASSERT_NE(editor->trvCorrectiveActions->Selected(), nullptr);
    EXPECT_EQ(editor->trvCorrectiveActions->Selected()->Text(), "");
    EXPECT_TRUE(editor->Modified());
    // The new action is still selected, so this removes it again and leaves the two named ones for
    // the next part.
    editor->DeleteSelected();

    Select(*editor->trvCorrectiveActions, "Discard");
    editor->DeleteSelected();

    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (Lines{"Re-cook"}));
    EXPECT_EQ(ListItems(*editor->lcbProductCorrectiveActions), (Lines{"Re-cook"}));
    EXPECT_EQ(ListItems(*editor->lcbLocationCorrectiveActions), (Lines{"Re-cook"}));
    // The walk visits top nodes as well, which carry no record and are skipped by the test for
    // null.
    for (fw::TreeNode* node = editor->trvProduct->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (const auto* entry = static_cast<const DatabaseEntry*>(node->Data())) {
            EXPECT_FALSE(PairHasCorrectiveAction(*entry, "Discard")) << entry->productName;
        }
    }
    const auto* milk =
        static_cast<const DatabaseEntry*>(editor->trvProduct->FindTopNode("Milk")->GetFirstChild()->Data());
    // Deleting one action must take just that name from a pair: Milk had both and keeps the other.
    EXPECT_TRUE(PairHasCorrectiveAction(*milk, "Re-cook"));

    // Not on another page.
    ShowPage(*editor, kPageProducts);
    editor->NewCorrectiveAction();
    EXPECT_EQ(Outline(*editor->trvCorrectiveActions), (Lines{"Re-cook"}));
    delete editor;
}

// The manual-order boxes, the trees' sort types and the Up/Down buttons for each orientation and order.
TEST_F(DatabaseEditorItems, SortOrderAndUpDownButtons) {
    using fw::TreeSortType;
    // The orientation says which tree leads and whether the order is manual; the capability says
    // whether the instrument supports manual order at all, 3 in these cases meaning yes and 1 no.
    struct Case {
        const char* name;
        uint32_t capability;
        bool locationFirst;
        bool manual;
        const char* selectedProduct; // "" for none
        bool boxesEnabled;
        TreeSortType productSort;
        TreeSortType locationSort;
        // Up needs a sibling before the selected node and Down one after it. Milk, first of two,
        // can only go down; Eggs, the last, can only go up; Shelf, between Van and Fridge, can do
        // both.
        bool productUp, productDown;
        Lines products; // the product tree's order afterwards
    };
    // The product tree as built: Milk, Eggs (manual order keeps it), Eggs, Milk (sorted).
    const Case cases[] = {
        {"no manual ordering in the instrument",
         1,
         false,
         true,
         "Milk",
         false,
         TreeSortType::stText,
         TreeSortType::stText,
         false,
         false,
         {"Eggs", "Milk"}},
        {"manual order off",
         3,
         false,
         false,
         "Milk",
         true,
         TreeSortType::stText,
         TreeSortType::stText,
         false,
         false,
         {"Eggs", "Milk"}},
        {"manual order, product first, first product",
         3,
         false,
         true,
         "Milk",
         true,
         TreeSortType::stNone,
         TreeSortType::stText,
         false,
         true,
         {"Milk", "Eggs"}},
        {"manual order, product first, last product",
         3,
         false,
         true,
         "Eggs",
         true,
         TreeSortType::stNone,
         TreeSortType::stText,
         true,
         false,
         {"Milk", "Eggs"}},
        {"manual order, product first, a middle child has both",
         3,
         false,
         true,
         "Milk/Shelf",
         true,
         TreeSortType::stNone,
         TreeSortType::stText,
         true,
         true,
         {"Milk", "Eggs"}},
        {"manual order, product first, nothing selected",
         3,
         false,
         true,
         "",
         true,
         TreeSortType::stNone,
         TreeSortType::stText,
         false,
         false,
         {"Milk", "Eggs"}},
        {"manual order, location first: the product tree is sorted",
         3,
         true,
         true,
         "Eggs",
         true,
         TreeSortType::stText,
         TreeSortType::stNone,
         false,
         false,
         {"Eggs", "Milk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two flags are combined independently, so manual order can be asked for even in the
        // case where the instrument does not offer it.
        const uint32_t orientation =
            (c.locationFirst ? kDatabaseLocationFirst : 0u) | (c.manual ? kDatabaseManualOrder : 0u);
        TfrmDatabase* editor = Editor({P("Milk", "Van"), P("Milk", "Shelf"), P("Milk", "Fridge"), P("Eggs", "Fridge")},
                                      kPageProducts, orientation, c.capability);
        if (*c.selectedProduct != '\0') {
            Select(*editor->trvProduct, c.selectedProduct);
        } else {
            // Cleared explicitly, so that the case does not depend on what building the trees may
            // have selected.
            editor->trvProduct->SetSelected(nullptr);
        }
        // Shelf is a middle location in either order (Van, Shelf, Fridge as built; Fridge, Shelf, Van sorted).
        Select(*editor->trvLocation, "Shelf");

        // Applied after the selections, as the state of the Up and Down buttons depends on which
        // node is selected.
        editor->ApplySortOrder(c.manual);

        EXPECT_EQ(editor->cbxProductManualOrder->Enabled(), c.boxesEnabled);
        EXPECT_EQ(editor->cbxLocationManualOrder->Enabled(), c.boxesEnabled);
        // A wish for manual order counts only if the instrument supports it: with capability 1 the
        // request is dropped and both trees stay sorted.
        EXPECT_EQ(editor->ManualOrder(), c.boxesEnabled && c.manual);
        if (c.boxesEnabled) {
            EXPECT_EQ(editor->cbxProductManualOrder->Checked(), c.manual);
            EXPECT_EQ(editor->cbxLocationManualOrder->Checked(), c.manual);
        }
        // Manual order frees just the leading tree from sorting. The other one remains sorted by
        // text even then.
        EXPECT_EQ(editor->trvProduct->SortType(), c.productSort);
        EXPECT_EQ(editor->trvLocation->SortType(), c.locationSort);
        EXPECT_EQ(editor->btnProductUp->Enabled(), c.productUp);
        EXPECT_EQ(editor->btnProductDown->Enabled(), c.productDown);
        // The location tree's buttons follow only when it leads.
        const bool locationMoves = c.capability == 3 && c.manual && c.locationFirst;
        // Shelf has a neighbour on both sides, so its two buttons always agree, and one boolean
        // covers them.
        EXPECT_EQ(editor->btnLocationUp->Enabled(), locationMoves);
        EXPECT_EQ(editor->btnLocationDown->Enabled(), locationMoves);
        Lines tops;
        // Only top nodes are collected, because the table gives the order of the products and
        // leaves out their locations.
        for (int i = 0; i < editor->trvProduct->TopCount(); ++i) {
            tops.push_back(editor->trvProduct->TopItem(i)->Text());
        }
        EXPECT_EQ(tops, c.products);
        delete editor;
    }
}

} // namespace
} // namespace kx::app
