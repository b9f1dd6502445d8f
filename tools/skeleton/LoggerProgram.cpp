/*
 * Runs a simulated instrument from a command line: the arguments are parsed, the scenario text
 * goes to the family's factory, and the logger it makes is moved into a LoggerPeer. Whatever ends
 * with status 2 is checked before the peer exists, so the device path is printed only after a good
 * start. The calling thread then waits for a signal or for the peer to end, stops the peer and, if
 * asked, saves its state.
 */
#include "tools/skeleton/LoggerProgram.h"

#include "platform/AtomicFile.h"
#include "tools/skeleton/LoggerPeer.h"

#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>

namespace kx::tools {

int RunLoggerProgram(const std::string& programName, const std::vector<std::string>& arguments,
                     const LoggerFactory& make, std::ostream& out, std::ostream& errors) {
    const auto usage = [&] {
        errors << "usage: " << programName << " SCENARIO [--pace] [--log FILE] [--save-state FILE]\n";
        return 2;
    };
    std::string scenarioPath;
    std::string logPath;
    std::string savePath;
    LoggerPeerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A file option that stands last, with no value after it, falls through to the usage
        // branch, as does a second scenario path.
        if (argument == "--pace") {
            options.pace = true;
        } else if ((argument == "--log" || argument == "--save-state") && i + 1 < arguments.size()) {
            (argument == "--log" ? logPath : savePath) = arguments[++i];
        } else if (argument.starts_with("--") || !scenarioPath.empty()) {
            return usage();
        } else {
            scenarioPath = argument;
        }
    }
    if (scenarioPath.empty()) {
        return usage();
    }

    std::ifstream file(scenarioPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Tests the file stream, not text: inserting an empty file marks only text as failed, so an
    // empty scenario still reaches the factory.
    if (!file) {
        errors << programName << ": cannot read " << scenarioPath << "\n";
        return 2;
    }
    std::string error;
    std::unique_ptr<SimulatedLogger> logger = make(text.str(), MonotonicMicros() / 1000, error);
    if (!logger) {
        errors << programName << ": " << scenarioPath << ": " << error << "\n";
        return 2;
    }
    std::ofstream log;
    if (!logPath.empty()) {
        log.open(logPath, std::ios::trunc);
        if (!log) {
            errors << programName << ": cannot write the log " << logPath << "\n";
            return 2;
        }
    }

    // The signals are taken by sigtimedwait below; block them before the peer's thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    LoggerPeer peer(std::move(logger), options);
    // The sink is set before Start so that the first request is logged too; std::endl flushes each
    // entry, so a reader sees it at once.
    if (log.is_open()) {
        const uint64_t start = peer.StartMs();
        peer.SetLogSink(
            [&log, start](const RequestLogEntry& entry) { log << FormatRequestLogEntry(entry, start) << std::endl; });
    }
    peer.Start();
    out << peer.DevicePath() << std::endl;

    const timespec interval{0, 200'000'000};
    // sigtimedwait gives -1 on a timeout, so Running() is checked again about every 200 ms and a
    // hang-up also ends the loop.
    while (peer.Running() && sigtimedwait(&stopSignals, nullptr, &interval) < 0) {
    }
    peer.Stop();

    if (!savePath.empty()) {
        const platform::AtomicFileResult saved = platform::AtomicFile::WriteFile(savePath, peer.SavedState());
        if (!saved.Ok()) {
            errors << programName << ": " << saved.errorText << "\n";
            return 1;
        }
    }
    return 0;
}

int RunLoggerProgram(const std::string& programName, int argc, char** argv, const LoggerFactory& make) {
    // With argc 0 both ends of the range are argv, which gives an empty list.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    return RunLoggerProgram(programName, arguments, make, std::cout, std::cerr);
}

} // namespace kx::tools
