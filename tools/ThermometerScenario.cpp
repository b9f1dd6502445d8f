/*
 * Converts a thermometer scenario between its text form and the ThermometerScenario structure,
 * with the date arithmetic and fault wording this needs. Reading goes line by line: Tokenize cuts
 * a line, a Line object hands its tokens out in order as checked values, and a ScenarioError
 * thrown on the way becomes the error text with its line number. Generating readings and checking
 * the whole wait until the last line has been read, since both depend on settings that may stand
 * anywhere in the text. The writer emits the same keys, so a change of syntax has to be made on
 * both sides.
 */
#include "tools/ThermometerScenario.h"

#include "tools/ThermometerMemory.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <stdexcept>

namespace kx::tools {

namespace {

// A century year is a leap year only when 400 divides it: 1900 is not one, 2000 is.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table; IsValidThermometerDate checks that before
// it calls here.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1 January 1970 to the date, counted in whole 400-year cycles of 146097 days from 1 March of
// year 0 so that the leap day falls at the end of each counted year.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // January and February count as months 10 and 11 of the year before, which puts 29 February
    // last.
    year -= month <= 2 ? 1 : 0;
    // Integer division rounds towards zero, so a negative year is lowered by 399 first: year -1
    // gives -400 / 400 = -1, and yearOfEra becomes 399 rather than a negative number.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0 for
    // March, 31 for April, 61 for May.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day count of 1 January 1970 on this scale, which makes that date 0: its
    // shifted year is 1969, so era 4 gives 584388 days and dayOfEra is 135080, together 719468.
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

// Seconds since 1 January 1970 for the date as it reads, with no time zone applied.
// ThermometerDateOf turns the number back into the same date.
int64_t ThermometerSeconds(const ThermometerDate& date) {
    return DaysFromCivil(date.year, date.month, date.day) * 86400 + date.hour * 3600 + date.minute * 60 + date.second;
}

// Undoes ThermometerSeconds by splitting off the time of day and then running the calendar count
// of DaysFromCivil backwards.
ThermometerDate ThermometerDateOf(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds towards zero, so a time before 1970 leaves a negative rest. One second
    // before 1970 gives days 0 and rest -1, corrected to day -1 and rest 86399, which is 23:59:59
    // on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    // Lowering negative days by 146096 makes the division round down, so that dayOfEra always lies
    // from 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters for the final day of
    // an era: 146096 - 100 + 4 - 1 = 145999, and 145999 / 365 is 399; without it the result would
    // be year 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The inverse of the month formula in DaysFromCivil, again with March as 0. Day 305 of the
    // year gives 1527 / 153 = 9, which is December, and the day of the month is 305 - 275 + 1 =
    // 31.
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    ThermometerDate date;
    date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // Months 10 and 11 of the shifted year are January and February of the next calendar year.
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    date.hour = static_cast<int>(rest / 3600);
    date.minute = static_cast<int>(rest / 60 % 60);
    date.second = static_cast<int>(rest % 60);
    return date;
}

// The month is tested before the day because DaysInMonth indexes its table with it; the order of
// these conditions must stay.
bool IsValidThermometerDate(const ThermometerDate& date) {
    return date.year >= 0 && date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= DaysInMonth(date.year, date.month) && date.hour >= 0 && date.hour < 24 && date.minute >= 0 &&
           date.minute < 60 && date.second >= 0 && date.second < 60;
}

// Words a fault the way a scenario's fault line spells it after the command and occurrence, so
// that ReadFault can read back what WriteThermometerScenario puts out. A new fault kind needs its
// spelling in both places.
std::string DescribeThermometerFault(const ThermometerFault& fault) {
    // Each byte brings its own leading blank, so the result can be appended directly to the
    // keyword: bytes 00 and FF give "noise 00 FF".
    const auto hex = [](const Bytes& bytes) {
        std::string text;
        for (uint8_t byte : bytes) {
            char digits[4];
            std::snprintf(digits, sizeof digits, " %02X", byte);
            text += digits;
        }
        return text;
    };
    switch (fault.kind) {
    case ThermometerFaultKind::Refuse:
        return "refuse " + std::to_string(fault.refusal);
    case ThermometerFaultKind::HangUpAfter:
        return "hang-up-after " + std::to_string(fault.bytes);
    // Written without a number, which is how ReadFault tells this kind from a late reply with a
    // given delay.
    case ThermometerFaultKind::LateBeyondWait:
        return "late";
    // The remaining kinds are faults of the line itself and are told apart by the nested fault
    // below.
    case ThermometerFaultKind::Line:
        break;
    }
    const Fault& line = fault.line;
    switch (line.kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::FlipBit:
        return "flip-bit " + std::to_string(line.count);
    case FaultKind::BadChecksum:
        return "bad-checksum";
    case FaultKind::ShortReply:
        return "short " + std::to_string(line.count);
    case FaultKind::Silence:
        return "silence";
    case FaultKind::LateReply:
        return "late " + std::to_string(line.delayMs);
    case FaultKind::NoiseBefore:
        return "noise" + hex(line.bytes);
    case FaultKind::ExtraAfter:
        return "extra" + hex(line.bytes);
    case FaultKind::HangUp:
        return "hang-up";
    }
    return "none";
}

namespace {

// A fault in a scenario line, caught per line and turned into the error text.
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The quoted mark keeps a text apart from a bare word with the same characters, and lets an empty
// text "" exist as a token.
struct Token {
    std::string text;
    bool quoted = false;
};

// A line cut into blank-separated tokens; a token in double quotes may hold blanks and the escapes \",
// \\ and \xHH.
std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < line.size()) {
        // The carriage return counts as a blank, so files with CR LF line ends read the same as
        // those with LF.
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
            ++at;
            continue;
        }
        Token token;
        if (line[at] != '"') {
            // A bare word runs to the next blank or the end of the line; a quote or backslash
            // inside it is an ordinary character.
            const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
            token.text = std::string(line.substr(at, end - at));
            tokens.push_back(std::move(token));
            at = end;
            continue;
        }
        token.quoted = true;
        ++at;
        for (;;) {
            // Reaching the end of the line here means the quote was never closed; a text cannot
            // run on to the next line.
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
                // The conversion must use up exactly two characters. For \x4G it stops after the
                // 4, so the end test refuses it although a value was read.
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
        // Refuses "ab"cd, which would otherwise fall apart into two tokens without notice.
        if (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
            throw ScenarioError("a blank must follow a closing quote");
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// One scenario line as a queue of tokens. Each reading method takes the next token and moves on,
// or throws a ScenarioError that uses the caller's name for the value, so the order of the calls
// is the order of the values on the line.
class Line {
public:
    explicit Line(std::string_view text) : tokens_(Tokenize(text)) {}

    bool Done() const { return next_ >= tokens_.size(); }
    bool Empty() const { return tokens_.empty(); }
    // Looks at the next token without taking it. The reference stays good after later reads,
    // because the tokens do not change once the Line is built; at the end of the line it refers to
    // a shared empty string.
    const std::string& Peek() const {
        static const std::string none;
        return Done() ? none : tokens_[next_].text;
    }

    // Takes a bare word. Tokenize makes no empty ones, so the result has at least one character.
    std::string Word(const char* what) {
        if (Done()) {
            throw ScenarioError(std::string("missing ") + what);
        }
        if (tokens_[next_].quoted) {
            throw ScenarioError(std::string("a quoted text where ") + what + " belongs");
        }
        return tokens_[next_++].text;
    }

    // Takes a text in quotes with its escapes already resolved. It is returned as bytes because it
    // may hold any value from 00 to FF.
    Bytes Quoted(const char* what) {
        if (Done() || !tokens_[next_].quoted) {
            throw ScenarioError(std::string("missing ") + what + " in double quotes");
        }
        const std::string& text = tokens_[next_++].text;
        return Bytes(text.begin(), text.end());
    }

    // A number, decimal or with 0x hexadecimal, at most `maximum`.
    uint64_t Number(const char* what, uint64_t maximum) {
        const std::string token = Word(what);
        // More than two characters are required, so a lone "0x" is taken as decimal, stops at the
        // x and is refused as bad.
        const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
        const char* begin = token.data() + (hex ? 2 : 0);
        const char* end = token.data() + token.size();
        uint64_t value = 0;
        const auto [stop, result] = std::from_chars(begin, end, value, hex ? 16 : 10);
        // The whole token must be used up, so 12ab is refused. A minus sign is refused as well,
        // since from_chars takes none for an unsigned type, and so is a value too large for 64
        // bits.
        if (result != std::errc() || stop != end || begin == end) {
            throw ScenarioError(std::string("bad ") + what + " '" + token + "'");
        }
        // Callers narrow the result to the type of their field without a further test; the maximum
        // they pass is what keeps that cast from cutting the value.
        if (value > maximum) {
            throw ScenarioError(std::string(what) + " " + token + " is above " + std::to_string(maximum));
        }
        return value;
    }

    // Decimal only, unlike Number; both limits are included.
    int64_t Signed(const char* what, int64_t minimum, int64_t maximum) {
        const std::string token = Word(what);
        int64_t value = 0;
        const auto [stop, result] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (result != std::errc() || stop != token.data() + token.size()) {
            throw ScenarioError(std::string("bad ") + what + " '" + token + "'");
        }
        if (value < minimum || value > maximum) {
            throw ScenarioError(std::string(what) + " " + token + " is out of range");
        }
        return value;
    }

    // Also used by ReadFaultRule, which has to test a word for this form after taking it.
    static bool IsHexByte(const std::string& token) {
        return token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
               std::isxdigit(static_cast<unsigned char>(token[1]));
    }

    uint8_t HexByte(const char* what) {
        const std::string token = Word(what);
        if (!IsHexByte(token)) {
            throw ScenarioError(std::string("bad ") + what + " '" + token + "' (two hex digits)");
        }
        // The test above leaves exactly two hex digits, so stoul cannot throw and the value fits a
        // byte.
        return static_cast<uint8_t>(std::stoul(token, nullptr, 16));
    }

    // Hex bytes up to the end of the line.
    Bytes HexRun(const char* what) {
        Bytes bytes;
        while (!Done()) {
            bytes.push_back(HexByte(what));
        }
        return bytes;
    }

    // A temperature in degrees Fahrenheit with at most one decimal, kept in tenths.
    int16_t Temperature(const char* what) {
        const std::string token = Word(what);
        // The sign is taken off first because the whole part alone can lose it: for -0.5 the whole
        // part is 0, and the result still has to be -5.
        const bool negative = !token.empty() && token[0] == '-';
        const std::string digits = token.substr(negative ? 1 : 0);
        const size_t point = digits.find('.');
        const std::string whole = digits.substr(0, point);
        // Without a point the tenth is 0, so 212 gives 2120. With a point there must be exactly
        // one digit after it: both "98." and "98.65" are refused below.
        const std::string tenth = point == std::string::npos ? "0" : digits.substr(point + 1);
        const auto allDigits = [](const std::string& text) {
            return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        // At most five digits keep the whole part small enough for stoll; the real range is tested
        // afterwards.
        if (!allDigits(whole) || !allDigits(tenth) || tenth.size() != 1 || whole.size() > 5) {
            throw ScenarioError(std::string("bad ") + what + " '" + token + "' (degrees Fahrenheit, one decimal)");
        }
        // For -40.5 this is (40 * 10 + 5) * -1 = -405. The result must fit 16 bits, so the range
        // is -3276.8 to 3276.7.
        const int64_t tenths = (std::stoll(whole) * 10 + (tenth[0] - '0')) * (negative ? -1 : 1);
        if (tenths < INT16_MIN || tenths > INT16_MAX) {
            throw ScenarioError(std::string(what) + " " + token + " is out of range");
        }
        return static_cast<int16_t>(tenths);
    }

    ThermometerDate Date(const char* what) {
        const std::string token = Word(what);
        ThermometerDate date;
        int used = 0;
        // The scan alone would accept short fields such as 2024-1-1, so the length is fixed at 19
        // characters. The position stored by %n does not count among the six values; it stays 0
        // when the scan stops early.
        if (token.size() != 19 ||
            std::sscanf(token.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &date.year, &date.month, &date.day, &date.hour,
                        &date.minute, &date.second, &used) != 6 ||
            used != 19 || !IsValidThermometerDate(date)) {
            throw ScenarioError(std::string("bad ") + what + " '" + token + "' (YYYY-MM-DDTHH:MM:SS)");
        }
        return date;
    }

    // A version "MAJOR.MINOR", each part at most `maximum`.
    std::pair<uint8_t, uint8_t> Version(const char* what, unsigned maximum) {
        const std::string token = Word(what);
        unsigned major = 0;
        unsigned minor = 0;
        int used = 0;
        // The position from %n catches anything left over, and the character test catches signs,
        // which %u would accept. The minor part is a whole number, not a decimal fraction: 1.2 has
        // minor 2 and 1.20 has minor 20.
        if (std::sscanf(token.c_str(), "%3u.%3u%n", &major, &minor, &used) != 2 ||
            used != static_cast<int>(token.size()) || major > maximum || minor > maximum ||
            !std::all_of(token.begin(), token.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) {
            throw ScenarioError(std::string("bad ") + what + " '" + token + "' (MAJOR.MINOR, each 0 to " +
                                std::to_string(maximum) + ")");
        }
        return {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
    }

    // Returns true for the first word and false for the second; anything else is an error rather
    // than a silent "off".
    bool Switch(const char* what, const char* on, const char* off) {
        const std::string token = Word(what);
        if (token != on && token != off) {
            throw ScenarioError(std::string(what) + " is " + on + " or " + off + ", not '" + token + "'");
        }
        return token == on;
    }

    // Called when a line's values have been read, so that surplus or misspelt words are reported
    // instead of ignored.
    void ExpectEnd() {
        if (!Done()) {
            throw ScenarioError("unexpected '" + tokens_[next_].text + "'");
        }
    }

private:
    std::vector<Token> tokens_;
    // Index of the next token to hand out; it equals the token count when the line is used up.
    size_t next_ = 0;
};

bool IsLineRate(uint64_t rate) {
    return (rate == 1200 || rate == 2400 || rate == 4800 || rate == 9600 || rate == 19200 || rate == 38400 ||
            rate == 57600 || rate == 115200);
}

// Reads a fault from its kind to the end of the line. Kinds that happen on the line go into the
// nested fault; the others set the kind of ThermometerFault itself, and DescribeThermometerFault
// makes the same division.
ThermometerFault ReadFault(Line& line) {
    const std::string kind = line.Word("fault kind");
    ThermometerFault fault;
    if (kind == "flip-bit") {
        fault.line = Fault::FlipBit(line.Number("bit", 0xFFFFF));
    } else if (kind == "bad-checksum") {
        fault.line = Fault::BadChecksum();
    } else if (kind == "short") {
        fault.line = Fault::ShortReply(line.Number("byte count", 0xFFFFF));
    } else if (kind == "silence") {
        fault.line = Fault::Silence();
    } else if (kind == "late") {
        // "late" alone and "late 500" are different faults: the first leaves the delay out and
        // gets a kind of its own, the second carries its 500 milliseconds.
        if (line.Done()) {
            fault.kind = ThermometerFaultKind::LateBeyondWait;
        } else {
            fault.line = Fault::LateReply(static_cast<uint32_t>(line.Number("delay", 600000)));
        }
    } else if (kind == "noise" || kind == "extra") {
        // The bytes take up the rest of the line, so nothing else can follow them.
        Bytes bytes = line.HexRun("byte");
        if (bytes.empty()) {
            throw ScenarioError("missing " + kind + " bytes");
        }
        fault.line = kind == "noise" ? Fault::NoiseBefore(std::move(bytes)) : Fault::ExtraAfter(std::move(bytes));
    } else if (kind == "hang-up") {
        fault.line = Fault::HangUp();
    } else if (kind == "hang-up-after") {
        fault.kind = ThermometerFaultKind::HangUpAfter;
        fault.bytes = line.Number("byte count", 0xFFFFF);
    } else if (kind == "refuse") {
        fault.kind = ThermometerFaultKind::Refuse;
        // The refusal byte may be left out; the fault then keeps the one it was made with.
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

// Reads a command, an optional occurrence and the fault. For example, "A4 3+ silence" silences
// command A4 from its third occurrence on, while "A4 3 silence" silences the third alone.
ThermometerFaultRule ReadFaultRule(Line& line) {
    ThermometerFaultRule rule;
    const std::string command = line.Word("command");
    // With * the command stays unset, which stands for every command.
    if (command != "*") {
        if (!Line::IsHexByte(command)) {
            throw ScenarioError("bad command '" + command + "' (two hex digits, or * for every command)");
        }
        rule.command = static_cast<uint8_t>(std::stoul(command, nullptr, 16));
    }
    // The occurrence may be missing. It can be told from a fault kind by its first character, as
    // it is * or begins with a digit and no fault kind does. When it is * or missing, the rule
    // keeps its initial occurrence.
    const std::string& occurrence = line.Peek();
    if (occurrence == "*") {
        line.Word("occurrence");
    } else if (!occurrence.empty() && std::isdigit(static_cast<unsigned char>(occurrence[0]))) {
        std::string text = line.Word("occurrence");
        // The plus sign is cut off before the conversion, which must then use up the whole text.
        // The error below still quotes the word as given, because occurrence refers to the
        // untouched token.
        rule.onward = text.back() == '+';
        if (rule.onward) {
            text.pop_back();
        }
        uint32_t value = 0;
        const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result != std::errc() || end != text.data() + text.size() || value == 0) {
            throw ScenarioError("bad occurrence '" + occurrence + "' (N, N+ or *, counted from 1)");
        }
        rule.from = value;
    }
    rule.fault = ReadFault(line);
    // The commands a refusal may be aimed at, by code. A rule for every command names none of them
    // and passes the test below.
    const bool oneByteReply =
        rule.command &&
        (*rule.command == 0xA4 || *rule.command == 0xA8 || *rule.command == 0xB6 || *rule.command == 0xBA ||
         *rule.command == 0xBC || *rule.command == 0xC0 || *rule.command == 0xD0 || *rule.command == 0xD2 ||
         *rule.command == 0xD6 || *rule.command == 0xE4);
    if (rule.fault.kind == ThermometerFaultKind::Refuse && rule.command && !oneByteReply) {
        throw ScenarioError("only a command with a one-byte reply can be refused");
    }
    return rule;
}

// A small generator of its own, so that a seed gives the same readings everywhere (splitmix64).
class Generator {
public:
    explicit Generator(uint64_t seed) : state_(seed) {}
    // The state advances on each call, so a result depends on how many numbers were drawn before
    // it. The sums and products wrap at 64 bits, which is well defined for unsigned numbers.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to bound - 1; 0 for bound 0.
    uint64_t Below(uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }

private:
    uint64_t state_;
};

// The settings of a generate-readings line. What the line leaves out keeps these values: seed 1
// and a reading every 300 seconds from 08:00 on 1 January 2024.
struct Generation {
    size_t line = 0;
    uint64_t count = 0;
    uint64_t seed = 1;
    ThermometerDate from{2024, 1, 1, 8, 0, 0};
    uint64_t every = 300;
};

// Adds random readings that fit the scenario's entries and users. The order and the number of the
// draws decide what a seed produces, so adding, dropping or moving a draw changes the readings of
// existing scenario files.
void Generate(const Generation& request, ThermometerScenario& scenario) {
    Generator random(request.seed);
    int64_t time = ThermometerSeconds(request.from);
    // The count is the total, including the readings given one by one: with 10 of those and a
    // count of 100, 90 are generated; with a count of 5, none.
    while (scenario.readings.size() < request.count) {
        ThermometerReading reading;
        const size_t entries = scenario.entries.size();
        // Entries count from 1. With none defined the bound is 1, so the entry is 1 and a number
        // is still drawn. At most 255 entries are read, so the index fits a byte.
        reading.entry = static_cast<uint8_t>(1 + random.Below(std::max<size_t>(entries, 1)));
        const ThermometerEntry* entry = entries != 0 ? &scenario.entries[reading.entry - 1] : nullptr;
        const size_t subs = entry ? entry->subs.size() : 0;
        // Sub-entry 0 means none. An entry without sub-entries draws no number here.
        reading.sub = static_cast<uint8_t>(subs == 0 ? 0 : 1 + random.Below(subs));
        // One more than the number of users, because 0 stands for no user.
        reading.user = static_cast<uint8_t>(random.Below(scenario.users.size() + 1));
        // Without a sub-entry there are no limits to go by, and the range is -40.0 to 212.0
        // degrees in tenths.
        int lower = -400;
        int upper = 2120;
        if (reading.sub != 0) {
            const ThermometerSubEntry& sub = entry->subs[reading.sub - 1];
            // The range reaches 5.0 degrees beyond each limit, so that some readings can fall
            // outside them. Limits of 320 and 410 give 270 to 460. The smaller and the larger are
            // picked because the scenario may give the limits in either order.
            lower = std::min(sub.lower, sub.upper) - 50;
            upper = std::max(sub.lower, sub.upper) + 50;
            // Drawn only for a scenario that can hold corrective actions; CheckWhole would refuse
            // an action otherwise. 0 again means none.
            if (scenario.SecondGeneration() && !sub.actions.empty()) {
                reading.action = static_cast<uint8_t>(random.Below(sub.actions.size() + 1));
            }
        }
        // The + 1 includes the upper end: 270 to 460 makes 191 values. The clamp is needed when a
        // limit lies within 50 of the 16-bit range, since the widened range then goes past it.
        reading.temperature = static_cast<int16_t>(
            std::clamp<int64_t>(lower + static_cast<int64_t>(random.Below(static_cast<uint64_t>(upper - lower + 1))),
                                INT16_MIN, INT16_MAX));
        reading.time = time;
        // Times rise evenly from the first one; readings given by hand do not shift them.
        time += static_cast<int64_t>(request.every);
        scenario.readings.push_back(reading);
    }
}

// Checks what only the whole scenario shows; the line numbers say where each part was given.
struct Lines {
    std::vector<std::vector<size_t>> subs; // per entry, per sub-entry
    // Holds the lines of the readings given one by one, in the same order as the scenario's
    // readings; generated readings have no place here.
    std::vector<size_t> readings;
    // In this and the other single numbers 0 means the key was not given, as lines count from 1.
    size_t capacity = 0;
    size_t generation = 0;
    std::map<uint8_t, size_t> rawAreas;
    std::array<size_t, 4> areaSizes{};
};

std::string AtLine(size_t line, const std::string& what) {
    return line == 0 ? what : "line " + std::to_string(line) + ": " + what;
}

// Returns the first problem found, or nothing when the scenario holds together. Entries and
// readings are checked before the areas are built, so the builders see only a scenario that has
// passed those checks.
std::optional<std::string> CheckWhole(const ThermometerScenario& scenario, const Lines& lines) {
    const bool second = scenario.SecondGeneration();
    for (size_t e = 0; e < scenario.entries.size(); ++e) {
        for (size_t s = 0; s < scenario.entries[e].subs.size(); ++s) {
            if (!second && !scenario.entries[e].subs[s].actions.empty()) {
                return AtLine(lines.subs[e][s], "corrective actions need firmware 1.20 or later");
            }
        }
    }
    for (size_t r = 0; r < scenario.readings.size(); ++r) {
        const ThermometerReading& reading = scenario.readings[r];
        // Generated readings are appended after the given ones, so an index past the recorded
        // lines belongs to the generate-readings line.
        const size_t line = r < lines.readings.size() ? lines.readings[r] : lines.generation;
        // The limit matters for generated readings too: a long interval and a high count can carry
        // the time past 2127 although the first date is fine.
        const int year = ThermometerDateOf(reading.time).year;
        if (year < 2000 || year > 2127) {
            return AtLine(line, "a reading's year must lie from 2000 to 2127");
        }
        if (!second && reading.action != 0) {
            return AtLine(line, "corrective actions need firmware 1.20 or later");
        }
        if (reading.entry == 0 && scenario.entries.size() >= kThermometerNoEntry) {
            return AtLine(line, "a reading without an entry needs fewer than 255 entries");
        }
    }
    // Each area's contents must fit its size.
    const Bytes contents[4] = {
        {}, BuildDatabaseArea(scenario), BuildReadingsArea(scenario), BuildPasswordArea(scenario)};
    uint64_t fixed = 0;
    // Areas 1 and 3 come first because area 2 gets what they leave of the capacity. Raw contents
    // count in place of the built ones when they were given.
    for (uint8_t area : {1, 3}) {
        const auto raw = scenario.rawAreas.find(area);
        const size_t needed = raw != scenario.rawAreas.end() ? raw->second.size() : contents[area].size();
        // Without an area-size line the area is exactly as long as its contents, so the test below
        // can fail only for a size that was given, and its line number is then known.
        const uint64_t size = scenario.areaSizes[area].value_or(needed);
        if (needed > size) {
            return AtLine(lines.areaSizes[area], "area " + std::to_string(area) + " needs " + std::to_string(needed) +
                                                     " bytes but is " + std::to_string(size) + " bytes long");
        }
        fixed += size;
    }
    const auto raw2 = scenario.rawAreas.find(2);
    const size_t needed2 = raw2 != scenario.rawAreas.end() ? raw2->second.size() : contents[2].size();
    // With a capacity of 65536 and 1500 bytes in the other two areas, 64036 are left for the
    // readings. The comparison avoids an unsigned wrap to a huge size when the other areas already
    // fill the capacity.
    const uint64_t size2 = scenario.areaSizes[2].value_or(scenario.capacity > fixed ? scenario.capacity - fixed : 0);
    if (needed2 > size2) {
        // Names the line most likely to need the change: the size of area 2 if given, else its raw
        // bytes, the generation, the last reading, and finally the capacity.
        const size_t line = lines.areaSizes[2] != 0      ? lines.areaSizes[2]
                            : lines.rawAreas.contains(2) ? lines.rawAreas.at(2)
                            : lines.generation != 0      ? lines.generation
                            : !lines.readings.empty()    ? lines.readings.back()
                                                         : lines.capacity;
        return AtLine(line, "the readings need " + std::to_string(needed2) + " bytes but area 2 is " +
                                std::to_string(size2) + " bytes long");
    }
    return std::nullopt;
}

} // namespace

// Returns the scenario, or nothing with the reason in error, which is left untouched on success.
// Reading stops at the first fault.
std::optional<ThermometerScenario> ReadThermometerScenario(std::string_view text, std::string& error) {
    ThermometerScenario scenario;
    Lines lines;
    std::optional<Generation> generation;
    std::set<std::string> seen;
    // Keys that may be given once only.
    static const std::set<std::string> kOnce = {"firmware",
                                                "serial",
                                                "variant",
                                                "model-id",
                                                "protocol",
                                                "link-word",
                                                "capacity",
                                                "battery",
                                                "item29",
                                                "item2",
                                                "reading-count",
                                                "speed-mask",
                                                "transfer-size",
                                                "start-rate",
                                                "speed-fallback",
                                                "clock",
                                                "text",
                                                "timing",
                                                "flags",
                                                "scale",
                                                "name-limits",
                                                "initialised",
                                                "order",
                                                "top",
                                                "generate-readings",
                                                "link-check",
                                                "updates",
                                                "reply-delay",
                                                "link-word-step",
                                                "serial-after-update"};
    size_t lineNumber = 0;
    while (!text.empty()) {
        // The last line may lack its line feed: find then returns npos, and both min calls keep
        // the cut within the text.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++lineNumber;
        // Only ScenarioError is caught below; another exception, such as one for memory running
        // out, goes on to the caller.
        try {
            Line line(raw);
            // The # makes a comment only at the start of the first word; after a key it is an
            // ordinary character.
            if (line.Empty() || line.Peek().starts_with('#')) {
                continue;
            }
            const std::string key = line.Word("key");
            // The insert fails for a key already seen. Keys outside the list, such as entry,
            // reading or fault, may repeat and add up or replace by their own rules.
            if (kOnce.contains(key) && !seen.insert(key).second) {
                throw ScenarioError("a second '" + key + "' line");
            }
            if (key == "firmware") {
                std::tie(scenario.firmwareMajor, scenario.firmwareMinor) = line.Version("firmware", 99);
            } else if (key == "serial") {
                // The loop asks for as many bytes as the array holds: one too few is reported as
                // missing, one too many by the ExpectEnd after the last branch.
                for (uint8_t& byte : scenario.serial) {
                    byte = line.HexByte("serial byte");
                }
            } else if (key == "serial-after-update") {
                std::array<uint8_t, 4> serial{};
                for (uint8_t& byte : serial) {
                    byte = line.HexByte("serial byte");
                }
                scenario.serialAfterUpdate = serial;
            } else if (key == "variant") {
                scenario.variantA = static_cast<uint8_t>(line.Number("variant", 255));
                scenario.variantB = static_cast<uint8_t>(line.Number("variant", 255));
            } else if (key == "model-id") {
                scenario.modelId = static_cast<uint16_t>(line.Number("model id", 0xFFFF));
            } else if (key == "protocol") {
                scenario.protocol = static_cast<uint8_t>(line.Number("protocol", 255));
            } else if (key == "link-word") {
                scenario.linkWord = static_cast<uint16_t>(line.Number("link word", 0xFFFF));
            } else if (key == "capacity") {
                scenario.capacity = static_cast<uint32_t>(line.Number("capacity", 0xFFFFFF));
                lines.capacity = lineNumber;
            } else if (key == "battery") {
                scenario.battery = static_cast<int16_t>(line.Signed("battery", INT16_MIN, INT16_MAX));
            } else if (key == "item29") {
                scenario.item29 = static_cast<uint8_t>(line.Number("item29", 255));
            } else if (key == "item2") {
                scenario.item2 = static_cast<uint8_t>(line.Number("item2", 255));
            } else if (key == "reading-count") {
                scenario.readingCount = static_cast<uint32_t>(line.Number("reading count", 0xFFFFFFFF));
            } else if (key == "speed-mask") {
                scenario.speedMask = static_cast<uint8_t>(line.Number("speed mask", 255));
            } else if (key == "transfer-size") {
                scenario.transferSize = static_cast<uint16_t>(line.Number("transfer size", 0xFFFF));
            } else if (key == "start-rate") {
                // The upper bound alone would let odd rates through, so the number must also be
                // one of the listed line rates.
                const uint64_t rate = line.Number("start rate", 115200);
                if (!IsLineRate(rate)) {
                    throw ScenarioError("start rate " + std::to_string(rate) + " is not one of 1200 to 115200");
                }
                scenario.startRate = static_cast<uint32_t>(rate);
            } else if (key == "speed-fallback") {
                scenario.speedFallbackMs = static_cast<uint32_t>(line.Number("speed fallback", 3600000));
            } else if (key == "clock") {
                scenario.clock = line.Date("clock");
            } else if (key == "text") {
                scenario.text = line.Quoted("text");
                // The length is that of the bytes after the escapes are resolved: \x41 counts as
                // one, not four.
                if (scenario.text.size() > 64) {
                    throw ScenarioError("the text is longer than 64 bytes");
                }
            } else if (key == "timing") {
                for (uint8_t& value : scenario.timing) {
                    value = static_cast<uint8_t>(line.Number("timing value", 255));
                }
            } else if (key == "flags") {
                scenario.flags = static_cast<uint8_t>(line.Number("flags", 255));
                scenario.flags2 = static_cast<uint8_t>(line.Number("flags", 255));
                // The scale has a key of its own, so the same bit is refused here rather than
                // letting two lines contradict each other: 0x85 is an error, 0x05 is not.
                if ((scenario.flags & 0x80) != 0) {
                    throw ScenarioError("bit 7 of the first flags byte is the scale: give it with 'scale'");
                }
            } else if (key == "scale") {
                scenario.fahrenheit = line.Switch("scale", "fahrenheit", "celsius");
            } else if (key == "name-limits") {
                for (uint8_t& limit : scenario.nameLimits) {
                    limit = static_cast<uint8_t>(line.Number("name limit", 255));
                }
            } else if (key == "initialised") {
                // Both parts share one byte, the major part in the upper four bits, hence the
                // maximum of 15: version 1.2 is stored as 0x12.
                const auto [major, minor] = line.Version("initialised version", 15);
                scenario.initialised = static_cast<uint8_t>(major << 4 | minor);
            } else if (key == "order") {
                scenario.manualOrder = line.Switch("order", "manual", "alphabetical");
            } else if (key == "top") {
                scenario.locationsFirst = line.Switch("top", "locations", "products");
            } else if (key == "entry") {
                ThermometerEntry entry;
                entry.name = line.Quoted("entry name");
                if (entry.name.size() > 255) {
                    throw ScenarioError("an entry name is longer than 255 bytes");
                }
                // The limit keeps entry indices, which count from 1 and are held in one byte,
                // within range.
                if (scenario.entries.size() >= 255) {
                    throw ScenarioError("more than 255 entries");
                }
                scenario.entries.push_back(std::move(entry));
                // Grows together with the entries, so that lines.subs[e][s] in CheckWhole is the
                // line of that very sub-entry.
                lines.subs.emplace_back();
            } else if (key == "sub") {
                // A sub line belongs to the entry line before it, so the order of these lines
                // carries meaning.
                if (scenario.entries.empty()) {
                    throw ScenarioError("a sub-entry before the first entry");
                }
                ThermometerSubEntry sub;
                sub.name = line.Quoted("sub-entry name");
                // The settings may come in any order. A repeated limit, alarm or delay replaces
                // the earlier one, while each action is added to the list, where its place gives
                // the index that readings refer to.
                while (!line.Done()) {
                    const std::string option = line.Word("sub-entry setting");
                    if (option == "upper") {
                        sub.upper = line.Temperature("upper limit");
                    } else if (option == "lower") {
                        sub.lower = line.Temperature("lower limit");
                    } else if (option == "alarms") {
                        sub.alarms = static_cast<uint8_t>(line.Number("alarms", 255));
                    } else if (option == "delay") {
                        sub.delay = static_cast<uint8_t>(line.Number("delay", 255));
                    } else if (option == "action") {
                        sub.actions.push_back(line.Quoted("corrective action"));
                        if (sub.actions.size() > 255) {
                            throw ScenarioError("more than 255 corrective actions");
                        }
                    } else {
                        throw ScenarioError("unknown sub-entry setting '" + option + "'");
                    }
                }
                if (scenario.entries.back().subs.size() >= 255) {
                    throw ScenarioError("more than 255 sub-entries in one entry");
                }
                scenario.entries.back().subs.push_back(std::move(sub));
                lines.subs.back().push_back(lineNumber);
            } else if (key == "user") {
                ThermometerUser user;
                user.name = line.Quoted("user name");
                if (user.name.size() > 20) {
                    throw ScenarioError("a user name is longer than 20 bytes");
                }
                while (!line.Done()) {
                    const std::string option = line.Word("user setting");
                    if (option == "pin") {
                        // Kept as text, so leading zeros survive: 0042 stays four digits. A word
                        // is never empty, which leaves the length and the digits to test.
                        user.pin = line.Word("PIN");
                        if (user.pin.size() > 8 || !std::all_of(user.pin.begin(), user.pin.end(),
                                                                [](char c) { return c >= '0' && c <= '9'; })) {
                            throw ScenarioError("a PIN is one to eight digits");
                        }
                    } else if (option == "password") {
                        user.password = line.Quoted("password");
                        if (user.password.size() > 16) {
                            throw ScenarioError("a password is longer than 16 bytes");
                        }
                    } else if (option == "flags") {
                        user.flags = static_cast<uint16_t>(line.Number("user flags", 0xFFFF));
                    } else {
                        throw ScenarioError("unknown user setting '" + option + "'");
                    }
                }
                if (scenario.users.size() >= 255) {
                    throw ScenarioError("more than 255 users");
                }
                scenario.users.push_back(std::move(user));
            } else if (key == "reading") {
                ThermometerReading reading;
                reading.entry = static_cast<uint8_t>(line.Number("entry index", 255));
                reading.sub = static_cast<uint8_t>(line.Number("sub-entry index", 255));
                reading.user = static_cast<uint8_t>(line.Number("user index", 255));
                reading.temperature = line.Temperature("temperature");
                // Stored as seconds, which lets Generate step through time by adding; the writer
                // turns them back into a date.
                reading.time = ThermometerSeconds(line.Date("time"));
                if (!line.Done()) {
                    if (line.Word("reading setting") != "action") {
                        throw ScenarioError("a reading ends with 'action N' or nothing");
                    }
                    reading.action = static_cast<uint8_t>(line.Number("corrective action index", 255));
                }
                scenario.readings.push_back(reading);
                // Added in step with the readings, as CheckWhole looks the line up by the
                // reading's index.
                lines.readings.push_back(lineNumber);
            } else if (key == "generate-readings") {
                // The request is only noted here. Entries, users, firmware and further readings
                // may still follow, and the result depends on them.
                Generation& request = generation.emplace();
                request.line = lineNumber;
                lines.generation = lineNumber;
                request.count = line.Number("reading count", 100000);
                while (!line.Done()) {
                    const std::string option = line.Word("generation setting");
                    if (option == "seed") {
                        request.seed = line.Number("seed", UINT64_MAX);
                    } else if (option == "from") {
                        request.from = line.Date("first time");
                    } else if (option == "every") {
                        request.every = line.Number("seconds between readings", 31536000);
                    } else {
                        throw ScenarioError("unknown generation setting '" + option + "'");
                    }
                }
            } else if (key == "area") {
                const uint64_t area = line.Number("area", 3);
                // Number checks the upper limit only, so 0 has to be refused here.
                if (area == 0) {
                    throw ScenarioError("the areas are 1, 2 and 3");
                }
                // The lookup creates the area even when no bytes follow: "area 3" alone gives an
                // empty raw area, which replaces the built contents just as a filled one does.
                Bytes& bytes = scenario.rawAreas[static_cast<uint8_t>(area)];
                const Bytes more = line.HexRun("area byte");
                // Several lines for one area are joined in order, which is how the writer splits
                // long contents.
                bytes.insert(bytes.end(), more.begin(), more.end());
                // The first line of an area is the one kept, since emplace does not replace.
                lines.rawAreas.emplace(static_cast<uint8_t>(area), lineNumber);
            } else if (key == "reply") {
                const uint8_t code = line.HexByte("reply code");
                // As with areas, a line without bytes sets an empty reply, and further lines for
                // the same code append to it.
                Bytes& bytes = scenario.rawReplies[code];
                const Bytes more = line.HexRun("reply byte");
                bytes.insert(bytes.end(), more.begin(), more.end());
            } else if (key == "area-size") {
                const uint64_t area = line.Number("area", 3);
                if (area == 0) {
                    throw ScenarioError("the areas are 1, 2 and 3");
                }
                // The size may be given once for each area, which the list of single keys cannot
                // express, so the test is made here.
                if (scenario.areaSizes[area]) {
                    throw ScenarioError("a second size for area " + std::to_string(area));
                }
                scenario.areaSizes[area] = static_cast<uint32_t>(line.Number("area size", 0xFFFFFF));
                lines.areaSizes[area] = lineNumber;
            } else if (key == "link-check") {
                scenario.checkLinkWord = line.Switch("link check", "on", "off");
            } else if (key == "link-word-step") {
                scenario.linkWordStep = static_cast<uint16_t>(line.Number("link word step", 0xFFFF));
            } else if (key == "updates") {
                scenario.strictUpdates = line.Switch("updates", "strict", "lenient");
            } else if (key == "reply-delay") {
                scenario.replyDelayMs = static_cast<uint32_t>(line.Number("reply delay", 600000));
            } else if (key == "wait-item") {
                const uint8_t item = static_cast<uint8_t>(line.Number("wait item", 31));
                // A second line for the same item replaces the first.
                scenario.waitItems[item] = static_cast<uint32_t>(line.Number("wait", 600000));
            } else if (key == "fault") {
                scenario.faults.push_back(ReadFaultRule(line));
            } else {
                throw ScenarioError("unknown key '" + key + "'");
            }
            // One test for all keys: whatever a branch did not take is an error.
            line.ExpectEnd();
        } catch (const ScenarioError& fault) {
            error = "line " + std::to_string(lineNumber) + ": " + fault.what();
            return std::nullopt;
        }
    }
    // Generation has to come before the check, so that the generated readings are tested for their
    // dates and for the room they need.
    if (generation) {
        Generate(*generation, scenario);
    }
    if (std::optional<std::string> fault = CheckWhole(scenario, lines)) {
        error = *fault;
        return std::nullopt;
    }
    return scenario;
}

namespace {

// Gives 0x and upper-case digits, a form that Number reads back.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The counterpart of Tokenize: bytes outside printable ASCII become \xHH, so a line feed in a name
// cannot break the line. The bytes 41 22 0A come out as "A\"\x0A".
std::string QuotedText(const Bytes& bytes) {
    std::string text = "\"";
    for (uint8_t byte : bytes) {
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text + "\"";
}

std::string Tenths(int16_t tenths) {
    // Widened to int so that the lowest value, -32768, can be negated. The sign is written
    // separately because -5 / 10 is 0 and would lose it: -5 gives -0.5.
    const int value = tenths;
    const int magnitude = value < 0 ? -value : value;
    return std::string(value < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

// Zero-padded to the fixed 19 characters that Line::Date insists on, for years of up to four
// digits.
std::string DateText(const ThermometerDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
    return text;
}

// Hex bytes in lines of 32 under one key.
void WriteHexLines(std::string& out, const std::string& key, const Bytes& bytes) {
    // The bare key has to be written, because reading it back is what creates the empty area or
    // reply; without it the built contents would return.
    if (bytes.empty()) {
        out += key + "\n";
        return;
    }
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

} // namespace

// Writes a scenario as text that ReadThermometerScenario takes. Optional values that are not set
// are left out, so they stay unset when read again. Generated readings are written one by one like
// the others, so no seed is needed to get them back.
std::string WriteThermometerScenario(const ThermometerScenario& s) {
    std::string out = "# A simulated thermometer's state; see tools/README-thermometer.md.\n";
    // A text starting with a line feed, as the section headings do, puts a blank line in front.
    const auto line = [&](const std::string& text) { out += text + "\n"; };
    char serial[32];
    std::snprintf(serial, sizeof serial, "%02X %02X %02X %02X", s.serial[0], s.serial[1], s.serial[2], s.serial[3]);

    line("\n# identity");
    line("firmware " + std::to_string(s.firmwareMajor) + "." + std::to_string(s.firmwareMinor));
    line(std::string("serial ") + serial);
    if (s.serialAfterUpdate) {
        const std::array<uint8_t, 4>& next = *s.serialAfterUpdate;
        std::snprintf(serial, sizeof serial, "%02X %02X %02X %02X", next[0], next[1], next[2], next[3]);
        line(std::string("serial-after-update ") + serial);
    }
    line("variant " + std::to_string(s.variantA) + " " + std::to_string(s.variantB));
    line("model-id " + std::to_string(s.modelId));
    line("protocol " + std::to_string(s.protocol));
    line("link-word " + Hex(s.linkWord));
    line("capacity " + std::to_string(s.capacity));
    line("battery " + std::to_string(s.battery));
    line("item29 " + std::to_string(s.item29));
    line("item2 " + std::to_string(s.item2));
    if (s.readingCount) {
        line("reading-count " + std::to_string(*s.readingCount));
    }

    line("\n# link");
    line("speed-mask " + Hex(s.speedMask));
    line("transfer-size " + std::to_string(s.transferSize));
    line("start-rate " + std::to_string(s.startRate));
    line("speed-fallback " + std::to_string(s.speedFallbackMs));
    line("link-check " + std::string(s.checkLinkWord ? "on" : "off"));
    line("link-word-step " + std::to_string(s.linkWordStep));
    line("updates " + std::string(s.strictUpdates ? "strict" : "lenient"));
    line("reply-delay " + std::to_string(s.replyDelayMs));
    for (const auto& [item, wait] : s.waitItems) {
        line("wait-item " + std::to_string(item) + " " + std::to_string(wait));
    }

    line("\n# clock and settings");
    if (s.clock) {
        line("clock " + DateText(*s.clock));
    }
    line("text " + QuotedText(s.text));
    line("timing " + std::to_string(s.timing[0]) + " " + std::to_string(s.timing[1]) + " " +
         std::to_string(s.timing[2]));
    // Bit 7 is masked off because the reader refuses it here; the scale line below carries that
    // setting.
    line("flags " + Hex(s.flags & 0x7F) + " " + Hex(s.flags2));
    line("scale " + std::string(s.fahrenheit ? "fahrenheit" : "celsius"));
    line("name-limits " + std::to_string(s.nameLimits[0]) + " " + std::to_string(s.nameLimits[1]) + " " +
         std::to_string(s.nameLimits[2]) + " " + std::to_string(s.nameLimits[3]));

    line("\n# database");
    // Takes the packed byte apart again: 0x12 gives 1.2.
    line("initialised " + std::to_string(s.initialised >> 4) + "." + std::to_string(s.initialised & 0x0F));
    line("order " + std::string(s.manualOrder ? "manual" : "alphabetical"));
    line("top " + std::string(s.locationsFirst ? "locations" : "products"));
    // Each entry is followed at once by its own sub-entries, as the reader attaches them to the
    // latest entry.
    for (const ThermometerEntry& entry : s.entries) {
        line("entry " + QuotedText(entry.name));
        for (const ThermometerSubEntry& sub : entry.subs) {
            std::string text = "sub " + QuotedText(sub.name) + " upper " + Tenths(sub.upper) + " lower " +
                               Tenths(sub.lower) + " alarms " + std::to_string(sub.alarms) + " delay " +
                               std::to_string(sub.delay);
            for (const Bytes& action : sub.actions) {
                text += " action " + QuotedText(action);
            }
            line(text);
        }
    }

    line("\n# users");
    for (const ThermometerUser& user : s.users) {
        std::string text = "user " + QuotedText(user.name);
        // A PIN is a bare word and cannot be written empty, so the key is dropped; a password is
        // quoted, and "" reads back as empty.
        if (!user.pin.empty()) {
            text += " pin " + user.pin;
        }
        line(text + " password " + QuotedText(user.password) + " flags " + Hex(user.flags));
    }

    line("\n# readings");
    for (const ThermometerReading& reading : s.readings) {
        std::string text = "reading " + std::to_string(reading.entry) + " " + std::to_string(reading.sub) + " " +
                           std::to_string(reading.user) + " " + Tenths(reading.temperature) + " " +
                           DateText(ThermometerDateOf(reading.time));
        // Action 0 means none, and leaving it out gives the same reading.
        if (reading.action != 0) {
            text += " action " + std::to_string(reading.action);
        }
        line(text);
    }

    line("\n# memory");
    // The array is indexed by the area number, so place 0 is unused.
    for (uint8_t area = 1; area <= 3; ++area) {
        if (s.areaSizes[area]) {
            line("area-size " + std::to_string(area) + " " + std::to_string(*s.areaSizes[area]));
        }
    }
    for (const auto& [area, bytes] : s.rawAreas) {
        WriteHexLines(out, "area " + std::to_string(area), bytes);
    }
    // The code is part of the key text, so each continued line of 32 bytes repeats it and appends
    // to the same reply.
    for (const auto& [code, bytes] : s.rawReplies) {
        char key[16];
        std::snprintf(key, sizeof key, "reply %02X", code);
        WriteHexLines(out, key, bytes);
    }

    line("\n# faults");
    // The rules keep their order in the file, and so in the scenario read from it.
    for (const ThermometerFaultRule& rule : s.faults) {
        char command[8] = "*";
        if (rule.command) {
            std::snprintf(command, sizeof command, "%02X", *rule.command);
        }
        // Gives the three forms ReadFaultRule knows: * for all from the first on, 3+ for the third
        // and later ones, 3 for the third alone.
        const std::string occurrence = rule.onward && rule.from == 1 ? "*"
                                       : rule.onward                 ? std::to_string(rule.from) + "+"
                                                                     : std::to_string(rule.from);
        line("fault " + std::string(command) + " " + occurrence + " " + DescribeThermometerFault(rule.fault));
    }
    return out;
}

} // namespace kx::tools
