// Product identification with device objects that answer as each test scripts them: which types are asked
// in which order and pass, what the progress callback hears, which codes end the search, and what a
// callback that cancels or closes the connection leaves behind. A waiting clock of the test's own stands
// in for the real one, so the rests between probes are counted rather than slept.
#include "devices/ProductIdentification.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/OptionsSettings.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "link/SerialPort.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/LastError.h"
#include "platform/SystemError.h"
#include "tests/library/link/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {
namespace {

// The connection's port; used by no other test of this program.
constexpr uint32_t kPort = 23;
// What a scripted device records when it does not answer, unless a test says otherwise: a code that
// moves the search on to the next type.
constexpr uint32_t kSilent = kErrorNoResponse;
// The state flags a scripted device starts with: identification clears bits 0 and 1 before it asks.
constexpr uint32_t kInitialStateFlags = 0x0107;

// What one device object saw when it was asked for its version.
struct Probe {
    uint32_t type = 0;
    uint16_t attempt = 0;
    uint32_t linkOptions = 0;
    int32_t port = 0;
    uint32_t flags = 0;
    uint32_t recordSize = 0;
    bool restOfRecordZero = false;
    uint32_t stateFlags = 0;
};

struct Script {
    // The code a device of the type records on the pass (its link's attempt number); 0 answers.
    std::function<uint32_t(uint32_t type, uint16_t pass)> answer = [](uint32_t, uint16_t) { return kSilent; };
    // The types the factory has no device object for: refused with "device type not supported".
    std::vector<uint32_t> refused;
    // Runs inside a version request, after the device decided its answer; it may destroy the connection.
    std::function<void(ConnectionRecord*)> duringVersion;
    // The version request opens the device's port, as a real one does before its first exchange.
    bool opensPort = false;

    std::vector<Probe> probes;
    std::vector<uint32_t> asked; // every type the factory was asked for, made or not
    int alive = 0;
};
Script script;

class ScriptedDevice : public DeviceBase {
public:
    ScriptedDevice(ConnectionRecord* connection, uint32_t type) : DeviceBase(connection, 0), type_(type) {
        InstallState(std::make_unique<DeviceState>(connection));
        State()->SetFlags(kInitialStateFlags);
        ++script.alive;
    }
    ~ScriptedDevice() override { --script.alive; }

    int32_t CreateInfoObject() override { return 0; }
    int32_t GetCurrentReadings(void*, uint32_t*) override { return 0; }
    int32_t RunOperation(ByteBuffer*, uint32_t) override { return 0; }
    uint16_t GetChecksumType() override { return 0; }
    int32_t ReadModelBlocks(ByteBuffer*, uint32_t) override { return 0; }

    int32_t GetVersionInfo(void* record, uint32_t flags) override {
        CommLink* link = Holder() != nullptr ? Holder()->Link() : nullptr;
        Probe probe;
        probe.type = type_;
        probe.flags = flags;
        probe.stateFlags = State()->Flags();
        if (link != nullptr) {
            probe.attempt = link->Attempt();
            probe.linkOptions = link->Options();
            probe.port = link->Port();
        }
        if (record != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(record);
            probe.recordSize = platform::LoadLE32(bytes);
            probe.restOfRecordZero = std::all_of(bytes + 4, bytes + 22, [](uint8_t b) { return b == 0; });
        }
        script.probes.push_back(probe);

        ConnectionRecord* connection = connection_;
        if (script.opensPort && link != nullptr) {
            if (!link->SelectProfile(kTestModel, 0) || !Holder()->Open()) {
                return 0; // the port recorded why
            }
        }
        const uint32_t code = script.answer(type_, probe.attempt);
        if (code != 0) {
            ReportError(connection, code);
        }
        // The callback may destroy the connection, and with it what this object works for: from here on
        // only locals.
        if (script.duringVersion) {
            script.duringVersion(connection);
        }
        return code == 0 ? 1 : 0;
    }

