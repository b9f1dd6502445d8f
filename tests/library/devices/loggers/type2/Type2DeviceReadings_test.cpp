// The type-2 readings download of the real device over a real pseudo-terminal, against the simulated logger
// (tools/loggers/type2/Logger2*) in this process. The logger's readings memory is built by the simulator's own code
// from the rows the scenario lists; each reading that comes back is checked against the row and channel it stands for,
// and its time against the scenario's start and interval.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2Device.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Readings.h"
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
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

constexpr uint16_t kPort = 23;

// A logger of `channels` temperature channels with `rows` readings, the sample of row r and channel c being
// (37 r + 101 c + 5) modulo 2^bits; logging every `interval` minutes from 2024-03-04 10:00.
struct Logger {
    const char* version = "2.6";
    uint32_t channels = 4;
    uint32_t bits = 12; // 8, 10 or 12
    uint32_t rows = 20;
    uint32_t interval = 15;
    bool wrapped = false;
    uint32_t seed = 0;            // not 0: the rows come from the simulator's walk from this seed
    uint32_t counterChannel = 99; // a counter input (sensor type 61) at this number

    uint32_t Sample(uint32_t row, uint32_t channel) const { return (37 * row + 101 * channel + 5) % (1u << bits); }

    std::string Scenario() const {
        std::ostringstream text;
        text << "version " << version << "\nfirmware 3.01\nclock 2024-06-03T09:41:27\n";
        for (uint32_t c = 0; c < channels; ++c) {
            if (c == counterChannel) {
                text << "channel " << c << " 61 exp 0 range 1 1000 values 0 1000 0 name \"Door\" unit \"n\"\n";
                continue;
            }
            text << "channel " << c << " 16 exp 1 range -400 1250 values -400 1250 0 name \"T" << c
                 << "\" unit \"\\xB0C\"\n";
        }
        const int code = bits == 8 ? 0 : bits == 10 ? 2 : 1;
        text << "sample-width " << code << " " << bits << "\n";
        text << "interval " << interval << " 3\nstart 2024-03-04T10:00:00\nstart-at 2024-03-04T10:00:00\nyear 2024\n";
        if (wrapped) {
            text << "wrap on\n";
        }
        if (seed != 0) {
            text << "generate " << rows << " " << seed << "\n";
            return text.str();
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

struct Entry {
    double value = 0;
    uint16_t status = 0;
    uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

class Type2DownloadOverALine : public testing::Test {
protected:
    // The type-2 timing of these tests: 4800 baud, three tries, replies awaited long enough for a loaded
    // test machine, and no pauses between exchanges beyond a few milliseconds.
    void SetUp() override {
        const CommProfile profile = test::Logger2SerialProfile();
        ASSERT_TRUE(StoreCommProfile(profile, 2, kPortKindSerial));
    }
    void Connect(const Logger& logger) {
        std::string error;
        const auto scenario = tools::logger2::ReadLogger2Scenario(logger.Scenario(), error);
        ASSERT_TRUE(scenario) << error;
        peer_ = std::make_unique<tools::LoggerPeer>(std::make_unique<tools::logger2::Logger2Instrument>(*scenario, 0));
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        record_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(record_.get(), 2);
        device_ = dynamic_cast<Type2Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM23"));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(2, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << std::hex << record_->errorCode << " " << record_->errorContext;
        uint8_t version[22] = {22};
        ASSERT_EQ(device_->GetVersionInfo(version, 0), 1)
            << std::hex << record_->errorCode << " " << record_->errorContext << " requests heard "
            << peer_->Log().size();
    }

    // Readings of a channel through GetReadings; the record's count and scale come back in `record`.
    std::vector<Entry> Download(uint32_t kind, uint32_t channel, uint32_t first, uint32_t last, uint32_t recent,
                                uint16_t scale, KxReadingsRecord& record, size_t room = 4000) {
        entries_.assign(room * 26, 0xEE);
        record = KxReadingsRecord{};
        record.size = sizeof record;
        (kind == 2 ? record.timedScale : record.scale) = scale;
        (kind == 2 ? record.timedEntries : record.values) = entries_.data();
        result_ = device_->GetReadings(kind, &record, channel, first, last, recent, 0);
        std::vector<Entry> out;
        const uint32_t size = kind == 0 ? 8 : kind == 1 ? 10 : 26;
        for (uint32_t i = 0; result_ == 1 && i < record.count && i < room; ++i) {
            const uint8_t* e = entries_.data() + size_t{i} * size;
            Entry entry;
            entry.value = std::bit_cast<double>(platform::LoadLE64(e));
            if (kind > 0) {
                entry.status = platform::LoadLE16(e + 8);
            }
            if (kind == 2) {
                entry.year = platform::LoadLE16(e + 10);
                entry.month = platform::LoadLE16(e + 12);
                entry.day = platform::LoadLE16(e + 16);
                entry.hour = platform::LoadLE16(e + 18);
                entry.minute = platform::LoadLE16(e + 20);
            }
            out.push_back(entry);
        }
        return out;
    }

    // What a sample reads as on the channel, in the scale asked for: the channel's own conversion, to one
    // decimal.
    double Expected(uint32_t channel, uint32_t raw, uint16_t scale, uint32_t intervalSeconds = 0) const {
        Channel* object = static_cast<Channel*>(device_->State()->GetOwned(channel));
        double value = 0;
        uint16_t status = 0;
        // A counter counts over the logging interval.
        const ChannelCompanion span{static_cast<double>(intervalSeconds), 0, object->Bits()};
        object->ReadValue(&status, &value, raw, object->CurrentKind() == kChannelCounter ? &span : nullptr);
        // A channel that reads temperatures (a plain sensor by its unit text) comes in the scale asked for.
        ConvertTemperature(value, scale, Type2TemperatureScaleOf(*object));
        return value;
    }

    test::ScopedConnection record_;
    std::unique_ptr<tools::LoggerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type2Device* device_ = nullptr;
    std::vector<uint8_t> entries_;
    int32_t result_ = 0;
};

TEST_F(Type2DownloadOverALine, EveryReadingOfEachChannelInPlaceAndOnTime) {
    struct Case {
        const char* name;
        Logger logger;
        uint32_t kind;
        uint16_t scale;
    };
    const Case cases[] = {
        {"version 2.6, four channels of 8 bits, values only, Celsius", {"2.6", 4, 8, 30, 15}, 0, 1},
        {"version 2.6, four channels of 10 bits in whole bytes, with status, Fahrenheit", {"2.6", 4, 10, 30, 15}, 1, 2},
        {"version 2.6, six channels of 8 bits, with times, Kelvin", {"2.6", 6, 8, 40, 90}, 2, 8},
        {"version 3.1, nine channels of 12 bits packed, with times, Celsius", {"3.1", 9, 12, 40, 90}, 2, 1},
        {"version 3.1, nine channels of 10 bits packed, with status, Fahrenheit", {"3.1", 9, 10, 25, 15}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.logger));
        for (uint32_t channel = 0; channel < c.logger.channels; ++channel) {
            KxReadingsRecord record;
            const auto entries = Download(c.kind, channel, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, c.scale, record);
            ASSERT_EQ(result_, 1) << std::hex << record_->errorCode << " " << record_->errorContext;
            ASSERT_EQ(record.count, c.logger.rows) << "channel " << channel;
            // The scale asked for where the channel reads temperatures, else the channel's own unit.
            const Channel* object = static_cast<Channel*>(device_->State()->GetOwned(channel));
            const bool temperatures = Type2TemperatureScaleOf(*object) != 0;
            EXPECT_EQ(c.kind == 2 ? record.timedScale : record.scale, temperatures ? c.scale : object->GetUnit());
            for (uint32_t i = 0; i < c.logger.rows; ++i) {
                EXPECT_NEAR(entries[i].value, Expected(channel, c.logger.Sample(i, channel), c.scale), 0.0501)
                    << "channel " << channel << " reading " << i;
                EXPECT_EQ(entries[i].status & 0xC000, 0) << "channel " << channel << " reading " << i;
            }
            if (c.kind == 2) {
                // 90-minute steps from 2024-03-04 10:00: reading 39 is at 2024-03-06 20:30.
                EXPECT_EQ(entries[0].day, 4);
                EXPECT_EQ(entries[0].hour, 10);
                EXPECT_EQ(entries[0].minute, 0);
                EXPECT_EQ(entries[39].day, 6);
                EXPECT_EQ(entries[39].hour, 20);
                EXPECT_EQ(entries[39].minute, 30);
            }
        }
        peer_->Stop();
    }
}

TEST_F(Type2DownloadOverALine, RangesAndTheMostRecentStayWithinTheReadingsHeld) {
    const Logger logger{"2.6", 4, 12, 25, 15};
    ASSERT_NO_FATAL_FAILURE(Connect(logger));
    struct Case {
        const char* name;
        uint32_t first, last, recent;
        uint32_t count;
        uint32_t from;
    };
    const Case cases[] = {
        {"the 10 most recent", 0xFFFFFFFFu, 0xFFFFFFFFu, 10, 10, 15},
        {"a range inside", 3, 7, 0xFFFFFFFFu, 5, 3},
        {"a last index at the count ends at the last reading", 20, 25, 0xFFFFFFFFu, 5, 20},
        {"a last index far beyond as well", 0, 100000, 0xFFFFFFFFu, 25, 0},
        {"a first past the readings gives none", 25, 30, 0xFFFFFFFFu, 0, 0},
    };
    for (const Case& c : cases) {
        KxReadingsRecord record;
        const auto entries = Download(2, 1, c.first, c.last, c.recent, 1, record, 40);
        ASSERT_EQ(result_, 1) << c.name << std::hex << " " << record_->errorCode;
        ASSERT_EQ(record.count, c.count) << c.name;
        for (uint32_t i = 0; i < c.count; ++i) {
            EXPECT_NEAR(entries[i].value, Expected(1, logger.Sample(c.from + i, 1), 1), 0.0501) << c.name << " " << i;
        }
        // Nothing is written past the readings given.
        EXPECT_EQ(entries_[size_t{c.count} * 26], 0xEE) << c.name;
    }
}

// Rows from the simulator's own walk: each sample is read out of the memory the simulator built, twelve bits
// after twelve bits.
TEST_F(Type2DownloadOverALine, ReadingsFromASeed) {
    Logger logger{"3.1", 9, 12, 60, 15};
    logger.seed = 4242;
    std::string error;
    const auto scenario = tools::logger2::ReadLogger2Scenario(logger.Scenario(), error);
    ASSERT_TRUE(scenario) << error;
    const tools::Bytes memory = tools::logger2::Logger2Instrument(*scenario, 0).Readings();
    const auto sample = [&](uint32_t row, uint32_t channel) {
        uint32_t value = 0;
        for (uint32_t bit = 108 * row + 12 * channel, k = 0; k < 12; ++k, ++bit) {
            value = value << 1 | ((memory.at(bit / 8) >> (7 - bit % 8)) & 1u);
        }
        return value;
    };
    ASSERT_NO_FATAL_FAILURE(Connect(logger));
    for (const uint32_t channel : {0u, 4u, 8u}) {
        KxReadingsRecord record;
        const auto entries = Download(1, channel, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, record);
        ASSERT_EQ(result_, 1) << std::hex << record_->errorCode << " " << record_->errorContext;
        ASSERT_EQ(record.count, 60u);
        for (uint32_t i = 0; i < 60; ++i) {
            EXPECT_NEAR(entries[i].value, Expected(channel, sample(i, channel), 1), 0.0501)
                << "channel " << channel << " reading " << i;
        }
    }
}

// A counter input counts its samples over the logging interval.
TEST_F(Type2DownloadOverALine, ACounterOverTheInterval) {
    Logger logger{"3.1", 3, 12, 20, 15};
    logger.counterChannel = 1;
    ASSERT_NO_FATAL_FAILURE(Connect(logger));
    KxReadingsRecord record;
    const auto entries = Download(1, 1, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, record);
    ASSERT_EQ(result_, 1) << std::hex << record_->errorCode << " " << record_->errorContext;
    const Channel* object = static_cast<Channel*>(device_->State()->GetOwned(1));
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->CurrentKind(), kChannelCounter);
    ASSERT_EQ(record.count, 20u);
    double largest = 0;
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_NEAR(entries[i].value, Expected(1, logger.Sample(i, 1), 1, 15 * 60), 1e-9) << "reading " << i;
        EXPECT_EQ(entries[i].status & 0xC000, 0);
        largest = std::max(largest, std::fabs(entries[i].value));
    }
    EXPECT_GT(largest, 0.0) << "the counts are counted";
}

TEST_F(Type2DownloadOverALine, AFullRingThatWrapped) {
    struct Case {
        const char* name;
        Logger logger;
        uint32_t readings;
    };
    // The ring holds as many whole rows as its 240000 bits take; the logger counts one row fewer, leaving out
    // the oldest: the readings are rows 1 to the newest.
    const Case cases[] = {
        {"version 2.6, six channels of 8 bits: 48 bits a row", {"2.6", 6, 8, 5000, 1, true}, 4999},
        {"version 3.1, nine channels of 12 bits: 108 bits a row, 24 bits unused", {"3.1", 9, 12, 2222, 1, true}, 2221},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.logger));
        for (const uint32_t channel : {0u, c.logger.channels - 1}) {
            KxReadingsRecord record;
            const auto entries = Download(1, channel, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, record, 6000);
            ASSERT_EQ(result_, 1) << std::hex << record_->errorCode << " " << record_->errorContext;
            ASSERT_EQ(record.count, c.readings);
            for (const uint32_t i : {0u, 1u, 2u, 1000u, c.readings - 2, c.readings - 1}) {
                EXPECT_NEAR(entries[i].value, Expected(channel, c.logger.Sample(i + 1, channel), 1), 0.0501)
                    << "channel " << channel << " reading " << i;
            }
        }
        peer_->Stop();
    }
}

