#pragma once

#include "platform/ByteOrder.h"
#include "tools/skeleton/LoggerProgram.h"
#include "tools/skeleton/PeerThread.h"
#include "tools/skeleton/ReplyFaultRules.h"
#include "tools/skeleton/RunningClock.h"
#include "tools/skeleton/ScenarioReader.h"
#include "tools/skeleton/ScenarioWriter.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A tiny simulated logger family that exists only to test the shared skeleton of the simulators. Frames
// are 02, n, n payload bytes, and the 8-bit sum of everything before it; the first payload byte is the
// command, and a reply carries the command it answers:
//   45 ('E') DATA...  -> 45 DATA...         the data is kept as the logger's memory (area 1)
//   43 ('C')          -> 43 u32 seconds     the logger's clock (seconds since 1970, little-endian)
//   54 ('T') u32      -> 54 status          sets the clock; status 0, or a refusal byte
// Its scenario takes the shared keys (area 1 only) and one key of its own: name "TEXT" (once, at most 8
// bytes), written back into the saved state.
namespace kx::tools::echo {

constexpr uint8_t kEcho = 0x45;
constexpr uint8_t kClock = 0x43;
constexpr uint8_t kSetClock = 0x54;
// The reply wait the library would allow each command; a "late" fault exceeds it.
constexpr uint32_t kWaitMs = 200;

inline Bytes Frame(const Bytes& payload) {
    Bytes frame{0x02, static_cast<uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    const Bytes sum = Sum8Checksum(frame);
    frame.insert(frame.end(), sum.begin(), sum.end());
    return frame;
}

struct EchoScenario : ScenarioBasics {
    Bytes name;
};

inline std::optional<EchoScenario> ReadEchoScenario(std::string_view text, std::string& error) {
    EchoScenario scenario;
    ScenarioKeys keys;
    keys.areas = 1;
    keys.refusable = [](uint8_t command) { return command == kSetClock; };
    keys.once = {"name"};
    const auto family = [&](const std::string& key, ScenarioLine& line, size_t) {
        if (key != "name") {
            UnknownScenarioKey(key);
        }
        scenario.name = line.Quoted("name");
        if (scenario.name.size() > 8) {
            throw ScenarioError("a name is longer than 8 bytes");
        }
    };
    if (!ReadScenario(text, keys, scenario, family, error)) {
        return std::nullopt;
    }
    return scenario;
}

class EchoLogger : public SimulatedLogger {
public:
    EchoLogger(const EchoScenario& scenario, uint64_t nowMs)
        : scenario_(scenario), clock_(scenario.clock, nowMs), rate_(scenario.startRate), faults_(scenario.faults) {
        const auto memory = scenario.rawAreas.find(1);
        if (memory != scenario.rawAreas.end()) {
            memory_ = memory->second;
        }
    }

    FrameScan Scan(std::span<const uint8_t> heard) const override { return framing_.Scan(heard); }

    LoggerAnswer Respond(std::span<const uint8_t> request, uint64_t nowMs) override {
        LoggerAnswer answer;
        const std::span<const uint8_t> payload = request.subspan(2, request.size() - 3);
        const uint8_t command = payload.empty() ? 0 : payload[0];
        const Bytes data = payload.empty() ? Bytes{} : Bytes(payload.begin() + 1, payload.end());
        answer.log.command = command;
        answer.log.parameters = data;
        answer.log.rate = rate_;
        if (command != kEcho && command != kClock && command != kSetClock) {
            answer.log.fault = "unknown command, unanswered";
            return answer;
        }
        const ReplyFaultRule* rule = faults_.Next(command);
        answer.log.fault = "none";
        Bytes body{0x02, 0, command};
        if (command == kEcho) {
            memory_ = data;
            body.insert(body.end(), data.begin(), data.end());
        } else if (command == kClock) {
            body.resize(body.size() + 4);
            platform::StoreLE32(&body[3], static_cast<uint32_t>(clock_.Seconds(nowMs)));
        } else if (rule && rule->fault.kind == ReplyFaultKind::Refuse) {
            body.push_back(rule->fault.refusal);
        } else if (data.size() != 4) {
            body.push_back(1);
            answer.log.fault = "refused: not a time";
        } else {
            clock_.Set(platform::LoadLE32(data.data()), nowMs);
            body.push_back(0);
        }
        body[1] = static_cast<uint8_t>(body.size() - 2);
        answer.reply = framing_.BuildReply(request, body);
        answer.delayMs = scenario_.replyDelayMs;
        if (rule) {
            answer.log.fault = DescribeReplyFault(rule->fault);
            answer.Take(rule->fault, kWaitMs, answer.reply.size());
        }
        return answer;
    }

    uint32_t Rate() const override { return rate_; }
    void SetRate(uint32_t rate) override { rate_ = rate; }
    void AddFault(const ReplyFaultRule& rule) override { faults_.Add(rule); }

    std::string SavedState(uint64_t nowMs) const override {
        EchoScenario saved = scenario_;
        saved.clock = clock_.Date(nowMs);
        saved.startRate = rate_;
        saved.rawAreas = {{1, memory_}};
        saved.faults = faults_.Rules();
        std::string text = "# An echo logger's state.\nname " + ScenarioQuoted(saved.name) + "\n";
        AppendScenarioBasics(text, saved);
        return text;
    }

private:
    EchoScenario scenario_;
    ChecksummedFraming framing_{FrameLayout{}};
    RunningClock clock_;
    uint32_t rate_;
    ReplyFaultRules faults_;
    Bytes memory_;
};

// The family as the shared program makes it.
inline std::unique_ptr<SimulatedLogger> MakeEchoLogger(std::string_view text, uint64_t startMs, std::string& error) {
    const std::optional<EchoScenario> scenario = ReadEchoScenario(text, error);
    if (!scenario) {
        return nullptr;
    }
    return std::make_unique<EchoLogger>(*scenario, startMs);
}

// An echo logger in a peer of its own, from a scenario text that must be good.
inline std::unique_ptr<EchoLogger> EchoLoggerOf(const std::string& text) {
    std::string error;
    const std::optional<EchoScenario> scenario = ReadEchoScenario(text, error);
    if (!scenario) {
        throw std::invalid_argument(error);
    }
    return std::make_unique<EchoLogger>(*scenario, MonotonicMicros() / 1000);
}

} // namespace kx::tools::echo
