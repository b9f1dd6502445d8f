#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The serial ports a user may pick: the devices under /dev/serial/by-id, the USB and ACM ttys, the ports
// already mapped to a number in the settings, and the ttyS ports that have a real UART behind them (sysfs
// "type" not 0). Each has a port number: the one it is mapped to under "Ports"/"COM<N>" in the local-machine
// settings, else the lowest number that is free.
namespace kx::platform {

struct SerialPortEntry {
    uint32_t number = 0;
    std::string path;
};

// Where the lister looks; tests point it at folders of their own.
struct SerialPortFolders {
    std::string dev = "/dev";
    std::string sysClassTty = "/sys/class/tty";
};

// The ports in number order. Mapped ports come first with their numbers; an unmapped device that is not
// mapped under another name gets the lowest free number (not written to the settings).
std::vector<SerialPortEntry> ListSerialPorts(const SerialPortFolders& folders = {});

// The number the path is mapped to in the settings, else 0.
uint32_t MappedPortNumber(const std::string& path);
// Maps the path to the lowest free number (or answers the number it has) and writes it under "Ports"; 0
// when the settings cannot be written.
uint32_t MapPortPath(const std::string& path);

} // namespace kx::platform
