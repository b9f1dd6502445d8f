// The report view print dialog on real forms offscreen, over the readings window's report view: which parts
// of the window its options show, the start states it takes from the report view, the print mode and
// selected-only flag it hands to the report view's printing (compared with the same report printed directly),
// OK without an active view, Abort pressed between pages, Cancel, Enter and Escape, the readings window's
// arrangement printing a PDF file that pdfinfo reads back, and failures (a printer that cannot start, a report
// view handler that throws). The modal window is driven from inside its own loop by a short framework timer
// that acts once the window shows.
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "app/widgets/reportview/ZivRvPrintDialog.h"
#include "framework/Application.h"
#include "framework/Bevel.h"
#include "framework/CheckBox.h"
#include "framework/Exception.h"
#include "framework/GlyphButton.h"
#include "framework/Label.h"
#include "framework/RadioGroup.h"
#include "framework/RecordingPrinter.h"
#include "framework/Screen.h"
#include "framework/Timer.h"
#include "framework/Windows.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestScreens.h"
#include "tests/support/UserClicks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

using readings::ReadingsReportForm;
using readings::View;
using readings::ViewNames;
using Window = TZivfrmRptVwPrintDlg;
using JobTexts = std::vector<std::vector<std::string>>;

constexpr TZivRvPOptions kHelp = RvPOptionBit(TZivRvPOption::rdShowHelp);

// Calls run once each from whatever loop pumps the message queue next (the page reports' included); those
// still waiting when the object goes are dropped.
class Posts {
public:
    Posts() = default;
    Posts(const Posts&) = delete;
    Posts& operator=(const Posts&) = delete;
    ~Posts() { *alive_ = false; }
    void operator()(std::function<void()> call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive = alive_, call = std::move(call)] {
                if (*alive) {
                    call();
                }
            },
            Qt::QueuedConnection);
    }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Runs Execute with Act called from inside the modal loop once the window shows. Act must leave the window
// (a button or the modal result); should it not within a generous time, the window is cancelled and the
// test fails instead of hanging.
bool ExecuteWith(TZivRvPrintDialog& dialog, const std::function<void(Window&)>& act) {
    std::unique_ptr<fw::Timer> timer(fw::Create<fw::Timer>(nullptr));
    timer->SetInterval(1);
    bool acted = false;
    auto deadline = std::chrono::steady_clock::time_point::max();
    timer->OnTimer = [&](fw::Object*) {
        Window* window = dialog.Form();
        if (!window || !window->Modal() || !window->Visible()) {
            return;
        }
        if (!acted) {
            acted = true;
            act(*window);
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        } else if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the print window was not left";
            window->SetModalResult(fw::mrCancel);
        }
    };
    timer->SetEnabled(true);
    const bool result = dialog.Execute();
    EXPECT_TRUE(acted);
    return result;
}

// The texts of every page of the recording printer's last job.
JobTexts TextsOf(const fw::RecordingPrinter& printer) {
    JobTexts texts;
    for (size_t page = 0; page < printer.Pages().size(); ++page) {
        texts.push_back(printer.PageTexts(static_cast<int>(page)));
    }
    return texts;
}

// The readings window: its report view filled with readings, and its print dialog as that window sets it
// (caption "Print", portrait, centred, 400 x 250), on a 1024 x 768 screen.
class PrintDialogTest : public ::testing::Test {
protected:
    PrintDialogTest() {
        fw::SetTestScreen(test::OneMonitorScreen(1024, 768));
        rows = window.Load(150);
        window.Show(readings::rvwProduct);
        dialog = fw::Create<TZivRvPrintDialog>(&window.form);
        dialog->SetName("rpdData");
        dialog->SetCaption("Print");
        dialog->SetDefaultOrientation(fw::PrinterOrientation::poPortrait);
        dialog->SetReportView(window.report);
        dialog->Placement().Position = TZivDialogPosition::mpCenter;
        dialog->Placement().Width = 400;
        dialog->Placement().Height = 250;
    }
    ~PrintDialogTest() override {
        if (recordingInstalled) {
            fw::SetPrinter(std::move(programPrinter));
        }
        fw::SetTestScreen(std::nullopt);
    }

    // Puts a recording printer in the program's printer's place for this test.
    fw::RecordingPrinter& UseRecordingPrinter() {
        auto owned = std::make_unique<fw::RecordingPrinter>();
        recording = owned.get();
        recording->SetPrinterNames({"Office", "Lab"});
        programPrinter = fw::SetPrinter(std::move(owned));
        recordingInstalled = true;
        return *recording;
    }

