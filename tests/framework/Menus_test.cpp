// Menu items in their tree, popup menus chosen through the test hook and through Qt's real menu loop, and
// a control's right click showing its menu.
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Menus.h"
#include "framework/WinControl.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Sets the popup hook for one test and restores the real loop afterwards.
class ScopedChoice {
public:
    explicit ScopedChoice(PopupMenuChoice choice) { SetPopupMenuChoiceForTests(std::move(choice)); }
    ~ScopedChoice() { SetPopupMenuChoiceForTests({}); }
};

class MenusTest : public ::testing::Test {
protected:
    MenuItem* Item(const std::string& caption, MenuItem* parent = nullptr) {
        auto* item = Create<MenuItem>(&owner);
        item->SetCaption(caption);
        item->OnClick = [this, caption](Object*) { clicks.push_back(caption); };
        (parent ? *parent : menu->Items()).Add(item);
        return item;
    }

    static std::vector<MenuItem*> Listed(const MenuItem& parent) {
        std::vector<MenuItem*> out;
        for (int i = 0; i < parent.Count(); ++i) {
            out.push_back(parent.Items(i));
        }
        return out;
    }

    Component owner{nullptr};
    PopupMenu* menu = Create<PopupMenu>(&owner);
    std::vector<std::string> clicks;
};

TEST_F(MenusTest, SubItemListKeepsOrderAndParents) {
    MenuItem& root = menu->Items();
    MenuItem* cut = Item("Cu&t");
    MenuItem* paste = Item("&Paste");
    MenuItem* copy = Create<MenuItem>(&owner);
    root.Insert(1, copy);
    EXPECT_EQ(Listed(root), (std::vector<MenuItem*>{cut, copy, paste}));
    EXPECT_EQ(copy->Parent(), &root);
    EXPECT_EQ(root.IndexOf(paste), 2);

    // An item listed under another parent leaves that list first.
    MenuItem* more = Item("More");
    more->Insert(0, copy);
    EXPECT_EQ(Listed(root), (std::vector<MenuItem*>{cut, paste, more}));
    EXPECT_EQ(copy->Parent(), more);

    root.Delete(0);
    EXPECT_EQ(cut->Parent(), nullptr);
    root.Remove(more);
    EXPECT_EQ(Listed(root), (std::vector<MenuItem*>{paste}));
    root.Remove(more); // not listed: nothing happens
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
    EXPECT_EQ(paste->Parent(), nullptr);
    EXPECT_EQ(Listed(*more), (std::vector<MenuItem*>{copy}));
}

TEST_F(MenusTest, IndexesOutsideTheListAreRefused) {
    MenuItem& root = menu->Items();
    Item("One");
    MenuItem* loose = Create<MenuItem>(&owner);
    EXPECT_THROW(root.Items(1), EListError);
    EXPECT_THROW(root.Items(-1), EListError);
    EXPECT_THROW(root.Delete(1), EListError);
    EXPECT_THROW(root.Insert(2, loose), EListError);
    EXPECT_THROW(root.Insert(-1, loose), EListError);
    EXPECT_EQ(root.IndexOf(loose), -1);
    EXPECT_EQ(loose->Parent(), nullptr);
    // An item cannot hold itself or its own ancestor.
    root.Add(loose);
    EXPECT_THROW(loose->Add(loose), EInvalidOperation);
    EXPECT_THROW(loose->Add(&root), EInvalidOperation);
    EXPECT_EQ(root.Count(), 2);
}

TEST_F(MenusTest, FreedItemsLeaveTheirParentAndFreeTheirChildren) {
    MenuItem* first = Item("First");
    MenuItem* parent = Item("Parent");
    MenuItem* child = Item("Child", parent);
    delete first;
    EXPECT_EQ(Listed(menu->Items()), (std::vector<MenuItem*>{parent}));
    delete parent;
    EXPECT_EQ(menu->Items().Count(), 0);
    EXPECT_EQ(child->Parent(), nullptr);
    // Freeing the menu leaves the items it listed (owned elsewhere) unlisted.
    menu->Items().Add(child);
    delete menu;
    menu = nullptr;
    EXPECT_EQ(child->Parent(), nullptr);
}

