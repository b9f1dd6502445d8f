#include "framework/qt/Peer.h"

#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Text.h"
#include "framework/Windows.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/CaretOverlay.h"
#include "framework/qt/KeyTranslation.h"
#include "framework/qt/MenuShortCuts.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <utility>
#include <vector>

namespace kx::fw::qt {

namespace {

// The active child of the MDI parent that Control lies in (the parent itself, or a child of the application's
// main form) closes through its Close. False when there is no such child.
bool CloseActiveMdiChild(Control* control) {
    Form* form = GetParentForm(control);
    Form* parent = form != nullptr && form->Style() == FormStyle::fsMDIChild ? MainForm() : form;
    Form* child = parent != nullptr && parent->Style() == FormStyle::fsMDIForm ? parent->ActiveMDIChild() : nullptr;
    if (child == nullptr) {
        return false;
    }
    child->Close();
    return true;
}

int eventDepth = 0;
// The window that lost the focus last, handed to the next window that gains it.
WindowHandle lastFocusLost = 0;
// Peers whose control went while the program was inside peer event handling, waiting to be freed. Guarded
// pointers: a retired peer stays its parent's child (Qt still paints and flushes through that chain), so
// freeing the parent first frees it too.
std::vector<QPointer<Peer>> retiredPeers;
// Other widgets that held windows, kept the same way (after the peers in them).
std::vector<QPointer<QWidget>> retiredWidgets;
bool freeingQueued = false;

// Retired peers are freed from the event queue, not at once when the last handler returns: Qt may still
// use the widget in the frames that delivered the event (the repaint of its siblings after a paint event,
// the propagation of an ignored mouse event).
void queueFreeing() {
    if (freeingQueued || (retiredPeers.empty() && retiredWidgets.empty())) {
        return;
    }
    freeingQueued = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            freeingQueued = false;
            FreeRetiredPeers();
        },
        Qt::QueuedConnection);
}

struct DepthGuard {
    DepthGuard() { ++eventDepth; }
    ~DepthGuard() {
        if (--eventDepth == 0) {
            queueFreeing();
        }
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

void syncModifiers(Qt::KeyboardModifiers modifiers) {
    SetKeyState(VK_SHIFT, (modifiers & Qt::ShiftModifier) != 0);
    SetKeyState(VK_CONTROL, (modifiers & Qt::ControlModifier) != 0);
    SetKeyState(VK_MENU, (modifiers & Qt::AltModifier) != 0);
}

uintptr_t keyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uintptr_t keys = 0;
    keys |= (buttons & Qt::LeftButton) ? MK_LBUTTON : 0;
    keys |= (buttons & Qt::RightButton) ? MK_RBUTTON : 0;
    keys |= (buttons & Qt::MiddleButton) ? MK_MBUTTON : 0;
    keys |= (modifiers & Qt::ShiftModifier) ? MK_SHIFT : 0;
    keys |= (modifiers & Qt::ControlModifier) ? MK_CONTROL : 0;
    return keys;
}

// The virtual key of a physical button: Qt reports the logical button, which is the other physical one
// when the buttons are swapped.
uint16_t buttonKey(Qt::MouseButton button) {
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    switch (button) {
    case Qt::LeftButton:
        return swapped ? VK_RBUTTON : VK_LBUTTON;
    case Qt::RightButton:
        return swapped ? VK_LBUTTON : VK_RBUTTON;
    case Qt::MiddleButton:
        return VK_MBUTTON;
    default:
        return 0;
    }
}

// The down, double-click and up messages of a button, in that order.
struct ButtonMessages {
    uint32_t down;
    uint32_t doubleClick;
    uint32_t up;
};

bool buttonMessages(Qt::MouseButton button, ButtonMessages& out) {
    switch (button) {
    case Qt::LeftButton:
        out = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
        return true;
    case Qt::RightButton:
        out = {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_RBUTTONUP};
        return true;
    case Qt::MiddleButton:
        out = {WM_MBUTTONDOWN, WM_MBUTTONDBLCLK, WM_MBUTTONUP};
        return true;
    default:
        return false;
    }
}

} // namespace

