// The notebook's pages on a real form offscreen with a controller: the settings of a new notebook, page
// selection with its two events (refused, re-entered, and forced without events when loading ends, when a
// page is inserted and when DeletePage falls back to page 0), indexes that are not valid, the design state,
// the tab height and row count refusals, the colours, windows of hidden pages under ConserveResources,
// the font check of side tabs, redraw suspension and the names the design environment shows.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/notebook/ZivNotebook.h"
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/qt/Peer.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// A notebook on which fonts of one name fail the TrueType check (all real fonts here pass it), and whose
// window parameters can be read.
class ProbeNotebook : public TZivNotebook {
public:
    using TZivNotebook::TZivNotebook;
    // The comparison is by exact name, case included, so a font named "courier" would pass. It is
    // public, so a test can let another name fail.
    std::string failingFont = "Courier";
    // Fills a fresh record on every call, so a test can read the parameters before and after a
    // change such as SetDesigning and compare the two.
    fw::CreateParamsRec Params() {
        fw::CreateParamsRec params;
        CreateParams(params);
        return params;
    }

private:
    bool IsTrueTypeFont(const fw::Font& font) override { return font.Name() != failingFont; }
};

// One recorded page event: kind is "change" for the question before a switch and "changed" for the
// notice after it, and index is the page the event was given.
struct Event {
    std::string kind;
    int index;
    // Lets EXPECT_EQ compare whole vectors, so a test checks the order and the number of events
    // along with their contents.
    bool operator==(const Event&) const = default;
};

class NotebookTest : public ::testing::Test {
protected:
    // The controller is put on the form before any notebook is created, so Build and the tests
    // that create a notebook themselves both find it there.
    NotebookTest() {
        form.SetBounds(0, 0, 320, 260);
        fw::Create<TZivController>(&form);
    }

    // The options-dialog arrangement: four pages, the fourth not on the tabs, page DefaultPage selected
    // when loading ends. Events are recorded from then on.
    void Build(int defaultPage = 0, bool lastHidden = true) {
        // Pages and default index are set while the form is loading, so the default page is judged
        // in EndLoading, when the four pages exist, and not at the moment SetDefaultPageIndex is
        // called.
        form.BeginLoading();
        notebook = fw::Create<ProbeNotebook>(&form);
        notebook->SetParent(&form);
        notebook->SetAlign(fw::Align::alClient);
        for (const char* caption : {"&General", "&Files", "&Display", "&Hidden"}) {
            fw::Create<TZivTabPage>(notebook)->SetCaption(caption);
        }
        // This takes the page off the tabs. It is separate from the page's own Visible, which
        // tells whether the page is the one being shown.
        notebook->GetPage(3)->SetPageVisible(!lastHidden);
        notebook->SetDefaultPageIndex(defaultPage);
        // EndLoading can raise, as it does for a default page that is not on the tabs. The
        // handlers are then not set and the form is not shown, but notebook already points at the
        // new notebook and can be examined.
        form.EndLoading();
        Record();
        form.Show();
        fw::ProcessMessages();
    }

    void Record() {
        notebook->OnPageChange = [this](fw::Object*, int32_t index, bool& allow) {
            // The event is recorded before the answer is given, so a refused switch still leaves
            // its "change" entry in events.
            events.push_back({"change", index});
            // The answer is read from the fixture when the event arrives, so a test can turn
            // refusal on and off without setting the handlers again.
            allow = allowChange;
        };
        notebook->OnPageChanged = [this](fw::Object*, int32_t index) { events.push_back({"changed", index}); };
    }

    // Returns a copy of the page pointers in index order. After a deletion the copy still has the
    // old order, but its pointer to the deleted page may then be compared and not followed.
    std::vector<TZivTabPage*> Pages() const {
        std::vector<TZivTabPage*> pages;
        for (int i = 0; i < notebook->GetPageCount(); ++i) {
            pages.push_back(notebook->GetPage(i));
        }
        return pages;
    }

