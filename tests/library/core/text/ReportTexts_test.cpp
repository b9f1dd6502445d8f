/*
 * Checks the numbered report texts of each supported language, the code page each table is written
 * in, and the copying of a text into a caller's buffer. Single texts are compared byte for byte
 * or, through a conversion to UTF-8, with readable samples. One test then walks through all tables
 * and holds them against English, so that a translation cannot change what the code using the
 * texts relies on.
 */
#include "core/base/Language.h"
#include "core/text/ReportTexts.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kx {
namespace {

// Converts from the code page that belongs to the language. Bytes that are not valid there come
// back as a marker text, which the callers compare against.
std::string Utf8(uint32_t n, uint16_t language) {
    return platform::ConvertText(GetLanguageString(n, language), ReportTextCodePage(language), platform::kCodePageUtf8)
        .value_or("<not convertible>");
}

// The conversions of a printf format, in order: from each '%' up to its conversion letter.
std::vector<std::string> Conversions(const char* format) {
    std::vector<std::string> found;
    for (const char* at = std::strchr(format, '%'); at != nullptr; at = std::strchr(at, '%')) {
        // The 2 stands for the '%' and the conversion letter. In "%.*f" two characters lie between
        // them, so the length is 4. With '%' in the set, "%%" is taken as one conversion of length
        // 2. Each '%' needs one of these letters after it.
        const size_t length = std::strcspn(at + 1, "diouxXfFeEgGcsp%") + 2;
        found.emplace_back(at, length);
        // Steps past the whole conversion, so that the second '%' of "%%" does not start another.
        at += length;
    }
    return found;
}

TEST(ReportTexts, EnglishTableHoldsTheTextsExactly) {
    EXPECT_STREQ(GetLanguageString(81, kLanguageEnglish), " to ");
    // The literal is split because 'C' is a hex digit and would be read as part of the escape.
    EXPECT_STREQ(GetLanguageString(39, kLanguageEnglish), "\xB0"
                                                          "C");
    EXPECT_STREQ(GetLanguageString(100, kLanguageEnglish), "%s from %.*f to %.*f %s");
    EXPECT_STREQ(GetLanguageString(126, kLanguageEnglish), "Add digital signature failed");
    EXPECT_STREQ(GetLanguageString(84, kLanguageEnglish), "");
    EXPECT_STREQ(GetLanguageString(1, 3), "Internal") << "a language outside the nine reads English";
    EXPECT_STREQ(GetLanguageString(1, 0), "Internal");
    // Numbers start at 1. Those on either side of the texts, 0 and 127, give an empty string and
    // not null, just as text 84 does, which is empty on purpose in every language.
    EXPECT_STREQ(GetLanguageString(0, kLanguageEnglish), "");
    EXPECT_STREQ(GetLanguageString(127, kLanguageEnglish), "");
}

TEST(ReportTexts, TranslatedTablesAreInTheirCodePages) {
    EXPECT_STREQ(GetLanguageString(39, kLanguageJapanese), "\x81\x8E");
    const struct {
        uint16_t language;
        uint32_t n;
        const char* utf8;
    } samples[] = {
        {kLanguageCzech, 1, "Vnitřní"},
        {kLanguageCzech, 113, "Čas"},
        {kLanguagePolish, 3, "Wilgotność"},
        {kLanguagePolish, 94, "dzień"},
        {kLanguageGerman, 96, "Höchstwert"},
        {kLanguageFrench, 52, "Échantillonnage"},
        {kLanguageSpanish, 17, "Batería"},
        {kLanguageItalian, 3, "Umidità"},
        {kLanguageDutch, 119, "Corrigerende actie"},
        {kLanguageJapanese, 1, "内部"},
        {kLanguageJapanese, 40, "°F"},
        {kLanguageJapanese, 81, " ～ "},
    };
    // The samples are compared in UTF-8, so a table saved in the wrong code page shows up as other
    // characters or as the marker text.
    for (const auto& sample : samples) {
        EXPECT_EQ(Utf8(sample.n, sample.language), sample.utf8)
            << "language " << sample.language << " text " << sample.n;
    }
}

TEST(ReportTexts, EveryTableIsCompleteAndConsistent) {
    for (uint16_t language : kSupportedLanguages) {
        SCOPED_TRACE(testing::Message() << "language " << language);
        unsigned translated = 0;
        for (uint32_t n = 1; n <= kReportTextCount; ++n) {
            const char* text = GetLanguageString(n, language);
            // Must be an ASSERT: the strcmp below cannot take a null pointer.
            ASSERT_NE(text, nullptr);
            EXPECT_NE(Utf8(n, language), "<not convertible>") << "text " << n;
            translated += std::strcmp(text, GetLanguageString(n, kLanguageEnglish)) != 0 ? 1 : 0;
        }
        if (language != kLanguageEnglish) {
            // Some texts, such as "pH" and the empty text 84, read the same in every language, so
            // a full count cannot be asked for.
            EXPECT_GT(translated, 80u) << "a table that is mostly English";
        }
        // Format strings take the same arguments in the same order in every language.
        for (uint32_t n : {100u, 102u, 117u}) {
            // printf takes its arguments by position, so a translation that swaps or changes a
            // conversion would read the wrong argument. Text 100 gives "%s", "%.*f", "%.*f", "%s",
            // where each "%.*f" takes two arguments, the precision and the value.
            EXPECT_EQ(Conversions(GetLanguageString(n, language)), Conversions(GetLanguageString(n, kLanguageEnglish)))
                << "text " << n;
        }
        // Blanks that join texts in a line stay where they are.
        const std::string to = GetLanguageString(81, language);
        // The size is tested first, so front and back are not called on an empty string; more than
        // 2 also demands a word between the blanks.
        EXPECT_TRUE(to.size() > 2 && to.front() == ' ' && to.back() == ' ') << to;
        EXPECT_EQ(GetLanguageString(101, language)[0], ' ');
        if (language != kLanguageJapanese) { // there the ideographic comma ends the text
            EXPECT_EQ(std::string(GetLanguageString(85, language)).back(), ' ');
        }
        EXPECT_STREQ(GetLanguageString(84, language), "");
        // Unit symbols.
        EXPECT_STREQ(GetLanguageString(42, language), "pH");
        EXPECT_STREQ(GetLanguageString(43, language), "K");
        // Japanese writes the degree and its letter as a double-byte sign of code page 932, so the
        // single-byte form is not expected there.
        if (language != kLanguageJapanese) {
            EXPECT_STREQ(GetLanguageString(39, language), "\xB0"
                                                          "C");
            EXPECT_STREQ(GetLanguageString(40, language), "\xB0"
                                                          "F");
        }
        const bool ownHumidity = language == kLanguageDutch || language == kLanguageGerman ||
                                 language == kLanguagePolish || language == kLanguageSpanish;
        // The comparison works both ways: the four languages named must have a text of their own,
        // and the others must keep "%RH".
        EXPECT_EQ(std::strcmp(GetLanguageString(41, language), "%RH") != 0, ownHumidity);
    }
}

TEST(ReportTexts, CodePagesByLanguage) {
    EXPECT_EQ(ReportTextCodePage(kLanguageCzech), 1250u);
    EXPECT_EQ(ReportTextCodePage(kLanguagePolish), 1250u);
    EXPECT_EQ(ReportTextCodePage(kLanguageJapanese), 932u);
    EXPECT_EQ(ReportTextCodePage(kLanguageGerman), 1252u);
    // An unsupported language gets the code page that fits the English texts it is given.
    EXPECT_EQ(ReportTextCodePage(3), 1252u);
}

TEST(ReportTexts, CopyLocalizedNameCutsWholeCharacters) {
    char buffer[16];
    EXPECT_EQ(CopyLocalizedName(81, buffer, sizeof buffer, kLanguageEnglish), 4u);
    EXPECT_STREQ(buffer, " to ");
    // The 8 characters and the NUL fill the 9 bytes exactly, so nothing is cut. The returned
    // length leaves out the NUL.
    EXPECT_EQ(CopyLocalizedName(59, buffer, 9, kLanguageEnglish), 8u);
    EXPECT_STREQ(buffer, "Internal");

    // "内部" is two double-byte characters: a buffer of 4 holds the first only.
    EXPECT_EQ(CopyLocalizedName(1, buffer, 4, kLanguageJapanese), 2u);
    EXPECT_STREQ(buffer, "\x93\xE0");
    // One byte is left beside the NUL, only half of the first character, so the result is empty.
    EXPECT_EQ(CopyLocalizedName(1, buffer, 2, kLanguageJapanese), 0u);
    EXPECT_STREQ(buffer, "");

    // The current language is shared with the other tests, so it is saved here and put back before
    // the result is checked.
    const uint16_t saved = GetCurrentLanguage();
    SetCurrentLanguage(kLanguageGerman);
    CopyLocalizedName(74, buffer, sizeof buffer, 0);
    SetCurrentLanguage(saved);
    EXPECT_STREQ(buffer, "Datum") << "language 0 is the current language";

    EXPECT_EQ(CopyLocalizedName(1, nullptr, 10, kLanguageEnglish), 0u);
    buffer[0] = 'x';
    EXPECT_EQ(CopyLocalizedName(1, buffer, 0, kLanguageEnglish), 0u);
    // With size 0 there is no room even for the NUL, so the buffer must stay untouched.
    EXPECT_EQ(buffer[0], 'x');
}

} // namespace
} // namespace kx
