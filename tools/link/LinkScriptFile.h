#pragma once

#include "tools/link/LinkScript.h"
#include "tools/link/ScriptedModem.h"
#include "tools/skeleton/LinkFraming.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text form of a simulated instrument, read by the kx-link-peer program. One directive per line;
// blank lines and lines starting with '#' are skipped; bytes are two hex digits each, separated by blanks.
//
//   framing fixed LENGTH
//   framing checksummed [start HH] [header N] [length-at N] [length-size 1|2] [checksum sum8]
//   modem dial [TEXT...]              the answer to a dial; no text: silence
//   modem dial-delay MS
//   modem command-delay MS            how long other commands take to answer
//   modem echo on|off                 echo command lines until a command turns it off with E0
//   modem reply COMMAND [TEXT...]     the answer to one command; no text: silence
//   exchange REQUEST|* -> [REPLY] [delay MS] [times N] [fault KIND [ARGUMENT]]
//
// Fault kinds: flip-bit BIT, bad-checksum, short BYTES, silence, late MS, noise HH..., extra HH..., hang-up.
namespace kx::tools {

struct PeerSetup {
    std::unique_ptr<Framing> framing;
    std::vector<LinkRule> rules;
    std::optional<ModemScript> modem;
};

// The setup a script describes; nothing, with "line N: what is wrong" in error, for a faulty script.
std::optional<PeerSetup> ParseLinkScript(std::string_view text, std::string& error);

} // namespace kx::tools
