/*
 * Gives controls their bounds, alignment, inherited look and mouse input. Many setters store a
 * value and then send the control a CM_ message through Perform and WndProc, where derived classes
 * can react. A size change lays out the control's children, and a change to an aligned control
 * lays out its siblings; aligningChildren_ on the parent stops the two from calling each other
 * without end. Controls without a window use their parent's for repainting, capture and the
 * cursor. Since event handlers may free the control that called them, code that continues after
 * one first checks the object's serial.
 */
#include "framework/Control.h"

#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Menus.h"
#include "framework/PainterCanvas.h"
#include "framework/WinControl.h"
#include "framework/Windows.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kx::fw {

namespace {

// The graphic control that holds the mouse (windowed controls capture through their window).
Control* captureControl = nullptr;

} // namespace

// Translates flag by flag, so MK_LBUTTON with MK_SHIFT becomes ssLeft with ssShift.
ShiftState KeysToShiftState(uintptr_t keys) {
    ShiftState shift = 0;
    if (keys & MK_SHIFT) {
        shift |= ssShift;
    }
    if (keys & MK_CONTROL) {
        shift |= ssCtrl;
    }
    if (keys & MK_LBUTTON) {
        shift |= ssLeft;
    }
    if (keys & MK_RBUTTON) {
        shift |= ssRight;
    }
    if (keys & MK_MBUTTON) {
        shift |= ssMiddle;
    }
    // Mouse messages carry no flag for Alt, so the key is asked for separately; a negative answer
    // means it is down.
    if (GetKeyState(VK_MENU) < 0) {
        shift |= ssAlt;
    }
    return shift;
}

// The search starts at the control itself, so a form yields itself and a null control yields null.
Form* GetParentForm(const Control* control) {
    for (const Control* c = control; c; c = c->Parent()) {
        if (auto* form = dynamic_cast<const Form*>(c)) {
            return const_cast<Form*>(form);
        }
    }
    return nullptr;
}

Control::Control(Component* owner) : Component(owner), font_(std::make_unique<Font>()) {
    // Catches changes made directly to the font object as well as those copied in from the parent.
    // Capturing this is sound because the control owns the font.
    font_->OnChange = [this](Object*) { FontChanged(); };
}

Control::~Control() {
    // Cleared first, so that the shared pointer does not outlive the control it names.
    if (captureControl == this) {
        captureControl = nullptr;
    }
    if (parent_) {
        WinControl* parent = parent_;
        parent->RemoveControl(this);
        // The room an aligned control took goes to the others, unless they are going too.
        if (align_ != Align::alNone && !parent->Destroying()) {
            AlignChildren(*parent);
        }
    }
}

void Control::SetName(const std::string& name) {
    const std::string old = Name();
    // Must be decided before the rename, while the old name can still be compared. A control named
    // and captioned "Button1" takes the caption "OkButton" along with that name; one captioned
    // "Save" keeps it.
    const bool follow = (controlStyle_ & csSetCaption) && caption_ == old;
    Component::SetName(name);
    if (follow && !Loading()) {
        SetCaption(name);
    }
}

void Control::SetParent(WinControl* parent) {
    if (parent == parent_) {
        return;
    }
    if (parent == this) {
        throw EInvalidOperation("A control cannot be its own parent");
    }
    // The old parent is remembered because its remaining children are laid out only after this
    // control has left and joined the new one. The new parent is served by RealignParent, which
    // reads parent_ as it then stands. Null simply detaches the control.
    WinControl* old = parent_;
    if (parent_) {
        parent_->RemoveControl(this);
    }
    if (parent) {
        parent->InsertControl(this);
    }
    if (old && align_ != Align::alNone) {
        AlignChildren(*old);
    }
    RealignParent();
}

// Negative sizes become 0, so a width of -5 is stored as 0 and compared as 0. The order is
// deliberate: the fields are stored first, then the control's own children are laid out, then its
// siblings, and Resize comes last so that its handler sees the finished layout. Nothing touches
// the control after Resize, whose handler may free it. A pure move skips the children, whose
// places are relative to this control.
void Control::SetBounds(int left, int top, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == left_ && top == top_ && width == width_ && height == height_) {
        return;
    }
    const bool sizeChanged = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged(sizeChanged);
    if (sizeChanged) {
        if (auto* window = dynamic_cast<WinControl*>(this)) {
            AlignChildren(*window);
        }
    }
    RealignParent();
    if (sizeChanged) {
        Resize();
    }
}

