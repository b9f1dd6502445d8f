// The thermometer's database, readings and users groups as a caller meets them: the library loaded by name,
// a serial connection whose port number the settings map to a pseudo-terminal, and the simulated
// thermometer at its far end holding a scenario. Every record and text is compared with the scenario.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kx::tools::Bytes;
using kx::tools::ThermometerScenario;

constexpr uint16_t kPort = 41; // used by no other test of this program
// The device type and the group selectors go to getExtendedInfo as its second and third arguments.
// Selector 3 is left out on purpose here: GroupsAndLayoutsNotKept uses it as a group that must be
// refused.
constexpr uint32_t kDeviceType = 7;
constexpr uint32_t kDatabase = 1;
constexpr uint32_t kReadings = 2;
constexpr uint32_t kUsers = 4;
constexpr uint32_t kNotSupported = 0x20000036;
constexpr uint32_t kMemoryCorrupt = 0x2000001F;
constexpr uint32_t kModuleOutOfDate = 0x20000043;
constexpr uint16_t kAllRights = 0xFFFF;

// Copies the characters without the terminating zero, so sizes and comparisons count the text
// alone. The pointer must not be null.
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// A null pointer becomes a visible text, so a missing name can be compared without a crash and
// stays different from an empty one: null gives "(null)", "" gives "".
std::string TextOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string("(null)");
}

std::string TextOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Degrees Fahrenheit in another scale, as the caller's records carry them.
double InScale(double fahrenheit, uint16_t scale) {
    // The scale numbers are those the records carry. 165.0 degrees Fahrenheit is 73.89 in scale 1
    // and 347.04 in scale 8; scale 2 takes the default branch and comes back unchanged.
    switch (scale) {
    case 1:
        return (fahrenheit - 32) / 1.8;
    case 8:
        return (fahrenheit - 32) / 1.8 + 273.15;
    default:
        return fahrenheit;
    }
}

kx::tools::ThermometerSubEntry Sub(const char* name, int16_t upper, int16_t lower, uint8_t alarms, uint8_t delay,
                                   std::vector<const char*> actions) {
    kx::tools::ThermometerSubEntry sub;
    sub.name = Text(name);
    sub.upper = upper;
    sub.lower = lower;
    sub.alarms = alarms;
    sub.delay = delay;
    for (const char* action : actions) {
        sub.actions.push_back(Text(action));
    }
    return sub;
}

kx::tools::ThermometerUser User(const char* name, const char* pin, const char* password, uint16_t flags) {
    kx::tools::ThermometerUser user;
    user.name = Text(name);
    user.pin = pin;
    user.password = Text(password);
    user.flags = flags;
    return user;
}

// Products with processes (limits, alarms, delays, corrective actions), a product alone, two users, and 25
// readings that go round the products, processes, users and corrective actions, one a minute.
ThermometerScenario Kitchen() {
    ThermometerScenario scenario;
    scenario.linkWord = 0x4B2D;
    // Chicken gives two database records, Soup one and Salad, which has no processes, still one.
    // That makes the 4 records the database tests ask for; adding an entry here changes those
    // counts.
    scenario.entries.push_back(
        {Text("Chicken"),
         {Sub("Oven", 1650, 1400, 1, 10, {"Cook on", "Throw away"}), Sub("Fridge", 410, 330, 2, 0, {})}});
    scenario.entries.push_back({Text("Soup"), {Sub("Pot", 2120, 1350, 3, 255, {"Stir"})}});
    scenario.entries.push_back({Text("Salad"), {}});
    scenario.users.push_back(User("Anna", "1234", "secret", 0x0100));
    scenario.users.push_back(User("Bert", "87654321", "", 0x0003));
    // The readings run from 10:00 to 10:24 within one hour, so the minute alone tells which
    // reading a record came from. Some tests compare only year and minute for that reason.
    const int64_t start = kx::tools::ThermometerSeconds({2024, 3, 5, 10, 0, 0});
    for (int i = 0; i < 25; ++i) {
        kx::tools::ThermometerReading reading;
        // Entry, sub-entry and user numbers count from 1.
        reading.entry = static_cast<uint8_t>(i % 3 + 1);
        // Salad has no sub-entries, so its readings carry 0. Soup has one, yet readings 1, 7, 13
        // and 19 carry sub-entry 2 for it: they name a product but no process, and NamesOf returns
        // null for the process.
        reading.sub = static_cast<uint8_t>(reading.entry == 3 ? 0 : i % 2 + 1);
        // User 0 stands for no user, so every third reading must come back with a null user name.
        reading.user = static_cast<uint8_t>(i % 3);
        // Tenths of a degree again, spread on both sides of the limits: reading 0 is 1000, reading
        // 3 is 1000 + 111 - 1500 = -389, below zero, and reading 24 is 1888.
        reading.temperature = static_cast<int16_t>(1000 + 37 * i - (i % 4) * 500);
        reading.time = start + 60 * i;
        reading.action = static_cast<uint8_t>(reading.entry == 1 && reading.sub == 1 ? i % 3 : 0);
        scenario.readings.push_back(reading);
    }
    return scenario;
}

