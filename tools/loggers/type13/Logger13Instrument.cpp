/*
 * Simulates the logger behind the wire, answering reads and writes from its memory and logging
 * readings as its clock runs. No timer is involved: Respond first calls Accrue, which stores the
 * readings due since the last call, and then checks, carries out and answers the request. Writes
 * to the main space only change bytes, while a write of region 3's control byte makes TakeUp act
 * on the status byte in the main space, arming, starting, holding or stopping a run. runStart_,
 * done_, armed_ and held_ follow the run beside the items the memory itself holds.
 */
#include "tools/loggers/type13/Logger13Instrument.h"

#include "tools/skeleton/ScenarioWriter.h"

#include <algorithm>

namespace kx::tools::logger13 {

namespace {

// The addresses a request's bytes touch: inside its page, going round it.
uint32_t Touched(const Request& r, uint32_t i) {
    // With 8 bytes at address 13, a read touches 13, 14, 15 and then 8 to 12, while a write goes
    // on from 15 to 0, as its page is 16 bytes.
    const uint32_t page = r.write ? kWritePage : kReadPage;
    return r.address / page * page + (r.address % page + i) % page;
}

uint32_t DataLength(const Request& r) {
    return r.write ? static_cast<uint32_t>(r.data.size()) : r.length;
}

bool Picks(const RequestFault& f, const Request& r, uint8_t first) {
    if ((f.sort == RequestSort::Read && r.write) || (f.sort == RequestSort::Write && !r.write)) {
        return false;
    }
    if (f.firstByte && *f.firstByte != first) {
        return false;
    }
    // A refusal or another acknowledgement is a write's; other header bits a read reply's.
    const bool writesOnly =
        f.own == OwnFaultKind::Acknowledge || (f.own == OwnFaultKind::None && f.fault.kind == ReplyFaultKind::Refuse);
    if ((writesOnly && !r.write) || (f.own == OwnFaultKind::HeaderBits && r.write)) {
        return false;
    }
    // Any byte touched counts, not just the first address, so a rule at address 8 also picks an
    // 8-byte read at 13.
    if (f.at) {
        if (f.at->region3 != r.region3) {
            return false;
        }
        for (uint32_t i = 0; i < DataLength(r); ++i) {
            if (Touched(r, i) == f.at->address) {
                return true;
            }
        }
        return false;
    }
    return true;
}

std::string Words(const Request& r) {
    const int region = r.region3 ? 3 : r.address < kReadingsStart ? 4 : 1;
    return std::string("request=") + (r.write ? "write" : "read") + " region=" + std::to_string(region) +
           " address=" + std::to_string(r.address) + " length=" + std::to_string(DataLength(r));
}

} // namespace

Logger13Instrument::Logger13Instrument(const Logger13Scenario& scenario, uint64_t nowMs)
    : scenario_(scenario), memory_(scenario.memory), clock_(scenario.clock, nowMs), rate_(scenario.startRate) {
    for (const RequestFault& fault : scenario.requestFaults) {
        AddRequestFault(fault);
    }
    for (const ReplyFaultRule& rule : scenario.faults) {
        AddFault(rule);
    }
    // A saved run brings its own start and count; a run known only from the memory has its start
    // in whole minutes (item 29) and its count in item 24, where a negative one is taken as 0.
    if (scenario.runSince) {
        runStart_ = CalendarSeconds(*scenario.runSince);
        done_ = scenario.runCount;
    } else if (scenario.logging && (Status() & 0x02)) {
        runStart_ = CalendarSecondsOfMinutes(static_cast<int64_t>(memory_.ItemValue(29).value_or(0)));
        done_ = static_cast<uint64_t>(std::max(0, memory_.Signed16(24)));
    }
    if (scenario.armed) {
        armed_ = CalendarSeconds(*scenario.armed);
    }
}

void Logger13Instrument::AddRequestFault(const RequestFault& fault) {
    rules_.push_back({fault, 0});
}

FrameScan Logger13Instrument::Scan(std::span<const uint8_t> heard) const {
    return quiet_.Scan(heard, [](std::span<const uint8_t> bytes) { return ScanRequest(bytes); });
}

std::optional<CalendarDate> Logger13Instrument::RunSince() const {
    return runStart_ ? std::optional<CalendarDate>(CalendarDateOf(*runStart_)) : std::nullopt;
}

std::optional<CalendarDate> Logger13Instrument::ArmedStart() const {
    return armed_ ? std::optional<CalendarDate>(CalendarDateOf(*armed_)) : std::nullopt;
}

Bytes Logger13Instrument::Region3At(uint64_t nowMs) const {
    Bytes space = memory_.Region3();
    // Byte 0 the seconds, byte 1 zero, bytes 2-4 the minutes since 2000 (24 bits, least significant first),
    // bytes 5-7 zero; a clock before 2000 reads 0.
    const int64_t minutes = MinutesSince2000(clock_.Seconds(nowMs));
    // A clock 130 seconds into 2000 gives minute 2 and second 10, so the block reads 0A 00 02 00
    // 00 00 00 00.
    const int64_t seconds = clock_.Seconds(nowMs) - CalendarSecondsOfMinutes(minutes);
    const uint32_t count = minutes < 0 ? 0u : static_cast<uint32_t>(minutes & 0xFFFFFF);
    const uint8_t block[kClockSize] = {static_cast<uint8_t>(minutes < 0 ? 0 : seconds),
                                       0,
                                       static_cast<uint8_t>(count),
                                       static_cast<uint8_t>(count >> 8),
                                       static_cast<uint8_t>(count >> 16),
                                       0,
                                       0,
                                       0};
    std::copy(std::begin(block), std::end(block), space.begin() + kClockAddress);
    return space;
}

void Logger13Instrument::ChangeStatus(uint8_t set, uint8_t clear) {
    // The status is held in both spaces, so both copies change together. Bits are cleared before
    // others are set, so a bit in both masks ends up set.
    for (uint8_t* byte : {&memory_.Main()[kStatusAddress], &memory_.Region3()[kIdentityAddress + 1]}) {
        *byte = static_cast<uint8_t>((*byte & ~clear) | set);
    }
}

void Logger13Instrument::StartRun(int64_t at) {
    memory_.StoreItem(29, static_cast<uint64_t>(std::max<int64_t>(0, MinutesSince2000(at))) & 0xFFFFFF);
    memory_.StoreItem(28, 0);
    memory_.StoreItem(24, 0);
    memory_.StoreItem(12, kReadingsStart);
    memory_.StoreItem(15, kReadingsStart);
    // Running, not wrapped; the armed start is used up, so that a later take-up never starts the run again.
    ChangeStatus(0x02, 0x40 | 0x20);
    runStart_ = at;
    done_ = 0;
    held_ = false;
}

void Logger13Instrument::StopRun() {
    // Only the running bit goes; the readings, their count and the end position stay to be read
    // out.
    ChangeStatus(0, 0x02);
    runStart_.reset();
    held_ = false;
}

void Logger13Instrument::TakeUp(uint8_t written, uint64_t nowMs) {
    Bytes& region3 = memory_.Region3();
    region3[kControlAddress] = written;
    const uint8_t status = memory_.Main()[kStatusAddress];
    region3[kIdentityAddress + 1] = status;
    region3[kIdentityAddress + 2] = static_cast<uint8_t>(written & ~0x90);
    if (!(status & 0x08)) {
        // Logging disabled: with the running bit set a run in progress is held (a configuration is being
        // written), else it stops.
        if ((status & 0x02) && runStart_) {
            // Accrue has to come before the hold, since it takes no readings while held_ is set.
            Accrue(nowMs);
            held_ = true;
        } else {
            StopRun();
        }
        armed_.reset();
    } else if ((status & 0x22) == 0x20) {
        // A new run: whatever ran before ends; a take-up while armed keeps the armed start.
        runStart_.reset();
        held_ = false;
        // The start is counted from now by item 28 in minutes: 5 gives 300 seconds from now, and 0
        // gives now, in which case the Accrue below starts the run at once.
        if (!armed_) {
            armed_ = clock_.Seconds(nowMs) + static_cast<int64_t>(memory_.ItemValue(28).value_or(0)) * 60;
        }
        Accrue(nowMs);
    } else if (status & 0x02) {
        // Logging enabled and running: a held run goes on, taking the readings that fell due meanwhile.
        held_ = false;
        Accrue(nowMs);
    }
}

void Logger13Instrument::Accrue(uint64_t nowMs) {
    const int64_t now = clock_.Seconds(nowMs);
    // StartRun gets the armed moment rather than now, so a request that comes late still finds
    // every reading due since then. It has to stand before the test of runStart_, which it sets.
    if (armed_ && now >= *armed_) {
        StartRun(*armed_);
        armed_.reset();
    }
    if (!runStart_ || held_) {
        return;
    }
    // Reading k (from 0) falls due k intervals after the start, the interval as the memory holds it then: the
    // first one at the start itself, which the start time (item 29) records.
    const int64_t interval =
        int64_t{std::max<uint8_t>(1, static_cast<uint8_t>(memory_.ItemValue(21).value_or(1)))} * 60;
    // A clock set back before the start makes nothing due; one set back less far can leave due
    // below done_, and the loop then takes nothing until the clock catches up.
    if (now < *runStart_) {
        return;
    }
    // At an interval of 10 minutes, 25 minutes after the start gives 1500 / 600 + 1 = 3 readings,
    // those at 0, 10 and 20 minutes.
    const uint64_t due = static_cast<uint64_t>((now - *runStart_) / interval) + 1;
    const int32_t limit = memory_.Signed16(25);
    // A limit of the memory's capacity or more counts as none and the readings go round, while one
    // of 0 or less stops the run with nothing stored.
    const bool limited = limit < static_cast<int32_t>(kReadingsCapacity);
    const uint8_t value = scenario_.current;
    const auto end = [&]() {
        const uint32_t at = static_cast<uint32_t>(memory_.ItemValue(12).value_or(kReadingsStart));
        // Item 12 may hold a position outside the readings; it then counts as their start, so that
        // no reading is stored over other bytes.
        return at < kReadingsStart || at >= kMainSize ? kReadingsStart : at;
    };
    // With 100 done and 5000 due, 3032 are skipped: the end moves on by 3032 % 1868 = 1164 places,
    // and the loop below stores the last 1868.
    if (!limited && due > done_ + 2 * kReadingsCapacity) {
        // Whole rounds of the memory only move the end round: the last 1868 readings show.
        const uint64_t skip = due - done_ - kReadingsCapacity;
        const int64_t count =
            std::max(0, memory_.Signed16(24)) + static_cast<int64_t>(std::min<uint64_t>(skip, kMostCount));
        // The count stops at kMostCount, so how far the run has got is kept in done_ and not taken
        // from item 24.
        memory_.StoreItem(24, static_cast<uint64_t>(std::min<int64_t>(count, kMostCount)));
        memory_.StoreItem(12, kReadingsStart + (end() - kReadingsStart + skip) % kReadingsCapacity);
        ChangeStatus(0x40, 0);
        done_ += skip;
    }
    while (done_ < due) {
        const int32_t count = std::max(0, memory_.Signed16(24));
        // This test catches a limit already reached before this reading; the one after storing
        // ends the run with its last reading instead of an interval later.
        if (limited && count >= limit) {
            StopRun();
            return;
        }
        uint32_t at = end();
        memory_.Main()[at++] = value;
        if (at >= kMainSize) {
            at = kReadingsStart;
            ChangeStatus(0x40, 0);
        }
        memory_.StoreItem(12, at);
        memory_.StoreItem(24, static_cast<uint64_t>(std::min(count + 1, kMostCount)));
        ++done_;
        if (limited && count + 1 >= limit) {
            StopRun();
            return;
        }
    }
}

const RequestFault* Logger13Instrument::NextFault(const Request& request, uint8_t first) {
    const uint32_t byFirst = ++byFirstByte_[first];
    const RequestFault* chosen = nullptr;
    // The loop runs on after a rule is chosen because later rules still have to count the request;
    // the first match in the rules' order wins.
    for (Rule& rule : rules_) {
        const RequestFault& f = rule.fault;
        if (!Picks(f, request, first)) {
            continue;
        }
        // A rule by read or write, or by address, counts the requests it picks; any other the requests of the
        // first byte.
        const uint32_t occurrence = f.sort != RequestSort::Any || f.at ? ++rule.seen : byFirst;
        if (!chosen && (f.onward ? occurrence >= f.from : occurrence == f.from)) {
            // The pointer leads into rules_, so adding a rule can leave it dangling.
            chosen = &f;
        }
    }
    return chosen;
}

Bytes Logger13Instrument::ReadData(const Request& r, uint64_t nowMs) const {
    const Bytes region3 = r.region3 ? Region3At(nowMs) : Bytes{};
    const Bytes& space = r.region3 ? region3 : memory_.Main();
    Bytes data;
    for (uint32_t i = 0; i < r.length; ++i) {
        data.push_back(space[Touched(r, i)]);
    }
    return data;
}

void Logger13Instrument::Store(const Request& r, uint64_t nowMs) {
    if (!r.region3) {
        for (uint32_t i = 0; i < r.data.size(); ++i) {
            memory_.Main()[Touched(r, i)] = r.data[i];
        }
        return;
    }
    Bytes& region3 = memory_.Region3();
    // The clock block as it stands, so that a write of part of it keeps the rest.
    const Bytes now = Region3At(nowMs);
    std::copy_n(now.begin() + kClockAddress, kClockSize, region3.begin() + kClockAddress);
    bool clock = false;
    bool control = false;
    for (uint32_t i = 0; i < r.data.size(); ++i) {
        const uint32_t at = Touched(r, i);
        region3[at] = r.data[i];
        clock = clock || (at >= kClockAddress && at < kClockAddress + 5);
        control = control || at == kControlAddress;
    }
    // Both actions wait until all bytes are stored, so a clock sent in one write is set once from
    // the whole block. The clock comes before the control byte, so a take-up in the same write
    // would go by the new time.
    if (clock) {
        const int64_t minutes =
            region3[kClockAddress + 2] | region3[kClockAddress + 3] << 8 | region3[kClockAddress + 4] << 16;
        clock_.Set(CalendarSecondsOfMinutes(minutes) + region3[kClockAddress], nowMs);
    }
    if (control) {
        TakeUp(region3[kControlAddress], nowMs);
    }
}

LoggerAnswer Logger13Instrument::Respond(std::span<const uint8_t> frame, uint64_t nowMs) {
    Accrue(nowMs);
    LoggerAnswer answer;
    answer.log.rate = rate_;
    const std::optional<Request> request = Unframe(frame);
    if (!request) {
        answer.log.fault = "not a request, unanswered";
        return answer;
    }
    const Request& r = *request;
    const uint8_t first = frame[0];
    answer.log.command = first;
    answer.log.parameters.assign(frame.begin() + 1, frame.end() - 2);
    answer.log.words = Words(r);
    const auto unanswered = [&](const std::string& why) {
        answer.log.fault = why + ", unanswered";
        return answer;
    };
    if (!r.leadGood) {
        return unanswered("no lead byte");
    }
    if (!r.sumGood) {
        return unanswered("bad sum");
    }
    // The data's count comes from the first byte, 6 less than the whole length, so LEN can
    // disagree with it.
    if (r.write && r.length != r.data.size()) {
        return unanswered("length byte " + std::to_string(r.length) + " against " + std::to_string(r.data.size()) +
                          " data bytes");
    }
    if (!r.write && (r.length == 0 || r.length > kMostData)) {
        return unanswered("bad read length");
    }
    if (r.region3 ? r.high != 0 : r.address >= kMainSize) {
        return unanswered(r.region3 ? "address past region 3" : "address past the memory");
    }
    // Rules are consulted only for requests that passed the checks above, so a malformed one uses
    // up no occurrence.
    const RequestFault* fault = NextFault(r, first);
    const bool own = fault && fault->own != OwnFaultKind::None;
    const bool refused = fault && !own && fault->fault.kind == ReplyFaultKind::Refuse;
    uint32_t waitMs = kReadWaitMs;
    if (r.write) {
        waitMs = r.region3 && r.address == kControlAddress ? kControlWaitMs : kWriteWaitMs;
        // A refused write leaves the memory as it was, while one with another acknowledgement is
        // still stored.
        if (!refused) {
            Store(r, nowMs);
        }
        const uint8_t ack = refused ? fault->fault.refusal : own ? fault->value : kAcknowledgement;
        answer.reply = {ack};
    } else {
        answer.reply =
            ReadReply(ReadData(r, nowMs), own && fault->own == OwnFaultKind::HeaderBits ? fault->value : uint8_t{0});
    }
    // A raw reply replaces only the bytes sent; a write that was not refused has been stored by
    // now.
    const auto raw = scenario_.rawReplies.find(first);
    if (raw != scenario_.rawReplies.end()) {
        answer.reply = raw->second;
    }
    if (!fault) {
        answer.log.fault = "none";
    } else if (own) {
        answer.log.fault =
            (fault->own == OwnFaultKind::Acknowledge ? "ack " : "header-bits ") + ScenarioHex(fault->value);
    } else {
        answer.log.fault = DescribeReplyFault(fault->fault);
    }
    answer.delayMs = scenario_.replyDelayMs;
    // Refusals and own faults have been dealt with above, so only the other faults are applied
    // here.
    if (fault && !own && !refused) {
        answer.Take(fault->fault, waitMs, answer.reply.size());
    }
    return answer;
}

std::string Logger13Instrument::SavedState(uint64_t nowMs) const {
    // The type, the wire's settings and faults, the value logged, the run, and the memory itself as areas 4,
    // 1 and 3: what built it is in its bytes.
    Logger13Scenario saved;
    saved.type = scenario_.type;
    saved.memory.variant = scenario_.memory.variant;
    saved.current = scenario_.current;
    // Readings due since the last request are not taken here; with the start and count saved, the
    // first Accrue after loading can catch up on them.
    if (runStart_) {
        saved.runSince = CalendarDateOf(*runStart_);
        saved.runCount = static_cast<uint32_t>(std::min<uint64_t>(done_, UINT32_MAX));
    }
    if (armed_) {
        saved.armed = CalendarDateOf(*armed_);
    }
    for (const Rule& rule : rules_) {
        // Only the rule is saved, so its occurrences are counted from the beginning after loading.
        saved.requestFaults.push_back(rule.fault);
    }
    saved.clock = clock_.Date(nowMs);
    saved.startRate = rate_;
    saved.replyDelayMs = scenario_.replyDelayMs;
    saved.rawReplies = scenario_.rawReplies;
    const Bytes& main = memory_.Main();
    saved.rawAreas[4] = Bytes(main.begin(), main.begin() + kReadingsStart);
    saved.rawAreas[1] = Bytes(main.begin() + kReadingsStart, main.end());
    saved.rawAreas[3] = memory_.Region3();
    return WriteLogger13Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeLogger13(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Logger13Instrument>(ReadLogger13Scenario, text, startMs, error);
}

} // namespace kx::tools::logger13
