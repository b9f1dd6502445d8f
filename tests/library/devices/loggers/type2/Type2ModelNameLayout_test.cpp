/*
 * Checks two conversions that start from a logger's stored description. The first turns a channel
 * table into a part number, where the channels' kinds and flags and the version pick the prefix.
 * The second rewrites the pages in a transfer buffer from layout 2 to layout 3: FillLayout2 writes
 * them through a model set to firmware 2.52, ConvertToLayout3 rewrites them in place, and a model
 * set to firmware 3.00 reads them back. The item numbers stay the same across layouts, while the
 * page and the coding behind them depend on the firmware a model is set to.
 */
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "link/DeviceBase.h"
#include "platform/WallClock.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The part number built from a channel table, and the move of a logger's user pages to layout 3.
namespace kx::type2test {
namespace {

Type2NameChannel Shown(uint16_t kind, char unit, const char* name, bool single = false, bool paired = false) {
    // The hidden flag is left at its default, so a channel counts as shown unless it was made by
    // Hidden().
    Type2NameChannel channel;
    channel.kind = kind;
    channel.unitLetter = unit;
    channel.name = name;
    channel.single = single;
    channel.paired = paired;
    return channel;
}

Type2NameChannel Hidden() {
    Type2NameChannel channel;
    channel.hidden = true;
    return channel;
}

// One shown channel marked single gives KT-DT and its unit letter, not its name. With two, the
// names are joined (P and Q give PQ) and the second one's flag picks KT. In a pair, marking the
// humidity channel single turns 2T into 2H. Three channels with four-byte addresses give KW and
// the names with no middle part, while on 2.6 a channel of kind 2 among three brings in RH.
TEST(Type2ModelName, ThePartNumberFollowsTheChannelTable) {
    const struct {
        const char* name;
        Versions versions;
        std::vector<Type2NameChannel> channels;
        const char* expected;
    } cases[] = {
        {"a temperature channel with a hidden one behind it",
         {2, 6, 2, 52},
         {Shown(8, 'C', "T1", true), Hidden()},
         "KT-DT-C"},
        {"the second shown channel makes the temperature prefix",
         {2, 6, 2, 52},
         {Shown(8, 'x', "P"), Shown(8, 'F', "Q", true)},
         "KT-DT-PQ"},
        {"a temperature and humidity pair",
         {2, 6, 2, 52},
         {Shown(8, 'C', "T", false, true), Shown(2, '%', "RH", false, true)},
         "KS-2T-HRH"},
        {"a pair with a humidity channel of its own",
         {2, 6, 2, 52},
         {Shown(8, 'C', "T", false, true), Shown(2, '%', "RH", true, true)},
         "KS-2H-HRH"},
        {"three channels on four-byte addresses",
         {3, 2, 3, 1},
         {Shown(8, 'x', "AB"), Shown(8, 'x', "CD"), Shown(4, 'x', "EF")},
         "KW-ABCDEF"},
        {"humidity among three channels",
         {2, 6, 2, 52},
         {Shown(8, 'x', "a"), Shown(8, 'x', "b"), Shown(2, 'x', "c")},
         "KS-RH-abc"},
        {"a hidden channel in front is skipped",
         {2, 6, 2, 52},
         {Hidden(), Shown(8, 'F', "T", true), Hidden()},
         "KT-DT-F"},
    };
    ScopedConnection record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Type2Model model(record.get());
        SetVersions(model, c.versions);
        // Zeroed beforehand, so the text compared below is what the call wrote.
        char text[64] = {};
        ASSERT_TRUE(model.GetModelName(text, sizeof text, c.channels));
        EXPECT_STREQ(text, c.expected);
    }
}

TEST(Type2ModelName, WithoutATableOrItsTextsThereIsNoName) {
    ScopedConnection record;
    Type2Model model(record.get());
    char text[8] = "old";
    record->errorCode = 0;
    // A table with nothing but hidden channels counts as no table: it gives the same sensor error
    // as the empty one below.
    EXPECT_FALSE(model.GetModelName(text, sizeof text, {Hidden()}));
    EXPECT_EQ(record->errorCode, kErrorSensors);
    EXPECT_FALSE(model.GetModelName(text, sizeof text, {}));
    EXPECT_EQ(record->errorCode, kErrorSensors);
    // A shown channel without a name is a different failure from a table without shown channels,
    // and so is a null output buffer: both report kErrorObjectMissing.
    EXPECT_FALSE(
        model.GetModelName(text, sizeof text, {Shown(8, 'x', nullptr), Shown(8, 'x', "b"), Shown(8, 'x', "c")}));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    EXPECT_FALSE(model.GetModelName(nullptr, 8, {Shown(8, 'x', "b")}));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    // The slot without a table.
    record->errorCode = 0;
    EXPECT_FALSE(model.GetModelName(text, 1));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    // A long name is cut to the buffer.
    char shortText[6];
    // Six bytes hold five characters and the terminating zero.
    ASSERT_TRUE(model.GetModelName(shortText, sizeof shortText, {Shown(8, 'x', "LONGNAME")}));
    EXPECT_STREQ(shortText, "KS-DT");
}

// A layout-2 logger's pages as a transfer buffer holds them: page 0 with the identity and the channel rows,
// pages 1 and 2 with the calibration page, the texts, the password and the option byte.
void FillLayout2(TransferBuffer& buffer) {
    // gtest's ASSERT macros need a function returning void, so the pages go out through the buffer
    // argument. This record is separate from the caller's, which keeps errors raised here out of
    // the test's own checks.
    ScopedConnection record;
    Type2Model layout2(record.get());
    // StoreItem places and codes an item by the firmware the model holds, so 2.52 has to be set
    // before anything is stored.
    SetVersions(layout2, {2, 4, 2, 52});
    ByteBuffer page0 = MemoryBlock(3, 0x7560, 128);
    // 12 bytes are the leading byte and "kelvra 2.52" without its terminating zero.
    std::memcpy(page0.Data(), "\x0bkelvra 2.52", 12);
    // Kind codes as layout 2 numbers them. The conversion has to renumber these, while the type
    // codes below them carry over unchanged.
    const uint16_t codes[] = {8, 6};
    const uint16_t types[] = {252, 3};
    const double lows[] = {-10.0, 0.0};
    const double highs[] = {50.0, 100.0};
    for (uint32_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(layout2.StoreItem(page0, &codes[c], 24, c));
        ASSERT_TRUE(layout2.StoreItem(page0, &types[c], 25, c));
        ASSERT_TRUE(layout2.StoreItem(page0, &lows[c], 27, c));
        ASSERT_TRUE(layout2.StoreItem(page0, &highs[c], 26, c));
    }
    // Filled with 0x5A and given no items, so that after the conversion a change to this page
    // would show.
    ByteBuffer page1 = MemoryBlock(4, 0x7E00, 128, 0x5A);
    ByteBuffer page2 = MemoryBlock(4, 0x7E80, 128);
    // Texts 0 and 2 are stored and the others left out, which lets the reading side check a gap as
    // well.
    ASSERT_TRUE(layout2.StoreItem(page2, "Dock", 15, 0));
    ASSERT_TRUE(layout2.StoreItem(page2, "Chiller", 15, 2));
    ASSERT_TRUE(layout2.StoreItem(page2, "Main site", 5, 0));
    ASSERT_TRUE(layout2.StoreItem(page2, "Freezer 2", 14, 0));
    const uint16_t option = 0x42;
    ASSERT_TRUE(layout2.StoreItem(page2, &option, 10, 0));
    ASSERT_TRUE(buffer.StoreBlock(page0));
    ASSERT_TRUE(buffer.StoreBlock(page1));
    ASSERT_TRUE(buffer.StoreBlock(page2));
}

ByteBuffer Held(TransferBuffer& buffer, uint32_t area, uint32_t address) {
    // The request is described by area, address and length, and ReadBlock fills it from the
    // buffer. EXPECT is used because a function that returns a value cannot contain ASSERT.
    ByteBuffer block;
    block.areaKind = area;
    block.address = address;
    block.regionLength = 128;
    EXPECT_TRUE(buffer.ReadBlock(block)) << std::hex << address;
    return block;
}

TEST(Type2ModelLayout, Layout2PagesAreRewrittenForFirmware300) {
    // The clock is held still so that the outcome cannot depend on the day of the run.
    platform::FakeWallClock clock(1748736000); // 2025-06-01
    platform::ScopedWallClock useClock(clock);
    TransferBuffer buffer;
    FillLayout2(buffer);
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {2, 4, 2, 52});
    ASSERT_TRUE(model.ConvertToLayout3(buffer));
    EXPECT_EQ(model.GetIdentMajor(), 2) << "the model's own identification is restored";
    EXPECT_EQ(model.Part().VersionMinor(), 52);