// What a scenario's records must hold: the names of a reading's parts, or null where it names none.
struct Names {
    const char* product = nullptr;
    const char* process = nullptr;
    const char* user = nullptr;
    const char* action = nullptr;
    // Points into the scenario itself, unlike the names, so the scenario must outlive this record.
    // Null means there are no limits to judge the reading by.
    const kx::tools::ThermometerSubEntry* sub = nullptr;
};

// Turns the numbers in a reading into the names they stand for. The returned pointers refer to
// storage kept between calls and refilled by the next call on the same thread, so use one result
// before asking for another.
Names NamesOf(const ThermometerScenario& scenario, const kx::tools::ThermometerReading& reading) {
    static thread_local std::vector<std::string> keep;
    const auto text = [](const Bytes& bytes) {
        keep.push_back(TextOf(bytes));
        return keep.back().c_str();
    };
    keep.clear();
    // Reserving first keeps the pointers valid: if the vector grew, its strings would move, and a
    // short string can hold its characters inside the object itself. One call adds four texts at
    // most, so 8 is enough.
    keep.reserve(8);
    Names names;
    // Numbers count from 1, and 0 is treated as the first entry too: 0 and 1 both give index 0,
    // and 2 gives index 1.
    const size_t entry = reading.entry == 0 ? 0 : reading.entry - 1;
    if (entry < scenario.entries.size()) {
        names.product = text(scenario.entries[entry].name);
        // A sub-entry number of 0 or beyond the entry's list leaves both the process name and the
        // limits null. The corrective action is looked up inside this branch because its number
        // counts within the sub-entry's own list.
        if (reading.sub != 0 && reading.sub <= scenario.entries[entry].subs.size()) {
            names.sub = &scenario.entries[entry].subs[reading.sub - 1];
            names.process = text(names.sub->name);
            if (reading.action != 0 && reading.action <= names.sub->actions.size()) {
                names.action = text(names.sub->actions[reading.action - 1]);
            }
        }
    }
    if (reading.user != 0 && reading.user <= scenario.users.size()) {
        names.user = text(scenario.users[reading.user - 1].name);
    }
    return names;
}

// The readings record of layout 2 and its 26-byte entries.
struct ReadingsRecord {
    uint32_t size = 0;
    uint32_t count = 0;
    uint16_t scale = 0;
    // Held as raw bytes and read as little-endian 16-bit fields: the year is at offset 0 and the
    // minute at offset 10.
    uint8_t firstTime[16] = {};
    uint32_t reservedWord = 0;
    uint16_t reservedHalf = 0;
    uint8_t* entries = nullptr;
};
// The library fills this record through a pointer, so a field added or resized here must stop the
// build rather than shift what the test reads.
static_assert(sizeof(ReadingsRecord) == KX_READINGS_RECORD_SIZE);
// The temperature takes the first 8 bytes and the time stamp starts at offset 10, which with its
// 16 bytes ends at 26. A struct holding an aligned double would be padded to 32, so the tests step
// through the entries by byte offset.
constexpr size_t kEntrySize = 26;

// Adds the exports these tests call to the fixture, which connects to a scenario and supplies the
// handle. The fixture is constructed before the members below, so the library they are resolved
// from is ready by then.
class ThermometerGroupsThroughTheLibrary : public kx::test::ThermometerApiFixture {
protected:
    ThermometerGroupsThroughTheLibrary() : ThermometerApiFixture(kPort) {}

