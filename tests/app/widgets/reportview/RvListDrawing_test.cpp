// The report's list on the readings window's form offscreen: group rows in the group colour with their
// expander box, text and count; selection with and without the focus; grid lines; clicks on the expander side
// of group lines; the sideways keys; the row bitmap across window sizes; very long texts; empty reports. The
// pixels are read back from grabs of the list at places computed from its row height and the header's
// sections; group texts are read from a recording canvas. One test writes pictures of the report for a person
// to look at.
#include "app/widgets/lists/ZivVirtualListBox.h"
#include "framework/Bitmap.h"
#include "framework/Cursors.h"
#include "framework/Messages.h"
#include "framework/RecordingCanvas.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::widgets::readings {
namespace {

fw::Color Rgb(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

// The protected drawing steps of the list, reached through member pointers of the list's own class.
struct ListProbe : TZivRVListBox {
    using TZivRVListBox::DrawGroupItem;
    using TZivRVListBox::DrawItem;
};

// A grab of the list, read in client coordinates (the grab includes the list's border).
class ListShot {
public:
    explicit ListShot(TZivRVListBox& list)
        : picture_(fw::GrabWindow(list.Handle())), edge_((list.Height() - list.ClientHeight()) / 2) {}
    bool Valid() const { return picture_ != nullptr; }
    fw::Color At(int x, int y) const { return picture_->Pixel(edge_ + x, edge_ + y); }
    // How many pixels of row y from x0 to x1 (excluded) differ from Color.
    int CountOtherThan(fw::Color color, int x0, int x1, int y) const {
        int count = 0;
        for (int x = x0; x < x1; ++x) {
            count += At(x, y) != color ? 1 : 0;
        }
        return count;
    }

private:
    std::unique_ptr<fw::Bitmap> picture_;
    int edge_;
};

// The report shows one header section per view field of the active view, and its header is as wide as the
// sections together: where the header or the control has not done so, it is done here as they would.
void EnsureSections(ReadingsReportForm& f) {
    TZivRVView* view = f.report->ActiveViewObject();
    ASSERT_NE(view, nullptr);
    TZivRVHeader& header = f.Header();
    if (header.GetSectionCount() != view->ViewFields().GetCount()) {
        header.Sections().Clear();
        for (int i = 0; i < view->ViewFields().GetCount(); ++i) {
            auto* section = dynamic_cast<TZivButtonHeaderSection*>(header.Sections().Add());
            section->SetWidth(view->GetViewFieldEx(i)->GetWidth());
        }
    }
    int total = 0;
    for (int i = 0; i < header.GetSectionCount(); ++i) {
        total += header.GetSection(i)->Width();
    }
    if (header.Width() < total + 4) {
        header.SetBounds(header.Left(), 0, total + 4, header.Height());
    }
    f.form.Repaint();
    fw::ProcessMessages();
}

// Left edge of a data cell (view-field position Index) as the list lays cells out.
int CellLeft(ReadingsReportForm& f, int index) {
    int left = 1;
    for (int i = 0; i < index; ++i) {
        left += f.Header().GetSection(i)->Width() - f.Header().TextMargin() + 1;
    }
    return left;
}

// Readings of product Product, Count of them.
void AddProductReadings(ReadingsReportForm& f, const std::string& product, int count) {
    ReadingGenerator generator(11);
    f.report->BeginUpdate();
    for (int i = 0; i < count; ++i) {
        Reading reading = generator.Next();
        reading.product = product;
        AddReading(*f.report, reading);
    }
    f.report->EndUpdate();
    fw::ProcessMessages();
}

// Shows a view on a fresh paint with header sections in place.
void ShowView(ReadingsReportForm& f, View view) {
    f.Show(view);
    EnsureSections(f);
    f.List().Invalidate();
    fw::ProcessMessages();
}

// A click at a client point of the list: the release is queued before the press, which tracks the mouse
// until the release comes.
void ClickList(ReadingsReportForm& f, int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* w = ReadingsReportForm::WidgetOf(f.List());
    const int edge = (f.List().Height() - f.List().ClientHeight()) / 2;
    const QPoint p(edge + x, edge + y);
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, modifiers));
    QTest::mousePress(w, Qt::LeftButton, modifiers, p);
    fw::ProcessMessages();
}

// Group lines.

