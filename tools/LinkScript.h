#pragma once

#include "tools/LinkFraming.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// What a simulated instrument answers, and the faults it can put into an answer.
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

// One answer: the reply body (the framing builds the wire bytes), sent after delayMs, spoilt by the fault.
struct Response {
    Bytes reply;
    uint32_t delayMs = 0;
    Fault fault;
};

// Decides the answer to each complete request; nothing means the request goes unanswered. Called on the
// simulator's own thread only.
class Responder {
public:
    virtual ~Responder() = default;
    virtual std::optional<Response> Answer(std::span<const uint8_t> request) = 0;
};

// One line of a script: the request it answers (empty: any request), the answer, and how often it is
// used before the next matching rule takes over (0: no limit).
struct LinkRule {
    Bytes request;
    Response response;
    uint32_t times = 0;
};

// Answers from a list of rules: the first rule that matches the request and has uses left.
class LinkScript : public Responder {
public:
    LinkScript() = default;
    explicit LinkScript(std::vector<LinkRule> rules);
    void Add(LinkRule rule);
    std::optional<Response> Answer(std::span<const uint8_t> request) override;

private:
    struct Entry {
        LinkRule rule;
        uint32_t used = 0;
    };
    std::vector<Entry> entries_;
};

// Puts the fault into a built reply (all but the delay, which the sender keeps).
Bytes ApplyFault(const Framing& framing, const Fault& fault, Bytes reply);

} // namespace kx::tools
