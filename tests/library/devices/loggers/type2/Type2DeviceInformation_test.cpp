// The type-2 device reads its logger's information over a real pseudo-terminal from the simulated logger
// (tools/loggers/type2/Logger2*, which builds its memory and tags by its own code) and decodes what it read into the
// caller's records.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2Device.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "link/CommLink.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/library/devices/loggers/type2/Type2DecodeTesting.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/loggers/type2/Logger2Instrument.h"
#include "tools/skeleton/LoggerPeer.h"
#include "tools/skeleton/PeerThread.h"
#include "tools/skeleton/RequestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kx::type2test {
namespace {

// A scenario file of the simulator.
std::string Scenario(const std::string& name) {
    std::ifstream file(std::string(KX_SOURCE_DIR "/tools/loggers/type2/scenarios/") + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The type-2 timing for a test machine: three tries, 4800 baud, and replies awaited long enough under load.
CommProfile LoggerProfile() {
    const CommProfile profile = test::Logger2SerialProfile();
    return profile;
}

// A simulated logger of a scenario on a pseudo-terminal that the settings store maps to a port of its own,
// and the library's type-2 device on the line to it, its version already read. The type-2 timing it stores
// for the process is put back afterwards.
struct LoggerOnALine {
    LoggerOnALine(uint32_t port, const std::string& scenario) {
        GetStoredCommProfile(previousProfile, 2, kPortKindSerial);
        std::string error;
        std::unique_ptr<tools::SimulatedLogger> logger =
            tools::logger2::MakeLogger2(Scenario(scenario), tools::MonotonicMicros() / 1000, error);
        EXPECT_NE(logger, nullptr) << error;
        if (logger == nullptr) {
            return;
        }
        peer = std::make_unique<tools::LoggerPeer>(std::move(logger));
        peer->Start();
        EXPECT_TRUE(
            platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(port), peer->DevicePath()));
        EXPECT_TRUE(StoreCommProfile(LoggerProfile(), 2, kPortKindSerial));
        line->parameters.kind = kConnectionKindSerial;
        device = DeviceBaseFactory(line.get(), 2);
        if (device == nullptr || !device->AttachConnection(kConnectionTypeSerial, platform::PortName(port).c_str())) {
            ADD_FAILURE() << "no device on the line";
            return;
        }
        CommLink* link = device->Holder()->Link();
        link->SetPort(port);
        EXPECT_TRUE(link->SelectProfile(2, 0));
        EXPECT_TRUE(device->Holder()->Open()) << line->errorContext;
        uint8_t version[22] = {22};
        ready = device->GetVersionInfo(version, 0) == 1;
        EXPECT_TRUE(ready) << std::hex << line->errorCode << " " << line->errorContext;
    }
    // What the logger heard and answered, for a failure's message.
    std::string Log() const {
        std::string text;
        for (const tools::RequestLogEntry& entry : peer->Log()) {
            text += tools::FormatRequestLogEntry(entry, peer->StartMs()) + "\n";
        }
        return text;
    }
    ~LoggerOnALine() {
        device.reset();
        if (peer != nullptr) {
            peer->Stop();
        }
        StoreCommProfile(previousProfile, 2, kPortKindSerial);
    }
    CommProfile previousProfile{};
    ScopedConnection line;
    std::unique_ptr<tools::LoggerPeer> peer;
    std::unique_ptr<DeviceBase> device;
    bool ready = false;
};

// Every record of an information read.
struct Records {
    explicit Records(uint32_t channelCount, uint32_t infoSize = kType2InfoRecordSize)
        : about(kAboutRecordSize), status(kInformationRecordSize), settings(kMemoryRecordSize),
          clock(kDownloadRecordSize), info(infoSize) {
        for (uint32_t i = 0; i < channelCount; ++i) {
            channels.emplace_back(kChannelRecordSize);
        }
        for (CallerRecord& r : channels) {
            pointers.push_back(r.get());
        }
        request.about = about.get();
        request.information = status.get();
        request.memory = settings.get();
        request.download = clock.get();
        request.channels = pointers.data();
        request.channelCount = static_cast<uint16_t>(channelCount);
        request.display = info.get();
    }
    CallerRecord about;
    CallerRecord status;
    CallerRecord settings;
    CallerRecord clock;
    CallerRecord info;
    std::vector<CallerRecord> channels;
    std::vector<void*> pointers;
    InformationRequest request;
};

void ExpectTime(const CallerRecord& record, uint32_t at, uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                uint16_t minute) {
    EXPECT_EQ(record.U16(at), year);
    EXPECT_EQ(record.U16(at + 2), month);
    EXPECT_EQ(record.U16(at + 6), day);
    EXPECT_EQ(record.U16(at + 8), hour);
    EXPECT_EQ(record.U16(at + 10), minute);
}

TEST(Type2DeviceInformation, AFourChannelLoggerOfFirmware301) {
    LoggerOnALine logger(46, "logger2-walk-in-301.txt");
    ASSERT_TRUE(logger.ready);
    Records r(4);
    ASSERT_EQ(logger.device->GetInfo(&r.request, 0), 1)
        << std::hex << logger.line->errorCode << " " << logger.line->errorContext << "\n"
        << logger.Log();

    EXPECT_EQ(r.about.Text(8), "2301-044");
    EXPECT_EQ(r.about.Text(24), "Walk-in cold room");

    // The status record.
    EXPECT_EQ(r.status.U16(8), 12);
    EXPECT_EQ(r.status.U16(10), 4);
    EXPECT_EQ(r.status.U32(12), 0x0Fu);
    EXPECT_EQ(r.status.U16(24) & 0x0001, 0x0001); // 3.82 V: a good battery
    EXPECT_EQ(r.status.U16(24) & 0x0040, 0);      // firmware 3
    EXPECT_EQ(r.status.U16(24) & 0x0800, 0x0800);
    EXPECT_LE(r.status.U16(26), 100);
    ExpectTime(r.status, 28, 2024, 3, 5, 10, 7);
    EXPECT_EQ(r.status.U16(50), 24);
    EXPECT_EQ(r.status.Text(52), "2301-044");
    EXPECT_EQ(r.status.Text(68), "Walk-in cold room");

    // The logging settings: a quarter of an hour, 96 readings of four 12-bit channels.
    EXPECT_EQ(r.settings.U32(20), 900u);
    EXPECT_EQ(r.settings.U32(30), 96u);
    EXPECT_EQ(r.settings.U32(34), 240000u / 48u);

    // The clock record: the readings per channel, the interval, the start of logging and the first reading,
    // 95 intervals before the last.
    EXPECT_EQ(r.clock.U16(6), 4);
    EXPECT_EQ(r.clock.U32(12), 96u);
    EXPECT_EQ(r.clock.U32(16), 900u);
    EXPECT_EQ(r.clock.U16(20), 2024);
    EXPECT_EQ(r.clock.U16(36), 2024);
    EXPECT_EQ(r.clock.U16(38), 3);

    // The channel records.
    const char* names[4] = {"Air", "Shelf top", "Shelf low", "Door"};
    for (uint32_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const CallerRecord& c = r.channels[n];
        EXPECT_EQ(c.U32(0), kChannelRecordSize);
        EXPECT_EQ(c.U16(4), 25);
        EXPECT_EQ(c.U16(6), 1);
        EXPECT_EQ(static_cast<int16_t>(c.U16(16)), 2);
        EXPECT_EQ(c.U16(18), 12);
        EXPECT_EQ(c.U16(20), 0);
        EXPECT_EQ(c.Text(1804), names[n]);
        EXPECT_EQ(c.Text(1852), "\xB0"
                                "C");
    }

    // The type's information record: the battery and the texts of the user pages.
    EXPECT_EQ(r.info.U32(0), kType2InfoRecordSize);
    EXPECT_DOUBLE_EQ(r.info.F64(8), std::round(3900.0 * 4.0 / 4079.0 * 100.0) / 100.0);
    EXPECT_EQ(r.info.U16(18), 10);
    EXPECT_EQ(r.info.Text(20 + 4), "Kitchen east");
    EXPECT_EQ(r.info.Text(20 + 132 + 4), "Shelf A");
    EXPECT_EQ(r.info.U16(20), 24);
    EXPECT_EQ(r.info.U16(22), 24);

    // The device keeps the year of the start of logging for its next status replies.
    EXPECT_EQ(static_cast<Type2Device&>(*logger.device).ReferenceYear(), 2024);
}

TEST(Type2DeviceInformation, ALayoutTwoLoggerAndAnInformationRecordTooSmall) {
    LoggerOnALine logger(47, "logger2-layout2-252.txt");
    ASSERT_TRUE(logger.ready);
    Records r(4, kType2InfoRecordSize - 1);
    ASSERT_EQ(logger.device->GetInfo(&r.request, 0), 1)
        << std::hex << logger.line->errorCode << " " << logger.line->errorContext << "\n"
        << logger.Log();

    EXPECT_EQ(r.about.Text(8), "2520-117");
    EXPECT_EQ(r.status.Text(68), "Deli counter");
    EXPECT_EQ(r.status.U16(8), 0);       // version 2.4 has no tag 111: no width reported
    EXPECT_EQ(r.channels[0].U16(18), 8); // the channels read whole bytes
    EXPECT_EQ(r.status.U16(10), 2);
    EXPECT_EQ(r.status.U32(12), 0x3u);
    EXPECT_EQ(r.status.U16(24) & 0x0040, 0x0040); // firmware 2
    ExpectTime(r.status, 28, 2024, 3, 5, 10, 7);
    EXPECT_EQ(r.settings.U32(20), 300u);
    EXPECT_EQ(r.clock.U16(6), 2);
    EXPECT_EQ(r.clock.U32(16), 300u);

    // The channel table of the configuration page: a temperature channel and a humidity channel.
    EXPECT_EQ(r.channels[0].U16(6), 8);
    EXPECT_EQ(r.channels[1].U16(6), 2);
    EXPECT_EQ(r.channels[0].U16(12), 1);
    // The humidity channel's calibration date (27 March 2023) is more than a year old.
    EXPECT_EQ(r.channels[1].U16(1860), 2023);
    EXPECT_EQ(r.channels[1].U16(1862), 3);
    EXPECT_EQ(r.channels[1].U16(8) & 0x0802, 0x0802);
    EXPECT_EQ(r.channels[2].U16(6), 0); // no third channel
    EXPECT_EQ(r.channels[2].U16(4), 0);
    Type2DeviceState* state = dynamic_cast<Type2DeviceState*>(r.request.state);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->ChannelCount(), 2);
    EXPECT_EQ(state->ChannelTypeCode(0), 16);
    EXPECT_EQ(state->ChannelTypeCode(1), 24);

    // An information record one byte short is cleared behind its size and left out.
    EXPECT_EQ(r.info.U32(0), kType2InfoRecordSize - 1);
    for (uint32_t i = 4; i < kType2InfoRecordSize - 1; ++i) {
        ASSERT_EQ(r.info.bytes[i], 0) << "byte " << i;
    }
}

} // namespace
} // namespace kx::type2test
