// MDI parent and child forms on real offscreen windows: the children live in the parent's client area (above
// a status bar aligned to the bottom), keep their MDI order as they are activated, hidden, closed and freed,
// take their window states inside the area, are cascaded, tiled and their icons arranged at computed places,
// and work as forms of their own (keys, focus, painting, the close box and Ctrl+F4 through Close).
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Menus.h"
#include "framework/StatusBar.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

constexpr int kParentWidth = 640;
constexpr int kParentHeight = 480;
constexpr int kAreaWidth = kParentWidth;

// A focusable control that paints itself in one colour and notes the characters it is typed.
class Box : public CustomControl {
public:
    explicit Box(Component* owner) : CustomControl(owner) { SetTabStop(true); }
    std::string typed;

protected:
    void Paint() override {
        GetCanvas().GetBrush().SetColor(clRed);
        GetCanvas().FillRect(ClientRect());
    }
    void KeyPress(char& key) override {
        typed += key;
        CustomControl::KeyPress(key);
    }
};

// Saves what the window shows, for a person to look at (never compared).
void SavePicture(Form& form, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" / "Mdi_test";
    std::filesystem::create_directories(folder);
    form.Repaint();
    ProcessMessages();
    if (const auto picture = GrabWindow(form.Handle())) {
        picture->SaveToFile((folder / name).string());
    }
}

Rect RectOf(const QRect& r) {
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

class MdiTest : public ::testing::Test {
protected:
    MdiTest() {
        parent.SetStyle(FormStyle::fsMDIForm);
        parent.SetBounds(0, 0, kParentWidth, kParentHeight);
        status = Create<StatusBar>(&parent);
        status->SetParent(&parent);
        status->AddPanel().SetText("Ready");
        SetMainForm(&parent);
        parent.Show();
        ProcessMessages();
        // The client area: the parent's client rectangle less the status bar.
        areaHeight = kParentHeight - status->Height();
    }

    ~MdiTest() override {
        for (size_t i = 0; i < children.size(); ++i) {
            if (IsLiveObject(children[i], serials[i])) {
                delete children[i];
            }
        }
        SetMainForm(nullptr);
    }

    Form* Child(const std::string& caption, Rect bounds = {10, 10, 210, 160}, bool show = true) {
        auto* child = new Form(nullptr);
        child->SetStyle(FormStyle::fsMDIChild);
        child->SetCaption(caption);
        child->SetBoundsRect(bounds);
        children.push_back(child);
        serials.push_back(child->ObjectSerial());
        if (show) {
            child->Show();
            ProcessMessages();
        }
        return child;
    }

    bool Alive(Form* child) const {
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i] == child) {
                return IsLiveObject(child, serials[i]);
            }
        }
        return false;
    }

    // The children's captions in MDI order.
    std::vector<std::string> Order() const {
        std::vector<std::string> captions;
        for (int i = 0; i < parent.MDIChildCount(); ++i) {
            captions.push_back(parent.MDIChildren(i)->Caption());
        }
        return captions;
    }

    std::string Active() const {
        Form* active = parent.ActiveMDIChild();
        return active ? active->Caption() : "none";
    }

    // The sub-window that frames a child's window in the area (what the user sees and clicks).
    static QMdiSubWindow* SubWindow(Form& child) {
        return qobject_cast<QMdiSubWindow*>(qt::PeerOf(child.Handle())->parentWidget());
    }

    Form parent{nullptr};
    StatusBar* status = nullptr;
    int areaHeight = 0;
    std::vector<Form*> children;
    std::vector<uint64_t> serials;
};

