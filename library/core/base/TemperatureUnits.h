#pragma once

#include <cstdint>

// Scale (unit) codes and the conversions between temperature scales. Every temperature in the library is
// a double on one of three scales; the constants are the single-precision values instruments and files
// have always been converted with, so that stored values keep reading back the same.
namespace kx {

constexpr uint16_t kScaleCelsius = 1;
constexpr uint16_t kScaleFahrenheit = 2;
constexpr uint16_t kScaleRelativeHumidity = 4; // percent; not a temperature, never converted
constexpr uint16_t kScaleKelvin = 8;
constexpr uint16_t kUnitRawCounts = 0x8000;

// 1.8, 1/1.8 and 273.15 as they were rounded to single precision (G is 1 / F, not 5/9).
constexpr double kFahrenheitFactor = 1.7999999523162842;
constexpr double kFahrenheitInverse = 0.5555555702727522;
constexpr double kKelvinOffset = 273.1499938964844;

// True for 1, 2 and 8 (a wider stored number is checked whole, never cut to 16 bits first).
bool IsTemperatureScale(uint32_t scale);

// Converts a temperature in place from one scale to another. Same scale: unchanged, true. Any pair other
// than Celsius, Fahrenheit and Kelvin: false, value unchanged.
bool ConvertTemperature(double& value, uint16_t toScale, uint16_t fromScale);

// The same for a difference of temperatures (no offsets).
bool ConvertTemperatureSpan(double& value, uint16_t toScale, uint16_t fromScale);

// The report-text number of a unit's symbol: 39 "°C", 40 "°F", 41 "%RH", 43 "K"; 0 for any other unit.
uint32_t UnitTextNumber(uint16_t unit);

// Rounds half away from zero to the given number of decimals; a negative count rounds to tens, hundreds
// and so on. Counts beyond 15 either way are taken as 15, the most a double can tell apart.
double RoundToDecimals(double value, int decimals);

// 10 to the power of decimals, with the same limit on the count.
double PowerOfTen(int decimals);

} // namespace kx
