#pragma once

// The readings window's report schema on a data report view, for tests and benchmarks: its eight fields and
// five views (one ungrouped, four grouped on their first view field with group counts shown), and a seeded
// generator of reading rows that fills a row through the typed setters.
//
// Temperatures are multiples of 0.5 between -30 and 99.5, so any sum of them is exact and totals can be
// compared with ==. Dates fall on whole minutes between 2025 and 2027; now and then a reading repeats the date
// of an earlier one, so rows that tie on the date (and sometimes on every field) occur.
#include "app/widgets/reportview/ZivDataReportView.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kx::widgets::readings {

// Field indexes, in field order.
enum Field : int32_t {
    fldDate = 0,
    fldProduct = 1,
    fldLocation = 2,
    fldUser = 3,
    fldTemperature = 4,
    fldOK = 5,
    fldYearMonth = 6,
    fldCorrectiveAction = 7,
    FieldCount = 8
};

// View indexes, in view order.
enum View : int32_t { rvwDefault = 0, rvwProduct = 1, rvwLocation = 2, rvwUser = 3, rvwYearMonth = 4, ViewCount = 5 };

inline constexpr std::array<const char*, FieldCount> FieldNames{"fldDate",      "fldProduct",         "fldLocation",
                                                                "fldUser",      "fldTemperature",     "fldOK",
                                                                "fldYearMonth", "fldCorrectiveAction"};
inline constexpr std::array<const char*, ViewCount> ViewNames{"rvwDefault", "rvwProduct", "rvwLocation", "rvwUser",
                                                              "rvwYearMonth"};
inline constexpr std::array<const char*, ViewCount> ViewTitles{
    "View ungrouped", "Group by Product", "Group by Process/Location", "Group by User", "Group by Year:Month"};

// The fields of each view, in view-field order; the grouped views group on their first view field.
inline const std::array<std::vector<int32_t>, ViewCount>& ViewFieldOrder() {
    static const std::array<std::vector<int32_t>, ViewCount> order{{
        {fldDate, fldProduct, fldLocation, fldUser, fldTemperature, fldOK, fldCorrectiveAction},
        {fldProduct, fldLocation, fldUser, fldDate, fldTemperature, fldOK, fldCorrectiveAction},
        {fldLocation, fldProduct, fldUser, fldDate, fldTemperature, fldOK, fldCorrectiveAction},
        {fldUser, fldProduct, fldLocation, fldDate, fldTemperature, fldOK, fldCorrectiveAction},
        {fldYearMonth, fldDate, fldProduct, fldLocation, fldUser, fldTemperature, fldOK, fldCorrectiveAction},
    }};
    return order;
}

inline bool ViewIsGrouped(int32_t view) {
    return view != rvwDefault;
}

// Adds the eight fields and the five views to an empty data report view.
inline void BuildReadingsSchema(TZivDataReportView& report) {
    struct FieldSpec {
        const char* caption;
        TZivDRDataType type;
        int32_t width; // -1: the field's default
        TAlignment alignment;
    };
    using enum TZivDRDataType;
    using enum TAlignment;
    const std::array<FieldSpec, FieldCount> specs{{
        {"Date / Time", dtDateTime, 120, taLeftJustify},
        {"Product", dtString, 120, taLeftJustify},
        {"Process/Location", dtString, 120, taLeftJustify},
        {"User", dtString, 120, taLeftJustify},
        {"Temperature ", dtFloat, 100, taLeftJustify},
        {"OK ?", dtString, -1, taCenter},
        {"", dtString, 0, taLeftJustify},
        {"Corrective Action", dtString, 120, taLeftJustify},
    }};
    for (int32_t index = 0; index < FieldCount; ++index) {
        auto* field = static_cast<TZivDataRvField*>(report.Fields().Add());
        field->SetName(FieldNames[index]);
        field->SetCaption(specs[index].caption);
        field->SetDataType(specs[index].type);
        field->SetAlignment(specs[index].alignment);
        if (specs[index].width >= 0)
            field->SetDefaultWidth(specs[index].width);
        if (index == fldYearMonth)
            field->SetDefaultPrintWidth(0);
        if (index == fldTemperature)
            field->SetFormat("###0.0");
    }

    for (int32_t viewIndex = 0; viewIndex < ViewCount; ++viewIndex) {
        TZivRVView* view = report.Views().Add();
        view->SetName(ViewNames[viewIndex]);
        view->SetTitle(ViewTitles[viewIndex]);
        view->SetShowGroupCounts(ViewIsGrouped(viewIndex));
        const std::vector<int32_t>& order = ViewFieldOrder()[viewIndex];
        for (size_t position = 0; position < order.size(); ++position) {
            TZivRvViewField* viewField = view->ViewFields().Add();
            // View-field names are unique across the report: the view's name and the field's name without "fld".
            viewField->SetName(std::string(ViewNames[viewIndex]) + (FieldNames[order[position]] + 3));
            viewField->SetFieldName(FieldNames[order[position]]);
            viewField->SetGroupBy(position == 0 && ViewIsGrouped(viewIndex));
            viewField->SetPrintWidth(order[position] == fldYearMonth ? 0 : 1440);
            if (order[position] == fldYearMonth)
                viewField->SetAllowResize(false);
        }
    }
}

