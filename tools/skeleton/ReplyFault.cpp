/*
 * Translates fault rules between scenario text and ReplyFaultRule. Reading goes from left to right
 * through one ScenarioLine: the command, an optional occurrence, then the fault kind with its
 * argument; bad input throws ScenarioError. Writing puts the same parts back in the same order.
 */
#include "tools/skeleton/ReplyFault.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace kx::tools {

// The line faults leave the switch and are described by DescribeLineFault; the other kinds are
// worded here.
std::string DescribeReplyFault(const ReplyFault& fault) {
    switch (fault.kind) {
    case ReplyFaultKind::Refuse:
        return "refuse " + std::to_string(fault.refusal);
    case ReplyFaultKind::HangUpAfter:
        return "hang-up-after " + std::to_string(fault.bytes);
    case ReplyFaultKind::LateBeyondWait:
        return "late";
    case ReplyFaultKind::Unreversed:
        return "unreversed";
    case ReplyFaultKind::Line:
        break;
    }
    return DescribeLineFault(fault.line);
}

namespace {

// A fault starts as kind Line, so the branches that set only fault.line need not set the kind.
ReplyFault ReadFault(ScenarioLine& line) {
    const std::string kind = line.Word("fault kind");
    ReplyFault fault;
    if (kind == "flip-bit") {
        fault.line = Fault::FlipBit(line.Number("bit", 0xFFFFF));
    } else if (kind == "bad-checksum") {
        fault.line = Fault::BadChecksum();
    } else if (kind == "short") {
        fault.line = Fault::ShortReply(line.Number("byte count", 0xFFFFF));
    } else if (kind == "silence") {
        fault.line = Fault::Silence();
    } else if (kind == "late") {
        // A bare "late" means later than the command's wait; with a number it is a line fault with
        // that fixed delay.
        if (line.Done()) {
            fault.kind = ReplyFaultKind::LateBeyondWait;
        } else {
            fault.line = Fault::LateReply(static_cast<uint32_t>(line.Number("delay", 600000)));
        }
    } else if (kind == "noise" || kind == "extra") {
        Bytes bytes = line.HexRun("byte");
        if (bytes.empty()) {
            throw ScenarioError("missing " + kind + " bytes");
        }
        fault.line = kind == "noise" ? Fault::NoiseBefore(std::move(bytes)) : Fault::ExtraAfter(std::move(bytes));
    } else if (kind == "unreversed") {
        fault.kind = ReplyFaultKind::Unreversed;
    } else if (kind == "hang-up") {
        fault.line = Fault::HangUp();
    } else if (kind == "hang-up-after") {
        fault.kind = ReplyFaultKind::HangUpAfter;
        fault.bytes = line.Number("byte count", 0xFFFFF);
    } else if (kind == "refuse") {
        fault.kind = ReplyFaultKind::Refuse;
        // Without a number the refusal byte keeps its default, so "refuse" is written back as
        // "refuse 1".
        if (!line.Done()) {
            fault.refusal = static_cast<uint8_t>(line.Number("refusal byte", 255));
            if (fault.refusal == 0) {
                throw ScenarioError("a refusal byte is not 0 (0 accepts)");
            }
        }
    } else {
        throw ScenarioError("unknown fault '" + kind + "'");
    }
    line.ExpectEnd();
    return fault;
}

} // namespace

ReplyFaultRule ReadReplyFaultRule(ScenarioLine& line, const std::function<bool(uint8_t)>& refusable) {
    ReplyFaultRule rule;
    const std::string command = line.Word("command");
    if (command != "*") {
        if (!ScenarioLine::IsHexByte(command)) {
            throw ScenarioError("bad command '" + command + "' (two hex digits, or * for every command)");
        }
        rule.command = static_cast<uint8_t>(std::stoul(command, nullptr, 16));
    }
    // Only peeked at, because the occurrence may be left out: a word that is neither * nor starts
    // with a digit stays for ReadFault as the fault kind.
    const std::string& occurrence = line.Peek();
    if (occurrence == "*") {
        line.Word("occurrence");
    } else if (!occurrence.empty() && std::isdigit(static_cast<unsigned char>(occurrence[0]))) {
        std::string text = line.Word("occurrence");
        // "3+" gives from 3 with onward true, "3" gives from 3 with onward false. With * or no
        // occurrence the defaults hold: from 1, onward.
        rule.onward = text.back() == '+';
        if (rule.onward) {
            text.pop_back();
        }
        uint32_t value = 0;
        const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole word must be a number, so "3x" is refused, as are 0 and values too large for
        // 32 bits.
        if (result != std::errc() || end != text.data() + text.size() || value == 0) {
            throw ScenarioError("bad occurrence '" + occurrence + "' (N, N+ or *, counted from 1)");
        }
        rule.from = value;
    }
    rule.fault = ReadFault(line);
    // A refusal for * passes this check, since it names no single command to ask about.
    if (rule.fault.kind == ReplyFaultKind::Refuse && rule.command && refusable && !refusable(*rule.command)) {
        throw ScenarioError("only a command with a one-byte reply can be refused");
    }
    return rule;
}

std::string ReplyFaultRuleText(const ReplyFaultRule& rule) {
    char command[8] = "*";
    if (rule.command) {
        std::snprintf(command, sizeof command, "%02X", *rule.command);
    }
    // From 1 onward is every request, so "1+" is written back as "*".
    const std::string occurrence = rule.onward && rule.from == 1 ? "*"
                                   : rule.onward                 ? std::to_string(rule.from) + "+"
                                                                 : std::to_string(rule.from);
    return std::string(command) + " " + occurrence + " " + DescribeReplyFault(rule.fault);
}

uint32_t LateBeyondWaitMs(uint32_t waitMs, size_t replyBytes) {
    // A wait of 1000 ms and a 20-byte reply give 1000 + 40 + 150 = 1190 ms.
    return waitMs + 2 * static_cast<uint32_t>(replyBytes) + 150;
}

} // namespace kx::tools
