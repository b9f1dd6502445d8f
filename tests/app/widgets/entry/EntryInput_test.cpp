// How an entry field takes its input, on a real form with its controller, offscreen: real keys on the peer
// translated by the default command table, the read-only refusal with its beep, user commands, the edit
// messages, the selection, the caret moves, the focus coming and going with its validation, Restore, the
// right-click menu through the test hook, and the clipboard through the real one.
//
// The field under test records each command that reaches its editor, with what the message carried; its
// editor does just enough (caret moves, deleting and replacing the selection) to make the clipboard visible.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/base/Zivcmd.h"
#include "app/widgets/entry/Zivef.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Clipboard.h"
#include "framework/Form.h"
#include "framework/Menus.h"
#include "framework/Panel.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// One call of efEdit as the recorder saw it. The text is filled for ccPaste alone and the point
// for the three mouse commands; otherwise both stay empty. ch is the raw WParam, which the tests
// read for ccChar.
struct Edit {
    uint16_t command;
    uintptr_t ch;
    std::string text;
    fw::Point point;
};

// The using declarations make inherited members callable from the tests, which drive the caret,
// the mouse mapping and the text directly.
class RecordingField : public TZivBaseEntryField {
public:
    explicit RecordingField(fw::Component* owner) : TZivBaseEntryField(owner) {}

    using TZivBaseEntryField::efGetMousePos;
    using TZivBaseEntryField::efPositionCaret;
    using TZivBaseEntryField::SetCaretPosValue;
    using TZivBaseEntryField::SetEditString;
    using TZivBaseEntryField::SetFieldClass;

    // Tests that count offers to the editor, refused or unknown keys included, must look at edits
    // instead: typing "a" leaves ccNotCommand and ccChar there, but just ccChar here.
    std::vector<uint16_t> Commands() const {
        std::vector<uint16_t> out;
        for (const Edit& e : edits) {
            // Keys that are no command (the modifier keys themselves) reach the editor as ccNotCommand.
            if (e.command != ccNotCommand) {
                out.push_back(e.command);
            }
        }
        return out;
    }

    std::vector<Edit> edits;
    // What efValidateField answers: 0 accepts the text, a code such as oeRangeError rejects it. A
    // test changes it mid-way to play a field being corrected.
    uint16_t code = 0;
    // Counting the calls tells a validation that passed from one that did not run, since both
    // leave no message box.
    int validations = 0;

protected:
    // Performs the command on the field first and records it last. Commands without a case change
    // nothing but are still recorded, so ccDel or ccHome can be checked without being carried out.
    void efEdit(fw::Message& message, uint16_t command) override {
        Edit e{command, message.WParam, {}, {}};
        const std::string& text = GetEditString();
        switch (command) {
        case ccPaste:
            // LParam carries a pointer to the characters. They are copied into the record because
            // the sender's buffer need not outlive the message, and a null pointer is taken as
            // empty text, as a std::string cannot be built from one.
            e.text = message.LParam ? reinterpret_cast<const char*>(message.LParam) : "";
            // Head up to SelStart, the pasted text, then the tail from SelEnd. With "hello" and an
            // empty selection at 5, " world" gives "hello world". SelEnd is capped at the text's
            // size because a numeric field reports kMaxEditLength there, and substr throws when it
            // starts past the end. The result is built in full before the text is replaced.
            SetEditString((text.substr(0, static_cast<size_t>(SelStart())) + e.text +
                           text.substr(static_cast<size_t>(std::min<int>(SelEnd(), static_cast<int>(text.size())))))
                              .substr(0, MaxLength()));
            // The selection's offsets belonged to the text just replaced.
            SetSelectionValues(0, 0);
            efPerformRepaint(true);
            break;
        case ccCut:
            // Joins what lies on either side of the selection: "hello" with 1 to 3 selected
            // becomes "hlo". This branch writes nothing to the clipboard itself.
            SetEditString(text.substr(0, static_cast<size_t>(SelStart())) +
                          text.substr(static_cast<size_t>(std::min<int>(SelEnd(), static_cast<int>(text.size())))));
            SetSelectionValues(0, 0);
            efPerformRepaint(true);
            break;
        case ccCopy:
            efCopyPrim();
            break;
        case ccLeft:
            // The caret stays between 0 and the text's length; a further ccLeft at 0 is recorded
            // but moves nothing.
            SetCaretPosValue(std::max(CaretPos() - 1, 0));
            break;
        case ccRight:
            SetCaretPosValue(std::min<int>(CaretPos() + 1, static_cast<int>(text.size())));
            break;
        case ccMouse:
        case ccMouseMove:
        case ccDblClk:
            e.point = fw::PointFromLParam(message.LParam);
            break;
        default:
            break;
        }
        // Recorded after the switch, so that the text or point found there is part of the copy.
        edits.push_back(e);
    }
    void efIncDecValue(bool, double) override {}
    uint16_t efValidateField() override {
        ++validations;
        return code;
    }
};

