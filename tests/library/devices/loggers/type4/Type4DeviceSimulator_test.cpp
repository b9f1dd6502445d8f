// The type-4 device with its own model, over a real pseudo-terminal, against the simulated type-4 logger
// (tools/loggers/type4/Logger4*), whose memory is built by its own code: identification, then the readings download of
// a logger that has not wrapped and of one that has. The raw bytes expected are taken from the simulator's memory image
// at the places its layout gives them; the channel the device built converts them.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorReport.h"
#include "core/channels/Channel.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type4/Type4Device.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "kxapi32a.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/loggers/type4/Logger4Instrument.h"
#include "tools/loggers/type4/Logger4Memory.h"
#include "tools/loggers/type4/Logger4Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
// Device, link and settings meet through this number: the peer's path is stored under this port's
// name, SetPort gets the same number, and AttachConnection is given COM33.
constexpr uint16_t kPort = 33;

// The parts of a timed entry that the tests compare: the value, and the time of day without its
// date or seconds.
struct Entry {
    double value = 0;
    uint16_t hour = 0, minute = 0;
};

class Type4Simulated : public testing::Test {
protected:
    // Builds the same scenario twice: once as a memory image kept for the expected bytes, once as
    // the instrument answering on the line. An expected byte therefore never passes through the
    // link. The device is then attached, opened and identified, in that order.
    void Connect(const std::string& text) {
        std::string error;
        const auto scenario = tools::logger4::ReadLogger4Scenario(text, error);
        ASSERT_TRUE(scenario) << error;
        const tools::logger4::Logger4Memory memory(scenario->memory, scenario->clock);
        image_ = memory.Image();
        // Offset in the image at which the readings begin; reading offsets are added to it.
        config_ = memory.Config();
        // Stored under number 4 before SelectProfile asks for that number below.
        ASSERT_TRUE(StoreCommProfile(test::SerialTestProfile(1200, 12), 4, kPortKindSerial));
        peer_ = std::make_unique<tools::LoggerPeer>(
            std::make_unique<tools::logger4::Logger4Instrument>(*scenario, platform::SystemClock().NowMilliseconds()));
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        connection_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(connection_.get(), 4);
        // base_ keeps the ownership; device_ is only a typed view of the same object, null if the
        // factory made some other kind of device.
        device_ = dynamic_cast<Type4Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM33"));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(4, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << std::hex << PendingError(connection_.get());
        // The identification has to come before a download or a call to Expected, which both use
        // the channel the device has built by then.
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << PendingError(connection_.get());
    }
    // The device goes first, while the peer at the other end still runs. The peer is null when
    // Connect gave up before creating it.
    void TearDown() override {
        base_.reset();
        if (peer_) {
            peer_->Stop();
        }
    }

    // Fetches timed readings (kind 2) of channel 0 in Celsius, 26 bytes an entry. `room` is how
    // many entries the array holds; `recent` counts back from the newest when first and last are
    // both 0xFFFFFFFF.
    std::vector<Entry> Download(uint32_t first, uint32_t last, uint32_t recent, uint32_t room) {
        std::vector<uint8_t> entries(size_t{room} * 26, 0);
        KxReadingsRecord record{};
        record.size = KX_READINGS_RECORD_SIZE;
        record.timedScale = 1;
        record.timedEntries = entries.data();
        EXPECT_EQ(device_->GetReadings(2, &record, 0, first, last, recent, 0), 1)
            << std::hex << PendingError(connection_.get());
        EXPECT_LE(record.count, room);
        std::vector<Entry> out;
        // The check above only reports a count beyond the array and carries on, so the loop keeps
        // its own bound.
        for (uint32_t i = 0; i < record.count && i < room; ++i) {
            const uint8_t* e = entries.data() + size_t{i} * 26;
            // Little-endian entry: the value as a double at byte 0, the hour at 18, the minute at
            // 20.
            out.push_back(
                {std::bit_cast<double>(platform::LoadLE64(e)), platform::LoadLE16(e + 18), platform::LoadLE16(e + 20)});
        }
        return out;
    }

