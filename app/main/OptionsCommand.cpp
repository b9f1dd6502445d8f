#include "app/main/OptionsCommand.h"

#include "app/dialogs/dlgSettings.h"
#include "app/shared/AppSettings.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/CheckBox.h"

#include <algorithm>
#include <memory>

namespace kx::app {

namespace {

// The count field holds one digit from 1 to 9; a settings count outside that shows as the nearest.
constexpr int kFewestRecentFiles = 1;
constexpr int kMostRecentFiles = 9;

} // namespace

bool RunOptionsDialog(AppSettings& settings, const platform::SerialPortFolders& portFolders) {
    std::unique_ptr<TdlgSettings> dialog(fw::Create<TdlgSettings>(nullptr, portFolders));
    dialog->SelectComPort(settings.ComPort());
    dialog->cbxMRUList->SetChecked(settings.RecentFilesEnabled());
    dialog->edtNumMRUFiles->SetAsInteger(
        std::clamp<int>(settings.RecentFilesCount(), kFewestRecentFiles, kMostRecentFiles));
    dialog->cbxConfirmOnDelete->SetChecked(settings.ConfirmOnDelete());
    dialog->cbxMRUListClick(dialog->cbxMRUList);

    if (dialog->ShowModal() != fw::mrOk) {
        return false;
    }

    settings.SetDefaultComPort(dialog->ChosenComPort());
    const auto count = static_cast<uint16_t>(
        std::clamp<int>(dialog->edtNumMRUFiles->GetAsInteger(), kFewestRecentFiles, kMostRecentFiles));
    settings.SetRecentFiles(count, dialog->cbxMRUList->Checked());
    settings.SetConfirmOnDelete(dialog->cbxConfirmOnDelete->Checked());
    // A shrunk count: the entries beyond it go, from the end.
    while (settings.RecentFiles() != nullptr && settings.RecentFiles()->size() > count) {
        settings.RemoveRecentFile(static_cast<int>(settings.RecentFiles()->size()) - 1);
    }
    // A store that cannot be written keeps the changed mark, so the main window tries again when it goes.
    settings.Save();
    return true;
}

} // namespace kx::app
