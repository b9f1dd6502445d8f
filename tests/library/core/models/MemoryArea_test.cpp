/*
 * Checks how MemoryArea keeps bytes at 32-bit addresses: which ranges count as loaded, the window
 * around them and the image buffer behind the window. Most bytes go in through WritePattern and
 * come back through ReadPattern, which share Pattern and so agree on what belongs at an address. A
 * table of short step lists states the rules one at a time, and a random run compares the area
 * with flags kept per byte. The remaining tests cover null pointers, reserving, refused memory and
 * copying.
 */
#include "core/models/MemoryArea.h"

#include "core/base/ErrorCodes.h"
#include "platform/LastError.h"
#include "tests/library/core/models/RefusedAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kx {
namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// The byte every test writes at an address, so that reads can be checked wherever they land.
uint8_t Pattern(uint64_t address) {
    // Neighbouring addresses differ by 7, and as 7 is odd the values repeat only after 256
    // addresses, so a read landing a few bytes off is noticed. Address 40 gives 281, which is kept
    // as 25.
    return static_cast<uint8_t>(address * 7 + 1);
}

bool WritePattern(MemoryArea& area, uint32_t offset, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        bytes[i] = Pattern(uint64_t{offset} + i);
    }
    return area.Write(bytes.data(), MemoryRange{offset, length});
}

// Reads the range and, when the read succeeds, checks that it gave the pattern: all of it for a read of
// loaded bytes; an exact read may also meet bytes never written.
bool ReadPattern(const MemoryArea& area, uint32_t offset, uint32_t length, bool exact) {
    // One byte more than asked for stands behind the range as a guard, so a Read that copies too
    // much changes its 0xEE.
    std::vector<uint8_t> bytes(length + 1, 0xEE);
    if (!area.Read(bytes.data(), MemoryRange{offset, length}, exact)) {
        return false;
    }
    // For an exact read the loop does not run, because the window may contain gaps that were never
    // written.
    for (uint32_t i = 0; i < length && !exact; ++i) {
        EXPECT_EQ(bytes[i], Pattern(uint64_t{offset} + i)) << "address " << offset + i;
    }
    EXPECT_EQ(bytes[length], 0xEE) << "nothing written behind the range";
    return true;
}

// Gives text such as "0+32 40+8 ", so that two lists compare as strings and a failure prints both
// in full. The order counts, and an empty list gives an empty text.
std::string Describe(const std::vector<MemoryRange>& ranges) {
    std::string text;
    for (const MemoryRange& range : ranges) {
        text += std::to_string(range.offset) + "+" + std::to_string(range.length) + " ";
    }
    return text;
}

// The image may be larger than the window but not smaller. A failed ASSERT_NE leaves only this
// helper, before the comparisons that need an image; the calling test goes on.
void ExpectImageHoldsWindow(const MemoryArea& area) {
    if (area.WindowLength() != 0) {
        ASSERT_NE(area.Image(), nullptr);
        EXPECT_LE(area.ImageBase(), area.WindowStart());
        // The ends are added in 64 bits because a window may reach the top address: 0xFFFFFFE0 +
        // 32 is 2^32, which 32 bits would turn into 0.
        EXPECT_LE(uint64_t{area.WindowStart()} + area.WindowLength(), uint64_t{area.ImageBase()} + area.ImageSize());
    }
}

struct Step {
    enum Kind { kWrite, kDiscard } kind;
    uint32_t offset;
    uint32_t length;
    bool succeeds = true; // writes only
};
Step W(uint32_t offset, uint32_t length, bool succeeds = true) {
    return Step{Step::kWrite, offset, length, succeeds};
}
Step D(uint32_t offset, uint32_t length) {
    return Step{Step::kDiscard, offset, length};
}

// One read tried after all the steps. With exact false each byte must be loaded; with exact true
// it is enough that the range lies inside the window, discarded bytes and gaps included.
struct ReadCheck {
    uint32_t offset;
    uint32_t length;
    bool exact;
    bool succeeds;
};

// The window {0, 0} stands for an area that has none. It can be wider than the ranges, since an
// ordinary discard of loaded bytes does not narrow it.
struct CoverageCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<MemoryRange> ranges; // loaded afterwards, sorted and merged
    MemoryRange window;
    std::vector<ReadCheck> reads;
};

