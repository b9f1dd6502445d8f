#pragma once

#include "link/CommLink.h"
#include "link/ModemDialler.h"
#include "platform/SerialDevice.h"

#include <cstdint>
#include <string>

// The comm link over a serial port, optionally through a modem. Port N is the device that the settings
// store names under "Ports", value "COM<N>" (by default /dev/ttyS<N-1>); it is opened for this process
// alone and driven raw in the comm profile's format. A connection whose kind carries the modem bit dials
// the connection's number once the port is open.
namespace kx {

// What a port that does not open reports. A missing device keeps the system's file-not-found code, with the
// device path as context; a device the user may not open keeps the access-denied code, with the device path and
// what to do about it (the message around it already says access was denied; the path comes first, so a long
// by-id name loses the hint, never itself, to the context's length). Anything else counts as the port being in use
// (0x20000028), with the port name and the device's text.
struct PortOpenFailure {
    uint32_t code;
    std::string context;
};
PortOpenFailure DescribePortOpenFailure(uint32_t systemCode, const std::string& portName, const std::string& devicePath,
                                        const std::string& deviceText);

// True for the codes a port that cannot be opened reports: in use, missing device, access denied.
bool IsPortOpenFailure(uint32_t code);

class SerialPort : public CommLink {
public:
    explicit SerialPort(ConnectionRecord* owner);
    ~SerialPort() override;

    bool ApplySettings() override;
    bool LoadProfile() override;
    uint32_t MaxBaud() const override { return maxBaud_; }
    void Close() override;
    bool IsOpen() const override { return device_.IsOpen(); }
    bool Open() override;
    bool Purge() override;
    std::string PortName() const override;
    uint32_t Read(void* buffer, uint32_t count) override;
    uint32_t InQueue() override;
    uint32_t OutQueue() override;
    uint32_t Write(const void* data, uint32_t count) override;

    // The device path of the link's port.
    std::string DevicePath() const;
    ModemDialler& Dialler() { return dialler_; }

protected:
    bool WaitForInput(uint32_t milliseconds) override;
    std::string FailureText() const override;

private:
    bool ModemMode() const;
    void SetControlLines(bool raised);

    platform::SerialDevice device_;
    uint32_t maxBaud_ = 0;
    bool profileLoaded_ = false;
    ModemDialler dialler_;
};

} // namespace kx
