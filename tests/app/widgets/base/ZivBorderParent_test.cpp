// The bordered container on real forms offscreen: grabbed into pictures and checked at the columns and
// rows its borders cover, the wrapped control laid inside the enabled borders, the fixed height, the
// focus passed on, the attached label above it, and the glyph button whose clicks go to the container.
// One picture is kept under the build folder (test-artifacts/) for a person to look at.
#include "app/widgets/base/ZivBorderParent.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/RecordingCanvas.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Grabbed pixels hold real RGB values, while clBtnFace stands for a colour of the system, so the
// tests pass it through here before comparing. Plain colours such as clBlack and clWhite are
// compared as they are.
fw::Color rgbOf(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

// The control a container wraps: a white window that can take the focus.
class Edit : public fw::CustomControl {
public:
    // White differs from the border colours used here and is compared against them at the edges,
    // so a pixel tells whether it belongs to this control or to a border. The tab stop matters for
    // the focus tests.
    explicit Edit(fw::Component* owner) : fw::CustomControl(owner) {
        SetColor(fw::clWhite);
        SetTabStop(true);
    }
};

// A container of 121 by 21 pixels wrapping a white edit, so its columns run from 0 to 120 and its
// rows from 0 to 20. The numbers expected in the tests below rest on this size.
class BorderParentTest : public ::testing::Test {
protected:
    // Key states are global to the process and are cleared first, so that one test's keys do not
    // reach the next. The window is not shown here: some tests need to set borders before a handle
    // exists.
    BorderParentTest() {
        fw::ResetKeyStates();
        form = new fw::Form(nullptr);
        form->SetBounds(0, 0, 260, 160);
        container = fw::Create<TZivBorderParent>(form);
        container->SetName("Border1");
        container->SetParent(form);
        container->SetBounds(20, 50, 121, 21);
        edit = fw::Create<Edit>(form);
        edit->SetName("Edit1");
        edit->SetParent(container);
        container->SetEditControl(edit);
    }
    // The form owns the container and the edit, so freeing it is enough. A test may delete one of
    // them earlier, because a deleted component has left the form by then.
    ~BorderParentTest() override { delete form; }

    void Show() {
        form->Show();
        fw::ProcessMessages();
    }

    // Pending messages are handled first, so that paints still waiting are in the picture. The
    // grab is of the container's own window: coordinates start at its top left corner, and its
    // child controls are included.
    std::unique_ptr<fw::Bitmap> Grab() {
        fw::ProcessMessages();
        return fw::GrabWindow(container->Handle());
    }

    fw::Form* form;
    TZivBorderParent* container;
    Edit* edit;
};

// The container gets neither bounds nor a parent here, so the values checked are those its
// constructor sets. They match the size the fixture uses.
TEST_F(BorderParentTest, ANewContainerIsASmallFlatBoxOfTheParentsColourWithoutBorders) {
    auto* fresh = fw::Create<TZivBorderParent>(form);
    fresh->SetName("Border2");
    EXPECT_EQ(fresh->Width(), 121);
    EXPECT_EQ(fresh->Height(), 21);
    EXPECT_EQ(fresh->StoredHeight(), 21);
    // Naming leaves the caption alone.
    EXPECT_EQ(fresh->Caption(), "");
    EXPECT_TRUE(fresh->ParentColor());
    EXPECT_FALSE(fresh->Ctl3D());
    EXPECT_EQ(fresh->About(), "v3.08");
    EXPECT_EQ(fresh->EditControl(), nullptr);
    const TZivBorders& borders = fresh->Borders();
    for (const TZivBorder* b :
         {&borders.BottomBorder(), &borders.LeftBorder(), &borders.RightBorder(), &borders.TopBorder()}) {
        EXPECT_FALSE(b->Enabled());
    }
    // Asking for the label while none is attached is an error and does not give a null pointer.
    EXPECT_THROW(fresh->AttachedLabel(), fw::Exception);
}

// Widths of the enabled borders (0: disabled) and where the wrapped control must then lie.
struct LayoutCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only characters that GoogleTest accepts there.
    const char* name;
    int left;
    int right;
    int top;
    int bottom;
    // Right and bottom are exclusive: {2, 0, 121, 21} is 119 wide and covers columns 2 to 120.
    fw::Rect editBounds;
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class BorderLayoutTest : public BorderParentTest, public ::testing::WithParamInterface<LayoutCase> {};

// The same case is checked twice over: by the bounds of the wrapped control, then by the pixels on
// both sides of each edge, so a line that is drawn one pixel off from what the layout assumes is
// caught.
TEST_P(BorderLayoutTest, TheWrappedControlFillsWhatTheEnabledBordersLeaveAndEachBorderCoversItsOwnPixels) {
    const LayoutCase& c = GetParam();
    Show();
    TZivBorders& borders = container->Borders();
    // A width of 0 leaves the border in its initial disabled state. Width and colour are set
    // before enabling, so the layout made on enabling already works with the final width.
    const auto set = [](TZivBorder& border, int width, fw::Color color) {
        if (width > 0) {
            border.SetPenWidth(width);
            border.SetPenColor(color);
            border.SetEnabled(true);
        }
    };
    set(borders.LeftBorder(), c.left, fw::clBlue);
    set(borders.RightBorder(), c.right, fw::clRed);
    set(borders.TopBorder(), c.top, fw::clGreen);
    set(borders.BottomBorder(), c.bottom, fw::clNavy);

    // Laid out at once when a border changes.
    EXPECT_EQ(edit->BoundsRect(), c.editBounds);
    // A repaint must arrive at the same bounds as the setters did; otherwise the control would
    // shift the first time the window is drawn.
    container->Repaint();
    EXPECT_EQ(edit->BoundsRect(), c.editBounds);

    const auto picture = Grab();
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), 121);
    ASSERT_EQ(picture->Height(), 21);
    const int w = 121;
    const int h = 21;
    // Looked at across the middle of each side, away from the corners where lines cross.
    const int midY = c.editBounds.Top + c.editBounds.Height() / 2;
    // For AllFourWidths, with bounds {1, 2, 118, 17}, this gives midX = 1 + 117 / 2 = 59, and midY
    // is 2 + 15 / 2 = 9.
    const int midX = c.editBounds.Left + c.editBounds.Width() / 2;
    const fw::Color white = fw::clWhite;
    // With no left border the loop does not run, and the check after it expects column 0 to be
    // white already.
    for (int x = 0; x < c.left; ++x) {
        EXPECT_EQ(picture->Pixel(x, midY), fw::clBlue) << "left border, x = " << x;
    }
    EXPECT_EQ(picture->Pixel(c.left, midY), white) << "first column of the wrapped control";
    // For a width of 3 this covers x = 118, 119 and 120, and the check after it expects white at x
    // = 117.
    for (int x = w - c.right; x < w; ++x) {
        EXPECT_EQ(picture->Pixel(x, midY), fw::clRed) << "right border, x = " << x;
    }
    EXPECT_EQ(picture->Pixel(w - c.right - 1, midY), white) << "last column of the wrapped control";
    for (int y = 0; y < c.top; ++y) {
        EXPECT_EQ(picture->Pixel(midX, y), fw::clGreen) << "top border, y = " << y;
    }
    EXPECT_EQ(picture->Pixel(midX, c.top), white) << "first row of the wrapped control";
    // For a width of 4 this covers rows 17 to 20, leaving row 16 as the last white one.
    for (int y = h - c.bottom; y < h; ++y) {
        EXPECT_EQ(picture->Pixel(midX, y), fw::clNavy) << "bottom border, y = " << y;
    }
    EXPECT_EQ(picture->Pixel(midX, h - c.bottom - 1), white) << "last row of the wrapped control";
}

