// The kinds of the type-2 readings over a real pseudo-terminal, against the simulated logger
// (tools/loggers/type2/Logger2*) in this process: a plain temperature sensor (type 16) reads as a temperature in the
// scale asked for, a humidity channel after it reads relative humidity at its temperature, and a second temperature
// channel is marked where it lies below the dew point of that air. Older loggers (below version 3) keep every sample in
// whole bytes, which the readings per channel and the time of the first reading follow.
#include "core/base/ConnectionRecord.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ProbeMathematics.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2Device.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "kxapi32a.h"
#include "link/CommLink.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/loggers/type2/Logger2Instrument.h"
#include "tools/loggers/type2/Logger2Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

constexpr uint16_t kPort = 24;
constexpr uint16_t kBelowDewPoint = 0x0080;
constexpr uint16_t kNoValue = 0x8000;

struct Reading {
    double value = 0;
    uint16_t status = 0;
    uint16_t day = 0, hour = 0, minute = 0;
};

class Type2ReadingKinds : public testing::Test {
protected:
    void SetUp() override {
        const CommProfile profile = test::Logger2SerialProfile();
        ASSERT_TRUE(StoreCommProfile(profile, 2, kPortKindSerial));
    }
    void TearDown() override {
        if (peer_) {
            peer_->Stop();
        }
    }

    void Connect(const std::string& text) {
        std::string error;
        const auto scenario = tools::logger2::ReadLogger2Scenario(text, error);
        ASSERT_TRUE(scenario) << error;
        if (peer_) {
            peer_->Stop();
        }
        peer_ = std::make_unique<tools::LoggerPeer>(std::make_unique<tools::logger2::Logger2Instrument>(*scenario, 0));
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        record_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(record_.get(), 2);
        device_ = dynamic_cast<Type2Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM24"));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(2, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << std::hex << record_->errorCode << " " << record_->errorContext;
        uint8_t version[22] = {22};
        ASSERT_EQ(device_->GetVersionInfo(version, 0), 1) << std::hex << record_->errorCode;
    }

