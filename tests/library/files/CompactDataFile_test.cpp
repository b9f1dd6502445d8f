// The compact data file on real files: a thermometer that read the simulated instrument over a
// pseudo-terminal is saved, checked by an independent script, loaded back, rewritten in the older layouts,
// given items and passwords, cut by log cycle, and fed broken files.
#include "files/CompactDataFile.h"

#include "api/DeviceHandle.h"
#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/models/DeviceMemory.h"
#include "core/models/MemoryArea.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "devices/thermometer/Type7Device.h"
#include "devices/thermometer/Type7Model.h"
#include "files/DataFile.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "platform/SystemError.h"
#include "tests/support/ScopedConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThermometerSerialProfile.h"
#include "tools/ThermometerInstrument.h"
#include "tools/ThermometerPeer.h"
#include "tools/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRead = FileStream::kOpenRead;
constexpr uint32_t kReadWrite = FileStream::kOpenRead | FileStream::kOpenWrite;

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t U32(const Bytes& bytes, size_t at) {
    return platform::LoadLE32(bytes.data() + at);
}

void SetU32(Bytes& bytes, size_t at, uint32_t value) {
    platform::StoreLE32(bytes.data() + at, value);
}

Bytes Sum(uint16_t type, const uint8_t* bytes, size_t count) {
    Checksum sum(type);
    sum.Reset();
    sum.Update(bytes, static_cast<uint32_t>(count));
    Bytes stored(4, 0);
    sum.Store(stored.data());
    return stored;
}

// The header block's checksum recomputed after a change (type 9 over 166 bytes at 80).
void Reseal(Bytes& file) {
    const Bytes sum = Sum(9, file.data() + 80, 166);
    std::copy(sum.begin(), sum.end(), file.begin() + 246);
}

// The tests' files seed the fuzz target of the compact data file when KX_FUZZ_SEED_DIR names a folder. The
// target checks the file's checksums on inputs of even length only: a file meant to be read without them is
// kept with one zero byte behind its end.
void KeepAsSeed(const std::string& path, const std::string& name, bool withoutChecksums = false) {
    if (const char* folder = std::getenv("KX_FUZZ_SEED_DIR"); folder != nullptr && folder[0] != '\0') {
        Bytes bytes = Contents(path);
        if (withoutChecksums && bytes.size() % 2 == 0) {
            bytes.push_back(0);
        }
        Put(std::string(folder) + "/" + name, bytes);
    }
}

// Runs the independent checker on the file; its one line, or the fault it found.
std::string Check(const std::string& path) {
    const std::string command =
        "python3 '" KX_SOURCE_DIR "/tests/library/files/check_compact_file.py' '" + path + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe) != nullptr) {
            output += line;
        }
        const int status = pclose(pipe);
        if (status != 0) {
            output = "FAILED: " + output;
        }
    }
    while (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    return output;
}

// The bytes of a device's memory image as its stream form writes them: two images are equal when these are.
Bytes ImageBytes(const DeviceMemory& image, const std::string& scratch) {
    {
        FileStream stream(nullptr, nullptr, 0);
        std::remove(scratch.c_str());
        EXPECT_TRUE(stream.Open(scratch.c_str(), kReadWrite));
        EXPECT_TRUE(image.Write(stream));
        EXPECT_TRUE(stream.Close());
    }
    return Contents(scratch);
}

// An image in stream form taken apart: the keyed entries, and each memory area's ranges, window and bytes
// (the section sums left out, since they run on from everything written before them).
struct ImageParts {
    std::map<uint32_t, Bytes> keyed;
    std::vector<Bytes> areas;
    bool whole = false;
};

ImageParts Parts(const Bytes& image) {
    ImageParts parts;
    size_t at = 0;
    const auto u32 = [&](uint32_t& value) {
        if (image.size() - at < 4) {
            return false;
        }
        value = U32(image, at);
        at += 4;
        return true;
    };
    uint32_t count = 0;
    if (!u32(count)) {
        return parts;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        uint32_t length = 0;
        if (!u32(key) || !u32(length) || image.size() - at < length) {
            return parts;
        }
        parts.keyed[key] = Bytes(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + length));
        at += length;
    }
    at += 4;
    for (int area = 0; area < 9; ++area) {
        const size_t start = at;
        uint32_t ranges = 0;
        uint32_t window = 0;
        uint32_t length = 0;
        if (!u32(ranges) || image.size() - at < 8ull * ranges) {
            return parts;
        }
        at += 8ull * ranges;
        if (!u32(window) || !u32(length) || image.size() - at < length) {
            return parts;
        }
        at += length;
        parts.areas.emplace_back(image.begin() + static_cast<long>(start), image.begin() + static_cast<long>(at));
        at += 4;
    }
    parts.whole = at == image.size();
    return parts;
}

// A loaded image equals the downloaded one: every memory area the same, and every keyed reply of the download
// there with the same bytes (loading may add the replies the device makes up from its image).
void ExpectSameImage(const Bytes& loaded, const Bytes& downloaded) {
    const ImageParts got = Parts(loaded);
    const ImageParts want = Parts(downloaded);
    ASSERT_TRUE(got.whole);
    ASSERT_TRUE(want.whole);
    EXPECT_EQ(got.areas, want.areas);
    for (const auto& [key, data] : want.keyed) {
        const auto found = got.keyed.find(key);
        ASSERT_NE(found, got.keyed.end()) << "keyed entry " << key;
        EXPECT_EQ(found->second, data) << "keyed entry " << key;
    }
}