// A form with a controller and two stacked recording fields. The form is passed as owner of all
// three, so the fixture keeps bare pointers and deletes none of them. Message boxes and beeps are
// diverted into boxes and beeps, where the tests count them.
class EntryInputTest : public ::testing::Test {
protected:
    EntryInputTest() {
        // Answering OK at once keeps an error report from waiting for a user, and the recorded
        // text shows what would have been displayed.
        previousBox = fw::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return fw::IDOK;
        });
        previousBeep = fw::SetBeepHandler([this](uint32_t) { ++beeps; });
        form.SetBounds(0, 0, 300, 200);
        controller = fw::Create<TZivController>(&form);
        for (int i = 0; i < 2; ++i) {
            auto* f = fw::Create<RecordingField>(&form);
            f->SetParent(&form);
            // The fields lie at heights 10 and 50 and are 25 high, so they do not overlap; the
            // picture field some tests add goes to 100.
            f->SetBounds(10, 10 + 40 * i, 130, 25);
            fields.push_back(f);
        }
        field = fields[0];
        // Several tests rely on these two values: pasted text is cut to 20 characters, and "hello"
        // puts the end of the text at 5.
        field->SetMaxLength(20);
        field->SetEditString("hello");
    }
    ~EntryInputTest() override {
        // The hooks are global and capture this object. They are taken back here in the body
        // because the form, declared first, is destroyed last: a box shown during its teardown
        // would otherwise be written into a vector already gone.
        fw::SetPopupMenuChoiceForTests({});
        fw::SetBeepHandler(previousBeep);
        fw::SetMessageBoxHandler(previousBox);
    }

    // The form is shown and its messages run before the focus is asked for. A failed ASSERT leaves
    // this function alone, not the test that called it.
    void Focus(RecordingField* f) {
        form.Show();
        fw::ProcessMessages();
        f->SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), f->Handle());
    }

    // Looks the peer up from the current handle. A pointer kept from before a window was made
    // again would belong to the old one, so tests ask afresh.
    QWidget* Widget(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    // A six-character String picture field below the recording one, holding Value, given the focus from it.
    TZivPictureField* FocusedPictureField(const std::string& value) {
        auto* picture = fw::Create<TZivPictureField>(&form);
        picture->SetParent(&form);
        picture->SetBounds(10, 100, 130, 25);
        picture->SetDataType(TPictureDataType::pftString);
        picture->SetMaxLength(6);
        picture->SetPictureMask("XXXXXX");
        picture->SetAsString(value);
        Focus(field);
        // Focus takes a RecordingField, and ASSERT macros need a function returning void, so the
        // callers check for themselves that the picture field has the focus.
        picture->SetFocus();
        fw::ProcessMessages();
        return picture;
    }

    fw::Form form{nullptr};
    TZivController* controller;
    std::vector<RecordingField*> fields;
    RecordingField* field;
    std::vector<std::string> boxes;
    int beeps = 0;
    fw::MessageBoxHandler previousBox;
    fw::BeepHandler previousBeep;
};

// --- Keys ---

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    uint16_t command;
};

TEST_F(EntryInputTest, KeysOfTheDefaultTableReachTheEditorAsTheirCommands) {
    const KeyCase cases[] = {
        {"Left", Qt::Key_Left, Qt::NoModifier, ccLeft},
        {"Home", Qt::Key_Home, Qt::NoModifier, ccHome},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, ccDel},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, ccBack},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, ccWordLeft},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier, ccExtendLeft},
        {"Ctrl+Z is undo, which restores", Qt::Key_Z, Qt::ControlModifier, ccRestore},
        {"Alt+Backspace", Qt::Key_Backspace, Qt::AltModifier, ccRestore},
        {"Insert", Qt::Key_Insert, Qt::NoModifier, ccIns},
    };
    Focus(field);
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taking the focus and the previous row leave records too; without clearing them the
        // comparison of the whole list would fail.
        field->edits.clear();
        QTest::keyClick(Widget(*field), c.key, c.modifiers);
        fw::ProcessMessages();
        // Comparing the complete list also catches a second command from the same key, not just a
        // wrong one.
        EXPECT_EQ(field->Commands(), std::vector<uint16_t>{c.command});
    }
    // Alt+Backspace was kept from the dialog: no second command, no beep for an unknown accelerator.
    EXPECT_EQ(beeps, 0);
}

TEST_F(EntryInputTest, ATypedCharacterArrivesAsCcCharWithTheCharacter) {
    Focus(field);
    field->edits.clear();
    // Two keys make four records: ccNotCommand, ccChar 'a', ccNotCommand, ccChar '7'. The
    // characters are therefore at indexes 1 and 3.
    QTest::keyClicks(Widget(*field), "a7");
    // Each key is first offered as a command; being none, its character follows.
    ASSERT_EQ(field->edits.size(), 4u);
    EXPECT_EQ(field->edits[0].command, ccNotCommand);
    EXPECT_EQ(field->edits[1].command, ccChar);
    EXPECT_EQ(field->edits[1].ch, uintptr_t{'a'});
    EXPECT_EQ(field->edits[3].ch, uintptr_t{'7'});
    // A key that is a command types nothing.
    field->edits.clear();
    QTest::keyClick(Widget(*field), Qt::Key_Backspace);
    EXPECT_EQ(field->Commands(), std::vector<uint16_t>{ccBack});
}

