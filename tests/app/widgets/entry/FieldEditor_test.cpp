// The picture editor: tables of named editing cases per group of commands (moves, extending the selection and
// the mouse; deleting and closing up runs; typing in insert and overtype mode, with and without pushing across
// literals; pasting; one-character fields; commands the editor leaves alone), each from a start state on a
// real mask to the expected edit string, caret, selection and answer; then long pastes on a 255-character
// field and the state brought to the field's length.
#include "app/widgets/entry/ZivFieldEditor.h"

#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/Zivcmd.h"
#include "app/widgets/base/Zivuser.h"
#include "tests/support/RegionalStore.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace kx::widgets {
namespace {

using namespace std::string_view_literals;
using kx::test::RegionalStoreTest;

// Bits for EditCase::options. They have to stay separate powers of two, because Check tests each
// one with & and hands the results to TFieldEditOptions by position, in the order pushing,
// advancing after a character, advancing on left and right. A case that leaves options at 0 runs
// with all three off.
constexpr uint8_t kPushes = 1;
constexpr uint8_t kAdvanceChar = 2;
// One bit covers both directions: with it a right move past the last position answers 1 and a left
// move at the first answers -1.
constexpr uint8_t kAdvanceLeftRight = 4;

// The state before the command; a selection of -1 .. -1 is an empty one at the caret.
struct Start {
    const char* edit;
    // Zero-based index into edit, with literals counted. It may equal the length, which means one
    // past the last position: 10 in a ten-character date.
    int caret;
    // The range is half-open, so 3 .. 7 on "12/31/1999" covers "31/1". Check replaces each
    // negative end on its own with the caret, so a case with a selection gives both ends.
    int selStart = -1;
    int selEnd = -1;
};

// What the case sends. Check copies the members one by one into a TFieldEditInput, so a mouse case
// has to write out ch and text, as in {ccMouse, 0, {}, 2}, just to reach position.
struct Command {
    uint16_t command;
    char ch = '\0';
    // A view carries its own length, so a pasted text may contain a null character in the middle,
    // which a plain pointer could not express.
    std::string_view text = {};
    int position = 0;
};

// The state after the command and its answer.
struct Want {
    const char* edit;
    int caret;
    int selStart;
    int selEnd;
    bool modified;
    // Separate from modified, because an unchanged field is not always a refusal: overtyping '1'
    // with '1' leaves both false, while a letter typed in a digit position sets refused.
    bool refused = false;
    // The direction in which the editor asks to leave the field: 1 for forward, -1 for back, 0 for
    // staying.
    int advance = 0;
};

// One row of a table. It is an aggregate filled in order, so a case that needs a later member such
// as type must also spell out insert and options before it.
struct EditCase {
    const char* name;
    const char* mask;
    Start start;
    Command command;
    Want want;
    // Insert mode is the default, and overtype cases pass false. Check also expects the mode to be
    // the same after the command.
    bool insert = true;
    uint8_t options = 0;
    TPictureDataType type = TPictureDataType::pftString;
    // -1: as long as the mask.
    int maxLength = -1;
};

// Chooses the editing rules from the data type as the tables need them. A type not listed falls to
// the text group, so cases for another one-character type would be run under the text rules until
// it is added here.
TFieldEditGroup GroupOf(TPictureDataType type) {
    switch (type) {
    case TPictureDataType::pftChar:
    case TPictureDataType::pftBoolean:
    case TPictureDataType::pftYesNo:
        return TFieldEditGroup::egOneChar;
    default:
        return TFieldEditGroup::egText;
    }
}

// Holds a mask with the field, user data and international settings it works from. Google Test
// builds a new fixture for each test, so a change such as a field option set in one test does not
// reach the next; within one test, however, the same mask_ is set up again for each case.
class FieldEditorTest : public RegionalStoreTest {
protected:
    FieldEditorTest() {
        // The one-character cases rely on these letters: with them a typed 'f' becomes "F" in a
        // boolean field and 'x' is refused.
        intl_.TrueChar = 'T';
        intl_.FalseChar = 'F';
        intl_.YesChar = 'Y';
        intl_.NoChar = 'N';
        // field_ keeps pointers to members of this same fixture, so intl_ and user_ must live as
        // long as field_ and mask_ do.
        field_.intlSupport = &intl_;
        field_.userData = &user_;
    }

    // The mask as a picture field of Type takes it, MaxLength long (-1: as long as the mask).
    TZivPictureMask& Use(std::string_view mask, TPictureDataType type, int maxLength) {
        field_.dataType = type;
        // mask_ is the same object for every call in a test, so the length is put back to 0 first
        // and one given for an earlier mask does not carry over to this one.
        mask_.SetMaxLength(0);
        // EXPECT rather than ASSERT, since Google Test's ASSERT macros return without a value and
        // cannot be used in a function that returns a reference. A rejected mask is therefore
        // reported and the case still runs.
        EXPECT_TRUE(mask_.ChangeMask(mask, TZivFieldClass::fcPicture, false));
        // Zero counts as a given length here, not as "none given"; the test of fields with nothing
        // editable depends on that. Only a negative value leaves the length as ChangeMask set it.
        if (maxLength >= 0) {
            mask_.SetMaxLength(maxLength);
        }
        // The result refers to mask_ itself, so a reference kept from one call shows the mask of
        // the next call. Callers finish with one mask before asking for another.
        return mask_;
    }

