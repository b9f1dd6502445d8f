/*
 * Turns INI text into a list of lines and back, so that an edit touches the lines it concerns and
 * the others are written out as they were read. Parsing keeps each line's raw text beside the
 * section, name and value found in it; lookups use the parsed fields while Serialize joins the raw
 * text, so an edit must keep both in step. Where an item is repeated, reading and writing both
 * settle on the first match. An update takes the lock, loads, parses, lets the caller change the
 * document and replaces the file, in that order; a plain read takes no lock.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/SettingsFileAccess.h"
#include "platform/SettingsTree.h"

#include <unistd.h>

namespace kx::platform {

namespace {

// Unscoped, so the values convert to the plain int that the header declares for the line's kind.
// kOther is 0, that field's default, so a line the parser does not recognise needs no marking.
enum LineKind { kOther = 0, kHeader = 1, kValue = 2 };

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Names compare without regard to ASCII case, as the settings store's keys do.
bool SameName(std::string_view left, std::string_view right) {
    // The comparer gives an order, not equality: two names are the same when neither sorts before
    // the other, as with "Color" and "COLOR". Different lengths are settled first.
    const CaseInsensitiveLess less;
    return left.size() == right.size() && !less(left, right) && !less(right, left);
}

// Lines are split at "\n", so the "\r" of a "\r\n" file is still the last character of the raw
// text.
bool EndsWithCarriageReturn(std::string_view text) {
    return !text.empty() && text.back() == '\r';
}

} // namespace

// The result is a view into the caller's text and must not outlive it. "\n" does not count as a
// blank; text of blanks alone gives an empty view.
std::string_view TrimIniBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument document;
    if (text.empty()) {
        return document;
    }
    // Splitting loses this: "a=1" and "a=1\n" both give one line, and Serialize needs to know
    // which it was.
    document.finalLineEnd_ = text.back() == '\n';
    std::string section;
    // Kept apart from the name, because "[]" opens a section whose name is empty.
    bool inSection = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        Line line;
        line.text = std::string(text.substr(start, end - start));
        // The first line alone decides how added lines will end; lines already there keep their
        // own ends even in a mixed file.
        if (start == 0) {
            document.crLf_ = EndsWithCarriageReturn(line.text);
        }
        std::string_view content = TrimIniBlanks(line.text);
        // A file saved by an editor that marks UTF-8 begins with the byte-order mark; it belongs to no name
        // and stays in the line's text, so it is written back as it was.
        if (start == 0 && content.starts_with(kUtf8ByteOrderMark)) {
            content = TrimIniBlanks(content.substr(kUtf8ByteOrderMark.size()));
        }
        // Tested before the value form, so "[a=b]" is a section. A "[" without any "]" falls
        // through, and "[x=1" becomes a value named "[x".
        if (!content.empty() && content.front() == '[' && content.find(']') != std::string_view::npos) {
            // The name runs to the last "]", so that "[A] ; note" is the section A.
            const size_t close = content.rfind(']');
            line.kind = kHeader;
            section = std::string(TrimIniBlanks(content.substr(1, close - 1)));
            inSection = true;
            line.section = section;
        } else if (!content.empty() && content.front() != ';' && content.front() != '#' &&
                   content.find('=') != std::string_view::npos) {
            // The first "=" divides the line, so "Path = a=b" has the name "Path" and the value
            // "a=b".
            const size_t equals = content.find('=');
            const std::string_view name = TrimIniBlanks(content.substr(0, equals));
            // A value before any section, or without a name, cannot be read; it is kept as it stands.
            if (!name.empty() && inSection) {
                line.kind = kValue;
                line.section = section;
                line.name = std::string(name);
                line.value = std::string(TrimIniBlanks(content.substr(equals + 1)));
            }
        }
        document.lines_.push_back(std::move(line));
        // Steps over the "\n". For a last line without one, start becomes size + 1, which ends the
        // loop as well.
        start = end + 1;
    }
    return document;
}

std::string IniDocument::Serialize() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i].text;
        // "\n" goes between lines, and after the last one only when the flag asks for it. A
        // document without lines gives empty text whatever the flag says.
        if (i + 1 < lines_.size() || finalLineEnd_) {
            text += '\n';
        }
    }
    return text;
}

// The first match in file order wins, also across repeated appearances of a section. An item with
// nothing after its "=" gives an empty string, which differs from nullopt for an absent one.
std::optional<std::string> IniDocument::Read(std::string_view section, std::string_view item) const {
    const std::string_view wantedSection = TrimIniBlanks(section);
    const std::string_view wantedItem = TrimIniBlanks(item);
    for (const Line& line : lines_) {
        if (line.kind == kValue && SameName(line.section, wantedSection) && SameName(line.name, wantedItem)) {
            return line.value;
        }
    }
    return std::nullopt;
}

// Adds just the "\r"; the "\n" comes from Serialize.
std::string IniDocument::NewLine(std::string text) const {
    if (crLf_) {
        text += '\r';
    }
    return text;
}

void IniDocument::Write(std::string_view section, std::string_view item, std::string_view value) {
    const std::string_view wantedSection = TrimIniBlanks(section);
    const std::string_view wantedItem = TrimIniBlanks(item);
    const std::string_view newValue = TrimIniBlanks(value);
    // The value in place: the text up to the "=" and the blanks after it stay as they were.
    for (Line& line : lines_) {
        if (line.kind == kValue && SameName(line.section, wantedSection) && SameName(line.name, wantedItem)) {
            // A line of kind kValue was recognised by its "=", so the search cannot fail here.
            const size_t equals = line.text.find('=');
            size_t valueStart = equals + 1;
            while (valueStart < line.text.size() && (line.text[valueStart] == ' ' || line.text[valueStart] == '\t')) {
                ++valueStart;
            }
            // Read before the text is replaced. For "Item = old\r" equals is 5 and valueStart is
            // 7, so the new text is "Item = new\r"; blanks that followed the old value are
            // dropped.
            const bool carriageReturn = EndsWithCarriageReturn(line.text);
            line.text = line.text.substr(0, valueStart) + std::string(newValue) + (carriageReturn ? "\r" : "");
            line.value = std::string(newValue);
            return;
        }
    }

    Line added;
    added.kind = kValue;
    added.name = std::string(wantedItem);
    added.value = std::string(newValue);
    added.text = NewLine(added.name + '=' + added.value);

    // After the last value line of the section's first appearance, or right after its header.
    size_t insertAt = lines_.size();
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != kHeader || !SameName(lines_[i].section, wantedSection)) {
            continue;
        }
        // With the header at 0, a value at 1, a comment at 2 and the next header at 3, insertAt
        // ends as 2: the new item goes above the comments and blank lines that close the section.
        insertAt = i + 1;
        for (size_t j = i + 1; j < lines_.size() && lines_[j].kind != kHeader; ++j) {
            if (lines_[j].kind == kValue) {
                insertAt = j + 1;
            }
        }
        // Takes the header's spelling, not the caller's, as a fresh parse of the written text
        // would.
        added.section = lines_[i].section;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(added));
        // The list has grown by one, so this asks whether the added line is now the last; if so it
        // gets a line end even when the old last line had none.
        if (insertAt == lines_.size() - 1) {
            finalLineEnd_ = true;
        }
        return;
    }

    // A new section at the end, set apart from what is above it by a blank line.
    if (!lines_.empty() && !TrimIniBlanks(lines_.back().text).empty()) {
        lines_.push_back(Line{NewLine(""), kOther, {}, {}, {}});
    }
    Line header;
    header.kind = kHeader;
    header.section = std::string(wantedSection);
    header.text = NewLine('[' + header.section + ']');
    lines_.push_back(std::move(header));
    added.section = std::string(wantedSection);
    lines_.push_back(std::move(added));
    finalLineEnd_ = true;
}

// Each header switches the inside flag, so all appearances of a repeated section go. Lines above
// the first header stay, since the flag starts false.
bool IniDocument::EraseSection(std::string_view section) {
    const std::string_view wanted = TrimIniBlanks(section);
    bool erased = false;
    bool inside = false;
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    for (Line& line : lines_) {
        if (line.kind == kHeader) {
            inside = SameName(line.section, wanted);
            erased = erased || inside;
        }
        if (!inside) {
            kept.push_back(std::move(line));
        }
    }
    lines_ = std::move(kept);
    return erased;
}

// Removes every duplicate of the item; if one were left, Read would find it next and the item
// would seem to be still there.
bool IniDocument::DeleteItem(std::string_view section, std::string_view item) {
    const std::string_view wantedSection = TrimIniBlanks(section);
    const std::string_view wantedItem = TrimIniBlanks(item);
    const size_t before = lines_.size();
    std::erase_if(lines_, [&](const Line& line) {
        return line.kind == kValue && SameName(line.section, wantedSection) && SameName(line.name, wantedItem);
    });
    return lines_.size() != before;
}

// A repeated section is listed once, in its first spelling. Sections without any item are listed
// too.
std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != kHeader) {
            continue;
        }
        bool known = false;
        for (const std::string& name : names) {
            known = known || SameName(name, line.section);
        }
        if (!known) {
            names.push_back(line.section);
        }
    }
    return names;
}

// Collects from all appearances of the section, each name once in its first spelling; an unknown
// section gives an empty list.
std::vector<std::string> IniDocument::Items(std::string_view section) const {
    const std::string_view wanted = TrimIniBlanks(section);
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != kValue || !SameName(line.section, wanted)) {
            continue;
        }
        bool known = false;
        for (const std::string& name : names) {
            known = known || SameName(name, line.name);
        }
        if (!known) {
            names.push_back(line.name);
        }
    }
    return names;
}

namespace {

// The file as stored, with why it cannot be used when it cannot: an INI file is text, so NUL bytes mean it is
// something else.
settings_files::RawFile LoadIniFile(const std::string& path) {
    settings_files::RawFile raw = settings_files::ReadRawFile(path);
    // Changing the state sends both callers down their failure path, so such a file is neither
    // parsed nor rewritten.
    if (raw.state == settings_files::RawFile::State::Loaded && raw.bytes.find('\0') != std::string::npos) {
        raw.state = settings_files::RawFile::State::Unreadable;
        raw.problem = "it holds NUL bytes, so it is no INI text file";
    }
    return raw;
}

} // namespace

bool IniFile::Read(IniDocument& document, std::string* errorText) const {
    const settings_files::RawFile raw = LoadIniFile(path_);
    if (raw.state == settings_files::RawFile::State::Unreadable) {
        const std::string message = path_ + " cannot be read (" + raw.problem + "); its settings are not used";
        settings_files::ReportProblem(message, raw.identity);
        if (errorText != nullptr) {
            *errorText = message;
        }
        // Clears what the caller's document held before, so old settings are not mistaken for the
        // file's.
        document = {};
        return false;
    }
    document = IniDocument::Parse(raw.bytes);
    return true;
}

bool IniFile::Update(const std::function<void(IniDocument&)>& change, std::string* errorText) {
    const auto fail = [&](const std::string& message) {
        if (errorText != nullptr) {
            *errorText = message;
        }
        return false;
    };
    // Must be taken before the file is loaded: otherwise two updates could start from the same
    // text and the later write would lose the earlier change. The lock object lives until the
    // function returns, past the write.
    settings_files::FileLock lock;
    std::string problem;
    if (!lock.Acquire(path_ + ".lock", &problem)) {
        return fail("The INI file " + path_ + " cannot be written: its lock file cannot be made (" + problem + ")");
    }
    const settings_files::RawFile raw = LoadIniFile(path_);
    // Stops before parsing, because an unreadable file would parse as empty and the write would
    // then replace its contents.
    if (raw.state == settings_files::RawFile::State::Unreadable) {
        const std::string message =
            path_ + " cannot be read (" + raw.problem + "); it is left as it is and not written";
        settings_files::ReportProblem(message, raw.identity);
        return fail("The INI file " + message);
    }
    // A file made read-only on purpose is left alone. Its mode says so even to the superuser, for whom access()
    // always grants writing.
    if (raw.state == settings_files::RawFile::State::Loaded &&
        ((raw.mode & 0222) == 0 || ::access(path_.c_str(), W_OK) != 0)) {
        return fail("The INI file " + path_ + " cannot be written: it is read-only");
    }

    IniDocument document = IniDocument::Parse(raw.bytes);
    // Works on the copy in memory while the lock is held. The document is written afterwards even
    // if nothing was changed.
    change(document);

    // Only the holder of the lock writes the temporary file, so a fixed name is safe.
    AtomicFileOptions options;
    options.fixedTemporaryName = true;
    // The write puts a new file in place of the old one, so the old mode has to be handed over to
    // survive. A file that did not exist gets the default mode of the options.
    if (raw.state == settings_files::RawFile::State::Loaded) {
        options.newFileMode = raw.mode;
    }
    const AtomicFileResult written = AtomicFile::WriteFile(path_, document.Serialize(), options);
    if (!written.Ok()) {
        return fail("The INI file cannot be written: " + written.errorText);
    }
    return true;
}

} // namespace kx::platform
