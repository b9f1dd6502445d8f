// kx-collector11: a simulated type-11 collector on a pseudo-terminal, started from a scenario file
// (tools/README-collector11.md); the program is the shared one of tools/LoggerProgram.h.
#include "tools/Collector11Instrument.h"
#include "tools/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-collector11", argc, argv, kx::tools::collector11::MakeCollector11);
}