TEST_F(MdiTest, ChildrenLiveInTheAreaLeftFreeByTheStatusBar) {
    Form* a = Child("Readings");
    QMdiSubWindow* sub = SubWindow(*a);
    ASSERT_NE(sub, nullptr);
    QMdiArea* area = sub->mdiArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->parentWidget(), qt::PeerOf(parent.Handle()));
    EXPECT_EQ(RectOf(area->geometry()), (Rect{0, 0, kAreaWidth, areaHeight}));
    EXPECT_EQ(status->Top(), areaHeight) << "the status bar stays below the area";
    EXPECT_TRUE(qt::PeerOf(status->Handle())->isVisible());

    // The bounds are the sub-window's rectangle in the area; the client rectangle is what its frame leaves.
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(RectOf(sub->geometry()), (Rect{10, 10, 210, 160}));
    EXPECT_EQ(a->ClientWidth(), sub->contentsRect().width());
    EXPECT_EQ(a->ClientHeight(), sub->contentsRect().height());
    EXPECT_LT(a->ClientHeight(), a->Height());
    EXPECT_EQ(sub->windowTitle(), QString("Readings"));
    a->SetCaption("Readings 2");
    EXPECT_EQ(sub->windowTitle(), QString("Readings 2"));

    // Moving the child moves its sub-window; the user moving the sub-window moves the child.
    a->SetBounds(30, 40, 250, 180);
    EXPECT_EQ(RectOf(sub->geometry()), (Rect{30, 40, 280, 220}));
    sub->setGeometry(50, 60, 300, 200);
    EXPECT_EQ(a->BoundsRect(), (Rect{50, 60, 350, 260}));
    EXPECT_EQ(a->ClientWidth(), sub->contentsRect().width());

    // The area follows the parent's size and a status bar that comes and goes.
    parent.SetBounds(0, 0, 500, 400);
    ProcessMessages();
    EXPECT_EQ(RectOf(area->geometry()), (Rect{0, 0, 500, 400 - status->Height()}));
    status->Hide();
    EXPECT_EQ(RectOf(area->geometry()), (Rect{0, 0, 500, 400}));

    // A main menu's bar lies above the area.
    auto* menu = Create<MainMenu>(&parent);
    auto* item = Create<MenuItem>(&parent);
    item->SetCaption("&File");
    menu->Items().Add(item);
    parent.SetMenu(menu);
    ProcessMessages();
    EXPECT_EQ(RectOf(area->geometry()), (Rect{0, MenuBarHeight(), 500, 400}));
    EXPECT_EQ(parent.ClientHeight(), 400 - MenuBarHeight());

    // The parent's close leaves its children as they are.
    parent.Close();
    ProcessMessages();
    EXPECT_TRUE(a->Visible());
    EXPECT_EQ(parent.MDIChildCount(), 1);
}

// The colour at the middle of the icon a child's caption shows.
QColor CaptionIconColour(QMdiSubWindow& window) {
    const QIcon icon = window.windowIcon();
    if (icon.isNull()) {
        return {};
    }
    return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
}

void SetFilledIcon(Form& form, Color colour) {
    Bitmap bitmap(16, 16);
    bitmap.GetCanvas().GetBrush().SetColor(colour);
    bitmap.GetCanvas().FillRect({0, 0, 16, 16});
    form.SetIcon(bitmap);
}

TEST_F(MdiTest, ACaptionShowsTheChildsIconElseTheParentsAndNeverTheToolkitsLogo) {
    Form* a = Child("A");
    Form* b = Child("B", {220, 10, 420, 160});
    // Nothing to show: an empty place, not the logo Qt draws for a window without an icon.
    ASSERT_FALSE(SubWindow(*a)->windowIcon().isNull());
    EXPECT_EQ(CaptionIconColour(*SubWindow(*a)).alpha(), 0);

    SetFilledIcon(parent, clRed);
    SetFilledIcon(*b, clBlue);
    ProcessMessages();
    EXPECT_EQ(CaptionIconColour(*SubWindow(*a)), QColor(Qt::red));
    EXPECT_EQ(CaptionIconColour(*SubWindow(*b)), QColor(Qt::blue));
    SavePicture(parent, "caption-icons.png");

    // A child made after the parent has its icon shows it too.
    Form* c = Child("C", {10, 200, 210, 350});
    EXPECT_EQ(CaptionIconColour(*SubWindow(*c)), QColor(Qt::red));
}

