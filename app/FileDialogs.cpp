/*
 * Answers 0 from both dialogs without touching the path. ChoosePrintFile and
 * SaveDeviceReadingsFirst take that 0 as a cancel and stop.
 */
#include "app/FileDialogs.h"

#include "framework/FileDialog.h"

namespace kx::app {

std::string NameForFileType(const std::string& typedName, const std::string&) {
    return typedName;
}

int ShowOpenFileDialog(fw::WinControl*, const std::string&, std::string&, const std::string&, const std::string&) {
    return 0;
}

int ShowSaveFileDialog(fw::WinControl*, const std::string&, std::string&, const std::string&, const std::string&) {
    return 0;
}

} // namespace kx::app