Bytes AreaBytes(DeviceBase& device, uint32_t kind, uint32_t length) {
    const MemoryArea* area = device.ReadSide().Image().Area(kind);
    if (area == nullptr || !area->IsCovered({0, length})) {
        return {};
    }
    Bytes bytes(length);
    EXPECT_TRUE(area->Read(bytes.data(), {0, length}, false));
    return bytes;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

tools::ThermometerScenario Instrument() {
    tools::ThermometerScenario scenario;
    scenario.linkWord = 0x1357;
    scenario.transferSize = 256;
    tools::ThermometerSubEntry oven{Text("Oven"), 1650, 1400, 1, 10, {Text("Cook on"), Text("Throw away")}};
    scenario.entries = {{Text("Chicken"), {oven}}, {Text("Soup"), {}}};
    scenario.users = {{Text("Anna"), "1234", Text("secret"), 0x0100}};
    const int64_t start = tools::ThermometerSeconds({2024, 3, 5, 10, 0, 0});
    // Nine readings ten minutes apart from 160 to 168 degrees Fahrenheit, the last ones above the oven's upper
    // limit; the fifth is taken without a process and a user.
    for (int i = 0; i < 9; ++i) {
        const uint8_t named = i == 4 ? 0 : 1;
        scenario.readings.push_back({1, named, named, static_cast<int16_t>(1600 + 10 * i), start + 600 * i, 0});
    }
    return scenario;
}

std::string Quoted(const char* text) {
    return text == nullptr ? "null" : "'" + std::string(text) + "'";
}

std::string When(const KxDateTime& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u(%u) %02u:%02u:%02u.%03u", time.year, time.month, time.day,
                  time.dayOfWeek, time.hour, time.minute, time.second, time.milliseconds);
    return text;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// The groups of the thermometer's extended information that a download and a loaded file must agree on.
struct GroupAsked {
    const char* name;
    uint32_t group;
    uint32_t layout;
};
constexpr GroupAsked kGroups[] = {{"database", 1, 3}, {"users", 4, 1}, {"readings", 2, 2}};

// A group read from a device (for its size, then into a buffer of that size), each record rendered field by
// field with its texts by their characters, so that two devices' groups compare record by record wherever
// their buffers lie. The first line holds the size and count the device answered; a failed read is one line
// with the error code.
std::vector<std::string> Group(DeviceBase& device, const GroupAsked& asked) {
    ExtendedInfoRequest request;
    request.modelId = 7;
    request.selector = asked.group;
    request.kind = asked.layout;
    const auto failed = [&device] {
        char code[32];
        std::snprintf(code, sizeof code, "failed %#x", device.Owner()->errorCode);
        return std::vector<std::string>{code};
    };
    if (device.GetExtendedInfo(&request, 0) == 0) {
        return failed();
    }
    std::vector<uint64_t> storage((request.sizeNeeded + 7) / 8 + 1);
    request.buffer = storage.data();
    request.bufferSize = request.sizeNeeded;
    if (device.GetExtendedInfo(&request, 0) == 0) {
        return failed();
    }
    std::vector<std::string> lines{"size " + std::to_string(request.sizeNeeded) + " count " +
                                   std::to_string(request.entryCount)};
    const auto* bytes = reinterpret_cast<const uint8_t*>(storage.data());
    const auto database = [&lines](const KxDatabaseRecord& record) {
        lines.push_back("flags " + std::to_string(record.flags) + " delay " + std::to_string(record.readingDelay) +
                        " scale " + std::to_string(record.scale) + " process " + Quoted(record.processName) +
                        " product " + Quoted(record.productName) + " limits " + Number(record.lowerLimit) + " " +
                        Number(record.upperLimit));
    };
    if (asked.group == 1) {
        KxDatabaseHeader header;
        std::memcpy(&header, bytes, sizeof header);
        lines.push_back("header flags " + std::to_string(header.flags) + " supported " +
                        std::to_string(header.supportedFlags) +
                        (header.firstRecord == bytes + sizeof header ? " first behind it" : " first elsewhere"));
        for (uint32_t i = 0; i < request.entryCount; ++i) {
            KxDatabaseRecordEx record;
            std::memcpy(&record, bytes + sizeof header + i * sizeof record, sizeof record);
            database(record.record);
            std::string actions = "actions";
            for (const char* action = record.correctiveActions; action != nullptr && *action != '\0';
                 action += std::strlen(action) + 1) {
                actions += " " + Quoted(action);
            }
            lines.push_back(actions);
        }
    } else if (asked.group == 4) {
        for (uint32_t i = 0; i < request.entryCount; ++i) {
            KxUserRecord record;
            std::memcpy(&record, bytes + i * sizeof record, sizeof record);
            lines.push_back("flags " + std::to_string(record.flags) + " name " + Quoted(record.name) + " password " +
                            Quoted(record.password) + " pin " + Quoted(record.pin));
        }
    } else {
        for (uint32_t i = 0; i < request.entryCount; ++i) {
            KxReadingRecordEx record;
            std::memcpy(&record, bytes + i * sizeof record, sizeof record);
            const KxReadingRecord& reading = record.reading;
            lines.push_back(Number(reading.temperature) + " flags " + std::to_string(reading.flags) + " scale " +
                            std::to_string(reading.scale) + " at " + When(reading.time) + " process " +
                            Quoted(reading.processName) + " product " + Quoted(reading.productName) + " user " +
                            Quoted(reading.userName) + " action " + Quoted(record.correctiveAction));
        }
    }
    return lines;
}

// The about, information, memory, download and timing records the device answers, byte for byte (none holds
// a pointer), the information record's clock left out: it runs on while the test does.
Bytes Information(DeviceBase& device) {
    const uint32_t sizes[] = {kAboutRecordSize, kInformationRecordSize, kMemoryRecordSize, kDownloadRecordSize,
                              kTimingRecordSize};
    std::vector<Bytes> records;
    for (const uint32_t size : sizes) {
        records.emplace_back(size);
        platform::StoreLE32(records.back().data(), size);
    }
    Bytes about(kAboutRecordSize);
    platform::StoreLE32(about.data(), kAboutRecordSize);
    EXPECT_EQ(device.GetAboutInfo(about.data(), 0), 1) << std::hex << device.Owner()->errorCode;
    InformationRequest request;
    request.about = records[0].data();
    request.information = records[1].data();
    request.memory = records[2].data();
    request.download = records[3].data();
    request.timing = records[4].data();
    EXPECT_EQ(device.GetInfo(&request, 0), 1) << std::hex << device.Owner()->errorCode;
    std::fill(records[1].begin() + 28, records[1].begin() + 44, 0);
    EXPECT_EQ(about, records[0]) << "GetAboutInfo gives GetInfo's about record";
    Bytes all;
    for (const Bytes& record : records) {
        all.insert(all.end(), record.begin(), record.end());
    }
    return all;
}

// The readings record of layout 2 in Celsius, all readings from the first: its count, first time and entries.
Bytes Readings(DeviceBase& device) {
    Bytes entries(64 * kType7ReadingEntrySize);
    Type7ReadingsRecord record;
    record.size = sizeof record;
    record.scale = 1;
    record.entries = entries.data();
    EXPECT_EQ(device.GetReadings(2, &record, 0, 0, UINT32_MAX, 0, 0), 1) << std::hex << device.Owner()->errorCode;
    EXPECT_LE(record.count, 64u);
    Bytes all(8);
    platform::StoreLE32(all.data(), record.count);
    platform::StoreLE16(all.data() + 4, record.scale);
    all.insert(all.end(), record.firstTime, record.firstTime + sizeof record.firstTime);
    all.insert(all.end(), entries.begin(),
               entries.begin() + std::min<uint32_t>(record.count, 64) * kType7ReadingEntrySize);
    return all;
}

// A device of type 7 whose save writes a few bytes and then fails "not supported".
class FailingSaver final : public DeviceBase {
public:
    explicit FailingSaver(ConnectionRecord* connection) : DeviceBase(connection, 0) {}
    int32_t CreateInfoObject() override { return 1; }
    int32_t GetCurrentReadings(void*, uint32_t*) override { return 0; }
    int32_t RunOperation(ByteBuffer*, uint32_t) override { return 0; }
    uint16_t GetChecksumType() override { return 0; }
    int32_t ReadModelBlocks(ByteBuffer*, uint32_t) override { return 0; }
    int32_t GetVersionInfo(void* record, uint32_t) override {
        if (record != nullptr) {
            platform::StoreLE32(static_cast<uint8_t*>(record) + 4, 7);
        }
        return 1;
    }
    int32_t SaveToStream(FileStream& stream) override {
        const uint8_t some[100] = {};
        stream.Write(some, sizeof some);
        stream.SetError(kErrorNotSupported);
        return 0;
    }
};

// What every test starts from: the instrument as the simulated thermometer holds it, and a compact file
// with one log cycle of a thermometer that downloaded it, made once for all tests.
struct Download {
    test::TempDir folder{"compact-download"};
    std::optional<tools::ThermometerInstrument> instrument;
    Bytes image;                                            // the downloaded device's image in stream form
    Bytes file;                                             // the saved compact file
    std::map<std::string, std::vector<std::string>> groups; // each group as the download answered it
    Bytes information;                                      // the information records it answered
    Bytes readings;                                         // the readings record it answered
    // The device's saved flag and its readiness for configuration changes after its save into the file.
    bool savedAfterSave = true;
    int32_t readyAfterSave = 1;
    uint32_t readyErrorAfterSave = 0;
};

using kx::test::ScopedConnection;

class CompactDataFileTest : public testing::Test {
protected:
    static void SetUpTestSuite() { download_ = std::make_unique<Download>(); }
    static void TearDownTestSuite() { download_.reset(); }

    void SetUp() override {
        chmod(folder.Path().c_str(), 0755);
        if (download_->file.empty()) {
            ASSERT_NO_FATAL_FAILURE(DownloadAndSave());
        }
        GetOptionsSettings().lib.flags |= 1;
    }

    // Reads the simulated thermometer over a pseudo-terminal and saves the device as a new compact file.
    void DownloadAndSave() {
        ASSERT_TRUE(test::StoreThermometerSerialProfile());

        tools::ThermometerPeer peer(Instrument());
        peer.Start();
        ASSERT_TRUE(
            platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(7), peer.DevicePath()));
        ScopedConnection line;
        line->parameters.kind = kConnectionKindSerial;
        std::unique_ptr<DeviceBase> device = DeviceBaseFactory(line.get(), 7);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->AttachConnection(kConnectionTypeSerial, "COM7"));
        CommLink* link = device->Holder()->Link();
        link->SetPort(7);
        ASSERT_TRUE(link->SelectProfile(7, 0));
        ASSERT_TRUE(device->Holder()->Open()) << line->errorContext;
        ASSERT_EQ(device->GetVersionInfo(nullptr, 0), 1) << std::hex << line->errorCode;
        auto& model = *static_cast<Type7Model*>(device->Model());
        for (const uint32_t group : {2u, 4u}) {
            ExtendedInfoRequest request;
            request.modelId = 7;
            request.selector = group;
            request.kind = 1;
            BlockListSet lists;
            ASSERT_TRUE(model.BuildExtendedInfoList(lists, &request));
            ASSERT_EQ(device->ReadBlocks(lists, 1), 1) << std::hex << line->errorCode;
        }
        download_->instrument = peer.Instrument();
        for (const GroupAsked& asked : kGroups) {
            download_->groups[asked.name] = Group(*device, asked);
            ASSERT_GT(download_->groups[asked.name].size(), 1u)
                << asked.name << " " << download_->groups[asked.name][0];
        }
        download_->information = Information(*device);
        download_->readings = Readings(*device);
        ASSERT_EQ(U32(download_->readings, 0), 9u);
        download_->image = ImageBytes(device->WriteSide().Image(), download_->folder.File("image.bin"));

        // The thermometer's own save into a new file. The file never raises the device's saved flag: the save
        // export does, once the file is in place.
        const std::string path = download_->folder.File("saved.kxd");
        std::unique_ptr<FileStream> file =
            DataFileFactory(connection.get(), kKindCompactDataFile, path.c_str(), kReadWrite, nullptr);
        ASSERT_NE(file, nullptr) << std::hex << connection->errorCode;
        ASSERT_EQ(file->Unlock(nullptr, 3), 1);
        ASSERT_EQ(file->SaveFromDevice(device.get()), 1)
            << std::hex << connection->errorCode << " " << connection->errorContext;
        EXPECT_FALSE(Exists(path)) << "nothing is in place before Commit";
        ASSERT_TRUE(file->Commit());
        auto* thermometer = static_cast<Type7Device*>(device.get());
        download_->savedAfterSave = thermometer->Saved();
        line->errorCode = 0;
        download_->readyAfterSave = thermometer->CheckReady();
        download_->readyErrorAfterSave = line->errorCode;
        download_->file = Contents(path);
    }

    // A thermometer loaded from the downloaded file, which saves itself from its image.
    DeviceBase* Saver() {
        loaded_ = Load(Saved("source-of-saver.kxd"));
        EXPECT_NE(loaded_, nullptr);
        return loaded_.get();
    }

    std::string Saved(const std::string& name) {
        const std::string path = folder.File(name);
        Put(path, download_->file);
        return path;
    }

    // Loads a log cycle of the file into a new device; null with the connection's error on failure.
    std::unique_ptr<DeviceBase> Load(const std::string& path, uint32_t cycle = 0) {
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kRead);
        if (!file) {
            return nullptr;
        }
        DeviceBase* device = nullptr;
        const int32_t loaded = file->LoadIntoDevice(&device, cycle);
        std::unique_ptr<DeviceBase> owned(device);
        return loaded != 0 ? std::move(owned) : nullptr;
    }

    static std::unique_ptr<Download> download_;
    test::TempDir folder{"compact"};
    ScopedConnection connection;
    std::unique_ptr<DeviceBase> loaded_;
};

