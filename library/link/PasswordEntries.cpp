#include "link/PasswordEntries.h"

#include "core/base/ConnectionRecord.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace kx {

namespace {

constexpr size_t kNameCapacity = 16;
constexpr size_t kTextCapacity = 32;
constexpr uint16_t kOverrideInForce = 0x0001;

struct Entry {
    int32_t key = 0;
    uint32_t levels = 0;
    uint32_t overrideLevels = 0;
    std::string name; // at most 15 characters
    std::string text; // at most 31 characters
};

using Table = std::vector<Entry>;

// The tables by connection record and the record's registry serial, so that a record freed and another made
// at the same address never share entries. Tables of records that are gone are dropped on the next use.
struct Tables {
    std::mutex mutex;
    std::map<std::pair<const ConnectionRecord*, uint64_t>, Table> byRecord;
};

Tables& AllTables() {
    static Tables tables;
    return tables;
}

void DropDeadTables(Tables& tables) {
    for (auto it = tables.byRecord.begin(); it != tables.byRecord.end();) {
        it = IsLiveConnection(it->first.first, it->first.second) ? std::next(it) : tables.byRecord.erase(it);
    }
}

std::string Bounded(const char* text, size_t capacity) {
    return text == nullptr ? std::string() : std::string(text, strnlen(text, capacity - 1));
}

bool LookupMatches(const Entry& entry, int32_t key, const std::string& name) {
    const bool keys = entry.key == 0 || key == 0 || entry.key == key;
    const bool names = entry.name.empty() || name.empty() || entry.name == name;
    return keys && names;
}

bool MergeMatches(const Entry& entry, int32_t key, const std::string& name) {
    return entry.key == 0 || key == 0 || (entry.key == key && entry.name == name);
}

// Runs the step on the connection's table under the lock; false (nothing run) without a valid connection.
template <typename Step> bool WithTable(ConnectionRecord* connection, Step step) {
    if (IsInvalidContext(connection)) {
        return false;
    }
    Tables& tables = AllTables();
    std::lock_guard lock(tables.mutex);
    DropDeadTables(tables);
    step(tables.byRecord[{connection, ConnectionSerial(connection)}]);
    return true;
}

} // namespace

bool PasswordEntries::Add(uint32_t levels, const char* name, int32_t key, const char* text) {
    const std::string entryName = Bounded(name, kNameCapacity);
    const std::string entryText = Bounded(text, kTextCapacity);
    return WithTable(connection_, [&](Table& table) {
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Entry& entry) { return MergeMatches(entry, key, entryName); });
        if (found == table.end()) {
            table.push_back(Entry{key, levels, 0, entryName, entryText});
            return;
        }
        found->levels |= levels;
        if (!entryText.empty()) {
            found->text = entryText;
        }
    });
}

bool PasswordEntries::Update(const char* name, int32_t key, uint32_t levels) {
    const std::string entryName = Bounded(name, kNameCapacity);
    bool matched = false;
    WithTable(connection_, [&](Table& table) {
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Entry& entry) { return MergeMatches(entry, key, entryName); });
        if (found == table.end()) {
            return;
        }
        matched = true;
        found->levels &= ~levels;
        if (found->levels == 0) {
            table.erase(found);
        }
    });
    return matched;
}

uint32_t PasswordEntries::Lookup(const char* name, int32_t key) const {
    const std::string entryName = Bounded(name, kNameCapacity);
    uint32_t levels = 0;
    const bool overrides =
        !IsInvalidContext(connection_) && (connection_->entries.overrideFlags & kOverrideInForce) != 0;
    WithTable(connection_, [&](Table& table) {
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Entry& entry) { return LookupMatches(entry, key, entryName); });
        if (found != table.end()) {
            levels = overrides ? found->overrideLevels : found->levels;
        }
    });
    return levels;
}

bool PasswordEntries::SetFirstValue(uint32_t levels, const char* name, int32_t key) {
    const std::string entryName = Bounded(name, kNameCapacity);
    bool matched = false;
    WithTable(connection_, [&](Table& table) {
        const auto found = std::find_if(table.begin(), table.end(),
                                        [&](const Entry& entry) { return LookupMatches(entry, key, entryName); });
        if (found != table.end()) {
            found->levels = levels;
            matched = true;
        }
    });
    return matched;
}

std::string PasswordEntries::Text(const char* name, int32_t key) const {
    const std::string entryName = Bounded(name, kNameCapacity);
    std::string text;
    WithTable(connection_, [&](Table& table) {
        const auto found = std::find_if(table.begin(), table.end(), [&](const Entry& entry) {
            return !entry.text.empty() && LookupMatches(entry, key, entryName);
        });
        if (found != table.end()) {
            text = found->text;
        }
    });
    return text;
}

size_t PasswordEntries::Count() const {
    size_t count = 0;
    WithTable(connection_, [&](Table& table) { count = table.size(); });
    return count;
}

} // namespace kx
