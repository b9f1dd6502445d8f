#pragma once

// The printer pictures of the printer combo box, registered on first use.
namespace kx::widgets {

// A printer attached to this computer, and one reached over the network.
constexpr const char* kZivLocalPrinterBitmapName = "ZVPRINTER1";
constexpr const char* kZivNetworkPrinterBitmapName = "ZVPRINTER2";

// Registers the two printer bitmaps with the program's resources (once; later calls do nothing).
void RegisterZivRvPrinterBitmaps();

} // namespace kx::widgets
