// The thermometer model's reading of the extended-information groups out of a memory image: the areas and
// the settings reply taken from the image, the device's user table filled, and what a damaged image leaves.
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/models/DeviceMemory.h"
#include "core/settings/OptionsSettings.h"
#include "devices/thermometer/Type7Device.h"
#include "devices/thermometer/Type7Model.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kx::testing {
namespace {

// Leaves out the terminating zero: "Oven" becomes four bytes.
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// The smallest scenario that puts something in both areas: one entry with one sub-entry for the
// database, one user with a name, PIN and password. The tests' counts of 1 rest on this.
tools::ThermometerScenario Scenario() {
    tools::ThermometerScenario scenario;
    tools::ThermometerSubEntry oven;
    oven.name = Text("Oven");
    oven.upper = 1650;
    oven.lower = 1400;
    scenario.entries.push_back({Text("Chicken"), {oven}});
    tools::ThermometerUser anna;
    anna.name = Text("Anna");
    anna.pin = "1234";
    anna.password = Text("secret");
    scenario.users.push_back(anna);
    return scenario;
}

// A firmware 1.20 model that has seen the instrument's identity and area table, and the image of what
// was read: the database and password areas, and the settings reply when given.
struct Reader {
    // Passing nullopt leaves the settings reply out of the image. The checks are EXPECTs because
    // googletest's ASSERT macros cannot be used in a constructor; a failed step is reported and
    // the test goes on.
    explicit Reader(const tools::ThermometerScenario& scenario, std::optional<uint8_t> settingsFlags = 0x80) {
        record->parameters.kind = kConnectionKindSerial;
        Identity identity;
        identity.minor = 0x20;
        ByteBuffer reply = identity.Reply();
        EXPECT_TRUE(model.TakeIdentity(reply));
        database = tools::BuildDatabaseArea(scenario);
        const Bytes passwords = tools::BuildPasswordArea(scenario);
        // The model holds the area sizes apart from the image's bytes, so both have to be supplied
        // for areas 1 and 3.
        model.SetAreaSize(1, static_cast<uint32_t>(database.size()));
        model.SetAreaSize(3, static_cast<uint32_t>(passwords.size()));
        EXPECT_TRUE(image.StoreBlock(MemoryReply(1, 0, database)));
        EXPECT_TRUE(image.StoreBlock(MemoryReply(3, 0, passwords)));
        if (settingsFlags) {
            // The flags are the first byte after three leading ones, and seven bytes follow those
            // three. Bit 7 of the flags gives the display's scale.
            const uint8_t settings[] = {0xA3, 7, 0, *settingsFlags, 0, 5, 20, 153, 0, 0};
            EXPECT_TRUE(image.Keyed().Set(settings, sizeof settings, 0xA3));
        }
    }

    // Without a buffer this is a size query that leaves the bytes needed in request.sizeNeeded; a
    // second call with a buffer of that size gets the records. The request is rebuilt and the
    // error code cleared each time, so what a test sees afterwards belongs to this read.
    bool Read(uint32_t group, uint32_t layout, std::vector<uint8_t>* buffer = nullptr) {
        request = ExtendedInfoRequest{};
        request.modelId = 7;
        request.selector = group;
        request.kind = layout;
        request.state = &state;
        if (buffer != nullptr) {
            request.buffer = buffer->data();
            request.bufferSize = static_cast<uint32_t>(buffer->size());
        }
        record->errorCode = 0;
        return model.DecodeExtendedInfo(&request, image, nullptr);
    }

