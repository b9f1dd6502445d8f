#pragma once

#include "tools/loggers/type3/Logger3Memory.h"
#include "tools/loggers/type3/Logger3Scenario.h"
#include "tools/skeleton/A5Frame.h"
#include "tools/skeleton/QuietLineDrop.h"
#include "tools/skeleton/ReplyFaultRules.h"
#include "tools/skeleton/RunningClock.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A simulated type-3 logger (tools/loggers/type3/README-logger3.md): it answers the status request, the start command,
// set-clock, the memory reads (E9 bit-reversed, E8 plain), the memory writes and the end command of the
// 0xA5 framing from a 2048-byte memory it builds itself from its scenario.
namespace kx::tools::logger3 {

// Command bytes.
constexpr uint8_t kStatus = 0xA0; // the status request and the start command
constexpr uint8_t kSetClock = 0xE0;
constexpr uint8_t kWrite = 0xE7;
constexpr uint8_t kReadPlain = 0xE8;
constexpr uint8_t kRead = 0xE9; // comes and goes bit-reversed
constexpr uint8_t kEnd = 0xF0;  // F0 08 01 00 FF
constexpr uint8_t kType1Read = 0xF1;
// The wait the library allows one reply (the longest of the type's, 750 ms), and the end command's; a "late"
// fault exceeds them.
constexpr uint32_t kWaitMs = 1000;
constexpr uint32_t kEndWaitMs = 4500;
// A quiet line after part of a request: the logger drops what it has of it.
constexpr uint32_t kGapMs = 500;

// How long a request's payload is, from the bytes after the lead byte (a5::PayloadLength).
std::optional<size_t> RequestPayloadLength(std::span<const uint8_t> afterLead);
// A memory address from its two wire bytes A0 | (address / 256) << 1 and address % 256; nothing for a
// first byte not of that form.
std::optional<uint32_t> WireAddress(uint8_t high, uint8_t low);

class Logger3Instrument : public SimulatedLogger {
public:
    Logger3Instrument(const Logger3Scenario& scenario, uint64_t nowMs);

    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    void CheckIdle(uint64_t nowMs) override { quiet_.Heard(nowMs); }
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }
    std::string SavedState(uint64_t nowMs) const override;

    // The logger's own state, for tests and for the collector's groups.
    const Logger3Memory& Memory() const { return memory_; }
    CalendarDate Clock(uint64_t nowMs) const { return clock_.Date(nowMs); }
    // The status reply's payload at nowMs, as built (before a `reply A0` line).
    Bytes StatusPayload(uint64_t nowMs) const;
    uint32_t StartMinutes() const { return startMinutes_; }
    // The last set-clock and start commands' payloads (empty: none came).
    const Bytes& LastSetClock() const { return lastSetClock_; }
    const Bytes& LastStart() const { return lastStart_; }
    // The end command's answer delay (0 to 4500 ms).
    void SetEndDelay(uint32_t ms);

private:
    std::string StoreWrite(uint32_t address, std::span<const uint8_t> data);
    void Start(std::span<const uint8_t> payload);
    void SetClock(std::span<const uint8_t> payload, uint64_t nowMs);

    Logger3Scenario scenario_;
    Logger3Memory memory_;
    RunningClock clock_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    uint32_t startMinutes_ = 0;
    uint32_t endDelayMs_ = 0;
    Bytes lastSetClock_;
    Bytes lastStart_;
    QuietLineDrop quiet_{kGapMs};
};

std::unique_ptr<SimulatedLogger> MakeLogger3(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::logger3
