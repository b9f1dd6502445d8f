// The data-file exports as a caller meets them: the library loaded by name, a serial connection to the
// simulated thermometer, files in a scratch folder. A save writes a whole new file or leaves the old one;
// only a save that put its file in place lets the instrument's readings be cleared; a saved file loads into
// a handle with no instrument behind it.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/library/devices/thermometer/ThermometerApiFixture.h"
#include "tests/support/ExtendedInfo.h"
#include "tests/support/TempDir.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPort = 61; // used by no other test of this program
constexpr uint32_t kDeviceType = 7;
constexpr uint32_t kDatabase = 1;
constexpr uint32_t kReadings = 2;
constexpr uint32_t kUsers = 4;

constexpr uint32_t kNothingToSave = 0x2000000D;
constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kInvalidItem = 0x20000019;
constexpr uint32_t kSaveBeforeReset = 0x20000042;
constexpr uint32_t kWrongFilePassword = 0x2000004D;

constexpr uint32_t kMemorySize = 74;
constexpr uint32_t kSaveRecordSize = 148;
const std::string kCompactMagic("Logger Zozurev Edud File\nv1.00\n\x1A\xE1", 33);

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An instrument of the second generation holding three readings.
kx::tools::ThermometerScenario WithReadings() {
    kx::tools::ThermometerScenario scenario;
    scenario.linkWord = 0x3C5A;
    scenario.firmwareMinor = 20;
    scenario.text = {'D', 'a', 'i', 'r', 'y'};
    const int64_t first = kx::tools::ThermometerSeconds({2024, 6, 1, 8, 0, 0});
    for (int i = 0; i < 3; ++i) {
        scenario.readings.push_back({1, 1, 0, static_cast<int16_t>(380 + 7 * i), first + 900 * i, 0});
    }
    return scenario;
}

// The readings as a caller downloads them: temperature, scale and flags of each.
struct Reading {
    double temperature;
    uint16_t scale;
    uint16_t flags;
    bool operator==(const Reading&) const = default;
};

