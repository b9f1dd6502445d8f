#pragma once

#include "framework/Bitmap.h"
#include "framework/WinControl.h"

#include <functional>
#include <vector>

// A top-level window that holds controls: it tracks which of them is active (has the focus), sends
// CM_EXIT and CM_ENTER as the focus moves between them, and moves the focus with Tab, Shift+Tab and the
// arrow keys that the focused control does not want, and on WM_NEXTDLGCTL (Messages.h). Such dialog keys
// (CM_DIALOGKEY) are offered to the active control first; when it answers non-zero the form does nothing
// more with them. Otherwise, after the form's own tab and arrow moves, the other controls hear the key in
// turn (a default or cancel button takes it); the active control does not hear it a second time. Forms
// start hidden;
// showing one activates it and focuses its active control (or the first control in tab order).
//
// A control that leaves the form (freed, or given another parent) while it or a control inside it is active
// stops being the active control at once, without CM_EXIT; when it held the focus, the focus moves to the
// next control in tab order outside it, or to the form itself when there is none.
//
// Life: a form built in code is made, filled between BeginLoading and EndLoading, and then DoCreate runs its
// OnCreate (so components that hook OnCreate while loading are in place first). Close asks CloseQuery
// (OnCloseQuery may refuse), then OnClose chooses what happens (hide, free later, minimise, nothing); the
// window's close box does the same. OnDestroy runs once, when the form is being freed, while its components
// still live (DoDestroy; a descendant calls it first in its own destructor when its handler needs the
// descendant's members).
//
// Window: the placement (the normal rectangle in screen pixels, the show command, the flags), the window
// state, the position mode, the border style (and the frame sizes that go with it), pixels per inch, the
// default monitor and stay-on-top, over the top-level Qt window.
namespace kx::fw {

class MainMenu;
namespace qt {
class MdiClient;
class MdiSubWindow;
} // namespace qt

enum class WindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum class FormPosition : uint8_t {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum class FormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class FormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class DefaultMonitor : uint8_t { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };
enum class CloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum class TileMode : uint8_t { tbHorizontal, tbVertical };

// Modal results: how a modal form was left (any other non-zero value is the program's own).
using ModalResult = int;
constexpr ModalResult mrNone = 0;
constexpr ModalResult mrOk = 1;
constexpr ModalResult mrCancel = 2;
constexpr ModalResult mrAbort = 3;
constexpr ModalResult mrRetry = 4;
constexpr ModalResult mrIgnore = 5;
constexpr ModalResult mrYes = 6;
constexpr ModalResult mrNo = 7;

// Show commands of a window placement.
constexpr uint32_t SW_HIDE = 0;
constexpr uint32_t SW_SHOWNORMAL = 1;
constexpr uint32_t SW_SHOWMINIMIZED = 2;
constexpr uint32_t SW_SHOWMAXIMIZED = 3;
constexpr uint32_t SW_SHOWNOACTIVATE = 4;
constexpr uint32_t SW_SHOW = 5;
constexpr uint32_t SW_MINIMIZE = 6;
constexpr uint32_t SW_SHOWMINNOACTIVE = 7;
constexpr uint32_t SW_SHOWNA = 8;
constexpr uint32_t SW_RESTORE = 9;
// Placement flags.
constexpr uint32_t WPF_SETMINPOSITION = 1;
constexpr uint32_t WPF_RESTORETOMAXIMIZED = 2;

struct WindowPlacement {
    uint32_t Length = 44;
    uint32_t Flags = 0;
    uint32_t ShowCmd = SW_SHOWNORMAL;
    Point MinPosition{-1, -1};
    Point MaxPosition{-1, -1};
    Rect NormalPosition{};
};

using CloseQueryEvent = std::function<void(Object* sender, bool& canClose)>;
using CloseEvent = std::function<void(Object* sender, CloseAction& action)>;

// The frame a window of this border style gets: the border's width and height on each side, as the
// system metrics give them (SM_CXFRAME for sizeable styles, SM_CXDLGFRAME for fixed ones, none for bsNone).
Size FrameSize(FormBorderStyle style);

class Form : public CustomControl {
public:
    explicit Form(Component* owner);
    ~Form() override;

