// The program's printer on its PDF entry, read back by poppler: pages and page size (pdfinfo), text that
// stays text and is cut where its clip ends (pdftotext), lines and fills where the page arithmetic puts
// them (pdftoppm); an aborted or failing job leaves no file and an older file as it was; the program's chooser
// names the file of each job.
#include "framework/Printer.h"
#include "framework/RecordingPrinter.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kx::fw {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A grey picture as pdftoppm -gray writes it (binary PGM, 8 bits).
struct GreyMap {
    int width = 0;
    int height = 0;
    std::string pixels;
    int At(int x, int y) const { return static_cast<unsigned char>(pixels[static_cast<size_t>(y * width + x)]); }
};

GreyMap ReadPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    GreyMap map;
    in >> magic >> map.width >> map.height >> maxValue;
    in.get();
    map.pixels.resize(static_cast<size_t>(map.width) * static_cast<size_t>(map.height));
    in.read(map.pixels.data(), static_cast<std::streamsize>(map.pixels.size()));
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(maxValue, 255);
    return map;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Each test prints on a fresh program printer (on its PDF entry), the former one put back afterwards.
class PrinterPdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        former_ = SetPrinter(nullptr);
        printer_ = &GetPrinter();
        output_ = dir_.File("report.pdf");
        printer_->SetOutputPath(output_);
    }
    void TearDown() override { SetPrinter(std::move(former_)); }

    test::TempDir dir_{"printer-pdf"};
    std::string output_;
    Printer* printer_ = nullptr;

private:
    std::unique_ptr<Printer> former_;
};

TEST_F(PrinterPdfTest, StartsOnThePdfEntryWithAnA4PageAt600PixelsPerInch) {
    const StringList& printers = printer_->Printers();
    ASSERT_GE(printers.Count(), 1);
    EXPECT_EQ(printers.Strings(printers.Count() - 1), kPdfPrinterName);
    EXPECT_EQ(printer_->PrinterIndex(), printers.Count() - 1);
    EXPECT_EQ(printer_->PixelsPerInch(), 600);
    // A4 (595 x 842 points) less a quarter inch (150 pixels) on each side.
    EXPECT_NEAR(printer_->PageWidth(), 595 / 72.0 * 600 - 300, 1);
    EXPECT_NEAR(printer_->PageHeight(), 842 / 72.0 * 600 - 300, 1);
    const int portraitWidth = printer_->PageWidth();
    printer_->SetOrientation(PrinterOrientation::poLandscape);
    EXPECT_EQ(printer_->PageHeight(), portraitWidth);
}

TEST_F(PrinterPdfTest, PrintsPagesOfTextLinesAndFillsThatPopplerReadsBack) {
    printer_->SetTitle("Readings of the week");
    printer_->BeginDoc();
    EXPECT_FALSE(fs::exists(output_)) << "the file appears only at EndDoc";
    Canvas& canvas = printer_->GetCanvas();
    canvas.GetFont().SetName("Arial");
    canvas.GetFont().SetHeight(-13);
    canvas.SetBkMode(TRANSPARENT);
    canvas.TextOut(0, 0, "Heading on page one");
    // A pen 12 pixels wide, centred on y 1200: rows 1194 to 1205.
    canvas.GetPen().SetWidth(12);
    canvas.MoveTo(0, 1200);
    canvas.LineTo(4000, 1200);
    canvas.GetBrush().SetColor(clBlack);
    canvas.FillRect({1000, 2000, 2000, 2600});
    canvas.GetBrush().SetStyle(BrushStyle::bsClear);
    // Clipped a few pixels after "Alpha": the second word is not on the page.
    const int clipRight = 600 + canvas.TextWidth("Alpha") + 5;
    canvas.TextRect({600, 3000, clipRight, 3200}, 600, 3000, "Alpha Omega");
    printer_->NewPage();
    EXPECT_EQ(printer_->PageNumber(), 2);
    canvas.TextOut(300, 300, "Second page text");
    printer_->EndDoc();
    EXPECT_FALSE(printer_->Printing());
    ASSERT_TRUE(fs::exists(output_));
    EXPECT_EQ(FolderEntries(dir_.Path()).size(), 1u) << "no temporary left beside it";

    const std::string info = test::ToolOutput("pdfinfo", {output_});
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Readings of the week"), std::string::npos) << info;

    const std::string textFile = dir_.File("report.txt");
    test::ToolOutput("pdftotext", {"-layout", output_, textFile});
    const std::string text = ReadFile(textFile);
    const size_t pageBreak = text.find('\f');
    ASSERT_NE(pageBreak, std::string::npos) << text;
    const std::string page1 = text.substr(0, pageBreak);
    const std::string page2 = text.substr(pageBreak);
    EXPECT_NE(page1.find("Heading on page one"), std::string::npos) << text;
    EXPECT_NE(page1.find("Alpha"), std::string::npos) << text;
    EXPECT_EQ(text.find("Omega"), std::string::npos) << text;
    EXPECT_EQ(text.find("Om"), std::string::npos) << text;
    EXPECT_NE(page2.find("Second page text"), std::string::npos) << text;

    // At 150 dots per inch a raster pixel is 4 printer pixels, and the printable area starts 150 printer
    // pixels (37.5 raster pixels) in: the line covers raster rows 336 to 338, the block x 288-537, y 538-687.
    test::ToolOutput("pdftoppm", {"-r", "150", "-gray", "-f", "1", "-l", "1", output_, dir_.File("page")});
    const GreyMap page = ReadPgm(dir_.File("page-1.pgm"));
    ASSERT_GT(page.width, 1000);
    for (const int x : {40, 500, 1030}) {
        SCOPED_TRACE(x);
        EXPECT_LT(page.At(x, 336), 64);
        EXPECT_LT(page.At(x, 338), 64);
        EXPECT_GT(page.At(x, 334), 200);
        EXPECT_GT(page.At(x, 341), 200);
    }
    EXPECT_GT(page.At(1045, 337), 200) << "the line ends at x 4000";
    EXPECT_LT(page.At(290, 540), 64);
    EXPECT_LT(page.At(535, 685), 64);
    EXPECT_GT(page.At(285, 600), 200);
    EXPECT_GT(page.At(540, 600), 200);
    EXPECT_GT(page.At(400, 690), 200);
}

