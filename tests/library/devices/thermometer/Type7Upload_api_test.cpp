// The thermometer's database and user upload as a caller meets it: Kestralogix_SetExtendedInfo of the
// library loaded by name, over a serial connection to the simulated thermometer. What the instrument holds
// afterwards is read out of the simulator's areas by the simulator's own reader; what it was sent, from its
// request log.
#include "kxapi32a.h"
#include "tests/library/devices/thermometer/DatabaseLayout3.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kx::tools::ThermometerLogEntry;
using kx::tools::ThermometerScenario;

constexpr uint16_t kPort = 43; // used by no other test of this program

constexpr uint32_t kInvalidItem = 0x20000019;
constexpr uint32_t kConfigurationUnsupported = 0x20000026;
constexpr uint32_t kOutOfMemory = 0x20000041;
constexpr uint32_t kSaveBeforeReset = 0x20000042;
constexpr uint32_t kModuleOutOfDate = 0x20000043;

Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// An instrument of the second generation with a database, users and no readings.
ThermometerScenario Kitchen() {
    ThermometerScenario scenario;
    scenario.linkWord = 0x5A17;
    kx::tools::ThermometerSubEntry oven{Text("Oven"), 1650, 1400, 1, 10, {Text("Cook on"), Text("Throw away")}};
    kx::tools::ThermometerSubEntry fridge{Text("Fridge"), 410, 330, 2, 0, {}};
    scenario.entries = {{Text("Chicken"), {oven, fridge}}, {Text("Soup"), {}}};
    scenario.users = {{Text("Anna"), "1234", Text("secret"), 0x0100}};
    return scenario;
}

using Item = kx::test::DatabaseItem;
using kx::test::DatabaseBuffer;
using kx::test::Layout3;

// A record with names and limits only.
Item Named(const std::string& product, const std::string& process, double upper = 0.0, double lower = 0.0) {
    Item item;
    item.product = product;
    item.process = process;
    item.upper = upper;
    item.lower = lower;
    return item;
}

// The records of the Kitchen database as a download gives them.
std::vector<Item> KitchenRecords() {
    return {{"Chicken", "Oven", 165.0, 140.0, 2, 10, 0x04, {"Cook on", "Throw away"}},
            {"Chicken", "Fridge", 41.0, 33.0, 2, 0, 0x08, {}},
            {"Soup", "", 0.0, 0.0, 2, 0, 0, {}}};
}

struct UserItem {
    std::string name;
    std::string pin;
    std::string password;
    uint16_t flags = 0;
};

// Users group, layout 1: KxUserRecord, pointing into the strings of the items.
std::vector<KxUserRecord> UserRecords(std::vector<UserItem>& items) {
    std::vector<KxUserRecord> records;
    for (UserItem& item : items) {
        records.push_back({item.flags, 0, item.password.data(), item.pin.data(), item.name.data()});
    }
    return records;
}

size_t CountOf(const std::vector<ThermometerLogEntry>& log, uint8_t command) {
    size_t count = 0;
    for (const ThermometerLogEntry& entry : log) {
        count += entry.command == command ? 1 : 0;
    }
    return count;
}

// The commands of the log from `from` on, without speed requests.
std::vector<ThermometerLogEntry> Commands(const std::vector<ThermometerLogEntry>& log, size_t from) {
    std::vector<ThermometerLogEntry> commands;
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i].command != 0xBA) {
            commands.push_back(log[i]);
        }
    }
    return commands;
}

// The database and users the simulator holds, read by its own reader.
ThermometerScenario Held(const kx::tools::ThermometerInstrument& instrument, bool secondGeneration = true) {
    ThermometerScenario held;
    EXPECT_TRUE(kx::tools::ReadDatabaseArea(instrument.Area(1), secondGeneration, held));
    EXPECT_TRUE(kx::tools::ReadPasswordArea(instrument.Area(3), held.users));
    return held;
}

