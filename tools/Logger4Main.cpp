// kx-logger4: a simulated type-4 logger on a pseudo-terminal, started from a scenario file
// (tools/README-logger4.md); the program is the shared one of tools/LoggerProgram.h.
#include "tools/Logger4Instrument.h"
#include "tools/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger4", argc, argv, kx::tools::logger4::MakeLogger4);
}