    // Every reading of a channel with its status and time; the record's scale comes back in `scale`.
    std::vector<Reading> Download(uint32_t channel, uint16_t& scale) {
        std::vector<uint8_t> entries(400 * 26, 0xEE);
        KxReadingsRecord record{};
        record.size = sizeof record;
        record.timedScale = scale;
        record.timedEntries = entries.data();
        result_ = device_->GetReadings(2, &record, channel, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
        scale = record.timedScale;
        std::vector<Reading> out;
        for (uint32_t i = 0; result_ == 1 && i < record.count && i < 400; ++i) {
            const uint8_t* e = entries.data() + size_t{i} * 26;
            Reading r;
            r.value = std::bit_cast<double>(platform::LoadLE64(e));
            r.status = platform::LoadLE16(e + 8);
            r.day = platform::LoadLE16(e + 16);
            r.hour = platform::LoadLE16(e + 18);
            r.minute = platform::LoadLE16(e + 20);
            out.push_back(r);
        }
        return out;
    }

    Channel* ChannelAt(uint32_t n) const { return static_cast<Channel*>(device_->State()->GetOwned(n)); }

    test::ScopedConnection record_;
    std::unique_ptr<tools::LoggerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type2Device* device_ = nullptr;
    int32_t result_ = 0;
};

// Channel 0 the air (type 16), channel 1 its humidity (type 24), channel 2 a surface (type 16 or 18), logged
// every 15 minutes from 2024-03-04 10:00, one row per entry of `rows` (air, humidity, surface).
std::string Scenario(const char* version, uint32_t bits, uint32_t surfaceType,
                     const std::vector<std::vector<uint32_t>>& rows) {
    std::ostringstream text;
    text << "version " << version << "\nfirmware 3.01\nclock 2024-06-03T09:41:27\n";
    text << "channel 0 16 exp 1 range -400 1250 values -400 1250 0 name \"Air\" unit \"\\xB0C\"\n";
    text << "channel 1 24 exp 1 range 0 1000 values 0 1000 0 name \"RH\" unit \"%\"\n";
    text << "channel 2 " << surfaceType << " exp 1 range -400 1250 values -400 1250 0 name \"Wall\" unit \"\\xB0C\"\n";
    text << "sample-width " << (bits == 8 ? 0 : bits == 10 ? 2 : 1) << " " << bits << "\n";
    // The humidity sensor's calibration page: one point at 25.0 C, from 0 % at count 0 to 100 % at 250.
    text << "calibration 0 28000000\npoint 0 250 0 0 500 125 1000 250\n";
    text << "interval 15 3\nstart 2024-03-04T10:00:00\nstart-at 2024-03-04T10:00:00\nyear 2024\n";
    for (const auto& row : rows) {
        text << "reading";
        for (const uint32_t sample : row) {
            text << " " << sample;
        }
        text << "\n";
    }
    return text.str();
}

// The rows of these tests: the air and surface samples walk their ranges, the humidity counts its calibrated
// ones, at different paces, so that the surface lies above the dew point of the air at some readings and below it at
// others.
std::vector<std::vector<uint32_t>> Rows(uint32_t bits, uint32_t count) {
    const uint32_t top = (1u << bits) - 1;
    std::vector<std::vector<uint32_t>> rows;
    for (uint32_t r = 0; r < count; ++r) {
        rows.push_back({top / 4 + (r * 7 * top / 100) % (top / 2), 40 + (r * 13) % 200, (r * 29 * top / 100) % top});
    }
    return rows;
}

TEST_F(Type2ReadingKinds, TemperatureHumidityAndTheDewPoint) {
    struct Case {
        const char* name;
        const char* version;
        uint32_t bits;
        uint32_t surfaceType;
    };
    const Case cases[] = {
        {"version 2.6, 8 bits, a plain surface sensor", "2.6", 8, 16},
        {"version 2.6, 10 bits in whole bytes, a plain surface sensor", "2.6", 10, 16},
        {"version 2.6, 12 bits in whole bytes, a type-18 surface sensor", "2.6", 12, 18},
    };
    constexpr uint32_t kRows = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = Rows(c.bits, kRows);
        ASSERT_NO_FATAL_FAILURE(Connect(Scenario(c.version, c.bits, c.surfaceType, rows)));

        // In Celsius first: the temperatures, then the humidity at the air's temperature.
        uint16_t scale = kScaleCelsius;
        const std::vector<Reading> air = Download(0, scale);
        ASSERT_EQ(result_, 1) << std::hex << record_->errorCode << " " << record_->errorContext;
        ASSERT_EQ(air.size(), kRows);
        EXPECT_EQ(scale, kScaleCelsius) << "a plain temperature sensor reads temperatures";

        scale = kScaleCelsius;
        const std::vector<Reading> surface = Download(2, scale);
        ASSERT_EQ(result_, 1) << std::hex << record_->errorCode;
        ASSERT_EQ(surface.size(), kRows);
        EXPECT_EQ(scale, kScaleCelsius);

        scale = kScaleCelsius;
        const std::vector<Reading> humidity = Download(1, scale);
        ASSERT_EQ(result_, 1) << std::hex << record_->errorCode;
        ASSERT_EQ(humidity.size(), kRows);
        EXPECT_EQ(scale, 4) << "relative humidity";
        // The channels of the last download, made afresh by each.
        Channel* airChannel = ChannelAt(0);
        Channel* surfaceChannel = ChannelAt(2);
        ASSERT_NE(airChannel, nullptr);
        Channel* humidityChannel = ChannelAt(1);
        ASSERT_NE(surfaceChannel, nullptr);
        ASSERT_NE(humidityChannel, nullptr);
        // A plain sensor alone reads its range, -40.00 to 125.00 C, over the counts of its width; one that a
        // humidity channel follows reads through its sensor's curve.
        const double counts = c.bits == 8 ? 255 : c.bits == 10 ? 1019 : 4079;
        const auto plain = [&](uint32_t raw) { return std::round((-40.0 + raw * 165.0 / counts) * 100) / 100; };
        const auto curve = [](Channel* channel, uint32_t raw) {
            double value = 0;
            uint16_t ignored = 0;
            channel->ReadValue(&ignored, &value, raw, nullptr);
            ConvertTemperature(value, kScaleCelsius, channel->GetUnit());
            return std::round(value * 10) / 10;
        };
        EXPECT_EQ(airChannel->CurrentKind(), kChannelTemperature);

        uint32_t below = 0;
        for (uint32_t i = 0; i < kRows; ++i) {
            SCOPED_TRACE(i);
            // The samples as the scenario lists them, through the channels' own conversions.
            const double expectedAir = curve(airChannel, rows[i][0]);
            uint16_t ignored = 0;
            EXPECT_NEAR(air[i].value, expectedAir, 1e-9);
            EXPECT_NEAR(surface[i].value, c.surfaceType == 16 ? plain(rows[i][2]) : curve(surfaceChannel, rows[i][2]),
                        1e-9);
            EXPECT_EQ(air[i].status & (kNoValue | kBelowDewPoint), 0) << "the air is compared with no humidity";
            double expectedHumidity = 0;
            const ChannelCompanion companion{expectedAir, kScaleCelsius, 0};
            humidityChannel->ReadValue(&ignored, &expectedHumidity, rows[i][1], &companion);
            EXPECT_EQ(humidity[i].status & kNoValue, 0) << "the humidity has its value";
            EXPECT_NEAR(humidity[i].value, expectedHumidity, 0.0501);
            // The surface below the dew point of the air is marked, and only then.
            EXPECT_EQ(surface[i].status & kNoValue, 0);
            double dewPoint = 0;
            ASSERT_TRUE(ComputeDewPoint(dewPoint, expectedHumidity, expectedAir, kScaleCelsius))
                << "humidity " << expectedHumidity << " at " << expectedAir << " raw " << rows[i][1] << " got "
                << humidity[i].value << " status " << humidity[i].status;
            if (std::fabs(surface[i].value - dewPoint) > 0.1) {
                EXPECT_EQ((surface[i].status & kBelowDewPoint) != 0, surface[i].value < dewPoint)
                    << "surface " << surface[i].value << " dew point " << dewPoint;
            }
            below += (surface[i].status & kBelowDewPoint) != 0;
            // Fifteen-minute steps from 2024-03-04 10:00.
            EXPECT_EQ(surface[i].day, 4 + (10 * 60 + 15 * i) / 1440);
            EXPECT_EQ(surface[i].hour * 60 + surface[i].minute, (10 * 60 + 15 * i) % 1440);
        }
        EXPECT_GT(below, 0u) << "the rows reach below the dew point";
        EXPECT_LT(below, kRows) << "and stay above it at others";

        // The same readings in Fahrenheit and in Kelvin.
        for (const uint16_t other : {kScaleFahrenheit, kScaleKelvin}) {
            for (const uint32_t channel : {0u, 2u}) {
                scale = other;
                const std::vector<Reading> converted = Download(channel, scale);
                ASSERT_EQ(result_, 1) << std::hex << record_->errorCode;
                ASSERT_EQ(converted.size(), kRows);
                EXPECT_EQ(scale, other);
                const std::vector<Reading>& celsius = channel == 0 ? air : surface;
                for (uint32_t i = 0; i < kRows; ++i) {
                    // Both rounded to a tenth: the Celsius tenth grows by 1.8 in Fahrenheit.
                    const double want =
                        other == kScaleFahrenheit ? celsius[i].value * 1.8 + 32 : celsius[i].value + 273.15;
                    EXPECT_NEAR(converted[i].value, want, 0.15) << "channel " << channel << " reading " << i;
                    EXPECT_EQ(converted[i].status & kBelowDewPoint, celsius[i].status & kBelowDewPoint);
                }
            }
        }
        peer_->Stop();
        peer_.reset();
    }
}

} // namespace
} // namespace kx