TEST(MemoryArea, CoverageAndDiscardRules) {
    // In the discard over several ranges, the writes load 0 to 7, 16 to 23 and 32 to 39, and D(4,
    // 32) removes 4 to 35, which leaves 0+4 and 36+4 while the window stays 0+40. At the top,
    // 0xFFFFFFF0 with length 16 ends exactly at 2^32 and is accepted, but 0xFFFFFFF8 with length
    // 16 would pass it and is refused, leaving ranges and window as they were.
    const CoverageCase cases[] = {
        {"touching writes merge into one range", {W(0, 16), W(16, 16)}, {{0, 32}}, {0, 32}, {{0, 32, false, true}}},
        {"a separate write adds a range; coverage needs every byte, exact reads only the window",
         {W(0, 16), W(16, 16), W(40, 8)},
         {{0, 32}, {40, 8}},
         {0, 48},
         {{0, 32, false, true},
          {0, 48, false, false},
          {0, 48, true, true},
          {32, 8, false, false},
          {32, 8, true, true},
          {40, 8, false, true},
          {31, 10, false, false}}},
        {"a discard inside a range splits it",
         {W(0, 32), D(8, 4)},
         {{0, 8}, {12, 20}},
         {0, 32},
         {{0, 8, false, true}, {12, 20, false, true}, {8, 4, false, false}, {7, 2, false, false}, {8, 4, true, true}}},
        {"a discard over the front of a range", {W(0, 32), D(0, 8)}, {{8, 24}}, {0, 32}, {{8, 24, false, true}}},
        {"a discard over the end of a range", {W(0, 32), D(24, 100)}, {{0, 24}}, {0, 32}, {{0, 24, false, true}}},
        {"a discard over several ranges",
         {W(0, 8), W(16, 8), W(32, 8), D(4, 32)},
         {{0, 4}, {36, 4}},
         {0, 40},
         {{0, 4, false, true}, {36, 4, false, true}, {4, 1, false, false}}},
        {"a discard touching a range end to end leaves it",
         {W(10, 10), D(0, 10), D(20, 5)},
         {{10, 10}},
         {10, 10},
         {{10, 10, false, true}}},
        {"a discard of every loaded byte keeps the window",
         {W(0, 32), D(0, 32)},
         {},
         {0, 32},
         {{0, 32, true, true}, {0, 1, false, false}}},
        {"a discard with nothing loaded clears the area",
         {W(0, 32), D(0, 32), D(100, 1)},
         {},
         {0, 0},
         {{0, 1, true, false}}},
        {"a discard of start 0 and length 0xFFFFFFFF clears the area",
         {W(0, 32), W(40, 8), D(0, kAll)},
         {},
         {0, 0},
         {{0, 1, true, false}}},
        {"a discard of length 0 changes nothing", {W(0, 32), D(8, 0)}, {{0, 32}}, {0, 32}, {{0, 32, false, true}}},
        {"overlapping and enclosed writes merge",
         {W(10, 10), W(15, 10), W(12, 2)},
         {{10, 15}},
         {10, 15},
         {{10, 15, false, true}}},
        {"a write that fills a gap joins both neighbours", {W(0, 8), W(16, 8), W(8, 8)}, {{0, 24}}, {0, 24}, {}},
        {"a write below the window widens it downwards",
         {W(100, 10), W(50, 10)},
         {{50, 10}, {100, 10}},
         {50, 60},
         {{50, 60, true, true}, {60, 40, false, false}, {50, 10, false, true}}},
        {"the first write after every range went becomes the window",
         {W(0, 32), D(0, 32), W(100, 4)},
         {{100, 4}},
         {100, 4},
         {{0, 4, true, false}, {100, 4, false, true}}},
        {"empty ranges", {W(5, 0)}, {}, {0, 0}, {{5, 0, false, true}, {5, 1, true, false}}},
        {"reads outside the window fail even exact",
         {W(10, 10)},
         {{10, 10}},
         {10, 10},
         {{5, 10, true, false}, {15, 10, true, false}, {0xFFFFFFF0u, 0x20, true, false}}},
        {"ranges at the top of the address space",
         {W(0xFFFFFFF0u, 16), W(0xFFFFFFF8u, 16, false), W(0xFFFFFFE0u, 8)},
         {{0xFFFFFFE0u, 8}, {0xFFFFFFF0u, 16}},
         {0xFFFFFFE0u, 32},
         {{0xFFFFFFF0u, 16, false, true}, {0xFFFFFFE0u, 32, true, true}, {0xFFFFFFF0u, 17, true, false}}},
        {"a window that would span all 2^32 addresses is refused",
         {W(0, 16), W(0xFFFFFFF0u, 16, false)},
         {{0, 16}},
         {0, 16},
         {}},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new area because the rules depend on what was loaded before: a discard
        // that finds nothing loaded drops the window, while one that removes the last loaded byte
        // keeps it.
        MemoryArea area;
        for (const Step& step : c.steps) {
            if (step.kind == Step::kWrite) {
                EXPECT_EQ(WritePattern(area, step.offset, step.length), step.succeeds)
                    << "write " << step.offset << "+" << step.length;
            } else {
                area.Discard(MemoryRange{step.offset, step.length});
            }
        }
        EXPECT_EQ(Describe(area.Ranges()), Describe(c.ranges));
        EXPECT_EQ(area.WindowStart(), c.window.offset);
        EXPECT_EQ(area.WindowLength(), c.window.length);
        ExpectImageHoldsWindow(area);
        for (const ReadCheck& read : c.reads) {
            EXPECT_EQ(ReadPattern(area, read.offset, read.length, read.exact), read.succeeds)
                << "read " << read.offset << "+" << read.length << (read.exact ? " exact" : "");
            // IsCovered follows the rule of reads that are not exact. An exact read may succeed
            // where IsCovered is false, as 32+8 does in the gap between 0+32 and 40+8.
            if (!read.exact) {
                EXPECT_EQ(area.IsCovered(MemoryRange{read.offset, read.length}), read.succeeds)
                    << "covered " << read.offset << "+" << read.length;
            }
        }
    }
}

