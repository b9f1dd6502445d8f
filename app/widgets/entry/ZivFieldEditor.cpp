#include "app/widgets/entry/ZivFieldEditor.h"

#include "app/widgets/base/Zivcmd.h"

#include <algorithm>
#include <vector>

namespace kx::widgets {

namespace {

// The longest text a paste reads.
constexpr size_t kMaxPasteLength = 255;

// The field's editable positions as the mask gives them, and the small routines every command is built of.
// Every routine works on a string exactly MaxLength long and never reads or writes outside it.
class TEditLayout {
public:
    TEditLayout(const TZivPictureMask& mask, bool oneChar) : mask_(mask), length_(mask.MaxLength()) {
        for (int pos = 0; pos < length_; ++pos) {
            if (!mask.pbIsLiteral(pos)) {
                if (first_ < 0) {
                    first_ = pos;
                }
                last_ = pos;
                if (oneChar) {
                    // One-character fields edit their first editable position only.
                    break;
                }
            }
        }
    }

    bool HasEditable() const { return first_ >= 0; }
    int Length() const { return length_; }
    int First() const { return first_; }
    int Last() const { return last_; }
    // One past the last editable position: the furthest a caret goes.
    int Past() const { return last_ + 1; }

    bool IsEditable(int pos) const { return pos >= first_ && pos <= last_ && !mask_.pbIsLiteral(pos); }

    // The first editable position at or after Pos; Past() when there is none.
    int Snap(int pos) const {
        pos = std::max(pos, first_);
        while (pos <= last_ && !IsEditable(pos)) {
            ++pos;
        }
        return std::min(pos, Past());
    }

    // The last editable position before Pos; -1 when there is none.
    int PrevEditable(int pos) const {
        for (int p = std::min(pos, Past()) - 1; p >= first_; --p) {
            if (IsEditable(p)) {
                return p;
            }
        }
        return -1;
    }

    // The last position of the run that holds editable position Pos.
    int RunEnd(int pos) const {
        while (pos < last_ && IsEditable(pos + 1)) {
            ++pos;
        }
        return pos;
    }

    bool IsWordChar(const std::string& edit, int pos) const {
        return IsEditable(pos) && edit[static_cast<size_t>(pos)] != ' ';
    }

    // ccEnd: one after the last non-blank editable character, on an editable position or one past the last.
    int EndPos(const std::string& edit) const {
        for (int pos = last_; pos >= first_; --pos) {
            if (IsWordChar(edit, pos)) {
                return Snap(pos + 1);
            }
        }
        return first_;
    }

    // ccWordLeft: the start of the word before the caret or of the word the caret is inside; the first
    // editable position when there is none.
    int WordLeft(const std::string& edit, int caret) const {
        int pos = std::min(caret, Past()) - 1;
        while (pos >= first_ && !IsWordChar(edit, pos)) {
            --pos;
        }
        if (pos < first_) {
            return first_;
        }
        while (pos - 1 >= first_ && IsWordChar(edit, pos - 1)) {
            --pos;
        }
        return pos;
    }

    // ccWordRight: the start of the next word after the caret; where ccEnd goes when there is none (never
    // back to the left of the caret).
    int WordRight(const std::string& edit, int caret) const {
        int pos = std::max(caret, first_);
        while (pos <= last_ && IsWordChar(edit, pos)) {
            ++pos;
        }
        while (pos <= last_ && !IsWordChar(edit, pos)) {
            ++pos;
        }
        if (pos <= last_) {
            return pos;
        }
        return std::max(Snap(caret), EndPos(edit));
    }

    // The bounds of the word at Pos (false when Pos holds no word character).
    bool WordAt(const std::string& edit, int pos, int& start, int& end) const {
        if (!IsWordChar(edit, pos)) {
            return false;
        }
        start = pos;
        end = pos + 1;
        while (IsWordChar(edit, start - 1)) {
            --start;
        }
        while (IsWordChar(edit, end)) {
            ++end;
        }
        return true;
    }