    // The record is declared first because the model and the state are constructed from its
    // pointer; members are built in this order and destroyed in reverse.
    ScopedConnection record;
    Type7Model model{record.get()};
    Type7DeviceState state{record.get()};
    DeviceMemory image;
    ExtendedInfoRequest request;
    // The intact area, kept so that a test can damage a copy and later store the good bytes again.
    Bytes database;
};

TEST(Type7ModelGroups, TheUsersGroupFillsTheDevicesUserTable) {
    Reader reader(Scenario());
    ASSERT_TRUE(reader.Read(4, 1)) << std::hex << reader.record->errorCode;
    EXPECT_EQ(reader.request.entryCount, 0u) << "a size query";
    EXPECT_GT(reader.request.sizeNeeded, sizeof(KxUserRecord));
    // The size query alone already fills the user table; no buffer was handed over.
    ASSERT_EQ(reader.state.UserCount(), 1u);
    Type7User user;
    ASSERT_TRUE(reader.state.GetUser(user, 0));
    EXPECT_STREQ(user.name, "Anna");
    EXPECT_STREQ(user.pin, "1234");
    EXPECT_STREQ(user.password, "secret");
    EXPECT_EQ(user.rights, Type7User::kAllRights);
    // The name matches in any case, the password only exactly: "ANNA" gets in, "Secret" does not.
    EXPECT_TRUE(reader.state.LogOnUser("ANNA", "secret"));
    EXPECT_FALSE(reader.state.LogOnUser("Anna", "Secret"));
}

// The records' scale is the display's (the settings reply's bit 7), else the library's.
TEST(Type7ModelGroups, RecordsInTheDisplaysScale) {
    struct Case {
        const char* name;
        std::optional<uint8_t> settingsFlags;
        uint16_t libraryScale;
        uint16_t expected;
    };
    // The library's scale is 8 throughout, unlike the 1 and 2 the display can give, so the result
    // tells which source was used. 0x0C has bit 7 clear, hence Celsius.
    const Case cases[] = {
        {"display in Fahrenheit", 0x80, 8, 2},
        {"display in Celsius", 0x0C, 8, 1},
        {"no settings reply: the library's scale", std::nullopt, 8, 8},
    };
    const uint16_t kept = GetOptionsSettings().api.temperatureScale;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetOptionsSettings().api.temperatureScale = c.libraryScale;
        Reader reader(Scenario(), c.settingsFlags);
        ASSERT_TRUE(reader.Read(1, 3));
        std::vector<uint8_t> buffer(reader.request.sizeNeeded);
        ASSERT_TRUE(reader.Read(1, 3, &buffer));
        ASSERT_EQ(reader.request.entryCount, 1u);
        KxDatabaseRecordEx record;
        // The records start right behind the header. The bytes are copied out, as nothing aligns
        // that position for the struct.
        std::memcpy(&record, buffer.data() + sizeof(KxDatabaseHeader), sizeof record);
        EXPECT_EQ(record.record.scale, c.expected);
    }
    GetOptionsSettings().api.temperatureScale = kept;
}

// A damaged database fails the group and leaves a user table that gives nobody rights, until a table is
// read again.
TEST(Type7ModelGroups, ADamagedDatabaseLeavesNobodyWithRights) {
    // Anna logs on before the damage, so the checks after it also show that a logged-on user loses
    // her rights.
    Reader reader(Scenario());
    ASSERT_TRUE(reader.Read(4, 1));
    ASSERT_TRUE(reader.state.LogOnUser("Anna", "secret"));

    Bytes damaged = reader.database;
    // Flips a single bit; the altered area is then stored at the same address as the good one.
    damaged[12] ^= 0x40;
    ASSERT_TRUE(reader.image.StoreBlock(MemoryReply(1, 0, damaged)));
    EXPECT_FALSE(reader.Read(4, 1));
    EXPECT_EQ(reader.record->errorCode, kErrorMemoryCorrupt);
    EXPECT_EQ(reader.record->extendedError, 1u);
    EXPECT_EQ(reader.model.AreaSize(1), 0u) << "the database area is forgotten";
    EXPECT_EQ(reader.state.UserCount(), 0u);
    // A marker value: the call must set it to 0 even though it answers false.
    uint32_t rights = 0xEEEE;
    EXPECT_FALSE(reader.state.CurrentUserRights(rights));
    EXPECT_EQ(rights, 0u);
    EXPECT_FALSE(reader.state.HasRights(0x0001));
    // An empty name and password must not pass for a user when the table is empty.
    EXPECT_FALSE(reader.state.LogOnUser("", ""));
    EXPECT_FALSE(reader.state.LogOnUser("Anna", "secret"));

    ASSERT_TRUE(reader.image.StoreBlock(MemoryReply(1, 0, reader.database)));
    // The failed read set this size to 0, so storing the good bytes is not enough; the size has to
    // be given again before the group can be read.
    reader.model.SetAreaSize(1, static_cast<uint32_t>(reader.database.size()));
    ASSERT_TRUE(reader.Read(4, 1));
    EXPECT_TRUE(reader.state.LogOnUser("Anna", "secret"));
}

TEST(Type7ModelGroups, GroupsAndLayoutsNotServed) {
    // Group and layout. The tests above read 4/1 and 1/3, so 1/4 and 4/2 are refused for their
    // layout alone.
    const uint32_t requests[][2] = {{1, 4}, {2, 3}, {4, 2}, {3, 1}, {0, 1}};
    for (const auto& [group, layout] : requests) {
        SCOPED_TRACE(std::to_string(group) + "/" + std::to_string(layout));
        Reader reader(Scenario());
        EXPECT_FALSE(reader.Read(group, layout));
        EXPECT_EQ(reader.record->errorCode, kErrorModuleOutOfDate);
        EXPECT_NE(reader.record->errorContext[0], '\0') << "the library's file";
    }
}

} // namespace
} // namespace kx::testing