    // A size query, then the group into a buffer of exactly that size; the buffer holds the records.
    uint32_t ReadGroup(uint32_t selector, uint32_t layout, std::vector<uint8_t>& buffer) {
        uint32_t size = 0;
        // The count starts at an odd value so that the 0 expected after the size query must have
        // been written by the call. EXPECT is used throughout because ASSERT cannot stand in a
        // function that returns a value.
        uint32_t count = 0xEEEE;
        EXPECT_EQ(getExtendedInfo(handle, kDeviceType, selector, layout, nullptr, 0, &size, &count, 0), 1)
            << std::hex << getLastError(handle);
        EXPECT_EQ(count, 0u) << "a size query gives no records";
        // The records hold pointers to texts in this same buffer. A caller must not resize or
        // refill it while it still reads names from records copied out of it.
        buffer.assign(size, 0xEE);
        uint32_t used = 0;
        EXPECT_EQ(getExtendedInfo(handle, kDeviceType, selector, layout, buffer.data(), size, &used, &count, 0), 1)
            << std::hex << getLastError(handle);
        EXPECT_EQ(used, size);
        return count;
    }

    // Null passes, since a record may lack a name. The terminating zero must fit as well: in a
    // buffer of 100 bytes a five-letter text may start at offset 94, where its zero is the last
    // byte, but not at 95.
    bool Inside(const std::vector<uint8_t>& buffer, const char* text) const {
        const auto* at = reinterpret_cast<const uint8_t*>(text);
        return text == nullptr || (at >= buffer.data() && at + std::strlen(text) < buffer.data() + buffer.size());
    }

    // Each pointer takes its type from the declaration in the public header, so a changed
    // signature there shows up as a compile error in the calls below.
    decltype(&Kestralogix_GetLastErrorEx) getLastErrorEx = KX_RESOLVE(library, Kestralogix_GetLastErrorEx);
    decltype(&Kestralogix_GetLastErrorContext) getLastErrorContext =
        KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
    decltype(&Kestralogix_GetReadings) getReadings = KX_RESOLVE(library, Kestralogix_GetReadings);
    decltype(&Kestralogix_GetReadingsEx) getReadingsEx = KX_RESOLVE(library, Kestralogix_GetReadingsEx);
    decltype(&Kestralogix_GetRecentReadingsEx) getRecentReadingsEx =
        KX_RESOLVE(library, Kestralogix_GetRecentReadingsEx);
    decltype(&Kestralogix_LogOn) logOn = KX_RESOLVE(library, Kestralogix_LogOn);
};