std::unique_ptr<Download> CompactDataFileTest::download_;

TEST_F(CompactDataFileTest, ADownloadSavedAndLoadedKeepsItsMemoryImage) {
    const Bytes& file = download_->file;
    ASSERT_GT(file.size(), 254u);
    EXPECT_EQ(U32(file, 80), 3u);
    EXPECT_EQ(U32(file, 250), 1u);
    EXPECT_EQ(U32(file, 254) + 254, file.size()) << "one block from 254 to the end";
    EXPECT_EQ(U32(file, 258), 7u);
    // The device's header behind the type word: the thermometer's reading count, no interval, one channel.
    EXPECT_EQ(U32(file, 431), download_->instrument->ReadingCount());
    EXPECT_EQ(U32(file, 435), 0u);
    EXPECT_EQ(platform::LoadLE16(file.data() + 439), 1u);
    const std::string path = Saved("download.kxd");
    EXPECT_EQ(Check(path), "version=3 count=1 cycles=" + std::to_string(file.size() - 254) + " types=7 items=0");

    std::unique_ptr<DeviceBase> device = Load(path);
    ASSERT_NE(device, nullptr) << std::hex << connection->errorCode << " " << connection->errorContext;
    ExpectSameImage(ImageBytes(device->WriteSide().Image(), folder.File("image.bin")), download_->image);
    const tools::ThermometerInstrument& instrument = *download_->instrument;
    const Bytes& database = instrument.Area(1);
    const Bytes& passwords = instrument.Area(3);
    EXPECT_EQ(AreaBytes(*device, kType7DatabaseKind, static_cast<uint32_t>(database.size())), database);
    EXPECT_EQ(AreaBytes(*device, kType7PasswordKind, static_cast<uint32_t>(passwords.size())), passwords);
    const uint32_t stored = instrument.ReadingCount() * 10;
    ASSERT_GT(stored, 0u);
    EXPECT_EQ(AreaBytes(*device, kType7ReadingsKind, stored),
              Bytes(instrument.Area(2).begin(), instrument.Area(2).begin() + stored));

    // Without a serial line, the loaded thermometer answers from its image what the instrument answered.
    EXPECT_EQ(Information(*device), download_->information);
    EXPECT_EQ(Readings(*device), download_->readings);
    for (const GroupAsked& asked : kGroups) {
        EXPECT_EQ(Group(*device, asked), download_->groups.at(asked.name)) << asked.name;
    }

    // The summary comes from cycle 0.
    std::unique_ptr<FileStream> reader = OpenDataFile(connection.get(), path.c_str(), kRead);
    ASSERT_NE(reader, nullptr);
    KxFileSummary summary;
    std::memset(&summary, 0x5A, sizeof summary);
    ASSERT_EQ(reader->GetSummary(&summary), 1) << std::hex << connection->errorCode << " " << connection->errorContext;
    EXPECT_EQ(summary.deviceType, 7u);
    EXPECT_NE(summary.hardwareVersion[0], '\0');
    EXPECT_EQ(summary.instrumentId[0], '\0');
    EXPECT_EQ(std::string(summary.serialNumber),
              std::string(reinterpret_cast<const char*>(download_->information.data()) + 8));
    EXPECT_EQ(summary.readingCount, instrument.ReadingCount());
    EXPECT_EQ(summary.interval, 0u);
    EXPECT_EQ(When(summary.started), "2024-03-05(0) 10:00:00.000") << "the first reading";
    EXPECT_EQ(When(summary.finished), "2024-03-05(0) 11:20:00.000") << "the ninth, 8 x 10 minutes later";
    reader.reset();
    KeepAsSeed(path, "one-cycle");

    // A second cycle appended behind the first, which stays byte for byte.
    std::unique_ptr<FileStream> again = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->SaveFromDevice(Saver()), 1) << std::hex << connection->errorCode;
    ASSERT_TRUE(again->Commit());
    const Bytes twice = Contents(path);
    const std::string length = std::to_string(file.size() - 254);
    EXPECT_EQ(Check(path).substr(0, 26 + length.size()), "version=3 count=2 cycles=" + length + ",");
    EXPECT_EQ(Bytes(twice.begin() + 254, twice.begin() + static_cast<long>(file.size())),
              Bytes(file.begin() + 254, file.end()));
    std::unique_ptr<DeviceBase> second = Load(path, 1);
    ASSERT_NE(second, nullptr) << std::hex << connection->errorCode;
    ExpectSameImage(ImageBytes(second->WriteSide().Image(), folder.File("image.bin")), download_->image);
    EXPECT_EQ(Bytes(twice.begin() + static_cast<long>(file.size()), twice.end()), Bytes(file.begin() + 254, file.end()))
        << "a loaded thermometer saves the cycle it was loaded from";
    EXPECT_EQ(Load(path, 2), nullptr);
    EXPECT_EQ(connection->errorCode, kErrorLogCycleMissing);
    EXPECT_EQ(connection->extendedError, 2u);
    EXPECT_EQ(std::string(connection->errorContext), path);
}

