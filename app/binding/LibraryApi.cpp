/*
 * Binds the device library's exports into one table of function pointers and forwards the
 * program's calls through it. CheckLibraryVersion judges an opened module, and BindLibraryApi then
 * looks up the exports by name. The Lib functions pass arguments and results through unchanged and
 * need a bound table. SaveReadingsFile adds work of its own: it completes the file name and
 * chooses between the two save exports.
 */
#include "app/binding/LibraryApi.h"

#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryRecords.h"
#include "framework/Application.h"
#include "framework/Text.h"
#include "platform/DynamicLibrary.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace kx::app {

namespace {

// The one process-wide table; null while no library is bound.
std::unique_ptr<LibraryFunctionTable>& Table() {
    // Handed out by reference so that binding and unbinding can replace the owner itself.
    static std::unique_ptr<LibraryFunctionTable> table;
    return table;
}

// The table's layout is one function pointer per entry, in the order of the names below.
static_assert(sizeof(LibraryFunctionTable) == kLibraryFunctionCount * sizeof(void*));

// Each entry's export name without its prefix, and whether the program can do without it.
struct EntryName {
    const char* name;
    bool prefixed;
    // A missing optional export leaves a null entry, which has to be tested before the call.
    bool optional;
};

// The position here decides which table member receives the address, so the order must match
// LibraryFunctionTable. The size check above notices a different count but not two swapped names,
// which would send calls to a function with other parameters.
constexpr EntryName kEntryNames[kLibraryFunctionCount] = {
    {"GetAboutInfo", true, false},
    {"GetCurrentReadings", true, false},
    {"GetCustomData", true, false},
    {"GetExtendedInfo", true, false},
    {"GetInfo", true, false},
    {"GetReadings", true, false},
    {"GetRecentReadings", true, false},
    {"GetVersionInfo", true, false},
    {"SetCustomData", true, false},
    {"SetExtendedInfo", true, false},
    {"SetInfo", true, false},
    {"ConfirmPassword", true, false},
    {"GetPassword", true, false},
    {"HasPassword", true, false},
    {"LogOn", true, false},
    {"PasswordCount", true, false},
    {"PasswordProtection", true, false},
    {"SetPassword", true, false},
    {"SetPasswordState", true, false},
    {"DeleteLogCycle", true, false},
    {"GetFileAttributes", true, false},
    {"LoadFile", true, false},
    {"SaveFile", true, false},
    {"SaveFileEx", true, true},
    {"SetFilePassword", true, false},
    {"CreateDeviceEx", true, false},
    {"CloseDevice", true, false},
    {"ResetDevice", true, false},
    {"InitCallback", true, false},
    {"InitSerialConnection", true, false},
    {"SetIdentifyOrder", true, false},
    {"GetLastError", true, false},
    {"GetLastErrorContext", true, false},
    {"GetLastErrorEx", true, false},
    {"GetApiParams", false, false},
    {"SetApiParams", false, false},
    {"GetLibParams", false, false},
    {"SetLibParams", false, false},
    {"CreateTemplate", true, false},
    {"DeriveTemplate", true, true},
    {"ApplyTemplate", true, false},
    {"GetTemplateInfo", true, false},
    {"SetTemplateInfo", true, false},
};

constexpr const char* kExportPrefix = "Kestralogix_";
// The longest name, Kestralogix_InitSerialConnection, takes 33 bytes with its terminator.
constexpr size_t kExportNameCapacity = 256;

// Stores a looked-up address in entry `index` of the table. Every entry is a function pointer of the same size
// as the address, so the bytes are copied as they are.
void SetEntry(LibraryFunctionTable& table, int index, void* address) {
    // With 8-byte pointers, index 2 writes bytes 16 to 23, the third member.
    std::memcpy(reinterpret_cast<unsigned char*>(&table) + index * sizeof(void*), &address, sizeof(void*));
}

// Dereferences the table without a test, so a successful BindLibraryApi must come first. Code that
// may run with no library bound asks LibraryApi() beforehand, as DeviceHandleHolder does before
// closing a handle.
const LibraryFunctionTable& Bound() {
    return *Table();
}

// The extension a save kind gets; empty for a kind that has none.
std::string ExtensionOfKind(uint32_t kind, const char* dataExtension) {
    switch (kind) {
    case kSaveDataFile:
        // A std::string must not be built from a null pointer, so null becomes an empty extension.
        return dataExtension != nullptr ? dataExtension : "";
    case kSaveCommaDelimited:
        return "csv";
    // Both text kinds share "txt"; the file name does not tell them apart, so the kind travels to
    // the library separately.
    case kSaveFormattedText:
    case kSaveTabDelimited:
        return "txt";
    case kSaveSylk:
        return "slk";
    default:
        return "";
    }
}

} // namespace

