#pragma once

// The program run whole, in the test's own process, as a user would run it against a thermometer on the
// desk: a settings folder of its own; the simulated type-7 thermometer on a pseudo-terminal pair, with its
// port number mapped to the terminal in the machine's "Ports" settings and chosen as the user's serial port;
// the program's own start-up with the real library loaded by name and the build's distributor file beside
// the program's path. The test acts through the menus (parents opened first, as the user opens them) and
// answers every message box, modal form and file dialog through the framework's test hooks; each box is
// recorded. Pictures of the main window go under <build>/screenshots/<test>/ for a person to look at.
// Teardown closes the device handles the test opened, closes the program through its normal close path,
// stops the simulator and puts the hooks back.
#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/FileDialog.h"
#include "framework/Form.h"
#include "framework/Menus.h"
#include "tests/support/RecordedBoxes.h"
#include "tests/support/ScratchSettings.h"
#include "tools/ThermometerPeer.h"
#include "tools/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace kx::test {

class ProgramFixture : public ::testing::Test {
    // First, so that it outlives the program and the references to its boxes, answers and hook below. A box
    // with no answer queued gets its first button, as the headless display gives it.
    RecordedBoxes recorder_{RecordedBoxes::FirstButton};

protected:
    // Port: the serial port number the test maps to its simulator.
    explicit ProgramFixture(uint16_t port = 7);
    ~ProgramFixture() override;
    void TearDown() override;

    // --- The simulated thermometer ---
    // A scenario file of tools/scenarios/ (a faulty one fails the test).
    static tools::ThermometerScenario Scenario(const std::string& fileName);
    // Starts the simulator on a new pseudo-terminal, maps the port to it and makes the port the user's
    // serial port. Pace: bytes cross no faster than the line carries them. Call before StartProgram for the
    // program's settings to hold the port from the start.
    void StartThermometer(const tools::ThermometerScenario& scenario, bool pace = false);
    tools::ThermometerPeer& Thermometer() { return *peer_; }
    // What the simulator heard and answered, a line an exchange, for failure messages.
    std::string ThermometerLog() const;
    uint16_t Port() const { return port_; }
    // Adds a fault to the running simulator, written as a scenario line ("fault D4 3 hang-up").
    void AddThermometerFault(const std::string& line);
    // The memory reads of one area (1 database, 2 readings, 3 passwords) the simulator has taken so far.
    size_t AreaReads(uint8_t area) const;

    // --- The program ---
    // Runs the program's start-up with these arguments after its name; the main window (start-up failures
    // leave it made, with StartupFailed set).
    app::TfrmMain& StartProgram(const std::vector<std::string>& arguments = {});
    app::TfrmMain& Main() { return *main_; }
    bool ProgramRunning() const { return main_ != nullptr; }
    // The user's close of the main window, run inside the program's message loop; RunProgram then frees the
    // main window. Answers the program's exit status. Closes the test's device handles first.
    int CloseProgram();
    // The path the program runs from as the test sets it (beside the build's distributor file).
    static std::string ProgramFilePath();

    // A device handle on the simulator's port, connected with the program's progress callback and the main
    // window's context (the program must run). The fixture closes it before the program ends.
    app::DeviceHandleHolder& OpenDevice();
    // Closes the handles OpenDevice made (a port is open once at a time).
    void CloseDevices() { devices_.clear(); }

    // --- Acting ---
    // Chooses a menu item as the user does: every menu above it opens first (its handler runs), then the item.
    void ClickMenu(fw::MenuItem* item);
    // A picture of the main window (or of another window) as it is now:
    // <build>/screenshots/<suite>.<test>/<NN>-<step>.png.
    void Screenshot(const std::string& step, fw::WindowHandle window = 0);

    // --- Waiting (never sleeping) ---
    // Runs the program's messages until Condition holds; false when TimeoutMs passed first.
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
    // Runs Action once, as soon as Condition holds, from the program's message processing: inside a device
    // operation its progress callback lets it run. Checked every few milliseconds until the test ends.
    void WhenDuringRun(std::function<bool()> condition, std::function<void()> action);

