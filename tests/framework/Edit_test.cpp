// The single-line edit on a real form offscreen: keys typed into its window (through the control's key
// messages and events), text set by the program, the length limit, read-only, the EM_ messages, text in
// code page 1252 both ways, and Tab moving on in the form's tab order.
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/EditOnForm.h"

#include <QLineEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

class EditTest : public test::EditOnForm {
protected:
    EditTest() : EditOnForm(40) {
        edit->OnChange = [this](Object*) { changes.push_back(edit->Text()); };
        ShowForm();
    }

    std::vector<std::string> changes;
};

TEST_F(EditTest, TypingGoesThroughTheKeyEventsChangesTheTextAndMarksItModified) {
    std::vector<uint16_t> downs;
    edit->OnKeyDown = [&](Object*, uint16_t& key, ShiftState) { downs.push_back(key); };
    // The key press event may change or swallow a character before it reaches the text.
    edit->OnKeyPress = [](Object*, char& key) {
        if (key == 'x') {
            key = 0;
        } else if (key == 'b') {
            key = 'B';
        }
    };
    Focus(*edit);
    Type(*edit, "abxc");
    EXPECT_EQ(edit->Text(), "aBc");
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(changes, (std::vector<std::string>{"a", "aB", "aBc"}));
    EXPECT_EQ(downs, (std::vector<uint16_t>{'A', 'B', 'X', 'C'}));
    EXPECT_EQ(Editor(*edit)->text(), "aBc");

    // Editing keys act on the text: Left twice, Delete, then Backspace at the start does nothing.
    Key(*edit, Qt::Key_Left);
    Key(*edit, Qt::Key_Left);
    Key(*edit, Qt::Key_Delete);
    EXPECT_EQ(edit->Text(), "ac");
    Key(*edit, Qt::Key_Home);
    Key(*edit, Qt::Key_Backspace);
    Key(*edit, Qt::Key_End);
    Key(*edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "a");
}