    // Read back as firmware 3.00.
    Type2Model layout3(record.get());
    // The same link version with firmware 3.00, so the changed firmware alone makes this model
    // look for the items in their layout 3 places.
    SetVersions(layout3, {2, 4, 3, 0});
    ByteBuffer page0 = Held(buffer, 3, 0x7560);
    EXPECT_EQ(std::memcmp(page0.Data(), "\x0bkelvra 3.00", 12), 0);
    char out[kType2ItemOutCapacity] = {};
    const uint16_t codes[] = {6, 5};
    const uint16_t types[] = {252, 3};
    for (uint32_t c = 0; c < 2; ++c) {
        uint16_t word = 0;
        // FormatItem writes numbers in their own binary form through the char pointer, two bytes
        // for a word and eight for a double. The return value 1 is the sign that the item was
        // found.
        ASSERT_EQ(layout3.FormatItem(reinterpret_cast<char*>(&word), page0, 24, c), 1u);
        EXPECT_EQ(word, codes[c]) << "kind codes 8 and 6 become 6 and 5";
        ASSERT_EQ(layout3.FormatItem(reinterpret_cast<char*>(&word), page0, 25, c), 1u);
        EXPECT_EQ(word, types[c]);
    }
    double value = 0;
    ASSERT_EQ(layout3.FormatItem(reinterpret_cast<char*>(&value), page0, 27, 0), 1u);
    EXPECT_DOUBLE_EQ(value, -10.0);
    ASSERT_EQ(layout3.FormatItem(reinterpret_cast<char*>(&value), page0, 26, 1), 1u);
    EXPECT_DOUBLE_EQ(value, 100.0);
    // Items 5, 14 and 10 were stored on page 2 at 0x7E80 and are now read from page 0.
    ASSERT_EQ(layout3.FormatItem(out, page0, 5, 0), 1u);
    EXPECT_STREQ(out, "Main site");
    ASSERT_EQ(layout3.FormatItem(out, page0, 14, 0), 1u);
    EXPECT_STREQ(out, "Freezer 2") << "the scrambled password, now as text";
    uint16_t option = 0;
    ASSERT_EQ(layout3.FormatItem(reinterpret_cast<char*>(&option), page0, 10, 0), 1u);
    EXPECT_EQ(option, 0x42);

