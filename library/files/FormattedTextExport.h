#pragma once

#include "files/TextExport.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A report for reading and printing (save kind 3): every column padded with blanks to a common width, so
// that the columns line up. The widths are measured over every text of the report first, then the report
// is written. 8-bit or UTF-16; the section mask is ignored, every section is written. A TAB or line break
// inside a text would break the columns, so each becomes one blank.
namespace kx {

class FormattedTextExport final : public TextExport {
public:
    FormattedTextExport(ConnectionRecord* connection, const void* saveRecord, uint32_t variant);

    uint32_t GetKind() override { return 3; }
    // The patterns, then the byte-order mark FF FE for UTF-16 output.
    int32_t WriteHeader() override;

    // Replaces the width table by count zeroed widths; 0 frees it.
    bool AllocateWidths(uint16_t count);
    void WidenColumn(uint16_t column, size_t length);
    uint32_t Width(uint16_t column) const { return column < widths_.size() ? widths_[column] : 0; }
    // Fills the columns skipped since the last cell with blanks, writes the text, then blanks up to the
    // column's width and one more. The padding counts the text's 8-bit length.
    void WriteCell(std::string_view text, uint16_t column);
    void EndLine();
    // The widths that dates and times take with the export's pictures.
    uint32_t DateWidth() const;
    uint32_t TimeWidth() const;

    // A text as the cells write it: TAB and line breaks as blanks.
    static std::string CellText(std::string_view text);

protected:
    bool WriteLoggerReport() override;
    bool WriteThermometerReport() override;

private:
    std::vector<uint32_t> widths_;
    uint16_t column_ = 0;
};

} // namespace kx
