#include "framework/Form.h"

#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Input.h"
#include "framework/Menus.h"
#include "framework/Screen.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/MdiClient.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace kx::fw {

namespace {

// Messages the form posts to itself, so that they run once the message being handled is done.
constexpr uint32_t kReleaseForm = CM_BASE + 0x100;
constexpr uint32_t kMinimizeApplication = CM_BASE + 0x101;

Form* mainForm = nullptr;

// The handler a test set to fill and answer the forms shown modally (empty: none).
ModalFormHandler modalFormHandler;

// The nested event loops of the forms shown modally now, innermost last.
struct ModalLoop {
    Form* form;
    QEventLoop* loop;
    // Set when the form is freed while modal: its ShowModal must not touch it again.
    bool* formGone;
};
std::vector<ModalLoop> modalLoops;

// What a modal loop returns when it was woken to look at the form's modal result; a quit of the application
// gives 0 (or -1 to a loop that starts after it).
constexpr int kModalLoopWoken = 1;

// Wakes the modal loop of Form, so that it looks at the form's modal result.
void wakeModalLoop(Form* form) {
    for (const ModalLoop& entry : modalLoops) {
        if (entry.form == form) {
            entry.loop->exit(kModalLoopWoken);
        }
    }
}

// The program's other visible top-level windows are disabled while a form is modal (their controls keep their
// Enabled property); the ones disabled here are enabled again afterwards, those that went meanwhile skipped.
std::vector<WindowHandle> disableOtherWindows(WindowHandle modal) {
    std::vector<WindowHandle> disabled;
    for (const WindowHandle handle : TopLevelWindows()) {
        if (handle == modal) {
            continue;
        }
        QWidget* widget = qt::PeerOf(handle);
        if (widget && widget->isVisible() && widget->isEnabled()) {
            widget->setEnabled(false);
            disabled.push_back(handle);
        }
    }
    return disabled;
}

void enableWindows(const std::vector<WindowHandle>& handles) {
    for (const WindowHandle handle : handles) {
        QWidget* widget = IsWindow(handle) ? qt::PeerOf(handle) : nullptr;
        if (widget) {
            // A window the program disabled meanwhile stays disabled.
            const WinControl* control = FindControl(handle);
            widget->setEnabled(!control || control->Enabled());
        }
    }
}

Qt::WindowStates qtStateOf(WindowState state) {
    switch (state) {
    case WindowState::wsMinimized:
        return Qt::WindowMinimized;
    case WindowState::wsMaximized:
        return Qt::WindowMaximized;
    default:
        return Qt::WindowNoState;
    }
}

WindowState stateOf(Qt::WindowStates states) {
    if (states & Qt::WindowMinimized) {
        return WindowState::wsMinimized;
    }
    if (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        return WindowState::wsMaximized;
    }
    return WindowState::wsNormal;
}

// Runs one of the form's life events; what it raises goes to the exception handler.
void runEvent(const NotifyEvent& event, Form* form) {
    if (!event) {
        return;
    }
    try {
        event(form);
    } catch (...) {
        HandleException(form);
    }
}

// Tells every control on Parent, however deep, that the form hid. The controls are gathered first: one that
// hears it may move another (a popup going back to the control it belongs to), or free one.
void NotifyFormHidden(WinControl& parent) {
    std::vector<std::pair<Control*, uint64_t>> controls;
    std::vector<WinControl*> pending{&parent};
    while (!pending.empty()) {
        WinControl* at = pending.back();
        pending.pop_back();
        for (int i = 0; i < at->ControlCount(); ++i) {
            Control* child = at->Controls(i);
            controls.emplace_back(child, child->ObjectSerial());
            if (auto* win = dynamic_cast<WinControl*>(child)) {
                pending.push_back(win);
            }
        }
    }
    for (const auto& [control, serial] : controls) {
        if (IsLiveObject(control, serial)) {
            control->Perform(CM_FORMHIDDEN, 0, 0);
        }
    }
}

} // namespace