    // --- The progress bar against the bytes on the line ---
    // One look at the progress panel while a device operation runs: the percentage it shows, and the bytes the
    // simulator had sent since sampling began. A request is logged as its reply starts, so the bytes sent lie
    // between the replies before the last request logged (SentBefore) and all of them (SentWith).
    struct ProgressSample {
        double percent = 0;
        size_t sentBefore = 0;
        size_t sentWith = 0;
    };
    // Samples the panel every IntervalMs while the main window is busy, from now until StopProgressSampling,
    // which answers the samples and the bytes sent over the whole time.
    void StartProgressSampling(int intervalMs = 25);
    std::vector<ProgressSample> StopProgressSampling(size_t& sentInAll);
    // One sample now (for a moment such as a dialog's showing), counted from where sampling began.
    ProgressSample SampleProgress() const;

    // --- Printing and the files the program writes ---
    // The program's printer on its PDF entry until the test ends, when the printer's former choice and output
    // path come back. A print there asks for its file with the program's save dialog.
    void ChoosePdfPrinter();
    // ChoosePdfPrinter, and an answer queued for the next print's save dialog: it checks that the dialog saves
    // PDF files, runs Check (when given) while the dialog shows, and chooses Path (an older file there is
    // removed first).
    void PrintToPdf(const std::string& path, std::function<void(const fw::FileDialog& dialog)> check = {});
    // The folder of this test's screenshots, made on first use.
    std::string ScreenshotFolder() const;
    // The text of a PDF file as pdftotext reads it (a failure when it cannot).
    std::string PdfText(const std::string& path);
    // Turns the PDF's pages into PNG pictures beside the screenshots (<NN>-<step>-<page>.png); answers how
    // many were made.
    int PdfPictures(const std::string& path, const std::string& step);
    // Runs a program with its arguments as a child process: its standard output whole; Status gets its exit
    // status (-1 when it did not exit by itself or could not start).
    static std::string RunTool(const std::string& program, const std::vector<std::string>& arguments, int& status);

    // --- Answers ---
    // Message boxes take the queued answers in order; with none queued, the box's first button.
    void AnswerBoxes(std::initializer_list<int> answers) { recorder_.answers.insert(recorder_.answers.end(), answers); }
    // Modal forms and file dialogs take the queued handlers in order; with none queued they are cancelled and
    // counted as unanswered.
    void AnswerForm(std::function<void(fw::Form&)> answer) { formAnswers_.push_back(std::move(answer)); }
    void AnswerFileDialog(std::function<void(fw::FileDialogSession&)> answer) {
        fileAnswers_.push_back(std::move(answer));
    }
    // An answer from another place than the queue (e.g. a timer during a device operation) for a box.
    std::function<int(const RecordedBox& box)>& boxHook = recorder_.hook;

    std::vector<RecordedBox>& boxes = recorder_.shown;
    // Class names of forms and kinds of file dialogs that came with no answer queued.
    std::vector<std::string> unansweredForms;
    int unansweredFileDialogs = 0;

    // The boxes' texts, one a line, for failure messages.
    std::string BoxTexts() const;

    ScratchSettings settings_;

private:
    void InstallHooks();
    void RestoreHooks();
    void RestorePrinter();

    uint16_t port_;
    std::unique_ptr<tools::ThermometerPeer> peer_;
    app::TfrmMain* main_ = nullptr;
    std::vector<std::string> argumentTexts_;
    std::vector<char*> argv_;
    int argc_ = 0;
    std::vector<std::unique_ptr<app::DeviceHandleHolder>> devices_;
    // The numbered file name of the next picture of a step ("07-step"), in the order they were taken.
    std::string NextPictureName(const std::string& step);
    int screenshotNumber_ = 0;
    // The owner of WhenDuringRun's timers (they go with it).
    std::unique_ptr<QObject> timers_;
    // Progress sampling: the simulator's log entries before it began, the samples, and the timer's owner.
    size_t sampledFrom_ = 0;
    std::vector<ProgressSample> progressSamples_;
    std::unique_ptr<QObject> sampler_;
    // The printer's choice before PrintToPdf.
    bool printerChanged_ = false;
    int formerPrinterIndex_ = -1;
    std::string formerOutputPath_;

    std::deque<std::function<void(fw::Form&)>> formAnswers_;
    std::deque<std::function<void(fw::FileDialogSession&)>> fileAnswers_;

    bool hooksInstalled_ = false;
    fw::ModalFormHandler previousFormHandler_;
    fw::FileDialogHandler previousFileHandler_;
};

} // namespace kx::test