TEST_F(MenusTest, ClickRunsTheHandlerOnlyWhenEnabled) {
    MenuItem* item = Item("Copy");
    item->Click();
    item->SetEnabled(false);
    item->Click();
    EXPECT_EQ(clicks, (std::vector<std::string>{"Copy"}));

    // An item that frees itself in its own click.
    MenuItem* once = Item("Once");
    once->OnClick = [once](Object*) { delete once; };
    once->Click();
    EXPECT_EQ(menu->Items().IndexOf(once), -1);
}

TEST_F(MenusTest, HookChoosesAfterOnPopupAndTheChoiceIsClicked) {
    MenuItem* copy = Item("&Copy");
    copy->SetEnabled(false);
    std::vector<std::string> events;
    menu->OnPopup = [&](Object* sender) {
        EXPECT_EQ(sender, menu);
        events.push_back("popup");
        copy->SetEnabled(true); // enabling while the menu opens counts
    };
    std::optional<Point> shownAt;
    ScopedChoice hook([&](PopupMenu& shown, Point at) -> MenuItem* {
        EXPECT_EQ(&shown, menu);
        events.push_back("choose");
        shownAt = at;
        return copy;
    });
    EXPECT_EQ(menu->Popup(120, 45), copy);
    EXPECT_EQ(events, (std::vector<std::string>{"popup", "choose"}));
    EXPECT_EQ(shownAt, (Point{120, 45}));
    EXPECT_EQ(clicks, (std::vector<std::string>{"&Copy"}));
}

TEST_F(MenusTest, ChoicesTheMenuWouldNotOfferDismissIt) {
    MenuItem* disabled = Item("Disabled");
    disabled->SetEnabled(false);
    MenuItem* hidden = Item("Hidden");
    hidden->SetVisible(false);
    MenuItem* line = Item("-");
    MenuItem* closedBranch = Item("Branch");
    closedBranch->SetEnabled(false);
    MenuItem* inClosedBranch = Item("Leaf", closedBranch);
    MenuItem* opensSubMenu = Item("Sub");
    Item("Inner", opensSubMenu);
    MenuItem* foreign = Create<MenuItem>(&owner);
    foreign->OnClick = [this](Object*) { clicks.push_back("foreign"); };

    const std::vector<std::pair<const char*, MenuItem*>> cases{
        {"disabled", disabled},
        {"hidden", hidden},
        {"separator", line},
        {"under a disabled parent", inClosedBranch},
        {"item with sub-items", opensSubMenu},
        {"not in the menu", foreign},
        {"dismissed", nullptr},
    };
    for (const auto& [name, choice] : cases) {
        SCOPED_TRACE(name);
        // Copied by an init-capture: clang 14 cannot capture a structured binding by name.
        ScopedChoice hook([choice = choice](PopupMenu&, Point) { return choice; });
        EXPECT_EQ(menu->Popup(0, 0), nullptr);
    }
    EXPECT_TRUE(clicks.empty());
}

TEST_F(MenusTest, MenuOrItemFreedByTheClickDoesNotCrash) {
    MenuItem* closer = Item("Close");
    closer->OnClick = [this](Object*) {
        delete menu;
        menu = nullptr;
    };
    {
        ScopedChoice hook([closer](PopupMenu&, Point) { return closer; });
        EXPECT_EQ(menu->Popup(0, 0), closer);
    }
    EXPECT_EQ(menu, nullptr);

    menu = Create<PopupMenu>(&owner);
    MenuItem* once = Item("Once");
    once->OnClick = [once](Object*) { delete once; };
    ScopedChoice hook([once](PopupMenu&, Point) { return once; });
    EXPECT_EQ(menu->Popup(0, 0), nullptr);
    EXPECT_EQ(menu->Items().Count(), 0);
}