    // Runs every case from its own start state with a newly built editor, so cases do not depend
    // on their order in the table and one can be added or removed freely.
    void Check(const EditCase* cases, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const EditCase& c = cases[i];
            // All cases fail at the same EXPECT lines below, so the trace with the case's name is
            // what tells them apart in the output.
            SCOPED_TRACE(c.name);
            const TZivPictureMask& mask = Use(c.mask, c.type, c.maxLength);
            const TFieldEditOptions options{(c.options & kPushes) != 0, (c.options & kAdvanceChar) != 0,
                                            (c.options & kAdvanceLeftRight) != 0};
            // The editor is const: what a command changes is in state, and its answer is in
            // result. The checks below therefore look at these two alone.
            const TZivFieldEditor editor(mask, GroupOf(c.type), options);
            TFieldEditState state;
            state.edit = c.start.edit;
            state.caret = c.start.caret;
            // A start of {"12/31/1999", 1} becomes the empty selection 1 .. 1, while
            // {"12/31/1999", 7, 3, 7} keeps 3 .. 7 with the caret at its end.
            state.selStart = c.start.selStart < 0 ? c.start.caret : c.start.selStart;
            state.selEnd = c.start.selEnd < 0 ? c.start.caret : c.start.selEnd;
            state.insert = c.insert;
            const TFieldEditResult result = editor.Perform(
                state, TFieldEditInput{c.command.command, c.command.ch, c.command.text, c.command.position});
            // The checks do not stop at the first difference, so a failing case shows text, caret,
            // selection and answer together.
            EXPECT_EQ(state.edit, c.want.edit);
            EXPECT_EQ(state.caret, c.want.caret);
            EXPECT_EQ(state.selStart, c.want.selStart);
            EXPECT_EQ(state.selEnd, c.want.selEnd);
            EXPECT_EQ(result.modified, c.want.modified);
            EXPECT_EQ(result.refused, c.want.refused);
            EXPECT_EQ(result.advance, c.want.advance);
            EXPECT_EQ(state.insert, c.insert);
        }
    }

    // The order of these members matters: mask_ is initialised from field_, so field_ has to be
    // declared before it. Members are destroyed in reverse order, so mask_ also goes before what
    // it was built from.
    TZivIntlSup intl_;
    TZivUserData user_;
    TPictureFieldState field_;
    TZivPictureMask mask_{field_};
};

// Ten positions with literals at 2 and 5, which gives the editable runs 0-1, 3-4 and 6-9. Most
// expected carets follow from these numbers.
constexpr const char* kDate = "mm/dd/yyyy";
// Fourteen positions beginning with a literal, so the first editable one is 1, not 0. The literals
// at 4 and 5 stand side by side, which makes a move cross two at once.
constexpr const char* kPhone = "(999) 999-9999";
// Ten editable positions without a literal, so they form a single run and only blanks part the
// words.
constexpr const char* kText = "XXXXXXXXXX";

