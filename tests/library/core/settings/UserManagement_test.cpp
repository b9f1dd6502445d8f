/*
 * Checks that a user database path survives being packed into its stored block, and that file
 * items are audited only when the user's profile asks for it. The block tests work on bytes alone.
 * The audit test has the settings name a test library, steers that library through environment
 * variables and compares the log of the calls it received.
 */
#include "core/settings/UserManagement.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchSettings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace kx;

TEST(UserDatabaseBlock, PathsRoundTripAndTooLongOnesAreRefused) {
    struct Case {
        const char* name;
        std::u16string path;
    };
    const Case cases[] = {{"empty", u""},
                          {"plain", u"/srv/users/database.db"},
                          {"beyond Latin-1", u"/data/\u00e9quipe/\u65e5\u672c.db"},
                          {"longest", std::u16string(kUserPathCharacters - 1, u'a')}};
    for (const Case& test : cases) {
        const auto block = BuildUserDatabaseBlock(test.path);
        ASSERT_TRUE(block.has_value()) << test.name;
        EXPECT_EQ(block->size(), kUserBlockSize) << test.name;
        EXPECT_EQ(ParseUserDatabaseBlock(*block), test.path) << test.name;
    }
    // The limit counts the closing NUL: one character fewer is the longest path that fits, and the
    // full number is refused.
    EXPECT_FALSE(BuildUserDatabaseBlock(std::u16string(kUserPathCharacters, u'a')).has_value());
    // The length 3 is given because a view made from the bare literal would end at the NUL.
    EXPECT_FALSE(BuildUserDatabaseBlock(std::u16string_view(u"a\0b", 3)).has_value()) << "an embedded NUL";
    EXPECT_EQ(ParseUserDatabaseBlock({}), std::nullopt);
}

TEST(UserDatabaseBlock, SeedsOfTheFuzzTargetAreValidBlocks) {
    const std::filesystem::path folder = std::filesystem::path(KX_SOURCE_DIR) / "fuzz/corpus/UserDatabaseBlock";
    for (const auto& [file, path] : {std::pair<const char*, std::u16string>{"plain-path", u"/srv/users/database.db"},
                                     {"empty-path", u""},
                                     {"non-ascii-path", u"/data/\u00e9quipe/\u65e5\u672c.db"}}) {
        // A file that cannot be opened yields no bytes, which parse as no path, so a missing seed
        // fails the test.
        std::ifstream stream(folder / file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ParseUserDatabaseBlock(bytes), path) << file;
    }
}

class UserManagementTest : public testing::Test {
protected:
    // Runs before the test body, so the library's path is in the settings before Start is called.
    UserManagementTest() {
        log_ = settings_.File("outside-calls.log");
        environment_.Set("KX_STAND_IN_USER_LOG", log_.c_str());
        environment_.Set("KX_STAND_IN_USER_ANSWERS", nullptr);
        platform::SettingsStore::LocalMachine().WriteValue("Software\\Kelvra VMQ", "User Library",
                                                           std::string(KX_STAND_IN_USER_LIBRARY));
    }
    // The destructor body runs before the members are destroyed, so users_ stops while the
    // settings and the environment are still in place.
    ~UserManagementTest() override { users_.Stop(); }

    std::string Calls() const {
        std::ifstream file(log_);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    test::ScratchSettings settings_;
    test::ScopedEnvironment environment_;
    std::string log_;
    UserManagement users_;
};

TEST_F(UserManagementTest, FileItemsAreAuditedOnlyWhenTheProfileAsksForIt) {
    ASSERT_TRUE(WriteUserDatabasePath(u"/srv/db"));
    environment_.Set("KX_STAND_IN_USER_PROFILE", "0x40");
    users_.Start();
    users_.AuditFileItem(u"Item 1", true, u"Added");
    users_.AuditFileItem(std::u16string(200, u'x'), false, u"Not added");
    // Success and failure differ in the last number: 33554449 is 0x02000011 and 33554450 is
    // 0x02000012. The 264 is the same for an item of 6 characters and one of 200.
    EXPECT_EQ(Calls(), "GetUserProfile /srv/db\nLogAppend /srv/db 264 33554449\nLogAppend /srv/db 264 33554450\n");

    // Empties the log, so that the next comparison sees only the calls of the second half.
    std::ofstream(log_, std::ios::trunc);
    // 0xBF is 0xFF without 0x40: the other seven low bits together do not turn auditing on.
    environment_.Set("KX_STAND_IN_USER_PROFILE", "0xBF");
    // A second Start without a Stop asks for the profile again, which is how the new value takes
    // effect.
    users_.Start();
    users_.AuditFileItem(u"Item 1", true, u"Added");
    EXPECT_EQ(Calls(), "GetUserProfile /srv/db\n");
}

} // namespace