    // The pages that are visible: exactly the active one when the notebook is in order.
    std::vector<TZivTabPage*> VisiblePages() const {
        // Built from the Visible of every page instead of from PageIndex, so a page left showing
        // beside the active one makes the comparison fail.
        std::vector<TZivTabPage*> visible;
        for (TZivTabPage* page : Pages()) {
            if (page->Visible()) {
                visible.push_back(page);
            }
        }
        return visible;
    }

    fw::Form form{nullptr};
    ProbeNotebook* notebook = nullptr;
    std::vector<Event> events;
    bool allowChange = true;
};

TEST_F(NotebookTest, ANewNotebookHasItsSettingsAndAnEmptyOneHasNoPageToShow) {
    notebook = fw::Create<ProbeNotebook>(&form);
    notebook->SetParent(&form);
    EXPECT_EQ(notebook->GetColor(), fw::clBtnFace);
    // The default colour is in place here, so pages keep taking the tab colour. Calling SetColor
    // with another colour turns this off, as the test of colours shows.
    EXPECT_TRUE(notebook->PageUsesTabColor()) << "the notebook's own colour is not a user's choice";
    EXPECT_FALSE(notebook->ParentColor());
    EXPECT_EQ(notebook->Width(), 220);
    EXPECT_EQ(notebook->Height(), 185);
    EXPECT_TRUE(notebook->TabStop());
    EXPECT_EQ(notebook->ActiveTabFont().Name(), notebook->GetFont().Name());
    EXPECT_EQ(notebook->PageCollection().GetEditorCaption(), "Tab Pages Editor");

    // PageIndex is 0 for an empty notebook as well, so the index alone does not prove that there
    // is a page. GetPage returns null here and has to be checked before use.
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_EQ(notebook->GetPage(0), nullptr);
    EXPECT_EQ(notebook->GetClientHeight(), 0);
    EXPECT_EQ(notebook->GetClientWidth(), 0);
    EXPECT_EQ(notebook->GetTabRect(0), fw::Rect{});
    // Stepping through an empty notebook does nothing, while setting an index raises, even the
    // index 0 that PageIndex itself reports.
    notebook->NextPage();
    notebook->PrevPage();
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_THROW(notebook->SetPageIndex(0), EInvalidPageIndex);

    const fw::CreateParamsRec params = notebook->Params();
    EXPECT_NE(params.Style & fw::WS_CLIPCHILDREN, 0u);
    EXPECT_EQ(params.WindowClassStyle & fw::CS_DBLCLKS, 0u) << "no double clicks at run time";
    // Design state is read when the parameters are built, so the second call of Params gives a
    // different class style for the same notebook.
    notebook->SetDesigning(true);
    EXPECT_NE(notebook->Params().WindowClassStyle & fw::CS_DBLCLKS, 0u);
}

TEST_F(NotebookTest, LoadingShowsTheDefaultPageAloneWithoutEvents) {
    Build(2);
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(2)});
    EXPECT_TRUE(events.empty());
    // The client height is that of the active page, which is why an empty notebook reports 0.
    EXPECT_EQ(notebook->GetClientHeight(), notebook->GetPage(2)->Height());
    EXPECT_EQ(notebook->GetPage(0)->Parent(), notebook);
    EXPECT_EQ(notebook->GetPage(0)->Notebook(), notebook);
    // The page is no tab stop itself, yet it accepts controls placed on it.
    EXPECT_FALSE(notebook->GetPage(0)->TabStop());
    EXPECT_NE(notebook->GetPage(0)->ControlStyle() & fw::csAcceptsControls, 0u);
}

TEST_F(NotebookTest, LoadingFailsWhenTheDefaultPageIsNotOnTheTabs) {
    // Build hides page 3 from the tabs by default, so asking for it as the default page makes
    // EndLoading raise, and the exception passes out through Build.
    EXPECT_THROW(Build(3), EInvalidPageIndex);
    // The refused page is left as the visible one, because hiding the others comes before the
    // index is checked.
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(3)})
        << "the other pages are hidden before the failure";
}

