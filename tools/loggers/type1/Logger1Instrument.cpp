/*
 * Answers the logger's requests from a byte image of its memory. Scan uses RequestPayloadLength to
 * find where a request ends; Respond then unframes it, checks its shape, acts on the command byte
 * and frames the reply in the bit order the request came in. Reads and writes reach the image by
 * address, while the status request, the start command and set-clock go through the numbered items
 * of Logger1Memory. Both views share the same bytes, so a write can change what the next status
 * reports. SavedState turns the current memory, clock and rate back into scenario text.
 */
#include "tools/loggers/type1/Logger1Instrument.h"

#include "tools/skeleton/ScenarioWriter.h"

#include <algorithm>
#include <cstdio>

namespace kx::tools::logger1 {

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
        // The status request's sum 0x45 is 69, so it gives length 1, while a start with 37 seconds
        // gives 13.
        return p[1] < 60 ? 13 : 1;
    case kProbe:
        return 2;
    case kSetClock:
        return 12;
    case kRead:
        return 4;
    case kWrite:
        if (p.size() < 2) {
            return 0;
        }
        return 4 + size_t{p[1]};
    case kDataWrite:
        if (p.size() < 2) {
            return 0;
        }
        // The count byte includes the two address bytes here: a count of 10 means 8 data bytes and
        // a payload of 12. A count of 0 or 1 is held at 4 bytes, so the request still ends and
        // Respond can turn it down.
        return std::max<size_t>(4, size_t{p[1]} + 2);
    default:
        return std::nullopt;
    }
}

namespace {

std::string Word(const char* name, uint64_t value) {
    return std::string(name) + "=" + std::to_string(value);
}

uint8_t Bcd(unsigned value) {
    // Keeps the last two decimal digits: 47 becomes 0x47 and 123 becomes 0x23.
    return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

} // namespace

Logger1Instrument::Logger1Instrument(const Logger1Scenario& scenario, uint64_t nowMs)
    : scenario_(scenario), memory_(scenario), clock_(scenario.clock, nowMs), rate_(scenario.startRate),
      faults_(scenario.faults), recentCounts_(scenario.recentCounts) {
    // The probe indexes up to size() - 1, so the list must hold at least one count.
    if (recentCounts_.empty()) {
        recentCounts_.push_back(0);
    }
}

FrameScan Logger1Instrument::Scan(std::span<const uint8_t> heard) const {
    return quiet_.Scan(heard,
                       [](std::span<const uint8_t> bytes) { return a5::ScanRequest(bytes, RequestPayloadLength); });
}

void Logger1Instrument::SetRecentCounts(std::vector<uint16_t> counts) {
    // Keeps the list from being empty, as the constructor does; the next probe starts again at its
    // first count.
    recentCounts_ = counts.empty() ? std::vector<uint16_t>{0} : std::move(counts);
    nextRecent_ = 0;
}

Bytes Logger1Instrument::StatusPayload(uint64_t nowMs) const {
    const int64_t seconds =
        clock_.Seconds(nowMs) - EpochSeconds(static_cast<uint8_t>(memory_.ItemValue(41, 0).value_or(0)));
    // Rounds down for a clock before the epoch too: -1 second gives minute -1 and leaves 59, so
    // the seconds byte stays within 0 to 59.
    const int64_t minutes = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    const uint32_t count = static_cast<uint32_t>(minutes) & 0xFFFFFF;
    const uint32_t start = memory_.TimeMinutes(48);
    const Identity& id = memory_.Id();
    // Byte 1 is the seconds, 2-4 the clock's minute count and 5-7 the start's, both high byte
    // first. Generation 2 with revision 3 packs into 0x23.
    return {kStatus,
            static_cast<uint8_t>(seconds - minutes * 60),
            static_cast<uint8_t>(count >> 16),
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count),
            static_cast<uint8_t>(start >> 16),
            static_cast<uint8_t>(start >> 8),
            static_cast<uint8_t>(start),
            0,
            static_cast<uint8_t>(id.generation << 4 | (id.revision & 0x0F)),
            static_cast<uint8_t>(id.modelId << 4 | (scenario_.statusBits & 0x0F)),
            scenario_.rawValues[0],
            scenario_.rawValues[1]};
}

