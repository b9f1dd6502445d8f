// Each family's device, after it read its simulated instrument (tests/library/devices/SimulatedFamilies.h), saves
// itself as a data file's log cycle holds it and a new device of its type loads it back (its ReadFrom among the
// steps) and answers as the first did. The saved bytes are the seeds of the fuzz target of every family's device
// state read back from a file (fuzz/corpus/SavedDevice): with KX_WRITE_FUZZ_SEEDS set the test writes them, else
// it checks that the files there are still what the devices save.
#include "core/base/FileStream.h"
#include "core/models/DeviceMemory.h"
#include "core/models/KeyedTable.h"
#include "core/models/MemoryArea.h"
#include "devices/DeviceFactories.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/SimulatedFamilies.h"
#include "tests/library/devices/loggers/FuzzSeedTesting.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

// The stream of a log cycle: a running type-9 checksum from its start, image sections with extended headers.
void AsLogCycle(FileStream& stream) {
    stream.SetHeaderExtension(3);
    stream.RunningChecksum().SetType(9);
    stream.RunningChecksum().Reset();
}

// The device's memory image as lines: each memory area's ranges and bytes, and each kept reply (loading may add
// the replies a family makes up from its image, so the loaded device's are compared against the saved one's).
std::vector<std::string> Areas(const DeviceMemory& image) {
    std::vector<std::string> lines;
    for (const uint32_t kind : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) {
        const MemoryArea* area = image.Area(kind);
        if (area == nullptr) {
            continue;
        }
        for (const MemoryRange& range : area->Ranges()) {
            Bytes bytes(range.length);
            EXPECT_TRUE(area->Read(bytes.data(), range, false));
            lines.push_back("area " + std::to_string(kind) + " at " + std::to_string(range.offset) + ": " +
                            std::string(bytes.begin(), bytes.end()));
        }
    }
    return lines;
}

void ExpectSameImage(const DeviceMemory& loaded, const DeviceMemory& saved) {
    EXPECT_EQ(Areas(loaded), Areas(saved));
    for (const KeyedEntry& entry : saved.Keyed().Entries()) {
        const KeyedEntry* found = loaded.Keyed().Find(entry.key);
        ASSERT_NE(found, nullptr) << "kept reply " << entry.key;
        EXPECT_EQ(Bytes(found->data.get(), found->data.get() + found->length),
                  Bytes(entry.data.get(), entry.data.get() + entry.length))
            << "kept reply " << entry.key;
    }
}

TEST(SavedDevices, EachFamilysDeviceLoadsWhatItSaved) {
    const bool write = test::fuzzseeds::Writing();
    test::TempDir folder{"saved-devices"};
    for (const test::SimulatedFamily& family : test::SimulatedFamilies()) {
        SCOPED_TRACE(family.name);
        std::unique_ptr<tools::SimulatedLogger> simulator = test::MakeSimulated(family);
        ASSERT_NE(simulator, nullptr);
        test::ScopedConnection connection;
        fuzz::DeviceReplyRun run(connection.get(), family.deviceType, *fuzz::IdentificationOf(family.deviceType));
        ASSERT_NE(run.Device(), nullptr);
        fuzz::DeviceReplyInput replies(static_cast<uint8_t>(family.deviceType));
        test::RunAgainst(family, *simulator, run, replies);
        DeviceBase& device = *run.Device();

        const std::string path = folder.File(std::string(family.name) + ".bin");
        {
            FileStream stream(connection.get(), nullptr, 0);
            ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
            AsLogCycle(stream);
            ASSERT_EQ(device.SaveToStream(stream), 1) << std::hex << connection->errorCode;
            ASSERT_TRUE(stream.Close());
        }
        test::ScopedConnection other;
        FileStream stream(other.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        AsLogCycle(stream);
        std::unique_ptr<DeviceBase> loaded = DeviceBaseFactory(other.get(), family.deviceType);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->LoadFromStream(stream), 1) << std::hex << other->errorCode << " " << other->errorContext;
        uint64_t size = 0;
        ASSERT_TRUE(stream.Size(size));
        EXPECT_EQ(stream.Position(), size) << "the load reads the whole save";
        ExpectSameImage(loaded->ReadSide().Image(), device.WriteSide().Image());

        // The target's header: the device type, the checksums checked and the extended image headers.
        Bytes seed{static_cast<uint8_t>(family.deviceType), 3};
        const Bytes saved = test::fuzzseeds::ReadAll(path);
        seed.insert(seed.end(), saved.begin(), saved.end());
        test::fuzzseeds::Seed("SavedDevice", family.name, seed, write);
    }
}

} // namespace
} // namespace kx
