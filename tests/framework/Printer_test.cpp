// The printer's rules of order and state, checked on the recording printer: a job runs BeginDoc, NewPage,
// EndDoc or Abort; calls out of order raise EPrinter and leave the state as it was; fonts keep their size
// in points at the printer's resolution.
#include "framework/Printer.h"
#include "framework/RecordingPrinter.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

using Calls = std::vector<std::string>;

// Follows one full job and one aborted job. Page numbers count from 1 inside a job and are 0
// outside; Calls grows across jobs, while Pages holds those of the latest job.
TEST(RecordingPrinter, RecordsEachPageOfAJob) {
    RecordingPrinter printer;
    printer.SetTitle("Readings");
    EXPECT_EQ(printer.PageNumber(), 0);
    printer.BeginDoc();
    EXPECT_TRUE(printer.Printing());
    EXPECT_EQ(printer.PageNumber(), 1);
    // The reference stays good across NewPage: the same canvas draws "second" onto page 2 below.
    Canvas& canvas = printer.GetCanvas();
    canvas.TextOut(300, 200, "right");
    canvas.TextOut(100, 200, "left");
    canvas.TextOut(100, 100, "top");
    // The page being drawn is already there.
    ASSERT_EQ(printer.Pages().size(), 1u);
    // PageTexts sorts by position, not by drawing order: "top" at y 100 comes first, then the two
    // at y 200 from left to right, x 100 before x 300.
    EXPECT_EQ(printer.PageTexts(1), (Calls{"top", "left", "right"}));
    printer.NewPage();
    EXPECT_EQ(printer.PageNumber(), 2);
    // The line is drawn so that page 2 holds more than text; PageTexts(2) still lists just
    // "second".
    canvas.MoveTo(0, 10);
    canvas.LineTo(100, 10);
    canvas.TextOut(0, 0, "second");
    printer.EndDoc();

    EXPECT_FALSE(printer.Printing());
    EXPECT_FALSE(printer.Aborted());
    EXPECT_EQ(printer.PageNumber(), 0);
    EXPECT_EQ(printer.Calls(), (Calls{"BeginDoc", "NewPage", "EndDoc"}));
    ASSERT_EQ(printer.Pages().size(), 2u);
    EXPECT_EQ(printer.Pages()[0].size(), 3u);
    EXPECT_EQ(printer.PageTexts(2), (Calls{"second"}));
    // Numbers outside 1 to 2 give an empty list instead of raising.
    EXPECT_TRUE(printer.PageTexts(3).empty());
    EXPECT_TRUE(printer.PageTexts(0).empty());

    // A second job starts its own record of pages.
    printer.BeginDoc();
    printer.Abort();
    EXPECT_TRUE(printer.Aborted());
    EXPECT_EQ(printer.Calls(), (Calls{"BeginDoc", "NewPage", "EndDoc", "BeginDoc", "Abort"}));
    // The two pages of the first job are gone; the aborted job still shows its one page, with
    // nothing drawn on it.
    ASSERT_EQ(printer.Pages().size(), 1u);
    EXPECT_TRUE(printer.Pages()[0].empty());
    // Abort outside a job does nothing.
    printer.Abort();
    EXPECT_EQ(printer.Calls().size(), 5u);
}

