/*
 * Lays out thermometer checks and logger data as plain text in blank-padded columns. Each report
 * runs in two passes over the same data: the first widens the entries of a shared width table, the
 * second writes cells padded to those widths. A second piece of shared state, the current column,
 * lets a cell skip columns and still land in its place, so the cells of a line go from left to
 * right and EndLine closes it. Measuring has to come before the first cell, because a width that
 * grows later would not move lines already written.
 */
#include "files/FormattedTextExport.h"

#include <algorithm>

namespace kx {

namespace {

// The length of the run of equal characters that starts at index.
size_t RunLength(std::string_view text, size_t index) {
    // The index must lie inside the text: at its end the result is 0, and the loops that advance
    // by the run length would stand still.
    size_t end = index;
    while (end < text.size() && text[end] == text[index]) {
        ++end;
    }
    return end - index;
}

// Whether a text holds a TAB or a line break. Cells are short: a plain loop beats a library call per
// character of the set.
bool HasBreak(std::string_view text) {
    for (const char c : text) {
        if (c == '\t' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

// The width of CellText(text), without building it.
size_t CellLength(std::string_view text) {
    size_t length = TextExport::TextWidth(text);
    // Each CR LF pair counts once, as CellText writes it: "a\r\nb" measures 4 - 1 = 3. The bound
    // is written as i + 1 because size() - 1 would wrap round for an empty text.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\r' && text[i + 1] == '\n') {
            --length;
        }
    }
    return length;
}

} // namespace

FormattedTextExport::FormattedTextExport(ConnectionRecord* connection, const void* saveRecord, uint32_t variant)
    : TextExport(connection, saveRecord, variant) {}

int32_t FormattedTextExport::WriteHeader() {
    // A failure ends the call before the byte-order mark is put out.
    if (!PreparePatterns()) {
        return 0;
    }
    // A text for reading and printing: every reader on this platform takes 8-bit text as UTF-8 unmarked.
    if (Utf16()) {
        PutByteOrderMark();
    }
    return 1;
}

bool FormattedTextExport::AllocateWidths(uint16_t count) {
    // Old widths are dropped, so nothing measured for one report carries over to the next. With
    // count 0 the table is empty, Width then gives 0 and WidenColumn does nothing.
    widths_.assign(count, 0);
    return true;
}

void FormattedTextExport::WidenColumn(uint16_t column, size_t length) {
    // Widths only grow, so the measuring calls may come in any order. A column outside the table
    // is ignored.
    if (column < widths_.size()) {
        widths_[column] = std::max<uint32_t>(widths_[column], static_cast<uint32_t>(length));
    }
}

std::string FormattedTextExport::CellText(std::string_view text) {
    std::string cell;
    cell.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only the CR of a pair is dropped; its LF becomes the blank in the next round. A lone CR
        // or LF gives a blank of its own, so "\r\r\n" becomes two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue; // CR LF is one line break, one blank
        }
        cell.push_back(c == '\t' || c == '\r' || c == '\n' ? ' ' : c);
    }
    return cell;
}

void FormattedTextExport::WriteCell(std::string_view text, uint16_t column) {
    // A skipped column takes its width and the one separating blank, just as a written cell would.
    // A column left of the current one gets no fill, and its text goes where the line stands.
    for (; column_ < column; ++column_) {
        PutCharacter(' ', Width(column_) + 1);
    }
    column_ = static_cast<uint16_t>(column + 1);
    size_t length = 0;
    // A text without breaks is written as it is, which spares the copy; CellText would give the
    // same characters.
    if (HasBreak(text)) {
        const std::string cell = CellText(text);
        length = PutText(cell) ? TextWidth(cell) : 0;
    } else {
        length = PutText(text) ? TextWidth(text) : 0;
    }
    const uint32_t width = Width(column);
    // In a column of width 8 the text "21.5" is followed by 4 + 1 blanks. A text as long as the
    // width or longer still gets one blank, so neighbouring cells stay apart; the test also keeps
    // the unsigned difference from wrapping.
    PutCharacter(' ', (length < width ? width - length : 0) + 1);
}

void FormattedTextExport::EndLine() {
    // Without the reset, a next line that starts at column 1 would lose its indent.
    column_ = 0;
    PutLineEnd();
}