// Left and right step from one editable position to the next: on a date, right from 1 passes the
// literal at 2 and lands on 3. The caret may also rest one past the last position, and only a
// right move that starts there asks to advance; the move from 9 to 10 does not.
TEST_F(FieldEditorTest, MovesSkipLiteralsAndAskToAdvanceOnlyAtTheEnds) {
    // End goes behind the last character that is not blank, then past a literal if it meets one:
    // "12/  /    " gives 2, a literal, and so 3. Word right without a further word goes to that
    // same kind of end, 9 in "ab cd  ef ", but not backwards: from 5 in "ab        " it stays at 5
    // although the text ends at 2.
    static const EditCase cases[] = {
        {"right skips a literal", kDate, {"12/31/1999", 1}, {ccRight}, {"12/31/1999", 3, 3, 3, false}},
        {"right goes one past the last", kDate, {"12/31/1999", 9}, {ccRight}, {"12/31/1999", 10, 10, 10, false}},
        {"right past the last stays", kDate, {"12/31/1999", 10}, {ccRight}, {"12/31/1999", 10, 10, 10, false}},
        {"right past the last advances",
         kDate,
         {"12/31/1999", 10},
         {ccRight},
         {"12/31/1999", 10, 10, 10, false, false, 1},
         true,
         kAdvanceLeftRight},
        {"right onto one past the last does not advance yet",
         kDate,
         {"12/31/1999", 9},
         {ccRight},
         {"12/31/1999", 10, 10, 10, false},
         true,
         kAdvanceLeftRight},
        {"right from a leading literal", kPhone, {"(555) 123-4567", 0}, {ccRight}, {"(555) 123-4567", 1, 1, 1, false}},
        {"left skips a literal", kDate, {"12/31/1999", 3}, {ccLeft}, {"12/31/1999", 1, 1, 1, false}},
        {"left at the first stays", kPhone, {"(555) 123-4567", 1}, {ccLeft}, {"(555) 123-4567", 1, 1, 1, false}},
        {"left at the first advances back",
         kDate,
         {"12/31/1999", 0},
         {ccLeft},
         {"12/31/1999", 0, 0, 0, false, false, -1},
         true,
         kAdvanceLeftRight},
        {"left clears the selection", kDate, {"12/31/1999", 9, 3, 9}, {ccLeft}, {"12/31/1999", 8, 8, 8, false}},
        {"home goes to the first editable",
         kPhone,
         {"(555) 123-4567", 9},
         {ccHome},
         {"(555) 123-4567", 1, 1, 1, false}},
        {"end after the last character", kDate, {"12/3 /    ", 0}, {ccEnd}, {"12/3 /    ", 4, 4, 4, false}},
        {"end moves on past a literal", kDate, {"12/  /    ", 0}, {ccEnd}, {"12/  /    ", 3, 3, 3, false}},
        {"end of a full field", kDate, {"12/31/1999", 0}, {ccEnd}, {"12/31/1999", 10, 10, 10, false}},
        {"end of a blank field", kPhone, {"(   )    -    ", 9}, {ccEnd}, {"(   )    -    ", 1, 1, 1, false}},
        {"word left from a word's start", kText, {"ab cd  ef ", 7}, {ccWordLeft}, {"ab cd  ef ", 3, 3, 3, false}},
        {"word left from inside a word", kText, {"ab cd  ef ", 8}, {ccWordLeft}, {"ab cd  ef ", 7, 7, 7, false}},
        {"word left with no word before", kText, {"   cd     ", 2}, {ccWordLeft}, {"   cd     ", 0, 0, 0, false}},
        {"word left stops at a literal", kDate, {"12/31/1999", 6}, {ccWordLeft}, {"12/31/1999", 3, 3, 3, false}},
        {"word right to the next word", kText, {"ab cd  ef ", 0}, {ccWordRight}, {"ab cd  ef ", 3, 3, 3, false}},
        {"word right across blanks", kText, {"ab cd  ef ", 4}, {ccWordRight}, {"ab cd  ef ", 7, 7, 7, false}},
        {"word right with no next word", kText, {"ab cd  ef ", 7}, {ccWordRight}, {"ab cd  ef ", 9, 9, 9, false}},
        {"word right across a literal", kDate, {"12/31/1999", 0}, {ccWordRight}, {"12/31/1999", 3, 3, 3, false}},
        {"word right never goes back", kText, {"ab        ", 5}, {ccWordRight}, {"ab        ", 5, 5, 5, false}},
    };
    // The count comes from the array itself, so a case added to the table is run without changing
    // anything here.
    Check(cases, std::size(cases));
}

// The state has no member for the anchor: it is the end of the selection opposite the caret, or
// the caret itself when nothing is selected. With 3 .. 7 and the caret at 7 the anchor is 3, so
// extending home moves the caret to 0 and gives 0 .. 3, with the ends put back in order. A case
// with a selection must therefore start with the caret at one of its ends.
TEST_F(FieldEditorTest, ExtendCommandsAndTheMouseKeepTheSelectionFromItsAnchor) {
    // Mouse positions are brought to a place where the caret may stand: 2 on a date goes on to 3,
    // 99 becomes 10, and 0 on a phone number becomes 1. A double click selects up to the nearest
    // blank or literal on both sides, so 4 on the date selects 3 .. 5 and 40 takes the last word,
    // 6 .. 10. On a blank or a literal it only places the caret and empties the selection.
    static const EditCase cases[] = {
        {"extend right from no selection", kDate, {"12/31/1999", 3}, {ccExtendRight}, {"12/31/1999", 4, 3, 4, false}},
        {"extend right across a literal", kDate, {"12/31/1999", 1}, {ccExtendRight}, {"12/31/1999", 3, 1, 3, false}},
        {"extend right with the anchor at the end",
         kDate,
         {"12/31/1999", 3, 3, 7},
         {ccExtendRight},
         {"12/31/1999", 4, 4, 7, false}},
        {"extend left with the anchor at the start",
         kDate,
         {"12/31/1999", 7, 3, 7},
         {ccExtendLeft},
         {"12/31/1999", 6, 3, 6, false}},
        {"extend right onto the anchor empties",
         kDate,
         {"12/31/1999", 3, 3, 4},
         {ccExtendRight},
         {"12/31/1999", 4, 4, 4, false}},
        {"extend home crosses the anchor",
         kDate,
         {"12/31/1999", 7, 3, 7},
         {ccExtendHome},
         {"12/31/1999", 0, 0, 3, false}},
        {"extend end", kDate, {"12/3 /    ", 0}, {ccExtendEnd}, {"12/3 /    ", 4, 0, 4, false}},
        {"extend word right", kText, {"ab cd  ef ", 0}, {ccExtWordRight}, {"ab cd  ef ", 3, 0, 3, false}},
        {"extend word left from the end anchor",
         kText,
         {"ab cd  ef ", 3, 3, 9},
         {ccExtWordLeft},
         {"ab cd  ef ", 0, 0, 9, false}},
        {"mouse on a literal goes on", kDate, {"12/31/1999", 0}, {ccMouse, 0, {}, 2}, {"12/31/1999", 3, 3, 3, false}},
        {"mouse before the first editable",
         kPhone,
         {"(555) 123-4567", 9, 6, 9},
         {ccMouse, 0, {}, 0},
         {"(555) 123-4567", 1, 1, 1, false}},
        {"mouse beyond the end", kDate, {"12/31/1999", 0}, {ccMouse, 0, {}, 99}, {"12/31/1999", 10, 10, 10, false}},
        {"mouse move selects from the caret",
         kDate,
         {"12/31/1999", 1},
         {ccMouseMove, 0, {}, 6},
         {"12/31/1999", 6, 1, 6, false}},
        {"mouse move back keeps the anchor",
         kDate,
         {"12/31/1999", 6, 1, 6},
         {ccMouseMove, 0, {}, 3},
         {"12/31/1999", 3, 1, 3, false}},
        {"mouse move before the anchor",
         kDate,
         {"12/31/1999", 6, 3, 6},
         {ccMouseMove, 0, {}, 1},
         {"12/31/1999", 1, 1, 3, false}},
        {"double click selects the word",
         kDate,
         {"12/31/1999", 0},
         {ccDblClk, 0, {}, 4},
         {"12/31/1999", 5, 3, 5, false}},
        {"double click beyond the end",
         kDate,
         {"12/31/1999", 0},
         {ccDblClk, 0, {}, 40},
         {"12/31/1999", 10, 6, 10, false}},
        {"double click on a blank",
         kText,
         {"ab cd     ", 0, 0, 2},
         {ccDblClk, 0, {}, 2},
         {"ab cd     ", 2, 2, 2, false}},
        {"double click on a literal", kDate, {"12/31/1999", 0}, {ccDblClk, 0, {}, 2}, {"12/31/1999", 3, 3, 3, false}},
    };
    Check(cases, std::size(cases));
}

