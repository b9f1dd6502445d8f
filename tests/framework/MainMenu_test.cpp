// A form's main menu: the bar across the top of the real window, the client area below it, the bar following
// changes of the items, and items chosen as a user chooses them (the bar's actions, a click on the bar).
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Label.h"
#include "framework/Menus.h"
#include "framework/Panel.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"
#include "tests/support/ShownMenu.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace kx::fw {
namespace {

// Sub-menus in brackets.
std::string Shown(const QList<QAction*>& actions) {
    return test::ShownMenu(actions, test::SubMenus::shown);
}

// Each test starts with an empty menu already attached to a form that has no window yet. Items
// added before ShowForm are therefore there when the window first appears, and items added later
// test how the bar catches up.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.SetBounds(40, 50, 300, 200);
        form.SetMenu(menu);
    }

    // Without a parent the item becomes an entry of the bar itself, otherwise an entry of the
    // parent's sub-menu. The form owns it either way, so tests may drop the returned pointer.
    MenuItem* Item(const std::string& caption, MenuItem* parent = nullptr) {
        auto* item = Create<MenuItem>(&form);
        item->SetCaption(caption);
        // The caption is captured by value, since the parameter is gone when the click runs. A
        // click records the caption the item was made with, even if SetCaption changes it later.
        item->OnClick = [this, caption](Object*) { clicks.push_back(caption); };
        (parent ? *parent : menu->Items()).Add(item);
        return item;
    }

    void ShowForm() {
        form.Show();
        ProcessMessages();
    }

    // Looked up afresh on each call, as a change of the items or of the menu can replace or remove
    // the bar. Null when the form shows no menu; the window must exist.
    QMenuBar* Bar() { return qt::PeerOf(form.Handle())->findChild<QMenuBar*>(); }

    // The bar's action with that text, looked for in the bar and its menus.
    QAction* Action(const std::string& text) {
        // A worklist of action lists takes the place of recursion: the bar's own list comes first,
        // then each sub-menu met on the way. The text must match in full, ampersand included, and
        // a bar must be present.
        std::vector<QList<QAction*>> lists{Bar()->actions()};
        while (!lists.empty()) {
            // Copied before pop_back, which destroys the element that back() refers to.
            const QList<QAction*> actions = lists.back();
            lists.pop_back();
            for (QAction* action : actions) {
                if (action->text().toStdString() == text) {
                    return action;
                }
                if (action->menu()) {
                    lists.push_back(action->menu()->actions());
                }
            }
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the form goes last and takes the menu it owns
    // with it.
    Form form{nullptr};
    MainMenu* menu = Create<MainMenu>(&form);
    std::vector<std::string> clicks;
};

TEST_F(MainMenuTest, BarShowsTheItemsAboveTheClientArea) {
    MenuItem* file = Item("&File");
    Item("&Open", file);
    Item("-", file);
    Item("Hidden", file)->SetVisible(false);
    Item("&Save", file)->SetEnabled(false);
    MenuItem* recent = Item("&Recent", file);
    Item("&1 a.txt", recent);
    Item("&Help");
    auto* panel = Create<Panel>(&form);
    panel->SetParent(&form);
    panel->SetAlign(Align::alClient);
    const int band = MenuBarHeight();
    EXPECT_GE(band, 19);
    EXPECT_EQ(form.ClientRect(), (Rect{0, 0, 300, 200 - band})) << "the client area shrinks before the window exists";
    ShowForm();

    QMenuBar* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Shown(bar->actions()), "&File [&Open | - | &Save (off) | &Recent [&1 a.txt]] | &Help");
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 300, band));
    EXPECT_EQ(form.ClientRect(), (Rect{0, 0, 300, 200 - band}));
    EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 300, 200 - band}));
    // Two coordinate systems meet here: the panel's bounds start at 0 in the client area, while
    // its widget is placed in the whole window and so starts at the band.
    EXPECT_EQ(qt::PeerOf(panel->Handle())->geometry(), QRect(0, band, 300, 200 - band));
    EXPECT_EQ(form.ClientToScreen({0, 0}).Y - qt::PeerOf(form.Handle())->mapToGlobal(QPoint(0, 0)).y(), band);

    // A click in the client area arrives in client coordinates.
    panel->SetParent(nullptr);
    std::vector<Point> downs;
    form.OnMouseDown = [&](Object*, MouseButton, ShiftState, int x, int y) { downs.push_back({x, y}); };
    // The panel filled the client area and would have taken this click, hence its removal above.
    // The click is given in window coordinates: band + 7 down the window is 7 down the client
    // area.
    QTest::mouseClick(qt::PeerOf(form.Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(5, band + 7));
    ProcessMessages();
    EXPECT_EQ(downs, (std::vector<Point>{{5, 7}}));

    // Resizing the form stretches the bar; taking the menu away gives the band back to the client area.
    form.SetBounds(40, 50, 360, 220);
    ProcessMessages();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 360, band));
    panel->SetParent(&form);
    form.SetMenu(nullptr);
    ProcessMessages();
    EXPECT_EQ(Bar(), nullptr);
    EXPECT_EQ(form.ClientRect(), (Rect{0, 0, 360, 220}));
    // With the band gone, client and window coordinates agree again, so the panel's widget moves
    // up to 0 and takes the full height of 220.
    EXPECT_EQ(qt::PeerOf(panel->Handle())->geometry(), QRect(0, 0, 360, 220));
}

