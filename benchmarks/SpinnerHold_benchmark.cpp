// A timed run of the spinner's hold loop: a spinner button held for five seconds of real time on an
// attached picture field, in two phases, printing the process's processor time and the steps taken.
// - waiting: DelayTime so large that no step after the first one comes due; the loop only waits for input;
// - due every pass: DelayTime 0, so that a step is due on every pass and only the loop's floor of one pass
//   per 10 ms holds it back.
// The button is pressed and released through the window messages a real click brings (the pointer put on
// the button, the button's key state, then the press message); a window timer releases it.
//
// Run by hand, best from a release build:
//   cmake --build build-release --target SpinnerHold_benchmark && build-release/benchmarks/SpinnerHold_benchmark
#include "app/widgets/base/ZivController.h"
#include "app/widgets/controls/ZivSpinner.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Windows.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace kx;

constexpr uint32_t kHoldMs = 5000;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct PhaseResult {
    double wallSeconds;
    double cpuSeconds;
    int steps;
};

PhaseResult HoldFor(widgets::TZivSpinner& spinner, fw::WindowHandle releaser) {
    int steps = 0;
    spinner.OnClick = [&steps](fw::Object*, widgets::TZivSpinState, double, bool) { ++steps; };
    // The release of an earlier hold is handled before this press.
    fw::ProcessMessages();
    const fw::Point upButton = spinner.ClientToScreen({spinner.Width() / 2, 4});
    fw::SetCursorPosForTests(upButton);
    fw::SetKeyState(fw::VK_LBUTTON, true);
    fw::SetTimer(releaser, 1, kHoldMs);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    fw::SendMessage(spinner.Handle(), fw::WM_LBUTTONDOWN, fw::MK_LBUTTON, fw::MakeLParam(spinner.Width() / 2, 4));
    const double cpu = CpuSeconds() - cpuStart;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    spinner.OnClick = nullptr;
    return {wall.count(), cpu, steps};
}

void Print(const char* phase, const PhaseResult& r) {
    std::printf("%-16s held %.2f s, CPU %.3f s (%.2f%% of a core), %d steps\n", phase, r.wallSeconds, r.cpuSeconds,
                100.0 * r.cpuSeconds / r.wallSeconds, r.steps);
}

} // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 320, 240);
    auto* controller = fw::Create<widgets::TZivController>(&form);
    (void)controller;
    auto* field = fw::Create<widgets::TZivPictureField>(&form);
    field->SetParent(&form);
    field->SetBounds(10, 10, 120, 25);
    field->SetDataType(widgets::TPictureDataType::pftLongInt);
    field->SetPictureMask("999999");
    field->SetMaxLength(6);
    auto* spinner = fw::Create<widgets::TZivSpinner>(&form);
    spinner->SetParent(&form);
    spinner->SetBounds(140, 10, 16, 25);
    spinner->SetFocusedControl(field);
    spinner->SetWrapMode(false);
    form.Show();
    fw::ProcessMessages();
    field->SetAsInteger(0);

    fw::WindowHandle releaser = fw::AllocateHWnd([&](fw::Message& message) {
        if (message.Msg == fw::WM_TIMER) {
            fw::KillTimer(releaser, 1);
            fw::SetKeyState(fw::VK_LBUTTON, false);
            fw::PostMessage(spinner->Handle(), fw::WM_LBUTTONUP, 0, fw::MakeLParam(spinner->Width() / 2, 4));
        }
    });

    spinner->SetDelayTime(100000000);
    const PhaseResult waiting = HoldFor(*spinner, releaser);
    spinner->SetDelayTime(0);
    const PhaseResult everyPass = HoldFor(*spinner, releaser);
    fw::ProcessMessages();
    Print("waiting", waiting);
    Print("due every pass", everyPass);
    std::printf("field value after both phases: %d\n", field->GetAsInteger());
    fw::DeallocateHWnd(releaser);
    return 0;
}
