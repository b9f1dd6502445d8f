/*
 * Produces scenario text that the reader turns back into the same values. The small functions each
 * format one value, and AppendScenarioBasics puts them behind the shared keys, appending whole
 * lines to the caller's string. The number forms differ by key because the reader's do: area and
 * tag numbers are decimal, reply codes two hex digits.
 */
#include "tools/skeleton/ScenarioWriter.h"

#include <algorithm>
#include <cstdio>

namespace kx::tools {

std::string ScenarioQuoted(const Bytes& bytes) {
    std::string text = "\"";
    for (uint8_t byte : bytes) {
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            // The reader takes exactly two digits after \x, so a following character such as A is
            // not drawn into the escape. A line feed becomes \x0A; written raw it would end the
            // line.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text + "\"";
}

std::string ScenarioHex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string ScenarioDate(const CalendarDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
    return text;
}

std::string ScenarioHexBytes(const Bytes& bytes) {
    std::string text;
    char digits[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
        text += digits;
    }
    return text;
}

std::string ScenarioVersion(unsigned major, unsigned minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

void AppendScenarioHexLines(std::string& out, const std::string& key, const Bytes& bytes) {
    // The bare key matters: the reader makes an empty entry from it, while writing nothing would
    // lose the entry.
    if (bytes.empty()) {
        out += key + "\n";
        return;
    }
    // 70 bytes give lines of 32, 32 and 6; the reader joins lines of the same number in order.
    for (size_t at = 0; at < bytes.size(); at += 32) {
        out += key;
        for (size_t i = at; i < std::min(bytes.size(), at + 32); ++i) {
            char digits[4];
            std::snprintf(digits, sizeof digits, " %02X", bytes[i]);
            out += digits;
        }
        out += "\n";
    }
}

void AppendScenarioBasics(std::string& out, const ScenarioBasics& basics) {
    // An unset clock gets no line, so it reads back as unset and the start time is again taken
    // from the computer.
    if (basics.clock) {
        out += "clock " + ScenarioDate(*basics.clock) + "\n";
    }
    out += "start-rate " + std::to_string(basics.startRate) + "\n";
    out += "reply-delay " + std::to_string(basics.replyDelayMs) + "\n";
    for (const auto& [area, bytes] : basics.rawAreas) {
        AppendScenarioHexLines(out, "area " + std::to_string(area), bytes);
    }
    for (const auto& [code, bytes] : basics.tags) {
        AppendScenarioHexLines(out, "tag " + std::to_string(code), bytes);
    }
    for (const auto& [code, bytes] : basics.rawReplies) {
        char key[16];
        std::snprintf(key, sizeof key, "reply %02X", code);
        AppendScenarioHexLines(out, key, bytes);
    }
    for (const ReplyFaultRule& rule : basics.faults) {
        // Written in list order, which the reader keeps as it appends each rule.
        out += "fault " + ReplyFaultRuleText(rule) + "\n";
    }
}

} // namespace kx::tools
