#include "app/main/ProgramEntry.h"

#include "app/database/frmDatabase.h"
#include "app/main/frmMain.h"
#include "app/readings/frmData.h"
#include "app/shared/AppGlobals.h"
#include "framework/Application.h"

namespace kx::app {

void RegisterDocumentWindows() {
    // The document windows: readings (data files and the instrument's readings) and databases (template
    // files and the instrument's database).
    RegisterChildWindowKind(DocumentKind::kReadings, &TfrmData::Make);
    RegisterChildWindowKind(DocumentKind::kDatabase, &TfrmDatabase::Make);
}

TfrmMain* StartProgram(int& argc, char** argv) {
    TfrmMain* mainWindow = nullptr;
    try {
        // The program's strings come from its own table.
        SetResourceModule({});
        fw::InitializeApplication(argc, argv);
        RegisterDocumentWindows();
        mainWindow = new TfrmMain(nullptr);
        fw::SetMainForm(mainWindow);
        fw::SetApplicationTitle(LoadResourceString(1901));
        if (mainWindow->StartupFailed()) {
            return mainWindow;
        }
        mainWindow->Show();
        // The session ending, a closed terminal or Ctrl+C close the main window as the user would.
        fw::CloseMainFormOnTerminationSignals();
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i) {
            arguments.emplace_back(argv[i]);
        }
        mainWindow->OpenCommandLineFiles(arguments);
    } catch (...) {
        fw::HandleException(mainWindow);
    }
    return mainWindow;
}

int RunProgram(TfrmMain* mainWindow) {
    try {
        if (mainWindow && !fw::ApplicationTerminated()) {
            fw::RunApplication();
        }
    } catch (...) {
        fw::HandleException(mainWindow);
    }
    try {
        delete mainWindow;
    } catch (...) {
        fw::HandleException(nullptr);
    }
    return 0;
}

} // namespace kx::app
