/*
 * Holds the arithmetic of a scroll bar's state and the handle-based calls on a window's bars. The
 * arithmetic works on plain models and touches no window. The calls turn a handle and bar into the
 * window's peer, which keeps the model, and then read it or pass the change on. Setting a position
 * or a range is done by filling a ScrollInfo with just that mask bit and going through
 * SetScrollInfo.
 */
#include "framework/ScrollBars.h"

#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <algorithm>
#include <limits>

namespace kx::fw {

namespace {

constexpr int64_t maxSpan = std::numeric_limits<int32_t>::max();

// SB_BOTH is refused here, so callers that accept it must split it first. The handle is checked
// with FindControl before its peer is asked for.
qt::Peer* barPeer(WindowHandle handle, int bar) {
    if (bar != SB_HORZ && bar != SB_VERT) {
        return nullptr;
    }
    return FindControl(handle) ? qt::PeerOf(handle) : nullptr;
}

} // namespace

int32_t LastScrollPos(const ScrollBarModel& model) {
    // Worked in 64 bits because Page is unsigned and Max may be near the 32-bit limits. For
    // 0..100, page 10 gives 100 - 9 = 91, while pages 0 and 1 both give 100. A page larger than
    // the range falls back to Min.
    const int64_t last = int64_t{model.Max} - std::max<int64_t>(int64_t{model.Page} - 1, 0);
    return static_cast<int32_t>(std::max<int64_t>(last, model.Min));
}

// The order matters: the range bounds the page, and both bound the position. The cuts run whatever
// the mask says, so a new range alone can shrink the page and move the position. With 0..100 kept,
// page 200 becomes 101, the last position becomes 0, and so does Pos.
ScrollBarModel ApplyScrollInfo(const ScrollBarModel& kept, const ScrollInfo& info) {
    ScrollBarModel model = kept;
    if (info.Mask & SIF_RANGE) {
        // Taken in 64 bits, since the difference of two 32-bit values can overflow.
        const int64_t span = int64_t{info.Max} - int64_t{info.Min};
        if (span < 0 || span > maxSpan) {
            model.Min = 0;
            model.Max = 0;
        } else {
            model.Min = info.Min;
            model.Max = info.Max;
        }
    }
    if (info.Mask & SIF_PAGE) {
        model.Page = info.Page;
    }
    // The page never exceeds the range's count of positions.
    const int64_t positions = int64_t{model.Max} - int64_t{model.Min} + 1;
    if (int64_t{model.Page} > positions) {
        model.Page = static_cast<uint32_t>(positions);
    }
    if (info.Mask & SIF_POS) {
        model.Pos = info.Pos;
    }
    // clamp needs its low bound not above the high one; LastScrollPos ensures that by never going
    // below Min.
    model.Pos = std::clamp(model.Pos, model.Min, LastScrollPos(model));
    return model;
}

SliderRange SliderRangeOf(const ScrollBarModel& model) {
    // A full-span range holds 2147483648 positions, and a page of that size does not fit an int,
    // so it is cut to 2147483647.
    const int64_t page = std::min<int64_t>(model.Page, maxSpan);
    return {model.Min, LastScrollPos(model), static_cast<int>(page), model.Pos};
}

int SetScrollInfo(WindowHandle handle, int bar, const ScrollInfo& info, bool) {
    qt::Peer* peer = barPeer(handle, bar);
    return peer ? peer->SetScrollInfo(bar, info) : 0;
}

bool GetScrollInfo(WindowHandle handle, int bar, ScrollInfo& info) {
    qt::Peer* peer = barPeer(handle, bar);
    // A mask without any readable field, such as SIF_DISABLENOSCROLL alone, is refused. Fields not
    // asked for keep the caller's values.
    if (!peer || (info.Mask & SIF_ALL) == 0) {
        return false;
    }
    const ScrollBarModel& model = peer->ScrollModel(bar);
    if (info.Mask & SIF_RANGE) {
        info.Min = model.Min;
        info.Max = model.Max;
    }
    if (info.Mask & SIF_PAGE) {
        info.Page = model.Page;
    }
    if (info.Mask & SIF_POS) {
        info.Pos = model.Pos;
    }
    if (info.Mask & SIF_TRACKPOS) {
        info.TrackPos = peer->TrackPos(bar);
    }
    return true;
}

int SetScrollPos(WindowHandle handle, int bar, int pos, bool redraw) {
    qt::Peer* peer = barPeer(handle, bar);
    if (!peer) {
        return 0;
    }
    // Read before the change, because SetScrollInfo returns the new position.
    const int previous = peer->ScrollModel(bar).Pos;
    ScrollInfo info;
    info.Mask = SIF_POS;
    info.Pos = pos;
    SetScrollInfo(handle, bar, info, redraw);
    return previous;
}

int GetScrollPos(WindowHandle handle, int bar) {
    qt::Peer* peer = barPeer(handle, bar);
    return peer ? peer->ScrollModel(bar).Pos : 0;
}

bool SetScrollRange(WindowHandle handle, int bar, int min, int max, bool redraw) {
    if (!barPeer(handle, bar)) {
        return false;
    }
    ScrollInfo info;
    info.Mask = SIF_RANGE;
    info.Min = min;
    info.Max = max;
    SetScrollInfo(handle, bar, info, redraw);
    return true;
}

bool GetScrollRange(WindowHandle handle, int bar, int& min, int& max) {
    qt::Peer* peer = barPeer(handle, bar);
    if (!peer) {
        return false;
    }
    min = peer->ScrollModel(bar).Min;
    max = peer->ScrollModel(bar).Max;
    return true;
}

bool ShowScrollBar(WindowHandle handle, int bar, bool show) {
    if (bar == SB_BOTH) {
        // If the horizontal call fails, the vertical bar is not tried.
        return ShowScrollBar(handle, SB_HORZ, show) && ShowScrollBar(handle, SB_VERT, show);
    }
    qt::Peer* peer = barPeer(handle, bar);
    if (!peer) {
        return false;
    }
    peer->ShowScrollBar(bar, show);
    return true;
}

ScrollBarState GetScrollBarState(WindowHandle handle, int bar) {
    qt::Peer* peer = barPeer(handle, bar);
    return peer ? peer->ScrollState(bar) : ScrollBarState{};
}

bool ScrollWindowEx(WindowHandle handle, int dx, int dy, const Rect* scroll, const Rect* clip, Rect* update,
                    uint32_t flags) {
    WinControl* control = FindControl(handle);
    qt::Peer* peer = control ? qt::PeerOf(handle) : nullptr;
    if (!peer) {
        return false;
    }
    // The client rectangle stands in for a missing scroll area or clip, each on its own.
    const Rect client = control->ClientRect();
    peer->SlidePicture(dx, dy, scroll ? *scroll : client, clip ? *clip : client, update, (flags & SW_INVALIDATE) != 0);
    return true;
}

bool ScrollWindow(WindowHandle handle, int dx, int dy, const Rect* scroll, const Rect* clip) {
    return ScrollWindowEx(handle, dx, dy, scroll, clip, nullptr, SW_INVALIDATE | SW_ERASE);
}

} // namespace kx::fw
