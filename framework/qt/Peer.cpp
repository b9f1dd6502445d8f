#include "framework/qt/Peer.h"

#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Text.h"
#include "framework/Windows.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/KeyTranslation.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <utility>
#include <vector>

namespace kx::fw::qt {

namespace {

int eventDepth = 0;
// The window that lost the focus last, handed to the next window that gains it.
WindowHandle lastFocusLost = 0;
// Peers whose control went while the program was inside peer event handling, waiting to be freed. Guarded
// pointers: a retired peer stays its parent's child (Qt still paints and flushes through that chain), so
// freeing the parent first frees it too.
std::vector<QPointer<Peer>> retiredPeers;
bool freeingQueued = false;

// Retired peers are freed from the event queue, not at once when the last handler returns: Qt may still
// use the widget in the frames that delivered the event (the repaint of its siblings after a paint event,
// the propagation of an ignored mouse event).
void queueFreeing() {
    if (freeingQueued || retiredPeers.empty()) {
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
}

Peer::Peer(WinControl& control, WindowHandle handle, QWidget* parent, const CreateParamsRec& params)
    : QWidget(parent, parent                      ? Qt::Widget
                      : (params.Style & WS_POPUP) ? Qt::WindowFlags(Qt::Tool | Qt::FramelessWindowHint)
                                                  : Qt::WindowFlags(Qt::Window)),
      control_(&control), handle_(handle), style_(params.Style), exStyle_(params.ExStyle),
      classStyle_(params.WindowClassStyle) {
    border_ = BorderOf(style_, exStyle_);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    if (!parent) {
        setWindowTitle(ToQString(params.Caption));
    }
    AttachPeer(handle_, this);
}

Peer::~Peer() = default;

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
    const intptr_t lParam = MakeLParam(pos.x() - border_, pos.y() - border_);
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
    // While a window holds the mouse the cursor stays as it was when it took it.
    if (ToCapture(event) || (GetCapture() == 0 && !SetCursorFor(event->globalPosition().toPoint(), WM_MOUSEMOVE))) {
        return;
    }
    syncModifiers(event->modifiers());
    const QPoint pos = event->position().toPoint();
    Send(WM_MOUSEMOVE, keyFlags(event->buttons(), event->modifiers()),
         MakeLParam(pos.x() - border_, pos.y() - border_));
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
    const Rect client{border_, border_, std::max(border_, width() - border_), std::max(border_, height() - border_)};
    const Rect clip = client.Intersect({dirty.left(), dirty.top(), dirty.right() + 1, dirty.bottom() + 1});
    PainterCanvas* canvas = control_->WindowCanvas();
    if (!canvas) {
        canvas = &ownCanvas_;
    }
    canvas->SetTarget(&picture_, {border_, border_}, &clip);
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
        canvas->SetTarget(&picture_, {border_, border_}, &client);
    }
    painting_ = false;
}

void Peer::paintEvent(QPaintEvent* event) {
    PaintInvalid();
    QPainter painter(this);
    painter.drawImage(event->rect(), BitmapAccess::Image(picture_), event->rect());
}

} // namespace kx::fw::qt
