// Real failures of the real device library, loaded by name and bound as the program binds it, told to the
// user through the error report: the messages name what failed.
#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/binding/LibraryErrors.h"
#include "framework/Application.h"
#include "kxapi32a.h"
#include "platform/DynamicLibrary.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/PermissionOverride.h"
#include "tests/support/TempDir.h"
#include "tools/skeleton/PtyPair.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kx::app {
namespace {

// Serial port numbers of this program's own (other test programs map theirs).
constexpr uint16_t kThermometerPort = 61;
constexpr uint16_t kMissingDevicePort = 62;
constexpr uint16_t kForbiddenDevicePort = 63;

using kx::test::DropPermissionOverride;

struct Box {
    std::string text;
    std::string caption;
    uint32_t flags;
};

class LibraryErrorsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library_.Open("libKXAPI32A.so")) << library_.Error();
        ASSERT_TRUE(BindLibraryApi(&library_));
        const KxApiParams params{8, 1, 1};
        ASSERT_EQ(LibSetApiParams(&params), 1);
        holder_.Reset(LibCreateDeviceEx(nullptr));
        ASSERT_NE(holder_.Handle(), nullptr);
        previousHandler_ =
            fw::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, uint32_t flags) {
                boxes.push_back(Box{text, caption, flags});
                return fw::IDOK;
            });
    }

    void TearDown() override {
        fw::SetMessageBoxHandler(previousHandler_);
        holder_.Reset();
        peer_.reset();
        UnbindLibraryApi();
    }

    // A serial connection on the port, which the library opens at the first device call, looking for the
    // handheld thermometer only.
    void InitSerial(uint16_t port) {
        ASSERT_EQ(LibInitSerialConnection(holder_.Handle(), port, nullptr, 0), 1);
        const uint32_t order[] = {7};
        ASSERT_EQ(LibraryApi()->SetIdentifyOrder(holder_.Handle(), order, 1), 1);
    }

    // The one error box of the failed call's report (result 0).
    std::string ReportedText() {
        boxes.clear();
        EXPECT_EQ(ReportLibraryError(nullptr, &holder_, false), 0);
        if (boxes.size() != 1) {
            ADD_FAILURE() << boxes.size() << " boxes shown";
            return {};
        }
        EXPECT_EQ(boxes[0].caption, "Morvil Kestralogix");
        EXPECT_EQ(boxes[0].flags, fw::MB_OK | fw::MB_ICONERROR);
        return boxes[0].text;
    }

    platform::DynamicLibrary library_;
    DeviceHandleHolder holder_;
    std::unique_ptr<tools::ThermometerPeer> peer_;
    fw::MessageBoxHandler previousHandler_;
    std::vector<Box> boxes;
};

TEST_F(LibraryErrorsLibraryTest, MissingFileIsNamed) {
    const test::TempDir folder("errors");
    const std::string path = folder.File("readings.kxd");
    ASSERT_EQ(LibLoadFile(holder_.Handle(), path.c_str(), "", 0), 0);
    EXPECT_EQ(ReportedText(), "The system cannot find the file " + path +
                                  ". Please contact your network administrator or computer support for further "
                                  "assistance.");

    // The file system's names are UTF-8; the message names the file in the program's own code page.
    const std::string accented = folder.File("Messwerte-K\xC3\xBChlraum.kxd");
    ASSERT_EQ(LibLoadFile(holder_.Handle(), accented.c_str(), "", 0), 0);
    EXPECT_EQ(ReportedText(), "The system cannot find the file " + folder.File("Messwerte-K\xFChlraum.kxd") +
                                  ". Please contact your network administrator or computer support for further "
                                  "assistance.");

    // A missing folder is the system's "path not found" (3): the same "cannot find" text, naming the path.
    const std::string inMissingFolder = folder.File("no such folder/readings.kxd");
    ASSERT_EQ(LibLoadFile(holder_.Handle(), inMissingFolder.c_str(), "", 0), 0);
    EXPECT_EQ(ReportedText(), "The system cannot find the file " + inMissingFolder +
                                  ". Please contact your network administrator or computer support for further "
                                  "assistance.");
}

TEST_F(LibraryErrorsLibraryTest, ShortAboutRecordIsAnInternalErrorWithItsCode) {
    tools::ThermometerScenario scenario;
    scenario.linkWord = 0x4B2D;
    peer_ = std::make_unique<tools::ThermometerPeer>(scenario);
    peer_->Start();
    ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kThermometerPort),
                                                                   peer_->DevicePath()));
    ASSERT_NO_FATAL_FAILURE(InitSerial(kThermometerPort));

    std::array<uint8_t, KX_ABOUT_RECORD_SIZE> about{};
    const uint32_t shortSize = 100;
    std::memcpy(about.data(), &shortSize, sizeof shortSize);
    ASSERT_EQ(LibGetAboutInfo(holder_.Handle(), about.data(), 0), 0);
    EXPECT_EQ(ReportedText(), "An internal error has occurred, please report the error to your software provider "
                              "(Code 0x20000013)");
}

TEST_F(LibraryErrorsLibraryTest, PortMappedToAMissingDeviceIsNamed) {
    const test::TempDir folder("errors");
    const std::string device = folder.File("ttyGone0");
    ASSERT_TRUE(
        platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kMissingDevicePort), device));
    ASSERT_NO_FATAL_FAILURE(InitSerial(kMissingDevicePort));

    std::array<uint8_t, KX_ABOUT_RECORD_SIZE> about{};
    const uint32_t size = KX_ABOUT_RECORD_SIZE;
    std::memcpy(about.data(), &size, sizeof size);
    ASSERT_EQ(LibGetAboutInfo(holder_.Handle(), about.data(), 0), 0);
    EXPECT_EQ(ReportedText(), "The system cannot find the file " + device +
                                  ". Please contact your network administrator or computer support for further "
                                  "assistance.");
}

// A device the user may not open: the library keeps the system's access-denied code with the device's own
// text, and the message names the device and tells the user about the dialout group.
TEST_F(LibraryErrorsLibraryTest, PortTheUserMayNotOpenIsAccessDeniedNamingTheDevice) {
    tools::PtyPair line;
    ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kForbiddenDevicePort),
                                                                   line.SlavePath()));
    ASSERT_EQ(chmod(line.SlavePath().c_str(), 0), 0);
    ASSERT_NO_FATAL_FAILURE(InitSerial(kForbiddenDevicePort));

    // The call that opens the port runs where file permissions hold, as they do for the program's user.
    bool dropped = false;
    int32_t answered = -1;
    std::thread([&] {
        dropped = DropPermissionOverride();
        std::array<uint8_t, KX_ABOUT_RECORD_SIZE> about{};
        const uint32_t size = KX_ABOUT_RECORD_SIZE;
        std::memcpy(about.data(), &size, sizeof size);
        answered = LibGetAboutInfo(holder_.Handle(), about.data(), 0);
    }).join();
    ASSERT_TRUE(dropped);
    ASSERT_EQ(answered, 0);
    EXPECT_EQ(LibGetLastError(holder_.Handle()), 5u);
    EXPECT_EQ(ReportedText(), "Access to the requested resource " + line.SlavePath() +
                                  " (the user must be in the dialout group) has been denied. "
                                  "Please contact your network administrator or computer support for further "
                                  "assistance.");
}

} // namespace
} // namespace kx::app
