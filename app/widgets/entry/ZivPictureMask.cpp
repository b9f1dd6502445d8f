/*
 * Lays a value into a field's picture mask, takes it out again, and decides which characters a
 * mask position accepts. A change of mask or length rebuilds one flag for each position (picture,
 * literal or semi-literal), and the merge, strip and editing methods rely on those flags agreeing
 * with mask_ and maxLength_. Merging sends numbers through MergeNumber and other values through
 * MergeOther, and pbStripPicture is the way back. Around an edit, pbRemoveSemiLits takes currency
 * and separators out of the text and pbRestoreSemiLits puts them back; the two are linked by
 * sefFixSemiLits in the owner's options.
 */
#include "app/widgets/entry/ZivPictureMask.h"

#include "app/widgets/base/ZivIntlSup.h"
#include "framework/Text.h"

#include <algorithm>
#include <vector>

namespace kx::widgets {

namespace {

TCharSet Chars(std::string_view chars) {
    TCharSet set;
    for (const char c : chars) {
        set.set(static_cast<unsigned char>(c));
    }
    return set;
}

bool In(const TCharSet& set, char ch) {
    return set.test(static_cast<unsigned char>(ch));
}

// The result is a view into the caller's text, so it lasts only as long as that text does.
std::string_view Cut(std::string_view text) {
    return text.substr(0, std::min<size_t>(text.size(), kMaxEditLength));
}

char UpperOf(char ch) {
    return fw::UpperCaseOf(ch);
}

// The small letter of a code-page capital, accented ones included; any other character as it is.
char LowerOf(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // 0xD7 lies inside the range but has no small letter, so it is left as it is. The comparison
    // is done unsigned because a plain char above 0x7F may be negative.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<char>(c + 0x20);
    }
    // These capitals lie outside the range above and do not share its offset of 0x20: 0x8A becomes
    // 0x9A, while 0x9F goes to 0xFF.
    switch (c) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
        return static_cast<char>(c + 0x10);
    case 0x9F:
        return static_cast<char>(0xFF);
    default:
        return ch;
    }
}

char ApplyCase(TCaseChange caseChange, char ch, char prevChar) {
    switch (caseChange) {
    case mcUpperCase:
        return UpperOf(ch);
    case mcLowerCase:
        return LowerOf(ch);
    case mcMixedCase:
        // Only a letter after a blank or a hyphen is raised; others stay as typed and are not
        // lowered. With '\0' as prevChar, as MergeOther passes it, mixed case therefore changes
        // nothing.
        return prevChar == ' ' || prevChar == '-' ? UpperOf(ch) : ch;
    default:
        return ch;
    }
}

bool IsSubstCode(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= FirstSubstChar && c <= LastSubstChar;
}

bool IsUserChar(char ch) {
    return ch >= FirstUserSet && ch <= LastUserSet;
}

} // namespace

// Membership here makes a position a picture position in pbInitPictureFlags. '.', 'c' and 'C' are
// left out and so become literals; '$' and ',' are left out too and become semi-literals. Adding a
// character turns it from fixed text into an editable place.
const TCharSet& PictureChars() {
    static const TCharSet set = Chars("!#123456789ABDEHKLMNOSXYabdhilmnstxy");
    return set;
}

const TCharSet& SimplePictureChars() {
    static const TCharSet set = Chars("!#123456789ABEKLOXYabilx");
    return set;
}

// The blank belongs to the set, so a digit position can be typed over with a space.
const TCharSet& IntegerCharSet() {
    static const TCharSet set = Chars(" 0123456789");
    return set;
}

const TCharSet& RealCharSet() {
    static const TCharSet set = Chars(" -.0123456789");
    return set;
}

const TZivIntlSup& TPictureFieldState::IntlSupport() const {
    return intlSupport != nullptr ? *intlSupport : ZivIntlSup();
}

const TZivUserData& TPictureFieldState::UserData() const {
    return userData != nullptr ? *userData : ZivUserData();
}

// The flags are built here already, which asks the owner for its options, so the owner must be
// able to answer by the time the mask is constructed.
TZivPictureMask::TZivPictureMask(TPictureMaskOwner& owner) : owner_(owner) {
    pbInitPictureFlags();
}

// --- The mask and the field's length ------------------------------------------------------------------------

void TZivPictureMask::SetMask(std::string_view mask) {
    // Unlike ChangeMask, this keeps the mask as given apart from its length and leaves maxLength_
    // and the owner's options alone.
    mask_ = Cut(mask);
    pbInitPictureFlags();
}

void TZivPictureMask::SetMaxLength(int maxLength) {
    // The upper limit also protects flags_, which needs one entry beyond the last position for the
    // end mark.
    maxLength_ = std::clamp(maxLength, 0, kMaxEditLength);
    pbInitPictureFlags();
}