    // The report printed directly with Mode, as the texts of its pages.
    JobTexts PrintedDirectly(TRVPrintMode mode, bool selectedOnly = false) {
        recording->ClearRecord();
        window.report->Print(mode, selectedOnly);
        return TextsOf(*recording);
    }

    void SetView(View view) {
        window.report->SetActiveView(ViewNames[view]);
        fw::ProcessMessages();
    }

    ReadingsReportForm window;
    std::vector<TZivDataRvItem*> rows;
    TZivRvPrintDialog* dialog = nullptr;
    fw::RecordingPrinter* recording = nullptr;
    std::unique_ptr<fw::Printer> programPrinter;
    bool recordingInstalled = false;
};

TEST_F(PrintDialogTest, WithoutAReportViewExecuteRaisesAndShowsNoWindow) {
    dialog->SetReportView(nullptr);
    bool windowSeen = false;
    std::unique_ptr<fw::Timer> timer(fw::Create<fw::Timer>(nullptr));
    timer->SetInterval(1);
    timer->OnTimer = [&](fw::Object*) { windowSeen = windowSeen || dialog->Form() != nullptr; };
    try {
        dialog->Execute();
        ADD_FAILURE() << "Execute returned";
    } catch (const fw::Exception& error) {
        EXPECT_EQ(error.Message(), "Print dialog's Report view property not assigned");
    }
    fw::ProcessMessages();
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(dialog->Form(), nullptr);

    // A report view that goes is let go of, so the next Execute raises too instead of using it.
    auto* other = fw::Create<TZivDataReportView>(&window.form);
    dialog->SetReportView(other);
    delete other;
    EXPECT_EQ(dialog->ReportView(), nullptr);
}

TEST_F(PrintDialogTest, OptionsDecideWhatTheWindowShowsAndCancelReturnsFalse) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    struct Case {
        const char* name;
        TZivRvPOptions options;
        bool printerCombo, viewCombo, groupControl, checkBox, help;
    };
    const Case cases[] = {
        {"defaults: all but Help", TZivRvPrintDialog::kDefaultOptions, true, true, true, true, false},
        {"with Help", TZivRvPrintDialog::kDefaultOptions | kHelp, true, true, true, true, true},
        {"none", 0, false, false, false, false, false},
        {"view combo and Help only", RvPOptionBit(TZivRvPOption::rdShowViewCombo) | kHelp, false, true, false, false,
         true},
    };
    EXPECT_EQ(dialog->Options(), TZivRvPrintDialog::kDefaultOptions);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->SetOptions(c.options);
        const bool result = ExecuteWith(*dialog, [&](Window& w) {
            EXPECT_EQ(w.ZivPrinterComboBox1->Visible(), c.printerCombo);
            EXPECT_EQ(w.ZivViewComboBox1->Visible(), c.viewCombo);
            // A shown view combo lists the report view's views and is bound to it.
            EXPECT_EQ(w.ZivViewComboBox1->ReportView(), c.viewCombo ? window.report : nullptr);
            EXPECT_EQ(w.RadioGroup1->Visible(), c.groupControl);
            EXPECT_EQ(w.chkSelected->Visible(), c.checkBox);
            EXPECT_EQ(w.btnHelp->Visible(), c.help);
            // Help, when shown, stays disabled.
            EXPECT_FALSE(w.btnHelp->Enabled());
            EXPECT_FALSE(w.btnAbort->Enabled());
            EXPECT_TRUE(w.btnOk->Enabled());
            w.btnCancel->Click();
        });
        EXPECT_FALSE(result);
        EXPECT_EQ(dialog->Form(), nullptr);
        EXPECT_TRUE(printer.Calls().empty());
    }
}

