/*
 * Counts requests per command and returns the first matching rule, so earlier rules win. Next must
 * be called once per request.
 */
#include "tools/skeleton/ReplyFaultRules.h"

namespace kx::tools {

const ReplyFaultRule* ReplyFaultRules::Next(uint8_t command) {
    // Counted even when no rule matches.
    const uint32_t occurrence = ++occurrences_[command];
    for (const ReplyFaultRule& rule : rules_) {
        const bool commandMatches = !rule.command || *rule.command == command;
        const bool occurrenceMatches = rule.onward ? occurrence >= rule.from : occurrence == rule.from;
        if (commandMatches && occurrenceMatches) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace kx::tools
