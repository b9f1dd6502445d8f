#pragma once

// A data report view with one field of each of the six data types, for the tests of typed rows and of the
// row stream.
#include "app/widgets/reportview/ZivDataReportView.h"
#include "framework/Component.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace kx::widgets::test {

// Field indexes of the fixture's view, in field order.
enum SixField : int32_t { fText = 0, fFloat = 1, fInt = 2, fDate = 3, fBool = 4, fDWord = 5, SixFieldCount = 6 };

inline TZivDataRvField* AddDataField(TZivDataReportView& view, const std::string& name, TZivDRDataType type,
                                     const std::string& format = "") {
    auto* field = static_cast<TZivDataRvField*>(view.Fields().Add());
    field->SetName(name);
    field->SetDataType(type);
    field->SetFormat(format);
    return field;
}

inline void AddSixFields(TZivDataReportView& view) {
    using enum TZivDRDataType;
    AddDataField(view, "fText", dtString);
    AddDataField(view, "fFloat", dtFloat);
    AddDataField(view, "fInt", dtInteger);
    AddDataField(view, "fDate", dtDateTime);
    AddDataField(view, "fBool", dtBoolean);
    AddDataField(view, "fDWord", dtDWord);
}

inline std::unique_ptr<TZivDataReportView> NewDataView() {
    return std::unique_ptr<TZivDataReportView>(fw::Create<TZivDataReportView>(nullptr));
}

class SixFieldViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view = NewDataView();
        AddSixFields(*view);
    }

    TZivDataRvField* Field(int32_t index) const { return view->GetField(index); }

    std::unique_ptr<TZivDataReportView> view;
};

} // namespace kx::widgets::test
