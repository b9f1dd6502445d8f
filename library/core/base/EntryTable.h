#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The connection's table of password entries: which password levels have been confirmed for which device
// during the connection, and the override levels that an operation may put in force for a while.
//
// An entry is keyed by a device key (0 stands for any device) and a name (the device's serial text; empty
// stands for any device of that key). Two match rules find entries:
//   lookup rule: the keys agree (either is 0, or both are equal) and the names agree (the entry's name is
//                empty, the name asked is null or empty, or both are equal);
//   merge rule:  the keys agree as above and the names are equal (a null name counts as empty).
// Names are compared case-sensitively over the 15 characters an entry keeps, so a longer name asked
// matches the entry it made. The merge rule always asks for equal names: a catch-all entry (key 0, no
// name) is merged only with another catch-all, and an entry for one device never takes the levels or the
// text of another device's entry.
namespace kx {

struct PasswordEntry {
    static constexpr size_t kNameCapacity = 16; // 15 characters and the terminator
    static constexpr size_t kTextCapacity = 32; // 31 characters and the terminator

    int32_t key = 0;              // 0 matches any key
    uint32_t confirmedLevels = 0; // bit set
    uint32_t overrideLevels = 0;  // bit set, in force while the table's flag bit 0 is set
    char name[kNameCapacity] = {};
    char text[kTextCapacity] = {};
};
static_assert(sizeof(PasswordEntry) == 60, "an entry holds no pointer and keeps its 60 bytes");

class EntryTable {
public:
    // Bit 0 of the flag word: override levels are in force. The progress callback runs with it cleared.
    static constexpr uint16_t kOverrideInForce = 0x0001;

    uint16_t overrideFlags = 0;

    // Merges {key, levels, no override, name, text}: the first entry matching by the merge rule gets the
    // levels ORed in and, when the text given is not empty, that text; with no match the entry is
    // appended. 1, or 0 when the table cannot grow.
    int32_t Add(uint32_t levels, const char* name, int32_t key, const char* text);
    // The first entry matching by the merge rule loses the level bits from its confirmed levels; an entry
    // left with neither confirmed nor override levels is removed. 1 when an entry matched, else 0.
    int32_t Update(const char* name, int32_t key, uint32_t levels);
    // The first entry matching by the lookup rule: its override levels while flag bit 0 is set, else its
    // confirmed levels; 0 when none matches.
    uint32_t Lookup(const char* name, int32_t key) const;
    // True when the first entry matching the given entry's key and name by the merge rule holds all of the
    // given entry's confirmed levels (compared with the override or confirmed levels as the flag says).
    bool Contains(const PasswordEntry& entry) const;
    // Sets the override levels of the first entry matching by the lookup rule, adding an entry when none
    // matches, and sets flag bit 0. 1, or 0 when the table cannot grow.
    int32_t SetValue(uint32_t levels, const char* name, int32_t key);
    // Sets the override levels of the first entry matching by the lookup rule to 0 and clears flag bit 0
    // (whether an entry matched or not, so no raised level stays in force). 1 when an entry matched.
    int32_t ClearValue(const char* name, int32_t key);
    // Sets the confirmed levels of the first entry matching by the lookup rule. 1 when an entry matched.
    int32_t SetFirstValue(uint32_t levels, const char* name, int32_t key);

    // The first entry matching by the lookup rule, or null; valid until the table next changes.
    const PasswordEntry* Find(const char* name, int32_t key) const;
    size_t Count() const { return entries_.size(); }
    const PasswordEntry& At(size_t index) const { return entries_[index]; }

    // Forgets every entry (their texts wiped) and clears the flag word.
    void Clear();

private:
    std::vector<PasswordEntry> entries_;
};

} // namespace kx
