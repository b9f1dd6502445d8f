// A footer switched on for the view already shown takes the view's sections and totals at once.
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <gtest/gtest.h>

namespace kx::widgets::readings {
namespace {

TEST(RvFooterShownTest, AFooterSwitchedOnForTheShownViewHasItsSections) {
    ReadingsReportForm f;
    f.Load(20);
    f.Show(rvwDefault);
    TZivRVView* view = f.report->Views().GetItem(rvwDefault);
    ASSERT_FALSE(view->ShowFooter());
    view->GetViewFieldEx(4)->SetComputeTotals(true);
    view->SetShowFooter(true);
    fw::ProcessMessages();
    ASSERT_TRUE(f.report->FooterPanel().Visible());
    ASSERT_EQ(f.Footer().GetSectionCount(), view->ViewFieldCount());
    EXPECT_FALSE(f.Footer().GetSection(4)->Caption().empty());
    EXPECT_TRUE(f.Footer().GetSection(0)->Caption().empty());
}

} // namespace
} // namespace kx::widgets::readings
