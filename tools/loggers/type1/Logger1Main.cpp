// kx-logger1: a simulated type-1 logger on a pseudo-terminal, started from a scenario file
// (tools/loggers/type1/README-logger1.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/skeleton/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger1", argc, argv, kx::tools::logger1::MakeLogger1);
}
