#pragma once

#include "framework/Screen.h"

// Screens for the tests that place windows against a known display.
namespace kx::test {

// One primary monitor of the given size whose work area is the whole monitor.
inline fw::ScreenInfo OneMonitorScreen(int width, int height, int colorDepth = 24) {
    fw::ScreenInfo screen;
    screen.Width = width;
    screen.Height = height;
    screen.ColorDepth = colorDepth;
    fw::MonitorInfo monitor;
    monitor.Bounds = fw::Bounds(0, 0, width, height);
    monitor.WorkArea = monitor.Bounds;
    monitor.Primary = true;
    screen.Monitors.push_back(monitor);
    return screen;
}

} // namespace kx::test
