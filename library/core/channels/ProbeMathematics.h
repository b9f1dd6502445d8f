#pragma once

#include <cstdint>

// Probe mathematics: the type K thermocouple by the ITS-90 reference functions, and the dew point of a
// humidity and a temperature by the Magnus formula.
namespace kx {

// EMF limits of the type K inverse functions, in microvolts: the lower polynomial serves up to (not
// including) the split, the upper one from the split to the top.
constexpr double kTypeKRangeSplit = 20644.0;
constexpr double kTypeKTopEmf = 54886.0;

// EMF in microvolts of a type K thermocouple at a temperature in degrees Celsius (reference junction at
// 0 °C). 0 °C gives exactly 0; a negative temperature (or not a number) gives 0 and false.
bool ThermocoupleEmf(double& emf, double celsius);

// The temperature in degrees Celsius of an EMF of 0 to 54886 microvolts, by the inverse polynomial of its
// range. The caller keeps EMFs outside that span away.
double ThermocoupleTemperature(double microvolts);

// Dew point of a relative humidity (percent, above 0 and at most 100) and a temperature on scale 1, 2 or
// 8, answered on the scale of the temperature. Any other input fails with the output untouched; the two
// singular inputs (T = -b, or humidity and temperature meeting the asymptote) give -1.0 and false.
bool ComputeDewPoint(double& dewPoint, double relativeHumidity, double temperature, uint16_t scale);

// The Magnus constants: a = 7.5 and b = 237.3 as stored in single precision.
constexpr double kMagnusA = 7.5;
constexpr double kMagnusB = 237.3000030517578;

} // namespace kx
