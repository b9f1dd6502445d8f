// The list box on a real form offscreen: items and the LB_ messages, sorting, single, multiple and extended
// selection by real clicks and keys, double clicks by class style, the scroll bar following the items (its
// arrows and thumb used for real), owner drawing through the draw-item notice, tab stops, the horizontal
// extent and integral height, with the rows read back as pixels.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/ListBox.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/ScrollBarWidgets.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

constexpr int rowHeight = 16;
constexpr int edge = 2;

QWidget* widgetOf(WinControl& control) {
    return qt::PeerOf(control.Handle());
}

Color rgbOf(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

// A list box with the extra window styles a descendant would ask for, counting clicks and double clicks.
class TestList : public ListBox {
public:
    explicit TestList(Component* owner, uint32_t extraStyle = 0) : ListBox(owner), extraStyle_(extraStyle) {
        OnClick = [this](Object*) { ++clicks; };
        OnDblClick = [this](Object*) { ++doubleClicks; };
    }
    int clicks = 0;
    int doubleClicks = 0;

protected:
    void CreateParams(CreateParamsRec& params) override {
        ListBox::CreateParams(params);
        params.Style |= extraStyle_;
    }

private:
    uint32_t extraStyle_;
};

class ListBoxTest : public ::testing::Test {
protected:
    ListBoxTest() {
        ResetKeyStates();
        form.SetBounds(0, 0, 320, 300);
        list = Make(0);
        form.Show();
        ProcessMessages();
    }

    TestList* Make(uint32_t extraStyle) {
        auto* made = Create<TestList>(&form, extraStyle);
        made->SetParent(&form);
        made->SetItemHeight(rowHeight);
        // Client area 116 x 96: six whole rows.
        made->SetBounds(10, 10, 120, 100);
        return made;
    }

    void Fill(ListBox& box, int count) {
        for (int i = 0; i < count; ++i) {
            box.AddItem("item " + std::to_string(i));
        }
        ProcessMessages();
    }

    void Focus(ListBox& box) {
        box.SetFocus();
        ProcessMessages();
        ASSERT_EQ(GetFocus(), box.Handle());
    }

    // A click on a row of the list (client coordinates inside the row).
    void ClickRow(ListBox& box, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(widgetOf(box), Qt::LeftButton, modifiers, QPoint(edge + 20, edge + row * rowHeight + 5));
        ProcessMessages();
    }

    void Key(ListBox& box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(widgetOf(box), key, modifiers);
        ProcessMessages();
    }

    std::vector<int> SelectedItems(ListBox& box) {
        std::vector<int> out;
        for (int i = 0; i < box.Count(); ++i) {
            if (box.Selected(i)) {
                out.push_back(i);
            }
        }
        return out;
    }

    Form form{nullptr};
    TestList* list;
};

TEST_F(ListBoxTest, ItemsGoWhereTheMessagesPutThem) {
    list->SetSorted(true);
    EXPECT_EQ(list->AddItem("pear"), 0);
    EXPECT_EQ(list->AddItem("Apple"), 0);
    EXPECT_EQ(list->AddItem("banana"), 1);
    // Inserting ignores the order; adding keeps it.
    list->InsertItem(0, "zebra");
    list->InsertItem(-1, "cherry");
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Item(0), "zebra");
    EXPECT_EQ(list->Item(4), "cherry");
    list->SetItemData(1, 77);
    EXPECT_EQ(list->ItemData(1), 77u);

    EXPECT_EQ(list->Perform(LB_FINDSTRING, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>("BAN")), 2);
    EXPECT_EQ(list->Perform(LB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>("ban")), LB_ERR);
    EXPECT_EQ(list->Perform(LB_DELETESTRING, 0, 0), 4);
    EXPECT_EQ(list->Item(0), "Apple");

    // Bad indexes and missing buffers answer LB_ERR and change nothing.
    for (uint32_t msg : {LB_GETTEXTLEN, LB_DELETESTRING, LB_GETITEMDATA}) {
        EXPECT_EQ(list->Perform(msg, 4, 0), LB_ERR) << msg;
        EXPECT_EQ(list->Perform(msg, static_cast<uintptr_t>(-1), 0), LB_ERR) << msg;
    }
    EXPECT_EQ(list->Perform(LB_INSERTSTRING, 9, reinterpret_cast<intptr_t>("x")), LB_ERR);
    EXPECT_EQ(list->Perform(LB_GETTEXT, 0, 0), LB_ERR);
    EXPECT_EQ(list->Perform(LB_GETITEMRECT, 0, 0), LB_ERR);
    EXPECT_EQ(list->Perform(LB_SETITEMHEIGHT, 0, MakeLParam(0, 0)), LB_ERR);
    EXPECT_EQ(list->Perform(LB_SETITEMHEIGHT, 0, MakeLParam(256, 0)), LB_ERR);
    EXPECT_EQ(list->Perform(LB_SETTABSTOPS, static_cast<uintptr_t>(-1), 0), 0);
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->ItemHeight(), rowHeight);

    // Points and rows: the item under a point, with the high word set outside the client area.
    EXPECT_EQ(list->Perform(LB_ITEMFROMPOINT, 0, MakeLParam(5, rowHeight + 3)), MakeLParam(1, 0));
    EXPECT_EQ(list->Perform(LB_ITEMFROMPOINT, 0, MakeLParam(5, 90)), MakeLParam(3, 1));
    EXPECT_EQ(list->ItemAtPos({5, 90}, true), -1);
    EXPECT_EQ(list->ItemAtPos({5, 90}, false), 4);
    EXPECT_EQ(list->Perform(LB_SETTOPINDEX, 4, 0), LB_ERR);
    EXPECT_EQ(list->Perform(LB_SETTOPINDEX, 2, 0), LB_OKAY);
    // Four items fit: the top stays at 0.
    EXPECT_EQ(list->TopIndex(), 0);

    // Sorting a list that has items sorts them, the current item going along.
    list->SetSorted(false);
    list->AddItem("aardvark");
    list->SetItemIndex(4);
    list->SetSorted(true);
    EXPECT_EQ(list->Item(0), "aardvark");
    EXPECT_EQ(list->ItemIndex(), 0);
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(ListBoxTest, SingleSelectionFollowsClicksKeysCharactersAndDrags) {
    Fill(*list, 20);
    list->AddItem("kiwi");
    ClickRow(*list, 2);
    EXPECT_EQ(GetFocus(), list->Handle());
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->clicks, 1);
    ClickRow(*list, 2);
    EXPECT_EQ(list->clicks, 1);

    Key(*list, Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 3);
    Key(*list, Qt::Key_End);
    EXPECT_EQ(list->ItemIndex(), 20);
    EXPECT_EQ(list->TopIndex(), 15);
    Key(*list, Qt::Key_Home);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(list->TopIndex(), 0);
    Key(*list, Qt::Key_PageDown);
    EXPECT_EQ(list->ItemIndex(), 5);
    Key(*list, Qt::Key_K);
    EXPECT_EQ(list->ItemIndex(), 20);
    EXPECT_EQ(list->clicks, 6);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{20}));

    // Pressing and moving drags the selection along.
    Key(*list, Qt::Key_Home);
    QWidget* w = widgetOf(*list);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(edge + 20, edge + 1 * rowHeight + 5));
    QTest::mouseMove(w, QPoint(edge + 20, edge + 3 * rowHeight + 5));
    QTest::mouseMove(w, QPoint(edge + 20, edge + 4 * rowHeight + 5));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(edge + 20, edge + 4 * rowHeight + 5));
    EXPECT_EQ(list->ItemIndex(), 4);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{4}));

    // The multiple-selection messages do not apply.
    EXPECT_EQ(list->Perform(LB_SETSEL, 1, 3), LB_ERR);
    EXPECT_EQ(list->Perform(LB_GETSELCOUNT, 0, 0), LB_ERR);
    EXPECT_EQ(list->Perform(LB_SETCURSEL, 7, 0), 7);
    EXPECT_EQ(list->Perform(LB_SETCURSEL, static_cast<uintptr_t>(-1), 0), LB_ERR);
    EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(ListBoxTest, ExtendedSelectionTakesCtrlAndShiftClicks) {
    list->SetMultiSelect(true);
    Fill(*list, 10);
    ClickRow(*list, 1);
    ClickRow(*list, 4, Qt::ShiftModifier);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{1, 2, 3, 4}));
    ClickRow(*list, 2, Qt::ControlModifier);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list->SelCount(), 3);
    // Shift extends from the anchor the Ctrl click left, replacing the rest.
    ClickRow(*list, 0, Qt::ShiftModifier);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{0, 1, 2}));
    Key(*list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{1, 2}));
    // A plain key selects one item; Ctrl moves only the caret.
    Key(*list, Qt::Key_Down);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{2}));
    Key(*list, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{2}));

    // A drag selects from the press to the pointer; with Ctrl it adds that range to what was selected.
    QWidget* w = widgetOf(*list);
    auto drag = [&](int from, int to, Qt::KeyboardModifiers modifiers) {
        QTest::mousePress(w, Qt::LeftButton, modifiers, QPoint(edge + 20, edge + from * rowHeight + 5));
        QTest::mouseMove(w, QPoint(edge + 20, edge + to * rowHeight + 5));
        QTest::mouseRelease(w, Qt::LeftButton, modifiers, QPoint(edge + 20, edge + to * rowHeight + 5));
        ProcessMessages();
    };
    drag(0, 2, Qt::NoModifier);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{0, 1, 2}));
    drag(4, 5, Qt::ControlModifier);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{0, 1, 2, 4, 5}));
    EXPECT_EQ(list->Perform(LB_GETANCHORINDEX, 0, 0), 4);
    Key(*list, Qt::Key_Home);
    Key(*list, Qt::Key_Down, Qt::ControlModifier);
    Key(*list, Qt::Key_Down, Qt::ControlModifier);
    Key(*list, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{0}));
    Key(*list, Qt::Key_Down);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{4}));
    Key(*list, Qt::Key_Up);
    Key(*list, Qt::Key_Up);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{2}));

    int indexes[4] = {-1, -1, -1, -1};
    list->Perform(LB_SELITEMRANGE, 1, MakeLParam(5, 7));
    EXPECT_EQ(list->Perform(LB_GETSELITEMS, 4, reinterpret_cast<intptr_t>(indexes)), 4);
    EXPECT_EQ((std::vector<int>(indexes, indexes + 4)), (std::vector<int>{2, 5, 6, 7}));
    EXPECT_EQ(list->Perform(LB_SETSEL, 0, -1), LB_OKAY);
    EXPECT_EQ(list->SelCount(), 0);
    EXPECT_EQ(list->Perform(LB_SETSEL, 1, 10), LB_ERR);
    EXPECT_EQ(list->Perform(LB_SETCURSEL, 1, 0), LB_ERR);
}

