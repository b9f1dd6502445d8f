// Printing the readings window's report view on a recording printer: what each page holds (header lines,
// the caption row, lines in index order, the footer at the bottom), where pages end, the passes of a view too
// wide for the page, the print widths measured for print, and how a print that is cancelled or fails leaves
// the report (not busy, not printing, the groups as the screen shows them).
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include "app/widgets/reportview/ZivRvFields.h"
#include "app/widgets/reportview/ZivRvGlyphs.h"
#include "framework/RecordingPrinter.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::widgets::readings {
namespace {

using fw::RecordedOp;

// A twip is 1/1440 inch, so at this resolution 1440 twips are 600 pixels; the expected widths
// below all convert this way.
constexpr int kPixelsPerInch = 600;
constexpr int kPageWidth = 4800;
// A print font of height -13 is 81 printer pixels at 600 pixels per inch; the recording canvas makes a text
// line 2 pixels higher, and a printed line is 3 pixels higher again.
constexpr int kLineHeight = 81 + 2 + 3;
// 61 line heights: 60 lines to a page, 57 of them for the lines under 2 header lines, 1 footer line and the
// caption row.
constexpr int kPageHeight = 61 * kLineHeight;

// One text drawn on a page, placed by line number so that expectations can be written in lines
// instead of pixels.
struct PrintedText {
    std::string text;
    int line = 0; // the line of the page it is written on (its top / kLineHeight)
    // The clip in force when the text was drawn; the band tests read column positions from its
    // Left and the page edge from its Right.
    fw::Rect clip;
};

class ReportViewPrintTest : public ::testing::Test {
protected:
    // Swaps in the recorder before any print and hooks the report's events, so that a test can
    // read what they were given or make them fail.
    void SetUp() override {
        auto recording = std::make_unique<fw::RecordingPrinter>();
        // Taken before the move, which leaves the unique_ptr empty, because the tests still need
        // the recorder's own methods.
        printer = recording.get();
        printer->SetPixelsPerInch(kPixelsPerInch);
        printer->SetPageSize(kPageWidth, kPageHeight);
        saved = fw::SetPrinter(std::move(recording));

        // The font height and the header and footer lines set here are the ones kLineHeight and
        // kPageHeight are worked out for, so they have to change together.
        TZivRvPrintProps& props = Report().PrinterProperties();
        props.PrintFont().SetName("Arial");
        props.PrintFont().SetHeight(-13);
        props.SetPrintHeaderLines(2);
        props.SetPrintFooterLines(1);
        // Pages count from 1, so the default abortOnPage of 0 aborts nothing.
        Report().OnPrintStatus = [this](fw::Object*, int32_t page, bool& abort) {
            statusPages.push_back(page);
            abort = page == abortOnPage;
        };
        Report().OnSignalBusy = [this](fw::Object*, bool busy) { busyCalls.push_back(busy); };
        Report().OnGetPrintHeaderFooter = [this](fw::Object*, bool isHeader, int32_t line, std::string& left,
                                                 std::string& center, std::string& right, fw::FontStyles&,
                                                 fw::FontStyles&, fw::FontStyles&) {
            if (isHeader) {
                left = "head " + std::to_string(line);
            } else {
                center = "foot " + std::to_string(line);
                // Thrown from inside the drawing of a page, when the job has already begun.
                if (throwOnFooter) {
                    throw std::runtime_error("footer failed");
                }
            }
            (void)right;
        };
    }

    // Puts the earlier printer back. The recorder goes with the exchange, so printer must not be
    // used after this.
    void TearDown() override { fw::SetPrinter(std::move(saved)); }

    TZivDataReportView& Report() { return *f.report; }
    TZivRVView& ViewOf(View view) { return *Report().Views().GetItem(view); }

