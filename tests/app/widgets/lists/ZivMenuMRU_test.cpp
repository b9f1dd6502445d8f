// The recent-files menu list on a real form's menu bar offscreen: the entries as the bar's real actions
// (accelerators, stripped paths, shortened paths, places in the menu), entries chosen through those actions
// moving, removing or keeping themselves, the split style with its separator, refused calls, and the list kept
// through the registry store in the real settings file of a scratch folder and loaded again by a new form.
#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/lists/ZivMenuMRU.h"
#include "app/widgets/storage/ZivStores.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Menus.h"
#include "framework/SystemMetrics.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

constexpr const char* kKeyName = "Software\\Kestralogix\\MenuTests";
// The list keeps its entries under the store's key name, in a section made of the form's name, the
// list's name and "Items" joined by dots. MenuForm sets the names "MainForm" and "mru"; a change
// there must be repeated here, or the tests that read and write the settings file directly look in
// the wrong section.
const std::string kSectionKey = std::string(kKeyName) + "\\MainForm.mru.Items";

// Options are bits joined with |, and 0 gives plain captions with no separator. A new list has
// both the accelerator and the separator bit set, which is why tests that set no options expect
// "&1 " and "-".
constexpr TZivMRUOptions kAccelerators = MRUOptionBit(TZivMRUOption::moAddAccelerators);
constexpr TZivMRUOptions kStripPath = MRUOptionBit(TZivMRUOption::moStripPath);
constexpr TZivMRUOptions kSeparator = MRUOptionBit(TZivMRUOption::moAddSeparator);

// A main form with "&File" (Open, a separator, Exit) and "&Help" on its bar, a registry store and the list,
// built the way a program loads a form. Prepare runs while the form is loading.
struct MenuForm {
    // The menu item and the store are assigned before prepare runs, so prepare can replace either
    // one. Style, capacity and anchor belong in prepare when stored entries matter: a list with a
    // store has read them by the time the constructor returns.
    explicit MenuForm(const std::function<void(MenuForm&)>& prepare = {}) {
        form = std::make_unique<fw::Form>(nullptr);
        form->BeginLoading();
        form->SetName("MainForm");
        form->SetBounds(30, 40, 320, 240);
        menu = fw::Create<fw::MainMenu>(form.get());
        file = Item("&File", &menu->Items());
        Item("&Open", file);
        Item("-", file);
        exit = Item("E&xit", file);
        Item("&Help", &menu->Items());
        form->SetMenu(menu);
        store = fw::Create<TZivRegistryStore>(form.get());
        store->SetKeyName(kKeyName);
        mru = fw::Create<TZivMenuMRU>(form.get());
        mru->SetName("mru");
        mru->SetMenuItem(file);
        mru->SetStore(store);
        if (prepare) {
            prepare(*this);
        }
        form->EndLoading();
        form->Show();
        fw::ProcessMessages();
    }

    // Appends to the parent, so the order of the calls is the order in the menu. The caption "-"
    // makes a separator.
    fw::MenuItem* Item(const std::string& caption, fw::MenuItem* parent) {
        auto* item = fw::Create<fw::MenuItem>(form.get());
        item->SetCaption(caption);
        parent->Add(item);
        return item;
    }

