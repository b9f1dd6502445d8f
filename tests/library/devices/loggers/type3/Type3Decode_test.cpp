/*
 * Checks the type-3 model's decode from end to end: a test describes a logger in settings, the
 * simulator turns them into memory and a status reply, and the model decodes those into a set of
 * caller's records. The results are then read back through record views and compared with the
 * settings or with the simulator's own list of readings. The fixture keeps the model, the device
 * state and the image of the last decode, so readings can only be taken after a decode has run.
 * Single header items can be overridden to build contents that normal settings do not give, and
 * the later tests use that, random bytes and absent blocks to pin down which inputs are cut, which
 * are refused, and with what code.
 */
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type1/Type1Records.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type3/Type3ModelTesting.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The type-3 decode of memory images the simulated logger builds with its own code: the records of an
// information request on each layout, the readings in order (wrapped or not) and their times, the time zone,
// the password and its switches, the current reading, and images a logger should not hold.
namespace kx::type3test {
namespace {

namespace r = type1records;
using logger_records::RecordView;

// A byte offset into the record, not an index: the start of the fourth entry (index 3). The
// entry's scale word lies two bytes further in, which is why uses of this add 2.
constexpr uint16_t kTemperatureEntry = offsetof(ChannelRecord, entries) + 3 * sizeof(ChannelRecordEntry);

tools::CalendarDate Date(int year, int month, int day, int hour, int minute, int second = 0) {
    return tools::CalendarDate{year, month, day, hour, minute, second};
}

// Gives a calendar date in the form the decode writes, so the two can be compared directly. The
// braces zero the value first, so nothing in it is left undefined.
DateTimeValue Value(const tools::CalendarDate& date) {
    DateTimeValue value{};
    value.year = static_cast<uint16_t>(date.year);
    value.month = static_cast<uint16_t>(date.month);
    value.day = static_cast<uint16_t>(date.day);
    value.hour = static_cast<uint16_t>(date.hour);
    value.minute = static_cast<uint16_t>(date.minute);
    value.second = static_cast<uint16_t>(date.second);
    return value;
}

// The records a caller hands in, each with its size.
struct Records {
    // The request points into this object's own arrays, so a copy would carry pointers to the
    // original's buffers. Tests that need clean records make a new object instead.
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    Records() {
        // Each record starts with its own length as a 32-bit little-endian number, 264 for the
        // information record for example. The members' initialisers have already zeroed the arrays
        // when this body runs, so the sizes written here stay.
        platform::StoreLE32(about, sizeof about);
        platform::StoreLE32(information, sizeof information);
        platform::StoreLE32(settings, sizeof settings);
        platform::StoreLE32(download, sizeof download);
        platform::StoreLE32(display, sizeof display);
        platform::StoreLE32(probe, sizeof probe);
        std::memset(&channel, 0, sizeof channel);
        channel.size = ChannelRecord::kSize;
        // The wanted scale goes into the channel and probe records before the decode. The tests
        // expect to find Celsius still there afterwards.
        platform::StoreLE16(reinterpret_cast<uint8_t*>(&channel) + kTemperatureEntry + 2, kScaleCelsius);
        platform::StoreLE16(probe + r::current::kUnit, kScaleCelsius);
        request.about = about;
        request.information = information;
        request.memory = settings;
        request.download = download;
        request.display = display;
        request.channels = channels;
        request.channelCount = 1;
        request.probe = probe;
        request.channelMask = 1;
    }
    RecordView Information() const { return RecordView(information); }
    RecordView Settings() const { return RecordView(settings); }
    RecordView Download() const { return RecordView(download); }
    RecordView Channel() const { return RecordView(&channel); }