TEST_F(PrintDialogTest, ReadingsWindowArrangementAndStartStates) {
    UseRecordingPrinter();
    struct Case {
        const char* name;
        View view;
        fw::PrinterOrientation orientation;
        bool multiSelect;
        bool preset;
        int orientationIndex;
        bool groupEnabled;
    };
    const Case cases[] = {
        {"grouped view, portrait", readings::rvwProduct, fw::PrinterOrientation::poPortrait, true, false, 0, true},
        {"ungrouped view, landscape", readings::rvwDefault, fw::PrinterOrientation::poLandscape, true, true, 1, false},
        {"single selection: check box disabled", readings::rvwUser, fw::PrinterOrientation::poPortrait, false, true, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetView(c.view);
        window.report->SetMultiSelect(c.multiSelect);
        dialog->SetDefaultOrientation(c.orientation);
        dialog->PrintSelectedOnly = c.preset;
        ExecuteWith(*dialog, [&](Window& w) {
            EXPECT_EQ(w.Caption(), "Print");
            EXPECT_EQ(w.Width(), 400);
            EXPECT_EQ(w.Height(), 250);
            EXPECT_EQ(w.Left(), (1024 - 400) / 2);
            EXPECT_EQ(w.Top(), (768 - 250) / 2);
            EXPECT_EQ(w.RadioGroup2->ItemIndex(), c.orientationIndex);
            EXPECT_EQ(w.RadioGroup1->ItemIndex(), 0);
            EXPECT_EQ(w.RadioGroup1->Enabled(), c.groupEnabled);
            EXPECT_EQ(w.chkSelected->Enabled(), c.multiSelect);
            EXPECT_EQ(w.chkSelected->Checked(), c.preset);
            EXPECT_FALSE(w.lblPageText->Visible());
            EXPECT_EQ(w.ZivViewComboBox1->Text(), window.report->ActiveViewTitle());
            // Every control of the window lies inside its client area at the program's 400 x 250.
            const fw::Rect client = w.ClientRect();
            for (fw::Control* control : std::vector<fw::Control*>{
                     w.ZivPrinterComboBox1, w.ZivViewComboBox1, w.RadioGroup1, w.RadioGroup2, w.chkSelected, w.btnOk,
                     w.btnCancel, w.btnAbort, w.btnHelp, w.Bevel1, w.lblPageText, w.lblPageNumber}) {
                SCOPED_TRACE(control->Name());
                EXPECT_GE(control->Left(), 0);
                EXPECT_GE(control->Top(), 0);
                EXPECT_LE(control->Left() + control->Width(), client.Width());
                EXPECT_LE(control->Top() + control->Height(), client.Height());
            }
            // Choosing another view in the combo box re-judges the group control and the check box.
            const View other = c.groupEnabled ? readings::rvwDefault : readings::rvwLocation;
            test::ChooseComboItem(*w.ZivViewComboBox1,
                                  w.ZivViewComboBox1->Items().IndexOf(readings::ViewTitles[other]));
            EXPECT_EQ(window.report->ActiveView(), ViewNames[other]);
            EXPECT_EQ(w.RadioGroup1->Enabled(), !c.groupEnabled);
            w.btnCancel->Click();
        });
    }
}

TEST_F(PrintDialogTest, TheGroupControlDecidesThePrintMode) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    int ownStatusCalls = 0;
    window.report->OnPrintStatus = [&](fw::Object*, int32_t, bool&) { ++ownStatusCalls; };
    struct Case {
        const char* name;
        int index;
        TRVPrintMode mode;
        bool collapsedOnScreen;
    };
    const Case cases[] = {
        {"expand all over collapsed groups", 0, TRVPrintMode::pmExpandAll, true},
        {"collapse all over expanded groups", 1, TRVPrintMode::pmCollapseAll, false},
        {"use current: collapsed", 2, TRVPrintMode::pmCurrent, true},
        {"use current: expanded", 2, TRVPrintMode::pmCurrent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.report->ExpandAll(!c.collapsedOnScreen);
        printer.ClearRecord();
        ownStatusCalls = 0;
        EXPECT_TRUE(ExecuteWith(*dialog, [&](Window& w) {
            ASSERT_TRUE(w.RadioGroup1->Enabled());
            w.RadioGroup1->SetItemIndex(c.index);
            w.btnOk->Click();
        }));
        EXPECT_EQ(ownStatusCalls, 0) << "the dialog's page reports were used while it printed";
        const JobTexts printed = TextsOf(printer);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed, PrintedDirectly(c.mode));
        // The report view's own page handler is back once the window is gone.
        EXPECT_GT(ownStatusCalls, 0);
        // The case tells the mode from the one the screen shows.
        const TRVPrintMode other = c.collapsedOnScreen ? TRVPrintMode::pmCollapseAll : TRVPrintMode::pmExpandAll;
        if (c.mode != TRVPrintMode::pmCurrent) {
            EXPECT_NE(printed, PrintedDirectly(other));
        } else {
            EXPECT_NE(printed,
                      PrintedDirectly(c.collapsedOnScreen ? TRVPrintMode::pmExpandAll : TRVPrintMode::pmCollapseAll));
        }
    }
}

