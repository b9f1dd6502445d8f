/*
 * Picks a scripted answer for each request and, separately, damages the bytes of a built reply.
 * Rules are tried in the order they were added and each keeps its own use count, so a rule with a
 * limit gives way to a later matching one once it is spent. A request that no rule takes gets no
 * answer.
 */
#include "tools/LinkScript.h"

#include <algorithm>

namespace kx::tools {

LinkScript::LinkScript(std::vector<LinkRule> rules) {
    for (LinkRule& rule : rules) {
        Add(std::move(rule));
    }
}

void LinkScript::Add(LinkRule rule) {
    entries_.push_back({std::move(rule), 0});
}

std::optional<Response> LinkScript::Answer(std::span<const uint8_t> request) {
    for (Entry& entry : entries_) {
        const Bytes& wanted = entry.rule.request;
        const bool matches = wanted.empty() || std::equal(wanted.begin(), wanted.end(), request.begin(), request.end());
        if (matches && (entry.rule.times == 0 || entry.used < entry.rule.times)) {
            ++entry.used;
            return entry.rule.response;
        }
    }
    return std::nullopt;
}

Bytes ApplyFault(const Framing& framing, const Fault& fault, Bytes reply) {
    switch (fault.kind) {
    case FaultKind::None:
    case FaultKind::LateReply:
        break;
    case FaultKind::FlipBit:
        if (!reply.empty()) {
            // Bits past the end wrap round: bit 35 of a 3-byte reply is byte 4 % 3 = 1, bit 3.
            reply[(fault.count / 8) % reply.size()] ^= static_cast<uint8_t>(1u << (fault.count % 8));
        }
        break;
    case FaultKind::BadChecksum:
        framing.SpoilChecksum(reply);
        break;
    case FaultKind::ShortReply:
        // A count of 10 on an 8-byte reply leaves 7 bytes; the empty case is tested first because
        // size - 1 would wrap round.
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

} // namespace kx::tools
