#include "framework/Screen.h"

#include "framework/SystemMetrics.h"

namespace kx::fw {

int Screen::Width() {
    return GetSystemMetrics(SM_CXSCREEN);
}
int Screen::Height() {
    return GetSystemMetrics(SM_CYSCREEN);
}
int Screen::MonitorCount() {
    return 1;
}
MonitorInfo Screen::Monitor(int) {
    return {};
}
MonitorInfo Screen::MonitorOf(const Rect&) {
    return {};
}
int Screen::ColorDepth() {
    return 24;
}
int Screen::PixelsPerInch() {
    return 96;
}
Form* Screen::ActiveForm() {
    return nullptr;
}
void SetTestScreen(std::optional<ScreenInfo>) {}
void SetTestActiveForm(Form*) {}

} // namespace kx::fw