// A deleted character is replaced by those behind it in the same run, and a blank comes in at the
// run's end; literals and other runs stay put. Deleting 1 .. 4 from "12/31/1999" takes the '2'
// from the first run and the '3' from the second, which leaves "1 /1 /1999" with the caret at 1.
TEST_F(FieldEditorTest, DeletingClosesUpWithinTheRunAndLeavesLiterals) {
    // Deleting a word takes the characters from the caret on and the blanks after them, but stops
    // at a literal: from 2 in "abcd ef   " it removes "cd " and leaves "abef      ", while from 0
    // in a date it empties only the month. Deleting what is already blank counts as no
    // modification.
    static const EditCase cases[] = {
        {"back before a literal", kDate, {"12/31/1999", 5}, {ccBack}, {"12/3 /1999", 4, 4, 4, true}},
        {"back closes up", kDate, {"12/31/1999", 4}, {ccBack}, {"12/1 /1999", 3, 3, 3, true}},
        {"back skips a literal", kDate, {"12/31/1999", 3}, {ccBack}, {"1 /31/1999", 1, 1, 1, true}},
        {"back at the start", kPhone, {"(555) 123-4567", 1}, {ccBack}, {"(555) 123-4567", 1, 1, 1, false}},
        {"del closes up", kDate, {"12/31/1999", 6}, {ccDel}, {"12/31/999 ", 6, 6, 6, true}},
        {"del on a literal", kDate, {"12/31/1999", 2}, {ccDel}, {"12/1 /1999", 3, 3, 3, true}},
        {"del past the end", kDate, {"12/31/1999", 10}, {ccDel}, {"12/31/1999", 10, 10, 10, false}},
        {"del on a trailing literal keeps the caret", "(999)", {"(123)", 5}, {ccDel}, {"(123)", 5, 5, 5, false}},
        {"del of a blank", kText, {"ab        ", 5}, {ccDel}, {"ab        ", 5, 5, 5, false}},
        {"back deletes the selection", kDate, {"12/31/1999", 4, 1, 4}, {ccBack}, {"1 /1 /1999", 1, 1, 1, true}},
        {"del deletes the selection", kText, {"abcdefghij", 2, 2, 5}, {ccDel}, {"abfghij   ", 2, 2, 2, true}},
        {"cut deletes the selection", kDate, {"12/31/1999", 10, 3, 10}, {ccCut}, {"12/  /    ", 3, 3, 3, true}},
        {"cut without a selection", kDate, {"12/31/1999", 4}, {ccCut}, {"12/31/1999", 4, 4, 4, false}},
        {"delete to the line's start", kDate, {"12/31/1999", 4}, {ccDelBol}, {"  /1 /1999", 0, 0, 0, true}},
        {"delete to the line's end", kDate, {"12/31/1999", 4}, {ccDelEol}, {"12/3 /    ", 4, 4, 4, true}},
        {"delete to the end from a literal", kDate, {"12/31/1999", 5}, {ccDelEol}, {"12/31/    ", 6, 6, 6, true}},
        {"delete the line", kPhone, {"(555) 123-4567", 7}, {ccDelLine}, {"(   )    -    ", 1, 1, 1, true}},
        {"delete the line ignores the selection",
         kDate,
         {"12/31/1999", 4, 3, 4},
         {ccDelLine},
         {"  /  /    ", 0, 0, 0, true}},
        {"delete a word", kText, {"ab cd  ef ", 0}, {ccDelWord}, {"cd  ef    ", 0, 0, 0, true}},
        {"delete a word's rest", kText, {"abcd ef   ", 2}, {ccDelWord}, {"abef      ", 2, 2, 2, true}},
        {"delete the last word", kText, {"ab cd     ", 3}, {ccDelWord}, {"ab        ", 3, 3, 3, true}},
        {"delete a word before a literal", kDate, {"12/31/1999", 0}, {ccDelWord}, {"  /31/1999", 0, 0, 0, true}},
        {"delete a word of a phone number",
         kPhone,
         {"(555) 123-4567", 6},
         {ccDelWord},
         {"(555)    -4567", 6, 6, 6, true}},
    };
    Check(cases, std::size(cases));
}

