// The notebook's tab layout and painting on a real form offscreen: a table of layouts (each orientation,
// automatic and fixed rows, old-style justification, no tabs at all) checked against the tab rectangles a
// real paint stores, the rows and the page bounds; the back row coming to the front; the minimum depth;
// and pixels of grabs where the look is the control's own (the active tab raised, the strip in the
// parent's colour, side captions turned, the focus rectangle only with the focus).
#include "app/widgets/base/ZivController.h"
#include "app/widgets/notebook/ZivNotebook.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kx::widgets {
namespace {

using fw::Rect;

constexpr int W = 270;
constexpr int H = 244;
constexpr int TH = 17;
constexpr fw::Color formColor = static_cast<fw::Color>(0x004080); // a dark red, unlike any system colour

fw::Color rgbOf(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

// How many pixels of R in the picture show the colour.
int CountColour(const fw::Bitmap& picture, const Rect& r, fw::Color color) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            n += picture.Pixel(x, y) == rgbOf(color) ? 1 : 0;
        }
    }
    return n;
}

// The width of a text in the form's font (which the notebook and its pages take), measured on a canvas of
// the test's own.
int widthOf(const std::string& text) {
    static fw::Bitmap surface(1, 1);
    fw::Form probe(nullptr);
    surface.GetCanvas().SetFont(probe.GetFont());
    return surface.GetCanvas().TextWidth(text);
}

// A tab's width in automatic layout: the caption as shown plus 12, at least 20.
int autoWidth(const std::string& shown) {
    return std::max(widthOf(shown) + 12, 20);
}

class NotebookLayoutTest : public ::testing::Test {
protected:
    NotebookLayoutTest() {
        form.SetBounds(0, 0, 400, 320);
        form.SetColor(formColor);
        fw::Create<TZivController>(&form);
        notebook = MakeNotebook();
        form.Show();
        fw::ProcessMessages();
    }

    // A 270 x 244 notebook with 17-pixel tabs measured in the page font only.
    TZivNotebook* MakeNotebook() {
        auto* made = fw::Create<TZivNotebook>(&form);
        made->SetParent(&form);
        made->SetBounds(10, 10, W, H);
        made->SetTabAutoHeight(false);
        made->SetTabHeight(TH);
        made->SetUseActiveTabFont(false);
        return made;
    }

    void AddPages(const std::vector<std::string>& captions) {
        for (const std::string& caption : captions) {
            notebook->InsertPage(caption, notebook->GetPageCount());
        }
    }

    void Paint() {
        notebook->Repaint();
        fw::ProcessMessages();
    }

    std::unique_ptr<fw::Bitmap> Grab() {
        Paint();
        return fw::GrabWindow(notebook->Handle());
    }

    std::vector<Rect> TabRects() const {
        std::vector<Rect> rects;
        for (int i = 0; i < notebook->GetPageCount(); ++i) {
            rects.push_back(notebook->GetTabRect(i));
        }
        return rects;
    }

    std::vector<int> Rows() const {
        std::vector<int> rows;
        for (int i = 0; i < notebook->GetPageCount(); ++i) {
            rows.push_back(notebook->GetPage(i)->TabRow());
        }
        return rows;
    }

    fw::Form form{nullptr};
    TZivNotebook* notebook;
};

struct LayoutCase {
    std::string name;
    TZivTabOrientation orientation;
    int tabRowCount;
    bool oldStyle;
    std::vector<std::string> captions;
    int rowCount;
    std::vector<int> rows;
    std::vector<Rect> tabs;
    Rect pages;
};

std::string long60() {
    return std::string(60, 'W');
}

