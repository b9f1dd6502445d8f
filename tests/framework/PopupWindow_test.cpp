// Controls whose window parameters ask for a popup: with a parent form they still become frameless top-level
// windows, owned by the form's window, placed and shown on the screen by their own bounds, reached by the
// mouse and freed with the form, while the form leaves them out of its layout, painting and hit tests. A
// normal child beside them stays a child.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Panel.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QPointer>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kx::fw {
namespace {

// Paints itself in its colour and records the mouse messages it gets; a popup asks for a popup window
// with a thin border, the way a control with a popup mode does.
class Probe : public CustomControl {
public:
    Probe(Component* owner, bool popup) : CustomControl(owner), popup_(popup) {}

    std::vector<Message> clicks;

    void WndProc(Message& message) override {
        if (message.Msg == WM_LBUTTONDOWN || message.Msg == WM_LBUTTONUP) {
            clicks.push_back(message);
        }
        CustomControl::WndProc(message);
    }

protected:
    void CreateParams(CreateParamsRec& params) override {
        CustomControl::CreateParams(params);
        if (popup_) {
            params.Style = WS_POPUP | WS_BORDER;
        }
    }

    void Paint() override {
        GetCanvas().GetBrush().SetColor(GetColor());
        GetCanvas().FillRect(ClientRect());
    }

private:
    bool popup_;
};

QRect geometryOf(WinControl& control) {
    return qt::PeerOf(control.Handle())->geometry();
}

class PopupWindowTest : public ::testing::Test {
protected:
    PopupWindowTest() : form(std::make_unique<Form>(nullptr)) {
        form->SetBounds(40, 30, 300, 200);
        form->SetColor(clWhite);
        panel = Create<Panel>(form.get());
        panel->SetParent(form.get());
        panel->SetBounds(150, 100, 120, 80);
        child = Create<Probe>(form.get(), false);
        child->SetParent(form.get());
        child->SetBounds(10, 10, 40, 20);
        child->SetColor(clBlue);
        popup = Create<Probe>(form.get(), true);
        popup->SetParent(form.get());
        // Screen coordinates that also fall inside the form's client area, where a child there would be hit.
        popup->SetBounds(60, 70, 60, 30);
        popup->SetColor(clLime);
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(qt::PeerOf(form->Handle())));
        ProcessMessages();
    }

    std::unique_ptr<Form> form;
    Panel* panel;
    Probe* child;
    Probe* popup;
};

