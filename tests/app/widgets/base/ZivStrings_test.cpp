// The component set's numbered strings: the built-in "STR0" resource, lookups, and damaged resources.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/base/Zivsrmgr.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kx::widgets {

// Checks the string resource from both ends: text looked up by numeric id, and the raw bytes that
// hold it. The built-in image is compared with its source table and walked entry by entry, while a
// hand-built 38-byte image serves the tests of reading, code page conversion and refusal. The
// damage tests change copies of a valid image and expect either an EZivException or, for random
// changes, possibly a readable resource.
extern const uint8_t kZivStringResource[];
extern const size_t kZivStringResourceSize;

namespace {

// Does no bounds check, so the caller must know that four bytes exist at the offset.
uint32_t read32(const uint8_t* data, size_t at) {
    return platform::LoadLE32(data + at);
}

void put32(std::vector<uint8_t>& data, size_t at, uint32_t value) {
    platform::StoreLE32(data.data() + at, value);
}

// A small resource: ids 10 "ab" and 20 "c".
std::vector<uint8_t> smallResource() {
    std::vector<uint8_t> data = {'S', 'T', 'R', '0', 2, 0, 0, 0};
    // 8 header bytes, two 12-byte entries and 6 text bytes make 38, so the texts start at 32.
    data.resize(8 + 24 + 6);
    // Each entry is id, byte offset, then length in 16-bit units. "ab" has length 2 and fills
    // bytes 32 to 35, which puts "c" at 36.
    put32(data, 8, 10);
    put32(data, 12, 32);
    put32(data, 16, 2);
    put32(data, 20, 20);
    put32(data, 24, 36);
    put32(data, 28, 1);
    const uint8_t texts[] = {'a', 0, 'b', 0, 'c', 0};
    std::copy(std::begin(texts), std::end(texts), data.begin() + 32);
    return data;
}

TEST(ZivStringsTest, LookupsGiveTheTextOrUnknown) {
    struct Case {
        uint16_t id;
        const char* text;
    };
    // Texts must match exactly, spelling and double spaces included. "(Unknown)" at 30277 is a
    // stored text, unlike the "Unknown" expected for the last five ids, which include both ends of
    // the 16-bit range.
    const std::vector<Case> cases = {
        {30168, "Unknown Error condition"},
        {30170, "Command table not found or command table index out of range"},
        {30189, "No Window's timers are available"},
        {30215, "Invalid font assignemnt. Font must be a TFont or TZivFixedFont"},
        {30266, "Grid"},
        {30275, "Default"},
        {30277, "(Unknown)"},
        {30285, " - Desc"},
        {30287, "&Restore"},
        {30403, "Invalid operation: Call AddSplit for split menus"},
        {30500, "Black"},
        {30515, "White"},
        {33768, "ccNone"},
        {33768 + 41, "ccGotoMarker9"},
        {33768 + 75, "ccWordRight"},
        {34068, "String"},
        {34083, "Time"},
        {34468, "X  any character"},
        {34491, "8  User 8"},
        {30384, "Unknown"},
        {30222, "Unknown"},
        {30228, "Unknown"},
        {0, "Unknown"},
        {65535, "Unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetZivStr(c.id), c.text) << c.id;
    }
}

TEST(ZivStringsTest, TheBuiltInResourceHoldsTheSourceTableInTheStr0Layout) {
    const uint8_t* data = kZivStringResource;
    // Stops the test here if the header is incomplete, because the reads below are unchecked.
    ASSERT_GE(kZivStringResourceSize, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), 4), "STR0");
    const uint32_t count = read32(data, 4);

    // Every line of the source table is in the resource, and nothing else.
    std::ifstream table(KX_SOURCE_DIR "/app/widgets/base/ZivStrings.txt");
    ASSERT_TRUE(table);
    std::string line;
    uint32_t lines = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        ++lines;
        // Only the first tab separates id from text; later ones would belong to the text.
        const size_t tab = line.find('\t');
        EXPECT_EQ(GetZivStr(static_cast<uint16_t>(std::stoi(line.substr(0, tab)))), line.substr(tab + 1)) << line;
    }
    // The lookups show that the lines are present; the equal count rules out extra entries.
    EXPECT_EQ(count, lines);
    EXPECT_EQ(ZivStr().Count(), lines);

    // Ascending ids; texts stored one after another from the end of the table to the end of the resource.
    uint32_t expectedOffset = 8 + 12 * count;
    // Starting at 0 with a strict comparison also means that id 0 can't be stored.
    uint32_t previousId = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = read32(data, 8 + 12 * i);
        EXPECT_GT(id, previousId);
        previousId = id;
        EXPECT_EQ(read32(data, 8 + 12 * i + 4), expectedOffset);
        // Lengths count 16-bit units, so they are doubled to get bytes.
        expectedOffset += 2 * read32(data, 8 + 12 * i + 8);
    }
    EXPECT_EQ(expectedOffset, kZivStringResourceSize);
    EXPECT_GE(previousId, 34491u);
}