TEST_F(MdiTest, OrderFollowsActivationWithHiddenChildrenLast) {
    Form* a = Child("A");
    Form* b = Child("B");
    Form* c = Child("C");
    EXPECT_EQ(Order(), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(Active(), "C");

    a->ActivateMDIChild();
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(Active(), "A");

    // The focus going into a child activates it, as a click would.
    Box* box = Create<Box>(b);
    box->SetParent(b);
    box->SetBounds(5, 5, 40, 20);
    box->SetFocus();
    ProcessMessages();
    EXPECT_EQ(Active(), "B");
    EXPECT_EQ(Order(), (std::vector<std::string>{"B", "A", "C"}));

    // Hidden children still count, at the end; the next in order becomes active.
    b->Hide();
    ProcessMessages();
    EXPECT_EQ(parent.MDIChildCount(), 3);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_EQ(Active(), "A");
    EXPECT_FALSE(SubWindow(*b)->isVisible());

    // A child made hidden counts too; showing one brings it to the front.
    Child("D", {0, 0, 100, 100}, false);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "C", "B", "D"}));
    b->Show();
    ProcessMessages();
    EXPECT_EQ(Order(), (std::vector<std::string>{"B", "A", "C", "D"}));
    EXPECT_EQ(Active(), "B");
    EXPECT_EQ(parent.MDIChildren(4), nullptr);
    EXPECT_EQ(c->MDIChildCount(), 0) << "a child is no parent";
}

