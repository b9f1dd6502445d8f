// The set's edits on a real form offscreen with a controller: the popup edit's button placed by the border
// style and sized by its glyph, the glyph drawn centred (and embossed when the button is disabled, as it is
// for a read-only edit), a hidden button that cannot be clicked, the opening and closing notices posted
// after the operation, Enter and Escape closing an open popup without reaching the form's default or cancel
// button (real keys, real buttons), Tab swallowed while a popup is open, the attached label and the
// controller rules.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/controls/ZivEdit.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/ThrownMessage.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// A glyph of Width x 12 pixels: red on a white ground (the bottom-left pixel, so white is transparent).
std::unique_ptr<fw::Bitmap> RedGlyph(int width) {
    auto glyph = std::make_unique<fw::Bitmap>(width, 12);
    fw::Canvas& canvas = glyph->GetCanvas();
    canvas.GetBrush().SetColor(fw::clWhite);
    canvas.FillRect({0, 0, width, 12});
    canvas.GetBrush().SetColor(fw::clRed);
    canvas.FillRect({2, 2, width - 2, 10});
    return glyph;
}

// The bounding box of the pixels of Colour in a grab of Window.
fw::Rect BoxOf(fw::WindowHandle window, fw::Color color) {
    const auto picture = fw::GrabWindow(window);
    fw::Rect box{picture->Width(), picture->Height(), -1, -1};
    for (int y = 0; y < picture->Height(); ++y) {
        for (int x = 0; x < picture->Width(); ++x) {
            if (picture->Pixel(x, y) == color) {
                box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                       std::max(box.Bottom, y + 1)};
            }
        }
    }
    return box;
}

class ZivEditTest : public ::testing::Test {
protected:
    ZivEditTest() {
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 360, 240);
        controller = fw::Create<TZivController>(&form);
        edit = fw::Create<TZivEdPopup>(&form);
        edit->SetName("EdPopup1");
        edit->SetParent(&form);
        edit->SetBounds(10, 40, 150, 22);
        edit->OnPopupOpen = [this](fw::Object* sender) { opened.push_back(sender); };
        edit->OnPopupClose = [this](fw::Object* sender) { closed.push_back(sender); };
        next = fw::Create<TZivEdit>(&form);
        next->SetParent(&form);
        next->SetBounds(10, 80, 150, 22);
        ok = MakeButton("OK", 40);
        ok->SetDefault(true);
        ok->OnClick = [this](fw::Object*) { ++okClicks; };
        cancel = MakeButton("Cancel", 80);
        cancel->SetCancel(true);
        cancel->OnClick = [this](fw::Object*) { ++cancelClicks; };
        form.Show();
        fw::ProcessMessages();
    }

    fw::GlyphButton* MakeButton(const char* caption, int top) {
        auto* button = fw::Create<fw::GlyphButton>(&form);
        button->SetParent(&form);
        button->SetCaption(caption);
        button->SetBounds(200, top, 75, 25);
        return button;
    }

    QWidget* Peer(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    void Key(Qt::Key key) {
        QTest::keyClick(fw::qt::PeerOf(fw::GetFocus()), key);
        fw::ProcessMessages();
    }

    void OpenPopup() {
        edit->SetFocus();
        edit->PopupOpen();
        fw::ProcessMessages();
        ASSERT_TRUE(edit->PopupActive());
        ASSERT_EQ(fw::GetFocus(), edit->Handle());
    }

    fw::Form form{nullptr};
    TZivController* controller = nullptr;
    TZivEdPopup* edit = nullptr;
    TZivEdit* next = nullptr;
    fw::GlyphButton* ok = nullptr;
    fw::GlyphButton* cancel = nullptr;
    std::vector<fw::Object*> opened;
    std::vector<fw::Object*> closed;
    int okClicks = 0;
    int cancelClicks = 0;
};

