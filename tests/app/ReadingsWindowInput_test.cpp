// The readings window as the user works it with keys and the mouse, through the Qt test API on the real
// windows: a main window over the real library shows a data file the library wrote from the simulated
// thermometer's sample readings, or a download from the simulator itself. The graph of a fresh window charts
// every reading; the view selector keeps a view chosen from the keyboard, and the Graph button follows the
// active view however it became active; the rows the user chose stay chosen when the view changes; Ctrl+F4
// closes the window; Ctrl+Home and Ctrl+End reach the first and the last row.
#include "app/dlgLogon.h"
#include "app/frmData.h"
#include "app/frmGraph.h"
#include "app/frmMain.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "framework/Application.h"
#include "framework/Chart.h"
#include "framework/Edit.h"
#include "framework/GlyphButton.h"
#include "framework/Menus.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/app/LibraryMainWindow.h"
#include "tests/support/ReadingsDataFile.h"
#include "tests/support/UserClicks.h"
#include "tools/ThermometerPeer.h"
#include "tools/ThermometerScenario.h"

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kx::app {
namespace {

constexpr uint16_t kPort = 64;
constexpr int kSampleReadings = 24;

QWidget* WidgetOf(fw::WinControl& control) {
    return fw::qt::PeerOf(control.Handle());
}

// The place of a view's title among the selector's regular items, below the recently chosen titles.
int RegularIndex(widgets::TZivViewComboBox& selector, const std::string& title) {
    for (int i = selector.MRUCount(); i < selector.Items().Count(); ++i) {
        if (selector.Items().Strings(i) == title) {
            return i;
        }
    }
    return -1;
}

class ReadingsWindowInput : public test::LibraryMainWindow {
protected:
    void TearDown() override {
        fw::SetModalFormHandlerForTests(nullptr);
        LibraryMainWindow::TearDown();
        peer.reset();
    }

    // The sample readings as a data file, opened as the user opens one.
    TfrmData* OpenSampleFile() {
        EXPECT_TRUE(main->OpenDocument(MakeDataFile(), false)) << testing::PrintToString(place.BoxTexts());
        fw::ProcessMessages();
        return ActiveReadings();
    }

    // The sample readings downloaded from the simulated thermometer by Logger > Get Readings, the logon
    // dialog answered with the first user.
    TfrmData* DownloadSample() {
        std::string error;
        const auto scenario = tools::ReadThermometerScenario(test::SampleReadingsScenario(), error);
        EXPECT_TRUE(scenario) << error;
        if (!scenario) {
            return nullptr;
        }
        peer = std::make_unique<tools::ThermometerPeer>(*scenario);
        peer->Start();
        EXPECT_TRUE(
            platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort), peer->DevicePath()));
        main->GetSettings().SetDefaultComPort(kPort);
        fw::SetModalFormHandlerForTests([](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgLogon*>(&form);
            ASSERT_NE(dialog, nullptr) << form.Name();
            dialog->edtUserName->SetText("Anna");
            dialog->edtPassword->SetText("");
            dialog->btnOK->Click();
        });
        main->mitLogger->Click();
        main->mitGetReadings->Click();
        fw::ProcessMessages();
        return ActiveReadings();
    }

    // The graph windows the main window holds.
    std::vector<TfrmGraph*> Graphs() {
        std::vector<TfrmGraph*> graphs;
        for (ChildWindow* child : main->ChildWindows()) {
            if (auto* graph = dynamic_cast<TfrmGraph*>(child)) {
                graphs.push_back(graph);
            }
        }
        return graphs;
    }

    // Clicks the window's Graph button with the mouse; answers the readings the new graph charts (under, ok
    // and over counted over every bar), -1 when no graph came.
    int GraphReadings(TfrmData& window) {
        const size_t before = Graphs().size();
        Click(*window.btnGraph, QPoint(20, 10));
        const std::vector<TfrmGraph*> graphs = Graphs();
        if (graphs.size() != before + 1) {
            return -1;
        }
        fw::Chart& chart = *graphs.back()->chtVindalux;
        double total = 0;
        for (const int series : {TfrmGraph::kSeriesUnder, TfrmGraph::kSeriesOk, TfrmGraph::kSeriesOver}) {
            for (int i = 0; i < chart.ValueCount(series); ++i) {
                total += chart.Value(series, i);
            }
        }
        return static_cast<int>(total);
    }

    static void Click(fw::WinControl& control, QPoint point) { test::ClickAt(control, point); }

    // A click on row Row of the window's list, with the keys held.
    static void ClickRow(TfrmData& window, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        widgets::TZivRVListBox& list = window.rpvVindalux->ListBox();
        const int edge = (list.Height() - list.ClientHeight()) / 2;
        test::ClickAt(list, QPoint(edge + 5, edge + row * list.RowHeight() + list.RowHeight() / 2), modifiers);
    }

    // A key on a window, as the keyboard gives it.
    static void Press(fw::WinControl& control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(WidgetOf(control), key, modifiers);
        fw::ProcessMessages();
    }

    // Chooses a view with the mouse in the dropped selector: the regular item of the title, below the recently
    // chosen ones.
    static void ChooseView(TfrmData& window, const std::string& title) {
        const int index = RegularIndex(*window.ZivViewComboBox1, title);
        ASSERT_GE(index, 0) << title;
        test::ChooseComboItem(*window.ZivViewComboBox1, index);
    }

    static int ActiveViewIndex(TfrmData& window) {
        const widgets::TZivRVView* view = window.rpvVindalux->ActiveViewObject();
        return view != nullptr ? view->GetIndex() : -1;
    }

    std::unique_ptr<tools::ThermometerPeer> peer;
};

