#include "framework/Caret.h"

#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/CaretOverlay.h"
#include "framework/qt/Peer.h"

#include <QImage>
#include <atomic>
#include <climits>
#include <utility>

namespace kx::fw {

namespace {

// The blink timer's id on the caret's hidden window.
constexpr uintptr_t kBlinkTimer = 1;

std::atomic<uint32_t> blinkTime{DefaultCaretBlinkTime};
std::atomic<bool> blinkingStopped{false};

struct CaretState {
    WindowHandle owner = 0;
    int width = 0;
    int height = 0;
    bool grey = false;
    // The shape of a bitmap caret (RGB32); null for a plain one.
    QImage shape;
    Point position;
    int hideCount = 0;
    uint32_t phaseStart = 0;
    // The hidden window whose timer redraws the caret when its blink phase turns.
    WindowHandle timerWindow = 0;
};

thread_local CaretState caret;

// A rectangle with 64-bit edges, so that a position near the integer limit cannot overflow.
struct WideRect {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
    bool Empty() const { return right <= left || bottom <= top; }
    WideRect Intersect(const WideRect& other) const {
        return {std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
    }
};

WideRect clientCaretRect() {
    return {caret.position.X, caret.position.Y, int64_t{caret.position.X} + caret.width,
            int64_t{caret.position.Y} + caret.height};
}

int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

bool ownerAlive() {
    return caret.owner != 0 && IsWindow(caret.owner);
}

bool visiblePhase() {
    const uint32_t blink = blinkTime.load();
    if (blinkingStopped.load() || blink == CaretNoBlink) {
        return true;
    }
    return (GetTickCount() - caret.phaseStart) / blink % 2 == 0;
}

bool drawn() {
    return ownerAlive() && caret.hideCount == 0 && visiblePhase();
}

// The part of the window that the caret covers, in window coordinates; empty when none of it is inside the
// client area.
QRect windowArea(qt::Peer& peer) {
    const Rect client = peer.ClientArea();
    const Point offset = peer.ClientOffset();
    WideRect r = clientCaretRect();
    r = WideRect{r.left + offset.X, r.top + offset.Y, r.right + offset.X, r.bottom + offset.Y}.Intersect(
        {client.Left, client.Top, client.Right, client.Bottom});
    if (r.Empty()) {
        return {};
    }
    return QRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right - r.left),
                 static_cast<int>(r.bottom - r.top));
}

// Has the screen redrawn where the caret lies (from the window's picture, with the overlay as it is now).
void redrawCaretArea() {
    if (!ownerAlive()) {
        return;
    }
    if (qt::Peer* peer = qt::PeerOf(caret.owner)) {
        const QRect area = windowArea(*peer);
        if (!area.isEmpty()) {
            peer->update(area);
        }
    }
}

// Runs the blink timer to the next turn of the phase while the caret is shown and blinks; stops it
// otherwise.
void scheduleBlink() {
    if (!caret.timerWindow) {
        return;
    }
    const uint32_t blink = blinkTime.load();
    if (!ownerAlive() || caret.hideCount != 0 || blink == CaretNoBlink || blinkingStopped.load()) {
        KillTimer(caret.timerWindow, kBlinkTimer);
        return;
    }
    const uint32_t intoPhase = (GetTickCount() - caret.phaseStart) % blink;
    // One millisecond past the turn, so that the redraw finds the new phase.
    SetTimer(caret.timerWindow, kBlinkTimer, blink - intoPhase + 1);
}

// The caret starts a visible phase now (it was created, shown or moved, or the blink time changed).
void restartBlink() {
    caret.phaseStart = GetTickCount();
    scheduleBlink();
}

void blinkTimerProcedure(Message& message) {
    if (message.Msg == WM_TIMER && message.WParam == kBlinkTimer) {
        redrawCaretArea();
        scheduleBlink();
    }
}

bool ownedBy(WindowHandle window) {
    if (!ownerAlive()) {
        if (caret.owner) {
            DestroyCaret();
        }
        return false;
    }
    return window == 0 || window == caret.owner;
}

} // namespace