    // What the "&File" menu of the real bar shows, once the bar has caught up with the changes.
    std::vector<std::string> FileMenu() {
        fw::ProcessMessages();
        std::vector<std::string> shown;
        auto* bar = fw::qt::PeerOf(form->Handle())->findChild<QMenuBar*>();
        // The front action is "&File" because the constructor adds it to the bar before "&Help".
        // Separators are reported as "-" so that one list of texts can describe the whole menu.
        for (const QAction* action : bar->actions().front()->menu()->actions()) {
            shown.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        return shown;
    }

    // Chooses the File menu's action with that text as a user would, and lets its click run.
    void Choose(const std::string& text) {
        fw::ProcessMessages();
        auto* bar = fw::qt::PeerOf(form->Handle())->findChild<QMenuBar*>();
        for (QAction* action : bar->actions().front()->menu()->actions()) {
            if (action->text().toStdString() == text) {
                action->trigger();
                fw::ProcessMessages();
                // Leaves the loop at once: the click may have moved or removed entries, so the
                // other action pointers in this list may no longer be valid.
                return;
            }
        }
        // A missing text is a failure that does not stop the test, so the checks after it still
        // run against an unchanged menu.
        ADD_FAILURE() << "no action " << text;
    }

    // The form owns everything created on it, and the pointers below only refer to it. Letting the
    // form go also frees the list, which then saves its entries to its store.
    std::unique_ptr<fw::Form> form;
    fw::MainMenu* menu = nullptr;
    fw::MenuItem* file = nullptr;
    fw::MenuItem* exit = nullptr;
    TZivRegistryStore* store = nullptr;
    TZivMenuMRU* mru = nullptr;
};

using Texts = std::vector<std::string>;

// The raw strings of the list, without accelerators or shortening. In a split list this includes
// the "-" between the groups, which GetCount leaves out.
Texts Entries(const TZivMenuMRU& mru) {
    Texts out;
    for (int i = 0; i < mru.Items().Count(); ++i) {
        out.push_back(mru.Items().Strings(i));
    }
    return out;
}

class ZivMenuMRUTest : public ::testing::Test {
protected:
    // Made before the test body and freed after it, so that forms local to a test, which save as
    // they go, still write to the scratch settings.
    test::ScratchSettings settings;
};

TEST_F(ZivMenuMRUTest, AddKeepsTheMostRecentFirstWithoutDuplicates) {
    MenuForm f([](MenuForm& m) { m.mru->SetAnchorItem(m.exit); });
    TZivMenuMRU& mru = *f.mru;
    // Added oldest first, because each new entry goes to the top. The four names also fill the
    // list: four is the capacity when none is set.
    for (const char* name : {"d.txt", "c.txt", "b.txt", "a.txt"}) {
        mru.Add(name);
    }
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "&1 a.txt", "&2 b.txt", "&3 c.txt", "&4 d.txt", "-", "E&xit"}));

    mru.Add("B.TXT"); // the second entry in other letters: moved up as newly given
    EXPECT_EQ(Entries(mru), (Texts{"B.TXT", "a.txt", "c.txt", "d.txt"}));
    mru.Add("b.txt"); // the first one again: nothing changes
    EXPECT_EQ(Entries(mru), (Texts{"B.TXT", "a.txt", "c.txt", "d.txt"}));
    mru.Add("e.txt"); // a fifth: the oldest drops off
    EXPECT_EQ(Entries(mru), (Texts{"e.txt", "B.TXT", "a.txt", "c.txt"}));
    EXPECT_EQ(mru.GetCount(), 4);
    // Remove ignores letter case as Add does, so "A.txt" takes out "a.txt". The entries behind it
    // are numbered anew: "c.txt" goes from 4 to 3.
    mru.Remove("A.txt");
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "&1 e.txt", "&2 B.TXT", "&3 c.txt", "-", "E&xit"}));

    // Fewer places keep the newest; Clear leaves the menu as it was.
    mru.SetMaxItems(0);
    mru.SetMaxItems(2);
    // Both entries are still here after the capacity of 0 set just before, so that value did not
    // trim the list to nothing. Going to 2 then drops only "c.txt", the oldest.
    EXPECT_EQ(Entries(mru), (Texts{"e.txt", "B.TXT"}));
    mru.Clear();
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "E&xit"}));
}

