// The password entry table: its seven operations and both match rules in one table of cases, and the
// override levels put out of force while the caller's progress callback runs.
#include "core/base/ConnectionRecord.h"
#include "core/base/EntryTable.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kx::EntryTable;
using kx::PasswordEntry;

// An entry as the test expects to find it.
struct Expected {
    // Key 0 stands for an entry made without a particular key. Both match rules let 0 agree with
    // any key.
    int32_t key;
    // A bit mask. Add ORs bits into it, Update clears bits out of it, and SetFirstValue replaces
    // it whole.
    uint32_t confirmed;
    // A second mask, kept beside the confirmed one. Lookup and Contains read it instead of the
    // confirmed levels as long as the table's flag is set.
    uint32_t override;
    std::string name;
    std::string text;
    // Compares all five fields, so that whole vectors of entries can be compared in one check,
    // order included.
    bool operator==(const Expected&) const = default;
};

// GoogleTest prints values through this operator when a comparison fails. It must stay in the
// namespace of Expected to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Expected& e) {
    return out << "{key " << e.key << ", confirmed " << e.confirmed << ", override " << e.override << ", name \""
               << e.name << "\", text \"" << e.text << "\"}";
}

// Copies the table in index order. The order of entries is therefore part of what each case
// checks: a newly appended entry has to come last.
std::vector<Expected> Entries(const EntryTable& table) {
    std::vector<Expected> entries;
    for (size_t i = 0; i < table.Count(); ++i) {
        const PasswordEntry& e = table.At(i);
        entries.push_back({e.key, e.confirmedLevels, e.overrideLevels, e.name, e.text});
    }
    return entries;
}

// Builds the argument for Contains. Only key, name and confirmed levels are filled in; snprintf
// cuts a name that is too long and terminates it. The name must not be null.
PasswordEntry Wanted(int32_t key, const char* name, uint32_t levels) {
    PasswordEntry entry;
    entry.key = key;
    entry.confirmedLevels = levels;
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    return entry;
}

const char* const kLongName = "SERIAL-0123456789"; // 17 characters: an entry keeps the first 15
// The table keeps the first 31 characters, as the case with the long name and text expects.
const char* const kLongText = "a password text far longer than thirty-one characters";

