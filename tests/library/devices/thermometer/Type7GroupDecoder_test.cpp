// The decoders of the thermometer's database, readings and users groups, on area images built by the
// simulated thermometer's own code (tools/thermometer/ThermometerMemory.h) and damaged by hand.
#include "devices/thermometer/Type7GroupDecoder.h"

#include "core/base/ErrorCodes.h"
#include "platform/ByteOrder.h"
#include "tools/thermometer/ThermometerFrame.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using kx::tools::Bytes;
using kx::tools::ThermometerScenario;
using kx::type7::DecodedUser;
using kx::type7::GroupBuffer;
using kx::type7::GroupImages;
using kx::type7::GroupResult;

// The scale asked of a decoder comes back in the scale field of its records. The images hold
// limits and temperatures in tenths of a degree Fahrenheit, so under kFahrenheit a stored 1650 is
// 165.0, while kCelsius converts as well: a stored 1400 is 140.0 F and comes out as 60.0.
constexpr uint16_t kCelsius = 1;
constexpr uint16_t kFahrenheit = 2;

// The closing zero is not copied, so the area builders get the bare characters. The text must not
// be null.
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// Limits are tenths of a degree Fahrenheit, upper before lower. The actions keep their order,
// because a reading names one by its position, counted from 1.
kx::tools::ThermometerSubEntry Sub(const char* name, int16_t upper, int16_t lower, uint8_t alarms = 0,
                                   uint8_t delay = 0, std::vector<const char*> actions = {}) {
    kx::tools::ThermometerSubEntry sub;
    sub.name = Text(name);
    sub.upper = upper;
    sub.lower = lower;
    sub.alarms = alarms;
    sub.delay = delay;
    for (const char* action : actions) {
        sub.actions.push_back(Text(action));
    }
    return sub;
}

kx::tools::ThermometerUser User(const char* name, const char* pin, const char* password, uint16_t flags = 0) {
    kx::tools::ThermometerUser user;
    user.name = Text(name);
    user.pin = pin;
    user.password = Text(password);
    user.flags = flags;
    return user;
}

// entry, sub, user and action count from 1, and 0 stands for none. The time is the same for every
// reading, 2024-03-05 10:07:09, which the readings tests compare field by field.
kx::tools::ThermometerReading Reading(uint8_t entry, uint8_t sub, uint8_t user, int16_t tenths, uint8_t action = 0) {
    kx::tools::ThermometerReading reading;
    reading.entry = entry;
    reading.sub = sub;
    reading.user = user;
    reading.temperature = tenths;
    reading.time = kx::tools::ThermometerSeconds({2024, 3, 5, 10, 7, 9});
    reading.action = action;
    return reading;
}

// Two products, the first with two processes (corrective actions on the first), the second without any;
// two users; readings that name every part.
ThermometerScenario Kitchen() {
    ThermometerScenario scenario;
    scenario.entries.push_back(
        {Text("Chicken"), {Sub("Oven", 1650, 1400, 1, 10, {"Cook on", "Throw away"}), Sub("Fridge", 410, 330)}});
    scenario.entries.push_back({Text("Soup"), {}});
    scenario.users.push_back(User("Anna", "123", "secret"));
    scenario.users.push_back(User("Bert", "87654321", "Pass"));
    scenario.readings = {
        Reading(1, 1, 1, 1650, 2), // equal to the upper limit: no flag; the second corrective action
        Reading(1, 1, 2, 1651),    // above the upper limit
        Reading(1, 2, 0, 329),     // below the lower limit, no user
        Reading(0, 0, 0, 330),     // no entry (stored past every entry): no product, no sub-entry, no limits
        Reading(2, 1, 3, -400),    // the second entry has no sub-entry 1; user 3 does not exist
    };
    return scenario;
}

// The images of a scenario as the simulator builds them.
struct Areas {
    Bytes database;
    Bytes readings;
    Bytes passwords;
    bool generation2 = true;
    uint32_t readingCount = 0;

    explicit Areas(const ThermometerScenario& scenario)
        : database(kx::tools::BuildDatabaseArea(scenario)), readings(kx::tools::BuildReadingsArea(scenario)),
          passwords(kx::tools::BuildPasswordArea(scenario)), generation2(scenario.SecondGeneration()),
          readingCount(static_cast<uint32_t>(scenario.readings.size())) {}

    // Collects the current members for one decoder call, so a changed readingCount counts from the
    // next call on. The supported flags are fixed at 3, the value the database header must hand
    // back.
    GroupImages Images(uint16_t scale = kFahrenheit) const {
        GroupImages images;
        images.database = database;
        images.readings = readings;
        images.passwords = passwords;
        images.generation2 = generation2;
        images.readingCount = readingCount;
        images.scale = scale;
        images.supportedFlags = 3;
        return images;
    }
};