    uint8_t about[kAboutRecordSize] = {};
    uint8_t information[264] = {};
    uint8_t settings[74] = {};
    uint8_t download[56] = {};
    uint8_t display[52] = {};
    uint8_t probe[24] = {};
    ChannelRecord channel{};
    // The request takes an array of pointers to channel records. Here it has one element, matching
    // the channel count of 1 set in the constructor.
    void* channels[1] = {&channel};
    InformationRequest request;
};

// Holds everything one decode leaves behind. Each decode replaces the model and the device state
// but not the records, so a test that loops over cases makes new records itself to keep one case's
// results out of the next.
class Type3Decode : public ::testing::Test {
protected:
    // Decodes the image on a model of the image's layout, as the device does after a read.
    bool Decode(const SimulatedImage& simulated) {
        // Layout, major number and model id are taken from the built memory, so the model always
        // fits the image. A new model also starts without the error code of an earlier decode.
        on = std::make_unique<ModelOn>(simulated.memory.Minor(), simulated.memory.Major(), simulated.memory.ModelId());
        state = std::make_unique<Type3DeviceState>(on->connection.get());
        // Has to come before the decode, because a pending password in these bits decides whether
        // the image's password is taken.
        state->SetStatusBits(statusBits);
        // The state is handed over twice, in the request and attached to the model, and both must
        // be the same object.
        records->request.state = state.get();
        on->model.AttachState(state.get());
        image = simulated.Image();
        return on->model.DecodeImage(&records->request, image);
    }
    // The readings oldest first, as the device takes them out of the image.
    Bytes Readings(uint32_t count) {
        // The block is asked for by area and length, here the whole memory, and the readings are
        // then picked out of it one index at a time. The model works out where each index lies, so
        // a wrapped ring needs no handling here.
        ByteBuffer whole;
        whole.areaKind = Type3Model::kAreaMemory;
        whole.regionLength = sim::kMemorySize;
        EXPECT_TRUE(image.ReadBlock(whole));
        Bytes readings;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t raw = 0;
            // Starts at a value that is not 0, so the check below also proves that the call wrote
            // the status.
            uint16_t status = 0xFFFF;
            EXPECT_TRUE(on->model.ReadingAt(whole.Data(), whole.Length(), i, &raw, &status));
            EXPECT_EQ(status, 0);
            readings.push_back(static_cast<uint8_t>(raw));
        }
        return readings;
    }