void TZivPictureMask::Sync(std::string_view mask, int maxLength) {
    mask = Cut(mask);
    maxLength = std::clamp(maxLength, 0, kMaxEditLength);
    // The comparison comes after cutting and clamping; otherwise an overlong mask would differ
    // from the stored one on each call and rebuild the flags for nothing. A change of the owner's
    // options alone does not trigger a rebuild.
    if (mask != mask_ || maxLength != maxLength_) {
        mask_ = mask;
        maxLength_ = maxLength;
        pbInitPictureFlags();
    }
}

std::string TZivPictureMask::StoredMask(std::string_view mask, TZivFieldClass fieldClass) {
    std::string stored(Cut(mask));
    if (fieldClass != TZivFieldClass::fcNumeric) {
        // Only the first 'p' and the first 'g' are taken out: "Xpgp" becomes "Xp". A numeric field
        // keeps both.
        for (const char flag : {'p', 'g'}) {
            if (const size_t at = stored.find(flag); at != std::string::npos) {
                stored.erase(at, 1);
            }
        }
    }
    return stored;
}

// An empty mask is refused before anything changes. Otherwise the new mask also settles the
// owner's literal options through pbOptimizeInitPictureFlags.
bool TZivPictureMask::ChangeMask(std::string_view mask, TZivFieldClass fieldClass, bool loading) {
    if (mask.empty()) {
        return false;
    }
    mask_ = StoredMask(mask, fieldClass);
    const int length = static_cast<int>(mask_.size());
    // A field grows to hold its mask, but only a numeric one also shrinks to it: with length 10
    // and mask "999", a string field keeps 10 and a numeric field gets 3. While loading, the
    // length stays as it is.
    if (!loading && (maxLength_ < length || (fieldClass == TZivFieldClass::fcNumeric && maxLength_ != length))) {
        maxLength_ = length;
    }
    pbOptimizeInitPictureFlags();
    return true;
}

// Gives a mask character for positions the mask does not cover: an empty mask reads as 'X'
// throughout, a short one repeats its last character, and a negative n reads as 0. With "99/X" and
// length 6, position 5 is 'X'.
char TZivPictureMask::efNthMaskChar(int n) const {
    if (mask_.empty()) {
        return 'X';
    }
    const size_t at = static_cast<size_t>(std::max(n, 0));
    return at < mask_.size() ? mask_[at] : mask_.back();
}

int TZivPictureMask::FindInMask(char ch) const {
    // The search runs over the field's length, not the mask's, so mask characters beyond
    // maxLength_ are not found.
    for (int pos = 0; pos < maxLength_; ++pos) {
        if (efNthMaskChar(pos) == ch) {
            return pos;
        }
    }
    return -1;
}

// A substitution code in the mask stands for a character kept in the user data, so the code itself
// must not reach the shown text.
char TZivPictureMask::LiteralChar(int pos) const {
    const char mc = efNthMaskChar(pos);
    return IsSubstCode(mc) ? owner_.UserData().GetSubstChar(static_cast<uint8_t>(mc)) : mc;
}

// --- Characters a position accepts --------------------------------------------------------------------------

char TZivPictureMask::efFixCase(char picChar, char ch, char prevChar) const {
    // 'B', 'Y', 'K' and 'E' are raised here because efCharOK compares against capitals only;
    // dropping one from this list would make it refuse small letters.
    switch (picChar) {
    case '!':
    case 'A':
    case 'E':
    case 'K':
    case 'B':
    case 'Y':
    case 'N':
        return UpperOf(ch);
    case 'L':
    case 'l':
        return LowerOf(ch);
    case 'x':
        return ApplyCase(mcMixedCase, ch, prevChar);
    default:
        if (IsUserChar(picChar)) {
            return ApplyCase(owner_.UserData().GetForceCase(picChar), ch, prevChar);
        }
        return ch;
    }
}

bool TZivPictureMask::efCharOK(char picChar, char& ch, char prevChar, bool fix) const {
    // The test runs on the case-fixed character even when fix is false. With fix set, ch is
    // rewritten before the test, so a refused character comes back changed as well: 'g' at a 'K'
    // position returns false and leaves 'G'.
    const char fixed = efFixCase(picChar, ch, prevChar);
    if (fix) {
        ch = fixed;
    }
    // This comes before the switch because the 'X' group accepts whatever reaches it.
    if (fixed == '\0') {
        return false;
    }
    const TZivIntlSup& intl = owner_.IntlSupport();
    switch (picChar) {
    case 'X':
    case '!':
    case 'L':
    case 'x':
    case 't':
        return true;
    case 'a':
    case 'A':
    case 'l':
    case 'N':
    case 'n':
        return In(AlphaCharSet(), fixed);
    case '9':
    case 'D':
    case 'H':
    case 'M':
    case 'S':
    case 'd':
    case 'h':
    case 'm':
    case 's':
    case 'y':
        return In(IntegerCharSet(), fixed);
    case 'i':
    case '$':
    case ',':
        // The minus is allowed at '$' and ',' too, since a sign may stand at those positions while
        // the number is edited.
        return fixed == '-' || In(IntegerCharSet(), fixed);
    case '#':
        return In(RealCharSet(), fixed);
    case 'E':
        return fixed == '+' || fixed == 'E' || In(RealCharSet(), fixed);
    case 'K':
        return (fixed >= 'A' && fixed <= 'F') || In(IntegerCharSet(), fixed);
    case 'O':
        return fixed == ' ' || (fixed >= '0' && fixed <= '7');
    case 'b':
        return fixed == ' ' || fixed == '0' || fixed == '1';
    case 'B':
        return fixed == UpperOf(intl.TrueChar) || fixed == UpperOf(intl.FalseChar);
    case 'Y':
        return fixed == UpperOf(intl.YesChar) || fixed == UpperOf(intl.NoChar);
    default:
        if (IsUserChar(picChar)) {
            return In(owner_.UserData().GetUserCharSet(picChar), fixed);
        }
        // A mask character with no rule of its own, a literal for instance, accepts everything, so
        // callers must keep literals out of reach by the flags.
        return true;
    }
}

