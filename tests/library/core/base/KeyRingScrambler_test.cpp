#include "core/base/KeyRingScrambler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr std::string_view kKey = "Kestrel key text 1";

Bytes Sample() {
    Bytes bytes;
    for (int i = 0; i < 200; ++i) {
        bytes.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0 : 'a' + i % 26));
    }
    return bytes;
}

Bytes Transformed(KeyRingScrambler& scrambler, Bytes bytes) {
    scrambler.Transform(bytes.data(), bytes.size());
    return bytes;
}

struct ModeCase {
    const char* name;
    uint32_t chaining;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.name;
}

class KeyRingScramblerModes : public testing::TestWithParam<ModeCase> {};

TEST_P(KeyRingScramblerModes, AFreshScramblerOfTheSameKeyReadsTheRunBack) {
    KeyRingScrambler scrambler(kKey, 0, GetParam().chaining);
    const Bytes plain = Sample();
    // Scrambled in uneven pieces: the rings and the chaining carry on from one call to the next.
    Bytes scrambled = plain;
    scrambler.Transform(scrambled.data(), 5);
    scrambler.Transform(scrambled.data() + 5, 0);
    scrambler.Transform(scrambled.data() + 5, scrambled.size() - 5);
    EXPECT_NE(scrambled, plain);

    KeyRingScrambler reader(kKey, 1, GetParam().chaining);
    EXPECT_EQ(Transformed(reader, scrambled), plain);

    KeyRingScrambler otherKey("Kestrel key text 2", 1, GetParam().chaining);
    EXPECT_NE(Transformed(otherKey, scrambled), plain) << "only the same key reads the run back";
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyRingScramblerModes,
                         testing::Values(ModeCase{"Plain", 0}, ModeCase{"Chained", KeyRingScrambler::kChained}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(KeyRingScrambler, ChainingCarriesAChangeIntoEveryLaterByte) {
    Bytes changed = Sample();
    changed[10] ^= 0x01;
    KeyRingScrambler first(kKey, 0, KeyRingScrambler::kChained);
    KeyRingScrambler second(kKey, 0, KeyRingScrambler::kChained);
    const Bytes a = Transformed(first, Sample());
    const Bytes b = Transformed(second, changed);
    for (size_t i = 0; i < a.size(); ++i) {
        if (i < 10) {
            EXPECT_EQ(a[i], b[i]) << i;
        } else {
            EXPECT_NE(a[i], b[i]) << i;
        }
    }
    EXPECT_EQ(first.GetChaining(), KeyRingScrambler::kChained);
}

TEST(KeyRingScrambler, RewindAndSeekRepeatTheKeyStream) {
    KeyRingScrambler scrambler(kKey);
    const Bytes zeros(100, 0);
    const Bytes firstStream = Transformed(scrambler, zeros);
    EXPECT_NE(Transformed(scrambler, zeros), firstStream) << "without a rewind the stream goes on";
    scrambler.Rewind();
    EXPECT_EQ(Transformed(scrambler, zeros), firstStream);

    // Ring lengths 23, 24 and 25 repeat together only after 23 * 24 * 25 / 2 bytes; a seek to 30 puts each
    // ring where 30 bytes of stream would have left it.
    scrambler.Seek(30);
    EXPECT_EQ(Transformed(scrambler, Bytes(70, 0)), Bytes(firstStream.begin() + 30, firstStream.end()));
}

TEST(KeyRingScrambler, KeyExpansionFillsThreeRingsOfTheExpectedBytes) {
    KeyRingScrambler scrambler("A");
    ASSERT_TRUE(scrambler.IsKeyed());
    const auto& rings = scrambler.Rings();
    EXPECT_EQ(rings[0].bytes.size(), 23u);
    EXPECT_EQ(rings[1].bytes.size(), 24u);
    EXPECT_EQ(rings[2].bytes.size(), 25u);
    // Worked by hand for the key "A" (0x41): s = 0x51, then 0xB3; bytes 0x41 * s + 0x41.
    EXPECT_EQ(rings[0].bytes[0], 0xD2);
    EXPECT_EQ(rings[0].bytes[1], 0xB4);
    // Bytes 23, 47 and 71 of the expansion, from an independent calculation.
    EXPECT_EQ(rings[1].bytes[0], 0x2D);
    EXPECT_EQ(rings[2].bytes[0], 0x59);
    EXPECT_EQ(rings[2].bytes[24], 0xC5);
}

TEST(KeyRingScrambler, ASecondKeyAndAnEmptyKeyLeaveTheRingsAlone) {
    KeyRingScrambler scrambler(kKey);
    const auto before = scrambler.Rings();
    EXPECT_FALSE(scrambler.SetKey("another key")) << "a keyed scrambler keeps its rings";
    EXPECT_FALSE(scrambler.SetKey(""));
    for (uint32_t i = 0; i < KeyRingScrambler::kRingCount; ++i) {
        EXPECT_EQ(scrambler.Rings()[i].bytes, before[i].bytes) << i;
    }

    // An empty key is refused; the scrambler stays unkeyed, its stream all zeros, until a real key comes.
    KeyRingScrambler unkeyed("");
    EXPECT_FALSE(unkeyed.IsKeyed());
    EXPECT_FALSE(unkeyed.SetKey(""));
    unkeyed.Seek(5);
    EXPECT_EQ(Transformed(unkeyed, Sample()), Sample());
    EXPECT_TRUE(unkeyed.SetKey(kKey));
    unkeyed.Rewind();
    KeyRingScrambler keyed(kKey);
    EXPECT_EQ(Transformed(unkeyed, Sample()), Transformed(keyed, Sample()));
}

} // namespace
} // namespace kx