// A window's scroll bar: a slider widget in the peer's non-client area whose input becomes scroll messages.
// The widget's own move is undone after each message (the window moves the bar by setting its position),
// except while the thumb is dragged, when it follows the mouse.
class PeerScrollBar : public QScrollBar {
public:
    PeerScrollBar(Peer& peer, int bar)
        : QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, &peer), peer_(peer), bar_(bar) {
        setFocusPolicy(Qt::NoFocus);
        setSingleStep(1);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { Action(action); });
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        DepthGuard guard;
        pressed_ = event->button() == Qt::LeftButton;
        QScrollBar::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        DepthGuard guard;
        const bool dragging = isSliderDown();
        const int track = sliderPosition();
        QScrollBar::mouseReleaseEvent(event);
        if (!pressed_ || event->button() != Qt::LeftButton) {
            return;
        }
        pressed_ = false;
        QPointer<PeerScrollBar> self(this);
        if (dragging) {
            peer_.ScrollInput(bar_, SB_THUMBPOSITION, track);
            if (!self) {
                return;
            }
            peer_.SetTracking(bar_, false, 0);
        }
        peer_.ScrollInput(bar_, SB_ENDSCROLL, 0);
        if (self) {
            peer_.SyncScrollBar(bar_);
        }
    }

    // The wheel over a bar is the window's.
    void wheelEvent(QWheelEvent* event) override {
        QWheelEvent forwarded(mapToParent(event->position()), event->globalPosition(), event->pixelDelta(),
                              event->angleDelta(), event->buttons(), event->modifiers(), event->phase(),
                              event->inverted());
        QApplication::sendEvent(&peer_, &forwarded);
        event->accept();
    }

    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }

private:
    void Action(int action) {
        DepthGuard guard;
        int code = -1;
        switch (action) {
        case SliderSingleStepAdd:
            code = SB_LINEDOWN;
            break;
        case SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case SliderToMinimum:
            code = SB_TOP;
            break;
        case SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case SliderMove:
            if (isSliderDown()) {
                const int track = sliderPosition();
                peer_.SetTracking(bar_, true, track);
                peer_.ScrollInput(bar_, SB_THUMBTRACK, track);
                return;
            }
            break;
        default:
            break;
        }
        QPointer<PeerScrollBar> self(this);
        if (code >= 0) {
            peer_.ScrollInput(bar_, code, 0);
        }
        // Undo the widget's own step: the bar shows the kept position (which the message may have changed).
        if (self) {
            setSliderPosition(SliderRangeOf(peer_.ScrollModel(bar_)).Value);
        }
    }

    Peer& peer_;
    int bar_;
    bool pressed_ = false;
};

int BorderOf(uint32_t style, uint32_t exStyle) {
    return ((style & WS_BORDER) ? 1 : 0) + ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0);
}

int Peer::EventDepth() {
    return eventDepth;
}

void DisposePeer(Peer* peer) {
    peer->Detach();
    if (eventDepth == 0) {
        delete peer;
        return;
    }
    // An event of this window, or of one that holds it, may still be on the stack, and a handler may pump
    // messages or run a nested event loop before it returns: keep the widget, out of sight, until no peer
    // event is being handled.
    peer->hide();
    retiredPeers.emplace_back(peer);
}

void FreeRetiredPeers() {
    if (eventDepth > 0) {
        return;
    }
    for (const QPointer<Peer>& peer : std::exchange(retiredPeers, {})) {
        delete peer.data();
    }
    for (const QPointer<QWidget>& widget : std::exchange(retiredWidgets, {})) {
        delete widget.data();
    }
}

void RetireWidget(QWidget* widget) {
    if (eventDepth == 0) {
        delete widget;
        return;
    }
    widget->hide();
    retiredWidgets.emplace_back(widget);
}