std::vector<LayoutCase> layoutCases() {
    const std::string tail = "Tail";
    const int a = autoWidth("Alpha");
    const int b = autoWidth("B&B");
    const int c = autoWidth("Gamma");
    const int shortW = autoWidth("Short");
    const int longW = autoWidth(long60());
    const int tailW = autoWidth(tail);
    return {
        // One row of top tabs: the example of a 270 x 244 notebook with 17-pixel tabs.
        {"TopOneRow",
         TZivTabOrientation::toTop,
         0,
         false,
         {"&Alpha", "B&&B", "Gamma"},
         1,
         {0, 0, 0},
         {fw::Bounds(2, 2, a, TH), fw::Bounds(2 + a, 2, b, TH), fw::Bounds(2 + a + b, 2, c, TH)},
         fw::Bounds(1, 20, 267, 222)},
        // A caption wider than the whole edge still gets a row of its own; the active row (0) is drawn last.
        {"TopCaptionWiderThanTheEdge",
         TZivTabOrientation::toTop,
         0,
         false,
         {"Short", long60(), tail},
         3,
         {0, 1, 2},
         {fw::Bounds(2, 2 + 2 * TH, shortW, TH), fw::Bounds(2, 2, longW, TH), fw::Bounds(2, 2 + TH, tailW, TH)},
         fw::Bounds(1, 3 * TH + 3, 267, H - 3 * TH - 5)},
        // Old style, four narrow captions: 20 + 4 x 12 = 68 each; three fit in 266, the rows are stretched.
        {"TopOldStyleJustified",
         TZivTabOrientation::toTop,
         0,
         true,
         {"A", "B", "C", "D"},
         2,
         {0, 0, 0, 1},
         {Rect{2, 19, 91, 36}, Rect{91, 19, 180, 36}, Rect{180, 19, 268, 36}, Rect{2, 2, 268, 19}},
         fw::Bounds(1, 37, 267, H - 34 - 5)},
        // Two fixed rows of old-style bottom tabs over five pages: 2 + 2, the fifth back in row 0.
        {"BottomTwoFixedRowsOldStyle",
         TZivTabOrientation::toBottom,
         2,
         true,
         {"A", "B", "C", "D", "E"},
         2,
         {0, 0, 1, 1, 0},
         {Rect{2, 207, 91, 224}, Rect{91, 207, 180, 224}, Rect{2, 224, 135, 241}, Rect{135, 224, 268, 241},
          Rect{180, 207, 268, 224}},
         fw::Bounds(1, 1, 267, H - 34 - 5)},
        // Left tabs run from the bottom edge upwards.
        {"LeftOneRow",
         TZivTabOrientation::toLeft,
         0,
         false,
         {"&Alpha", "B&&B"},
         1,
         {0, 0},
         {fw::Bounds(2, H - 2 - a, TH, a), fw::Bounds(2, H - 2 - a - b, TH, b)},
         fw::Bounds(TH + 3, 1, W - TH - 5, H - 3)},
        // Right tabs run from the top edge downwards; the pages are one pixel wider than with left tabs.
        {"RightOneRow",
         TZivTabOrientation::toRight,
         0,
         false,
         {"&Alpha", "B&&B"},
         1,
         {0, 0},
         {fw::Bounds(W - 2 - TH, 2, TH, a), fw::Bounds(W - 2 - TH, 2 + a, TH, b)},
         fw::Bounds(1, 1, W - TH - 4, H - 3)},
        // Old-style left tabs with two fixed rows over four pages: every row stretched to H - 4.
        {"LeftTwoFixedRowsOldStyle",
         TZivTabOrientation::toLeft,
         2,
         true,
         {"A", "B", "C", "D"},
         2,
         {0, 0, 1, 1},
         {Rect{2 + TH, 122, 2 + 2 * TH, 242}, Rect{2 + TH, 2, 2 + 2 * TH, 122}, Rect{2, 122, 2 + TH, 242},
          Rect{2, 2, 2 + TH, 122}},
         fw::Bounds(2 * TH + 3, 1, W - 2 * TH - 5, H - 3)},
    };
}

TEST_F(NotebookLayoutTest, LayoutsStoreTheirTabsRowsAndPageBounds) {
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        delete notebook;
        notebook = MakeNotebook();
        notebook->SetTabOrientation(c.orientation);
        notebook->SetOldStyle(c.oldStyle);
        AddPages(c.captions);
        notebook->SetTabRowCount(c.tabRowCount);
        notebook->SetPageIndex(0);
        Paint();

        EXPECT_EQ(notebook->RowCount(), c.rowCount);
        EXPECT_EQ(notebook->LastRow(), c.rowCount - 1);
        EXPECT_EQ(notebook->ActiveRow(), 0);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(TabRects(), c.tabs);
        for (int i = 0; i < notebook->GetPageCount(); ++i) {
            EXPECT_EQ(notebook->GetPage(i)->BoundsRect(), c.pages) << "page " << i;
        }
        for (int row = 0; row < c.rowCount; ++row) {
            EXPECT_EQ(notebook->TabsInRow(row), std::count(c.rows.begin(), c.rows.end(), row)) << "row " << row;
        }
    }
}

