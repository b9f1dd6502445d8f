#pragma once

// The seeds of a fuzz target's corpus (fuzz/corpus/<target>/) that a bad-input test builds with the simulated
// instruments' own code: with KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the files there
// are still what it builds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kx::test::fuzzseeds {

// Whether the seeds are to be written (KX_WRITE_FUZZ_SEEDS set) rather than checked.
inline bool Writing() {
    return std::getenv("KX_WRITE_FUZZ_SEEDS") != nullptr;
}

// The file's bytes; none when it cannot be read.
inline std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The seed `name` of the target's corpus: written when `write`, else expected to hold the bytes.
inline void Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes, bool write) {
    const std::filesystem::path path = std::filesystem::path(KX_SOURCE_DIR) / "fuzz/corpus" / target / name;
    if (write) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    EXPECT_EQ(ReadAll(path), bytes) << path << " is not what the simulator builds (KX_WRITE_FUZZ_SEEDS=1 writes it)";
}

// The seed name of a table case: "case-" and the case's name, every character but letters and digits a '-'.
inline std::string CaseSeedName(const std::string& caseName) {
    std::string name = "case-";
    for (const char ch : caseName) {
        name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '-';
    }
    return name;
}

} // namespace kx::test::fuzzseeds