TEST_F(ZivEditTest, TheButtonIsPlacedByTheBorderStyle) {
    struct Case {
        const char* name;
        fw::BorderStyle border;
        bool ctl3D;
        int rightGap; // edit width - button left - button width
        int top;
        int heightLoss; // client height - button height
    };
    const std::vector<Case> cases = {
        {"no border", fw::BorderStyle::bsNone, true, 0, 0, 0},
        {"single 3-D", fw::BorderStyle::bsSingle, true, 4, 0, 0},
        {"single flat", fw::BorderStyle::bsSingle, false, 1, 1, 2},
    };
    const int w = fw::GetSystemMetrics(fw::SM_CXVSCROLL);
    for (const Case& c : cases) {
        edit->SetCtl3D(c.ctl3D);
        edit->SetBorderStyle(c.border);
        edit->SetBounds(10, 40, 150, 24);
        fw::ProcessMessages();
        const TZivEdButton& button = edit->Button();
        EXPECT_EQ(button.Width(), w) << c.name;
        EXPECT_EQ(edit->Width() - button.Left() - button.Width(), c.rightGap) << c.name;
        EXPECT_EQ(button.Top(), c.top) << c.name;
        EXPECT_EQ(edit->ClientRect().Height() - button.Height(), c.heightLoss) << c.name;
        // The text ends where the button begins.
        QLineEdit* editor = Peer(*edit)->findChild<QLineEdit*>();
        EXPECT_EQ(editor->width(), button.Left()) << c.name;
        // It follows a change of size.
        edit->SetBounds(10, 40, 200, 24);
        EXPECT_EQ(edit->Width() - edit->Button().Left() - edit->Button().Width(), c.rightGap) << c.name;
    }
}

TEST_F(ZivEditTest, TheGlyphSizesTheButtonAndIsDrawnCentred) {
    const int scrollWidth = fw::GetSystemMetrics(fw::SM_CXVSCROLL);
    EXPECT_TRUE(edit->GetButtonGlyph().Empty());
    EXPECT_EQ(edit->GetButtonWidth(), scrollWidth);
    auto glyph = RedGlyph(30);
    edit->SetButtonGlyph(glyph.get());
    EXPECT_EQ(edit->GetButtonWidth(), 34);
    EXPECT_EQ(edit->Button().Width(), 34);
    EXPECT_EQ(edit->Button().Caption(), "");
    EXPECT_FALSE(edit->Button().TabStop());
    fw::ProcessMessages();
    // The red of the glyph stands in the middle of the button.
    const fw::Rect box = BoxOf(edit->Button().Handle(), fw::clRed);
    EXPECT_EQ(box.Width(), 26);
    EXPECT_LE(std::abs(box.Left + box.Right - edit->Button().Width()), 1);
    EXPECT_LE(std::abs(box.Top + box.Bottom - edit->Button().Height()), 1);
    // A narrow glyph leaves the scroll bar's width; none (null) empties it again.
    auto narrow = RedGlyph(4);
    edit->SetButtonGlyph(narrow.get());
    EXPECT_EQ(edit->Button().Width(), scrollWidth);
    edit->SetButtonGlyph(glyph.get());
    edit->SetButtonGlyph(nullptr);
    EXPECT_TRUE(edit->GetButtonGlyph().Empty());
    EXPECT_EQ(edit->Button().Width(), scrollWidth);
}

