// The thermometer's database upload on bytes: caller records and areas read in, new area images and the
// upload's plan out. The expected images are written out by hand here, with their own checksum.
#include "devices/thermometer/Type7Upload.h"

#include "kxapi32a.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kx::type7 {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kInvalidItem = 0x20000019;
constexpr uint32_t kOutOfMemory = 0x20000041;
constexpr uint32_t kCapacity = 0x20000025;
constexpr uint32_t kConfigurationUnsupported = 0x20000026;

// CRC-16/X.25 (reflected 0x1021, start and final xor 0xFFFF), low byte first behind the bytes.
Bytes WithCrc(Bytes bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        }
    }
    crc ^= 0xFFFF;
    bytes.push_back(static_cast<uint8_t>(crc));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    return bytes;
}

void Put(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void PutZeros(Bytes& bytes, size_t n) {
    bytes.insert(bytes.end(), n, 0);
}

UploadRecord Record(std::string_view product, std::string_view process, double upper = 0.0, double lower = 0.0) {
    UploadRecord record;
    record.product = product;
    record.process = process;
    record.scale = 2; // Fahrenheit
    record.upper = upper;
    record.lower = lower;
    return record;
}

UploadInstrument Instrument(bool generation2 = true) {
    UploadInstrument instrument;
    instrument.generation2 = generation2;
    instrument.databaseAreaSize = 4096;
    return instrument;
}

UploadResult Upload(const std::vector<UploadRecord>& records, const UploadInstrument& instrument = Instrument(),
                    bool processFirst = false, bool manual = false) {
    UploadDatabase database;
    database.processFirst = processFirst;
    database.manualOrder = manual;
    database.records = records;
    return EncodeDatabaseUpload(instrument, database);
}

// The records of the hand-written images: "apple" with two processes (the first with two corrective
// actions, one blank), and "beans" without any.
std::vector<UploadRecord> FruitAndBeans() {
    UploadRecord oven = Record("apple", "Oven", 100.0, 50.0);
    oven.flags = 0x0004; // alarm flags 1
    oven.delay = 10;
    oven.actions = {"Cook", "  ", "Bin"};
    return {oven, Record("apple", "Fridge", 41.0, 33.0), Record("beans", "")};
}

// Generation 2: entries chained, 16-byte sub-entries chained with their actions, pool offsets from the
// image's start, the empty user table last.
Bytes FruitAndBeansGeneration2() {
    Bytes image = {0x00, 0x00, 0x0B, 96, 0, 0, 0, 99, 0, 0, 0};
    // Entry "Apple" at 11: next 52, back 0, two sub-entries.
    image.insert(image.end(), {52, 0, 0, 0, 2, 0, 5});
    Put(image, "Apple");
    // Sub-entry at 23: next 24, back 0, alarms 1, upper 1000, lower 500, delay 10, name at 75, two actions
    // at 80 and 85.
    image.insert(image.end(),
                 {24, 0, 0, 0, 1, 0, 0xE8, 0x03, 0xF4, 0x01, 10, 75, 0, 0, 0, 2, 80, 0, 0, 0, 85, 0, 0, 0});
    // Sub-entry at 47: next 0, back 24, upper 410, lower 330, name at 89, no actions.
    image.insert(image.end(), {0, 0, 24, 0, 0, 0, 0x9A, 0x01, 0x4A, 0x01, 0, 89, 0, 0, 0, 0});
    // Entry "Beans" at 63: back 52, no sub-entries.
    image.insert(image.end(), {0, 0, 52, 0, 0, 0, 5});
    Put(image, "Beans");
    // The pool at 75, then the user table at 96.
    for (const char* text : {"Oven", "Cook", "Bin", "Fridge"}) {
        Put(image, text);
        image.push_back(0);
    }
    image.push_back(0);
    return WithCrc(image);
}

// Generation 1: 12-byte sub-entries end to end, name offsets from each sub-entry's start, no actions.
Bytes FruitAndBeansGeneration1() {
    Bytes image = {0x00, 0x00, 0x0B, 71, 0, 0, 0, 74, 0, 0, 0};
    image.insert(image.end(), {36, 0, 0, 0, 2, 0, 5});
    Put(image, "Apple");
    image.insert(image.end(), {1, 0, 0xE8, 0x03, 0xF4, 0x01, 10, 36, 0, 0, 0, 0}); // at 23, name at 59
    image.insert(image.end(), {0, 0, 0x9A, 0x01, 0x4A, 0x01, 0, 29, 0, 0, 0, 0});  // at 35, name at 64
    image.insert(image.end(), {0, 0, 36, 0, 0, 0, 5});
    Put(image, "Beans");
    for (const char* text : {"Oven", "Fridge"}) {
        Put(image, text);
        image.push_back(0);
    }
    image.push_back(0);
    return WithCrc(image);
}

Bytes EmptyPasswordArea() {
    return WithCrc(Bytes(8, 0));
}

TEST(Type7Upload, DatabaseImagesOfBothGenerationsByteForByte) {
    const std::vector<UploadRecord> records = FruitAndBeans();
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second ? "generation 2" : "generation 1");
        const UploadResult result = Upload(records, Instrument(second));
        ASSERT_FALSE(result.failure);
        EXPECT_EQ(result.images.database, second ? FruitAndBeansGeneration2() : FruitAndBeansGeneration1());
        EXPECT_TRUE(result.images.databaseChanged);
        // Nothing was read of the password area: the empty one, to be written.
        EXPECT_EQ(result.images.passwords, EmptyPasswordArea());
        EXPECT_TRUE(result.images.passwordsChanged);
    }
}

