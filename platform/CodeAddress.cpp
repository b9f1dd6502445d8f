#include "platform/CodeAddress.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kx::platform {

namespace {

struct Range {
    uintptr_t begin;
    uintptr_t end;
};

std::vector<Range> ReadExecutableRanges() {
    std::vector<Range> ranges;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) {
        return ranges;
    }
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long begin = 0;
        unsigned long long end = 0;
        char perms[8] = {};
        if (std::sscanf(line, "%llx-%llx %7s", &begin, &end, perms) == 3 && perms[2] == 'x') {
            ranges.push_back({static_cast<uintptr_t>(begin), static_cast<uintptr_t>(end)});
        }
    }
    std::fclose(maps);
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    return ranges;
}

bool Contains(const std::vector<Range>& ranges, uintptr_t address) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), address,
                               [](uintptr_t value, const Range& range) { return value < range.begin; });
    return it != ranges.begin() && address < std::prev(it)->end;
}

} // namespace

bool IsExecutableAddress(const void* address) {
    if (address == nullptr) {
        return false;
    }
    static std::mutex mutex;
    static std::vector<Range> cached;
    const auto value = reinterpret_cast<uintptr_t>(address);
    std::lock_guard lock(mutex);
    if (Contains(cached, value)) {
        return true;
    }
    cached = ReadExecutableRanges();
    return Contains(cached, value);
}

} // namespace kx::platform
