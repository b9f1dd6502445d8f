// The virtual list box on a real form offscreen, with the form's controller translating its keys: lists of
// 2147483647 and of 100,000 items paged, wheeled and scrolled by the real bar's thumb, the scaling numbers
// of the edge cases, rows asked for only while in view, single and multiple selection by real clicks, keys
// and press-and-drag (the moves and the release queued before the press, since the press tracks the mouse
// while pumping messages), inserts and deletes around the active item, bad input to every operation and
// list-box message, and the rows read back as pixels.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/lists/ZivVirtualListBox.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/ScrollBarWidgets.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

constexpr int rowHeight = 16;
constexpr int edge = 2;
constexpr int rows = 5;
constexpr int32_t maxItems = 2147483647;

QWidget* widgetOf(fw::WinControl& control) {
    return fw::qt::PeerOf(control.Handle());
}

fw::Color rgbOf(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

QScrollBar* verticalBar(fw::WinControl& control) {
    return kx::test::ScrollBarOf(control, Qt::Vertical);
}

QRect partOf(QScrollBar* bar, QStyle::SubControl part) {
    return kx::test::ScrollBarPart(bar, part);
}

// A point inside a row of the list, in the coordinates of its window (border included).
QPoint rowPoint(int row) {
    return QPoint(edge + 20, edge + row * rowHeight + 5);
}

class VirtualListTest : public ::testing::Test {
protected:
    VirtualListTest() {
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 400, 300);
        controller = fw::Create<TZivController>(&form);
    }

    // A list of five whole rows, its items' texts "item N"; with Multi the owner keeps a selection set.
    TZivVirtualListBox* Make(int32_t count, bool multi = false) {
        form.BeginLoading();
        auto* made = fw::Create<TZivVirtualListBox>(&form);
        made->SetParent(&form);
        made->SetMultiSelect(multi);
        form.EndLoading();
        made->SetRowHeight(rowHeight);
        made->SetBounds(10, 10, 200, rows * rowHeight + 2 * edge);
        made->SetNumItems(count);
        made->OnGetItem = [this](fw::Object*, int32_t index, std::string& text) {
            asked.push_back(index);
            text = "item " + std::to_string(index);
        };
        if (multi) {
            made->OnIsSelected = [this](fw::Object*, int32_t index, bool& selected) {
                selected = chosen.count(index) != 0;
            };
            made->OnSelect = [this, made](fw::Object*, int32_t index, bool selected) {
                if (index == -1) {
                    chosen.clear();
                    if (selected) {
                        for (int32_t i = 0; i < made->NumItems(); ++i) {
                            chosen.insert(i);
                        }
                    }
                } else if (selected) {
                    chosen.insert(index);
                } else {
                    chosen.erase(index);
                }
            };
        }
        made->OnClick = [this](fw::Object*) { ++clicks; };
        form.Show();
        fw::ProcessMessages();
        return made;
    }

    void Focus(TZivVirtualListBox& list) {
        list.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), list.Handle());
    }

    void Key(TZivVirtualListBox& list, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(widgetOf(list), key, modifiers);
        fw::ProcessMessages();
    }

    void Wheel(TZivVirtualListBox& list, int delta) {
        QWidget* w = widgetOf(list);
        QWheelEvent event(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
        fw::ProcessMessages();
    }

    // A click: the release queued before the press, which may track the mouse until it comes.
    void Click(TZivVirtualListBox& list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* w = widgetOf(list);
        const QPoint p = rowPoint(row);
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                                                       Qt::NoButton, modifiers));
        QTest::mousePress(w, Qt::LeftButton, modifiers, p);
        fw::ProcessMessages();
    }

    // A press on FromRow with the moves over Path and the release queued first: the press tracks the
    // mouse by pumping messages, so they arrive while it runs.
    void Drag(TZivVirtualListBox& list, int fromRow, const std::vector<int>& path) {
        QWidget* w = widgetOf(list);
        for (int row : path) {
            const QPoint p = rowPoint(row);
            QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton,
                                                           Qt::LeftButton, Qt::NoModifier));
        }
        const QPoint end = rowPoint(path.empty() ? fromRow : path.back());
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, end, w->mapToGlobal(end),
                                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, rowPoint(fromRow));
        fw::ProcessMessages();
    }

    fw::ScrollInfo Bar(TZivVirtualListBox& list) {
        fw::ScrollInfo info;
        info.Mask = fw::SIF_ALL;
        fw::GetScrollInfo(list.Handle(), fw::SB_VERT, info);
        return info;
    }

    fw::Form form{nullptr};
    TZivController* controller = nullptr;
    std::vector<int32_t> asked;
    std::set<int32_t> chosen;
    int clicks = 0;
};

