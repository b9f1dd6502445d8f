/*
 * Keeps the choice of printer and the state of a print job around a back end's virtual steps. The
 * list of names is read on first use, and the index is settled at the same time. A job goes from
 * BeginDoc through NewPage to EndDoc; printing_ guards that order and also blocks changes of
 * printer, orientation and list. A standard exception from the back end in NewPage or EndDoc ends
 * in FailJob, which drops the job and raises EPrinter.
 */
#include "framework/Printer.h"

#include "framework/RecordingPrinter.h"

#include <utility>

namespace kx::fw {

const char* const kPdfPrinterName = "PDF file";

namespace {

PrintFileChooser& ProgramFileChooser() {
    static PrintFileChooser chooser;
    return chooser;
}

} // namespace

PrintFileChooser SetPrintFileChooser(PrintFileChooser chooser) {
    return std::exchange(ProgramFileChooser(), std::move(chooser));
}

Printer::~Printer() = default;

void Printer::ReadList() {
    // The choice is remembered by name, since its index may differ in the new list: index 2 of (a,
    // b, c) is c, which a new list (c, a) holds at 0.
    const std::string chosen =
        listRead_ && printerIndex_ >= 0 && printerIndex_ < printers_.Count() ? printers_.Strings(printerIndex_) : "";
    printers_ = ReadPrinters();
    listRead_ = true;
    const int kept = chosen.empty() ? -1 : printers_.IndexOf(chosen);
    printerIndex_ = kept >= 0 ? kept : DefaultPrinterIndex(printers_);
    // A default past the end is pulled back to the last entry, or to -1 on an empty list.
    if (printerIndex_ >= printers_.Count()) {
        printerIndex_ = printers_.Count() - 1;
    }
}

const StringList& Printer::Printers() {
    if (!listRead_) {
        ReadList();
    }
    return printers_;
}

void Printer::Refresh() {
    if (printing_) {
        throw EPrinter("The list of printers cannot be read again while " + PrinterName() + " prints");
    }
    // On a first read nothing had been chosen before, so no change is reported.
    const bool wasRead = listRead_;
    ReadList();
    // The chosen printer may be another one now, or the same one with other settings.
    if (wasRead) {
        PrinterChanged();
    }
}

int Printer::DefaultPrinterIndex(const StringList& printers) const {
    return printers.Count() > 0 ? 0 : -1;
}

int Printer::PrinterIndex() const {
    // The list is read on first use, also when only the index is asked for.
    const_cast<Printer*>(this)->Printers();
    return printerIndex_;
}

std::string Printer::PrinterName() {
    const int index = PrinterIndex();
    return index >= 0 ? "printer \"" + printers_.Strings(index) + "\"" : "(no printer)";
}

void Printer::SetPrinterIndex(int index) {
    Printers();
    if (printing_) {
        throw EPrinter("The printer cannot be changed while " + PrinterName() + " prints");
    }
    if (index == -1) {
        index = DefaultPrinterIndex(printers_);
    } else if (index < 0 || index >= printers_.Count()) {
        throw EPrinter("Printer index " + std::to_string(index) + " is outside the list of " +
                       std::to_string(printers_.Count()) + " printers");
    }
    if (index != printerIndex_) {
        printerIndex_ = index;
        PrinterChanged();
    }
}

void Printer::SetOrientation(PrinterOrientation orientation) {
    if (printing_) {
        throw EPrinter("The orientation cannot be changed while " + PrinterName() + " prints");
    }
    if (orientation != orientation_) {
        orientation_ = orientation;
        PrinterChanged();
    }
}

void Printer::BeginDoc() {
    if (printing_) {
        throw EPrinter("A print job already runs on " + PrinterName());
    }
    if (PrinterIndex() < 0) {
        throw EPrinter("There is no printer to print on");
    }
    // The file is asked for before anything starts, so that a cancel leaves nothing behind. A copy of the
    // chooser runs: it may install another while it asks.
    if (PrintsToFile()) {
        if (const PrintFileChooser chooser = ProgramFileChooser()) {
            std::string path = outputPath_;
            if (!chooser(*this, path)) {
                throw EAbort();
            }
            // Kept for later jobs too: the next one offers this path to the chooser.
            outputPath_ = path;
        }
    }
    // The state changes only after the back end has started, so when DoBeginDoc throws, printing_
    // stays false.
    DoBeginDoc();
    printing_ = true;
    aborted_ = false;
    pageNumber_ = 1;
}

void Printer::FailJob(const std::string& message) {
    try {
        DoAbort();
    } catch (...) {
        // The job is thrown away; the first failure is the one to report.
    }
    // Reset whatever DoAbort did, so that BeginDoc can be called again after the exception.
    printing_ = false;
    aborted_ = true;
    pageNumber_ = 0;
    throw EPrinter(message);
}

void Printer::NewPage() {
    if (!printing_) {
        throw EPrinter("A new page was asked for while no print job runs");
    }
    try {
        DoNewPage();
    } catch (const std::exception& e) {
        FailJob(e.what());
    }
    // FailJob does not return, so the count rises only after a page that really started.
    ++pageNumber_;
}

void Printer::EndDoc() {
    if (!printing_) {
        throw EPrinter("The end of a print job was asked for while none runs");
    }
    try {
        DoEndDoc();
    } catch (const std::exception& e) {
        FailJob(e.what());
    }
    printing_ = false;
    pageNumber_ = 0;
}

void Printer::Abort() {
    if (!printing_) {
        return;
    }
    // Cleared before DoAbort, so that a back end throwing there leaves no job marked as running
    // and a nested Abort returns at once.
    printing_ = false;
    aborted_ = true;
    pageNumber_ = 0;
    DoAbort();
}

namespace {

std::unique_ptr<Printer>& ProgramPrinter() {
    static std::unique_ptr<Printer> printer;
    return printer;
}

} // namespace

// Made by the Qt back end.
std::unique_ptr<Printer> MakeSystemPrinter();

Printer& GetPrinter() {
    auto& printer = ProgramPrinter();
    // Also true after SetPrinter has put in a null pointer: the next call makes the system printer
    // anew.
    if (!printer) {
        printer = MakeSystemPrinter();
    }
    return *printer;
}

std::unique_ptr<Printer> SetPrinter(std::unique_ptr<Printer> printer) {
    // The former printer now belongs to the caller; references taken from GetPrinter dangle once
    // it is destroyed.
    return std::exchange(ProgramPrinter(), std::move(printer));
}

} // namespace kx::fw
