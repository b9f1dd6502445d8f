// The picture editor under any mask, start state and sequence of commands: the edit string stays exactly as long
// as the field, the caret and the ordered selection stay within it, literal positions never change, a refused
// command leaves the state as it was, and "modified" says whether the edit string changed.
//
// Byte 0: bit 0 a one-character field, bit 1 insert mode, bit 2 pushing across literals, bit 3 advancing after
// the last character, bit 4 advancing with the arrows. Byte 1: the field's length (255 for 0xFF; bit 7 set: the
// low bits; else the mask's length and 0 to 7 more). Bytes 2 to 4: the caret and the selection's ends, less 8
// (so that they may start out of range). Then the mask up to the first line feed, the start edit string up to
// the next, and the commands, two bytes each: the command (bit 7 set: one of the editing commands, else the
// code itself) and its argument (ccChar's character, the length of ccPaste's text that follows, or the mouse
// position less 8).
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/base/Zivcmd.h"
#include "app/widgets/base/Zivuser.h"
#include "app/widgets/entry/ZivFieldEditor.h"
#include "app/widgets/entry/ZivPictureMask.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using namespace kx::widgets;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr uint16_t kCommands[] = {
    ccLeft,        ccRight,      ccHome,      ccEnd,         ccWordLeft,     ccWordRight,  ccExtendLeft,
    ccExtendRight, ccExtendHome, ccExtendEnd, ccExtWordLeft, ccExtWordRight, ccBack,       ccDel,
    ccDelBol,      ccDelEol,     ccDelLine,   ccDelWord,     ccCut,          ccChar,       ccPaste,
    ccMouse,       ccMouseMove,  ccDblClk,    ccUp,          ccDown,         ccNotCommand, ccSequenceFailed,
    ccPending,     ccChar,       ccChar,      ccPaste};

bool SameState(const TFieldEditState& a, const TFieldEditState& b) {
    return a.edit == b.edit && a.caret == b.caret && a.selStart == b.selStart && a.selEnd == b.selEnd &&
           a.insert == b.insert;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    static TZivIntlSup intl;
    static const TZivUserData userData;

    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);
    const size_t maskEnd = rest.find('\n');
    if (maskEnd == std::string_view::npos) {
        return 0;
    }
    const std::string_view maskText = rest.substr(0, maskEnd);
    rest.remove_prefix(maskEnd + 1);
    const size_t editEnd = std::min(rest.find('\n'), rest.size());
    const std::string_view startEdit = rest.substr(0, editEnd);
    rest.remove_prefix(std::min(editEnd + 1, rest.size()));

    TPictureFieldState field;
    field.intlSupport = &intl;
    field.userData = &userData;
    field.dataType = (flags & 1) != 0 ? TPictureDataType::pftChar : TPictureDataType::pftString;
    TZivPictureMask mask(field);
    if (!mask.ChangeMask(maskText, TZivFieldClass::fcPicture, false)) {
        return 0;
    }
    const int length = data[1] == 0xFF         ? 255
                       : (data[1] & 0x80) != 0 ? data[1] & 0x7F
                                               : static_cast<int>(mask.Mask().size()) + (data[1] & 7);
    mask.SetMaxLength(length);
    const int n = mask.MaxLength();

    const TFieldEditGroup group = (flags & 1) != 0 ? TFieldEditGroup::egOneChar : TFieldEditGroup::egText;
    const TZivFieldEditor editor(mask, group, TFieldEditOptions{(flags & 4) != 0, (flags & 8) != 0, (flags & 16) != 0});
    TFieldEditState state;
    state.edit = std::string(startEdit);
    state.caret = data[2] - 8;
    state.selStart = data[3] - 8;
    state.selEnd = data[4] - 8;
    state.insert = (flags & 2) != 0;

    TFieldEditState first = state;
    editor.Normalize(first);
    const std::string literals = first.edit;

    while (rest.size() >= 2) {
        const auto code = static_cast<uint8_t>(rest[0]);
        const auto arg = static_cast<uint8_t>(rest[1]);
        rest.remove_prefix(2);
        TFieldEditInput input;
        input.command = (code & 0x80) != 0 ? kCommands[code % std::size(kCommands)] : code;
        input.ch = static_cast<char>(arg);
        input.position = arg - 8;
        if (input.command == ccPaste) {
            input.text = rest.substr(0, arg);
            rest.remove_prefix(input.text.size());
        }

        TFieldEditState before = state;
        editor.Normalize(before);
        const TFieldEditResult result = editor.Perform(state, input);

        Check(state.edit.size() == static_cast<size_t>(n));
        Check(state.caret >= 0 && state.caret <= n);
        Check(state.selStart >= 0 && state.selStart <= state.selEnd && state.selEnd <= n);
        Check(result.advance >= -1 && result.advance <= 1);
        Check(state.insert == before.insert);
        for (int pos = 0; pos < n; ++pos) {
            if (mask.pbIsLiteral(pos)) {
                Check(state.edit[static_cast<size_t>(pos)] == literals[static_cast<size_t>(pos)]);
            }
        }
        if (result.refused) {
            Check(SameState(state, before));
            Check(!result.modified);
        }
        Check(result.modified == (state.edit != before.edit));
    }
    return 0;
}