// Keeps the areas as a seed of the group decoders' fuzz target (fuzz/Type7Groups_fuzz.cpp gives the
// input's form) when the variable KX_TYPE7_GROUP_SEEDS names a folder.
void KeepSeed(const std::string& name, const Areas& areas, uint8_t group, uint8_t layout, uint8_t flags = 0) {
    const char* folder = std::getenv("KX_TYPE7_GROUP_SEEDS");
    if (folder == nullptr || folder[0] == '\0') {
        return;
    }
    // The groups are numbered 1, 2 and 4 in these tests, but the input holds an index from 0 to 2;
    // whatever is neither 1 nor 2 becomes the users group's index.
    const uint8_t groupIndex = group == 1 ? 0 : group == 2 ? 1 : 2;
    // In the third byte bit 0 marks the first generation, the inverse of generation2, and 0x08 is
    // set in every seed; the caller's flags are added to these.
    Bytes input{groupIndex, layout, static_cast<uint8_t>(flags | (areas.generation2 ? 0 : 1) | 0x08), 0};
    // Low byte first. Only the lowest 16 bits are kept, so a count or size has to stay below 65536
    // to be written whole.
    const auto add16 = [&input](size_t value) {
        input.push_back(static_cast<uint8_t>(value));
        input.push_back(static_cast<uint8_t>(value >> 8));
    };
    // The password area's size is not written: it is whatever remains after the two areas whose
    // sizes are given, which is why that area goes last.
    add16(areas.readingCount);
    add16(areas.database.size());
    add16(areas.readings.size());
    input.insert(input.end(), areas.database.begin(), areas.database.end());
    input.insert(input.end(), areas.readings.begin(), areas.readings.end());
    input.insert(input.end(), areas.passwords.begin(), areas.passwords.end());
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
}

// Makes a case's name usable as a file name: "layout 1, products first" becomes
// "layout-1--products-first". Names that differ in punctuation alone would give the same file.
std::string SeedName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        // The cast matters: std::isalnum is undefined for a negative value, which a plain char may
        // hold.
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    return name;
}

// The checksum behind the first `covered` bytes written again after a change.
void Reseal(Bytes& bytes, size_t covered) {
    kx::platform::StoreLE16(&bytes[covered], kx::tools::ThermometerCrc(std::span(bytes).first(covered)));
}

// The length L at offset 7 counts the checksum, which therefore lies at L - 2. L must still be
// right when this is called, so the cases that damage L itself do not use it.
void ResealDatabase(Bytes& image) {
    Reseal(image, kx::platform::LoadLE32(&image[7]) - 2);
}

// Where the first entry's first sub-entry starts in an image built by the simulator.
size_t FirstSub(const Bytes& image) {
    const size_t entry = image[2];
    return entry + 7 + image[entry + 6];
}

// Gives a null pointer a text of its own, so that a missing name and an empty one compare as
// different and a null never reaches std::string.
std::string TextOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string("(null)");
}

// The corrective actions of a layout-3 record, up to the empty text that ends them.
std::vector<std::string> Actions(const char* list) {
    std::vector<std::string> texts;
    for (const char* at = list; at != nullptr && *at != '\0'; at += std::strlen(at) + 1) {
        texts.emplace_back(at);
    }
    return texts;
}

// Decodes into a buffer of exactly the size a query answers; every pointer must lie inside it.
template <typename Decode> GroupResult DecodeFully(Decode decode, std::vector<uint8_t>& buffer) {
    const GroupResult query = decode(GroupBuffer{});
    if (!query.ok) {
        return query;
    }
    EXPECT_EQ(query.count, 0u) << "a size query writes no records";
    // The fill is not zero, so a byte the decoder leaves unwritten does not pass for a null
    // pointer or an end of text.
    buffer.assign(query.sizeNeeded, 0xEE);
    return decode(GroupBuffer{buffer.data(), static_cast<uint32_t>(buffer.size())});
}

// A null pointer passes, as it stands for an absent name. Otherwise the strict comparison demands
// that the closing zero lies in the buffer too: a text whose zero would be the first byte behind
// the end fails.
bool Inside(const std::vector<uint8_t>& buffer, const char* text) {
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    return text == nullptr || (at >= buffer.data() && at + std::strlen(text) < buffer.data() + buffer.size());
}

// ---- Database group ----

