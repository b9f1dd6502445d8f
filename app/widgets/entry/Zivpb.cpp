#include "app/widgets/entry/Zivpb.h"

#include "app/widgets/base/ZivIntlSup.h"
#include "framework/Messages.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kx::widgets {

void TZivPictureBase::MaskOwner::SetEfOptions(TZivEntryFieldOptions value) {
    // The options' setter applies the field's rules again, which come back here; once is enough.
    if (field_.settingOptions_ || value == field_.Options()) {
        return;
    }
    field_.settingOptions_ = true;
    try {
        field_.SetOptions(value);
    } catch (...) {
        field_.settingOptions_ = false;
        throw;
    }
    field_.settingOptions_ = false;
}

TZivPictureBase::TZivPictureBase(fw::Component* owner)
    : TZivBaseEntryField(owner), maskOwner_(*this), mask_(maskOwner_) {}

TZivPictureBase::~TZivPictureBase() = default;

TZivPictureMask& TZivPictureBase::Picture() {
    mask_.Sync(PictureMask(), MaxLength());
    return mask_;
}

int TZivPictureBase::DotPosition() {
    const size_t at = PictureMask().find('.');
    return at != std::string::npos && at < MaxLength() ? static_cast<int>(at) : -1;
}

// --- Public ---------------------------------------------------------------------------------------------------

std::string TZivPictureBase::GetStrippedEditString() {
    return pbStripPicture(GetEditString());
}

void TZivPictureBase::MergeWithPicture(const std::string& value) {
    HandleNeeded();
    SetEditString(pbMergePicture(value));
    Invalidate();
}

uint16_t TZivPictureBase::ValidateContents(bool reportError) {
    FixNumberBeforeCheck(false);
    return TZivBaseEntryField::ValidateContents(reportError);
}

void TZivPictureBase::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::WM_SETFOCUS: {
        pbInitPictureFlags();
        const bool retainPos = HasSef(sefRetainPos);
        TZivBaseEntryField::WndProc(message);
        if (!retainPos) {
            focusSelEnd_ = SelEnd();
        }
        return;
    }
    case fw::WM_KILLFOCUS:
        FixNumberBeforeCheck(false);
        TZivBaseEntryField::WndProc(message);
        if (HasSef(sefFixSemiLits)) {
            pbRestoreSemiLits();
        }
        return;
    default:
        TZivBaseEntryField::WndProc(message);
        return;
    }
}

// --- The mask's operations on the edit string ---------------------------------------------------------------

void TZivPictureBase::pbFixNumber(int dotPos, int first, int last, bool fixWhole, bool fixFraction) {
    const int caret = CaretPos();
    std::string edit = GetEditString();
    Picture().pbFixNumber(edit, dotPos, first, last, fixWhole, fixFraction);
    SetEditString(edit);
    SetCaretPosValue(caret);
}

void TZivPictureBase::pbRemoveSemiLits() {
    std::string edit = GetEditString();
    Picture().pbRemoveSemiLits(edit);
    SetEditString(edit);
}

void TZivPictureBase::pbRestoreSemiLits() {
    std::string edit = GetEditString();
    if (Picture().pbRestoreSemiLits(edit)) {
        SetEditString(edit);
        Invalidate();
    }
}

void TZivPictureBase::FixNumberBeforeCheck(bool needFocus) {
    const int dotPos = DotPosition();
    if (FieldClass() != TZivFieldClass::fcPicture || !HasSef(sefModified) || dotPos < 0 ||
        (needFocus && !HasSef(sefHaveFocus))) {
        return;
    }
    pbFixNumber(dotPos, efEditBegin(), efEditEnd(), true, true);
}

// --- The entry field's operations under a mask --------------------------------------------------------------

int TZivPictureBase::efEditBegin() {
    return Picture().efEditBegin();
}

int TZivPictureBase::efEditEnd() {
    return Picture().efEditEnd();
}

