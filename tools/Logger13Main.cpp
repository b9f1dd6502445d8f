// kx-logger13: a simulated type-13/14 logger on a pseudo-terminal, started from a scenario file
// (tools/README-logger13.md); the program is the shared one of tools/LoggerProgram.h.
#include "tools/Logger13Instrument.h"
#include "tools/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger13", argc, argv, kx::tools::logger13::MakeLogger13);
}
