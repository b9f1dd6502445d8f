#pragma once

// Stand-ins for the device library, built by the tests as loadable modules from one source
// (tests/app/StandInKxapi.cpp) in four variants, their paths given to every test under tests/app/:
//   KX_STAND_IN_KXAPI                     every name the program binds, plus DllGetVersion
//   KX_STAND_IN_KXAPI_NO_IDENTIFY_ORDER   the same without Kestralogix_SetIdentifyOrder
//   KX_STAND_IN_KXAPI_NO_SAVE_EX          the same without Kestralogix_SaveFileEx
//   KX_STAND_IN_KXAPI_NO_VERSION          every name the program binds, without DllGetVersion
//
// A stand-in does no device work. It answers what the test sets through the control functions below, and it
// writes one line per library call to its call log: the export name without "Kestralogix_", then its
// arguments as key=value, e.g.
//   "CreateDeviceEx handle=1"             (handles are numbered from 1 in the order they are made; a handle
//                                         the stand-in did not make, or freed, is "(unknown)")
//   "SaveFile handle=1 path=/x.csv password= kind=2 extra=0"
//   "SaveFileEx handle=1 path=/x.csv password= size=148 kind=2 extra=0"
//   "GetApiParams size=8"                 "SetApiParams size=8 scale=2"
//   "CloseDevice handle=1"                "GetLastError handle=1"
//   "DeriveTemplate handle=2 source=1"
// (a null text is written "(null)"). Device handles are real allocations the stand-in frees on CloseDevice.
//
// Answers: every export returning int32_t answers the call result (1 unless set), except
//   DllGetVersion        0 and the set version (2.5.53 unless set) for a record of size 20, else 1; a set
//                        non-zero version answer instead of 0, the record then left as it was;
//   GetLastError, Kestralogix_GetLastError, Kestralogix_GetLastErrorEx, Kestralogix_GetLastErrorContext
//                        the set error code, extended value and context text (0, 0, "" unless set);
//   GetApiParams         fills size 8, retry count 3 and the set scale (1 unless set); SetApiParams stores the
//                        scale it is given (size at least 8, scale 1, 2 or 8, else 0 and nothing stored);
//   GetVersionInfo       writes the device type at byte 4: 0xF000 for a template handle, else the set device
//                        type (7 unless set; nothing for a handle it does not hold);
//   CreateDeviceEx, CreateTemplate, DeriveTemplate
//                        a new handle, or null when the call result is set to 0.
// Answers queued for an export (QueueResults) go before the call result, one per call, in order. A successful
// GetAboutInfo, GetInfo or GetVersionInfo writes the bytes set for its records (SetRecordBytes); a successful
// GetExtendedInfo reports the set needed size and entry count through its two out-pointers (SetExtendedInfoAnswer).
#include "platform/DynamicLibrary.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
// Puts every answer back to its default, clears the call log and frees the handles made so far (numbering
// starts at 1 again).
using KxStandInResetFunction = void (*)();
// The version DllGetVersion reports.
using KxStandInSetVersionFunction = void (*)(uint32_t major, uint32_t minor, uint32_t build);
// What DllGetVersion answers for a record of size 20 (0, success, unless set); a non-zero answer fills nothing.
using KxStandInSetVersionAnswerFunction = void (*)(int32_t answer);
// What the four error exports answer; a null context is the empty text.
using KxStandInSetLastErrorFunction = void (*)(uint32_t code, uint32_t extended, const char* context);
// The temperature scale GetApiParams answers.
using KxStandInSetApiScaleFunction = void (*)(uint16_t scale);
// What the exports answer that return a result or a new handle (0: they fail, null for a handle).
using KxStandInSetCallResultFunction = void (*)(int32_t result);
// Copies the call log (lines ended by '\n') into the buffer, cut to size - 1 characters and always ended by
// a zero; answers the log's full length. A null buffer only asks for the length.
using KxStandInCallLogFunction = uint32_t (*)(char* buffer, uint32_t size);
// Empties the call log.
using KxStandInClearCallLogFunction = void (*)();
// The next calls of the export Name (as logged, e.g. "LogOn") answer these results in turn.
using KxStandInQueueResultsFunction = void (*)(const char* name, const int32_t* results, uint32_t count);
// A successful call of export Name writes Bytes at Offset of its record argument number Argument (1: the first
// after the handle), never past the record's own size (its first u32).
using KxStandInSetRecordBytesFunction = void (*)(const char* name, uint32_t argument, uint32_t offset,
                                                 const void* bytes, uint32_t size);
// What a successful GetExtendedInfo reports as the needed size and the entry count (0 and 0 unless set).
using KxStandInSetExtendedInfoAnswerFunction = void (*)(uint32_t size, uint32_t count);
// The device type GetVersionInfo reports for a device handle (7 unless set).
using KxStandInSetDeviceTypeFunction = void (*)(uint32_t deviceType);
}

