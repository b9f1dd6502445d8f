#include "platform/DynamicLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace kx::platform {
namespace {

// The C maths library: present on every system, loaded by its run-time name.
constexpr const char* kMathLibrary = "libm.so.6";

TEST(DynamicLibrary, LoadsByNameFindsAFunctionAndUnloads) {
    DynamicLibrary library;
    ASSERT_TRUE(library.Open(kMathLibrary)) << library.Error();
    EXPECT_TRUE(library.IsOpen());
    const auto cosine = library.SymbolAs<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr) << library.Error();
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(library.Error().empty());

    // Moved, the library stays loaded in its new owner and the old one has nothing left to close.
    DynamicLibrary moved = std::move(library);
    EXPECT_FALSE(library.IsOpen());
    EXPECT_NE(moved.Symbol("sin"), nullptr);
    EXPECT_TRUE(moved.Close());
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_EQ(moved.Symbol("cos"), nullptr);
    EXPECT_NE(moved.Error().find("cos"), std::string::npos) << moved.Error();
}

// The file the loader found for a bare name, as a full path; nothing once unloaded.
TEST(DynamicLibrary, FilePathIsTheFileTheLoaderOpened) {
    DynamicLibrary library;
    EXPECT_EQ(library.FilePath(), "");
    ASSERT_TRUE(library.Open(kMathLibrary)) << library.Error();
    const std::string path = library.FilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/') << path;
    EXPECT_NE(path.find("libm"), std::string::npos) << path;
    EXPECT_TRUE(std::filesystem::exists(path)) << path;

    // Opened by that path, it is the same file.
    DynamicLibrary again;
    ASSERT_TRUE(again.Open(path)) << again.Error();
    EXPECT_EQ(again.FilePath(), path);
    library.Close();
    EXPECT_EQ(library.FilePath(), "");
}

TEST(DynamicLibrary, FailuresKeepTextThatNamesWhatIsMissing) {
    DynamicLibrary library;
    EXPECT_FALSE(library.Open("libNoSuchLibraryHere.so"));
    EXPECT_FALSE(library.IsOpen());
    EXPECT_NE(library.Error().find("libNoSuchLibraryHere.so"), std::string::npos) << library.Error();

    EXPECT_FALSE(library.Open(""));
    EXPECT_FALSE(library.Error().empty());

    // A file that exists but is no shared library.
    test::TempDir folder("dynamic-library");
    const std::string notALibrary = folder.File("notalibrary.so");
    std::ofstream(notALibrary) << "plain text, not a program file\n";
    EXPECT_FALSE(library.Open(notALibrary));
    EXPECT_NE(library.Error().find("notalibrary.so"), std::string::npos) << library.Error();

    ASSERT_TRUE(library.Open(kMathLibrary)) << library.Error();
    EXPECT_EQ(library.Symbol("NoSuchFunctionHere"), nullptr);
    EXPECT_NE(library.Error().find("NoSuchFunctionHere"), std::string::npos) << library.Error();
    EXPECT_TRUE(library.IsOpen()) << "a missing name leaves the library loaded";
}

} // namespace
} // namespace kx::platform