    // Deletes the editable positions in From..To (To exclusive): in each run, the characters after the deleted
    // ones move left by as many positions and blanks enter at the run's end. Literals never move.
    void DeleteRange(std::string& edit, int from, int to) const {
        from = std::max(from, first_);
        to = std::min(to, Past());
        int pos = from;
        while (pos < to) {
            if (!IsEditable(pos)) {
                ++pos;
                continue;
            }
            const int runEnd = RunEnd(pos);
            const int cutEnd = std::min(to - 1, runEnd);
            const int count = cutEnd - pos + 1;
            for (int p = pos; p <= runEnd; ++p) {
                const int source = p + count;
                edit[static_cast<size_t>(p)] = source <= runEnd ? edit[static_cast<size_t>(source)] : ' ';
            }
            pos = runEnd + 1;
        }
    }

    // Makes room at editable position Pos by moving the characters from it one position right: to its run's
    // end, or with Pushes across literals to the last editable position. False (Edit unchanged) when a
    // non-blank character would be pushed off.
    bool ShiftRight(std::string& edit, int pos, bool pushes) const {
        const int end = pushes ? last_ : RunEnd(pos);
        if (edit[static_cast<size_t>(end)] != ' ') {
            return false;
        }
        int to = end;
        for (int from = PrevEditable(end); from >= pos; from = PrevEditable(from)) {
            edit[static_cast<size_t>(to)] = edit[static_cast<size_t>(from)];
            to = from;
        }
        return true;
    }