TEST_F(PopupWindowTest, APopupWithAParentIsAFramelessWindowOwnedByTheFormAtItsScreenPoint) {
    qt::Peer* peer = qt::PeerOf(popup->Handle());
    qt::Peer* formPeer = qt::PeerOf(form->Handle());
    EXPECT_TRUE(popup->IsPopup());
    EXPECT_TRUE(peer->isWindow());
    EXPECT_TRUE(peer->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(peer->windowType(), Qt::ToolTip);
    EXPECT_EQ(peer->parentWidget(), formPeer);
    EXPECT_TRUE(peer->isVisible());
    EXPECT_EQ(peer->geometry(), QRect(60, 70, 60, 30));
    // Inside the one-pixel border, on the screen.
    EXPECT_EQ(popup->ClientOrigin(), (Point{61, 71}));
    EXPECT_EQ(popup->ClientToScreen({5, 6}), (Point{66, 77}));
    EXPECT_EQ(popup->ClientRect(), (Rect{0, 0, 58, 28}));
    // Showing it left the form active.
    EXPECT_EQ(GetActiveWindow(), form->Handle());
    // It stays among the form's controls.
    EXPECT_EQ(popup->Parent(), form.get());
    EXPECT_EQ(GetParent(popup->Handle()), form->Handle());
    const std::vector<WindowHandle> topLevel = TopLevelWindows();
    EXPECT_NE(std::find(topLevel.begin(), topLevel.end(), popup->Handle()), topLevel.end());
    EXPECT_EQ(std::find(topLevel.begin(), topLevel.end(), child->Handle()), topLevel.end());

    // The normal child is a child of the form's window, placed in its client area.
    EXPECT_FALSE(child->IsPopup());
    EXPECT_FALSE(qt::PeerOf(child->Handle())->isWindow());
    EXPECT_EQ(qt::PeerOf(child->Handle())->parentWidget(), formPeer);
    EXPECT_EQ(child->ClientOrigin(), (Point{form->ClientOrigin().X + 10, form->ClientOrigin().Y + 10}));

    // Moving and sizing it places it on the screen; moving the form leaves it where it is.
    popup->SetBounds(80, 90, 70, 40);
    ProcessMessages();
    EXPECT_EQ(geometryOf(*popup), QRect(80, 90, 70, 40));
    EXPECT_EQ(popup->ClientOrigin(), (Point{81, 91}));
    form->SetBounds(10, 10, 300, 200);
    ProcessMessages();
    EXPECT_EQ(geometryOf(*popup), QRect(80, 90, 70, 40));
    EXPECT_EQ(popup->BoundsRect(), Bounds(80, 90, 70, 40));

    // A popup whose parent is a panel is owned by the panel's top-level window, the form's.
    auto* inner = Create<Probe>(form.get(), true);
    inner->SetParent(panel);
    inner->SetBounds(5, 6, 30, 20);
    ProcessMessages();
    EXPECT_TRUE(qt::PeerOf(inner->Handle())->isWindow());
    EXPECT_EQ(qt::PeerOf(inner->Handle())->parentWidget(), formPeer);
    EXPECT_EQ(geometryOf(*inner), QRect(5, 6, 30, 20));
    EXPECT_EQ(inner->ClientOrigin(), (Point{6, 7}));
}

TEST_F(PopupWindowTest, TheFormLeavesAPopupOutOfItsLayoutPaintingAndHitTests) {
    // An alignment would put a child across the client area; the popup keeps its screen bounds.
    popup->SetAlign(Align::alClient);
    ProcessMessages();
    EXPECT_EQ(popup->BoundsRect(), Bounds(60, 70, 60, 30));
    // Its bounds read as a client point of the form hit nothing; the normal child is hit.
    EXPECT_EQ(form->ControlAtPos({70, 80}, true), nullptr);
    EXPECT_EQ(form->ControlAtPos({15, 15}, true), child);
    // The form's picture shows its own colour where the popup's bounds would put a child, the child's colour
    // where the child is.
    const auto formPicture = GrabWindow(form->Handle());
    const Point formOrigin{form->ClientOrigin().X - geometryOf(*form).x(),
                           form->ClientOrigin().Y - geometryOf(*form).y()};
    EXPECT_EQ(formPicture->Pixel(formOrigin.X + 70, formOrigin.Y + 80), clWhite);
    EXPECT_EQ(formPicture->Pixel(formOrigin.X + 15, formOrigin.Y + 15), clBlue);
    // The popup paints itself inside its border.
    const auto popupPicture = GrabWindow(popup->Handle());
    ASSERT_EQ(popupPicture->Width(), 60);
    EXPECT_EQ(popupPicture->Pixel(0, 0), static_cast<Color>(ColorToRGB(clWindowFrame)));
    EXPECT_EQ(popupPicture->Pixel(30, 15), clLime);
}

TEST_F(PopupWindowTest, APopupShowsAndHidesWithVisibleAndSurvivesANewWindow) {
    // The control with the focus keeps it while the popup comes and goes.
    child->SetFocus();
    ProcessMessages();
    ASSERT_EQ(GetFocus(), child->Handle());
    int focusLosses = 0;
    child->OnExit = [&](Object*) { ++focusLosses; };
    qt::Peer* peer = qt::PeerOf(popup->Handle());
    popup->SetVisible(false);
    ProcessMessages();
    EXPECT_FALSE(peer->isVisible());
    popup->Show();
    ProcessMessages();
    EXPECT_TRUE(peer->isVisible());
    EXPECT_EQ(GetActiveWindow(), form->Handle());
    popup->Hide();
    ProcessMessages();
    EXPECT_FALSE(peer->isVisible());
    // Moved while hidden: shown again at the new place.
    popup->SetBounds(100, 120, 50, 25);
    popup->SetVisible(true);
    ProcessMessages();
    EXPECT_TRUE(peer->isVisible());
    EXPECT_EQ(geometryOf(*popup), QRect(100, 120, 50, 25));
    EXPECT_EQ(GetFocus(), child->Handle());
    EXPECT_EQ(focusLosses, 0);
    // Asked to, it takes the focus.
    popup->SetFocus();
    ProcessMessages();
    EXPECT_EQ(GetFocus(), popup->Handle());

    // A new window is a popup again, shown and in place.
    const WindowHandle old = popup->Handle();
    popup->RecreateWnd();
    ProcessMessages();
    ASSERT_NE(popup->Handle(), old);
    EXPECT_FALSE(IsWindow(old));
    qt::Peer* remade = qt::PeerOf(popup->Handle());
    EXPECT_TRUE(remade->isWindow());
    EXPECT_TRUE(remade->isVisible());
    EXPECT_EQ(remade->parentWidget(), qt::PeerOf(form->Handle()));
    EXPECT_EQ(remade->geometry(), QRect(100, 120, 50, 25));

    // A popup made hidden stays hidden when its form's window is made.
    Form other(nullptr);
    other.SetBounds(0, 0, 100, 100);
    auto* hidden = Create<Probe>(&other, true);
    hidden->SetVisible(false);
    hidden->SetParent(&other);
    hidden->SetBounds(200, 200, 40, 20);
    other.Show();
    ProcessMessages();
    EXPECT_FALSE(qt::PeerOf(hidden->Handle())->isVisible());
    EXPECT_EQ(geometryOf(*hidden), QRect(200, 200, 40, 20));
}

TEST_F(PopupWindowTest, APopupShowsOnlyWhileItsFormShows) {
    qt::Peer* peer = qt::PeerOf(popup->Handle());
    ASSERT_TRUE(peer->isVisible());
    form->Hide();
    ProcessMessages();
    EXPECT_FALSE(peer->isVisible());
    form->Show();
    ProcessMessages();
    EXPECT_TRUE(qt::PeerOf(popup->Handle())->isVisible());

    // A popup on a form that was never shown stays out of sight, also when its window is made.
    Form hidden(nullptr);
    auto* other = Create<Probe>(&hidden, true);
    other->SetParent(&hidden);
    other->SetBounds(10, 10, 30, 20);
    other->HandleNeeded();
    ProcessMessages();
    EXPECT_FALSE(qt::PeerOf(other->Handle())->isVisible());
}

TEST_F(PopupWindowTest, MouseClicksReachThePopupInClientCoordinates) {
    int clicks = 0;
    popup->OnClick = [&](Object*) { ++clicks; };
    QTest::mouseClick(qt::PeerOf(popup->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(1 + 7, 1 + 5));
    ProcessMessages();
    ASSERT_EQ(popup->clicks.size(), 2u);
    EXPECT_EQ(popup->clicks[0].Msg, static_cast<uint32_t>(WM_LBUTTONDOWN));
    EXPECT_EQ(PointFromLParam(popup->clicks[0].LParam), (Point{7, 5}));
    EXPECT_EQ(popup->clicks[1].Msg, static_cast<uint32_t>(WM_LBUTTONUP));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(child->clicks.empty());
}

TEST_F(PopupWindowTest, FreeingTheFormFreesThePopupAndItsWindow) {
    const uint64_t serial = popup->ObjectSerial();
    const WindowHandle handle = popup->Handle();
    QPointer<QWidget> peer(qt::PeerOf(handle));
    form.reset();
    ProcessMessages();
    EXPECT_FALSE(IsLiveObject(popup, serial));
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_TRUE(peer.isNull());
}

} // namespace
} // namespace kx::fw
