// The report's column header and totals footer on the readings window's form, used through real input on
// their windows: sections built from the active view, sorting by a click with the glyph following, a column
// edge dragged while an exclusive-or line marks it on the list (read back from grabs of the list), sizing to
// the contents on a double click at an edge, the footer's totals, and no painting while the report updates.
#include "tests/app/widgets/reportview/ReadingsReportForm.h"
#include "tests/support/PixelCompare.h"

#include "framework/Bitmap.h"
#include "framework/ListBox.h"
#include "framework/Windows.h"

#include <QtTest/QTest>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kx::widgets::readings {
namespace {

// A height inside the header's row.
constexpr int kMid = 8;

class RvHeaderFooterTest : public ::testing::Test {
protected:
    explicit RvHeaderFooterTest(int width = 800) : f(width, 400) {}

    TZivRVView& ViewOf(View view) { return *f.report->Views().GetItem(view); }

    QWidget* HeaderWidget() { return ReadingsReportForm::WidgetOf(f.Header()); }
    // Header x of a section's right edge: the widths up to and including it.
    int Edge(int section) {
        int x = 0;
        for (int i = 0; i <= section; ++i) {
            x += f.Header().GetSection(i)->Width();
        }
        return x;
    }
    int Middle(int section) { return Edge(section) - f.Header().GetSection(section)->Width() / 2; }

    void MoveTo(int x) {
        QTest::mouseMove(HeaderWidget(), QPoint(x, kMid));
        fw::ProcessMessages();
    }
    void Click(int x) {
        MoveTo(x);
        QTest::mouseClick(HeaderWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, kMid));
        fw::ProcessMessages();
    }
    void DoubleClick(int x) {
        MoveTo(x);
        QTest::mouseDClick(HeaderWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, kMid));
        fw::ProcessMessages();
    }

    std::vector<int32_t> ImageIndexes() {
        std::vector<int32_t> images;
        for (int i = 0; i < f.Header().GetSectionCount(); ++i) {
            images.push_back(f.Header().GetSection(i)->ImageIndex());
        }
        return images;
    }

    // The rows in line order (an ungrouped view shows one line per row).
    std::vector<void*> LineRows() {
        std::vector<void*> lines;
        for (int32_t line = 0; line < f.report->GetLines(); ++line) {
            lines.push_back(f.report->GetData(line));
        }
        return lines;
    }

    ReadingsReportForm f;
};

// ---- Sections ----

// Every view gets one section per view field: the field's caption (none over the grouping column), the view
// field's width and resizability and the field's alignment.
TEST_F(RvHeaderFooterTest, EachViewFieldGetsASectionWithItsCaptionWidthAndAlignment) {
    f.Load(20);
    for (int32_t view = 0; view < ViewCount; ++view) {
        SCOPED_TRACE(ViewNames[view]);
        f.Show(static_cast<View>(view));
        const TZivRVView& shown = ViewOf(static_cast<View>(view));
        ASSERT_EQ(f.Header().GetSectionCount(), shown.ViewFieldCount());
        for (int i = 0; i < shown.ViewFieldCount(); ++i) {
            const TZivRvViewField* viewField = shown.GetViewFieldEx(i);
            const TZivButtonHeaderSection* section = f.Header().GetSection(i);
            const bool grouping = i == 0 && ViewIsGrouped(view);
            EXPECT_EQ(section->Caption(), grouping ? "" : viewField->Field()->Caption()) << i;
            EXPECT_EQ(section->Width(), viewField->GetWidth()) << i;
            EXPECT_EQ(section->AllowResize(), viewField->AllowResize()) << i;
            const bool centred = viewField->Field()->FieldIndex() == fldOK;
            EXPECT_EQ(section->Alignment(),
                      centred ? TZivSectionAlignment::taCenter : TZivSectionAlignment::taLeftJustify)
                << i;
        }
    }
    f.report->SetActiveView("");
    EXPECT_EQ(f.Header().GetSectionCount(), 0);
}

