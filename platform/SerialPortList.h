#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The serial ports a user may pick: the devices under /dev/serial/by-id, the USB and ACM ttys, the ports
// already mapped to a number in the settings, and the ttyS ports that have a real UART behind them (sysfs
// "type" not 0). Each has a port number: the one it is mapped to under "Ports"/"COM<N>" in the local-machine
// settings, else a number that is free.
namespace kx::platform {

struct SerialPortEntry {
    uint32_t number = 0;
    std::string path;
    // True when the settings map the number to this path; false for a device found on the system whose
    // number is only proposed (mapping it is up to the caller, MapPortPath).
    bool mapped = false;
};

// Where the lister looks; tests point it at folders of their own.
struct SerialPortFolders {
    std::string dev = "/dev";
    std::string sysClassTty = "/sys/class/tty";
};

// The highest port number handed out or accepted from the settings (the program keeps its port in 16 bits).
inline constexpr uint32_t kMaxSerialPortNumber = 65535;

// The ports in number order, each device once.
//
// Every mapping in the settings is listed with its number, whether its device is present or not. A device
// found on the system that a mapping already reaches (by the same text, or through symbolic links to the same
// file) is not listed again; a device reached both by a by-id link and directly is listed by its by-id name.
// The devices left get numbers that no mapping uses: a ttyS<k> port the number k+1 that the library opens it
// by when nothing is mapped (when that number is free), the others the lowest free numbers in the order by-id
// links, ttyUSB, ttyACM, ttyS (names in natural order: ttyUSB2 before ttyUSB10). Nothing is written.
std::vector<SerialPortEntry> ListSerialPorts(const SerialPortFolders& folders = {});

// The number the path is mapped to in the settings (by the same text, else by a mapping that reaches the
// same device), else 0.
uint32_t MappedPortNumber(const std::string& path);

// Makes sure the path has a number under "Ports" and answers it: the number it is already mapped to (as
// MappedPortNumber finds it), else preferredNumber when no mapping uses it, else the lowest free number.
// Answers 0 (and writes nothing) for an empty path, when every number is taken, or when the settings cannot
// be written.
uint32_t MapPortPath(const std::string& path, uint32_t preferredNumber = 0);

} // namespace kx::platform
