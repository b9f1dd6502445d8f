// The report view control on the readings window's form: its children, the current row kept by row across
// index changes, update batching with one busy signal, notices, navigation and enumeration; and the plain
// report view whose cells come from its events.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivRvGlyphs.h"
#include "app/widgets/reportview/ZivRvIndex.h"
#include "framework/Canvas.h"
#include "framework/Edit.h"
#include "framework/Exception.h"
#include "framework/Windows.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"
#include "tests/app/widgets/reportview/SettingsFileStore.h"

#include <QEvent>
#include <QObject>
#include <QtTest/QTest>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::widgets::readings {
namespace {

// Counts the paint events that reach a Qt widget.
class PaintCounter : public QObject {
public:
    // The filter stays installed for the counter's lifetime and the destructor uses the widget
    // again, so the widget must outlive the counter. Declaring the counter after the form ensures
    // that, as locals are destroyed in reverse order.
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    int count = 0;

protected:
    // Returning false lets the event go on to the widget, so counting does not suppress the
    // painting it measures.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }

private:
    QWidget* widget_;
};

// A reading dated before (or after) every seeded one, so it sorts to the top (or the bottom) by date.
Reading ReadingAt(fw::TDateTime date) {
    // Rows made here differ only in their date. yearMonth is a fixed text and does not follow the
    // date, so grouping by it would put them all under the same value.
    Reading reading;
    reading.date = date;
    reading.product = "Soup";
    reading.location = "Kitchen";
    reading.user = "Bob";
    reading.temperature = 60;
    reading.ok = "Ok";
    reading.yearMonth = "2024:01";
    return reading;
}

TEST(ReportViewControlTest, TheReadingsReportShowsItsRowsAsLines) {
    ReadingsReportForm f;
    const std::vector<TZivDataRvItem*> rows = f.Load(50);
    f.Show(rvwDefault);
    EXPECT_EQ(f.List().NumItems(), 50);
    f.Show(rvwProduct);
    // A grouped view has heading lines and may hide rows in closed groups, so the list is compared
    // with the report's own line count and not with 50.
    EXPECT_EQ(f.List().NumItems(), f.report->GetLines());
    EXPECT_TRUE(f.report->GetIsGroup(0));
}

TEST(ReportViewControlTest, TheCurrentRowStaysCurrentWhenRowsComeAndGoAboveIt) {
    ReadingsReportForm f;
    std::vector<TZivDataRvItem*> rows = f.Load(40);
    f.Show(rvwDefault); // sorted by date, ascending
    // The row is remembered by its pointer, because its line number is what the changes below
    // move.
    auto* current = static_cast<TZivDataRvItem*>(f.report->GetData(20));
    f.report->SetCurrentItem(current);
    ASSERT_EQ(f.List().ItemIndex(), 20);

    struct Case {
        const char* name;
        std::function<void()> change;
        int32_t line; // the current row's line afterwards
    };
    // Set by the first case and freed by the third, which both capture it by reference, so those
    // cases must keep their order.
    TZivDataRvItem* added = nullptr;
    const Case cases[] = {
        {"a row inserted above", [&] { added = AddReading(*f.report, ReadingAt(1000)); }, 21},
        {"a row inserted below", [&] { AddReading(*f.report, ReadingAt(90000)); }, 21},
        {"the inserted row removed", [&] { delete added; }, 20},
        {"the first row removed", [&] { delete static_cast<TZivDataRvItem*>(f.report->GetData(0)); }, 19},
        {"three rows added above in one update",
         [&] {
             // The update holds the index back, so the current line goes from 19 to 22 in one move
             // and not through 20 and 21.
             f.report->BeginUpdate();
             for (int i = 0; i < 3; ++i) {
                 AddReading(*f.report, ReadingAt(1000 + i));
             }
             f.report->EndUpdate();
         },
         22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        fw::ProcessMessages();
        // The current row, the list's selected line and the index's idea of where the row stands
        // are separate answers that have to agree after each change.
        EXPECT_EQ(f.report->GetCurrentItem(), current);
        EXPECT_EQ(f.List().ItemIndex(), c.line);
        EXPECT_EQ(f.report->GetOffsetOfData(current), c.line);
        EXPECT_EQ(f.List().NumItems(), f.report->GetLines());
    }
}

TEST(ReportViewControlTest, NestedUpdatesSignalBusyOnceAndRepaintTheListOnceAtTheLastEnd) {
    ReadingsReportForm f;
    f.Load(20);
    f.Show(rvwDefault);
    std::vector<bool> busy;
    f.report->OnSignalBusy = [&](fw::Object* sender, bool flag) {
        EXPECT_EQ(sender, f.report);
        busy.push_back(flag);
    };
    PaintCounter paints(ReadingsReportForm::WidgetOf(f.List()));

    f.report->BeginUpdate();
    f.report->BeginUpdate();
    EXPECT_TRUE(f.report->LockUpdate());
    // The report has been begun twice but has passed only one begin on to its list; the nesting is
    // counted in the report.
    EXPECT_EQ(f.List().UpdateCount(), 1);
    ReadingGenerator generator(99);
    for (int i = 0; i < 5; ++i) {
        AddReading(*f.report, generator.Next());
    }
    // This brings the count from two to one, so neither the idle signal nor a repaint may come
    // yet.
    f.report->EndUpdate();
    fw::ProcessMessages();
    EXPECT_EQ(busy, std::vector<bool>{true});
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(f.List().NumItems(), 20); // the index holds its changes until the last end

    f.report->EndUpdate();
    fw::ProcessMessages();
    // The parentheses keep the comma inside the braces from splitting the macro's arguments; the
    // one-element vector above needs none.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    // Five rows were added, and they cost a single paint because the list was released only once.
    EXPECT_EQ(paints.count, 1);
    EXPECT_FALSE(f.report->LockUpdate());
    EXPECT_EQ(f.List().UpdateCount(), 0);
    EXPECT_EQ(f.List().NumItems(), 25);

    // An end without a begin changes nothing.
    f.report->EndUpdate();
    EXPECT_EQ(busy.size(), 2u);
    // The surplus end leaves the count at 0. Were it to go to -1, the next begin would bring it
    // only to 0 and lock nothing.
    EXPECT_EQ(f.report->UpdateCount(), 0);
}

TEST(ReportViewControlTest, TheHeaderRepaintsAtTheLastEndWhenItWasAskedToPaintDuringTheUpdate) {
    ReadingsReportForm f;
    f.Load(20);
    f.Show(rvwDefault);
    PaintCounter headerPaints(ReadingsReportForm::WidgetOf(f.Header()));

    f.report->BeginUpdate();
    f.report->Options().SetHeaderTextMargin(4); // the header asks for a paint that it skips now
    fw::ProcessMessages();
    // Paint events can reach the header's widget even while the report skips the drawing, so the
    // number so far is taken as the base and only the growth after the last end counts.
    const int skipped = headerPaints.count;
    f.report->EndUpdate();
    fw::ProcessMessages();
    EXPECT_GT(headerPaints.count, skipped);
}

TEST(ReportViewControlTest, TheHoverTimerFollowsTheController) {
    ReadingsReportForm f;
    f.Show(rvwDefault);
    // A handle counts as the report's own timer when the trigger's method is bound to the report
    // and runs at the hover interval. Checking the handle alone would not tell whose timer it is.
    const auto pointsAtReport = [&](TZivController* controller, int32_t handle) {
        return controller->TimerPool().GetOnTrigger(handle).Data() == f.report &&
               controller->TimerPool().GetTriggerInterval(handle) == TZivCustomReportView::kHoverInterval;
    };
    const int32_t first = f.report->HoverTimerHandle();
    ASSERT_NE(first, -1);
    EXPECT_TRUE(pointsAtReport(f.controller, first));
    const int triggersBefore = f.controller->TimerPool().GetTriggerCount();

    // Made without an owner, so the test can free it while the report still uses it.
    auto* other = fw::Create<TZivController>(nullptr);
    f.report->SetController(other);
    // The old pool loses exactly one trigger, so a change of controller leaves no timer behind
    // that still calls the report.
    EXPECT_EQ(f.controller->TimerPool().GetTriggerCount(), triggersBefore - 1);
    EXPECT_TRUE(pointsAtReport(other, f.report->HoverTimerHandle()));

    // The controller freed takes the timer with it; the report forgets the handle.
    delete other;
    EXPECT_EQ(f.report->Controller(), nullptr);
    EXPECT_EQ(f.report->HoverTimerHandle(), -1);

    f.report->SetController(f.controller);
    EXPECT_TRUE(pointsAtReport(f.controller, f.report->HoverTimerHandle()));
    f.report->SetController(nullptr);
    EXPECT_EQ(f.report->HoverTimerHandle(), -1);
    // The report has come back to this controller and left it again, and the count is the same as
    // after the first departure: attaching and detaching balance out.
    EXPECT_EQ(f.controller->TimerPool().GetTriggerCount(), triggersBefore - 1);
}

TEST(ReportViewControlTest, AReportViewFreedOnALiveFormHandsTheFocusOnWhileItIsWhole) {
    // Both cases end with the edit focused, but by different ways: in the first the focus has to
    // move off the dying list, in the second it must stay where it is.
    for (const bool listFocused : {true, false}) {
        SCOPED_TRACE(listFocused ? "the list holds the focus" : "the edit holds the focus");
        ReadingsReportForm f;
        auto* edit = fw::Create<fw::Edit>(&f.form);
        edit->SetParent(&f.form);
        edit->SetAlign(fw::Align::alTop);
        f.Load(20);
        f.Show(rvwProduct);
        // The cast gives both arms of the conditional the same base type, so that one reference
        // can stand for either control.
        fw::WinControl& focused = listFocused ? static_cast<fw::WinControl&>(f.List()) : *edit;
        focused.SetFocus();
        fw::ProcessMessages();
        ASSERT_TRUE(focused.Focused());
        ASSERT_EQ(f.form.ActiveControl(), &focused);

        // The list repaints as it loses the focus, and so do the header and the footer: under the undefined
        // behaviour sanitizer a call from them into a report view that is partly gone fails here.
        delete f.report;
        // The form lives on without its report, and the holder's raw pointer does not clear
        // itself.
        f.report = nullptr;
        fw::ProcessMessages();

        EXPECT_TRUE(edit->Focused());
        EXPECT_EQ(f.form.ActiveControl(), edit);
    }
}

TEST(ReportViewControlTest, ScrollBarsAndBorderShapeTheWindows) {
    ReadingsReportForm f;
    f.Show(rvwDefault);
    struct Case {
        const char* name;
        TZivScrollBars bars;
        // The list is given only the vertical part. The horizontal part shows in the report's
        // HasHorizontalBar, so ssBoth gives ssVertical on the list and true on the report.
        TZivScrollBars listBars;
        bool horizontal;
    };
    using enum TZivScrollBars;
    const Case cases[] = {
        {"none", ssNone, ssNone, false},
        {"vertical", ssVertical, ssVertical, false},
        {"horizontal", ssHorizontal, ssNone, true},
        {"both", ssBoth, ssVertical, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.report->SetScrollBars(c.bars);
        EXPECT_EQ(f.report->ScrollBars(), c.bars);
        EXPECT_EQ(f.List().ScrollBars(), c.listBars);
        EXPECT_EQ(f.report->HasHorizontalBar(), c.horizontal);
        // Whatever the change did to the window, the report must have one again by the time the
        // setter returns.
        EXPECT_TRUE(f.report->HandleAllocated());
    }

    // A new border makes a new window; the same border leaves it.
    const fw::WindowHandle before = f.report->Handle();
    f.report->SetBorderStyle(fw::BorderStyle::bsNone);
    // The handle is unchanged, which shows that the report starts without a border; only the
    // switch to bsSingle below is a real change.
    EXPECT_EQ(f.report->Handle(), before);
    f.report->SetBorderStyle(fw::BorderStyle::bsSingle);
    EXPECT_NE(f.report->Handle(), before);
    EXPECT_GT(f.report->BorderThickness(), 0);

    // The focus given to the report goes on to its list.
    f.report->SetFocus();
    fw::ProcessMessages();
    // The report counts as focused although its list is the window that takes the keys.
    EXPECT_TRUE(f.report->Focused());
}

TEST(ReportViewControlTest, ChangedWidthsAreStoredWhenTheFormClosesAndAStoreThatGoesIsForgotten) {
    constexpr const char* root = "report-control-widths";
    // The temporary store serves only to work out the file's path. A file left by an earlier run
    // could supply the 151 by itself and hide a failure to store; if there is no file, remove
    // simply returns false.
    std::filesystem::remove(kx::test::SettingsFileStore(nullptr, root).FilePath());
    {
        ReadingsReportForm f;
        auto* store = fw::Create<kx::test::SettingsFileStore>(&f.form, root);
        f.report->SetFieldWidthStore(store);
        f.Show(rvwUser);
        // Nothing here asks for the width to be stored. That has to happen when the form goes at
        // the end of this block.
        f.report->ActiveViewObject()->GetViewFieldEx(2)->SetWidth(151);
        EXPECT_TRUE(f.report->WidthChanged());
    }
    {
        ReadingsReportForm f;
        // The same root name leads to the same file, so this second form stands for the next start
        // of the program.
        auto* store = fw::Create<kx::test::SettingsFileStore>(&f.form, root);
        f.report->SetFieldWidthStore(store);
        f.Show(rvwUser);
        EXPECT_EQ(f.report->ActiveViewObject()->GetViewFieldEx(2)->GetWidth(), 151);
        // The neighbouring column, which nobody resized, still has its width of 120, so the stored
        // value went to the right column.
        EXPECT_EQ(f.report->ActiveViewObject()->GetViewFieldEx(1)->GetWidth(), 120);

        // The store freed first: the report forgets it and goes on without one.
        delete store;
        EXPECT_EQ(f.report->FieldWidthStore(), nullptr);
        // A width is changed and the view left with no store attached, which must go through
        // without touching the freed one.
        f.report->ActiveViewObject()->GetViewFieldEx(2)->SetWidth(99);
        f.Show(rvwDefault);
    }
}

// A listener object that writes its name into a shared log.
struct Listener {
    std::string name;
    // Not owned. Several listeners write into the same log, which is how their order relative to
    // each other becomes visible.
    std::vector<std::string>* log;
    // Run after the entry is written, so a listener that unregisters itself here still leaves the
    // line for the notice it is being told.
    std::function<void()> whileTold;
    void Changed(TZivCustomReportView*, TRvChangeEvent event) {
        log->push_back(name + ":" + std::to_string(static_cast<int>(event)));
        if (whileTold) {
            whileTold();
        }
    }
    // Each call makes a new value bound to this object. Unregistering works with such a fresh
    // value, so methods are matched by what they are bound to. The listener must stay at its
    // address for as long as it is registered.
    TRVNotifyEvent Method() { return TRVNotifyEvent::Of<&Listener::Changed>(this); }
};

TEST(ReportViewControlTest, ViewSelectIsToldToOnViewSelectFirstThenToListenersLastRegisteredFirst) {
    ReadingsReportForm f;
    f.Load(10);
    f.Show(rvwDefault);
    std::vector<std::string> log;
    // Registered in the order of their names and told in the reverse order, so each expected log
    // has "second" before "first".
    Listener first{"first", &log, {}};
    Listener second{"second", &log, {}};
    f.report->RegisterChangeNotification(first.Method());
    f.report->RegisterChangeNotification(second.Method());
    f.report->OnViewSelect = [&](fw::Object* sender) {
        EXPECT_EQ(sender, f.report);
        log.push_back("OnViewSelect");
    };
    const std::string select = std::to_string(static_cast<int>(TRvChangeEvent::rvViewSelect));

    // The switch sends rvViewSelect, and its number is the suffix of each listener's entry, while
    // the event handler writes a bare name.
    f.report->SetActiveView(ViewNames[rvwUser]);
    EXPECT_EQ(log, (std::vector<std::string>{"OnViewSelect", "second:" + select, "first:" + select}));

    // Other notices do not reach OnViewSelect.
    log.clear();
    f.report->DoChangeNotification(TRvChangeEvent::rvViewCreate);
    EXPECT_EQ(log, (std::vector<std::string>{"second:0", "first:0"}));

    // A listener that unregisters itself and the other one while it is told: the other is not told.
    log.clear();
    // The list of listeners shrinks while the report is walking through it. "first" is still
    // waiting at that moment, so the walk has to notice that it has gone and not call it from an
    // older copy.
    second.whileTold = [&] {
        f.report->UnRegisterChangeNotification(second.Method());
        f.report->UnRegisterChangeNotification(first.Method());
    };
    f.report->DoChangeNotification(TRvChangeEvent::rvViewCreate);
    EXPECT_EQ(log, (std::vector<std::string>{"second:0"}));
    log.clear();
    f.report->DoChangeNotification(TRvChangeEvent::rvViewCreate);
    // Both were really removed, not merely passed over in the round in which they unregistered.
    EXPECT_TRUE(log.empty());
}

TEST(ReportViewControlTest, AViewNamedWhileTheFormLoadsIsShownOnceWhenItIsLoaded) {
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 600, 400);
    // Between BeginLoading and EndLoading the report may only take note of the view's name;
    // showing it waits until fields, views and handlers are all in place.
    form.BeginLoading();
    fw::Create<TZivController>(&form);
    auto* report = fw::Create<TZivDataReportView>(&form);
    report->SetParent(&form);
    report->SetAlign(fw::Align::alClient);
    BuildReadingsSchema(*report);
    report->SetActiveView(ViewNames[rvwLocation]);
    // Counting starts after the name was set, so what is counted is the one selection made by
    // EndLoading.
    int viewSelects = 0;
    report->OnViewSelect = [&](fw::Object*) { ++viewSelects; };
    std::vector<std::string> log;
    Listener listener{"listener", &log, {}};
    report->RegisterChangeNotification(listener.Method());
    form.EndLoading();

    EXPECT_EQ(viewSelects, 1);
    EXPECT_EQ(log,
              std::vector<std::string>{"listener:" + std::to_string(static_cast<int>(TRvChangeEvent::rvViewSelect))});
    EXPECT_EQ(report->ActiveView(), ViewNames[rvwLocation]);
    // The index has to follow the same view as the control, or lines and columns would come from
    // different views.
    EXPECT_EQ(report->ActiveIndexerView(), ViewNames[rvwLocation]);
    EXPECT_EQ(report->Header().Sections().GetCount(), report->ActiveViewObject()->ViewFieldCount());
    // The listener is declared after the form and so is destroyed before it. Unregistering keeps a
    // notice sent while the form goes down from reaching a dead object.
    report->UnRegisterChangeNotification(listener.Method());
}

TEST(ReportViewControlTest, UnregisteringAMethodThatIsNotRegisteredRaisesAndKeepsTheList) {
    ReadingsReportForm f;
    std::vector<std::string> log;
    Listener registered{"registered", &log, {}};
    Listener stranger{"stranger", &log, {}};
    f.report->RegisterChangeNotification(registered.Method());
    // The message is checked as well as the type, so the exception is caught by hand; ADD_FAILURE
    // covers the case in which nothing is raised.
    try {
        f.report->UnRegisterChangeNotification(stranger.Method());
        ADD_FAILURE() << "no exception";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(e.Message(), "Change notification method not found");
    }
    f.report->DoChangeNotification(TRvChangeEvent::rvViewCreate);
    // The refused call did not take out the registered method in place of the unknown one.
    EXPECT_EQ(log, (std::vector<std::string>{"registered:0"}));
    // Unregistered once, it is not found a second time.
    f.report->UnRegisterChangeNotification(registered.Method());
    EXPECT_THROW(f.report->UnRegisterChangeNotification(registered.Method()), fw::Exception);
}

TEST(ReportViewControlTest, NavigateMovesTheCurrentLineAndScrolls) {
    constexpr int32_t rows = 60;
    struct Case {
        const char* name;
        int32_t startLine; // -1: none current
        TRvCurrentPosition position;
        int32_t line; // current line afterwards
        int32_t top;  // top line afterwards, -1: not checked
    };
    using enum TRvCurrentPosition;
    // With 60 rows the last line is 59. Steps past either end leave the line alone and do not wrap
    // round, and the two scroll positions move the view without changing the current line.
    const Case cases[] = {
        {"first from none", -1, rvpMoveToFirst, 0, -1},
        {"last", 3, rvpMoveToLast, rows - 1, -1},
        {"next", 3, rvpMoveToNext, 4, -1},
        {"next on the last line does nothing", rows - 1, rvpMoveToNext, rows - 1, -1},
        {"next with none current does nothing", -1, rvpMoveToNext, -1, -1},
        {"previous", 3, rvpMoveToPrevious, 2, -1},
        {"previous on line 0 does nothing", 0, rvpMoveToPrevious, 0, -1},
        {"scroll to the bottom keeps the line", 3, rvpScrollToBottom, 3, rows - 1},
        {"scroll to the top", 3, rvpScrollToTop, 3, 0},
    };
    ReadingsReportForm f;
    f.Load(rows);
    f.Show(rvwDefault);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The qualified name selects the base class's version, which takes an untyped pointer, so
        // a null or whatever GetData returns can be passed without a cast. It resets the line for
        // each case.
        f.report->TZivCustomReportView::SetCurrentItem(c.startLine == -1 ? nullptr : f.report->GetData(c.startLine));
        ASSERT_EQ(f.List().ItemIndex(), c.startLine);
        f.report->Navigate(c.position);
        EXPECT_EQ(f.List().ItemIndex(), c.line);
        EXPECT_EQ(f.report->GetCurrentItem(), c.line == -1 ? nullptr : f.report->GetData(c.line));
        if (c.top != -1) {
            // The list cannot scroll past its last page.
            EXPECT_EQ(f.List().TopIndex(), std::min(c.top, rows - f.List().VisibleRows()));
        }
    }
}

TEST(ReportViewControlTest, NavigateOnAnEmptyReportOrWithoutAViewDoesNothing) {
    ReadingsReportForm f;
    f.Show(rvwDefault);
    // The order matters: the first pass needs the report without rows, and the second then loads
    // five and takes the view away.
    for (const bool withView : {true, false}) {
        SCOPED_TRACE(withView ? "empty report" : "no view");
        if (!withView) {
            f.Load(5);
            f.report->SetActiveView("");
        }
        // Goes through the positions by number, from 0 up to rvpScrollToBottom, so a position
        // numbered after that one would not be covered.
        for (int p = 0; p <= static_cast<int>(TRvCurrentPosition::rvpScrollToBottom); ++p) {
            f.report->Navigate(static_cast<TRvCurrentPosition>(p));
            EXPECT_EQ(f.List().ItemIndex(), -1);
            EXPECT_EQ(f.report->GetCurrentItem(), nullptr);
        }
        EXPECT_EQ(f.report->ItemAtPos({5, 5}), nullptr);
    }
}

TEST(ReportViewControlTest, SetCurrentItemOpensTheCollapsedGroupsAboveTheRow) {
    ReadingsReportForm f;
    const std::vector<TZivDataRvItem*> rows = f.Load(30);
    f.Show(rvwProduct);
    // The index is the row's place in loading order, not its line in the grouped view.
    TZivDataRvItem* row = rows[17];
    ASSERT_EQ(f.report->GetOffsetOfData(row), -1); // its group is collapsed
    const int32_t linesBefore = f.report->GetLines();

    f.report->SetCurrentItem(row);
    EXPECT_EQ(f.report->GetCurrentItem(), row);
    const int32_t line = f.report->GetOffsetOfData(row);
    EXPECT_NE(line, -1);
    EXPECT_EQ(f.List().ItemIndex(), line);
    // Opening the groups adds lines, so the list's item count has to be brought up to date before
    // the new line can be selected in it.
    EXPECT_GT(f.report->GetLines(), linesBefore);
    EXPECT_EQ(f.List().NumItems(), f.report->GetLines());
    EXPECT_TRUE(f.report->GetIsGrouped());
    // The current line is a row and not a group heading, so there is no current group.
    EXPECT_EQ(f.report->GetCurrentGroup(), nullptr);
}

TEST(ReportViewControlTest, OpeningAllGroupsKeepsTheCurrentRowAndClosingThemLeavesNoCurrentLine) {
    ReadingsReportForm f;
    const std::vector<TZivDataRvItem*> rows = f.Load(30);
    f.Show(rvwLocation);
    f.report->ExpandAll(true);
    TZivDataRvItem* row = rows[5];
    f.report->SetCurrentItem(row);
    const int32_t line = f.List().ItemIndex();
    ASSERT_NE(line, -1);

    // The groups are already open, so this second call must leave both line and row as they were.
    f.report->ExpandAll(true);
    EXPECT_EQ(f.List().ItemIndex(), line);
    EXPECT_EQ(f.report->GetCurrentItem(), row);

    f.report->ExpandAll(false);
    EXPECT_EQ(f.List().NumItems(), f.report->GetLines());
    // The row is hidden once its group closes. The selection does not pass to the group's heading;
    // it is dropped.
    EXPECT_EQ(f.List().ItemIndex(), -1);
    EXPECT_EQ(f.report->GetCurrentItem(), nullptr);
}

TEST(ReportViewControlTest, SetCurrentItemWithARowNotInTheReportLeavesNoCurrentLine) {
    ReadingsReportForm f;
    f.Load(10);
    f.Show(rvwDefault);
    // Belongs to no report, so looking for it among the rows must come up empty.
    TZivDataRvItem stranger(nullptr, nullptr, true);
    // Only its address is used, as a pointer that is not a row at all; the lookup must get by
    // without treating it as one.
    int notARow = 0;
    struct Case {
        const char* name;
        void* data;
    };
    const Case cases[] = {{"a temporary row", &stranger}, {"some other pointer", &notARow}, {"none", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.report->TZivCustomReportView::SetCurrentItem(f.report->GetData(4));
        ASSERT_EQ(f.List().ItemIndex(), 4);
        f.report->TZivCustomReportView::SetCurrentItem(c.data);
        EXPECT_EQ(f.List().ItemIndex(), -1);
        EXPECT_EQ(f.report->GetCurrentItem(), nullptr);
        EXPECT_EQ(f.List().NumItems(), 10);
    }
}

TEST(ReportViewControlTest, GotoNearestMakesTheLineWhereTheRowWouldStandCurrent) {
    ReadingsReportForm f;
    f.Load(30);
    f.Show(rvwDefault);
    struct Case {
        const char* name;
        fw::TDateTime date;
        int32_t line;
    };
    // Seeded dates fall on whole minutes, some shared by several rows: a second after line 12's date comes
    // after every row of that date and before every later one.
    const fw::TDateTime middle = static_cast<TZivDataRvItem*>(f.report->GetData(12))->GetAsDateTime(fldDate);
    int32_t notLater = 0;
    for (int32_t line = 0; line < f.report->GetLines(); ++line) {
        notLater += static_cast<TZivDataRvItem*>(f.report->GetData(line))->GetAsDateTime(fldDate) <= middle;
    }
    const Case cases[] = {
        {"before every row", 1000, 0},
        {"after every row", 90000, 29},
        {"a second after line 12", middle + 1.0 / 86400.0, notLater},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A temporary row tied to the report but not counted among its lines. It only carries the
        // values to compare, and it goes at the end of each round.
        TZivDataRvItem probe(f.report, nullptr, true);
        SetReading(probe, ReadingAt(c.date));
        f.report->GotoNearest(&probe);
        EXPECT_EQ(f.List().ItemIndex(), c.line);
    }
    // Without a row to look for, the current line is cleared and not left at the last hit.
    f.report->GotoNearest(nullptr);
    EXPECT_EQ(f.List().ItemIndex(), -1);
    EXPECT_EQ(f.report->IsEmpty(), false);
}

TEST(ReportViewControlTest, TypedKeysMoveToTheNearestRowOfTheSortedTextColumn) {
    ReadingsReportForm f;
    f.Load(40);
    f.Show(rvwDefault);
    f.report->SetKeySearch(true);
    // The three keys make one search however slowly a loaded machine hands them over (the sanitizers under a
    // full test run have taken more than the second a user gets between keys).
    f.report->SetKeyTimeout(60000);
    // The search compares with the column sorted by, so the products have to be in order before
    // any key is typed.
    f.report->SetSortColumn(1); // product
    const auto productAt = [&](int32_t line) {
        return static_cast<TZivDataRvItem*>(f.report->GetData(line))->GetAsString(fldProduct);
    };
    // The first line whose product is not before the text, letter case ignored.
    const auto nearest = [&](const std::string& text) {
        for (int32_t line = 0; line < f.report->GetLines(); ++line) {
            if (CompareTextNoCase(productAt(line).c_str(), text.c_str()) >= 0) {
                return line;
            }
        }
        // When every product comes before the text, the last line is the nearest.
        return f.report->GetLines() - 1;
    };
    QWidget* list = ReadingsReportForm::WidgetOf(f.List());
    f.List().SetFocus();
    fw::ProcessMessages();
    QTest::keyClicks(list, "SAL");
    fw::ProcessMessages();
    EXPECT_EQ(f.report->SearchString(), "SAL");
    // Typed in capitals but looked up here in small letters, which shows that letter case plays no
    // part.
    EXPECT_EQ(f.List().ItemIndex(), nearest("sal"));
    // Names the product outright, so that the helper above and the report cannot agree on a wrong
    // line.
    EXPECT_EQ(productAt(f.List().ItemIndex()), "Salmon");
}

TEST(ReportViewControlTest, SortColumnAndDirectionResortTheRows) {
    ReadingsReportForm f;
    f.Load(40);
    f.Show(rvwDefault);
    const auto temperatureAt = [&](int32_t line) {
        return static_cast<TZivDataRvItem*>(f.report->GetData(line))->GetAsFloat(fldTemperature);
    };
    const auto inOrder = [&](bool descending) {
        for (int32_t line = 1; line < f.report->GetLines(); ++line) {
            // Only a strict break of the order fails, so rows with equal temperatures may stand in
            // either order.
            if (descending ? temperatureAt(line - 1) < temperatureAt(line)
                           : temperatureAt(line - 1) > temperatureAt(line)) {
                return false;
            }
        }
        return true;
    };
    f.report->SetSortColumn(4); // temperature
    EXPECT_EQ(f.report->SortColumn(), 4);
    EXPECT_FALSE(f.report->SortDescending());
    // The internal value is the column number plus one, with a minus sign for descending: column 4
    // gives 5 or -5. The added one is needed for column 0, which could not carry a sign and so
    // becomes 1 or -1.
    EXPECT_EQ(f.report->InternalSortColumn(), 5);
    EXPECT_TRUE(inOrder(false));
    f.report->SetSortDescending(true);
    EXPECT_EQ(f.report->InternalSortColumn(), -5);
    EXPECT_TRUE(inOrder(true));
    // A new column keeps the direction.
    f.report->SetSortColumn(0);
    EXPECT_EQ(f.report->InternalSortColumn(), -1);
    f.report->SetSortDescending(false);
    EXPECT_EQ(f.report->InternalSortColumn(), 1);
}

TEST(ReportViewControlTest, EnumerateSelectedWithoutMultiSelectIsRefusedEvenWithItsEvent) {
    ReadingsReportForm f;
    f.Load(5);
    f.Show(rvwDefault);
    f.report->SetMultiSelect(false);
    int calls = 0;
    f.report->OnEnumerate = [&](fw::Object*, TZivDataRvItem*, bool&, void*) { ++calls; };
    EXPECT_THROW(f.report->EnumerateSelected(nullptr), ENotMultiSelect);
    // The first argument limits the walk to selected rows, and that is what needs multi-select.
    // With false below, the same call reaches all five rows.
    EXPECT_THROW(f.report->EnumerateEx(true, false, nullptr, nullptr), ENotMultiSelect);
    // The refusal comes before any row is handed over, so the handler has not been called even
    // once.
    EXPECT_EQ(calls, 0);
    f.report->EnumerateEx(false, false, nullptr, nullptr);
    EXPECT_EQ(calls, 5);
}

// ---- the plain report view: rows are pointers, values come from events ----------------------------------

class PlainReportTest : public ::testing::Test {
protected:
    PlainReportTest() {
        // Created without an owner, so the unique_ptr alone frees it. There is no form here and no
        // controller is set.
        report.reset(fw::Create<TZivReportView>(nullptr));
        for (const char* name : {"fA", "fB", "fC"}) {
            report->Fields().Add()->SetName(name);
        }
        TZivRVView* view = report->Views().Add();
        view->SetName("vAll");
        for (const char* name : {"fA", "fB", "fC"}) {
            view->ViewFields().Add()->SetFieldName(name);
        }
        // The rows are the addresses of the fixture's own integers, so handlers can cast the data
        // pointer back to int and read 10, 20 or 30.
        for (int& row : rows) {
            report->AddData(&row);
        }
        // Comes last, when the fields, the view and the rows it shows all exist.
        report->SetActiveView("vAll");
    }

    std::unique_ptr<TZivReportView> report;
    int rows[3] = {10, 20, 30};
};

TEST_F(PlainReportTest, CellsWithoutTheirEventShowTheFieldIndexInBrackets) {
    EXPECT_EQ(report->GetFieldAsString(&rows[0], 0), "[0]");
    EXPECT_EQ(report->GetFieldAsString(&rows[1], 2), "[2]");
    EXPECT_EQ(report->DoGetGroupString(1, nullptr), "[1]");

    report->OnGetFieldAsString = [](fw::Object*, void* data, int32_t fieldIndex, std::string& text) {
        text = std::to_string(*static_cast<int*>(data) + fieldIndex);
    };
    report->OnGetGroupString = [](fw::Object*, int32_t fieldIndex, TZivRvIndexGroup*, std::string& text) {
        text = "total " + std::to_string(fieldIndex);
    };
    // Row 1 holds 20 and the handler adds the field index 2, hence "22".
    EXPECT_EQ(report->GetFieldAsString(&rows[1], 2), "22");
    EXPECT_EQ(report->DoGetGroupString(1, nullptr), "total 1");

    report->OnGetFieldAsFloat = [](fw::Object*, void* data, int32_t, long double& value) {
        value = *static_cast<int*>(data);
    };
    EXPECT_EQ(report->GetFieldAsFloat(&rows[2], 0), 30.0L);
    // Neither a boolean nor a date event is assigned, so both values come from the float event: 30
    // is not zero and reads as true, and 10 becomes the date 10.0.
    EXPECT_TRUE(report->GetFieldAsBoolean(&rows[2], 0));
    EXPECT_EQ(report->GetFieldAsDateTime(&rows[0], 0), 10.0);
}

TEST_F(PlainReportTest, EnumerationNeedsItsEventAndSummariesPutTheUsersHandlerBack) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // Each way of enumerating has its own message, so the texts are compared and not just the
    // exception's type.
    const Case cases[] = {
        {"Enumerate", [&] { report->Enumerate(nullptr); }, "The OnEnum event is not assigned"},
        {"EnumerateEx", [&] { report->EnumerateEx(false, false, nullptr, nullptr); }, "OnEnumSelected not assigned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const EReportViewError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    int userCalls = 0;
    report->OnEnumerate = [&](fw::Object*, void*, bool&, void*) { ++userCalls; };
    // The handler is assigned by now, so what is refused here is the missing multi-select and no
    // longer the missing event.
    EXPECT_THROW(report->EnumerateSelected(nullptr), ENotMultiSelect);
    EXPECT_THROW(report->GetSelectionCount(), ENotMultiSelect);
    EXPECT_THROW(report->GetHaveSelection(), ENotMultiSelect);
    report->Enumerate(nullptr);
    // Three rows give three calls, so the refused summaries above neither called the user's
    // handler nor left the event changed.
    EXPECT_EQ(userCalls, 3);

    report->SetMultiSelect(true);
    EXPECT_FALSE(report->GetHaveSelection());
    EXPECT_EQ(report->GetSelectionCount(), 0);
    report->SetSelected(report->GetOffsetOfData(&rows[0]), true);
    report->SetSelected(report->GetOffsetOfData(&rows[2]), true);
    EXPECT_TRUE(report->GetHaveSelection());
    EXPECT_EQ(report->GetSelectionCount(), 2);
    report->Enumerate(nullptr);
    // Three more calls make six. Had a summary run through the user's handler, the count would be
    // higher; had it left another handler in the event, it would still be 3.
    EXPECT_EQ(userCalls, 6);
}

TEST_F(PlainReportTest, StructureViewsAndGroupsAreReachedByIndexAndName) {
    EXPECT_EQ(report->GetColumn(1)->Name(), "fB");
    EXPECT_EQ(report->GetView(0)->Name(), "vAll");
    EXPECT_FALSE(report->GetIsGrouped());
    EXPECT_EQ(report->GetGroupElement(nullptr), nullptr);
    // The view is flat, so the first row under the grand total is also the first line.
    EXPECT_EQ(report->GetGroupElement(report->GetTotalRef()), report->GetData(0));

    // Another report takes the structure: fields and views, view attributes included.
    report->GetView(0)->SetTitle("All rows");
    report->GetView(0)->SetShowFooter(true);
    report->GetView(0)->GetViewFieldEx(1)->SetWidth(77);
    std::unique_ptr<TZivReportView> copy(fw::Create<TZivReportView>(nullptr));
    // A field of its own beforehand shows that AssignStructure replaces what is there: the count
    // is 3 afterwards, not 4.
    copy->Fields().Add()->SetName("fOld");
    copy->AssignStructure(*report);
    ASSERT_EQ(copy->FieldCount(), 3);
    EXPECT_EQ(copy->GetColumn(2)->Name(), "fC");
    ASSERT_EQ(copy->Views().GetCount(), 1);
    EXPECT_EQ(copy->GetView(0)->Name(), "vAll");
    EXPECT_EQ(copy->GetView(0)->Title(), "All rows");
    EXPECT_TRUE(copy->GetView(0)->ShowFooter());
    EXPECT_EQ(copy->GetView(0)->GetViewFieldEx(1)->GetWidth(), 77);
    EXPECT_EQ(copy->ViewNameByTitle("All rows"), "vAll");

    // ReplaceView puts a copy in place of the view of that name.
    TZivRVView* other = copy->Views().Add();
    other->SetName("vOther");
    other->SetTitle("Other");
    // The view handed over belongs to the other report and stays there. The one put in place takes
    // its name and title from it, so "vAll" no longer exists here.
    report->ReplaceView("vAll", *other);
    ASSERT_EQ(report->Views().GetCount(), 1);
    EXPECT_EQ(report->GetView(0)->Name(), "vOther");
    EXPECT_EQ(report->GetView(0)->Title(), "Other");
    // The replaced view was the active one, so the report is left without an active view and does
    // not move on to the new one.
    EXPECT_EQ(report->ActiveView(), "");
}

TEST(ReportViewControlTest, LeavingTheShownViewForNoneEmptiesTheListAndKeysFindNoLine) {
    struct Case {
        const char* name;
        View view;
        bool freed; // the view is freed, else the active view is set to none
    };
    const Case cases[] = {
        {"a flat view set to none", rvwDefault, false},
        {"a grouped view set to none", rvwProduct, false},
        {"the shown flat view freed", rvwDefault, true},
        {"the shown grouped view freed", rvwProduct, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsReportForm f;
        f.Load(30);
        f.Show(c.view);
        f.report->SetCurrentItem(static_cast<TZivDataRvItem*>(f.report->GetGroupElement(f.report->GetTotalRef())));
        fw::ProcessMessages();
        if (c.freed) {
            // The view is freed directly, without telling the report first, so the report has to
            // let go of it on its own and end in the same state as when the name is set to none.
            delete f.report->ActiveViewObject();
        } else {
            f.report->SetActiveView("");
        }
        fw::ProcessMessages();
        EXPECT_EQ(f.report->ActiveView(), "");
        EXPECT_EQ(f.List().NumItems(), 0);
        EXPECT_EQ(f.List().ItemIndex(), -1);
        EXPECT_EQ(f.report->GetCurrentItem(), nullptr);
        EXPECT_EQ(f.Header().Sections().GetCount(), 0);
        EXPECT_EQ(f.report->Footer().Sections().GetCount(), 0);
        // Everything paints without the view.
        EXPECT_NE(fw::GrabWindow(f.List().Handle()), nullptr);
        // Drawing happens without a view to ask for columns, so header, footer and list must each
        // cope with having none.
        EXPECT_NE(fw::GrabWindow(f.Header().Handle()), nullptr);
        EXPECT_NE(fw::GrabWindow(f.report->Footer().Handle()), nullptr);
        // Keys and clicks find no line.
        int clicks = 0;
        f.report->OnClick = [&](fw::Object*) { ++clicks; };
        f.List().SetFocus();
        QWidget* list = ReadingsReportForm::WidgetOf(f.List());
        // With no lines, Down and End have nowhere to go; the line must stay -1 and not become 0
        // or a last line counted from nothing.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_End);
        QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, 20));
        fw::ProcessMessages();
        EXPECT_EQ(f.List().ItemIndex(), -1);
        // A click on the empty area under no line does not count as a click on the report.
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(f.report->GetCurrentItem(), nullptr);
    }
}

TEST(ReportViewGlyphsTest, TwoArrowsOnATransparentGroundAndACheckeredGridPattern) {
    fw::ImageList& glyphs = ReportSortGlyphs();
    ASSERT_EQ(glyphs.Count(), 2);
    // Wide enough for both arrows side by side: image 0 at the left edge and image 1 one glyph
    // width further right.
    fw::Bitmap target(glyphs.Width() * 2, glyphs.Height());
    fw::Canvas& canvas = target.GetCanvas();
    canvas.GetBrush().SetColor(fw::clWhite);
    canvas.FillRect({0, 0, target.Width(), target.Height()});
    glyphs.Draw(canvas, 0, 0, 0);
    glyphs.Draw(canvas, glyphs.Width(), 0, 1);
    // A pixel counts as drawn when it differs from the white ground, so this tells the arrow's
    // shape and says nothing about its colour.
    const auto drawn = [&](int x, int y) { return target.Pixel(x, y) != fw::clWhite; };
    // Ascending: the tip on top. Descending: the tip at the bottom. Corners stay transparent.
    EXPECT_TRUE(drawn(3, 2));
    EXPECT_FALSE(drawn(0, 2));
    // The upward arrow is wide at row 5 and narrow at row 2, so the left edge is touched only at
    // row 5. The downward arrow is its mirror image and touches it only at row 2.
    EXPECT_TRUE(drawn(0, 5));
    EXPECT_TRUE(drawn(glyphs.Width() + 0, 2));
    EXPECT_FALSE(drawn(glyphs.Width() + 0, 5));
    EXPECT_TRUE(drawn(glyphs.Width() + 3, 5));
    EXPECT_FALSE(drawn(0, 0));
    EXPECT_FALSE(drawn(glyphs.Width() + 7, 7));

    const fw::Bitmap& pattern = ReportGridPattern();
    ASSERT_FALSE(pattern.Empty());
    EXPECT_NE(pattern.Pixel(0, 0), pattern.Pixel(1, 0));
    EXPECT_NE(pattern.Pixel(0, 0), pattern.Pixel(0, 1));
    // Side neighbours differ and diagonal ones match, which together make a checkerboard; plain
    // stripes would fail one of the two checks above.
    EXPECT_EQ(pattern.Pixel(0, 0), pattern.Pixel(1, 1));
}

} // namespace
} // namespace kx::widgets::readings
