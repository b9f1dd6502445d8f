// What a type-11 collector's data area may hold that is not sound, taken by the real type-11 model through the
// parse of the wanted group, its decode into guarded records, and the header walk that reads the area in blocks
// (fuzz/Collector11GroupsInput.h): groups the simulated collector builds from type-3 scenarios
// (tools/loggers/type11/Collector11Groups.h, with kx-logger3's own code), then damaged byte by byte. Each gets its
// code, never a crash, a read past a block or a write past a caller's record; in readings mode the walk's codes are
// those of the whole area.
//
// The same inputs are the seeds of the fuzz target (fuzz/Collector11Groups_fuzz.cpp,
// fuzz/corpus/Collector11Groups): with KX_WRITE_FUZZ_SEEDS set the test writes them, else it checks that the
// files there are still what the simulator builds.
#include "core/base/ErrorCodes.h"
#include "fuzz/Collector11GroupsInput.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/loggers/FuzzSeedTesting.h"
#include "tests/library/devices/loggers/type11/Type11Testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kx::type11test {
namespace {

namespace input = collector11input;

// Where the readings count (item 12, big-endian) lies in a group of a 48-byte header (layout 0), and where its
// readings start.
constexpr uint32_t kCountAt = kGroupFixed + 7;
constexpr uint32_t kFixed48 = kGroupFixed + 48;

struct BadCase {
    const char* name;
    Bytes area;
    uint8_t wanted;
    uint32_t parseChecked;   // readings mode: the parse's code (the decode gives it too)
    uint32_t parseUnchecked; // information only
};

std::vector<BadCase> Cases() {
    const Bytes sound = Group(Scenario("logger3-v0.txt"));
    const Bytes wrapped = Group(Scenario("logger3-v3-wrapped.txt"));
    // The readings the sound group carries (behind them its checksum).
    const auto readings = static_cast<uint16_t>(sound.size() - kFixed48 - 2);

    Bytes zero = sound;
    SetLength(zero, 0);
    Bytes pastData = sound;
    SetLength(pastData, static_cast<uint32_t>(sound.size() + 40));
    Bytes kind2 = sound;
    kind2[0] = 2;
    Reseal(kind2);
    Bytes kind7 = sound;
    kind7[0] = 7;
    Reseal(kind7);
    Bytes badCrc = sound;
    badCrc[kFixed48 + 3] ^= 0x40;
    Bytes item12Past = sound;
    platform::StoreBE16(item12Past.data() + kCountAt, static_cast<uint16_t>(readings + 3));
    Reseal(item12Past);
    Bytes item12Ones = wrapped;
    platform::StoreBE16(item12Ones.data() + kCountAt, 0xFFFF);
    Reseal(item12Ones);
    // A status reply naming layout 0 (a 48-byte header) in a group laid out for 52: the header read as layout 0
    // holds a layout word (item 39, byte 23's low bits: the write position's high byte 2) no logger has.
    Bytes layoutLie = wrapped;
    layoutLie[4 + 8] = static_cast<uint8_t>(layoutLie[4 + 8] & 0xF0);
    Reseal(layoutLie);

    return {
        {"sound", Join({sound, wrapped}), 2, 0, 0},
        {"length 0 first", Join({zero, sound}), 2, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"length 0 wanted", Join({sound, zero}), 2, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"length 5", Join({sound, Bytes{1, 5, 0, 0, 0}}), 2, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"length past the data", Join({wrapped, pastData}), 2, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"kind 2", Join({wrapped, kind2}), 2, kErrorDataSegmentVersion, kErrorDataSegmentVersion},
        {"kind 7", Join({wrapped, kind7}), 2, kErrorDataSegmentVersion, kErrorDataSegmentVersion},
        {"bad CRC", Join({wrapped, badCrc}), 2, kErrorDataGroupCorrupt, 0},
        {"item 12 past the group", Join({wrapped, item12Past}), 2, kErrorDataGroupMissing, kErrorDataGroupMissing},
        {"wrapped, item 12 all ones", item12Ones, 1, 0, 0},
        {"status reply of another layout", Join({sound, layoutLie}), 2, kErrorInitialisedVersion,
         kErrorInitialisedVersion},
        {"one past the groups", Join({sound, wrapped}), 3, kErrorDataGroupMissing, kErrorDataGroupMissing},
    };
}

class Type11BadGroup : public ::testing::TestWithParam<BadCase> {};

TEST_P(Type11BadGroup, GivesItsCodeFromTheAreaAndAfterTheWalk) {
    const BadCase& c = GetParam();
    for (const bool checked : {true, false}) {
        for (const uint32_t chunk : {256u, 7u, 1u}) {
            SCOPED_TRACE(std::string(checked ? "readings mode" : "information only") + ", blocks of " +
                         std::to_string(chunk));
            const Bytes bytes = input::Input(checked, 2, 0, 0, c.wanted, chunk, c.area);
            const input::Outcome out = input::Run(bytes.data(), bytes.size());
            const uint32_t code = checked ? c.parseChecked : c.parseUnchecked;
            EXPECT_EQ(out.parseCode, code) << std::hex << out.parseCode;
            EXPECT_TRUE(out.guardsIntact);
            EXPECT_TRUE(out.walkEnded);
            EXPECT_TRUE(out.stateBack);
            EXPECT_LE(out.bytesRead, c.area.size());
            if (checked) {
                EXPECT_EQ(out.walkParseCode, out.parseCode) << std::hex << out.walkParseCode;
                EXPECT_EQ(out.walkDecodeCode, out.decodeCode) << std::hex << out.walkDecodeCode;
            }
            if (code != 0) {
                EXPECT_EQ(out.decodeCode, code) << std::hex << out.decodeCode;
            } else {
                EXPECT_GE(out.blocks, 2u);
                EXPECT_EQ(out.decodeCode, 0u) << std::hex << out.decodeCode;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Type11BadGroup, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
                             }
                             return name;
                         });

// ===== Fuzz seeds =====

void Seed(const std::string& name, const Bytes& input, bool write) {
    test::fuzzseeds::Seed("Collector11Groups", name, input, write);
}

TEST(Type11BadInput, TheFuzzSeedsAreWhatTheSimulatorBuilds) {
    const bool write = test::fuzzseeds::Writing();
    const Bytes area = Join({Group(Scenario("logger3-v0.txt")), Group(Scenario("logger3-v1.txt")),
                             Group(Scenario("logger3-v3-wrapped.txt"))});
    for (uint8_t wanted = 1; wanted <= 3; ++wanted) {
        Seed("three-groups-" + std::to_string(wanted), input::Input(wanted != 2, 2, 0, 0, wanted, 256, area), write);
    }
    Seed("three-groups-blocks-7", input::Input(true, 2, 0, 0, 3, 7, area), write);
    for (const BadCase& c : Cases()) {
        Seed(test::fuzzseeds::CaseSeedName(c.name), input::Input(true, 2, 0, 0, c.wanted, 64, c.area), write);
    }
}

} // namespace
} // namespace kx::type11test
