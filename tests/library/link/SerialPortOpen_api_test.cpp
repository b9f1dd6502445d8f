// A port that does not open, as a caller of the library meets it: the connection made by port number, the
// first device call, and the error the handle keeps. A port mapped to a missing device and a device the user may
// not open keep the system's own codes, naming the device; a port another program holds is in use.
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SerialDevice.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/PermissionOverride.h"
#include "tools/skeleton/PtyPair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

using ::testing::HasSubstr;

constexpr uint16_t kPort = 23;
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kPortInUse = 0x20000028;
constexpr uint32_t kThermometer = 7;

using kx::test::DropPermissionOverride;

class PortOpenThroughTheLibrary : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        // One pass over one type: the first open decides.
        const KxApiParams params{8, 1, 1};
        ASSERT_EQ(setApiParams(&params), 1);
    }
    void TearDown() override {
        if (handle != nullptr) {
            closeDevice(handle);
        }
    }

    void MapPortTo(const std::string& path) {
        ASSERT_TRUE(
            kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort), path));
    }

    // A handle on the port asking for its version: the call that opens the port.
    int32_t FirstDeviceCall() {
        handle = create(nullptr);
        if (handle == nullptr || initSerial(handle, kPort, nullptr, 0) != 1 ||
            setIdentifyOrder(handle, &kThermometer, 1) != 1) {
            ADD_FAILURE() << "the handle could not be set up";
            return -1;
        }
        uint8_t version[KX_VERSION_RECORD_SIZE] = {KX_VERSION_RECORD_SIZE};
        return getVersionInfo(handle, version);
    }

    std::string Context() {
        char text[128] = {};
        getLastErrorContext(handle, text, sizeof text);
        return text;
    }

    kx::test::LoadedLibrary library;
    DeviceHandle* handle = nullptr;
    decltype(&Kestralogix_CreateDeviceEx) create = KX_RESOLVE(library, Kestralogix_CreateDeviceEx);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_InitSerialConnection) initSerial = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
    decltype(&Kestralogix_SetIdentifyOrder) setIdentifyOrder = KX_RESOLVE(library, Kestralogix_SetIdentifyOrder);
    decltype(&Kestralogix_GetVersionInfo) getVersionInfo = KX_RESOLVE(library, Kestralogix_GetVersionInfo);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&Kestralogix_GetLastErrorContext) getLastErrorContext =
        KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
    decltype(&SetApiParams) setApiParams = KX_RESOLVE(library, SetApiParams);
};

TEST_F(PortOpenThroughTheLibrary, MissingDeviceKeepsFileNotFoundAndNamesThePath) {
    const std::string missing = "/dev/ttyKX-open-missing-" + std::to_string(getpid());
    MapPortTo(missing);
    EXPECT_EQ(FirstDeviceCall(), 0);
    EXPECT_EQ(getLastError(handle), kFileNotFound);
    EXPECT_EQ(Context(), missing);
}

TEST_F(PortOpenThroughTheLibrary, DeviceTheUserMayNotOpenIsAccessDeniedWithTheDialoutHint) {
    kx::tools::PtyPair line;
    MapPortTo(line.SlavePath());
    ASSERT_EQ(chmod(line.SlavePath().c_str(), 0), 0);
    bool dropped = false;
    int32_t answered = -1;
    std::thread([&] {
        dropped = DropPermissionOverride();
        answered = FirstDeviceCall();
    }).join();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(getLastError(handle), kAccessDenied);
    EXPECT_THAT(Context(), HasSubstr(line.SlavePath()));
    EXPECT_THAT(Context(), HasSubstr("dialout"));
}

TEST_F(PortOpenThroughTheLibrary, PortHeldElsewhereIsInUse) {
    kx::tools::PtyPair line;
    MapPortTo(line.SlavePath());
    kx::platform::SerialDevice holder;
    ASSERT_TRUE(holder.Open(line.SlavePath())) << holder.LastErrorText();
    EXPECT_EQ(FirstDeviceCall(), 0);
    EXPECT_EQ(getLastError(handle), kPortInUse);
    EXPECT_THAT(Context(), HasSubstr("COM23"));
    EXPECT_THAT(Context(), HasSubstr("in use"));
}

} // namespace
