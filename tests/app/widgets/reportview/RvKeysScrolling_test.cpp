// Keys on the report's list (key search with its timeout, expanding and collapsing group lines, Esc and
// control codes), the posted notice that brings an expanded group into view, and horizontal scrolling of
// header, rows and footer together. Keys go through the Qt test API to the list's window; time comes from a
// replaced clock.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/reportview/ZivRvIndex.h"
#include "framework/ScrollBars.h"
#include "framework/Windows.h"
#include "platform/Clock.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace kx::widgets::readings {
namespace {

// Records what the report tells the outside while keys are typed on its list: beeps, reported
// exceptions, key searches and key presses each go to a vector that the tests compare. Tests set
// the options, load rows, show a view and call Focus before typing.
class RvKeysTest : public ::testing::Test {
protected:
    // The clock starts at 5000 and moves only when a test advances it, so keys typed without an
    // advance have no pause between them.
    explicit RvKeysTest(int width = 800, int height = 600) : clock(5000), installed(clock), f(width, height) {
        // The handler set here replaces the one in force, which is returned and kept so that the
        // destructor can put it back.
        previousBeep = fw::SetBeepHandler([this](uint32_t type) { beeps.push_back(type); });
        // An exception reported to the framework while a key is handled ends up as text in errors,
        // so a test has to look there to notice it.
        previousError = fw::SetExceptionHandler(
            [this](fw::Object*, const std::exception& error) { errors.push_back(error.what()); });
        f.report->OnKeySearch = [this](fw::Object* sender, int32_t column, const std::string& text) {
            EXPECT_EQ(sender, f.report);
            searches.push_back({column, text});
        };
        // The sender differs from the one of OnKeySearch: key presses come from the list, searches
        // from the report.
        f.report->OnKeyPress = [this](fw::Object* sender, char& key) {
            EXPECT_EQ(sender, &f.List());
            pressed.push_back(key);
        };
    }
    // Both handlers capture this, so they have to go before the vectors they write to are
    // destroyed. The destructor body runs before any member is destroyed.
    ~RvKeysTest() override {
        fw::SetBeepHandler(previousBeep);
        fw::SetExceptionHandler(previousError);
    }

    void Focus() {
        f.List().SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), f.List().Handle());
    }
    // A character typed on the list.
    void Type(char c) {
        // Messages are processed before returning, so a notice posted while the key is handled has
        // been delivered by the time the test looks at the list.
        QTest::keyClick(ReadingsReportForm::WidgetOf(f.List()), c);
        fw::ProcessMessages();
    }
    void Press(Qt::Key key) {
        QTest::keyClick(ReadingsReportForm::WidgetOf(f.List()), key);
        fw::ProcessMessages();
    }
    // The line of the n-th group line from the top.
    int32_t GroupLine(int n) const {
        for (int32_t line = 0; line < f.report->GetLines(); ++line) {
            if (f.report->GetIsGroup(line) && n-- == 0) {
                return line;
            }
        }
        return -1;
    }

    struct Search {
        int32_t column;
        std::string text;
    };
    // The order of the next three members matters: members are constructed as declared, so the
    // clock exists before it is installed, and it is installed before the form is built.
    // Destruction runs the other way round.
    platform::FakeClock clock;
    platform::ScopedClock installed;
    ReadingsReportForm f;
    std::vector<uint32_t> beeps;
    std::vector<std::string> errors;
    std::vector<Search> searches;
    std::vector<char> pressed;
    fw::BeepHandler previousBeep;
    fw::ExceptionHandler previousError;
};

// ---- key search ----