    platform::FakeWallClock wall{1714990858}; // 2024-05-06 10:20:58 UTC
    // Puts the fixed clock in place for the length of a test. It is declared after the clock it
    // refers to, so it is destroyed first.
    platform::ScopedWallClock scoped{wall};
    std::unique_ptr<ModelOn> on;
    std::unique_ptr<Type3DeviceState> state;
    uint32_t statusBits = 0;
    std::unique_ptr<Records> records = std::make_unique<Records>();
    DeviceMemory image;
};

// A logger with a serial number, a description, a password and a reading every 5 minutes from
// 08:00 on 1 May 2024. Tests change single fields or push items to depart from it.
sim::Logger3Settings Settings(uint8_t minor, size_t readings) {
    sim::Logger3Settings s;
    s.minor = minor;
    s.serial = sim::SerialBytes(Bytes{'M', '1', '2', 'A', 'B', '3', '4', '5', '6'});
    const std::string description = "Cold room 1";
    s.description = Bytes(description.begin(), description.end());
    s.password = Bytes{'4', '7', '1'};
    s.interval = 5;
    s.sensor = 10; // "M"
    s.first = Date(2024, 5, 1, 8, 0);
    for (size_t i = 0; i < readings; ++i) {
        // Values run from 60 to 159 and then repeat: reading 0 is 60, reading 99 is 159, reading
        // 100 is 60 again. Neighbours always differ, so a start that is off by one shows up.
        s.readings.push_back(static_cast<uint8_t>(60 + i % 100));
    }
    return s;
}

// What one layout is expected to give: its capacity in readings and the description found after
// the decode, which is not always the one in the settings.
struct LayoutCase {
    uint8_t minor;
    uint32_t capacity;
    const char* description;
};

// The same settings go through each layout, so the differences in the results come from the layout
// alone: the capacity, the model name of layout 0, and layout 3 giving no description although the
// settings hold one.
TEST_F(Type3Decode, RecordsOnEachLayout) {
    const LayoutCase cases[] = {
        {0, 2000, "Cold room 1"}, {1, 1988, "Cold room 1"}, {2, 1996, "Cold room 1"}, {3, 1996, ""}};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.minor));
        records = std::make_unique<Records>();
        const SimulatedImage simulated(Settings(c.minor, 100), Date(2024, 5, 6, 10, 0));
        ASSERT_TRUE(Decode(simulated));
        EXPECT_EQ(on->Code(), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(records->about) + kAboutTextOffset), "M12AB3456");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(records->about) + kAboutDescriptionOffset), c.description);
        const RecordView info = records->Information();
        EXPECT_EQ(info.U32(r::status::kType), 3u);
        EXPECT_EQ(info.U16(r::status::kChannelCount), 1);
        EXPECT_EQ(info.Text(r::status::kSerial, 16), "M12AB3456");
        EXPECT_EQ(info.Text(r::status::kDescription, 32), c.description);
        EXPECT_EQ(info.U16(r::status::kLevel), 100); // the status reply's supply bit
        EXPECT_EQ(info.Text(r::status::kLongName, 64), c.minor == 0 ? "QE-MA-M-2" : "QE-RA-M-2");

        const RecordView download = records->Download();
        EXPECT_EQ(download.U32(r::header::kCount), 100u);
        // The settings give the interval in minutes and the records give it in seconds: 5 * 60 =
        // 300.
        EXPECT_EQ(download.U32(r::header::kInterval), 300u);
        EXPECT_EQ(download.U16(r::header::kFlags) & r::header::kFlagWrapped, 0);
        // The settings name no time zone, and the header has to say so with this flag rather than
        // show a shift of 0 as if it were known.
        EXPECT_NE(download.U16(r::header::kFlags) & r::header::kFlagNoTimeZone, 0);
        EXPECT_EQ(download.Date(r::header::kFirstReading), Value(Date(2024, 5, 1, 8, 0)));

        const RecordView settings = records->Settings();
        EXPECT_EQ(settings.U32(r::settings::kInterval), 300u);
        EXPECT_EQ(settings.U32(r::settings::kCapacity), c.capacity);
        EXPECT_EQ(settings.U32(r::settings::kUsedCount), c.capacity); // the limit: the whole memory

        const RecordView channel = records->Channel();
        EXPECT_EQ(channel.U16(offsetof(ChannelRecord, currentType)), kChannelTemperature);
        EXPECT_EQ(channel.U16(offsetof(ChannelRecord, recordWord)), 10);
        EXPECT_EQ(channel.U16(kTemperatureEntry + 2), kScaleCelsius);

        EXPECT_EQ(state->Password(), std::string("471"));
        ASSERT_NE(on->model.Sensor(0), nullptr);
        EXPECT_EQ(on->model.Sensor(0)->SensorCode(), 10);
        EXPECT_EQ(Readings(100), simulated.memory.Readings());
    }
}

// Layout 0 with its initialised version at 0 and at 1: both must give the same serial number and
// description.
TEST_F(Type3Decode, LayoutZeroSerialForms) {
    for (const bool moved : {false, true}) {
        sim::Logger3Settings s = Settings(0, 10);
        s.serial = sim::SerialBytes(Bytes{'V', '0', '7', '0', 'F', '0', '0', '4', '2'});
        s.initialised = moved ? 1 : 0;
        const SimulatedImage simulated(s, Date(2024, 5, 6, 10, 0));
        // Built by hand instead of through the fixture's decode, because the model must be told
        // the initialised version before it decodes.
        on = std::make_unique<ModelOn>(0);
        on->model.SetInitialisedVersion(moved ? 1 : 0);
        image = simulated.Image();
        records = std::make_unique<Records>();
        ASSERT_TRUE(on->model.DecodeImage(&records->request, image));
        EXPECT_EQ(records->Information().Text(r::status::kSerial, 16), "V070F0042") << moved;
        EXPECT_EQ(records->Information().Text(r::status::kDescription, 32), "Cold room 1") << moved;
    }
}

