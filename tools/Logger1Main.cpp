// kx-logger1: a simulated type-1 logger on a pseudo-terminal, started from a scenario file
// (tools/README-logger1.md); the program is the shared one of tools/LoggerProgram.h.
#include "tools/Logger1Instrument.h"
#include "tools/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger1", argc, argv, kx::tools::logger1::MakeLogger1);
}
