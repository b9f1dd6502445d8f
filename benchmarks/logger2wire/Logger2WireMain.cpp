// kx-logger2-wire: kx-logger2 (tools/Logger2*) with the range reads of version 3 taken in bits, as the
// library's type-2 device sends them (tests/support/Logger2WireAdapter.h). The download benchmark runs it for
// the version-3 logger until the simulator answers bit addresses itself; everything else is kx-logger2's own.
#include "tests/support/Logger2WireAdapter.h"
#include "tools/Logger2Instrument.h"
#include "tools/LoggerProgram.h"

#include <memory>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    return kx::tools::RunLoggerProgram("kx-logger2", argc, argv,
                                       [](std::string_view scenario, uint64_t startMs,
                                          std::string& error) -> std::unique_ptr<kx::tools::SimulatedLogger> {
                                           auto logger = kx::tools::logger2::MakeLogger2(scenario, startMs, error);
                                           if (!logger) {
                                               return nullptr;
                                           }
                                           return std::make_unique<kx::test::Logger2WireAdapter>(std::move(logger));
                                       });
}
