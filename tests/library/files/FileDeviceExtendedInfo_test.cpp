// The template device's extended information: the caller's records written, saved in a real template file,
// loaded back and read in every layout; refused requests and damaged blocks; blocks that are copied.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "devices/DeviceFactories.h"
#include "files/DataFile.h"
#include "files/FileDevice.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

// Files are opened for reading as well as writing when a template is saved; loads use the read
// flag alone.
constexpr uint32_t kReadWrite = FileStream::kOpenRead | FileStream::kOpenWrite;
// Where the device part of a template file begins. The checksum that File appends sums the bytes
// from here on, and a direct LoadFromStream starts four bytes further, at 138.
constexpr size_t kDeviceOffset = 134;

// A path that cannot be opened gives an empty vector, not a failure.
Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before the next open.
void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first whatever the host's order: 106 becomes 6A 00 00 00.
void AppendLe32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// With the terminator the final zero is copied too, so "Al" adds three bytes; without it two,
// which leaves a text that does not end.
void AppendText(Bytes& bytes, const char* text, bool terminated = true) {
    bytes.insert(bytes.end(), text, text + std::strlen(text) + (terminated ? 1 : 0));
}

// A plain byte sum that wraps at 32 bits. A start at or past the end gives 0.
uint32_t Sum(const Bytes& bytes, size_t from) {
    uint32_t sum = 0;
    for (size_t i = from; i < bytes.size(); ++i) {
        sum += bytes[i];
    }
    return sum;
}

// The record structures hold non-const text pointers. The cast lets literals fill them, so nothing
// may write through the result.
char* Text(const char* text) {
    return const_cast<char*>(text);
}

// Keeps a null pointer apart from an empty text, a difference the second and third records of
// kRecords rely on.
std::string Str(const char* text) {
    return text != nullptr ? text : "(null)";
}

// The corrective actions of a record as one text: each action followed by '|'.
std::string Actions(const char* list) {
    // No list at all differs from a list without actions: null gives "(null)", a list that starts
    // with the empty text gives "".
    if (list == nullptr) {
        return "(null)";
    }
    std::string all;
    // The list ends at an empty text, so "Reheat", "Discard" and one more zero byte give
    // "Reheat|Discard|". Without that last zero the loop would run on into whatever follows.
    for (const char* text = list; *text != '\0'; text += std::strlen(text) + 1) {
        all += std::string(text) + "|";
    }
    return all;
}

// Null passes, since a record may lack a text. The end of the buffer is excluded, and just the
// first byte is tested, not where the text ends.
bool Inside(const void* pointer, const Bytes& buffer) {
    const auto* at = static_cast<const uint8_t*>(pointer);
    return pointer == nullptr || (at >= buffer.data() && at < buffer.data() + buffer.size());
}

// What one database record says, with its texts.
struct Record {
    // The limits come before the texts here, while KxDatabaseRecord has the texts first; keep that
    // in mind when writing initialisers.
    uint16_t flags, delay, scale;
    double lower, upper;
    std::string process, product, actions;
    // The limits are compared exactly. That holds because the values are copied, not computed, on
    // their way through the device and the file.
    bool operator==(const Record&) const = default;
};

// Lets a failed comparison print the records in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << r.flags << "/" << r.delay << "/" << r.scale << " " << r.lower << ".." << r.upper << " [" << r.process
               << "] [" << r.product << "] [" << r.actions << "]";
}

// The caller's database: three records whose texts lie behind them in the same buffer, as a read leaves them.
const Record kRecords[] = {
    {4, 5, 1, 60.5, 90.25, "Kitchen", "Soup", "Reheat|Discard|"},
    {8, 0, 2, -20, 5, "(null)", "Fish", "(null)"},
    {0, 255, 1, -40, 572, "", "Bread", ""},
};

