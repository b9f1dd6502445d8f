#pragma once

#include "core/base/KeyRingScrambler.h"
#include "platform/DynamicLibrary.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// User logon, logoff, passwords, verification and the audit log are handed to an outside user-management
// library when one is installed. The library keeps the path of the user database (a scrambled binary value
// in the settings store), the users logged on through it and a 20-byte user profile read at start-up.
//
// The outside library is found by the name the text value "User Library" under the product line's root
// holds (default libTervasko.so); its eight functions are resolved by name and stay null when it or they
// are missing. Every function answers 0 for success; the UTF-16 database path comes first.
namespace kx {

// A user record as the outside library defines it; the library reads only the NUL-terminated UTF-16 user
// name at byte 12.
constexpr uint32_t kUserRecordSize = 1236;
constexpr uint32_t kUserNameOffset = 12;
constexpr uint32_t kUserProfileSize = 20;
// The longest database path in UTF-16 characters, with its terminating NUL.
constexpr uint32_t kUserPathCharacters = 260;
// The stored block: an 8-byte marker, the path as 260 UTF-16 characters (random after the path), and a
// 4-byte CRC (checksum type 9) over the bytes before it: 532 bytes, the sum of its fields, with no padding.
// The whole block is scrambled with the key-ring scrambler under the library's own key text, chained, from
// fresh rings; a block scrambled under any other key or mode fails its marker or checksum when read.
constexpr uint32_t kUserBlockMarkerSize = 8;
constexpr uint32_t kUserBlockSize = kUserBlockMarkerSize + 2 * kUserPathCharacters + 4;
constexpr std::array<uint8_t, kUserBlockMarkerSize> kUserBlockMarker = {'K', 'X', 'U', 'S', 'R', 'D', 'B', '1'};
constexpr std::string_view kUserBlockKeyText = "Kestralogix user database path";
constexpr uint32_t kUserBlockChaining = KeyRingScrambler::kChained;
// The flag set when the stored path could not be read at start-up: user management is off.
constexpr uint16_t kUserManagementOff = 0x0002;
// Profile bit (in its u32 at byte 16) that switches the audit log of file items on.
constexpr uint32_t kProfileAuditFileItems = 0x40;

extern "C" {
using UserPathValueFunction = int32_t (*)(const char16_t* path, void* value);
using UserRecordFunction = int32_t (*)(const char16_t* path, void* record);
using UserPasswordFunction = int32_t (*)(const char16_t* path, void* record, void* value);
using VerifyDatabaseAFunction = int32_t (*)(const char* path);
using VerifyDatabaseWFunction = int32_t (*)(const char16_t* path);
}

// The outside library's module and functions; the functions are all null when it is not loaded.
struct UserLibraryTable {
    platform::DynamicLibrary module;
    UserPathValueFunction GetUserProfile = nullptr;
    UserPathValueFunction LogAppend = nullptr;
    UserRecordFunction UserLogon = nullptr;
    UserRecordFunction UserLogoff = nullptr;
    UserPathValueFunction UserVerify = nullptr;
    UserPasswordFunction SetUserPassword = nullptr;
    VerifyDatabaseAFunction VerifyDatabaseA = nullptr;
    VerifyDatabaseWFunction VerifyDatabaseW = nullptr;
};

// Loads the outside library by its configured name and resolves its functions; frees it again.
UserLibraryTable LoadUserLibrary();
void FreeUserLibrary(UserLibraryTable& table);
// The configured file name of the outside library.
std::string UserLibraryName();

// The stored block for a path (at most 259 characters), scrambled; nothing for a longer path.
std::optional<std::vector<uint8_t>> BuildUserDatabaseBlock(std::u16string_view path);
// Finishes a plain block of kUserBlockSize bytes in place: writes the checksum over the bytes before it and
// scrambles the whole block under the key text.
void SealUserDatabaseBlock(std::span<uint8_t> block, std::string_view keyText = kUserBlockKeyText);
// The path a stored block holds; nothing when its size, marker or checksum is wrong or the path is not
// terminated.
std::optional<std::u16string> ParseUserDatabaseBlock(std::span<const uint8_t> block);

enum class StoredPath { kRead, kMissing, kDamaged };
// Reads the path from the settings store.
StoredPath ReadUserDatabasePath(std::u16string& path);
// Writes the path's block into the settings store; false when the path is too long or it cannot be stored.
bool WriteUserDatabasePath(std::u16string_view path);

class UserManagement {
public:
    // Loads the outside library, reads the stored path and the profile. A value that is missing means no
    // database (no logon needed); a value that cannot be read switches user management off.
    void Start();
    // Frees the outside library and forgets the users and the path, releasing every heap block it holds.
    void Stop();

    bool IsOff() const { return (flags_ & kUserManagementOff) != 0; }
    const std::u16string& Path() const { return path_; }
    const UserLibraryTable& Table() const { return table_; }
    const std::array<uint8_t, kUserProfileSize>& Profile() const { return profile_; }

    // The index of the logged-on user with the record's name, or -1.
    int32_t FindUser(const uint8_t* record) const;
    void AddUser(const uint8_t* record);
    // Removes the first user with the record's name; false when there was none.
    bool RemoveUser(const uint8_t* record);
    size_t UserCount() const { return users_.size(); }

    // Hands the audit record of a file item to the outside library when the profile asks for it.
    void AuditFileItem(std::u16string_view itemText, bool added, std::u16string_view eventText);

private:
    uint16_t flags_ = 0;
    std::u16string path_;
    std::vector<std::array<uint8_t, kUserRecordSize>> users_;
    std::array<uint8_t, kUserProfileSize> profile_{};
    UserLibraryTable table_;
};

UserManagement& GetUserManagement();

} // namespace kx
