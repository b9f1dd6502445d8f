/*
 * Checks the decoding of memory blocks holding database records and users, and the writer that
 * builds such blocks. Blocks are first made by hand with good and bad pointers, sizes and counts,
 * then decoded into views and compared with expected values. Entries are then put through the
 * writer, whose raw structs are read back directly. After that the same kind of groups goes
 * through the real library and the decoder, so both directions must agree. Last, stored fuzz
 * inputs are decoded to show that each still exercises the situation its name promises.
 */
#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/database/DatabaseGroups.h"
#include "app/main/frmMain.h"
#include "fuzz/DatabaseGroupsInput.h"
#include "kxapi32a.h"
#include "tests/app/LibraryMainWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::app {
namespace {

using Names = std::vector<std::string>;

// A block as the library fills one, built in test code: 8-byte aligned, of an exact size; pointers are
// addresses inside it (or anywhere, for the cases that must not be read).
class Block {
public:
    // The storage is zero-filled and has at least one byte more than size: 24 bytes get 4 words,
    // 23 bytes get 3. A text that fills the block therefore meets a zero just behind it, and a
    // decoder that ignored the size would return that text instead of an empty one.
    explicit Block(size_t size) : words_(size / 8 + 1), size_(size) {}

    // Does not check the offset, so tests can also form addresses at the block's end. The
    // addresses point into this object's own storage; a copy of a filled Block would still hold
    // pointers into the first one.
    uint8_t* At(size_t offset) { return reinterpret_cast<uint8_t*>(words_.data()) + offset; }
    char* TextAt(size_t offset) { return reinterpret_cast<char*>(At(offset)); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(words_.data()); }
    size_t Size() const { return size_; }