TEST_F(EntryInputTest, InsertDoesNothingWhenTheModeIsForced) {
    for (TZivEntryFieldOption forced : {efoForceOvertype, efoForceInsert}) {
        field->SetOptions(EfOption(forced));
        // On the second pass the field already has the focus. Sending it to the sibling and back
        // makes the field enter again under the new option.
        Focus(fields[1]);
        Focus(field);
        field->edits.clear();
        QTest::keyClick(Widget(*field), Qt::Key_Insert);
        EXPECT_TRUE(field->Commands().empty());
        // The forced mode also decides the insert state on entry: off for efoForceOvertype, on for
        // efoForceInsert.
        EXPECT_EQ(field->HasSef(sefInsert), forced == efoForceInsert);
    }
}

TEST_F(EntryInputTest, AReadOnlyFieldRefusesTextChangesWithABeepAndLetsMovesThrough) {
    field->SetOptions(EfOption(efoReadOnly));
    Focus(field);
    field->edits.clear();
    QTest::keyClick(Widget(*field), Qt::Key_A);
    QTest::keyClick(Widget(*field), Qt::Key_Backspace);
    field->SetSelText("x");
    // Commands() is used, not edits, because the key A may still have been offered as ccNotCommand
    // before its character was refused.
    EXPECT_TRUE(field->Commands().empty());
    // One beep for each refusal: the typed character, Backspace and SetSelText.
    EXPECT_EQ(beeps, 3);
    QTest::keyClick(Widget(*field), Qt::Key_Left);
    // The list holds ccLeft alone because the three refused changes left no command behind.
    EXPECT_EQ(field->Commands(), std::vector<uint16_t>{ccLeft});

    // Without the controller's beep option the refusal is silent.
    controller->SetEntryOptions(controller->EntryOptions() & ~EfoBit(efoBeepOnError));
    QTest::keyClick(Widget(*field), Qt::Key_A);
    // Still 3, the count from before the option was taken away.
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(field->GetEditString(), "hello");
}

TEST_F(EntryInputTest, UserCommandsRunTheirHandlerAndGoOnAsFailedSequences) {
    std::vector<uint16_t> seen;
    field->OnUserCommand = [&](fw::Object*, uint16_t command) { seen.push_back(command); };
    field->HandleNeeded();
    field->ProcessCommand(300, '\0');
    EXPECT_EQ(seen, std::vector<uint16_t>{300});
    // The handler sees the number 300, while the editor is told ccSequenceFailed in its place.
    EXPECT_EQ(field->Commands(), std::vector<uint16_t>{ccSequenceFailed});
    // A null character is no input at all.
    field->ProcessCommand(ccChar, '\0');
    // Checked on edits and not on Commands(), so that even a ccNotCommand record would be noticed;
    // the one entry is from command 300.
    EXPECT_EQ(field->edits.size(), 1u);
    field->ProcessCommand(ccChar, 'q');
    ASSERT_EQ(field->edits.size(), 2u);
    EXPECT_EQ(field->edits[1].ch, uintptr_t{'q'});
}

// --- Edit messages and the selection ---

struct SelCase {
    // start is unsigned and end signed, as in the message's two parameters, so that -1 can be
    // passed as an end.
    const char* name;
    uintptr_t start;
    intptr_t end;
    int selStart;
    int selEnd;
};

TEST_F(EntryInputTest, EditMessagesSetAndReadTheSelection) {
    const SelCase cases[] = {
        {"a range", 1, 3, 1, 3},
        {"start 65535 deselects", 65535, 3, 0, 0},
        {"0 to 65535 selects all", 0, 65535, 0, 5},
        {"0 to -1 selects all", 0, -1, 0, 5},
        {"out of order is ignored", 4, 2, 2, 4},
        {"past the text ends at it", 2, 99, 2, 5},
    };
    field->HandleNeeded();
    for (const SelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A known selection before each row makes an ignored message visible: for 4 to 2 the field
        // must still answer 2 to 4.
        field->SetSelection(2, 4);
        fw::SendMessage(field->Handle(), fw::EM_SETSEL, c.start, c.end);
        // 99 is no expected answer, so a pointer the message did not write through shows up as a
        // failure.
        uint32_t start = 99;
        uint32_t end = 99;
        const intptr_t packed = fw::SendMessage(field->Handle(), fw::EM_GETSEL, reinterpret_cast<uintptr_t>(&start),
                                                reinterpret_cast<intptr_t>(&end));
        EXPECT_EQ(start, static_cast<uint32_t>(c.selStart));
        EXPECT_EQ(end, static_cast<uint32_t>(c.selEnd));
        EXPECT_EQ(packed, fw::MakeLParam(c.selStart, c.selEnd));
    }
    // Without pointers only the packed answer.
    EXPECT_EQ(fw::SendMessage(field->Handle(), fw::EM_GETSEL, 0, 0), fw::MakeLParam(2, 5));
}

TEST_F(EntryInputTest, EditMessagesReadAndSetTheModifiedFlag) {
    field->HandleNeeded();
    EXPECT_EQ(fw::SendMessage(field->Handle(), fw::EM_GETMODIFY, 0, 0), 0);
    fw::SendMessage(field->Handle(), fw::EM_SETMODIFY, 1, 0);
    EXPECT_EQ(fw::SendMessage(field->Handle(), fw::EM_GETMODIFY, 0, 0), 1);
    EXPECT_TRUE(field->HasSef(sefEverModified));
    fw::SendMessage(field->Handle(), fw::EM_SETMODIFY, 0, 0);
    EXPECT_FALSE(field->GetModified());
    // Taking back the modified flag leaves sefEverModified set: the first tells the present state,
    // the second that a change has happened at some time.
    EXPECT_TRUE(field->HasSef(sefEverModified));
}

