#pragma once

#include "framework/Messages.h"
#include "framework/Types.h"

#include <cstdint>

// A window's own scroll bars and the sliding of its picture.
//
// A window made with WS_VSCROLL or WS_HSCROLL has a bar along its right or bottom edge, in its non-client
// area (inside the border, outside the client area). Each bar keeps a range Min..Max, a page and a position.
// The maximum counts the page in: the last position the thumb reaches is Max - (Page - 1) (Max when the page
// is 0). A bar whose range allows no movement goes away (and the client area grows), unless the caller asks
// with SIF_DISABLENOSCROLL for it to stay, disabled; a range that allows movement brings it back.
//
// The bar does not move by itself. Input on it becomes WM_VSCROLL or WM_HSCROLL to the window: the low word
// of WParam is the code (line, page, thumb track while the thumb is dragged, thumb position when it is let
// go, end when the button comes up), the high word the thumb's place for the two thumb codes (cut to 16 bits;
// GetScrollInfo with SIF_TRACKPOS gives it whole). Arrows and the track repeat while held. The window moves
// the bar by setting its position; a dragged thumb follows the mouse until it is let go.
namespace kx::fw {

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_BOTH = 3;

// Scroll codes (low word of WM_VSCROLL's and WM_HSCROLL's WParam).
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGELEFT = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_PAGERIGHT = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_LEFT = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_RIGHT = 7;
constexpr int SB_ENDSCROLL = 8;

// Which fields of a ScrollInfo a call sets or reads.
constexpr uint32_t SIF_RANGE = 0x01;
constexpr uint32_t SIF_PAGE = 0x02;
constexpr uint32_t SIF_POS = 0x04;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x08;
constexpr uint32_t SIF_TRACKPOS = 0x10;
constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct ScrollInfo {
    uint32_t Size = 28;
    uint32_t Mask = 0;
    int32_t Min = 0;
    int32_t Max = 0;
    uint32_t Page = 0;
    int32_t Pos = 0;
    int32_t TrackPos = 0;
};
static_assert(sizeof(ScrollInfo) == 28);

// The state a bar keeps. A new bar has the range 0..100, page 0, position 0.
struct ScrollBarModel {
    int32_t Min = 0;
    int32_t Max = 100;
    uint32_t Page = 0;
    int32_t Pos = 0;
    friend bool operator==(const ScrollBarModel&, const ScrollBarModel&) = default;
};

// The model after a SetScrollInfo call: the fields Mask names are taken, then the page is cut to the range
// and the position brought into Min..LastPos. A range whose minimum lies above its maximum, or that spans more
// than 2147483647, becomes 0..0.
ScrollBarModel ApplyScrollInfo(const ScrollBarModel& kept, const ScrollInfo& info);
// The last position the thumb reaches: Max - (Page - 1), never below Min.
int32_t LastScrollPos(const ScrollBarModel& model);
// Whether the range leaves the thumb room to move.
inline bool Scrollable(const ScrollBarModel& model) {
    return LastScrollPos(model) > model.Min;
}

// The same state in the terms of a slider widget whose maximum is the last position (the page left out).
struct SliderRange {
    int Minimum = 0;
    int Maximum = 0;
    int PageStep = 0;
    int Value = 0;
    friend bool operator==(const SliderRange&, const SliderRange&) = default;
};
SliderRange SliderRangeOf(const ScrollBarModel& model);

// The calls on a window's bars (SB_HORZ or SB_VERT). They answer 0 or false for a dead handle or another bar.
// SetScrollInfo answers the new position; SetScrollPos the previous one. Redraw is accepted for the callers'
// sake: the bar always shows its state.
int SetScrollInfo(WindowHandle handle, int bar, const ScrollInfo& info, bool redraw);
bool GetScrollInfo(WindowHandle handle, int bar, ScrollInfo& info);
int SetScrollPos(WindowHandle handle, int bar, int pos, bool redraw);
int GetScrollPos(WindowHandle handle, int bar);
bool SetScrollRange(WindowHandle handle, int bar, int min, int max, bool redraw);
bool GetScrollRange(WindowHandle handle, int bar, int& min, int& max);
// Shows or hides a bar (SB_BOTH for both) whatever its range.
bool ShowScrollBar(WindowHandle handle, int bar, bool show);

// What a bar shows now, for callers and tests: whether it is there and enabled, what the slider widget
// behind it holds (its maximum leaves the page out), whether the thumb is being dragged and where, and the
// bar's place in window coordinates (border included).
struct ScrollBarState {
    bool Visible = false;
    bool Enabled = false;
    SliderRange Slider;
    bool Tracking = false;
    int TrackPos = 0;
    Rect Bounds;
};
ScrollBarState GetScrollBarState(WindowHandle handle, int bar);

// Sliding a window's picture. ScrollWindowEx moves the pixels of the client rectangle Scroll (the whole client
// area when null), kept within Clip (the client area when null), by Dx to the right and Dy down; pixels that
// would come from outside are not drawn. Parts of the window still waiting to be painted move with the picture.
// With SW_INVALIDATE the uncovered part is marked for painting (with SW_ERASE it is erased first, which every
// paint does here). Update receives the rectangle bounding the uncovered part. False for a dead handle.
constexpr uint32_t SW_INVALIDATE = 0x0002;
constexpr uint32_t SW_ERASE = 0x0004;
bool ScrollWindowEx(WindowHandle handle, int dx, int dy, const Rect* scroll, const Rect* clip, Rect* update,
                    uint32_t flags);
// The same, always invalidating what is uncovered.
bool ScrollWindow(WindowHandle handle, int dx, int dy, const Rect* scroll, const Rect* clip);

} // namespace kx::fw
