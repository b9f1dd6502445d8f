#include "platform/SerialPortList.h"

#include "platform/PortPath.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string_view>

namespace kx::platform {
namespace {

constexpr std::string_view kPortsKey = "Ports";

// "COM<N>" (any letter case) with N from 1 to the highest port number, else 0.
uint32_t PortNumberOfName(std::string_view name) {
    if (name.size() < 4 || name.size() > 8) {
        return 0;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) {
            return 0;
        }
    }
    if (name[3] == '0') {
        return 0; // the library looks the port up as "COM<N>" without leading zeros
    }
    uint32_t number = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    return number <= kMaxSerialPortNumber ? number : 0;
}

struct Mapping {
    uint32_t number;
    std::string path;
};

// The mappings under "Ports" in number order. Empty texts map nothing (the library then opens the port's
// default device), and names other than "COM<N>" are not ports.
std::vector<Mapping> MappingsOf(const SettingsTree& tree) {
    std::vector<Mapping> mappings;
    const SettingsTree::Values* values = tree.FindKey(kPortsKey);
    if (values == nullptr) {
        return mappings;
    }
    for (const auto& [name, value] : *values) {
        const uint32_t number = PortNumberOfName(name);
        const auto* text = std::get_if<std::string>(&value);
        if (number != 0 && text != nullptr && !text->empty()) {
            mappings.push_back({number, *text});
        }
    }
    std::sort(mappings.begin(), mappings.end(), [](const Mapping& a, const Mapping& b) { return a.number < b.number; });
    return mappings;
}

// The file a path reaches with every symbolic link followed, so that a by-id link and the tty it points to
// compare equal; the text itself when it reaches nothing.
std::string DeviceIdentity(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}

// Natural order: runs of digits compare by value, so ttyUSB2 sorts before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (digitA && digitB) {
            size_t endA = i;
            size_t endB = j;
            while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) {
                ++endA;
            }
            while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) {
                ++endB;
            }
            // Compare the runs without their leading zeros: the longer run is the larger number.
            size_t startA = i;
            size_t startB = j;
            while (startA + 1 < endA && a[startA] == '0') {
                ++startA;
            }
            while (startB + 1 < endB && b[startB] == '0') {
                ++startB;
            }
            const std::string_view runA(a.data() + startA, endA - startA);
            const std::string_view runB(b.data() + startB, endB - startB);
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            if (runA != runB) {
                return runA < runB;
            }
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j]) {
                return a[i] < b[j];
            }
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

// The names in a folder that start with the prefix (and are longer than it), hidden names and "." and ".."
// left out, in natural order; none when the folder cannot be read.
std::vector<std::string> NamesWithPrefix(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() > prefix.size() && name.front() != '.' && name.substr(0, prefix.size()) == prefix) {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// A ttyS port has a UART behind it when the kernel reports a port type other than 0 (unknown) for it; ports
// the kernel reserves without hardware read 0.
bool HasUart(const std::string& sysClassTty, const std::string& name) {
    std::ifstream typeFile(sysClassTty + "/" + name + "/type");
    long type = 0;
    if (!(typeFile >> type)) {
        return false;
    }
    return type != 0;
}

// The k of "ttyS<k>" when the rest of the name is digits only, else -1.
long SerialIndex(const std::string& name) {
    const std::string_view digits = std::string_view(name).substr(4);
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    return std::strtol(std::string(digits).c_str(), nullptr, 10);
}

// The number the mappings give the path: same text first, else the lowest number reaching the same device.
uint32_t NumberInMappings(const std::vector<Mapping>& mappings, const std::string& path) {
    for (const Mapping& mapping : mappings) {
        if (mapping.path == path) {
            return mapping.number;
        }
    }
    const std::string identity = DeviceIdentity(path);
    for (const Mapping& mapping : mappings) {
        if (DeviceIdentity(mapping.path) == identity) {
            return mapping.number;
        }
    }
    return 0;
}

// The lowest number from 1 up that is not in the set, or 0 when all are taken.
uint32_t LowestFree(const std::set<uint32_t>& taken) {
    for (uint32_t number = 1; number <= kMaxSerialPortNumber; ++number) {
        if (taken.count(number) == 0) {
            return number;
        }
    }
    return 0;
}

} // namespace

