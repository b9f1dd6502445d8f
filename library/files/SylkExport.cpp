/*
 * Writes a thermometer or logger report as a SYLK spreadsheet, one record per line. WriteHeader
 * comes first, with the ID record and the cell pictures; a report method then declares its bounds
 * through WriteLayout, writes the cells row by row and finishes with WriteEnd. The bounds go out
 * before the cells, so the row count and the loops must be changed together. A cell written with
 * row -1 belongs to the row named last, which makes the order of the cells matter.
 */
#include "files/SylkExport.h"

#include "core/base/DateTimeValue.h"

#include <algorithm>
#include <charconv>

namespace kx {

namespace {

// The identification record names the library and its version, as its version data does.
constexpr std::string_view kProductName = "KXAPI32A";
constexpr std::string_view kProductVersion = "2.5.0.53";

std::string Decimal(uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Whether a text needs escaping. Cells are short: a plain loop beats a library call per character of the set.
bool NeedsEscape(std::string_view text) {
    for (const char c : text) {
        if (c == ';' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

// Appends a number's decimal digits.
char* PutDecimal(char* out, uint64_t value) {
    return std::to_chars(out, out + 20, value).ptr;
}

} // namespace

SylkExport::SylkExport(ConnectionRecord* connection, const void* saveRecord, uint32_t variant)
    : TextExport(connection, saveRecord, variant) {}

// A semicolon separates the fields of a record and a line break ends it, so neither may stand
// plainly in a text: "a;b" becomes "a;;b", and CR, LF or CR LF becomes one escape sequence.
std::string SylkExport::Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ';') {
            out += ";;";
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i; // CR LF is one line break
            }
            out += "\x1B :";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Returns 0 with nothing written when the pictures cannot be prepared. The P records are numbered
// by their order from 0: General 0, date 1, time 2. WriteCellPicture and WriteLayout use these
// numbers, so a new picture belongs at the end.
int32_t SylkExport::WriteHeader() {
    if (!PreparePatterns()) {
        return 0;
    }
    // UTF-8 like every 8-bit export, without a byte-order mark: a spreadsheet reads SYLK in the encoding of
    // the user's locale, and refuses a file that does not start with its ID record.
    std::string header = "ID;P";
    header.append(kProductName).append(" ").append(kProductVersion).append("\r\n");
    header += "P;PGeneral\r\n";
    std::string date = DatePattern();
    for (char& c : date) {
        if (c == 'M') {
            c = 'm';
        }
    }
    header.append("P;P").append(Escaped(date)).append("\r\n");
    header.append("P;P").append(Escaped(TimePattern())).append("\r\n");
    header += "F;P0;DG0G8\r\n";
    PutBytes(header);
    return 1;
}

// A row below zero leaves out the Y field, and the cell falls in the row named last: column 2
// gives C;Y5;X2;K with row 5 and C;X2;K with -1. The record stays open for the caller to add the
// value and the line end.
void SylkExport::CellStart(uint32_t column, int64_t row) {
    char start[64] = {'C', ';'};
    char* out = start + 2;
    if (row >= 0) {
        *out++ = 'Y';
        out = PutDecimal(out, static_cast<uint64_t>(row));
        *out++ = ';';
    }
    *out++ = 'X';
    out = PutDecimal(out, column);
    *out++ = ';';
    *out++ = 'K';
    PutBytes(std::string_view(start, static_cast<size_t>(out - start)));
}

// An empty text writes no record and so names no row; a cell that has to open a row needs a text.
void SylkExport::WriteTextCell(std::string_view text, uint32_t column, int64_t row) {
    if (text.empty()) {
        return;
    }
    CellStart(column, row);
    PutBytes("\"");
    if (!NeedsEscape(text)) {
        PutBytes(text);
    } else {
        PutBytes(Escaped(text));
    }
    PutBytes("\"\r\n");
}

// Counts days as spreadsheets do: 1 January 1900 is day 1, and the first year of each four-year
// block, 1900 included, is taken as a leap year. 15 March 2023 lies 123 years on, so q is 30 and r
// is 3: 30 x 1461 + 366 + 365 x 2 + 74 = 45000. Years before 1900 give 0.
uint64_t SylkExport::DayNumber(const KxDateTime& date) {
    if (date.year < 1900) {
        return 0;
    }
    DateTimeValue value{};
    value.year = date.year;
    value.month = date.month;
    value.day = date.day;
    const uint64_t q = (date.year - 1900u) / 4;
    const uint64_t r = (date.year - 1900u) % 4;
    return q * 1461 + (r > 0 ? 366 + 365 * (r - 1) : 0) + value.DayOfYear();
}

// The picture of the cell just written: the column's format records name it too, but a spreadsheet may let
// the general format that follows the picture there win, and show the day number as a plain number.
void SylkExport::WriteCellPicture(char picture, uint32_t column) {
    char record[40] = {'F', ';', 'P', picture, ';', 'F', 'G', '0', 'G', ';', 'X'};
    char* out = PutDecimal(record + 11, column);
    *out++ = '\r';
    *out++ = '\n';
    PutBytes(std::string_view(record, static_cast<size_t>(out - record)));
}

void SylkExport::WriteDateCell(const KxDateTime& date, uint32_t column, int64_t row) {
    WriteWholeCell(DayNumber(date), column, row);
    WriteCellPicture('1', column);
}

void SylkExport::WriteTimeCell(const KxDateTime& time, uint32_t column, int64_t row) {
    const double seconds = time.hour * 3600.0 + time.minute * 60.0 + time.second;
    // A time is a fraction of a day: 06:00 is 21600 / 86400 = 0.25. One second is about 0.0000116,
    // so eight decimals keep seconds apart.
    WriteDecimalCell(seconds * (1.0 / 86400.0), 8, column, row);
    WriteCellPicture('2', column);
}

void SylkExport::WriteWholeCell(uint64_t value, uint32_t column, int64_t row) {
    CellStart(column, row);
    char text[24];
    char* out = PutDecimal(text, value);
    *out++ = '\r';
    *out++ = '\n';
    PutBytes(std::string_view(text, static_cast<size_t>(out - text)));
}

void SylkExport::WriteDecimalCell(double value, int decimals, uint32_t column, int64_t row) {
    CellStart(column, row);
    PutBytes(FixedText(value, decimals));
    PutBytes("\r\n");
}

void SylkExport::WriteEnd() {
    PutBytes("E\r\n");
}

// The D field repeats the bounds counted from 0: 11 rows and 8 columns give B;Y11;X8;D0 0 10 7.
// Both counts must be at least 1, or the subtraction wraps. A dateColumn of 0 means no date and
// time columns; otherwise the time column is the one after it.
void SylkExport::WriteLayout(uint64_t rows, uint64_t columns, int dateColumn) {
    std::string layout = "B;Y" + Decimal(rows) + ";X" + Decimal(columns) + ";D0 0 " + Decimal(rows - 1) + " " +
                         Decimal(columns - 1) + "\r\n";
    layout += "O;L\r\nF;W1 " + Decimal(columns) + " 12\r\n";
    if (dateColumn > 0) {
        layout += "F;P1;FG0G;C" + Decimal(static_cast<uint64_t>(dateColumn)) + "\r\n";
        layout += "F;P2;FG0G;C" + Decimal(static_cast<uint64_t>(dateColumn + 1)) + "\r\n";
    }
    PutBytes(layout);
}

bool SylkExport::WriteThermometerReport() {
    if (!ThermometerReportAllowed()) {
        return false;
    }
    const uint64_t count = CheckCount();
    WriteLayout(count + 1, 8, 1);
    const std::vector<std::string> headings = ThermometerHeadings();
    for (uint32_t column = 1; column <= 8; ++column) {
        WriteTextCell(headings[column - 1], column, column == 1 ? 1 : -1);
    }
    for (size_t i = 0; i < count; ++i) {
        const KxReadingRecordEx& check = Check(i);
        // Row 1 holds the headings, so reading i goes to row i + 2. The date cell names the row
        // because it is written for every reading, whereas a text cell may be empty.
        WriteDateCell(check.reading.time, 1, static_cast<int64_t>(i + 2));
        WriteTimeCell(check.reading.time, 2, -1);
        WriteTextCell(CheckText(check.reading.productName), 3, -1);
        WriteTextCell(CheckText(check.reading.processName), 4, -1);
        WriteTextCell(CheckText(check.reading.userName), 5, -1);
        WriteDecimalCell(CheckTemperature(i), 1, 6, -1);
        WriteTextCell(StatusText(check), 7, -1);
        WriteTextCell(CheckText(check.correctiveAction), 8, -1);
    }
    WriteEnd();
    return true;
}

bool SylkExport::WriteLoggerReport() {
    const LoggerReport report = BuildLoggerReport();
    const uint16_t mask = SectionMask();
    const bool numbers = (mask & kSectionReadingNumber) != 0;
    const bool dates = (mask & kSectionDateTime) != 0;
    const bool header = (mask & kSectionHeader) != 0;
    const bool closing = (mask & kSectionClosing) != 0;
    const uint32_t dateColumn = numbers ? 3 : 1;
    const uint32_t firstChannel = (numbers ? 2 : 0) + (dates ? 2 : 0) + 1;

    // The bounds declare the rows and columns actually written.
    uint64_t rows = 1 + uint64_t{report.readings};
    if (header) {
        rows += report.header.size() + 3 + 1;
    }
    if (closing) {
        rows += 2;
        for (const LoggerReport::ChannelColumn& channel : report.channels) {
            rows += std::max<size_t>(channel.periods.size(), 1);
        }
    }
    const uint64_t columns = std::max<uint64_t>(firstChannel - 1 + report.channels.size(), 2);
    WriteLayout(rows, columns, dates ? static_cast<int>(dateColumn) : 0);

    int64_t row = 0;
    if (header) {
        for (const LoggerReport::Line& line : report.header) {
            // A blank stands in for an empty label, since WriteTextCell would skip it and the
            // value would land in the previous row.
            WriteTextCell(line.label.empty() ? " " : line.label, 1, ++row);
            if (line.whole) {
                WriteWholeCell(*line.whole, 2, -1);
            } else {
                WriteTextCell(line.value, 2, -1);
            }
        }
        for (int statistic = 0; statistic < 3; ++statistic) {
            WriteTextCell(report.statisticsLabels[statistic], 1, ++row);
            uint32_t column = firstChannel;
            for (const LoggerReport::ChannelColumn& channel : report.channels) {
                if (channel.hasStatistics) {
                    WriteDecimalCell(Statistic(channel.index, statistic), channel.decimals, column, -1);
                }
                // Counted also for a channel without statistics, so that the values stay above
                // their own channel's readings.
                ++column;
            }
        }
        ++row; // one empty row before the table
    }
    ++row;
    bool opened = false;
    auto heading = [&](const std::string& text, uint32_t column) {
        WriteTextCell(text, column, opened ? -1 : row);
        opened = true;
    };
    if (numbers) {
        heading(report.readingHeading, 1);
        heading(report.elapsedHeading, 2);
    }
    if (dates) {
        heading(report.dateHeading, dateColumn);
        heading(report.timeHeading, dateColumn + 1);
    }
    uint32_t column = firstChannel;
    for (const LoggerReport::ChannelColumn& channel : report.channels) {
        heading(channel.name, column++);
    }
    for (uint32_t i = 0; i < report.readings; ++i) {
        ++row;
        if (numbers) {
            WriteDecimalCell(i + 1.0, 0, 1, row);
            // Widened to 64 bits, since the product can pass 2^32: 50000 x 100000 is 5000000000.
            WriteWholeCell(uint64_t{i} * report.elapsedStep, 2, -1);
        }
        if (dates) {
            const KxDateTime time = ReadingTime(report, i);
            WriteDateCell(time, dateColumn, numbers ? -1 : row);
            WriteTimeCell(time, dateColumn + 1, -1);
        }
        column = firstChannel;
        for (const LoggerReport::ChannelColumn& channel : report.channels) {
            // The first cell of a reading names the row: the number, else the date, else the
            // channels themselves.
            WriteDecimalCell(Reading(channel.index, i), channel.decimals, column++, numbers || dates ? -1 : row);
        }
    }
    if (closing) {
        ++row;
        WriteTextCell(report.closingHeading, 1, ++row);
        for (const LoggerReport::ChannelColumn& channel : report.channels) {
            // The first period, or the text for none, shares the row with the channel name;
            // further periods get a row each.
            WriteTextCell(channel.name, 1, ++row);
            WriteTextCell(channel.periods.empty() ? report.noPeriods : channel.periods.front(), 2, -1);
            for (size_t k = 1; k < channel.periods.size(); ++k) {
                WriteTextCell(channel.periods[k], 2, ++row);
            }
        }
    }
    WriteEnd();
    return true;
}

} // namespace kx
