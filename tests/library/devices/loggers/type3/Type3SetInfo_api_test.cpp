// Writing a type-3 logger's configuration through the loaded library (flag 1: written now), kx-logger3 at the
// far end: the records of an information read, changed, handed back to Kestralogix_SetInfo. The library sends
// the set-clock command, writes only the header bytes that differ (at most 9 a write, never across a 16-byte
// page nor past the header) and ends with the end command F0 08 01 00 FF. What the logger then holds is its
// saved state, read back by the simulator's own scenario reader and memory builder, and what the library reads
// back. The password calls go the same way: the digits packed two a byte, a text the logger cannot keep
// refused before anything is written.
#include "tests/library/devices/loggers/type3/Logger3ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kx::test::logger3api;

// A layout-1 logger whose header a write of the records as read leaves as it is: its time zone the test's
// (UTC), its last reading's time (item 18) first + (limit - 1) intervals, as a write computes it, its alarm
// limits (items 26 and 27, tenths of degrees F) inside its sensor's range (59.9 to 125 degrees C) and a span
// (item 35) of 1.8 degrees F.
const std::string kLayout1 =
    "firmware 1.1\nserial \"M21A05678\"\ndescription \"Cold room\"\nsensor 2\ninterval 1\nlimit 100\n"
    "item 26 2000\nitem 27 1500\nitem 35 18\n"
    "year-offset 30\nfirst 2024-01-15T12:00:00\nlast 2024-01-15T13:39:00\ntime-zone 0 standard\n"
    "clock 2024-01-15T13:00:00\ngenerate 60 3\n";
// A layout-0 logger never set up by a program that moves its serial number (item 39 is 0).
const std::string kLayout0 =
    "firmware 1.0\nserial \"V07C31234\"\ndescription \"Dairy chiller 4\"\nsensor 2\ninterval 10\nlimit 100\n"
    "item 26 2000\nitem 27 1500\nitem 35 18\n"
    "year-offset 30\nfirst 2024-01-15T12:00:00\nclock 2024-01-15T13:00:00\ngenerate 20 3\n";

class Type3SetInfo : public Logger3ThroughTheLibrary {
protected:
    Type3SetInfo() : Logger3ThroughTheLibrary(122) {}
};

// One change of the records read: the writes it makes (address, length; null: not checked), what the logger's
// memory then holds (by the simulator's own reading) and what a new information read gives back.
struct Change {
    const char* name;
    const std::string* scenario;
    const char* zone;
    std::function<void(Logger3InfoRecords&)> change;
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> writes;
    std::function<void(const sim::Logger3Memory&, const std::optional<sim::Logger3Scenario>&)> held;
    std::function<void(Logger3InfoRecords&)> readBack;
};

