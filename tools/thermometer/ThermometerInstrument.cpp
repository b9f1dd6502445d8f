/*
 * Simulates the thermometer itself: requests change its state and yield reply bodies. Answer and
 * Respond both go through Handle, which checks the frame, has Execute run the command on the
 * settings, clock and three memory areas, then lays raw replies and fault rules over the result.
 * Respond frames the reply and leaves idle check and rate switch to its caller; Answer does both
 * itself and returns the body unframed. The constructor builds the areas from a scenario, and
 * SaveState turns them back into one.
 */
#include "tools/thermometer/ThermometerInstrument.h"

#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace kx::tools {

namespace {

// The reply-wait item each command's request carries: an index into the library's list of waits.
uint8_t WaitItemOf(uint8_t command) {
    // No command has item 0, so Handle takes 0 to mean an unknown command. A command added to
    // Execute needs an entry here as well, or it is never reached.
    switch (command) {
    case 0xA0:
        return 23;
    case 0xA2:
        return 13;
    case 0xA4:
        return 18;
    case 0xA6:
        return 7;
    case 0xA8:
        return 21;
    case 0xB0:
        return 4;
    case 0xB4:
        return 8;
    case 0xB6:
        return 22;
    case 0xB8:
        return 2;
    case 0xBA:
        return 1;
    case 0xBC:
        return 3;
    case 0xC0:
        return 19;
    case 0xC2:
        return 14;
    case 0xC4:
        return 15;
    case 0xD0:
        return 10;
    case 0xD2:
        return 12;
    case 0xD4:
        return 11;
    case 0xD6:
        return 9;
    case 0xE2:
        return 16;
    case 0xE4:
        return 17;
    default:
        return 0;
    }
}

// Packs the last two decimal digits, one per half byte: 47 becomes 0x47, and 123 becomes 0x23
// because the hundreds are dropped.
uint8_t Bcd(int value) {
    return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

// The reverse of Bcd for one byte: 0x59 gives 59, while 0x5A gives nothing because its low half is
// not a decimal digit.
std::optional<int> FromBcd(uint8_t byte) {
    if ((byte >> 4) > 9 || (byte & 0x0F) > 9) {
        return std::nullopt;
    }
    return (byte >> 4) * 10 + (byte & 0x0F);
}

Bytes Body(uint8_t code, std::span<const uint8_t> payload) {
    Bytes body{code, 0, 0};
    platform::StoreLE16(&body[1], static_cast<uint16_t>(std::min<size_t>(payload.size(), 0xFFFF)));
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
}

// The memory parameters of 0xD2, 0xD4, 0xE2 and 0xE4: area (or a), a byte, u32 address, u16 count.
struct MemoryParameters {
    uint8_t area;
    uint32_t address;
    uint16_t count;
};

// Reads up to byte 7 without a check, so callers must first make sure that the payload has at
// least 8 bytes. Byte 1 is not used.
MemoryParameters ReadParameters(const Bytes& payload) {
    return {payload[0], platform::LoadLE32(&payload[2]), platform::LoadLE16(&payload[6])};
}

// Brings the content to exactly the given size: shorter content is filled with 0xFF, the erased
// value, and longer content is cut.
Bytes Padded(Bytes content, size_t size) {
    content.resize(size, 0xFF);
    return content;
}

// The bytes of an area as a raw scenario value: trailing erased bytes are left to the padding.
Bytes Trimmed(const Bytes& area) {
    Bytes bytes = area;
    while (!bytes.empty() && bytes.back() == 0xFF) {
        bytes.pop_back();
    }
    return bytes;
}

} // namespace

// What Execute reports back to Handle. With answer false the request stays silent and why goes to
// the log; otherwise payload becomes the reply unless a refusal rule or a raw reply replaces it.
struct ThermometerInstrument::Outcome {
    Bytes payload;
    bool answer = true;
    std::optional<uint32_t> switchRate;
    std::string why; // a refusal's reason, or why the request went unanswered

