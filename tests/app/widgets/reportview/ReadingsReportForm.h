#pragma once

// The readings window's report view on a real form offscreen: form "frmData" with its controller and the
// data report view "rpvVindalux" set up as that window sets it (multi-select, selection shown without the
// focus, no key search, key timeout 1000 ms, both scroll bars, no border, no auto-centring, list rows 16
// pixels high, three lines per wheel notch, no header word wrap), carrying the readings schema (eight
// fields, five views). Fill it with Load (seeded readings between BeginUpdate and EndUpdate) and show a view
// with Show.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvHeader.h"
#include "app/widgets/reportview/ZivRvListBox.h"
#include "app/widgets/reportview/ZivRvOptions.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Panel.h"
#include "framework/qt/Peer.h"
#include "tests/app/widgets/reportview/ReadingsSchema.h"

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

namespace kx::widgets::readings {

class ReadingsReportForm {
public:
    // A form of Width x Height pixels whose client area the report fills.
    explicit ReadingsReportForm(int width = 800, int height = 600) {
        fw::ResetKeyStates();
        form.SetName("frmData");
        form.SetBounds(0, 0, width, height);
        form.BeginLoading();
        controller = fw::Create<TZivController>(&form);
        report = fw::Create<TZivDataReportView>(&form);
        report->SetName("rpvVindalux");
        report->SetParent(&form);
        report->SetAlign(fw::Align::alClient);
        report->SetMultiSelect(true);
        report->SetHideSelection(false);
        report->SetKeySearch(false);
        report->SetKeyTimeout(1000);
        report->SetScrollBars(TZivScrollBars::ssBoth);
        report->SetBorderStyle(fw::BorderStyle::bsNone);
        report->SetAutoCenter(false);
        report->Options().SetListRowHeight(16);
        report->Options().SetWheelDelta(3);
        report->Options().SetHeaderWordWrap(false);
        BuildReadingsSchema(*report);
        form.EndLoading();
    }

    ReadingsReportForm(const ReadingsReportForm&) = delete;
    ReadingsReportForm& operator=(const ReadingsReportForm&) = delete;

    // Adds Count seeded readings in one update and returns the rows in the order added.
    std::vector<TZivDataRvItem*> Load(int32_t count, uint32_t seed = 7) {
        ReadingGenerator generator(seed);
        std::vector<TZivDataRvItem*> rows;
        rows.reserve(static_cast<size_t>(count));
        report->BeginUpdate();
        for (int32_t i = 0; i < count; ++i) {
            rows.push_back(AddReading(*report, generator.Next()));
        }
        report->EndUpdate();
        fw::ProcessMessages();
        return rows;
    }

    // Shows the form with the given view active and lets it paint.
    void Show(View view = rvwDefault) {
        report->SetActiveView(ViewNames[view]);
        form.Show();
        fw::ProcessMessages();
    }

    TZivRVListBox& List() { return report->ListBox(); }
    TZivRVHeader& Header() { return report->Header(); }
    TZivRVFooter& Footer() { return report->Footer(); }
    // The Qt widget of a windowed control, for the Qt test API.
    static QWidget* WidgetOf(fw::WinControl& control) { return fw::qt::PeerOf(control.Handle()); }

    fw::Form form{nullptr};
    TZivController* controller = nullptr;
    TZivDataReportView* report = nullptr;
};

} // namespace kx::widgets::readings
