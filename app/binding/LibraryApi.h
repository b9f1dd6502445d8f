#pragma once

#include "kxapi32a.h"

#include <cstdint>
#include <string>

namespace kx::platform {
class DynamicLibrary;
}

// The program's view of the device library's exported interface: one process-wide table of the 43 functions
// it binds by name after loading the library, and one thin wrapper for each function it calls. This is the
// only place that fixes the export names and the arguments as the program passes them. The function types
// are those of the library's public header; the program never links the library.
namespace kx::app {

class DeviceHandleHolder;

// The bound functions, in the order they are looked up. Entries 23 (SaveFileEx) and 39 (DeriveTemplate) may be
// null after a successful bind; every other entry is non-null while the table exists.
struct LibraryFunctionTable {
    decltype(&Kestralogix_GetAboutInfo) GetAboutInfo;                 // 0
    decltype(&Kestralogix_GetCurrentReadings) GetCurrentReadings;     // 1
    decltype(&Kestralogix_GetCustomData) GetCustomData;               // 2
    decltype(&Kestralogix_GetExtendedInfo) GetExtendedInfo;           // 3
    decltype(&Kestralogix_GetInfo) GetInfo;                           // 4
    decltype(&Kestralogix_GetReadings) GetReadings;                   // 5
    decltype(&Kestralogix_GetRecentReadings) GetRecentReadings;       // 6
    decltype(&Kestralogix_GetVersionInfo) GetVersionInfo;             // 7
    decltype(&Kestralogix_SetCustomData) SetCustomData;               // 8
    decltype(&Kestralogix_SetExtendedInfo) SetExtendedInfo;           // 9
    decltype(&Kestralogix_SetInfo) SetInfo;                           // 10
    decltype(&Kestralogix_ConfirmPassword) ConfirmPassword;           // 11
    decltype(&Kestralogix_GetPassword) GetPassword;                   // 12
    decltype(&Kestralogix_HasPassword) HasPassword;                   // 13
    decltype(&Kestralogix_LogOn) LogOn;                               // 14
    decltype(&Kestralogix_PasswordCount) PasswordCount;               // 15
    decltype(&Kestralogix_PasswordProtection) PasswordProtection;     // 16
    decltype(&Kestralogix_SetPassword) SetPassword;                   // 17
    decltype(&Kestralogix_SetPasswordState) SetPasswordState;         // 18
    decltype(&Kestralogix_DeleteLogCycle) DeleteLogCycle;             // 19
    decltype(&Kestralogix_GetFileAttributes) GetFileAttributes;       // 20
    decltype(&Kestralogix_LoadFile) LoadFile;                         // 21
    decltype(&Kestralogix_SaveFile) SaveFile;                         // 22
    decltype(&Kestralogix_SaveFileEx) SaveFileEx;                     // 23
    decltype(&Kestralogix_SetFilePassword) SetFilePassword;           // 24
    decltype(&Kestralogix_CreateDeviceEx) CreateDeviceEx;             // 25
    decltype(&Kestralogix_CloseDevice) CloseDevice;                   // 26
    decltype(&Kestralogix_ResetDevice) ResetDevice;                   // 27
    decltype(&Kestralogix_InitCallback) InitCallback;                 // 28
    decltype(&Kestralogix_InitSerialConnection) InitSerialConnection; // 29
    decltype(&Kestralogix_SetIdentifyOrder) SetIdentifyOrder;         // 30
    decltype(&Kestralogix_GetLastError) GetLastError;                 // 31
    decltype(&Kestralogix_GetLastErrorContext) GetLastErrorContext;   // 32
    decltype(&Kestralogix_GetLastErrorEx) GetLastErrorEx;             // 33
    decltype(&::GetApiParams) GetApiParams;                           // 34
    decltype(&::SetApiParams) SetApiParams;                           // 35
    decltype(&::GetLibParams) GetLibParams;                           // 36
    decltype(&::SetLibParams) SetLibParams;                           // 37
    decltype(&Kestralogix_CreateTemplate) CreateTemplate;             // 38
    decltype(&Kestralogix_DeriveTemplate) DeriveTemplate;             // 39
    decltype(&Kestralogix_ApplyTemplate) ApplyTemplate;               // 40
    decltype(&Kestralogix_GetTemplateInfo) GetTemplateInfo;           // 41
    decltype(&Kestralogix_SetTemplateInfo) SetTemplateInfo;           // 42
};

constexpr int kLibraryFunctionCount = 43;

// The version the program needs of the library: 2.5, from build 44 on.
constexpr uint32_t kRequiredLibraryMajor = 2;
constexpr uint32_t kRequiredLibraryMinor = 5;
constexpr uint32_t kMinimumLibraryBuild = 44;

// What start-up learns of the loaded library's version before it binds the table or calls the library for any
// device: whether "DllGetVersion" is there at all, and whether it answered success with an acceptable version.
enum class LibraryVersionStatus {
    kAccepted,
    // "DllGetVersion" answered failure, or a version other than 2.5 from build 44.
    kRefused,
    // The library does not export "DllGetVersion" (or no library is loaded).
    kMissing,
};
struct LibraryVersionCheck {
    LibraryVersionStatus status = LibraryVersionStatus::kMissing;
    // The record as the library filled it: size 20, then major, minor, build and platform. Zeros past the size
    // when the function is missing; the reported major and minor are what a refusal names.
    KxDllVersionInfo version{};
};
// Looks up "DllGetVersion", calls it with a 20-byte record and judges the answer. Nothing else of the library
// is called.
LibraryVersionCheck CheckLibraryVersion(platform::DynamicLibrary* module);

// Fills the table from the loaded library. False for a null or closed module, and when any name but
// "Kestralogix_SaveFileEx" and "Kestralogix_DeriveTemplate" is missing (the table is then freed, and the first
// missing name is told through the framework's debug output). A table bound before is replaced.
bool BindLibraryApi(platform::DynamicLibrary* module);
// Frees the table; nothing happens when there is none.
void UnbindLibraryApi();
// The bound table, or null when none is bound.
const LibraryFunctionTable* LibraryApi();
// True when the bound library exports the template derivation (entry 39). Its callers show message 8656
// (the library's unsupported-task text) instead of calling it when it does not.
bool HasDeriveTemplate();

// The wrappers: each calls its table entry with its own arguments and returns the entry's result unchanged.
// They must only be called while a table is bound.
int32_t LibGetAboutInfo(DeviceHandle* handle, void* about, uint32_t flags);
int32_t LibGetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind, void* data,
                           uint32_t dataSize, uint32_t* resultSize, uint32_t* count, uint32_t flags);