TEST(ZivStringResourceTest, ReadsAnImageAndGivesEmptyTextForAbsentIds) {
    const TZivStringResource resource(smallResource());
    EXPECT_EQ(resource.Count(), 2u);
    EXPECT_EQ(resource.GetString(10), "ab");
    EXPECT_EQ(resource.GetString(20), "c");
    // 15 falls between the two stored ids and 30 after the last, so the search misses in both
    // places.
    EXPECT_EQ(resource.GetString(15), "");
    EXPECT_EQ(resource.GetString(30), "");
}

TEST(ZivStringResourceTest, NonLatinTextIsConvertedToTheCodePage) {
    std::vector<uint8_t> data = smallResource();
    // "ab" becomes the euro sign and a character outside the code page.
    data[32] = 0xAC;
    data[33] = 0x20;
    data[34] = 0x00;
    data[35] = 0x4E;
    const TZivStringResource resource(data);
    // Read as little-endian, the units are U+20AC, which becomes byte 0x80, and U+4E00, which
    // becomes '?'.
    EXPECT_EQ(resource.GetString(10), "\x80?");
}

TEST(ZivStringResourceTest, DamagedResourcesAreRefused) {
    struct Damage {
        const char* name;
        void (*apply)(std::vector<uint8_t>&);
    };
    // Each entry breaks one rule of the 38-byte image. A count of 3 needs 8 + 36 = 44 bytes; a
    // length of 2 at offset 36 ends at 40; a length of 0x80000000 doubles to 0 in 32-bit
    // arithmetic, so a wrapped sum would look valid.
    const std::vector<Damage> damages = {
        {"empty", [](std::vector<uint8_t>& d) { d.clear(); }},
        {"short header", [](std::vector<uint8_t>& d) { d.resize(6); }},
        {"wrong magic", [](std::vector<uint8_t>& d) { d[3] = '1'; }},
        {"count beyond the data", [](std::vector<uint8_t>& d) { put32(d, 4, 3); }},
        {"huge count", [](std::vector<uint8_t>& d) { put32(d, 4, 0xFFFFFFFF); }},
        {"ids out of order", [](std::vector<uint8_t>& d) { put32(d, 20, 5); }},
        {"id given twice", [](std::vector<uint8_t>& d) { put32(d, 20, 10); }},
        {"text past the end", [](std::vector<uint8_t>& d) { put32(d, 28, 2); }},
        {"huge length", [](std::vector<uint8_t>& d) { put32(d, 16, 0x80000000); }},
        {"text inside the table", [](std::vector<uint8_t>& d) { put32(d, 12, 4); }},
        {"offset past the end", [](std::vector<uint8_t>& d) { put32(d, 24, 0xFFFFFFF0); }},
    };
    for (const Damage& damage : damages) {
        // A fresh copy for each case keeps the damages from adding up.
        std::vector<uint8_t> data = smallResource();
        damage.apply(data);
        // The braces matter: with parentheses the statement would declare a new variable called
        // data instead of constructing from the vector.
        EXPECT_THROW(TZivStringResource{data}, EZivException) << damage.name;
    }
    EXPECT_THROW(TZivStringResource{std::string("NO_SUCH_RESOURCE")}, EZivException);
}

TEST(ZivStringResourceTest, RandomDamageToTheRealResourceIsRefusedOrReadSafely) {
    // The fixed seed and plain remainders repeat the same damage on every run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    const std::vector<uint8_t> original(kZivStringResource, kZivStringResource + kZivStringResourceSize);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> data = original;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            // Mostly the header and table, where damage matters.
            const size_t at =
                random() % 2 == 0 ? random() % std::min<size_t>(data.size(), 200) : random() % data.size();
            data[at] = static_cast<uint8_t>(random());
        }
        if (random() % 5 == 0) {
            data.resize(random() % data.size());
        }
        // Both outcomes pass, since a changed byte may leave the image valid. An exception of
        // another type escapes the catch and fails the test.
        try {
            const TZivStringResource resource(data);
            // The results are dropped because damage may change a text legitimately; the lookups
            // only have to finish.
            for (uint32_t id : {30168u, 30277u, 34491u, 12345u}) {
                (void)resource.GetString(id);
            }
        } catch (const EZivException&) {
        }
    }
}

} // namespace
} // namespace kx::widgets
