/*
 * Exercises the device image held by DeviceMemory: a table of keyed entries and nine memory areas,
 * filled by blocks, written to a stream and loaded back. ImageBytes builds stream bytes by hand
 * and Parse takes written bytes apart, so the writer and the reader are checked against code that
 * is not their own. SnapshotOf turns an image into plain values, which lets a test compare its
 * state before and after a call. WriteFile and ReadFile carry images through a temporary folder,
 * with errors landing on the fixture's connection or, for a stream without one, in the thread's
 * last error.
 */
#include "core/models/DeviceMemory.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/models/DeviceModel.h"
#include "core/settings/OptionsSettings.h"
#include "platform/ByteOrder.h"
#include "platform/LastError.h"
#include "tests/library/core/models/RefusedAllocations.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kx {
namespace {

// The stream stores no area kind: position alone decides, so this order is part of the format.
// Index 0 of a snapshot's areas is kind 3, index 2 is kind 5, index 7 is kind 10 and index 8 is
// kind 1.
constexpr uint32_t kStreamOrder[] = {3, 4, 5, 6, 7, 8, 9, 10, 1};

// Binary mode keeps the bytes exact on platforms that translate line ends. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
    // The temporary stream truncates what was there and is destroyed at the end of the statement,
    // so the bytes are flushed and the file is closed before a reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Keeps a copy of a file the tests write as a seed of the image reader's fuzz target, when the variable
// KX_DEVICE_MEMORY_SEEDS names a folder.
void KeepSeed(const std::string& name, const std::string& bytes) {
    // A variable that is set but empty counts as unset; otherwise the seed would be written to the
    // root folder as "/" plus the name. The folder has to exist already, since opening an output
    // file does not create one.
    if (const char* folder = std::getenv("KX_DEVICE_MEMORY_SEEDS"); folder != nullptr && folder[0] != '\0') {
        Put(std::string(folder) + "/" + name, bytes);
    }
}

std::string RandomBytes(size_t count, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so the same count and seed give
    // the same bytes in each run. The comparison of an image with a second SampleImage() relies on
    // this.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// The stream form of an image, built byte by byte by the test's own code: little-endian numbers, and
// section sums that are the 32-bit sum of every byte before them.
class ImageBytes {
public:
    ImageBytes& U32(uint32_t value) {
        uint8_t stored[4];
        platform::StoreLE32(stored, value);
        bytes_.append(reinterpret_cast<const char*>(stored), sizeof stored);
        return *this;
    }
    ImageBytes& Raw(const std::string& bytes) {
        bytes_ += bytes;
        return *this;
    }
    // The sum covers the whole stream so far, earlier sums included, and is then appended itself.
    // For a count of 1, key 0x11, length 4 and the data 11 61 62 63 it is 1 + 17 + 4 + 17 + 97 +
    // 98 + 99 = 333, stored as 4D 01 00 00. A non-zero error makes this one sum wrong on purpose.
    ImageBytes& Sum(uint32_t error = 0) { return U32(ByteSum(bytes_) + error); }
    // An entry is its key, its length and then that many data bytes, so one without data takes 8
    // bytes.
    ImageBytes& Entry(uint32_t key, const std::string& data) { return U32(key).U32(uint32_t(data.size())).Raw(data); }
    // An area is a range count, an offset and length per range, the window's start and length, the
    // window's bytes and the running sum. The ranges are written exactly as passed, unsorted or
    // overlapping too, so a test can produce lists that the writer under test would not.
    ImageBytes& Area(const std::vector<MemoryRange>& ranges, uint32_t windowStart, const std::string& window) {
        U32(uint32_t(ranges.size()));
        for (const MemoryRange& range : ranges) {
            U32(range.offset).U32(range.length);
        }
        return U32(windowStart).U32(uint32_t(window.size())).Raw(window).Sum();
    }
    // An empty area takes 16 bytes: range count, window start, window length and sum. It still has
    // to be present, because leaving it out would shift the later areas to other kinds.
    ImageBytes& EmptyAreas(int count) {
        for (int i = 0; i < count; ++i) {
            Area({}, 0, "");
        }
        return *this;
    }
    const std::string& Bytes() const { return bytes_; }

    static uint32_t ByteSum(const std::string& bytes) {
        uint32_t sum = 0;
        for (const char byte : bytes) {
            // The cast makes a byte such as 0xA5 add 165; a plain char may be signed and would
            // take 91 away. The total wraps modulo 2^32, as the stored 32-bit sum does.
            sum += static_cast<uint8_t>(byte);
        }
        return sum;
    }

private:
    std::string bytes_;
};

// What an image holds, in the order of its stream form: entries, then the areas of kinds 3 to 10 and 1.
struct Snapshot {
    // The window is compared whole, so two areas with equal ranges still differ when a byte in a
    // gap between those ranges differs.
    struct Area {
        std::vector<MemoryRange> ranges;
        uint32_t windowStart = 0;
        std::string window;
        bool operator==(const Area&) const = default;
    };
    std::vector<std::pair<uint32_t, std::string>> entries;
    std::vector<Area> areas;
    bool operator==(const Snapshot&) const = default;
};

Snapshot SnapshotOf(const DeviceMemory& image) {
    Snapshot snapshot;
    for (const KeyedEntry& entry : image.Keyed().Entries()) {
        // An entry without data may have a null pointer, so its length is taken as 0 whatever the
        // field says. It then compares equal to the empty string that Parse gives for a stored
        // length of 0.
        snapshot.entries.emplace_back(
            entry.key, std::string(reinterpret_cast<const char*>(entry.data.get()), entry.data ? entry.length : 0));
    }
    for (const uint32_t kind : kStreamOrder) {
        // Dereferencing is fine for the kinds in kStreamOrder only; Area() answers null for
        // others, such as 2 and 11.
        const MemoryArea& area = *image.Area(kind);
        Snapshot::Area copy{area.Ranges(), area.WindowStart(), std::string(area.WindowLength(), '\0')};
        // The last argument true reads across bytes that no range marks as loaded. With false, an
        // area with a gap, such as kind 1 of the sample image, would refuse a read of its whole
        // window.
        EXPECT_TRUE(area.Read(copy.window.data(), MemoryRange{area.WindowStart(), area.WindowLength()}, true));
        snapshot.areas.push_back(copy);
    }
    return snapshot;
}

// Takes a written image apart by the test's own reading of the format, checking every section sum against
// the sum of the bytes before it.
Snapshot Parse(const std::string& file) {
    Snapshot snapshot;
    size_t at = 0;
    const auto u32 = [&file, &at] {
        uint8_t stored[4] = {};
        // At the end of the file the remaining bytes stay zero and the position stops, so a short
        // file gives failed expectations instead of a read past the string.
        for (size_t i = 0; i < 4 && at < file.size(); ++i) {
            stored[i] = static_cast<uint8_t>(file[at++]);
        }
        return platform::LoadLE32(stored);
    };
    const auto bytes = [&file, &at](uint32_t count) {
        // substr shortens the piece at the end of the file, but the position still moves by the
        // full count. A length that is too large therefore shows up in the final check of the
        // position against the file size.
        const std::string piece = file.substr(at, count);
        at += count;
        return piece;
    };
    const auto sum = [&] {
        // The expected sum has to be computed before u32() runs, because that call moves the
        // position behind the stored sum and would pull the sum's own four bytes into the
        // calculation.
        const uint32_t expected = ImageBytes::ByteSum(file.substr(0, at));
        EXPECT_EQ(u32(), expected) << "section sum before byte " << at;
    };
    for (uint32_t count = u32(); count > 0; --count) {
        // The key is read in a statement of its own. Function arguments have no fixed order of
        // evaluation, so reading key and data inside one emplace_back call could take the length
        // for the key.
        const uint32_t key = u32();
        snapshot.entries.emplace_back(key, bytes(u32()));
    }
    sum();
    // Nine areas are expected without a count in the stream; a writer that leaves one out or adds
    // one fails the section sums or the final size check.
    for (size_t i = 0; i < std::size(kStreamOrder); ++i) {
        Snapshot::Area area;
        for (uint32_t count = u32(); count > 0; --count) {
            const uint32_t offset = u32();
            area.ranges.push_back(MemoryRange{offset, u32()});
        }
        area.windowStart = u32();
        area.window = bytes(u32());
        sum();
        snapshot.areas.push_back(area);
    }
    EXPECT_EQ(at, file.size()) << "nothing behind the image";
    return snapshot;
}

// The region length is independent of the data, so a test can make the two disagree. With empty
// data nothing is appended, and the block stands for a request that only names a place.
ByteBuffer Block(uint32_t areaKind, uint32_t address, uint32_t regionLength, const std::string& data = "") {
    ByteBuffer block;
    block.areaKind = areaKind;
    block.address = address;
    block.regionLength = regionLength;
    if (!data.empty()) {
        block.Append(data.data(), uint32_t(data.size()));
    }
    return block;
}

std::string DataOf(const ByteBuffer& block) {
    // The explicit length keeps zero bytes inside the data; building the string from the pointer
    // alone would stop at the first one.
    return std::string(reinterpret_cast<const char*>(block.Data()), block.Length());
}

// An image with something in every part the stream form has: entries with and without data, areas with
// several ranges and gaps, a range split by a discard, an area at the top of the address space.
DeviceMemory SampleImage() {
    DeviceMemory image;
    // The region length of 5 differs from the 6 data bytes. For keyed blocks the stored entry
    // follows the data, whose first byte, here 0x11, is the key.
    EXPECT_TRUE(image.StoreBlock(Block(kAreaKeyed, 0, 5, "\x11hello")));
    EXPECT_TRUE(image.StoreBlock(Block(kAreaKeyed, 0, 300, "\xA5" + RandomBytes(299, 1))));
    // The entry is set directly in the table because StoreBlock takes its key from a single data
    // byte and so could not reach 0x12345678.
    EXPECT_TRUE(image.Keyed().Set("", 0, 0x12345678));
    const auto write = [&image](uint32_t kind, uint32_t address, uint32_t length, unsigned seed) {
        EXPECT_TRUE(image.StoreBlock(Block(kind, address, length, RandomBytes(length, seed))));
    };
    // The two writes to kind 1 leave bytes 16 to 31 inside the window but not loaded, which gives
    // the area two ranges.
    write(1, 0, 16, 2);
    write(1, 32, 16, 3);
    write(3, 0x1000, 100, 4);
    write(7, 0x8000, 64, 5);
    // Cutting 8 bytes at 0x8010 out of the 64 at 0x8000 leaves the ranges 0x8000 with 16 bytes and
    // 0x8018 with 40 bytes.
    EXPECT_TRUE(image.Discard(Block(7, 0x8010, 8)));
    // 0xFFFFFF00 + 256 is exactly 2^32, the highest end an area can have. In 32 bits that end
    // wraps to 0, so bounds checks must not compare it as a 32-bit number.
    write(10, 0xFFFFFF00u, 256, 6);
    return image;
}

// Gives each test its own connection and folder, and puts back the library flags, which are shared
// by the whole process and would otherwise carry over into later tests.
class DeviceMemoryTest : public testing::Test {
protected:
    void SetUp() override {
        connection = ConnectionRecord::Create(nullptr);
        savedFlags = GetOptionsSettings().lib.flags;
        // An error left by an earlier test on the same thread would make reads on streams without
        // a connection refuse before they start.
        platform::SetThreadLastError(0);
    }
    void TearDown() override {
        GetOptionsSettings().lib.flags = savedFlags;
        ConnectionRecord::Destroy(connection);
    }

    // Bit 0 of the flags switches the check of section sums; the other bits keep the values they
    // had before the test.
    void CheckSums(bool on) { GetOptionsSettings().lib.flags = on ? (savedFlags | 1u) : (savedFlags & ~1u); }

    // Writes the image to a new file through a file stream and answers the file's bytes.
    std::string WriteFile(const DeviceMemory& image, const std::string& name) {
        const std::string path = folder.File(name);
        FileStream stream(connection, nullptr, 0);
        EXPECT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        EXPECT_TRUE(image.Write(stream));
        // The stream is closed before the file is opened a second time to fetch its bytes.
        EXPECT_TRUE(stream.Close());
        EXPECT_EQ(connection->errorCode, 0u);
        return Contents(path);
    }

    // Reads an image from a file holding the bytes, through a stream on the connection (or on none); the
    // stream's header extension is left as a new stream has it unless one is given.
    bool ReadFile(DeviceMemory& image, const std::string& path, const std::string& bytes,
                  std::optional<ImageIdentity> identity = std::nullopt, uint16_t headerExtension = 0,
                  bool withConnection = true) {
        Put(path, bytes);
        FileStream stream(withConnection ? connection : nullptr, nullptr, 0);
        EXPECT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        // Zero stands for "not given", so a test cannot ask for an explicit extension of 0 here.
        if (headerExtension != 0) {
            stream.SetHeaderExtension(headerExtension);
        }
        return image.Read(stream, identity);
    }

    test::TempDir folder{"devicememory"};
    ConnectionRecord* connection = nullptr;
    uint32_t savedFlags = 0;
};

TEST_F(DeviceMemoryTest, KeyedBlocksAreStoredUnderTheirFirstByte) {
    DeviceMemory image;
    // The literal is split because a, b and c are hex digits: written together, \x11abc would be
    // read as one escape. The address 0x99 plays no part in the store; the entry goes under 0x11.
    EXPECT_TRUE(image.StoreBlock(Block(kAreaKeyed, 0x99, 0,
                                       "\x11"
                                       "abc")));
    EXPECT_TRUE(image.StoreBlock(Block(kAreaKeyed, 0x98, 0,
                                       "\x11"
                                       "wxyz")))
        << "the same code replaces";
    EXPECT_TRUE(image.StoreBlock(Block(kAreaKeyed, 0, 0, "\x12")));
    ASSERT_EQ(image.Keyed().Count(), 2u);

    // Reading and discarding find the entry through the address, while storing finds it through
    // the first data byte.
    ByteBuffer block = Block(kAreaKeyed, 0x11, 0);
    block.prefixLengths = 0;
    ASSERT_TRUE(image.ReadBlock(block));
    EXPECT_EQ(DataOf(block), "\x11"
                             "wxyz");
    EXPECT_EQ(block.areaKind, kAreaKeyed);
    EXPECT_EQ(block.address, 0x11u);
    // The block comes back with the length of the entry, key byte included: 1 + 4 = 5, although 0
    // was asked.
    EXPECT_EQ(block.regionLength, 5u);

    ByteBuffer missing = Block(kAreaKeyed, 0x13, 0);
    EXPECT_FALSE(image.ReadBlock(missing));
    EXPECT_TRUE(image.Discard(Block(kAreaKeyed, 0x11, 0)));
    EXPECT_FALSE(image.Discard(Block(kAreaKeyed, 0x11, 0)));
    EXPECT_FALSE(image.ReadBlock(block));
    EXPECT_EQ(image.Keyed().Count(), 1u);
}

TEST_F(DeviceMemoryTest, MemoryBlocksStoreTheirPayloadAndReadBackWhatIsLoaded) {
    DeviceMemory image;
    // Of the 11 bytes, 2 + 1 are prefixes and the region length of 7 takes "payload"; the final
    // "!" lies behind the region and is dropped. In the prefix word the low byte is the first
    // prefix's length and the high byte the second's.
    ByteBuffer reply = Block(3, 0x100, 7, "HHSpayload!");
    reply.prefixLengths = 0x0102; // a frame header of 2 bytes, then a second prefix of 1
    ASSERT_TRUE(image.StoreBlock(reply));
    EXPECT_EQ(image.Area(3)->WindowStart(), 0x100u);
    EXPECT_EQ(image.Area(3)->WindowLength(), 7u);

    ByteBuffer block = Block(3, 0x100, 7);
    // A stale prefix word on the block passed in must not survive the read, as the returned data
    // starts at its first byte.
    block.prefixLengths = 0x0203;
    ASSERT_TRUE(image.ReadBlock(block));
    EXPECT_EQ(DataOf(block), "payload") << "the payload, without the reply's prefixes and tail";
    EXPECT_EQ(block.prefixLengths, 0);
    EXPECT_GE(block.Capacity(), 7u);

    // Offset 0x102 - 0x100 = 2 into "payload", three bytes long, is "ylo".
    ByteBuffer part = Block(3, 0x102, 3);
    ASSERT_TRUE(image.ReadBlock(part));
    EXPECT_EQ(DataOf(part), "ylo");
    // The region covers 0xFF to 0x106, and its first byte lies before the window. One byte that is
    // not loaded refuses the whole read.
    ByteBuffer outside = Block(3, 0xFF, 8);
    EXPECT_FALSE(image.ReadBlock(outside));
    ByteBuffer otherArea = Block(4, 0x100, 7);
    EXPECT_FALSE(image.ReadBlock(otherArea)) << "each kind has its own area";

    // The discard takes out the "l" at 0x103 and splits the range into 0x100 to 0x102 and 0x104 to
    // 0x106.
    EXPECT_TRUE(image.Discard(Block(3, 0x103, 1)));
    EXPECT_FALSE(image.ReadBlock(block)) << "a discarded byte is no longer loaded";
    ByteBuffer front = Block(3, 0x100, 3);
    ASSERT_TRUE(image.ReadBlock(front));
    EXPECT_EQ(DataOf(front), "pay");
}

TEST_F(DeviceMemoryTest, RefusedBlocksChangeNothing) {
    DeviceMemory image;
    ASSERT_TRUE(image.StoreBlock(Block(kAreaKeyed, 0, 0,
                                       "\x11"
                                       "abc")));
    ASSERT_TRUE(image.StoreBlock(Block(5, 0, 4, "wxyz")));
    const Snapshot before = SnapshotOf(image);

    // The block is taken by value, so flagging it leaves the other cases alone.
    const auto flagged = [](ByteBuffer block) {
        block.flags |= kBlockNotInImage;
        return block;
    };
    struct Case {
        const char* name;
        ByteBuffer block;
        bool refusedEverywhere; // else only StoreBlock refuses it: it names a place the image holds
    };
    const Case cases[] = {
        {"a keyed block with flag bit 0",
         flagged(Block(kAreaKeyed, 0x11, 4,
                       "\x11"
                       "new")),
         true},
        {"a memory block with flag bit 0", flagged(Block(5, 0, 4, "new!")), true},
        {"area kind 0",
         Block(0, 0, 4,
               "\x11"
               "new"),
         true},
        {"area kind 11",
         Block(11, 0, 4,
               "\x11"
               "new"),
         true},
        {"area kind 0xFFFFFFFF",
         Block(0xFFFFFFFFu, 0, 4,
               "\x11"
               "new"),
         true},
        {"a keyed block without data", Block(kAreaKeyed, 0x11, 0), false},
        {"a memory block without data", Block(5, 0, 4), false},
        {"a memory block with fewer payload bytes than its region", Block(5, 0, 8, "new!"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ReadBlock takes a block it may change, so the calls work on a copy and the table stays
        // constant.
        ByteBuffer block = c.block;
        EXPECT_FALSE(image.StoreBlock(block));
        EXPECT_EQ(SnapshotOf(image), before);
        // Rows marked false name a place that reading or discarding may find, so only the store is
        // tried on them; a discard that succeeded would also spoil the snapshot for the rows after
        // it.
        if (c.refusedEverywhere) {
            EXPECT_FALSE(image.ReadBlock(block));
            EXPECT_FALSE(image.Discard(block));
            EXPECT_EQ(SnapshotOf(image), before);
        }
    }
}

TEST_F(DeviceMemoryTest, AnImageWrittenToAFileReadsBackTheSame) {
    const DeviceMemory image = SampleImage();
    const std::string file = WriteFile(image, "image.bin");
    KeepSeed("sample-image.bin", file);

    const Snapshot expected = SnapshotOf(image);
    // Comparing through Parse matters because a mistake made alike in the library's writer and
    // reader would cancel out in a round trip.
    EXPECT_EQ(Parse(file), expected) << "the stream form, taken apart by the test";

    CheckSums(true);
    DeviceMemory read;
    ASSERT_TRUE(ReadFile(read, folder.File("image.bin"), file));
    EXPECT_EQ(connection->errorCode, 0u);
    EXPECT_EQ(SnapshotOf(read), expected);
    for (const uint32_t kind : kStreamOrder) {
        const MemoryArea& area = *read.Area(kind);
        // After a read the image base and size match the stored window, gaps included.
        EXPECT_EQ(area.ImageBase(), area.WindowStart()) << "kind " << kind;
        EXPECT_EQ(area.ImageSize(), area.WindowLength()) << "kind " << kind;
    }
    EXPECT_EQ(WriteFile(read, "again.bin"), file);

    const std::string empty = WriteFile(DeviceMemory(), "empty.bin");
    KeepSeed("empty-image.bin", empty);
    // An empty image is 152 zero bytes: 4 for the entry count, 4 for its sum and 9 * 16 for the
    // areas. The sums are zero because the bytes before them are.
    EXPECT_EQ(empty, ImageBytes().U32(0).Sum().EmptyAreas(9).Bytes());
}

TEST_F(DeviceMemoryTest, RangesInAnyOrderReadBackToTheSameLoadedBytes) {
    // Overlapping ranges in the order they were loaded, the way an image that keeps its ranges unsorted
    // writes them; they are written back sorted and merged.
    const std::string window = RandomBytes(48, 7);
    const std::string file =
        ImageBytes().U32(0).Sum().Area({{20, 10}, {0, 8}, {5, 10}, {40, 4}, {22, 2}}, 0, window).EmptyAreas(8).Bytes();
    KeepSeed("unsorted-ranges.bin", file);
    DeviceMemory image;
    ASSERT_TRUE(ReadFile(image, folder.File("unsorted.bin"), file));
    const MemoryArea& area = *image.Area(3);
    // {0, 8} and {5, 10} overlap and merge to 0 to 14, {22, 2} vanishes inside {20, 10}, and {40,
    // 4} stays on its own.
    EXPECT_EQ(area.Ranges(), (std::vector<MemoryRange>{{0, 15}, {20, 10}, {40, 4}}));
    std::string bytes(48, '\0');
    EXPECT_TRUE(area.Read(bytes.data(), MemoryRange{0, 15}, false));
    // Bytes 15 to 19 belong to no range, so a strict read of 0 to 29 fails, while the next read
    // passes true and gets the window as stored.
    EXPECT_FALSE(area.Read(bytes.data(), MemoryRange{0, 30}, false));
    EXPECT_TRUE(area.Read(bytes.data(), MemoryRange{0, 48}, true));
    EXPECT_EQ(bytes, window);

    const std::string written = WriteFile(image, "sorted.bin");
    EXPECT_EQ(Parse(written).areas[0].ranges, area.Ranges());
}

TEST_F(DeviceMemoryTest, StreamsWithoutEntriesOrRangesGetThemMadeUp) {
    const ImageIdentity identity{0x12, 0x34, 0x0B};
    // The length 14 is required because the text holds zero bytes; without it the string would end
    // after 0xA0. Only bytes 0, 9 and 10 are non-zero.
    const std::string madeUp("\xA0\0\0\0\0\0\0\0\0\x24\xB2\0\0\0", 14);
    const std::string window = RandomBytes(16, 8);
    const auto file = [&window](bool withEntry) {
        ImageBytes bytes;
        if (withEntry) {
            bytes.U32(1).Entry(0x11, "\x11");
        } else {
            bytes.U32(0);
        }
        // Two empty areas fill kinds 3 and 4, so the window of 16 bytes at 0x40 lands in kind 5;
        // the six behind it are kinds 6 to 10 and 1.
        return bytes.Sum().EmptyAreas(2).Area({}, 0x40, window).EmptyAreas(6).Bytes();
    };
    struct Case {
        const char* name;
        bool withEntry;
        std::optional<ImageIdentity> identity;
        uint16_t headerExtension;
        bool expectMadeUp;
        bool expectWholeWindow;
    };
    // An entry is made up only when the table is empty, an identity is given and the header
    // extension is 0. Marking the whole window as loaded needs neither identity nor empty table,
    // only the absence of an extension and of stored ranges.
    const Case cases[] = {
        {"a model and no extension", false, identity, 0, true, true},
        {"no model", false, std::nullopt, 0, false, true},
        {"a header extension", false, identity, 3, false, false},
        {"entries in the stream", true, identity, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceMemory image;
        ASSERT_TRUE(ReadFile(image, folder.File("made-up.bin"), file(c.withEntry), c.identity, c.headerExtension));
        const KeyedEntry* entry = image.Keyed().Find(0xA0);
        ASSERT_EQ(entry != nullptr, c.expectMadeUp);
        if (entry != nullptr) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->data.get()), entry->length), madeUp);
            EXPECT_EQ(image.Keyed().Count(), 1u);
        }
        const MemoryArea& area = *image.Area(5);
        EXPECT_EQ(area.WindowStart(), 0x40u);
        EXPECT_EQ(area.WindowLength(), 16u);
        const std::vector<MemoryRange> wholeWindow{{0x40, 16}};
        EXPECT_EQ(area.Ranges(), c.expectWholeWindow ? wholeWindow : std::vector<MemoryRange>());
        std::string bytes(16, '\0');
        // The bytes are in the window in each case, but a strict read succeeds only when the
        // window was marked as loaded.
        EXPECT_EQ(area.Read(bytes.data(), MemoryRange{0x40, 16}, false), c.expectWholeWindow);
    }
    KeepSeed("window-without-ranges.bin", file(false));
}

// A model of a family: only its identity matters to the image.
class IdentityOnlyModel final : public DeviceModel {
public:
    using DeviceModel::DeviceModel;
    // These answers only make the class concrete. DecodeImage and TakeIdentity answer false, and
    // reading an image succeeds all the same.
    bool FormatFirmwareVersion(void*) override { return true; }
    bool DecodeImage(void*, DeviceMemory&) override { return false; }
    bool BuildReadList(BlockListSet&, void*) override { return false; }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override { return false; }
    bool TakeIdentity(ByteBuffer&) override { return false; }
    bool CompleteIdentity(ByteBuffer&) override { return false; }
    bool GetItem(InfoItem&, uint32_t, uint32_t) override { return false; }
    bool GetModelName(char*, uint32_t) override { return true; }
};

TEST_F(DeviceMemoryTest, TheMadeUpEntryCarriesTheIdentityOfTheModelGiven) {
    IdentityOnlyModel model(connection);
    // Version 0x12, 0x34 and part id 0x0B are the identity {0x12, 0x34, 0x0B} of the test above,
    // so the same 14 bytes are expected.
    model.SetVersion(0x12, 0x34);
    model.Part().SetIdWord(0x0B);
    model.Part().SetVersion(7, 8); // the part's version words do not enter the entry
    Put(folder.File("model.bin"), ImageBytes().U32(0).Sum().EmptyAreas(9).Bytes());
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(folder.File("model.bin").c_str(), FileStream::kOpenRead));
    DeviceMemory image;
    ASSERT_TRUE(image.Read(stream, &model));
    ASSERT_TRUE(stream.Close());
    const KeyedEntry* entry = image.Keyed().Find(0xA0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry->data.get()), entry->length),
              std::string("\xA0\0\0\0\0\0\0\0\0\x24\xB2\0\0\0", 14));

    DeviceMemory without;
    FileStream again(connection, nullptr, 0);
    ASSERT_TRUE(again.Open(folder.File("model.bin").c_str(), FileStream::kOpenRead));
    // The typed null pointer selects the overload that takes a model; no model means no identity,
    // and the table stays empty.
    ASSERT_TRUE(without.Read(again, static_cast<const DeviceModel*>(nullptr)));
    EXPECT_EQ(without.Keyed().Count(), 0u);
}