// The sub-entry fields: limits converted from the record's scale, clamped to -40 and 572 degrees
// Fahrenheit, in tenths; the delay at most 255; the alarm flags from bits 2-3 of the record's flags.
TEST(Type7Upload, SubEntryFields) {
    struct Case {
        const char* name;
        double upper;
        double lower;
        uint16_t scale;
        uint16_t delay;
        uint16_t flags;
        int16_t storedUpper;
        int16_t storedLower;
        uint8_t storedDelay;
        uint8_t storedAlarms;
    };
    const Case cases[] = {
        {"1000 and -50 degrees Celsius are clamped", 1000.0, -50.0, 1, 0, 0, 5720, -400, 0, 0},
        {"Celsius converted", 100.0, 5.0, 1, 0, 0, 2120, 410, 0, 0},
        {"Kelvin converted", 373.15, 273.15, 8, 0, 0, 2120, 320, 0, 0},
        {"tenths rounded, not cut", 41.3, -0.1, 2, 0, 0, 413, -1, 0, 0},
        {"a delay of 300 is stored as 255", 0.0, 0.0, 2, 300, 0, 0, 0, 255, 0},
        {"a delay of 255 stays", 0.0, 0.0, 2, 255, 0, 0, 0, 255, 0},
        {"alarm flags from bits 2 and 3 only", 0.0, 0.0, 2, 0, 0xFFF3 | 0x0008, 0, 0, 0, 2},
        {"a record without a scale is in the default scale", 100.0, 0.0, 0, 0, 0, 2120, 320, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadRecord record = Record("Soup", "Pot", c.upper, c.lower);
        record.scale = c.scale;
        record.delay = c.delay;
        record.flags = c.flags;
        UploadInstrument instrument = Instrument();
        instrument.defaultScale = 1;
        const UploadResult result = Upload({record}, instrument);
        ASSERT_FALSE(result.failure);
        const Bytes& image = result.images.database;
        const size_t sub = 11 + 7 + 4; // behind the entry "Soup"
        ASSERT_GT(image.size(), sub + 16);
        EXPECT_EQ(static_cast<int16_t>(image[sub + 6] | image[sub + 7] << 8), c.storedUpper);
        EXPECT_EQ(static_cast<int16_t>(image[sub + 8] | image[sub + 9] << 8), c.storedLower);
        EXPECT_EQ(image[sub + 10], c.storedDelay);
        EXPECT_EQ(image[sub + 4], c.storedAlarms);
    }
}

// The entry names of an image, in order, by walking the next distances from the first entry.
std::vector<std::string> EntryNames(const Bytes& image) {
    std::vector<std::string> names;
    size_t at = image[2];
    const size_t userTable = image[3] | image[4] << 8;
    while (at < userTable) {
        names.emplace_back(image.begin() + static_cast<ptrdiff_t>(at + 7),
                           image.begin() + static_cast<ptrdiff_t>(at + 7 + image[at + 6]));
        const size_t next = image[at] | image[at + 1] << 8;
        if (next == 0) {
            break;
        }
        at += next;
    }
    return names;
}

// Sorted byte by byte (capitals before small letters), equal names keeping their order; manual ordering
// keeps the caller's; stored names get a capital first letter and are cut to the instrument's limit.
TEST(Type7Upload, OrderAndStoredNames) {
    const std::vector<UploadRecord> records = {Record("pear", "A"),
                                               Record("Zucchini", ""),
                                               Record("apple", ""),
                                               Record("pear", "B"),
                                               Record("  Kale", ""),
                                               Record("9 grain", ""),
                                               Record("Mushrooms, wild and dried", "")};
    UploadResult sorted = Upload(records);
    ASSERT_FALSE(sorted.failure);
    EXPECT_EQ(EntryNames(sorted.images.database),
              (std::vector<std::string>{"9 grain", "Kale", "Mushrooms, wild", "Zucchini", "Apple", "Pear"}));
    // The two "pear" records keep their order as the entry's sub-entries: A first.
    const Bytes& image = sorted.images.database;
    const std::string text(image.begin(), image.end());
    EXPECT_LT(text.find(std::string("A\0B\0", 4)), text.size());

    std::vector<UploadRecord> unsorted = records;
    unsorted.erase(unsorted.begin() + 3); // one "pear" group: the same name twice would be a duplicate entry
    UploadResult manual = Upload(unsorted, Instrument(), false, true);
    ASSERT_FALSE(manual.failure);
    EXPECT_EQ(EntryNames(manual.images.database),
              (std::vector<std::string>{"Pear", "Zucchini", "Apple", "Kale", "9 grain", "Mushrooms, wild"}));
    EXPECT_EQ(manual.images.database[1], 0x01) << "the manual-ordering flag";
}

// Process/location first: processes are the entries and the flag is stored, where the instrument keeps
// flags; without them the records are taken product first and those without a product are left out.
TEST(Type7Upload, Orientation) {
    const std::vector<UploadRecord> records = {Record("Soup", "Pot"), Record("", "Oven"), Record("Stew", "Oven")};
    UploadInstrument keeps = Instrument();
    const UploadResult processFirst = Upload(records, keeps, true);
    ASSERT_FALSE(processFirst.failure);
    EXPECT_EQ(EntryNames(processFirst.images.database), (std::vector<std::string>{"Oven", "Pot"}));
    EXPECT_EQ(processFirst.images.database[1], 0x02);

    UploadInstrument old = Instrument();
    old.orderingFlags = false;
    const UploadResult productFirst = Upload(records, old, true, true);
    ASSERT_FALSE(productFirst.failure);
    EXPECT_EQ(EntryNames(productFirst.images.database), (std::vector<std::string>{"Soup", "Stew"}));
    EXPECT_EQ(productFirst.images.database[1], 0x00);
}

// Names that cannot be stored: extended value 1 for a process/location, 3 for a product.
TEST(Type7Upload, IllegalAndDuplicateNames) {
    struct Case {
        const char* name;
        std::vector<UploadRecord> records;
        bool processFirst;
        uint32_t extended;
        bool manual = false;
    };
    const Case cases[] = {
        {"a product beginning with a sign", {Record("Soup", ""), Record("-Soup", "")}, false, 3},
        {"a product with a control character", {Record("So\tup", "")}, false, 3},
        {"a product with a byte above 127", {Record("Soup", ""), Record("Cr\xC3\xA8me", "")}, false, 3},
        {"an empty product", {Record("Soup", ""), Record("   ", "Pot")}, false, 3},
        {"a location beginning with a sign", {Record("Soup", "#1")}, true, 1},
        {"a product twice with one process", {Record("Soup", "Pot"), Record("Soup", "Pot")}, false, 1},
        {"a location twice with one product", {Record("Soup", "Pot"), Record("Soup", "Pot")}, true, 3},
        {"products that store as one name", {Record("soup", ""), Record("Soup", "")}, false, 3},
        {"locations that store as one name", {Record("", "oven"), Record("", "Oven")}, true, 1},
        {"a product in two places of a manual order",
         {Record("Soup", "Pot"), Record("Stew", ""), Record("Soup", "Pan")},
         false,
         3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UploadResult result = Upload(c.records, Instrument(), c.processFirst, c.manual);
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure->code, kInvalidItem);
        EXPECT_EQ(result.failure->extended, c.extended);
    }
    // The same process under two products is no duplicate.
    EXPECT_FALSE(Upload({Record("Soup", "Pot"), Record("Stew", "Pot")}).failure);
}

// An entry whose size would not fit the 16-bit distance to the next one is refused, not wrapped.
TEST(Type7Upload, AnEntryTooLargeForItsDistance) {
    const std::string text(255, 'x');
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        names.push_back("P" + std::to_string(1000 + i));
    }
    std::vector<UploadRecord> records;
    for (const std::string& name : names) {
        UploadRecord record = Record("Big", name);
        record.actions.assign(255, text);
        records.push_back(record);
    }
    records.push_back(Record("Small", ""));
    const UploadResult result = Upload(records);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->code, kCapacity);
    EXPECT_EQ(result.failure->extended, 7u + 3u + 100u * (16u + 4u * 255u));
    records.pop_back(); // the last entry has no distance to fill
    EXPECT_FALSE(Upload(records).failure);
}