TEST_F(PrintDialogTest, ADisabledGroupControlStillDecidesThePrintMode) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    SetView(readings::rvwDefault);
    // Ungrouped: the control is disabled, and its choice is the mode all the same.
    ExecuteWith(*dialog, [&](Window& w) {
        EXPECT_FALSE(w.RadioGroup1->Enabled());
        w.RadioGroup1->SetItemIndex(1);
        w.btnOk->Click();
    });
    JobTexts printed = TextsOf(printer);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed, PrintedDirectly(TRVPrintMode::pmCollapseAll));

    // A choice made while it was disabled holds once a grouped view is chosen in the window.
    printer.ClearRecord();
    ExecuteWith(*dialog, [&](Window& w) {
        ASSERT_FALSE(w.RadioGroup1->Enabled());
        w.RadioGroup1->SetItemIndex(1);
        test::ChooseComboItem(*w.ZivViewComboBox1,
                              w.ZivViewComboBox1->Items().IndexOf(readings::ViewTitles[readings::rvwProduct]));
        EXPECT_TRUE(w.RadioGroup1->Enabled());
        w.btnOk->Click();
    });
    printed = TextsOf(printer);
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed, PrintedDirectly(TRVPrintMode::pmCollapseAll));
    EXPECT_NE(printed, PrintedDirectly(TRVPrintMode::pmExpandAll));
}

TEST_F(PrintDialogTest, SelectedOnlyWhenTheCheckBoxShowsAndIsTicked) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    SetView(readings::rvwDefault);
    for (int32_t line : {1, 4, 9}) {
        window.report->SetSelected(line, true);
    }
    struct Case {
        const char* name;
        TZivRvPOptions options;
        bool preset;
        bool selectedOnly;
    };
    const Case cases[] = {
        {"preset ticks the box", TZivRvPrintDialog::kDefaultOptions, true, true},
        {"box left clear", TZivRvPrintDialog::kDefaultOptions, false, false},
        {"hidden box: all rows", RvPOptionBit(TZivRvPOption::rdShowViewCombo), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->SetOptions(c.options);
        dialog->PrintSelectedOnly = c.preset;
        printer.ClearRecord();
        ExecuteWith(*dialog, [&](Window& w) { w.btnOk->Click(); });
        const JobTexts printed = TextsOf(printer);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed, PrintedDirectly(TRVPrintMode::pmExpandAll, c.selectedOnly));
        EXPECT_NE(printed, PrintedDirectly(TRVPrintMode::pmExpandAll, !c.selectedOnly));
    }
}

