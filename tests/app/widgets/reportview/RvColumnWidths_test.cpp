// Column widths: kept per form, control and view in a real settings file (written only after a change, read
// back by a new form, bad stored values ignored, the store closed again when it fails), the column under a
// header offset, and columns sized to their contents.
#include "tests/app/widgets/reportview/ReadingsReportForm.h"
#include "tests/app/widgets/reportview/SettingsFileStore.h"
#include "tests/support/ScratchSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::widgets::readings {
namespace {

using test::SettingsFileStore;

// Form, control and view name joined by dots. The view part has to match the name behind
// rvwDefault, as the tests compare the section as text.
constexpr const char* kDefaultSection = "frmData.rpvVindalux.rvwDefault";

// A settings file store that can be told to fail on reading or writing.
class FailingStore : public SettingsFileStore {
public:
    using SettingsFileStore::SettingsFileStore;
    // Both flags are read at each call, so a test can switch a failure on and off while the same
    // store stays attached to the report.
    bool failReads = false;
    bool failWrites = false;

    std::string ReadString(const std::string& section, const std::string& item,
                           const std::string& defaultValue) override {
        // Throws before the base class is reached, so the file stays untouched. Opening and
        // closing are not overridden, so their counters go on working during a failure.
        if (failReads) {
            throw fw::Exception("the store cannot be read");
        }
        return SettingsFileStore::ReadString(section, item, defaultValue);
    }
    void WriteString(const std::string& section, const std::string& item, const std::string& value) override {
        if (failWrites) {
            throw fw::Exception("the store cannot be written");
        }
        SettingsFileStore::WriteString(section, item, value);
    }
};

class RvColumnWidthsTest : public ::testing::Test {
protected:
    // A readings form whose report keeps its widths in the settings file; the view is not shown yet.
    std::unique_ptr<ReadingsReportForm> NewForm() {
        auto form = std::make_unique<ReadingsReportForm>();
        // The member follows the newest form. A test that makes a second form reaches only the
        // second store through it.
        store = fw::Create<FailingStore>(&form->form);
        // Set before any view is shown, so that the first Show already reads its widths from the
        // store.
        form->report->SetFieldWidthStore(store);
        form->Load(10);
        return form;
    }
    // Needs a shown view, since there is no active view object otherwise. The number is the
    // position within that view, not the index of the field.
    static int32_t Width(ReadingsReportForm& f, int viewField) {
        return f.report->ActiveViewObject()->GetViewFieldEx(viewField)->GetWidth();
    }
    static void SetWidth(ReadingsReportForm& f, int viewField, int32_t width) {
        f.report->ActiveViewObject()->GetViewFieldEx(viewField)->SetWidth(width);
    }

