// The notebook on a real form offscreen, with its controller, used through real key and mouse events: the
// program's options-dialog arrangement (aligned to the client, top tabs, four pages, the fourth not
// shown, an OnPageChange handler, controls on the pages); clicks on the tabs of enabled, disabled and
// hidden pages; the arrow, Home and End keys for each tab orientation; the key for the row behind with two
// rows; Alt with a page's accelerator through the form; a refused page change; a press on an empty part
// of a page; and a tab click dropped while an entry field with a value out of range keeps the focus.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/controls/ZivSpinner.h"
#include "app/widgets/entry/Zivpf.h"
#include "app/widgets/notebook/ZivNotebook.h"
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

struct PageSpec {
    std::string caption;
    bool enabled = true;
    bool visible = true;
};

// The options dialog: the fourth page is not shown.
const std::vector<PageSpec> kOptionsPages = {{"&General"}, {"&Display"}, {"&Recent files"}, {"&Expert", true, false}};

class NotebookInputTest : public ::testing::Test {
protected:
    NotebookInputTest() {
        fw::ResetKeyStates();
        previousBox = fw::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return fw::IDOK;
        });
        previousBeep = fw::SetBeepHandler([](uint32_t) {});
    }
    ~NotebookInputTest() override {
        fw::SetMessageBoxHandler(previousBox);
        fw::SetBeepHandler(previousBeep);
    }

    // Builds the form as the program does: between BeginLoading and EndLoading, one notebook filling the
    // client area, a picture field on the first page and a plain edit on the second.
    void Build(const std::vector<PageSpec>& pages, TZivTabOrientation orientation = TZivTabOrientation::toTop,
               int rows = 0, bool designing = false) {
        ClearEvents();
        form.reset();
        form = std::make_unique<fw::Form>(nullptr);
        form->SetBounds(0, 0, 270, 244);
        form->SetDesigning(designing);
        form->BeginLoading();
        controller = fw::Create<TZivController>(form.get());
        notebook = fw::Create<TZivNotebook>(form.get());
        notebook->SetParent(form.get());
        notebook->SetAlign(fw::Align::alClient);
        notebook->SetTabOrientation(orientation);
        for (size_t i = 0; i < pages.size(); ++i) {
            notebook->InsertPage(pages[i].caption, static_cast<int>(i));
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            TZivTabPage* page = notebook->Pages(static_cast<int>(i));
            page->SetEnabled(pages[i].enabled);
            page->SetPageVisible(pages[i].visible);
        }
        notebook->SetTabRowCount(rows);
        field = fw::Create<TZivPictureField>(form.get());
        field->SetParent(notebook->Pages(0));
        field->SetBounds(10, 10, 120, 25);
        field->SetTabStop(true);
        field->SetDataType(TPictureDataType::pftWord);
        field->SetPictureMask("999");
        field->SetMaxLength(3);
        field->SetOptions(EfOption(efoCaretToEnd));
        if (pages.size() > 1) {
            edit = fw::Create<fw::Edit>(form.get());
            edit->SetParent(notebook->Pages(1));
            edit->SetBounds(10, 10, 120, 25);
            edit->SetTabStop(true);
        }
        notebook->OnPageChange = [this](fw::Object*, int32_t index, bool& allow) {
            changes.push_back(index);
            allow = allowChange;
        };
        notebook->OnTabClick = [this](fw::Object*, int32_t index) { tabClicks.push_back(index); };
        notebook->OnMouseDown = [this](fw::Object*, fw::MouseButton, fw::ShiftState, int x, int y) {
            presses.push_back({x, y});
        };
        form->EndLoading();
        // The range of a picture field follows its data type once loading is over.
        field->SetRangeLoStr("0");
        field->SetRangeHiStr("300");
        form->Show();
        fw::ProcessMessages();
        // The tab rectangles are those of the last paint.
        notebook->Repaint();
        fw::ProcessMessages();
    }

    static QWidget* WidgetOf(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    // A left click at a point of the notebook's client area, through the notebook's window.
    void ClickNotebook(fw::Point p) {
        const int border = fw::qt::PeerOf(notebook->Handle())->Border();
        QTest::mouseClick(WidgetOf(*notebook), Qt::LeftButton, Qt::NoModifier, QPoint(p.X + border, p.Y + border));
        fw::ProcessMessages();
    }

    void ClickTab(int index) {
        const fw::Rect r = notebook->GetTabRect(index);
        ASSERT_FALSE(r.IsEmpty()) << "page " << index << " has no tab";
        ClickNotebook({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    }

    // A key typed on whatever window has the focus, as the keyboard would.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        fw::WinControl* focused = fw::FindControl(fw::GetFocus());
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(WidgetOf(*focused), key, modifiers);
        fw::ProcessMessages();
    }

    void Focus(fw::WinControl& control) {
        control.SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), control.Handle());
    }

    void ClearEvents() {
        changes.clear();
        tabClicks.clear();
        presses.clear();
    }

    std::unique_ptr<fw::Form> form;
    TZivController* controller = nullptr;
    TZivNotebook* notebook = nullptr;
    TZivPictureField* field = nullptr;
    fw::Edit* edit = nullptr;
    bool allowChange = true;
    std::vector<int> changes;
    std::vector<int> tabClicks;
    std::vector<fw::Point> presses;
    std::vector<std::string> boxes;
    fw::MessageBoxHandler previousBox;
    fw::BeepHandler previousBeep;
};