TEST_F(ZivMenuMRUTest, CaptionsCarryAcceleratorsStrippedAndShortenedPaths) {
    MenuForm f([](MenuForm& m) { m.mru->SetAddPosition(TZivMRUAddPosition::apBottom); });
    TZivMenuMRU& mru = *f.mru;
    mru.SetMaxItems(40);
    // Counting down puts file1 on top, so entry n of the list is "file" followed by n.
    for (int n = 40; n >= 1; --n) {
        mru.Add("file" + std::to_string(n));
    }
    const Texts shown = f.FileMenu();
    ASSERT_EQ(shown.size(), 44u); // Open, -, Exit, - and the 40 entries
    // Entries 1 to 9 get their digit and 10 to 35 the letters A to Z (10 is A, 10 + 25 = 35 is Z).
    // From 36 on there is no key left and the caption is the bare text. The cases sit on both
    // sides of each change.
    const std::vector<std::pair<int, std::string>> cases{{1, "&1 file1"},   {9, "&9 file9"}, {10, "&A file10"},
                                                         {35, "&Z file35"}, {36, "file36"},  {40, "file40"}};
    for (const auto& [n, caption] : cases) {
        // Open, the separator, Exit and the list's own separator take indexes 0 to 3, so entry 1
        // is at 4 = 3 + 1.
        EXPECT_EQ(shown[3 + n], caption) << "entry " << n;
    }

    mru.SetMaxItems(2);
    // Leaving out the separator bit puts the entries directly after Exit. Of the 40 entries file1
    // and file2 remain after the trim, and the path added next pushes out file2.
    mru.SetOptions(kAccelerators | kStripPath);
    mru.Add("/home/ann/reports/2024/june.kxr");
    std::vector<std::string> clicked;
    mru.OnClick = [&](fw::Object* sender, const std::string& text, TZivMRUClickAction&) {
        EXPECT_EQ(sender, &mru);
        clicked.push_back(text);
    };
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "E&xit", "&1 june.kxr", "&2 file1"}));
    f.Choose("&1 june.kxr");
    EXPECT_EQ(clicked, (Texts{"/home/ann/reports/2024/june.kxr"})) << "the click reports the whole entry";

    // A width shortens the path in the middle, measured in the menu font.
    const std::string path = "/home/ann/a rather long folder name/another long folder/readings.kxr";
    const QFontMetrics metrics(fw::qt::ToQFont(fw::MenuFont()));
    // Half of the full width forces a shortening whatever font the machine uses.
    const int width = metrics.horizontalAdvance(QString::fromStdString(path)) / 2;
    // No options, so the caption is the path alone and can be compared with PathEllipsis. Without
    // the separator the first entry is at index 3, right after Exit.
    mru.SetOptions(0);
    mru.SetMaxMenuWidth(width);
    mru.Add(path);
    const std::string caption = f.FileMenu()[3];
    EXPECT_EQ(caption, PathEllipsis(path, width));
    EXPECT_NE(caption, path);
    EXPECT_NE(caption.find("..."), std::string::npos);
    // "readings.kxr" has 12 characters: the file name must survive whole at the end, and only the
    // folders in front of it may be cut.
    EXPECT_EQ(caption.substr(caption.size() - 12), "readings.kxr");
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(caption)), width);
}

TEST_F(ZivMenuMRUTest, PlacesInTheMenuWithAndWithoutTheSeparator) {
    struct Case {
        const char* name;
        TZivMRUAddPosition position;
        bool anchored;
        TZivMRUOptions options;
        Texts shown;
    };
    const std::vector<Case> cases{
        {"before the anchor",
         TZivMRUAddPosition::apAnchor,
         true,
         kAccelerators | kSeparator,
         {"&Open", "-", "&1 a", "&2 b", "-", "E&xit"}},
        {"anchor unset: at the top",
         TZivMRUAddPosition::apAnchor,
         false,
         kAccelerators | kSeparator,
         {"&1 a", "&2 b", "-", "&Open", "-", "E&xit"}},
        {"top",
         TZivMRUAddPosition::apTop,
         true,
         kAccelerators | kSeparator,
         {"&1 a", "&2 b", "-", "&Open", "-", "E&xit"}},
        {"bottom",
         TZivMRUAddPosition::apBottom,
         true,
         kAccelerators | kSeparator,
         {"&Open", "-", "E&xit", "-", "&1 a", "&2 b"}},
        {"bottom without separator",
         TZivMRUAddPosition::apBottom,
         true,
         kAccelerators,
         {"&Open", "-", "E&xit", "&1 a", "&2 b"}},
        {"plain captions", TZivMRUAddPosition::apTop, false, 0, {"a", "b", "&Open", "-", "E&xit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuForm f([&](MenuForm& m) {
            m.mru->SetAddPosition(c.position);
            // The anchor is set after the position and must not change it here: "top" and "bottom"
            // have an anchor and still list at their own ends. On a form being designed, setting
            // an anchor does switch the position to apAnchor.
            m.mru->SetAnchorItem(c.anchored ? m.exit : nullptr);
            m.mru->SetOptions(c.options);
        });
        f.mru->Add("b");
        f.mru->Add("a");
        EXPECT_EQ(f.FileMenu(), c.shown);
        // Hiding takes out the entries together with their separator, and showing brings both back
        // in the same places.
        f.mru->SetVisible(false);
        EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "E&xit"}));
        f.mru->SetVisible(true);
        f.mru->SetEnabled(false);
        f.mru->SetHint("Open again");
        EXPECT_EQ(f.FileMenu(), c.shown);
        // The generated items are named after the list and know their entries' places.
        auto* second = dynamic_cast<fw::MenuItem*>(f.mru->FindComponent("ZivMRUmru2"));
        // The name is "ZivMRU", the list's name and a number from 1, while Tag holds the index
        // from 0: "ZivMRUmru2" is the second entry and has Tag 1. The items are found through the
        // list, not through the form.
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->Tag(), 1);
        EXPECT_FALSE(second->Enabled());
        EXPECT_EQ(second->Hint(), "Open again");
        // The separator item exists just when its option is set, not as a hidden item.
        EXPECT_EQ(f.mru->FindComponent("ZivMRUmruSeparator") != nullptr, (c.options & kSeparator) != 0);
    }
}