TEST_F(NotebookTest, SelectingAPageAsksFirstThenShowsItAloneAndTells) {
    Build();
    notebook->SetPageIndex(2);
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(2)});
    // The question comes before the notice, and both carry the index of the new page, not of the
    // one being left.
    EXPECT_EQ(events, (std::vector<Event>{{"change", 2}, {"changed", 2}}));

    events.clear();
    notebook->SetPageIndex(2);
    EXPECT_TRUE(events.empty()) << "the same page again changes nothing";

    events.clear();
    // From page 2 the search passes page 3, which is off the tabs, and wraps to 0. PrevPage makes
    // the same walk backwards from 0 and lands on 2 again.
    notebook->NextPage();
    EXPECT_EQ(notebook->PageIndex(), 0) << "the hidden fourth page is skipped, round to the first";
    notebook->PrevPage();
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_EQ(events, (std::vector<Event>{{"change", 0}, {"changed", 0}, {"change", 2}, {"changed", 2}}));
}

TEST_F(NotebookTest, ARefusedChangeLeavesThePageTheFocusAndTheIndex) {
    Build();
    // The form owns the edit and page 0 is its parent, so it is page 0 going out of sight that
    // matters to its focus.
    auto* edit = fw::Create<fw::Edit>(&form);
    edit->SetParent(notebook->GetPage(0));
    edit->SetBounds(10, 10, 80, 20);
    // Messages are processed before and after SetFocus so that showing the edit and moving the
    // focus are both finished when the active control is read.
    fw::ProcessMessages();
    edit->SetFocus();
    fw::ProcessMessages();
    // An assertion that stops the test, because the later checks on the active control mean
    // nothing unless the edit had the focus to begin with.
    ASSERT_EQ(form.ActiveControl(), edit);

    // The refusal has to come before anything is hidden or the focus is moved: index, visible page
    // and active control are all expected to be exactly as they were.
    allowChange = false;
    notebook->SetPageIndex(1);
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(0)});
    EXPECT_EQ(form.ActiveControl(), edit);
    EXPECT_EQ(events, (std::vector<Event>{{"change", 1}})) << "no changed event after a refusal";

    allowChange = true;
    events.clear();
    notebook->SetPageIndex(1);
    EXPECT_EQ(notebook->PageIndex(), 1);
    // Once page 0 is hidden the edit can no longer be focused, so the form must not keep it as its
    // active control.
    EXPECT_NE(form.ActiveControl(), edit) << "the form forgets a control on the page that went";
}

// Arrow keys switch the page while the notebook itself holds the focus, and then focus it again: the form
// must still know it as its active control afterwards.
TEST_F(NotebookTest, TheFormKeepsTheNotebookAsItsActiveControlAcrossASwitch) {
    Build();
    notebook->SetFocus();
    fw::ProcessMessages();
    ASSERT_EQ(form.ActiveControl(), notebook);

    // Two presses take the notebook from page 0 to 1 and then to 2. The second press works only if
    // the notebook got the focus back after the first switch.
    for (int expected : {1, 2}) {
        // The key goes to the Qt widget behind the notebook's handle, so it takes the same way
        // through the notebook's key handling as a real key press.
        QTest::keyClick(fw::qt::PeerOf(notebook->Handle()), Qt::Key_Right);
        fw::ProcessMessages();
        EXPECT_EQ(notebook->PageIndex(), expected);
        EXPECT_TRUE(notebook->Focused());
        EXPECT_EQ(form.ActiveControl(), notebook);
    }
}

TEST_F(NotebookTest, ASwitchStartedFromAnEventHandlerIsIgnored) {
    Build();
    // This replaces the recording handler and leaves the allow argument alone. The switch still
    // goes through, so a handler that gives no answer counts as consent.
    notebook->OnPageChange = [this](fw::Object*, int32_t index, bool&) {
        events.push_back({"change", index});
        // The inner call has to return without raising and without an event. If it asked again,
        // this handler would call itself without end.
        notebook->SetPageIndex(1);
    };
    notebook->SetPageIndex(2);
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(2)});
    EXPECT_EQ(events, (std::vector<Event>{{"change", 2}, {"changed", 2}}));
}

