/*
 * Wraps system and framework queries in functions that stand alone and can be called in any order;
 * results that depend on keys, buttons, windows or the clock hold only for the moment of the call.
 */
#include "app/widgets/base/ZivHelpers.h"

#include "app/widgets/base/Zivcmd.h"
#include "framework/Application.h"
#include "framework/Format.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <chrono>
#include <cstring>
#include <ctime>

namespace kx::widgets {

int CompStruct(const void* a, const void* b, size_t count) {
    // Returning early leaves the pointers unread, so they may be null when count is 0.
    if (count == 0) {
        return 0;
    }
    const int result = std::memcmp(a, b, count);
    return result == 0 ? 0 : (result > 0 ? 1 : -1);
}

int DefaultEpoch(int year) {
    if (year < 0) {
        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm local{};
        localtime_r(&now, &local);
        year = local.tm_year + 1900;
    }
    // Integer division drops the last two digits: 1987 / 100 * 100 gives 1900.
    return year / 100 * 100;
}

uint8_t GetShiftFlags() {
    // GetKeyState is negative while the key is down; the toggle state sits in the low bit and is
    // not looked at.
    return static_cast<uint8_t>((fw::GetKeyState(fw::VK_SHIFT) < 0 ? kShiftFlag : 0) |
                                (fw::GetKeyState(fw::VK_CONTROL) < 0 ? kCtrlFlag : 0) |
                                (fw::GetKeyState(fw::VK_MENU) < 0 ? kAltFlag : 0));
}

uint8_t GetLeftButton() {
    static constexpr uint8_t kPrimary[2] = {fw::VK_LBUTTON, fw::VK_RBUTTON};
    return kPrimary[fw::GetSystemMetrics(fw::SM_SWAPBUTTON) != 0 ? 1 : 0];
}

fw::WindowHandle GetNextDlgItem(fw::WindowHandle window) {
    if (const fw::WindowHandle previous = fw::GetWindow(window, fw::GW_HWNDPREV)) {
        return previous;
    }
    // The first sibling has none before it and wraps round to the last; an only window would find
    // itself.
    if (const fw::WindowHandle last = fw::GetWindow(window, fw::GW_HWNDLAST); last && last != window) {
        return last;
    }
    return window;
}

bool IsForegroundTask() {
    const fw::WindowHandle active = fw::GetActiveWindow();
    for (fw::WindowHandle window : fw::TopLevelWindows()) {
        if (window == active) {
            return true;
        }
    }
    return false;
}

void GetRGB(fw::Color color, uint8_t& red, uint8_t& green, uint8_t& blue) {
    const uint32_t rgb = fw::ColorToRGB(color);
    red = fw::GetRValue(rgb);
    green = fw::GetGValue(rgb);
    blue = fw::GetBValue(rgb);
}

std::unique_ptr<fw::Bitmap> LoadBaseBitmap(const std::string& name) {
    return fw::LoadBitmapResource(name);
}

fw::CursorHandle LoadBaseCursor(const std::string& name) {
    return fw::LoadCursorResource(name);
}

std::string GenerateComponentName(const fw::Component& parent, const std::string& baseName) {
    fw::CheckComponentName(baseName);
    // Takes the first gap: with "Edit1" and "Edit3" present the result is "Edit2".
    for (int n = 1;; ++n) {
        std::string name = baseName + fw::Format("%d", {n});
        if (!parent.FindComponent(name)) {
            return name;
        }
    }
}

void DebugOutput(const std::string& text) {
    // The cut comes after the line feed is added, so a text of 255 or more characters goes out
    // without it.
    fw::OutputDebugString((text + "\n").substr(0, 255));
}

} // namespace kx::widgets
