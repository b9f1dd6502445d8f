// Printing the report view: the lines of the active view on the program's printer, page by page, with page
// header and footer lines from the application, a row of column captions on every page, data and group lines
// in index order, and progress and cancellation before each page. Also the column widths for print, measured
// on the printer canvas.
//
// The page content:
// - Columns are the active view's view fields whose field is printable (NoPrint clear), each PrintWidth twips
//   wide. Each column's cell is its width plus PrintColumnMargin, the text sitting half a margin in from the
//   cell's left edge, so that texts of neighbouring columns are one margin apart.
// - The columns are split into bands that fit the printable width; a column whose cell alone is wider than the
//   page stands alone in its band and is clipped at the page edge. Each band is printed in a pass of its own,
//   all lines again from page 1.
// - A group line is written as the list writes it ("Product : Milk (12)"), from the band's first column across
//   the band. As on the screen, a grouping column has no caption and stays blank on the data lines.
// - With PrintGridLines each cell of the caption row and of the data lines is framed (a group line only on
//   its outer edges) with lines PrintLineWidth twips thick; the last line of a page and of a pass gets its
//   bottom border.
// - Page header and footer lines span the printable width; the application's texts sit left, centred and
//   right, each in its own font style. Lines are numbered from 1.
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/reportview/ZivCustomReportView.h"
#include "app/widgets/reportview/ZivRvFields.h"
#include "app/widgets/reportview/ZivRvGlyphs.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "framework/Printer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::widgets {

namespace {

constexpr int32_t kTwipsPerInch = 1440;
// The sample text whose height sets the line height, as the list measures its rows.
constexpr uint16_t kLineSampleText = 30282;
// Pixels added to the sample's height, as the list adds them to its rows.
constexpr int32_t kLineExtra = 3;

constexpr uint32_t kCellFlags = fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX;

int32_t TwipsToPixels(int64_t twips, int32_t pixelsPerInch) {
    return static_cast<int32_t>(twips * pixelsPerInch / kTwipsPerInch);
}

int32_t PixelsToTwips(int64_t pixels, int32_t pixelsPerInch) {
    return pixelsPerInch > 0 ? static_cast<int32_t>(pixels * kTwipsPerInch / pixelsPerInch) : 0;
}

uint32_t AlignmentFlags(TAlignment alignment) {
    switch (alignment) {
    case TAlignment::taRightJustify:
        return kCellFlags | fw::DT_RIGHT;
    case TAlignment::taCenter:
        return kCellFlags | fw::DT_CENTER;
    case TAlignment::taLeftJustify:
        break;
    }
    return kCellFlags | fw::DT_LEFT;
}

struct PrintColumn {
    TZivRvViewField* viewField = nullptr;
    TZivRvField* field = nullptr;
    int32_t left = 0;  // the cell's left edge
    int32_t width = 0; // PrintWidth in printer pixels (the text's room)
};

struct PrintBand {
    std::vector<PrintColumn> columns;
    int32_t right = 0; // the right edge of the last cell, at most the page width
};

// Splits the printable columns of View into bands that fit PageWidth.
std::vector<PrintBand> SplitIntoBands(TZivRVView& view, int32_t pageWidth, int32_t margin, int32_t pixelsPerInch) {
    std::vector<PrintBand> bands;
    PrintBand band;
    for (int32_t i = 0; i < view.ViewFieldCount(); ++i) {
        TZivRvViewField* viewField = view.GetViewFieldEx(i);
        TZivRvField* field = viewField->Field();
        if (field != nullptr && field->NoPrint()) {
            continue;
        }
        const int32_t width = std::max(TwipsToPixels(viewField->GetPrintWidth(), pixelsPerInch), 0);
        const int64_t cell = int64_t{width} + margin;
        if (!band.columns.empty() && band.right + cell > pageWidth) {
            bands.push_back(std::move(band));
            band = {};
        }
        band.columns.push_back({viewField, field, band.right, width});
        band.right = static_cast<int32_t>(std::min<int64_t>(band.right + cell, pageWidth));
    }
    if (!band.columns.empty()) {
        bands.push_back(std::move(band));
    }
    return bands;
}

// Draws one band's lines on the printer canvas and keeps the vertical position.
class PageWriter {
public:
    PageWriter(TZivCustomReportView& report, fw::Printer& printer, int32_t lineHeight)
        : report_(report), printer_(printer), lineHeight_(lineHeight), pixelsPerInch_(printer.PixelsPerInch()),
          pageWidth_(printer.PageWidth()),
          margin_(std::max(TwipsToPixels(report.PrinterProperties().PrintColumnMargin(), pixelsPerInch_), 0)),
          gridWidth_(std::max(TwipsToPixels(report.PrinterProperties().PrintLineWidth(), pixelsPerInch_), 1)),
          grid_(report.PrinterProperties().PrintGridLines()) {}

