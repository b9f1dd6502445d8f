// A stand-in for the device library: every name the program binds, answering what the test sets and logging
// each call. Built four times (tests/CMakeLists.txt): whole, without Kestralogix_SetIdentifyOrder
// (KX_STAND_IN_WITHOUT_IDENTIFY_ORDER), without Kestralogix_SaveFileEx (KX_STAND_IN_WITHOUT_SAVE_EX) and without
// DllGetVersion (KX_STAND_IN_WITHOUT_DLL_GET_VERSION).
// tests/app/StandInKxapi.h describes the answers, the log and the control functions.
#include "kxapi32a.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#define KX_STAND_IN_CONTROL extern "C" __attribute__((visibility("default")))

// The stand-in's own handle: a number for the log and whether it holds a template.
struct DeviceHandle {
    uint32_t number;
    bool isTemplate;
};

namespace {

struct State {
    uint32_t major = 2;
    uint32_t minor = 5;
    uint32_t build = 53;
    int32_t versionAnswer = 0;
    uint32_t errorCode = 0;
    uint32_t errorExtended = 0;
    std::string errorContext;
    uint16_t apiScale = 1;
    int32_t callResult = 1;
    uint32_t nextHandle = 1;
    std::string log;
    std::map<DeviceHandle*, std::unique_ptr<DeviceHandle>> handles;
    // Answers queued for the next calls of an export (by its logged name), used before the call result.
    std::map<std::string, std::deque<int32_t>> queuedResults;
    // Bytes a successful call writes into one of its records: by logged name and record argument (1 = the
    // first argument after the handle), each an offset and its bytes.
    std::map<std::pair<std::string, uint32_t>, std::vector<std::pair<uint32_t, std::string>>> recordBytes;
    // What a successful GetExtendedInfo reports as the needed size and the entry count.
    uint32_t extendedInfoSize = 0;
    uint32_t extendedInfoCount = 0;
    uint32_t deviceType = 7;
};

std::mutex& Lock() {
    static std::mutex mutex;
    return mutex;
}

State& TheState() {
    static State state;
    return state;
}

std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string("(null)");
}

std::string HandleText(const DeviceHandle* handle) {
    if (handle == nullptr) {
        return "(null)";
    }
    std::lock_guard lock(Lock());
    const auto found = TheState().handles.find(const_cast<DeviceHandle*>(handle));
    return found != TheState().handles.end() ? std::to_string(handle->number) : std::string("(unknown)");
}

void Log(const std::string& line) {
    std::lock_guard lock(Lock());
    TheState().log += line;
    TheState().log += '\n';
}

// Logs "<name> handle=<n><rest>" and answers the next queued answer of the export, else the call result.
int32_t Call(const char* name, const DeviceHandle* handle, const std::string& rest = {}) {
    Log(std::string(name) + " handle=" + HandleText(handle) + rest);
    std::lock_guard lock(Lock());
    const auto queued = TheState().queuedResults.find(name);
    if (queued != TheState().queuedResults.end() && !queued->second.empty()) {
        const int32_t result = queued->second.front();
        queued->second.pop_front();
        return result;
    }
    return TheState().callResult;
}

// After a successful call: writes the bytes set for the export's records into them, each kept inside the
// record's own size (its first u32).
void FillRecords(const char* name, std::initializer_list<void*> records) {
    std::lock_guard lock(Lock());
    uint32_t argument = 1;
    for (void* record : records) {
        const auto found = TheState().recordBytes.find({name, argument++});
        if (record == nullptr || found == TheState().recordBytes.end()) {
            continue;
        }
        uint32_t size = 0;
        std::memcpy(&size, record, sizeof(size));
        for (const auto& [offset, bytes] : found->second) {
            if (offset < size) {
                std::memcpy(static_cast<unsigned char*>(record) + offset, bytes.data(),
                            std::min<size_t>(bytes.size(), size - offset));
            }
        }
    }
}

// Logs "<name> handle=<n><rest>" (null when the call result is 0) and answers the new handle.
DeviceHandle* NewHandle(const char* name, bool isTemplate, const std::string& rest = {}) {
    std::unique_lock lock(Lock());
    State& state = TheState();
    if (state.callResult == 0) {
        lock.unlock();
        Log(std::string(name) + " handle=(null)" + rest);
        return nullptr;
    }
    auto handle = std::make_unique<DeviceHandle>(DeviceHandle{state.nextHandle++, isTemplate});
    DeviceHandle* raw = handle.get();
    state.handles.emplace(raw, std::move(handle));
    lock.unlock();
    Log(std::string(name) + " handle=" + std::to_string(raw->number) + rest);
    return raw;
}

