#pragma once

// A type-4 device made by the factory, with its frame format and a model whose read list is empty and whose
// decode answers from a script: the device's own operations are tested on what it hands the model and what it
// makes of the model's answers, without a line.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type4/Type4Device.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "tests/library/devices/loggers/LoggerDeviceTesting.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kx::type4test {

struct Type4Script : loggertest::LoggerScript {
    // Copied into the clock record and the channel record of a read that asks for them.
    std::vector<uint8_t> header;
    std::vector<uint8_t> channelRecord;
    // The operations the device asked the model to build; with `buildOperations` each is the identification
    // request (A0), else the model refuses it with 0x20000036.
    std::vector<uint32_t> operations;
    bool buildOperations = false;
};
inline Type4Script* gType4Script = nullptr;

class ScriptedType4Model final : public Type4Model {
public:
    using Type4Model::Type4Model;
    bool BuildReadList(BlockListSet&, void*) override { return true; }
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) override {
        if (gType4Script == nullptr) {
            return false;
        }
        gType4Script->operations.push_back(operation);
        if (!gType4Script->buildOperations || transfer.buffers[1] == nullptr) {
            ReportError(connection_, 0x20000036);
            return false;
        }
        ByteBuffer& request = *transfer.buffers[1];
        request.areaKind = kAreaKeyed;
        request.address = kCommandIdentity;
        request.PutByte(kCommandIdentity);
        return true;
    }
    bool QueryCapability(uint32_t id, void* out) override {
        return loggertest::ScriptedCapability(gType4Script, id, out) || Type4Model::QueryCapability(id, out);
    }
    bool DecodeImage(void* raw, DeviceMemory&) override {
        auto* request = static_cast<InformationRequest*>(raw);
        if (gType4Script == nullptr) {
            return false;
        }
        ++gType4Script->decodes;
        if (request->about != nullptr) {
            std::memcpy(static_cast<uint8_t*>(request->about) + kAboutTextOffset, "T4", 3);
        }
        if (request->download != nullptr && gType4Script->header.size() == kDownloadRecordSize) {
            std::memcpy(request->download, gType4Script->header.data(), kDownloadRecordSize);
        }
        if (request->status == nullptr && request->channels != nullptr && request->channelCount > 0 &&
            gType4Script->channelRecord.size() == kChannelRecordSize) {
            std::memcpy(request->channels[0], gType4Script->channelRecord.data(), kChannelRecordSize);
        }
        loggertest::KeepReadingsPass(*gType4Script, *request);
        loggertest::AnswerProbeAndPassword<Type4DeviceState>(*gType4Script, *request);
        return true;
    }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override {
        return gType4Script == nullptr ||
               loggertest::ScriptedEncode(gType4Script->encodes, gType4Script->refuseEncodeWith, connection_);
    }
};

inline std::unique_ptr<DeviceModel> MakeScriptedType4Model(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<ScriptedType4Model>(connection);
}

// The device with the scripted model at major.minor, model id and readings capacity given.
class Type4TestDevice : public loggertest::LoggerTestDevice<Type4Device, Type4Model, Type4DeviceState> {
public:
    explicit Type4TestDevice(uint16_t major = 2, uint16_t minor = 1, uint16_t modelId = 2, uint32_t capacity = 2000,
                             bool serial = false)
        : LoggerTestDevice(4, &MakeScriptedType4Model, serial) {
        if (Type4Model* model = MadeModel()) {
            model->SetVersion(major, minor);
            model->SetIdWord(modelId);
            model->SetCapacityValue(major == 1 ? 0 : capacity);
        }
    }
};

// Installs a script for the time of a test.
class ScopedType4Script : public loggertest::ScopedScript<Type4Script> {
public:
    explicit ScopedType4Script(Type4Script& script) : ScopedScript(gType4Script, script) {}
};

// Whether the device state keeps a password and a channel (false while its file is a stand-in).
inline bool StateKeepsWhatItIsGiven(Type4DeviceState& state) {
    if (!state.SetPassword("1", -1)) {
        return false;
    }
    state.SetPassword("", -1);
    return true;
}

} // namespace kx::type4test
