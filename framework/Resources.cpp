/*
 * Keeps a process-wide registry of named byte blocks and of loaded cursor pictures, both behind
 * one mutex. Registered bytes are viewed and not copied, and a lookup hands back the same view.
 * Bitmaps are decoded anew for the caller, while decoded cursors stay in the registry and are
 * reached by number.
 */
#include "framework/Resources.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <utility>

namespace kx::fw {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::pair<ResourceType, std::string>, std::span<const uint8_t>> resources;
    std::map<CursorHandle, std::unique_ptr<Bitmap>> cursors;
    // Starts at 1 because 0 is what LoadCursorResource returns on failure.
    CursorHandle nextCursor = 1;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::string key(const std::string& name) {
    std::string upper = name;
    // toupper is undefined for negative values, so each char goes through unsigned char first.
    // "Open" and "OPEN" both give "OPEN".
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

} // namespace

void RegisterResource(ResourceType type, const std::string& name, const uint8_t* data, size_t size) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.resources[{type, key(name)}] = std::span<const uint8_t>(data, size);
}

std::span<const uint8_t> FindResource(ResourceType type, const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.resources.find({type, key(name)});
    return it == r.resources.end() ? std::span<const uint8_t>() : it->second;
}

std::unique_ptr<Bitmap> LoadBitmapResource(const std::string& name) {
    const std::span<const uint8_t> data = FindResource(ResourceType::Bitmap, name);
    auto bitmap = std::make_unique<Bitmap>();
    if (data.empty() || !bitmap->LoadFromData(data.data(), data.size())) {
        return nullptr;
    }
    return bitmap;
}

CursorHandle LoadCursorResource(const std::string& name) {
    // FindResource takes the registry's mutex itself. It must run before the lock below, since
    // std::mutex cannot be locked twice by one thread.
    const std::span<const uint8_t> data = FindResource(ResourceType::Cursor, name);
    auto picture = std::make_unique<Bitmap>();
    if (data.empty() || !picture->LoadFromData(data.data(), data.size())) {
        return 0;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const CursorHandle handle = r.nextCursor++;
    r.cursors[handle] = std::move(picture);
    return handle;
}

void DestroyCursor(CursorHandle cursor) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.cursors.erase(cursor);
}

// The registry still owns the picture. The pointer survives the loading of other cursors, but
// DestroyCursor on this handle ends it.
const Bitmap* CursorPicture(CursorHandle cursor) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.cursors.find(cursor);
    return it == r.cursors.end() ? nullptr : it->second.get();
}

} // namespace kx::fw
