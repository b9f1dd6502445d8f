// The call frame and the progress callback from the inside, with a scripted device in place of product
// identification: this program supplies its own ProductIdentify, so the archive's is not linked in.
#include "api/CallFrame.h"
#include "api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "devices/ProductIdentification.h"
#include "link/DeviceBase.h"
#include "platform/LastError.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace {

using kx::ConnectionRecord;

// Describes how the fake device behaves for one call of the frame. The defaults stand for a device
// that works: it is identified, reports type 7 and answers both the version query and the ping. A
// test changes just the fields it needs.
struct Script {
    // What identification does: run before it answers, then make a device or record a failure.
    std::function<void(ConnectionRecord*)> duringIdentify;
    bool identifies = true;
    uint32_t identifyError = kx::kErrorDeviceTypeNotSupported;
    uint16_t deviceType = 7;
    bool versionAnswers = true;
    uint32_t versionError = kx::kErrorNone; // what a failed version query records
    bool pingAnswers = true;
    uint32_t pingError = kx::kErrorNoResponse;
    // What the progress callback does while the device answers the version query or the ping. It may
    // free the device object, so the device touches none of its members after it.
    std::function<void()> duringVersion;
    std::function<void()> duringPing;
    // Raised at the very start of ProductIdentify, before the hook runs, so a hook can tell from
    // the count which identification it is in.
    int identifications = 0;
};
Script script;
// Raised by the device's constructor and lowered by its destructor. A value above 0 after the
// handle is closed means that the frame lost track of an object it had been given.
int devicesAlive = 0;

// Stands in for an identified device. GetVersionInfo is the method that follows the script, while
// the other overrides just answer 0. The connection pointer is kept a second time here so that
// errors can be reported on it.
class ScriptedDevice : public kx::DeviceBase {
public:
    explicit ScriptedDevice(ConnectionRecord* connection) : DeviceBase(connection, 0), connection_(connection) {
        ++devicesAlive;
    }
    ~ScriptedDevice() override { --devicesAlive; }

    int32_t CreateInfoObject() override { return 0; }
    int32_t GetCurrentReadings(void*, uint32_t*) override { return 0; }
    int32_t RunOperation(kx::ByteBuffer*, uint32_t) override { return 0; }
    uint16_t GetChecksumType() override { return 0; }
    int32_t ReadModelBlocks(kx::ByteBuffer*, uint32_t) override { return 0; }

    int32_t GetVersionInfo(void* record, uint32_t) override {
        // A null record marks the ping, which asks only whether the device still answers. A record
        // that is not null is the version query, which also fetches the device type.
        if (record == nullptr) {
            if (!script.pingAnswers) {
                // Has to come before the hook, because the hook may destroy this object and
                // connection_ with it.
                kx::ReportError(connection_, script.pingError);
            }
            if (script.duringPing) {
                script.duringPing();
            }
            // Reads the global script and no member, so the line holds even when the hook has just
            // deleted the device.
            return script.pingAnswers ? 1 : 0;
        }
        uint32_t size = 0;
        // The caller puts the record's size in its first four bytes, and the type goes into the
        // two bytes after it. The copy by memcpy makes no demand on the alignment of the void
        // pointer.
        std::memcpy(&size, record, 4);
        EXPECT_GE(size, 22u);
        std::memcpy(static_cast<uint8_t*>(record) + 4, &script.deviceType, 2);
        // With versionError left at kErrorNone a failing query records nothing, which leaves the
        // choice of a code to the frame.
        if (!script.versionAnswers && script.versionError != kx::kErrorNone) {
            kx::ReportError(connection_, script.versionError);
        }
        if (script.duringVersion) {
            script.duringVersion();
        }
        return script.versionAnswers ? 1 : 0;
    }

private:
    ConnectionRecord* connection_;
};

} // namespace

