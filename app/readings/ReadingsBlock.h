#pragma once

#include "framework/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The readings block the library hands out for the thermometer's readings group (extended group 2, kind 2):
// `count` records in the public header's 64-bit reading layout (KxReadingRecordEx), back to back, followed by
// the texts the records point to. Decoding reads only inside the block: a record beyond its size is not read,
// and a text pointer that does not point into the block, or a text that is not ended inside it, reads as an
// empty text.
namespace kx::app {

struct ReadingRow {
    double temperature = 0.0;
    uint16_t flags = 0; // bit 3 below the lower specification, bit 1 above the upper one
    uint16_t scale = 0; // 1 Celsius, 2 Fahrenheit
    // The reading's date and time; the zero date-time when its date or time does not encode.
    fw::TDateTime time = 0.0;
    std::string product;
    std::string location;
    std::string user;
    std::string correctiveAction;
};

// The rows of the block, in block order: at most `count`, and no more than whole records the block holds.
std::vector<ReadingRow> DecodeReadingsBlock(const uint8_t* block, size_t size, uint32_t count);

// The level text of a reading's flags: "Low" when bit 3 is set, else "High" when bit 1 is set, else "Ok"
// (the texts given, 1241 to 1243 of the program's strings).
const std::string& ReadingLevelText(uint16_t flags, const std::string& low, const std::string& high,
                                    const std::string& ok);

} // namespace kx::app