    // Belongs to the fixture and so outlives the forms, which are locals of the tests. This lets a
    // second form read what the first one wrote.
    test::ScratchSettings settings;
    FailingStore* store = nullptr;
};

TEST_F(RvColumnWidthsTest, WidthsAreStoredPerFormControlAndViewOnlyAfterAChangeAndReadBackByANewForm) {
    auto f = NewForm();
    f->Show(rvwDefault);
    EXPECT_EQ(f->report->WidthSection(), kDefaultSection);
    const int32_t defaultWidth = Width(*f, 2);

    f->report->SetActiveView(ViewNames[rvwProduct]);
    EXPECT_EQ(f->report->WidthSection(), "frmData.rpvVindalux.rvwProduct");
    EXPECT_TRUE(store->ValueNames(kDefaultSection).empty()) << "nothing changed, nothing written";

    f->report->SetActiveView(ViewNames[rvwDefault]);
    // Leaving the view writes only after a change like this one. The switch above, made with
    // untouched widths, wrote nothing.
    SetWidth(*f, 2, defaultWidth + 33);
    EXPECT_TRUE(f->report->WidthChanged());
    f->report->SetActiveView(ViewNames[rvwProduct]);
    EXPECT_FALSE(f->report->WidthChanged());
    // One changed column is enough to write all seven, each under its position in the view.
    EXPECT_EQ(store->ValueNames(kDefaultSection), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(store->Store().ReadText(SettingsFileStore::KeyOf(kDefaultSection), "2"),
              std::to_string(defaultWidth + 33));
    EXPECT_EQ(store->Opens(), store->Closes());
    // The first form has to be gone before the second is made, so that the width can only come
    // from the settings file.
    f.reset();

    auto again = NewForm();
    again->Show(rvwDefault);
    EXPECT_EQ(Width(*again, 2), defaultWidth + 33);
    EXPECT_FALSE(again->report->WidthChanged()) << "widths just read are not due to be written back";
    // The width read back must reach the header section too, not just the view field.
    EXPECT_EQ(again->Header().GetSection(2)->Width(), defaultWidth + 33);
}

TEST_F(RvColumnWidthsTest, AControlWithoutAFormUsesItsOwnAndTheViewsName) {
    // No owner means no form name, so the section has two parts instead of three.
    TZivDataReportView report(nullptr);
    report.SetName("rpvLoose");
    BuildReadingsSchema(report);
    report.SetActiveView(ViewNames[rvwUser]);
    EXPECT_EQ(report.WidthSection(), "rpvLoose.rvwUser");
}

struct StoredWidthCase {
    const char* name;
    const char* stored;
    bool taken;
};

// Lets GoogleTest print the case name instead of the raw bytes of the struct. It is found through
// the namespace of the type and has to stay beside it.
void PrintTo(const StoredWidthCase& c, std::ostream* os) {
    *os << c.name;
}

class RvStoredWidthTest : public RvColumnWidthsTest, public ::testing::WithParamInterface<StoredWidthCase> {};

TEST_P(RvStoredWidthTest, OnlyStoredWidthsWithinTheRangeAreTaken) {
    auto f = NewForm();
    // Written before the view is shown for the first time, because showing is what reads the
    // widths.
    store->WriteString(kDefaultSection, "1", GetParam().stored);
    f->Show(rvwDefault);
    const int32_t width = Width(*f, 1);
    if (GetParam().taken) {
        // The text is converted only for widths that are taken. For "wide" std::stoi would throw.
        EXPECT_EQ(width, std::stoi(GetParam().stored));
    } else {
        EXPECT_EQ(width, 120) << "the field's default width stays";
    }
    EXPECT_EQ(store->OpenCount(), 0);
}

// The accepted range is 0 to 32767, both ends included: 32767 is taken and 32768 is not, 0 is
// taken and -5 is not.
INSTANTIATE_TEST_SUITE_P(Cases, RvStoredWidthTest,
                         ::testing::Values(StoredWidthCase{"Text", "wide", false},
                                           StoredWidthCase{"Negative", "-5", false},
                                           StoredWidthCase{"Huge", "1000000000", false},
                                           StoredWidthCase{"JustAboveTheMaximum", "32768", false},
                                           StoredWidthCase{"TheMaximum", "32767", true},
                                           StoredWidthCase{"Zero", "0", true}, StoredWidthCase{"Plain", "64", true}),
                         [](const ::testing::TestParamInfo<StoredWidthCase>& info) {
                             // Becomes part of the test name, where GoogleTest allows no blanks,
                             // hence the run-together case names.
                             return std::string(info.param.name);
                         });

TEST_F(RvColumnWidthsTest, AStoreThatFailsIsClosedAgainAndTheErrorPassesOn) {
    auto f = NewForm();
    store->failReads = true;
    EXPECT_THROW(f->report->SetActiveView(ViewNames[rvwDefault]), fw::Exception);
    // The error passes through an open store, which must be closed on the way out. Otherwise the
    // counter would stay above 0.
    EXPECT_EQ(store->OpenCount(), 0);
    EXPECT_EQ(store->Opens(), store->Closes());

    store->failReads = false;
    f->Show(rvwDefault);
    // Without a changed width, leaving the view would write nothing and the failing store would
    // never be noticed.
    SetWidth(*f, 0, 99);
    store->failWrites = true;
    EXPECT_THROW(f->report->SetActiveView(ViewNames[rvwProduct]), fw::Exception);
    EXPECT_EQ(store->OpenCount(), 0);
    EXPECT_EQ(store->Opens(), store->Closes());
    // Switched off before the form goes out of scope, so that a write during its destruction
    // cannot throw.
    store->failWrites = false;
}

// ---- the column under an offset ----

struct OffsetCase {
    const char* name;
    int32_t x;
    int field; // -1: none
};

void PrintTo(const OffsetCase& c, std::ostream* os) {
    *os << c.name;
}

class RvColumnFromOffsetTest : public ::testing::TestWithParam<OffsetCase> {};

// Sections of 100, 50 and 80 pixels from x = 1: [1, 100], [101, 150], [151, 230], with three pixels of slack.
TEST_P(RvColumnFromOffsetTest, TheSectionSpanningTheOffsetGivesItsField) {
    ReadingsReportForm f;
    f.Show(rvwDefault);
    TZivRVView* view = f.report->ActiveViewObject();
    // One entry for each of the seven view fields, as the loop below indexes by them. The last
    // four are empty sections that all sit at the end of the third.
    const int32_t widths[] = {100, 50, 80, 0, 0, 0, 0};
    for (int i = 0; i < view->ViewFieldCount(); ++i) {
        view->GetViewFieldEx(i)->SetWidth(widths[i]);
    }
    TZivRvField* field = f.report->ColumnFromOffset(GetParam().x);
    if (GetParam().field < 0) {
        EXPECT_EQ(field, nullptr);
    } else {
        EXPECT_EQ(field, view->GetViewFieldEx(GetParam().field)->Field());
    }
}

// With the slack the first section reaches from -2 to 103, the second from 98 to 153 and the third
// from 148 to 233. Where two overlap the earlier one wins, so 103 still gives field 0 and 104 is
// the first to give field 1. At 233 the third wins over the empty sections behind it, and 240 lies
// beyond them all.
INSTANTIATE_TEST_SUITE_P(Cases, RvColumnFromOffsetTest,
                         ::testing::Values(OffsetCase{"SlackBeforeTheFirst", -2, 0}, OffsetCase{"TooFarLeft", -3, -1},
                                           OffsetCase{"InsideTheFirst", 50, 0},
                                           OffsetCase{"SlackAfterTheFirstWins", 103, 0},
                                           OffsetCase{"InsideTheSecond", 104, 1}, OffsetCase{"ThirdsEnd", 230, 2},
                                           OffsetCase{"EmptySectionsAfterTheThird", 233, 2},
                                           OffsetCase{"PastEverySection", 240, -1}),
                         [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

// ---- sizing columns to their contents ----

TEST(RvScaleColumnsTest, ColumnsGrowToTheirWidestTextPlusAWAndGroupColumnsShrink) {
    ReadingsReportForm f;
    const std::vector<TZivDataRvItem*> rows = f.Load(12);
    // Sixty wide letters in a single row make this text the widest in its column, so the expected
    // width can be computed from it.
    rows[5]->SetAsString(fldCorrectiveAction, std::string(60, 'M'));
    f.Show(rvwProduct);
    // The view is grouped, so the rows, the one with the long text among them, are brought out
    // before the columns are sized.
    f.report->ExpandAll(true);
    f.report->ScaleColumnWidths();
    TZivRVView* view = f.report->ActiveViewObject();
    fw::Canvas& canvas = f.report->GetCanvas();
    // Text has to be measured in the font of the report, or the expected widths below would not
    // match.
    canvas.SetFont(f.report->GetFont());
    const int32_t w = canvas.TextWidth("W");
    EXPECT_EQ(view->GetViewFieldEx(0)->GetWidth(), 10 + w) << "the grouping column";
    const int32_t actionColumn = 6;
    // Columns are counted within the view and fields within the report. This makes sure that
    // column 6 really holds the long text before its width is checked.
    ASSERT_EQ(view->GetViewFieldEx(actionColumn)->Field()->GetIndex(), fldCorrectiveAction);
    EXPECT_EQ(view->GetViewFieldEx(actionColumn)->GetWidth(), canvas.TextWidth(std::string(60, 'M')) + w);
    // Starts at 1 because the grouping column is set to 10 plus a W whatever its caption needs.
    for (int i = 1; i < view->ViewFieldCount(); ++i) {
        const int32_t captionWidth = canvas.TextWidth(view->GetViewFieldEx(i)->Field()->Caption());
        EXPECT_GE(view->GetViewFieldEx(i)->GetWidth(), captionWidth + w) << i;
    }

    // Set far too narrow first, so that the check passes only if sizing this single column changes
    // the width.
    view->GetViewFieldEx(actionColumn)->SetWidth(5);
    f.report->ScaleColumn(actionColumn);
    EXPECT_EQ(view->GetViewFieldEx(actionColumn)->GetWidth(), canvas.TextWidth(std::string(60, 'M')) + w);
    view->GetViewFieldEx(actionColumn)->SetOwnerDraw(true);
    view->GetViewFieldEx(actionColumn)->SetWidth(5);
    // Both ways of sizing, one column and all of them, have to leave the owner-drawn column at 5.
    f.report->ScaleColumn(actionColumn);
    f.report->ScaleColumnWidths();
    EXPECT_EQ(view->GetViewFieldEx(actionColumn)->GetWidth(), 5) << "an owner-drawn column keeps its width";
}

} // namespace
} // namespace kx::widgets::readings
