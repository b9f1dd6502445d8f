/*
 * Keeps a stack of former values, pushed by each change and unwound on destruction, so nested
 * changes to one variable undo correctly.
 */
#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>
#include <ctime>

namespace kx::test {

ScopedEnvironment::~ScopedEnvironment() {
    // Newest first: if A was 1 and was set to 2, then 3, this restores 2, then 1.
    for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
        if (entry->second) {
            setenv(entry->first.c_str(), entry->second->c_str(), 1);
        } else {
            unsetenv(entry->first.c_str());
        }
    }
    tzset();
}

void ScopedEnvironment::Set(const char* name, const char* value) {
    const char* previous = std::getenv(name);
    // Copied before the change, which may invalidate the pointer from getenv.
    saved_.emplace_back(name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
    tzset();
}

} // namespace kx::test
