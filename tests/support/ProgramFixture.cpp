/*
 * Runs the whole program inside a test, against a simulated thermometer that is reached through an
 * entry in the port settings. A test normally starts the simulator first, then the program, and
 * drives it through menus, timers and waits that pump the message loop. Modal forms and file
 * dialogs go to hooks that take prepared answers from queues and record what nobody answered.
 * Teardown runs backwards: timers, program, device handles, simulator, printer choice. External
 * tools turn printed PDF files into text and pictures.
 */
#include "tests/support/ProgramFixture.h"

#include "app/AppSettings.h"
#include "app/LibraryApi.h"
#include "app/ProgramEntry.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Printer.h"
#include "framework/Windows.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kx::test {

namespace {

namespace fs = std::filesystem;

// How long the program may take to close before the test ends its message loop by force.
constexpr int kCloseGuardMs = 30000;

} // namespace

ProgramFixture::ProgramFixture(uint16_t port) : port_(port), timers_(std::make_unique<QObject>()) {
    // The settings key and the distributor file both follow the program's path.
    fw::SetProgramPath(ProgramFilePath());
    // The hooks capture this object, so the destructor has to put the former ones back.
    InstallHooks();
}

// Repeats the teardown for whatever is still left. Timers go first because their callbacks reach
// the window and the simulator; the hooks go after the program has closed, so that a dialog shown
// while closing still gets an answer or is cancelled.
ProgramFixture::~ProgramFixture() {
    timers_.reset();
    sampler_.reset();
    if (main_ != nullptr) {
        CloseProgram();
    }
    devices_.clear();
    peer_.reset();
    RestorePrinter();
    RestoreHooks();
    fw::SetProgramPath("");
}

// The program closes here, while the test is still current, so that a bad exit status counts as
// its failure. A fresh timer owner replaces the old one, which deletes the pending timers with it.
void ProgramFixture::TearDown() {
    // The timers' conditions may name the test body's locals, which are gone now.
    timers_ = std::make_unique<QObject>();
    sampler_.reset();
    if (main_ != nullptr) {
        EXPECT_EQ(CloseProgram(), 0);
    }
    devices_.clear();
    peer_.reset();
    RestorePrinter();
}

std::string ProgramFixture::ProgramFilePath() {
    return std::string(KX_PROGRAM_OUTPUT_DIR) + "/Kestralogix";
}

// An unreadable or invalid file is recorded as a failure and yields a default scenario, so the
// caller always gets a value.
tools::ThermometerScenario ProgramFixture::Scenario(const std::string& fileName) {
    const std::string path = std::string(KX_SOURCE_DIR) + "/tools/scenarios/" + fileName;
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    std::optional<tools::ThermometerScenario> scenario = tools::ReadThermometerScenario(text.str(), error);
    EXPECT_TRUE(file && scenario.has_value()) << path << ": " << error;
    return scenario.value_or(tools::ThermometerScenario{});
}

// Replaces a running simulator; device handles are dropped before it because they are connected to
// its port. Works before or after the program's start: a running program gets the port through its
// live settings, otherwise it is stored for the next start to load.
void ProgramFixture::StartThermometer(const tools::ThermometerScenario& scenario, bool pace) {
    devices_.clear();
    peer_.reset();
    tools::ThermometerPeerOptions options;
    options.pace = pace;
    peer_ = std::make_unique<tools::ThermometerPeer>(scenario, options);
    peer_->Start();
    ASSERT_TRUE(
        platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(port_), peer_->DevicePath()));
    if (main_ != nullptr) {
        main_->GetSettings().SetDefaultComPort(port_);
        return;
    }
    // The user's own choice of port, as the Options dialog would have stored it.
    app::AppSettings settings;
    // Starts from the stored settings, so that choosing a port does not put defaults in place of
    // the others.
    settings.Load();
    settings.SetDefaultComPort(port_);
    ASSERT_TRUE(settings.Save());
}

void ProgramFixture::AddThermometerFault(const std::string& line) {
    ASSERT_NE(peer_, nullptr) << "no simulator runs";
    std::string error;
    const std::optional<tools::ThermometerScenario> parsed = tools::ReadThermometerScenario(line, error);
    // The line is parsed as a scenario of its own and must hold exactly one fault; with none or
    // two, nothing is added.
    ASSERT_TRUE(parsed.has_value() && parsed->faults.size() == 1) << line << ": " << error;
    peer_->AddFault(parsed->faults.front());
}

size_t ProgramFixture::AreaReads(uint8_t area) const {
    size_t count = 0;
    if (peer_ == nullptr) {
        return count;
    }
    for (const tools::ThermometerLogEntry& entry : peer_->Log()) {
        // The parameter list is tested for emptiness before its first byte is compared with the
        // area.
        count += entry.command == 0xD4 && !entry.parameters.empty() && entry.parameters[0] == area ? 1 : 0;
    }
    return count;
}

