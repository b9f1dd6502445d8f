#pragma once

#include "app/widgets/base/ZivColors.h"
#include "app/widgets/lists/ZivButtonHeader.h"
#include "framework/Persistent.h"
#include "framework/Types.h"

#include <cstdint>

// The report view's option block: one published object through which a form sets the look of the
// control's header, footer and list. It keeps only the number of header lines; every other property reads
// and writes the child control's own.
namespace kx::widgets {

class TZivCustomReportView;

class TZivRVOptions : public fw::Persistent {
public:
    explicit TZivRVOptions(TZivCustomReportView* owner);
    ~TZivRVOptions() override;

    TZivCustomReportView* Owner() const { return owner_; }

    TZivBHDrawingStyle HeaderDrawingStyle() const;
    void SetHeaderDrawingStyle(TZivBHDrawingStyle value);
    TZivBHDrawingStyle FooterDrawingStyle() const;
    void SetFooterDrawingStyle(TZivBHDrawingStyle value);
    int32_t HeaderLines() const { return headerLines_; }
    // At least 1; the list recomputes its sizes (header height = lines x row height + 2).
    void SetHeaderLines(int32_t value);
    bool HeaderWordWrap() const;
    void SetHeaderWordWrap(bool value);
    int32_t HeaderTextMargin() const;
    void SetHeaderTextMargin(int32_t value);
    int32_t FooterTextMargin() const;
    void SetFooterTextMargin(int32_t value);
    bool ListAutoRowHeight() const;
    void SetListAutoRowHeight(bool value);
    int32_t ListRowHeight() const;
    // Stored into the list as it is: no recomputing, no repaint.
    void SetListRowHeight(int32_t value);
    fw::BorderStyle ListBorderStyle() const;
    void SetListBorderStyle(fw::BorderStyle value);
    fw::Color ListColor() const;
    void SetListColor(fw::Color value);
    TZivColors& ListSelectColor() const;
    // Copies the pair's colours into the list's own pair.
    void SetListSelectColor(const TZivColors& value);
    int32_t WheelDelta() const;
    void SetWheelDelta(int32_t value);

    // Copies every property of another option block.
    void Assign(const fw::Persistent& source) override;

private:
    TZivCustomReportView* owner_;
    int32_t headerLines_ = 1;
};

} // namespace kx::widgets
