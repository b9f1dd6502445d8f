#include "app/AppGlobals.h"
#include "app/ReadingsStatistics.h"
#include "app/frmData.h"
#include "app/frmGraph.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "framework/GlyphButton.h"

namespace kx::app {

namespace {

// The view whose rows the graph charts: its position among the report view's views (0 ungrouped; 1 to 4
// grouped by product, process/location, user and year:month), -1 without an active view.
int ActiveViewIndex(const widgets::TZivDataReportView& view) {
    const widgets::TZivRVView* active = view.ActiveViewObject();
    return active ? active->GetIndex() : -1;
}

// What the enumeration of the rows fills: the key field of the grouped view and the groups' counts.
struct GraphEnumeration {
    int32_t keyField = 0;
    GroupStatistics statistics;
};

} // namespace

void TfrmData::btnGraphClick(fw::Object*) {
    // The key field and the bottom axis title follow the grouped view.
    struct Grouping {
        int32_t keyField;
        uint32_t axisTitleId;
    };
    static constexpr Grouping kGroupings[] = {
        {kFieldProduct, 1205}, {kFieldLocation, 1203}, {kFieldUser, 1204}, {kFieldYearMonth, 1206}};
    const int viewIndex = ActiveViewIndex(*rpvVindalux);
    if (viewIndex < 1 || viewIndex > 4) {
        return;
    }
    const Grouping& grouping = kGroupings[viewIndex - 1];

    GraphEnumeration enumeration;
    enumeration.keyField = grouping.keyField;
    widgets::TZivDRVEnumEvent previous = rpvVindalux->OnEnumerate;
    rpvVindalux->OnEnumerate = [this](fw::Object* sender, widgets::TZivDataRvItem* item, bool& stop, void* userData) {
        rpvVindaluxEnumerate(sender, item, stop, userData);
    };
    // The selected rows when some are selected, else all of them.
    rpvVindalux->EnumerateSelected(&enumeration);
    if (enumeration.statistics.Empty()) {
        rpvVindalux->Enumerate(&enumeration);
    }
    rpvVindalux->OnEnumerate = std::move(previous);

    auto* graph = fw::Create<TfrmGraph>(this, Caption(), SerialText(), DescriptionText());
    const GroupStatistics& statistics = enumeration.statistics;
    for (size_t i = 0; i < statistics.GroupCount(); ++i) {
        const TStatsArray& counts = statistics.Statistics(i);
        graph->AddGroup(statistics.Keys()[i], counts.GetCount(-1), counts.GetCount(0), counts.GetCount(1));
    }
    graph->SetBottomAxisTitle(LoadResourceString(grouping.axisTitleId));
    graph->Show();
    graph->WidenForLabels();
}

void TfrmData::rpvVindaluxEnumerate(fw::Object*, widgets::TZivDataRvItem* item, bool&, void* userData) {
    auto* enumeration = static_cast<GraphEnumeration*>(userData);
    if (!enumeration || !item) {
        return;
    }
    enumeration->statistics.Count(rpvVindalux->GetFieldAsString(item, enumeration->keyField),
                                  rpvVindalux->GetFieldAsString(item, kFieldOk));
}

void TfrmData::ZivViewComboBox1Change(fw::Object*) {
    // The chosen view becomes the active one (the combo box may report the choice before it switches).
    const std::string& title = ZivViewComboBox1->Text();
    const widgets::TZivRvViews& views = rpvVindalux->Views();
    for (int i = 0; i < views.GetCount(); ++i) {
        if (views.GetItem(i)->Title() == title && !title.empty()) {
            if (rpvVindalux->ActiveViewTitle() != title) {
                rpvVindalux->SetActiveViewByTitle(title);
            }
            break;
        }
    }
    rpvVindaluxViewSelect(rpvVindalux);
}

void TfrmData::rpvVindaluxViewSelect(fw::Object*) {
    // Graphs are made from the grouped views only.
    btnGraph->SetEnabled(ActiveViewIndex(*rpvVindalux) >= 1);
}

} // namespace kx::app
