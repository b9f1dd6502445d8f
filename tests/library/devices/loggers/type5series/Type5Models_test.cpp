// The two products of the series, type 5 and type 9: what their hardware version decides (capabilities, the
// places of items 4, 24 and 42), which firmware they accept, their model names and the channel-code table.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "platform/ByteOrder.h"
#include "tests/support/ScopedConnection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace kx {
namespace {

using test::ScopedConnection;

// Any type other than 5 gives a Type9Model, so a mistyped type in a table row would not be noticed
// here. The model reports into the connection it is given and the caller owns the model. The tests
// declare their ScopedConnection first, so that the model, destroyed in reverse order, goes before
// it.
std::unique_ptr<Type5ProductModel> MakeModel(ConnectionRecord* connection, uint32_t type, uint16_t major,
                                             uint16_t minor, uint16_t id = 0, uint16_t dataMajor = 0,
                                             uint16_t dataMinor = 0) {
    if (type == 5) {
        return std::make_unique<Type5Model>(connection, major, minor, id, dataMajor, dataMinor);
    }
    return std::make_unique<Type9Model>(connection, major, minor, id, dataMajor, dataMinor);
}

// Capabilities by type and hardware version.
struct CapabilityCase {
    uint32_t type;
    uint16_t major, minor, id;
    // Expected answers of QueryCapability for the capability with that number; these five are
    // asked without an output pointer.
    bool c32, c44, c45, c46, c50;
    // The value capability 42 writes, while channelDescriptors is the one capability 54 writes.
    // Both queries must also return true on every version in the table.
    uint32_t logStart;
    uint32_t channelDescriptors;
};

class ProductCapabilities : public testing::TestWithParam<CapabilityCase> {};

TEST_P(ProductCapabilities, FollowTheHardwareVersion) {
    const CapabilityCase& c = GetParam();
    ScopedConnection connection;
    auto model = MakeModel(connection.get(), c.type, c.major, c.minor, c.id);
    EXPECT_EQ(model->QueryCapability(32, nullptr), c.c32);
    EXPECT_EQ(model->QueryCapability(44, nullptr), c.c44);
    EXPECT_EQ(model->QueryCapability(45, nullptr), c.c45);
    EXPECT_EQ(model->QueryCapability(46, nullptr), c.c46);
    EXPECT_EQ(model->QueryCapability(50, nullptr), c.c50);
    // The start value must differ from every expected one. Newer versions have their log start at
    // 0, so a variable that began at 0 would hide a query that returned true without writing.
    uint32_t start = 0xDEADBEEF;
    ASSERT_TRUE(model->QueryCapability(42, &start));
    EXPECT_EQ(start, c.logStart);
    // Zero is enough as a start value here, because the table expects 12 or 1 and a missing write
    // would show.
    uint32_t descriptors = 0;
    ASSERT_TRUE(model->QueryCapability(54, &descriptors));
    EXPECT_EQ(descriptors, c.channelDescriptors);
    // The series' own answers stay.
    uint32_t configLength = 0;
    ASSERT_TRUE(model->QueryCapability(43, &configLength));
    EXPECT_EQ(configLength, Type5SeriesModel::kConfigLength);
}

INSTANTIATE_TEST_SUITE_P(Table, ProductCapabilities,
                         testing::Values(
                             //                type v  m  id  32     44     45     46     50     log start  54
                             CapabilityCase{5, 1, 0, 0, true, false, false, false, false, 8736, 12},
                             CapabilityCase{5, 2, 0, 0, true, false, false, false, false, 8736, 12},
                             // 2.1: the longer settings, but capability 46 only on a model with an id of its own.
                             CapabilityCase{5, 2, 1, 0, true, false, true, false, false, 8736, 12},
                             CapabilityCase{5, 2, 1, 3, true, false, true, true, false, 8736, 12},
                             CapabilityCase{5, 2, 2, 0, true, true, true, true, true, 0, 12},
                             CapabilityCase{5, 3, 0, 0, true, true, true, true, true, 0, 12},
                             CapabilityCase{9, 1, 0, 0, false, false, false, false, false, 8736, 1},
                             CapabilityCase{9, 1, 1, 0, false, false, true, true, false, 8736, 1},
                             CapabilityCase{9, 1, 2, 0, false, true, true, true, true, 0, 1},
                             CapabilityCase{9, 2, 0, 0, false, true, true, true, true, 0, 1}));

// Items 4, 24 and 42 by type and hardware version; the rest of the item table is the series'.
struct ItemCase {
    uint32_t type;
    uint16_t major, minor;
    // Both the expected return value of GetItem for item 24 and the choice of which checks run;
    // optionByteAddress is compared only when this is true.
    bool hasOptionByte;
    uint32_t optionByteAddress;
    // Without a second block the address is 0xFFFFFFFF and the length 0.
    uint32_t secondAddress, secondLength;
};

class ProductItems : public testing::TestWithParam<ItemCase> {};

TEST_P(ProductItems, PlaceTheSecondBlockByVersion) {
    const ItemCase& c = GetParam();
    ScopedConnection connection;
    auto model = MakeModel(connection.get(), c.type, c.major, c.minor);
    InfoItem item;
    // Item 4 is the fixed point of the table: 528 bytes from address 0 on every version. The
    // second block starts at 528, directly behind it.
    ASSERT_TRUE(model->GetItem(item, 4, 0));
    EXPECT_EQ(item.areaKind, Type5SeriesModel::kAreaConfig);
    EXPECT_EQ(item.address, 0u);
    EXPECT_EQ(item.length, 528u);

    item = InfoItem{};
    item.areaKind = 77; // a descriptor is cleared even when the item has none
    EXPECT_EQ(model->GetItem(item, 24, 0), c.hasOptionByte);
    if (c.hasOptionByte) {
        EXPECT_EQ(item.areaKind, Type5SeriesModel::kAreaSecondConfig);
        EXPECT_EQ(item.address, c.optionByteAddress);
        EXPECT_EQ(item.length, 1u);
    } else {
        EXPECT_EQ(item.areaKind, 0u);
        EXPECT_EQ(item.length, 0u);
    }

    // Unlike item 24, item 42 is found on every version. A version without the second block
    // answers true with the length 0, so a caller has to look at the length and not only at the
    // return value.
    ASSERT_TRUE(model->GetItem(item, 42, 0));
    EXPECT_EQ(item.areaKind, Type5SeriesModel::kAreaSecondConfig);
    EXPECT_EQ(item.address, c.secondAddress);
    EXPECT_EQ(item.length, c.secondLength);
}

// The option byte lies inside the second block: 530 is 528 + 2 and 794 is 528 + 266. The long
// block of 1520 bytes ends at 528 + 1520 = 2048, the short one of 1256 at 1784. Type 5 has the
// long block from 3.0, type 9 from 2.0, so the same hardware version can mean different layouts on
// the two products.
INSTANTIATE_TEST_SUITE_P(Table, ProductItems,
                         testing::Values(
                             //       type v  m  item 24       item 42
                             ItemCase{5, 1, 0, false, 0, 0xFFFFFFFF, 0}, ItemCase{5, 1, 2, true, 794, 528, 1256},
                             ItemCase{5, 2, 0, false, 0, 0xFFFFFFFF, 0}, // no second block on 2.0
                             ItemCase{5, 2, 1, false, 0, 0xFFFFFFFF, 0}, ItemCase{5, 2, 2, true, 530, 528, 1256},
                             ItemCase{5, 3, 0, true, 530, 528, 1520}, ItemCase{9, 1, 0, false, 0, 0xFFFFFFFF, 0},
                             ItemCase{9, 1, 2, true, 794, 528, 1256},
                             ItemCase{9, 2, 0, true, 530, 528, 1520}, // the long block already on 2.0
                             ItemCase{9, 3, 1, true, 530, 528, 1520}));

// The version check: the model word the configuration gave, and the data version.
struct VersionCase {
    uint32_t type;
    uint16_t modelWord;
    // Tells whether the model word counts as read from the configuration; the test turns it into
    // kFlagIdentityTaken.
    bool identityTaken;
    uint16_t dataMajor, dataMinor;
    uint32_t code; // 0: accepted
    // The text expected beside the error code: the refused data version as "major.minor", and
    // empty for a refused model word or for success.
    const char* context;
};

class ProductVersions : public testing::TestWithParam<VersionCase> {};

TEST_P(ProductVersions, AcceptTheirModelWordsAndDataVersions) {
    const VersionCase& c = GetParam();
    ScopedConnection connection;
    // The hardware version stays at 3.0 in all rows, so only the model word, the identity flag and
    // the data version can change the outcome.
    auto model = MakeModel(connection.get(), c.type, 3, 0, 0, c.dataMajor, c.dataMinor);
    model->SetModelWord(c.modelWord);
    model->SetFlags(c.identityTaken ? Type5SeriesModel::kFlagIdentityTaken : 0);
    ReportError(connection.get(), kErrorGeneral); // left from before: cleared on success
    // No version record is passed, so the data version given to the constructor is the one
    // checked: the row with 0 and 2 is refused as "0.2".
    EXPECT_EQ(model->FormatFirmwareVersion(nullptr), c.code == 0);
    EXPECT_EQ(connection->errorCode, c.code);
    EXPECT_STREQ(connection->errorContext, c.context);
}

// The accepted rows have data version 0.0 or 0.1; 0.2, 1.0 and 3.7 are refused. Model word 4
// passes on type 5 and 5 does not, while type 9 takes 2 and refuses 3. In the last row word 0 with
// the flag clear passes the word check, so the data version is what gets reported.
INSTANTIATE_TEST_SUITE_P(Table, ProductVersions,
                         testing::Values(VersionCase{5, 0, false, 0, 0, 0, ""}, VersionCase{5, 4, true, 0, 1, 0, ""},
                                         VersionCase{5, 5, true, 0, 0, kErrorDeviceTypeNotSupported, ""},
                                         // Word 0 is only the word before the configuration was read.
                                         VersionCase{5, 0, true, 0, 0, kErrorDeviceTypeNotSupported, ""},
                                         VersionCase{5, 2, true, 0, 2, kErrorInitialisedVersion, "0.2"},
                                         VersionCase{5, 2, true, 1, 0, kErrorInitialisedVersion, "1.0"},
                                         VersionCase{9, 2, true, 0, 1, 0, ""},
                                         VersionCase{9, 3, true, 0, 0, kErrorDeviceTypeNotSupported, ""},
                                         VersionCase{9, 0, false, 3, 7, kErrorInitialisedVersion, "3.7"}));

// A version record names the data version in its second part's words.
TEST(ProductVersionRecord, IsCheckedForItsDataVersion) {
    ScopedConnection connection;
    Type5Model model(connection.get(), 3, 0, 0);
    model.SetModelWord(1);
    // The record carries its own size in the first four bytes. The words at 13 and 15 are the
    // major and minor data version; they lie at odd offsets, which is why they are stored through
    // the byte-order helpers and not through a uint16_t pointer.
    uint8_t record[22] = {};
    platform::StoreLE32(record, sizeof record);
    platform::StoreLE32(record + 4, 5);
    platform::StoreLE16(record + 13, 0);
    platform::StoreLE16(record + 15, 1);
    EXPECT_TRUE(model.FormatFirmwareVersion(record));
    // Only the minor word changes, and the error then names "0.4". The constructor was given no
    // data version, so the 4 can only come from the record.
    platform::StoreLE16(record + 15, 4);
    EXPECT_FALSE(model.FormatFirmwareVersion(record));
    EXPECT_EQ(connection->errorCode, kErrorInitialisedVersion);
    EXPECT_STREQ(connection->errorContext, "0.4");
    // A size of 17 would still cover the word at 15, which ends at 17, yet the record is refused
    // as a bad argument. The stated size is therefore checked before the version words count.
    platform::StoreLE32(record, 17);
    EXPECT_FALSE(model.FormatFirmwareVersion(record));
    EXPECT_EQ(connection->errorCode, kErrorBadArgument);
}

// Model names by product line, model word and memory option.
struct NameCase {
    uint32_t type;
    uint32_t productLine;
    uint16_t modelWord;
    // In the rows the ending "-DAD" follows bit 0 of this value: 1, 3 and 255 have it, 0 and 2 do
    // not.
    uint8_t memoryOption;
    const char* name;
};

class ProductNames : public testing::TestWithParam<NameCase> {
protected:
    // The product line lives in the shared application context and would carry over into later
    // tests. TearDown also runs after a failed ASSERT, which a reset at the end of the test body
    // would not.
    void TearDown() override { GetApplicationContext().SetProductLine(ApplicationContext::kDefaultProductLine); }
};

TEST_P(ProductNames, FollowProductLineAndModelWord) {
    const NameCase& c = GetParam();
    ScopedConnection connection;
    GetApplicationContext().SetProductLine(c.productLine);
    auto model = MakeModel(connection.get(), c.type, 3, 0);
    model->SetModelWord(c.modelWord);
    model->SetMemoryOption(c.memoryOption);
    char name[64];
    // The buffer is filled with a letter so that the name matches only if GetModelName writes the
    // terminator too.
    std::memset(name, 'x', sizeof name);
    ASSERT_TRUE(model->GetModelName(name, 1));
    EXPECT_STREQ(name, c.name);
}

// The backslash in "?\?-WO" keeps the two question marks and the hyphen from forming a trigraph;
// the expected text is two question marks and "-WO". Type 9 gives it for words 0 and 3, whereas
// type 5 names word 0 like word 1.
INSTANTIATE_TEST_SUITE_P(Table, ProductNames,
                         testing::Values(NameCase{5, 9, 0, 0, "KF-WO"}, NameCase{5, 9, 1, 2, "KF-WO"},
                                         NameCase{5, 9, 2, 0, "VN-WO"}, NameCase{5, 9, 3, 0, "AB-WO"},
                                         NameCase{5, 9, 4, 1, "GAWO-DAD"}, NameCase{5, 9, 4, 2, "GAWO"},
                                         NameCase{5, 13, 4, 0, "JUF-WO"}, NameCase{5, 12, 2, 3, "PF-WO-DAD"},
                                         NameCase{9, 9, 1, 0, "HA-WO"}, NameCase{9, 9, 2, 255, "HA-WO-DAD"},
                                         NameCase{9, 9, 3, 0, "?\?-WO"}, NameCase{9, 9, 0, 0, "?\?-WO"},
                                         NameCase{9, 13, 1, 0, "JUY-WO"}, NameCase{9, 12, 1, 1, "PY-WO-DAD"}));

// A plain TEST does not use the fixture of the same name, so its TearDown does not run. That is
// fine as long as no product line is set here.
TEST(ProductNames, NeedAFlagAndABuffer) {
    ScopedConnection connection;
    Type9Model model(connection.get(), 2, 0, 0);
    char name[16] = "unchanged";
    EXPECT_FALSE(model.GetModelName(name, 0));
    EXPECT_EQ(connection->errorCode, kErrorObjectMissing);
    EXPECT_STREQ(name, "unchanged");
    // Clears the first refusal's code. Both refusals report the same one, so without this the
    // second check would pass on the old value.
    ReportError(connection.get(), kErrorNone);
    EXPECT_FALSE(model.GetModelName(nullptr, 1));
    EXPECT_EQ(connection->errorCode, kErrorObjectMissing);
}

// Channel codes as the channel factory knows them; only the low 16 bits are mapped.
TEST(ProductChannelCodes, MapToTheFactoryCodes) {
    ScopedConnection connection;
    Type5Model five(connection.get());
    Type9Model nine(connection.get());
    // The high 16 bits pass through unchanged: 0x30005 keeps its 3 and maps 5 to 8, giving
    // 0x30008. Code 12 has no mapping and becomes 0xFFFF in the low half only, so 0x1000C gives
    // 0x1FFFF.
    const std::pair<uint32_t, uint32_t> table[] = {{0, 0},
                                                   {1, 1},
                                                   {3, 3},
                                                   {4, 6},
                                                   {5, 8},
                                                   {6, 9},
                                                   {10, 13},
                                                   {11, 14},
                                                   {12, 0xFFFF},
                                                   {0xFFFF, 0xFFFF},
                                                   {0x30005, 0x30008},
                                                   {0x1000C, 0x1FFFF},
                                                   {0xABCD0004, 0xABCD0006},
                                                   {0x20000, 0x20000}};
    for (const auto& [code, mapped] : table) {
        EXPECT_EQ(five.MapChannelCode(code), mapped) << std::hex << code;
        EXPECT_EQ(nine.MapChannelCode(code), mapped) << std::hex << code;
    }
}

// Init starts a fresh walk at the log start.
TEST(ProductInit, StartsTheWalkAtTheLogStart) {
    ScopedConnection connection;
    Type5Model old(connection.get(), 2, 0, 0);
    ASSERT_TRUE(old.Init(3));
    // Type 5 at 2.0 is below 2.2, so its log still starts at the old place, while type 9 at 2.0
    // further down starts at 0.
    EXPECT_EQ(old.HeaderAddress(), Type5SeriesModel::kLogStartOld);
    EXPECT_EQ(old.WantedGroup(), 3u);
    EXPECT_EQ(old.GroupsPassed(), 0u);
    EXPECT_EQ(old.SkipOffset(), Type5SeriesModel::kNone);
    EXPECT_EQ(old.GroupLength(), 0u);
    Type9Model newer(connection.get(), 2, 0, 0);
    // Both flags are set so that Init shows which one it drops: a header pending from an earlier
    // walk goes, but the identity already taken from the configuration stays.
    newer.SetFlags(Type5SeriesModel::kFlagHeaderPending | Type5SeriesModel::kFlagIdentityTaken);
    ASSERT_TRUE(newer.Init(1));
    EXPECT_EQ(newer.HeaderAddress(), 0u);
    EXPECT_EQ(newer.Flags(), Type5SeriesModel::kFlagIdentityTaken);
}

} // namespace
} // namespace kx
