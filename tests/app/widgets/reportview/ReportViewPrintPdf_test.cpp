// Printing the readings window's report view into a PDF file through the program's printer, read back with
// poppler: pdfinfo's page count follows the lines a page holds, pdftotext finds the page header and footer,
// the captions, the rows in index order, the group lines, only the selected rows, and a wide view's two
// bands; pdftoppm's picture shows the grid lines where the columns and lines put them. A print cancelled on
// its first page leaves no file; one whose file cannot be put in place at the end leaves none either and
// tells the caller.
#include "tests/app/widgets/reportview/ReadingsReportForm.h"
#include "tests/support/TempDir.h"

#include "app/widgets/reportview/ZivRvFields.h"
#include "framework/Printer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kx::widgets::readings {
namespace {

std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return output;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

int PdfPages(const std::string& pdf) {
    const std::string info = RunCommand("pdfinfo '" + pdf + "' 2>&1");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// The text of each page, laid out as on the page.
std::vector<std::string> PdfPageTexts(const std::string& pdf) {
    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' - 2>&1");
    std::vector<std::string> pages;
    std::string page;
    for (char c : text) {
        if (c == '\f') {
            pages.push_back(page);
            page.clear();
        } else {
            page += c;
        }
    }
    return pages;
}

// Whether Texts occur in Page in this order.
bool InOrder(const std::string& page, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& text : texts) {
        at = page.find(text, at);
        if (at == std::string::npos) {
            return false;
        }
        at += text.size();
    }
    return true;
}

int Occurrences(const std::string& page, const std::string& text) {
    int count = 0;
    for (size_t at = page.find(text); at != std::string::npos; at = page.find(text, at + text.size())) {
        ++count;
    }
    return count;
}

// A grey picture (PGM) of a PDF page rendered by pdftoppm.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    bool Dark(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};

GreyPicture Render(const std::string& pdf, int dpi, const std::string& prefix) {
    RunCommand("pdftoppm -gray -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'");
    GreyPicture picture;
    std::ifstream in(prefix + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get();
    if (magic != "P5" || maxValue != 255) {
        return {};
    }
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
    return picture;
}

// The middles of runs of consecutive positions.
std::vector<double> RunMiddles(const std::vector<int>& positions) {
    std::vector<double> middles;
    for (size_t i = 0; i < positions.size();) {
        size_t j = i;
        while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1) {
            ++j;
        }
        middles.push_back((positions[i] + positions[j]) / 2.0);
        i = j + 1;
    }
    return middles;
}

class ReportViewPrintPdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        fw::Printer& printer = fw::GetPrinter();
        const fw::StringList& names = printer.Printers();
        ASSERT_GT(names.Count(), 0);
        ASSERT_EQ(names.Strings(names.Count() - 1), fw::kPdfPrinterName);
        printer.SetPrinterIndex(names.Count() - 1);
        printer.SetOrientation(fw::PrinterOrientation::poLandscape);
        printer.SetOutputPath(pdf);

