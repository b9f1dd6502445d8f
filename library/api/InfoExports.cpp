// Exports that read a device's identity, settings, readings and data groups and write its settings.
#include "api/DeviceFront.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "platform/LastError.h"

#include <cstring>
#include <memory>

using namespace kx;

namespace {

// Fills the reading arguments a call does not use. The calls with a range pass it as the count
// beside the caller's first and last; the recent calls pass it as both first and last beside the
// caller's count.
constexpr uint32_t kAllReadings = 0xFFFFFFFFu;

// The information request of GetInfo and SetInfo: the caller's records in their slots, all else empty.
InformationRequest PackInformationRequest(void* information, void* memory, void* download, uint16_t channelCount,
                                          void* channels, void* timing, void* display) {
    InformationRequest request;
    request.information = information;
    request.memory = memory;
    request.download = download;
    // Unlike the other slots, which take one record each, this argument is read as an array of
    // pointers, with channelCount as its length.
    request.channels = static_cast<void**>(channels);
    request.timing = timing;
    request.display = display;
    request.channelCount = channelCount;
    return request;
}

// Any non-zero answer, a negative one too, becomes 1: 7 gives 1 and 0 stays 0. Calls that do not
// go through here hand the device's own number to the caller, so adding or dropping it changes
// what callers see.
int32_t OneOrZero(int32_t answer) {
    return answer != 0 ? 1 : 0;
}

// Lets a unique_ptr free a record through Destroy, the counterpart of the Create that made it, on
// early returns and exceptions alike.
struct DestroyRecord {
    void operator()(ConnectionRecord* record) const { ConnectionRecord::Destroy(record); }
};
using RecordPtr = std::unique_ptr<ConnectionRecord, DestroyRecord>;

struct DeleteHandle {
    void operator()(DeviceHandle* handle) const { DeleteDeviceHandle(handle); }
};
using HandlePtr = std::unique_ptr<DeviceHandle, DeleteHandle>;

// A data group that could not be made leaves its reason in the record made for it, which is about to go:
// the reason moves to the handle the caller asked through, when that handle is still there.
void PassOnGroupError(DeviceHandle* handle, uint64_t handleSerial, const ConnectionRecord& groupRecord,
                      uint32_t fallback) {
    // The record's own code wins over the fallback. With kErrorNone as fallback and no code in the
    // record there is nothing to tell, and the caller's handle keeps the error state it had.
    const uint32_t code = groupRecord.errorCode != kErrorNone ? groupRecord.errorCode : fallback;
    if (code == kErrorNone) {
        return;
    }
    // The device call may have ended the caller's handle, so the serial taken beforehand is
    // checked before the handle is touched. If it is gone, the error is reported with no
    // connection to hold it.
    ConnectionRecord* target = IsLiveHandle(handle, handleSerial) ? ValidConnection(handle) : nullptr;
    // The extended error and context describe the record's own code only, so a fallback code goes
    // out with 0 and null rather than with details that belong to no error.
    ReportError(target, code, groupRecord.errorCode != kErrorNone ? groupRecord.extendedError : 0,
                groupRecord.errorCode != kErrorNone ? groupRecord.errorContext : nullptr);
}

// The request of an extended-info call: the group asked for, within the device's model, and the caller's
// buffer.
ExtendedInfoRequest ExtendedRequest(uint32_t deviceType, uint32_t selector, uint32_t kind, void* data,
                                    uint32_t dataSize) {
    ExtendedInfoRequest request;
    request.modelId = deviceType;
    request.selector = selector;
    request.kind = kind;
    request.buffer = data;
    request.bufferSize = dataSize;
    return request;
}

} // namespace

extern "C" {

KX_API int32_t Kestralogix_GetAboutInfo(DeviceHandle* handle, void* about, uint32_t flags) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        if (!CheckCallerRecord(handle, about, KX_ABOUT_RECORD_SIZE)) {
            return 0;
        }
        return device.GetAboutInfo(about, flags);
    });
}

KX_API int32_t Kestralogix_GetVersionInfo(DeviceHandle* handle, void* version) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        if (!CheckCallerRecord(handle, version, KX_VERSION_RECORD_SIZE)) {
            return 0;
        }
        // The family code is put in bytes 4 to 7 before the device is asked, so the device finds
        // it there, and only when a model is known. Copying by bytes makes no demand on the
        // alignment of the caller's record.
        if (version != nullptr && device.Model() != nullptr) {
            const uint32_t familyCode = device.Model()->GetFamilyCode();
            std::memcpy(static_cast<uint8_t*>(version) + 4, &familyCode, sizeof familyCode);
        }
        return device.GetVersionInfo(version, 0);
    });
}

