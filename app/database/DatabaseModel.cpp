#include "app/database/DatabaseModel.h"

#include "app/shared/AppGlobals.h"
#include "framework/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kx::app {

namespace {

// A double held as a single-precision value. A finite value beyond the single range becomes infinite with its
// sign (what the conversion of the hardware gives), rather than being left to the language's undefined cast.
double ToSingle(double value) {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        return std::copysign(std::numeric_limits<double>::infinity(), value);
    }
    return static_cast<double>(static_cast<float>(value));
}

} // namespace

double RoundToTenth(double value) {
    return RoundToDecimals(value, 1);
}

double ConvertSpecification(double value, uint16_t fromScale, uint16_t toScale) {
    return ToSingle(ConvertTemperatureValue(value, toScale, fromScale));
}

void SetPairCorrectiveAction(DatabaseEntry& entry, const std::string& name, bool checked) {
    const bool present = PairHasCorrectiveAction(entry, name);
    if (checked && !present) {
        if (!entry.correctiveActions) {
            entry.correctiveActions.emplace();
        }
        entry.correctiveActions->push_back(name);
    } else if (!checked && present) {
        RemovePairCorrectiveAction(entry, name);
    }
}

bool PairHasCorrectiveAction(const DatabaseEntry& entry, const std::string& name) {
    return entry.correctiveActions && std::find(entry.correctiveActions->begin(), entry.correctiveActions->end(),
                                                name) != entry.correctiveActions->end();
}

void RemovePairCorrectiveAction(DatabaseEntry& entry, const std::string& name) {
    if (entry.correctiveActions) {
        std::erase(*entry.correctiveActions, name);
    }
}

void RenamePairCorrectiveAction(DatabaseEntry& entry, const std::string& oldName, const std::string& newName) {
    if (!entry.correctiveActions) {
        return;
    }
    // Every place that holds the old name: a list read from a file may name an action twice, and one left
    // behind would bring the old name back as an action of its own when the database is next loaded.
    std::replace(entry.correctiveActions->begin(), entry.correctiveActions->end(), oldName, newName);
}

std::vector<char> BuildCorrectiveActionMultiString(const DatabaseEntry& entry) {
    std::vector<char> text;
    if (!entry.correctiveActions || entry.correctiveActions->empty()) {
        return text;
    }
    for (const std::string& name : *entry.correctiveActions) {
        text.insert(text.end(), name.begin(), name.end());
        text.push_back('\0');
    }
    text.push_back('\0');
    return text;
}

std::vector<std::string> SplitMultiString(const char* text, size_t size) {
    std::vector<std::string> names;
    if (text == nullptr) {
        return names;
    }
    size_t at = 0;
    while (at < size && text[at] != '\0') {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\0', size - at));
        if (end == nullptr) {
            // A name whose terminator lies past the bytes given is not part of the list.
            break;
        }
        names.emplace_back(text + at, end);
        at = static_cast<size_t>(end - text) + 1;
    }
    return names;
}

} // namespace kx::app