TEST_F(ZivMenuMRUTest, ChosenEntryMovesUpGoesOrStaysAsTheHandlerSays) {
    struct Case {
        TZivMRUClickAction action;
        Texts after;
    };
    const std::vector<Case> cases{
        {TZivMRUClickAction::caMoveToTop, {"c", "a", "b"}},
        {TZivMRUClickAction::caRemove, {"a", "b"}},
        {TZivMRUClickAction::caNoAction, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        MenuForm f([](MenuForm& m) { m.mru->SetAddPosition(TZivMRUAddPosition::apBottom); });
        for (const char* entry : {"c", "b", "a"}) {
            f.mru->Add(entry);
        }
        Texts clicked;
        f.mru->OnClick = [&](fw::Object*, const std::string& text, TZivMRUClickAction& action) {
            EXPECT_EQ(action, TZivMRUClickAction::caMoveToTop) << "the action starts as moving to the top";
            clicked.push_back(text);
            // The handler answers through the reference: what it leaves in action decides what
            // happens to the entry after it returns. A handler that does not touch it gets the
            // move to the top.
            action = c.action;
        };
        f.Choose("&3 c");
        EXPECT_EQ(clicked, (Texts{"c"}));
        EXPECT_EQ(Entries(*f.mru), c.after);
        // The list is at the bottom with its default options, so its own separator comes first.
        // The numbers follow the new order, so "c" goes from "&3" to "&1" when it is moved up.
        Texts shown{"&Open", "-", "E&xit", "-"};
        for (size_t i = 0; i < c.after.size(); ++i) {
            shown.push_back("&" + std::to_string(i + 1) + " " + c.after[i]);
        }
        EXPECT_EQ(f.FileMenu(), shown);
    }
}

TEST_F(ZivMenuMRUTest, SplitListKeepsTwoGroupsDividedByTheSeparator) {
    MenuForm f([](MenuForm& m) {
        m.mru->SetStyle(TZivMRUStyle::msSplit);
        // In the split style the capacity counts for each group: 2 here means up to four entries,
        // plus the separator between the groups.
        m.mru->SetMaxItems(2);
        m.mru->SetAnchorItem(m.exit);
    });
    TZivMenuMRU& mru = *f.mru;
    EXPECT_EQ(mru.Options(), kAccelerators) << "the split style has no separator item of its own";
    mru.AddSplit("b1", TZivMRUAddPosition::apBottom);
    mru.AddSplit("t1", TZivMRUAddPosition::apTop);
    // The separator comes with the second group to be used, whichever that is. The top group
    // stands above it although its entry was added later.
    EXPECT_EQ(Entries(mru), (Texts{"t1", "-", "b1"}));
    // The bottom group keeps two entries also while the top group holds fewer.
    mru.AddSplit("b2", TZivMRUAddPosition::apBottom);
    mru.AddSplit("b3", TZivMRUAddPosition::apBottom);
    // The bottom group received b1, b2 and b3 and has two places, so b1 is gone. The free place in
    // the top group is not lent to it.
    EXPECT_EQ(Entries(mru), (Texts{"t1", "-", "b3", "b2"}));
    for (const char* entry : {"t2", "t3"}) {
        mru.AddSplit(entry, TZivMRUAddPosition::apTop);
    }
    EXPECT_EQ(Entries(mru), (Texts{"t3", "t2", "-", "b3", "b2"}));
    // Five strings, but the separator is no entry.
    EXPECT_EQ(mru.GetCount(), 4);
    // The numbers run on across the separator, so the first bottom entry is "&3". No further
    // separator stands between the list and Exit.
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "&1 t3", "&2 t2", "-", "&3 b3", "&4 b2", "E&xit"}));

    // A chosen entry moves to the top of its own group.
    f.Choose("&4 b2");
    // b2 passes b3 but not the separator, so the top group stays as it was.
    EXPECT_EQ(Entries(mru), (Texts{"t3", "t2", "-", "b2", "b3"}));
    f.Choose("&2 t2");
    EXPECT_EQ(Entries(mru), (Texts{"t2", "t3", "-", "b2", "b3"}));
    // Fewer places trim each group.
    mru.SetMaxItems(1);
    EXPECT_EQ(Entries(mru), (Texts{"t2", "-", "b2"}));

    // Top entries added first get the separator once the bottom group is used.
    mru.Clear();
    mru.AddSplit("t1", TZivMRUAddPosition::apTop);
    mru.AddSplit("t2", TZivMRUAddPosition::apTop);
    EXPECT_EQ(Entries(mru), (Texts{"t2"})) << "one place";
    mru.AddSplit("b1", TZivMRUAddPosition::apBottom);
    EXPECT_EQ(Entries(mru), (Texts{"t2", "-", "b1"}));
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "&1 t2", "-", "&2 b1", "E&xit"}));

    // Both groups used, then the list emptied behind its back: a lone new entry counts, no separator being there.
    mru.Items().Clear();
    mru.AddSplit("x", TZivMRUAddPosition::apTop);
    EXPECT_EQ(Entries(mru), (Texts{"x"}));
    // The count does not take off a separator merely because both groups were once used; otherwise
    // this single entry would count as 0.
    EXPECT_EQ(mru.GetCount(), 1);

    // With only the bottom group used, a chosen entry moves up within it: no separator comes.
    mru.Clear();
    mru.SetMaxItems(2);
    mru.AddSplit("b2", TZivMRUAddPosition::apBottom);
    mru.AddSplit("b1", TZivMRUAddPosition::apBottom);
    f.Choose("&2 b2");
    EXPECT_EQ(Entries(mru), (Texts{"b2", "b1"}));
}

