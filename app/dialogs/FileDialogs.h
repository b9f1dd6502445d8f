#pragma once

#include <string>

// The open and save file dialogs of every file choice of the program. Filter is the program's "|"-separated
// filter text; FileName holds the starting name and, after OK, the chosen one. Both answer the chosen filter's
// 1-based index, or 0 when the user cancelled. When the user picks another file type, a name typed in the
// dialog takes the extension of the new type's pattern.
namespace kx::fw {
class WinControl;
}

namespace kx::app {

int ShowOpenFileDialog(fw::WinControl* owner, const std::string& filter, std::string& fileName,
                       const std::string& defaultExt = {}, const std::string& title = {});
int ShowSaveFileDialog(fw::WinControl* owner, const std::string& filter, std::string& fileName,
                       const std::string& defaultExt = {}, const std::string& title = {});

// The name as it becomes when the type changes to a filter of Pattern: the extension replaced by the
// pattern's after its first character ("*.csv" gives ".csv"); an empty name stays empty.
std::string NameForFileType(const std::string& typedName, const std::string& pattern);

} // namespace kx::app