int32_t LibGetInfo(DeviceHandle* handle, void* information, void* memory, void* download, uint16_t channelCount,
                   void* channels, void* timing, void* display, uint32_t flags);
int32_t LibGetVersionInfo(DeviceHandle* handle, void* version);
int32_t LibSetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind, void* data,
                           uint32_t dataSize, uint32_t count, uint32_t flags);
int32_t LibSetInfo(DeviceHandle* handle, void* information, void* memory, void* download, uint16_t channelCount,
                   void* channels, void* timing, void* display, uint32_t flags);
// The user's privilege bits (low 16 bits), 0 when refused.
int32_t LibLogOn(DeviceHandle* handle, const char* name, const char* password);
int32_t LibGetFileAttributes(DeviceHandle* handle, const char* path, void* attributes);
int32_t LibLoadFile(DeviceHandle* handle, const char* path, const char* password, uint32_t logCycle);
DeviceHandle* LibCreateDeviceEx(void* userPointer);
// The result is never relied on: a handle is gone after this call whatever it answers.
int32_t LibCloseDevice(DeviceHandle* handle);
int32_t LibResetDevice(DeviceHandle* handle);
int32_t LibInitSerialConnection(DeviceHandle* handle, uint16_t port, KxProgressCallback callback, uintptr_t userData);
uint32_t LibGetLastError(DeviceHandle* handle);
char* LibGetLastErrorContext(DeviceHandle* handle, char* buffer, uint32_t size);
uint32_t LibGetLastErrorEx(DeviceHandle* handle);
int32_t LibGetApiParams(KxApiParams* params);
int32_t LibSetApiParams(const KxApiParams* params);
DeviceHandle* LibCreateTemplate(void* userPointer);
// Only when HasDeriveTemplate(); never calls a missing entry (answers null instead).
DeviceHandle* LibDeriveTemplate(void* userPointer, DeviceHandle* source);
int32_t LibApplyTemplate(DeviceHandle* handle, DeviceHandle* templateHandle, void* result, void* secondResult,
                         uint32_t flags);
int32_t LibGetTemplateInfo(DeviceHandle* handle, uint32_t which, void* record, void* extra);
int32_t LibSetTemplateInfo(DeviceHandle* handle, uint32_t which, const void* record, const void* extra);

// Save kinds of the readings: 1 the native data file, 2 comma-delimited, 3 space-formatted text, 4 SYLK,
// 5 tab-delimited.
enum SaveKind : uint32_t {
    kSaveDataFile = 1,
    kSaveCommaDelimited = 2,
    kSaveFormattedText = 3,
    kSaveSylk = 4,
    kSaveTabDelimited = 5,
};

// Saves the readings of the holder's device. Path is extended in place with the kind's extension (the data
// file's is dataExtension) unless it already ends with it. Through "Kestralogix_SaveFileEx" when the library
// has it; otherwise, for every kind but the data file, the library's temperature scale is first set to
// settingsScale (the user's scale) when it differs, and "Kestralogix_SaveFile" is called with the record's
// kind and extra value. Returns the library's result (non-zero on success).
int32_t SaveReadingsFile(const DeviceHandleHolder& deviceOwner, std::string& path, const char* password,
                         void* saveRecord, const char* dataExtension, uint16_t settingsScale);

} // namespace kx::app
