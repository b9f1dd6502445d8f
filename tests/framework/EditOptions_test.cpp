// The single-line edit's options on a real form offscreen: the password mask in the line editor's display,
// character case on typed, pasted and set text, auto-select on entering by Tab (not by a click), the
// selection hidden while unfocused (pixels of a grab), the border and the height the font gives it, a child
// control inside the edit taking its own clicks with the text kept clear of it, dialog keys offered to the
// focused edit before the form acts, and the cursor over the text following the edit's Cursor.
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Clipboard.h"
#include "framework/Cursors.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"
#include "framework/Input.h"
#include "framework/Panel.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/EditOnForm.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

class EditOptionsTest : public test::EditOnForm {
protected:
    EditOptionsTest() : EditOnForm(60) { ShowForm(); }

    // Pixels of the line editor's picture in Colour.
    int PixelsOf(Edit& e, const QColor& color) {
        const QImage image = Editor(e)->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
            }
        }
        return count;
    }
};

TEST_F(EditOptionsTest, PasswordCharMasksTheDisplayButKeepsTheText) {
    edit->SetPasswordChar('*');
    Focus(*edit);
    Type(*edit, "abc");
    EXPECT_EQ(edit->Text(), "abc");
    EXPECT_EQ(Editor(*edit)->displayText(), "***");
    EXPECT_EQ(edit->DisplayText(), "***");
    char buffer[16] = {};
    SendMessage(edit->Handle(), WM_GETTEXT, sizeof buffer, reinterpret_cast<intptr_t>(buffer));
    EXPECT_STREQ(buffer, "abc");
    // Another mask character, and none.
    edit->SetPasswordChar('#');
    EXPECT_EQ(Editor(*edit)->displayText(), "###");
    edit->SetPasswordChar(0);
    EXPECT_EQ(Editor(*edit)->displayText(), "abc");
    // Set before the window exists, the mask is there when it is made.
    other->SetPasswordChar('x');
    other->SetText("secret");
    other->RecreateWnd();
    ProcessMessages();
    EXPECT_EQ(Editor(*other)->displayText(), "xxxxxx");
    EXPECT_EQ(other->Text(), "secret");
}

TEST_F(EditOptionsTest, CharCaseConvertsTypedPastedAndSetText) {
    struct Case {
        EditCharCase charCase;
        std::string typed;
        std::string set;
    };
    // "\xE9" and "\xC9" are the code page's small and capital e acute.
    const std::vector<Case> cases = {
        {EditCharCase::ecUpperCase, "AB\xC9X", "MIXED \xC9T\xC9"},
        {EditCharCase::ecLowerCase, "ab\xE9x", "mixed \xE9t\xE9"},
        {EditCharCase::ecNormal, "aB\xE9x", "MiXed \xE9t\xC9"},
    };
    for (const Case& c : cases) {
        edit->SetCharCase(EditCharCase::ecNormal);
        edit->SetText("");
        edit->SetCharCase(c.charCase);
        Focus(*edit);
        Type(*edit, "aB");
        SetClipboardText("\xE9x");
        Key(*edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->Text(), c.typed) << static_cast<int>(c.charCase);
        EXPECT_EQ(Editor(*edit)->text().toStdString(), QString::fromLatin1(c.typed.c_str()).toStdString());
        edit->SetText("MiXed \xE9t\xC9");
        EXPECT_EQ(edit->Text(), c.set) << static_cast<int>(c.charCase);
    }
    // Turning the case on converts the text already there.
    edit->SetCharCase(EditCharCase::ecNormal);
    edit->SetText("Hello");
    edit->SetCharCase(EditCharCase::ecUpperCase);
    EXPECT_EQ(edit->Text(), "HELLO");
}

