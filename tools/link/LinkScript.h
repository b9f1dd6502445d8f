#pragma once

#include "tools/skeleton/LineFault.h"
#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// What a scripted instrument answers: a reply, its delay and its fault, by the request it answers.
namespace kx::tools {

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

} // namespace kx::tools
