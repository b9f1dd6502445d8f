#pragma once

#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/StringList.h"

#include <functional>
#include <memory>
#include <string>

// The printer the program prints on: a list of printers to choose from, the chosen one, the paper
// orientation and a document title, and a job of pages drawn on the printer's canvas.
//
// A job runs BeginDoc, then draws on Canvas (page 1), NewPage before each further page, and EndDoc; Abort
// throws the job away instead. Canvas coordinates are printer pixels of the printable area, (0, 0) its top
// left corner; PageWidth and PageHeight give its size at PixelsPerInch. A font given to the canvas keeps its
// size in points: a height in screen pixels (96 to the inch) is scaled to the printer's resolution.
//
// The program's printer (GetPrinter) lists the print queues the system's print service reports and, last,
// one entry that prints into a PDF file at OutputPath. It starts on the PDF entry (the program's own choice,
// never the print service's default). A PDF job writes a temporary file beside OutputPath and renames it over
// OutputPath at EndDoc; an aborted or failed job leaves no new file and an older file at OutputPath as it was.
// Where the program has a print file chooser (SetPrintFileChooser), a job on a printer that prints into a file
// first asks it for the file: OutputPath becomes the chosen one, and a cancelled choice makes BeginDoc raise
// EAbort with nothing started.
namespace kx::fw {

enum class PrinterOrientation : uint8_t { poPortrait, poLandscape };

// A printing job that could not start, or a call out of order (a page while no job runs); the message names
// the printer or file.
class EPrinter : public Exception {
public:
    using Exception::Exception;
};

class Printer {
public:
    virtual ~Printer();

    // The printers' names, in the order they are offered. Refresh reads the system's list again.
    const StringList& Printers();
    virtual void Refresh();
    // The chosen printer, -1 when the list is empty. Setting -1 chooses the printer the printer starts on;
    // setting an index outside the list raises EPrinter; setting it while a job runs raises EPrinter.
    // Refresh keeps the chosen printer by name, or goes back to the starting one when it is gone.
    int PrinterIndex() const;
    void SetPrinterIndex(int index);

    PrinterOrientation Orientation() const { return orientation_; }
    // Raises EPrinter while a job runs.
    void SetOrientation(PrinterOrientation orientation);
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Starts a job on the chosen printer; raises EPrinter naming the printer (or the output file) when it
    // cannot start, when a job already runs and when the list holds no printer, and EAbort when the user
    // called off the choice of the output file.
    void BeginDoc();
    // Starts the next page; raises EPrinter when no job runs.
    void NewPage();
    // Ends the job and hands it over (renames the PDF into place); raises EPrinter when that fails, the job
    // then being thrown away (as by Abort). A failing NewPage throws the job away likewise.
    void EndDoc();
    // Throws the running job away; nothing when none runs.
    void Abort();
    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }
    // The page being drawn, from 1; 0 outside a job.
    int PageNumber() const { return pageNumber_; }

    // The printable area in printer pixels, and the printer's resolution, for the chosen printer and
    // orientation (also outside a job).
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    virtual int PixelsPerInch() = 0;

    // The canvas of the running job (outside a job: a canvas that measures text as the printer would).
    virtual Canvas& GetCanvas() = 0;

    // Where the PDF entry prints to.
    const std::string& OutputPath() const { return outputPath_; }
    void SetOutputPath(const std::string& path) { outputPath_ = path; }
    // Whether the chosen printer prints into the file at OutputPath (the PDF entry) rather than on paper.
    virtual bool PrintsToFile() { return false; }

protected:
    Printer() = default;
    // The back end's list of printer names.
    virtual StringList ReadPrinters() = 0;
    // The entry of the list the printer starts on (the first one unless the back end says otherwise).
    virtual int DefaultPrinterIndex(const StringList& printers) const;
    // The chosen printer's name, or "(no printer)".
    std::string PrinterName();
    // The back end's steps; the base checks the order of calls and keeps the state.
    virtual void DoBeginDoc() = 0;
    virtual void DoNewPage() = 0;
    virtual void DoEndDoc() = 0;
    virtual void DoAbort() = 0;
    // The chosen printer or orientation changed (no job runs).
    virtual void PrinterChanged() {}

private:
    void ReadList();
    // Throws the job away after a failing step and raises EPrinter with the step's message.
    [[noreturn]] void FailJob(const std::string& message);

    StringList printers_;
    bool listRead_ = false;
    int printerIndex_ = -1;
    PrinterOrientation orientation_ = PrinterOrientation::poPortrait;
    std::string title_;
    std::string outputPath_;
    bool printing_ = false;
    bool aborted_ = false;
    int pageNumber_ = 0;
};

// The program's printer (made on first use, over the system's print service); SetPrinter puts another in its
// place (tests: a recording printer) and answers the former one.
Printer& GetPrinter();
std::unique_ptr<Printer> SetPrinter(std::unique_ptr<Printer> printer);

// Asks the user where a job of a printer that prints into a file goes. Path comes with the printer's
// OutputPath (empty before the first choice) and takes the chosen file; false when the user cancelled.
using PrintFileChooser = std::function<bool(Printer& printer, std::string& path)>;
// Installs the program's chooser for every printer (empty: none, the job prints to OutputPath as it is);
// returns the one installed before.
PrintFileChooser SetPrintFileChooser(PrintFileChooser chooser);

// The name of the printer entry that prints into a PDF file.
extern const char* const kPdfPrinterName;

} // namespace kx::fw
