#pragma once

// A type-1 device made by the factory, with its frame format and a model whose read list is empty and
// whose decode answers from a script: the device's own operations are tested on what it hands the model
// and what it makes of the model's answers, without a line.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "tests/library/devices/loggers/LoggerDeviceTesting.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kx::test {

// Capabilities 38 and 30 the script leaves open are not answered at all.
struct Type1Script : loggertest::LoggerScript {
    // Copied into the readings header and the channel records of a read that asks for them (the first
    // pass of a download).
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> records;
};
inline Type1Script* gType1Script = nullptr;

class ScriptedType1Model final : public Type1Model {
public:
    using Type1Model::Type1Model;
    bool BuildReadList(BlockListSet&, void*) override { return true; }
    bool GetVersionText(char* buffer, uint32_t capacity) override {
        if (buffer == nullptr || capacity < 5) {
            return false;
        }
        std::memcpy(buffer, "3.1a", 5);
        return true;
    }
    bool QueryCapability(uint32_t id, void* out) override {
        if (loggertest::ScriptedCapability(gType1Script, id, out)) {
            return true;
        }
        if (id == 38 || id == 30) {
            return false;
        }
        if (id == 40) {
            return true; // replies carry their sum
        }
        return Type1Model::QueryCapability(id, out);
    }
    bool DecodeImage(void* raw, DeviceMemory&) override {
        auto* request = static_cast<InformationRequest*>(raw);
        if (gType1Script == nullptr) {
            return false;
        }
        ++gType1Script->decodes;
        if (request->about != nullptr) {
            std::memcpy(static_cast<uint8_t*>(request->about) + kAboutTextOffset, "T1", 3);
        }
        if (request->download != nullptr && gType1Script->header.size() == kDownloadRecordSize) {
            std::memcpy(request->download, gType1Script->header.data(), kDownloadRecordSize);
        }
        if (request->status == nullptr && request->channels != nullptr) {
            for (uint32_t i = 0; i < request->channelCount && i < gType1Script->records.size(); ++i) {
                std::memcpy(request->channels[i], gType1Script->records[i].data(), kChannelRecordSize);
            }
        }
        loggertest::KeepReadingsPass(*gType1Script, *request);
        loggertest::AnswerProbeAndPassword<Type1DeviceState>(*gType1Script, *request);
        return true;
    }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override {
        return gType1Script == nullptr ||
               loggertest::ScriptedEncode(gType1Script->encodes, gType1Script->refuseEncodeWith, connection_);
    }
};

inline std::unique_ptr<DeviceModel> MakeScriptedType1Model(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<ScriptedType1Model>(connection);
}

// The device with the scripted model at generation.revision and model id given.
class Type1TestDevice : public loggertest::LoggerTestDevice<Type1Device, Type1Model, Type1DeviceState> {
public:
    explicit Type1TestDevice(uint16_t generation = 3, uint16_t revision = 1, uint16_t modelId = 5, bool serial = false)
        : LoggerTestDevice(1, &MakeScriptedType1Model, serial) {
        if (Type1Model* model = MadeModel()) {
            model->SetVersion(generation, revision);
            model->SetIdWord(modelId);
        }
    }
};

// Installs a script for the time of a test.
class ScopedType1Script : public loggertest::ScopedScript<Type1Script> {
public:
    explicit ScopedType1Script(Type1Script& script) : ScopedScript(gType1Script, script) {}
};

} // namespace kx::test