namespace kx {
// The frame calls this to obtain a device object. The order matters to the tests: count, run the
// hook, then fail or build the device. A hook that closes the handle or replaces the connection
// therefore still has a device returned after it, which the frame must get rid of.
DeviceBase* ProductIdentify(ConnectionRecord* connection) {
    ++script.identifications;
    if (script.duringIdentify) {
        script.duringIdentify(connection);
    }
    if (!script.identifies) {
        ReportError(connection, script.identifyError);
        return nullptr;
    }
    return new ScriptedDevice(connection);
}
} // namespace kx

namespace {

// Gives each test a fresh handle with a serial connection on port 1, and checks at the end that no
// device object is left over.
class CallFrame : public testing::Test {
protected:
    void SetUp() override {
        // The script and the counter are globals that outlive a test, so hooks left by the
        // previous one, with their captured pointers, must go before anything is called.
        script = Script{};
        devicesAlive = 0;
        handle = kx::NewDeviceHandle(nullptr);
        ASSERT_EQ(Kestralogix_InitSerialConnection(handle, 1, nullptr, 0), 1);
    }
    void TearDown() override {
        // Closing comes before the count, since the handle may still own a device. A test that has
        // closed the handle itself sets it to null first, so that the same handle is not closed
        // twice.
        Kestralogix_CloseDevice(handle);
        EXPECT_EQ(devicesAlive, 0) << "a device object leaked";
    }

