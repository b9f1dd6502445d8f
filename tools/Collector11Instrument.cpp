/*
 * Simulates a logger on a request-and-reply wire, driven by a scenario. The constructor builds the
 * memory image from the scenario; Scan applies the framing rules to the bytes heard, and Respond
 * checks a frame, acts on the memory and frames a reply, or returns none with the reason in the
 * log. Scripted status cuts, raw replies and fault rules are applied in that order, after the
 * request itself has been carried out. SavedState writes the present memory and settings back as
 * scenario text, so changes made by write requests are kept.
 */
#include "tools/Collector11Instrument.h"

#include "tools/ScenarioWriter.h"

#include <algorithm>

namespace kx::tools::collector11 {

namespace {

using logger5::Echo;
using logger5::Frame;
using logger5::kEchoLength;
using logger5::kLogRead;
using logger5::kRead;
using logger5::kStatus;
using logger5::kWrite;

// The settings with the groups built at nowMs (groups that cannot be built: none).
Collector11Settings WithGroups(const Collector11Scenario& scenario, uint64_t nowMs, std::vector<Bytes>& groups) {
    Collector11Settings settings = scenario.memory;
    if (!scenario.groups.empty()) {
        // The build error is dropped here: a failed build leaves an empty group list, and
        // construction goes on.
        std::string error;
        groups = BuildGroups(scenario, nowMs, error).value_or(std::vector<Bytes>{});
        settings.groups = groups;
    } else {
        groups = settings.groups;
    }
    return settings;
}

// The bytes of a space up to its last one not zero, and at least `least` of them.
Bytes Trimmed(const Bytes& bytes, size_t least) {
    // Input already shorter than `least` comes back whole, without padding. For 5 0 7 0 0, a
    // `least` of 1 gives 5 0 7, and a `least` of 4 gives 5 0 7 0.
    size_t end = bytes.size();
    while (end > least && bytes[end - 1] == 0) {
        --end;
    }
    return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(end, bytes.size())));
}

const char* CommandName(uint8_t command) {
    switch (command) {
    case kStatus:
        return "status";
    case kRead:
        return "read";
    case kLogRead:
        return "data-read";
    case kWrite:
        return "write";
    default:
        return "unknown";
    }
}

} // namespace

// WithGroups assigns groups_ while memory_ is being initialised, so groups_ must be declared
// before memory_ in the class.
Collector11Instrument::Collector11Instrument(const Collector11Scenario& scenario, uint64_t nowMs)
    : scenario_(scenario), memory_(WithGroups(scenario, nowMs, groups_)), rate_(scenario.startRate),
      faults_(scenario.faults), cuts_(scenario.statusCuts) {}

FrameScan Collector11Instrument::Scan(std::span<const uint8_t> heard) const {
    return quiet_.Scan(heard, [](std::span<const uint8_t> bytes) { return logger5::ScanRequest(bytes, kLead11); });
}

// The group count goes high byte first: 300 groups end the body with 1, 44.
Bytes Collector11Instrument::StatusBody() const {
    const uint16_t count = GroupCountOf(scenario_);
    const HardwareVersion v = memory_.Hardware();
    return {kStatus,
            v.major,
            v.minor,
            scenario_.modelId,
            scenario_.statusBits,
            scenario_.supply,
            0,
            0,
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count)};
}

// Requests count from 1 and the first matching cut wins. With a single cut of 4 from request 2,
// then an onward cut of 6 from request 3, request 1 is whole, request 2 gets 4 and later ones get
// 6.
std::optional<uint8_t> Collector11Instrument::NextCut() {
    const uint32_t occurrence = ++statusRequests_;
    for (const StatusCut& cut : cuts_) {
        if (cut.onward ? occurrence >= cut.from : occurrence == cut.from) {
            return cut.length;
        }
    }
    return std::nullopt;
}