Bytes CallerDatabase() {
    const size_t records = sizeof(KxDatabaseHeader) + 3 * sizeof(KxDatabaseRecordEx);
    Bytes buffer(records);
    // Returns the offset of the added texts, not a pointer, because the next insertion may move
    // the vector's storage.
    const auto add = [&buffer](const std::string& texts) {
        const size_t at = buffer.size();
        buffer.insert(buffer.end(), texts.begin(), texts.end());
        return at;
    };
    // The texts start behind the head and three records, at 24 + 3 * 48 = 168. "Soup" is then at
    // 168 + 8 = 176 and the action list at 168 + 13 = 181.
    const size_t kitchen = add(std::string("Kitchen\0Soup\0Reheat\0Discard\0\0", 30));
    const size_t fish = add(std::string("Fish\0", 5));
    // The first byte is the empty process name, "Bread" follows at 1, and the byte at 7 is an
    // empty action list. These eight bytes end the buffer, which is 211 bytes long.
    const size_t bread = add(std::string("\0Bread\0\0", 8));
    // Taken after the last insertion; an address from before it could point into storage the
    // vector has given up.
    char* base = reinterpret_cast<char*>(buffer.data());
    KxDatabaseHeader head{KX_DATABASE_HEADER_SIZE, 1, 3, 0, buffer.data() + sizeof(KxDatabaseHeader)};
    KxDatabaseRecordEx list[3] = {
        {{4, 5, 1, 0, base + kitchen, base + kitchen + 8, 60.5, 90.25}, base + kitchen + 13},
        {{8, 0, 2, 0, nullptr, base + fish, -20, 5}, nullptr},
        {{0, 255, 1, 0, base + bread, base + bread + 1, -40, 572}, base + bread + 7},
    };
    std::memcpy(buffer.data(), &head, sizeof head);
    std::memcpy(buffer.data() + sizeof head, list, sizeof list);
    // Returning the local vector hands over its storage, so the pointers written into it stay
    // valid. A copy of the result would still point into the first buffer.
    return buffer;
}

struct User {
    uint16_t flags;
    std::string password, pin, name;
    bool operator==(const User&) const = default;
};

std::ostream& operator<<(std::ostream& out, const User& u) {
    return out << u.flags << " [" << u.password << "] [" << u.pin << "] [" << u.name << "]";
}

// Fixture that plays the caller of a template device: it builds requests, decodes the answers into
// Record and User values that own their texts, and moves devices through real files in a temporary
// folder. Devices and files share one connection, where their error codes are read.
class FileDeviceExtendedInfoTest : public testing::Test {
protected:
    void SetUp() override { connection = ConnectionRecord::Create(nullptr); }
    // Devices and files that are locals of a test body are destroyed before this runs, so none of
    // them outlives the connection it was made with.
    void TearDown() override { ConnectionRecord::Destroy(connection); }

    std::unique_ptr<FileDevice> NewDevice() {
        std::unique_ptr<DeviceBase> made = DeviceBaseFactory(connection, kFileDeviceType);
        EXPECT_NE(dynamic_cast<FileDevice*>(made.get()), nullptr);
        // The factory's owner is released before the cast, so the object has one owner when it
        // passes from the base type to FileDevice.
        return std::unique_ptr<FileDevice>(dynamic_cast<FileDevice*>(made.release()));
    }

    // The names differ from the request's fields: kind goes into modelId, part into selector, and
    // layout into the request's own kind.
    static ExtendedInfoRequest Request(uint32_t kind, uint32_t part, uint32_t layout, Bytes* buffer,
                                       uint32_t count = 0) {
        ExtendedInfoRequest request;
        request.modelId = kind;
        request.selector = part;
        request.kind = layout;
        // A null buffer makes the request a size query. An empty vector is passed as null too, so
        // reading a group whose size is 0 asks for the size twice and counts no records.
        request.buffer = buffer != nullptr && !buffer->empty() ? buffer->data() : nullptr;
        request.bufferSize = buffer != nullptr ? static_cast<uint32_t>(buffer->size()) : 0;
        request.entryCount = count;
        return request;
    }

    // A read as a caller makes it: the size first, then the records into a buffer of that size.
    Bytes Read(FileDevice& device, uint32_t kind, uint32_t part, uint32_t layout, uint32_t& count) {
        // The buffer is sized from the device's own answer, and the second call has to report the
        // same size again.
        ExtendedInfoRequest sizing = Request(kind, part, layout, nullptr);
        EXPECT_EQ(device.GetExtendedInfo(&sizing, 0), 1);
        EXPECT_EQ(sizing.entryCount, 0u) << "a size query counts no records";
        // The fill is not zero, so a pointer or field the device leaves unwritten shows up as
        // nonsense instead of passing for null.
        Bytes buffer(sizing.sizeNeeded, 0xEE);
        ExtendedInfoRequest read = Request(kind, part, layout, &buffer);
        EXPECT_EQ(device.GetExtendedInfo(&read, 0), 1);
        EXPECT_EQ(read.sizeNeeded, buffer.size());
        count = read.entryCount;
        return buffer;
    }

