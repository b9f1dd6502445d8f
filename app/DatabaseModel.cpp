/*
 * Hands names and numbers back unchanged and leaves database entries untouched. Corrective actions
 * are therefore not remembered between calls: asking for one answers false, even straight after it
 * was set.
 */
#include "app/DatabaseModel.h"

namespace kx::app {

std::string NormaliseItemName(const std::string& name) {
    return name;
}

std::string UpperFirst(const std::string& name) {
    return name;
}

double RoundToTenth(double value) {
    return value;
}

double ConvertSpecification(double value, uint16_t, uint16_t) {
    return value;
}

void SetPairCorrectiveAction(DatabaseEntry&, const std::string&, bool) {}

bool PairHasCorrectiveAction(const DatabaseEntry&, const std::string&) {
    return false;
}

void RemovePairCorrectiveAction(DatabaseEntry&, const std::string&) {}

void RenamePairCorrectiveAction(DatabaseEntry&, const std::string&, const std::string&) {}

// The vector has no bytes at all, not even a terminator, so check its size before reading.
std::vector<char> BuildCorrectiveActionMultiString(const DatabaseEntry&) {
    return {};
}

std::vector<std::string> SplitMultiString(const char*, size_t) {
    return {};
}

} // namespace kx::app