LoggerAnswer Collector11Instrument::Respond(std::span<const uint8_t> frame, uint64_t) {
    LoggerAnswer answer;
    answer.log.rate = rate_;
    if (frame.size() >= 2) {
        answer.log.command = frame[1];
    }
    // Captures the answer by reference, so whatever has been logged by then goes out with the
    // reason, while the reply is still unset.
    const auto unanswered = [&](const std::string& why) {
        answer.log.fault = why + ", unanswered";
        return answer;
    };
    const std::optional<logger5::Request> request = logger5::Unframe(frame);
    if (!request || frame[0] != kLead11) {
        return unanswered("unknown command");
    }
    const logger5::Request& r = *request;
    if (r.command != kStatus) {
        answer.log.words = std::string("request=") + CommandName(r.command) + " address=" + std::to_string(r.address) +
                           " count=" + std::to_string(r.count);
        // The command is frame[1], so this logs the kEchoLength - 1 bytes that follow it.
        answer.log.parameters.assign(frame.begin() + 2, frame.begin() + 1 + kEchoLength);
    } else {
        answer.log.words = "request=status";
    }
    // Checked after the request is logged but before the switch, so a damaged write never reaches
    // the memory and a damaged status request does not advance the cut count.
    if (!r.crcGood) {
        return unanswered("bad checksum");
    }
    Bytes body;
    std::string cutText;
    switch (r.command) {
    case kStatus:
        body = StatusBody();
        if (const std::optional<uint8_t> cut = NextCut()) {
            // A cut can only shorten: 4 leaves the command, both version bytes and the model,
            // while a length above the body's size changes nothing. Framing comes later and wraps
            // the shortened body.
            body.resize(std::min<size_t>(*cut, body.size()));
            cutText = "short-status " + std::to_string(*cut);
        }
        break;
    case kRead:
    case kLogRead: {
        if (r.command == kLogRead && !memory_.DataReadSpace()) {
            return unanswered("no data-read space on this hardware");
        }
        const std::optional<Bytes> data =
            r.command == kRead ? memory_.ReadMain(r.address, r.count) : memory_.ReadDataSpace(r.address, r.count);
        if (!data) {
            return unanswered(r.command == kRead ? "address past the memory" : "address past the data area");
        }
        body = Echo(r.command, r.address, r.count);
        body.insert(body.end(), data->begin(), data->end());
        break;
    }
    case kWrite:
        // The write takes effect here, before any reply fault is chosen, so a spoiled reply does
        // not undo it. The reply echoes the command, address and count without the data.
        if (!memory_.WriteMain(r.address, r.data)) {
            return unanswered("address past the memory");
        }
        body = Echo(r.command, r.address, r.count);
        break;
    default:
        return unanswered("unknown command");
    }
    // Reached only by requests that get a reply, so the unanswered ones above use up no fault
    // rule.
    const ReplyFaultRule* rule = faults_.Next(r.command);
    const auto raw = scenario_.rawReplies.find(r.command);
    if (raw != scenario_.rawReplies.end()) {
        // Replaces the body only: the request has already acted on the memory, and the raw bytes
        // are still framed below.
        body = raw->second;
    }
    answer.reply = Frame(kLead11, body);
    answer.delayMs = scenario_.replyDelayMs;
    answer.log.fault = cutText.empty() ? "none" : cutText;
    // A refusal and an unreversed reply mean nothing on this wire: such a rule leaves the reply as it is.
    if (rule && rule->fault.kind != ReplyFaultKind::Refuse && rule->fault.kind != ReplyFaultKind::Unreversed) {
        answer.log.fault = (cutText.empty() ? "" : cutText + ", ") + DescribeReplyFault(rule->fault);
        answer.Take(rule->fault, kWaitMs, answer.reply.size());
    }
    return answer;
}

std::string Collector11Instrument::SavedState(uint64_t) const {
    // The hardware, the status reply's settings, the data area's size, the faults, and the memory itself as
    // areas 3 and 1: what built it (items, groups) is in its bytes.
    Collector11Scenario saved;
    saved.memory.hardware = memory_.Hardware();
    // Keeps the full size, which the trimmed copy of the data area below no longer shows.
    saved.memory.dataSize = static_cast<uint32_t>(memory_.DataArea().size());
    saved.checksum = scenario_.checksum;
    saved.modelId = scenario_.modelId;
    saved.statusBits = scenario_.statusBits;
    saved.supply = scenario_.supply;
    saved.groupCount = GroupCountOf(scenario_);
    saved.statusCuts = cuts_;
    saved.clock = scenario_.clock;
    saved.startRate = rate_;
    saved.replyDelayMs = scenario_.replyDelayMs;
    saved.rawReplies = scenario_.rawReplies;
    saved.faults = faults_.Rules();
    // The defaults the reader writes lie in the configuration: area 3 always covers it.
    saved.rawAreas[3] = Trimmed(memory_.Main(), logger5::kConfigSize);
    // With no minimum length, an area holding only zeros trims to nothing and is left out.
    const Bytes data = Trimmed(memory_.DataArea(), 0);
    if (!data.empty()) {
        saved.rawAreas[1] = data;
    }
    return WriteCollector11Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeCollector11(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Collector11Instrument>(ReadCollector11Scenario, text, startMs, error);
}

} // namespace kx::tools::collector11
