// Identification as a caller meets it: the library loaded by name, a serial connection whose port the
// settings map to a real pseudo-terminal, and the first device call of the handle. No device family talks
// to its instrument yet, so every type is tried and refused without a byte sent, and the search ends with
// "device type not supported".
#include "api/DeviceHandle.h"
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tools/skeleton/PtyPair.h"
#include "tools/thermometer/ThermometerFrame.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kCancelled = 0x20000024;
constexpr uint32_t kDeviceTypeNotSupported = 0x20000035;
constexpr uint32_t kNoResponse = 0x20000021;
constexpr uint16_t kPort = 17;

struct Heard {
    std::vector<std::pair<uint32_t, uintptr_t>> calls;
    DeviceHandle* closeOnStep = nullptr; // closes this handle at the first code 3
    int32_t (*closeDevice)(DeviceHandle*) = nullptr;
    DeviceHandle* spoilOnStep = nullptr; // gives this handle a callback that is no code at the first code 3
    decltype(&Kestralogix_InitCallback) initCallback = nullptr;
};

// Data, not code: what a spoilt callback pointer points at.
int32_t notCode = 0;

int32_t Listen(uint32_t code, uintptr_t value, uintptr_t userData);

class IdentificationThroughTheLibrary : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        // A device call is the only way in.
        ASSERT_NE(getVersionInfo, nullptr);
        ASSERT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort),
                                                                           line.SlavePath()));
        const KxApiParams params{8, 2, 1};
        ASSERT_EQ(setApiParams(&params), 1);
    }

    // The bytes that reached the far end of the line within a moment.
    std::vector<uint8_t> BytesAtTheFarEnd() {
        std::vector<uint8_t> bytes;
        pollfd wait{line.Master(), POLLIN, 0};
        while (poll(&wait, 1, 100) > 0 && (wait.revents & POLLIN) != 0) {
            uint8_t buffer[256];
            const ssize_t got = read(line.Master(), buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

    kx::test::LoadedLibrary library;
    kx::tools::PtyPair line;
    decltype(&Kestralogix_GetVersionInfo) getVersionInfo = KX_RESOLVE(library, Kestralogix_GetVersionInfo);
    decltype(&Kestralogix_CreateDevice) create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_InitSerialConnection) initSerial = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
    decltype(&Kestralogix_SetIdentifyOrder) setIdentifyOrder = KX_RESOLVE(library, Kestralogix_SetIdentifyOrder);
    decltype(&Kestralogix_InitCallback) initCallback = KX_RESOLVE(library, Kestralogix_InitCallback);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&GetLastError) threadError = KX_RESOLVE(library, GetLastError);
    decltype(&SetApiParams) setApiParams = KX_RESOLVE(library, SetApiParams);
};

int32_t Listen(uint32_t code, uintptr_t value, uintptr_t userData) {
    auto* heard = reinterpret_cast<Heard*>(userData);
    heard->calls.emplace_back(code, value);
    if (code == 3 && heard->closeOnStep != nullptr) {
        DeviceHandle* handle = std::exchange(heard->closeOnStep, nullptr);
        heard->closeDevice(handle);
    }
    if (code == 3 && heard->spoilOnStep != nullptr) {
        DeviceHandle* handle = std::exchange(heard->spoilOnStep, nullptr);
        heard->initCallback(handle, reinterpret_cast<KxProgressCallback>(&notCode), 0);
    }
    return 0;
}