std::optional<uint32_t> Logger1Instrument::Address(uint8_t high, uint8_t low) const {
    const uint8_t generation = memory_.Id().generation;
    if (generation == 1 || generation == 9) {
        // The device select byte A0 with the address's 256-byte block in bits 1-3.
        if ((high & 0xF1) != 0xA0) {
            return std::nullopt;
        }
        // Three bits give eight blocks, so 2048 bytes are in reach: A6 10 is block 3, address 784.
        return ((high >> 1) & 7) * 256u + low;
    }
    return uint32_t{high} << 8 | low;
}

std::string Logger1Instrument::StoreWrite(uint32_t address, std::span<const uint8_t> data, bool dataArea) {
    const Identity& id = memory_.Id();
    Bytes& image = memory_.Image();
    // The checks come before the first byte is stored, so a refused write leaves the image as it
    // was.
    if (data.size() > WriteMost(id)) {
        return "longer than " + std::to_string(WriteMost(id)) + " bytes";
    }
    if (address >= image.size()) {
        return "past the memory";
    }
    if (dataArea && (memory_.DataStart() == 0 || address < memory_.DataStart())) {
        return "outside the data area";
    }
    const uint32_t page = PageSize(id.generation);
    // With 16-byte pages, 4 bytes at address 14 go to 14, 15, 0 and 1. The longest write is
    // shorter than a page, so no byte lands on one stored before it.
    const uint32_t pageStart = address / page * page;
    for (size_t i = 0; i < data.size(); ++i) {
        const uint32_t at = pageStart + static_cast<uint32_t>((address % page + i) % page);
        if (at < image.size()) {
            image[at] = data[i];
        }
    }
    return {};
}

void Logger1Instrument::Start(std::span<const uint8_t> p) {
    // Bytes: 1 seconds, 2-4 the start's minute count, 5-7 the stop's, 8 the option byte.
    memory_.StoreItem(57, 0, p[8]);
    memory_.StoreTime(48, p[1], uint32_t{p[2]} << 16 | uint32_t{p[3]} << 8 | p[4]);
    // The log starts empty: the write position and the newest reading's time go to zero, while the
    // bytes of the old readings are left as they are.
    memory_.StoreItem(13, 0, 0);
    memory_.StoreTime(80, 0, 0);
}

