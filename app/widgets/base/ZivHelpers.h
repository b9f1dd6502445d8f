#pragma once

#include "framework/Component.h"
#include "framework/Messages.h"
#include "framework/Resources.h"
#include "framework/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Small shared helpers of the component set: arithmetic, memory comparison, key and mouse-button queries,
// window order, colours, resources, component naming and debug output. None holds state.
namespace kx::widgets {

inline int32_t MinI(int32_t a, int32_t b) {
    return a < b ? a : b;
}
inline int32_t MaxI(int32_t a, int32_t b) {
    return a > b ? a : b;
}
inline int32_t MinL(int32_t a, int32_t b) {
    return MinI(a, b);
}
inline int32_t MaxL(int32_t a, int32_t b) {
    return MaxI(a, b);
}
inline int WidthOf(const fw::Rect& r) {
    return r.Right - r.Left;
}
inline int HeightOf(const fw::Rect& r) {
    return r.Bottom - r.Top;
}

// The difference of the low 16 bits of two pointer values.
inline uint16_t PtrDiff(const void* a, const void* b) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(b));
}
// Moves a pointer by Delta bytes.
template <class T> void PtrInc(T*& p, uint16_t delta) {
    p = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) + delta);
}
template <class T> void PtrDec(T*& p, uint16_t delta) {
    p = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) - delta);
}

// Byte-wise unsigned comparison of Count bytes: 0 when equal, 1 when the first differing byte of A is
// greater, -1 when it is smaller.
int CompStruct(const void* a, const void* b, size_t count);

// The first year of the century of Year (2026 gives 2000); the current year by default.
int DefaultEpoch(int year = -1);

// The shift-state byte (0x02 Shift, 0x04 Ctrl, 0x08 Alt) of the keys held now.
uint8_t GetShiftFlags();
// The virtual-key code of the button that acts as the primary (left) one: the right button's code when
// the system has the buttons swapped.
uint8_t GetLeftButton();

// The sibling just before the window in the window order; when none, the last sibling; when none, the
// window itself.
fw::WindowHandle GetNextDlgItem(fw::WindowHandle window);
// The active window is one of the program's top-level windows.
bool IsForegroundTask();

// The red, green and blue bytes of a colour; a system colour is resolved first.
void GetRGB(fw::Color color, uint8_t& red, uint8_t& green, uint8_t& blue);

// The component set's named bitmap and cursor resources (null / 0 when there is none).
std::unique_ptr<fw::Bitmap> LoadBaseBitmap(const std::string& name);
fw::CursorHandle LoadBaseCursor(const std::string& name);

// BaseName + "1", BaseName + "2", ...: the first that Parent does not own as a component. A base name
// that is not a valid identifier raises the framework's component error.
std::string GenerateComponentName(const fw::Component& parent, const std::string& baseName);

// The text plus a line feed, cut to 255 characters, to the debug output.
void DebugOutput(const std::string& text);

} // namespace kx::widgets
