#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The framing of the simulated type-5/9 logger, built by the simulator's own code
// (tools/loggers/type5/README-logger5.md). Every message, request or reply, is the lead byte (15 on type 5, 51 on type
// 9), its body, and the CRC-16/KERMIT of the lead byte and the body, high byte first:
//   status:    11                         reply 11 and nine bytes (tools/loggers/type5/README-logger5.md)
//   read:      22 A2 A1 A0 N-1            reply the five bytes echoed and N data bytes
//   log read:  DD A2 A1 A0 N-1            reply the five bytes echoed and N data bytes
//   write:     33 A2 A1 A0 N-1 DATA(N)    reply the five bytes echoed
// Addresses are 24 bits, high byte first; N is 1 to 256.
namespace kx::tools::logger5 {

constexpr uint8_t kLead5 = 0x15;
constexpr uint8_t kLead9 = 0x51;
constexpr uint8_t kStatus = 0x11;
constexpr uint8_t kRead = 0x22;
constexpr uint8_t kWrite = 0x33;
constexpr uint8_t kLogRead = 0xDD;
// The most bytes one read or write carries.
constexpr uint32_t kMostCount = 256;
// The echo a read, log read or write reply starts with: the command, the address and the count less one.
constexpr size_t kEchoLength = 5;

uint8_t LeadOf(uint8_t type);

// The lead byte, the body and the CRC-16/KERMIT of both, high byte first.
Bytes Frame(uint8_t lead, std::span<const uint8_t> body);
Bytes StatusRequest(uint8_t lead);
// A read (22), log read (DD) or write (33) request; count 1-256.
Bytes MemoryRequest(uint8_t lead, uint8_t command, uint32_t address, uint32_t count,
                    std::span<const uint8_t> data = {});
// The echo of a memory request: the command, the address and count less one.
Bytes Echo(uint8_t command, uint32_t address, uint32_t count);

// A request taken apart (the lead byte checked by the scanner).
struct Request {
    uint8_t command = 0;
    uint32_t address = 0;
    uint32_t count = 0; // the count byte + 1
    Bytes data;         // a write's data
    bool crcGood = false;
};
// Nothing when the bytes are no request of a known command whole: lead, body, CRC.
std::optional<Request> Unframe(std::span<const uint8_t> request);

// How long a request of the command is, lead byte and CRC included, from the bytes heard from the lead on
// (0: more bytes are needed to tell; nothing: an unknown command, a request of the lead and command only).
std::optional<size_t> RequestLength(std::span<const uint8_t> fromLead);

// Where the next request lies in the bytes heard: bytes before a lead byte are dropped; a request of a
// known command is handed out whole whether its CRC holds or not (a bad one is logged as unanswered), an
// unknown command as its lead and command bytes.
FrameScan ScanRequest(std::span<const uint8_t> heard, uint8_t lead);

} // namespace kx::tools::logger5
