#pragma once

#include "tools/loggers/type4/Logger4Frame.h"
#include "tools/loggers/type4/Logger4Memory.h"
#include "tools/loggers/type4/Logger4Scenario.h"
#include "tools/skeleton/QuietLineDrop.h"
#include "tools/skeleton/ReplyFaultRules.h"
#include "tools/skeleton/RunningClock.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A simulated type-4 logger (tools/loggers/type4/README-logger4.md): it answers the identification request, memory
// reads and writes, the start command and the closing command of the 0xB3 framing from a memory it builds itself from
// its scenario, with memory reads bit-reversed as its wire reverses them. Once started it logs a reading per interval
// of its running clock.
namespace kx::tools::logger4 {

// Command bytes.
constexpr uint8_t kIdentify = 0xA0;
constexpr uint8_t kRead = 0xE9;
constexpr uint8_t kWrite = 0xE7;
constexpr uint8_t kStart = 0xE0;
constexpr uint8_t kClose = 0xF0;
// The most one read carries, and the page it may not cross.
constexpr uint32_t kReadMost = 252;
constexpr uint32_t kReadPage = 8192;
// The waits the library allows a reply: the closing command's, and every other's. A "late" fault exceeds
// them.
constexpr uint32_t kCloseWaitMs = 4500;
constexpr uint32_t kWaitMs = 1000;
// A quiet line after part of a request: the logger drops what it has of it.
constexpr uint32_t kGapMs = 500;

// How long a request's payload is, from the bytes after the lead byte in their plain bit order.
std::optional<size_t> RequestPayloadLength(std::span<const uint8_t> afterLead);
// Where a reversed frame of a memory read (request or reply) starts its reversal on this wire.
b3::ReverseFrom ReadReversal(Reversal reversal);

class Logger4Instrument : public SimulatedLogger {
public:
    Logger4Instrument(const Logger4Scenario& scenario, uint64_t nowMs);

    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    void CheckIdle(uint64_t nowMs) override { quiet_.Heard(nowMs); }
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }
    std::string SavedState(uint64_t nowMs) const override;

    // The logger's own state, for tests.
    const Logger4Memory& Memory() const { return memory_; }
    Logger4Memory& Memory() { return memory_; }
    CalendarDate Clock(uint64_t nowMs) const { return clock_.Date(nowMs); }
    // The identification reply's payload at nowMs, as built (before a `reply A0` line).
    Bytes IdentityPayload(uint64_t nowMs) const;
    // The last start and closing commands' payloads (empty: none came).
    const Bytes& LastStart() const { return lastStart_; }
    const Bytes& LastClose() const { return lastClose_; }
    // Logs the readings the running clock has made due by nowMs (a request does it first).
    void Accrue(uint64_t nowMs);

private:
    std::optional<uint32_t> Address(uint8_t high, uint8_t low) const;
    uint16_t YearOffset() const;
    // Empty when stored, else why refused.
    std::string StoreWrite(uint32_t address, std::span<const uint8_t> data);
    void Start(std::span<const uint8_t> payload, uint64_t nowMs);
    // The logger keeps its clock and start as minute counts: when a write changes item 42, the base year they
    // count from, the calendar times the simulator keeps them as move with it.
    void Rebase(uint16_t yearOffsetBefore, uint64_t nowMs);
    // The reply to a write or start command: its payload echoed, or a status byte.
    Bytes Acknowledgement(std::span<const uint8_t> payload, bool refused, uint8_t refusal) const;

    Logger4Scenario scenario_;
    Logger4Memory memory_;
    RunningClock clock_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    uint32_t delayedMinutes_ = 0;         // identification reply bytes 5-7
    std::optional<int64_t> loggingSince_; // calendar seconds
    uint32_t accrued_ = 0;
    Bytes lastStart_;
    Bytes lastClose_;
    QuietLineDrop quiet_{kGapMs};
};

std::unique_ptr<SimulatedLogger> MakeLogger4(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::logger4
