// kx-logger5: a simulated type-5 or type-9 logger on a pseudo-terminal, started from a scenario file
// (tools/README-logger5.md); the program is the shared one of tools/LoggerProgram.h.
#include "tools/Logger5Instrument.h"
#include "tools/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger5", argc, argv, kx::tools::logger5::MakeLogger5);
}
