/*
 * Gives password operations a thin view of the entry table inside a connection record. Each call
 * fetches the table anew through TableOf, so the object stores nothing but the connection pointer.
 * The matching and merging happen in the table; the methods here turn its results into plain
 * values, with false, 0 or an empty string when there is no table.
 */
#include "link/PasswordEntries.h"

#include "core/base/ConnectionRecord.h"

namespace kx {

// Every operation goes to the connection's own entry table; without a valid connection record there is
// no table, and nothing is found or kept.
namespace {

EntryTable* TableOf(ConnectionRecord* connection) {
    return IsInvalidContext(connection) ? nullptr : &connection->entries;
}

} // namespace

bool PasswordEntries::Add(uint32_t levels, const char* name, int32_t key, const char* text) {
    EntryTable* table = TableOf(connection_);
    return table != nullptr && table->Add(levels, name, key, text) != 0;
}

bool PasswordEntries::Update(const char* name, int32_t key, uint32_t levels) {
    EntryTable* table = TableOf(connection_);
    return table != nullptr && table->Update(name, key, levels) != 0;
}

// A result of 0 does not tell a missing table from a missing entry or from an entry without
// levels.
uint32_t PasswordEntries::Lookup(const char* name, int32_t key) const {
    const EntryTable* table = TableOf(connection_);
    return table != nullptr ? table->Lookup(name, key) : 0;
}

bool PasswordEntries::SetFirstValue(uint32_t levels, const char* name, int32_t key) {
    EntryTable* table = TableOf(connection_);
    return table != nullptr && table->SetFirstValue(levels, name, key) != 0;
}

// Returns a copy, so the caller's string does not depend on later changes to the table.
std::string PasswordEntries::Text(const char* name, int32_t key) const {
    const EntryTable* table = TableOf(connection_);
    const PasswordEntry* entry = table != nullptr ? table->Find(name, key) : nullptr;
    return entry != nullptr ? std::string(entry->text) : std::string();
}

size_t PasswordEntries::Count() const {
    const EntryTable* table = TableOf(connection_);
    return table != nullptr ? table->Count() : 0;
}

} // namespace kx