    // Runs OnCreate once; an exception it raises goes to the application's exception handler.
    void DoCreate();
    // Runs OnDestroy once (the destructor calls it when no one did); exceptions as for DoCreate.
    void DoDestroy();
    // OnCloseQuery's answer (true when unassigned).
    virtual bool CloseQuery();

    FormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(FormBorderStyle style);
    FormStyle Style() const { return formStyle_; }
    // fsStayOnTop keeps the window above the program's other windows.
    void SetStyle(FormStyle style);
    FormPosition Position() const { return position_; }
    // Applied when the form is shown: poScreenCenter and poDesktopCenter centre it on the screen.
    void SetPosition(FormPosition position);
    WindowState GetWindowState() const;
    void SetWindowState(WindowState state);
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int pixelsPerInch) { pixelsPerInch_ = pixelsPerInch; }
    DefaultMonitor GetDefaultMonitor() const { return defaultMonitor_; }
    void SetDefaultMonitor(DefaultMonitor monitor) { defaultMonitor_ = monitor; }
    // The window's icon (an empty bitmap: none).
    void SetIcon(const Bitmap& icon);
    const Bitmap& Icon() const { return icon_; }

    // The placement as the window has it (made when there is no window yet: from the form's bounds).
    WindowPlacement GetWindowPlacement() const;
    // Applies the normal rectangle and the show command (0: hidden/unchanged state, 2/6/7 minimised,
    // 3 maximised, others normal); the flags are kept. A window minimised by a placement with
    // WPF_RESTORETOMAXIMIZED, or by its window state from maximised, goes back to maximised when restored, and
    // its placement carries that flag while it is minimised.
    void SetWindowPlacement(const WindowPlacement& placement);

    NotifyEvent OnCreate;
    NotifyEvent OnDestroy;
    CloseQueryEvent OnCloseQuery;
    CloseEvent OnClose;

    WinControl* ActiveControl() const { return activeControl_; }
    // Focuses Control when the form is showing; otherwise it takes the focus when the form is shown.
    void SetActiveControl(WinControl* control);
    // A control of the form received the focus: CM_EXIT to the one that had it, CM_ENTER to the new one.
    void SetFocusedControl(WinControl* control);
    // Control is leaving the form: see above. Called by the parent that loses it, before its window goes.
    void ControlRemoving(WinControl* control);

    // Asks CloseQuery; when it allows, OnClose picks the action (caHide by default; caMinimize for an MDI
    // child): caHide hides, caFree frees the form once the current message is done, caMinimize minimises.
    // Closing the application's main form (any action but caNone) ends the application's message loop.
    void Close();

    // Shows the form (kept above the window that was active, or the main form) and disables the program's
    // other visible windows until the form is left: a non-zero
    // ModalResult (set by a button's ModalResult or by the program) ends the wait once CloseQuery allows it
    // and OnClose does not answer caNone (caFree frees the form once the current message is done); a result
    // cleared again before the loop looks at it (by the clicked button's own handler) leaves the form modal. While
    // modal, Close only sets mrCancel, and the window's close box does the same. The wait runs the program's
    // messages in a nested event loop that sleeps while nothing comes; what a handler raises goes to the
    // exception handler and the form stays modal. Quitting the application ends the wait with mrCancel, and
    // so does freeing the form from a handler (ShowModal then no longer touches it).
    // Afterwards the form is hidden, the other windows are enabled again and the control that had the focus
    // gets it back (also when an exception passes out of ShowModal). Raises EInvalidOperation for a form
    // that is already showing, modal or disabled.
    ModalResult ShowModal();
    ModalResult GetModalResult() const { return modalResult_; }
    void SetModalResult(ModalResult result);
    bool Modal() const { return modal_; }

    void WndProc(Message& message) override;

    // The main menu, shown as a bar across the top of the window above the client area (null: none). The
    // form lets the menu go when it is freed.
    MainMenu* Menu() const { return menu_; }
    void SetMenu(MainMenu* menu);

    // Automatic scrolling (on by default): while set, the form shows a scroll bar along its right or bottom
    // edge when its visible controls (popup windows left out) reach beyond the client area, and the bars
    // slide the controls. The extent counts unaligned controls and those aligned to the left (across) or to
    // the top (down); controls aligned to the right or the bottom add their width or height to it. Turning
    // it off removes the bars and leaves the controls where they are (nothing jumps while a drop-down on the
    // form has it off); turning it on again brings the bars back at the place the contents were scrolled to.
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool autoScroll);

