// A wrapped readings memory downloaded by the real type-2 device over a real pseudo-terminal from the
// simulated logger (tools/loggers/type2/Logger2*) in this process. The logger's ring starts part-way through its memory
// (its start word), and its rows are not a whole number of the memory's bits, so the oldest row begins a few bits after
// the newest ends. What comes back must be the scenario's newest readings in order, each at the time the simulator
// gives that row: the start of logging plus the row's number of intervals, the last being the time the logger reports
// for its last reading.
#include "core/base/ConnectionRecord.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2Device.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "kxapi32a.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/loggers/type2/Logger2Instrument.h"
#include "tools/loggers/type2/Logger2Scenario.h"
#include "tools/skeleton/CalendarDate.h"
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
constexpr uint32_t kMemoryBits = 240000;
const tools::CalendarDate kStart{2024, 3, 4, 10, 0, 0};

// A wrapped logger of `channels` temperature channels of `bits` bits, `rows` readings written into its ring
// of which it keeps the newest, its start word at byte `startByte`; the sample of row r and channel c is
// (37 r + 101 c + 5) modulo 2^bits, logged every `minutes` minutes from kStart.
struct RingLogger {
    const char* name;
    const char* version;
    uint32_t channels;
    uint32_t bits;
    uint32_t slotBits; // bits a sample takes in the memory: whole bytes below version 3
    uint32_t rows;
    uint32_t startByte;
    uint32_t minutes;
    bool wrapped = true; // else the rows fill the memory from its start, and startByte is not used

    uint32_t Sample(uint32_t row, uint32_t channel) const { return (37 * row + 101 * channel + 5) % (1u << bits); }
    uint32_t RowBits() const { return channels * slotBits; }

    std::string Scenario() const {
        std::ostringstream text;
        text << "version " << version << "\nfirmware 3.01\nclock 2024-06-03T09:41:27\n";
        for (uint32_t c = 0; c < channels; ++c) {
            text << "channel " << c << " 16 exp 1 range -400 1250 values -400 1250 0 name \"T" << c
                 << "\" unit \"\\xB0C\"\n";
        }
        text << "sample-width " << (bits == 8 ? 0 : bits == 10 ? 2 : 1) << " " << bits << "\n";
        text << "interval " << minutes << " 3\n"
             << "start 2024-03-04T10:00:00\nstart-at 2024-03-04T10:00:00\nyear 2024\n";
        if (wrapped) {
            text << "wrap on\nmemory-count " << startByte << "\n";
        }
        for (uint32_t r = 0; r < rows; ++r) {
            text << "reading";
            for (uint32_t c = 0; c < channels; ++c) {
                text << " " << Sample(r, c);
            }
            text << "\n";
        }
        return text.str();
    }
};

class Type2ReadingsRing : public testing::Test {
protected:
    // 4800 baud, three tries, replies awaited long enough for a loaded test machine.
    void SetUp() override {
        const CommProfile profile = test::Logger2SerialProfile();
        ASSERT_TRUE(StoreCommProfile(profile, 2, kPortKindSerial));
    }

    void Connect(const tools::logger2::Logger2Scenario& scenario) {
        record_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(record_.get(), 2);
        device_ = dynamic_cast<Type2Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_NO_FATAL_FAILURE(Attach(scenario));
        uint8_t version[22] = {22};
        ASSERT_EQ(device_->GetVersionInfo(version, 0), 1) << std::hex << record_->errorCode;
    }

    // The device's line to a new logger of the scenario, in place of the one before: what the device read
    // stays with it.
    void Attach(const tools::logger2::Logger2Scenario& scenario) {
        if (peer_) {
            peer_->Stop();
        }
        logger_ = new tools::logger2::Logger2Instrument(scenario, 0);
        peer_ = std::make_unique<tools::LoggerPeer>(std::unique_ptr<tools::SimulatedLogger>(logger_));
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM24"));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(2, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << std::hex << record_->errorCode << " " << record_->errorContext;
    }

    void TearDown() override {
        if (peer_) {
            peer_->Stop();
        }
    }

    // A reading of the channel as the channel's own conversion gives it, in Celsius.
    double Expected(uint32_t channel, uint32_t raw) const {
        Channel* object = static_cast<Channel*>(device_->State()->GetOwned(channel));
        double value = 0;
        uint16_t status = 0;
        object->ReadValue(&status, &value, raw, nullptr);
        ConvertTemperature(value, 1, object->GetUnit());
        return value;
    }