TEST(MemoryArea, NullBytesAndDestinationsFail) {
    MemoryArea area;
    EXPECT_FALSE(area.Write(nullptr, MemoryRange{0, 4}));
    EXPECT_TRUE(area.Write(nullptr, MemoryRange{0, 0})) << "an empty range needs no bytes";
    // Loads the range first, so that the read below has no other reason to fail than its null
    // destination.
    ASSERT_TRUE(WritePattern(area, 0, 4));
    EXPECT_FALSE(area.Read(nullptr, MemoryRange{0, 4}, true));
    EXPECT_TRUE(area.Read(nullptr, MemoryRange{0, 0}, false));
}

// The sorted ranges against a per-byte model of the rules, over thousands of random writes and discards:
// after every step the loaded ranges are exactly the runs of loaded bytes, the window is the model's,
// and random reads succeed exactly when the model says and give the bytes last written.
TEST(MemoryArea, AgreesWithAPerByteModel) {
    constexpr uint32_t kSpace = 2048;
    // The last base is 0xFFFFF800, so the space ends exactly at 2^32 and the area's range
    // arithmetic is tried at the top of the addresses.
    for (const uint32_t base : {0u, 0x10000u, 0xFFFFFFFFu - kSpace + 1}) {
        SCOPED_TRACE("base " + std::to_string(base));
        std::mt19937 random(1234 + base);
        MemoryArea area;
        std::vector<uint8_t> bytes(kSpace);
        std::vector<bool> loaded(kSpace);
        // Unlike loaded, this stays set through an ordinary discard: an exact read can still reach
        // a discarded byte and must then give the value last written.
        std::vector<bool> written(kSpace);
        uint32_t windowStart = 0; // relative to the base
        uint32_t windowEnd = 0;
        bool windowEmpty = true;
        const auto anyLoaded = [&loaded] { return std::find(loaded.begin(), loaded.end(), true) != loaded.end(); };
        const auto clearModel = [&] {
            std::fill(loaded.begin(), loaded.end(), false);
            std::fill(written.begin(), written.end(), false);
            windowEmpty = true;
        };

        for (int step = 0; step < 4000; ++step) {
            const uint32_t kind = random() % 100;
            if (kind < 55) {
                const uint32_t length = random() % 8 == 0 ? 0 : 1 + random() % 96;
                const uint32_t offset = random() % (kSpace - length + 1);
                std::vector<uint8_t> data(length);
                for (uint8_t& byte : data) {
                    byte = static_cast<uint8_t>(random());
                }
                ASSERT_TRUE(area.Write(data.data(), MemoryRange{base + offset, length}));
                if (length != 0) {
                    // This must be asked before the flags below are set. With nothing loaded the
                    // write starts a new window even if an old one remained; otherwise the window
                    // grows to take in both.
                    if (!anyLoaded()) {
                        windowStart = offset;
                        windowEnd = offset + length;
                    } else {
                        windowStart = std::min(windowStart, offset);
                        windowEnd = std::max(windowEnd, offset + length);
                    }
                    windowEmpty = false;
                    for (uint32_t i = 0; i < length; ++i) {
                        bytes[offset + i] = data[i];
                        loaded[offset + i] = true;
                        written[offset + i] = true;
                    }
                }
            } else if (kind < 97) {
                const uint32_t offset = random() % kSpace;
                const uint32_t length = random() % 160;
                area.Discard(MemoryRange{base + offset, length});
                // The model still shows the state before this discard. If nothing was loaded then,
                // the discard clears the window too, and the model expects that even for a length
                // of 0.
                if (!anyLoaded()) {
                    clearModel();
                } else {
                    for (uint32_t i = offset; i < std::min(kSpace, offset + length); ++i) {
                        loaded[i] = false;
                    }
                }
            } else {
                // This length stands for everything and not for a plain range: at the last base
                // the byte at 0xFFFFFFFF lies just behind it and has to go as well.
                area.Discard(MemoryRange{0, kAll});
                clearModel();
            }

            // Collects the longest runs of loaded bytes. With offsets 4 to 7 and 9 loaded, they
            // are base + 4 with length 4 and base + 9 with length 1.
            std::vector<MemoryRange> runs;
            for (uint32_t i = 0; i < kSpace;) {
                if (!loaded[i]) {
                    ++i;
                    continue;
                }
                uint32_t j = i;
                while (j < kSpace && loaded[j]) {
                    ++j;
                }
                runs.push_back(MemoryRange{base + i, j - i});
                i = j;
            }
            ASSERT_EQ(Describe(area.Ranges()), Describe(runs)) << "step " << step;
            ASSERT_EQ(area.WindowStart(), windowEmpty ? 0 : base + windowStart) << "step " << step;
            ASSERT_EQ(area.WindowLength(), windowEmpty ? 0 : windowEnd - windowStart) << "step " << step;
            ExpectImageHoldsWindow(area);

            for (int probe = 0; probe < 6; ++probe) {
                const uint32_t length = random() % 64;
                const uint32_t offset = random() % (kSpace - length + 1);
                for (const bool exact : {false, true}) {
                    // An empty read succeeds even without a window. Any other must lie inside the
                    // window, and if it is not exact each of its bytes must be loaded too.
                    bool expected =
                        length == 0 || (!windowEmpty && offset >= windowStart && offset + length <= windowEnd);
                    for (uint32_t i = offset; expected && !exact && i < offset + length; ++i) {
                        expected = loaded[i];
                    }
                    std::vector<uint8_t> out(length);
                    ASSERT_EQ(area.Read(out.data(), MemoryRange{base + offset, length}, exact), expected)
                        << "step " << step << " read " << offset << "+" << length << (exact ? " exact" : "");
                    for (uint32_t i = 0; expected && i < length; ++i) {
                        // Bytes of the window that no write has reached have no expected value, so
                        // they are passed over.
                        if (written[offset + i]) {
                            ASSERT_EQ(out[i], bytes[offset + i]) << "step " << step << " address " << offset + i;
                        }
                    }
                }
            }
        }
    }
}

