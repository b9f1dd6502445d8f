// The text exports of the thermometer's checks, written to real files and read back by other programs:
// Python's csv module reads the comma and TAB files, LibreOffice converts the SYLK, comma and TAB files in a
// UTF-8 locale, and the formatted file is cut into columns by the widths its rules give. The device is a
// small one of the test tree that answers the readings group with KxReadingRecordEx records, texts with
// quotes, commas, semicolons, line breaks and accents among them. Every file is in one encoding: UTF-8, or
// UTF-16 for the kinds that ask for it.
#include "ExportDevices.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/base/Language.h"
#include "core/text/ReportTexts.h"
#include "files/DelimitedTextExport.h"
#include "files/FormattedTextExport.h"
#include "files/SaveRecord.h"
#include "files/SylkExport.h"
#include "files/TextExportFactory.h"
#include "platform/CodePage.h"
#include "platform/DatePicture.h"
#include "platform/LastError.h"
#include "platform/SettingsStore.h"
#include "platform/WallClock.h"
#include "tests/library/files/ReadTable.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLocales.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <iterator>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using kx::test::LoggerLikeDevice;
using kx::test::TableCells;
using kx::test::TempDir;
using kx::test::TestChannel;
using kx::test::TestCheck;
using kx::test::ThermometerLikeDevice;
using Rows = std::vector<std::vector<std::string>>;

// Texts as the thermometer keeps them: 8-bit, code page 1252.
std::vector<TestCheck> Checks() {
    return {
        {21.5, 0, 1, {2026, 3, 4, 5, 8, 30, 15, 0}, "Walk-in \"cold\" room", "Chicken, raw", "Zo\xEB", std::nullopt},
        {80.04,
         2,
         1,
         {2026, 3, 4, 5, 12, 0, 0, 0},
         "Kitchen; line 2",
         "Cr\xE8me br\xFBl\xE9"
         "e",
         "Jos\xE9",
         std::string("Re-heat;\r\nthen \"check\" again")},
        {-3.0,
         8,
         1,
         {2026, 12, 4, 31, 23, 59, 59, 0},
         "Freezer",
         "Peas",
         "J\xFCrgen",
         std::string("Moved, \"quickly\"")},
    };
}

kx::SaveRecord Record(uint32_t kind) {
    kx::SaveRecord record{};
    record.size = kx::kSaveRecordSize;
    record.kind = kind;
    record.selection = 2;
    std::strcpy(record.datePattern, "d-MMM-yyyy");
    std::strcpy(record.timePattern, "HH:mm:ss");
    record.language = 9;
    return record;
}

std::string Utf8(const std::string& cp1252) {
    return kx::platform::ConvertText(cp1252, 1252, kx::platform::kCodePageUtf8).value_or("?");
}

// The cells of the thermometer report as a reader sees them, UTF-8; line breaks in texts as the format
// keeps them (comma files keep them, TAB files turn them into blanks).
Rows Expected(bool tabFile) {
    Rows rows = {{"Date", "Time", "Product", "Process/Location", "User",
                  "(\xC2\xB0"
                  "C) Temperature",
                  "OK ?", "Corrective Action"}};
    const char* dates[] = {"5-Mar-2026", "5-Mar-2026", "31-Dec-2026"};
    const char* times[] = {"08:30:15", "12:00:00", "23:59:59"};
    const char* values[] = {"21.5", "80.0", "-3.0"};
    const char* status[] = {"Ok", "High", "Low"};
    const std::vector<TestCheck> checks = Checks();
    for (size_t i = 0; i < checks.size(); ++i) {
        std::string action = checks[i].correctiveAction.value_or("");
        if (tabFile) {
            action = kx::FormattedTextExport::CellText(action);
        }
        rows.push_back({dates[i], times[i], Utf8(checks[i].product), Utf8(checks[i].process), Utf8(checks[i].user),
                        values[i], status[i], Utf8(action)});
    }
    return rows;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Exports the device's data in the kind into the path; answers what SaveFromDevice answered (-1 when the
// file could not be opened).
int Export(kx::DeviceBase& device, const kx::SaveRecord& record, const std::string& path) {
    std::unique_ptr<kx::FileStream> stream(kx::CreateTextExport(nullptr, record.kind & kx::kSaveKindMask, &record));
    if (!stream || !stream->Open(path.c_str(), kx::FileStream::kOpenWrite)) {
        return -1;
    }
    const int saved = stream->SaveFromDevice(&device);
    return stream->Close() ? saved : 0;
}

std::string Export(const kx::SaveRecord& record, const std::string& path) {
    ThermometerLikeDevice device(Checks());
    EXPECT_EQ(Export(device, record, path), 1) << path;
    return ReadFile(path);
}

// A type 3 logger: two enabled channels and a disabled one, five readings ten minutes apart from
// 23:40 on 5 March 2026, so that the readings run into the next day.
LoggerLikeDevice Logger() {
    return LoggerLikeDevice({{"Air", 1, true, 2.0, 8.0, {3.0, 9.5, 10.2, 1.0, 5.0}},
                             {"Probe", 0, true, 0.0, 30.0, {20, 21, 22, 23, 24}},
                             {"Spare", 1, false, 0.0, 1.0, {0, 0, 0, 0, 0}}},
                            600, {2026, 3, 4, 5, 23, 40, 0, 0});
}

std::string ExportLogger(const kx::SaveRecord& record, const std::string& path) {
    LoggerLikeDevice device = Logger();
    EXPECT_EQ(Export(device, record, path), 1) << path;
    return ReadFile(path);
}

// Runs a program and answers its exit status; its output goes to the test's log.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    kx::test::ChildProgram child(program, arguments);
    if (!child.Started()) {
        return -1;
    }
    for (std::string line = child.OutputLine(); !line.empty(); line = child.OutputLine()) {
    }
    const std::string errors = child.Errors();
    const int status = child.Wait();
    if (status != 0) {
        ADD_FAILURE() << program << " failed (" << status << "): " << errors;
    }
    return status;
}

// A delimited file read by Python's csv module.
Rows ReadWithPython(const std::string& path, const std::string& encoding, bool tab) {
    const std::string out = path + ".cells";
    RunProgram("/usr/bin/env", {"python3", std::string(KX_SOURCE_DIR) + "/tests/library/files/read_table.py", path,
                                encoding, tab ? "tab" : "comma", out});
    return TableCells(ReadFile(out));
}

// Compares rows cell by cell; date and time columns only when the platform writes them.
void ExpectRows(const Rows& actual, const Rows& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(actual[r].size(), expected[r].size()) << what << " row " << r;
        for (size_t c = 0; c < expected[r].size(); ++c) {
            EXPECT_EQ(actual[r][c], expected[r][c]) << what << " row " << r << " column " << c;
        }
    }
}