// A full ring on layout 3 holds 1995 readings in 1996 places. With the write position at 700 the
// oldest reading is at 701: places 701 to 1995 give 1295 readings, and 0 to 699 give the other
// 700.
TEST_F(Type3Decode, WrappedRingOldestFirst) {
    sim::Logger3Settings s = Settings(3, 1995);
    s.wrapPosition = 700;
    const SimulatedImage simulated(s, Date(2024, 5, 6, 10, 0));
    ASSERT_TRUE(Decode(simulated));
    const RecordView download = records->Download();
    EXPECT_EQ(download.U32(r::header::kCount), 1995u);
    EXPECT_NE(download.U16(r::header::kFlags) & r::header::kFlagWrapped, 0);
    // The start is counted in bits, and a reading takes 8 of them, so place 701 starts at bit
    // 5608.
    EXPECT_EQ(on->model.StartBits(), 701u * 8u);
    // The simulated logger's own reading of its ring.
    EXPECT_EQ(Readings(1995), simulated.memory.Readings());
    // The oldest reading's time, told back from the newest one.
    EXPECT_EQ(download.Date(r::header::kFirstReading), Value(Date(2024, 5, 1, 8, 0)));
}

// Four readings have three intervals between them, so the last one is 15 minutes after the first,
// at 08:15. With no readings the last time equals the first instead of falling one interval before
// it.
TEST_F(Type3Decode, ReadingTimesStepByTheInterval) {
    ModelOn model(3);
    ByteBuffer header = SimulatedImage(Settings(3, 4), Date(2024, 5, 6, 10, 0)).Header();
    DateTimeValue first{};
    DateTimeValue last{};
    ASSERT_TRUE(model.model.ReadingTimes(header, 4, &first, &last));
    EXPECT_EQ(first, Value(Date(2024, 5, 1, 8, 0)));
    EXPECT_EQ(last, Value(Date(2024, 5, 1, 8, 15)));
    ASSERT_TRUE(model.model.ReadingTimes(header, 0, &first, &last));
    EXPECT_EQ(last, first);
}

TEST_F(Type3Decode, CountPastTheCapacityIsCutAndReported) {
    sim::Logger3Settings s = Settings(3, 10);
    // Overrides the stored count of 10 with 2100, which is 104 more than layout 3 can hold. The
    // decode still succeeds: it cuts the count to 1996 and reports the 104 as the extended code.
    s.items.push_back({12, false, 2100, {}});
    ASSERT_TRUE(Decode(SimulatedImage(s, Date(2024, 5, 6, 10, 0))));
    EXPECT_EQ(on->Code(), kErrorFamilyConsistency);
    EXPECT_EQ(on->Extended(), 2100u - 1996u);
    EXPECT_EQ(records->Download().U32(r::header::kCount), 1996u);
}

// Unlike a count that is too high, a sensor code without a sensor stops the decode, since the
// readings could not be turned into values.
TEST_F(Type3Decode, SensorCodeNoSensorTakes) {
    for (const uint8_t code : {4, 5, 7, 15}) {
        sim::Logger3Settings s = Settings(3, 10);
        s.sensor = code;
        records = std::make_unique<Records>();
        EXPECT_FALSE(Decode(SimulatedImage(s, Date(2024, 5, 6, 10, 0)))) << int{code};
        EXPECT_EQ(on->Code(), kErrorSensors) << int{code};
    }
}

TEST_F(Type3Decode, CorruptPasswordGivesTheDefault) {
    sim::Logger3Settings s = Settings(3, 10);
    // The digits are stored one to a nibble, and the A in the first byte is no decimal digit. The
    // decode goes on with the default password and leaves the code as a notice, so success and an
    // error code occur together here.
    s.items.push_back({29, false, {}, Hex("1A 2F")});
    ASSERT_TRUE(Decode(SimulatedImage(s, Date(2024, 5, 6, 10, 0))));
    EXPECT_EQ(on->Code(), kErrorPasswordCorrupt);
    EXPECT_EQ(state->Password(), std::string("9482"));
}