    // The records of a database read, every pointer checked to lie inside the buffer.
    static std::vector<Record> Records(const Bytes& buffer, uint32_t layout, uint32_t count) {
        // Layout 1 is bare records; layouts 2 and 3 put a head before them. Layout 0 is not
        // resolved here, so the caller passes the layout it stands for.
        const size_t head = layout == 1 ? 0 : sizeof(KxDatabaseHeader);
        // Layouts 1 and 2 share the 40-byte record; layout 3 has the 48-byte one that adds the
        // corrective actions.
        const size_t size = layout == 3 ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
        EXPECT_GE(buffer.size(), head + count * size);
        std::vector<Record> records;
        for (uint32_t i = 0; i < count; ++i) {
            // Zeroed because the shorter record fills just the front part. The corrective actions
            // then stay null and read as "(null)".
            KxDatabaseRecordEx r{};
            std::memcpy(&r, buffer.data() + head + i * size, size);
            EXPECT_TRUE(Inside(r.record.processName, buffer) && Inside(r.record.productName, buffer) &&
                        Inside(r.correctiveActions, buffer));
            // Str and Actions copy the texts, so the result may outlive the buffer.
            records.push_back({r.record.flags, r.record.readingDelay, r.record.scale, r.record.lowerLimit,
                               r.record.upperLimit, Str(r.record.processName), Str(r.record.productName),
                               Actions(r.correctiveActions)});
        }
        return records;
    }

    // User records have no head: they start at byte 0, with their texts behind them.
    static std::vector<User> Users(const Bytes& buffer, uint32_t count) {
        EXPECT_GE(buffer.size(), count * sizeof(KxUserRecord));
        std::vector<User> users;
        for (uint32_t i = 0; i < count; ++i) {
            KxUserRecord u;
            std::memcpy(&u, buffer.data() + i * sizeof u, sizeof u);
            EXPECT_TRUE(Inside(u.password, buffer) && Inside(u.pin, buffer) && Inside(u.name, buffer));
            users.push_back({u.flags, Str(u.password), Str(u.pin), Str(u.name)});
        }
        return users;
    }

    void Save(const std::string& path, FileDevice& device) {
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection, kKindTemplateDataFile, path.c_str(), kReadWrite, nullptr);
        // A failed assertion leaves this helper, not the test that called it.
        ASSERT_NE(file, nullptr) << std::hex << connection->errorCode;
        ASSERT_EQ(file->SaveFromDevice(&device), 1) << std::hex << connection->errorCode;
        ASSERT_TRUE(file->Commit());
    }

    // Gives null both when the open is refused and when the body does not load; the connection's
    // error code tells the reason.
    std::unique_ptr<FileDevice> Load(const std::string& path) {
        std::unique_ptr<FileStream> file = OpenDataFile(connection, path.c_str(), FileStream::kOpenRead);
        if (file == nullptr) {
            return nullptr;
        }
        // Starts as null, so a load that yields no device ends in a null result, which is why the
        // call's return value is not looked at.
        DeviceBase* device = nullptr;
        file->LoadIntoDevice(&device, 0);
        return std::unique_ptr<FileDevice>(dynamic_cast<FileDevice*>(device));
    }

    test::TempDir folder{"template-blocks"};
    ConnectionRecord* connection = nullptr;
};