uint32_t U32At(const void* record, size_t offset) {
    uint32_t value = 0;
    if (record != nullptr) {
        std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof(value));
    }
    return value;
}

} // namespace

// Control functions.

KX_STAND_IN_CONTROL void KxStandIn_Reset() {
    std::lock_guard lock(Lock());
    State& state = TheState();
    state.major = 2;
    state.minor = 5;
    state.build = 53;
    state.versionAnswer = 0;
    state.errorCode = 0;
    state.errorExtended = 0;
    state.errorContext.clear();
    state.apiScale = 1;
    state.callResult = 1;
    state.log.clear();
    // Handles of an earlier test are let go: closing one later is logged as an unknown handle.
    state.handles.clear();
    state.nextHandle = 1;
    state.queuedResults.clear();
    state.recordBytes.clear();
    state.extendedInfoSize = 0;
    state.extendedInfoCount = 0;
    state.deviceType = 7;
}

KX_STAND_IN_CONTROL void KxStandIn_SetVersion(uint32_t major, uint32_t minor, uint32_t build) {
    std::lock_guard lock(Lock());
    TheState().major = major;
    TheState().minor = minor;
    TheState().build = build;
}

KX_STAND_IN_CONTROL void KxStandIn_SetVersionAnswer(int32_t answer) {
    std::lock_guard lock(Lock());
    TheState().versionAnswer = answer;
}

KX_STAND_IN_CONTROL void KxStandIn_SetLastError(uint32_t code, uint32_t extended, const char* context) {
    std::lock_guard lock(Lock());
    TheState().errorCode = code;
    TheState().errorExtended = extended;
    TheState().errorContext = context != nullptr ? context : "";
}

KX_STAND_IN_CONTROL void KxStandIn_SetApiScale(uint16_t scale) {
    std::lock_guard lock(Lock());
    TheState().apiScale = scale;
}

KX_STAND_IN_CONTROL void KxStandIn_SetCallResult(int32_t result) {
    std::lock_guard lock(Lock());
    TheState().callResult = result;
}

KX_STAND_IN_CONTROL void KxStandIn_QueueResults(const char* name, const int32_t* results, uint32_t count) {
    std::lock_guard lock(Lock());
    auto& queue = TheState().queuedResults[name != nullptr ? name : ""];
    queue.insert(queue.end(), results, results + count);
}

KX_STAND_IN_CONTROL void KxStandIn_SetRecordBytes(const char* name, uint32_t argument, uint32_t offset,
                                                  const void* bytes, uint32_t size) {
    std::lock_guard lock(Lock());
    TheState().recordBytes[{name != nullptr ? name : "", argument}].emplace_back(
        offset, std::string(static_cast<const char*>(bytes), size));
}

KX_STAND_IN_CONTROL void KxStandIn_SetExtendedInfoAnswer(uint32_t size, uint32_t count) {
    std::lock_guard lock(Lock());
    TheState().extendedInfoSize = size;
    TheState().extendedInfoCount = count;
}

KX_STAND_IN_CONTROL void KxStandIn_SetDeviceType(uint32_t deviceType) {
    std::lock_guard lock(Lock());
    TheState().deviceType = deviceType;
}

