// The stored user database block as the settings store holds it: scrambled whole, so that neither the marker
// nor the path shows, and refused with "no path" when anything about it is wrong.
#include "core/base/Checksum.h"
#include "core/base/KeyRingScrambler.h"
#include "core/settings/UserManagement.h"
#include "platform/ByteOrder.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kx;
using Bytes = std::vector<uint8_t>;

constexpr char kRoot[] = "Software\\Kelvra VMQ";
const std::u16string kPath = u"/srv/users/database.db";

Bytes Utf16Bytes(std::u16string_view text) {
    Bytes bytes(2 * text.size());
    for (size_t index = 0; index < text.size(); ++index) {
        platform::StoreLE16(bytes.data() + 2 * index, static_cast<uint16_t>(text[index]));
    }
    return bytes;
}

bool Holds(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

Bytes Transformed(Bytes bytes, std::string_view key, uint32_t direction, uint32_t chaining) {
    KeyRingScrambler scrambler(key, direction, chaining);
    scrambler.Transform(bytes.data(), bytes.size());
    return bytes;
}

// A block in the clear: the marker, the path, a NUL and zeros after it, no checksum yet.
Bytes PlainBlock(std::u16string_view path) {
    Bytes block(kUserBlockSize, 0);
    std::copy(kUserBlockMarker.begin(), kUserBlockMarker.end(), block.begin());
    const Bytes characters = Utf16Bytes(path);
    std::copy(characters.begin(), characters.end(), block.begin() + kUserBlockMarkerSize);
    return block;
}

Bytes Sealed(Bytes block, std::string_view key = kUserBlockKeyText) {
    SealUserDatabaseBlock(block, key);
    return block;
}

TEST(UserDatabaseBlock, NeitherTheMarkerNorThePathShowsInTheStoredBytes) {
    const auto block = BuildUserDatabaseBlock(kPath);
    ASSERT_TRUE(block.has_value());
    ASSERT_EQ(block->size(), kUserBlockSize);
    EXPECT_FALSE(Holds(*block, Bytes(kUserBlockMarker.begin(), kUserBlockMarker.end())));
    EXPECT_FALSE(Holds(*block, Utf16Bytes(kPath)));
    EXPECT_FALSE(Holds(*block, Bytes(kPath.begin(), kPath.end())));

    // Under the key, chained, from fresh rings, the block reads as marker, path and NUL, with its checksum over
    // everything before it.
    const Bytes plain = Transformed(*block, kUserBlockKeyText, 1, KeyRingScrambler::kChained);
    EXPECT_TRUE(std::equal(kUserBlockMarker.begin(), kUserBlockMarker.end(), plain.begin()));
    const Bytes characters = Utf16Bytes(kPath);
    EXPECT_TRUE(std::equal(characters.begin(), characters.end(), plain.begin() + kUserBlockMarkerSize));
    EXPECT_EQ(platform::LoadLE16(plain.data() + kUserBlockMarkerSize + characters.size()), 0u);
    Checksum checksum(9);
    checksum.Compute(plain.data(), kUserBlockSize - 4);
    uint8_t expected[4] = {};
    checksum.Store(expected);
    EXPECT_TRUE(std::equal(expected, expected + 4, plain.end() - 4));
}

TEST(UserDatabaseBlock, DamagedOrForeignBlocksAreRefusedFromBytesAndFromTheStore) {
    test::ScratchSettings settings;
    const Bytes good = Sealed(PlainBlock(kPath));
    ASSERT_EQ(ParseUserDatabaseBlock(good), kPath);

    Bytes wrongMarker = PlainBlock(kPath);
    wrongMarker[7] = '2';
    Bytes wrongChecksum = good;
    wrongChecksum.back() ^= 0x01;
    Bytes unterminated(kUserBlockSize, 'a');
    std::copy(kUserBlockMarker.begin(), kUserBlockMarker.end(), unterminated.begin());
    // Right in every field, but never scrambled, or scrambled without chaining.
    const Bytes inTheClear = Transformed(good, kUserBlockKeyText, 1, KeyRingScrambler::kChained);
    Bytes padded = good;
    padded.resize(540, 0);

    const struct {
        const char* name;
        Bytes block;
    } cases[] = {
        {"a wrong marker", Sealed(wrongMarker)},
        {"a wrong checksum", wrongChecksum},
        {"a path without its NUL", Sealed(unterminated)},
        {"another key", Sealed(PlainBlock(kPath), "another key text")},
        {"stored in the clear", inTheClear},
        {"scrambled without chaining", Transformed(inTheClear, kUserBlockKeyText, 0, 0)},
        {"eight bytes more", padded},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"empty", Bytes{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseUserDatabaseBlock(c.block), std::nullopt);
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue(kRoot, "User Database", c.block));
        std::u16string path = u"left over";
        EXPECT_EQ(ReadUserDatabasePath(path), StoredPath::kDamaged);
        EXPECT_EQ(path, u"");
    }
    ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue(kRoot, "User Database", good));
    std::u16string path;
    EXPECT_EQ(ReadUserDatabasePath(path), StoredPath::kRead);
    EXPECT_EQ(path, kPath);
}

// The fuzz target's seeds are blocks of the real writer, and refused ones beside them; each reads back as it
// should. With KX_FUZZ_SEED_DIR naming a folder, the test also writes them there.
TEST(UserDatabaseBlock, SeedsForTheFuzzTarget) {
    Bytes unterminated(kUserBlockSize, 'a');
    std::copy(kUserBlockMarker.begin(), kUserBlockMarker.end(), unterminated.begin());
    const std::u16string nonAscii = u"/data/\u00e9quipe/\u65e5\u672c.db";
    const std::u16string longest(kUserPathCharacters - 1, u'p');
    struct Seed {
        const char* name;
        Bytes bytes;
        std::optional<std::u16string> path; // what the block reads back as; none when it is refused
    };
    const Seed seeds[] = {
        {"plain-path", *BuildUserDatabaseBlock(kPath), kPath},
        {"empty-path", *BuildUserDatabaseBlock(u""), std::u16string()},
        {"non-ascii-path", *BuildUserDatabaseBlock(nonAscii), nonAscii},
        {"longest-path", *BuildUserDatabaseBlock(longest), longest},
        {"unterminated-path", Sealed(unterminated), std::nullopt},
        {"another-key", Sealed(PlainBlock(kPath), "another key text"), std::nullopt},
    };
    const char* folder = std::getenv("KX_FUZZ_SEED_DIR");
    for (const auto& seed : seeds) {
        EXPECT_EQ(ParseUserDatabaseBlock(seed.bytes), seed.path) << seed.name;
        if (folder == nullptr || folder[0] == '\0') {
            continue;
        }
        std::ofstream out(std::filesystem::path(folder) / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        ASSERT_TRUE(out.good()) << seed.name;
    }
}

} // namespace