// Writes both groups, spoils the caller's memory, saves, drops the device and loads the file anew.
// What the reads return can then come from the file alone.
TEST_F(FileDeviceExtendedInfoTest, ADatabaseAndUsersComeBackFromATemplateFileInEveryLayout) {
    std::unique_ptr<FileDevice> device = NewDevice();
    Bytes database = CallerDatabase();
    // Kind 7 with part 1 addresses the database and with part 4 the users. The first 3 is the
    // layout, the last one the number of records.
    ExtendedInfoRequest write = Request(7, 1, 3, &database, 3);
    ASSERT_EQ(device->SetExtendedInfo(&write, 0), 1) << std::hex << connection->errorCode;

    // A string of its own rather than a literal, so that it can be changed after the write.
    std::string pin = "1234";
    KxUserRecord users[2] = {{0x100, 0, Text("secret"), pin.data(), Text("Ann")},
                             {0, 0, nullptr, Text("99"), Text("Bob")}};
    // Just the two records go into the buffer. Their texts stay outside it, in literals and in
    // pin, so the write has to follow the pointers.
    Bytes userBuffer(sizeof users);
    std::memcpy(userBuffer.data(), users, sizeof users);
    ExtendedInfoRequest writeUsers = Request(7, 4, 1, &userBuffer, 2);
    ASSERT_EQ(device->SetExtendedInfo(&writeUsers, 0), 1);
    pin = "0000"; // the block took its own copy
    // Wipes the records, their pointers and their texts, so the save below must work from the
    // device's own block.
    database.assign(database.size(), 0);

    const std::string path = folder.File("database.kxt");
    Save(path, *device);
    device.reset();
    std::unique_ptr<FileDevice> loaded = Load(path);
    ASSERT_NE(loaded, nullptr) << std::hex << connection->errorCode;

    const std::vector<Record> full(std::begin(kRecords), std::end(kRecords));
    // What layouts 1 and 2 can express: the same records without corrective actions.
    std::vector<Record> plain = full;
    for (Record& record : plain) {
        record.actions = "(null)";
    }
    const struct {
        uint32_t layout;
        size_t size;    // of head and records, before the texts
        uint32_t flags; // of the head
        const std::vector<Record>* records;
    } layouts[] = {
        {3, 24 + 3 * 48, 1, &full},
        {0, 24 + 3 * 48, 1, &full}, // the stored layout
        {2, 24 + 3 * 40, 1, &plain},
        {1, 3 * 40, 0, &plain},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << "layout " << l.layout);
        uint32_t count = 0;
        const Bytes buffer = Read(*loaded, 7, 1, l.layout, count);
        ASSERT_EQ(count, 3u);
        ASSERT_GT(buffer.size(), l.size);
        // The database was written in layout 3, so that is what layout 0 returns and how its bytes
        // are decoded.
        const uint32_t layout = l.layout == 0 ? 3 : l.layout;
        EXPECT_EQ(Records(buffer, layout, count), *l.records);
        if (layout != 1) {
            KxDatabaseHeader head;
            std::memcpy(&head, buffer.data(), sizeof head);
            EXPECT_EQ(head.size, KX_DATABASE_HEADER_SIZE);
            EXPECT_EQ(head.flags, l.flags);
            EXPECT_EQ(head.supportedFlags, 3u);
            // The file cannot hold a usable address, so the pointer has to be set for the buffer
            // of this very read.
            EXPECT_EQ(head.firstRecord, buffer.data() + sizeof head);
        }
        // One byte short: the size alone, nothing written.
        Bytes small(buffer.size() - 1, 0xEE);
        ExtendedInfoRequest request = Request(7, 1, l.layout, &small);
        // A buffer that is too small is not an error: the call returns 1 like a size query. A
        // caller must compare sizeNeeded with its buffer, or it would take stale bytes for
        // records.
        EXPECT_EQ(loaded->GetExtendedInfo(&request, 0), 1);
        EXPECT_EQ(request.sizeNeeded, buffer.size());
        EXPECT_EQ(request.entryCount, 0u);
        EXPECT_EQ(small, Bytes(small.size(), 0xEE));
    }

    ExtendedInfoRequest stored = Request(7, 1, 0, nullptr);
    ASSERT_EQ(loaded->GetExtendedInfo(&stored, 0), 1);
    EXPECT_EQ(stored.kind, 3u) << "layout 0 learns the stored layout";

    uint32_t count = 0;
    // For the users layout 0 resolves to layout 1, so both passes decode alike. Bob's missing
    // password must come back as null, not as an empty text.
    for (uint32_t layout : {1u, 0u}) {
        const Bytes buffer = Read(*loaded, 7, 4, layout, count);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(Users(buffer, count),
                  (std::vector<User>{{0x100, "secret", "1234", "Ann"}, {0, "(null)", "99", "Bob"}}));
    }
}

