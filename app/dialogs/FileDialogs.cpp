#include "app/dialogs/FileDialogs.h"

#include "framework/FileDialog.h"

#include <algorithm>

namespace kx::app {

namespace {

// The extension a filter's pattern gives a name: the pattern after its first character ("*.csv" gives
// ".csv"; of several patterns joined by ";", the first). Empty when that is no plain extension ("*.*", "*",
// "data*.kx?"), so that a name never takes a wildcard.
std::string ExtensionOfPattern(const std::string& pattern) {
    const std::string first = pattern.substr(0, pattern.find(';'));
    if (first.size() < 2) {
        return {};
    }
    std::string extension = first.substr(1);
    if (extension.size() < 2 || extension.front() != '.' || extension.find_first_of("*?/ ") != std::string::npos) {
        return {};
    }
    return extension;
}

int RunFileDialog(fw::FileDialogKind kind, uint32_t options, fw::WinControl* owner, const std::string& filter,
                  std::string& fileName, const std::string& defaultExt, const std::string& title) {
    fw::FileDialog dialog(kind);
    dialog.Filters = fw::ParseFilterText(filter);
    dialog.FilterIndex = 1;
    dialog.FileName = fileName;
    dialog.DefaultExt = !defaultExt.empty() && defaultExt.front() == '.' ? defaultExt.substr(1) : defaultExt;
    dialog.Title = title;
    dialog.Options = options;
    dialog.OnTypeChange = [](fw::FileDialog& shown) {
        const int index = shown.FilterIndex;
        if (index < 1 || index > static_cast<int>(shown.Filters.size())) {
            return;
        }
        shown.FileName = NameForFileType(shown.FileName, shown.Filters[static_cast<size_t>(index) - 1].pattern);
    };
    if (!dialog.Execute(owner)) {
        return 0;
    }
    // The chosen path is kept whole, however long: paths here are not bound to a buffer's size.
    fileName = dialog.FileName;
    const int count = static_cast<int>(dialog.Filters.size());
    return dialog.FilterIndex >= 1 && dialog.FilterIndex <= std::max(count, 1) ? dialog.FilterIndex : 1;
}

} // namespace

std::string NameForFileType(const std::string& typedName, const std::string& pattern) {
    const size_t slash = typedName.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (nameStart >= typedName.size()) {
        // Empty, or only a folder: nothing to rename.
        return typedName;
    }
    const std::string extension = ExtensionOfPattern(pattern);
    if (extension.empty()) {
        return typedName;
    }
    // The extension starts at the name's last dot, unless that dot begins the name (".profile").
    const size_t dot = typedName.rfind('.');
    const size_t stemEnd = dot != std::string::npos && dot > nameStart ? dot : typedName.size();
    return typedName.substr(0, stemEnd) + extension;
}

int ShowOpenFileDialog(fw::WinControl* owner, const std::string& filter, std::string& fileName,
                       const std::string& defaultExt, const std::string& title) {
    return RunFileDialog(fw::FileDialogKind::fdOpen, fw::ofFileMustExist | fw::ofHideReadOnly, owner, filter, fileName,
                         defaultExt, title);
}

int ShowSaveFileDialog(fw::WinControl* owner, const std::string& filter, std::string& fileName,
                       const std::string& defaultExt, const std::string& title) {
    return RunFileDialog(fw::FileDialogKind::fdSave, fw::ofPathMustExist | fw::ofOverwritePrompt, owner, filter,
                         fileName, defaultExt, title);
}

} // namespace kx::app
