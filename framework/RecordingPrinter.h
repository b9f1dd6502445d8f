#pragma once

#include "framework/Printer.h"
#include "framework/RecordingCanvas.h"

#include <string>
#include <vector>

// A printer that prints nothing and records each job: the calls in order and what was drawn on each page.
// Its printer names, page size and resolution are set by the test; its canvas is a RecordingCanvas of the
// page's size, which measures text with fixed metrics at the printer's resolution (a font's height in screen
// pixels scaled by PixelsPerInch / 96).
namespace kx::fw {

class RecordingPrinter : public Printer {
public:
    RecordingPrinter();
    ~RecordingPrinter() override;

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
    const std::vector<std::vector<RecordedOp>>& Pages() const { return pages_; }
    // The texts drawn on a page, top to bottom and left to right as drawn.
    std::vector<std::string> PageTexts(int page) const;
    void ClearRecord();

protected:
    StringList ReadPrinters() override;
    void DoBeginDoc() override;
    void DoNewPage() override;
    void DoEndDoc() override;
    void DoAbort() override;

private:
    void KeepPage();

    std::vector<std::string> names_;
    int width_ = 4800;
    int height_ = 6600;
    int pixelsPerInch_ = 600;
    std::string beginDocFailure_;
    std::unique_ptr<RecordingCanvas> canvas_;
    std::vector<std::string> calls_;
    std::vector<std::vector<RecordedOp>> pages_;
};

} // namespace kx::fw