TEST_F(FileDeviceExtendedInfoTest, AConvertedHeadAndTheHeadOfNoDatabase) {
    std::unique_ptr<FileDevice> device = NewDevice();
    for (uint32_t layout : {2u, 3u}) {
        // Starts at a wrong value, so the 0 checked below has to come from the read.
        uint32_t count = 7;
        const Bytes buffer = Read(*device, 7, 1, layout, count);
        ASSERT_EQ(buffer.size(), sizeof(KxDatabaseHeader)) << "an empty head";
        EXPECT_EQ(count, 0u);
        KxDatabaseHeader head;
        std::memcpy(&head, buffer.data(), sizeof head);
        EXPECT_EQ(head.size, KX_DATABASE_HEADER_SIZE);
        EXPECT_EQ(head.flags, 0u);
        EXPECT_EQ(head.supportedFlags, 3u);
    }
    uint32_t count = 7;
    // Without a head there is nothing to return for an absent group, so the size is 0, unlike the
    // 24 bytes of layouts 2 and 3.
    EXPECT_TRUE(Read(*device, 7, 1, 1, count).empty());
    EXPECT_TRUE(Read(*device, 7, 4, 1, count).empty());

    // Records of layout 1 read in layout 3: a head that supports the flags, no corrective actions.
    KxDatabaseRecord one{4, 1, 1, 0, Text("Bar"), Text("Tea"), 1, 2};
    Bytes buffer(sizeof one);
    std::memcpy(buffer.data(), &one, sizeof one);
    ExtendedInfoRequest write = Request(7, 1, 1, &buffer, 1);
    ASSERT_EQ(device->SetExtendedInfo(&write, 0), 1);
    const Bytes read = Read(*device, 7, 1, 3, count);
    ASSERT_EQ(count, 1u);
    // In Record's order: flags 4, delay 1, scale 1, then the limits 1 and 2.
    EXPECT_EQ(Records(read, 3, 1), (std::vector<Record>{{4, 1, 1, 1, 2, "Bar", "Tea", "(null)"}}));
    KxDatabaseHeader head;
    std::memcpy(&head, read.data(), sizeof head);
    // The caller gave no head in layout 1, so the read makes one up: no flags set, 3 supported.
    EXPECT_EQ(head.flags, 0u);
    EXPECT_EQ(head.supportedFlags, 3u);
    ASSERT_EQ(device->ExtendedBlocks().size(), 1u) << "the write replaced nothing else";

    // A second write of the group replaces the first.
    Bytes database = CallerDatabase();
    write = Request(7, 1, 3, &database, 3);
    ASSERT_EQ(device->SetExtendedInfo(&write, 0), 1);
    // A block is replaced by kind and part, not by layout: the layout 3 write takes the place of
    // the layout 1 block instead of joining it.
    ASSERT_EQ(device->ExtendedBlocks().size(), 1u);
    EXPECT_EQ(device->ExtendedBlocks()[0].layout, 3u);
    EXPECT_EQ(device->ExtendedBlocks()[0].entryCount, 3u);
}

TEST_F(FileDeviceExtendedInfoTest, RefusedWritesLeaveTheStoredBlock) {
    std::unique_ptr<FileDevice> device = NewDevice();
    Bytes database = CallerDatabase();
    ExtendedInfoRequest first = Request(7, 1, 3, &database, 3);
    ASSERT_EQ(device->SetExtendedInfo(&first, 0), 1);
    // A copy, so its size can still be compared after the refused writes.
    const ExtendedInfoBlock before = device->ExtendedBlocks()[0];

    Bytes unterminated = CallerDatabase();
    // The last eight bytes hold the texts of the "Bread" record. Once overwritten, its process
    // name at 203 runs to the end of the buffer at 211 without a zero.
    std::fill(unterminated.end() - 8, unterminated.end(), 'x'); // the last record's texts lose their ends
    Bytes elsewhere = CallerDatabase();
    // Computed as an integer, because pointer arithmetic that far past the vector would be
    // undefined.
    const auto* outside = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(elsewhere.data()) + 4096);
    // Byte 16 of the head is firstRecord, behind four 32-bit words.
    std::memcpy(elsewhere.data() + 16, &outside, sizeof outside);
    // The numbers make the intended check decide: 200 records of 48 bytes need 9600 bytes where
    // the buffer has 211, and the users case asks for no records, so its layout is what gets
    // refused.
    const struct {
        const char* name;
        uint32_t part, layout, count;
        Bytes* buffer;
        uint32_t code;
    } cases[] = {
        {"layout 0 names no layout", 1, 0, 3, &database, kErrorNotSupported},
        {"a layout the group does not have", 1, 4, 3, &database, kErrorNotSupported},
        {"users in layout 2", 4, 2, 0, &database, kErrorNotSupported},
        {"more records than the buffer holds", 1, 3, 200, &database, kErrorBadArgument},
        {"records without a buffer", 1, 1, 2, nullptr, kErrorBadArgument},
        {"a text running past the buffer's end", 1, 3, 3, &unterminated, kErrorBadArgument},
        {"records named outside the buffer", 1, 3, 3, &elsewhere, kErrorBadArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the code of the case before cannot satisfy the check.
        connection->errorCode = 0;
        ExtendedInfoRequest request = Request(7, c.part, c.layout, c.buffer, c.count);
        EXPECT_EQ(device->SetExtendedInfo(&request, 0), 0);
        EXPECT_EQ(connection->errorCode, c.code);
        ASSERT_EQ(device->ExtendedBlocks().size(), 1u);
        EXPECT_EQ(device->ExtendedBlocks()[0].Data().size(), before.Data().size());
        uint32_t count = 0;
        // An equal size does not prove equal content, so the stored records are read back and
        // compared too.
        const Bytes held = Read(*device, 7, 1, 3, count);
        EXPECT_EQ(Records(held, 3, count), std::vector<Record>(std::begin(kRecords), std::end(kRecords)));
    }
}