TEST_F(NotebookLayoutTest, OldStyleGivesEveryTabOneWidthBeforeTheRowsAreStretched) {
    notebook->SetOldStyle(true);
    notebook->SetBounds(10, 10, 300, H); // L = 296: four tabs of 68 (272) fit in one row
    AddPages({"A", "B", "C", "D"});
    notebook->SetTabRowCount(0);
    notebook->tabCalcTabInfo();
    // 296 - 272 = 24 spread over four tabs: 6 more each, and the row is exactly L.
    int sum = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(notebook->GetPage(i)->TabWidth(), 74);
        sum += notebook->GetPage(i)->TabWidth();
    }
    EXPECT_EQ(sum, 296);
    EXPECT_EQ(notebook->RowCount(), 1);

    // With L = 272 the row is full as it is: every tab keeps its 68.
    notebook->SetBounds(10, 10, 276, H);
    notebook->tabCalcTabInfo();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(notebook->GetPage(i)->TabWidth(), 68);
    }
}

TEST_F(NotebookLayoutTest, HiddenPagesTakeNoTabAndKeepTheirLastRectangle) {
    AddPages({"One", "Two", "Three"});
    Paint();
    const Rect lastShown = notebook->GetTabRect(1);
    notebook->GetPage(1)->SetPageVisible(false);
    Paint();
    EXPECT_EQ(notebook->GetPage(1)->TabWidth(), 0);
    EXPECT_EQ(notebook->GetTabRect(1), lastShown);
    EXPECT_EQ(notebook->TabsInRow(0), 2);
    // The third tab now follows the first directly.
    EXPECT_EQ(notebook->GetTabRect(2).Left, notebook->GetTabRect(0).Right);
}

TEST_F(NotebookLayoutTest, ZeroTabHeightGivesFullSizePagesAndNoTabs) {
    AddPages({"One", "Two"});
    notebook->SetTabHeight(0);
    notebook->SetTabAutoHeight(false);
    const auto picture = Grab();
    EXPECT_EQ(notebook->TabHeight(), 0);
    EXPECT_EQ(notebook->GetPage(0)->BoundsRect(), fw::Bounds(0, 0, W, H));
    EXPECT_EQ(notebook->GetPage(1)->BoundsRect(), fw::Bounds(0, 0, W, H));
    EXPECT_EQ(notebook->GetTabRect(0), Rect{});
    EXPECT_EQ(notebook->tabGetTabRect(0), Rect{});
    // The whole notebook shows its page, in the notebook's colour: no strip in the form's colour.
    EXPECT_NE(picture->Pixel(5, 5), rgbOf(formColor));
}

TEST_F(NotebookLayoutTest, AutomaticTabHeightFollowsTheTallestFont) {
    AddPages({"One", "Two"});
    notebook->SetTabAutoHeight(true);
    fw::Font big;
    big.SetSize(20);
    notebook->GetPage(1)->SetFont(big);
    notebook->tabCalcTabInfo();
    static fw::Bitmap surface(1, 1);
    surface.GetCanvas().SetFont(big);
    EXPECT_EQ(notebook->TabHeight(), surface.GetCanvas().TextHeight("Wy") + 4);
    EXPECT_TRUE(notebook->TabAutoHeight());
}