    // Whether editable position Pos takes Ch (its case fixed in Ch, the character before it deciding mixed case).
    bool Accepts(const std::string& edit, int pos, char& ch) const {
        const char prev = pos > 0 ? edit[static_cast<size_t>(pos) - 1] : '\0';
        return mask_.efCharOK(mask_.efNthMaskChar(pos), ch, prev, true);
    }

private:
    const TZivPictureMask& mask_;
    int length_;
    int first_ = -1;
    int last_ = -1;
};

bool IsExtendCommand(uint16_t command) {
    switch (command) {
    case ccExtendLeft:
    case ccExtendRight:
    case ccExtendHome:
    case ccExtendEnd:
    case ccExtWordLeft:
    case ccExtWordRight:
        return true;
    default:
        return false;
    }
}

// The end of the selection the caret is not at; the caret itself without a selection.
int AnchorOf(const TFieldEditState& state) {
    if (!state.HasSelection()) {
        return state.caret;
    }
    if (state.caret == state.selStart) {
        return state.selEnd;
    }
    if (state.caret == state.selEnd) {
        return state.selStart;
    }
    return state.caret;
}

void PlaceCaret(TFieldEditState& state, int caret) {
    state.caret = caret;
    state.selStart = caret;
    state.selEnd = caret;
}

void SelectBetween(TFieldEditState& state, int anchor, int caret) {
    state.caret = caret;
    state.selStart = std::min(anchor, caret);
    state.selEnd = std::max(anchor, caret);
}

// The text of a paste: up to its first null, at most 255 characters.
std::string_view PasteText(std::string_view text) {
    text = text.substr(0, std::min(text.find('\0'), kMaxPasteLength));
    return text;
}

// --- Text, numeric, Date and Time fields ---------------------------------------------------------------------

// The caret after a move command (ccLeft .. ccWordRight and their extend forms).
int MoveTarget(const TEditLayout& layout, const std::string& edit, int caret, uint16_t command) {
    switch (command) {
    case ccLeft:
    case ccExtendLeft: {
        const int prev = layout.PrevEditable(caret);
        return prev >= 0 ? prev : layout.First();
    }
    case ccRight:
    case ccExtendRight:
        return caret < layout.First() ? layout.First() : layout.Snap(caret + 1);
    case ccHome:
    case ccExtendHome:
        return layout.First();
    case ccEnd:
    case ccExtendEnd:
        return layout.EndPos(edit);
    case ccWordLeft:
    case ccExtWordLeft:
        return layout.WordLeft(edit, caret);
    case ccWordRight:
    case ccExtWordRight:
        return layout.WordRight(edit, caret);
    default:
        return caret;
    }
}

// Puts Ch at editable position Pos of Edit in the given mode. False (Edit unchanged) when refused.
bool PutChar(const TEditLayout& layout, std::string& edit, int pos, char ch, bool insert, bool pushes) {
    if (pos > layout.Last() || !layout.Accepts(edit, pos, ch)) {
        return false;
    }
    if (insert && !layout.ShiftRight(edit, pos, pushes)) {
        return false;
    }
    edit[static_cast<size_t>(pos)] = ch;
    return true;
}

TFieldEditResult PerformText(const TEditLayout& layout, const TFieldEditOptions& options, TFieldEditState& state,
                             const TFieldEditInput& input) {
    TFieldEditResult result;
    const std::string before = state.edit;
    const uint16_t command = input.command;
    switch (command) {
    case ccLeft:
        if (options.autoAdvanceLeftRight && state.caret <= layout.First()) {
            result.advance = -1;
        }
        PlaceCaret(state, MoveTarget(layout, state.edit, state.caret, command));
        return result;
    case ccRight:
        if (options.autoAdvanceLeftRight && state.caret >= layout.Past()) {
            result.advance = 1;
        }
        PlaceCaret(state, MoveTarget(layout, state.edit, state.caret, command));
        return result;
    case ccHome:
    case ccEnd:
    case ccWordLeft:
    case ccWordRight:
        PlaceCaret(state, MoveTarget(layout, state.edit, state.caret, command));
        return result;
    case ccMouse:
        PlaceCaret(state, layout.Snap(std::clamp(input.position, 0, layout.Length())));
        return result;
    case ccMouseMove:
        SelectBetween(state, AnchorOf(state), layout.Snap(std::clamp(input.position, 0, layout.Length())));
        return result;
    case ccDblClk: {
        const int pos = std::clamp(input.position, 0, layout.Length() - 1);
        int start = 0;
        int end = 0;
        if (layout.WordAt(state.edit, pos, start, end)) {
            SelectBetween(state, start, end);
        } else {
            PlaceCaret(state, layout.Snap(pos));
        }
        return result;
    }
    case ccBack:
    case ccDel:
    case ccCut: {
        int first = -1;
        if (state.HasSelection()) {
            first = layout.Snap(state.selStart);
            layout.DeleteRange(state.edit, state.selStart, state.selEnd);
        } else if (command == ccBack) {
            first = layout.PrevEditable(state.caret);
            if (first >= 0) {
                layout.DeleteRange(state.edit, first, first + 1);
            }
        } else if (command == ccDel && layout.Snap(state.caret) <= layout.Last()) {
            first = layout.Snap(state.caret);
            layout.DeleteRange(state.edit, first, first + 1);
        }
        if (first >= 0) {
            PlaceCaret(state, first);
        }
        break;
    }
    case ccDelBol:
        layout.DeleteRange(state.edit, layout.First(), state.caret);
        PlaceCaret(state, layout.First());
        break;
    case ccDelEol: {
        const int first = layout.Snap(state.caret);
        layout.DeleteRange(state.edit, first, layout.Length());
        PlaceCaret(state, first);
        break;
    }
    case ccDelLine:
        layout.DeleteRange(state.edit, layout.First(), layout.Length());
        PlaceCaret(state, layout.First());
        break;
    case ccDelWord: {
        const int first = layout.Snap(state.caret);
        layout.DeleteRange(state.edit, first, layout.WordRight(state.edit, state.caret));
        PlaceCaret(state, first);
        break;
    }
    case ccChar:
    case ccPaste: {
        // Work on a copy, so that a refused character leaves everything as it was.
        std::string edit = state.edit;
        int pos = state.caret;
        if (state.HasSelection()) {
            layout.DeleteRange(edit, state.selStart, state.selEnd);
            pos = state.selStart;
        }
        const std::string_view text = command == ccChar ? std::string_view(&input.ch, 1) : PasteText(input.text);
        if (text.empty() && !state.HasSelection()) {
            // An empty paste only deletes the selection: without one, the caret stays where it is.
            return result;
        }
        int last = -1;
        for (const char ch : text) {
            const int at = layout.Snap(pos);
            if (at > layout.Last()) {
                if (command == ccChar) {
                    result.refused = true;
                    return result;
                }
                // A paste drops what goes beyond the field's last editable position.
                break;
            }
            if (!PutChar(layout, edit, at, ch, state.insert, options.insertPushes)) {
                result.refused = true;
                return result;
            }
            last = at;
            pos = at + 1;
        }
        state.edit = edit;
        PlaceCaret(state, layout.Snap(pos));
        if (command == ccChar && options.autoAdvanceChar && last == layout.Last()) {
            result.advance = 1;
        }
        break;
    }
    default:
        if (IsExtendCommand(command)) {
            SelectBetween(state, AnchorOf(state), MoveTarget(layout, state.edit, state.caret, command));
        }
        return result;
    }
    result.modified = state.edit != before;
    return result;
}

// --- Char, Boolean and YesNo fields ------------------------------------------------------------------------

TFieldEditResult PerformOneChar(const TEditLayout& layout, const TFieldEditOptions& options, TFieldEditState& state,
                                const TFieldEditInput& input) {
    TFieldEditResult result;
    const int pos = layout.First();
    const auto at = static_cast<size_t>(pos);
    switch (input.command) {
    case ccLeft:
    case ccRight:
        if (options.autoAdvanceLeftRight) {
            result.advance = input.command == ccLeft ? -1 : 1;
        }
        PlaceCaret(state, pos);
        return result;
    case ccHome:
    case ccEnd:
    case ccWordLeft:
    case ccWordRight:
    case ccMouse:
        PlaceCaret(state, pos);
        return result;
    case ccMouseMove:
    case ccDblClk:
        state.caret = pos;
        state.selStart = pos;
        state.selEnd = pos + 1;
        return result;
    case ccBack:
    case ccDel:
    case ccCut:
    case ccDelBol:
    case ccDelEol:
    case ccDelLine:
    case ccDelWord:
        result.modified = state.edit[at] != ' ';
        state.edit[at] = ' ';
        PlaceCaret(state, pos);
        return result;
    case ccChar:
    case ccPaste: {
        const std::string_view text = input.command == ccChar ? std::string_view(&input.ch, 1) : PasteText(input.text);
        if (text.empty()) {
            return result;
        }
        char ch = text.front();
        if (!layout.Accepts(state.edit, pos, ch)) {
            result.refused = true;
            return result;
        }
        result.modified = state.edit[at] != ch;
        state.edit[at] = ch;
        PlaceCaret(state, pos);
        if (input.command == ccChar && options.autoAdvanceChar) {
            result.advance = 1;
        }
        return result;
    }
    default:
        if (IsExtendCommand(input.command)) {
            state.caret = pos;
            state.selStart = pos;
            state.selEnd = pos + 1;
        }
        return result;
    }
}

} // namespace

TZivFieldEditor::TZivFieldEditor(const TZivPictureMask& mask, TFieldEditGroup group, TFieldEditOptions options)
    : mask_(mask), group_(group), options_(options) {}

void TZivFieldEditor::Normalize(TFieldEditState& state) const {
    const int length = mask_.MaxLength();
    state.edit.resize(static_cast<size_t>(length), ' ');
    state.caret = std::clamp(state.caret, 0, length);
    state.selStart = std::clamp(state.selStart, 0, length);
    state.selEnd = std::clamp(state.selEnd, 0, length);
    if (state.selEnd < state.selStart) {
        std::swap(state.selStart, state.selEnd);
    }
}

TFieldEditResult TZivFieldEditor::Perform(TFieldEditState& state, const TFieldEditInput& input) const {
    Normalize(state);
    const TEditLayout layout(mask_, group_ == TFieldEditGroup::egOneChar);
    if (!layout.HasEditable()) {
        return {};
    }
    if (group_ == TFieldEditGroup::egOneChar) {
        return PerformOneChar(layout, options_, state, input);
    }
    return PerformText(layout, options_, state, input);
}

} // namespace kx::widgets