// Inserting needs a blank to absorb the shift. Without pushing it must be at the end of the same
// run, so '5' goes into "1 /" but not into "12/". With pushing, the character shifted out enters
// the next run: '5' before "12/3 /" gives "51/23/", where the 2 crosses the literal and the blank
// after the 3 takes up the shift. If the field's last position is filled, the key is refused.
TEST_F(FieldEditorTest, TypingInsertsOrOvertypesWhatThePositionAccepts) {
    // A typed key first deletes the selection and then acts by mode. In overtype, "abcdefghij"
    // with 2 .. 5 selected closes up to "abfghij   ", and 'Z' then replaces the 'f', giving
    // "abZghij   ". A refused key undoes the deletion as well, so text and selection are as
    // before. Mixed-case masks look at the character in front: after a blank or a hyphen 'c'
    // becomes 'C', after a letter it stays small.
    static const EditCase cases[] = {
        {"overtype", kDate, {"12/31/1999", 0}, {ccChar, '5'}, {"52/31/1999", 1, 1, 1, true}, false},
        {"overtype before a literal", kDate, {"12/31/1999", 1}, {ccChar, '3'}, {"13/31/1999", 3, 3, 3, true}, false},
        {"overtype from a literal", kDate, {"12/31/1999", 2}, {ccChar, '4'}, {"12/41/1999", 4, 4, 4, true}, false},
        {"overtype the same character", kDate, {"12/31/1999", 0}, {ccChar, '1'}, {"12/31/1999", 1, 1, 1, false}, false},
        {"insert pushes a blank off", kDate, {"1 /  /    ", 0}, {ccChar, '5'}, {"51/  /    ", 1, 1, 1, true}},
        {"insert into a full run is refused",
         kDate,
         {"12/31/1999", 0},
         {ccChar, '5'},
         {"12/31/1999", 0, 0, 0, false, true}},
        {"insert at the run's end", kDate, {"1 /31/1999", 1}, {ccChar, '5'}, {"15/31/1999", 3, 3, 3, true}},
        {"insert pushes across literals",
         kDate,
         {"12/3 /    ", 0},
         {ccChar, '5'},
         {"51/23/    ", 1, 1, 1, true},
         true,
         kPushes},
        {"insert pushes through full runs",
         kDate,
         {"12/31/199 ", 0},
         {ccChar, '5'},
         {"51/23/1199", 1, 1, 1, true},
         true,
         kPushes},
        {"insert may not push the last character off",
         kDate,
         {"12/31/1999", 0},
         {ccChar, '5'},
         {"12/31/1999", 0, 0, 0, false, true},
         true,
         kPushes},
        {"a letter in a digit is refused",
         kDate,
         {"  /  /    ", 0},
         {ccChar, 'a'},
         {"  /  /    ", 0, 0, 0, false, true}},
        {"a refused key keeps the selection",
         kDate,
         {"12/31/1999", 2, 0, 2},
         {ccChar, 'a'},
         {"12/31/1999", 2, 0, 2, false, true}},
        {"a typed key replaces the selection",
         kDate,
         {"12/31/1999", 2, 0, 2},
         {ccChar, '7'},
         {"7 /31/1999", 1, 1, 1, true}},
        {"a typed key replaces a selection in overtype",
         kText,
         {"abcdefghij", 5, 2, 5},
         {ccChar, 'Z'},
         {"abZghij   ", 3, 3, 3, true},
         false},
        {"past the last is refused", kDate, {"12/31/1999", 10}, {ccChar, '1'}, {"12/31/1999", 10, 10, 10, false, true}},
        {"a null character is refused", kText, {"          ", 0}, {ccChar, '\0'}, {"          ", 0, 0, 0, false, true}},
        {"time digits", "hh:mm:ss", {"12:30:  ", 6}, {ccChar, '4'}, {"12:30:4 ", 7, 7, 7, true}},
        {"time refuses a letter", "hh:mm:ss", {"12:30:  ", 3}, {ccChar, 'x'}, {"12:30:  ", 3, 3, 3, false, true}},
        {"upper case forced", "!!!", {"   ", 0}, {ccChar, 'a'}, {"A  ", 1, 1, 1, true}},
        {"lower case forced", "LLL", {"   ", 0}, {ccChar, 'Q'}, {"q  ", 1, 1, 1, true}},
        {"mixed case after a blank", "xxxxx", {"ab   ", 3}, {ccChar, 'c'}, {"ab C ", 4, 4, 4, true}},
        {"mixed case after a hyphen", "xxxxxx", {"ab-   ", 3}, {ccChar, 'c'}, {"ab-C  ", 4, 4, 4, true}},
        {"mixed case inside a word", "xxxxx", {"ab   ", 2}, {ccChar, 'c'}, {"abc  ", 3, 3, 3, true}},
        {"a number is not tidied", "999.99", {"  1.50", 0}, {ccChar, '2'}, {"2 1.50", 1, 1, 1, true}, false},
        {"a digit in a semi-literal", "$$,$$9", {"      ", 0}, {ccChar, '1'}, {"1     ", 1, 1, 1, true}, false},
        {"the last position asks to advance",
         "99",
         {"1 ", 1},
         {ccChar, '2'},
         {"12", 2, 2, 2, true, false, 1},
         false,
         kAdvanceChar},
        {"another position does not", "99", {"  ", 0}, {ccChar, '2'}, {"2 ", 1, 1, 1, true}, false, kAdvanceChar},
        {"a refused key does not advance",
         "99",
         {"1 ", 1},
         {ccChar, 'z'},
         {"1 ", 1, 1, 1, false, true},
         false,
         kAdvanceChar},
    };
    Check(cases, std::size(cases));
}