uint32_t FormattedTextExport::DateWidth() const {
    const std::string& pattern = DatePattern();
    uint32_t width = static_cast<uint32_t>(TextWidth(pattern));
    // Day and month numbers may take one more digit than their picture, names more than four letters.
    for (size_t i = 0; i < pattern.size();) {
        const size_t run = RunLength(pattern, i);
        if ((pattern[i] == 'd' || pattern[i] == 'M') && i + run < pattern.size()) {
            // "d/M/yyyy" starts at 8 and gains 1 for each single letter, giving 10, enough for
            // 31/12/2021. "d MMMM yyyy" gives 11 + 1 + 16 = 28.
            width += run == 1 ? 1 : run >= 4 ? 16 : 0;
        }
        i += run;
    }
    // A picture of one or three year letters widens every later character other than a year letter.
    int years = 0;
    // The count runs over the whole picture: "yyyy-MM-dd" has reached 4 at the first dash and
    // stays at 10, while "y-MM-dd" gains 1 for each of the six characters after the y, 7 + 6 = 13.
    for (const char c : pattern) {
        if (c == 'y') {
            ++years;
        } else if (years == 1 || years == 3) {
            ++width;
        }
    }
    return width;
}

uint32_t FormattedTextExport::TimeWidth() const {
    const std::string& pattern = TimePattern();
    uint32_t width = static_cast<uint32_t>(TextWidth(pattern));
    for (size_t i = 0; i < pattern.size();) {
        const size_t run = RunLength(pattern, i);
        const char c = pattern[i];
        // Only a single letter can grow by a digit: "h:mm:ss" measures 7 + 1 = 8, room for
        // 10:05:09.
        if ((c == 'h' || c == 'H' || c == 'm') && run == 1 && i + run < pattern.size()) {
            ++width;
        }
        i += run;
    }
    int seconds = 0;
    for (const char c : pattern) {
        if (c == 's') {
            ++seconds;
        } else if (seconds == 1) {
            ++width;
        }
    }
    return width;
}

bool FormattedTextExport::WriteThermometerReport() {
    if (!ThermometerReportAllowed()) {
        return false;
    }
    constexpr uint16_t kColumns = 8;
    AllocateWidths(kColumns);
    WidenColumn(0, DateWidth());
    WidenColumn(1, TimeWidth());
    for (size_t i = 0; i < CheckCount(); ++i) {
        const KxReadingRecordEx& check = Check(i);
        // Measured with CellLength because WriteCell turns breaks into blanks; the raw length
        // would count a CR LF twice.
        WidenColumn(2, CellLength(CheckText(check.reading.productName)));
        WidenColumn(3, CellLength(CheckText(check.reading.processName)));
        WidenColumn(4, CellLength(CheckText(check.reading.userName)));
    }
    const std::vector<std::string> headings = ThermometerHeadings();
    for (uint16_t column = 0; column < kColumns; ++column) {
        // The heading list must hold at least kColumns texts, as it is indexed without a check.
        // Column 7 gets its width from the heading alone: the corrective action ends its line, so
        // a longer one displaces nothing.
        WidenColumn(column, TextWidth(headings[column]));
    }
    WidenColumn(5, 8);
    for (uint32_t n = 109; n <= 111; ++n) {
        WidenColumn(6, TextWidth(ReportText(n)));
    }

    for (uint16_t column = 0; column < kColumns; ++column) {
        WriteCell(headings[column], column);
    }
    EndLine();
    for (size_t i = 0; i < CheckCount(); ++i) {
        const KxReadingRecordEx& check = Check(i);
        WriteCell(DateText(check.reading.time), 0);
        WriteCell(TimeText(check.reading.time), 1);
        WriteCell(CheckText(check.reading.productName), 2);
        WriteCell(CheckText(check.reading.processName), 3);
        WriteCell(CheckText(check.reading.userName), 4);
        WriteCell(FixedText(CheckTemperature(i), 1), 5);
        WriteCell(StatusText(check), 6);
        WriteCell(CheckText(check.correctiveAction), 7);
        EndLine();
    }
    AllocateWidths(0);
    return true;
}

