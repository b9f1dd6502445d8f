#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The 0x82 framing of the simulated type-10 logger, built by the simulator's own code. Every message, both
// ways, is
//   82 AD CMD NH NL BODY C0 C1
// 82 the lead byte, AD the address byte, CMD the command byte, NH NL the count of the body's bytes (most
// significant first), and C0 C1 the check pair: a Fletcher pair modulo 255 over every byte before it, chosen
// so that both running sums over the whole message, the check bytes included, end at 0.
namespace kx::tools::logger10 {

constexpr uint8_t kLead = 0x82;
// Lead, address, command and count before the body; the check pair after it.
constexpr size_t kHeadLength = 5;
constexpr size_t kCheckLength = 2;
// The longest body a request may announce: a write of 256 bytes and its six-byte head. A lead byte followed
// by a longer count starts no request.
constexpr size_t kMostBody = 262;

// The check pair of the bytes: with s1 the sum of the bytes and s2 the sum of the running sums, both modulo
// 255: C0 = 255 - (s1 + s2) % 255, C1 = 255 - (s1 + C0) % 255.
std::array<uint8_t, 2> CheckPair(std::span<const uint8_t> bytes);
// Whether both running sums over the bytes end at 0 modulo 255 (a whole message with its check pair).
bool ChecksHold(std::span<const uint8_t> message);

// 82, the address byte, the command, the body's count, the body, the check pair.
Bytes Frame(uint8_t address, uint8_t command, std::span<const uint8_t> body);

// 82, the address byte, the bytes given (a command, a count and a body, or anything in their place), the check
// pair: how a raw reply goes out.
Bytes FrameInner(uint8_t address, std::span<const uint8_t> inner);

// A message taken apart.
struct Message {
    uint8_t address = 0;
    uint8_t command = 0;
    Bytes body;
    bool checksHold = false;
};
// Nothing when the bytes are not one whole message by its count (too short, no lead byte, a count that does
// not match the length).
std::optional<Message> Unframe(std::span<const uint8_t> message);

// Where the next request lies in the bytes heard: bytes before a lead byte are dropped, and a lead byte whose
// count is above kMostBody; a whole message is handed out whether its check pair holds or not (a bad one is
// logged as unanswered).
FrameScan ScanRequest(std::span<const uint8_t> heard);

} // namespace kx::tools::logger10
