#pragma once

// The bitmap resources of the set's lists, registered on first use.
namespace kx::widgets {

// The brush pattern of a grayed check box.
constexpr const char* kZivGrayBitmapName = "ZVGRAYBITMAP";

// Registers the lists' bitmaps with the program's resources (once; later calls do nothing).
void RegisterZivListBitmaps();

} // namespace kx::widgets