TEST_F(DeviceMemoryTest, BadStreamsAreRefusedAsCorrupted) {
    // Offsets for the cuts below: entry count at 0, key at 4, length at 8, data at 12, table sum
    // at 16, range count at 20, range at 24, window start at 32, window length at 36, window at 40
    // and its sum at 48. With 8 empty areas the file has 52 + 128 = 180 bytes.
    const std::string complete = ImageBytes()
                                     .U32(1)
                                     .Entry(0x11, "\x11"
                                                  "abc")
                                     .Sum()
                                     .Area({{0, 8}}, 0, "ABCDEFGH")
                                     .EmptyAreas(8)
                                     .Bytes();
    const auto cut = [&complete](size_t length) { return complete.substr(0, length); };
    // Zero padding makes the file long enough that it does not simply end early, which would hide
    // the bad number being tested. The 513 entries, for instance, need at least 513 * 8 = 4104
    // bytes and get 6356.
    const auto padded = [](const ImageBytes& bytes, size_t length) {
        std::string file = bytes.Bytes();
        file.resize(std::max(file.size(), length), '\0');
        return file;
    };
    struct Case {
        const char* name;
        std::string file;
    };
    // Several rows hold numbers whose 32-bit sum wraps. Data at offset 12 with length 0xFFFFFFFF
    // would end at 11, and a range at 0xFFFFFFF0 with length 0x20 would end at 0x10; both look
    // small unless the check is made in a wider type or by subtraction.
    const Case cases[] = {
        {"an empty file", ""},
        {"a file that ends in the entry count", cut(2)},
        {"a file that ends in an entry's data", cut(13)},
        {"a file that ends before the table's sum", cut(16)},
        {"a file that ends in a range list", cut(24)},
        {"a file that ends in the window's bytes", cut(40)},
        {"a file that ends before the last area's sum", cut(complete.size() - 2)},
        {"a table of 513 entries", padded(ImageBytes().U32(513), 513 * 12 + 200)},
        {"an entry longer than the rest of the file", padded(ImageBytes().U32(1).U32(0x11).U32(0xFFFFFFF0u), 200)},
        {"an entry of 4 GiB in a file of 100 bytes", padded(ImageBytes().U32(1).U32(0x11).U32(0xFFFFFFFFu), 100)},
        {"a window longer than the rest of the file", padded(ImageBytes().U32(0).Sum().U32(0).U32(0).U32(1000), 100)},
        {"a window of 4 GiB in a file of 100 bytes",
         padded(ImageBytes().U32(0).Sum().U32(0).U32(0).U32(0xFFFFFFFFu), 100)},
        {"2^32 - 1 ranges", padded(ImageBytes().U32(0).Sum().U32(0xFFFFFFFFu), 300)},
        {"a range that reaches past 2^32",
         padded(ImageBytes().U32(0).Sum().U32(1).U32(0xFFFFFFF0u).U32(0x20).U32(0).U32(0), 300)},
        {"a window that reaches past 2^32",
         padded(ImageBytes().U32(0).Sum().U32(0).U32(0xFFFFFFF0u).U32(0x20).Raw(std::string(0x20, 'w')), 300)},
    };
    for (const bool withConnection : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withConnection ? "" : ", without a connection"));
            const std::string path = folder.File("bad.bin");
            DeviceMemory image = SampleImage();
            const Snapshot before = SnapshotOf(image);
            // Both error places are cleared because a pending error alone makes Read refuse, and
            // the row would then pass without its bytes being looked at.
            connection->errorCode = 0;
            platform::SetThreadLastError(0);
            // An identity is passed so that a made-up entry could appear; the snapshot check shows
            // that a failed read does not leave one behind either.
            EXPECT_FALSE(ReadFile(image, path, c.file, ImageIdentity{}, 0, withConnection));
            if (withConnection) {
                EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
                EXPECT_EQ(connection->extendedError, 0u);
                EXPECT_STREQ(connection->errorContext, path.c_str());
            } else {
                // Without a connection the context text is fetched through GetErrorContext, since
                // there is no record to look into.
                char context[kContextTextCapacity];
                EXPECT_EQ(platform::GetThreadLastError(), kErrorFileCorrupt);
                EXPECT_STREQ(GetErrorContext(context, sizeof context), path.c_str());
            }
            EXPECT_EQ(SnapshotOf(image), before) << "a stream that fails part-way leaves the image as it was";
        }
    }
    // The index follows the table: row 13 is the range that reaches past 2^32. A row inserted
    // before it would save a different file under this name.
    KeepSeed("wrapping-range.bin", cases[13].file);
}

