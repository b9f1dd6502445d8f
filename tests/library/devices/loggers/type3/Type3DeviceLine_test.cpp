// The type-3 device over a real pseudo-terminal to the simulated type-3 logger (tools/loggers/type3/Logger3*) in this
// process, and to the simulated type-1 logger (tools/loggers/type1/Logger1*) where the two families are told apart.
//
// Telling them apart: both answer the status request A0 alike. The type-1 device then reads its identity with
// the memory read F1, which a type-3 logger leaves unanswered; the type-3 device reads the header with the
// bit-reversed read E9, which a type-1 logger leaves unanswered. So the default identify order (type 1 first)
// finds a type-3 logger as type 3 once type 1's read has timed out, and an order that names type 3 never takes
// a type-1 logger for one.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/settings/CommProfile.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "devices/ProductIdentification.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "devices/loggers/type3/Type3Device.h"
#include "devices/loggers/type3/Type3Model.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/loggers/type1/Logger1Instrument.h"
#include "tools/loggers/type1/Logger1Scenario.h"
#include "tools/loggers/type3/Logger3Instrument.h"
#include "tools/loggers/type3/Logger3Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace type2_readings;
constexpr uint16_t kPort = 33;

class Type3Line : public testing::Test {
protected:
    void SetUp() override {
        for (uint32_t model : {1u, 3u}) {
            CommProfile& kept = previous_[model == 1 ? 0 : 1];
            GetStoredCommProfile(kept, model, kPortKindSerial);
            // One try each: a read the instrument does not answer fails after one wait.
            ASSERT_TRUE(StoreCommProfile(test::SerialTestProfile(9600, 12, 1), model, kPortKindSerial));
        }
    }
    void TearDown() override {
        Disconnect();
        StoreCommProfile(previous_[0], 1, kPortKindSerial);
        StoreCommProfile(previous_[1], 3, kPortKindSerial);
    }

    // The simulated type-3 (or type-1) logger with the scenario on a pseudo-terminal mapped to kPort.
    void StartLogger(const std::string& text, bool type1 = false) {
        std::string error;
        const uint64_t now = platform::SystemClock().NowMilliseconds();
        if (type1) {
            const auto scenario = tools::logger1::ReadLogger1Scenario("start-rate 9600\n" + text, error);
            ASSERT_TRUE(scenario) << error;
            peer_ = std::make_unique<tools::LoggerPeer>(
                std::make_unique<tools::logger1::Logger1Instrument>(*scenario, now));
        } else {
            const auto scenario = tools::logger3::ReadLogger3Scenario("start-rate 9600\n" + text, error);
            ASSERT_TRUE(scenario) << error;
            peer_ = std::make_unique<tools::LoggerPeer>(
                std::make_unique<tools::logger3::Logger3Instrument>(*scenario, now));
        }
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
    }
    // A type-3 device on a serial connection to the logger.
    void Connect(const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(StartLogger(text));
        connection_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(connection_.get(), 3);
        device_ = dynamic_cast<Type3Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM33"));
        device_->Holder()->Link()->SetPort(kPort);
    }
    // Identification with the identify order (empty: the default one), one pass.
    std::unique_ptr<DeviceBase> Identify(const std::vector<uint32_t>& order) {
        OptionsSettings& options = GetOptionsSettings();
        const uint16_t passes = options.api.productIdRetryCount;
        options.api.productIdRetryCount = 1;
        connection_->parameters.kind = kConnectionKindSerial;
        connection_->parameters.mode = static_cast<int16_t>(kConnectionTypeDirect);
        connection_->parameters.SetPort(kPort);
        connection_->parameters.SetIdentifyOrder(order.data(), static_cast<uint32_t>(order.size()));
        std::unique_ptr<DeviceBase> found(ProductIdentify(connection_.get()));
        options.api.productIdRetryCount = passes;
        return found;
    }
    void Disconnect() {
        base_.reset();
        device_ = nullptr;
        if (peer_) {
            peer_->Stop();
            peer_.reset();
        }
    }
    uint32_t Error() const { return PendingError(connection_.get()); }
    // The simulator's memory now.
    Bytes Memory() const {
        return peer_->WithLogger([](const tools::SimulatedLogger& logger) {
            return dynamic_cast<const tools::logger3::Logger3Instrument&>(logger).Memory().Image();
        });
    }
    // The first bytes of each request the simulator heard (its command, as it came on the wire).
    std::vector<uint8_t> Commands() const {
        std::vector<uint8_t> out;
        for (const tools::RequestLogEntry& entry : peer_->Log()) {
            out.push_back(entry.request.size() > 1 ? entry.request[1] : 0);
        }
        return out;
    }

