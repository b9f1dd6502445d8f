#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/MemoryItems.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The memory of a simulated type-3 logger, built by the simulator's own code from the logger's item table
// (tools/loggers/type3/README-logger3.md): one 2048-byte serial memory, the header at address 0 (48 bytes on layout 0,
// 52 on the others) and the readings area behind it, one byte a reading (2000, 1988 or 1996 readings). Numbers are
// stored most significant byte first; times are 24-bit minute counts from 1 January of 1990 + item 17. The layout is
// the firmware's minor version: 0, 1, or 2 and above.
//
// The builder takes plain settings and gives bytes: it knows nothing of scenario files or of the line, so
// that other simulators (the collector that keeps type-3 images in its data groups) build their images with
// it too: fill a Logger3Settings, construct a Logger3Memory, take Image() (the whole 2048 bytes), Header()
// and the readings area, and StatusPayload() for the status block a download starts with. The
// type-3 simulator itself (tools/loggers/type3/Logger3Instrument.h) builds its memory the same way from its scenario.
// Everything declared here is built and tested (tests/tools/Logger3Memory_test.cpp) and ready for such use.
namespace kx::tools::logger3 {

constexpr uint32_t kMemorySize = 2048;
// The header's length and the readings capacity by layout (the firmware's minor version), and where the
// readings area ends (2040 on layout 1, whose last 8 bytes hold nothing).
uint32_t HeaderSize(uint8_t minor);
uint32_t ReadingsCapacity(uint8_t minor);
uint32_t ReadingsEnd(uint8_t minor);

// Writes: a serial memory's page is 16 bytes, and one write carries at most 9. A read carries at most 252
// bytes and never crosses an 8192-byte boundary.
constexpr uint32_t kWritePage = 16;
constexpr uint32_t kWriteMost = 9;
constexpr uint32_t kReadMost = 252;
// The bytes of a write of `length` at the address that stay inside its page, at most kWriteMost (20 bytes
// at 7: 9; at 12: 4); the memory wraps the rest to the page's start.
uint32_t WriteSpan(uint32_t address, uint32_t length);
// The most one read at the address carries: kReadMost, or the room to the next 8192-byte boundary when less
// (at 8000: 192).
uint32_t ReadRoom(uint32_t address);

// Where an item lies on the layout: address, length and mask (0xFF: whole bytes). `initialised` is item 39
// set (nonzero) on layout 0, where it moves the serial number (item 31) from 0 to 44 and the description
// (item 15) from 32 to 0. `high` picks item 11's high nibble (0xF0); else its low one, the sensor code.
// Item 21 is the readings area. Nothing for an item the layout lacks: 0, 1, 3, 4, 19, 20, 34, 36-38 on layout
// 0, item 15 above layout 2, items 16, 25, 28 and 40 up everywhere.
using ItemPlace = tools::ItemPlace;
std::optional<ItemPlace> PlaceOf(uint8_t minor, bool initialised, unsigned item, bool high = false);

// Status ids of the status byte (item 23): 0 bit 7, 1 bit 2, 2 bit 5, 4 bit 0 (with `flag`: bit 1), 5 bit 6,
// 6 bit 4, 7 bit 3 (the memory has wrapped). Nothing for another id.
std::optional<uint8_t> StatusBitMask(unsigned id, bool flag = false);
constexpr unsigned kStatusWrapped = 7;

// A 24-bit minute count from 1 January of 1990 + yearOffset; nothing outside 0..2^24-1.
std::optional<uint32_t> MinuteCount(const CalendarDate& date, uint8_t yearOffset);
// CalendarSeconds of 1 January of 1990 + yearOffset.
int64_t EpochSeconds(uint8_t yearOffset);

// The serial number's four bytes for a text "M" or "V", two decimal digits, two hex digits (upper case) and
// four decimal digits ("M12AB3456" is 0C AB 0D 80; the V form sets bit 7 of the first byte); nothing for
// another form.
std::optional<std::array<uint8_t, 4>> SerialBytes(std::span<const uint8_t> text);
// The serial number as the layout shows it: "M" (layout 0: "V" when bit 7 of the first byte is set), the
// first byte's low 7 bits as two decimal digits, the second as two hex digits, the word as four digits.
std::string SerialText(std::span<const uint8_t> bytes, uint8_t minor);
// The password item's two bytes for a text of 0-4 digits (two a byte, high nibble first, F after the end:
// "12" is 12 FF, "" is FF FF).
std::array<uint8_t, 2> PackedPassword(std::span<const uint8_t> digits);
// The digits the two bytes hold, up to the first F nibble; nothing when a nibble before it is above 9.
std::optional<std::string> PasswordDigits(std::span<const uint8_t> bytes);
// Item 38's six bits for a time zone in half hours west of UTC (-32..31): the low five bits, bit 5 for a
// negative value (UTC+5:30 is -11: 0x35).
uint8_t ZoneBits(int halfHours);

// The whole memory as settings. Unset settings take the defaults tools/loggers/type3/README-logger3.md names; the
// readings are raw one-byte values, oldest first.
struct Logger3Settings {
    uint8_t major = 1;
    uint8_t minor = 3; // the layout
    uint8_t modelId = 0;
    std::optional<std::array<uint8_t, 4>> serial; // item 31 (SerialBytes)
    std::optional<Bytes> description;             // item 15, at most 16 bytes
    std::optional<Bytes> password;                // item 29, 0-4 digits
    std::optional<uint8_t> statusByte;            // item 23; bit 3 is set for a wrapped memory
    uint8_t interval = 1;                         // item 22, minutes (0 counts as 1)
    std::optional<uint16_t> limit;                // item 24; default the readings capacity
    std::optional<uint8_t> yearOffset;            // item 17; default: see YearOffsetFor
    std::optional<CalendarDate> first;            // item 33: the oldest reading held
    std::optional<CalendarDate> last;             // item 18; default first + (readings - 1) x interval
    std::optional<int> zoneHalfHours;             // items 36 (set), 38
    bool daylight = false;                        // item 37 (with a zone)
    std::optional<uint8_t> sensor;                // item 11, low nibble
    std::optional<uint8_t> initialised;           // item 39; default 0 on layout 0, else 1
    std::vector<uint8_t> readings;                // oldest first
    std::optional<uint16_t> wrapPosition;         // wrapped: item 12 is the write position in the ring
    // Items at their places: a number under the mask or in the bytes (high first, negative numbers in two's
    // complement), or the bytes as given. Written after everything above.
    struct ItemWrite {
        uint8_t item = 0;
        bool high = false; // item 11's high nibble
        std::optional<int64_t> number;
        Bytes bytes;
    };
    std::vector<ItemWrite> items;
    std::optional<Bytes> header;      // raw: the header from address 0 (over what is built)
    std::optional<Bytes> readingsRaw; // raw: the memory behind the header, up to its end
};

// The year offset the settings give, or by default 0, or, when a minute count of the clock (the date given)
// or of the first or last time would not fit from 1990, the earliest year of them less 1990.
uint8_t YearOffsetFor(const Logger3Settings& settings, const std::optional<CalendarDate>& clock);
// Why the settings cannot be laid out (a layout above 15, an item without a place on the layout, a time
// outside the minute counts, a wrap position past the ring, more readings than the area holds unwrapped,
// raw bytes longer than their region); empty when they can.
std::string CheckLogger3Settings(const Logger3Settings& settings, const std::optional<CalendarDate>& clock);

// The memory of one logger: built from settings, then read and changed by item or byte.
class Logger3Memory {
public:
    // Builds the memory from settings that CheckLogger3Settings accepts (others are built as far as they go).
    Logger3Memory(const Logger3Settings& settings, const std::optional<CalendarDate>& clock);

