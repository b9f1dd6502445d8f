// The group box on a real form offscreen: the etched frame and the caption read back as pixels, the
// accelerator's underline, the caption in the parent's font, children placed and shown inside it, and Alt
// with the caption's marked character moving the focus to the first child that takes it.
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/GroupBox.h"
#include "framework/Input.h"
#include "framework/Label.h"
#include "framework/SystemMetrics.h"
#include "framework/TypeInfo.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kx::fw {
namespace {

Color rgbOf(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

class GroupBoxTest : public ::testing::Test {
protected:
    GroupBoxTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 320, 240);
        before = Create<Edit>(&form);
        before->SetParent(&form);
        before->SetBounds(10, 200, 100, 22);
        group = Create<GroupBox>(&form);
        group->SetParent(&form);
        group->SetCaption("&Port settings");
        group->SetBounds(10, 10, 220, 150);
        check = Create<CheckBox>(&form);
        check->SetParent(group);
        check->SetCaption("Confirm");
        check->SetBounds(12, 30, 120, 20);
        edit = Create<Edit>(&form);
        edit->SetParent(group);
        edit->SetBounds(12, 60, 150, 22);
        form.Show();
        ProcessMessages();
    }

    std::unique_ptr<Bitmap> Grab() {
        group->Invalidate();
        ProcessMessages();
        return GrabWindow(group->Handle());
    }

    Form form{nullptr};
    Edit* before;
    GroupBox* group;
    CheckBox* check;
    Edit* edit;
};

TEST_F(GroupBoxTest, EtchedFrameWithTheCaptionInItsTopEdge) {
    const Rect frame = group->FrameRect();
    const Rect caption = group->CaptionRect();
    ASSERT_GT(caption.Width(), 0);
    EXPECT_EQ(caption.Left, 8);
    EXPECT_EQ(caption.Top, 0);
    // The frame's top runs through the middle of the caption's line.
    EXPECT_EQ(frame.Top, caption.Height() / 2);
    const auto image = Grab();
    const Color shadow = rgbOf(clBtnShadow);
    const Color highlight = rgbOf(clBtnHighlight);
    const Color face = rgbOf(clBtnFace);
    const int midY = (frame.Top + frame.Bottom) / 2;
    const int right = group->ClientRect().Right;
    const int bottom = group->ClientRect().Bottom;
    struct Probe {
        int x, y;
        Color expected;
        const char* where;
    };
    const Probe probes[] = {
        {0, midY, shadow, "left shadow"},
        {1, midY, highlight, "left highlight"},
        {2, midY, face, "inside, left"},
        {right - 2, midY, shadow, "right shadow"},
        {right - 1, midY, highlight, "right highlight"},
        {100, bottom - 2, shadow, "bottom shadow"},
        {100, bottom - 1, highlight, "bottom highlight"},
        {caption.Right + 10, frame.Top, shadow, "top shadow right of the caption"},
        {caption.Right + 10, frame.Top + 1, highlight, "top highlight right of the caption"},
        {4, frame.Top, shadow, "top shadow left of the caption"},
        {100, frame.Top - 2, face, "above the frame"},
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(image->Pixel(probe.x, probe.y), probe.expected) << probe.where;
    }
    // The caption covers the top edge: in its columns the row of the frame's top is not one shadow line,
    // and the caption's text is drawn there.
    int shadowInCaption = 0;
    int textPixels = 0;
    for (int x = caption.Left; x < caption.Right; ++x) {
        shadowInCaption += image->Pixel(x, frame.Top) == shadow ? 1 : 0;
        for (int y = caption.Top; y < caption.Bottom; ++y) {
            const Color pixel = image->Pixel(x, y);
            textPixels += (pixel != face && pixel != shadow && pixel != highlight) ? 1 : 0;
        }
    }
    EXPECT_LT(shadowInCaption, caption.Width() / 2);
    EXPECT_GT(textPixels, 20);
}

TEST_F(GroupBoxTest, AcceleratorIsUnderlinedUnderItsCharacterOnly) {
    const auto marked = Grab();
    const Rect caption = group->CaptionRect();
    group->SetCaption("Port settings");
    const auto plain = Grab();
    // The same text with and without "&": the pixels differ only below the "P" (its underline).
    int differing = 0;
    int leftmost = 1000;
    int rightmost = -1;
    int topmost = 1000;
    for (int y = 0; y < caption.Bottom + 2; ++y) {
        for (int x = 0; x < group->ClientRect().Right; ++x) {
            if (marked->Pixel(x, y) != plain->Pixel(x, y)) {
                ++differing;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
                topmost = std::min(topmost, y);
            }
        }
    }
    ASSERT_GT(differing, 0);
    EXPECT_GE(leftmost, caption.Left);
    EXPECT_LT(rightmost, caption.Left + 12);
    EXPECT_GT(topmost, caption.Top + caption.Height() / 2);
}