    CommProfile previous_[2]{};
    test::ScopedConnection connection_;
    std::unique_ptr<tools::LoggerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type3Device* device_ = nullptr;
};

// The bit-reversed E9 as it goes on the wire.
constexpr uint8_t kReversedRead = 0x97;

TEST_F(Type3Line, TheDefaultOrderFindsAType3LoggerAfterType1sReadGoesUnanswered) {
    ASSERT_NO_FATAL_FAILURE(StartLogger("firmware 1.3\nmodel-id 2\n"));
    std::unique_ptr<DeviceBase> found = Identify({});
    ASSERT_NE(found, nullptr) << std::hex << Error() << " " << connection_->errorContext;
    EXPECT_NE(dynamic_cast<Type3Device*>(found.get()), nullptr);
    EXPECT_EQ(found->Model()->GetFamilyCode(), 3u);
    EXPECT_EQ(found->Model()->VersionMajor(), 1);
    EXPECT_EQ(found->Model()->VersionMinor(), 3);
    // Type 1 asked for the status and read with F1, unanswered; type 3 asked for the status and read the header
    // bit-reversed.
    const std::vector<uint8_t> commands = Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands.front(), 0xA0);
    EXPECT_EQ(commands[1], 0xF1);
    EXPECT_EQ(commands.back(), kReversedRead);
    EXPECT_EQ(commands[commands.size() - 2], 0xA0);
}

TEST_F(Type3Line, AnOrderOfType3AloneFindsItAtOnceAndTakesNoType1Logger) {
    ASSERT_NO_FATAL_FAILURE(StartLogger("firmware 1.1\n"));
    std::unique_ptr<DeviceBase> found = Identify({3});
    ASSERT_NE(found, nullptr) << std::hex << Error() << " " << connection_->errorContext;
    EXPECT_NE(dynamic_cast<Type3Device*>(found.get()), nullptr);
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0xA0, kReversedRead}));
    found.reset();
    Disconnect();

    // A type-1 logger answers the status request but not the reversed header read.
    ASSERT_NO_FATAL_FAILURE(StartLogger("generation 1\nrevision 0\nmodel-id 0\n", true));
    found = Identify({3});
    EXPECT_EQ(found, nullptr);
    EXPECT_NE(Error(), kErrorNone);
    const std::vector<uint8_t> commands = Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), 0xA0);
    for (size_t i = 1; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i], kReversedRead) << "nothing but the header read after the status";
    }
}

// Only the identity reads tell the two families apart: a type-3 logger that answered the type-1 read as well
// would be taken by whichever family the order names first. Naming type 3 first finds it as type 3.
TEST_F(Type3Line, ALoggerAnsweringBothReadsIsTheFirstFamilyOfTheOrder) {
    ASSERT_NO_FATAL_FAILURE(StartLogger("firmware 1.3\nf1-read answered\n"));
    std::unique_ptr<DeviceBase> found = Identify({});
    ASSERT_NE(found, nullptr) << std::hex << Error();
    EXPECT_NE(dynamic_cast<Type1Device*>(found.get()), nullptr);
    found = Identify({3, 1});
    ASSERT_NE(found, nullptr) << std::hex << Error();
    EXPECT_NE(dynamic_cast<Type3Device*>(found.get()), nullptr);
}

