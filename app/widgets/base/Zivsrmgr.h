#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The string-resource reader: a numbered string table in the "STR0" layout (magic "STR0", a count, a table
// of (id, offset, length) entries in ascending id order, the texts in UTF-16LE). Construction checks the
// whole layout, so a damaged resource is refused at once (EZivException) instead of being read wrongly
// later.
namespace kx::widgets {

class TZivStringResource {
public:
    // The program's raw-data resource of that name.
    explicit TZivStringResource(const std::string& resourceName);
    // A resource image (copied).
    explicit TZivStringResource(std::span<const uint8_t> data);

    // The text of the string, converted to the program's code page; empty when the id has no entry.
    std::string GetString(uint32_t id) const;
    size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        uint32_t id;
        uint32_t offset;
        uint32_t length;
    };

    void Parse(const std::string& name);

    std::vector<uint8_t> data_;
    std::vector<Entry> entries_;
};

} // namespace kx::widgets