TEST(RecordingPrinter, CallsOutOfOrderRaiseAndLeaveTheStateAlone) {
    // inJob tells whether BeginDoc runs before the call under test.
    struct Case {
        const char* name;
        bool inJob;
        std::function<void(RecordingPrinter&)> call;
    };
    const std::vector<Case> cases = {
        {"NewPage outside a job", false, [](RecordingPrinter& p) { p.NewPage(); }},
        {"EndDoc outside a job", false, [](RecordingPrinter& p) { p.EndDoc(); }},
        {"index past the list", false, [](RecordingPrinter& p) { p.SetPrinterIndex(2); }},
        {"index below -1", false, [](RecordingPrinter& p) { p.SetPrinterIndex(-2); }},
        {"BeginDoc in a job", true, [](RecordingPrinter& p) { p.BeginDoc(); }},
        {"printer changed in a job", true, [](RecordingPrinter& p) { p.SetPrinterIndex(1); }},
        {"orientation changed in a job", true,
         [](RecordingPrinter& p) { p.SetOrientation(PrinterOrientation::poLandscape); }},
        {"list read again in a job", true, [](RecordingPrinter& p) { p.Refresh(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrinter printer;
        // With two names, index 2 is the first one past the end, while index 1 is valid, so
        // changing to it in a job can be refused solely because of the job.
        printer.SetPrinterNames({"Office", "Lab"});
        if (c.inJob) {
            printer.BeginDoc();
        }
        // Taken after the optional BeginDoc, so any entry added by the refused call makes the
        // comparison fail.
        const Calls before = printer.Calls();
        EXPECT_THROW(c.call(printer), EPrinter);
        EXPECT_EQ(printer.Calls(), before);
        EXPECT_EQ(printer.Printing(), c.inJob);
        EXPECT_EQ(printer.PageNumber(), c.inJob ? 1 : 0);
        EXPECT_EQ(printer.PrinterIndex(), 0);
        EXPECT_EQ(printer.Orientation(), PrinterOrientation::poPortrait);
    }
}

// Counts how often the list is read from the back end.
class CountingPrinter : public RecordingPrinter {
public:
    int reads = 0;

protected:
    // The list goes through this hook whenever it is read, so counting here and then passing on to
    // the base leaves the behaviour unchanged.
    StringList ReadPrinters() override {
        ++reads;
        return RecordingPrinter::ReadPrinters();
    }
};

TEST(RecordingPrinter, ListIsReadOnceAndRefreshKeepsTheChosenPrinterByName) {
    CountingPrinter counting;
    // Asking for the index comes before the first Printers call, yet the three queries together
    // cost one read.
    EXPECT_EQ(counting.PrinterIndex(), 0);
    counting.Printers();
    counting.Printers();
    EXPECT_EQ(counting.reads, 1);
    counting.Refresh();
    EXPECT_EQ(counting.reads, 2);

    RecordingPrinter printer;
    printer.SetPrinterNames({"Office", "Lab", "Store"});
    EXPECT_EQ(printer.Printers().Count(), 3);
    printer.SetPrinterIndex(2);
    // "Store" moves from index 2 to 0, and the chosen index follows the name.
    printer.SetPrinterNames({"Store", "Office"});
    EXPECT_EQ(printer.PrinterIndex(), 0) << "kept by name";
    printer.SetPrinterNames({"Office", "Lab"});
    EXPECT_EQ(printer.PrinterIndex(), 0) << "gone: back to the first";
    printer.SetPrinterIndex(1);
    printer.SetPrinterIndex(-1);
    EXPECT_EQ(printer.PrinterIndex(), 0) << "-1 chooses the starting printer";

    // With no printers the index is -1, and BeginDoc raises before a call is recorded.
    printer.SetPrinterNames({});
    EXPECT_EQ(printer.PrinterIndex(), -1);
    EXPECT_EQ(printer.Printers().Count(), 0);
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(printer.Calls().empty());
}

TEST(RecordingPrinter, ABeginDocThatFailsLeavesNoJob) {
    RecordingPrinter printer;
    printer.FailNextBeginDoc("Printer \"Lab\" is not ready");
    try {
        printer.BeginDoc();
        FAIL() << "BeginDoc started";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(), "Printer \"Lab\" is not ready");
    }
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(printer.PageNumber(), 0);
    // NewPage raising as it does outside a job shows that the failed start left no half-open one.
    EXPECT_THROW(printer.NewPage(), EPrinter);
    // Only the next one fails.
    printer.BeginDoc();
    EXPECT_TRUE(printer.Printing());
    printer.EndDoc();
}

// A printer whose pages fail from the given page on.
class FailingPagePrinter : public RecordingPrinter {
public:
    bool failEnd = false;

protected:
    void DoNewPage() override {
        // PageNumber still gives the page being left when this hook runs: the first NewPage sees 1
        // and passes, the second sees 2 and throws.
        if (PageNumber() >= 2) {
            throw EPrinter("out of paper");
        }
        RecordingPrinter::DoNewPage();
    }
    void DoEndDoc() override {
        if (failEnd) {
            throw EPrinter("the job could not be handed over");
        }
        RecordingPrinter::DoEndDoc();
    }
};

// The test never calls Abort itself. The printer aborts the job when a hook throws and still lets
// the EPrinter reach the caller, which is why "Abort" ends the call list both times.
TEST(RecordingPrinter, AFailingPageOrEndThrowsTheJobAway) {
    FailingPagePrinter printer;
    printer.BeginDoc();
    printer.NewPage();
    EXPECT_THROW(printer.NewPage(), EPrinter);
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(printer.Aborted());
    EXPECT_EQ(printer.PageNumber(), 0);
    // The failing page throws before reaching the base hook, so a single "NewPage" is recorded.
    EXPECT_EQ(printer.Calls(), (Calls{"BeginDoc", "NewPage", "Abort"}));

    printer.failEnd = true;
    printer.BeginDoc();
    // A new job clears the mark left by the aborted one.
    EXPECT_FALSE(printer.Aborted());
    EXPECT_THROW(printer.EndDoc(), EPrinter);
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(printer.Aborted());
    EXPECT_EQ(printer.Calls().back(), "Abort");
}

TEST(RecordingPrinter, LandscapeSwapsThePageAndTheCanvasFollows) {
    RecordingPrinter printer;
    printer.SetPageSize(4800, 6600);
    EXPECT_EQ(printer.PageWidth(), 4800);
    EXPECT_EQ(printer.PageHeight(), 6600);
    // The clip follows the page even before a job starts.
    EXPECT_EQ(printer.GetCanvas().ClipRect(), (Rect{0, 0, 4800, 6600}));
    printer.SetOrientation(PrinterOrientation::poLandscape);
    EXPECT_EQ(printer.PageWidth(), 6600);
    EXPECT_EQ(printer.PageHeight(), 4800);
    printer.BeginDoc();
    Canvas& canvas = printer.GetCanvas();
    EXPECT_EQ(canvas.ClipRect(), (Rect{0, 0, 6600, 4800}));
    // Drawing past the page is clipped to it.
    canvas.GetBrush().SetColor(clBlack);
    // Reaches 400 pixels past the right edge and 200 past the bottom of the 6600 x 4800 page; the
    // recorded operation carries the page as its clip.
    canvas.FillRect({6500, 4700, 7000, 5000});
    printer.EndDoc();
    ASSERT_EQ(printer.Pages()[0].size(), 1u);
    EXPECT_EQ(printer.Pages()[0][0].Clip, (Rect{0, 0, 6600, 4800}));
}

TEST(RecordingPrinter, FontsKeepTheirSizeInPointsAtThePrintersResolution) {
    struct Case {
        int pixelsPerInch;
        int fontHeight;
        int ascent;
    };
    // -13 screen pixels is about 9.75 points: 81.25 pixels at 600, 40.6 at 300, as it is at 96.
    for (const Case c : {Case{600, -13, 81}, Case{300, -13, 41}, Case{96, -13, 13}, Case{600, -16, 100}}) {
        SCOPED_TRACE(c.pixelsPerInch);
        RecordingPrinter printer;
        printer.SetPixelsPerInch(c.pixelsPerInch);
        printer.BeginDoc();
        Canvas& canvas = printer.GetCanvas();
        canvas.GetFont().SetHeight(c.fontHeight);
        EXPECT_EQ(canvas.FontPixelsPerInch(), c.pixelsPerInch);
        EXPECT_EQ(canvas.GetTextMetrics().Ascent, c.ascent);
        EXPECT_EQ(canvas.TextHeight("Wy"), c.ascent + 2);
        // Each letter's width is rounded before it is doubled: for ascent 81, (567 + 5) / 11 is 52
        // in whole numbers, so "WW" is 104 wide.
        EXPECT_EQ(canvas.TextWidth("WW"), 2 * ((7 * c.ascent + 5) / 11));
        printer.EndDoc();
    }
    // A canvas of the screen is not touched.
    RecordingCanvas screen;
    screen.GetFont().SetHeight(-13);
    EXPECT_EQ(screen.GetTextMetrics().Ascent, 13);
}

TEST(Printer, SetPrinterSwapsTheProgramsPrinter) {
    auto recorder = std::make_unique<RecordingPrinter>();
    RecordingPrinter* const installed = recorder.get();
    auto former = SetPrinter(std::move(recorder));
    EXPECT_EQ(&GetPrinter(), installed);
    auto back = SetPrinter(std::move(former));
    EXPECT_EQ(back.get(), installed);
    // The recorder is still alive in back, so its address cannot have been reused and the
    // comparison is meaningful.
    EXPECT_NE(&GetPrinter(), installed);
}

} // namespace
} // namespace kx::fw
