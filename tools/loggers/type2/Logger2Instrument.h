#pragma once

#include "tools/loggers/type2/Logger2Frame.h"
#include "tools/loggers/type2/Logger2Scenario.h"
#include "tools/skeleton/ReplyFaultRules.h"
#include "tools/skeleton/RunningClock.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// A simulated type-2 logger (tools/loggers/type2/README-logger2.md): it answers the version query, tag reads and writes
// and the memory reads and writes from a memory and tag set it builds, scrambles and checksums itself from
// its scenario.
namespace kx::tools::logger2 {

// Where the memory areas of the scenario's `area` lines start in the logger's address space, and how long
// they are; area 1 is the readings memory, read with the range read.
struct AreaWindow {
    uint16_t base = 0;
    uint16_t length = 0;
};
AreaWindow AreaOf(uint8_t area);
constexpr uint16_t kPageZero = 0x7560;
constexpr uint16_t kRunningByte = 0xA008;
// Item 32 at index 2 (layout 2): the check of pages 0 and 2.
constexpr uint16_t kItem32 = 0x7EFF;
// The wait the library allows one reply; a "late" fault exceeds it.
constexpr uint32_t kWaitMs = 1000;

class Logger2Instrument : public SimulatedLogger {
public:
    Logger2Instrument(const Logger2Scenario& scenario, uint64_t nowMs);

    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }
    std::string SavedState(uint64_t nowMs) const override;

    // The logger's own state, for tests.
    const Bytes& Memory() const { return memory_; }
    const Bytes& Readings() const { return readings_; }
    CalendarDate Clock(uint64_t nowMs) const { return clock_.Date(nowMs); }
    // The check of layout 2 that item 32 holds: the XOR of page 0 from its second byte and of page 2 up to the
    // check itself, as the memory holds them now.
    uint8_t Item32() const;
    // The memory start word in bits: where the newest reading of a wrapped memory ends.
    uint32_t StartWord() const;
    // The data bytes of a tag entry as a tag read answers them at nowMs.
    Bytes TagData(uint8_t code, uint64_t nowMs) const;

private:
    bool FrameSum() const;
    unsigned SampleBits() const;
    void BuildMemory();
    void BuildReadings();
    size_t EnabledChannels() const;
    Bytes ChannelEntryData(uint8_t number) const;
    Bytes TagReply(std::span<const uint8_t> codes, uint64_t nowMs) const;
    // Stores the entries of a tag write; empty, or why they are refused.
    std::string StoreTags(std::span<const uint8_t> payload, uint64_t nowMs);

    Logger2Scenario scenario_;
    RunningClock clock_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    Bytes memory_;
    Bytes readings_;
    std::map<uint8_t, Bytes> tags_; // raw and written tags
    bool unlocked_ = false;
};

std::unique_ptr<SimulatedLogger> MakeLogger2(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::logger2