TEST_F(EntryInputTest, SetSelectionIgnoresReversedRangesCutsToTheTextAndTakesNumericFieldsWhole) {
    field->SetSelection(1, 2);
    // The start lies past the end, so the call is dropped as a whole and 1 to 2 remains.
    field->SetSelection(5, 2);
    EXPECT_EQ(field->SelStart(), 1);
    EXPECT_EQ(field->SelEnd(), 2);
    field->SetSelection(2, 99);
    EXPECT_EQ(field->SelStart(), 2);
    EXPECT_EQ(field->SelEnd(), 5);
    EXPECT_EQ(field->SelText(), "llo");
    field->SetFieldClass(TZivFieldClass::fcNumeric);
    // In a numeric field a range that is not empty becomes 0 to kMaxEditLength, whatever was asked
    // for. The end may thus lie far past the text, while SelText still gives just "hello".
    field->SetSelection(1, 2);
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelEnd(), kMaxEditLength);
    EXPECT_EQ(field->SelText(), "hello");
    // An empty range is the exception: it deselects instead of taking the field whole.
    field->SetSelection(3, 3);
    EXPECT_EQ(field->SelLength(), 0);
    EXPECT_EQ(field->SelText(), "");
}

TEST_F(EntryInputTest, MoveCaretStepsOnlyWithTheFocus) {
    field->HandleNeeded();
    field->MoveCaret(-3);
    EXPECT_TRUE(field->edits.empty());
    // Without the focus there is no current position, which reads as -1, and the move is dropped
    // before it reaches the editor.
    EXPECT_EQ(field->CurrentPos(), -1);
    Focus(field);
    field->edits.clear();
    field->MoveCaret(-3);
    // The move is made of single steps through the editor. Entry put the caret at 5, so three
    // steps left end at 2 and the two steps right below at 4.
    EXPECT_EQ(field->Commands(), (std::vector<uint16_t>{ccLeft, ccLeft, ccLeft}));
    EXPECT_EQ(field->CurrentPos(), 2);
    field->MoveCaret(2);
    EXPECT_EQ(field->CurrentPos(), 4);
}

TEST_F(EntryInputTest, WindowTextAndSelTextArePastedCutTo255Characters) {
    field->HandleNeeded();
    const std::string wide(300, 'w');
    fw::SendMessage(field->Handle(), fw::WM_SETTEXT, 0, reinterpret_cast<intptr_t>(wide.c_str()));
    ASSERT_EQ(field->edits.size(), 1u);
    EXPECT_EQ(field->edits[0].command, ccPaste);
    EXPECT_EQ(field->edits[0].text, std::string(255, 'w'));
    // The whole text was selected first, so the paste replaced it, cut to the field's length.
    EXPECT_EQ(field->GetEditString(), std::string(20, 'w'));

    field->SetSelection(0, 0);
    // Inserted at 0 in front of twenty characters: 400 are cut to 255 on the way to the editor,
    // and the 275 that result are cut to the field's 20.
    field->SetSelText(std::string(400, 's'));
    ASSERT_EQ(field->edits.size(), 2u);
    EXPECT_EQ(field->edits[1].text.size(), 255u);
    EXPECT_EQ(field->GetEditString().size(), 20u);
}

// --- Focus ---

TEST_F(EntryInputTest, FocusSavesTheTextSelectsAllAndRestoreBringsTheTextBack) {
    int changes = 0;
    field->OnChange = [&](fw::Object*) { ++changes; };
    Focus(field);
    EXPECT_EQ(field->SelStart(), 0);
    EXPECT_EQ(field->SelEnd(), 5);
    EXPECT_EQ(field->CurrentPos(), 5);
    // Entry selected everything, so without this the inserted text would replace "hello" instead
    // of following it.
    field->SetSelection(5, 5);
    field->SetSelText(" world");
    EXPECT_EQ(field->GetEditString(), "hello world");
    EXPECT_TRUE(field->GetModified());

    field->Restore();
    EXPECT_EQ(field->GetEditString(), "hello");
    EXPECT_FALSE(field->GetModified());
    EXPECT_EQ(field->SelEnd(), 5);
    // One change from SetSelText and one from Restore; taking the focus and moving the selection
    // report none.
    EXPECT_EQ(changes, 2);
}