TEST_F(NotebookLayoutTest, SelectingAPageInABackRowBringsThatRowToThePage) {
    notebook->SetOldStyle(true);
    AddPages({"A", "B", "C", "D"});
    Paint();
    ASSERT_EQ(notebook->RowCount(), 2);
    EXPECT_EQ(notebook->GetTabRect(3), (Rect{2, 2, 268, 19})); // row 1 behind, at the outer edge

    notebook->SetPageIndex(3);
    Paint();
    EXPECT_EQ(notebook->ActiveRow(), 1);
    EXPECT_EQ(notebook->GetTabRect(3), (Rect{2, 19, 268, 36})); // now nearest the page
    EXPECT_EQ(notebook->GetTabRect(0), (Rect{2, 2, 91, 19}));

    // The page side of the front row is the active tab's face, not a frame line.
    const auto picture = Grab();
    EXPECT_EQ(picture->Pixel(100, 36), rgbOf(notebook->GetPage(3)->TabColor()));
}

TEST_F(NotebookLayoutTest, ActiveTabIsRaisedAndTheStripTakesTheParentsColour) {
    AddPages({"One", "Two", "Three"});
    notebook->SetPageIndex(1);
    const auto picture = Grab();
    const Rect active = notebook->GetTabRect(1);
    const Rect other = notebook->GetTabRect(2);
    ASSERT_EQ(active.Top, 2);
    // Outer margin and the strip beside the last tab: the form's colour.
    EXPECT_EQ(picture->Pixel(1, 1), rgbOf(formColor));
    EXPECT_EQ(picture->Pixel(W - 3, 10), rgbOf(formColor));
    // Above an inactive tab the margin stays; the active tab's outer edge is two pixels higher, lit.
    EXPECT_EQ(picture->Pixel(other.Left + 5, 0), rgbOf(formColor));
    EXPECT_EQ(picture->Pixel(active.Left + 5, 0), rgbOf(notebook->HighlightColor()));
    EXPECT_EQ(picture->Pixel(other.Left + 5, 2), rgbOf(notebook->HighlightColor()));
    // Inactive tabs meet the page's frame; the active one runs on into its page.
    EXPECT_EQ(picture->Pixel(other.Left + 5, TH + 2), rgbOf(notebook->HighlightColor()));
    EXPECT_EQ(picture->Pixel(active.Left + 5, TH + 2), rgbOf(notebook->GetPage(1)->TabColor()));
}

TEST_F(NotebookLayoutTest, CaptionsAreDrawnInTheirColourAndTurnedOnSideTabs) {
    constexpr fw::Color ink = static_cast<fw::Color>(0x00C000);
    AddPages({"One", "WWWWWW"});
    notebook->GetPage(1)->SetTextColor(ink);
    notebook->SetUseActiveTabFont(false);
    auto inkBox = [&](const fw::Bitmap& picture, const Rect& r) {
        Rect box{r.Right, r.Bottom, r.Left, r.Top};
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                if (picture.Pixel(x, y) == rgbOf(ink)) {
                    box = {std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1),
                           std::max(box.Bottom, y + 1)};
                }
            }
        }
        return box;
    };
    for (TZivTabOrientation o : {TZivTabOrientation::toTop, TZivTabOrientation::toLeft, TZivTabOrientation::toRight,
                                 TZivTabOrientation::toBottom}) {
        SCOPED_TRACE(static_cast<int>(o));
        notebook->SetTabOrientation(o);
        const auto picture = Grab();
        const Rect tab = notebook->GetTabRect(1);
        const Rect box = inkBox(*picture, tab);
        ASSERT_FALSE(box.IsEmpty());
        const bool side = o == TZivTabOrientation::toLeft || o == TZivTabOrientation::toRight;
        EXPECT_EQ(box.Height() > box.Width(), side);
        EXPECT_GT(side ? box.Height() : box.Width(), widthOf("WWWWWW") - 4);
    }
}

TEST_F(NotebookLayoutTest, FocusRectangleIsDrawnOnlyWithTheFocus) {
    AddPages({"One", "Two"});
    auto* edit = fw::Create<fw::Edit>(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 280, 100, 20);
    edit->SetFocus();
    fw::ProcessMessages();
    ASSERT_FALSE(notebook->Focused());
    const auto unfocused = Grab();
    const Rect active = notebook->GetTabRect(0);
    notebook->SetFocus();
    fw::ProcessMessages();
    ASSERT_TRUE(notebook->Focused());
    const auto focused = Grab();
    int changed = 0;
    for (int y = 0; y < TH + 4; ++y) {
        for (int x = 0; x < W; ++x) {
            if (unfocused->Pixel(x, y) != focused->Pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(active.Inflated(2, 2).Contains({x, y})) << x << "," << y;
            }
        }
    }
    EXPECT_GT(changed, 20);
}

