/*
 * Runs the life, geometry, focus, messages and painting of controls that own a Qt widget. A window
 * is made on demand: HandleNeeded makes the parents' windows first, CreateWnd then sets handle_
 * and peer_, and DestroyWnd clears both, so methods that may run without a window test one of them
 * first. Messages enter at WndProc, which hands mouse input to graphic children and sends keys,
 * painting and notices to their own methods, leaving the rest to the base class. Painting draws
 * the control's own content and then its graphic children, while windowed children have widgets of
 * their own. controls_ holds the children from bottom to top and tabList_ holds the windowed ones
 * in tab order, so both must be kept in step.
 */
#include "framework/WinControl.h"

#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Format.h"
#include "framework/Input.h"
#include "framework/PainterCanvas.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/CaretOverlay.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <algorithm>

namespace kx::fw {

namespace {

// Relies on the mouse messages having consecutive numbers. WM_MOUSEWHEEL lies just past the range,
// so the wheel is not passed to graphic children but climbs through the parents in DefaultHandler.
bool isMouseMessage(uint32_t message) {
    return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK;
}

} // namespace

WinControl::WinControl(Component* owner) : Control(owner) {}

// Virtual calls made from here on reach this class's versions, not a descendant's: an overridden
// DestroyWnd does not run unless the descendant destroyed the window in its own destructor.
WinControl::~WinControl() {
    MarkDestroying();
    // Leave the parent while still a windowed control, so that its tab order and the form forget it.
    if (Parent()) {
        Parent()->RemoveControl(this);
    }
    // With a parent, RemoveControl has already destroyed the window and this returns at once; it
    // does the work for a control without one.
    DestroyHandle();
    // Child controls go with their parent.
    while (!controls_.empty()) {
        // RemoveControl takes the child off the list and clears its parent before the delete, so
        // the child's destructor does not call back into this list, and the loop ends.
        Control* child = controls_.back();
        RemoveControl(child);
        delete child;
    }
}

WindowHandle WinControl::Handle() {
    HandleNeeded();
    return handle_;
}

void WinControl::HandleNeeded() {
    if (handle_) {
        return;
    }
    // Making the parent's window also makes those of its visible children, possibly this one,
    // hence the second look at handle_. Without it the control would get two windows.
    if (Parent()) {
        Parent()->HandleNeeded();
        if (handle_) {
            return;
        }
    }
    CreateWnd();
}

// Also called when no window exists, by IsPopup, ClientRect and BorderThickness, to learn the
// style. An override must therefore not create anything, nor call those three, which would come
// straight back here while there is no window.
void WinControl::CreateParams(CreateParamsRec& params) {
    params.Caption = Caption();
    params.Style = (Parent() ? WS_CHILD : 0) | WS_CLIPSIBLINGS | (Visible() ? WS_VISIBLE : 0) |
                   (Enabled() ? 0 : WS_DISABLED) | (TabStop() ? WS_TABSTOP : 0);
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    // Reads the parent's handle_ directly, since asking through Handle would create the window.
    params.WndParent = Parent() && Parent()->HandleAllocated() ? Parent()->handle_ : 0;
    params.WindowClassStyle = (ControlStyle() & csDoubleClicks) ? CS_DBLCLKS : 0;
}

// Expects that no window exists and that the parent's has been made, as HandleNeeded sees to. The
// steps build on each other: popup_ is read by BoundsChanged, and children need this window as
// their parent.
void WinControl::CreateWnd() {
    CreateParamsRec params;
    CreateParams(params);
    // Only a form or a popup can stand without a parent; any other control is refused before
    // anything is registered.
    if (!Parent() && !dynamic_cast<Form*>(this) && !(params.Style & WS_POPUP)) {
        throw EInvalidOperation(Format("Control '%s' has no parent window", {Name()}));
    }
    qt::EnsureApplication();
    popup_ = (params.Style & WS_POPUP) != 0;
    // A popup with a parent is owned by the parent's top-level window; a child sits in its parent's window.
    QWidget* parentWidget = nullptr;
    if (Parent() && Parent()->peer_) {
        parentWidget = popup_ ? Parent()->peer_->window() : Parent()->peer_;
    }
    handle_ = qt::RegisterControlWindow(this);
    peer_ = new qt::Peer(*this, handle_, parentWidget, params);
    BoundsChanged(true);
    peer_->setEnabled(Enabled());
    // handle_ is already set, so the children's call to their parent's HandleNeeded returns at
    // once instead of recursing. Hidden children get their window later, when they are shown or
    // asked for a handle.
    for (Control* child : controls_) {
        if (auto* win = dynamic_cast<WinControl*>(child); win && win->Visible()) {
            win->HandleNeeded();
        }
    }
    // A window without a parent stays hidden here; UpdateShowing or RecreateWnd shows it.
    if (Parent()) {
        peer_->setVisible(Visible() && (!popup_ || Parent()->Showing()));
    }
}

// The members are cleared before the peer is detached and disposed of, so anything that calls back
// into the control meanwhile finds it without a window. The caret is told while the handle is
// still registered.
void WinControl::DestroyWnd() {
    qt::Peer* peer = peer_;
    qt::CaretWindowDestroyed(handle_);
    qt::UnregisterWindow(handle_);
    handle_ = 0;
    peer_ = nullptr;
    if (peer) {
        peer->Detach();
        qt::DisposePeer(peer);
    }
}

// Children go first, each from its own deepest descendants up, so no child window is left inside a
// destroyed parent.
void WinControl::DestroyHandle() {
    if (!handle_) {
        return;
    }
    for (Control* child : controls_) {
        if (auto* win = dynamic_cast<WinControl*>(child)) {
            win->DestroyHandle();
        }
    }
    DestroyWnd();
}

void WinControl::RecreateWnd() {
    if (!handle_) {
        return;
    }
    // Both answers depend on the old window and must be taken before it is destroyed.
    const bool wasFocused = Focused();
    const bool wasShown = peer_->isVisible();
    DestroyHandle();
    // When the parent has no window, none is made here: the parent's CreateWnd makes it later if
    // the control is visible.
    if (!Parent() || Parent()->HandleAllocated()) {
        HandleNeeded();
        if (!Parent() && wasShown) {
            peer_->show();
        }
        if (wasFocused) {
            SetFocus();
        }
    }
}

// A child's bounds count from the parent's client area, but its widget is placed in the parent's
// whole window, so the parent's client offset is added: Left 10 in a parent with a two-pixel
// border gives x = 12. Popups and top-level windows use their bounds as they are.
void WinControl::BoundsChanged(bool sizeChanged) {
    if (!peer_) {
        return;
    }
    const bool child = Parent() && !popup_;
    const Point parentOffset = child ? Parent()->ClientOffset() : Point{0, 0};
    const QRect geometry(Left() + parentOffset.X, Top() + parentOffset.Y, Width(), Height());
    // Paired with HoldSize below: the widget's size is released for the change and held again
    // after it.
    peer_->LooseSize();
    // A top-level window that was shown before knows its frame: it is placed by its client area, which is
    // what the bounds give (a move would place the frame there).
    if (child || peer_->isVisible() || peer_->windowHandle()) {
        if (peer_->geometry() != geometry) {
            peer_->setGeometry(geometry);
        }
    } else {
        peer_->resize(Width(), Height());
        peer_->move(Left(), Top());
    }
    // The window may have gone while it heard of its new geometry.
    if (peer_) {
        peer_->HoldSize();
    }
    // WM_SIZE carries the client size, not the outer one, and is sent after the geometry is set,
    // so handlers see the new measures.
    if (sizeChanged) {
        peer_->InvalidateAll();
        const Rect client = ClientRect();
        Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(client.Width(), client.Height()));
    }
}

