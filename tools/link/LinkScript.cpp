/*
 * Chooses an answer by trying the rules in the order they were added and counting their uses.
 */
#include "tools/link/LinkScript.h"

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
        // With times 2 on one rule and 0 on a later one for the same bytes, the third request
        // reaches the later rule.
        if (matches && (entry.rule.times == 0 || entry.used < entry.rule.times)) {
            ++entry.used;
            return entry.rule.response;
        }
    }
    return std::nullopt;
}

} // namespace kx::tools
