#pragma once

#include "tools/skeleton/LinkFraming.h"
#include "tools/skeleton/ReplyFault.h"
#include "tools/skeleton/SimulatedLogger.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What the simulated loggers of types 1, 3 and 4 answer alike, built by the simulator's own code: the A0
// request (type 1's and 3's status request, type 4's identification) and its start-block form, the 13-byte
// reply to it, the device-select form of a memory address, reads that stop at the memory's end, and the way
// an answer leaves with its refusal or fault rule. What each logger keeps and checks stays with it.
namespace kx::tools::a0 {

constexpr uint8_t kStatus = 0xA0;

// The payload length of an A0 request from the bytes after the lead byte: A0 alone (its sum follows) is the
// status request; A0 and a seconds count below 60 begins a 13-byte start block. Any other byte after A0 is
// taken as a status request's spoilt sum. 0: the byte after A0 has not come yet.
size_t StatusOrStartLength(std::span<const uint8_t> afterLead);

// The fields of the A0 reply.
struct StatusFields {
    int64_t clockSeconds = 0;  // the logger's clock, in seconds from the start of its base year
    uint32_t startMinutes = 0; // the start's (type 4: the delayed start's) minute count
    uint8_t option = 0;        // byte 8
    uint8_t major = 0;         // the version, in the high and low nibbles of byte 9
    uint8_t minor = 0;
    uint8_t modelId = 0; // the model id and the status bits, in the high and low nibbles of byte 10
    uint8_t statusBits = 0;
    std::array<uint8_t, 2> values{}; // bytes 11 and 12
};
// A0, the clock's seconds and 24-bit minute count (before the base year, its two's complement; past 2^24 - 1
// minutes it runs over), the start's minute count (24 bits), the option byte, the version, the model id and
// status bits, and the two value bytes, multi-byte counts most significant byte first.
Bytes StatusReply(const StatusFields& fields);

// A 24-bit count at `at`, most significant byte first (the minute counts of the start and set-clock
// commands).
uint32_t Be24(std::span<const uint8_t> bytes, size_t at);

// A memory address from its two wire bytes in the device-select form: A0 | (address / 256) << 1 and
// address % 256; nothing for a first byte not of that form.
std::optional<uint32_t> SelectByteAddress(uint8_t high, uint8_t low);

// The bytes of the memory from the address, as far as the memory goes: a read stops at its end.
Bytes MemoryBytes(const Bytes& image, uint32_t address, size_t length);

// A name=value word of the request log.
std::string Word(const char* name, uint64_t value);

// Puts the framed reply on the answer, to leave after delayMs: the log says "none", or the refusal when the
// logger refused the request; a fault rule, when one matched, is what the log says and is put on the reply
// (waitMs: the wait the library allows the command).
void Send(LoggerAnswer& answer, Bytes framed, const std::string& refusal, uint32_t delayMs, const ReplyFaultRule* rule,
          uint32_t waitMs);

} // namespace kx::tools::a0
