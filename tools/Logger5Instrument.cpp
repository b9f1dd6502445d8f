/*
 * Answers requests from a memory built once at construction, and can write its state out as a
 * scenario again. Scan cuts a request out of the bytes heard, helped by the quiet-line state that
 * CheckIdle feeds, and Respond then unframes it, carries it out on the memory and frames the
 * reply. Faults are put in last, on the finished reply. Writes change the memory for good, so
 * SavedState stores the bytes as they are now instead of the items and groups they were built
 * from.
 */
#include "tools/Logger5Instrument.h"

#include "tools/ScenarioWriter.h"

#include <algorithm>

namespace kx::tools::logger5 {

namespace {

// The settings with the groups built at nowMs (a group that cannot be built, empty).
Logger5Settings WithGroups(const Logger5Scenario& scenario, uint64_t nowMs, std::vector<Bytes>& groups) {
    // groups is filled on both paths, so the caller ends up with the very groups the memory is
    // given. When the scenario lists groups, those built for nowMs replace the ones in the
    // settings.
    Logger5Settings settings = scenario.memory;
    if (!scenario.groups.empty()) {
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
    // Bytes 5 0 7 0 0 become 5 0 7 with least 0 and 5 0 7 0 with least 4. A space already shorter
    // than least is returned whole.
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
        return "log-read";
    case kWrite:
        return "write";
    default:
        return "unknown";
    }
}

} // namespace

// WithGroups fills groups_ while memory_ is being initialised, so groups_ has to stay declared
// before memory_ in the class; the other way round it would be written to before it exists.
Logger5Instrument::Logger5Instrument(const Logger5Scenario& scenario, uint64_t nowMs)
    : scenario_(scenario), memory_(WithGroups(scenario, nowMs, groups_)), lead_(LeadOf(scenario.memory.type)),
      rate_(scenario.startRate), faults_(scenario.faults), cuts_(scenario.statusCuts) {}

FrameScan Logger5Instrument::Scan(std::span<const uint8_t> heard) const {
    return quiet_.Scan(heard, [this](std::span<const uint8_t> bytes) { return ScanRequest(bytes, lead_); });
}

Bytes Logger5Instrument::StatusBody() const {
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

std::optional<uint8_t> Logger5Instrument::NextCut() {
    // The count goes up whether or not a cut fits, and the first fitting cut in the list wins.
    // With a cut to 4 for request 2 only, followed by a cut to 6 from request 1 onward, three
    // requests get 6, 4 and 6.
    const uint32_t occurrence = ++statusRequests_;
    for (const StatusCut& cut : cuts_) {
        if (cut.onward ? occurrence >= cut.from : occurrence == cut.from) {
            return cut.length;
        }
    }
    return std::nullopt;
}

LoggerAnswer Logger5Instrument::Respond(std::span<const uint8_t> frame, uint64_t) {
    LoggerAnswer answer;
    answer.log.rate = rate_;
    if (frame.size() >= 2) {
        answer.log.command = frame[1];
    }
    const auto unanswered = [&](const std::string& why) {
        answer.log.fault = why + ", unanswered";
        return answer;
    };
    const std::optional<Request> request = Unframe(frame);
    if (!request) {
        return unanswered("unknown command");
    }
    const Request& r = *request;
    if (r.command != kStatus) {
        answer.log.words = std::string("request=") + CommandName(r.command) + " address=" + std::to_string(r.address) +
                           " count=" + std::to_string(r.count);
        answer.log.parameters.assign(frame.begin() + 2, frame.begin() + 1 + kEchoLength);
    } else {
        answer.log.words = "request=status";
    }
    // Tested only after the log has its words, so a request with a bad CRC is still logged with
    // what it asked for, but it does not reach the memory or count as a status request.
    if (!r.crcGood) {
        return unanswered("bad checksum");
    }
    Bytes body;
    std::string cutText;
    switch (r.command) {
    case kStatus: {
        body = StatusBody();
        if (const std::optional<uint8_t> cut = NextCut()) {
            // The minimum keeps a cut longer than the body from padding it with zeros; the frame
            // is built later, round the shortened body.
            body.resize(std::min<size_t>(*cut, body.size()));
            cutText = "short-status " + std::to_string(*cut);
        }
        break;
    }
    case kRead:
    case kLogRead: {
        if (r.command == kLogRead && !memory_.LogReadSpace()) {
            return unanswered("no log-read space on this hardware");
        }
        const std::optional<Bytes> data =
            r.command == kRead ? memory_.ReadMain(r.address, r.count) : memory_.ReadLogSpace(r.address, r.count);
        if (!data) {
            return unanswered(r.command == kRead ? "address past the memory" : "address past the log");
        }
        body = Echo(r.command, r.address, r.count);
        body.insert(body.end(), data->begin(), data->end());
        break;
    }
    case kWrite:
        if (!memory_.WriteMain(r.address, r.data)) {
            return unanswered("address past the memory");
        }
        body = Echo(r.command, r.address, r.count);
        break;
    default:
        return unanswered("unknown command");
    }
    // Reached only by requests that get this far without being dropped, so an unanswered one does
    // not ask for a fault rule.
    const ReplyFaultRule* rule = faults_.Next(r.command);
    const auto raw = scenario_.rawReplies.find(r.command);
    // Only the body is replaced: a write has already changed the memory, and the frame is still
    // built round the given bytes.
    if (raw != scenario_.rawReplies.end()) {
        body = raw->second;
    }
    answer.reply = Frame(lead_, body);
    answer.delayMs = scenario_.replyDelayMs;
    answer.log.fault = cutText.empty() ? "none" : cutText;
    // A refusal and an unreversed reply mean nothing on this wire: such a rule leaves the reply as it is.
    if (rule && rule->fault.kind != ReplyFaultKind::Refuse && rule->fault.kind != ReplyFaultKind::Unreversed) {
        answer.log.fault = (cutText.empty() ? "" : cutText + ", ") + DescribeReplyFault(rule->fault);
        answer.Take(rule->fault, kWaitMs, answer.reply.size());
    }
    return answer;
}

std::string Logger5Instrument::SavedState(uint64_t) const {
    // The type, the hardware, the status reply's settings, the log's size, the faults, and the memory itself as
    // areas 3 and 1: what built it (items, groups) is in its bytes.
    Logger5Scenario saved;
    saved.memory.type = memory_.Type();
    saved.memory.hardware = memory_.Hardware();
    saved.memory.logSize = static_cast<uint32_t>(memory_.Log().size());
    saved.modelId = scenario_.modelId;
    saved.statusBits = scenario_.statusBits;
    saved.supply = scenario_.supply;
    // The saved scenario lists no groups, so the count for the status reply is stored as a value
    // of its own.
    saved.groupCount = GroupCountOf(scenario_);
    saved.statusCuts = cuts_;
    saved.clock = scenario_.clock;
    saved.startRate = rate_;
    saved.replyDelayMs = scenario_.replyDelayMs;
    saved.rawReplies = scenario_.rawReplies;
    saved.faults = faults_.Rules();
    // The defaults the reader writes lie in the configuration: area 3 always covers it.
    saved.rawAreas[3] = Trimmed(memory_.Main(), kConfigSize);
    const Bytes log = Trimmed(memory_.Log(), 0);
    // A log of zeros trims to nothing and gets no area; logSize still holds its length.
    if (!log.empty()) {
        saved.rawAreas[1] = log;
    }
    return WriteLogger5Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeLogger5(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Logger5Instrument>(ReadLogger5Scenario, text, startMs, error);
}

} // namespace kx::tools::logger5
