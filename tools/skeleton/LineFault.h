#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// The faults a simulated instrument can put into a reply on the line: the bytes spoilt, cut, delayed, kept
// back, padded, or the line hung up. Shared by the scripted peer and the simulated loggers.
namespace kx::tools {

enum class FaultKind { None, FlipBit, BadChecksum, ShortReply, Silence, LateReply, NoiseBefore, ExtraAfter, HangUp };

struct Fault {
    FaultKind kind = FaultKind::None;
    size_t count = 0;     // FlipBit: the bit (byte count / 8, bit count % 8); ShortReply: bytes sent
    uint32_t delayMs = 0; // LateReply: added to the reply's delay
    Bytes bytes;          // NoiseBefore, ExtraAfter: the bytes sent with the reply

    static Fault FlipBit(size_t bit) { return {FaultKind::FlipBit, bit, 0, {}}; }
    static Fault BadChecksum() { return {FaultKind::BadChecksum, 0, 0, {}}; }
    // Only the first bytes of the reply; always fewer than the whole reply.
    static Fault ShortReply(size_t bytes) { return {FaultKind::ShortReply, bytes, 0, {}}; }
    static Fault Silence() { return {FaultKind::Silence, 0, 0, {}}; }
    static Fault LateReply(uint32_t extraMs) { return {FaultKind::LateReply, 0, extraMs, {}}; }
    static Fault NoiseBefore(Bytes noise) { return {FaultKind::NoiseBefore, 0, 0, std::move(noise)}; }
    static Fault ExtraAfter(Bytes extra) { return {FaultKind::ExtraAfter, 0, 0, std::move(extra)}; }
    // Hangs the line up instead of answering. (Bytes sent just before a hang-up would be lost with it.)
    static Fault HangUp() { return {FaultKind::HangUp, 0, 0, {}}; }
};

// Puts the fault into a built reply (all but the delay, which the sender keeps); spoilChecksum spoils the
// checksum of a built reply as its framing places it.
Bytes ApplyFault(const Fault& fault, Bytes reply, const std::function<void(Bytes&)>& spoilChecksum);
Bytes ApplyFault(const Framing& framing, const Fault& fault, Bytes reply);

// The fault as a scenario writes it ("short 5", "noise 00 FF", "late 200", ...; "none" for none).
std::string DescribeLineFault(const Fault& fault);

} // namespace kx::tools
