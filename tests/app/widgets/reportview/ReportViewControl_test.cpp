// The report view control on the readings window's form: its children, the current row kept by row across
// index changes, update batching with one busy signal, notices, navigation and enumeration.
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <gtest/gtest.h>

namespace kx::widgets::readings {
namespace {

TEST(ReportViewControlTest, TheReadingsReportShowsItsRowsAsLines) {
    ReadingsReportForm f;
    const std::vector<TZivDataRvItem*> rows = f.Load(50);
    f.Show(rvwDefault);
    EXPECT_EQ(f.List().NumItems(), 50);
    f.Show(rvwProduct);
    EXPECT_EQ(f.List().NumItems(), f.report->GetLines());
    EXPECT_TRUE(f.report->GetIsGroup(0));
}

} // namespace
} // namespace kx::widgets::readings