// Each case starts from an empty table, arranges it, performs one operation, and then checks the
// returned number, every entry left and the override flag. An operation that returns the right
// number but disturbs another entry or the flag still fails.
TEST(EntryTable, OperationsAndMatchRules) {
    struct Case {
        const char* name;
        // Return values of the calls made here are dropped, so a failed preparation shows up only
        // in the entries compared afterwards.
        std::function<void(EntryTable&)> arrange;
        std::function<uint32_t(EntryTable&)> act;
        // The level mask for Lookup; for the other operations 1 means done or held and 0 means no
        // match or not held, the bool being widened to a number.
        uint32_t result;
        std::vector<Expected> entries;
        // The expected overrideFlags: kOverrideInForce after SetValue, 0 again after ClearValue or
        // Clear. Add, Update and SetFirstValue leave it as it was.
        uint16_t flags;
    };
    const auto none = [](EntryTable&) {};
    // Holds the two level bits 0x1 and 0x2, so a case can clear one and keep the other, or add a
    // third: 0x3 with 0x4 merged in gives 0x7, and with 0x8 gives 0xB.
    const auto deviceEntry = [](EntryTable& t) { t.Add(0x3, "S1", 5, "secret"); };
    // A null name is stored as an empty one. With key 0 as well, the entry answers a lookup for
    // any device, yet merges only with another entry whose name is empty.
    const auto catchAll = [](EntryTable& t) { t.Add(0x4, nullptr, 0, nullptr); };

    // Under both rules keys agree when they are equal or either is 0. The merge rule, seen in Add,
    // Update and Contains, also wants equal names, so an empty name equals only an empty name. The
    // lookup rule, seen in Lookup and SetValue, lets an empty name on either side match anything.
    // Example: asked for "S1" with key 5, the catch-all answers a Lookup but not a Contains.
    const Case cases[] = {
        // Add and the merge rule.
        {"add to an empty table",
         none,
         [](EntryTable& t) { return t.Add(0x1, "S1", 5, "pw"); },
         1,
         {{5, 0x1, 0, "S1", "pw"}},
         0},
        {"add twice with one key and name merges the levels",
         [](EntryTable& t) { t.Add(0x1, "S1", 5, "pw"); },
         [](EntryTable& t) { return t.Add(0x2, "S1", 5, ""); },
         1,
         {{5, 0x3, 0, "S1", "pw"}},
         0},
        {"a merged text replaces the old one",
         deviceEntry,
         [](EntryTable& t) { return t.Add(0x1, "S1", 5, "newer"); },
         1,
         {{5, 0x3, 0, "S1", "newer"}},
         0},
        {"an added null text keeps the old one",
         deviceEntry,
         [](EntryTable& t) { return t.Add(0x8, "S1", 5, nullptr); },
         1,
         {{5, 0xB, 0, "S1", "secret"}},
         0},
        {"merge: other non-zero key, same name appends",
         deviceEntry,
         [](EntryTable& t) { return t.Add(0x1, "S1", 6, "x"); },
         1,
         {{5, 0x3, 0, "S1", "secret"}, {6, 0x1, 0, "S1", "x"}},
         0},
        {"merge: key 0 given, same name merges",
         deviceEntry,
         [](EntryTable& t) { return t.Add(0x4, "S1", 0, nullptr); },
         1,
         {{5, 0x7, 0, "S1", "secret"}},
         0},
        {"merge: entry key 0, same name merges",
         [](EntryTable& t) { t.Add(0x1, "S1", 0, nullptr); },
         [](EntryTable& t) { return t.Add(0x2, "S1", 9, nullptr); },
         1,
         {{0, 0x3, 0, "S1", ""}},
         0},
        {"merge: names must be equal even for key 0",
         deviceEntry,
         [](EntryTable& t) { return t.Add(0x4, "S2", 0, nullptr); },
         1,
         {{5, 0x3, 0, "S1", "secret"}, {0, 0x4, 0, "S2", ""}},
         0},
        {"merge: names are case-sensitive",
         deviceEntry,
         [](EntryTable& t) { return t.Add(0x1, "s1", 5, nullptr); },
         1,
         {{5, 0x3, 0, "S1", "secret"}, {5, 0x1, 0, "s1", ""}},
         0},
        {"merge: a catch-all entry stays apart from a device's entry",
         deviceEntry,
         [](EntryTable& t) { return t.Add(0x4, nullptr, 0, nullptr); },
         1,
         {{5, 0x3, 0, "S1", "secret"}, {0, 0x4, 0, "", ""}},
         0},
        {"merge: a device's entry does not go into the catch-all",
         catchAll,
         [](EntryTable& t) { return t.Add(0x1, "S1", 5, "pw"); },
         1,
         {{0, 0x4, 0, "", ""}, {5, 0x1, 0, "S1", "pw"}},
         0},
        {"a long name and text are cut, and the long name still merges",
         [](EntryTable& t) { t.Add(0x1, kLongName, 5, kLongText); },
         [](EntryTable& t) { return t.Add(0x2, kLongName, 5, nullptr); },
         1,
         {{5, 0x3, 0, std::string(kLongName, 15), std::string(kLongText, 31)}},
         0},

        // Update.
        {"update clears some bits",
         deviceEntry,
         [](EntryTable& t) { return t.Update("S1", 5, 0x1); },
         1,
         {{5, 0x2, 0, "S1", "secret"}},
         0},
        {"update clearing the last bit removes the entry",
         deviceEntry,
         [](EntryTable& t) { return t.Update("S1", 5, 0x3); },
         1,
         {},
         0},
        {"update keeps an entry that still has override levels",
         [](EntryTable& t) {
             // One confirmed bit only, so the Update with 0x1 brings the confirmed levels to 0.
             // The entry would be removed at that point if the override levels were 0 too.
             t.Add(0x1, "S1", 5, nullptr);
             // Sets the flag along with the levels, which is why this case expects
             // kOverrideInForce at the end.
             t.SetValue(0x10, "S1", 5);
         },
         [](EntryTable& t) { return t.Update("S1", 5, 0x1); },
         1,
         {{5, 0, 0x10, "S1", ""}},
         EntryTable::kOverrideInForce},
        {"update without a match",
         deviceEntry,
         [](EntryTable& t) { return t.Update("S2", 5, 0x3); },
         0,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"update of the catch-all leaves the device's entry",
         [](EntryTable& t) {
             // Comes first and also holds bit 0x1, so an Update that used the lookup rule would
             // stop here and leave 0x2. The expected 0x3 proves that it was passed over.
             t.Add(0x3, "S1", 5, nullptr);
             // Its only bit is the one cleared, so the catch-all disappears from the table.
             t.Add(0x1, nullptr, 0, nullptr);
         },
         [](EntryTable& t) { return t.Update(nullptr, 0, 0x1); },
         1,
         {{5, 0x3, 0, "S1", ""}},
         0},

        // Lookup and the lookup rule.
        {"lookup: equal key and name",
         deviceEntry,
         [](EntryTable& t) { return t.Lookup("S1", 5); },
         0x3,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"lookup: other non-zero key",
         deviceEntry,
         [](EntryTable& t) { return t.Lookup("S1", 6); },
         0,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"lookup: key 0 asked",
         deviceEntry,
         [](EntryTable& t) { return t.Lookup("S1", 0); },
         0x3,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"lookup: other name",
         deviceEntry,
         [](EntryTable& t) { return t.Lookup("S2", 5); },
         0,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"lookup: null name asked matches a named entry",
         deviceEntry,
         [](EntryTable& t) { return t.Lookup(nullptr, 5); },
         0x3,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"lookup: empty name asked matches a named entry",
         deviceEntry,
         [](EntryTable& t) { return t.Lookup("", 5); },
         0x3,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"lookup: a catch-all matches any device",
         catchAll,
         [](EntryTable& t) { return t.Lookup("S7", 9); },
         0x4,
         {{0, 0x4, 0, "", ""}},
         0},
        {"lookup: the first matching entry answers",
         [](EntryTable& t) {
             // Both entries match the lookup, and this one stands first. The answer 0x1 shows that
             // the better match behind it is not preferred and that the masks are not joined,
             // which would give 0x3.
             t.Add(0x1, nullptr, 0, nullptr);
             t.Add(0x2, "S1", 5, nullptr);
         },
         [](EntryTable& t) { return t.Lookup("S1", 5); },
         0x1,
         {{0, 0x1, 0, "", ""}, {5, 0x2, 0, "S1", ""}},
         0},
        {"lookup: a long name finds the entry it made",
         [](EntryTable& t) { t.Add(0x6, kLongName, 5, nullptr); },
         [](EntryTable& t) { return t.Lookup(kLongName, 5); },
         0x6,
         {{5, 0x6, 0, std::string(kLongName, 15), ""}},
         0},
        {"lookup: override levels while the flag is set",
         [](EntryTable& t) {
             // Has no bit in common with the override 0x30, so the result tells which mask was
             // read: 0x3 would be the confirmed one and 0x33 a mix of both.
             t.Add(0x3, "S1", 5, nullptr);
             t.SetValue(0x30, "S1", 5);
         },
         [](EntryTable& t) { return t.Lookup("S1", 5); },
         0x30,
         {{5, 0x3, 0x30, "S1", ""}},
         EntryTable::kOverrideInForce},
        {"lookup: empty table", none, [](EntryTable& t) { return t.Lookup("S1", 5); }, 0, {}, 0},

        // Contains.
        {"contains: all levels held",
         deviceEntry,
         [](EntryTable& t) { return uint32_t{t.Contains(Wanted(5, "S1", 0x2))}; },
         1,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"contains: a level missing",
         deviceEntry,
         [](EntryTable& t) { return uint32_t{t.Contains(Wanted(5, "S1", 0x6))}; },
         0,
         {{5, 0x3, 0, "S1", "secret"}},
         0},
        {"contains: by the merge rule, a catch-all does not cover a named device",
         catchAll,
         [](EntryTable& t) { return uint32_t{t.Contains(Wanted(5, "S1", 0x4))}; },
         0,
         {{0, 0x4, 0, "", ""}},
         0},
        {"contains: override levels while the flag is set",
         [](EntryTable& t) {
             // The confirmed levels do hold the wanted bit 0x2, but the override 0x8 does not. The
             // expected 0 therefore comes from the override alone.
             t.Add(0x3, "S1", 5, nullptr);
             t.SetValue(0x8, "S1", 5);
         },
         [](EntryTable& t) { return uint32_t{t.Contains(Wanted(5, "S1", 0x2))}; },
         0,
         {{5, 0x3, 0x8, "S1", ""}},
         EntryTable::kOverrideInForce},

        // SetValue, ClearValue, SetFirstValue.
        {"set value on a matching entry",
         deviceEntry,
         [](EntryTable& t) { return t.SetValue(0x40, nullptr, 5); },
         1,
         {{5, 0x3, 0x40, "S1", "secret"}},
         EntryTable::kOverrideInForce},
        {"set value adds an entry when none matches",
         deviceEntry,
         [](EntryTable& t) { return t.SetValue(0x40, "S2", 5); },
         1,
         {{5, 0x3, 0, "S1", "secret"}, {5, 0, 0x40, "S2", ""}},
         EntryTable::kOverrideInForce},
        {"clear value",
         [](EntryTable& t) { t.SetValue(0x40, "S1", 5); },
         [](EntryTable& t) { return t.ClearValue("S1", 5); },
         1,
         {{5, 0, 0, "S1", ""}},
         0},
        {"clear value without a match still puts the override out of force",
         [](EntryTable& t) { t.SetValue(0x40, "S1", 5); },
         [](EntryTable& t) { return t.ClearValue("S1", 6); },
         0,
         {{5, 0, 0x40, "S1", ""}},
         0},
        {"set first value replaces the confirmed levels",
         deviceEntry,
         [](EntryTable& t) { return t.SetFirstValue(0x10, "S1", 0); },
         1,
         {{5, 0x10, 0, "S1", "secret"}},
         0},
        {"set first value without a match",
         deviceEntry,
         [](EntryTable& t) { return t.SetFirstValue(0x10, "S9", 5); },
         0,
         {{5, 0x3, 0, "S1", "secret"}},
         0},

        // Clear.
        {"clear forgets every entry and the flag",
         [](EntryTable& t) {
             t.Add(0x3, "S1", 5, "pw");
             // Adds a second entry, as "S2" with key 6 matches nothing, and sets the flag, so that
             // Clear has both to reset.
             t.SetValue(0x1, "S2", 6);
         },
         [](EntryTable& t) {
             t.Clear();
             // A null name with key 0 matches any entry, so a result of 0 means that no levels are
             // left to find.
             return t.Lookup(nullptr, 0);
         },
         0,
         {},
         0},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message, since all cases share the same checks below.
        SCOPED_TRACE(c.name);
        EntryTable table;
        c.arrange(table);
        // The operation has to run before the next two checks, which look at the state it leaves
        // behind.
        EXPECT_EQ(c.act(table), c.result);
        EXPECT_EQ(Entries(table), c.entries);
        EXPECT_EQ(table.overrideFlags, c.flags);
    }
}

