// The list colour of the options across grouped and plain views: a grouped view shows the group colour
// around its lines, and a plain view shown after it goes back to the list colour.
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <gtest/gtest.h>

namespace kx::widgets::readings {
namespace {

TEST(RvOptionsTest, APlainViewAfterAGroupedOneShowsTheListColourAgain) {
    ReadingsReportForm f;
    f.Load(20);
    f.report->Options().SetListColor(fw::clWindow);
    f.Show(rvwProduct);
    EXPECT_EQ(f.List().GetColor(), f.report->GroupColor());
    EXPECT_EQ(f.report->Options().ListColor(), fw::clWindow);
    f.Show(rvwDefault);
    EXPECT_EQ(f.List().GetColor(), fw::clWindow);
    EXPECT_EQ(f.report->Options().ListColor(), fw::clWindow);
}

} // namespace
} // namespace kx::widgets::readings
