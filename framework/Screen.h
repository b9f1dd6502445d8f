#pragma once

#include "framework/Types.h"

#include <optional>
#include <vector>

// The screen as the program sees it: its size, each monitor's bounds and work area (the part panels and
// docks leave free), the colour depth, the pixels per inch, and the active form. They come from Qt's
// screens; a test may set them (SetTestScreen) and then sees exactly what it set, also through
// GetSystemMetrics(SM_CXSCREEN / SM_CYSCREEN).
namespace kx::fw {

class Form;

struct MonitorInfo {
    Rect Bounds{};
    Rect WorkArea{};
    bool Primary = false;
};

struct ScreenInfo {
    int Width = 0;
    int Height = 0;
    // None: one primary monitor of Width x Height, all of it work area.
    std::vector<MonitorInfo> Monitors;
    int ColorDepth = 24; // bits per pixel (times planes)
    int PixelsPerInch = 96;
};

class Screen {
public:
    static int Width();
    static int Height();
    static int MonitorCount();
    // Monitor Index (0 is the primary); EListError outside the list.
    static MonitorInfo Monitor(int index);
    // The monitor holding most of the rectangle (the primary when none does).
    static MonitorInfo MonitorOf(const Rect& r);
    static int ColorDepth();
    static int PixelsPerInch();
    // The program's form whose window is active, or null; a test's choice while it set one.
    static Form* ActiveForm();
};

// Replaces the screen's figures (nothing: back to Qt's screens).
void SetTestScreen(std::optional<ScreenInfo> screen);
// Makes Form the active form whatever the window system says (null: back to what it says).
void SetTestActiveForm(Form* form);

} // namespace kx::fw
