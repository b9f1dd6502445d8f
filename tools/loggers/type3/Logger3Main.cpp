// kx-logger3: a simulated type-3 logger on a pseudo-terminal, started from a scenario file
// (tools/loggers/type3/README-logger3.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/skeleton/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger3", argc, argv, kx::tools::logger3::MakeLogger3);
}