// A request that fails a check returns before a fault rule is asked for and before any state
// changes, so it gets no reply and leaves the logger as it was.
LoggerAnswer Logger1Instrument::Respond(std::span<const uint8_t> frame, uint64_t nowMs) {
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
    // Tested after the command and parameters are logged, so a spoilt request still shows them in
    // the log.
    if (!request->sumGood) {
        answer.log.fault = "bad checksum, unanswered";
        return answer;
    }
    const auto bad = [&](const char* why) {
        answer.log.fault = std::string(why) + ", unanswered";
        return answer;
    };
    Bytes payload;
    std::string refusal;
    const ReplyFaultRule* rule = nullptr;
    const auto refused = [&]() { return rule && rule->fault.kind == ReplyFaultKind::Refuse; };
    bool status = false;
    switch (command) {
    case kStatus:
        if (p.size() == 1) {
            status = true;
            words("request=status");
            rule = faults_.Next(command);
            payload = StatusPayload(nowMs);
            // With the rule cleared, the end of the method applies no fault either, and the log
            // says "none".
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
    case kProbe: {
        if (p.size() != 2 || p[1] != 0x01) {
            return bad("bad channel probe");
        }
        rule = faults_.Next(command);
        // Counts 5 and 12 are given out as 5, 12, 12, because the position stops at the last one.
        // A count of 1234 goes out as the bytes 0x12 0x34.
        const uint16_t count = recentCounts_[std::min(nextRecent_, recentCounts_.size() - 1)];
        nextRecent_ = std::min(nextRecent_ + 1, recentCounts_.size() - 1);
        words(Word("count", count));
        payload = {kRecent, 0x01, kProbe, static_cast<uint8_t>(Bcd(count / 100)),
                   static_cast<uint8_t>(Bcd(count % 100))};
        break;
    }
    case kSetClock: {
        if (p.size() != 12) {
            return bad("bad set-clock");
        }
        rule = faults_.Next(command);
        if (!refused()) {
            const uint32_t minutes = uint32_t{p[2]} << 16 | uint32_t{p[3]} << 8 | p[4];
            // The same epoch as in StatusPayload, so a time set here reads back as the same minute
            // count while item 41 is unchanged.
            const int64_t epoch = EpochSeconds(static_cast<uint8_t>(memory_.ItemValue(41, 0).value_or(0)));
            clock_.Set(epoch + int64_t{minutes} * 60 + p[1] % 60, nowMs);
            lastSetClock_ = p;
        }
        payload = {refused() ? rule->fault.refusal : uint8_t{0}};
        break;
    }
    case kRead: {
        if (p.size() != 4 || p[1] == 0 || p[1] > kReadMost) {
            return bad("bad read");
        }
        const std::optional<uint32_t> address = Address(p[2], p[3]);
        if (!address) {
            return bad("bad address");
        }
        words(Word("address", *address) + " " + Word("length", p[1]));
        rule = faults_.Next(command);
        // The reply repeats the four request bytes and carries the data after them.
        payload.assign(p.begin(), p.end());
        const Bytes& image = memory_.Image();
        // A read stops at the memory's end: the bytes up to it.
        const size_t from = std::min<size_t>(*address, image.size());
        // In a 2048-byte memory, 16 bytes from 2040 give 8; a start at or past the end gives the
        // four repeated bytes alone.
        const size_t to = std::min<size_t>(size_t{*address} + p[1], image.size());
        payload.insert(payload.end(), image.begin() + static_cast<ptrdiff_t>(from),
                       image.begin() + static_cast<ptrdiff_t>(to));
        break;
    }
    case kWrite:
    case kDataWrite: {
        // F0 counts the data alone and E7 the two address bytes as well, so E7 with a count of 10
        // carries 8 data bytes.
        const size_t length = command == kWrite ? p[1] : (p[1] >= 2 ? p[1] - 2u : 0u);
        if (p.size() != 4 + length || (command == kDataWrite && p[1] < 2)) {
            return bad("bad write");
        }
        const std::optional<uint32_t> address = Address(p[2], p[3]);
        if (!address) {
            return bad("bad address");
        }
        words(Word("address", *address) + " " + Word("length", length));
        rule = faults_.Next(command);
        if (!refused()) {
            refusal = StoreWrite(*address, std::span(p).subspan(4), command == kDataWrite);
        }
        // 0 means stored and 1 that StoreWrite refused; a Refuse rule puts its own byte here and
        // nothing is stored.
        payload = {refused() ? rule->fault.refusal : static_cast<uint8_t>(refusal.empty() ? 0 : 1)};
        break;
    }
    default:
        return bad("unknown command");
    }
    // A raw reply replaces the payload after the command has taken effect. The start command
    // shares A0 with the status request, so it is kept out and sends its own reply.
    const auto raw = scenario_.rawReplies.find(command);
    if (raw != scenario_.rawReplies.end() && (command != kStatus || status)) {
        payload = raw->second;
    }
    answer.reply = a5::Frame(payload, request->reversed);
    answer.log.fault = refusal.empty() ? "none" : "refused: " + refusal;
    answer.delayMs = scenario_.replyDelayMs;
    // Comes last, since the rule is given the size of the finished frame and its text replaces the
    // fault logged above.
    if (rule) {
        answer.log.fault = DescribeReplyFault(rule->fault);
        answer.Take(rule->fault, kWaitMs, answer.reply.size());
    }
    return answer;
}

std::string Logger1Instrument::SavedState(uint64_t nowMs) const {
    // The identity, the memory word (the memory's size), the status settings and faults, and the memory
    // itself as areas 3 and 1: what built it is in its bytes.
    Logger1Scenario saved;
    saved.generation = scenario_.generation;
    saved.revision = scenario_.revision;
    saved.modelId = scenario_.modelId;
    saved.memoryWord = scenario_.memoryWord;
    saved.rawValues = scenario_.rawValues;
    saved.statusBits = scenario_.statusBits;
    // Counts the probe has moved past are left out; the position stays below size(), so at least
    // one remains.
    saved.recentCounts.assign(recentCounts_.begin() + static_cast<ptrdiff_t>(nextRecent_), recentCounts_.end());
    saved.clock = clock_.Date(nowMs);
    saved.startRate = rate_;
    saved.replyDelayMs = scenario_.replyDelayMs;
    saved.rawReplies = scenario_.rawReplies;
    saved.faults = faults_.Rules();
    const Bytes& image = memory_.Image();
    const uint32_t config = ConfigAreaSize(scenario_.generation);
    // The constructor copies raw areas over what it has built. These two meet at the end of the
    // configuration area and so cover the whole image.
    saved.rawAreas[3] = Bytes(image.begin(), image.begin() + config);
    saved.rawAreas[1] = Bytes(image.begin() + config, image.end());
    return WriteLogger1Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeLogger1(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Logger1Instrument>(ReadLogger1Scenario, text, startMs, error);
}

} // namespace kx::tools::logger1