UploadUser User(std::string_view name, std::string_view pin, std::string_view password = "", uint16_t flags = 0) {
    return UploadUser{name, pin, password, flags};
}

TEST(Type7Upload, UserTableAndPasswordsByteForByte) {
    const std::vector<UploadUser> users = {User("anna", "1234", "secret", 0x0001), User("Nobody", ""),
                                           User("Bob", "567")};
    const UploadResult result = EncodeUserUpload(Instrument(), users);
    ASSERT_FALSE(result.failure);
    // The empty database's table byte makes way for the table: count, then PIN and 20-byte name each.
    Bytes database = {0x00, 0x00, 0x0B, 11, 0, 0, 0, 62, 0, 0, 0, 2, 0x12, 0x34, 0xFF, 0xFF};
    Put(database, "anna");
    PutZeros(database, 16);
    database.insert(database.end(), {0x56, 0x7F, 0xFF, 0xFF});
    Put(database, "Bob");
    PutZeros(database, 17);
    EXPECT_EQ(result.images.database, WithCrc(database));
    // No user carries bit 8: every one gets it.
    Bytes passwords = {0, 0, 0, 0, 36, 0, 0, 0, 0x01, 0x01};
    Put(passwords, "secret");
    PutZeros(passwords, 10);
    passwords.insert(passwords.end(), {0x00, 0x01});
    PutZeros(passwords, 16);
    EXPECT_EQ(result.images.passwords, WithCrc(passwords));
    EXPECT_TRUE(result.images.databaseChanged);
    EXPECT_TRUE(result.images.passwordsChanged);

    // With bit 8 on one user, the others keep their flags.
    const UploadResult flagged =
        EncodeUserUpload(Instrument(), std::vector{User("A", "1", "", 0x0100), User("B", "2")});
    ASSERT_FALSE(flagged.failure);
    EXPECT_EQ(flagged.images.passwords[8 + 1], 0x01);
    EXPECT_EQ(flagged.images.passwords[8 + 18 + 1], 0x00);
}

