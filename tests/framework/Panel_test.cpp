// Panels in a form: placed by their alignment, laid out again as the form and they change size, raising
// OnResize exactly when their own size changes, filling their background with their colour and laying out
// their own aligned children.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Panel.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Checks a panel's geometry, resize events and drawing on a live form, by reading bounds and
// pixels grabbed from its window. The fixture builds a 300 by 200 form with a 40-high panel at the
// top and another taking the rest, then shows it and pumps messages, so each test starts from a
// settled layout. The form owns both panels, and the raw pointers only refer to them. The two
// counters are fed by the OnResize handlers. Tests change a property, call ProcessMessages and
// only then look at the result.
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

// Bounds takes left, top, width and height, so the client panel's 160 is the form's 200 less the
// top panel's 40.
TEST_F(PanelTest, AlignedPanelsShareTheForm) {
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 300, 40));
    EXPECT_EQ(client->BoundsRect(), Bounds(0, 40, 300, 160));
    // No border: the client area is the whole panel.
    EXPECT_EQ(client->ClientRect(), Bounds(0, 0, 300, 160));
    EXPECT_EQ(client->BorderThickness(), 0);
}

// One change and the state expected after it. The bounds describe the whole layout at that point,
// while the two counts cover this step alone.
struct ResizeStep {
    std::string name;
    std::function<void(Form&, Panel& top)> change;
    Rect topBounds;
    Rect clientBounds;
    int topResizes;
    int clientResizes;
};

// The steps share one form and build on each other, so their order matters. The form grows to 360
// by 260, which leaves the client panel 260 - 40 = 220 high, then 190 once the top panel is 70.
// Hiding the top panel gives the client panel all 260, while the hidden panel keeps its old
// bounds.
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
        // Without the reset, resizes from set-up or an earlier step would be counted in this one.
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
    // The footer's bounds are relative to the client panel: 160 - 25 = 135.
    EXPECT_EQ(footer->BoundsRect(), Bounds(0, 135, 300, 25));

    const auto picture = GrabWindow(form.Handle());
    // The picture holds plain RGB values, so a system colour has to be resolved before it can be
    // compared.
    const auto face = static_cast<Color>(ColorToRGB(clBtnFace));
    EXPECT_EQ(picture->Pixel(0, 0), face);
    EXPECT_EQ(picture->Pixel(299, 39), face);
    EXPECT_EQ(picture->Pixel(150, 100), face);
    // No bevel or border at the footer's edges: its colour right up to them.
    EXPECT_EQ(picture->Pixel(0, 40 + 134), face);
    // Pixels are in form coordinates, so the client panel's top of 40 is added: the footer covers
    // rows 175 to 199.
    EXPECT_EQ(picture->Pixel(0, 40 + 135), clNavy);
    EXPECT_EQ(picture->Pixel(299, 199), clNavy);

    // No repaint is requested here, so the new colour shows only if setting it redraws the panel.
    client->SetColor(clTeal);
    ProcessMessages();
    EXPECT_EQ(GrabWindow(form.Handle())->Pixel(150, 100), clTeal);
}