// While it lives the process acts as nobody, whom folder permissions bind even when the test runs as root.
class ActingAsNobody {
public:
    ActingAsNobody() : switched_(geteuid() == 0) {
        if (switched_) {
            EXPECT_EQ(setegid(65534), 0);
            EXPECT_EQ(seteuid(65534), 0);
        }
    }
    ~ActingAsNobody() {
        if (switched_) {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

private:
    bool switched_;
};

class FileExports : public kx::test::ThermometerApiFixture {
protected:
    FileExports() : ThermometerApiFixture(kPort) {}

    void TearDown() override {
        chmod(folder.Path().c_str(), 0755);
        ThermometerApiFixture::TearDown();
        if (loaded != nullptr) {
            closeDevice(loaded);
        }
    }

    std::vector<Reading> DownloadReadings(DeviceHandle* from) {
        const kx::test::ExtendedInfo info =
            kx::test::ReadExtendedInfo(getExtendedInfo, from, kDeviceType, kReadings, 1);
        EXPECT_TRUE(info.read) << std::hex << getLastError(from);
        std::vector<Reading> readings;
        const auto* records = info.Records<KxReadingRecord>();
        for (uint32_t i = 0; i < info.count && (i + 1) * sizeof(KxReadingRecord) <= info.size; ++i) {
            readings.push_back({records[i].temperature, records[i].scale, records[i].flags});
        }
        return readings;
    }

    // What the program downloads before it saves: the database and the users, then the readings.
    std::vector<Reading> Download() {
        for (const uint32_t group : {kDatabase, kUsers}) {
            EXPECT_TRUE(kx::test::ReadExtendedInfo(getExtendedInfo, handle, kDeviceType, group, 1).read)
                << group << " " << std::hex << getLastError(handle);
        }
        return DownloadReadings(handle);
    }

    // A SetInfo that clears the instrument's readings (the memory record's clearing bit).
    int32_t ClearReadings() {
        Bytes memory(kMemorySize, 0);
        kx::platform::StoreLE32(memory.data(), kMemorySize);
        EXPECT_EQ(getInfo(handle, nullptr, memory.data(), nullptr, 0, nullptr, nullptr, nullptr, 0), 1)
            << std::hex << getLastError(handle);
        kx::platform::StoreLE16(memory.data() + 28, 0x0002);
        return setInfo(handle, nullptr, memory.data(), nullptr, 0, nullptr, nullptr, nullptr, 1);
    }

    std::string Context(DeviceHandle* of) {
        char text[256] = {};
        getLastErrorContext(of, text, sizeof text);
        return text;
    }

    kx::test::TempDir folder{"file-exports"};
    DeviceHandle* loaded = nullptr;
    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
    decltype(&Kestralogix_GetInfo) getInfo = KX_RESOLVE(library, Kestralogix_GetInfo);
    decltype(&Kestralogix_SetInfo) setInfo = KX_RESOLVE(library, Kestralogix_SetInfo);
    decltype(&Kestralogix_SetExtendedInfo) setExtendedInfo = KX_RESOLVE(library, Kestralogix_SetExtendedInfo);
    decltype(&Kestralogix_GetLastErrorContext) getLastErrorContext =
        KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
    decltype(&Kestralogix_SaveFile) saveFile = KX_RESOLVE(library, Kestralogix_SaveFile);
    decltype(&Kestralogix_SaveFileEx) saveFileEx = KX_RESOLVE(library, Kestralogix_SaveFileEx);
    decltype(&Kestralogix_LoadFile) loadFile = KX_RESOLVE(library, Kestralogix_LoadFile);
    decltype(&Kestralogix_GetFileAttributes) getFileAttributes = KX_RESOLVE(library, Kestralogix_GetFileAttributes);
    decltype(&Kestralogix_GetFileItems) getFileItems = KX_RESOLVE(library, Kestralogix_GetFileItems);
    decltype(&Kestralogix_AddFileItem) addFileItem = KX_RESOLVE(library, Kestralogix_AddFileItem);
    decltype(&Kestralogix_DeleteLogCycle) deleteLogCycle = KX_RESOLVE(library, Kestralogix_DeleteLogCycle);
    decltype(&Kestralogix_SetFilePassword) setFilePassword = KX_RESOLVE(library, Kestralogix_SetFilePassword);
    decltype(&GetLastError) threadLastError = KX_RESOLVE(library, GetLastError);
};

// The downloaded instrument saved in each of the first five kinds; the compact file, loaded into a new handle
// after the instrument is gone, gives the same readings.
TEST_F(FileExports, SavedInEachKindAndLoadedBackWithoutTheInstrument) {
    ASSERT_NO_FATAL_FAILURE(Connect(WithReadings()));
    const std::vector<Reading> downloaded = Download();
    ASSERT_EQ(downloaded.size(), 3u);

    struct Kind {
        uint32_t kind;
        const char* name;
        const char* holds; // a piece of text the file must hold
    };
    const Kind kinds[] = {{1, "compact.kxd", nullptr},
                          {2, "comma.csv", ","},
                          {3, "formatted.txt", "  "},
                          {4, "sheet.slk", "ID;"},
                          {5, "tab.txt", "\t"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string path = folder.File(k.name);
        ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, k.kind, 0), 1)
            << std::hex << getLastError(handle) << " " << Context(handle);
        const Bytes bytes = Contents(path);
        ASSERT_FALSE(bytes.empty());
        const std::string text(bytes.begin(), bytes.end());
        if (k.holds != nullptr) {
            EXPECT_NE(text.find(k.holds), std::string::npos);
        } else {
            EXPECT_EQ(text.substr(0, kCompactMagic.size()), kCompactMagic);
        }
    }
    closeDevice(handle);
    handle = nullptr;
    peer.reset();

    loaded = create();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loadFile(loaded, folder.File("compact.kxd").c_str(), nullptr, 0), 1)
        << std::hex << getLastError(loaded) << " " << Context(loaded);
    EXPECT_EQ(DownloadReadings(loaded), downloaded);
}