// A view field that names no field keeps its place: it gets a section without a caption, so the sections
// after it stay where their view fields are.
TEST_F(RvHeaderFooterTest, AViewFieldWithoutAFieldGetsAnEmptySectionAndTheOthersKeepTheirPlaces) {
    f.Load(20);
    auto* loose = dynamic_cast<TZivRvViewField*>(ViewOf(rvwDefault).ViewFields().Insert(2));
    ASSERT_NE(loose, nullptr);
    ASSERT_EQ(loose->Field(), nullptr);
    f.Show(rvwDefault);
    ASSERT_EQ(f.Header().GetSectionCount(), 8);
    EXPECT_EQ(f.Header().GetSection(2)->Caption(), "");
    EXPECT_EQ(f.Header().GetSection(2)->Width(), loose->GetWidth());
    EXPECT_EQ(f.Header().GetSection(2)->Alignment(), TZivSectionAlignment::taLeftJustify);
    EXPECT_EQ(f.Header().GetSection(3)->Caption(), "Process/Location");
    f.Header().Repaint();
    fw::ProcessMessages();
    EXPECT_EQ(f.Header().GetSection(3)->PaintRect().Left, 120 + 120 + loose->GetWidth());

    // A click on it sorts nothing.
    const int32_t sortColumn = f.report->InternalSortColumn();
    Click(Middle(2));
    EXPECT_EQ(f.report->InternalSortColumn(), sortColumn);
}

// ---- Sorting by a click ----

TEST_F(RvHeaderFooterTest, ClickingAColumnSortsAscendingAndClickingItAgainFlipsTheDirection) {
    f.Load(60);
    f.Show(rvwDefault);
    int clicks = 0;
    f.Header().OnClick = [&clicks](fw::Object*) { ++clicks; };
    const TZivRVView& view = ViewOf(rvwDefault);
    // Another control holds the keyboard: the first click on the header takes it to the report.
    auto* other = fw::Create<fw::ListBox>(&f.form);
    other->SetParent(&f.form);
    other->SetAlign(fw::Align::alBottom);
    fw::ProcessMessages();
    other->SetFocus();
    fw::ProcessMessages();
    ASSERT_FALSE(f.report->Focused());

    struct Step {
        const char* name;
        int section;
        int32_t sortColumn;
    };
    const Step steps[] = {
        {"a new column sorts ascending", 2, 3},
        {"the same column again sorts descending", 2, -3},
        {"and again ascending", 2, 3},
        {"another column starts ascending", 0, 1},
        {"which flips on its own second click", 0, -1},
        {"a column after a descending one still starts ascending", 4, 5},
    };
    std::vector<void*> before = LineRows();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Click(Middle(step.section));
        EXPECT_EQ(f.report->InternalSortColumn(), step.sortColumn);
        std::vector<int32_t> expected(view.ViewFieldCount(), -1);
        expected[step.section] = step.sortColumn > 0 ? 0 : 1;
        EXPECT_EQ(ImageIndexes(), expected);

        // The rows stand in the new order.
        const std::vector<void*> lines = LineRows();
        ASSERT_EQ(lines.size(), 60u);
        EXPECT_NE(lines, before);
        const int32_t field = view.GetViewFieldEx(step.section)->Field()->FieldIndex();
        const int32_t sign = step.sortColumn > 0 ? 1 : -1;
        for (size_t i = 1; i < lines.size(); ++i) {
            ASSERT_LE(sign * f.report->DoCompareFields(lines[i - 1], lines[i], field), 0) << "line " << i;
        }
        before = lines;
    }
    EXPECT_EQ(clicks, 6);
    // The header gave the report the keyboard.
    EXPECT_TRUE(f.report->Focused());
}