void Control::Loaded() {
    // The base call has to come first: it ends the loading state, and AlignChildren returns
    // without doing anything while the parent is loading.
    Component::Loaded();
    if (auto* window = dynamic_cast<WinControl*>(this)) {
        AlignChildren(*window);
    }
}

void Control::SetAlign(Align align) {
    if (align == align_) {
        return;
    }
    align_ = align;
    // Also a control that stops being aligned: the others may take its room.
    if (parent_) {
        AlignChildren(*parent_);
    }
}

void Control::RealignParent() {
    // AlignChildren moves children through SetBounds, which leads back here; the flag keeps that
    // from starting a second layout inside the first. The placement notice below goes out for
    // unaligned controls too.
    if (align_ != Align::alNone && parent_ && !parent_->aligningChildren_) {
        AlignChildren(*parent_);
    }
    if (parent_ && !parent_->Destroying()) {
        parent_->ChildPlacementChanged();
    }
}

// Cuts the client area down side by side, tops and bottoms before lefts and rights, and gives what
// is left to alClient. In an area of 200 by 100, a top child 20 high gets the full width, a left
// child 50 wide then gets height 80 at 0,20, and the client child gets 150 by 80 at 50,20.
void AlignChildren(WinControl& parent) {
    // While loading, the layout waits for Loaded, so that it sees every child at its given place.
    if (parent.aligningChildren_ || parent.Destroying() || parent.Loading()) {
        return;
    }
    // A child's resize handler may free controls: each is asked after by serial before it is moved.
    const uint64_t parentSerial = parent.ObjectSerial();
    parent.aligningChildren_ = true;
    Rect area = parent.ClientRect();
    const Align order[] = {Align::alTop, Align::alBottom, Align::alLeft, Align::alRight, Align::alClient};
    for (const Align kind : order) {
        // Gathered anew for each kind, since handlers run for the previous kind may have added,
        // hidden or removed children.
        std::vector<std::pair<Control*, uint64_t>> group;
        for (int i = 0; i < parent.ControlCount(); ++i) {
            Control* child = parent.Controls(i);
            if (IsPopupWindow(child)) {
                continue; // a popup window is placed on the screen, not in the parent
            }
            if (child->align_ == kind && child->visible_) {
                group.emplace_back(child, child->ObjectSerial());
            }
        }
        // Nearest the edge they keep to first; equals in their order among the parent's children.
        std::stable_sort(group.begin(), group.end(), [kind](const auto& a, const auto& b) {
            const Control& x = *a.first;
            const Control& y = *b.first;
            switch (kind) {
            case Align::alTop:
                return x.top_ < y.top_;
            case Align::alBottom:
                // Compares far edges, the larger first: of two bottom children ending at 100 and
                // 80, the one at 100 is placed first and stays lowest.
                return x.top_ + x.height_ > y.top_ + y.height_;
            case Align::alLeft:
                return x.left_ < y.left_;
            case Align::alRight:
                return x.left_ + x.width_ > y.left_ + y.width_;
            default:
                return false;
            }
        });
        for (const auto& [child, serial] : group) {
            // Returns without lowering aligningChildren_, because the parent that held it no
            // longer exists.
            if (!IsLiveObject(&parent, parentSerial)) {
                return;
            }
            // A handler may also have moved the child to another parent, whose layout is not this
            // loop's concern.
            if (!IsLiveObject(child, serial) || child->parent_ != &parent) {
                continue;
            }
            const int width = std::max(0, area.Width());
            const int height = std::max(0, area.Height());
            switch (kind) {
            case Align::alTop: {
                // The child keeps its full height, but the area gives up no more than it has: a
                // child 50 high in 30 remaining takes 30, leaving the next one 0. It is worked out
                // before SetBounds, whose handlers may resize or free the child.
                const int h = std::min(child->height_, height);
                child->SetBounds(area.Left, area.Top, width, child->height_);
                area.Top += h;
                break;
            }
            case Align::alBottom: {
                const int h = std::min(child->height_, height);
                child->SetBounds(area.Left, area.Bottom - child->height_, width, child->height_);
                area.Bottom -= h;
                break;
            }
            case Align::alLeft: {
                const int w = std::min(child->width_, width);
                child->SetBounds(area.Left, area.Top, child->width_, height);
                area.Left += w;
                break;
            }
            case Align::alRight: {
                const int w = std::min(child->width_, width);
                child->SetBounds(area.Right - child->width_, area.Top, child->width_, height);
                area.Right -= w;
                break;
            }
            default:
                // The area is not reduced here, so several alClient children all get the same
                // rectangle and lie over one another.
                child->SetBounds(area.Left, area.Top, width, height);
                break;
            }
        }
    }
    if (IsLiveObject(&parent, parentSerial)) {
        parent.aligningChildren_ = false;
    }
}

