/*
 * Holds settings as key paths, each with its named values, and converts them to and from a
 * line-based text. The keys are stored flat: a sub-key is an entry whose path begins with the
 * parent's path and a backslash, so the sub-key operations scan the entries by prefix, ignoring
 * ASCII case. Serialize and Parse are counterparts and must change together: escaping keeps
 * control characters out of the lines, and the closing line lets Parse tell a whole file from one
 * cut short.
 */
#include "platform/SettingsTree.h"

#include <set>

namespace kx::platform {

namespace {

// Parse compares the whole first line with this text, so a file with another number at its end is
// refused.
constexpr std::string_view kHeaderLine = "kestralogix-settings 1";
constexpr std::string_view kEndLine = "end";
// The trailing space belongs to the word, so what follows it starts directly with the value's
// name.
constexpr std::string_view kTextWord = "text ";
constexpr std::string_view kNumberWord = "number ";
constexpr std::string_view kBinaryWord = "binary ";
// Binary data is written in lower case and escapes in upper case; HexValue reads both.
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kEscapeDigits[] = "0123456789ABCDEF";

// Folds A to Z alone, whatever the locale, and leaves bytes from 0x80 up as they are, so accented
// letters in UTF-8 keep their case.
unsigned char LowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// An empty prefix matches every text, which is how the top level takes in all keys.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (LowerAscii(static_cast<unsigned char>(text[i])) != LowerAscii(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// The prefix that every sub-key path of the key starts with; empty for the top level.
std::string SubKeyPrefix(std::string_view path) {
    // The closing backslash keeps a key apart from its neighbours: "Ports\" matches "Ports\A" but
    // not "PortsOld".
    return path.empty() ? std::string() : std::string(path) + '\\';
}

void AppendEscaped(std::string& out, std::string_view text, bool isName) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // '%' is escaped because it starts an escape, and '=' in names because Parse splits a
        // value line at the first one. The name "a=b" is written as "a%3Db", and a line feed
        // becomes "%0A", so a value always stays on one line.
        if (byte < 0x20 || byte == 0x7F || c == '%' || (isName && c == '=')) {
            out += '%';
            out += kEscapeDigits[byte >> 4];
            out += kEscapeDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

// Answers -1 for a character that is no hex digit; callers must check that before combining two
// digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const unsigned char lower = LowerAscii(static_cast<unsigned char>(c));
    if (lower >= 'a' && lower <= 'f') {
        return lower - 'a' + 10;
    }
    return -1;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t run = i;
        for (; run < text.size() && text[run] != '%'; ++run) {
            // AppendEscaped leaves no raw control character behind, so one found here means the
            // text was not written by Serialize.
            const auto byte = static_cast<unsigned char>(text[run]);
            if (byte < 0x20 || byte == 0x7F) {
                return false;
            }
        }
        out.append(text.substr(i, run - i));
        if (run == text.size()) {
            break;
        }
        // Two characters must follow the '%': in "a%4" run is 1 and the size 3, so it is refused,
        // while "a%41" has size 4 and passes.
        if (run + 2 >= text.size()) {
            return false;
        }
        const int high = HexValue(text[run + 1]);
        const int low = HexValue(text[run + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        // For "a%3Db" the digits 3 and 13 give 61, which is '=', and reading goes on at index 4.
        out += static_cast<char>(high * 16 + low);
        i = run + 3;
    }
    return true;
}

std::optional<uint32_t> ParseNumber(std::string_view text) {
    // Ten digits are enough for 4294967295, and even 9999999999 fits in 64 bits, so the sum cannot
    // wrap before the range check; 4294967296 passes here and is refused there.
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<std::vector<uint8_t>> ParseBinary(std::string_view text) {
    // Two digits make a byte, so an odd count is refused. Empty text is valid and gives an empty
    // vector, as Serialize writes for a value without bytes.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

} // namespace

bool CaseInsensitiveLess::operator()(std::string_view left, std::string_view right) const {
    // The first differing byte decides, so "COM10" comes before "COM2"; when one text is the start
    // of the other, the shorter comes first. "com1" and "COM1" are neither less than the other and
    // so count as equal.
    const size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char a = LowerAscii(static_cast<unsigned char>(left[i]));
        const unsigned char b = LowerAscii(static_cast<unsigned char>(right[i]));
        if (a != b) {
            return a < b;
        }
    }
    return left.size() < right.size();
}

bool SettingsTree::IsValidKeyPath(std::string_view path) {
    if (path.empty()) {
        return false;
    }
    size_t start = 0;
    while (true) {
        const size_t separator = path.find('\\', start);
        const size_t end = separator == std::string_view::npos ? path.size() : separator;
        // An empty part is refused, whether from a leading, doubled or trailing backslash: for
        // "A\" the second round starts at 2, finds no separator and ends at 2 as well.
        if (end == start) {
            return false;
        }
        if (separator == std::string_view::npos) {
            return true;
        }
        start = separator + 1;
    }
}

// The answer points into the tree, so it must not be used after the tree is gone or the key
// erased.
const SettingsTree::Values* SettingsTree::FindKey(std::string_view path) const {
    const auto found = keys_.find(path);
    return found == keys_.end() ? nullptr : &found->second;
}

bool SettingsTree::HasKey(std::string_view path) const {
    if (FindKey(path) != nullptr) {
        return true;
    }
    // A key also exists when just something below it is stored: with "A\B" in the tree, "A" is
    // present without an entry of its own. The empty path is present as soon as the tree holds a
    // key.
    const std::string prefix = SubKeyPrefix(path);
    for (const auto& entry : keys_) {
        if (StartsWithNoCase(entry.first, prefix)) {
            return true;
        }
    }
    return false;
}

const SettingsValue* SettingsTree::FindValue(std::string_view path, std::string_view name) const {
    const Values* values = FindKey(path);
    if (values == nullptr) {
        return nullptr;
    }
    const auto found = values->find(name);
    return found == values->end() ? nullptr : &found->second;
}

std::vector<std::string> SettingsTree::ValueNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const Values* values = FindKey(path)) {
        for (const auto& entry : *values) {
            names.push_back(entry.first);
        }
    }
    return names;
}

std::vector<std::string> SettingsTree::SubKeyNames(std::string_view path) const {
    const std::string prefix = SubKeyPrefix(path);
    // The set merges names that differ only in case and keeps the spelling met first.
    std::set<std::string, CaseInsensitiveLess> names;
    for (const auto& entry : keys_) {
        if (StartsWithNoCase(entry.first, prefix) && entry.first.size() > prefix.size()) {
            // For the key "A" and the entry "A\B\C" the rest is "B\C", and the part before the
            // backslash, "B", is added. Deeper entries under "A\B" give the same name again, which
            // the set drops.
            const std::string_view rest = std::string_view(entry.first).substr(prefix.size());
            names.emplace(rest.substr(0, rest.find('\\')));
        }
    }
    return {names.begin(), names.end()};
}

bool SettingsTree::SetValue(std::string_view path, std::string_view name, SettingsValue value) {
    // Parse refuses such paths, so storing one would produce a file that cannot be read back.
    if (!IsValidKeyPath(path)) {
        return false;
    }
    auto key = keys_.find(path);
    if (key == keys_.end()) {
        key = keys_.emplace(std::string(path), Values()).first;
    }
    auto existing = key->second.find(name);
    if (existing != key->second.end()) {
        // Just the value is replaced; the name keeps the spelling it was stored with.
        existing->second = std::move(value);
    } else {
        key->second.emplace(std::string(name), std::move(value));
    }
    return true;
}

bool SettingsTree::DeleteValue(std::string_view path, std::string_view name) {
    const auto key = keys_.find(path);
    if (key == keys_.end()) {
        return false;
    }
    const auto value = key->second.find(name);
    if (value == key->second.end()) {
        return false;
    }
    key->second.erase(value);
    // A key without values is dropped, as Parse does too, so the tree stays equal to what is read
    // back from its file.
    if (key->second.empty()) {
        keys_.erase(key);
    }
    return true;
}

bool SettingsTree::DeleteKey(std::string_view path) {
    // This also turns away the empty path, whose empty prefix would match every entry and clear
    // the tree.
    if (!IsValidKeyPath(path)) {
        return false;
    }
    const std::string prefix = SubKeyPrefix(path);
    bool deleted = false;
    for (auto entry = keys_.begin(); entry != keys_.end();) {
        // Neither being less than the other means equal apart from case. The key itself needs this
        // test because the prefix ends in a backslash and so matches sub-keys alone.
        if (!CaseInsensitiveLess()(entry->first, path) && !CaseInsensitiveLess()(path, entry->first)) {
            entry = keys_.erase(entry);
            deleted = true;
        } else if (StartsWithNoCase(entry->first, prefix)) {
            // erase answers the entry after the removed one, so the loop steps forward itself only
            // when nothing was erased.
            entry = keys_.erase(entry);
            deleted = true;
        } else {
            ++entry;
        }
    }
    return deleted;
}

// Spelling counts here: trees holding "Ports" and "ports" are unequal, although
// CaseInsensitiveLess treats the two as the same. The sizes are compared first so that the
// right-hand iterators cannot run past their end.
bool SettingsTree::operator==(const SettingsTree& other) const {
    if (keys_.size() != other.keys_.size()) {
        return false;
    }
    for (auto left = keys_.begin(), right = other.keys_.begin(); left != keys_.end(); ++left, ++right) {
        if (left->first != right->first || left->second.size() != right->second.size()) {
            return false;
        }
        for (auto a = left->second.begin(), b = right->second.begin(); a != left->second.end(); ++a, ++b) {
            if (a->first != b->first || a->second != b->second) {
                return false;
            }
        }
    }
    return true;
}

std::string SettingsTree::Serialize() const {
    std::string out(kHeaderLine);
    out += '\n';
    for (const auto& [path, values] : keys_) {
        out += '[';
        // A ']' or '=' in the path can stay as it is, since Parse takes the last character of the
        // line as the closing bracket.
        AppendEscaped(out, path, false);
        out += "]\n";
        for (const auto& [name, value] : values) {
            if (const auto* text = std::get_if<std::string>(&value)) {
                out += kTextWord;
                AppendEscaped(out, name, true);
                out += '=';
                AppendEscaped(out, *text, false);
            } else if (const auto* number = std::get_if<uint32_t>(&value)) {
                out += kNumberWord;
                AppendEscaped(out, name, true);
                out += '=';
                out += std::to_string(*number);
            } else {
                out += kBinaryWord;
                AppendEscaped(out, name, true);
                out += '=';
                // Each byte gives two digits without a separator: 0x0A and 0xFF are written as
                // "0aff".
                for (uint8_t byte : std::get<std::vector<uint8_t>>(value)) {
                    out += kHexDigits[byte >> 4];
                    out += kHexDigits[byte & 0xF];
                }
            }
            out += '\n';
        }
    }
    out += kEndLine;
    out += '\n';
    return out;
}

std::optional<SettingsTree> SettingsTree::Parse(std::string_view text, std::string& problem) {
    SettingsTree tree;
    Values* current = nullptr;
    bool ended = false;
    size_t lineNumber = 0;
    size_t position = 0;
    // Captures the line number by reference, so the message names the line being read when it is
    // called.
    const auto fail = [&](const char* reason) -> std::optional<SettingsTree> {
        problem = "line " + std::to_string(lineNumber) + ": " + reason;
        return std::nullopt;
    };

    while (position < text.size()) {
        const size_t newline = text.find('\n', position);
        // The last line may lack its newline; position then becomes one past the size and ends the
        // loop.
        const size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = text.substr(position, end - position);
        position = end + 1;
        ++lineNumber;

        // Tested before blank lines and '#' lines are skipped, so neither may stand ahead of the
        // header.
        if (lineNumber == 1) {
            if (line != kHeaderLine) {
                return fail("not a settings file");
            }
            continue;
        }
        // These lines are allowed even after the end line. They are not kept in the tree, so the
        // next Serialize leaves them out.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (ended) {
            return fail("data after the end line");
        }
        if (line == kEndLine) {
            ended = true;
            continue;
        }
        if (line.front() == '[') {
            std::string path;
            if (line.size() < 2 || line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), path) ||
                !IsValidKeyPath(path)) {
                return fail("bad key name");
            }
            const auto inserted = tree.keys_.emplace(std::move(path), Values());
            // emplace does not replace an existing entry, so a repeated key shows here instead of
            // silently merging two lists.
            if (!inserted.second) {
                return fail("key listed twice");
            }
            // The value lines that follow belong to this key until the next bracket line.
            current = &inserted.first->second;
            continue;
        }

        std::string_view rest;
        int type = 0;
        if (line.starts_with(kTextWord)) {
            rest = line.substr(kTextWord.size());
        } else if (line.starts_with(kNumberWord)) {
            rest = line.substr(kNumberWord.size());
            type = 1;
        } else if (line.starts_with(kBinaryWord)) {
            rest = line.substr(kBinaryWord.size());
            type = 2;
        } else {
            return fail("unknown line");
        }
        if (current == nullptr) {
            return fail("value outside a key");
        }
        // The first '=' ends the name, and later ones belong to the value: "text Path=a=b" gives
        // the name "Path" and the text "a=b".
        const size_t equals = rest.find('=');
        std::string name;
        if (equals == std::string_view::npos || !Unescape(rest.substr(0, equals), name)) {
            return fail("bad value name");
        }
        const std::string_view body = rest.substr(equals + 1);
        SettingsValue value;
        if (type == 0) {
            std::string decoded;
            if (!Unescape(body, decoded)) {
                return fail("bad text");
            }
            value = std::move(decoded);
        } else if (type == 1) {
            const auto number = ParseNumber(body);
            if (!number) {
                return fail("bad number");
            }
            value = *number;
        } else {
            auto bytes = ParseBinary(body);
            if (!bytes) {
                return fail("bad binary data");
            }
            value = std::move(*bytes);
        }
        if (!current->emplace(std::move(name), std::move(value)).second) {
            return fail("value listed twice");
        }
    }
    if (lineNumber == 0) {
        return fail("empty file");
    }
    // A file cut off exactly between two lines parses without complaint up to this point; the
    // missing end line is what gives it away.
    if (!ended) {
        return fail("cut short (no end line)");
    }
    // A key listed without values holds nothing: drop it so that the tree equals what it will write.
    std::erase_if(tree.keys_, [](const auto& entry) { return entry.second.empty(); });
    return tree;
}

} // namespace kx::platform