// A view comes up with the glyph on its default sort column: ascending image 0, descending image 1.
TEST_F(RvHeaderFooterTest, AViewShowsTheGlyphOnItsDefaultSortColumn) {
    f.Load(20);
    struct Case {
        const char* name;
        View view;
        int32_t column;
        bool descending;
    };
    const Case cases[] = {
        {"ungrouped, ascending on the first column", rvwDefault, 0, false},
        {"ungrouped, descending on the temperature", rvwDefault, 4, true},
        {"grouped, descending on the date", rvwProduct, 3, true},
        {"grouped, ascending on the user", rvwLocation, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.report->SetActiveView("");
        EXPECT_EQ(ImageIndexes(), std::vector<int32_t>{});
        ViewOf(c.view).SetDefaultSortColumn(c.column);
        ViewOf(c.view).SetDefaultSortDescending(c.descending);
        f.Show(c.view);
        std::vector<int32_t> expected(ViewOf(c.view).ViewFieldCount(), -1);
        expected[c.column] = c.descending ? 1 : 0;
        EXPECT_EQ(ImageIndexes(), expected);
    }
}

// A column that cannot be sorted still reports its click, and the sort and glyph stay as they were.
TEST_F(RvHeaderFooterTest, AColumnThatCannotSortFiresOnClickButKeepsTheSort) {
    f.Load(30);
    f.report->Fields().GetItem(fldLocation)->SetCanSort(false);
    f.Show(rvwDefault);
    int clicks = 0;
    f.Header().OnClick = [&clicks](fw::Object*) { ++clicks; };
    Click(Middle(1));
    ASSERT_EQ(f.report->InternalSortColumn(), 2);
    const std::vector<void*> lines = LineRows();
    const std::vector<int32_t> images = ImageIndexes();

    Click(Middle(2));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(f.Header().ItemIndex(), 2);
    EXPECT_EQ(f.report->InternalSortColumn(), 2);
    EXPECT_EQ(ImageIndexes(), images);
    EXPECT_EQ(LineRows(), lines);
}

// ---- The edge line while a column is sized ----

class RvHeaderSizingTest : public RvHeaderFooterTest {
protected:
    RvHeaderSizingTest() : RvHeaderFooterTest(500) {}

    std::unique_ptr<fw::Bitmap> GrabList() { return fw::GrabWindow(f.List().Handle()); }
    // The list's client origin in its grabs (the grab includes the border).
    fw::Point ListBorder() {
        const fw::Point window = f.List().Parent()->ClientToScreen({f.List().Left(), f.List().Top()});
        const fw::Point client = f.List().ClientOrigin();
        return {client.X - window.X, client.Y - window.Y};
    }
    // The client columns in which two grabs differ, each checked over the whole client height: a column
    // that differs anywhere must differ everywhere, inverted.
    std::vector<int> InvertedColumns(const fw::Bitmap& before, const fw::Bitmap& after) {
        const fw::Point border = ListBorder();
        std::vector<int> columns;
        for (int x = 0; x < f.List().ClientWidth(); ++x) {
            int differing = 0;
            for (int y = 0; y < f.List().ClientHeight(); ++y) {
                const auto was = static_cast<uint32_t>(before.Pixel(border.X + x, border.Y + y)) & 0xFFFFFF;
                const auto now = static_cast<uint32_t>(after.Pixel(border.X + x, border.Y + y)) & 0xFFFFFF;
                if (was != now) {
                    EXPECT_EQ(now, was ^ 0xFFFFFFu) << "x " << x << " y " << y;
                    ++differing;
                }
            }
            if (differing != 0) {
                EXPECT_EQ(differing, f.List().ClientHeight()) << "x " << x;
                columns.push_back(x);
            }
        }
        return columns;
    }
};

// Scrolled 50 pixels to the right, the line stands 50 pixels left of where the edge would be unscrolled, over
// the list's whole height; each move takes the old line away, and the release leaves nothing behind.
TEST_F(RvHeaderSizingTest, TheEdgeLineFollowsTheDragShiftedByTheScrollPositionAndLeavesNoTrace) {
    f.Load(40);
    ViewOf(rvwDefault).SetShowFooter(true);
    f.Show(rvwDefault);
    f.report->HScrollPrim(50);
    fw::ProcessMessages();
    ASSERT_EQ(f.report->HorzPosition(), 50);
    const std::unique_ptr<fw::Bitmap> before = GrabList();

    // The header scrolls with the rows: its own coordinates are the unscrolled ones.
    const int edge = Edge(1);
    ASSERT_EQ(edge, 240);
    MoveTo(edge);
    ASSERT_EQ(f.Header().GetResizeSection(), 1);
    QTest::mousePress(HeaderWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, kMid));
    fw::ProcessMessages();

    struct Move {
        int to;
        int width;
    };
    for (const Move move : {Move{edge + 20, 140}, Move{edge + 45, 165}, Move{edge - 30, 90}}) {
        SCOPED_TRACE(move.to);
        MoveTo(move.to);
        ASSERT_EQ(f.Header().GetSection(1)->Width(), move.width);
        ASSERT_TRUE(f.Header().SizerShown());
        // The line is 2 pixels wide, its right column one left of the edge.
        const int x = 120 + move.width - 50;
        EXPECT_EQ(f.Header().SizerX(), x);
        const std::unique_ptr<fw::Bitmap> during = GrabList();
        EXPECT_EQ(InvertedColumns(*before, *during), (std::vector<int>{x - 2, x - 1}));
    }

    QTest::mouseRelease(HeaderWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(edge - 30, kMid));
    fw::ProcessMessages();
    EXPECT_FALSE(f.Header().SizerShown());
    const std::unique_ptr<fw::Bitmap> released = GrabList();
    f.List().Invalidate();
    const std::unique_ptr<fw::Bitmap> repainted = GrabList();
    EXPECT_EQ(InvertedColumns(*repainted, *released), std::vector<int>{});

    // The new width went into the view field and the footer.
    EXPECT_EQ(ViewOf(rvwDefault).GetViewFieldEx(1)->GetWidth(), 90);
    ASSERT_EQ(f.Footer().GetSectionCount(), ViewOf(rvwDefault).ViewFieldCount());
    EXPECT_EQ(f.Footer().GetSection(1)->Width(), 90);
}