    int32_t Margin() const { return margin_; }
    int32_t Y() const { return y_; }
    void SetY(int32_t y) { y_ = y; }
    void SetBand(const PrintBand* band) { band_ = band; }

    void StartPage() {
        fw::Canvas& canvas = printer_.GetCanvas();
        canvas.SetFont(report_.PrinterProperties().PrintFont());
        canvas.SetBkMode(fw::TRANSPARENT);
        y_ = 0;
    }

    void HeaderFooterLines(bool isHeader, int32_t count) {
        fw::Canvas& canvas = printer_.GetCanvas();
        const fw::FontStyles style = canvas.GetFont().Style();
        for (int32_t line = 1; line <= count; ++line) {
            std::string left;
            std::string center;
            std::string right;
            fw::FontStyles leftAttr = style;
            fw::FontStyles centerAttr = style;
            fw::FontStyles rightAttr = style;
            if (report_.OnGetPrintHeaderFooter) {
                report_.OnGetPrintHeaderFooter(&report_, isHeader, line, left, center, right, leftAttr, centerAttr,
                                               rightAttr);
            }
            const fw::Rect r{0, y_, pageWidth_, y_ + lineHeight_};
            WriteIn(r, left, leftAttr, kCellFlags | fw::DT_LEFT);
            WriteIn(r, center, centerAttr, kCellFlags | fw::DT_CENTER);
            WriteIn(r, right, rightAttr, kCellFlags | fw::DT_RIGHT);
            canvas.GetFont().SetStyle(style);
            y_ += lineHeight_;
        }
    }

    void CaptionRow() {
        for (const PrintColumn& column : band_->columns) {
            // A grouping column has no caption, as on the screen: its group lines name it.
            const std::string caption =
                column.field != nullptr && !column.viewField->GroupBy() ? column.field->Caption() : std::string();
            Cell(column, caption, AlignmentFlags(column.field ? column.field->Alignment() : TAlignment::taLeftJustify));
        }
        y_ += lineHeight_;
    }

    void DataLine(void* data) {
        for (const PrintColumn& column : band_->columns) {
            std::string text;
            // A grouping column stays blank on a data line, as on the screen: the group line above names it.
            if (column.field != nullptr && data != nullptr && !column.viewField->GroupBy()) {
                text = report_.GetFieldAsString(data, column.field->FieldIndex());
            }
            Cell(column, text, AlignmentFlags(column.field ? column.field->Alignment() : TAlignment::taLeftJustify));
        }
        y_ += lineHeight_;
    }

    void GroupLine(const std::string& text) {
        const int32_t left = band_->columns.front().left;
        const fw::Rect r{left + margin_ / 2, y_, band_->right - margin_ / 2, y_ + lineHeight_};
        if (!text.empty()) {
            fw::Rect textRect = r;
            printer_.GetCanvas().DrawText(text, textRect, kCellFlags | fw::DT_LEFT);
        }
        if (grid_) {
            Fill({left, y_, band_->right, y_ + gridWidth_});
            Fill({left, y_, left + gridWidth_, y_ + lineHeight_});
            Fill({band_->right - gridWidth_, y_, band_->right, y_ + lineHeight_});
        }
        y_ += lineHeight_;
    }