TEST(MemoryArea, ReserveGrowsTheImageAroundTheWindow) {
    MemoryArea area;
    ASSERT_TRUE(area.Reserve(100, 50));
    EXPECT_EQ(area.ImageBase(), 100u);
    EXPECT_EQ(area.ImageSize(), 50u);
    EXPECT_EQ(area.WindowLength(), 0u) << "reserving does not load anything";

    ASSERT_TRUE(WritePattern(area, 120, 10));
    ASSERT_TRUE(area.Reserve(130, 10));
    EXPECT_EQ(area.ImageBase(), 100u) << "a span inside the image changes nothing";
    EXPECT_EQ(area.ImageSize(), 50u);

    // The new span 10 to 29 and the image 100 to 149 are joined with the gap between them, which
    // makes 10 to 149, or 140 bytes.
    ASSERT_TRUE(area.Reserve(10, 20));
    EXPECT_EQ(area.ImageBase(), 10u);
    EXPECT_EQ(area.ImageSize(), 140u) << "from the new start to the old image's end";
    ASSERT_TRUE(area.Reserve(300, 1));
    EXPECT_EQ(area.ImageBase(), 10u);
    EXPECT_EQ(area.ImageSize(), 291u);
    EXPECT_TRUE(ReadPattern(area, 120, 10, false)) << "the window's bytes stay at their addresses";

    // Reset first, so that the code read below comes from the refused call. The span asked for
    // would end at 2^32 + 16.
    platform::SetThreadLastError(0);
    EXPECT_FALSE(area.Reserve(0xFFFFFFF0u, 0x20));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorOutOfMemory);
    EXPECT_EQ(area.ImageSize(), 291u);

    // An empty span releases the image, and the window and the ranges go with it.
    ASSERT_TRUE(area.Reserve(0, 0));
    EXPECT_EQ(area.Image(), nullptr);
    EXPECT_EQ(area.ImageBase(), 0u);
    EXPECT_EQ(area.ImageSize(), 0u);
    EXPECT_EQ(area.WindowLength(), 0u) << "with the bytes gone nothing counts as loaded";
    EXPECT_TRUE(area.Ranges().empty());
    EXPECT_FALSE(ReadPattern(area, 120, 10, true));
}

