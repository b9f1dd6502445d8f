// The type-2 readings exports as a caller uses them: the library loaded by name, port N mapped in the settings
// store to the pseudo-terminal of the simulated logger kx-logger2, which runs as a process of its own.
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPort = 52;
constexpr uint32_t kRows = 30;
constexpr uint32_t kChannels = 4;

// Four temperature channels of 8-bit samples, rising with the row, logged every 15 minutes from 2024-03-04
// 10:00.
std::string Scenario() {
    std::ostringstream text;
    text << "version 2.6\nfirmware 3.01\nclock 2024-06-03T09:41:27\nserial \"2601-052\"\n";
    for (uint32_t c = 0; c < kChannels; ++c) {
        text << "channel " << c << " 16 exp 1 range -400 1250 values -400 1250 0 name \"T" << c
             << "\" unit \"\\xB0C\"\n";
    }
    text << "sample-width 0 8\ninterval 15 3\nstart 2024-03-04T10:00:00\nstart-at 2024-03-04T10:00:00\nyear 2024\n";
    for (uint32_t r = 0; r < kRows; ++r) {
        text << "reading";
        for (uint32_t c = 0; c < kChannels; ++c) {
            text << " " << 60 + 5 * r + c;
        }
        text << "\n";
    }
    return text.str();
}

struct Reading {
    double value = 0;
    uint16_t status = 0;
    uint16_t day = 0, hour = 0, minute = 0;
};

class Type2ReadingsThroughTheLibrary : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library_.IsLoaded()) << library_.LoadError();
        const std::string path = dir_.File("logger.scenario");
        std::ofstream(path) << Scenario();
        simulator_ = std::make_unique<kx::test::ChildProgram>(KX_LOGGER2_PROGRAM, std::vector<std::string>{path});
        const std::string device = simulator_->OutputLine();
        ASSERT_FALSE(device.empty()) << simulator_->Errors();
        ASSERT_TRUE(
            kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort), device));
        handle_ = create_();
        ASSERT_NE(handle_, nullptr);
        ASSERT_EQ(initSerial_(handle_, kPort, nullptr, 0), 1);
        const uint32_t order[] = {2};
        ASSERT_EQ(setIdentifyOrder_(handle_, order, 1), 1);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            closeDevice_(handle_);
        }
        simulator_.reset();
    }

    // Reads the entries the call wrote into the record's array.
    std::vector<Reading> Entries(uint32_t kind, const KxReadingsRecord& record) const {
        std::vector<Reading> out;
        const uint32_t size = kind == 0 ? 8 : kind == 1 ? 10 : 26;
        for (uint32_t i = 0; i < record.count && i < kRows + 8; ++i) {
            const uint8_t* e = entries_.data() + size_t{i} * size;
            Reading reading;
            std::memcpy(&reading.value, e, 8);
            if (kind > 0) {
                std::memcpy(&reading.status, e + 8, 2);
            }
            if (kind == 2) {
                std::memcpy(&reading.day, e + 16, 2);
                std::memcpy(&reading.hour, e + 18, 2);
                std::memcpy(&reading.minute, e + 20, 2);
            }
            out.push_back(reading);
        }
        return out;
    }
    KxReadingsRecord Record(uint32_t kind, uint16_t scale) {
        entries_.assign((kRows + 8) * 26, 0xEE);
        KxReadingsRecord record{};
        record.size = sizeof record;
        (kind == 2 ? record.timedScale : record.scale) = scale;
        (kind == 2 ? record.timedEntries : record.values) = entries_.data();
        return record;
    }
    uint32_t LastError() const { return getLastError_(handle_); }

    kx::test::LoadedLibrary library_;
    kx::test::TempDir dir_{"type2-readings-api"};
    std::unique_ptr<kx::test::ChildProgram> simulator_;
    DeviceHandle* handle_ = nullptr;
    std::vector<uint8_t> entries_;
    decltype(&Kestralogix_CreateDevice) create_ = KX_RESOLVE(library_, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice_ = KX_RESOLVE(library_, Kestralogix_CloseDevice);
    decltype(&Kestralogix_InitSerialConnection) initSerial_ = KX_RESOLVE(library_, Kestralogix_InitSerialConnection);
    decltype(&Kestralogix_SetIdentifyOrder) setIdentifyOrder_ = KX_RESOLVE(library_, Kestralogix_SetIdentifyOrder);
    decltype(&Kestralogix_GetLastError) getLastError_ = KX_RESOLVE(library_, Kestralogix_GetLastError);
    decltype(&Kestralogix_GetReadings) getReadings_ = KX_RESOLVE(library_, Kestralogix_GetReadings);
    decltype(&Kestralogix_GetReadingsEx) getReadingsEx_ = KX_RESOLVE(library_, Kestralogix_GetReadingsEx);
    decltype(&Kestralogix_GetRecentReadings) getRecent_ = KX_RESOLVE(library_, Kestralogix_GetRecentReadings);
    decltype(&Kestralogix_GetRecentReadingsEx) getRecentEx_ = KX_RESOLVE(library_, Kestralogix_GetRecentReadingsEx);
};