TEST(Type7DatabaseGroup, LayoutsOneToThreeNameEveryRecordByTheOrientation) {
    struct Case {
        const char* name;
        uint32_t layout;
        bool locationsFirst;
        // False for layout 1 even when locations come first: that layout puts the entry's name
        // into productName in both orientations. Layouts 2 and 3 follow the orientation.
        bool entryIsProcess; // where the entry's name goes
    };
    const Case cases[] = {
        {"layout 1, products first", 1, false, false}, {"layout 1, locations first", 1, true, false},
        {"layout 2, products first", 2, false, false}, {"layout 2, locations first", 2, true, true},
        {"layout 3, products first", 3, false, false}, {"layout 3, locations first", 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerScenario scenario = Kitchen();
        scenario.locationsFirst = c.locationsFirst;
        scenario.manualOrder = true;
        const Areas areas(scenario);
        KeepSeed("database-" + SeedName(c.name), areas, 1, static_cast<uint8_t>(c.layout));
        std::vector<uint8_t> buffer;
        const GroupResult result = DecodeFully(
            [&](GroupBuffer b) { return kx::type7::DecodeDatabaseGroup(areas.Images(), c.layout, b); }, buffer);
        ASSERT_TRUE(result.ok) << std::hex << result.error;
        ASSERT_EQ(result.count, 3u);

        // Layout 1 starts with its first record, whereas layouts 2 and 3 put a KxDatabaseHeader in
        // front. Only layout 3 has the longer records, so both the start and the stride depend on
        // the layout.
        const uint8_t* records = buffer.data();
        size_t stride = sizeof(KxDatabaseRecord);
        if (c.layout >= 2) {
            KxDatabaseHeader header;
            std::memcpy(&header, buffer.data(), sizeof header);
            EXPECT_EQ(header.size, sizeof(KxDatabaseHeader));
            // Bit 0 is locationsFirst and bit 1 is manualOrder, which every case sets: 2 with
            // products first, 3 with locations first.
            EXPECT_EQ(header.flags, (c.locationsFirst ? 1u : 0u) | 2u);
            EXPECT_EQ(header.supportedFlags, 3u);
            // The header holds a real address, not an offset, so it is valid only for the buffer
            // the decoder was given.
            EXPECT_EQ(header.firstRecord, buffer.data() + sizeof header);
            records += sizeof header;
            stride = c.layout == 3 ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
        }
        struct Expected {
            const char* entry;
            const char* sub; // null: the entry alone
            double upper;
            double lower;
            uint16_t flags;
            uint16_t delay;
            std::vector<std::string> actions;
        };
        // The alarms value 1 given to Oven in Kitchen() appears as flag 0x04 of the record, and
        // the limits 1650 and 1400 as 165.0 and 140.0.
        const Expected expected[] = {
            {"Chicken", "Oven", 165.0, 140.0, 0x04, 10, {"Cook on", "Throw away"}},
            {"Chicken", "Fridge", 41.0, 33.0, 0, 0, {}},
            {"Soup", nullptr, 0.0, 0.0, 0, 0, {}},
        };
        for (size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(i);
            // Cleared first, because for layouts 1 and 2 only the leading KxDatabaseRecord part is
            // copied in and correctiveActions has to stay null. This relies on that part being at
            // the start of KxDatabaseRecordEx.
            KxDatabaseRecordEx record{};
            std::memcpy(&record, records + i * stride, stride);
            const Expected& e = expected[i];
            const char* entryName = c.entryIsProcess ? record.record.processName : record.record.productName;
            const char* subName = c.entryIsProcess ? record.record.productName : record.record.processName;
            EXPECT_EQ(TextOf(entryName), e.entry);
            EXPECT_TRUE(Inside(buffer, entryName) && Inside(buffer, subName));
            if (e.sub == nullptr) {
                EXPECT_EQ(subName, nullptr);
                EXPECT_EQ(record.record.scale, 0u) << "a record of an entry alone is zeroed";
                continue;
            }
            EXPECT_EQ(TextOf(subName), e.sub);
            EXPECT_EQ(record.record.upperLimit, e.upper);
            EXPECT_EQ(record.record.lowerLimit, e.lower);
            EXPECT_EQ(record.record.scale, kFahrenheit);
            EXPECT_EQ(record.record.flags, e.flags);
            EXPECT_EQ(record.record.readingDelay, e.delay);
            if (c.layout == 3) {
                EXPECT_EQ(Actions(record.correctiveActions), e.actions);
                // A sub-entry without actions has a null pointer, not a pointer to an empty list.
                // Actions() gives the same result for both, hence the separate check.
                EXPECT_EQ(record.correctiveActions == nullptr, e.actions.empty());
            }
        }
    }
}

TEST(Type7DatabaseGroup, LimitsInTheRecordsScaleAndFirstGenerationSubEntries) {
    ThermometerScenario scenario = Kitchen();
    // This makes SecondGeneration() false, which the builders and, through Areas, the decoders go
    // by.
    scenario.firmwareMinor = 1; // generation 1: 12-byte sub-entries, no corrective actions
    for (auto& entry : scenario.entries) {
        for (auto& sub : entry.subs) {
            sub.actions.clear();
        }
    }
    const Areas areas(scenario);
    std::vector<uint8_t> buffer;
    const GroupResult result = DecodeFully(
        [&](GroupBuffer b) { return kx::type7::DecodeDatabaseGroup(areas.Images(kCelsius), 3, b); }, buffer);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.count, 3u);
    KxDatabaseRecordEx oven;
    // Layout 3 has the header in front, so the first record starts behind it.
    std::memcpy(&oven, buffer.data() + sizeof(KxDatabaseHeader), sizeof oven);
    EXPECT_EQ(TextOf(oven.record.productName), "Chicken");
    EXPECT_EQ(TextOf(oven.record.processName), "Oven");
    EXPECT_EQ(oven.record.scale, kCelsius);
    // 165.0 F is about 73.889 C, which has no exact binary form, so the Celsius limits are
    // compared with a tolerance; the Fahrenheit ones above are compared exactly.
    EXPECT_NEAR(oven.record.upperLimit, (165.0 - 32) / 1.8, 1e-4);
    EXPECT_NEAR(oven.record.lowerLimit, 60.0, 1e-4);
    EXPECT_EQ(oven.correctiveActions, nullptr);
}