std::string Name(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class ThermometerUpload : public kx::test::ThermometerApiFixture {
protected:
    ThermometerUpload() : ThermometerApiFixture(kPort) {}

    void TearDown() override {
        if (handle != nullptr) {
            closeDevice(handle);
        }
    }

    int32_t UploadDatabase(DatabaseBuffer& buffer, uint32_t layout = 3, uint32_t group = 1) {
        return setExtendedInfo(handle, 7, group, layout, buffer.Data(), buffer.Size(), buffer.count, 1);
    }

    int32_t UploadUsers(std::vector<KxUserRecord>& users) {
        return setExtendedInfo(handle, 7, 4, 1, users.data(),
                               static_cast<uint32_t>(users.size() * sizeof(KxUserRecord)),
                               static_cast<uint32_t>(users.size()), 1);
    }

    uint32_t Error() { return getLastError(handle); }
    uint32_t Extended() { return getLastErrorEx(handle); }
    decltype(&Kestralogix_SetExtendedInfo) setExtendedInfo = KX_RESOLVE(library, Kestralogix_SetExtendedInfo);
    decltype(&Kestralogix_GetLastErrorEx) getLastErrorEx = KX_RESOLVE(library, Kestralogix_GetLastErrorEx);
};

// A new database: the instrument holds it sorted, with capital first letters, limits in tenths of a degree
// Fahrenheit and the delay cut to 255, its users kept; the areas were repartitioned and written in the
// order the instrument needs.
TEST_F(ThermometerUpload, ADatabaseReachesTheInstrument) {
    ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
    DatabaseBuffer buffer = Layout3({{"soup", "Pot", 100.0, 60.0, 1, 300, 0x04, {"Stir", "Heat again"}},
                                     {"bread", "Oven", 200.0, 150.0, 2, 30, 0, {}},
                                     {"soup", "Bowl", 70.0, 50.0, 1, 0, 0x08, {}}});
    const size_t before = peer->Log().size();
    ASSERT_EQ(UploadDatabase(buffer), 1) << std::hex << Error() << "\n" << LogText();

    const kx::tools::ThermometerInstrument instrument = peer->Instrument();
    const ThermometerScenario held = Held(instrument);
    ASSERT_EQ(held.entries.size(), 2u);
    EXPECT_EQ(Name(held.entries[0].name), "Bread");
    EXPECT_EQ(Name(held.entries[1].name), "Soup");
    ASSERT_EQ(held.entries[1].subs.size(), 2u);
    const kx::tools::ThermometerSubEntry& pot = held.entries[1].subs[0];
    EXPECT_EQ(Name(pot.name), "Pot");
    EXPECT_EQ(pot.upper, 2120); // 100 degrees Celsius
    EXPECT_EQ(pot.lower, 1400);
    EXPECT_EQ(pot.delay, 255);
    EXPECT_EQ(pot.alarms, 1);
    ASSERT_EQ(pot.actions.size(), 2u);
    EXPECT_EQ(Name(pot.actions[1]), "Heat again");
    EXPECT_EQ(Name(held.entries[1].subs[1].name), "Bowl");
    EXPECT_EQ(held.entries[1].subs[1].alarms, 2);
    ASSERT_EQ(held.users.size(), 1u);
    EXPECT_EQ(Name(held.users[0].name), "Anna");
    EXPECT_EQ(Name(held.users[0].password), "secret");
    EXPECT_EQ(instrument.AreaSize(1) + instrument.AreaSize(2) + instrument.AreaSize(3), 65536u);
    EXPECT_TRUE(instrument.OpenAreas().empty());

    // Opened, resized, readings closed, passwords and then the database written and closed.
    std::vector<uint8_t> order;
    for (const ThermometerLogEntry& entry : Commands(peer->Log(), before)) {
        if (entry.command == 0xD0 || entry.command == 0xC0 || entry.command == 0xD6 ||
            (entry.command == 0xD2 && (order.empty() || order.back() != entry.parameters[0]))) {
            order.push_back(entry.command == 0xD2 ? entry.parameters[0] : entry.command);
        }
        EXPECT_EQ(entry.fault, "none");
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{0xD0, 0xC0, 0xD6, 3, 0xD6, 1, 0xD6})) << LogText();
}