bool CreateCaret(WindowHandle window, const Bitmap* bitmap, int width, int height, bool grey) {
    if (!FindControl(window) || !qt::PeerOf(window) || (bitmap && bitmap->Empty())) {
        return false;
    }
    DestroyCaret();
    caret.owner = window;
    caret.grey = bitmap == nullptr && grey;
    if (bitmap) {
        caret.shape = BitmapAccess::Image(*bitmap).convertToFormat(QImage::Format_RGB32);
        caret.width = bitmap->Width();
        caret.height = bitmap->Height();
    } else {
        caret.shape = QImage();
        caret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
        caret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    }
    caret.position = {};
    caret.hideCount = 1;
    caret.phaseStart = GetTickCount();
    caret.timerWindow = AllocateHWnd(blinkTimerProcedure);
    return true;
}

bool DestroyCaret() {
    if (!caret.owner) {
        return false;
    }
    redrawCaretArea();
    if (caret.timerWindow) {
        DeallocateHWnd(caret.timerWindow);
    }
    caret = CaretState{};
    return true;
}

bool ShowCaret(WindowHandle window) {
    if (!ownedBy(window)) {
        return false;
    }
    if (caret.hideCount > 0 && --caret.hideCount == 0) {
        restartBlink();
        redrawCaretArea();
    }
    return true;
}

bool HideCaret(WindowHandle window) {
    if (!ownedBy(window)) {
        return false;
    }
    if (caret.hideCount++ == 0) {
        scheduleBlink();
        redrawCaretArea();
    }
    return true;
}

bool SetCaretPos(int x, int y) {
    if (!ownedBy(0)) {
        return false;
    }
    redrawCaretArea();
    caret.position = {x, y};
    restartBlink();
    redrawCaretArea();
    return true;
}

bool GetCaretPos(Point& position) {
    if (!ownedBy(0)) {
        return false;
    }
    position = caret.position;
    return true;
}

bool SetCaretBlinkTime(uint32_t milliseconds) {
    if (milliseconds == 0) {
        return false;
    }
    blinkTime.store(milliseconds);
    if (ownedBy(0)) {
        restartBlink();
        redrawCaretArea();
    }
    return true;
}

uint32_t GetCaretBlinkTime() {
    return blinkTime.load();
}

WindowHandle CaretOwner() {
    return ownedBy(0) ? caret.owner : 0;
}

Rect CaretRect() {
    if (!ownedBy(0)) {
        return {};
    }
    const WideRect r = clientCaretRect();
    return {clampToInt(r.left), clampToInt(r.top), clampToInt(r.right), clampToInt(r.bottom)};
}

bool CaretShown() {
    return ownedBy(0) && caret.hideCount == 0;
}

bool CaretVisiblePhase() {
    return ownedBy(0) && visiblePhase();
}

bool CaretDrawn() {
    return ownedBy(0) && drawn();
}

bool SetCaretBlinkingStopped(bool stopped) {
    const bool previous = blinkingStopped.exchange(stopped);
    if (ownedBy(0)) {
        if (!stopped) {
            caret.phaseStart = GetTickCount();
        }
        scheduleBlink();
        redrawCaretArea();
    }
    return previous;
}

namespace qt {

void PaintCaret(Peer& peer, QPainter& painter, const QRect& area) {
    if (caret.owner != peer.Handle() || !drawn()) {
        return;
    }
    const QRect target = windowArea(peer).intersected(area);
    if (target.isEmpty()) {
        return;
    }
    QImage pixels = BitmapAccess::Image(peer.Picture()).copy(target).convertToFormat(QImage::Format_RGB32);
    const Point offset = peer.ClientOffset();
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
        // Client coordinates of the row, and the row within the caret.
        const int clientY = target.top() + y - offset.Y;
        const int64_t shapeY = int64_t{clientY} - caret.position.Y;
        for (int x = 0; x < pixels.width(); ++x) {
            const int clientX = target.left() + x - offset.X;
            uint32_t flip = 0x00FFFFFF;
            if (!caret.shape.isNull()) {
                const int64_t shapeX = int64_t{clientX} - caret.position.X;
                flip = caret.shape.pixel(static_cast<int>(shapeX), static_cast<int>(shapeY)) & 0x00FFFFFF;
            } else if (caret.grey && ((clientX + clientY) & 1) != 0) {
                flip = 0;
            }
            line[x] ^= flip;
        }
    }
    painter.drawImage(target.topLeft(), pixels);
}

void CaretWindowDestroyed(WindowHandle window) {
    if (caret.owner == window) {
        DestroyCaret();
    }
}

} // namespace qt

} // namespace kx::fw
