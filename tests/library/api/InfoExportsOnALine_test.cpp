// The information, readings and password exports end to end: a handle on a serial connection whose device is
// the test family's, with its simulated instrument at the far end of a pseudo-terminal. Every call runs the
// call frame's presence ping over the line before the device is asked; a caller record that is too short is
// refused after the ping and before any further exchange; what the instrument holds comes back in the
// caller's records, and the reasons of the device's failures reach the handle.
#include "api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/EntryTable.h"
#include "core/base/ErrorCodes.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/link/LinkTestSupport.h"
#include "tests/library/link/TestFamily.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {
namespace {

constexpr uint16_t kPort = 27; // used by no other test of this program

// A caller's record of the size given, its size in its first u32; room to spare behind it.
struct Record {
    alignas(8) uint8_t bytes[256] = {};
    explicit Record(uint32_t size) { platform::StoreLE32(bytes, size); }
    void* get() { return bytes; }
    std::string Text(size_t offset) const { return reinterpret_cast<const char*>(bytes + offset); }
};

// The test profile with a shorter wait for the replies that must arrive.
CommProfile QuickProfile() {
    CommProfile profile = TestProfile();
    profile.tx2RxDelay[kWaitMustArrive] = 500;
    return profile;
}

class ExportsOnALine : public testing::Test {
protected:
    void SetUp() override {
        StoreTestProfile(QuickProfile());
        line_ = StartInstrument();
        MapPort(kPort, line_.peer->DevicePath());
        Bytes about(kAboutBytes, 0);
        const std::string description = "walk-in chiller";
        std::memcpy(about.data() + 16, description.data(), description.size());
        const std::string serial = "TF-0001";
        std::memcpy(about.data(), serial.data(), serial.size());
        line_.instrument->SetArea(kAreaMain, kSerialAddress, about);
        line_.instrument->SetArea(kAreaReadings, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

        handle_ = Kestralogix_CreateDevice();
        ASSERT_EQ(Kestralogix_InitSerialConnection(handle_, kPort, nullptr, 0), 1);
        auto device = std::make_unique<TestFamilyDevice>(handle_->connection, 0);
        ASSERT_TRUE(device->Connect(kPort));
        ASSERT_EQ(device->CreateInfoObject(), 1);
        ASSERT_EQ(device->CreateModel(), 1);
        // One password, set, guarding level 1.
        device->SetPasswords({{1, "Secret"}});
        device->FamilyModel()->capability = [](uint32_t id, void* out) -> std::optional<bool> {
            const auto answer = [out](uint16_t value) {
                std::memcpy(out, &value, sizeof value);
                return std::optional<bool>(true);
            };
            switch (id) {
            case 33: // the number of passwords
                return answer(1);
            case 34: // the level and the mask of each
            case 35:
                return answer(1);
            case 26: // the longest password
                return answer(16);
            default:
                return std::nullopt;
            }
        };
        device_ = device.get();
        handle_->device = device.release();
        handle_->deviceType = static_cast<uint16_t>(kTestFamilyType);
    }
    void TearDown() override { Kestralogix_CloseDevice(handle_); }

    size_t Requests(uint8_t op) const { return line_.instrument->Count(op); }

    InstrumentOnALine line_;
    DeviceHandle* handle_ = nullptr;
    TestFamilyDevice* device_ = nullptr;
};

TEST_F(ExportsOnALine, EachCallPingsTheDeviceThenAsksIt) {
    Record about152(152), about151(151), version22(22), readings47(47), readings48(48);
    uint8_t extended[16] = {};
    uint32_t size = 0, count = 0;
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t result;
        uint32_t error;              // the handle's last error afterwards
        size_t identityRequests;     // the ping's, and the version query's own
        size_t readRequests;         // the device's reads of its memory areas (the about text takes three)
        std::function<void()> check; // what the caller's records hold afterwards
    };
    const Case cases[] = {
        {"about record", [&] { return Kestralogix_GetAboutInfo(handle_, about152.get(), 0); }, 1, 0, 1, 3,
         [&] {
             EXPECT_EQ(about152.Text(8), "TF-0001");
             EXPECT_EQ(about152.Text(24), "walk-in chiller");
         }},
        {"about record of 151 bytes", [&] { return Kestralogix_GetAboutInfo(handle_, about151.get(), 0); }, 0,
         kErrorBadArgument, 1, 0, [&] { EXPECT_EQ(about151.Text(8), ""); }},
        {"version record", [&] { return Kestralogix_GetVersionInfo(handle_, version22.get()); }, 1, 0, 2, 0,
         [&] {
             EXPECT_EQ(platform::LoadLE32(version22.bytes + 4), kTestFamilyType);
             EXPECT_EQ(platform::LoadLE16(version22.bytes + 8), 2) << "the instrument's major version";
             EXPECT_EQ(platform::LoadLE16(version22.bytes + 10), 7);
         }},
        {"extended readings",
         [&] {
             return Kestralogix_GetExtendedInfo(handle_, kTestFamilyType, 0, kExtendedKindReadings, extended,
                                                sizeof extended, &size, &count, 0);
         },
         1, 0, 1, 1,
         [&] {
             EXPECT_EQ(Bytes(extended, extended + 16), line_.instrument->Area(kAreaReadings, 0, 16));
             EXPECT_EQ(size, 16u);
             EXPECT_EQ(count, 8u);
         }},
        {"extended information of another model",
         [&] {
             return Kestralogix_GetExtendedInfo(handle_, kTestFamilyType + 1, 0, kExtendedKindReadings, extended,
                                                sizeof extended, &size, &count, 0);
         },
         0, kErrorBadArgument, 1, 0, [&] { EXPECT_EQ(size + count, 0u) << "a failure clears both answers"; }},
        {"readings record of 47 bytes", [&] { return Kestralogix_GetReadings(handle_, readings47.get(), 0, 2, 5, 0); },
         0, kErrorBadArgument, 1, 0, [&] { EXPECT_TRUE(device_->readingsCalls.empty()); }},
        {"readings record of 48 bytes", [&] { return Kestralogix_GetReadings(handle_, readings48.get(), 0, 2, 5, 0); },
         1, 0, 1, 0,
         [&] {
             ASSERT_EQ(device_->readingsCalls.size(), 1u);
             const auto& asked = device_->readingsCalls[0];
             EXPECT_EQ(asked.layout, 0u);
             EXPECT_EQ(asked.first, 2u);
             EXPECT_EQ(asked.last, 5u);
             EXPECT_EQ(asked.count, 0xFFFFFFFFu);
             EXPECT_EQ(asked.recordSize, 48u);
         }},
        {"the right password", [&] { return Kestralogix_ConfirmPassword(handle_, "Secret", -1, 1); }, 1, 0, 1, 3,
         [&] { EXPECT_EQ(handle_->connection->entries.Lookup("TF-0001", kTestFamilyType), 1u); }},
        {"a wrong password", [&] { return Kestralogix_ConfirmPassword(handle_, "Secrets", -1, 1); }, 0,
         kErrorPasswordNeeded, 1, 3,
         [&] { EXPECT_EQ(handle_->connection->entries.Lookup("TF-0001", kTestFamilyType), 0u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const size_t identityBefore = Requests(kOpIdentity);
        const size_t readsBefore = Requests(kOpRead);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(Kestralogix_GetLastError(handle_), c.error);
        EXPECT_EQ(Requests(kOpIdentity) - identityBefore, c.identityRequests);
        EXPECT_EQ(Requests(kOpRead) - readsBefore, c.readRequests);
        c.check();
    }
}

} // namespace
} // namespace kx::test
