#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The framing of the simulated type-13/14 logger, built by the simulator's own code.
//   read request:  86 LO HI LEN A3 SUM          (LEN 1-8; HI bit 7 set: the region-3 space)
//   write request: N LO HI LEN DATA... A3 SUM   (N = LEN + 6, the whole request's length; LEN 1-8)
//   read reply:    HEADER DATA... SUM           (HEADER = 0x80 | (0x10 + LEN + 3), no lead byte)
//   write reply:   13                           (the acknowledgement; no checksum)
// SUM is the sum of every byte before it modulo 256 (the lead byte A3 included in a request, the header in a
// reply). A request's first byte is its whole length (bit 7 set for a read), so the scanner needs no count.
namespace kx::tools::logger13 {

constexpr uint8_t kLead = 0xA3;
constexpr uint8_t kRead = 0x86;
constexpr uint8_t kAcknowledgement = 0x13;
constexpr size_t kReadRequestLength = 6;
// The most data bytes one read or write carries; the page a read wraps in, and the page a write wraps in.
constexpr uint32_t kMostData = 8;
constexpr uint32_t kReadPage = 8;
constexpr uint32_t kWritePage = 16;
// A write's first byte: its data's count plus 6 (7 for one byte, 14 for eight).
constexpr uint8_t kFirstWrite = 7;
constexpr uint8_t kLastWrite = 14;

// The sum of the bytes modulo 256.
uint8_t Sum(std::span<const uint8_t> bytes);
// The request bytes given (86 LO HI LEN, or N LO HI LEN DATA), then A3 and the sum of all before it.
Bytes Seal(std::span<const uint8_t> request);
// The read request of LEN bytes at the address (region 3: HI bit 7 set) and the write request of the data.
Bytes ReadRequest(bool region3, uint16_t address, uint8_t length);
Bytes WriteRequest(bool region3, uint16_t address, std::span<const uint8_t> data);

// The read reply's header for LEN data bytes: 0x80 | (0x10 + LEN + 3) (0x9B for 8, 0x94 for 1).
uint8_t ReplyHeader(size_t length);
// The header (with extra bits set in it), the data and the sum of both.
Bytes ReadReply(std::span<const uint8_t> data, uint8_t extraHeaderBits = 0);

// A request taken apart.
struct Request {
    bool write = false;
    bool region3 = false;  // HI bit 7
    uint8_t high = 0;      // HI without bit 7
    uint16_t address = 0;  // LO | (HI without bit 7) << 8
    uint8_t length = 0;    // LEN as sent
    Bytes data;            // a write's data
    bool leadGood = false; // A3 where it belongs
    bool sumGood = false;
};
// Nothing when the bytes are not one request by their first byte's length.
std::optional<Request> Unframe(std::span<const uint8_t> request);

// Where the next request lies in the bytes heard: a byte that starts no request (not 86, not 07-0E), or whose
// request has no A3 before its last byte, is dropped; a whole request is handed out whether its sum holds or
// not (a bad one is logged as unanswered).
FrameScan ScanRequest(std::span<const uint8_t> heard);

} // namespace kx::tools::logger13
