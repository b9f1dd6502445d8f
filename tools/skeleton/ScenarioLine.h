#pragma once

#include "tools/skeleton/CalendarDate.h"
#include "tools/skeleton/LinkFraming.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One line of a scenario file, cut into blank-separated tokens and read token by token. A token in double
// quotes is a text and may hold blanks and the escapes \", \\ and \xHH (any byte). Every reader throws a
// ScenarioError that says what is wrong; the scenario reader puts the line number in front of it.
namespace kx::tools {

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ScenarioLine {
public:
    // Throws ScenarioError for a text without its closing quote or with a bad escape.
    explicit ScenarioLine(std::string_view text);

    bool Done() const { return next_ >= tokens_.size(); }
    bool Empty() const { return tokens_.empty(); }
    // The next token's text, without taking it; empty at the end.
    const std::string& Peek() const;

    // A token that is not in quotes.
    std::string Word(const char* what);
    // A token in double quotes.
    Bytes Quoted(const char* what);
    // A number, decimal or with 0x hexadecimal, at most `maximum`.
    uint64_t Number(const char* what, uint64_t maximum);
    // A decimal number, possibly negative, from minimum to maximum.
    int64_t Signed(const char* what, int64_t minimum, int64_t maximum);
    // Number and Signed in the widths the instruments' settings take: a byte (at most `maximum`), a 16-bit
    // word, a signed 16-bit number.
    uint8_t Byte(const char* what, uint64_t maximum = 255);
    uint16_t Word16(const char* what);
    int16_t Signed16(const char* what);
    // A token in double quotes of at most `maximum` bytes.
    Bytes Text(const char* what, size_t maximum);
    // A password in double quotes: 0 to 4 digits.
    Bytes DigitPassword();
    // A byte as two hex digits.
    uint8_t HexByte(const char* what);
    // Hex bytes up to the end of the line.
    Bytes HexRun(const char* what);
    // An item's value on an `item` line, after its id: the word `bytes` and hex bytes up to the end of the line
    // (1 to mostBytes of them; 0: no most), or a number from INT32_MIN to UINT32_MAX. The other of the two is
    // left as it was.
    void ItemValue(std::optional<int64_t>& number, Bytes& bytes, size_t mostBytes = 0);
    // A date and time YYYY-MM-DDTHH:MM:SS.
    CalendarDate Date(const char* what);
    // A version "MAJOR.MINOR", each part at most `maximum`.
    std::pair<uint8_t, uint8_t> Version(const char* what, unsigned maximum);
    // One of two words; true for `on`.
    bool Switch(const char* what, const char* on, const char* off);
    // Throws when tokens are left.
    void ExpectEnd();

    static bool IsHexByte(const std::string& token);

private:
    struct Token {
        std::string text;
        bool quoted = false;
    };
    static std::vector<Token> Tokenize(std::string_view line);

    std::vector<Token> tokens_;
    size_t next_ = 0;
};

} // namespace kx::tools