// While the caller's progress callback runs, the override levels are out of force: a lookup from inside
// the callback sees the confirmed levels, and afterwards the override is in force again.
TEST(EntryTable, CallbackSeesTheConfirmedLevels) {
    // The callback's way to the record and back to the test. levels starts at 0, which is neither
    // mask used here, so a callback that never ran fails the check as well.
    struct Seen {
        kx::ConnectionRecord* record;
        uint32_t levels = 0;
    };
    kx::ConnectionRecord* record = kx::ConnectionRecord::Create(nullptr);
    record->entries.Add(0x1, "S1", 5, nullptr);
    // Differs from the confirmed 0x1, so each lookup shows whether the override was in force at
    // that moment.
    record->entries.SetValue(0xFF, "S1", 5);
    ASSERT_EQ(record->entries.Lookup("S1", 5), 0xFFu);

    Seen seen{record};
    record->callback = [](uint32_t, uintptr_t, uintptr_t data) -> int32_t {
        // Turns the integer back into the pointer stored in callbackUserData. The lambda captures
        // nothing, so this is its only access to the test's state.
        auto* s = reinterpret_cast<Seen*>(data);
        s->levels = s->record->entries.Lookup("S1", 5);
        return 0;
    };
    // The record holds just an address, so seen has to stay alive until CallProgress has returned.
    record->callbackUserData = reinterpret_cast<uintptr_t>(&seen);
    // The 0 is the callback's own return value handed through.
    EXPECT_EQ(record->CallProgress(3, 1), 0);
    EXPECT_EQ(seen.levels, 0x1u);
    EXPECT_EQ(record->entries.Lookup("S1", 5), 0xFFu);
    kx::ConnectionRecord::Destroy(record);
}

} // namespace