Form::Form(Component* owner) : CustomControl(owner) {
    SetVisible(false);
    SetColor(clBtnFace);
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
    normalBounds_ = BoundsRect();
    pixelsPerInch_ = Screen::PixelsPerInch();
}

Form::~Form() {
    // Freed while modal (by a handler run in its loop): the loop ends and leaves the form alone.
    for (const ModalLoop& entry : modalLoops) {
        if (entry.form == this) {
            *entry.formGone = true;
            entry.loop->exit(0);
        }
    }
    // The components still live here, so OnDestroy may use them.
    DoDestroy();
    // A child leaves its parent's area at once; a parent's children lose their windows with it.
    ReleaseMdi();
    if (mainForm == this) {
        mainForm = nullptr;
    }
}

void Form::DoCreate() {
    if (created_) {
        return;
    }
    created_ = true;
    runEvent(OnCreate, this);
}

void Form::DoDestroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    runEvent(OnDestroy, this);
}

bool Form::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    return canClose;
}

void Form::Close() {
    if (modal_) {
        // The modal loop asks CloseQuery and OnClose when it sees the result.
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) {
        return;
    }
    CloseAction action = formStyle_ == FormStyle::fsMDIChild ? CloseAction::caMinimize : CloseAction::caHide;
    if (OnClose) {
        OnClose(this, action);
    }
    if (action == CloseAction::caNone) {
        return;
    }
    if (mainForm == this) {
        // The application ends; the form stays as it is (no window is asked to close again).
        QuitApplication();
        return;
    }
    switch (action) {
    case CloseAction::caHide:
        Hide();
        break;
    case CloseAction::caMinimize:
        SetWindowState(WindowState::wsMinimized);
        break;
    case CloseAction::caFree:
        // The form may be inside one of its own handlers now: it goes once the current message is done.
        PostMessage(Handle(), kReleaseForm, 0, 0);
        break;
    default:
        break;
    }
}

void Form::SetModalResult(ModalResult result) {
    modalResult_ = result;
    if (modal_ && result != mrNone) {
        wakeModalLoop(this);
    }
}

bool Form::ModalEndAllowed() {
    if (!CloseQuery()) {
        return false;
    }
    CloseAction action = CloseAction::caHide;
    if (OnClose) {
        OnClose(this, action);
    }
    switch (action) {
    case CloseAction::caNone:
        return false;
    case CloseAction::caFree:
        PostMessage(Handle(), kReleaseForm, 0, 0);
        return true;
    default:
        return true;
    }
}

