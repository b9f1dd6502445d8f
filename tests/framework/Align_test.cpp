// Aligned children: laid out by kind and position inside their parent's client area, as a table of
// layouts; laid out again when the parent is resized through its Qt widget, when an aligned control's
// size, visibility or alignment changes and when one is freed; the widgets follow.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

class Pane : public CustomControl {
public:
    using CustomControl::CustomControl;
};

class Mark : public GraphicControl {
public:
    using GraphicControl::GraphicControl;
};

struct Child {
    Align align;
    Rect bounds; // before the layout
    bool visible = true;
    bool graphic = false;
};

struct LayoutCase {
    std::string name;
    std::vector<Child> children;
    std::vector<Rect> expected; // after, in the children's order
};

// The parent's client area is 200 x 100.
const std::vector<LayoutCase> kLayouts = {
    {"tops keep their heights, in the order of their tops",
     {{Align::alTop, Bounds(0, 30, 50, 20)}, {Align::alTop, Bounds(7, 5, 50, 10)}},
     {Bounds(0, 10, 200, 20), Bounds(0, 0, 200, 10)}},
    {"bottoms stack upwards, the lowest first",
     {{Align::alBottom, Bounds(0, 50, 50, 20)}, {Align::alBottom, Bounds(0, 90, 50, 10)}},
     {Bounds(0, 70, 200, 20), Bounds(0, 90, 200, 10)}},
    {"lefts and rights between top and bottom, the client in the middle",
     {{Align::alClient, Bounds(0, 0, 5, 5)},
      {Align::alRight, Bounds(0, 0, 40, 5)},
      {Align::alLeft, Bounds(0, 0, 30, 5), true, true},
      {Align::alBottom, Bounds(0, 0, 5, 20)},
      {Align::alTop, Bounds(0, 0, 5, 10)}},
     {Bounds(30, 10, 130, 70), Bounds(160, 10, 40, 70), Bounds(0, 10, 30, 70), Bounds(0, 80, 200, 20),
      Bounds(0, 0, 200, 10)}},
    {"rights from the right edge inwards",
     {{Align::alRight, Bounds(100, 0, 30, 5)}, {Align::alRight, Bounds(150, 0, 20, 5)}},
     {Bounds(150, 0, 30, 100), Bounds(180, 0, 20, 100)}},
    {"hidden controls take no room and are not moved",
     {{Align::alTop, Bounds(3, 4, 5, 10), false}, {Align::alTop, Bounds(0, 40, 5, 20)}},
     {Bounds(3, 4, 5, 10), Bounds(0, 0, 200, 20)}},
    {"unaligned controls stay where they are",
     {{Align::alNone, Bounds(5, 6, 10, 11), true, true}, {Align::alClient, Bounds(0, 0, 1, 1)}},
     {Bounds(5, 6, 10, 11), Bounds(0, 0, 200, 100)}},
    {"more than fits: later ones overlap and the client gets nothing",
     {{Align::alTop, Bounds(0, 0, 5, 60)},
      {Align::alBottom, Bounds(0, 0, 5, 60)},
      {Align::alClient, Bounds(0, 0, 9, 9)}},
     {Bounds(0, 0, 200, 60), Bounds(0, 40, 200, 60), Bounds(0, 60, 200, 0)}},
    {"two clients share the same rest",
     {{Align::alLeft, Bounds(0, 0, 50, 5)},
      {Align::alClient, Bounds(0, 0, 1, 1)},
      {Align::alClient, Bounds(9, 9, 1, 1)}},
     {Bounds(0, 0, 50, 100), Bounds(50, 0, 150, 100), Bounds(50, 0, 150, 100)}},
};

QWidget* widgetOf(WinControl& control) {
    return qt::PeerOf(control.Handle());
}

