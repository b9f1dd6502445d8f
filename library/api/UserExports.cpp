// The user exports: thin fronts over the outside user-management library. Each answers -1 when user
// management is off or the outside function is missing, 0x20000001 when there is no database path or the
// user is unknown, and otherwise what the outside library answers. Nothing is recorded in a connection.
#include "core/base/ErrorCodes.h"
#include "core/settings/UserManagement.h"
#include "kxapi32a.h"
#include "platform/CodePage.h"

#include <cstring>
#include <new>

using namespace kx;

namespace {

constexpr int32_t kUnavailable = -1;
// Stands for more than a missing path: it is also answered for a user who is not in the list, a
// null size pointer and a failed text conversion.
constexpr int32_t kNoPath = static_cast<int32_t>(kErrorGeneral);

// No exception leaves an export: no memory answers 0x20000041, anything else 0x20000001.
template <typename Body> int32_t Guarded(Body&& body) noexcept {
    // The function is noexcept, so an exception that got past these handlers would end the
    // program. The bad_alloc handler must stay ahead of the catch-all to keep its own code.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return static_cast<int32_t>(kErrorOutOfMemory);
    } catch (...) {
        return static_cast<int32_t>(kErrorGeneral);
    }
}

// The common front of the calls that hand the database path on: off answers -1, no path 0x20000001.
template <typename Call> int32_t WithPath(Call&& call) {
    const UserManagement& users = GetUserManagement();
    if (users.IsOff()) {
        return kUnavailable;
    }
    if (users.Path().empty()) {
        return kNoPath;
    }
    // The path pointer is good for the length of this call only; the body must not keep it.
    return call(users.Path().c_str(), users.Table());
}

} // namespace