TEST_F(NotebookTest, AnIndexThatIsNotValidRaisesAndChangesNothing) {
    Build(1);
    // Page 2 is still on the tabs but disabled, which gives the fourth way for an index to be
    // invalid. Pages 0 and 1 remain valid.
    notebook->GetPage(2)->SetEnabled(false);
    struct Case {
        const char* name;
        int index;
    };
    for (const Case& c :
         {Case{"below the pages", -1}, Case{"beyond the pages", 4}, Case{"not on the tabs", 3}, Case{"disabled", 2}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(notebook->SetPageIndex(c.index), EInvalidPageIndex);
        EXPECT_EQ(notebook->PageIndex(), 1);
        EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(1)});
        EXPECT_TRUE(events.empty());
    }
    // The active page itself becoming unusable makes even its own index fail.
    notebook->GetPage(1)->SetEnabled(false);
    // Validity is checked before the test for the same page. A call with the current index is
    // therefore not always harmless: it raises once the active page has been disabled.
    EXPECT_THROW(notebook->SetPageIndex(1), EInvalidPageIndex);
}

TEST_F(NotebookTest, ValidIndexesRunRoundThePagesSkippingThoseNotOnTheTabs) {
    Build();
    // With page 1 disabled and page 3 off the tabs, the valid pages are 0 and 2, and the searches
    // below move between these two.
    notebook->GetPage(1)->SetEnabled(false);
    EXPECT_EQ(notebook->NextValidIndex(0), 2);
    EXPECT_EQ(notebook->NextValidIndex(2), 0);
    EXPECT_EQ(notebook->PrevValidIndex(0), 2);
    // A start outside the range is not an error. From -1 the forward search begins at page 0, and
    // from 9 the backward search begins at page 3, which is off the tabs, and so gives 2.
    EXPECT_EQ(notebook->NextValidIndex(-1), 0) << "outside the range starts after the last page";
    EXPECT_EQ(notebook->PrevValidIndex(9), 2) << "outside the range starts before the first page";
    // Now page 0 alone is valid. The search does not return its own starting page, so callers have
    // to be ready for -1.
    notebook->GetPage(2)->SetPageVisible(false);
    EXPECT_EQ(notebook->NextValidIndex(0), -1) << "no other valid page";
    EXPECT_EQ(notebook->PrevValidIndex(0), -1);
}

TEST_F(NotebookTest, PagesAreFoundByCaptionOrNameWithoutRegardToCase) {
    Build();
    notebook->GetPage(1)->SetName("FilesPage");
    // The flag picks what is searched: true for captions, false for component names. The ampersand
    // belongs to the caption and has to be given.
    EXPECT_EQ(notebook->IndexOf("&FILES", true), 1);
    EXPECT_EQ(notebook->PageNameToIndex("&display"), 2);
    EXPECT_EQ(notebook->IndexOf("filespage", false), 1);
    EXPECT_EQ(notebook->IndexOf("filespage", true), -1);
    EXPECT_EQ(notebook->IndexOf("Nothing", true), -1);
}

TEST_F(NotebookTest, InsertingAPageKeepsTheActivePageWithoutEvents) {
    Build(1);
    TZivTabPage* active = notebook->GetPage(1);

    // Position 3 lies behind the active page, so its index stays 1. The page that was at 3 moves
    // to 4.
    notebook->InsertPage("After", 3);
    EXPECT_EQ(notebook->PageIndex(), 1);
    EXPECT_EQ(notebook->GetPage(3)->Caption(), "After");

    // Inserting at the active page's own index pushes that page back, from 1 to 2. The index is
    // adjusted to follow the page, so the new page does not become active.
    notebook->InsertPage("At", 1);
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_EQ(notebook->GetPage(2), active);
    notebook->InsertPage("Before", 0);
    EXPECT_EQ(notebook->PageIndex(), 3);
    EXPECT_EQ(notebook->GetPage(3), active);
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{active});
    EXPECT_TRUE(events.empty());

    const int count = notebook->GetPageCount();
    // The valid positions run from 0 to the page count, where the count itself appends. With seven
    // pages 7 would be accepted and 8 is refused.
    EXPECT_THROW(notebook->InsertPage("x", -1), EInvalidPageIndex);
    EXPECT_THROW(notebook->InsertPage("x", count + 1), EInvalidPageIndex);
    // A refused insertion must not leave a half-added page behind.
    EXPECT_EQ(notebook->GetPageCount(), count);
}

