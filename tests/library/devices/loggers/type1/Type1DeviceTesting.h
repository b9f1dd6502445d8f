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
#include "tests/support/ScopedConnection.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kx::test {

struct Type1Script {
    std::optional<uint16_t> channels;      // capability 38; none: not answered
    std::optional<uint16_t> passwordEntry; // capability 30; none: not answered
    const char* password = nullptr;        // put into the state by the decode
    uint32_t decodes = 0;
    uint32_t encodes = 0;
    // Copied into the readings header and the channel records of a read that asks for them (the first
    // pass of a download); the readings pass's request as the decode saw it.
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> records;
    InformationRequest readingsPass;
    uint32_t probeMask = 0;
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
        if (gType1Script != nullptr && id == 38 && gType1Script->channels) {
            if (out != nullptr) {
                std::memcpy(out, &*gType1Script->channels, 2);
            }
            return true;
        }
        if (gType1Script != nullptr && id == 30 && gType1Script->passwordEntry) {
            if (out != nullptr) {
                std::memcpy(out, &*gType1Script->passwordEntry, 2);
            }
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
        if (request->status != nullptr) {
            gType1Script->readingsPass = *request;
        }
        if (request->probe != nullptr) {
            // Channel i reads 10 x (i + 1) in the unit asked for; the mask names the channels asked for.
            auto* records = static_cast<uint8_t*>(request->probe);
            gType1Script->probeMask = request->channelMask;
            for (uint32_t i = 0; i < request->channelCount; ++i) {
                const double value = 10.0 * (i + 1);
                std::memcpy(records + 24 * i + 16, &value, sizeof value);
            }
        }
        auto* state = dynamic_cast<Type1DeviceState*>(request->state);
        if (state != nullptr && gType1Script->password != nullptr) {
            state->SetPassword(gType1Script->password, -1);
        }
        return true;
    }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override {
        if (gType1Script != nullptr) {
            ++gType1Script->encodes;
        }
        return true;
    }
};

inline std::unique_ptr<DeviceModel> MakeScriptedType1Model(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<ScriptedType1Model>(connection);
}

// The device with the scripted model at generation.revision and model id given.
class Type1TestDevice {
public:
    explicit Type1TestDevice(uint16_t generation = 3, uint16_t revision = 1, uint16_t modelId = 5,
                             bool serial = false) {
        if (serial) {
            connection_->parameters.kind = kConnectionKindSerial;
        }
        base_ = DeviceBaseFactory(connection_.get(), 1);
        device_ = dynamic_cast<Type1Device*>(base_.get());
        if (device_ == nullptr) {
            return;
        }
        device_->SetModelFactory(&MakeScriptedType1Model);
        device_->CreateInfoObject();
        device_->CreateModel();
        model_ = dynamic_cast<Type1Model*>(device_->Model());
        if (model_ != nullptr) {
            model_->SetVersion(generation, revision);
            model_->SetIdWord(modelId);
        }
    }
    bool Ready() const { return device_ != nullptr && model_ != nullptr; }
    Type1Device& operator*() const { return *device_; }
    Type1Device* operator->() const { return device_; }
    Type1Model& Model() const { return *model_; }
    ConnectionRecord* Connection() const { return connection_.get(); }
    uint32_t Error() const { return PendingError(connection_.get()); }
    Type1DeviceState& State() const { return *dynamic_cast<Type1DeviceState*>(device_->State()); }

private:
    ScopedConnection connection_;
    std::unique_ptr<DeviceBase> base_;
    Type1Device* device_ = nullptr;
    Type1Model* model_ = nullptr;
};

// Installs a script for the time of a test.
class ScopedType1Script {
public:
    explicit ScopedType1Script(Type1Script& script) { gType1Script = &script; }
    ~ScopedType1Script() { gType1Script = nullptr; }
    ScopedType1Script(const ScopedType1Script&) = delete;
    ScopedType1Script& operator=(const ScopedType1Script&) = delete;
};

} // namespace kx::test
