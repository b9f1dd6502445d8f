// Stub: filled in by the control work.
#include "app/widgets/reportview/ZivRvGlyphs.h"

namespace kx::widgets {

fw::ImageList& ReportSortGlyphs() {
    static fw::ImageList list(nullptr, 8, 8);
    return list;
}

const fw::Bitmap& ReportGridPattern() {
    static fw::Bitmap pattern(8, 8);
    return pattern;
}

} // namespace kx::widgets
