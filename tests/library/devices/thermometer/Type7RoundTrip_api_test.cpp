// The thermometer's database and users downloaded and uploaded again, as a caller does it through the
// library loaded by name: what Kestralogix_SetExtendedInfo wrote comes back from Kestralogix_GetExtendedInfo,
// and what one instrument holds, downloaded and uploaded to a blank one, leaves the second instrument's
// areas equal to the first's. The areas are read by the simulator's own code.
#include "kxapi32a.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kx::tools::ThermometerScenario;

constexpr uint16_t kPort = 53; // used by no other test of this program
constexpr uint32_t kDeviceType = 7;
constexpr uint32_t kDatabase = 1;
constexpr uint32_t kUsers = 4;

Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

std::string TextOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// A database record as a download gives it, texts copied out of the buffer.
struct Record {
    std::string product;
    std::string process;
    double upper = 0.0;
    double lower = 0.0;
    uint16_t scale = 0;
    uint16_t delay = 0;
    uint16_t flags = 0;
    std::vector<std::string> actions;
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
    out << r.product << "/" << r.process << " " << r.upper << ".." << r.lower << " s" << r.scale << " d" << r.delay
        << " f" << r.flags << " [";
    for (const std::string& action : r.actions) {
        out << action << ";";
    }
    return out << "]";
}

struct User {
    std::string name;
    std::string pin;
    std::string password;
    uint16_t flags = 0;
    bool operator==(const User&) const = default;
};

std::ostream& operator<<(std::ostream& out, const User& u) {
    return out << u.name << "/" << u.pin << "/" << u.password << " f" << u.flags;
}

// A layout-3 buffer as a caller builds it: header, records, then their texts; 8-byte words keep the records
// aligned.
struct DatabaseBuffer {
    std::vector<uint64_t> words;
    uint32_t count = 0;
};

DatabaseBuffer Layout3(const std::vector<Record>& records) {
    size_t texts = 0;
    for (const Record& r : records) {
        texts += r.product.size() + r.process.size() + 3;
        for (const std::string& action : r.actions) {
            texts += action.size() + 1;
        }
    }
    const size_t textsAt = sizeof(KxDatabaseHeader) + records.size() * sizeof(KxDatabaseRecordEx);
    DatabaseBuffer buffer;
    buffer.words.assign((textsAt + texts + 7) / 8, 0);
    buffer.count = static_cast<uint32_t>(records.size());
    auto* bytes = reinterpret_cast<char*>(buffer.words.data());
    auto* header = reinterpret_cast<KxDatabaseHeader*>(bytes);
    auto* out = reinterpret_cast<KxDatabaseRecordEx*>(bytes + sizeof(KxDatabaseHeader));
    header->size = KX_DATABASE_HEADER_SIZE;
    header->firstRecord = out;
    char* text = bytes + textsAt;
    const auto put = [&text](const std::string& value) {
        char* at = text;
        std::memcpy(text, value.c_str(), value.size() + 1);
        text += value.size() + 1;
        return at;
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        out[i].record = {r.flags, r.delay, r.scale, 0, put(r.process), put(r.product), r.lower, r.upper};
        out[i].correctiveActions = text;
        for (const std::string& action : r.actions) {
            put(action);
        }
        put("");
    }
    return buffer;
}

// An instrument of the second generation holding a database of both kinds of entries (with and without
// sub-entries, with and without corrective actions) and users, no readings.
ThermometerScenario Stocked() {
    ThermometerScenario scenario;
    scenario.linkWord = 0x3C5A;
    using Sub = kx::tools::ThermometerSubEntry;
    scenario.entries = {
        {Text("Beef"), {Sub{Text("Grill"), 1600, 1450, 1, 30, {Text("Cook on"), Text("Discard")}}}},
        {Text("Chicken"),
         {Sub{Text("Oven"), 1650, 1400, 3, 10, {Text("Cook on")}}, Sub{Text("Fridge"), 410, 330, 2, 0, {}}}},
        {Text("Rice"), {}},
        {Text("Soup"), {Sub{Text("Pot"), 2120, -400, 0, 255, {Text("Stir"), Text("Heat again"), Text("Bin")}}}},
    };
    scenario.users = {{Text("Anna"), "1234", Text("secret"), 0x0100},
                      {Text("Bert"), "98765432", Text("pw"), 0x0003},
                      {Text("Cleo"), "5", Text(""), 0x0000}};
    return scenario;
}

class ThermometerRoundTrip : public kx::test::ThermometerApiFixture {
protected:
    ThermometerRoundTrip() : ThermometerApiFixture(kPort) {}