    // The texts a page of the last job wrote, in drawing order.
    std::vector<PrintedText> PageTexts(size_t page) const {
        std::vector<PrintedText> texts;
        // at() throws for a page the job did not make, so a wrong index fails the test instead of
        // reading past the end.
        for (const RecordedOp& op : printer->Pages().at(page)) {
            if (op.What == RecordedOp::Kind::Text) {
                texts.push_back({op.Text, op.Points.at(0).Y / kLineHeight, op.Clip});
            }
        }
        return texts;
    }
    // Keeps the drawing order, so comparing with an exact vector checks the order of the cells as
    // well as their texts.
    std::vector<std::string> TextsOnLine(size_t page, int line) const {
        std::vector<std::string> texts;
        for (const PrintedText& text : PageTexts(page)) {
            if (text.line == line) {
                texts.push_back(text.text);
            }
        }
        return texts;
    }
    // The cell texts of the report's line Line in the columns First..Last of the active view.
    std::vector<std::string> LineTexts(int32_t line, int first = 0, int last = -1) {
        // Reads through the index the report has at the time of the call. After a print that is
        // the screen's index again, so the result matches a page just where both hold the same
        // lines, as with pmCurrent.
        TZivRVView& view = *Report().ActiveViewObject();
        // A negative last means through the last column; both ends are inclusive.
        last = last < 0 ? view.ViewFieldCount() - 1 : last;
        std::vector<std::string> texts;
        void* data = Report().GetDataAtLine(line);
        for (int i = first; i <= last; ++i) {
            const std::string text = Report().GetFieldAsString(data, view.GetViewFieldEx(i)->Field()->FieldIndex());
            // Empty cells are left out because the page is expected to hold no text for them;
            // keeping them would break the comparison with TextsOnLine.
            if (!text.empty()) {
                texts.push_back(text);
            }
        }
        return texts;
    }
    std::vector<std::string> Captions(int first = 0, int last = -1) {
        TZivRVView& view = *Report().ActiveViewObject();
        last = last < 0 ? view.ViewFieldCount() - 1 : last;
        std::vector<std::string> captions;
        for (int i = first; i <= last; ++i) {
            if (!view.GetViewFieldEx(i)->Field()->Caption().empty()) {
                captions.push_back(view.GetViewFieldEx(i)->Field()->Caption());
            }
        }
        return captions;
    }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(printer->Calls().begin(), printer->Calls().end(), call));
    }
    // The report is idle again: not printing, no busy signal open, the screen's index back.
    void ExpectIdle() {
        EXPECT_FALSE(Report().Printing());
        // front() and back() need an element. The assertion leaves this helper but not the calling
        // test, and it also requires that the print signalled busy at all.
        ASSERT_FALSE(busyCalls.empty());
        EXPECT_EQ(busyCalls.front(), true);
        EXPECT_EQ(busyCalls.back(), false);
        // Equal counts mean that each busy signal was closed. Tests that do not clear busyCalls
        // between prints still pass, because a finished print adds balanced pairs.
        EXPECT_EQ(std::count(busyCalls.begin(), busyCalls.end(), true),
                  std::count(busyCalls.begin(), busyCalls.end(), false));
        EXPECT_FALSE(Report().InTemporaryIndex());
        EXPECT_FALSE(printer->Printing());
    }

    ReadingsReportForm f;
    // Not owned: the framework holds the recorder from SetUp to TearDown.
    fw::RecordingPrinter* printer = nullptr;
    std::unique_ptr<fw::Printer> saved;
    std::vector<int32_t> statusPages;
    std::vector<bool> busyCalls;
    // The page at which the status handler aborts, or throws in the failure test; 0 matches no
    // page.
    int32_t abortOnPage = 0;
    bool throwOnFooter = false;
};

TEST_F(ReportViewPrintTest, NothingToPrintGivesAnEmptyDocumentAfterOnePageStatus) {
    struct Case {
        const char* name;
        int32_t rows;
        bool selectedOnly;
    };
    // Load adds rows to those already there, so the case without lines has to come first. In the
    // second case 30 lines exist but none is selected.
    for (const Case& c : {Case{"no lines", 0, false}, Case{"no selected lines", 30, true}}) {
        SCOPED_TRACE(c.name);
        statusPages.clear();
        printer->ClearRecord();
        f.Load(c.rows);
        f.Show();
        Report().Print(TRVPrintMode::pmCurrent, c.selectedOnly);
        EXPECT_EQ(statusPages, std::vector<int32_t>{1});
        EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"BeginDoc", "EndDoc"}));
        for (const auto& page : printer->Pages()) {
            EXPECT_TRUE(page.empty());
        }
        ExpectIdle();
    }
}

