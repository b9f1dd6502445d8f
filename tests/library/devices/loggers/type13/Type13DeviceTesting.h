#pragma once

// The type-13/14 device made by the factory, with its own model, over a real pseudo-terminal against the
// simulated logger (tools/loggers/type13/Logger13*) running in the test's process. The simulator builds its memory and
// sums with its own code; the tests look at what the device hands back and at the simulator's request log and memory. A
// scripted decode can be put over the real one for what no logger sends (a channel whose first reading lies past the
// memory's first).
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorReport.h"
#include "core/settings/CommProfile.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type13/Type13Device.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/SerialTestProfile.h"
#include "tools/loggers/type13/Logger13Instrument.h"
#include "tools/loggers/type13/Logger13Scenario.h"
#include "tools/skeleton/LoggerPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::type13test {

using Bytes = std::vector<uint8_t>;
namespace sim = tools::logger13;

constexpr uint16_t kPort = 43;
// The channel record's first valid reading index (u16).
constexpr uint32_t kChannelFirstIndex = 20;

// What the scripted decode changes after the real one.
struct Type13Script {
    std::optional<uint16_t> firstIndex; // the first channel record's first valid reading
    uint32_t decodes = 0;
};
inline Type13Script* gType13Script = nullptr;

class ScriptedType13Model final : public Type13Model {
public:
    using Type13Model::Type13Model;
    bool DecodeImage(void* raw, DeviceMemory& image) override {
        if (!Type13Model::DecodeImage(raw, image)) {
            return false;
        }
        auto* request = static_cast<InformationRequest*>(raw);
        if (gType13Script != nullptr) {
            ++gType13Script->decodes;
            if (gType13Script->firstIndex && request->channels != nullptr && request->channelCount > 0 &&
                request->channels[0] != nullptr) {
                platform::StoreLE16(static_cast<uint8_t*>(request->channels[0]) + kChannelFirstIndex,
                                    *gType13Script->firstIndex);
            }
        }
        return true;
    }
};

inline std::unique_ptr<DeviceModel> MakeScriptedType13Model(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<ScriptedType13Model>(connection);
}

// Installs a script for the time of a test.
class ScopedType13Script {
public:
    explicit ScopedType13Script(Type13Script& script) { gType13Script = &script; }
    ~ScopedType13Script() { gType13Script = nullptr; }
    ScopedType13Script(const ScopedType13Script&) = delete;
    ScopedType13Script& operator=(const ScopedType13Script&) = delete;
};

// The simulated logger on a pseudo-terminal mapped to port kPort, and a device of the type on a serial
// connection to it.
class Type13Line : public testing::Test {
protected:
    // Starts the simulator with the scenario on a pseudo-terminal mapped to port kPort.
    void StartLogger(const std::string& text) {
        std::string error;
        const auto scenario = sim::ReadLogger13Scenario(text, error);
        ASSERT_TRUE(scenario) << error;
        ASSERT_TRUE(
            StoreCommProfile(test::SerialTestProfile(2400, 3), Type13Model::kExchangeSelector, kPortKindSerial));
        peer_ = std::make_unique<tools::LoggerPeer>(
            std::make_unique<sim::Logger13Instrument>(*scenario, platform::SystemClock().NowMilliseconds()));
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
    }
    // Starts the simulator and makes the device of the type on a serial connection to it (with `scripted`, its
    // model decodes through the script); with `identify` it reads its version too.
    void Connect(const std::string& text, uint32_t type = 13, bool identify = true, bool scripted = false) {
        ASSERT_NO_FATAL_FAILURE(StartLogger(text));
        connection_->parameters.kind = kConnectionKindSerial;
        base_ = DeviceBaseFactory(connection_.get(), type);
        device_ = dynamic_cast<Type13Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        if (scripted) {
            device_->SetModelFactory(&MakeScriptedType13Model);
        }
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM43"));
        device_->Holder()->Link()->SetPort(kPort);
        if (identify) {
            ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Error();
        }
    }
    // Ends the simulator and the device, for a test that starts another.
    void Disconnect() {
        base_.reset();
        device_ = nullptr;
        if (peer_) {
            peer_->Stop();
            peer_.reset();
        }
    }
    void TearDown() override { Disconnect(); }

    uint32_t Error() const { return PendingError(connection_.get()); }
    Type13State& State() const { return *dynamic_cast<Type13State*>(device_->State()); }
    // The simulator's memory now: the main space (regions 4 and 1) and region 3.
    Bytes Main() const {
        return peer_->WithLogger([](const tools::SimulatedLogger& logger) {
            return dynamic_cast<const sim::Logger13Instrument&>(logger).Memory().Main();
        });
    }
    // The requests the simulator heard, as heard.
    std::vector<Bytes> Requests() const {
        std::vector<Bytes> out;
        for (const tools::RequestLogEntry& entry : peer_->Log()) {
            out.push_back(entry.request);
        }
        return out;
    }
    // How many of them were writes (every request that is not a read, 0x86).
    size_t Writes() const {
        size_t n = 0;
        for (const Bytes& request : Requests()) {
            n += !request.empty() && request[0] != Type13Model::kCommandRead ? 1 : 0;
        }
        return n;
    }

    test::ScopedConnection connection_;
    std::unique_ptr<tools::LoggerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type13Device* device_ = nullptr;
};

} // namespace kx::type13test