TEST_F(PrinterPdfTest, AnAbortedJobLeavesTheOlderFileByteForByte) {
    WriteFile(output_, "the report printed yesterday");
    printer_->BeginDoc();
    printer_->GetCanvas().TextOut(0, 0, "never printed");
    printer_->NewPage();
    printer_->Abort();
    EXPECT_TRUE(printer_->Aborted());
    EXPECT_FALSE(printer_->Printing());
    EXPECT_EQ(ReadFile(output_), "the report printed yesterday");
    EXPECT_EQ(FolderEntries(dir_.Path()), std::vector<std::string>{"report.pdf"});

    fs::remove(output_);
    printer_->BeginDoc();
    printer_->Abort();
    EXPECT_TRUE(FolderEntries(dir_.Path()).empty()) << "an aborted job leaves no file";

    // A finished job replaces the older file.
    WriteFile(output_, "old");
    printer_->BeginDoc();
    printer_->EndDoc();
    EXPECT_EQ(ReadFile(output_).substr(0, 5), "%PDF-");
}

// The program's chooser asks for the file of each job on the PDF entry before anything starts: the chosen file is
// written; a cancelled choice raises EAbort with no job, no file and the former output path kept. A printer that
// prints on paper never asks.
TEST_F(PrinterPdfTest, TheProgramsChooserNamesTheFileOfEachJobOrCallsItOff) {
    std::vector<std::string> offered;
    std::string answer;
    const PrintFileChooser former = SetPrintFileChooser([&](Printer& printer, std::string& path) {
        EXPECT_FALSE(printer.Printing());
        offered.push_back(path);
        if (answer.empty()) {
            return false;
        }
        path = answer;
        return true;
    });
    struct Restore {
        const PrintFileChooser& former;
        ~Restore() { SetPrintFileChooser(former); }
    } restore{former};

    answer = dir_.File("chosen.pdf");
    printer_->BeginDoc();
    printer_->EndDoc();
    EXPECT_EQ(ReadFile(answer).substr(0, 5), "%PDF-");
    EXPECT_EQ(printer_->OutputPath(), answer);

    answer.clear();
    EXPECT_THROW(printer_->BeginDoc(), EAbort);
    EXPECT_FALSE(printer_->Printing());
    EXPECT_EQ(printer_->OutputPath(), dir_.File("chosen.pdf"));
    EXPECT_EQ(FolderEntries(dir_.Path()), std::vector<std::string>{"chosen.pdf"});
    EXPECT_EQ(offered, (std::vector<std::string>{output_, dir_.File("chosen.pdf")}));

    RecordingPrinter paper;
    paper.BeginDoc();
    paper.EndDoc();
    EXPECT_EQ(offered.size(), 2u) << "a printer on paper asked for a file";
}

