#pragma once

#include "files/TextExport.h"

#include <cstdint>
#include <string_view>

// Lines of cells separated by a comma (save kinds 2, 6, 7) or a TAB (kinds 5, 10, 11), 8-bit or UTF-16.
//
// A comma cell is always quoted, and a quote inside its text is doubled, so that any reader of comma
// separated values gets the text back, commas and line breaks included. A TAB cell is never quoted: a
// TAB or line break inside its text would break the line into other cells, so each becomes one blank.
namespace kx {

class DelimitedTextExport final : public TextExport {
public:
    // The separator is ',' or TAB; the variant leaves out sections of the logger report (SaveRecord.h).
    DelimitedTextExport(ConnectionRecord* connection, const void* saveRecord, char separator, uint32_t variant);

    uint32_t GetKind() override { return 5; }
    // The patterns, then the byte-order mark FF FE for UTF-16 output.
    int32_t WriteHeader() override;

    // One cell: the separator unless it opens the line, then the text (an empty or missing text is an
    // empty cell). A UTF-16 cell whose text cannot be converted is written empty.
    void WriteCell(std::string_view text);
    void WriteEmptyCells(int count);
    void EndLine();

protected:
    bool WriteLoggerReport() override;
    bool WriteThermometerReport() override;

private:
    char separator_;
    bool lineStart_ = true;
    std::string cell_; // the cell being escaped
};

} // namespace kx