TEST_F(GroupBoxTest, CaptionFollowsTheParentsFont) {
    const Rect small = group->CaptionRect();
    const int smallTop = group->FrameRect().Top;
    form.GetFont().SetSize(20);
    ProcessMessages();
    EXPECT_EQ(group->GetFont().Size(), 20);
    const Rect large = group->CaptionRect();
    EXPECT_GT(large.Height(), small.Height());
    EXPECT_GT(large.Width(), small.Width());
    EXPECT_EQ(group->FrameRect().Top, large.Height() / 2);
    EXPECT_GT(group->FrameRect().Top, smallTop);
    // A box given its own font keeps it.
    group->GetFont().SetSize(8);
    form.GetFont().SetSize(14);
    EXPECT_EQ(group->GetFont().Size(), 8);
}

TEST_F(GroupBoxTest, ChildrenLieInsideAndGoWithTheBox) {
    const Point origin = group->ClientOrigin();
    EXPECT_EQ(edit->ClientOrigin().X - origin.X, 12 + edit->ClientOffset().X);
    EXPECT_EQ(edit->ClientOrigin().Y - origin.Y, 60 + edit->ClientOffset().Y);
    EXPECT_EQ(check->Parent(), group);
    EXPECT_TRUE(edit->Showing());
    // The child's window is inside the box's on the screen, and moves with it.
    QWidget* editWidget = qt::PeerOf(edit->Handle());
    QWidget* boxWidget = qt::PeerOf(group->Handle());
    EXPECT_EQ(editWidget->parentWidget(), boxWidget);
    group->SetBounds(40, 20, 220, 150);
    ProcessMessages();
    EXPECT_EQ(edit->ClientOrigin().X - group->ClientOrigin().X, 12 + edit->ClientOffset().X);
    group->SetVisible(false);
    EXPECT_FALSE(edit->Showing());
    EXPECT_FALSE(edit->CanFocus());
    // The box is published with its caption.
    const ClassInfo* info = GetClassInfo(group);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ClassName, "GroupBox");
}

TEST_F(GroupBoxTest, AltWithTheMarkedCharacterFocusesTheFirstChild) {
    enum Target { kCheck, kEdit, kBefore };
    struct Case {
        const char* name;
        bool tabStops;
        bool editFirst;
        bool groupEnabled;
        Target expected;
    };
    const Case cases[] = {
        {"the first tab stop in tab order", true, false, true, kCheck},
        {"tab order decides", true, true, true, kEdit},
        {"no tab stop: the first child that can take the focus", false, false, true, kCheck},
        {"a disabled box does nothing", true, false, false, kBefore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check->SetTabStop(c.tabStops);
        edit->SetTabStop(c.tabStops);
        edit->SetTabOrder(c.editFirst ? 0 : 1);
        group->SetEnabled(c.groupEnabled);
        before->SetFocus();
        ProcessMessages();
        QTest::keyClick(qt::PeerOf(before->Handle()), Qt::Key_P, Qt::AltModifier);
        ProcessMessages();
        WinControl* expected = c.expected == kCheck  ? static_cast<WinControl*>(check)
                               : c.expected == kEdit ? static_cast<WinControl*>(edit)
                                                     : static_cast<WinControl*>(before);
        EXPECT_EQ(GetFocus(), expected->Handle());
        EXPECT_EQ(form.ActiveControl(), expected);
    }
    // The check box was focused, not toggled.
    EXPECT_FALSE(check->Checked());
}

TEST_F(GroupBoxTest, ALabelInsideTheBoxStillFocusesItsControl) {
    // A caption without a marked character leaves Alt keys to the controls inside.
    group->SetCaption("Communication Port Settings");
    auto* label = Create<Label>(&form);
    label->SetParent(group);
    label->SetCaption("&Morvil Kestralogix");
    label->SetBounds(12, 95, 120, 15);
    auto* ports = Create<ComboBox>(&form);
    ports->SetParent(group);
    ports->SetBounds(12, 112, 150, 22);
    label->SetFocusControl(ports);
    before->SetFocus();
    ProcessMessages();
    QTest::keyClick(qt::PeerOf(before->Handle()), Qt::Key_M, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), ports->EditHandle());
    EXPECT_EQ(form.ActiveControl(), ports);
    // Alt with a letter of no caption moves nothing.
    QTest::keyClick(qt::PeerOf(ports->EditHandle()), Qt::Key_P, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), ports->EditHandle());
}

} // namespace
} // namespace kx::fw