TEST_F(VirtualListTest, TheVerticalBarIsScaledAboveThe16BitPositions) {
    struct ScaleCase {
        std::string name;
        int32_t count;
        TZivScrollBars bars;
        int32_t numItems;
        int32_t divisor;
        int32_t limit;
    };
    const ScaleCase cases[] = {
        {"the largest count", maxItems, TZivScrollBars::ssVertical, maxItems, 131070, 16384},
        {"100,000 items", 100000, TZivScrollBars::ssVertical, 100000, 6, 16666},
        {"the largest unscaled", 32767, TZivScrollBars::ssVertical, 32767, 1, 32767},
        {"the first scaled", 32768, TZivScrollBars::ssVertical, 32768, 2, 16384},
        {"fewer items than rows", 3, TZivScrollBars::ssVertical, 3, 1, 0},
        {"no vertical bar", 1000, TZivScrollBars::ssHorizontal, 1000, 1, 0},
        {"a negative count", -5, TZivScrollBars::ssVertical, maxItems, 131070, 16384},
    };
    for (const ScaleCase& c : cases) {
        TZivVirtualListBox* list = Make(c.count);
        list->SetScrollBars(c.bars);
        fw::ProcessMessages();
        EXPECT_EQ(list->NumItems(), c.numItems) << c.name;
        EXPECT_EQ(list->LastIndex(), c.numItems - 1) << c.name;
        EXPECT_EQ(list->ScrollDivisor(), c.divisor) << c.name;
        EXPECT_EQ(list->ScrollLimit(), c.limit) << c.name;
        // The horizontal bar takes the height of the last row.
        EXPECT_EQ(list->VisibleRows(), c.bars == TZivScrollBars::ssHorizontal ? rows - 1 : rows) << c.name;
        if (c.limit > 0) {
            const fw::ScrollInfo info = Bar(*list);
            EXPECT_EQ(info.Max, c.limit - 1) << c.name;
            EXPECT_EQ(info.Page, static_cast<uint32_t>(rows)) << c.name;
        }
        delete list;
    }
}

TEST_F(VirtualListTest, TheLargestListPagesAndWheelsToItsEndWithoutOverflow) {
    TZivVirtualListBox* list = Make(maxItems);
    std::vector<int32_t> tops;
    list->OnTopIndexChanged = [&tops](fw::Object*, int32_t top) { tops.push_back(top); };
    Focus(*list);
    asked.clear();
    Key(*list, Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 0);
    Key(*list, Qt::Key_PageDown);
    EXPECT_EQ(list->ItemIndex(), 4);
    Key(*list, Qt::Key_End);
    EXPECT_EQ(list->ItemIndex(), maxItems - 1);
    EXPECT_EQ(list->TopIndex(), maxItems - rows);
    EXPECT_EQ(list->AnchorIndex(), maxItems - 1);
    EXPECT_EQ(tops, (std::vector<int32_t>{maxItems - rows}));
    // At the end the keys and the wheel stay there.
    Key(*list, Qt::Key_Down);
    Key(*list, Qt::Key_PageDown);
    Wheel(*list, -120);
    EXPECT_EQ(list->ItemIndex(), maxItems - 1);
    EXPECT_EQ(list->TopIndex(), maxItems - rows);
    list->Scroll(0, maxItems);
    EXPECT_EQ(list->TopIndex(), maxItems - rows);
    Key(*list, Qt::Key_PageUp);
    EXPECT_EQ(list->ItemIndex(), maxItems - rows);
    Wheel(*list, 120);
    EXPECT_EQ(list->TopIndex(), maxItems - rows - 3);
    // Only rows in view were ever asked for.
    list->Update();
    ASSERT_FALSE(asked.empty());
    for (int32_t index : asked) {
        EXPECT_TRUE(index <= 5 || index >= maxItems - rows - 3) << index;
    }
    // A far row's rectangle is clamped, not overflowed; the last row's is exact.
    fw::Rect r;
    list->Perform(fw::LB_SETTOPINDEX, 0, 0);
    EXPECT_EQ(list->TopIndex(), 0);
    EXPECT_EQ(list->Perform(fw::LB_GETITEMRECT, static_cast<uintptr_t>(maxItems - 1), reinterpret_cast<intptr_t>(&r)),
              0);
    EXPECT_GT(r.Top, 0);
    list->Perform(fw::LB_SETTOPINDEX, static_cast<uintptr_t>(maxItems - 1), 0);
    list->Perform(fw::LB_GETITEMRECT, static_cast<uintptr_t>(maxItems - 1), reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(r.Top, (rows - 1) * rowHeight);
    EXPECT_EQ(r.Bottom, rows * rowHeight);
    // Home comes back to the start.
    Key(*list, Qt::Key_Home);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(list->TopIndex(), 0);
    EXPECT_EQ(fw::GetScrollPos(list->Handle(), fw::SB_VERT), 0);
}

TEST_F(VirtualListTest, TheThumbAtTheEndOfAScaledBarShowsTheLastPageExactly) {
    TZivVirtualListBox* list = Make(100000);
    // The bar's page is in rows, so its last position is 16666 - 5.
    list->Perform(fw::WM_VSCROLL, static_cast<uintptr_t>(fw::MakeLParam(fw::SB_THUMBPOSITION, 16660)), 0);
    EXPECT_EQ(list->TopIndex(), 16660 * 6);
    list->Perform(fw::WM_VSCROLL, static_cast<uintptr_t>(fw::MakeLParam(fw::SB_THUMBTRACK, 16661)), 0);
    EXPECT_EQ(list->TopIndex(), 100000 - rows);
    list->Perform(fw::WM_VSCROLL, static_cast<uintptr_t>(fw::MakeLParam(fw::SB_THUMBPOSITION, 0)), 0);
    EXPECT_EQ(list->TopIndex(), 0);

    // The real bar's thumb dragged past its end.
    QScrollBar* bar = verticalBar(*list);
    ASSERT_NE(bar, nullptr);
    const QRect thumb = partOf(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = partOf(bar, QStyle::SC_ScrollBarGroove);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb.center());
    QTest::mouseMove(bar, QPoint(thumb.center().x(), (thumb.center().y() + groove.bottom()) / 2));
    QTest::mouseMove(bar, QPoint(thumb.center().x(), groove.bottom() + 20));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(thumb.center().x(), groove.bottom() + 20));
    fw::ProcessMessages();
    EXPECT_EQ(list->TopIndex(), 100000 - rows);
    asked.clear();
    list->Invalidate();
    list->Update();
    EXPECT_EQ(asked, (std::vector<int32_t>{99995, 99996, 99997, 99998, 99999}));

    // The bar's arrows step one row.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, partOf(bar, QStyle::SC_ScrollBarSubLine).center());
    fw::ProcessMessages();
    EXPECT_EQ(list->TopIndex(), 100000 - rows - 1);
}

