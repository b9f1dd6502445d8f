/*
 * Turns script text into a PeerSetup, or into one message about the first fault found.
 * ParseLinkScript cuts the text into lines and wraps each in a Tokens cursor; the first word picks
 * a parser, which takes the remaining words from the same cursor in order. The parsers report
 * faults by throwing ScriptError, and a single catch adds the line number. Once all lines are
 * read, a framing must have been set.
 */
#include "tools/link/LinkScriptFile.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace kx::tools {

namespace {

// A script fault, caught per line and turned into the error text.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A forward-only cursor over the words of one line. The words are views into the script text, not
// copies, so that text must outlive the cursor and anything kept longer has to be copied out.
class Tokens {
public:
    explicit Tokens(std::string_view line) {
        size_t position = 0;
        while (position < line.size()) {
            // A carriage return counts as a blank, so lines ending in CR LF parse like those
            // ending in LF.
            const size_t start = line.find_first_not_of(" \t\r", position);
            if (start == std::string_view::npos) {
                break;
            }
            // The last word has no blank after it; the search then gives npos, which is cut to the
            // line's length.
            const size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
            tokens_.push_back(line.substr(start, end - start));
            position = end;
        }
    }

    bool Done() const { return next_ >= tokens_.size(); }
    // Empty at the end of the line, which no real token can be, so comparing the result needs no
    // Done check first.
    std::string_view Peek() const { return Done() ? std::string_view() : tokens_[next_]; }

    std::string_view Take(const char* what) {
        if (Done()) {
            throw ScriptError(std::string("missing ") + what);
        }
        return tokens_[next_++];
    }

    uint32_t Number(const char* what) {
        const std::string_view token = Take(what);
        uint32_t value = 0;
        const auto [end, result] = std::from_chars(token.data(), token.data() + token.size(), value);
        // Both tests are needed: "12x" converts without an error but stops at the x, while
        // 4294967296 is out of range.
        if (result != std::errc() || end != token.data() + token.size()) {
            throw ScriptError(std::string("bad ") + what + " '" + std::string(token) + "'");
        }
        return value;
    }

    static bool IsByte(std::string_view token) {
        uint8_t value = 0;
        // Exactly two digits: "5" and "005" are not bytes, although both would convert.
        return token.size() == 2 && ParseByte(token, value);
    }

    uint8_t Byte(const char* what) {
        const std::string_view token = Take(what);
        uint8_t value = 0;
        if (token.size() != 2 || !ParseByte(token, value)) {
            throw ScriptError(std::string("bad ") + what + " '" + std::string(token) + "'");
        }
        return value;
    }

    // The hex bytes from here up to the first token that is not one.
    Bytes ByteRun() {
        Bytes bytes;
        // Stops in front of the first other word: "01 03 -> 05" gives 01 03 and leaves "->" for
        // the caller.
        while (!Done() && IsByte(Peek())) {
            bytes.push_back(Byte("byte"));
        }
        return bytes;
    }

    // The remaining tokens joined by single blanks.
    std::string Rest() {
        // Uses up the line, so callers need no ExpectEnd; no words at all give an empty text,
        // which the modem settings take as silence.
        std::string text;
        while (!Done()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += Take("text");
        }
        return text;
    }

    void ExpectEnd() {
        if (!Done()) {
            throw ScriptError("unexpected '" + std::string(Peek()) + "'");
        }
    }

private:
    static bool ParseByte(std::string_view token, uint8_t& value) {
        const auto [end, result] = std::from_chars(token.data(), token.data() + token.size(), value, 16);
        // Without the end test "1g" would pass as 1, since from_chars succeeds on the leading
        // digit.
        return result == std::errc() && end == token.data() + token.size();
    }

