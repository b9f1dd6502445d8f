// kx-collector11: a simulated type-11 collector on a pseudo-terminal, started from a scenario file
// (tools/loggers/type11/README-collector11.md); the program is the shared one of tools/skeleton/LoggerProgram.h.
#include "tools/loggers/type11/Collector11Instrument.h"
#include "tools/skeleton/LoggerProgram.h"

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-collector11", argc, argv, kx::tools::collector11::MakeCollector11);
}