    // A size query, then the group into a buffer of that size.
    void Download(uint32_t selector, uint32_t layout, std::vector<uint8_t>& buffer, uint32_t& count) {
        uint32_t size = 0;
        ASSERT_EQ(getExtendedInfo(handle, kDeviceType, selector, layout, nullptr, 0, &size, &count, 0), 1)
            << std::hex << getLastError(handle);
        buffer.assign(size, 0);
        uint32_t used = 0;
        ASSERT_EQ(getExtendedInfo(handle, kDeviceType, selector, layout, buffer.data(), size, &used, &count, 0), 1)
            << std::hex << getLastError(handle);
    }

    std::vector<Record> DownloadDatabase() {
        std::vector<uint8_t> buffer;
        uint32_t count = 0;
        Download(kDatabase, 3, buffer, count);
        std::vector<Record> records;
        if (buffer.size() < sizeof(KxDatabaseHeader)) {
            ADD_FAILURE() << "no header";
            return records;
        }
        const auto* header = reinterpret_cast<const KxDatabaseHeader*>(buffer.data());
        const auto* in = static_cast<const KxDatabaseRecordEx*>(header->firstRecord);
        for (uint32_t i = 0; i < count; ++i) {
            const KxDatabaseRecord& f = in[i].record;
            Record r{TextOf(f.productName),
                     TextOf(f.processName),
                     f.upperLimit,
                     f.lowerLimit,
                     f.scale,
                     f.readingDelay,
                     f.flags,
                     {}};
            for (const char* a = in[i].correctiveActions; a != nullptr && *a != '\0'; a += std::strlen(a) + 1) {
                r.actions.emplace_back(a);
            }
            records.push_back(std::move(r));
        }
        return records;
    }

    std::vector<User> DownloadUsers() {
        std::vector<uint8_t> buffer;
        uint32_t count = 0;
        Download(kUsers, 1, buffer, count);
        std::vector<User> users;
        const auto* in = reinterpret_cast<const KxUserRecord*>(buffer.data());
        for (uint32_t i = 0; i < count; ++i) {
            users.push_back({TextOf(in[i].name), TextOf(in[i].pin), TextOf(in[i].password), in[i].flags});
        }
        return users;
    }

    int32_t UploadDatabase(DatabaseBuffer& buffer) {
        const auto size = static_cast<uint32_t>(buffer.words.size() * sizeof(uint64_t));
        return setExtendedInfo(handle, kDeviceType, kDatabase, 3, buffer.words.data(), size, buffer.count, 1);
    }

    int32_t UploadUsers(const std::vector<User>& users) {
        std::vector<User> texts = users;
        std::vector<KxUserRecord> records;
        for (User& u : texts) {
            records.push_back({u.flags, 0, u.password.data(), u.pin.data(), u.name.data()});
        }
        return setExtendedInfo(handle, kDeviceType, kUsers, 1, records.data(),
                               static_cast<uint32_t>(records.size() * sizeof(KxUserRecord)),
                               static_cast<uint32_t>(records.size()), 1);
    }

    uint32_t Error() { return getLastError(handle); }

    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
    decltype(&Kestralogix_SetExtendedInfo) setExtendedInfo = KX_RESOLVE(library, Kestralogix_SetExtendedInfo);
};

// A database uploaded and downloaded again: the same records, in the order of their top-level names as sent,
// each stored with its first letter upper-cased; limits come back in the instrument's scale (Fahrenheit here, as
// they were sent), delays cut to 255, blank corrective actions left out.
TEST_F(ThermometerRoundTrip, ADatabaseUploadedComesBackFromTheNextDownload) {
    ThermometerScenario scenario = Stocked();
    scenario.fahrenheit = true; // the download's scale
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    const std::vector<Record> sent = {
        {"toast", "Grill", 400.0, 300.0, 2, 20, 0x04, {"Again", " ", "Scrape"}},
        {"apple pie", "Oven", 350.5, 320.0, 2, 300, 0x0C, {}},
        {"toast", "Pan", 390.0, 310.0, 2, 0, 0x08, {"Turn"}},
        {"Milk", "", 0.0, 0.0, 2, 0, 0, {}},
    };
    DatabaseBuffer buffer = Layout3(sent);
    ASSERT_EQ(UploadDatabase(buffer), 1) << std::hex << Error();

    // Sorted before the first letters are raised, byte by byte: "Milk" goes before "apple pie".
    const std::vector<Record> expected = {
        {"Milk", "", 0.0, 0.0, 0, 0, 0, {}},
        {"Apple pie", "Oven", 350.5, 320.0, 2, 255, 0x0C, {}},
        {"Toast", "Grill", 400.0, 300.0, 2, 20, 0x04, {"Again", "Scrape"}},
        {"Toast", "Pan", 390.0, 310.0, 2, 0, 0x08, {"Turn"}},
    };
    std::vector<Record> got = DownloadDatabase();
    for (Record& record : got) {
        if (record.process.empty()) {
            record.scale = 0; // an entry without sub-entries has no limits, and so no scale to compare
        }
    }
    EXPECT_EQ(got, expected);
    // The users the instrument held stay.
    ASSERT_EQ(DownloadUsers().size(), 3u);
}