// One product without processes gives one record with the product's name alone; the empty database gives
// none, and the header layouts still report its flags.
TEST(Type7DatabaseGroup, OneProductAloneAndTheEmptyDatabase) {
    ThermometerScenario single;
    single.entries.push_back({Text("Milk"), {}});
    const Areas one(single);
    std::vector<uint8_t> buffer;
    GroupResult result =
        DecodeFully([&](GroupBuffer b) { return kx::type7::DecodeDatabaseGroup(one.Images(), 1, b); }, buffer);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.count, 1u);
    KxDatabaseRecord record;
    std::memcpy(&record, buffer.data(), sizeof record);
    EXPECT_EQ(TextOf(record.productName), "Milk");
    EXPECT_EQ(record.processName, nullptr);
    // The 5 bytes are "Milk" with its closing zero. The missing process name is a null pointer and
    // takes no room for text.
    EXPECT_EQ(result.sizeNeeded, sizeof(KxDatabaseRecord) + 5);

    ThermometerScenario empty;
    empty.locationsFirst = true;
    const Areas none(empty);
    ASSERT_EQ(none.database.size(), 14u);
    // The same buffer is used again, so the name pointers in `record` are dead from here on.
    result = DecodeFully([&](GroupBuffer b) { return kx::type7::DecodeDatabaseGroup(none.Images(), 2, b); }, buffer);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.count, 0u);
    ASSERT_EQ(result.sizeNeeded, sizeof(KxDatabaseHeader));
    KxDatabaseHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(header.flags, 1u);

    // No database area at all is different from an empty database: it is no failure either, but in
    // layout 1 it needs no bytes.
    GroupImages noArea = none.Images();
    noArea.database = {};
    result = kx::type7::DecodeDatabaseGroup(noArea, 1, GroupBuffer{});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.sizeNeeded, 0u);
}

// A buffer too small (size 0 included) answers the bytes needed with count 0 and gets nothing written;
// layout 0 is a size query of layout 3.
TEST(Type7DatabaseGroup, ABufferTooSmallGetsTheSizeAndNothingElse) {
    const Areas areas(Kitchen());
    const GroupResult full = kx::type7::DecodeDatabaseGroup(areas.Images(), 3, GroupBuffer{});
    ASSERT_TRUE(full.ok);
    const GroupResult query = kx::type7::DecodeDatabaseGroup(areas.Images(), 0, GroupBuffer{});
    EXPECT_EQ(query.sizeNeeded, full.sizeNeeded);
    EXPECT_EQ(query.count, 0u);
    // A size of 0 comes with a valid pointer here, so it is the size that must stop the decoder.
    // One byte less than needed is the closest miss.
    for (const uint32_t size : {0u, full.sizeNeeded - 1}) {
        SCOPED_TRACE(size);
        // The memory is as large as the full answer although the decoder is told less. A write
        // beyond the stated size therefore still lands in the vector and shows up in the
        // comparison with 0xEE.
        std::vector<uint8_t> buffer(full.sizeNeeded, 0xEE);
        const GroupResult result = kx::type7::DecodeDatabaseGroup(areas.Images(), 3, GroupBuffer{buffer.data(), size});
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.sizeNeeded, full.sizeNeeded);
        EXPECT_EQ(result.count, 0u);
        EXPECT_EQ(buffer, std::vector<uint8_t>(full.sizeNeeded, 0xEE));
    }
    std::vector<uint8_t> buffer(full.sizeNeeded);
    const GroupResult exact =
        kx::type7::DecodeDatabaseGroup(areas.Images(), 3, GroupBuffer{buffer.data(), full.sizeNeeded});
    EXPECT_EQ(exact.count, 3u);
}

TEST(Type7DatabaseGroup, AnInitialisedVersionOtherThanZeroFailsTheDatabaseGroupOnly) {
    ThermometerScenario scenario = Kitchen();
    // The two halves of the byte are reported as two numbers with a point between them: 0x12 gives
    // "1.2".
    scenario.initialised = 0x12;
    const Areas areas(scenario);
    const GroupResult database = kx::type7::DecodeDatabaseGroup(areas.Images(), 1, GroupBuffer{});
    EXPECT_FALSE(database.ok);
    EXPECT_EQ(database.error, kx::kErrorInitialisedVersion);
    EXPECT_EQ(database.context, "1.2");
    EXPECT_TRUE(kx::type7::DecodeReadingsGroup(areas.Images(), 1, GroupBuffer{}).ok);
}

// ---- Damaged images ----

struct Damage {
    const char* name;
    // Runs on freshly built areas for each case, so the damages do not add up. A change covered by
    // the checksum has to end with ResealDatabase unless the case is meant to fail on the header
    // or the checksum.
    std::function<void(Areas&)> apply;
    bool fails;                     // every group fails with the database corrupt
    uint32_t databaseRecords = 0;   // else: what the database group still gives (layout 1), when known
    std::vector<std::string> names; // the entries' and sub-entries' names of those records, in order
};

