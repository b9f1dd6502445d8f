/*
 * Runs the thermometer's model in process against a connection record and hand-made reply blocks,
 * with no line or instrument behind it. Most tests follow one pattern: set the version or feed a
 * block, call the model, then compare the returned bool with the error code and context that the
 * call left on the record. The record is therefore the state shared between test and model, and
 * its error code is often reset before a call so that an earlier result cannot pass for a new one.
 * Capabilities and version checks are driven by tables, so a new case there is usually just a new
 * row.
 */
#include "devices/thermometer/Type7Model.h"

#include "core/base/ErrorCodes.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace kx {
namespace {

using testing::Bytes;
using testing::CommandReply;
using testing::Identity;
using testing::MemoryReply;
using testing::ScopedConnection;

// How many bytes of the out buffer an answer fills: two, four or eight. For Flag only the answer
// itself is checked, not the bytes written.
enum class Width { U16, U32, Real, Flag };

// One capability id at four firmware versions; nullopt: not supported there.
struct CapabilityCase {
    // Expected values are held as double whatever the width. Each 16-bit or 32-bit integer fits a
    // double exactly, so the tests can compare with plain equality.
    uint32_t id;
    Width width;
    std::optional<double> at100; // firmware 1.00
    std::optional<double> at119; // 1.19, the last of generation 1
    std::optional<double> at120; // 1.20, the first of generation 2
    std::optional<double> at200; // 2.00
};

// The number is never compared. It only makes the optional non-empty, which means that the query
// has to succeed.
constexpr double kYes = 1.0; // a flag that is answered

// The generation shows in three rows: 48 goes from 12 to 16, 70 from 22500 to 25000 and 74 from 9
// to 10, each between 1.19 and 1.20. Id 45 is refused at all four versions, and 46 at 1.00 only.
const CapabilityCase kCapabilities[] = {
    {42, Width::Real, 60.0, 60.0, 60.0, 60.0},
    {43, Width::Real, 1.0, 1.0, 1.0, 1.0},
    {44, Width::U16, 2000, 2000, 2000, 2000},
    {45, Width::Flag, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {46, Width::Flag, std::nullopt, kYes, kYes, kYes},
    {47, Width::U16, 7, 7, 7, 7},
    {48, Width::U16, 12, 12, 16, 16},
    {49, Width::Real, 15300.0, 15300.0, 15300.0, 15300.0},
    {50, Width::Real, 255.0, 255.0, 255.0, 255.0},
    {51, Width::Real, 255.0, 255.0, 255.0, 255.0},
    {52, Width::U16, 64, 64, 64, 64},
    {53, Width::U16, 15, 15, 15, 15},
    {54, Width::U16, 65535, 65535, 65535, 65535},
    {55, Width::U16, 200, 200, 200, 200},
    {56, Width::U16, 16, 16, 16, 16},
    {57, Width::U16, 4, 4, 4, 4},
    {58, Width::U16, 15, 15, 15, 15},
    {59, Width::U16, 255, 255, 255, 255},
    {60, Width::U16, 200, 200, 200, 200},
    {61, Width::U16, 255, 255, 255, 255},
    {62, Width::Real, 300.0, 300.0, 300.0, 300.0},
    {63, Width::U16, 20, 20, 20, 20},
    {64, Width::U16, 20, 20, 20, 20},
    {65, Width::U16, 20, 20, 20, 20},
    {66, Width::U16, 15, 15, 15, 15},
    {67, Width::U16, 255, 255, 255, 255},
    {68, Width::U16, 200, 200, 200, 200},
    {69, Width::Real, 0.0, 0.0, 0.0, 0.0},
    {70, Width::U32, 22500, 22500, 25000, 25000},
    {71, Width::Real, -40.0, -40.0, -40.0, -40.0},
    {72, Width::U32, 14, 14, 14, 14},
    {73, Width::U32, 10, 10, 10, 10},
    {74, Width::U16, 9, 9, 10, 10},
    {75, Width::U16, 24, 24, 24, 24},
    // The base's answers stay: the firmware words, and id 9.
    {3, Width::U16, 1, 1, 1, 2},
    {4, Width::U16, 0, 19, 20, 0},
    {9, Width::U16, 8, 8, 8, 8},
};

// One model is taken through all the versions in turn, so its answers have to follow the version
// set last.
TEST(Type7Capabilities, AnswerTheirTableInTheirWidthForEachGeneration) {
    ScopedConnection record;
    Type7Model model(record.get());
    EXPECT_EQ(model.GetFamilyCode(), 7u);
    // The type code holds the family code 7 in its low 16 bits, with bit 16 set above it.
    EXPECT_EQ(model.GetTypeCode(), 0x10007u);
    const struct {
        uint16_t major, minor;
        // A pointer to member picks the table column that belongs to this version, so one loop
        // serves all four columns.
        std::optional<double> CapabilityCase::*value;
    } versions[] = {{1, 0, &CapabilityCase::at100},
                    {1, 19, &CapabilityCase::at119},
                    {1, 20, &CapabilityCase::at120},
                    {2, 0, &CapabilityCase::at200}};
    for (const auto& version : versions) {
        model.SetVersion(version.major, version.minor);
        for (const CapabilityCase& c : kCapabilities) {
            SCOPED_TRACE("firmware " + std::to_string(version.major) + "." + std::to_string(version.minor) +
                         ", capability " + std::to_string(c.id));
            const std::optional<double> expected = c.*version.value;
            uint8_t out[8];
            // The filler shows how far an answer writes: after a 16-bit answer, byte 2 must still
            // read 0xEE, and after a 32-bit one, byte 4.
            std::memset(out, 0xEE, sizeof out);
            record->errorCode = 0;
            const bool answered = model.QueryCapability(c.id, out);
            // This has to be an ASSERT: the code below dereferences the expected value, which is
            // only valid if both sides agree that there is one.
            ASSERT_EQ(answered, expected.has_value());
            if (!expected) {
                EXPECT_EQ(record->errorCode, kErrorNotSupported);
                continue;
            }
            EXPECT_EQ(record->errorCode, 0u);
            switch (c.width) {
            case Width::U16: {
                uint16_t value;
                // Copied out with memcpy because a byte array carries no alignment guarantee for
                // wider types.
                std::memcpy(&value, out, sizeof value);
                EXPECT_EQ(value, *expected);
                EXPECT_EQ(out[2], 0xEE) << "two bytes only";
                break;
            }
            case Width::U32: {
                uint32_t value;
                std::memcpy(&value, out, sizeof value);
                EXPECT_EQ(value, *expected);
                EXPECT_EQ(out[4], 0xEE) << "four bytes only";
                break;
            }
            // A double fills all eight bytes of the buffer, so no filler byte is left to check.
            case Width::Real: {
                double value;
                std::memcpy(&value, out, sizeof value);
                EXPECT_EQ(value, *expected);
                break;
            }
            case Width::Flag:
                break;
            }
        }
    }
    EXPECT_TRUE(model.QueryCapability(44, nullptr)) << "no out: answered without a write";
    // Database orientation and ordering: only firmware 0.0 and 1.0 lack them.
    model.SetVersion(0, 0);
    EXPECT_FALSE(model.QueryCapability(46, nullptr));
    model.SetVersion(1, 1);
    EXPECT_TRUE(model.QueryCapability(46, nullptr));
}

// Id 44 can be queried at every version tested above, yet setting it is refused: being readable
// does not make a capability writable.
TEST(Type7Capabilities, NoValueIsStoredById) {
    ScopedConnection record;
    Type7Model model(record.get());
    const uint16_t value = 5;
    EXPECT_FALSE(model.SetCapability(44, &value));
    EXPECT_EQ(record->errorCode, kErrorNotSupported);
}

// The identity reply and, where given, the first byte of the database area, as the instrument sends them,
// and what the version check makes of them.
struct VersionCase {
    const char* name;
    Identity identity;
    // If empty, only TakeIdentity runs. If set, a database header starting with this byte goes to
    // CompleteIdentity, whose answer then replaces the first one.
    std::optional<uint8_t> databaseVersion; // first byte of area 1
    // Stored in accessWords[0]. The value 0x4 sets bit 2, which lets firmware 2.0 pass.
    uint32_t accessWord;                    // the connection's access word
    bool accepted;
    // Not always 0 for an accepted case: a database set up as 1.0 is accepted and still leaves a
    // warning code here.
    uint32_t code;
    const char* context;
};

// Versions are given in BCD, so 0x19 stands for 19. Mind the order of the variants: variantA comes
// first here but lands in payload byte 7, after variantB in byte 6.
Identity Firmware(uint8_t major, uint8_t minor, uint8_t variantA = 0, uint8_t variantB = 0, uint8_t protocol = 0) {
    Identity identity;
    identity.major = major;
    identity.minor = minor;
    identity.variantA = variantA;
    identity.variantB = variantB;
    identity.protocol = protocol;
    return identity;
}

// Contexts print the minor number without a leading zero, so 0x02 gives "1.2". The database byte
// holds both numbers, one per nibble: 0x10 reads as "1.0". In 0x1A the low nibble is 10, which is
// no decimal digit. The row with both a wrong variant and a wrong version fixes which error wins.
const VersionCase kVersions[] = {
    {"1.00 is accepted", Firmware(0x01, 0x00), std::nullopt, 0, true, 0, ""},
    {"1.01 is accepted", Firmware(0x01, 0x01), std::nullopt, 0, true, 0, ""},
    {"1.20 is accepted", Firmware(0x01, 0x20), std::nullopt, 0, true, 0, ""},
    {"variant (1, 1) is accepted", Firmware(0x01, 0x20, 1, 1), std::nullopt, 0, true, 0, ""},
    {"variant (2, 2) is accepted", Firmware(0x01, 0x01, 2, 2), std::nullopt, 0, true, 0, ""},
    {"1.19 is refused", Firmware(0x01, 0x19), std::nullopt, 0, false, kErrorHardwareVersion, "1.19"},
    {"1.02 is refused", Firmware(0x01, 0x02), std::nullopt, 0, false, kErrorHardwareVersion, "1.2"},
    {"2.0 is refused", Firmware(0x02, 0x00), std::nullopt, 0, false, kErrorHardwareVersion, "2.0"},
    {"2.0 passes with access bit 2", Firmware(0x02, 0x00), std::nullopt, 0x4, true, 0, ""},
    {"variant (1, 0) is another device type", Firmware(0x01, 0x20, 1, 0), std::nullopt, 0, false,
     kErrorDeviceTypeNotSupported, ""},
    {"variant (3, 3) is another device type", Firmware(0x01, 0x20, 3, 3), std::nullopt, 0, false,
     kErrorDeviceTypeNotSupported, ""},
    {"the variant is tested before the version", Firmware(0x02, 0x00, 1, 0), std::nullopt, 0, false,
     kErrorDeviceTypeNotSupported, ""},
    {"a protocol word is refused with it as context", Firmware(0x01, 0x20, 0, 0, 5), std::nullopt, 0, false,
     kErrorHardwareVersionUnsupported, "5"},
    {"a database set up as 1.0 is a warning", Firmware(0x01, 0x20), 0x10, 0, true, kErrorInitialisedVersion, "1.0"},
    {"a database set up as 0.0 is none", Firmware(0x01, 0x20), 0x00, 0, true, 0, ""},
    {"firmware bytes that are no BCD number", Firmware(0x01, 0x1A), std::nullopt, 0, false, kErrorMemoryCorrupt, ""},
};

// Each case gets a fresh record and model, so an access word or version from one row cannot
// influence the next.
TEST(Type7VersionCheck, TakesTheIdentityAndTheDatabaseVersion) {
    for (const VersionCase& c : kVersions) {
        SCOPED_TRACE(c.name);
        ScopedConnection record;
        record->accessWords[0] = c.accessWord;
        Type7Model model(record.get());
        // Accepted rows expect code 0, so the check itself has to clear this old value rather than
        // leave it standing.
        record->errorCode = 0x2000FFFF; // an error left from before
        ByteBuffer reply = c.identity.Reply();
        bool answer = model.TakeIdentity(reply);
        if (c.databaseVersion) {
            // CompleteIdentity builds on an identity already taken, so the case stops here if the
            // first step was refused.
            ASSERT_TRUE(answer);
            ByteBuffer header = MemoryReply(1, 0, {*c.databaseVersion, 0, 11, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0});
            answer = model.CompleteIdentity(header);
        }
        EXPECT_EQ(answer, c.accepted);
        EXPECT_EQ(record->errorCode, c.code);
        EXPECT_STREQ(record->errorContext, c.context);
    }
}

TEST(Type7VersionCheck, TheIdentityReplyGivesTheModelItsWords) {
    ScopedConnection record;
    Type7Model model(record.get());
    Identity identity = Firmware(0x01, 0x20, 2, 2);
    // Larger than 16 bits on purpose: reading only the low half would give 0x2345. The model id
    // 0x0107 likewise needs both of its bytes.
    identity.capacity = 0x00012345;
    identity.modelId = 0x0107;
    ByteBuffer reply = identity.Reply();
    ASSERT_TRUE(model.TakeIdentity(reply));
    EXPECT_EQ(model.VersionMajor(), 1);
    // The BCD byte 0x20 is kept as the plain number 20, not as 32.
    EXPECT_EQ(model.VersionMinor(), 20);
    EXPECT_EQ(model.GetModelId(), 0x0107);
    // The variant pair from the identity is stored as the version of the model's part, and the
    // name below is derived from it.
    EXPECT_EQ(model.Part().VersionMajor(), 2);
    EXPECT_EQ(model.Part().VersionMinor(), 2);
    EXPECT_EQ(model.Part().GetModelId(), 0);
    EXPECT_EQ(model.MemoryCapacity(), 0x00012345u);
    EXPECT_TRUE(model.IsGeneration2());
    char name[kType7ModelNameCapacity];
    ASSERT_TRUE(model.GetModelName(name, 1));
    EXPECT_STREQ(name, "ROQ-01");
}

TEST(Type7VersionCheck, WrongBlocksAndRecordsAreRefused) {
    ScopedConnection record;
    Type7Model model(record.get());
    // The last block has 61 payload bytes, which with the 3 header bytes make 64 in all. It must
    // still be refused, because the 64 bytes are required of the payload alone.
    const struct {
        const char* name;
        ByteBuffer block;
    } identities[] = {
        {"an empty block", ByteBuffer()},
        {"another reply", CommandReply(0xA3, Bytes(64, 0))},
        {"an identity reply of 64 data bytes", CommandReply(0xA1, Bytes(61, 0))},
    };
    for (const auto& c : identities) {
        SCOPED_TRACE(c.name);
        ByteBuffer block = c.block;
        record->errorCode = 0;
        EXPECT_FALSE(model.TakeIdentity(block));
        EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    }
    // Each block is wrong in one respect: the first is of the database area but at address 13, the
    // second at address 0 but of the readings area, the third right in both but without the
    // version byte.
    ByteBuffer notAtStart = MemoryReply(1, 13, {0x10});
    ByteBuffer readings = MemoryReply(2, 0, {0x10});
    ByteBuffer noData = MemoryReply(1, 0, {});
    for (ByteBuffer* block : {&notAtStart, &readings, &noData}) {
        record->errorCode = 0;
        EXPECT_FALSE(model.TakeDatabaseVersion(*block));
        EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    }

    // A version record: its words are checked in place of the model's; a short one is a bad argument.
    uint8_t versionRecord[22] = {22, 0, 0, 0, 7, 0, 0, 0, 1, 0, 19, 0};
    // The record starts with its size, 22, and has the major number at byte 8 and the minor at
    // byte 10, in plain binary. No identity was accepted by this model, so the "1.19" in the
    // context can only come from the record.
    record->errorCode = 0;
    EXPECT_FALSE(model.FormatFirmwareVersion(versionRecord));
    EXPECT_EQ(record->errorCode, kErrorHardwareVersion);
    EXPECT_STREQ(record->errorContext, "1.19");
    versionRecord[10] = 20;
    EXPECT_TRUE(model.FormatFirmwareVersion(versionRecord));
    // The version is still the accepted 1.20, so the refusal that follows is due to the size field
    // alone.
    versionRecord[0] = 17;
    EXPECT_FALSE(model.FormatFirmwareVersion(versionRecord));
    EXPECT_EQ(record->errorCode, kErrorBadArgument);
}

TEST(Type7ModelName, ComesFromTheVariant) {
    ScopedConnection record;
    Type7Model model(record.get());
    const char* names[] = {"KX-01", "HY-01", "ROQ-01", ""};
    for (uint16_t variant = 0; variant < 4; ++variant) {
        // Setting the part's version directly stands in for an identity reply with the same
        // variant pair.
        model.Part().SetVersion(variant, variant);
        // The old text proves that the buffer is written even for variant 3, where the call
        // succeeds with an empty name.
        char name[kType7ModelNameCapacity] = "junk";
        ASSERT_TRUE(model.GetModelName(name, 1));
        EXPECT_STREQ(name, names[variant]);
    }
    char name[kType7ModelNameCapacity] = "junk";
    record->errorCode = 0;
    // With 0 as the second argument the call fails and must leave the caller's buffer as it was.
    EXPECT_FALSE(model.GetModelName(name, 0));
    EXPECT_EQ(record->errorCode, kErrorObjectMissing);
    EXPECT_STREQ(name, "junk");
}

} // namespace
} // namespace kx
