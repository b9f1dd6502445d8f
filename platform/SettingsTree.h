#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The contents of one settings root: keys named by paths of names separated by '\', each holding named,
// typed values. Key paths and value names compare without regard to ASCII case and keep the case they
// were first written with.
//
// Stored form (one plain text file per root), line by line:
//   kestralogix-settings 1            first line
//   [Software\Kelvra VMQ\Options]     a key
//   number TempScale=1                a 32-bit number in decimal
//   text FieldActiveLog=/data/a.dat   8-bit text
//   binary Block=00ff10               bytes as pairs of lower-case hex digits
//   end                               last line: a file without it was cut short
// Empty lines and lines starting with '#' are skipped. In key paths, names and texts, '%', control
// characters and DEL are written as %XX, and names also escape '='.
namespace kx::platform {

using SettingsValue = std::variant<std::string, uint32_t, std::vector<uint8_t>>;

struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view left, std::string_view right) const;
};

class SettingsTree {
public:
    using Values = std::map<std::string, SettingsValue, CaseInsensitiveLess>;

    // A path is valid when it is not empty and none of its '\'-separated names is empty.
    static bool IsValidKeyPath(std::string_view path);

    // The values of the key itself; null when it holds none.
    const Values* FindKey(std::string_view path) const;
    // True when the key holds values or has sub-keys that do.
    bool HasKey(std::string_view path) const;
    const SettingsValue* FindValue(std::string_view path, std::string_view name) const;
    std::vector<std::string> ValueNames(std::string_view path) const;
    // Names of the direct sub-keys, in order.
    std::vector<std::string> SubKeyNames(std::string_view path) const;

    // False (and nothing changed) for an invalid path.
    bool SetValue(std::string_view path, std::string_view name, SettingsValue value);
    bool DeleteValue(std::string_view path, std::string_view name);
    // Deletes the key with all its sub-keys; false when there was nothing to delete.
    bool DeleteKey(std::string_view path);

    bool Empty() const { return keys_.empty(); }
    bool operator==(const SettingsTree& other) const;

    std::string Serialize() const;
    // The tree a stored text holds, or nothing with the problem (line number and reason) when the text
    // is not exactly what Serialize writes (apart from comments and empty lines).
    static std::optional<SettingsTree> Parse(std::string_view text, std::string& problem);

private:
    std::map<std::string, Values, CaseInsensitiveLess> keys_;
};

} // namespace kx::platform
