#pragma once

#include "framework/Control.h"

#include <memory>
#include <vector>

// Windowed controls: controls with a window of their own (a handle in the window table and a Qt widget
// that turns input into messages), child controls, the keyboard focus and a tab order. The client area
// lies inside an emulated border: WS_BORDER draws one pixel, WS_EX_CLIENTEDGE a two-pixel sunken edge; the
// scroll bars of WS_VSCROLL and WS_HSCROLL take the right and bottom strips inside it (ScrollBars.h).
//
// A control whose CreateParams carry WS_POPUP gets a frameless top-level window. With a parent it stays in
// the parent's control list (it is freed with it, hears its notices and keeps its place in the tab order),
// but its window is owned by the parent's top-level window and stays above it, its Left and Top are screen
// coordinates, it is shown without taking the activation from the window that has it, and the parent
// leaves it out of alignment, painting and hit tests.
namespace kx::fw {

namespace qt {
class Peer;
}

struct CreateParamsRec {
    std::string Caption;
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    WindowHandle WndParent = 0;
    uint32_t WindowClassStyle = 0;
};

using KeyEvent = std::function<void(Object* sender, uint16_t& key, ShiftState shift)>;
using KeyPressEvent = std::function<void(Object* sender, char& key)>;

class WinControl : public Control {
public:
    explicit WinControl(Component* owner);
    ~WinControl() override;

    // The window, made (with its parents' windows) when there is none yet.
    WindowHandle Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    void HandleNeeded();
    // Destroys the window and makes a new one (with a new handle) when the control is showing.
    void RecreateWnd();
    // Destroys the windows of this control and its children.
    void DestroyHandle();

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    Control* Controls(int index) const;
    void InsertControl(Control* control);
    void RemoveControl(Control* control);
    bool ContainsControl(const Control* control) const;
    // The visible child control (the topmost) at a client point, or null.
    Control* ControlAtPos(Point p, bool allowDisabled) const;
    // Sends the message to each child until one answers non-zero.
    void Broadcast(Message& message);
    // Broadcast leaving out Except and the controls inside it, also where the message passes on through
    // the children's own broadcasts (a control that has heard it already does not hear it again).
    void BroadcastExcept(Message& message, const Control* except);

    bool Focused() const;
    // The control and its parents are visible and enabled.
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
    int TabOrder() const;
    void SetTabOrder(int order);
    // The windowed controls inside this one in tab order, depth first.
    void GetTabOrderList(std::vector<WinControl*>& list) const;
    WinControl* FindNextControl(WinControl* current, bool goForward, bool checkTabStop, bool checkParent) const;
    void SelectNext(WinControl* current, bool goForward, bool checkTabStop);

    // The control and all its parents are visible.
    bool Showing() const;
    // The window is a frameless top-level popup (its CreateParams carry WS_POPUP), even when the control has
    // a parent: its Left and Top are screen coordinates, and the parent neither lays it out nor paints it.
    bool IsPopup() const;

    Rect ClientRect() const override;
    Point ClientOrigin() const override;
    // Pixels of emulated border on each side of the client area.
    int BorderThickness();
    // Where the client area starts in the window: inside the border and, on a form, below its menu bar.
    Point ClientOffset() const;

    // Erases and paints the window's own content, without its child controls, into Canvas.
    void PaintBackground(Canvas& canvas);

    void Invalidate() override;
    // Marks a rectangle of the client area for repainting.
    void InvalidateRect(const Rect& r);
    void Update() override;
    void WndProc(Message& message) override;
    void DefaultHandler(Message& message) override;

    KeyEvent OnKeyDown;
    KeyEvent OnKeyUp;
    KeyPressEvent OnKeyPress;
    NotifyEvent OnEnter;
    NotifyEvent OnExit;

protected:
    virtual void CreateParams(CreateParamsRec& params);
    virtual void CreateWnd();
    virtual void DestroyWnd();
    virtual void KeyDown(uint16_t& key, ShiftState shift);
    virtual void KeyUp(uint16_t& key, ShiftState shift);
    virtual void KeyPress(char& key);
    virtual void DoEnter();
    virtual void DoExit();
    // Paints the window's own content into Canvas; the base paints nothing.
    virtual void PaintWindow(Canvas& canvas);
    // Paints the visible graphic children into Canvas (from First on, all when null).
    void PaintControls(Canvas& canvas, Control* first);
    // The canvas the window paints with (kept between paints); null for windows without one.
    virtual PainterCanvas* WindowCanvas() { return nullptr; }
    void BoundsChanged(bool sizeChanged) override;
    // Pixels between the border's top and the client area (a form's menu bar); the base has none.
    virtual int NonClientTop() const { return 0; }
    // The Qt widget of the window (null when there is none), for a descendant that shapes its own window.
    qt::Peer* PeerWidget() const { return peer_; }
    // A child control came, went, moved, changed size or was shown or hidden (after the change); the base
    // does nothing. Not called while this control is being freed.
    virtual void ChildPlacementChanged() {}

private:
    friend class qt::Peer;
    friend class Control;
    friend class GraphicControl;
    friend class CustomControl;

    void UpdateShowing();
    // Shows or hides the popups among the control's descendants as the control's showing now asks.
    void UpdatePopupsShowing();
    // The scroll bars changed the client area: the window hears of its new size.
    void NonClientChanged();
    // The client area moved inside the window (a menu bar came or went): the child windows move with it and
    // the aligned children are laid out in its new size.
    void ClientOffsetChanged();
    void PaintHandler(Message& message);
    void EraseBackground(Message& message);
    void KeyMessage(Message& message);
    // The window canvas aimed at this window's picture (client area) for drawing outside painting.
    void PrepareWindowCanvas(PainterCanvas& canvas, Point offset, const Rect& clip);
    bool PeerPainting() const;
    void PeerShowChanges();
    void RestackPeer(bool top);

    std::vector<Control*> controls_;
    std::vector<WinControl*> tabList_;
    WindowHandle handle_ = 0;
    qt::Peer* peer_ = nullptr;
    bool tabStop_ = false;
    // Whether the window that exists was made as a popup.
    bool popup_ = false;
};

// A windowed control that paints itself on its canvas.
class CustomControl : public WinControl {
public:
    explicit CustomControl(Component* owner);
    ~CustomControl() override;

    // While painting, the canvas of the paint; otherwise the window's canvas (making the window if needed).
    // Drawing outside painting goes into the window's picture and shows at once, without the control
    // painting. It stays part of the picture until the control repaints that area: a repaint removes it
    // there, and a change of size repaints the whole control. So exclusive-or drawing done twice at the
    // same place with no repaint in between (a sizing line drawn, then drawn again to remove it) leaves
    // the picture as it was; a caller whose control repainted or changed size meanwhile draws it afresh.
    Canvas& GetCanvas();

protected:
    virtual void Paint();
    void PaintWindow(Canvas& canvas) override;
    // Runs Draw with GetCanvas answering Canvas: drawing of the control's own parts done on another window's
    // canvas (a list the control shows in a window of its own).
    void DrawThrough(Canvas& canvas, const std::function<void()>& draw);
    PainterCanvas* WindowCanvas() override;

private:
    std::unique_ptr<PainterCanvas> canvas_;
    Canvas* paintCanvas_ = nullptr;
};

// The control is a windowed control whose window is a popup (WinControl::IsPopup).
bool IsPopupWindow(const Control* control);

} // namespace kx::fw