std::string ProgramFixture::ThermometerLog() const {
    std::string text;
    if (peer_ == nullptr) {
        return text;
    }
    for (const tools::ThermometerLogEntry& entry : peer_->Log()) {
        text += tools::FormatThermometerLogEntry(entry, peer_->StartMs()) + "\n";
    }
    return text;
}

// The program must not be running already. The reference stays good until CloseProgram.
app::TfrmMain& ProgramFixture::StartProgram(const std::vector<std::string>& arguments) {
    EXPECT_EQ(main_, nullptr) << "the program runs already";
    argumentTexts_.clear();
    argumentTexts_.push_back(ProgramFilePath());
    argumentTexts_.insert(argumentTexts_.end(), arguments.begin(), arguments.end());
    argv_.clear();
    for (std::string& argument : argumentTexts_) {
        // The pointers lead into the strings of argumentTexts_, so they are taken only once that
        // list is complete; growing it later would leave them dangling. With one argument, argc_
        // is 2 and argv_ has 3 entries, the last one null.
        argv_.push_back(argument.data());
    }
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(argumentTexts_.size());
    fw::ResetApplicationTerminatedForTests();
    main_ = app::StartProgram(argc_, argv_.data());
    if (main_ == nullptr) {
        ADD_FAILURE() << "the program made no main window";
        // There is no window to return a reference to, so the test program cannot go on.
        std::abort();
    }
    fw::ProcessMessages();
    return *main_;
}

// Returns the program's exit status, or 0 when none runs, so a second call does no harm.
int ProgramFixture::CloseProgram() {
    // The test's handles go before the library that made them.
    devices_.clear();
    if (main_ == nullptr) {
        return 0;
    }
    app::TfrmMain* main = main_;
    // Cleared before the loop runs, so that the sampler and other callbacks fired during closing
    // no longer reach for a window that is going away.
    main_ = nullptr;
    bool forced = false;
    int status = 0;
    {
        // Timers bound to this object die with it, so that none fires after the main window is gone.
        QObject context;
        // The close request waits in the event queue until RunProgram starts the message loop that
        // delivers it.
        QTimer::singleShot(0, &context, [main] { main->Close(); });
        // Without this guard, a window that refuses to close would hang the whole test run.
        QTimer::singleShot(kCloseGuardMs, &context, [&forced] {
            forced = true;
            fw::TerminateApplication();
        });
        status = app::RunProgram(main);
    }
    EXPECT_FALSE(forced) << "the main window did not close; the message loop was ended by force";
    // What the program set up for its own life goes with it, so that the next start begins afresh.
    fw::RestoreTerminationSignals();
    fw::ResetApplicationTerminatedForTests();
    return status;
}

// Failures are recorded without leaving the method, so a holder is returned even when the
// connection failed. The fixture owns it: the reference ends when the program closes, the
// simulator is replaced or the test is torn down.
app::DeviceHandleHolder& ProgramFixture::OpenDevice() {
    EXPECT_NE(main_, nullptr) << "a device needs the program's callback context";
    EXPECT_NE(peer_, nullptr) << "no simulator runs";
    auto holder = std::make_unique<app::DeviceHandleHolder>(app::LibCreateDeviceEx(nullptr));
    EXPECT_NE(holder->Handle(), nullptr);
    if (holder->Handle() != nullptr && main_ != nullptr) {
        // As a device command does: the context is made usable before the library may call back.
        main_->InitCallbackContext(1, 0);
        EXPECT_EQ(app::LibInitSerialConnection(holder->Handle(), port_, &app::LibraryProgressCallback,
                                               main_->CallbackContextValue()),
                  1)
            << std::hex << app::LibGetLastError(holder->Handle()) << "\n"
            << ThermometerLog();
    }
    devices_.push_back(std::move(holder));
    return *devices_.back();
}

void ProgramFixture::ClickMenu(fw::MenuItem* item) {
    ASSERT_NE(item, nullptr);
    std::vector<fw::MenuItem*> parents;
    // Climbs to the outermost item but leaves out the root, which has no parent. Inserting at the
    // front puts the list in the order a user opens the menus.
    for (fw::MenuItem* parent = item->Parent(); parent != nullptr && parent->Parent() != nullptr;
         parent = parent->Parent()) {
        parents.insert(parents.begin(), parent);
    }
    for (fw::MenuItem* parent : parents) {
        // Parents are clicked before the item is checked, since their handlers may change what is
        // visible or enabled.
        parent->Click();
        fw::ProcessMessages();
    }
    ASSERT_TRUE(item->Visible() && item->Enabled()) << item->Caption() << " cannot be chosen now";
    item->Click();
    fw::ProcessMessages();
}