// A fresh window has no row selected, from a file as from the instrument: the Graph button then charts every
// reading, not just the one the focus rests on; once the user selects rows, it charts those.
TEST_F(ReadingsWindowInput, AFreshWindowGraphsEveryReading) {
    for (const bool download : {false, true}) {
        SCOPED_TRACE(download ? "downloaded" : "from a file");
        TfrmData* window = download ? DownloadSample() : OpenSampleFile();
        ASSERT_NE(window, nullptr) << testing::PrintToString(place.BoxTexts());
        ASSERT_EQ(window->rpvVindalux->Items().Count(), kSampleReadings);
        EXPECT_EQ(window->rpvVindalux->GetSelectionCount(), 0);

        // The list takes the focus (a click would select a row: the Tab key brings it from the selector).
        window->ZivViewComboBox1->SetFocus();
        fw::ProcessMessages();
        Press(*window->ZivViewComboBox1, Qt::Key_Tab);
        EXPECT_EQ(fw::GetFocus(), window->rpvVindalux->ListBox().Handle());
        EXPECT_EQ(window->rpvVindalux->GetSelectionCount(), 0);
        ASSERT_NO_FATAL_FAILURE(ChooseView(*window, "Group by Product"));
        ASSERT_EQ(ActiveViewIndex(*window), 1);
        EXPECT_EQ(GraphReadings(*window), kSampleReadings);

        main->mitWindowCloseAll->Click();
        fw::ProcessMessages();
    }
}

// Keys on the view selector: the list dropped with Alt+Down, moved with Up or Down and closed with Return keeps
// the view chosen, and the report takes the focus; Up and Down on the closed selector choose at once. The Graph
// button is on exactly in the grouped views, also when the program changes the view.
TEST_F(ReadingsWindowInput, TheViewSelectorKeepsAViewChosenFromTheKeyboard) {
    TfrmData* window = OpenSampleFile();
    ASSERT_NE(window, nullptr);
    widgets::TZivViewComboBox& selector = *window->ZivViewComboBox1;
    const auto highlighted = [&selector] {
        return selector.ItemIndex() >= 0 ? selector.Items().Strings(selector.ItemIndex()) : std::string();
    };

    for (const char* title :
         {"Group by Process/Location", "View ungrouped", "Group by Year:Month", "Group by User", "Group by Product"}) {
        SCOPED_TRACE(title);
        selector.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), selector.Handle());
        Press(selector, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(selector.DroppedDown());
        // Recently chosen titles stand above the others: the key goes towards the title's regular item.
        for (int step = 0; step < 10 && highlighted() != title; ++step) {
            Press(selector, RegularIndex(selector, title) > selector.ItemIndex() ? Qt::Key_Down : Qt::Key_Up);
        }
        ASSERT_EQ(highlighted(), title);
        Press(selector, Qt::Key_Return);
        EXPECT_FALSE(selector.DroppedDown());
        EXPECT_EQ(window->rpvVindalux->ActiveViewTitle(), title);
        EXPECT_EQ(selector.Text(), title);
        EXPECT_EQ(window->btnGraph->Enabled(), std::string(title) != "View ungrouped");
        EXPECT_EQ(fw::GetFocus(), window->rpvVindalux->ListBox().Handle());
    }

    // Up and Down on the closed selector.
    selector.SetFocus();
    fw::ProcessMessages();
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                              Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
        Press(selector, key);
        SCOPED_TRACE(selector.Text());
        EXPECT_EQ(window->rpvVindalux->ActiveViewTitle(), selector.Text());
        EXPECT_EQ(window->btnGraph->Enabled(), selector.Text() != "View ungrouped");
    }

    // Chosen by the program.
    window->rpvVindalux->SetActiveView("rvwUser");
    EXPECT_TRUE(window->btnGraph->Enabled());
    window->rpvVindalux->SetActiveView("rvwDefault");
    EXPECT_FALSE(window->btnGraph->Enabled());
    window->rpvVindalux->SetActiveView("rvwYearMonth");
    EXPECT_TRUE(window->btnGraph->Enabled());
}

