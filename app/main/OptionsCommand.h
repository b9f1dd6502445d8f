#pragma once

#include "platform/SerialPortList.h"

// The main window's Edit > Options command.
namespace kx::app {

class AppSettings;

// Shows the Options dialog filled from the settings: the port entry of the settings' port (else the first),
// the recent-files check box and count, and the confirm-on-delete check box. On OK the chosen port, the count
// and enabled flag of the recent-files list and the confirm flag go into the settings, entries beyond the
// count leave the list, and the settings are saved at once, so that a crash later loses nothing. True when
// the dialog was left with OK. The port box lists what the lister finds in portFolders.
bool RunOptionsDialog(AppSettings& settings, const platform::SerialPortFolders& portFolders = {});

} // namespace kx::app
