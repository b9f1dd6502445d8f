/*
 * Keeps a print job in memory. Drawing goes to one canvas, and KeepPage moves the recorded
 * operations to the last entry of pages_ when a page ends or is read mid-job. DoBeginDoc opens the
 * first entry and DoNewPage each further one, so a finished job stays readable until the next
 * begins or ClearRecord drops it.
 */
#include "framework/RecordingPrinter.h"

#include <algorithm>
#include <utility>

namespace kx::fw {

// The canvas can use width_ and height_ here because they are declared before it and so already
// hold their defaults.
RecordingPrinter::RecordingPrinter()
    : names_{"Recorder"},
      canvas_(std::make_unique<RecordingCanvas>(Size{width_, height_})), canvasSize_{width_, height_} {
    canvas_->SetFontPixelsPerInch(pixelsPerInch_);
}

RecordingPrinter::~RecordingPrinter() = default;

void RecordingPrinter::SetPrinterNames(const std::vector<std::string>& names) {
    names_ = names;
    Refresh();
}

void RecordingPrinter::SetPageSize(int width, int height) {
    width_ = width;
    height_ = height;
    // During a job the canvas keeps its size; the new one is taken up by the next job or GetCanvas
    // call outside one.
    if (!Printing()) {
        FitCanvas();
    }
}

void RecordingPrinter::SetPixelsPerInch(int pixelsPerInch) {
    pixelsPerInch_ = pixelsPerInch;
    canvas_->SetFontPixelsPerInch(pixelsPerInch);
}

int RecordingPrinter::PageWidth() {
    return Orientation() == PrinterOrientation::poLandscape ? height_ : width_;
}

int RecordingPrinter::PageHeight() {
    return Orientation() == PrinterOrientation::poLandscape ? width_ : height_;
}

Canvas& RecordingPrinter::GetCanvas() {
    // Orientation can change without a call to this class, so the size is compared on each
    // request.
    if (!Printing()) {
        FitCanvas();
    }
    return *canvas_;
}

void RecordingPrinter::FitCanvas() {
    const Size size{PageWidth(), PageHeight()};
    if (size.Width != canvasSize_.Width || size.Height != canvasSize_.Height) {
        canvas_->SetDeviceSize(size);
        canvasSize_ = size;
    }
}

StringList RecordingPrinter::ReadPrinters() {
    StringList list;
    for (const auto& name : names_) {
        list.Add(name);
    }
    return list;
}

void RecordingPrinter::DoBeginDoc() {
    if (!beginDocFailure_.empty()) {
        // Emptying the message before the throw makes only one start fail; the earlier job's
        // record stays untouched.
        const std::string message = std::exchange(beginDocFailure_, std::string());
        throw EPrinter(message);
    }
    calls_.push_back("BeginDoc");
    canvasSize_ = {PageWidth(), PageHeight()};
    canvas_->SetDeviceSize(canvasSize_);
    // Drops anything drawn before the job, which would otherwise land on page one.
    canvas_->ClearOps();
    pages_.assign(1, {});
}

void RecordingPrinter::KeepPage() const {
    if (pages_.empty()) {
        return;
    }
    auto& page = pages_.back();
    const auto& ops = canvas_->Ops();
    // Appending and then clearing lets a page be read repeatedly while it is drawn, with no
    // operation lost or doubled.
    page.insert(page.end(), ops.begin(), ops.end());
    canvas_->ClearOps();
}

void RecordingPrinter::DoNewPage() {
    calls_.push_back("NewPage");
    KeepPage();
    pages_.emplace_back();
}

void RecordingPrinter::DoEndDoc() {
    calls_.push_back("EndDoc");
    KeepPage();
}

void RecordingPrinter::DoAbort() {
    calls_.push_back("Abort");
    KeepPage();
}

const std::vector<std::vector<RecordedOp>>& RecordingPrinter::Pages() const {
    if (Printing()) {
        KeepPage();
    }
    return pages_;
}

std::vector<std::string> RecordingPrinter::PageTexts(int page) const {
    const auto& pages = Pages();
    if (page < 1 || page > static_cast<int>(pages.size())) {
        return {};
    }
    std::vector<const RecordedOp*> texts;
    for (const auto& op : pages[static_cast<size_t>(page - 1)]) {
        if (op.What == RecordedOp::Kind::Text) {
            texts.push_back(&op);
        }
    }
    // Texts at (50,10), (20,10) and (5,30) come out as (20,10), (50,10), (5,30); those at the same
    // point keep their drawing order.
    std::stable_sort(texts.begin(), texts.end(), [](const RecordedOp* a, const RecordedOp* b) {
        const Point pa = a->Points.front();
        const Point pb = b->Points.front();
        return pa.Y != pb.Y ? pa.Y < pb.Y : pa.X < pb.X;
    });
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto* op : texts) {
        out.push_back(op->Text);
    }
    return out;
}

void RecordingPrinter::ClearRecord() {
    calls_.clear();
    pages_.clear();
    canvas_->ClearOps();
}

} // namespace kx::fw
