// The information, readings and password exports as a caller sees them, the library loaded by name: with
// no device to talk to, every one of them fails in its call frame with the frame's code and touches
// nothing it was given; the one export that needs no device grants password levels on a connection.
#include "api/DeviceHandle.h"
#include "kxapi32a.h"
#include "tests/support/LoadedLibrary.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr uint32_t kSystemInvalidHandle = 6;
constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kInvalidHandle = 0x2000002B;
// Serves as the mark that PrimeThreadError leaves, because none of the checks that follow it
// expects this code.
constexpr uint32_t kTemplateConnection = 0x20000046;

int32_t NoProgress(uint32_t, uintptr_t, uintptr_t) {
    return 0;
}

// Holds the loaded library and a pointer to each export under test. Taking each pointer's type
// from the header's declaration ties the calls to the published signatures.
class LoadedDeviceExports : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.IsLoaded()) << library.LoadError(); }

    // Leaves 0x20000046 as the thread's last error, so that a later check sees what the next call records.
    void PrimeThreadError() {
        DeviceHandle* holder = createEx(nullptr);
        holder->stateFlags = 2; // holds a template
        // The refusal is what is wanted here: a handle whose state says template may not close a
        // connection, and the failed call records the code.
        EXPECT_EQ(closeConnection(holder), 0);
        closeDevice(holder);
        // Checked after the holder is closed, which shows that closing does not disturb the code.
        // Otherwise the mark could be lost before the test makes its own call.
        ASSERT_EQ(threadError(), kTemplateConnection);
    }

    // Must stay the first member. Members are initialised in the order they are declared, and each
    // pointer below is looked up in this object.
    kx::test::LoadedLibrary library;
    decltype(&Kestralogix_CreateDeviceEx) createEx = KX_RESOLVE(library, Kestralogix_CreateDeviceEx);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_InitCallback) initCallback = KX_RESOLVE(library, Kestralogix_InitCallback);
    decltype(&Kestralogix_InitSerialConnection) initSerial = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
    decltype(&Kestralogix_CloseConnection) closeConnection = KX_RESOLVE(library, Kestralogix_CloseConnection);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    // Looked up in the loaded library like the others, so the code is asked of the library that
    // recorded it.
    decltype(&GetLastError) threadError = KX_RESOLVE(library, GetLastError);

    decltype(&Kestralogix_GetAboutInfo) getAboutInfo = KX_RESOLVE(library, Kestralogix_GetAboutInfo);
    decltype(&Kestralogix_GetVersionInfo) getVersionInfo = KX_RESOLVE(library, Kestralogix_GetVersionInfo);
    decltype(&Kestralogix_GetInfo) getInfo = KX_RESOLVE(library, Kestralogix_GetInfo);
    decltype(&Kestralogix_SetInfo) setInfo = KX_RESOLVE(library, Kestralogix_SetInfo);
    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
    decltype(&Kestralogix_SetExtendedInfo) setExtendedInfo = KX_RESOLVE(library, Kestralogix_SetExtendedInfo);
    decltype(&Kestralogix_GetReadings) getReadings = KX_RESOLVE(library, Kestralogix_GetReadings);
    decltype(&Kestralogix_GetReadingsEx) getReadingsEx = KX_RESOLVE(library, Kestralogix_GetReadingsEx);
    decltype(&Kestralogix_GetRecentReadings) getRecentReadings = KX_RESOLVE(library, Kestralogix_GetRecentReadings);
    decltype(&Kestralogix_GetRecentReadingsEx) getRecentReadingsEx =
        KX_RESOLVE(library, Kestralogix_GetRecentReadingsEx);
    decltype(&Kestralogix_GetCurrentReadings) getCurrentReadings = KX_RESOLVE(library, Kestralogix_GetCurrentReadings);
    decltype(&Kestralogix_GetCustomData) getCustomData = KX_RESOLVE(library, Kestralogix_GetCustomData);
    decltype(&Kestralogix_SetCustomData) setCustomData = KX_RESOLVE(library, Kestralogix_SetCustomData);
    decltype(&Kestralogix_GetDataGroup) getDataGroup = KX_RESOLVE(library, Kestralogix_GetDataGroup);
    decltype(&Kestralogix_ConfirmPassword) confirmPassword = KX_RESOLVE(library, Kestralogix_ConfirmPassword);
    decltype(&Kestralogix_SetPassword) setPassword = KX_RESOLVE(library, Kestralogix_SetPassword);
    decltype(&Kestralogix_GetPassword) getPassword = KX_RESOLVE(library, Kestralogix_GetPassword);
    decltype(&Kestralogix_HasPassword) hasPassword = KX_RESOLVE(library, Kestralogix_HasPassword);
    decltype(&Kestralogix_LogOn) logOn = KX_RESOLVE(library, Kestralogix_LogOn);
    decltype(&Kestralogix_PasswordCount) passwordCount = KX_RESOLVE(library, Kestralogix_PasswordCount);
    decltype(&Kestralogix_PasswordProtection) passwordProtection = KX_RESOLVE(library, Kestralogix_PasswordProtection);
    decltype(&Kestralogix_SetPasswordState) setPasswordState = KX_RESOLVE(library, Kestralogix_SetPasswordState);
};

