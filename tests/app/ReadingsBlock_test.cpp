// The readings block as the library hands it out: records in the public header's 64-bit layout, then the
// texts they point to. Every case reads inside the block only, whatever the records claim.
#include "app/readings/ReadingsBlock.h"

#include "framework/DateTime.h"
#include "fuzz/ReadingsBlockInput.h"
#include "kxapi32a.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kx::app {
namespace {

// What a record's text pointer is made to point at.
enum class Text { kNull, kInBlock, kOutside, kUnterminated };

// The defaults describe one well-formed record whose three names are in the block and whose
// corrective action is null, so a case sets just the fields it is about.
struct RecordSpec {
    double temperature = 0.0;
    uint16_t flags = 0;
    uint16_t scale = 1;
    // The order is year, month, day of the week, day, hour, minute, second, millisecond: Tuesday 5
    // March 2024, 14:30:15.250. The 2 is the weekday, not the day.
    KxDateTime time{2024, 3, 2, 5, 14, 30, 15, 250};
    Text product = Text::kInBlock;
    Text location = Text::kInBlock;
    Text user = Text::kInBlock;
    Text action = Text::kNull;
};

// Readable, zero-terminated memory on purpose: a decoder that followed this pointer would return
// "outside" and fail the comparison instead of crashing.
const char kOutsideText[] = "outside";

// Lays the records out back to back and the texts behind them ("P<i>", "L<i>", "U<i>", "A<i>"); an
// unterminated text is the block's last bytes, without a zero.
class BlockBuilder {
public:
    // Sizes the block first, then fills it, because the records store real addresses into its
    // buffer. One record gives 64 bytes of record, texts at 64, 67, 70 and 73, the unterminated
    // tail at 76 and a size of 79.
    std::vector<uint8_t> Build(const std::vector<RecordSpec>& specs) {
        std::vector<std::string> texts;
        for (size_t i = 0; i < specs.size(); ++i) {
            // All four texts are laid down even when a record doesn't point to them, so text k of
            // record i always has index 4 * i + k.
            for (const char* prefix : {"P", "L", "U", "A"}) {
                texts.push_back(prefix + std::to_string(i));
            }
        }
        size_t size = specs.size() * sizeof(KxReadingRecordEx);
        std::vector<size_t> offsets;
        for (const std::string& text : texts) {
            offsets.push_back(size);
            size += text.size() + 1;
        }
        // The tail has to stay last: with anything behind it, a zero further on could end the text
        // inside the block.
        const size_t unterminated = size;
        size += 3;
        std::vector<uint8_t> block(size, 0);
        for (size_t i = 0; i < texts.size(); ++i) {
            std::memcpy(block.data() + offsets[i], texts[i].c_str(), texts[i].size() + 1);
        }
        std::memcpy(block.data() + unterminated, "xyz", 3);

        // Hands out addresses in the block's buffer, so it may be used only once the block has its
        // final size; a later resize could leave them dangling.
        auto pointer = [&](Text kind, size_t textIndex) -> char* {
            switch (kind) {
            case Text::kNull:
                return nullptr;
            case Text::kInBlock:
                return reinterpret_cast<char*>(block.data() + offsets[textIndex]);
            case Text::kOutside:
                // The record's fields are non-const pointers, hence the cast; the array is only
                // there to be pointed at.
                return const_cast<char*>(kOutsideText);
            case Text::kUnterminated:
                return reinterpret_cast<char*>(block.data() + unterminated);
            }
            return nullptr;
        };
        for (size_t i = 0; i < specs.size(); ++i) {
            const RecordSpec& spec = specs[i];
            KxReadingRecordEx record{};
            record.reading.temperature = spec.temperature;
            record.reading.flags = spec.flags;
            record.reading.scale = spec.scale;
            record.reading.time = spec.time;
            record.reading.productName = pointer(spec.product, 4 * i);
            record.reading.processName = pointer(spec.location, 4 * i + 1);
            record.reading.userName = pointer(spec.user, 4 * i + 2);
            record.correctiveAction = pointer(spec.action, 4 * i + 3);
            // Copied as bytes, since the buffer is a plain byte array and not an array of records.
            std::memcpy(block.data() + i * sizeof record, &record, sizeof record);
        }
        // Returning the local vector moves or elides it, which keeps the heap buffer and so the
        // addresses stored in the records. A copy of the block would still point into the original
        // buffer.
        return block;
    }
};

// The 32 bytes from offset 32 to the end at 64 are exactly four 8-byte text pointers. A change of
// packing or field order shows here before it garbles the decoding cases.
TEST(ReadingsBlock, RecordsUseThePublicHeadersLayout) {
    EXPECT_EQ(sizeof(KxReadingRecordEx), 64u);
    EXPECT_EQ(offsetof(KxReadingRecord, time), 12u);
    EXPECT_EQ(offsetof(KxReadingRecord, processName), 32u);
}

// The rows read from a block that holds the one record.
std::vector<ReadingRow> DecodeOneRecord(const RecordSpec& spec) {
    // The block is freed on return while the callers go on to compare the rows' texts, so the rows
    // have to own their texts rather than point into the block.
    const std::vector<uint8_t> block = BlockBuilder().Build({spec});
    return DecodeReadingsBlock(block.data(), block.size(), 1);
}

// Uses values that differ from the defaults, and a different text for each field, so that swapped
// or skipped fields are noticed. -12.25 is exact in binary and can be compared with plain
// equality; the time is a sum of fractions and gets a tolerance.
TEST(ReadingsBlock, DecodesEveryFieldOfAWholeRecord) {
    RecordSpec spec;
    spec.temperature = -12.25;
    spec.flags = 0x0A;
    spec.scale = 2;
    spec.action = Text::kInBlock;

    const std::vector<ReadingRow> rows = DecodeOneRecord(spec);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].temperature, -12.25);
    EXPECT_EQ(rows[0].flags, 0x0A);
    EXPECT_EQ(rows[0].scale, 2);
    EXPECT_DOUBLE_EQ(rows[0].time, fw::EncodeDate(2024, 3, 5) + fw::EncodeTime(14, 30, 15, 250));
    EXPECT_EQ(rows[0].product, "P0");
    EXPECT_EQ(rows[0].location, "L0");
    EXPECT_EQ(rows[0].user, "U0");
    EXPECT_EQ(rows[0].correctiveAction, "A0");
}

