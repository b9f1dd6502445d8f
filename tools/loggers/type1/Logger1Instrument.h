#pragma once

#include "tools/loggers/type1/Logger1Memory.h"
#include "tools/loggers/type1/Logger1Scenario.h"
#include "tools/skeleton/A5Frame.h"
#include "tools/skeleton/QuietLineDrop.h"
#include "tools/skeleton/ReplyFaultRules.h"
#include "tools/skeleton/RunningClock.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A simulated type-1 logger (tools/loggers/type1/README-logger1.md): it answers the status request, the start command,
// set-clock, the channel probe and the memory reads and writes of the 0xA5 framing from a memory it builds
// and checksums itself from its scenario, plainly or bit-reversed as each request comes.
namespace kx::tools::logger1 {

// Command bytes.
constexpr uint8_t kStatus = 0xA0; // the status request and the start command
constexpr uint8_t kProbe = 0xA2;
constexpr uint8_t kSetClock = 0xE0;
constexpr uint8_t kDataWrite = 0xE7;
constexpr uint8_t kRecent = 0xE8; // the probe's reply
constexpr uint8_t kWrite = 0xF0;
constexpr uint8_t kRead = 0xF1;
// The most one read carries.
constexpr uint32_t kReadMost = 252;
// The wait the library allows one reply (the longest of the type's, 950 ms); a "late" fault exceeds it.
constexpr uint32_t kWaitMs = 1000;
// A quiet line after part of a request: the logger drops what it has of it.
constexpr uint32_t kGapMs = 500;

// How long a request's payload is, from the bytes after the lead byte (a5::PayloadLength).
std::optional<size_t> RequestPayloadLength(std::span<const uint8_t> afterLead);

class Logger1Instrument : public SimulatedLogger {
public:
    Logger1Instrument(const Logger1Scenario& scenario, uint64_t nowMs);

    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    // Bytes of an unfinished request that the line then left quiet for kGapMs are dropped, as the logger's
    // receiver gives up on them.
    void CheckIdle(uint64_t nowMs) override { quiet_.Heard(nowMs); }
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }
    std::string SavedState(uint64_t nowMs) const override;

    // The logger's own state, for tests.
    const Logger1Memory& Memory() const { return memory_; }
    CalendarDate Clock(uint64_t nowMs) const { return clock_.Date(nowMs); }
    // The status reply's payload at nowMs, as built (before a `reply A0` line).
    Bytes StatusPayload(uint64_t nowMs) const;
    // The recent-readings counts the channel probe gives out next, in turn (the last one stays).
    void SetRecentCounts(std::vector<uint16_t> counts);
    // The last set-clock command's payload (empty: none came).
    const Bytes& LastSetClock() const { return lastSetClock_; }

private:
    // The address bytes of a memory request; nothing when they name no address of this logger.
    std::optional<uint32_t> Address(uint8_t high, uint8_t low) const;
    // Stores a write as the serial memory does: wrapping at the end of its page. Empty, or why refused.
    std::string StoreWrite(uint32_t address, std::span<const uint8_t> data, bool dataArea);
    void Start(std::span<const uint8_t> payload);

    Logger1Scenario scenario_;
    Logger1Memory memory_;
    RunningClock clock_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    std::vector<uint16_t> recentCounts_;
    size_t nextRecent_ = 0;
    Bytes lastSetClock_;
    QuietLineDrop quiet_{kGapMs};
};

std::unique_ptr<SimulatedLogger> MakeLogger1(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::logger1