TEST_F(DeviceMemoryTest, TheContextTextHoldsTheFirst127CharactersOfTheFileName) {
    const std::string path = folder.File(std::string(150, 'n') + ".bin");
    ASSERT_GT(path.size(), 127u);
    DeviceMemory image;
    // Four bytes holding the count 513 are enough to be refused, so the check is on the error text
    // alone.
    EXPECT_FALSE(ReadFile(image, path, ImageBytes().U32(513).Bytes()));
    EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
    EXPECT_EQ(std::string(connection->errorContext), path.substr(0, 127));
}

TEST_F(DeviceMemoryTest, SectionSumsAreCheckedOnlyWhenTheLibraryParametersSaySo) {
    // The table's sum is 333 and is stored as 334. Kind 3 holds "ABCD"; after four empty areas
    // comes kind 8, so "xy" is at index 5 of the expected areas.
    const std::string file = ImageBytes()
                                 .U32(1)
                                 .Entry(0x11, "\x11"
                                              "abc")
                                 .Sum(1)
                                 .Area({{0, 4}}, 0, "ABCD")
                                 .EmptyAreas(4)
                                 .Area({{8, 2}}, 8, "xy")
                                 .EmptyAreas(3)
                                 .Bytes();
    // Only the table's sum is wrong: the later ones follow the running value over every byte before them,
    // the wrong sum's bytes included.
    KeepSeed("wrong-sum.bin", file);
    const Snapshot expected{{{0x11, "\x11"
                                    "abc"}},
                            {{{{0, 4}}, 0, "ABCD"}, {}, {}, {}, {}, {{{8, 2}}, 8, "xy"}, {}, {}, {}}};

    // A wrong sum differs from a broken stream: Read answers false and reports corruption, yet the
    // image has taken the contents.
    CheckSums(true);
    DeviceMemory checked;
    EXPECT_FALSE(ReadFile(checked, folder.File("sum.bin"), file));
    EXPECT_EQ(connection->errorCode, kErrorFileCorrupt);
    EXPECT_STREQ(connection->errorContext, folder.File("sum.bin").c_str());
    EXPECT_EQ(SnapshotOf(checked), expected) << "reading goes on past a wrong sum";

    CheckSums(false);
    // The code left by the failed read has to go, or the second read would refuse because of it.
    connection->errorCode = 0;
    DeviceMemory unchecked;
    EXPECT_TRUE(ReadFile(unchecked, folder.File("sum.bin"), file));
    EXPECT_EQ(connection->errorCode, 0u);
    EXPECT_EQ(SnapshotOf(unchecked), expected);

    CheckSums(true);
    // The last area is written out by hand so that only its sum is wrong: the bytes before it are
    // zero, so 0x100 is stored where 0 is due. The check must reach the final section too.
    const std::string lastWrong = ImageBytes().U32(0).Sum().EmptyAreas(8).U32(0).U32(0).U32(0).Sum(0x100).Bytes();
    DeviceMemory last;
    EXPECT_FALSE(ReadFile(last, folder.File("last.bin"), lastWrong, std::nullopt, 0, false));
    EXPECT_EQ(platform::GetThreadLastError(), kErrorFileCorrupt) << "without a connection: the thread's error";
}

