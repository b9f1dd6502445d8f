#pragma once

#include "tools/loggers/type5/Logger5Memory.h"
#include "tools/skeleton/LinkFraming.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The memory of a simulated type-11 collector, built by the simulator's own code
// (tools/loggers/type11/README-collector11.md). Its map is the one the type-5 series shares, with the hardware rules of
// the type-9 logger, so it is laid out by kx-logger5's memory (tools/loggers/type5/Logger5Memory.h) as a type-9 memory:
// - the main space of 0x22 reads and 0x33 writes: the 202-byte configuration at 0 inside the 528-byte header
//   area (item 4), the block of item 42 from 528 (1520 bytes from hardware 2.0, else 1256 with a minor version
//   above 1, else none) with the memory-option byte (item 24: at 794 below hardware 2.0, else 530; none on
//   hardware 1.0 and 1.1) in it, and, on hardware without the data-read space, the data area at 8736;
// - the data-read space of 0xDD reads, on hardware 2.0 and above or with a minor version above 1: the data area
//   at 0.
// The data area holds the data groups one after the other (tools/loggers/type11/Collector11Groups.h), zeros behind
// them.
namespace kx::tools::collector11 {

using logger5::HardwareVersion;
using logger5::ItemWrite;

// The collector's memory map is the type-9 logger's.
constexpr uint8_t kMemoryType = 9;
// Where the data area lies in the main space on hardware without the data-read space.
constexpr uint32_t kDataAreaAddress = logger5::kLogAddress;

struct Collector11Settings {
    HardwareVersion hardware{2, 0};
    uint8_t modelWord = 1;                        // item 34
    std::array<uint8_t, 2> dataVersion{0, 0};     // items 17, 18: the initialised version
    std::optional<std::array<uint8_t, 4>> serial; // item 40
    std::optional<Bytes> password;                // item 31, 12 bytes
    bool passwordOn = false;                      // item 30
    uint8_t memoryOption = 0;                     // item 24, where it has a place
    std::optional<uint32_t> dataSize;             // item 29 and the data area's size; default: the groups rounded up
    std::vector<ItemWrite> items;
    std::vector<Bytes> groups;      // whole data groups, one after the other from the data area's start
    std::optional<Bytes> mainRaw;   // raw: the main space from 0
    std::optional<Bytes> item42Raw; // raw: the block of item 42
    std::optional<Bytes> dataRaw;   // raw: the data area from its start
};

// Whether the collector has the data-read space (0xDD reads of the data area at 0).
bool HasDataReadSpace(HardwareVersion version);

// The settings as kx-logger5's memory lays them out.
logger5::Logger5Settings LayoutSettings(const Collector11Settings& settings);

// Why the settings cannot be laid out, naming the item or area; empty when they can.
std::string CheckCollector11Settings(const Collector11Settings& settings);

class Collector11Memory {
public:
    // Builds the memory from settings that CheckCollector11Settings accepts (others as far as they go).
    explicit Collector11Memory(const Collector11Settings& settings);

    HardwareVersion Hardware() const { return memory_.Hardware(); }
    bool DataReadSpace() const { return memory_.LogReadSpace(); }
    // The main space (8736 bytes; the data area follows it at 8736 on hardware without the data-read space)
    // and the data area.
    const Bytes& Main() const { return memory_.Main(); }
    const Bytes& DataArea() const { return memory_.Log(); }

    // The bytes of a 0x22 read at the address, or of a 0xDD read; nothing past the space (or, for 0xDD, on
    // hardware without the data-read space).
    std::optional<Bytes> ReadMain(uint32_t address, uint32_t count) const { return memory_.ReadMain(address, count); }
    std::optional<Bytes> ReadDataSpace(uint32_t address, uint32_t count) const {
        return memory_.ReadLogSpace(address, count);
    }
    // A 0x33 write; false past the main space.
    bool WriteMain(uint32_t address, std::span<const uint8_t> data) { return memory_.WriteMain(address, data); }

    // An item of the configuration or item 24 as a number (tools/loggers/type5/Logger5Memory.h); nothing without a
    // place.
    std::optional<uint64_t> ItemValue(unsigned item, unsigned index) const { return memory_.ItemValue(item, index); }
    std::optional<Bytes> ItemBytes(unsigned item, unsigned index) const { return memory_.ItemBytes(item, index); }

    // The memory as kx-logger5's memory lays it out.
    const logger5::Logger5Memory& Laid() const { return memory_; }
    logger5::Logger5Memory& Laid() { return memory_; }

private:
    logger5::Logger5Memory memory_;
};

} // namespace kx::tools::collector11