// Two outcomes are told apart. If the header or checksum cannot be relied on, all three groups
// fail alike, since each of them needs the database. If the header holds and something inside is
// wrong, the groups succeed with what can still be reached.
TEST(Type7GroupsOnDamagedImages, CorruptHeadersFailAndDamagedStructureIsCut) {
    const Damage damages[] = {
        {"wrong checksum of the database", [](Areas& a) { a.database[20] ^= 0x01; }, true, 0, {}},
        {"L beyond the area",
         [](Areas& a) { kx::platform::StoreLE32(&a.database[7], static_cast<uint32_t>(a.database.size() + 1)); },
         true,
         0,
         {}},
        {"L too small for a header", [](Areas& a) { kx::platform::StoreLE32(&a.database[7], 12); }, true, 0, {}},
        {"first entry behind the user table",
         [](Areas& a) {
             // Offset 3 holds where the user table starts. With 5 there, the table would begin
             // before the first entry, which contradicts the order of the image although the
             // checksum is right.
             kx::platform::StoreLE32(&a.database[3], 5);
             ResealDatabase(a.database);
         },
         true,
         0,
         {}},
        {"distance of the first entry past the end",
         [](Areas& a) {
             // An entry's first two bytes give the distance to the next entry. With 0xFFF0 Soup
             // can no longer be reached, but Chicken itself is whole, so its two records remain.
             kx::platform::StoreLE16(&a.database[a.database[2]], 0xFFF0);
             ResealDatabase(a.database);
         },
         false,
         2,
         {"Chicken", "Oven", "Chicken", "Fridge"}},
        {"sub-entry and action counts beyond the image",
         [](Areas& a) {
             // Soup claims 200 sub-entries and Oven 255 corrective actions: whatever bytes follow are read
             // as far as they lie before the user table and the checksum, and no further.
             const size_t soup = a.database[2] + kx::platform::LoadLE16(&a.database[a.database[2]]);
             // Byte 4 of an entry is its number of sub-entries.
             a.database[soup + 4] = 200;
             // Byte 15 of a second-generation sub-entry is its number of corrective actions; their
             // text offsets, four bytes each, start at byte 16.
             a.database[FirstSub(a.database) + 15] = 255;
             ResealDatabase(a.database);
         },
         false,
         0,
         {}},
        {"sub-entry name offset at L-2",
         [](Areas& a) {
             // Bytes 11 to 14 of a sub-entry hold the offset of its name. L - 2 is where the
             // checksum starts, the first place where no text may lie. The sub-entry is kept with
             // an empty name, so the count stays at 3 and the others keep their positions.
             kx::platform::StoreLE32(&a.database[FirstSub(a.database) + 11],
                                     kx::platform::LoadLE32(&a.database[7]) - 2);
             ResealDatabase(a.database);
         },
         false,
         3,
         {"Chicken", "", "Chicken", "Fridge", "Soup", "(null)"}},
        {"sub-entry name that does not end before L-2",
         [](Areas& a) {
             // The name is moved onto the user table's last bytes, which hold no zero up to the checksum.
             const size_t end = kx::platform::LoadLE32(&a.database[7]) - 2;
             a.database[end - 1] = 'x';
             a.database[end - 2] = 'y';
             // The offset itself is within bounds this time; it is the search for the closing zero
             // that runs into the checksum. The result is again an empty name, not the letters
             // found up to there.
             kx::platform::StoreLE32(&a.database[FirstSub(a.database) + 11], static_cast<uint32_t>(end - 2));
             ResealDatabase(a.database);
         },
         false,
         3,
         {"Chicken", "", "Chicken", "Fridge", "Soup", "(null)"}},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        Areas areas(Kitchen());
        d.apply(areas);
        for (const uint8_t group : {1, 2, 4}) {
            KeepSeed("damaged-" + std::to_string(group) + "-" + SeedName(d.name), areas, group, 3);
        }
        // Taken after the damage was applied. The three calls are size queries: the images are
        // examined in full without a buffer, so errors already show here.
        const GroupImages images = areas.Images();
        std::vector<DecodedUser> users;
        const GroupResult results[] = {kx::type7::DecodeDatabaseGroup(images, 1, GroupBuffer{}),
                                       kx::type7::DecodeReadingsGroup(images, 2, GroupBuffer{}),
                                       kx::type7::DecodeUsersGroup(images, 1, GroupBuffer{}, users)};
        if (d.fails) {
            for (const GroupResult& result : results) {
                EXPECT_FALSE(result.ok);
                EXPECT_EQ(result.error, kx::kErrorMemoryCorrupt);
                // The value 1 goes with a corrupt database; a corrupt password area is reported
                // with 3 in the password test below.
                EXPECT_EQ(result.extended, 1u);
                EXPECT_TRUE(result.databaseUnreadable);
                EXPECT_EQ(result.sizeNeeded, 0u);
            }
            // A failed decode leaves no users in the list either.
            EXPECT_TRUE(users.empty());
            continue;
        }
        for (const GroupResult& result : results) {
            EXPECT_TRUE(result.ok) << std::hex << result.error;
        }
        std::vector<uint8_t> buffer;
        const GroupResult result =
            DecodeFully([&](GroupBuffer b) { return kx::type7::DecodeDatabaseGroup(images, 1, b); }, buffer);
        ASSERT_TRUE(result.ok);
        if (d.names.empty()) {
            continue; // only that nothing is read outside the image (the sanitizers watch it)
        }
        // The count must match before the loop, as the records are read from the buffer by it.
        ASSERT_EQ(result.count, d.databaseRecords);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < result.count; ++i) {
            KxDatabaseRecord record;
            std::memcpy(&record, buffer.data() + i * sizeof record, sizeof record);
            EXPECT_TRUE(Inside(buffer, record.productName) && Inside(buffer, record.processName));
            // In layout 1 with products first this is the entry's name, followed by the
            // sub-entry's, the order in which the table above lists them.
            names.push_back(TextOf(record.productName));
            names.push_back(TextOf(record.processName));
        }
        EXPECT_EQ(names, d.names);
    }
}

TEST(Type7GroupsOnDamagedImages, AUserCountBeyondTheImageIsCutToTheRecordsThatFit) {
    Areas areas(Kitchen());
    // The user table begins with its number of users, so this byte alone is changed and the
    // records of Anna and Bert stay whole.
    const size_t table = kx::platform::LoadLE32(&areas.database[3]);
    areas.database[table] = 255;
    ResealDatabase(areas.database);
    std::vector<DecodedUser> users;
    const GroupResult result = kx::type7::DecodeUsersGroup(areas.Images(), 1, GroupBuffer{}, users);
    ASSERT_TRUE(result.ok);
    // No buffer was given, so no records are written, but the list of decoded users is filled all
    // the same.
    EXPECT_EQ(result.count, 0u);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[1].name, "Bert");
}