TEST_F(FileDeviceExtendedInfoTest, ACopiedBlockPointsIntoItsOwnData) {
    std::vector<ExtendedInfoBlock> copies;
    {
        std::unique_ptr<FileDevice> device = NewDevice();
        Bytes database = CallerDatabase();
        ExtendedInfoRequest write = Request(7, 1, 3, &database, 3);
        ASSERT_EQ(device->SetExtendedInfo(&write, 0), 1);
        ExtendedInfoBlock assigned;
        // Assignment to an existing block and construction of a new one are separate ways to copy,
        // and both have to repoint the head and the records. This covers the first, the push_back
        // calls the second.
        assigned = device->ExtendedBlocks()[0];
        copies.push_back(assigned);
        for (int i = 0; i < 8; ++i) {
            copies.push_back(device->ExtendedBlocks()[0]); // the vector grows and moves them
        }
    } // the device and its blocks are gone: a pointer left into them would read freed memory
    for (const ExtendedInfoBlock& copy : copies) {
        // Used for its bytes and size. Addresses are compared with copy.Data(), the block's own
        // storage, since that is where the pointers must lead.
        const Bytes data = copy.Data();
        KxDatabaseHeader head;
        std::memcpy(&head, data.data(), sizeof head);
        EXPECT_EQ(head.firstRecord, copy.Data().data() + sizeof head);
        for (uint32_t i = 0; i < copy.entryCount; ++i) {
            KxDatabaseRecordEx r;
            std::memcpy(&r, copy.Data().data() + sizeof head + i * sizeof r, sizeof r);
            for (const char* text : {r.record.processName, r.record.productName, r.correctiveActions}) {
                const auto* at = reinterpret_cast<const uint8_t*>(text);
                EXPECT_TRUE(text == nullptr || (at >= copy.Data().data() && at < copy.Data().data() + data.size()));
            }
            EXPECT_EQ(Str(r.record.productName), kRecords[i].product);
            EXPECT_EQ(Actions(r.correctiveActions), kRecords[i].actions);
        }
    }
}

// The seeds hold the same records as kRecords, so a change to those records or to the file format
// needs new seed files as well.
TEST_F(FileDeviceExtendedInfoTest, TheFuzzSeedsHoldExtendedBlocks) {
    const std::string corpus = std::string(KX_SOURCE_DIR) + "/fuzz/corpus/TemplateDataFile/";
    std::unique_ptr<FileDevice> seed = Load(corpus + "database-and-users");
    ASSERT_NE(seed, nullptr);
    ASSERT_EQ(seed->ExtendedBlocks().size(), 2u);
    uint32_t count = 0;
    const Bytes held = Read(*seed, 7, 1, 3, count);
    EXPECT_EQ(Records(held, 3, count), std::vector<Record>(std::begin(kRecords), std::end(kRecords)));
    seed = Load(corpus + "one-user");
    ASSERT_NE(seed, nullptr);
    ASSERT_EQ(seed->ExtendedBlocks().size(), 1u);
    EXPECT_EQ(seed->ExtendedBlocks()[0].entryCount, 1u);
    EXPECT_EQ(Load(corpus + "unended-actions"), nullptr);
    EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
}

