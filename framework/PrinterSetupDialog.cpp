#include "framework/PrinterSetupDialog.h"

namespace kx::fw {

PrinterSetupDialog::PrinterSetupDialog(Component* owner) : Component(owner) {}
PrinterSetupDialog::~PrinterSetupDialog() = default;
bool PrinterSetupDialog::Execute() {
    return false;
}

PrinterSetupHandler SetPrinterSetupHandlerForTests(PrinterSetupHandler handler) {
    static PrinterSetupHandler current;
    PrinterSetupHandler previous = std::move(current);
    current = std::move(handler);
    return previous;
}

} // namespace kx::fw
