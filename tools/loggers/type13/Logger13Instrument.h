#pragma once

#include "tools/loggers/type13/Logger13Frame.h"
#include "tools/loggers/type13/Logger13Memory.h"
#include "tools/loggers/type13/Logger13Scenario.h"
#include "tools/skeleton/QuietLineDrop.h"
#include "tools/skeleton/RunningClock.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A simulated type-13/14 logger (tools/loggers/type13/README-logger13.md): it answers reads of at most 8 bytes
// (wrapping inside their 8-byte page) and writes of at most 8 bytes (wrapping inside their 16-byte page) of its two
// address spaces, from a memory it builds itself from its scenario. A write to the clock block sets its
// running clock; a write to the control register makes it take up its configuration and arm a run; a run
// logs one reading per interval of the clock.
namespace kx::tools::logger13 {

// The waits the library allows a reply: a read's, a write's, and the control register's (a write the
// library gives a longer wait). A "late" fault exceeds them.
constexpr uint32_t kReadWaitMs = 100;
constexpr uint32_t kWriteWaitMs = 200;
constexpr uint32_t kControlWaitMs = 1000;
// A quiet line after part of a request: the logger drops what it has of it.
constexpr uint32_t kGapMs = 500;

class Logger13Instrument : public SimulatedLogger {
public:
    Logger13Instrument(const Logger13Scenario& scenario, uint64_t nowMs);

    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    void CheckIdle(uint64_t nowMs) override { quiet_.Heard(nowMs); }
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { AddRequestFault(FromReplyFaultRule(rule)); }
    std::string SavedState(uint64_t nowMs) const override;

    // A fault rule of the family's own form (by read or write, address, first byte), after the others.
    void AddRequestFault(const RequestFault& fault);

    // The logger's own state, for tests.
    const Logger13Memory& Memory() const { return memory_; }
    Logger13Memory& Memory() { return memory_; }
    CalendarDate Clock(uint64_t nowMs) const { return clock_.Date(nowMs); }
    // Region 3 as a read at nowMs sees it: the clock block filled from the running clock.
    Bytes Region3At(uint64_t nowMs) const;
    uint8_t Status() const { return memory_.Main()[kStatusAddress]; }
    uint8_t RunningStatus() const { return memory_.Region3()[kIdentityAddress + 1]; }
    uint8_t ControlBits() const { return memory_.Region3()[kIdentityAddress + 2]; }
    // The run in progress (its start on the logger's clock and the readings it has taken), and a run armed.
    std::optional<CalendarDate> RunSince() const;
    uint64_t RunCount() const { return done_; }
    std::optional<CalendarDate> ArmedStart() const;
    // Starts an armed run that has come due and logs the readings due by nowMs (a request does it first).
    void Accrue(uint64_t nowMs);

private:
    struct Rule {
        RequestFault fault;
        uint32_t seen = 0;
    };
    const RequestFault* NextFault(const Request& request, uint8_t first);
    Bytes ReadData(const Request& request, uint64_t nowMs) const;
    void Store(const Request& request, uint64_t nowMs);
    void TakeUp(uint8_t written, uint64_t nowMs);
    void StartRun(int64_t at);
    void StopRun();
    // Bits set and cleared in the status byte and the identity block's running status alike.
    void ChangeStatus(uint8_t set, uint8_t clear);

    Logger13Scenario scenario_;
    Logger13Memory memory_;
    RunningClock clock_;
    uint32_t rate_;
    std::vector<Rule> rules_;
    std::array<uint32_t, 256> byFirstByte_{};
    std::optional<int64_t> runStart_; // calendar seconds on the logger's clock
    uint64_t done_ = 0;
    std::optional<int64_t> armed_;
    // A run held by a take-up with logging disabled but the running bit set (the first status write of a
    // configuration): it takes no reading until the next take-up, which takes the readings that fell due.
    bool held_ = false;
    QuietLineDrop quiet_{kGapMs};
};

std::unique_ptr<SimulatedLogger> MakeLogger13(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::logger13
