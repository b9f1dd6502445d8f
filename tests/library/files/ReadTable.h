#pragma once

// The cells that tests/library/files/read_table.py writes out of a table it read (UTF-8, each cell ended by
// 0x1F, each row by 0x1E), back as rows of cells.
#include <string>
#include <vector>

namespace kx::test {

inline std::vector<std::vector<std::string>> TableCells(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    for (const char c : text) {
        if (c == '\x1f' || c == '\x1e') {
            row.push_back(cell);
            cell.clear();
            if (c == '\x1e') {
                rows.push_back(row);
                row.clear();
            }
        } else {
            cell.push_back(c);
        }
    }
    return rows;
}

} // namespace kx::test
