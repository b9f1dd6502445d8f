/*
 * Writes a report as lines of separated text cells, for thermometer checks or for logger readings.
 * The report methods fetch finished strings and numbers from the base class and pass them through
 * WriteCell, which alone decides on separators, quoting and escaping. The shared flag lineStart_
 * ties cells to lines: WriteCell clears it and EndLine sets it, so a line must be closed with
 * EndLine or the next cell joins it. WriteHeader has to run before the reports, as it prepares the
 * patterns and puts the byte order mark first.
 */
#include "files/DelimitedTextExport.h"

#include <string>

namespace kx {

namespace {

// Cells are short: a plain loop beats a library call per cell.
bool HasQuote(std::string_view text) {
    for (const char c : text) {
        if (c == '"') {
            return true;
        }
    }
    return false;
}

} // namespace

DelimitedTextExport::DelimitedTextExport(ConnectionRecord* connection, const void* saveRecord, char separator,
                                         uint32_t variant)
    : TextExport(connection, saveRecord, variant), separator_(separator) {}

int32_t DelimitedTextExport::WriteHeader() {
    // A failure here returns 0 before the mark is put out.
    if (!PreparePatterns()) {
        return 0;
    }
    // The mark tells a spreadsheet's import which encoding the cells are in, UTF-8 as well as UTF-16: without
    // one they are read in an 8-bit code page of the reader's choosing.
    PutByteOrderMark();
    return 1;
}

// A printable separator quotes the cell and doubles inner quotes; a control character such as tab
// leaves it unquoted, so breaks inside the text become blanks instead. The unsigned cast keeps a
// separator above 0x7F from comparing as negative and losing its quotes.
void DelimitedTextExport::WriteCell(std::string_view text) {
    const bool quoted = static_cast<unsigned char>(separator_) >= 0x20;
    if (quoted && !Utf16() && !HasQuote(text)) {
        // The common case in one piece: separator, quote, text, quote.
        PutQuoted(text, lineStart_ ? '\0' : separator_);
        lineStart_ = false;
        return;
    }
    if (!lineStart_) {
        PutCharacter(separator_);
    }
    lineStart_ = false;
    std::string_view out = text;
    if (quoted) {
        if (text.find('"') != std::string_view::npos) {
            // The text a"b becomes a""b here and "a""b" in the file. The view out points into
            // cell_, so it holds only until the next cell rebuilds that buffer.
            cell_.clear();
            for (const char c : text) {
                cell_.push_back(c);
                if (c == '"') {
                    cell_.push_back('"');
                }
            }
            out = cell_;
        }
    } else if (text.find_first_of("\t\r\n") != std::string_view::npos) {
        cell_.clear();
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                continue; // CR LF is one line break, one blank
            }
            cell_.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
        }
        out = cell_;
    }
    if (!Utf16() && quoted) {
        // The common case in one piece: quote, text, quote.
        PutQuoted(out);
        return;
    }
    // Only UTF-16 or unquoted cells get this far; the quotes go out apart from the text, so a
    // failed conversion still leaves a matching pair.
    if (quoted) {
        PutCharacter('"');
    }
    static_cast<void>(PutText(out)); // a text that cannot be converted leaves the cell empty
    if (quoted) {
        PutCharacter('"');
    }
}

void DelimitedTextExport::WriteEmptyCells(int count) {
    for (int i = 0; i < count; ++i) {
        WriteCell({});
    }
}

void DelimitedTextExport::EndLine() {
    lineStart_ = true;
    PutLineEnd();
}

bool DelimitedTextExport::WriteThermometerReport() {
    if (!ThermometerReportAllowed()) {
        return false;
    }
    for (const std::string& heading : ThermometerHeadings()) {
        WriteCell(heading);
    }
    EndLine();
    // The eight cells below must keep the order of the headings, since nothing but position links
    // them.
    for (size_t i = 0; i < CheckCount(); ++i) {
        const KxReadingRecordEx& check = Check(i);
        WriteCell(DateText(check.reading.time));
        WriteCell(TimeText(check.reading.time));
        WriteCell(CheckText(check.reading.productName));
        WriteCell(CheckText(check.reading.processName));
        WriteCell(CheckText(check.reading.userName));
        WriteCell(FixedText(CheckTemperature(i), 1));
        WriteCell(StatusText(check));
        WriteCell(CheckText(check.correctiveAction));
        EndLine();
    }
    return true;
}

bool DelimitedTextExport::WriteLoggerReport() {
    const LoggerReport report = BuildLoggerReport();
    const bool numbers = (SectionMask() & kSectionReadingNumber) != 0;
    const bool dates = (SectionMask() & kSectionDateTime) != 0;
    for (const LoggerReport::Line& line : report.header) {
        WriteCell(line.label);
        WriteCell(line.value);
        EndLine();
    }
    for (int row = 0; row < 3; ++row) {
        WriteCell(report.statisticsLabels[row]);
        // The label and three blanks fill four columns, so channel statistics begin in the fifth.
        WriteEmptyCells(3);
        for (const LoggerReport::ChannelColumn& channel : report.channels) {
            // A channel without statistics still gets an empty cell, or later channels would shift
            // left.
            WriteCell(channel.hasStatistics ? FixedText(Statistic(channel.index, row), channel.decimals) : "");
        }
        EndLine();
    }
    EndLine();
    if (numbers) {
        WriteCell(report.readingHeading);
        WriteCell(report.elapsedHeading);
    }
    if (dates) {
        WriteCell(report.dateHeading);
        WriteCell(report.timeHeading);
    }
    for (const LoggerReport::ChannelColumn& channel : report.channels) {
        WriteCell(channel.name);
    }
    EndLine();
    for (uint32_t i = 0; i < report.readings; ++i) {
        if (numbers) {
            WriteCell(std::to_string(i + 1));
            // Widened before multiplying: reading 100000 at a step of 86400 gives 8640000000,
            // beyond 32 bits. The first row shows number 1 and elapsed 0.
            WriteCell(std::to_string(uint64_t{i} * report.elapsedStep));
        }
        if (dates) {
            const KxDateTime time = ReadingTime(report, i);
            WriteCell(DateText(time));
            WriteCell(TimeText(time));
        }
        for (const LoggerReport::ChannelColumn& channel : report.channels) {
            WriteCell(FixedText(Reading(channel.index, i), channel.decimals));
        }
        EndLine();
    }
    EndLine();
    WriteCell(report.closingHeading);
    EndLine();
    for (const LoggerReport::ChannelColumn& channel : report.channels) {
        WriteCell(channel.name);
        WriteCell(channel.periods.empty() ? report.noPeriods : channel.periods.front());
        EndLine();
        // The first period shares the line with the channel name; further ones follow under an
        // empty first cell, so three periods take three lines. With no periods the loop does not
        // run.
        for (size_t k = 1; k < channel.periods.size(); ++k) {
            WriteCell({});
            WriteCell(channel.periods[k]);
            EndLine();
        }
    }
    return true;
}

} // namespace kx
