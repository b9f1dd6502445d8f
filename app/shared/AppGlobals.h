#pragma once

#include "framework/DateTime.h"

#include <cstdint>
#include <string>

// Small routines every window of the program uses: its numbered message strings, temperature units and
// conversions, rounding, database item names, file names from texts, date-time composition, bit and version
// words, and the under/OK/over counters behind the graph window.
namespace kx::app {

// The program's numbered strings (ids 1101-1963 and 8300-9615), in the component set's single-byte code page;
// an id without text gives "". Looked up first in the resource module when one is set (a text found there is
// cut to 511 characters; an empty one counts as missing), then in the program's own table (the "STR0"
// resource built from strings/*.txt).
std::string LoadResourceString(uint32_t id);
// The module the strings are looked up in first: the name of a registered string resource of the "STR0"
// layout; empty (the default) means the program's own table only. A module that is not registered or is
// damaged is passed over, told once to the debug output.
void SetResourceModule(const std::string& resourceName);
const std::string& GetResourceModule();

// A programming error found at run time: "Assertion failed: <condition> (<unit>)" written to the framework's
// debug output; the program goes on.
void ReportAssertion(const char* condition, const char* unit);

// Temperature scales.
enum TemperatureScale : uint16_t { kScaleCelsius = 1, kScaleFahrenheit = 2, kScaleKelvin = 8 };

// "°C" (string 1861) for 1, "°F" (string 1862) for 2; any other scale is a programming error and gives "".
std::string TemperatureUnitText(uint16_t scale);
// Between scales 1, 2 and 8; equal scales and (as a programming error) unknown ones give the value.
double ConvertTemperatureValue(double value, uint16_t toScale, uint16_t fromScale);
// Half away from zero at the given number of decimals (negative: tens, hundreds, ...). Where the scaled value
// lies outside the 32-bit integers it is rounded through its "%.0f" text, which takes exact halves to the even
// neighbour. Decimals beyond what a double holds leave the value as it is (negative ones: make it 0).
double RoundToDecimals(double value, int decimals);

// Blanks (spaces and control characters) trimmed at both ends, the first character in upper case (accented
// letters of the code page included); "" for a blank name.
std::string NormaliseItemName(const std::string& text);
// The first character in upper case, as NormaliseItemName makes it.
std::string UpperFirst(const std::string& text);
bool StartsWithCapital(const std::string& text);
// The text without / : \ * ? < > | and ".
std::string MakeFileNameSafe(const std::string& text);

// The date and the time encoded with the framework's encoders, added; parts that name no date or time raise
// the encoders' EConvertError.
fw::TDateTime MakeDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second,
                           uint16_t millisecond);

// 0 for 0, else the index of the highest set bit.
int HighestBitIndex(uint16_t value);
void SplitVersionWord(uint32_t value, uint16_t& high, uint16_t& low);

// Counts of readings under (-1), within (0) and over (1) their limits, by the level text of the readings
// window ("Low", "High", anything else OK).
class TStatsArray {
public:
    TStatsArray();
    void Add(const std::string& levelText);
    // The counter of level -1, 0 or 1; another level is a programming error and gives 0.
    int32_t GetCount(int level) const;

private:
    int32_t counts_[3] = {0, 0, 0};
    std::string lowText_;
    std::string highText_;
};

} // namespace kx::app
