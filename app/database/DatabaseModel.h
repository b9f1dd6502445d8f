#pragma once

#include "app/shared/AppGlobals.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the database editor holds of one instrument database, apart from its trees: the product-process/location
// pair (one object shared by the matching child nodes of both trees) and the user, with the routines on a
// pair's corrective-action list and the names as they are written back.
namespace kx::app {

// Alarm bits of a pair's alarm flags; the other bits are carried unchanged.
constexpr uint16_t kAlarmLowerSpec = 1u << 2;
constexpr uint16_t kAlarmUpperSpec = 1u << 3;

// The user number of a user the editor made (the instrument gives it one when the database is written).
constexpr uint16_t kNewUserNumber = 0xFFFF;

struct DatabaseEntry {
    uint16_t alarmFlags = 0;
    // Reading storage delay in seconds.
    uint16_t readingDelay = 0;
    // Scale of the two specifications: always the editor's current scale (1 Celsius, 2 Fahrenheit).
    uint16_t scale = 1;
    // Copied from the library's record when read; written as 0.
    uint16_t reserved = 0;
    std::string locationName;
    std::string productName;
    double lowerSpec = 0.0;
    double upperSpec = 0.0;
    // The corrective actions chosen for the pair, in order; absent when the pair never had a list.
    std::optional<std::vector<std::string>> correctiveActions;
};

struct DatabaseUser {
    uint16_t userNumber = kNewUserNumber;
    // Carried as read, never written back.
    uint16_t second = 0;
    std::string password;
    std::string pinCode;
    std::string name;
};

// Names are written to the library through NormaliseItemName, and UpperFirst capitalises them as it does
// (app/shared/AppGlobals.h).
// A value rounded to one decimal place, halves away from zero.
double RoundToTenth(double value);
// A value converted between scales (1 Celsius, 2 Fahrenheit) and held in single precision.
double ConvertSpecification(double value, uint16_t fromScale, uint16_t toScale);

// --- A pair's corrective-action list ---
// Checked and not present: adds the name (making the list when absent); unchecked and present: removes it.
void SetPairCorrectiveAction(DatabaseEntry& entry, const std::string& name, bool checked);
bool PairHasCorrectiveAction(const DatabaseEntry& entry, const std::string& name);
void RemovePairCorrectiveAction(DatabaseEntry& entry, const std::string& name);
// Replaces the old name in place (same position) wherever it is present.
void RenamePairCorrectiveAction(DatabaseEntry& entry, const std::string& oldName, const std::string& newName);
// The list as the library takes it: each name ended by a zero byte, then one more zero byte. Empty (no
// multi-string at all) when the list is absent or empty.
std::vector<char> BuildCorrectiveActionMultiString(const DatabaseEntry& entry);
// The names of a multi-string, read within Size bytes (a list not ended inside them ends there).
std::vector<std::string> SplitMultiString(const char* text, size_t size);

} // namespace kx::app
