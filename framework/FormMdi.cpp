#include "framework/Form.h"

#include "framework/SystemMetrics.h"
#include "framework/qt/MdiClient.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>

#include <algorithm>

// The MDI parent's client area and its children. The parent keeps its children in MDI order (the most
// recently activated first); the client area is a QMdiArea, each child's window sits in a sub-window of it.
// A child's bounds are its sub-window's rectangle (caption and frame included) in the area's coordinates;
// its client rectangle is what the sub-window leaves inside.
namespace kx::fw {

namespace {

WindowState stateOfSubWindow(const QMdiSubWindow& window) {
    if (window.isMinimized()) {
        return WindowState::wsMinimized;
    }
    if (window.isMaximized()) {
        return WindowState::wsMaximized;
    }
    return WindowState::wsNormal;
}

// Sets a flag for the length of a scope.
struct FlagScope {
    explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// The room the children have: the area inside its frame, in the coordinates the sub-windows are placed in
// (known also while the area is hidden, before it has laid out its viewport).
QRect roomOf(const QMdiArea& area) {
    return {0, 0, area.contentsRect().width(), area.contentsRect().height()};
}

// Before cascading or tiling: maximised children are restored, and the room they share is the area above
// the row of minimised children along the bottom edge, which the arrangement would otherwise cover.
QRect roomForArranging(const std::vector<Form*>& children, const std::vector<Form*>& minimised, QRect area) {
    for (Form* child : children) {
        if (child->GetWindowState() == WindowState::wsMaximized) {
            child->SetWindowState(WindowState::wsNormal);
        }
    }
    int iconRow = 0;
    for (const Form* child : minimised) {
        iconRow = std::max(iconRow, child->Height());
    }
    area.setBottom(area.bottom() - iconRow);
    return area;
}

} // namespace

int Form::MDIChildCount() const {
    return static_cast<int>(mdiChildren_.size());
}

Form* Form::MDIChildren(int index) const {
    if (index < 0 || index >= MDIChildCount()) {
        return nullptr;
    }
    // The shown children in their order, then the hidden ones.
    std::vector<Form*> ordered;
    ordered.reserve(mdiChildren_.size());
    for (Form* child : mdiChildren_) {
        if (child->Visible()) {
            ordered.push_back(child);
        }
    }
    for (Form* child : mdiChildren_) {
        if (!child->Visible()) {
            ordered.push_back(child);
        }
    }
    return ordered[static_cast<size_t>(index)];
}

Form* Form::ActiveMDIChild() const {
    for (Form* child : mdiChildren_) {
        if (child->Visible() && child->mdiWindow_) {
            return child;
        }
    }
    return nullptr;
}

std::vector<Form*> Form::ShownMdiChildren(bool minimized) const {
    std::vector<Form*> shown;
    for (Form* child : mdiChildren_) {
        if (child->Visible() && child->mdiWindow_ && !child->mdiWindow_->isHidden() &&
            child->mdiWindow_->isMinimized() == minimized) {
            shown.push_back(child);
        }
    }
    return shown;
}

void Form::JoinMdiParent() {
    if (mdiParent_ || formStyle_ != FormStyle::fsMDIChild) {
        return;
    }
    Form* parent = MainForm();
    if (!parent || parent == this || parent->formStyle_ != FormStyle::fsMDIForm) {
        return;
    }
    mdiParent_ = parent;
    parent->mdiChildren_.push_back(this);
}

void Form::LeaveMdiParent() {
    Form* parent = std::exchange(mdiParent_, nullptr);
    if (!parent) {
        return;
    }
    const bool wasActive = parent->ActiveMDIChild() == this;
    {
        // The area may activate another child as this one's window goes; the parent picks the next itself.
        FlagScope quiet(parent->mdiQuiet_);
        DestroyHandle();
        std::erase(parent->mdiChildren_, this);
    }
    if (wasActive) {
        parent->ActivateFirstMdiChild();
    }
}

void Form::ReleaseMdi() {
    if (mdiParent_) {
        LeaveMdiParent();
    }
    if (!mdiChildren_.empty()) {
        // The children's windows live in this form's area: they go first, and the children become forms of
        // their own.
        for (Form* child : std::exchange(mdiChildren_, {})) {
            child->DestroyHandle();
            child->mdiParent_ = nullptr;
        }
    }
}

void Form::MakeMdiClient() {
    qt::Peer* peer = PeerWidget();
    if (formStyle_ != FormStyle::fsMDIForm || mdiClient_ || !peer) {
        return;
    }
    mdiClient_ = new qt::MdiClient(*this, peer);
    // Below the form's own controls, which it never overlaps.
    mdiClient_->lower();
    mdiClient_->show();
    PlaceMdiClient();
    // Children shown while the parent had no window come back into the new area.
    for (Form* child : mdiChildren_) {
        if (child->Visible()) {
            child->HandleNeeded();
            child->PeerWidget()->show();
            child->MdiChildShowingChanged();
        }
    }
}

void Form::PlaceMdiClient() {
    if (!mdiClient_ || !HandleAllocated()) {
        return;
    }
    Rect area = ClientRect();
    for (int i = 0; i < ControlCount(); ++i) {
        const Control* control = Controls(i);
        if (!control->Visible() || IsPopupWindow(control)) {
            continue;
        }
        switch (control->GetAlign()) {
        case Align::alTop:
            area.Top = std::max(area.Top, control->Top() + control->Height());
            break;
        case Align::alBottom:
            area.Bottom = std::min(area.Bottom, control->Top());
            break;
        case Align::alLeft:
            area.Left = std::max(area.Left, control->Left() + control->Width());
            break;
        case Align::alRight:
            area.Right = std::min(area.Right, control->Left());
            break;
        default:
            break;
        }
    }
    const Point offset = ClientOffset();
    const QRect geometry(offset.X + area.Left, offset.Y + area.Top, std::max(0, area.Width()),
                         std::max(0, area.Height()));
    if (mdiClient_->geometry() != geometry) {
        mdiClient_->setGeometry(geometry);
    }
}

Rect Form::MdiClientArea() const {
    if (!mdiParent_ || !mdiParent_->mdiClient_) {
        return {};
    }
    const QRect area = roomOf(*mdiParent_->mdiClient_);
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void Form::MakeMdiWindow() {
    qt::Peer* peer = PeerWidget();
    if (!mdiParent_ || mdiWindow_ || !peer) {
        return;
    }
    mdiParent_->HandleNeeded();
    if (!mdiParent_->mdiClient_) {
        return;
    }
    auto* window = new qt::MdiSubWindow(*this, nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    {
        FlagScope syncing(mdiSyncing_);
        FlagScope quiet(mdiParent_->mdiQuiet_);
        mdiParent_->mdiClient_->addSubWindow(window);
        window->setWidget(peer);
        window->setWindowTitle(qt::ToQString(Caption()));
        window->setWindowIcon(qt::CaptionIconOf(*this, mdiParent_));
        window->hide();
    }
    mdiWindow_ = window;
    PlaceMdiWindow(true);
}

void Form::PlaceMdiWindow(bool sizeChanged) {
    qt::Peer* peer = PeerWidget();
    if (!mdiWindow_ || !peer) {
        return;
    }
    if (!mdiSyncing_ && !mdiWindow_->isMinimized() && !mdiWindow_->isMaximized()) {
        const QRect geometry(Left(), Top(), Width(), Height());
        if (mdiWindow_->geometry() != geometry) {
            FlagScope syncing(mdiSyncing_);
            mdiWindow_->setGeometry(geometry);
        }
    }
    // The form's window fills what the caption and the frame leave (a minimised child keeps its size).
    if (!mdiWindow_->isMinimized()) {
        const QRect inner = mdiWindow_->contentsRect();
        if (peer->geometry() != inner) {
            peer->setGeometry(inner);
            sizeChanged = true;
        }
    }
    if (sizeChanged) {
        peer->InvalidateAll();
        const Rect client = ClientRect();
        Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(client.Width(), client.Height()));
    }
}

void Form::MdiWindowGeometryChanged() {
    if (mdiSyncing_ || !mdiWindow_) {
        return;
    }
    const QRect g = mdiWindow_->geometry();
    // A handler that hears of the new size may free the form.
    const uint64_t serial = ObjectSerial();
    mdiSyncing_ = true;
    if (BoundsRect() != Rect{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()}) {
        SetBounds(g.x(), g.y(), g.width(), g.height());
    } else {
        PlaceMdiWindow(false);
    }
    if (IsLiveObject(this, serial)) {
        mdiSyncing_ = false;
    }
}

void Form::SetMdiWindowState(WindowState state) {
    // A maximised child fills the area, a minimised one is an icon along its bottom edge. A hidden child takes
    // the state when it shows.
    if (mdiWindow_->isHidden() || !mdiParent_) {
        return;
    }
    Form* parent = mdiParent_;
    const Rect normal = normalBounds_;
    {
        // The area would activate the child whose state changes.
        FlagScope quiet(parent->mdiQuiet_);
        switch (state) {
        case WindowState::wsMinimized:
            mdiWindow_->showMinimized();
            break;
        case WindowState::wsMaximized:
            mdiWindow_->showMaximized();
            break;
        default:
            mdiWindow_->showNormal();
            break;
        }
    }
    if (state == WindowState::wsNormal) {
        // Back to the normal rectangle, which a placement may have changed meanwhile.
        SetBoundsRect(normal);
    }
    if (state == WindowState::wsMaximized) {
        ActivateMDIChild();
    } else {
        parent->ActivateFirstMdiChild();
    }
}

void Form::MdiChildShowingChanged() {
    if (!mdiWindow_ || !mdiParent_) {
        return;
    }
    Form* parent = mdiParent_;
    if (!Visible()) {
        pendingState_ = stateOfSubWindow(*mdiWindow_);
        bool wasActive = false;
        for (const Form* child : parent->mdiChildren_) {
            if (child->mdiWindow_ && !child->mdiWindow_->isHidden()) {
                wasActive = child == this;
                break;
            }
        }
        {
            FlagScope quiet(parent->mdiQuiet_);
            mdiWindow_->hide();
        }
        if (wasActive) {
            parent->ActivateFirstMdiChild();
        }
        return;
    }
    {
        FlagScope quiet(parent->mdiQuiet_);
        mdiWindow_->show();
    }
    // A state given while hidden is taken now; otherwise the child shows as the area puts it (maximised in
    // place of the active child when that is maximised).
    if (pendingState_ != WindowState::wsNormal && stateOfSubWindow(*mdiWindow_) != pendingState_) {
        SetWindowState(pendingState_);
    }
    ActivateMDIChild();
}

void Form::ActivateFirstMdiChild() {
    if (!mdiClient_) {
        return;
    }
    for (Form* child : mdiChildren_) {
        if (child->Visible() && child->mdiWindow_ && !child->mdiWindow_->isHidden()) {
            {
                FlagScope quiet(mdiQuiet_);
                mdiClient_->setActiveSubWindow(child->mdiWindow_);
            }
            MdiChildActivated(child);
            return;
        }
    }
}

void Form::MdiChildActivated(Form* child) {
    if (mdiQuiet_) {
        return;
    }
    const auto at = std::find(mdiChildren_.begin(), mdiChildren_.end(), child);
    if (at == mdiChildren_.end()) {
        return;
    }
    std::rotate(mdiChildren_.begin(), at, at + 1);
    // The keyboard follows the activation: to the control that last had the focus in the child, or its first.
    qt::Peer* peer = child->PeerWidget();
    qt::Peer* own = PeerWidget();
    if (!peer || !own || !child->Visible() || child->mdiWindow_->isMinimized()) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == peer || peer->isAncestorOf(focus))) {
        return;
    }
    if (!own->isVisible() || (QApplication::activeWindow() && !own->isActiveWindow())) {
        // The parent does not show yet, or another window is active (a modal dialog): the focus comes with
        // the parent's activation.
        return;
    }
    WinControl* target = child->activeControl_ && child->activeControl_->CanFocus()
                             ? child->activeControl_
                             : child->FindNextControl(nullptr, true, true, false);
    if (!target) {
        target = child;
    }
    if (target->CanFocus()) {
        target->SetFocus();
    }
}

void Form::Cascade() {
    if (!mdiClient_) {
        return;
    }
    std::vector<Form*> children = ShownMdiChildren(false);
    if (children.empty()) {
        return;
    }
    const QRect area = roomForArranging(children, ShownMdiChildren(true), roomOf(*mdiClient_));
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    const int count = static_cast<int>(children.size());
    const int width = std::max(area.width() / 2, area.width() - step * (count - 1));
    const int height = std::max(area.height() / 2, area.height() - step * (count - 1));
    // As many places down the diagonal as fit; further windows start again at the top left.
    const int places = std::max(1, std::min((area.width() - width) / step, (area.height() - height) / step) + 1);
    // The least recently active at the top left, the active one last and on top.
    for (int i = 0; i < count; ++i) {
        Form* child = children[static_cast<size_t>(count - 1 - i)];
        const int offset = (i % places) * step;
        child->mdiWindow_->setGeometry(area.left() + offset, area.top() + offset, width, height);
        child->mdiWindow_->raise();
    }
}

void Form::Tile() {
    if (!mdiClient_) {
        return;
    }
    std::vector<Form*> children = ShownMdiChildren(false);
    if (children.empty()) {
        return;
    }
    const QRect area = roomForArranging(children, ShownMdiChildren(true), roomOf(*mdiClient_));
    const int count = static_cast<int>(children.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = children[static_cast<size_t>(i)]->mdiWindow_;
        if (tileMode_ == TileMode::tbHorizontal) {
            const int top = area.top() + area.height() * i / count;
            const int bottom = area.top() + area.height() * (i + 1) / count;
            window->setGeometry(area.left(), top, area.width(), bottom - top);
        } else {
            const int left = area.left() + area.width() * i / count;
            const int right = area.left() + area.width() * (i + 1) / count;
            window->setGeometry(left, area.top(), right - left, area.height());
        }
    }
}

void Form::ArrangeIcons() {
    if (!mdiClient_) {
        return;
    }
    const QRect area = roomOf(*mdiClient_);
    int x = area.left();
    int rowBottom = area.bottom() + 1;
    int rowHeight = 0;
    for (Form* child : ShownMdiChildren(true)) {
        QMdiSubWindow* window = child->mdiWindow_;
        if (x > area.left() && x + window->width() > area.right() + 1) {
            // The row is full: the next one lies above it.
            x = area.left();
            rowBottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(x, rowBottom - window->height());
        x += window->width();
        rowHeight = std::max(rowHeight, window->height());
    }
}

void Form::DestroyWnd() {
    // A parent's area holds its children's windows: they go first.
    for (Form* child : mdiChildren_) {
        child->DestroyHandle();
    }
    if (mdiClient_) {
        // It goes with the form's window.
        std::exchange(mdiClient_, nullptr)->Detach();
    }
    qt::MdiSubWindow* window = std::exchange(mdiWindow_, nullptr);
    if (!window) {
        CustomControl::DestroyWnd();
        return;
    }
    window->Detach();
    FlagScope quiet(mdiParent_ ? mdiParent_->mdiQuiet_ : mdiQuiet_);
    CustomControl::DestroyWnd();
    qt::RetireWidget(window);
}

void Form::ActivateMDIChild() {
    if (!mdiParent_ || !mdiWindow_) {
        BringToFront();
        return;
    }
    if (!Visible() || !mdiParent_->mdiClient_) {
        return;
    }
    Form* parent = mdiParent_;
    mdiWindow_->raise();
    {
        FlagScope quiet(parent->mdiQuiet_);
        parent->mdiClient_->setActiveSubWindow(mdiWindow_);
    }
    parent->MdiChildActivated(this);
}

} // namespace kx::fw
