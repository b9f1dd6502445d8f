#pragma once

#include "framework/Bitmap.h"
#include "framework/ImageList.h"

// Pictures the report view shares between all its instances, made on first use: the two sort glyphs of
// the column header (image 0 ascending, image 1 descending) and the one-pixel pattern of grid lines.
namespace kx::widgets {

fw::ImageList& ReportSortGlyphs();
const fw::Bitmap& ReportGridPattern();

} // namespace kx::widgets