// A corrective action whose text is not in the pool keeps its number: a reading that names the next
// action still gets that one's text, and one that names the lost action gets none.
TEST(Type7GroupsOnDamagedImages, ALostCorrectiveActionKeepsTheOthersInTheirPlaces) {
    ThermometerScenario scenario = Kitchen();
    // Both readings lie within Oven's limits and differ only in the action they name, the first or
    // the second.
    scenario.readings = {Reading(1, 1, 1, 1500, 1), Reading(1, 1, 1, 1500, 2)};
    Areas areas(scenario);
    const size_t oven = FirstSub(areas.database);
    // Offset 16 of the sub-entry is the text offset of its first action. It now points at the
    // checksum, where no text can be, while the second offset, four bytes on, is untouched.
    kx::platform::StoreLE32(&areas.database[oven + 16], kx::platform::LoadLE32(&areas.database[7]) - 2);
    ResealDatabase(areas.database);
    KeepSeed("lost-corrective-action", areas, 2, 2);

    std::vector<uint8_t> buffer;
    GroupResult result =
        DecodeFully([&](GroupBuffer b) { return kx::type7::DecodeReadingsGroup(areas.Images(), 2, b); }, buffer);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(result.count, 2u);
    KxReadingRecordEx readings[2];
    // The readings group has no header in layout 2, so its records start at the beginning of the
    // buffer.
    std::memcpy(readings, buffer.data(), sizeof readings);
    EXPECT_EQ(TextOf(readings[0].correctiveAction), "(null)");
    EXPECT_EQ(TextOf(readings[1].correctiveAction), "Throw away");

    // This refills the buffer that readings[] points into, so the checks on their texts have to
    // come before it. The database list simply leaves the lost action out, whereas the numbering
    // used by readings keeps its place.
    result = DecodeFully([&](GroupBuffer b) { return kx::type7::DecodeDatabaseGroup(areas.Images(), 3, b); }, buffer);
    ASSERT_TRUE(result.ok);
    KxDatabaseRecordEx first;
    std::memcpy(&first, buffer.data() + sizeof(KxDatabaseHeader), sizeof first);
    EXPECT_EQ(TextOf(first.record.processName), "Oven");
    EXPECT_EQ(Actions(first.correctiveActions), std::vector<std::string>{"Throw away"});
    EXPECT_TRUE(Inside(buffer, first.correctiveActions));
}

// ---- Readings group ----

TEST(Type7ReadingsGroup, EveryReadingNamesItsPartsAndCarriesItsLimitFlags) {
    struct Expected {
        double temperature;
        uint16_t flags;
        const char* product;
        const char* process;
        const char* user;
        const char* action;
    };
    // Flag 0x02 means above the upper limit and 0x08 below the lower one. Being equal is neither:
    // 165.0 against 165.0 gives 0, while 165.1 gives 0x02. The -40.0 reading has no sub-entry, so
    // there are no limits it could break and its flags stay 0.
    const Expected expected[] = {
        {165.0, 0x00, "Chicken", "Oven", "Anna", "Throw away"}, {165.1, 0x02, "Chicken", "Oven", "Bert", nullptr},
        {32.9, 0x08, "Chicken", "Fridge", nullptr, nullptr},    {33.0, 0x00, nullptr, nullptr, nullptr, nullptr},
        {-40.0, 0x00, "Soup", nullptr, nullptr, nullptr},
    };
    for (const bool generation2 : {true, false}) {
        for (const uint32_t layout : {1u, 2u}) {
            SCOPED_TRACE(std::string(generation2 ? "generation 2" : "generation 1") + ", layout " +
                         std::to_string(layout));
            ThermometerScenario scenario = Kitchen();
            if (!generation2) {
                scenario.firmwareMinor = 1;
                // Oven is the only sub-entry of Kitchen() with corrective actions, so clearing its
                // list is enough for the first generation.
                scenario.entries[0].subs[0].actions.clear();
            }
            const Areas areas(scenario);
            KeepSeed(std::string("readings-") + (generation2 ? "2" : "1") + "-layout-" + std::to_string(layout), areas,
                     2, static_cast<uint8_t>(layout), 0x02);
            std::vector<uint8_t> buffer;
            const GroupResult result = DecodeFully(
                [&](GroupBuffer b) { return kx::type7::DecodeReadingsGroup(areas.Images(), layout, b); }, buffer);
            ASSERT_TRUE(result.ok);
            ASSERT_EQ(result.count, std::size(expected));
            const size_t stride = layout == 2 ? sizeof(KxReadingRecordEx) : sizeof(KxReadingRecord);
            for (size_t i = 0; i < std::size(expected); ++i) {
                SCOPED_TRACE(i);
                // Cleared so that in layout 1, where only the leading KxReadingRecord part is
                // copied in, the action pointer stays null.
                KxReadingRecordEx record{};
                std::memcpy(&record, buffer.data() + i * stride, stride);
                const Expected& e = expected[i];
                EXPECT_DOUBLE_EQ(record.reading.temperature, e.temperature);
                EXPECT_EQ(record.reading.scale, kFahrenheit);
                EXPECT_EQ(record.reading.flags, e.flags);
                EXPECT_EQ(TextOf(record.reading.productName), TextOf(e.product));
                EXPECT_EQ(TextOf(record.reading.processName), TextOf(e.process));
                EXPECT_EQ(TextOf(record.reading.userName), TextOf(e.user));
                EXPECT_TRUE(Inside(buffer, record.reading.productName) && Inside(buffer, record.reading.userName));
                const KxDateTime& t = record.reading.time;
                EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
                          std::vector<int>({2024, 3, 5, 10, 7, 9}));
                if (layout == 2) {
                    // Generation 1 readings never carry a corrective action.
                    EXPECT_EQ(TextOf(record.correctiveAction), TextOf(generation2 ? e.action : nullptr));
                }
            }
        }
    }
}

