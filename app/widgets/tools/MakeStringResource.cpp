// Builds a "STR0" string resource from its source tables and writes it as a C++ source file holding the
// resource bytes. A malformed table (a line without a tab, an id that is not a number from 1 to 65535, an
// id given twice, in one table or across them, text that is not UTF-8, a backslash that starts no known
// escape) stops the build with a message naming the line. In a text "\n" stands for a line break and "\\" for a
// backslash, so that texts ending in or holding line breaks keep to one line of the table.
//
// Usage: MakeStringResource <table> <output.cpp>  (the component set's table, as kx::widgets::kZivStringResource)
//        MakeStringResource --symbol <namespace> <name> <output.cpp> <table>...
//
// Resource layout (little-endian): "STR0", u32 count, count entries of (u32 id, u32 offset of the text
// from the start, u32 length in UTF-16 code units) in ascending id order, then the texts in UTF-16LE,
// one after another in entry order, without terminators.
#include "platform/AtomicFile.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool decodeUtf8(const std::string& text, std::u16string& out) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const int extra = lead < 0x80             ? 0
                          : (lead & 0xE0) == 0xC0 ? 1
                          : (lead & 0xF0) == 0xE0 ? 2
                          : (lead & 0xF8) == 0xF0 ? 3
                                                  : -1;
        if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= text.size())) {
            return false;
        }
        uint32_t codePoint = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // Overlong forms, UTF-16 surrogates and code points beyond U+10FFFF are not UTF-8 either; taken as
        // they come they would put a different character, or a broken UTF-16 unit, into the resource.
        static constexpr uint32_t kShortestForm[] = {0, 0x80, 0x800, 0x10000};
        if (codePoint < kShortestForm[extra] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
            return false;
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Replaces the escapes "\n" (line break) and "\\" (backslash); false for any other backslash.
bool unescape(const std::string& text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
        } else if (i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            out += text[++i] == 'n' ? '\n' : '\\';
        } else {
            return false;
        }
    }
    return true;
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    kx::platform::StoreLE32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Reads one table into strings; false, with a message naming the line, when it is malformed.
bool readTable(const char* path, std::map<uint32_t, std::u16string>& strings) {
    std::ifstream table(path, std::ios::binary);
    if (!table) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(table, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t tab = line.find('\t');
        const std::string id = line.substr(0, tab);
        auto fail = [&](const std::string& why) {
            std::cerr << path << ":" << lineNumber << ": " << why << "\n";
            return false;
        };
        if (tab == std::string::npos) {
            return fail("no tab between the id and the text");
        }
        if (id.empty() || id.size() > 5 || id.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(id) == 0 || std::stoul(id) > 0xFFFF) {
            return fail("the id is not a number from 1 to 65535");
        }
        std::string plain;
        if (!unescape(line.substr(tab + 1), plain)) {
            return fail("a backslash starts no known escape (\\n or \\\\)");
        }
        std::u16string text;
        if (!decodeUtf8(plain, text)) {
            return fail("the text is not valid UTF-8");
        }
        if (!strings.emplace(static_cast<uint32_t>(std::stoul(id)), text).second) {
            return fail("id " + id + " is given twice");
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string space = "kx::widgets";
    std::string symbol = "kZivStringResource";
    const char* output = nullptr;
    std::vector<const char*> tables;
    if (argc == 3) {
        tables.push_back(argv[1]);
        output = argv[2];
    } else if (argc >= 6 && std::string(argv[1]) == "--symbol") {
        space = argv[2];
        symbol = argv[3];
        output = argv[4];
        tables.assign(argv + 5, argv + argc);
    } else {
        std::cerr << "usage: MakeStringResource <table> <output.cpp>\n"
                     "       MakeStringResource --symbol <namespace> <name> <output.cpp> <table>...\n";
        return 2;
    }
    std::map<uint32_t, std::u16string> strings;
    for (const char* table : tables) {
        if (!readTable(table, strings)) {
            return 1;
        }
    }

    std::vector<uint8_t> resource = {'S', 'T', 'R', '0'};
    put32(resource, static_cast<uint32_t>(strings.size()));
    uint32_t offset = 8 + 12 * static_cast<uint32_t>(strings.size());
    for (const auto& [id, text] : strings) {
        put32(resource, id);
        put32(resource, offset);
        put32(resource, static_cast<uint32_t>(text.size()));
        offset += 2 * static_cast<uint32_t>(text.size());
    }
    for (const auto& entry : strings) {
        for (char16_t unit : entry.second) {
            uint8_t bytes[2];
            kx::platform::StoreLE16(bytes, unit);
            resource.insert(resource.end(), bytes, bytes + 2);
        }
    }

    std::ostringstream source;
    source << "// Generated from a string table; do not edit.\n"
              "#include <cstddef>\n#include <cstdint>\n\nnamespace "
           << space << " {\n\nextern const uint8_t " << symbol << "[];\nextern const size_t " << symbol
           << "Size;\n\nconst uint8_t " << symbol << "[] = {";
    for (size_t i = 0; i < resource.size(); ++i) {
        source << (i % 16 == 0 ? "\n    " : " ") << static_cast<int>(resource[i]) << ",";
    }
    source << "\n};\nconst size_t " << symbol << "Size = sizeof(" << symbol << ");\n\n} // namespace " << space << "\n";

    // Written whole or not at all, so an interrupted build leaves no half-written source.
    const kx::platform::AtomicFileResult written = kx::platform::AtomicFile::WriteFile(output, source.str());
    if (!written.Ok()) {
        std::cerr << written.errorText << "\n";
        return 1;
    }
    return 0;
}
