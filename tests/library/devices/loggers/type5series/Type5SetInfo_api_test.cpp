// Writing a type-5 or type-9 logger's configuration through the loaded library: the records of an information
// read, changed, and handed back to Kestralogix_SetInfo. The library compares what it would write with the
// configuration it read and writes one range, from the first changed byte to the last, with one 0x33 request;
// item 27 (bytes 20-21) is left out of it unless the caller gives it (status flag bit 13 and the value at 260):
// a range across it is split in two, one below it is written up to byte 19. An unchanged configuration writes
// nothing (item 16, byte 32, holds the 5.0 the library writes while item 35 selects its first value). What the logger
// then holds is its saved state, read by the simulator's own reader and compared byte for byte with the memory it
// started from.
#include "tests/library/devices/loggers/type5series/Logger5ApiTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kx::test::logger5api;
namespace sim = kx::tools::logger5;

constexpr uint8_t kWrite = 0x33;
constexpr uint8_t kLogRead = 0xDD;

const std::string kLogger =
    "serial 52 17 03 98\ntext1 \"Kitchen probe\"\ntext7 \"Main kitchen walk-in cooler\"\n"
    "options 0x92\nflags 0x14\ninterval 60\nitem 2 0 12\nitem 41 0 7\nitem 27 0 772\nitem 16 0 50\n";

class Type5SetInfo : public Logger5ThroughTheLibrary {
protected:
    Type5SetInfo() : Logger5ThroughTheLibrary(112) {}
};

void StoreText(std::vector<uint8_t>& record, size_t at, const char* text, size_t room) {
    std::memset(record.data() + at, 0, room);
    std::memcpy(record.data() + at, text, std::strlen(text));
}

// One change of the records read, the writes it makes (address, count; none for an unchanged configuration)
// and the configuration bytes the logger then holds changed.
struct Change {
    const char* name;
    uint32_t type;
    std::function<void(Logger5InfoRecords&)> change;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    std::set<uint32_t> changed; // the bytes of the main space that differ afterwards
};

TEST_F(Type5SetInfo, OneWriteOfTheChangedRange) {
    using R = Logger5InfoRecords;
    const Change changes[] = {
        {"nothing changed", 5, [](R&) {}, {}, {}},
        {"nothing changed, type 9", 9, [](R&) {}, {}, {}},
        // "Kitchen probe" to "Chiller": the text and its zero byte, bytes 82 to 89 ('e' at 87 stays; what follows
        // the zero byte is not written).
        {"item 1",
         5,
         [](R& r) { StoreText(r.display, at::kText1, "Chiller", 16); },
         {{82, 8}},
         {82, 83, 84, 85, 86, 88, 89}},
        // A range below item 27 is written up to byte 19.
        {"item 2 alone", 9, [](R& r) { kx::platform::StoreLE16(r.display.data() + at::kCount, 13); }, {{16, 4}}, {16}},
        {"the unit", 5, [](R& r) { kx::platform::StoreLE16(r.display.data() + at::kUnit, 2); }, {{18, 2}}, {18}},
        // Items 2 (byte 16) and 41 (byte 25): the range 16-25 without item 27 is two writes.
        {"items 2 and 41 without item 27",
         5,
         [](R& r) {
             kx::platform::StoreLE16(r.display.data() + at::kCount, 13);
             kx::platform::StoreLE16(r.display.data() + 46, 9);
         },
         {{16, 4}, {22, 4}},
         {16, 25}},
        // The same with item 27 given: one write of the whole range, item 27 with it.
        {"items 2 and 41 with item 27",
         5,
         [](R& r) {
             kx::platform::StoreLE16(r.display.data() + at::kCount, 13);
             kx::platform::StoreLE16(r.display.data() + 46, 9);
             kx::platform::StoreLE16(r.information.data() + at::kStatusFlags,
                                     LoadLE16(r.information.data() + at::kStatusFlags) | 0x2000);
             kx::platform::StoreLE32(r.information.data() + at::kItem27, 0x0102);
         },
         {{16, 10}},
         {16, 20, 21, 25}},
        // Item 27 given unchanged: nothing to write.
        {"item 27 given as it is",
         9,
         [](R& r) {
             kx::platform::StoreLE16(r.information.data() + at::kStatusFlags,
                                     LoadLE16(r.information.data() + at::kStatusFlags) | 0x2000);
         },
         {},
         {}},
        // Item 27's value without the flag is not taken.
        {"item 27 not given",
         5,
         [](R& r) { kx::platform::StoreLE32(r.information.data() + at::kItem27, 0x0102); },
         {},
         {}},
        // The interval (item 8, bytes 30-31) and the last user text (item 44 index 3, from 173).
        {"item 8 and a user text",
         5,
         [](R& r) {
             kx::platform::StoreLE32(r.display.data() + at::kInterval, 300);
             StoreText(r.display, at::kUserText + 3 * at::kUserTextStride, "Late", 25);
         },
         {{30, 147}},
         {30, 31, 173, 174, 175, 176}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const std::string scenario = "type " + std::to_string(c.type) + "\n" + kLogger;
        std::string error;
        const std::optional<sim::Logger5Scenario> before = sim::ReadLogger5Scenario(scenario, error);
        ASSERT_TRUE(before) << error;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario, {c.type}));

        R r(0);
        ASSERT_EQ(ReadInfo(r), 1) << Why();
        EXPECT_EQ(LoadLE32(r.information.data() + at::kItem27), 0x0304u) << "item 27 as read";
        c.change(r);
        ASSERT_EQ(WriteInfo(r), 1) << Why();

        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (const Heard& entry : Log()) {
            if (entry.command == kWrite) {
                EXPECT_EQ(entry.fault, "none") << entry.line;
                writes.emplace_back(*entry.Word("address"), *entry.Word("count"));
            }
        }
        EXPECT_EQ(writes, c.writes) << LogText();
        EXPECT_EQ(CountOf(kLogRead), 0u) << LogText();

        const std::optional<sim::Logger5Scenario> saved = SavedState();
        ASSERT_TRUE(saved);
        const sim::Logger5Memory was(before->memory);
        const sim::Logger5Memory now(saved->memory);
        ASSERT_EQ(now.Main().size(), was.Main().size());
        std::set<uint32_t> changed;
        for (uint32_t i = 0; i < now.Main().size(); ++i) {
            if (now.Main()[i] != was.Main()[i]) {
                changed.insert(i);
            }
        }
        EXPECT_EQ(changed, c.changed);
    }
}

} // namespace