class TextExportTest : public testing::Test {
protected:
    TempDir dir_{"text-export"};
};

// --- the record and the kinds ---

TEST_F(TextExportTest, TheSaveRecordIsReadFieldByFieldAndALongerRecordGivesItsFirst148Bytes) {
    std::vector<uint8_t> bytes(200, 0xEE);
    kx::platform::StoreLE32(bytes.data(), 200);
    kx::platform::StoreLE32(bytes.data() + 4, 0x1002);
    kx::platform::StoreLE32(bytes.data() + 8, static_cast<uint32_t>(-60));
    kx::platform::StoreLE32(bytes.data() + 12, 2);
    std::memcpy(bytes.data() + 16, "d/MMM/yyyy", 11);
    std::memcpy(bytes.data() + 80, "HH:mm", 6);
    kx::platform::StoreLE16(bytes.data() + 144, 2);
    kx::platform::StoreLE16(bytes.data() + 146, 7);
    kx::DelimitedTextExport stream(nullptr, bytes.data(), ',', 0);
    const kx::SaveRecord& record = stream.Record();
    EXPECT_EQ(record.size, 148u);
    EXPECT_EQ(record.kind, 0x1002u);
    EXPECT_EQ(record.bias, -60);
    EXPECT_EQ(record.selection, 2u);
    EXPECT_STREQ(record.datePattern, "d/MMM/yyyy");
    EXPECT_STREQ(record.timePattern, "HH:mm");
    EXPECT_EQ(record.scale, 2);
    EXPECT_EQ(record.language, 7);
    EXPECT_EQ(stream.ReportLanguage(), 7);
}

TEST_F(TextExportTest, EachKindMakesItsWriterWithItsSections) {
    struct Case {
        uint32_t kind;
        uint32_t classKind;
        uint16_t sections;
    };
    const Case cases[] = {
        {2, 5, 0xFFFF}, {3, 3, 0xFFFF}, {4, 4, 0xFFFF}, {5, 5, 0xFFFF},  {6, 5, 0xFFFE},
        {7, 5, 0xFFFD}, {8, 4, 0xFFF2}, {9, 4, 0xFFF1}, {10, 5, 0xFFFE}, {11, 5, 0xFFFD},
    };
    for (const Case& c : cases) {
        const kx::SaveRecord record = Record(c.kind);
        std::unique_ptr<kx::FileStream> stream(kx::CreateTextExport(nullptr, c.kind, &record));
        ASSERT_NE(stream, nullptr) << c.kind;
        EXPECT_EQ(stream->GetKind(), c.classKind) << c.kind;
        EXPECT_EQ(stream->SectionMask(), c.sections) << c.kind;
    }
    for (const uint32_t kind : {0u, 1u, 12u, 0x1002u}) {
        EXPECT_EQ(kx::CreateTextExport(nullptr, kind, nullptr), nullptr) << kind;
    }
}

// --- read back by other programs ---

TEST_F(TextExportTest, PythonReadsTheCommaAndTabFilesCellForCell) {
    struct Case {
        uint32_t kind;
        bool tab;
    };
    const Case cases[] = {{2, false}, {6, false}, {7, false}, {5, true}, {10, true}, {11, true}};
    for (const Case& c : cases) {
        for (const uint32_t wide : {0u, uint32_t{kx::kSaveKindUtf16}}) {
            const std::string path = dir_.File("checks-" + std::to_string(c.kind | wide) + ".txt");
            const std::string bytes = Export(Record(c.kind | wide), path);
            // Each starts with the byte-order mark of its encoding.
            EXPECT_EQ(bytes.rfind(wide ? "\xFF\xFE" : "\xEF\xBB\xBF", 0), 0u) << path;
            ExpectRows(ReadWithPython(path, wide ? "utf-16" : "utf-8-sig", c.tab), Expected(c.tab), path);
        }
    }
}

TEST_F(TextExportTest, CommaCellsAreQuotedWithTheirQuotesDoubledAndTabCellsNeverQuoted) {
    const std::string comma = Export(Record(2), dir_.File("comma.csv"));
    EXPECT_NE(comma.find("\"Walk-in \"\"cold\"\" room\",\"Zo\xC3\xAB\",\"21.5\",\"Ok\",\"\"\r\n"), std::string::npos);
    EXPECT_NE(comma.find("\"Re-heat;\r\nthen \"\"check\"\" again\"\r\n"), std::string::npos);
    const std::string tab = Export(Record(5), dir_.File("tab.txt"));
    EXPECT_NE(tab.find("\tWalk-in \"cold\" room\tZo\xC3\xAB\t21.5\tOk\t\r\n"), std::string::npos);
    EXPECT_NE(tab.find("\tRe-heat; then \"check\" again\r\n"), std::string::npos);
    EXPECT_EQ(tab.find("\"\""), std::string::npos);
}

TEST_F(TextExportTest, Utf16TabFilesHaveAByteOrderMarkWideSeparatorsAndLineEnds) {
    const std::string bytes = Export(Record(0x1005), dir_.File("wide.txt"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE"
                                              "D\0a",
                                              6));
    EXPECT_NE(bytes.find(std::string("e\0\t\0T\0i\0m\0e\0", 12)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("n\0\r\0\n\0", 6)), std::string::npos);
    // The only quotes are the text's own: the first one written opens "cold".
    const size_t cold = bytes.find(std::string("\"\0c\0o\0l\0d\0", 10));
    ASSERT_NE(cold, std::string::npos);
    EXPECT_EQ(bytes.find(std::string("\"\0", 2)), cold);
}

// LibreOffice run as on a Linux desktop, in a UTF-8 locale (C.UTF-8 is always there), over files of the
// folder: each is converted to comma-separated UTF-8 into `out`, its cells as shown or as their values. A
// double-click gives no import options; a spreadsheet's text import, seeing a file's UTF-8 byte-order mark,
// takes UTF-8 and the separator, which importOptions then name.
void ConvertWithLibreOffice(const TempDir& dir, const std::vector<std::string>& files, const std::string& importOptions,
                            bool asShown, const std::string& out) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        FAIL() << "soffice is not installed: LibreOffice comes with the Debian package libreoffice-calc-nogui "
                  "(bash scripts/ensure-packages.sh installs it)";
    }
    std::string command = "cd '" + dir.Path() + "' && LC_ALL=C.UTF-8 soffice --headless ";
    if (!importOptions.empty()) {
        command += "--infilter='Text - txt - csv (StarCalc):" + importOptions + "' ";
    }
    command += "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true," +
               std::string(asShown ? "true" : "false") + "' --outdir '" + out + "' -env:UserInstallation=file://" +
               dir.File("profile");
    for (const std::string& name : files) {
        command += " '" + name + "'";
    }
    const std::string log = out + ".log";
    command += " >'" + log + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(log);
    for (const std::string& name : files) {
        const std::string converted = out + "/" + name.substr(0, name.rfind('.')) + ".csv";
        ASSERT_EQ(access(converted.c_str(), R_OK), 0) << name << " was not read:\n" << ReadFile(log);
    }
}