TEST(MemoryArea, AGrowthThatCannotBeHadLeavesTheAreaAsItWas) {
    MemoryArea area;
    ASSERT_TRUE(WritePattern(area, 0, 16));
    ASSERT_TRUE(WritePattern(area, 32, 16));
    const std::vector<MemoryRange> ranges = area.Ranges();

    // Stays in place until the end of the test, so the checks below run under it too. Both growths
    // would need an image of about 100000 bytes, far above the 4096 given here.
    test::RefusedAllocations refused(4096);
    platform::SetThreadLastError(0);
    EXPECT_FALSE(WritePattern(area, 100000, 16));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorOutOfMemory);
    EXPECT_FALSE(area.Reserve(0, 100000));
    EXPECT_EQ(Describe(area.Ranges()), Describe(ranges));
    EXPECT_EQ(area.WindowStart(), 0u);
    EXPECT_EQ(area.WindowLength(), 48u);
    EXPECT_TRUE(ReadPattern(area, 0, 16, false));
    EXPECT_TRUE(ReadPattern(area, 32, 16, false));
    EXPECT_TRUE(WritePattern(area, 16, 8)) << "writes inside the image need no memory";
}

TEST(MemoryArea, ACopyHoldsAnImageOfExactlyTheWindow) {
    MemoryArea area;
    // The image is made much larger than the window, 10 to 59, so a copy that took all of it would
    // show in ImageSize.
    ASSERT_TRUE(area.Reserve(0, 1000));
    ASSERT_TRUE(WritePattern(area, 10, 20));
    ASSERT_TRUE(WritePattern(area, 40, 20));
    area.Discard(MemoryRange{12, 2});

    MemoryArea copy = area;
    EXPECT_EQ(Describe(copy.Ranges()), Describe(area.Ranges()));
    EXPECT_EQ(copy.WindowStart(), 10u);
    EXPECT_EQ(copy.WindowLength(), 50u);
    EXPECT_EQ(copy.ImageBase(), 10u);
    EXPECT_EQ(copy.ImageSize(), 50u);
    EXPECT_TRUE(ReadPattern(copy, 40, 20, false));
    EXPECT_FALSE(ReadPattern(copy, 12, 2, false));

    // The pattern at 40 to 43 is 25, 32, 39 and 46, so zeros written into a shared buffer would
    // show in area.
    const uint8_t zeros[4] = {};
    ASSERT_TRUE(copy.Write(zeros, MemoryRange{40, 4}));
    EXPECT_TRUE(ReadPattern(area, 40, 20, false)) << "the copy's bytes are its own";

    MemoryArea empty;
    copy = empty;
    EXPECT_EQ(copy.Image(), nullptr);
    EXPECT_TRUE(copy.Ranges().empty());

    // The image for area's window needs 50 bytes, more than the 16 given here. copy is empty at
    // this point, so a window length of 0 afterwards means that nothing was taken over.
    test::RefusedAllocations refused(16);
    platform::SetThreadLastError(0);
    EXPECT_FALSE(copy.Assign(area));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorOutOfMemory);
    EXPECT_EQ(copy.WindowLength(), 0u) << "a failed copy changes nothing";
}

} // namespace
} // namespace kx