        // As the readings window prints: Arial of height -13, columns scaled to their texts.
        TZivRvPrintProps& props = Report().PrinterProperties();
        props.PrintFont().SetName("Arial");
        props.PrintFont().SetHeight(-13);
        props.SetAutoScaleColumns(true);
        props.SetPrintHeaderLines(2);
        props.SetPrintFooterLines(1);
        Report().OnGetPrintHeaderFooter = [this](fw::Object*, bool isHeader, int32_t line, std::string& left,
                                                 std::string& center, std::string& right, fw::FontStyles&,
                                                 fw::FontStyles& centerAttr, fw::FontStyles&) {
            if (isHeader && line == 1) {
                left = "Kestralogix readings";
                right = "Printed today";
                centerAttr = fw::fsBold;
            } else if (isHeader) {
                center = "Second header line";
            } else {
                center = "Page " + std::to_string(Report().CurrentPrintPage()) + " of the printout";
            }
        };
        Report().OnPrintStatus = [this](fw::Object*, int32_t page, bool& abort) {
            statusPages.push_back(page);
            abort = page == abortOnPage;
        };
    }

    void TearDown() override { fw::GetPrinter().SetOrientation(fw::PrinterOrientation::poPortrait); }

    TZivDataReportView& Report() { return *f.report; }
    TZivRVView& ViewOf(View view) { return *Report().Views().GetItem(view); }

    // The height of a printed line, measured as the report measures it: the text height of "Wy" in the print
    // font plus 3.
    int32_t LineHeight() {
        fw::Canvas& canvas = fw::GetPrinter().GetCanvas();
        canvas.SetFont(Report().PrinterProperties().PrintFont());
        return canvas.TextHeight("Wy") + 3;
    }
    // Rows a page holds: a page has room for its height in lines less one; 2 header lines and 1 footer line
    // leave the body, which the caption row and the rows share, the page ending after the row that makes the
    // body's count negative.
    int32_t RowsPerPage() { return fw::GetPrinter().PageHeight() / LineHeight() - 1 - 2 - 1; }

    // The columns of the active view split into bands by their print widths (twips) and the margin.
    std::vector<std::vector<int>> Bands() {
        fw::Printer& printer = fw::GetPrinter();
        const int ppi = printer.PixelsPerInch();
        const int margin = Report().PrinterProperties().PrintColumnMargin() * ppi / 1440;
        std::vector<std::vector<int>> bands(1);
        int right = 0;
        TZivRVView& view = *Report().ActiveViewObject();
        for (int i = 0; i < view.ViewFieldCount(); ++i) {
            const int cell = view.GetViewFieldEx(i)->GetPrintWidth() * ppi / 1440 + margin;
            if (!bands.back().empty() && right + cell > printer.PageWidth()) {
                bands.emplace_back();
                right = 0;
            }
            bands.back().push_back(i);
            right += cell;
        }
        return bands;
    }

    std::string Cell(int32_t line, int viewField) {
        TZivRVView& view = *Report().ActiveViewObject();
        return Report().GetFieldAsString(Report().GetDataAtLine(line),
                                         view.GetViewFieldEx(viewField)->Field()->FieldIndex());
    }
    std::string Caption(int viewField) { return ViewOf(rvwDefault).GetViewFieldEx(viewField)->Field()->Caption(); }

    test::TempDir dir{"rvprint"};
    const std::string pdf = dir.File("readings.pdf");
    ReadingsReportForm f{900, 500};
    std::vector<int32_t> statusPages;
    int32_t abortOnPage = 0;
};

TEST_F(ReportViewPrintPdfTest, PagesFollowTheLinesAPageHoldsAndShowHeaderCaptionsRowsAndFooter) {
    const int32_t perPage = RowsPerPage();
    ASSERT_GT(perPage, 10);
    const int32_t rows = 2 * perPage + 7;
    f.Load(rows);
    f.Show();
    Report().Print(TRVPrintMode::pmCurrent, false);
    ASSERT_EQ(Bands().size(), 1u) << "the landscape page holds every column";
    ASSERT_TRUE(FileExists(pdf));
    EXPECT_EQ(PdfPages(pdf), 3);
    EXPECT_EQ(statusPages, (std::vector<int32_t>{1, 2, 3}));

    const std::vector<std::string> pages = PdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 3u);
    int32_t line = 0;
    for (size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const std::string& text = pages[page];
        std::vector<std::string> expected{"Kestralogix readings", "Printed today", "Second header line"};
        for (int i = 0; i < ViewOf(rvwDefault).ViewFieldCount(); ++i) {
            if (!Caption(i).empty()) {
                expected.push_back(Caption(i));
            }
        }
        const int32_t onPage = page < 2 ? perPage : 7;
        for (int32_t i = 0; i < onPage; ++i, ++line) {
            expected.push_back(Cell(line, 0)); // date
            expected.push_back(Cell(line, 1)); // product
            expected.push_back(Cell(line, 3)); // user
        }
        expected.push_back("Page " + std::to_string(page + 1) + " of the printout");
        EXPECT_TRUE(InOrder(text, expected)) << text;
    }
}

TEST_F(ReportViewPrintPdfTest, GroupLinesAreWrittenAsTheScreenWritesThem) {
    f.Load(25);
    f.Show(rvwProduct);
    const int32_t products = static_cast<int32_t>(ReadingGenerator::Products.size());
    ASSERT_EQ(Report().GetLines(), products) << "groups start collapsed";

    struct Case {
        const char* name;
        TRVPrintMode mode;
        bool rowsShown;
    };
    for (const Case& c :
         {Case{"collapsed", TRVPrintMode::pmCollapseAll, false}, Case{"expanded", TRVPrintMode::pmExpandAll, true}}) {
        SCOPED_TRACE(c.name);
        Report().Print(c.mode, false);
        const std::vector<std::string> pages = PdfPageTexts(pdf);
        ASSERT_EQ(pages.size(), 1u);
        for (int32_t line = 0; line < products; ++line) {
            const std::string group = Report().GroupLineText(Report().GetData(line), 0, Report().GetGroupRef(line));
            EXPECT_EQ(group.rfind("Product : ", 0), 0u);
            EXPECT_EQ(Occurrences(pages[0], group), 1) << group;
        }
        // Every row names one of the four users; no group line does.
        int users = 0;
        for (const char* user : ReadingGenerator::Users) {
            users += Occurrences(pages[0], user);
        }
        EXPECT_EQ(users, c.rowsShown ? 25 : 0);
        EXPECT_EQ(Report().GetLines(), products);
    }
}