bool FormattedTextExport::WriteLoggerReport() {
    const LoggerReport report = BuildLoggerReport(true);
    const uint16_t channels = static_cast<uint16_t>(report.channels.size());
    // Channel k stands in column 4 + k, behind the four fixed columns. Two channels give 20
    // entries, twenty give 24.
    AllocateWidths(static_cast<uint16_t>(4 + std::max<uint16_t>(channels, 16)));
    WidenColumn(0, DateWidth());
    WidenColumn(1, TimeWidth());
    // The label column holds every label of the record kind, written or not; the value column the values
    // that other lines line up with (the others stand last on their lines and may run past it).
    for (const std::string& label : report.labelTexts) {
        WidenColumn(0, TextWidth(label));
    }
    for (const LoggerReport::Line& line : report.header) {
        WidenColumn(0, TextWidth(line.label));
        if (line.widensValue) {
            WidenColumn(1, TextWidth(CellText(line.value)));
        }
    }
    for (const std::string& label : report.statisticsLabels) {
        WidenColumn(1, TextWidth(label));
    }
    WidenColumn(1, TextWidth(report.elapsedHeading));
    // The product is taken in 64 bits so that a long recording cannot overflow it. It is one step
    // above the last value written: 100 readings at step 10 measure 1000, while the last line
    // shows 990.
    WidenColumn(1, std::to_string(uint64_t{report.readings} * report.elapsedStep).size());
    WidenColumn(1, TextWidth(report.noPeriods));
    WidenColumn(2, TextWidth(report.dateHeading));
    WidenColumn(2, TextWidth(DateText(report.start)));
    WidenColumn(3, TextWidth(report.timeHeading));
    WidenColumn(3, TextWidth(TimeText(report.start)));
    for (uint16_t k = 0; k < channels; ++k) {
        const LoggerReport::ChannelColumn& channel = report.channels[k];
        WidenColumn(0, TextWidth(channel.name));
        WidenColumn(static_cast<uint16_t>(4 + k), std::max<size_t>(TextWidth(channel.name), 8));
        // The periods are listed in column 1 at the end of the report, so they share its width
        // with the elapsed values.
        for (const std::string& period : channel.periods) {
            WidenColumn(1, TextWidth(period));
        }
    }

    for (const LoggerReport::Line& line : report.header) {
        WriteCell(line.label, 0);
        WriteCell(line.value, 1);
        EndLine();
    }
    if (report.channels.empty()) {
        // Without a channel the "Active" and "Spec." labels stand alone.
        WriteCell(report.activeLabel, 0);
        EndLine();
        WriteCell(report.specLabel, 0);
        EndLine();
    }
    // The row number picks both the label and the statistic. Columns 1 to 3 are not written here;
    // WriteCell fills them with blanks before the first channel.
    for (int row = 0; row < 3; ++row) {
        WriteCell(report.statisticsLabels[row], 0);
        for (uint16_t k = 0; k < channels; ++k) {
            const LoggerReport::ChannelColumn& channel = report.channels[k];
            // An empty cell keeps the channels to the right in their columns. The value is looked
            // up by channel.index, the column by the place k in the report, and the two need not
            // be equal.
            WriteCell(channel.hasStatistics ? FixedText(Statistic(channel.index, row), channel.decimals) : "",
                      static_cast<uint16_t>(4 + k));
        }
        EndLine();
    }
    EndLine();
    WriteCell(report.readingHeading, 0);
    WriteCell(report.elapsedHeading, 1);
    WriteCell(report.dateHeading, 2);
    WriteCell(report.timeHeading, 3);
    for (uint16_t k = 0; k < channels; ++k) {
        WriteCell(report.channels[k].name, static_cast<uint16_t>(4 + k));
    }
    EndLine();
    for (uint32_t i = 0; i < report.readings; ++i) {
        const KxDateTime time = ReadingTime(report, i);
        // Readings are numbered from 1 but time elapses from 0: with step 10 the fourth line shows
        // 4 and 30.
        WriteCell(std::to_string(i + 1), 0);
        WriteCell(std::to_string(uint64_t{i} * report.elapsedStep), 1);
        WriteCell(DateText(time), 2);
        WriteCell(TimeText(time), 3);
        for (uint16_t k = 0; k < channels; ++k) {
            const LoggerReport::ChannelColumn& channel = report.channels[k];
            WriteCell(FixedText(Reading(channel.index, i), channel.decimals), static_cast<uint16_t>(4 + k));
        }
        EndLine();
    }
    EndLine();
    WriteCell(report.closingHeading, 0);
    EndLine();
    for (const LoggerReport::ChannelColumn& channel : report.channels) {
        WriteCell(channel.name, 0);
        // The first period shares the line with the channel name, and further ones follow on lines
        // of their own with column 0 blank. The empty test must come first, as front() needs an
        // element.
        WriteCell(channel.periods.empty() ? report.noPeriods : channel.periods.front(), 1);
        EndLine();
        for (size_t k = 1; k < channel.periods.size(); ++k) {
            WriteCell(channel.periods[k], 1);
            EndLine();
        }
    }
    AllocateWidths(0);
    return true;
}

} // namespace kx