TEST_F(ReportViewPrintTest, PagesHoldHeaderCaptionsLinesAndFooterAtTheBottom) {
    struct Case {
        const char* name;
        bool showHeader;
        int32_t perPage; // lines under the captions on a full page
    };
    // Of the page's 61 lines, 2 go to the header, 1 to the footer and 1 to the captions, which
    // leaves 57; without captions 58 are left.
    for (const Case& c : {Case{"captions shown", true, 57}, Case{"no captions", false, 58}}) {
        SCOPED_TRACE(c.name);
        statusPages.clear();
        printer->ClearRecord();
        ViewOf(rvwDefault).SetShowHeader(c.showHeader);
        // Two full pages and a short third: 57 + 57 + 5 = 119 rows, then 58 + 58 + 5 = 121.
        const int32_t rows = 2 * c.perPage + 5;
        // Just the missing rows are loaded, so the second round adds 2 to the 119 already there.
        f.Load(rows - Report().RowCount());
        f.Show();
        ASSERT_EQ(Report().GetLines(), rows);
        Report().Print(TRVPrintMode::pmCurrent, false);

        EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"BeginDoc", "NewPage", "NewPage", "EndDoc"}));
        EXPECT_EQ(statusPages, (std::vector<int32_t>{1, 2, 3}));
        ASSERT_EQ(printer->Pages().size(), 3u);
        // Runs on across the pages, so a line lost or repeated at a page break shifts the rest and
        // fails.
        int32_t line = 0;
        for (size_t page = 0; page < 3; ++page) {
            SCOPED_TRACE("page " + std::to_string(page + 1));
            EXPECT_EQ(TextsOnLine(page, 0), std::vector<std::string>{"head 1"});
            EXPECT_EQ(TextsOnLine(page, 1), std::vector<std::string>{"head 2"});
            int printed = 2;
            if (c.showHeader) {
                EXPECT_EQ(TextsOnLine(page, 2), Captions());
                ++printed;
            }
            const int32_t onPage = page < 2 ? c.perPage : 5;
            for (int32_t i = 0; i < onPage; ++i, ++line, ++printed) {
                ASSERT_EQ(TextsOnLine(page, printed), LineTexts(line)) << "line " << line;
            }
            // Nothing between the last line and the footer, which sits on the page's last line.
            for (int empty = printed; empty < 60; ++empty) {
                EXPECT_TRUE(TextsOnLine(page, empty).empty()) << empty;
            }
            EXPECT_EQ(TextsOnLine(page, 60), std::vector<std::string>{"foot 1"});
        }
        ExpectIdle();
    }
}

TEST_F(ReportViewPrintTest, APageFilledToItsLastLineIsNotFollowedByAnEmptyOne) {
    // 114 rows fill two pages exactly. Breaking the page as soon as it is full, without checking
    // that another line follows, would add a second NewPage and a third status.
    f.Load(2 * 57);
    f.Show();
    Report().Print(TRVPrintMode::pmCurrent, false);
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"BeginDoc", "NewPage", "EndDoc"}));
    EXPECT_EQ(statusPages, (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(printer->Pages().size(), 2u);
    EXPECT_EQ(TextsOnLine(1, 59), LineTexts(2 * 57 - 1));
    EXPECT_EQ(TextsOnLine(1, 60), std::vector<std::string>{"foot 1"});
}

TEST_F(ReportViewPrintTest, OnlySelectedLinesPrintWithTheFlag) {
    f.Load(40);
    f.Show();
    const std::vector<int32_t> chosen{3, 17, 39};
    for (int32_t line : chosen) {
        Report().SetSelected(line, true);
    }
    Report().Print(TRVPrintMode::pmCurrent, true);
    ASSERT_EQ(printer->Pages().size(), 1u);
    for (size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_EQ(TextsOnLine(0, 3 + static_cast<int>(i)), LineTexts(chosen[i]));
    }
    EXPECT_TRUE(TextsOnLine(0, 6).empty());
}

TEST_F(ReportViewPrintTest, AbortFromStatusEndsTheJobAtThatPage) {
    struct Case {
        int32_t page;
        size_t pagesDrawn; // pages with something on them
    };
    f.Load(200);
    f.Show(rvwProduct);
    // The status is raised before its page is drawn, so aborting at page 1 leaves nothing on paper
    // and aborting at page 2 leaves one drawn page.
    for (const Case& c : {Case{1, 0}, Case{2, 1}}) {
        SCOPED_TRACE("abort on page " + std::to_string(c.page));
        statusPages.clear();
        busyCalls.clear();
        printer->ClearRecord();
        abortOnPage = c.page;
        Report().Print(TRVPrintMode::pmExpandAll, false);
        // There is no NewPage even when page 2 is refused, so the status has to be asked before
        // the printer moves on to that page.
        EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"BeginDoc", "Abort"}));
        EXPECT_EQ(statusPages.back(), c.page);
        const auto& pages = printer->Pages();
        EXPECT_EQ(
            static_cast<size_t>(std::count_if(pages.begin(), pages.end(), [](const auto& p) { return !p.empty(); })),
            c.pagesDrawn);
        ExpectIdle();
    }
}