TEST_F(MainMenuTest, TheFormAndItsGraphicControlsDrawBelowTheBar) {
    Item("&File");
    form.SetColor(clWhite);
    form.OnPaint = [this](Object*) {
        Canvas& canvas = form.GetCanvas();
        canvas.GetBrush().SetColor(clRed);
        // Ten rows from the client top, so in the window picture row band + 5 lies inside the red
        // and row band + 12 just below it.
        canvas.FillRect({0, 0, 40, 10});
    };
    auto* label = Create<Label>(&form);
    label->SetAutoSize(false);
    label->SetBounds(100, 0, 20, 10);
    label->SetColor(clLime);
    label->SetParent(&form);
    ShowForm();
    const int band = MenuBarHeight();
    // Brings a colour constant to the form in which the picture returns its pixels, so that the
    // two can be compared.
    const auto rgb = [](Color color) { return static_cast<Color>(ColorToRGB(color)); };

    auto picture = GrabWindow(form.Handle());
    EXPECT_EQ(picture->Pixel(5, band + 5), rgb(clRed)) << "painted in client coordinates";
    EXPECT_EQ(picture->Pixel(5, band + 12), rgb(clWhite));
    EXPECT_EQ(picture->Pixel(110, band + 5), rgb(clLime));
    EXPECT_EQ(picture->Pixel(110, band + 12), rgb(clWhite));

    // Drawing outside painting, on the form and on the label, lands there too; a repaint of a client
    // rectangle repaints that rectangle.
    form.GetCanvas().GetBrush().SetColor(clBlue);
    form.GetCanvas().FillRect({50, 0, 60, 10});
    label->GetCanvas()->GetBrush().SetColor(clBlue);
    // In the label's own coordinates: with the label at x 100 this covers window columns 100 to
    // 104, so column 102 turns blue and column 107 stays lime.
    label->GetCanvas()->FillRect({0, 0, 5, 5});
    picture = GrabWindow(form.Handle());
    EXPECT_EQ(picture->Pixel(55, band + 5), rgb(clBlue));
    EXPECT_EQ(picture->Pixel(55, band + 12), rgb(clWhite));
    EXPECT_EQ(picture->Pixel(102, band + 2), rgb(clBlue));
    EXPECT_EQ(picture->Pixel(107, band + 2), rgb(clLime));
    // OnPaint fills only columns 0 to 39, so repainting this rectangle leaves the form's white
    // where the blue was. The label's blue at column 102 lies outside and has to survive.
    form.InvalidateRect({50, 0, 60, 10});
    ProcessMessages();
    picture = GrabWindow(form.Handle());
    EXPECT_EQ(picture->Pixel(55, band + 5), rgb(clWhite));
    EXPECT_EQ(picture->Pixel(102, band + 2), rgb(clBlue)) << "outside the repainted rectangle";
}