// Texts that cannot be read inside the block read as empty; the other texts of the record are kept.
TEST(ReadingsBlock, UnreadableTextsAreEmpty) {
    struct Case {
        const char* name;
        Text kind;
    };
    for (const Case& c : {Case{"null", Text::kNull}, Case{"outside the block", Text::kOutside},
                          Case{"not ended inside the block", Text::kUnterminated}}) {
        SCOPED_TRACE(c.name);
        RecordSpec spec;
        // Two of the four texts get the bad pointer and two stay good, which shows that one
        // unreadable text doesn't stop the others. For the unterminated kind the result must be
        // empty, not the partial "xyz".
        spec.product = c.kind;
        spec.action = c.kind;
        const std::vector<ReadingRow> rows = DecodeOneRecord(spec);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].product, "");
        EXPECT_EQ(rows[0].correctiveAction, "");
        EXPECT_EQ(rows[0].location, "L0");
        EXPECT_EQ(rows[0].user, "U0");
    }
}

// Checks both edges by one byte: in this 79-byte block the product points to offset 79, where an
// off-by-one bound would let it through, and the user to the byte before offset 0.
TEST(ReadingsBlock, APointerJustPastTheBlockIsOutside) {
    std::vector<uint8_t> block = BlockBuilder().Build({RecordSpec{}});
    KxReadingRecordEx record;
    std::memcpy(&record, block.data(), sizeof record);
    record.reading.productName = reinterpret_cast<char*>(block.data() + block.size());
    record.reading.userName = reinterpret_cast<char*>(block.data()) - 1;
    // The record is patched in place, so the buffer doesn't move and its remaining pointers stay
    // valid.
    std::memcpy(block.data(), &record, sizeof record);
    const std::vector<ReadingRow> rows = DecodeReadingsBlock(block.data(), block.size(), 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].product, "");
    EXPECT_EQ(rows[0].user, "");
}

