#pragma once

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <string>

namespace kx::test {

// Locales compiled for a test by the C library's localedef into a folder of the test's own, which LOCPATH
// points at for the object's lifetime; so tests see real locale data on a system that has only "C"
// installed, without root. Where localedef or the locale sources (Debian's "locales" package) are missing,
// a locale is simply not there, and a test expects what the code does without it.
class TestLocales {
public:
    TestLocales();

    // Compiles the locale source ("de_DE") with the character map ("UTF-8", "ISO-8859-1") into the folder
    // under the name given ("de_DE.UTF-8"); true when a locale of that name can then be opened (also when
    // the system had it already).
    bool Make(const std::string& source, const std::string& charmap, const std::string& name);

private:
    TempDir folder_;
    ScopedEnvironment environment_;
};

// A system without locales for the object's lifetime: LOCPATH points at an empty folder and LC_ALL is "C", so
// the C library finds no locale but "C" and "POSIX" (and its built-in "C.UTF-8").
class NoLocales {
public:
    NoLocales();

private:
    TempDir folder_;
    ScopedEnvironment environment_;
};

// True when the C library can open the time category of the locale of that name.
bool LocaleInstalled(const std::string& name);

} // namespace kx::test
