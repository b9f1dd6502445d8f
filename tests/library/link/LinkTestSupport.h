#pragma once

// What the link tests share: a comm profile with short delays, a connection record, a simulated instrument
// at the far end of a pseudo-terminal that the settings store maps to a port number, exchanges built for
// it, and a progress callback that records what it is told.
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/CommProfile.h"
#include "link/CommLink.h"
#include "link/SerialPort.h"
#include "platform/Clock.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedConnection.h"
#include "tools/link/LinkPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace kx::test {

using tools::Bytes;

constexpr int16_t kTestModel = 5;
constexpr uint32_t kTestPort = 7;

// Reply waits by item: generous where the reply must arrive, short where it must not.
enum : int16_t {
    kWaitMustArrive = 0,
    kWaitMustNotArrive = 1,
    kWaitPartly = 2, // a part of the reply must arrive, the rest never comes
};

inline CommProfile TestProfile() {
    CommProfile profile{};
    profile.portKind = kPortKindSerial;
    profile.retryCount = 3;
    profile.txMultiplier = 1;
    profile.rxDelay = 5;
    profile.rxMultiplier = 1;
    profile.tx2RxDelayCount = 3;
    profile.tx2RxDelay[kWaitMustArrive] = 2000;
    profile.tx2RxDelay[kWaitMustNotArrive] = 150;
    profile.tx2RxDelay[kWaitPartly] = 800;
    profile.postMessageDelay = 5;
    profile.retryDelay = 3;
    profile.retryIncrement = 2;
    profile.rxMaxIdlePeriod = 60;
    profile.baudRate = 9600;
    profile.byteSize = 8;
    return profile;
}

inline void StoreTestProfile(const CommProfile& profile = TestProfile()) {
    ASSERT_TRUE(StoreCommProfile(profile, kTestModel, kPortKindSerial));
}

// The frames of the simulated instrument: 0x02, the payload length, the payload, the 8-bit sum.
constexpr uint8_t kFrameStart = 0x02;

inline Bytes Frame(const Bytes& payload) {
    // Sized whole before it is filled: growing a two-byte vector by the payload trips GCC's bounds
    // analysis in optimised builds.
    Bytes frame(payload.size() + 3);
    frame[0] = kFrameStart;
    frame[1] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 2);
    frame.back() = tools::Sum8Checksum(std::span<const uint8_t>(frame.data(), frame.size() - 1))[0];
    return frame;
}

// A reply body for the peer: the frame without its checksum, which the peer's framing appends.
inline Bytes Body(const Bytes& frame) {
    return Bytes(frame.begin(), frame.end() - 1);
}

inline std::unique_ptr<tools::LinkPeer> StartPeer(std::vector<tools::LinkRule> rules) {
    auto peer = std::make_unique<tools::LinkPeer>(std::make_unique<tools::ChecksummedFraming>(tools::FrameLayout{}),
                                                  std::make_unique<tools::LinkScript>(std::move(rules)));
    peer->Start();
    return peer;
}

// Port N stands for the device in the settings store.
inline void MapPort(uint32_t port, const std::string& path) {
    ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(port), path));
}

// Whether another link can have port N: nothing holds it open.
inline bool PortIsFree(uint32_t port) {
    ScopedConnection other;
    SerialPort link(other.get());
    link.SetPort(port);
    link.SelectProfile(kTestModel, 0);
    const bool opened = link.Open();
    link.Close();
    return opened;
}

// What the progress callback was told and when (on the clock the waits use), and what it answers (0 unless a test says
// otherwise).
struct ProgressLog {
    std::vector<std::pair<uint32_t, uintptr_t>> calls;
    std::vector<uint64_t> times;
    std::function<int32_t(uint32_t code, uintptr_t value)> answer;

    size_t Count(uint32_t code) const {
        return static_cast<size_t>(
            std::count_if(calls.begin(), calls.end(), [code](auto& c) { return c.first == code; }));
    }
    std::vector<uint64_t> TimesOf(uint32_t code) const {
        std::vector<uint64_t> found;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].first == code) {
                found.push_back(times[i]);
            }
        }
        return found;
    }
    void Attach(ConnectionRecord* record) {
        record->callback = &ProgressLog::Record;
        record->callbackUserData = reinterpret_cast<uintptr_t>(this);
    }
    static int32_t Record(uint32_t code, uintptr_t value, uintptr_t userData) {
        auto* log = reinterpret_cast<ProgressLog*>(userData);
        log->calls.emplace_back(code, value);
        log->times.push_back(platform::CurrentClock().NowMilliseconds());
        return log->answer ? log->answer(code, value) : 0;
    }
};

// The three buffers of one exchange with the simulated instrument: the request frame, a reply buffer
// that waits for the expected reply's length, and the first bytes of the expected reply.
struct TestExchange {
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;

    TestExchange(const Bytes& requestFrame, const Bytes& replyFrame, int16_t waitItem, size_t prefix = 2) {
        request.exchangeSelector = static_cast<uint16_t>(kTestModel);
        request.Append(requestFrame.data(), static_cast<uint32_t>(requestFrame.size()));
        reply.exchangeSelector = static_cast<uint16_t>(kTestModel);
        reply.replyChecksumType = 2;
        reply.AddItem(waitItem, 1);
        reply.regionLength = static_cast<uint32_t>(replyFrame.size());
        reply.SetLength(static_cast<uint32_t>(replyFrame.size()));
        expected.Append(replyFrame.data(), static_cast<uint32_t>(std::min(prefix, replyFrame.size())));
    }
    Exchange Get() { return {&reply, &request, &expected}; }
    Bytes ReplyBytes() const { return Bytes(reply.Data(), reply.Data() + reply.Length()); }
};

// What a device object does with an exchange: tries it until it succeeds or the link wants no more tries.
inline bool RunWithRetries(CommLink& link, const Exchange& exchange) {
    link.SetAttempt(0);
    bool succeeded = false;
    do {
        succeeded = link.Transact(exchange);
    } while (!succeeded && link.RetryWanted());
    return succeeded;
}

} // namespace kx::test