    uint32_t Type() const { return type_; }

private:
    uint32_t type_;
};

std::unique_ptr<DeviceBase> ScriptedFactory(ConnectionRecord* connection, uint32_t type) {
    script.asked.push_back(type);
    if (std::find(script.refused.begin(), script.refused.end(), type) != script.refused.end()) {
        ReportError(connection, kErrorDeviceTypeNotSupported);
        return nullptr;
    }
    return std::make_unique<ScriptedDevice>(connection, type);
}

std::vector<uint32_t> Range(uint32_t first, uint32_t end) {
    std::vector<uint32_t> types;
    for (uint32_t type = first; type < end; ++type) {
        types.push_back(type);
    }
    return types;
}

template <typename... Lists> std::vector<uint32_t> Joined(const Lists&... lists) {
    std::vector<uint32_t> joined;
    (joined.insert(joined.end(), lists.begin(), lists.end()), ...);
    return joined;
}

// The members are public: the tables of cases arrange them through lambdas that take the fixture.
class Identification : public testing::Test {
public:
    void SetUp() override {
        script = Script{};
        savedPasses_ = GetOptionsSettings().api.productIdRetryCount;
        SetPasses(2);
        record_ = ConnectionRecord::Create(nullptr);
        record_->parameters.kind = kConnectionKindSerial;
        record_->parameters.mode = static_cast<int16_t>(kConnectionTypeDirect);
        record_->parameters.SetPort(kPort);
        log_.Attach(record_);
    }
    void TearDown() override {
        ConnectionRecord::Destroy(record_); // ignored when a callback destroyed it already
        GetOptionsSettings().api.productIdRetryCount = savedPasses_;
        EXPECT_EQ(script.alive, 0) << "a device object leaked";
    }

    static void SetPasses(uint16_t passes) { GetOptionsSettings().api.productIdRetryCount = passes; }

    // Runs the search; the device object found is the test's to keep (and delete).
    std::unique_ptr<DeviceBase> Identify() {
        platform::SetThreadLastError(0);
        return std::unique_ptr<DeviceBase>(ProductIdentify(record_, &ScriptedFactory));
    }

    // The types asked for the version, and on which pass.
    static std::vector<uint32_t> ProbedTypes() {
        std::vector<uint32_t> types;
        for (const Probe& probe : script.probes) {
            types.push_back(probe.type);
        }
        return types;
    }
    static std::vector<uint32_t> ProbedPasses() {
        std::vector<uint32_t> passes;
        for (const Probe& probe : script.probes) {
            passes.push_back(probe.attempt);
        }
        return passes;
    }

    // The callback heard code 5 first, with the number of probes to come, then only code 3 with 1.
    void ExpectProgress(uintptr_t announced, size_t steps) {
        ASSERT_FALSE(log_.calls.empty());
        EXPECT_EQ(log_.calls.front(), (std::pair<uint32_t, uintptr_t>{5, announced}));
        EXPECT_EQ(log_.calls.size(), steps + 1);
        for (size_t i = 1; i < log_.calls.size(); ++i) {
            EXPECT_EQ(log_.calls[i], (std::pair<uint32_t, uintptr_t>{3, 1})) << "call " << i;
        }
    }

    uint32_t Code() const { return PendingError(record_); }

