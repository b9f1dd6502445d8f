#pragma once

#include "tools/loggers/type10/Logger10Frame.h"
#include "tools/loggers/type10/Logger10Memory.h"
#include "tools/loggers/type10/Logger10Scenario.h"
#include "tools/skeleton/QuietLineDrop.h"
#include "tools/skeleton/ReplyFaultRules.h"
#include "tools/skeleton/RunningClock.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A simulated type-10 logger (tools/loggers/type10/README-logger10.md): it answers the identification request, memory
// reads (from the chip the select byte names, wrapping inside it) and writes, tag reads and writes and the restart
// command of the 0x82 framing, from a memory it builds itself from its scenario. Once restarted it logs a
// slot of every enabled channel per interval of its running clock.
namespace kx::tools::logger10 {

// Command bytes of the requests; a reply's command is the request's plus 1.
constexpr uint8_t kIdentify = 0xA0;
constexpr uint8_t kRead = 0xE8;
constexpr uint8_t kWrite = 0xE4;
constexpr uint8_t kTagRead = 0xD0;
constexpr uint8_t kTagWrite = 0xD8;
constexpr uint8_t kRestart = 0xEE;
// The most one read carries, and the page a write wraps in.
constexpr uint32_t kMostRead = 256;
constexpr uint32_t kWritePage = 64;
// The waits the library allows a reply: the restart's, and every other's. A "late" fault exceeds them.
constexpr uint32_t kRestartWaitMs = 1500;
constexpr uint32_t kWaitMs = 1000;
// A quiet line after part of a request: the logger drops what it has of it.
constexpr uint32_t kGapMs = 500;

// The bytes of a tag's value in a tag-read reply (its reply size less the tag and length bytes): 32 and 35:
// 7; 33: 7 on version 1.0, else 4; 80 and 112: 4; 34, 36 and 129: 1; 128, 132 and 136: 2; any other 0.
size_t TagValueSize(uint8_t tag, Version version);

class Logger10Instrument : public SimulatedLogger {
public:
    Logger10Instrument(const Logger10Scenario& scenario, uint64_t nowMs);

    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    void CheckIdle(uint64_t nowMs) override { quiet_.Heard(nowMs); }
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }
    std::string SavedState(uint64_t nowMs) const override;

    // A fault in the tag lists of later tag-read replies, after those of the scenario.
    void AddTagFault(const TagFault& fault) { tagFaults_.push_back(fault); }

    // The logger's own state, for tests.
    const Logger10Memory& Memory() const { return memory_; }
    Logger10Memory& Memory() { return memory_; }
    CalendarDate Clock(uint64_t nowMs) const { return clock_.Date(nowMs); }
    uint8_t Status() const { return status_; }
    // The value bytes of a tag in a tag-read reply at nowMs, as built (before faults).
    Bytes TagValue(uint8_t tag, uint64_t nowMs) const;
    // The logging start (tag 33, or the run's start after a restart), and the running log.
    std::optional<CalendarDate> LoggingStart() const;
    std::optional<CalendarDate> LoggingSince() const;
    uint32_t Logged() const { return logged_; }
    uint32_t Restarts() const { return restarts_; }
    // Logs the slots the running clock has made due by nowMs (a request does it first).
    void Accrue(uint64_t nowMs);

private:
    // Answers by command; empty reply body and a fault text for a request that goes unanswered.
    struct Built {
        Bytes inner; // the reply's command, count and body
        std::string words;
        std::string unanswered;
    };
    Built Identify(const Message& m) const;
    Built Read(const Message& m) const;
    Built Write(const Message& m);
    Built TagRead(const Message& m, uint64_t nowMs);
    Built TagWrite(const Message& m, uint64_t nowMs);
    Built Restart(const Message& m, uint64_t nowMs);
    // The chip and the offset in it a select byte and address name; nothing for a select byte of another form.
    std::optional<std::pair<uint32_t, uint32_t>> ChipPlace(uint8_t select, uint8_t high, uint8_t low) const;
    uint16_t CurrentOf(unsigned channel) const;

    Logger10Scenario scenario_;
    Logger10Memory memory_;
    RunningClock clock_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    std::vector<TagFault> tagFaults_;
    uint32_t tagReads_ = 0;
    std::map<uint8_t, Bytes> tags_;
    uint8_t status_ = 0;
    std::optional<int64_t> start_;        // calendar seconds
    std::optional<int64_t> loggingSince_; // calendar seconds
    uint32_t logged_ = 0;
    uint32_t restarts_ = 0;
    QuietLineDrop quiet_{kGapMs};
};

std::unique_ptr<SimulatedLogger> MakeLogger10(std::string_view text, uint64_t startMs, std::string& error);

} // namespace kx::tools::logger10