// Runs each front with each kind of unusable handle, 8 handles by 21 fronts. The failing value
// depends on the front alone and the error code on the handle alone, so two tables cover all 168
// pairs.
TEST_F(LoadedDeviceExports, FrameFailuresGiveTheFramesCodes) {
    // The handles a front may be given where no device can be used, with the thread's last error the frame
    // leaves: 6 for what is no handle, 0x2000002B for a handle without a usable connection.
    struct Handle {
        const char* name;
        // A function and not a ready handle, because each pair closes its handle at the end and
        // the next one needs a new one.
        std::function<DeviceHandle*()> make;
        uint32_t code;
        bool corrupted = false;
    };
    // Has a believable size and version but was never created by the library, so looking right is
    // not enough to be accepted.
    DeviceHandle forged{};
    forged.size = 44;
    forged.version = 1;
    const Handle handles[] = {
        {"null", [] { return nullptr; }, kSystemInvalidHandle},
        {"forged", [&] { return &forged; }, kSystemInvalidHandle},
        {"closed",
         [&] {
             // Returns the pointer after closing it. The library has to recognise it as no longer
             // a handle.
             DeviceHandle* h = createEx(nullptr);
             closeDevice(h);
             return h;
         },
         kSystemInvalidHandle},
        {"corrupted (state 4)",
         [&] {
             DeviceHandle* h = createEx(nullptr);
             h->stateFlags = 4;
             return h;
         },
         kSystemInvalidHandle, true},
        {"no connection", [&] { return createEx(nullptr); }, kInvalidHandle},
        {"serial connection without a port",
         [&] {
             DeviceHandle* h = createEx(nullptr);
             // Port 0 makes the call fail, but a connection record is left behind. The frame
             // therefore gets past the handle itself and stops at the connection.
             initSerial(h, 0, NoProgress, 0);
             return h;
         },
         kInvalidHandle},
        {"connection without a port or device",
         [&] {
             DeviceHandle* h = createEx(nullptr);
             initCallback(h, NoProgress, 0);
             return h;
         },
         kInvalidHandle},
        {"closed connection",
         [&] {
             DeviceHandle* h = createEx(nullptr);
             // The port is a usable number this time, and it is the close that spoils the
             // connection. No device was identified before it, so there is none to go on with.
             initSerial(h, 3, NoProgress, 0);
             closeConnection(h);
             return h;
         },
         kInvalidHandle},
    };

    // On a little-endian machine the first four bytes read as a size of 200, which fits in the 256
    // bytes. The same byte is checked after each call to see that nothing was written.
    uint8_t record[256] = {200};
    // Passed wherever a front wants a place for a number, and compared with 0xABCD afterwards.
    uint32_t word = 0xABCD;
    char text[32] = "unchanged";
    // Each front with the value it answers when its frame fails.
    struct Front {
        const char* name;
        std::function<int32_t(DeviceHandle*)> call;
        // This is 0 for every front but HasPassword, which answers -1 when it fails.
        int32_t failure;
    };
    const Front fronts[] = {
        {"GetAboutInfo", [&](DeviceHandle* h) { return getAboutInfo(h, record, 0); }, 0},
        {"GetVersionInfo", [&](DeviceHandle* h) { return getVersionInfo(h, record); }, 0},
        {"GetInfo",
         [&](DeviceHandle* h) { return getInfo(h, record, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0); }, 0},
        {"SetInfo",
         [&](DeviceHandle* h) { return setInfo(h, record, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0); }, 0},
        {"GetExtendedInfo", [&](DeviceHandle* h) { return getExtendedInfo(h, 7, 1, 3, record, 16, &word, &word, 0); },
         0},
        {"SetExtendedInfo", [&](DeviceHandle* h) { return setExtendedInfo(h, 7, 1, 3, record, 16, 1, 0); }, 0},
        {"GetReadings", [&](DeviceHandle* h) { return getReadings(h, record, 0, 0, 10, 0); }, 0},
        {"GetReadingsEx", [&](DeviceHandle* h) { return getReadingsEx(h, 1, record, 0, 0, 10, 0); }, 0},
        {"GetRecentReadings", [&](DeviceHandle* h) { return getRecentReadings(h, record, 0, 10, 0); }, 0},
        {"GetRecentReadingsEx", [&](DeviceHandle* h) { return getRecentReadingsEx(h, 1, record, 0, 10, 0); }, 0},
        {"GetCurrentReadings", [&](DeviceHandle* h) { return getCurrentReadings(h, record, &word); }, 0},
        {"GetCustomData", [&](DeviceHandle* h) { return getCustomData(h, record, sizeof record); }, 0},
        {"SetCustomData", [&](DeviceHandle* h) { return setCustomData(h, record, 8); }, 0},
        {"GetDataGroup",
         [&](DeviceHandle* h) {
             // Starts as a pointer that is not null, so that the clearing can be seen. The address
             // of word serves only as a value, and word itself must stay unchanged.
             DeviceHandle* group = reinterpret_cast<DeviceHandle*>(&word);
             const int32_t answer = getDataGroup(h, &group, 0, 7, 0);
             EXPECT_EQ(group, nullptr) << "the out handle is cleared";
             return answer;
         },
         0},
        {"ConfirmPassword", [&](DeviceHandle* h) { return confirmPassword(h, "pw", -1, 1); }, 0},
        {"SetPassword", [&](DeviceHandle* h) { return setPassword(h, "pw", -1, 1, 1); }, 0},
        {"GetPassword", [&](DeviceHandle* h) { return getPassword(h, text, 1, sizeof text); }, 0},
        {"HasPassword", [&](DeviceHandle* h) { return hasPassword(h); }, -1},
        {"LogOn", [&](DeviceHandle* h) { return logOn(h, "ann", "pw"); }, 0},
        {"PasswordCount", [&](DeviceHandle* h) { return passwordCount(h); }, 0},
        {"PasswordProtection", [&](DeviceHandle* h) { return passwordProtection(h, record, 0); }, 0},
    };

    for (const Handle& handle : handles) {
        for (const Front& front : fronts) {
            SCOPED_TRACE(std::string(handle.name) + " handle, " + front.name);
            // Made before the thread's error is primed, since making some of these handles
            // involves calls that fail or close something and could record a code of their own.
            DeviceHandle* h = handle.make();
            PrimeThreadError();
            EXPECT_EQ(front.call(h), front.failure);
            // Priming left another code in place, so a match means that this very call recorded
            // it.
            EXPECT_EQ(threadError(), handle.code);
            EXPECT_EQ(record[0], 200) << "the caller's record is left alone";
            EXPECT_EQ(word, 0xABCDu);
            EXPECT_STREQ(text, "unchanged");
            if (handle.corrupted) {
                h->stateFlags = 0; // mended, a corrupted handle is still the library's to free
            }
            // Runs for the null, forged and already closed handles too, so closing must also put
            // up with what is no live handle.
            closeDevice(h);
        }
    }
}

