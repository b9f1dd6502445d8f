/*
 * Checks the scenario text format, the memory areas built from a scenario, and the way back from a
 * running instrument to text. Text goes through ReadThermometerScenario into a
 * ThermometerScenario, which either is inspected directly or starts a ThermometerInstrument. For
 * the way back, SaveState and WriteThermometerScenario turn an instrument into text again, and a
 * second instrument started from that text must match the first. Times are passed in as plain
 * numbers, so no test has to wait.
 */
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kx::tools {
namespace {

// One byte per character without a terminator, the form in which the scenario holds its names and
// texts.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Takes the front part by value, so the caller's bytes stay unchanged while the copy grows.
Bytes Concat(Bytes front, const Bytes& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// Table-driven: a case with an empty error must parse and then pass its check, while any other
// must fail with exactly the given message, line number included.
TEST(ThermometerScenario, ReadsGoodScenariosAndNamesTheLineOfABadOne) {
    using Check = std::function<void(const ThermometerScenario&)>;
    const struct {
        const char* name;
        std::string text;
        std::string error; // empty: the scenario is good
        // Left empty in the bad cases. Calling an empty std::function throws, so the loop must
        // call it only for good scenarios.
        Check check;
    } cases[] = {
        {"empty: every default", "", "",
         [](const ThermometerScenario& s) {
             EXPECT_EQ(s.firmwareMajor, 1);
             EXPECT_EQ(s.firmwareMinor, 20);
             // Firmware 1.20 is where the second generation begins; the next case uses 1.19 to
             // test the other side of that limit.
             EXPECT_TRUE(s.SecondGeneration());
             EXPECT_EQ(s.linkWord, 0x1234);
             EXPECT_EQ(s.speedMask, 0x0F);
             EXPECT_EQ(s.transferSize, 1024);
             EXPECT_FALSE(s.clock);
             EXPECT_TRUE(s.entries.empty());
             // The database area takes 14 bytes even when there is no entry.
             EXPECT_EQ(BuildDatabaseArea(s).size(), 14u);
         }},
        {"identity and link",
         "# a comment\n\nfirmware 1.19\nserial 12 34 56 78\nvariant 1 0\nmodel-id 0x0107\nprotocol 3\n"
         "link-word 0xBEEF\ncapacity 4000\nbattery -5\nitem29 6\nitem2 1\nreading-count 9\nspeed-mask 0x48\n"
         "transfer-size 9\nstart-rate 57600\nspeed-fallback 500\n",
         "",
         [](const ThermometerScenario& s) {
             EXPECT_FALSE(s.SecondGeneration());
             // One byte less than the ten a reading takes from firmware 1.20 on.
             EXPECT_EQ(s.ReadingSize(), 9u);
             // Serial bytes are written as bare hex pairs, so 12 means 0x12 and not twelve.
             EXPECT_EQ(s.serial, (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));
             EXPECT_EQ(s.variantA, 1);
             EXPECT_EQ(s.variantB, 0);
             EXPECT_EQ(s.modelId, 0x0107);
             EXPECT_EQ(s.protocol, 3);
             EXPECT_EQ(s.linkWord, 0xBEEF);
             EXPECT_EQ(s.capacity, 4000u);
             EXPECT_EQ(s.battery, -5);
             // The scenario lists no reading, so this count comes from its own line and not from
             // the readings.
             EXPECT_EQ(s.readingCount, 9u);
             EXPECT_EQ(s.speedMask, 0x48);
             EXPECT_EQ(s.transferSize, 9);
             EXPECT_EQ(s.startRate, 57600u);
             EXPECT_EQ(s.speedFallbackMs, 500u);
         }},
        {"clock and settings",
         "clock 2024-02-29T23:59:59\ntext \"Say \\\"hi\\\" \\\\ \\x01\"\ntiming 1 2 3\nflags 0x1F 0x80\nscale "
         "fahrenheit\n"
         "name-limits 10 11 12 13\n",
         "",
         [](const ThermometerScenario& s) {
             // The ASSERT leaves only this lambda when it fails, which is enough to keep the next
             // line from reading an empty optional.
             ASSERT_TRUE(s.clock);
             // 29 February is accepted because 2024 is a leap year; the same day in 2023 is among
             // the bad cases.
             EXPECT_EQ(s.clock->day, 29);
             // Covers the three escapes: a quote, a backslash and a byte given in hex.
             EXPECT_EQ(s.text, Text("Say \"hi\" \\ \x01"));
             EXPECT_EQ(s.timing, (std::array<uint8_t, 3>{1, 2, 3}));
             // The scale is kept apart from the flags: Fahrenheit is set here, yet bit 7 of this
             // byte stays clear. A flags line that sets that bit is refused.
             EXPECT_EQ(s.flags, 0x1F);
             EXPECT_EQ(s.flags2, 0x80);
             EXPECT_TRUE(s.fahrenheit);
             EXPECT_EQ(s.nameLimits, (std::array<uint8_t, 4>{10, 11, 12, 13}));
         }},
        {"database and users",
         "initialised 1.0\norder manual\ntop locations\nentry \"Walk-in cooler\"\n"
         "sub \"Milk\" upper 41.0 lower -0.5 alarms 3 delay 20 action \"Throw away\" action \"Tell the chef\"\n"
         "sub \"Eggs\"\nentry \"Oven\"\nuser \"Anna\" pin 0123 password \"pw\" flags 0x100\nuser \"Ben\"\n",
         "",
         [](const ThermometerScenario& s) {
             // Major and minor share one byte, four bits each: 1.0 becomes 0x10. That is why each
             // part may only go up to 15.
             EXPECT_EQ(s.initialised, 0x10);
             EXPECT_TRUE(s.manualOrder);
             EXPECT_TRUE(s.locationsFirst);
             ASSERT_EQ(s.entries.size(), 2u);
             // A sub-entry belongs to the latest entry line above it, so Milk and Eggs both fall
             // under the first entry.
             ASSERT_EQ(s.entries[0].subs.size(), 2u);
             // Temperatures are whole tenths of a degree: 41.0 is held as 410 and -0.5 as -5. A
             // second decimal therefore has no place and is refused.
             EXPECT_EQ(s.entries[0].subs[0].upper, 410);
             EXPECT_EQ(s.entries[0].subs[0].lower, -5);
             EXPECT_EQ(s.entries[0].subs[0].actions.size(), 2u);
             EXPECT_EQ(s.entries[0].subs[1].name, Text("Eggs"));
             ASSERT_EQ(s.users.size(), 2u);
             // The PIN is kept as text, since a number would lose the leading zero.
             EXPECT_EQ(s.users[0].pin, "0123");
             EXPECT_EQ(s.users[0].flags, 0x100);
             EXPECT_TRUE(s.users[1].pin.empty());
         }},
        {"listed and generated readings",
         "entry \"A\"\nsub \"B\" upper 50 lower 40\nreading 1 1 0 45.5 2024-01-02T03:04:05 action 1\n"
         "generate-readings 40 seed 9 from 2024-06-01T00:00:00 every 60\n",
         "",
         [](const ThermometerScenario& s) {
             // The number given to generate-readings is the total: one listed reading leaves 39 to
             // generate.
             ASSERT_EQ(s.readings.size(), 40u);
             EXPECT_EQ(s.readings[0].temperature, 455);
             EXPECT_EQ(s.readings[0].action, 1);
             EXPECT_EQ(s.readings[1].time, ThermometerSeconds({2024, 6, 1, 0, 0, 0}));
             // The first generated reading has index 1 and falls on the start time, so index 39
             // lies 38 steps of 60 seconds after it.
             EXPECT_EQ(s.readings[39].time - s.readings[1].time, 38 * 60);
             for (const ThermometerReading& r : s.readings) {
                 EXPECT_EQ(r.entry, 1);
                 EXPECT_EQ(r.sub, 1);
                 // The bounds are 35.0 and 55.0, five degrees outside the sub-entry's limits of 40
                 // and 50. The listed reading of 45.5 lies within them too.
                 EXPECT_GE(r.temperature, 350);
                 EXPECT_LE(r.temperature, 550);
             }
         }},
        {"raw bytes, sizes, behaviour and faults",
         "area 1 00 01 02\narea 1 03\narea-size 1 100\nreply A1 01 02\nreply A5\nlink-check off\nupdates lenient\n"
         "reply-delay 20\nwait-item 9 900\nlink-word-step 0x0101\nfault D4 3 short 5\nfault B8 2+ silence\nfault * "
         "late\n"
         "fault D2 refuse 7\nfault A0 * hang-up-after 4\nfault A2 noise 00 FF\n",
         "",
         [](const ThermometerScenario& s) {
             // Repeated area lines add up: 00 01 02 and then 03 give four bytes.
             EXPECT_EQ(s.rawAreas.at(1), (Bytes{0, 1, 2, 3}));
             EXPECT_EQ(s.areaSizes[1], 100u);
             EXPECT_EQ(s.rawReplies.at(0xA1), (Bytes{1, 2}));
             // A reply line without bytes still makes an entry, one with an empty payload. Without
             // that entry, at() would throw.
             EXPECT_TRUE(s.rawReplies.at(0xA5).empty());
             EXPECT_FALSE(s.checkLinkWord);
             EXPECT_FALSE(s.strictUpdates);
             EXPECT_EQ(s.replyDelayMs, 20u);
             EXPECT_EQ(s.waitItems.at(9), 900u);
             EXPECT_EQ(s.linkWordStep, 0x0101);
             ASSERT_EQ(s.faults.size(), 6u);
             EXPECT_EQ(s.faults[0].command, 0xD4);
             // A plain 3 means the third occurrence alone, while 2+ in the next fault means the
             // second and those after it.
             EXPECT_EQ(s.faults[0].from, 3u);
             EXPECT_FALSE(s.faults[0].onward);
             EXPECT_EQ(s.faults[1].from, 2u);
             EXPECT_TRUE(s.faults[1].onward);
             // A star in place of the command leaves the command unset.
             EXPECT_FALSE(s.faults[2].command);
             EXPECT_EQ(s.faults[2].fault.kind, ThermometerFaultKind::LateBeyondWait);
             EXPECT_EQ(s.faults[3].fault.refusal, 7);
             EXPECT_EQ(s.faults[4].fault.bytes, 4u);
             // The description uses the same words as the scenario line.
             EXPECT_EQ(DescribeThermometerFault(s.faults[5].fault), "noise 00 FF");
         }},
        // Bad scenarios: the message names the line.
        {"unknown key", "firmware 1.20\nfirmwar 1.20\n", "line 2: unknown key 'firmwar'", {}},
        {"a key twice",
         "clock 2024-01-01T00:00:00\n\nclock 2024-01-01T00:00:00\n",
         "line 3: a second 'clock' line",
         {}},
        {"bad version", "firmware 1.x\n", "line 1: bad firmware '1.x' (MAJOR.MINOR, each 0 to 99)", {}},
        {"version part too big",
         "initialised 16.0\n",
         "line 1: bad initialised version '16.0' (MAJOR.MINOR, each 0 to 15)",
         {}},
        {"short serial", "serial 12 34 56\n", "line 1: missing serial byte", {}},
        {"bad hex byte", "serial 12 34 56 7G\n", "line 1: bad serial byte '7G' (two hex digits)", {}},
        {"number too big", "link-word 0x10000\n", "line 1: link word 0x10000 is above 65535", {}},
        {"not a number", "capacity lots\n", "line 1: bad capacity 'lots'", {}},
        {"extra value", "protocol 1 2\n", "line 1: unexpected '2'", {}},
        {"odd rate", "start-rate 14400\n", "line 1: start rate 14400 is not one of 1200 to 115200", {}},
        {"bad date",
         "clock 2023-02-29T00:00:00\n",
         "line 1: bad clock '2023-02-29T00:00:00' (YYYY-MM-DDTHH:MM:SS)",
         {}},
        {"unclosed text", "text \"abc\n", "line 1: a text without its closing quote", {}},
        {"bad escape", "text \"a\\qb\"\n", "line 1: unknown escape \\q", {}},
        {"text too long", "text \"" + std::string(65, 'x') + "\"\n", "line 1: the text is longer than 64 bytes", {}},
        {"text not quoted", "text abc\n", "line 1: missing text in double quotes", {}},
        {"scale bit in flags",
         "flags 0x80 0\n",
         "line 1: bit 7 of the first flags byte is the scale: give it with 'scale'",
         {}},
        {"bad switch", "scale kelvin\n", "line 1: scale is fahrenheit or celsius, not 'kelvin'", {}},
        {"sub before entry", "sub \"x\"\n", "line 1: a sub-entry before the first entry", {}},
        {"bad temperature",
         "entry \"a\"\nsub \"b\" upper 4.25\n",
         "line 2: bad upper limit '4.25' (degrees Fahrenheit, one decimal)",
         {}},
        {"temperature out of range",
         "entry \"a\"\nsub \"b\" lower -3276.9\n",
         "line 2: lower limit -3276.9 is out of range",
         {}},
        {"bad pin", "user \"a\" pin 12a4\n", "line 1: a PIN is one to eight digits", {}},
        {"long user name",
         "user \"" + std::string(21, 'u') + "\"\n",
         "line 1: a user name is longer than 20 bytes",
         {}},
        {"reading outside the years",
         "reading 1 0 0 1.0 1999-12-31T23:59:59\n",
         "line 1: a reading's year must lie from 2000 to 2127",
         {}},
        {"a reading without an entry among 255 entries",
         [] {
             std::string text;
             for (int entry = 0; entry < 255; ++entry) {
                 text += "entry \"e\"\n";
             }
             return text + "reading 0 0 0 1.0 2024-01-01T00:00:00\n";
         }(),
         "line 256: a reading without an entry needs fewer than 255 entries",
         {}},
        {"actions in the first generation",
         "firmware 1.19\nentry \"a\"\nsub \"b\"\nsub \"c\" action \"x\"\n",
         "line 4: corrective actions need firmware 1.20 or later",
         {}},
        {"readings beyond area 2",
         "capacity 100\ngenerate-readings 20\n",
         "line 2: the readings need 200 bytes but area 2 is 76 bytes long",
         {}},
        {"area too small for its contents",
         "user \"a\"\narea-size 3 10\n",
         "line 2: area 3 needs 28 bytes but is 10 bytes long",
         {}},
        {"area 0", "area 0 00\n", "line 1: the areas are 1, 2 and 3", {}},
        {"unknown fault", "fault A0 melt\n", "line 1: unknown fault 'melt'", {}},
        {"bad occurrence", "fault A0 0 silence\n", "line 1: bad occurrence '0' (N, N+ or *, counted from 1)", {}},
        {"refusing a reply that is no single byte",
         "fault D4 refuse\n",
         "line 1: only a command with a one-byte reply can be refused",
         {}},
        {"refusal byte 0", "fault D2 refuse 0\n", "line 1: a refusal byte is not 0 (0 accepts)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<ThermometerScenario> scenario = ReadThermometerScenario(c.text, error);
        if (c.error.empty()) {
            // A failure here ends the whole test, since the check cannot run without a scenario.
            ASSERT_TRUE(scenario) << error;
            c.check(*scenario);
        } else {
            EXPECT_FALSE(scenario);
            EXPECT_EQ(error, c.error);
        }
    }
}

// For texts that must be good. A parse error is recorded as a failure and the default scenario
// returned, because ASSERT_TRUE cannot be used in a function that returns a value.
ThermometerScenario Read(const std::string& text) {
    std::string error;
    std::optional<ThermometerScenario> scenario = ReadThermometerScenario(text, error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(ThermometerScenario{});
}

// The instrument reads an entry byte of 0 as the first entry, so a reading without an entry is stored with an
// index past every entry, and read back as one without.
TEST(ThermometerScenario, AReadingWithoutAnEntryIsStoredPastEveryEntry) {
    const ThermometerScenario scenario = Read("entry \"A\"\nentry \"B\"\nreading 0 0 1 1.0 2024-01-01T00:00:00\n"
                                              "reading 2 0 0 2.0 2024-01-01T00:00:00\n"
                                              "reading 1 0 0 3.0 2024-01-01T00:00:00\n");
    const Bytes area = BuildReadingsArea(scenario);
    // Three readings of ten bytes each, with the entry number in the first byte of each.
    ASSERT_EQ(area.size(), 30u);
    EXPECT_EQ(std::vector<int>({area[0], area[10], area[20]}), std::vector<int>({0xFF, 2, 1}));
    for (size_t index = 0; index < 3; ++index) {
        const ThermometerReading reading = ReadReading(std::span<const uint8_t>(area).subspan(10 * index, 10), true);
        EXPECT_EQ(reading.entry, scenario.readings[index].entry) << index;
    }
    // Shows that the loop above compared the first reading with 0, and that 0xFF exists only in
    // the stored bytes.
    EXPECT_EQ(scenario.readings[0].entry, 0);
}

// Starts an instrument, sends it the case's requests, saves it and carries the state through text
// into a second instrument. The two must then agree in memory, settings, clock, identity and
// replies.
TEST(ThermometerScenario, SavedStateStartsASimulatorInTheSamePlace) {
    constexpr uint64_t kStart = 5000;
    // The clock starts thirty seconds before a new year. The 30 generated readings take 300 bytes
    // of area 2, an offset that one of the cases below relies on.
    const std::string base =
        "firmware 1.20\nlink-word 0x2345\ncapacity 3000\nspeed-mask 0x48\nclock 2024-12-31T23:59:30\n"
        "text \"Deli \\\"2\\\"\"\nscale fahrenheit\nname-limits 9 8 7 6\ntop locations\nentry \"Cooler\"\n"
        "sub \"Milk\" upper 41.0 lower 33.5 alarms 2 delay 5 action \"Throw away\"\nsub \"Ham\"\nentry \"Oven\"\n"
        "user \"Anna\" pin 1234 password \"pw\" flags 0x100\nuser \"Ben\" pin 5\n"
        "generate-readings 30 seed 4\nreply B1 01 02\nfault D4 3 silence\nupdates lenient\n";
    // The link word must stay equal to the one in the base text. The first-generation case has a
    // different word, but it sends no requests.
    const auto frame = [](uint8_t code, const Bytes& payload) { return BuildThermometerFrame(0x2345, code, payload); };
    const struct {
        const char* name;
        std::string text;
        // A D2 payload names the area first, holds a little-endian offset from its third byte and
        // a length from its seventh, then the data. So 2C 01 is offset 300, the first byte behind
        // the readings, while offset 0 hits the entry byte of the first reading.
        std::vector<Bytes> requests; // sent before the state is saved
        // The areas expected as raw bytes in the saved text, in ascending order, because their
        // contents no longer fit the ordinary lines. The overwritten reading needs none: entry
        // number 9 can still be written in a reading line.
        std::vector<uint8_t> rawAreas;
    } cases[] = {
        {"as built", base, {}, {}},
        {"first generation",
         "firmware 1.0\nentry \"A\"\nsub \"B\" upper 1.5\nreading 1 1 0 2.0 2024-05-06T07:08:09\n",
         {},
         {}},
        {"readings cleared and new settings",
         base,
         {frame(0xD0, {2}), frame(0xD6, {2}), frame(0xA4, Concat({0x0D, 0x80, 9, 8, 7, 0, 2}, Text("ab")))},
         {}},
        {"a database spoilt by a write",
         base,
         {frame(0xD2, {1, 0, 20, 0, 0, 0, 2, 0, 0xEE, 0xEE})},
         // Without the database's user table the passwords cannot be read back either.
         {1, 3}},
        {"a password area spoilt by a write", base, {frame(0xD2, {3, 0, 0, 0, 0, 0, 1, 0, 0x01})}, {3}},
        {"a reading written over", base, {frame(0xD2, {2, 0, 0, 0, 0, 0, 1, 0, 0x09})}, {}},
        {"readings memory written behind the readings", base, {frame(0xD2, {2, 0, 0x2C, 0x01, 0, 0, 1, 0, 0x09})}, {2}},
        {"settings of an odd shape", base, {frame(0xA4, {0x0D, 0x80, 9, 8, 7, 0, 0})}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerInstrument first(Read(c.text), kStart);
        for (const Bytes& request : c.requests) {
            ASSERT_FALSE(first.Handle(request, kStart + 1000).body.empty());
        }
        // The state is saved at a later time than the start, so the clock that goes into the text
        // has to have moved on.
        const ThermometerScenario saved = first.SaveState(kStart + 40'000);
        const std::string text = WriteThermometerScenario(saved);
        const ThermometerScenario read = Read(text);
        // Reading the text and writing it again must change nothing, which covers every field that
        // the writer puts out.
        EXPECT_EQ(WriteThermometerScenario(read), text);
        std::vector<uint8_t> raw;
        for (const auto& [area, bytes] : read.rawAreas) {
            raw.push_back(area);
        }
        EXPECT_EQ(raw, c.rawAreas);

        // Starts at the very time the first was saved, so that both clocks can be compared at
        // equal times from here on.
        ThermometerInstrument second(read, kStart + 40'000);
        // Holds for areas rebuilt from ordinary lines as well as for those carried as raw bytes.
        for (uint8_t area = 1; area <= 3; ++area) {
            EXPECT_EQ(second.Area(area), first.Area(area)) << "area " << int(area);
        }
        EXPECT_EQ(second.ReadingCount(), first.ReadingCount());
        EXPECT_EQ(second.Settings(), first.Settings());
        EXPECT_EQ(second.ClockSeconds(kStart + 40'000), first.ClockSeconds(kStart + 40'000));
        EXPECT_EQ(second.IdentityPayload(), first.IdentityPayload());
        // Each instrument is addressed with its own link word, and both are asked at the same
        // later time, so a difference in the replies comes from their state.
        for (uint8_t code : {0xB0, 0xB8, 0xC2}) {
            EXPECT_EQ(second.Handle(BuildThermometerFrame(second.LinkWord(), code, {}), kStart + 50'000).body,
                      first.Handle(BuildThermometerFrame(first.LinkWord(), code, {}), kStart + 50'000).body)
                << std::hex << int(code);
        }
        EXPECT_EQ(read.faults.size(), saved.faults.size());
        EXPECT_EQ(read.strictUpdates, saved.strictUpdates);
    }
}

} // namespace
} // namespace kx::tools