struct SearchCase {
    const char* name;
    // Milliseconds the clock moves before each typed character.
    std::vector<std::pair<uint64_t, char>> typed;
    // One text for each typed character, since a search is expected after every key and not just
    // at the end of the string.
    std::vector<std::string> expected;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class RvKeySearchTest : public RvKeysTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(RvKeySearchTest, TypedCharactersSearchTheSortColumnUntilAPauseLongerThanTheTimeout) {
    f.report->SetKeySearch(true);
    f.Load(20);
    f.Show(rvwDefault);
    Focus();
    for (const auto& [advance, c] : GetParam().typed) {
        clock.Advance(advance);
        Type(c);
    }
    ASSERT_EQ(searches.size(), GetParam().expected.size());
    TZivRVView* view = f.report->ActiveViewObject();
    // SortColumn counts the fields of the view, while the event hands on the index of the
    // underlying field, so the expected value has to be looked up through the view field.
    const int32_t sortField = view->GetViewFieldEx(f.report->SortColumn())->Field()->GetIndex();
    for (size_t i = 0; i < searches.size(); ++i) {
        EXPECT_EQ(searches[i].text, GetParam().expected[i]) << i;
        EXPECT_EQ(searches[i].column, sortField);
    }
    EXPECT_TRUE(pressed.empty()) << "a search key does not reach OnKeyPress";
    EXPECT_TRUE(beeps.empty());
}

// The limit is 1000 ms and belongs to the growing side: 1000 extends the string, 1001 starts a new
// one. In the last case 'c' comes 1800 ms after 'a' but 900 ms after 'b', so the text still grows
// to "abc"; the pause of 1500 before 'd' then starts over.
INSTANTIATE_TEST_SUITE_P(
    Cases, RvKeySearchTest,
    ::testing::Values(SearchCase{"WithinTheTimeoutTheStringGrows", {{0, 'a'}, {400, 'b'}}, {"a", "ab"}},
                      SearchCase{"ExactlyTheTimeoutStillGrows", {{0, 'a'}, {1000, 'b'}}, {"a", "ab"}},
                      SearchCase{"APauseAboveTheTimeoutStartsOver", {{0, 'a'}, {1001, 'b'}}, {"a", "b"}},
                      SearchCase{"ThePauseCountsFromTheLastKey",
                                 {{0, 'a'}, {900, 'b'}, {900, 'c'}, {1500, 'd'}},
                                 {"a", "ab", "abc", "d"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(RvKeysTest, ADescendingSortHandsOnTheTypedCharactersFollowedByCode255To255Characters) {
    f.report->SetKeySearch(true);
    f.Load(20);
    f.Show(rvwDefault);
    // A negative sort column stands for descending order. The padding is tied to this, as the
    // ascending cases above expect the bare typed text.
    f.report->SetInternalSortColumn(-1);
    Focus();
    Type('a');
    clock.Advance(10);
    Type('b');
    ASSERT_EQ(searches.size(), 2u);
    const std::string& text = searches[1].text;
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 2), "ab");
    // Searching from position 2 for anything but code 255 finds nothing, so the two typed letters
    // are followed by 253 bytes of 255.
    EXPECT_EQ(text.find_first_not_of('\xFF', 2), std::string::npos);
}

TEST_F(RvKeysTest, KeySearchOnAGroupedViewOrWithoutAViewOnlyBeeps) {
    f.report->SetKeySearch(true);
    f.Load(30);
    f.Show(rvwProduct);
    Focus();
    // A current line other than the first makes it visible if the key moved the selection.
    f.List().SetItemIndex(2);
    fw::ProcessMessages();
    const int32_t lines = f.report->GetLines();
    Type('c');
    EXPECT_EQ(beeps, std::vector<uint32_t>{0x10});
    EXPECT_EQ(f.List().ItemIndex(), 2);
    EXPECT_EQ(f.report->GetLines(), lines);

    f.report->SetActiveView("");
    Focus();
    Type('c');
    // The vector is not cleared between the two halves, so the second beep is expected after the
    // first.
    EXPECT_EQ(beeps, (std::vector<uint32_t>{0x10, 0x10}));
    EXPECT_TRUE(searches.empty());
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(RvKeysTest, KeySearchWithoutItsEventRaisesTheReportError) {
    f.report->SetKeySearch(true);
    // Takes away the handler the fixture assigned. The error then arrives through the exception
    // handler rather than being thrown out of Type.
    f.report->OnKeySearch = nullptr;
    f.Load(5);
    f.Show(rvwDefault);
    Focus();
    Type('x');
    EXPECT_EQ(errors, std::vector<std::string>{"The OnKeySearch event is not assigned"});
}

TEST_F(RvKeysTest, WithoutKeySearchPrintableKeysOnlyReachOnKeyPress) {
    f.Load(5);
    f.Show(rvwDefault);
    Focus();
    Type('q');
    // The fixture's OnKeySearch is still assigned here, so the empty search list comes from the
    // option not being set.
    EXPECT_EQ(pressed, std::vector<char>{'q'});
    EXPECT_TRUE(searches.empty());
}

// ---- group lines ----

struct GroupKeyCase {
    const char* name;
    // '+' and '-' set a state and leave it alone when it is already reached; space and Enter
    // toggle it. That is why each key is tried from both starting states.
    char key;
    bool startExpanded;
    bool expandedAfter;
};

void PrintTo(const GroupKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class RvGroupKeyTest : public RvKeysTest, public ::testing::WithParamInterface<GroupKeyCase> {};

TEST_P(RvGroupKeyTest, KeysOnAGroupLineChangeItsStateAndKeepItCurrent) {
    f.Load(30);
    f.Show(rvwProduct);
    Focus();
    const int32_t line = GroupLine(1);
    // The group is held by pointer, because expanding changes the number of lines while the
    // group's own state can still be asked for afterwards.
    TZivRvIndexGroup* group = f.report->GetGroupRef(line);
    f.report->SetExpanded(group, GetParam().startExpanded);
    // Made current after the state is set, so that nothing but the key can move the selection
    // before the checks.
    f.List().SetItemIndex(line);
    fw::ProcessMessages();
    ASSERT_EQ(f.List().ItemIndex(), line);
    Type(GetParam().key);
    EXPECT_EQ(f.report->GetExpanded(group), GetParam().expandedAfter);
    // The lines that come or go lie below the group line, so its own index has to stay the same.
    EXPECT_EQ(f.List().ItemIndex(), line);
    EXPECT_EQ(f.report->GetCurrentGroup(), group);
    EXPECT_TRUE(pressed.empty()) << "group keys do not reach OnKeyPress";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RvGroupKeyTest,
    ::testing::Values(GroupKeyCase{"PlusExpands", '+', false, true}, GroupKeyCase{"PlusKeepsExpanded", '+', true, true},
                      GroupKeyCase{"MinusCollapses", '-', true, false},
                      GroupKeyCase{"MinusKeepsCollapsed", '-', false, false},
                      GroupKeyCase{"SpaceOpens", ' ', false, true}, GroupKeyCase{"SpaceCloses", ' ', true, false},
                      GroupKeyCase{"EnterOpens", '\r', false, true}, GroupKeyCase{"EnterCloses", '\r', true, false}),
    [](const ::testing::TestParamInfo<GroupKeyCase>& info) { return std::string(info.param.name); });

TEST_F(RvKeysTest, GroupKeysOnADataLineOnlyReachOnKeyPress) {
    f.Load(30);
    f.Show(rvwProduct);
    f.report->ExpandAll(true);
    fw::ProcessMessages();
    Focus();
    // This view groups on one level, so the line below an expanded group line is its first row.
    // The assertion guards that assumption.
    const int32_t dataLine = GroupLine(0) + 1;
    ASSERT_FALSE(f.report->GetIsGroup(dataLine));
    f.List().SetItemIndex(dataLine);
    fw::ProcessMessages();
    const int32_t lines = f.report->GetLines();
    for (char c : {'+', '-', ' ', '\r'}) {
        Type(c);
    }
    EXPECT_EQ(pressed, (std::vector<char>{'+', '-', ' ', '\r'}));
    EXPECT_EQ(f.report->GetLines(), lines);
    EXPECT_EQ(f.List().ItemIndex(), dataLine);
}

TEST_F(RvKeysTest, EscClearsTheCurrentLineAndStillReachesOnKeyPress) {
    f.Load(10);
    f.Show(rvwDefault);
    Focus();
    f.List().SetItemIndex(3);
    fw::ProcessMessages();
    Press(Qt::Key_Escape);
    EXPECT_EQ(f.List().ItemIndex(), -1);
    EXPECT_EQ(f.report->GetCurrentItem(), nullptr);
    // 27 is the character code of Esc: the key clears the selection and is passed on as well.
    EXPECT_EQ(pressed, std::vector<char>{27});
}

TEST_F(RvKeysTest, KeysOnAnEmptyReportAndWithoutAViewDoNoHarm) {
    // Key search is on although no rows are loaded, so the test also shows which keys count as
    // search text: 'a' does, while '+', Enter and space go to OnKeyPress.
    f.report->SetKeySearch(true);
    f.Show(rvwDefault);
    Focus();
    for (char c : {'+', '\r', ' ', 'a'}) {
        Type(c);
    }
    Press(Qt::Key_Escape);
    EXPECT_EQ(pressed, (std::vector<char>{'+', '\r', ' ', 27}));
    ASSERT_EQ(searches.size(), 1u);
    // The clock has not moved since the space was typed, so a space taken as search text would
    // have shown up in front of the letter.
    EXPECT_EQ(searches[0].text, "a");

    f.report->SetActiveView("");
    // The searches are left as they are, but the key presses of the first half must go or they
    // would be compared again below.
    pressed.clear();
    Focus();
    for (char c : {'+', '\r'}) {
        Type(c);
    }
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Escape);
    EXPECT_EQ(pressed, (std::vector<char>{'+', '\r', '\b', 27}));
    EXPECT_TRUE(errors.empty());
}

// ---- double clicks ----

TEST_F(RvKeysTest, ADoubleClickTogglesAGroupLineAndIsReportedOnADataLine) {
    f.Load(30);
    f.Show(rvwProduct);
    int doubles = 0;
    f.report->OnDblClick = [this, &doubles](fw::Object* sender) {
        EXPECT_EQ(sender, f.report);
        ++doubles;
    };
    // Far right of the line, away from a group line's expander side; the release of each press is queued
    // first because the press tracks the mouse until it comes.
    auto doubleClick = [&](int32_t line) {
        QWidget* w = ReadingsReportForm::WidgetOf(f.List());
        const int y = (line - f.List().TopIndex()) * f.List().RowHeight() + f.List().RowHeight() / 2 + 2;
        const QPoint p(600, y);
        // A double click reaches a widget as a press followed by a double-click event, and each of
        // them needs a release of its own.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}) {
            // A posted event belongs to Qt's queue, which deletes it, so it has to come from the
            // heap. The press is sent directly and may live on the stack.
            QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, p, w->mapToGlobal(p),
                                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            QMouseEvent press(type, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &press);
            fw::ProcessMessages();
        }
    };
    const int32_t line = GroupLine(1);
    TZivRvIndexGroup* group = f.report->GetGroupRef(line);
    doubleClick(line);
    EXPECT_TRUE(f.report->GetExpanded(group));
    EXPECT_EQ(f.List().ItemIndex(), line);
    EXPECT_EQ(doubles, 0);

    // The group was opened just before, so the line below it is a data line now. Reporting the
    // click must leave the group open.
    doubleClick(line + 1);
    EXPECT_EQ(doubles, 1);
    EXPECT_TRUE(f.report->GetExpanded(group));
    EXPECT_EQ(f.List().ItemIndex(), line + 1);

    // The count stays at 1, which shows that a group line is toggled without raising OnDblClick.
    doubleClick(line);
    EXPECT_FALSE(f.report->GetExpanded(group));
    EXPECT_EQ(doubles, 1);
}

// ---- bringing an expanded group into view ----

class RvSmallWindowTest : public RvKeysTest {
protected:
    // The low window leaves few visible rows, so that a group opened near the bottom runs past the
    // edge.
    RvSmallWindowTest() : RvKeysTest(800, 220) {}
};

TEST_F(RvSmallWindowTest, ExpandingAGroupScrollsItsLastLineToTheBottomEdge) {
    f.Load(24);
    f.Show(rvwProduct);
    // Everything above stays open to push the chosen group line down the list; that group alone is
    // closed again so that the key has something to open.
    f.report->ExpandAll(true);
    const int32_t lastGroupLine = GroupLine(5);
    ASSERT_NE(lastGroupLine, -1);
    TZivRvIndexGroup* group = f.report->GetGroupRef(lastGroupLine);
    f.report->SetExpanded(group, false);
    fw::ProcessMessages();
    Focus();
    f.List().SetItemIndex(lastGroupLine);
    fw::ProcessMessages();
    const int32_t visible = f.List().VisibleRows();
    const int32_t topBefore = f.List().TopIndex();
    // Together these conditions make scrolling necessary and possible. The group line is on one of
    // the last two visible rows, so with two or more elements its last line falls below the
    // window; with fewer elements than visible rows, the line and its elements still fit.
    ASSERT_GT(group->GetCount(), 1);
    ASSERT_LT(group->GetCount(), visible) << "the group fits the window";
    ASSERT_GE(lastGroupLine, topBefore + visible - 2) << "the group line is near the bottom";

    Type('+');
    // The elements are plain rows here, so the count gives the distance to the last line. A group
    // line at 25 with 4 elements ends at 29, and with 8 visible rows the top has to become 22.
    const int32_t last = lastGroupLine + group->GetCount();
    EXPECT_EQ(f.List().TopIndex() + visible - 1, last) << "its last line on the bottom edge";
    EXPECT_GT(f.List().TopIndex(), topBefore);
}

TEST_F(RvSmallWindowTest, ExpandingAGroupTallerThanTheWindowBringsItsLineToTheTop) {
    f.Load(300);
    f.Show(rvwProduct);
    Focus();
    const int32_t line = GroupLine(5);
    TZivRvIndexGroup* group = f.report->GetGroupRef(line);
    // Line and rows cannot be shown together, so the expected result is the group line on the top
    // row rather than the last row on the bottom one.
    ASSERT_GT(group->GetCount(), f.List().VisibleRows());
    f.List().SetItemIndex(line);
    fw::ProcessMessages();
    ASSERT_EQ(f.List().TopIndex(), 0);
    Type('+');
    EXPECT_EQ(f.List().TopIndex(), line);
    EXPECT_EQ(f.List().ItemIndex(), line);
}

// Grouped by location and then by product: a location's lines are its own, its products' lines and their
// rows, many more than its direct elements. Expanding a location near the bottom brings the last line of
// all of them into view (or the location's line to the top).
TEST_F(RvSmallWindowTest, ExpandingAGroupOfSubGroupsBringsItsLastLineIntoView) {
    // Turning on grouping for a second field gives this view its inner level. It is done before
    // the rows are loaded and the view is shown.
    f.report->Views().GetItem(rvwLocation)->GetViewFieldEx(1)->SetGroupBy(true);
    f.Load(40);
    f.Show(rvwLocation);
    f.report->ExpandAll(true);
    fw::ProcessMessages();
    Focus();
    // The last location, collapsed with its products still open: its line is the last line now.
    int32_t lastGroupLine = f.report->GetLines() - 1;
    // The last line is a data row, so the search goes upwards to the nearest group line, which
    // belongs to an inner group.
    while (lastGroupLine > 0 && !f.report->GetIsGroup(lastGroupLine)) {
        --lastGroupLine;
    }
    TZivRvIndexGroup* group = f.report->GetGroupRef(lastGroupLine);
    // The outermost group has no parent and is not a location, so the climb stops one level below
    // it. From a product, the parent is the location and the grandparent exists, so it steps up
    // once; from the location there is no grandparent and it stays.
    while (group->Parent() != nullptr && group->Parent()->Parent() != nullptr) {
        group = group->Parent();
    }
    ASSERT_TRUE(group->HoldsSubGroups());
    f.report->SetExpanded(group, false);
    fw::ProcessMessages();
    // With the last location closed, nothing follows its line. The next assertion confirms that
    // the last line really is that group.
    const int32_t head = f.report->GetLines() - 1;
    ASSERT_EQ(f.report->GetGroupRef(head), group);
    f.List().SetItemIndex(head);
    fw::ProcessMessages();
    const int32_t visible = f.List().VisibleRows();
    const int32_t topBefore = f.List().TopIndex();
    ASSERT_GE(head, topBefore + visible - 2) << "the group line is near the bottom";

    Type('+');
    ASSERT_TRUE(f.report->GetExpanded(group));
    // GetLines of a group includes the group's own line, hence the minus one: a head at 10 with 13
    // lines ends at 22.
    const int32_t last = head + group->GetLines() - 1;
    ASSERT_EQ(last, f.report->GetLines() - 1);
    ASSERT_GT(group->GetLines() - 1, group->GetCount()) << "more lines than direct elements";
    // The lines from head to last number last - head + 1, so this is true exactly when they all
    // fit in the window. Which branch runs depends on the row height and the loaded rows.
    if (last - head < visible) {
        EXPECT_EQ(f.List().TopIndex() + visible - 1, last) << "its last line on the bottom edge";
    } else {
        EXPECT_EQ(f.List().TopIndex(), head) << "its line on the top edge";
    }
    EXPECT_EQ(f.List().ItemIndex(), head);
}

TEST_F(RvSmallWindowTest, APostedGroupThatWentMeanwhileIsLeftAlone) {
    f.Load(300);
    f.Show(rvwProduct);
    fw::ProcessMessages();
    TZivRvIndexGroup* group = f.report->GetGroupRef(GroupLine(5));
    f.report->SetExpanded(group, true);
    // Rows removed: the index frees its groups before the notice arrives.
    f.report->MakeGroupVisible(group);
    // From here on the pointer in the waiting notice refers to a freed group, so whoever receives
    // it must check that the group still exists before using it.
    f.report->Items().Clear();
    fw::ProcessMessages();
    EXPECT_EQ(f.List().TopIndex(), 0);

    // View switched: the group lives on in the other view's index but is not shown.
    f.Load(300);
    f.Show(rvwProduct);
    // The earlier pointer is stale after the rows were cleared, so the group has to be fetched
    // again.
    group = f.report->GetGroupRef(GroupLine(5));
    f.report->SetExpanded(group, true);
    f.report->MakeGroupVisible(group);
    f.report->SetActiveView(ViewNames[rvwLocation]);
    fw::ProcessMessages();
    EXPECT_EQ(f.List().TopIndex(), 0);
}

// ---- horizontal scrolling ----

class RvHorzScrollTest : public ::testing::Test {
protected:
    RvHorzScrollTest() {
        f.Load(10);
        f.Show(rvwDefault);
        // Without alignment the report keeps the bounds given to it, here and in the tests that
        // resize it later.
        f.report->SetAlign(fw::Align::alNone);
        f.report->SetBounds(0, 0, 400, 300);
        fw::ProcessMessages();
    }
    // Widths of the default view's seven columns summing to Total.
    void SetWidths(int32_t total) {
        TZivRVView* view = f.report->ActiveViewObject();
        const int n = view->ViewFieldCount();
        for (int i = 0; i < n; ++i) {
            // The last column takes the remainder of the integer division. For 500 over seven
            // columns, six get 71 and the last gets 500 - 426 = 74.
            view->GetViewFieldEx(i)->SetWidth(i + 1 < n ? total / n : total - (n - 1) * (total / n));
        }
        f.report->RecalcWidth();
        fw::ProcessMessages();
    }
    void Scroll(int code, int pos = 0) {
        // The scroll code sits in the low 16 bits of the parameter and the thumb position in the
        // bits above, as in the Windows message.
        f.report->Perform(fw::WM_HSCROLL, static_cast<uintptr_t>(code | (pos << 16)), 0);
        fw::ProcessMessages();
    }

    ReadingsReportForm f;
};

TEST_F(RvHorzScrollTest, TheRangeIsWhatTheColumnsOverhangTheClientWidth) {
    ASSERT_EQ(f.report->ClientWidth(), 400);
    SetWidths(500);
    // Column widths plus 20, less the client width: 500 + 20 - 400 = 120.
    EXPECT_EQ(f.report->HorzRange(), 120);
    const fw::ScrollBarState bar = fw::GetScrollBarState(f.report->Handle(), fw::SB_HORZ);
    EXPECT_TRUE(bar.Visible);
    EXPECT_EQ(bar.Slider.Maximum, 120);

    Scroll(fw::SB_PAGERIGHT);
    ASSERT_GT(f.report->HorzPosition(), 0);
    // At 520 the columns fit exactly, as 500 + 20 - 520 = 0. The report was scrolled before, so
    // this also checks that the position goes back to 0 together with the range.
    f.report->SetBounds(0, 0, 520, 300);
    fw::ProcessMessages();
    EXPECT_EQ(f.report->HorzRange(), 0);
    EXPECT_EQ(f.report->HorzPosition(), 0);
    EXPECT_FALSE(fw::GetScrollBarState(f.report->Handle(), fw::SB_HORZ).Visible);
}

struct ScrollCase {
    const char* name;
    int32_t startPos;
    int code;
    // Position carried in the message; the cases give a value other than 0 for the two thumb
    // codes.
    int thumb;
    int32_t expected;
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

class RvHorzScrollCodeTest : public RvHorzScrollTest, public ::testing::WithParamInterface<ScrollCase> {};

// Client 400 and range 120: a line is 520 / 40 = 13 pixels, a page 520 * 3 / 4 = 390.
TEST_P(RvHorzScrollCodeTest, ScrollCodesMoveByALineAPageOrToTheThumb) {
    SetWidths(500);
    ASSERT_EQ(f.report->HorzRange(), 120);
    // Sets the starting position directly, so that the message under test is the one scroll step
    // sent.
    f.report->HScrollPrim(GetParam().startPos);
    Scroll(GetParam().code, GetParam().thumb);
    EXPECT_EQ(f.report->HorzPosition(), GetParam().expected);
    EXPECT_EQ(fw::GetScrollPos(f.report->Handle(), fw::SB_HORZ), GetParam().expected);
    // The position is held to agree in three places: the report, the scroll bar and the header,
    // which moves left by the same amount.
    EXPECT_EQ(f.Header().Left(), -GetParam().expected);
}

// Results are kept between 0 and the range. LineLeft from 50 gives 50 - 13 = 37, but from 5 it
// would give -8 and stops at 0; PageRight would reach 390 and stops at 120, and PageLeft from 120
// stops at 0.
INSTANTIATE_TEST_SUITE_P(Cases, RvHorzScrollCodeTest,
                         ::testing::Values(ScrollCase{"LineRight", 0, fw::SB_LINERIGHT, 0, 13},
                                           ScrollCase{"LineLeft", 50, fw::SB_LINELEFT, 0, 37},
                                           ScrollCase{"LineLeftStopsAtZero", 5, fw::SB_LINELEFT, 0, 0},
                                           ScrollCase{"PageRightStopsAtTheRange", 0, fw::SB_PAGERIGHT, 0, 120},
                                           ScrollCase{"PageLeft", 120, fw::SB_PAGELEFT, 0, 0},
                                           ScrollCase{"ThumbTrack", 0, fw::SB_THUMBTRACK, 77, 77},
                                           ScrollCase{"ThumbPosition", 10, fw::SB_THUMBPOSITION, 30, 30},
                                           ScrollCase{"EndScrollDoesNothing", 40, fw::SB_ENDSCROLL, 0, 40}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

// Width changes made after an earlier one (so that widths are already waiting to be stored), each checked
// against the widths the view fields have then.
struct WidthChangeCase {
    const char* name;
    // Where the view is scrolled to before the change.
    int32_t startPos;
    std::function<void(ReadingsReportForm&)> change;
};

void PrintTo(const WidthChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RvWidthChangeRangeTest : public RvHorzScrollTest, public ::testing::WithParamInterface<WidthChangeCase> {};

TEST_P(RvWidthChangeRangeTest, EveryWidthChangeLeavesTheRangeRight) {
    auto* first = static_cast<TZivDataRvItem*>(f.report->GetDataAtLine(0));
    // Sixty wide letters make this cell's text far wider than the 71 or 74 pixels that SetWidths
    // gives a column.
    first->SetAsString(fldCorrectiveAction, std::string(60, 'M'));
    SetWidths(500);
    // The precondition of the whole test: a width change is already pending when the case makes
    // its own.
    ASSERT_TRUE(f.report->WidthChanged());
    ASSERT_EQ(f.report->HorzRange(), 120);
    f.report->HScrollPrim(GetParam().startPos);
    fw::ProcessMessages();

    GetParam().change(f);
    fw::ProcessMessages();

    TZivRVView* view = f.report->ActiveViewObject();
    int32_t total = 0;
    for (int i = 0; i < view->ViewFieldCount(); ++i) {
        total += view->GetViewFieldEx(i)->GetWidth();
        // Header sections are compared one by one, because two wrong widths could still add up to
        // the right total.
        EXPECT_EQ(f.Header().GetSection(i)->Width(), view->GetViewFieldEx(i)->GetWidth()) << i;
    }
    // With an unchanged total the old range of 120 would still be right, and the checks below
    // would pass without proving anything.
    ASSERT_NE(total, 500) << "the change changed a width";
    // Widening the last column by 100 gives 600 + 20 - 400 = 220. Narrowing the first from 71 to
    // 10 gives 439 + 20 - 400 = 59, so a view scrolled to 120 has to come back to 59 or less.
    const int32_t range = std::max(0, total + 20 - f.report->ClientWidth());
    EXPECT_EQ(f.report->HorzRange(), range);
    EXPECT_LE(f.report->HorzPosition(), range);
    const fw::ScrollBarState bar = fw::GetScrollBarState(f.report->Handle(), fw::SB_HORZ);
    EXPECT_EQ(bar.Visible, range > 0);
    if (range > 0) {
        EXPECT_EQ(bar.Slider.Maximum, range);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RvWidthChangeRangeTest,
    ::testing::Values(
        WidthChangeCase{"AWidthSetFromCodeWidens", 0,
                        [](ReadingsReportForm& f) {
                            TZivRvViewField* field = f.report->ActiveViewObject()->GetViewFieldEx(6);
                            field->SetWidth(field->GetWidth() + 100);
                        }},
        WidthChangeCase{"AWidthSetFromCodeNarrowsWhileScrolledToTheEnd", 120,
                        [](ReadingsReportForm& f) { f.report->ActiveViewObject()->GetViewFieldEx(0)->SetWidth(10); }},
        WidthChangeCase{"ScaleColumn", 0, [](ReadingsReportForm& f) { f.report->ScaleColumn(6); }},
        WidthChangeCase{"ScaleColumnWidths", 60, [](ReadingsReportForm& f) { f.report->ScaleColumnWidths(); }},
        WidthChangeCase{"AHeaderEdgeDragged", 0,
                        [](ReadingsReportForm& f) {
                            QWidget* header = ReadingsReportForm::WidgetOf(f.Header());
                            const int edge = f.Header().GetSection(0)->Width();
                            // The mouse is moved onto the edge first, so that the header has
                            // picked the section to resize before the button goes down; the
                            // assertion checks that it is the first one.
                            QTest::mouseMove(header, QPoint(edge, 8));
                            fw::ProcessMessages();
                            ASSERT_EQ(f.Header().GetResizeSection(), 0);
                            QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(edge, 8));
                            fw::ProcessMessages();
                            QTest::mouseMove(header, QPoint(edge + 150, 8));
                            fw::ProcessMessages();
                            QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(edge + 150, 8));
                        }}),
    [](const ::testing::TestParamInfo<WidthChangeCase>& info) { return std::string(info.param.name); });

TEST_F(RvHorzScrollTest, HeaderAndFooterSitAtTheNegativePositionAsWideAsClientPlusRange) {
    f.report->ActiveViewObject()->SetShowFooter(true);
    f.Show(rvwDefault);
    SetWidths(500);
    f.report->HScrollPrim(45);
    fw::ProcessMessages();
    // The casts give both parts one common type, which the braced list needs in order to be looped
    // over.
    for (fw::Control* part : {static_cast<fw::Control*>(&f.Header()), static_cast<fw::Control*>(&f.Footer())}) {
        EXPECT_EQ(part->Left(), -45);
        EXPECT_EQ(part->Top(), 0);
        // Client width 400 plus range 120. Shifted left by 45, the part still reaches to 475 and
        // so covers the client area.
        EXPECT_EQ(part->Width(), 520);
    }
    EXPECT_EQ(f.Header().Height(), f.report->HeaderPanel().ClientHeight());
}

} // namespace
} // namespace kx::widgets::readings
