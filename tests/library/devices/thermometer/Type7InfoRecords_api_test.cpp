// The thermometer's information and settings records as a caller meets them: the library loaded by name, a
// serial connection whose port number the settings map to a pseudo-terminal, and the simulated thermometer
// at its far end. What was asked is read from the simulator's request log, what was stored from its state.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/thermometer/CallerRecord.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tools/skeleton/PeerThread.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kx::tools::ThermometerLogEntry;

constexpr uint16_t kPort = 41; // used by no other test of this program
constexpr uint32_t kSaveBeforeReset = 0x20000042;

// Record sizes of an information request.
constexpr uint32_t kAboutSize = KX_ABOUT_RECORD_SIZE;
constexpr uint32_t kInformationSize = 264;
constexpr uint32_t kMemorySize = 74;
constexpr uint32_t kDownloadSize = 56;
constexpr uint32_t kChannelSize = 1876;
constexpr uint32_t kTimingSize = 106;
constexpr uint32_t kDisplaySize = 46;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

using Record = kx::test::CallerRecord;

// The settings block as the instrument keeps it: flags, flags, timing A, B, C, 0, text length, text.
Bytes SettingsBlock(uint8_t flags0, uint8_t flags1, uint8_t a, uint8_t b, uint8_t c, const std::string& text) {
    Bytes block = {flags0, flags1, a, b, c, 0, static_cast<uint8_t>(text.size())};
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

size_t CountOf(const std::vector<ThermometerLogEntry>& log, uint8_t command) {
    size_t count = 0;
    for (const ThermometerLogEntry& entry : log) {
        count += entry.command == command ? 1 : 0;
    }
    return count;
}

int64_t SecondsOf(const kx::platform::CalendarTime& time) {
    return kx::tools::ThermometerSeconds({time.year, time.month, time.day, time.hour, time.minute, time.second});
}

// An instrument with settings of its own, a database entry and three readings.
kx::tools::ThermometerScenario Instrument(bool secondGeneration) {
    kx::tools::ThermometerScenario scenario;
    scenario.linkWord = 0x5E11;
    scenario.firmwareMinor = secondGeneration ? 20 : 1;
    scenario.battery = 75;
    scenario.item29 = 0x01;
    scenario.clock = kx::tools::ThermometerDate{2024, 3, 5, 10, 7, 9};
    scenario.text = Text("Walk-in cooler");
    scenario.timing = {4, 30, 99};
    scenario.flags = 0x1D;  // display mode 3, items 17 and 34
    scenario.flags2 = 0x80; // item 22
    scenario.fahrenheit = true;
    scenario.nameLimits = {16, 17, 25, 18};
    scenario.entries = {{Text("Chicken"), {{Text("Oven"), 1650, 1400, 1, 10, {}}}}};
    const int64_t first = kx::tools::ThermometerSeconds({2024, 3, 5, 9, 0, 0});
    for (int i = 0; i < 3; ++i) {
        scenario.readings.push_back({1, 1, 0, static_cast<int16_t>(1600 + i), first + 600 * i, 0});
    }
    return scenario;
}

class ThermometerRecordsThroughTheLibrary : public kx::test::ThermometerApiFixture {
protected:
    ThermometerRecordsThroughTheLibrary() : ThermometerApiFixture(kPort) {}

    // The instrument's clock now, in its seconds.
    int64_t InstrumentClock() const { return peer->Instrument().ClockSeconds(kx::tools::MonotonicMicros() / 1000); }

    decltype(&Kestralogix_GetAboutInfo) getAboutInfo = KX_RESOLVE(library, Kestralogix_GetAboutInfo);
    decltype(&Kestralogix_GetInfo) getInfo = KX_RESOLVE(library, Kestralogix_GetInfo);
    decltype(&Kestralogix_SetInfo) setInfo = KX_RESOLVE(library, Kestralogix_SetInfo);
};

// Every record of GetAboutInfo and GetInfo, field by field, against the scenario, for both generations.
TEST_F(ThermometerRecordsThroughTheLibrary, EveryRecordEqualsTheInstrument) {
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "generation 2" : "generation 1");
        const kx::tools::ThermometerScenario scenario = Instrument(second);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));

        Record about(kAboutSize);
        ASSERT_EQ(getAboutInfo(handle, about.get(), 0), 1) << std::hex << getLastError(handle);
        EXPECT_EQ(about.U32(4), 7u);
        EXPECT_EQ(about.Str(8), "1234-5678");
        EXPECT_EQ(about.Str(24), "Walk-in cooler");

        Record information(kInformationSize);
        Record memory(kMemorySize);
        Record download(kDownloadSize);
        Record channel(kChannelSize);
        void* channels[] = {channel.get()};
        Record timing(kTimingSize);
        Record display(kDisplaySize);
        ASSERT_EQ(getInfo(handle, information.get(), memory.get(), download.get(), 1, channels, timing.get(),
                          display.get(), 0),
                  1)
            << std::hex << getLastError(handle);
        const uint32_t readingsArea = peer->Instrument().AreaSize(2);
        const uint32_t readingSize = second ? 10 : 9;

        EXPECT_EQ(information.U32(20), readingsArea);
        EXPECT_EQ(information.U16(24), 0x0005) << "battery sufficient, readings stored";
        EXPECT_EQ(information.U16(26), 100u) << "raw battery 75";
        EXPECT_LE(std::llabs(information.Seconds(28) - InstrumentClock()), 1);
        EXPECT_EQ(information.Str(52), "1234-5678");
        EXPECT_EQ(information.Str(68), "Walk-in cooler");
        EXPECT_EQ(information.Str(196), "KX-01");
        EXPECT_EQ(information.bytes[100], 0) << "the long record keeps the model name at 196 only";

        EXPECT_EQ(memory.U32(4), readingsArea);
        EXPECT_EQ(memory.U32(24), 64u);
        EXPECT_EQ(memory.U16(28), 0x0001);
        EXPECT_EQ(memory.U32(30), 3u);
        EXPECT_EQ(memory.U32(34), readingsArea / readingSize);

        EXPECT_EQ(download.U16(4), 0x0001);
        EXPECT_EQ(download.U16(6), 1u);
        EXPECT_EQ(download.U16(8), 1u);
        EXPECT_EQ(download.U32(12), 3u);
        EXPECT_EQ(download.Seconds(20), scenario.readings[0].time);
        EXPECT_EQ(download.Seconds(36), scenario.readings[0].time);

        // The channel's entries show the instrument's scale, Fahrenheit.
        EXPECT_EQ(channel.U16(66 + 2), 2u);

        EXPECT_EQ(timing.U16(4), 0x000F);
        EXPECT_EQ(timing.U16(8), 3u);
        EXPECT_EQ(timing.U16(10), 2u);
        EXPECT_EQ(timing.Real(12), 240.0);
        EXPECT_EQ(timing.Real(20), 30.0);
        EXPECT_EQ(timing.Real(28), 99.0);
        EXPECT_EQ(timing.Real(52), 0.0);
        EXPECT_EQ(timing.Real(60), 15300.0);
        EXPECT_EQ(timing.Real(68), 255.0);
        EXPECT_EQ(timing.Real(76), 255.0);
        EXPECT_EQ(timing.Real(84), 60.0);
        EXPECT_EQ(timing.Real(92), 1.0);

        EXPECT_EQ(display.U16(8), 0x0037);
        EXPECT_EQ(display.U16(10), 0x0002) << "item 29's two low bits change places";
        EXPECT_EQ(display.U16(18), 20u);
        EXPECT_EQ(display.U16(24), 20u);
        EXPECT_EQ(display.U16(26), 25u);
        // The instrument's fixed limits: delay range, password and PIN widths, most locations, products, users.
        EXPECT_EQ(display.U16(14), 0u);
        EXPECT_EQ(display.U16(16), 255u);
        EXPECT_EQ(display.U16(20), 16u);
        EXPECT_EQ(display.U16(22), 8u);
        EXPECT_EQ(display.U16(28), 200u);
        EXPECT_EQ(display.U16(30), 200u);
        EXPECT_EQ(display.U16(32), 20u);
        EXPECT_EQ(display.U16(34), 16u);
        EXPECT_EQ(display.U16(36), 17u);
        EXPECT_EQ(display.U16(38), 25u);
        EXPECT_EQ(display.U16(40), 255u);
        EXPECT_EQ(display.U16(42), 0xFFFFu);
        EXPECT_EQ(display.U16(44), 18u);

        closeDevice(handle);
        handle = nullptr;
        peer.reset();
    }
}

