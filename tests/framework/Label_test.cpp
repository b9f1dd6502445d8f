// The label, the push button with a glyph and the 3-D look flag, on real forms offscreen: sizes from the
// text, backgrounds and faces read back as pixels, accelerators and clicks given as real input.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Input.h"
#include "framework/Label.h"
#include "framework/PainterCanvas.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

QWidget* widgetOf(WinControl& control) {
    return qt::PeerOf(control.Handle());
}

Color rgbOf(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

// A windowed control that takes the focus and counts the CM_CTL3DCHANGED notices it gets.
class Box : public CustomControl {
public:
    explicit Box(Component* owner) : CustomControl(owner) { SetTabStop(true); }
    int ctl3DNotices = 0;
    void WndProc(Message& message) override {
        if (message.Msg == CM_CTL3DCHANGED) {
            ++ctl3DNotices;
        }
        CustomControl::WndProc(message);
    }
};

class LabelTest : public ::testing::Test {
protected:
    LabelTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 300, 200);
        first = Create<Box>(&form);
        first->SetParent(&form);
        first->SetBounds(10, 100, 80, 24);
        second = Create<Box>(&form);
        second->SetParent(&form);
        second->SetBounds(120, 100, 80, 24);
        label = Create<Label>(&form);
        label->SetParent(&form);
        label->SetBounds(10, 20, 10, 10);
    }

    void ShowForm() {
        form.Show();
        ProcessMessages();
        first->SetFocus();
        ProcessMessages();
        ASSERT_EQ(GetFocus(), first->Handle());
    }

    static Size TextSize(const Font& font, const std::string& text) {
        PainterCanvas measure;
        measure.SetFont(font);
        return measure.TextExtent(text);
    }

    Form form{nullptr};
    Box* first;
    Box* second;
    Label* label;
};

TEST(IsAccelTest, FindsTheMarkedCharacter) {
    struct Case {
        const char* name;
        char key;
        const char* text;
        bool accel;
    };
    const std::vector<Case> cases{
        {"marked letter", 'n', "&Name", true},       {"other case", 'N', "&name", true},
        {"inside the text", 'm', "Na&me", true},     {"unmarked letter", 'a', "&Name", false},
        {"doubled ampersand", 'n', "&&Name", false}, {"mark after a doubled one", 'x', "A&&B &x", true},
        {"trailing ampersand", 'a', "Name&", false}, {"empty", 'a', "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAccel(c.key, c.text), c.accel) << c.name;
    }
}

TEST_F(LabelTest, AutomaticSizingFollowsTheTextWithoutItsMarks) {
    label->SetCaption("&Name");
    const Size size = TextSize(label->GetFont(), "Name");
    EXPECT_EQ(label->Width(), size.Width);
    EXPECT_EQ(label->Height(), size.Height);
    EXPECT_EQ(label->Left(), 10);
    EXPECT_EQ(label->Top(), 20);

    // Shown as typed when accelerators are off.
    label->SetShowAccelChar(false);
    EXPECT_EQ(label->Width(), TextSize(label->GetFont(), "&Name").Width);

    // A bigger parent font reaches the label (it follows its parent's font) and resizes it.
    Font big;
    big.SetSize(20);
    form.SetFont(big);
    EXPECT_EQ(label->GetFont().Size(), 20);
    EXPECT_EQ(label->Height(), TextSize(big, "&Name").Height);

    // Without automatic sizing the bounds stay as set.
    label->SetAutoSize(false);
    label->SetBounds(10, 20, 40, 13);
    label->SetCaption("A much longer caption");
    EXPECT_EQ(label->Width(), 40);
    EXPECT_EQ(label->Height(), 13);
}

TEST_F(LabelTest, AutomaticSizingWaitsForTheEndOfLoading) {
    form.BeginLoading();
    auto* loaded = Create<Label>(&form);
    loaded->SetParent(&form);
    loaded->SetCaption("Loaded text");
    EXPECT_EQ(loaded->Width(), 65);
    form.EndLoading();
    EXPECT_EQ(loaded->Width(), TextSize(loaded->GetFont(), "Loaded text").Width);
}

TEST_F(LabelTest, AnOpaqueLabelFillsItsBackgroundATransparentOneDoesNot) {
    label->SetCaption("Ab");
    label->SetColor(clRed);
    ShowForm();
    // The top-left pixel of the label is above the glyphs.
    auto picture = GrabWindow(form.Handle());
    EXPECT_EQ(picture->Pixel(label->Left(), label->Top()), clRed);
    label->SetTransparent(true);
    ProcessMessages();
    picture = GrabWindow(form.Handle());
    EXPECT_EQ(picture->Pixel(label->Left(), label->Top()), rgbOf(clBtnFace));
}

TEST_F(LabelTest, AltWithTheAcceleratorFocusesTheFocusControl) {
    label->SetCaption("&Second");
    label->SetFocusControl(second);
    ShowForm();

    QTest::keyClick(widgetOf(*first), Qt::Key_S, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), second->Handle());

    // Another letter, a disabled label, a control that cannot take the focus: no move.
    first->SetFocus();
    ProcessMessages();
    QTest::keyClick(widgetOf(*first), Qt::Key_E, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), first->Handle());
    label->SetEnabled(false);
    QTest::keyClick(widgetOf(*first), Qt::Key_S, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), first->Handle());
    label->SetEnabled(true);
    second->Hide();
    QTest::keyClick(widgetOf(*first), Qt::Key_S, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), first->Handle());
}