// One reading as the readings window puts it into a row.
struct Reading {
    fw::TDateTime date = 0;
    std::string product;
    std::string location;
    std::string user;
    long double temperature = 0;
    std::string ok;
    std::string yearMonth;
    std::string correctiveAction;
};

// Sets every field of a row through the typed setters.
inline void SetReading(TZivDataRvItem& item, const Reading& reading) {
    item.SetAsDateTime(fldDate, reading.date);
    item.SetAsString(fldProduct, reading.product);
    item.SetAsString(fldLocation, reading.location);
    item.SetAsString(fldUser, reading.user);
    item.SetAsFloat(fldTemperature, reading.temperature);
    item.SetAsString(fldOK, reading.ok);
    item.SetAsString(fldYearMonth, reading.yearMonth);
    item.SetAsString(fldCorrectiveAction, reading.correctiveAction);
}

inline Reading GetReading(const TZivDataRvItem& item) {
    Reading reading;
    reading.date = item.GetAsDateTime(fldDate);
    reading.product = item.GetAsString(fldProduct);
    reading.location = item.GetAsString(fldLocation);
    reading.user = item.GetAsString(fldUser);
    reading.temperature = item.GetAsFloat(fldTemperature);
    reading.ok = item.GetAsString(fldOK);
    reading.yearMonth = item.GetAsString(fldYearMonth);
    reading.correctiveAction = item.GetAsString(fldCorrectiveAction);
    return reading;
}

// A new row of the report's items holding the reading.
inline TZivDataRvItem* AddReading(TZivDataReportView& report, const Reading& reading) {
    TZivDataRvItem* item = report.Items().Add();
    SetReading(*item, reading);
    return item;
}

// Seeded readings: the same seed gives the same readings on every machine (the engine's raw numbers only, no
// library distributions). Products, locations and users come from small sets with mixed letter case.
class ReadingGenerator {
public:
    explicit ReadingGenerator(uint32_t seed) : engine_(seed) {}

    static constexpr std::array<const char*, 6> Products{"Chicken breast", "beef mince", "Salmon",
                                                         "Rice",           "soup",       "Custard"};
    static constexpr std::array<const char*, 5> Locations{"Cold store", "Kitchen", "delivery", "Hot hold",
                                                          "Blast chiller"};
    static constexpr std::array<const char*, 4> Users{"ANNA", "Bob", "carl", "Dee"};
    static constexpr std::array<const char*, 4> Actions{"Discarded", "Re-heated", "Moved to cold store",
                                                        "Probe cleaned"};

    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(engine_() % bound); }

    Reading Next() {
        Reading reading;
        if (!dates_.empty() && Below(8) == 0) {
            // Repeat an earlier date (and its year-month) so that ties on the date occur.
            const auto& [date, yearMonth] = dates_[Below(static_cast<uint32_t>(dates_.size()))];
            reading.date = date;
            reading.yearMonth = yearMonth;
        } else {
            const int year = 2025 + static_cast<int>(Below(3));
            const unsigned month = 1 + Below(12);
            const unsigned day = 1 + Below(28);
            const int minuteOfDay = static_cast<int>(Below(24 * 60));
            using namespace std::chrono;
            const auto days = sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} -
                              sys_days{1899y / December / 30d};
            reading.date = static_cast<double>(days.count()) + minuteOfDay / 1440.0;
            char text[16];
            std::snprintf(text, sizeof text, "%04d:%02u", year, month);
            reading.yearMonth = text;
            if (dates_.size() < 64)
                dates_.emplace_back(reading.date, reading.yearMonth);
        }
        reading.product = Products[Below(Products.size())];
        reading.location = Locations[Below(Locations.size())];
        reading.user = Users[Below(Users.size())];
        reading.temperature = (static_cast<int>(Below(260)) - 60) / 2.0L;
        reading.ok = reading.temperature < 0 ? "Low" : reading.temperature > 75 ? "High" : "Ok";
        if (reading.ok != "Ok" && Below(2) == 0)
            reading.correctiveAction = Actions[Below(Actions.size())];
        return reading;
    }

private:
    std::mt19937 engine_;
    std::vector<std::pair<fw::TDateTime, std::string>> dates_;
};

} // namespace kx::widgets::readings