// A thermometer saved into a file still counts its readings as unsaved: only the save export, once the file is
// in place, raises the flag that lets its configuration be changed.
TEST_F(CompactDataFileTest, SavingIntoAFileLeavesTheReadingsUnsaved) {
    EXPECT_FALSE(download_->savedAfterSave);
    EXPECT_EQ(download_->readyAfterSave, 0);
    EXPECT_EQ(download_->readyErrorAfterSave, kErrorSaveBeforeReset) << std::hex << download_->readyErrorAfterSave;
}

TEST_F(CompactDataFileTest, ANewFileIsItsHeaderAlone) {
    const std::string path = folder.File("empty.kxd");
    std::unique_ptr<FileStream> file =
        DataFileFactory(connection.get(), kKindCompactDataFile, path.c_str(), kReadWrite, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetKind(), kKindCompactDataFile);
    ASSERT_TRUE(file->Commit());
    const Bytes bytes = Contents(path);
    ASSERT_EQ(bytes.size(), 254u);
    EXPECT_EQ(Check(path), "version=3 count=0 cycles= types= items=0");
    const uint32_t versions[4] = {2, 5, 53, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(U32(bytes, 84 + 4 * i), versions[i]);
        EXPECT_EQ(U32(bytes, 100 + 4 * i), versions[i]);
    }
    EXPECT_GE(platform::LoadLE16(bytes.data() + 226), 2024) << "the creation year";

    // Kind 1 (format number 0) is the compact data file as well.
    std::unique_ptr<FileStream> same = DataFileFactory(connection.get(), 1, path.c_str(), kRead, nullptr);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->GetKind(), kKindCompactDataFile);
    FileAttributes attributes{16, 0xFFFF, 0, 0, 0};
    ASSERT_EQ(same->GetAttributes(&attributes), 1);
    EXPECT_EQ(attributes.flags, 0xFF80) << "bits 7 to 15 kept; not protected";
    EXPECT_EQ(attributes.reserved, 32);
    EXPECT_EQ(attributes.kind, kKindCompactDataFile);
    EXPECT_EQ(attributes.one, 0u) << "the log-cycle count";
    DeviceBase* device = reinterpret_cast<DeviceBase*>(1);
    EXPECT_EQ(same->LoadIntoDevice(&device, 0), 0);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(connection->errorCode, kErrorLogCycleMissing);
}