std::vector<SerialPortEntry> ListSerialPorts(const SerialPortFolders& folders) {
    const std::vector<Mapping> mappings = MappingsOf(SettingsStore::LocalMachine().Read());

    std::vector<SerialPortEntry> entries;
    std::set<uint32_t> taken;
    std::set<std::string> listedDevices;
    for (const Mapping& mapping : mappings) {
        entries.push_back({mapping.number, mapping.path, true});
        taken.insert(mapping.number);
        listedDevices.insert(DeviceIdentity(mapping.path));
    }

    // The devices on the system, in the order in which they get numbers; a by-id link comes before the tty it
    // points to, so that the device keeps the name that stays the same when it is plugged in elsewhere.
    struct Found {
        std::string path;
        long serialIndex; // k of ttyS<k>, else -1
    };
    std::vector<Found> found;
    const auto add = [&](const std::string& path, long serialIndex) {
        if (listedDevices.insert(DeviceIdentity(path)).second) {
            found.push_back({path, serialIndex});
        }
    };
    const std::string byId = folders.dev + "/serial/by-id";
    for (const std::string& name : NamesWithPrefix(byId, "")) {
        add(byId + "/" + name, -1);
    }
    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (const std::string& name : NamesWithPrefix(folders.dev, prefix)) {
            add(folders.dev + "/" + name, -1);
        }
    }
    for (const std::string& name : NamesWithPrefix(folders.dev, "ttyS")) {
        const long index = SerialIndex(name);
        if (index >= 0 && HasUart(folders.sysClassTty, name)) {
            add(folders.dev + "/" + name, index);
        }
    }

    // A ttyS<k> port keeps the number the library opens it by when nothing is mapped to that number.
    std::vector<uint32_t> numbers(found.size(), 0);
    for (size_t i = 0; i < found.size(); ++i) {
        const long index = found[i].serialIndex;
        if (index >= 0 && static_cast<uint32_t>(index) < kMaxSerialPortNumber &&
            taken.insert(static_cast<uint32_t>(index) + 1).second) {
            numbers[i] = static_cast<uint32_t>(index) + 1;
        }
    }
    for (size_t i = 0; i < found.size(); ++i) {
        if (numbers[i] == 0) {
            numbers[i] = LowestFree(taken);
            if (numbers[i] == 0) {
                continue; // every number is taken: the device cannot be offered
            }
            taken.insert(numbers[i]);
        }
        entries.push_back({numbers[i], found[i].path, false});
    }

    std::stable_sort(entries.begin(), entries.end(),
                     [](const SerialPortEntry& a, const SerialPortEntry& b) { return a.number < b.number; });
    return entries;
}

uint32_t MappedPortNumber(const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    return NumberInMappings(MappingsOf(SettingsStore::LocalMachine().Read()), path);
}

uint32_t MapPortPath(const std::string& path, uint32_t preferredNumber) {
    if (path.empty()) {
        return 0;
    }
    // A path that already has its number needs no write (and gets it even from settings that are read-only).
    uint32_t number = MappedPortNumber(path);
    if (number != 0) {
        return number;
    }
    const bool written = SettingsStore::LocalMachine().Update([&](SettingsTree& tree) {
        const std::vector<Mapping> mappings = MappingsOf(tree);
        number = NumberInMappings(mappings, path);
        if (number != 0) {
            return;
        }
        std::set<uint32_t> taken;
        for (const Mapping& mapping : mappings) {
            taken.insert(mapping.number);
        }
        if (preferredNumber != 0 && preferredNumber <= kMaxSerialPortNumber && taken.count(preferredNumber) == 0) {
            number = preferredNumber;
        } else {
            number = LowestFree(taken);
        }
        if (number != 0) {
            tree.SetValue(kPortsKey, PortName(number), path);
        }
    });
    return written ? number : 0;
}

} // namespace kx::platform
