// Menu shortcuts, check marks and the handlers that run as a menu opens: a shortcut shown beside its caption
// and chosen from anywhere in the form before the focused edit sees the key, a parent item's click changing
// its menu as it opens (shown in that same opening, with the open menu left open), and popup menus alike.
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Menus.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/EditOnForm.h"
#include "tests/support/ShownMenu.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Drives real menus with simulated clicks and key presses, then compares what they show and which
// handlers ran. The fixture's tests build a menu bar from items whose handlers append a caption to
// one shared list, so a single comparison checks both what was chosen and in which order. A
// shortcut runs the click of the parent item before that of the item itself, so a parent that
// records its clicks comes first in the expected lists. The last two tests do without the fixture:
// one sends keys to an MDI child, the other runs a popup menu that blocks until something is
// chosen.
constexpr uint16_t kCtrl = kShortCutCtrl;

std::string Shown(const QList<QAction*>& actions) {
    return test::ShownMenu(actions);
}

// Zero means no shortcut and gives empty text. Ctrl is written before Shift, and since the
// function keys have consecutive codes, VK_F1 + 4 is F5.
TEST(ShortCutToTextTest, NamesTheKeyWithItsShiftStates) {
    const struct {
        uint16_t shortCut;
        const char* text;
    } cases[] = {
        {0, ""},
        {MakeShortCut('N', kCtrl), "Ctrl+N"},
        {MakeShortCut(VK_UP, kCtrl), "Ctrl+Up"},
        {MakeShortCut(VK_DOWN, kCtrl), "Ctrl+Down"},
        {MakeShortCut('X', kCtrl | kShortCutShift), "Ctrl+Shift+X"},
        {MakeShortCut(VK_F1 + 4, 0), "F5"},
        {MakeShortCut(VK_DELETE, kShortCutAlt), "Alt+Del"},
        {MakeShortCut('7', kCtrl), "Ctrl+7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortCutToText(c.shortCut), c.text) << c.shortCut;
    }
}

// Adds a main menu and a click log to the form with its edit. The base class is built first, so
// the form exists when the menu is created with it as owner, and the menu exists by the time the
// constructor body attaches it.
class MenuShortcutsTest : public test::EditOnForm {
protected:
    MenuShortcutsTest() : EditOnForm(40) {
        form.SetMenu(menu);
        edit->SetText("some text");
    }

    // Makes an item that logs its caption, ampersand included, when clicked. Without a parent it
    // becomes an entry of the bar itself. A test that assigns its own OnClick replaces the
    // logging, so it must log by hand if it still wants the entry.
    MenuItem* Item(const std::string& caption, MenuItem* parent = nullptr, uint16_t shortCut = 0) {
        auto* item = Create<MenuItem>(&form);
        item->SetCaption(caption);
        item->SetShortCut(shortCut);
        // The caption is captured by copy because the parameter is a reference that may not
        // outlive this call.
        item->OnClick = [this, caption](Object*) { clicks.push_back(caption); };
        (parent ? *parent : menu->Items()).Add(item);
        return item;
    }

    // Looked up afresh on each call instead of being kept, so no test holds on to a bar across
    // changes to the menu.
    QMenuBar* Bar() { return qt::PeerOf(form.Handle())->findChild<QMenuBar*>(); }

    // Opens the bar's entry at Index with a click, as a user would; answers the menu that opened.
    QMenu* Open(int index) {
        // The index counts the bar's present actions and must be in range. The result is null when
        // no popup opened or the active popup is not a QMenu, so callers assert on it before use.
        QMenuBar* bar = Bar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(bar->actions().at(index)).center());
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }

    void CloseMenus() {
        // Closing a sub-menu can leave the menu below it open, so this repeats until no popup is
        // active. The messages processed afterwards let work that waited for the menus to close
        // take place.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        ProcessMessages();
    }

    MainMenu* menu = Create<MainMenu>(&form);
    std::vector<std::string> clicks;
};

TEST_F(MenuShortcutsTest, ShortcutsAndCheckMarksShowBesideTheCaptions) {
    MenuItem* edits = Item("&Edit");
    Item("&Copy", edits, MakeShortCut('C', kCtrl));
    Item("&Move Up", edits, MakeShortCut(VK_UP, kCtrl))->SetChecked(true);
    Item("-", edits);
    Item("&Options...", edits)->SetEnabled(false);
    ShowForm();
    QMenu* shown = Open(0);
    ASSERT_NE(shown, nullptr);
    // In this notation a tab precedes the shortcut, (x) marks a checked item, (off) a disabled
    // one, and a lone dash is the separator.
    EXPECT_EQ(Shown(shown->actions()), "&Copy\tCtrl+C | &Move Up\tCtrl+Up (x) | - | &Options... (off)");
    CloseMenus();
}