// The cells of the thermometer report as a spreadsheet shows them: a cell breaks its lines with LF alone.
Rows ExpectedInASpreadsheet(bool tabFile) {
    Rows expected = Expected(tabFile);
    for (std::vector<std::string>& row : expected) {
        for (std::string& cell : row) {
            for (size_t at = cell.find("\r\n"); at != std::string::npos; at = cell.find("\r\n", at)) {
                cell.erase(at, 1);
            }
        }
    }
    return expected;
}

// A converted thermometer report against the data; temperatures as numbers.
void ExpectSpreadsheetCells(const std::string& converted, const Rows& expected) {
    const Rows rows = ReadWithPython(converted, "utf-8", false);
    ASSERT_EQ(rows.size(), expected.size()) << converted;
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), 8u) << converted << " row " << r;
        for (size_t c = 0; c < 8; ++c) {
            const std::string where = converted + " row " + std::to_string(r) + " column " + std::to_string(c);
            if (r > 0 && c == 5) {
                EXPECT_NEAR(std::stod(rows[r][c]), std::stod(expected[r][c]), 1e-9) << where;
            } else {
                EXPECT_EQ(rows[r][c], expected[r][c]) << where;
            }
        }
    }
}

// The logger's readings table: reading 3 at 00:00 on 6 March, shown as a date and a time.
void ExpectLoggerTable(const std::string& converted, bool byDate, bool closing) {
    const Rows rows = ReadWithPython(converted, "utf-8", false);
    size_t table = 0;
    while (table < rows.size() && rows[table].at(0) != (byDate ? "Date" : "Reading")) {
        ++table;
    }
    ASSERT_LT(table + 5, rows.size()) << converted;
    EXPECT_EQ(byDate, table == 0) << converted << ": the readings by date have no header block";
    const std::vector<std::string>& third = rows[table + 3];
    const size_t date = byDate ? 0 : 2;
    if (!byDate) {
        EXPECT_EQ(third[0], "3") << converted;
        EXPECT_EQ(third[1], "20") << converted;
    }
    EXPECT_EQ(third[date], "6-Mar-2026") << converted;
    EXPECT_EQ(third[date + 1], "00:00:00") << converted;
    EXPECT_NEAR(std::stod(third[date + 2]), 10.2, 1e-9) << converted;
    EXPECT_NEAR(std::stod(third[date + 3]), 22, 1e-9) << converted;
    EXPECT_EQ(rows.back().at(0) == "Probe", closing) << converted;
}

// The SYLK files opened as a double-click opens them: texts with accents and the degree sign arrive whole,
// and dates and times show as dates and times (the cells hold the day numbers and fractions).
TEST_F(TextExportTest, LibreOfficeReadsTheSylkFilesWithoutImportOptions) {
    std::vector<std::string> files;
    for (const uint32_t kind : {4u, 0x1004u}) {
        files.push_back("lo-" + std::to_string(kind) + ".slk");
        Export(Record(kind), dir_.File(files.back()));
    }
    // The logger report: the whole report, and its table alone by date.
    for (const uint32_t kind : {4u, 9u}) {
        files.push_back("logger-" + std::to_string(kind) + ".slk");
        ExportLogger(Record(kind), dir_.File(files.back()));
    }
    const std::string out = dir_.File("converted-sylk");
    ASSERT_NO_FATAL_FAILURE(ConvertWithLibreOffice(dir_, files, "", true, out));
    ExpectSpreadsheetCells(out + "/lo-4.csv", ExpectedInASpreadsheet(false));
    ExpectSpreadsheetCells(out + "/lo-4100.csv", ExpectedInASpreadsheet(false));
    ExpectLoggerTable(out + "/logger-4.csv", false, true);
    ExpectLoggerTable(out + "/logger-9.csv", true, false);
}

// The comma and TAB files through the text import, which takes the encoding their byte-order mark names
// (quoted cells kept as the texts they are, so that dates compare as written).
TEST_F(TextExportTest, LibreOfficeReadsTheCommaAndTabFiles) {
    Export(Record(2), dir_.File("lo-2.csv"));
    ExportLogger(Record(2), dir_.File("logger-2.csv"));
    const std::string comma = dir_.File("converted-comma");
    ASSERT_NO_FATAL_FAILURE(
        ConvertWithLibreOffice(dir_, {"lo-2.csv", "logger-2.csv"}, "44,34,76,1,,0,true", false, comma));
    ExpectSpreadsheetCells(comma + "/lo-2.csv", ExpectedInASpreadsheet(false));
    ExpectLoggerTable(comma + "/logger-2.csv", false, true);

    Export(Record(5), dir_.File("lo-tab.txt"));
    const std::string tab = dir_.File("converted-tab");
    ASSERT_NO_FATAL_FAILURE(ConvertWithLibreOffice(dir_, {"lo-tab.txt"}, "9,,76,1", false, tab));
    const Rows rows = ReadWithPython(tab + "/lo-tab.csv", "utf-8", false);
    const Rows expected = Expected(true);
    const std::vector<TestCheck> checks = Checks();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), expected[r].size()) << "row " << r;
        for (size_t c = 0; c < rows[r].size(); ++c) {
            // Unquoted, the date and time cells are taken as a date and a time, which LibreOffice then
            // shows in its own way: the same moment.
            char moment[32];
            if (r > 0 && c < 2) {
                const KxDateTime& t = checks[r - 1].time;
                if (c == 0) {
                    std::snprintf(moment, sizeof moment, "%02u/%02u/%04u", t.month, t.day, t.year);
                } else {
                    std::snprintf(moment, sizeof moment, "%02u:%02u:%02u %s", (t.hour + 11) % 12 + 1, t.minute,
                                  t.second, t.hour < 12 ? "AM" : "PM");
                }
                EXPECT_EQ(rows[r][c], moment) << "row " << r << " column " << c;
            } else if (r > 0 && c == 5) {
                EXPECT_NEAR(std::stod(rows[r][c]), std::stod(expected[r][c]), 1e-9) << "row " << r;
            } else {
                EXPECT_EQ(rows[r][c], expected[r][c]) << "row " << r << " column " << c;
            }
        }
    }
}

