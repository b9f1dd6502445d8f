// The speed prefix in front of every command a settings write sends, as a caller meets it: the library loaded by
// name, a serial connection whose port number the settings map to a pseudo-terminal, and the simulated
// thermometer at its far end. The prefix's speed requests go out only when they would change the rate: an
// instrument that offers nothing above 9600 baud never sees one, and each written command costs one exchange.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kx::tools::ThermometerLogEntry;

constexpr uint16_t kPort = 41; // used by no other test of this program
constexpr uint32_t kInformationSize = 264;
constexpr uint8_t kSetSpeed = 0xBA;
constexpr uint8_t kWriteSettings = 0xA4;
constexpr uint8_t kSetClock = 0xB6;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// An instrument with settings of its own and no readings, so that its settings may be written.
kx::tools::ThermometerScenario Instrument(uint8_t speedMask) {
    kx::tools::ThermometerScenario scenario;
    scenario.linkWord = 0x5E11;
    scenario.firmwareMinor = 20;
    scenario.speedMask = speedMask;
    scenario.text = Text("Walk-in cooler");
    scenario.timing = {4, 30, 99};
    scenario.fahrenheit = true;
    return scenario;
}

class ThermometerWriteSpeedPrefix : public kx::test::ThermometerApiFixture {
protected:
    ThermometerWriteSpeedPrefix() : ThermometerApiFixture(kPort) {}

    decltype(&Kestralogix_GetInfo) getInfo = KX_RESOLVE(library, Kestralogix_GetInfo);
    decltype(&Kestralogix_SetInfo) setInfo = KX_RESOLVE(library, Kestralogix_SetInfo);
};

// A new text and the instrument's clock written (two commands, each behind its speed prefix), on an instrument
// that stays at 9600 baud and on one that offers 115200. Every request of the write is answered; the speed
// requests among them are the ones that switch the rate, none at 9600, and the commands run at the top rate.
TEST_F(ThermometerWriteSpeedPrefix, SpeedRequestsGoOutOnlyToSwitchTheRate) {
    struct Case {
        const char* name;
        uint8_t mask;
        uint32_t commandRate;
        size_t mostSpeedRequests; // of the whole call, which reads the settings first
    };
    const Case cases[] = {{"9600 and below", 0x0F, 9600, 0}, {"every rate offered", 0xFF, 115200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Instrument(c.mask)));
        std::vector<uint8_t> information(kInformationSize, 0);
        kx::platform::StoreLE32(information.data(), kInformationSize);
        ASSERT_EQ(getInfo(handle, information.data(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
            << std::hex << getLastError(handle);
        const size_t before = peer->Log().size();

        std::strcpy(reinterpret_cast<char*>(information.data() + 68), "Freezer 2");
        // Clock mode 2: the instrument's clock is set to the computer's UTC time.
        const uint16_t status = kx::platform::LoadLE16(information.data() + 24);
        kx::platform::StoreLE16(information.data() + 24, static_cast<uint16_t>(status | 2 << 4));
        ASSERT_EQ(setInfo(handle, information.data(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
            << std::hex << getLastError(handle);

        const std::vector<ThermometerLogEntry> log = peer->Log();
        size_t speedRequests = 0;
        size_t commands = 0;
        for (size_t i = before; i < log.size(); ++i) {
            const ThermometerLogEntry& entry = log[i];
            SCOPED_TRACE(kx::tools::FormatThermometerLogEntry(entry, peer->StartMs()));
            EXPECT_EQ(entry.fault, "none");
            if (entry.command == kSetSpeed) {
                ++speedRequests;
            } else if (entry.command == kWriteSettings || entry.command == kSetClock) {
                EXPECT_EQ(entry.rate, c.commandRate);
                ++commands;
            }
        }
        EXPECT_EQ(commands, 2u) << LogText();
        EXPECT_LE(speedRequests, c.mostSpeedRequests) << LogText();
        Close();
    }
}

} // namespace