void Control::BoundsChanged(bool) {
    // A graphic control is repainted by its parent, where it was and where it is.
    if (parent_ && visible_) {
        parent_->Invalidate();
    }
}

Rect Control::ClientRect() const {
    return {0, 0, width_, height_};
}

// Without a parent, left and top count as screen coordinates. Otherwise the position is added to
// the parent's origin: a control at 5,7 in a parent whose client origin is 110,130 gives 115,137.
Point Control::ClientOrigin() const {
    if (!parent_) {
        return {left_, top_};
    }
    const Point parentOrigin = parent_->ClientOrigin();
    return {parentOrigin.X + left_, parentOrigin.Y + top_};
}

Point Control::ClientToScreen(Point p) const {
    const Point origin = ClientOrigin();
    return {p.X + origin.X, p.Y + origin.Y};
}

Point Control::ScreenToClient(Point p) const {
    const Point origin = ClientOrigin();
    return {p.X - origin.X, p.Y - origin.Y};
}

void Control::SetVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        Perform(CM_VISIBLECHANGED, visible ? 1 : 0, 0);
        // AlignChildren passes over hidden children, so an aligned control gives up its room when
        // hidden and claims it again when shown.
        RealignParent();
    }
}

void Control::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        Perform(CM_ENABLEDCHANGED, 0, 0);
    }
}

void Control::SetColor(fw::Color color) {
    if (color != color_) {
        color_ = color;
        // A colour set directly ends the following of the parent. It is cleared before the
        // message, so handlers already see the new state.
        parentColor_ = false;
        Perform(CM_COLORCHANGED, 0, 0);
    }
}

// Turning this on fetches the parent's colour at once; without a parent only the flag is stored.
// Turning it off keeps the present colour. The font and Ctl3D versions work alike.
void Control::SetParentColor(bool parentColor) {
    if (parentColor != parentColor_) {
        parentColor_ = parentColor;
        if (parentColor && parent_) {
            Perform(CM_PARENTCOLORCHANGED, 0, 0);
        }
    }
}

void Control::SetParentFont(bool parentFont) {
    if (parentFont != parentFont_) {
        parentFont_ = parentFont;
        if (parentFont && parent_) {
            Perform(CM_PARENTFONTCHANGED, 0, 0);
        }
    }
}

void Control::SetCtl3D(bool ctl3D) {
    if (ctl3D != ctl3D_) {
        ctl3D_ = ctl3D;
        parentCtl3D_ = false;
        Perform(CM_CTL3DCHANGED, 0, 0);
    }
}

void Control::SetParentCtl3D(bool parentCtl3D) {
    if (parentCtl3D != parentCtl3D_) {
        parentCtl3D_ = parentCtl3D;
        if (parentCtl3D && parent_) {
            Perform(CM_PARENTCTL3DCHANGED, 0, 0);
        }
    }
}

void Control::FontChanged() {
    // Tells the control's own font changes from those copied from the parent; only the former end
    // ParentFont.
    if (!updatingFont_) {
        parentFont_ = false;
    }
    Perform(CM_FONTCHANGED, 0, 0);
}

void Control::SetCaption(const std::string& caption) {
    if (caption != caption_) {
        caption_ = caption;
        Perform(CM_TEXTCHANGED, 0, 0);
    }
}

void Control::SetPopupMenu(PopupMenu* menu) {
    if (menu == popupMenu_) {
        return;
    }
    // The old menu is released before the new one is registered. The registration is what brings
    // the removal notice that Notification uses to clear popupMenu_.
    if (popupMenu_) {
        RemoveFreeNotification(popupMenu_);
    }
    popupMenu_ = menu;
    if (menu) {
        FreeNotification(menu);
    }
}

