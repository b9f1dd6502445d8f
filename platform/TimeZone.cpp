/*
 * Finds the tz database zones that share a standard bias and writes them as display texts.
 * ZoneDisplayNames picks the folder and ZonesOf loads it on first use: LoadZones takes the names
 * from a table, the rule from the end of each zone's file and the bias from that rule. A zone
 * whose file or rule cannot be read is left out. The loaded lists are shared between threads under
 * a mutex; CurrentTimeZoneBias asks the wall clock instead.
 */
#include "platform/TimeZone.h"

#include "platform/WallClock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

namespace kx::platform {

namespace {

struct Zone {
    std::string name;
    int32_t bias;
};

std::string ZoneFolder() {
    const char* folder = std::getenv("TZDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/usr/share/zoneinfo";
}

// The TZ rule in the footer of a compiled zone file (format version 2 and later): the text between
// the last two newlines. The rule itself never holds a newline.
std::optional<std::string> RuleOfZoneFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Seven bytes are the least that hold the magic, the version and the footer's two newlines. A
    // file that did not open reads as empty and fails here too.
    if (bytes.size() < 7 || bytes.compare(0, 4, "TZif") != 0 || bytes[4] < '2' || bytes.back() != '\n') {
        return std::nullopt;
    }
    // The search starts before the final newline, which would otherwise be found itself.
    const size_t start = bytes.rfind('\n', bytes.size() - 2);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    // With 17 bytes and the earlier newline at 10, this takes the 5 bytes from 11 to 15, without
    // either newline.
    return bytes.substr(start + 1, bytes.size() - start - 2);
}

std::vector<std::string> ZoneNamesOfTable(const std::string& folder) {
    std::vector<std::string> names;
    for (const char* table : {"zone.tab", "zone1970.tab"}) {
        std::ifstream in(folder + "/" + table);
        if (!in) {
            continue;
        }
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::istringstream fields(line);
            std::string countries;
            std::string coordinates;
            std::string name;
            // Names become paths below the folder, so one that could lead out of it is skipped.
            if (fields >> countries >> coordinates >> name && name[0] != '/' && name.find("..") == std::string::npos) {
                names.push_back(name);
            }
        }
        // The first table that opens is the only one used, even when it yields no names.
        break;
    }
    std::sort(names.begin(), names.end());
    // unique drops only neighbouring duplicates, so the sort must come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<Zone> LoadZones(const std::string& folder) {
    std::vector<Zone> zones;
    for (const std::string& name : ZoneNamesOfTable(folder)) {
        const std::optional<std::string> rule = RuleOfZoneFile(folder + "/" + name);
        if (!rule) {
            continue;
        }
        if (const std::optional<int32_t> bias = StandardBiasOfRule(*rule)) {
            zones.push_back({name, *bias});
        }
    }
    return zones;
}

const std::vector<Zone>& ZonesOf(const std::string& folder) {
    static std::mutex mutex;
    static std::map<std::string, std::vector<Zone>> cache;
    std::lock_guard lock(mutex);
    auto found = cache.find(folder);
    if (found == cache.end()) {
        // An empty result is kept as well, so a folder that could not be read is not tried again.
        // Entries are never erased or changed, which keeps the returned reference valid after the
        // lock is released.
        found = cache.emplace(folder, LoadZones(folder)).first;
    }
    return found->second;
}

std::string DisplayName(const Zone& zone) {
    // The text counts east as positive, the reverse of the bias: -330 gives +05:30.
    const int32_t east = -zone.bias;
    const int32_t magnitude = east < 0 ? -east : east;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "(UTC%c%02d:%02d) ", east < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return prefix + zone.name;
}

} // namespace

int32_t CurrentTimeZoneBias() {
    return CurrentZone().bias;
}

std::optional<int32_t> StandardBiasOfRule(std::string_view rule) {
    size_t at = 0;
    // The name of standard time: "<...>" or at least three letters.
    if (at < rule.size() && rule[at] == '<') {
        const size_t close = rule.find('>', at);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        at = close + 1;
    } else {
        while (at < rule.size() && std::isalpha(static_cast<unsigned char>(rule[at]))) {
            ++at;
        }
        if (at < 3) {
            return std::nullopt;
        }
    }
    // The offset: [+-]hh[:mm[:ss]], positive west of Greenwich.
    int32_t sign = 1;
    if (at < rule.size() && (rule[at] == '+' || rule[at] == '-')) {
        sign = rule[at] == '-' ? -1 : 1;
        ++at;
    }
    int32_t parts[3] = {0, 0, 0};
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (at >= rule.size() || rule[at] != ':') {
                break;
            }
            ++at;
        }
        const size_t digitsStart = at;
        // Three digits at most keep a part within 999, so it cannot overflow before the range
        // check.
        while (at < rule.size() && std::isdigit(static_cast<unsigned char>(rule[at])) && at - digitsStart < 3) {
            parts[part] = parts[part] * 10 + (rule[at] - '0');
            ++at;
        }
        if (at == digitsStart) {
            return std::nullopt;
        }
    }
    if (parts[0] > 167 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    // The sign covers hours and minutes together: "-5:30" gives -(300 + 30) = -330. Seconds are
    // checked but dropped, and the daylight part of the rule is not read.
    return sign * (parts[0] * 60 + parts[1]);
}

std::vector<std::string> ZoneDisplayNames(int32_t standardBias) {
    std::vector<std::string> names;
    for (const Zone& zone : ZonesOf(ZoneFolder())) {
        if (zone.bias == standardBias) {
            names.push_back(DisplayName(zone));
        }
    }
    return names;
}

} // namespace kx::platform