TEST_F(ZivMenuMRUTest, EntriesLeaveTheMenuItemGivenUpAndGoWithAFreedOne) {
    MenuForm f([](MenuForm& m) { m.mru->SetAnchorItem(m.exit); });
    TZivMenuMRU& mru = *f.mru;
    mru.Add("b");
    mru.Add("a");
    fw::MenuItem* help = f.menu->Items().Items(1);
    // The generated items move to "&Help". Exit is not one of its items, so the anchor is cleared.
    mru.SetMenuItem(help);
    EXPECT_EQ(mru.AnchorItem(), nullptr) << "the anchor is no item of the new menu item";
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "E&xit"}));
    // Two entries and the list's separator.
    ASSERT_EQ(help->Count(), 3);
    EXPECT_EQ(help->Items(0)->Caption(), "&1 a");
    EXPECT_EQ(help->Items(2)->Caption(), "-");

    mru.SetMenuItem(f.file);
    EXPECT_EQ(help->Count(), 0);
    // Returning to "&File" does not bring the anchor back, and without one the entries go to the
    // top instead of before Exit.
    EXPECT_EQ(f.FileMenu(), (Texts{"&1 a", "&2 b", "-", "&Open", "-", "E&xit"}));
    // No menu item: the entries leave the menu, the list keeps them.
    mru.SetMenuItem(nullptr);
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "E&xit"}));
    EXPECT_EQ(Entries(mru), (Texts{"a", "b"}));

    // A menu item freed under the list takes the list's items with it.
    mru.SetMenuItem(help);
    ASSERT_EQ(help->Count(), 3);
    delete help;
    EXPECT_EQ(mru.MenuItem(), nullptr);
    // The generated items died with the menu item, and the list must have dropped them too, or the
    // next Add would work on freed items.
    EXPECT_EQ(mru.FindComponent("ZivMRUmru1"), nullptr);
    // A normal list accepts entries without a menu item; AddSplit refuses in the same situation.
    mru.Add("c");
    EXPECT_EQ(Entries(mru), (Texts{"c", "a", "b"}));
}