ModalResult Form::ShowModal() {
    if (Visible() || modal_ || !Enabled()) {
        throw EInvalidOperation("Cannot make a visible window modal");
    }
    if (GetCapture() != 0) {
        ReleaseCapture();
    }
    const WindowHandle focusBefore = GetFocus();
    modal_ = true;
    modalResult_ = mrNone;
    std::vector<WindowHandle> disabled;
    QEventLoop loop;

    // Undoes the modal state however the wait ends (an exception included): the form hidden, the other windows
    // enabled, the focus back where it was.
    bool formGone = false;
    struct Restore {
        Form* form;
        WindowHandle focusBefore;
        std::vector<WindowHandle>& disabled;
        QEventLoop* loop;
        const bool& formGone;
        ~Restore() {
            const auto at = std::find_if(modalLoops.begin(), modalLoops.end(),
                                         [this](const ModalLoop& entry) { return entry.loop == loop; });
            if (at != modalLoops.end()) {
                modalLoops.erase(at);
            }
            if (!formGone) {
                form->modal_ = false;
            }
            // The others are enabled before the form hides, so that the activation can go back to one of them.
            enableWindows(disabled);
            if (!formGone) {
                if (qt::Peer* peer = form->PeerWidget(); peer && peer->windowHandle()) {
                    peer->windowHandle()->setTransientParent(nullptr);
                }
                try {
                    form->Hide();
                } catch (...) {
                    HandleException(form);
                }
            }
            if (WinControl* control = FindControl(focusBefore); control && control->CanFocus()) {
                try {
                    control->SetFocus();
                } catch (...) {
                    HandleException(nullptr);
                }
            }
        }
    } restore{this, focusBefore, disabled, &loop, formGone};

    HandleNeeded();
    // The window the form belongs to while modal: the active one, else the main form's.
    WinControl* owner = FindControl(GetActiveWindow());
    if (!owner || owner == this) {
        owner = mainForm != this ? mainForm : nullptr;
    }
    disabled = disableOtherWindows(Handle());
    modalLoops.push_back({this, &loop, &formGone});
    Show();
    // The window system keeps the modal window above the one it belongs to, so that it cannot get lost behind
    // a window that takes no input now.
    qt::Peer* peer = PeerWidget();
    qt::Peer* ownerPeer = owner && owner->HandleAllocated() ? qt::PeerOf(owner->Handle()) : nullptr;
    if (peer && ownerPeer && peer->windowHandle() && ownerPeer->windowHandle()) {
        peer->windowHandle()->setTransientParent(ownerPeer->windowHandle());
    }
    // A test's handler runs once the wait has begun. The timer belongs to the loop, so it never fires after
    // this call has returned. When the handler has not ended the form, it is cancelled; and once the handler is
    // done the wait ends even when CloseQuery or OnClose refuse, so that a test never hangs on a form it left.
    bool handlerDone = false;
    if (modalFormHandler) {
        QTimer::singleShot(0, &loop, [this, handler = modalFormHandler, &handlerDone, &formGone] {
            try {
                // The showing and activation are done first, so that the handler finds the focus in place.
                ProcessMessages();
                if (!formGone && modalResult_ == mrNone) {
                    handler(*this);
                }
            } catch (...) {
                // A handler that freed the form still has its failure reported, without the form.
                HandleException(formGone ? nullptr : this);
            }
            handlerDone = true;
            if (!formGone && modalResult_ == mrNone) {
                SetModalResult(mrCancel);
            }
        });
    }
    for (;;) {
        if (modalResult_ == mrNone) {
            // Sleeps until a handler sets the result (which wakes it), the application quits or the form is freed.
            const bool woken = loop.exec() == kModalLoopWoken;
            if (formGone) {
                return mrCancel;
            }
            if (modalResult_ == mrNone) {
                if (woken) {
                    // A handler set the result and cleared it again (a button's own click may): the wait goes on.
                    continue;
                }
                modalResult_ = mrCancel;
                break;
            }
        }
        if (ModalEndAllowed()) {
            break;
        }
        if (handlerDone) {
            modalResult_ = mrCancel;
            break;
        }
        modalResult_ = mrNone;
    }
    return modalResult_;
}

ModalFormHandler SetModalFormHandlerForTests(ModalFormHandler handler) {
    return std::exchange(modalFormHandler, std::move(handler));
}

void Form::SetBorderStyle(FormBorderStyle style) {
    if (style == borderStyle_) {
        return;
    }
    borderStyle_ = style;
    ApplyWindowStyle();
}

void Form::SetStyle(FormStyle style) {
    if (style == formStyle_) {
        return;
    }
    if (formStyle_ == FormStyle::fsMDIChild) {
        LeaveMdiParent();
    }
    formStyle_ = style;
    JoinMdiParent();
    if (IsMdiChild() && HandleAllocated() && !mdiWindow_) {
        // A window made as a form of its own moves into the parent's area.
        RecreateWnd();
    }
    MakeMdiClient();
    ApplyWindowStyle();
}

void Form::SetPosition(FormPosition position) {
    position_ = position;
}

void Form::ApplyWindowStyle() {
    qt::Peer* peer = PeerWidget();
    // An MDI child's window is held by its sub-window, which gives it its frame.
    if (!peer || IsPopup() || mdiWindow_) {
        return;
    }
    // The kind of window and its decorations follow the border style; the fixed styles keep their size.
    const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    Qt::WindowFlags flags = Qt::Window;
    bool fixedSize = false;
    switch (borderStyle_) {
    case FormBorderStyle::bsNone:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case FormBorderStyle::bsSingle:
        flags = Qt::Window | titled | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
        fixedSize = true;
        break;
    case FormBorderStyle::bsSizeable:
        break;
    case FormBorderStyle::bsDialog:
        flags = Qt::Dialog | titled | Qt::WindowSystemMenuHint;
        fixedSize = true;
        break;
    case FormBorderStyle::bsToolWindow:
        flags = Qt::Tool | titled;
        fixedSize = true;
        break;
    case FormBorderStyle::bsSizeToolWin:
        flags = Qt::Tool | titled;
        break;
    }
    if (formStyle_ == FormStyle::fsStayOnTop) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    peer->SetFormFlags(flags, fixedSize);
}

