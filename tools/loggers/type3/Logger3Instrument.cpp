#include "tools/loggers/type3/Logger3Instrument.h"

#include "tools/skeleton/ScenarioWriter.h"

#include <algorithm>

namespace kx::tools::logger3 {

std::optional<size_t> RequestPayloadLength(std::span<const uint8_t> p) {
    if (p.empty()) {
        return 0;
    }
    switch (p[0]) {
    case kStatus:
        // A status request is A5 A0 45; a start command's next byte is a seconds count below 60. Any other
        // byte after A0 is taken as a status request's spoilt sum.
        if (p.size() < 2) {
            return 0;
        }
        return p[1] < 60 ? 13 : 1;
    case kSetClock:
        return 12;
    case kRead:
    case kReadPlain:
        return 6;
    case kWrite:
        // E7 n+2 00 00, the n bytes, the two address bytes.
        if (p.size() < 2) {
            return 0;
        }
        return std::max<size_t>(6, size_t{p[1]} + 4);
    case kEnd:
        // F0 SUB LENGTH 00 and the data.
        if (p.size() < 3) {
            return 0;
        }
        return 4 + size_t{p[2]};
    case kType1Read:
        return 4;
    default:
        return std::nullopt;
    }
}

std::optional<uint32_t> WireAddress(uint8_t high, uint8_t low) {
    // The device select byte A0 with the address's 256-byte block in bits 1-3.
    if ((high & 0xF1) != 0xA0) {
        return std::nullopt;
    }
    return ((high >> 1) & 7) * 256u + low;
}

namespace {

std::string Word(const char* name, uint64_t value) {
    return std::string(name) + "=" + std::to_string(value);
}

uint32_t Minutes(std::span<const uint8_t> p, size_t at) {
    return uint32_t{p[at]} << 16 | uint32_t{p[at + 1]} << 8 | p[at + 2];
}

// The bytes of the memory from the address, as far as the memory goes.
Bytes MemoryBytes(const Bytes& image, uint32_t address, uint32_t length) {
    const size_t from = std::min<size_t>(address, image.size());
    const size_t to = std::min<size_t>(size_t{address} + length, image.size());
    return Bytes(image.begin() + static_cast<ptrdiff_t>(from), image.begin() + static_cast<ptrdiff_t>(to));
}

} // namespace

Logger3Instrument::Logger3Instrument(const Logger3Scenario& scenario, uint64_t nowMs)
    : scenario_(scenario), memory_(scenario.memory, scenario.clock), clock_(scenario.clock, nowMs),
      rate_(scenario.startRate), faults_(scenario.faults), endDelayMs_(std::min(scenario.endDelayMs, kMostEndDelayMs)) {
    const uint8_t offset = memory_.YearOffset();
    if (scenario.start) {
        startMinutes_ = MinuteCount(*scenario.start, offset).value_or(0);
    } else {
        startMinutes_ = static_cast<uint32_t>(memory_.ItemValue(33).value_or(0));
    }
}

FrameScan Logger3Instrument::Scan(std::span<const uint8_t> heard) const {
    return quiet_.Scan(heard,
                       [](std::span<const uint8_t> bytes) { return a5::ScanRequest(bytes, RequestPayloadLength); });
}

void Logger3Instrument::SetEndDelay(uint32_t ms) {
    endDelayMs_ = std::min(ms, kMostEndDelayMs);
}

Bytes Logger3Instrument::StatusPayload(uint64_t nowMs) const {
    return logger3::StatusPayload(memory_, clock_.Seconds(nowMs), startMinutes_, scenario_.statusBits,
                                  scenario_.rawValues);
}

std::string Logger3Instrument::StoreWrite(uint32_t address, std::span<const uint8_t> data) {
    Bytes& image = memory_.Image();
    if (data.empty()) {
        return "no bytes";
    }
    if (data.size() > kWriteMost) {
        return "longer than " + std::to_string(kWriteMost) + " bytes";
    }
    if (address >= image.size()) {
        return "past the memory";
    }
    // A serial memory's page: a write that runs past its end goes on at the page's start.
    const uint32_t pageStart = address / kWritePage * kWritePage;
    for (size_t i = 0; i < data.size(); ++i) {
        image[pageStart + (address % kWritePage + i) % kWritePage] = data[i];
    }
    return {};
}

void Logger3Instrument::Start(std::span<const uint8_t> p) {
    // Bytes: 1 seconds, 2-4 the start's minute count, 5-7 the stop's, 8 the option byte (the status byte),
    // 9 the version, 10 the model id and two option bits, 11-12 zero. Logging starts over: no readings.
    lastStart_.assign(p.begin(), p.end());
    startMinutes_ = Minutes(p, 2);
    memory_.StoreItem(23, p[8]);
    memory_.StoreItem(12, 0);
}

void Logger3Instrument::SetClock(std::span<const uint8_t> p, uint64_t nowMs) {
    // Taken whole into the logger's registers: 1 seconds and 2-4 the clock's minute count (from 1990 + item 17
    // as the memory holds it), 5-7 the start's minute count, 8 the status byte, 9 the interval in minutes,
    // 10-11 the readings limit. The clock runs on from what it carries; the start count is what the status
    // reply reports from then on. The memory is not written: its items come by memory writes.
    lastSetClock_.assign(p.begin(), p.end());
    const int64_t epoch = EpochSeconds(memory_.YearOffset());
    clock_.Set(epoch + int64_t{Minutes(p, 2)} * 60 + p[1] % 60, nowMs);
    startMinutes_ = Minutes(p, 5);
}

LoggerAnswer Logger3Instrument::Respond(std::span<const uint8_t> frame, uint64_t nowMs) {
    LoggerAnswer answer;
    answer.log.rate = rate_;
    const std::optional<a5::Unframed> request = a5::UnframeEitherWay(frame);
    if (!request || request->payload.empty()) {
        answer.log.fault = "not a request, unanswered";
        return answer;
    }
    const Bytes& p = request->payload;
    const uint8_t command = p[0];
    answer.log.command = command;
    answer.log.parameters.assign(p.begin() + 1, p.end());
    if (request->reversed) {
        answer.log.words = "reversed=1";
    }
    const auto words = [&](const std::string& more) {
        answer.log.words = answer.log.words.empty() ? more : answer.log.words + " " + more;
    };
    if (!request->sumGood) {
        answer.log.fault = "bad checksum, unanswered";
        return answer;
    }
    const auto bad = [&](const std::string& why) {
        answer.log.fault = why + ", unanswered";
        return answer;
    };
    Bytes payload;
    std::string refusal;
    const ReplyFaultRule* rule = nullptr;
    const auto refused = [&]() { return rule && rule->fault.kind == ReplyFaultKind::Refuse; };
    bool status = false;
    uint32_t waitMs = kWaitMs;
    uint32_t delayMs = scenario_.replyDelayMs;
    switch (command) {
    case kStatus:
        if (p.size() == 1) {
            status = true;
            words("request=status");
            rule = faults_.Next(command);
            payload = StatusPayload(nowMs);
            if (refused()) {
                rule = nullptr; // a status request has no one-byte reply to refuse
            }
        } else if (p.size() == 13) {
            words("request=start");
            rule = faults_.Next(command);
            if (!refused()) {
                Start(p);
            }
            payload = {refused() ? rule->fault.refusal : uint8_t{0}};
        } else {
            return bad("bad status request");
        }
        break;
    case kSetClock:
        if (p.size() != 12) {
            return bad("bad set-clock");
        }
        rule = faults_.Next(command);
        if (!refused()) {
            SetClock(p, nowMs);
        }
        payload = {refused() ? rule->fault.refusal : uint8_t{0}};
        break;
    case kRead:
    case kReadPlain: {
        // E9 n+2 00 00 a1 a2 (E8: n+3); the reply is the request and the n bytes.
        const unsigned extra = command == kRead ? 2 : 3;
        if (p.size() != 6 || p[1] <= extra || p[2] != 0 || p[3] != 0) {
            return bad("bad read");
        }
        const uint32_t length = p[1] - extra;
        const std::optional<uint32_t> address = WireAddress(p[4], p[5]);
        if (!address) {
            return bad("bad address");
        }
        if (length > ReadRoom(*address)) {
            return bad("longer than " + std::to_string(ReadRoom(*address)) + " bytes");
        }
        words(Word("address", *address) + " " + Word("length", length));
        rule = faults_.Next(command);
        payload.assign(p.begin(), p.end());
        // A read stops at the memory's end: the bytes up to it.
        const Bytes bytes = MemoryBytes(memory_.Image(), *address, length);
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        break;
    }
    case kWrite: {
        // E7 n+2 00 00, the n bytes, a1 a2.
        if (p[1] < 2 || p.size() != size_t{p[1]} + 4 || p[2] != 0 || p[3] != 0) {
            return bad("bad write");
        }
        const size_t length = p[1] - 2u;
        const std::optional<uint32_t> address = WireAddress(p[4 + length], p[5 + length]);
        if (!address) {
            return bad("bad address");
        }
        words(Word("address", *address) + " " + Word("length", length));
        if (length <= kWriteMost && WriteSpan(*address, static_cast<uint32_t>(length)) < length) {
            words("wrapped=1");
        }
        rule = faults_.Next(command);
        if (!refused()) {
            refusal = StoreWrite(*address, std::span(p).subspan(4, length));
        }
        payload = {refused() ? rule->fault.refusal : static_cast<uint8_t>(refusal.empty() ? 0 : 1)};
        break;
    }
    case kEnd:
        if (p.size() != 5 || p[1] != 0x08 || p[2] != 1 || p[3] != 0 || p[4] != 0xFF) {
            return bad("bad end command");
        }
        words(Word("delay", endDelayMs_));
        rule = faults_.Next(command);
        payload = {kEnd};
        waitMs = kEndWaitMs;
        delayMs += endDelayMs_;
        break;
    case kType1Read: {
        if (!scenario_.answerF1) {
            words("request=type-1-read");
            return bad("not this logger's read");
        }
        // Answered as a type-1 logger of the first generation answers its read: F1 n a2 a3 and the n bytes.
        const std::optional<uint32_t> address = WireAddress(p[2], p[3]);
        if (p[1] == 0 || !address || p[1] > ReadRoom(*address)) {
            return bad("bad type-1 read");
        }
        words(Word("address", *address) + " " + Word("length", p[1]));
        rule = faults_.Next(command);
        payload.assign(p.begin(), p.end());
        const Bytes bytes = MemoryBytes(memory_.Image(), *address, p[1]);
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        break;
    }
    default:
        return bad("unknown command");
    }
    const auto raw = scenario_.rawReplies.find(command);
    if (raw != scenario_.rawReplies.end() && (command != kStatus || status)) {
        payload = raw->second;
    }
    // Replies go back the way their request came: an E9 read (always reversed from the library) answered
    // reversed, unless a fault sends it plainly.
    const bool unreversed = rule && rule->fault.kind == ReplyFaultKind::Unreversed;
    answer.reply = a5::Frame(payload, request->reversed && !unreversed);
    answer.log.fault = refusal.empty() ? "none" : "refused: " + refusal;
    answer.delayMs = delayMs;
    if (rule) {
        answer.log.fault = DescribeReplyFault(rule->fault);
        answer.Take(rule->fault, waitMs, answer.reply.size());
    }
    return answer;
}

std::string Logger3Instrument::SavedState(uint64_t nowMs) const {
    // The identity, the line's settings and faults, and the memory itself as areas 3 and 1: what built it is
    // in its bytes.
    Logger3Scenario saved;
    saved.memory.major = memory_.Major();
    saved.memory.minor = memory_.Minor();
    saved.memory.modelId = memory_.ModelId();
    saved.memory.yearOffset = memory_.YearOffset();
    saved.statusBits = scenario_.statusBits;
    saved.rawValues = scenario_.rawValues;
    saved.endDelayMs = endDelayMs_;
    saved.answerF1 = scenario_.answerF1;
    saved.start = CalendarDateOf(EpochSeconds(memory_.YearOffset()) + int64_t{startMinutes_} * 60);
    saved.clock = clock_.Date(nowMs);
    saved.startRate = rate_;
    saved.replyDelayMs = scenario_.replyDelayMs;
    saved.rawReplies = scenario_.rawReplies;
    saved.faults = faults_.Rules();
    const Bytes& image = memory_.Image();
    const uint32_t header = memory_.HeaderBytes();
    saved.rawAreas[3] = Bytes(image.begin(), image.begin() + header);
    saved.rawAreas[1] = Bytes(image.begin() + header, image.end());
    return WriteLogger3Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeLogger3(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Logger3Instrument>(ReadLogger3Scenario, text, startMs, error);
}

} // namespace kx::tools::logger3
