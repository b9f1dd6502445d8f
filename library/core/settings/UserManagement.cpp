#include "core/settings/UserManagement.h"

#include "core/base/Checksum.h"
#include "core/base/UnloadedByHook.h"
#include "core/settings/ProductLines.h"
#include "core/settings/RegistryKey.h"
#include "platform/ByteOrder.h"
#include "platform/RandomBytes.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

constexpr char kLibraryValue[] = "User Library";
constexpr char kDefaultLibraryName[] = "libTervasko.so";
constexpr char kDatabaseValue[] = "User Database";
constexpr uint16_t kBlockChecksumType = 9;
constexpr uint32_t kBlockChecksumOffset = kUserBlockSize - 4;
// The longest user name a record can hold after its offset, in UTF-16 characters.
constexpr uint32_t kUserNameCharacters = (kUserRecordSize - kUserNameOffset) / 2;

// The stored block is scrambled before it is written and unscrambled after it is read, each time by a fresh
// scrambler, so that every block starts at the first byte of each ring.
void ScrambleUserBlock(std::span<uint8_t> block, std::string_view keyText) {
    KeyRingScrambler scrambler(keyText, 0, kUserBlockChaining);
    scrambler.Transform(block.data(), block.size());
}

void UnscrambleUserBlock(std::span<uint8_t> block) {
    KeyRingScrambler scrambler(kUserBlockKeyText, 1, kUserBlockChaining);
    scrambler.Transform(block.data(), block.size());
}

// The user name of a record: the UTF-16 characters from byte 12 up to the first NUL (or the record's end).
std::u16string_view UserName(const uint8_t* record, std::u16string& storage) {
    storage.clear();
    for (uint32_t index = 0; index < kUserNameCharacters; ++index) {
        const uint16_t character = platform::LoadLE16(record + kUserNameOffset + 2 * index);
        if (character == 0) {
            break;
        }
        storage.push_back(static_cast<char16_t>(character));
    }
    return storage;
}

bool SameName(const uint8_t* left, const uint8_t* right) {
    std::u16string leftName;
    std::u16string rightName;
    return UserName(left, leftName) == UserName(right, rightName);
}

uint32_t BlockChecksum(std::span<const uint8_t> block) {
    Checksum checksum(kBlockChecksumType);
    checksum.Compute(block.data(), kBlockChecksumOffset);
    uint8_t stored[4] = {};
    checksum.Store(stored);
    return platform::LoadLE32(stored);
}

} // namespace

std::string UserLibraryName() {
    RegistryKey key;
    key.Open(nullptr, RegistryKey::kRead);
    char name[1024] = {};
    key.ReadString(kLibraryValue, name, sizeof name, kDefaultLibraryName);
    return name[0] != '\0' ? name : kDefaultLibraryName;
}

UserLibraryTable LoadUserLibrary() {
    UserLibraryTable table;
    // Bound at once, so that a library missing one of its own dependencies fails here and not at a later call.
    if (!table.module.Open(UserLibraryName())) {
        return table;
    }
    platform::DynamicLibrary& module = table.module;
    table.GetUserProfile = module.SymbolAs<UserPathValueFunction>("GetUserProfile");
    table.LogAppend = module.SymbolAs<UserPathValueFunction>("LogAppend");
    table.UserLogon = module.SymbolAs<UserRecordFunction>("UserLogon");
    table.UserLogoff = module.SymbolAs<UserRecordFunction>("UserLogoff");
    table.UserVerify = module.SymbolAs<UserPathValueFunction>("UserVerify");
    table.SetUserPassword = module.SymbolAs<UserPasswordFunction>("SetUserPassword");
    table.VerifyDatabaseA = module.SymbolAs<VerifyDatabaseAFunction>("VerifyDatabaseA");
    table.VerifyDatabaseW = module.SymbolAs<VerifyDatabaseWFunction>("VerifyDatabaseW");
    return table;
}

void FreeUserLibrary(UserLibraryTable& table) {
    // The functions go before the module that holds them.
    UserLibraryTable empty;
    std::swap(table, empty);
    empty.module.Close();
}

std::optional<std::vector<uint8_t>> BuildUserDatabaseBlock(std::u16string_view path) {
    if (path.size() >= kUserPathCharacters || path.find(u'\0') != std::u16string_view::npos) {
        return std::nullopt;
    }
    std::vector<uint8_t> block(kUserBlockSize);
    std::copy(kUserBlockMarker.begin(), kUserBlockMarker.end(), block.begin());
    uint8_t* characters = block.data() + kUserBlockMarkerSize;
    // The space after the path holds random bytes, so that blocks of short paths do not share a long tail.
    uint8_t* tail = characters + 2 * path.size();
    const size_t tailSize = 2 * kUserPathCharacters - 2 * path.size();
    if (!platform::FillRandomBytes(std::span<uint8_t>(tail, tailSize))) {
        std::fill_n(tail, tailSize, uint8_t{0});
    }
    for (size_t index = 0; index < path.size(); ++index) {
        platform::StoreLE16(characters + 2 * index, static_cast<uint16_t>(path[index]));
    }
    platform::StoreLE16(characters + 2 * path.size(), 0);
    SealUserDatabaseBlock(block);
    return block;
}