TEST_F(MainMenuTest, ControlsReachingBelowTheShrunkClientAreaScrollBelowTheBar) {
    Item("&File");
    const int band = MenuBarHeight();
    auto* panel = Create<Panel>(&form);
    // The bottom edge is 200 - band, exactly the height of the client area: the largest position
    // that needs no scroll bar.
    panel->SetBounds(0, 200 - band - 20, 50, 20);
    panel->SetParent(&form);
    ShowForm();
    EXPECT_FALSE(GetScrollBarState(form.Handle(), SB_VERT).Visible) << "the panel fits below the bar";

    // Ten pixels lower, the panel ends at 210 - band and overshoots the client area by 10.
    panel->SetTop(200 - band - 10);
    ProcessMessages();
    const ScrollBarState vert = GetScrollBarState(form.Handle(), SB_VERT);
    ASSERT_TRUE(vert.Visible);
    EXPECT_EQ(vert.Bounds.Top, band) << "the scroll bar runs down the client area";
    EXPECT_EQ(vert.Bounds.Bottom, 200);
}

TEST_F(MainMenuTest, BarFollowsChangesOfTheItemsOnceMessagesRun) {
    MenuItem* file = Item("&File");
    MenuItem* open = Item("&Open", file);
    ShowForm();
    ASSERT_EQ(Shown(Bar()->actions()), "&File [&Open]");

    MenuItem* close = Item("&Close", file);
    open->SetCaption("&Open...");
    MenuItem* edit = Item("&Edit");
    Item("Cu&t", edit)->SetEnabled(false);
    ProcessMessages();
    EXPECT_EQ(Shown(Bar()->actions()), "&File [&Open... | &Close] | &Edit [Cu&t (off)]");

    delete close;
    // Item first adds the new entry to the bar itself; Insert then moves it under File. The
    // expected text has no "&New" at the top level, so an item leaves its earlier parent when
    // inserted elsewhere.
    file->Insert(0, Item("&New"));
    edit->SetVisible(false);
    ProcessMessages();
    EXPECT_EQ(Shown(Bar()->actions()), "&File [&New | &Open...]");
    EXPECT_EQ(qt::PeerOf(form.Handle())->findChildren<QMenuBar*>().size(), 1) << "the old bars are gone";
}

TEST_F(MainMenuTest, ChosenItemRunsAfterTheEventThatChoseItAndMayFreeItems) {
    MenuItem* file = Item("&File");
    MenuItem* open = Item("&Open", file);
    MenuItem* once = Item("&Once", file);
    once->OnClick = [&](Object*) {
        clicks.push_back("once");
        delete once;
        delete open;
    };
    Item("&Help");
    ShowForm();

    Action("&Help")->trigger();
    EXPECT_TRUE(clicks.empty()) << "the click waits until the event is done";
    ProcessMessages();
    EXPECT_EQ(clicks, (std::vector<std::string>{"&Help"}));

    Action("&Once")->trigger();
    ProcessMessages();
    EXPECT_EQ(clicks, (std::vector<std::string>{"&Help", "once"}));
    // File has lost both of its entries and is shown without brackets, as a plain entry.
    EXPECT_EQ(Shown(Bar()->actions()), "&File | &Help");

    // An item disabled, hidden or freed between the choice and the click is not run.
    MenuItem* later = Item("&Later", file);
    ProcessMessages();
    // Each case spoils the item after it was chosen but before messages run. The mending step
    // restores it for the next case, so the freed case has to come last.
    for (const auto& [name, spoil, mend] :
         std::vector<std::tuple<std::string, std::function<void()>, std::function<void()>>>{
             {"disabled", [&] { later->SetEnabled(false); }, [&] { later->SetEnabled(true); }},
             {"parent hidden", [&] { file->SetVisible(false); }, [&] { file->SetVisible(true); }},
             {"freed", [&] { delete later; }, [] {}}}) {
        SCOPED_TRACE(name);
        Action("&Later")->trigger();
        spoil();
        ProcessMessages();
        // Still the two clicks from above, "&Help" and "once".
        EXPECT_EQ(clicks.size(), 2u);
        mend();
        // Lets the bar follow the mended items, so that the next round finds "&Later" in it again.
        ProcessMessages();
    }
}