    DeviceHandle* handle = nullptr;
};

TEST_F(CallFrame, IdentifiesOnceAndTakesTheDeviceType) {
    // Set by hand, as though a file had been loaded, so that the later check for 0 shows
    // identification clearing it.
    handle->stateFlags = kx::kHandleStateFromFile;
    EXPECT_EQ(kx::CheckDeviceConnection(handle), handle);
    EXPECT_EQ(handle->deviceType, 7);
    EXPECT_EQ(handle->stateFlags, 0) << "a serial device replaces what a file had loaded";
    EXPECT_EQ(kx::CheckDeviceConnection(handle), handle);
    EXPECT_EQ(script.identifications, 1);

    // The reset puts the type back to 0 and drops the device. The next call then runs a second
    // identification and takes type 2 in place of 7.
    script.deviceType = 2;
    EXPECT_EQ(Kestralogix_ResetDevice(handle), 1);
    EXPECT_EQ(handle->deviceType, 0);
    EXPECT_EQ(kx::CheckDeviceConnection(handle), handle);
    EXPECT_EQ(handle->deviceType, 2) << "identified again after a reset";
    EXPECT_EQ(script.identifications, 2);
}

// Each case arranges one failure and checks two places for the code: the thread's last error and
// the error kept for the handle. A caller may ask for either, so they have to agree.
TEST_F(CallFrame, FailuresAndTheirCodes) {
    struct Case {
        const char* name;
        void (*arrange)(Script&);
        uint32_t threadCode;
        uint32_t connectionCode;
    };
    const Case cases[] = {
        {"nothing identified", [](Script& s) { s.identifies = false; }, kx::kErrorDeviceTypeNotSupported,
         kx::kErrorDeviceTypeNotSupported},
        {"version query fails", [](Script& s) { s.versionAnswers = false; }, kx::kErrorCancelled, kx::kErrorCancelled},
        // The line's own reason is not hidden behind a cancellation nobody asked for.
        {"version query fails with the line's code",
         [](Script& s) {
             // The plain version failure above leaves versionError at kErrorNone and ends as
             // kErrorCancelled. Here the device records kErrorChecksum first, and that code must
             // come through unchanged.
             s.versionAnswers = false;
             s.versionError = kx::kErrorChecksum;
         },
         kx::kErrorChecksum, kx::kErrorChecksum},
        {"device stops answering", [](Script& s) { s.pingAnswers = false; }, kx::kErrorNoResponse,
         kx::kErrorNoResponse},
        // Failures that leave no code of their own still tell the caller why.
        {"nothing identified, no reason given",
         [](Script& s) {
             // ReportError still runs but with kErrorNone, so the expected
             // kErrorDeviceTypeNotSupported can only come from the frame.
             s.identifies = false;
             s.identifyError = kx::kErrorNone;
         },
         kx::kErrorDeviceTypeNotSupported, kx::kErrorDeviceTypeNotSupported},
        {"device fails the ping without a reason",
         [](Script& s) {
             s.pingAnswers = false;
             s.pingError = kx::kErrorNone;
         },
         kx::kErrorNoResponse, kx::kErrorNoResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        c.arrange(script);
        // Drops any device that an earlier case left on the handle. Without this a case could go
        // on with the old device and never reach identification with its own script.
        Kestralogix_ResetDevice(handle);
        // Cleared so that a code left by the case before cannot pass for this one's.
        kx::platform::SetThreadLastError(0);
        EXPECT_EQ(kx::CheckDeviceConnection(handle), nullptr);
        EXPECT_EQ(kx::platform::GetThreadLastError(), c.threadCode);
        EXPECT_EQ(Kestralogix_GetLastError(handle), c.connectionCode);
        if (!script.versionAnswers) {
            EXPECT_EQ(handle->device, nullptr) << "no device is kept without its type";
            EXPECT_EQ(devicesAlive, 0);
        }
    }
}

// Goes through the ways a connection can be unusable: none at all, a serial one with port 0, and
// one closed before a device was found. The order counts, as each step builds on the state of the
// same handle.
TEST_F(CallFrame, HandleWithoutUsableConnection) {
    DeviceHandle* bare = kx::NewDeviceHandle(nullptr);
    EXPECT_EQ(kx::CheckDeviceConnection(bare), nullptr);
    EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kErrorInvalidHandle);

    Kestralogix_InitSerialConnection(bare, 0, nullptr, 0);
    EXPECT_EQ(kx::CheckDeviceConnection(bare), nullptr);
    // Port 0 still gives the handle a connection record, so unlike the bare handle before it, this
    // one has a place where the reason can be kept.
    EXPECT_EQ(Kestralogix_GetLastError(bare), kx::kErrorInvalidHandle) << "the reason reaches the handle";

    // A closed connection goes on with the device it has; without one there is nothing to talk to.
    Kestralogix_CloseConnection(bare);
    EXPECT_EQ(kx::CheckDeviceConnection(bare), nullptr);
    // Still 0 after three refused calls: the frame turns them down before it tries to identify
    // anything.
    EXPECT_EQ(script.identifications, 0);
    Kestralogix_CloseDevice(bare);

    // The opposite case: the device is identified first and the connection closed afterwards. The
    // second call succeeds with the device already held, so the count stays at 1.
    EXPECT_EQ(kx::CheckDeviceConnection(handle), handle);
    Kestralogix_CloseConnection(handle);
    EXPECT_EQ(kx::CheckDeviceConnection(handle), handle);
    EXPECT_EQ(script.identifications, 1);

    EXPECT_EQ(kx::CheckDeviceConnection(nullptr), nullptr);
    // A null handle gives the system's code, not the library's kErrorInvalidHandle that a real
    // handle without a connection gives.
    EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kSystemErrorInvalidHandle);
}

TEST_F(CallFrame, CallbackThatClosesTheHandleDuringIdentification) {
    script.duringIdentify = [this](ConnectionRecord* connection) {
        // The callback type is a plain function pointer, so this lambda cannot capture anything.
        // The handle reaches it as the value argument of CallProgress instead.
        connection->callback = [](uint32_t, uintptr_t value, uintptr_t) -> int32_t {
            Kestralogix_CloseDevice(reinterpret_cast<DeviceHandle*>(value));
            return 0;
        };
        connection->CallProgress(1, reinterpret_cast<uintptr_t>(handle));
    };
    // ProductIdentify still returns a device after the handle has gone. The frame must delete it
    // and write nothing to the handle; the count in TearDown shows whether the object was freed.
    EXPECT_EQ(kx::CheckDeviceConnection(handle), nullptr);
    EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kErrorCancelled);
    EXPECT_TRUE(kx::IsBadDeviceHandle(handle));
    handle = nullptr; // already closed
}