void TZivPictureBase::efCaretToEnd() {
    int pos = pbCalcLength();
    while (pos < efEditEnd() && pbIsLiteral(pos)) {
        ++pos;
    }
    SetCaretPosValue(pos);
}

void TZivPictureBase::efCaretToStart() {
    SetCaretPosValue(efEditBegin());
    SetHorizontalOffset(0);
}

void TZivPictureBase::efSetCaretPos(int value) {
    if (!HasSef(sefHaveFocus)) {
        return;
    }
    const int begin = efEditBegin();
    const int end = efEditEnd();
    int pos = value;
    if (pos < begin) {
        pos = begin;
    } else if (pos <= end) {
        while (pos > begin && pbIsLiteral(pos)) {
            --pos;
        }
    } else {
        pos = end + 1;
    }
    SetCaretPosValue(pos);
    Invalidate();
}

bool TZivPictureBase::efFieldIsEmpty() {
    return Picture().efFieldIsEmpty(GetEditString());
}

void TZivPictureBase::efChangeMask(const std::string& mask) {
    if (mask.empty()) {
        return;
    }
    // Outside loading the value itself survives the new mask: it is read out in the old mask's terms and
    // written back in the new one's (a date keeps its day when the order of its parts changes). A blank
    // field stays blank.
    const bool keepValue = !Loading() && !efFieldIsEmpty();
    std::array<uint8_t, kMaxDataSize> value{};
    if (keepValue) {
        efTransfer(std::span<uint8_t>(value.data(), GetDataSize()), TTransferDirection::otdGetData);
    }
    const std::string work = GetStrippedEditString();
    const std::string stored = TZivPictureMask::StoredMask(mask, FieldClass());
    SetPictureMaskText(stored);
    const auto length = static_cast<uint16_t>(stored.size());
    if (!Loading() && (MaxLength() < length || (FieldClass() == TZivFieldClass::fcNumeric && MaxLength() != length))) {
        SetMaxLength(length);
    }
    SetEditString(std::string());
    pbOptimizeInitPictureFlags();
    SetEditString(pbMergePicture(work));
    if (keepValue) {
        efTransfer(std::span<uint8_t>(value.data(), GetDataSize()), TTransferDirection::otdSetData);
    }
    Invalidate();
}

void TZivPictureBase::efRemoveBadOptions() {
    if (!Loading()) {
        // A length read while loading may exceed the 255 positions the mask keeps flags for; only those count
        // (the terminator after them is no literal).
        TPictureFlags flags{};
        pbGetPictureFlags(flags);
        const int positions = Picture().MaxLength();
        const bool literals =
            std::any_of(flags.begin(), flags.begin() + positions, [](uint8_t flag) { return flag != pflPicture; });
        if (literals) {
            maskOwner_.SetEfOptions(
                Options() & static_cast<TZivEntryFieldOptions>(~(EfOption(efoRightJustify) | EfOption(efoTrimBlanks))));
        }
    }
    TZivBaseEntryField::efRemoveBadOptions();
}

bool TZivPictureBase::efCanClose(bool doValidation) {
    FixNumberBeforeCheck(true);
    return TZivBaseEntryField::efCanClose(doValidation);
}

void TZivPictureBase::efSetTypeFlags() {
    TZivBaseEntryField::efSetTypeFlags();
    if (IsFloatType(DataType())) {
        SetSef(sefRealVar);
    }
    pbOptimizeInitPictureFlags();
}

void TZivPictureBase::CreateWnd() {
    // The mask's point fixes a float's places. Set before the window exists, so that no second window is made.
    if (IsFloatType(DataType()) && PictureMask().find('.') != std::string::npos) {
        SetDecimalPlaces(0);
    }
    TZivBaseEntryField::CreateWnd();
}

// --- Display -------------------------------------------------------------------------------------------------