// --- Flags --------------------------------------------------------------------------------------------------

void TZivPictureMask::pbInitPictureFlags() {
    flags_.fill(0);
    semiLitCount_ = 0;
    // With sefNoLiterals the mask's literals and semi-literals all count as picture positions, and
    // semiLitCount_ stays 0.
    const bool noLiterals = (owner_.SefOptions() & Sef(sefNoLiterals)) != 0;
    for (int pos = 0; pos < maxLength_; ++pos) {
        const char mc = efNthMaskChar(pos);
        uint8_t flag = pflLiteral;
        if (noLiterals || In(PictureChars(), mc)) {
            flag = pflPicture;
        } else if (mc == '$' || mc == ',') {
            flag = pflSemiLiteral;
            // efEditBegin and pbIsNumber depend on this count. Mask "$$,999" at length 6 gives
            // three semi-literals followed by three picture positions.
            ++semiLitCount_;
        }
        flags_[static_cast<size_t>(pos)] = flag;
    }
    flags_[static_cast<size_t>(maxLength_)] = kPictureFlagEnd;
}

void TZivPictureMask::pbOptimizeInitPictureFlags() {
    // The option must be cleared before the flags are built; if it were left on, each position
    // would come out as picture and the scan below could not find a literal.
    owner_.SetSefOptions(owner_.SefOptions() & ~Sef(sefNoLiterals));
    pbInitPictureFlags();
    bool anyLiteral = false;
    for (int pos = 0; pos < maxLength_; ++pos) {
        anyLiteral = anyLiteral || flags_[static_cast<size_t>(pos)] != pflPicture;
    }
    if (anyLiteral) {
        // Trimming and right justification are switched off as soon as the mask holds a literal or
        // a semi-literal.
        owner_.SetEfOptions(owner_.EfOptions() &
                            static_cast<TZivEntryFieldOptions>(~(EfOption(efoTrimBlanks) | EfOption(efoRightJustify))));
    } else {
        // The flags need no second rebuild, because they are all pflPicture already, which is what
        // this option would produce.
        owner_.SetSefOptions(owner_.SefOptions() | Sef(sefNoLiterals));
    }
}

bool TZivPictureMask::pbIsLiteral(int n) const {
    // A position outside the field is reported as not literal, so a false result does not prove
    // that n lies in the field. Loops that test !pbIsLiteral need their own bounds.
    return n >= 0 && n < maxLength_ && flags_[static_cast<size_t>(n)] == pflLiteral;
}

bool TZivPictureMask::pbIsSemiLiteral(int n) const {
    return n >= 0 && n < maxLength_ && flags_[static_cast<size_t>(n)] == pflSemiLiteral;
}

bool TZivPictureMask::pbIsNumber() const {
    constexpr TsefOptionSet kNumberKinds = Sef(sefNumeric) | Sef(sefHexadecimal) | Sef(sefOctal) | Sef(sefBinary);
    // The mask alone can make a value a number: "999.99" counts as one even when the owner has
    // none of the number options set.
    return semiLitCount_ > 0 || (owner_.SefOptions() & kNumberKinds) != 0 || FindInMask('.') >= 0 ||
           FindInMask('c') >= 0 || FindInMask('C') >= 0;
}

// --- Conversions --------------------------------------------------------------------------------------------