// Signatures belong to the file they were loaded from: a handle that loaded a signed file and then connects to
// the instrument saves what it downloads without them.
TEST_F(FileExports, AFileLoadedBeforeLendsItsSignaturesToNoDownload) {
    ASSERT_NO_FATAL_FAILURE(Connect(WithReadings()));
    ASSERT_EQ(Download().size(), 3u);
    const std::string signedPath = folder.File("signed.kxd");
    ASSERT_EQ(saveFile(handle, signedPath.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(handle);
    ASSERT_EQ(addFileItem(handle, signedPath.c_str(), "Checked by", "Ann"), 1) << std::hex << getLastError(handle);

    ASSERT_EQ(loadFile(handle, signedPath.c_str(), nullptr, 0), 1) << std::hex << getLastError(handle);
    ASSERT_EQ(initSerial(handle, Port(), nullptr, 0), 1) << std::hex << getLastError(handle);
    ASSERT_EQ(Download().size(), 3u);
    const std::string fresh = folder.File("fresh.kxd");
    ASSERT_EQ(saveFile(handle, fresh.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(handle);
    uint32_t count = 0;
    uint32_t size = 0;
    EXPECT_EQ(getFileItems(handle, fresh.c_str(), nullptr, &count, &size), 0) << "the new file holds no item record";
    EXPECT_EQ(count + size, 0u);
}

// Readings never saved may not be cleared, nor after an export; a save of the data file that put its file in
// place lets them go.
TEST_F(FileExports, ClearingReadingsWaitsForASuccessfulSave) {
    ASSERT_NO_FATAL_FAILURE(Connect(WithReadings()));
    ASSERT_EQ(Download().size(), 3u);
    EXPECT_EQ(ClearReadings(), 0);
    EXPECT_EQ(getLastError(handle), kSaveBeforeReset);
    EXPECT_EQ(peer->Instrument().ReadingCount(), 3u);

    ASSERT_EQ(saveFile(handle, folder.File("report.csv").c_str(), nullptr, 2, 0), 1)
        << std::hex << getLastError(handle) << " " << Context(handle);
    EXPECT_EQ(ClearReadings(), 0) << "an export cannot be loaded back: it is no save";
    EXPECT_EQ(getLastError(handle), kSaveBeforeReset);

    ASSERT_EQ(saveFile(handle, folder.File("kept.kxd").c_str(), nullptr, 1, 0), 1)
        << std::hex << getLastError(handle) << " " << Context(handle);
    EXPECT_EQ(ClearReadings(), 1) << std::hex << getLastError(handle);
    EXPECT_EQ(peer->Instrument().ReadingCount(), 0u);
}

// Readings never saved refuse an upload; once they are saved in a data file the upload goes through on the
// same handle as the program makes it (the users handed over, then everything written) and clears them; the
// file loads every reading.
TEST_F(FileExports, AnUploadGoesThroughOnceTheReadingsAreSaved) {
    ASSERT_NO_FATAL_FAILURE(Connect(WithReadings()));
    const std::vector<Reading> downloaded = Download();
    ASSERT_EQ(downloaded.size(), 3u);
    char name[] = "Anna";
    char pin[] = "1234";
    char password[] = "secret";
    KxUserRecord user{};
    user.name = name;
    user.pin = pin;
    user.password = password;
    EXPECT_EQ(setExtendedInfo(handle, kDeviceType, kUsers, 1, &user, sizeof user, 1, 0), 0);
    EXPECT_EQ(getLastError(handle), kSaveBeforeReset);

    ASSERT_EQ(saveFile(handle, folder.File("kept.kxd").c_str(), nullptr, 1, 0), 1)
        << std::hex << getLastError(handle) << " " << Context(handle);
    ASSERT_EQ(setExtendedInfo(handle, kDeviceType, kUsers, 1, &user, sizeof user, 1, 0), 1)
        << std::hex << getLastError(handle);
    EXPECT_EQ(setExtendedInfo(handle, kDeviceType, 0, 0, nullptr, 0, 0, 1), 1) << std::hex << getLastError(handle);
    bool written = false;
    for (const kx::tools::ThermometerLogEntry& entry : peer->Log()) {
        written = written || entry.command == 0xD0;
    }
    EXPECT_TRUE(written) << "no area was opened";
    EXPECT_EQ(peer->Instrument().ReadingCount(), 0u);

    loaded = create();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loadFile(loaded, folder.File("kept.kxd").c_str(), nullptr, 0), 1) << std::hex << getLastError(loaded);
    EXPECT_EQ(DownloadReadings(loaded), downloaded);
}

// A save that cannot write its file fails, leaves the file already there byte for byte, and does not count as
// a save: the readings still may not be cleared.
TEST_F(FileExports, ASaveIntoAReadOnlyFolderKeepsTheOldFile) {
    ASSERT_NO_FATAL_FAILURE(Connect(WithReadings()));
    ASSERT_EQ(Download().size(), 3u);
    const std::string path = folder.File("old.kxd");
    Put(path, "the old file");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
    {
        ActingAsNobody nobody;
        EXPECT_EQ(saveFile(handle, path.c_str(), nullptr, 1, 0), 0);
        EXPECT_NE(getLastError(handle), 0u);
    }
    ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
    const Bytes bytes = Contents(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the old file");
    EXPECT_EQ(ClearReadings(), 0);
    EXPECT_EQ(getLastError(handle), kSaveBeforeReset);
    EXPECT_EQ(peer->Instrument().ReadingCount(), 3u);
}

// A save over a file already at the path replaces it whole, whatever that file was: what loads is the new
// save alone, and an export saved twice is written anew.
TEST_F(FileExports, ASaveOverAnOldFileReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(Connect(WithReadings()));
    const std::vector<Reading> downloaded = Download();
    const std::string path = folder.File("twice.kxd");
    ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(handle);
    const Bytes first = Contents(path);
    ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(handle);
    EXPECT_EQ(Contents(path).size(), first.size()) << "one log cycle, not two";
    const std::string text = folder.File("was-text.kxd");
    Put(text, "plain text, not a data file");
    ASSERT_EQ(saveFile(handle, text.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(handle);
    const std::string export_ = folder.File("again.csv");
    ASSERT_EQ(saveFile(handle, export_.c_str(), nullptr, 2, 0), 1) << std::hex << getLastError(handle);
    const Bytes exported = Contents(export_);
    ASSERT_EQ(saveFile(handle, export_.c_str(), nullptr, 2, 0), 1) << std::hex << getLastError(handle);
    EXPECT_EQ(Contents(export_).size(), exported.size()) << "the export written anew, not appended";
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path() << " left behind";
    }

    loaded = create();
    ASSERT_NE(loaded, nullptr);
    for (const std::string& p : {path, text}) {
        SCOPED_TRACE(p);
        ASSERT_EQ(loadFile(loaded, p.c_str(), nullptr, 0), 1) << std::hex << getLastError(loaded);
        EXPECT_EQ(DownloadReadings(loaded), downloaded);
    }
}

// Passwords, items, attributes and log cycles of a saved file, and the refusals of each export.
TEST_F(FileExports, PasswordsItemsAndRefusals) {
    ASSERT_NO_FATAL_FAILURE(Connect(WithReadings()));
    ASSERT_EQ(Download().size(), 3u);
    const std::string path = folder.File("guarded.kxd");
    ASSERT_EQ(saveFile(handle, path.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(handle);

    Bytes shortRecord(kSaveRecordSize, 0);
    kx::platform::StoreLE32(shortRecord.data(), kSaveRecordSize - 1);
    kx::platform::StoreLE32(shortRecord.data() + 4, 1);
    EXPECT_EQ(saveFileEx(handle, path.c_str(), nullptr, shortRecord.data()), 0);
    EXPECT_EQ(getLastError(handle), kInvalidItem);

    loaded = create();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(saveFile(loaded, folder.File("nothing.kxd").c_str(), nullptr, 1, 0), 0);
    EXPECT_EQ(threadLastError(), kNothingToSave);
    EXPECT_EQ(getFileAttributes(loaded, path.c_str(), nullptr), 0);
    EXPECT_EQ(getLastError(loaded), kBadArgument);

    // The load-and-save password (which 2) set: loading asks for it, and a wrong one names the file.
    ASSERT_EQ(setFilePassword(loaded, path.c_str(), 2, nullptr, "cheese"), 1) << std::hex << getLastError(loaded);
    const Bytes guarded = Contents(path);
    EXPECT_EQ(loadFile(loaded, path.c_str(), "butter", 0), 0);
    EXPECT_EQ(getLastError(loaded), kWrongFilePassword);
    EXPECT_EQ(Context(loaded), path);
    EXPECT_EQ(setFilePassword(loaded, path.c_str(), 2, "butter", "milk"), 0);
    EXPECT_EQ(getLastError(loaded), kWrongFilePassword);
    EXPECT_EQ(Contents(path), guarded) << "a refused change leaves the file as it was";
    ASSERT_EQ(loadFile(loaded, path.c_str(), "cheese", 0), 1) << std::hex << getLastError(loaded);

    uint8_t attributes[16] = {};
    ASSERT_EQ(getFileAttributes(loaded, path.c_str(), attributes), 1) << std::hex << getLastError(loaded);
    EXPECT_EQ(kx::platform::LoadLE32(attributes + 8), 0x100001u) << "the compact data file";
    EXPECT_EQ(kx::platform::LoadLE32(attributes + 12), 1u) << "one log cycle";

    ASSERT_EQ(addFileItem(loaded, path.c_str(), "Checked by Anna", "ok"), 1) << std::hex << getLastError(loaded);
    uint32_t count = 0;
    uint32_t size = 0;
    ASSERT_EQ(getFileItems(loaded, path.c_str(), nullptr, &count, &size), 1) << std::hex << getLastError(loaded);
    std::vector<uint64_t> items(size / sizeof(uint64_t) + 1);
    ASSERT_EQ(getFileItems(loaded, path.c_str(), items.data(), &count, &size), 1) << std::hex << getLastError(loaded);
    EXPECT_EQ(count, 1u);

    const Bytes withItem = Contents(path);
    EXPECT_EQ(deleteLogCycle(loaded, path.c_str(), "cheese", 5), 0) << "the file holds one cycle";
    EXPECT_EQ(Contents(path), withItem);
    EXPECT_EQ(deleteLogCycle(loaded, path.c_str(), "cheese", 0), 1) << std::hex << getLastError(loaded);
    EXPECT_LT(Contents(path).size(), withItem.size());
}

} // namespace