TEST_F(ZivMenuMRUTest, TwoListsShareAMenuItemWithoutTakingEachOthersItems) {
    MenuForm f;
    // "mru2" begins with "mru": its items' names begin with those of the first list's.
    auto* other = fw::Create<TZivMenuMRU>(f.form.get());
    // The second entry of "mru" is named "ZivMRUmru2", and the first one of "mru2" is
    // "ZivMRUmru21". A list that recognised its items by the beginning of their names would take
    // the other's.
    other->SetName("mru2");
    other->SetOptions(0);
    other->SetAddPosition(TZivMRUAddPosition::apBottom);
    other->SetMenuItem(f.file);
    other->Add("other");
    f.mru->Add("mine");
    EXPECT_EQ(f.FileMenu(), (Texts{"&1 mine", "-", "&Open", "-", "E&xit", "other"}));
    // Clearing removes the first list's entry and separator but must leave "other" in the menu.
    f.mru->Clear();
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "E&xit", "other"}));
}

TEST_F(ZivMenuMRUTest, FailureWhileSavingOnTheWayOutGoesToTheExceptionHandler) {
    MenuForm f;
    auto* failing = fw::Create<TZivVirtualStore>(f.form.get());
    int opened = 0;
    // Opening counts up and closing counts down, so 0 at the end means that each opening was
    // matched by a closing, even though the write in between throws.
    failing->OnOpenStore = [&](fw::Object*) { ++opened; };
    failing->OnCloseStore = [&](fw::Object*) { --opened; };
    failing->OnWriteString = [](const std::string&, const std::string&, const std::string&) {
        throw fw::EInvalidOperation("the disk is full");
    };
    f.mru->SetStore(failing);
    f.mru->Add("a");
    std::vector<std::string> errors;
    const fw::ExceptionHandler previous =
        fw::SetExceptionHandler([&](fw::Object*, const std::exception& error) { errors.push_back(error.what()); });
    // Freeing the list saves it, and the first write throws. The error must end up in the handler,
    // because an exception leaving a destructor would end the program. The handler is therefore
    // installed before the delete and the previous one restored right after it.
    delete f.mru;
    fw::SetExceptionHandler(previous);
    EXPECT_EQ(errors, (Texts{"the disk is full"}));
    EXPECT_EQ(opened, 0) << "the store is closed again";
    EXPECT_EQ(f.FileMenu(), (Texts{"&Open", "-", "E&xit"}));
}

TEST_F(ZivMenuMRUTest, RefusedCallsRaiseTheListsErrorAndChangeNothing) {
    MenuForm f;
    TZivMenuMRU& mru = *f.mru;
    mru.Add("kept");
    struct Case {
        const char* name;
        TZivMRUStyle style;
        bool menuItem;
        std::function<void()> call;
        uint16_t message;
    };
    const std::vector<Case> cases{
        {"Add on a split list", TZivMRUStyle::msSplit, true, [&] { mru.Add("x"); }, SZivMRUCallAddSplit},
        {"AddSplit at the anchor", TZivMRUStyle::msSplit, true,
         [&] { mru.AddSplit("x", TZivMRUAddPosition::apAnchor); }, SZivMRUInvalidParameter},
        {"AddSplit on a normal list", TZivMRUStyle::msNormal, true,
         [&] { mru.AddSplit("x", TZivMRUAddPosition::apTop); }, SZivMRUInvalidParameter},
        {"AddSplit without a menu item", TZivMRUStyle::msSplit, false,
         [&] { mru.AddSplit("x", TZivMRUAddPosition::apBottom); }, SZivMRUNoMenuItem},
    };
    // The texts are pinned once here, so that the loop can compare by message number alone.
    EXPECT_EQ(GetZivStr(SZivMRUCallAddSplit), "Invalid operation: Call AddSplit for split menus");
    EXPECT_EQ(GetZivStr(SZivMRUInvalidParameter), "Invalid parameter: mpAnchor");
    EXPECT_EQ(GetZivStr(SZivMRUNoMenuItem), "No menu item assigned");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Style and menu item are set anew for each case, as the list is shared by all of them.
        // The last case leaves it split and without a menu item, which the lines after the loop
        // build on.
        mru.SetStyle(c.style);
        mru.SetMenuItem(c.menuItem ? f.file : nullptr);
        try {
            // Only EMenuMRUError is caught: an exception of another type leaves the body and fails
            // the test.
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const EMenuMRUError& error) {
            EXPECT_EQ(std::string(error.what()), GetZivStr(c.message));
        }
        // "kept" was added in the normal style and must survive the changes of style and menu item
        // as well as the refused call.
        EXPECT_EQ(Entries(mru), (Texts{"kept"}));
    }
    // The refused bottom call did not count as a used group: a top entry gets no separator.
    mru.SetMenuItem(f.file);
    mru.AddSplit("t", TZivMRUAddPosition::apTop);
    EXPECT_EQ(Entries(mru), (Texts{"t", "kept"}));
}