TEST_F(ReportViewPrintTest, CollapsedPrintWritesOnlyGroupLinesAndLeavesTheScreenAsItWas) {
    f.Load(120);
    f.Show(rvwProduct);
    // One group open on the screen.
    Report().SetExpanded(Report().GetGroupRef(0), true);
    // Taken before the print, to show afterwards that collapsing for paper did not close the group
    // on the screen.
    const int32_t screenLines = Report().GetLines();
    ASSERT_GT(screenLines, 6);

    Report().Print(TRVPrintMode::pmCollapseAll, false);
    ASSERT_EQ(printer->Pages().size(), 1u);
    std::vector<std::string> groupTexts;
    for (const PrintedText& text : PageTexts(0)) {
        if (text.line >= 3 && text.line < 60) {
            groupTexts.push_back(text.text);
        }
    }
    ASSERT_EQ(groupTexts.size(), ReadingGenerator::Products.size());
    int32_t counted = 0;
    for (const std::string& text : groupTexts) {
        EXPECT_EQ(text.rfind("Product : ", 0), 0u) << text;
        // The row count follows the last opening bracket and stoi stops at the closing one, so a
        // text ending in (12) adds 12. Without a bracket, npos + 1 wraps to 0 and stoi throws on
        // the leading word.
        counted += std::stoi(text.substr(text.rfind('(') + 1));
    }
    EXPECT_EQ(counted, 120);

    EXPECT_EQ(Report().GetLines(), screenLines);
    EXPECT_TRUE(Report().GetExpanded(Report().GetGroupRef(0)));
    ExpectIdle();
}

TEST_F(ReportViewPrintTest, ExpandedPrintWritesEveryGroupFollowedByItsRows) {
    f.Load(30);
    f.Show(rvwUser);
    Report().Print(TRVPrintMode::pmExpandAll, false);
    // 4 users' group lines and 30 rows, all on the first page.
    ASSERT_EQ(printer->Pages().size(), 1u);
    int groups = 0;
    int rows = 0;
    for (int line = 3; line < 60; ++line) {
        const std::vector<std::string> texts = TextsOnLine(0, line);
        // A group line is a single text while a row fills several cells, so the number of texts
        // and the prefix together tell them apart.
        if (texts.size() == 1 && texts[0].rfind("User : ", 0) == 0) {
            ++groups;
        } else if (!texts.empty()) {
            ++rows;
        }
    }
    EXPECT_EQ(groups, 4);
    EXPECT_EQ(rows, 30);
    // The print opened the groups for paper only; on the screen the first one is still closed.
    EXPECT_FALSE(Report().GetExpanded(Report().GetGroupRef(0)));
}

TEST_F(ReportViewPrintTest, AWideViewPrintsInBandsEachFromPageOne) {
    f.Load(70);
    f.Show();
    TZivRVView& view = ViewOf(rvwDefault);
    // Cells of 2 inches plus the margin: three to a band of 8 inches, so 7 columns make bands of 3, 3 and 1.
    for (int i = 0; i < view.ViewFieldCount(); ++i) {
        // 2880 twips are 1200 pixels, 1230 with the margin. Three cells take 3690 of the 4800
        // pixels, and a fourth would need 4920.
        view.GetViewFieldEx(i)->SetPrintWidth(2880);
    }
    Report().Print(TRVPrintMode::pmCurrent, false);
    // A band runs through its two pages, 57 rows and then 13, before the next band begins and the
    // page number starts again at 1.
    EXPECT_EQ(statusPages, (std::vector<int32_t>{1, 2, 1, 2, 1, 2}));
    ASSERT_EQ(printer->Pages().size(), 6u);
    const int firsts[] = {0, 3, 6};
    const int lasts[] = {2, 5, 6};
    for (size_t band = 0; band < 3; ++band) {
        SCOPED_TRACE("band " + std::to_string(band));
        EXPECT_EQ(TextsOnLine(2 * band, 2), Captions(firsts[band], lasts[band]));
        EXPECT_EQ(TextsOnLine(2 * band, 3), LineTexts(0, firsts[band], lasts[band]));
        EXPECT_EQ(TextsOnLine(2 * band + 1, 2), Captions(firsts[band], lasts[band]));
        EXPECT_EQ(TextsOnLine(2 * band + 1, 3 + 69 - 57), LineTexts(69, firsts[band], lasts[band]));
    }
    // The cells of a band are their print width plus the margin apart (72 twips = 30 pixels).
    std::vector<int> lefts;
    for (const PrintedText& text : PageTexts(0)) {
        if (text.line == 2) {
            lefts.push_back(text.clip.Left);
        }
    }
    EXPECT_EQ(lefts, (std::vector<int>{15, 15 + 1230, 15 + 2 * 1230}));
}