// The version record over the layouts: major and minor from the status reply, the letter from the model id,
// family 3; an initialised-version code above 1 is a logger this library cannot work with.
TEST_F(Type3Line, TheVersionOverTheLayouts) {
    struct Case {
        const char* scenario;
        uint16_t major, minor;
        uint8_t letter;
        bool taken;
    };
    const Case cases[] = {
        {"firmware 1.0\nmodel-id 0\n", 1, 0, 'a', true},
        {"firmware 1.1\nmodel-id 3\n", 1, 1, 'd', true},
        {"firmware 2.3\nmodel-id 1\n", 2, 3, 'b', true},
        {"firmware 1.3\ninitialised 2\n", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        uint8_t record[22] = {22};
        if (!c.taken) {
            EXPECT_EQ(device_->GetVersionInfo(record, 0), 0);
            EXPECT_EQ(Error(), kErrorInitialisedVersion);
            EXPECT_STREQ(connection_->errorContext, "2");
            Disconnect();
            continue;
        }
        ASSERT_EQ(device_->GetVersionInfo(record, 0), 1) << std::hex << Error() << " " << connection_->errorContext;
        EXPECT_EQ(platform::LoadLE32(record + 4), 3u);
        EXPECT_EQ(platform::LoadLE16(record + 8), c.major);
        EXPECT_EQ(platform::LoadLE16(record + 10), c.minor);
        EXPECT_EQ(record[12], c.letter);
        Disconnect();
    }
}

// A write the logger takes is answered 00 and kept as written; the end command is answered F0 (its own command
// byte), which is no refusal. A write the logger refuses (01) fails with 0x20000039 and is not kept as written:
// nothing after it is sent.
TEST_F(Type3Line, AWriteTheLoggerRefusesFailsAndIsNotKept) {
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "taken");
        ASSERT_NO_FATAL_FAILURE(
            Connect(std::string("firmware 1.3\npassword \"77\"\n") + (refuse ? "fault E7 refuse\n" : "")));
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Error();
        auto& model = dynamic_cast<Type3Model&>(*device_->Model());
        // The password item's two bytes at 42.
        const uint8_t digits[2] = {0x12, 0x34};
        BlockListSet lists;
        ByteBuffer write;
        ASSERT_TRUE(model.MakeWriteBlock(write, 42, digits, 2));
        ASSERT_TRUE(model.AddWrite(lists, write));
        ByteBuffer end;
        ASSERT_TRUE(model.MakeEndBlock(end));
        ASSERT_TRUE(model.AddWrite(lists, end));
        const int32_t written = device_->WriteBlocks(lists, 1);
        const Bytes memory = Memory();
        ByteBuffer held;
        held.areaKind = Type3Model::kAreaMemory;
        held.address = 42;
        held.regionLength = 2;
        held.Reserve(2);
        // What the write side holds at 42: the header as read, and a write only when the logger took it.
        ASSERT_TRUE(device_->WriteSide().ReadBlock(held));
        const Bytes kept(held.Data(), held.Data() + held.Length());
        if (refuse) {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(Error(), kErrorUnexpectedReplyContent);
            EXPECT_EQ(kept, (Bytes{0x77, 0xFF}));
            EXPECT_EQ(memory[42], 0x77);
            EXPECT_EQ(Commands().back(), Type3Model::kCommandWrite) << "nothing after the refused write";
        } else {
            EXPECT_EQ(written, 1) << std::hex << Error() << " " << connection_->errorContext;
            EXPECT_EQ(kept, (Bytes{0x12, 0x34}));
            EXPECT_EQ(memory[42], 0x12);
            EXPECT_EQ(memory[43], 0x34);
            EXPECT_EQ(Commands().back(), Type3Model::kCommandEnd);
        }
        Disconnect();
    }
}