// The expected bounds follow from subtracting widths: AllFourWidths starts at (1, 2) and ends at
// 121 - 3 = 118 and 21 - 4 = 17. Odd and even widths both appear, because a centred line spreads
// unevenly around its coordinate when its width is even.
INSTANTIATE_TEST_SUITE_P(EnabledBorders, BorderLayoutTest,
                         ::testing::Values(LayoutCase{"None", 0, 0, 0, 0, {0, 0, 121, 21}},
                                           LayoutCase{"LeftTwo", 2, 0, 0, 0, {2, 0, 121, 21}},
                                           LayoutCase{"LeftThree", 3, 0, 0, 0, {3, 0, 121, 21}},
                                           // Drawn centred on x = 119.
                                           LayoutCase{"RightThree", 0, 3, 0, 0, {0, 0, 118, 21}},
                                           // Drawn on x = 120 and the column before it.
                                           LayoutCase{"RightTwo", 0, 2, 0, 0, {0, 0, 119, 21}},
                                           LayoutCase{"RightOne", 0, 1, 0, 0, {0, 0, 120, 21}},
                                           LayoutCase{"TopOne", 0, 0, 1, 0, {0, 1, 121, 21}},
                                           LayoutCase{"TopFour", 0, 0, 4, 0, {0, 4, 121, 21}},
                                           LayoutCase{"BottomThree", 0, 0, 0, 3, {0, 0, 121, 18}},
                                           LayoutCase{"BottomFour", 0, 0, 0, 4, {0, 0, 121, 17}},
                                           LayoutCase{"AllFourWidths", 1, 3, 2, 4, {1, 2, 118, 17}}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// One enabled border of a width, and the one line it must draw on the 121 by 21 container.
struct LineCase {
    const char* name;
    // An accessor and not a border, since the container is made anew for each test and does not
    // exist yet when the cases are listed.
    TZivBorder& (TZivBorders::*border)();
    int width;
    fw::Point from;
    // The end lies at the container's width or height, one past the last pixel: a left line ends
    // at y = 21 although the last row is 20.
    fw::Point to;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class BorderLineTest : public BorderParentTest, public ::testing::WithParamInterface<LineCase> {};

// Checks the drawing call itself, which pixels cannot fully show: a line at a wrong coordinate may
// look right once the window's edge has clipped it.
TEST_P(BorderLineTest, EachEnabledBorderIsOneLineWithItsPenAtItsOwnColumnOrRow) {
    const LineCase& c = GetParam();
    Show();
    // The outer parentheses are needed, because a call binds tighter than the member pointer
    // operator.
    TZivBorder& border = (container->Borders().*c.border)();
    border.SetPenWidth(c.width);
    border.SetPenColor(fw::clRed);
    border.SetEnabled(true);

    fw::RecordingCanvas canvas;
    // The canvas travels in the message, so the container paints into the recorder at once,
    // without going through the window's own paint cycle.
    container->Perform(fw::WM_PAINT, fw::CanvasParam(&canvas), 0);
    const std::vector<fw::RecordedOp> lines = canvas.OpsOf(fw::RecordedOp::Kind::Line);
    // An assertion that stops the test, since the first element is read right after it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Points, (std::vector<fw::Point>{c.from, c.to}));
    EXPECT_EQ(lines[0].PenRGB, fw::ColorToRGB(fw::clRed));
    // Read from the canvas after painting, so this also expects the pen to keep the border's width
    // once the line is drawn.
    EXPECT_EQ(canvas.GetPen().Width(), c.width);
}

// Left and top lines lie at width / 2, right and bottom ones at size - (width + 1) / 2. RightFour
// is 121 - 5 / 2 = 119: an even line covers half its width before its coordinate and one pixel
// less after it, here columns 117 to 120. RightThree is 121 - 4 / 2 = 119 as well, covering 118 to
// 120.
INSTANTIATE_TEST_SUITE_P(Widths, BorderLineTest,
                         ::testing::Values(LineCase{"LeftOne", &TZivBorders::LeftBorder, 1, {0, 0}, {0, 21}},
                                           LineCase{"LeftTwo", &TZivBorders::LeftBorder, 2, {1, 0}, {1, 21}},
                                           LineCase{"LeftFive", &TZivBorders::LeftBorder, 5, {2, 0}, {2, 21}},
                                           LineCase{"RightOne", &TZivBorders::RightBorder, 1, {120, 0}, {120, 21}},
                                           LineCase{"RightTwo", &TZivBorders::RightBorder, 2, {120, 0}, {120, 21}},
                                           LineCase{"RightThree", &TZivBorders::RightBorder, 3, {119, 0}, {119, 21}},
                                           LineCase{"RightFour", &TZivBorders::RightBorder, 4, {119, 0}, {119, 21}},
                                           LineCase{"TopOne", &TZivBorders::TopBorder, 1, {0, 0}, {121, 0}},
                                           LineCase{"TopFour", &TZivBorders::TopBorder, 4, {0, 2}, {121, 2}},
                                           // An even bottom line stops half its width short of the right edge.
                                           LineCase{"BottomOne", &TZivBorders::BottomBorder, 1, {0, 20}, {121, 20}},
                                           LineCase{"BottomTwo", &TZivBorders::BottomBorder, 2, {0, 20}, {120, 20}},
                                           LineCase{"BottomThree", &TZivBorders::BottomBorder, 3, {0, 19}, {121, 19}},
                                           LineCase{"BottomFour", &TZivBorders::BottomBorder, 4, {0, 19}, {119, 19}}),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// The width is the largest int, so adding 1 to it or adding two such widths would overflow. The
// layout has to limit the widths before it does such sums, and the control's size must stop at 0
// and not turn negative.
TEST_F(BorderParentTest, BordersWiderThanTheContainerLeaveTheWrappedControlNoRoom) {
    Show();
    TZivBorders& borders = container->Borders();
    for (TZivBorder* border :
         {&borders.LeftBorder(), &borders.RightBorder(), &borders.TopBorder(), &borders.BottomBorder()}) {
        border->SetPenWidth(2147483647);
        border->SetEnabled(true);
    }
    EXPECT_EQ(edit->Width(), 0);
    EXPECT_EQ(edit->Height(), 0);
    const auto picture = Grab();
    // The two corners and a point near the middle are black, the pen's initial colour: the lines
    // cover the container, and no part of the wrapped control shows.
    EXPECT_EQ(picture->Pixel(0, 0), fw::clBlack);
    EXPECT_EQ(picture->Pixel(60, 10), fw::clBlack);
    EXPECT_EQ(picture->Pixel(120, 20), fw::clBlack);

    // Back to narrow borders: the control gets its room again.
    for (TZivBorder* border :
         {&borders.LeftBorder(), &borders.RightBorder(), &borders.TopBorder(), &borders.BottomBorder()}) {
        // The borders stay enabled; changing the width alone must lay the control out again.
        border->SetPenWidth(1);
    }
    EXPECT_EQ(edit->BoundsRect(), (fw::Rect{1, 1, 120, 20}));
}

TEST_F(BorderParentTest, ABorderSwitchedOffOrClearedLeavesNoLineBehind) {
    // The white edit would cover the background that this test looks at, so it is both unwrapped
    // and hidden.
    container->SetEditControl(nullptr);
    edit->Hide();
    Show();
    const fw::Color face = rgbOf(fw::clBtnFace);
    TZivBorder& top = container->Borders().TopBorder();
    TZivBorder& right = container->Borders().RightBorder();
    top.SetEnabled(true);
    right.SetPenWidth(3);
    right.SetEnabled(true);
    // The top border keeps its initial width of 2, so row 1 is its second row. Column 118 is the
    // outermost of the three that the right border covers.
    EXPECT_EQ(Grab()->Pixel(60, 1), fw::clBlack);
    EXPECT_EQ(Grab()->Pixel(118, 10), fw::clBlack);

    top.SetEnabled(false);
    EXPECT_EQ(Grab()->Pixel(60, 0), face);
    EXPECT_EQ(Grab()->Pixel(60, 1), face);
    // A clear pen draws nothing although the border is still enabled, so the background must show
    // in columns 118 to 120 again.
    right.SetPenStyle(fw::PenStyle::psClear);
    EXPECT_EQ(Grab()->Pixel(118, 10), face);
    EXPECT_EQ(Grab()->Pixel(120, 10), face);
    // A narrower line leaves none of the wider one's pixels.
    right.SetPenStyle(fw::PenStyle::psSolid);
    // From three columns to one: 120 stays black, while 119 must be filled with the background
    // again.
    right.SetPenWidth(1);
    EXPECT_EQ(Grab()->Pixel(120, 10), fw::clBlack);
    EXPECT_EQ(Grab()->Pixel(119, 10), face);
}

// Layout must work from the stored sizes alone. If a setter asked for the handle, it would create
// the window too early, which the handle check below would reveal.
TEST_F(BorderParentTest, BordersSetBeforeTheWindowExistsAreLaidOutWithoutMakingIt) {
    container->Borders().LeftBorder().SetEnabled(true);
    container->Borders().BottomBorder().SetPenWidth(3);
    container->Borders().BottomBorder().SetEnabled(true);
    EXPECT_FALSE(container->HandleAllocated());
    // The left border has its initial width of 2, and the bottom one takes 3 rows: 21 - 3 = 18.
    EXPECT_EQ(edit->BoundsRect(), (fw::Rect{2, 0, 121, 18}));

    // Drawn once the window shows.
    Show();
    const auto picture = Grab();
    EXPECT_EQ(picture->Pixel(1, 8), fw::clBlack);
    EXPECT_EQ(picture->Pixel(2, 8), fw::clWhite);
    EXPECT_EQ(picture->Pixel(60, 18), fw::clBlack);
    EXPECT_EQ(picture->Pixel(60, 17), fw::clWhite);
}

// Covers both halves of switching off: the bounds grow back to the full container, and the edit
// paints itself over the columns that held the red line.
TEST_F(BorderParentTest, DisablingABorderGivesItsPixelsBackToTheWrappedControl) {
    Show();
    TZivBorder& left = container->Borders().LeftBorder();
    left.SetPenColor(fw::clRed);
    left.SetEnabled(true);
    EXPECT_EQ(edit->BoundsRect(), (fw::Rect{2, 0, 121, 21}));
    EXPECT_EQ(Grab()->Pixel(1, 10), fw::clRed);

    left.SetEnabled(false);
    EXPECT_EQ(edit->BoundsRect(), (fw::Rect{0, 0, 121, 21}));
    EXPECT_EQ(Grab()->Pixel(0, 10), fw::clWhite);
    EXPECT_EQ(Grab()->Pixel(1, 10), fw::clWhite);
}

// The edit stays a child of the container after it is unwrapped, which shows that layout goes by
// the wrapped control and not by the children.
TEST_F(BorderParentTest, PaintingSetsTheHeightBackAndWithoutAWrappedControlOnlyTheLinesAreDrawn) {
    container->SetEditControl(nullptr);
    edit->SetBounds(5, 5, 10, 10);
    container->Borders().BottomBorder().SetEnabled(true);
    Show();
    container->SetBounds(20, 50, 121, 40);
    // The height of 40 is corrected during painting, so the repaint has to come before the check.
    container->Repaint();
    fw::ProcessMessages();
    EXPECT_EQ(container->Height(), 21);
    // The edit is not wrapped: it keeps its place.
    EXPECT_EQ(edit->BoundsRect(), (fw::Rect{5, 5, 15, 15}));
    edit->Hide();
    const auto picture = Grab();
    ASSERT_EQ(picture->Height(), 21);
    // The bottom border's initial width of 2 covers rows 19 and 20, and row 18 is background.
    EXPECT_EQ(picture->Pixel(60, 20), fw::clBlack);
    EXPECT_EQ(picture->Pixel(60, 19), fw::clBlack);
    EXPECT_EQ(picture->Pixel(60, 18), rgbOf(fw::clBtnFace));
}

// The container holds a plain pointer to a control it may outlive. It has to be cleared when the
// control dies, because enabling a border and repainting both reach for the wrapped control.
TEST_F(BorderParentTest, AFreedWrappedControlIsForgotten) {
    Show();
    delete edit;
    EXPECT_EQ(container->EditControl(), nullptr);
    container->Borders().TopBorder().SetEnabled(true);
    container->Repaint();
    fw::ProcessMessages();
    EXPECT_EQ(Grab()->Pixel(60, 1), fw::clBlack);
    EXPECT_EQ(Grab()->Pixel(60, 2), rgbOf(fw::clBtnFace));
}

TEST_F(BorderParentTest, TheFocusGivenToTheContainerPassesToTheWrappedControl) {
    auto* other = fw::Create<Edit>(form);
    other->SetParent(form);
    other->SetBounds(20, 100, 60, 21);
    Show();
    other->SetFocus();
    fw::ProcessMessages();
    // Makes sure the focus really starts elsewhere; otherwise the checks below could pass without
    // any change of focus.
    ASSERT_EQ(fw::GetFocus(), other->Handle());

    int entered = 0;
    container->AfterEnter = [&](fw::Object*) { ++entered; };
    container->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), edit->Handle());
    // The container's own entry still ran, after the focus had moved on.
    EXPECT_EQ(entered, 1);

    // With nothing wrapped the container keeps the focus.
    other->SetFocus();
    // Unwrapped while another control has the focus, so the next SetFocus is a real entry into the
    // container.
    container->SetEditControl(nullptr);
    container->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), container->Handle());
}