// Runs Inspect on the menu Qt shows once its loop runs. A menu that Inspect leaves open (a key that did not
// reach it, a failed check) is closed after a while with a failure, so that the test fails instead of
// waiting in the menu's loop until the test runner kills it.
void WhenMenuShown(std::function<void(QMenu&)> inspect) {
    qt::EnsureApplication();
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown) {
            ADD_FAILURE() << "no menu is the active popup";
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* open = qobject_cast<QMenu*>(widget); open && open->isVisible()) {
                    open->close();
                }
            }
            return;
        }
        // The timer goes with the menu, which its loop's end frees.
        QTimer::singleShot(10000, shown, [shown] {
            ADD_FAILURE() << "the menu was still open after 10 seconds";
            shown->close();
        });
        inspect(*shown);
    });
}

std::vector<std::string> Captions(const QMenu& menu) {
    std::vector<std::string> out;
    for (const QAction* action : menu.actions()) {
        out.push_back(action->isSeparator() ? "-"
                                            : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    }
    return out;
}

TEST_F(MenusTest, RealMenuShowsTheItemsAndRunsTheChosenOne) {
    Item("Cu&t")->SetEnabled(false);
    Item("&Copy");
    Item("-");
    Item("Hidden")->SetVisible(false);
    Item("Fish && Chips");
    MenuItem* more = Item("&More");
    MenuItem* deeper = Item("&Deeper", more);
    Item("\xC9&t\xE9", deeper); // code-page text shown as Unicode

    std::vector<std::string> top;
    std::vector<std::string> nested;
    WhenMenuShown([&](QMenu& shown) {
        top = Captions(shown);
        QMenu* moreMenu = shown.actions().back()->menu();
        ASSERT_NE(moreMenu, nullptr);
        QMenu* deeperMenu = moreMenu->actions().front()->menu();
        ASSERT_NE(deeperMenu, nullptr);
        nested = Captions(*deeperMenu);
        // The mnemonic chooses the item.
        QTest::keyClick(&shown, Qt::Key_C);
    });
    MenuItem* chosen = menu->Popup(30, 40);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Caption(), "&Copy");
    EXPECT_EQ(top, (std::vector<std::string>{"Cu&t (off)", "&Copy", "-", "Fish && Chips", "&More"}));
    EXPECT_EQ(nested, (std::vector<std::string>{"\xC3\x89&t\xC3\xA9"}));
    EXPECT_EQ(clicks, (std::vector<std::string>{"&Copy"}));

    // Escape closes it without a choice.
    WhenMenuShown([](QMenu& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
    EXPECT_EQ(menu->Popup(30, 40), nullptr);
    EXPECT_EQ(clicks.size(), 1u);
}

class Box : public CustomControl {
public:
    using CustomControl::CustomControl;
};

TEST_F(MenusTest, RightClickOnAControlShowsItsMenuAtTheScreenPoint) {
    Form form(nullptr);
    form.SetBounds(50, 60, 200, 150);
    auto* box = Create<Box>(&form);
    box->SetParent(&form);
    box->SetBounds(10, 20, 100, 50);
    form.Show();
    ProcessMessages();

    box->SetPopupMenu(menu);
    std::vector<Point> shownAt;
    ScopedChoice hook([&](PopupMenu&, Point at) -> MenuItem* {
        shownAt.push_back(at);
        return nullptr;
    });
    QTest::mouseClick(qt::PeerOf(box->Handle()), Qt::RightButton, Qt::NoModifier, QPoint(7, 9));
    ProcessMessages();
    ASSERT_EQ(shownAt.size(), 1u);
    EXPECT_EQ(shownAt[0], box->ClientToScreen(Point{7, 9}));

    // A menu that does not pop up by itself stays closed; a left click shows nothing.
    menu->SetAutoPopup(false);
    QTest::mouseClick(qt::PeerOf(box->Handle()), Qt::RightButton, Qt::NoModifier, QPoint(7, 9));
    menu->SetAutoPopup(true);
    QTest::mouseClick(qt::PeerOf(box->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
    ProcessMessages();
    EXPECT_EQ(shownAt.size(), 1u);

    // The control forgets a freed menu.
    delete menu;
    menu = nullptr;
    EXPECT_EQ(box->GetPopupMenu(), nullptr);
    QTest::mouseClick(qt::PeerOf(box->Handle()), Qt::RightButton, Qt::NoModifier, QPoint(7, 9));
    ProcessMessages();
    EXPECT_EQ(shownAt.size(), 1u);
}

} // namespace
} // namespace kx::fw