PeerEventScope::PeerEventScope() {
    ++eventDepth;
}

PeerEventScope::~PeerEventScope() {
    if (--eventDepth == 0) {
        queueFreeing();
    }
}

namespace {

Qt::WindowFlags windowFlagsOf(bool hasParent, const CreateParamsRec& params) {
    if (hasParent && !(params.Style & WS_POPUP)) {
        return Qt::Widget;
    }
    if (!(params.Style & WS_POPUP)) {
        return Qt::Window;
    }
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    if (params.ExStyle & WS_EX_NOACTIVATE) {
        // A tooltip-kind window stays above the others and is never activated by the window system.
        flags |= Qt::ToolTip | Qt::WindowDoesNotAcceptFocus;
    } else if (hasParent) {
        // A popup of a control on a form (a drop-down) stays above the form and, being a tooltip-kind
        // window, is not activated by the window system when it shows, so the control that opened it keeps
        // the focus; it still takes the focus when asked to.
        flags |= Qt::ToolTip;
    } else {
        flags |= Qt::Tool;
    }
    if (params.ExStyle & WS_EX_TRANSPARENT) {
        flags |= Qt::WindowTransparentForInput;
    }
    return flags;
}

} // namespace

Peer::Peer(WinControl& control, WindowHandle handle, QWidget* parent, const CreateParamsRec& params)
    : QWidget(parent, windowFlagsOf(parent != nullptr, params)), control_(&control), handle_(handle),
      style_(params.Style), exStyle_(params.ExStyle), classStyle_(params.WindowClassStyle) {
    border_ = BorderOf(style_, exStyle_);
    bars_[SB_HORZ].shown = (style_ & WS_HSCROLL) != 0;
    bars_[SB_VERT].shown = (style_ & WS_VSCROLL) != 0;
    LayoutScrollBars();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    if (isWindow()) {
        setWindowTitle(ToQString(params.Caption));
        // A popup that belongs to a control on a form shows the way a child would, leaving the activation
        // (and so the focus) where it is.
        if (!Activates() || parent) {
            setAttribute(Qt::WA_ShowWithoutActivating);
        }
    }
    AttachPeer(handle_, this);
}

Peer::~Peer() = default;

void Peer::SetFormFlags(Qt::WindowFlags flags, bool fixedSize) {
    fixedSize_ = fixedSize;
    if (windowFlags() != flags) {
        // Qt hides a window whose flags change, and may place it anew with its frame counted in.
        const bool shown = isVisible();
        const QRect kept = geometry();
        setWindowFlags(flags);
        setGeometry(kept);
        if (shown) {
            show();
        }
    }
    LooseSize();
    HoldSize();
}

void Peer::LooseSize() {
    if (sizeHeld_) {
        sizeHeld_ = false;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void Peer::HoldSize() {
    if (fixedSize_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) &&
        (!sizeHeld_ || maximumSize() != size())) {
        sizeHeld_ = true;
        setMinimumSize(size());
        setMaximumSize(size());
    }
}

bool Peer::Alive() const {
    return control_ != nullptr && IsWindow(handle_);
}

Bitmap& Peer::Picture() {
    if (picture_.Width() != width() || picture_.Height() != height()) {
        picture_.SetSize(width(), height());
        invalid_ = QRegion(rect());
    }
    return picture_;
}

void Peer::InvalidateAll() {
    invalid_ = QRegion(rect());
    update();
}

intptr_t Peer::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SendMessage(handle_, message, wParam, lParam);
}