// A repaint of the list still pending when the edge moves (new readings arrived) is painted before the new
// line is drawn, so it cannot cut the line, whose pieces the next move would otherwise leave behind.
TEST_F(RvHeaderSizingTest, ARepaintPendingWhenTheEdgeMovesDoesNotCutTheLine) {
    f.Load(40);
    f.Show(rvwDefault);
    const int edge = Edge(1);
    MoveTo(edge);
    ASSERT_EQ(f.Header().GetResizeSection(), 1);
    QTest::mousePress(HeaderWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, kMid));
    fw::ProcessMessages();
    MoveTo(edge + 30);
    ASSERT_TRUE(f.Header().SizerShown());

    f.List().Invalidate();
    MoveTo(edge + 60);
    const int x = 120 + 180;
    ASSERT_EQ(f.Header().SizerX(), x);
    const std::unique_ptr<fw::Bitmap> during = GrabList();

    // Released where it stands: the list shows the columns at the same widths, without the line.
    QTest::mouseRelease(HeaderWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 60, kMid));
    fw::ProcessMessages();
    ASSERT_EQ(f.Header().GetSection(1)->Width(), 180);
    const std::unique_ptr<fw::Bitmap> released = GrabList();
    EXPECT_EQ(InvertedColumns(*released, *during), (std::vector<int>{x - 2, x - 1}));
}

// A double click on a column's edge sizes the column to its contents; inside a section it does not.
TEST_F(RvHeaderFooterTest, ADoubleClickOnAnEdgeSizesTheColumnAndInsideASectionItDoesNot) {
    f.Load(30);
    f.Show(rvwDefault);
    int doubles = 0;
    f.Header().OnDblClick = [&doubles](fw::Object*) { ++doubles; };
    TZivRvViewField& product = *ViewOf(rvwDefault).GetViewFieldEx(1);
    // Far wider than any product's name.
    product.SetWidth(400);
    fw::ProcessMessages();
    ASSERT_EQ(f.Header().GetSection(1)->Width(), 400);

    DoubleClick(Middle(1));
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(product.GetWidth(), 400);

    DoubleClick(Edge(1));
    EXPECT_EQ(doubles, 2);
    EXPECT_LT(product.GetWidth(), 400);
    EXPECT_GT(product.GetWidth(), 0);
    EXPECT_EQ(f.Header().GetSection(1)->Width(), product.GetWidth());
}

// ---- The footer ----

