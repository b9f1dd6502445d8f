#pragma once

#include "framework/Canvas.h"
#include "framework/Component.h"
#include "framework/Cursors.h"
#include "framework/Font.h"
#include "framework/Messages.h"
#include "framework/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Controls: components with a place on a parent window, a size, visibility, an enabled state, a colour
// and a font (either their own or their parent's), a caption, and a window procedure that takes message
// records. A graphic control has no window of its own: its parent paints it and hands it the mouse
// messages that fall on it.
namespace kx::fw {

class Canvas;
class PainterCanvas;
class WinControl;
class Form;
class PopupMenu;

enum ControlStyleBits : uint32_t {
    csAcceptsControls = 0x01,
    csCaptureMouse = 0x02,
    csClickEvents = 0x04,
    csFramed = 0x08,
    csSetCaption = 0x10,
    csOpaque = 0x20,
    csDoubleClicks = 0x40
};

enum ControlStateBits : uint32_t { csLButtonDown = 0x01, csClicked = 0x02, csFocusing = 0x04, csCreating = 0x08 };

// Where a control keeps itself inside its parent's client area. Aligned controls are laid out by kind:
// first those along the top (from the top edge down, in the order of their tops), then the bottom
// (from the bottom edge up), the left, the right, and last the client ones, which fill what is left.
// Each keeps its own height (top, bottom) or width (left, right) and takes the rest from the area left;
// hidden controls take no room. While a parent is loading its layout waits for the end of loading.
enum class Align : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

using MouseEvent = std::function<void(Object* sender, MouseButton button, ShiftState shift, int x, int y)>;
using MouseMoveEvent = std::function<void(Object* sender, ShiftState shift, int x, int y)>;

// The canvas a paint or erase message carries in its WParam.
inline Canvas* CanvasOf(uintptr_t wParam) {
    return reinterpret_cast<Canvas*>(wParam);
}
inline uintptr_t CanvasParam(Canvas* canvas) {
    return reinterpret_cast<uintptr_t>(canvas);
}

// The shift state of the MK_ flags of a mouse message, with Alt from the key table.
ShiftState KeysToShiftState(uintptr_t keys);

class Control : public Component {
public:
    explicit Control(Component* owner);
    ~Control() override;

    void SetName(const std::string& name) override;

    WinControl* Parent() const { return parent_; }
    virtual void SetParent(WinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(int left, int top, int width, int height);
    Rect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    void SetBoundsRect(const Rect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
    // The client area in client coordinates: (0, 0) to its size.
    virtual Rect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    // The screen position of the client area's top-left corner.
    virtual Point ClientOrigin() const;
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    // Colour and font; ParentColor / ParentFont make the control follow its parent's, and setting the
    // control's own turns them off.
    fw::Color GetColor() const { return color_; }
    void SetColor(fw::Color color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool parentColor);
    Font& GetFont() { return *font_; }
    const Font& GetFont() const { return *font_; }
    void SetFont(const Font& font) { font_->Assign(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    // The 3-D look: controls that draw a frame draw it sunken and shaded when set, flat when not.
    // ParentCtl3D makes the control follow its parent's flag; setting the control's own turns it off.
    // A change reaches the control as CM_CTL3DCHANGED and, windowed, its children.
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool ctl3D);
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool parentCtl3D);

    // A change lays out the parent's aligned children again, as does any change of an aligned control's
    // bounds or visibility and any change of the size of a windowed control with aligned children.
    Align GetAlign() const { return align_; }
    void SetAlign(Align align);

    // The cursor shown over the control; crDefault leaves the choice to the parent (the arrow at the
    // outermost window). Over a windowed control with a graphic child under the pointer, the child's
    // cursor wins unless it is crDefault. A change shows at once when the pointer is over the control.
    Cursor GetCursor() const { return cursor_; }
    void SetCursor(Cursor cursor);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    // The menu a right click on the control shows (when its AutoPopup is set), or null. The control forgets a
    // menu that is freed.
    PopupMenu* GetPopupMenu() const { return popupMenu_; }
    void SetPopupMenu(PopupMenu* menu);

    uint32_t ControlStyle() const { return controlStyle_; }
    void SetControlStyle(uint32_t style) { controlStyle_ = style; }
    uint32_t ControlState() const { return controlState_; }
    void SetControlState(uint32_t state) { controlState_ = state; }

    bool MouseCapture() const;
    void SetMouseCapture(bool capture);

    // Runs the window procedure directly and returns the message's result.
    intptr_t Perform(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Handles a message; overrides handle theirs and pass the rest to the base.
    virtual void WndProc(Message& message);
    // What a message no handler took gets.
    virtual void DefaultHandler(Message& message);

    // Marks the control for repainting; Update paints what is marked now; Repaint does both.
    virtual void Invalidate();
    virtual void Update();
    void Repaint();

    // Runs the control's click handling, as a click on it would: for a child that passes its clicks to
    // the control it belongs to.
    void PerformClick() { Click(); }

    // Moves the control above or below its siblings.
    void BringToFront();
    void SendToBack();

    NotifyEvent OnClick;
    NotifyEvent OnDblClick;
    NotifyEvent OnResize;
    MouseEvent OnMouseDown;
    MouseEvent OnMouseUp;
    MouseMoveEvent OnMouseMove;

protected:
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseMove(ShiftState shift, int x, int y);
    virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    virtual void Resize();
    // Lays out the aligned children, which waited for the end of loading.
    void Loaded() override;
    // Forgets the popup menu when it is freed.
    void Notification(Component* component, Operation operation) override;
    // The bounds changed (after they are stored); windowed controls move their window.
    virtual void BoundsChanged(bool sizeChanged);

private:
    friend class WinControl;
    friend void AlignChildren(WinControl& parent);
    // Lays out the parent's aligned children when this control is aligned.
    void RealignParent();
    void MouseMessage(Message& message);
    // Shows the popup menu, when it is set to pop up by itself, at a point of the client area.
    void ShowPopupMenuAt(Point clientPoint);
    void CursorMessage(Message& message);
    void FontChanged();

    WinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    fw::Color color_ = clWindow;
    bool parentColor_ = true;
    std::unique_ptr<Font> font_;
    bool parentFont_ = true;
    bool updatingFont_ = false;
    bool ctl3D_ = true;
    bool parentCtl3D_ = true;
    std::string caption_;
    PopupMenu* popupMenu_ = nullptr;
    Cursor cursor_ = crDefault;
    Align align_ = Align::alNone;
    // Set while this control lays out its children, so that their moves do not start another layout.
    bool aligningChildren_ = false;
    uint32_t controlStyle_ = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    uint32_t controlState_ = 0;
};

// A control painted by its parent on the parent's window.
class GraphicControl : public Control {
public:
    explicit GraphicControl(Component* owner);
    ~GraphicControl() override;

    // While painting, the canvas of the paint; otherwise a canvas on the parent's window clipped to the
    // control (null without a parent window).
    Canvas* GetCanvas();

    void WndProc(Message& message) override;

protected:
    virtual void Paint();

private:
    Canvas* paintCanvas_ = nullptr;
    std::unique_ptr<PainterCanvas> windowCanvas_;
};

// Lays out the aligned children of Parent in its client area (see Align).
void AlignChildren(WinControl& parent);

// The nearest form among the control's parents (the control itself when it is a form), or null.
Form* GetParentForm(const Control* control);

} // namespace kx::fw
