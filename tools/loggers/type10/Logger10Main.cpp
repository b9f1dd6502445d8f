// kx-logger10: a simulated type-10 logger on a pseudo-terminal, started from a scenario file
// (tools/loggers/type10/README-logger10.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/loggers/type10/Logger10Instrument.h"
#include "tools/skeleton/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger10", argc, argv, kx::tools::logger10::MakeLogger10);
}