TEST_F(NotebookInputTest, TheOptionsDialogArrangementShowsTheFirstPageAndWantsTheArrowKeys) {
    Build(kOptionsPages);
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_EQ(notebook->Width(), form->ClientRect().Width());
    EXPECT_EQ(notebook->Height(), form->ClientRect().Height());
    EXPECT_TRUE(notebook->Pages(0)->Visible());
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(notebook->Pages(i)->Visible()) << i;
    }
    // The form's own arrow-key moves stay off while the notebook has the focus.
    EXPECT_EQ(notebook->Perform(fw::WM_GETDLGCODE, 0, 0) & fw::DLGC_WANTARROWS, fw::DLGC_WANTARROWS);
    // Three tabs are laid out; the page that is not shown has none.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(notebook->GetTabRect(i).IsEmpty()) << i;
    }
}

TEST_F(NotebookInputTest, ClicksOnTabsSelectEnabledPagesAndOnlyReportDisabledOnes) {
    std::vector<PageSpec> pages = kOptionsPages;
    pages[2].enabled = false;
    Build(pages);

    ClickTab(1);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_EQ(changes, std::vector<int>{1});
    EXPECT_EQ(tabClicks, std::vector<int>{1});
    EXPECT_TRUE(notebook->Pages(1)->Visible());
    EXPECT_FALSE(notebook->Pages(0)->Visible());
    // The first tab stop on the new page takes the focus.
    EXPECT_EQ(fw::GetFocus(), edit->Handle());

    ClearEvents();
    ClickTab(2);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabClicks, std::vector<int>{2});

    // Beyond the last shown tab, where the hidden page's tab would be, nothing is selected or reported.
    ClearEvents();
    const fw::Rect last = notebook->GetTabRect(2);
    ClickNotebook({last.Right + 5, (last.Top + last.Bottom) / 2});
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(tabClicks.empty());

    // The active page's tab gives the notebook the focus.
    ClearEvents();
    ClickTab(1);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_EQ(fw::GetFocus(), notebook->Handle());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabClicks, std::vector<int>{1});
    EXPECT_TRUE(notebook->FocusCue());
}

TEST_F(NotebookInputTest, ARefusedPageChangeKeepsThePageAndReportsNoTabClick) {
    Build(kOptionsPages);
    allowChange = false;
    ClickTab(1);
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_EQ(changes, std::vector<int>{1});
    EXPECT_TRUE(tabClicks.empty());
    EXPECT_TRUE(notebook->Pages(0)->Visible());
    EXPECT_FALSE(notebook->Pages(1)->Visible());
    // The press gave the notebook the focus, and there it stays.
    EXPECT_EQ(fw::GetFocus(), notebook->Handle());
}

