/*
 * Keeps one byte per virtual-key code in a single static table, with one flag for down and one for
 * toggled. The setters change one flag and leave the other, GetKeyState turns the byte into a
 * signed 16-bit value, and KeyboardShiftState is built on that. Codes outside 0 to 255 read as 0
 * and are ignored when set.
 */
#include "framework/Input.h"

#include "framework/Messages.h"

#include <array>

namespace kx::fw {

namespace {

std::array<uint8_t, 256>& table() {
    static std::array<uint8_t, 256> keys{};
    return keys;
}

constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;

} // namespace

int16_t GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) {
        return 0;
    }
    const uint8_t state = table()[static_cast<size_t>(virtualKey)];
    // The down flag moves to the sign bit so that callers can test for a negative value: a byte of
    // 0x81 becomes 0x8001, which is -32767.
    return static_cast<int16_t>(((state & kDown) ? 0x8000 : 0) | (state & kToggled));
}

int16_t GetAsyncKeyState(int virtualKey) {
    return GetKeyState(virtualKey);
}

void SetKeyState(int virtualKey, bool down) {
    if (virtualKey < 0 || virtualKey > 255) {
        return;
    }
    uint8_t& state = table()[static_cast<size_t>(virtualKey)];
    state = down ? (state | kDown) : (state & ~kDown);
}

void SetKeyToggled(int virtualKey, bool toggled) {
    if (virtualKey < 0 || virtualKey > 255) {
        return;
    }
    uint8_t& state = table()[static_cast<size_t>(virtualKey)];
    state = toggled ? (state | kToggled) : (state & ~kToggled);
}

void ResetKeyStates() {
    table().fill(0);
}

ShiftState KeyboardShiftState() {
    ShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) {
        shift |= ssShift;
    }
    if (GetKeyState(VK_CONTROL) < 0) {
        shift |= ssCtrl;
    }
    if (GetKeyState(VK_MENU) < 0) {
        shift |= ssAlt;
    }
    return shift;
}

} // namespace kx::fw