// Two passes over the types: 0 to 13 without an order, the order's types with one. Each type costs one
// progress step, refused by the factory or by its stand-in. The thermometer (type 7) is built: before its
// step it announces the one block of its identity exchange and sends its identity request, once, with link
// word 0; the line's own reports of its waiting (codes 1 and 4) come while no instrument answers.
TEST_F(IdentificationThroughTheLibrary, EveryTypeIsTriedAndNoneAnswers) {
    struct Case {
        const char* name;
        std::vector<uint32_t> order;
        uintptr_t probes;
        uint32_t lastCode; // the last probe's: a built logger that hears nothing, or a stand-in's refusal
    };
    const Case cases[] = {
        {"no identify order", {}, 28, kNoResponse},
        {"an order of two types", {7, 3}, 4, kNoResponse},
        {"a type without classes last", {7, 6}, 4, kDeviceTypeNotSupported},
        {"an order of one type", {14}, 2, kNoResponse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pass = c.order;
        if (pass.empty()) {
            for (uint32_t type = 0; type < 14; ++type) {
                pass.push_back(type);
            }
        }
        // The families that are built speak on the line, each with its own identity request: the
        // thermometer (type 7), the type-1 and type-3 loggers (the same status request), the type-2 logger
        // (its version request, behind the wake-up byte its comm profile sends each time: the link is new for
        // every probe), the type-4 logger (its identification request), the type-10 logger (its identification
        // request, behind a wake-up byte too) and the type-13/14 logger (the read of its identity block,
        // behind a wake-up byte too), the type-5 and type-9 loggers and the type-11 collector (their status
        // request, framed with their lead byte and CRC); the others are refused without a byte sent.
        std::vector<std::pair<uint32_t, uintptr_t>> expectedSteps;
        const kx::tools::Bytes identity = kx::tools::BuildThermometerFrame(0, 0xA0, {});
        const kx::tools::Bytes loggerVersion = {0x00, 0x02, 0x01, 0xA8};
        const kx::tools::Bytes loggerStatus = {0xA5, 0xA0, 0x45};
        const kx::tools::Bytes type4Identification = {0xB3, 0xA0, 0x53};
        // The type-10 identification, after the wake-up byte its comm profile sends first.
        const kx::tools::Bytes type10Identification = {0x00, 0x82, 0x00, 0xA0, 0x00, 0x00, 0x6E, 0x6E};
        // The type-13/14 identity read (8 bytes at region 3 address 160), after the wake-up byte.
        const kx::tools::Bytes type13Identity = {0x00, 0x86, 0xA0, 0x80, 0x08, 0xA3, 0x51};
        const kx::tools::Bytes type5Status = {0x15, 0x11, 0xEA, 0x21};
        const kx::tools::Bytes type9Status = {0x51, 0x11, 0xCB, 0x27};
        const kx::tools::Bytes type11Status = {0xAB, 0x11, 0x4A, 0x5F};
        kx::tools::Bytes requests;
        for (int passes = 0; passes < 2; ++passes) {
            for (const uint32_t type : pass) {
                if (type == 7 || type == 2 || type == 1 || type == 3 || type == 4 || type == 5 || type == 9 ||
                    type == 10 || type == 11 || type == 13 || type == 14) {
                    expectedSteps.emplace_back(5, 1);
                    const kx::tools::Bytes& sent = type == 7                  ? identity
                                                   : type == 2                ? loggerVersion
                                                   : type == 4                ? type4Identification
                                                   : type == 5                ? type5Status
                                                   : type == 9                ? type9Status
                                                   : type == 10               ? type10Identification
                                                   : type == 11               ? type11Status
                                                   : type == 13 || type == 14 ? type13Identity
                                                                              : loggerStatus;
                    requests.insert(requests.end(), sent.begin(), sent.end());
                }
                expectedSteps.emplace_back(3, 1);
            }
        }
        Heard heard;
        DeviceHandle* handle = create();
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(initSerial(handle, kPort, Listen, reinterpret_cast<uintptr_t>(&heard)), 1);
        if (!c.order.empty()) {
            ASSERT_EQ(setIdentifyOrder(handle, c.order.data(), static_cast<uint32_t>(c.order.size())), 1);
        }

        EXPECT_EQ(getVersionInfo(handle, nullptr), 0);
        EXPECT_EQ(getLastError(handle), c.lastCode);
        EXPECT_EQ(threadError(), c.lastCode);
        EXPECT_EQ(handle->device, nullptr);
        EXPECT_EQ(handle->deviceType, 0);

        ASSERT_FALSE(heard.calls.empty());
        EXPECT_EQ(heard.calls.front(), (std::pair<uint32_t, uintptr_t>{5, c.probes}));
        const auto identificationSteps = [&heard] {
            std::vector<std::pair<uint32_t, uintptr_t>> steps;
            for (size_t i = 1; i < heard.calls.size(); ++i) {
                if (heard.calls[i].first != 1 && heard.calls[i].first != 4) {
                    steps.push_back(heard.calls[i]);
                }
            }
            return steps;
        };
        EXPECT_EQ(identificationSteps(), expectedSteps);
        EXPECT_EQ(BytesAtTheFarEnd(), requests);

        // The next device call searches again.
        heard.calls.clear();
        EXPECT_EQ(getVersionInfo(handle, nullptr), 0);
        EXPECT_EQ(identificationSteps(), expectedSteps);
        EXPECT_EQ(BytesAtTheFarEnd(), requests);
        closeDevice(handle);
    }
}

// A callback that closes the handle in the middle of the search: the call fails as cancelled and the
// library touches nothing of the handle afterwards.
TEST_F(IdentificationThroughTheLibrary, CallbackThatClosesTheHandle) {
    Heard heard;
    DeviceHandle* handle = create();
    ASSERT_NE(handle, nullptr);
    heard.closeOnStep = handle;
    heard.closeDevice = closeDevice;
    ASSERT_EQ(initSerial(handle, kPort, Listen, reinterpret_cast<uintptr_t>(&heard)), 1);

    EXPECT_EQ(getVersionInfo(handle, nullptr), 0);
    EXPECT_EQ(threadError(), kCancelled);
    EXPECT_EQ(heard.calls.size(), 2u) << "no progress after the handle was closed";
    EXPECT_EQ(closeDevice(handle), 0) << "already closed";
    EXPECT_TRUE(BytesAtTheFarEnd().empty());
}

} // namespace

namespace {

// A callback that, in the middle of the search, makes the connection's callback pointer point at data: the
// search ends there as cancelled, and the call reports that, not what an earlier probe left in the record.
TEST_F(IdentificationThroughTheLibrary, CallbackThatStopsBeingCode) {
    Heard heard;
    DeviceHandle* handle = create();
    ASSERT_NE(handle, nullptr);
    heard.spoilOnStep = handle;
    heard.initCallback = initCallback;
    ASSERT_EQ(initSerial(handle, kPort, Listen, reinterpret_cast<uintptr_t>(&heard)), 1);

    EXPECT_EQ(getVersionInfo(handle, nullptr), 0);
    EXPECT_EQ(threadError(), kCancelled);
    EXPECT_EQ(heard.calls.size(), 2u) << "code 5, then the code 3 that spoilt the callback";
    EXPECT_EQ(handle->device, nullptr);
    EXPECT_TRUE(BytesAtTheFarEnd().empty());
    closeDevice(handle);
}

} // namespace
