#pragma once

#include <cstdint>
#include <string>

// The connection's password entries as the device operations use them: which password levels a caller has
// confirmed for which device during the connection, and the text confirmed with them.
//
// An entry holds a device key (0 matches any key), the confirmed levels, the override levels, a name of at
// most 15 characters (the device's serial text; empty matches any) and a text of at most 31 characters.
// Two rules find an entry for a key and a name:
//   lookup: the keys match (either is 0, or they are equal) and the names match (either is empty, or they
//           are equal, case-sensitive);
//   merge:  the keys match as above and the names are equal.
// Bit 0 of the connection's table flag word (EntryTable::overrideFlags) says that the override levels are in
// force; the progress callback runs with it cleared.
//
// This is the narrow view the device operations need of the connection record's entry table
// (core/base/EntryTable.h), whose rules it follows.
namespace kx {

struct ConnectionRecord;

class PasswordEntries {
public:
    explicit PasswordEntries(ConnectionRecord* connection) : connection_(connection) {}

    // Merges an entry {key, levels, override 0, name, text}: the first entry matching by the merge rule
    // gets the levels ORed in and, when the text is not empty, the text; with no match the entry is
    // appended. False only without a valid connection.
    bool Add(uint32_t levels, const char* name, int32_t key, const char* text);
    // The first entry matching by the merge rule loses the level bits; an entry left with none is removed.
    // True when an entry matched.
    bool Update(const char* name, int32_t key, uint32_t levels);
    // The levels of the first entry matching by the lookup rule: its override levels while they are in
    // force, else its confirmed levels; 0 when none matches.
    uint32_t Lookup(const char* name, int32_t key) const;
    // Sets the confirmed levels of the first entry matching by the lookup rule; false when none matches.
    bool SetFirstValue(uint32_t levels, const char* name, int32_t key);
    // The text of the first entry matching by the lookup rule; empty when none.
    std::string Text(const char* name, int32_t key) const;
    // The number of entries the connection holds.
    size_t Count() const;

private:
    ConnectionRecord* connection_;
};

} // namespace kx
