// Picture masks as a form gives them and values as a user or a program gives them: any mask and any value
// merge, strip, edit and tidy without reading or writing outside the field. A well-formed number that fits a
// number mask reads back through the strip, and its stripped value merges into the same text again; one with
// more digits than places merges into a text that the strip and a second merge leave as it is.
//
// Byte 0: bits 0-1 the field's kind (text, numeric, float, hexadecimal), bit 2 right-justified, bits 3-4 the
// decimal character and thousands separator (". ,", ", .", ". none", ", none"), bits 5-6 the currency text
// ("$", "EUR", "kr", none), bit 7 a negative number. Byte 1: the field's length (bit 7 set: the low bits;
// else the mask's length and 0 to 7 more). Bytes 2 and 3: how many integer and fraction digits the number
// asks for. Then the mask up to the first line feed, and the value.
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/entry/ZivPictureMask.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace kx::widgets;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string WithoutSpaces(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c != ' ') {
            result.push_back(c);
        }
    }
    return result;
}

// A number made of the value's bytes as digits that the mask has room for, checked through the strip.
void CheckNumberRoundTrip(TZivPictureMask& mask, const TZivIntlSup& intl, bool negative, uint8_t wantWhole,
                          uint8_t wantFraction, std::string_view digitSource) {
    const int n = mask.MaxLength();
    int dotPos = -1;
    int runFirst = -1;
    for (int pos = 0; pos < n; ++pos) {
        const char mc = mask.efNthMaskChar(pos);
        if (mc == '.' && dotPos < 0) {
            dotPos = pos;
        }
        if (mc == '$' && runFirst < 0) {
            runFirst = pos;
        }
    }
    int runLast = runFirst;
    while (runFirst >= 0 && runLast + 1 < n && mask.efNthMaskChar(runLast + 1) == '$') {
        ++runLast;
    }
    const size_t currency =
        runFirst >= 0 ? std::min(intl.GetCurrencyLtStr().size(), static_cast<size_t>(runLast - runFirst + 1)) : 0;
    // Digit places: the whole part's non-literal positions right of the "$" run, separators aside; the
    // fraction's run of non-literal positions after the point.
    int wholePlaces = 0;
    for (int pos = 0; pos < (dotPos >= 0 ? dotPos : n); ++pos) {
        const bool separator = mask.pbIsSemiLiteral(pos) && mask.efNthMaskChar(pos) == ',';
        if (!mask.pbIsLiteral(pos) && !separator && pos > runLast) {
            ++wholePlaces;
        }
    }
    int fractionPlaces = 0;
    for (int pos = dotPos + 1; dotPos >= 0 && pos < n && !mask.pbIsLiteral(pos); ++pos) {
        ++fractionPlaces;
    }
    // Room for the digits, the currency and the sign among the whole part's places.
    const int room = wholePlaces - static_cast<int>(currency) - (negative ? 1 : 0);
    if (room < 1) {
        return;
    }
    const int wholeDigits = 1 + wantWhole % room;
    const int fractionDigits = wantFraction % (fractionPlaces + 1);
    std::string whole;
    std::string fraction;
    for (int i = 0; i < wholeDigits + fractionDigits; ++i) {
        const auto byte = i < static_cast<int>(digitSource.size()) ? static_cast<uint8_t>(digitSource[i]) : i;
        (i < wholeDigits ? whole : fraction).push_back(static_cast<char>('0' + byte % 10));
    }
    const std::string sign = negative ? "-" : "";
    std::string value = sign + whole;
    std::string expected = sign + whole;
    if (dotPos >= 0) {
        if (!fraction.empty()) {
            value += "." + fraction;
        }
        expected += "." + fraction + std::string(static_cast<size_t>(fractionPlaces - fractionDigits), '0');
    }
    const std::string merged = mask.pbMergePicture(value);
    const std::string stripped = mask.pbStripPicture(merged);
    Check(WithoutSpaces(stripped) == expected);
    Check(mask.pbMergePicture(stripped) == merged);

    // More digits than places: the leftmost are lost, but what is shown still reads back to the same text.
    const std::string tooLong = sign + std::string(static_cast<size_t>(wholePlaces + 1 + wantWhole % 3), '9') + whole;
    const std::string cut = mask.pbMergePicture(tooLong);
    Check(mask.pbMergePicture(mask.pbStripPicture(cut)) == cut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    static TZivIntlSup intl;
    static const TZivUserData userData;
    static constexpr TsefOptionSet kKinds[4] = {0, Sef(sefNumeric), Sef(sefRealVar), Sef(sefHexadecimal)};
    static constexpr char kSeparators[4][2] = {{'.', ','}, {',', '.'}, {'.', '\0'}, {',', '\0'}};
    static const char* const kCurrencies[4] = {"$", "EUR", "kr", ""};

    const uint8_t options = data[0];
    intl.DecimalChar = kSeparators[(options >> 3) & 3][0];
    intl.CommaChar = kSeparators[(options >> 3) & 3][1];
    intl.SetCurrencyLtStr(kCurrencies[(options >> 5) & 3]);
    intl.SetCurrencyRtStr(kCurrencies[(options >> 5) & 3]);

    const std::string_view rest(reinterpret_cast<const char*>(data + 4), size - 4);
    const size_t lineEnd = rest.find('\n');
    const std::string_view maskText = rest.substr(0, lineEnd);
    const std::string_view value = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 1);

    TPictureFieldState state;
    state.intlSupport = &intl;
    state.userData = &userData;
    state.sefOptions = kSefDefOptions | kKinds[options & 3];
    TZivPictureMask mask(state);
    if (!mask.ChangeMask(maskText, TZivFieldClass::fcPicture, false)) {
        return 0;
    }
    if ((options & 4) != 0) {
        state.options |= EfOption(efoRightJustify);
    }
    const int length = (data[1] & 0x80) != 0 ? data[1] & 0x7F : static_cast<int>(mask.Mask().size()) + (data[1] & 7);
    mask.SetMaxLength(length);
    const int n = mask.MaxLength();

    // Any value: the results stay within the field.
    const std::string merged = mask.pbMergePicture(value);
    Check(merged.size() <= static_cast<size_t>(n));
    Check(merged.size() == static_cast<size_t>(n) || intl.CommaChar == '\0');
    Check(mask.pbStripPicture(merged).size() <= static_cast<size_t>(n));
    Check(mask.pbStripPicture(value).size() <= kMaxEditLength);
    Check(mask.pbStripLiterals(value).size() <= static_cast<size_t>(n));
    Check(mask.pbCalcLength(merged) <= n);
    (void)mask.efFieldIsEmpty(merged);
    int width = 0;
    int places = 0;
    mask.pbCalcWidthAndPlaces(width, places);
    Check(width >= 0 && width <= n + 1);

    std::string edit = merged;
    mask.pbRemoveSemiLits(edit);
    Check(edit.size() <= kMaxEditLength);
    const int dotPos = static_cast<int>(std::min<size_t>(mask.Mask().find('.'), static_cast<size_t>(n)));
    mask.pbFixNumber(edit, dotPos < n ? dotPos : -1, mask.efEditBegin() - mask.SemiLiteralCount(), mask.efEditEnd(),
                     true, true);
    mask.pbRestoreSemiLits(edit);
    Check(edit.size() <= static_cast<size_t>(n));

    for (int pos = 0; pos < n && static_cast<size_t>(pos) < value.size(); ++pos) {
        char ch = value[static_cast<size_t>(pos)];
        (void)mask.efCharOK(mask.efNthMaskChar(pos), ch, pos > 0 ? value[static_cast<size_t>(pos) - 1] : '\0', true);
    }

    if (mask.pbIsNumber()) {
        CheckNumberRoundTrip(mask, intl, (options & 0x80) != 0, data[2], data[3], value);
    }
    return 0;
}