TEST(Type7Upload, UserRules) {
    struct Case {
        const char* name;
        std::vector<UploadUser> users;
        uint32_t extended; // 0: no failure
        uint8_t stored;
    };
    std::vector<std::string> names;
    std::vector<std::string> pins;
    for (int i = 0; i < 21; ++i) {
        names.push_back("User" + std::to_string(i));
        pins.push_back(std::to_string(i));
    }
    std::vector<UploadUser> many;
    for (int i = 0; i < 21; ++i) {
        many.push_back(User(names[i], pins[i]));
    }
    const Case cases[] = {
        {"a PIN with a letter", {User("A", "12a4")}, 2, 0},
        {"a PIN of nine digits", {User("A", "123456789")}, 2, 0},
        {"a PIN of eight digits", {User("A", "12345678")}, 0, 1},
        {"an empty PIN is not uploaded", {User("A", ""), User("B", "1")}, 0, 1},
        {"an empty name is not uploaded", {User("", "2"), User("B", "1")}, 0, 1},
        {"two users of one name", {User("A", "1"), User("A", "2")}, 4, 0},
        {"names alike in their first 20 characters",
         {User("Abcdefghijklmnopqrst1", "1"), User("Abcdefghijklmnopqrst2", "2")},
         4,
         0},
        {"two users of one PIN", {User("A", "1"), User("B", "1")}, 4, 0},
        {"twenty-one users upload as twenty", many, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UploadResult result = EncodeUserUpload(Instrument(), c.users);
        if (c.extended != 0) {
            ASSERT_TRUE(result.failure);
            EXPECT_EQ(result.failure->code, kInvalidItem);
            EXPECT_EQ(result.failure->extended, c.extended);
            continue;
        }
        ASSERT_FALSE(result.failure);
        EXPECT_EQ(result.images.database[11], c.stored);
        EXPECT_EQ(result.images.database.size(), 11u + 1 + 24u * c.stored + 2);
        EXPECT_EQ(result.images.passwords.size(), 10u + 18u * c.stored);
    }
}

// What the instrument holds goes back unchanged: a database upload keeps the user table and the password
// area it read, and uploading the same records again changes nothing.
TEST(Type7Upload, WhatWasReadComesBackUnchanged) {
    const UploadResult users = EncodeUserUpload(Instrument(), std::vector{User("anna", "1234", "secret")});
    ASSERT_FALSE(users.failure);
    UploadInstrument instrument = Instrument();
    instrument.databaseArea = users.images.database;
    instrument.passwordArea = users.images.passwords;

    const std::vector<UploadRecord> records = FruitAndBeans();
    const UploadResult first = Upload(records, instrument);
    ASSERT_FALSE(first.failure);
    EXPECT_TRUE(first.images.databaseChanged);
    EXPECT_FALSE(first.images.passwordsChanged);
    EXPECT_EQ(first.images.passwords, users.images.passwords);
    // The user table moved behind the new entries and pool, whole.
    const Bytes& image = first.images.database;
    const Bytes table(users.images.database.begin() + 11, users.images.database.end() - 2);
    EXPECT_EQ(Bytes(image.end() - 2 - static_cast<ptrdiff_t>(table.size()), image.end() - 2), table);

    Bytes area = image;
    area.insert(area.end(), 40, 0xFF); // the rest of the area
    instrument.databaseArea = area;
    const UploadResult again = Upload(records, instrument);
    ASSERT_FALSE(again.failure);
    EXPECT_FALSE(again.images.databaseChanged);
    EXPECT_FALSE(again.images.passwordsChanged);
    UploadPlan plan;
    EXPECT_FALSE(PlanUpload(again.images, UploadMemory{.transferSize = 0, .capacity = 0}, plan));
    EXPECT_TRUE(plan.unchanged);

    // The same users again leave both areas as they are.
    const UploadResult sameUsers = EncodeUserUpload(instrument, std::vector{User("anna", "1234", "secret")});
    ASSERT_FALSE(sameUsers.failure);
    EXPECT_FALSE(sameUsers.images.databaseChanged);
    EXPECT_FALSE(sameUsers.images.passwordsChanged);

    // The password area's version words stay what the instrument holds: the same users are no change.
    Bytes versions = {0x21, 0x00, 0x03, 0x00, 18, 0, 0, 0, 0x00, 0x01};
    Put(versions, "secret");
    PutZeros(versions, 10);
    versions = WithCrc(versions);
    instrument.passwordArea = versions;
    const UploadResult keptVersions = EncodeUserUpload(instrument, std::vector{User("anna", "1234", "secret")});
    ASSERT_FALSE(keptVersions.failure);
    EXPECT_FALSE(keptVersions.images.passwordsChanged);
    EXPECT_EQ(keptVersions.images.passwords, versions);
    const UploadResult newUser = EncodeUserUpload(instrument, std::vector{User("bo", "1", "pw")});
    ASSERT_FALSE(newUser.failure);
    EXPECT_TRUE(newUser.images.passwordsChanged);
    EXPECT_EQ(Bytes(newUser.images.passwords.begin(), newUser.images.passwords.begin() + 4),
              (Bytes{0x21, 0x00, 0x03, 0x00}));
}

// The count byte of an image's user table.
int UserCount(const Bytes& image) {
    const size_t at = image[3] | image[4] << 8;
    return at < image.size() ? image[at] : -1;
}

// A database read with a bad checksum, or an L beyond the area, is not built on: the upload starts from
// the empty database, and the new image is written.
TEST(Type7Upload, ADamagedDatabaseIsNotBuiltOn) {
    const UploadResult users = EncodeUserUpload(Instrument(), std::vector{User("anna", "1234")});
    ASSERT_FALSE(users.failure);
    Bytes spoilt = users.images.database;
    spoilt[12] ^= 0x01;
    UploadInstrument instrument = Instrument();
    instrument.databaseArea = spoilt;
    const UploadResult fromSpoilt = Upload({Record("Soup", "")}, instrument);
    ASSERT_FALSE(fromSpoilt.failure);
    EXPECT_TRUE(fromSpoilt.images.databaseChanged);
    EXPECT_EQ(UserCount(fromSpoilt.images.database), 0) << "no users kept";

    instrument.databaseArea = users.images.database;
    instrument.databaseAreaSize = static_cast<uint32_t>(users.images.database.size()) - 1;
    const UploadResult tooLong = Upload({Record("Soup", "")}, instrument);
    ASSERT_FALSE(tooLong.failure);
    EXPECT_EQ(UserCount(tooLong.images.database), 0) << "no users kept";

    instrument.databaseAreaSize = static_cast<uint32_t>(users.images.database.size());
    const UploadResult good = Upload({Record("Soup", "")}, instrument);
    ASSERT_FALSE(good.failure);
    EXPECT_EQ(UserCount(good.images.database), 1);
}

TEST(Type7Upload, Plan) {
    const UploadResult result = Upload(FruitAndBeans());
    ASSERT_FALSE(result.failure);
    const uint32_t database = static_cast<uint32_t>(result.images.database.size());
    const uint32_t passwords = 10;
    const uint32_t reserve = 25000;
    UploadMemory memory{.transferSize = 256, .capacity = 65536, .readingsReserve = reserve};

    UploadPlan plan;
    ASSERT_FALSE(PlanUpload(result.images, memory, plan));
    EXPECT_FALSE(plan.unchanged);
    EXPECT_TRUE(plan.writeSizes);
    EXPECT_TRUE(plan.writeDatabase);
    EXPECT_TRUE(plan.writePasswords);
    EXPECT_EQ(plan.databaseSize, database);
    EXPECT_EQ(plan.passwordSize, passwords);
    EXPECT_EQ(plan.readingsSize, 65536 - database - passwords);

    // Sizes as they are: only the changed image is written.
    memory.databaseSize = database;
    memory.passwordSize = passwords;
    memory.readingsSize = 65536 - database - passwords;
    UploadImages databaseOnly = result.images;
    databaseOnly.passwordsChanged = false;
    ASSERT_FALSE(PlanUpload(databaseOnly, memory, plan));
    EXPECT_FALSE(plan.writeSizes);
    EXPECT_TRUE(plan.writeDatabase);
    EXPECT_FALSE(plan.writePasswords);

    // A database that does not fit beside the readings reserve: the bytes needed.
    memory.capacity = reserve + database + passwords - 1;
    auto failure = PlanUpload(result.images, memory, plan);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, kOutOfMemory);
    EXPECT_EQ(failure->extended, reserve + database + passwords);
    memory.capacity = reserve + database + passwords;
    EXPECT_FALSE(PlanUpload(result.images, memory, plan));
    EXPECT_EQ(plan.readingsSize, reserve);

    // A transfer size that leaves no room for data in a memory write.
    for (const uint32_t size : {0u, 8u}) {
        memory.transferSize = size;
        failure = PlanUpload(result.images, memory, plan);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, kConfigurationUnsupported);
        EXPECT_EQ(failure->extended, size);
    }
    memory.transferSize = 9;
    EXPECT_FALSE(PlanUpload(result.images, memory, plan));
}