TEST_F(VirtualListTest, SingleSelectionFollowsClicksKeysAndDrags) {
    TZivVirtualListBox* list = Make(20);
    // The selection model is fixed once the list runs; the list asks for arrows and characters.
    list->SetMultiSelect(true);
    EXPECT_FALSE(list->MultiSelect());
    const intptr_t wanted = fw::DLGC_WANTARROWS | fw::DLGC_WANTCHARS;
    EXPECT_EQ(list->Perform(fw::WM_GETDLGCODE, 0, 0) & wanted, wanted);
    Click(*list, 2);
    EXPECT_EQ(fw::GetFocus(), list->Handle());
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(list->FocusedIndex(), 2);
    EXPECT_EQ(clicks, 1);
    Key(*list, Qt::Key_Up);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(clicks, 2);
    // Extending keys do nothing without multiple selection.
    Key(*list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(list->Perform(fw::LB_SETCURSEL, 3, 0), fw::LB_ERR);
    EXPECT_EQ(list->ItemIndex(), 1);

    Drag(*list, 0, {1, 3, 4});
    EXPECT_EQ(list->ItemIndex(), 4);
    EXPECT_EQ(list->AnchorIndex(), 4);
    EXPECT_FALSE(list->MouseCapture());
    // Dragged below the rows the list scrolls.
    Drag(*list, 4, {rows + 1});
    EXPECT_GT(list->TopIndex(), 0);
    EXPECT_EQ(list->ItemIndex(), list->TopIndex() + rows - 1);

    // A key the controller's table maps to a user command (256 and up) is handed to the owner.
    controller->EntryCommands().AddCommand("Default", static_cast<uint8_t>(fw::VK_F1 + 8), 0, 0, 0, 300);
    std::vector<uint16_t> commands;
    list->OnUserCommand = [&commands](fw::Object*, uint16_t command) { commands.push_back(command); };
    const int32_t current = list->ItemIndex();
    Key(*list, Qt::Key_F9);
    EXPECT_EQ(commands, (std::vector<uint16_t>{300}));
    EXPECT_EQ(list->ItemIndex(), current);

    // A typed character picks the item OnCharToItem answers; an answer outside the items is dropped.
    list->OnCharToItem = [](fw::Object*, char ch, int32_t& index) { index = ch == 'k' ? 12 : 99; };
    Key(*list, Qt::Key_K);
    EXPECT_EQ(list->ItemIndex(), 12);
    Key(*list, Qt::Key_J);
    EXPECT_EQ(list->ItemIndex(), 12);
    list->CenterCurrentLine();
    EXPECT_EQ(list->TopIndex(), 12 - rows / 2);

    // While the controller holds a pending entry error a press on the unfocused list is eaten.
    auto* other = fw::Create<TZivVirtualListBox>(&form);
    other->SetParent(&form);
    other->SetBounds(220, 10, 150, 84);
    other->SetNumItems(10);
    fw::ProcessMessages();
    Focus(*other);
    controller->SetErrorPending(true);
    const int32_t before = list->ItemIndex();
    Click(*list, 0);
    EXPECT_EQ(fw::GetFocus(), other->Handle());
    EXPECT_EQ(list->ItemIndex(), before);
    controller->SetErrorPending(false);

    // The suppressing flag keeps the focus where it is.
    list->SetSkipFocusOnPress(true);
    Focus(*other);
    Click(*list, 1);
    EXPECT_EQ(fw::GetFocus(), other->Handle());
    EXPECT_EQ(list->ItemIndex(), list->TopIndex() + 1);
}

TEST_F(VirtualListTest, MultipleSelectionTakesCtrlShiftAndDrags) {
    TZivVirtualListBox* list = Make(1000, true);
    Click(*list, 1);
    EXPECT_EQ(chosen, (std::set<int32_t>{1}));
    Click(*list, 3, Qt::ControlModifier);
    EXPECT_EQ(chosen, (std::set<int32_t>{1, 3}));
    Click(*list, 1, Qt::ControlModifier);
    EXPECT_EQ(chosen, (std::set<int32_t>{3}));
    EXPECT_EQ(list->AnchorIndex(), 1);
    Click(*list, 4, Qt::ShiftModifier);
    EXPECT_EQ(chosen, (std::set<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(list->ItemIndex(), 4);
    Key(*list, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(chosen, (std::set<int32_t>{1, 2, 3}));

    Drag(*list, 4, {3, 2, 0});
    EXPECT_EQ(chosen, (std::set<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(list->ItemIndex(), 0);
    Drag(*list, 1, {2});
    EXPECT_EQ(chosen, (std::set<int32_t>{1, 2}));
    // A plain click on the active item leaves it the one selected item.
    Click(*list, 2);
    EXPECT_EQ(chosen, (std::set<int32_t>{2}));
    Click(*list, 2);
    EXPECT_EQ(chosen, (std::set<int32_t>{2}));
    EXPECT_EQ(list->ItemIndex(), 2);
    Drag(*list, 1, {2});

    // The list-box messages of multiple selection.
    EXPECT_EQ(list->Perform(fw::LB_SELITEMRANGE, 1, fw::MakeLParam(10, 12)), 0);
    EXPECT_EQ(chosen, (std::set<int32_t>{1, 2, 10, 11, 12}));
    EXPECT_EQ(list->Perform(fw::LB_GETSEL, 11, 0), 1);
    EXPECT_EQ(list->Perform(fw::LB_SETSEL, 0, 11), 0);
    EXPECT_EQ(list->Perform(fw::LB_GETSEL, 11, 0), 0);
    EXPECT_EQ(list->Perform(fw::LB_SETSEL, 0, -1), 0);
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(list->Perform(fw::LB_SETCURSEL, 7, 0), 0);
    EXPECT_EQ(list->ItemIndex(), 7);
    list->SelectAll();
    EXPECT_EQ(chosen.size(), 1000u);
    list->DeselectAll();
    EXPECT_TRUE(chosen.empty());

    // Protected items are never reported selected.
    list->OnGetItemStatus = [](fw::Object*, int32_t index, bool& protect) { protect = index == 20; };
    list->Perform(fw::LB_SELITEMRANGE, 1, fw::MakeLParam(19, 21));
    EXPECT_EQ(chosen, (std::set<int32_t>{19, 21}));

    // Without its events multiple selection says which one is missing.
    list->OnSelect = nullptr;
    EXPECT_THROW(list->SelectAll(), EOnSelectNotAssigned);
    list->OnIsSelected = nullptr;
    EXPECT_THROW(list->Perform(fw::LB_GETSEL, 1, 0), EOnIsSelectedNotAssigned);
    try {
        list->Perform(fw::LB_GETSEL, 1, 0);
    } catch (const EOnIsSelectedNotAssigned& e) {
        EXPECT_EQ(e.Message(), "OnIsSelected event is not assigned");
    }
}

// Extending the selection by keys moves the active item past the rows in view; the list follows it.
TEST_F(VirtualListTest, ExtendingKeysScrollTheNewActiveItemIntoView) {
    TZivVirtualListBox* list = Make(1000, true);
    Click(*list, 3);
    ASSERT_EQ(list->ItemIndex(), 3);
    ASSERT_EQ(list->TopIndex(), 0);
    Key(*list, Qt::Key_Down, Qt::ShiftModifier);
    Key(*list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(list->ItemIndex(), 5);
    EXPECT_EQ(list->TopIndex(), 1);
    EXPECT_EQ(chosen, (std::set<int32_t>{3, 4, 5}));
    Key(*list, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(list->ItemIndex(), 5 + rows - 1);
    EXPECT_EQ(list->TopIndex(), 5);
    EXPECT_EQ(chosen.size(), 7u);
    Key(*list, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(list->ItemIndex(), 999);
    EXPECT_EQ(list->TopIndex(), 1000 - rows);
    EXPECT_EQ(chosen.size(), 997u);
    EXPECT_EQ(*chosen.begin(), 3);
    Key(*list, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(list->TopIndex(), 0);
    EXPECT_EQ(chosen, (std::set<int32_t>{0, 1, 2, 3}));
}

// Choosing an active item when there was none deselects everything first; from an active item only that
// item is deselected.
TEST_F(VirtualListTest, AnActiveItemChosenFromNoneStartsTheSelectionAfresh) {
    TZivVirtualListBox* list = Make(100, true);
    Click(*list, 1);
    Click(*list, 3, Qt::ControlModifier);
    ASSERT_EQ(chosen, (std::set<int32_t>{1, 3}));
    ASSERT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(list->Perform(fw::LB_SETCURSEL, 20, 0), 0);
    EXPECT_EQ(chosen, (std::set<int32_t>{1, 20}));

    // Deleting at the active item leaves none while the owner still keeps 1 and 20.
    list->DeleteItemsAt(1, 20);
    ASSERT_EQ(list->ItemIndex(), -1);
    ASSERT_EQ(chosen, (std::set<int32_t>{1, 20}));
    EXPECT_EQ(list->Perform(fw::LB_SETCURSEL, 7, 0), 0);
    EXPECT_EQ(list->ItemIndex(), 7);
    EXPECT_EQ(chosen, (std::set<int32_t>{7}));
}

// Double clicks on rows reach OnDblClick; on the header band they are eaten.
TEST_F(VirtualListTest, DoubleClicksOnRowsAreReportedAndOnTheHeaderEaten) {
    TZivVirtualListBox* list = Make(100);
    int doubles = 0;
    list->OnDblClick = [&doubles](fw::Object*) { ++doubles; };
    auto doubleClick = [&](int row) {
        QWidget* w = widgetOf(*list);
        const QPoint p = rowPoint(row);
        Click(*list, row);
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                                                       Qt::NoButton, Qt::NoModifier));
        QMouseEvent press(QEvent::MouseButtonDblClick, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        fw::ProcessMessages();
    };
    doubleClick(2);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(list->ItemIndex(), 2);

    list->SetShowHeader(true);
    list->SetHeader("Name");
    int headerClicks = 0;
    list->OnClickHeader = [&headerClicks](fw::Object*, fw::Point) { ++headerClicks; };
    fw::ProcessMessages();
    doubleClick(0);
    EXPECT_EQ(doubles, 1);
    EXPECT_GE(headerClicks, 1);
    EXPECT_EQ(list->ItemIndex(), 2);
    doubleClick(3);
    EXPECT_EQ(doubles, 2);
}

TEST_F(VirtualListTest, InsertsAndDeletesMoveOrClearTheActiveItem) {
    TZivVirtualListBox* list = Make(100);
    list->SetItemIndex(10);
    list->InsertItemsAt(5, 3);
    EXPECT_EQ(list->NumItems(), 105);
    EXPECT_EQ(list->ItemIndex(), 15);
    list->InsertItemsAt(5, 20);
    EXPECT_EQ(list->ItemIndex(), 15);
    list->DeleteItemsAt(2, 30);
    EXPECT_EQ(list->NumItems(), 108);
    EXPECT_EQ(list->ItemIndex(), 15);
    list->DeleteItemsAt(1, 15);
    EXPECT_EQ(list->ItemIndex(), -1);

    // Near the largest count the count stops there; the top stays on a full page.
    list->SetNumItems(maxItems - 2);
    list->InsertItemsAt(10, 0);
    EXPECT_EQ(list->NumItems(), maxItems);
    list->SetTopIndex(maxItems - 1);
    EXPECT_EQ(list->TopIndex(), maxItems - rows);
    list->DeleteItemsAt(10, maxItems - 10);
    EXPECT_EQ(list->NumItems(), maxItems - 10);
    EXPECT_EQ(list->TopIndex(), maxItems - 10 - rows);

    // Within an update nothing is drawn and an insert does not slide the rows; the end repaints.
    list->BeginUpdate();
    list->BeginUpdate();
    asked.clear();
    list->InsertItemsAt(3, 0);
    list->Invalidate();
    list->Update();
    EXPECT_TRUE(asked.empty());
    list->EndUpdate();
    list->Update();
    EXPECT_TRUE(asked.empty());
    list->EndUpdate();
    list->Update();
    EXPECT_FALSE(asked.empty());

    // A count below the active item leaves none.
    list->SetNumItems(100);
    list->SetItemIndex(60);
    list->SetNumItems(50);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->TopIndex(), 50 - rows);

    // Bad counts and indexes change nothing.
    const int32_t before = list->NumItems();
    list->InsertItemsAt(-1, 0);
    list->InsertItemsAt(1, -1);
    list->DeleteItemsAt(0, 0);
    list->DeleteItemsAt(1, before);
    list->DeleteItemsAt(1, -7);
    EXPECT_EQ(list->NumItems(), before);
    // Deleting more than follow the index removes what follows.
    list->SetNumItems(10);
    list->DeleteItemsAt(100, 4);
    EXPECT_EQ(list->NumItems(), 4);
    EXPECT_EQ(list->TopIndex(), 0);
    list->Perform(fw::LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(list->NumItems(), 0);
    EXPECT_EQ(list->LastIndex(), -1);
}

TEST_F(VirtualListTest, BadIndexesAndMismatchedUpdatesAreRefused) {
    TZivVirtualListBox* list = Make(50);
    struct MessageCase {
        std::string name;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    fw::Rect r;
    const MessageCase cases[] = {
        {"selection state past the end", fw::LB_GETSEL, 50, 0},
        {"selection state below zero", fw::LB_GETSEL, static_cast<uintptr_t>(-2), 0},
        {"a rectangle past the end", fw::LB_GETITEMRECT, 50, reinterpret_cast<intptr_t>(&r)},
        {"a rectangle without a place for it", fw::LB_GETITEMRECT, 3, 0},
        {"the top past the end", fw::LB_SETTOPINDEX, 50, 0},
        {"the top below zero", fw::LB_SETTOPINDEX, static_cast<uintptr_t>(-1), 0},
        {"a range in a single-selection list", fw::LB_SELITEMRANGE, 1, fw::MakeLParam(1, 2)},
        {"a selection in a single-selection list", fw::LB_SETSEL, 1, 2},
        {"the current item of a single-selection list", fw::LB_SETCURSEL, 2, 0},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(list->Perform(c.message, c.wParam, c.lParam), fw::LB_ERR) << c.name;
    }
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->TopIndex(), 0);
    list->ForceTopIndex(500, false);
    list->ForceTopIndex(-3, false);
    EXPECT_EQ(list->TopIndex(), 0);
    list->SetItemIndex(500);
    EXPECT_EQ(list->ItemIndex(), 49);
    list->SetItemIndex(-9);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->Perform(fw::LB_GETCOUNT, 0, 0), 50);
    EXPECT_EQ(list->Perform(fw::LB_GETITEMHEIGHT, 0, 0), rowHeight);

    // Tab stops: more than 128 are cut to 128.
    std::vector<int32_t> stops(130, 4);
    EXPECT_EQ(list->Perform(fw::LB_SETTABSTOPS, stops.size(), reinterpret_cast<intptr_t>(stops.data())), 0);
    EXPECT_EQ(list->TabStops().size(), 128u);
    EXPECT_EQ(list->TabStops()[0], 4 * list->TabUnit());

    list->BeginUpdate();
    list->EndUpdate();
    try {
        list->EndUpdate();
        ADD_FAILURE() << "EndUpdate without BeginUpdate passed";
    } catch (const fw::Exception& e) {
        EXPECT_EQ(e.Message(), "Mismatched BeginUpdate/EndUpdate");
    }
    EXPECT_EQ(list->UpdateCount(), 0);
    // Without OnGetItem every row says so.
    list->OnGetItem = nullptr;
    list->SetTopIndex(0);
    std::string drawn;
    list->SetOwnerDraw(true);
    list->OnDrawItem = [&drawn](fw::Object*, int32_t index, const fw::Rect&, const std::string& text) {
        if (index == 1) {
            drawn = text;
        }
    };
    list->Invalidate();
    list->Update();
    EXPECT_EQ(drawn, "1. *** Warning *** OnGetItem not assigned!");
}

TEST_F(VirtualListTest, RowsShowTheirColoursTheFocusAndTheHeader) {
    TZivVirtualListBox* list = Make(30);
    list->SetHeader("Name");
    list->SetShowHeader(true);
    fw::Point headerClick{-1, -1};
    list->OnClickHeader = [&headerClick](fw::Object*, fw::Point p) { headerClick = p; };
    list->OnGetItemStatus = [](fw::Object*, int32_t index, bool& protect) { protect = index == 3; };
    fw::ProcessMessages();
    EXPECT_EQ(list->VisibleRows(), rows - 1);
    Click(*list, 0);
    EXPECT_EQ(headerClick, (fw::Point{20, 5}));
    EXPECT_EQ(list->ItemIndex(), -1);
    // Row 2 of the window is item 1 under the header.
    Click(*list, 2);
    EXPECT_EQ(list->ItemIndex(), 1);
    list->Update();
    auto picture = fw::GrabWindow(list->Handle());
    const int right = edge + list->ClientWidth() - 20;
    EXPECT_EQ(picture->Pixel(right, edge + 5), rgbOf(fw::clBtnFace));
    EXPECT_EQ(picture->Pixel(right, edge + rowHeight - 1), rgbOf(fw::clBlack));
    EXPECT_EQ(picture->Pixel(right, edge + 2 * rowHeight + 8), rgbOf(fw::clHighlight));
    EXPECT_EQ(picture->Pixel(right, edge + rowHeight + 8), rgbOf(fw::clWindow));
    EXPECT_EQ(picture->Pixel(right, edge + 4 * rowHeight + 8), rgbOf(fw::clRed));
    // The focus rectangle inverts every other pixel along the active row's top.
    int inverted = 0;
    for (int x = edge; x < edge + 10; ++x) {
        inverted += picture->Pixel(x, edge + 2 * rowHeight) != rgbOf(fw::clHighlight) ? 1 : 0;
    }
    EXPECT_EQ(inverted, 5);
    // A colour change shows at once.
    list->SelectColor().SetBackColor(fw::clGreen);
    list->Update();
    picture = fw::GrabWindow(list->Handle());
    EXPECT_EQ(picture->Pixel(right, edge + 2 * rowHeight + 8), rgbOf(fw::clGreen));
}

TEST_F(VirtualListTest, TheHorizontalOffsetStaysWithinTheColumns) {
    TZivVirtualListBox* list = Make(40);
    list->SetScrollBars(TZivScrollBars::ssBoth);
    list->SetColumns(20);
    fw::ProcessMessages();
    Focus(*list);
    // With a horizontal bar Left and Right move the text, not the item.
    Key(*list, Qt::Key_Right);
    EXPECT_EQ(list->HorzOffset(), 1);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(fw::GetScrollPos(list->Handle(), fw::SB_HORZ), 1);
    struct HorzCase {
        std::string name;
        int code;
        int pos;
        int32_t offset;
    };
    const HorzCase cases[] = {
        {"page right", fw::SB_PAGERIGHT, 0, 11},
        {"page right at the end", fw::SB_PAGERIGHT, 0, 20},
        {"line right at the end", fw::SB_LINERIGHT, 0, 20},
        {"thumb", fw::SB_THUMBPOSITION, 7, 7},
        {"line left", fw::SB_LINELEFT, 0, 6},
        {"page left past the start", fw::SB_PAGELEFT, 0, 0},
        {"thumb past the end", fw::SB_THUMBTRACK, 300, 20},
    };
    for (const HorzCase& c : cases) {
        list->Perform(fw::WM_HSCROLL, static_cast<uintptr_t>(fw::MakeLParam(c.code, c.pos)), 0);
        EXPECT_EQ(list->HorzOffset(), c.offset) << c.name;
    }
    Key(*list, Qt::Key_Left);
    EXPECT_EQ(list->HorzOffset(), 19);
    // A change of the count starts the text again from its first character.
    list->SetNumItems(41);
    EXPECT_EQ(list->HorzOffset(), 0);
    // The rows show the text from the offset on: an offset past a short text leaves the row (here the
    // second, away from the focus rectangle) blank.
    list->Scroll(10, 0);
    list->Update();
    auto picture = fw::GrabWindow(list->Handle());
    for (int x = edge; x < edge + 60; ++x) {
        for (int y = edge + rowHeight; y < edge + 2 * rowHeight; ++y) {
            ASSERT_EQ(picture->Pixel(x, y), rgbOf(fw::clWindow)) << x << "," << y;
        }
    }
}

TEST_F(VirtualListTest, WhileDesignedTheListShowsSamplesAndFixesItsHeight) {
    auto* list = fw::Create<TZivVirtualListBox>(&form);
    list->SetDesigning(true);
    list->SetParent(&form);
    list->SetRowHeight(rowHeight);
    // Eight pixels over five rows: integral height cuts them off.
    list->SetBounds(10, 10, 200, rows * rowHeight + 8 + 2 * edge);
    form.Show();
    fw::ProcessMessages();
    EXPECT_EQ(list->ClientHeight(), rows * rowHeight);
    // The selection model may change, the header shows with its text, and item 0 stands for a selection.
    list->SetMultiSelect(true);
    EXPECT_TRUE(list->MultiSelect());
    list->SetHeader("Name");
    EXPECT_TRUE(list->ShowHeader());
    EXPECT_EQ(list->Perform(fw::LB_GETSEL, 0, 0), 1);
    EXPECT_EQ(list->Perform(fw::LB_GETSEL, 1, 0), 0);
    std::string drawn;
    list->SetOwnerDraw(true);
    list->OnDrawItem = [&drawn](fw::Object*, int32_t index, const fw::Rect&, const std::string& text) {
        if (index == 1) {
            drawn = text;
        }
    };
    list->Invalidate();
    list->Update();
    EXPECT_EQ(drawn, "1. - Sample virtual list box item");
    // The active item moves, but nothing is reported or scrolled.
    list->SetItemIndex(30);
    EXPECT_EQ(list->ItemIndex(), 30);
    EXPECT_EQ(list->TopIndex(), 0);
}

// The first column at or right of From in which the rows Top..Bottom show ink (not the window colour).
int firstInk(const fw::Bitmap& picture, int from, int top, int bottom) {
    for (int x = from; x < picture.Width(); ++x) {
        for (int y = top; y < bottom; ++y) {
            if (picture.Pixel(x, y) != rgbOf(fw::clWindow)) {
                return x;
            }
        }
    }
    return -1;
}

TEST_F(VirtualListTest, PointsFindTheirRowsAndTabsLandOnTheirStops) {
    TZivVirtualListBox* list = Make(7);
    // Half a row more than five: the partial row counts as the last whole one.
    list->SetBounds(10, 10, 200, rows * rowHeight + rowHeight / 2 + 2 * edge);
    fw::ProcessMessages();
    ASSERT_EQ(list->VisibleRows(), rows);
    list->SetTopIndex(2);
    ASSERT_EQ(list->TopIndex(), 2);
    struct PointCase {
        std::string name;
        int y;
        bool existing;
        int32_t index;
    };
    const int client = list->ClientHeight();
    const PointCase cases[] = {
        {"the first row", 3, true, 2},
        {"the last whole row", 4 * rowHeight + 3, true, 6},
        {"the partial row", 5 * rowHeight + 3, false, 6},
        {"below the client area", client + 5, false, 6},
        {"below the client area, existing only", client + 5, true, -1},
        {"above the client area", -3, false, 0},
        {"above the client area, existing only", -3, true, -1},
    };
    for (const PointCase& c : cases) {
        EXPECT_EQ(list->ItemAtPos({10, c.y}, c.existing), c.index) << c.name;
    }
    list->SetNumItems(3);
    EXPECT_EQ(list->ItemAtPos({10, 4 * rowHeight + 3}, false), 3);
    EXPECT_EQ(list->ItemAtPos({10, 4 * rowHeight + 3}, true), -1);

    // Tab stops in dialog units become pixels of the font's quarter average width.
    list->SetUseTabStops(true);
    const int32_t units[] = {20};
    list->SetTabStops(units);
    const int stop = 20 * list->TabUnit();
    ASSERT_GT(stop, 0);
    list->OnGetItem = [](fw::Object*, int32_t index, std::string& text) { text = index == 0 ? "i\tW" : "W"; };
    list->Invalidate();
    list->Update();
    auto picture = fw::GrabWindow(list->Handle());
    const int textLeft = edge + 2;
    // A "W" at the text's start (row 2) shows where a W's ink begins relative to its origin.
    const int bearing = firstInk(*picture, textLeft, edge + rowHeight + 1, edge + 2 * rowHeight - 1) - textLeft;
    const int second = firstInk(*picture, textLeft + 6, edge + 1, edge + rowHeight - 1);
    EXPECT_EQ(second - bearing, textLeft + stop);

    // Stops too far out for any row are kept at the largest position rather than overflowing, both ways in
    // (a larger font makes the unit more than one pixel).
    list->GetFont().SetSize(list->GetFont().Size() * 3);
    fw::ProcessMessages();
    ASSERT_GE(list->TabUnit(), 2);
    const int32_t farUnits[] = {2147483647, -2147483647 - 1, 30};
    list->SetTabStops(farUnits);
    ASSERT_EQ(list->TabStops().size(), 3u);
    EXPECT_EQ(list->TabStops()[0], 2147483647);
    EXPECT_EQ(list->TabStops()[1], -2147483647 - 1);
    EXPECT_EQ(list->TabStops()[2], 30 * list->TabUnit());
    EXPECT_EQ(list->Perform(fw::LB_SETTABSTOPS, 3, reinterpret_cast<intptr_t>(farUnits)), 1);
    EXPECT_EQ(list->TabStops()[0], 2147483647);
    list->Invalidate();
    list->Update();
}

} // namespace
} // namespace kx::widgets