Control* WinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount()) {
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
    return controls_[static_cast<size_t>(index)];
}

// Puts the control on top of its siblings and, if windowed, last in the tab order. Nothing here
// takes it off a former parent's list, so it must have left that parent before. parent_ is set
// first because the notices that follow make the control look at its parent.
void WinControl::InsertControl(Control* control) {
    control->parent_ = this;
    controls_.push_back(control);
    auto* win = dynamic_cast<WinControl*>(control);
    if (win) {
        tabList_.push_back(win);
    }
    if (control->ParentColor()) {
        control->Perform(CM_PARENTCOLORCHANGED, 0, 0);
    }
    if (control->ParentFont()) {
        control->Perform(CM_PARENTFONTCHANGED, 0, 0);
    }
    if (control->ParentCtl3D()) {
        control->Perform(CM_PARENTCTL3DCHANGED, 0, 0);
    }
    // A windowed child gets its window now only if this one has one; otherwise CreateWnd makes it.
    // A graphic child has none, so this window repaints to show it.
    if (win && handle_ && win->Visible()) {
        win->HandleNeeded();
    } else if (!win) {
        Invalidate();
    }
    ChildPlacementChanged();
}

// Detaches without deleting: the caller owns the control afterwards. A control of another parent
// is left alone. The form is told, and the window destroyed, while the parent link still stands.
void WinControl::RemoveControl(Control* control) {
    if (control->parent_ != this) {
        return;
    }
    if (auto* win = dynamic_cast<WinControl*>(control)) {
        if (Form* form = GetParentForm(this)) {
            form->ControlRemoving(win);
        }
        win->DestroyHandle();
        std::erase(tabList_, win);
    } else {
        Invalidate();
    }
    std::erase(controls_, control);
    control->parent_ = nullptr;
    if (!Destroying()) {
        ChildPlacementChanged();
    }
}

