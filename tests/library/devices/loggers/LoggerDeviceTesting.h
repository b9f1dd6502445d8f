#pragma once

// What the logger families' in-process device fixtures share (type1/Type1DeviceTesting.h and its kin): what
// every family's script fixes and keeps, a scripted model's answers to the capabilities a test fixes, the
// readings pass and the probe records a current-readings read gets, the password the decode puts into the
// state, the scripted encoding, the device made by the factory, and a script installed for the time of a test;
// and the entries a download from the image wrote into a caller's readings array.
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/support/ScopedConnection.h"

#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kx::loggertest {

// What every family's script fixes and keeps; each family's script adds the records its decode hands out.
struct LoggerScript {
    std::optional<uint16_t> channels;      // capability 38; none: the family's own answer
    std::optional<uint16_t> passwordEntry; // capability 30; none: the family's own answer
    const char* password = nullptr;        // put into the state by the decode
    uint32_t decodes = 0;
    uint32_t encodes = 0;
    uint32_t refuseEncodeWith = 0; // nonzero: the encoding fails with this code
    // The readings pass's request as the decode saw it, and how many there were.
    InformationRequest readingsPass;
    uint32_t readingsPasses = 0;
    // What a current-readings read was asked: the channel mask and the channel count.
    uint32_t probeMask = 0;
    uint32_t probeCount = 0;
};

// A capability the script fixes: its 16-bit value into out (when given); false when the script leaves it open.
inline bool ScriptedWord(const std::optional<uint16_t>& value, void* out) {
    if (!value) {
        return false;
    }
    if (out != nullptr) {
        std::memcpy(out, &*value, 2);
    }
    return true;
}

// The capabilities 38 (channels) and 30 (password entry) as the script fixes them: false when there is no script
// or it leaves the capability to the model.
inline bool ScriptedCapability(const LoggerScript* script, uint32_t id, void* out) {
    return script != nullptr && ((id == 38 && ScriptedWord(script->channels, out)) ||
                                 (id == 30 && ScriptedWord(script->passwordEntry, out)));
}

// The probe records of a current-readings read: channel i reads 10 x (i + 1); the mask names the channels asked
// for, and the records are packed as the decode packs them: the n-th channel asked in the n-th record.
inline void AnswerProbe(const InformationRequest& request) {
    auto* records = static_cast<uint8_t*>(request.probe);
    uint32_t next = 0;
    for (uint32_t i = 0; i < request.channelCount; ++i) {
        if ((request.channelMask & (1u << i)) == 0) {
            continue;
        }
        const double value = 10.0 * (i + 1);
        std::memcpy(records + 24 * next++ + 16, &value, sizeof value);
    }
}

// The request a readings pass (one that asks for the status record) hands the decode, kept.
inline void KeepReadingsPass(LoggerScript& script, const InformationRequest& request) {
    if (request.status != nullptr) {
        script.readingsPass = request;
        ++script.readingsPasses;
    }
}

// The probe records of a current-readings read answered, what it asked kept; the script's password put into a
// state of the family's kind.
template <class State> void AnswerProbeAndPassword(LoggerScript& script, const InformationRequest& request) {
    if (request.probe != nullptr) {
        script.probeMask = request.channelMask;
        script.probeCount = request.channelCount;
        AnswerProbe(request);
    }
    auto* state = dynamic_cast<State*>(request.state);
    if (state != nullptr && script.password != nullptr) {
        state->SetPassword(script.password, -1);
    }
}

// The scripted encoding: counted, and refused with the code unless it is 0.
inline bool ScriptedEncode(uint32_t& encodes, uint32_t refuseWith, ConnectionRecord* connection) {
    ++encodes;
    if (refuseWith != 0) {
        ReportError(connection, refuseWith);
        return false;
    }
    return true;
}

// The device of the type made by the factory, with its frame format and a model from `modelFactory` (null: the
// factory's own), on a connection that is serial or not.
template <class DeviceT, class ModelT, class StateT> class LoggerTestDevice {
public:
    LoggerTestDevice(uint32_t type, ModelFactoryFunction modelFactory, bool serial) {
        if (serial) {
            connection_->parameters.kind = kConnectionKindSerial;
        }
        base_ = DeviceBaseFactory(connection_.get(), type);
        device_ = dynamic_cast<DeviceT*>(base_.get());
        if (device_ == nullptr) {
            return;
        }
        if (modelFactory != nullptr) {
            device_->SetModelFactory(modelFactory);
        }
        device_->CreateInfoObject();
        device_->CreateModel();
        model_ = dynamic_cast<ModelT*>(device_->Model());
    }
    bool Ready() const { return device_ != nullptr && model_ != nullptr; }
    DeviceT& operator*() const { return *device_; }
    DeviceT* operator->() const { return device_; }
    ModelT& Model() const { return *model_; }
    ConnectionRecord* Connection() const { return connection_.get(); }
    uint32_t Error() const { return PendingError(connection_.get()); }
    StateT& State() const { return *dynamic_cast<StateT*>(device_->State()); }

protected:
    // The model as made; null when the device or its model could not be made.
    ModelT* MadeModel() const { return model_; }

private:
    test::ScopedConnection connection_;
    std::unique_ptr<DeviceBase> base_;
    DeviceT* device_ = nullptr;
    ModelT* model_ = nullptr;
};

// Installs a script in its slot for the time of a test.
template <class Script> class ScopedScript {
public:
    ScopedScript(Script*& slot, Script& script) : slot_(slot) { slot_ = &script; }
    ~ScopedScript() { slot_ = nullptr; }
    ScopedScript(const ScopedScript&) = delete;
    ScopedScript& operator=(const ScopedScript&) = delete;

private:
    Script*& slot_;
};

// One entry of a caller's readings array as its record kind gives it: the value, the status (kinds 1 and 2), the
// day, hour and minute of its time (kind 2).
struct ReadingEntry {
    double value = 0;
    uint16_t status = 0;
    uint16_t day = 0, hour = 0, minute = 0;
};

// The size of an entry of the record kind: the value; with its status; with its time too.
constexpr uint32_t ReadingEntrySize(uint32_t kind) {
    return kind == 0 ? 8 : kind == 1 ? 10 : 26;
}

// The first `count` entries of a caller's readings array of the record kind.
inline std::vector<ReadingEntry> ReadingEntries(const uint8_t* entries, uint32_t kind, uint32_t count) {
    std::vector<ReadingEntry> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + size_t{i} * ReadingEntrySize(kind);
        ReadingEntry entry;
        entry.value = std::bit_cast<double>(platform::LoadLE64(e));
        if (kind != 0) {
            entry.status = platform::LoadLE16(e + 8);
        }
        if (kind == 2) {
            entry.day = platform::LoadLE16(e + 16);
            entry.hour = platform::LoadLE16(e + 18);
            entry.minute = platform::LoadLE16(e + 20);
        }
        out.push_back(entry);
    }
    return out;
}

inline std::vector<double> Values(const std::vector<ReadingEntry>& entries) {
    std::vector<double> values;
    for (const ReadingEntry& e : entries) {
        values.push_back(e.value);
    }
    return values;
}

} // namespace kx::loggertest