// A template file whose one extended block is built by hand, behind the device's own records.
class DamagedBlockTest : public FileDeviceExtendedInfoTest {
protected:
    // The file of an empty template device, cut where its extended blocks begin, and what follows them.
    void SetUp() override {
        // Must come first: making and saving a device needs the connection it creates.
        FileDeviceExtendedInfoTest::SetUp();
        const std::string path = folder.File("empty.kxt");
        std::unique_ptr<FileDevice> device = NewDevice();
        Save(path, *device);
        prefix = Contents(path);
        const size_t tail = 4 + 216 + 4 + 4; // block count, template-information record, extra, checksum
        // Takes the 220 bytes between the block count and the checksum; both of those are written
        // anew by File. It has to happen before prefix is cut, as it reads from there.
        suffix.assign(prefix.end() - tail + 4, prefix.end() - 4);
        prefix.erase(prefix.end() - static_cast<std::ptrdiff_t>(tail), prefix.end());
    }

    // Puts one block between prefix and suffix: the block count 1, five words for kind, part,
    // layout, entry count and data size, then the data. The declared size is the real one unless a
    // test passes its own to make the two disagree.
    Bytes File(uint32_t kind, uint32_t part, uint32_t layout, uint32_t count, const Bytes& data,
               uint32_t declared = UINT32_MAX) const {
        Bytes bytes = prefix;
        AppendLe32(bytes, 1);
        for (uint32_t value : {kind, part, layout, count, declared != UINT32_MAX ? declared : uint32_t(data.size())}) {
            AppendLe32(bytes, value);
        }
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), suffix.begin(), suffix.end());
        // The sum is taken before it is appended, so it does not include itself. With a matching
        // checksum, a refusal has to come from the block's content.
        AppendLe32(bytes, Sum(bytes, kDeviceOffset));
        return bytes;
    }

    Bytes prefix, suffix;
};

TEST_F(DamagedBlockTest, SizesFromTheFileAreCheckedBeforeAnythingIsAllocated) {
    // The device base's custom data ends the base part: its length word lies right before the three sized
    // records, the slots and the block count that the prefix ends with.
    const size_t records = 106 + 264 + 74 + 4 + 14 * 4;
    // The three records, the slots and the block count take 106 + 264 + 74 + 4 + 56 = 504 bytes,
    // so the length word lies 508 bytes before the end of prefix.
    const size_t customLength = prefix.size() - records - 4;
    // Confirms the computed place before bytes are patched there: a zero length, then 106 as the
    // first word of the status record. If the device part changes its size, this fails instead of
    // the cases patching the wrong field.
    ASSERT_EQ(Bytes(prefix.begin() + customLength, prefix.begin() + customLength + 6), (Bytes{0, 0, 0, 0, 106, 0}))
        << "no custom data, then the status record's size";
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"custom data far beyond the file", customLength, 0xFFFFFFF0},
        {"a status record far beyond the file", customLength + 4, 0xFFFFFFF0},
        {"a header record far beyond the file", customLength + 4 + 106, 0x80000000},
    };
    const std::string path = folder.File("sizes.kxt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = File(7, 4, 1, 0, Bytes{});
        for (int i = 0; i < 4; ++i) {
            // Overwrites the size word in place, so the file keeps its length while the size
            // claims far more.
            bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        }
        Put(path, bytes);
        connection->errorCode = 0;
        EXPECT_EQ(Load(path), nullptr);
        EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
    }
}

// A user record of the file: u16 flags, u16 0, offsets of password, PIN code and name.
Bytes UserEntry(uint32_t password, uint32_t pin, uint32_t name) {
    // Flags 0x0100, low byte first. With the three offsets an entry is 16 bytes, so the texts
    // behind a single entry start at 16.
    Bytes entry{0x00, 0x01, 0, 0};
    for (uint32_t offset : {password, pin, name}) {
        AppendLe32(entry, offset);
    }
    return entry;
}

