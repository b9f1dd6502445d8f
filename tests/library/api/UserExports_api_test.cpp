// The user exports as the program calls them, through the loaded library, with a stand-in outside
// user-management library that logs its calls and answers as the test sets it.
#include "kxapi32a.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchSettings.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kx::platform::SettingsStore;
using kx::test::LoadedLibrary;

constexpr char kRoot[] = "Software\\Kelvra VMQ";
constexpr int32_t kUnavailable = -1;
constexpr int32_t kGeneral = 0x20000001;

// High digit first and in lower case, so '/' (0x2F) gives "2f".
std::string HexByte(uint8_t byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 0xF]};
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a caller looking for the absence of something must first find something that has to
// be there.
std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A user record as the outside library defines it, with only its name filled in.
std::vector<uint8_t> UserRecord(const std::string& name) {
    std::vector<uint8_t> record(KX_OUTSIDE_USER_RECORD_SIZE, 0);
    for (size_t index = 0; index < name.size(); ++index) {
        // The name starts at byte 12 and takes two bytes a character, low byte first: "anna" fills
        // bytes 12, 14, 16 and 18. The zero fill supplies the high bytes and the end of the name,
        // so the name must leave room for them in the record.
        record[12 + 2 * index] = static_cast<uint8_t>(name[index]);
    }
    return record;
}

// The constructor only prepares the settings and the environment and loads nothing. The export
// pointers stay null until a test calls Reload or StorePathAndReload, so one of these has to come
// before the first call through a pointer.
class UserExportsTest : public testing::Test {
protected:
    // The variables must be in place before the first load, because loading can already reach the
    // outside library and leave a line in its log. Answers and profile start unset, so nothing
    // carries over from the surrounding environment.
    UserExportsTest() {
        log_ = settings_.File("outside-calls.log");
        environment_.Set("KX_STAND_IN_USER_LOG", log_.c_str());
        environment_.Set("KX_STAND_IN_USER_ANSWERS", nullptr);
        environment_.Set("KX_STAND_IN_USER_PROFILE", nullptr);
        UseOutsideLibrary(KX_STAND_IN_USER_LIBRARY);
    }