namespace kx::test {

// One stand-in loaded by path, with its control functions resolved. Opening resets the stand-in, so that a
// module the loader keeps between tests starts each test afresh.
class StandInKxapi {
public:
    explicit StandInKxapi(const char* path) {
        if (!module_.Open(path)) {
            return;
        }
        reset_ = module_.SymbolAs<KxStandInResetFunction>("KxStandIn_Reset");
        setVersion_ = module_.SymbolAs<KxStandInSetVersionFunction>("KxStandIn_SetVersion");
        setVersionAnswer_ = module_.SymbolAs<KxStandInSetVersionAnswerFunction>("KxStandIn_SetVersionAnswer");
        setLastError_ = module_.SymbolAs<KxStandInSetLastErrorFunction>("KxStandIn_SetLastError");
        setApiScale_ = module_.SymbolAs<KxStandInSetApiScaleFunction>("KxStandIn_SetApiScale");
        setCallResult_ = module_.SymbolAs<KxStandInSetCallResultFunction>("KxStandIn_SetCallResult");
        callLog_ = module_.SymbolAs<KxStandInCallLogFunction>("KxStandIn_CallLog");
        clearCallLog_ = module_.SymbolAs<KxStandInClearCallLogFunction>("KxStandIn_ClearCallLog");
        queueResults_ = module_.SymbolAs<KxStandInQueueResultsFunction>("KxStandIn_QueueResults");
        setRecordBytes_ = module_.SymbolAs<KxStandInSetRecordBytesFunction>("KxStandIn_SetRecordBytes");
        setExtendedInfoAnswer_ =
            module_.SymbolAs<KxStandInSetExtendedInfoAnswerFunction>("KxStandIn_SetExtendedInfoAnswer");
        setDeviceType_ = module_.SymbolAs<KxStandInSetDeviceTypeFunction>("KxStandIn_SetDeviceType");
        if (reset_ != nullptr) {
            reset_();
        }
    }

    // True when the module loaded and every control function was found.
    bool IsLoaded() const {
        return module_.IsOpen() && reset_ != nullptr && setVersion_ != nullptr && setVersionAnswer_ != nullptr &&
               setLastError_ != nullptr && setApiScale_ != nullptr && setCallResult_ != nullptr &&
               callLog_ != nullptr && clearCallLog_ != nullptr && queueResults_ != nullptr &&
               setRecordBytes_ != nullptr && setExtendedInfoAnswer_ != nullptr && setDeviceType_ != nullptr;
    }
    const std::string& LoadError() const { return module_.Error(); }
    // The loaded module, to bind the program's table from.
    platform::DynamicLibrary& Module() { return module_; }

    void SetVersion(uint32_t major, uint32_t minor, uint32_t build) { setVersion_(major, minor, build); }
    void SetVersionAnswer(int32_t answer) { setVersionAnswer_(answer); }
    void SetLastError(uint32_t code, uint32_t extended = 0, const char* context = "") {
        setLastError_(code, extended, context);
    }
    void SetApiScale(uint16_t scale) { setApiScale_(scale); }
    void SetCallResult(int32_t result) { setCallResult_(result); }
    void QueueResults(const std::string& name, const std::vector<int32_t>& results) {
        queueResults_(name.c_str(), results.data(), static_cast<uint32_t>(results.size()));
    }
    void SetRecordBytes(const std::string& name, uint32_t argument, uint32_t offset, const std::string& bytes) {
        setRecordBytes_(name.c_str(), argument, offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    void SetExtendedInfoAnswer(uint32_t size, uint32_t count) { setExtendedInfoAnswer_(size, count); }
    void SetDeviceType(uint32_t deviceType) { setDeviceType_(deviceType); }

    // The calls logged since the last take (or the open), one line each; the log is emptied.
    std::vector<std::string> TakeCalls() {
        std::string text(callLog_(nullptr, 0) + 1, '\0');
        callLog_(text.data(), static_cast<uint32_t>(text.size()));
        clearCallLog_();
        std::vector<std::string> lines;
        std::istringstream stream(text.c_str());
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    platform::DynamicLibrary module_;
    KxStandInResetFunction reset_ = nullptr;
    KxStandInSetVersionFunction setVersion_ = nullptr;
    KxStandInSetVersionAnswerFunction setVersionAnswer_ = nullptr;
    KxStandInSetLastErrorFunction setLastError_ = nullptr;
    KxStandInSetApiScaleFunction setApiScale_ = nullptr;
    KxStandInSetCallResultFunction setCallResult_ = nullptr;
    KxStandInCallLogFunction callLog_ = nullptr;
    KxStandInClearCallLogFunction clearCallLog_ = nullptr;
    KxStandInQueueResultsFunction queueResults_ = nullptr;
    KxStandInSetRecordBytesFunction setRecordBytes_ = nullptr;
    KxStandInSetExtendedInfoAnswerFunction setExtendedInfoAnswer_ = nullptr;
    KxStandInSetDeviceTypeFunction setDeviceType_ = nullptr;
};

} // namespace kx::test
