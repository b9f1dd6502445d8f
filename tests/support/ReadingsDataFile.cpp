/*
 * Turns a scenario text into a readings data file by playing it through a simulated thermometer
 * and the dynamically loaded device library. The text is parsed first, then the library is loaded,
 * and its exports are resolved into a table of function pointers. The download then runs over a
 * serial port number mapped to the simulator's terminal. Each stage reports failure as a non-empty
 * string, which ends the work and reaches the caller unchanged. An empty string means the save
 * call succeeded.
 */
#include "tests/support/ReadingsDataFile.h"

#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <cstdio>
#include <vector>

namespace kx::test {

namespace {

constexpr uint32_t kThermometer = 7;

// The library's exports the download needs, resolved by name from the loaded library.
struct DownloadApi {
    // The pointer types come from the API header's declarations, so a changed signature there
    // shows up at compile time in the calls below.
    decltype(&Kestralogix_CreateDeviceEx) createDeviceEx = nullptr;
    decltype(&Kestralogix_CloseDevice) closeDevice = nullptr;
    decltype(&Kestralogix_InitSerialConnection) initSerialConnection = nullptr;
    decltype(&Kestralogix_SetIdentifyOrder) setIdentifyOrder = nullptr;
    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = nullptr;
    decltype(&Kestralogix_SaveFile) saveFile = nullptr;
    decltype(&Kestralogix_GetLastError) getLastError = nullptr;

    // Looks up every export before testing them together, so a false result does not tell which
    // one was absent. No pointer may be called unless this returned true.
    bool Resolve(const LoadedLibrary& library) {
        createDeviceEx = KX_RESOLVE(library, Kestralogix_CreateDeviceEx);
        closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
        initSerialConnection = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
        setIdentifyOrder = KX_RESOLVE(library, Kestralogix_SetIdentifyOrder);
        getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
        saveFile = KX_RESOLVE(library, Kestralogix_SaveFile);
        getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
        return createDeviceEx && closeDevice && initSerialConnection && setIdentifyOrder && getExtendedInfo &&
               saveFile && getLastError;
    }
};

// Needs the device still open, because the error code is read through its handle. Text beyond 95
// characters is cut off.
std::string Failure(const DownloadApi& api, DeviceHandle* device, const char* call) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed: library error 0x%08X", call, api.getLastError(device));
    return text;
}

} // namespace

// A reading line gives entry, process, user, temperature and time, with the numbers counted from
// 1. For example, "1 2 2 45.5" is Chicken in the Fridge taken by Bob, above the upper limit of
// 41.0, and "action 1" picks "Move to cold store". Entry 9 lies past the three entries, and user 0
// stands for no user. Tests may depend on these values, so change them with care.
std::string SampleReadingsScenario() {
    return R"(firmware 1.20
serial 78 56 34 12
link-word 0x1234
clock 2024-05-02T09:30:00
text "Walk-in kitchen"
scale fahrenheit
top products
entry "Chicken"
sub "Oven" upper 200.0 lower 165.0 action "Cook on" action "Throw away"
sub "Fridge" upper 41.0 lower 33.0 action "Move to cold store"
entry "Soup"
sub "Hot hold" upper 190.0 lower 140.0 action "Reheat"
entry "Salad"
sub "Cold bar" upper 41.0 lower 33.0
user "Anna"
user "Bob"
user "Carl"
reading 1 1 1 180.0 2024-01-15T08:00:00
reading 1 1 2 150.5 2024-01-15T12:10:00 action 1
reading 1 1 3 210.0 2024-01-20T18:45:00 action 2
reading 1 2 1 38.0 2024-01-21T07:15:00
reading 1 2 2 45.5 2024-01-28T07:20:00 action 1
reading 2 1 3 170.0 2024-01-29T11:00:00
reading 2 1 1 120.0 2024-02-02T11:30:00 action 1
reading 2 1 2 200.0 2024-02-03T12:00:00
reading 3 1 1 36.5 2024-02-05T09:00:00
reading 3 1 3 30.0 2024-02-09T09:05:00
reading 1 1 2 175.5 2024-02-14T17:40:00
reading 1 2 3 40.0 2024-02-20T06:55:00
reading 9 0 1 70.0 2024-02-22T10:00:00
reading 2 1 0 160.0 2024-03-01T12:00:00
reading 3 1 2 44.0 2024-03-03T13:30:00
reading 1 1 1 166.0 2024-03-08T18:00:00
reading 1 2 1 31.5 2024-03-12T06:30:00 action 1
reading 2 1 3 145.0 2024-03-19T12:15:00
reading 3 1 3 39.5 2024-03-25T08:45:00
reading 1 1 3 190.0 2024-04-02T19:00:00
reading 2 1 2 135.0 2024-04-09T11:45:00 action 1
reading 3 1 1 34.0 2024-04-16T09:10:00
reading 1 2 2 36.0 2024-04-23T06:40:00
reading 2 1 1 185.0 2024-04-30T12:05:00
)";
}

