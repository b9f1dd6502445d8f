// A database downloaded from the thermometer and written back through the same handle, as the database
// editor does it: the new database and users are handed over without writing (flag 0), then the settings
// and everything handed over are written with flag 1 (Kestralogix_SetExtendedInfo with group 0). The new
// database is larger than the one the instrument held, so the instrument's areas are resized on the way;
// what is read from the instrument before the write must be read at the sizes the instrument has.
#include "kxapi32a.h"
#include "tests/library/devices/thermometer/CallerRecord.h"
#include "tests/library/devices/thermometer/DatabaseLayout3.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kx::test::DatabaseBuffer;
using kx::test::DatabaseItem;
using kx::test::Layout3;
using kx::tools::ThermometerScenario;

constexpr uint16_t kPort = 71; // used by no other test program

Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// The settings block as the instrument keeps it: flags, flags, timing A, B, C, 0, text length, text.
Bytes SettingsBlock(uint8_t flags0, uint8_t flags1, uint8_t a, uint8_t b, uint8_t c, const std::string& text) {
    Bytes block = {flags0, flags1, a, b, c, 0, static_cast<uint8_t>(text.size())};
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

size_t CountOf(const std::vector<kx::tools::ThermometerLogEntry>& log, uint8_t command) {
    size_t count = 0;
    for (const kx::tools::ThermometerLogEntry& entry : log) {
        count += entry.command == command ? 1 : 0;
    }
    return count;
}

// A small database: one product with one process, one product alone, one user.
ThermometerScenario Kitchen() {
    ThermometerScenario scenario;
    scenario.linkWord = 0x5A17;
    kx::tools::ThermometerSubEntry oven{Text("Oven"), 1650, 1400, 1, 10, {Text("Cook on")}};
    scenario.entries = {{Text("Chicken"), {oven}}, {Text("Soup"), {}}};
    scenario.users = {{Text("Anna"), "1234", Text("secret"), 0x0100}};
    return scenario;
}

// One record as the database group gives it back, texts copied out; limits in tenths of the record's scale
// so that the comparison is exact.
struct Pair {
    std::string product;
    std::string process;
    long upper = 0;
    long lower = 0;
    uint16_t delay = 0;
    uint16_t flags = 0;
    std::vector<std::string> actions;
    bool operator==(const Pair&) const = default;
};

struct User {
    std::string name;
    std::string pin;
    std::string password;
    bool operator==(const User&) const = default;
};

void PrintTo(const Pair& pair, std::ostream* out) {
    *out << "{" << pair.product << "/" << pair.process << " " << pair.upper << " " << pair.lower << " d" << pair.delay
         << " f" << pair.flags << " " << testing::PrintToString(pair.actions) << "}";
}

void PrintTo(const User& user, std::ostream* out) {
    *out << "{" << user.name << " " << user.pin << " " << user.password << "}";
}

std::string TextAt(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// A limit as the group gives it (in the library's scale) in degrees Fahrenheit, the instrument's own.
double Fahrenheit(double value, uint16_t scale) {
    return scale == 1 ? value * 9.0 / 5.0 + 32.0 : scale == 8 ? (value - 273.15) * 9.0 / 5.0 + 32.0 : value;
}

long Tenths(double value) {
    return std::lround(value * 10.0);
}

Pair PairOf(const DatabaseItem& item) {
    return {item.product, item.process, Tenths(item.upper), Tenths(item.lower), item.delay, item.flags, item.actions};
}

class ThermometerStagedUpload : public kx::test::ThermometerApiFixture {
protected:
    ThermometerStagedUpload() : ThermometerApiFixture(kPort) {}

    // The database group in layout 3, limits in tenths of degrees Fahrenheit, the instrument's own.
    std::vector<Pair> DownloadDatabase(DeviceHandle* device) {
        uint32_t size = 0;
        uint32_t count = 0;
        EXPECT_EQ(getExtendedInfo(device, 7, 1, 3, nullptr, 0, &size, &count, 0), 1)
            << std::hex << getLastError(device) << "\n"
            << LogText();
        std::vector<uint64_t> words(size / 8 + 1, 0);
        EXPECT_EQ(getExtendedInfo(device, 7, 1, 3, words.data(), size, &size, &count, 0), 1)
            << std::hex << getLastError(device);
        std::vector<Pair> pairs;
        if (size < sizeof(KxDatabaseHeader)) {
            return pairs;
        }
        const auto* header = reinterpret_cast<const KxDatabaseHeader*>(words.data());
        const auto* records = static_cast<const KxDatabaseRecordEx*>(header->firstRecord);
        for (uint32_t i = 0; i < count; ++i) {
            const KxDatabaseRecord& record = records[i].record;
            Pair pair{TextAt(record.productName),
                      TextAt(record.processName),
                      Tenths(Fahrenheit(record.upperLimit, record.scale)),
                      Tenths(Fahrenheit(record.lowerLimit, record.scale)),
                      record.readingDelay,
                      record.flags,
                      {}};
            for (const char* action = records[i].correctiveActions; action != nullptr && *action != '\0';
                 action += std::strlen(action) + 1) {
                pair.actions.emplace_back(action);
            }
            pairs.push_back(pair);
        }
        return pairs;
    }

    std::vector<User> DownloadUsers(DeviceHandle* device) {
        uint32_t size = 0;
        uint32_t count = 0;
        EXPECT_EQ(getExtendedInfo(device, 7, 4, 1, nullptr, 0, &size, &count, 0), 1)
            << std::hex << getLastError(device);
        std::vector<uint64_t> words(size / 8 + 1, 0);
        EXPECT_EQ(getExtendedInfo(device, 7, 4, 1, words.data(), size, &size, &count, 0), 1)
            << std::hex << getLastError(device);
        std::vector<User> users;
        const auto* records = reinterpret_cast<const KxUserRecord*>(words.data());
        for (uint32_t i = 0; i < count && (i + 1) * sizeof(KxUserRecord) <= size; ++i) {
            users.push_back({TextAt(records[i].name), TextAt(records[i].pin), TextAt(records[i].password)});
        }
        return users;
    }

    // Whether the library holds the simulator's port open: a descriptor on it besides the one the
    // simulator's pair keeps.
    bool PortHeld() const {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path port = fs::canonical(peer->DevicePath(), error);
        int descriptors = 0;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
            std::error_code ignored;
            if (fs::read_symlink(fd.path(), ignored) == port) {
                ++descriptors;
            }
        }
        return descriptors > 1;
    }

    decltype(&Kestralogix_GetInfo) getInfo = KX_RESOLVE(library, Kestralogix_GetInfo);
    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
    decltype(&Kestralogix_SetExtendedInfo) setExtendedInfo = KX_RESOLVE(library, Kestralogix_SetExtendedInfo);
    decltype(&Kestralogix_SetInfo) setInfo = KX_RESOLVE(library, Kestralogix_SetInfo);
    decltype(&Kestralogix_GetAboutInfo) getAboutInfo = KX_RESOLVE(library, Kestralogix_GetAboutInfo);
    decltype(&Kestralogix_ResetDevice) resetDevice = KX_RESOLVE(library, Kestralogix_ResetDevice);
};

// The database grows (more pairs, a larger area 1) or shrinks (fewer pairs), the users change; after the
// flag-1 calls the instrument holds exactly what was handed over, and a fresh download through a new
// handle gives it back.
TEST_F(ThermometerStagedUpload, WhatWasHandedOverIsWhatTheInstrumentHolds) {
    const std::vector<DatabaseItem> larger = {
        {"Chicken", "Oven", 165.0, 140.0, 2, 10, 0x04, {"Cook on", "Throw away"}},
        {"Chicken", "Fridge", 41.0, 33.0, 2, 0, 0x08, {}},
        {"Eggs", "Store", 50.0, 40.0, 2, 5, 0, {}},
        {"Milk", "Delivery", 45.0, 35.0, 2, 0, 0x04, {"Send back"}},
        {"Milk", "Fridge", 41.0, 34.0, 2, 30, 0, {}},
        {"Soup", "Pot", 212.0, 180.0, 2, 0, 0, {}},
        {"Yoghurt", "Fridge", 40.0, 33.0, 2, 0, 0, {}},
    };
    const std::vector<DatabaseItem> smaller = {{"Bread", "", 0.0, 0.0, 2, 0, 0, {}}};
    const std::vector<User> newUsers = {{"Anna", "1234", "secret"}, {"Ben", "5678", "pw"}, {"Cleo", "42", ""}};

    for (const auto& [name, items] : {std::tuple{"a larger database", larger}, std::tuple{"a smaller one", smaller}}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
        const uint32_t areaBefore = peer->Instrument().AreaSize(1);

        // The download the window was opened from.
        ASSERT_EQ(DownloadDatabase(handle).size(), 2u);
        ASSERT_EQ(DownloadUsers(handle).size(), 1u);

        // Handed over without writing: the instrument is not written to yet.
        DatabaseBuffer database = Layout3(items);
        ASSERT_EQ(setExtendedInfo(handle, 7, 1, 3, database.Data(), database.Size(), database.count, 0), 1)
            << std::hex << getLastError(handle);
        std::vector<User> users = newUsers;
        std::vector<KxUserRecord> records;
        for (User& user : users) {
            records.push_back({0x0100, 0, user.password.data(), user.pin.data(), user.name.data()});
        }
        ASSERT_EQ(setExtendedInfo(handle, 7, 4, 1, records.data(),
                                  static_cast<uint32_t>(records.size() * sizeof(KxUserRecord)),
                                  static_cast<uint32_t>(records.size()), 0),
                  1)
            << std::hex << getLastError(handle);
        EXPECT_EQ(peer->Instrument().AreaSize(1), areaBefore);

        // Written.
        ASSERT_EQ(setInfo(handle, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
            << std::hex << getLastError(handle) << "\n"
            << LogText();
        ASSERT_EQ(setExtendedInfo(handle, 7, 0, 0, nullptr, 0, 0, 1), 1) << std::hex << getLastError(handle) << "\n"
                                                                         << LogText();
        for (const kx::tools::ThermometerLogEntry& entry : peer->Log()) {
            EXPECT_EQ(entry.fault, "none") << LogText();
        }
        EXPECT_TRUE(peer->Instrument().OpenAreas().empty());

        // A fresh download through a new handle, the old one closed.
        closeDevice(handle);
        handle = nullptr;
        std::vector<Pair> expected;
        for (const DatabaseItem& item : items) {
            expected.push_back(PairOf(item));
        }
        DeviceHandle* fresh = create();
        ASSERT_NE(fresh, nullptr);
        ASSERT_EQ(initSerial(fresh, Port(), nullptr, 0), 1);
        const uint32_t order[] = {7};
        ASSERT_EQ(setIdentifyOrder(fresh, order, 1), 1);
        EXPECT_EQ(DownloadDatabase(fresh), expected) << LogText();
        EXPECT_EQ(DownloadUsers(fresh), newUsers);
        closeDevice(fresh);
    }
}

// Every call of the upload gives the port back when it returns: after the staged upload (the handle's
// connection made again, the database and users handed over, then written), the handle stays open and a
// second handle downloads through the same port.
TEST_F(ThermometerStagedUpload, EveryCallGivesThePortBack) {
    ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
    ASSERT_EQ(DownloadDatabase(handle).size(), 2u);
    ASSERT_EQ(DownloadUsers(handle).size(), 1u);
    EXPECT_FALSE(PortHeld()) << "after the download";

    std::vector<uint8_t> about(KX_ABOUT_RECORD_SIZE, 0);
    const uint32_t aboutSize = KX_ABOUT_RECORD_SIZE;
    std::memcpy(about.data(), &aboutSize, sizeof aboutSize);
    const std::vector<DatabaseItem> items = {{"Milk", "Fridge", 41.0, 34.0, 2, 30, 0, {}}};
    DatabaseBuffer database = Layout3(items);
    std::vector<User> users = {{"Anna", "1234", "secret"}};
    std::vector<KxUserRecord> records;
    for (User& user : users) {
        records.push_back({0x0100, 0, user.password.data(), user.pin.data(), user.name.data()});
    }
    const uint32_t order[] = {7};
    const std::vector<std::tuple<const char*, std::function<int32_t()>>> steps = {
        {"InitSerialConnection again", [&] { return initSerial(handle, Port(), nullptr, 0); }},
        {"SetIdentifyOrder", [&] { return setIdentifyOrder(handle, order, 1); }},
        {"GetAboutInfo", [&] { return getAboutInfo(handle, about.data(), 0); }},
        {"GetExtendedInfo database (the capacity check)",
         [&] { return DownloadDatabase(handle).size() == 2u ? 1 : 0; }},
        {"SetExtendedInfo database, flag 0",
         [&] { return setExtendedInfo(handle, 7, 1, 3, database.Data(), database.Size(), database.count, 0); }},
        {"SetExtendedInfo users, flag 0",
         [&] {
             return setExtendedInfo(handle, 7, 4, 1, records.data(),
                                    static_cast<uint32_t>(records.size() * sizeof(KxUserRecord)),
                                    static_cast<uint32_t>(records.size()), 0);
         }},
        {"SetInfo, flag 1",
         [&] { return setInfo(handle, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1); }},
        {"SetExtendedInfo everything, flag 1", [&] { return setExtendedInfo(handle, 7, 0, 0, nullptr, 0, 0, 1); }},
        {"ResetDevice", [&] { return resetDevice(handle); }},
        {"GetAboutInfo after", [&] { return getAboutInfo(handle, about.data(), 0); }},
    };
    for (const auto& [name, step] : steps) {
        ASSERT_EQ(step(), 1) << name << " " << std::hex << getLastError(handle) << "\n" << LogText();
        EXPECT_FALSE(PortHeld()) << "the port is still open after " << name;
    }

    // A second handle, the first still open, downloads what was written.
    DeviceHandle* second = create();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(initSerial(second, Port(), nullptr, 0), 1);
    ASSERT_EQ(setIdentifyOrder(second, order, 1), 1);
    EXPECT_EQ(DownloadDatabase(second), std::vector<Pair>{PairOf(items[0])}) << LogText();
    EXPECT_EQ(DownloadUsers(second), users);
    closeDevice(second);
}

// The settings go the same way as the database: handed over with the records (flag 0, the instrument
// untouched), then written by the commit with no records at all (flag 1). What the commit sends is what was
// handed over, not what the instrument held; settings the instrument already holds are not sent again.
TEST_F(ThermometerStagedUpload, SettingsHandedOverAreWhatTheCommitWrites) {
    struct Case {
        const char* name;
        bool change;
        size_t settingsWrites;
    };
    for (const Case& c : {Case{"new text, timing values and display flags", true, 1},
                          Case{"the instrument's own settings", false, 0}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Connect(Kitchen()));
        const Bytes own = peer->Instrument().Settings();
        // The download the window was opened from.
        ASSERT_EQ(DownloadDatabase(handle).size(), 2u);
        ASSERT_EQ(DownloadUsers(handle).size(), 1u);

        // The records as the download filled them, changed as the editor changes them; the memory record
        // asks for the readings to be cleared, as the editor's does.
        kx::test::CallerRecord information(264);
        kx::test::CallerRecord memory(74);
        kx::test::CallerRecord timing(106);
        kx::test::CallerRecord display(46);
        ASSERT_EQ(getInfo(handle, information.get(), memory.get(), nullptr, 0, nullptr, timing.get(), display.get(), 0),
                  1)
            << std::hex << getLastError(handle);
        Bytes expected = own;
        if (c.change) {
            information.SetStr(68, "Dairy");
            timing.SetReal(12, 600.0);
            timing.SetReal(20, 45.0);
            timing.SetReal(28, 12.0);
            timing.SetU16(10, 1);
            display.SetU16(8, 0x0012); // display mode 2, item 34
            expected = SettingsBlock(0x11, 0x00, 10, 45, 12, "Dairy");
            ASSERT_NE(expected, own);
        }
        memory.SetU16(28, static_cast<uint16_t>(memory.U16(28) | 0x0002));
        ASSERT_EQ(setInfo(handle, information.get(), memory.get(), nullptr, 0, nullptr, timing.get(), display.get(), 0),
                  1)
            << std::hex << getLastError(handle);
        DatabaseBuffer database = Layout3({{"Milk", "Fridge", 41.0, 34.0, 2, 30, 0, {}}});
        ASSERT_EQ(setExtendedInfo(handle, 7, 1, 3, database.Data(), database.Size(), database.count, 0), 1)
            << std::hex << getLastError(handle);
        EXPECT_EQ(peer->Instrument().Settings(), own) << "handed over only";
        EXPECT_EQ(CountOf(peer->Log(), 0xA4), 0u);

        ASSERT_EQ(setInfo(handle, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
            << std::hex << getLastError(handle) << "\n"
            << LogText();
        ASSERT_EQ(setExtendedInfo(handle, 7, 0, 0, nullptr, 0, 0, 1), 1) << std::hex << getLastError(handle) << "\n"
                                                                         << LogText();
        EXPECT_EQ(peer->Instrument().Settings(), expected) << LogText();
        EXPECT_EQ(CountOf(peer->Log(), 0xA4), c.settingsWrites);

        // Committed once more: the instrument holds them now, nothing goes again.
        ASSERT_EQ(setInfo(handle, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1), 1)
            << std::hex << getLastError(handle);
        EXPECT_EQ(CountOf(peer->Log(), 0xA4), c.settingsWrites);
        EXPECT_EQ(peer->Instrument().Settings(), expected);
    }
}

} // namespace
