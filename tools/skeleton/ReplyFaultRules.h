#pragma once

#include "tools/skeleton/ReplyFault.h"

#include <array>
#include <cstdint>
#include <vector>

// The fault rules of a simulated instrument and the count of each command's requests they are matched
// against. The instrument counts a request when it takes it (its own checks passed); the first rule that
// matches the command and its occurrence is used.
namespace kx::tools {

class ReplyFaultRules {
public:
    ReplyFaultRules() = default;
    explicit ReplyFaultRules(std::vector<ReplyFaultRule> rules) : rules_(std::move(rules)) {}

    // Rules added while running come after the others.
    void Add(const ReplyFaultRule& rule) { rules_.push_back(rule); }
    const std::vector<ReplyFaultRule>& Rules() const { return rules_; }

    // Counts one more request of the command and gives the rule for it; null when none matches.
    const ReplyFaultRule* Next(uint8_t command);

private:
    std::vector<ReplyFaultRule> rules_;
    std::array<uint32_t, 256> occurrences_{};
};

} // namespace kx::tools