// An instrument of the first generation takes 12-byte sub-entries without corrective actions, and its
// first firmware keeps no orientation flag: a database asked for process/location first goes product first.
TEST_F(ThermometerUpload, FirstGenerationInstruments) {
    for (const uint8_t minor : {1, 0}) {
        SCOPED_TRACE(minor);
        ThermometerScenario scenario = Kitchen();
        scenario.firmwareMinor = minor;
        for (kx::tools::ThermometerEntry& entry : scenario.entries) {
            for (kx::tools::ThermometerSubEntry& sub : entry.subs) {
                sub.actions.clear();
            }
        }
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        Item stew = Named("stew", "Pot", 180.0, 150.0);
        stew.actions = {"Stir"};
        DatabaseBuffer buffer = Layout3({stew, Named("bread", "Oven")}, 1);
        ASSERT_EQ(UploadDatabase(buffer), 1) << std::hex << Error() << "\n" << LogText();
        const ThermometerScenario held = Held(peer->Instrument(), false);
        ASSERT_EQ(held.entries.size(), 2u);
        const bool flags = minor != 0;
        EXPECT_EQ(held.locationsFirst, flags);
        EXPECT_EQ(Name(held.entries[0].name), flags ? "Oven" : "Bread");
        EXPECT_EQ(Name(held.entries[1].name), flags ? "Pot" : "Stew");
        ASSERT_EQ(held.entries[1].subs.size(), 1u);
        EXPECT_EQ(Name(held.entries[1].subs[0].name), flags ? "stew" : "Pot");
        EXPECT_EQ(held.entries[1].subs[0].upper, 1800);
        EXPECT_TRUE(held.entries[1].subs[0].actions.empty());
        ASSERT_EQ(held.users.size(), 1u);
        EXPECT_EQ(Name(held.users[0].name), "Anna");
    }
}

// Uploading what the instrument holds changes nothing: the readings area is opened and closed, and no
// area is resized or written.
TEST_F(ThermometerUpload, WhatTheInstrumentHoldsIsNotWrittenAgain) {
    ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
    const Bytes area = peer->Instrument().Area(1);
    DatabaseBuffer buffer = Layout3(KitchenRecords());
    const size_t before = peer->Log().size();
    ASSERT_EQ(UploadDatabase(buffer), 1) << std::hex << Error() << "\n" << LogText();
    const std::vector<ThermometerLogEntry> log = Commands(peer->Log(), before);
    EXPECT_EQ(CountOf(log, 0xD2), 0u) << LogText();
    EXPECT_EQ(CountOf(log, 0xC0), 0u);
    ASSERT_EQ(CountOf(log, 0xD0), 1u);
    ASSERT_EQ(CountOf(log, 0xD6), 1u);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].command, 0xD0);
    EXPECT_EQ(log[log.size() - 2].parameters, Bytes{2});
    EXPECT_EQ(log.back().command, 0xD6);
    EXPECT_EQ(log.back().parameters, Bytes{2});
    EXPECT_EQ(peer->Instrument().Area(1), area);
}

// A user list: the instrument's user table and password area hold the users with a name and a PIN code;
// its database stays.
TEST_F(ThermometerUpload, AUserListReachesTheInstrument) {
    ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
    std::vector<UserItem> items = {{"carl", "4321", "pw1", 0x0100}, {"Dora", "99", "", 0}, {"Eve", "", "none", 0}};
    std::vector<KxUserRecord> users = UserRecords(items);
    // The device reads the instrument's user table back afterwards, through the users group's decoder.
    ASSERT_EQ(UploadUsers(users), 1) << std::hex << Error() << "\n" << LogText();
    const ThermometerScenario held = Held(peer->Instrument());
    ASSERT_EQ(held.users.size(), 2u) << LogText();
    EXPECT_EQ(Name(held.users[0].name), "carl");
    EXPECT_EQ(held.users[0].pin, "4321");
    EXPECT_EQ(Name(held.users[0].password), "pw1");
    EXPECT_EQ(held.users[0].flags, 0x0100);
    EXPECT_EQ(Name(held.users[1].name), "Dora");
    EXPECT_EQ(held.users[1].pin, "99");
    EXPECT_EQ(held.users[1].flags, 0);
    ASSERT_EQ(held.entries.size(), 2u);
    EXPECT_EQ(Name(held.entries[0].name), "Chicken");
    EXPECT_EQ(held.entries[0].subs.size(), 2u);
}

