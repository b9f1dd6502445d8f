#pragma once

#include "core/base/ConnectionRecord.h"
#include "core/channels/CalibrationTables.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/settings/OptionsSettings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

// Helpers of the channel tests: a live connection record that failures are recorded in, typed channels
// made through the factory, and options changed for one test.
namespace kx::test {

class LiveConnection {
public:
    LiveConnection() : record_(ConnectionRecord::Create(nullptr)) {}
    ~LiveConnection() { ConnectionRecord::Destroy(record_); }
    LiveConnection(const LiveConnection&) = delete;
    LiveConnection& operator=(const LiveConnection&) = delete;

    ConnectionRecord* get() const { return record_; }
    uint32_t Error() const { return record_->errorCode; }
    void ClearError() const { record_->errorCode = 0; }

private:
    ConnectionRecord* record_;
};

// A channel of the factory, cast to the class the type and kind make.
template <class T> std::unique_ptr<T> Make(ConnectionRecord* connection, uint16_t type, uint16_t kind) {
    std::unique_ptr<Channel> channel = ChannelFactory(connection, type, kind);
    EXPECT_NE(channel, nullptr) << "type " << type << " kind " << kind;
    return std::unique_ptr<T>(static_cast<T*>(channel.release()));
}

// The library's options for the life of the object, restored afterwards.
class ScopedOptions {
public:
    ScopedOptions() : saved_(GetOptionsSettings()) {}
    ~ScopedOptions() { GetOptionsSettings() = saved_; }
    ScopedOptions(const ScopedOptions&) = delete;
    ScopedOptions& operator=(const ScopedOptions&) = delete;

    OptionsSettings& operator*() const { return GetOptionsSettings(); }
    OptionsSettings* operator->() const { return &GetOptionsSettings(); }

private:
    OptionsSettings saved_;
};

template <class T> void Put(Channel& channel, uint32_t number, T value) {
    ASSERT_TRUE(channel.PutSetting(number, &value)) << "setting " << number;
}

// A calibration point at the key with (count, value) pairs.
inline CalibrationPoint MakePoint(double key, std::initializer_list<std::pair<uint16_t, double>> pairs) {
    CalibrationPoint point{};
    point.key = key;
    for (const auto& [count, value] : pairs) {
        point.pairs[point.pairCount++] = {count, value};
    }
    return point;
}

} // namespace kx::test