    // The readings the logger holds: how many per channel, and the scenario's row of the first.
    static uint32_t Count(const RingLogger& c, uint32_t rows) {
        // The ring's whole rows are the newest the scenario wrote; the logger counts one fewer.
        return c.wrapped ? kMemoryBits / c.RowBits() - 1 : rows;
    }

    // Downloads the channel's readings and checks every one against the scenario's rows (`rows` of them
    // written): the value and the time of each, the last at the time the logger gives its last reading.
    void CheckChannel(const RingLogger& c, uint32_t rows, uint32_t channel) {
        const uint32_t count = Count(c, rows);
        const uint32_t firstRow = rows - count;
        const int64_t interval = int64_t{c.minutes} * 60;
        // Room for four times the readings, so that a count too large fails the test, not the process.
        std::vector<uint8_t> entries(size_t{count + 4} * 26 * 4, 0xEE);
        KxReadingsRecord record{};
        record.size = sizeof record;
        record.timedScale = 1;
        record.timedEntries = entries.data();
        ASSERT_EQ(device_->GetReadings(2, &record, channel, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0), 1)
            << std::hex << record_->errorCode << " " << record_->errorContext;
        ASSERT_EQ(record.count, count) << "channel " << channel;
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < count && wrong < 5; ++i) {
            const uint8_t* e = entries.data() + size_t{i} * 26;
            const uint32_t row = firstRow + i;
            const double value = std::bit_cast<double>(platform::LoadLE64(e));
            const tools::CalendarDate at =
                tools::CalendarDateOf(tools::CalendarSeconds(kStart) + int64_t{row} * interval);
            const bool valueRight = std::abs(value - Expected(channel, c.Sample(row, channel))) < 0.0501;
            const bool timeRight = platform::LoadLE16(e + 10) == at.year && platform::LoadLE16(e + 12) == at.month &&
                                   platform::LoadLE16(e + 16) == at.day && platform::LoadLE16(e + 18) == at.hour &&
                                   platform::LoadLE16(e + 20) == at.minute;
            if (!valueRight || !timeRight) {
                ++wrong;
                ADD_FAILURE() << "channel " << channel << ", reading " << i << " of " << count << " (row " << row
                              << "): " << value << " at " << platform::LoadLE16(e + 10) << "-"
                              << platform::LoadLE16(e + 12) << "-" << platform::LoadLE16(e + 16) << " "
                              << platform::LoadLE16(e + 18) << ":" << platform::LoadLE16(e + 20) << ", expected "
                              << Expected(channel, c.Sample(row, channel)) << " at " << at.year << "-" << at.month
                              << "-" << at.day << " " << at.hour << ":" << at.minute;
            }
        }
        // The last reading is the newest row, at the time the logger gives its last reading (tag 11).
        const tools::Bytes last = logger_->TagData(11, 0);
        ASSERT_GE(last.size(), 5u);
        const auto bcd = [](uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); };
        const uint8_t* newest = entries.data() + size_t{count - 1} * 26;
        EXPECT_EQ(platform::LoadLE16(newest + 18), bcd(last[2])) << "channel " << channel;
        EXPECT_EQ(platform::LoadLE16(newest + 20), bcd(last[1])) << "channel " << channel;
        EXPECT_EQ(platform::LoadLE16(newest + 16), bcd(last[3] & 0x3F)) << "channel " << channel;
        EXPECT_EQ(entries[size_t{count} * 26], 0xEE) << "nothing past the readings";
    }

    // Downloads the first and the last channel of the logger and checks every reading against the scenario.
    void CheckRing(const RingLogger& c) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto scenario = tools::logger2::ReadLogger2Scenario(c.Scenario(), error);
        ASSERT_TRUE(scenario) << error;
        ASSERT_NO_FATAL_FAILURE(Connect(*scenario));
        ASSERT_EQ(logger_->StartWord(), 8 * c.startByte) << "the ring ends part-way through the memory";
        for (const uint32_t channel : {0u, c.channels - 1}) {
            ASSERT_NO_FATAL_FAILURE(CheckChannel(c, c.rows, channel));
        }
        peer_->Stop();
        peer_.reset();
    }

    test::ScopedConnection record_;
    tools::logger2::Logger2Instrument* logger_ = nullptr; // owned by the peer
    std::unique_ptr<tools::LoggerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type2Device* device_ = nullptr;
};

