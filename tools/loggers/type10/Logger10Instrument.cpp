/*
 * Plays the logger's side of the link on a simulated memory image. Respond first lets Accrue store
 * the readings that have fallen due, then unframes the request, hands it to the method for its
 * command and frames the result, with reply faults applied last. Each of those methods returns a
 * Built: the reply from its command byte on, the words for the log and, if set, the reason no
 * reply goes out. The logging run lives partly in members (start_, loggingSince_, logged_,
 * status_) and partly in memory items such as the write position, so Restart and Accrue must
 * change both together.
 */
#include "tools/loggers/type10/Logger10Instrument.h"

#include <algorithm>
#include <cstdio>

namespace kx::tools::logger10 {

// Value lengths in bytes by tag. TagValue fills tags it has no value for with this many zeros, and
// TagWrite checks tag 33 against it; 0 stands for a tag not listed here.
size_t TagValueSize(uint8_t tag, Version version) {
    switch (tag) {
    case 32:
    case 35:
        return 7;
    case 33:
        // Depending on the version, tag 33 is a time of seven bytes or a four-byte count of
        // minutes.
        return StartAsTime(version) ? 7 : 4;
    case 80:
    case 112:
        return 4;
    case 34:
    case 36:
    case 129:
        return 1;
    case 128:
    case 132:
    case 136:
        return 2;
    default:
        return 0;
    }
}

namespace {

std::string Hex2(uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// Most significant byte first: Be(0x1234, 4) gives 00 00 12 34. Bits that do not fit in the given
// number of bytes are lost.
Bytes Be(uint64_t value, size_t bytes) {
    Bytes out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
    return out;
}

// The seven time bytes of tags 32 and 33: quarter seconds, second, minute, hour, day, month, year less 2000.
Bytes TimeBytes(const CalendarDate& d) {
    return {0,
            static_cast<uint8_t>(d.second),
            static_cast<uint8_t>(d.minute),
            static_cast<uint8_t>(d.hour),
            static_cast<uint8_t>(d.day),
            static_cast<uint8_t>(d.month),
            static_cast<uint8_t>(d.year < 2000 ? 0 : d.year - 2000)};
}

// The reverse of TimeBytes, for exactly seven bytes; callers check the length first. Quarter
// seconds must be 0 to 3 but are then dropped. Seven zeros are no valid date (month and day 0),
// which is why callers test AllZero separately.
std::optional<CalendarDate> TimeOf(std::span<const uint8_t> b) {
    const CalendarDate date{2000 + b[6], b[5], b[4], b[3], b[2], b[1]};
    if (!IsValidCalendarDate(date) || b[0] > 3) {
        return std::nullopt;
    }
    return date;
}

bool AllZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// An onward fault applies from its occurrence on, any other to that single occurrence.
bool Matches(const TagFault& fault, uint32_t occurrence) {
    return fault.onward ? occurrence >= fault.from : occurrence == fault.from;
}

} // namespace

// Status bit 3 (0x08) is taken from the memory's wrapped setting, whatever the scenario's status
// byte has there. Accrue sets this bit when the write position wraps and Restart clears it.
Logger10Instrument::Logger10Instrument(const Logger10Scenario& scenario, uint64_t nowMs)
    : scenario_(scenario), memory_(scenario.memory), clock_(scenario.clock, nowMs), rate_(scenario.startRate),
      faults_(scenario.faults), tagFaults_(scenario.tagFaults), tags_(scenario.tags),
      status_(static_cast<uint8_t>((scenario.status & ~0x08) | (scenario.memory.wrapped ? 0x08 : 0))),
      logged_(scenario.logged) {
    if (scenario.memory.start) {
        start_ = CalendarSeconds(*scenario.memory.start);
    }
    if (scenario.loggingSince) {
        loggingSince_ = CalendarSeconds(*scenario.loggingSince);
    }
}

FrameScan Logger10Instrument::Scan(std::span<const uint8_t> heard) const {
    return quiet_.Scan(heard, [](std::span<const uint8_t> bytes) { return ScanRequest(bytes); });
}

// The start that tag 33 sets and reports, which may be absent or still ahead. The run that Accrue
// counts from is LoggingSince; the two become equal when Restart runs.
std::optional<CalendarDate> Logger10Instrument::LoggingStart() const {
    return start_ ? std::optional<CalendarDate>(CalendarDateOf(*start_)) : std::nullopt;
}

std::optional<CalendarDate> Logger10Instrument::LoggingSince() const {
    return loggingSince_ ? std::optional<CalendarDate>(CalendarDateOf(*loggingSince_)) : std::nullopt;
}

// Channels above 2 get the third value. The fourth entry of the current values is reached only
// through tag 136.
uint16_t Logger10Instrument::CurrentOf(unsigned channel) const {
    return scenario_.current[std::min(channel, 2u)];
}

Bytes Logger10Instrument::TagValue(uint8_t tag, uint64_t nowMs) const {
    // Stored bytes win over computed ones. They come from the scenario or from an earlier
    // TagWrite.
    const auto raw = tags_.find(tag);
    if (raw != tags_.end()) {
        return raw->second;
    }
    const Version v = memory_.Ver();
    switch (tag) {
    case 32:
        return TimeBytes(clock_.Date(nowMs));
    case 33:
        if (StartAsTime(v)) {
            return start_ ? TimeBytes(CalendarDateOf(*start_)) : Bytes(7, 0);
        } else {
            // Whole minutes still to go, rounded up; 0 once the start has come.
            const int64_t ahead = start_ ? *start_ - clock_.Seconds(nowMs) : 0;
            // Adding 59 before dividing rounds up: 60 seconds ahead gives 1 minute, 61 give 2.
            return Be(ahead > 0 ? static_cast<uint64_t>((ahead + 59) / 60) : 0, 4);
        }
    case 34:
        return {static_cast<uint8_t>(memory_.ItemValue(26, 0).value_or(0))};
    case 80:
        return Be(memory_.ItemValue(7, 0).value_or(0), 4);
    case 112:
        return {static_cast<uint8_t>(scenario_.current[0] >> 8), static_cast<uint8_t>(scenario_.current[0]),
                static_cast<uint8_t>(scenario_.current[1] >> 8), static_cast<uint8_t>(scenario_.current[1])};
    case 128:
        return Be(scenario_.current[2], 2);
    case 136:
        return Be(scenario_.current[3], 2);
    default:
        // A tag without a known size gets an empty value, so TagRead still answers it, with a
        // record of length 0.
        return Bytes(TagValueSize(tag, v), 0);
    }
}

std::optional<std::pair<uint32_t, uint32_t>> Logger10Instrument::ChipPlace(uint8_t select, uint8_t high,
                                                                           uint8_t low) const {
    // The select byte must be 1010 in its high nibble with bit 0 clear; bits 1 to 3 are the chip
    // number. A4 therefore selects chip 2. Whether that chip is fitted is left to Read and Write,
    // which compare it with Chips().
    if ((select & 0xF1) != 0xA0) {
        return std::nullopt;
    }
    const uint32_t chip = (select >> 1) & 7;
    return std::pair(chip, (uint32_t{high} << 8 | low) % memory_.Chip());
}

Logger10Instrument::Built Logger10Instrument::Identify(const Message& m) const {
    if (!m.body.empty()) {
        return {{}, "request=identify", "bad identification request"};
    }
    const Version v = memory_.Ver();
    // The reply's command, a count of 5 and five body bytes. The version is packed as major and
    // minor nibbles, so 2.3 becomes 23 hex.
    return {{0xA1, 0x00, 0x05, static_cast<uint8_t>(v.major << 4 | (v.minor & 0x0F)), scenario_.modelId, status_, 0x00,
             static_cast<uint8_t>(scenario_.checkFlag ? 1 : 0)},
            "request=identify",
            {}};
}

Logger10Instrument::Built Logger10Instrument::Read(const Message& m) const {
    const Bytes& b = m.body;
    // The body is 01, the select byte, a two-byte offset in the chip and a two-byte length, both
    // most significant byte first.
    if (b.size() != 6 || b[0] != 0x01) {
        return {{}, {}, "bad read"};
    }
    const uint32_t length = uint32_t{b[4]} << 8 | b[5];
    const std::optional<std::pair<uint32_t, uint32_t>> place = ChipPlace(b[1], b[2], b[3]);
    if (!place) {
        return {{}, "select=" + Hex2(b[1]), "bad select byte"};
    }
    const uint32_t chipSize = memory_.Chip();
    const auto [chip, offset] = *place;
    std::string words = "select=" + Hex2(b[1]) + " address=" + std::to_string(chip * chipSize + offset) +
                        " length=" + std::to_string(length);
    if (length == 0 || length > kMostRead) {
        return {{}, words, "bad read length"};
    }
    if (chip >= memory_.Chips()) {
        return {{}, words, "no chip " + std::to_string(chip)};
    }
    // The reply repeats the six-byte request head before the data, hence the count of length + 6:
    // a read of 64 bytes announces 70 (00 46).
    Bytes inner{0xE9, static_cast<uint8_t>((length + 6) >> 8), static_cast<uint8_t>(length + 6)};
    inner.insert(inner.end(), b.begin(), b.end());
    // A serial memory: a read that runs past the chip's end goes on at the chip's start.
    const Bytes& image = memory_.Image();
    for (uint32_t i = 0; i < length; ++i) {
        inner.push_back(image[chip * chipSize + (offset + i) % chipSize]);
    }
    return {std::move(inner), std::move(words), {}};
}

Logger10Instrument::Built Logger10Instrument::Write(const Message& m) {
    const Bytes& b = m.body;
    if (b.size() < 6 || b[0] != 0x01) {
        return {{}, {}, "bad write"};
    }
    const uint32_t length = uint32_t{b[4]} << 8 | b[5];
    const std::optional<std::pair<uint32_t, uint32_t>> place = ChipPlace(b[1], b[2], b[3]);
    if (!place) {
        return {{}, "select=" + Hex2(b[1]), "bad select byte"};
    }
    const uint32_t chipSize = memory_.Chip();
    const auto [chip, offset] = *place;
    std::string words = "select=" + Hex2(b[1]) + " address=" + std::to_string(chip * chipSize + offset) +
                        " length=" + std::to_string(length);
    // The data after the head must match the announced length exactly. With the length held to one
    // page, the wrap below cannot write the same byte twice.
    if (length == 0 || length > kWritePage || b.size() != 6 + length) {
        return {{}, words, "bad write length"};
    }
    if (chip >= memory_.Chips()) {
        return {{}, words, "no chip " + std::to_string(chip)};
    }
    // A page write: the bytes that run past the 64-byte page go on at the page's start.
    const uint32_t page = offset / kWritePage * kWritePage;
    Bytes& image = memory_.Image();
    for (uint32_t i = 0; i < length; ++i) {
        // Four bytes written at offset 62 land at 62, 63, 0 and 1 of the page; the next page is
        // untouched.
        image[chip * chipSize + page + (offset - page + i) % kWritePage] = b[6 + i];
    }
    Bytes inner{0xE5, 0x00, 0x06};
    inner.insert(inner.end(), b.begin(), b.begin() + 6);
    return {std::move(inner), std::move(words), {}};
}

Logger10Instrument::Built Logger10Instrument::TagRead(const Message& m, uint64_t nowMs) {
    std::string words = "tags=";
    for (size_t i = 0; i < m.body.size(); ++i) {
        words += (i ? "," : "") + std::to_string(m.body[i]);
    }
    // Counted for each tag read that gets here, whatever tags it asks for; tag faults are matched
    // against this number.
    const uint32_t occurrence = ++tagReads_;
    Bytes records;
    size_t overlong = 0;
    for (const TagFault& fault : tagFaults_) {
        if (fault.kind == TagFaultKind::Overlong && Matches(fault, occurrence)) {
            // Overlong faults add up and only raise the count announced in the reply. No bytes are
            // added, so the reply ends earlier than its count says.
            overlong += fault.bytes;
        }
    }
    for (const uint8_t tag : m.body) {
        Bytes value = TagValue(tag, nowMs);
        bool omitted = false;
        for (const TagFault& fault : tagFaults_) {
            if (fault.tag != tag || !Matches(fault, occurrence)) {
                continue;
            }
            if (fault.kind == TagFaultKind::Omit) {
                omitted = true;
            } else if (fault.kind == TagFaultKind::Cut) {
                // The record's length byte is taken after the cut, so the record stays well formed
                // and merely carries a short value.
                value.resize(std::min<size_t>(value.size(), fault.bytes));
            }
        }
        if (omitted) {
            continue;
        }
        // The length must fit the record's single length byte.
        value.resize(std::min<size_t>(value.size(), 255));
        records.push_back(tag);
        records.push_back(static_cast<uint8_t>(value.size()));
        records.insert(records.end(), value.begin(), value.end());
    }
    // The announced count has two bytes, so it stops at 65535.
    const size_t total = std::min<size_t>(records.size() + overlong, 0xFFFF);
    Bytes inner{0xD1, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    inner.insert(inner.end(), records.begin(), records.end());
    return {std::move(inner), std::move(words), {}};
}

// Works in three passes: split the body and check each value, check that the start dates can be
// packed, then apply. Nothing is changed before the first two have passed, so a refused message
// leaves the clock, the memory and the tags as they were.
Logger10Instrument::Built Logger10Instrument::TagWrite(const Message& m, uint64_t nowMs) {
    const Bytes& b = m.body;
    const Version v = memory_.Ver();
    struct Entry {
        uint8_t tag;
        std::span<const uint8_t> value;
    };
    std::vector<Entry> entries;
    std::string words = "tags=";
    std::string bad;
    for (size_t at = 0; at < b.size();) {
        // The order of the tests matters: with fewer than two bytes left there is no length byte
        // to read, and the subtraction would go below zero.
        if (b.size() - at < 2 || b.size() - at - 2 < b[at + 1]) {
            bad = "tag " + std::to_string(b[at]) + " runs past the data";
            break;
        }
        const uint8_t tag = b[at];
        const std::span<const uint8_t> value(b.data() + at + 2, b[at + 1]);
        words += (entries.empty() ? "" : ",") + std::to_string(tag);
        entries.push_back({tag, value});
        at += 2 + value.size();
        // A tag the logger acts on must carry its value whole (tag 32 may come empty: nothing to set).
        const size_t n = value.size();
        const bool good = tag == 32   ? n == 0 || (n == 7 && (AllZero(value) || TimeOf(value)))
                          : tag == 33 ? n == TagValueSize(33, v) && (!StartAsTime(v) || AllZero(value) || TimeOf(value))
                          : tag == 34 || tag == 36 ? n == 1
                          : tag == 80              ? n == 4
                                                   : true;
        // Splitting goes on after a bad value so that the log also names the tags behind it; a
        // later bad value does not replace the first.
        if (!good && bad.empty()) {
            bad = "bad tag " + std::to_string(tag) + " value";
        }
    }
    if (!bad.empty()) {
        return {{}, words, bad};
    }
    // A start the packed date of item 46 cannot hold (years 2000 to 2063) is refused as a bad value.
    const int64_t now = clock_.Seconds(nowMs);
    const auto packable = [](int64_t seconds) {
        const int year = CalendarDateOf(seconds).year;
        return year >= 2000 && year <= 2063;
    };
    for (const Entry& e : entries) {
        // With a start given as a time, seven zeros mean no start, so there is no date to check or
        // to take from TimeOf.
        if (e.tag != 33 || (StartAsTime(v) && AllZero(e.value))) {
            continue;
        }
        // The minutes are widened to 64 bits before the multiplication, since a full 32-bit count
        // times 60 would overflow. 00 00 01 00 is 256 minutes, or 15360 seconds.
        const int64_t start = StartAsTime(v) ? CalendarSeconds(*TimeOf(e.value))
                                             : now + int64_t{uint32_t{e.value[0]} << 24 | uint32_t{e.value[1]} << 16 |
                                                             uint32_t{e.value[2]} << 8 | e.value[3]} *
                                                         60;
        if (!packable(start)) {
            return {{}, words, "bad tag 33 value"};
        }
    }
    for (const Entry& e : entries) {
        if (e.tag == 32) {
            if (e.value.size() == 7 && !AllZero(e.value)) {
                clock_.Set(CalendarSeconds(*TimeOf(e.value)), nowMs);
            }
        } else if (e.tag == 33) {
            if (StartAsTime(v)) {
                // Zeros clear the start here. In the minutes form there is no such value: 0 sets
                // the start to now.
                start_ = AllZero(e.value) ? std::nullopt : std::optional<int64_t>(CalendarSeconds(*TimeOf(e.value)));
            } else {
                const uint32_t minutes =
                    uint32_t{e.value[0]} << 24 | uint32_t{e.value[1]} << 16 | uint32_t{e.value[2]} << 8 | e.value[3];
                start_ = now + int64_t{minutes} * 60;
            }
        } else if (e.tag == 34) {
            memory_.StoreItem(26, 0, e.value[0]);
        } else if (e.tag == 80 && HasBatteryItems(v)) {
            memory_.StoreItemBytes(7, 0, e.value);
        }
        // Any other tag keeps its value for later tag reads, and so does one the scenario gave raw.
        const bool acted = e.tag == 32 || e.tag == 33 || e.tag == 34 || (e.tag == 80 && HasBatteryItems(v));
        // TagValue looks in tags_ first, so a tag with an entry there needs it updated as well, or
        // later reads would return the old bytes. An acted tag without an entry is left out, so
        // that its value goes on being computed.
        if (!acted || tags_.count(e.tag)) {
            tags_[e.tag] = Bytes(e.value.begin(), e.value.end());
        }
    }
    return {{0xD9, 0x00, 0x00}, std::move(words), {}};
}

Logger10Instrument::Built Logger10Instrument::Restart(const Message& m, uint64_t nowMs) {
    if (!m.body.empty()) {
        return {{}, "request=restart", "bad restart request"};
    }
    // The start flags (item 26, tag 34): bit 5 a start of its own; with bit 6 after the start delay (item 45
    // minutes), else at the start tag 33 gave. Without bit 5, or with a start that has passed, now.
    const int64_t now = clock_.Seconds(nowMs);
    // Both start bits with 30 in item 45 (flags 60 hex) put the start 1800 seconds ahead.
    const uint8_t flags = static_cast<uint8_t>(memory_.ItemValue(26, 0).value_or(0));
    int64_t since = now;
    if (flags & 0x20) {
        if (flags & 0x40) {
            since = now + static_cast<int64_t>(memory_.ItemValue(45, 0).value_or(0)) * 60;
        } else if (start_ && *start_ > now) {
            since = *start_;
        }
    }
    // The run's state is reset as a whole: the reading count, the write position (item 13), the
    // time of the newest reading (item 21), the packed start (item 46) and the wrap bit. Leaving
    // one out would make Accrue go on from the old run's place or count. Respond has already
    // called Accrue, so readings due before the restart were stored under the old start.
    start_ = since;
    loggingSince_ = since;
    logged_ = 0;
    ++restarts_;
    memory_.StoreItem(13, 0, 0);
    memory_.StoreItem(21, 0, 0);
    memory_.StoreItemBytes(46, 0, PackedDate(CalendarDateOf(since)));
    status_ = static_cast<uint8_t>(status_ & ~0x08);
    return {{0xEF, 0x00, 0x00}, "request=restart", {}};
}

// Catches up on the readings due since the last call, as no timer runs in between. Does nothing
// until a run exists and its first interval has passed, which also covers a start still ahead.
void Logger10Instrument::Accrue(uint64_t nowMs) {
    if (!loggingSince_) {
        return;
    }
    const int64_t interval = IntervalSeconds(static_cast<uint8_t>(memory_.ItemValue(24, 0).value_or(1)),
                                             static_cast<uint8_t>(memory_.ItemValue(25, 0).value_or(2)));
    const int64_t now = clock_.Seconds(nowMs);
    if (now < *loggingSince_ + interval) {
        return;
    }
    // Reading k (from 1) falls due k intervals after the start: a slot of every enabled channel.
    const int64_t due = std::min<int64_t>((now - *loggingSince_) / interval, UINT32_MAX - 1);
    std::vector<unsigned> channels;
    for (unsigned c = 0; c < 3; ++c) {
        if (memory_.ItemValue(42, c).value_or(0)) {
            channels.push_back(c);
        }
    }
    // With no channel enabled, readings are taken for channel 0; this also keeps n above 0 for the
    // division below.
    if (channels.empty()) {
        channels.push_back(0);
    }
    const uint32_t n = static_cast<uint32_t>(channels.size());
    const uint32_t slots = std::min<uint32_t>(static_cast<uint32_t>(memory_.ItemValue(33, 0).value_or(0)),
                                              static_cast<uint32_t>(memory_.ItemValue(32, 0).value_or(0)));
    // Bit 4 of item 26 makes the slots a ring; without it logging stops when they are full.
    const bool ring = (memory_.ItemValue(26, 0).value_or(0) & 0x10) != 0;
    // Readings that fit in one pass, each taking n slots side by side. 100 slots and 3 channels
    // give 33, and the last slot stays unused.
    const uint32_t perRound = slots / n;
    if (ring && perRound > 0 && due - logged_ > 2 * int64_t{perRound}) {
        // Whole rounds of the ring bring the write position back where it was: only the last ones show.
        const int64_t rounds = (due - logged_) / perRound - 1;
        logged_ = static_cast<uint32_t>(std::min<int64_t>(logged_ + rounds * perRound, UINT32_MAX));
        status_ |= 0x08;
    }
    while (logged_ < due) {
        uint32_t position = static_cast<uint32_t>(memory_.ItemValue(13, 0).value_or(0));
        // A reading is not split across the end: if its slots do not all fit, it goes to the start
        // of the ring whole.
        if (position + n > slots) {
            if (!ring || perRound == 0) {
                // Counting the lost readings as done keeps later calls from trying them again;
                // items 13 and 21 stay at the last reading stored.
                logged_ = static_cast<uint32_t>(std::min<int64_t>(due, UINT32_MAX)); // full: logging has stopped
                break;
            }
            position = 0;
            status_ |= 0x08;
        }
        for (const unsigned c : channels) {
            memory_.StoreSlot(position++, CurrentOf(c));
        }
        // The position is held only in the memory, and the next pass reads it back from item 13,
        // so it has to be stored after every reading.
        memory_.StoreItem(13, 0, position);
        ++logged_;
        // The time is worked out from the run's start and the count, not from the clock, so it is
        // the moment the reading fell due even when it is stored much later. logged_ must already
        // be counted up here.
        memory_.StoreItemBytes(21, 0, PackedDate(CalendarDateOf(*loggingSince_ + int64_t{logged_} * interval)));
    }
}

LoggerAnswer Logger10Instrument::Respond(std::span<const uint8_t> frame, uint64_t nowMs) {
    // Comes before anything else, so that a read in this request sees the memory as it stands at
    // nowMs, and a write or restart acts on a run that is up to date.
    Accrue(nowMs);
    LoggerAnswer answer;
    answer.log.rate = rate_;
    const std::optional<Message> message = Unframe(frame);
    if (!message) {
        answer.log.fault = "not a request, unanswered";
        return answer;
    }
    const uint8_t command = message->command;
    answer.log.command = command;
    answer.log.parameters = message->body;
    // A message with bad check bytes or another address gets no reply, only a log entry. The
    // command and body are logged before these tests, so they show up there too.
    if (!message->checksHold) {
        answer.log.fault = "bad check bytes, unanswered";
        return answer;
    }
    if (message->address != scenario_.address) {
        answer.log.fault = "address " + std::to_string(message->address) + ", unanswered";
        return answer;
    }
    Built built;
    switch (command) {
    case kIdentify:
        built = Identify(*message);
        break;
    case kRead:
        built = Read(*message);
        break;
    case kWrite:
        built = Write(*message);
        break;
    case kTagRead:
        built = TagRead(*message, nowMs);
        break;
    case kTagWrite:
        built = TagWrite(*message, nowMs);
        break;
    case kRestart:
        built = Restart(*message, nowMs);
        break;
    default:
        built.unanswered = "unknown command";
        break;
    }
    answer.log.words = built.words;
    // The methods give a reason instead of an error reply: the requester hears nothing, and the
    // log tells why.
    if (!built.unanswered.empty()) {
        answer.log.fault = built.unanswered + ", unanswered";
        return answer;
    }
    // A raw reply replaces only what is sent; the command has already taken effect. It is used
    // just for requests that would be answered, so it cannot give an unknown command a reply.
    const auto raw = scenario_.rawReplies.find(command);
    answer.reply = FrameInner(scenario_.address, raw != scenario_.rawReplies.end() ? raw->second : built.inner);
    answer.log.fault = "none";
    answer.delayMs = scenario_.replyDelayMs;
    // Asked only once a reply is due, so unanswered requests use up no fault rule. Refuse and
    // Unreversed rules are passed over here and the reply goes out unchanged.
    const ReplyFaultRule* rule = faults_.Next(command);
    if (rule && rule->fault.kind != ReplyFaultKind::Refuse && rule->fault.kind != ReplyFaultKind::Unreversed) {
        answer.log.fault = DescribeReplyFault(rule->fault);
        answer.Take(rule->fault, command == kRestart ? kRestartWaitMs : kWaitMs, answer.reply.size());
    }
    return answer;
}

std::string Logger10Instrument::SavedState(uint64_t nowMs) const {
    // The identity, the wire's settings and faults, the tags, the logging run, and the memory itself as areas 3
    // and 1: what built it is in its bytes.
    Logger10Scenario saved;
    saved.memory.version = memory_.Ver();
    saved.memory.sizeCode = memory_.SizeCode();
    saved.memory.capacity = scenario_.memory.capacity;
    saved.memory.start = LoggingStart();
    saved.modelId = scenario_.modelId;
    saved.status = status_;
    saved.checkFlag = scenario_.checkFlag;
    saved.address = scenario_.address;
    saved.current = scenario_.current;
    // The count is saved only along with the run it belongs to. Accrue is not called here, so
    // readings due since the last request are not yet in the image; the start, the count and the
    // clock let Accrue add them later.
    if (loggingSince_) {
        saved.loggingSince = CalendarDateOf(*loggingSince_);
        saved.logged = logged_;
    }
    saved.tagFaults = tagFaults_;
    saved.clock = clock_.Date(nowMs);
    saved.startRate = rate_;
    saved.replyDelayMs = scenario_.replyDelayMs;
    saved.rawReplies = scenario_.rawReplies;
    saved.tags = tags_;
    saved.faults = faults_.Rules();
    const Bytes& image = memory_.Image();
    // The image is cut at kConfigSize, with the configuration as area 3 and everything after it as
    // area 1, so the two together hold every byte.
    saved.rawAreas[3] = Bytes(image.begin(), image.begin() + kConfigSize);
    saved.rawAreas[1] = Bytes(image.begin() + kConfigSize, image.end());
    return WriteLogger10Scenario(saved);
}

std::unique_ptr<SimulatedLogger> MakeLogger10(std::string_view text, uint64_t startMs, std::string& error) {
    return MakeFromScenario<Logger10Instrument>(ReadLogger10Scenario, text, startMs, error);
}

} // namespace kx::tools::logger10
