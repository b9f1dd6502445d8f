#pragma once

#include <string>
#include <vector>

// The program's entry, in two halves so that a test can run the program's own start-up and then drive its
// message loop: StartProgram makes the application and the main window and opens the command-line files;
// RunProgram runs the message loop and frees the main window.
namespace kx::app {

class TfrmMain;

// Registers the document windows' makers with the main window's document kinds.
void RegisterDocumentWindows();

// Arguments: the program's arguments after its name. Answers the main window (null only when it could not be
// made; after a failed start-up it exists and StartupFailed is set).
TfrmMain* StartProgram(int& argc, char** argv);
// Runs the message loop until the main window closes (at once after a failed start-up), then frees the main
// window. Returns the program's exit status (0).
int RunProgram(TfrmMain* mainWindow);

} // namespace kx::app
