#pragma once

#include "app/widgets/entry/ZivPictureMask.h"

#include <cstdint>
#include <string>
#include <string_view>

// The editor of a picture field: what each editing command does to the edit string, the caret and the
// selection, with no window. The field turns keys, characters and the mouse into commands and hands them here
// with its mask; it does the rest itself (stepping the value, Restore, the insert-mode toggle, copying to the
// clipboard, repainting and beeping).
//
// Positions are 0-based character positions in the edit string; the caret stands before a position (at the
// string's length: after the last one). Editable positions are those the mask does not mark as literals;
// a run is a maximal sequence of consecutive editable positions.
//
// The rules (two groups of data types):
//
// String, numeric, Date and Time fields:
//   - Moves (ccLeft, ccRight, ccHome, ccEnd, ccWordLeft, ccWordRight) clear the selection and land on editable
//     positions only, skipping literals: ccHome goes to the first editable position, ccEnd to one after the
//     last non-blank editable character (the first editable position when all are blank). ccRight may go one
//     past the last editable position. A caret that would land on a literal goes on to the next editable
//     position (or one past the last); ccLeft with no editable position before the caret goes to the first.
//   - A word is a maximal sequence of non-blank characters at editable positions of one run. ccWordLeft goes
//     to the start of the word before the caret (or of the word the caret is inside), the first editable
//     position when there is none; ccWordRight to the start of the next word after the caret, or where ccEnd
//     goes when there is none (never back to the left of the caret).
//   - Every extend command (ccExtendLeft, ccExtendRight, ccExtendHome, ccExtendEnd, ccExtWordLeft,
//     ccExtWordRight) moves the caret as its move does and keeps the selection between the anchor and the
//     caret. The anchor is the selection's end the caret is not at (the caret itself with no selection).
//   - Deleting (ccBack, ccDel, ccDelBol, ccDelEol, ccDelLine, ccDelWord, ccCut): with a selection, ccBack,
//     ccDel and ccCut delete the selection. A deleted character is taken out of its run, the characters after
//     it in the same run move one position left and a blank enters at the run's end; literals never move.
//     ccBack deletes the editable character before the caret, ccDel the one at it; ccDelBol everything from
//     the first editable position to the caret, ccDelEol from the caret to the end, ccDelLine everything,
//     ccDelWord from the caret to where ccWordRight goes. The caret ends at the first deleted position (the
//     first editable position at or after the caret or the selection's start, or one past the last), and the
//     selection is cleared; ccDelBol .. ccDelWord work from the caret whether or not there is a selection.
//     ccBack at the first editable position, ccDel past the last and ccCut without a selection change
//     nothing. Characters moved by a deletion or an insertion are not tested
//     against their new positions' mask characters (the field validates its text when it is left).
//   - ccChar: the character must pass the position's test (efCharOK with its case fixed, the character
//     before it deciding mixed case) at the caret's editable position (a caret on a literal goes on to the
//     next editable position first; past the last one the key is refused). A selection is deleted first, and
//     the character then goes where the selection started. In insert mode the characters from the position
//     to the end of its run move one right; when that would push a non-blank character off the run's end,
//     the key is refused. With efoInsertPushes (the controller's), the shift carries on across literals into
//     the following runs up to the field's end, and only the field's last editable character may not be
//     pushed off. In overtype mode the character replaces the one at the position. The caret moves on to the
//     next editable position (or one past the last). A refused key changes nothing, the selection included; a
//     null character is always refused.
//   - ccPaste: the text (up to its first null, at most 255 characters) goes in character by character by the
//     rule of ccChar, in the mode the field is in, after the selection is deleted; characters beyond the
//     field's last editable position are dropped; when any character is refused, nothing changes at all. The
//     caret ends after the last character put in; an empty text only deletes the selection.
//   - ccMouse puts the caret at the given position (moved to the nearest editable position at or after it,
//     not beyond one past the last) and clears the selection; ccMouseMove extends the selection from the
//     anchor to the given position (moved the same way); ccDblClk selects the word at the position (positions
//     beyond the field's end read as its last one), the caret at the word's end; on a blank or a literal it
//     acts as ccMouse.
//   - ccUp and ccDown are the field's (stepping, or leaving for another field); ccNotCommand (252),
//     ccSequenceFailed (254), ccPending (255) and any command this list does not name change nothing.
//
// Char, Boolean and YesNo fields: one editable position (the mask's first editable one, 0 for their masks).
// ccChar (and the first character of ccPaste; an empty paste changes nothing) overtypes it when the position
// accepts it, whatever the insert mode; ccBack, ccDel, ccCut, ccDelBol, ccDelEol, ccDelLine and ccDelWord
// blank it; moves, ccMouse and a typed character keep the caret at the position and clear the selection;
// ccDblClk, ccMouseMove and the extend commands select the position (the caret at it).
//
// Auto-advance (the controller's options): with efoAutoAdvanceChar, a character typed into the last editable
// position asks for the next field (a paste never does); with efoAutoAdvanceLeftRight, ccLeft with the caret at
// or before the first editable position asks for the previous field and ccRight with the caret already one
// past the last editable position for the next one (on a one-character field, ccLeft and ccRight always ask).
// The editor only answers the request; the command still does what it does without the option.
//
// A field with no editable position (MaxLength 0, or a mask of literals only) changes nothing on any command.
namespace kx::widgets {

// The state a command works on.
struct TFieldEditState {
    std::string edit;
    int caret = 0;
    int selStart = 0;
    // End exclusive; equal to selStart when nothing is selected.
    int selEnd = 0;
    bool insert = true;

    bool HasSelection() const { return selEnd > selStart; }
};

enum class TFieldEditGroup : uint8_t {
    // String, numeric, Date and Time fields.
    egText,
    // Char, Boolean and YesNo fields.
    egOneChar
};

// The controller's options that change editing.
struct TFieldEditOptions {
    bool insertPushes = false;
    bool autoAdvanceChar = false;
    bool autoAdvanceLeftRight = false;
};

// What one command did.
struct TFieldEditResult {
    // The edit string changed.
    bool modified = false;
    // The command was refused (a character the position does not take): nothing changed.
    bool refused = false;
    // -1: move to the previous field; 1: to the next; 0: stay.
    int advance = 0;
};

// What the command carries besides its code.
struct TFieldEditInput {
    uint16_t command = 0;
    // ccChar's character.
    char ch = '\0';
    // ccPaste's text.
    std::string_view text;
    // The character position of ccMouse, ccMouseMove and ccDblClk.
    int position = 0;
};

class TZivFieldEditor {
public:
    // The mask must outlive the editor; its length (MaxLength) is the field's.
    TZivFieldEditor(const TZivPictureMask& mask, TFieldEditGroup group, TFieldEditOptions options);

    // Performs one command on State. The edit string is first made MaxLength characters long (cut, or
    // padded with blanks) and the caret and selection brought within it.
    TFieldEditResult Perform(TFieldEditState& state, const TFieldEditInput& input) const;
    // What Perform does first: the edit string made MaxLength long, the caret, selStart and selEnd cut to
    // 0..MaxLength and the selection's ends put in order.
    void Normalize(TFieldEditState& state) const;

private:
    const TZivPictureMask& mask_;
    TFieldEditGroup group_;
    TFieldEditOptions options_;
};

} // namespace kx::widgets