extern "C" {

// Does not go through WithPath because its answers differ: management that is off gives 0x20000001
// instead of -1, and an empty path gives 0 with no logon required.
KX_API int32_t Kestralogix_RequireLogon(uint32_t /*reserved*/, uint32_t* required) {
    return Guarded([&]() -> int32_t {
        if (required == nullptr) {
            return static_cast<int32_t>(kErrorBadArgument);
        }
        *required = 0;
        const UserManagement& users = GetUserManagement();
        if (users.IsOff()) {
            return kNoPath;
        }
        if (users.Path().empty()) {
            return 0;
        }
        if (users.Table().VerifyDatabaseW == nullptr) {
            return kUnavailable;
        }
        const int32_t result = users.Table().VerifyDatabaseW(users.Path().c_str());
        // Only a database that verifies with 0 makes a logon required; any other result is passed
        // on with the flag left at 0.
        if (result == 0) {
            *required = 1;
        }
        return result;
    });
}

// The value pointer is handed on unchecked, null included, so its layout and its checks are a
// matter for the outside function. LogAppend and UserVerify work the same way.
KX_API int32_t Kestralogix_GetUserProfile(uint32_t /*reserved*/, void* value) {
    return Guarded([&] {
        return WithPath([&](const char16_t* path, const UserLibraryTable& table) {
            return table.GetUserProfile != nullptr ? table.GetUserProfile(path, value) : kUnavailable;
        });
    });
}

KX_API int32_t Kestralogix_LogAppend(uint32_t /*reserved*/, void* value) {
    return Guarded([&] {
        return WithPath([&](const char16_t* path, const UserLibraryTable& table) {
            return table.LogAppend != nullptr ? table.LogAppend(path, value) : kUnavailable;
        });
    });
}

// Leaves the list of users alone; only UserLogon adds to it here.
KX_API int32_t Kestralogix_UserVerify(uint32_t /*reserved*/, void* value) {
    return Guarded([&] {
        return WithPath([&](const char16_t* path, const UserLibraryTable& table) {
            return table.UserVerify != nullptr ? table.UserVerify(path, value) : kUnavailable;
        });
    });
}

// Makes the same outside call as RequireLogon but hands the plain result back, with -1 when
// management is off.
KX_API int32_t Kestralogix_UserVerifyDatabase(uint32_t /*reserved*/) {
    return Guarded([&] {
        return WithPath([&](const char16_t* path, const UserLibraryTable& table) {
            return table.VerifyDatabaseW != nullptr ? table.VerifyDatabaseW(path) : kUnavailable;
        });
    });
}

// A user is added to the list only after the outside library answered 0, so a refused logon leaves
// the list as it was. UserSetPassword depends on that list.
KX_API int32_t Kestralogix_UserLogon(uint32_t /*reserved*/, void* record) {
    return Guarded([&] {
        return WithPath([&](const char16_t* path, const UserLibraryTable& table) -> int32_t {
            // Tested inside WithPath, so with management off a null record answers -1 and not the
            // bad-argument code.
            if (record == nullptr) {
                return static_cast<int32_t>(kErrorBadArgument);
            }
            UserManagement& users = GetUserManagement();
            const auto* bytes = static_cast<const uint8_t*>(record);
            // A user already in the list gets 0 without another outside call, even when the
            // outside logon function is missing.
            if (users.FindUser(bytes) >= 0) {
                return 0;
            }
            if (table.UserLogon == nullptr) {
                return kUnavailable;
            }
            const int32_t result = table.UserLogon(path, record);
            if (result == 0) {
                users.AddUser(bytes);
            }
            return result;
        });
    });
}

// Works without WithPath, so neither the off state nor an empty path is tested here.
KX_API int32_t Kestralogix_UserLogoff(uint32_t /*reserved*/, void* record) {
    return Guarded([&]() -> int32_t {
        if (record == nullptr) {
            return static_cast<int32_t>(kErrorBadArgument);
        }
        UserManagement& users = GetUserManagement();
        // Removal comes first: the user is gone from the list whatever the outside library
        // answers, and also when its logoff function is missing.
        users.RemoveUser(static_cast<const uint8_t*>(record));
        if (users.Table().UserLogoff == nullptr) {
            return kUnavailable;
        }
        return users.Table().UserLogoff(users.Path().c_str(), record);
    });
}

KX_API int32_t Kestralogix_UserSetPassword(uint32_t /*reserved*/, void* record, void* value) {
    return Guarded([&] {
        return WithPath([&](const char16_t* path, const UserLibraryTable& table) -> int32_t {
            // The user must be in the list, which UserLogon fills. A null record gets the same
            // answer as an unknown user.
            if (record == nullptr || GetUserManagement().FindUser(static_cast<const uint8_t*>(record)) < 0) {
                return kNoPath;
            }
            return table.SetUserPassword != nullptr ? table.SetUserPassword(path, record, value) : kUnavailable;
        });
    });
}

// Meant for two calls: one with a null buffer to learn the size, then one with a buffer that
// large. A buffer that is too small also answers 0 and stays untouched, so the caller has to
// compare the size it passed with the size it gets back.
KX_API int32_t Kestralogix_GetUserDatabasePath(uint32_t /*reserved*/, char* buffer, uint32_t* size) {
    return Guarded([&]() -> int32_t {
        if (size == nullptr) {
            return kNoPath;
        }
        std::u16string path;
        if (ReadUserDatabasePath(path) != StoredPath::kRead) {
            return kNoPath;
        }
        const std::optional<std::string> text = platform::FromUtf16(path, platform::kCodePageUtf8);
        if (!text) {
            return kNoPath;
        }
        // Counted in UTF-8 bytes with the NUL: a path of 20 ASCII characters needs 21.
        const uint32_t needed = static_cast<uint32_t>(text->size()) + 1;
        // The path is written only into a buffer that holds all of it with its terminating NUL.
        if (buffer != nullptr && *size >= needed) {
            std::memcpy(buffer, text->c_str(), needed);
        }
        *size = needed;
        return 0;
    });
}

// Flag 0x2 stores the path and flag 0x1 verifies it; with neither, nothing happens and the answer
// is 0. With both (0x3) the path is stored first, so it stays stored even if the check then fails.
KX_API int32_t Kestralogix_SetUserDatabasePath(uint32_t /*reserved*/, const char* path, uint32_t flags) {
    return Guarded([&]() -> int32_t {
        // A null path counts as an empty one: flag 0x2 then stores an empty path, and flag 0x1 has
        // nothing to check.
        const char* text = path != nullptr ? path : "";
        if ((flags & 0x2) != 0) {
            const std::optional<std::u16string> wide = platform::ToUtf16(text, platform::kCodePageUtf8);
            if (!wide || !WriteUserDatabasePath(*wide)) {
                return kNoPath;
            }
        }
        if ((flags & 0x1) != 0 && text[0] != '\0') {
            // Loaded afresh for this one check, whatever the library loaded at start-up.
            UserLibraryTable table = LoadUserLibrary();
            // The result is held in a variable so that the table can be released before the
            // return.
            const int32_t result = table.VerifyDatabaseA != nullptr ? table.VerifyDatabaseA(text) : kUnavailable;
            FreeUserLibrary(table);
            return result;
        }
        return 0;
    });
}

} // extern "C"