    std::vector<std::string_view> tokens_;
    size_t next_ = 0;
};

std::unique_ptr<Framing> ParseFraming(Tokens& tokens) {
    const std::string_view kind = tokens.Take("framing kind");
    if (kind == "fixed") {
        const uint32_t length = tokens.Number("request length");
        // LinkPeer takes a frame length of 0 as no frame yet, so a request needs at least one
        // byte.
        if (length == 0) {
            throw ScriptError("a fixed request length must be at least 1");
        }
        tokens.ExpectEnd();
        return std::make_unique<FixedLengthFraming>(length);
    }
    if (kind != "checksummed") {
        throw ScriptError("unknown framing '" + std::string(kind) + "'");
    }
    // Settings come in any order; a repeated one replaces the earlier value and one left out keeps
    // the layout's default.
    FrameLayout layout;
    while (!tokens.Done()) {
        const std::string_view key = tokens.Take("framing setting");
        if (key == "start") {
            layout.startByte = tokens.Byte("start byte");
        } else if (key == "header") {
            layout.headerSize = tokens.Number("header size");
        } else if (key == "length-at") {
            layout.lengthOffset = tokens.Number("length offset");
        } else if (key == "length-size") {
            layout.lengthSize = tokens.Number("length size");
        } else if (key == "checksum") {
            if (tokens.Take("checksum") != "sum8") {
                throw ScriptError("the only checksum is sum8");
            }
        } else {
            throw ScriptError("unknown framing setting '" + std::string(key) + "'");
        }
    }
    try {
        // The constructor may reject the layout as a whole; its exception is turned into a
        // ScriptError so that the message gets a line number too.
        return std::make_unique<ChecksummedFraming>(std::move(layout));
    } catch (const std::invalid_argument& fault) {
        throw ScriptError(fault.what());
    }
}

// Changes one setting of a modem that is shared by all modem lines, so a later line overrides an
// earlier one for the same setting.
void ParseModem(Tokens& tokens, ModemScript& modem) {
    const std::string_view what = tokens.Take("modem setting");
    if (what == "dial") {
        modem.dialReply = tokens.Rest();
    } else if (what == "dial-delay") {
        modem.dialDelayMs = tokens.Number("dial delay");
        tokens.ExpectEnd();
    } else if (what == "command-delay") {
        modem.commandDelayMs = tokens.Number("command delay");
        tokens.ExpectEnd();
    } else if (what == "echo") {
        const std::string_view setting = tokens.Take("echo setting");
        if (setting != "on" && setting != "off") {
            throw ScriptError("echo is on or off, not '" + std::string(setting) + "'");
        }
        modem.echo = setting == "on";
        tokens.ExpectEnd();
    } else if (what == "reply") {
        const std::string command(tokens.Take("modem command"));
        modem.replies[command] = tokens.Rest();
    } else {
        throw ScriptError("unknown modem setting '" + std::string(what) + "'");
    }
}

// Takes just the fault and its arguments, leaving further options of the exchange on the cursor.
Fault ParseFault(Tokens& tokens) {
    const std::string_view kind = tokens.Take("fault kind");
    if (kind == "flip-bit") {
        return Fault::FlipBit(tokens.Number("bit"));
    }
    if (kind == "bad-checksum") {
        return Fault::BadChecksum();
    }
    if (kind == "short") {
        return Fault::ShortReply(tokens.Number("byte count"));
    }
    if (kind == "silence") {
        return Fault::Silence();
    }
    if (kind == "late") {
        return Fault::LateReply(tokens.Number("delay"));
    }
    if (kind == "noise" || kind == "extra") {
        // The run ends at the next option: "noise 00 FF times 1" takes 00 and FF and leaves
        // "times".
        Bytes bytes = tokens.ByteRun();
        if (bytes.empty()) {
            throw ScriptError("missing " + std::string(kind) + " bytes");
        }
        return kind == "noise" ? Fault::NoiseBefore(std::move(bytes)) : Fault::ExtraAfter(std::move(bytes));
    }
    if (kind == "hang-up") {
        return Fault::HangUp();
    }
    throw ScriptError("unknown fault '" + std::string(kind) + "'");
}

LinkRule ParseExchange(Tokens& tokens) {
    LinkRule rule;
    if (tokens.Peek() == "*") {
        tokens.Take("request");
    } else {
        rule.request = tokens.ByteRun();
        // An empty request would match everything, so forgotten bytes are an error and "*" has to
        // be written out.
        if (rule.request.empty()) {
            throw ScriptError("missing request bytes (* answers any request)");
        }
    }
    // A mistyped byte such as "G1" ends the run above and turns up here in place of the arrow.
    if (tokens.Take("'->'") != "->") {
        throw ScriptError("bad request byte or missing '->'");
    }
    // May be empty: the rule still matches and counts a use, but no reply frame is built.
    rule.response.reply = tokens.ByteRun();
    while (!tokens.Done()) {
        const std::string_view option = tokens.Take("option");
        if (option == "delay") {
            rule.response.delayMs = tokens.Number("delay");
        } else if (option == "times") {
            rule.times = tokens.Number("times");
        } else if (option == "fault") {
            rule.response.fault = ParseFault(tokens);
        } else {
            throw ScriptError("unknown option or bad byte '" + std::string(option) + "'");
        }
    }
    return rule;
}

} // namespace

std::optional<PeerSetup> ParseLinkScript(std::string_view text, std::string& error) {
    PeerSetup setup;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        // Drops the line and its newline; the limit matters for a last line without one, where end
        // + 1 lies past the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Counted before blank and comment lines are skipped, so the number matches the file.
        ++lineNumber;
        Tokens tokens(line);
        if (tokens.Done() || tokens.Peek().starts_with('#')) {
            continue;
        }
        try {
            const std::string_view directive = tokens.Take("directive");
            if (directive == "framing") {
                if (setup.framing) {
                    throw ScriptError("a second framing line");
                }
                setup.framing = ParseFraming(tokens);
            } else if (directive == "modem") {
                // The first modem line creates the modem with its defaults and later ones adjust
                // it; without any, setup.modem stays empty.
                ParseModem(tokens, setup.modem ? *setup.modem : setup.modem.emplace());
            } else if (directive == "exchange") {
                // Script order is kept, because LinkScript uses the first rule that fits.
                setup.rules.push_back(ParseExchange(tokens));
            } else {
                throw ScriptError("unknown directive '" + std::string(directive) + "'");
            }
        } catch (const ScriptError& fault) {
            error = "line " + std::to_string(lineNumber) + ": " + fault.what();
            return std::nullopt;
        }
    }
    if (!setup.framing) {
        // LinkPeer's constructor throws without a framing, so its absence is reported here, with
        // no line to name.
        error = "no framing line";
        return std::nullopt;
    }
    return setup;
}

} // namespace kx::tools
