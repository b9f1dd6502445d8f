/*
 * Turns a device type number into the matching device, model or frame-format object, with one
 * switch for each kind. All construction goes through Make, which turns a memory failure into a
 * recorded error and a null result. DeviceBaseFactory also hands the new device a pointer to
 * DeviceModelFactory, so the device can have its model made later without knowing the model
 * classes. A new type needs a case in all three switches, or the one left out will refuse it.
 */
#include "devices/DeviceFactories.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/FrameFormats.h"
#include "devices/loggers/Type1Family.h"
#include "devices/loggers/Type2Family.h"
#include "devices/loggers/Type5Family.h"
#include "devices/thermometer/Type7Device.h"
#include "devices/thermometer/Type7Model.h"
#include "files/FileDevice.h"

#include <new>
#include <utility>

namespace kx {

namespace {

// Makes the object, or records that its memory could not be had.
template <typename T, typename... Arguments>
std::unique_ptr<T> Make(ConnectionRecord* connection, Arguments&&... arguments) {
    // Covers the allocation and the constructor alike. An OutOfMemoryError carries the number of
    // bytes asked for, which may be for something inside the object; a plain bad_alloc carries
    // none, so the size of T is reported instead. Other exceptions pass through to the caller.
    try {
        return std::make_unique<T>(connection, std::forward<Arguments>(arguments)...);
    } catch (const OutOfMemoryError& error) {
        ReportError(connection, kErrorOutOfMemory, static_cast<uint32_t>(error.BytesAsked()));
    } catch (const std::bad_alloc&) {
        ReportError(connection, kErrorOutOfMemory, static_cast<uint32_t>(sizeof(T)));
    }
    return nullptr;
}

void RefuseType(ConnectionRecord* connection) {
    // No further arguments are given, so the record gets the code without a size or a context
    // text.
    ReportError(connection, kErrorDeviceTypeNotSupported);
}

// A type-5 series model is made, then initialised; one that does not initialise is not handed out (it
// recorded why).
template <typename T> std::unique_ptr<DeviceModel> MakeSeriesModel(ConnectionRecord* connection) {
    std::unique_ptr<T> model = Make<T>(connection);
    // Make has already recorded its own failure, so a null model skips Init and is returned as it
    // is. When Init fails, the unique_ptr destroys the half-ready model on return.
    if (model && !model->Init()) {
        return nullptr;
    }
    return model;
}

std::unique_ptr<DeviceBase> MakeDevice(ConnectionRecord* connection, uint32_t deviceType) {
    switch (deviceType) {
    case 1:
        return Make<Type1Device>(connection);
    case 2:
        return Make<Type2Device>(connection);
    case 3:
        return Make<Type3Device>(connection);
    case 4:
        return Make<Type4Device>(connection);
    case 5:
        return Make<Type5Device>(connection);
    case 7:
        return Make<Type7Device>(connection);
    case 9:
        return Make<Type9Device>(connection);
    case 10:
        return Make<Type10Device>(connection);
    case 11:
        return Make<Type11Device>(connection);
    case 13:
    case 14:
        // Types 13 and 14 share one device class; the type is passed along because the class alone
        // does not tell them apart.
        return Make<Type13Device>(connection, deviceType);
    case kFileDeviceType:
        return Make<FileDevice>(connection);
    default:
        RefuseType(connection);
        return nullptr;
    }
}

} // namespace

std::unique_ptr<DeviceBase> DeviceBaseFactory(ConnectionRecord* connection, uint32_t deviceType) {
    if (connection == nullptr) {
        return nullptr;
    }
    std::unique_ptr<DeviceBase> device = MakeDevice(connection, deviceType);
    // A null device already has its error recorded. The file device gets the model factory too,
    // and that factory answers null for its type.
    if (device) {
        device->SetModelFactory(&DeviceModelFactory);
    }
    return device;
}

std::unique_ptr<DeviceModel> DeviceModelFactory(ConnectionRecord* connection, uint32_t deviceType) {
    if (connection == nullptr) {
        return nullptr;
    }
    switch (deviceType) {
    case 1:
        return Make<Type1Model>(connection);
    case 2:
        return Make<Type2Model>(connection);
    case 3:
        return Make<Type3Model>(connection);
    case 4:
        return Make<Type4Model>(connection);
    case 5:
        // Types 5, 9 and 11 need Init after construction, hence the helper; the types made with
        // plain Make are complete once constructed.
        return MakeSeriesModel<Type5Model>(connection);
    case 7:
        return Make<Type7Model>(connection);
    case 9:
        return MakeSeriesModel<Type9Model>(connection);
    case 10:
        return Make<Type10Model>(connection);
    case 11:
        return MakeSeriesModel<Type11Model>(connection);
    case 13:
        return Make<Type13Model>(connection);
    case 14: {
        // Type 14 is a Type13Model with an extra step. Init14 runs only here, so a type 13 model
        // never receives it, and a model that fails it is destroyed rather than handed out.
        std::unique_ptr<Type13Model> model = Make<Type13Model>(connection);
        if (model && !model->Init14()) {
            return nullptr;
        }
        return model;
    }
    // The file type has its own case to keep it out of the default branch, which would record an
    // error for a type that simply has no model.
    case kFileDeviceType:
        return nullptr;
    default:
        RefuseType(connection);
        return nullptr;
    }
}

std::unique_ptr<FrameFormat> PacketFormatFactory(ConnectionRecord* connection, uint32_t deviceType) {
    if (connection == nullptr) {
        return nullptr;
    }
    switch (deviceType) {
    // Types 1 and 3 share a frame format although their devices and models are separate classes.
    // Each format is given the type number, which lets a shared class know which type it serves.
    case 1:
    case 3:
        return Make<Type1FrameFormat>(connection, deviceType);
    case 2:
        return Make<Type2FrameFormat>(connection, deviceType);
    case 4:
        return Make<Type4FrameFormat>(connection, deviceType);
    case 5:
        return Make<Type5FrameFormat>(connection, deviceType);
    case 7:
        return Make<Type7FrameFormat>(connection, deviceType);
    case 9:
        return Make<Type9FrameFormat>(connection, deviceType);
    case 10:
        return Make<Type10FrameFormat>(connection, deviceType);
    case 11:
        return Make<Type11FrameFormat>(connection, deviceType);
    case 13:
    case 14:
        return Make<Type13FrameFormat>(connection, deviceType);
    // As with the model, null here is a normal answer; a caller must check the type or the
    // connection record to tell it from a failure.
    case kFileDeviceType:
        return nullptr;
    default:
        RefuseType(connection);
        return nullptr;
    }
}

} // namespace kx
