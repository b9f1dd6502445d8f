#include "framework/Form.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"
#include "framework/qt/Peer.h"

#include <algorithm>
#include <vector>

// A form's automatic scrolling. The scroll bars are the window's own (ScrollBars.h): each bar's range is
// 0 .. extent - 1 with the client size as its page, so a bar shows exactly while the controls reach beyond
// the client area. Scrolling moves the unaligned controls themselves, as a program moving them by hand
// would, so their bounds stay in the client coordinates of what is shown; aligned controls keep their
// places along the edges of the client area.
namespace kx::fw {

namespace {

// Pixels a click on a bar's arrow scrolls.
constexpr int kLineStep = 8;

// How far the visible unaligned controls reach across and down, in unscrolled coordinates, with the room
// the controls aligned to the right and the bottom take from the client area added.
struct Extent {
    int Width = 0;
    int Height = 0;
};

Extent ControlsExtent(const WinControl& form, Point scrolled) {
    int right = 0;
    int bottom = 0;
    int rightMargin = 0;
    int bottomMargin = 0;
    for (int i = 0; i < form.ControlCount(); ++i) {
        const Control* child = form.Controls(i);
        if (!child->Visible() || IsPopupWindow(child)) {
            continue;
        }
        switch (child->GetAlign()) {
        case Align::alNone:
            right = std::max(right, scrolled.X + child->Left() + child->Width());
            bottom = std::max(bottom, scrolled.Y + child->Top() + child->Height());
            break;
        case Align::alRight:
            rightMargin += child->Width();
            break;
        case Align::alBottom:
            bottomMargin += child->Height();
            break;
        default:
            break;
        }
    }
    return {right + rightMargin, bottom + bottomMargin};
}

// Runs Step with Updating (the form's flag that keeps the moves Step makes from starting an update of their
// own) set, and clears it after, also when Step throws. A handler run by a control's move may free the form:
// the flag is then left alone, and the answer is false.
template <class Step> bool WhileUpdating(const Form& form, bool& updating, Step&& step) {
    const uint64_t serial = form.ObjectSerial();
    updating = true;
    try {
        step();
    } catch (...) {
        if (IsLiveObject(&form, serial)) {
            updating = false;
        }
        throw;
    }
    if (!IsLiveObject(&form, serial)) {
        return false;
    }
    updating = false;
    return true;
}

} // namespace

void Form::SetAutoScroll(bool autoScroll) {
    if (autoScroll == autoScroll_) {
        return;
    }
    autoScroll_ = autoScroll;
    UpdateAutoScrollRange();
}

void Form::Loaded() {
    CustomControl::Loaded();
    UpdateAutoScrollRange();
}

void Form::ChildPlacementChanged() {
    CustomControl::ChildPlacementChanged();
    if (!scrollUpdating_) {
        UpdateAutoScrollRange();
    }
    // An aligned control that came, went or changed size changes the room left to an MDI client area.
    PlaceMdiClient();
}

void Form::UpdateAutoScrollRange() {
    if (scrollUpdating_ || Loading() || Destroying() || !HandleAllocated()) {
        return;
    }
    bool horzShown = false;
    bool vertShown = false;
    const bool alive = WhileUpdating(*this, scrollUpdating_, [&] {
        const WindowHandle handle = Handle();
        horzShown = PeerWidget()->ScrollBarShown(SB_HORZ);
        vertShown = PeerWidget()->ScrollBarShown(SB_VERT);
        if (autoScroll_) {
            UpdateScrollBars(handle, horzShown, vertShown);
        } else {
            // The bars go; the controls stay where they are, so that nothing jumps while scrolling is off
            // for a while (a drop-down open on the form). Turned on again, the bars come back at that place.
            ScrollInfo none;
            none.Mask = SIF_RANGE | SIF_PAGE | SIF_POS;
            SetScrollInfo(handle, SB_HORZ, none, true);
            SetScrollInfo(handle, SB_VERT, none, true);
        }
    });
    if (!alive) {
        return;
    }
    // A bar that came or went changed the client area: the aligned controls are laid out in what is left.
    if (PeerWidget() &&
        (PeerWidget()->ScrollBarShown(SB_HORZ) != horzShown || PeerWidget()->ScrollBarShown(SB_VERT) != vertShown)) {
        AlignChildren(*this);
    }
}

void Form::UpdateScrollBars(WindowHandle handle, bool horzShown, bool vertShown) {
    // The client area with neither bar, then with the bars the extent asks for (one bar taking room may
    // make the other one necessary).
    const Rect client = ClientRect();
    const int fullWidth = client.Width() + (vertShown ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    const int fullHeight = client.Height() + (horzShown ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    const Extent extent = ControlsExtent(*this, scrollPos_);
    bool needHorz = false;
    bool needVert = false;
    int width = fullWidth;
    int height = fullHeight;
    for (int pass = 0; pass < 2; ++pass) {
        needHorz = extent.Width > width;
        needVert = extent.Height > height;
        width = fullWidth - (needVert ? GetSystemMetrics(SM_CXVSCROLL) : 0);
        height = fullHeight - (needHorz ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Where the contents may be scrolled to now; a position beyond that slides them back.
    const int lastX = needHorz ? extent.Width - width : 0;
    const int lastY = needVert ? extent.Height - height : 0;
    const Point target{std::clamp(scrollPos_.X, 0, lastX), std::clamp(scrollPos_.Y, 0, lastY)};
    if (target.X != scrollPos_.X || target.Y != scrollPos_.Y) {
        const uint64_t serial = ObjectSerial();
        ScrollContents(scrollPos_.X - target.X, scrollPos_.Y - target.Y);
        if (!IsLiveObject(this, serial)) {
            return;
        }
    }
    for (const int bar : {SB_HORZ, SB_VERT}) {
        const bool need = bar == SB_HORZ ? needHorz : needVert;
        ScrollInfo info;
        info.Mask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.Min = 0;
        info.Max = need ? (bar == SB_HORZ ? extent.Width : extent.Height) - 1 : 0;
        info.Page = need ? static_cast<uint32_t>(bar == SB_HORZ ? width : height) : 0;
        info.Pos = bar == SB_HORZ ? scrollPos_.X : scrollPos_.Y;
        SetScrollInfo(handle, bar, info, true);
    }
}

void Form::AutoScrollInput(int bar, int code) {
    const WindowHandle handle = Handle();
    ScrollInfo info;
    info.Mask = SIF_ALL;
    if (!GetScrollInfo(handle, bar, info)) {
        return;
    }
    const int last = std::max(info.Min, info.Max - std::max(static_cast<int>(info.Page) - 1, 0));
    const int page = std::max(static_cast<int>(info.Page), 1);
    int pos = info.Pos;
    switch (code) {
    case SB_LINEUP:
        pos -= kLineStep;
        break;
    case SB_LINEDOWN:
        pos += kLineStep;
        break;
    case SB_PAGEUP:
        pos -= page;
        break;
    case SB_PAGEDOWN:
        pos += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        pos = info.TrackPos;
        break;
    case SB_TOP:
        pos = info.Min;
        break;
    case SB_BOTTOM:
        pos = last;
        break;
    default:
        return;
    }
    pos = std::clamp(pos, info.Min, last);
    const int old = bar == SB_HORZ ? scrollPos_.X : scrollPos_.Y;
    if (pos == old) {
        return;
    }
    const bool alive = WhileUpdating(*this, scrollUpdating_, [&] {
        if (bar == SB_HORZ) {
            ScrollContents(old - pos, 0);
        } else {
            ScrollContents(0, old - pos);
        }
    });
    if (!alive) {
        return;
    }
    SetScrollPos(handle, bar, pos, true);
}

void Form::ScrollContents(int dx, int dy) {
    if (dx == 0 && dy == 0) {
        return;
    }
    scrollPos_.X -= dx;
    scrollPos_.Y -= dy;
    // A control's move may run handlers that free others: the list is taken first and each asked after.
    std::vector<std::pair<Control*, uint64_t>> children;
    for (int i = 0; i < ControlCount(); ++i) {
        Control* child = Controls(i);
        if (child->GetAlign() == Align::alNone && !IsPopupWindow(child)) {
            children.emplace_back(child, child->ObjectSerial());
        }
    }
    const uint64_t serial = ObjectSerial();
    for (const auto& [child, childSerial] : children) {
        if (!IsLiveObject(this, serial)) {
            return;
        }
        if (IsLiveObject(child, childSerial) && child->Parent() == this) {
            child->SetBounds(child->Left() + dx, child->Top() + dy, child->Width(), child->Height());
        }
    }
    Invalidate();
}

} // namespace kx::fw