TEST_F(ListBoxTest, MultipleSelectionTogglesByClickAndSpace) {
    list->SetMultiSelect(true);
    list->SetExtendedSelect(false);
    Fill(*list, 10);
    ClickRow(*list, 1);
    ClickRow(*list, 3);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{1, 3}));
    ClickRow(*list, 1);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{3}));
    Key(*list, Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{3}));
    Key(*list, Qt::Key_Space);
    EXPECT_EQ(SelectedItems(*list), (std::vector<int>{2, 3}));
    EXPECT_EQ(list->clicks, 4);
}

TEST_F(ListBoxTest, DoubleClicksNeedTheDoubleClickClassStyle) {
    Fill(*list, 5);
    auto doubleClickRow = [](ListBox& box, int row) {
        const QPoint at(edge + 20, edge + row * rowHeight + 5);
        QTest::mouseClick(widgetOf(box), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(widgetOf(box), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(widgetOf(box), Qt::LeftButton, Qt::NoModifier, at);
        ProcessMessages();
    };
    doubleClickRow(*list, 2);
    EXPECT_EQ(list->doubleClicks, 1);
    EXPECT_EQ(list->ItemIndex(), 2);

    list->SetControlStyle(list->ControlStyle() & ~csDoubleClicks);
    list->RecreateWnd();
    doubleClickRow(*list, 3);
    EXPECT_EQ(list->doubleClicks, 1);
    EXPECT_EQ(list->ItemIndex(), 3);
}

QScrollBar* verticalBar(WinControl& control) {
    return kx::test::ScrollBarOf(control, Qt::Vertical);
}

QRect partOf(QScrollBar* bar, QStyle::SubControl part) {
    return kx::test::ScrollBarPart(bar, part);
}

TEST_F(ListBoxTest, TheScrollBarFollowsTheItemsAndScrollsTheRows) {
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
    Fill(*list, 3);
    EXPECT_FALSE(GetScrollBarState(list->Handle(), SB_VERT).Visible);
    EXPECT_EQ(list->ClientRect().Width(), 116);
    Fill(*list, 17);
    ScrollBarState state = GetScrollBarState(list->Handle(), SB_VERT);
    EXPECT_TRUE(state.Visible);
    EXPECT_EQ(state.Slider, (SliderRange{0, 14, 6, 0}));
    EXPECT_EQ(list->ClientRect().Width(), 116 - barWidth);

    QScrollBar* bar = verticalBar(*list);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, partOf(bar, QStyle::SC_ScrollBarAddLine).center());
    EXPECT_EQ(list->TopIndex(), 1);
    EXPECT_EQ(GetScrollBarState(list->Handle(), SB_VERT).Slider.Value, 1);

    // The thumb dragged to the end shows the last page.
    const QRect thumb = partOf(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = partOf(bar, QStyle::SC_ScrollBarGroove);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QTest::mouseMove(bar, QPoint(thumb.center().x(), (thumb.center().y() + groove.bottom()) / 2));
    QTest::mouseMove(bar, QPoint(thumb.center().x(), groove.bottom() + 20));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(thumb.center().x(), groove.bottom() + 20));
    ProcessMessages();
    EXPECT_EQ(list->TopIndex(), 14);
    EXPECT_EQ(GetScrollBarState(list->Handle(), SB_VERT).Slider.Value, 14);
    Rect r;
    list->Perform(LB_GETITEMRECT, 19, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(r, (Rect{0, 5 * rowHeight, 116 - barWidth, 6 * rowHeight}));

    // The rows slid with the scrolling: the last row shows the last item's text, not the background.
    list->Update();
    auto picture = GrabWindow(list->Handle());
    bool inked = false;
    for (int x = edge + 2; x < edge + 40; ++x) {
        for (int y = edge + 5 * rowHeight; y < edge + 6 * rowHeight; ++y) {
            inked = inked || picture->Pixel(x, y) != rgbOf(clWindow);
        }
    }
    EXPECT_TRUE(inked);

    // Deleting items brings the top back so that the last page stays full.
    while (list->Count() > 8) {
        list->DeleteItem(0);
    }
    EXPECT_EQ(list->TopIndex(), 2);
    EXPECT_EQ(GetScrollBarState(list->Handle(), SB_VERT).Slider, (SliderRange{0, 2, 6, 2}));
}

TEST_F(ListBoxTest, TheWheelScrollsThreeRowsANotch) {
    Fill(*list, 20);
    Focus(*list);
    auto wheel = [](QWidget* over, int delta) {
        QWheelEvent event(QPointF(3, 3), QPointF(over->mapToGlobal(QPoint(3, 3))), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &event);
        ProcessMessages();
    };
    wheel(widgetOf(*list), -120);
    EXPECT_EQ(list->TopIndex(), 3);
    // Half notches add up; over the bar the wheel is the list's too.
    wheel(widgetOf(*list), -60);
    EXPECT_EQ(list->TopIndex(), 3);
    wheel(verticalBar(*list), -60);
    EXPECT_EQ(list->TopIndex(), 6);
    EXPECT_EQ(GetScrollPos(list->Handle(), SB_VERT), 6);
    for (int i = 0; i < 5; ++i) {
        wheel(widgetOf(*list), -120);
    }
    EXPECT_EQ(list->TopIndex(), 14);
    wheel(widgetOf(*list), 360);
    EXPECT_EQ(list->TopIndex(), 5);
}

TEST_F(ListBoxTest, TheHorizontalExtentGivesTheHorizontalBar) {
    auto* wide = Make(WS_HSCROLL);
    wide->SetLeft(150);
    Fill(*wide, 3);
    EXPECT_FALSE(GetScrollBarState(wide->Handle(), SB_HORZ).Visible);
    wide->SetHorizontalExtent(300);
    EXPECT_EQ(wide->Perform(LB_GETHORIZONTALEXTENT, 0, 0), 300);
    const ScrollBarState horz = GetScrollBarState(wide->Handle(), SB_HORZ);
    EXPECT_TRUE(horz.Visible);
    EXPECT_EQ(horz.Slider, (SliderRange{0, 300 - 116, 116, 0}));
    wide->Perform(WM_HSCROLL, SB_PAGERIGHT, 0);
    EXPECT_EQ(GetScrollPos(wide->Handle(), SB_HORZ), 116);
    EXPECT_EQ(wide->ItemRect(0), (Rect{-116, 0, 300 - 116, rowHeight}));
    wide->SetHorizontalExtent(50);
    EXPECT_FALSE(GetScrollBarState(wide->Handle(), SB_HORZ).Visible);
}

TEST_F(ListBoxTest, OwnerDrawnRowsComeThroughTheDrawItemNotice) {
    struct Drawn {
        int index;
        Rect rect;
        uint32_t state;
    };
    std::vector<Drawn> drawn;
    list->SetStyle(ListBoxStyle::lbOwnerDrawFixed);
    list->SetItemHeight(18);
    list->OnDrawItem = [&](WinControl* control, int index, const Rect& rect, uint32_t state) {
        drawn.push_back({index, rect, state});
        Canvas& canvas = static_cast<ListBox*>(control)->GetCanvas();
        canvas.GetBrush().SetColor((state & ODS_SELECTED) ? clRed : (index % 2 ? clLime : clBlue));
        canvas.FillRect(rect);
    };
    Fill(*list, 20);
    list->SetTopIndex(3);
    Focus(*list);
    list->SetItemIndex(4);
    drawn.clear();
    list->Invalidate();
    list->Update();

    // Only the rows in view (five whole ones and a part), each in its rectangle with its state.
    ASSERT_EQ(drawn.size(), 6u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].index, 3 + static_cast<int>(i));
        EXPECT_EQ(drawn[i].rect,
                  (Rect{0, 18 * static_cast<int>(i), list->ClientRect().Width(), 18 * (static_cast<int>(i) + 1)}));
        EXPECT_EQ(drawn[i].state, drawn[i].index == 4 ? (ODS_SELECTED | ODS_FOCUS) : 0u);
    }
    auto picture = GrabWindow(list->Handle());
    EXPECT_EQ(picture->Pixel(edge + 30, edge + 9), rgbOf(clLime));
    EXPECT_EQ(picture->Pixel(edge + 30, edge + 18 + 9), rgbOf(clRed));
    EXPECT_EQ(picture->Pixel(edge + 30, edge + 36 + 9), rgbOf(clLime));
    EXPECT_EQ(picture->Pixel(edge + 30, edge + 54 + 9), rgbOf(clBlue));
}