TEST_F(PrinterPdfTest, AnOutputThatCannotBeWrittenStopsBeginDocNamingIt) {
    const std::string readOnly = dir_.File("locked");
    fs::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    fs::create_directory(dir_.File("folder.pdf"));
    struct Case {
        std::string path;
        std::string named;
    };
    std::vector<Case> cases = {
        {dir_.File("missing/report.pdf"), dir_.File("missing/report.pdf")},
        {dir_.File("folder.pdf"), dir_.File("folder.pdf")},
        {"", kPdfPrinterName},
    };
    // The superuser writes into read-only folders.
    if (::geteuid() != 0) {
        cases.push_back({readOnly + "/report.pdf", readOnly + "/report.pdf"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        printer_->SetOutputPath(c.path);
        try {
            printer_->BeginDoc();
            ADD_FAILURE() << "BeginDoc started";
            printer_->Abort();
        } catch (const EPrinter& e) {
            EXPECT_NE(e.Message().find(c.named), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(printer_->Printing());
        EXPECT_EQ(printer_->PageNumber(), 0);
        EXPECT_THROW(printer_->NewPage(), EPrinter);
    }
    EXPECT_FALSE(fs::exists(dir_.File("missing")));
    EXPECT_TRUE(fs::is_empty(readOnly));
    EXPECT_TRUE(fs::is_empty(dir_.File("folder.pdf")));
    ::chmod(readOnly.c_str(), 0755);

    // The printer still works afterwards.
    printer_->SetOutputPath(output_);
    printer_->BeginDoc();
    printer_->EndDoc();
    EXPECT_TRUE(fs::exists(output_));
}

// Holds this process's file size limit low (writes past it fail with EFBIG instead of a signal) and puts the
// former limit back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        former_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &limit_);
        rlimit low = limit_;
        low.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &low) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &limit_);
        std::signal(SIGXFSZ, former_);
    }
    bool Ok() const { return ok_; }

private:
    rlimit limit_{};
    void (*former_)(int) = nullptr;
    bool ok_ = false;
};

// A disk that fills while the pages are written: the job fails naming the file, is thrown away, and leaves
// the older file as it was and no temporary beside it.
TEST_F(PrinterPdfTest, AnOutputThatFillsUpWhilePrintingFailsTheJobAndKeepsTheOlderFile) {
    WriteFile(output_, "the report printed yesterday");
    // Each page carries more than the limit allows in all.
    auto drawPage = [this] {
        Canvas& canvas = printer_->GetCanvas();
        for (int row = 0; row < 60; ++row) {
            canvas.TextOut(0, row * 100, "Row " + std::to_string(row) + " of a page that does not fit on disk");
        }
    };
    for (const bool failAtEnd : {false, true}) {
        SCOPED_TRACE(failAtEnd ? "at EndDoc" : "at NewPage");
        std::string failedStep;
        std::string message;
        {
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.Ok());
            std::string step = "BeginDoc";
            try {
                printer_->BeginDoc();
                drawPage();
                // Pages pass through the writer's buffer: some pages in, a full disk shows at a new page.
                for (int page = 0; !failAtEnd && page < 40; ++page) {
                    step = "NewPage";
                    printer_->NewPage();
                    drawPage();
                }
                step = "EndDoc";
                printer_->EndDoc();
            } catch (const EPrinter& e) {
                failedStep = step;
                message = e.Message();
            }
        }
        EXPECT_EQ(failedStep, failAtEnd ? "EndDoc" : "NewPage");
        EXPECT_NE(message.find("\"" + output_ + "\" cannot be written"), std::string::npos) << message;
        EXPECT_FALSE(printer_->Printing());
        EXPECT_TRUE(printer_->Aborted());
        EXPECT_EQ(ReadFile(output_), "the report printed yesterday");
        EXPECT_EQ(FolderEntries(dir_.Path()), std::vector<std::string>{"report.pdf"});
    }
}

TEST_F(PrinterPdfTest, FontsMeasureAtThePrintersResolution) {
    // Outside a job the canvas measures as the job's would.
    Canvas& canvas = printer_->GetCanvas();
    canvas.GetFont().SetName("Arial");
    canvas.GetFont().SetHeight(-13);
    EXPECT_EQ(canvas.FontPixelsPerInch(), 600);
    const TextMetric outside = canvas.GetTextMetrics();
    const Size wide = canvas.TextExtent("WWWW");
    // 13 screen pixels are 81 printer pixels of character height; the cell adds the leading.
    EXPECT_GE(outside.Height, 81);
    EXPECT_LE(outside.Height, 110);
    EXPECT_EQ(outside.Height, outside.Ascent + outside.Descent);
    canvas.GetFont().SetHeight(-26);
    EXPECT_NEAR(canvas.TextExtent("WWWW").Width, 2 * wide.Width, wide.Width / 50);
    canvas.GetFont().SetHeight(-13);
    printer_->BeginDoc();
    EXPECT_EQ(printer_->GetCanvas().TextExtent("WWWW"), wide);
    EXPECT_EQ(printer_->GetCanvas().GetTextMetrics().Height, outside.Height);
    printer_->Abort();
}

} // namespace
} // namespace kx::fw