// Layouts 1 to 3 of the database: one record per process of each product and one for the product alone,
// each limit in the display's scale, the flags, delays and corrective actions as stored.
TEST_F(ThermometerGroupsThroughTheLibrary, TheDatabaseInLayoutsOneToThree) {
    for (const bool fahrenheit : {false, true}) {
        ThermometerScenario scenario = Kitchen();
        scenario.fahrenheit = fahrenheit;
        // With products first, an entry is a product and its sub-entries are processes.
        // TheReadingsInLayoutsOneAndTwo sets the opposite order and expects the two names swapped.
        scenario.locationsFirst = false;
        // A fatal failure inside Connect only leaves Connect; this wrapper also ends the test,
        // which would otherwise go on without a connection.
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        const uint16_t scale = fahrenheit ? 2 : 1;
        for (const uint32_t layout : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(fahrenheit ? "Fahrenheit" : "Celsius") + ", layout " + std::to_string(layout));
            std::vector<uint8_t> buffer;
            const uint32_t count = ReadGroup(kDatabase, layout, buffer);
            ASSERT_EQ(count, 4u);
            const uint8_t* records = buffer.data();
            size_t stride = sizeof(KxDatabaseRecord);
            // Layout 1 begins with the records at once. Layouts 2 and 3 put a header in front,
            // whose firstRecord must point just behind it, and layout 3 also has wider records,
            // hence the separate stride.
            if (layout > 1) {
                KxDatabaseHeader header;
                std::memcpy(&header, buffer.data(), sizeof header);
                EXPECT_EQ(header.flags, 0u);
                EXPECT_EQ(header.supportedFlags, 3u);
                EXPECT_EQ(header.firstRecord, buffer.data() + sizeof header);
                records += sizeof header;
                stride = layout == 3 ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
            }
            size_t index = 0;
            for (const auto& entry : scenario.entries) {
                // A product without processes still takes one record, so the index stays in step
                // with the library's records.
                const size_t rows = entry.subs.empty() ? 1 : entry.subs.size();
                for (size_t s = 0; s < rows; ++s, ++index) {
                    SCOPED_TRACE(index);
                    // The wide record is zeroed and only stride bytes are copied into it. This
                    // works for the shorter layouts because the plain record is the first part of
                    // the extended one, and it needs no particular alignment in the buffer.
                    KxDatabaseRecordEx record{};
                    std::memcpy(&record, records + index * stride, stride);
                    EXPECT_EQ(TextOf(record.record.productName), TextOf(entry.name));
                    EXPECT_TRUE(Inside(buffer, record.record.productName) && Inside(buffer, record.record.processName));
                    if (entry.subs.empty()) {
                        EXPECT_EQ(record.record.processName, nullptr);
                        continue;
                    }
                    const auto& sub = entry.subs[s];
                    EXPECT_EQ(TextOf(record.record.processName), TextOf(sub.name));
                    EXPECT_EQ(record.record.scale, scale);
                    EXPECT_NEAR(record.record.upperLimit, InScale(sub.upper / 10.0, scale), 1e-4);
                    EXPECT_NEAR(record.record.lowerLimit, InScale(sub.lower / 10.0, scale), 1e-4);
                    // The alarm bits sit two places higher in the record: 1 becomes 4, 2 becomes 8
                    // and 3 becomes 12.
                    EXPECT_EQ(record.record.flags, sub.alarms << 2);
                    EXPECT_EQ(record.record.readingDelay, sub.delay);
                    if (layout == 3) {
                        std::vector<std::string> actions;
                        // The actions are zero-terminated texts one after another, ended by an
                        // empty one: "Cook on", "Throw away", then "". A null pointer counts as an
                        // empty list, as for Fridge.
                        for (const char* at = record.correctiveActions; at != nullptr && *at != '\0';
                             at += std::strlen(at) + 1) {
                            actions.emplace_back(at);
                        }
                        std::vector<std::string> expected;
                        for (const Bytes& action : sub.actions) {
                            expected.push_back(TextOf(action));
                        }
                        EXPECT_EQ(actions, expected);
                    }
                }
            }
        }
    }
}

// The readings in layouts 1 and 2: each temperature, limit flag, time stamp and name as the scenario
// has them; layout 0 is not served through the export.
TEST_F(ThermometerGroupsThroughTheLibrary, TheReadingsInLayoutsOneAndTwo) {
    ThermometerScenario scenario = Kitchen();
    scenario.locationsFirst = true; // the entries are processes/locations now
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    uint32_t size = 0;
    uint32_t count = 0;
    // Layout 0 fails with a code of its own, not the out-of-date code that GroupsAndLayoutsNotKept
    // expects for layouts above the served ones.
    EXPECT_EQ(getExtendedInfo(handle, kDeviceType, kReadings, 0, nullptr, 0, &size, &count, 0), 0);
    EXPECT_EQ(getLastError(handle), kNotSupported);

    for (const uint32_t layout : {1u, 2u}) {
        SCOPED_TRACE(layout);
        std::vector<uint8_t> buffer;
        ASSERT_EQ(ReadGroup(kReadings, layout, buffer), scenario.readings.size());
        const size_t stride = layout == 2 ? sizeof(KxReadingRecordEx) : sizeof(KxReadingRecord);
        for (size_t i = 0; i < scenario.readings.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& reading = scenario.readings[i];
            KxReadingRecordEx record{};
            std::memcpy(&record, buffer.data() + i * stride, stride);
            const Names names = NamesOf(scenario, reading);
            EXPECT_NEAR(record.reading.temperature, InScale(reading.temperature / 10.0, 1), 1e-4);
            EXPECT_EQ(record.reading.scale, 1u);
            // The limits are compared in the stored tenths, before any conversion, and a reading
            // equal to a limit sets no flag. Reading 0, 1000 against Oven's lower limit 1400,
            // gives 0x08; reading 24, 1888 against the upper limit 1650, gives 0x02. Without a
            // sub-entry the flags stay 0.
            uint16_t flags = 0;
            if (names.sub != nullptr) {
                flags = static_cast<uint16_t>((reading.temperature < names.sub->lower ? 0x08 : 0) |
                                              (reading.temperature > names.sub->upper ? 0x02 : 0));
            }
            EXPECT_EQ(record.reading.flags, flags);
            // Locations first: the entry's name is the process/location, the sub-entry's the product.
            EXPECT_EQ(TextOf(record.reading.processName), TextOf(names.product));
            // NamesOf always calls the entry a product, so the names are crossed here: for reading
            // 0 the library must give Chicken as the process and Oven as the product.
            EXPECT_EQ(TextOf(record.reading.productName), TextOf(names.process));
            EXPECT_EQ(TextOf(record.reading.userName), TextOf(names.user));
            EXPECT_TRUE(Inside(buffer, record.reading.processName) && Inside(buffer, record.reading.userName));
            if (layout == 2) {
                EXPECT_EQ(TextOf(record.correctiveAction), TextOf(names.action));
            }
            const kx::tools::ThermometerDate date = kx::tools::ThermometerDateOf(reading.time);
            const KxDateTime& t = record.reading.time;
            EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
                      std::vector<int>({date.year, date.month, date.day, date.hour, date.minute, date.second}));
        }
    }
}