// The control itself counts as contained; null gives false.
bool WinControl::ContainsControl(const Control* control) const {
    for (const Control* c = control; c; c = c->Parent()) {
        if (c == this) {
            return true;
        }
    }
    return false;
}

// Searches from the end of the list, because later children are painted over earlier ones. A child
// passed over as disabled does not block the search, so one beneath it can be found.
Control* WinControl::ControlAtPos(Point p, bool allowDisabled) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        Control* c = *it;
        if (IsPopupWindow(c)) {
            continue;
        }
        if (c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(p)) {
            return c;
        }
    }
    return nullptr;
}

namespace {

// The control a broadcast in progress leaves out, and the message it leaves it out of.
struct BroadcastSkip {
    const Control* control = nullptr;
    uint32_t msg = 0;
};
// Kept outside the controls because the message travels on through the children's own WndProc and
// Broadcast, which have no parameter for it. The message number is compared too, so a different
// message sent by a handler still reaches the left-out control.
BroadcastSkip broadcastSkip;

} // namespace

// Goes by index and reads the size anew at each step, as a handler may add or remove children and
// so invalidate an iterator. Result must be 0 on entry, or the loop stops after the first child.
void WinControl::Broadcast(Message& message) {
    for (size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i] == broadcastSkip.control && message.Msg == broadcastSkip.msg) {
            continue;
        }
        controls_[i]->WndProc(message);
        if (message.Result != 0) {
            return;
        }
    }
}

void WinControl::BroadcastExcept(Message& message, const Control* except) {
    // Kept for the broadcast only, and put back after it (a handler may run a broadcast of its own).
    struct Guard {
        BroadcastSkip saved = broadcastSkip;
        // A destructor does this so that the former value comes back also when a handler throws.
        ~Guard() { broadcastSkip = saved; }
    } guard;
    broadcastSkip = {except, message.Msg};
    Broadcast(message);
}

bool WinControl::Focused() const {
    // Without the test for 0, a control with no window would count as focused whenever GetFocus
    // answers 0.
    return handle_ != 0 && GetFocus() == handle_;
}

bool WinControl::CanFocus() const {
    for (const Control* c = this; c; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled()) {
            return false;
        }
    }
    return true;
}

void WinControl::SetFocus() {
    if (!CanFocus()) {
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    }
    HandleNeeded();
    QWidget* window = peer_->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
    }
    peer_->setFocus(Qt::OtherFocusReason);
}