void Control::Notification(Component* component, Operation operation) {
    // The base unlinks the freed component and passes the notice to owned components before this
    // control drops its own pointer.
    Component::Notification(component, operation);
    if (operation == Operation::opRemove && component == popupMenu_) {
        popupMenu_ = nullptr;
    }
}

void Control::ShowPopupMenuAt(Point clientPoint) {
    if (!popupMenu_ || !popupMenu_->AutoPopup()) {
        return;
    }
    const Point screen = ClientToScreen(clientPoint);
    popupMenu_->Popup(screen.X, screen.Y);
}

// A windowed control asks the system, testing for an allocated window before it uses the handle. A
// graphic control compares itself with the shared pointer, as the system knows only its parent's
// window.
bool Control::MouseCapture() const {
    if (auto* win = dynamic_cast<const WinControl*>(this)) {
        return win->HandleAllocated() && GetCapture() == const_cast<WinControl*>(win)->Handle();
    }
    return captureControl == this;
}

void Control::SetMouseCapture(bool capture) {
    if (capture == MouseCapture()) {
        return;
    }
    if (auto* win = dynamic_cast<WinControl*>(this)) {
        if (capture) {
            SetCapture(win->Handle());
        } else {
            ReleaseCapture();
        }
        return;
    }
    // The pointer records which graphic control wants the mouse, while the parent's window holds
    // the system capture on its behalf. Without a parent only the pointer changes.
    captureControl = capture ? this : nullptr;
    if (parent_) {
        if (capture) {
            SetCapture(parent_->Handle());
        } else {
            ReleaseCapture();
        }
    }
}

// Runs WndProc directly and returns when the message has been handled. The result starts at 0, so
// a message nobody answers yields 0.
intptr_t Control::Perform(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Message m{message, wParam, lParam, 0};
    WndProc(m);
    return m.Result;
}

void Control::WndProc(Message& message) {
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEMOVE:
        MouseMessage(message);
        break;
    case CM_PARENTCOLORCHANGED:
        if (parentColor_ && parent_) {
            SetColor(parent_->GetColor());
            // SetColor clears the flag whenever the colour changes, so it is raised again to keep
            // the control following. Ctl3D below needs the same step.
            parentColor_ = true;
        }
        break;
    case CM_PARENTFONTCHANGED:
        if (parentFont_ && parent_) {
            // Lowered however the font change ends: a control that refuses its parent's font by raising
            // must still turn ParentFont off when its own font is set later.
            struct Following {
                bool& flag;
                explicit Following(bool& f) : flag(f) { flag = true; }
                ~Following() { flag = false; }
            } following(updatingFont_);
            // While updatingFont_ is raised, a FontChanged call that comes out of this copy leaves
            // parentFont_ set.
            font_->Assign(parent_->GetFont());
        }
        break;
    case CM_PARENTCTL3DCHANGED:
        if (parentCtl3D_ && parent_) {
            SetCtl3D(parent_->Ctl3D());
            parentCtl3D_ = true;
        }
        break;
    case CM_VISIBLECHANGED:
        // Shown or hidden, the parent repaints where the control lies.
        if (parent_) {
            // Goes to the parent directly because Control::Invalidate does nothing once visible_
            // is false.
            parent_->Invalidate();
        }
        break;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_CTL3DCHANGED:
        Invalidate();
        break;
    default:
        DefaultHandler(message);
        break;
    }
}

void Control::DefaultHandler(Message& message) {
    switch (message.Msg) {
    case WM_GETTEXTLENGTH:
        // Counts the bytes of the caption, without a terminating zero.
        message.Result = static_cast<intptr_t>(caption_.size());
        break;
    case WM_SETTEXT:
        // A null text pointer is taken as an empty caption.
        SetCaption(message.LParam ? reinterpret_cast<const char*>(message.LParam) : "");
        message.Result = 1;
        break;
    case WM_SETCURSOR:
        CursorMessage(message);
        break;
    default:
        break;
    }
}

void Control::SetCursor(Cursor cursor) {
    if (cursor == cursor_) {
        return;
    }
    cursor_ = cursor;
    // Under the pointer the new cursor shows without waiting for the pointer to move.
    auto* window = dynamic_cast<WinControl*>(this);
    // A graphic control lets its parent's window answer, since that is the window under the
    // pointer.
    if (!window) {
        window = parent_;
    }
    if (window && window->HandleAllocated() && window->Handle() == CursorWindow()) {
        // Packed as the system packs it, hit code low and mouse message high, so CursorMessage
        // runs its usual choice. Thus a graphic child's cursor is applied only if that child is
        // really under the pointer.
        window->Perform(WM_SETCURSOR, window->Handle(), MakeLParam(HTCLIENT, WM_MOUSEMOVE));
    }
}