struct KeyCase {
    const char* name;
    TZivTabOrientation orientation;
    int start;
    Qt::Key key;
    int expected;
};

TEST_F(NotebookInputTest, ArrowHomeAndEndKeysMoveByOrientationOverValidPages) {
    // Pages 0, 1 and 3 can be chosen; page 2 is disabled and page 4 not shown.
    using O = TZivTabOrientation;
    const std::vector<KeyCase> cases = {
        {"top: Right is next", O::toTop, 0, Qt::Key_Right, 1},
        {"top: Right skips the disabled page", O::toTop, 1, Qt::Key_Right, 3},
        {"top: Right wraps past the hidden page", O::toTop, 3, Qt::Key_Right, 0},
        {"top: Left wraps to the last valid page", O::toTop, 0, Qt::Key_Left, 3},
        {"top: Down does nothing", O::toTop, 1, Qt::Key_Down, 1},
        {"top: Up with one row does nothing", O::toTop, 1, Qt::Key_Up, 1},
        {"top: Home", O::toTop, 3, Qt::Key_Home, 0},
        {"top: End", O::toTop, 0, Qt::Key_End, 3},
        {"bottom: Right is next", O::toBottom, 1, Qt::Key_Right, 3},
        {"bottom: Left is previous", O::toBottom, 1, Qt::Key_Left, 0},
        {"bottom: Up does nothing", O::toBottom, 1, Qt::Key_Up, 1},
        {"right: Down is next", O::toRight, 0, Qt::Key_Down, 1},
        {"right: Up is previous", O::toRight, 3, Qt::Key_Up, 1},
        {"right: Left does nothing", O::toRight, 1, Qt::Key_Left, 1},
        {"right: End", O::toRight, 1, Qt::Key_End, 3},
        {"left: Up is next", O::toLeft, 0, Qt::Key_Up, 1},
        {"left: Down is previous", O::toLeft, 1, Qt::Key_Down, 0},
        {"left: Right does nothing", O::toLeft, 1, Qt::Key_Right, 1},
        {"left: Home", O::toLeft, 3, Qt::Key_Home, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a notebook of its own orientation.
        Build({{"&One"}, {"&Two"}, {"T&hree", false}, {"&Four"}, {"F&ive", true, false}}, c.orientation);
        notebook->SetPageIndex(c.start);
        fw::ProcessMessages();
        Focus(*notebook);
        ClearEvents();
        Press(c.key);
        EXPECT_EQ(notebook->PageIndex(), c.expected);
        EXPECT_TRUE(notebook->FocusCue());
        EXPECT_EQ(fw::GetFocus(), notebook->Handle());
        EXPECT_EQ(changes.size(), c.expected == c.start ? 0u : 1u);
    }
}

TEST_F(NotebookInputTest, TheOtherRowKeySelectsTheTabBehindTheActiveOne) {
    // Top tabs in two rows: Up presses the row behind at the middle of the active tab.
    Build({{"&One"}, {"&Two"}, {"T&hree"}, {"&Four"}}, TZivTabOrientation::toTop, 2);
    ASSERT_EQ(notebook->RowCount(), 2);
    const int active = notebook->PageIndex();
    const fw::Rect own = notebook->GetTabRect(active);
    const int middle = own.Left + notebook->Pages(active)->TabWidth() / 2;
    // The page whose tab lies in the other row across that middle.
    int behind = -1;
    for (int i = 0; i < notebook->GetPageCount(); ++i) {
        const fw::Rect r = notebook->GetTabRect(i);
        if (notebook->Pages(i)->TabRow() != notebook->Pages(active)->TabRow() && r.Left <= middle && middle < r.Right) {
            behind = i;
        }
    }
    ASSERT_NE(behind, -1);
    Focus(*notebook);
    ClearEvents();
    Press(Qt::Key_Up);
    EXPECT_EQ(notebook->PageIndex(), behind);
    EXPECT_EQ(changes, std::vector<int>{behind});
    EXPECT_EQ(tabClicks, std::vector<int>{behind});
    // The key on the side away from the rows does nothing.
    ClearEvents();
    Focus(*notebook);
    Press(Qt::Key_Down);
    EXPECT_EQ(notebook->PageIndex(), behind);
    EXPECT_TRUE(changes.empty());
}

TEST_F(NotebookInputTest, AltWithAPageAcceleratorSelectsItThroughTheForm) {
    Build(kOptionsPages);
    Focus(*field);
    Press(Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_EQ(changes, std::vector<int>{1});
    EXPECT_EQ(tabClicks, std::vector<int>{1});
    // The first tab stop of the page now showing has the focus.
    EXPECT_EQ(fw::GetFocus(), edit->Handle());

    // The active page's accelerator only gives the focus to the notebook.
    ClearEvents();
    Press(Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_EQ(fw::GetFocus(), notebook->Handle());
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(tabClicks.empty());

    // A page without a tab stop gives the focus to the notebook.
    ClearEvents();
    Focus(*edit);
    Press(Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_EQ(fw::GetFocus(), notebook->Handle());
    EXPECT_EQ(tabClicks, std::vector<int>{2});
}

TEST_F(NotebookInputTest, AcceleratorsOfPagesThatCannotBeChosenAreNotConsumed) {
    std::vector<PageSpec> pages = kOptionsPages;
    pages[2].enabled = false;
    Build(pages);
    for (const char key : {'r', 'e'}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(notebook->Perform(fw::CM_DIALOGCHAR, static_cast<uint8_t>(key), 0), 0);
        EXPECT_EQ(notebook->PageIndex(), 0);
    }
    // A refused change still consumes the key and leaves the focus on the page showing.
    allowChange = false;
    EXPECT_EQ(notebook->Perform(fw::CM_DIALOGCHAR, 'd', 0), 1);
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_TRUE(tabClicks.empty());
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), field->Handle());
    // A disabled notebook answers no accelerator.
    allowChange = true;
    notebook->SetEnabled(false);
    EXPECT_EQ(notebook->Perform(fw::CM_DIALOGCHAR, 'd', 0), 0);
    EXPECT_EQ(notebook->PageIndex(), 0);
}

TEST_F(NotebookInputTest, APressOnAnEmptyPartOfAPageReachesTheNotebook) {
    Build(kOptionsPages);
    TZivTabPage* page = notebook->Pages(0);
    EXPECT_EQ(page->Perform(fw::WM_NCHITTEST, 0, 0), fw::HTTRANSPARENT);
    // Below the field, through the page's own window.
    const fw::Point inPage{60, 100};
    QTest::mouseClick(WidgetOf(*page), Qt::LeftButton, Qt::NoModifier, QPoint(inPage.X, inPage.Y));
    fw::ProcessMessages();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].X, inPage.X + page->Left());
    EXPECT_EQ(presses[0].Y, inPage.Y + page->Top());
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_TRUE(tabClicks.empty());
    // A control on the page still takes its own clicks.
    presses.clear();
    QTest::mouseClick(WidgetOf(*field), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    fw::ProcessMessages();
    EXPECT_TRUE(presses.empty());
    EXPECT_EQ(fw::GetFocus(), field->Handle());
}

TEST_F(NotebookInputTest, ATabClickIsDroppedWhileAFieldWithAValueOutOfRangeKeepsTheFocus) {
    Build(kOptionsPages);
    Focus(*field);
    for (const char c : std::string("400")) {
        QTest::keyClick(WidgetOf(*field), c);
    }
    fw::ProcessMessages();
    ClickTab(1);
    fw::ProcessMessages();
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(tabClicks.empty());
    EXPECT_EQ(fw::GetFocus(), field->Handle());
    EXPECT_EQ(boxes, std::vector<std::string>{"Value is not within required range"});
    EXPECT_EQ(field->GetEditString(), "400");

    // Once the value is put right the same click switches the page.
    QTest::keyClick(WidgetOf(*field), Qt::Key_Backspace);
    QTest::keyClick(WidgetOf(*field), Qt::Key_Backspace);
    QTest::keyClick(WidgetOf(*field), Qt::Key_Backspace);
    for (const char c : std::string("200")) {
        QTest::keyClick(WidgetOf(*field), c);
    }
    fw::ProcessMessages();
    ClickTab(1);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_EQ(tabClicks, std::vector<int>{1});
    EXPECT_EQ(field->GetAsInteger(), 200);
}

TEST_F(NotebookInputTest, MovingOverATabReportsIt) {
    Build(kOptionsPages);
    std::vector<int> over;
    notebook->OnMouseOverTab = [&over](fw::Object*, int32_t index) { over.push_back(index); };
    const fw::Rect r = notebook->GetTabRect(2);
    const int border = fw::qt::PeerOf(notebook->Handle())->Border();
    QTest::mouseMove(WidgetOf(*notebook), QPoint((r.Left + r.Right) / 2 + border, (r.Top + r.Bottom) / 2 + border));
    fw::ProcessMessages();
    EXPECT_EQ(over, std::vector<int>{2});
}

TEST_F(NotebookInputTest, InDesignTheTabCursorShowsOverTabsAndHiddenPagesCanBeChosen) {
    Build(kOptionsPages, TZivTabOrientation::toTop, 0, true);
    ASSERT_TRUE(notebook->Designing());
    EXPECT_EQ(notebook->Perform(fw::WM_GETDLGCODE, 0, 0), 0x100);
    // Pages take their own mouse input in design.
    EXPECT_EQ(notebook->Pages(0)->Perform(fw::WM_NCHITTEST, 0, 0), fw::HTCLIENT);

    const int border = fw::qt::PeerOf(notebook->Handle())->Border();
    auto moveTo = [&](fw::Point p) {
        QTest::mouseMove(WidgetOf(*notebook), QPoint(p.X + border, p.Y + border));
        fw::ProcessMessages();
    };
    const fw::Rect tab = notebook->GetTabRect(1);
    moveTo({(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2});
    const fw::CursorHandle shown = fw::LoadedCursorInUse();
    ASSERT_NE(shown, 0u);
    ASSERT_NE(fw::CursorPicture(shown), nullptr);
    EXPECT_EQ(fw::CursorPicture(shown)->Width(), 17);
    EXPECT_EQ(notebook->Perform(fw::CM_DESIGNHITTEST, 0, 0), 1);

    // Beside the tabs, above the page, the usual cursor comes back.
    const fw::Rect last = notebook->GetTabRect(3);
    moveTo({last.Right + 5, (last.Top + last.Bottom) / 2});
    EXPECT_EQ(fw::LoadedCursorInUse(), 0u);
    EXPECT_EQ(notebook->Perform(fw::CM_DESIGNHITTEST, 0, 0), 0);

    // The tab of a page that is not shown at run time selects it, without the change events.
    ClickTab(3);
    EXPECT_EQ(notebook->PageIndex(), 3);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(tabClicks, std::vector<int>{3});
}

struct ActivationCase {
    const char* name;
    bool designing;
    intptr_t answer;
    bool notebookFocused;
};

TEST_F(NotebookInputTest, APressOnATabActivatesTheNotebookOnlyAtRunTime) {
    // At run time the default answer comes first and the notebook takes the focus for a press on an
    // enabled tab; in design the message is left unanswered and the focus stays where it was.
    const std::vector<ActivationCase> cases = {
        {"run time", false, fw::MA_ACTIVATE, true},
        {"design", true, 0, false},
    };
    for (const ActivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build(kOptionsPages, TZivTabOrientation::toTop, 0, c.designing);
        Focus(*field);
        const fw::Rect tab = notebook->GetTabRect(1);
        const int border = fw::qt::PeerOf(notebook->Handle())->Border();
        QTest::mouseMove(WidgetOf(*notebook),
                         QPoint((tab.Left + tab.Right) / 2 + border, (tab.Top + tab.Bottom) / 2 + border));
        fw::ProcessMessages();
        const intptr_t answer = notebook->Perform(fw::WM_MOUSEACTIVATE, static_cast<uintptr_t>(form->Handle()),
                                                  fw::MakeLParam(fw::HTCLIENT, fw::WM_LBUTTONDOWN));
        fw::ProcessMessages();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(notebook->Focused(), c.notebookFocused);
        EXPECT_EQ(notebook->PageIndex(), 0);
    }
}

TEST_F(NotebookInputTest, InDesignTheTabOfADisabledPageSelectsIt) {
    std::vector<PageSpec> pages = kOptionsPages;
    pages[1].enabled = false;
    Build(pages, TZivTabOrientation::toTop, 0, true);
    ClickTab(1);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_EQ(tabClicks, std::vector<int>{1});
    // At run time the same tab is only reported.
    Build(pages);
    ClickTab(1);
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_EQ(tabClicks, std::vector<int>{1});
}

struct OtherRowCase {
    const char* name;
    TZivTabOrientation orientation;
    Qt::Key outward;
    Qt::Key inward;
};

TEST_F(NotebookInputTest, TheOtherRowKeyFollowsTheOrientation) {
    // On every side the key pointing away from the page reaches the row behind; the opposite key does nothing.
    using O = TZivTabOrientation;
    const std::vector<OtherRowCase> cases = {
        {"top", O::toTop, Qt::Key_Up, Qt::Key_Down},
        {"bottom", O::toBottom, Qt::Key_Down, Qt::Key_Up},
        {"right", O::toRight, Qt::Key_Right, Qt::Key_Left},
        {"left", O::toLeft, Qt::Key_Left, Qt::Key_Right},
    };
    for (const OtherRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build({{"&One"}, {"&Two"}, {"T&hree"}, {"&Four"}}, c.orientation, 2);
        ASSERT_EQ(notebook->RowCount(), 2);
        const int start = notebook->PageIndex();
        const int startRow = notebook->Pages(start)->TabRow();
        Focus(*notebook);
        ClearEvents();
        Press(c.inward);
        EXPECT_EQ(notebook->PageIndex(), start);
        EXPECT_TRUE(changes.empty());
        std::vector<int> rowsBefore;
        for (int i = 0; i < notebook->GetPageCount(); ++i) {
            rowsBefore.push_back(notebook->Pages(i)->TabRow());
        }
        Press(c.outward);
        const int now = notebook->PageIndex();
        ASSERT_NE(now, start);
        EXPECT_EQ(changes, std::vector<int>{now});
        EXPECT_EQ(tabClicks, std::vector<int>{now});
        // The page chosen had its tab in the other row before the press.
        EXPECT_NE(rowsBefore[static_cast<size_t>(now)], startRow);
    }
}

// --- For a person to look at ---

TEST_F(NotebookInputTest, WritesAPictureOfTheOptionsDialogArrangement) {
    Build(kOptionsPages);
    auto* spinner = fw::Create<TZivSpinner>(form.get());
    spinner->SetParent(notebook->Pages(0));
    spinner->SetBounds(field->Left() + field->Width(), field->Top(), 16, field->Height());
    spinner->SetFocusedControl(field);
    spinner->SetWrapMode(false);
    auto* slider = fw::Create<TZivSlider>(form.get());
    slider->SetParent(notebook->Pages(0));
    slider->SetBounds(10, 60, 132, 20);
    slider->SetRangeHi(255);
    slider->SetPosition(96);
    field->SetAsString("12");
    Focus(*notebook);
    notebook->Repaint();
    fw::ProcessMessages();
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    auto picture = fw::GrabWindow(form->Handle());
    ASSERT_TRUE(picture);
    picture->SaveToFile((folder / "notebook-spinner-slider.png").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "notebook-spinner-slider.png"));
}

} // namespace
} // namespace kx::widgets
