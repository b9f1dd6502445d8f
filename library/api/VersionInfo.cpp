#include "api/VersionInfo.h"

namespace kx {

// The build's own version numbers must agree with what the library reports: same major and minor, and
// the lowest build the program accepts no newer than this one.
static_assert(KX_VERSION_MAJOR == VersionInfo::kMajor && KX_VERSION_MINOR == VersionInfo::kMinor);
static_assert(KX_VERSION_BUILD <= VersionInfo::kBuild);

namespace {

struct NamedValue {
    std::string_view name;
    const char* value;
};

constexpr NamedValue kValues[] = {
    {"FileDescription", "Kestralogix device communications library"},
    {"FileVersion", "2.5.0.53"},
    {"InternalName", "KXAPI32A"},
    {"OriginalFilename", "libKXAPI32A.so"},
    {"ProductName", "KXAPI32A"},
    {"ProductVersion", "2.5.0.53"},
};

} // namespace

const char* VersionInfo::GetString(std::string_view name) {
    for (const NamedValue& entry : kValues) {
        if (entry.name == name) {
            return entry.value;
        }
    }
    return "";
}

} // namespace kx
