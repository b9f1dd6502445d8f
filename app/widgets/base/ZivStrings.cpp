/*
 * Serves the numbered texts from one shared reader over the string bytes built into the program.
 */
#include "app/widgets/base/ZivStrings.h"

#include "framework/Resources.h"

#include <cstddef>

namespace kx::widgets {

// The resource bytes, generated from base/ZivStrings.txt at build time.
extern const uint8_t kZivStringResource[];
extern const size_t kZivStringResourceSize;

const TZivStringResource& ZivStr() {
    // The static initializer runs once, on the first call; the bytes must be registered before the
    // reader is built on the same name.
    static const TZivStringResource resource = [] {
        fw::RegisterResource(fw::ResourceType::RCData, kZivStringResourceName, kZivStringResource,
                             kZivStringResourceSize);
        return TZivStringResource(kZivStringResourceName);
    }();
    return resource;
}

std::string GetZivStr(uint16_t id) {
    std::string text = ZivStr().GetString(id);
    // An empty text counts as missing.
    return text.empty() ? "Unknown" : text;
}

} // namespace kx::widgets
