// The handle, connection and error exports as a caller sees them: the library loaded by name.
#include "core/api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "kxapi32a.h"
#include "tests/support/LoadedLibrary.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kInvalidHandle = 0x2000002B;
constexpr uint32_t kNotSupported = 0x20000035;
constexpr uint32_t kTemplateConnection = 0x20000046;

// The library member has to stay ahead of the pointers, because their initialisers resolve names
// from it in order of declaration. SetUp runs after all of them, so a library that failed to load
// is reported only then.
class FrameExports : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.IsLoaded()) << library.LoadError(); }

    // A handle whose memory the test may change, as a careless or hostile caller might.
    DeviceHandle* NewHandle() { return createEx(reinterpret_cast<void*>(0x1234)); }

    // The buffer is filled with 'x' and holds no NUL of its own, so even an empty result proves
    // that the export wrote and ended the text.
    std::string Context(DeviceHandle* handle) {
        char buffer[200];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(getContext(handle, buffer, sizeof buffer), buffer);
        return buffer;
    }

    kx::test::LoadedLibrary library;
    decltype(&Kestralogix_CreateDeviceEx) createEx = KX_RESOLVE(library, Kestralogix_CreateDeviceEx);
    decltype(&Kestralogix_CreateDevice) create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_InitCallback) initCallback = KX_RESOLVE(library, Kestralogix_InitCallback);
    decltype(&Kestralogix_InitSerialConnection) initSerial = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
    decltype(&Kestralogix_CloseConnection) closeConnection = KX_RESOLVE(library, Kestralogix_CloseConnection);
    decltype(&Kestralogix_ResetDevice) resetDevice = KX_RESOLVE(library, Kestralogix_ResetDevice);
    decltype(&Kestralogix_SetIdentifyOrder) setIdentifyOrder = KX_RESOLVE(library, Kestralogix_SetIdentifyOrder);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&Kestralogix_GetLastErrorEx) getLastErrorEx = KX_RESOLVE(library, Kestralogix_GetLastErrorEx);
    decltype(&Kestralogix_GetLastErrorContext) getContext = KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
    // Reads the thread's error through the library. It has to follow the call under test directly,
    // since a later export may replace the error.
    decltype(&GetLastError) threadError = KX_RESOLVE(library, GetLastError);
};

// A progress callback for calls that need one but are not expected to do anything with it.
int32_t NoProgress(uint32_t, uintptr_t, uintptr_t) {
    return 0;
}

TEST_F(FrameExports, FreshHandleHasNoConnectionAndNoError) {
    DeviceHandle* handle = NewHandle();
    ASSERT_NE(handle, nullptr);
    // Size 44 and version 1 also serve as validity marks: the next test changes one of them and
    // the handle is refused.
    EXPECT_EQ(handle->size, 44u);
    EXPECT_EQ(handle->version, 1u);
    EXPECT_EQ(handle->deviceType, 0);
    EXPECT_EQ(handle->stateFlags, 0);
    EXPECT_EQ(handle->userPointer, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(handle->connection, nullptr);
    EXPECT_EQ(handle->device, nullptr);
    EXPECT_EQ(closeDevice(handle), 0);

    DeviceHandle* plain = create();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->userPointer, nullptr);
    closeDevice(plain);
}

// Every export that takes a handle refuses a pointer that is not a live, intact handle.
TEST_F(FrameExports, BadHandlesAreRefusedByEveryExport) {
    // Carries the right size and version but was not created by the library, so contents alone
    // must not make a handle valid.
    DeviceHandle forged{};
    forged.size = 44;
    forged.version = 1;

    // Was valid until closed. The test passes on the pointer value but does not read through it.
    DeviceHandle* freed = NewHandle();
    closeDevice(freed);

    struct Corruption {
        const char* name;
        void (*apply)(DeviceHandle*);
    };
    // One field is changed in each, so every check has to work by itself. State 4 is refused,
    // while state 2 is accepted in CloseConnectionRules.
    const Corruption corruptions[] = {
        {"version 2", [](DeviceHandle* h) { h->version = 2; }},
        {"state 4", [](DeviceHandle* h) { h->stateFlags = 4; }},
        {"size 45", [](DeviceHandle* h) { h->size = 45; }},
    };

    std::vector<std::pair<std::string, DeviceHandle*>> bad = {{"null", nullptr}, {"forged", &forged}, {"freed", freed}};
    std::vector<DeviceHandle*> corrupted;
    for (const Corruption& corruption : corruptions) {
        DeviceHandle* handle = NewHandle();
        corruption.apply(handle);
        corrupted.push_back(handle);
        bad.emplace_back(corruption.name, handle);
    }

    // A usable list, so the handle is the only reason left to refuse setIdentifyOrder.
    const uint32_t order[] = {7};
    for (const auto& [name, handle] : bad) {
        SCOPED_TRACE(name);
        EXPECT_EQ(initCallback(handle, NoProgress, 1), 0);
        EXPECT_EQ(threadError(), kInvalidHandle);
        EXPECT_EQ(initSerial(handle, 1, NoProgress, 1), 0);
        EXPECT_EQ(closeConnection(handle), 0);
        EXPECT_EQ(resetDevice(handle), 0);
        EXPECT_EQ(setIdentifyOrder(handle, order, 1), 0);
        // For a bad handle this returns the error code itself, whereas getLastErrorEx gives a
        // plain 0.
        EXPECT_EQ(getLastError(handle), kInvalidHandle);
        EXPECT_EQ(getLastErrorEx(handle), 0u);
        // The result is 0 for a good handle too, so it does not tell whether anything was closed.
        // The loop below finds that out for the corrupted handles.
        EXPECT_EQ(closeDevice(handle), 0);
    }

    // Mended, the corrupted handles are still the library's and can be closed for good.
    for (DeviceHandle* handle : corrupted) {
        // Sets all three fields because any one of them may be the changed one. The 1 from
        // resetDevice then proves that closeDevice above left the handle alive.
        handle->version = 1;
        handle->stateFlags = 0;
        handle->size = 44;
        EXPECT_EQ(resetDevice(handle), 1);
        closeDevice(handle);
    }
}

