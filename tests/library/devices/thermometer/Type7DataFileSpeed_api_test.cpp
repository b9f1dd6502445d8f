// A data file saved after a download loads again whatever link speeds the instrument offered: the file keeps
// the instrument's speed level, and a device read from a file has no line whose speed could be switched. Its
// readings come back whole, a reading without a product with null product and process/location pointers.
#include "kxapi32a.h"
#include "tests/support/ExtendedInfo.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ReadingsDataFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kPort = 57; // used by no other test of this program
constexpr uint32_t kDeviceType = 7;
constexpr uint32_t kReadings = 2;

size_t ReadingCount(const std::string& scenario) {
    size_t count = 0;
    for (size_t at = scenario.find("\nreading "); at != std::string::npos; at = scenario.find("\nreading ", at + 1)) {
        ++count;
    }
    return count;
}

class Type7DataFileSpeed : public testing::TestWithParam<const char*> {
protected:
    kx::test::LoadedLibrary library;
    decltype(&Kestralogix_CreateDevice) create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_LoadFile) loadFile = KX_RESOLVE(library, Kestralogix_LoadFile);
    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    kx::test::TempDir folder{"speed-files"};
};

TEST_P(Type7DataFileSpeed, ASavedDownloadLoadsAgainWithAllItsReadings) {
    // The sample's reading without a product names an entry past the database's; this one names entry 0.
    const std::string scenario = std::string("speed-mask ") + GetParam() + "\n" + kx::test::SampleReadingsScenario() +
                                 "reading 0 0 2 71.0 2024-05-02T10:00:00\n";
    const std::string path = folder.File("readings.kxd");
    ASSERT_EQ(kx::test::WriteReadingsDataFile(scenario, path, kPort), "");

    DeviceHandle* handle = create();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << std::hex << getLastError(handle);
    const kx::test::ExtendedInfo info = kx::test::ReadExtendedInfo(getExtendedInfo, handle, kDeviceType, kReadings, 2);
    ASSERT_TRUE(info.read) << std::hex << getLastError(handle);
    ASSERT_EQ(info.count, ReadingCount(scenario));
    // The two readings without a product (nor a process/location) come with null pointers for them.
    const auto* readings = info.Records<KxReadingRecordEx>();
    size_t withoutProduct = 0;
    for (uint32_t index = 0; index < info.count; ++index) {
        const KxReadingRecord& reading = readings[index].reading;
        if (reading.productName == nullptr) {
            ++withoutProduct;
            EXPECT_EQ(reading.processName, nullptr);
            EXPECT_TRUE(reading.temperature == 70.0 || reading.temperature == 71.0) << reading.temperature;
        }
    }
    EXPECT_EQ(withoutProduct, 2u);
    closeDevice(handle);
}

// Up to 9600 baud only, up to 57600 baud, and every rate up to 115200 baud.
INSTANTIATE_TEST_SUITE_P(SpeedMasks, Type7DataFileSpeed, testing::Values("0x0F", "0x48", "0xFF"));

} // namespace
