#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx::test {

// Sets or unsets environment variables for the lifetime of the object, then puts back what was there.
// The C library's time zone follows every change (TZ, TZDIR).
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const char* name, const char* value) { Set(name, value); }
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // A null value unsets the variable.
    void Set(const char* name, const char* value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace kx::test
