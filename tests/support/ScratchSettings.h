#pragma once

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <string>

namespace kx::test {

// An empty settings folder of its own (KESTRALOGIX_CONFIG_DIR points at it) for the object's lifetime.
class ScratchSettings {
public:
    ScratchSettings() : folder_("settings") { environment_.Set("KESTRALOGIX_CONFIG_DIR", folder_.Path().c_str()); }

    const std::string& Path() const { return folder_.Path(); }
    std::string File(const std::string& name) const { return folder_.File(name); }

private:
    TempDir folder_;
    ScopedEnvironment environment_;
};

} // namespace kx::test
