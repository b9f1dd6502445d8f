#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The memory of a simulated type-5 or type-9 logger, built by the simulator's own code from the logger's item
// table (tools/loggers/type5/README-logger5.md). Two address spaces:
// - the main space of 0x22 reads and 0x33 writes: the 202-byte configuration at 0 inside the 528-byte region of
//   item 4, the region of item 42 from 528 (1256 or 1520 bytes, or none, by hardware version) with the
//   memory-option byte (item 24) in it, and, on loggers without the log-read space, the log at 8736;
// - the log-read space of 0xDD reads, on loggers that have it (by hardware version): the log at 0.
// The log holds the data groups one after the other (tools/loggers/type5/Logger5Groups.h), zeros behind them. Numbers
// are stored least significant byte first. The builder takes plain settings and gives bytes: it knows nothing of
// scenario files or of the line.
namespace kx::tools::logger5 {

struct HardwareVersion {
    uint8_t major = 3;
    uint8_t minor = 0;
};

constexpr uint32_t kConfigSize = 202;
constexpr uint32_t kItem4Size = 528;
constexpr uint32_t kItem42Address = 528;
// Where the log lies in the main space on loggers without the log-read space, and the main space's size
// besides that log.
constexpr uint32_t kLogAddress = 8736;
constexpr uint32_t kMainSize = kLogAddress;
// The largest log the simulator keeps.
constexpr uint32_t kMostLogSize = 0x100000;
constexpr size_t kUserTexts = 4;

// Whether the logger has the log-read space (0xDD reads of the log at 0): type 5 from hardware 3.0 or with a
// minor version above 1, type 9 from 2.0 or with a minor version above 1.
bool HasLogReadSpace(uint8_t type, HardwareVersion version);

// Where an item lies in the main space: its address, its length and its mask (0xFF: whole bytes).
struct ItemPlace {
    uint32_t address = 0;
    uint32_t length = 1;
    uint8_t mask = 0xFF;
};
// Items 0-44 of the table (item 44 with index 0-3, every other with index 0); items 24 and 42 by type and
// hardware version; nothing for an item without a place.
std::optional<ItemPlace> PlaceOf(uint8_t type, HardwareVersion version, unsigned item, unsigned index);

// An item written at its place: a number (under its mask, or in its bytes least significant first), or bytes.
struct ItemWrite {
    uint8_t item = 0;
    uint8_t index = 0;
    std::optional<int64_t> number;
    Bytes bytes;
};

struct Logger5Settings {
    uint8_t type = 5; // 5 or 9
    HardwareVersion hardware;
    uint8_t modelWord = 1;                         // item 34
    std::array<uint8_t, 2> dataVersion{0, 0};      // items 17, 18
    std::optional<std::array<uint8_t, 4>> serial;  // item 40
    std::optional<Bytes> text1;                    // item 1, 16 bytes
    std::optional<Bytes> text7;                    // item 7, 32 bytes
    std::map<uint8_t, Bytes> userTexts;            // item 44 by index 0-3, 25 bytes
    uint8_t options = 0;                           // byte 23: items 9-15
    uint8_t options2 = 0;                          // byte 22: items 20, 21
    uint8_t flags = 0;                             // byte 15: items 3, 19, 26, 33, 36, 38
    uint16_t interval = 0;                         // item 8
    std::optional<Bytes> password;                 // item 31, 12 bytes
    bool passwordOn = false;                       // item 30
    bool celsius = true;                           // item 43
    std::array<uint8_t, 3> thresholds{20, 26, 30}; // items 0, 39, 25: low, middle, high, tenths of a volt
    uint8_t memoryOption = 0;                      // item 24, where it has a place
    std::optional<uint32_t> logSize;               // item 29 and the log's size; default: the groups rounded up
    std::vector<ItemWrite> items;
    std::vector<Bytes> groups;      // whole data groups, one after the other from the log's start
    std::optional<Bytes> mainRaw;   // raw: the main space from 0
    std::optional<Bytes> item42Raw; // raw: the region of item 42
    std::optional<Bytes> logRaw;    // raw: the log from its start
};

// The log's size the settings give: logSize, else the groups' bytes rounded up to 256 (at least 256).
uint32_t LogSizeOf(const Logger5Settings& settings);

// Why the settings cannot be laid out (an item without a place, a text or raw bytes longer than their place, a
// log too large); empty when they can.
std::string CheckLogger5Settings(const Logger5Settings& settings);

class Logger5Memory {
public:
    // Builds the memory from settings that CheckLogger5Settings accepts (others are built as far as they go).
    explicit Logger5Memory(const Logger5Settings& settings);

    uint8_t Type() const { return type_; }
    HardwareVersion Hardware() const { return hardware_; }
    bool LogReadSpace() const { return HasLogReadSpace(type_, hardware_); }
    // The main space (8736 bytes; the log follows it at 8736 on loggers without the log-read space) and the log.
    const Bytes& Main() const { return main_; }
    Bytes& Main() { return main_; }
    const Bytes& Log() const { return log_; }
    Bytes& Log() { return log_; }

    // The bytes of a 0x22 read or 0x33 write at the address, or of a 0xDD read; nothing past the space.
    std::optional<Bytes> ReadMain(uint32_t address, uint32_t count) const;
    std::optional<Bytes> ReadLogSpace(uint32_t address, uint32_t count) const;
    bool WriteMain(uint32_t address, std::span<const uint8_t> data);
    // The main space's size, the log included where it lies in it.
    uint32_t MainSpaceSize() const;

    // The item's bytes; nothing without a place.
    std::optional<Bytes> ItemBytes(unsigned item, unsigned index) const;
    // A masked or whole-byte item as a number (least significant byte first); nothing without a place or for
    // an item longer than 8 bytes.
    std::optional<uint64_t> ItemValue(unsigned item, unsigned index) const;
    // Stores a number under the item's mask, or in its bytes; false without a place.
    bool StoreItem(unsigned item, unsigned index, uint64_t value);
    // Stores bytes at the item's place, as many as it holds (the rest of it zeros).
    bool StoreItemBytes(unsigned item, unsigned index, std::span<const uint8_t> bytes);

private:
    void BuildItems(const Logger5Settings& settings);

    uint8_t type_;
    HardwareVersion hardware_;
    Bytes main_;
    Bytes log_;
};

} // namespace kx::tools::logger5