    // Closes the grid under the line printed last.
    void BottomBorder() {
        if (grid_) {
            Fill({band_->columns.front().left, y_, band_->right, y_ + gridWidth_});
        }
    }

private:
    void Cell(const PrintColumn& column, const std::string& text, uint32_t flags) {
        const int32_t cellRight = std::min(column.left + column.width + margin_, band_->right);
        if (!text.empty()) {
            fw::Rect r{column.left + margin_ / 2, y_, std::min(column.left + margin_ / 2 + column.width, cellRight),
                       y_ + lineHeight_};
            if (r.Right > r.Left) {
                printer_.GetCanvas().DrawText(text, r, flags);
            }
        }
        if (grid_) {
            Fill({column.left, y_, cellRight, y_ + gridWidth_});
            Fill({column.left, y_, column.left + gridWidth_, y_ + lineHeight_});
            if (cellRight == band_->right) {
                Fill({cellRight - gridWidth_, y_, cellRight, y_ + lineHeight_});
            }
        }
    }

    void WriteIn(const fw::Rect& r, const std::string& text, fw::FontStyles style, uint32_t flags) {
        if (text.empty()) {
            return;
        }
        fw::Canvas& canvas = printer_.GetCanvas();
        canvas.GetFont().SetStyle(style);
        fw::Rect textRect = r;
        canvas.DrawText(text, textRect, flags);
    }

    void Fill(const fw::Rect& r) {
        fw::Canvas& canvas = printer_.GetCanvas();
        canvas.GetBrush().SetBitmap(nullptr);
        canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
        canvas.GetBrush().SetColor(fw::clBlack);
        canvas.FillRect(r);
        // A solid brush gives text an opaque background: back to a clear one, so text stays transparent.
        canvas.GetBrush().SetStyle(fw::BrushStyle::bsClear);
    }

    TZivCustomReportView& report_;
    fw::Printer& printer_;
    const int32_t lineHeight_;
    const int32_t pixelsPerInch_;
    const int32_t pageWidth_;
    const int32_t margin_;
    const int32_t gridWidth_;
    const bool grid_;
    const PrintBand* band_ = nullptr;
    int32_t y_ = 0;
};

} // namespace

void TZivCustomReportView::ScaleColumnWidthsForPrint() {
    TZivRVView* view = ActiveViewObject();
    if (view == nullptr) {
        return;
    }
    fw::Printer& printer = fw::GetPrinter();
    fw::Canvas& canvas = printer.GetCanvas();
    canvas.SetFont(printerProperties_->PrintFont());
    const int32_t pixelsPerInch = printer.PixelsPerInch();
    // The sort glyph is a screen picture (96 pixels to the inch): its room on paper is as wide in inches.
    const int32_t glyphWidth =
        static_cast<int32_t>(int64_t{ReportSortGlyphs().Width()} * pixelsPerInch / fw::ScreenPixelsPerInch);
    const std::vector<int32_t> widths = MeasureColumnWidths(*view, canvas, glyphWidth);
    // Print widths are in twips: the room of two wide letters is turned into twips as well.
    const int32_t extra = PixelsToTwips(canvas.TextWidth("WW"), pixelsPerInch);
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] >= 0) {
            view->GetViewFieldEx(static_cast<int>(i))->SetPrintWidth(PixelsToTwips(widths[i], pixelsPerInch) + extra);
        }
    }
}

