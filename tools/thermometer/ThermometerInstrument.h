#pragma once

#include "tools/link/LinkScript.h"
#include "tools/skeleton/ReplyDelivery.h"
#include "tools/skeleton/ReplyFaultRules.h"
#include "tools/skeleton/RunningClock.h"
#include "tools/skeleton/SimulatedLogger.h"
#include "tools/thermometer/ThermometerFrame.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

// The handheld thermometer itself: its memory, clock, settings and link state, and its answer to each
// request. It knows nothing of the line: as a SimulatedLogger it plugs into a LoggerPeer (ThermometerPeer
// puts it at the end of a pseudo-terminal, with rates, pacing and garbling), and as a Responder into a
// plain LinkPeer with a ThermometerFraming. Not thread-safe: its owner serialises the calls.
namespace kx::tools {

// One request as the simulator saw it.
struct ThermometerLogEntry {
    uint64_t timeMs = 0;    // monotonic milliseconds (platform/Clock.h) when the request was complete
    uint8_t command = 0;    // the code byte of the request
    Bytes parameters;       // the payload; for memory writes only the 8 parameter bytes
    uint16_t linkWord = 0;  // as the request carried it
    uint32_t rate = 0;      // the instrument's rate when the request came
    uint32_t portRate = 0;  // the rate the port was set to, as the instrument's end reads it (0: unknown)
    size_t replyLength = 0; // bytes sent in answer
    std::string fault;      // "none", or what went wrong: a fault put in, or why it went unanswered
};

// What the instrument does with one request.
// How it leaves (delay, faults, a rate switch) is the shared ReplyDelivery.
struct ThermometerAnswer : ReplyDelivery {
    Bytes body;              // code, L and payload of the reply; empty: no answer
    ThermometerLogEntry log; // all but the port's rate and the reply length
};

class ThermometerInstrument : public Responder, public SimulatedLogger {
public:
    // nowMs: the monotonic time the clock starts running from.
    ThermometerInstrument(const ThermometerScenario& scenario, uint64_t nowMs);

    // The answer to one whole request frame (CRC included), received complete at nowMs.
    ThermometerAnswer Handle(std::span<const uint8_t> request, uint64_t nowMs);
    // Responder: the same, framed by a ThermometerFraming in a LinkPeer (no line rates there).
    std::optional<Response> Answer(std::span<const uint8_t> request) override;

    // SimulatedLogger: frames cut out as ScanThermometerFrames finds them (a frame with a bad CRC too, to
    // be logged), the answer framed with the request's link word, the state as a scenario text.
    FrameScan Scan(std::span<const uint8_t> heard) const override;
    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override;
    std::string SavedState(uint64_t nowMs) const override;

    // Faults added while running, after those of the scenario.
    void AddFault(const ThermometerFaultRule& rule) override { faults_.Add(rule); }

    // The line rate the instrument talks at.
    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    // Falls back to the start rate when the scenario asks for it and no request came for that long.
    void CheckIdle(uint64_t nowMs) override;

    // State, for tests and for saving.
    uint16_t LinkWord() const { return scenario_.linkWord; }
    const Bytes& Settings() const { return settings_; }                          // the 0xA3 payload
    int64_t ClockSeconds(uint64_t nowMs) const { return clock_.Seconds(nowMs); } // the clock now
    const Bytes& Area(uint8_t area) const { return areas_.at(area); }            // 1 to 3, as long as its size
    uint32_t AreaSize(uint8_t area) const { return static_cast<uint32_t>(areas_.at(area).size()); }
    uint32_t ReadingCount() const { return readingCount_; }
    const std::set<uint8_t>& OpenAreas() const { return openAreas_; }
    // The reply wait the library allows a command, in ms, before its transfer time.
    uint32_t WaitMs(uint8_t command) const;

    // The state as a scenario that starts a simulator in the same place.
    ThermometerScenario SaveState(uint64_t nowMs) const;

    // The reply payload of each command without its faults; used by Handle and by tests.
    Bytes IdentityPayload() const;
    Bytes ClockPayload(uint64_t nowMs) const;

private:
    struct Outcome;
    void Execute(uint8_t command, const Bytes& payload, uint64_t nowMs, bool refused, Outcome& outcome);
    bool WriteMemory(uint8_t area, uint32_t address, std::span<const uint8_t> data);
    Bytes ReadMemory(uint8_t area, uint32_t address, uint32_t count) const;
    bool SetAreaSizes(const Bytes& payload);
    bool CloseAreas(const Bytes& ids);
    void ResizeArea(uint8_t area, uint32_t size);
    void ClearReadings();

    ThermometerScenario scenario_;
    uint32_t rate_;
    uint64_t lastRequestMs_;
    Bytes settings_;
    RunningClock clock_;
    std::array<Bytes, 4> areas_; // index 0 unused
    uint32_t readingCount_;
    std::set<uint8_t> openAreas_;
    ReplyFaultRules faults_;
    bool identityAnswered_ = false;
};

// Whether the command's reply is one byte: 0 when the request is taken, else a refusal.
bool ThermometerHasOneByteReply(uint8_t command);

// A line rate from a speed code or mask: its highest bit (0x80 115200 ... 0x01 1200); 0 with no bit set.
uint32_t ThermometerRateOfCode(uint8_t code);

} // namespace kx::tools
