// Printing through a real print queue: a private scheduler in a scratch folder, a queue whose device is a
// file, and the PDF that arrives there read back with poppler's tools.
#include "framework/Printer.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/CupsScheduler.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx::test {
namespace {

constexpr int kJobBoundMs = 60000;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A one-page PDF that shows `text` in a standard font, with a correct cross-reference table.
std::string MakePdf(const std::string& text) {
    const std::string stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The scheduler on its own, driven by the system's client tools as separate processes.
TEST(CupsSchedulerTest, AQueuePrintsTheDocumentItIsGivenIntoItsFile) {
    CupsScheduler scheduler;
    EXPECT_STREQ(std::getenv("CUPS_SERVER"), scheduler.Socket().c_str());
    scheduler.AddQueue("kx-check");

    const std::string listed = scheduler.RunTool("lpstat", {"-v"}).output;
    EXPECT_NE(listed.find("kx-check"), std::string::npos) << listed;
    EXPECT_NE(listed.find(scheduler.OutputFile("kx-check")), std::string::npos) << listed;

    const std::string document = scheduler.Folder() + "/document.pdf";
    const std::string pdf = MakePdf("Queue check 4711");
    std::ofstream(document, std::ios::binary) << pdf;
    // No -h: lp finds the scheduler through CUPS_SERVER, as a client in this process does.
    const std::string lp = FindProgram("lp");
    ASSERT_FALSE(lp.empty());
    const std::string submitted = CommandOutput(lp + " -d kx-check -t 'Queue check' " + document + " 2>&1");
    EXPECT_NE(submitted.find("request id is kx-check-"), std::string::npos) << submitted;

    ASSERT_TRUE(scheduler.WaitForFinishedJobs("kx-check", 1, kJobBoundMs)) << scheduler.Diagnostics();
    EXPECT_EQ(ReadWholeFile(scheduler.OutputFile("kx-check")), pdf) << scheduler.Diagnostics();
    EXPECT_NE(CommandOutput("pdftotext " + scheduler.OutputFile("kx-check") + " -").find("Queue check 4711"),
              std::string::npos);

    scheduler.RemoveQueue("kx-check");
    EXPECT_EQ(scheduler.RunTool("lpstat", {"-v"}).output.find("kx-check"), std::string::npos);
    EXPECT_NE(CommandOutput(lp + " -d kx-check " + document + " 2>&1; echo status=$?").find("status=1"),
              std::string::npos);
}

TEST(CupsSchedulerTest, StoppingEndsTheSchedulerRemovesItsFolderAndRestoresCupsServer) {
    const char* before = std::getenv("CUPS_SERVER");
    const std::string previous = before != nullptr ? before : "";
    pid_t pid = -1;
    std::string folder;
    {
        CupsScheduler scheduler;
        pid = scheduler.Pid();
        folder = scheduler.Folder();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(kill(pid, 0), 0);
        EXPECT_TRUE(std::filesystem::exists(scheduler.Socket()));
    }
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(std::filesystem::exists(folder));
    const char* after = std::getenv("CUPS_SERVER");
    EXPECT_EQ(after != nullptr ? std::string(after) : std::string(), previous);
}

// The program's printer over the print service. One scheduler serves the whole test program (see
// SharedCupsScheduler); each test starts from a fresh program printer and puts the former one back.
class PrinterCupsTest : public testing::Test {
protected:
    void SetUp() override {
        try {
            scheduler_ = &SharedCupsScheduler();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        saved_ = fw::SetPrinter(nullptr);
    }
    void TearDown() override {
        if (scheduler_ != nullptr) {
            fw::GetPrinter().Abort();
            fw::SetPrinter(std::move(saved_));
        }
    }

    static int IndexOf(fw::Printer& printer, const std::string& name) {
        const fw::StringList& names = printer.Printers();
        for (int i = 0; i < names.Count(); ++i) {
            if (names.Strings(i) == name) {
                return i;
            }
        }
        return -1;
    }

    // Every job the scheduler knows on the queue, finished or not.
    std::string JobsOn(const std::string& queue) const {
        return scheduler_->RunTool("lpstat", {"-W", "all", "-o", queue}).output;
    }

    CupsScheduler* scheduler_ = nullptr;
    std::unique_ptr<fw::Printer> saved_;
};

TEST_F(PrinterCupsTest, ListsTheQueuesBeforeThePdfEntryAndStartsOnThePdfEntry) {
    scheduler_->AddQueue("kx-list-a");
    scheduler_->AddQueue("kx-list-b");
    // The print service's own default is not the program's choice.
    ASSERT_EQ(scheduler_->RunTool("lpadmin", {"-d", "kx-list-b"}).status, 0);

    fw::Printer& printer = fw::GetPrinter();
    const fw::StringList& names = printer.Printers();
    ASSERT_GE(names.Count(), 3);
    EXPECT_EQ(names.Strings(names.Count() - 1), fw::kPdfPrinterName);
    EXPECT_GE(IndexOf(printer, "kx-list-a"), 0);
    EXPECT_GE(IndexOf(printer, "kx-list-b"), 0);
    EXPECT_EQ(printer.PrinterIndex(), names.Count() - 1);

    // A queue added later shows after Refresh, still before the PDF entry, and the choice stays.
    scheduler_->AddQueue("kx-list-c");
    printer.Refresh();
    const int added = IndexOf(printer, "kx-list-c");
    EXPECT_GE(added, 0);
    EXPECT_LT(added, printer.Printers().Count() - 1);
    EXPECT_EQ(printer.Printers().Strings(printer.PrinterIndex()), fw::kPdfPrinterName);
}

TEST_F(PrinterCupsTest, PagesPrintedOnAQueueArriveAsOnePdfJob) {
    scheduler_->AddQueue("kx-pages");
    fw::Printer& printer = fw::GetPrinter();
    const int queue = IndexOf(printer, "kx-pages");
    ASSERT_GE(queue, 0);
    printer.SetPrinterIndex(queue);
    printer.SetTitle("Readings of the week");
    EXPECT_GT(printer.PageWidth(), 0);
    EXPECT_GT(printer.PageHeight(), printer.PageWidth());
    EXPECT_GT(printer.PixelsPerInch(), 96);

    printer.BeginDoc();
    const int inch = printer.PixelsPerInch();
    printer.GetCanvas().TextOut(inch, inch, "Through the queue 0815");
    printer.NewPage();
    printer.GetCanvas().TextOut(inch, inch, "Second page 4711");
    printer.EndDoc();
    EXPECT_FALSE(printer.Printing());

    ASSERT_TRUE(scheduler_->WaitForFinishedJobs("kx-pages", 1, kJobBoundMs)) << scheduler_->Diagnostics();
    const std::string file = scheduler_->OutputFile("kx-pages");
    ASSERT_TRUE(std::filesystem::exists(file)) << scheduler_->Diagnostics();
    const std::string info = CommandOutput("pdfinfo " + file);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    const std::string text = CommandOutput("pdftotext " + file + " -");
    const size_t first = text.find("Through the queue 0815");
    const size_t second = text.find("Second page 4711");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    // The document carries the job's title.
    EXPECT_NE(info.find("Readings of the week"), std::string::npos) << info;
}

// Qt's print support quietly falls back to another queue for a name the print service no longer knows, so the
// printer must notice a queue that went away after the list was read, and send nothing anywhere.
TEST_F(PrinterCupsTest, AQueueRemovedAfterListingMakesBeginDocRaiseNamingIt) {
    scheduler_->AddQueue("kx-gone");
    scheduler_->AddQueue("kx-bystander");
    fw::Printer& printer = fw::GetPrinter();
    const int queue = IndexOf(printer, "kx-gone");
    ASSERT_GE(queue, 0);
    printer.SetPrinterIndex(queue);
    scheduler_->RemoveQueue("kx-gone");

    try {
        printer.BeginDoc();
        ADD_FAILURE() << "BeginDoc started a job on a removed queue";
        printer.Abort();
    } catch (const fw::EPrinter& error) {
        EXPECT_NE(std::string(error.what()).find("kx-gone"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(JobsOn("kx-bystander"), "");
    EXPECT_FALSE(std::filesystem::exists(scheduler_->OutputFile("kx-bystander")));
}

// A queue that goes away while the pages are drawn: the print service refuses the finished document, and
// EndDoc says so, naming the queue, instead of reporting a job that never arrives as printed.
TEST_F(PrinterCupsTest, AQueueRemovedDuringAJobMakesEndDocRaiseNamingIt) {
    scheduler_->AddQueue("kx-vanish");
    scheduler_->AddQueue("kx-bystander2");
    fw::Printer& printer = fw::GetPrinter();
    const int queue = IndexOf(printer, "kx-vanish");
    ASSERT_GE(queue, 0);
    printer.SetPrinterIndex(queue);
    printer.BeginDoc();
    printer.GetCanvas().TextOut(100, 100, "Never arrives");
    scheduler_->RemoveQueue("kx-vanish");

    try {
        printer.EndDoc();
        ADD_FAILURE() << "EndDoc reported a job on a removed queue as printed";
    } catch (const fw::EPrinter& error) {
        EXPECT_NE(std::string(error.what()).find("kx-vanish"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(JobsOn("kx-bystander2"), "");
}

} // namespace
} // namespace kx::test