// The entry byte as the instrument keeps it: 0 and 1 both name the first entry; an index past the entries names
// none, and the reading then has neither product nor process/location.
TEST(Type7ReadingsGroup, EntryIndexesZeroAndOneNameTheFirstEntryAndOnePastTheEntriesNone) {
    const struct {
        uint8_t entryByte;
        const char* product;
        const char* process;
    } cases[] = {{0, "Chicken", "Oven"},
                 {1, "Chicken", "Oven"},
                 {2, "Soup", nullptr},
                 {3, nullptr, nullptr},
                 {0xFF, nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.entryByte});
        ThermometerScenario scenario = Kitchen();
        scenario.readings = {Reading(1, 1, 1, 1500)};
        Areas areas(scenario);
        // The first byte of a reading is its entry index. It is set by hand to control the stored
        // value itself, as the builder writes an entry of 0 differently. No checksum has to be
        // written again for this area.
        areas.readings[0] = c.entryByte;
        std::vector<uint8_t> buffer;
        const GroupResult result =
            DecodeFully([&](GroupBuffer b) { return kx::type7::DecodeReadingsGroup(areas.Images(), 1, b); }, buffer);
        ASSERT_EQ(result.count, 1u);
        KxReadingRecord record;
        std::memcpy(&record, buffer.data(), sizeof record);
        // Checks for null directly, since TextOf would also accept a product really named
        // "(null)".
        EXPECT_EQ(record.productName == nullptr, c.product == nullptr);
        EXPECT_EQ(TextOf(record.productName), TextOf(c.product));
        EXPECT_EQ(TextOf(record.processName), TextOf(c.process));
        EXPECT_EQ(TextOf(record.userName), "Anna");
    }
}

TEST(Type7ReadingsGroup, CountsScalesTimesAndOrientation) {
    ThermometerScenario scenario = Kitchen();
    scenario.locationsFirst = true; // the entries are then processes/locations
    // The last second of a leap year needs bit 24 of the time within the year.
    kx::tools::ThermometerReading late = Reading(1, 1, 1, 1000);
    // Counted in seconds from the start of the year this is 366 * 86400 - 1 = 31622399, which lies
    // above 2^24 = 16777216. A decoder that kept only the 24 lower bits would give a date in June.
    late.time = kx::tools::ThermometerSeconds({2024, 12, 31, 23, 59, 59});
    scenario.readings = {late};
    Areas areas(scenario);
    std::vector<uint8_t> buffer;
    GroupResult result = DecodeFully(
        [&](GroupBuffer b) { return kx::type7::DecodeReadingsGroup(areas.Images(kCelsius), 1, b); }, buffer);
    ASSERT_EQ(result.count, 1u);
    KxReadingRecord record;
    std::memcpy(&record, buffer.data(), sizeof record);
    // Unlike in the database group, layout 1 follows the orientation here: the entry is named as
    // the process and the sub-entry as the product.
    EXPECT_EQ(TextOf(record.processName), "Chicken");
    EXPECT_EQ(TextOf(record.productName), "Oven");
    EXPECT_NEAR(record.temperature, (100.0 - 32) / 1.8, 1e-4);
    EXPECT_EQ(record.scale, kCelsius);
    EXPECT_EQ(std::vector<int>({record.time.year, record.time.month, record.time.day, record.time.second}),
              std::vector<int>({2024, 12, 31, 59}));

    // The instrument's count decides, cut to the whole readings the area holds; a count of 0 is empty.
    const uint32_t one = kx::type7::DecodeReadingsGroup(areas.Images(), 1, GroupBuffer{}).sizeNeeded;
    areas.readingCount = 5;
    EXPECT_EQ(kx::type7::DecodeReadingsGroup(areas.Images(), 1, GroupBuffer{}).sizeNeeded, one);
    // One byte short, the area no longer holds a single whole reading, and the partial one is
    // dropped.
    areas.readings.resize(areas.readings.size() - 1);
    EXPECT_EQ(kx::type7::DecodeReadingsGroup(areas.Images(), 1, GroupBuffer{}).sizeNeeded, 0u);
    areas.readingCount = 0;
    // The area holds five readings again, so the 0 below can only come from the count.
    areas.readings = kx::tools::BuildReadingsArea(Kitchen());
    EXPECT_EQ(kx::type7::DecodeReadingsGroup(areas.Images(), 1, GroupBuffer{}).sizeNeeded, 0u);
}

// ---- Users group ----

