#include "framework/Application.h"

#include "framework/Exception.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimerEvent>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace kx::fw {

namespace {

struct Handlers {
    ExceptionHandler exception;
    MessageBoxHandler messageBox;
    BeepHandler beep;
    DebugOutputHandler debugOutput;
};

Handlers& handlers() {
    static Handlers instance;
    return instance;
}

struct HintSettings {
    bool show = true;
    Color color = kDefaultHintColor;
};

HintSettings& hintSettings() {
    static HintSettings instance;
    return instance;
}

int firstButton(uint32_t flags) {
    switch (flags & 0x0F) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

// Watches every event of the program's thread during a wait: anything but the wait's own deadline timer
// means something came. The deadline is a timer of this object, so that the blocked event loop wakes at it.
class WaitWatch : public QObject {
public:
    bool came = false;
    bool expired = false;
    int deadlineId = 0;

    bool eventFilter(QObject* watched, QEvent* /*event*/) override {
        if (watched != this) {
            came = true;
        }
        return false;
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == deadlineId) {
            expired = true;
        }
    }
};

} // namespace

void InitializeApplication(int& argc, char** argv) {
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
    }
}

namespace {

// How many RunApplication loops are running now.
int runningLoops = 0;

} // namespace

namespace {
bool terminated = false;
std::string applicationTitle;
} // namespace

void TerminateApplication() {
    terminated = true;
    QuitApplication();
}

bool ApplicationTerminated() {
    return terminated;
}

const std::string& ApplicationTitle() {
    return applicationTitle;
}
void SetApplicationTitle(const std::string& title) {
    applicationTitle = title;
}

void CloseMainFormOnTerminationSignals() {}

int RunApplication() {
    qt::EnsureApplication();
    if (terminated) {
        return 0;
    }
    struct Running {
        Running() { ++runningLoops; }
        ~Running() { --runningLoops; }
    } running;
    return QApplication::exec();
}

void QuitApplication() {
    // Only a running loop is ended: asked with none running, Qt would hold the quit and end every modal loop
    // (a message box, a dialog) at once until the next RunApplication.
    if (runningLoops == 0) {
        return;
    }
    // Not QCoreApplication::quit: a GUI application first sends every window a close of its own and keeps
    // running while any window refuses, and every form's window hands its close to Form::Close instead of
    // accepting it.
    if (QCoreApplication::instance()) {
        QCoreApplication::exit(0);
    }
}

void ProcessMessages() {
    qt::EnsureApplication();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Windows whose controls went during event handling, once none of their events is on the stack.
    qt::FreeRetiredPeers();
}

bool WaitMessage(uint32_t timeoutMs) {
    qt::EnsureApplication();
    WaitWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    if (timeoutMs == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        watch.deadlineId = watch.startTimer(static_cast<int>(std::min<uint32_t>(timeoutMs, INT_MAX)), Qt::PreciseTimer);
        // Each pass blocks in the event dispatcher until at least one event is delivered.
        while (!watch.came && !watch.expired) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        watch.killTimer(watch.deadlineId);
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    qt::FreeRetiredPeers();
    return watch.came;
}

void HandleException(Object* sender) {
    if (!std::current_exception()) {
        return;
    }
    try {
        throw;
    } catch (const std::exception& error) {
        if (handlers().exception) {
            handlers().exception(sender, error);
        } else {
            MessageBox(error.what(), "Error", MB_OK | MB_ICONERROR);
        }
    } catch (...) {
        const Exception unknown("An unknown error occurred");
        if (handlers().exception) {
            handlers().exception(sender, unknown);
        } else {
            MessageBox(unknown.Message(), "Error", MB_OK | MB_ICONERROR);
        }
    }
}

ExceptionHandler SetExceptionHandler(ExceptionHandler handler) {
    return std::exchange(handlers().exception, std::move(handler));
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    if (handlers().messageBox) {
        return handlers().messageBox(text, caption, flags);
    }
    qt::EnsureApplication();
    if (QGuiApplication::platformName() == "offscreen") {
        std::cerr << "[message box] " << caption << ": " << text << '\n';
        return firstButton(flags);
    }
    QMessageBox box;
    box.setWindowTitle(qt::ToQString(caption));
    box.setText(qt::ToQString(text));
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(handlers().messageBox, std::move(handler));
}

void MessageBeep(uint32_t type) {
    if (handlers().beep) {
        handlers().beep(type);
        return;
    }
    qt::EnsureApplication();
    QApplication::beep();
}

BeepHandler SetBeepHandler(BeepHandler handler) {
    return std::exchange(handlers().beep, std::move(handler));
}

uint32_t GetTickCount() {
    return static_cast<uint32_t>(platform::CurrentClock().NowMilliseconds());
}

void OutputDebugString(const std::string& text) {
    if (handlers().debugOutput) {
        handlers().debugOutput(text);
        return;
    }
    // One line per call, so that messages from different places do not run together.
    std::cerr << text;
    if (text.empty() || text.back() != '\n') {
        std::cerr << '\n';
    }
}

DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler) {
    return std::exchange(handlers().debugOutput, std::move(handler));
}

bool ShowHint() {
    return hintSettings().show;
}

void SetShowHint(bool showHint) {
    hintSettings().show = showHint;
}

Color HintColor() {
    return hintSettings().color;
}

void SetHintColor(Color color) {
    hintSettings().color = color;
}

} // namespace kx::fw

namespace kx::fw {

namespace {

struct ProgramPathState {
    std::mutex lock;
    std::string real;
    std::string chosen;
};

ProgramPathState& programPathState() {
    static ProgramPathState state;
    return state;
}

} // namespace

std::string ProgramPath() {
    ProgramPathState& state = programPathState();
    std::lock_guard guard(state.lock);
    if (!state.chosen.empty()) {
        return state.chosen;
    }
    if (state.real.empty()) {
        // The running program's file, read once: it does not change while the program runs.
        std::error_code error;
        const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) {
            state.real = path.string();
        }
    }
    return state.real;
}

void SetProgramPath(const std::string& path) {
    ProgramPathState& state = programPathState();
    std::lock_guard guard(state.lock);
    state.chosen = path;
}

} // namespace kx::fw