TEST_F(LabelTest, AFreedFocusControlIsForgotten) {
    label->SetCaption("&Second");
    label->SetFocusControl(second);
    ShowForm();
    delete second;
    second = nullptr;
    EXPECT_EQ(label->FocusControl(), nullptr);
    QTest::keyClick(widgetOf(*first), Qt::Key_S, Qt::AltModifier);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), first->Handle());
}

class GlyphButtonTest : public LabelTest {
protected:
    GlyphButtonTest() {
        button = Create<GlyphButton>(&form);
        button->SetParent(&form);
        button->SetBounds(10, 140, 60, 26);
        button->OnClick = [this](Object*) { ++clicks; };
        Bitmap glyph(8, 8);
        glyph.GetCanvas().GetBrush().SetColor(clBlue);
        glyph.GetCanvas().FillRect({0, 0, 8, 8});
        button->SetGlyph(glyph);
    }

    Color Corner() { return GrabWindow(button->Handle())->Pixel(0, 0); }
    Color Centre() { return GrabWindow(button->Handle())->Pixel(30, 13); }

    GlyphButton* button;
    int clicks = 0;
};

TEST_F(GlyphButtonTest, TheFaceIsPushedWhileTheButtonIsHeldAndClicksOnReleaseInside) {
    ShowForm();
    EXPECT_EQ(Corner(), rgbOf(clBtnHighlight));
    // The glyph sits in the middle of the raised face, one pixel further on the pushed one.
    EXPECT_EQ(GrabWindow(button->Handle())->Pixel(26, 9), clBlue);
    EXPECT_EQ(GrabWindow(button->Handle())->Pixel(34, 17), rgbOf(clBtnFace));

    QWidget* widget = widgetOf(*button);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(30, 13));
    ProcessMessages();
    EXPECT_TRUE(button->Pushed());
    EXPECT_EQ(GetFocus(), button->Handle());
    EXPECT_EQ(Corner(), rgbOf(cl3DDkShadow));
    EXPECT_EQ(GrabWindow(button->Handle())->Pixel(34, 17), clBlue);
    EXPECT_EQ(clicks, 0);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(30, 13));
    ProcessMessages();
    EXPECT_FALSE(button->Pushed());
    EXPECT_EQ(Corner(), rgbOf(clBtnHighlight));
    EXPECT_EQ(clicks, 1);

    // Dragged off while held: raised again, and the release outside clicks nothing.
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(30, 13));
    QTest::mouseMove(widget, QPoint(90, 13));
    ProcessMessages();
    EXPECT_FALSE(button->Pushed());
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(90, 13));
    ProcessMessages();
    EXPECT_EQ(clicks, 1);
}

TEST_F(GlyphButtonTest, SpaceClicksOnRelease) {
    ShowForm();
    button->SetFocus();
    ProcessMessages();
    QWidget* widget = widgetOf(*button);
    QTest::keyPress(widget, Qt::Key_Space);
    ProcessMessages();
    EXPECT_TRUE(button->Pushed());
    EXPECT_EQ(clicks, 0);
    QTest::keyRelease(widget, Qt::Key_Space);
    ProcessMessages();
    EXPECT_FALSE(button->Pushed());
    EXPECT_EQ(clicks, 1);

    // Space pressed, then the focus leaves: no click when it is released elsewhere.
    QTest::keyPress(widget, Qt::Key_Space);
    first->SetFocus();
    ProcessMessages();
    EXPECT_FALSE(button->Pushed());
    QTest::keyRelease(widgetOf(*first), Qt::Key_Space);
    ProcessMessages();
    EXPECT_EQ(clicks, 1);
}

using Ctl3DTest = LabelTest;

TEST_F(Ctl3DTest, TheThreeDLookFollowsTheParentUntilSetOwn) {
    EXPECT_TRUE(first->Ctl3D());
    EXPECT_TRUE(first->ParentCtl3D());
    form.SetCtl3D(false);
    EXPECT_FALSE(first->Ctl3D());
    EXPECT_FALSE(label->Ctl3D());
    EXPECT_EQ(first->ctl3DNotices, 1);
    EXPECT_TRUE(first->ParentCtl3D());

    // Its own value: no longer following.
    second->SetCtl3D(true);
    EXPECT_FALSE(second->ParentCtl3D());
    form.SetCtl3D(true);
    form.SetCtl3D(false);
    EXPECT_TRUE(second->Ctl3D());
    EXPECT_EQ(second->ctl3DNotices, 2);

    // Following again takes the parent's value at once; a control placed on a parent takes it too.
    second->SetParentCtl3D(true);
    EXPECT_FALSE(second->Ctl3D());
    Box* third = Create<Box>(&form);
    EXPECT_TRUE(third->Ctl3D());
    third->SetParent(&form);
    EXPECT_FALSE(third->Ctl3D());
}

} // namespace
} // namespace kx::fw