    // A separate void function because an ASSERT macro cannot be used in a constructor body. As in
    // the other helpers here, a failed ASSERT leaves only the helper, and the calling test goes
    // on.
    void UseOutsideLibrary(const std::string& name) {
        ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue(kRoot, "User Library", name));
    }

    // Loads the library afresh: the outside library, the stored path and the profile are read at load.
    void Reload() {
        // The old object has to go first. With make_unique alone, the new one would be built while
        // the old one still held the library, and a library that is still mapped does not run its
        // load-time code again.
        library_.reset();
        library_ = std::make_unique<LoadedLibrary>();
        ASSERT_TRUE(library_->IsLoaded()) << library_->LoadError();
        // Addresses from the previous load are no longer valid, so every pointer is fetched anew.
        requireLogon_ = KX_RESOLVE(*library_, Kestralogix_RequireLogon);
        getProfile_ = KX_RESOLVE(*library_, Kestralogix_GetUserProfile);
        logAppend_ = KX_RESOLVE(*library_, Kestralogix_LogAppend);
        verify_ = KX_RESOLVE(*library_, Kestralogix_UserVerify);
        verifyDatabase_ = KX_RESOLVE(*library_, Kestralogix_UserVerifyDatabase);
        logon_ = KX_RESOLVE(*library_, Kestralogix_UserLogon);
        logoff_ = KX_RESOLVE(*library_, Kestralogix_UserLogoff);
        setPassword_ = KX_RESOLVE(*library_, Kestralogix_UserSetPassword);
        getPath_ = KX_RESOLVE(*library_, Kestralogix_GetUserDatabasePath);
        setPath_ = KX_RESOLVE(*library_, Kestralogix_SetUserDatabasePath);
    }

    // Stores the path and loads the library again so that it reads it.
    void StorePathAndReload(const char* path) {
        // The first load is there only to obtain setPath_. Mode 2 stores the path without asking
        // the outside library, so this also works when that library is not installed. The second
        // load is the one that sees the path.
        Reload();
        ASSERT_EQ(setPath_(0, path, 2), 0);
        Reload();
    }

    // One line for each call: the function's name, the database path and, for calls about a user,
    // the user's name. A log that does not exist yet gives an empty list.
    std::vector<std::string> Calls() const {
        std::ifstream file(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Opening for truncation empties the file, and the temporary closes it at once. Tests call
    // this after loading when they want only their own calls, or before loading when the calls
    // made by the load matter too.
    void ForgetCalls() const { std::ofstream(log_, std::ios::trunc); }

    // Members are destroyed in reverse order, so library_ is released while the scratch settings
    // and the environment are still in place. Keep it declared after both.
    kx::test::ScratchSettings settings_;
    kx::test::ScopedEnvironment environment_;
    std::string log_;
    std::unique_ptr<LoadedLibrary> library_;
    decltype(&Kestralogix_RequireLogon) requireLogon_ = nullptr;
    decltype(&Kestralogix_GetUserProfile) getProfile_ = nullptr;
    decltype(&Kestralogix_LogAppend) logAppend_ = nullptr;
    decltype(&Kestralogix_UserVerify) verify_ = nullptr;
    decltype(&Kestralogix_UserVerifyDatabase) verifyDatabase_ = nullptr;
    decltype(&Kestralogix_UserLogon) logon_ = nullptr;
    decltype(&Kestralogix_UserLogoff) logoff_ = nullptr;
    decltype(&Kestralogix_UserSetPassword) setPassword_ = nullptr;
    decltype(&Kestralogix_GetUserDatabasePath) getPath_ = nullptr;
    decltype(&Kestralogix_SetUserDatabasePath) setPath_ = nullptr;
};

// Follows one path through storing, the scrambled form on disk, asking for the size, reading it
// back, and the longest length accepted.
TEST_F(UserExportsTest, PathIsStoredAndReadBackWithTheSizeAskedFirst) {
    Reload();
    uint32_t size = 100;
    EXPECT_EQ(getPath_(0, nullptr, &size), kGeneral) << "nothing stored yet";
    EXPECT_EQ(getPath_(0, nullptr, nullptr), kGeneral);

    const std::string path = "/srv/users/database.db";
    ASSERT_EQ(setPath_(0, path.c_str(), 2), 0);
    const auto stored = SettingsStore::LocalMachine().ReadBinary(kRoot, "User Database");
    ASSERT_TRUE(stored.has_value());
    // The path has 22 characters, yet the block takes 532 bytes. The next test shows that a block
    // one byte shorter is refused.
    EXPECT_EQ(stored->size(), 532u);
    // Scrambled: the settings file shows neither the path nor its UTF-16 characters, in hex or otherwise.
    std::string utf16Hex;
    for (const char c : path) {
        utf16Hex += HexByte(static_cast<uint8_t>(c)) + "00";
    }
    const std::string file = FileText(SettingsStore::LocalMachine().FilePath());
    // Shows that the right file was read and holds the value. On an empty text the two searches
    // below would succeed without proving anything.
    ASSERT_NE(file.find("User Database"), std::string::npos);
    EXPECT_EQ(file.find(path), std::string::npos);
    EXPECT_EQ(file.find(utf16Hex), std::string::npos);
    EXPECT_EQ(std::string(stored->begin(), stored->end()).find("/srv/"), std::string::npos);

    // A buffer of one byte: the size needed comes back and the buffer stays as it was.
    char small[1] = {'x'};
    // On entry the size is the room in the buffer, on return the room needed with the closing NUL:
    // 22 + 1 = 23. Too small a buffer still answers 0, so a caller has to compare sizes to know
    // whether the path was copied.
    size = 1;
    EXPECT_EQ(getPath_(0, small, &size), 0);
    EXPECT_EQ(size, path.size() + 1);
    EXPECT_EQ(small[0], 'x');

    // Four bytes more than the 23 needed, all 'x': the NUL lands at index 22, and index 23 must
    // keep its 'x'.
    std::vector<char> buffer(size + 4, 'x');
    EXPECT_EQ(getPath_(0, buffer.data(), &size), 0);
    EXPECT_STREQ(buffer.data(), path.c_str());
    EXPECT_EQ(buffer[path.size() + 1], 'x') << "nothing written past the path";

    // Paths of 259 characters fit, longer ones are refused and leave the stored one alone.
    EXPECT_EQ(setPath_(0, std::string(259, 'a').c_str(), 2), 0);
    EXPECT_EQ(setPath_(0, std::string(260, 'b').c_str(), 2), kGeneral);
    size = 0;
    EXPECT_EQ(getPath_(0, nullptr, &size), 0);
    // 259 characters 'a' and the NUL. Had the refused path replaced the stored one, this would be
    // 261.
    EXPECT_EQ(size, 260u);
}

TEST_F(UserExportsTest, DamagedStoredBlocksAreRefusedAndSwitchUserManagementOff) {
    Reload();
    ASSERT_EQ(setPath_(0, "/srv/users/database.db", 2), 0);
    const std::vector<uint8_t> good = *SettingsStore::LocalMachine().ReadBinary(kRoot, "User Database");

    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    std::vector<Case> cases = {{"marker", good},
                               {"path", good},
                               {"checksum", good},
                               {"short", good},
                               {"all path", std::vector<uint8_t>(good.begin(), good.begin() + 8)}};
    // One bit changes in byte 0, in byte 8 and in the last byte, and the fourth block loses a byte
    // to become 531 long. Each case thus has a single reason to be refused.
    cases[0].block[0] ^= 1;
    cases[1].block[8] ^= 1;
    cases[2].block.back() ^= 1;
    cases[3].block.pop_back();
    // The marker, then nothing but path characters without a NUL, even where the checksum belongs, all in the
    // clear: a block that was never scrambled is refused like any other.
    cases[4].block.resize(532, 'a');
    for (const Case& test : cases) {
        ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue(kRoot, "User Database", test.block)) << test.name;
        // A value of its own, so that a refusal that still wrote a size would be noticed.
        uint32_t size = 50;
        EXPECT_EQ(getPath_(0, nullptr, &size), kGeneral) << test.name;
        EXPECT_EQ(size, 50u) << test.name;
    }

    // The settings still hold the block of the last case, "all path", and this load reads that
    // one. From here on the damaged value acts through the load and no longer through getPath_.
    Reload();
    // Starts at 7 so that the 0 expected below must have been written by the call, even though the
    // call fails.
    uint32_t required = 7;
    EXPECT_EQ(requireLogon_(0, &required), kGeneral);
    EXPECT_EQ(required, 0u);
    auto record = UserRecord("anna");
    EXPECT_EQ(logon_(0, record.data()), kUnavailable);
    EXPECT_EQ(verifyDatabase_(0), kUnavailable);
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "nothing handed to the outside library when off";
}

