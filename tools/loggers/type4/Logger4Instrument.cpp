/*
 * Simulates a type-4 logger that answers framed requests from a memory image. Scan cuts a request
 * out of the bytes heard, using RequestPayloadLength; Respond first stores the readings that have
 * fallen due, then picks the bit order, carries out the command and frames the reply. Settings and
 * counters live as items in the image, so a memory write can change the interval, the year offset
 * or the fill level, while the clock, the logging start and the count of readings dealt with are
 * kept beside it. SavedState turns it back into scenario text.
 */
#include "tools/loggers/type4/Logger4Instrument.h"

#include <algorithm>

namespace kx::tools::logger4 {

// Works on plain bytes after the lead byte. A 0 asks for more bytes, which happens while the byte
// that decides the length has not come yet; nothing means that the command is unknown.
std::optional<size_t> RequestPayloadLength(std::span<const uint8_t> p) {
    if (p.empty()) {
        return 0;
    }
    switch (p[0]) {
    case kIdentify:
        // The identification request is B3 A0 53; a start block (A0 and 12 bytes) carries a seconds count
        // below 60 next. Any other byte after A0 is taken as an identification request's spoilt sum.
        if (p.size() < 2) {
            return 0;
        }
        // In B3 A0 53 the byte after A0 is 83, not below 60, so the payload is the one byte A0.
        return p[1] < 60 ? 13 : 1;
    case kRead:
        return 4;
    case kStart:
        return 12;
    case kWrite:
        // E7, the length + 2, two address bytes, the data.
        if (p.size() < 2) {
            return 0;
        }
        // The count includes the two address bytes, and 2 more stand for the command and the count
        // itself: a count of 3 gives 5 bytes, one of them data. The floor of 4 keeps the head
        // whole for counts of 0 and 1, which Respond then turns down.
        return std::max<size_t>(4, size_t{p[1]} + 2);
    case kClose:
        // F0, the address byte, the length, 0, the data.
        if (p.size() < 3) {
            return 0;
        }
        return 4 + size_t{p[2]};
    default:
        return std::nullopt;
    }
}

b3::ReverseFrom ReadReversal(Reversal reversal) {
    // After the lead byte and the read's four-byte head (the request's whole payload, the reply's echo).
    return reversal == Reversal::AfterLead ? b3::kAfterLead : b3::ReverseFrom{1 + 4};
}

namespace {

// Both places of reversal are tried whatever the scenario uses, so a request in the wrong bit
// order is still cut out and can be logged as such. Scan and Respond share this list.
constexpr b3::ReverseFrom kReadings[] = {b3::kPlain, b3::kAfterLead, b3::ReverseFrom{1 + 4}};

std::string Word(const char* name, uint64_t value) {
    return std::string(name) + "=" + std::to_string(value);
}

// The caller must make sure that at + 2 lies inside p.
uint32_t Be24(std::span<const uint8_t> p, size_t at) {
    return uint32_t{p[at]} << 16 | uint32_t{p[at + 1]} << 8 | p[at + 2];
}

} // namespace

Logger4Instrument::Logger4Instrument(const Logger4Scenario& scenario, uint64_t nowMs)
    // Without a clock of its own the logger's clock is the computer's, and its memory's year offset follows it.
    : scenario_(scenario),
      memory_(scenario.memory, scenario.clock
                                   ? scenario.clock
                                   : std::optional<CalendarDate>(RunningClock(std::nullopt, nowMs).Date(nowMs))),
      clock_(scenario.clock, nowMs), rate_(scenario.startRate), faults_(scenario.faults), accrued_(scenario.accrued) {
    // Set in the body because YearOffset reads memory_, which must be built first. A date that has
    // no minute count becomes 0, which stands for no delayed start.
    if (scenario.delayedStart) {
        delayedMinutes_ = MinuteCount(*scenario.delayedStart, YearOffset()).value_or(0);
    }
    if (scenario.loggingSince) {
        loggingSince_ = CalendarSeconds(*scenario.loggingSince);
    }
}

// Read from the image on each call and not cached, so a write that touches these bytes takes
// effect at once.
uint16_t Logger4Instrument::YearOffset() const {
    return static_cast<uint16_t>(memory_.ItemValue(42, 0).value_or(0));
}

FrameScan Logger4Instrument::Scan(std::span<const uint8_t> heard) const {
    return quiet_.Scan(
        heard, [](std::span<const uint8_t> bytes) { return b3::ScanRequest(bytes, RequestPayloadLength, kReadings); });
}

Bytes Logger4Instrument::IdentityPayload(uint64_t nowMs) const {
    const int64_t seconds = clock_.Seconds(nowMs) - EpochSeconds(YearOffset());
    // Rounds down, where plain division would round towards zero. One second before the base year
    // gives minute -1 and second 59, so the seconds byte stays within 0 to 59.
    const int64_t minutes = seconds >= 0 ? seconds / 60 : (seconds - 59) / 60;
    // Before the base year the count is its 24-bit two's complement; past 2^24 - 1 minutes it runs over.
    const uint32_t count = static_cast<uint32_t>(minutes) & 0xFFFFFF;
    const Version v = memory_.Ver();
    Bytes payload{kIdentify,
                  static_cast<uint8_t>(seconds - minutes * 60),
                  static_cast<uint8_t>(count >> 16),
                  static_cast<uint8_t>(count >> 8),
                  static_cast<uint8_t>(count),
                  static_cast<uint8_t>(delayedMinutes_ >> 16),
                  static_cast<uint8_t>(delayedMinutes_ >> 8),
                  static_cast<uint8_t>(delayedMinutes_),
                  static_cast<uint8_t>(memory_.ItemValue(24, 0).value_or(0)),
                  static_cast<uint8_t>(v.major << 4 | (v.minor & 0x0F)),
                  static_cast<uint8_t>(scenario_.modelId << 4 | (scenario_.statusBits & 0x0F)),
                  scenario_.current[0],
                  scenario_.current[1]};
    // Cuts the 13 bytes to the scenario's length, or fills up with zeros if that is longer.
    payload.resize(scenario_.identityLength);
    return payload;
}

std::optional<uint32_t> Logger4Instrument::Address(uint8_t high, uint8_t low) const {
    // Bits 1 to 3 may vary and the rest of the high byte must match: A6 10 is block 3, address 3 *
    // 256 + 16 = 784, while A7 is refused for its lowest bit.
    if (SmallAddresses(memory_.Ver())) {
        // The device select byte A0 with the address's 256-byte block in bits 1-3.
        if ((high & 0xF1) != 0xA0) {
            return std::nullopt;
        }
        return ((high >> 1) & 7) * 256u + low;
    }
    return uint32_t{high} << 8 | low;
}

// Returns an empty string when the data is stored, else the reason for the refusal. The checks
// come before the copy, so a refused write leaves the image untouched.
std::string Logger4Instrument::StoreWrite(uint32_t address, std::span<const uint8_t> data) {
    const Version v = memory_.Ver();
    Bytes& image = memory_.Image();
    if (data.size() > WriteMost(v)) {
        return "longer than " + std::to_string(WriteMost(v)) + " bytes";
    }
    // A write may fill its page to the end but not run over it: with 16-byte pages, address 14
    // takes two bytes and refuses three.
    if (address % WritePage(v) + data.size() > WritePage(v)) {
        return "crosses its " + std::to_string(WritePage(v)) + "-byte page";
    }
    if (address + data.size() > image.size()) {
        return "past the memory";
    }
    std::copy(data.begin(), data.end(), image.begin() + address);
    return {};
}

// Needs the 12 bytes that Respond has checked.
void Logger4Instrument::Start(std::span<const uint8_t> p, uint64_t nowMs) {
    // Bytes: 1 seconds, 2-4 the clock's minute count, 5-7 the delayed start's (0: none), 8 the option byte,
    // 9 the interval in minutes, 10-11 the reading bytes to keep.
    const int64_t epoch = EpochSeconds(YearOffset());
    const int64_t clock = epoch + int64_t{Be24(p, 2)} * 60 + p[1] % 60;
    clock_.Set(clock, nowMs);
    delayedMinutes_ = Be24(p, 5);
    // Logging runs from the delayed start if one is given, else from the clock just set. Accrue
    // counts its intervals from here.
    const int64_t since = delayedMinutes_ != 0 ? epoch + int64_t{delayedMinutes_} * 60 : clock;
    memory_.StoreItem(24, 0, p[8]);
    memory_.StoreItem(23, 0, p[9]);
    memory_.StoreItem(25, 0, uint32_t{p[10]} << 8 | p[11]);
    memory_.StoreItem(34, 0, static_cast<uint64_t>((since - epoch) / 60) & 0xFFFFFF);
    // Item 13 is the number of readings stored and item 19 the time of the last one. They must be
    // cleared together with accrued_, or Accrue would go on from the old run.
    memory_.StoreItem(13, 0, 0);
    memory_.StoreItem(19, 0, 0);
    loggingSince_ = since;
    accrued_ = 0;
    lastStart_.assign(p.begin(), p.end());
}

// Minute counts are relative to the base year, so a new year offset gives the same counts other
// dates. Moving the clock and the logging start by the same shift keeps both counts and the time
// between them, and no reading falls due through the change. The delayed start is held as a count
// and needs no shift.
void Logger4Instrument::Rebase(uint16_t yearOffsetBefore, uint64_t nowMs) {
    const int64_t shift = EpochSeconds(YearOffset()) - EpochSeconds(yearOffsetBefore);
    clock_.Set(clock_.Seconds(nowMs) + shift, nowMs);
    if (loggingSince_) {
        *loggingSince_ += shift;
    }
}

// Catches up on the readings that have fallen due since the last call; nothing is stored between
// requests.
void Logger4Instrument::Accrue(uint64_t nowMs) {
    if (!loggingSince_) {
        return;
    }
    // At least one minute, since an interval of 0 would make the division below divide by zero.
    const int64_t interval = std::max<int64_t>(1, static_cast<int64_t>(memory_.ItemValue(23, 0).value_or(1))) * 60;
    const int64_t from = *loggingSince_ + static_cast<int64_t>(memory_.ItemValue(35, 0).value_or(0)) * 60;
    const int64_t now = clock_.Seconds(nowMs);
    if (now < from) {
        return;
    }
    // Reading i is logged at the start plus i + 1 intervals: the first one interval after the start.
    const int64_t due = (now - from) / interval;
    const uint32_t keep = static_cast<uint32_t>(memory_.ItemValue(25, 0).value_or(0));
    // Logging stops at the number of readings to keep or at the size of the region, whichever is
    // smaller.
    const uint32_t limit = std::min(keep, memory_.Region());
    const int64_t epoch = EpochSeconds(YearOffset());
    // With a 10-minute interval and 25 minutes gone, two readings are due, stamped 10 and 20
    // minutes after the start. If one was dealt with before, the loop adds the second.
    while (accrued_ < due) {
        const uint32_t stored = static_cast<uint32_t>(memory_.ItemValue(13, 0).value_or(0));
        if (stored >= limit) {
            // The readings missed while full count as dealt with. If item 13 is later written back
            // to a smaller number, logging goes on with the readings due from then on and does not
            // fill in the old ones.
            accrued_ = static_cast<uint32_t>(std::min<int64_t>(due, UINT32_MAX)); // full: logging has stopped
            break;
        }
        memory_.Image()[memory_.Config() + stored] = scenario_.current[0];
        memory_.StoreItem(13, 0, stored + 1);
        const int64_t at = from + (int64_t{accrued_} + 1) * interval;
        memory_.StoreItem(19, 0, static_cast<uint64_t>((at - epoch) / 60) & 0xFFFFFF);
        ++accrued_;
    }
}

// Either a single status byte, 0 for success, or an echo of the request. The echo needs a payload
// of two bytes or more, which the callers have checked.
Bytes Logger4Instrument::Acknowledgement(std::span<const uint8_t> payload, bool refused, uint8_t refusal) const {
    if (scenario_.acknowledge == Acknowledge::Status) {
        return {refused ? refusal : uint8_t{0}};
    }
    Bytes echo(payload.begin(), payload.end());
    if (refused) {
        echo[1] = 0xFF; // no length and no seconds count reads 0xFF
    }
    return echo;
}

LoggerAnswer Logger4Instrument::Respond(std::span<const uint8_t> frame, uint64_t nowMs) {
    // Comes before the command so that a read sees the readings due by now, and so that a start or
    // a write acts after the old settings have had their share.
    Accrue(nowMs);
    LoggerAnswer answer;
    answer.log.rate = rate_;
    // The frame in each reading; the logger takes the one its wire uses for the command (memory reads
    // reversed, everything else plain).
    const b3::ReverseFrom readForm = ReadReversal(scenario_.reversal);
    // Holds the reading whose sum is good and whose bit order fits its command; otherGood holds
    // one with a good sum in the wrong order.
    std::optional<b3::Unframed> taken;
    std::optional<b3::Unframed> otherGood;
    std::optional<b3::Unframed> plain = b3::Unframe(frame, b3::kPlain);
    for (const b3::ReverseFrom from : kReadings) {
        std::optional<b3::Unframed> reading = b3::Unframe(frame, from);
        if (!reading || reading->payload.empty() || !reading->sumGood) {
            continue;
        }
        const b3::ReverseFrom wanted = reading->payload[0] == kRead ? readForm : b3::kPlain;
        if (from == wanted) {
            taken = taken ? taken : std::move(reading);
        } else if (!otherGood) {
            otherGood = std::move(reading);
        }
    }
    // Falls back to the plain reading when no sum holds, so that the log can still show a command
    // and its parameters for a request that gets no answer.
    const std::optional<b3::Unframed>& shown = taken ? taken : otherGood ? otherGood : plain;
    if (!shown || shown->payload.empty()) {
        answer.log.fault = "not a request, unanswered";
        return answer;
    }
    const Bytes& p = shown->payload;
    const uint8_t command = p[0];
    answer.log.command = command;
    answer.log.parameters.assign(p.begin() + 1, p.end());
    if (!taken) {
        answer.log.fault = otherGood ? "wrong bit order, unanswered" : "bad checksum, unanswered";
        return answer;
    }
    const auto bad = [&](const char* why) {
        answer.log.fault = std::string(why) + ", unanswered";
        return answer;
    };
    Bytes payload;
    std::string refusal;
    // The fault rules are asked in each case after the request's form has been checked, so a
    // malformed request does not reach them.
    const ReplyFaultRule* rule = nullptr;
    const auto refused = [&]() { return rule && rule->fault.kind == ReplyFaultKind::Refuse; };
    bool identify = false;
    switch (command) {
    case kIdentify:
        if (p.size() == 13) {
            // A start block: acknowledged as the start command is, nothing kept.
            answer.log.words = "request=start-block";
            rule = faults_.Next(command);
            // A start block is not refused: such a rule is dropped here, while other kinds of
            // fault still apply to the reply.
            if (rule && rule->fault.kind == ReplyFaultKind::Refuse) {
                rule = nullptr;
            }
            payload = Acknowledgement(p, false, 0);
            break;
        }
        if (p.size() != 1) {
            return bad("bad identification request");
        }
        identify = true;
        answer.log.words = "request=identify";
        rule = faults_.Next(command);
        payload = IdentityPayload(nowMs);
        break;
    case kRead: {
        // The count includes the two address bytes. Counts below 2 become 0 and are turned down,
        // where the bare subtraction would wrap round.
        const uint32_t length = p[1] >= 2 ? p[1] - 2u : 0u;
        if (length == 0 || length > kReadMost) {
            return bad("bad read");
        }
        const std::optional<uint32_t> address = Address(p[2], p[3]);
        if (!address) {
            return bad("bad address");
        }
        if (*address % kReadPage + length > kReadPage) {
            return bad("read across 8 KB");
        }
        answer.log.words = Word("address", *address) + " " + Word("length", length);
        rule = faults_.Next(command);
        payload.assign(p.begin(), p.end());
        const Bytes& image = memory_.Image();
        // A read stops at the memory's end: the bytes up to it.
        const size_t from = std::min<size_t>(*address, image.size());
        // Both ends are clamped, so a read that starts past the memory gives an empty range and
        // the reply is the four-byte echo alone.
        const size_t to = std::min<size_t>(size_t{*address} + length, image.size());
        payload.insert(payload.end(), image.begin() + static_cast<ptrdiff_t>(from),
                       image.begin() + static_cast<ptrdiff_t>(to));
        break;
    }
    case kWrite: {
        const size_t length = p[1] >= 2 ? p[1] - 2u : 0u;
        if (length == 0 || p.size() != 4 + length) {
            return bad("bad write");
        }
        const std::optional<uint32_t> address = Address(p[2], p[3]);
        if (!address) {
            return bad("bad address");
        }
        answer.log.words = Word("address", *address) + " " + Word("length", length);
        rule = faults_.Next(command);
        // A refusal by rule leaves the memory as it was. The year offset is compared before and
        // after because a write names an address and not an item: its bytes may cover the offset
        // among others.
        if (!refused()) {
            const uint16_t yearOffset = YearOffset();
            refusal = StoreWrite(*address, std::span(p).subspan(4));
            if (refusal.empty() && YearOffset() != yearOffset) {
                Rebase(yearOffset, nowMs);
            }
        }
        // The rule's own code goes out for a refusal by rule, and 1 when StoreWrite turned the
        // data down.
        payload = Acknowledgement(p, refused() || !refusal.empty(), refused() ? rule->fault.refusal : uint8_t{1});
        break;
    }
    case kStart:
        if (p.size() != 12) {
            return bad("bad start command");
        }
        answer.log.words = "request=start";
        rule = faults_.Next(command);
        if (!refused()) {
            Start(p, nowMs);
        }
        payload = Acknowledgement(p, refused(), refused() ? rule->fault.refusal : uint8_t{1});
        break;
    case kClose:
        if (p.size() != 4 + size_t{p[2]} || p[3] != 0) {
            return bad("bad closing command");
        }
        answer.log.words = "request=close";
        rule = faults_.Next(command);
        if (!refused()) {
            lastClose_ = p;
        }
        // One byte in either case; the scenario's way of acknowledging plays no part here.
        payload = {refused() ? rule->fault.refusal : kClose};
        break;
    default:
        return bad("unknown command");
    }
    // A raw reply replaces the payload after the command has taken effect, and it is still framed
    // and summed. The start block is left out because it shares its command byte with the
    // identification, for which the raw reply is meant.
    const auto raw = scenario_.rawReplies.find(command);
    if (raw != scenario_.rawReplies.end() && (command != kIdentify || identify)) {
        payload = raw->second;
    }
    const bool unreversed = rule && rule->fault.kind == ReplyFaultKind::Unreversed;
    answer.reply = b3::Frame(payload, command == kRead && !unreversed ? readForm : b3::kPlain);
    answer.log.fault = refusal.empty() ? "none" : "refused: " + refusal;
    answer.delayMs = scenario_.replyDelayMs;
    // Comes last because the fault is applied to the finished reply with its length and delay. Its
    // description replaces the text set above.
    if (rule) {
        answer.log.fault = DescribeReplyFault(rule->fault);
        answer.Take(rule->fault, command == kClose ? kCloseWaitMs : kWaitMs, answer.reply.size());
    }
    return answer;
}

// Does not call Accrue, so readings due since the last request are missing from the saved image.
// The logging start, accrued_ and the clock are saved with it, and a logger built from the text
// catches up at its first request.
std::string Logger4Instrument::SavedState(uint64_t nowMs) const {
    // The identity, the wire's settings and faults, the logging run, and the memory itself as areas 3 and 1:
    // what built it is in its bytes.
    Logger4Scenario saved;
    saved.memory.version = memory_.Ver();
    saved.memory.memoryWord = scenario_.memory.memoryWord;
    saved.memory.yearOffset = YearOffset();
    saved.modelId = scenario_.modelId;
    saved.statusBits = scenario_.statusBits;
    saved.current = scenario_.current;
    saved.identityLength = scenario_.identityLength;
    if (delayedMinutes_ != 0) {
        saved.delayedStart = CalendarDateOf(EpochSeconds(YearOffset()) + int64_t{delayedMinutes_} * 60);
    }
    saved.reversal = scenario_.reversal;
    saved.acknowledge = scenario_.acknowledge;
    if (loggingSince_) {
        saved.loggingSince = CalendarDateOf(*loggingSince_);
        saved.accrued = accrued_;
    }
    saved.clock = clock_.Date(nowMs);
    saved.startRate = rate_;
    saved.replyDelayMs = scenario_.replyDelayMs;
    saved.rawReplies = scenario_.rawReplies;
    saved.faults = faults_.Rules();
    // The image is split at Config(): the part before it becomes area 3 and the rest, where the
    // readings start, area 1. Together they hold the whole image.
    const Bytes& image = memory_.Image();
    const uint32_t config = memory_.Config();
    saved.rawAreas[3] = Bytes(image.begin(), image.begin() + config);
    saved.rawAreas[1] = Bytes(image.begin() + config, image.end());
    return WriteLogger4Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeLogger4(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Logger4Instrument>(ReadLogger4Scenario, text, startMs, error);
}

} // namespace kx::tools::logger4