TEST(Type7UsersGroup, UsersWithPinsPasswordsAndTheBit8Rule) {
    struct Case {
        const char* name;
        uint16_t annaFlags;
        uint16_t bertFlags;
        uint16_t annaRecord;
        uint16_t bertRecord;
    };
    // The rule looks at the whole user table, not at a single user. With 0x0000 and 0x0003 nobody
    // has bit 8 (0x0100), so both records get it and become 0x0100 and 0x0103. As soon as Anna
    // carries it, Bert's 0x0003 stays as it is.
    const Case cases[] = {
        {"no user carries bit 8: every record gets it", 0x0000, 0x0003, 0x0100, 0x0103},
        {"one user carries bit 8: flags as stored", 0x0100, 0x0003, 0x0100, 0x0003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThermometerScenario scenario = Kitchen();
        scenario.users[0].flags = c.annaFlags;
        scenario.users[1].flags = c.bertFlags;
        const Areas areas(scenario);
        std::vector<DecodedUser> users;
        std::vector<uint8_t> buffer;
        const GroupResult result = DecodeFully(
            [&](GroupBuffer b) { return kx::type7::DecodeUsersGroup(areas.Images(), 1, b, users); }, buffer);
        ASSERT_TRUE(result.ok);
        ASSERT_EQ(result.count, 2u);
        ASSERT_EQ(users.size(), 2u);
        EXPECT_EQ(users[0].name, "Anna");
        EXPECT_EQ(users[0].pin, "123");
        EXPECT_EQ(users[0].password, "secret");
        EXPECT_EQ(users[1].pin, "87654321");
        KxUserRecord records[2];
        std::memcpy(records, buffer.data(), sizeof records);
        EXPECT_EQ(records[0].flags, c.annaRecord);
        EXPECT_EQ(records[1].flags, c.bertRecord);
        EXPECT_EQ(TextOf(records[1].name), "Bert");
        EXPECT_EQ(TextOf(records[1].pin), "87654321");
        EXPECT_EQ(TextOf(records[1].password), "Pass");
        EXPECT_TRUE(Inside(buffer, records[0].password) && Inside(buffer, records[0].pin));
    }
}

TEST(Type7UsersGroup, PinFields) {
    struct Case {
        const char* name;
        std::array<uint8_t, 4> field;
        const char* digits;
    };
    // Each byte holds two digits, the upper half first. The code ends at the first half that is no
    // digit, and nothing behind it is read: 0x1A 0x23 gives "1", not "123". 0xF3 ends the code
    // with its upper half, so its 3 is lost as well.
    const Case cases[] = {
        {"three digits", {0x12, 0x3F, 0xFF, 0xFF}, "123"},
        {"eight digits", {0x87, 0x65, 0x43, 0x21}, "87654321"},
        {"none", {0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {"a byte from 0xF0 ends at once", {0x12, 0xF3, 0x45, 0xFF}, "12"},
        {"a nibble that is no digit ends the code", {0x1A, 0x23, 0xFF, 0xFF}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kx::type7::DecodePinField(c.field), c.digits);
    }
}

TEST(Type7UsersGroup, ThePasswordArea) {
    struct Case {
        const char* name;
        std::function<void(Areas&)> apply;
        bool ok;
        uint32_t error;
        uint32_t extended;
        std::vector<std::string> passwords; // when ok
    };
    const Case cases[] = {
        {"as built", [](Areas&) {}, true, 0, 0, {"secret", "Pass"}},
        {"no password data", [](Areas& a) { a.passwords.clear(); }, true, 0, 0, {"", ""}},
        {"records' length for one user",
         [](Areas& a) {
             // Offset 4 holds the length of the records, which start at offset 8; 18 bytes are one
             // user's record. The checksum follows the stated length, not the end of the area, so
             // it is written at 26. Bert then has no record and gets an empty password.
             kx::platform::StoreLE32(&a.passwords[4], 18);
             Reseal(a.passwords, 8 + 18);
         },
         true,
         0,
         0,
         {"secret", ""}},
        {"wrong checksum", [](Areas& a) { a.passwords[12] ^= 0x20; }, false, kx::kErrorMemoryCorrupt, 3, {}},
        {"records shorter than item 26 says",
         [](Areas& a) { kx::platform::StoreLE32(&a.passwords[4], static_cast<uint32_t>(a.passwords.size())); },
         false,
         kx::kErrorMemoryCorrupt,
         3,
         {}},
        {"area shorter than its header",
         [](Areas& a) { a.passwords.resize(9); },
         false,
         kx::kErrorMemoryCorrupt,
         3,
         {}},
        {"version word not 0",
         [](Areas& a) {
             a.passwords[2] = 1;
             // Written again so that the version is what the decoder objects to; otherwise the
             // case would end as a wrong checksum with a different error.
             Reseal(a.passwords, a.passwords.size() - 2);
         },
         false,
         kx::kErrorDataSegmentVersion,
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Areas areas(Kitchen());
        c.apply(areas);
        KeepSeed("users-" + SeedName(c.name), areas, 4, 1);
        std::vector<DecodedUser> users;
        // Layout 0 without a buffer only asks for the size, yet the user list is filled, which is
        // all this test needs.
        const GroupResult result = kx::type7::DecodeUsersGroup(areas.Images(), 0, GroupBuffer{}, users);
        ASSERT_EQ(result.ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(result.extended, c.extended);
            // Set for corrupt data only: a version that is not 0 fails the group too, but does not
            // mark the passwords as unreadable.
            EXPECT_EQ(result.passwordsUnreadable, c.error == kx::kErrorMemoryCorrupt);
            // A bad password area costs the whole users group: names and PINs are not given out
            // without it, although the database they come from is intact.
            EXPECT_TRUE(users.empty());
            continue;
        }
        std::vector<std::string> passwords;
        for (const DecodedUser& user : users) {
            passwords.push_back(user.password);
        }
        EXPECT_EQ(passwords, c.passwords);
    }
}

} // namespace