TEST_F(ReportViewPrintPdfTest, OnlySelectedRowsPrintWithTheFlag) {
    f.Load(50);
    f.Show(rvwDefault);
    const std::vector<int32_t> chosen{4, 21, 22, 49};
    for (int32_t line : chosen) {
        Report().SetSelected(line, true);
    }
    Report().Print(TRVPrintMode::pmCurrent, true);
    const std::vector<std::string> pages = PdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> expected;
    for (int32_t line : chosen) {
        expected.push_back(Cell(line, 0));
        expected.push_back(Cell(line, 3));
    }
    EXPECT_TRUE(InOrder(pages[0], expected)) << pages[0];
    int users = 0;
    for (const char* user : ReadingGenerator::Users) {
        users += Occurrences(pages[0], user);
    }
    EXPECT_EQ(users, static_cast<int>(chosen.size()));
}

TEST_F(ReportViewPrintPdfTest, AWideViewPrintsInTwoBands) {
    fw::GetPrinter().SetOrientation(fw::PrinterOrientation::poPortrait);
    const int32_t perPage = RowsPerPage();
    const int32_t rows = perPage + 3;
    f.Load(rows);
    f.Show();
    Report().Print(TRVPrintMode::pmCurrent, false);
    const std::vector<std::vector<int>> bands = Bands();
    ASSERT_EQ(bands.size(), 2u) << "the portrait page does not hold every column";
    EXPECT_EQ(PdfPages(pdf), 4);
    EXPECT_EQ(statusPages, (std::vector<int32_t>{1, 2, 1, 2}));

    const std::vector<std::string> pages = PdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 4u);
    for (size_t band = 0; band < 2; ++band) {
        for (size_t page = 0; page < 2; ++page) {
            SCOPED_TRACE("band " + std::to_string(band) + " page " + std::to_string(page));
            const std::string& text = pages[2 * band + page];
            std::vector<std::string> captions;
            for (int column : bands[band]) {
                captions.push_back(Caption(column));
            }
            EXPECT_TRUE(InOrder(text, captions)) << text;
            const std::string otherCaption = Caption(bands[1 - band].front());
            EXPECT_EQ(Occurrences(text, otherCaption), 0) << otherCaption;
            const int32_t line = page == 0 ? 0 : perPage;
            EXPECT_NE(text.find(Cell(line, bands[band].front())), std::string::npos);
            EXPECT_NE(text.find("Page " + std::to_string(page + 1) + " of the printout"), std::string::npos);
        }
    }
}