TEST_F(EntryInputTest, LeavingForASiblingValidatesOnceReportsOnceAndTakesTheFocusBack) {
    Focus(field);
    field->SetSelection(5, 5);
    field->SetSelText("!");
    field->code = oeRangeError;
    // The sibling is given the focus first; the field then validates, reports and takes it back,
    // and the messages must run for that to finish.
    fields[1]->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), field->Handle());
    EXPECT_EQ(boxes, std::vector<std::string>{field->ErrorText(oeRangeError)});
    EXPECT_EQ(field->validations, 1);
    // The way back is not an edit of the sibling, so the sibling must not be validated when it
    // loses the focus again.
    EXPECT_EQ(fields[1]->validations, 0);
    EXPECT_EQ(field->GetEditString(), "hello!");
    EXPECT_TRUE(field->GetModified());
    // Once reported, the error is no longer pending, so the next attempt to leave is judged anew.
    EXPECT_FALSE(controller->ErrorPending());

    // Fixed, the field lets the focus go.
    field->code = 0;
    fields[1]->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    // The one box is from the first attempt.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(EntryInputTest, SoftValidationLetsTheFocusGoAndMarksTheFieldInvalid) {
    field->SetOptions(EfOption(efoSoftValidation));
    field->code = oeInvalidNumber;
    Focus(field);
    fields[1]->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    EXPECT_TRUE(boxes.empty());
    // The error is kept as the field's invalid state instead of a box, and leaving is not refused.
    EXPECT_FALSE(field->IsValid());
}

TEST_F(EntryInputTest, AControlMarkedSpecialTakesTheFocusWithoutAnErrorAndTheFieldStaysModified) {
    controller->OnIsSpecialControl = [&](fw::Object*, fw::WinControl* control, bool& special) {
        // The handler is asked about the control gaining the focus and answers through the
        // reference.
        special = control == fields[1];
    };
    Focus(field);
    field->SetSelText("x");
    field->code = oeRequiredField;
    fields[1]->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(field->GetModified());
    // The validation is put off, not passed: the flag stays set and the error code is not
    // reported.
    EXPECT_TRUE(field->HasSef(sefValPending));
}

TEST_F(EntryInputTest, FocusLeavingTheFormKeepsThePositionAndRunsNoValidation) {
    fw::Form other{nullptr};
    auto* elsewhere = fw::Create<fw::Panel>(&other);
    elsewhere->SetParent(&other);
    // The message below names the gaining window by its handle, so the panel needs one although
    // its form is not shown.
    elsewhere->HandleNeeded();
    Focus(field);
    field->code = oeRangeError;
    // Sent by hand with a window of another form as the one gaining the focus, so the field
    // decides by that handle without the focus moving between forms.
    fw::SendMessage(field->Handle(), fw::WM_KILLFOCUS, elsewhere->Handle(), 0);
    EXPECT_TRUE(field->HasSef(sefRetainPos));
    EXPECT_TRUE(field->HasSef(sefValPending));
    EXPECT_EQ(field->validations, 0);
    // 5 is where entry put the caret, the end of "hello".
    EXPECT_EQ(field->CaretPos(), 5);
}

TEST_F(EntryInputTest, PreAndPostEditNoticesNameTheOtherField) {
    std::vector<std::pair<std::string, fw::WinControl*>> notices;
    controller->OnPreEdit = [&](fw::Object*, fw::WinControl* losing) { notices.emplace_back("pre", losing); };
    controller->OnPostEdit = [&](fw::Object*, fw::WinControl* gaining) { notices.emplace_back("post", gaining); };
    Focus(field);
    fields[1]->SetFocus();
    fw::ProcessMessages();
    // Showing the form and the first entry give notices as well, so just the last two are
    // compared. The field being left is finished before the next one begins: "post" names the
    // gaining field, then "pre" the losing one.
    ASSERT_GE(notices.size(), 3u);
    EXPECT_EQ(notices[notices.size() - 2],
              std::make_pair(std::string("post"), static_cast<fw::WinControl*>(fields[1])));
    EXPECT_EQ(notices.back(), std::make_pair(std::string("pre"), static_cast<fw::WinControl*>(field)));
}

// --- The mouse and the caret ---

TEST_F(EntryInputTest, AClickOnAFocusedFieldPerformsCcMouseAtThePoint) {
    Focus(field);
    field->edits.clear();
    QTest::mouseClick(Widget(*field), Qt::LeftButton, Qt::NoModifier, QPoint(17, 9));
    ASSERT_FALSE(field->edits.empty());
    EXPECT_EQ(field->edits[0].command, ccMouse);
    // The click is given in window coordinates and the record in client ones, so the frame on the
    // left is taken off, half of what the window is wider than its client area. With a client
    // width of 126 in 130, 17 becomes 15.
    EXPECT_EQ(field->edits[0].point.X, 17 - (field->Width() - field->ClientWidth()) / 2);

    // A click on a field without the focus only brings the focus: nothing is selected.
    QTest::mouseClick(Widget(*fields[1]), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    EXPECT_EQ(fields[1]->SelLength(), 0);
}

TEST_F(EntryInputTest, MousePositionsFallBeforeTheCharacterWhoseMiddleLiesBeyondThePoint) {
    field->SetEditString("WiWiW");
    field->HandleNeeded();
    const std::string text = field->GetEditString();
    const int margin = field->TextMargin();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The left edge of character i is the margin plus the width of the i characters before it.
        const int left = margin + field->efGetTextExtent(text, i);
        const int width = field->efGetTextExtent(text.substr(static_cast<size_t>(i), 1), 1);
        // At width 10 the middle is 5: left + 1 lies before it and gives i, left + 6 lies past it
        // and gives i + 1. At width 2 or 3 the middle is at 1, where left + 1 already gives i + 1,
        // hence the condition in the next check.
        ASSERT_GT(width, 1);
        // A point on a character's middle is not beyond it.
        EXPECT_EQ(field->efGetMousePos(left + 1), i + (1 >= width / 2 ? 1 : 0));
        EXPECT_EQ(field->efGetMousePos(left + width / 2 + 1), i + 1);
    }
    // Points outside the text give its nearest end: 0 on the left and 5, the text's length, on the
    // right.
    EXPECT_EQ(field->efGetMousePos(-5), 0);
    EXPECT_EQ(field->efGetMousePos(1000), 5);
}

