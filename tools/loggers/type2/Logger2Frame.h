#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The wire form of the type-2 logger, built from its own tables (tools/loggers/type2/README-logger2.md):
//   02 01 CMD LEN PAYLOAD XOR(PAYLOAD) [SUM]
// LEN counts the payload; XOR is the exclusive-or of the payload bytes; SUM, sent from version 2.6 on, is the
// 8-bit sum of every byte before it. A block shorter than its command and length (the version query
// `02 01 A8`) carries no payload check. Replies have the same two-byte header.
namespace kx::tools::logger2 {

constexpr uint8_t kLead = 0x02;
constexpr uint8_t kSecond = 0x01;
constexpr uint8_t kVersion = 0xA8;
constexpr uint8_t kTagWrite = 0xD0;
constexpr uint8_t kTagRead = 0xD1;
constexpr uint8_t kRangeRead = 0xE1;
constexpr uint8_t kRead = 0xE2;
constexpr uint8_t kWrite = 0xE3;
constexpr uint8_t kRead24 = 0xE8;

uint8_t Xor8(std::span<const uint8_t> bytes);
uint8_t Sum8(std::span<const uint8_t> bytes);

// A framed block: lead, second byte, command, length, payload, XOR of the payload and, with frameSum, the sum.
Bytes FrameBlock(uint8_t command, std::span<const uint8_t> payload, bool frameSum);

// Where the next request lies in the bytes heard; frameSum: requests end in the frame sum (version 2.6 on).
FrameScan ScanRequest(std::span<const uint8_t> heard, bool frameSum);

// One request cut out of the line, its checks made.
struct Request {
    uint8_t command = 0;
    Bytes payload;          // the bytes after the length byte, without the checks
    bool shortForm = false; // the command alone (02 01 A8)
    std::string problem;    // why it is not taken; empty: taken
};
// checkAlsoWhole: the XOR may also cover the command and length (the start command's other reading).
Request ParseRequest(std::span<const uint8_t> frame, bool frameSum, bool checkAlsoWhole);

// A tag entry: code, word count n, 2n data bytes (an odd run padded with 0), XOR of the bytes before it.
Bytes TagEntry(uint8_t code, std::span<const uint8_t> data);

// The 5-byte clock: second, minute, hour, day with the year within its four-year cycle in bits 6-7, month.
Bytes ClockBytes(const CalendarDate& date);
// The date the bytes name, in the four-year cycle of `nearYear`; nothing for bytes that are not a date.
std::optional<CalendarDate> DateOfClockBytes(std::span<const uint8_t> bytes, int nearYear);
uint8_t Bcd(unsigned value);

// The stored password of firmware major 2 (21 bytes, scrambled) and of later firmware (plain, counted).
Bytes ScrambledPassword(const Bytes& text);
Bytes PlainPassword(const Bytes& text);
// The text back from scrambled bytes (for tests and the saved state).
Bytes UnscrambledPassword(std::span<const uint8_t> stored);

} // namespace kx::tools::logger2