    uint8_t Major() const { return major_; }
    uint8_t Minor() const { return minor_; }
    uint8_t ModelId() const { return modelId_; }
    uint32_t HeaderBytes() const { return HeaderSize(minor_); }
    uint32_t Capacity() const { return ReadingsCapacity(minor_); }
    const Bytes& Image() const { return bytes_; }
    Bytes& Image() { return bytes_; }
    Bytes Header() const;
    // Item 39 as the memory holds it now, and whether it moves the layout-0 places.
    uint8_t Initialised() const;
    std::optional<ItemPlace> Place(unsigned item, bool high = false) const;

    // A bit field or whole-byte item as a number (most significant byte first); nothing without a place.
    std::optional<uint64_t> ItemValue(unsigned item, bool high = false) const;
    // Stores a number under the item's mask, or in its bytes; false without a place.
    bool StoreItem(unsigned item, uint64_t value, bool high = false);
    bool StoreItemBytes(unsigned item, std::span<const uint8_t> bytes, bool high = false);

    // The memory's own reading of its items, as the layout keeps them.
    std::string SerialNumber() const; // item 31 (SerialText)
    std::string Description() const;  // item 15 up to its first zero; empty above layout 2
    bool StoreDescription(std::span<const uint8_t> text);
    std::optional<std::string> Password() const; // item 29 (PasswordDigits)
    std::optional<int> ZoneHalfHours() const;    // item 38 signed; nothing without item 36 set
    bool StatusBit(unsigned id, bool flag = false) const;
    bool Wrapped() const { return StatusBit(kStatusWrapped); }
    uint8_t YearOffset() const;
    // The readings the memory holds, oldest first: item 12 of them from the header's end, or wrapped, the
    // capacity less one from one past the write position (item 12) around the ring.
    std::vector<uint8_t> Readings() const;

private:
    void BuildReadings(const Logger3Settings& settings);
    void BuildItems(const Logger3Settings& settings, uint8_t yearOffset);

    uint8_t major_ = 1;
    uint8_t minor_ = 3;
    uint8_t modelId_ = 0;
    Bytes bytes_;
};

// The status block's 13 bytes (the reply to the status request A0): A0; the clock's seconds and its minute
// count (3 bytes) from 1990 + the year offset the memory holds; the start minute count (3 bytes); 00;
// major << 4 | minor; model id << 4 | statusBits (bit 1: battery good); the raw values (byte 11 the current
// reading). clockSeconds is CalendarSeconds of the logger's clock.
Bytes StatusPayload(const Logger3Memory& memory, int64_t clockSeconds, uint32_t startMinutes, uint8_t statusBits,
                    std::array<uint8_t, 2> rawValues);

} // namespace kx::tools::logger3
