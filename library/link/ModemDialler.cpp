#include "link/ModemDialler.h"

#include "core/base/ConnectionParameters.h"
#include "core/base/ErrorCodes.h"
#include "platform/Clock.h"
#include "platform/SerialDevice.h"

#include <algorithm>

namespace kx {

namespace {

constexpr size_t kReplyTextLimit = 127;

// Each set-up command goes out with the terminating NUL the modems of the instruments expect.
const std::string kReset("ATZ\r", 5);
const std::string kVerboseNoEcho("ATQ0V1E0\r", 10);
const std::string kHangUp("ATH0Z\r", 7);

// What the modem sends back of a command while it echoes: the command up to its carriage return.
std::string EchoOf(const std::string& command) {
    const auto end =
        std::find_if(command.begin(), command.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; });
    return std::string(command.begin(), end).substr(0, kReplyTextLimit);
}

// The first result line that comes within the time: the text from the first byte that is not a control
// byte up to the next control byte. A line that repeats the command is the modem's echo (on until the
// set-up turns it off) and is passed over. What came by the deadline when no line was finished; empty when
// nothing came.
std::string ReadResultLine(platform::SerialDevice& line, uint32_t timeoutMs, const std::string& echo) {
    platform::Clock& clock = platform::SystemClock();
    const uint64_t deadline = clock.NowMilliseconds() + timeoutMs;
    std::string text;
    for (;;) {
        uint8_t chunk[64];
        const platform::SerialTransfer got = line.Read(chunk, sizeof chunk);
        for (size_t i = 0; i < got.bytes; ++i) {
            if (chunk[i] >= 0x20) {
                if (text.size() < kReplyTextLimit) {
                    text.push_back(static_cast<char>(chunk[i]));
                }
            } else if (text == echo) {
                text.clear();
            } else if (!text.empty()) {
                return text;
            }
        }
        const uint64_t now = clock.NowMilliseconds();
        if (got.error != 0 || now >= deadline ||
            line.WaitReadable(static_cast<uint32_t>(deadline - now)) == platform::SerialWait::Failed) {
            return text == echo ? std::string() : text;
        }
    }
}

} // namespace

bool ModemDialler::IsConnectReply(const std::string& reply) {
    return reply == "CONNECT" || reply.starts_with("CONNECT ");
}

void ModemDialler::Command(platform::SerialDevice& line, const std::string& bytes) const {
    line.Write(bytes.data(), bytes.size());
    line.Drain(commandReplyMs);
    ReadResultLine(line, commandReplyMs, EchoOf(bytes));
    line.Purge();
}

uint32_t ModemDialler::Dial(platform::SerialDevice& line, const ConnectionParameters& parameters,
                            std::string& reply) const {
    reply.clear();
    if (parameters.modemNumber.empty()) {
        return kErrorModemNoNumber;
    }
    Command(line, kReset);
    if (!parameters.modemInitString.empty()) {
        Command(line, parameters.modemInitString + std::string("\r", 2));
    }
    Command(line, kVerboseNoEcho);
    const bool pulse = (parameters.options & kConnectionOptionPulseDialling) != 0;
    const std::string dial = std::string("ATD") + (pulse ? 'P' : 'T') + parameters.modemNumber + '\r';
    line.Write(dial.data(), dial.size());
    line.Drain(commandReplyMs);
    reply = ReadResultLine(line, dialReplyMs, EchoOf(dial));
    if (reply.empty()) {
        return kErrorModemNoReply;
    }
    return IsConnectReply(reply) ? uint32_t{0} : uint32_t{kErrorModemNotConnected};
}

void ModemDialler::HangUp(platform::SerialDevice& line) const {
    // Closing the port drops the modem's answer; a purge here could drop the command before it left.
    line.Write(kHangUp.data(), kHangUp.size());
    line.Drain(commandReplyMs);
}

} // namespace kx