TEST_F(DamagedBlockTest, ABlockWhoseCountsOrTextsLeaveItIsACorruptFile) {
    // One entry with its texts: "pw" at 16, "12" at 19 and "Al" at 22, 25 bytes in all. A name
    // offset of 22 is right, 25 is just past the end and 4 falls into the entry itself.
    const auto users = [](uint32_t name, bool terminated = true) {
        Bytes data = UserEntry(16, 19, name);
        AppendText(data, "pw");
        AppendText(data, "12");
        AppendText(data, "Al", terminated);
        return data;
    };
    // A head as the file stores it is 16 bytes: its size at 0 and, at 12, the offset of the first
    // record, which has to be 16, right behind it.
    Bytes database(16, 0);
    database[0] = 16;
    database[12] = 16;
    Bytes movedHead = database;
    movedHead[12] = 20;
    // A head and one layout 3 entry of 36 bytes, whose last word, at 32, is the offset of the
    // corrective actions: 16 + 36 = 52. There "a" and "b" end properly, but the block stops before
    // the empty text that closes the list.
    Bytes actions(16 + 36, 0);
    actions[0] = 16;
    actions[16 + 32] = 16 + 36; // the corrective actions, with no empty text to end them
    AppendText(actions, "a");
    AppendText(actions, "b");
    // The counts are chosen against the 25 bytes of data: two entries would need 32, and
    // 0xFFFFFFFF entries of 16 bytes exceed 32 bits, so the check must not rest on a 32-bit
    // product.
    const struct {
        const char* name;
        Bytes file;
        bool loads;
    } cases[] = {
        {"well formed users", File(7, 4, 1, 1, users(22)), true},
        {"a well formed head", File(7, 1, 2, 0, database), true},
        {"a text offset past the block", File(7, 4, 1, 1, users(25)), false},
        {"a text offset far outside", File(7, 4, 1, 1, users(0x7FFFFFFF)), false},
        {"a text offset into the entries", File(7, 4, 1, 1, users(4)), false},
        {"a text that does not end in the block", File(7, 4, 1, 1, users(22, false)), false},
        {"more entries than the data holds", File(7, 4, 1, 2, users(22)), false},
        {"a count near the largest", File(7, 4, 1, 0xFFFFFFFF, users(22)), false},
        {"a block longer than the file", File(7, 4, 1, 1, users(22), 0xFFFF), false},
        {"a head naming another first record", File(7, 1, 2, 0, movedHead), false},
        {"a head cut short", File(7, 1, 3, 0, Bytes(12, 0)), false},
        {"corrective actions that do not end", File(7, 1, 3, 1, actions), false},
        {"a layout the group does not have", File(7, 1, 9, 0, database), false},
    };
    const std::string path = folder.File("damaged.kxt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(path, c.file);
        connection->errorCode = 0;
        std::unique_ptr<FileDevice> loaded = Load(path);
        EXPECT_EQ(loaded != nullptr, c.loads);
        EXPECT_EQ(connection->errorCode, c.loads ? kErrorNone : kErrorFileCorrupt);
        if (c.loads) {
            continue;
        }
        // A device that reads the damaged body keeps the blocks it held.
        std::unique_ptr<FileDevice> device = NewDevice();
        Bytes database3 = CallerDatabase();
        ExtendedInfoRequest write = Request(7, 1, 3, &database3, 3);
        ASSERT_EQ(device->SetExtendedInfo(&write, 0), 1);
        std::unique_ptr<FileStream> file = OpenDataFile(connection, path.c_str(), FileStream::kOpenRead);
        // The damage comes to light when the body is loaded, not at the open, so the file object
        // is expected here.
        ASSERT_NE(file, nullptr);
        // LoadFromStream is called directly on a device that already holds a block, so the test
        // itself has to place the stream at byte 138.
        ASSERT_TRUE(file->Seek(kDeviceOffset + 4));
        EXPECT_EQ(device->LoadFromStream(*file), 0);
        EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
        ASSERT_EQ(device->ExtendedBlocks().size(), 1u);
        uint32_t count = 0;
        const Bytes held = Read(*device, 7, 1, 3, count);
        // The damaged file holds one block too, so the count alone would not show a replacement;
        // the records do.
        EXPECT_EQ(Records(held, 3, count), std::vector<Record>(std::begin(kRecords), std::end(kRecords)));
    }
}

} // namespace
} // namespace kx
