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
#include "tests/support/ScopedConnection.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kx::type4test {

struct Type4Script {
    std::optional<uint16_t> channels;      // capability 38; none: the model's own answer
    std::optional<uint16_t> passwordEntry; // capability 30; none: the model's own answer
    const char* password = nullptr;        // put into the state by the decode
    uint32_t decodes = 0;
    uint32_t encodes = 0;
    uint32_t refuseEncodeWith = 0; // nonzero: the encoding fails with this code
    // Copied into the clock record and the channel record of a read that asks for them; the readings pass's
    // request as the decode saw it.
    std::vector<uint8_t> header;
    std::vector<uint8_t> channelRecord;
    InformationRequest readingsPass;
    uint32_t readingsPasses = 0;
    uint32_t probeMask = 0;
    uint32_t probeCount = 0;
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
        if (gType4Script != nullptr && id == 38 && gType4Script->channels) {
            if (out != nullptr) {
                std::memcpy(out, &*gType4Script->channels, 2);
            }
            return true;
        }
        if (gType4Script != nullptr && id == 30 && gType4Script->passwordEntry) {
            if (out != nullptr) {
                std::memcpy(out, &*gType4Script->passwordEntry, 2);
            }
            return true;
        }
        return Type4Model::QueryCapability(id, out);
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
        if (request->status != nullptr) {
            gType4Script->readingsPass = *request;
            ++gType4Script->readingsPasses;
        }
        if (request->probe != nullptr) {
            // Channel i reads 10 x (i + 1); the mask names the channels asked for, and the records are packed
            // as the decode packs them: the n-th channel asked in the n-th record.
            auto* records = static_cast<uint8_t*>(request->probe);
            gType4Script->probeMask = request->channelMask;
            gType4Script->probeCount = request->channelCount;
            uint32_t next = 0;
            for (uint32_t i = 0; i < request->channelCount; ++i) {
                if ((request->channelMask & (1u << i)) == 0) {
                    continue;
                }
                const double value = 10.0 * (i + 1);
                std::memcpy(records + 24 * next++ + 16, &value, sizeof value);
            }
        }
        auto* state = dynamic_cast<Type4DeviceState*>(request->state);
        if (state != nullptr && gType4Script->password != nullptr) {
            state->SetPassword(gType4Script->password, -1);
        }
        return true;
    }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override {
        if (gType4Script != nullptr) {
            ++gType4Script->encodes;
            if (gType4Script->refuseEncodeWith != 0) {
                ReportError(connection_, gType4Script->refuseEncodeWith);
                return false;
            }
        }
        return true;
    }
};

inline std::unique_ptr<DeviceModel> MakeScriptedType4Model(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<ScriptedType4Model>(connection);
}

// The device with the scripted model at major.minor, model id and readings capacity given.
class Type4TestDevice {
public:
    explicit Type4TestDevice(uint16_t major = 2, uint16_t minor = 1, uint16_t modelId = 2, uint32_t capacity = 2000,
                             bool serial = false) {
        if (serial) {
            connection_->parameters.kind = kConnectionKindSerial;
        }
        base_ = DeviceBaseFactory(connection_.get(), 4);
        device_ = dynamic_cast<Type4Device*>(base_.get());
        if (device_ == nullptr) {
            return;
        }
        device_->SetModelFactory(&MakeScriptedType4Model);
        device_->CreateInfoObject();
        device_->CreateModel();
        model_ = dynamic_cast<Type4Model*>(device_->Model());
        if (model_ != nullptr) {
            model_->SetVersion(major, minor);
            model_->SetIdWord(modelId);
            model_->SetCapacityValue(major == 1 ? 0 : capacity);
        }
    }
    bool Ready() const { return device_ != nullptr && model_ != nullptr; }
    Type4Device& operator*() const { return *device_; }
    Type4Device* operator->() const { return device_; }
    Type4Model& Model() const { return *model_; }
    ConnectionRecord* Connection() const { return connection_.get(); }
    uint32_t Error() const { return PendingError(connection_.get()); }
    Type4DeviceState& State() const { return *dynamic_cast<Type4DeviceState*>(device_->State()); }

private:
    test::ScopedConnection connection_;
    std::unique_ptr<DeviceBase> base_;
    Type4Device* device_ = nullptr;
    Type4Model* model_ = nullptr;
};

// Installs a script for the time of a test.
class ScopedType4Script {
public:
    explicit ScopedType4Script(Type4Script& script) { gType4Script = &script; }
    ~ScopedType4Script() { gType4Script = nullptr; }
    ScopedType4Script(const ScopedType4Script&) = delete;
    ScopedType4Script& operator=(const ScopedType4Script&) = delete;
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