// Records as GetInfo fills them, which SetInfo takes back.
struct SettingsRecords {
    Record information{kInformationSize};
    Record timing{kTimingSize};
    Record display{kDisplaySize};
};

kx::tools::ThermometerScenario EmptyInstrument() {
    kx::tools::ThermometerScenario scenario = Instrument(true);
    scenario.readings.clear();
    return scenario;
}

TEST_F(ThermometerRecordsThroughTheLibrary, SettingsWrittenOnlyWhenChanged) {
    ASSERT_NO_FATAL_FAILURE(Connect(EmptyInstrument()));
    SettingsRecords r;
    ASSERT_EQ(getInfo(handle, r.information.get(), nullptr, nullptr, 0, nullptr, r.timing.get(), r.display.get(), 0), 1)
        << std::hex << getLastError(handle);
    const Bytes before = peer->Instrument().Settings();

    // What was read goes back unchanged: no settings request, no clock.
    ASSERT_EQ(setInfo(handle, r.information.get(), nullptr, nullptr, 0, nullptr, r.timing.get(), r.display.get(), 1), 1)
        << std::hex << getLastError(handle);
    EXPECT_EQ(CountOf(peer->Log(), 0xA4), 0u);
    EXPECT_EQ(CountOf(peer->Log(), 0xB6), 0u);
    EXPECT_EQ(peer->Instrument().Settings(), before);

    // A new text (a tab is dropped), timing values, scale and display flags.
    r.information.SetStr(68, "Freezer\t 2");
    r.timing.SetReal(12, 600.0);
    r.timing.SetReal(20, 45.0);
    r.timing.SetReal(28, 12.0);
    r.timing.SetU16(10, 1);
    r.display.SetU16(8, 0x0012); // display mode 2, item 34
    ASSERT_EQ(setInfo(handle, r.information.get(), nullptr, nullptr, 0, nullptr, r.timing.get(), r.display.get(), 1), 1)
        << std::hex << getLastError(handle);
    EXPECT_EQ(CountOf(peer->Log(), 0xA4), 1u);
    EXPECT_EQ(peer->Instrument().Settings(), SettingsBlock(0x11, 0x00, 10, 45, 12, "Freezer 2"));

    // The same again: nothing to write.
    ASSERT_EQ(setInfo(handle, r.information.get(), nullptr, nullptr, 0, nullptr, r.timing.get(), r.display.get(), 1), 1)
        << std::hex << getLastError(handle);
    EXPECT_EQ(CountOf(peer->Log(), 0xA4), 1u);

    // And read back as written.
    SettingsRecords again;
    ASSERT_EQ(getInfo(handle, again.information.get(), nullptr, nullptr, 0, nullptr, again.timing.get(),
                      again.display.get(), 1),
              1);
    EXPECT_EQ(again.information.Str(68), "Freezer 2");
    EXPECT_EQ(again.timing.Real(12), 600.0);
    EXPECT_EQ(again.timing.Real(20), 45.0);
    EXPECT_EQ(again.timing.Real(28), 12.0);
    EXPECT_EQ(again.timing.U16(10), 1u);
    EXPECT_EQ(again.display.U16(8), 0x0012);
}