TEST_F(Type3SetInfo, TheLoggerHoldsWhatWasWritten) {
    using R = Logger3InfoRecords;
    using M = sim::Logger3Memory;
    using S = std::optional<sim::Logger3Scenario>;
    const auto interval = [](uint32_t seconds) {
        return [seconds](R& r) { kx::platform::StoreLE32(r.memory.data() + at::kInterval, seconds); };
    };
    const auto limit = [](uint32_t readings) {
        return [readings](R& r) { kx::platform::StoreLE32(r.memory.data() + at::kLimit, readings); };
    };
    const When start{2024, 1, 20, 8, 30, 0};
    const Change changes[] = {
        // Nothing changed: the set-clock command and the end command, no memory write.
        {"nothing changed", &kLayout1, "UTC", [](R&) {}, std::vector<std::pair<uint32_t, uint32_t>>{},
         [](const M& m, const S&) {
             EXPECT_EQ(m.SerialNumber(), "M21A05678");
             EXPECT_EQ(m.Description(), "Cold room");
         },
         nullptr},
        // The description's last letter: layout 1 keeps the text reversed from byte 0, so the letter lies at
        // byte 0: one byte, one write.
        {"one byte of the description", &kLayout1, "UTC",
         [](R& r) { std::memcpy(r.information.data() + at::kDescription, "Cold rook", 9); },
         std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}},
         [](const M& m, const S&) { EXPECT_EQ(m.Description(), "Cold rook"); },
         [](R& r) { EXPECT_EQ(Text(r.information.data() + at::kDescription), "Cold rook"); }},
        {"30 s is one minute", &kLayout1, "UTC", interval(30), std::nullopt,
         [](const M& m, const S&) { EXPECT_EQ(m.ItemValue(22), 1u); },
         [](R& r) { EXPECT_EQ(LoadLE32(r.memory.data() + at::kInterval), 60u); }},
        {"20000 s is 255 minutes", &kLayout1, "UTC", interval(20000), std::nullopt,
         [](const M& m, const S&) { EXPECT_EQ(m.ItemValue(22), 255u); },
         [](R& r) { EXPECT_EQ(LoadLE32(r.memory.data() + at::kInterval), 255u * 60); }},
        {"a limit of 0 is 1", &kLayout1, "UTC", limit(0), std::nullopt,
         [](const M& m, const S&) { EXPECT_EQ(m.ItemValue(24), 1u); },
         [](R& r) { EXPECT_EQ(LoadLE32(r.memory.data() + at::kLimit), 1u); }},
        {"half the memory of layout 1", &kLayout1, "UTC",
         [](R& r) {
             kx::platform::StoreLE16(r.memory.data() + at::kStartFlags,
                                     LoadLE16(r.memory.data() + at::kStartFlags) | kByPercentage);
             const double half = 50.0;
             std::memcpy(r.memory.data() + at::kPercentage, &half, sizeof half);
         },
         std::nullopt, [](const M& m, const S&) { EXPECT_EQ(m.ItemValue(24), 994u); },
         [](R& r) { EXPECT_EQ(LoadLE32(r.memory.data() + at::kLimit), 994u); }},
        // A start at a time (state 8): the start asked (status id 2), its minute count the logger's start.
        {"start at a time", &kLayout1, "UTC",
         [start](R& r) {
             kx::platform::StoreLE16(r.memory.data() + at::kStateWord, 8);
             kx::platform::StoreLE16(r.memory.data() + at::kStartFlags, kStartGiven);
             PutTime(r.memory.data() + at::kStartTime, start);
         },
         std::nullopt,
         [start](const M& m, const S& saved) {
             EXPECT_TRUE(m.StatusBit(2)) << "a start asked for";
             ASSERT_TRUE(saved->start);
             EXPECT_EQ(saved->start->year, start.year);
             EXPECT_EQ(saved->start->month, start.month);
             EXPECT_EQ(saved->start->day, start.day);
             EXPECT_EQ(saved->start->hour, start.hour);
             EXPECT_EQ(saved->start->minute, start.minute);
         },
         [start](R& r) {
             EXPECT_EQ(LoadLE16(r.memory.data() + at::kStateWord), 8u);
             EXPECT_EQ(TimeAt(r.memory.data() + at::kStartTime), start);
         }},
        // A start after a delay (state 16) of a day and two hours: from the logger's own clock (the write keeps
        // it running as the logger's status reply gave it).
        {"start after a delay", &kLayout1, "UTC",
         [](R& r) {
             kx::platform::StoreLE16(r.memory.data() + at::kStateWord, 16);
             kx::platform::StoreLE16(r.memory.data() + at::kStartFlags, kStartGiven);
             PutTime(r.memory.data() + at::kStartTime, {0, 0, 1, 2, 0, 0});
         },
         std::nullopt, [](const M& m, const S&) { EXPECT_TRUE(m.StatusBit(2)) << "a start asked for"; },
         [](R& r) {
             const int64_t delay =
                 Seconds(TimeAt(r.memory.data() + at::kStartTime)) - Seconds(When{2024, 1, 15, 13, 0, 0});
             EXPECT_LE(std::llabs(delay - 26 * 3600), 180) << TimeAt(r.memory.data() + at::kStartTime);
         }},
        // A layout-0 logger moves its serial number to 44-47 and its description's tail to 0-3: the serial
        // number's new place first, the layout code (item 39, byte 23) next, bytes 0 to 3 last.
        {"layout 0 migrated", &kLayout0, "UTC", [](R&) {}, std::nullopt,
         [](const M& m, const S&) {
             EXPECT_EQ(m.Initialised(), 1u);
             EXPECT_EQ(m.SerialNumber(), "V07C31234");
             EXPECT_EQ(m.Description(), "Dairy chiller 4");
         },
         [](R& r) {
             EXPECT_EQ(Text(r.information.data() + at::kSerial), "V07C31234");
             EXPECT_EQ(Text(r.information.data() + at::kDescription), "Dairy chiller 4");
         }},
        // The computer's time zone, UTC+5:30: 11 half hours east, kept as -11.
        {"the time zone of Kolkata", &kLayout1, "Asia/Kolkata", [](R&) {}, std::nullopt,
         [](const M& m, const S&) { EXPECT_EQ(m.ZoneHalfHours(), -11); }, nullptr},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        ZoneGuard zone(c.zone);
        ASSERT_NO_FATAL_FAILURE(Connect(*c.scenario));
        R r(1);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        const size_t before = Log().size();
        c.change(r);
        ASSERT_EQ(WriteInfo(r), 1) << Why();

        // The set-clock command first, the end command last, the header writes between them: none past the
        // header, across a page or longer than 9 bytes.
        std::vector<uint8_t> commands;
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        const std::vector<Heard> log = Log();
        const uint32_t header = c.scenario == &kLayout0 ? 48 : 52;
        for (size_t i = before; i < log.size(); ++i) {
            EXPECT_EQ(log[i].fault, "none") << log[i].line;
            if (log[i].command == kStatus || log[i].command == kRead) {
                continue; // the reads that check the logger is still there
            }
            commands.push_back(log[i].command);
            if (log[i].command == kWrite) {
                const uint32_t address = log[i].Word("address").value_or(9999);
                const uint32_t length = log[i].Word("length").value_or(0);
                writes.emplace_back(address, length);
                EXPECT_LE(address + length, header) << log[i].line;
                EXPECT_EQ(address / 16, (address + length - 1) / 16) << log[i].line;
                EXPECT_LE(length, 9u) << log[i].line;
            }
            if (log[i].command == kEnd) {
                EXPECT_EQ(log[i].parameters, (Bytes{0x08, 0x01, 0x00, 0xFF})) << log[i].line;
            }
        }
        ASSERT_GE(commands.size(), 2u) << LogText();
        EXPECT_EQ(commands.front(), kClock) << LogText();
        EXPECT_EQ(commands.back(), kEnd) << LogText();
        EXPECT_EQ(commands.size(), writes.size() + 2) << LogText();
        if (c.writes) {
            EXPECT_EQ(writes, *c.writes) << LogText();
        }
        if (c.scenario == &kLayout0) {
            ASSERT_GE(writes.size(), 3u);
            EXPECT_EQ(writes.front().first, 44u) << "the serial number's new place first";
            EXPECT_EQ(writes[1].first, 23u) << "the layout code next";
            EXPECT_LT(writes.back().first, 4u) << "the old place last";
        }

        // Read back through the library.
        if (c.readBack) {
            R back(1);
            ASSERT_EQ(ReadInfo(back), 1) << Why();
            c.readBack(back);
        }
        // The simulator's memory, read by its own reader, holds it.
        const S saved = SavedStateReadBy(sim::ReadLogger3Scenario);
        ASSERT_TRUE(saved);
        const M now(saved->memory, saved->clock);
        c.held(now, saved);
        if (c.writes && c.writes->empty()) {
            EXPECT_EQ(now.Header(), MemoryOf(*c.scenario)->Header()) << "the header as it was";
        }
    }
}

