#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

// The scenarios the timed runs of the thermometer use, as scenario text for the simulator
// (tools/thermometer/README-thermometer.md).
namespace kx::benchmarks {

// A full instrument: 2500 second-generation readings, 20 users and a database that fills the rest of its
// memory. The database grows by entries of twenty sub-entries with a corrective action each until the next
// entry would leave less than the readings' reserve and the passwords. SpeedMask is the rates it offers
// (0x0F nothing above 9600 baud, 0xFF up to 115200).
inline std::string FullInstrumentScenario(uint32_t speedMask) {
    constexpr uint32_t kReadings = 2500;
    constexpr uint32_t kUsers = 20;
    constexpr uint32_t kCapacity = 65536;
    std::ostringstream text;
    text << "firmware 1.20\nlink-word 0x2D4B\ncapacity " << kCapacity << "\n";
    text << "speed-mask 0x" << std::hex << speedMask << std::dec << "\ntransfer-size 1024\n";
    text << "scale fahrenheit\ntext \"Main kitchen\"\n";
    const uint32_t passwords = 10 + 18 * kUsers;
    const uint32_t budget = kCapacity - kReadings * 10 - passwords;
    uint32_t used = 11 + 2 + 1 + 24 * kUsers; // header, checksum, user table
    for (uint32_t entry = 1;; ++entry) {
        char name[32];
        std::snprintf(name, sizeof name, "Product %03u", entry);
        uint32_t cost = 7 + static_cast<uint32_t>(std::strlen(name));
        std::ostringstream subs;
        for (uint32_t sub = 1; sub <= 20; ++sub) {
            char subName[32];
            char action[32];
            std::snprintf(subName, sizeof subName, "Place %03u-%02u", entry, sub);
            std::snprintf(action, sizeof action, "Check again %02u", sub);
            cost += 16 + 4 + static_cast<uint32_t>(std::strlen(subName) + 1 + std::strlen(action) + 1);
            subs << "sub \"" << subName << "\" upper " << 100 + sub << ".0 lower " << 30 + sub << ".5 alarms 1 delay "
                 << sub << " action \"" << action << "\"\n";
        }
        if (used + cost > budget || entry > 200) {
            break;
        }
        used += cost;
        text << "entry \"" << name << "\"\n" << subs.str();
    }
    for (uint32_t user = 1; user <= kUsers; ++user) {
        text << "user \"User " << user << "\" pin " << 1000 + user << " password \"pass" << user << "\"\n";
    }
    text << "generate-readings " << kReadings << " seed 11 every 120\n";
    return text.str();
}

// A large instrument for the readings window: Count readings over 24 products of six processes/locations
// each (three corrective actions per sub-entry), 12 users, one reading every ten minutes (100,000 readings
// cover about 23 months), temperatures around the limits so that Low, High and Ok all occur. The instrument
// offers nothing above 9600 baud: a data file saved after a download at a higher rate is refused by the
// library's LoadFile (0x20000045) at the time of writing.
inline std::string ManyReadingsScenario(uint32_t count) {
    std::ostringstream text;
    text << "firmware 1.20\nlink-word 0x2D4B\ncapacity " << 4096 + 10 * count + 16384 << "\n";
    text << "speed-mask 0x0F\ntransfer-size 1024\nscale fahrenheit\ntext \"Main kitchen\"\n";
    text << "serial 07 29 31 26\n";
    for (uint32_t entry = 1; entry <= 24; ++entry) {
        text << "entry \"Product " << entry << "\"\n";
        for (uint32_t sub = 1; sub <= 6; ++sub) {
            text << "sub \"Station " << entry << "-" << sub << "\" upper " << 40 + 5 * sub << ".0 lower " << 30 + sub
                 << ".5 alarms 1 delay 2 action \"Cook again\" action \"Discard\" action \"Call the chef\"\n";
        }
    }
    for (uint32_t user = 1; user <= 12; ++user) {
        text << "user \"User " << user << "\" pin " << 1000 + user << " password \"pass" << user << "\"\n";
    }
    text << "generate-readings " << count << " seed 29 from 2024-01-01T06:00:00 every 600\n";
    return text.str();
}

} // namespace kx::benchmarks