TEST_F(Type3Decode, PasswordSwitchesAndAPendingPassword) {
    sim::Logger3Settings s = Settings(3, 10);
    s.items.push_back({30, false, 1, {}});
    ASSERT_TRUE(Decode(SimulatedImage(s, Date(2024, 5, 6, 10, 0))));
    // Both switch bits are masked out and compared together, so this also shows that item 30 does
    // not raise the bit of item 14.
    EXPECT_EQ(state->StatusBits() & (kType3PasswordItem30 | kType3PasswordItem14), kType3PasswordItem30);

    // A password given through the library and not yet written stays as given.
    statusBits = kType3PasswordPending | kType3PasswordItem14;
    ASSERT_TRUE(Decode(SimulatedImage(s, Date(2024, 5, 6, 10, 0))));
    EXPECT_EQ(state->StatusBits(), statusBits);
    // The fixture made a new state for this decode and no one gave it a password, so an empty one
    // proves that the image's 471 was not copied over it.
    EXPECT_EQ(state->Password(), std::string(""));
}

TEST_F(Type3Decode, TimeZoneAgainstTheComputers) {
    wall.SetZone(-60); // the computer one hour east of Greenwich
    sim::Logger3Settings s = Settings(3, 10);
    s.zoneHalfHours = -11; // the logger at UTC+5:30
    ASSERT_TRUE(Decode(SimulatedImage(s, Date(2024, 5, 6, 10, 0))));
    const RecordView download = records->Download();
    EXPECT_EQ(download.U16(r::header::kFlags) & r::header::kFlagNoTimeZone, 0);
    // Zones are counted as positive to the west on both sides. The logger's -11 half hours are
    // -19800 seconds, and taking away the computer's -3600 leaves -16200, so the logger is four
    // and a half hours ahead.
    EXPECT_EQ(static_cast<int32_t>(download.U32(r::header::kTimeShift)), -11 * 1800 + 3600);
}

// During a download the request's readings record is the caller's: its size, its scale words, its array
// pointers and the count the download keeps are the caller's and the download's, never the decode's.
TEST_F(Type3Decode, ReadingsRecordIsLeftToTheDownload) {
    for (const uint16_t kind : {0, 1, 2}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        records = std::make_unique<Records>();
        uint8_t readings[64];
        for (uint32_t i = 0; i < sizeof readings; ++i) {
            // Fills the record with 0xC0 to 0xFF, none of them 0, so that even a field being
            // cleared would show. The size then replaces the first four bytes, and the copy is
            // taken after that.
            readings[i] = static_cast<uint8_t>(0xC0 + i);
        }
        platform::StoreLE32(readings, sizeof readings);
        const std::vector<uint8_t> before(readings, readings + sizeof readings);
        records->request.status = readings;
        records->request.statusLayout = kind;
        records->request.firstReading = 0;
        records->request.recentCount = 0;
        ASSERT_TRUE(Decode(SimulatedImage(Settings(3, 10), Date(2024, 5, 6, 10, 0))));
        EXPECT_EQ(std::vector<uint8_t>(readings, readings + sizeof readings), before);
        // The count still reaches the download header, so leaving the readings record alone does
        // not mean that the decode skipped its work.
        EXPECT_EQ(records->Download().U32(r::header::kCount), 10u);
    }
}

TEST_F(Type3Decode, CurrentReadingOfTheStatusReply) {
    ASSERT_TRUE(Decode(SimulatedImage(Settings(3, 10), Date(2024, 5, 6, 10, 0), 0x02, 0x90)));
    double expected = 0.0;
    // The expected value comes from the decoded sensor's own conversion of the raw 0x90, so the
    // test checks that the right byte and sensor were used and not the conversion table itself.
    ASSERT_TRUE(on->model.Sensor(0)->ReadValue(nullptr, &expected, 0x90, nullptr));
    const RecordView probe(records->probe);
    EXPECT_EQ(probe.U16(r::current::kKind), kChannelTemperature);
    EXPECT_EQ(probe.U16(r::current::kUnit), kScaleCelsius);
    EXPECT_DOUBLE_EQ(probe.F64(r::current::kValue), expected);
}

// A status byte and a value for item 34, with the state word and the start flag that the settings
// record should then hold. An item 34 of 0 means that the item is not overridden.
struct StartCase {
    uint8_t statusByte;
    int64_t item34;
    uint16_t state;
    bool startAsked;
};