void Control::CursorMessage(Message& message) {
    // Kept signed because some hit codes are negative.
    const auto hit = static_cast<int16_t>(LoWord(static_cast<uintptr_t>(message.LParam)));
    if (hit == HTCLIENT) {
        Cursor cursor = cursor_;
        // A graphic child has no window to be asked: the window it lies on asks it.
        if (const auto* window = dynamic_cast<const WinControl*>(this)) {
            const Control* child = window->ControlAtPos(ScreenToClient(GetCursorPos()), false);
            // A graphic child's own cursor wins over the window's; crDefault means it has no
            // preference, and the window's cursor stays chosen.
            if (child && !dynamic_cast<const WinControl*>(child) && child->cursor_ != crDefault) {
                cursor = child->cursor_;
            }
        }
        if (cursor != crDefault) {
            SetCursorInUse(cursor);
            message.Result = 1;
            return;
        }
    }
    // With crDefault, or outside the client area, the question climbs unchanged until an ancestor
    // has a cursor to show. The topmost control falls back to the arrow and reports 0.
    if (parent_) {
        message.Result = parent_->Perform(WM_SETCURSOR, message.WParam, message.LParam);
        return;
    }
    SetCursorInUse(crArrow);
    message.Result = 0;
}

void Control::MouseMessage(Message& message) {
    const Point p = PointFromLParam(message.LParam);
    const ShiftState keys = KeysToShiftState(message.WParam);
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
        // Captured before the handler runs, so that a release outside the control still arrives
        // here.
        if (controlStyle_ & csCaptureMouse) {
            SetMouseCapture(true);
        }
        if (controlStyle_ & csClickEvents) {
            // Arms the click, which fires on release only if the pointer is still inside; dragging
            // off and letting go cancels it.
            controlState_ |= csClicked;
        }
        MouseDown(MouseButton::mbLeft, keys, p.X, p.Y);
        break;
    case WM_LBUTTONDBLCLK:
        if (controlStyle_ & csCaptureMouse) {
            SetMouseCapture(true);
        }
        if (controlStyle_ & csClickEvents) {
            const uint64_t serial = ObjectSerial();
            // The click is not armed here, so a double click gives Click on the first release,
            // then DblClick and a MouseDown with ssDouble, and only MouseUp on the second release.
            DblClick();
            if (!IsLiveObject(this, serial)) {
                return;
            }
        }
        MouseDown(MouseButton::mbLeft, keys | ssDouble, p.X, p.Y);
        break;
    case WM_LBUTTONUP:
        if (controlStyle_ & csCaptureMouse) {
            SetMouseCapture(false);
        }
        if (controlState_ & csClicked) {
            // Lowered before Click runs, so that a message handled inside the click handler cannot
            // fire the same click again.
            controlState_ &= ~csClicked;
            if (ClientRect().Contains(p)) {
                const uint64_t serial = ObjectSerial();
                Click();
                // The click handler may have freed this control: then the release is over.
                if (!IsLiveObject(this, serial)) {
                    return;
                }
            }
        }
        MouseUp(MouseButton::mbLeft, keys, p.X, p.Y);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        // Right and middle double clicks reach MouseDown marked with ssDouble and do not call
        // DblClick.
        MouseDown(MouseButton::mbRight, keys | (message.Msg == WM_RBUTTONDBLCLK ? ssDouble : 0), p.X, p.Y);
        break;
    case WM_RBUTTONUP: {
        const uint64_t serial = ObjectSerial();
        MouseUp(MouseButton::mbRight, keys, p.X, p.Y);
        // A control its OnMouseUp freed shows no menu.
        if (IsLiveObject(this, serial)) {
            // The menu comes on release and after MouseUp, so a handler can still change or remove
            // it.
            ShowPopupMenuAt(p);
        }
        break;
    }
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        MouseDown(MouseButton::mbMiddle, keys | (message.Msg == WM_MBUTTONDBLCLK ? ssDouble : 0), p.X, p.Y);
        break;
    case WM_MBUTTONUP:
        MouseUp(MouseButton::mbMiddle, keys, p.X, p.Y);
        break;
    case WM_MOUSEMOVE:
        MouseMove(keys, p.X, p.Y);
        break;
    default:
        break;
    }
}