// Clock modes 1 to 3 of the information record's status word set the instrument's clock.
TEST_F(ThermometerRecordsThroughTheLibrary, ClockModesSetTheInstrumentsClock) {
    ASSERT_NO_FATAL_FAILURE(Connect(EmptyInstrument()));
    const kx::tools::ThermometerDate chosen{2031, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        uint16_t mode;
    };
    for (const Case c : {Case{"local time", 1}, Case{"UTC", 2}, Case{"the record's clock", 3}}) {
        SCOPED_TRACE(c.name);
        SettingsRecords r;
        ASSERT_EQ(getInfo(handle, r.information.get(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
            << std::hex << getLastError(handle);
        r.information.SetU16(24, static_cast<uint16_t>(r.information.U16(24) | c.mode << 4));
        r.information.SetTime(28, chosen);
        const size_t clocks = CountOf(peer->Log(), 0xB6);
        ASSERT_EQ(setInfo(handle, r.information.get(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
            << std::hex << getLastError(handle);
        EXPECT_EQ(CountOf(peer->Log(), 0xB6), clocks + 1);

        int64_t expected = kx::tools::ThermometerSeconds(chosen);
        kx::platform::CalendarTime now;
        if (c.mode == 1) {
            ASSERT_TRUE(kx::platform::LocalTime(now));
            expected = SecondsOf(now);
        } else if (c.mode == 2) {
            ASSERT_TRUE(kx::platform::UtcTime(now));
            expected = SecondsOf(now);
        }
        EXPECT_LE(std::llabs(InstrumentClock() - expected), 1);
    }

    // Without an information record the clock request goes again, at the offset last set: the instrument's
    // clock runs on from where the record's clock put it.
    const size_t clocks = CountOf(peer->Log(), 0xB6);
    const int64_t before = InstrumentClock();
    ASSERT_EQ(setInfo(handle, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << getLastError(handle);
    EXPECT_EQ(CountOf(peer->Log(), 0xB6), clocks + 1);
    EXPECT_LE(std::llabs(InstrumentClock() - before), 1);
    EXPECT_EQ(CountOf(peer->Log(), 0xA4), 0u);
}

// A record that sets the instrument's clock to its own carries a long text whole, not cut where the
// loggers' records end their texts.
TEST_F(ThermometerRecordsThroughTheLibrary, TheRecordsClockWithALongText) {
    ASSERT_NO_FATAL_FAILURE(Connect(EmptyInstrument()));
    SettingsRecords r;
    ASSERT_EQ(getInfo(handle, r.information.get(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << getLastError(handle);
    const std::string text = "Deli counter, second fridge from the left, lower shelf (eggs)";
    ASSERT_EQ(text.size(), 61u);
    r.information.SetStr(68, text);
    r.information.SetU16(24, static_cast<uint16_t>(r.information.U16(24) | 0x0030));
    const kx::tools::ThermometerDate chosen{2029, 12, 31, 23, 59, 50};
    r.information.SetTime(28, chosen);
    ASSERT_EQ(setInfo(handle, r.information.get(), nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
        << std::hex << getLastError(handle);
    const Bytes settings = peer->Instrument().Settings();
    ASSERT_GE(settings.size(), 7u);
    EXPECT_EQ(std::string(settings.begin() + 7, settings.end()), text);
    EXPECT_LE(std::llabs(InstrumentClock() - kx::tools::ThermometerSeconds(chosen)), 1);
}

// While the instrument holds readings that were never saved, nothing that may clear them is sent.
TEST_F(ThermometerRecordsThroughTheLibrary, ClearingUnsavedReadingsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Connect(Instrument(true)));
    Record memory(kMemorySize);
    ASSERT_EQ(getInfo(handle, nullptr, memory.get(), nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
        << std::hex << getLastError(handle);
    memory.SetU16(28, 0x0002);
    EXPECT_EQ(setInfo(handle, nullptr, memory.get(), nullptr, 0, nullptr, nullptr, nullptr, 1), 0);
    EXPECT_EQ(getLastError(handle), kSaveBeforeReset);
    EXPECT_EQ(peer->Instrument().ReadingCount(), 3u);
    EXPECT_EQ(CountOf(peer->Log(), 0xD0), 0u);
    EXPECT_EQ(CountOf(peer->Log(), 0xD6), 0u);
}

} // namespace