// A user list uploaded and downloaded again: the users with a name and a PIN code, with their passwords and
// flags as sent.
TEST_F(ThermometerRoundTrip, AUserListUploadedComesBackFromTheNextDownload) {
    ASSERT_NO_FATAL_FAILURE(Connect(Stocked()));
    const std::vector<User> sent = {{"Zoe", "2468", "zz top", 0x0101},
                                    {"adam", "13", "", 0x0002},
                                    {"Nobody", "", "x", 0x0100},
                                    {"Max", "00000000", "sixteen chars!!!", 0x0000}};
    ASSERT_EQ(UploadUsers(sent), 1) << std::hex << Error();
    const std::vector<User> expected = {sent[0], sent[1], sent[3]};
    EXPECT_EQ(DownloadUsers(), expected);
    // The database stays.
    EXPECT_EQ(DownloadDatabase().size(), 5u);
}

// A full instrument downloaded and uploaded to a blank one: the second instrument's database and password
// areas equal the first's byte for byte, though the limits travel in Celsius (the instrument's scale) and
// back to tenths of a degree Fahrenheit. This holds because the first instrument's database is already in
// the order an upload puts it in (top-level names sorted, first letters capital, names within the
// instrument's limits) and its limits are whole tenths of a degree Fahrenheit, which the records carry
// without loss; an upload would reorder or recase any other database.
TEST_F(ThermometerRoundTrip, AFullInstrumentCopiedToABlankOneHoldsTheSameAreas) {
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "generation 2" : "generation 1");
        ThermometerScenario source = Stocked();
        source.firmwareMinor = second ? 20 : 1; // firmware 1.20 or 1.01
        if (!second) {
            // The first generation keeps no corrective actions.
            for (kx::tools::ThermometerEntry& entry : source.entries) {
                for (kx::tools::ThermometerSubEntry& sub : entry.subs) {
                    sub.actions.clear();
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(Connect(source));
        const std::vector<Record> records = DownloadDatabase();
        const std::vector<User> users = DownloadUsers();
        ASSERT_EQ(records.size(), 5u);
        ASSERT_EQ(users.size(), 3u);
        const Bytes database = peer->Instrument().Area(1);
        const Bytes passwords = peer->Instrument().Area(3);

        ThermometerScenario blank;
        blank.linkWord = 0x7711;
        blank.firmwareMinor = source.firmwareMinor;
        ASSERT_NO_FATAL_FAILURE(Connect(blank));
        DatabaseBuffer buffer = Layout3(records);
        ASSERT_EQ(UploadDatabase(buffer), 1) << std::hex << Error();
        ASSERT_EQ(UploadUsers(users), 1) << std::hex << Error();

        const kx::tools::ThermometerInstrument copy = peer->Instrument();
        EXPECT_EQ(copy.Area(1), database);
        EXPECT_EQ(copy.Area(3), passwords);
        // And the simulator reads the same database and users out of both.
        ThermometerScenario held;
        ASSERT_TRUE(kx::tools::ReadDatabaseArea(copy.Area(1), second, held));
        ASSERT_TRUE(kx::tools::ReadPasswordArea(copy.Area(3), held.users));
        ASSERT_EQ(held.entries.size(), source.entries.size());
        for (size_t i = 0; i < held.entries.size(); ++i) {
            EXPECT_EQ(held.entries[i].name, source.entries[i].name);
            EXPECT_EQ(held.entries[i].subs.size(), source.entries[i].subs.size());
        }
        ASSERT_EQ(held.users.size(), source.users.size());
        for (size_t i = 0; i < held.users.size(); ++i) {
            EXPECT_EQ(held.users[i].pin, source.users[i].pin);
            EXPECT_EQ(held.users[i].password, source.users[i].password);
            EXPECT_EQ(held.users[i].flags, source.users[i].flags);
        }

        // The copy's downloads give what the first instrument's did.
        EXPECT_EQ(DownloadDatabase(), records);
        EXPECT_EQ(DownloadUsers(), users);
    }
}

} // namespace
