#include "devices/thermometer/Type7Model.h"

#include "core/base/ErrorCodes.h"
#include "core/base/FileStream.h"
#include "platform/ByteOrder.h"
#include "platform/SystemError.h"
#include "tests/library/devices/thermometer/Type7ModelTesting.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The model's state as data files keep it, through real files.
namespace kx {
namespace {

using testing::Bytes;
using testing::CommandReply;
using testing::Identity;
using testing::ScopedConnection;

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Word(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Long(Bytes& out, uint32_t value) {
    Word(out, static_cast<uint16_t>(value));
    Word(out, static_cast<uint16_t>(value >> 16));
}

// A model that has talked to an instrument: firmware 1.20 of variant (1, 1), model id 0x0107, protocol word
// 3, 41 readings in 5000 bytes of memory, speed mask 0x48 with transfer size 256, areas of 10, 200, 369 and
// 40 bytes, its clock read at 2024-03-05 10:07:09.250, a clock offset and name limits of its own.
void Teach(Type7Model& model) {
    Identity identity;
    identity.major = 0x01;
    identity.minor = 0x20;
    identity.variantA = 1;
    identity.variantB = 1;
    identity.protocol = 3;
    identity.modelId = 0x0107;
    identity.capacity = 5000;
    identity.readings = 41;
    ByteBuffer a1 = identity.Reply();
    model.TakeIdentity(a1);
    model.OnReply(a1, nullptr);
    ByteBuffer b9 = CommandReply(0xB9, {0x48, 0, 0, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0});
    model.OnReply(b9, nullptr);
    ByteBuffer c3 =
        CommandReply(0xC3, {0, 0, 10, 0, 0, 0, 1, 0, 200, 0, 0, 0, 2, 0, 0x71, 0x01, 0, 0, 3, 0, 40, 0, 0, 0});
    model.OnReply(c3, nullptr);
    const SystemTime read{2024, 3, 2, 5, 10, 7, 9, 250};
    ByteBuffer b5 = CommandReply(0xB5, Bytes(12, 0));
    model.OnReply(b5, &read);
    model.SetClockOffset(3600);
    model.SetNameLimit(0, 30);
}

// What a data file keeps behind the state: the image, which holds the areas a loaded device reads whole (the
// 200 and 40 bytes of areas 1 and 3, and the 41 readings of 10 bytes); here as many bytes as those.
const Bytes kImageBehind(200 + 40 + 410, 0);

// The bytes of that state, put together here field by field.
Bytes ExpectedState() {
    Bytes bytes;
    Word(bytes, 1); // version major, minor, model id
    Word(bytes, 20);
    Word(bytes, 0x0107);
    Word(bytes, 1); // the variant pair and the part's id
    Word(bytes, 1);
    Word(bytes, 0);
    for (uint16_t field : {2024, 3, 5, 10, 7, 9, 250}) { // the clock reference, without its day of week
        Word(bytes, field);
    }
    Word(bytes, 0); // the further header
    Word(bytes, 0);
    Word(bytes, 0);
    Word(bytes, 3); // protocol word
    Long(bytes, 0x48);
    Long(bytes, 57600);
    Long(bytes, 5000);
    Long(bytes, 41);
    for (uint32_t size : {10u, 200u, 369u, 40u}) {
        Long(bytes, size);
    }
    return bytes;
}

TEST(Type7ModelState, IsWrittenFieldByFieldAndReadBack) {
    test::TempDir folder{"type7state"};
    ScopedConnection record;
    Type7Model model(record.get());
    Teach(model);
    const std::string path = folder.File("model.bin");
    {
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        ASSERT_TRUE(model.WriteTo(stream));
        ASSERT_TRUE(stream.Close());
    }
    EXPECT_EQ(Contents(path), ExpectedState());
    Bytes file = ExpectedState();
    file.insert(file.end(), kImageBehind.begin(), kImageBehind.end());
    Put(path, file);

    Type7Model read(record.get());
    FileStream stream(record.get(), nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
    ASSERT_TRUE(read.ReadFrom(stream));
    EXPECT_EQ(read.VersionMajor(), 1);
    EXPECT_EQ(read.VersionMinor(), 20);
    EXPECT_EQ(read.GetModelId(), 0x0107);
    EXPECT_EQ(read.Part().VersionMajor(), 1);
    EXPECT_EQ(read.Part().VersionMinor(), 1);
    EXPECT_EQ(read.ProtocolWord(), 3);
    EXPECT_EQ(read.SpeedLevel(), 0x48u);
    EXPECT_EQ(read.LinkSpeed(), 57600u);
    EXPECT_EQ(read.MemoryCapacity(), 5000u);
    EXPECT_EQ(read.ReadingCount(), 41u);
    EXPECT_EQ(read.AreaSize(2), 369u);
    EXPECT_EQ(read.ClockReference().year, 2024);
    EXPECT_EQ(read.ClockReference().milliseconds, 250);
    // Not kept: they belong to the line of the moment.
    EXPECT_EQ(read.TransferSize(), 0u);
    EXPECT_EQ(read.ClockOffset(), 0);
    EXPECT_EQ(read.NameLimit(0), 15);
    EXPECT_EQ(read.LineRate(), 0u);
}

TEST(Type7ModelState, ACutFileLeavesWhatItCouldNotRead) {
    test::TempDir folder{"type7state"};
    const Bytes whole = ExpectedState();
    const struct {
        size_t length;
        bool answer;       // false while a header is cut
        bool numbersTaken; // the numbers behind the headers
    } cases[] = {
        {0, false, false}, {11, false, false}, {12, false, false}, {25, false, false}, {31, false, false},
        {32, true, false}, {40, true, false},  {65, true, false},  {66, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("cut at " + std::to_string(c.length));
        const std::string path = folder.File("cut" + std::to_string(c.length) + ".bin");
        Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.length));
        if (c.length == whole.size()) {
            file.insert(file.end(), kImageBehind.begin(), kImageBehind.end());
        }
        Put(path, file);
        ScopedConnection record;
        Type7Model model(record.get());
        model.SetReadingCount(99);
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        EXPECT_EQ(model.ReadFrom(stream), c.answer);
        EXPECT_EQ(model.ReadingCount(), c.numbersTaken ? 41u : 99u);
        EXPECT_EQ(record->errorCode, c.length == whole.size() ? 0u : platform::kSystemErrorHandleEof);
    }
}

// The sizes in a state size a loaded device's reads: each must lie within the memory capacity, and each
// area read whole (areas 1 and 3, and the stored readings) within what the file holds behind the state.
TEST(Type7ModelState, SizesMustFitTheCapacityAndTheFile) {
    test::TempDir folder{"type7state"};
    constexpr size_t kNumbers = 34; // behind the headers and the protocol word: speed level, link speed, ...
    constexpr size_t kCapacity = kNumbers + 8;
    constexpr size_t kCount = kNumbers + 12;
    constexpr size_t kAreas = kNumbers + 16;
    struct Change {
        size_t at;
        uint32_t value;
    };
    const struct {
        const char* name;
        std::vector<Change> changes;
        size_t behind; // bytes of image behind the state
        bool taken;
    } cases[] = {
        {"as taught", {}, kImageBehind.size(), true},
        {"area 1 as large as the file behind it", {{kAreas + 4, 650}}, 650, true},
        {"area 1 a byte larger", {{kAreas + 4, 651}}, 650, false},
        {"area 3 a byte larger", {{kAreas + 12, 651}}, 650, false},
        {"area 2 larger than the file, its readings not", {{kAreas + 8, 5000}}, 650, true},
        {"area 2 and its readings larger than the file", {{kAreas + 8, 5000}, {kCount, 66}}, 650, false},
        {"area 0 above the capacity", {{kAreas, 5001}}, 650, false},
        {"area 2 above the capacity", {{kAreas + 8, 5001}}, 650, false},
        {"a capacity below area 2", {{kCapacity, 368}}, 650, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = ExpectedState();
        for (const Change& change : c.changes) {
            platform::StoreLE32(file.data() + change.at, change.value);
        }
        file.resize(file.size() + c.behind, 0);
        const std::string path = folder.File("sizes.bin");
        Put(path, file);
        ScopedConnection record;
        Type7Model model(record.get());
        FileStream stream(record.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        EXPECT_EQ(model.ReadFrom(stream), c.taken);
        EXPECT_EQ(model.ReadingCount(), c.taken ? platform::LoadLE32(file.data() + kCount) : 0u);
        EXPECT_EQ(record->errorCode, c.taken ? 0u : kErrorFileCorrupt);
        EXPECT_EQ(std::string(record->errorContext), c.taken ? "" : path);
    }
}

} // namespace
} // namespace kx
