// The date cells of the text exports in the nine report languages, on a machine that has none of their
// locales: LOCPATH points at an empty folder and LC_ALL is "C". The files are written to disk and their
// bytes read back.
#include "ExportDevices.h"

#include "core/base/Language.h"
#include "files/SaveRecord.h"
#include "files/TextExportFactory.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLocales.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>

namespace {

using kx::test::TempDir;
using kx::test::TestCheck;
using kx::test::ThermometerLikeDevice;

class TextExportDatesTest : public testing::Test {
protected:
    TempDir dir_{"text-export-dates"};
    const kx::test::NoLocales noLocales_;
};

// A TAB-separated thermometer report in the language, with the date picture given (empty: the language's
// own short date); answers the file's bytes.
std::string ExportIn(uint16_t language, const char* datePattern, const std::string& path) {
    kx::SaveRecord record{};
    record.size = kx::kSaveRecordSize;
    record.kind = kx::kSaveKindTab;
    record.selection = 2;
    std::strcpy(record.datePattern, datePattern);
    record.language = language;
    // Thursday 5 March 2026, 08:30:15.
    ThermometerLikeDevice device({{21.5, 0, 1, {2026, 3, 4, 5, 8, 30, 15, 0}, "Walk-in", "Chicken", "Ann", {}}});
    std::unique_ptr<kx::FileStream> stream(kx::CreateTextExport(nullptr, record.kind, &record));
    EXPECT_TRUE(stream && stream->Open(path.c_str(), kx::FileStream::kOpenWrite)) << path;
    if (!stream) {
        return {};
    }
    EXPECT_EQ(stream->SaveFromDevice(&device), 1) << path;
    EXPECT_TRUE(stream->Close()) << path;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each language writes the short date in its own order, with its separator and abbreviated month, and the
// full day and month names of a picture, in its code page (1250 Czech and Polish, 932 Japanese, 1252 the
// others).
TEST_F(TextExportDatesTest, EachReportLanguageWritesItsOwnDatesWithoutTheSystemsLocales) {
    const struct {
        uint16_t language;
        const char* shortDate;
        const char* longDate; // "dddd d MMMM yyyy"
    } cases[] = {
        {kx::kLanguageCzech,
         "5.b\xF8"
         "e.2026",
         "\xE8tvrtek 5 b\xF8"
         "ezna 2026"},
        {kx::kLanguageDutch, "5-mrt-2026", "donderdag 5 maart 2026"},
        {kx::kLanguageEnglish, "Mar/5/2026", "Thursday 5 March 2026"},
        {kx::kLanguageFrench, "5/mars/2026", "jeudi 5 mars 2026"},
        {kx::kLanguageGerman, "5.M\xE4r.2026", "Donnerstag 5 M\xE4rz 2026"},
        {kx::kLanguageItalian, "5/mar/2026", "gioved\xEC 5 marzo 2026"},
        {kx::kLanguageJapanese, "2026/3\x8C\x8E/5", "\x96\xD8\x97j\x93\xFA 5 3\x8C\x8E 2026"},
        {kx::kLanguagePolish, "5.mar.2026", "czwartek 5 marca 2026"},
        {kx::kLanguageSpanish, "5/mar/2026", "jueves 5 marzo 2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language);
        const std::string name = std::to_string(c.language);
        const std::string own = ExportIn(c.language, "", dir_.File(name + "-short.txt"));
        EXPECT_NE(own.find(std::string("\r\n") + c.shortDate + "\t08:30:15\t"), std::string::npos) << own;
        const std::string given = ExportIn(c.language, "dddd d MMMM yyyy", dir_.File(name + "-long.txt"));
        EXPECT_NE(given.find(std::string("\r\n") + c.longDate + "\t08:30:15\t"), std::string::npos) << given;
    }
}

} // namespace