// Writes counted as written without going over the line (write flag 0) have no answer to judge: they are
// kept, and nothing is sent.
TEST_F(Type3Line, WritesKeptWithoutTheLineHaveNoAnswerToJudge) {
    ASSERT_NO_FATAL_FAILURE(Connect("firmware 1.3\npassword \"77\"\n"));
    ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Error();
    auto& model = dynamic_cast<Type3Model&>(*device_->Model());
    const uint8_t digits[2] = {0x12, 0x34};
    BlockListSet lists;
    ByteBuffer write;
    ASSERT_TRUE(model.MakeWriteBlock(write, 42, digits, 2));
    ASSERT_TRUE(model.AddWrite(lists, write));
    ByteBuffer end;
    ASSERT_TRUE(model.MakeEndBlock(end));
    ASSERT_TRUE(model.AddWrite(lists, end));
    const size_t heard = Commands().size();
    EXPECT_EQ(device_->WriteBlocks(lists, 0), 1) << std::hex << Error() << " " << connection_->errorContext;
    EXPECT_EQ(Commands().size(), heard) << "nothing was sent";
    EXPECT_EQ(Memory()[42], 0x77) << "the logger keeps its password";
    Disconnect();
}

// ---- Readings ----

// A readings record of the kind with room for `room` entries, in the scale asked for.
struct Readings {
    uint8_t record[48] = {};
    Bytes entries;

    Readings(uint32_t kind, uint32_t room, uint16_t scale) : entries(size_t{room} * kEntrySize[kind] + 1, 0xEE) {
        platform::StoreLE32(record, sizeof record);
        platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);
        uint8_t* array = room != 0 ? entries.data() : nullptr;
        std::memcpy(record + (kind == 2 ? kTimedEntries : kValues), &array, sizeof array);
    }
    uint32_t Count() const { return platform::LoadLE32(record + kCount); }
    double Value(uint32_t kind, uint32_t j) const {
        return std::bit_cast<double>(platform::LoadLE64(entries.data() + j * kEntrySize[kind]));
    }
    // Day, hour and minute of entry j of kind 2.
    std::array<uint16_t, 3> When(uint32_t j) const {
        const uint8_t* at = entries.data() + j * kEntrySize[2] + 10;
        return {platform::LoadLE16(at + 6), platform::LoadLE16(at + 8), platform::LoadLE16(at + 10)};
    }
};

// What the device's sensor makes of a raw byte in the scale, to the channel's decimals.
double Converted(Type3Device& device, uint8_t raw, uint16_t scale, int16_t decimals) {
    Channel* sensor = static_cast<Channel*>(device.State()->GetOwned(0));
    double value = 0;
    uint16_t status = 0;
    sensor->ReadValue(&status, &value, raw, nullptr);
    ConvertTemperature(value, scale, sensor->GetUnit());
    return RoundToDecimals(value, decimals);
}

// Reading i of the logger, by the simulator's own placement: unwrapped from the header's end; wrapped, reading 0
// one byte past the write position and on round the ring.
uint8_t RawReading(const Bytes& memory, uint32_t header, uint32_t ring, std::optional<uint32_t> wrap, uint32_t i) {
    return memory[header + (wrap ? (*wrap + 1 + i) % ring : i)];
}

