// The type-1 logger's clock and start written with the computer's wall clock replaced: the real device over
// a pseudo-terminal to the simulated logger in this process. A 24-bit minute count from 1990 runs out on
// 2021-11-24 at 19:36; past it (and in 2026) the year offset is raised so that the clock and the start the
// logger keeps read back exactly, in the simulator's own memory and through the library.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1Model.h"
#include "link/CommLink.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "platform/WallClock.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
// Names the port both in the settings store and on the link, so the two uses in Connect() must
// stay the same number.
constexpr uint16_t kPort = 32;

// The clock and start given here match none of the test's cases, so values that later agree with a
// case must have been written by SetInfo.
constexpr const char* kScenario = "generation 3\nrevision 1\nmodel-id 0\nstart-rate 9600\nclock 2019-01-01T00:00:00\n"
                                  "serial \"0512-34F\"\nmemory-word 0x1000\nchannel 0 sensor 1\nchannel 1 sensor 2\n"
                                  "interval 10\nstart 2018-12-31T00:00:00\nreading 100 90\n";

// A calendar time without weekday or milliseconds, so the defaulted comparison ignores both.
struct Time {
    uint16_t year, month, day, hour, minute, second;
    bool operator==(const Time&) const = default;
};

// Lets a failed EXPECT_EQ print readable times instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Time& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return out << text;
}

// Reads a time of eight little-endian words. The word at byte 4, the weekday, is skipped, which is
// why the day comes from byte 6. The caller must leave at least 14 bytes after the offset.
Time TimeAt(const Bytes& record, uint32_t at) {
    const uint8_t* p = record.data() + at;
    return {platform::LoadLE16(p),     platform::LoadLE16(p + 2),  platform::LoadLE16(p + 6),
            platform::LoadLE16(p + 8), platform::LoadLE16(p + 10), platform::LoadLE16(p + 12)};
}

// Writes the layout TimeAt() reads, 16 bytes in all, with weekday and milliseconds left zero. At
// offset 38 it fills bytes 38 to 53 of the 74-byte settings record.
void PutTime(Bytes& record, uint32_t at, const Time& t) {
    const uint16_t fields[8] = {t.year, t.month, 0, t.day, t.hour, t.minute, t.second, 0};
    for (int i = 0; i < 8; ++i) {
        platform::StoreLE16(record.data() + at + 2 * i, fields[i]);
    }
}

// A zeroed record whose first four bytes hold its own size, so the size must be at least 4.
Bytes Sized(uint32_t size) {
    Bytes record(size, 0);
    platform::StoreLE32(record.data(), size);
    return record;
}

class Type1Clock : public testing::Test {
protected:
    void SetUp() override {
        // The stored profile is saved before it is overwritten, because TearDown() puts it back.
        GetStoredCommProfile(previousProfile_, 1, kPortKindSerial);
        ASSERT_TRUE(StoreCommProfile(test::SerialTestProfile(9600, 12), 1, kPortKindSerial));
    }
    void TearDown() override {
        // The device goes before the simulator at the other end of its line. The peer is null here
        // when the test has already released it or Connect() stopped early.
        base_.reset();
        if (peer_) {
            peer_->Stop();
        }
        StoreCommProfile(previousProfile_, 1, kPortKindSerial);
    }

    // Builds a fresh simulator and device. The ASSERT macros only return from this function, so a
    // caller must check for fatal failures before using device_.
    void Connect() {
        std::string error;
        const auto scenario = tools::logger1::ReadLogger1Scenario(kScenario, error);
        ASSERT_TRUE(scenario) << error;
        peer_ = std::make_unique<tools::LoggerPeer>(std::make_unique<tools::logger1::Logger1Instrument>(*scenario, 0));
        peer_->Start();
        // Maps the port name to the pseudo-terminal of the simulator just started. This has to
        // come before the link is opened under that name.
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        line_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(line_.get(), 1);
        device_ = dynamic_cast<Type1Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, platform::PortName(kPort).c_str()));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(1, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << line_->errorContext;
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << line_->errorCode;
    }

    // The records of an information read.
    struct Records {
        Bytes information = Sized(264);
        Bytes settings = Sized(74);
        Bytes header = Sized(56);
        // The request holds bare pointers into these vectors, so this object must outlive it and
        // the vectors must not be resized meanwhile.
        InformationRequest Request() {
            InformationRequest request;
            request.information = information.data();
            request.memory = settings.data();
            request.download = header.data();
            return request;
        }
    };

    CommProfile previousProfile_{};
    std::unique_ptr<tools::LoggerPeer> peer_;
    test::ScopedConnection line_;
    // Declared after line_, whose pointer it was built with, so it is destroyed first.
    std::unique_ptr<DeviceBase> base_;
    // Not owned: it points into base_ and dangles once base_ is reset, until Connect() sets it
    // again.
    Type1Device* device_ = nullptr;
};