void SealUserDatabaseBlock(std::span<uint8_t> block, std::string_view keyText) {
    if (block.size() != kUserBlockSize) {
        return;
    }
    platform::StoreLE32(block.data() + kBlockChecksumOffset, BlockChecksum(block));
    ScrambleUserBlock(block, keyText);
}

std::optional<std::u16string> ParseUserDatabaseBlock(std::span<const uint8_t> stored) {
    if (stored.size() != kUserBlockSize) {
        return std::nullopt;
    }
    std::vector<uint8_t> block(stored.begin(), stored.end());
    UnscrambleUserBlock(block);
    if (!std::equal(kUserBlockMarker.begin(), kUserBlockMarker.end(), block.begin()) ||
        platform::LoadLE32(block.data() + kBlockChecksumOffset) != BlockChecksum(block)) {
        return std::nullopt;
    }
    std::u16string path;
    for (uint32_t index = 0; index < kUserPathCharacters; ++index) {
        const uint16_t character = platform::LoadLE16(block.data() + kUserBlockMarkerSize + 2 * index);
        if (character == 0) {
            return path;
        }
        path.push_back(static_cast<char16_t>(character));
    }
    return std::nullopt;
}

StoredPath ReadUserDatabasePath(std::u16string& path) {
    path.clear();
    const platform::SettingsTree tree = platform::SettingsStore::LocalMachine().Read();
    const platform::SettingsValue* value = tree.FindValue(GetRegistryRoot(), kDatabaseValue);
    if (value == nullptr) {
        return StoredPath::kMissing;
    }
    const auto* bytes = std::get_if<std::vector<uint8_t>>(value);
    if (bytes == nullptr) {
        return StoredPath::kDamaged;
    }
    std::optional<std::u16string> read = ParseUserDatabaseBlock(*bytes);
    if (!read) {
        return StoredPath::kDamaged;
    }
    path = std::move(*read);
    return StoredPath::kRead;
}

bool WriteUserDatabasePath(std::u16string_view path) {
    std::optional<std::vector<uint8_t>> block = BuildUserDatabaseBlock(path);
    if (!block) {
        return false;
    }
    return platform::SettingsStore::LocalMachine().WriteValue(GetRegistryRoot(), kDatabaseValue, std::move(*block));
}

void UserManagement::Start() {
    Stop();
    flags_ = 0;
    table_ = LoadUserLibrary();
    const StoredPath read = ReadUserDatabasePath(path_);
    if (read == StoredPath::kDamaged) {
        flags_ |= kUserManagementOff;
    }
    profile_.fill(0);
    platform::StoreLE32(profile_.data(), kUserProfileSize);
    if (read == StoredPath::kRead && !path_.empty() && table_.GetUserProfile != nullptr) {
        table_.GetUserProfile(path_.c_str(), profile_.data());
    }
}

void UserManagement::Stop() {
    FreeUserLibrary(table_);
    // The unload hook is the last to touch this object, which is never destroyed: nothing stays on the heap.
    std::vector<std::array<uint8_t, kUserRecordSize>>().swap(users_);
    std::u16string().swap(path_);
}

int32_t UserManagement::FindUser(const uint8_t* record) const {
    for (size_t index = 0; index < users_.size(); ++index) {
        if (SameName(users_[index].data(), record)) {
            return static_cast<int32_t>(index);
        }
    }
    return -1;
}

void UserManagement::AddUser(const uint8_t* record) {
    std::array<uint8_t, kUserRecordSize> copy;
    std::memcpy(copy.data(), record, kUserRecordSize);
    users_.push_back(copy);
}

bool UserManagement::RemoveUser(const uint8_t* record) {
    const int32_t index = FindUser(record);
    if (index < 0) {
        return false;
    }
    users_.erase(users_.begin() + index);
    return true;
}

void UserManagement::AuditFileItem(std::u16string_view itemText, bool added, std::u16string_view eventText) {
    if ((platform::LoadLE32(profile_.data() + 16) & kProfileAuditFileItems) == 0 || table_.LogAppend == nullptr) {
        return;
    }
    // u32 size 264, u32 event, the item text and the event text as 64 UTF-16 characters each (cut to fit,
    // always terminated).
    constexpr uint32_t kRecordSize = 264;
    constexpr size_t kTextCharacters = 64;
    uint8_t record[kRecordSize] = {};
    platform::StoreLE32(record, kRecordSize);
    platform::StoreLE32(record + 4, added ? 0x2000011u : 0x2000012u);
    const auto putText = [&](uint8_t* at, std::u16string_view text) {
        const size_t count = std::min(text.size(), kTextCharacters - 1);
        for (size_t index = 0; index < count; ++index) {
            platform::StoreLE16(at + 2 * index, static_cast<uint16_t>(text[index]));
        }
    };
    putText(record + 8, itemText);
    putText(record + 8 + 2 * kTextCharacters, eventText);
    table_.LogAppend(path_.c_str(), record);
}

UserManagement& GetUserManagement() {
    // Made on first use, which is the library's start-up hook: not every compiler can initialise the object
    // as a constant (its text member), and a dynamic initialiser running after that hook would wipe the
    // outside library's table the hook had just filled. Taken down by the unload hook (Stop), never destroyed
    // by the runtime, which may end the statics before that hook runs.
    static UnloadedByHook<UserManagement> userManagement;
    return userManagement.Get();
}

} // namespace kx