TEST(AlignTest, ChildrenAreLaidOutByKindAndPosition) {
    for (const LayoutCase& c : kLayouts) {
        Form form(nullptr);
        form.SetBounds(0, 0, 300, 200);
        // Built while loading, so that the layout sees every child at its given place at once.
        form.BeginLoading();
        auto* parent = Create<Pane>(&form);
        parent->SetParent(&form);
        parent->SetBounds(10, 10, 200, 100);
        std::vector<Control*> children;
        for (const Child& child : c.children) {
            Control* control = child.graphic ? static_cast<Control*>(Create<Mark>(&form)) : Create<Pane>(&form);
            control->SetBoundsRect(child.bounds);
            control->SetVisible(child.visible);
            control->SetParent(parent);
            control->SetAlign(child.align);
            children.push_back(control);
        }
        form.EndLoading();
        form.Show();
        ProcessMessages();
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(children[i]->BoundsRect(), c.expected[i]) << c.name << ", child " << i;
            if (auto* window = dynamic_cast<WinControl*>(children[i]); window && c.children[i].visible) {
                const QRect g = widgetOf(*window)->geometry();
                EXPECT_EQ(Bounds(g.x(), g.y(), g.width(), g.height()), c.expected[i]) << c.name << ", widget " << i;
            }
        }
    }
}

TEST(AlignTest, TheLayoutFollowsChangesOfTheParentAndTheChildren) {
    Form form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* top = Create<Pane>(&form);
    top->SetParent(&form);
    top->SetHeight(30);
    top->SetAlign(Align::alTop);
    auto* side = Create<Mark>(&form);
    side->SetParent(&form);
    side->SetWidth(50);
    side->SetAlign(Align::alLeft);
    auto* rest = Create<Pane>(&form);
    rest->SetParent(&form);
    rest->SetAlign(Align::alClient);
    form.Show();
    ProcessMessages();
    const Rect client = form.ClientRect();
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, client.Width(), 30));
    EXPECT_EQ(rest->BoundsRect(), Bounds(50, 30, client.Width() - 50, client.Height() - 30));

    // The form resized through its widget, as a user would.
    widgetOf(form)->resize(400, 250);
    ProcessMessages();
    const Rect wider = form.ClientRect();
    ASSERT_NE(wider.Width(), client.Width());
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, wider.Width(), 30));
    EXPECT_EQ(side->BoundsRect(), Bounds(0, 30, 50, wider.Height() - 30));
    EXPECT_EQ(rest->BoundsRect(), Bounds(50, 30, wider.Width() - 50, wider.Height() - 30));

    // An aligned control's new height: it keeps its edge, the rest moves.
    top->SetBounds(40, 40, 10, 20);
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, wider.Width(), 20));
    EXPECT_EQ(rest->BoundsRect(), Bounds(50, 20, wider.Width() - 50, wider.Height() - 20));
    // Hidden, it leaves its room; shown, it takes it back.
    top->Hide();
    EXPECT_EQ(rest->BoundsRect(), Bounds(50, 0, wider.Width() - 50, wider.Height()));
    top->Show();
    EXPECT_EQ(rest->Top(), 20);
    // No longer aligned: it stays put and the others take its room.
    top->SetAlign(Align::alNone);
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, wider.Width(), 20));
    EXPECT_EQ(rest->Top(), 0);
    // Freed, an aligned control's room goes to the others.
    delete side;
    ProcessMessages();
    EXPECT_EQ(rest->BoundsRect(), Bounds(0, 0, wider.Width(), wider.Height()));
    const QRect g = widgetOf(*rest)->geometry();
    EXPECT_EQ(g.width(), wider.Width());
    // A control aligned later goes by its place: below the top one, the one placed lower.
    auto* below = Create<Pane>(&form);
    below->SetParent(&form);
    below->SetBounds(0, 500, 10, 15);
    below->SetAlign(Align::alTop);
    top->SetAlign(Align::alTop);
    EXPECT_EQ(top->Top(), 0);
    EXPECT_EQ(below->BoundsRect(), Bounds(0, 20, wider.Width(), 15));
    EXPECT_EQ(rest->Top(), 35);
    below->SetAlign(Align::alNone);
    top->SetAlign(Align::alNone);
    // Moved to another parent, it is laid out there.
    auto* holder = Create<Pane>(&form);
    holder->SetParent(&form);
    holder->SetBounds(0, 0, 80, 60);
    rest->SetParent(holder);
    EXPECT_EQ(rest->BoundsRect(), Bounds(0, 0, 80, 60));
}

} // namespace
} // namespace kx::fw