TEST_F(ZivMenuMRUTest, ListIsKeptInTheSettingsFileAndLoadedByANewForm) {
    {
        MenuForm f([](MenuForm& m) { m.mru->SetAnchorItem(m.exit); });
        for (const char* entry : {"/data/c.kxr", "/data/b.kxr", "/data/a.kxr"}) {
            f.mru->Add(entry);
        }
    }
    // Read only after the block above has freed the form, since that is when the list is written.
    // The values are named by index from 0, the newest entry first.
    const platform::SettingsStore file = platform::SettingsStore::CurrentUser();
    EXPECT_EQ(file.ReadText(kSectionKey, "Count"), "3");
    EXPECT_EQ(file.ReadText(kSectionKey, "0"), "/data/a.kxr");
    EXPECT_EQ(file.ReadText(kSectionKey, "2"), "/data/c.kxr");

    MenuForm again([](MenuForm& m) { m.mru->SetAnchorItem(m.exit); });
    EXPECT_EQ(Entries(*again.mru), (Texts{"/data/a.kxr", "/data/b.kxr", "/data/c.kxr"}));
    EXPECT_EQ(again.FileMenu(),
              (Texts{"&Open", "-", "&1 /data/a.kxr", "&2 /data/b.kxr", "&3 /data/c.kxr", "-", "E&xit"}));
}

TEST_F(ZivMenuMRUTest, SplitListKeepsBothGroupsThroughTheStore) {
    // Both forms need the same setup while loading: the second must already be split with two
    // places per group when it reads the stored entries.
    const auto split = [](MenuForm& m) {
        m.mru->SetStyle(TZivMRUStyle::msSplit);
        m.mru->SetMaxItems(2);
    };
    {
        MenuForm f(split);
        for (const char* entry : {"b2", "b1"}) {
            f.mru->AddSplit(entry, TZivMRUAddPosition::apBottom);
        }
        for (const char* entry : {"t2", "t1"}) {
            f.mru->AddSplit(entry, TZivMRUAddPosition::apTop);
        }
        ASSERT_EQ(Entries(*f.mru), (Texts{"t1", "t2", "-", "b1", "b2"}));
    }
    const platform::SettingsStore file = platform::SettingsStore::CurrentUser();
    // Four entries and the "-" between the groups, which is stored as value "2". That makes "4"
    // the last bottom entry.
    EXPECT_EQ(file.ReadText(kSectionKey, "Count"), "5") << "the count is the number of values written";
    EXPECT_EQ(file.ReadText(kSectionKey, "4"), "b2");

    MenuForm again(split);
    EXPECT_EQ(Entries(*again.mru), (Texts{"t1", "t2", "-", "b1", "b2"}));
    EXPECT_EQ(again.mru->GetCount(), 4);
    EXPECT_EQ(again.FileMenu(), (Texts{"&1 t1", "&2 t2", "-", "&3 b1", "&4 b2", "&Open", "-", "E&xit"}));
}