// Downloads over the line: every kind, the range cut to the readings held, the most recent ones, times from
// the first reading on, unwrapped and wrapped (layout 1: header 52, a ring of 1988; 1987 readings held).
TEST_F(Type3Line, TheReadingsDownloadWrappedOrNot) {
    struct Case {
        const char* name;
        std::string scenario;
        uint32_t header, ring, held;
        std::optional<uint32_t> wrap;
    };
    const Case cases[] = {
        {"not wrapped", "firmware 1.3\ninterval 2\nfirst 2024-05-06T23:50:00\ngenerate 40 5\n", 52, 1996, 40, {}},
        {"wrapped", "firmware 1.1\ninterval 2\nfirst 2024-05-06T23:50:00\ngenerate 2500 9\nwrap 300\n", 52, 1988, 1987,
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Error();
        const Bytes memory = Memory();
        // The channel's decimals, as an information read gives them.
        Bytes channel(kChannelRecordSize, 0);
        platform::StoreLE32(channel.data(), kChannelRecordSize);
        void* channels[1] = {channel.data()};
        InformationRequest request;
        request.channels = channels;
        request.channelCount = 1;
        ASSERT_EQ(device_->GetInfo(&request, 0), 1) << std::hex << Error();
        const auto decimals = static_cast<int16_t>(platform::LoadLE16(channel.data() + 16));

        struct Range {
            uint32_t first, last, recent;
            uint32_t from, count;
        };
        const Range ranges[] = {
            {0, 0xFFFFFFFF, 0, 0, c.held},
            {c.held - 3, c.held + 50, 0, c.held - 3, 3},
            {0xFFFFFFFF, 0xFFFFFFFF, 5, c.held - 5, 5},
            {c.held, c.held + 2, 0, 0, 0},
        };
        for (uint32_t kind = 0; kind <= 2; ++kind) {
            for (const Range& r : ranges) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " from " << r.first);
                const uint16_t scale = kind == 1 ? 2 : 1;
                // The size first, then the values.
                Readings size(kind, 0, scale);
                ASSERT_EQ(device_->GetReadings(kind, size.record, 0, r.first, r.last, r.recent, 0), 1)
                    << std::hex << Error();
                ASSERT_EQ(size.Count(), r.count);
                Readings readings(kind, r.count, scale);
                ASSERT_EQ(device_->GetReadings(kind, readings.record, 0, r.first, r.last, r.recent, 0), 1)
                    << std::hex << Error();
                ASSERT_EQ(readings.Count(), r.count);
                EXPECT_EQ(platform::LoadLE16(readings.record + (kind == 2 ? kTimedScale : kScale)), scale);
                for (uint32_t j = 0; j < r.count; ++j) {
                    const uint32_t i = r.from + j;
                    const uint8_t raw = RawReading(memory, c.header, c.ring, c.wrap, i);
                    ASSERT_DOUBLE_EQ(readings.Value(kind, j), Converted(*device_, raw, scale, decimals)) << i;
                    if (kind == 2) {
                        // Reading i was taken 2 i minutes after 23:50 on 6 May.
                        const uint32_t minutes = 23 * 60 + 50 + 2 * i;
                        const std::array<uint16_t, 3> expected = {static_cast<uint16_t>(6 + minutes / 1440),
                                                                  static_cast<uint16_t>(minutes % 1440 / 60),
                                                                  static_cast<uint16_t>(minutes % 60)};
                        ASSERT_EQ(readings.When(j), expected) << i;
                    }
                }
            }
        }
        Disconnect();
    }
}

