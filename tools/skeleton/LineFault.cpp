/*
 * Applies a configured fault to a finished reply and renders faults as text. ApplyFault changes
 * bytes and nothing else: delaying the reply and closing the line are left to the sender, which
 * reads the same Fault.
 */
#include "tools/skeleton/LineFault.h"

#include <algorithm>
#include <cstdio>

namespace kx::tools {

Bytes ApplyFault(const Fault& fault, Bytes reply, const std::function<void(Bytes&)>& spoilChecksum) {
    switch (fault.kind) {
    case FaultKind::None:
    case FaultKind::LateReply:
        break;
    case FaultKind::FlipBit:
        if (!reply.empty()) {
            // The byte index wraps at the reply's length, so a bit is flipped in any non-empty
            // reply: bit 13 is bit 5 of byte 1, and in an 8-byte reply bit 70 is bit 6 of byte 0.
            reply[(fault.count / 8) % reply.size()] ^= static_cast<uint8_t>(1u << (fault.count % 8));
        }
        break;
    case FaultKind::BadChecksum:
        // An empty callback leaves the reply intact.
        if (spoilChecksum) {
            spoilChecksum(reply);
        }
        break;
    case FaultKind::ShortReply:
        // Capped one below the full length: asking for 9 bytes of a 5-byte reply sends 4.
        reply.resize(std::min(fault.count, reply.empty() ? 0 : reply.size() - 1));
        break;
    case FaultKind::Silence:
    case FaultKind::HangUp:
        reply.clear();
        break;
    case FaultKind::NoiseBefore:
        reply.insert(reply.begin(), fault.bytes.begin(), fault.bytes.end());
        break;
    case FaultKind::ExtraAfter:
        reply.insert(reply.end(), fault.bytes.begin(), fault.bytes.end());
        break;
    }
    return reply;
}

Bytes ApplyFault(const Framing& framing, const Fault& fault, Bytes reply) {
    return ApplyFault(fault, std::move(reply), [&framing](Bytes& bytes) { framing.SpoilChecksum(bytes); });
}

std::string DescribeLineFault(const Fault& fault) {
    const auto hex = [](const Bytes& bytes) {
        std::string text;
        for (uint8_t byte : bytes) {
            // Room for a space, two hex digits and the terminator; the leading space separates
            // each byte from the word or byte before it.
            char digits[4];
            std::snprintf(digits, sizeof digits, " %02X", byte);
            text += digits;
        }
        return text;
    };
    switch (fault.kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::FlipBit:
        return "flip-bit " + std::to_string(fault.count);
    case FaultKind::BadChecksum:
        return "bad-checksum";
    case FaultKind::ShortReply:
        return "short " + std::to_string(fault.count);
    case FaultKind::Silence:
        return "silence";
    case FaultKind::LateReply:
        return "late " + std::to_string(fault.delayMs);
    case FaultKind::NoiseBefore:
        return "noise" + hex(fault.bytes);
    case FaultKind::ExtraAfter:
        return "extra" + hex(fault.bytes);
    case FaultKind::HangUp:
        return "hang-up";
    }
    return "none";
}

} // namespace kx::tools
