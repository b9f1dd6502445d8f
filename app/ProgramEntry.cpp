/*
 * Starts without a window; RunProgram owns and deletes the window it is given, null included.
 */
#include "app/ProgramEntry.h"

#include "app/frmMain.h"

namespace kx::app {

void RegisterDocumentWindows() {}

TfrmMain* StartProgram(int&, char**) {
    return nullptr;
}

int RunProgram(TfrmMain* mainWindow) {
    delete mainWindow;
    return 0;
}

} // namespace kx::app
