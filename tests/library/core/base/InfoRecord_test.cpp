// Information records by device type, made for a handle.
#include "api/DeviceHandle.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/InfoRecord.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(InfoRecord, EachDeviceTypeGetsAZeroedRecordOfItsSize) {
    struct Case {
        uint32_t type;
        uint32_t size; // 0: the type has no record
    };
    // Types 6 and 8 lie inside the range but have no record; 0 and 15 lie just outside it.
    const Case cases[] = {{1, 36},   {2, 2132}, {3, 52},    {4, 52},  {5, 1178}, {6, 0},   {7, 46}, {8, 0},
                          {9, 1178}, {10, 60},  {11, 1178}, {12, 34}, {13, 34},  {14, 34}, {0, 0},  {15, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        kx::InfoRecordPtr record(static_cast<kx::InfoRecord*>(nullptr));
        // An explicit type needs no handle. A type without a record still counts as success and
        // leaves the pointer null, so callers have to check both.
        ASSERT_TRUE(kx::AllocInfoRecord(nullptr, record, c.type));
        if (c.size == 0) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->size, c.size);
        EXPECT_EQ(record->deviceType, c.type);
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.get());
        // The first 8 bytes hold the size and the device type checked above; everything behind
        // them must be zero.
        EXPECT_EQ(std::vector<uint8_t>(bytes + 8, bytes + c.size), std::vector<uint8_t>(c.size - 8, 0));
    }
}

TEST(InfoRecord, AHandleMakesItsConnectionAndNamesItsOwnType) {
    DeviceHandle* handle = kx::NewDeviceHandle(nullptr);
    handle->deviceType = 7;
    kx::InfoRecordPtr record;
    // The type -1 takes the handle's own type, here 7, whose record has 46 bytes.
    ASSERT_TRUE(kx::AllocInfoRecord(handle, record, -1));
    EXPECT_NE(handle->connection, nullptr) << "the connection record is made when missing";
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->deviceType, 7u);
    EXPECT_EQ(record->size, 46u);

    ASSERT_TRUE(kx::AllocInfoRecord(handle, record, 2));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 2132u) << "an explicit type wins over the handle's";

    // The pointer still holds the record of type 2; type 8 has none, so the call succeeds and
    // leaves it null.
    ASSERT_TRUE(kx::AllocInfoRecord(handle, record, 8));
    EXPECT_EQ(record, nullptr) << "the earlier record is given up";
    kx::DeleteDeviceHandle(handle);
}

} // namespace
