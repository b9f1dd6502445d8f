#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a connection reaches its device: the kind of link, the port, the mode, the order in which device
// types are tried, and the modem's texts.
namespace kx {

enum : uint32_t {
    kConnectionKindNone = 0,
    kConnectionKindSerial = 0x10000001,
    kConnectionKindModem = 0x10000100,
    kConnectionKindNoPort = 0x20001000,
    kConnectionKindDataGroup = 0x20000000,
    kConnectionClassSerial = 0x10000000,
};

enum : uint16_t {
    kConnectionOptionPulseDialling = 0x0001,
    kConnectionOptionTemplate = 0x0002,
    kConnectionOptionTemplateClear = 0x0004,
};

struct ConnectionParameters {
    uint32_t kind = kConnectionKindNone;
    uint32_t port = 0; // only the low 16 bits are ever stored
    int16_t mode = 0;
    std::vector<uint32_t> identifyOrder; // at most 65535 entries
    std::string text1;                   // empty stands for "none"
    std::string modemInitString;
    std::string modemNumber;
    uint16_t options = 0;

    // A connection of the serial class needs a port (unless kind bit 0x4 or 0x8 names another way in)
    // and a mode; other kinds are always usable.
    bool IsUsable() const;

    void SetPort(uint32_t value) { port = value & 0xFFFFu; }
    // A null or empty text leaves the field empty.
    static void SetText(std::string& field, const char* text);
    // Copies the list, keeping at most the count taken as 16 bits; null or 0 clears it.
    void SetIdentifyOrder(const uint32_t* list, uint32_t count);
};

} // namespace kx