void TZivCustomReportView::Print(TRVPrintMode printMode, bool selectedOnly) {
    const bool temporary = printMode != TRVPrintMode::pmCurrent;
    if (temporary) {
        BeginTemporaryIndex(printMode == TRVPrintMode::pmExpandAll ? TRvEnumMode::emExpandAll
                                                                   : TRvEnumMode::emCollapseAll);
    }
    bool busy = false;
    bool started = false;
    // Puts the view back as it was before the print: the groups as the screen shows them, no job, not busy.
    // A print asked for while one runs fails to start and leaves the running one printing.
    const auto finish = [&] {
        if (temporary) {
            EndTemporaryIndex();
            listBox_->Invalidate();
        }
        if (started) {
            printing_ = false;
        }
        if (busy) {
            busy = false;
            DoBusy(false);
        }
    };
    try {
        DoBusy(true);
        busy = true;
        fw::Printer& printer = fw::GetPrinter();
        printer.BeginDoc();
        started = true;
        printing_ = true;
        try {
            PrintJob(printer, selectedOnly);
        } catch (...) {
            // A failure while the job is open throws the job away (no file, nothing queued) and then reaches
            // the caller, so that it is never taken for a finished print.
            try {
                printer.Abort();
            } catch (...) {
                // The job is gone either way; the first failure is the one to report.
            }
            throw;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TZivCustomReportView::PrintJob(fw::Printer& printer, bool selectedOnly) {
    fw::Canvas& canvas = printer.GetCanvas();
    canvas.SetFont(printerProperties_->PrintFont());
    if (printerProperties_->AutoScaleColumns()) {
        ScaleColumnWidthsForPrint();
    }
    canvas.SetFont(printerProperties_->PrintFont());
    const int32_t lineHeight = canvas.TextHeight(GetZivStr(kLineSampleText)) + kLineExtra;
    const int32_t linesPerPage = printer.PageHeight() / lineHeight - 1;
    const int32_t headerLines = printerProperties_->PrintHeaderLines();
    const int32_t footerLines = printerProperties_->PrintFooterLines();
    const int32_t bodyLines = linesPerPage - headerLines - footerLines;

    TZivRVView* view = ActiveViewObject();
    PageWriter writer(*this, printer, lineHeight);
    std::vector<PrintBand> bands;
    if (view != nullptr) {
        bands = SplitIntoBands(*view, printer.PageWidth(), writer.Margin(), printer.PixelsPerInch());
    }
    // Without a printable column there is still one pass: it prints the page header and footer lines.
    const PrintBand noColumns;
    const size_t passes = std::max<size_t>(bands.size(), 1);
    const bool showHeader = view != nullptr && view->ShowHeader();

    // True when the handler asks to stop: the job is thrown away.
    const auto statusAborts = [&](int32_t page) {
        bool abort = false;
        if (OnPrintStatus) {
            OnPrintStatus(this, page, abort);
        }
        if (abort) {
            printer.Abort();
        }
        return abort;
    };

    // The printer is on its first page once the job starts; every further page is asked for just before
    // something is drawn on it, so that a page filled to the last line is not followed by an empty one.
    bool pageUsed = false;
    for (size_t pass = 0; pass < passes; ++pass) {
        const PrintBand& band = bands.empty() ? noColumns : bands[pass];
        const bool hasColumns = !band.columns.empty();
        writer.SetBand(&band);
        bool pageStarted = false;
        bool footerPrinted = false;
        bool pageAnnounced = true;
        int32_t linesLeft = 0;
        currentPrintPage_ = 1;
        if (statusAborts(currentPrintPage_)) {
            return;
        }
        bool captionsPrinted = false;
        bool pageJustEnded = false;

        const int32_t lines = view != nullptr ? GetLines() : 0;
        for (int32_t line = 0; line < lines; ++line) {
            if (selectedOnly && !GetSelected(line)) {
                continue;
            }
            if (!pageStarted) {
                if (!pageAnnounced) {
                    ++currentPrintPage_;
                    if (statusAborts(currentPrintPage_)) {
                        return;
                    }
                }
                if (pageUsed) {
                    printer.NewPage();
                }
                pageUsed = true;
                pageAnnounced = false;
                writer.StartPage();
                writer.HeaderFooterLines(true, headerLines);
                pageStarted = true;
                linesLeft = bodyLines;
                footerPrinted = false;
            }
            if (!captionsPrinted) {
                if (showHeader) {
                    if (hasColumns) {
                        writer.CaptionRow();
                    }
                    --linesLeft;
                }
                captionsPrinted = true;
                pageJustEnded = false;
            }
            if (hasColumns) {
                if (GetIsGroup(line)) {
                    writer.GroupLine(GroupLineText(GetData(line), GetGroupColumn(line), GetGroupRef(line)));
                } else {
                    writer.DataLine(GetDataAtLine(line));
                }
            }
            --linesLeft;
            if (linesLeft < 0) {
                // The page is full: it is closed here and the next one starts with the next line.
                pageJustEnded = true;
                captionsPrinted = false;
                if (hasColumns) {
                    writer.BottomBorder();
                }
                writer.HeaderFooterLines(false, footerLines);
                footerPrinted = true;
                pageStarted = false;
            }
        }
        if (captionsPrinted && !pageJustEnded && hasColumns) {
            writer.BottomBorder();
        }
        if (pageStarted && !footerPrinted) {
            writer.SetY(printer.PageHeight() - footerLines * lineHeight);
            writer.HeaderFooterLines(false, footerLines);
        }
    }
    printer.EndDoc();
}

} // namespace kx::widgets