// Ctrl+X pressed in an edit that holds selected text: either the menu's item takes the key (its click runs
// and the text stays), or the edit gets it and cuts the text.
struct ShortcutCase {
    const char* name;
    // Called after the items are reset to shown and enabled, so a case states only how it differs
    // from that.
    std::function<void(MenuItem& menuEntry, MenuItem& cut)> arrange;
    std::vector<std::string> clicks;
    bool menuTakesTheKey;
};

// The clicks show how far the key got: a hidden item or a disabled menu leaves even the menu's own
// handler unrun, while a disabled item still lets that handler run, since it might enable the
// item.
TEST_F(MenuShortcutsTest, AShownEnabledItemTakesItsKeyBeforeTheFocusedEdit) {
    MenuItem* edits = Item("&Edit");
    MenuItem* cut = Item("Cu&t", edits, MakeShortCut('X', kCtrl));
    ShowForm();
    const std::vector<ShortcutCase> cases = {
        {"shown and enabled", [](MenuItem&, MenuItem&) {}, {"&Edit", "Cu&t"}, true},
        {"hidden item", [](MenuItem&, MenuItem& c) { c.SetVisible(false); }, {}, false},
        {"disabled item: the menu opens, the edit cuts",
         [](MenuItem&, MenuItem& c) { c.SetEnabled(false); },
         {"&Edit"},
         false},
        {"disabled menu", [](MenuItem& e, MenuItem&) { e.SetEnabled(false); }, {}, false},
        {"the menu's handler enables the item as it opens",
         [this](MenuItem& e, MenuItem& c) {
             // The item starts disabled, so the key can reach it only if its state is read after
             // the menu's handler has run.
             c.SetEnabled(false);
             // Here c is itself a reference to the item, so the handler stays valid after arrange
             // has returned, for as long as the item lives.
             e.OnClick = [this, &c](Object*) {
                 clicks.push_back("&Edit");
                 c.SetEnabled(true);
             };
         },
         {"&Edit", "Cu&t"},
         true},
        {"the menu's handler disables the item as it opens",
         [this](MenuItem& e, MenuItem& c) {
             // The reverse case: the item is enabled when the key is pressed but not once the
             // handler has run, so the key must still go on to the edit.
             e.OnClick = [this, &c](Object*) {
                 clicks.push_back("&Edit");
                 c.SetEnabled(false);
             };
         },
         {"&Edit"},
         false},
    };
    for (const ShortcutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the same two items, so everything a previous case may have changed is
        // put back first, the menu's handler included.
        edits->SetEnabled(true);
        edits->OnClick = [this](Object*) { clicks.push_back("&Edit"); };
        cut->SetVisible(true);
        cut->SetEnabled(true);
        c.arrange(*edits, *cut);
        ProcessMessages();
        // An earlier case may have cut the text. It is filled in and selected again so that a cut
        // leaves exactly the empty string.
        edit->SetText("some text");
        Focus(*edit);
        edit->SelectAll();
        // Cleared last, so that the list holds just what the key press itself causes.
        clicks.clear();
        Key(*edit, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(edit->Text(), c.menuTakesTheKey ? "some text" : "");
    }
}

TEST_F(MenuShortcutsTest, ShortcutsWorkWhereverTheFocusIsAndWithTheirOwnShiftStates) {
    MenuItem* edits = Item("&Edit");
    Item("&New", edits, MakeShortCut('N', kCtrl));
    Item("New &Other", edits, MakeShortCut('N', kCtrl | kShortCutShift));
    Item("Mo&ve Down", edits, MakeShortCut(VK_DOWN, kCtrl));
    ShowForm();
    // The first two keys go to the other control and the rest to the edit, so the shortcuts are
    // tried from both.
    Focus(*other);
    Key(*other, Qt::Key_N, Qt::ControlModifier);
    Key(*other, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    Focus(*edit);
    edit->SetText("");
    Key(*edit, Qt::Key_Down, Qt::ControlModifier);
    // No item has Alt+N or N alone: they reach the edit.
    Key(*edit, Qt::Key_N);
    // Three shortcuts give six entries, because each runs the menu's click and then the item's.
    // The plain N adds none.
    EXPECT_EQ(clicks, (std::vector<std::string>{"&Edit", "&New", "&Edit", "New &Other", "&Edit", "Mo&ve Down"}));
    EXPECT_EQ(edit->Text(), "n");
}

// The handler runs while the key press is still being delivered to the edit it frees, so the rest
// of the delivery must cope with both the control and the chosen item being gone.
TEST_F(MenuShortcutsTest, AClickThatFreesTheFocusedEditAndTheItemEndsTheKeyCleanly) {
    MenuItem* edits = Item("&Edit");
    MenuItem* close = Item("&Close", edits, MakeShortCut('W', kCtrl));
    close->OnClick = [this, close](Object*) {
        delete edit;
        edit = nullptr;
        delete close;
        clicks.push_back("closed");
    };
    ShowForm();
    Focus(*edit);
    // The peer is fetched before the key is sent; by the time the press returns, edit is null.
    QTest::keyClick(Peer(*edit), Qt::Key_W, Qt::ControlModifier);
    ProcessMessages();
    EXPECT_EQ(clicks, (std::vector<std::string>{"&Edit", "closed"}));
    EXPECT_EQ(edits->Count(), 0);
}

TEST_F(MenuShortcutsTest, OpeningAMenuRunsItsHandlerFirstAndShowsWhatItChanged) {
    MenuItem* window = Item("&Window");
    MenuItem* cascade = Item("&Cascade", window);
    MenuItem* tile = Item("&Tile", window);
    tile->SetEnabled(false);
    std::vector<MenuItem*> added;
    int opened = 0;
    // Replaces the logging handler, so opening the menu adds nothing to clicks and the list holds
    // only the chosen children.
    window->OnClick = [&](Object*) {
        ++opened;
        // The handler sees the items before the menu reads them: it enables, checks, adds and frees.
        tile->SetEnabled(true);
        // Checked on the first opening and unchecked on the second, so a mark left over from the
        // earlier opening would be noticed.
        cascade->SetChecked(opened % 2 == 1);
        // Nothing to free on the first opening. The second frees the child made by the first, then
        // adds two new ones, so the menu must show two children and not three.
        for (MenuItem* item : added) {
            delete item;
        }
        added.clear();
        for (int i = 1; i <= opened; ++i) {
            MenuItem* child = Item("&" + std::to_string(i) + " Child", window);
            added.push_back(child);
        }
        window->SetCaption(opened == 1 ? "&Windows" : "&Window");
    };
    ShowForm();

    QMenu* shown = Open(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Shown(shown->actions()), "&Cascade (x) | &Tile | &1 Child");
    // The bar's rebuild waits for the open menu: it stays open and usable.
    ProcessMessages();
    ASSERT_EQ(QApplication::activePopupWidget(), shown);
    // The handler has already renamed the item to "&Windows", yet the bar keeps the old caption
    // while its menu is open.
    EXPECT_EQ(Bar()->actions().front()->text().toStdString(), "&Window");
    // The ampersand in "&1 Child" makes 1 its mnemonic, so this key chooses the item and closes
    // the menu.
    QTest::keyClick(shown, Qt::Key_1);
    ProcessMessages();
    EXPECT_EQ(clicks, (std::vector<std::string>{"&1 Child"}));
    // Closed, the bar follows the changes.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Bar()->actions().front()->text().toStdString(), "&Windows");

    shown = Open(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(Shown(shown->actions()), "&Cascade | &Tile | &1 Child | &2 Child");
    QTest::keyClick(shown, Qt::Key_2);
    ProcessMessages();
    EXPECT_EQ(clicks, (std::vector<std::string>{"&1 Child", "&2 Child"}));
}

TEST_F(MenuShortcutsTest, ASubMenuThatFreesItsOwnItemWhileOpeningShowsNothingAndLeavesNoDanglingMenu) {
    MenuItem* file = Item("&File");
    MenuItem* recent = Item("&Recent", file);
    // The child gives the item a sub-menu, which the test needs in order to have something to
    // open.
    Item("&1 a.kxd", recent);
    recent->OnClick = [recent](Object*) { delete recent; };
    ShowForm();
    QMenu* shown = Open(0);
    ASSERT_NE(shown, nullptr);
    QAction* recentAction = shown->actions().front();
    ASSERT_NE(recentAction->menu(), nullptr);
    // Opening the sub-menu runs the item's click, which frees the item.
    emit recentAction->menu()->aboutToShow();
    EXPECT_EQ(file->Count(), 0);
    // Closing the menus and processing messages lets the bar catch up with the freed item before
    // it is read.
    CloseMenus();
    EXPECT_EQ(Shown(Bar()->actions()), "&File");
}

TEST_F(MenuShortcutsTest, PopupMenusOfTheControlTakeTheirShortcutsToo) {
    auto* popup = Create<PopupMenu>(&form);
    auto* find = Create<MenuItem>(&form);
    find->SetCaption("&Find");
    find->SetShortCut(MakeShortCut('F', kCtrl));
    // Logged with a prefix so that the popup's item cannot be mistaken for one from the form's
    // menu.
    find->OnClick = [this](Object*) { clicks.push_back("popup &Find"); };
    popup->Items().Add(find);
    edit->SetPopupMenu(popup);
    // The form's menu has the same shortcut: the control's own popup menu comes first.
    Item("&Search", Item("&Edit"), MakeShortCut('F', kCtrl));
    ShowForm();
    Focus(*edit);
    Key(*edit, Qt::Key_F, Qt::ControlModifier);
    Focus(*other);
    Key(*other, Qt::Key_F, Qt::ControlModifier);
    // From the edit, the popup's item takes the key alone and the form's menu does not run. The
    // other control was given no popup menu here, so the same key goes to the form's menu, whose
    // parent item runs first.
    EXPECT_EQ(clicks, (std::vector<std::string>{"popup &Find", "&Edit", "&Search"}));
}

TEST(MdiShortcutTest, AKeyInAnEditOfAChildWindowReachesTheMainWindowsMenu) {
    Form parent(nullptr);
    parent.SetStyle(FormStyle::fsMDIForm);
    parent.SetBounds(0, 0, 500, 400);
    auto* menu = Create<MainMenu>(&parent);
    parent.SetMenu(menu);
    std::vector<std::string> clicks;
    auto* edits = Create<MenuItem>(&parent);
    edits->SetCaption("&Edit");
    menu->Items().Add(edits);
    auto* newItem = Create<MenuItem>(&parent);
    newItem->SetCaption("&New");
    newItem->SetShortCut(MakeShortCut('N', kCtrl));
    newItem->OnClick = [&clicks](Object*) { clicks.push_back("&New"); };
    edits->Add(newItem);
    // Children live in the main form's client area.
    SetMainForm(&parent);
    parent.Show();
    ProcessMessages();

    // Declared after the parent, so it is destroyed before it.
    Form child(nullptr);
    child.SetStyle(FormStyle::fsMDIChild);
    child.SetBounds(10, 10, 250, 150);
    auto* childEdit = Create<Edit>(&child);
    childEdit->SetParent(&child);
    childEdit->SetBounds(10, 10, 150, 22);
    child.Show();
    ProcessMessages();
    childEdit->SetFocus();
    ProcessMessages();
    ASSERT_EQ(GetFocus(), childEdit->Handle());
    QTest::keyClick(qt::PeerOf(childEdit->Handle()), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(qt::PeerOf(childEdit->Handle()), Qt::Key_Q);
    ProcessMessages();
    // The parent item was given no handler in this test, so only the chosen item is logged.
    EXPECT_EQ(clicks, (std::vector<std::string>{"&New"}));
    EXPECT_EQ(childEdit->Text(), "q");
    EXPECT_EQ(parent.MDIChildCount(), 1);
    // The main form is a program-wide setting, so it is cleared while the parent still exists.
    SetMainForm(nullptr);
}

TEST(PopupMenuOpeningTest, ASubMenuOfAPopupRunsItsHandlerAsItOpensAndShowsChecksAndShortcuts) {
    Component owner(nullptr);
    auto* popup = Create<PopupMenu>(&owner);
    std::vector<std::string> clicks;
    const auto make = [&](const std::string& caption, MenuItem& parent) {
        auto* item = Create<MenuItem>(&owner);
        item->SetCaption(caption);
        item->OnClick = [&clicks, caption](Object*) { clicks.push_back(caption); };
        parent.Add(item);
        return item;
    };
    MenuItem* view = make("&View", popup->Items());
    MenuItem* grouped = make("&Grouped", *view);
    grouped->SetShortCut(MakeShortCut('G', kCtrl));
    // Replaces the handler set by make. It checks one item and adds another during the opening,
    // and both changes must show in that same opening.
    view->OnClick = [&](Object*) {
        clicks.push_back("&View");
        grouped->SetChecked(true);
        make("&Ungrouped", *view);
    };

    std::string shownView;
    // Popup does not return until the menu is done, so the key presses are queued beforehand and
    // run from the event loop inside that call.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        QTest::keyClick(shown, Qt::Key_V);
        // A second timer gives the sub-menu a turn of the event loop to open. The first menu is
        // captured by value because the variable holding it ends with the outer handler.
        QTimer::singleShot(0, [&, shown] {
            auto* sub = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!sub || sub == shown) {
                ADD_FAILURE() << "the sub-menu did not open";
                // Without this the first menu would stay open and Popup would not return, so the
                // test would hang instead of failing.
                shown->close();
                return;
            }
            shownView = Shown(sub->actions());
            // Chooses the item added while the sub-menu was opening, which ends the popup and
            // becomes the result of Popup.
            QTest::keyClick(sub, Qt::Key_U);
        });
    });
    MenuItem* chosen = popup->Popup(20, 20);
    EXPECT_EQ(shownView, "&Grouped\tCtrl+G (x) | &Ungrouped");
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Caption(), "&Ungrouped");
    EXPECT_EQ(clicks, (std::vector<std::string>{"&View", "&Ungrouped"}));
}

} // namespace
} // namespace kx::fw