// The ink of a caption: the columns and rows of the pixels that are not the background.
struct Ink {
    // The edges are inclusive, and -1 in all four means no ink was found.
    int left = -1, right = -1, top = -1, bottom = -1;
};
// Scans the rectangle with its right and bottom edges excluded, and counts any pixel that differs
// from the background, however faintly. The first hit must replace the -1 in left and top, since a
// minimum would keep it; for right and bottom a maximum does that by itself.
Ink InkOf(const Bitmap& picture, const Rect& r, Color background) {
    Ink ink;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            if (picture.Pixel(x, y) == background) {
                continue;
            }
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

TEST_F(PanelTest, BevelsAndBorderWidthFrameTheCaptionWhichFollowsItsAlignment) {
    auto* display = Create<Panel>(&form);
    display->SetParent(client);
    // The frame takes 7 pixels from each side, so 200 by 30 leaves 186 by 16.
    display->SetBounds(20, 20, 200, 30);
    display->SetColor(clWhite);
    display->GetFont().SetColor(clBlack);
    display->SetBevelOuter(PanelBevel::bvLowered);
    display->SetBevelWidth(2);
    display->SetBorderWidth(3);
    display->SetBevelInner(PanelBevel::bvRaised);
    display->SetCaption("123");
    ProcessMessages();
    EXPECT_EQ(display->BevelWidth(), 2);
    // Outer bevel 2, border 3, inner bevel 2.
    EXPECT_EQ(display->FrameInnerRect(), Bounds(7, 7, 186, 16));

    const auto shadow = static_cast<Color>(ColorToRGB(clBtnShadow));
    const auto highlight = static_cast<Color>(ColorToRGB(clBtnHighlight));
    // Repaints and pumps messages first, so the picture shows the latest settings. It is taken
    // from the panel's own window, so its pixels count from the panel's corner.
    auto grab = [&] {
        display->Repaint();
        ProcessMessages();
        return GrabWindow(display->Handle());
    };
    {
        const auto picture = grab();
        // Lowered outside: shadow top and left, highlight bottom and right, two pixels deep.
        EXPECT_EQ(picture->Pixel(0, 15), shadow);
        EXPECT_EQ(picture->Pixel(1, 15), shadow);
        EXPECT_EQ(picture->Pixel(100, 0), shadow);
        EXPECT_EQ(picture->Pixel(199, 15), highlight);
        EXPECT_EQ(picture->Pixel(100, 28), highlight);
        // The border width in the panel's colour, then the raised inner bevel.
        EXPECT_EQ(picture->Pixel(2, 15), clWhite);
        EXPECT_EQ(picture->Pixel(4, 15), clWhite);
        EXPECT_EQ(picture->Pixel(5, 15), highlight);
        EXPECT_EQ(picture->Pixel(6, 15), highlight);
        // From the right edge, columns 199 and 198 are the outer bevel, 197 to 195 the border
        // width, and 194 and 193 the shadowed side of the inner bevel.
        EXPECT_EQ(picture->Pixel(194, 15), shadow);
    }

    struct Case {
        Alignment alignment;
        const char* name;
    };
    const Rect inner = display->FrameInnerRect();
    for (const Case c : {Case{Alignment::taLeftJustify, "left"}, Case{Alignment::taRightJustify, "right"},
                         Case{Alignment::taCenter, "centre"}}) {
        SCOPED_TRACE(c.name);
        display->SetAlignment(c.alignment);
        const auto picture = grab();
        const Ink ink = InkOf(*picture, inner, clWhite);
        // Stops on an empty caption, because a left of -1 would give -1 - 7 = -8 and pass the
        // left-justified check below.
        ASSERT_GE(ink.left, 0);
        // Vertically centred in the frame's inside.
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, (inner.Top + inner.Bottom - 1) / 2.0, 2.0);
        switch (c.alignment) {
        case Alignment::taLeftJustify:
            EXPECT_LE(ink.left - inner.Left, 2);
            break;
        case Alignment::taRightJustify:
            // Right is exclusive: the inside spans columns 7 to 192, so the last usable one is
            // Right - 1.
            EXPECT_LE(inner.Right - 1 - ink.right, 2);
            break;
        case Alignment::taCenter:
            // The free space on both sides may differ by at most 3 pixels.
            EXPECT_NEAR(ink.left - inner.Left, inner.Right - 1 - ink.right, 3);
            break;
        }
    }

    // No bevels, a single border: the window's one-pixel line, the caption's colour from the font.
    display->SetBevelOuter(PanelBevel::bvNone);
    display->SetBevelInner(PanelBevel::bvNone);
    display->SetBorderWidth(0);
    display->SetBorderStyle(BorderStyle::bsSingle);
    display->GetFont().SetColor(clRed);
    ProcessMessages();
    EXPECT_EQ(display->BorderThickness(), 1);
    const auto picture = grab();
    // Leaves out the outermost pixel on each side, as the border line there would otherwise count
    // as ink.
    const Ink red = InkOf(*picture, Bounds(1, 1, 198, 28), clWhite);
    ASSERT_GE(red.left, 0);
    EXPECT_EQ(picture->Pixel(100, 0), static_cast<Color>(ColorToRGB(clWindowFrame)));
}

} // namespace
} // namespace kx::fw
