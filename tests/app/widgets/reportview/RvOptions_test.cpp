// The report view's option block on the readings window's form: each property reaches the child control it
// stands for, the number of header lines is at least 1, the selection colours are copied, a row height
// gives way to the measured one while the height is automatic, and one block copies another whole.
#include "app/widgets/base/ZivColors.h"
#include "framework/Bitmap.h"
#include "framework/Exception.h"
#include "framework/Messages.h"
#include "framework/Windows.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"
#include "tests/support/PixelCompare.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace kx::widgets::readings {
namespace {

TEST(RvOptionsTest, PropertiesReadAndWriteTheChildControls) {
    ReadingsReportForm f;
    TZivRVOptions& options = f.report->Options();
    // What the report view and the readings window set up.
    EXPECT_EQ(options.HeaderDrawingStyle(), TZivBHDrawingStyle::bhsEtched);
    EXPECT_EQ(options.FooterDrawingStyle(), TZivBHDrawingStyle::bhsEtched);
    EXPECT_EQ(options.HeaderLines(), 1);
    EXPECT_FALSE(options.HeaderWordWrap());
    EXPECT_EQ(options.HeaderTextMargin(), 1);
    EXPECT_EQ(options.FooterTextMargin(), 1);
    EXPECT_TRUE(options.ListAutoRowHeight());
    EXPECT_EQ(options.ListBorderStyle(), fw::BorderStyle::bsSingle);
    EXPECT_EQ(options.WheelDelta(), 3);

    options.SetHeaderDrawingStyle(TZivBHDrawingStyle::bhsFlat);
    options.SetFooterDrawingStyle(TZivBHDrawingStyle::bhsThin);
    options.SetHeaderWordWrap(true);
    options.SetHeaderTextMargin(4);
    options.SetFooterTextMargin(5);
    options.SetListBorderStyle(fw::BorderStyle::bsNone);
    options.SetListColor(fw::clYellow);
    options.SetWheelDelta(7);
    EXPECT_EQ(f.Header().DrawingStyle(), TZivBHDrawingStyle::bhsFlat);
    EXPECT_EQ(f.Footer().DrawingStyle(), TZivBHDrawingStyle::bhsThin);
    EXPECT_TRUE(f.Header().WordWrap());
    EXPECT_EQ(f.Header().TextMargin(), 4);
    EXPECT_EQ(f.Footer().TextMargin(), 5);
    EXPECT_EQ(f.List().GetBorderStyle(), fw::BorderStyle::bsNone);
    EXPECT_EQ(f.List().GetColor(), fw::clYellow);
    EXPECT_EQ(f.List().WheelDelta(), 7);
    EXPECT_EQ(options.ListColor(), fw::clYellow);
}

// The header's drawing style and text margin also decide where the list's cells end (a cell is one pixel
// narrower unless the header is flat, and stops the margin short of its section's edge): a change shows in the
// list at once, just as a full repaint would draw it.
TEST(RvOptionsTest, HeaderLookChangesRedrawTheListsCells) {
    ReadingsReportForm f;
    f.Load(20);
    f.report->SetGridLines(TZivRVGridLines::glVertical);
    f.Show(rvwDefault);
    TZivRVOptions& options = f.report->Options();
    const auto same = kx::test::SameBitmaps;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a flat header", [&options] { options.SetHeaderDrawingStyle(TZivBHDrawingStyle::bhsFlat); }},
        {"back to an etched header", [&options] { options.SetHeaderDrawingStyle(TZivBHDrawingStyle::bhsEtched); }},
        {"a wider header text margin", [&options] { options.SetHeaderTextMargin(4); }},
        {"a narrower header text margin", [&options] { options.SetHeaderTextMargin(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<fw::Bitmap> before = fw::GrabWindow(f.List().Handle());
        c.change();
        fw::ProcessMessages();
        const std::unique_ptr<fw::Bitmap> changed = fw::GrabWindow(f.List().Handle());
        f.List().Invalidate();
        const std::unique_ptr<fw::Bitmap> repainted = fw::GrabWindow(f.List().Handle());
        EXPECT_FALSE(same(*before, *repainted));
        EXPECT_TRUE(same(*changed, *repainted));
    }
}

TEST(RvOptionsTest, HeaderLinesAreAtLeastOne) {
    ReadingsReportForm f;
    TZivRVOptions& options = f.report->Options();
    struct Case {
        const char* name;
        int32_t value;
        int32_t read;
    };
    const Case cases[] = {{"two", 2, 2}, {"zero", 0, 1}, {"negative", -1, 1}, {"very negative", -2147483647, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.SetHeaderLines(c.value);
        EXPECT_EQ(options.HeaderLines(), c.read);
    }
}

TEST(RvOptionsTest, TheHeaderIsAsHighAsItsLinesOfRows) {
    ReadingsReportForm f;
    f.Show(rvwDefault);
    TZivRVOptions& options = f.report->Options();
    options.SetListAutoRowHeight(false);
    options.SetListRowHeight(18);
    struct Case {
        const char* name;
        int32_t lines;
        int height;
    };
    const Case cases[] = {{"two lines", 2, 38}, {"zero lines count as one", 0, 20}, {"three lines", 3, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        options.SetHeaderLines(c.lines);
        fw::ProcessMessages();
        EXPECT_EQ(f.report->HeaderPanel().Height(), c.height);
        EXPECT_EQ(f.Header().Height(), c.height);
    }
}

// Lines set before the report has its windows (as a form sets them up) size the header once it shows.
TEST(RvOptionsTest, HeaderLinesSetBeforeTheWindowsExistSizeTheHeaderWhenItShows) {
    ReadingsReportForm f;
    TZivRVOptions& options = f.report->Options();
    options.SetListAutoRowHeight(false);
    options.SetListRowHeight(18);
    options.SetHeaderLines(2);
    f.Show(rvwDefault);
    EXPECT_EQ(f.report->HeaderPanel().Height(), 38);
    EXPECT_EQ(f.Header().Height(), 38);
}

TEST(RvOptionsTest, TheSelectionColoursAreCopiedIntoTheListsOwnPair) {
    ReadingsReportForm f;
    TZivColors& own = f.List().SelectColor();
    auto source = std::make_unique<TZivColors>(fw::clBlack, fw::clWhite);
    source->SetBackColor(fw::clNavy);
    source->SetTextColor(fw::clYellow);
    f.report->Options().SetListSelectColor(*source);
    source.reset();
    EXPECT_EQ(&f.report->Options().ListSelectColor(), &own);
    EXPECT_EQ(own.BackColor(), fw::clNavy);
    EXPECT_EQ(own.TextColor(), fw::clYellow);
    // The list's own pair handed back to itself stays as it is.
    f.report->Options().SetListSelectColor(own);
    EXPECT_EQ(own.BackColor(), fw::clNavy);
}

TEST(RvOptionsTest, ARowHeightGivesWayToTheMeasuredOneWhileTheHeightIsAutomatic) {
    ReadingsReportForm f;
    f.Load(5);
    f.Show(rvwDefault);
    TZivRVOptions& options = f.report->Options();
    // The 16 pixels the readings window asks for went when the list measured its font.
    ASSERT_TRUE(options.ListAutoRowHeight());
    const int32_t measured = options.ListRowHeight();
    ASSERT_NE(measured, 40);

    options.SetListRowHeight(40);
    EXPECT_TRUE(options.ListAutoRowHeight());
    f.List().Perform(fw::CM_FONTCHANGED, 0, 0);
    EXPECT_EQ(options.ListRowHeight(), measured);

    options.SetListAutoRowHeight(false);
    options.SetListRowHeight(40);
    f.List().Perform(fw::CM_FONTCHANGED, 0, 0);
    EXPECT_EQ(options.ListRowHeight(), 40);
    EXPECT_FALSE(options.ListAutoRowHeight());
}

TEST(RvOptionsTest, OneBlockCopiesEveryPropertyOfAnother) {
    ReadingsReportForm from;
    ReadingsReportForm to;
    TZivRVOptions& source = from.report->Options();
    source.SetHeaderDrawingStyle(TZivBHDrawingStyle::bhsDefault);
    source.SetFooterDrawingStyle(TZivBHDrawingStyle::bhsFlat);
    source.SetHeaderLines(3);
    source.SetHeaderWordWrap(true);
    source.SetHeaderTextMargin(6);
    source.SetFooterTextMargin(2);
    source.SetListAutoRowHeight(false);
    source.SetListRowHeight(23);
    source.SetListBorderStyle(fw::BorderStyle::bsNone);
    source.SetListColor(fw::clAqua);
    source.ListSelectColor().SetBackColor(fw::clMaroon);
    source.ListSelectColor().SetTextColor(fw::clLime);
    source.SetWheelDelta(9);

    to.report->SetOptions(source);
    const TZivRVOptions& copy = to.report->Options();
    EXPECT_EQ(copy.HeaderDrawingStyle(), TZivBHDrawingStyle::bhsDefault);
    EXPECT_EQ(copy.FooterDrawingStyle(), TZivBHDrawingStyle::bhsFlat);
    EXPECT_EQ(copy.HeaderLines(), 3);
    EXPECT_TRUE(copy.HeaderWordWrap());
    EXPECT_EQ(copy.HeaderTextMargin(), 6);
    EXPECT_EQ(copy.FooterTextMargin(), 2);
    EXPECT_FALSE(copy.ListAutoRowHeight());
    EXPECT_EQ(copy.ListRowHeight(), 23);
    EXPECT_EQ(copy.ListBorderStyle(), fw::BorderStyle::bsNone);
    EXPECT_EQ(copy.ListColor(), fw::clAqua);
    EXPECT_EQ(copy.ListSelectColor().BackColor(), fw::clMaroon);
    EXPECT_EQ(copy.ListSelectColor().TextColor(), fw::clLime);
    EXPECT_NE(&copy.ListSelectColor(), &source.ListSelectColor());
    EXPECT_EQ(copy.WheelDelta(), 9);

    // Anything but an option block is refused.
    TZivColors colors(fw::clBlack, fw::clWhite);
    EXPECT_THROW(to.report->Options().Assign(colors), fw::EConvertError);
}

} // namespace
} // namespace kx::widgets::readings