// The description on layouts 1 and 2 lies in the 16 bytes at 0 reversed from the field's start: its last
// character at byte 0, its first at byte length - 1, then a zero when it is shorter. A logger that holds it so
// (its bytes given raw, or stored by the simulator's own code) reads as its text, whatever lies behind the zero;
// a new text is written the same way, the bytes behind its zero left as the logger had them, and reads back.
TEST_F(Type3SetInfo, TheDescriptionLiesReversedFromTheFieldsStart) {
    port = 125;
    ZoneGuard zone("UTC");
    struct Case {
        const char* name;
        const char* firmware;
        std::string field;   // the scenario's line for item 15
        const char* reads;   // what the library reads
        const char* written; // the text then written (null: none)
        std::string held;    // the logger's 16 bytes at 0 after the write
    };
    const auto raw = [](const std::string& bytes) {
        std::string line = "item 15 bytes";
        for (const char b : bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", static_cast<uint8_t>(b));
            line += hex;
        }
        return line + "\n";
    };
    const Case cases[] = {
        {"a shorter text, other bytes behind its zero", "1.1", raw(std::string("9 rellihC\0klaW-x", 16)), "Chiller 9",
         nullptr, ""},
        {"sixteen characters, no zero", "1.2", raw("2rezeerf ni-klaW"), "Walk-in freezer2", nullptr, ""},
        {"a zero first", "1.1", raw(std::string("\0 rellihC\0klaW-x", 16)), "", nullptr, ""},
        {"a shorter text over a longer one", "1.1", "description \"Walk-in freezer\"\n", "Walk-in freezer", "Chiller 9",
         std::string("9 rellihC\0-klaW\0", 16)},
        {"sixteen characters over a shorter text", "1.2", "description \"Chiller 9\"\n", "Chiller 9",
         "Walk-in freezer2", "2rezeerf ni-klaW"},
        {"emptied", "1.2", "description \"Chiller 9\"\n", "Chiller 9", "", std::string("\0 rellihC\0\0\0\0\0\0\0", 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scenario = kLayout1;
        scenario.replace(scenario.find("firmware 1.1\n"), 13, std::string("firmware ") + c.firmware + "\n");
        scenario.replace(scenario.find("description \"Cold room\"\n"), 23, c.field);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        uint8_t about[KX_ABOUT_RECORD_SIZE] = {KX_ABOUT_RECORD_SIZE};
        ASSERT_EQ(getAboutInfo(handle, about, 0), 1) << Why();
        EXPECT_EQ(Text(about + 24), c.reads);
        InfoRecords r(1);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        EXPECT_EQ(Text(r.information.data() + at::kDescription), c.reads);
        if (c.written == nullptr) {
            continue;
        }
        std::memset(r.information.data() + at::kDescription, 0, 32);
        std::memcpy(r.information.data() + at::kDescription, c.written, std::strlen(c.written));
        ASSERT_EQ(WriteInfo(r), 1) << Why();
        InfoRecords back(1);
        ASSERT_EQ(ReadInfo(back), 1) << Why();
        EXPECT_EQ(Text(back.information.data() + at::kDescription), c.written);
        const std::optional<sim::Logger3Memory> memory = SavedMemory();
        ASSERT_TRUE(memory);
        EXPECT_EQ(std::string(memory->Image().begin(), memory->Image().begin() + 16), c.held);
        EXPECT_EQ(memory->Description(), c.written) << "the logger's own reading";
    }
}

// The password: four digits packed two a byte with its two switches (bit 0 item 30, bit 1 item 14), handed
// back by GetPassword; no switch turns the protection off; a text the logger cannot keep (a letter, a fifth
// digit) is refused before anything is written, and the password kept stays the logger's.
TEST_F(Type3SetInfo, PasswordsWrittenOrRefused) {
    port = 123;
    ZoneGuard zone("UTC");
    const std::string logger = kLayout1 + "password \"42\"\nitem 14 1\nitem 30 1\n";
    struct Case {
        const char* text;
        uint32_t which;
        bool taken;
        const char* held; // the logger's password afterwards
        uint64_t item30, item14;
    };
    const Case cases[] = {
        {"1234", 3, true, "1234", 1, 1}, {"9", 1, true, "9", 1, 0},       {"", 0, true, "", 0, 0},
        {"12a4", 3, false, "42", 1, 1},  {"12345", 3, false, "42", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NO_FATAL_FAILURE(Connect(logger));
        const size_t before = Log().size();
        const int32_t set = setPassword(handle, c.text, -1, c.which, 0);
        char text[16] = {};
        if (c.taken) {
            ASSERT_EQ(set, 1) << Why();
            EXPECT_GE(CountOf(kEnd), 1u);
        } else {
            EXPECT_EQ(set, 0);
            EXPECT_EQ(LastError(), kInvalidItem) << Why();
            for (const uint8_t command : Commands(before)) {
                EXPECT_TRUE(command == kStatus || command == kRead) << "nothing written: " << LogText();
            }
        }
        ASSERT_EQ(getPassword(handle, text, 0, sizeof text), 1) << Why();
        EXPECT_STREQ(text, c.held);
        const std::optional<sim::Logger3Memory> memory = SavedMemory();
        ASSERT_TRUE(memory);
        EXPECT_EQ(memory->Password(), c.held);
        const std::string digits = c.held;
        EXPECT_EQ(memory->Image()[42] * 256 + memory->Image()[43], [&] {
            const auto packed = sim::PackedPassword(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(digits.data()), digits.size()));
            return packed[0] * 256 + packed[1];
        }()) << "item 29 packed";
        EXPECT_EQ(memory->ItemValue(30), c.item30);
        EXPECT_EQ(memory->ItemValue(14), c.item14);
    }
}

} // namespace
