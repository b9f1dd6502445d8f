// The printer combo box over a real print queue: a private scheduler with one queue printing into a file, the
// readings window's report view, and the combo box choosing the queue with the keyboard as a user would.
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "framework/Application.h"
#include "framework/Printer.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/CupsScheduler.h"

#include <QtTest/QTest>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

constexpr int kJobBoundMs = 60000;

using test::CommandOutput;

int ExactIndex(const fw::StringList& list, const std::string& text) {
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Strings(i) == text) {
            return i;
        }
    }
    return -1;
}

// One scheduler serves the whole test program (see SharedCupsScheduler); the program's printer is a fresh
// one for the test and the former one comes back afterwards.
class PrinterComboCupsTest : public testing::Test {
protected:
    void SetUp() override {
        try {
            scheduler_ = &test::SharedCupsScheduler();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        saved_ = fw::SetPrinter(nullptr);
    }
    void TearDown() override {
        if (scheduler_ != nullptr) {
            fw::SetPrinter(std::move(saved_));
        }
    }

    test::CupsScheduler* scheduler_ = nullptr;
    std::unique_ptr<fw::Printer> saved_;
};

TEST_F(PrinterComboCupsTest, ChoosingTheQueueMakesItCurrentAndTheReportArrivesThereAsPdf) {
    scheduler_->AddQueue("kx-combo");
    readings::ReadingsReportForm window;
    auto* combo = fw::Create<TZivPrinterComboBox>(&window.form);
    combo->SetParent(&window.form);
    combo->SetAlign(fw::Align::alTop);
    combo->Populate();
    const std::vector<TZivDataRvItem*> rows = window.Load(40);
    window.Show();

    fw::Printer& printer = fw::GetPrinter();
    const fw::StringList& items = combo->Items();
    ASSERT_EQ(items.Text(), printer.Printers().Text());
    const int queue = ExactIndex(items, "kx-combo");
    ASSERT_GE(queue, 0) << items.Text();
    ASSERT_LT(queue, items.Count() - 1);
    EXPECT_EQ(items.Strings(items.Count() - 1), fw::kPdfPrinterName);
    // The combo box shows the printer's own choice: the PDF entry.
    EXPECT_EQ(combo->ItemIndex(), items.Count() - 1);
    EXPECT_EQ(printer.PrinterIndex(), items.Count() - 1);

    // A user drops the list, moves the highlight up to the queue and takes it with Return.
    combo->SetFocus();
    fw::ProcessMessages();
    QWidget* box = readings::ReadingsReportForm::WidgetOf(*combo);
    QTest::keyClick(box, Qt::Key_F4);
    fw::ProcessMessages();
    ASSERT_TRUE(combo->DroppedDown());
    for (int up = combo->ItemIndex() - queue; up > 0; --up) {
        QTest::keyClick(box, Qt::Key_Up);
        fw::ProcessMessages();
    }
    QTest::keyClick(box, Qt::Key_Return);
    fw::ProcessMessages();
    EXPECT_FALSE(combo->DroppedDown());
    // The choice shows in the face (the recent-items part above the list now holds it too) and is the
    // printer's current one.
    ASSERT_EQ(combo->Text(), "kx-combo");
    EXPECT_EQ(printer.PrinterIndex(), queue);

    window.report->Print(TRVPrintMode::pmCurrent, false);
    EXPECT_FALSE(window.report->Printing());
    ASSERT_TRUE(scheduler_->WaitForFinishedJobs("kx-combo", 1, kJobBoundMs)) << scheduler_->Diagnostics();
    const std::string file = scheduler_->OutputFile("kx-combo");
    ASSERT_TRUE(std::filesystem::exists(file)) << scheduler_->Diagnostics();
    const std::string text = CommandOutput("pdftotext -layout " + file + " -");
    // Column captions, and a line holding the first reading's product and user (each column is an inch wide
    // here and cuts longer texts).
    EXPECT_NE(text.find("Date / Time"), std::string::npos) << text;
    EXPECT_NE(text.find("Product"), std::string::npos) << text;
    const readings::Reading first = readings::GetReading(*rows.front());
    bool rowFound = false;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line) && !rowFound;) {
        rowFound = line.find(first.product) != std::string::npos && line.find(first.user) != std::string::npos;
    }
    EXPECT_TRUE(rowFound) << first.product << " / " << first.user << " in:\n" << text;
}

} // namespace
} // namespace kx::widgets