TEST(RvListDrawingTest, GroupRowsTakeTheGroupColourUnlessSelectedOrRecoloured) {
    struct Case {
        const char* name;
        bool select;
        bool recolour;
        fw::Color expected;
    };
    const Case cases[] = {
        {"plain", false, false, fw::clYellow},
        {"selected", true, false, fw::clHighlight},
        {"recoloured", false, true, fw::clAqua},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsReportForm f;
        f.Load(40);
        ShowView(f, rvwProduct);
        f.report->SetExpanded(f.report->GetGroupRef(0), true);
        f.report->SetGroupColor(fw::clYellow);
        f.List().SetColor(fw::clWindow);
        if (c.select) {
            f.report->SetSelected(0, true);
        }
        if (c.recolour) {
            f.List().OnGetItemColor = [](fw::Object*, int32_t, fw::Color&, fw::Color& bg) { bg = fw::clAqua; };
        }
        f.List().Invalidate();
        fw::ProcessMessages();
        ASSERT_TRUE(f.report->GetIsGroup(0));
        ASSERT_FALSE(f.report->GetIsGroup(1));
        const int rh = f.List().RowHeight();
        const ListShot shot(f.List());
        ASSERT_TRUE(shot.Valid());
        // Far right, past any text: the row's background.
        const int x = f.List().ClientWidth() - 3;
        EXPECT_EQ(shot.At(x, rh / 2), Rgb(c.expected));
        // The data row under it keeps the list's colour (or the owner's).
        EXPECT_EQ(shot.At(x, rh + rh / 2), Rgb(c.recolour ? fw::clAqua : fw::clWindow));
    }
}

// A grouped view puts the list on the group colour; data rows stay in the list colour, and group rows and the
// grouping columns of data rows show the group colour.
TEST(RvListDrawingTest, GroupedViewsKeepDataRowsInTheListColour) {
    struct Case {
        const char* name;
        View first;
        fw::Color listColor;  // set through the options after the grouped view shows; clNone: left alone
        fw::Color groupColor; // set after the grouped view shows; clNone: left alone
        fw::Color dataRows;
        fw::Color groupRows;
    };
    const Case cases[] = {
        {"defaults", rvwProduct, fw::clNone, fw::clNone, fw::clWindow, fw::clBtnFace},
        {"after a plain view", rvwDefault, fw::clNone, fw::clNone, fw::clWindow, fw::clBtnFace},
        {"group colour changed", rvwProduct, fw::clNone, fw::clYellow, fw::clWindow, fw::clYellow},
        {"list colour changed", rvwProduct, fw::clAqua, fw::clNone, fw::clAqua, fw::clBtnFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsReportForm f;
        f.Load(40);
        ShowView(f, c.first);
        ShowView(f, rvwProduct);
        if (c.listColor != fw::clNone) {
            f.report->Options().SetListColor(c.listColor);
        }
        if (c.groupColor != fw::clNone) {
            f.report->SetGroupColor(c.groupColor);
        }
        f.report->SetExpanded(f.report->GetGroupRef(0), true);
        f.List().Invalidate();
        fw::ProcessMessages();
        ASSERT_TRUE(f.report->GetIsGroup(0));
        ASSERT_FALSE(f.report->GetIsGroup(1));
        EXPECT_EQ(f.List().RowColor(), c.dataRows);
        const int rh = f.List().RowHeight();
        const ListShot shot(f.List());
        ASSERT_TRUE(shot.Valid());
        const int x = f.List().ClientWidth() - 3;
        EXPECT_EQ(shot.At(x, rh / 2), Rgb(c.groupRows));
        EXPECT_EQ(shot.At(x, rh + rh / 2), Rgb(c.dataRows));
        // The grouping column (the first) of the data row.
        EXPECT_EQ(shot.At(4, rh + rh / 2), Rgb(c.groupRows));
    }
}

TEST(RvListDrawingTest, ExpanderShowsPlusWhenCollapsedAndMinusWhenExpanded) {
    ReadingsReportForm f;
    f.Load(40);
    ShowView(f, rvwProduct);
    ASSERT_TRUE(f.report->GetIsGroup(0));
    TZivRvIndexGroup* group = f.report->GetGroupRef(0);
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        f.report->SetExpanded(group, expanded);
        f.List().Invalidate();
        fw::ProcessMessages();
        const int rh = f.List().RowHeight();
        // The box: a square from (3, 2) (the group column is the first) with side rh - 4.
        const int side = rh - 4;
        const int left = 1 + 2;
        const int top = 2;
        const int half = side / 2;
        const ListShot shot(f.List());
        // Horizontal stroke: always there.
        EXPECT_EQ(shot.At(left + half - 2, top + half - 1), Rgb(fw::clBtnText));
        EXPECT_EQ(shot.At(left + half, top + half - 1), Rgb(fw::clBtnText));
        // Vertical stroke above and below the horizontal one: only while collapsed.
        const fw::Color above = shot.At(left + half - 1, top + half - 3);
        const fw::Color below = shot.At(left + half - 1, top + half + 1);
        EXPECT_EQ(above, Rgb(expanded ? fw::clBtnFace : fw::clBtnText));
        EXPECT_EQ(below, Rgb(expanded ? fw::clBtnFace : fw::clBtnText));
        // The push button's lit top-left edge.
        EXPECT_NE(shot.At(left, top + half), Rgb(fw::clBtnText));
    }
}