// Uploads that are refused send nothing that opens an area: the instrument is as it was.
TEST_F(ThermometerUpload, ARefusedUploadOpensNoArea) {
    struct Case {
        const char* name;
        ThermometerScenario scenario;
        std::vector<Item> records; // empty: the users below
        std::vector<UserItem> users;
        uint32_t group = 1;
        uint32_t layout = 3;
        uint32_t code;
        uint32_t extended;
        uint32_t flags = 0; // the database header's: bit 0 process/location first
    };
    ThermometerScenario withReadings = Kitchen();
    withReadings.readings.push_back({1, 1, 1, 1500, kx::tools::ThermometerSeconds({2024, 3, 5, 10, 0, 0}), 0});
    ThermometerScenario small;
    small.capacity = 25020; // the readings reserve of 25000 bytes, 14 of database and 10 of passwords
    ThermometerScenario narrow;
    narrow.transferSize = 8;
    const Case cases[] = {
        {"an illegal product name", Kitchen(), {Named("Soup", ""), Named("-x", "")}, {}, 1, 3, kInvalidItem, 3},
        {"a product twice with one location",
         Kitchen(),
         {Named("Soup", "Pot"), Named("Soup", "Pot")},
         {},
         1,
         3,
         kInvalidItem,
         1},
        {"an illegal location name",
         Kitchen(),
         {Named("Soup", "Pot"), Named("Soup", "-x")},
         {},
         1,
         3,
         kInvalidItem,
         1,
         1},
        {"a location twice with one product",
         Kitchen(),
         {Named("Soup", "Pot"), Named("Soup", "Pot")},
         {},
         1,
         3,
         kInvalidItem,
         3,
         1},
        {"a PIN code with a letter", Kitchen(), {}, {{"A", "12a", "", 0}}, 4, 1, kInvalidItem, 2},
        {"two users of one PIN", Kitchen(), {}, {{"A", "12", "", 0}, {"B", "12", "", 0}}, 4, 1, kInvalidItem, 4},
        {"a database that does not fit", small, {Named("Soup", "")}, {}, 1, 3, kOutOfMemory, 25000 + 25 + 10},
        {"a transfer size of 8", narrow, {Named("Soup", "")}, {}, 1, 3, kConfigurationUnsupported, 8},
        {"readings not saved", withReadings, {Named("Soup", "")}, {}, 1, 3, kSaveBeforeReset, 0},
        {"a group that is not written", Kitchen(), {Named("Soup", "")}, {}, 3, 1, kModuleOutOfDate, 0},
        {"a layout that is not written", Kitchen(), {Named("Soup", "")}, {}, 1, 4, kModuleOutOfDate, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(c.scenario));
        const Bytes area = peer->Instrument().Area(1);
        int32_t result = 0;
        if (c.group == 4) {
            std::vector<UserItem> items = c.users;
            std::vector<KxUserRecord> users = UserRecords(items);
            result = UploadUsers(users);
        } else {
            DatabaseBuffer buffer = Layout3(c.records, c.flags);
            result = UploadDatabase(buffer, c.layout, c.group);
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Error(), c.code);
        EXPECT_EQ(Extended(), c.extended);
        EXPECT_EQ(CountOf(peer->Log(), 0xD0), 0u) << LogText();
        EXPECT_EQ(peer->Instrument().Area(1), area);
    }
}

