// The handle, connection and error exports as a caller sees them: the library loaded by name.
#include "api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "kxapi32a.h"
#include "tests/support/LoadedLibrary.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kInvalidHandle = 0x2000002B;
constexpr uint32_t kNoResponse = 0x20000021;
constexpr uint32_t kTemplateConnection = 0x20000046;
constexpr uint32_t kSerialKind = 0x10000001;

class FrameExports : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.IsLoaded()) << library.LoadError(); }

    // A handle whose memory the test may change, as a careless or hostile caller might.
    DeviceHandle* NewHandle() { return createEx(reinterpret_cast<void*>(0x1234)); }

    // Leaves 0x20000046 as the thread's last error (a template handle without a connection refused to
    // drop one), so that a later check sees whatever the next call records and not a leftover.
    void PrimeThreadError() {
        DeviceHandle* holder = NewHandle();
        holder->stateFlags = 2; // holds a template
        EXPECT_EQ(closeConnection(holder), 0);
        closeDevice(holder);
        ASSERT_EQ(threadError(), kTemplateConnection);
    }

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
    decltype(&GetLastError) threadError = KX_RESOLVE(library, GetLastError);
};

int32_t NoProgress(uint32_t, uintptr_t, uintptr_t) {
    return 0;
}

TEST_F(FrameExports, FreshHandleHasNoConnectionAndNoError) {
    DeviceHandle* handle = NewHandle();
    ASSERT_NE(handle, nullptr);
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
    DeviceHandle forged{};
    forged.size = 44;
    forged.version = 1;

    DeviceHandle* freed = NewHandle();
    closeDevice(freed);

    struct Corruption {
        const char* name;
        void (*apply)(DeviceHandle*);
    };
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

    // Each export with the answer it gives for a bad handle; every one of them also leaves 0x2000002B as
    // the thread's last error.
    const uint32_t order[] = {7};
    struct ExportCall {
        const char* name;
        std::function<bool(DeviceHandle*)> refuses;
    };
    const ExportCall calls[] = {
        {"InitCallback", [&](DeviceHandle* h) { return initCallback(h, NoProgress, 1) == 0; }},
        {"InitSerialConnection", [&](DeviceHandle* h) { return initSerial(h, 1, NoProgress, 1) == 0; }},
        {"CloseConnection", [&](DeviceHandle* h) { return closeConnection(h) == 0; }},
        {"ResetDevice", [&](DeviceHandle* h) { return resetDevice(h) == 0; }},
        {"SetIdentifyOrder", [&](DeviceHandle* h) { return setIdentifyOrder(h, order, 1) == 0; }},
        {"GetLastError", [&](DeviceHandle* h) { return getLastError(h) == kInvalidHandle; }},
        {"GetLastErrorEx", [&](DeviceHandle* h) { return getLastErrorEx(h) == 0u; }},
        {"GetLastErrorContext",
         [&](DeviceHandle* h) {
             char buffer[16] = "abc";
             return getContext(h, buffer, sizeof buffer) == buffer;
         }},
        {"CloseDevice", [&](DeviceHandle* h) { return closeDevice(h) == 0; }},
    };
    for (const auto& [name, handle] : bad) {
        for (const ExportCall& call : calls) {
            SCOPED_TRACE(name + std::string(" handle, ") + call.name);
            PrimeThreadError();
            EXPECT_TRUE(call.refuses(handle));
            EXPECT_EQ(threadError(), kInvalidHandle);
        }
    }

    // Mended, the corrupted handles are still the library's and can be closed for good.
    for (DeviceHandle* handle : corrupted) {
        handle->version = 1;
        handle->stateFlags = 0;
        handle->size = 44;
        EXPECT_EQ(resetDevice(handle), 1);
        closeDevice(handle);
    }
}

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

TEST_F(FrameExports, CloseConnectionRules) {
    DeviceHandle* handle = NewHandle();
    EXPECT_EQ(closeConnection(handle), 0) << "no connection yet";
    EXPECT_EQ(threadError(), kInvalidHandle);

    ASSERT_EQ(initSerial(handle, 2, NoProgress, 0), 1);
    EXPECT_EQ(closeConnection(handle), 1);
    EXPECT_NE(handle->connection, nullptr) << "the record stays";

    handle->stateFlags = 2; // holds a template
    EXPECT_EQ(closeConnection(handle), 0);
    EXPECT_EQ(threadError(), kTemplateConnection);
    EXPECT_EQ(getLastError(handle), 0u) << "the refusal is the thread's; the connection keeps its own code";
    EXPECT_EQ(initSerial(handle, 2, NoProgress, 0), 0);
    EXPECT_EQ(threadError(), kTemplateConnection);
    closeDevice(handle);
}