TEST_F(NotebookLayoutTest, SetBoundsKeepsTheMinimumDepth) {
    notebook->SetBounds(10, 10, 100, 5);
    EXPECT_EQ(notebook->Height(), 20);
    notebook->SetBounds(10, 10, 5, 5);
    EXPECT_EQ(notebook->Width(), 5);
    notebook->SetTabOrientation(TZivTabOrientation::toLeft);
    notebook->SetBounds(10, 10, 5, 5);
    EXPECT_EQ(notebook->Width(), 20);
    EXPECT_EQ(notebook->Height(), 5);
    // A notebook with a window lays its tabs out and moves its pages at once, before any paint.
    notebook->SetTabOrientation(TZivTabOrientation::toTop);
    AddPages({"One", "Two"});
    Paint();
    notebook->SetBounds(10, 10, 200, 150);
    EXPECT_EQ(notebook->GetPage(1)->BoundsRect(), fw::Bounds(1, TH + 3, 197, 150 - TH - 5));
    // While loading the bounds are taken as they come.
    notebook->BeginLoading();
    notebook->SetBounds(10, 10, 3, 3);
    EXPECT_EQ(notebook->Width(), 3);
    notebook->EndLoading();
}

TEST_F(NotebookLayoutTest, TextRectanglesInvalidationAndAnEmptyNotebook) {
    // With no pages the whole client takes the notebook's colour.
    const auto empty = Grab();
    EXPECT_EQ(empty->Pixel(1, 1), rgbOf(notebook->GetColor()));
    EXPECT_EQ(empty->Pixel(W - 1, H - 1), rgbOf(notebook->GetColor()));

    AddPages({"One"});
    Paint();
    const Rect tab = notebook->GetTabRect(0);
    EXPECT_EQ(notebook->tabGetTabRect(0), (Rect{tab.Left + 5, tab.Top + 3, tab.Right - 6, tab.Bottom}));
    notebook->SetTabOrientation(TZivTabOrientation::toLeft);
    Paint();
    const Rect left = notebook->GetTabRect(0);
    EXPECT_EQ(notebook->tabGetTabRect(0), (Rect{left.Left - 3, left.Top + 5, left.Right, left.Bottom - 6}));
    EXPECT_EQ(notebook->tabGetTabRect(5), Rect{});
    notebook->InvalidateTab(5); // outside the collection: nothing happens
    notebook->InvalidateTab(0);
    fw::ProcessMessages();
}

TEST_F(NotebookLayoutTest, DisabledTabsOwnerDrawnCaptionsAndTheActiveTabsColour) {
    constexpr fw::Color ink = static_cast<fw::Color>(0x00C000);
    constexpr fw::Color face = static_cast<fw::Color>(0xC0C0F0);
    AddPages({"WWWW", "MMMM", "HHHH"});
    for (int i = 0; i < 3; ++i) {
        notebook->GetPage(i)->SetTextColor(ink);
    }
    notebook->GetPage(1)->SetEnabled(false);
    notebook->GetPage(2)->SetTabColor(face);
    notebook->SetPageIndex(2);
    const auto picture = Grab();
    const Rect enabled = notebook->GetTabRect(0);
    const Rect disabled = notebook->GetTabRect(1);
    EXPECT_GT(CountColour(*picture, enabled, ink), 10);
    EXPECT_EQ(CountColour(*picture, disabled, ink), 0);
    EXPECT_GT(CountColour(*picture, disabled.Inflated(-2, -2), fw::clBtnShadow), 10);
    // The notebook takes the active tab's colour without giving up PageUsesTabColor.
    EXPECT_EQ(notebook->GetColor(), face);
    EXPECT_TRUE(notebook->PageUsesTabColor());
    EXPECT_GT(CountColour(*picture, notebook->GetTabRect(2), face), 50);

    // A handler that draws the captions gets each tab's text rectangle; the tabs then draw none.
    std::vector<std::tuple<int, Rect, bool, bool>> drawn;
    notebook->OnDrawTab = [&](fw::Object*, int32_t index, const std::string&, const Rect& r, bool isEnabled,
                              bool active) { drawn.emplace_back(index, r, isEnabled, active); };
    const auto ownerDrawn = Grab();
    EXPECT_EQ(CountColour(*ownerDrawn, enabled, ink), 0);
    ASSERT_GE(drawn.size(), 4u);
    EXPECT_EQ(drawn[0], std::make_tuple(0, notebook->tabGetTabRect(0), true, false));
    EXPECT_EQ(drawn[1], std::make_tuple(1, notebook->tabGetTabRect(1), false, false));
    EXPECT_EQ(drawn[3], std::make_tuple(2, notebook->tabGetTabRect(2), true, true)); // drawn again on top
}