bool Peer::event(QEvent* event) {
    if (!Alive()) {
        return QWidget::event(event);
    }
    DepthGuard guard;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        event->accept();
        return true;
    case QEvent::KeyPress:
        KeyPress(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::KeyRelease:
        KeyRelease(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A disabled window (or one inside a disabled window) takes no clicks.
        if (!isEnabled()) {
            return true;
        }
        MouseButton(static_cast<QMouseEvent*>(event));
        return event->isAccepted();
    case QEvent::MouseMove:
        MouseMove(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::Wheel:
        Wheel(static_cast<QWheelEvent*>(event));
        return true;
    case QEvent::FocusIn: {
        const WindowHandle other = lastFocusLost != handle_ ? lastFocusLost : 0;
        lastFocusLost = 0;
        Send(WM_SETFOCUS, other, 0);
        return true;
    }
    case QEvent::FocusOut: {
        WindowHandle other = HandleOfWidget(QApplication::focusWidget());
        if (other == handle_) {
            other = 0;
        }
        lastFocusLost = handle_;
        Send(WM_KILLFOCUS, other, 0);
        return true;
    }
    case QEvent::Close:
        event->ignore();
        Send(WM_CLOSE, 0, 0);
        return true;
    case QEvent::Resize:
    case QEvent::Move: {
        // A top-level window the user moved or resized: the control takes the new bounds.
        const QRect g = geometry();
        if (isWindow() && control_->BoundsRect() != Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()}) {
            control_->SetBounds(g.x(), g.y(), g.width(), g.height());
        }
        if (event->type() == QEvent::Resize) {
            PlaceMenuBar();
            LayoutScrollBars();
            InvalidateAll();
        }
        return QWidget::event(event);
    }
    default:
        return QWidget::event(event);
    }
}

void Peer::KeyPress(QKeyEvent* event) {
    syncModifiers(event->modifiers());
    const uint16_t vk = VirtualKeyOf(*event);
    if (vk == 0) {
        return;
    }
    SetKeyState(vk, true);
    if (!event->isAutoRepeat() && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) {
        SetKeyToggled(vk, (GetKeyState(vk) & 1) == 0);
    }
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    const intptr_t lParam = 1 | (event->isAutoRepeat() ? KF_REPEAT_BIT : 0) | (alt ? KF_ALTDOWN_BIT : 0);
    const bool system = (alt && !ctrl) || vk == VK_F10;
    // Menu shortcuts come before the focused control and the form's dialog keys (Ctrl+C chooses the menu's
    // Copy, not the edit's): a chosen item takes the key.
    if (MenuShortCutPressed(control_, ShortCutOf(vk, event->modifiers())) || !Alive()) {
        return;
    }
    // Ctrl+F4 closes the active child of an MDI parent, as the window system's key for it does, before the
    // focused control could read it (a combo box drops its list on F4).
    if (vk == VK_F4 && ctrl && !alt && (event->modifiers() & Qt::ShiftModifier) == 0 && CloseActiveMdiChild(control_)) {
        return;
    }
    Form* form = GetParentForm(control_);

    // Dialog keys the control does not ask for go to its form, which may take them (tab order).
    intptr_t wanted = 0;
    switch (vk) {
    case VK_TAB:
        wanted = DLGC_WANTTAB;
        break;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        wanted = DLGC_WANTARROWS;
        break;
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_CANCEL:
        wanted = DLGC_WANTALLKEYS;
        break;
    default:
        break;
    }
    if (!system && wanted && form && (Send(WM_GETDLGCODE, 0, 0) & wanted) == 0 && Alive() &&
        SendMessage(form->Handle(), CM_DIALOGKEY, vk, lParam) != 0) {
        return;
    }
    if (!Alive()) {
        return;
    }
    Send(system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam);
    if (!Alive()) {
        return;
    }
    if (system) {
        // Alt+key: an accelerator for the form's controls, else a system character.
        const QString text = event->text();
        if (text.isEmpty() || vk == VK_MENU) {
            return;
        }
        const char typed = fw::CharacterOf(text.at(0).unicode());
        if (form && SendMessage(form->Handle(), CM_DIALOGCHAR, static_cast<uint8_t>(typed), lParam) != 0) {
            return;
        }
        if (Alive() && OpenMenuByMnemonic(typed)) {
            return;
        }
        if (Alive()) {
            Send(WM_SYSCHAR, static_cast<uint8_t>(typed), lParam);
        }
        return;
    }
    const char typed = CharacterOf(*event, vk);
    if (typed == 0) {
        return;
    }
    if (form && (Send(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0 && Alive() &&
        SendMessage(form->Handle(), CM_DIALOGCHAR, static_cast<uint8_t>(typed), lParam) != 0) {
        return;
    }
    if (Alive()) {
        Send(WM_CHAR, static_cast<uint8_t>(typed), lParam);
    }
}

namespace {

// The entry of the menu bar of Widget's window that Key's mnemonic chooses; null when there is none.
QAction* MenuBarEntryOf(QWidget* widget, char key, QMenuBar** barOut) {
    auto* top = widget ? dynamic_cast<Peer*>(widget->window()) : nullptr;
    auto* bar = top ? qobject_cast<QMenuBar*>(top->MenuBar()) : nullptr;
    if (!bar || !bar->isEnabled() || !bar->isVisible()) {
        return nullptr;
    }
    for (QAction* action : bar->actions()) {
        if (!action->isSeparator() && action->isVisible() && action->isEnabled() &&
            IsAccel(key, FromQString(action->text()))) {
            if (barOut) {
                *barOut = bar;
            }
            return action;
        }
    }
    return nullptr;
}

} // namespace

bool MenuBarHasMnemonic(WinControl* control, char key) {
    return control && control->HandleAllocated() && MenuBarEntryOf(PeerOf(control->Handle()), key, nullptr);
}

bool Peer::OpenMenuByMnemonic(char key) {
    QMenuBar* bar = nullptr;
    QAction* action = MenuBarEntryOf(this, key, &bar);
    if (!action) {
        return false;
    }
    // An entry with a menu opens it; one without is chosen.
    if (action->menu()) {
        bar->setActiveAction(action);
    } else {
        action->trigger();
    }
    return true;
}

void Peer::KeyRelease(QKeyEvent* event) {
    if (event->isAutoRepeat()) {
        return;
    }
    syncModifiers(event->modifiers());
    const uint16_t vk = VirtualKeyOf(*event);
    if (vk == 0) {
        return;
    }
    SetKeyState(vk, false);
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0 || vk == VK_MENU;
    const intptr_t lParam = 1 | KF_REPEAT_BIT | (intptr_t{1} << 31) | (alt ? KF_ALTDOWN_BIT : 0);
    Send(alt || vk == VK_F10 ? WM_SYSKEYUP : WM_KEYUP, vk, lParam);
}

bool Peer::ToCapture(QMouseEvent* event) {
    const WindowHandle capture = GetCapture();
    Peer* target = capture && capture != handle_ ? PeerOf(capture) : nullptr;
    if (!target) {
        return false;
    }
    const QPointF local = target->mapFromGlobal(event->globalPosition());
    QMouseEvent redirected(event->type(), local, event->globalPosition(), event->button(), event->buttons(),
                           event->modifiers());
    QApplication::sendEvent(target, &redirected);
    return true;
}

void Peer::MouseButton(QMouseEvent* event) {
    if (ToCapture(event)) {
        return;
    }
    ButtonMessages messages{};
    if (!buttonMessages(event->button(), messages)) {
        event->ignore();
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    const bool press = event->type() != QEvent::MouseButtonRelease;
    if (press && !SetCursorFor(global, messages.down)) {
        return;
    }
    if (Send(WM_NCHITTEST, 0, MakeLParam(global.x(), global.y())) == HTTRANSPARENT) {
        // Input on a see-through part goes to the window underneath (the parent).
        event->ignore();
        return;
    }
    event->accept();
    if (!Alive()) {
        return;
    }
    syncModifiers(event->modifiers());
    SetKeyState(buttonKey(event->button()), press);
    const QPoint pos = event->position().toPoint();
    const Point origin = ClientOffset();
    const intptr_t lParam = MakeLParam(pos.x() - origin.X, pos.y() - origin.Y);
    const uintptr_t keys = keyFlags(event->buttons(), event->modifiers());
    if (!press) {
        Send(messages.up, keys, lParam);
        return;
    }
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick && (classStyle_ & CS_DBLCLKS);
    if (GetFocus() != handle_) {
        const WindowHandle top = HandleOfWidget(window());
        const intptr_t answer = Send(WM_MOUSEACTIVATE, top, MakeLParam(HTCLIENT, static_cast<int>(messages.down)));
        if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT || !Alive()) {
            return;
        }
    }
    Send(doubleClick ? messages.doubleClick : messages.down, keys, lParam);
}

void Peer::MouseMove(QMouseEvent* event) {
    // The pointer's place is known to everyone who asks, also while a window holds the mouse; the cursor's
    // shape stays as it was when the window took the mouse.
    if (GetCapture() != 0) {
        const QPoint global = event->globalPosition().toPoint();
        NoteCursorPos(CursorWindow(), {global.x(), global.y()});
    }
    if (ToCapture(event) || (GetCapture() == 0 && !SetCursorFor(event->globalPosition().toPoint(), WM_MOUSEMOVE))) {
        return;
    }
    syncModifiers(event->modifiers());
    const QPoint pos = event->position().toPoint();
    const Point origin = ClientOffset();
    Send(WM_MOUSEMOVE, keyFlags(event->buttons(), event->modifiers()),
         MakeLParam(pos.x() - origin.X, pos.y() - origin.Y));
}

bool Peer::SetCursorFor(QPoint global, uint32_t mouseMessage) {
    NoteCursorPos(handle_, {global.x(), global.y()});
    const intptr_t hit = Send(WM_NCHITTEST, 0, MakeLParam(global.x(), global.y()));
    if (!Alive()) {
        return false;
    }
    Send(WM_SETCURSOR, handle_, MakeLParam(static_cast<int>(hit), static_cast<int>(mouseMessage)));
    return Alive();
}

void Peer::Wheel(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        return;
    }
    syncModifiers(event->modifiers());
    const WindowHandle focus = GetFocus();
    const QPoint global = event->globalPosition().toPoint();
    SendMessage(focus ? focus : handle_, WM_MOUSEWHEEL,
                MakeWParam(static_cast<int>(keyFlags(event->buttons(), event->modifiers())), delta),
                MakeLParam(global.x(), global.y()));
}

void Peer::DrawFrame() {
    if (bars_[SB_HORZ].shown && bars_[SB_VERT].shown) {
        // The square where the two bars meet.
        PainterCanvas canvas(&picture_);
        const Rect client = ClientArea();
        canvas.GetBrush().SetColor(clBtnFace);
        canvas.FillRect({client.Right, client.Bottom, width() - border_, height() - border_});
    }
    if (border_ == 0) {
        return;
    }
    PainterCanvas canvas(&picture_);
    Rect r{0, 0, picture_.Width(), picture_.Height()};
    if (style_ & WS_BORDER) {
        canvas.GetBrush().SetColor(clWindowFrame);
        canvas.FrameRect(r);
        r = r.Inflated(-1, -1);
    }
    if (exStyle_ & WS_EX_CLIENTEDGE) {
        Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
        Frame3D(canvas, r, cl3DDkShadow, cl3DLight, 1);
    }
}

void Peer::PaintInvalid() {
    Picture();
    if (invalid_.isEmpty() || !Alive()) {
        return;
    }
    DepthGuard guard;
    painting_ = true;
    DrawFrame();
    const QRect dirty = invalid_.boundingRect();
    invalid_ = QRegion();
    const Rect client = ClientArea();
    const Rect clip = client.Intersect({dirty.left(), dirty.top(), dirty.right() + 1, dirty.bottom() + 1});
    PainterCanvas* canvas = control_->WindowCanvas();
    if (!canvas) {
        canvas = &ownCanvas_;
    }
    canvas->SetTarget(&picture_, ClientOffset(), &clip);
    WinControl* control = control_;
    try {
        control->Perform(WM_ERASEBKGND, CanvasParam(canvas), 0);
        // Erasing may have freed the control, and its canvas with it.
        if (Alive()) {
            control->Perform(WM_PAINT, CanvasParam(canvas), 0);
        }
    } catch (...) {
        HandleException(control);
    }
    if (Alive()) {
        canvas->SetTarget(&picture_, ClientOffset(), &client);
    }
    painting_ = false;
}

void Peer::paintEvent(QPaintEvent* event) {
    PaintInvalid();
    QPainter painter(this);
    painter.drawImage(event->rect(), BitmapAccess::Image(picture_), event->rect());
    // The caret lies over the picture on screen only.
    PaintCaret(*this, painter, event->rect());
}

} // namespace kx::fw::qt

namespace kx::fw::qt {

void Peer::InvalidateClient(const Rect& r) {
    const Point origin = ClientOffset();
    const Rect area = r.Offset(origin.X, origin.Y).Intersect(ClientArea());
    if (!area.IsEmpty()) {
        invalid_ += QRect(area.Left, area.Top, area.Width(), area.Height());
        update(QRect(area.Left, area.Top, area.Width(), area.Height()));
    }
}

Rect Peer::ClientArea() const {
    const int right = width() - border_ - (bars_[SB_VERT].shown ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    const int bottom = height() - border_ - (bars_[SB_HORZ].shown ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    const Point origin = ClientOffset();
    return {origin.X, origin.Y, std::max(origin.X, right), std::max(origin.Y, bottom)};
}

void Peer::SetMenuBar(QWidget* bar, int height) {
    if (menuBar_ && menuBar_ != bar) {
        // The old bar may be handling the event that brought the change: it goes once that is done.
        QWidget* old = menuBar_;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    menuBar_ = bar;
    const int band = bar ? std::max(0, height) : 0;
    const bool moved = band != menuBand_;
    menuBand_ = band;
    if (bar) {
        bar->setParent(this);
        PlaceMenuBar();
        bar->show();
    }
    if (moved && Alive()) {
        // The client area moved down or up: the child windows keep their client coordinates.
        control_->ClientOffsetChanged();
        if (Alive()) {
            ClientAreaChanged();
        }
    }
}

void Peer::PlaceMenuBar() {
    if (menuBar_) {
        menuBar_->setGeometry(border_, border_, std::max(0, width() - 2 * border_), menuBand_);
    }
}

void Peer::LayoutScrollBars() {
    // The bar widgets are made when first shown; most windows never have one.
    for (int bar : {SB_HORZ, SB_VERT}) {
        if (bars_[bar].shown && !bars_[bar].widget) {
            bars_[bar].widget = new PeerScrollBar(*this, bar);
            SyncScrollBar(bar);
        }
    }
    const Rect client = ClientArea();
    Bar& vert = bars_[SB_VERT];
    Bar& horz = bars_[SB_HORZ];
    if (vert.widget) {
        vert.widget->setGeometry(client.Right, client.Top, GetSystemMetrics(SM_CXVSCROLL), client.Height());
        vert.widget->setVisible(vert.shown);
    }
    if (horz.widget) {
        horz.widget->setGeometry(client.Left, client.Bottom, client.Width(), GetSystemMetrics(SM_CYHSCROLL));
        horz.widget->setVisible(horz.shown);
    }
}

void Peer::SyncScrollBar(int bar) {
    Bar& b = bars_[bar];
    if (!b.widget) {
        return;
    }
    const SliderRange range = SliderRangeOf(b.model);
    const QSignalBlocker blocker(b.widget);
    b.widget->setEnabled(b.enabled && Scrollable(b.model));
    b.widget->setPageStep(range.PageStep);
    if (b.widget->isSliderDown()) {
        // The thumb stays under the mouse while it is dragged.
        const int track = b.widget->sliderPosition();
        b.widget->setRange(range.Minimum, range.Maximum);
        b.widget->setSliderPosition(std::clamp(track, range.Minimum, range.Maximum));
        return;
    }
    b.widget->setRange(range.Minimum, range.Maximum);
    b.widget->setValue(range.Value);
    b.widget->setSliderPosition(range.Value);
}

void Peer::ClientAreaChanged() {
    LayoutScrollBars();
    InvalidateAll();
    if (Alive()) {
        control_->NonClientChanged();
    }
}

int Peer::SetScrollInfo(int bar, const ScrollInfo& info) {
    Bar& b = bars_[bar];
    b.model = ApplyScrollInfo(b.model, info);
    bool shown = b.shown;
    if (info.Mask & (SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL)) {
        if (Scrollable(b.model)) {
            shown = true;
            b.enabled = true;
        } else if (info.Mask & SIF_DISABLENOSCROLL) {
            b.enabled = false;
        } else {
            shown = false;
        }
    }
    const int pos = b.model.Pos;
    if (shown != b.shown) {
        b.shown = shown;
        // The window hears of its new size, and may go meanwhile.
        QPointer<Peer> self(this);
        ClientAreaChanged();
        if (!self) {
            return pos;
        }
    }
    SyncScrollBar(bar);
    return pos;
}

void Peer::ShowScrollBar(int bar, bool show) {
    if (bars_[bar].shown != show) {
        bars_[bar].shown = show;
        ClientAreaChanged();
    }
}

ScrollBarState Peer::ScrollState(int bar) const {
    const Bar& b = bars_[bar];
    ScrollBarState state;
    state.Visible = b.shown && b.widget && !b.widget->isHidden();
    if (!b.widget) {
        return state;
    }
    state.Enabled = b.widget->isEnabled();
    state.Slider = {b.widget->minimum(), b.widget->maximum(), b.widget->pageStep(), b.widget->value()};
    state.Tracking = b.tracking;
    state.TrackPos = TrackPos(bar);
    const QRect g = b.widget->geometry();
    state.Bounds = {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
    return state;
}

void Peer::SetTracking(int bar, bool tracking, int pos) {
    bars_[bar].tracking = tracking;
    bars_[bar].trackPos = pos;
}

void Peer::ScrollInput(int bar, int code, int pos) {
    if (!Alive()) {
        return;
    }
    Send(bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MakeWParam(code, pos), 0);
}

void Peer::SlidePicture(int dx, int dy, const Rect& scroll, const Rect& clip, Rect* uncovered, bool invalidate) {
    Picture();
    const Rect client = ClientArea();
    const Point origin = ClientOffset();
    const Rect area = scroll.Offset(origin.X, origin.Y).Intersect(clip.Offset(origin.X, origin.Y)).Intersect(client);
    if (uncovered) {
        *uncovered = {};
    }
    if (area.IsEmpty()) {
        return;
    }
    const QRect qarea(area.Left, area.Top, area.Width(), area.Height());
    const Rect source = area.Offset(-dx, -dy).Intersect(area);
    QImage& image = BitmapAccess::Image(picture_);
    if (!source.IsEmpty()) {
        const QImage moved = image.copy(source.Left, source.Top, source.Width(), source.Height());
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(source.Left + dx, source.Top + dy, moved);
    }
    // Parts waiting to be painted move with the picture.
    const QRegion pending = invalid_.intersected(qarea);
    invalid_ = invalid_.subtracted(qarea).united(pending.translated(dx, dy).intersected(qarea));
    const Rect landed = source.Offset(dx, dy);
    QRegion open = QRegion(qarea).subtracted(QRegion(landed.Left, landed.Top, landed.Width(), landed.Height()));
    if (source.IsEmpty()) {
        open = QRegion(qarea);
    }
    if (uncovered && !open.isEmpty()) {
        const QRect b = open.boundingRect();
        *uncovered = Rect{b.left(), b.top(), b.right() + 1, b.bottom() + 1}.Offset(-origin.X, -origin.Y);
    }
    if (invalidate) {
        invalid_ += open;
    }
    update(qarea);
}

} // namespace kx::fw::qt