// The active page may have been disabled or taken off the tabs since it was selected: a page inserted
// before it still leaves it the active page, at its new index, and raises nothing.
TEST_F(NotebookTest, InsertingBeforeAnActivePageThatIsNoLongerValidKeepsIt) {
    Build(1);
    TZivTabPage* active = notebook->GetPage(1);
    active->SetEnabled(false);
    // Moving the active index from 1 to 2 must go round the usual validity check, which would
    // refuse the disabled page.
    EXPECT_NO_THROW(notebook->InsertPage("Before", 0));
    EXPECT_EQ(notebook->GetPageCount(), 5);
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_EQ(notebook->GetPage(2), active);
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{active});
    EXPECT_TRUE(events.empty());
    // The search starts from the index of the active page, which need not be valid itself: from 2
    // it goes to "&Display" at 3.
    notebook->NextPage();
    EXPECT_EQ(notebook->PageIndex(), 3) << "the next page after it is still reached";
}

TEST_F(NotebookTest, TheFirstPageInsertedIntoAnEmptyNotebookIsShown) {
    notebook = fw::Create<ProbeNotebook>(&form);
    notebook->SetParent(&form);
    Record();
    form.Show();
    // Here there is no loading phase to choose a page, so the insertion itself must show the first
    // page. The second insertion must not take its place.
    notebook->InsertPage("Only", 0);
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(0)});
    notebook->InsertPage("Second", 1);
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(0)});
    EXPECT_TRUE(events.empty());
}

TEST_F(NotebookTest, DeletingAPageKeepsTheActiveIndexOrFallsBackToTheFirstPageWithoutEvents) {
    // The index is kept, not the page. Deleting page 0 while page 2 is active leaves index 2,
    // which now shows the former page 3.
    struct Case {
        const char* name;
        int active;
        int deleted;
        int expectedIndex;
        int expectedPage; // index, before the deletion, of the page shown after it
    };
    for (const Case& c :
         {Case{"a page before the active one", 2, 0, 2, 3}, Case{"a page after the active one", 1, 2, 1, 1},
          Case{"the active page, others after it", 1, 1, 1, 2},
          Case{"the active page, the last on the tabs", 2, 2, 0, 0}}) {
        SCOPED_TRACE(c.name);
        // The fourth page is kept on the tabs here, since two of the cases need pages behind the
        // active one that can be shown.
        Build(c.active, false);
        // Taken before the deletion, so that expectedPage can name pages by their old indexes. The
        // entry of the deleted page is not used afterwards.
        const std::vector<TZivTabPage*> before = Pages();
        // The name is turned into a string so that the text is compared and not two pointers.
        if (c.name == std::string("the active page, the last on the tabs")) {
            // With page 3 disabled, deleting page 2 leaves a page at index 2 that cannot be
            // selected, and the notebook falls back to page 0.
            notebook->GetPage(3)->SetEnabled(false);
        }
        events.clear();
        notebook->DeletePage(c.deleted);
        EXPECT_EQ(notebook->GetPageCount(), 3);
        EXPECT_EQ(notebook->PageIndex(), c.expectedIndex);
        EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{before[c.expectedPage]});
        EXPECT_TRUE(events.empty());
        notebook->DeletePage(7);
        EXPECT_EQ(notebook->GetPageCount(), 3) << "an index outside the pages deletes nothing";
        // The cases share one form, so the notebook has to go before Build puts the next one on
        // it.
        delete notebook;
        notebook = nullptr;
    }
}