TEST_F(TextExportTest, TheFormattedFileReadsBackByTheColumnWidths) {
    for (const uint32_t wide : {0u, uint32_t{kx::kSaveKindUtf16}}) {
        const std::string path = dir_.File("formatted-" + std::to_string(wide) + ".txt");
        std::string bytes = Export(Record(3 | wide), path);
        if (wide != 0) {
            ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
            // The 8-bit length pads each cell: composed again, the columns line up as in the 8-bit file.
            const std::string composed = path + ".composed";
            RunProgram("/usr/bin/env", {"python3", std::string(KX_SOURCE_DIR) + "/tests/library/files/read_table.py",
                                        path, "utf-16", "raw", composed});
            bytes = ReadFile(composed);
        }
        // Every text is in the report's one encoding, whose characters each take a column: read in code page
        // 1252, which holds them all, each is one byte again.
        ASSERT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << path;
        bytes = kx::platform::ConvertText(bytes, kx::platform::kCodePageUtf8, 1252).value_or("");
        ASSERT_FALSE(bytes.empty()) << path << " is not UTF-8";
        // d-MMM-yyyy: 10 letters and 1 for a one-digit day; then the longest texts and headings; the
        // temperature at least 8; the status at least "High"; the last column its heading.
        const std::vector<size_t> widths = {11, 8, 12, 19, 6, 16, 4, 17};
        const Rows expected = Expected(true);
        std::istringstream lines(bytes);
        std::string line;
        for (size_t r = 0; r < expected.size(); ++r) {
            ASSERT_TRUE(std::getline(lines, line)) << path;
            ASSERT_TRUE(line.ends_with("\r")) << path;
            line.pop_back();
            size_t at = 0;
            for (size_t c = 0; c < expected[r].size(); ++c) {
                const std::string want = kx::FormattedTextExport::CellText(
                    kx::platform::ConvertText(expected[r][c], 65001, 1252).value_or("?"));
                const size_t width = std::max(widths[c], want.size());
                const std::string cell = line.substr(at, width + 1);
                const std::string where = path + " row " + std::to_string(r) + " column " + std::to_string(c);
                EXPECT_EQ(cell, want + std::string(width + 1 - want.size(), ' ')) << where;
                at += width + 1;
            }
            EXPECT_EQ(at, line.size()) << path << " row " << r;
        }
    }
}

// --- the SYLK records ---

TEST_F(TextExportTest, TheSylkFileHasItsRecordsAndEscapesSemicolonsAndLineBreaks) {
    kx::SaveRecord record = Record(4);
    std::strcpy(record.datePattern, "d/MMM/yyyy");
    const std::string bytes = Export(record, dir_.File("checks.slk"));
    const std::string head = "ID;PKXAPI32A 2.5.0.53\r\nP;PGeneral\r\nP;Pd/mmm/yyyy\r\nP;PHH:mm:ss\r\nF;P0;DG0G8\r\n"
                             "B;Y4;X8;D0 0 3 7\r\nO;L\r\nF;W1 8 12\r\nF;P1;FG0G;C1\r\nF;P2;FG0G;C2\r\n"
                             "C;Y1;X1;K\"Date\"\r\nC;X2;K\"Time\"\r\n";
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // 5 March 2026 is day 46086; 08:30:15 is 30615 seconds.
    // Each date and time cell is followed by the format record that gives it its picture.
    EXPECT_NE(bytes.find("C;Y2;X1;K46086\r\nF;P1;FG0G;X1\r\nC;X2;K0.35434028\r\nF;P2;FG0G;X2\r\n"
                         "C;X3;K\"Chicken, raw\"\r\n"),
              std::string::npos);
    // The first check has no corrective action: its row has no cell in column 8.
    EXPECT_NE(bytes.find("C;X7;K\"Ok\"\r\nC;Y3;"), std::string::npos);
    EXPECT_NE(bytes.find("C;X4;K\"Kitchen;; line 2\"\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("C;X8;K\"Re-heat;;\x1B :then \"check\" again\"\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("C;X6;K-3.0\r\n"), std::string::npos);
    EXPECT_TRUE(bytes.ends_with("E\r\n"));
    // The thermometer report has no sections to leave out: the kinds of the readings table alone, and the
    // UTF-16 bit, write the same file.
    for (const uint32_t kind : {8u, 9u, 0x1004u}) {
        record.kind = kind;
        EXPECT_EQ(Export(record, dir_.File("checks-" + std::to_string(kind) + ".slk")), bytes) << kind;
    }
}

TEST(SylkDayNumbers, CountFromTheFirstOfJanuary1900) {
    struct Case {
        KxDateTime date;
        uint64_t day;
    };
    const Case cases[] = {
        {{1900, 1, 0, 1, 0, 0, 0, 0}, 1},       {{2000, 1, 0, 1, 0, 0, 0, 0}, 36526},
        {{2026, 3, 0, 5, 0, 0, 0, 0}, 46086},   {{1899, 12, 0, 31, 0, 0, 0, 0}, 0},
        {{2024, 12, 0, 31, 0, 0, 0, 0}, 45657},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kx::SylkExport::DayNumber(c.date), c.day) << c.date.year << "-" << c.date.month;
    }
}

// --- widths of the formatted export ---

TEST(FormattedWidths, DatesAndTimesTakeTheWidthsOfTheirPictures) {
    struct Case {
        const char* date;
        uint32_t dateWidth;
        const char* time;
        uint32_t timeWidth;
    };
    const Case cases[] = {
        {"d/MMM/yyyy", 11, "HH:mm:ss", 8},
        {"dd.MM.yyyy", 10, "H:mm:ss", 8},
        {"dddd d MMMM yyyy", 16 + 16 + 16 + 1, "h:m:s", 7},
        {"yyyy-MM-dd", 10, "hh:mm:s tt", 13},
        {"M/d/y", 5 + 1 + 1, "HH.mm", 5},
    };
    for (const Case& c : cases) {
        kx::SaveRecord record = Record(3);
        std::strcpy(record.datePattern, c.date);
        std::strcpy(record.timePattern, c.time);
        kx::FormattedTextExport stream(nullptr, &record, 0);
        ASSERT_TRUE(stream.PreparePatterns());
        EXPECT_EQ(stream.DateWidth(), c.dateWidth) << c.date;
        EXPECT_EQ(stream.TimeWidth(), c.timeWidth) << c.time;
    }
}

TEST(FormattedCells, SkippedColumnsAreFilledAndLongTextsGetOneBlank) {
    TempDir dir("formatted-cells");
    const kx::SaveRecord record = Record(3);
    kx::FormattedTextExport stream(nullptr, &record, 0);
    ASSERT_TRUE(stream.Open(dir.File("cells.txt").c_str(), kx::FileStream::kOpenWrite));
    stream.AllocateWidths(3);
    stream.WidenColumn(0, 4);
    stream.WidenColumn(1, 3);
    stream.WidenColumn(2, 2);
    stream.WriteCell("ab", 0);
    stream.WriteCell("xyz", 2); // column 1 skipped: 3 + 1 blanks
    stream.EndLine();
    stream.WriteCell("toolong", 0);
    stream.EndLine();
    ASSERT_TRUE(stream.FlushOutput());
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(ReadFile(dir.File("cells.txt")), "ab       xyz \r\ntoolong \r\n");
}

// --- temperatures, scales and languages ---

TEST_F(TextExportTest, TemperaturesFollowTheRecordsScaleOrElseTheChecksOwn) {
    struct Case {
        uint16_t checkScale;
        uint16_t recordScale;
        double value;
        const char* heading;
        const char* text;
    };
    const Case cases[] = {
        {2, 0, 98.6,
         "(\xC2\xB0"
         "F) Temperature",
         "98.6"}, // unchanged in the checks' own scale
        {1, 2, 37.0,
         "(\xC2\xB0"
         "F) Temperature",
         "98.6"}, // Celsius checks written in Fahrenheit
        {1, 8, 0.0, "(K) Temperature", "273.1"},
        {1, 4, 21.5,
         "(\xC2\xB0"
         "C) Temperature",
         "21.5"}, // not a temperature scale: the checks' own
    };
    for (const Case& c : cases) {
        ThermometerLikeDevice device({{c.value, 0, c.checkScale, {2026, 3, 4, 5, 8, 0, 0, 0}, "p", "q", "u", {}}});
        kx::SaveRecord record = Record(5);
        record.scale = c.recordScale;
        const std::string path = dir_.File("scale-" + std::to_string(c.recordScale) + ".txt");
        ASSERT_EQ(Export(device, record, path), 1);
        const std::string bytes = ReadFile(path);
        EXPECT_NE(bytes.find(std::string("\t") + c.heading + "\t"), std::string::npos) << bytes;
        EXPECT_NE(bytes.find(std::string("\t") + c.text + "\t"), std::string::npos) << bytes;
    }
}

TEST_F(TextExportTest, AReportLanguageOutsideTheNineGivesTheCurrentLanguagesTextsAndDatesOfItsLocale) {
    kx::SaveRecord record = Record(5);
    record.language = 0x0409;
    ThermometerLikeDevice device(Checks());
    kx::DelimitedTextExport stream(nullptr, &record, '\t', 0);
    EXPECT_EQ(stream.ReportLanguage(), 0);
    const std::string bytes = Export(record, dir_.File("locale.txt"));
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF"
                          "Date\tTime\t",
                          0),
              0u);
    EXPECT_NE(bytes.find("\r\n5-Mar-2026\t08:30:15\t"), std::string::npos);
}

