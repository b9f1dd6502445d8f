#pragma once

// A type-10 device made by the factory, with its frame format and a model whose read list is empty and whose
// decode answers from a script: the device's own operations are tested on what it hands the model and what it
// makes of the model's answers, without a line.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type10/Type10Device.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "tests/library/devices/loggers/LoggerDeviceTesting.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kx::type10test {

struct Type10Script : loggertest::LoggerScript {
    std::optional<uint32_t> markerMask; // capability 19; none: the model's own answer
    uint32_t refuseDecodeAt = 0;        // nonzero: the decode of that number (1 the first) fails with 0x20000011
    // Copied into the clock record and the channel records of a read that asks for them (the readings pass
    // gets the same records).
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> channelRecords;
    // The reading memory the decode leaves in the model: capacity (slots), write position, wrapped.
    uint32_t capacity = 0;
    int32_t writePosition = -1;
    bool wrapped = false;
    // The operations the device asked the model to build; with `buildOperations` each is the identification
    // request (A0 00 00, its reply kept under A1), else the model refuses it with 0x20000036.
    std::vector<uint32_t> operations;
    bool buildOperations = false;
};
inline Type10Script* gType10Script = nullptr;

class ScriptedType10Model final : public Type10Model {
public:
    using Type10Model::Type10Model;
    bool BuildReadList(BlockListSet&, void*) override { return true; }
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) override {
        if (gType10Script == nullptr) {
            return false;
        }
        gType10Script->operations.push_back(operation);
        if (!gType10Script->buildOperations || transfer.buffers[1] == nullptr) {
            ReportError(connection_, 0x20000036);
            return false;
        }
        ByteBuffer& request = *transfer.buffers[1];
        request.areaKind = kAreaKeyed;
        request.address = kCommandIdentity;
        const uint8_t frame[3] = {kCommandIdentity, 0, 0};
        request.Append(frame, sizeof frame);
        request.regionLength = request.Length();
        return true;
    }
    bool QueryCapability(uint32_t id, void* out) override {
        if (loggertest::ScriptedCapability(gType10Script, id, out)) {
            return true;
        }
        if (gType10Script != nullptr && id == 19 && gType10Script->markerMask) {
            if (out != nullptr) {
                std::memcpy(out, &*gType10Script->markerMask, 4);
            }
            return true;
        }
        return Type10Model::QueryCapability(id, out);
    }
    bool DecodeImage(void* raw, DeviceMemory&) override {
        auto* request = static_cast<InformationRequest*>(raw);
        if (gType10Script == nullptr) {
            return false;
        }
        Type10Script& script = *gType10Script;
        ++script.decodes;
        if (script.refuseDecodeAt == script.decodes) {
            ReportError(connection_, 0x20000011);
            return false;
        }
        if (request->about != nullptr) {
            std::memcpy(static_cast<uint8_t*>(request->about) + kAboutTextOffset, "T10", 4);
        }
        if (request->download != nullptr && script.header.size() == kDownloadRecordSize) {
            std::memcpy(request->download, script.header.data(), kDownloadRecordSize);
        }
        if (request->channels != nullptr) {
            for (uint32_t n = 0; n < request->channelCount && n < script.channelRecords.size(); ++n) {
                if (request->channels[n] != nullptr && script.channelRecords[n].size() == kChannelRecordSize) {
                    std::memcpy(request->channels[n], script.channelRecords[n].data(), kChannelRecordSize);
                }
            }
        }
        SetCapacity(script.capacity);
        SetWritePosition(script.writePosition);
        SetStatus(script.wrapped ? kStatusWrapped : 0);
        if (request->status != nullptr) {
            // The summary the decode writes: the readings per channel and the channel's unit (forms 0, 1).
            std::memcpy(static_cast<uint8_t*>(request->status) + 4, "\x63\0\0\0", 4);
        }
        loggertest::KeepReadingsPass(script, *request);
        loggertest::AnswerProbeAndPassword<Type10DeviceState>(script, *request);
        return true;
    }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override {
        return gType10Script == nullptr ||
               loggertest::ScriptedEncode(gType10Script->encodes, gType10Script->refuseEncodeWith, connection_);
    }
};

inline std::unique_ptr<DeviceModel> MakeScriptedType10Model(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<ScriptedType10Model>(connection);
}

// The device made by the factory with the scripted model (or, with `realModel`, the factory's own model), on
// a connection that is serial or not.
class Type10TestDevice : public loggertest::LoggerTestDevice<Type10Device, Type10Model, Type10DeviceState> {
public:
    explicit Type10TestDevice(bool serial = false, bool realModel = false)
        : LoggerTestDevice(10, realModel ? nullptr : &MakeScriptedType10Model, serial) {}
};

// Installs a script for the time of a test.
class ScopedType10Script : public loggertest::ScopedScript<Type10Script> {
public:
    explicit ScopedType10Script(Type10Script& script) : ScopedScript(gType10Script, script) {}
};

} // namespace kx::type10test