KX_API int32_t Kestralogix_GetInfo(DeviceHandle* handle, void* information, void* memory, void* download,
                                   uint16_t channelCount, void* channels, void* timing, void* display, uint32_t flags) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        // The request lives only for this call, so the device may use its address until GetInfo
        // returns and no longer; the slots still point at the caller's own records.
        InformationRequest request =
            PackInformationRequest(information, memory, download, channelCount, channels, timing, display);
        return device.GetInfo(&request, flags);
    });
}

KX_API int32_t Kestralogix_SetInfo(DeviceHandle* handle, void* information, void* memory, void* download,
                                   uint16_t channelCount, void* channels, void* timing, void* display, uint32_t flags) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        InformationRequest request =
            PackInformationRequest(information, memory, download, channelCount, channels, timing, display);
        return device.SetInfo(&request, flags);
    });
}

KX_API int32_t Kestralogix_GetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind,
                                           void* data, uint32_t dataSize, uint32_t* resultSize, uint32_t* count,
                                           uint32_t flags) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        // Reading takes kinds from 1 up to and including kExtendedKindReadLast. A refused kind
        // returns before the device is asked, and resultSize and count keep what the caller had in
        // them.
        if (kind == 0 || kind > kExtendedKindReadLast) {
            ReportFrontError(handle, kErrorNotSupported);
            return 0;
        }
        ExtendedInfoRequest request = ExtendedRequest(deviceType, selector, kind, data, dataSize);
        // The answer is held back so that the size and count can be copied out first. They are
        // copied whatever the answer is, so a caller that gets 0 must not take changed outputs as
        // a sign of success.
        const int32_t answer = device.GetExtendedInfo(&request, flags);
        // The request is this call's own and the out pointers the caller's: both outlive the device call.
        if (resultSize != nullptr) {
            *resultSize = request.sizeNeeded;
        }
        if (count != nullptr) {
            *count = request.entryCount;
        }
        return answer;
    });
}

KX_API int32_t Kestralogix_SetExtendedInfo(DeviceHandle* handle, uint32_t deviceType, uint32_t selector, uint32_t kind,
                                           void* data, uint32_t dataSize, uint32_t count, uint32_t flags) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        // The write limit is exclusive, unlike the read limit, and kind 0 is let through here
        // although reading refuses it.
        if (kind >= kExtendedKindWriteLimit) {
            ReportFrontError(handle, kErrorNotSupported);
            return 0;
        }
        ExtendedInfoRequest request = ExtendedRequest(deviceType, selector, kind, data, dataSize);
        // The entry count runs the other way than in reading: there it comes back from the device,
        // here the caller says how many entries the buffer holds.
        request.entryCount = count;
        return device.SetExtendedInfo(&request, flags);
    });
}

KX_API int32_t Kestralogix_GetReadings(DeviceHandle* handle, void* readings, uint32_t flags, uint32_t first,
                                       uint32_t last, uint32_t argument) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        // This call always asks for layout 0, whose record size is fixed and can be checked here.
        // The Ex form takes the layout from the caller and passes the record on without this
        // check.
        if (!CheckCallerRecord(handle, readings, KX_READINGS_RECORD_SIZE)) {
            return 0;
        }
        return device.GetReadings(0, readings, flags, first, last, kAllReadings, argument);
    });
}

KX_API int32_t Kestralogix_GetReadingsEx(DeviceHandle* handle, uint32_t layout, void* readings, uint32_t flags,
                                         uint32_t first, uint32_t last, uint32_t argument) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        return OneOrZero(device.GetReadings(layout, readings, flags, first, last, kAllReadings, argument));
    });
}

KX_API int32_t Kestralogix_GetRecentReadings(DeviceHandle* handle, void* readings, uint32_t flags, uint32_t count,
                                             uint32_t argument) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        if (!CheckCallerRecord(handle, readings, KX_READINGS_RECORD_SIZE)) {
            return 0;
        }
        // A count of 100 goes out as first and last 0xFFFFFFFF with count 100, which is how the
        // device tells this from a range call, where the count is 0xFFFFFFFF instead.
        return device.GetReadings(0, readings, flags, kAllReadings, kAllReadings, count, argument);
    });
}

