#pragma once

#include <string>

namespace kx::test {

// A fresh folder under the build folder's test-scratch area, removed with everything in it when the
// object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "tmp");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace kx::test
