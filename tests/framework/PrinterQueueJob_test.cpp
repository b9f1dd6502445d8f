// What a job on a print queue leaves behind: the document is drawn into a spool file in the temporary folder
// and handed to the queue only at EndDoc. An aborted job reaches no queue; a queue that refuses the job makes
// EndDoc raise naming it; the spool file is gone in every case.
#include "framework/Printer.h"
#include "tests/support/CupsScheduler.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

class PrinterQueueJobTest : public testing::Test {
protected:
    void SetUp() override {
        try {
            scheduler_ = &SharedCupsScheduler();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        // Set after the scheduler started, so that only this process's spool files go there.
        tmpdir_.Set("TMPDIR", spool_.Path().c_str());
        saved_ = fw::SetPrinter(nullptr);
    }
    void TearDown() override {
        if (scheduler_ != nullptr) {
            fw::GetPrinter().Abort();
            fw::SetPrinter(std::move(saved_));
        }
    }

    // Makes the named queue the program printer's choice.
    fw::Printer& PrinterOn(const std::string& queue) {
        fw::Printer& printer = fw::GetPrinter();
        printer.Refresh();
        const int index = printer.Printers().IndexOf(queue);
        EXPECT_GE(index, 0) << queue;
        printer.SetPrinterIndex(index);
        return printer;
    }

    std::string JobsOn(const std::string& queue) const {
        return scheduler_->RunTool("lpstat", {"-W", "all", "-o", queue}).output;
    }

    // The spool files in the temporary folder (Qt may keep a runtime folder of its own there).
    int SpoolFiles() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(spool_.Path())) {
            count += entry.path().filename().string().rfind("kestralogix-print-", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    static void DrawPage(fw::Printer& printer, const std::string& text) {
        const int inch = printer.PixelsPerInch();
        printer.GetCanvas().TextOut(inch, inch, text);
    }

    CupsScheduler* scheduler_ = nullptr;
    // The spool files are made in the temporary folder, here one of the test's own.
    TempDir spool_{"printer-spool"};
    ScopedEnvironment tmpdir_;

private:
    std::unique_ptr<fw::Printer> saved_;
};

TEST_F(PrinterQueueJobTest, AnAbortedJobReachesNoQueueAndLeavesNoSpoolFile) {
    scheduler_->AddQueue("kx-abort");
    fw::Printer& printer = PrinterOn("kx-abort");
    printer.SetTitle("Never printed");
    printer.BeginDoc();
    DrawPage(printer, "Page one");
    EXPECT_EQ(SpoolFiles(), 1) << "the job is drawn into a spool file";
    printer.NewPage();
    DrawPage(printer, "Page two");
    printer.Abort();
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(printer.Aborted());
    EXPECT_EQ(SpoolFiles(), 0);
    EXPECT_EQ(JobsOn("kx-abort"), "");

    // A finished job is handed over and its spool file removed as well.
    printer.BeginDoc();
    DrawPage(printer, "Handed over 2412");
    printer.EndDoc();
    EXPECT_EQ(SpoolFiles(), 0);
    ASSERT_TRUE(scheduler_->WaitForFinishedJobs("kx-abort", 1, 60000)) << scheduler_->Diagnostics();
    EXPECT_TRUE(fs::exists(scheduler_->OutputFile("kx-abort")));
}

TEST_F(PrinterQueueJobTest, AQueueThatRefusesJobsMakesEndDocRaiseNamingItAndLeavesNoSpoolFile) {
    scheduler_->AddQueue("kx-refuse");
    fw::Printer& printer = PrinterOn("kx-refuse");
    ASSERT_EQ(scheduler_->RunTool("cupsreject", {"kx-refuse"}).status, 0);
    printer.BeginDoc();
    DrawPage(printer, "Refused");
    try {
        printer.EndDoc();
        ADD_FAILURE() << "EndDoc reported a refused job as printed";
    } catch (const fw::EPrinter& error) {
        EXPECT_NE(error.Message().find("\"kx-refuse\""), std::string::npos) << error.Message();
    }
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(printer.Aborted());
    EXPECT_EQ(SpoolFiles(), 0);
    EXPECT_EQ(JobsOn("kx-refuse"), "");
}

} // namespace
} // namespace kx::test
