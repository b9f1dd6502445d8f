/*
 * Answers modem commands from a buffer the caller keeps filling: TakeCommand cuts one command off
 * at its carriage return, picks the scripted or a default answer for it and notes whether the line
 * is now up.
 */
#include "tools/ScriptedModem.h"

#include <algorithm>
#include <cctype>

namespace kx::tools {

namespace {

constexpr size_t kCommandBufferSize = 256;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

Bytes ResultLine(const std::string& text) {
    // An empty scripted answer sends nothing, not even the line ends.
    if (text.empty()) {
        return {};
    }
    const std::string line = "\r\n" + text + "\r\n";
    return Bytes(line.begin(), line.end());
}

} // namespace

ScriptedModem::ScriptedModem(ModemScript script) : script_(std::move(script)) {
    std::map<std::string, std::string> replies;
    // TakeCommand looks up the upper-case form, so the keys must be stored that way.
    for (auto& [command, reply] : script_.replies) {
        replies[Upper(command)] = reply;
    }
    script_.replies = std::move(replies);
}

std::optional<ScriptedModem::Reply> ScriptedModem::TakeCommand(Bytes& received) {
    const auto text = std::find_if(received.begin(), received.end(), [](uint8_t byte) { return byte >= 0x20; });
    received.erase(received.begin(), text);
    const auto end = std::find(received.begin(), received.end(), '\r');
    if (end == received.end()) {
        // An unfinished command stays for the next call unless it exceeds 256 bytes.
        if (received.size() > kCommandBufferSize) {
            received.clear();
        }
        return std::nullopt;
    }
    Reply reply;
    reply.command.assign(received.begin(), end);
    received.erase(received.begin(), end + 1);

    const std::string command = Upper(reply.command);
    std::string answer;
    if (auto configured = script_.replies.find(command); configured != script_.replies.end()) {
        answer = configured->second;
    } else if (command.starts_with("ATD")) {
        answer = script_.dialReply;
        reply.delayMs = script_.dialDelayMs;
    } else {
        answer = command.starts_with("AT") ? "OK" : "ERROR";
    }
    // Set anew by each command: true just for ATD answered with CONNECT.
    onLine_ = command.starts_with("ATD") && answer.starts_with("CONNECT");
    reply.bytes = ResultLine(answer);
    return reply;
}

} // namespace kx::tools
