#pragma once

#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// A modem in front of a simulated instrument: it answers Hayes commands line by line until a dial
// connects; from then on every byte belongs to the instrument.
namespace kx::tools {

struct ModemScript {
    // The answer to a dial command ("CONNECT", "BUSY", "NO CARRIER", ...); empty: the modem stays silent.
    // An answer that begins with CONNECT puts the modem on line.
    std::string dialReply = "CONNECT";
    uint32_t dialDelayMs = 0;
    // Answers for particular commands (as sent, without the carriage return; compared without regard to
    // case); an empty answer is silence. Other commands beginning with AT answer OK, anything else ERROR.
    std::map<std::string, std::string> replies;
    // How long commands other than a dial take to answer.
    uint32_t commandDelayMs = 0;
    // Whether command lines are echoed at once, as they arrive, until a command with E0 turns the echo
    // off (E1 turns it on again, ATZ restores this setting).
    bool echo = false;
};

class ScriptedModem {
public:
    struct Reply {
        std::string command;
        Bytes echo;  // sent at once
        Bytes bytes; // the verbose result line, empty for silence; sent after the delay
        uint32_t delayMs = 0;
    };

    explicit ScriptedModem(ModemScript script);

    // Takes one complete command line from the front of the received bytes (control bytes before it, such
    // as the terminating NUL of the previous command, are dropped) and says what to answer; nothing while
    // no line is complete. A line that grows past what a modem buffers is thrown away.
    std::optional<Reply> TakeCommand(Bytes& received);
    bool OnLine() const { return onLine_; }

private:
    ModemScript script_;
    bool onLine_ = false;
    bool echo_;
};

} // namespace kx::tools
