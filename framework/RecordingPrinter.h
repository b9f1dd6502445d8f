#pragma once

#include "framework/Printer.h"
#include "framework/RecordingCanvas.h"

#include <string>
#include <vector>

// A printer that prints nothing and records each job: the calls in order and what was drawn on each page.
// Its printer names, page size and resolution are set by the test (at first: one printer named "Recorder",
// 4800 x 6600 pixels at 600 pixels per inch, portrait); landscape swaps width and height. Its canvas (one
// object for the printer's life) is a RecordingCanvas of the page's size, which measures text with fixed
// metrics at the printer's resolution (a font's height in screen pixels scaled by PixelsPerInch / 96).
// BeginDoc gives the canvas the current page size and a fresh origin and clip; pen, brush and font stay.
namespace kx::fw {

class RecordingPrinter : public Printer {
public:
    RecordingPrinter();
    ~RecordingPrinter() override;

    // The list (read again at once; the chosen printer is kept by name, else the first).
    void SetPrinterNames(const std::vector<std::string>& names);
    void SetPageSize(int width, int height);
    void SetPixelsPerInch(int pixelsPerInch);
    // The next BeginDoc raises EPrinter with this message (empty: it starts).
    void FailNextBeginDoc(const std::string& message) { beginDocFailure_ = message; }

    int PageWidth() override;
    int PageHeight() override;
    int PixelsPerInch() override { return pixelsPerInch_; }
    Canvas& GetCanvas() override;

    // "BeginDoc", "NewPage", "EndDoc" and "Abort", as the job called them.
    const std::vector<std::string>& Calls() const { return calls_; }
    // What each page of the last job drew (the page being drawn included).
    const std::vector<std::vector<RecordedOp>>& Pages() const;
    // The texts drawn on a page (from 1), top to bottom and, on one line, left to right; empty for a page
    // the job did not reach.
    std::vector<std::string> PageTexts(int page) const;
    void ClearRecord();

protected:
    StringList ReadPrinters() override;
    void DoBeginDoc() override;
    void DoNewPage() override;
    void DoEndDoc() override;
    void DoAbort() override;

private:
    // Moves what the canvas recorded into the current page.
    void KeepPage() const;
    void FitCanvas();

    std::vector<std::string> names_;
    int width_ = 4800;
    int height_ = 6600;
    int pixelsPerInch_ = 600;
    std::string beginDocFailure_;
    std::unique_ptr<RecordingCanvas> canvas_;
    Size canvasSize_;
    std::vector<std::string> calls_;
    mutable std::vector<std::vector<RecordedOp>> pages_;
};

} // namespace kx::fw
