// A stand-in for the outside user-management library, built by the tests as a loadable module with its
// eight functions. Each call appends one line to the file KX_STAND_IN_USER_LOG names:
//   <function> <path> [<user name>]
// (UTF-16 texts written as their low bytes) and answers what KX_STAND_IN_USER_ANSWERS sets for it, a list
// such as "UserLogon=5,VerifyDatabaseW=7"; 0 for a function it does not name. GetUserProfile fills the
// profile's u32 at byte 16 with KX_STAND_IN_USER_PROFILE (0 when unset). LogAppend also appends each record
// it is handed, whole (the size its first u32 gives, at most 264 bytes), to the file KX_STAND_IN_USER_AUDIT
// names, when that is set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Narrow(const char16_t* text) {
    std::string narrow;
    for (; text != nullptr && *text != 0; ++text) {
        narrow.push_back(static_cast<char>(*text & 0xFF));
    }
    return narrow;
}

std::string RecordName(const void* record) {
    if (record == nullptr) {
        return "(null)";
    }
    std::string name;
    const auto* bytes = static_cast<const uint8_t*>(record) + 12;
    for (; bytes[0] != 0 || bytes[1] != 0; bytes += 2) {
        name.push_back(static_cast<char>(bytes[0]));
    }
    return name;
}

int32_t Answer(const char* function, const std::string& path, const std::string& extra) {
    if (const char* log = std::getenv("KX_STAND_IN_USER_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s %s%s%s\n", function, path.c_str(), extra.empty() ? "" : " ", extra.c_str());
            std::fclose(file);
        }
    }
    const char* answers = std::getenv("KX_STAND_IN_USER_ANSWERS");
    if (answers == nullptr) {
        return 0;
    }
    const std::string list = std::string(",") + answers;
    const size_t at = list.find("," + std::string(function) + "=");
    if (at == std::string::npos) {
        return 0;
    }
    return static_cast<int32_t>(std::strtol(list.c_str() + at + std::strlen(function) + 2, nullptr, 0));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t GetUserProfile(const char16_t* path, void* profile) {
    if (profile != nullptr) {
        const char* bits = std::getenv("KX_STAND_IN_USER_PROFILE");
        const uint32_t value = bits != nullptr ? static_cast<uint32_t>(std::strtoul(bits, nullptr, 0)) : 0;
        std::memcpy(static_cast<uint8_t*>(profile) + 16, &value, sizeof value);
    }
    return Answer("GetUserProfile", Narrow(path), "");
}

__attribute__((visibility("default"))) int32_t LogAppend(const char16_t* path, void* record) {
    std::string text;
    if (record != nullptr) {
        uint32_t size = 0;
        uint32_t event = 0;
        std::memcpy(&size, record, 4);
        std::memcpy(&event, static_cast<uint8_t*>(record) + 4, 4);
        text = std::to_string(size) + " " + std::to_string(event);
        const char* audit = std::getenv("KX_STAND_IN_USER_AUDIT");
        if (audit != nullptr && size <= 264) {
            if (FILE* file = std::fopen(audit, "ab")) {
                std::fwrite(record, 1, size, file);
                std::fclose(file);
            }
        }
    }
    return Answer("LogAppend", Narrow(path), text);
}

__attribute__((visibility("default"))) int32_t UserLogon(const char16_t* path, void* record) {
    return Answer("UserLogon", Narrow(path), RecordName(record));
}

__attribute__((visibility("default"))) int32_t UserLogoff(const char16_t* path, void* record) {
    return Answer("UserLogoff", Narrow(path), RecordName(record));
}

__attribute__((visibility("default"))) int32_t UserVerify(const char16_t* path, void* /*value*/) {
    return Answer("UserVerify", Narrow(path), "");
}

__attribute__((visibility("default"))) int32_t SetUserPassword(const char16_t* path, void* record, void* /*value*/) {
    return Answer("SetUserPassword", Narrow(path), RecordName(record));
}

__attribute__((visibility("default"))) int32_t VerifyDatabaseA(const char* path) {
    return Answer("VerifyDatabaseA", path != nullptr ? path : "(null)", "");
}

__attribute__((visibility("default"))) int32_t VerifyDatabaseW(const char16_t* path) {
    return Answer("VerifyDatabaseW", Narrow(path), "");
}

} // extern "C"
