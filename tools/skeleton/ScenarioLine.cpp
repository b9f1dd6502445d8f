/*
 * Cuts a scenario line into tokens once, in the constructor, and then hands them out from left to
 * right through one cursor. Word and Quoted are the two ways to take a token, and the typed
 * readers build on them: they convert the text, check that it was used up to its end and check its
 * range. A bad value leaves as a ScenarioError that names it with the caller's `what`. A caller
 * reads the values in the order they stand on the line and finishes with ExpectEnd, which refuses
 * leftovers.
 */
#include "tools/skeleton/ScenarioLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>

namespace kx::tools {

std::vector<ScenarioLine::Token> ScenarioLine::Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
            ++at;
            continue;
        }
        Token token;
        if (line[at] != '"') {
            // With no blank ahead the search gives npos, which min turns into the end of the line.
            // A quote inside a bare word is an ordinary character: ab"c is one token.
            const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
            token.text = std::string(line.substr(at, end - at));
            tokens.push_back(std::move(token));
            at = end;
            continue;
        }
        token.quoted = true;
        ++at;
        for (;;) {
            if (at >= line.size()) {
                throw ScenarioError("a text without its closing quote");
            }
            const char c = line[at++];
            if (c == '"') {
                break;
            }
            if (c != '\\') {
                token.text += c;
                continue;
            }
            if (at >= line.size()) {
                throw ScenarioError("a text without its closing quote");
            }
            const char escaped = line[at++];
            if (escaped == '"' || escaped == '\\') {
                token.text += escaped;
            } else if (escaped == 'x' && at + 2 <= line.size()) {
                uint8_t value = 0;
                // from_chars stops at the first character that is no hex digit, so the check of
                // end is needed too: \x4G would otherwise pass as 4.
                const auto [end, result] = std::from_chars(line.data() + at, line.data() + at + 2, value, 16);
                if (result != std::errc() || end != line.data() + at + 2) {
                    throw ScenarioError("a \\x escape needs two hex digits");
                }
                token.text += static_cast<char>(value);
                at += 2;
            } else {
                throw ScenarioError(std::string("unknown escape \\") + escaped);
            }
        }
        // Refuses "ab"cd, which would otherwise become two tokens with no blank between them.
        if (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
            throw ScenarioError("a blank must follow a closing quote");
        }
        // An empty text "" is pushed as well; its quoted flag is what lets Quoted return zero
        // bytes for it instead of reporting it missing.
        tokens.push_back(std::move(token));
    }
    return tokens;
}

ScenarioLine::ScenarioLine(std::string_view text) : tokens_(Tokenize(text)) {}

const std::string& ScenarioLine::Peek() const {
    // Static, so that the returned reference outlives the call. A "" token also reads as empty
    // here; Done tells it from the end of the line.
    static const std::string none;
    return Done() ? none : tokens_[next_].text;
}

std::string ScenarioLine::Word(const char* what) {
    if (Done()) {
        throw ScenarioError(std::string("missing ") + what);
    }
    if (tokens_[next_].quoted) {
        throw ScenarioError(std::string("a quoted text where ") + what + " belongs");
    }
    return tokens_[next_++].text;
}

Bytes ScenarioLine::Quoted(const char* what) {
    if (Done() || !tokens_[next_].quoted) {
        throw ScenarioError(std::string("missing ") + what + " in double quotes");
    }
    const std::string& text = tokens_[next_++].text;
    return Bytes(text.begin(), text.end());
}

uint64_t ScenarioLine::Number(const char* what, uint64_t maximum) {
    const std::string token = Word(what);
    // A bare "0x" is too short to count as hexadecimal; it is then read as decimal, stops at the x
    // and is refused.
    const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    const char* begin = token.data() + (hex ? 2 : 0);
    const char* end = token.data() + token.size();
    uint64_t value = 0;
    const auto [stop, result] = std::from_chars(begin, end, value, hex ? 16 : 10);
    // An unsigned from_chars takes no sign, so -1 fails here, and 12a fails because reading stops
    // before the a. A number too big for 64 bits is reported as bad too, not as above the maximum.
    if (result != std::errc() || stop != end || begin == end) {
        throw ScenarioError(std::string("bad ") + what + " '" + token + "'");
    }
    if (value > maximum) {
        throw ScenarioError(std::string(what) + " " + token + " is above " + std::to_string(maximum));
    }
    return value;
}

int64_t ScenarioLine::Signed(const char* what, int64_t minimum, int64_t maximum) {
    const std::string token = Word(what);
    int64_t value = 0;
    // Decimal only: a leading minus is taken, but +5 is refused, and so is 0x10, where reading
    // stops at the x.
    const auto [stop, result] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result != std::errc() || stop != token.data() + token.size()) {
        throw ScenarioError(std::string("bad ") + what + " '" + token + "'");
    }
    if (value < minimum || value > maximum) {
        throw ScenarioError(std::string(what) + " " + token + " is out of range");
    }
    return value;
}