std::string TZivPictureMask::pbMergePicture(std::string_view source) const {
    source = Cut(source);
    std::string dest;
    dest.reserve(static_cast<size_t>(maxLength_));
    // Starting from the mask's own characters leaves ordinary literals in place, so the number
    // path later replaces only substitution codes among them.
    for (int pos = 0; pos < maxLength_; ++pos) {
        dest.push_back(efNthMaskChar(pos));
    }
    const int dotPos = FindInMask('.');
    const TZivIntlSup& intl = owner_.IntlSupport();

    // The left currency text fills the run of "c" from its right end; a longer text loses its first characters.
    if (const int first = FindInMask('c'); first >= 0) {
        int last = first;
        while (last + 1 < maxLength_ && efNthMaskChar(last + 1) == 'c') {
            ++last;
        }
        const std::string& text = intl.GetCurrencyLtStr();
        size_t left = text.size();
        // With a run of three, "DM" gives " DM" and "EURO" gives "URO".
        for (int pos = last; pos >= first; --pos) {
            dest[static_cast<size_t>(pos)] = left > 0 ? text[--left] : ' ';
        }
    }
    // The right currency text fills the run of "C" from its left end.
    if (const int first = FindInMask('C'); first >= 0) {
        const std::string& text = intl.GetCurrencyRtStr();
        size_t next = 0;
        for (int pos = first; pos < maxLength_ && efNthMaskChar(pos) == 'C'; ++pos) {
            dest[static_cast<size_t>(pos)] = next < text.size() ? text[next++] : ' ';
        }
    }

    if (pbIsNumber()) {
        std::array<bool, 256> deleted{};
        MergeNumber(dest, source, dotPos, deleted);
        // Removed positions are closed up only after the number is placed, because everything
        // before this works with mask positions as indexes. The result can be shorter than
        // maxLength_.
        std::string closed;
        closed.reserve(dest.size());
        for (size_t pos = 0; pos < dest.size(); ++pos) {
            if (!deleted[pos]) {
                closed.push_back(dest[pos]);
            }
        }
        return closed;
    }
    MergeOther(dest, source);
    return dest;
}