TEST(RvListDrawingTest, GroupRowTextShowsCaptionValueAndCount) {
    struct Case {
        const char* name;
        const char* caption;
        bool counts;
        const char* expected;
    };
    const Case cases[] = {
        {"caption and count", "Product", true, "Product : Milk (12)"},
        {"without count", "Product", false, "Product : Milk"},
        {"empty caption", "", true, "Milk (12)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsReportForm f;
        AddProductReadings(f, "Milk", 12);
        dynamic_cast<TZivRvField*>(f.report->GetField(fldProduct))->SetCaption(c.caption);
        ShowView(f, rvwProduct);
        f.report->SetExpanded(f.report->GetGroupRef(0), true);
        f.report->ActiveViewObject()->SetShowGroupCounts(c.counts);
        ASSERT_EQ(f.report->GetLines(), 13);
        ASSERT_TRUE(f.report->GetIsGroup(0));

        fw::RecordingCanvas canvas;
        canvas.SetFont(f.List().GetFont());
        canvas.SetBkMode(fw::TRANSPARENT);
        auto drawGroup = &ListProbe::DrawGroupItem;
        (f.List().*drawGroup)(canvas, f.report->GetData(0), 0, true, fw::Rect{0, 0, 800, f.List().RowHeight()},
                              fw::clWindowText, fw::clBtnFace, f.report->GetGroupRef(0), false);
        std::string drawn;
        for (const fw::RecordedOp& op : canvas.OpsOf(fw::RecordedOp::Kind::Text)) {
            drawn += op.Text;
        }
        EXPECT_EQ(drawn, c.expected);

        // On screen: text pixels right of the group column, none past the text.
        f.List().Invalidate();
        fw::ProcessMessages();
        const ListShot shot(f.List());
        const int rh = f.List().RowHeight();
        const int textLeft = 1 + f.Header().GetSection(0)->Width();
        int inked = 0;
        for (int y = 1; y < rh - 1; ++y) {
            inked += shot.CountOtherThan(Rgb(f.report->GroupColor()), textLeft, textLeft + 60, y);
        }
        EXPECT_GT(inked, 0);
    }
}

TEST(RvListDrawingTest, GridLinesFallOnTheRowsLastPixelsAndTheCellsRightEdges) {
    struct Case {
        const char* name;
        TZivRVGridLines lines;
        bool horizontal;
        bool vertical;
    };
    const Case cases[] = {
        {"none", TZivRVGridLines::glNone, false, false},
        {"vertical", TZivRVGridLines::glVertical, false, true},
        {"horizontal", TZivRVGridLines::glHorizontal, true, false},
        {"both", TZivRVGridLines::glBoth, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsReportForm f;
        f.Load(40);
        ShowView(f, rvwProduct);
        f.report->SetExpanded(f.report->GetGroupRef(0), true);
        // Backgrounds no pattern of grey, black or white matches.
        f.report->SetGroupColor(fw::clYellow);
        f.List().SetColor(fw::clAqua);
        f.report->SetGridLines(c.lines);
        EXPECT_EQ(f.List().GridLines(), c.lines);
        fw::ProcessMessages();
        const int rh = f.List().RowHeight();
        const ListShot shot(f.List());
        const int width = f.List().ClientWidth();
        const fw::Color yellow = Rgb(fw::clYellow);
        const fw::Color aqua = Rgb(fw::clAqua);

        // The second group's row (clear of the focus rectangle): its line one pixel above its last pixel
        // row, past its text.
        const int groupLine = 1 + f.report->Count(f.report->GetGroupRef(0));
        ASSERT_TRUE(f.report->GetIsGroup(groupLine));
        ASSERT_LT(groupLine, f.List().VisibleRows());
        const int groupTop = groupLine * rh;
        const int groupX0 = width / 2;
        EXPECT_EQ(shot.CountOtherThan(yellow, groupX0, width - 1, groupTop + rh - 2) > 0, c.horizontal);
        EXPECT_EQ(shot.CountOtherThan(yellow, groupX0, width - 1, groupTop + rh - 1), 0);
        EXPECT_EQ(shot.CountOtherThan(yellow, groupX0, width - 1, groupTop + rh - 3), 0);

        // Data row (line 2): its last pixel row.
        ASSERT_FALSE(f.report->GetIsGroup(2));
        const int top = 2 * rh;
        const int lastColumnRight = CellLeft(f, f.Header().GetSectionCount());
        EXPECT_EQ(shot.CountOtherThan(aqua, lastColumnRight + 2, width - 1, top + rh - 1) > 0, c.horizontal);
        EXPECT_EQ(shot.CountOtherThan(aqua, lastColumnRight + 2, width - 1, top + rh - 2), 0);

        // Vertical line of the second column (the first is the grouping column): two pixels left of its
        // right edge, drawn one pixel narrower than the section (etched header).
        const int cellRight = CellLeft(f, 1) + f.Header().GetSection(1)->Width() - f.Header().TextMargin() - 1;
        int dotted = 0;
        for (int y = top; y < top + rh - 1; ++y) {
            dotted += shot.At(cellRight - 2, y) != aqua ? 1 : 0;
        }
        EXPECT_EQ(dotted > 0, c.vertical);
        int besides = 0;
        for (int y = top; y < top + rh - 1; ++y) {
            besides += shot.At(cellRight - 1, y) != aqua ? 1 : 0;
        }
        EXPECT_EQ(besides, 0);
    }
}

// Selection and focus.

TEST(RvListDrawingTest, HideSelectionDropsTheHighlightWithoutTheFocus) {
    ReadingsReportForm f;
    auto* sink = fw::Create<TZivVirtualListBox>(&f.form);
    sink->SetParent(&f.form);
    sink->SetBounds(0, 0, 20, 20);
    f.Load(30);
    ShowView(f, rvwDefault);
    f.report->SetHideSelection(true);
    f.List().SetItemIndex(3);
    ASSERT_TRUE(f.report->GetSelected(3));
    const int rh = f.List().RowHeight();
    const int x = f.List().ClientWidth() - 3;
    const int y = 3 * rh + rh / 2;

    struct Step {
        const char* name;
        bool listFocused;
        fw::Color expected;
    };
    const Step steps[] = {
        {"focused", true, fw::clHighlight},
        {"focus elsewhere", false, fw::clWindow},
        {"focused again", true, fw::clHighlight},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.listFocused) {
            f.List().SetFocus();
        } else {
            sink->SetFocus();
        }
        fw::ProcessMessages();
        ASSERT_EQ(f.List().Focused(), step.listFocused);
        EXPECT_EQ(ListShot(f.List()).At(x, y), Rgb(step.expected));
    }

    // Without HideSelection the highlight stays when the focus leaves.
    f.report->SetHideSelection(false);
    sink->SetFocus();
    fw::ProcessMessages();
    f.List().Invalidate();
    fw::ProcessMessages();
    EXPECT_EQ(ListShot(f.List()).At(x, y), Rgb(fw::clHighlight));
}

// Clicks on group lines.

class RvListClickTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.Load(40);
        ShowView(f, rvwProduct);
        f.report->OnClick = [this](fw::Object*) { ++clicks; };
        ASSERT_TRUE(f.report->GetIsGroup(0));
        group = f.report->GetGroupRef(0);
        f.report->SetExpanded(group, true);
        fw::ProcessMessages();
    }

    int RowMiddle(int line) const { return line * const_cast<ReadingsReportForm&>(f).List().RowHeight() + 5; }

    ReadingsReportForm f;
    TZivRvIndexGroup* group = nullptr;
    int clicks = 0;
};

