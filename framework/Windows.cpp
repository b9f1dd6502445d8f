/*
 * Keeps one program-wide table from handle to window, where a window is either a control or a bare
 * message procedure, and answers the window calls from it. A sent message runs its control or
 * procedure at once; posted messages and timer ticks first pass through one QObject on Qt's event
 * queue, then take that same send path. Timers sit in two maps, one for lookups by window and id
 * and one for Qt's ticks, and both must change together. Unregistering a window also ends its
 * timers and its capture. Focus and hit tests start from Qt's widgets and map back to handles.
 */
#include "framework/Windows.h"

#include "framework/Application.h"
#include "framework/RegionalSettings.h"
#include "framework/WinControl.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPixmap>
#include <QTimerEvent>
#include <algorithm>
#include <map>
#include <utility>

namespace kx::fw {

namespace {

// Either the control or the procedure is set, depending on whether RegisterControlWindow or
// AllocateHWnd made the entry. The peer stays null until AttachPeer. Neither pointer is owned:
// erasing the entry deletes no control and no peer.
struct WindowEntry {
    WinControl* control = nullptr;
    WindowProcedure procedure;
    qt::Peer* peer = nullptr;
};

// A timer the framework runs: Qt's id for it and the interval it was set to.
struct RunningTimer {
    int qtId;
    uint32_t interval;
};

// Timer ids are unique only within a window, so the handle is part of the key. Handles compare
// first: (3, 9) sorts before (4, 1).
struct TimerKey {
    WindowHandle handle;
    uintptr_t id;
    friend bool operator<(const TimerKey& a, const TimerKey& b) {
        return a.handle != b.handle ? a.handle < b.handle : a.id < b.id;
    }
};

// An event number reserved from Qt, so Dispatcher::event can tell posted messages from Qt's own
// events before it casts.
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessage : QEvent {
    PostedMessage(WindowHandle target, const Message& m) : QEvent(kPostedMessage), handle(target), message(m) {}
    WindowHandle handle;
    Message message;
};

// Delivers posted messages and window timers through Qt's event queue.
class Dispatcher : public QObject {
protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
};

struct Table {
    std::map<WindowHandle, WindowEntry> windows;
    // Starts at 1 because 0 stands for "no window", and only ever counts up.
    WindowHandle next = 1;
    // The way back from a tick, since Qt reports nothing but its own timer id.
    std::map<int, TimerKey> timersByQtId;
    std::map<TimerKey, RunningTimer> timers;
    WindowHandle capture = 0;
    Dispatcher* dispatcher = nullptr;
};

// Built on the first call, so code that runs during static initialization can use it too.
Table& table() {
    static Table instance;
    return instance;
}

// Makes the receiver on first use. The Qt application has to exist before it, because posted
// events and timers are served by the application's event loop.
Dispatcher& dispatcher() {
    Table& t = table();
    if (!t.dispatcher) {
        qt::EnsureApplication();
        t.dispatcher = new Dispatcher;
    }
    return *t.dispatcher;
}

// The pointer stays good while other windows come and go, but not once this window's own entry is
// erased. Code that runs handlers must not rely on it afterwards.
WindowEntry* entryOf(WindowHandle handle) {
    auto& windows = table().windows;
    const auto it = windows.find(handle);
    return it == windows.end() ? nullptr : &it->second;
}

// Delivery from the event queue: nothing may escape into Qt.
void deliver(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    try {
        // SendMessage already deals with exceptions from controls; one thrown by a hidden window's
        // procedure passes through it and is caught here.
        SendMessage(handle, message, wParam, lParam);
    } catch (...) {
        HandleException(nullptr);
    }
}

bool Dispatcher::event(QEvent* event) {
    if (event->type() == kPostedMessage) {
        auto* posted = static_cast<PostedMessage*>(event);
        // Checked again at delivery, because the window may have gone since PostMessage accepted
        // the message.
        if (IsWindow(posted->handle)) {
            deliver(posted->handle, posted->message.Msg, posted->message.WParam, posted->message.LParam);
        }
        return true;
    }
    return QObject::event(event);
}

void Dispatcher::timerEvent(QTimerEvent* event) {
    const auto& byId = table().timersByQtId;
    const auto it = byId.find(event->timerId());
    if (it != byId.end()) {
        // Copied, because the WM_TIMER handler may kill or restart this timer, which erases the
        // map entry the iterator points to.
        const TimerKey key = it->second;
        deliver(key.handle, WM_TIMER, key.id, 0);
    }
}

void killTimers(WindowHandle handle) {
    Table& t = table();
    for (auto it = t.timers.begin(); it != t.timers.end();) {
        if (it->first.handle == handle) {
            // The Qt id is read from the entry for both calls, so the entry itself is erased last.
            dispatcher().killTimer(it->second.qtId);
            t.timersByQtId.erase(it->second.qtId);
            it = t.timers.erase(it);
        } else {
            ++it;
        }
    }
}

// The windowed siblings of a window (with windows), bottom first.
std::vector<WindowHandle> siblingsOf(WindowHandle handle) {
    WinControl* control = FindControl(handle);
    if (!control) {
        return {};
    }
    // A popup is ordered among the top-level windows even though its control has a parent; the
    // loop below leaves popups out for the same reason.
    if (!control->Parent() || control->IsPopup()) {
        return TopLevelWindows();
    }
    std::vector<WindowHandle> out;
    WinControl* parent = control->Parent();
    for (int i = 0; i < parent->ControlCount(); ++i) {
        if (auto* win = dynamic_cast<WinControl*>(parent->Controls(i));
            win && win->HandleAllocated() && !IsPopupWindow(win)) {
            out.push_back(win->Handle());
        }
    }
    return out;
}

// The test switch of SetTimersRefused.
bool& timersRefused() {
    static bool refused = false;
    return refused;
}

} // namespace

namespace qt {

// Gives the control a fresh handle each time, so a control registered again gets a different one.
// Until AttachPeer is called, the window cannot take the capture, be grabbed or be listed as
// top-level.
WindowHandle RegisterControlWindow(WinControl* control) {
    Table& t = table();
    const WindowHandle handle = t.next++;
    t.windows[handle].control = control;
    return handle;
}

void AttachPeer(WindowHandle handle, Peer* peer) {
    if (WindowEntry* entry = entryOf(handle)) {
        entry->peer = peer;
    }
}

// Timers and capture go before the entry, so neither is left naming a dead handle. Messages still
// queued are not removed; they are dropped on delivery. A second call for the same handle does
// nothing.
void UnregisterWindow(WindowHandle handle) {
    Table& t = table();
    if (!t.windows.count(handle)) {
        return;
    }
    killTimers(handle);
    if (t.capture == handle) {
        ReleaseCapture();
    }
    t.windows.erase(handle);
}

Peer* PeerOf(WindowHandle handle) {
    const WindowEntry* entry = entryOf(handle);
    return entry ? entry->peer : nullptr;
}

// A null widget, a widget that is no Peer and a Peer without a control all give 0, so callers can
// pass Qt's answers on unchecked.
WindowHandle HandleOfWidget(const QWidget* widget) {
    const auto* peer = dynamic_cast<const Peer*>(widget);
    return peer && peer->Control() ? peer->Handle() : 0;
}

} // namespace qt

WindowHandle AllocateHWnd(WindowProcedure procedure) {
    dispatcher();
    Table& t = table();
    const WindowHandle handle = t.next++;
    t.windows[handle].procedure = std::move(procedure);
    return handle;
}

void DeallocateHWnd(WindowHandle handle) {
    // Handles of controls are ignored here; only windows made by AllocateHWnd are freed this way.
    if (WindowEntry* entry = entryOf(handle); entry && !entry->control) {
        qt::UnregisterWindow(handle);
    }
}

bool IsWindow(WindowHandle handle) {
    return handle != 0 && entryOf(handle) != nullptr;
}

WinControl* FindControl(WindowHandle handle) {
    const WindowEntry* entry = entryOf(handle);
    return entry ? entry->control : nullptr;
}

bool InvalidateRgn(WindowHandle handle, const Region& region) {
    WinControl* control = FindControl(handle);
    if (!control) {
        return false;
    }
    for (const Rect& r : region.Rects()) {
        control->InvalidateRect(r);
    }
    return true;
}

bool PostMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!IsWindow(handle)) {
        return false;
    }
    // Qt's queue takes ownership of the event and deletes it after delivery. Any result the
    // handler sets is lost.
    QCoreApplication::postEvent(&dispatcher(), new PostedMessage(handle, {message, wParam, lParam, 0}));
    return true;
}