TEST_F(UserExportsTest, WithoutTheOutsideLibraryEveryAnswerIsUnavailableOrNoPath) {
    // The scratch folder has no file of this name, so loading the outside library fails.
    UseOutsideLibrary(settings_.File("libNotInstalled.so"));
    Reload();
    uint32_t required = 7;
    auto record = UserRecord("anna");
    // A missing result pointer is an error even with no path stored, where a valid pointer gets 0
    // on the next call.
    EXPECT_EQ(requireLogon_(0, nullptr), 0x20000013);
    // No stored path: no logon needed, and everything that needs the path answers 0x20000001.
    EXPECT_EQ(requireLogon_(0, &required), 0);
    EXPECT_EQ(required, 0u);
    EXPECT_EQ(getProfile_(0, nullptr), kGeneral);
    EXPECT_EQ(logon_(0, record.data()), kGeneral);
    EXPECT_EQ(verifyDatabase_(0), kGeneral);

    StorePathAndReload("/srv/users/database.db");
    required = 7;
    EXPECT_EQ(requireLogon_(0, &required), kUnavailable);
    EXPECT_EQ(required, 0u);
    EXPECT_EQ(getProfile_(0, nullptr), kUnavailable);
    EXPECT_EQ(logAppend_(0, nullptr), kUnavailable);
    EXPECT_EQ(verify_(0, nullptr), kUnavailable);
    EXPECT_EQ(verifyDatabase_(0), kUnavailable);
    EXPECT_EQ(logon_(0, record.data()), kUnavailable);
    // The list of logged-on users is consulted before the outside library: the logon above failed,
    // so the answer is 0x20000001 and not -1.
    EXPECT_EQ(setPassword_(0, record.data(), nullptr), kGeneral) << "not logged on";
    EXPECT_EQ(logoff_(0, record.data()), kUnavailable);
    // Mode 1 asks for a check of the database, which needs the outside library. Mode 2 stored the
    // same path above without it.
    EXPECT_EQ(setPath_(0, "/srv/users/database.db", 1), kUnavailable);
}