TEST_F(RvListClickTest, LeftOfTheGroupColumnsEdgeTogglesRightOfItSelects) {
    const int edge = f.Header().GetSection(0)->PaintRect().Right;
    ASSERT_GT(edge, 0);
    struct Case {
        const char* name;
        int x;
        bool toggles;
    };
    const Case cases[] = {
        {"on the box", 6, true},
        {"at the column's right edge", edge, true},
        {"one pixel further right", edge + 1, false},
        {"far right", edge + 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.report->SetExpanded(group, true);
        f.List().SetItemIndex(-1);
        fw::ProcessMessages();
        clicks = 0;
        ClickList(f, c.x, RowMiddle(0));
        EXPECT_EQ(f.report->GetExpanded(group), !c.toggles);
        EXPECT_EQ(clicks, c.toggles ? 0 : 1);
        if (!c.toggles) {
            EXPECT_EQ(f.List().ItemIndex(), 0);
        }
    }
}

TEST_F(RvListClickTest, WithTheHeaderHiddenTheExpanderSideEndsAtX100) {
    f.report->ActiveViewObject()->SetShowHeader(false);
    f.report->HeaderPanel().SetVisible(false);
    fw::ProcessMessages();
    ASSERT_FALSE(f.report->HeaderPanel().Visible());
    struct Case {
        int x;
        bool toggles;
    };
    for (const Case& c : {Case{100, true}, Case{101, false}}) {
        SCOPED_TRACE(c.x);
        f.report->SetExpanded(group, true);
        f.List().SetItemIndex(-1);
        fw::ProcessMessages();
        clicks = 0;
        ClickList(f, c.x, RowMiddle(0));
        EXPECT_EQ(f.report->GetExpanded(group), !c.toggles);
        EXPECT_EQ(clicks, c.toggles ? 0 : 1);
    }
}

TEST(RvListDrawingTest, TheExpanderSideMovesWithTheHorizontalPosition) {
    ReadingsReportForm f(400, 400);
    f.Load(40);
    ShowView(f, rvwProduct);
    ASSERT_TRUE(f.report->HasHorizontalBar());
    f.report->HScrollPrim(50);
    fw::ProcessMessages();
    ASSERT_EQ(f.report->HorzPosition(), 50);
    TZivRvIndexGroup* group = f.report->GetGroupRef(0);
    const int edge = f.Header().GetSection(0)->PaintRect().Right;
    ASSERT_GT(edge, 50);
    struct Case {
        const char* name;
        int x;
        bool toggles;
    };
    // Client x plus the horizontal position is compared with the column's edge.
    const Case cases[] = {
        {"at the edge", edge - 50, true},
        {"one pixel right of it", edge - 50 + 1, false},
    };
    const int y = f.List().RowHeight() / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.report->SetExpanded(group, true);
        fw::ProcessMessages();
        ClickList(f, c.x, y);
        EXPECT_EQ(f.report->GetExpanded(group), !c.toggles);
        EXPECT_EQ(f.report->HorzPosition(), 50);
    }
}

