#pragma once

#include "framework/Printer.h"

#include <string>

// Printing into a PDF file: a job on the printer entry that writes a PDF file asks for the file first, with the
// program's save dialog (PDF files only). The dialog opens in the folder of the PDF file printed last (before the
// first, in the user's documents folder, or the home folder without one), with a name made from the job's title;
// Cancel calls the print off without a message.
namespace kx::app {

// The program's print file chooser (see fw::SetPrintFileChooser): Path comes as the last PDF file printed to
// (empty before the first) and takes the chosen one; false when the user cancelled.
bool ChoosePrintFile(fw::Printer& printer, std::string& path);

// The file name a job's title proposes (UTF-8): the title's last path part with the characters file names do
// not take left out, and ".pdf" added unless it ends so; "Kestralogix.pdf" for a title that leaves nothing.
std::string PrintFileName(const std::string& title);

// Makes ChoosePrintFile the program's chooser for its life (the main window holds one) and puts the one
// installed before back afterwards.
class PrintFileChooserScope {
public:
    PrintFileChooserScope();
    ~PrintFileChooserScope();
    PrintFileChooserScope(const PrintFileChooserScope&) = delete;
    PrintFileChooserScope& operator=(const PrintFileChooserScope&) = delete;

private:
    fw::PrintFileChooser former_;
};

} // namespace kx::app
