#include "framework/FileDialog.h"

namespace kx::fw {

std::vector<FileFilter> ParseFilterText(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

bool FileDialog::Execute(WinControl*) {
    return false;
}

FileDialogHandler SetFileDialogHandlerForTests(FileDialogHandler handler) {
    static FileDialogHandler current;
    FileDialogHandler previous = std::move(current);
    current = std::move(handler);
    return previous;
}

} // namespace kx::fw