// Places a number's value into the mask.
//
// The filler rule. The integer digits fill the picture and "$" positions from the point (or the field's end)
// leftwards, never into the first run of "$", with a separator at each "," position that has digits on both
// sides. The non-literal positions left over to the left of the digits (the whole "$" run among them) are the
// blanks; going leftwards from the digits, they take first the currency text (its first characters, as many
// as the "$" run is long), then the minus sign, then spaces. So the currency stands next to the digits and
// the minus sign before it, whatever the "$" run's place, and stripping gives the value back: it removes the
// currency text at its first place, which no blank, sign or digit before it can take. When the blanks cannot
// hold both, the minus sign wins and no currency is shown; a value with more digits than the mask has places
// loses its leftmost digits.
//
// A null thousands separator takes its positions out of the text (Deleted marks them); they are the "," that
// lie between digits, which stripping finds again from the text's shortfall.
void TZivPictureMask::MergeNumber(std::string& dest, std::string_view source, int dotPos,
                                  std::array<bool, 256>& deleted) const {
    const TZivIntlSup& intl = owner_.IntlSupport();

    int runFirst = FindInMask('$');
    // Without a '$' run this stays -1, so the tests for positions right of the run hold from
    // position 0 on.
    int runLast = -1;
    std::string currency;
    if (runFirst >= 0) {
        runLast = runFirst;
        while (runLast + 1 < maxLength_ && efNthMaskChar(runLast + 1) == '$') {
            ++runLast;
        }
        currency = intl.GetCurrencyLtStr().substr(0, static_cast<size_t>(runLast - runFirst + 1));
    }

    std::string value;
    for (const char c : source) {
        if (c != ' ') {
            value.push_back(c);
        }
    }
    // Blanks are gone by now, so "- 12" counts as negative. The sign is kept apart because it goes
    // to the left of the currency text later.
    const bool negative = !value.empty() && value.front() == '-';
    if (negative) {
        value.erase(0, 1);
    }
    // The incoming value uses '.', whatever the locale; only the text placed in dest gets
    // DecimalChar.
    const size_t point = value.find('.');
    std::string whole = value.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : value.substr(point + 1);
    // A number without integer digits shows a 0 before its point, with the sign and currency left of it.
    if (whole.empty() && dotPos >= 0) {
        whole = "0";
    }

    if (dotPos >= 0) {
        int pos = dotPos + 1;
        size_t next = 0;
        for (; pos < maxLength_ && !pbIsLiteral(pos); ++pos) {
            // Missing decimals are filled with zeros and surplus ones cut without rounding: in
            // "9.99", "1.5" shows as 1.50 and "1.239" as 1.23.
            dest[static_cast<size_t>(pos)] = next < fraction.size() ? fraction[next++] : '0';
        }
        // Past the fraction's run a number has nothing more to show: literals show themselves and any other
        // position a blank, so that no mask character reads back as part of the value.
        for (; pos < maxLength_; ++pos) {
            if (!pbIsLiteral(pos)) {
                dest[static_cast<size_t>(pos)] = ' ';
            } else if (IsSubstCode(efNthMaskChar(pos))) {
                dest[static_cast<size_t>(pos)] = LiteralChar(pos);
            }
        }
    }

    // A separator needs a digit on its left too: SlotsLeft[pos] counts the places for digits left of pos.
    // Without it, a value with more digits than places would show a separator with no digit before it.
    std::array<int, 256> slotsLeft{};
    // In "$$$,999" the separator at 3 has no digit place to its left, because the '$' run takes no
    // digits. With value 1234 and currency "$" it therefore becomes a blank that takes the
    // currency, giving "   $234".
    for (int pos = 1; pos < maxLength_; ++pos) {
        const int prev = pos - 1;
        const bool slot =
            prev > runLast && !pbIsLiteral(prev) && !(pbIsSemiLiteral(prev) && efNthMaskChar(prev) == ',');
        slotsLeft[static_cast<size_t>(pos)] = slotsLeft[static_cast<size_t>(prev)] + (slot ? 1 : 0);
    }

    std::vector<int> blanks; // right to left
    size_t digits = whole.size();
    // Worked example: "$99,999.99" with -1234.5 and currency "$". Positions 6, 5 and 4 take 4, 3
    // and 2, position 3 the separator and position 2 the 1. Positions 1 and 0 are left as blanks,
    // which take "$" and "-", giving "-$1,234.50".
    for (int pos = dotPos >= 0 ? dotPos : maxLength_ - 1; pos >= 0; --pos) {
        const auto at = static_cast<size_t>(pos);
        const char mc = efNthMaskChar(pos);
        // The point is tested before the literals, because '.' normally carries a literal flag
        // itself and would otherwise keep its mask character instead of DecimalChar.
        if (pos == dotPos) {
            dest[at] = intl.DecimalChar;
        } else if (pbIsLiteral(pos)) {
            // Literals keep what they show (a currency run keeps its text).
            if (IsSubstCode(mc)) {
                dest[at] = LiteralChar(pos);
            }
        } else if (digits > 0 && pos > runLast &&
                   !(pbIsSemiLiteral(pos) && mc == ',' && slotsLeft[static_cast<size_t>(pos)] == 0)) {
            if (pbIsSemiLiteral(pos) && mc == ',') {
                if (intl.CommaChar == '\0') {
                    deleted[at] = true;
                } else {
                    dest[at] = intl.CommaChar;
                }
            } else {
                dest[at] = whole[--digits];
            }
        } else {
            blanks.push_back(pos);
        }
    }
    size_t placeCurrency = currency.size();
    // The currency text is placed whole or not at all, so that stripping can find it again as one
    // piece.
    if (placeCurrency + (negative ? 1 : 0) > blanks.size()) {
        placeCurrency = 0;
    }
    size_t next = 0;
    // The blanks run right to left, so the currency is written from its last character back and
    // reads in the right order.
    for (size_t c = placeCurrency; c > 0; --c) {
        dest[static_cast<size_t>(blanks[next++])] = currency[c - 1];
    }
    if (negative && next < blanks.size()) {
        dest[static_cast<size_t>(blanks[next++])] = '-';
    }
    for (; next < blanks.size(); ++next) {
        dest[static_cast<size_t>(blanks[next])] = ' ';
    }

    // This can happen when the place before the point belongs to the '$' run, which takes no
    // digits, and neither currency nor sign filled it: "$.99" with an empty currency text shows .5
    // as "0.50".
    if (dotPos > 0 && !pbIsLiteral(dotPos - 1) && dest[static_cast<size_t>(dotPos - 1)] == ' ') {
        dest[static_cast<size_t>(dotPos - 1)] = '0';
    }
}

// Places any other value: its characters, case fixed, fill the non-literal positions from the left (or with
// efoRightJustify from the right), spaces the rest.
void TZivPictureMask::MergeOther(std::string& dest, std::string_view source) const {
    const bool realVar = (owner_.SefOptions() & Sef(sefRealVar)) != 0;
    std::string value(source);
    if (realVar && value.size() > static_cast<size_t>(maxLength_) && value.find('.') != std::string::npos) {
        // The loop stops at the point at the latest, so the value cannot run empty: for a field of
        // 4, "1.5000" becomes "1.5" and "2.000" becomes "2.".
        while (value.back() == '0') {
            value.pop_back();
        }
    }
    // The direction decides which end of an overlong value is lost: in three positions "ABCD"
    // shows as "BCD" when right-justified and as "ABC" otherwise.
    if ((owner_.EfOptions() & EfOption(efoRightJustify)) != 0) {
        size_t left = value.size();
        for (int pos = maxLength_ - 1; pos >= 0; --pos) {
            const auto at = static_cast<size_t>(pos);
            if (pbIsLiteral(pos)) {
                dest[at] = LiteralChar(pos);
            } else {
                dest[at] = left > 0 ? efFixCase(efNthMaskChar(pos), value[--left], '\0') : ' ';
            }
        }
    } else {
        size_t next = 0;
        for (int pos = 0; pos < maxLength_; ++pos) {
            const auto at = static_cast<size_t>(pos);
            if (pbIsLiteral(pos)) {
                // A literal uses up no character of the value, so "1234" in "99/99" becomes
                // "12/34".
                dest[at] = LiteralChar(pos);
            } else {
                dest[at] = next < value.size() ? efFixCase(efNthMaskChar(pos), value[next++], '\0') : ' ';
            }
        }
    }
    if (realVar) {
        // This comes last, because the trimming above looks for '.' and not for the locale's
        // character.
        pbFixDecimalPoint(dest);
    }
}