intptr_t SendMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    WindowEntry* entry = entryOf(handle);
    if (!entry) {
        return 0;
    }
    // Exceptions are treated differently on the two paths: a control's are handled here and give
    // 0, while those of a hidden window's procedure reach the caller.
    if (WinControl* control = entry->control) {
        try {
            return control->Perform(message, wParam, lParam);
        } catch (...) {
            HandleException(control);
            return 0;
        }
    }
    // A copy: the procedure may free its own window while it runs.
    const WindowProcedure procedure = entry->procedure;
    Message m{message, wParam, lParam, 0};
    // Calling an empty std::function would throw, so a window without a procedure just answers 0.
    if (procedure) {
        procedure(m);
    }
    return m.Result;
}

void BroadcastRegionalChange() {
    // Read before anyone is told, so that handlers already see the new values.
    ReloadRegionalSettings();
    static const char kSection[] = "intl";
    // A list taken first: a window told may make or free windows.
    std::vector<WindowHandle> handles;
    for (const auto& entry : table().windows) {
        handles.push_back(entry.first);
    }
    for (const WindowHandle handle : handles) {
        if (IsWindow(handle)) {
            // One window's failure goes to the exception handler and the others are still told.
            try {
                SendMessage(handle, WM_WININICHANGE, 0, reinterpret_cast<intptr_t>(kSection));
            } catch (...) {
                HandleException(nullptr);
            }
        }
    }
}

