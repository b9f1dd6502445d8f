// The radio group on a real form offscreen (clicks, arrow keys, accelerators, the disabled state, items changed
// while it shows, the layout in columns, pixels at the places its layout gives), and the bevel's shapes and
// styles read back as pixels.
#include "framework/Application.h"
#include "framework/Bevel.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/PainterCanvas.h"
#include "framework/RadioGroup.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

Color rgbOf(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

class RadioGroupTest : public ::testing::Test {
protected:
    RadioGroupTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 300, 240);
        group = Create<RadioGroup>(&form);
        group->SetParent(&form);
        group->SetCaption(" Group control ");
        group->SetBounds(10, 10, 200, 100);
        for (const char* item : {"&Expand all groups", "&Collapse all groups", "&Use current"}) {
            group->Items().Add(item);
        }
        group->SetItemIndex(0);
        group->OnClick = [this](Object*) { clicks.push_back(group->ItemIndex()); };
        other = Create<RadioGroup>(&form);
        other->SetParent(&form);
        other->SetBounds(10, 120, 200, 60);
        form.Show();
        ProcessMessages();
    }

    QWidget* Widget() { return qt::PeerOf(group->Handle()); }
    void ClickItem(int index) {
        const Rect r = group->ButtonRect(index);
        QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(r.Left + 30, (r.Top + r.Bottom) / 2));
        ProcessMessages();
    }
    void Key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(widget, key, modifiers);
        ProcessMessages();
    }
    // The colour at (Dx, Dy) of item Index's round button (0..11 both ways).
    Color ButtonPixel(int index, int dx, int dy) {
        const Rect r = group->ButtonRect(index);
        return GrabWindow(group->Handle())->Pixel(r.Left + dx, r.Top + (r.Height() - 12) / 2 + dy);
    }

    Form form{nullptr};
    RadioGroup* group;
    RadioGroup* other;
    std::vector<int> clicks;
};

