#include "framework/RecordingPrinter.h"

namespace kx::fw {

// Stand-in until the printer over Qt Print Support lands: one PDF entry that records instead of printing.
std::unique_ptr<Printer> MakeSystemPrinter() {
    auto printer = std::make_unique<RecordingPrinter>();
    printer->SetPrinterNames({kPdfPrinterName});
    return printer;
}

} // namespace kx::fw