// The log cycle of the download rewritten in the older layouts: each loads to the same image.
TEST_F(CompactDataFileTest, OlderVersionsLoadAndAnItemUpgradesVersionOne) {
    const Bytes& file = download_->file;
    // The type word and the device data as the older versions held them: the image's section sums follow
    // the running sum of type 4 that starts at the type word.
    Bytes body;
    {
        std::unique_ptr<DeviceBase> loaded = Load(Saved("source.kxd"));
        ASSERT_NE(loaded, nullptr);
        const std::string scratch = folder.File("body.bin");
        FileStream stream(connection.get(), nullptr, 0);
        ASSERT_TRUE(stream.Open(scratch.c_str(), kReadWrite));
        stream.RunningChecksum().SetType(4);
        stream.RunningChecksum().Reset();
        stream.WriteU32(7);
        ASSERT_EQ(loaded->DeviceBase::SaveToStream(stream), 1) << std::hex << connection->errorCode;
        ASSERT_TRUE(stream.Close());
        body = Contents(scratch);
    }
    const auto build = [&](uint32_t version) {
        Bytes out(file.begin(), file.begin() + 80);
        Bytes block(file.begin() + 80, file.begin() + 80 + (version >= 2 ? 170 : 140));
        SetU32(block, 0, version);
        if (version >= 2) {
            const Bytes sum = Sum(9, block.data(), 166);
            std::copy(sum.begin(), sum.end(), block.begin() + 166);
        } else {
            const Bytes sum = Sum(4, block.data(), 136);
            std::copy(sum.begin(), sum.end(), block.begin() + 136);
        }
        out.insert(out.end(), block.begin(), block.end());
        if (version >= 1) {
            out.insert(out.end(), {1, 0, 0, 0});
        }
        Bytes cycle(4, 0);
        SetU32(cycle, 0, static_cast<uint32_t>(body.size() + 8));
        cycle.insert(cycle.end(), body.begin(), body.end());
        const Bytes sum = Sum(4, body.data(), body.size());
        cycle.insert(cycle.end(), sum.begin(), sum.end());
        out.insert(out.end(), cycle.begin(), cycle.end());
        return out;
    };
    for (const uint32_t version : {0u, 1u, 2u}) {
        SCOPED_TRACE(version);
        const std::string path = folder.File("v" + std::to_string(version) + ".kxd");
        Put(path, build(version));
        EXPECT_EQ(Check(path).substr(0, 9), "version=" + std::to_string(version));
        std::unique_ptr<DeviceBase> device = Load(path);
        ASSERT_NE(device, nullptr) << std::hex << connection->errorCode << " " << connection->errorContext;
        ExpectSameImage(ImageBytes(device->WriteSide().Image(), folder.File("image.bin")), download_->image);
        KeepAsSeed(path, "version-" + std::to_string(version));
        if (version == 0) {
            EXPECT_NE(Load(path, 5), nullptr) << "every cycle number loads the one block of version 0";
        }
    }

    const std::string path = folder.File("v1.kxd");
    const Bytes old = Contents(path);
    std::unique_ptr<FileStream> file1 = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
    ASSERT_NE(file1, nullptr);
    EXPECT_EQ(file1->SaveFromDevice(Saver()), 0) << "cycles are appended to version-3 files only";
    EXPECT_EQ(connection->errorCode, kErrorFileVersion);
    uint32_t count = 7;
    uint32_t size = 100;
    EXPECT_EQ(file1->GetItems(nullptr, &count, &size), 1) << "a version-1 file has no items";
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(file1->AddItem("Checked", "Anna"), 1) << std::hex << connection->errorCode;
    EXPECT_EQ(Contents(path), old) << "the change waits for Commit";
    ASSERT_TRUE(file1->Commit());
    const Bytes upgraded = Contents(path);
    EXPECT_EQ(U32(upgraded, 80), 2u);
    EXPECT_EQ(Bytes(upgraded.begin() + 220, upgraded.begin() + 242), Bytes(22, 0))
        << "30 bytes at 220, zero but for the item offset and the header sum";
    EXPECT_EQ(Bytes(upgraded.begin() + 250, upgraded.begin() + static_cast<long>(old.size()) + 30),
              Bytes(old.begin() + 220, old.end()));
    EXPECT_EQ(Check(path), "version=2 count=1 cycles=" + std::to_string(body.size() + 8) + " types=7 items=1");
    std::unique_ptr<DeviceBase> device = Load(path);
    ASSERT_NE(device, nullptr) << std::hex << connection->errorCode;
    ExpectSameImage(ImageBytes(device->WriteSide().Image(), folder.File("image.bin")), download_->image);

    // A version-0 file gets the count it lacked.
    const std::string zero = folder.File("v0.kxd");
    std::unique_ptr<FileStream> file0 = OpenDataFile(connection.get(), zero.c_str(), kReadWrite);
    ASSERT_NE(file0, nullptr);
    ASSERT_EQ(file0->AddItem("Zero", ""), 1);
    ASSERT_TRUE(file0->Commit());
    EXPECT_EQ(Check(zero), "version=2 count=1 cycles=" + std::to_string(body.size() + 8) + " types=7 items=1");
    EXPECT_NE(Load(zero), nullptr);
}