TEST_F(ReportViewPrintPdfTest, GridLinesLieOnTheCellEdges) {
    TZivRvPrintProps& props = Report().PrinterProperties();
    props.SetPrintGridLines(true);
    props.SetPrintLineWidth(20); // 20 twips: 4 pixels at 300 pixels per inch
    props.SetPrintHeaderLines(0);
    props.SetPrintFooterLines(0);
    f.Load(5);
    f.Show();
    Report().Print(TRVPrintMode::pmCurrent, false);
    constexpr int kDpi = 300;
    const GreyPicture picture = Render(pdf, kDpi, dir.File("page"));
    ASSERT_GT(picture.width, 0);

    fw::Printer& printer = fw::GetPrinter();
    const double scale = static_cast<double>(kDpi) / printer.PixelsPerInch();
    const double lineHeight = LineHeight() * scale;
    // Expected cell edges from the left edge of the grid, in rendered pixels.
    const int ppi = printer.PixelsPerInch();
    const int margin = props.PrintColumnMargin() * ppi / 1440;
    std::vector<double> edges{0};
    int x = 0;
    TZivRVView& view = ViewOf(rvwDefault);
    for (int i = 0; i < view.ViewFieldCount(); ++i) {
        x += view.GetViewFieldEx(i)->GetPrintWidth() * ppi / 1440 + margin;
        edges.push_back(x * scale);
    }
    const double gridWidth = edges.back();

    // Horizontal lines: rows that are dark over most of the grid's width.
    std::vector<int> darkRows;
    for (int y = 0; y < picture.height; ++y) {
        int dark = 0;
        for (int px = 0; px < picture.width; ++px) {
            dark += picture.Dark(px, y) ? 1 : 0;
        }
        if (dark > gridWidth * 0.9) {
            darkRows.push_back(y);
        }
    }
    const std::vector<double> rowsAt = RunMiddles(darkRows);
    // The caption row's top, the tops of the five lines and the closing bottom border.
    ASSERT_EQ(rowsAt.size(), 7u);
    for (size_t i = 1; i < rowsAt.size(); ++i) {
        EXPECT_NEAR(rowsAt[i] - rowsAt[i - 1], lineHeight, 1.5) << i;
    }

    // Vertical lines: columns dark from the top line of the caption row to the next, which no letter is.
    const int top = static_cast<int>(rowsAt[0]) + 4;
    const int bottom = static_cast<int>(rowsAt[1]) - 3;
    std::vector<int> darkColumns;
    for (int px = 0; px < picture.width; ++px) {
        bool column = true;
        for (int y = top; y <= bottom && column; ++y) {
            column = picture.Dark(px, y);
        }
        if (column) {
            darkColumns.push_back(px);
        }
    }
    const std::vector<double> columnsAt = RunMiddles(darkColumns);
    ASSERT_EQ(columnsAt.size(), edges.size());
    const double lineWidth = props.PrintLineWidth() * ppi / 1440 * scale;
    for (size_t i = 0; i < edges.size(); ++i) {
        // Each cell's line lies inside the cell, on its left edge; the band's last one inside its right edge.
        const double expected = i + 1 < edges.size() ? edges[i] + lineWidth / 2 : edges[i] - lineWidth / 2;
        EXPECT_NEAR(columnsAt[i] - columnsAt[0], expected - (edges[0] + lineWidth / 2), 2.0) << i;
    }
}

TEST_F(ReportViewPrintPdfTest, AbortOnTheFirstPageLeavesNoFile) {
    f.Load(20);
    f.Show();
    abortOnPage = 1;
    Report().Print(TRVPrintMode::pmExpandAll, false);
    EXPECT_FALSE(FileExists(pdf));
    EXPECT_FALSE(Report().Printing());
    EXPECT_FALSE(fw::GetPrinter().Printing());
}

TEST_F(ReportViewPrintPdfTest, AnUnwritableOutputPathReachesTheCallerNamingItWithTheViewIdle) {
    f.Load(20);
    f.Show(rvwUser);
    const int32_t screenLines = Report().GetLines();
    const std::string unwritable = dir.File("no such folder/readings.pdf");
    fw::GetPrinter().SetOutputPath(unwritable);
    try {
        Report().Print(TRVPrintMode::pmExpandAll, false);
        FAIL() << "no exception";
    } catch (const fw::EPrinter& e) {
        EXPECT_NE(std::string(e.what()).find(unwritable), std::string::npos) << e.what();
    }
    EXPECT_FALSE(FileExists(unwritable));
    EXPECT_FALSE(Report().Printing());
    EXPECT_FALSE(Report().InTemporaryIndex());
    EXPECT_EQ(Report().GetLines(), screenLines);
    EXPECT_TRUE(statusPages.empty());
}

TEST_F(ReportViewPrintPdfTest, AFileThatCannotBePutInPlaceAtTheEndReachesTheCallerAndLeavesNoFile) {
    f.Load(20);
    f.Show(rvwUser);
    const int32_t screenLines = Report().GetLines();
    // While the pages print, a folder takes the output file's name: the finished PDF cannot be renamed there.
    Report().OnPrintStatus = [this](fw::Object*, int32_t page, bool&) {
        statusPages.push_back(page);
        ASSERT_EQ(::mkdir(pdf.c_str(), 0755), 0);
    };
    try {
        Report().Print(TRVPrintMode::pmExpandAll, false);
        FAIL() << "the failed print looked like a success";
    } catch (const fw::EPrinter& e) {
        EXPECT_NE(std::string(e.what()).find(pdf), std::string::npos) << e.what();
    }
    EXPECT_EQ(statusPages, std::vector<int32_t>{1});
    // Nothing beside the folder: the half-made file is gone.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"readings.pdf"});
    EXPECT_FALSE(Report().Printing());
    EXPECT_FALSE(fw::GetPrinter().Printing());
    EXPECT_FALSE(Report().InTemporaryIndex());
    EXPECT_EQ(Report().GetLines(), screenLines);
}

} // namespace
} // namespace kx::widgets::readings
