#pragma once

#include <cstdint>
#include <memory>

// Finding out which kind of instrument answers on a connection whose device type the caller did not name.
//
// The search runs in passes, "ProductIdRetryCount" of them (options record). A pass tries the device types
// of the connection's identify order, or types 0 to 13 when no order is set, each through a new device
// object: it attaches the connection, moves the link to the connection's port, marks the attempt with the
// pass number, tells the link not to retry inside an exchange and asks the instrument for its version. The
// first device object whose version request succeeds is the result.
//
// The progress callback hears code 5 once, with the number of probes to come, and code 3 with 1 after
// each probe that found nothing; a non-zero answer to either cancels (0x20000024). Some failures end the
// search at once: a port that cannot be opened (0x20000028, or the system's codes for a missing device and
// for a device the user may not open), and the codes that say the device answered
// but cannot be used (IsFinalProbeError). The others move on to the next type, after a short rest.
//
// The connection's error tells why nothing was found: 0x20000024 cancelled, 0x20000028 (2, 5) port, 0x20000035
// when the last device answered as another type (0x21000001), or the last probe's own code.
namespace kx {

struct ConnectionRecord;
class DeviceBase;

// Makes the device object of a type on a connection; null when there is none (the reason recorded).
using DeviceFactoryFunction = std::unique_ptr<DeviceBase> (*)(ConnectionRecord* connection, uint32_t deviceType);

// The device types tried when the connection names no identify order: 0 to 13. Type 14 is tried only
// when an order names it.
constexpr uint32_t kDefaultIdentifyCount = 14;

// The codes after which no other device type is tried.
bool IsFinalProbeError(uint32_t code);

// Identifies the device with the device objects of DeviceBaseFactory. The device object found, its state
// flag bits 0 and 1 set, or null with the reason recorded in the connection (the thread's last error when
// the connection did not survive a progress callback).
DeviceBase* ProductIdentify(ConnectionRecord* connection);

// The same with device objects made by the factory given.
DeviceBase* ProductIdentify(ConnectionRecord* connection, DeviceFactoryFunction factory);

} // namespace kx