std::string TZivPictureMask::pbStripPicture(std::string_view source) const {
    source = Cut(source);
    const TZivIntlSup& intl = owner_.IntlSupport();
    const int dotPos = FindInMask('.');
    const bool hasSeparators = FindInMask(',') >= 0;

    // The mask position of each character of Source. With a null thousands separator, a merged number lacks
    // the "," positions between its digits: the rightmost ones of the whole part, as many as it is short.
    std::vector<int> positions;
    // A full-length text matches the mask position by position.
    if (source.size() == static_cast<size_t>(maxLength_)) {
        for (int pos = 0; pos < maxLength_; ++pos) {
            positions.push_back(pos);
        }
    } else if (hasSeparators && intl.CommaChar == '\0' && source.size() < static_cast<size_t>(maxLength_)) {
        size_t missing = static_cast<size_t>(maxLength_) - source.size();
        std::array<bool, 256> skipped{};
        // For "999,999" and the six characters "  1234", one position is missing. The separator at
        // 3 is skipped and the text maps to positions 0, 1, 2, 4, 5 and 6.
        for (int pos = (dotPos >= 0 ? dotPos : maxLength_) - 1; pos >= 0 && missing > 0; --pos) {
            if (pbIsSemiLiteral(pos) && efNthMaskChar(pos) == ',') {
                skipped[static_cast<size_t>(pos)] = true;
                --missing;
            }
        }
        // More characters are missing than there are separators, so the text does not fit the
        // mask, and it is returned with nothing stripped.
        if (missing > 0) {
            return std::string(source);
        }
        for (int pos = 0; pos < maxLength_; ++pos) {
            if (!skipped[static_cast<size_t>(pos)]) {
                positions.push_back(pos);
            }
        }
    } else {
        return std::string(source);
    }

    std::string dest;
    for (size_t i = 0; i < positions.size(); ++i) {
        // The point must be kept although it is a literal, or 1.50 would read back as 150.
        // Semi-literal positions stay in as well, since digits may stand there; the steps below
        // remove currency and separators by their text.
        if (!pbIsLiteral(positions[i]) || positions[i] == dotPos) {
            dest.push_back(source[i]);
        }
    }
    if (const int runFirst = FindInMask('$'); runFirst >= 0) {
        int runLength = 0;
        while (runFirst + runLength < maxLength_ && efNthMaskChar(runFirst + runLength) == '$') {
            ++runLength;
        }
        // Only the currency text's own characters go: when it is shorter than the run, the characters after
        // it are digits.
        const std::string currency = intl.GetCurrencyLtStr().substr(0, static_cast<size_t>(runLength));
        // The test for an empty currency matters because searching for an empty string succeeds at
        // position 0.
        if (const size_t at = dest.find(currency); !currency.empty() && at != std::string::npos) {
            dest.erase(at, currency.size());
        }
    }
    // Separators must go before the decimal character is turned into '.'. Where the separator is
    // '.' and the decimal character ',', "1.234,50" becomes "1234,50" and then "1234.50"; in the
    // other order the new point would be erased too.
    if (hasSeparators && intl.CommaChar != '\0') {
        std::erase(dest, intl.CommaChar);
    }
    if (dotPos >= 0) {
        if (const size_t at = dest.find(intl.DecimalChar); at != std::string::npos) {
            dest[at] = '.';
        }
    }
    return dest;
}

// Unlike pbStripPicture this works by the flags alone: currency and separators at semi-literal
// positions stay, and a point flagged as literal goes. "12/34" in "99/99" gives "1234".
std::string TZivPictureMask::pbStripLiterals(std::string_view source) const {
    source = Cut(source);
    std::string dest;
    for (size_t i = 0; i < source.size() && i < static_cast<size_t>(maxLength_); ++i) {
        if (!pbIsLiteral(static_cast<int>(i))) {
            dest.push_back(source[i]);
        }
    }
    return dest;
}

void TZivPictureMask::pbFixDecimalPoint(std::string& s) const {
    if (const size_t at = s.find('.'); at != std::string::npos) {
        s[at] = owner_.IntlSupport().DecimalChar;
    }
}

// --- Editing ------------------------------------------------------------------------------------------------

int TZivPictureMask::efEditBegin() const {
    int pos = 0;
    // The scan stops at the last position, so a mask of literals only still gives a position
    // inside the field.
    while (pos < maxLength_ - 1 && flags_[static_cast<size_t>(pos)] == pflLiteral) {
        ++pos;
    }
    // pbRemoveSemiLits gathers blanks in front for the currency and separators it takes out, and
    // the value's own places begin after them. For "$$9,999" the result is 3, leaving positions 3
    // to 6 for four digits.
    return pos + semiLitCount_;
}