struct MouseCase {
    const char* name;
    int leftBorder;
    int rightBorder;
    bool rightAlign;
};

TEST_F(EntryInputTest, AClickLandsOnTheCharacterDrawnThereWithBordersAndRightAlignedText) {
    const MouseCase cases[] = {
        {"plain", 0, 0, false},
        {"a wide left border", 5, 0, false},
        {"right-aligned", 0, 0, true},
        {"right-aligned with a wide right border", 0, 5, true},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same field serves all rows, so both borders are set each time. A width of 0 in the
        // table means no border: it is disabled and its pen kept at 1.
        field->Borders().LeftBorder().SetPenWidth(c.leftBorder > 0 ? c.leftBorder : 1);
        field->Borders().LeftBorder().SetEnabled(c.leftBorder > 0);
        field->Borders().RightBorder().SetPenWidth(c.rightBorder > 0 ? c.rightBorder : 1);
        field->Borders().RightBorder().SetEnabled(c.rightBorder > 0);
        field->SetOptions(c.rightAlign ? EfOption(efoRightAlign) : 0);
        field->SetEditString("WMWMW");
        Focus(field);
        // The scroll offset is worked out here; one left from an earlier row would shift the
        // positions measured below.
        field->efPositionCaret(true);
        const std::string text = field->GetEditString();
        const int margin = field->TextMargin();
        // The whole width is needed to find the start of right-aligned text. With a client width
        // of 126, a margin of 2, a right border of 5 and text 60 wide, it starts at 126 - 2 - 5 -
        // 1 - 60 = 58; left-aligned with a left border of 5 it starts at 2 + 5 - 1 = 6.
        const int width = field->efGetTextExtent(text, 5);
        // Where the painting puts the text.
        const int start =
            c.rightAlign ? field->ClientWidth() - margin - c.rightBorder - 1 - width : margin + c.leftBorder - 1;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const int left = start + field->efGetTextExtent(text, i);
            const int self = field->efGetTextExtent(text.substr(static_cast<size_t>(i), 1), 1);
            // Two pixels in from either edge must fall on different sides of the middle. At width
            // 7 the middle is 3, with 2 before it and 5 past it; at width 4 both points would be
            // on it.
            ASSERT_GT(self, 6);
            EXPECT_EQ(field->efGetMousePos(left + 2), i);
            EXPECT_EQ(field->efGetMousePos(left + self - 2), i + 1);
        }
        field->SetFocus();
        // Moves the focus away, so that the next row enters the field again with its new borders
        // and alignment.
        Focus(fields[1]);
    }
}

TEST_F(EntryInputTest, TheCaretStaysVisibleOnANarrowFieldWithLongText) {
    field->SetBounds(10, 10, 40, 25);
    field->SetOptions(0);
    Focus(field);
    field->SetEditString(std::string(20, 'm'));
    field->SetCaretPosValue(20);
    field->efPositionCaret(true);
    const int offset = field->ScrollOffset();
    EXPECT_GT(offset, 0);
    // This check and the next two pin the offset from both sides: the text from there on fits, and
    // with one more character in front it would not. The field scrolls no further than the caret
    // at the end needs.
    const int room = field->ClientWidth() - field->TextMargin() - 1;
    const std::string shown = field->GetEditString().substr(static_cast<size_t>(offset));
    EXPECT_LT(field->efGetTextExtent(shown, static_cast<int>(shown.size())), room);
    const std::string oneMore = field->GetEditString().substr(static_cast<size_t>(offset - 1));
    EXPECT_GE(field->efGetTextExtent(oneMore, static_cast<int>(oneMore.size())), room);
    EXPECT_LE(field->CaretPair().Pos().X, field->ClientWidth());

    // Back at the start the text scrolls home.
    field->SetCaretPosValue(1);
    field->efPositionCaret(true);
    EXPECT_EQ(field->ScrollOffset(), 0);
}

TEST_F(EntryInputTest, DraggingAcrossAPictureFieldSelectsWhatTheMouseCrossed) {
    TZivPictureField* picture = FocusedPictureField("WMWMWM");
    ASSERT_EQ(fw::GetFocus(), picture->Handle());
    QWidget* widget = fw::qt::PeerOf(picture->Handle());
    // Window points just right of the left edge of characters 1 and 4 as drawn.
    const std::string text = picture->GetEditString();
    // Half the difference between window and client width is the frame on one side; the mouse
    // events below use window coordinates.
    const int frame = (picture->Width() - picture->ClientWidth()) / 2;
    const int start = frame + picture->TextMargin() - 1;
    const int y = picture->Height() / 2;
    // Two pixels into the character, well before its middle, so the position is the one in front
    // of it: 1 here and 4 for the other point.
    const QPoint from(start + picture->efGetTextExtent(text, 1) + 2, y);
    const QPoint to(start + picture->efGetTextExtent(text, 4) + 2, y);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(picture->CurrentPos(), 1);
    // A move has no button of its own, so the event names none, while the left one is listed as
    // held; that is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    fw::ProcessMessages();
    EXPECT_EQ(picture->SelStart(), 1);
    EXPECT_EQ(picture->SelEnd(), 4);
    EXPECT_EQ(picture->CurrentPos(), 4);
}