std::string TZivPictureBase::efGetDisplayString() {
    if (Uninitialized() && !HasSef(sefHaveFocus)) {
        return std::string(MaxLength(), ' ');
    }
    // A number under a mask reads as a number only without its mask (separators, currency, literals): the
    // hidden zero is looked for in the bare value alone. The edit string itself is not read as a number, as
    // its literals could make it read as another value ("0e5" of mask "9e9" holds 5, not 0).
    std::string display = efMapControlChars(GetEditString());
    const bool hideZero = ZeroDisplay() == TZeroDisplay::zdHide ||
                          (ZeroDisplay() == TZeroDisplay::zdHideUntilModified && !GetEverModified());
    if (hideZero && !HasSef(sefHaveFocus) && DataTypeCode() >= static_cast<uint8_t>(TPictureDataType::pftLongInt) &&
        DataTypeCode() <= static_cast<uint8_t>(TPictureDataType::pftComp)) {
        long double value = 0;
        if (efParseFloat(GetStrippedEditString(), value) && value == static_cast<long double>(ZeroDisplayValue())) {
            display.assign(display.size(), ' ');
        }
    }
    const bool password = HasOption(efoPasswordMode);
    if (!password && PadChar() == ' ') {
        return display;
    }
    // The mask position of each shown character. A number merged with a null thousands separator lacks the
    // "," positions between its digits (the rightmost ones of its whole part, as many as it is short), so its
    // characters stand left of their mask positions and the literals after them must be found by position.
    std::vector<int> positions(display.size());
    for (size_t n = 0; n < positions.size(); ++n) {
        positions[n] = static_cast<int>(n);
    }
    const std::string& mask = PictureMask();
    const int maxLength = std::min<int>(MaxLength(), static_cast<int>(mask.size()));
    if (IntlSupport().CommaChar == '\0' && static_cast<int>(display.size()) < maxLength) {
        size_t missing = static_cast<size_t>(maxLength) - display.size();
        const size_t dot = mask.find('.');
        std::vector<bool> skipped(static_cast<size_t>(maxLength), false);
        for (int pos = (dot == std::string::npos ? maxLength : std::min<int>(static_cast<int>(dot), maxLength)) - 1;
             pos >= 0 && missing > 0; --pos) {
            if (mask[static_cast<size_t>(pos)] == ',' && pbIsSemiLiteral(pos)) {
                skipped[static_cast<size_t>(pos)] = true;
                --missing;
            }
        }
        if (missing == 0) {
            positions.clear();
            for (int pos = 0; pos < maxLength; ++pos) {
                if (!skipped[static_cast<size_t>(pos)]) {
                    positions.push_back(pos);
                }
            }
        }
    }
    // Run by run of editable positions, from the last to the first: the blanks at the open end of a run
    // (the end of text, the start of a number) show the pad character, the rest of the run the password
    // character.
    auto literal = [&](int n) { return pbIsLiteral(positions[static_cast<size_t>(n)]); };
    const bool numeric = FieldClass() == TZivFieldClass::fcNumeric;
    int i = static_cast<int>(display.size()) - 1;
    while (i >= 0) {
        while (i >= 0 && literal(i)) {
            --i;
        }
        const int last = i;
        while (i >= 0 && !literal(i)) {
            --i;
        }
        const int first = i + 1;
        if (last < first) {
            break;
        }
        int contentFirst = first;
        int contentLast = last;
        if (numeric) {
            while (contentFirst <= last && display[static_cast<size_t>(contentFirst)] == ' ') {
                display[static_cast<size_t>(contentFirst++)] = PadChar();
            }
        } else {
            while (contentLast >= first && display[static_cast<size_t>(contentLast)] == ' ') {
                display[static_cast<size_t>(contentLast--)] = PadChar();
            }
        }
        if (password) {
            for (int j = contentFirst; j <= contentLast; ++j) {
                display[static_cast<size_t>(j)] = PasswordChar();
            }
        }
    }
    return display;
}

} // namespace kx::widgets