int TZivPictureMask::efEditEnd() const {
    int pos = maxLength_ - 1;
    while (pos > 0 && flags_[static_cast<size_t>(pos)] == pflLiteral) {
        --pos;
    }
    // A field of length 0 gives 0 here, the same as a field with one position, so the result must
    // not be read as a length.
    return std::max(pos, 0);
}

bool TZivPictureMask::efFieldIsEmpty(std::string_view edit) const {
    for (int pos = 0; pos < maxLength_ && static_cast<size_t>(pos) < edit.size(); ++pos) {
        // Semi-literal positions are tested like picture positions, so a currency character shown
        // there counts as content.
        if (!pbIsLiteral(pos) && edit[static_cast<size_t>(pos)] != ' ') {
            return false;
        }
    }
    return true;
}

void TZivPictureMask::pbCalcWidthAndPlaces(int& width, int& places) {
    // The owner's options may have changed since the last build, and the counts below read the
    // flags directly.
    pbInitPictureFlags();
    const int dotPos = FindInMask('.');
    places = 0;
    if (dotPos >= 0) {
        for (int pos = dotPos + 1; pos < maxLength_ && flags_[static_cast<size_t>(pos)] == pflPicture; ++pos) {
            ++places;
        }
    } else {
        places = owner_.DecimalPlaces();
    }
    width = 0;
    int pos = 0;
    while (pos < maxLength_ && flags_[static_cast<size_t>(pos)] != pflPicture) {
        ++pos;
    }
    // Picture positions right of the point are places, not the whole part's width.
    const int wholeEnd = dotPos >= 0 ? dotPos : maxLength_;
    for (; pos < wholeEnd; ++pos) {
        if (flags_[static_cast<size_t>(pos)] == pflPicture) {
            // Separators between the places are passed over without being counted. "$99,999.99"
            // gives 5 whole places, and with 2 decimals and the point the width becomes 8.
            ++width;
        } else if (!(pbIsSemiLiteral(pos) && efNthMaskChar(pos) == ',')) {
            break;
        }
    }
    if (dotPos >= 0 && places != 0) {
        width += places + 1;
    }
}

int TZivPictureMask::pbCalcLength(std::string_view edit) const {
    // For an empty text this is -1, so the loop does not run and the length is 0.
    const int end = std::min(efEditEnd(), static_cast<int>(std::min(edit.size(), size_t{kMaxEditLength})) - 1);
    for (int pos = end; pos >= 0; --pos) {
        if (!pbIsLiteral(pos) && edit[static_cast<size_t>(pos)] != ' ') {
            // Trailing blanks and literals do not count, but literals before the last character
            // do: "12/  " in "99/99" has length 2, "12/3 " has length 4.
            return pos + 1;
        }
    }
    return 0;
}

// Finds the unbroken stretch of non-literal positions around pos, within first..last. The position
// stop ends it even when it carries no literal flag, which keeps the point out; -1 means no stop.
// runFirst and runLast are set only when the result is true.
bool TZivPictureMask::RunBounds(int pos, int first, int last, int stop, int& runFirst, int& runLast) const {
    first = std::max(first, 0);
    last = std::min(last, maxLength_ - 1);
    if (pos < first || pos > last || pos == stop || pbIsLiteral(pos)) {
        return false;
    }
    runFirst = pos;
    while (runFirst - 1 >= first && runFirst - 1 != stop && !pbIsLiteral(runFirst - 1)) {
        --runFirst;
    }
    runLast = pos;
    while (runLast + 1 <= last && runLast + 1 != stop && !pbIsLiteral(runLast + 1)) {
        ++runLast;
    }
    return true;
}

void TZivPictureMask::pbFixNumber(std::string& edit, int dotPos, int first, int last, bool fixWhole,
                                  bool fixFraction) const {
    // Limiting last to the text keeps the indexing below inside edit when the text is shorter than
    // the field.
    last = std::min(last, static_cast<int>(std::min(edit.size(), size_t{kMaxEditLength})) - 1);
    int runFirst = 0;
    int runLast = 0;
    // The whole part is packed to the right of its run: "1 2 " becomes "  12" and an all-blank run
    // gets a 0 at its end. A point at position 0 leaves no whole part, and RunBounds then refuses
    // position -1.
    if (fixWhole && RunBounds(dotPos >= 0 ? dotPos - 1 : last, first, last, dotPos, runFirst, runLast)) {
        std::string kept;
        for (int pos = runFirst; pos <= runLast; ++pos) {
            if (edit[static_cast<size_t>(pos)] != ' ') {
                kept.push_back(edit[static_cast<size_t>(pos)]);
            }
        }
        if (kept.empty()) {
            kept = "0";
        }
        const size_t runLength = static_cast<size_t>(runLast - runFirst + 1);
        // The replacement is exactly as long as the run, so the point and the literals after it
        // stay where they are.
        edit.replace(static_cast<size_t>(runFirst), runLength, std::string(runLength - kept.size(), ' ') + kept);
    }
    // The fraction is packed to the left and filled with zeros, so both " 5" and "5 " become "50".
    if (fixFraction && dotPos >= 0 && RunBounds(dotPos + 1, first, last, dotPos, runFirst, runLast)) {
        std::string kept;
        for (int pos = runFirst; pos <= runLast; ++pos) {
            if (edit[static_cast<size_t>(pos)] != ' ') {
                kept.push_back(edit[static_cast<size_t>(pos)]);
            }
        }
        const size_t runLength = static_cast<size_t>(runLast - runFirst + 1);
        edit.replace(static_cast<size_t>(runFirst), runLength, kept + std::string(runLength - kept.size(), '0'));
    }
}

