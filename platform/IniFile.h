#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// INI text files at a path of the user's choosing: "[Section]" lines open a section, "Item=Value" lines
// hold values. Section and item names compare without regard to ASCII case and keep the case they were
// first written with; names and values are taken with surrounding blanks removed. Lines the file holds that
// are neither (comments starting with ';' or '#', blank lines, anything else) are kept where they stand
// and written back unchanged, so a file a person or another program wrote keeps its comments.
//
// Writing follows the settings store's rules (platform/SettingsStore.h): read-modify-write under an
// advisory lock on <path>.lock, the new text written through platform/AtomicFile.h (temporary file,
// flushed, renamed). A file that exists but cannot be read (no permission, a folder, too large, holding
// NUL bytes) is reported through the settings problem handler, reads as empty and is never overwritten.
namespace kx::platform {

// A name or value as the file holds it: without the blanks (space, tab, CR, FF, VT) at both ends.
std::string_view TrimIniBlanks(std::string_view text);

// The parsed text of one INI file.
class IniDocument {
public:
    // Lines end at "\n" ("\r\n" is taken too); a missing last line end is fine.
    static IniDocument Parse(std::string_view text);
    std::string Serialize() const;

    std::optional<std::string> Read(std::string_view section, std::string_view item) const;
    // Replaces the item's value, or adds it at the end of its section (after the section's last value line),
    // or adds the section at the end of the file.
    void Write(std::string_view section, std::string_view item, std::string_view value);
    // Removes the section's header and every line up to the next section header; false when there was none.
    bool EraseSection(std::string_view section);
    bool DeleteItem(std::string_view section, std::string_view item);

    // Section names in file order; item names of a section in file order.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Items(std::string_view section) const;

private:
    struct Line {
        std::string text; // the line as read (without its end), or as it will be written
        int kind = 0;     // implementation's: header, value or other
        std::string section;
        std::string name;
        std::string value;
    };
    // A new line's text, ended as the file's lines are ("\r\n" files keep theirs).
    std::string NewLine(std::string text) const;

    std::vector<Line> lines_;
    bool finalLineEnd_ = true; // false when the text read ended without a line end
    bool crLf_ = false;        // the first line read ended with "\r\n"
};

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // The file as stored now; a missing file is an empty document. False (and an empty document) when the
    // file exists but cannot be read; the problem is reported and in ErrorText.
    bool Read(IniDocument& document, std::string* errorText = nullptr) const;
    // Applies the change to the stored text and writes it back, all under the lock. False, with a text
    // naming the file and the reason, when the file cannot be read or written; the file then holds what it
    // held before.
    bool Update(const std::function<void(IniDocument&)>& change, std::string* errorText = nullptr);

private:
    std::string path_;
};

} // namespace kx::platform