// How the logger was set to start, as a write takes it back: after item 34's delay (its minutes in the time's
// fields), at once (status id 5), or at the start time the status reply holds.
TEST_F(Type3Decode, StartOfLogging) {
    const StartCase cases[] = {
        {0x00, 0, 8, false},
        {0x40, 0, 2, false},
        {0x20, 0, 8, true},
        {0x00, 1500, 32, false}, // one byte: 1500 & 0xFF = 220 minutes
    };
    for (const StartCase& c : cases) {
        sim::Logger3Settings s = Settings(2, 0);
        s.statusByte = c.statusByte;
        if (c.item34 != 0) {
            s.items.push_back({34, false, c.item34, {}});
        }
        records = std::make_unique<Records>();
        // The last argument is the start time in the status reply, as a count of 1000 minutes.
        // Only the cases without a delay are expected to show it.
        const SimulatedImage simulated(s, Date(2024, 5, 6, 10, 0), 0x02, 0x80, 1000);
        ASSERT_TRUE(Decode(simulated));
        const RecordView settings = records->Settings();
        EXPECT_EQ(settings.U16(r::settings::kStateWord), c.state) << int{c.statusByte};
        EXPECT_EQ((settings.U16(r::settings::kStartFlags) & r::settings::kStartOption2) != 0, c.startAsked);
        const DateTimeValue start = settings.Date(r::settings::kStartTime);
        if (c.state == 32) {
            // 1500 is 0x5DC and its low byte 0xDC is 220, which the record shows as hour 3, minute
            // 40. The year of 0 below tells this delay from a real date.
            EXPECT_EQ(start.hour * 60 + start.minute, 220);
            EXPECT_EQ(start.year, 0);
        } else {
            // Minute 1000 from 1 January of the logger's base year.
            const uint16_t year = static_cast<uint16_t>(1990 + simulated.memory.YearOffset());
            // 1000 minutes are 16 hours and 40 minutes, so the start is 16:40 on 1 January.
            EXPECT_EQ(start, Type3Model::TimeOfCount(year, 1000, 0));
        }
    }
}

// Item 13 and item 19 as an offset from its low seven bits; -1 while item 20 is clear.
TEST_F(Type3Decode, IdentityWordAndItsOffset) {
    for (const bool set : {true, false}) {
        sim::Logger3Settings s = Settings(1, 0);
        s.items.push_back({13, false, 0x0F0F, {}});
        // The low seven bits of 0x0F0F are 15 and this item holds 20, so the offset is 5.
        s.items.push_back({19, false, 0x0F + 5, {}});
        s.items.push_back({20, false, set ? 1 : 0, {}});
        records = std::make_unique<Records>();
        ASSERT_TRUE(Decode(SimulatedImage(s, Date(2024, 5, 6, 10, 0))));
        const RecordView display(records->display);
        EXPECT_EQ(display.U16(12), 0x0F0F);
        // Read as a signed word, since the value for no offset is -1.
        EXPECT_EQ(display.I16(14), set ? 5 : -1);
    }
}

// Two headers that must be refused outright. The first also gives the unknown version as the
// error's context, so a caller can say which one it met.
TEST_F(Type3Decode, HeadersALoggerCannotHold) {
    // A layout word (item 39) this library does not know.
    sim::Logger3Settings unknown = Settings(3, 10);
    unknown.initialised = 2;
    EXPECT_FALSE(Decode(SimulatedImage(unknown, Date(2024, 5, 6, 10, 0))));
    EXPECT_EQ(on->Code(), kErrorInitialisedVersion);
    EXPECT_EQ(on->Context(), "2");
    // A ring that has gone round with its write position past the ring.
    sim::Logger3Settings ring = Settings(1, 10);
    ring.statusByte = 0x08;
    // With the ring marked as wrapped this item is a write position, not a count. Layout 1 has
    // places 0 to 1987, so 1988 is the first value outside, and it is refused instead of being cut
    // as a count would be.
    ring.items.push_back({12, false, 1988, {}});
    records = std::make_unique<Records>();
    EXPECT_FALSE(Decode(SimulatedImage(ring, Date(2024, 5, 6, 10, 0))));
    EXPECT_EQ(on->Code(), kErrorMemoryCorrupt);
}