KX_API int32_t Kestralogix_GetRecentReadingsEx(DeviceHandle* handle, uint32_t layout, void* readings, uint32_t flags,
                                               uint32_t count, uint32_t argument) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        return OneOrZero(device.GetReadings(layout, readings, flags, kAllReadings, kAllReadings, count, argument));
    });
}

KX_API int32_t Kestralogix_GetCurrentReadings(DeviceHandle* handle, void* readings, uint32_t* flags) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        return OneOrZero(device.GetCurrentReadings(readings, flags));
    });
}

// The caller's own bytes kept with the device object.
KX_API int32_t Kestralogix_GetCustomData(DeviceHandle* handle, void* buffer, uint32_t size) {
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        // The device's number is returned as it is, not reduced to 1 or 0 as in SetCustomData.
        return static_cast<int32_t>(device.GetCustomData(buffer, size));
    });
}

KX_API int32_t Kestralogix_SetCustomData(DeviceHandle* handle, const void* data, uint32_t length) {
    return DeviceFront(handle, int32_t{0},
                       [&](DeviceBase& device) -> int32_t { return device.SetCustomData(data, length) != 0 ? 1 : 0; });
}

// Makes a second, independent handle for one data group: a fresh record, a group device built on
// it, and a handle that takes both over once the group has answered a version request. The caller
// owns the result and closes it like any other handle. On failure the output is null.
KX_API int32_t Kestralogix_GetDataGroup(DeviceHandle* handle, DeviceHandle** groupHandle, uint32_t group,
                                        uint32_t second, uint32_t third) {
    if (groupHandle == nullptr) {
        return 0;
    }
    *groupHandle = nullptr;
    return DeviceFront(handle, int32_t{0}, [&](DeviceBase& device) -> int32_t {
        // Both values are read before the device call, because the handle may be gone when it
        // returns; later steps use these copies.
        void* const userPointer = handle->userPointer;
        const uint64_t handleSerial = HandleSerial(handle);

        // Each part is declared before what is made from it, so on every way out the handle goes first (it
        // owns nothing until the end), then the device, then the record the device works on.
        RecordPtr record(ConnectionRecord::Create(userPointer));
        // The caller counts groups from 0 and the device from 1, so group 0 is asked for as 1;
        // second and third go through unchanged.
        std::unique_ptr<DeviceBase> groupDevice = device.GetDataGroup(record.get(), group + 1, second, third);
        if (!groupDevice) {
            PassOnGroupError(handle, handleSerial, *record, kErrorNone);
            return 0;
        }

        HandlePtr made(NewDeviceHandle(userPointer));
        uint8_t version[KX_VERSION_RECORD_SIZE] = {};
        // The record's first four bytes must hold its own size before it is handed to the device.
        const uint32_t versionSize = KX_VERSION_RECORD_SIZE;
        std::memcpy(version, &versionSize, sizeof versionSize);
        // This read also proves the group usable: if it answers 0, the handle, device and record
        // are all freed on return, and kErrorCancelled is reported when the record holds no code
        // of its own.
        if (groupDevice->GetVersionInfo(version, 0) == 0) {
            PassOnGroupError(handle, handleSerial, *record, kErrorCancelled);
            return 0;
        }

        uint16_t deviceType = 0;
        // Two bytes at offset 4 are taken as the type; on a little-endian machine the bytes 34 12
        // (hex) give 0x1234.
        std::memcpy(&deviceType, version + 4, sizeof deviceType);
        ConnectionParameters& parameters = record->parameters;
        // The record is marked as leading to a data group, with port, mode and text cleared so
        // that it names no port. This must come before the release below, which empties the record
        // pointer.
        parameters.kind = kConnectionKindDataGroup;
        parameters.port = 0;
        parameters.mode = 0;
        parameters.text1.clear();
        made->deviceType = deviceType;
        // Ownership moves into the handle only now, after the last step that can fail. From here
        // the handle alone answers for the device and the record, and it is itself released last.
        made->device = groupDevice.release();
        made->connection = record.release();
        *groupHandle = made.release();
        return 1;
    });
}

} // extern "C"
