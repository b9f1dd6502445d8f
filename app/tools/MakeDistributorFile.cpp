// Writes a distributor information file (.dci) from a text file of the distributor's fields, through the
// program's own record layout and checksum engine, so that the program accepts what the build puts beside it.
//
// Usage: kx_make_distributor_file <fields.txt> <output.dci>
//
// The fields file is UTF-8 text, one field per line:
//
//     name=value
//
// Blank lines and lines whose first non-blank character is '#' are skipped. Spaces and tabs around the name
// and the value are dropped. The names are:
//
//     name       the distributor's or company's name (required)
//     address    its address, on one line
//     telephone  its telephone number
//     fax        its fax number
//     email      its e-mail address
//     web        its web address
//     flags      a number from 0 to 255, decimal or 0x hexadecimal: bit 0 shows the name alone as company
//                information, bits 1-2 align that name (1 centred, 2 right-justified, else left); 0 when absent
//
// The texts are stored in code page 1252, zero-terminated in fields of 128 bytes, so each may take at most
// 127 bytes once converted. A malformed file (a line without '=', an unknown or repeated name, a text that is
// not UTF-8, has a character outside code page 1252 or a control character, or is too long, flags that are
// not a number from 0 to 255, no name or an empty one) stops the build with a message naming the line, and
// nothing is written. The output replaces its target whole or not at all.
#include "app/shared/DistributorInfo.h"
#include "platform/AtomicFile.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWesternCodePage = 1252;

struct TextField {
    const char* name;
    size_t offset;
};

constexpr TextField kTextFields[] = {
    {"name", kx::app::kDistributorNameOffset},           {"address", kx::app::kDistributorAddressOffset},
    {"telephone", kx::app::kDistributorTelephoneOffset}, {"fax", kx::app::kDistributorFaxOffset},
    {"email", kx::app::kDistributorEmailOffset},         {"web", kx::app::kDistributorWebOffset},
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<unsigned> ParseFlags(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + digit;
    }
    if (value > 255) {
        return std::nullopt;
    }
    return value;
}

// Fills the record from the fields file; false after a message naming the file and the line.
bool ReadFields(const std::string& path, std::vector<uint8_t>& record) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    std::vector<bool> seen(std::size(kTextFields) + 1, false);
    const size_t flagsSeen = std::size(kTextFields);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        auto fail = [&](const std::string& why) {
            std::cerr << path << ":" << lineNumber << ": " << why << "\n";
            return false;
        };
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            return fail("no '=' between the field's name and its value");
        }
        const std::string name = Trim(trimmed.substr(0, equals));
        const std::string value = Trim(trimmed.substr(equals + 1));
        if (name == "flags") {
            if (seen[flagsSeen]) {
                return fail("the field flags is given twice");
            }
            seen[flagsSeen] = true;
            const std::optional<unsigned> flags = ParseFlags(value);
            if (!flags) {
                return fail("flags is not a number from 0 to 255");
            }
            record[kx::app::kDistributorFlagsOffset] = static_cast<uint8_t>(*flags);
            continue;
        }
        size_t field = 0;
        while (field < std::size(kTextFields) && name != kTextFields[field].name) {
            ++field;
        }
        if (field == std::size(kTextFields)) {
            return fail("unknown field \"" + name + "\"");
        }
        if (seen[field]) {
            return fail("the field " + name + " is given twice");
        }
        seen[field] = true;
        const std::optional<std::string> text =
            kx::platform::ConvertText(value, kx::platform::kCodePageUtf8, kWesternCodePage);
        if (!text) {
            return fail("the text is not UTF-8 or has a character outside code page 1252");
        }
        for (const char c : *text) {
            if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
                return fail("the text has a control character");
            }
        }
        if (text->size() >= kx::app::kDistributorTextCapacity) {
            return fail("the text is longer than " + std::to_string(kx::app::kDistributorTextCapacity - 1) +
                        " bytes in code page 1252");
        }
        std::memcpy(record.data() + kTextFields[field].offset, text->data(), text->size());
    }
    if (in.bad()) {
        std::cerr << path << ": cannot be read\n";
        return false;
    }
    if (!seen[0]) {
        std::cerr << path << ": the field name is missing\n";
        return false;
    }
    if (record[kx::app::kDistributorNameOffset] == 0) {
        std::cerr << path << ": the field name is empty\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kx_make_distributor_file <fields.txt> <output.dci>\n";
        return 2;
    }
    std::vector<uint8_t> record(kx::app::kDistributorRecordSize, 0);
    kx::platform::StoreLE32(record.data(), kx::app::kDistributorRecordSize);
    if (!ReadFields(argv[1], record)) {
        return 1;
    }
    const std::string image = kx::app::BuildDistributorFile(record.data(), kx::app::kDistributorRecordSize);
    const kx::platform::AtomicFileResult written = kx::platform::AtomicFile::WriteFile(argv[2], image);
    if (!written.Ok()) {
        std::cerr << written.errorText << "\n";
        return 1;
    }
    return 0;
}