// Unlike the label of a TZivCustomControl, this one does not size itself. Its bottom edge touches
// the container's top edge, so top plus height equals 50.
TEST_F(BorderParentTest, TheAttachedLabelStandsAboveTheContainerAtItsOwnSize) {
    Show();
    container->LabelInfo().SetVisible(true);
    TZivAttachedLabel* label = container->AttachedLabel();
    ASSERT_NE(label, nullptr);
    // Named after the container, numbered as the form's components are.
    EXPECT_EQ(label->Name(), "Border1Label1");
    EXPECT_EQ(label->Caption(), "Border1Label1");
    EXPECT_EQ(label->Owner(), form);
    EXPECT_EQ(label->Parent(), form);
    EXPECT_FALSE(label->AutoSize());
    EXPECT_EQ(label->Left(), 20);
    EXPECT_EQ(label->Top() + label->Height(), 50);

    // A caption longer than the label leaves its size as it is.
    const int width = label->Width();
    label->SetCaption("A much longer caption than before");
    EXPECT_EQ(label->Width(), width);

    // It follows the container once the posted notice arrives.
    container->SetBounds(30, 70, 121, 21);
    fw::ProcessMessages();
    EXPECT_EQ(label->Left(), 30);
    EXPECT_EQ(label->Top() + label->Height(), 70);

    // Deleting the label detaches it.
    delete label;
    EXPECT_FALSE(container->LabelInfo().Visible());
    EXPECT_THROW(container->AttachedLabel(), fw::Exception);
}