TEST_F(MainMenuTest, AClickOnTheBarOpensTheMenuAndAKeyChoosesTheItem) {
    MenuItem* file = Item("&File");
    Item("&Open", file);
    Item("&Print", file);
    ShowForm();
    QMenuBar* bar = Bar();
    const QRect fileArea = bar->actionGeometry(bar->actions().front());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, fileArea.center());
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Shown(shown->actions()), "&Open | &Print");
    // Inside an open menu the mnemonic letter works without Alt.
    QTest::keyClick(shown, Qt::Key_P);
    ProcessMessages();
    // The menu's own item ran its click as the menu opened.
    EXPECT_EQ(clicks, (std::vector<std::string>{"&File", "&Print"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MainMenuTest, AltAndAMnemonicOpenTheBarsMenuOrChooseItsEntry) {
    MenuItem* file = Item("&File");
    Item("&Open", file);
    Item("&Help");
    Item("&Tools")->SetEnabled(false);
    ShowForm();
    QWidget* window = qt::PeerOf(form.Handle());

    // The key goes to the form's window and not to the bar, as it would while the user works in
    // the form.
    QTest::keyClick(window, Qt::Key_F, Qt::AltModifier);
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Shown(shown->actions()), "&Open");
    QTest::keyClick(shown, Qt::Key_O);
    ProcessMessages();
    EXPECT_EQ(clicks, (std::vector<std::string>{"&File", "&Open"}));

    // Help has no sub-menu, so the same kind of key press chooses the entry at once instead of
    // opening a popup.
    QTest::keyClick(window, Qt::Key_H, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(clicks, (std::vector<std::string>{"&File", "&Open", "&Help"}));
    // A disabled entry, or a letter no entry has, does nothing.
    QTest::keyClick(window, Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(window, Qt::Key_Q, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(clicks.size(), 3u);
}

TEST_F(MainMenuTest, FailingClickGoesToTheExceptionHandler) {
    MenuItem* bad = Item("&Bad");
    bad->OnClick = [](Object*) { throw EInvalidOperation("no luck"); };
    ShowForm();
    std::vector<std::string> errors;
    // The handler refers to the local list of errors, so the previous one is put back before the
    // test ends.
    const ExceptionHandler previous =
        SetExceptionHandler([&](Object*, const std::exception& error) { errors.push_back(error.what()); });
    Action("&Bad")->trigger();
    ProcessMessages();
    SetExceptionHandler(previous);
    EXPECT_EQ(errors, (std::vector<std::string>{"no luck"}));
}

TEST_F(MainMenuTest, FreedMenuLeavesTheFormAndAFreedFormLeavesTheMenu) {
    Item("&File");
    ShowForm();
    ASSERT_NE(Bar(), nullptr);
    delete menu;
    // The fixture's pointer would otherwise dangle after the delete.
    menu = nullptr;
    ProcessMessages();
    EXPECT_EQ(form.Menu(), nullptr);
    EXPECT_EQ(Bar(), nullptr);
    EXPECT_EQ(form.ClientRect(), (Rect{0, 0, 300, 200}));

    // Before the window exists, a freed menu gives its band back to the aligned controls too.
    {
        Form hidden(nullptr);
        hidden.SetBounds(0, 0, 300, 200);
        auto* bar = Create<MainMenu>(&hidden);
        hidden.SetMenu(bar);
        auto* panel = Create<Panel>(&hidden);
        panel->SetParent(&hidden);
        panel->SetAlign(Align::alClient);
        // The menu has no items, yet it takes the band: attaching it is enough.
        EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 300, 200 - MenuBarHeight()}));
        delete bar;
        EXPECT_EQ(hidden.Menu(), nullptr);
        // No messages are run in between, so the panel is realigned during the delete itself.
        EXPECT_EQ(panel->BoundsRect(), (Rect{0, 0, 300, 200}));
    }

    // A menu outliving its form changes without a window to show it in.
    MainMenu kept(nullptr);
    {
        // Destroyed at the end of this block while the menu, which has no owner, lives on. The
        // item added afterwards must not reach for the form that is gone.
        Form other(nullptr);
        other.SetMenu(&kept);
        other.Show();
        ProcessMessages();
    }
    auto* item = Create<MenuItem>(&kept);
    kept.Items().Add(item);
    ProcessMessages();
    EXPECT_EQ(kept.Items().Count(), 1);
}

} // namespace
} // namespace kx::fw