TEST_F(CompactDataFileTest, ItemsAreListedAndTravelWithTheHandle) {
    const std::string path = Saved("items.kxd");
    {
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
        ASSERT_NE(file, nullptr);
        uint32_t count = 5;
        uint32_t size = 1000;
        EXPECT_EQ(file->GetItems(nullptr, &count, &size), 0) << "no item record yet";
        EXPECT_EQ(size, 0u);
        ASSERT_EQ(file->AddItem("Approved", "Anna"), 1);
        ASSERT_EQ(file->AddItem("Checked again", nullptr), 1);
        ASSERT_TRUE(file->Commit());
    }
    EXPECT_EQ(Check(path).substr(Check(path).size() - 7), "items=2");
    KeepAsSeed(path, "items");

    std::unique_ptr<DeviceBase> device = Load(path);
    ASSERT_NE(device, nullptr);
    std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kRead);
    ASSERT_NE(file, nullptr);
    uint32_t count = 9;
    uint32_t size = 10;
    ASSERT_EQ(file->GetItems(nullptr, &count, &size), 1);
    const uint32_t needed = 2 * KX_FILE_ITEM_SIZE + 9 + 5 + 14 + 1;
    EXPECT_EQ(size, needed);
    EXPECT_EQ(count, 0u);
    size = needed - 1;
    std::vector<uint8_t> buffer(needed + 1);
    ASSERT_EQ(file->GetItems(buffer.data() + 1, &count, &size), 1) << "too small: the size needed";
    EXPECT_EQ(size, needed);
    EXPECT_EQ(count, 0u);
    // At an odd address, so the records are read out as the caller would copy them.
    ASSERT_EQ(file->GetItems(buffer.data() + 1, &count, &size), 1);
    ASSERT_EQ(count, 2u);
    KxFileItem items[2];
    std::memcpy(items, buffer.data() + 1, sizeof items);
    EXPECT_EQ(items[0].size, KX_FILE_ITEM_SIZE);
    EXPECT_STREQ(items[0].itemText, "Approved");
    EXPECT_STREQ(items[0].secondText, "Anna");
    EXPECT_STREQ(items[1].itemText, "Checked again");
    EXPECT_EQ(items[1].secondText, nullptr) << "an empty second text is a null pointer";
    EXPECT_GE(items[0].time.year, 2024);
    EXPECT_EQ(items[0].time.dayOfWeek, 0);

    // Loaded into a handle and saved to a new file, the items and the creation time go along.
    DeviceHandle* handle = NewDeviceHandle(nullptr);
    ASSERT_EQ(file->BindToHandle(handle), 1);
    ASSERT_NE(handle->fileItemData, nullptr);
    const Bytes original = Contents(path);
    EXPECT_EQ(handle->fileItemLength, U32(original, U32(original, 242) + 4));
    const std::string copy = folder.File("copy.kxd");
    std::unique_ptr<FileStream> target =
        DataFileFactory(connection.get(), kKindCompactDataFile, copy.c_str(), kReadWrite, nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->SaveFromDevice(Saver()), 1);
    ASSERT_EQ(target->AfterSave(handle), 1);
    ASSERT_TRUE(target->Commit());
    DeleteDeviceHandle(handle);
    const Bytes copied = Contents(copy);
    EXPECT_EQ(Check(copy).substr(Check(copy).size() - 7), "items=2");
    EXPECT_EQ(Bytes(copied.begin() + 220, copied.begin() + 238), Bytes(original.begin() + 220, original.begin() + 238))
        << "the first creation time";
}

TEST_F(CompactDataFileTest, PasswordsGuardTheirAccessOnly) {
    const std::string path = Saved("passwords.kxd");
    const auto open = [&] { return OpenDataFile(connection.get(), path.c_str(), kReadWrite); };
    {
        std::unique_ptr<FileStream> file = open();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->SetPassword("delete-only", 1), 1);
        ASSERT_TRUE(file->Commit());
    }
    EXPECT_EQ(Check(path).substr(0, 9), "version=3");
    KeepAsSeed(path, "passwords");
    {
        std::unique_ptr<FileStream> file = open();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Unlock(nullptr, 2), 1) << "a delete password does not lock loading";
        EXPECT_EQ(file->Unlock(nullptr, 3), 1);
        EXPECT_EQ(file->Unlock("wrong", 1), 0);
        EXPECT_EQ(file->Unlock("delete-only", 1), 1);
        ASSERT_EQ(file->SetPassword("both", 2), 1);
        ASSERT_TRUE(file->Commit());
    }
    std::unique_ptr<FileStream> file = open();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Unlock("both", 3), 1);
    EXPECT_EQ(file->Unlock("bot", 2), 0);
    EXPECT_EQ(file->Unlock("both", 1), 1) << "the load-and-save password guards deleting too";
    EXPECT_EQ(file->Unlock(nullptr, 2), 0);
    EXPECT_EQ(connection->errorCode, kErrorPasswordCorrupt);
    EXPECT_EQ(file->Unlock("both", 4), 0);
    EXPECT_EQ(connection->errorCode, kErrorPasswordCorrupt) << "an access with neither bit";
    EXPECT_EQ(file->SetPassword(nullptr, 3), 1);
    EXPECT_EQ(file->Unlock(nullptr, 3), 1);
    EXPECT_EQ(file->SetPassword("x", 0), 1);
    FileAttributes attributes{16, 0, 0, 0, 0};
    ASSERT_EQ(file->GetAttributes(&attributes), 1);
    EXPECT_EQ(attributes.flags & 1, 0) << "never reported protected";
    file.reset();

    // Only the load-and-save flag set: deleting needs no password, loading and saving the one at 120.
    Bytes bytes = download_->file;
    bytes[119] = 2;
    std::memcpy(bytes.data() + 120, "pw", 2);
    Reseal(bytes);
    Put(path, bytes);
    std::unique_ptr<FileStream> crafted = OpenDataFile(connection.get(), path.c_str(), kRead);
    ASSERT_NE(crafted, nullptr);
    EXPECT_EQ(crafted->Unlock(nullptr, 1), 1);
    EXPECT_EQ(crafted->Unlock("pw", 3), 1);
    EXPECT_EQ(crafted->Unlock("px", 2), 0);
}

TEST_F(CompactDataFileTest, DeletingALogCycleMovesTheRestUp) {
    const std::string path = Saved("three.kxd");
    std::unique_ptr<DeviceBase> device = Load(path);
    ASSERT_NE(device, nullptr);
    {
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->SaveFromDevice(Saver()), 1);
        ASSERT_EQ(file->SaveFromDevice(Saver()), 1);
        ASSERT_EQ(file->AddItem("Signed", "Ben"), 1);
        ASSERT_TRUE(file->Commit());
    }
    EXPECT_EQ(Check(path).substr(0, 17), "version=3 count=3");
    const Bytes before = Contents(path);
    const uint32_t first = U32(before, 254);
    const uint32_t second = U32(before, 254 + first);
    std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->DeleteLogCycle(3), 0);
    EXPECT_EQ(connection->errorCode, kErrorLogCycleMissing);
    EXPECT_EQ(connection->extendedError, 3u);
    ASSERT_EQ(file->DeleteLogCycle(1), 1) << std::hex << connection->errorCode;
    ASSERT_TRUE(file->Commit());
    // The file is what it was without cycle 1: the count one less and the item record moved up.
    Bytes expected(before.begin(), before.begin() + 254 + first);
    expected.insert(expected.end(), before.begin() + 254 + first + second, before.end());
    SetU32(expected, 250, 2);
    SetU32(expected, 242, U32(before, 242) - second);
    Reseal(expected);
    EXPECT_EQ(Contents(path), expected);
    EXPECT_EQ(Check(path).substr(Check(path).size() - 7), "items=1");
    EXPECT_NE(Load(path, 1), nullptr);
    EXPECT_EQ(Load(path, 2), nullptr);
}

TEST_F(CompactDataFileTest, AFailedSaveIsCutBack) {
    const std::string path = Saved("cut.kxd");
    std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
    ASSERT_NE(file, nullptr);
    FailingSaver failing(connection.get());
    EXPECT_EQ(file->SaveFromDevice(&failing), 0);
    EXPECT_EQ(connection->errorCode, kErrorNotSupported);
    uint64_t size = 0;
    ASSERT_TRUE(file->Size(size));
    EXPECT_EQ(size, download_->file.size()) << "the partial block is gone from the copy";
    ASSERT_EQ(file->SaveFromDevice(Saver()), 1) << "the next save appends where the file ended";
    ASSERT_TRUE(file->Commit());
    EXPECT_EQ(Check(path).substr(0, 17), "version=3 count=2");
}