// Moving the container queues a notice for its label, and the container is deleted before that
// notice is handled. Processing messages afterwards must not touch either of them.
TEST_F(BorderParentTest, FreeingTheContainerFreesItsLabelEvenWithANoticeQueued) {
    Show();
    container->LabelInfo().SetVisible(true);
    // The name is copied because the label is gone by the time of the check; looking it up by name
    // avoids using a dangling pointer.
    const std::string labelName = container->AttachedLabel()->Name();
    ASSERT_NE(form->FindComponent(labelName), nullptr);
    container->SetBounds(30, 60, 121, 21);
    delete container;
    fw::ProcessMessages();
    EXPECT_EQ(form->FindComponent(labelName), nullptr);
    // The edit belongs to the form as a component but is a child of the container, and goes with
    // it.
    EXPECT_EQ(form->FindComponent("Edit1"), nullptr);
}

// Both the button and the container get a click handler, so that a click that reaches the wrong
// one, or both, shows in the counts.
class BorderEdButtonTest : public BorderParentTest {
protected:
    BorderEdButtonTest() {
        button = fw::Create<TZivBorderEdButton>(form);
        button->SetParent(container);
        button->SetBounds(100, 0, 21, 21);
        button->OnClick = [this](fw::Object*) { ++buttonClicks; };
        container->OnClick = [this](fw::Object* sender) {
            ++containerClicks;
            lastSender = sender;
        };
    }

