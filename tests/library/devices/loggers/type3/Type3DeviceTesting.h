#pragma once

// A type-3 device made by the factory, with its frame format and a model whose read list is empty and whose
// decode answers from a script: the device's own operations are tested on what it hands the model and what it
// makes of the model's answers, without a line. The model's own item work (the reading places, the layouts) is
// the real one.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorReport.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelTable.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type3/Type3Device.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"
#include "tests/library/devices/loggers/LoggerDeviceTesting.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kx::test {

struct Type3Script : loggertest::LoggerScript {
    uint32_t refuseDecodeWith = 0; // nonzero: the decode of a readings pass fails with this code
    // Copied into the download record and the channel record of every read that asks for them; the decode
    // also hands the state a temperature sensor of the family's form when `sensor` is set.
    std::vector<uint8_t> download;
    std::vector<uint8_t> channel;
    bool sensor = true;
};
inline Type3Script* gType3Script = nullptr;

// The sensor of the scripted logger: the family's temperature channel (form 3) with the first sensor code it
// takes.
inline std::unique_ptr<Channel> MakeType3Sensor(ConnectionRecord* connection) {
    std::unique_ptr<Channel> sensor = ChannelFactory(connection, kChannelTemperature, 3);
    if (auto* table = dynamic_cast<TableChannel*>(sensor.get())) {
        for (uint16_t code = 0; code < 16 && !table->SelectSensorByCode(code); ++code) {
        }
    }
    return sensor;
}

class ScriptedType3Model final : public Type3Model {
public:
    using Type3Model::Type3Model;
    bool BuildReadList(BlockListSet&, void*) override { return true; }
    bool QueryCapability(uint32_t id, void* out) override {
        return loggertest::ScriptedCapability(gType3Script, id, out) || Type3Model::QueryCapability(id, out);
    }
    bool DecodeImage(void* raw, DeviceMemory&) override {
        auto* request = static_cast<InformationRequest*>(raw);
        if (gType3Script == nullptr) {
            return false;
        }
        ++gType3Script->decodes;
        if (request->about != nullptr) {
            std::memcpy(static_cast<uint8_t*>(request->about) + kAboutTextOffset, "T3", 3);
        }
        loggertest::KeepReadingsPass(*gType3Script, *request);
        if (request->status != nullptr) {
            if (gType3Script->refuseDecodeWith != 0) {
                ReportError(connection_, gType3Script->refuseDecodeWith);
                return false;
            }
        }
        if (request->download != nullptr && gType3Script->download.size() == kDownloadRecordSize) {
            std::memcpy(request->download, gType3Script->download.data(), kDownloadRecordSize);
        }
        if (request->channels != nullptr && request->channelCount != 0 &&
            gType3Script->channel.size() == kChannelRecordSize) {
            std::memcpy(request->channels[0], gType3Script->channel.data(), kChannelRecordSize);
        }
        loggertest::AnswerProbeAndPassword<Type3DeviceState>(*gType3Script, *request);
        auto* state = dynamic_cast<Type3DeviceState*>(request->state);
        if (state != nullptr && gType3Script->sensor && state->ChannelAt(0) == nullptr) {
            state->SetOwned(0, MakeType3Sensor(connection_).release());
        }
        return true;
    }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override {
        return gType3Script == nullptr ||
               loggertest::ScriptedEncode(gType3Script->encodes, gType3Script->refuseEncodeWith, connection_);
    }
};

inline std::unique_ptr<DeviceModel> MakeScriptedType3Model(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<ScriptedType3Model>(connection);
}

// The device with the scripted model at major.minor (the minor version is the memory layout) and model id given.
class Type3TestDevice : public loggertest::LoggerTestDevice<Type3Device, Type3Model, Type3DeviceState> {
public:
    explicit Type3TestDevice(uint16_t major = 1, uint16_t minor = 2, uint16_t modelId = 5, bool serial = false)
        : LoggerTestDevice(3, &MakeScriptedType3Model, serial) {
        if (Type3Model* model = MadeModel()) {
            model->SetVersion(major, minor);
            model->SetIdWord(modelId);
        }
    }
};

// Installs a script for the time of a test.
class ScopedType3Script : public loggertest::ScopedScript<Type3Script> {
public:
    explicit ScopedType3Script(Type3Script& script) : ScopedScript(gType3Script, script) {}
};

} // namespace kx::test
