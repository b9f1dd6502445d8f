#pragma once

#include "framework/Component.h"

#include <functional>

// The printer setup dialog: the user picks one of the program's printers (GetPrinter's list) and the paper
// orientation; OK makes them the printer's chosen printer and orientation, Cancel leaves both as they were.
// The dialog is the program's own (the system's print dialogs would list only the print service's queues,
// not the program's list with its PDF file). Without a screen and without a test handler it counts as
// cancelled at once.
namespace kx::fw {

class PrinterSetupDialog : public Component {
public:
    explicit PrinterSetupDialog(Component* owner);
    ~PrinterSetupDialog() override;

    // Shows the dialog modally; true on OK.
    bool Execute();
};

// For tests: answers the dialog in place of the user while it shows. The session picks a printer by its
// index in the program's list and an orientation, then accepts or cancels.
class PrinterSetupSession {
public:
    virtual ~PrinterSetupSession() = default;
    virtual int PrinterCount() const = 0;
    virtual void ChoosePrinter(int index) = 0;
    virtual void ChooseLandscape(bool landscape) = 0;
    virtual void Accept() = 0;
    virtual void Cancel() = 0;
};
using PrinterSetupHandler = std::function<void(PrinterSetupSession& session)>;
PrinterSetupHandler SetPrinterSetupHandlerForTests(PrinterSetupHandler handler);

} // namespace kx::fw