bool SetTimer(WindowHandle handle, uintptr_t id, uint32_t interval) {
    if (!IsWindow(handle) || timersRefused()) {
        return false;
    }
    // Without this, setting an id again would overwrite its entry and leave the old Qt timer
    // running with nothing left to stop it by.
    KillTimer(handle, id);
    // An interval of 0 or 5 becomes 10, and 3000000000 becomes 2147483647, the largest value that
    // fits the int Qt takes.
    const uint32_t limited = std::clamp<uint32_t>(interval, 10u, 0x7FFFFFFFu);
    const int qtId = dispatcher().startTimer(static_cast<int>(limited));
    // Qt answers 0 when it cannot start a timer. Nothing is recorded then, but an earlier timer
    // with this id has already been killed.
    if (qtId == 0) {
        return false;
    }
    Table& t = table();
    t.timers[{handle, id}] = {qtId, limited};
    t.timersByQtId[qtId] = {handle, id};
    return true;
}

bool KillTimer(WindowHandle handle, uintptr_t id) {
    Table& t = table();
    const auto it = t.timers.find({handle, id});
    if (it == t.timers.end()) {
        return false;
    }
    dispatcher().killTimer(it->second.qtId);
    t.timersByQtId.erase(it->second.qtId);
    t.timers.erase(it);
    return true;
}

WindowHandle GetFocus() {
    // Without an application no widget can have the focus, and asking does not create one.
    if (!QCoreApplication::instance()) {
        return 0;
    }
    return qt::HandleOfWidget(QApplication::focusWidget());
}

WindowHandle GetActiveWindow() {
    if (!QCoreApplication::instance()) {
        return 0;
    }
    return qt::HandleOfWidget(QApplication::activeWindow());
}

WindowHandle GetCapture() {
    return table().capture;
}

void SetCapture(WindowHandle handle) {
    // Only a window with a peer can hold the capture; a dead or hidden window's handle clears it
    // instead.
    table().capture = qt::PeerOf(handle) ? handle : 0;
}

void ReleaseCapture() {
    table().capture = 0;
}

