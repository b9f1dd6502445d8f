// kx-logger3: a simulated type-3 logger on a pseudo-terminal, started from a scenario file
// (tools/README-logger3.md); the program is the shared one of tools/LoggerProgram.h.
#include "tools/Logger3Instrument.h"
#include "tools/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger3", argc, argv, kx::tools::logger3::MakeLogger3);
}
