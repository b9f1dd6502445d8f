/*
 * Answers the framed requests of a simulated logger from the memory that Laid() supplies, and
 * saves its present state as a scenario. Scan looks for a request in the bytes heard; Respond
 * unframes it, checks it, serves it from the memory, and only then applies raw replies and fault
 * rules. Status requests are counted across calls, so the same request can get a different answer
 * later. SaveSeries stores the memory as raw areas, including what writes have changed.
 */
#include "tools/loggers/type5/Logger5SeriesInstrument.h"

#include <algorithm>

namespace kx::tools::logger5 {

namespace {

// The bytes of a space up to its last one not zero, and at least `least` of them.
Bytes Trimmed(const Bytes& bytes, size_t least) {
    // Bytes 5, 0, 0 become 5 with a least of 0, and 5, 0 with a least of 2. Input shorter than
    // least comes back whole, not padded.
    size_t end = bytes.size();
    while (end > least && bytes[end - 1] == 0) {
        --end;
    }
    return Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min(end, bytes.size())));
}

const char* CommandName(uint8_t command, const SpaceWords& words) {
    switch (command) {
    case kStatus:
        return "status";
    case kRead:
        return "read";
    case kLogRead:
        return words.read;
    case kWrite:
        return "write";
    default:
        return "unknown";
    }
}

} // namespace

SeriesInstrument::SeriesInstrument(const SeriesScenario& scenario, std::vector<Bytes> groups, uint8_t lead,
                                   SpaceWords words)
    : scenario_(scenario), groups_(std::move(groups)), lead_(lead), words_(words), rate_(scenario.startRate),
      faults_(scenario.faults), cuts_(scenario.statusCuts) {}

FrameScan SeriesInstrument::Scan(std::span<const uint8_t> heard) const {
    return quiet_.Scan(heard, [this](std::span<const uint8_t> bytes) { return ScanRequest(bytes, lead_); });
}

// The group count goes out most significant byte first, unlike the numbers in the memory: 300 is
// sent as 01 2C.
Bytes SeriesInstrument::StatusBody() const {
    const uint16_t count = GroupCountOf(scenario_);
    const HardwareVersion v = Laid().Hardware();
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

// Each call counts as one status request, starting at 1, so call it once per answer. The first
// matching cut wins: with a single cut at 2 and an onward cut from 3, request 1 is whole, request
// 2 takes the first length and later ones the second.
std::optional<uint8_t> SeriesInstrument::NextCut() {
    const uint32_t occurrence = ++statusRequests_;
    for (const StatusCut& cut : cuts_) {
        if (cut.onward ? occurrence >= cut.from : occurrence == cut.from) {
            return cut.length;
        }
    }
    return std::nullopt;
}

LoggerAnswer SeriesInstrument::Heard(std::span<const uint8_t> frame) const {
    LoggerAnswer answer;
    answer.log.rate = rate_;
    if (frame.size() >= 2) {
        answer.log.command = frame[1];
    }
    return answer;
}

// The log entry is filled in before the checksum is judged, so a damaged request is still
// described. Every unanswered case returns before a reply is framed and before the fault rules are
// asked; a status request with a bad checksum does not reach NextCut either and is not counted.
LoggerAnswer SeriesInstrument::Respond(std::span<const uint8_t> frame, uint64_t) {
    LoggerAnswer answer = Heard(frame);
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
        answer.log.words = std::string("request=") + CommandName(r.command, words_) +
                           " address=" + std::to_string(r.address) + " count=" + std::to_string(r.count);
        answer.log.parameters.assign(frame.begin() + 2, frame.begin() + 1 + kEchoLength);
    } else {
        answer.log.words = "request=status";
    }
    if (!r.crcGood) {
        return unanswered("bad checksum");
    }
    Logger5Memory& memory = Laid();
    Bytes body;
    std::string cutText;
    switch (r.command) {
    case kStatus:
        body = StatusBody();
        if (const std::optional<uint8_t> cut = NextCut()) {
            // The minimum keeps a cut longer than the body from padding it with zeros.
            body.resize(std::min<size_t>(*cut, body.size()));
            cutText = "short-status " + std::to_string(*cut);
        }
        break;
    case kRead:
    case kLogRead: {
        if (r.command == kLogRead && !memory.LogReadSpace()) {
            return unanswered(std::string("no ") + words_.read + " space on this hardware");
        }
        const std::optional<Bytes> data =
            r.command == kRead ? memory.ReadMain(r.address, r.count) : memory.ReadLogSpace(r.address, r.count);
        if (!data) {
            return unanswered(r.command == kRead ? std::string("address past the memory")
                                                 : std::string("address past the ") + words_.space);
        }
        body = Echo(r.command, r.address, r.count);
        body.insert(body.end(), data->begin(), data->end());
        break;
    }
    case kWrite:
        // The write takes effect here, so the memory stays changed even when a raw reply or a
        // fault replaces or spoils the answer below.
        if (!memory.WriteMain(r.address, r.data)) {
            return unanswered("address past the memory");
        }
        body = Echo(r.command, r.address, r.count);
        break;
    default:
        return unanswered("unknown command");
    }
    const ReplyFaultRule* rule = faults_.Next(r.command);
    const auto raw = scenario_.rawReplies.find(r.command);
    // A raw reply replaces the body of a request that was served, a shortened status included; it
    // does not bring an answer to one refused above. Frame still wraps it.
    if (raw != scenario_.rawReplies.end()) {
        body = raw->second;
    }
    answer.reply = Frame(lead_, body);
    answer.delayMs = scenario_.replyDelayMs;
    answer.log.fault = cutText.empty() ? "none" : cutText;
    // A refusal and an unreversed reply mean nothing on this wire: such a rule leaves the reply as it is.
    if (rule && rule->fault.kind != ReplyFaultKind::Refuse && rule->fault.kind != ReplyFaultKind::Unreversed) {
        answer.log.fault = (cutText.empty() ? "" : cutText + ", ") + DescribeReplyFault(rule->fault);
        // Comes after framing because the fault is given the length of the complete framed reply.
        answer.Take(rule->fault, kWaitMs, answer.reply.size());
    }
    return answer;
}

// The count is saved as a fixed number and the current rate as the start rate, so a restart takes
// up both as they are now.
void SeriesInstrument::SaveSeries(SeriesScenario& saved) const {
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
    saved.rawAreas[3] = Trimmed(Laid().Main(), kConfigSize);
    // Zeros at the end can be left out because a new log starts zero-filled; a log of nothing but
    // zeros gets no area at all.
    const Bytes second = Trimmed(Laid().Log(), 0);
    if (!second.empty()) {
        saved.rawAreas[1] = second;
    }
}

} // namespace kx::tools::logger5