TEST_F(UserExportsTest, RequireLogonAsksTheOutsideLibraryWhetherTheDatabaseIsUsable) {
    StorePathAndReload("/srv/users/database.db");
    ForgetCalls();
    uint32_t required = 0;
    EXPECT_EQ(requireLogon_(0, &required), 0);
    EXPECT_EQ(required, 1u);

    // Set without a reload and effective at once: the answers belong to the calls, not to the
    // load. Each entry is a function name and the number it returns, separated by commas.
    environment_.Set("KX_STAND_IN_USER_ANSWERS", "VerifyDatabaseW=17");
    required = 5;
    EXPECT_EQ(requireLogon_(0, &required), 17);
    EXPECT_EQ(required, 0u);
    EXPECT_EQ(verifyDatabase_(0), 17);
    // Two lines come from the requireLogon_ calls and one from verifyDatabase_. The check is made
    // each time, with no remembered result.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"VerifyDatabaseW /srv/users/database.db",
                                                 "VerifyDatabaseW /srv/users/database.db",
                                                 "VerifyDatabaseW /srv/users/database.db"}));
}

// No stored value, or a stored empty path, means no user database: no logon is needed and the outside library
// is not asked. A value that is there but cannot be read switches user management off instead.
TEST_F(UserExportsTest, RequireLogonWithoutAStoredPathNeedsNoLogon) {
    const struct {
        const char* name;
        std::optional<std::vector<uint8_t>> stored; // nothing: no value at all
        int32_t answer;
    } cases[] = {
        {"nothing stored", std::nullopt, 0},
        {"an empty path", std::vector<uint8_t>{}, 0},
        {"an unreadable value", std::vector<uint8_t>(532, 0x5A), kGeneral},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reload();
        // Removes what the previous round stored. The load before it is needed for setPath_, and
        // the load after the value is written makes the library read it.
        ASSERT_TRUE(SettingsStore::LocalMachine().Update(
            [](kx::platform::SettingsTree& tree) { tree.DeleteValue(kRoot, "User Database"); }));
        // An empty vector stands for an empty path and goes through the export, which gives it the
        // stored form. The 532 bytes of 0x5A are written directly: their length is right, so only
        // their content can make them unreadable.
        if (c.stored && c.stored->empty()) {
            ASSERT_EQ(setPath_(0, "", 2), 0);
        } else if (c.stored) {
            ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue(kRoot, "User Database", *c.stored));
        }
        Reload();
        ForgetCalls();
        uint32_t required = 7;
        EXPECT_EQ(requireLogon_(0, &required), c.answer);
        EXPECT_EQ(required, 0u);
        EXPECT_EQ(Calls(), std::vector<std::string>{});
    }
}

