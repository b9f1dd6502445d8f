// The shared library exports exactly the names its public header declares, and every one of them.
#include "tests/support/LoadedLibrary.h"

#include <cctype>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

// Compares two sets of names in both directions. One is scraped from the header's text, the other
// is read by running nm on the library file that the loader actually mapped. Both helpers return
// an empty set when their source cannot be read, so the test asserts that each set is non-empty
// before trusting its loop.
std::set<std::string> DeclaredNames() {
    std::ifstream header(std::string(KX_SOURCE_DIR) + "/library/include/kxapi32a.h");
    std::stringstream text;
    text << header.rdbuf();
    const std::string source = text.str();
    std::set<std::string> names;
    // Each declaration reads "KX_API <result> <name>(": the name is the word before the parenthesis.
    for (size_t at = source.find("KX_API "); at != std::string::npos; at = source.find("KX_API ", at + 1)) {
        // The macro's own definition also contains the marker but declares nothing. Checking at >=
        // 8 first keeps the subtraction from wrapping.
        if (at >= 8 && source.compare(at - 8, 8, "#define ") == 0) {
            continue;
        }
        size_t end = source.find('(', at);
        while (end > at && source[end - 1] == ' ') {
            --end;
        }
        // Walking back stops at the first non-identifier character, so "KX_API char* Name(" yields
        // "Name" without the asterisk.
        size_t begin = end;
        while (begin > at &&
               (std::isalnum(static_cast<unsigned char>(source[begin - 1])) || source[begin - 1] == '_')) {
            --begin;
        }
        names.insert(source.substr(begin, end - begin));
    }
    return names;
}

std::set<std::string> DefinedDynamicNames(const std::string& path) {
    std::set<std::string> names;
    FILE* pipe = popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
    if (pipe == nullptr) {
        return names;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line such as "0000000000001139 T Name" gives its third field; lines with fewer than
        // three fields are skipped.
        if (fields >> address >> type >> name) {
            names.insert(name);
        }
    }
    pclose(pipe);
    return names;
}

TEST(ExportedNames, ExactlyThePublicInterface) {
    kx::test::LoadedLibrary library;
    ASSERT_TRUE(library.IsLoaded());
    Dl_info info{};
    // dladdr maps the symbol's address back to the file it was loaded from.
    ASSERT_NE(dladdr(library.Symbol("Kestralogix_CreateDevice"), &info), 0);

    const std::set<std::string> declared = DeclaredNames();
    ASSERT_FALSE(declared.empty());
    for (const std::string& name : declared) {
        EXPECT_NE(library.Symbol(name.c_str()), nullptr) << name;
    }
    const std::set<std::string> defined = DefinedDynamicNames(info.dli_fname);
    ASSERT_FALSE(defined.empty()) << "nm could not read " << info.dli_fname;
    for (const std::string& name : defined) {
        EXPECT_TRUE(declared.count(name)) << "exported but not declared: " << name;
    }
}

} // namespace