TEST_F(PrintDialogTest, OkWithoutAnActiveViewDoesNothing) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    SetView(readings::rvwDefault);
    window.report->SetActiveView("");
    ASSERT_EQ(window.report->ActiveViewObject(), nullptr);
    const bool result = ExecuteWith(*dialog, [&](Window& w) {
        w.btnOk->Click();
        fw::ProcessMessages();
        EXPECT_TRUE(w.Modal());
        EXPECT_EQ(w.GetModalResult(), fw::mrNone);
        EXPECT_TRUE(w.btnOk->Enabled());
        EXPECT_FALSE(w.btnAbort->Enabled());
        EXPECT_FALSE(w.lblPageText->Visible());
        w.btnCancel->Click();
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(printer.Calls().empty());
}

TEST_F(PrintDialogTest, AbortPressedWhilePrintingEndsTheJobAtTheNextPageAndClosesWithOk) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    SetView(readings::rvwDefault);
    window.Load(300, 11);
    struct Seen {
        bool pageTextShown = false;
        bool okEnabled = true;
        bool abortEnabled = false;
        std::string page;
    } duringPageOne;
    std::string pageAtEnd;
    std::string captionAtEnd;
    Posts Post;
    const bool result = ExecuteWith(*dialog, [&](Window& w) {
        // Runs from the first page report's message processing.
        Post([&] {
            duringPageOne = {w.lblPageText->Visible(), w.btnOk->Enabled(), w.btnAbort->Enabled(),
                             w.lblPageNumber->Caption()};
            // A real click on the button.
            QWidget* abort = fw::qt::PeerOf(w.btnAbort->Handle());
            ASSERT_NE(abort, nullptr);
            QTest::mouseClick(abort, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        });
        w.btnOk->Click();
        pageAtEnd = w.lblPageNumber->Caption();
        captionAtEnd = w.Caption();
        EXPECT_FALSE(w.btnAbort->Enabled());
        EXPECT_TRUE(w.btnOk->Enabled());
        EXPECT_TRUE(w.btnCancel->Enabled());
        EXPECT_FALSE(w.lblPageText->Visible());
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(duringPageOne.pageTextShown);
    EXPECT_FALSE(duringPageOne.okEnabled);
    EXPECT_TRUE(duringPageOne.abortEnabled);
    EXPECT_EQ(duringPageOne.page, "1");
    // Page 2's report carried the abort.
    EXPECT_EQ(pageAtEnd, "2");
    EXPECT_EQ(captionAtEnd, "Aborting....");
    ASSERT_FALSE(printer.Calls().empty());
    EXPECT_EQ(printer.Calls().back(), "Abort");
    EXPECT_LE(printer.Pages().size(), 2u);
    EXPECT_FALSE(window.report->Printing());
}

TEST_F(PrintDialogTest, AGroupChoiceOutsideTheThreeRaisesOutOfExecuteWithTheWindowGone) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    try {
        ExecuteWith(*dialog, [&](Window& w) {
            w.RadioGroup1->SetItemIndex(-1);
            w.btnOk->Click();
        });
        ADD_FAILURE() << "Execute returned";
    } catch (const fw::Exception& error) {
        EXPECT_EQ(error.Message(), "Internal error");
    }
    EXPECT_EQ(dialog->Form(), nullptr);
    EXPECT_TRUE(printer.Calls().empty());
    EXPECT_FALSE(window.report->OnPrintStatus);
}

// Keys pressed on the control that has the focus as the window opens: Enter is OK's, Escape Cancel's.
TEST_F(PrintDialogTest, EnterPrintsAndEscapeCancelsFromTheWindowAsItOpens) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    SetView(readings::rvwDefault);
    struct Case {
        const char* name;
        Qt::Key key;
        bool result;
        bool printed;
    };
    for (const Case& c : {Case{"Enter", Qt::Key_Return, true, true}, Case{"Escape", Qt::Key_Escape, false, false}}) {
        SCOPED_TRACE(c.name);
        printer.ClearRecord();
        const bool result = ExecuteWith(*dialog, [&](Window& w) {
            fw::ProcessMessages();
            fw::WinControl* focused = fw::FindControl(fw::GetFocus());
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(fw::GetParentForm(focused), &w);
            QTest::keyClick(fw::qt::PeerOf(focused->Handle()), c.key);
            fw::ProcessMessages();
            if (w.GetModalResult() == fw::mrNone) {
                ADD_FAILURE() << "the key left the window open";
                w.btnCancel->Click();
            }
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(!printer.Pages().empty(), c.printed);
    }
}

// Whatever a report view's own handler throws while Print runs, before the job, while its pages print or after
// it, reaches Execute's caller as it was thrown, once the window has its controls back and is gone.
TEST_F(PrintDialogTest, AnyFailureOutOfPrintReachesExecutesCallerAfterTheControlsAreBack) {
    fw::RecordingPrinter& printer = UseRecordingPrinter();
    SetView(readings::rvwDefault);
    window.report->PrinterProperties().SetPrintHeaderLines(1);
    int ownStatusCalls = 0;
    window.report->OnPrintStatus = [&](fw::Object*, int32_t, bool&) { ++ownStatusCalls; };
    enum class Failing { busyOn, header, busyOff };
    struct Case {
        const char* name;
        Failing failing;
        const char* lastPrinterCall; // empty: the job never started
    };
    const Case cases[] = {
        {"the busy signal as printing starts", Failing::busyOn, ""},
        {"the header of page 2", Failing::header, "Abort"},
        {"the busy signal as printing ends", Failing::busyOff, "EndDoc"},
    };
    int32_t headerPage = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer.ClearRecord();
        headerPage = 0;
        window.report->OnSignalBusy = [&](fw::Object*, bool busy) {
            if ((c.failing == Failing::busyOn && busy) || (c.failing == Failing::busyOff && !busy)) {
                throw std::runtime_error("handler failed");
            }
        };
        window.report->OnGetPrintHeaderFooter = [&](fw::Object*, bool isHeader, int32_t, std::string&, std::string&,
                                                    std::string&, fw::FontStyles&, fw::FontStyles&, fw::FontStyles&) {
            if (isHeader && ++headerPage == 2 && c.failing == Failing::header) {
                throw std::runtime_error("handler failed");
            }
        };
        struct Restored {
            bool seen = false;
            bool ok = false, cancel = false, abort = true, pageText = true;
        } atFree;
        try {
            ExecuteWith(*dialog, [&](Window& w) {
                w.OnDestroy = [&](fw::Object*) {
                    atFree = {true, w.btnOk->Enabled(), w.btnCancel->Enabled(), w.btnAbort->Enabled(),
                              w.lblPageText->Visible()};
                };
                w.btnOk->Click();
            });
            ADD_FAILURE() << "Execute returned";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "handler failed");
        }
        EXPECT_TRUE(atFree.seen);
        EXPECT_TRUE(atFree.ok);
        EXPECT_TRUE(atFree.cancel);
        EXPECT_FALSE(atFree.abort);
        EXPECT_FALSE(atFree.pageText);
        EXPECT_EQ(dialog->Form(), nullptr);
        EXPECT_FALSE(window.report->Printing());
        EXPECT_EQ(printer.Calls().empty() ? std::string() : printer.Calls().back(), c.lastPrinterCall);
        // The report view's own page handler is back.
        window.report->OnSignalBusy = nullptr;
        window.report->OnGetPrintHeaderFooter = nullptr;
        ownStatusCalls = 0;
        PrintedDirectly(TRVPrintMode::pmCurrent);
        EXPECT_GT(ownStatusCalls, 0);
    }
}

// The program's own printer on its PDF entry, writing into a temporary folder; put back as it was afterwards.
class PdfPrintDialogTest : public PrintDialogTest {
protected:
    PdfPrintDialogTest() : printer(fw::GetPrinter()), formerPath(printer.OutputPath()) {
        formerIndex = printer.PrinterIndex();
        const int pdf = printer.Printers().IndexOf(fw::kPdfPrinterName);
        EXPECT_GE(pdf, 0);
        printer.SetPrinterIndex(pdf);
    }
    ~PdfPrintDialogTest() override {
        printer.SetOutputPath(formerPath);
        if (formerIndex >= 0 && formerIndex < printer.Printers().Count()) {
            printer.SetPrinterIndex(formerIndex);
        }
    }

    fw::Printer& printer;
    std::string formerPath;
    int formerIndex = -1;
    test::TempDir temp{"printdlg"};
};

int PdfPages(const std::string& path) {
    test::ChildProgram pdfinfo("/usr/bin/pdfinfo", {path});
    int pages = -1;
    for (std::string line = pdfinfo.OutputLine(); !line.empty(); line = pdfinfo.OutputLine()) {
        if (line.rfind("Pages:", 0) == 0) {
            pages = std::stoi(line.substr(6));
        }
    }
    EXPECT_EQ(pdfinfo.Wait(), 0) << pdfinfo.Errors();
    return pages;
}

TEST_F(PdfPrintDialogTest, OkPrintsToAPdfFileShowingThePageNumber) {
    const std::string path = temp.File("readings.pdf");
    printer.SetOutputPath(path);
    std::vector<std::string> pagesShown;
    Posts Post;
    std::function<void(Window&)> watch = [&](Window& w) {
        // Each page's message processing notes the number shown and looks again at the next.
        if (dialog->Form() != &w || !w.lblPageText->Visible()) {
            return;
        }
        if (pagesShown.empty() || pagesShown.back() != w.lblPageNumber->Caption()) {
            pagesShown.push_back(w.lblPageNumber->Caption());
        }
        Post([&watch, &w] { watch(w); });
    };
    std::string lastPage;
    EXPECT_TRUE(ExecuteWith(*dialog, [&](Window& w) {
        Post([&watch, &w] { watch(w); });
        w.btnOk->Click();
        lastPage = w.lblPageNumber->Caption();
    }));
    ASSERT_TRUE(std::filesystem::exists(path));
    const int pages = PdfPages(path);
    EXPECT_GT(pages, 1);
    EXPECT_EQ(lastPage, std::to_string(pages));
    ASSERT_FALSE(pagesShown.empty());
    EXPECT_EQ(pagesShown.front(), "1");
    EXPECT_EQ(pagesShown.back(), lastPage);
    EXPECT_FALSE(window.report->Printing());
}

// For a person to look at: the print window as it opens, and the first page it prints.
TEST_F(PdfPrintDialogTest, WritesPicturesOfTheWindowAndItsFirstPage) {
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    const std::string path = temp.File("readings.pdf");
    printer.SetOutputPath(path);
    window.report->PrinterProperties().SetPrintGridLines(true);
    EXPECT_TRUE(ExecuteWith(*dialog, [&](Window& w) {
        w.Repaint();
        fw::ProcessMessages();
        auto picture = fw::GrabWindow(w.Handle());
        ASSERT_TRUE(picture);
        picture->SaveToFile((folder / "print-dialog.png").string());
        w.RadioGroup1->SetItemIndex(0);
        w.btnOk->Click();
    }));
    ASSERT_TRUE(std::filesystem::exists(path));
    test::ChildProgram pdftoppm("/usr/bin/pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", path,
                                                      (folder / "report-printout-page1").string()});
    EXPECT_EQ(pdftoppm.Wait(), 0) << pdftoppm.Errors();
    EXPECT_TRUE(std::filesystem::exists(folder / "print-dialog.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "report-printout-page1.png"));
}

TEST_F(PdfPrintDialogTest, APrinterThatCannotStartRaisesOutOfExecuteAfterTheWindowIsRestoredAndFreed) {
    // A folder that is a plain file: no one can write below it.
    const std::string blocker = temp.File("not-a-folder");
    std::ofstream(blocker) << "x";
    const std::string path = blocker + "/readings.pdf";
    printer.SetOutputPath(path);
    struct Restored {
        bool seen = false;
        bool ok = false, cancel = false, abort = true, viewCombo = false, printerCombo = false, groups = false;
        bool pageText = true;
    } atFree;
    try {
        ExecuteWith(*dialog, [&](Window& w) {
            w.OnDestroy = [&](fw::Object*) {
                atFree = {true,
                          w.btnOk->Enabled(),
                          w.btnCancel->Enabled(),
                          w.btnAbort->Enabled(),
                          w.ZivViewComboBox1->Enabled(),
                          w.ZivPrinterComboBox1->Enabled(),
                          w.RadioGroup1->Enabled(),
                          w.lblPageText->Visible()};
            };
            w.btnOk->Click();
        });
        ADD_FAILURE() << "Execute returned";
    } catch (const fw::EPrinter& error) {
        EXPECT_NE(error.Message().find(path), std::string::npos) << error.Message();
    }
    EXPECT_TRUE(atFree.seen);
    EXPECT_TRUE(atFree.ok);
    EXPECT_TRUE(atFree.cancel);
    EXPECT_FALSE(atFree.abort);
    EXPECT_TRUE(atFree.viewCombo);
    EXPECT_TRUE(atFree.printerCombo);
    EXPECT_TRUE(atFree.groups);
    EXPECT_FALSE(atFree.pageText);
    EXPECT_EQ(dialog->Form(), nullptr);
    EXPECT_FALSE(window.report->Printing());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// OK, and then the choice of the PDF file cancelled: nothing printed, no error, and Execute answers as for
// Cancel; the report view's own page handler is back.
TEST_F(PdfPrintDialogTest, AFileChoiceCancelledEndsTheWindowAsCancelWithNothingPrinted) {
    const std::string path = temp.File("readings.pdf");
    printer.SetOutputPath(path);
    int asked = 0;
    const fw::PrintFileChooser former = fw::SetPrintFileChooser([&](fw::Printer&, std::string&) {
        ++asked;
        return false;
    });
    bool ownHandlerCalled = false;
    window.report->OnPrintStatus = [&](fw::Object*, int32_t, bool&) { ownHandlerCalled = true; };
    bool result = true;
    EXPECT_NO_THROW(result = ExecuteWith(*dialog, [](Window& w) { w.btnOk->Click(); }));
    fw::SetPrintFileChooser(former);
    EXPECT_FALSE(result);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog->Form(), nullptr);
    EXPECT_FALSE(window.report->Printing());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(window.report->OnPrintStatus);
    bool abort = false;
    window.report->OnPrintStatus(nullptr, 1, abort);
    EXPECT_TRUE(ownHandlerCalled);
}

} // namespace
} // namespace kx::widgets
