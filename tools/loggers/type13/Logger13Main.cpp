// kx-logger13: a simulated type-13/14 logger on a pseudo-terminal, started from a scenario file
// (tools/loggers/type13/README-logger13.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/loggers/type13/Logger13Instrument.h"
#include "tools/skeleton/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger13", argc, argv, kx::tools::logger13::MakeLogger13);
}
