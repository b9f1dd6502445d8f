/*
 * Creates a uniquely named folder with mkdtemp, so objects with the same prefix never share one,
 * and removes it on destruction.
 */
#include "tests/support/TempDir.h"

#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <vector>

namespace kx::test {

TempDir::TempDir(const std::string& prefix) {
    const std::filesystem::path root = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-scratch";
    std::filesystem::create_directories(root);
    std::string pattern = (root / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder under " + root.string());
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace kx::test