// A logger that holds no readings answers none, and writes nothing.
TEST_F(Type2DownloadOverALine, AnEmptyLogger) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger{"3.1", 4, 12, 0, 15}));
    for (const uint32_t recent : {10u, 0xFFFFFFFFu}) {
        KxReadingsRecord record;
        Download(2, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, recent, 1, record, 4);
        ASSERT_EQ(result_, 1) << std::hex << record_->errorCode << " " << record_->errorContext;
        EXPECT_EQ(record.count, 0u);
        EXPECT_EQ(entries_[0], 0xEE);
    }
}

TEST_F(Type2DownloadOverALine, WrongArgumentsAndNoArray) {
    ASSERT_NO_FATAL_FAILURE(Connect(Logger{}));
    KxReadingsRecord record{};
    record.size = sizeof record;
    EXPECT_EQ(device_->GetReadings(3, &record, 0, 0, 5, 0xFFFFFFFFu, 0), 0) << "a kind above 2";
    EXPECT_EQ(record_->errorCode, kErrorBadArgument);
    EXPECT_EQ(device_->GetReadings(0, &record, 6, 0, 5, 0xFFFFFFFFu, 0), 0) << "a channel the logger lacks";
    EXPECT_EQ(record_->errorCode, kErrorBadArgument);
    EXPECT_EQ(device_->GetReadings(0, nullptr, 0, 0, 5, 0xFFFFFFFFu, 0), 0) << "no record";
    record.size = 47;
    EXPECT_EQ(device_->GetReadings(0, &record, 0, 0, 5, 0xFFFFFFFFu, 0), 0) << "a record too small";
    // A record without the kind's array is answered with its count only.
    record = KxReadingsRecord{};
    record.size = sizeof record;
    uint8_t other[64] = {};
    record.timedEntries = other;
    record.count = 77;
    EXPECT_EQ(device_->GetReadings(0, &record, 0, 0, 5, 0xFFFFFFFFu, 0), 1)
        << std::hex << record_->errorCode << " " << record_->errorContext;
    EXPECT_EQ(record.count, 0u);

    EXPECT_EQ(other[0], 0);
}

} // namespace
} // namespace kx