TEST_F(EditTest, TextFromTheProgramClearsModifiedAndStillFiresOnChange) {
    Focus(*edit);
    Type(*edit, "q");
    ASSERT_TRUE(edit->Modified());
    changes.clear();
    edit->SetText("set");
    EXPECT_FALSE(edit->Modified());
    EXPECT_EQ(changes, (std::vector<std::string>{"set"}));
    EXPECT_EQ(Editor(*edit)->text(), "set");
    // The same text again is no change.
    edit->SetText("set");
    EXPECT_EQ(changes.size(), 1u);
    // WM_SETTEXT and WM_GETTEXT, with a buffer too small for all of it.
    SendMessage(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<intptr_t>("hello"));
    EXPECT_EQ(edit->Text(), "hello");
    char buffer[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(SendMessage(edit->Handle(), WM_GETTEXT, sizeof buffer, reinterpret_cast<intptr_t>(buffer)), 3);
    EXPECT_STREQ(buffer, "hel");
}

TEST_F(EditTest, MaxLengthCutsTypedAndSetText) {
    edit->SetMaxLength(3);
    Focus(*edit);
    Type(*edit, "abcdef");
    EXPECT_EQ(edit->Text(), "abc");
    edit->SetText("123456");
    EXPECT_EQ(edit->Text(), "123");
    EXPECT_EQ(Editor(*edit)->text(), "123");
    edit->SetMaxLength(2);
    EXPECT_EQ(edit->Text(), "12");
    edit->SetMaxLength(0);
    edit->SetText("no limit now");
    EXPECT_EQ(edit->Text(), "no limit now");
}

TEST_F(EditTest, ReadOnlyRefusesTypingButNotTheProgram) {
    edit->SetText("fixed");
    edit->SetReadOnly(true);
    Focus(*edit);
    changes.clear();
    Type(*edit, "zz");
    Key(*edit, Qt::Key_Backspace);
    Key(*edit, Qt::Key_Home);
    Key(*edit, Qt::Key_Delete);
    EXPECT_EQ(edit->Text(), "fixed");
    EXPECT_FALSE(edit->Modified());
    EXPECT_TRUE(changes.empty());
    edit->SetText("changed");
    EXPECT_EQ(edit->Text(), "changed");
}

TEST_F(EditTest, SelectionMessages) {
    edit->SetText("abcdef");
    struct Case {
        const char* name;
        intptr_t start;
        intptr_t end;
        int expectedStart;
        int expectedEnd;
    };
    const Case cases[] = {
        {"a range", 1, 4, 1, 4},
        {"reversed ends", 4, 1, 1, 4},
        {"to -1 runs to the end", 2, -1, 2, 6},
        {"0 to -1 selects all", 0, -1, 0, 6},
        {"past the end is cut", 3, 99, 3, 6},
        {"a caret only", 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessage(edit->Handle(), EM_SETSEL, static_cast<uintptr_t>(c.start), c.end);
        uint32_t start = 99;
        uint32_t end = 99;
        const intptr_t result = SendMessage(edit->Handle(), EM_GETSEL, reinterpret_cast<uintptr_t>(&start),
                                            reinterpret_cast<intptr_t>(&end));
        EXPECT_EQ(LoWord(static_cast<uintptr_t>(result)), c.expectedStart);
        EXPECT_EQ(HiWord(static_cast<uintptr_t>(result)), c.expectedEnd);
        EXPECT_EQ(start, static_cast<uint32_t>(c.expectedStart));
        EXPECT_EQ(end, static_cast<uint32_t>(c.expectedEnd));
        EXPECT_EQ(edit->SelStart(), c.expectedStart);
        EXPECT_EQ(edit->SelLength(), c.expectedEnd - c.expectedStart);
        EXPECT_EQ(edit->SelText(), std::string("abcdef").substr(c.expectedStart, c.expectedEnd - c.expectedStart));
    }
    // A start of -1 removes the selection; the pointers may be left out.
    SendMessage(edit->Handle(), EM_SETSEL, 1, 3);
    SendMessage(edit->Handle(), EM_SETSEL, static_cast<uintptr_t>(-1), 0);
    EXPECT_EQ(edit->SelLength(), 0);
    const intptr_t result = SendMessage(edit->Handle(), EM_GETSEL, 0, 0);
    EXPECT_EQ(LoWord(static_cast<uintptr_t>(result)), HiWord(static_cast<uintptr_t>(result)));

    edit->SelectAll();
    EXPECT_EQ(edit->SelText(), "abcdef");
    edit->SetSelStart(2);
    edit->SetSelLength(2);
    edit->SetSelText("XY-");
    EXPECT_EQ(edit->Text(), "abXY-ef");
    EXPECT_EQ(edit->SelStart(), 5);

    EXPECT_EQ(SendMessage(edit->Handle(), EM_GETMODIFY, 0, 0), 0);
    SendMessage(edit->Handle(), EM_SETMODIFY, 1, 0);
    EXPECT_EQ(SendMessage(edit->Handle(), EM_GETMODIFY, 0, 0), 1);
    EXPECT_TRUE(edit->Modified());
    SendMessage(edit->Handle(), EM_SETMODIFY, 0, 0);
    EXPECT_FALSE(edit->Modified());
}

TEST_F(EditTest, CodePage1252CharactersRoundTrip) {
    // Degree sign and e acute, one byte each in code page 1252.
    edit->SetText("20\xB0 caf\xE9");
    EXPECT_EQ(Editor(*edit)->text(), QString::fromUtf8("20\u00B0 caf\u00E9"));
    // Text entered in the native editor comes back as the same bytes.
    Editor(*edit)->setText(QString::fromUtf8("\u00E9t\u00E9 \u00B0"));
    EXPECT_EQ(edit->Text(), "\xE9t\xE9 \xB0");
    EXPECT_TRUE(edit->Modified());
}

TEST_F(EditTest, TabMovesTheFocusToTheNextControlAndBack) {
    Focus(*edit);
    Type(*edit, "a");
    Key(*edit, Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), other->Handle());
    EXPECT_EQ(form.ActiveControl(), other);
    EXPECT_EQ(edit->Text(), "a");
    // Leaving keeps the selection (and entering by Tab, without AutoSelect, leaves it as it was).
    other->SetAutoSelect(false);
    SendMessage(other->Handle(), WM_SETTEXT, 0, reinterpret_cast<intptr_t>("xyz"));
    other->Perform(EM_SETSEL, 1, 2);
    Focus(*edit);
    EXPECT_EQ(other->SelText(), "y");
    Key(*edit, Qt::Key_Tab);
    EXPECT_EQ(other->SelText(), "y");
    Key(*other, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(GetFocus(), edit->Handle());
}

TEST_F(EditTest, TextAndSelectionOutliveTheWindowAndWorkWithoutOne) {
    edit->SetText("kept");
    edit->Perform(EM_SETSEL, 1, 3);
    edit->SetModified(true);
    edit->RecreateWnd();
    ProcessMessages();
    EXPECT_EQ(Editor(*edit)->text(), "kept");
    EXPECT_EQ(edit->SelText(), "ep");
    EXPECT_TRUE(edit->Modified());

    // Without a window the control keeps text, limit and selection itself.
    auto* loose = Create<Edit>(&form);
    loose->SetMaxLength(4);
    loose->SetText("windowless");
    EXPECT_EQ(loose->Text(), "wind");
    loose->Perform(EM_SETSEL, 2, -1);
    EXPECT_EQ(loose->SelText(), "nd");
    loose->SetParent(&form);
    ProcessMessages();
    EXPECT_EQ(Editor(*loose)->text(), "wind");
    EXPECT_EQ(loose->SelText(), "nd");
}

TEST_F(EditTest, AClickOnTheTextFocusesTheControl) {
    Focus(*other);
    edit->SetText("click");
    QTest::mouseClick(Editor(*edit), Qt::LeftButton, Qt::NoModifier, QPoint(3, 5));
    ProcessMessages();
    EXPECT_EQ(GetFocus(), edit->Handle());
    EXPECT_EQ(form.ActiveControl(), edit);
    Type(*edit, "!");
    EXPECT_EQ(edit->Text().size(), 6u);
}

} // namespace
} // namespace kx::fw