WindowState Form::GetWindowState() const {
    if (mdiWindow_) {
        // A hidden child keeps the state it is to show in.
        return !mdiWindow_->isHidden() ? stateOf(mdiWindow_->windowState()) : pendingState_;
    }
    // While the window is being made, the state it is to get is still the one asked for.
    if (const qt::Peer* peer = PeerWidget(); peer && !makingWindow_) {
        return stateOf(peer->windowState());
    }
    return pendingState_;
}

void Form::SetWindowState(WindowState state) {
    const WindowState previous = GetWindowState();
    pendingState_ = state;
    if (previous == state) {
        return;
    }
    if (mdiWindow_) {
        SetMdiWindowState(state);
        return;
    }
    // Qt keeps the state of a hidden window and applies it when the window shows. Going back to normal, the
    // window system may first put the window where it was before; the normal rectangle is what counts.
    const Rect normal = normalBounds_;
    Qt::WindowStates next = qtStateOf(state);
    if (state == WindowState::wsMinimized) {
        // A window minimised from maximised goes back to maximised when it is restored.
        if (previous == WindowState::wsMaximized) {
            placementFlags_ |= WPF_RESTORETOMAXIMIZED;
            next |= Qt::WindowMaximized;
        } else {
            placementFlags_ &= ~WPF_RESTORETOMAXIMIZED;
        }
    }
    if (qt::Peer* peer = PeerWidget()) {
        peer->LooseSize();
        peer->setWindowState((peer->windowState() & Qt::WindowActive) | next);
    }
    if (state == WindowState::wsNormal) {
        // Back to the normal rectangle, which a placement may have changed meanwhile.
        SetBoundsRect(normal);
        if (qt::Peer* peer = PeerWidget()) {
            peer->HoldSize();
        }
    }
}

void Form::SetIcon(const Bitmap& icon) {
    icon_.Assign(icon);
    // Pixmaps need the application: a form without a window yet takes its icon when the window is made.
    if (qt::Peer* peer = PeerWidget()) {
        peer->setWindowIcon(icon_.Empty() ? QIcon() : QIcon(QPixmap::fromImage(BitmapAccess::Image(icon_))));
    }
    if (mdiWindow_) {
        // An MDI child shows its icon in its sub-window's caption.
        mdiWindow_->setWindowIcon(qt::CaptionIconOf(*this, mdiParent_));
    }
    // Children without an icon of their own show the parent's.
    for (Form* child : mdiChildren_) {
        if (child->mdiWindow_) {
            child->mdiWindow_->setWindowIcon(qt::CaptionIconOf(*child, this));
        }
    }
}

WindowPlacement Form::GetWindowPlacement() const {
    WindowPlacement placement;
    placement.Flags = placementFlags_;
    placement.MinPosition = minPosition_;
    placement.MaxPosition = maxPosition_;
    const WindowState state = GetWindowState();
    placement.NormalPosition = state == WindowState::wsNormal ? BoundsRect() : normalBounds_;
    if (const qt::Peer* peer = PeerWidget(); peer && state == WindowState::wsMinimized) {
        // The window system may have minimised the window itself: whether it goes back to maximised is its own.
        if (peer->windowState() & Qt::WindowMaximized) {
            placement.Flags |= WPF_RESTORETOMAXIMIZED;
        } else {
            placement.Flags &= ~WPF_RESTORETOMAXIMIZED;
        }
    }
    switch (state) {
    case WindowState::wsMinimized:
        placement.ShowCmd = SW_SHOWMINIMIZED;
        break;
    case WindowState::wsMaximized:
        placement.ShowCmd = SW_SHOWMAXIMIZED;
        break;
    default:
        placement.ShowCmd = SW_SHOWNORMAL;
        break;
    }
    return placement;
}

