#pragma once

#include "files/TextExport.h"

#include <cstdint>
#include <string>
#include <string_view>

// A SYLK spreadsheet (save kinds 4, 8 and 9): one record per line, every cell addressed by row and column,
// dates and times as numbers with date and time pictures so that a spreadsheet shows them as such. Always
// 8-bit text.
//
// Texts are escaped as spreadsheets read them: a ';' is doubled (a single one would end the field) and a
// line break becomes ESC " :" (a real one would end the record).
namespace kx {

class SylkExport final : public TextExport {
public:
    SylkExport(ConnectionRecord* connection, const void* saveRecord, uint32_t variant);

    uint32_t GetKind() override { return 4; }
    // The patterns, then the identification, the three pictures and the default format.
    int32_t WriteHeader() override;

    // A text cell; row -1 continues the current row. An empty text writes no cell.
    void WriteTextCell(std::string_view text, uint32_t column, int64_t row);
    // The day number of the date (1 January 1900 is 1) as a whole number, in the date picture.
    void WriteDateCell(const KxDateTime& date, uint32_t column, int64_t row);
    // The time of day as a fraction of a day, eight decimals, in the time picture.
    void WriteTimeCell(const KxDateTime& time, uint32_t column, int64_t row);
    void WriteWholeCell(uint64_t value, uint32_t column, int64_t row);
    void WriteDecimalCell(double value, int decimals, uint32_t column, int64_t row);
    void WriteEnd();

    static uint64_t DayNumber(const KxDateTime& date);
    static std::string Escaped(std::string_view text);

protected:
    bool WriteLoggerReport() override;
    bool WriteThermometerReport() override;

private:
    void CellStart(uint32_t column, int64_t row);
    // The format record that puts picture 1 (date) or 2 (time) on the cell just written in the column.
    void WriteCellPicture(char picture, uint32_t column);
    // The bounds, options, widths and the date and time columns' formats.
    void WriteLayout(uint64_t rows, uint64_t columns, int dateColumn);
};

} // namespace kx