int WinControl::TabOrder() const {
    if (!Parent()) {
        return -1;
    }
    const auto& list = Parent()->tabList_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The control is taken out before the clamp, so order is its final index. With A, B, C, giving A
// the order 5 leaves B, C, clamps 5 to 2 and ends with B, C, A.
void WinControl::SetTabOrder(int order) {
    if (!Parent()) {
        return;
    }
    auto& list = Parent()->tabList_;
    std::erase(list, this);
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

void WinControl::GetTabOrderList(std::vector<WinControl*>& list) const {
    for (WinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

// Walks the flattened tab order as a ring, starting beside current and testing current itself
// last, so it may return current when nothing else fits.
WinControl* WinControl::FindNextControl(WinControl* current, bool goForward, bool checkTabStop,
                                        bool checkParent) const {
    std::vector<WinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) {
        return nullptr;
    }
    const int count = static_cast<int>(list.size());
    const auto found = std::find(list.begin(), list.end(), current);
    // An unknown or null current starts so that the first step lands on an end of the list: with 3
    // entries, forward starts at 2 and steps to 0, backward starts at 0 and steps to 2.
    const int start = found == list.end() ? (goForward ? count - 1 : 0) : static_cast<int>(found - list.begin());
    int i = start;
    do {
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        WinControl* candidate = list[static_cast<size_t>(i)];
        if (candidate->CanFocus() && (!checkTabStop || candidate->TabStop()) &&
            (!checkParent || candidate->Parent() == this)) {
            return candidate;
        }
    } while (i != start);
    return nullptr;
}

// With checkTabStop the search covers nested controls at any depth; without it, it keeps to this
// control's direct children.
void WinControl::SelectNext(WinControl* current, bool goForward, bool checkTabStop) {
    if (WinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) {
        next->SetFocus();
    }
}

// An existing window answers by how it was made, even if CreateParams would now say otherwise;
// that lasts until the window is made again.
bool WinControl::IsPopup() const {
    if (peer_) {
        return popup_;
    }
    CreateParamsRec params;
    const_cast<WinControl*>(this)->CreateParams(params);
    return (params.Style & WS_POPUP) != 0;
}

bool IsPopupWindow(const Control* control) {
    const auto* win = dynamic_cast<const WinControl*>(control);
    return win && win->IsPopup();
}

bool WinControl::Showing() const {
    for (const Control* c = this; c; c = c->Parent()) {
        if (!c->Visible()) {
            return false;
        }
    }
    return true;
}

int WinControl::BorderThickness() {
    if (peer_) {
        return peer_->Border();
    }
    CreateParamsRec params;
    CreateParams(params);
    return qt::BorderOf(params.Style, params.ExStyle);
}

Rect WinControl::ClientRect() const {
    if (peer_) {
        const Rect area = peer_->ClientArea();
        return {0, 0, area.Width(), area.Height()};
    }
    // Before the window exists: the border and the scroll bars its style asks for.
    CreateParamsRec params;
    const_cast<WinControl*>(this)->CreateParams(params);
    const int border = qt::BorderOf(params.Style, params.ExStyle);
    const int barWidth = (params.Style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int barHeight = (params.Style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    // For example, a width of 100 with a border of 2 and a bar of 16 leaves 100 - 4 - 16 = 80. A
    // control smaller than its border gets 0, not a negative size.
    return {0, 0, std::max(0, Width() - 2 * border - barWidth),
            std::max(0, Height() - 2 * border - NonClientTop() - barHeight)};
}

Point WinControl::ClientOffset() const {
    if (peer_) {
        return peer_->ClientOffset();
    }
    const int border = const_cast<WinControl*>(this)->BorderThickness();
    return {border, border + NonClientTop()};
}

// Child windows are placed anew without a size notice, since only their position in this window
// changed. Popups are left out: their bounds are screen coordinates.
void WinControl::ClientOffsetChanged() {
    for (Control* child : controls_) {
        if (auto* win = dynamic_cast<WinControl*>(child); win && win->peer_ && !win->popup_) {
            win->BoundsChanged(false);
        }
    }
    // Graphic children are drawn by this window at their client coordinates: a repaint places them anew.
    Invalidate();
    AlignChildren(*this);
}

void WinControl::NonClientChanged() {
    const Rect client = ClientRect();
    Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(client.Width(), client.Height()));
}

// Adds up positions through the parents until a popup or a control without a parent, whose place
// on the screen is known. A parent origin of (100, 200), bounds at (10, 5) and a border of 2 give
// (112, 207).
Point WinControl::ClientOrigin() const {
    const Point offset = ClientOffset();
    if (!Parent() || IsPopup()) {
        if (peer_) {
            const QPoint global = peer_->mapToGlobal(QPoint(offset.X, offset.Y));
            return {global.x(), global.y()};
        }
        return {Left() + offset.X, Top() + offset.Y};
    }
    const Point parentOrigin = Parent()->ClientOrigin();
    return {parentOrigin.X + Left() + offset.X, parentOrigin.Y + Top() + offset.Y};
}

void WinControl::Invalidate() {
    if (peer_) {
        peer_->InvalidateAll();
    }
}

void WinControl::InvalidateRect(const Rect& r) {
    if (peer_) {
        peer_->InvalidateClient(r);
    }
}

void WinControl::Update() {
    if (peer_) {
        peer_->repaint();
    }
}

bool WinControl::PeerPainting() const {
    return peer_ && peer_->Painting();
}

// Called when the window canvas of a CustomControl changes. During a paint it does nothing, so
// drawing in Paint does not show itself piece by piece.
void WinControl::PeerShowChanges() {
    if (peer_ && !peer_->Painting()) {
        peer_->ShowChanges();
    }
}

void WinControl::RestackPeer(bool top) {
    if (peer_) {
        if (top) {
            peer_->raise();
        } else {
            peer_->lower();
        }
    }
}

// HandleNeeded must come first, as peer_ is null until then. The canvas is aimed again only when
// picture, offset or clip differ from what it already has.
void WinControl::PrepareWindowCanvas(PainterCanvas& canvas, Point offset, const Rect& clip) {
    HandleNeeded();
    Bitmap& picture = peer_->Picture();
    if (!canvas.Targets(&picture, offset, clip)) {
        canvas.SetTarget(&picture, offset, &clip);
    }
}

void WinControl::UpdateShowing() {
    // A popup is a window of its own: it shows only while the control it belongs to is showing, and its
    // parent's hiding does not hide it by itself (UpdatePopupsShowing tells it).
    if (Visible() && (!IsPopup() || !Parent() || Parent()->Showing())) {
        // A control whose parent has no window yet waits: the parent's CreateWnd makes and shows
        // it.
        if (!Parent() || Parent()->HandleAllocated()) {
            HandleNeeded();
            if (Parent()) {
                peer_->setVisible(true);
            } else {
                peer_->show();
                if (peer_->Activates()) {
                    peer_->activateWindow();
                }
            }
        }
    } else if (peer_) {
        peer_->setVisible(false);
    }
    // Runs after this control's own change, since the popups below follow whether it is showing
    // now.
    UpdatePopupsShowing();
}

void WinControl::UpdatePopupsShowing() {
    for (Control* c : controls_) {
        if (auto* win = dynamic_cast<WinControl*>(c)) {
            // No descent is needed for a popup, because its UpdateShowing goes on to the popups
            // below it.
            if (win->IsPopup()) {
                if (win->HandleAllocated() || (win->Visible() && Showing())) {
                    win->UpdateShowing();
                }
            } else {
                win->UpdatePopupsShowing();
            }
        }
    }
}

// Mouse input belongs to a graphic child that holds the capture, wherever the pointer is, and
// otherwise to the topmost enabled one under it. If a windowed child is hit, the message stays
// with this control.
void WinControl::WndProc(Message& message) {
    if (isMouseMessage(message.Msg)) {
        // Mouse input over a graphic child (or held by one) is that child's.
        const Point p = PointFromLParam(message.LParam);
        Control* target = nullptr;
        for (Control* c : controls_) {
            if (!dynamic_cast<WinControl*>(c) && c->MouseCapture()) {
                target = c;
            }
        }
        if (!target) {
            Control* hit = ControlAtPos(p, false);
            if (hit && !dynamic_cast<WinControl*>(hit)) {
                target = hit;
            }
        }
        if (target) {
            // Turned into the child's own coordinates: (50, 30) over a child at (40, 20) becomes
            // (10, 10). The message is changed in place, and this control does not handle it
            // further.
            message.LParam = MakeLParam(p.X - target->Left(), p.Y - target->Top());
            target->WndProc(message);
            return;
        }
        Control::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_SETFOCUS:
        // The form learns of the new focused control before the default handling; a form that gets
        // the focus itself has nothing to report.
        if (Form* form = GetParentForm(this); form && form != this) {
            form->SetFocusedControl(this);
        }
        DefaultHandler(message);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
        KeyMessage(message);
        break;
    case WM_PAINT:
        PaintHandler(message);
        break;
    case WM_ERASEBKGND:
        EraseBackground(message);
        break;
    case CM_ENTER:
        DoEnter();
        break;
    case CM_EXIT:
        DoExit();
        break;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        Broadcast(message);
        break;
    case CM_VISIBLECHANGED:
        UpdateShowing();
        // The parent repaints the area the child covered or uncovered. A popup lies outside the
        // parent's picture.
        if (Parent() && !IsPopup()) {
            Parent()->Invalidate();
        }
        break;
    case CM_ENABLEDCHANGED:
        if (peer_) {
            peer_->setEnabled(Enabled());
        }
        Invalidate();
        break;
    case CM_COLORCHANGED: {
        Invalidate();
        // Sent in a loop of its own and not by Broadcast, which would stop at the first child that
        // answers non-zero. The font and Ctl3D notices below work the same way.
        Message notice{CM_PARENTCOLORCHANGED, 0, 0, 0};
        for (size_t i = 0; i < controls_.size(); ++i) {
            controls_[i]->WndProc(notice);
        }
        break;
    }
    case CM_FONTCHANGED: {
        Invalidate();
        Message notice{CM_PARENTFONTCHANGED, 0, 0, 0};
        for (size_t i = 0; i < controls_.size(); ++i) {
            controls_[i]->WndProc(notice);
        }
        break;
    }
    case CM_CTL3DCHANGED: {
        Invalidate();
        Message notice{CM_PARENTCTL3DCHANGED, 0, 0, 0};
        for (size_t i = 0; i < controls_.size(); ++i) {
            controls_[i]->WndProc(notice);
        }
        break;
    }
    case CM_TEXTCHANGED:
        if (peer_ && peer_->isWindow()) {
            peer_->setWindowTitle(qt::ToQString(Caption()));
        }
        Invalidate();
        break;
    default:
        Control::WndProc(message);
        break;
    }
}

void WinControl::DefaultHandler(Message& message) {
    switch (message.Msg) {
    case WM_MOUSEACTIVATE:
        // The parents are asked first, up to the top; MA_ACTIVATE is the answer when none of them
        // gives another.
        message.Result = Parent() ? Parent()->Perform(WM_MOUSEACTIVATE, message.WParam, message.LParam) : 0;
        if (message.Result == 0) {
            message.Result = MA_ACTIVATE;
        }
        break;
    case WM_MOUSEWHEEL:
        if (Parent()) {
            message.Result = Parent()->Perform(message.Msg, message.WParam, message.LParam);
        }
        break;
    case WM_NCHITTEST:
        message.Result = HTCLIENT;
        break;
    case WM_CANCELMODE:
        if (GetCapture() == handle_ && handle_ != 0) {
            ReleaseCapture();
        }
        break;
    case WM_SETREDRAW:
        if (peer_) {
            peer_->setUpdatesEnabled(message.WParam != 0);
        }
        break;
    default:
        Control::DefaultHandler(message);
        break;
    }
}

// The event handlers get the key by reference: setting it to 0 swallows it, and any other change
// is what the default handling receives.
void WinControl::KeyMessage(Message& message) {
    if (message.Msg == WM_CHAR) {
        char key = static_cast<char>(message.WParam);
        KeyPress(key);
        if (key == 0) {
            return;
        }
        // The cast through uint8_t keeps characters above 127 positive: 0xE9 stays 233, where a
        // signed char would widen to a huge value.
        message.WParam = static_cast<uint8_t>(key);
        DefaultHandler(message);
        return;
    }
    uint16_t key = static_cast<uint16_t>(message.WParam);
    const ShiftState shift = KeyboardShiftState();
    if (message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN) {
        KeyDown(key, shift);
    } else {
        KeyUp(key, shift);
    }
    if (key == 0) {
        return;
    }
    message.WParam = key;
    DefaultHandler(message);
}

void WinControl::KeyDown(uint16_t& key, ShiftState shift) {
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
    }
}

void WinControl::KeyUp(uint16_t& key, ShiftState shift) {
    if (OnKeyUp) {
        OnKeyUp(this, key, shift);
    }
}

void WinControl::KeyPress(char& key) {
    if (OnKeyPress) {
        OnKeyPress(this, key);
    }
}

void WinControl::DoEnter() {
    if (OnEnter) {
        OnEnter(this);
    }
}

void WinControl::DoExit() {
    if (OnExit) {
        OnExit(this);
    }
}

void WinControl::PaintWindow(Canvas&) {}

// Goes through WndProc, so that a descendant's own handling of WM_ERASEBKGND applies.
void WinControl::PaintBackground(Canvas& canvas) {
    Message erase{WM_ERASEBKGND, CanvasParam(&canvas), 0, 0};
    WndProc(erase);
    PaintWindow(canvas);
}

// The canvas travels in WParam; without one nothing is painted. Graphic children come last and so
// lie over the window's own content.
void WinControl::PaintHandler(Message& message) {
    Canvas* canvas = CanvasOf(message.WParam);
    if (!canvas) {
        return;
    }
    PaintWindow(*canvas);
    PaintControls(*canvas, nullptr);
}

void WinControl::EraseBackground(Message& message) {
    if (Canvas* canvas = CanvasOf(message.WParam)) {
        const int saved = canvas->SaveDC();
        canvas->GetBrush().SetColor(GetColor());
        canvas->FillRect(ClientRect());
        canvas->RestoreDC(saved);
        // Tells the sender that the background has been erased; without a canvas the result is
        // left as it was.
        message.Result = 1;
    }
}

void WinControl::PaintControls(Canvas& canvas, Control* first) {
    // A first that is not in the list gives the end, and nothing is painted.
    auto it = first ? std::find(controls_.begin(), controls_.end(), first) : controls_.begin();
    const Rect clip = canvas.ClipRect();
    for (; it != controls_.end(); ++it) {
        Control* c = *it;
        if (dynamic_cast<WinControl*>(c) || !c->Visible() || c->BoundsRect().Intersect(clip).IsEmpty()) {
            continue;
        }
        // Each child draws from its own (0, 0) and cannot draw outside its bounds. Restoring after
        // each one keeps the shifts from adding up: after a child at 10, one at 50 would otherwise
        // land at 60.
        const int saved = canvas.SaveDC();
        canvas.MoveWindowOrg(c->Left(), c->Top());
        canvas.IntersectClipRect({0, 0, c->Width(), c->Height()});
        c->Perform(WM_PAINT, CanvasParam(&canvas), 0);
        canvas.RestoreDC(saved);
    }
}

CustomControl::CustomControl(Component* owner) : WinControl(owner), canvas_(std::make_unique<PainterCanvas>()) {
    // Capturing this is sound because the control owns the canvas, which is destroyed with it.
    canvas_->OnChange = [this](Object*) { PeerShowChanges(); };
}

CustomControl::~CustomControl() = default;

// A canvas set by PaintWindow or DrawThrough comes first. During a paint the window canvas is
// returned as it is already aimed; otherwise it is aimed at the window's picture, with the client
// rectangle shifted to where it lies there.
Canvas& CustomControl::GetCanvas() {
    if (paintCanvas_) {
        return *paintCanvas_;
    }
    if (!PeerPainting()) {
        const Point offset = ClientOffset();
        PrepareWindowCanvas(*canvas_, offset, ClientRect().Offset(offset.X, offset.Y));
    }
    return *canvas_;
}

PainterCanvas* CustomControl::WindowCanvas() {
    return canvas_.get();
}

void CustomControl::PaintWindow(Canvas& canvas) {
    Canvas* previous = paintCanvas_;
    // Null stands for the window canvas, which GetCanvas then returns by itself. The former value
    // is put back on both ways out, so a paint nested in another leaves the outer one its canvas.
    paintCanvas_ = &canvas == canvas_.get() ? nullptr : &canvas;
    try {
        Paint();
    } catch (...) {
        paintCanvas_ = previous;
        throw;
    }
    paintCanvas_ = previous;
}

// Sets the canvas even while another drawing is under way, and restores the former one also when
// draw throws. The canvas must outlive the call, as only its address is kept.
void CustomControl::DrawThrough(Canvas& canvas, const std::function<void()>& draw) {
    Canvas* previous = paintCanvas_;
    paintCanvas_ = &canvas;
    try {
        draw();
    } catch (...) {
        paintCanvas_ = previous;
        throw;
    }
    paintCanvas_ = previous;
}

void CustomControl::Paint() {}

} // namespace kx::fw