TEST_F(NotebookTest, DeletingTheLastPageLeavesAnEmptyNotebook) {
    Build();
    // Going from the last page to the first keeps every index in the loop valid, and the active
    // page 0 is the last to go.
    for (int i = 3; i >= 0; --i) {
        notebook->DeletePage(i);
    }
    EXPECT_EQ(notebook->GetPageCount(), 0);
    EXPECT_EQ(notebook->GetClientHeight(), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(NotebookTest, DeletingThePageThatHoldsTheFocusLeavesTheFormNoDeadControl) {
    Build();
    // The page owns this edit, so it is destroyed together with the page, unlike an edit owned by
    // the form. The form must drop its reference at that moment.
    auto* edit = fw::Create<fw::Edit>(notebook->GetPage(0));
    edit->SetParent(notebook->GetPage(0));
    edit->SetBounds(10, 10, 80, 20);
    fw::ProcessMessages();
    edit->SetFocus();
    fw::ProcessMessages();
    ASSERT_EQ(form.ActiveControl(), edit);

    notebook->DeletePage(0);
    fw::ProcessMessages();
    EXPECT_EQ(notebook->PageIndex(), 0);
    // The index is still 0 but now stands for the former page 1, so the caption tells which page
    // is really shown.
    EXPECT_EQ(notebook->GetPage(0)->Caption(), "&Files");
    EXPECT_EQ(VisiblePages(), std::vector<TZivTabPage*>{notebook->GetPage(0)});
    // The switch reads the form's active control: under the address sanitizer a control left behind fails.
    notebook->SetPageIndex(1);
    EXPECT_EQ(notebook->PageIndex(), 1);
}

TEST_F(NotebookTest, InDesignAHiddenPageCanBeSelected) {
    Build();
    notebook->SetDesigning(true);
    // In design a page that is off the tabs must still be reachable for editing. The range check
    // stays, so index 4 is refused as usual.
    notebook->SetPageIndex(3);
    EXPECT_EQ(notebook->PageIndex(), 3);
    EXPECT_TRUE(events.empty()) << "no page-change events in design";
    notebook->PageCollection().DoOnItemSelected(1);
    EXPECT_EQ(notebook->PageIndex(), 1) << "the collection editor's selection shows the page";
    EXPECT_THROW(notebook->SetPageIndex(4), EInvalidPageIndex);
}

TEST_F(NotebookTest, TabHeightScalingAndRowCountIgnoreValuesThatCannotBe) {
    Build();
    // The automatic height has to be on here, otherwise the check that a refused value leaves it
    // on would prove nothing.
    ASSERT_TRUE(notebook->TabAutoHeight());
    const int automatic = notebook->TabHeight(); // what the layout measured
    notebook->SetTabHeight(-3);
    EXPECT_EQ(notebook->TabHeight(), automatic);
    EXPECT_TRUE(notebook->TabAutoHeight());
    notebook->SetTabHeight(25);
    EXPECT_EQ(notebook->TabHeight(), 25);
    EXPECT_FALSE(notebook->TabAutoHeight()) << "a tab height set at run time turns the automatic height off";
    const int fontSize = notebook->ActiveTabFont().Size();
    // Scaling takes a multiplier and a divisor and applies to the tab height and the font alike.
    // Equal values, as in the call with 2 and 2, change nothing.
    notebook->ChangeScale(3, 2);
    EXPECT_EQ(notebook->TabHeight(), 38) << "25 * 3 / 2, rounded";
    EXPECT_EQ(notebook->ActiveTabFont().Size(), fw::MulDiv(fontSize, 3, 2));
    notebook->ChangeScale(2, 2);
    EXPECT_EQ(notebook->TabHeight(), 38);

    notebook->SetTabRowCount(2);
    EXPECT_EQ(notebook->TabRowCount(), 2);
    // The limit is the page count and includes it: with four pages 5 is ignored and 4 is taken. A
    // refused value is dropped without an exception and the old count stays.
    notebook->SetTabRowCount(5);
    EXPECT_EQ(notebook->TabRowCount(), 2) << "more rows than pages";
    notebook->SetTabRowCount(-1);
    EXPECT_EQ(notebook->TabRowCount(), 2);
    notebook->SetTabRowCount(4);
    EXPECT_EQ(notebook->TabRowCount(), 4);
}

TEST_F(NotebookTest, ColoursOfTheNotebookReachTheTabs) {
    Build();
    // While tabs use the default colour, setting the notebook's colour is passed on to every page,
    // hidden ones included.
    notebook->SetColor(fw::clYellow);
    EXPECT_FALSE(notebook->PageUsesTabColor());
    for (TZivTabPage* page : Pages()) {
        EXPECT_EQ(page->TabColor(), fw::clYellow);
    }

    // Changes the active page's tab and switches the default colour off for the whole notebook, so
    // a later SetColor no longer reaches the tabs.
    notebook->SetTabColor(fw::clRed);
    EXPECT_EQ(notebook->GetPage(0)->TabColor(), fw::clRed) << "the notebook's tab colour is the active tab's";
    EXPECT_EQ(notebook->GetPage(1)->TabColor(), fw::clYellow);
    EXPECT_FALSE(notebook->TabUseDefaultColor());
    notebook->SetColor(fw::clAqua);
    EXPECT_EQ(notebook->GetPage(1)->TabColor(), fw::clYellow) << "tabs keep their own colours now";

    // Turning the default back on overwrites the tabs' own colours: the red of page 0 and the
    // yellow of the others both become the notebook's aqua.
    notebook->SetTabUseDefaultColor(true);
    for (TZivTabPage* page : Pages()) {
        EXPECT_EQ(page->TabColor(), fw::clAqua);
    }
}

TEST_F(NotebookTest, ConservingResourcesKeepsAWindowForTheActivePageOnly) {
    Build();
    // Gives every page a window first, so that the missing windows further down are known to have
    // been released and not simply never created.
    notebook->ForcePageHandles();
    for (TZivTabPage* page : Pages()) {
        EXPECT_TRUE(page->HandleAllocated());
    }
    // The setting acts at once on pages that are already hidden, not just at the next switch.
    notebook->SetConserveResources(true);
    EXPECT_TRUE(notebook->GetPage(0)->HandleAllocated());
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(notebook->GetPage(i)->HandleAllocated()) << i;
    }

    auto* edit = fw::Create<fw::Edit>(&form);
    // Page 1 has no window at this point. The edit is added all the same and gets its window when
    // the page is shown.
    edit->SetParent(notebook->GetPage(1));
    notebook->SetPageIndex(1);
    fw::ProcessMessages();
    EXPECT_TRUE(notebook->GetPage(1)->HandleAllocated()) << "shown again, the page has a window";
    EXPECT_TRUE(edit->HandleAllocated()) << "and so do its controls";
    // Looks at the Qt widget itself, because a recreated window can exist without having been
    // shown.
    EXPECT_TRUE(fw::qt::PeerOf(notebook->GetPage(1)->Handle())->isVisible());
    EXPECT_FALSE(notebook->GetPage(0)->HandleAllocated()) << "the page switched away from loses its window";
}

TEST_F(NotebookTest, SideTabsWantFontsThatTurn) {
    Build();
    fw::Font courier;
    courier.SetName("Courier");
    notebook->GetPage(2)->SetFont(courier);
    // The fonts of all pages are checked before the orientation is changed. One that fails is
    // enough to refuse, and neither the orientation nor that font is altered.
    EXPECT_THROW(notebook->SetTabOrientation(TZivTabOrientation::toLeft), EInvalidTabFont);
    EXPECT_EQ(notebook->TabOrientation(), TZivTabOrientation::toTop);
    EXPECT_EQ(notebook->GetPage(2)->GetFont().Name(), "Courier");
    notebook->SetTabOrientation(TZivTabOrientation::toBottom);
    EXPECT_EQ(notebook->TabOrientation(), TZivTabOrientation::toBottom) << "top and bottom tabs take any font";

    // Replaces the failing font, after which the same kind of change to side tabs is accepted.
    notebook->GetPage(2)->SetFont(notebook->GetFont());
    notebook->SetTabOrientation(TZivTabOrientation::toRight);
    EXPECT_EQ(notebook->TabOrientation(), TZivTabOrientation::toRight);
    // With side tabs, a font change is answered with a font that turns, then refused.
    EXPECT_THROW(notebook->ActiveTabFont().SetName("Courier"), EInvalidTabFont);
    EXPECT_EQ(notebook->ActiveTabFont().Name(), "Arial");
    EXPECT_THROW(notebook->GetPage(0)->SetFont(courier), EInvalidTabFont);
    EXPECT_EQ(notebook->GetPage(0)->GetFont().Name(), "Arial");
    // The replacement also reaches pages that take their font from the notebook, so page 1 ends
    // with Arial and still follows its parent.
    EXPECT_THROW(notebook->SetFont(courier), EInvalidTabFont);
    EXPECT_EQ(notebook->GetFont().Name(), "Arial");
    EXPECT_EQ(notebook->GetPage(1)->GetFont().Name(), "Arial") << "pages that follow the notebook's font";
    EXPECT_TRUE(notebook->GetPage(1)->ParentFont());

    // The real check: every font here is scalable.
    auto* plain = fw::Create<TZivNotebook>(&form);
    plain->SetParent(&form);
    plain->GetFont().SetName("Courier");
    EXPECT_NO_THROW(plain->SetTabOrientation(TZivTabOrientation::toLeft));
    EXPECT_EQ(plain->TabOrientation(), TZivTabOrientation::toLeft);
}

TEST_F(NotebookTest, InDesignAFontThatCannotTurnIsReplaced) {
    Build();
    notebook->SetDesigning(true);
    notebook->ActiveTabFont().SetName("Courier");
    // The same situation raises at run time. In design the orientation change succeeds and the
    // failing font is swapped for Arial without an exception.
    notebook->SetTabOrientation(TZivTabOrientation::toLeft);
    EXPECT_EQ(notebook->TabOrientation(), TZivTabOrientation::toLeft);
    EXPECT_EQ(notebook->ActiveTabFont().Name(), "Arial");
}

TEST_F(NotebookTest, ShowControlSelectsAPageAndUpdatesCanBeSuspended) {
    Build();
    notebook->ShowControl(notebook->GetPage(2));
    EXPECT_EQ(notebook->PageIndex(), 2);

    // A notebook on page 1 of this one: showing one of its pages brings page 1 of the outer one forward.
    auto* inner = fw::Create<TZivNotebook>(notebook->GetPage(1));
    inner->SetParent(notebook->GetPage(1));
    inner->InsertPage("Inner 0", 0);
    inner->InsertPage("Inner 1", 1);
    inner->ShowControl(inner->GetPage(1));
    EXPECT_EQ(inner->PageIndex(), 1);
    EXPECT_EQ(notebook->PageIndex(), 1);
    // Showing is true only when the page and its parents are visible, so this covers the inner and
    // the outer switch together.
    EXPECT_TRUE(inner->GetPage(1)->Showing());

    QWidget* widget = fw::qt::PeerOf(notebook->Handle());
    // The suspension is checked on the Qt widget, where it takes effect. Every BeginUpdate needs
    // its EndUpdate, or the notebook stops repainting.
    notebook->BeginUpdate();
    EXPECT_FALSE(widget->updatesEnabled());
    notebook->EndUpdate();
    EXPECT_TRUE(widget->updatesEnabled());
}

TEST_F(NotebookTest, ACaptionChangeIsReportedToThePageCollection) {
    Build();
    int changes = 0;
    notebook->PageCollection().OnChanged = [&changes](fw::Object*) { ++changes; };
    notebook->GetPage(1)->SetCaption("&Recent files");
    // Exactly one report per caption change. A second one would make listeners such as an editor
    // do their work twice.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notebook->PageNameToIndex("&recent FILES"), 1);
    notebook->GetPage(1)->SetTabColor(fw::clRed);
    notebook->GetPage(1)->SetTextColor(fw::clBlue);
    EXPECT_EQ(changes, 1) << "colours repaint the tab only";
}

TEST_F(NotebookTest, PagesShowTheirNamesToTheDesignEnvironment) {
    Build();
    TZivTabPage* page = notebook->GetPage(1);
    EXPECT_EQ(page->GetBaseName(), "Page");
    // The caption is shown as it is stored, ampersand included, and the component name is used
    // when the caption is empty.
    EXPECT_EQ(page->GetDisplayText(), "&Files: TZivTabPage");
    page->SetName("Page7");
    page->SetCaption("");
    EXPECT_EQ(page->GetDisplayText(), "Page7: TZivTabPage");
}

} // namespace
} // namespace kx::widgets
