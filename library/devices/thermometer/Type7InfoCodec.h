#pragma once

#include "core/base/DateTimeValue.h"
#include "devices/thermometer/ThermometerCommands.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The thermometer's information and settings records, turned from and into the bytes of its replies and
// requests. Both directions work on the blocks of a memory image only: the model hands over the blocks, the
// times and the library's settings, and builds the block list the settings plan asks for.
//
// Records (offsets within each caller record; every record starts with its own u32 size, and a field
// that does not fit in it is not written):
//   about        4 device type 7; 8 serial text (16 bytes); 24 instrument text (to the record's end)
//   information  20 readings-area size; 24 status bits (0 battery at 34 % or more, 2 readings stored, 3 no
//                readings and item 2 is 0; bits 4-5 the clock mode SetInfo reads); 26 battery in percent;
//                28 the instrument's clock as a 16-byte date and time; 52 serial text (16 bytes); 68 the
//                instrument text, up to the model name; the model name at 100 in a record of up to 263
//                bytes, at 196 in a longer one
//   memory       4 readings-area size; 24 the value 64; 28 flags (bit 0 readings stored, bit 1 no readings
//                and item 2 is 0; SetInfo reads bit 1 as "clear the readings"); 30 reading count; 34
//                readings the area holds
//   download     4 bit 0 readings stored and item 2 is 0; 6, 8 the values 1, 1; 12 reading count; 20 and
//                36 the first reading's time stamp
//   channels     the scale word of each entry of a 1876-byte channel record: the instrument's scale unless
//                it already is Celsius, Fahrenheit or Kelvin
//   timing       (more than 10 bytes) 4 flags 0x0F; 6, 8 the values 0, 3; 10 scale; 12, 20, 28 the three
//                timing values; 52 the third's minimum; 60, 68, 76 the maxima; 84, 92 the first two's steps
//   display      (34 bytes or more) 8 display flags; 10 item 29's bits; 18, 24, 26 the first three name
//                limits, at least 20; from 40 bytes 14, 16 the reading delay range 0 to 255, 20, 22 the
//                password and PIN widths 16 and 8, 28, 30, 32 the most processes/locations, products
//                and users 200, 200 and 20, and 34, 36, 38 the three name limits; from 46 bytes 40,
//                42, 44 the values 255 and 0xFFFF and the fourth name limit
//   status       layouts 0 and 1: 4 reading count, 12 scale (when 0), 16 first time stamp; layout 2: 4
//                reading count, 8 scale (when not 1, 2 or 8), 10 first time stamp
//   probe        4 the value 8; 6 scale (when not 1, 2 or 8); 16 a double: 0 degrees Fahrenheit in that
//                scale (no reply carries a probe value)
// The instrument's scale is that of its settings block (bit 7 of its first byte: Fahrenheit), else the
// library's.
namespace kx {

struct InformationRequest;

// The blocks of a memory image the records come from, each as the image keeps it: code, L (two bytes, low
// first) and payload. An empty span: the image holds no such block. Payloads are read within both L and the
// bytes given.
struct Type7InfoImage {
    std::span<const uint8_t> identity;         // reply 0xA1
    std::span<const uint8_t> configuration;    // reply 0xA3, the settings block
    std::span<const uint8_t> nameLimits;       // reply 0xB1
    std::span<const uint8_t> clock;            // reply 0xB5
    std::span<const uint8_t> areaTable;        // reply 0xC3
    std::span<const uint8_t> writtenSettings;  // request 0xA4, the settings block last written
    std::span<const uint8_t> writtenAreaSizes; // request 0xC0, the area table last written
    bool holdsSetClock = false;                // request 0xB6
    // The first reading record of the readings area (area 2 from address 0); empty when not read.
    std::span<const uint8_t> firstReading;
};

struct Type7DecodeContext {
    uint32_t readingSize = 10; // 9 for the first generation
    uint16_t libraryScale = 1;
    uint16_t nameLimits[4] = {15, 15, 20, 15}; // the model's, for an image without reply 0xB1
    std::string modelName;
    bool anySerial = false; // the serial bytes are not checked
    // When the clock reply was read (year 0: not known) and the computer's clock now, on the same footing:
    // the instrument's clock is advanced by the time between them.
    DateTimeValue clockReference{};
    DateTimeValue now{};
};

struct Type7DecodeResult {
    bool serialCorrupt = false; // the serial bytes are no serial number: its texts are empty
    bool nameLimitsRead = false;
    uint16_t nameLimits[4] = {};
};

// Fills every record the request holds. Never fails: what the image lacks stays 0.
Type7DecodeResult DecodeType7Information(const Type7InfoImage& image, const Type7DecodeContext& context,
                                         InformationRequest& request);

// --- Settings ---

// The readings are cleared either by writing the last area table back between an open and a close of all
// three areas, or by writing the readings area's own size between an open and a close of that area.
enum class Type7ReadingsClear { None, AreaTable, ReadingsArea };

struct Type7EncodeContext {
    uint16_t libraryScale = 1;
    // The computer's clock now, in UTC and in local time.
    DateTimeValue utcNow{};
    DateTimeValue localNow{};
};

struct Type7SettingsPlan {
    Type7ReadingsClear clear = Type7ReadingsClear::None;
    std::vector<ThermometerAreaSize> areaSizes; // the area table written back (Type7ReadingsClear::AreaTable)
    bool writeSettings = false; // the settings differ from the block they came from or from the instrument's
    ThermometerSettings settings;
    std::string text;                   // at most 64 characters: line feed, form feed and 32 to 127
    std::optional<int32_t> clockOffset; // the seconds the instrument's clock is set ahead of UTC
    bool setClock = false;
};

// What SetInfo writes for a request, read against the image:
//   1. the readings, when bit 1 of the memory record's flags asks for it: cleared by the area-table path
//      when the image holds a written area table whose sizes the instrument's table (reply 0xC3) still
//      tells, else by the readings-area path. Without that bit they stay, even where a table was written;
//   2. the settings: from the written settings block, else the settings block read, else the defaults
//      (no text, 300.0, 20.0 and 153.0, flags bits 2 and 3 with display mode 1 in Fahrenheit, the
//      library's scale); over them the information record's text, the timing record's values (and its
//      scale when Celsius or Fahrenheit), the display record's flag bits 0 to 5; written unless the
//      block built equals byte for byte both the block they came from and the settings block read (what
//      the instrument holds). A block handed over without being sent is the source but not yet the
//      instrument's: a later SetInfo that changes nothing of it still sends it;
//   3. the clock, by bits 4-5 of the information record's status word: 1 local time (the offset of local
//      time from UTC in whole minutes), 2 UTC (offset 0), 3 the record's own clock (offset: from now to
//      that clock), 0 left alone. Without an information record a set-clock request already in the image
//      is sent again.
Type7SettingsPlan PlanType7Settings(const InformationRequest& request, const Type7InfoImage& image,
                                    const Type7EncodeContext& context);

// The payload of the 0xA4 request that writes these settings and text.
std::vector<uint8_t> Type7SettingsPayload(const ThermometerSettings& settings, const std::string& text);

} // namespace kx