TEST_F(ListBoxTest, StandardRowsShowSelectionAndFocus) {
    Fill(*list, 4);
    Focus(*list);
    list->SetItemIndex(1);
    list->Update();
    auto picture = GrabWindow(list->Handle());
    EXPECT_EQ(picture->Pixel(edge + 100, edge + rowHeight + 8), rgbOf(clHighlight));
    EXPECT_EQ(picture->Pixel(edge + 100, edge + 8), rgbOf(clWindow));
    // Below the items the window colour.
    EXPECT_EQ(picture->Pixel(edge + 50, edge + 5 * rowHeight + 8), rgbOf(clWindow));
    // The focus rectangle inverts every other pixel of the selected row's edge.
    int inverted = 0;
    for (int x = edge; x < edge + 10; ++x) {
        inverted += picture->Pixel(x, edge + rowHeight) != rgbOf(clHighlight) ? 1 : 0;
    }
    EXPECT_EQ(inverted, 5);
}

// The first column at or right of From in which the row at Y shows ink (not the window colour).
int firstInk(const Bitmap& picture, int from, int top, int bottom) {
    for (int x = from; x < picture.Width(); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (picture.Pixel(x, y) != rgbOf(clWindow)) {
                return x;
            }
        }
    }
    return -1;
}

TEST_F(ListBoxTest, TabStopsInDialogUnitsLandOnTheirPixels) {
    // Pixel stops turned into dialog units with the system's dialog base unit (integer division, as callers
    // do) and back.
    const int base = ListBox::DialogBaseUnitX();
    EXPECT_EQ(base, GetDialogBaseUnits().Width);
    struct StopCase {
        std::string name;
        int units;
        int pixels;
    };
    // The pixel stops of the list box base (8 and 16 characters of a 6-pixel average) come back exact.
    for (const StopCase& c : {StopCase{"48 pixels", 48 * 4 / base, 48}, StopCase{"96 pixels", 96 * 4 / base, 96},
                              StopCase{"one dialog unit", 1, base / 4}, StopCase{"none", 0, 0}}) {
        list->Perform(LB_SETTABSTOPS, 1, reinterpret_cast<intptr_t>(&c.units));
        ASSERT_EQ(list->TabStopPixels().size(), 1u) << c.name;
        EXPECT_EQ(list->TabStopPixels()[0], c.pixels) << c.name;
    }

    auto* tabbed = Make(LBS_USETABSTOPS);
    tabbed->SetBounds(150, 10, 160, 100);
    const int units[2] = {48 * 4 / base, 96 * 4 / base};
    tabbed->Perform(LB_SETTABSTOPS, 2, reinterpret_cast<intptr_t>(units));
    const std::vector<int> stops{48, 96};
    EXPECT_EQ(tabbed->TabStopPixels(), stops);
    tabbed->AddItem("i\tW\tW");
    tabbed->AddItem("W");
    tabbed->Update();
    auto picture = GrabWindow(tabbed->Handle());
    const int textLeft = edge + 2;
    const int second = firstInk(*picture, textLeft + 20, edge, edge + rowHeight);
    const int third = firstInk(*picture, second + 20, edge, edge + rowHeight);
    // A "W" drawn at the text's start (row 2) shows where a W's ink begins relative to its origin.
    const int bearing = firstInk(*picture, textLeft, edge + rowHeight, edge + 2 * rowHeight) - textLeft;
    EXPECT_EQ(second - bearing, textLeft + stops[0]);
    EXPECT_EQ(third - bearing, textLeft + stops[1]);

    // No stops: the default every 32 dialog units.
    tabbed->Perform(LB_SETTABSTOPS, 0, 0);
    EXPECT_TRUE(tabbed->TabStopPixels().empty());
    tabbed->Update();
    picture = GrabWindow(tabbed->Handle());
    EXPECT_EQ(firstInk(*picture, textLeft + 20, edge, edge + rowHeight) - bearing, textLeft + 32 * base / 4);
}

TEST_F(ListBoxTest, IntegralHeightCutsTheWindowToWholeRows) {
    list->SetIntegralHeight(true);
    list->SetBounds(10, 10, 120, 105);
    EXPECT_EQ(list->ClientRect().Height(), 96);
    EXPECT_EQ(list->Height(), 100);
    list->SetIntegralHeight(false);
    list->SetBounds(10, 10, 120, 105);
    EXPECT_EQ(list->Height(), 105);
}

} // namespace
} // namespace kx::fw