    platform::FakeClock clock_;
    platform::ScopedClock installed_{clock_};
    ConnectionRecord* record_ = nullptr;
    ProgressLog log_;
    uint16_t savedPasses_ = 0;
};

TEST_F(Identification, ProbesTheTypesInOrderOnEveryPass) {
    struct Case {
        const char* name;
        std::vector<uint32_t> order;
        uint16_t passes;
        std::optional<std::pair<uint32_t, uint16_t>> answersAt; // type and pass
        std::vector<uint32_t> types;
        std::vector<uint32_t> passesSeen;
    };
    const std::vector<uint32_t> all = Range(0, 14);
    const Case cases[] = {
        {"no order, nothing answers",
         {},
         2,
         std::nullopt,
         Joined(all, all),
         Joined(std::vector<uint32_t>(14, 0), std::vector<uint32_t>(14, 1))},
        {"no order, type 9 answers on the second pass",
         {},
         2,
         std::pair<uint32_t, uint16_t>{9, 1},
         Joined(all, Range(0, 10)),
         Joined(std::vector<uint32_t>(14, 0), std::vector<uint32_t>(10, 1))},
        {"no order, type 0 answers at once", {}, 2, std::pair<uint32_t, uint16_t>{0, 0}, {0}, {0}},
        {"an order of one entry", {7}, 3, std::nullopt, {7, 7, 7}, {0, 1, 2}},
        {"an order of two, the second answers", {7, 3}, 2, std::pair<uint32_t, uint16_t>{3, 0}, {7, 3}, {0, 0}},
        // Type 14 is not among the default types; an order that names it has it asked.
        {"an order naming type 14", {14, 2}, 2, std::nullopt, {14, 2, 14, 2}, {0, 0, 1, 1}},
        {"an order longer than the default", Range(0, 20), 1, std::nullopt, Range(0, 20), std::vector<uint32_t>(20, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        log_.calls.clear();
        const uint64_t sleptBefore = clock_.SleptMilliseconds();
        SetPasses(c.passes);
        record_->parameters.identifyOrder = c.order;
        if (c.answersAt) {
            const auto [type, pass] = *c.answersAt;
            script.answer = [type = type, pass = pass](uint32_t t, uint16_t p) {
                return t == type && p == pass ? 0u : kSilent;
            };
        }

        std::unique_ptr<DeviceBase> device = Identify();
        EXPECT_EQ(ProbedTypes(), c.types);
        EXPECT_EQ(ProbedPasses(), c.passesSeen);
        const size_t count = c.order.empty() ? 14 : c.order.size();
        const size_t failed = c.types.size() - (c.answersAt ? 1 : 0);
        ExpectProgress(count * c.passes, failed);
        // Each probe that found nothing rests 5 ms and 1 ms more before the next.
        EXPECT_EQ(clock_.SleptMilliseconds() - sleptBefore, failed * 6);
        if (c.answersAt) {
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(static_cast<ScriptedDevice*>(device.get())->Type(), c.answersAt->first);
        } else {
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(Code(), kSilent) << "the last probe's own code";
        }
    }
}

// Each probe runs on the connection's port with the pass as the link's attempt and no retries inside an
// exchange; the device that answers is marked as identified and its link set back for normal use.
TEST_F(Identification, TheDeviceFoundIsMarkedAndItsLinkSetBack) {
    script.answer = [](uint32_t type, uint16_t pass) { return type == 4 && pass == 1 ? 0u : kSilent; };
    std::unique_ptr<DeviceBase> device = Identify();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(script.probes.size(), 19u);
    for (const Probe& probe : script.probes) {
        SCOPED_TRACE(probe.type);
        EXPECT_EQ(probe.port, static_cast<int32_t>(kPort));
        EXPECT_EQ(probe.linkOptions & kLinkOptionNoRetries, kLinkOptionNoRetries);
        EXPECT_EQ(probe.flags, 1u);
        EXPECT_EQ(probe.recordSize, 22u);
        EXPECT_TRUE(probe.restOfRecordZero);
        EXPECT_EQ(probe.stateFlags, kInitialStateFlags & ~0x3u);
    }
    EXPECT_EQ(device->State()->Flags(), kInitialStateFlags);
    ASSERT_NE(device->Holder(), nullptr);
    CommLink* link = device->Holder()->Link();
    ASSERT_NE(link, nullptr) << "a direct connection holds its link";
    EXPECT_EQ(link->Options() & kLinkOptionNoRetries, 0u);
    EXPECT_EQ(link->Attempt(), 0);
    EXPECT_EQ(link->Port(), static_cast<int32_t>(kPort));
    EXPECT_EQ(script.alive, 1) << "every other device object is gone";
}

// A type the factory has no device object for costs one progress step and no rest.
TEST_F(Identification, RefusedTypesCostOneStepEach) {
    script.refused = {0, 6, 8, 12};
    EXPECT_EQ(Identify(), nullptr);
    const std::vector<uint32_t> made = {1, 2, 3, 4, 5, 7, 9, 10, 11, 13};
    EXPECT_EQ(ProbedTypes(), Joined(made, made));
    EXPECT_EQ(script.asked, Joined(Range(0, 14), Range(0, 14)));
    ExpectProgress(28, 28);
    EXPECT_EQ(clock_.SleptMilliseconds(), made.size() * 2 * 6);
    EXPECT_EQ(Code(), kSilent);

    // The last type refused: its refusal is the search's last code.
    script = Script{};
    script.refused = {13};
    EXPECT_EQ(Identify(), nullptr);
    EXPECT_EQ(Code(), kErrorDeviceTypeNotSupported);
}

// Some codes say that the device answered but cannot be used, or that the line is not to be had: no
// other type is asked. The others move the search on, with the rest of 5 and 1 ms after each probe.
TEST_F(Identification, WhichCodesEndTheSearch) {
    struct Case {
        uint32_t code;
        bool ends;
    };
    const Case cases[] = {
        {0x20000014, true},
        {0x20000015, true},
        {0x20000016, true},
        {0x20000017, true},
        {0x20000018, true},
        {0x2000002F, true},
        {0x20000030, true},
        {0x20000031, true},
        {0x20000032, true},
        {0x20000037, true},
        {0x2000003B, true},
        {0x2000003C, true},
        {0x20000044, true},
        {0x20000028, true},
        // A missing device and one the user may not open: the port's own open failures.
        {2, true},
        {5, true},
        // Their neighbours, and the usual failures of a type that is not the one on the line.
        {0x20000013, false},
        {0x20000019, false},
        {0x2000002E, false},
        {0x20000033, false},
        {0x20000036, false},
        {0x2000003A, false},
        {0x2000003D, false},
        {0x20000043, false},
        {0x20000045, false},
        {0x20000021, false},
        {0x20000035, false},
        {0x20000039, false},
        {0x20000029, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        script = Script{};
        log_.calls.clear();
        const uint64_t sleptBefore = clock_.SleptMilliseconds();
        script.answer = [&c](uint32_t, uint16_t) { return c.code; };

        EXPECT_EQ(Identify(), nullptr);
        EXPECT_EQ(Code(), c.code);
        if (c.ends) {
            EXPECT_EQ(ProbedTypes(), std::vector<uint32_t>{0});
            ExpectProgress(28, 1);
            // A port that cannot be opened ends before the rest.
            EXPECT_EQ(clock_.SleptMilliseconds() - sleptBefore, IsPortOpenFailure(c.code) ? 0u : 5u);
        } else {
            EXPECT_EQ(script.probes.size(), 28u);
            EXPECT_EQ(clock_.SleptMilliseconds() - sleptBefore, 28u * 6);
        }
    }
}

// A device that finds another type answering moves the search on without the further rest; when the last
// probe found that, nothing that was tried is the device on the line.
TEST_F(Identification, AnotherDeviceTypeEndsAsUnsupported) {
    struct Case {
        const char* name;
        std::function<uint32_t(uint32_t, uint16_t)> answer;
        uint32_t code;
        uint64_t slept;
    };
    const Case cases[] = {
        {"every type finds another answering", [](uint32_t, uint16_t) { return uint32_t{kErrorOtherDeviceType}; },
         kErrorDeviceTypeNotSupported, 28 * 5},
        {"the last probe fails otherwise",
         [](uint32_t type, uint16_t pass) {
             return type == 13 && pass == 1 ? uint32_t{kErrorNoResponse} : uint32_t{kErrorOtherDeviceType};
         },
         kErrorNoResponse, 27 * 5 + 6},
        {"an earlier probe found another type",
         [](uint32_t type, uint16_t) { return type == 3 ? uint32_t{kErrorOtherDeviceType} : kSilent; }, kSilent,
         26 * 6 + 2 * 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        const uint64_t sleptBefore = clock_.SleptMilliseconds();
        script.answer = c.answer;
        EXPECT_EQ(Identify(), nullptr);
        EXPECT_EQ(script.probes.size(), 28u);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(clock_.SleptMilliseconds() - sleptBefore, c.slept);
    }
}

int32_t NotCode;

// Cancelling through either progress code, a cancel recorded inside a version request, and a callback that
// is no longer code all end the search as cancelled, with no device object left behind.
TEST_F(Identification, CancelEndsTheSearch) {
    struct Case {
        const char* name;
        std::function<void(Identification&)> arrange;
        std::vector<uint32_t> types;
    };
    const Case cases[] = {
        {"code 5 answered non-zero",
         [](Identification& t) { t.log_.answer = [](uint32_t code, uintptr_t) { return code == 5 ? 1 : 0; }; },
         {}},
        {"code 3 answered non-zero after the third probe",
         [](Identification& t) {
             t.log_.answer = [&t](uint32_t code, uintptr_t) { return code == 3 && t.log_.Count(3) == 3 ? 1 : 0; };
         },
         {0, 1, 2}},
        {"code 3 answered non-zero after a refused type",
         [](Identification& t) {
             script.refused = {0};
             t.log_.answer = [](uint32_t code, uintptr_t) { return code == 3 ? 1 : 0; };
         },
         {}},
        {"a version request cancelled inside",
         [](Identification&) {
             script.answer = [](uint32_t type, uint16_t) { return type == 1 ? uint32_t{kErrorCancelled} : kSilent; };
         },
         {0, 1}},
        {"a callback that is not code",
         [](Identification& t) { t.record_->callback = reinterpret_cast<KxProgressCallback>(&NotCode); },
         {}},
        {"a callback that stops being code",
         [](Identification& t) {
             t.log_.answer = [&t](uint32_t code, uintptr_t) {
                 if (code == 3 && t.log_.Count(3) == 2) {
                     t.record_->callback = reinterpret_cast<KxProgressCallback>(&NotCode);
                 }
                 return 0;
             };
         },
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        log_ = ProgressLog{};
        log_.Attach(record_);
        c.arrange(*this);
        EXPECT_EQ(Identify(), nullptr);
        EXPECT_EQ(ProbedTypes(), c.types);
        // A record whose callback is not code is no valid context: the code goes to the thread.
        EXPECT_EQ(Code(), kErrorCancelled);
        EXPECT_EQ(script.alive, 0);
    }
}

// A callback may close the handle that owns the connection record at any progress point, or from inside
// a version request; the search then touches nothing of the record and keeps no device object.
TEST_F(Identification, CallbackThatDestroysTheConnection) {
    struct Case {
        const char* name;
        std::function<void(Identification&)> arrange;
        size_t probes;
        uint64_t slept; // the search rests no more once the record is gone
    };
    auto destroyOn = [](uint32_t wanted, size_t nth) {
        return [wanted, nth](Identification& t) {
            t.log_.answer = [&t, wanted, nth](uint32_t code, uintptr_t) {
                if (code == wanted && t.log_.Count(code) == nth) {
                    ConnectionRecord::Destroy(t.record_);
                }
                return 0;
            };
        };
    };
    const Case cases[] = {
        {"at code 5", destroyOn(5, 1), 0, 0},
        {"at the second code 3", destroyOn(3, 2), 2, 6},
        {"during a version request that fails",
         [](Identification&) {
             script.duringVersion = [](ConnectionRecord* record) {
                 if (script.probes.size() == 3) {
                     ConnectionRecord::Destroy(record);
                 }
             };
         },
         3, 12},
        {"during a version request that answers",
         [](Identification&) {
             script.answer = [](uint32_t type, uint16_t) { return type == 2 ? 0u : kSilent; };
             script.duringVersion = [](ConnectionRecord* record) {
                 if (script.probes.size() == 3) {
                     ConnectionRecord::Destroy(record);
                 }
             };
         },
         3, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        log_ = ProgressLog{};
        ConnectionRecord::Destroy(record_);
        record_ = ConnectionRecord::Create(nullptr);
        record_->parameters.kind = kConnectionKindSerial;
        record_->parameters.mode = static_cast<int16_t>(kConnectionTypeDirect);
        record_->parameters.SetPort(kPort);
        log_.Attach(record_);
        c.arrange(*this);
        const uint64_t serial = ConnectionSerial(record_);
        const uint64_t sleptBefore = clock_.SleptMilliseconds();

        EXPECT_EQ(Identify(), nullptr);
        EXPECT_FALSE(IsLiveConnection(record_, serial)) << "the record is gone";
        EXPECT_EQ(script.probes.size(), c.probes);
        EXPECT_EQ(script.asked.size(), c.probes) << "no type asked after the record went";
        EXPECT_EQ(clock_.SleptMilliseconds() - sleptBefore, c.slept);
        EXPECT_EQ(platform::GetThreadLastError(), kErrorCancelled);
        EXPECT_EQ(script.alive, 0);
    }
}

// A device whose version request opens the port: a port whose device path does not exist ends the search
// with the first type, and the reason names the path.
TEST_F(Identification, PortThatCannotBeOpenedEndsTheSearchAtOnce) {
    const std::string missing = "/dev/ttyKX-identification-missing";
    StoreTestProfile();
    MapPort(kPort, missing);
    script.opensPort = true;
    script.answer = [](uint32_t, uint16_t) { return 0u; };

    EXPECT_EQ(Identify(), nullptr);
    EXPECT_EQ(Code(), platform::kSystemErrorFileNotFound);
    EXPECT_EQ(ProbedTypes(), std::vector<uint32_t>{0});
    ExpectProgress(28, 1);
    EXPECT_NE(std::string(record_->errorContext).find(missing), std::string::npos) << record_->errorContext;
}

TEST_F(Identification, NoConnectionRecordFindsNothing) {
    EXPECT_EQ(ProductIdentify(nullptr, &ScriptedFactory), nullptr);
    EXPECT_TRUE(script.asked.empty());

    // A record from an earlier search starts with its error cleared; with no passes nothing is asked.
    SetPasses(0);
    ReportError(record_, kErrorNoResponse);
    EXPECT_EQ(Identify(), nullptr);
    EXPECT_EQ(Code(), kErrorNone);
    ExpectProgress(0, 0);
}

} // namespace
} // namespace kx::test