// A template handle asked to make or drop a connection is refused through the thread's last error only:
// an error its connection record still holds from earlier work is what the caller reads back, untouched,
// and the record itself stays as it was.
TEST_F(FrameExports, TemplateRefusalsLeaveTheConnectionsPendingErrorAlone) {
    struct Refusal {
        const char* name;
        std::function<int32_t(DeviceHandle*)> call;
    };
    const Refusal refusals[] = {
        {"InitSerialConnection", [&](DeviceHandle* h) { return initSerial(h, 2, nullptr, 9); }},
        {"CloseConnection", [&](DeviceHandle* h) { return closeConnection(h); }},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        DeviceHandle* handle = NewHandle();
        ASSERT_EQ(initSerial(handle, 1, NoProgress, 5), 1);
        // What a failed exchange leaves in the record: no response, with a detail and the port named.
        kx::ConnectionRecord* record = handle->connection;
        record->errorCode = kNoResponse;
        record->extendedError = 7;
        std::strcpy(record->errorContext, "port 1");
        handle->stateFlags = 2; // holds a template
        resetDevice(nullptr);   // another code in the thread's error first

        EXPECT_EQ(refusal.call(handle), 0);
        EXPECT_EQ(threadError(), kTemplateConnection);
        EXPECT_EQ(getLastError(handle), kNoResponse);
        EXPECT_EQ(getLastErrorEx(handle), 7u);
        EXPECT_EQ(Context(handle), "port 1");
        EXPECT_EQ(handle->connection, record) << "the record is neither replaced nor freed";
        EXPECT_EQ(record->parameters.kind, kSerialKind);
        EXPECT_EQ(record->parameters.port, 1u);
        EXPECT_EQ(record->callback, &NoProgress) << "nor is its callback dropped";
        EXPECT_EQ(record->callbackUserData, 5u);
        closeDevice(handle);
    }
}

TEST_F(FrameExports, InitCallbackAndIdentifyOrderMakeAnEmptyConnection) {
    DeviceHandle* first = NewHandle();
    EXPECT_EQ(initCallback(first, NoProgress, 9), 1);
    EXPECT_NE(first->connection, nullptr);
    EXPECT_EQ(getLastError(first), 0u);

    DeviceHandle* second = NewHandle();
    const uint32_t order[] = {7, 2, 4};
    EXPECT_EQ(setIdentifyOrder(second, order, 3), 1);
    EXPECT_NE(second->connection, nullptr);
    EXPECT_EQ(setIdentifyOrder(second, nullptr, 0), 1) << "clearing the list";
    closeDevice(first);
    closeDevice(second);
}

TEST_F(FrameExports, ErrorReadBackWithoutConnection) {
    DeviceHandle* handle = NewHandle();
    resetDevice(nullptr); // leaves 0x2000002B as the thread's error
    EXPECT_EQ(getLastError(handle), kInvalidHandle) << "no connection: the thread's error";
    EXPECT_EQ(getLastErrorEx(handle), 0u);

    // A code that is not the fallback shows the thread's error really is passed on.
    PrimeThreadError();
    EXPECT_EQ(getLastError(handle), kTemplateConnection) << "no connection: the thread's error";
    EXPECT_EQ(threadError(), kTemplateConnection) << "reading it back records nothing";
    EXPECT_EQ(getLastErrorEx(handle), 0u);

    // A thread that has recorded nothing yet reads the fallback.
    uint32_t freshThread = 0;
    std::thread([&] { freshThread = getLastError(handle); }).join();
    EXPECT_EQ(freshThread, kInvalidHandle) << "no error on this thread: the fallback";

    char buffer[8] = "abc";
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
    char buffer[4];
    EXPECT_EQ(getContext(handle, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "por");
    closeDevice(handle);
}

} // namespace