WindowHandle WindowFromPoint(Point screen) {
    if (!QCoreApplication::instance()) {
        return 0;
    }
    const QPoint global(screen.X, screen.Y);
    // The program's top-level windows showing at the point. Windows owned by another one (popups) lie above
    // their owner, and the active window above the rest.
    QWidget* best = nullptr;
    // Below the lowest rank, so that an ordinary window (0) is still accepted. An active window
    // (1) replaces it, and an owned window (2) replaces both.
    int bestRank = -1;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !qt::HandleOfWidget(top) || !top->geometry().contains(global)) {
            continue;
        }
        int rank = 0;
        if (top->parentWidget()) {
            rank = 2;
        } else if (top == QApplication::activeWindow()) {
            rank = 1;
        }
        // Among windows of equal rank, the first one Qt lists is kept.
        if (rank > bestRank) {
            best = top;
            bestRank = rank;
        }
    }
    if (!best) {
        return 0;
    }
    // The innermost window there: a part of a window that is no window of its own (a line editor, a scroll
    // bar) counts as the window that holds it.
    QWidget* widget = best->childAt(best->mapFromGlobal(global));
    // childAt finds nothing where the point lies on the window's own surface.
    if (!widget) {
        widget = best;
    }
    // The walk up ends at the top-level window at the latest, since only windows with a handle
    // were candidates.
    for (; widget; widget = widget->parentWidget()) {
        if (const WindowHandle handle = qt::HandleOfWidget(widget)) {
            return handle;
        }
    }
    return 0;
}

WindowHandle GetWindow(WindowHandle handle, int relation) {
    if (relation == GW_CHILD) {
        WinControl* control = FindControl(handle);
        if (!control) {
            return 0;
        }
        // Later controls lie higher, so searching from the end finds the topmost child window
        // first.
        for (int i = control->ControlCount() - 1; i >= 0; --i) {
            if (auto* win = dynamic_cast<WinControl*>(control->Controls(i)); win && win->HandleAllocated()) {
                return win->Handle();
            }
        }
        return 0;
    }
    const std::vector<WindowHandle> order = siblingsOf(handle);
    const auto it = std::find(order.begin(), order.end(), handle);
    // Hidden windows, dead handles and top-level windows without a peer are not in the list. Past
    // this check the list cannot be empty, which front() and back() rely on.
    if (it == order.end()) {
        return 0;
    }
    // The list runs bottom to top while "first" means topmost. With {4, 7, 9} and handle 7, first
    // is 9, last is 4, next is 4 and previous is 9.
    switch (relation) {
    case GW_HWNDFIRST:
        return order.back();
    case GW_HWNDLAST:
        return order.front();
    case GW_HWNDNEXT:
        return it == order.begin() ? 0 : *(it - 1);
    case GW_HWNDPREV:
        return it + 1 == order.end() ? 0 : *(it + 1);
    default:
        return 0;
    }
}

WindowHandle GetParent(WindowHandle handle) {
    WinControl* control = FindControl(handle);
    // A parent whose window is not allocated counts as no parent.
    return control && control->Parent() && control->Parent()->HandleAllocated() ? control->Parent()->Handle() : 0;
}

// The map iterates by ascending handle, and handles are given out in rising order, so the result
// is oldest first without sorting.
std::vector<WindowHandle> TopLevelWindows() {
    std::vector<WindowHandle> out;
    for (const auto& [handle, entry] : table().windows) {
        // A popup window counts though its control has a parent: its window is a top-level one.
        if (entry.control && entry.peer && (!entry.control->Parent() || entry.control->IsPopup())) {
            out.push_back(handle);
        }
    }
    return out;
}

std::unique_ptr<Bitmap> GrabWindow(WindowHandle handle) {
    qt::Peer* peer = qt::PeerOf(handle);
    if (!peer) {
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>();
    BitmapAccess::SetImage(*bitmap, peer->grab().toImage());
    return bitmap;
}

bool TimerRuns(WindowHandle handle, uintptr_t id) {
    return table().timers.count({handle, id}) != 0;
}

uint32_t TimerInterval(WindowHandle handle, uintptr_t id) {
    const auto& timers = table().timers;
    const auto it = timers.find({handle, id});
    return it == timers.end() ? 0 : it->second.interval;
}

bool SetTimersRefused(bool refused) {
    return std::exchange(timersRefused(), refused);
}

} // namespace kx::fw