uint8_t ScenarioLine::Byte(const char* what, uint64_t maximum) {
    // The cast loses nothing only while `maximum` is 255 or less, which the caller has to keep to.
    return static_cast<uint8_t>(Number(what, maximum));
}

uint16_t ScenarioLine::Word16(const char* what) {
    return static_cast<uint16_t>(Number(what, 0xFFFF));
}

int16_t ScenarioLine::Signed16(const char* what) {
    return static_cast<int16_t>(Signed(what, -32768, 32767));
}

Bytes ScenarioLine::Text(const char* what, size_t maximum) {
    Bytes text = Quoted(what);
    if (text.size() > maximum) {
        throw ScenarioError(std::string(what) + " is longer than " + std::to_string(maximum) + " bytes");
    }
    return text;
}

Bytes ScenarioLine::DigitPassword() {
    Bytes password = Text("password", 4);
    for (const uint8_t c : password) {
        if (c < '0' || c > '9') {
            throw ScenarioError("a password is 0 to 4 digits");
        }
    }
    return password;
}

bool ScenarioLine::IsHexByte(const std::string& token) {
    // isxdigit is undefined for negative values, which a plain char above 0x7F can have, hence the
    // casts.
    return token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
           std::isxdigit(static_cast<unsigned char>(token[1]));
}

uint8_t ScenarioLine::HexByte(const char* what) {
    const std::string token = Word(what);
    if (!IsHexByte(token)) {
        throw ScenarioError(std::string("bad ") + what + " '" + token + "' (two hex digits)");
    }
    return static_cast<uint8_t>(std::stoul(token, nullptr, 16));
}

// Takes whatever is left on the line, so nothing can follow a hex run. No tokens give an empty
// result, not an error; a caller that needs a byte checks for it, as ItemValue does.
Bytes ScenarioLine::HexRun(const char* what) {
    Bytes bytes;
    while (!Done()) {
        bytes.push_back(HexByte(what));
    }
    return bytes;
}

void ScenarioLine::ItemValue(std::optional<int64_t>& number, Bytes& bytes, size_t mostBytes) {
    if (Peek() != "bytes") {
        // The range covers both signed and unsigned 32-bit values, which is why the number is held
        // in 64 bits.
        number = Signed("item value", INT32_MIN, UINT32_MAX);
        return;
    }
    Word("bytes");
    bytes = HexRun("item byte");
    if (bytes.empty() || (mostBytes != 0 && bytes.size() > mostBytes)) {
        throw ScenarioError(mostBytes != 0 ? "an item takes 1 to " + std::to_string(mostBytes) + " bytes"
                                           : std::string("an item takes 1 byte or more"));
    }
}

CalendarDate ScenarioLine::Date(const char* what) {
    const std::string token = Word(what);
    CalendarDate date;
    int used = 0;
    // The field widths and separators add up to 19, so a token of 19 characters read to its end
    // has each field at full width. 2024-1-05T00:00:00 has 18 and is refused. `used` stays 0 when
    // reading stops before the end of the format.
    if (token.size() != 19 ||
        std::sscanf(token.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &date.year, &date.month, &date.day, &date.hour,
                    &date.minute, &date.second, &used) != 6 ||
        used != 19 || !IsValidCalendarDate(date)) {
        throw ScenarioError(std::string("bad ") + what + " '" + token + "' (YYYY-MM-DDTHH:MM:SS)");
    }
    return date;
}

std::pair<uint8_t, uint8_t> ScenarioLine::Version(const char* what, unsigned maximum) {
    const std::string token = Word(what);
    unsigned major = 0;
    unsigned minor = 0;
    int used = 0;
    // %3u reads at most three digits, so 1.1234 leaves `used` at 5 of 6 characters and is refused.
    // It would also take a sign, so the last test lets only digits and dots through and +1.2
    // fails.
    if (std::sscanf(token.c_str(), "%3u.%3u%n", &major, &minor, &used) != 2 || used != static_cast<int>(token.size()) ||
        major > maximum || minor > maximum ||
        !std::all_of(token.begin(), token.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) {
        throw ScenarioError(std::string("bad ") + what + " '" + token + "' (MAJOR.MINOR, each 0 to " +
                            std::to_string(maximum) + ")");
    }
    return {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
}

bool ScenarioLine::Switch(const char* what, const char* on, const char* off) {
    const std::string token = Word(what);
    if (token != on && token != off) {
        throw ScenarioError(std::string(what) + " is " + on + " or " + off + ", not '" + token + "'");
    }
    return token == on;
}

void ScenarioLine::ExpectEnd() {
    if (!Done()) {
        throw ScenarioError("unexpected '" + tokens_[next_].text + "'");
    }
}

} // namespace kx::tools