    // Bytes at Offset, cut at the block's end (a text meant to run past it keeps no terminator).
    char* Put(size_t offset, std::string_view bytes) {
        // The offset must not exceed size_, because the subtraction is unsigned and would wrap to
        // a huge length.
        std::memcpy(At(offset), bytes.data(), std::min(bytes.size(), size_ - offset));
        return TextAt(offset);
    }
    // Copies a whole header and, unlike Put, does not cut it at the end, so the block must have
    // room for it. The size field always holds the regular header size; the cases vary the flags
    // and the record pointer.
    void Header(uint32_t flags, uint32_t supported, void* first) {
        const KxDatabaseHeader header{KX_DATABASE_HEADER_SIZE, flags, supported, 0, first};
        std::memcpy(At(0), &header, sizeof header);
    }
    // Copying the bytes puts no alignment demand on the offset. Nothing is cut here, so the full
    // record must fit behind it.
    void Record(size_t offset, const KxDatabaseRecordEx& record) { std::memcpy(At(offset), &record, sizeof record); }
    void User(size_t offset, const KxUserRecord& record) { std::memcpy(At(offset), &record, sizeof record); }

private:
    std::vector<uint64_t> words_;
    size_t size_;
};

constexpr size_t kHead = sizeof(KxDatabaseHeader);
constexpr size_t kRecord = sizeof(KxDatabaseRecordEx);

// The fixed values differ from zero so that a field left undecoded shows up. Both limits are exact
// in binary (-1.5 and 75.25), which lets the tests compare doubles with plain equality.
KxDatabaseRecordEx Record(char* location, char* product, char* actions, uint16_t scale = 1) {
    KxDatabaseRecordEx record{};
    record.record.flags = 0x0C;
    record.record.readingDelay = 30;
    record.record.scale = scale;
    record.record.reserved = 5;
    record.record.processName = location;
    record.record.productName = product;
    record.record.lowerLimit = -1.5;
    record.record.upperLimit = 75.25;
    record.correctiveActions = actions;
    return record;
}

// What one decoded record should hold. The optional keeps two outcomes apart: nullopt for a null
// list pointer, and an engaged but empty list for a pointer that could not be followed.
struct Expected {
    std::string location;
    std::string product;
    std::optional<Names> actions;
};

// Two records with their texts behind them, the records at First (the header pointing there when Point).
void TwoRecords(Block& block, size_t first, void* headerPointer) {
    // The texts take 32 bytes: "Kitchen" and "Chicken" with their terminators make 16, so the
    // product starts at kitchen + 8. The actions are 8 bytes for "Discard", 7 for "Reheat" and one
    // more zero that ends the list. The explicit lengths are needed because a string_view made
    // from a plain literal would stop at the first zero.
    const size_t texts = first + 2 * kRecord;
    char* kitchen = block.Put(texts, std::string_view("Kitchen\0Chicken\0", 16));
    char* actions = block.Put(texts + 16, std::string_view("Discard\0Reheat\0\0", 16));
    block.Header(1, 3, headerPointer);
    block.Record(first, Record(kitchen, kitchen + 8, actions));
    block.Record(first + kRecord, Record(nullptr, kitchen + 8, nullptr, 2));
}

// The decoded form of what TwoRecords writes. The second record has a null location, which reads
// as an empty string, and a null list, which reads as no list at all.
const std::vector<Expected> kTwo = {{"Kitchen", "Chicken", Names{"Discard", "Reheat"}}, {"", "Chicken", std::nullopt}};

// Each case gives a block of exact size and a claimed record count, and states what may come out.
// A record pointer that is null, outside the block or misaligned is replaced by the position right
// behind the header, while a bad text pointer costs only that text. The count is an upper limit,
// cut to the whole records that fit.
TEST(DatabaseGroups, DecodesOnlyWhatLiesInsideTheBlock) {
    // The block is filled by a function because its pointers are real addresses, known only once
    // the Block exists. The count is the claimed one and may exceed what the block holds; flags is
    // the expected orientationFlags.
    struct Case {
        const char* title;
        size_t size;
        uint32_t count;
        std::function<void(Block&)> build;
        std::vector<Expected> records;
        uint32_t flags;
    };
    // Room for the header, two records and their 32 bytes of text. As a constant initialised from
    // constants, it can be used in the lambdas below without being captured.
    const size_t two = kHead + 2 * kRecord + 32;
    const Case cases[] = {
        {"records where the header points", two, 2, [](Block& b) { TwoRecords(b, kHead, b.At(kHead)); }, kTwo, 1},
        {"a null record pointer: behind the header", two, 2, [](Block& b) { TwoRecords(b, kHead, nullptr); }, kTwo, 1},
        {"a record pointer past the block: behind the header", two, 2,
         [](Block& b) { TwoRecords(b, kHead, b.At(0) + two); }, kTwo, 1},
        {"a record pointer before the block: behind the header", two, 2,
         [](Block& b) { TwoRecords(b, kHead, b.At(0) - 64); }, kTwo, 1},
        {"a misaligned record pointer: behind the header", two, 2,
         [](Block& b) { TwoRecords(b, kHead, b.At(kHead + 4)); }, kTwo, 1},
        {"records further in where the header points", two + 16, 2,
         [](Block& b) { TwoRecords(b, kHead + 16, b.At(kHead + 16)); }, kTwo, 1},
        {"fewer records counted than held", two, 1, [](Block& b) { TwoRecords(b, kHead, b.At(kHead)); }, {kTwo[0]}, 1},
        {"more counted than whole records in the block",
         kHead + kRecord + kRecord / 2,
         7,
         [](Block& b) {
             // The text sits in the half record left over at the end. Seven records are claimed,
             // but only the first is whole, so the text bytes must not be decoded as a second one.
             char* text = b.Put(kHead + kRecord, std::string_view("Oven\0", 5));
             b.Header(0, 0, b.At(kHead));
             b.Record(kHead, Record(text, nullptr, nullptr));
         },
         {{"Oven", "", std::nullopt}},
         0},
        {"a block too short for the header", kHead - 1, 3, [](Block& b) { b.Put(0, "\x18\0\0\0\x01"); }, {}, 0},
        {"a header and no room for a record",
         kHead + kRecord - 1,
         1,
         [](Block& b) { b.Header(2, 2, b.At(kHead)); },
         {},
         2},
        {"texts outside the block or not ended inside it",
         kHead + kRecord + 9,
         1,
         [](Block& b) {
             // The product runs to the block's end; the action list ends its first name inside.
             char* actions = b.Put(kHead + kRecord, std::string_view("Wash\0Cool", 9));
             // The block ends right after the 9 bytes "Wash", zero, "Cool". The location points
             // one past the end and reads as empty. The product starts at "Cool", finds no
             // terminator inside the block and reads as empty too. The list keeps "Wash" and drops
             // the unended "Cool".
             b.Header(0, 0, b.At(kHead));
             b.Record(kHead, Record(b.TextAt(0) + b.Size(), actions + 5, actions));
         },
         {{"", "", Names{"Wash"}}},
         0},
        {"an action list outside the block reads as empty",
         kHead + kRecord,
         1,
         [](Block& b) {
             b.Header(0, 0, b.At(kHead));
             // The location lies one byte before the block and the list far behind it. The list
             // pointer is not null, so the result is an engaged, empty list and not nullopt.
             b.Record(kHead, Record(b.TextAt(0) - 1, nullptr, b.TextAt(0) + 4096));
         },
         {{"", "", Names{}}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Block block(c.size);
        c.build(block);
        const DatabaseGroupView view = DecodeDatabaseGroup(block.Data(), block.Size(), c.count);
        EXPECT_EQ(view.orientationFlags, c.flags);
        // The sizes must match before the loop indexes both vectors, hence an assertion that ends
        // the test.
        ASSERT_EQ(view.records.size(), c.records.size());
        for (size_t i = 0; i < c.records.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(view.records[i].locationName, c.records[i].location);
            EXPECT_EQ(view.records[i].productName, c.records[i].product);
            EXPECT_EQ(view.records[i].correctiveActions, c.records[i].actions);
        }
    }
    // With a null block the size and count must be ignored, since nothing can be read.
    EXPECT_TRUE(DecodeDatabaseGroup(nullptr, 4096, 3).records.empty());
}

// Looks at the second record because its scale is 2 where the first has 1, which shows that the
// stride between records is right as well as the field offsets.
TEST(DatabaseGroups, DecodesEveryFieldOfARecordAndTheHeader) {
    Block block(kHead + 2 * kRecord + 32);
    TwoRecords(block, kHead, block.At(kHead));
    const DatabaseGroupView view = DecodeDatabaseGroup(block.Data(), block.Size(), 2);
    EXPECT_EQ(view.orientationFlags, kDatabaseLocationFirst);
    EXPECT_EQ(view.capabilityFlags, kDatabaseLocationFirst | kDatabaseManualOrder);
    ASSERT_EQ(view.records.size(), 2u);
    const DatabaseRecordView& record = view.records[1];
    EXPECT_EQ(record.alarmFlags, 0x0C);
    EXPECT_EQ(record.readingDelay, 30);
    EXPECT_EQ(record.scale, 2);
    EXPECT_EQ(record.reserved, 5);
    EXPECT_EQ(record.lowerSpec, -1.5);
    EXPECT_EQ(record.upperSpec, 75.25);
}

TEST(DatabaseGroups, DecodesUsersWithinCountAndBlock) {
    constexpr size_t kUser = sizeof(KxUserRecord);
    // Two whole users, their texts, and half a record's worth of a third counted but cut off.
    Block block(2 * kUser + 24);
    // The zero is written with all three octal digits so that the digits of "1234" stay text; a
    // shorter "\01234" would start with the single character \012. The 14 bytes place the password
    // at 0, the pin at 5 and the name at 10.
    char* texts = block.Put(2 * kUser, std::string_view(" pw \0001234\0Ann\0", 14));
    block.User(0, KxUserRecord{3, 9, texts, texts + 5, texts + 10});
    // The second user's texts: one just past the block, one before it, one running to its end.
    char* unended = block.Put(2 * kUser + 14, "Bobbybobby");
    // All three pointers are unusable: one at the end of the block, one 8 bytes before it, and one
    // to "Bobbybobby", whose 10 bytes fill offsets 14 to 23 of the 24 text bytes and leave no room
    // for a terminator.
    block.User(kUser, KxUserRecord{kNewUserNumber, 0, block.TextAt(0) + block.Size(), block.TextAt(0) - 8, unended});
    // Counts of 2, 3 and 50 must give the same two users, as the remaining 24 bytes cannot hold a
    // third record.
    for (const uint32_t count : {2u, 3u, 50u}) {
        SCOPED_TRACE(count);
        const std::vector<DatabaseUser> users = DecodeUserGroup(block.Data(), block.Size(), count);
        ASSERT_EQ(users.size(), 2u);
        EXPECT_EQ(users[0].userNumber, 3);
        EXPECT_EQ(users[0].second, 9);
        EXPECT_EQ(users[0].password, " pw ");
        EXPECT_EQ(users[0].pinCode, "1234");
        EXPECT_EQ(users[0].name, "Ann");
        EXPECT_EQ(users[1].userNumber, kNewUserNumber);
        // The joined string is empty only if each of the three texts is, so one check covers them
        // all.
        EXPECT_EQ(users[1].password + users[1].pinCode + users[1].name, "");
    }
    // A count below what fits is respected, and a block one byte short of a record yields no
    // users.
    EXPECT_EQ(DecodeUserGroup(block.Data(), block.Size(), 1).size(), 1u);
    EXPECT_TRUE(DecodeUserGroup(block.Data(), kUser - 1, 1).empty());
    EXPECT_TRUE(DecodeUserGroup(nullptr, 100, 1).empty());
}

// The limits change only when the record's scale differs from the target; the other fields pass
// through untouched, including the reserved value and the order of the actions. The formulas treat
// scale 1 as Celsius and 2 as Fahrenheit, so 32 and 212 in scale 2 become 0 and 100 in scale 1.
TEST(DatabaseGroups, EntryFromRecordConvertsOnlyAnotherScale) {
    DatabaseRecordView record;
    record.alarmFlags = 0x1C;
    record.readingDelay = 45;
    record.reserved = 7;
    record.locationName = "Oven";
    record.productName = "Bread";
    record.correctiveActions = Names{"Reheat", "Discard"};
    struct Case {
        uint16_t recordScale;
        double lower;
        double upper;
        uint16_t target;
        double expectedLower;
        double expectedUpper;
    };
    // Converted limits are expected with single precision: 20.1 becomes 20.1 * 1.8 + 32 = 68.18,
    // rounded to float and widened again. The casts are needed because the comparison is exact and
    // the unrounded double would differ.
    const Case cases[] = {
        // The same scale: copied exactly, not rounded to single precision.
        {1, 20.1, 75.3, 1, 20.1, 75.3},
        {2, 32.0, 212.0, 1, 0.0, 100.0},
        {1, 20.1, -40.0, 2, static_cast<float>(20.1 * 1.8 + 32), -40.0},
        {2, 75.3, 0.0, 1, static_cast<float>((75.3 - 32) * 5 / 9), static_cast<float>(-32.0 * 5 / 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        record.scale = c.recordScale;
        record.lowerSpec = c.lower;
        record.upperSpec = c.upper;
        const DatabaseEntry entry = EntryFromRecord(record, c.target);
        EXPECT_EQ(entry.scale, c.target);
        EXPECT_EQ(entry.lowerSpec, c.expectedLower);
        EXPECT_EQ(entry.upperSpec, c.expectedUpper);
        EXPECT_EQ(entry.alarmFlags, 0x1C);
        EXPECT_EQ(entry.readingDelay, 45);
        EXPECT_EQ(entry.reserved, 7);
        EXPECT_EQ(entry.locationName, "Oven");
        EXPECT_EQ(entry.productName, "Bread");
        // The parentheses keep the preprocessor from splitting the braced list at its comma into
        // two macro arguments.
        EXPECT_EQ(entry.correctiveActions, (Names{"Reheat", "Discard"}));
    }
    // A missing list must stay missing and not turn into an empty one.
    record.correctiveActions.reset();
    EXPECT_FALSE(EntryFromRecord(record, 1).correctiveActions.has_value());
}

// The reserved value 9 is there to be lost: the writer stores 0 in that field, and the tests check
// for it.
DatabaseEntry Entry(std::string location, std::string product, std::optional<Names> actions, uint16_t scale = 1) {
    DatabaseEntry entry;
    entry.alarmFlags = 0x0C;
    entry.readingDelay = 15;
    entry.scale = scale;
    entry.reserved = 9;
    entry.locationName = std::move(location);
    entry.productName = std::move(product);
    entry.lowerSpec = -2.5;
    entry.upperSpec = 8.0;
    entry.correctiveActions = std::move(actions);
    return entry;
}

// As with reserved in Entry, the value 0x55 in second is a marker that must not reach the written
// record.
DatabaseUser User(uint16_t number, std::string password, std::string pin, std::string name) {
    DatabaseUser user;
    user.userNumber = number;
    user.second = 0x55;
    user.password = std::move(password);
    user.pinCode = std::move(pin);
    user.name = std::move(name);
    return user;
}

// Makes a null pointer visible as "(null)", so it differs from an empty text and no std::string is
// built from null.
std::string Text(const char* text) {
    return text == nullptr ? "(null)" : text;
}

// Follows the writer from its empty state, where the group is just a header and there is no user
// data, through mixed entries to a few hundred. Names of places and products are trimmed and get a
// capital first letter. Passwords and user names are only trimmed, and the pin is stored exactly
// as given.
TEST(DatabaseGroups, WriterLaysOutTheRecordsItsTextsOutliveMoreRecords) {
    DatabaseGroupWriter writer;
    EXPECT_EQ(writer.DatabaseSize(), KX_DATABASE_HEADER_SIZE);
    EXPECT_EQ(writer.UserData(), nullptr);
    writer.SetHeader(kDatabaseManualOrder, kDatabaseLocationFirst | kDatabaseManualOrder);
    writer.AddEntry(Entry("  kitchen ", "chicken", Names{"Discard", "Re-cook"}));
    writer.AddEntry(Entry("", "   ", Names{}, 2));
    writer.AddEntry(Entry("fridge", "", std::nullopt));
    writer.AddUser(User(4, "  pass word ", " 12 ", "  ann "));
    writer.AddUser(User(kNewUserNumber, "", "", "Bob"));

    const auto* block = static_cast<const uint8_t*>(writer.DatabaseData());
    EXPECT_EQ(writer.EntryCount(), 3u);
    EXPECT_EQ(writer.DatabaseSize(), KX_DATABASE_HEADER_SIZE + 3 * KX_DATABASE_RECORD_EX_SIZE);
    KxDatabaseHeader header;
    std::memcpy(&header, block, sizeof header);
    EXPECT_EQ(header.size, KX_DATABASE_HEADER_SIZE);
    EXPECT_EQ(header.flags, kDatabaseManualOrder);
    EXPECT_EQ(header.supportedFlags, kDatabaseLocationFirst | kDatabaseManualOrder);
    EXPECT_EQ(header.reserved, 0u);
    // The header holds an absolute address into the writer's own buffer. The test stops if it is
    // wrong, because the records are read through it next.
    ASSERT_EQ(header.firstRecord, block + KX_DATABASE_HEADER_SIZE);
    const auto* records = static_cast<const KxDatabaseRecordEx*>(header.firstRecord);
    EXPECT_EQ(Text(records[0].record.processName), "Kitchen");
    EXPECT_EQ(Text(records[0].record.productName), "Chicken");
    // The length is given because the list contains zeros: 8 bytes for each name with its
    // terminator and one closing zero make 17.
    EXPECT_EQ(std::string(records[0].correctiveActions, 17), std::string("Discard\0Re-cook\0\0", 17));
    EXPECT_EQ(records[0].record.flags, 0x0C);
    EXPECT_EQ(records[0].record.readingDelay, 15);
    EXPECT_EQ(records[0].record.reserved, 0);
    EXPECT_EQ(records[0].record.lowerLimit, -2.5);
    EXPECT_EQ(records[0].record.upperLimit, 8.0);
    // Empty names and names of blanks are null pointers; an empty or absent list is no list.
    EXPECT_EQ(records[1].record.processName, nullptr);
    EXPECT_EQ(records[1].record.productName, nullptr);
    EXPECT_EQ(records[1].correctiveActions, nullptr);
    EXPECT_EQ(records[1].record.scale, 2);
    EXPECT_EQ(Text(records[2].record.processName), "Fridge");
    EXPECT_EQ(records[2].correctiveActions, nullptr);

    EXPECT_EQ(writer.UserCount(), 2u);
    EXPECT_EQ(writer.UserSize(), 2 * KX_USER_RECORD_SIZE);
    const auto* users = static_cast<const KxUserRecord*>(writer.UserData());
    EXPECT_EQ(users[0].flags, 4);
    EXPECT_EQ(users[0].reserved, 0);
    EXPECT_EQ(Text(users[0].password), "pass word");
    EXPECT_EQ(Text(users[0].pin), " 12 ");
    EXPECT_EQ(Text(users[0].name), "ann");
    EXPECT_EQ(users[1].flags, kNewUserNumber);
    // An empty user text is a pointer to an empty string, unlike the names of a record, which
    // become null.
    EXPECT_EQ(Text(users[1].password), "");

    // Texts handed out stay where they are while the writer grows.
    const char* kitchen = records[0].record.processName;
    // The first record's text pointer was saved before this loop, and the data pointers are
    // fetched anew after it, since the record arrays grow while the texts must stay put.
    for (int i = 0; i < 200; ++i) {
        writer.AddEntry(Entry("room " + std::to_string(i), "item", Names{"Wash"}));
        writer.AddUser(User(static_cast<uint16_t>(i), "p", "1", "u" + std::to_string(i)));
    }
    const auto* grown = static_cast<const uint8_t*>(writer.DatabaseData());
    const auto* regrown = reinterpret_cast<const KxDatabaseRecordEx*>(grown + KX_DATABASE_HEADER_SIZE);
    EXPECT_EQ(regrown[0].record.processName, kitchen);
    EXPECT_EQ(Text(kitchen), "Kitchen");
    // Three entries came first, so index 202 is the one added with i = 199. The users started with
    // two, which puts "u199" at index 201.
    EXPECT_EQ(Text(regrown[202].record.processName), "Room 199");
    EXPECT_EQ(writer.DatabaseSize(), KX_DATABASE_HEADER_SIZE + 203 * KX_DATABASE_RECORD_EX_SIZE);
    EXPECT_EQ(Text(static_cast<const KxUserRecord*>(writer.UserData())[201].name), "u199");
}

// The writer's groups handed to the real library in a template, and read back as the editor reads them.
class DatabaseGroupsLibrary : public test::LibraryMainWindow {};

// Stores one group of records and one of users in a template, then fetches and decodes both. The
// expectations combine the writer's changes (trimming, capitals, an empty list turned into none,
// reserved set to 0) with the library returning the rest as it was given.
TEST_F(DatabaseGroupsLibrary, WrittenGroupsReadBackFromATemplateAsTheModel) {
    DeviceHandleHolder holder(LibCreateTemplate(nullptr));
    ASSERT_NE(holder.Handle(), nullptr);
    const std::vector<DatabaseEntry> entries = {
        Entry(" kitchen", "chicken ", Names{"Discard", "Re-cook"}),
        Entry("", "beef", std::nullopt),
        Entry("freezer", "", Names{}),
        Entry("oven", "bread", Names{"Wash"}, 2),
    };
    const std::vector<DatabaseUser> users = {User(1, " secret ", "1234", " Ann "),
                                             User(kNewUserNumber, "pw", "77", "Bob")};
    {
        // The inner scope destroys the writer, and with it the texts its records point to, before
        // anything is read back. Had the library kept those pointers, the comparisons below would
        // be reading freed memory.
        DatabaseGroupWriter writer;
        writer.SetHeader(kDatabaseLocationFirst, kDatabaseLocationFirst | kDatabaseManualOrder);
        for (const DatabaseEntry& entry : entries) {
            writer.AddEntry(entry);
        }
        for (const DatabaseUser& user : users) {
            writer.AddUser(user);
        }
        // The numbers 1 and 3 here, and 4 and 1 for the users, are the same pairs passed to
        // GetExtendedInfoBlock below. The library's error code is fetched and printed in
        // hexadecimal only when the result is not 1.
        ASSERT_EQ(LibSetExtendedInfo(holder.Handle(), 7, 1, 3, writer.DatabaseData(), writer.DatabaseSize(),
                                     writer.EntryCount(), 0),
                  1)
            << std::hex << LibGetLastError(holder.Handle());
        ASSERT_EQ(
            LibSetExtendedInfo(holder.Handle(), 7, 4, 1, writer.UserData(), writer.UserSize(), writer.UserCount(), 0),
            1)
            << std::hex << LibGetLastError(holder.Handle());
    }
    // The writer is gone: the library kept its own copy.

    std::vector<uint8_t> block;
    uint32_t count = 0;
    ASSERT_TRUE(GetExtendedInfoBlock(*main, holder, 1, 3, block, count));
    const DatabaseGroupView view = DecodeDatabaseGroup(block.data(), block.size(), count);
    // Only the bit that was set is compared, so other bits the library may return do not matter.
    EXPECT_EQ(view.orientationFlags & kDatabaseLocationFirst, kDatabaseLocationFirst);
    ASSERT_EQ(view.records.size(), entries.size());
    const std::vector<Expected> expected = {
        {"Kitchen", "Chicken", Names{"Discard", "Re-cook"}},
        {"", "Beef", std::nullopt},
        {"Freezer", "", std::nullopt},
        {"Oven", "Bread", Names{"Wash"}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const DatabaseRecordView& record = view.records[i];
        EXPECT_EQ(record.locationName, expected[i].location);
        EXPECT_EQ(record.productName, expected[i].product);
        // A pair without actions, or with an empty list, comes back without a list: a null pointer.
        EXPECT_EQ(record.correctiveActions, expected[i].actions);
        // The scale is compared with the entry as given: "oven" keeps scale 2 and its limits of
        // -2.5 and 8.0, so storing converts nothing.
        EXPECT_EQ(record.scale, entries[i].scale);
        EXPECT_EQ(record.alarmFlags, entries[i].alarmFlags);
        EXPECT_EQ(record.readingDelay, entries[i].readingDelay);
        EXPECT_EQ(record.lowerSpec, entries[i].lowerSpec);
        EXPECT_EQ(record.upperSpec, entries[i].upperSpec);
        EXPECT_EQ(record.reserved, 0);
    }

    // Reuses the same block and count, which is possible because the view of the records is no
    // longer needed.
    ASSERT_TRUE(GetExtendedInfoBlock(*main, holder, 4, 1, block, count));
    const std::vector<DatabaseUser> read = DecodeUserGroup(block.data(), block.size(), count);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].userNumber, 1);
    // The blanks around "secret" and "Ann" were removed by the writer; decoding itself keeps
    // blanks.
    EXPECT_EQ(read[0].password, "secret");
    EXPECT_EQ(read[0].pinCode, "1234");
    EXPECT_EQ(read[0].name, "Ann");
    EXPECT_EQ(read[1].name, "Bob");
    EXPECT_EQ(read[1].pinCode, "77");
    EXPECT_TRUE(place.boxes.empty());
}

// The fuzz target's seeds decode as their names say.
TEST(DatabaseGroups, TheFuzzSeedsDecodeAsNamed) {
    const std::filesystem::path folder = std::filesystem::path(KX_SOURCE_DIR) / "fuzz/corpus/AppDatabaseGroups";
    std::vector<uint8_t> bytes;
    // The bytes live outside the lambda, so the data behind the returned input remains after the
    // call, until the next seed replaces it. A file that cannot be opened leaves them empty and is
    // reported by name. EXPECT is used because a fatal assertion cannot stand in a function that
    // returns a value.
    const auto input = [&](const char* name) {
        std::ifstream stream(folder / name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << name;
        return fuzz::DatabaseGroupsInput(bytes.data(), bytes.size());
    };
    // For seeds that hold records; one marked as holding users would be decoded with the wrong
    // layout, so the kind is checked first.
    const auto decode = [&](const char* name) {
        const fuzz::DatabaseGroupsInput in = input(name);
        EXPECT_FALSE(in.Users()) << name;
        return DecodeDatabaseGroup(in.Block(), in.Size(), in.Count());
    };
    DatabaseGroupView view = decode("two-records");
    EXPECT_EQ(view.orientationFlags, 1u);
    EXPECT_EQ(view.capabilityFlags, 3u);
    ASSERT_EQ(view.records.size(), 2u);
    EXPECT_EQ(view.records[0].locationName, "Kitchen");
    EXPECT_EQ(view.records[0].productName, "chicken");
    EXPECT_EQ(view.records[0].scale, 2);
    EXPECT_EQ(view.records[0].correctiveActions, (Names{"Discard", "Reheat"}));
    // The blanks survive, and "chicken" above keeps its small letter: tidying names is the
    // writer's work, not the decoder's.
    EXPECT_EQ(view.records[1].productName, " beef ");
    EXPECT_FALSE(view.records[1].correctiveActions.has_value());
    // Both seeds have an unusable record pointer, and the record is still found behind the header.
    for (const char* name : {"record-pointer-outside", "record-pointer-misaligned"}) {
        view = decode(name);
        ASSERT_EQ(view.records.size(), 1u) << name;
        EXPECT_EQ(view.records[0].locationName + "/" + view.records[0].productName, "Oven/Bread") << name;
    }
    view = decode("record-pointer-past-a-gap");
    ASSERT_EQ(view.records.size(), 1u);
    EXPECT_EQ(view.records[0].locationName, "Fridge");
    EXPECT_TRUE(decode("short-block").records.empty());
    view = decode("count-beyond-block");
    ASSERT_EQ(view.records.size(), 1u);
    EXPECT_EQ(view.records[0].locationName, "Cellar");
    view = decode("texts-outside-and-unterminated");
    ASSERT_EQ(view.records.size(), 1u);
    EXPECT_EQ(view.records[0].locationName + view.records[0].productName, "");
    // The list keeps the name that ended inside the block, while both unusable names read as
    // empty.
    EXPECT_EQ(view.records[0].correctiveActions, Names{"Wash"});
    view = decode("empty-list");
    ASSERT_EQ(view.records.size(), 1u);
    // Equal only to an engaged optional with no names; a missing list would fail here.
    EXPECT_EQ(view.records[0].correctiveActions, Names{});

    fuzz::DatabaseGroupsInput in = input("users");
    ASSERT_TRUE(in.Users());
    std::vector<DatabaseUser> users = DecodeUserGroup(in.Block(), in.Size(), in.Count());
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].password, " secret ");
    EXPECT_EQ(users[0].pinCode, "1234");
    EXPECT_EQ(users[0].name, " Ann ");
    EXPECT_EQ(users[1].password + users[1].pinCode + users[1].name, "");
    in = input("users-count-beyond-block");
    // The claimed count is larger than the block allows, so the one whole user is all that is
    // returned.
    EXPECT_EQ(DecodeUserGroup(in.Block(), in.Size(), in.Count()).size(), 1u);
}

} // namespace
} // namespace kx::app