TEST_F(EditOptionsTest, EnteringByTabSelectsAllButAClickPlacesTheCursor) {
    edit->SetText("hello");
    Focus(*other);
    Key(*other, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(GetFocus(), edit->Handle());
    EXPECT_EQ(edit->SelStart(), 0);
    EXPECT_EQ(edit->SelLength(), 5);

    // Without AutoSelect the selection stays as it was.
    edit->SetAutoSelect(false);
    edit->SetSelStart(2);
    Key(*edit, Qt::Key_Tab);
    ASSERT_EQ(GetFocus(), other->Handle());
    Key(*other, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(GetFocus(), edit->Handle());
    EXPECT_EQ(edit->SelLength(), 0);
    EXPECT_EQ(edit->SelStart(), 2);

    // A click gives the focus and places the cursor: no selection, AutoSelect or not.
    other->SetText("world");
    QLineEdit* editor = Editor(*other);
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(editor->width() - 2, editor->height() / 2));
    ProcessMessages();
    ASSERT_EQ(GetFocus(), other->Handle());
    EXPECT_EQ(other->SelLength(), 0);
    EXPECT_EQ(other->SelStart(), 5);
}

TEST_F(EditOptionsTest, HideSelectionHidesTheSelectionOnlyWhileUnfocused) {
    const QColor highlight = QApplication::palette(Editor(*edit)).color(QPalette::Active, QPalette::Highlight);
    edit->SetText("wwwwwwww");
    Focus(*edit);
    edit->SelectAll();
    ProcessMessages();
    EXPECT_GT(PixelsOf(*edit, highlight), 20);
    Focus(*other);
    EXPECT_EQ(edit->SelLength(), 8) << "the selection is kept, only not drawn";
    EXPECT_EQ(PixelsOf(*edit, highlight), 0);
    edit->SetHideSelection(false);
    EXPECT_GT(PixelsOf(*edit, highlight), 20);
    edit->SetHideSelection(true);
    EXPECT_EQ(PixelsOf(*edit, highlight), 0);
    Focus(*edit);
    EXPECT_GT(PixelsOf(*edit, highlight), 20);
}

TEST_F(EditOptionsTest, BorderStyleAndAutoSizeGiveTheEdgeAndTheHeight) {
    Bitmap screen(1, 1);
    screen.GetCanvas().SetFont(edit->GetFont());
    const int fontHeight = screen.GetCanvas().GetTextMetrics().Height;
    struct Case {
        BorderStyle border;
        bool ctl3D;
        int thickness;
        int height;
    };
    const std::vector<Case> cases = {
        {BorderStyle::bsSingle, true, 2, fontHeight + 8},
        {BorderStyle::bsSingle, false, 1, fontHeight + 6},
        // No border: AutoSize leaves the height alone.
        {BorderStyle::bsNone, true, 0, 30},
    };
    for (const Case& c : cases) {
        edit->SetBorderStyle(BorderStyle::bsSingle);
        edit->SetCtl3D(c.ctl3D);
        edit->SetBorderStyle(c.border);
        edit->SetBounds(10, 10, 150, 30);
        edit->RecreateWnd();
        ProcessMessages();
        EXPECT_EQ(edit->BorderThickness(), c.thickness) << static_cast<int>(c.border) << c.ctl3D;
        EXPECT_EQ(edit->Height(), c.height) << static_cast<int>(c.border) << c.ctl3D;
        EXPECT_EQ(Editor(*edit)->width(), 150 - 2 * c.thickness);
    }
    // A bigger font makes a taller edit; with AutoSize off the height stays.
    edit->SetBorderStyle(BorderStyle::bsSingle);
    edit->SetCtl3D(true);
    const int before = edit->Height();
    edit->GetFont().SetSize(edit->GetFont().Size() * 2);
    EXPECT_GT(edit->Height(), before + 5);
    edit->SetAutoSize(false);
    edit->SetBounds(10, 10, 150, 40);
    edit->GetFont().SetSize(edit->GetFont().Size() / 2);
    EXPECT_EQ(edit->Height(), 40);
}

TEST_F(EditOptionsTest, AChildInsideTheEditTakesItsClicksAndTheTextKeepsClearOfIt) {
    auto* button = Create<GlyphButton>(edit);
    button->SetParent(edit);
    button->SetTabStop(false);
    const int clientWidth = edit->ClientRect().Width();
    button->SetBounds(clientWidth - 16, 0, 16, edit->ClientRect().Height());
    edit->SetRightMargin(16);
    int clicks = 0;
    button->OnClick = [&](Object*) { ++clicks; };
    ProcessMessages();
    EXPECT_EQ(Editor(*edit)->width(), clientWidth - 16);
    QTest::mouseClick(qt::PeerOf(button->Handle()), Qt::LeftButton, Qt::NoModifier, QPoint(8, 5));
    ProcessMessages();
    EXPECT_EQ(clicks, 1);
    // The widget under the button's middle is the button's, not the line editor.
    const QPoint middle =
        Peer(*edit)->mapFromGlobal(qt::PeerOf(button->Handle())->mapToGlobal(QPoint(8, button->Height() / 2)));
    EXPECT_EQ(Peer(*edit)->childAt(middle), qt::PeerOf(button->Handle()));
}

// An edit that takes Escape as a dialog key.
class EscapeEdit : public Edit {
public:
    using Edit::Edit;
    bool takeEscape = true;
    int escapes = 0;
    void WndProc(Message& message) override {
        if (message.Msg == CM_DIALOGKEY && message.WParam == VK_ESCAPE && takeEscape) {
            ++escapes;
            message.Result = 1;
            return;
        }
        Edit::WndProc(message);
    }
};

TEST_F(EditOptionsTest, DialogKeysReachTheFocusedEditBeforeTheForm) {
    auto* taker = Create<EscapeEdit>(&form);
    taker->SetParent(&form);
    taker->SetBounds(10, 100, 150, 22);
    auto* cancel = Create<GlyphButton>(&form);
    cancel->SetParent(&form);
    cancel->SetBounds(200, 100, 75, 25);
    cancel->SetCancel(true);
    int cancels = 0;
    cancel->OnClick = [&](Object*) { ++cancels; };
    ProcessMessages();
    taker->SetFocus();
    ProcessMessages();
    QTest::keyClick(qt::PeerOf(taker->Handle()), Qt::Key_Escape);
    ProcessMessages();
    EXPECT_EQ(taker->escapes, 1);
    EXPECT_EQ(cancels, 0);
    // Not taken: the form's cancel button clicks.
    taker->takeEscape = false;
    QTest::keyClick(qt::PeerOf(taker->Handle()), Qt::Key_Escape);
    ProcessMessages();
    EXPECT_EQ(cancels, 1);
    // Tab not taken moves on as before.
    QTest::keyClick(qt::PeerOf(taker->Handle()), Qt::Key_Tab);
    ProcessMessages();
    EXPECT_NE(GetFocus(), taker->Handle());
}

// A control that counts the dialog keys it hears and takes none.
template <typename Base> class Listening : public Base {
public:
    using Base::Base;
    int heard = 0;
    void WndProc(Message& message) override {
        if (message.Msg == CM_DIALOGKEY) {
            ++heard;
        }
        Base::WndProc(message);
    }
};

TEST_F(EditOptionsTest, EveryControlHearsADialogKeyOnce) {
    auto* panel = Create<Panel>(&form);
    panel->SetParent(&form);
    panel->SetBounds(170, 10, 140, 120);
    auto* onForm = Create<Listening<Edit>>(&form);
    onForm->SetParent(&form);
    onForm->SetBounds(10, 100, 150, 22);
    auto* inPanel = Create<Listening<Edit>>(&form);
    inPanel->SetParent(panel);
    inPanel->SetBounds(5, 5, 120, 22);
    // A child inside the focused edit hears the key through the edit.
    auto* inside = Create<Listening<GlyphButton>>(&form);
    inside->SetParent(onForm);
    inside->SetBounds(0, 0, 12, 12);
    inside->SetTabStop(false);
    auto* insidePanel = Create<Listening<GlyphButton>>(&form);
    insidePanel->SetParent(inPanel);
    insidePanel->SetBounds(0, 0, 12, 12);
    insidePanel->SetTabStop(false);
    ProcessMessages();
    for (Listening<Edit>* focused : {onForm, inPanel}) {
        onForm->heard = inPanel->heard = inside->heard = insidePanel->heard = 0;
        focused->SetFocus();
        ProcessMessages();
        // No cancel button: nobody takes Escape, so it goes round the whole form.
        QTest::keyClick(qt::PeerOf(focused->Handle()), Qt::Key_Escape);
        ProcessMessages();
        EXPECT_EQ(onForm->heard, 1) << (focused == onForm);
        EXPECT_EQ(inPanel->heard, 1) << (focused == onForm);
        EXPECT_EQ(inside->heard, 1) << (focused == onForm);
        EXPECT_EQ(insidePanel->heard, 1) << (focused == onForm);
    }
}

TEST_F(EditOptionsTest, TheCursorOverTheTextIsTheEditsAndComesBack) {
    QCursor::setPos(799, 599);
    ProcessMessages();
    QLineEdit* editor = Editor(*edit);
    int step = 0;
    auto moveOver = [&] {
        SetCursorInUse(crDefault);
        // Each move goes to a new point, so that Qt delivers it.
        QTest::mouseMove(editor, QPoint(20 + (++step % 2) * 10, editor->height() / 2));
        ProcessMessages();
        return CursorInUse();
    };
    EXPECT_EQ(moveOver(), crIBeam);
    EXPECT_EQ(editor->cursor().shape(), Qt::IBeamCursor);
    edit->SetCursor(crArrow);
    EXPECT_EQ(moveOver(), crArrow);
    EXPECT_EQ(editor->cursor().shape(), Qt::ArrowCursor);
    edit->SetCursor(crDefault);
    EXPECT_EQ(moveOver(), crIBeam);
    // Read-only text keeps the edit's cursor too.
    edit->SetReadOnly(true);
    EXPECT_EQ(moveOver(), crIBeam);
    EXPECT_EQ(editor->cursor().shape(), Qt::IBeamCursor);
}

} // namespace
} // namespace kx::fw