// Port 0 is refused, but the connection record is made nonetheless, and the handle's error is kept
// there. The second call on the same handle starts with that error gone.
TEST_F(FrameExports, SerialConnectionNeedsAPort) {
    DeviceHandle* handle = NewHandle();
    EXPECT_EQ(initSerial(handle, 0, NoProgress, 5), 0);
    ASSERT_NE(handle->connection, nullptr);
    EXPECT_EQ(getLastError(handle), kBadArgument);
    EXPECT_EQ(Context(handle), "") << "a bad argument names nothing";

    EXPECT_EQ(initSerial(handle, 3, NoProgress, 5), 1);
    EXPECT_EQ(getLastError(handle), 0u) << "a new connection starts without an error";
    EXPECT_EQ(Context(handle), "");
    closeDevice(handle);
}

// Takes one handle through three states: without a connection, with one, and holding a template.
// The last blocks both closing the connection and starting a new one.
TEST_F(FrameExports, CloseConnectionRules) {
    DeviceHandle* handle = NewHandle();
    EXPECT_EQ(closeConnection(handle), 0) << "no connection yet";
    EXPECT_EQ(threadError(), kInvalidHandle);

    ASSERT_EQ(initSerial(handle, 2, NoProgress, 0), 1);
    EXPECT_EQ(closeConnection(handle), 1);
    EXPECT_NE(handle->connection, nullptr) << "the record stays";

    // Written straight into the handle because no device is there to hold a template. The error
    // must then show up in both places, the thread's and the handle's.
    handle->stateFlags = 2; // holds a template
    EXPECT_EQ(closeConnection(handle), 0);
    EXPECT_EQ(threadError(), kTemplateConnection);
    EXPECT_EQ(getLastError(handle), kTemplateConnection);
    EXPECT_EQ(initSerial(handle, 2, NoProgress, 0), 0);
    EXPECT_EQ(threadError(), kTemplateConnection);
    closeDevice(handle);
}

// Neither call names a port, yet each creates the connection record, since the callback and the
// order need a place to be kept.
TEST_F(FrameExports, InitCallbackAndIdentifyOrderMakeAnEmptyConnection) {
    DeviceHandle* first = NewHandle();
    EXPECT_EQ(initCallback(first, NoProgress, 9), 1);
    EXPECT_NE(first->connection, nullptr);
    EXPECT_EQ(getLastError(first), 0u);

    DeviceHandle* second = NewHandle();
    const uint32_t order[] = {7, 2, 4};
    EXPECT_EQ(setIdentifyOrder(second, order, 3), 1);
    EXPECT_NE(second->connection, nullptr);
    // A null list is accepted together with a count of 0.
    EXPECT_EQ(setIdentifyOrder(second, nullptr, 0), 1) << "clearing the list";
    closeDevice(first);
    closeDevice(second);
}

TEST_F(FrameExports, ErrorReadBackWithoutConnection) {
    DeviceHandle* handle = NewHandle();
    resetDevice(nullptr); // leaves 0x2000002B as the thread's error
    EXPECT_EQ(getLastError(handle), kInvalidHandle) << "no connection: the thread's error";
    EXPECT_EQ(getLastErrorEx(handle), 0u);

    char buffer[8] = "abc";
    // Size 0 leaves no room even for the NUL, so the answer is null. With size 1 only the NUL fits
    // and the text comes back empty.
    EXPECT_EQ(getContext(handle, buffer, 0), nullptr);
    EXPECT_STREQ(buffer, "abc") << "size 0 leaves the buffer alone";
    EXPECT_EQ(getContext(handle, buffer, 1), buffer);
    EXPECT_STREQ(buffer, "");
    closeDevice(handle);
}

TEST_F(FrameExports, ContextTextIsCutToFitTheBuffer) {
    DeviceHandle* handle = NewHandle();
    ASSERT_EQ(initSerial(handle, 1, NoProgress, 0), 1);
    // The text a failed exchange leaves in the record.
    std::strcpy(handle->connection->errorContext, "port 0");
    // Four bytes hold three characters and the NUL, so "port 0" becomes "por".
    char buffer[4];
    EXPECT_EQ(getContext(handle, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "por");
    closeDevice(handle);
}

} // namespace