// The library remembers users by name. A second logon of a remembered user is answered without
// asking the outside library, and a password can be changed only for a user on that list.
TEST_F(UserExportsTest, UsersLogOnOnceChangePasswordsAndLogOff) {
    StorePathAndReload("/srv/db");
    ForgetCalls();
    auto anna = UserRecord("anna");
    auto annaAgain = UserRecord("anna");
    annaAgain[600] = 0x55; // beyond the name: still the same user
    auto ann = UserRecord("ann");

    EXPECT_EQ(setPassword_(0, anna.data(), nullptr), kGeneral) << "not logged on yet";
    EXPECT_EQ(logon_(0, anna.data()), 0);
    EXPECT_EQ(logon_(0, annaAgain.data()), 0);
    EXPECT_EQ(setPassword_(0, ann.data(), nullptr), kGeneral) << "names compare exactly";
    EXPECT_EQ(setPassword_(0, anna.data(), nullptr), 0);

    environment_.Set("KX_STAND_IN_USER_ANSWERS", "UserLogon=9,UserVerify=3,UserLogoff=4");
    EXPECT_EQ(logon_(0, ann.data()), 9);
    EXPECT_EQ(setPassword_(0, ann.data(), nullptr), kGeneral) << "a refused user is not kept";
    EXPECT_EQ(verify_(0, nullptr), 3);
    // The outside library answers 4 and the caller gets that 4, but the user is dropped from the
    // list all the same, as the password call below shows.
    EXPECT_EQ(logoff_(0, anna.data()), 4);
    environment_.Set("KX_STAND_IN_USER_ANSWERS", nullptr);
    EXPECT_EQ(setPassword_(0, anna.data(), nullptr), kGeneral) << "logged off";
    EXPECT_EQ(logon_(0, anna.data()), 0) << "after logging off the outside library is asked again";

    // Six lines only: the second logon of "anna" and the four refused password changes never reach
    // the outside library.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"UserLogon /srv/db anna", "SetUserPassword /srv/db anna",
                                                 "UserLogon /srv/db ann", "UserVerify /srv/db",
                                                 "UserLogoff /srv/db anna", "UserLogon /srv/db anna"}));
}

TEST_F(UserExportsTest, ProfileIsReadAtLoadAndTheDatabaseCheckLoadsTheLibraryAfresh) {
    Reload();
    ForgetCalls();
    // The mode is made of two bits: 1 checks the database and 2 stores the path, so 3 does both.
    // The two calls with mode 1 below store nothing, which is why "/srv/other.db" is still the
    // path after the reload.
    EXPECT_EQ(setPath_(0, "/srv/other.db", 3), 0);
    environment_.Set("KX_STAND_IN_USER_ANSWERS", "VerifyDatabaseA=21,LogAppend=2");
    EXPECT_EQ(setPath_(0, "/srv/third.db", 1), 21);
    EXPECT_EQ(setPath_(0, "", 1), 0) << "an empty path is not checked";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"VerifyDatabaseA /srv/other.db", "VerifyDatabaseA /srv/third.db"}));

    // The log is emptied before the reload, so that the call made while loading is in it.
    ForgetCalls();
    Reload();
    uint8_t profile[20] = {};
    EXPECT_EQ(getProfile_(0, profile), 0);
    EXPECT_EQ(logAppend_(0, nullptr), 2);
    // The first GetUserProfile comes from the load and the second from getProfile_. LogAppend
    // still answers 2 because the answers set above remain in the environment.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GetUserProfile /srv/other.db", "GetUserProfile /srv/other.db",
                                                 "LogAppend /srv/other.db"}));
}

} // namespace
