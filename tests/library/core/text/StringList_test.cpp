/*
 * Checks a list that packs texts one behind another and hands out each text's byte offset as its
 * handle. The tests compare offsets as exact numbers, so they fix the layout too: a text takes its
 * length plus one terminating byte. Adding returns the offset, which later reads the text back,
 * also after the storage has grown.
 */
#include "core/text/StringList.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

TEST(StringList, AddsTextsOnceUnlessDuplicatesAreKept) {
    StringList unique;
    EXPECT_EQ(unique.Add("abc", -1, 100), 0u);
    EXPECT_EQ(unique.Add("de", -1, 100), 4u);
    EXPECT_EQ(unique.Add("abc", -1, 100), 0u);
    // "abc" takes bytes 0 to 3 and "de" 4 to 6, so the next new text starts at 7.
    EXPECT_EQ(unique.Add("ab", -1, 100), 7u) << "a prefix is another text";
    EXPECT_EQ(unique.TextsAdded(), 3u);
    EXPECT_EQ(unique.Count(), 3u);
    EXPECT_STREQ(unique.TextAt(4), "de");
    EXPECT_STREQ(unique.TextAt(7), "ab");
    // Offset 10 is just past "ab" and its terminator, where no text starts.
    EXPECT_EQ(unique.TextAt(10), nullptr);

    StringList all(StringList::kKeepDuplicates);
    EXPECT_EQ(all.Add("abc", -1, 100), 0u);
    EXPECT_EQ(all.Add("de", -1, 100), 4u);
    EXPECT_EQ(all.Add("abc", -1, 100), 7u);
}

TEST(StringList, LengthsAndRefusals) {
    StringList list;
    // Length -1 has the text measured; the last argument then caps it at 3 characters.
    EXPECT_EQ(list.Add("abcdef", -1, 3), 0u);
    EXPECT_STREQ(list.TextAt(0), "abc");
    EXPECT_EQ(list.LengthAt(0), 3u);
    // An explicit length below the cap wins: 2 of 6 characters are kept.
    EXPECT_EQ(list.Add("xyz123", 2, 10), 4u);
    EXPECT_STREQ(list.TextAt(4), "xy");
    EXPECT_EQ(list.Add(nullptr, -1, 10), StringList::kNotAdded);
    EXPECT_EQ(list.Add("", -1, 10), StringList::kNotAdded);
    EXPECT_EQ(list.Add("abc", -2, 100), StringList::kNotAdded) << "no length, never a huge one";
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Capacity(), 2048u) << "the first text reserves 2048 bytes";
}

TEST(StringList, ChangesCaseAsTheModeSays) {
    const struct {
        uint16_t mode;
        const char* in;
        const char* out;
    } cases[] = {
        {StringList::kCaseUpper, "Probe a", "PROBE A"},
        {StringList::kCaseLower, "Probe A", "probe a"},
        {StringList::kCaseLowerFirst, "ABC", "aBC"},
        {StringList::kCaseUpperFirst, "probe", "Probe"},
        {0x0A, "MiXed", "MiXed"},
    };
    for (const auto& c : cases) {
        StringList list(c.mode);
        ASSERT_EQ(list.Add(c.in, -1, 100), 0u);
        EXPECT_STREQ(list.TextAt(0), c.out) << "mode " << c.mode;
    }
    StringList upper(StringList::kCaseUpper);
    upper.Add("abc", -1, 100);
    // The list holds "ABC" by now, so this text matches it and gets the same offset.
    EXPECT_EQ(upper.Add("ABC", -1, 100), 0u) << "duplicates are found after the case change";
}

TEST(StringList, GrowsWithoutMovingOffsets) {
    StringList list;
    std::vector<uint32_t> offsets;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = "entry number " + std::to_string(i);
        offsets.push_back(list.Add(text.c_str(), -1, 100));
    }
    EXPECT_EQ(list.Count(), 1000u);
    // The 1000 texts need 16890 bytes with their terminators, well beyond the first reservation.
    EXPECT_GT(list.Capacity(), 2048u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(list.TextAt(offsets[i]), "entry number " + std::to_string(i));
        // Adding a text again must find the copy stored before the growth.
        EXPECT_EQ(list.Add(("entry number " + std::to_string(i)).c_str(), -1, 100), offsets[i]);
    }
    // A request below the present capacity succeeds as well.
    EXPECT_TRUE(list.Reserve(10));
    EXPECT_TRUE(list.Reserve(list.Capacity() + 100));
    EXPECT_EQ(list.TextAt(offsets[999]), std::string("entry number 999"));
}

} // namespace
} // namespace kx