TEST_F(ReportViewPrintTest, AColumnWiderThanThePageStandsAloneAndIsClipped) {
    f.Load(3);
    f.Show();
    TZivRVView& view = ViewOf(rvwDefault);
    // 20000 twips are 8333 pixels against a page of 4800, so no band can hold the column whole.
    view.GetViewFieldEx(1)->SetPrintWidth(20000); // Product, almost 14 inches
    // Without a handler and header lines, the page holds just the caption and the cells, so each
    // clip checked below belongs to the Product column.
    Report().OnGetPrintHeaderFooter = nullptr;
    Report().PrinterProperties().SetPrintHeaderLines(0);
    Report().Print(TRVPrintMode::pmCurrent, false);
    // Bands: Date / Time; Product alone; the other five.
    EXPECT_EQ(statusPages, (std::vector<int32_t>{1, 1, 1}));
    ASSERT_EQ(printer->Pages().size(), 3u);
    const std::vector<PrintedText> texts = PageTexts(1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].text, "Product");
    for (const PrintedText& text : texts) {
        EXPECT_EQ(text.clip.Left, 15);
        EXPECT_EQ(text.clip.Right, kPageWidth);
    }
}

TEST_F(ReportViewPrintTest, AutoScaleMeasuresOnThePrinterAndConvertsToTwips) {
    // Height -5 is 31 pixels at 600 pixels per inch: letters 20 pixels wide, so 15 of them are 300 pixels.
    Report().PrinterProperties().PrintFont().SetHeight(-5);
    Report().PrinterProperties().SetAutoScaleColumns(true);
    const std::string longest(15, 'x');
    const std::vector<TZivDataRvItem*> rows = f.Load(5);
    Report().BeginUpdate();
    rows[2]->SetAsString(fldUser, longest);
    Report().EndUpdate();
    f.Show(rvwProduct);
    fw::Canvas& canvas = printer->GetCanvas();
    // TextWidth measures with the canvas's current font, so the print font has to be set before
    // the expected widths are taken.
    canvas.SetFont(Report().PrinterProperties().PrintFont());
    ASSERT_EQ(canvas.TextWidth(longest), 300);
    const int32_t ww = canvas.TextWidth("WW") * 1440 / kPixelsPerInch;
    ASSERT_GT(ww, 0);

    // pmCurrent prints the groups as they stand, so they must be open for the row with the longest
    // text to be among the lines measured.
    Report().ExpandAll(true);
    Report().Print(TRVPrintMode::pmCurrent, false);
    TZivRVView& view = ViewOf(rvwProduct);
    const int user = 2;
    ASSERT_EQ(view.GetViewFieldEx(user)->Field()->Caption(), "User");
    // 300 pixels * 1440 / 600 = 720 twips, plus the room of two letters W that each column gets.
    EXPECT_EQ(view.GetViewFieldEx(user)->GetPrintWidth(), 720 + ww);
    // The grouping column is measured at 10 pixels.
    EXPECT_EQ(view.GetViewFieldEx(0)->GetPrintWidth(), 10 * 1440 / kPixelsPerInch + ww);
}

TEST_F(ReportViewPrintTest, AutoScaleGivesTheSortGlyphItsRoomOnPaper) {
    // Without lines each column is its caption and one sort glyph wide; the glyph, a screen picture, takes
    // as many inches on paper as on the screen.
    Report().PrinterProperties().SetAutoScaleColumns(true);
    f.Show(rvwProduct);
    ASSERT_EQ(Report().GetLines(), 0);
    fw::Canvas& canvas = printer->GetCanvas();
    canvas.SetFont(Report().PrinterProperties().PrintFont());
    // A screen pixel is taken as 1/96 inch: a glyph 16 pixels wide would need 16 * 600 / 96 = 100
    // printer pixels.
    const int32_t glyph = ReportSortGlyphs().Width() * kPixelsPerInch / 96;
    // The scaled width must differ from the screen's, or a measurement that forgot to scale would
    // pass too.
    ASSERT_GT(glyph, ReportSortGlyphs().Width());
    const int32_t ww = canvas.TextWidth("WW") * 1440 / kPixelsPerInch;

    Report().Print(TRVPrintMode::pmCurrent, false);
    TZivRVView& view = ViewOf(rvwProduct);
    for (int i = 0; i < view.ViewFieldCount(); ++i) {
        TZivRvViewField& viewField = *view.GetViewFieldEx(i);
        SCOPED_TRACE(viewField.Field()->Caption());
        const int32_t caption = canvas.TextWidth(viewField.Field()->Caption());
        // Caption and glyph are added in pixels and converted once. Converting them apart could
        // lose a twip: 2 and 2 pixels give 9 together but 4 + 4 separately.
        EXPECT_EQ(viewField.GetPrintWidth(), (caption + glyph) * 1440 / kPixelsPerInch + ww);
    }
}