LibraryVersionCheck CheckLibraryVersion(platform::DynamicLibrary* module) {
    LibraryVersionCheck check;
    check.version.size = sizeof(KxDllVersionInfo);
    if (module == nullptr || !module->IsOpen()) {
        // The status keeps the value LibraryVersionCheck starts with. No module and a module
        // without the export therefore look the same to the caller.
        return check;
    }
    const auto getVersion = module->SymbolAs<decltype(&::DllGetVersion)>("DllGetVersion");
    if (getVersion == nullptr) {
        return check;
    }
    // The library answers 0 for success; any other answer refuses it, whatever the record then holds.
    const int32_t result = getVersion(&check.version);
    // Major and minor must match exactly, while the build is a lower limit: a higher build of the
    // required minor passes, but the next minor is refused whatever its build.
    const bool accepted = result == 0 && check.version.major == kRequiredLibraryMajor &&
                          check.version.minor == kRequiredLibraryMinor && check.version.build >= kMinimumLibraryBuild;
    check.status = accepted ? LibraryVersionStatus::kAccepted : LibraryVersionStatus::kRefused;
    return check;
}

// Fills a fresh table and installs it once the required exports are found, so a half-filled table
// is never visible. On failure the earlier binding is dropped as well: after false, nothing is
// bound. The table holds bare addresses, so the module must stay loaded for as long as it is
// bound.
bool BindLibraryApi(platform::DynamicLibrary* module) {
    if (module == nullptr || !module->IsOpen()) {
        UnbindLibraryApi();
        return false;
    }
    auto table = std::make_unique<LibraryFunctionTable>();
    std::memset(static_cast<void*>(table.get()), 0, sizeof(LibraryFunctionTable));
    bool complete = true;
    for (int index = 0; index < kLibraryFunctionCount; ++index) {
        const EntryName& entry = kEntryNames[index];
        char name[kExportNameCapacity];
        std::snprintf(name, sizeof(name), "%s%s", entry.prefixed ? kExportPrefix : "", entry.name);
        void* address = module->Symbol(name);
        SetEntry(*table, index, address);
        // Testing complete as well limits the debug message to the first missing required export.
        if (address == nullptr && !entry.optional && complete) {
            complete = false;
            fw::OutputDebugString(std::string("The device library does not export ") + name);
        }
    }
    if (!complete) {
        Table().reset();
        return false;
    }
    Table() = std::move(table);
    return true;
}

// Handles still held at this point are not closed later, because DeviceHandleHolder skips the
// close when no table is bound. Release them before unbinding.
void UnbindLibraryApi() {
    Table().reset();
}

// The pointer is borrowed: the next successful bind, or any unbind, destroys the table behind it.
const LibraryFunctionTable* LibraryApi() {
    return Table().get();
}

// Tests the table first, so it can be asked at any time and answers false while nothing is bound.
bool HasDeriveTemplate() {
    return Table() != nullptr && Table()->DeriveTemplate != nullptr;
}

// As with most of these calls, the callers take 0 as failure and then ask LibGetLastError for the
// cause.
int32_t LibGetAboutInfo(DeviceHandle* handle, void* about, uint32_t flags) {
    return Bound().GetAboutInfo(handle, about, flags);
}

// GetExtendedInfoBlock calls this twice: first with null data and size 0 to learn the size needed
// through resultSize, then with a block of that size. It passes its group as selector and its item
// as kind.
int32_t LibGetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind, void* data,
                           uint32_t dataSize, uint32_t* resultSize, uint32_t* count, uint32_t flags) {
    return Bound().GetExtendedInfo(handle, deviceType, selector, kind, data, dataSize, resultSize, count, flags);
}

// Callers pass null for records they do not want. ConnectDevice passes the settings record as
// memory, and SaveDeviceReadingsFirst passes the file record as download.
int32_t LibGetInfo(DeviceHandle* handle, void* information, void* memory, void* download, uint16_t channelCount,
                   void* channels, void* timing, void* display, uint32_t flags) {
    return Bound().GetInfo(handle, information, memory, download, channelCount, channels, timing, display, flags);
}

int32_t LibGetVersionInfo(DeviceHandle* handle, void* version) {
    return Bound().GetVersionInfo(handle, version);
}

int32_t LibSetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind, void* data,
                           uint32_t dataSize, uint32_t count, uint32_t flags) {
    return Bound().SetExtendedInfo(handle, deviceType, selector, kind, data, dataSize, count, flags);
}

int32_t LibSetInfo(DeviceHandle* handle, void* information, void* memory, void* download, uint16_t channelCount,
                   void* channels, void* timing, void* display, uint32_t flags) {
    return Bound().SetInfo(handle, information, memory, download, channelCount, channels, timing, display, flags);
}

// LogOnToDevice keeps the low 16 bits as the user's privileges. A 0 can mean a refusal or a broken
// link, which LibGetLastError tells apart.
int32_t LibLogOn(DeviceHandle* handle, const char* name, const char* password) {
    return Bound().LogOn(handle, name, password);
}

int32_t LibGetFileAttributes(DeviceHandle* handle, const char* path, void* attributes) {
    return Bound().GetFileAttributes(handle, path, attributes);
}

