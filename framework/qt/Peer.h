#pragma once

// Framework-internal: the Qt widget behind a windowed control. It turns Qt's input, focus and paint events
// into the control's messages and keeps the window's picture, into which the control paints (during
// WM_PAINT or through its canvas at any time) and which is shown on screen.
#include "framework/Bitmap.h"
#include "framework/PainterCanvas.h"
#include "framework/ScrollBars.h"
#include "framework/WinControl.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace kx::fw::qt {

class PeerScrollBar;

class Peer : public QWidget {
public:
    Peer(WinControl& control, WindowHandle handle, QWidget* parent, const CreateParamsRec& params);
    ~Peer() override;

    WindowHandle Handle() const { return handle_; }
    WinControl* Control() const { return control_; }
    // The control is going: no further messages.
    void Detach() { control_ = nullptr; }

    int Border() const { return border_; }
    // Where the client area starts in window coordinates: inside the border and below the menu bar.
    Point ClientOffset() const { return {border_, border_ + menuBand_}; }
    // A form's menu bar: a widget laid across the top of the window, above the client area (null: none). The
    // window takes over the bar and frees the one it showed before; the bar is Height pixels high.
    void SetMenuBar(QWidget* bar, int height);
    QWidget* MenuBar() const { return menuBar_; }
    // False for a top-level window made with WS_EX_NOACTIVATE: showing it leaves the active window as it is.
    bool Activates() const { return (exStyle_ & WS_EX_NOACTIVATE) == 0; }
    // The client area in window coordinates: inside the border, left of and above the shown scroll bars.
    Rect ClientArea() const;

    // The window's scroll bars (SB_HORZ, SB_VERT): their kept state, the calls that change it, and what the
    // bars show.
    const ScrollBarModel& ScrollModel(int bar) const { return bars_[bar].model; }
    int SetScrollInfo(int bar, const ScrollInfo& info);
    void ShowScrollBar(int bar, bool show);
    bool ScrollBarShown(int bar) const { return bars_[bar].shown; }
    int TrackPos(int bar) const { return bars_[bar].tracking ? bars_[bar].trackPos : bars_[bar].model.Pos; }
    ScrollBarState ScrollState(int bar) const;
    // Input on a bar: sends the scroll message; called by the bar widgets.
    void ScrollInput(int bar, int code, int pos);
    void SetTracking(int bar, bool tracking, int pos);
    // Brings a bar widget in line with the kept state (not its thumb while it is being dragged).
    void SyncScrollBar(int bar);

    // Slides the picture (see ScrollWindowEx); rectangles in client coordinates.
    void SlidePicture(int dx, int dy, const Rect& scroll, const Rect& clip, Rect* uncovered, bool invalidate);
    Bitmap& Picture();
    bool Painting() const { return painting_; }
    // Marks the whole window for repainting.
    void InvalidateAll();
    // Marks a rectangle of the client area (client coordinates) for repainting.
    void InvalidateClient(const Rect& r);
    // Shows what was drawn into the picture outside painting.
    void ShowChanges() { update(); }

    // A form's top-level window: its window kind and hints (a shown window shows again with the new ones) and
    // whether it keeps a fixed size.
    void SetFormFlags(Qt::WindowFlags flags, bool fixedSize);
    // A fixed-size window has its size as both its least and its greatest size. The program drops these limits
    // before it sizes or maximises the window (LooseSize) and sets them again afterwards (HoldSize); a
    // maximised or minimised window has none.
    void LooseSize();
    void HoldSize();

    // How deep the program is inside peer event handling (a window destroyed meanwhile is freed later).
    static int EventDepth();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    void KeyPress(QKeyEvent* event);
    void KeyRelease(QKeyEvent* event);
    // Alt+Key on a form with a menu bar: the bar's entry with that mnemonic opens its menu, or is chosen when
    // it has none. False when no entry has it.
    bool OpenMenuByMnemonic(char key);
    void MouseButton(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    // Notes the pointer's place and asks the control, by hit test and WM_SETCURSOR, to set the cursor
    // before the mouse message; false when the control went meanwhile.
    bool SetCursorFor(QPoint global, uint32_t mouseMessage);
    // Hands mouse input to the window holding the capture, when that is another one.
    bool ToCapture(QMouseEvent* event);
    void Wheel(QWheelEvent* event);
    void PaintInvalid();
    void DrawFrame();
    void LayoutScrollBars();
    void PlaceMenuBar();
    // The client area changed size: tell the control.
    void ClientAreaChanged();
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool Alive() const;

    WinControl* control_;
    WindowHandle handle_;
    int border_ = 0;
    int menuBand_ = 0;
    QPointer<QWidget> menuBar_;
    uint32_t style_ = 0;
    uint32_t exStyle_ = 0;
    uint32_t classStyle_ = 0;
    bool fixedSize_ = false;
    bool sizeHeld_ = false;
    Bitmap picture_;
    QRegion invalid_;
    bool painting_ = false;
    PainterCanvas ownCanvas_;
    struct Bar {
        ScrollBarModel model;
        bool shown = false;
        bool enabled = true;
        bool tracking = false;
        int trackPos = 0;
        PeerScrollBar* widget = nullptr;
    };
    Bar bars_[2];
};

// The window table's side for the framework: registration of control windows and lookups.
WindowHandle RegisterControlWindow(WinControl* control);
void UnregisterWindow(WindowHandle handle);
void AttachPeer(WindowHandle handle, Peer* peer);
Peer* PeerOf(WindowHandle handle);
WindowHandle HandleOfWidget(const QWidget* widget);
// Detaches a peer from its control and deletes it now, or, when the program is inside peer event handling,
// hides it and keeps it until no peer event is on the stack any more.
void DisposePeer(Peer* peer);
// Deletes the peers kept that way, unless the program is (still) inside peer event handling.
void FreeRetiredPeers();
// Hides a widget that holds windows (a frame around a form's window) and deletes it now, or, when the program
// is inside peer event handling, with the retired peers.
void RetireWidget(QWidget* widget);
// Marks a stretch of event handling outside a peer (in a widget that holds peers) as peer event handling, so
// that windows freed meanwhile are kept until it is done.
class PeerEventScope {
public:
    PeerEventScope();
    ~PeerEventScope();
    PeerEventScope(const PeerEventScope&) = delete;
    PeerEventScope& operator=(const PeerEventScope&) = delete;
};
// The emulated border of a window with these styles.
int BorderOf(uint32_t style, uint32_t exStyle);

} // namespace kx::fw::qt