TEST_F(CallFrame, CallbackThatReplacesTheConnectionDuringIdentification) {
    // The record handed to ProductIdentify is replaced while it runs, so the device it returns
    // belongs to the old connection. Port 4 in the last check shows that the new connection is
    // left in place.
    script.duringIdentify = [this](ConnectionRecord*) { Kestralogix_InitSerialConnection(handle, 4, nullptr, 0); };
    EXPECT_EQ(kx::CheckDeviceConnection(handle), nullptr);
    EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kErrorCancelled);
    EXPECT_EQ(handle->device, nullptr) << "no device object made on a record that is gone";
    EXPECT_EQ(handle->connection->parameters.port, 4u);
}

// A callback that resets the device or replaces the connection while the device answers leaves the handle
// without that device object: the frame fails with "cancelled" instead of handing on a device that is gone.
TEST_F(CallFrame, CallbackThatDropsTheDeviceWhileItAnswers) {
    struct Case {
        const char* name;
        // Points to one of the script's hook members, so that the same loop can place an action in
        // the version query or in the ping.
        std::function<void()> Script::*point;
        void (*action)(DeviceHandle*);
    };
    const Case cases[] = {
        {"reset during the version query", &Script::duringVersion, [](DeviceHandle* h) { Kestralogix_ResetDevice(h); }},
        {"new connection during the version query", &Script::duringVersion,
         [](DeviceHandle* h) { Kestralogix_InitSerialConnection(h, 2, nullptr, 0); }},
        {"reset during the ping", &Script::duringPing, [](DeviceHandle* h) { Kestralogix_ResetDevice(h); }},
        {"new connection during the ping", &Script::duringPing,
         [](DeviceHandle* h) { Kestralogix_InitSerialConnection(h, 2, nullptr, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        // Makes sure the coming call identifies and so passes through both hooks. It runs before
        // the hook is set, so the reset is not part of what is tested.
        Kestralogix_ResetDevice(handle);
        script.*c.point = [this, &c] { c.action(handle); };
        kx::platform::SetThreadLastError(0);
        EXPECT_EQ(kx::CheckDeviceConnection(handle), nullptr);
        EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kErrorCancelled);
        EXPECT_EQ(handle->device, nullptr);
        EXPECT_EQ(devicesAlive, 0);

        // The next call identifies afresh.
        script = Script{};
        // The new script has no hook and a count of 0, so 1 here means exactly one new
        // identification. The handle itself must have stayed usable.
        EXPECT_EQ(kx::CheckDeviceConnection(handle), handle);
        EXPECT_EQ(script.identifications, 1);
    }
}

// A callback that closes the handle while the device answers: the frame touches nothing of it afterwards.
TEST_F(CallFrame, CallbackThatClosesTheHandleWhileTheDeviceAnswers) {
    const std::pair<const char*, std::function<void()> Script::*> points[] = {
        {"during the version query", &Script::duringVersion},
        {"during the ping", &Script::duringPing},
    };
    for (const auto& [name, point] : points) {
        SCOPED_TRACE(name);
        script = Script{};
        // Uses a handle of its own, because it is closed in the middle of the call. The fixture's
        // handle stays open for TearDown.
        DeviceHandle* doomed = kx::NewDeviceHandle(nullptr);
        ASSERT_EQ(Kestralogix_InitSerialConnection(doomed, 1, nullptr, 0), 1);
        // Captures the pointer by value, and the close deletes the device whose GetVersionInfo is
        // still running.
        script.*point = [doomed] { Kestralogix_CloseDevice(doomed); };
        kx::platform::SetThreadLastError(0);
        EXPECT_EQ(kx::CheckDeviceConnection(doomed), nullptr);
        EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kErrorCancelled);
        EXPECT_TRUE(kx::IsBadDeviceHandle(doomed));
        EXPECT_EQ(devicesAlive, 0);
    }
}

// A callback that makes a device call of its own during identification identifies the device there;
// the outer identification keeps that device object and drops its own.
TEST_F(CallFrame, CallbackThatIdentifiesDuringIdentification) {
    script.duringIdentify = [this](ConnectionRecord*) {
        // Stops the recursion. The outer identification counts 1 and makes the nested call; that
        // one counts 2, skips this branch and succeeds.
        if (script.identifications == 1) {
            EXPECT_EQ(kx::CheckDeviceConnection(handle), handle);
        }
    };
    // Two device objects were made: the nested call's is kept on the handle and the outer one is
    // deleted. The outer call reports a cancellation, yet the next call finds the kept device and
    // the count stays at 2.
    EXPECT_EQ(kx::CheckDeviceConnection(handle), nullptr);
    EXPECT_EQ(kx::platform::GetThreadLastError(), kx::kErrorCancelled);
    EXPECT_EQ(devicesAlive, 1) << "one device object, no leak";
    EXPECT_EQ(kx::CheckDeviceConnection(handle), handle);
    EXPECT_EQ(script.identifications, 2);
}

TEST_F(CallFrame, CallerRecordMustReachItsMinimumSize) {
    // Six words give 24 bytes of real space, but the first word claims only 20. The check goes by
    // the claimed size: 20 is refused against a minimum of 24, and 24 itself passes. A null record
    // is accepted.
    uint32_t record[6] = {20};
    EXPECT_TRUE(kx::CheckCallerRecord(handle, nullptr, 24));
    EXPECT_FALSE(kx::CheckCallerRecord(handle, record, 24));
    EXPECT_EQ(Kestralogix_GetLastError(handle), kx::kErrorBadArgument);
    record[0] = 24;
    EXPECT_TRUE(kx::CheckCallerRecord(handle, record, 24));
}

// InitSerialConnection keeps the old record's callback and parameters, moving rather than copying them,
// so nothing is freed twice.
TEST_F(CallFrame, NewSerialConnectionKeepsTheOldSettings) {
    ConnectionRecord* old = handle->connection;
    old->callback = [](uint32_t, uintptr_t, uintptr_t) -> int32_t { return 0; };
    old->callbackUserData = 77;
    old->parameters.modemNumber = "0123456";
    old->parameters.modemInitString = "AT&F";
    old->parameters.text1 = "cleared on connect";
    old->parameters.options = 0x0007;
    const uint32_t order[] = {7, 5};
    old->parameters.SetIdentifyOrder(order, 2);
    // Copied out now, because the old record must not be read once InitSerialConnection has
    // replaced it.
    const KxProgressCallback kept = old->callback;

    // The null callback and the user data 1 are there to be ignored: the old callback and 77 must
    // win over them. Port 9 is the argument that does take effect.
    ASSERT_EQ(Kestralogix_InitSerialConnection(handle, 9, nullptr, 1), 1);
    const ConnectionRecord* now = handle->connection;
    EXPECT_EQ(now->callback, kept) << "the arguments are not used when a record existed";
    EXPECT_EQ(now->callbackUserData, 77u);
    EXPECT_EQ(now->parameters.modemNumber, "0123456");
    EXPECT_EQ(now->parameters.modemInitString, "AT&F");
    EXPECT_EQ(now->parameters.text1, "");
    // 0x0007 has three bits set, of which only 0x0001 is left.
    EXPECT_EQ(now->parameters.options, 0x0001) << "only the pulse-dialling bit carries over";
    EXPECT_EQ(now->parameters.identifyOrder, (std::vector<uint32_t>{7, 5}));
    EXPECT_EQ(now->parameters.port, 9u);
    EXPECT_EQ(now->parameters.mode, 2);
    EXPECT_EQ(now->parameters.kind, kx::kConnectionKindSerial);
}

// Tests CallProgress on a record made by InitCallback, with no device and no port involved.
class ProgressCallback : public testing::Test {
protected:
    void SetUp() override {
        handle = kx::NewDeviceHandle(nullptr);
        // The fixture's own address travels as user data, which is how the static Record finds its
        // way back to the test.
        Kestralogix_InitCallback(handle, Record, reinterpret_cast<uintptr_t>(this));
        connection = handle->connection;
    }
    void TearDown() override { Kestralogix_CloseDevice(handle); }

    // Notes the rights bits while the callback is running, since CallProgress has put them back by
    // the time the test can look.
    static int32_t Record(uint32_t code, uintptr_t value, uintptr_t self) {
        auto* test = reinterpret_cast<ProgressCallback*>(self);
        test->calls.push_back({code, value});
        test->selectorSeen = test->connection->accessSelector;
        test->overrideSeen = test->connection->entries.overrideFlags;
        return test->answer;
    }

    // As a re-entrant call might: raises every rights bit and leaves them raised.
    static int32_t RaiseRights(uint32_t, uintptr_t, uintptr_t self) {
        auto* test = reinterpret_cast<ProgressCallback*>(self);
        test->connection->accessSelector |= 0x0003;
        test->connection->entries.overrideFlags |= 0x0001;
        return 0;
    }

    DeviceHandle* handle = nullptr;
    ConnectionRecord* connection = nullptr;
    std::vector<std::pair<uint32_t, uintptr_t>> calls;
    // Starts at a value that no test expects, so a callback that never ran cannot look like a
    // correct result.
    uint16_t selectorSeen = 0xFFFF;
    uint16_t overrideSeen = 0xFFFF;
    int32_t answer = 0;
};

TEST_F(ProgressCallback, CodeZeroOnlyYields) {
    EXPECT_EQ(connection->CallProgress(0, 5), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ProgressCallback, RunsWithNormalRightsAndPassesItsAnswerBack) {
    connection->accessSelector = 0x0007;
    connection->entries.overrideFlags = 0x0003;
    answer = 1;
    EXPECT_EQ(connection->CallProgress(2, 3), 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<uint32_t, uintptr_t>{2, 3}));
    // The two low bits are taken away for the callback, 0x0007 becoming 0x0004. In the override
    // flags just the lowest goes, 0x0003 becoming 0x0002. Other bits stay as they were.
    EXPECT_EQ(selectorSeen, 0x0004);
    EXPECT_EQ(overrideSeen, 0x0002);
    EXPECT_EQ(connection->accessSelector, 0x0007) << "rights restored afterwards";
    EXPECT_EQ(connection->entries.overrideFlags, 0x0003);
}

// Whatever a re-entrant call leaves in the rights bits, they are what they were before the callback ran.
TEST_F(ProgressCallback, RightsRaisedInsideTheCallbackDoNotOutliveIt) {
    connection->accessSelector = 0x0004;
    connection->callback = RaiseRights;
    // Inside the callback the selector goes from 0x0004 to 0x0007. Restoring must therefore put
    // back the saved bits, clearing those that were raised, and not merely add bits.
    EXPECT_EQ(connection->CallProgress(3, 1), 0);
    EXPECT_EQ(connection->accessSelector, 0x0004);
    EXPECT_EQ(connection->entries.overrideFlags, 0x0000);
}

TEST_F(ProgressCallback, CallbackThatIsNotCodeStops) {
    // The address is valid memory but holds data, not code. CallProgress must notice this before
    // the jump and answer 1 rather than crash.
    static int data = 0;
    connection->callback = reinterpret_cast<KxProgressCallback>(&data);
    EXPECT_EQ(connection->CallProgress(1, 0), 1);
    EXPECT_TRUE(kx::IsInvalidContext(connection)) << "such a record is no valid context";
}

TEST_F(ProgressCallback, CallbackThatClosesItsOwnHandle) {
    connection->callback = [](uint32_t, uintptr_t, uintptr_t h) -> int32_t {
        Kestralogix_CloseDevice(reinterpret_cast<DeviceHandle*>(h));
        return 1;
    };
    connection->callbackUserData = reinterpret_cast<uintptr_t>(handle);
    // Raised beforehand so that CallProgress has rights to put back. As the callback frees the
    // record, that step has to be skipped while the answer 1 is still passed on.
    connection->accessSelector = 0x0003;
    EXPECT_EQ(connection->CallProgress(1, 0), 1) << "no write to the freed record (ASan watches)";
    EXPECT_TRUE(kx::IsBadDeviceHandle(handle));
    handle = nullptr;
}

} // namespace
