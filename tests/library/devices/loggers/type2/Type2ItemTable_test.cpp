#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "tests/library/devices/loggers/type2/Type2ModelTesting.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

// Every item of the type-2 memory map, on each layout, against the map written out here address by address.
namespace kx::type2test {
namespace {

struct Place {
    uint32_t area;
    uint32_t address;
    uint32_t length;
    uint8_t mask = 0xFF;
};

using Table = std::map<std::pair<uint32_t, uint32_t>, Place>; // (item, index) -> place

// Items with instances; every other item has one, whatever index it is asked with.
bool Indexed(uint32_t item) {
    switch (item) {
    case 0:
    case 6:
    case 11:
    case 15:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 29:
    case 31:
    case 32:
        return true;
    default:
        return false;
    }
}

// The option byte's bits, by item.
const std::pair<uint32_t, uint8_t> kOptionBits[] = {{9, 0x40},  {16, 0x01}, {17, 0x08}, {18, 0x10},
                                                    {19, 0x20}, {20, 0x08}, {30, 0x02}, {33, 0x04}};

// What every layout has in the same place.
void Common(Table& t) {
    t[{1, 0}] = {6, 32240, 2};
    t[{12, 0}] = {3, 30048, 12};
    t[{28, 0}] = {5, 32773, 8};
    t[{32, 0}] = {3, 30175, 1};
    t[{32, 1}] = {4, 32383, 1};
    t[{32, 2}] = {4, 32511, 1};
    t[{31, 0}] = {3, 30048, 128};
}

void ChannelRows(Table& t, uint32_t base) {
    for (uint32_t c = 0; c < 4; ++c) {
        t[{24, c}] = {3, base + 8 * c, 1};
        t[{25, c}] = {3, base + 8 * c + 1, 1};
        t[{27, c}] = {3, base + 8 * c + 2, 2};
        t[{26, c}] = {3, base + 8 * c + 4, 2};
        t[{29, c}] = {3, base + 8 * c + 6, 2};
    }
}

// Layout 2: version 2.4, firmware 2.52.
Table Layout2() {
    Table t;
    Common(t);
    for (uint32_t bit = 0; bit < 16; ++bit) {
        t[{0, bit}] = {3, 32511, 2};
    }
    t[{5, 0}] = {4, 32405, 21};
    t[{8, 0}] = {6, 40968, 1, 0xF8};
    for (auto [item, mask] : kOptionBits) {
        t[{item, 0}] = {4, 32510, 1, mask};
    }
    t[{10, 0}] = {4, 32510, 1};
    t[{11, 0}] = {4, 32256, 128};
    t[{14, 0}] = {4, 32489, 21};
    t[{15, 0}] = {4, 32384, 21};
    t[{15, 1}] = {4, 32447, 21};
    t[{15, 2}] = {4, 32426, 21};
    ChannelRows(t, 30060);
    t[{31, 1}] = {4, 32256, 128};
    t[{31, 2}] = {4, 32384, 128};
    return t;
}

// What both layout-3 firmwares share.
void Layout3(Table& t) {
    Common(t);
    t[{5, 0}] = {3, 30083, 25};
    t[{7, 0}] = {3, 30116, 21};
    for (auto [item, mask] : kOptionBits) {
        t[{item, 0}] = {3, 30081, 1, mask};
    }
    t[{10, 0}] = {3, 30081, 2};
    t[{13, 0}] = {3, 30082, 1, 0x01};
    t[{14, 0}] = {3, 30060, 21};
    for (uint32_t i = 0; i < 5; ++i) {
        t[{6, i}] = {4, 32640 + 25 * i, 25};
        t[{15, i}] = {4, 32512 + 25 * i, 25};
    }
    t[{21, 0}] = {3, 30108, 4};
    t[{22, 0}] = {3, 30112, 4};
    for (uint32_t page = 1; page < 5; ++page) {
        t[{31, page}] = {4, 32256 + 128 * (page - 1), 128};
    }
    t[{11, 0}] = {4, 32256, 128};
}

// The early layout 3: version 2.4, firmware 3.00.
Table EarlyLayout3() {
    Table t;
    Layout3(t);
    for (uint32_t bit = 0; bit < 16; ++bit) {
        t[{0, bit}] = {3, 32441, 2};
    }
    t[{8, 0}] = {6, 40968, 1, 0xF8};
    for (uint32_t i = 0; i < 4; ++i) {
        t[{23, i}] = {4, 32412 + 25 * i, 25};
    }
    ChannelRows(t, 30144);
    return t;
}

// The late layout 3: version 3.2, firmware 3.01.
Table LateLayout3() {
    Table t;
    Layout3(t);
    t[{2, 0}] = {3, 30141, 2};
    t[{3, 0}] = {3, 30139, 2};
    t[{4, 0}] = {3, 30137, 2};
    t[{11, 1}] = {4, 32384, 128};
    return t;
}

TEST(Type2ItemTable, EveryItemOfEachLayoutLiesWhereTheMapSays) {
    const struct {
        const char* name;
        Versions versions;
        Table table;
    } layouts[] = {
        {"layout 2", {2, 4, 2, 52}, Layout2()},
        {"early layout 3", {2, 4, 3, 0}, EarlyLayout3()},
        {"late layout 3", {3, 2, 3, 1}, LateLayout3()},
    };
    ScopedConnection record;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Type2Model model(record.get());
        SetVersions(model, layout.versions);
        for (uint32_t item = 0; item < 40; ++item) {
            for (uint32_t index = 0; index < 20; ++index) {
                SCOPED_TRACE("item " + std::to_string(item) + " index " + std::to_string(index));
                InfoItem descriptor;
                descriptor.flags = 0xFFFF; // GetItem starts from a cleared descriptor
                const bool present = model.GetItem(descriptor, item, index);
                const auto expected = layout.table.find({item, Indexed(item) ? index : 0});
                ASSERT_EQ(present, expected != layout.table.end());
                if (!present) {
                    continue;
                }
                const Place& place = expected->second;
                EXPECT_EQ(descriptor.areaKind, place.area);
                EXPECT_EQ(descriptor.address, place.address);
                EXPECT_EQ(descriptor.length, place.length);
                EXPECT_EQ(descriptor.formatCode, place.mask);
                EXPECT_EQ(descriptor.secondFormatCode, 0xFF);
                EXPECT_EQ(descriptor.flags, 0);
            }
        }
    }
}

// The pages of item 31 exist only for firmware the model writes; asked for them on another, the model says
// which firmware it found.
TEST(Type2ItemTable, UserPagesOfAnUnsupportedFirmwareAreRefusedWithItsVersion) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {2, 4, 2, 51});
    InfoItem descriptor;
    EXPECT_FALSE(model.GetItem(descriptor, 31, 0));
    EXPECT_EQ(record->errorCode, kErrorInitialisedVersion);
    EXPECT_STREQ(record->errorContext, "2.51");

    // Any other absent item is absent without a code.
    record->errorCode = 0;
    EXPECT_FALSE(model.GetItem(descriptor, 21, 0));
    EXPECT_EQ(record->errorCode, 0u);
}

// The located block carries the item's area too: the user pages are stored in the transfer buffers by it.
TEST(Type2ItemTable, LocateItemSetsAreaAddressAndLength) {
    ScopedConnection record;
    Type2Model model(record.get());
    SetVersions(model, {3, 0, 3, 0});
    ByteBuffer block;
    ASSERT_TRUE(model.LocateItem(block, 31, 3));
    EXPECT_EQ(block.areaKind, 4u);
    EXPECT_EQ(block.address, 32512u);
    EXPECT_EQ(block.regionLength, 128u);
    EXPECT_GE(block.Capacity(), 128u);

    ByteBuffer untouched = MemoryBlock(3, 7, 1);
    EXPECT_FALSE(model.LocateItem(untouched, 31, 5));
    EXPECT_EQ(untouched.areaKind, 3u);
    EXPECT_EQ(untouched.address, 7u);
}

} // namespace
} // namespace kx::type2test