void Form::SetWindowPlacement(const WindowPlacement& placement) {
    placementFlags_ = placement.Flags;
    minPosition_ = placement.MinPosition;
    maxPosition_ = placement.MaxPosition;
    // While the window is maximised or minimised the rectangle is where it goes back to.
    normalBounds_ = placement.NormalPosition;
    if (GetWindowState() == WindowState::wsNormal) {
        SetBoundsRect(placement.NormalPosition);
    }
    switch (placement.ShowCmd) {
    case SW_HIDE:
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: {
        SetWindowState(WindowState::wsMinimized);
        // Minimised, the window goes back to maximised when restored as the flags say, not as it was before.
        const bool restoreMaximized = (placement.Flags & WPF_RESTORETOMAXIMIZED) != 0;
        placementFlags_ = placement.Flags;
        // (An MDI child's own window has no state of its own: its sub-window has.)
        if (qt::Peer* peer = PeerWidget(); peer && !mdiWindow_) {
            peer->setWindowState(restoreMaximized ? peer->windowState() | Qt::WindowMaximized
                                                  : peer->windowState() & ~Qt::WindowMaximized);
        }
        break;
    }
    case SW_SHOWMAXIMIZED:
        SetWindowState(WindowState::wsMaximized);
        break;
    default:
        SetWindowState(WindowState::wsNormal);
        break;
    }
}

void Form::BoundsChanged(bool sizeChanged) {
    if (mdiWindow_) {
        PlaceMdiWindow(sizeChanged);
    } else {
        CustomControl::BoundsChanged(sizeChanged);
    }
    // The normal rectangle follows the form while it is neither maximised nor minimised.
    if (GetWindowState() == WindowState::wsNormal) {
        normalBounds_ = BoundsRect();
    }
}

void Form::CreateWnd() {
    JoinMdiParent();
    makingWindow_ = true;
    try {
        CustomControl::CreateWnd();
    } catch (...) {
        makingWindow_ = false;
        throw;
    }
    makingWindow_ = false;
    qt::Peer* peer = PeerWidget();
    MakeMdiWindow();
    ApplyWindowStyle();
    if (menu_) {
        menu_->ShowIn(Handle());
    }
    if (!icon_.Empty()) {
        peer->setWindowIcon(QIcon(QPixmap::fromImage(BitmapAccess::Image(icon_))));
    }
    if (pendingState_ != WindowState::wsNormal && !mdiWindow_) {
        Qt::WindowStates states = qtStateOf(pendingState_);
        if (pendingState_ == WindowState::wsMinimized && (placementFlags_ & WPF_RESTORETOMAXIMIZED)) {
            states |= Qt::WindowMaximized;
        }
        peer->LooseSize();
        peer->setWindowState(states);
    }
    UpdateAutoScrollRange();
    MakeMdiClient();
}

void Form::ApplyPosition() {
    if (positioned_) {
        return;
    }
    positioned_ = true;
    Rect area{};
    // An MDI child lives in its parent's client area: it is centred there, whatever the mode centres on.
    if (IsMdiChild()) {
        mdiParent_->HandleNeeded();
    }
    const Rect mdiArea = MdiClientArea();
    switch (position_) {
    case FormPosition::poScreenCenter:
    case FormPosition::poDesktopCenter:
        area = IsMdiChild() ? mdiArea : Rect{0, 0, Screen::Width(), Screen::Height()};
        break;
    case FormPosition::poMainFormCenter:
    case FormPosition::poOwnerFormCenter: {
        Form* around = position_ == FormPosition::poOwnerFormCenter ? dynamic_cast<Form*>(Owner()) : mainForm;
        area = around && around != this ? around->BoundsRect() : Rect{0, 0, Screen::Width(), Screen::Height()};
        if (IsMdiChild()) {
            area = mdiArea;
        }
        break;
    }
    default:
        return;
    }
    if (GetWindowState() != WindowState::wsNormal) {
        // A form that shows maximised or minimised is centred where it goes back to.
        const int width = normalBounds_.Width();
        const int height = normalBounds_.Height();
        const int left = area.Left + (area.Width() - width) / 2;
        const int top = area.Top + (area.Height() - height) / 2;
        normalBounds_ = {left, top, left + width, top + height};
        return;
    }
    SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(), Height());
}

