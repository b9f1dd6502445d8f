#pragma once

#include <cstdint>
#include <string>

namespace kx::platform {
class SerialDevice;
}

// Dials out through a modem that takes Hayes commands: it resets the modem, sends the caller's set-up
// string, asks for verbose result codes without echo, dials the number by pulse or tone and waits for the
// modem's answer. Every command is sent whole before the queues are purged, and every answer is waited for
// up to a deadline; the modem's echo of a command is not taken for its answer.
namespace kx {

struct ConnectionParameters;

class ModemDialler {
public:
    // How long the modem may take to answer a set-up command, and to report the outcome of a dial.
    uint32_t commandReplyMs = 2000;
    uint32_t dialReplyMs = 60000;

    // 0 when the modem reported a connection; otherwise 0x20000047 (no number), 0x20000048 (no answer to
    // the dial) or 0x20000049 (another answer), with the modem's answer, at most 127 characters, in reply.
    uint32_t Dial(platform::SerialDevice& line, const ConnectionParameters& parameters, std::string& reply) const;
    // Sends the hang-up and reset command; the port is closed next.
    void HangUp(platform::SerialDevice& line) const;

    // "CONNECT", alone or followed by a space and what the modem adds (speed, protocol).
    static bool IsConnectReply(const std::string& reply);

private:
    void Command(platform::SerialDevice& line, const std::string& bytes) const;
};

} // namespace kx
