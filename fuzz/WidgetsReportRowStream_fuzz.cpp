// The data report view's row stream: any bytes are refused with nothing added, or add the rows they hold, which
// then show as text, compare with each other, and save back to the same bytes.
#include "app/widgets/reportview/ZivDataReportView.h"
#include "framework/Exception.h"
#include "framework/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace kx;
using widgets::TZivDataReportView;
using widgets::TZivDRDataType;

// A view with a field of each type.
TZivDataReportView* MakeView() {
    auto* made = fw::Create<TZivDataReportView>(nullptr);
    const char* names[] = {"fText", "fFloat", "fInt", "fDate", "fBool", "fDWord"};
    const TZivDRDataType types[] = {TZivDRDataType::dtString,   TZivDRDataType::dtFloat,   TZivDRDataType::dtInteger,
                                    TZivDRDataType::dtDateTime, TZivDRDataType::dtBoolean, TZivDRDataType::dtDWord};
    for (int i = 0; i < 6; ++i) {
        auto* field = static_cast<widgets::TZivDataRvField*>(made->Fields().Add());
        field->SetName(names[i]);
        field->SetDataType(types[i]);
    }
    return made;
}

// Two views made once, their rows cleared after every input: one reads the bytes at run time, the other while
// it loads from its form.
TZivDataReportView& View() {
    static TZivDataReportView* view = MakeView();
    return *view;
}

TZivDataReportView& LoadingView() {
    static TZivDataReportView* view = MakeView();
    return *view;
}

uint32_t Le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The same bytes read while the view loads: the block is kept whole (signature and block length bytes) and
// parsed when loading ends. What loads so adds the rows the run-time reading added; the run-time reading's
// rows load so too when the block length is the one saving writes.
void CheckWhileLoading(const uint8_t* data, size_t size, bool readAtRunTime, int32_t rowsAtRunTime, int64_t consumed) {
    TZivDataReportView& view = LoadingView();
    view.Items().Clear();
    fw::TMemoryStream in;
    if (size > 0) {
        in.WriteBuffer(data, size);
    }
    in.SetPosition(0);
    view.BeginLoading();
    bool refused = false;
    try {
        view.Items().LoadFromStream(in);
        fw::TMemoryStream* kept = view.Items().PendingStream();
        if (kept == nullptr || size < 8 || kept->Size() != 4 + static_cast<int64_t>(Le32(data + 4)) ||
            in.Position() != kept->Size()) {
            std::abort();
        }
    } catch (const fw::Exception&) {
        refused = true;
        if (view.Items().PendingStream() != nullptr) {
            std::abort();
        }
    }
    try {
        view.EndLoading();
    } catch (const fw::Exception&) {
        refused = true;
    }
    if (view.Loading() || view.Items().PendingStream() != nullptr || view.RowCount() != view.Items().Count()) {
        std::abort();
    }
    if (refused) {
        if (view.Items().Count() != 0 ||
            (readAtRunTime && consumed >= 8 && static_cast<int64_t>(Le32(data + 4)) == consumed - 4)) {
            std::abort();
        }
    } else if (!readAtRunTime || view.Items().Count() != rowsAtRunTime) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZivDataReportView& view = View();
    view.Items().Clear();
    fw::TMemoryStream in;
    if (size > 0) {
        in.WriteBuffer(data, size);
    }
    in.SetPosition(0);
    try {
        view.Items().LoadFromStream(in);
    } catch (const fw::Exception&) {
        if (view.Items().Count() != 0 || view.RowCount() != 0) {
            std::abort();
        }
        CheckWhileLoading(data, size, false, 0, 0);
        return 0;
    }
    const int64_t consumed = in.Position();
    if (view.RowCount() != view.Items().Count()) {
        std::abort();
    }
    for (int32_t r = 0; r < view.Items().Count(); ++r) {
        widgets::TZivDataRvItem* row = view.Items().GetItem(r);
        for (int32_t f = 0; f < view.FieldCount(); ++f) {
            try {
                row->GetAsString(f);
            } catch (const fw::Exception&) {
                // A stored number too large for its text form may be refused; it must not crash.
            }
            if (view.DoCompareFields(row, row, f) != 0) {
                std::abort();
            }
            if (r > 0) {
                widgets::TZivDataRvItem* previous = view.Items().GetItem(r - 1);
                if (view.DoCompareFields(row, previous, f) != -view.DoCompareFields(previous, row, f)) {
                    std::abort();
                }
            }
        }
    }
    // Saved again, the count and the rows are the bytes that were read (the block length is not checked on
    // reading, so it may differ).
    fw::TMemoryStream out;
    view.Items().SaveToStream(out);
    if (out.Size() != consumed || std::memcmp(out.Memory() + 8, data + 8, static_cast<size_t>(consumed - 8)) != 0) {
        std::abort();
    }
    CheckWhileLoading(data, size, true, view.Items().Count(), consumed);
    return 0;
}
