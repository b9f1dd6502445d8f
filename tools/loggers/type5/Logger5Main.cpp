// kx-logger5: a simulated type-5 or type-9 logger on a pseudo-terminal, started from a scenario file
// (tools/loggers/type5/README-logger5.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/loggers/type5/Logger5Instrument.h"
#include "tools/skeleton/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger5", argc, argv, kx::tools::logger5::MakeLogger5);
}