// The clock set from the computer's (replaced) clock and a start a day later: the logger's clock is the
// computer's to the minute, its year offset holds both counts, and the library reads both back exactly.
TEST_F(Type1Clock, ClockAndStartReadBackExactlyPastTheMinuteCountsOf1990) {
    struct Case {
        const char* name;
        int64_t now; // seconds since 1970, UTC
        Time clock;
        Time start;
        bool raised; // the year offset had to leave 1990
    };
    // The second case turns on the start alone: its clock is minute 16777140 from 1990 and still
    // fits in 24 bits, but its start, minute 16778580, is above the largest count, 16777215.
    const Case cases[] = {
        {"2021-11-24 20:00, past the last count from 1990",
         1637784000,
         {2021, 11, 24, 20, 0, 0},
         {2021, 11, 25, 20, 0, 0},
         true},
        {"2021-11-24 19:00, the start past it", 1637780400, {2021, 11, 24, 19, 0, 0}, {2021, 11, 25, 19, 0, 0}, true},
        {"2026-06-15 10:00", 1781517600, {2026, 6, 15, 10, 0, 0}, {2026, 6, 16, 10, 0, 0}, true},
        {"2020-01-01 12:00, within the counts of 1990",
         1577880000,
         {2020, 1, 1, 12, 0, 0},
         {2020, 1, 2, 12, 0, 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed before Connect(), so the whole exchange runs on the case's time, and declared
        // before its scope guard, so it outlives it.
        platform::FakeWallClock wall(c.now);
        platform::ScopedWallClock useClock(wall);
        ASSERT_NO_FATAL_FAILURE(Connect());
        Records r;
        InformationRequest read = r.Request();
        // The records are filled from the logger first, so the write below changes only the chosen
        // fields and returns the rest as read.
        ASSERT_EQ(device_->GetInfo(&read, 0), 1) << std::hex << line_->errorCode;
        // The clock from the computer's UTC time, a start at a time asked for.
        platform::StoreLE16(r.information.data() + 24,
                            static_cast<uint16_t>((platform::LoadLE16(r.information.data() + 24) & ~0x30u) | 0x20u));
        platform::StoreLE16(r.settings.data() + 24, 8);
        platform::StoreLE16(r.settings.data() + 28, 0x0002);
        PutTime(r.settings, 38, c.start);
        // Points at the same buffers as the read, so it carries the edits made above.
        InformationRequest write = r.Request();
        ASSERT_EQ(device_->SetInfo(&write, 1), 1) << std::hex << line_->errorCode << " " << line_->errorContext;

        // The simulator's own state: its clock, and its year offset.
        const auto [clock, yearOffset] = peer_->WithLogger([&](tools::SimulatedLogger& logger) {
            auto& instrument = dynamic_cast<tools::logger1::Logger1Instrument&>(logger);
            const uint64_t nowMs = peer_->StartMs();
            // An item without a value counts as offset 0, that is, not raised.
            return std::pair(instrument.Clock(nowMs), instrument.Memory().ItemValue(41, 0).value_or(0));
        });
        (void)clock;
        EXPECT_EQ(yearOffset != 0, c.raised) << yearOffset;
        const Bytes setClock = peer_->WithLogger([&](tools::SimulatedLogger& logger) {
            return dynamic_cast<tools::logger1::Logger1Instrument&>(logger).LastSetClock();
        });
        // Guards the fixed indexes used below.
        ASSERT_EQ(setClock.size(), 12u);
        const int64_t epoch = tools::logger1::EpochSeconds(static_cast<uint8_t>(yearOffset));
        // The minute count is big-endian. For 2020-01-01 12:00 it is 15778800 from 1990, bytes F0
        // C3 F0; times 60 and added to the epoch 631152000, that gives the case's 1577880000.
        const uint32_t minutes = uint32_t{setClock[2]} << 16 | uint32_t{setClock[3]} << 8 | setClock[4];
        // The seconds byte stands on both sides and cancels out, so only the minute is compared.
        EXPECT_EQ(epoch + int64_t{minutes} * 60 + setClock[1] % 60, c.now / 60 * 60 + setClock[1] % 60)
            << "the logger's clock is the computer's";
        const uint32_t startMinutes = uint32_t{setClock[5]} << 16 | uint32_t{setClock[6]} << 8 | setClock[7];
        // Exact, since each case's time is a whole minute.
        EXPECT_EQ(epoch + int64_t{startMinutes} * 60, c.now + 24 * 3600) << "the start a day later";

        // Read back through the library.
        Records back;
        // Fresh zeroed records, so nothing left over from the write can satisfy the checks.
        InformationRequest again = back.Request();
        ASSERT_EQ(device_->GetInfo(&again, 0), 1) << std::hex << line_->errorCode;
        // The start is returned in two records, and both must agree with the one written.
        EXPECT_EQ(TimeAt(back.header, 36), c.start);
        EXPECT_EQ(TimeAt(back.settings, 38), c.start);
        const Time logger = TimeAt(back.information, 28);
        // Seconds are set to 0 on both sides, so the clock is compared to the minute.
        EXPECT_EQ((Time{logger.year, logger.month, logger.day, logger.hour, logger.minute, 0}),
                  (Time{c.clock.year, c.clock.month, c.clock.day, c.clock.hour, c.clock.minute, 0}));
        // Released in the order TearDown() uses, before the next case connects a new pair on the
        // same port.
        base_.reset();
        peer_->Stop();
        peer_.reset();
    }
}

} // namespace
} // namespace kx