TEST_F(RadioGroupTest, ClicksArrowsAndAcceleratorsMoveTheChoiceAndRaiseOnClick) {
    ClickItem(2);
    EXPECT_EQ(group->ItemIndex(), 2);
    EXPECT_EQ(GetFocus(), group->Handle());
    ClickItem(2); // already chosen: nothing
    // The arrows move the choice round, and do not move the focus on.
    Key(Widget(), Qt::Key_Down);
    Key(Widget(), Qt::Key_Right);
    Key(Widget(), Qt::Key_Up);
    Key(Widget(), Qt::Key_Left);
    EXPECT_EQ(GetFocus(), group->Handle());
    EXPECT_EQ(clicks, (std::vector<int>{2, 0, 1, 0, 2}));

    // Alt with an item's marked character, from another control.
    other->SetFocus();
    ProcessMessages();
    Key(qt::PeerOf(other->Handle()), Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(GetFocus(), group->Handle());

    // The program's own changes raise nothing.
    clicks.clear();
    group->SetItemIndex(0);
    EXPECT_EQ(group->ItemIndex(), 0);
    group->SetItemIndex(7);
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_TRUE(clicks.empty());
    // From no choice, Down chooses the first item, and so does Space (the focus rectangle is on it).
    Key(Widget(), Qt::Key_Down);
    EXPECT_EQ(group->ItemIndex(), 0);
    group->SetItemIndex(-1);
    Key(Widget(), Qt::Key_Space);
    EXPECT_EQ(group->ItemIndex(), 0);
    EXPECT_EQ(clicks, (std::vector<int>{0, 0}));
    // Space on a chosen item leaves it as it is.
    Key(Widget(), Qt::Key_Space);
    EXPECT_EQ(clicks, (std::vector<int>{0, 0}));
}

TEST_F(RadioGroupTest, ADisabledGroupIgnoresInputButKeepsItsIndex) {
    group->SetFocus();
    ProcessMessages();
    group->SetEnabled(false);
    ProcessMessages();
    ClickItem(1);
    Key(Widget(), Qt::Key_Down);
    Key(qt::PeerOf(other->Handle()), Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(group->ItemIndex(), 0);
    EXPECT_TRUE(clicks.empty());
    group->SetItemIndex(2);
    EXPECT_EQ(group->ItemIndex(), 2);
    // Greyed: the inside in the face colour, the dot dimmed.
    EXPECT_EQ(ButtonPixel(2, 5, 2), rgbOf(clBtnFace));
    EXPECT_EQ(ButtonPixel(2, 5, 5), rgbOf(clBtnShadow));
}

TEST_F(RadioGroupTest, TheButtonsShowTheChoiceAndFollowTheItems) {
    // The chosen item has the dot; the others the window-coloured inside; the rings are sunken.
    EXPECT_EQ(ButtonPixel(0, 5, 5), rgbOf(clWindowText));
    EXPECT_EQ(ButtonPixel(1, 5, 5), rgbOf(clWindow));
    EXPECT_EQ(ButtonPixel(1, 5, 0), rgbOf(clBtnShadow));
    EXPECT_EQ(ButtonPixel(1, 6, 11), rgbOf(clBtnHighlight));
    EXPECT_EQ(ButtonPixel(1, 5, 1), rgbOf(cl3DDkShadow));

    // Items changed while showing: the rows are laid out again and the choice past the end is dropped.
    group->SetItemIndex(2);
    const Rect before = group->ButtonRect(0);
    group->Items().Delete(2);
    ProcessMessages();
    EXPECT_EQ(group->ItemIndex(), -1);
    EXPECT_GT(group->ButtonRect(0).Height(), before.Height());
    EXPECT_EQ(ButtonPixel(0, 5, 5), rgbOf(clWindow));
    EXPECT_EQ(ButtonPixel(1, 5, 5), rgbOf(clWindow));

    // Columns: four items in two columns, two rows of the same height side by side.
    group->Items().Add("three");
    group->Items().Add("four");
    group->SetColumns(2);
    const Rect first = group->ButtonRect(0);
    const Rect third = group->ButtonRect(2);
    EXPECT_EQ(third.Top, first.Top);
    EXPECT_EQ(third.Left, first.Right);
    EXPECT_EQ(group->ButtonRect(1).Top, first.Bottom);
    EXPECT_LE(group->ButtonRect(3).Right, group->Width());
    group->SetItemIndex(3);
    ProcessMessages();
    EXPECT_EQ(ButtonPixel(3, 5, 5), rgbOf(clWindowText));
    EXPECT_EQ(ButtonPixel(2, 5, 5), rgbOf(clWindow));
}

TEST_F(RadioGroupTest, TheFrameIsEtchedWithTheCaptionInAGapOfItsTopLine) {
    PainterCanvas measure;
    measure.SetFont(group->GetFont());
    const int top = measure.TextHeight("Wg") / 2; // the top line runs through the caption's middle
    const int width = group->Width();
    auto picture = GrabWindow(group->Handle());
    EXPECT_EQ(picture->Pixel(0, top + 10), rgbOf(clBtnShadow));
    EXPECT_EQ(picture->Pixel(1, top + 10), rgbOf(clBtnHighlight));
    EXPECT_EQ(picture->Pixel(width - 2, top + 10), rgbOf(clBtnShadow));
    EXPECT_EQ(picture->Pixel(width - 1, top + 10), rgbOf(clBtnHighlight));
    EXPECT_EQ(picture->Pixel(4, top), rgbOf(clBtnShadow));
    // The caption starts with a space, 8 pixels in: the line is broken there.
    EXPECT_EQ(picture->Pixel(9, top), rgbOf(clBtnFace));
    EXPECT_EQ(picture->Pixel(width - 4, top), rgbOf(clBtnShadow));
}

TEST(BevelTest, EachShapeDrawsItsEdgesInTheStylesColours) {
    const Color shadow = rgbOf(clBtnShadow);
    const Color light = rgbOf(clBtnHighlight);
    const Color face = rgbOf(clBtnFace);
    struct Probe {
        int x, y; // in the bevel (negative: from the right or bottom edge)
        Color lowered;
    };
    struct Case {
        const char* name;
        BevelShape shape;
        std::vector<Probe> probes;
    };
    // The bevel is 40 x 30; each probe gives the lowered colour, the raised one swaps shadow and highlight.
    const std::vector<Case> cases = {
        {"top line", BevelShape::bsTopLine, {{5, 0, shadow}, {39, 0, shadow}, {5, 1, light}, {5, 2, face}}},
        {"bottom line", BevelShape::bsBottomLine, {{5, 28, shadow}, {5, 29, light}, {5, 27, face}}},
        {"left line", BevelShape::bsLeftLine, {{0, 5, shadow}, {1, 5, light}, {2, 5, face}}},
        {"right line", BevelShape::bsRightLine, {{38, 5, shadow}, {39, 5, light}, {37, 5, face}}},
        {"box",
         BevelShape::bsBox,
         {{0, 5, shadow}, {5, 0, shadow}, {39, 5, light}, {5, 29, light}, {39, 0, light}, {5, 5, face}}},
        {"frame", BevelShape::bsFrame, {{0, 5, shadow}, {1, 5, light}, {38, 5, shadow}, {39, 5, light}, {5, 5, face}}},
        {"spacer", BevelShape::bsSpacer, {{0, 0, face}, {39, 29, face}}},
    };
    Form form{nullptr};
    form.SetBounds(0, 0, 100, 80);
    auto* bevel = Create<Bevel>(&form);
    bevel->SetParent(&form);
    bevel->SetBounds(10, 10, 40, 30);
    form.Show();
    for (const Case& c : cases) {
        for (const BevelStyle style : {BevelStyle::bsLowered, BevelStyle::bsRaised}) {
            SCOPED_TRACE(std::string(c.name) + (style == BevelStyle::bsLowered ? " lowered" : " raised"));
            bevel->SetShape(c.shape);
            bevel->SetStyle(style);
            ProcessMessages();
            auto picture = GrabWindow(form.Handle());
            for (const Probe& p : c.probes) {
                Color want = p.lowered;
                if (style == BevelStyle::bsRaised && want != face) {
                    want = want == shadow ? light : shadow;
                }
                EXPECT_EQ(picture->Pixel(10 + p.x, 10 + p.y), want) << "at " << p.x << "," << p.y;
            }
        }
    }
}

} // namespace
} // namespace kx::fw