TEST_F(RvListClickTest, AClosedGroupOpensAgainAndAPressOnTheBoxLeavesTheFocus) {
    auto* sink = fw::Create<TZivVirtualListBox>(&f.form);
    sink->SetParent(&f.form);
    sink->SetBounds(0, 0, 20, 20);
    sink->SetFocus();
    fw::ProcessMessages();
    ClickList(f, 6, RowMiddle(0));
    EXPECT_FALSE(f.report->GetExpanded(group));
    EXPECT_EQ(f.List().NumItems(), f.report->GetLines());
    EXPECT_FALSE(f.List().Focused());
    ClickList(f, 6, RowMiddle(0));
    EXPECT_TRUE(f.report->GetExpanded(group));
    EXPECT_EQ(f.List().NumItems(), f.report->GetLines());
    // A press on a data line takes the focus as usual.
    ClickList(f, 300, RowMiddle(1));
    EXPECT_TRUE(f.List().Focused());
    EXPECT_EQ(clicks, 1);
}

TEST_F(RvListClickTest, ClicksSelectLinesInTheReportsIndex) {
    const int32_t first = 1;
    const int32_t second = 3;
    ASSERT_FALSE(f.report->GetIsGroup(second));
    ClickList(f, 300, RowMiddle(first));
    ClickList(f, 300, RowMiddle(second), Qt::ControlModifier);
    EXPECT_TRUE(f.report->GetSelected(first));
    EXPECT_TRUE(f.report->GetSelected(second));
    EXPECT_EQ(f.report->SelectedRowCount(), 2);
    const int rh = f.List().RowHeight();
    const ListShot shot(f.List());
    EXPECT_EQ(shot.At(f.List().ClientWidth() - 3, second * rh + rh / 2), Rgb(f.List().SelectColor().BackColor()));
    // A plain click starts the selection afresh.
    ClickList(f, 300, RowMiddle(2));
    EXPECT_FALSE(f.report->GetSelected(first));
    EXPECT_FALSE(f.report->GetSelected(second));
    EXPECT_TRUE(f.report->GetSelected(2));
    EXPECT_EQ(f.report->SelectedRowCount(), 1);
}

// Sizes of the header and the footer.

TEST(RvListDrawingTest, HeaderAndFooterHeightsFollowTheRowHeight) {
    struct Case {
        int32_t headerLines;
        int32_t rowHeight;
    };
    for (const Case& c : {Case{1, 16}, Case{2, 16}, Case{3, 21}}) {
        SCOPED_TRACE(c.headerLines);
        ReadingsReportForm f;
        f.Load(10);
        ShowView(f, rvwDefault);
        f.report->Options().SetHeaderLines(c.headerLines);
        // A changed row height makes the list recompute its sizes.
        f.List().SetRowHeight(c.rowHeight + 1);
        f.List().SetRowHeight(c.rowHeight);
        fw::ProcessMessages();
        ASSERT_EQ(f.List().RowHeight(), c.rowHeight);
        EXPECT_EQ(f.Header().Height(), c.headerLines * c.rowHeight + 2);
        EXPECT_EQ(f.report->HeaderPanel().Height(), c.headerLines * c.rowHeight + 2);
        EXPECT_EQ(f.Footer().Height(), c.rowHeight + 2);
        EXPECT_EQ(f.report->FooterPanel().Height(), c.rowHeight + 2);
    }
}