TEST_F(ZivMenuMRUTest, StoredCountIsHeldToTheCapacity) {
    struct Case {
        const char* count;
        TZivMRUStyle style;
        Texts loaded;
    };
    // Twelve values are stored each time and the capacity is set to 4. A normal list holds a count
    // of 9 to 4, while a split one has room for 2 * 4 + 1 = 9, the separator's place included, and
    // reads e0 to e8. A count of 2 is below the limit and taken as it is; a negative one or one
    // that is no number loads nothing.
    const std::vector<Case> cases{
        {"9", TZivMRUStyle::msNormal, {"e0", "e1", "e2", "e3"}},
        {"2", TZivMRUStyle::msNormal, {"e0", "e1"}},
        {"9", TZivMRUStyle::msSplit, {"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"}},
        {"-1", TZivMRUStyle::msNormal, {}},
        {"many", TZivMRUStyle::msNormal, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + (c.style == TZivMRUStyle::msSplit ? " split" : ""));
        platform::SettingsStore file = platform::SettingsStore::CurrentUser();
        ASSERT_TRUE(file.WriteValue(kSectionKey, "Count", std::string(c.count)));
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(file.WriteValue(kSectionKey, std::to_string(i), "e" + std::to_string(i)));
        }
        MenuForm f([&](MenuForm& m) {
            m.mru->SetStyle(c.style);
            m.mru->SetMaxItems(4);
            m.mru->SetStore(nullptr); // read only: nothing written back when the form goes
        });
        EXPECT_TRUE(Entries(*f.mru).empty());
        // The store is attached just for the explicit load and taken away again before the form
        // goes, so that freeing the list does not write over the values.
        f.mru->SetStore(f.store);
        f.mru->LoadList();
        f.mru->SetStore(nullptr);
        EXPECT_EQ(Entries(*f.mru), c.loaded);
    }
}

TEST_F(ZivMenuMRUTest, DesignModeFindsTheFileMenuAndItsExitItemAndTouchesNoStore) {
    for (const char* exitCaption : {"E&xit", "EXIT", "Quit"}) {
        SCOPED_TRACE(exitCaption);
        fw::Form form(nullptr);
        // Design mode and the whole menu must be in place before the list is created, because the
        // list picks its menu item and anchor then.
        form.SetDesigning(true);
        auto* menu = fw::Create<fw::MainMenu>(&form);
        form.SetMenu(menu);
        auto* file = fw::Create<fw::MenuItem>(&form);
        menu->Items().Add(file);
        auto* open = fw::Create<fw::MenuItem>(&form);
        open->SetCaption("&Open");
        file->Add(open);
        auto* exit = fw::Create<fw::MenuItem>(&form);
        exit->SetCaption(exitCaption);
        file->Add(exit);
        auto* store = fw::Create<TZivRegistryStore>(&form);
        store->SetKeyName(kKeyName);

        auto* mru = fw::Create<TZivMenuMRU>(&form);
        // The first item on the bar is taken; it has no caption here, so the choice cannot rest on
        // its text.
        EXPECT_EQ(mru->MenuItem(), file);
        // Exit is recognised without regard to letter case or the "&" inside it. "Quit" does not
        // match and leaves the anchor empty.
        EXPECT_EQ(mru->AnchorItem(), std::string(exitCaption) == "Quit" ? nullptr : exit);
        mru->SetAddPosition(TZivMRUAddPosition::apTop);
        mru->SetAnchorItem(open);
        // Choosing an anchor while designing replaces apTop, set just before, with apAnchor.
        EXPECT_EQ(mru->AddPosition(), TZivMRUAddPosition::apAnchor);
        mru->SetStore(store);
        mru->Items().Add("a");
        EXPECT_EQ(file->Count(), 2) << "no items while designing";
        mru->StoreList();
        delete mru;
        // Neither the explicit StoreList nor freeing the list may write while designing. The test
        // writes nothing else, so the settings file must not even exist.
        EXPECT_FALSE(std::filesystem::exists(platform::SettingsStore::CurrentUser().FilePath()));
    }
    // Without a main menu nothing is picked.
    fw::Form bare(nullptr);
    bare.SetDesigning(true);
    TZivMenuMRU* mru = fw::Create<TZivMenuMRU>(&bare);
    EXPECT_EQ(mru->MenuItem(), nullptr);
    EXPECT_EQ(mru->AnchorItem(), nullptr);
}

} // namespace
} // namespace kx::widgets