// The caller's records in their 64-bit layouts, with the texts behind them.
TEST(Type7Upload, CallerRecords) {
    struct Layout3 {
        KxDatabaseHeader header;
        KxDatabaseRecordEx records[2];
        char texts[64];
    } buffer{};
    char* text = buffer.texts;
    const auto put = [&](const char* value) {
        char* at = text;
        std::strcpy(text, value);
        text += std::strlen(value) + 1;
        return at;
    };
    buffer.header.size = KX_DATABASE_HEADER_SIZE;
    buffer.header.flags = 3;
    buffer.header.firstRecord = buffer.records;
    buffer.records[0].record.productName = put("Soup");
    buffer.records[0].record.processName = put("Pot");
    buffer.records[0].record.upperLimit = 80.0;
    buffer.records[0].correctiveActions = put("Heat");
    put("Stir");
    put("");
    buffer.records[1].record.productName = put("Stew");

    CallerDatabase read;
    ASSERT_FALSE(ReadCallerDatabase(3, &buffer, sizeof buffer, 2, read));
    EXPECT_TRUE(read.database.processFirst);
    EXPECT_TRUE(read.database.manualOrder);
    ASSERT_EQ(read.database.records.size(), 2u);
    EXPECT_EQ(read.records[0].product, "Soup");
    EXPECT_EQ(read.records[0].process, "Pot");
    EXPECT_EQ(read.records[0].upper, 80.0);
    EXPECT_EQ(read.records[0].actions, (std::vector<std::string_view>{"Heat", "Stir"}));
    EXPECT_EQ(read.records[1].process, "");
    EXPECT_TRUE(read.records[1].actions.empty());

    // A buffer too small for the records it is said to hold.
    const auto failure = ReadCallerDatabase(3, &buffer, KX_DATABASE_HEADER_SIZE + KX_DATABASE_RECORD_EX_SIZE, 2, read);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 0x20000013u);
    EXPECT_TRUE(ReadCallerDatabase(1, nullptr, 0, 1, read));
    EXPECT_FALSE(ReadCallerDatabase(1, nullptr, 0, 0, read));

    KxUserRecord users[1] = {{0x0100, 0, const_cast<char*>("pw"), const_cast<char*>("12"), const_cast<char*>("Al")}};
    std::vector<UploadUser> taken;
    ASSERT_FALSE(ReadCallerUsers(users, sizeof users, 1, taken));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].name, "Al");
    EXPECT_EQ(taken[0].pin, "12");
    EXPECT_EQ(taken[0].password, "pw");
    EXPECT_EQ(taken[0].flags, 0x0100);
    EXPECT_TRUE(ReadCallerUsers(users, sizeof users - 1, 1, taken));
}

} // namespace
} // namespace kx::type7