// The pointer over the list feeds the report's hover hint.

TEST(RvListDrawingTest, AMoveInBothDirectionsLiftsTheHintSuppression) {
    ReadingsReportForm f;
    f.Load(10);
    ShowView(f, rvwDefault);
    struct Step {
        const char* name;
        fw::Point to;
        bool suppressedAfter;
    };
    const Step steps[] = {
        {"across only", {40, 10}, true},
        {"down only", {40, 30}, true},
        {"both ways", {60, 50}, false},
    };
    f.report->SetLastMousePos({10, 10});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        f.report->SetHintSuppressed(true);
        f.List().Perform(fw::WM_MOUSEMOVE, 0, fw::MakeLParam(step.to.X, step.to.Y));
        EXPECT_EQ(f.report->HintSuppressed(), step.suppressedAfter);
        EXPECT_EQ(f.report->LastMousePos().X, step.to.X);
        EXPECT_EQ(f.report->LastMousePos().Y, step.to.Y);
    }
}

// Keys.

TEST(RvListDrawingTest, RightWithoutAHorizontalBarIsTheListsOwnKey) {
    ReadingsReportForm f(1200, 400);
    f.report->SetScrollBars(TZivScrollBars::ssVertical);
    f.Load(30);
    ShowView(f, rvwDefault);
    ASSERT_FALSE(f.report->HasHorizontalBar());
    f.List().SetFocus();
    fw::ProcessMessages();
    f.List().SetItemIndex(3);
    const int32_t position = f.report->HorzPosition();
    QTest::keyClick(ReadingsReportForm::WidgetOf(f.List()), Qt::Key_Right);
    fw::ProcessMessages();
    EXPECT_EQ(f.List().ItemIndex(), 4);
    QTest::keyClick(ReadingsReportForm::WidgetOf(f.List()), Qt::Key_Left);
    fw::ProcessMessages();
    EXPECT_EQ(f.List().ItemIndex(), 3);
    EXPECT_EQ(f.report->HorzPosition(), position);
}