// Headers and status replies of any bytes: decoded or refused with a code, never read past their blocks.
TEST_F(Type3Decode, ArbitraryBytesAreDecodedOrRefused) {
    // A fixed seed makes the same bytes on each run, so a failing round can be repeated.
    uint32_t seed = 12345;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    int decoded = 0;
    for (int round = 0; round < 300; ++round) {
        // Goes through layouts 0 to 4, 60 rounds each, and so includes a number beyond the four
        // layouts used in the tests above.
        const auto minor = static_cast<uint8_t>(round % 5);
        Bytes memory(sim::kMemorySize);
        for (uint8_t& byte : memory) {
            byte = next();
        }
        Bytes status(13);
        for (uint8_t& byte : status) {
            byte = next();
        }
        // The reply must start with the status command and carry the model's layout in the low
        // nibble of byte 9, 0x13 for layout 3. The other bytes stay random.
        status[0] = 0xA0;
        status[9] = static_cast<uint8_t>(0x10 | minor);
        if (round % 4 != 0) {
            // Mostly headers of a layout and a sensor the library knows, so that the decode goes all the way.
            uint8_t& layoutByte = memory[minor == 0 ? 23 : 41];
            // Clears bits 1 and 2 and leaves the rest as they fell.
            layoutByte = static_cast<uint8_t>(layoutByte & 0xF9);
            uint8_t& sensorByte = memory[minor == 0 ? 16 : 32];
            // Sets the low nibble to sensor code 10, the one the other tests use, and keeps the
            // high nibble: 0x57 becomes 0x5A.
            sensorByte = static_cast<uint8_t>((sensorByte & 0xF0) | 10);
        }
        ModelOn model(minor);
        DeviceMemory image = ImageOf(memory, status);
        records = std::make_unique<Records>();
        Type3DeviceState held(model.connection.get());
        records->request.state = &held;
        if (model.model.DecodeImage(&records->request, image)) {
            ++decoded;
            const uint32_t count = records->Download().U32(r::header::kCount);
            // The count comes from random bytes, so it must have been held to the capacity before
            // the loop below asks for each reading up to it.
            EXPECT_LE(count, model.model.Capacity());
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t raw = 0;
                ASSERT_TRUE(model.model.ReadingAt(memory.data(), sim::kMemorySize, i, &raw, nullptr));
            }
        } else {
            // A refusal without a code would leave the caller with nothing to report.
            EXPECT_NE(model.Code(), 0u) << round;
        }
    }
    // Keeps the test from passing when nearly every round is refused: 225 of the 300 rounds have
    // their layout and sensor bytes adjusted, and more than 100 must decode.
    EXPECT_GT(decoded, 100);
}

TEST_F(Type3Decode, ImagesWithoutTheirBlocks) {
    const SimulatedImage simulated(Settings(3, 10), Date(2024, 5, 6, 10, 0));
    ModelOn model(3);
    DeviceMemory headerOnly = ImageOf(simulated.memory.Image(), Bytes{});
    // Takes the status reply out altogether, so the image holds the memory but no keyed block.
    headerOnly.Keyed().Clear();
    EXPECT_FALSE(model.model.DecodeImage(&records->request, headerOnly));
    EXPECT_EQ(model.Code(), kErrorObjectMissing);
    // A status reply of 12 bytes is not one.
    Bytes shortStatus = simulated.status;
    shortStatus.pop_back();
    DeviceMemory shortImage = ImageOf(simulated.memory.Image(), shortStatus);
    // The same model is used again and the same code is expected, so without this the code of the
    // first refusal could pass for that of the second.
    model.ClearError();
    EXPECT_FALSE(model.model.DecodeImage(&records->request, shortImage));
    EXPECT_EQ(model.Code(), kErrorObjectMissing);
    DeviceMemory empty;
    // An image with no blocks, and then no request at all: only the refusal is checked for these
    // two, not the code.
    EXPECT_FALSE(model.model.DecodeImage(&records->request, empty));
    EXPECT_FALSE(model.model.DecodeImage(nullptr, empty));
}

} // namespace
} // namespace kx::type3test