TEST_F(DeviceMemoryTest, NothingIsReadOrWrittenOverAnEarlierError) {
    const DeviceMemory sample = SampleImage();
    const std::string file = WriteFile(sample, "image.bin");
    for (const bool withConnection : {true, false}) {
        SCOPED_TRACE(withConnection ? "on a connection" : "without a connection");
        DeviceMemory image;
        Put(folder.File("image.bin"), file);
        FileStream reader(withConnection ? connection : nullptr, nullptr, 0);
        ASSERT_TRUE(reader.Open(folder.File("image.bin").c_str(), FileStream::kOpenRead));
        // The error is reported after the file is open, so that it is Read, and not Open, that
        // meets it.
        ReportError(withConnection ? connection : nullptr, kErrorUnexpectedReply);
        EXPECT_FALSE(image.Read(reader, ImageIdentity{}));
        // The position shows that not a byte was consumed, so the refusal comes before the first
        // read.
        EXPECT_EQ(reader.Position(), 0u);
        EXPECT_EQ(image.Keyed().Count(), 0u);

        FileStream writer(withConnection ? connection : nullptr, nullptr, 0);
        const std::string path = folder.File("not-written.bin");
        ASSERT_TRUE(writer.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        ReportError(withConnection ? connection : nullptr, kErrorUnexpectedReply);
        EXPECT_FALSE(sample.Write(writer));
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(Contents(path), "");
        EXPECT_EQ(PendingError(withConnection ? connection : nullptr), kErrorUnexpectedReply) << "kept as it was";
        // Cleared so that neither the next round nor the checks after the loop inherit the error;
        // the refusal of the unopened stream then has its own cause.
        ReportError(withConnection ? connection : nullptr, 0);
    }

    FileStream closed(connection, nullptr, 0);
    DeviceMemory image;
    EXPECT_FALSE(image.Read(closed, ImageIdentity{})) << "a stream without a file";
    EXPECT_FALSE(sample.Write(closed));
}

TEST_F(DeviceMemoryTest, MemoryThatCannotBeHadFailsTheRead) {
    struct Case {
        const char* name;
        std::string file;
        uint32_t size;
    };
    const std::string big = RandomBytes(2000, 9);
    // Each row needs one buffer of 2000 bytes in a different place: kind 6, kind 1 as the last
    // area, and an entry's data.
    const Case cases[] = {
        {"an area's window", ImageBytes().U32(0).Sum().EmptyAreas(3).Area({}, 0x500, big).EmptyAreas(5).Bytes(), 2000},
        {"the window of area kind 1", ImageBytes().U32(0).Sum().EmptyAreas(8).Area({}, 0, big).Bytes(), 2000},
        {"an entry's data", ImageBytes().U32(1).Entry(0x11, big).Sum().EmptyAreas(9).Bytes(), 2000},
    };
    for (const bool withConnection : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withConnection ? "" : ", without a connection"));
            const std::string path = folder.File("large.bin");
            DeviceMemory image = SampleImage();
            const Snapshot before = SnapshotOf(image);
            connection->errorCode = 0;
            platform::SetThreadLastError(0);
            bool read;
            {
                // The limit of 1024 lies below the 2000 bytes of the large part. The guard lives
                // for one read only, so the checks behind the block can allocate freely.
                test::RefusedAllocations refused(1024);
                read = ReadFile(image, path, c.file, std::nullopt, 0, withConnection);
            }
            EXPECT_FALSE(read) << "never an answer of success with a part missing";
            if (withConnection) {
                EXPECT_EQ(connection->errorCode, kErrorOutOfMemory);
                // The extended code carries the number of bytes that could not be had.
                EXPECT_EQ(connection->extendedError, c.size);
                EXPECT_STREQ(connection->errorContext, path.c_str());
            } else {
                EXPECT_EQ(platform::GetThreadLastError(), kErrorOutOfMemory);
            }
            EXPECT_EQ(SnapshotOf(image), before);

            // The same file reads well once memory is there, which shows that the refusal did not
            // come from its contents.
            DeviceMemory again;
            connection->errorCode = 0;
            EXPECT_TRUE(ReadFile(again, path, c.file, std::nullopt, 0, withConnection)) << "with memory to spare";
        }
    }
}