bool Form::ShowsWithoutActivating() {
    if (const qt::Peer* peer = PeerWidget()) {
        return !peer->Activates();
    }
    CreateParamsRec params;
    CreateParams(params);
    return (params.ExStyle & WS_EX_NOACTIVATE) != 0;
}

Size FrameSize(FormBorderStyle style) {
    switch (style) {
    case FormBorderStyle::bsNone:
        return {0, 0};
    case FormBorderStyle::bsSizeable:
    case FormBorderStyle::bsSizeToolWin:
        return {GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
    default:
        return {GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYDLGFRAME)};
    }
}

Form* MainForm() {
    return mainForm;
}

void SetMainForm(Form* form) {
    mainForm = form;
}

bool IsApplicationMinimized() {
    return mainForm && mainForm->HandleAllocated() && mainForm->GetWindowState() == WindowState::wsMinimized;
}

void PostApplicationMinimize() {
    if (mainForm) {
        PostMessage(mainForm->Handle(), kMinimizeApplication, 0, 0);
    }
}

void Form::CreateParams(CreateParamsRec& params) {
    CustomControl::CreateParams(params);
    params.Style = (params.Style & ~(WS_CHILD | WS_BORDER)) | WS_CLIPCHILDREN;
    params.ExStyle &= ~WS_EX_CLIENTEDGE;
}

void Form::SetActiveControl(WinControl* control) {
    if (control == activeControl_) {
        return;
    }
    if (control && Visible() && HandleAllocated() && control->CanFocus()) {
        control->SetFocus();
        return;
    }
    if (activeControl_) {
        RemoveFreeNotification(activeControl_);
    }
    activeControl_ = control;
    FreeNotification(control);
}

void Form::SetFocusedControl(WinControl* control) {
    if (control == activeControl_) {
        return;
    }
    WinControl* previous = activeControl_;
    if (previous) {
        RemoveFreeNotification(previous);
    }
    activeControl_ = control;
    FreeNotification(control);
    if (previous) {
        previous->Perform(CM_EXIT, 0, 0);
    }
    if (control && control == activeControl_) {
        control->Perform(CM_ENTER, 0, 0);
    }
}

void Form::ControlRemoving(WinControl* control) {
    const bool holdsActive = activeControl_ && control->ContainsControl(activeControl_);
    WinControl* focused = FindControl(GetFocus());
    const bool holdsFocus = focused && control->ContainsControl(focused);
    if (!holdsActive && !holdsFocus) {
        return;
    }
    WinControl* leaving = holdsActive ? activeControl_ : focused;
    if (holdsActive) {
        // Forgotten before anything else can run, so that nothing finds a control that is going away.
        RemoveFreeNotification(activeControl_);
        activeControl_ = nullptr;
    }
    if (!holdsFocus || Destroying() || !HandleAllocated() || !Showing()) {
        return;
    }
    // The window is about to go: give the focus to the next control in tab order that stays.
    std::vector<WinControl*> list;
    GetTabOrderList(list);
    const auto at = std::find(list.begin(), list.end(), leaving);
    const size_t count = list.size();
    const size_t start = at == list.end() ? count - 1 : static_cast<size_t>(at - list.begin());
    for (size_t step = 1; step <= count; ++step) {
        WinControl* candidate = list[(start + step) % count];
        if (!control->ContainsControl(candidate) && candidate->CanFocus() && candidate->TabStop()) {
            candidate->SetFocus();
            return;
        }
    }
    SetFocus();
}

void Form::Notification(Component* component, Operation operation) {
    CustomControl::Notification(component, operation);
    if (operation == Operation::opRemove && component == activeControl_) {
        activeControl_ = nullptr;
    }
    if (operation == Operation::opRemove && component == menu_) {
        // The menu takes its bar away as it goes; without a window the aligned controls take back its band.
        menu_ = nullptr;
        if (!HandleAllocated() && !Destroying()) {
            AlignChildren(*this);
        }
    }
}