    // The texts move to page 3, which layout 2 does not have; the calibration page stays.
    ByteBuffer page3 = Held(buffer, 4, 0x7F00);
    ASSERT_EQ(layout3.FormatItem(out, page3, 15, 0), 1u);
    EXPECT_STREQ(out, "Dock");
    ASSERT_EQ(layout3.FormatItem(out, page3, 15, 2), 1u);
    EXPECT_STREQ(out, "Chiller");
    // Text 4 was not stored in layout 2 and has to come out empty, not as leftover bytes.
    ASSERT_EQ(layout3.FormatItem(out, page3, 15, 4), 1u);
    EXPECT_STREQ(out, "");
    ByteBuffer page1 = Held(buffer, 4, 0x7E00);
    // The first and last bytes stand for the whole page: 0x5A at both ends means it was not
    // rewritten.
    EXPECT_EQ(page1.Data()[0], 0x5A);
    EXPECT_EQ(page1.Data()[127], 0x5A);
}

TEST(Type2ModelLayout, OnlyPagesOfAnEarlierLayoutAreConverted) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {3, 2, 3, 1});

    // Without page 0 a page 0 naming firmware 3.00 is put in.
    TransferBuffer empty;
    // The call returns false because there was nothing to convert, and yet it changes the buffer:
    // the false result does not mean that the buffer is as before.
    EXPECT_FALSE(model.ConvertToLayout3(empty));
    ByteBuffer page0 = Held(empty, 3, 0x7560);
    EXPECT_EQ(std::memcmp(page0.Data(), "\x0bkelvra 3.00", 12), 0);

    // A page 0 of a later firmware is left alone.
    TransferBuffer later;
    // The filler 0x11 lets the comparison below cover all 128 bytes and not just the identity
    // text.
    ByteBuffer newer = MemoryBlock(3, 0x7560, 128, 0x11);
    std::memcpy(newer.Data(), "\x0bkelvra 3.01", 12);
    ASSERT_TRUE(later.StoreBlock(newer));
    EXPECT_FALSE(model.ConvertToLayout3(later));
    ByteBuffer kept = Held(later, 3, 0x7560);
    EXPECT_EQ(DataOf(kept), DataOf(newer));

    // A firmware without user pages has nothing to convert, and says which firmware it is.
    SetVersions(model, {2, 4, 2, 51});
    TransferBuffer old;
    FillLayout2(old);
    record->errorCode = 0;
    // The pages say 2.52 and could be converted, but the model is set to 2.51. The model's own
    // firmware decides, and the check comes before anything is written, so page 0 still carries
    // its old text.
    EXPECT_FALSE(model.ConvertToLayout3(old));
    EXPECT_EQ(record->errorCode, kErrorInitialisedVersion);
    EXPECT_STREQ(record->errorContext, "2.51");
    ByteBuffer untouched = Held(old, 3, 0x7560);
    EXPECT_EQ(std::memcmp(untouched.Data(), "\x0bkelvra 2.52", 12), 0);
}

} // namespace
} // namespace kx::type2test