// What the instrument cannot keep is clamped or left out: limits beyond -40 and 572 degrees Fahrenheit, a
// twenty-first user.
TEST_F(ThermometerUpload, LimitsAndUsersBeyondWhatTheInstrumentKeeps) {
    ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
    Item hot = Named("Soup", "Pot", 1000.0, -50.0);
    hot.scale = 1; // Celsius
    DatabaseBuffer buffer = Layout3({hot});
    ASSERT_EQ(UploadDatabase(buffer), 1) << std::hex << Error() << "\n" << LogText();
    std::vector<UserItem> items;
    for (int i = 0; i < 21; ++i) {
        items.push_back({"User" + std::to_string(i), std::to_string(1000 + i), "pw", 0});
    }
    std::vector<KxUserRecord> users = UserRecords(items);
    ASSERT_EQ(UploadUsers(users), 1) << std::hex << Error() << "\n" << LogText();

    const ThermometerScenario held = Held(peer->Instrument());
    ASSERT_EQ(held.entries.size(), 1u);
    ASSERT_EQ(held.entries[0].subs.size(), 1u);
    EXPECT_EQ(held.entries[0].subs[0].upper, 5720);
    EXPECT_EQ(held.entries[0].subs[0].lower, -400);
    ASSERT_EQ(held.users.size(), 20u);
    EXPECT_EQ(Name(held.users[19].name), "User19");
    EXPECT_EQ(held.users[19].pin, "1019");
}

// An area read with a wrong checksum is not built on: the upload starts from an empty one. A user list then
// reaches the instrument whole; what the damaged area held is gone, what the other area held stays.
TEST_F(ThermometerUpload, AnAreaWithAWrongChecksumIsMadeAnew) {
    for (const uint8_t damaged : {1, 3}) {
        SCOPED_TRACE(damaged);
        ThermometerScenario scenario = Kitchen();
        Bytes area = damaged == 1 ? kx::tools::BuildDatabaseArea(scenario) : kx::tools::BuildPasswordArea(scenario);
        area[area.size() - 1] ^= 0x5A;
        scenario.rawAreas[damaged] = area;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        std::vector<UserItem> items = {{"carl", "4321", "pw1", 0x0100}};
        std::vector<KxUserRecord> users = UserRecords(items);
        ASSERT_EQ(UploadUsers(users), 1) << std::hex << Error() << "\n" << LogText();
        const ThermometerScenario held = Held(peer->Instrument());
        ASSERT_EQ(held.users.size(), 1u);
        EXPECT_EQ(Name(held.users[0].name), "carl");
        EXPECT_EQ(Name(held.users[0].password), "pw1");
        EXPECT_EQ(held.entries.size(), damaged == 1 ? 0u : 2u);
    }
}

// A line that hangs up between opening the areas and closing them: the upload is reported as failed, and
// the next one, to the instrument as the hang-up left it, completes.
TEST_F(ThermometerUpload, AHangUpInTheMiddleIsReportedAndTheNextUploadCompletes) {
    ThermometerScenario scenario = Kitchen();
    scenario.users.clear();
    kx::tools::ThermometerFaultRule rule;
    rule.command = 0xD6;
    rule.onward = false;
    rule.fault = {kx::tools::ThermometerFaultKind::Line, kx::tools::Fault::HangUp()};
    scenario.faults.push_back(rule);
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    DatabaseBuffer buffer = Layout3({Named("Bread", "Oven", 200.0, 150.0), Named("Cake", "")});
    EXPECT_EQ(UploadDatabase(buffer), 0);
    EXPECT_NE(Error(), 0u) << LogText();
    EXPECT_EQ(CountOf(peer->Log(), 0xD0), 1u);
    EXPECT_EQ(CountOf(peer->Log(), 0xD6), 1u);

    ThermometerScenario left = peer->SaveState();
    left.faults.clear();
    std::unique_ptr<kx::tools::ThermometerPeer> gone = std::move(peer);
    ASSERT_NO_FATAL_FAILURE(Connect(left));
    ASSERT_EQ(UploadDatabase(buffer), 1) << std::hex << Error() << "\n" << LogText();
    const ThermometerScenario held = Held(peer->Instrument());
    ASSERT_EQ(held.entries.size(), 2u);
    EXPECT_EQ(Name(held.entries[0].name), "Bread");
    EXPECT_EQ(Name(held.entries[0].subs.at(0).name), "Oven");
    EXPECT_EQ(Name(held.entries[1].name), "Cake");
}

} // namespace