// A first-generation instrument (firmware 1.00): 12-byte sub-entries without corrective actions, 9-byte
// readings, and no orientation or ordering flags offered in the database header.
TEST_F(ThermometerGroupsThroughTheLibrary, AFirstGenerationInstrument) {
    ThermometerScenario scenario = Kitchen();
    scenario.firmwareMinor = 0;
    scenario.locationsFirst = false;
    // The scenario must not hold what this generation has no room for, so the actions and the
    // readings' references to them are cleared before connecting.
    for (auto& entry : scenario.entries) {
        for (auto& sub : entry.subs) {
            sub.actions.clear();
        }
    }
    for (auto& reading : scenario.readings) {
        reading.action = 0;
    }
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));

    std::vector<uint8_t> buffer;
    // Layout 3 is still served to an instrument without corrective actions; the pointer to them is
    // then null rather than an empty list.
    ASSERT_EQ(ReadGroup(kDatabase, 3, buffer), 4u);
    KxDatabaseHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(header.supportedFlags, 0u);
    EXPECT_EQ(header.flags, 0u);
    KxDatabaseRecordEx records[4];
    std::memcpy(records, buffer.data() + sizeof header, sizeof records);
    const char* names[4][2] = {{"Chicken", "Oven"}, {"Chicken", "Fridge"}, {"Soup", "Pot"}, {"Salad", nullptr}};
    const kx::tools::ThermometerSubEntry* subs[4] = {&scenario.entries[0].subs[0], &scenario.entries[0].subs[1],
                                                     &scenario.entries[1].subs[0], nullptr};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TextOf(records[i].record.productName), names[i][0]);
        EXPECT_EQ(TextOf(records[i].record.processName), TextOf(names[i][1]));
        EXPECT_EQ(records[i].correctiveActions, nullptr);
        if (subs[i] != nullptr) {
            EXPECT_NEAR(records[i].record.upperLimit, InScale(subs[i]->upper / 10.0, 1), 1e-4);
            EXPECT_NEAR(records[i].record.lowerLimit, InScale(subs[i]->lower / 10.0, 1), 1e-4);
            EXPECT_EQ(records[i].record.flags, subs[i]->alarms << 2);
            EXPECT_EQ(records[i].record.readingDelay, subs[i]->delay);
        }
    }

    // This refills the buffer that the database records point into, so their names cannot be read
    // after this line.
    ASSERT_EQ(ReadGroup(kReadings, 2, buffer), scenario.readings.size());
    for (size_t i = 0; i < scenario.readings.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& reading = scenario.readings[i];
        KxReadingRecordEx record{};
        std::memcpy(&record, buffer.data() + i * sizeof record, sizeof record);
        const Names expected = NamesOf(scenario, reading);
        EXPECT_NEAR(record.reading.temperature, InScale(reading.temperature / 10.0, 1), 1e-4);
        EXPECT_EQ(TextOf(record.reading.productName), TextOf(expected.product));
        EXPECT_EQ(TextOf(record.reading.processName), TextOf(expected.process));
        EXPECT_EQ(TextOf(record.reading.userName), TextOf(expected.user));
        EXPECT_EQ(record.correctiveAction, nullptr);
        const kx::tools::ThermometerDate date = kx::tools::ThermometerDateOf(reading.time);
        EXPECT_EQ(std::vector<int>({record.reading.time.year, record.reading.time.minute}),
                  std::vector<int>({date.year, date.minute}));
    }
}

