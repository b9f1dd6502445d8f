// The readings window's choice of view: the view combo box bound to its report view raises its change event
// when the user picks a title, and the active view's place among the views (0 ungrouped, 1-4 grouped) follows
// the choice, by the user or by the program.
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "framework/Application.h"
#include "framework/qt/Peer.h"
#include "tests/app/widgets/reportview/ReadingsReportForm.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

namespace kx::widgets {
namespace {

using readings::ReadingsReportForm;
using readings::ViewNames;
using readings::ViewTitles;

int ActiveViewIndex(const TZivDataReportView& report) {
    const TZivRVView* view = report.ActiveViewObject();
    return view ? view->GetIndex() : -1;
}

TEST(ReadingsViewChoiceTest, PickingATitleRaisesTheChangeEventAndMakesItsViewActive) {
    ReadingsReportForm f;
    auto* combo = fw::Create<TZivViewComboBox>(&f.form);
    combo->SetName("cboViews");
    combo->SetParent(&f.form);
    combo->SetAlign(fw::Align::alTop);
    combo->SetReportView(f.report);
    f.Load(20);
    f.Show(readings::rvwDefault);
    EXPECT_EQ(ActiveViewIndex(*f.report), readings::rvwDefault);
    std::vector<std::string> changes;
    combo->OnChange = [&](fw::Object*) { changes.push_back(combo->Text()); };

    // Picked in the dropped list.
    combo->SetDroppedDown(true);
    fw::ProcessMessages();
    ASSERT_TRUE(combo->DroppedDown());
    int middle = 0;
    for (int i = 0; i < readings::rvwUser; ++i) {
        middle += combo->ItemHeightOf(i);
    }
    middle += combo->ItemHeightOf(readings::rvwUser) / 2;
    QTest::mouseClick(fw::qt::PeerOf(combo->ListHandle()), Qt::LeftButton, Qt::NoModifier, QPoint(10, middle));
    fw::ProcessMessages();
    EXPECT_EQ(changes, std::vector<std::string>{ViewTitles[readings::rvwUser]});
    EXPECT_EQ(f.report->ActiveView(), ViewNames[readings::rvwUser]);
    EXPECT_EQ(ActiveViewIndex(*f.report), readings::rvwUser);

    // Picked by the program: the combo box follows without a change event of the user's.
    changes.clear();
    f.report->SetActiveView(ViewNames[readings::rvwYearMonth]);
    EXPECT_EQ(ActiveViewIndex(*f.report), readings::rvwYearMonth);
    EXPECT_EQ(combo->Text(), ViewTitles[readings::rvwYearMonth]);
    EXPECT_TRUE(changes.empty());
}

} // namespace
} // namespace kx::widgets