// Dates and times that do not encode give the zero date-time, never an exception.
TEST(ReadingsBlock, DateTimesThatDoNotEncodeAreZero) {
    // Apart from the all-zero case, each case spoils a single field. Hour 24 and millisecond 1000
    // come with a valid date, so a result of 0.0 also shows that the date isn't kept when only the
    // time fails.
    struct Case {
        const char* name;
        KxDateTime time;
    };
    for (const Case& c : {Case{"all zero", KxDateTime{}}, Case{"month 13", KxDateTime{2024, 13, 0, 1, 0, 0, 0, 0}},
                          Case{"30 February", KxDateTime{2024, 2, 0, 30, 0, 0, 0, 0}},
                          Case{"hour 24", KxDateTime{2024, 2, 0, 3, 24, 0, 0, 0}},
                          Case{"millisecond 1000", KxDateTime{2024, 2, 0, 3, 1, 0, 0, 1000}},
                          Case{"year 0", KxDateTime{0, 1, 0, 1, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        RecordSpec spec;
        spec.time = c.time;
        const std::vector<ReadingRow> rows = DecodeOneRecord(spec);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].time, 0.0);
    }
}

// The count and the size the library returned both bound the records read.
TEST(ReadingsBlock, ReadsOnlyWholeRecordsWithinCountAndSize) {
    // Three records take 192 bytes, their texts 36 and the tail 3, 231 in all. The 39 bytes behind
    // the records are too few to pass for a fourth one.
    std::vector<uint8_t> block = BlockBuilder().Build({RecordSpec{}, RecordSpec{}, RecordSpec{}});
    const size_t record = sizeof(KxReadingRecordEx);
    struct Case {
        const char* name;
        size_t size;
        uint32_t count;
        size_t rows;
    };
    // The expected rows are the smaller of the count and the whole records in the size: 231 / 64
    // gives 3 against a count of 1000, 160 / 64 gives 2, and 63 / 64 gives 0.
    for (const Case& c :
         {Case{"count below the records", block.size(), 2, 2}, Case{"count above the block", block.size(), 1000, 3},
          Case{"size cuts the third record", 2 * record + record / 2, 3, 2},
          Case{"size below one record", record - 1, 3, 0}, Case{"count 0", block.size(), 0, 0},
          Case{"size 0", 0, 3, 0}}) {
        SCOPED_TRACE(c.name);
        // A copy of exactly the given size, so that the sanitizer sees any read past it.
        std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(c.size));
        // The copied records still point into the first block, which lies outside this copy, so
        // only the number of rows is compared and not their texts.
        EXPECT_EQ(DecodeReadingsBlock(cut.data(), cut.size(), c.count).size(), c.rows);
    }
    // A null block gives no rows even when the size and the count claim some.
    EXPECT_TRUE(DecodeReadingsBlock(nullptr, 100, 3).empty());
}

// Bit 0x08 means low and bit 0x02 high; low wins when both are set, as in 0x0A and 0xFF. The other
// bits don't matter: 0xF5 has neither of the two and reads as Ok.
TEST(ReadingsBlock, LevelTextFollowsTheLowBitFirst) {
    const std::string low = "Low";
    const std::string high = "High";
    const std::string ok = "Ok";
    struct Case {
        uint16_t flags;
        // A reference to one of the three strings above, which therefore have to outlive the
        // cases.
        const std::string& level;
    };
    for (const Case& c : {Case{0x00, ok}, Case{0x08, low}, Case{0x02, high}, Case{0x0A, low}, Case{0xF5, ok},
                          Case{0xFF, low}, Case{0x01, ok}}) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(ReadingLevelText(c.flags, low, high, ok), c.level);
    }
}

// The fuzz target's seeds decode as their names say.
TEST(ReadingsBlock, TheFuzzSeedsDecodeAsNamed) {
    const std::filesystem::path folder = std::filesystem::path(KX_SOURCE_DIR) / "fuzz/corpus/AppReadingsBlock";
    // Runs a seed file through the same input class as the fuzz target, which supplies block, size
    // and count. A missing file reads as no bytes and is reported by name.
    const auto decode = [&](const char* name) {
        std::ifstream stream(folder / name, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << name;
        const fuzz::ReadingsBlockInput input(bytes.data(), bytes.size());
        return DecodeReadingsBlock(input.Block(), input.Size(), input.Count());
    };
    std::vector<ReadingRow> rows = decode("two-readings");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].location, "Kitchen");
    EXPECT_EQ(rows[0].product, "Chicken");
    EXPECT_EQ(rows[0].scale, 2);
    EXPECT_EQ(rows[1].correctiveAction, "Reheat");
    EXPECT_EQ(rows[1].flags, 0x0A);

    rows = decode("null-and-outside");
    ASSERT_EQ(rows.size(), 1u);
    // The joined string is empty only if all four texts are.
    EXPECT_EQ(rows[0].product + rows[0].location + rows[0].user + rows[0].correctiveAction, "");

    rows = decode("unterminated-at-end");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].location, "Oven");
    EXPECT_EQ(rows[0].product, "");

    EXPECT_EQ(decode("count-beyond-block").size(), 1u);
    rows = decode("dates-that-do-not-encode");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time, 0.0);
    EXPECT_EQ(rows[1].time, 0.0);
    // The second record is incomplete, so only the first one counts.
    EXPECT_EQ(decode("cut-in-the-second-record").size(), 1u);
}

} // namespace
} // namespace kx::app