// On a machine that has none of their locales, each report language writes its own short date: its order,
// separator and abbreviated month, as Python reads the file. (The full names of every language
// are checked with the library's date tables.)
TEST_F(TextExportTest, EachReportLanguageWritesItsOwnDatesWithoutTheSystemsLocales) {
    const kx::test::NoLocales noLocales;
    const struct {
        uint16_t language;
        const char* date;
    } cases[] = {
        {kx::kLanguageCzech, "5.bře.2026"},   {kx::kLanguageDutch, "5-mrt-2026"},  {kx::kLanguageEnglish, "Mar/5/2026"},
        {kx::kLanguageFrench, "5/mars/2026"}, {kx::kLanguageGerman, "5.Mär.2026"}, {kx::kLanguageItalian, "5/mar/2026"},
        {kx::kLanguageJapanese, "2026/3月/5"}, {kx::kLanguagePolish, "5.mar.2026"}, {kx::kLanguageSpanish, "5/mar/2026"},
    };
    // Thursday 5 March 2026, with texts that read the same in every code page.
    ThermometerLikeDevice device({{21.5, 0, 1, {2026, 3, 4, 5, 8, 30, 15, 0}, "Walk-in", "Chicken", "Ann", {}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language);
        kx::SaveRecord record = Record(5);
        record.language = c.language;
        record.datePattern[0] = '\0';
        const std::string path = dir_.File(std::to_string(c.language) + ".txt");
        ASSERT_EQ(Export(device, record, path), 1);
        const Rows rows = ReadWithPython(path, "utf-8-sig", true);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[1].at(0), c.date);
        EXPECT_EQ(rows[1].at(1), "08:30:15");
    }
}

// Patterns built when the record gives none: a report language takes its own order and separator even where
// the settings say otherwise; a locale outside the nine that the system does not have takes the settings'.
TEST_F(TextExportTest, EmptyPatternsComeFromTheReportLanguageElseFromTheSettings) {
    const kx::test::NoLocales noLocales;
    const kx::test::ScratchSettings settings;
    kx::platform::SettingsStore profile = kx::platform::SettingsStore::ProfileFile("WIN.INI");
    ASSERT_TRUE(profile.WriteValue("intl", "iDate", kx::platform::SettingsValue(uint32_t{2})));
    ASSERT_TRUE(profile.WriteValue("intl", "sDate", kx::platform::SettingsValue(std::string("-"))));
    const struct {
        uint16_t language;
        const char* datePattern;
    } cases[] = {
        {0x0419, "yyyy-MMM-d"}, // Russian
        {kx::kLanguageGerman, "d.MMM.yyyy"},
        {0x0C07, "d.MMM.yyyy"}, // German (Austria)
        {kx::kLanguageEnglish, "MMM/d/yyyy"},
    };
    for (const auto& c : cases) {
        kx::SaveRecord record = Record(5);
        record.language = c.language;
        record.datePattern[0] = '\0';
        record.timePattern[0] = '\0';
        kx::DelimitedTextExport stream(nullptr, &record, '\t', 0);
        const std::string path = dir_.File("patterns-" + std::to_string(c.language) + ".txt");
        ASSERT_TRUE(stream.Open(path.c_str(), kx::FileStream::kOpenWrite));
        EXPECT_EQ(stream.DatePattern(), c.datePattern) << std::hex << c.language;
        EXPECT_EQ(stream.TimePattern(), "HH:mm:ss") << std::hex << c.language;
        EXPECT_TRUE(stream.Close());
    }
}