    // The value the device's channel gives a raw byte, in Celsius.
    double Expected(uint8_t raw) {
        // Conversion goes through the device's own channel, so a comparison shows whether the
        // right raw byte arrived in the right place, not whether the formula is right.
        auto* state = dynamic_cast<Type4DeviceState*>(device_->State());
        Channel* channel = state != nullptr ? state->ChannelAt(0) : nullptr;
        EXPECT_NE(channel, nullptr);
        double value = 0;
        uint16_t status = 0;
        if (channel != nullptr) {
            channel->ReadValue(&status, &value, raw, nullptr);
            channel->ConvertToUnit(value, 1);
        }
        return value;
    }

    // Declared first and so destroyed last, after the device that was built on its pointer.
    test::ScopedConnection connection_;
    std::unique_ptr<tools::LoggerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type4Device* device_ = nullptr;
    Bytes image_;
    uint32_t config_ = 0;
};

// Five readings from the region's start, one every 2 minutes.
TEST_F(Type4Simulated, AnUnwrappedLoggerGivesItsReadingsOldestFirst) {
    Connect("version 2.1\ncapacity 2000\nserial 0B 10 20 31\ninterval 2\nyear-offset 30\n"
            "clock 2024-03-06T08:00:00\nstart 2024-03-06T07:00:00\nsensor 0 2\nreading 60 70 80 90 100\n");
    const std::vector<Entry> all = Download(0, 0xFFFFFFFF, 0, 8);
    ASSERT_EQ(all.size(), 5u);
    for (size_t i = 0; i < all.size(); ++i) {
        // 0.051 leaves room for a value rounded to one decimal, which is off by 0.05 at most.
        EXPECT_NEAR(all[i].value, Expected(image_[config_ + i]), 0.051) << i;
        if (i > 0) {
            // Minutes of the day are subtracted, which works because readings from around 07:00 do
            // not cross midnight.
            EXPECT_EQ((all[i].hour * 60 + all[i].minute) - (all[i - 1].hour * 60 + all[i - 1].minute), 2) << i;
        }
    }
    // The newest two of five are readings 3 and 4, and they must carry their own times, not times
    // counted again from the start.
    const std::vector<Entry> recent = Download(0xFFFFFFFF, 0xFFFFFFFF, 2, 8);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].value, all[3].value);
    EXPECT_EQ(recent[1].value, all[4].value);
    EXPECT_EQ(recent[1].hour * 60 + recent[1].minute, all[4].hour * 60 + all[4].minute);
}

// The ring of 4000 bytes with the write position at 1500 holds 3999 readings: the oldest at 1501.
TEST_F(Type4Simulated, AWrappedLoggerGivesItsRingFromAfterTheWritePosition) {
    Connect("version 2.1\ncapacity 4000\nserial 0B 10 20 31\noption-byte 0x80\ninterval 2\nyear-offset 30\n"
            "clock 2024-03-06T08:00:00\nstart 2024-02-28T00:00:00\nsensor 0 2\nwrap 1500\ngenerate 4500 11\n");
    // Turns a reading's index, oldest first, into its place in the ring: 0 is offset 1501, 2498 is
    // 3999, 2499 goes round to 0, and 3998 is 1499, just before the write position.
    const auto raw = [this](uint32_t index) { return image_[config_ + (1501 + index) % 4000]; };
    const std::vector<Entry> oldest = Download(0, 2, 0, 4);
    ASSERT_EQ(oldest.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(oldest[i].value, Expected(raw(i)), 0.051) << i;
    }
    const std::vector<Entry> newest = Download(0xFFFFFFFF, 0xFFFFFFFF, 3, 4);
    ASSERT_EQ(newest.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // With 3999 readings the last three are 3996 to 3998, at offsets 1497 to 1499.
        EXPECT_NEAR(newest[i].value, Expected(raw(3996 + i)), 0.051) << i;
    }
    // Room for one more than expected, so that counting the byte at the write position as a
    // reading would show up as 4000.
    EXPECT_EQ(Download(0, 0xFFFFFFFF, 0, 4000).size(), 3999u);
}

} // namespace
} // namespace kx