// The rows the user chose stay chosen when the view changes: a clicked row, all but one, or none (all selected
// and then inverted), with the focus on the clicked row. Grouped by user, the same readings are selected, and
// Graph and Edit Copy take them, or every reading when none is.
TEST_F(ReadingsWindowInput, TheSelectionSurvivesAChangeOfView) {
    struct Case {
        const char* name;
        bool selectAll;
        bool invert;
        int ctrlClicked; // a row Ctrl+clicked afterwards; -1 none
        int selected;
    };
    const Case cases[] = {
        {"a clicked row", false, false, -1, 1},
        {"all but one", true, false, 5, kSampleReadings - 1},
        {"none: all selected, then inverted", true, true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmData* window = OpenSampleFile();
        ASSERT_NE(window, nullptr);
        widgets::TZivDataReportView& view = *window->rpvVindalux;
        ClickRow(*window, 3);
        if (c.selectAll) {
            main->mitEditSelectAll->Click();
            fw::ProcessMessages();
        }
        if (c.invert) {
            main->mitEditInvertSelection->Click();
            fw::ProcessMessages();
        }
        if (c.ctrlClicked >= 0) {
            ClickRow(*window, c.ctrlClicked, Qt::ControlModifier);
        }
        // The selected readings, in closed groups too.
        const auto selectedRows = [&view] {
            std::vector<int> rows;
            for (int i = 0; i < view.Items().Count(); ++i) {
                if (view.GetRowSelected(view.Items().GetItem(i))) {
                    rows.push_back(i);
                }
            }
            return rows;
        };
        const std::vector<int> chosen = selectedRows();
        ASSERT_EQ(static_cast<int>(chosen.size()), c.selected);

        ASSERT_NO_FATAL_FAILURE(ChooseView(*window, "Group by User"));
        ASSERT_EQ(ActiveViewIndex(*window), 3);
        EXPECT_EQ(selectedRows(), chosen);
        const int taken = c.selected == 0 ? kSampleReadings : c.selected;
        EXPECT_EQ(GraphReadings(*window), taken);
        const std::string copied = window->CopyText();
        EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), taken) << copied;

        // And back to the ungrouped view.
        ASSERT_NO_FATAL_FAILURE(ChooseView(*window, "View ungrouped"));
        EXPECT_EQ(selectedRows(), chosen);

        main->mitWindowCloseAll->Click();
        fw::ProcessMessages();
    }
}

// Ctrl+F4 closes the readings window, from its view selector too (whose key F4 drops its list) and from its list.
TEST_F(ReadingsWindowInput, CtrlF4ClosesTheWindow) {
    for (const bool fromSelector : {true, false}) {
        SCOPED_TRACE(fromSelector ? "from the view selector" : "from the list");
        TfrmData* window = OpenSampleFile();
        ASSERT_NE(window, nullptr);
        fw::WinControl& focused =
            fromSelector ? static_cast<fw::WinControl&>(*window->ZivViewComboBox1) : window->rpvVindalux->ListBox();
        focused.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), focused.Handle());
        Press(focused, Qt::Key_F4, Qt::ControlModifier);
        EXPECT_EQ(ActiveReadings(), nullptr) << "the window stays";
        EXPECT_TRUE(main->ChildWindows().empty());
        EXPECT_TRUE(place.BoxTexts().empty()) << testing::PrintToString(place.BoxTexts());
    }
}

// Ctrl+End makes the last row of the list the current one, Ctrl+Home the first.
TEST_F(ReadingsWindowInput, CtrlHomeAndCtrlEndReachTheFirstAndLastRow) {
    TfrmData* window = OpenSampleFile();
    ASSERT_NE(window, nullptr);
    widgets::TZivRVListBox& list = window->rpvVindalux->ListBox();
    ClickRow(*window, 2);
    ASSERT_EQ(fw::GetFocus(), list.Handle());
    ASSERT_EQ(list.ItemIndex(), 2);

    Press(list, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(list.ItemIndex(), kSampleReadings - 1);
    EXPECT_EQ(window->rpvVindalux->GetCurrentItem(), window->rpvVindalux->GetData(kSampleReadings - 1));
    Press(list, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(list.ItemIndex(), 0);
    EXPECT_EQ(window->rpvVindalux->GetCurrentItem(), window->rpvVindalux->GetData(0));
}

} // namespace
} // namespace kx::app