// --- The right-click menu ---

struct MenuSeen {
    // Both lists are in menu order, separators included, so one index names the same item in each
    // and in RightClick's choice.
    std::vector<std::string> captions;
    std::vector<bool> enabled;
};

class EntryMenuTest : public EntryInputTest {
protected:
    // Right-clicks the field and answers the menu with the item at Choice (-1: dismiss).
    MenuSeen RightClick(int choice) {
        MenuSeen seen;
        // Stands in for the user while the menu is up: it notes the items as they are at that
        // moment, then answers with the chosen one or with null. It fills the local result, so
        // messages are run before that is returned.
        fw::SetPopupMenuChoiceForTests([&](fw::PopupMenu& menu, fw::Point) -> fw::MenuItem* {
            for (int i = 0; i < menu.Items().Count(); ++i) {
                seen.captions.push_back(menu.Items().Items(i)->Caption());
                seen.enabled.push_back(menu.Items().Items(i)->Enabled());
            }
            ++shown;
            return choice < 0 ? nullptr : menu.Items().Items(choice);
        });
        QTest::mouseClick(Widget(*field), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
        fw::ProcessMessages();
        return seen;
    }
    int shown = 0;
};

TEST_F(EntryMenuTest, TheMenuOffersTheEditingActionsEnabledByTheFieldsState) {
    // The clipboard is the real one and may hold text from elsewhere, which would enable Paste.
    fw::SetClipboardText("");
    Focus(field);
    // Entry selected all the text; with that left, Cut, Copy and Delete would be enabled.
    field->SetSelection(0, 0);
    MenuSeen seen = RightClick(-1);
    EXPECT_EQ(seen.captions,
              (std::vector<std::string>{"&Restore", "-", "Cu&t", "&Copy", "&Paste", "&Delete", "-", "Select &All"}));
    // Not modified, nothing selected, nothing to paste; there is text to select.
    EXPECT_EQ(seen.enabled, (std::vector<bool>{false, true, false, false, false, false, true, true}));

    fw::SetClipboardText("x");
    field->SetSelection(1, 3);
    field->SetModified(true);
    seen = RightClick(-1);
    EXPECT_EQ(seen.enabled, (std::vector<bool>{true, true, true, true, true, true, true, true}));

    field->SetOptions(EfOption(efoReadOnly));
    field->SetSelection(0, 5);
    seen = RightClick(-1);
    // Read-only takes away Cut, Paste and Delete but leaves Copy. Select All is off because 0 to 5
    // already covers "hello".
    EXPECT_EQ(seen.enabled, (std::vector<bool>{true, true, false, true, false, false, true, false}));
}

// The steps build on one another, so their order matters: the text goes from "hello" to "hlo",
// "heylo", "ylo" and back to "hello".
TEST_F(EntryMenuTest, EachItemDoesItsAction) {
    Focus(field);
    field->SetSelection(1, 3);
    RightClick(3); // Copy
    EXPECT_EQ(fw::GetClipboardText(), "el");
    RightClick(2); // Cut
    EXPECT_EQ(field->GetEditString(), "hlo");
    RightClick(7); // Select All
    EXPECT_EQ(field->SelEnd(), 3);
    fw::SetClipboardText("ey");
    field->SetSelection(1, 1);
    RightClick(4); // Paste
    EXPECT_EQ(field->GetEditString(), "heylo");
    field->SetSelection(0, 2);
    RightClick(5); // Delete
    EXPECT_EQ(field->GetEditString(), "ylo");
    // Delete removed "he" without putting it on the clipboard, which still holds the text set for
    // Paste.
    EXPECT_EQ(fw::GetClipboardText(), "ey");
    RightClick(0); // Restore
    // Restore reaches back past all the steps to the text saved on entry; opening the menu in
    // between did not save it anew.
    EXPECT_EQ(field->GetEditString(), "hello");
    EXPECT_FALSE(field->GetModified());
}

TEST_F(EntryMenuTest, AnAssignedPopupMenuReplacesTheFieldsOwn) {
    auto* own = fw::Create<fw::PopupMenu>(&form);
    auto* item = fw::Create<fw::MenuItem>(own);
    item->SetCaption("Mine");
    own->Items().Add(item);
    field->SetPopupMenu(own);
    Focus(field);
    const MenuSeen seen = RightClick(-1);
    // A count of 2 would mean that the field's own menu had opened as well.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen.captions, std::vector<std::string>{"Mine"});
}

// --- The clipboard ---

TEST_F(EntryInputTest, CutCopyAndPasteGoThroughTheClipboardKeepingTheCodePagesCharacters) {
    // Both accented characters are single bytes, so the text is seven long and selection offsets
    // count bytes. Selecting 1 to 7 leaves out just the "t".
    field->SetEditString("t\xB0 caf\xE9");
    Focus(field);
    field->SetSelection(1, 7);
    QTest::keyClick(Widget(*field), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fw::GetClipboardText(), "\xB0 caf\xE9");
    EXPECT_EQ(field->Commands(), std::vector<uint16_t>{ccCopy});

    QTest::keyClick(Widget(*field), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->GetEditString(), "t");

    fw::SetClipboardText("\xE9t\xE9 \xB0");
    field->SetSelection(1, 1);
    QTest::keyClick(Widget(*field), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->GetEditString(), "t\xE9t\xE9 \xB0");
    EXPECT_EQ(field->edits.back().text, "\xE9t\xE9 \xB0");

    // An empty selection copies nothing; an empty clipboard pastes nothing.
    field->SetSelection(0, 0);
    field->CopyToClipboard();
    EXPECT_EQ(fw::GetClipboardText(), "\xE9t\xE9 \xB0");
    fw::SetClipboardText("");
    const size_t before = field->edits.size();
    field->PasteFromClipboard();
    // With nothing to paste the editor is not called at all, not even with an empty text.
    EXPECT_EQ(field->edits.size(), before);
}

// --- End to end, with the real picture field ---

TEST_F(EntryInputTest, ThePictureFieldTypesPastesRefusesAndRestoresThroughItsInput) {
    TZivPictureField* picture = FocusedPictureField("ab");
    ASSERT_EQ(fw::GetFocus(), picture->Handle());
    QWidget* widget = fw::qt::PeerOf(picture->Handle());

    // Everything was selected on entry: typing replaces it; Backspace deletes without typing "\b".
    QTest::keyClicks(widget, "xyz");
    QTest::keyClick(widget, Qt::Key_Backspace);
    EXPECT_EQ(picture->GetAsString(), "xy");
    EXPECT_TRUE(picture->GetModified());

    // Pasted text longer than the field is cut to it; the copy keeps the code page's characters.
    std::string wide;
    // Adds pairs until there are at least three characters too many: for a length of 6 it stops at
    // 10, of which the paste must keep the first 6.
    while (wide.size() < picture->MaxLength() + 3u) {
        wide += "\xE9\xB0";
    }
    fw::SetClipboardText(wide);
    picture->SelectAll();
    QTest::keyClick(widget, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(picture->GetEditString(), wide.substr(0, picture->MaxLength()));
    picture->SetSelection(0, 2);
    QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fw::GetClipboardText(), "\xE9\xB0");

    // Ctrl+Z brings back the text the field had when it got the focus.
    QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(picture->GetAsString(), "ab");
    EXPECT_FALSE(picture->GetModified());
}

TEST_F(EntryInputTest, AWindowMadeAgainDuringAnEditLetsTheEditGoOn) {
    int preEdits = 0;
    controller->OnPreEdit = [&](fw::Object*, fw::WinControl*) { ++preEdits; };
    auto* real = fw::Create<TZivPictureField>(&form);
    real->SetParent(&form);
    real->SetBounds(10, 100, 130, 25);
    real->SetDataType(TPictureDataType::pftDouble);
    real->SetPictureMask("######");
    real->SetDecimalPlaces(1);
    real->SetAsFloat(12.5);
    // The other field takes the focus first, so that the real one is entered from a sibling and
    // its pre-edit notice is counted.
    Focus(field);
    real->SetFocus();
    fw::ProcessMessages();
    ASSERT_EQ(fw::GetFocus(), real->Handle());
    QTest::keyClicks(fw::qt::PeerOf(real->Handle()), "3");
    ASSERT_EQ(real->CurrentPos(), 1);
    ASSERT_TRUE(real->GetModified());
    // Taken after the entry, so that the checks below count only what follows it.
    const int entries = preEdits;

    // A new number of decimal places makes a new window while the user types.
    real->SetDecimalPlaces(2);
    fw::ProcessMessages();
    ASSERT_EQ(fw::GetFocus(), real->Handle());
    // The new window must not count as a new entry. That would select the whole text, and the "4"
    // typed next would replace the "3" and give 4 instead of 34.
    EXPECT_EQ(real->CurrentPos(), 1);
    EXPECT_TRUE(real->GetModified());
    EXPECT_EQ(real->SelLength(), 0);
    EXPECT_EQ(preEdits, entries);
    QTest::keyClicks(fw::qt::PeerOf(real->Handle()), "4");
    EXPECT_DOUBLE_EQ(real->GetAsFloat(), 34.0);

    // Restore goes back to the text as the new window first showed it.
    real->Restore();
    // 3 and not 12.5: the text Restore returns to was saved again when the window was made, by
    // which time the "3" had been typed.
    EXPECT_DOUBLE_EQ(real->GetAsFloat(), 3.0);
    EXPECT_FALSE(real->GetModified());

    // Entered afresh from another field, the field starts a new edit.
    field->SetFocus();
    fw::ProcessMessages();
    real->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(preEdits, entries + 2); // the other field's entry and this one's
    // A true entry selects from the start again, unlike the window made during the edit.
    EXPECT_EQ(real->SelStart(), 0);
    EXPECT_GT(real->SelLength(), 0);
}

} // namespace
} // namespace kx::widgets
