// kx-logger4: a simulated type-4 logger on a pseudo-terminal, started from a scenario file
// (tools/loggers/type4/README-logger4.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/skeleton/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger4", argc, argv, kx::tools::logger4::MakeLogger4);
}