// The characters go in one after another as if typed, passing over literals, so "1231" fills
// "12/31/" and the caret ends at 6. One refused character restores the state from before the
// paste: "12a4" leaves the field blank, not "12". Text that finds no position left is dropped
// without a refusal, and filling the last position does not ask to advance, unlike typing.
TEST_F(FieldEditorTest, PastingPutsTheTextInWholeOrNotAtAll) {
    // The text with the null is written as two literals because "\03" would be read as a single
    // octal escape; the sv suffix keeps all four characters, so the editor does see the '3' behind
    // the null. In the pushing case "09" is inserted before "12/3 /", first giving "01/23/" and
    // then "09/12/3".
    static const EditCase cases[] = {
        {"all accepted", kDate, {"  /  /    ", 0}, {ccPaste, 0, "1231"}, {"12/31/    ", 6, 6, 6, true}, false},
        {"one refused changes nothing",
         kDate,
         {"  /  /    ", 0},
         {ccPaste, 0, "12a4"},
         {"  /  /    ", 0, 0, 0, false, true},
         false},
        {"beyond the end dropped", "999", {"   ", 0}, {ccPaste, 0, "12345"}, {"123", 3, 3, 3, true}, false},
        {"text after a null ignored",
         "999",
         {"   ", 0},
         {ccPaste, 0,
          "12\0"
          "3"sv},
         {"12 ", 2, 2, 2, true},
         false},
        {"replaces the selection in insert mode",
         "XXXXX",
         {"abcde", 3, 1, 3},
         {ccPaste, 0, "Z"},
         {"aZde ", 2, 2, 2, true}},
        {"insert into a full run refused", "XXXXX", {"abcde", 0}, {ccPaste, 0, "Z"}, {"abcde", 0, 0, 0, false, true}},
        {"insert pushes across literals",
         kDate,
         {"12/3 /    ", 0},
         {ccPaste, 0, "09"},
         {"09/12/3   ", 3, 3, 3, true},
         true,
         kPushes},
        {"case fixed", "!!!!!!!!", {"        ", 0}, {ccPaste, 0, "hi there"}, {"HI THERE", 8, 8, 8, true}},
        {"empty text deletes the selection",
         kText,
         {"abcdefghij", 4, 0, 4},
         {ccPaste, 0, ""},
         {"efghij    ", 0, 0, 0, true}},
        {"empty text without a selection keeps the caret on a literal",
         kPhone,
         {"(555) 123-4567", 0},
         {ccPaste, 0, ""},
         {"(555) 123-4567", 0, 0, 0, false}},
        {"a paste does not advance", "99", {"  ", 0}, {ccPaste, 0, "12"}, {"12", 2, 2, 2, true}, false, kAdvanceChar},
        {"the whole field replaced",
         kPhone,
         {"(555) 123-4567", 14, 0, 14},
         {ccPaste, 0, "8005550199"},
         {"(800) 555-0199", 14, 14, 14, true}},
    };
    Check(cases, std::size(cases));
}