// A report in a language whose texts are in another code page than the instrument's (Czech, 1250) is still
// one encoding throughout: the headings ("\u010Cas", "U\u017Eivatel") and the instrument's names
// ("Cr\u00E8me br\u00FBl\u00E9e", whose 0xE8 is a different letter in 1250) each converted from their own.
TEST_F(TextExportTest, ReportTextsAndInstrumentTextsShareOneEncodingInEveryLanguage) {
    auto czech = [](uint32_t n) {
        return kx::platform::ConvertText(kx::GetLanguageString(n, kx::kLanguageCzech), 1250, 65001).value_or("?");
    };
    std::string temperature = czech(117);
    temperature.replace(temperature.find("%s"), 2,
                        "\xC2\xB0"
                        "C");
    for (const uint32_t kind : {5u, 0x1005u, 4u}) {
        SCOPED_TRACE(kind);
        kx::SaveRecord record = Record(kind);
        record.language = kx::kLanguageCzech;
        const std::string path = dir_.File("czech-" + std::to_string(kind));
        const std::string bytes = Export(record, path);
        if (kind == 4) {
            ASSERT_TRUE(kx::platform::ConvertText(bytes, 65001, 65001).has_value()) << "not UTF-8";
            for (const std::string& text :
                 {czech(113), czech(116), temperature, Utf8(Checks()[1].product), Utf8(Checks()[2].user)}) {
                EXPECT_NE(bytes.find("K\"" + text + "\""), std::string::npos) << text;
            }
            continue;
        }
        const Rows rows = ReadWithPython(path, kind == 5 ? "utf-8-sig" : "utf-16", true);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0][1], czech(113));
        EXPECT_EQ(rows[0][4], czech(116));
        EXPECT_EQ(rows[0][5], temperature);
        EXPECT_EQ(rows[2][2], Utf8(Checks()[1].product));
        EXPECT_EQ(rows[3][4], Utf8(Checks()[2].user));
    }
}

// --- what the export refuses ---

// Each refusal says why, naming the file.
TEST_F(TextExportTest, AThermometerReportNeedsSelectionTwoAndChecksAndAThermometer) {
    struct Case {
        const char* name;
        uint32_t selection;
        size_t checks;
        uint32_t deviceType;
        uint32_t code;
    };
    const Case cases[] = {
        {"selection 1", 1, 3, 7, kx::kErrorNotSupported},
        {"selection 3", 3, 3, 7, kx::kErrorNotSupported},
        {"no checks", 2, 0, 7, kx::kErrorNothingToSave},
        {"a device type without an export", 2, 3, 5, kx::kErrorNotSupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TestCheck> checks = Checks();
        checks.resize(c.checks);
        ThermometerLikeDevice device(checks, c.deviceType);
        kx::SaveRecord record = Record(2);
        record.selection = c.selection;
        const std::string path = dir_.File(std::string(c.name) + ".csv");
        kx::platform::SetThreadLastError(0);
        EXPECT_EQ(Export(device, record, path), 0);
        EXPECT_EQ(kx::platform::GetThreadLastError(), c.code);
        char context[256] = {};
        EXPECT_EQ(std::string(kx::GetErrorContext(context, sizeof context)), path);
        if (c.selection == 3) {
            EXPECT_EQ(device.lastSelector, 0u) << "the device is not asked for what is not exported";
        }
    }
    // Selection 0 counts as 2.
    ThermometerLikeDevice device(Checks());
    kx::SaveRecord record = Record(2);
    record.selection = 0;
    EXPECT_EQ(Export(device, record, dir_.File("selection0.csv")), 1);
    EXPECT_EQ(device.lastSelector, 2u);
    EXPECT_EQ(device.lastKind, 2u);
}

TEST_F(TextExportTest, AnExportIntoANonEmptyFileFailsAndLeavesItUnchanged) {
    for (const uint32_t kind : {2u, 3u, 4u}) {
        const std::string path = dir_.File("full-" + std::to_string(kind));
        WriteFile(path, "kept\r\n");
        const kx::SaveRecord record = Record(kind);
        std::unique_ptr<kx::FileStream> stream(kx::CreateTextExport(nullptr, kind, &record));
        ASSERT_NE(stream, nullptr);
        EXPECT_FALSE(stream->Open(path.c_str(), kx::FileStream::kOpenWrite));
        EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kErrorFileVersion);
        stream.reset();
        EXPECT_EQ(ReadFile(path), "kept\r\n");
    }
}