int32_t LibLoadFile(DeviceHandle* handle, const char* path, const char* password, uint32_t logCycle) {
    return Bound().LoadFile(handle, path, password, logCycle);
}

DeviceHandle* LibCreateDeviceEx(void* userPointer) {
    return Bound().CreateDeviceEx(userPointer);
}

int32_t LibCloseDevice(DeviceHandle* handle) {
    return Bound().CloseDevice(handle);
}

int32_t LibResetDevice(DeviceHandle* handle) {
    return Bound().ResetDevice(handle);
}

int32_t LibInitSerialConnection(DeviceHandle* handle, uint16_t port, KxProgressCallback callback, uintptr_t userData) {
    return Bound().InitSerialConnection(handle, port, callback, userData);
}

uint32_t LibGetLastError(DeviceHandle* handle) {
    return Bound().GetLastError(handle);
}

char* LibGetLastErrorContext(DeviceHandle* handle, char* buffer, uint32_t size) {
    return Bound().GetLastErrorContext(handle, buffer, size);
}

uint32_t LibGetLastErrorEx(DeviceHandle* handle) {
    return Bound().GetLastErrorEx(handle);
}

// Set the record's size before calling, as SaveReadingsFile does.
int32_t LibGetApiParams(KxApiParams* params) {
    return Bound().GetApiParams(params);
}

int32_t LibSetApiParams(const KxApiParams* params) {
    return Bound().SetApiParams(params);
}

DeviceHandle* LibCreateTemplate(void* userPointer) {
    return Bound().CreateTemplate(userPointer);
}

DeviceHandle* LibDeriveTemplate(void* userPointer, DeviceHandle* source) {
    // A library without the derivation still binds; its callers ask HasDeriveTemplate() first, and a call that
    // slips through gets no template rather than a jump through a null entry.
    if (!HasDeriveTemplate()) {
        return nullptr;
    }
    return Bound().DeriveTemplate(userPointer, source);
}

int32_t LibApplyTemplate(DeviceHandle* handle, DeviceHandle* templateHandle, void* result, void* secondResult,
                         uint32_t flags) {
    return Bound().ApplyTemplate(handle, templateHandle, result, secondResult, flags);
}

int32_t LibGetTemplateInfo(DeviceHandle* handle, uint32_t which, void* record, void* extra) {
    return Bound().GetTemplateInfo(handle, which, record, extra);
}

int32_t LibSetTemplateInfo(DeviceHandle* handle, uint32_t which, const void* record, const void* extra) {
    return Bound().SetTemplateInfo(handle, which, record, extra);
}

// Completes the path in place, so the caller learns the final name, and does so even if the save
// then fails. The save record must already hold its kind and extra value. The result is the
// library's own; SaveDeviceReadingsFirst takes 0 as failure.
int32_t SaveReadingsFile(const DeviceHandleHolder& deviceOwner, std::string& path, const char* password,
                         void* saveRecord, const char* dataExtension, uint16_t settingsScale) {
    const uint32_t kind = RecordU32(saveRecord, kSaveRecordKindOffset);
    const uint32_t extra = RecordU32(saveRecord, kSaveRecordExtraOffset);

    // The path keeps its name when it already ends with "." and the kind's three-letter extension, in any
    // case; otherwise the extension is added, after a dot unless the path already ends with one.
    const std::string extension = ExtensionOfKind(kind, dataExtension);
    // For kind csv, "log.CSV" stays as it is, "log" and "log." become "log.csv", and "log.txt"
    // becomes "log.txt.csv". The length test comes first because it keeps size() - 4 from wrapping
    // round on short paths, and it asks for at least one character before the dot.
    const bool hasExtension = path.size() > 4 && path[path.size() - 4] == '.' &&
                              fw::SameText(std::string_view(path).substr(path.size() - 3), extension);
    if (!hasExtension) {
        if (path.empty() || path.back() != '.') {
            path += '.';
        }
        path += extension;
    }

    const LibraryFunctionTable& table = Bound();
    // This export takes the whole save record, and settingsScale plays no part. The older one
    // below receives just the kind and the extra value.
    if (table.SaveFileEx != nullptr) {
        return table.SaveFileEx(deviceOwner.Handle(), path.c_str(), password, saveRecord);
    }
    // An older library writes in the scale of its own options: set the user's first when they differ. The data
    // file keeps its readings as they are, whatever the scale.
    if (kind != kSaveDataFile) {
        KxApiParams params{};
        params.size = kApiParamsSize;
        // If the options cannot be read, the save still goes ahead in the library's present scale.
        if (table.GetApiParams(&params) != 0 && params.temperatureScale != settingsScale) {
            // The call above wrote into the record, so its size is set again before it goes back.
            params.size = kApiParamsSize;
            params.temperatureScale = settingsScale;
            table.SetApiParams(&params);
        }
    }
    return table.SaveFile(deviceOwner.Handle(), path.c_str(), password, kind, extra);
}

} // namespace kx::app
