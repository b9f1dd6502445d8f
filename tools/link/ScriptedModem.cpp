/*
 * Takes command lines off the received bytes and works out the echo, the answer and its delay,
 * updating the echo and on-line state as it goes. It sends nothing itself: LinkPeer delivers each
 * reply and stops calling TakeCommand once OnLine is true.
 */
#include "tools/link/ScriptedModem.h"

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
    if (text.empty()) {
        return {};
    }
    const std::string line = "\r\n" + text + "\r\n";
    return Bytes(line.begin(), line.end());
}

} // namespace

ScriptedModem::ScriptedModem(ModemScript script) : script_(std::move(script)), echo_(script_.echo) {
    std::map<std::string, std::string> replies;
    for (auto& [command, reply] : script_.replies) {
        // Keys that differ only in case merge, and the one sorted last wins: atz over ATZ.
        replies[Upper(command)] = reply;
    }
    script_.replies = std::move(replies);
}

std::optional<ScriptedModem::Reply> ScriptedModem::TakeCommand(Bytes& received) {
    const auto text = std::find_if(received.begin(), received.end(), [](uint8_t byte) { return byte >= 0x20; });
    received.erase(received.begin(), text);
    const auto end = std::find(received.begin(), received.end(), '\r');
    if (end == received.end()) {
        // Up to 256 bytes without a carriage return are kept for the next call.
        if (received.size() > kCommandBufferSize) {
            received.clear();
        }
        return std::nullopt;
    }
    Reply reply;
    reply.command.assign(received.begin(), end);
    received.erase(received.begin(), end + 1);

    // Done before the command takes effect, so ATE0 is itself still echoed.
    if (echo_) {
        reply.echo.assign(reply.command.begin(), reply.command.end());
        reply.echo.push_back('\r');
    }
    const std::string command = Upper(reply.command);
    const bool dial = command.starts_with("ATD");
    std::string answer;
    reply.delayMs = dial ? script_.dialDelayMs : script_.commandDelayMs;
    // A configured answer beats the dial reply, but the delay above still goes by whether it is a
    // dial.
    if (auto configured = script_.replies.find(command); configured != script_.replies.end()) {
        answer = configured->second;
    } else if (dial) {
        answer = script_.dialReply;
    } else {
        answer = command.starts_with("AT") ? "OK" : "ERROR";
    }
    if (!dial && command.starts_with("AT")) {
        // The reset comes first, so an E0 or E1 in the same line overrides it.
        if (command.starts_with("ATZ")) {
            echo_ = script_.echo;
        }
        if (command.find("E0") != std::string::npos) {
            echo_ = false;
        } else if (command.find("E1") != std::string::npos) {
            echo_ = true;
        }
    }
    // ATDT1 answered "CONNECT 9600" goes on line; answered "BUSY" it does not.
    onLine_ = command.starts_with("ATD") && answer.starts_with("CONNECT");
    reply.bytes = ResultLine(answer);
    return reply;
}

} // namespace kx::tools