TEST_F(ZivEditTest, AReadOnlyEditShowsADisabledButtonThatOpensNothing) {
    auto* readOnly = fw::Create<TZivEdPopup>(&form);
    readOnly->SetBounds(10, 120, 150, 22);
    readOnly->SetReadOnly(true);
    auto glyph = RedGlyph(20);
    readOnly->SetButtonGlyph(glyph.get());
    EXPECT_TRUE(readOnly->Button().Enabled()) << "decided when the window is made";
    // On the showing form its window is made at once.
    readOnly->SetParent(&form);
    fw::ProcessMessages();
    ASSERT_TRUE(readOnly->HandleAllocated());
    EXPECT_FALSE(readOnly->Button().Enabled());
    // The glyph is drawn embossed: no red, the shadow colour in its place.
    EXPECT_LT(BoxOf(readOnly->Button().Handle(), fw::clRed).Width(), 0);
    EXPECT_GT(BoxOf(readOnly->Button().Handle(), static_cast<fw::Color>(fw::ColorToRGB(fw::clBtnShadow))).Width(), 10);
    QTest::mouseClick(Peer(readOnly->Button()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    fw::ProcessMessages();
    EXPECT_FALSE(readOnly->PopupActive());
}

TEST_F(ZivEditTest, AClickOnTheButtonOpensThePopupAndTheNoticesArePosted) {
    QTest::mouseClick(Peer(edit->Button()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(edit->PopupActive());
    fw::ProcessMessages();
    EXPECT_EQ(opened, (std::vector<fw::Object*>{edit}));
    // Posted, not sent: the notice runs after the operation has finished.
    edit->PopupClose(edit);
    EXPECT_FALSE(edit->PopupActive());
    EXPECT_TRUE(closed.empty());
    fw::ProcessMessages();
    EXPECT_EQ(closed, (std::vector<fw::Object*>{edit}));
}

TEST_F(ZivEditTest, AHiddenButtonHasNoSizeAndCannotBeClicked) {
    edit->SetShowButton(false);
    fw::ProcessMessages();
    EXPECT_EQ(edit->GetButtonWidth(), 0);
    EXPECT_EQ(edit->Button().Width(), 0);
    EXPECT_EQ(edit->Button().Height(), 0);
    QLineEdit* editor = Peer(*edit)->findChild<QLineEdit*>();
    EXPECT_EQ(editor->width(), edit->ClientRect().Width());
    // A click at the right edge, where the button would stand, lands in the text.
    const QPoint rightEdge(edit->ClientRect().Width() - 3, edit->ClientRect().Height() / 2);
    EXPECT_EQ(Peer(*edit)->childAt(rightEdge), editor);
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, editor->mapFrom(Peer(*edit), rightEdge));
    fw::ProcessMessages();
    EXPECT_FALSE(edit->PopupActive());
    EXPECT_TRUE(opened.empty());
    edit->SetShowButton(true);
    EXPECT_EQ(edit->Button().Width(), fw::GetSystemMetrics(fw::SM_CXVSCROLL));
}

TEST_F(ZivEditTest, EnterAndEscapeCloseAnOpenPopupAndGoNoFurther) {
    for (const bool enter : {true, false}) {
        const Qt::Key key = enter ? Qt::Key_Return : Qt::Key_Escape;
        // Enter would click the default button, Escape the cancel button.
        const int& clicks = enter ? okClicks : cancelClicks;
        closed.clear();
        OpenPopup();
        Key(key);
        EXPECT_FALSE(edit->PopupActive()) << enter;
        EXPECT_EQ(closed, (std::vector<fw::Object*>{edit})) << enter;
        EXPECT_EQ(clicks, 0) << enter;
        // With the popup closed, the same key reaches the form's button.
        Key(key);
        EXPECT_EQ(clicks, 1) << enter;
        EXPECT_EQ(closed.size(), 1u) << enter;
        okClicks = cancelClicks = 0;
    }
}

TEST_F(ZivEditTest, AClickOnTheButtonLeavesTheFocusWithTheEditSoEnterAndEscapeCloseThePopup) {
    for (const bool enter : {true, false}) {
        const Qt::Key key = enter ? Qt::Key_Return : Qt::Key_Escape;
        const int& clicks = enter ? okClicks : cancelClicks;
        opened.clear();
        closed.clear();
        next->SetFocus();
        fw::ProcessMessages();
        QTest::mouseClick(Peer(edit->Button()), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        fw::ProcessMessages();
        ASSERT_TRUE(edit->PopupActive()) << enter;
        EXPECT_EQ(fw::GetFocus(), edit->Handle()) << enter;
        Key(key);
        EXPECT_FALSE(edit->PopupActive()) << enter;
        EXPECT_EQ(opened.size(), 1u) << enter;
        EXPECT_EQ(closed.size(), 1u) << enter;
        EXPECT_EQ(clicks, 0) << enter;
    }
}

TEST_F(ZivEditTest, TabIsSwallowedWhileAPopupIsOpen) {
    OpenPopup();
    Key(Qt::Key_Tab);
    EXPECT_EQ(fw::GetFocus(), edit->Handle());
    EXPECT_TRUE(edit->PopupActive());
    EXPECT_TRUE(closed.empty());
    edit->PopupClose(edit);
    fw::ProcessMessages();
    Key(Qt::Key_Tab);
    EXPECT_EQ(fw::GetFocus(), next->Handle());
}

TEST_F(ZivEditTest, TheAttachedLabelDoesNotSizeItself) {
    EXPECT_EQ(edit->About(), "v3.08");
    EXPECT_EQ(edit->Controller(), controller);
    EXPECT_EQ(test::ThrownMessage<fw::Exception>([&] { edit->GetAttachedLabel(); }), "Label not attached");
    edit->LabelInfo().SetVisible(true);
    TZivAttachedLabel* label = edit->GetAttachedLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Name(), "EdPopup1Label1");
    EXPECT_FALSE(label->AutoSize());
    EXPECT_EQ(label->Top() + label->Height(), edit->Top());
    edit->SetBounds(30, 100, 150, 22);
    fw::ProcessMessages();
    EXPECT_EQ(label->Left(), 30);
    EXPECT_EQ(label->Top() + label->Height(), 100);
    edit->SetVisible(false);
    EXPECT_FALSE(label->Visible());
}

TEST(ZivEditNoController, WindowCreationRaises) {
    fw::Form form(nullptr);
    auto* edit = fw::Create<TZivEdit>(&form);
    edit->SetParent(&form);
    EXPECT_THROW(edit->Handle(), ENoControllerAssigned);
}

} // namespace
} // namespace kx::widgets
