// Panels in a form: placed by their alignment, laid out again as the form and they change size, raising
// OnResize exactly when their own size changes, filling their background with their colour and laying out
// their own aligned children.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Panel.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

class PanelTest : public ::testing::Test {
protected:
    PanelTest() {
        form.SetBounds(0, 0, 300, 200);
        top = Create<Panel>(&form);
        top->SetParent(&form);
        top->SetHeight(40);
        top->SetAlign(Align::alTop);
        client = Create<Panel>(&form);
        client->SetParent(&form);
        client->SetAlign(Align::alClient);
        top->OnResize = [this](Object* sender) {
            EXPECT_EQ(sender, top);
            ++topResizes;
        };
        client->OnResize = [this](Object*) { ++clientResizes; };
        form.Show();
        ProcessMessages();
    }

    Form form{nullptr};
    Panel* top;
    Panel* client;
    int topResizes = 0;
    int clientResizes = 0;
};

TEST_F(PanelTest, AlignedPanelsShareTheForm) {
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 300, 40));
    EXPECT_EQ(client->BoundsRect(), Bounds(0, 40, 300, 160));
    // No border: the client area is the whole panel.
    EXPECT_EQ(client->ClientRect(), Bounds(0, 0, 300, 160));
    EXPECT_EQ(client->BorderThickness(), 0);
}

struct ResizeStep {
    std::string name;
    std::function<void(Form&, Panel& top)> change;
    Rect topBounds;
    Rect clientBounds;
    int topResizes;
    int clientResizes;
};

TEST_F(PanelTest, OnResizeFollowsEachPanelsOwnSize) {
    const std::vector<ResizeStep> steps = {
        {"form wider: both panels widen", [](Form& f, Panel&) { f.SetWidth(360); }, Bounds(0, 0, 360, 40),
         Bounds(0, 40, 360, 160), 1, 1},
        {"form taller: only the client panel grows", [](Form& f, Panel&) { f.SetHeight(260); }, Bounds(0, 0, 360, 40),
         Bounds(0, 40, 360, 220), 0, 1},
        {"top panel taller: the client panel gives way", [](Form&, Panel& t) { t.SetHeight(70); },
         Bounds(0, 0, 360, 70), Bounds(0, 70, 360, 190), 1, 1},
        {"top panel moved only: the layout puts it back, nobody resizes", [](Form&, Panel& t) { t.SetLeft(15); },
         Bounds(0, 0, 360, 70), Bounds(0, 70, 360, 190), 0, 0},
        {"top panel hidden: the client panel takes the room", [](Form&, Panel& t) { t.Hide(); }, Bounds(0, 0, 360, 70),
         Bounds(0, 0, 360, 260), 0, 1},
    };
    for (const ResizeStep& step : steps) {
        SCOPED_TRACE(step.name);
        topResizes = 0;
        clientResizes = 0;
        step.change(form, *top);
        ProcessMessages();
        EXPECT_EQ(top->BoundsRect(), step.topBounds);
        EXPECT_EQ(client->BoundsRect(), step.clientBounds);
        EXPECT_EQ(topResizes, step.topResizes);
        EXPECT_EQ(clientResizes, step.clientResizes);
    }
}

TEST_F(PanelTest, ItFillsItsBackgroundWithItsColourAndLaysOutItsChildren) {
    auto* footer = Create<Panel>(&form);
    footer->SetParent(client);
    footer->SetHeight(25);
    footer->SetAlign(Align::alBottom);
    footer->SetColor(clNavy);
    ProcessMessages();
    EXPECT_EQ(footer->BoundsRect(), Bounds(0, 135, 300, 25));

    const auto picture = GrabWindow(form.Handle());
    const auto face = static_cast<Color>(ColorToRGB(clBtnFace));
    EXPECT_EQ(picture->Pixel(0, 0), face);
    EXPECT_EQ(picture->Pixel(299, 39), face);
    EXPECT_EQ(picture->Pixel(150, 100), face);
    // No bevel or border at the footer's edges: its colour right up to them.
    EXPECT_EQ(picture->Pixel(0, 40 + 134), face);
    EXPECT_EQ(picture->Pixel(0, 40 + 135), clNavy);
    EXPECT_EQ(picture->Pixel(299, 199), clNavy);

    client->SetColor(clTeal);
    ProcessMessages();
    EXPECT_EQ(GrabWindow(form.Handle())->Pixel(150, 100), clTeal);
}

} // namespace
} // namespace kx::fw