KX_STAND_IN_CONTROL uint32_t KxStandIn_CallLog(char* buffer, uint32_t size) {
    std::lock_guard lock(Lock());
    const std::string& log = TheState().log;
    if (buffer != nullptr && size > 0) {
        const size_t count = std::min<size_t>(log.size(), size - 1);
        std::memcpy(buffer, log.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<uint32_t>(log.size());
}

KX_STAND_IN_CONTROL void KxStandIn_ClearCallLog() {
    std::lock_guard lock(Lock());
    TheState().log.clear();
}

// The library's names.

extern "C" {

#ifndef KX_STAND_IN_WITHOUT_DLL_GET_VERSION
int32_t DllGetVersion(KxDllVersionInfo* version) {
    Log("DllGetVersion size=" + std::to_string(version != nullptr ? version->size : 0));
    if (version == nullptr || version->size != sizeof(KxDllVersionInfo)) {
        return 1;
    }
    std::lock_guard lock(Lock());
    if (TheState().versionAnswer != 0) {
        return TheState().versionAnswer;
    }
    version->major = TheState().major;
    version->minor = TheState().minor;
    version->build = TheState().build;
    version->platform = 1;
    return 0;
}
#endif

uint32_t GetLastError(void) {
    Log("GetLastError");
    std::lock_guard lock(Lock());
    return TheState().errorCode;
}

int32_t Kestralogix_GetAboutInfo(DeviceHandle* handle, void* about, uint32_t flags) {
    const int32_t result =
        Call("GetAboutInfo", handle, " size=" + std::to_string(U32At(about, 0)) + " flags=" + std::to_string(flags));
    if (result != 0) {
        FillRecords("GetAboutInfo", {about});
    }
    return result;
}

int32_t Kestralogix_GetCurrentReadings(DeviceHandle* handle, void*, uint32_t*) {
    return Call("GetCurrentReadings", handle);
}

int32_t Kestralogix_GetCustomData(DeviceHandle* handle, void*, uint32_t size) {
    return Call("GetCustomData", handle, " size=" + std::to_string(size));
}

int32_t Kestralogix_GetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind,
                                    void* data, uint32_t dataSize, uint32_t* resultSize, uint32_t* count,
                                    uint32_t flags) {
    std::ostringstream rest;
    rest << " type=" << deviceType << " selector=" << selector << " kind=" << kind
         << " data=" << (data != nullptr ? "set" : "(null)") << " size=" << dataSize << " flags=" << flags
         << " needed=" << (resultSize != nullptr ? "set" : "(null)")
         << " count=" << (count != nullptr ? "set" : "(null)")
         << (data != nullptr ? " first=" + std::to_string(U32At(data, 0)) : std::string());
    const int32_t result = Call("GetExtendedInfo", handle, rest.str());
    if (result != 0) {
        std::lock_guard lock(Lock());
        if (resultSize != nullptr) {
            *resultSize = TheState().extendedInfoSize;
        }
        if (count != nullptr) {
            *count = TheState().extendedInfoCount;
        }
    }
    return result;
}

int32_t Kestralogix_GetInfo(DeviceHandle* handle, void* information, void* memory, void* download,
                            uint16_t channelCount, void* channels, void* timing, void* display, uint32_t flags) {
    const int32_t result =
        Call("GetInfo", handle,
             " information=" + std::to_string(U32At(information, 0)) + " memory=" + std::to_string(U32At(memory, 0)) +
                 " download=" + std::to_string(U32At(download, 0)) + " channels=" + std::to_string(channelCount) +
                 " flags=" + std::to_string(flags));
    if (result != 0) {
        FillRecords("GetInfo", {information, memory, download, nullptr, channels, timing, display});
    }
    return result;
}

int32_t Kestralogix_GetReadings(DeviceHandle* handle, void*, uint32_t, uint32_t first, uint32_t last, uint32_t) {
    return Call("GetReadings", handle, " first=" + std::to_string(first) + " last=" + std::to_string(last));
}

int32_t Kestralogix_GetRecentReadings(DeviceHandle* handle, void*, uint32_t, uint32_t count, uint32_t) {
    return Call("GetRecentReadings", handle, " count=" + std::to_string(count));
}

int32_t Kestralogix_GetVersionInfo(DeviceHandle* handle, void* version) {
    const int32_t result = Call("GetVersionInfo", handle, " size=" + std::to_string(U32At(version, 0)));
    if (result != 0 && version != nullptr && U32At(version, 0) >= KX_VERSION_RECORD_SIZE) {
        // Only a handle the stand-in holds is looked into: a closed one is freed memory.
        std::lock_guard lock(Lock());
        const auto found = TheState().handles.find(handle);
        if (found != TheState().handles.end()) {
            const uint32_t deviceType = found->second->isTemplate ? 0xF000u : TheState().deviceType;
            std::memcpy(static_cast<unsigned char*>(version) + 4, &deviceType, sizeof(deviceType));
        }
    }
    if (result != 0) {
        FillRecords("GetVersionInfo", {version});
    }
    return result;
}

int32_t Kestralogix_SetCustomData(DeviceHandle* handle, const void*, uint32_t length) {
    return Call("SetCustomData", handle, " length=" + std::to_string(length));
}

int32_t Kestralogix_SetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind, void*,
                                    uint32_t dataSize, uint32_t count, uint32_t flags) {
    std::ostringstream rest;
    rest << " type=" << deviceType << " selector=" << selector << " kind=" << kind << " size=" << dataSize
         << " count=" << count << " flags=" << flags;
    return Call("SetExtendedInfo", handle, rest.str());
}

int32_t Kestralogix_SetInfo(DeviceHandle* handle, void*, void*, void*, uint16_t channelCount, void*, void*, void*,
                            uint32_t flags) {
    return Call("SetInfo", handle, " channels=" + std::to_string(channelCount) + " flags=" + std::to_string(flags));
}

int32_t Kestralogix_ConfirmPassword(DeviceHandle* handle, const char*, int16_t, uint32_t levels) {
    return Call("ConfirmPassword", handle, " levels=" + std::to_string(levels));
}

int32_t Kestralogix_GetPassword(DeviceHandle* handle, char*, uint16_t level, uint32_t) {
    return Call("GetPassword", handle, " level=" + std::to_string(level));
}

int32_t Kestralogix_HasPassword(DeviceHandle* handle) {
    return Call("HasPassword", handle);
}

int32_t Kestralogix_LogOn(DeviceHandle* handle, const char* name, const char* password) {
    return Call("LogOn", handle, " name=" + Text(name) + " password=" + Text(password));
}

int32_t Kestralogix_PasswordCount(DeviceHandle* handle) {
    return Call("PasswordCount", handle);
}

int32_t Kestralogix_PasswordProtection(DeviceHandle* handle, void*, uint32_t index) {
    return Call("PasswordProtection", handle, " index=" + std::to_string(index));
}

int32_t Kestralogix_SetPassword(DeviceHandle* handle, const char*, int16_t, uint32_t which, uint32_t level) {
    return Call("SetPassword", handle, " which=" + std::to_string(which) + " level=" + std::to_string(level));
}

int32_t Kestralogix_SetPasswordState(DeviceHandle* handle, uint16_t levels, uint32_t set) {
    return Call("SetPasswordState", handle, " levels=" + std::to_string(levels) + " set=" + std::to_string(set));
}

int32_t Kestralogix_DeleteLogCycle(DeviceHandle* handle, const char* path, const char*, uint32_t logCycle) {
    return Call("DeleteLogCycle", handle, " path=" + Text(path) + " cycle=" + std::to_string(logCycle));
}

int32_t Kestralogix_GetFileAttributes(DeviceHandle* handle, const char* path, void* attributes) {
    return Call("GetFileAttributes", handle, " path=" + Text(path) + " size=" + std::to_string(U32At(attributes, 0)));
}

int32_t Kestralogix_LoadFile(DeviceHandle* handle, const char* path, const char* password, uint32_t logCycle) {
    return Call("LoadFile", handle,
                " path=" + Text(path) + " password=" + Text(password) + " cycle=" + std::to_string(logCycle));
}

int32_t Kestralogix_SaveFile(DeviceHandle* handle, const char* path, const char* password, uint32_t kind,
                             uint32_t extra) {
    return Call("SaveFile", handle,
                " path=" + Text(path) + " password=" + Text(password) + " kind=" + std::to_string(kind) +
                    " extra=" + std::to_string(extra));
}

#ifndef KX_STAND_IN_WITHOUT_SAVE_EX
int32_t Kestralogix_SaveFileEx(DeviceHandle* handle, const char* path, const char* password, const void* saveRecord) {
    return Call("SaveFileEx", handle,
                " path=" + Text(path) + " password=" + Text(password) +
                    " size=" + std::to_string(U32At(saveRecord, 0)) + " kind=" + std::to_string(U32At(saveRecord, 4)) +
                    " extra=" + std::to_string(U32At(saveRecord, 8)));
}
#endif

int32_t Kestralogix_SetFilePassword(DeviceHandle* handle, const char* path, uint32_t which, const char*, const char*) {
    return Call("SetFilePassword", handle, " path=" + Text(path) + " which=" + std::to_string(which));
}

DeviceHandle* Kestralogix_CreateDeviceEx(void*) {
    return NewHandle("CreateDeviceEx", false);
}

int32_t Kestralogix_CloseDevice(DeviceHandle* handle) {
    const int32_t result = Call("CloseDevice", handle);
    std::lock_guard lock(Lock());
    TheState().handles.erase(handle);
    return result;
}

int32_t Kestralogix_ResetDevice(DeviceHandle* handle) {
    return Call("ResetDevice", handle);
}

int32_t Kestralogix_InitCallback(DeviceHandle* handle, KxProgressCallback, uintptr_t) {
    return Call("InitCallback", handle);
}

int32_t Kestralogix_InitSerialConnection(DeviceHandle* handle, uint16_t port, KxProgressCallback callback,
                                         uintptr_t userData) {
    return Call("InitSerialConnection", handle,
                " port=" + std::to_string(port) + " callback=" + (callback != nullptr ? "set" : "(null)") +
                    " data=" + std::to_string(userData));
}

#ifndef KX_STAND_IN_WITHOUT_IDENTIFY_ORDER
int32_t Kestralogix_SetIdentifyOrder(DeviceHandle* handle, const uint32_t*, uint32_t count) {
    return Call("SetIdentifyOrder", handle, " count=" + std::to_string(count));
}
#endif

uint32_t Kestralogix_GetLastError(DeviceHandle* handle) {
    Log("GetLastError handle=" + HandleText(handle));
    std::lock_guard lock(Lock());
    return TheState().errorCode;
}

char* Kestralogix_GetLastErrorContext(DeviceHandle* handle, char* buffer, uint32_t size) {
    Log("GetLastErrorContext handle=" + HandleText(handle) + " size=" + std::to_string(size));
    if (buffer == nullptr || size == 0) {
        return buffer;
    }
    std::lock_guard lock(Lock());
    const std::string& context = TheState().errorContext;
    const size_t count = std::min<size_t>({context.size(), size - 1, 127});
    std::memcpy(buffer, context.data(), count);
    buffer[count] = '\0';
    return buffer;
}

uint32_t Kestralogix_GetLastErrorEx(DeviceHandle* handle) {
    Log("GetLastErrorEx handle=" + HandleText(handle));
    std::lock_guard lock(Lock());
    return TheState().errorExtended;
}

int32_t GetApiParams(KxApiParams* params) {
    Log("GetApiParams size=" + std::to_string(params != nullptr ? params->size : 0));
    if (params == nullptr || params->size < sizeof(KxApiParams)) {
        return 0;
    }
    std::lock_guard lock(Lock());
    params->size = sizeof(KxApiParams);
    params->productIdRetryCount = 3;
    params->temperatureScale = TheState().apiScale;
    return TheState().callResult;
}

int32_t SetApiParams(const KxApiParams* params) {
    if (params == nullptr) {
        Log("SetApiParams (null)");
        return 0;
    }
    Log("SetApiParams size=" + std::to_string(params->size) + " scale=" + std::to_string(params->temperatureScale));
    const uint16_t scale = params->temperatureScale;
    if (params->size < sizeof(KxApiParams) || (scale != 1 && scale != 2 && scale != 8)) {
        return 0;
    }
    std::lock_guard lock(Lock());
    TheState().apiScale = scale;
    return TheState().callResult;
}

int32_t GetLibParams(uint32_t, KxLibParams* params) {
    Log("GetLibParams");
    return params != nullptr ? 1 : 0;
}

int32_t SetLibParams(uint32_t, const KxLibParams* params) {
    Log("SetLibParams");
    return params != nullptr ? 1 : 0;
}

DeviceHandle* Kestralogix_CreateTemplate(void*) {
    return NewHandle("CreateTemplate", true);
}

DeviceHandle* Kestralogix_DeriveTemplate(void*, DeviceHandle* source) {
    return NewHandle("DeriveTemplate", true, " source=" + HandleText(source));
}

int32_t Kestralogix_ApplyTemplate(DeviceHandle* handle, DeviceHandle* templateHandle, void*, void*, uint32_t flags) {
    return Call("ApplyTemplate", handle, " template=" + HandleText(templateHandle) + " flags=" + std::to_string(flags));
}

int32_t Kestralogix_GetTemplateInfo(DeviceHandle* handle, uint32_t which, void* record, void*) {
    return Call("GetTemplateInfo", handle,
                " which=" + std::to_string(which) + " size=" + std::to_string(U32At(record, 0)));
}

int32_t Kestralogix_SetTemplateInfo(DeviceHandle* handle, uint32_t which, const void* record, const void*) {
    return Call("SetTemplateInfo", handle,
                " which=" + std::to_string(which) + " size=" + std::to_string(U32At(record, 0)));
}

} // extern "C"