TEST_F(ReportViewPrintTest, AFailureWhilePagesPrintAbortsTheJobAndReachesTheCallerAfterCleanup) {
    struct Case {
        const char* name;
        bool footerThrows;
        int32_t statusThrowsOnPage;
        const char* message;
    };
    f.Load(80);
    f.Show(rvwLocation);
    const int32_t screenLines = Report().GetLines();
    // Replaces the handler from SetUp and reads abortOnPage as the page to throw on.
    Report().OnPrintStatus = [this](fw::Object*, int32_t page, bool&) {
        statusPages.push_back(page);
        if (page == abortOnPage) {
            throw std::runtime_error("status failed");
        }
    };
    for (const Case& c : {Case{"a footer handler", true, 0, "footer failed"},
                          Case{"the status handler on page 2", false, 2, "status failed"}}) {
        SCOPED_TRACE(c.name);
        busyCalls.clear();
        printer->ClearRecord();
        // Both switches are set in each round, so the footer no longer throws when the status
        // handler's turn comes.
        throwOnFooter = c.footerThrows;
        abortOnPage = c.statusThrowsOnPage;
        try {
            Report().Print(TRVPrintMode::pmExpandAll, false);
            // Records the failure and goes on, so the cleanup below is still checked.
            ADD_FAILURE() << "the failure did not reach the caller";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        ASSERT_FALSE(printer->Calls().empty());
        EXPECT_EQ(printer->Calls().back(), "Abort");
        EXPECT_EQ(Count("EndDoc"), 0);
        EXPECT_EQ(Report().GetLines(), screenLines);
        ExpectIdle();
    }
}

TEST_F(ReportViewPrintTest, APrintAskedForWhileOnePrintsFailsAndLeavesTheRunningOneGoing) {
    f.Load(80);
    f.Show();
    bool nestedFailed = false;
    bool stillPrinting = false;
    // Runs inside the outer Print, so the nested call meets a report that is already printing. Its
    // exception is caught here; let through, it would end the outer job.
    Report().OnPrintStatus = [&](fw::Object*, int32_t page, bool&) {
        statusPages.push_back(page);
        if (page == 2) {
            try {
                Report().Print(TRVPrintMode::pmCurrent, false);
            } catch (const fw::EPrinter&) {
                nestedFailed = true;
            }
            // Read while the outer print is still on: the refused call must not clear the flag on
            // its way out.
            stillPrinting = Report().Printing();
        }
    };
    Report().Print(TRVPrintMode::pmCurrent, false);
    EXPECT_TRUE(nestedFailed);
    EXPECT_TRUE(stillPrinting);
    // 80 rows are 57 + 23, hence two pages. The nested call adds no status of its own, so it is
    // refused before it reaches a page.
    EXPECT_EQ(statusPages, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(printer->Calls(), (std::vector<std::string>{"BeginDoc", "NewPage", "EndDoc"}));
    ExpectIdle();
}

TEST_F(ReportViewPrintTest, APrinterThatCannotStartPassesToTheCallerAfterCleanup) {
    f.Load(10);
    f.Show(rvwLocation);
    const int32_t screenLines = Report().GetLines();
    printer->FailNextBeginDoc("Cannot write to /nowhere/out.pdf");
    try {
        Report().Print(TRVPrintMode::pmCollapseAll, false);
        FAIL() << "no exception";
    } catch (const fw::EPrinter& e) {
        EXPECT_NE(std::string(e.what()).find("/nowhere/out.pdf"), std::string::npos);
    }
    EXPECT_TRUE(statusPages.empty());
    EXPECT_EQ(Report().GetLines(), screenLines);
    // This also requires a busy signal that was opened and closed, so busy is raised before the
    // printer is asked to start.
    ExpectIdle();
}

} // namespace
} // namespace kx::widgets::readings