// Broken files: each fails with its code and the path, and the file stays as it was.
struct BrokenCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    uint32_t code;
    bool opens; // the open succeeds and loading cycle 0 fails
};

TEST_F(CompactDataFileTest, BrokenFilesFailWithTheirCode) {
    const size_t block = 254;
    const auto cycleLength = [](const Bytes& file) { return U32(file, 254); };
    const std::vector<BrokenCase> cases = {
        {"shorter than 64 bytes", [](Bytes& f) { f.resize(40); }, kErrorUnknownFileFormat, false},
        {"empty", [](Bytes& f) { f.clear(); }, kErrorUnknownFileFormat, false},
        {"a known magic with garbage after it", [](Bytes& f) { std::fill(f.begin() + 33, f.end(), 0xA5); },
         kErrorFileVersion, false},
        {"version 4",
         [](Bytes& f) {
             SetU32(f, 80, 4);
             Reseal(f);
         },
         kErrorFileVersion, false},
        {"a bad header sum", [](Bytes& f) { f[100] ^= 1; }, kErrorFileCorrupt, false},
        {"the header cut short", [](Bytes& f) { f.resize(120); }, kErrorFileCorrupt, false},
        {"a count beyond the cycles present", [](Bytes& f) { SetU32(f, 250, 3); }, 0, true},
        {"a cycle length of 0", [&](Bytes& f) { SetU32(f, block, 0); }, kErrorLogCycleMissing, true},
        {"a cycle length past the end", [&](Bytes& f) { SetU32(f, block, cycleLength(f) + 1); }, kErrorFileCorrupt,
         true},
        {"a cycle length short of its data", [&](Bytes& f) { SetU32(f, block, cycleLength(f) - 8); }, kErrorFileCorrupt,
         true},
        {"a cycle of an unknown device type", [&](Bytes& f) { SetU32(f, block + 4, 0x0C); }, kErrorUnknownFileFormat,
         true},
        {"a wrong cycle checksum", [&](Bytes& f) { f[block + cycleLength(f) - 1] ^= 0x40; }, kErrorFileCorrupt, true},
        {"device data cut short", [&](Bytes& f) { f.resize(block + 60); }, kErrorFileCorrupt, true},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = download_->file;
        c.damage(bytes);
        const std::string path = folder.File("broken.kxd");
        Put(path, bytes);
        connection->errorCode = 0;
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
        if (!c.opens) {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(connection->errorCode, c.code) << std::hex << connection->errorCode;
            EXPECT_EQ(std::string(connection->errorContext), path);
        } else {
            ASSERT_NE(file, nullptr);
            std::string seed = std::string("type7-") + c.name;
            std::replace(seed.begin(), seed.end(), ' ', '-');
            KeepAsSeed(path, seed);
            const uint32_t cycle = c.code == 0 ? 2 : 0;
            DeviceBase* device = nullptr;
            EXPECT_EQ(file->LoadIntoDevice(&device, cycle), 0);
            EXPECT_EQ(device, nullptr) << "a failed load gives no device";
            delete device;
            EXPECT_EQ(connection->errorCode, c.code == 0 ? kErrorLogCycleMissing : c.code)
                << std::hex << connection->errorCode;
            EXPECT_EQ(std::string(connection->errorContext), path);
        }
        file.reset();
        EXPECT_EQ(Contents(path), bytes) << "the file is as it was";
        EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"broken.kxd"}) << "no temporary is left";
    }

    // With the consistency check off, a wrong cycle checksum still loads.
    GetOptionsSettings().lib.flags &= ~1u;
    Bytes bytes = download_->file;
    bytes[block + cycleLength(bytes) - 1] ^= 0x40;
    Put(folder.File("sum.kxd"), bytes);
    EXPECT_NE(Load(folder.File("sum.kxd")), nullptr);
}

// The thermometer's state, and the identity and area-table replies its image keeps, give the sizes of the
// areas a loaded device reads, and so the length of its read lists: a size its memory capacity could not hold,
// or an area the file could not hold, fails the load with the path, whether or not the file's checksums are
// checked (they are off here, as a user may set them, and as a forged file passes them).
TEST_F(CompactDataFileTest, AreaSizesTheFileCannotHoldFailTheLoad) {
    GetOptionsSettings().lib.flags &= ~1u;
    // Behind the cycle's length, type word and stream header: 34 bytes of headers and clock, the protocol word,
    // then speed level, link speed, memory capacity, reading count and the four area sizes; then the image,
    // whose keyed replies come first (a count, then key, length and bytes of each).
    constexpr size_t numbers = 254 + 8 + DeviceStreamHeader::kSize + 34;
    constexpr size_t image = numbers + 32;
    const Bytes& sound = download_->file;
    const uint32_t capacity = U32(sound, numbers + 8);
    const uint32_t count = U32(sound, numbers + 12);
    ASSERT_EQ(capacity, Instrument().capacity);
    ASSERT_EQ(count, 9u);
    ASSERT_GT(U32(sound, numbers + 24), sound.size()) << "the readings area is larger than the file, its few "
                                                         "readings are not";
    // Where the bytes of a kept reply begin.
    const auto reply = [&sound](uint32_t key) {
        size_t at = image + 4;
        for (uint32_t i = 0; i < U32(sound, image); ++i) {
            if (U32(sound, at) == key) {
                return at + 8;
            }
            at += 8 + U32(sound, at + 4);
        }
        ADD_FAILURE() << "no reply " << key;
        return at;
    };
    const size_t identity = reply(0xA1);
    const size_t table = reply(0xC3);
    ASSERT_EQ(U32(sound, identity + 3 + 12), capacity);
    ASSERT_EQ(sound[table + 3], 1) << "the table's first entry is area 1's";
    const auto state = [](uint32_t capacity, uint32_t count, uint32_t area, uint32_t size) {
        return [=](Bytes& f) {
            SetU32(f, numbers + 8, capacity);
            SetU32(f, numbers + 12, count);
            SetU32(f, numbers + 16 + 4 * area, size);
        };
    };
    // The kept identity reply with another memory capacity and the kept area table with another area-1 size.
    const auto replies = [identity, table](uint32_t capacity, uint32_t size) {
        return [=](Bytes& f) {
            SetU32(f, identity + 3 + 12, capacity);
            SetU32(f, table + 3 + 2, size);
        };
    };
    const std::vector<std::pair<std::string, std::function<void(Bytes&)>>> cases = {
        {"area-size-above-the-capacity", state(capacity, count, 1, capacity + 1)},
        {"unused-area-above-the-capacity", state(capacity, count, 0, capacity + 1)},
        {"database-area-larger-than-the-file", state(0xFFFFFFFFu, count, 1, 0x7FFFFFFFu)},
        {"password-area-larger-than-the-file", state(0xFFFFFFFFu, count, 3, 1u << 20)},
        {"stored-readings-larger-than-the-file", state(0xFFFFFFFFu, 0xFFFFFFFFu, 2, 0xFFFFFFFFu)},
        {"kept-area-table-larger-than-the-file", replies(0xFFFFFFFFu, 1u << 23)},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        Bytes bytes = sound;
        damage(bytes);
        const std::string path = folder.File(name + ".kxd");
        Put(path, bytes);
        KeepAsSeed(path, "type7-" + name, true);
        connection->errorCode = 0;
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kRead);
        ASSERT_NE(file, nullptr);
        DeviceBase* device = nullptr;
        EXPECT_EQ(file->LoadIntoDevice(&device, 0), 0);
        EXPECT_EQ(device, nullptr);
        delete device;
        EXPECT_EQ(connection->errorCode, kErrorFileCorrupt) << std::hex << connection->errorCode;
        EXPECT_EQ(std::string(connection->errorContext), path);
        KxFileSummary summary;
        EXPECT_EQ(file->GetSummary(&summary), 0) << "the file manager's pages load it the same way";
    }
    // A kept area table the file can hold loads, though its capacity is larger than the file.
    Bytes bytes = sound;
    replies(0xFFFFFFFFu, U32(sound, table + 3 + 2))(bytes);
    Put(folder.File("large-capacity.kxd"), bytes);
    EXPECT_NE(Load(folder.File("large-capacity.kxd")), nullptr) << std::hex << connection->errorCode;
}

