#pragma once

#include "framework/Font.h"
#include "framework/Types.h"

#include <cstdint>

// System colours and metrics of one fixed classic scheme (grey 3-D faces, navy highlight), the same on
// every machine, so that the controls look and measure alike everywhere.
namespace kx::fw {

// The RGB value (0x00BBGGRR) of system colour Index; 0 for an unknown index.
uint32_t GetSysColor(int index);
// The RGB value of a colour; system colours are resolved, clNone and clDefault give black.
uint32_t ColorToRGB(Color color);

enum SystemMetricIndex : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CYVTHUMB = 9,
    SM_CXHTHUMB = 10,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_CYMENU = 15,
    SM_MOUSEPRESENT = 19,
    SM_CYVSCROLL = 20,
    SM_CXHSCROLL = 21,
    SM_SWAPBUTTON = 23,
    SM_CXFRAME = 32,
    SM_CYFRAME = 33,
    SM_CXDOUBLECLK = 36,
    SM_CYDOUBLECLK = 37,
    SM_CXEDGE = 45,
    SM_CYEDGE = 46,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50
};

// The metric's value; the screen size comes from the primary screen, the mouse-button swap from
// SetSwapMouseButtons; 0 for an unknown index.
int GetSystemMetrics(int index);
void SetSwapMouseButtons(bool swapped);

// Controls with the 3-D look of the newer platform generation (always, here).
bool NewStyleControls();

// The system font (the font of plain windows) and the font of menus.
Font SystemFont();
Font MenuFont();

} // namespace kx::fw
