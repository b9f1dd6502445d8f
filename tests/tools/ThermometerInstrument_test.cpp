/*
 * Drives the simulated instrument directly, with no serial line and no real time: each request is
 * built as a frame and passed to Handle together with a made-up time in milliseconds. The answers
 * and the instrument's own accessors then show what was stored. An update follows a fixed course
 * that most write tests walk in part: open areas with D0, set their sizes with C0, write memory
 * with D2, close with D6. Scenarios go in at the start and come back out through SaveState, so the
 * tests also cover what survives a save.
 */
#include "platform/ByteOrder.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerMemory.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace kx::tools {
namespace {

constexpr uint16_t kLink = 0x4321;
// The instrument is started at this time in milliseconds, and its clock runs on from there. Times
// passed to it later are this value plus an offset.
constexpr uint64_t kStart = 1'000'000;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// The base that each test copies and changes. The capacity of 4000 bytes is shared by the three
// memory areas, and the size checks below count on it. Speed mask 0x48 offers the codes 0x40 and
// 0x08. The single reading lets a test see whether the readings were cleared.
ThermometerScenario Scenario() {
    ThermometerScenario scenario;
    scenario.linkWord = kLink;
    scenario.capacity = 4000;
    scenario.speedMask = 0x48;
    scenario.clock = ThermometerDate{2024, 3, 5, 10, 7, 9};
    scenario.entries = {{Text("Soup"), {{Text("Pot"), 1650, 1400, 0, 0, {}}}}};
    scenario.users = {{Text("Anna"), "12", Text("pw"), 0x100}};
    scenario.readings = {{1, 1, 1, 1500, ThermometerSeconds({2024, 3, 5, 9, 0, 0}), 0}};
    return scenario;
}

// Builds the payload of a memory write: area, a zero byte, the address in four bytes and the count
// in two, both low byte first, then the data. Memory(1, 2, {0xAA, 0xBB}) gives 01 00 02 00 00 00
// 02 00 AA BB. The count is taken from the data, so a test that needs a wrong count has to append
// bytes afterwards.
Bytes Memory(uint8_t area, uint32_t address, const Bytes& data) {
    Bytes bytes(8, 0);
    bytes[0] = area;
    platform::StoreLE32(&bytes[2], address);
    platform::StoreLE16(&bytes[6], static_cast<uint16_t>(data.size()));
    return Concat(bytes, data);
}

// Builds the area size list, six bytes an entry: area, a zero byte and the size in four bytes, low
// byte first. Area 1 with 100 bytes becomes 01 00 64 00 00 00. The order of the entries is kept,
// as the read-back is compared with it.
Bytes Sizes(std::initializer_list<std::pair<uint8_t, uint32_t>> entries) {
    Bytes bytes;
    for (const auto& [id, size] : entries) {
        Bytes entry(6, 0);
        entry[0] = id;
        platform::StoreLE32(&entry[2], size);
        bytes = Concat(bytes, entry);
    }
    return bytes;
}

struct Request {
    uint8_t code;
    Bytes payload;
    uint64_t atMs = 0; // after the start
};

// Sends the requests in turn and gives back the last answer.
ThermometerAnswer Exchange(ThermometerInstrument& instrument, const std::vector<Request>& requests) {
    // Stays empty when there are no requests. Otherwise each answer replaces the one before, so a
    // refusal in the middle of a sequence goes unseen here.
    ThermometerAnswer answer;
    for (const Request& request : requests) {
        answer = instrument.Handle(BuildThermometerFrame(kLink, request.code, request.payload), kStart + request.atMs);
    }
    return answer;
}

// Drops the reply code and the two length bytes in front of the payload. A body too short to hold
// them gives an empty payload, where begin() + 3 would run past the end.
Bytes Payload(const ThermometerAnswer& answer) {
    return answer.body.size() < 3 ? Bytes{} : Bytes(answer.body.begin() + 3, answer.body.end());
}

// Each case starts a new instrument, sends its requests and checks the status byte of the last
// answer, 0 for done and anything else for refused. The check then looks into the instrument,
// since a refused write must also leave the old contents alone.
TEST(ThermometerInstrument, WritesAreStoredOrRefused) {
    using Check = std::function<void(ThermometerInstrument&)>;
    // The seventh byte is the length of the text behind it, 4 for "Deli", so the whole is 11
    // bytes. One byte more makes the length wrong, and a text of 65 bytes is refused even though
    // its length byte agrees.
    const Bytes settings = Concat({0x8C, 0x80, 1, 2, 3, 0, 4}, Text("Deli"));
    // The image the instrument makes of area 1 from the same scenario. It serves as the picture of
    // an untouched area after a refused write.
    const Bytes database = BuildDatabaseArea(Scenario());
    const uint32_t size1 = static_cast<uint32_t>(database.size());
    // The numbers sit close to the limits. Sizes of 100, 3000 and 28 add up to 3128 and fit into
    // 4000, while 100, 3900 and 28 make 4028 and do not. A readings area of 5 bytes cannot hold
    // one reading of 10. Two bytes written at size1 - 1 end one past the area. An area has to be
    // opened with D0 before its size or memory is changed, unless strictUpdates is off.
    const struct {
        const char* name;
        std::function<void(ThermometerScenario&)> setup;
        std::vector<Request> requests;
        uint8_t reply;
        Check check;
    } cases[] = {
        {"settings stored",
         {},
         {{0xA4, settings}},
         0,
         [&](ThermometerInstrument& t) {
             EXPECT_EQ(t.Settings(), settings);
             EXPECT_EQ(Payload(Exchange(t, {{0xA2, {}}})), settings);
         }},
        {"settings of a wrong length",
         {},
         {{0xA4, Concat(settings, {0})}},
         1,
         [](ThermometerInstrument& t) { EXPECT_EQ(t.Settings().size(), 7u); }},
        {"settings text too long", {}, {{0xA4, Concat({0, 0, 1, 2, 3, 0, 65}, Bytes(65, 'x'))}}, 1, {}},
        {"clock set and running on",
         {},
         {{0xB6, {0x58, 0x59, 0x23, 0, 0x31, 0x12, 3, 0x20, 0x20, 0, 0, 0}, 0}},
         0,
         [](ThermometerInstrument& t) {
             // 2023-12-31 23:59:58 runs on over the year's end.
             EXPECT_EQ(t.ClockSeconds(kStart + 2500), ThermometerSeconds({2024, 1, 1, 0, 0, 0}));
             // The clock is sent as two-digit BCD bytes. The seventh byte counts the years since a
             // year divisible by four, and the next two hold that year: 3 with 20 20 was 2023, and
             // 0 with 24 20 is 2024. Three seconds after 23:59:58 it is one second past midnight.
             EXPECT_EQ(Payload(Exchange(t, {{0xB4, {}, 3000}})),
                       (Bytes{0x01, 0x00, 0x00, 0, 0x01, 0x01, 0, 0x24, 0x20, 0, 0, 0}));
         }},
        {"clock with a digit that is no BCD",
         {},
         {{0xB6, {0x5A, 0, 0, 0, 1, 1, 0, 0x24, 0x20, 0, 0, 0}}},
         1,
         [](ThermometerInstrument& t) {
             EXPECT_EQ(t.ClockSeconds(kStart), ThermometerSeconds({2024, 3, 5, 10, 7, 9}));
         }},
        {"clock on 30 February", {}, {{0xB6, {0, 0, 0, 0, 0x30, 0x02, 0, 0x24, 0x20, 0, 0, 0}}}, 1, {}},
        {"area sizes within the capacity",
         {},
         {{0xD0, {1, 3, 2}}, {0xC0, Sizes({{1, 100}, {2, 3000}, {3, 28}})}},
         0,
         [](ThermometerInstrument& t) {
             EXPECT_EQ(t.AreaSize(1), 100u);
             EXPECT_EQ(t.AreaSize(2), 3000u);
             EXPECT_EQ(Payload(Exchange(t, {{0xC2, {}}})), Sizes({{1, 100}, {2, 3000}, {3, 28}}));
             // Space in a newly sized area reads as erased, 0xFF.
             EXPECT_EQ(t.Area(1).back(), 0xFF);
         }},
        {"area sizes beyond the capacity",
         {},
         {{0xD0, {1, 3, 2}}, {0xC0, Sizes({{1, 100}, {2, 3900}, {3, 28}})}},
         1,
         [&](ThermometerInstrument& t) { EXPECT_EQ(t.AreaSize(1), size1); }},
        {"area sizes of areas not opened", {}, {{0xD0, {2}}, {0xC0, Sizes({{1, 100}})}}, 1, {}},
        {"area sizes of areas not opened, lenient",
         [](ThermometerScenario& s) { s.strictUpdates = false; },
         {{0xC0, Sizes({{1, 60}})}},
         0,
         [](ThermometerInstrument& t) { EXPECT_EQ(t.AreaSize(1), 60u); }},
        {"area size of area 4", {}, {{0xD0, {1, 2, 3}}, {0xC0, Sizes({{4, 10}})}}, 1, {}},
        {"area sizes cut short", {}, {{0xD0, {1, 2, 3}}, {0xC0, {1, 0, 10, 0, 0}}}, 1, {}},
        {"a smaller readings area keeps what fits",
         {},
         {{0xD0, {2}}, {0xC0, Sizes({{2, 5}})}},
         0,
         [](ThermometerInstrument& t) { EXPECT_EQ(t.ReadingCount(), 0u); }},
        {"memory written into an opened area",
         {},
         {{0xD0, {1}}, {0xD2, Memory(1, 2, {0xAA, 0xBB})}},
         0,
         [&](ThermometerInstrument& t) {
             EXPECT_EQ(t.Area(1)[2], 0xAA);
             EXPECT_EQ(t.Area(1)[3], 0xBB);
             // Writing does not close the area. That takes a D6 of its own.
             EXPECT_EQ(t.OpenAreas(), (std::set<uint8_t>{1}));
         }},
        {"memory written into an area not opened",
         {},
         {{0xD2, Memory(1, 2, {0xAA})}},
         1,
         [&](ThermometerInstrument& t) { EXPECT_EQ(t.Area(1), database); }},
        {"memory written into an area not opened, lenient",
         [](ThermometerScenario& s) { s.strictUpdates = false; },
         {{0xD2, Memory(1, 2, {0xAA})}},
         0,
         [](ThermometerInstrument& t) { EXPECT_EQ(t.Area(1)[2], 0xAA); }},
        {"memory written past the area's end", {}, {{0xD0, {1}}, {0xD2, Memory(1, size1 - 1, {1, 2})}}, 1, {}},
        {"memory write whose count disagrees", {}, {{0xD0, {1}}, {0xD2, Concat(Memory(1, 0, {1}), {2})}}, 1, {}},
        {"memory written by the other write command",
         {},
         {{0xD0, {3}}, {0xE4, Memory(3, 0, {0x55})}},
         0,
         [](ThermometerInstrument& t) { EXPECT_EQ(t.Area(3)[0], 0x55); }},
        {"closing the readings area clears them",
         {},
         {{0xD0, {2}}, {0xD6, {2}}},
         0,
         [](ThermometerInstrument& t) {
             EXPECT_EQ(t.ReadingCount(), 0u);
             // Offset 16 of the identity payload holds the number of readings. The temporary
             // payload lives until the end of the whole expression, so the pointer into it is
             // still good when it is read.
             EXPECT_EQ(platform::LoadLE32(&Payload(Exchange(t, {{0xA0, {}}}))[16]), 0u);
             EXPECT_EQ(t.Area(2)[0], 0xFF);
             EXPECT_TRUE(t.OpenAreas().empty());
         }},
        {"closing an area not opened",
         {},
         {{0xD6, {2}}},
         1,
         [](ThermometerInstrument& t) { EXPECT_EQ(t.ReadingCount(), 1u); }},
        {"opening nothing", {}, {{0xD0, {}}}, 1, {}},
        {"a rate the mask offers", {}, {{0xBA, {0x40, 0, 1, 0}}}, 0, {}},
        {"a rate the mask does not offer", {}, {{0xBA, {0x80, 0, 1, 0}}}, 1, {}},
        {"no speed code", {}, {{0xBA, {0x00, 0, 1, 0}}}, 1, {}},
        {"9600 always", [](ThermometerScenario& s) { s.speedMask = 0x40; }, {{0xBA, {0x08, 0, 1, 0}}}, 0, {}},
        {"unused commands take twelve bytes", {}, {{0xA8, Bytes(12, 1)}, {0xBC, Bytes(12, 2)}}, 0, {}},
        {"refused by a fault, nothing written",
         [](ThermometerScenario& s) {
             // Hits the second D2 alone and answers it with status 7. The first write must get
             // through, which shows that occurrences are counted and that a refusal by a fault
             // comes before anything is stored.
             s.faults.push_back({0xD2, 2, false, {ThermometerFaultKind::Refuse, {}, 7, 0}});
         },
         {{0xD0, {1}}, {0xD2, Memory(1, 0, {0x11})}, {0xD2, Memory(1, 1, {0x22})}},
         7,
         [](ThermometerInstrument& t) {
             EXPECT_EQ(t.Area(1)[0], 0x11);
             EXPECT_NE(t.Area(1)[1], 0x22);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerScenario scenario = Scenario();
        // The scenario has to be changed before the instrument is built from it. Cases without a
        // setup run with the base as it is.
        if (c.setup) {
            c.setup(scenario);
        }
        ThermometerInstrument instrument(scenario, kStart);
        const ThermometerAnswer answer = Exchange(instrument, c.requests);
        // Code, two length bytes and one status byte. The size is asserted because the next lines
        // index into the body.
        ASSERT_EQ(answer.body.size(), 4u);
        EXPECT_EQ(answer.body[0], c.requests.back().code + 1);
        EXPECT_EQ(answer.body[3], c.reply) << answer.log.fault;
        // A new rate is handed back for an accepted BA alone, so a refused switch leaves the line
        // as it was.
        EXPECT_EQ(answer.switchRate.has_value(), c.requests.back().code == 0xBA && c.reply == 0);
        if (c.check) {
            c.check(instrument);
        }
    }
}

TEST(ThermometerInstrument, ClockReadsAsTheInstrumentKeepsIt) {
    // The seventh byte is the year modulo four, and the year bytes hold the year less that
    // remainder, so 2025 is kept as 1 after 2024. The year 2100 has remainder 0 and is kept as
    // itself, although the calendar gives it no 29 February.
    const struct {
        const char* name;
        ThermometerDate date;
        Bytes expected;
    } cases[] = {
        {"a leap year", {2024, 3, 5, 10, 7, 9}, {0x09, 0x07, 0x10, 0, 0x05, 0x03, 0, 0x24, 0x20, 0, 0, 0}},
        {"a year after a leap year",
         {2025, 12, 31, 23, 59, 59},
         {0x59, 0x59, 0x23, 0, 0x31, 0x12, 1, 0x24, 0x20, 0, 0, 0}},
        {"a century", {2100, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0x01, 0x01, 0, 0x00, 0x21, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerScenario scenario = Scenario();
        scenario.clock = c.date;
        ThermometerInstrument instrument(scenario, kStart);
        // 999 milliseconds are less than a whole second, so the time must still read as it was
        // set.
        EXPECT_EQ(instrument.ClockPayload(kStart + 999), c.expected);
    }
}

TEST(ThermometerInstrument, AnUploadReplacesTheDatabaseAndTheStateSavesIt) {
    ThermometerScenario scenario = Scenario();
    scenario.readings.clear();
    ThermometerInstrument instrument(scenario, kStart);

    ThermometerScenario uploaded = scenario;
    // Differs from the running scenario in order, entries and users, so that a database left over
    // from the start cannot pass for the uploaded one.
    uploaded.locationsFirst = true;
    uploaded.entries = {{Text("Cooler"), {{Text("Milk"), 410, 330, 3, 5, {Text("Throw away")}}}},
                        {Text("Oven"), {{Text("Bread"), 4000, 3500, 0, 0, {}}, {Text("Pie"), 3700, 3500, 1, 2, {}}}}};
    uploaded.users.push_back({Text("Ben"), "9876", Text("pass"), 0});
    const Bytes database = BuildDatabaseArea(uploaded);
    const Bytes passwords = BuildPasswordArea(uploaded);
    // The readings get what the other two areas leave, so the three sizes add up to exactly the
    // capacity, the largest sum allowed.
    const uint32_t readingsSize = scenario.capacity - static_cast<uint32_t>(database.size() + passwords.size());

    // All three areas are opened before the sizes are sent, since the list names all three. The
    // readings area is closed at once, as nothing is written to it. Each other area is closed
    // after its last chunk.
    std::vector<Request> upload = {
        {0xD0, {1, 3, 2}},
        {0xC0, Sizes({{1, static_cast<uint32_t>(database.size())},
                      {2, readingsSize},
                      {3, static_cast<uint32_t>(passwords.size())}})},
        {0xD6, {2}},
    };
    // Written in chunks of 16 bytes, as a small transfer size would cut them.
    for (const auto& [area, image] : {std::pair<uint8_t, const Bytes&>{3, passwords}, {1, database}}) {
        // The last chunk holds the rest: an image of 40 bytes is cut into 16, 16 and 8, at
        // addresses 0, 16 and 32.
        for (size_t at = 0; at < image.size(); at += 16) {
            const Bytes chunk(image.begin() + static_cast<ptrdiff_t>(at),
                              image.begin() + static_cast<ptrdiff_t>(std::min(at + 16, image.size())));
            upload.push_back({0xD2, Memory(area, static_cast<uint32_t>(at), chunk)});
        }
        upload.push_back({0xD6, {area}});
    }
    // Sent one by one, because Exchange reports the last answer alone and a refused chunk would
    // otherwise go by unseen.
    for (const Request& request : upload) {
        SCOPED_TRACE(request.code);
        const ThermometerAnswer answer = Exchange(instrument, {request});
        ASSERT_EQ(Payload(answer), Bytes{0}) << answer.log.fault;
    }
    EXPECT_EQ(instrument.Area(1), database);
    EXPECT_EQ(instrument.Area(3), passwords);
    EXPECT_TRUE(instrument.OpenAreas().empty());

    const ThermometerScenario saved = instrument.SaveState(kStart + 60'000);
    // No raw areas means that the uploaded images could be read back into entries and users. The
    // checks below compare fields that the starting scenario did not have.
    EXPECT_TRUE(saved.rawAreas.empty());
    EXPECT_TRUE(saved.locationsFirst);
    ASSERT_EQ(saved.entries.size(), 2u);
    EXPECT_EQ(saved.entries[1].subs[1].name, Text("Pie"));
    ASSERT_EQ(saved.users.size(), 2u);
    EXPECT_EQ(saved.users[1].password, Text("pass"));
    EXPECT_EQ(saved.users[1].pin, "9876");
    // Saved one minute after the start, the clock has moved from 10:07:09 to 10:08:09.
    EXPECT_EQ(saved.clock->minute, 8);
}

// An instrument that becomes another one while a database goes onto it: its serial changes when an update
// that lists the database area closes, once, and not for the close of another area. The change still to come
// and the serial taken are kept by the scenario text and by the saved state.
TEST(ThermometerInstrument, TheSerialChangesWhenAnUpdateOfTheDatabaseCloses) {
    // Bytes 2 to 5 of the identity payload are the serial. A payload too short for them gives
    // empty bytes, which match no expected serial.
    const auto serialOf = [](ThermometerInstrument& instrument) {
        const Bytes identity = Payload(Exchange(instrument, {{0xA0, {}}}));
        return identity.size() < 6 ? Bytes{} : Bytes(identity.begin() + 2, identity.begin() + 6);
    };
    std::string error;
    const auto read =
        ReadThermometerScenario(WriteThermometerScenario(Scenario()) + "serial-after-update 01 02 03 04\n", error);
    ASSERT_TRUE(read) << error;
    ASSERT_TRUE(read->serialAfterUpdate);
    EXPECT_EQ(*read->serialAfterUpdate, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // Written and read once more, to show that the writer puts the pending serial into the text as
    // well.
    const auto again = ReadThermometerScenario(WriteThermometerScenario(*read), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->serialAfterUpdate, read->serialAfterUpdate);

    ThermometerInstrument instrument(*read, kStart);
    EXPECT_EQ(serialOf(instrument), (Bytes{0x78, 0x56, 0x34, 0x12}));
    // Area 1 stays open here. Closing area 2 of the same update must not bring the new serial.
    EXPECT_EQ(Payload(Exchange(instrument, {{0xD0, {2, 1}}, {0xD6, {2}}})), Bytes{0});
    EXPECT_EQ(serialOf(instrument), (Bytes{0x78, 0x56, 0x34, 0x12}));
    const ThermometerScenario pending = instrument.SaveState(kStart);
    EXPECT_TRUE(pending.serialAfterUpdate);

    EXPECT_EQ(Payload(Exchange(instrument, {{0xD6, {1}}})), Bytes{0});
    EXPECT_EQ(serialOf(instrument), (Bytes{1, 2, 3, 4}));
    // A second update of the database finds no change waiting and keeps the serial.
    EXPECT_EQ(Payload(Exchange(instrument, {{0xD0, {1}}, {0xD6, {1}}})), Bytes{0});
    EXPECT_EQ(serialOf(instrument), (Bytes{1, 2, 3, 4}));
    const ThermometerScenario saved = instrument.SaveState(kStart);
    EXPECT_EQ(saved.serial, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(saved.serialAfterUpdate);

    // Three bytes are too few for a serial, and the line may stand in a scenario just once.
    EXPECT_FALSE(ReadThermometerScenario("serial-after-update 01 02 03\n", error));
    EXPECT_FALSE(ReadThermometerScenario("serial-after-update 01 02 03 04\nserial-after-update 01 02 03 04\n", error));
}

} // namespace
} // namespace kx::tools