TEST_F(DeviceMemoryTest, ATableTooLargeToReadBackIsNotWritten) {
    DeviceMemory image;
    // The bound is inclusive, so keys 0 to the limit make one entry more than the limit allows.
    for (uint32_t key = 0; key <= KeyedTable::kMaxEntriesFromFile; ++key) {
        ASSERT_TRUE(image.Keyed().Set("x", 1, key));
    }
    const std::string path = folder.File("too-many.bin");
    FileStream stream(connection, nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
    EXPECT_FALSE(image.Write(stream));
    EXPECT_EQ(connection->errorCode, kErrorBadArgument);
    EXPECT_STREQ(connection->errorContext, path.c_str());
    ASSERT_TRUE(stream.Close());
    // The count is checked before the first byte goes out; a table that Read would refuse leaves
    // no partial file.
    EXPECT_EQ(Contents(path), "");

    // Taking one entry away brings the table to exactly the limit, which is still written.
    image.Keyed().Remove(0);
    connection->errorCode = 0;
    EXPECT_EQ(Parse(WriteFile(image, "most.bin")).entries.size(), KeyedTable::kMaxEntriesFromFile);
}

TEST_F(DeviceMemoryTest, ACopyHoldsTheTableAndEveryArea) {
    const DeviceMemory image = SampleImage();
    DeviceMemory copy;
    copy = image;
    EXPECT_EQ(SnapshotOf(copy), SnapshotOf(image));
    for (const uint32_t kind : kStreamOrder) {
        // Like an image read from a stream, the copy reports the source's window length as its
        // image size.
        EXPECT_EQ(copy.Area(kind)->ImageSize(), image.Area(kind)->WindowLength()) << "kind " << kind;
    }
    // One change in the table and one in an area, so that sharing of either between copy and
    // original would show in the comparison below.
    ASSERT_TRUE(copy.StoreBlock(Block(kAreaKeyed, 0, 2, "\x11!")));
    ASSERT_TRUE(copy.StoreBlock(Block(1, 0, 4, "ZZZZ")));
    EXPECT_NE(SnapshotOf(copy), SnapshotOf(image));
    EXPECT_EQ(SnapshotOf(image), SnapshotOf(SampleImage())) << "the original keeps its own bytes";
    EXPECT_EQ(image.Area(2), nullptr);
    EXPECT_EQ(image.Area(11), nullptr);
}

} // namespace
} // namespace kx