// A full disk, made by a file-size limit in a child process, fails the export instead of reporting success.
TEST_F(TextExportTest, AFullDiskFailsTheExport) {
    for (const uint32_t kind : {2u, 3u, 4u}) {
        const std::string path = dir_.File("limited-" + std::to_string(kind));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::vector<TestCheck> checks;
            for (int i = 0; i < 500; ++i) {
                checks.push_back(Checks()[i % 3]);
            }
            ThermometerLikeDevice device(checks);
            _exit(Export(device, Record(kind), path) == 0 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << kind;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the export of kind " << kind << " did not fail on a full disk";
    }
}

// --- the logger report ---

// The first row whose first cell is the text, or the row count.
size_t FindRow(const Rows& rows, const std::string& first) {
    size_t row = 0;
    while (row < rows.size() && (rows[row].empty() || rows[row][0] != first)) {
        ++row;
    }
    return row;
}

TEST_F(TextExportTest, TheLoggerReportInDelimitedTextLeavesOutTheColumnsOfItsKind) {
    struct Case {
        uint32_t kind;
        bool tab;
        std::vector<std::string> heading;
        std::vector<std::string> firstRow; // without the date and time texts
    };
    const Case cases[] = {
        {2, false, {"Reading", "Elapsed", "Date", "Time", "Air", "Probe"}, {"1", "0", "", "", "3.0", "20"}},
        {6, false, {"Reading", "Elapsed", "Air", "Probe"}, {"1", "0", "3.0", "20"}},
        {7, false, {"Date", "Time", "Air", "Probe"}, {"", "", "3.0", "20"}},
        {5, true, {"Reading", "Elapsed", "Date", "Time", "Air", "Probe"}, {"1", "0", "", "", "3.0", "20"}},
        {10, true, {"Reading", "Elapsed", "Air", "Probe"}, {"1", "0", "3.0", "20"}},
        {11, true, {"Date", "Time", "Air", "Probe"}, {"", "", "3.0", "20"}},
        {0x1002, false, {"Reading", "Elapsed", "Date", "Time", "Air", "Probe"}, {"1", "0", "", "", "3.0", "20"}},
        {0x1005, true, {"Reading", "Elapsed", "Date", "Time", "Air", "Probe"}, {"1", "0", "", "", "3.0", "20"}},
    };
    for (const Case& c : cases) {
        const bool wide = (c.kind & kx::kSaveKindUtf16) != 0;
        const std::string path = dir_.File("logger-" + std::to_string(c.kind) + ".txt");
        ExportLogger(Record(c.kind), path);
        const Rows rows = ReadWithPython(path, wide ? "utf-16" : "utf-8-sig", c.tab);
        ASSERT_GE(rows.size(), 10u) << path;
        // The header block and the statistics are written whatever the kind.
        EXPECT_EQ(rows[0], (std::vector<std::string>{"Serial No", "LG-0042"})) << path;
        EXPECT_EQ(rows[FindRow(rows, "Descr.")].at(1), "Truck 7; \"north\"") << path;
        EXPECT_EQ(rows[FindRow(rows, "Trip No.")].at(1), "12") << path;
        EXPECT_EQ(rows[FindRow(rows, "Times are")].at(1), "Unsupported and unknown") << path;
        const size_t active = FindRow(rows, "Active");
        ASSERT_LT(active + 1, rows.size()) << path;
        EXPECT_EQ(rows[active + 1].at(0), "") << path << ": the second channel's line has no label";
        EXPECT_EQ(rows[FindRow(rows, "Average")], (std::vector<std::string>{"Average", "", "", "", "5.7", "22"}))
            << path;
        EXPECT_EQ(rows[FindRow(rows, "Highest")], (std::vector<std::string>{"Highest", "", "", "", "10.2", "24"}))
            << path;
        const size_t table = FindRow(rows, c.heading[0]);
        ASSERT_LT(table + 5, rows.size()) << path;
        ASSERT_EQ(rows[table].size(), c.heading.size()) << path;
        EXPECT_TRUE(rows[table][1].starts_with(c.heading[1])) << path;
        for (size_t k = 2; k < c.heading.size(); ++k) {
            EXPECT_EQ(rows[table][k], c.heading[k]) << path;
        }
        for (size_t k = 0; k < c.firstRow.size(); ++k) {
            if (!c.firstRow[k].empty()) {
                EXPECT_EQ(rows[table + 1][k], c.firstRow[k]) << path << " column " << k;
            }
        }
        EXPECT_EQ(rows[table + 5 + 1].size(), 1u) << path << ": an empty line after the table";
        const size_t closing = FindRow(rows, "List of periods out-of-specification");
        ASSERT_LT(closing + 4, rows.size()) << path;
        // Air went above its high limit of 8 in two classes of width 1 and below its low limit of 2 once.
        EXPECT_EQ(rows[closing + 1].at(0), "Air") << path;
        EXPECT_NE(rows[closing + 1].at(1).find(" from "), std::string::npos) << path;
        EXPECT_EQ(rows[closing + 2].at(0), "") << path;
        EXPECT_EQ(rows[closing + 3].at(0), "") << path;
        EXPECT_EQ(rows[closing + 4], (std::vector<std::string>{"Probe", " None"})) << path;
    }
}

// A download that delivers fewer readings than the readings header counts ends the table at its last
// reading: no row shows a value that was never read, and the header counts the rows written.
TEST_F(TextExportTest, TheLoggerTableEndsWithTheLastReadingDelivered) {
    LoggerLikeDevice device = Logger();
    device.delivered = 3;
    const std::string path = dir_.File("short.csv");
    ASSERT_EQ(Export(device, Record(2), path), 1);
    const Rows rows = ReadWithPython(path, "utf-8-sig", false);
    EXPECT_EQ(rows[FindRow(rows, "Readings")].at(1).substr(0, 2), "3 ") << path;
    const size_t heading = FindRow(rows, "Reading");
    ASSERT_LT(heading + 3, rows.size()) << path;
    EXPECT_EQ(rows[heading + 3].at(0), "3") << path;
    EXPECT_EQ(rows[heading + 3].at(4), "10.2") << path;
    for (size_t r = heading + 4; r < rows.size(); ++r) {
        EXPECT_NE(rows[r].at(0), "4") << path;
    }
}

TEST_F(TextExportTest, TheLoggerSylkReportWritesTheSectionsOfItsKind) {
    struct Case {
        uint32_t kind;
        const char* bounds;
        const char* firstTableRow;
        bool header;
    };
    const Case cases[] = {
        // 14 header lines and 3 statistics, an empty row, the heading, 5 readings, then an empty row, the
        // closing heading, Air's three periods and Probe's line.
        {4, "B;Y30;X6;D0 0 29 5\r\n",
         "C;Y20;X1;K1\r\nC;X2;K0\r\nC;X3;K46086\r\nF;P1;FG0G;X3\r\nC;X4;K0.98611111\r\nF;P2;FG0G;X4\r\n", true},
        {8, "B;Y6;X4;D0 0 5 3\r\n", "C;Y2;X1;K1\r\nC;X2;K0\r\nC;X3;K3.0\r\nC;X4;K20\r\n", false},
        {9, "B;Y6;X4;D0 0 5 3\r\n",
         "C;Y2;X1;K46086\r\nF;P1;FG0G;X1\r\nC;X2;K0.98611111\r\nF;P2;FG0G;X2\r\nC;X3;K3.0\r\n", false},
    };
    for (const Case& c : cases) {
        const std::string bytes = ExportLogger(Record(c.kind), dir_.File("logger-" + std::to_string(c.kind) + ".slk"));
        EXPECT_NE(bytes.find(c.bounds), std::string::npos) << c.kind << "\n" << bytes;
        EXPECT_NE(bytes.find(c.firstTableRow), std::string::npos) << c.kind << "\n" << bytes;
        EXPECT_EQ(bytes.find("C;Y1;X1;K\"Serial No\"\r\nC;X2;K\"LG-0042\"\r\n") != std::string::npos, c.header)
            << c.kind;
        EXPECT_EQ(bytes.find("K\"Truck 7;; \"north\"\"") != std::string::npos, c.header) << c.kind;
        EXPECT_EQ(bytes.find("C;X2;K12\r\n") != std::string::npos, c.header) << c.kind << ": the trip number";
        EXPECT_EQ(bytes.find("List of periods") != std::string::npos, c.header) << c.kind;
        EXPECT_TRUE(bytes.ends_with("E\r\n")) << c.kind;
    }
}

TEST_F(TextExportTest, TheLoggerFormattedReportLinesUpItsTable) {
    const std::string bytes = ExportLogger(Record(3), dir_.File("logger.txt"));
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    size_t table = 0;
    while (table < lines.size() && !lines[table].starts_with("Reading ")) {
        ++table;
    }
    ASSERT_LT(table + 5, lines.size());
    const size_t air = lines[table].find("Air ");
    const size_t probe = lines[table].find("Probe ");
    ASSERT_NE(air, std::string::npos);
    ASSERT_NE(probe, std::string::npos);
    const char* values[][2] = {{"3.0", "20"}, {"9.5", "21"}, {"10.2", "22"}, {"1.0", "23"}, {"5.0", "24"}};
    for (size_t i = 0; i < 5; ++i) {
        const std::string& line = lines[table + 1 + i];
        EXPECT_EQ(line.substr(0, std::to_string(i + 1).size() + 1), std::to_string(i + 1) + " ");
        EXPECT_EQ(line.substr(air, std::strlen(values[i][0])), values[i][0]) << line;
        EXPECT_EQ(line.substr(probe, std::strlen(values[i][1])), values[i][1]) << line;
    }
    // The statistics stand in the channel columns too.
    size_t average = 0;
    while (average < lines.size() && !lines[average].starts_with("Average ")) {
        ++average;
    }
    ASSERT_LT(average, table);
    EXPECT_EQ(lines[average].substr(air, 3), "5.7");
    EXPECT_EQ(lines[average].substr(probe, 2), "22");
}

// The label and value columns of the formatted logger report: the value column is as wide as the texts
// that line up under it (the table's elapsed values, ranges, periods), not as a long description that
// stands last on its line; the label column holds every label of the record kind, written or not; and a
// logger without an enabled channel still shows the "Active" and "Spec." labels.
TEST_F(TextExportTest, TheFormattedLoggerReportSizesItsColumnsByTheTextsThatLineUp) {
    auto tableHeading = [](const std::string& bytes) {
        std::istringstream in(bytes);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("Reading ")) {
                return line;
            }
        }
        return std::string();
    };
    // Without an enabled channel the value column is only as wide as the table's elapsed values, narrower than
    // the longest description the information record holds.
    auto quiet = [] {
        return LoggerLikeDevice({{"Air", 1, false, 2.0, 8.0, {3.0, 9.5}}}, 600, {2026, 3, 4, 5, 23, 40, 0, 0});
    };
    LoggerLikeDevice shortText = quiet();
    ASSERT_EQ(Export(shortText, Record(3), dir_.File("short.txt")), 1);
    LoggerLikeDevice longText = quiet();
    const std::string description(kx::logger_fields::kDescriptionLength - 1, 'x');
    longText.description = description;
    ASSERT_EQ(Export(longText, Record(3), dir_.File("long.txt")), 1);
    const std::string shortHeading = tableHeading(ReadFile(dir_.File("short.txt")));
    ASSERT_FALSE(shortHeading.empty());
    EXPECT_EQ(tableHeading(ReadFile(dir_.File("long.txt"))), shortHeading);
    EXPECT_LT(shortHeading.find("Date"), 100u) << shortHeading;
    EXPECT_NE(ReadFile(dir_.File("long.txt")).find(description + " \r\n"), std::string::npos);

    // In French the statistics text "Readings below specification:" (106) is longer than every label the
    // report writes; the label column still takes its width, so the elapsed heading starts after it.
    kx::SaveRecord french = Record(3);
    french.language = kx::kLanguageFrench;
    LoggerLikeDevice frenchLogger = Logger();
    ASSERT_EQ(Export(frenchLogger, french, dir_.File("french.txt")), 1);
    const std::string reading = kx::GetLanguageString(76, kx::kLanguageFrench);
    // Read in code page 1252, the French texts' own, each character is one byte again.
    const std::string frenchBytes =
        kx::platform::ConvertText(ReadFile(dir_.File("french.txt")), kx::platform::kCodePageUtf8, 1252).value_or("");
    const size_t heading = frenchBytes.find("\r\n" + reading + " ");
    ASSERT_NE(heading, std::string::npos);
    const size_t label = std::strlen(kx::GetLanguageString(106, kx::kLanguageFrench));
    ASSERT_GT(label, std::strlen(kx::GetLanguageString(99, kx::kLanguageFrench)));
    EXPECT_EQ(frenchBytes.find_first_not_of(' ', heading + 2 + reading.size()), heading + 2 + label + 1)
        << frenchBytes.substr(heading, 120);

    LoggerLikeDevice none({{"Air", 1, false, 2.0, 8.0, {3.0, 9.5}}}, 600, {2026, 3, 4, 5, 23, 40, 0, 0});
    ASSERT_EQ(Export(none, Record(3), dir_.File("none.txt")), 1);
    const std::string bytes = ReadFile(dir_.File("none.txt"));
    EXPECT_NE(bytes.find("\r\nActive "), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\r\nSpec. "), std::string::npos) << bytes;
    ASSERT_EQ(Export(none, Record(2), dir_.File("none.csv")), 1);
    EXPECT_EQ(ReadFile(dir_.File("none.csv")).find("\"Active\""), std::string::npos)
        << "the delimited report leaves the label out";
}

