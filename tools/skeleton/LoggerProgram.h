#pragma once

#include "tools/skeleton/SimulatedLogger.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The program of a simulated instrument family:
//   PROGRAM SCENARIO [--pace] [--log FILE] [--save-state FILE]
// It reads the scenario, puts the family's instrument at the far end of a new pseudo-terminal, prints the
// terminal's path as its first line of output and answers until SIGINT or SIGTERM comes or a fault hangs
// the line up. --pace lets bytes cross no faster than the line carries them, --log writes a line for every
// request as it happens, --save-state writes the instrument's state as a scenario file when it ends (whole
// or not at all). Exit status: 2 for a bad command line or scenario (the message names the file and the
// line) or a log that cannot be written, 1 when the state cannot be saved, else 0.
namespace kx::tools {

// Makes a family's instrument from its scenario text, its clock starting at startMs (monotonic
// milliseconds); nothing, with "line N: what is wrong" in error, for a bad scenario.
using LoggerFactory =
    std::function<std::unique_ptr<SimulatedLogger>(std::string_view scenario, uint64_t startMs, std::string& error)>;

// Runs the program with its arguments (without the program's own name), writing to out and errors; the
// program's name goes in front of its messages. Blocks SIGINT and SIGTERM in the calling thread and
// takes them by waiting for them.
int RunLoggerProgram(const std::string& programName, const std::vector<std::string>& arguments,
                     const LoggerFactory& make, std::ostream& out, std::ostream& errors);

// The same for main(): the arguments after argv[0], standard output and standard error.
int RunLoggerProgram(const std::string& programName, int argc, char** argv, const LoggerFactory& make);

} // namespace kx::tools
