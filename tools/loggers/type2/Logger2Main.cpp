// kx-logger2: a simulated type-2 logger on a pseudo-terminal, started from a scenario file
// (tools/loggers/type2/README-logger2.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/loggers/type2/Logger2Instrument.h"
#include "tools/skeleton/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger2", argc, argv, kx::tools::logger2::MakeLogger2);
}