// Which label set a line takes: the serial-number and description labels follow the record kind; the
// version, battery, time and channel labels follow the device type in the delimited and SYLK reports, and
// the record kind in the formatted report.
TEST_F(TextExportTest, TheLoggerLabelsFollowTheDeviceTypeOrTheRecordKind) {
    struct Case {
        const char* name;
        uint32_t deviceType;
        uint32_t recordKind;
        uint32_t saveKind;
        std::vector<std::string> labels; // serial, version, battery, start
    };
    const Case cases[] = {
        {"type 4, kind 3, comma", 4, 3, 2, {"Serial No", "Version", "Condition of batteries", "Date and time started"}},
        {"type 4, kind 3, formatted", 4, 3, 3, {"Serial No", "H/w version", "Battery", "Start"}},
        {"type 3, kind 4, comma", 3, 4, 2, {"Internal Reference", "H/w version", "Battery", "Start"}},
        {"type 3, kind 4, formatted",
         3,
         4,
         3,
         {"Internal Reference", "Version", "Condition of batteries", "Date and time started"}},
    };
    for (const Case& c : cases) {
        LoggerLikeDevice device({{"Air", 1, true, 2.0, 8.0, {3.0, 9.5}}}, 600, {2026, 3, 4, 5, 23, 40, 0, 0},
                                c.deviceType);
        device.recordKind = c.recordKind;
        const std::string path = dir_.File(std::string(c.name) + ".txt");
        ASSERT_EQ(Export(device, Record(c.saveKind), path), 1) << c.name;
        std::string bytes = "\n" + ReadFile(path); // every label opens a line
        if (bytes.starts_with("\n\xEF\xBB\xBF")) {
            bytes.erase(1, 3); // the byte-order mark of the comma file
        }
        for (const std::string& label : c.labels) {
            const std::string cell = c.saveKind == 2 ? "\"" + label + "\"," : label + " ";
            EXPECT_NE(bytes.find("\n" + cell), std::string::npos) << c.name << ": " << label << "\n" << bytes;
        }
    }
}

// A text longer than the export's output buffer goes out whole, in every format, also in UTF-16.
TEST_F(TextExportTest, ATextLongerThanTheOutputBufferIsWrittenWhole) {
    const std::string action(100000, 'a');
    ThermometerLikeDevice device({{21.5, 0, 1, {2026, 3, 4, 5, 8, 30, 15, 0}, "Room", "Peas", "Ann", action}});
    struct Case {
        uint32_t kind;
        std::string expected;
    };
    std::string wide;
    for (const char c : "\"" + action + "\"") {
        wide += c;
        wide += '\0';
    }
    const Case cases[] = {
        {2, "\"" + action + "\"\r\n"},
        {3, action + " \r\n"},
        {4, "C;X8;K\"" + action + "\"\r\n"},
        {0x1002, wide + std::string("\r\0\n\0", 4)},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.File("long-" + std::to_string(c.kind));
        ASSERT_EQ(Export(device, Record(c.kind), path), 1) << c.kind;
        const std::string bytes = ReadFile(path);
        EXPECT_NE(bytes.find(c.expected), std::string::npos) << c.kind;
    }
}

} // namespace
