// A paced download of a full thermometer through the program: Logger Get Readings chosen from the menu of
// the running program, the logon dialog answered, up to the readings window filled. The simulated
// thermometer runs as its own process (kx-thermometer --pace), on the same scenario as the library's own
// download benchmark (ThermometerDownload_benchmark: 2500 readings, 20 users, a full database), so that this
// process's processor time is the program's alone.
//
// Printed per rate mask, one line each, for scripts/time-readings.sh to compare with the library alone:
//   RESULT mask=0x0F wall_s=... cpu_s=... cpu_per_wall=... main_cpu_per_wall=... sleeps_per_s=... exchanges=...
//   rows=...
// cpu_s is every thread of the process, main_cpu the main thread alone (where the library's waits and the
// progress callback's event pumping run); sleeps_per_s the process's voluntary context switches (waits that
// blocked) per second; exchanges comes from the simulator's request log.
//
// Run by hand from a release build:
//   build-release/benchmarks/readings/ReadingsDownloadTime [--gtest_filter=*Fast*]
#include "app/dialogs/dlgLogon.h"
#include "app/main/frmMain.h"
#include "app/readings/frmData.h"
#include "app/shared/AppSettings.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "benchmarks/SimulatorProcess.h"
#include "benchmarks/readings/ThermometerScenarios.h"
#include "framework/Edit.h"
#include "framework/GlyphButton.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ProgramFixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kx::app {
namespace {

constexpr uint16_t kPort = 42;

size_t LogLines(const std::string& path) {
    std::ifstream log(path);
    std::string line;
    size_t lines = 0;
    while (std::getline(log, line)) {
        lines += line.find(" rate=") != std::string::npos ? 1 : 0;
    }
    return lines;
}

class ReadingsDownload : public test::ProgramFixture {
protected:
    ReadingsDownload() : ProgramFixture(kPort) {}

    void Download(uint32_t speedMask) {
        const std::string scenarioPath = settings_.File("full.scenario");
        const std::string logPath = settings_.File("requests.log");
        std::ofstream(scenarioPath) << benchmarks::FullInstrumentScenario(speedMask);
        bench::SimulatorProcess simulator;
        ASSERT_TRUE(simulator.Start(scenarioPath, logPath));
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       simulator.devicePath));
        AppSettings stored;
        stored.Load();
        stored.SetDefaultComPort(kPort);
        ASSERT_TRUE(stored.Save());

        TfrmMain& main = StartProgram();
        ASSERT_FALSE(main.StartupFailed()) << BoxTexts();
        AnswerForm([](fw::Form& form) {
            auto* dialog = dynamic_cast<TdlgLogon*>(&form);
            ASSERT_NE(dialog, nullptr) << form.Name();
            dialog->edtUserName->SetText("User 1");
            dialog->edtPassword->SetText("pass1");
            dialog->btnOK->PerformClick();
        });

        rusage usageBefore{};
        getrusage(RUSAGE_SELF, &usageBefore);
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double mainCpuStart = bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        ClickMenu(main.mitGetReadings);
        const double mainCpu = bench::ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - mainCpuStart;
        const double cpu = bench::ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        rusage usageAfter{};
        getrusage(RUSAGE_SELF, &usageAfter);
        simulator.Stop();

        EXPECT_TRUE(boxes.empty()) << BoxTexts();
        auto* window = dynamic_cast<TfrmData*>(main.ActiveChildWindow());
        ASSERT_NE(window, nullptr) << "no readings window";
        const int32_t rows = window->rpvVindalux->Items().Count();
        EXPECT_EQ(rows, 2500);
        std::printf("RESULT mask=0x%02X wall_s=%.3f cpu_s=%.3f cpu_per_wall=%.4f main_cpu_per_wall=%.4f "
                    "sleeps_per_s=%.0f exchanges=%zu rows=%d\n",
                    speedMask, wall, cpu, cpu / wall, mainCpu / wall,
                    static_cast<double>(usageAfter.ru_nvcsw - usageBefore.ru_nvcsw) / wall, LogLines(logPath), rows);
        std::fflush(stdout);
        // The downloaded readings are unsaved: the program's close asks whether to save them, and No lets it
        // end.
        AnswerBoxes({fw::IDNO});
    }
};

// Nothing above 9600 baud.
TEST_F(ReadingsDownload, At9600) {
    Download(0x0F);
}

// Up to 115200 baud.
TEST_F(ReadingsDownload, Fast) {
    Download(0xFF);
}

} // namespace
} // namespace kx::app
