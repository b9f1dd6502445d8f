#pragma once

// The set-up every test of the thermometer through the loaded library shares: the library loaded by name with
// the exports each of them needs, the simulated thermometer started on a pseudo-terminal pair, the port number
// mapped to it in the settings, and a device handle connected to it that looks for the thermometer only.
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kx::test {

class ThermometerApiFixture : public testing::Test {
protected:
    // `port` is the serial port number this test maps to its simulator; each test program uses its own.
    explicit ThermometerApiFixture(uint16_t port) : port_(port) {}

    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        const KxApiParams params{8, 1, 1};
        ASSERT_EQ(setApiParams(&params), 1);
    }

    void TearDown() override { Close(); }

    // A simulator with this scenario on the test's port and a handle on it that identifies type 7 only. A
    // handle and simulator left from an earlier call are closed first.
    void Connect(const kx::tools::ThermometerScenario& scenario) {
        Close();
        peer = std::make_unique<kx::tools::ThermometerPeer>(scenario);
        peer->Start();
        ASSERT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(port_),
                                                                           peer->DevicePath()));
        handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(initSerial(handle, port_, nullptr, 0), 1);
        const uint32_t order[] = {7};
        ASSERT_EQ(setIdentifyOrder(handle, order, 1), 1);
    }

    // Closes the handle, then stops the simulator.
    void Close() {
        if (handle != nullptr) {
            closeDevice(handle);
            handle = nullptr;
        }
        peer.reset();
    }

    // What the simulator heard and answered, a line an exchange, for failure messages.
    std::string LogText() const {
        std::string text;
        for (const kx::tools::ThermometerLogEntry& entry : peer->Log()) {
            text += kx::tools::FormatThermometerLogEntry(entry, peer->StartMs()) + "\n";
        }
        return text;
    }

    uint16_t Port() const { return port_; }

    kx::test::LoadedLibrary library;
    std::unique_ptr<kx::tools::ThermometerPeer> peer;
    DeviceHandle* handle = nullptr;
    decltype(&Kestralogix_CreateDevice) create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_InitSerialConnection) initSerial = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
    decltype(&Kestralogix_SetIdentifyOrder) setIdentifyOrder = KX_RESOLVE(library, Kestralogix_SetIdentifyOrder);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&SetApiParams) setApiParams = KX_RESOLVE(library, SetApiParams);

private:
    uint16_t port_;
};

} // namespace kx::test