TEST_F(NotebookLayoutTest, TheActiveTabFontWidensAndHeightensTheTabs) {
    fw::Font big;
    big.SetSize(18);
    static fw::Bitmap surface(1, 1);
    surface.GetCanvas().SetFont(big);
    const int bigWidth = surface.GetCanvas().TextWidth("Alpha");
    const int bigHeight = surface.GetCanvas().TextHeight("Wy");
    AddPages({"&Alpha", "Beta"});
    notebook->SetActiveTabFont(big);
    notebook->SetUseActiveTabFont(true);
    notebook->SetTabAutoHeight(true);
    notebook->tabCalcTabInfo();
    // Every tab is measured in both fonts, the wider counting; the tallest font sets the height.
    EXPECT_EQ(notebook->TabHeight(), bigHeight + 4);
    EXPECT_EQ(notebook->GetPage(0)->TabWidth(), bigWidth + 12);
    // One common old-style width: from 20, per page the wider of the two fonts' captions plus 12; an edge of
    // exactly two such tabs leaves nothing to spread.
    const int bigBeta = surface.GetCanvas().TextWidth("Beta");
    int common = std::max(std::max(20, bigWidth), widthOf("Alpha")) + 12;
    common = std::max(std::max(common, bigBeta), widthOf("Beta")) + 12;
    notebook->SetOldStyle(true);
    notebook->SetBounds(10, 10, 2 * common + 4, H);
    notebook->tabCalcTabInfo();
    EXPECT_EQ(notebook->GetPage(0)->TabWidth(), common);
    EXPECT_EQ(notebook->GetPage(1)->TabWidth(), common);
}

TEST_F(NotebookLayoutTest, MoreRowsThanTheNotebookCanHoldPaintWithoutHarm) {
    // Each tab wider than the edge takes a row of its own: 20 rows of 17 pixels in a 244-pixel notebook.
    std::vector<std::string> captions;
    for (int i = 0; i < 20; ++i) {
        captions.push_back(std::string(40, 'W') + std::to_string(i));
    }
    AddPages(captions);
    for (TZivTabOrientation o : {TZivTabOrientation::toTop, TZivTabOrientation::toBottom, TZivTabOrientation::toLeft,
                                 TZivTabOrientation::toRight}) {
        SCOPED_TRACE(static_cast<int>(o));
        notebook->SetTabOrientation(o);
        notebook->SetBounds(10, 10, o == TZivTabOrientation::toTop || o == TZivTabOrientation::toBottom ? 60 : W,
                            o == TZivTabOrientation::toTop || o == TZivTabOrientation::toBottom ? H : 60);
        notebook->SetPageIndex(7);
        const auto picture = Grab();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(notebook->RowCount(), 20);
        EXPECT_EQ(notebook->ActiveRow(), 7);
        // The pages get what is left, which is nothing: never a negative size.
        const Rect page = notebook->GetPage(0)->BoundsRect();
        EXPECT_GE(page.Width(), 0);
        EXPECT_GE(page.Height(), 0);
    }
}