// Here the caret stays at 0 after every command, since there is no place behind the only position.
// Insert mode makes no difference: a key replaces the character instead of being refused for lack
// of room.
TEST_F(FieldEditorTest, OneCharacterFieldsOvertypeTheirOnlyPosition) {
    using enum TPictureDataType;
    // Back blanks the position itself, as there is nothing in front of it. A paste uses only its
    // first character, so "no" gives "N". Left and right ask to leave at once when the option is
    // on, without the extra step a text field needs, and extending in either direction selects 0
    // .. 1.
    static const EditCase cases[] = {
        {"boolean takes its false character", "B", {"T", 0}, {ccChar, 'f'}, {"F", 0, 0, 0, true}, true, 0, pftBoolean},
        {"boolean refuses another", "B", {"T", 0}, {ccChar, 'x'}, {"T", 0, 0, 0, false, true}, true, 0, pftBoolean},
        {"yes-no upper-cases", "Y", {" ", 0}, {ccChar, 'y'}, {"Y", 0, 0, 0, true}, true, 0, pftYesNo},
        {"yes-no takes a paste's first character",
         "Y",
         {"Y", 0},
         {ccPaste, 0, "no"},
         {"N", 0, 0, 0, true},
         true,
         0,
         pftYesNo},
        {"yes-no refuses a bad paste",
         "Y",
         {"Y", 0},
         {ccPaste, 0, "x"},
         {"Y", 0, 0, 0, false, true},
         true,
         0,
         pftYesNo},
        {"char overtypes in insert mode", "X", {"a", 0}, {ccChar, 'b'}, {"b", 0, 0, 0, true}, true, 0, pftChar},
        {"char overtypes a selection", "X", {"a", 0, 0, 1}, {ccChar, 'b'}, {"b", 0, 0, 0, true}, true, 0, pftChar},
        {"back blanks", "X", {"a", 1}, {ccBack}, {" ", 0, 0, 0, true}, true, 0, pftChar},
        {"delete line blanks", "B", {"T", 0}, {ccDelLine}, {" ", 0, 0, 0, true}, true, 0, pftBoolean},
        {"del of a blank", "X", {" ", 0}, {ccDel}, {" ", 0, 0, 0, false}, true, 0, pftChar},
        {"right keeps the caret", "X", {"a", 0, 0, 1}, {ccRight}, {"a", 0, 0, 0, false}, true, 0, pftChar},
        {"right asks to advance",
         "X",
         {"a", 0},
         {ccRight},
         {"a", 0, 0, 0, false, false, 1},
         true,
         kAdvanceLeftRight,
         pftChar},
        {"left asks to go back",
         "X",
         {"a", 0},
         {ccLeft},
         {"a", 0, 0, 0, false, false, -1},
         true,
         kAdvanceLeftRight,
         pftChar},
        {"a typed character asks to advance",
         "Y",
         {" ", 0},
         {ccChar, 'n'},
         {"N", 0, 0, 0, true, false, 1},
         true,
         kAdvanceChar,
         pftYesNo},
        {"extend selects the position", "X", {"a", 0}, {ccExtendRight}, {"a", 0, 0, 1, false}, true, 0, pftChar},
        {"extend left selects it too", "X", {"a", 0}, {ccExtendLeft}, {"a", 0, 0, 1, false}, true, 0, pftChar},
        {"double click selects it", "B", {"T", 0}, {ccDblClk, 0, {}, 0}, {"T", 0, 0, 1, false}, true, 0, pftBoolean},
        {"mouse clears the selection",
         "X",
         {"a", 0, 0, 1},
         {ccMouse, 0, {}, 1},
         {"a", 0, 0, 0, false},
         true,
         0,
         pftChar},
    };
    Check(cases, std::size(cases));
}

TEST_F(FieldEditorTest, CommandsThatAreNotTheEditorsChangeNothing) {
    // The field's own commands, the processor's placeholders and codes no table names.
    static const uint16_t commands[] = {
        ccUp,      ccDown, ccIns,     ccRestore, ccInc,         ccDec, ccCopy, ccUndo, ccNotCommand, ccSequenceFailed,
        ccPending, ccNone, ccNewLine, ccTab,     ccGotoMarker0, 300,   0xFFFF};
    // Both editing groups are run, as each has its own rules and has to leave these commands
    // alone.
    for (const TPictureDataType type : {TPictureDataType::pftString, TPictureDataType::pftChar}) {
        const bool oneChar = type == TPictureDataType::pftChar;
        const TZivPictureMask& mask = Use(oneChar ? "X" : kDate, type, -1);
        // With all options on, a command wrongly taken for a move or a typed key would also show
        // itself by asking to advance.
        const TZivFieldEditor editor(mask, GroupOf(type), TFieldEditOptions{true, true, true});
        for (const uint16_t command : commands) {
            SCOPED_TRACE(command);
            // The start has a selection, 3 .. 4 on the date or 0 .. 1 on the single character, so
            // that a command which merely cleared it would be noticed.
            const TFieldEditState before{oneChar ? "a" : "12/31/1999", oneChar ? 0 : 4, oneChar ? 0 : 3,
                                         oneChar ? 1 : 4, false};
            TFieldEditState state = before;
            // Character, text and position are all filled in, whatever the command. If one were
            // mistaken for typing, pasting or a mouse click, it would have something to act on and
            // the state would differ.
            const TFieldEditResult result = editor.Perform(state, TFieldEditInput{command, 'x', "99", 1});
            EXPECT_EQ(state.edit, before.edit);
            EXPECT_EQ(state.caret, before.caret);
            EXPECT_EQ(state.selStart, before.selStart);
            EXPECT_EQ(state.selEnd, before.selEnd);
            EXPECT_FALSE(result.modified);
            EXPECT_FALSE(result.refused);
            EXPECT_EQ(result.advance, 0);
        }
    }
}

// Neither field has a position the caret could edit, one for lack of length and one because each
// position is a literal. Commands that would type, delete, move or select must then leave the
// state as it is.
TEST_F(FieldEditorTest, FieldsWithNothingEditableChangeNothing) {
    // MaxLength 0, and a mask of literals only.
    for (const auto& [mask, maxLength] : {std::pair{"X", 0}, std::pair{"--/--", -1}}) {
        SCOPED_TRACE(mask);
        const TZivFieldEditor editor(Use(mask, TPictureDataType::pftString, maxLength), TFieldEditGroup::egText,
                                     TFieldEditOptions{true, true, true});
        for (const uint16_t command : {ccChar, ccPaste, ccDelLine, ccBack, ccRight, ccLeft, ccExtendEnd, ccMouse}) {
            // The text already has the field's length in both cases, empty or five literals, so
            // bringing the state to that length changes nothing and the comparison with before can
            // be exact.
            TFieldEditState state{maxLength == 0 ? "" : "--/--", 0, 0, 0, true};
            const std::string before = state.edit;
            const TFieldEditResult result = editor.Perform(state, TFieldEditInput{command, '1', "12", 3});
            EXPECT_EQ(state.edit, before);
            EXPECT_EQ(state.caret, 0);
            EXPECT_FALSE(state.HasSelection());
            // A typed or pasted character is not even refused here, unlike a wrong key in an
            // editable field, and left and right do not ask to advance although the option is on.
            EXPECT_FALSE(result.modified || result.refused || result.advance != 0) << command;
        }
    }
}

