#include "tests/support/TestLocales.h"

#include "tests/support/ChildProgram.h"

#include <locale.h>
#include <unistd.h>

// The C library's newlocale keeps the list of folders it builds from LOCPATH and never frees it (a few bytes
// per call, only while LOCPATH is set, as it is for the test's own locales). Not ours to fix, so the leak
// checker of every test program that makes locales passes over allocations made by that list building. The
// functions go by two names each, and a report names either, as the symbolizer finds them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_create_sep\nleak:__argz_add_sep\nleak:argz_create_sep\nleak:argz_add_sep\n";
}

namespace kx::test {

TestLocales::TestLocales() : folder_("locales"), environment_("LOCPATH", folder_.Path().c_str()) {}

bool TestLocales::Make(const std::string& source, const std::string& charmap, const std::string& name) {
    for (const char* directory : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}) {
        const std::string program = std::string(directory) + "/localedef";
        if (access(program.c_str(), X_OK) == 0) {
            // localedef also exits with 1 when it only warned; whether the locale can be opened is what counts.
            ChildProgram localedef(program, {"-i", source, "-f", charmap, folder_.File(name)});
            localedef.Errors();
            localedef.Wait();
            break;
        }
    }
    return LocaleInstalled(name);
}

NoLocales::NoLocales() : folder_("no-locales") {
    environment_.Set("LOCPATH", folder_.Path().c_str());
    environment_.Set("LC_ALL", "C");
}

bool LocaleInstalled(const std::string& name) {
    locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) {
        return false;
    }
    freelocale(locale);
    return true;
}

} // namespace kx::test