// Window 0 stands for the main window. Without a window or a picture it returns quietly, before a
// number is used up.
void ProgramFixture::Screenshot(const std::string& step, fw::WindowHandle window) {
    if (window == 0 && main_ != nullptr) {
        window = main_->Handle();
    }
    if (window == 0) {
        return;
    }
    const fs::path folder = ScreenshotFolder();
    fw::ProcessMessages();
    const std::unique_ptr<fw::Bitmap> picture = fw::GrabWindow(window);
    if (!picture) {
        return;
    }
    std::string name = NextPictureName(step);
    for (char& c : name) {
        if (c == '/' || c == ' ') {
            c = '-';
        }
    }
    picture->SaveToFile((folder / (name + ".png")).string());
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. It runs on this thread, between batches of events.
bool ProgramFixture::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        // Waits for the next event (at most a few milliseconds) instead of spinning.
        fw::WaitMessage(5);
        fw::ProcessMessages();
    }
    return true;
}

void ProgramFixture::WhenDuringRun(std::function<bool()> condition, std::function<void()> action) {
    auto* timer = new QTimer(timers_.get());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, condition = std::move(condition), action = std::move(action)] {
                         if (!condition()) {
                             return;
                         }
                         // Stopped before the action runs: an action that pumps messages would
                         // otherwise let the timer fire again and repeat it.
                         timer->stop();
                         action();
                     });
    timer->start();
}

void ProgramFixture::StartProgressSampling(int intervalMs) {
    // Log entries made before this point are left out of the byte counts.
    sampledFrom_ = peer_ != nullptr ? peer_->Log().size() : 0;
    progressSamples_.clear();
    sampler_ = std::make_unique<QObject>();
    auto* timer = new QTimer(sampler_.get());
    timer->setInterval(intervalMs);
    QObject::connect(timer, &QTimer::timeout, timer, [this] {
        if (main_ != nullptr && main_->BusyCount() != 0) {
            progressSamples_.push_back(SampleProgress());
        }
    });
    timer->start();
}

// Sampling ends first; sentInAll then also covers replies logged after the last sample was taken.
std::vector<ProgramFixture::ProgressSample> ProgramFixture::StopProgressSampling(size_t& sentInAll) {
    sampler_.reset();
    sentInAll = SampleProgress().sentWith;
    return std::move(progressSamples_);
}

ProgramFixture::ProgressSample ProgramFixture::SampleProgress() const {
    ProgressSample sample;
    sample.percent = main_ != nullptr ? main_->ProgressPercent() : 0.0;
    if (peer_ == nullptr) {
        return sample;
    }
    const std::vector<tools::ThermometerLogEntry> log = peer_->Log();
    for (size_t i = sampledFrom_; i < log.size(); ++i) {
        // After the loop, sentBefore lacks just the last reply. Replies of 10, 20 and 5 bytes give
        // sentBefore 30 and sentWith 35.
        sample.sentBefore = sample.sentWith;
        sample.sentWith += log[i].replyLength;
    }
    return sample;
}

void ProgramFixture::ChoosePdfPrinter() {
    fw::Printer& printer = fw::GetPrinter();
    // Only the first call saves the former choice; a second one would save the PDF printer itself
    // as the choice to restore.
    if (!printerChanged_) {
        formerPrinterIndex_ = printer.PrinterIndex();
        formerOutputPath_ = printer.OutputPath();
        printerChanged_ = true;
    }
    const int pdf = printer.Printers().IndexOf(fw::kPdfPrinterName);
    ASSERT_GE(pdf, 0) << "the printer list has no PDF entry";
    printer.SetPrinterIndex(pdf);
}

void ProgramFixture::PrintToPdf(const std::string& path, std::function<void(const fw::FileDialog& dialog)> check) {
    // A fatal failure leaves only the function it occurs in, so it has to be checked for here as
    // well.
    ASSERT_NO_FATAL_FAILURE(ChoosePdfPrinter());
    std::error_code ignored;
    // An old file is removed so that it cannot pass for the output of this print.
    fs::remove(path, ignored);
    // This only queues the answer; the test starts the printing itself afterwards. The path and
    // the check are captured by value because the dialog opens after this method has returned.
    AnswerFileDialog([path, check = std::move(check)](fw::FileDialogSession& session) {
        const fw::FileDialog& dialog = session.Dialog();
        EXPECT_EQ(dialog.Kind(), fw::FileDialogKind::fdSave);
        ASSERT_EQ(dialog.Filters.size(), 1u);
        EXPECT_EQ(dialog.Filters[0].pattern, "*.pdf");
        if (check) {
            check(dialog);
        }
        session.TypeName(path);
        EXPECT_TRUE(session.Accept()) << path;
    });
}