// A readings read that fails on the line keeps the line's code: a garbled or missing reply is no sensor fault.
// The readings area is read from the fourth E9 on (the version's header read, then the header of each of the
// download's two information reads).
TEST_F(Type3Line, AReadingsReadThatFailsKeepsTheLinesCode) {
    struct Case {
        const char* fault;
        uint32_t code; // 0: any code but the sensors'
    };
    const Case cases[] = {
        {"fault E9 4+ bad-checksum\n", kErrorChecksum},
        {"fault E9 4+ unreversed\n", kErrorUnexpectedReplyContent},
        {"fault E9 4+ silence\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_NO_FATAL_FAILURE(Connect(std::string("firmware 1.3\ngenerate 300 3\n") + c.fault));
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Error();
        Readings readings(0, 300, 1);
        EXPECT_EQ(device_->GetReadings(0, readings.record, 0, 0, 0xFFFFFFFF, 0, 0), 0);
        EXPECT_EQ(readings.Count(), 0u);
        if (c.code != 0) {
            EXPECT_EQ(Error(), c.code);
        } else {
            EXPECT_NE(Error(), kErrorNone);
            EXPECT_NE(Error(), kErrorSensors);
        }
        Disconnect();
    }
}

// The current reading is the status reply's byte 11, in the unit asked for; a second channel asked for is not the
// logger's.
TEST_F(Type3Line, TheCurrentReadingOfTheOneChannel) {
    ASSERT_NO_FATAL_FAILURE(Connect("firmware 1.3\nraw-values 120 0\n"));
    ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Error();
    uint8_t records[48] = {};
    records[6] = 2; // Fahrenheit
    uint32_t mask = 3;
    ASSERT_EQ(device_->GetCurrentReadings(records, &mask), 1) << std::hex << Error();
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(platform::LoadLE32(records), 24u);
    EXPECT_EQ(platform::LoadLE16(records + 6), 2);
    double value = 0;
    std::memcpy(&value, records + 16, sizeof value);
    Channel* sensor = static_cast<Channel*>(device_->State()->GetOwned(0));
    ASSERT_NE(sensor, nullptr);
    double expected = 0;
    uint16_t status = 0;
    sensor->ReadValue(&status, &expected, 120, nullptr);
    ConvertTemperature(expected, 2, sensor->GetUnit());
    EXPECT_DOUBLE_EQ(value, expected);
    // The status block carries it (the header read beside it gives the sensor).
    EXPECT_EQ(Commands(), (std::vector<uint8_t>{0xA0, kReversedRead, 0xA0, kReversedRead}));
}

// ---- Passwords ----

// The password (item 29, two packed digits a byte at 42) and its two flags (byte 41: 0x20 the password-set flag,
// item 30; 0x40 the protection flag, item 14) as the simulator holds them after each call. A text the logger
// cannot keep is refused before anything goes to it; switches not given clear their flags.
TEST_F(Type3Line, APasswordIsWrittenWithItsFlagsOrRefusedBeforeAnyWrite) {
    ASSERT_NO_FATAL_FAILURE(Connect("firmware 1.3\npassword \"9876\"\nitem 30 1\nitem 14 1\n"));
    ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Error();
    char text[8] = {};
    ASSERT_EQ(device_->GetPassword(text, 0, sizeof text, 0), 1) << std::hex << Error();
    EXPECT_STREQ(text, "9876");
    const Bytes before = Memory();
    ASSERT_EQ(before[41] & 0x60, 0x60);

    for (const char* refused : {"12a4", "12345", "A1"}) {
        SCOPED_TRACE(refused);
        const size_t heard = peer_->Log().size();
        EXPECT_EQ(device_->SetPassword(refused, -1, 3, 0), 0);
        EXPECT_EQ(Error(), kErrorInvalidItem);
        EXPECT_EQ(peer_->Log().size(), heard) << "nothing sent";
        EXPECT_EQ(Memory(), before);
        ASSERT_EQ(device_->GetPassword(text, 0, sizeof text, 0), 1);
        EXPECT_STREQ(text, "9876");
    }

    // Packing stops after the byte that holds the text's end: a text of one digit or none leaves the second byte
    // as it was (the first byte's F ends the text).
    struct Case {
        const char* text;
        uint32_t which;
        Bytes bytes;
        uint8_t flags;
    };
    const Case cases[] = {
        {"12", 0, {0x12, 0xFF}, 0x00},
        {"4321", 3, {0x43, 0x21}, 0x60},
        {"5", 1, {0x5F}, 0x20},
        {"", 2, {0xFF}, 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(device_->SetPassword(c.text, -1, c.which, 0), 1)
            << std::hex << Error() << " " << connection_->errorContext;
        const Bytes memory = Memory();
        EXPECT_EQ(Bytes(memory.begin() + 42, memory.begin() + 42 + static_cast<long>(c.bytes.size())), c.bytes);
        EXPECT_EQ(memory[41] & 0x60, c.flags);
        ASSERT_EQ(device_->GetPassword(text, 0, sizeof text, 0), 1);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
} // namespace kx
