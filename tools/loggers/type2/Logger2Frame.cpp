/*
 * Builds and takes apart the byte frames, tag entries, clock fields and password blocks of a
 * logger link. Received bytes go through ScanRequest, which finds where a request starts and how
 * long it is, and the cut-out frame then goes to ParseRequest, which makes the checks. Both need
 * the same frameSum setting, or the expected length is off by one. No state is kept between calls.
 */
#include "tools/loggers/type2/Logger2Frame.h"

namespace kx::tools::logger2 {

// Zero for no bytes, so an empty payload has the check byte 00.
uint8_t Xor8(std::span<const uint8_t> bytes) {
    uint8_t value = 0;
    for (const uint8_t byte : bytes) {
        value ^= byte;
    }
    return value;
}

uint8_t Sum8(std::span<const uint8_t> bytes) {
    unsigned value = 0;
    for (const uint8_t byte : bytes) {
        value += byte;
    }
    return static_cast<uint8_t>(value);
}

Bytes FrameBlock(uint8_t command, std::span<const uint8_t> payload, bool frameSum) {
    Bytes frame{kLead, kSecond, command, static_cast<uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The XOR goes in before the sum, which covers it: command A8 with no payload gives 02 01 A8
    // 00 00, then AB. The length byte can count at most 255 payload bytes.
    frame.push_back(Xor8(payload));
    if (frameSum) {
        frame.push_back(Sum8(frame));
    }
    return frame;
}

FrameScan ScanRequest(std::span<const uint8_t> heard, bool frameSum) {
    size_t start = 0;
    while (start < heard.size() && heard[start] != kLead) {
        ++start;
    }
    if (start == heard.size()) {
        return {start, 0};
    }
    const std::span<const uint8_t> rest = heard.subspan(start);
    if (rest.size() >= 2 && rest[1] != kSecond) {
        // Only the lead is passed over, since the byte after it may itself be a lead: in 02 02 01
        // A8 the frame starts at the second 02.
        return {start + 1, 0};
    }
    if (rest.size() < 3) {
        return {start, 0};
    }
    if (rest[2] == kVersion) {
        // The query is the command alone, perhaps with its frame sum; the start command has a length.
        if (rest.size() == 3) {
            return {start, 3};
        }
        if (rest[3] == Sum8(rest.first(3))) {
            return {start, 4};
        }
        // A fourth byte other than 3 belongs to whatever follows, so the query ends after three
        // bytes; with 3 it is a length and the general rule below applies.
        if (rest[3] != 3) {
            return {start, 3};
        }
    }
    if (rest.size() < 4) {
        return {start, 0};
    }
    // Header, payload, XOR and optional sum: a length byte of 3 makes 8 bytes, or 9 with the sum.
    const size_t length = 4 + rest[3] + 1 + (frameSum ? 1 : 0);
    if (rest.size() < length) {
        return {start, 0};
    }
    return {start, length};
}

Request ParseRequest(std::span<const uint8_t> frame, bool frameSum, bool checkAlsoWhole) {
    Request request;
    if (frame.size() < 3 || frame[0] != kLead || frame[1] != kSecond) {
        request.problem = "not a frame";
        return request;
    }
    request.command = frame[2];
    // A fourth byte is not compared here; ScanRequest includes it only when it equals the sum of
    // the first three.
    if (frame.size() <= 4 && request.command == kVersion) {
        request.shortForm = true;
        return request;
    }
    const size_t sum = frameSum ? 1 : 0;
    if (frame.size() < 5 + sum || frame[3] + 5u + sum != frame.size()) {
        request.problem = "bad length";
        return request;
    }
    const std::span<const uint8_t> payload = frame.subspan(4, frame[3]);
    request.payload.assign(payload.begin(), payload.end());
    const uint8_t check = frame[4 + payload.size()];
    // The wider XOR starts at the command, leaving out the two header bytes. Command and payload
    // stay filled in when a check fails, so problem must be read first.
    if (check != Xor8(payload) && !(checkAlsoWhole && check == Xor8(frame.subspan(2, payload.size() + 2)))) {
        request.problem = "bad payload checksum";
    } else if (frameSum && frame.back() != Sum8(frame.first(frame.size() - 1))) {
        request.problem = "bad frame checksum";
    }
    return request;
}

Bytes TagEntry(uint8_t code, std::span<const uint8_t> data) {
    // Rounds up to whole words: 3 data bytes make 2 words, one padding zero and a 7-byte entry.
    const size_t words = (data.size() + 1) / 2;
    Bytes entry{code, static_cast<uint8_t>(words)};
    entry.insert(entry.end(), data.begin(), data.end());
    entry.resize(2 + 2 * words, 0);
    entry.push_back(Xor8(entry));
    return entry;
}

uint8_t Bcd(unsigned value) {
    return static_cast<uint8_t>(((value / 10) % 10) << 4 | (value % 10));
}

// Gives -1 when either digit is above 9, which DateOfClockBytes relies on to refuse bad bytes.
static int FromBcd(uint8_t byte) {
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

// The day needs only six bits (at most 31 hex), leaving the top two for the year: day 15 of 2023
// gives C0 | 15 = D5.
Bytes ClockBytes(const CalendarDate& date) {
    return {Bcd(date.second), Bcd(date.minute), Bcd(date.hour),
            static_cast<uint8_t>((date.year % 4) << 6 | Bcd(date.day)), Bcd(date.month)};
}

std::optional<CalendarDate> DateOfClockBytes(std::span<const uint8_t> bytes, int nearYear) {
    if (bytes.size() < 5) {
        return std::nullopt;
    }
    CalendarDate date;
    date.second = FromBcd(bytes[0]);
    date.minute = FromBcd(bytes[1]);
    date.hour = FromBcd(bytes[2]);
    date.day = FromBcd(bytes[3] & 0x3F);
    date.month = FromBcd(bytes[4] & 0x1F);
    // With nearYear 2025 the cycle starts at 2024, so year bits 3 mean 2027, not 2023.
    date.year = nearYear - nearYear % 4 + (bytes[3] >> 6);
    if (!IsValidCalendarDate(date) || date.second < 0 || date.minute < 0 || date.hour < 0) {
        return std::nullopt;
    }
    return date;
}

static uint8_t RotateRight3(uint8_t byte) {
    return static_cast<uint8_t>(byte >> 3 | byte << 5);
}

static uint8_t RotateLeft3(uint8_t byte) {
    return static_cast<uint8_t>(byte << 3 | byte >> 5);
}

// Firmware 2 keeps the password scrambled: byte 0 starts as 73, each text byte rotated right by three bits
// and mixed with its position and the scrambled byte before it; byte 0 then holds the length 20.
Bytes ScrambledPassword(const Bytes& text) {
    Bytes work(21, ' ');
    work[0] = 73;
    for (size_t i = 0; i < text.size() && i < 20; ++i) {
        work[i + 1] = text[i];
    }
    for (unsigned i = 1; i <= 20; ++i) {
        // Runs upward because each step needs the previous byte already scrambled. For a first
        // byte 41, the rotation gives 28, 111 + 73 + 73 leaves 01 in the low byte, and 29 is
        // stored.
        work[i] = static_cast<uint8_t>((i * 111 + work[i - 1] + 73) ^ RotateRight3(work[i]));
    }
    work[0] = 20;
    return work;
}

Bytes UnscrambledPassword(std::span<const uint8_t> stored) {
    Bytes text;
    if (stored.size() < 21) {
        return text;
    }
    Bytes work(stored.begin(), stored.begin() + 21);
    // The stored length 20 replaced the starting value, which the first text byte needs again.
    work[0] = 73;
    for (unsigned i = 20; i >= 1; --i) {
        text.insert(text.begin(), RotateLeft3(static_cast<uint8_t>(work[i] ^ (work[i - 1] + 111 * i + 73))));
    }
    // Padding and spaces typed at the end look alike, so both are dropped.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

Bytes PlainPassword(const Bytes& text) {
    Bytes work(21, ' ');
    // The count is 20 whatever the text's length; shorter text is padded with spaces and longer
    // text cut.
    work[0] = 20;
    for (size_t i = 0; i < text.size() && i < 20; ++i) {
        work[i + 1] = text[i];
    }
    return work;
}

} // namespace kx::tools::logger2