TEST_F(FieldEditorTest, ReadOnlyIsTheFieldsToRefuse) {
    // The editor edits whatever the field's options; a read-only field never hands it a changing command.
    field_.options |= EfOption(efoReadOnly);
    const TZivFieldEditor editor(Use(kText, TPictureDataType::pftString, -1), TFieldEditGroup::egText, {});
    TFieldEditState state{"abc       ", 3, 3, 3, true};
    // The key is accepted although the read-only option is set, so whoever calls Perform has to
    // hold back changing commands for such a field.
    EXPECT_TRUE(editor.Perform(state, TFieldEditInput{ccChar, 'd', {}}).modified);
    EXPECT_EQ(state.edit, "abcd      ");
}

TEST_F(FieldEditorTest, LongPastesFillA255CharacterFieldAndNoMore) {
    // The mask is shorter than the field: the single "X" has to serve all 255 positions.
    const TZivPictureMask& mask = Use("X", TPictureDataType::pftString, 255);
    // ASSERT, because the numbers below mean nothing if the field has another length.
    ASSERT_EQ(mask.MaxLength(), 255);
    const TZivFieldEditor editor(mask, TFieldEditGroup::egText, {});
    // 145 characters more than the field holds, so the paste has to stop by itself at the end.
    const std::string text(400, 'q');

    // The text starts shorter than the field, so the editor also has to pad it before it can place
    // anything.
    TFieldEditState state{"", 0, 0, 0, false};
    TFieldEditResult result = editor.Perform(state, TFieldEditInput{ccPaste, '\0', text});
    EXPECT_TRUE(result.modified);
    EXPECT_EQ(state.edit, std::string(255, 'q'));
    EXPECT_EQ(state.caret, 255);

    // In insert mode a paste into a blank field takes at most 255 characters; a full field refuses more.
    state = TFieldEditState{"", 0, 0, 0, true};
    EXPECT_TRUE(editor.Perform(state, TFieldEditInput{ccPaste, '\0', text}).modified);
    EXPECT_EQ(state.edit, std::string(255, 'q'));
    // The full text of the paste above is kept on purpose. Caret and both selection ends move
    // together, because a selection left open would be deleted first and so make room for the "r".
    state.caret = 10;
    state.selStart = state.selEnd = 10;
    result = editor.Perform(state, TFieldEditInput{ccPaste, '\0', "r"});
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(state.edit, std::string(255, 'q'));
    EXPECT_EQ(state.caret, 10);
}

// Normalize pads or cuts the text to the field's length, brings caret and selection into 0 ..
// length and puts the selection's ends in order. Perform relies on the same rules, as the last
// part of the test shows.
TEST_F(FieldEditorTest, TheStateIsBroughtToTheFieldsLength) {
    const TZivFieldEditor editor(Use("99/99", TPictureDataType::pftString, -1), TFieldEditGroup::egText, {});
    struct NormalizeCase {
        const char* name;
        TFieldEditState state;
        TFieldEditState want;
    };
    // The field is five long, so a caret of 40 becomes 5 and a selection of -3 .. 90 becomes 0 ..
    // 5. A selection of 4 .. 1 turns into 1 .. 4 while the caret stays at 1.
    const NormalizeCase cases[] = {
        {"short text padded", {"1", 0, 0, 0, true}, {"1    ", 0, 0, 0, true}},
        {"long text cut", {"12/345678", 2, 1, 2, true}, {"12/34", 2, 1, 2, true}},
        {"caret and selection cut", {"12/34", 40, -3, 90, true}, {"12/34", 5, 0, 5, true}},
        {"selection put in order", {"12/34", 1, 4, 1, true}, {"12/34", 1, 1, 4, true}},
    };
    for (const NormalizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Normalize works in place, so the case's own state is copied first.
        TFieldEditState state = c.state;
        editor.Normalize(state);
        EXPECT_EQ(state.edit, c.want.edit);
        EXPECT_EQ(state.caret, c.want.caret);
        EXPECT_EQ(state.selStart, c.want.selStart);
        EXPECT_EQ(state.selEnd, c.want.selEnd);
    }
    // A command sees the same: typing at a caret beyond the end of a short string.
    TFieldEditState state{"1", 40, 40, 40, false};
    EXPECT_TRUE(editor.Perform(state, TFieldEditInput{ccChar, '5', {}}).refused);
    EXPECT_EQ(state.edit, "1    ");
    EXPECT_EQ(state.caret, 5);
}

} // namespace
} // namespace kx::widgets