void ProgramFixture::RestorePrinter() {
    if (!printerChanged_) {
        return;
    }
    fw::Printer& printer = fw::GetPrinter();
    printer.SetOutputPath(formerOutputPath_);
    // The printer list may have become shorter since the index was saved.
    if (formerPrinterIndex_ < printer.Printers().Count()) {
        printer.SetPrinterIndex(formerPrinterIndex_);
    }
    printerChanged_ = false;
}

// Needs a running test, as the folder is named after it: test Print of suite Reports gets
// "screenshots/Reports.Print".
std::string ProgramFixture::ScreenshotFolder() const {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path folder =
        fs::path(KX_TEST_BINARY_DIR) / "screenshots" / (std::string(test->test_suite_name()) + "." + test->name());
    std::error_code error;
    fs::create_directories(folder, error);
    return folder.string();
}

// Returns the tool's standard output; its error output is not captured. The status is -1 when the
// tool could not start or was ended by a signal.
std::string ProgramFixture::RunTool(const std::string& program, const std::vector<std::string>& arguments,
                                    int& status) {
    status = -1;
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<std::string> texts{program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the write end open, the read loop would never see the end of the
    // output.
    close(out[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[4096];
        // The pipe is emptied before waiting for the child: a tool with more output than the pipe
        // holds would block, and so would waitpid.
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            output.append(buffer, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    if (spawned == 0) {
        int raw = 0;
        // The wait is repeated when a signal interrupts it, so that the child is collected.
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return output;
}

std::string ProgramFixture::PdfText(const std::string& path) {
    int status = -1;
    // The "-" in place of an output file makes pdftotext write to standard output, where RunTool
    // collects it.
    const std::string text = RunTool("pdftotext", {"-layout", path, "-"}, status);
    EXPECT_EQ(status, 0) << "pdftotext could not read " << path;
    return text;
}

std::string ProgramFixture::NextPictureName(const std::string& step) {
    char number[16];
    // Screenshots and PDF pages share the counter, so that names sort in the order of the steps:
    // "01-", then "02-".
    std::snprintf(number, sizeof number, "%02d-", ++screenshotNumber_);
    return number + step;
}

int ProgramFixture::PdfPictures(const std::string& path, const std::string& step) {
    const std::string picture = NextPictureName(step);
    const std::string prefix = (fs::path(ScreenshotFolder()) / picture).string();
    int status = -1;
    RunTool("pdftoppm", {"-png", "-r", "60", path, prefix}, status);
    EXPECT_EQ(status, 0) << "pdftoppm could not turn " << path << " into pictures";
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(ScreenshotFolder())) {
        const std::string name = entry.path().filename().string();
        // pdftoppm appends a dash and the page number to the prefix, so "03-report" matches
        // "03-report-1.png". Counting these files gives the number of pages drawn.
        pictures += name.rfind(picture + "-", 0) == 0 && entry.path().extension() == ".png" ? 1 : 0;
    }
    return pictures;
}

// Gives one line per recorded box, for the message of a failed check; empty when no box was
// recorded.
std::string ProgramFixture::BoxTexts() const {
    std::string text;
    for (const RecordedBox& box : boxes) {
        text += "[" + box.caption + "] " + box.text + "\n";
    }
    return text;
}

void ProgramFixture::InstallHooks() {
    previousFormHandler_ = fw::SetModalFormHandlerForTests([this](fw::Form& form) {
        if (formAnswers_.empty()) {
            unansweredForms.push_back(form.Name());
            return; // cancelled
        }
        // Each answer serves one form, in queue order. It is taken off the queue before it runs,
        // because it may open another form and so enter this handler again.
        std::function<void(fw::Form&)> answer = std::move(formAnswers_.front());
        formAnswers_.pop_front();
        answer(form);
    });
    previousFileHandler_ = fw::SetFileDialogHandlerForTests([this](fw::FileDialogSession& session) {
        if (fileAnswers_.empty()) {
            ++unansweredFileDialogs;
            session.Cancel();
            return;
        }
        std::function<void(fw::FileDialogSession&)> answer = std::move(fileAnswers_.front());
        fileAnswers_.pop_front();
        answer(session);
    });
    hooksInstalled_ = true;
}

// Does nothing on a second call, so that handlers installed by others since then are not
// overwritten.
void ProgramFixture::RestoreHooks() {
    if (!hooksInstalled_) {
        return;
    }
    fw::SetModalFormHandlerForTests(previousFormHandler_);
    fw::SetFileDialogHandlerForTests(previousFileHandler_);
    hooksInstalled_ = false;
}

} // namespace kx::test