void Form::SetMenu(MainMenu* menu) {
    if (menu == menu_) {
        return;
    }
    if (menu_) {
        RemoveFreeNotification(menu_);
        if (HandleAllocated()) {
            menu_->HideFrom(Handle());
        }
    }
    menu_ = menu;
    if (menu_) {
        FreeNotification(menu_);
    }
    if (!HandleAllocated()) {
        // Without a window the client area shrinks or grows with the menu's bar all the same.
        AlignChildren(*this);
    } else if (menu_) {
        menu_->ShowIn(Handle());
    }
}

int Form::NonClientTop() const {
    return menu_ ? MenuBarHeight() : 0;
}

void Form::Paint() {
    if (OnPaint) {
        OnPaint(this);
    }
}

void Form::WndProc(Message& message) {
    switch (message.Msg) {
    case CM_DIALOGKEY: {
        // The focused control hears the key first and may take it (an edit with an open popup closes the
        // popup on Enter), before the form moves the focus or a default or cancel button clicks.
        WinControl* offered =
            activeControl_ && activeControl_ != this && !dynamic_cast<Form*>(activeControl_) ? activeControl_ : nullptr;
        if (offered && offered->Perform(CM_DIALOGKEY, message.WParam, message.LParam) != 0) {
            message.Result = 1;
            return;
        }
        if (message.WParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
            SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
            message.Result = 1;
            return;
        }
        if (message.WParam >= VK_LEFT && message.WParam <= VK_DOWN && activeControl_ && activeControl_->Parent()) {
            activeControl_->Parent()->SelectNext(activeControl_,
                                                 message.WParam == VK_RIGHT || message.WParam == VK_DOWN, false);
            message.Result = 1;
            return;
        }
        // The other controls hear it in turn (a default or cancel button); the focused one, and what lies
        // inside it, heard it above and do not hear it again.
        BroadcastExcept(message, offered);
        return;
    }
    case WM_NEXTDLGCTL:
        if (message.LParam != 0) {
            WinControl* target = FindControl(message.WParam);
            if (target && target != this && ContainsControl(target) && target->CanFocus()) {
                target->SetFocus();
            }
        } else {
            SelectNext(activeControl_, message.WParam == 0, true);
        }
        message.Result = 0;
        return;
    case WM_CLOSE:
        Close();
        return;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (autoScroll_) {
            AutoScrollInput(message.Msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LoWord(message.WParam));
            message.Result = 0;
            return;
        }
        break;
    case WM_SIZE:
        CustomControl::WndProc(message);
        // A scroll bar that came or went changed the client area: the aligned controls and the ranges follow.
        if (!scrollUpdating_) {
            AlignChildren(*this);
            UpdateAutoScrollRange();
        }
        PlaceMdiClient();
        return;
    case kReleaseForm:
        delete this;
        return;
    case CM_TEXTCHANGED:
        if (mdiWindow_) {
            mdiWindow_->setWindowTitle(qt::ToQString(Caption()));
        }
        break;
    case kMinimizeApplication:
        SetWindowState(WindowState::wsMinimized);
        return;
    case CM_VISIBLECHANGED:
        if (Visible()) {
            ApplyPosition();
        }
        CustomControl::WndProc(message);
        MdiChildShowingChanged();
        if (!Visible()) {
            NotifyFormHidden(*this);
            return;
        }
        // A window that does not activate leaves the focus where it is.
        if (!ShowsWithoutActivating()) {
            WinControl* target = activeControl_ && activeControl_->CanFocus()
                                     ? activeControl_
                                     : FindNextControl(nullptr, true, true, false);
            if (target) {
                target->SetFocus();
            } else {
                SetFocus();
            }
        }
        if (OnShow) {
            OnShow(this);
        }
        return;
    default:
        break;
    }
    CustomControl::WndProc(message);
}

} // namespace kx::fw
