// The hover hint over a cut-off cell, driven by the controller's timer pool on a replaced clock: shown only
// after the pointer rests more than 100 ms, at most 1023 characters, centred on the pointer, hidden after
// 3000 ms and not shown again until the pointer moves; never over a cell that shows its whole text, while
// the report updates, or while hints are off.
#include "app/widgets/base/ZivTimerPool.h"
#include "framework/Cursors.h"
#include "framework/HintWindow.h"
#include "framework/SystemMetrics.h"
#include "platform/Clock.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kx::widgets::readings {
namespace {

// The default view's corrective-action column (the last one) and the product column.
constexpr int kActionColumn = 6;
constexpr int kProductColumn = 1;

std::string LongText() {
    std::string text;
    while (text.size() < 2000) {
        text += "cooled and checked again ";
    }
    return text;
}

class RvHoverHintTest : public ::testing::Test {
protected:
    RvHoverHintTest() : clock(100000), installed(clock) {
        f.Load(10);
        f.Show(rvwDefault);
        // The row on the first line gets a text far wider than its column, and a short product.
        auto* first = static_cast<TZivDataRvItem*>(f.report->GetDataAtLine(0));
        first->SetAsString(fldCorrectiveAction, LongText());
        first->SetAsString(fldProduct, "Salmon");
        fw::ProcessMessages();
        EXPECT_EQ(f.report->GetDataAtLine(0), first);
    }
    ~RvHoverHintTest() override {
        fw::SetShowHint(true);
        TZivCustomReportView::SetShowTruncTextHint(true);
    }

    // The middle of a column's cell on the first line, in list coordinates.
    fw::Point CellPoint(int column) {
        int32_t x = 0;
        for (int i = 0; i < column; ++i) {
            x += f.Header().GetSection(i)->Width();
        }
        return {x + 30, 8};
    }
    void MoveTo(fw::Point p) {
        QTest::mouseMove(ReadingsReportForm::WidgetOf(f.List()), QPoint(p.X, p.Y));
        fw::SetCursorPosForTests(f.List().ClientToScreen(p));
        fw::ProcessMessages();
    }
    // Lets Milliseconds pass in steps of the hover timer's interval, running the pool's firing pass each time.
    void Rest(uint32_t milliseconds) {
        for (uint32_t passed = 0; passed < milliseconds; passed += TZivCustomReportView::kHoverInterval) {
            clock.Advance(TZivCustomReportView::kHoverInterval);
            f.controller->TimerPool().DoTriggerNotification();
            fw::ProcessMessages();
        }
    }
    bool Showing() const { return f.report->HintWindow().HintShowing(); }

    platform::FakeClock clock;
    platform::ScopedClock installed;
    ReadingsReportForm f;
};

TEST_F(RvHoverHintTest, TheReportRunsItsHoverTimerOnTheControllersPool) {
    ASSERT_NE(f.report->HoverTimerHandle(), -1);
    EXPECT_EQ(f.controller->TimerPool().GetTriggerInterval(f.report->HoverTimerHandle()),
              TZivCustomReportView::kHoverInterval);
}

TEST_F(RvHoverHintTest, AHintShowsTheCutOffTextCentredOnThePointerAfterARestAndGoesAfterThreeSeconds) {
    const fw::Point p = CellPoint(kActionColumn);
    MoveTo(p);
    // The pointer moved just now: the first look finds it resting for less than 100 ms.
    f.report->HoverTimerEvent(nullptr, f.report->HoverTimerHandle(), 250, 100);
    EXPECT_FALSE(Showing());
    Rest(250);
    ASSERT_TRUE(Showing());
    const std::string& text = f.report->HintWindow().HintText();
    EXPECT_EQ(text.size(), TZivCustomReportView::kMaxHintChars);
    EXPECT_EQ(text, LongText().substr(0, TZivCustomReportView::kMaxHintChars));
    const fw::Rect r = f.report->HintWindow().HintRect();
    const fw::Point screen = f.List().ClientToScreen(f.report->LastMousePos());
    EXPECT_LE(std::abs((r.Left + r.Right) / 2 - screen.X), 1);
    EXPECT_EQ(r.Bottom, screen.Y + 2);
    EXPECT_LE(r.Width(), fw::GetSystemMetrics(fw::SM_CXSCREEN) + 20);

    Rest(2750);
    EXPECT_TRUE(Showing()) << "3000 ms have not yet passed";
    Rest(250);
    EXPECT_FALSE(Showing());
    EXPECT_TRUE(f.report->HintSuppressed());
    Rest(1000);
    EXPECT_FALSE(Showing()) << "not again until the pointer moves";

    MoveTo({p.X + 5, p.Y + 2});
    EXPECT_FALSE(f.report->HintSuppressed());
    Rest(250);
    EXPECT_TRUE(Showing());
}

struct NoHintCase {
    const char* name;
    int column;
    std::function<void(ReadingsReportForm&)> before;
};

void PrintTo(const NoHintCase& c, std::ostream* os) {
    *os << c.name;
}

class RvNoHintTest : public RvHoverHintTest, public ::testing::WithParamInterface<NoHintCase> {};

TEST_P(RvNoHintTest, NoHintShows) {
    if (GetParam().before) {
        GetParam().before(f);
    }
    MoveTo(CellPoint(GetParam().column));
    Rest(1000);
    EXPECT_FALSE(Showing());
    if (f.report->LockUpdate()) {
        f.report->EndUpdate();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RvNoHintTest,
                         ::testing::Values(NoHintCase{"OverACellShowingItsWholeText", kProductColumn, nullptr},
                                           NoHintCase{"WhileTheReportUpdates", kActionColumn,
                                                      [](ReadingsReportForm& f) { f.report->BeginUpdate(); }},
                                           NoHintCase{"WhileTheApplicationShowsNoHints", kActionColumn,
                                                      [](ReadingsReportForm&) { fw::SetShowHint(false); }},
                                           NoHintCase{"WhileTruncatedTextHintsAreOff", kActionColumn,
                                                      [](ReadingsReportForm&) {
                                                          TZivCustomReportView::SetShowTruncTextHint(false);
                                                      }}),
                         [](const ::testing::TestParamInfo<NoHintCase>& info) { return std::string(info.param.name); });

TEST_F(RvHoverHintTest, AHintIsHiddenWhenTheRowsGoAway) {
    MoveTo(CellPoint(kActionColumn));
    Rest(500);
    ASSERT_TRUE(Showing());
    f.report->Items().Clear();
    Rest(500);
    EXPECT_FALSE(Showing());
}

} // namespace
} // namespace kx::widgets::readings
