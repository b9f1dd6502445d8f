#pragma once

#include "framework/Persistent.h"
#include "framework/Types.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

// Application services: the message pump, the exception handler, message boxes, beeps, the tick count,
// debug output and the application's hint settings. Message boxes, beeps and debug output can be redirected (tests
// record them).
namespace kx::fw {

// Creates the Qt application with the program's arguments; without it, the first window or font made
// creates one with none.
void InitializeApplication(int& argc, char** argv);
// Runs the message loop until QuitApplication.
int RunApplication();
// Ends the running message loop once the current message is done. The windows are left as they are: none is
// asked to close (a form's window hands a close to the form, whose handlers would run a second time).
// Without a running loop it does nothing.
void QuitApplication();

// Asks the application to end: a running message loop ends once the current message is done, and a loop
// that has not started yet (RunApplication called after start-up) returns at once. Windows are not asked to
// close. ApplicationTerminated tells whether it was asked.
void TerminateApplication();
bool ApplicationTerminated();

// The application's title (the program's name in the window system and its task list). Windows' titles
// are left alone: each form's window shows exactly its caption.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// From now on SIGTERM, SIGHUP and SIGINT (the session ending, the terminal closing, Ctrl+C) close the
// application's main form through its Close, once the signal reaches the message loop: its close query and
// OnClose run as for the user's close. Without a main form the signal terminates the application. A signal
// that was ignored when this is called (the program started under nohup, or in the background) stays ignored.
// Called again it does nothing. Throws Exception when the signals cannot be watched.
void CloseMainFormOnTerminationSignals();
// Gives the three signals back the handling they had before (used by tests).
void RestoreTerminationSignals();
// For tests: forgets that the application was asked to end, so that another loop can run.
void ResetApplicationTerminatedForTests();

// Runs what is pending: posted messages, due timers, input and painting; returns when nothing is left.
void ProcessMessages();

// Sleeps until something arrives (input, a posted message, a due timer, painting) or TimeoutMs milliseconds
// have passed, without using the processor meanwhile, so that loops which pump messages rest between them.
// Qt delivers what woke the wait as it wakes, so the wait runs it (as ProcessMessages would). True when
// something came, false on the timeout with nothing come. Something already pending answers true at once; a
// timeout of 0 only looks.
bool WaitMessage(uint32_t timeoutMs);

// Hands the exception now being handled (call from a catch block) to the exception handler, with the
// object that raised it. The default handler shows the exception's message in an error box. An EAbort is
// no error: it goes to no handler and shows nothing.
void HandleException(Object* sender);
using ExceptionHandler = std::function<void(Object* sender, const std::exception& error)>;
// Installs a handler (empty for the default); returns the previous one.
ExceptionHandler SetExceptionHandler(ExceptionHandler handler);

constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_OKCANCEL = 0x01;
constexpr uint32_t MB_YESNOCANCEL = 0x03;
constexpr uint32_t MB_YESNO = 0x04;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A modal message box; returns the id of the button pressed. On the headless (offscreen) display no one
// can answer, so the box is written to the error output and its first button is the answer.
int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, uint32_t flags)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
// How many message boxes have been shown (through MessageBox, whoever answered them) since the start.
uint64_t MessageBoxCount();

// The default beep (type 0) or the beep of a message-box kind (e.g. MB_ICONERROR).
void MessageBeep(uint32_t type);
using BeepHandler = std::function<void(uint32_t type)>;
BeepHandler SetBeepHandler(BeepHandler handler);

// Milliseconds of the monotonic clock (platform/Clock.h, which tests may replace), wrapped to 32 bits.
uint32_t GetTickCount();

// Writes a line for developers to the error output.
void OutputDebugString(const std::string& text);
using DebugOutputHandler = std::function<void(const std::string& text)>;
DebugOutputHandler SetDebugOutputHandler(DebugOutputHandler handler);

// The application's hint settings: whether hints show at all (true at start; while false no hint window
// shows) and the colour hint windows are made with (a pale yellow at start).
constexpr Color kDefaultHintColor = RGB(0xFF, 0xFF, 0xE1);
bool ShowHint();
void SetShowHint(bool showHint);
Color HintColor();
void SetHintColor(Color color);

// The running program's file: its full path (from /proc/self/exe), or the path a test set (empty: back to
// the real one).
std::string ProgramPath();
void SetProgramPath(const std::string& path);

} // namespace kx::fw