std::string TotalOf(const std::vector<TZivDataRvItem*>& rows) {
    long double total = 0;
    for (const TZivDataRvItem* row : rows) {
        total += row->GetAsFloat(fldTemperature);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1Lf", total);
    return text;
}

// Only the temperature column totals: its footer cell shows the grand total, the others stay empty (their
// cells show nothing but the face), and a new row moves the total.
TEST_F(RvHeaderFooterTest, TheFooterShowsTheGrandTotalOfTotallingColumnsAndNothingUnderTheOthers) {
    std::vector<TZivDataRvItem*> rows = f.Load(30);
    TZivRVView& view = ViewOf(rvwDefault);
    view.SetShowFooter(true);
    view.GetViewFieldEx(4)->SetComputeTotals(true);
    f.Show(rvwDefault);
    ASSERT_TRUE(f.report->FooterPanel().Visible());
    ASSERT_EQ(f.Footer().GetSectionCount(), view.ViewFieldCount());
    for (int i = 0; i < view.ViewFieldCount(); ++i) {
        EXPECT_EQ(f.Footer().GetSection(i)->Caption(), i == 4 ? TotalOf(rows) : "") << i;
        EXPECT_EQ(f.Footer().GetSection(i)->Width(), view.GetViewFieldEx(i)->GetWidth()) << i;
    }
    EXPECT_EQ(f.Footer().GetSection(5)->Alignment(), TZivSectionAlignment::taCenter);

    // The empty cell is plain face inside its edges; the total's cell carries text.
    f.Footer().Repaint();
    const std::unique_ptr<fw::Bitmap> grab = fw::GrabWindow(f.Footer().Handle());
    auto distinctColours = [&grab](const fw::Rect& r) {
        std::vector<fw::Color> colours;
        for (int y = r.Top + 3; y < r.Bottom - 3; ++y) {
            for (int x = r.Left + 3; x < r.Right - 3; ++x) {
                const fw::Color c = grab->Pixel(x, y);
                if (std::find(colours.begin(), colours.end(), c) == colours.end()) {
                    colours.push_back(c);
                }
            }
        }
        return colours.size();
    };
    EXPECT_EQ(distinctColours(f.Footer().GetSection(3)->PaintRect()), 1u);
    EXPECT_GT(distinctColours(f.Footer().GetSection(4)->PaintRect()), 1u);

    Reading reading = ReadingGenerator(99).Next();
    reading.temperature = 12.5;
    rows.push_back(AddReading(*f.report, reading));
    fw::ProcessMessages();
    EXPECT_EQ(f.Footer().GetSection(4)->Caption(), TotalOf(rows));
}

// While its panel is hidden the footer keeps its sections whatever happens.
TEST_F(RvHeaderFooterTest, AHiddenFooterNeitherReloadsNorUpdates) {
    std::vector<TZivDataRvItem*> rows = f.Load(20);
    f.Show(rvwDefault);
    ASSERT_FALSE(f.report->FooterPanel().Visible());
    f.Footer().Reload();
    f.Footer().UpdateSections();
    EXPECT_EQ(f.Footer().GetSectionCount(), 0);

    // Shown once with a total, then hidden by a view without a footer.
    TZivRVView& totals = ViewOf(rvwProduct);
    totals.SetShowFooter(true);
    totals.GetViewFieldEx(4)->SetComputeTotals(true);
    f.Show(rvwProduct);
    ASSERT_EQ(f.Footer().GetSectionCount(), totals.ViewFieldCount());
    const std::string total = f.Footer().GetSection(4)->Caption();
    EXPECT_EQ(total, TotalOf(rows));
    f.Show(rvwDefault);
    ASSERT_FALSE(f.report->FooterPanel().Visible());

    Reading reading = ReadingGenerator(5).Next();
    reading.temperature = 40;
    rows.push_back(AddReading(*f.report, reading));
    fw::ProcessMessages();
    f.Footer().Reload();
    f.Footer().UpdateSections();
    ASSERT_EQ(f.Footer().GetSectionCount(), totals.ViewFieldCount());
    EXPECT_EQ(f.Footer().GetSection(4)->Caption(), total);
    EXPECT_EQ(f.Footer().GetSection(0)->Width(), totals.GetViewFieldEx(0)->GetWidth());
}

// ---- Updates ----

// Between BeginUpdate and EndUpdate neither header nor footer paints: their windows keep the old picture even
// when asked to repaint with changed captions.
TEST_F(RvHeaderFooterTest, NeitherHeaderNorFooterPaintsWhileTheReportUpdates) {
    f.Load(20);
    ViewOf(rvwDefault).SetShowFooter(true);
    ViewOf(rvwDefault).GetViewFieldEx(4)->SetComputeTotals(true);
    f.Show(rvwDefault);
    f.Header().Repaint();
    f.Footer().Repaint();
    const std::unique_ptr<fw::Bitmap> header = fw::GrabWindow(f.Header().Handle());
    const std::unique_ptr<fw::Bitmap> footer = fw::GrabWindow(f.Footer().Handle());
    const auto same = kx::test::SameBitmaps;

    // A new reading changes the total when the update ends; the captions set meanwhile would show at once
    // if the strips painted.
    f.report->BeginUpdate();
    Reading reading = ReadingGenerator(3).Next();
    reading.temperature = 30;
    AddReading(*f.report, reading);
    f.Header().GetSection(0)->SetCaption("Changed");
    f.Footer().GetSection(0)->SetCaption("Changed");
    f.Header().Repaint();
    f.Footer().Repaint();
    fw::ProcessMessages();
    EXPECT_TRUE(same(*header, *fw::GrabWindow(f.Header().Handle())));
    EXPECT_TRUE(same(*footer, *fw::GrabWindow(f.Footer().Handle())));
    f.report->EndUpdate();
    fw::ProcessMessages();

    f.Header().Repaint();
    EXPECT_FALSE(same(*header, *fw::GrabWindow(f.Header().Handle())));
    EXPECT_FALSE(same(*footer, *fw::GrabWindow(f.Footer().Handle())));
}

} // namespace
} // namespace kx::widgets::readings
