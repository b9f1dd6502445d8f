#include "framework/SystemMetrics.h"

#include "framework/Screen.h"

#include <array>
#include <atomic>

namespace kx::fw {

namespace {

constexpr std::array<Color, COLOR_COUNT> kClassicScheme = {
    RGB(0xC0, 0xC0, 0xC0), // scroll bar
    RGB(0x00, 0x80, 0x80), // desktop
    RGB(0x00, 0x00, 0x80), // active caption
    RGB(0x80, 0x80, 0x80), // inactive caption
    RGB(0xC0, 0xC0, 0xC0), // menu
    RGB(0xFF, 0xFF, 0xFF), // window
    RGB(0x00, 0x00, 0x00), // window frame
    RGB(0x00, 0x00, 0x00), // menu text
    RGB(0x00, 0x00, 0x00), // window text
    RGB(0xFF, 0xFF, 0xFF), // caption text
    RGB(0xC0, 0xC0, 0xC0), // active border
    RGB(0xC0, 0xC0, 0xC0), // inactive border
    RGB(0x80, 0x80, 0x80), // application workspace
    RGB(0x00, 0x00, 0x80), // highlight
    RGB(0xFF, 0xFF, 0xFF), // highlight text
    RGB(0xC0, 0xC0, 0xC0), // button face
    RGB(0x80, 0x80, 0x80), // button shadow
    RGB(0x80, 0x80, 0x80), // grey text
    RGB(0x00, 0x00, 0x00), // button text
    RGB(0xC0, 0xC0, 0xC0), // inactive caption text
    RGB(0xFF, 0xFF, 0xFF), // button highlight
    RGB(0x00, 0x00, 0x00), // 3-D dark shadow
    RGB(0xDF, 0xDF, 0xDF), // 3-D light
    RGB(0x00, 0x00, 0x00), // tooltip text
    RGB(0xFF, 0xFF, 0xE1), // tooltip background
    RGB(0xC0, 0xC0, 0xC0), // (unused index 25)
    RGB(0x00, 0x00, 0xFF), // hot-tracked item
    RGB(0x10, 0x84, 0xD0), // active caption gradient
    RGB(0xB5, 0xB5, 0xB5), // inactive caption gradient
};

std::atomic<bool> swapButtons{false};

} // namespace

uint32_t GetSysColor(int index) {
    if (index < 0 || index >= COLOR_COUNT) {
        return 0;
    }
    return static_cast<uint32_t>(kClassicScheme[static_cast<size_t>(index)]);
}

uint32_t ColorToRGB(Color color) {
    if (color == clNone || color == clDefault) {
        return 0;
    }
    if (color < 0) {
        return GetSysColor(color & 0xFF);
    }
    return static_cast<uint32_t>(color) & 0xFFFFFF;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
        // The primary screen's size, or what a test set in its place.
        return index == SM_CXSCREEN ? Screen::Width() : Screen::Height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_MOUSEPRESENT:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU:
        return 19;
    case SM_SWAPBUTTON:
        return swapButtons.load() ? 1 : 0;
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    default:
        return 0;
    }
}

void SetSwapMouseButtons(bool swapped) {
    swapButtons.store(swapped);
}

bool NewStyleControls() {
    return true;
}

Font SystemFont() {
    Font font;
    font.SetName("System");
    font.SetHeight(16);
    font.SetColor(clWindowText);
    font.SetStyle(fsBold);
    return font;
}

Font MenuFont() {
    Font font;
    font.SetName("MS Sans Serif");
    font.SetSize(8);
    font.SetColor(clMenuText);
    return font;
}

} // namespace kx::fw