TEST_F(CompactDataFileTest, BrokenItemRecordsFailWithTheirCode) {
    const std::string path = Saved("items.kxd");
    {
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->AddItem("Approved", "Anna"), 1);
        ASSERT_TRUE(file->Commit());
    }
    const Bytes good = Contents(path);
    const uint32_t at = U32(good, 242);
    const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> damages = {
        {"L past the end", [at](Bytes& f) { SetU32(f, at + 4, U32(f, at + 4) + 1); }},
        {"a bad item checksum", [at](Bytes& f) { f[at + 10] ^= 1; }},
        {"a record guard not 0", [at](Bytes& f) { SetU32(f, at, 1); }},
        {"an item offset inside the header", [](Bytes& f) {
             SetU32(f, 242, 100);
             Reseal(f);
         }}};
    const uint32_t codes[] = {kErrorFileCorrupt, kErrorChecksum, kErrorFileVersion, 0};
    for (size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(damages[i].first);
        Bytes bytes = good;
        damages[i].second(bytes);
        Put(path, bytes);
        connection->errorCode = 0;
        std::unique_ptr<FileStream> file = OpenDataFile(connection.get(), path.c_str(), kReadWrite);
        ASSERT_NE(file, nullptr);
        uint32_t count = 0;
        uint32_t size = 0;
        EXPECT_EQ(file->GetItems(nullptr, &count, &size), 0);
        EXPECT_EQ(connection->errorCode, codes[i]) << std::hex << connection->errorCode;
        if (codes[i] != 0) {
            EXPECT_EQ(std::string(connection->errorContext), path);
            EXPECT_EQ(file->AddItem("more", "x"), 0);
        } else {
            EXPECT_EQ(file->AddItem("more", "x"), 1) << "an offset below 254 is no record: a new one goes to the end";
        }
        file.reset();
        EXPECT_EQ(Contents(path), bytes);
    }
}

// Runs the body in a child process; its exit code, -1 when it did not exit by itself. With unprivileged a
// child of root runs as nobody, whom folder permissions bind.
int RunInChild(const std::function<int()>& body, bool unprivileged) {
    const pid_t child = fork();
    if (child == 0) {
        if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CompactDataFileTest, AFullDiskOrALockedFolderLeavesNoFile) {
    const std::string source = Saved("source.kxd");
    const std::string fresh = folder.File("fresh.kxd");
    const std::string grown = Saved("grown.kxd");
    const Bytes before = Contents(grown);
    const int full = RunInChild(
        [&] {
            signal(SIGXFSZ, SIG_IGN);
            ConnectionRecord* record = ConnectionRecord::Create(nullptr);
            std::unique_ptr<DeviceBase> loaded;
            {
                std::unique_ptr<FileStream> file = OpenDataFile(record, source.c_str(), kRead);
                DeviceBase* device = nullptr;
                if (!file || file->LoadIntoDevice(&device, 0) == 0) {
                    return 101;
                }
                loaded.reset(device);
            }
            DeviceBase* device = loaded.get();
            rlimit limit{before.size() + 600, before.size() + 600};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 102;
            }
            int result = 0;
            for (const std::string& path : {fresh, grown}) {
                std::unique_ptr<FileStream> file =
                    DataFileFactory(record, kKindCompactDataFile, path.c_str(), kReadWrite, nullptr);
                if (!file) {
                    return 103;
                }
                // Two more cycles cannot fit under the limit: the save fails, or at the latest the Commit.
                const bool saved =
                    file->SaveFromDevice(device) != 0 && file->SaveFromDevice(device) != 0 && file->Commit();
                if (saved) {
                    return 104;
                }
                if (record->errorCode != platform::kSystemErrorFileTooLarge) {
                    result = 105;
                }
            }
            loaded.reset();
            ConnectionRecord::Destroy(record);
            return result;
        },
        false);
    EXPECT_EQ(full, 0);
    EXPECT_EQ(Contents(grown), before) << "the old file byte for byte";
    for (const std::string& name : Names(folder.Path())) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }

    chmod(source.c_str(), 0644);
    chmod(grown.c_str(), 0666);
    chmod(folder.Path().c_str(), 0555);
    const int locked = RunInChild(
        [&] {
            ConnectionRecord* record = ConnectionRecord::Create(nullptr);
            int result = 0;
            const bool readable = OpenDataFile(record, grown.c_str(), kRead) != nullptr;
            if (!readable) {
                result = 101; // the child cannot reach the folder at all
            } else if (OpenDataFile(record, grown.c_str(), kReadWrite)) {
                result = 102;
            } else if (record->errorCode != platform::kSystemErrorAccessDenied ||
                       folder.Path() != record->errorContext) {
                result = 103; // refused, naming the folder that takes no new file
            } else if (DataFileFactory(record, kKindCompactDataFile, fresh.c_str(), kReadWrite, nullptr)) {
                result = 104;
            }
            ConnectionRecord::Destroy(record);
            return result;
        },
        true);
    chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(Contents(grown), before);
    EXPECT_FALSE(Exists(fresh));
}

} // namespace
} // namespace kx