void Control::Click() {
    if (OnClick) {
        OnClick(this);
    }
}

void Control::DblClick() {
    if (OnDblClick) {
        OnDblClick(this);
    }
}

void Control::MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    if (OnMouseDown) {
        OnMouseDown(this, button, shift, x, y);
    }
}

void Control::MouseMove(ShiftState shift, int x, int y) {
    if (OnMouseMove) {
        OnMouseMove(this, shift, x, y);
    }
}

void Control::MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    if (OnMouseUp) {
        OnMouseUp(this, button, shift, x, y);
    }
}

void Control::Resize() {
    if (OnResize) {
        OnResize(this);
    }
}

void Control::Invalidate() {
    if (parent_ && visible_) {
        parent_->Invalidate();
    }
}

void Control::Update() {
    if (parent_) {
        parent_->Update();
    }
}

void Control::Repaint() {
    // The area must be marked for painting before the update is requested.
    Invalidate();
    Update();
}

// The end of the parent's list is the front. List order also settles ties in AlignChildren, so the
// move can affect the next layout. A windowed control must have its window restacked as well, to
// agree with the list.
void Control::BringToFront() {
    if (parent_) {
        auto& list = parent_->controls_;
        std::erase(list, this);
        list.push_back(this);
        if (auto* win = dynamic_cast<WinControl*>(this)) {
            win->RestackPeer(true);
        }
        parent_->Invalidate();
    }
}

void Control::SendToBack() {
    if (parent_) {
        auto& list = parent_->controls_;
        std::erase(list, this);
        // The start of the list is the back, the mirror of BringToFront.
        list.insert(list.begin(), this);
        if (auto* win = dynamic_cast<WinControl*>(this)) {
            win->RestackPeer(false);
        }
        parent_->Invalidate();
    }
}

GraphicControl::GraphicControl(Component* owner) : Control(owner) {}

GraphicControl::~GraphicControl() = default;

// During WM_PAINT this returns the canvas being painted on; otherwise it returns a canvas onto the
// parent's window, or null without a parent. The control owns that second canvas and prepares it
// again on each call, because the control may have moved in between.
Canvas* GraphicControl::GetCanvas() {
    if (paintCanvas_) {
        return paintCanvas_;
    }
    WinControl* parent = Parent();
    if (!parent) {
        return nullptr;
    }
    if (!windowCanvas_) {
        windowCanvas_ = std::make_unique<PainterCanvas>();
        // Asks for the parent when a change happens, not when the handler is set, so it follows a
        // later change of parent.
        windowCanvas_->OnChange = [this](Object*) {
            if (Parent()) {
                Parent()->PeerShowChanges();
            }
        };
    }
    const Point offset = parent->ClientOffset();
    const Rect client = parent->ClientRect().Offset(offset.X, offset.Y);
    // Clips drawing to the part of the control inside the parent's client area. With offset 2,2, a
    // control of 50 by 30 at 10,20 covers 12,22 to 62,52; a client area of 40 by 40 reaches 42,42,
    // so 12,22 to 42,42 remains.
    const Rect mine = BoundsRect().Offset(offset.X, offset.Y).Intersect(client);
    parent->PrepareWindowCanvas(*windowCanvas_, {Left() + offset.X, Top() + offset.Y}, mine);
    return windowCanvas_.get();
}

void GraphicControl::WndProc(Message& message) {
    if (message.Msg == WM_PAINT) {
        // The message carries the canvas in its first parameter. If none comes out of it, nothing
        // is painted, yet the message still counts as handled.
        if (Canvas* canvas = CanvasOf(message.WParam)) {
            paintCanvas_ = canvas;
            try {
                Paint();
            } catch (...) {
                // Cleared on both ways out, since the borrowed canvas is meant for this one paint
                // and GetCanvas would otherwise go on returning it.
                paintCanvas_ = nullptr;
                throw;
            }
            paintCanvas_ = nullptr;
        }
        return;
    }
    Control::WndProc(message);
}

// Draws nothing; a derived class overrides it and draws through GetCanvas.
void GraphicControl::Paint() {}

} // namespace kx::fw