// Reads the two users in one go and compares each field with the scenario. Bert's empty password
// must arrive as an empty text, not as null, because TextOf keeps the two apart.
TEST_F(ThermometerGroupsThroughTheLibrary, TheUsers) {
    const ThermometerScenario scenario = Kitchen();
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    std::vector<uint8_t> buffer;
    ASSERT_EQ(ReadGroup(kUsers, 1, buffer), 2u);
    KxUserRecord users[2];
    // The copy of two records relies on the count asserted above.
    std::memcpy(users, buffer.data(), sizeof users);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TextOf(users[i].name), TextOf(scenario.users[i].name));
        EXPECT_EQ(TextOf(users[i].pin), scenario.users[i].pin);
        EXPECT_EQ(TextOf(users[i].password), TextOf(scenario.users[i].password));
        EXPECT_EQ(users[i].flags, scenario.users[i].flags) << "one user carries bit 8: the flags as stored";
        EXPECT_TRUE(Inside(buffer, users[i].name) && Inside(buffer, users[i].pin) && Inside(buffer, users[i].password));
    }
}

// Ranges of readings by first and last, and the most recent ones, in each scale; layout 0 is not served.
TEST_F(ThermometerGroupsThroughTheLibrary, ReadingRangesInEveryScale) {
    const ThermometerScenario scenario = Kitchen();
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    ReadingsRecord old;
    // The caller states the record's size before each call, even for this request, which is
    // refused.
    old.size = KX_READINGS_RECORD_SIZE;
    EXPECT_EQ(getReadings(handle, &old, 0, 0, 5, 0), 0);
    EXPECT_EQ(getLastError(handle), kNotSupported);

    struct Range {
        const char* name;
        bool recent;
        uint32_t first;
        uint32_t last;
        uint32_t count;
        uint32_t from; // the readings expected: from .. from + n - 1
        uint32_t n;
    };
    // The last index is not part of the range: 3 to 7 gives readings 3, 4, 5 and 6. Both ends at
    // 0xFFFFFFFF ask for everything. A range past the end is cut, so 20 to 40 gives 5, and one
    // that starts past the end succeeds with none. The 10 most recent of 25 begin at reading 15.
    const Range ranges[] = {
        {"first 3 to last 7", false, 3, 7, 0, 3, 4},
        {"everything", false, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 25},
        {"last beyond the readings", false, 20, 40, 0, 20, 5},
        {"first beyond the readings", false, 30, 40, 0, 25, 0},
        {"the 10 most recent of 25", true, 0, 0, 10, 15, 10},
        {"more recent ones than there are", true, 0, 0, 40, 0, 25},
    };
    for (const uint16_t scale : {uint16_t{1}, uint16_t{2}, uint16_t{8}}) {
        for (const Range& r : ranges) {
            SCOPED_TRACE(std::string(r.name) + ", scale " + std::to_string(scale));
            // Room for 40 entries covers the largest count asked for and leaves filled bytes
            // behind the 25 readings there are, which the last check of the loop needs.
            std::vector<uint8_t> entries(40 * kEntrySize, 0xEE);
            ReadingsRecord record;
            record.size = KX_READINGS_RECORD_SIZE;
            // Here the caller chooses the scale and must find it unchanged afterwards, while the
            // database test finds the records in the scale of the instrument's display.
            record.scale = scale;
            record.entries = entries.data();
            const int32_t answer = r.recent ? getRecentReadingsEx(handle, 2, &record, 0, r.count, 0)
                                            : getReadingsEx(handle, 2, &record, 0, r.first, r.last, 0);
            ASSERT_EQ(answer, 1) << std::hex << getLastError(handle);
            ASSERT_EQ(record.count, r.n);
            EXPECT_EQ(record.scale, scale);
            // The record's time is that of the first reading stored, not the first of the range:
            // it stays 10:00 for a range starting at 20 and even for an empty one.
            const kx::tools::ThermometerDate first = kx::tools::ThermometerDateOf(scenario.readings[0].time);
            EXPECT_EQ(kx::platform::LoadLE16(record.firstTime), first.year);
            EXPECT_EQ(kx::platform::LoadLE16(record.firstTime + 10), first.minute);
            for (uint32_t i = 0; i < r.n; ++i) {
                SCOPED_TRACE(i);
                const auto& reading = scenario.readings[r.from + i];
                const uint8_t* entry = entries.data() + i * kEntrySize;
                // Entries lie 26 bytes apart, so most doubles are not aligned. The value is put
                // together from bytes and then reinterpreted, not read through a double pointer.
                const double temperature = std::bit_cast<double>(kx::platform::LoadLE64(entry));
                EXPECT_NEAR(temperature, InScale(reading.temperature / 10.0, scale), 1e-4);
                const kx::tools::ThermometerDate date = kx::tools::ThermometerDateOf(reading.time);
                EXPECT_EQ(kx::platform::LoadLE16(entry + 10), date.year);
                // The time stamp starts 10 bytes into the entry, and the minute lies 10 bytes into
                // the time stamp.
                EXPECT_EQ(kx::platform::LoadLE16(entry + 10 + 10), date.minute);
            }
            // Looks at the byte right behind the last entry written, offset 650 for 25 readings.
            // For an empty range it is the very first byte.
            EXPECT_EQ(entries[r.n * kEntrySize], 0xEE) << "nothing written past the range";
        }
    }
}