TEST_F(LoadedDeviceExports, DataGroupWithoutAnOutHandle) {
    DeviceHandle* handle = createEx(nullptr);
    // The handle has no connection, so the call fails in any case. What is tested is that the
    // clearing of the out handle is left out when there is no place to write to.
    EXPECT_EQ(getDataGroup(handle, nullptr, 0, 7, 0), 0);
    closeDevice(handle);
}

// Password levels granted on a connection need no device: only a handle with a connection record.
TEST_F(LoadedDeviceExports, PasswordStateNeedsAConnectionOnly) {
    DeviceHandle forged{};
    forged.size = 44;
    forged.version = 1;
    PrimeThreadError();
    EXPECT_EQ(setPasswordState(nullptr, 1, 1), 0);
    // Null and forged handles give 0x2000002B here, where the fronts that go through the call
    // frame give 6.
    EXPECT_EQ(threadError(), kInvalidHandle);
    PrimeThreadError();
    EXPECT_EQ(setPasswordState(&forged, 1, 1), 0);
    EXPECT_EQ(threadError(), kInvalidHandle);

    DeviceHandle* handle = createEx(nullptr);
    PrimeThreadError();
    EXPECT_EQ(setPasswordState(handle, 1, 1), 0);
    EXPECT_EQ(threadError(), kBadArgument) << "no connection record";

    ASSERT_EQ(initSerial(handle, 0, NoProgress, 0), 0); // a record, though not a usable line
    // Grants the levels as bits. From 0x3, withdrawing 0x1 leaves 0x2 and withdrawing 0x2 leaves
    // nothing; both calls answer 1. Withdrawing 0x2 once more finds no level left and answers 0.
    EXPECT_EQ(setPasswordState(handle, 0x3, 1), 1);
    EXPECT_EQ(setPasswordState(handle, 0x1, 0), 1);
    EXPECT_EQ(setPasswordState(handle, 0x2, 0), 1);
    EXPECT_EQ(setPasswordState(handle, 0x2, 0), 0) << "every level withdrawn already";
    closeDevice(handle);
}

} // namespace
