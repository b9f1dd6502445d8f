// The type-11 collector's model: what its hardware version decides (capabilities, the places of items 4, 24
// and 42), which firmware it accepts, its model names, the sensor-code table and a fresh walk.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/ApplicationContext.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type11/Type11Model.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace kx {
namespace {

using test::ScopedConnection;

// Builds the model through the factory, not the constructor, so the type number 11, the concrete
// class behind the base pointer and the initialisation are checked together. The cast must succeed
// before the rest runs, as the calls below go through its result.
TEST(Type11Model, IsTheSeriesProductThatHoldsTypeThreeLoggers) {
    ScopedConnection connection;
    std::unique_ptr<DeviceModel> made = DeviceModelFactory(connection.get(), 11);
    auto* model = dynamic_cast<Type11Model*>(made.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetFamilyCode(), 11u);
    // 0x1000B is the family code 11 (0x0B) with bit 16 set on top.
    EXPECT_EQ(model->GetTypeCode(), 0x1000Bu);
    EXPECT_EQ(model->EmbeddedType(), 3u);
    EXPECT_EQ(model->EmbeddedIdentityOperation(), 28u);
    // The factory initialises it: the walk starts at the data area (capability 42: 8736 before any status).
    EXPECT_EQ(model->HeaderAddress(), Type5SeriesModel::kLogStartOld);
    EXPECT_EQ(model->TailLength(), Type5SeriesModel::kTailLength);
}

// Capabilities by hardware version.
struct CapabilityCase {
    uint16_t major, minor;
    // c44 also stands for capability 50 and c45 for 46, so a row has no columns for those two.
    bool c44, c45, c53;
    uint32_t dataStart;
    uint32_t generation; // capability 53's value when it holds
};

class Type11Capabilities : public testing::TestWithParam<CapabilityCase> {};

// Asks a model built directly for one hardware version and never initialised, so the answers must
// follow from the constructor's version numbers alone.
TEST_P(Type11Capabilities, FollowTheHardwareVersion) {
    const CapabilityCase& c = GetParam();
    ScopedConnection connection;
    Type11Model model(connection.get(), c.major, c.minor, 0);
    // 44 and 50 go together, and so do 45 and 46.
    EXPECT_EQ(model.QueryCapability(44, nullptr), c.c44);
    EXPECT_EQ(model.QueryCapability(50, nullptr), c.c44);
    EXPECT_EQ(model.QueryCapability(45, nullptr), c.c45);
    EXPECT_EQ(model.QueryCapability(46, nullptr), c.c45);
    // The marker is neither expected start (0 or 8736), so a query that answers true without
    // writing its output fails here, even for the versions whose start is 0.
    uint32_t start = 0xDEADBEEF;
    ASSERT_TRUE(model.QueryCapability(42, &start));
    EXPECT_EQ(start, c.dataStart);
    uint32_t generation = 0xDEADBEEF;
    EXPECT_EQ(model.QueryCapability(53, &generation), c.c53);
    // When capability 53 does not hold, the output must stay untouched: for version 3.0 the marker
    // has to survive, and the row's 0 is not looked at.
    EXPECT_EQ(generation, c.c53 ? c.generation : 0xDEADBEEF);
    // The output pointer is optional: with null the query must still give the same yes or no.
    EXPECT_TRUE(model.QueryCapability(53, nullptr) == c.c53);
    uint32_t descriptors = 0;
    ASSERT_TRUE(model.QueryCapability(54, &descriptors));
    EXPECT_EQ(descriptors, 1u);
    // The series' own answers stay: the configuration block and the password key.
    uint32_t configLength = 0;
    ASSERT_TRUE(model.QueryCapability(43, &configLength));
    EXPECT_EQ(configLength, Type5SeriesModel::kConfigLength);
    // The output's width depends on the capability number: 34 fills a 16-bit variable, while 42,
    // 43, 53 and 54 fill 32-bit ones. A caller must pass a variable of the matching size.
    uint16_t key = 0;
    ASSERT_TRUE(model.QueryCapability(34, &key));
    EXPECT_EQ(key, 4359);
}

// The rows sit on both sides of each change. From 1.0 to 1.1 capability 45 appears; from 1.1 to
// 1.2 capability 44 appears and the data start moves from 8736 to 0; at 3.0 capability 53 goes
// away. 2.0 and 2.7 answer alike, so the minor number does not matter there.
INSTANTIATE_TEST_SUITE_P(Table, Type11Capabilities,
                         testing::Values(
                             //             v  m  44     45     53     data start  53's value
                             CapabilityCase{0, 0, false, false, true, 8736, 1},
                             CapabilityCase{1, 0, false, false, true, 8736, 1},
                             CapabilityCase{1, 1, false, true, true, 8736, 1},
                             CapabilityCase{1, 2, true, true, true, 0, 2}, CapabilityCase{2, 0, true, true, true, 0, 3},
                             CapabilityCase{2, 7, true, true, true, 0, 3},
                             CapabilityCase{3, 0, true, true, false, 0, 0}));

// Items 4, 24 and 42 by hardware version; the rest of the item table is the series'.
struct ItemCase {
    uint16_t major, minor;
    // False means the lookup of item 24 itself must fail; the address column is then ignored and
    // zeros are expected in the item.
    bool hasOptionByte;
    uint32_t optionByteAddress;
    uint32_t secondAddress, secondLength;
};

class Type11Items : public testing::TestWithParam<ItemCase> {};

// One item variable is carried through the lookups, so their order and the one reset between them
// are part of what is checked.
TEST_P(Type11Items, PlaceTheSecondBlockByVersion) {
    const ItemCase& c = GetParam();
    ScopedConnection connection;
    Type11Model model(connection.get(), c.major, c.minor, 0);
    InfoItem item;
    ASSERT_TRUE(model.GetItem(item, 4, 0));
    EXPECT_EQ(item.areaKind, Type5SeriesModel::kAreaConfig);
    EXPECT_EQ(item.address, 0u);
    EXPECT_EQ(item.length, 528u);

    // The variable still holds item 4's area, address and length 528. Starting from an empty item
    // lets the zeros expected below show that a refused lookup of item 24 leaves nothing behind.
    item = InfoItem{};
    EXPECT_EQ(model.GetItem(item, 24, 0), c.hasOptionByte);
    EXPECT_EQ(item.areaKind, c.hasOptionByte ? Type5SeriesModel::kAreaSecondConfig : 0u);
    EXPECT_EQ(item.address, c.hasOptionByte ? c.optionByteAddress : 0u);
    EXPECT_EQ(item.length, c.hasOptionByte ? 1u : 0u);

    // Item 42 is found for every version in the table. Those without a second block answer with
    // address 0xFFFFFFFF and length 0 instead of failing, so a caller has to look at the length
    // and not only at the result.
    ASSERT_TRUE(model.GetItem(item, 42, 0));
    EXPECT_EQ(item.areaKind, Type5SeriesModel::kAreaSecondConfig);
    EXPECT_EQ(item.address, c.secondAddress);
    EXPECT_EQ(item.length, c.secondLength);

    // A series item: the description.
    ASSERT_TRUE(model.GetItem(item, 7, 0));
    EXPECT_EQ(item.areaKind, Type5SeriesModel::kAreaConfig);
    EXPECT_EQ(item.address, 50u);
}

// Where the second block exists it begins at 528, directly after item 4's bytes 0 to 527. It ends
// at 528 + 1256 = 1784 for version 1.2 and at 528 + 1520 = 2048 from 2.0 on. The option byte lies
// inside it: 794 for 1.2, 530 later.
INSTANTIATE_TEST_SUITE_P(Table, Type11Items,
                         testing::Values(
                             //       v  m  item 24     item 42
                             ItemCase{0, 0, false, 0, 0xFFFFFFFF, 0}, ItemCase{1, 1, false, 0, 0xFFFFFFFF, 0},
                             ItemCase{1, 2, true, 794, 528, 1256}, ItemCase{2, 0, true, 530, 528, 1520},
                             ItemCase{2, 3, true, 530, 528, 1520}, ItemCase{3, 0, true, 530, 528, 1520}));

// The model word must be 1 or 2 (0 only before the configuration was read), the data version 0.0 or 0.1.
TEST(Type11Model, AcceptsItsModelWordsAndDataVersions) {
    struct Case {
        uint16_t word;
        // Tells the two rows with word 0 apart: before the identity is taken 0 passes as not yet
        // known, afterwards it is refused like any other wrong word.
        bool identityTaken;
        uint16_t dataMajor, dataMinor;
        uint32_t code; // 0: accepted
        const char* context;
    };
    const Case cases[] = {
        {0, false, 0, 0, 0, ""},
        {0, true, 0, 0, kErrorDeviceTypeNotSupported, ""},
        {1, true, 0, 0, 0, ""},
        {2, true, 0, 1, 0, ""},
        {3, true, 0, 0, kErrorDeviceTypeNotSupported, ""},
        {1, true, 0, 2, kErrorInitialisedVersion, "0.2"},
        {2, true, 1, 0, kErrorInitialisedVersion, "1.0"},
        {1, true, 65535, 7, kErrorInitialisedVersion, "65535.7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.word) + " " + std::to_string(c.dataMajor) + "." + std::to_string(c.dataMinor));
        ScopedConnection connection;
        Type11Model model(connection.get(), 2, 0, 0, c.dataMajor, c.dataMinor);
        model.SetModelWord(c.word);
        model.SetFlags(c.identityTaken ? Type5SeriesModel::kFlagIdentityTaken : 0);
        connection->errorCode = 0x20000001; // an earlier failure the acceptance clears
        // The verdict comes back as the result and the reason in the connection record. Acceptance
        // must also set the code to 0, or the earlier failure would look like this call's.
        EXPECT_EQ(model.FormatFirmwareVersion(nullptr), c.code == 0);
        EXPECT_EQ(connection->errorCode, c.code == 0 ? 0u : c.code);
        // Only a refused data version has its context compared, as "major.minor"; the row 65535.7
        // shows that the major number is printed unsigned over its full 16 bits. A refused model
        // word is checked by its code alone.
        if (c.code == kErrorInitialisedVersion) {
            EXPECT_STREQ(connection->errorContext, c.context);
        }
    }
}

// The name by product line, else by model word, always followed by the collectors' "-WO", and "-DAD" for a
// memory variant.
struct NameCase {
    uint32_t productLine;
    uint16_t word;
    // In the table the odd values 1, 3 and 255 bring the "-DAD" suffix, while 0 and 2 do not.
    uint8_t option;
    const char* name;
};

class Type11Names : public testing::TestWithParam<NameCase> {
protected:
    // The product line lives in the application context, which outlasts a test. Restoring it here,
    // where it runs even after a failed assertion, keeps one row's setting from changing the names
    // later tests see.
    void TearDown() override { GetApplicationContext().SetProductLine(ApplicationContext::kDefaultProductLine); }
};

TEST_P(Type11Names, FollowProductLineModelWordAndMemoryVariant) {
    const NameCase& c = GetParam();
    GetApplicationContext().SetProductLine(c.productLine);
    ScopedConnection connection;
    Type11Model model(connection.get(), 2, 0, 0);
    model.SetModelWord(c.word);
    model.SetMemoryOption(c.option);
    char name[32];
    // With no zero byte in the buffer beforehand, the comparison holds only if the call writes the
    // terminator itself.
    std::memset(name, 'x', sizeof name);
    ASSERT_TRUE(model.GetModelName(name, sizeof name));
    EXPECT_STREQ(name, c.name);
}

INSTANTIATE_TEST_SUITE_P(Table, Type11Names,
                         testing::Values(NameCase{ApplicationContext::kDefaultProductLine, 1, 0, "QE-WO"},
                                         NameCase{ApplicationContext::kDefaultProductLine, 2, 2, "QE-WO"},
                                         NameCase{ApplicationContext::kDefaultProductLine, 2, 1, "QE-WO-DAD"},
                                         NameCase{ApplicationContext::kDefaultProductLine, 0, 0, "?\?-WO"},
                                         NameCase{ApplicationContext::kDefaultProductLine, 3, 3, "?\?-WO-DAD"},
                                         NameCase{13, 1, 0, "JUU-WO-WO"}, NameCase{12, 3, 0, "PU-WO-WO"},
                                         NameCase{12, 1, 255, "PU-WO-WO-DAD"}));

// The full name would be "QE-WO-DAD", nine characters. Six bytes take five of them and the
// terminator, which leaves "QE-WO", and the cut still counts as success. A null buffer is refused
// with a code.
TEST(Type11Model, ANameNeedsABufferAndIsCutToIt) {
    ScopedConnection connection;
    Type11Model model(connection.get(), 2, 0, 0);
    model.SetModelWord(1);
    model.SetMemoryOption(1);
    EXPECT_FALSE(model.GetModelName(nullptr, 0));
    EXPECT_EQ(connection->errorCode, kErrorObjectMissing);
    char small[6];
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(model.GetModelName(small, sizeof small));
    EXPECT_STREQ(small, "QE-WO");
}

// Sensor codes: 0-3 stay, 4 is 6, 5 is 8, 6-11 are 9-14, anything else has its low 16 bits all ones; the bits
// above 15 are kept.
TEST(Type11Model, MapsSensorCodes) {
    ScopedConnection connection;
    Type11Model model(connection.get(), 2, 0, 0);
    // Pairs of code and expected result. In 0x10005 the low half 5 becomes 8 and the upper half
    // stays, giving 0x10008; in 0xABCD000C the low half is 12, one past the last mapped code, so
    // it becomes 0xFFFF.
    const uint32_t cases[][2] = {{0, 0},
                                 {3, 3},
                                 {4, 6},
                                 {5, 8},
                                 {6, 9},
                                 {11, 14},
                                 {12, 0xFFFF},
                                 {0xFFFF, 0xFFFF},
                                 {0x10005, 0x10008},
                                 {0xABCD000C, 0xABCDFFFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(model.MapChannelCode(c[0]), c[1]) << std::hex << c[0];
    }
}

// Init keeps the wanted group and starts the walk afresh at the data area's start.
TEST(Type11Model, InitStartsTheWalkAtTheDataArea) {
    for (const uint16_t major : {1, 2}) {
        SCOPED_TRACE(major);
        ScopedConnection connection;
        Type11Model model(connection.get(), major, 0, 0);
        // Header pending and collecting describe a walk under way and must be gone after Init.
        // Identity taken describes the configuration already read and must survive, or a model
        // word of 0 would be accepted again.
        model.SetFlags(Type5SeriesModel::kFlagHeaderPending | Type5SeriesModel::kFlagCollecting |
                       Type5SeriesModel::kFlagIdentityTaken);
        ASSERT_TRUE(model.Init(7));
        EXPECT_EQ(model.WantedGroup(), 7u);
        EXPECT_EQ(model.GroupsPassed(), 0u);
        EXPECT_EQ(model.GroupLength(), 0u);
        EXPECT_EQ(model.SkipOffset(), Type5SeriesModel::kNone);
        EXPECT_EQ(model.TailLength(), 32u);
        // The same start that capability 42 gives: 0 for hardware 2.0, 8736 for 1.0.
        EXPECT_EQ(model.HeaderAddress(), major == 2 ? 0u : 8736u);
        EXPECT_EQ(model.Flags(), Type5SeriesModel::kFlagIdentityTaken);
    }
}

} // namespace
} // namespace kx