    TZivBorderEdButton* button;
    int buttonClicks = 0;
    int containerClicks = 0;
    fw::Object* lastSender = nullptr;
};

TEST_F(BorderEdButtonTest, AClickOnTheButtonIsTheContainersClick) {
    Show();
    QWidget* widget = fw::qt::PeerOf(button->Handle());
    ASSERT_NE(widget, nullptr);
    // The point is relative to the button, whose middle it is, and not to the container.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    fw::ProcessMessages();
    EXPECT_EQ(containerClicks, 1);
    // The sender is the container, so its handler cannot tell such a click from one on the
    // container itself.
    EXPECT_EQ(lastSender, container);
    EXPECT_EQ(buttonClicks, 0);

    // Space on the focused button clicks the same way.
    button->SetFocus();
    fw::ProcessMessages();
    QTest::keyClick(widget, Qt::Key_Space);
    fw::ProcessMessages();
    EXPECT_EQ(containerClicks, 2);
}

// The button has an owner but no parent. The click must not fall back to the owner or to the
// button's own handler, and the absent parent must not be used.
TEST(BorderEdButtonAloneTest, AButtonWithoutAParentClicksNothing) {
    fw::Form form(nullptr);
    auto* button = fw::Create<TZivBorderEdButton>(&form);
    int clicks = 0;
    button->OnClick = [&](fw::Object*) { ++clicks; };
    form.OnClick = [&](fw::Object*) { ++clicks; };
    button->PerformClick();
    EXPECT_EQ(clicks, 0);
}