TEST_F(MdiTest, NextChildBecomesActiveWhenTheActiveOneIsFreedOrClosed) {
    Form* a = Child("A");
    Form* b = Child("B");
    Form* c = Child("C");
    a->ActivateMDIChild();
    c->ActivateMDIChild();
    ASSERT_EQ(Order(), (std::vector<std::string>{"C", "A", "B"}));

    // Freed: gone from the area at once.
    QMdiArea* area = SubWindow(*c)->mdiArea();
    delete c;
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Active(), "A");
    ProcessMessages();
    EXPECT_EQ(area->subWindowList().size(), 2);

    // Freed from a handler of another child's control (inside that window's event): gone from the order at
    // once, its window once the event is done.
    Form* d = Child("D");
    Box* box = Create<Box>(b);
    box->SetParent(b);
    box->SetBounds(5, 5, 40, 20);
    QPointer<QMdiSubWindow> freedWindow = SubWindow(*d);
    box->OnMouseDown = [&](Object*, MouseButton, ShiftState, int, int) {
        delete d;
        EXPECT_EQ(Order(), (std::vector<std::string>{"B", "A"}));
    };
    QTest::mouseClick(qt::PeerOf(box->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ProcessMessages();
    EXPECT_TRUE(freedWindow.isNull());
    EXPECT_EQ(Active(), "B");
    a->ActivateMDIChild();

    // Closed with caFree: gone once the close is done.
    a->OnClose = [](Object*, CloseAction& action) { action = CloseAction::caFree; };
    a->Close();
    ProcessMessages();
    EXPECT_FALSE(Alive(a));
    EXPECT_EQ(Order(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(Active(), "B");

    // A child's default close action minimises it; it stays the active one.
    b->Close();
    ProcessMessages();
    EXPECT_EQ(b->GetWindowState(), WindowState::wsMinimized);
    EXPECT_EQ(Active(), "B");

    // caHide: no child shows, none is active.
    b->OnClose = [](Object*, CloseAction& action) { action = CloseAction::caHide; };
    b->Close();
    ProcessMessages();
    EXPECT_FALSE(b->Visible());
    EXPECT_EQ(Active(), "none");
    EXPECT_EQ(parent.MDIChildCount(), 1);
}

TEST_F(MdiTest, WindowStatesWorkInsideTheArea) {
    const Rect normal{20, 30, 260, 200};
    Form* a = Child("A", normal);
    QMdiSubWindow* sub = SubWindow(*a);

    a->SetWindowState(WindowState::wsMaximized);
    EXPECT_EQ(a->GetWindowState(), WindowState::wsMaximized);
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(a->BoundsRect(), (Rect{0, 0, kAreaWidth, areaHeight})) << "a maximised child fills the area";
    SavePicture(parent, "maximised.png");
    EXPECT_EQ(a->GetWindowPlacement().NormalPosition, normal);

    a->SetWindowState(WindowState::wsMinimized);
    EXPECT_EQ(a->GetWindowState(), WindowState::wsMinimized);
    EXPECT_TRUE(sub->isMinimized());
    EXPECT_LT(a->Height(), normal.Height());
    EXPECT_EQ(a->GetWindowPlacement().NormalPosition, normal);

    a->SetWindowState(WindowState::wsNormal);
    EXPECT_EQ(a->GetWindowState(), WindowState::wsNormal);
    EXPECT_EQ(a->BoundsRect(), normal);
    EXPECT_EQ(a->ClientWidth(), sub->contentsRect().width());

    // The user's buttons on the sub-window change the form's state.
    sub->showMaximized();
    EXPECT_EQ(a->GetWindowState(), WindowState::wsMaximized);
    sub->showNormal();
    EXPECT_EQ(a->BoundsRect(), normal);

    // While the active child is maximised, a child that shows (or is activated) takes its place maximised.
    a->SetWindowState(WindowState::wsMaximized);
    Form* c = Child("C", normal);
    EXPECT_EQ(c->GetWindowState(), WindowState::wsMaximized);
    EXPECT_EQ(a->GetWindowState(), WindowState::wsNormal);
    a->ActivateMDIChild();
    EXPECT_EQ(a->GetWindowState(), WindowState::wsMaximized);
    EXPECT_EQ(c->GetWindowState(), WindowState::wsNormal);
    EXPECT_EQ(c->BoundsRect(), normal);
    a->SetWindowState(WindowState::wsNormal);

    // A placement: minimised, going back to its normal rectangle.
    WindowPlacement placement = c->GetWindowPlacement();
    placement.ShowCmd = SW_SHOWMINIMIZED;
    placement.NormalPosition = {40, 50, 240, 190};
    c->SetWindowPlacement(placement);
    EXPECT_EQ(c->GetWindowState(), WindowState::wsMinimized);
    c->SetWindowState(WindowState::wsNormal);
    EXPECT_EQ(c->BoundsRect(), (Rect{40, 50, 240, 190}));

    // A hidden child takes the state it was given when it shows.
    Form* b = Child("B", normal, false);
    b->SetWindowState(WindowState::wsMaximized);
    EXPECT_EQ(b->GetWindowState(), WindowState::wsMaximized);
    b->Show();
    ProcessMessages();
    EXPECT_TRUE(SubWindow(*b)->isMaximized());
    EXPECT_EQ(b->BoundsRect(), (Rect{0, 0, kAreaWidth, areaHeight}));
    b->Hide();
    EXPECT_EQ(b->GetWindowState(), WindowState::wsMaximized);
}

TEST_F(MdiTest, CascadeAndTilePlaceTheShownChildrenAndLeaveMinimisedOnesAlone) {
    Form* icon = Child("Icon");
    icon->SetWindowState(WindowState::wsMinimized);
    Child("A", {5, 5, 105, 105});
    Child("B", {300, 200, 400, 300});
    Form* c = Child("C", {50, 250, 150, 350});
    c->SetWindowState(WindowState::wsMaximized);
    ProcessMessages();
    ASSERT_EQ(Order(), (std::vector<std::string>{"C", "B", "A", "Icon"}));
    const Rect iconBounds = icon->BoundsRect();
    auto bounds = [&](const char* caption) {
        for (Form* child : children) {
            if (child->Caption() == caption) {
                return child->BoundsRect();
            }
        }
        return Rect{};
    };

    // Cascade: the least recently active at the top left, the active one last; each a caption and a frame
    // further down and to the right; all of one size, above the row of icons.
    parent.Cascade();
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    const int width = kAreaWidth - 2 * step;
    const int height = areaHeight - iconBounds.Height() - 2 * step;
    EXPECT_EQ(bounds("A"), (Rect{0, 0, width, height}));
    EXPECT_EQ(bounds("B"), (Rect{step, step, step + width, step + height}));
    EXPECT_EQ(bounds("C"), (Rect{2 * step, 2 * step, 2 * step + width, 2 * step + height}));
    EXPECT_EQ(c->GetWindowState(), WindowState::wsNormal) << "a maximised child is restored first";
    SavePicture(parent, "cascade.png");
    EXPECT_LE(c->BoundsRect().Bottom, iconBounds.Top) << "the row of icons stays in view";
    EXPECT_EQ(icon->BoundsRect(), iconBounds);
    EXPECT_EQ(icon->GetWindowState(), WindowState::wsMinimized);

    // Tiling: in MDI order, above the row of icons.
    const int tiled = areaHeight - iconBounds.Height();
    struct Case {
        TileMode mode;
        Rect c, b, a;
    };
    for (const Case& t : {
             Case{TileMode::tbHorizontal,
                  {0, 0, kAreaWidth, tiled / 3},
                  {0, tiled / 3, kAreaWidth, 2 * tiled / 3},
                  {0, 2 * tiled / 3, kAreaWidth, tiled}},
             Case{TileMode::tbVertical,
                  {0, 0, kAreaWidth / 3, tiled},
                  {kAreaWidth / 3, 0, 2 * kAreaWidth / 3, tiled},
                  {2 * kAreaWidth / 3, 0, kAreaWidth, tiled}},
         }) {
        SCOPED_TRACE(t.mode == TileMode::tbHorizontal ? "horizontal" : "vertical");
        parent.SetTileMode(t.mode);
        parent.Tile();
        EXPECT_EQ(bounds("C"), t.c);
        EXPECT_EQ(bounds("B"), t.b);
        EXPECT_EQ(bounds("A"), t.a);
        EXPECT_EQ(icon->BoundsRect(), iconBounds);
        EXPECT_EQ(c->ClientWidth(), SubWindow(*c)->contentsRect().width());
        SavePicture(parent, t.mode == TileMode::tbHorizontal ? "tile-horizontal.png" : "tile-vertical.png");
    }
    EXPECT_EQ(Active(), "C") << "arranging does not change the activation";
}

TEST_F(MdiTest, ArrangeIconsLinesMinimisedChildrenAlongTheBottomEdge) {
    Form* normal = Child("Normal", {100, 100, 300, 250});
    Form* first = Child("First");
    Form* second = Child("Second");
    for (Form* child : {second, first}) {
        child->SetWindowState(WindowState::wsMinimized);
        // Dragged away by the user.
        SubWindow(*child)->move(200, 150);
    }
    first->ActivateMDIChild();
    ASSERT_EQ(Order(), (std::vector<std::string>{"First", "Second", "Normal"}));

    parent.ArrangeIcons();
    SavePicture(parent, "icons.png");
    EXPECT_EQ(first->Left(), 0);
    EXPECT_EQ(first->Top(), areaHeight - first->Height());
    EXPECT_EQ(second->Left(), first->Width());
    EXPECT_EQ(second->Top(), areaHeight - second->Height());
    EXPECT_EQ(normal->BoundsRect(), (Rect{100, 100, 300, 250}));
    EXPECT_EQ(first->GetWindowState(), WindowState::wsMinimized);
}

TEST_F(MdiTest, ChildControlsTakeTheFocusKeysAndPaint) {
    Form* a = Child("A", {0, 0, 200, 150}, false);
    Box* boxA = Create<Box>(a);
    boxA->SetParent(a);
    boxA->SetBounds(10, 10, 60, 30);
    Box* nextA = Create<Box>(a);
    nextA->SetParent(a);
    nextA->SetBounds(10, 50, 60, 30);
    a->Show();
    ProcessMessages();
    EXPECT_EQ(GetFocus(), boxA->Handle()) << "showing a child focuses its first control";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), nextA->Handle()) << "Tab moves through the child's controls";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(GetFocus(), boxA->Handle());

    QTest::keyClicks(QApplication::focusWidget(), "ok");
    EXPECT_EQ(boxA->typed, "ok");

    // The parent's menu shortcuts work from inside a child.
    auto* menu = Create<MainMenu>(&parent);
    auto* item = Create<MenuItem>(&parent);
    item->SetCaption("&Tile");
    item->SetShortCut(MakeShortCut('T', kShortCutCtrl));
    int chosen = 0;
    item->OnClick = [&](Object*) { ++chosen; };
    menu->Items().Add(item);
    parent.SetMenu(menu);
    ProcessMessages();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(boxA->typed, "ok");

    Form* b = Child("B", {220, 0, 420, 150}, false);
    Box* boxB = Create<Box>(b);
    boxB->SetParent(b);
    boxB->SetBounds(10, 10, 60, 30);
    b->Show();
    ProcessMessages();
    EXPECT_EQ(GetFocus(), boxB->Handle());

    // Activating the other child gives the keyboard back to its control.
    a->ActivateMDIChild();
    ProcessMessages();
    EXPECT_EQ(GetFocus(), boxA->Handle());

    // A click on a control of the other child activates that child first; the control hears the click.
    int pressed = 0;
    boxB->OnMouseDown = [&](Object*, MouseButton, ShiftState, int, int) { ++pressed; };
    QTest::mouseClick(qt::PeerOf(boxB->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ProcessMessages();
    EXPECT_EQ(Active(), "B");
    EXPECT_EQ(pressed, 1);
    a->ActivateMDIChild();
    ProcessMessages();

    // The control's own painting shows through the parent's window.
    boxA->Invalidate();
    ProcessMessages();
    const auto picture = GrabWindow(parent.Handle());
    ASSERT_NE(picture, nullptr);
    const Point box = boxA->ClientOrigin();
    // The picture starts at the window's top left, above the menu bar.
    const Point origin{parent.ClientOrigin().X - parent.ClientOffset().X,
                       parent.ClientOrigin().Y - parent.ClientOffset().Y};
    EXPECT_EQ(picture->Pixel(box.X - origin.X + 30, box.Y - origin.Y + 15), clRed);
    EXPECT_NE(picture->Pixel(box.X - origin.X + 70, box.Y - origin.Y + 15), clRed);
}

TEST_F(MdiTest, CloseBoxGoesThroughCloseAndCloseQueryCanRefuse) {
    Form* a = Child("A");
    bool allow = false;
    a->OnCloseQuery = [&](Object*, bool& canClose) { canClose = allow; };
    SubWindow(*a)->close();
    ProcessMessages();
    EXPECT_TRUE(a->Visible());
    EXPECT_TRUE(SubWindow(*a)->isVisible());
    EXPECT_EQ(a->GetWindowState(), WindowState::wsNormal);

    allow = true;
    SubWindow(*a)->close();
    ProcessMessages();
    EXPECT_EQ(a->GetWindowState(), WindowState::wsMinimized) << "a child's close minimises it by default";

    a->OnClose = [](Object*, CloseAction& action) { action = CloseAction::caFree; };
    SubWindow(*a)->close();
    ProcessMessages();
    EXPECT_FALSE(Alive(a));
    EXPECT_EQ(parent.MDIChildCount(), 0);
}

// Ctrl+F4 closes the active child through its Close, from whichever of its controls has the focus, a combo box
// (whose own key F4 is) included; the other child becomes the active one. With no child there is nothing to close.
TEST_F(MdiTest, CtrlF4ClosesTheActiveChild) {
    Form* a = Child("A", {0, 0, 200, 150});
    Form* b = Child("B", {220, 0, 420, 150}, false);
    auto* combo = Create<ComboBox>(b);
    combo->SetStyle(ComboBoxStyle::csDropDownList);
    combo->SetParent(b);
    combo->SetBounds(10, 10, 120, 24);
    combo->Items().Add("one");
    combo->Items().Add("two");
    b->Show();
    ProcessMessages();
    combo->SetFocus();
    ProcessMessages();
    ASSERT_EQ(GetFocus(), combo->Handle());
    ASSERT_EQ(Active(), "B");
    int asked = 0;
    b->OnCloseQuery = [&](Object*, bool&) { ++asked; };
    b->OnClose = [](Object*, CloseAction& action) { action = CloseAction::caFree; };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    ProcessMessages();
    EXPECT_FALSE(Alive(b) && combo->DroppedDown()) << "the combo box took the key";
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(Alive(b));
    EXPECT_EQ(Order(), std::vector<std::string>{"A"});
    EXPECT_EQ(Active(), "A");

    a->OnClose = [](Object*, CloseAction& action) { action = CloseAction::caFree; };
    a->SetFocus();
    ProcessMessages();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    ProcessMessages();
    EXPECT_FALSE(Alive(a));
    EXPECT_EQ(parent.MDIChildCount(), 0);
    // Nothing is left to close: the key goes by.
    QTest::keyClick(qt::PeerOf(parent.Handle()), Qt::Key_F4, Qt::ControlModifier);
    ProcessMessages();
}

// A child freed from inside its own window's event, by a shortcut pressed in its focused edit, or by a Window
// menu item chosen with the mouse: gone from the order at once, its window once the event is done, and the
// next child takes over as the active one.
TEST_F(MdiTest, AChildFreedFromItsOwnHandlerOrFromTheMainMenuGoesCleanly) {
    auto* menu = Create<MainMenu>(&parent);
    auto* windows = Create<MenuItem>(&parent);
    windows->SetCaption("&Window");
    menu->Items().Add(windows);
    auto* close = Create<MenuItem>(&parent);
    close->SetCaption("Cl&ose");
    close->SetShortCut(MakeShortCut(VK_F4, kShortCutCtrl));
    close->OnClick = [this](Object*) { delete parent.ActiveMDIChild(); };
    windows->Add(close);
    parent.SetMenu(menu);
    ProcessMessages();

    Form* a = Child("A");
    Form* b = Child("B");
    Form* c = Child("C");
    auto* box = Create<Box>(c);
    box->SetParent(c);
    box->SetBounds(5, 5, 40, 20);
    // The handler goes with the form: it touches nothing after the delete.
    box->OnMouseDown = [c](Object*, MouseButton, ShiftState, int, int) { delete c; };
    QPointer<QMdiSubWindow> window = SubWindow(*c);
    QTest::mouseClick(qt::PeerOf(box->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ProcessMessages();
    EXPECT_FALSE(Alive(c));
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Order(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(Active(), "B");

    auto* edit = Create<Edit>(b);
    edit->SetParent(b);
    edit->SetBounds(5, 5, 100, 22);
    edit->SetFocus();
    ProcessMessages();
    ASSERT_EQ(GetFocus(), edit->Handle());
    window = SubWindow(*b);
    QTest::keyClick(qt::PeerOf(edit->Handle()), Qt::Key_F4, Qt::ControlModifier);
    ProcessMessages();
    EXPECT_FALSE(Alive(b));
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Active(), "A");

    window = SubWindow(*a);
    QMenuBar* bar = qt::PeerOf(parent.Handle())->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(bar->actions().at(0)).center());
    auto* opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(opened, nullptr);
    QTest::mouseClick(opened, Qt::LeftButton, Qt::NoModifier, opened->actionGeometry(opened->actions().at(0)).center());
    ProcessMessages();
    EXPECT_FALSE(Alive(a));
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Active(), "none");
    EXPECT_EQ(parent.MDIChildCount(), 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(MdiParentTest, ChildrenShownBeforeTheParentShowWithItCentredInTheArea) {
    Form parent(nullptr);
    parent.SetStyle(FormStyle::fsMDIForm);
    parent.SetBounds(0, 0, 600, 400);
    SetMainForm(&parent);
    Form child(nullptr);
    child.SetStyle(FormStyle::fsMDIChild);
    child.SetPosition(FormPosition::poScreenCenter);
    child.SetBounds(0, 0, 200, 100);
    Form other(nullptr);
    other.SetStyle(FormStyle::fsMDIChild);
    other.Show();
    child.Show();
    ProcessMessages();
    EXPECT_EQ(child.BoundsRect(), (Rect{200, 150, 400, 250}));
    EXPECT_EQ(parent.ActiveMDIChild(), &child);
    other.SetWindowState(WindowState::wsMinimized);
    EXPECT_EQ(other.GetWindowState(), WindowState::wsMinimized);

    parent.Show();
    ProcessMessages();
    EXPECT_TRUE(qt::PeerOf(child.Handle())->isVisible());
    EXPECT_EQ(parent.ActiveMDIChild(), &child);
    EXPECT_EQ(parent.MDIChildren(1), &other);
    EXPECT_EQ(other.GetWindowState(), WindowState::wsMinimized);
    EXPECT_EQ(child.GetWindowState(), WindowState::wsNormal);
    EXPECT_EQ(child.BoundsRect(), (Rect{200, 150, 400, 250}));
    SetMainForm(nullptr);
}

TEST(MdiParentTest, FreeingTheParentFirstTakesTheChildrensWindows) {
    auto* parent = new Form(nullptr);
    parent->SetStyle(FormStyle::fsMDIForm);
    SetMainForm(parent);
    parent->Show();
    auto* child = new Form(nullptr);
    child->SetStyle(FormStyle::fsMDIChild);
    child->Show();
    ProcessMessages();
    ASSERT_EQ(parent->MDIChildCount(), 1);
    delete parent;
    ProcessMessages();
    EXPECT_EQ(MainForm(), nullptr);
    EXPECT_FALSE(child->HandleAllocated());
    delete child;
    ProcessMessages();
}

} // namespace
} // namespace kx::fw
