#include "framework/Application.h"

#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace kx::fw {

namespace {

struct Handlers {
    ExceptionHandler exception;
    MessageBoxHandler messageBox;
    BeepHandler beep;
    DebugOutputHandler debugOutput;
    uint64_t messageBoxes = 0;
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
// Set while a termination signal closes the main form.
bool closingOnSignal = false;

// Termination signals reach the message loop through a pipe: the handler only writes a byte into it (all a
// signal handler may safely do), and a notifier in the program's thread reads it and closes the main form.
struct SignalPipe {
    int readEnd = -1;
    int writeEnd = -1;
    QSocketNotifier* notifier = nullptr;
    bool installed = false;
    struct sigaction previous[3] = {};
};

SignalPipe signalPipe;
constexpr int kTerminationSignals[3] = {SIGTERM, SIGHUP, SIGINT};
// Read by the handler: set before the handlers are installed and cleared only after they are taken away.
volatile sig_atomic_t signalWriteEnd = -1;

extern "C" void OnTerminationSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
    errno = savedErrno;
}

void TerminationSignalArrived() {
    char bytes[64];
    while (::read(signalPipe.readEnd, bytes, sizeof bytes) > 0) {
    }
    Form* form = MainForm();
    if (!form) {
        TerminateApplication();
        return;
    }
    // The user's close: the form's close query may refuse it, and the program then goes on running.
    // A close that goes ahead before the message loop has started ends the program as soon as it starts.
    closingOnSignal = true;
    try {
        form->Close();
    } catch (...) {
        HandleException(form);
    }
    closingOnSignal = false;
}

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
    // The application's name (kept by Qt also before the application object exists), which the window system
    // shows for the program. Not Qt's display name: once that is set, Qt appends it to the title of every
    // window ("Options - <title>"), and each form's window shows exactly its caption.
    QCoreApplication::setApplicationName(qt::ToQString(title));
}

void CloseMainFormOnTerminationSignals() {
    qt::EnsureApplication();
    if (signalPipe.installed) {
        return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw Exception(std::string("Cannot watch for termination signals: ") + std::strerror(errno));
    }
    signalPipe.readEnd = ends[0];
    signalPipe.writeEnd = ends[1];
    signalWriteEnd = ends[1];
    signalPipe.notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(signalPipe.notifier, &QSocketNotifier::activated, signalPipe.notifier,
                     [] { TerminationSignalArrived(); });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the signal is handled in the message loop, not where it struck.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i) {
        ::sigaction(kTerminationSignals[i], nullptr, &signalPipe.previous[i]);
        // A signal the program was started to ignore (nohup, a background job's Ctrl+C) stays ignored.
        if (signalPipe.previous[i].sa_handler != SIG_IGN) {
            ::sigaction(kTerminationSignals[i], &action, nullptr);
        }
    }
    signalPipe.installed = true;
}

void RestoreTerminationSignals() {
    if (!signalPipe.installed) {
        return;
    }
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i) {
        ::sigaction(kTerminationSignals[i], &signalPipe.previous[i], nullptr);
    }
    signalWriteEnd = -1;
    delete signalPipe.notifier;
    ::close(signalPipe.readEnd);
    ::close(signalPipe.writeEnd);
    signalPipe = SignalPipe{};
}

void ResetApplicationTerminatedForTests() {
    terminated = false;
}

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
        // The main form closed on a termination signal during start-up: the loop, once started, ends at once.
        if (closingOnSignal) {
            terminated = true;
        }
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
    } catch (const EAbort&) {
        // Called off by the user: nothing to tell.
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
    ++handlers().messageBoxes;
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

uint64_t MessageBoxCount() {
    return handlers().messageBoxes;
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
