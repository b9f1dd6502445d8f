/*
 * Keeps password entries in a vector that is searched from the front, so the first match wins and
 * the order of insertion matters. Add, Update and Contains use the strict merge rule, while
 * Lookup, Find and the value setters use the lookup rule with its wildcards. Each entry has two
 * sets of levels, and one flag for the whole table chooses which of them Lookup and Contains
 * answer from. SetValue raises that flag and ClearValue lowers it.
 */
#include "core/base/EntryTable.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kx {

namespace {

// A name as an entry keeps it: at most 15 characters; null is empty.
struct KeptName {
    // Zero-filled, so the terminator is there even after 15 copied characters, and the whole array
    // can be copied into an entry's name.
    char text[PasswordEntry::kNameCapacity] = {};
    explicit KeptName(const char* name) {
        if (name != nullptr) {
            std::memcpy(text, name, strnlen(name, sizeof text - 1));
        }
    }
    bool Empty() const { return text[0] == '\0'; }
    bool Equals(const char* other) const { return std::strcmp(text, other) == 0; }
};

bool KeysAgree(int32_t entryKey, int32_t key) {
    return entryKey == 0 || key == 0 || entryKey == key;
}

// A wildcard on either side is enough, so a catch-all entry placed earlier hides a more exact one
// behind it.
bool MatchesForLookup(const PasswordEntry& entry, const KeptName& name, int32_t key) {
    return KeysAgree(entry.key, key) && (entry.name[0] == '\0' || name.Empty() || name.Equals(entry.name));
}

bool MatchesForMerge(const PasswordEntry& entry, const KeptName& name, int32_t key) {
    return KeysAgree(entry.key, key) && name.Equals(entry.name);
}

// The field is cleared first, so null gives an empty text and nothing of a longer earlier password
// remains behind a shorter one.
void CopyText(char (&field)[PasswordEntry::kTextCapacity], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text != nullptr) {
        std::strncpy(field, text, sizeof field - 1);
    }
}

// Overwrites an entry's password text before the entry's memory is let go.
void Wipe(PasswordEntry& entry) {
    // Writes through volatile must be carried out; plain ones could be dropped as dead stores just
    // before the memory is released.
    volatile char* text = entry.text;
    for (size_t i = 0; i < sizeof entry.text; ++i) {
        text[i] = '\0';
    }
}

// A template so that const and non-const methods share one search and get the matching kind of
// iterator.
template <typename Entries, typename Rule>
auto FirstMatch(Entries& entries, const KeptName& name, int32_t key, Rule rule) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const PasswordEntry& entry) { return rule(entry, name, key); });
}

} // namespace

int32_t EntryTable::Add(uint32_t levels, const char* name, int32_t key, const char* text) {
    const KeptName kept(name);
    const auto found = FirstMatch(entries_, kept, key, MatchesForMerge);
    if (found != entries_.end()) {
        // The entry keeps its own key: adding key 5 to an entry with key 0 and the same name
        // leaves the key at 0.
        found->confirmedLevels |= levels;
        // An empty text means that no password is supplied, so the one already held is kept.
        if (text != nullptr && text[0] != '\0') {
            CopyText(found->text, text);
        }
        return 1;
    }
    PasswordEntry entry;
    entry.key = key;
    entry.confirmedLevels = levels;
    std::memcpy(entry.name, kept.text, sizeof entry.name);
    CopyText(entry.text, text);
    try {
        entries_.push_back(entry);
    } catch (const std::bad_alloc&) {
        Wipe(entry);
        return 0;
    }
    // The vector now has its own copy; the local one is wiped on this path as on the failing one.
    Wipe(entry);
    return 1;
}

int32_t EntryTable::Update(const char* name, int32_t key, uint32_t levels) {
    const auto found = FirstMatch(entries_, KeptName(name), key, MatchesForMerge);
    if (found == entries_.end()) {
        return 0;
    }
    found->confirmedLevels &= ~levels;
    // An entry that still has override levels is kept even when its last confirmed level goes.
    if (found->confirmedLevels == 0 && found->overrideLevels == 0) {
        // Moved to the end first, so that no copy of its text stays behind in the array.
        std::rotate(found, found + 1, entries_.end());
        // The rotation left the other entries in their order, on which the first-match searches
        // depend.
        Wipe(entries_.back());
        entries_.pop_back();
    }
    return 1;
}

uint32_t EntryTable::Lookup(const char* name, int32_t key) const {
    const PasswordEntry* entry = Find(name, key);
    if (entry == nullptr) {
        return 0;
    }
    // While the flag is set, an entry without override levels answers 0, whatever has been
    // confirmed for it.
    return (overrideFlags & kOverrideInForce) != 0 ? entry->overrideLevels : entry->confirmedLevels;
}

bool EntryTable::Contains(const PasswordEntry& wanted) const {
    const auto found = FirstMatch(entries_, KeptName(wanted.name), wanted.key, MatchesForMerge);
    if (found == entries_.end()) {
        return false;
    }
    const uint32_t held = (overrideFlags & kOverrideInForce) != 0 ? found->overrideLevels : found->confirmedLevels;
    // All wanted bits must be held: 5 held satisfies 4 but not 6. Wanted levels of 0 are satisfied
    // by any match.
    return (held & wanted.confirmedLevels) == wanted.confirmedLevels;
}

int32_t EntryTable::SetValue(uint32_t levels, const char* name, int32_t key) {
    const KeptName kept(name);
    const auto found = FirstMatch(entries_, kept, key, MatchesForLookup);
    if (found != entries_.end()) {
        // Replaces the earlier override rather than adding to it; the confirmed levels stay for
        // when the flag is cleared.
        found->overrideLevels = levels;
    } else {
        PasswordEntry entry;
        entry.key = key;
        entry.overrideLevels = levels;
        std::memcpy(entry.name, kept.text, sizeof entry.name);
        try {
            entries_.push_back(entry);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    // Reached only when the levels are stored, so a failed growth does not switch the table to
    // overrides.
    overrideFlags |= kOverrideInForce;
    return 1;
}

int32_t EntryTable::ClearValue(const char* name, int32_t key) {
    overrideFlags &= static_cast<uint16_t>(~kOverrideInForce);
    const auto found = FirstMatch(entries_, KeptName(name), key, MatchesForLookup);
    if (found == entries_.end()) {
        return 0;
    }
    // The entry stays in the table even if it now has no levels at all.
    found->overrideLevels = 0;
    return 1;
}

int32_t EntryTable::SetFirstValue(uint32_t levels, const char* name, int32_t key) {
    const auto found = FirstMatch(entries_, KeptName(name), key, MatchesForLookup);
    if (found == entries_.end()) {
        return 0;
    }
    // Assigns the levels outright, unlike Add, which ORs them in.
    found->confirmedLevels = levels;
    return 1;
}

const PasswordEntry* EntryTable::Find(const char* name, int32_t key) const {
    const auto found = FirstMatch(entries_, KeptName(name), key, MatchesForLookup);
    return found != entries_.end() ? &*found : nullptr;
}

void EntryTable::Clear() {
    for (PasswordEntry& entry : entries_) {
        Wipe(entry);
    }
    // Swapping with an empty vector releases the storage too, which clear() would not do.
    std::vector<PasswordEntry>().swap(entries_);
    overrideFlags = 0;
}

} // namespace kx