TEST_F(NotebookLayoutTest, TheTabFacesTakeTheirEdgeAndTextShadowColours) {
    constexpr fw::Color light = static_cast<fw::Color>(0x00FFFF);
    constexpr fw::Color dark = static_cast<fw::Color>(0x800080);
    constexpr fw::Color textShadow = static_cast<fw::Color>(0xFF0000);
    AddPages({"WWWW", "MMMM"});
    const auto plain = Grab();
    const Rect tab = notebook->GetTabRect(1);
    EXPECT_EQ(CountColour(*plain, tab, light) + CountColour(*plain, tab, dark) + CountColour(*plain, tab, textShadow),
              0);
    notebook->SetHighlightColor(light);
    notebook->SetShadowColor(dark);
    notebook->SetTextShadowColor(textShadow);
    const auto unshadowed = Grab();
    EXPECT_GE(CountColour(*unshadowed, tab, light), tab.Width() - 4); // the outer edge, partly under the active tab
    EXPECT_GE(CountColour(*unshadowed, tab, dark), tab.Height() - 2); // the trailing edge
    EXPECT_EQ(CountColour(*unshadowed, tab, textShadow), 0);          // no text shadow until asked for
    notebook->SetShadowedText(true);
    const auto shadowed = Grab();
    EXPECT_GT(CountColour(*shadowed, tab, textShadow), 10);
}

TEST_F(NotebookLayoutTest, AnEmptyNotebookNamesItsLackOfPagesOnlyInDesign) {
    notebook->GetFont().SetColor(static_cast<fw::Color>(0x00C000));
    auto inked = [&](const fw::Bitmap& picture) {
        int n = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < W; ++x) {
                n += picture.Pixel(x, y) == rgbOf(static_cast<fw::Color>(0x00C000)) ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_EQ(inked(*Grab()), 0);
    notebook->SetDesigning(true);
    EXPECT_GT(inked(*Grab()), 20);
}

// Records the part of the client each paint covers.
class ClipRecordingNotebook : public TZivNotebook {
public:
    using TZivNotebook::TZivNotebook;
    std::vector<Rect> clips;

protected:
    void Paint() override {
        clips.push_back(GetCanvas().ClipRect());
        TZivNotebook::Paint();
    }
};

TEST_F(NotebookLayoutTest, RepaintingOneTabCoversTheRaisedActiveTab) {
    delete notebook;
    auto* recording = fw::Create<ClipRecordingNotebook>(&form);
    recording->SetParent(&form);
    recording->SetBounds(10, 10, W, H);
    recording->SetTabAutoHeight(false);
    recording->SetTabHeight(TH);
    notebook = recording;
    AddPages({"One", "Two", "Three"});
    notebook->SetPageIndex(1);
    Paint();
    const Rect active = notebook->GetTabRect(1);
    const Rect other = notebook->GetTabRect(2);
    auto covered = [&](const Rect& r) {
        return std::any_of(recording->clips.begin(), recording->clips.end(),
                           [&](const Rect& clip) { return clip.Intersect(r) == r; });
    };
    // The active tab reaches 2 pixels beyond its rectangle on the sides away from the page. (The notebook
    // keeps its own colour, so nothing else asks for a repaint.)
    notebook->SetPageUsesTabColor(false);
    Paint();
    recording->clips.clear();
    notebook->SetTabColor(static_cast<fw::Color>(0x80C0FF));
    fw::ProcessMessages();
    ASSERT_FALSE(recording->clips.empty());
    EXPECT_TRUE(covered({active.Left - 2, active.Top - 2, active.Right + 2, active.Bottom + 5}));
    // So does a colour set on the active page itself.
    recording->clips.clear();
    notebook->GetPage(1)->SetTextColor(fw::clRed);
    fw::ProcessMessages();
    ASSERT_FALSE(recording->clips.empty());
    EXPECT_TRUE(covered({active.Left - 2, active.Top - 2, active.Right + 2, active.Bottom}));
    // Any other tab: its rectangle and 5 pixels towards the page.
    recording->clips.clear();
    notebook->InvalidateTab(2);
    fw::ProcessMessages();
    ASSERT_FALSE(recording->clips.empty());
    EXPECT_TRUE(covered({other.Left, other.Top, other.Right, other.Bottom + 5}));
    EXPECT_FALSE(covered({other.Left - 1, other.Top, other.Right, other.Bottom}));
}
} // namespace
} // namespace kx::widgets
