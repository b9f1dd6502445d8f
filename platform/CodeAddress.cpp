/*
 * Decides whether an address is executable by looking it up in a sorted list of ranges parsed from
 * /proc/self/maps. The list is kept between calls under a mutex, together with the loader count it
 * was read at. A hit counts only while that count is unchanged; otherwise the map is read afresh
 * and its answer is final.
 */
#include "platform/CodeAddress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <link.h>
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
        // The third permission character is the execute flag, as in "r-xp"; lines that do not
        // yield all three fields are skipped.
        if (std::sscanf(line, "%llx-%llx %7s", &begin, &end, perms) == 3 && perms[2] == 'x') {
            ranges.push_back({static_cast<uintptr_t>(begin), static_cast<uintptr_t>(end)});
        }
    }
    std::fclose(maps);
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    return ranges;
}

// Counts of the objects the dynamic loader has added and removed so far: a change means libraries came
// or went, and code the cached map holds may be gone.
unsigned long long LoaderGeneration() {
    unsigned long long generation = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t size, void* data) -> int {
            // The loader passes the size of the structure it filled in, so the counters are read
            // only if they lie within it.
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) {
                *static_cast<unsigned long long*>(data) = info->dlpi_adds + info->dlpi_subs;
            }
            return 1; // every entry carries the same counts
        },
        &generation);
    return generation;
}

bool Contains(const std::vector<Range>& ranges, uintptr_t address) {
    // The range before the first one that begins above the address is the only candidate. With
    // 0x1000-0x2000 and 0x5000-0x6000, 0x2000 selects the first range and fails, since ends are
    // exclusive.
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
    static unsigned long long cachedGeneration = 0;
    const auto value = reinterpret_cast<uintptr_t>(address);
    const unsigned long long generation = LoaderGeneration();
    std::lock_guard lock(mutex);
    if (generation == cachedGeneration && Contains(cached, value)) {
        return true;
    }
    cached = ReadExecutableRanges();
    // This count was taken before the map was read, so a library loaded in between makes the next
    // call read again.
    cachedGeneration = generation;
    return Contains(cached, value);
}

} // namespace kx::platform