TEST_F(Type2ReadingsRing, AWrappedRingStartingPartWayGivesTheNewestReadingsOldestFirst) {
    const RingLogger cases[] = {
        // 6 one-byte samples (the most a logger of version 2 has): 48-bit rows, 5000 of them fill the ring; the
        // start word at byte 1000.
        {"version 2.6, byte rows", "2.6", 6, 8, 8, 5200, 1000, 15},
        // 7 samples of 12 bits packed: 84-bit rows, 2857 in the ring with 12 bits to spare, so the oldest row
        // begins half-way through byte 1501 after the start word at byte 1500.
        {"version 3.1 (firmware 3.01), 84-bit rows", "3.1", 7, 12, 12, 3000, 1500, 10},
    };
    for (const RingLogger& c : cases) {
        ASSERT_NO_FATAL_FAILURE(CheckRing(c));
    }
}

// Below version 3 a sample of 10 or 12 bits takes two whole bytes of the memory: the readings count, the
// ring's start and the rows all go by whole bytes.
TEST_F(Type2ReadingsRing, TenBitSamplesInWholeBytesBelowVersion3) {
    ASSERT_NO_FATAL_FAILURE(CheckRing({"version 2.6, 10-bit samples in two bytes", "2.6", 3, 10, 16, 5200, 1000, 15}));
}

// A download after the logger has logged more readings reads from it only the bytes it wrote since the
// download before (and the rest of the range reads that hold them): the others come from what the device read
// then. The readings that come back are the logger's as they are now. Unwrapped the new readings follow the
// old ones; wrapped they overwrite the oldest behind the ring's start word, which moves on by as many rows.
TEST_F(Type2ReadingsRing, ADownloadAfterMoreReadingsReadsOnlyWhatTheLoggerWrote) {
    struct Case {
        RingLogger before;
        uint32_t newRows;
        uint32_t rangeBytes; // the bytes one range read asks for
    };
    const Case cases[] = {
        // 36-bit rows from the memory's start: 300 rows (1350 bytes), then 40 more (180 bytes).
        {{"version 3.1, not wrapped", "3.1", 3, 12, 12, 300, 0, 15, false}, 40, 120},
        // 48-bit rows of a wrapped ring, its start word at byte 1000, then 30 more rows (180 bytes) on.
        {{"version 2.6, wrapped", "2.6", 6, 8, 8, 5200, 1000, 15}, 30, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.name);
        std::string error;
        const auto before = tools::logger2::ReadLogger2Scenario(c.before.Scenario(), error);
        ASSERT_TRUE(before) << error;
        ASSERT_NO_FATAL_FAILURE(Connect(*before));
        ASSERT_NO_FATAL_FAILURE(CheckChannel(c.before, c.before.rows, 0));

        RingLogger after = c.before;
        after.rows += c.newRows;
        after.startByte += c.newRows * after.RowBits() / 8;
        const auto later = tools::logger2::ReadLogger2Scenario(after.Scenario(), error);
        ASSERT_TRUE(later) << error;
        ASSERT_NO_FATAL_FAILURE(Attach(*later));
        ASSERT_NO_FATAL_FAILURE(CheckChannel(after, after.rows, after.channels - 1));
        uint32_t bytes = 0;
        for (const tools::RequestLogEntry& read : peer_->Log()) {
            if (read.command == 0xE1) {
                bytes += read.parameters.size() == 8 ? (platform::LoadBE32(read.parameters.data() + 4) -
                                                        platform::LoadBE32(read.parameters.data()) + 8) /
                                                           8
                                                     : platform::LoadBE16(read.parameters.data() + 2) -
                                                           platform::LoadBE16(read.parameters.data()) + 1;
            }
        }
        const uint32_t written = c.newRows * after.RowBits() / 8;
        EXPECT_GT(bytes, written - 1) << "what the logger wrote is read";
        EXPECT_LE(bytes, written + 2 * c.rangeBytes) << "and the range reads around it, no more";
        peer_->Stop();
        peer_.reset();
    }
}

} // namespace
} // namespace kx