// A small form with bordered containers and their labels, kept as a picture.
TEST(BorderPictureTest, AFormWithBorderedContainersAndLabelsIsKeptForAPersonToLookAt) {
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 200, 150);
    struct Box {
        const char* name;
        int top;
        int left;
        int right;
        // Named apart from the box's position, which already takes the name top.
        int topWidth;
        int bottom;
        fw::Color color;
    };
    const Box boxes[] = {{"Product", 30, 2, 2, 2, 2, fw::clBlack},
                         {"Location", 75, 0, 3, 0, 3, fw::clNavy},
                         {"User", 120, 1, 1, 1, 1, fw::clMaroon}};
    for (const Box& s : boxes) {
        auto* container = fw::Create<TZivBorderParent>(&form);
        container->SetName(s.name);
        container->SetParent(&form);
        container->SetBounds(40, s.top, 121, 21);
        auto* edit = fw::Create<Edit>(&form);
        edit->SetParent(container);
        container->SetEditControl(edit);
        // Zero leaves a side without a border: Location gets lines only on the right and at the
        // bottom.
        const auto set = [&](TZivBorder& border, int width) {
            if (width > 0) {
                border.SetPenWidth(width);
                border.SetPenColor(s.color);
                border.SetEnabled(true);
            }
        };
        set(container->Borders().LeftBorder(), s.left);
        set(container->Borders().RightBorder(), s.right);
        set(container->Borders().TopBorder(), s.topWidth);
        set(container->Borders().BottomBorder(), s.bottom);
        // The label must be attached before its caption is set, since asking for it earlier
        // throws. The ampersand marks the next letter as the accelerator, P for Product.
        container->LabelInfo().SetVisible(true);
        container->AttachedLabel()->SetCaption(std::string("&") + s.name);
    }
    form.Show();
    fw::ProcessMessages();
    // This grabs the form and not one container, so the points below are form coordinates: the
    // first box starts at (40, 30).
    const auto picture = fw::GrabWindow(form.Handle());
    ASSERT_TRUE(picture);
    // The folder is made if needed, and an existing one is no error, so the test can run again in
    // the same build folder.
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "bordered-containers.png";
    picture->SaveToFile(file.string());
    EXPECT_GT(std::filesystem::file_size(file), 0u);

    // The first container's frame and inside, and some text in its label just above it.
    EXPECT_EQ(picture->Pixel(40, 40), fw::clBlack);
    // The right border's last column is 40 + 121 - 1 = 160; the bottom border's last row is 30 +
    // 21 - 1 = 50.
    EXPECT_EQ(picture->Pixel(160, 40), fw::clBlack);
    EXPECT_EQ(picture->Pixel(100, 30), fw::clBlack);
    EXPECT_EQ(picture->Pixel(100, 50), fw::clBlack);
    EXPECT_EQ(picture->Pixel(100, 40), fw::clWhite);
    bool text = false;
    // The label ends at row 29, just above the box. One pixel that differs from the background is
    // enough, so the check does not depend on the font or on how its letters are smoothed.
    for (int y = 16; y < 30 && !text; ++y) {
        for (int x = 40; x < 100 && !text; ++x) {
            text = picture->Pixel(x, y) != rgbOf(fw::clBtnFace);
        }
    }
    EXPECT_TRUE(text);
}

} // namespace
} // namespace kx::widgets
