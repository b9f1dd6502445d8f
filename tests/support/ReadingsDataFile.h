#pragma once

// Data files of readings for the tests and benchmarks of the readings window and what builds on it: the
// readings of a simulated thermometer (tools/thermometer/README-thermometer.md gives the scenario's text form),
// downloaded through the real device library and written by the library's own writer, as the program saves
// a download.
//
// The library is loaded by name (the caller's run path must reach it) and driven over a pseudo-terminal on a
// serial port number that the helper maps to the simulator's terminal in the settings store.
#include <cstdint>
#include <string>

namespace kx::test {

// A few dozen readings of three products (one of them in two processes/locations), three users and four
// months, with Low, High and Ok readings, corrective actions, one reading without a product (nor a
// process/location: its entry number is beyond the database) and one without a user. Temperatures are in degrees
// Fahrenheit, the instrument's scale.
std::string SampleReadingsScenario();

// Writes the readings of the scenario's simulated instrument to Path as a data file. Answers "" on success,
// else what failed (the scenario did not read, the library did not load, or the call that failed with the
// library's error code).
std::string WriteReadingsDataFile(const std::string& scenarioText, const std::string& path, uint16_t port = 61);

} // namespace kx::test