namespace {

// The library must stay loaded throughout, since the table holds raw pointers into it. The port
// mapping is still in the settings store on return.
std::string WriteWithLibrary(const LoadedLibrary& library, const tools::ThermometerScenario& scenario,
                             const std::string& path, uint16_t port) {
    DownloadApi api;
    if (!api.Resolve(library)) {
        return "the library lacks an export the download needs";
    }
    tools::ThermometerPeer peer(scenario);
    peer.Start();
    // Must come before InitSerialConnection, which is given just the port number and not the
    // terminal's path.
    if (!platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(port), peer.DevicePath())) {
        return "the serial port could not be mapped to the simulator";
    }
    DeviceHandle* const device = api.createDeviceEx(nullptr);
    if (device == nullptr) {
        return "no device handle";
    }
    std::string result;
    const uint32_t order[] = {kThermometer};
    if (api.initSerialConnection(device, port, nullptr, 0) == 0) {
        result = Failure(api, device, "InitSerialConnection");
    } else if (api.setIdentifyOrder(device, order, 1) == 0) {
        result = Failure(api, device, "SetIdentifyOrder");
    } else {
        // The database, the users and the readings: what a data file holds.
        for (const uint32_t group : {1u, 4u, 2u}) {
            // Each group is read in two calls: the first passes a null buffer to learn the size,
            // the second fetches the data.
            uint32_t size = 0;
            uint32_t count = 0;
            if (api.getExtendedInfo(device, kThermometer, group, 1, nullptr, 0, &size, &count, 0) == 0) {
                result = Failure(api, device, "GetExtendedInfo (size)");
                break;
            }
            // Whole 64-bit elements keep the buffer aligned, and the extra one covers the
            // remainder: 20 bytes give 20 / 8 + 1 = 3 elements, or 24 bytes. A size of 0 still
            // yields one element, so the second call never passes null.
            std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
            uint32_t used = 0;
            if (api.getExtendedInfo(device, kThermometer, group, 1, buffer.data(), size, &used, &count, 0) == 0) {
                result = Failure(api, device, "GetExtendedInfo");
                break;
            }
        }
        // Skipped after a failed read, so the first error is the one reported. The buffers above
        // are already gone; the save works from the device handle.
        if (result.empty() && api.saveFile(device, path.c_str(), nullptr, 1, 0) == 0) {
            result = Failure(api, device, "SaveFile");
        }
    }
    // Failures after the handle was created also pass here. The error text is built by now, and
    // the simulator stops after the device has closed its end.
    api.closeDevice(device);
    peer.Stop();
    return result;
}

} // namespace

std::string WriteReadingsDataFile(const std::string& scenarioText, const std::string& path, uint16_t port) {
    std::string error;
    const std::optional<tools::ThermometerScenario> scenario = tools::ReadThermometerScenario(scenarioText, error);
    if (!scenario) {
        return "the scenario does not read: " + error;
    }
    // Let go again when done: a library left loaded until the process exits is stopped after its own
    // statics are gone (a double free at exit), while one the program also loaded stays until it is closed.
    const LoadedLibrary library;
    if (!library.IsLoaded()) {
        return "the library does not load: " + library.LoadError();
    }
    return WriteWithLibrary(library, *scenario, path, port);
}

} // namespace kx::test
