// The printer setup dialog over the program's printers: it shows the program's list with the chosen printer
// selected and the current orientation; OK makes the picked printer and orientation the printer's, Cancel
// (or a handler that answers nothing) leaves both as they were.
#include "framework/PrinterSetupDialog.h"
#include "framework/RecordingPrinter.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace kx::fw {
namespace {

// The program's printer is swapped for a recording one with three entries, starting on the middle
// one in portrait, so a pick of either neighbour or of landscape shows as a change.
class PrinterSetupDialogTest : public ::testing::Test {
protected:
    PrinterSetupDialogTest() {
        auto recording = std::make_unique<RecordingPrinter>();
        recording->SetPrinterNames({"Office", "Laboratory", "Save as PDF"});
        // The raw pointer is taken before the move, because SetPrinter takes over ownership and
        // hands back the former printer, kept in previous for the destructor.
        printer = recording.get();
        previous = SetPrinter(std::move(recording));
        // The names must be set first: index 1 is valid against this list of three.
        printer->SetPrinterIndex(1);
    }
    ~PrinterSetupDialogTest() override {
        // The handlers capture locals of a test body by reference, so none may stay installed once
        // that body has ended.
        SetPrinterSetupHandlerForTests(nullptr);
        SetPrinter(std::move(previous));
    }

    RecordingPrinter* printer;
    std::unique_ptr<Printer> previous;
    // Built before the constructor body installs the recording printer, so what the dialog shows
    // has to be read at Execute.
    PrinterSetupDialog dialog{nullptr};
};

TEST_F(PrinterSetupDialogTest, OkMakesThePickedPrinterAndOrientationThePrinters) {
    QStringList shown;
    int selected = -1;
    bool portraitChecked = false;
    // Runs while Execute has the modal window up. What it sees is copied into the locals above and
    // compared after Execute returns.
    SetPrinterSetupHandlerForTests([&](PrinterSetupSession& session) {
        QWidget* window = QApplication::activeModalWidget();
        // A failed ASSERT here leaves just the lambda. The dialog then goes unanswered and
        // Execute's result fails below.
        ASSERT_NE(window, nullptr);
        auto* printers = window->findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        for (int i = 0; i < printers->count(); ++i) {
            shown.append(printers->itemText(i));
        }
        selected = printers->currentIndex();
        portraitChecked = window->findChild<QRadioButton*>("portrait")->isChecked();
        EXPECT_EQ(session.PrinterCount(), 3);
        // For a person to look at, never compared.
        const auto folder =
            std::filesystem::path(KX_TEST_BINARY_DIR) / "screenshots" / "framework_PrinterSetupDialog_test";
        // QPixmap::save does not create missing folders.
        std::filesystem::create_directories(folder);
        window->grab().save(QString::fromStdString((folder / "printer-setup.png").string()));
        // Both picks differ from the starting state (1, portrait), so neither check after Execute
        // can pass by chance.
        session.ChoosePrinter(2);
        session.ChooseLandscape(true);
        session.Accept();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(shown, (QStringList{"Office", "Laboratory", "Save as PDF"}));
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(portraitChecked);
    EXPECT_EQ(printer->PrinterIndex(), 2);
    EXPECT_EQ(printer->Orientation(), PrinterOrientation::poLandscape);

    // And back: the dialog starts on what OK set.
    SetPrinterSetupHandlerForTests([&](PrinterSetupSession& session) {
        EXPECT_TRUE(QApplication::activeModalWidget()->findChild<QRadioButton*>("landscape")->isChecked());
        session.ChoosePrinter(0);
        session.ChooseLandscape(false);
        session.Accept();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(printer->PrinterIndex(), 0);
    EXPECT_EQ(printer->Orientation(), PrinterOrientation::poPortrait);
}

TEST_F(PrinterSetupDialogTest, CancelAndUnansweredDialogsChangeNothing) {
    // The first handler cancels explicitly, the second returns without Accept or Cancel. Both pick
    // another printer and landscape beforehand, so a pick applied too early would show.
    const std::vector<PrinterSetupHandler> handlers = {
        [](PrinterSetupSession& session) {
            session.ChoosePrinter(0);
            session.ChooseLandscape(true);
            session.Cancel();
        },
        [](PrinterSetupSession& session) {
            session.ChoosePrinter(2);
            session.ChooseLandscape(true);
        },
    };
    for (const PrinterSetupHandler& handler : handlers) {
        SetPrinterSetupHandlerForTests(handler);
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(printer->PrinterIndex(), 1);
        EXPECT_EQ(printer->Orientation(), PrinterOrientation::poPortrait);
    }
    SetPrinterSetupHandlerForTests(nullptr);
    EXPECT_FALSE(dialog.Execute()) << "no screen and no handler: nobody could answer";
    // The refused Execute must not leave a modal window behind.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace kx::fw