// Log-on against the instrument's users: names in any letter case, passwords exactly; an instrument
// without users takes only an empty name and password; a damaged database logs nobody on.
TEST_F(ThermometerGroupsThroughTheLibrary, LogOn) {
    struct Attempt {
        const char* name;
        const char* password;
        int32_t rights;
    };
    struct Case {
        const char* name;
        bool withUsers;
        uint8_t damagedArea; // 0 none, 1 the database, 3 the passwords: its checksum no longer holds
        std::vector<Attempt> attempts;
        uint32_t error; // of a refused attempt, when it sets one
    };
    // Anna shows that case matters in the password but not in the name. Bert has no password, so
    // null and "" must both let him in. An empty name is accepted only where the instrument has no
    // users at all.
    const Case cases[] = {
        {"users",
         true,
         0,
         {{"Anna", "secret", kAllRights},
          {"aNNA", "secret", kAllRights},
          {"Anna", "Secret", 0},
          {"Anna", "", 0},
          {"Bert", "", kAllRights},
          {"Bert", nullptr, kAllRights},
          {"", "", 0},
          {"Carl", "secret", 0}},
         0},
        {"no users", false, 0, {{"", "", kAllRights}, {nullptr, nullptr, kAllRights}, {"Anna", "", 0}}, 0},
        {"damaged database", true, 1, {{"Anna", "secret", 0}, {"", "", 0}}, kMemoryCorrupt},
        // The passwords cannot be checked: nobody is logged on, not even with the password an intact
        // area would hold.
        {"damaged password area", true, 3, {{"Anna", "secret", 0}, {"Bert", "", 0}, {"", "", 0}}, kMemoryCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerScenario scenario = Kitchen();
        if (!c.withUsers) {
            scenario.users.clear();
        }
        if (c.damagedArea != 0) {
            // The image is built from the same scenario and then altered, so the damage is the
            // only difference from an instrument that would accept Anna.
            Bytes area =
                c.damagedArea == 1 ? kx::tools::BuildDatabaseArea(scenario) : kx::tools::BuildPasswordArea(scenario);
            area[12] ^= 0x01; // the checksum no longer holds
            scenario.rawAreas[c.damagedArea] = area;
        }
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        for (const Attempt& a : c.attempts) {
            SCOPED_TRACE(TextOf(a.name) + " / " + TextOf(a.password));
            EXPECT_EQ(logOn(handle, a.name, a.password), a.rights);
            // Only a refusal caused by damage has its code checked, and the extended code must
            // then be the number of the damaged area, 1 or 3. For a wrong name or password the
            // test compares the rights alone.
            if (a.rights == 0 && c.error != 0) {
                EXPECT_EQ(getLastError(handle), c.error);
                EXPECT_EQ(getLastErrorEx(handle), c.damagedArea);
            }
        }
    }
}

// A buffer too small for the records and their texts, down to none at all, gets the bytes needed and a
// count of 0, and nothing is written into it.
TEST_F(ThermometerGroupsThroughTheLibrary, ABufferTooSmallGetsTheSizeAlone) {
    ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
    const uint32_t requests[][2] = {{kDatabase, 3}, {kReadings, 2}, {kUsers, 1}};
    for (const auto& [selector, layout] : requests) {
        uint32_t needed = 0;
        uint32_t count = 0;
        ASSERT_EQ(getExtendedInfo(handle, kDeviceType, selector, layout, nullptr, 0, &needed, &count, 0), 1);
        // Must hold before the loop below, where needed - 1 would wrap round to a huge size if
        // needed were 0.
        ASSERT_GT(needed, 0u);
        for (const uint32_t size : {0u, needed - 1}) {
            SCOPED_TRACE(std::to_string(selector) + "/" + std::to_string(layout) + ", " + std::to_string(size));
            // The buffer really has all the bytes needed although the call is told of fewer, so a
            // write past the stated size lands in the vector and shows up in the comparison below.
            std::vector<uint8_t> buffer(needed, 0xEE);
            uint32_t used = 0;
            count = 0xEEEE;
            // A short buffer is answered with success, so a caller can tell it from a complete
            // read only by the count of 0 and the size needed.
            EXPECT_EQ(getExtendedInfo(handle, kDeviceType, selector, layout, buffer.data(), size, &used, &count, 0), 1)
                << std::hex << getLastError(handle);
            EXPECT_EQ(used, needed);
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(buffer, std::vector<uint8_t>(needed, 0xEE));
        }
    }
}

// A group or layout the thermometer does not keep names the library to update.
TEST_F(ThermometerGroupsThroughTheLibrary, GroupsAndLayoutsNotKept) {
    ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
    // Group 3, and for each group kept the layout one above the highest that the other tests read:
    // 3 for the database, 2 for the readings and 1 for the users.
    const uint32_t requests[][2] = {{3, 1}, {kDatabase, 4}, {kReadings, 3}, {kUsers, 2}};
    for (const auto& [selector, layout] : requests) {
        SCOPED_TRACE(std::to_string(selector) + "/" + std::to_string(layout));
        uint32_t size = 0xEEEE;
        uint32_t count = 0xEEEE;
        EXPECT_EQ(getExtendedInfo(handle, kDeviceType, selector, layout, nullptr, 0, &size, &count, 0), 0);
        EXPECT_EQ(getLastError(handle), kModuleOutOfDate);
        char context[512] = {};
        ASSERT_NE(getLastErrorContext(handle, context, sizeof context), nullptr);
        EXPECT_NE(std::string(context).find("libKXAPI32A.so"), std::string::npos) << context;
    }
}

// A damaged database image fails every group with the corruption code, never an empty success.
TEST_F(ThermometerGroupsThroughTheLibrary, ADamagedDatabaseFailsEveryGroup) {
    ThermometerScenario scenario = Kitchen();
    // The database is built whole and then given a length 40 bytes greater than its real one, so
    // an area of 500 bytes would claim 540.
    Bytes area = kx::tools::BuildDatabaseArea(scenario);
    kx::platform::StoreLE32(&area[7], static_cast<uint32_t>(area.size() + 40)); // L beyond the area
    scenario.rawAreas[1] = area;
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    // Readings and users are asked for as well, although only area 1 is damaged: each must fail
    // and name that area in the extended code. A bare size query is enough to bring the failure
    // out.
    for (const uint32_t selector : {kDatabase, kReadings, kUsers}) {
        SCOPED_TRACE(selector);
        uint32_t size = 0xEEEE;
        uint32_t count = 0xEEEE;
        EXPECT_EQ(getExtendedInfo(handle, kDeviceType, selector, 1, nullptr, 0, &size, &count, 0), 0);
        EXPECT_EQ(getLastError(handle), kMemoryCorrupt);
        EXPECT_EQ(getLastErrorEx(handle), 1u);
    }
}

} // namespace