// Every form of the call gives the same readings of a channel: values alone, with their status, with their
// times; a range, the most recent ones, in Celsius, Fahrenheit and Kelvin.
TEST_F(Type2ReadingsThroughTheLibrary, EveryFormGivesTheSameReadings) {
    KxReadingsRecord all = Record(0, 1);
    ASSERT_EQ(getReadings_(handle_, &all, 2, 0, 0xFFFFFFFFu, 0), 1) << std::hex << LastError();
    ASSERT_EQ(all.count, kRows);
    const std::vector<Reading> celsius = Entries(0, all);
    for (uint32_t i = 1; i < kRows; ++i) {
        // The samples rise with the row, and so do the temperatures they stand for.
        EXPECT_GT(celsius[i].value, celsius[i - 1].value) << "reading " << i;
    }
    EXPECT_EQ(entries_[kRows * 8], 0xEE) << "nothing past the readings";

    KxReadingsRecord withStatus = Record(1, 2);
    ASSERT_EQ(getReadingsEx_(handle_, 1, &withStatus, 2, 5, 9, 0), 1) << std::hex << LastError();
    ASSERT_EQ(withStatus.count, 5u);
    // The scale the record gives back is the one the values are on: Fahrenheit when the channel reads
    // temperatures, else the channel's own unit, and then the values are those of any other scale.
    const bool converts = all.scale == 1;
    EXPECT_EQ(withStatus.scale == 2, converts);
    const std::vector<Reading> fahrenheit = Entries(1, withStatus);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(fahrenheit[i].value, converts ? celsius[5 + i].value * 1.8 + 32.0 : celsius[5 + i].value, 0.11)
            << "reading " << 5 + i;
        EXPECT_EQ(fahrenheit[i].status & 0xC000, 0);
    }

    KxReadingsRecord recent = Record(0, 1);
    ASSERT_EQ(getRecent_(handle_, &recent, 2, 4, 0), 1) << std::hex << LastError();
    ASSERT_EQ(recent.count, 4u);
    const std::vector<Reading> last = Entries(0, recent);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(last[i].value, celsius[kRows - 4 + i].value);
    }

    KxReadingsRecord timed = Record(2, 8);
    ASSERT_EQ(getRecentEx_(handle_, 2, &timed, 2, 3, 0), 1) << std::hex << LastError();
    ASSERT_EQ(timed.count, 3u);
    EXPECT_EQ(timed.timedScale == 8, converts);
    const std::vector<Reading> kelvin = Entries(2, timed);
    // Reading 27 was taken 27 x 15 minutes after 2024-03-04 10:00: on the 4th at 16:45.
    EXPECT_EQ(kelvin[0].day, 4);
    EXPECT_EQ(kelvin[0].hour, 16);
    EXPECT_EQ(kelvin[0].minute, 45);
    EXPECT_EQ(kelvin[2].hour, 17);
    EXPECT_EQ(kelvin[2].minute, 15);
    EXPECT_NEAR(kelvin[0].value, celsius[kRows - 3].value + (converts ? 273.15 : 0.0), 0.051);
}

// Ranges past the readings stop at the last one; a record too small, a kind above 2 and a channel the logger
// does not have are refused.
TEST_F(Type2ReadingsThroughTheLibrary, RangesAndRefusals) {
    KxReadingsRecord beyond = Record(0, 1);
    ASSERT_EQ(getReadings_(handle_, &beyond, 0, 25, 1000, 0), 1) << std::hex << LastError();
    EXPECT_EQ(beyond.count, kRows - 25);
    KxReadingsRecord many = Record(0, 1);
    ASSERT_EQ(getRecent_(handle_, &many, 0, 1000, 0), 1) << std::hex << LastError();
    EXPECT_EQ(many.count, kRows);

    KxReadingsRecord small = Record(0, 1);
    small.size = KX_READINGS_RECORD_SIZE - 1;
    EXPECT_EQ(getReadings_(handle_, &small, 0, 0, 5, 0), 0);
    EXPECT_EQ(LastError(), 0x20000013u);
    KxReadingsRecord record = Record(0, 1);
    EXPECT_EQ(getReadingsEx_(handle_, 3, &record, 0, 0, 5, 0), 0);
    EXPECT_EQ(LastError(), 0x20000013u);
    EXPECT_EQ(getReadings_(handle_, &record, 9, 0, 5, 0), 0);
    EXPECT_EQ(LastError(), 0x20000013u);
}

} // namespace