    void Accept() { payload = {0}; }
    void Refuse(std::string reason) {
        payload = {1};
        why = "refused: " + std::move(reason);
    }
};

// The commands whose reply is a lone status byte. Handle applies a Refuse fault to these only,
// since the other replies have no place for a refusal code.
bool ThermometerHasOneByteReply(uint8_t command) {
    switch (command) {
    case 0xA4:
    case 0xA8:
    case 0xB6:
    case 0xBA:
    case 0xBC:
    case 0xC0:
    case 0xD0:
    case 0xD2:
    case 0xD6:
    case 0xE4:
        return true;
    default:
        return false;
    }
}

// The highest set bit decides and lower ones are ignored: 0x0A has bits 3 and 1 set and gives
// 9600. Code 0 gives 0, meaning no rate.
uint32_t ThermometerRateOfCode(uint8_t code) {
    static constexpr uint32_t kRates[8] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (int bit = 7; bit >= 0; --bit) {
        if ((code >> bit & 1) != 0) {
            return kRates[bit];
        }
    }
    return 0;
}

ThermometerInstrument::ThermometerInstrument(const ThermometerScenario& scenario, uint64_t nowMs)
    : scenario_(scenario), rate_(scenario.startRate), lastRequestMs_(nowMs), clock_(scenario.clock, nowMs),
      readingCount_(scenario.readingCount.value_or(static_cast<uint32_t>(scenario.readings.size()))),
      faults_(scenario.faults) {
    // The same layout that command 0xA4 writes and 0xA2 returns: the top bit of byte 0 is the
    // Fahrenheit flag, byte 6 is the text length, and the text follows.
    settings_ = {static_cast<uint8_t>((scenario.flags & 0x7F) | (scenario.fahrenheit ? 0x80 : 0)),
                 scenario.flags2,
                 scenario.timing[0],
                 scenario.timing[1],
                 scenario.timing[2],
                 0,
                 static_cast<uint8_t>(scenario.text.size())};
    settings_.insert(settings_.end(), scenario.text.begin(), scenario.text.end());

    // Raw bytes from the scenario take the place of the area built from its fields.
    const auto content = [&](uint8_t area, Bytes built) {
        const auto raw = scenario.rawAreas.find(area);
        return raw != scenario.rawAreas.end() ? raw->second : std::move(built);
    };
    areas_[1] = content(1, BuildDatabaseArea(scenario));
    areas_[2] = content(2, BuildReadingsArea(scenario));
    areas_[3] = content(3, BuildPasswordArea(scenario));
    const uint32_t size1 = scenario.areaSizes[1].value_or(static_cast<uint32_t>(areas_[1].size()));
    const uint32_t size3 = scenario.areaSizes[3].value_or(static_cast<uint32_t>(areas_[3].size()));
    const uint64_t used = uint64_t{size1} + size3;
    // Without a given size, the readings area gets what the other two leave of the capacity: 1000
    // with areas of 100 and 50 leaves 850. The comparison keeps the subtraction from wrapping when
    // they already fill it.
    const uint32_t size2 =
        scenario.areaSizes[2].value_or(scenario.capacity > used ? static_cast<uint32_t>(scenario.capacity - used) : 0);
    areas_[1] = Padded(std::move(areas_[1]), size1);
    areas_[2] = Padded(std::move(areas_[2]), size2);
    areas_[3] = Padded(std::move(areas_[3]), size3);
}

// Used to time faults. A close (0xD6, item 9) with no wait given and a database area of 1234 bytes
// comes to 400 + 400 + 170 = 970 ms.
uint32_t ThermometerInstrument::WaitMs(uint8_t command) const {
    const uint8_t item = WaitItemOf(command);
    const auto given = scenario_.waitItems.find(item);
    uint32_t wait = given != scenario_.waitItems.end() ? given->second : item == 9 ? 400 : 350;
    if (command == 0xD6) {
        // The library waits longer for a close, by the size of the database area.
        wait += 400 + static_cast<uint32_t>(0.138 * AreaSize(1));
    }
    return wait;
}

// Falls back to the start rate once the quiet time reaches the limit; a limit of 0 turns this off.
// It must run before Handle, which renews lastRequestMs_ and so would hide the pause.
void ThermometerInstrument::CheckIdle(uint64_t nowMs) {
    if (scenario_.speedFallbackMs != 0 && rate_ != scenario_.startRate &&
        nowMs - lastRequestMs_ >= scenario_.speedFallbackMs) {
        rate_ = scenario_.startRate;
    }
}

Bytes ThermometerInstrument::IdentityPayload() const {
    // The block starts zeroed, so offsets not written below go out as 0.
    Bytes payload(64, 0);
    payload[0] = Bcd(scenario_.firmwareMinor);
    payload[1] = Bcd(scenario_.firmwareMajor);
    std::copy(scenario_.serial.begin(), scenario_.serial.end(), payload.begin() + 2);
    payload[6] = scenario_.variantB;
    payload[7] = scenario_.variantA;
    payload[8] = scenario_.protocol;
    platform::StoreLE16(&payload[10], scenario_.linkWord);
    platform::StoreLE32(&payload[12], scenario_.capacity);
    platform::StoreLE32(&payload[16], readingCount_);
    platform::StoreLE16(&payload[24], static_cast<uint16_t>(scenario_.battery));
    payload[28] = scenario_.item29;
    payload[30] = scenario_.item2;
    platform::StoreLE16(&payload[34], scenario_.modelId);
    return payload;
}

Bytes ThermometerInstrument::ClockPayload(uint64_t nowMs) const {
    const ThermometerDate date = ThermometerDateOf(ClockSeconds(nowMs));
    // The year travels as a multiple of four plus a remainder: 2023 gives remainder 3 and base
    // 2020, sent as 3, 0x20, 0x20. Command 0xB6 reads the same layout back.
    const int leap = date.year % 4;
    const int base = date.year - leap;
    return {Bcd(date.second),
            Bcd(date.minute),
            Bcd(date.hour),
            0,
            Bcd(date.day),
            Bcd(date.month),
            static_cast<uint8_t>(leap),
            Bcd(base % 100),
            Bcd(base / 100),
            0,
            0,
            0};
}

// The checks run from frame to checksum, command and link word, and each failure returns with an
// empty body, which callers take as no answer. The log is filled along the way, so unanswered
// requests are recorded too.
ThermometerAnswer ThermometerInstrument::Handle(std::span<const uint8_t> request, uint64_t nowMs) {
    ThermometerAnswer answer;
    ThermometerLogEntry& log = answer.log;
    log.timeMs = nowMs;
    // Taken before the command runs, so a speed change is logged at the rate it was asked for.
    log.rate = rate_;
    const std::optional<ThermometerFrame> frame = ParseThermometerFrame(request);
    if (!frame) {
        log.fault = "not a frame, unanswered";
        return answer;
    }
    // Set before the checksum test, so even a damaged frame counts as activity and puts off the
    // rate fallback.
    lastRequestMs_ = nowMs;
    log.command = frame->code;
    log.linkWord = frame->linkWord;
    const bool memoryWrite = frame->code == 0xD2 || frame->code == 0xE4;
    // A memory write is logged by its 8 parameter bytes only, without the data that follows.
    log.parameters = memoryWrite && frame->payload.size() > 8
                         ? Bytes(frame->payload.begin(), frame->payload.begin() + 8)
                         : frame->payload;
    if (!frame->checksumGood) {
        log.fault = "bad checksum, unanswered";
        return answer;
    }
    if (WaitItemOf(frame->code) == 0) {
        log.fault = "unknown command, unanswered";
        return answer;
    }
    // An identity request may carry link word 0, since a host learns the current word only from
    // the identity reply.
    const bool linkWordGood = !scenario_.checkLinkWord || frame->linkWord == scenario_.linkWord ||
                              (frame->code == 0xA0 && frame->linkWord == 0);
    if (!linkWordGood) {
        log.fault = "wrong link word, unanswered";
        return answer;
    }

    // Looked up only after all checks, so a request dropped above does not reach the fault rules.
    const ReplyFaultRule* rule = faults_.Next(frame->code);
    const bool refused =
        rule && rule->fault.kind == ThermometerFaultKind::Refuse && ThermometerHasOneByteReply(frame->code);
    Outcome outcome;
    Execute(frame->code, frame->payload, nowMs, refused, outcome);
    if (!outcome.answer) {
        log.fault = outcome.why + ", unanswered";
        return answer;
    }
    // Execute changed nothing for a refused command; its placeholder status gives way to the code
    // the rule names.
    if (refused) {
        outcome.payload = {rule->fault.refusal};
        outcome.switchRate.reset();
        outcome.why.clear();
    }
    const uint8_t replyCode = static_cast<uint8_t>(frame->code + 1);
    // A raw reply is keyed by reply code, so 0xA3 replaces the answer to 0xA2. It wins even over a
    // refusal, and the command's effects on the state stand.
    const auto raw = scenario_.rawReplies.find(replyCode);
    answer.body = Body(replyCode, raw != scenario_.rawReplies.end() ? raw->second : outcome.payload);
    answer.switchRate = outcome.switchRate;
    answer.delayMs = scenario_.replyDelayMs;
    log.fault = outcome.why.empty() ? "none" : outcome.why;

    // A Refuse rule on a command without a one-byte reply is passed over here, so the normal
    // answer goes out and is logged as such.
    if (rule && (rule->fault.kind != ThermometerFaultKind::Refuse || refused)) {
        log.fault = DescribeReplyFault(rule->fault);
        // The framed reply is the body with the lead byte, the link word and the CRC around it.
        answer.Take(rule->fault, WaitMs(frame->code), answer.body.size() + 5);
    }
    return answer;
}

// The entry for a plain LinkPeer. It does the idle check first and applies a rate change at once,
// as there is no later call to do either.
std::optional<Response> ThermometerInstrument::Answer(std::span<const uint8_t> request) {
    const uint64_t now = platform::SystemClock().NowMilliseconds();
    CheckIdle(now);
    ThermometerAnswer answer = Handle(request, now);
    // Body yields at least three bytes, code and L, so an empty body can only mean that Handle
    // chose not to answer.
    if (answer.body.empty()) {
        return std::nullopt;
    }
    if (answer.switchRate) {
        rate_ = *answer.switchRate;
    }
    Response response{std::move(answer.body), answer.delayMs, answer.lineFault};
    if (answer.hangUpAfter) {
        // A plain LinkPeer can only hang up instead of answering.
        response.fault = Fault::HangUp();
    }
    return response;
}

// Unlike ThermometerFraming, this hands out frames with a bad CRC as well, so that Handle can log
// them as unanswered.
FrameScan ThermometerInstrument::Scan(std::span<const uint8_t> heard) const {
    const ThermometerScan scan = ScanThermometerFrames(heard);
    return {scan.skip, scan.length};
}

LoggerAnswer ThermometerInstrument::Respond(std::span<const uint8_t> request, uint64_t nowMs) {
    ThermometerAnswer answer = Handle(request, nowMs);
    LoggerAnswer out;
    static_cast<ReplyDelivery&>(out) = answer;
    if (!answer.body.empty()) {
        // The frame repeats the link word of the request. After an identity request that moved the
        // word on, the new one is therefore found only in the payload.
        out.reply = ThermometerFraming().BuildReply(request, answer.body);
    }
    RequestLogEntry& log = out.log;
    log.command = answer.log.command;
    char words[16];
    std::snprintf(words, sizeof words, "link=%04X", answer.log.linkWord);
    log.words = words;
    log.parameters = std::move(answer.log.parameters);
    log.rate = answer.log.rate;
    log.fault = std::move(answer.log.fault);
    return out;
}

std::string ThermometerInstrument::SavedState(uint64_t nowMs) const {
    return WriteThermometerScenario(SaveState(nowMs));
}

void ThermometerInstrument::Execute(uint8_t command, const Bytes& payload, uint64_t nowMs, bool refused,
                                    Outcome& outcome) {
    // Returns before any state is touched, so a refused write, resize or close leaves the
    // instrument as it was.
    if (refused) {
        outcome.payload = {1};
        return;
    }
    switch (command) {
    case 0xA0:
        // An instrument that hands out a new link word with every identity answer after the first; the
        // requests after it must carry the new one.
        if (identityAnswered_) {
            // With word 0x0100 and step 1 the first identity answer says 0x0100, the second
            // 0x0101. The sum wraps at 16 bits, and a step of 0 keeps the word fixed.
            scenario_.linkWord = static_cast<uint16_t>(scenario_.linkWord + scenario_.linkWordStep);
        }
        identityAnswered_ = true;
        outcome.payload = IdentityPayload();
        break;
    case 0xA2:
        outcome.payload = settings_;
        break;
    case 0xA4:
        // 00 00 A B C 00 n text, with flags in bytes 0 and 1: kept whole as the new settings block.
        if (payload.size() < 7 || payload[6] > 64 || payload.size() != 7u + payload[6]) {
            outcome.Refuse("settings block of a wrong length");
        } else {
            settings_ = payload;
            outcome.Accept();
        }
        break;
    case 0xA6:
        outcome.payload = Bytes(12, 0);
        break;
    case 0xA8:
    case 0xBC:
        if (payload.size() == 12) {
            outcome.Accept();
        } else {
            outcome.Refuse("parameters of a wrong length");
        }
        break;
    case 0xB0:
        outcome.payload = Bytes(10, 0);
        // The first two limits go out in swapped order; the other two keep theirs.
        outcome.payload[0] = scenario_.nameLimits[1];
        outcome.payload[1] = scenario_.nameLimits[0];
        outcome.payload[2] = scenario_.nameLimits[2];
        outcome.payload[3] = scenario_.nameLimits[3];
        break;
    case 0xB4:
        outcome.payload = ClockPayload(nowMs);
        break;
    case 0xB6: {
        std::optional<int> fields[7];
        // Offsets of second, minute, hour, day, month, year within the century, and century. Byte
        // 6 is the plain 0 to 3 remainder of the year, not BCD, and byte 3 is not looked at.
        const size_t places[7] = {0, 1, 2, 4, 5, 7, 8};
        bool digits = payload.size() == 12 && payload[6] < 4;
        for (size_t i = 0; digits && i < 7; ++i) {
            fields[i] = FromBcd(payload[places[i]]);
            digits = fields[i].has_value();
        }
        ThermometerDate date;
        if (digits) {
            date = {
                *fields[6] * 100 + *fields[5] + payload[6], *fields[4], *fields[3], *fields[2], *fields[1], *fields[0]};
        }
        // The fields are read only when all digits were good; the date itself is tested next, so
        // that a value such as month 13 never reaches the clock.
        if (!digits || !IsValidThermometerDate(date)) {
            outcome.Refuse("not a clock");
        } else {
            clock_.Set(ThermometerSeconds(date), nowMs);
            outcome.Accept();
        }
        break;
    }
    case 0xB8:
        outcome.payload = Bytes(12, 0);
        outcome.payload[0] = scenario_.speedMask;
        platform::StoreLE16(&outcome.payload[4], scenario_.transferSize);
        break;
    case 0xBA: {
        // The highest bit of the code is the rate; the instrument takes 9600 and the rates its mask offers.
        const uint8_t code = payload.empty() ? 0 : payload[0];
        // Isolates the highest set bit: 0x0A has four leading zeros, so 1 << 3 gives 0x08 to test
        // against the mask. Code 0 is kept apart because it would make the shift count negative.
        const uint8_t rateBit = code == 0 ? 0 : static_cast<uint8_t>(1u << (7 - std::countl_zero(code)));
        const uint32_t rate = ThermometerRateOfCode(code);
        if (rate == 0) {
            outcome.Refuse("no speed code");
        } else if (rate != 9600 && (scenario_.speedMask & rateBit) == 0) {
            outcome.Refuse("speed not offered");
        } else {
            outcome.Accept();
            // Only noted here. The rate changes in Answer or through SetRate, which lets the peer
            // send this reply at the old rate.
            outcome.switchRate = rate;
        }
        break;
    }
    case 0xC0:
        if (SetAreaSizes(payload)) {
            outcome.Accept();
        } else {
            outcome.Refuse("area sizes");
        }
        break;
    case 0xC2:
        // Six bytes per area: id, a zero byte and the 32-bit size, 18 in all. SetAreaSizes reads
        // entries of the same shape.
        for (uint8_t area = 1; area <= 3; ++area) {
            const size_t at = outcome.payload.size();
            outcome.payload.resize(at + 6, 0);
            outcome.payload[at] = area;
            platform::StoreLE32(&outcome.payload[at + 2], AreaSize(area));
        }
        break;
    case 0xC4:
        outcome.payload = Bytes(2, 0);
        break;
    case 0xD0:
        if (payload.empty()) {
            outcome.Refuse("no area listed");
        } else {
            // Ids outside 1 to 3 are ignored and the command still succeeds.
            for (uint8_t id : payload) {
                if (id >= 1 && id <= 3) {
                    openAreas_.insert(id);
                }
            }
            outcome.Accept();
        }
        break;
    case 0xD6:
        if (CloseAreas(payload)) {
            outcome.Accept();
        } else {
            outcome.Refuse("area not open for an update");
        }
        break;
    case 0xD2:
    case 0xE4: {
        // The short-payload test comes first because the count sits in bytes 6 and 7. A count of
        // 16 needs exactly 24 bytes.
        if (payload.size() < 8 || payload.size() != 8u + platform::LoadLE16(&payload[6])) {
            outcome.Refuse("memory write of a wrong length");
            break;
        }
        const MemoryParameters memory = ReadParameters(payload);
        if (scenario_.strictUpdates && !openAreas_.contains(memory.area)) {
            outcome.Refuse("area not open for an update");
        } else if (!WriteMemory(memory.area, memory.address, std::span<const uint8_t>(payload).subspan(8))) {
            outcome.Refuse("write past the area's end");
        } else {
            outcome.Accept();
        }
        break;
    }
    case 0xD4:
    case 0xE2: {
        // The reply to a read has no status byte to refuse with, so a malformed one is left
        // unanswered.
        if (payload.size() != 8) {
            outcome.answer = false;
            outcome.why = "memory read of a wrong length";
            break;
        }
        const MemoryParameters memory = ReadParameters(payload);
        // The reply repeats the 8 parameter bytes before the data. The repeated count is the one
        // asked for, even when the area ends sooner and fewer bytes follow.
        outcome.payload = payload;
        const Bytes data = ReadMemory(memory.area, memory.address, memory.count);
        outcome.payload.insert(outcome.payload.end(), data.begin(), data.end());
        break;
    }
    default:
        outcome.answer = false;
        outcome.why = "unknown command";
        break;
    }
}

// Writes everything or nothing. The end is computed in 64 bits, since address 0xFFFFFFFF plus 2
// would wrap to 1 in 32 bits and pass the test.
bool ThermometerInstrument::WriteMemory(uint8_t area, uint32_t address, std::span<const uint8_t> data) {
    if (area < 1 || area > 3 || uint64_t{address} + data.size() > areas_[area].size()) {
        return false;
    }
    std::copy(data.begin(), data.end(), areas_[area].begin() + address);
    return true;
}

Bytes ThermometerInstrument::ReadMemory(uint8_t area, uint32_t address, uint32_t count) const {
    if (area < 1 || area > 3) {
        return {};
    }
    const Bytes& bytes = areas_[area];
    // Both ends are clamped to the area: in one of 100 bytes, address 90 with count 20 gives 10
    // bytes, and address 200 gives none.
    const size_t begin = std::min<size_t>(address, bytes.size());
    const size_t end = std::min<size_t>(uint64_t{address} + count, bytes.size());
    return Bytes(bytes.begin() + static_cast<ptrdiff_t>(begin), bytes.begin() + static_cast<ptrdiff_t>(end));
}

// Tests the whole request before resizing anything, so a refusal leaves all areas untouched. Areas
// not listed keep their size, and for an id listed twice the last entry counts.
bool ThermometerInstrument::SetAreaSizes(const Bytes& payload) {
    if (payload.empty() || payload.size() % 6 != 0) {
        return false;
    }
    std::array<uint32_t, 4> sizes{0, AreaSize(1), AreaSize(2), AreaSize(3)};
    for (size_t at = 0; at < payload.size(); at += 6) {
        const uint8_t id = payload[at];
        if (id < 1 || id > 3) {
            return false;
        }
        sizes[id] = platform::LoadLE32(&payload[at + 2]);
    }
    // Summed in 64 bits, so that large 32-bit sizes cannot wrap to a total below the capacity.
    if (uint64_t{sizes[1]} + sizes[2] + sizes[3] > scenario_.capacity) {
        return false;
    }
    for (uint8_t area = 1; area <= 3; ++area) {
        // Under strict updates only areas whose size really changes must be open; repeating the
        // current size is accepted for a closed one.
        if (scenario_.strictUpdates && sizes[area] != AreaSize(area) && !openAreas_.contains(area)) {
            return false;
        }
    }
    for (uint8_t area = 1; area <= 3; ++area) {
        ResizeArea(area, sizes[area]);
    }
    return true;
}

// Growth is filled with 0xFF. A smaller readings area also lowers the count to the whole records
// that fit: 100 bytes with records of 16 hold 6.
void ThermometerInstrument::ResizeArea(uint8_t area, uint32_t size) {
    areas_[area].resize(size, 0xFF);
    if (area == 2) {
        readingCount_ = std::min<uint32_t>(readingCount_, size / static_cast<uint32_t>(scenario_.ReadingSize()));
    }
}

bool ThermometerInstrument::CloseAreas(const Bytes& ids) {
    if (ids.empty()) {
        return false;
    }
    // Tested for all ids before any is closed, so a refused close changes nothing. Without strict
    // updates, areas that were never opened may be closed too.
    if (scenario_.strictUpdates) {
        for (uint8_t id : ids) {
            if (id >= 1 && id <= 3 && !openAreas_.contains(id)) {
                return false;
            }
        }
    }
    for (uint8_t id : ids) {
        openAreas_.erase(id);
        // Closing the readings area erases it, including anything written to it since it was
        // opened.
        if (id == 2) {
            ClearReadings();
        }
        // The new serial takes effect once, at the first close of the database area, and is then
        // used up.
        if (id == 1 && scenario_.serialAfterUpdate) {
            scenario_.serial = *scenario_.serialAfterUpdate;
            scenario_.serialAfterUpdate.reset();
        }
    }
    return true;
}

// The area keeps its size; only its content returns to the erased value.
void ThermometerInstrument::ClearReadings() {
    readingCount_ = 0;
    std::fill(areas_[2].begin(), areas_[2].end(), uint8_t{0xFF});
}

ThermometerScenario ThermometerInstrument::SaveState(uint64_t nowMs) const {
    ThermometerScenario saved = scenario_;
    saved.faults = faults_.Rules();
    saved.clock = ThermometerDateOf(ClockSeconds(nowMs));
    saved.startRate = rate_;
    // The raw areas of the start may be out of date after writes. They are dropped here and set
    // again below only where needed.
    saved.rawAreas.clear();

    // Settings: the fields of a well-formed block, else the block itself as the raw reply.
    const bool wellFormed = settings_.size() >= 7 && settings_[5] == 0 && settings_.size() == 7u + settings_[6];
    // Byte 5 must be 0 because no scenario field holds it; any other value would be lost in the
    // fields.
    if (wellFormed) {
        saved.flags = settings_[0] & 0x7F;
        saved.fahrenheit = (settings_[0] & 0x80) != 0;
        saved.flags2 = settings_[1];
        saved.timing = {settings_[2], settings_[3], settings_[4]};
        saved.text.assign(settings_.begin() + 7, settings_.end());
    } else if (!saved.rawReplies.contains(0xA3)) {
        // Reached only without a raw 0xA3 reply in the scenario, since that one already fixes what
        // the host reads and is kept.
        saved.rawReplies[0xA3] = settings_;
    }

    for (uint8_t area = 1; area <= 3; ++area) {
        saved.areaSizes[area] = AreaSize(area);
    }
    // Each area is read back into the scenario's terms; where building those terms does not give the
    // area's bytes again, the area is saved raw.
    const bool second = scenario_.SecondGeneration();
    if (!ReadDatabaseArea(areas_[1], second, saved)) {
        // Drops whatever a failed read left behind; the comparison at the end then decides whether
        // the raw bytes are needed.
        saved.entries.clear();
        saved.users.clear();
    }
    // Must follow the database read, because the passwords and flags go onto the users in
    // saved.users.
    if (!ReadPasswordArea(areas_[3], saved.users)) {
        for (ThermometerUser& user : saved.users) {
            user.password.clear();
            user.flags = 0;
        }
    }
    saved.readings.clear();
    const size_t recordSize = scenario_.ReadingSize();
    // Stops at the count or at the last record that lies wholly inside the area, whichever comes
    // first.
    for (size_t i = 0; i < readingCount_ && (i + 1) * recordSize <= areas_[2].size(); ++i) {
        saved.readings.push_back(
            ReadReading(std::span<const uint8_t>(areas_[2]).subspan(i * recordSize, recordSize), second));
    }
    saved.readingCount.reset();
    // The constructor takes the number of readings as the count by default, so it is saved only
    // when the two differ.
    if (saved.readings.size() != readingCount_) {
        saved.readingCount = readingCount_;
    }
    const Bytes built[4] = {{}, BuildDatabaseArea(saved), BuildReadingsArea(saved), BuildPasswordArea(saved)};
    for (uint8_t area = 1; area <= 3; ++area) {
        // The constructor pads and cuts in the same way, so equal bytes here mean that a restart
        // rebuilds the same area. Trimming loses nothing either, as the padding puts the trailing
        // 0xFF bytes back.
        if (Padded(built[area], areas_[area].size()) != areas_[area]) {
            saved.rawAreas[area] = Trimmed(areas_[area]);
        }
    }
    return saved;
}

} // namespace kx::tools