    NotifyEvent OnPaint;
    NotifyEvent OnShow;

    // --- MDI ---
    // A form of style fsMDIForm holds a client area (the part of its client rectangle that aligned controls
    // such as a status bar leave free) in which the program's forms of style fsMDIChild live as child
    // windows with their own caption bar: the children are the fsMDIChild forms made while this form is the
    // application's main form. Showing a child shows it inside the area and activates it; a maximised child
    // fills the area, a minimised one is an icon along the area's bottom edge. Closing a child's window goes
    // through its Close (CloseQuery, then OnClose, whose default for a child is caMinimize). A child that is
    // freed leaves the area at once. A child's bounds are its window's rectangle in the area (caption and
    // frame included); its client rectangle is what they leave inside. While the active child is maximised,
    // a child that shows or is activated takes its place maximised. A child with a centring position mode is
    // centred in the area. The parent's Close does not close its children by itself.
    //
    // The children in MDI order: the active child first, then the others from the most recently active
    // on (as the window system stacks them), then the hidden ones. MDIChildren answers null for an index
    // outside 0..MDIChildCount() - 1.
    int MDIChildCount() const;
    Form* MDIChildren(int index) const;
    // The active child (null when there is none).
    Form* ActiveMDIChild() const;
    // Cascade: overlapping, all of one size (the area above the row of icons less one step per further
    // child, at least half of it), each one step (a caption's height and a frame, SM_CYCAPTION + SM_CYFRAME) below and
    // to the right of the one before, from the least recently active at the top left to the active one on top; windows
    // that would not fit start again at the top left. Tile: in MDI order, in rows (tbHorizontal: one above the other,
    // full width) or columns (tbVertical: next to each other, full height), dividing the area above the row of icons.
    // Both restore maximised children first and leave minimised ones where they are; ArrangeIcons lines the minimised
    // ones up along the bottom edge, left to right in MDI order (a full row goes on above). Each does nothing on a form
    // that is no MDI parent.
    void Cascade();
    void Tile();
    void ArrangeIcons();
    TileMode GetTileMode() const { return tileMode_; }
    void SetTileMode(TileMode mode) { tileMode_ = mode; }
    // For an MDI child: brings it to the front of the area and activates it (as a click on it would).
    // For any other form: BringToFront.
    void ActivateMDIChild();

protected:
    void Paint() override;
    void CreateParams(CreateParamsRec& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void BoundsChanged(bool sizeChanged) override;
    void Notification(Component* component, Operation operation) override;
    int NonClientTop() const override;
    void Loaded() override;
    void ChildPlacementChanged() override;

private:
    // Automatic scrolling: the bars' ranges follow the controls' extent; the scroll messages move the
    // controls. ScrollContents slides every control (popups excepted) by Dx, Dy.
    void UpdateAutoScrollRange();
    // Sets both bars for the controls' extent (AutoScroll on), sliding the controls back when the range
    // no longer reaches where they were scrolled to; HorzShown and VertShown tell which bars show now.
    void UpdateScrollBars(WindowHandle handle, bool horzShown, bool vertShown);
    void AutoScrollInput(int bar, int code);
    void ScrollContents(int dx, int dy);
    // Gives the window the kind and hints of the border style and form style.
    void ApplyWindowStyle();
    // Places the form as its position mode asks, the first time it shows.
    void ApplyPosition();
    // The form's window was made with WS_EX_NOACTIVATE: it neither activates nor takes the focus when shown.
    bool ShowsWithoutActivating();
    // The modal form's result is set: CloseQuery and OnClose decide whether the form is left now.
    bool ModalEndAllowed();

    // MDI (FormMdi.cpp). The area and the sub-windows report back through these.
    friend class qt::MdiClient;
    friend class qt::MdiSubWindow;
    // A form of style fsMDIChild joins the main form's children when that is an MDI parent (at the end of the
    // MDI order), and leaves them when it is freed or changes style.
    void JoinMdiParent();
    void LeaveMdiParent();
    // The form is being freed: a child leaves its parent, a parent lets its children go.
    void ReleaseMdi();
    // A parent's window was made: its client area is made and placed.
    void MakeMdiClient();
    // Places the client area in the part of the client rectangle that the aligned controls leave free.
    void PlaceMdiClient();
    // For a child with a window: its parent's client area, in the area's own coordinates.
    Rect MdiClientArea() const;
    // A child's window was made: it goes into a sub-window of the parent's area.
    void MakeMdiWindow();
    // Child Form became the active one (the area activated it).
    void MdiChildActivated(Form* child);
    // The child's sub-window moved, changed size or state: the bounds follow it.
    void MdiWindowGeometryChanged();
    // Places the child's sub-window at the bounds (and the child's own window inside it).
    void PlaceMdiWindow(bool sizeChanged);
    // A child's window state, inside the parent's area (the activation stays as it is, except that a child
    // maximised becomes the active one).
    void SetMdiWindowState(WindowState state);
    // The child was shown or hidden.
    void MdiChildShowingChanged();
    // Activates the first shown child in MDI order (none: the area has no active child).
    void ActivateFirstMdiChild();
    // The children that show (neither hidden nor minimised when Minimized is false; only minimised ones
    // when it is true), in MDI order.
    std::vector<Form*> ShownMdiChildren(bool minimized) const;
    bool IsMdiChild() const { return mdiParent_ != nullptr; }

    qt::MdiClient* mdiClient_ = nullptr;
    std::vector<Form*> mdiChildren_;
    Form* mdiParent_ = nullptr;
    qt::MdiSubWindow* mdiWindow_ = nullptr;
    // Set while the bounds are being taken from the sub-window, so that they are not pushed back to it.
    bool mdiSyncing_ = false;
    // Set on a parent while a child's window is shown, hidden or removed: the area's own choice of the next
    // active child is not taken (the parent picks it).
    bool mdiQuiet_ = false;

    WinControl* activeControl_ = nullptr;
    FormBorderStyle borderStyle_ = FormBorderStyle::bsSizeable;
    FormStyle formStyle_ = FormStyle::fsNormal;
    FormPosition position_ = FormPosition::poDesigned;
    DefaultMonitor defaultMonitor_ = DefaultMonitor::dmActiveForm;
    int pixelsPerInch_ = 96;
    Bitmap icon_;
    bool created_ = false;
    bool destroyed_ = false;
    ModalResult modalResult_ = mrNone;
    bool modal_ = false;
    WindowState pendingState_ = WindowState::wsNormal;
    Rect normalBounds_{};
    uint32_t placementFlags_ = 0;
    Point minPosition_{-1, -1};
    Point maxPosition_{-1, -1};
    bool positioned_ = false;
    bool makingWindow_ = false;
    MainMenu* menu_ = nullptr;
    bool autoScroll_ = true;
    // Set while the bars or the controls are being adjusted, so that the moves this makes start no update.
    bool scrollUpdating_ = false;
    // How far the contents are scrolled, in pixels, across and down.
    Point scrollPos_{0, 0};
    TileMode tileMode_ = TileMode::tbHorizontal;
};

// The application's main form (the first form the program names so; null when none) and its minimising:
// the application counts as minimised while its main form's window is.
Form* MainForm();
void SetMainForm(Form* form);
bool IsApplicationMinimized();
// Minimises the application (its main form) once the current message is done.
void PostApplicationMinimize();

// For tests: a handler that fills and answers the forms shown modally, as a user would. While one is set,
// ShowModal shows the form, starts its wait, and then calls the handler once with the form (inside the modal
// loop, so the form is showing, active and modal). The handler sets controls and ends the form: by a button's
// Click, by SetModalResult, or by real input. Every form shown modally while the handler is set gets it,
// nested ones (opened from the handler) included.
//
// A handler that leaves the form open does not hang the test: when it returns without a modal result set, the
// form is cancelled (mrCancel, through CloseQuery and OnClose as usual); when CloseQuery or OnClose then refuse
// (or refused the handler's own result), the wait ends anyway with mrCancel. An exception from the handler goes
// to the application's exception handler and the form is cancelled. The handler may free the form (ShowModal
// returns mrCancel). An empty handler turns the hook off. Returns the handler set before.
using ModalFormHandler = std::function<void(Form& form)>;
ModalFormHandler SetModalFormHandlerForTests(ModalFormHandler handler);

} // namespace kx::fw