TEST(RvListDrawingTest, LeftAndRightScrollTheReportSidewaysWithAHorizontalBar) {
    ReadingsReportForm f(400, 400);
    f.Load(30);
    ShowView(f, rvwDefault);
    ASSERT_TRUE(f.report->HasHorizontalBar());
    f.List().SetFocus();
    fw::ProcessMessages();
    f.List().SetItemIndex(3);
    fw::ProcessMessages();
    const ListShot before(f.List());
    struct Step {
        Qt::Key key;
        int32_t position;
    };
    for (const Step& step : {Step{Qt::Key_Right, 10}, Step{Qt::Key_Right, 20}, Step{Qt::Key_Left, 10}}) {
        QTest::keyClick(ReadingsReportForm::WidgetOf(f.List()), step.key);
        fw::ProcessMessages();
        EXPECT_EQ(f.report->HorzPosition(), step.position);
        EXPECT_EQ(f.List().ItemIndex(), 3);
    }
    // The rows show the same bitmap from 10 pixels further right.
    const ListShot after(f.List());
    const int y = 5 * f.List().RowHeight() + f.List().RowHeight() / 2;
    int differing = 0;
    for (int x = 0; x < 300; ++x) {
        differing += after.At(x, y) != before.At(x + 10, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

// Sizes and texts.

TEST(RvListDrawingTest, TheRowBitmapFollowsTheWindowWidth) {
    ReadingsReportForm f;
    f.Load(30);
    ShowView(f, rvwDefault);
    for (const int width : {800, 300, 1000}) {
        SCOPED_TRACE(width);
        f.form.SetBounds(0, 0, width, 600);
        fw::ProcessMessages();
        f.List().Invalidate();
        fw::ProcessMessages();
        const ListShot shot(f.List());
        ASSERT_NE(f.List().RowBitmap(), nullptr);
        EXPECT_EQ(f.List().RowBitmap()->Width(), f.report->ClientWidth() + f.report->HorzRange());
        EXPECT_EQ(f.List().RowBitmap()->Height(), f.List().RowHeight() + 1);
        // The rightmost pixels of a row are the row's background, not what a smaller bitmap left.
        const int rh = f.List().RowHeight();
        EXPECT_EQ(shot.At(f.List().ClientWidth() - 2, 5 * rh + rh / 2), Rgb(fw::clWindow));
    }
}

// A font change that keeps the row height keeps the row bitmap's size: the lines still come out in the new
// font, the same pixels as lines drawn on a bitmap made after the change.
TEST(RvListDrawingTest, AFontChangeKeepingTheRowHeightDrawsInTheNewFont) {
    ReadingsReportForm f;
    f.Load(30);
    ShowView(f, rvwDefault);
    const int rowHeight = f.List().RowHeight();
    ASSERT_NE(f.List().RowBitmap(), nullptr);
    const ListShot plain(f.List());
    f.List().GetFont().SetStyle(fw::fsBold);
    f.List().Invalidate();
    fw::ProcessMessages();
    ASSERT_EQ(f.List().RowHeight(), rowHeight);
    const ListShot changed(f.List());

    // Narrower and back: the bitmap is made anew at the narrow width and again at the full one.
    f.form.SetBounds(0, 0, 300, 600);
    fw::ProcessMessages();
    f.form.SetBounds(0, 0, 800, 600);
    fw::ProcessMessages();
    f.List().Invalidate();
    fw::ProcessMessages();
    const ListShot remade(f.List());
    ASSERT_TRUE(plain.Valid() && changed.Valid() && remade.Valid());

    int fromPlain = 0;
    int fromRemade = 0;
    for (int y = 0; y < 5 * rowHeight; ++y) {
        for (int x = 0; x < f.List().ClientWidth(); ++x) {
            fromPlain += changed.At(x, y) != plain.At(x, y) ? 1 : 0;
            fromRemade += changed.At(x, y) != remade.At(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(fromPlain, 0);
    EXPECT_EQ(fromRemade, 0);
}

// The client columns in which two grabs of the list differ; each such column must be inverted over the whole
// client height (the header's edge line while a column is dragged).
std::vector<int> InvertedColumns(TZivRVListBox& list, const fw::Bitmap& before, const fw::Bitmap& after) {
    const int edge = (list.Height() - list.ClientHeight()) / 2;
    std::vector<int> columns;
    for (int x = 0; x < list.ClientWidth(); ++x) {
        int differing = 0;
        for (int y = 0; y < list.ClientHeight(); ++y) {
            const auto was = static_cast<uint32_t>(before.Pixel(edge + x, edge + y)) & 0xFFFFFF;
            const auto now = static_cast<uint32_t>(after.Pixel(edge + x, edge + y)) & 0xFFFFFF;
            if (was != now) {
                EXPECT_EQ(now, was ^ 0xFFFFFFu) << "x " << x << " y " << y;
                ++differing;
            }
        }
        if (differing != 0) {
            EXPECT_EQ(differing, list.ClientHeight()) << "x " << x;
            columns.push_back(x);
        }
    }
    return columns;
}

// While a column edge is dragged the list shows one edge line, whatever repaints it meanwhile, and the line's
// removal leaves nothing behind.
TEST(RvListDrawingTest, ARepaintDuringAColumnDragKeepsOneEdgeLine) {
    struct Case {
        const char* name;
        void (*change)(ReadingsReportForm& f);
    };
    const Case cases[] = {
        {"whole list repainted", [](ReadingsReportForm& f) { f.List().Invalidate(); }},
        {"one row repainted",
         [](ReadingsReportForm& f) {
             const int rh = f.List().RowHeight();
             f.List().InvalidateRect({0, 2 * rh, f.List().ClientWidth(), 3 * rh});
         }},
        {"rows arriving", [](ReadingsReportForm& f) { AddProductReadings(f, "Milk", 3); }},
        {"list made shorter", [](ReadingsReportForm& f) { f.form.SetBounds(0, 0, 800, 450); }},
        {"list made taller", [](ReadingsReportForm& f) { f.form.SetBounds(0, 0, 800, 700); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsReportForm f(800, 600);
        f.Load(40);
        ShowView(f, rvwDefault);
        f.Header().ShowSizer(1);
        fw::ProcessMessages();
        ASSERT_TRUE(f.Header().SizerShown());
        const int x = f.Header().SizerX();
        c.change(f);
        fw::ProcessMessages();
        const std::unique_ptr<fw::Bitmap> during = fw::GrabWindow(f.List().Handle());
        f.Header().HideSizer();
        fw::ProcessMessages();
        const std::unique_ptr<fw::Bitmap> hidden = fw::GrabWindow(f.List().Handle());
        f.List().Invalidate();
        fw::ProcessMessages();
        const std::unique_ptr<fw::Bitmap> clean = fw::GrabWindow(f.List().Handle());
        ASSERT_TRUE(during && hidden && clean);
        EXPECT_EQ(InvertedColumns(f.List(), *clean, *during), (std::vector<int>{x - 2, x - 1}));
        EXPECT_EQ(InvertedColumns(f.List(), *clean, *hidden), std::vector<int>{});
    }
}

TEST(RvListDrawingTest, AVeryLongCellTextIsCutAndOfferedWhole) {
    ReadingsReportForm f;
    Reading reading = ReadingGenerator(3).Next();
    reading.correctiveAction = std::string(10000, 'W');
    f.report->BeginUpdate();
    TZivDataRvItem* row = AddReading(*f.report, reading);
    f.report->EndUpdate();
    ShowView(f, rvwDefault);
    const ListShot shot(f.List());
    ASSERT_TRUE(shot.Valid());
    ASSERT_EQ(f.report->GetOffsetOfData(row), 0);

    // The cell of the corrective action (the seventh view field) draws a cut text with an ellipsis.
    fw::RecordingCanvas canvas;
    canvas.SetFont(f.List().GetFont());
    auto drawItem = &ListProbe::DrawItem;
    (f.List().*drawItem)(canvas, row, fw::Rect{0, 0, 2000, f.List().RowHeight()}, fw::clWindowText, fw::clWindow,
                         false);
    std::string cut;
    for (const fw::RecordedOp& op : canvas.OpsOf(fw::RecordedOp::Kind::Text)) {
        if (op.Text.starts_with("W")) {
            cut = op.Text;
        }
    }
    ASSERT_GE(cut.size(), 4U);
    EXPECT_LT(cut.size(), 100U);
    EXPECT_TRUE(cut.ends_with("WW..."));

    // Over that cell the whole text is offered; over a cell shown whole, nothing.
    const int rh = f.List().RowHeight();
    const int x = CellLeft(f, 6) + 10 - f.report->HorzPosition();
    EXPECT_EQ(f.List().GetStringAtPos({x, rh / 2}), reading.correctiveAction);
    EXPECT_EQ(f.List().GetStringAtPos({CellLeft(f, 5) + 5 - f.report->HorzPosition(), rh / 2}), "");
    EXPECT_EQ(f.List().GetStringAtPos({x, 5 * rh}), "");
}

TEST(RvListDrawingTest, EmptyReportsPaintTheirBackground) {
    struct Case {
        const char* name;
        int rows;
        bool view;
    };
    const Case cases[] = {
        {"no rows", 0, true},
        {"no view", 20, false},
        {"no rows and no view", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingsReportForm f;
        if (c.rows > 0) {
            f.Load(c.rows);
        }
        if (c.view) {
            ShowView(f, rvwProduct);
        } else {
            f.report->SetActiveView("");
            f.form.Show();
            fw::ProcessMessages();
        }
        f.List().SetColor(fw::clWindow);
        f.List().Invalidate();
        fw::ProcessMessages();
        const ListShot shot(f.List());
        ASSERT_TRUE(shot.Valid());
        const int w = f.List().ClientWidth();
        const int h = f.List().ClientHeight();
        EXPECT_EQ(shot.At(w / 2, h / 2), Rgb(fw::clWindow));
        EXPECT_EQ(shot.At(1, 1), Rgb(fw::clWindow));
        EXPECT_EQ(f.List().GetStringAtPos({w / 2, 2}), "");
        ClickList(f, 10, 5);
        EXPECT_EQ(f.List().ItemIndex(), -1);
    }
}

// For a person to look at: the readings report ungrouped and grouped by product.
TEST(RvListDrawingTest, WritesPicturesOfTheReport) {
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    struct Case {
        View view;
        const char* file;
    };
    for (const Case& c : {Case{rvwDefault, "report-view-ungrouped.png"}, Case{rvwProduct, "report-view-product.png"}}) {
        ReadingsReportForm f(800, 600);
        f.Load(100);
        ShowView(f, c.view);
        f.report->SetGridLines(TZivRVGridLines::glBoth);
        if (c.view == rvwProduct) {
            f.report->SetExpanded(f.report->GetGroupRef(0), true);
        }
        f.List().SetItemIndex(2);
        f.form.Repaint();
        fw::ProcessMessages();
        auto picture = fw::GrabWindow(f.form.Handle());
        ASSERT_TRUE(picture);
        picture->SaveToFile((folder / c.file).string());
        EXPECT_TRUE(std::filesystem::exists(folder / c.file));
    }
}

} // namespace
} // namespace kx::widgets::readings
