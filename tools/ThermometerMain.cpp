// kx-thermometer: a simulated handheld thermometer on a pseudo-terminal, started from a scenario file. It
// prints the device path to open as the serial port, then answers until it is interrupted or a fault
// hangs the line up. --pace lets bytes cross no faster than the line would carry them, --log writes a line
// for every request, --save-state writes the instrument's state as a scenario file when it ends.
#include "platform/AtomicFile.h"
#include "tools/ThermometerPeer.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: kx-thermometer SCENARIO [--pace] [--log FILE] [--save-state FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string scenarioPath;
    std::string logPath;
    std::string savePath;
    kx::tools::ThermometerPeerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--pace") {
            options.pace = true;
        } else if ((argument == "--log" || argument == "--save-state") && i + 1 < argc) {
            (argument == "--log" ? logPath : savePath) = argv[++i];
        } else if (argument.starts_with("--") || !scenarioPath.empty()) {
            return Usage();
        } else {
            scenarioPath = argument;
        }
    }
    if (scenarioPath.empty()) {
        return Usage();
    }

    std::ifstream file(scenarioPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
        std::cerr << "kx-thermometer: cannot read " << scenarioPath << "\n";
        return 2;
    }
    std::string error;
    const std::optional<kx::tools::ThermometerScenario> scenario =
        kx::tools::ReadThermometerScenario(text.str(), error);
    if (!scenario) {
        std::cerr << "kx-thermometer: " << scenarioPath << ": " << error << "\n";
        return 2;
    }
    std::ofstream log;
    if (!logPath.empty()) {
        log.open(logPath, std::ios::trunc);
        if (!log) {
            std::cerr << "kx-thermometer: cannot write the log " << logPath << "\n";
            return 2;
        }
    }

    // The signals are taken by sigtimedwait below; block them before the peer's thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kx::tools::ThermometerPeer peer(*scenario, options);
    if (log.is_open()) {
        const uint64_t start = peer.StartMs();
        peer.SetLogSink([&log, start](const kx::tools::ThermometerLogEntry& entry) {
            log << kx::tools::FormatThermometerLogEntry(entry, start) << std::endl;
        });
    }
    peer.Start();
    std::cout << peer.DevicePath() << std::endl;

    const timespec interval{0, 200'000'000};
    while (peer.Running() && sigtimedwait(&stopSignals, nullptr, &interval) < 0) {
    }
    peer.Stop();

    if (!savePath.empty()) {
        const kx::platform::AtomicFileResult saved =
            kx::platform::AtomicFile::WriteFile(savePath, kx::tools::WriteThermometerScenario(peer.SaveState()));
        if (!saved.Ok()) {
            std::cerr << "kx-thermometer: " << saved.errorText << "\n";
            return 1;
        }
    }
    return 0;
}