// Prepares merged text for editing by moving blanks to the front in place of currency and
// separators: "-$1,234.50" becomes "  -1234.50". The length stays the same, so the caret positions
// still match the field.
void TZivPictureMask::pbRemoveSemiLits(std::string& edit) const {
    const TsefOptionSet sef = owner_.SefOptions();
    if (semiLitCount_ == 0) {
        if ((sef & (Sef(sefHexadecimal) | Sef(sefOctal) | Sef(sefBinary))) != 0) {
            // Hexadecimal, octal and binary fields have nothing to take out here, but the option
            // makes pbRestoreSemiLits merge their text anew after the edit.
            owner_.SetSefOptions(sef | Sef(sefFixSemiLits));
        }
        return;
    }
    owner_.SetSefOptions(sef | Sef(sefFixSemiLits));
    if (edit.size() > kMaxEditLength) {
        edit.resize(kMaxEditLength);
    }
    const TZivIntlSup& intl = owner_.IntlSupport();
    // efEditBegin adds semiLitCount_ for the blanks this method is about to create; subtracting it
    // gives the first position after the leading literals, where those blanks go.
    size_t begin = static_cast<size_t>(std::max(efEditBegin() - semiLitCount_, 0));
    if (begin > edit.size()) {
        return;
    }
    // A null separator left its positions out of the merged text: they come back as blanks in front.
    if (intl.CommaChar == '\0' && edit.size() < static_cast<size_t>(maxLength_)) {
        const size_t missing = static_cast<size_t>(maxLength_) - edit.size();
        edit.insert(begin, missing, ' ');
        // begin moves past the inserted blanks, so the next ones go in behind them and the
        // searches below skip them.
        begin += missing;
    }
    if (const int runFirst = FindInMask('$'); runFirst >= 0) {
        int runLength = 0;
        while (runFirst + runLength < maxLength_ && efNthMaskChar(runFirst + runLength) == '$') {
            ++runLength;
        }
        const std::string currency = intl.GetCurrencyLtStr().substr(0, static_cast<size_t>(runLength));
        if (const size_t at = edit.find(currency, begin); !currency.empty() && at != std::string::npos) {
            edit.erase(at, currency.size());
            // Putting back as many blanks as were erased leaves the characters right of the
            // currency where they were.
            edit.insert(begin, currency.size(), ' ');
            begin += currency.size();
        }
    }
    if (FindInMask(',') >= 0 && intl.CommaChar != '\0') {
        const size_t end = static_cast<size_t>(efEditEnd());
        for (size_t pos = begin; pos <= end && pos < edit.size(); ++pos) {
            if (edit[pos] == intl.CommaChar) {
                // Erasing at pos and inserting at begin shifts only the characters between them,
                // which have been checked already. The loop can therefore go on with pos + 1
                // without missing one.
                edit.erase(pos, 1);
                edit.insert(begin, 1, ' ');
                ++begin;
            }
        }
    }
}

// Returns false and leaves the text alone unless sefFixSemiLits is set. The option is cleared
// first, so a second call in a row does nothing.
bool TZivPictureMask::pbRestoreSemiLits(std::string& edit) const {
    const TsefOptionSet sef = owner_.SefOptions();
    if ((sef & Sef(sefFixSemiLits)) == 0) {
        return false;
    }
    owner_.SetSefOptions(sef & ~Sef(sefFixSemiLits));
    std::string value = pbStripPicture(edit);
    // pbStripPicture converts the decimal character only when the mask has a '.', and some texts
    // it returns untouched. pbMergePicture expects '.', so a decimal character still present is
    // converted here.
    if (const size_t at = value.find(owner_.IntlSupport().DecimalChar); at != std::string::npos) {
        value[at] = '.';
    }
    // Merging drops the blanks and sets the value anew: "  -1234.50" shows as "-$1,234.50" again,
    // with separators placed for the digits as they are after the edit.
    edit = pbMergePicture(value);
    return true;
}

} // namespace kx::widgets
