#pragma once

// Framework-internal: the program's printer over Qt Print Support.
#include "framework/Printer.h"

#include <QPageLayout>
#include <memory>
#include <optional>

namespace kx::fw {

class PrinterCanvas;

// The list is the print queues Qt reports, then kPdfPrinterName; the printer starts on the PDF entry.
//
// Every job is drawn as a PDF at the printer's resolution by QPdfWriter. The PDF entry writes it through an
// AtomicFile, so OutputPath appears whole at EndDoc and an aborted or failed job leaves no file and an older
// one as it was. A queue's job goes to a private spool file that EndDoc hands to the queue with the print
// service's "lp" command and then removes; an aborted job never reaches the queue.
//
// The PDF entry prints on A4 at 600 pixels per inch with a quarter inch left free on each side; a queue
// takes its own page size (A4 when it names none), printable area and resolution.
class QtPrinter : public Printer {
public:
    QtPrinter();
    ~QtPrinter() override;

    int PageWidth() override;
    int PageHeight() override;
    int PixelsPerInch() override;
    Canvas& GetCanvas() override;
    bool PrintsToFile() override { return OnPdfEntry(); }

protected:
    StringList ReadPrinters() override;
    int DefaultPrinterIndex(const StringList& printers) const override;
    void DoBeginDoc() override;
    void DoNewPage() override;
    void DoEndDoc() override;
    void DoAbort() override;
    void PrinterChanged() override { geometry_.reset(); }

private:
    struct Geometry {
        QPageLayout layout;
        int pixelsPerInch = 0;
        Size page;
    };
    struct Job;

    bool OnPdfEntry();
    std::string QueueName();
    const Geometry& CurrentGeometry();
    // Where the running job writes, for messages: the output file or the queue's spool file.
    std::string JobOutput();
    void CheckOutput(const std::string& when);
    [[noreturn]] void Fail(const std::string& message);

    std::unique_ptr<PrinterCanvas> canvas_;
    std::optional<Geometry> geometry_;
    std::unique_ptr<Job> job_;
};

} // namespace kx::fw
