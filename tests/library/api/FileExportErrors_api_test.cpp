// Every failure of the file exports tells its reason, as a caller sees it with the library loaded by name: a
// nonzero code, and the file's path as context for a damaged file. A data file whose signatures (file items)
// are damaged still loads, since its readings are whole, but the load says so, and the handle then holds no
// signatures of this or any earlier file for a later save to pass on.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ReadingsDataFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPort = 63; // used by no other test of this program
constexpr uint32_t kTemplateKind = 0x200001;
constexpr uint32_t kDataFileKind = 1;
constexpr uint32_t kCommaKind = 2;
constexpr uint32_t kSaveRecordSize = 148;
constexpr uint32_t kSelectionAt = 12;

constexpr uint32_t kFileCorrupt = 0x20000009;
constexpr uint32_t kUnknownFileFormat = 0x2000000E;
constexpr uint32_t kFileVersion = 0x2000000F;
constexpr uint32_t kChecksum = 0x20000011;
constexpr uint32_t kNotSupported = 0x20000036;

// Where the compact data file names its item record, and the record's parts.
constexpr size_t kItemOffsetAt = 242;

Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FileExportErrors : public testing::Test {
protected:
    // One thermometer data file for every test: the simulated download takes a while.
    static void SetUpTestSuite() {
        readingsFolder = new kx::test::TempDir("file-export-errors");
        readingsPath = readingsFolder->File("readings.kxd");
        readingsWritten = kx::test::WriteReadingsDataFile(kx::test::SampleReadingsScenario(), readingsPath, kPort);
    }
    static void TearDownTestSuite() {
        delete readingsFolder;
        readingsFolder = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        ASSERT_EQ(readingsWritten, "");
    }
    void TearDown() override {
        for (DeviceHandle* handle : handles) {
            closeDevice(handle);
        }
    }

    DeviceHandle* Keep(DeviceHandle* handle) {
        EXPECT_NE(handle, nullptr);
        if (handle != nullptr) {
            handles.push_back(handle);
        }
        return handle;
    }

    std::string Context(DeviceHandle* handle) {
        char text[256] = {};
        const char* answer = getLastErrorContext(handle, text, sizeof text);
        return answer != nullptr ? std::string(answer) : std::string();
    }

    // A template as the program saves one: made new, written through the save export.
    Bytes SmallTemplate() {
        DeviceHandle* made = Keep(createTemplate(nullptr));
        const std::string path = folder.File("small.kxt");
        EXPECT_EQ(saveFile(made, path.c_str(), nullptr, kTemplateKind, 0), 1) << std::hex << getLastError(made);
        return Contents(path);
    }

    // A handle holding the thermometer's readings, loaded from the data file.
    DeviceHandle* LoadedReadings(const std::string& path) {
        DeviceHandle* handle = Keep(createDevice());
        EXPECT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << std::hex << getLastError(handle);
        return handle;
    }

    // A copy of the readings file holding two signatures.
    std::string SignedReadings(const std::string& name) {
        const std::string path = folder.File(name);
        std::filesystem::copy_file(readingsPath, path, std::filesystem::copy_options::overwrite_existing);
        DeviceHandle* handle = Keep(createDevice());
        EXPECT_EQ(addFileItem(handle, path.c_str(), "Checked by", "Ann"), 1) << std::hex << getLastError(handle);
        EXPECT_EQ(addFileItem(handle, path.c_str(), "Approved by", "Bob"), 1) << std::hex << getLastError(handle);
        return path;
    }

    // The number of signatures a file lists; -1 when it lists none at all (no item record).
    int Signatures(const std::string& path) {
        DeviceHandle* handle = Keep(createDevice());
        uint32_t count = 0;
        uint32_t size = 0;
        if (getFileItems(handle, path.c_str(), nullptr, &count, &size) == 0) {
            return -1;
        }
        Bytes buffer(size);
        EXPECT_EQ(getFileItems(handle, path.c_str(), buffer.data(), &count, &size), 1);
        return static_cast<int>(count);
    }

    static kx::test::TempDir* readingsFolder;
    static std::string readingsPath;
    static std::string readingsWritten;

    kx::test::LoadedLibrary library;
    kx::test::TempDir folder{"file-export-errors"};
    std::vector<DeviceHandle*> handles;
    decltype(&Kestralogix_CreateTemplate) createTemplate = KX_RESOLVE(library, Kestralogix_CreateTemplate);
    decltype(&Kestralogix_CreateDevice) createDevice = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_SaveFile) saveFile = KX_RESOLVE(library, Kestralogix_SaveFile);
    decltype(&Kestralogix_SaveFileEx) saveFileEx = KX_RESOLVE(library, Kestralogix_SaveFileEx);
    decltype(&Kestralogix_LoadFile) loadFile = KX_RESOLVE(library, Kestralogix_LoadFile);
    decltype(&Kestralogix_AddFileItem) addFileItem = KX_RESOLVE(library, Kestralogix_AddFileItem);
    decltype(&Kestralogix_GetFileItems) getFileItems = KX_RESOLVE(library, Kestralogix_GetFileItems);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&Kestralogix_GetLastErrorContext) getLastErrorContext =
        KX_RESOLVE(library, Kestralogix_GetLastErrorContext);
};

kx::test::TempDir* FileExportErrors::readingsFolder = nullptr;
std::string FileExportErrors::readingsPath;
std::string FileExportErrors::readingsWritten;

// Damaged files and calls that cannot be served: each fails with its code and names the file.
TEST_F(FileExportErrors, EveryFailureTellsItsCodeAndTheFile) {
    const Bytes good = SmallTemplate();
    ASSERT_GT(good.size(), 200u);
    DeviceHandle* readings = LoadedReadings(readingsPath);
    struct Case {
        const char* name;
        // Given a fresh handle and the path; a call on the readings' handle ignores the fresh one.
        std::function<int32_t(DeviceHandle*, const std::string&)> call;
        uint32_t code;
        bool onReadings = false;
    };
    const auto loadDamaged = [&](std::function<void(Bytes&)> damage) {
        return [this, &good, damage](DeviceHandle* handle, const std::string& path) {
            Bytes bytes = good;
            damage(bytes);
            Put(path, bytes);
            return loadFile(handle, path.c_str(), nullptr, 0);
        };
    };
    const auto exportWithSelection = [&](uint32_t selection) {
        return [this, readings, selection](DeviceHandle*, const std::string& path) {
            uint8_t record[kSaveRecordSize] = {};
            kx::platform::StoreLE32(record, kSaveRecordSize);
            kx::platform::StoreLE32(record + 4, kCommaKind);
            kx::platform::StoreLE32(record + kSelectionAt, selection);
            return saveFileEx(readings, path.c_str(), nullptr, record);
        };
    };
    const Case cases[] = {
        {"a template whose header checksum is wrong", loadDamaged([](Bytes& b) { b[131] ^= 0x40; }), kFileCorrupt},
        {"a template of its header alone", loadDamaged([](Bytes& b) { b.erase(b.begin() + 134, b.end()); }),
         kFileCorrupt},
        {"a template whose body ends early", loadDamaged([](Bytes& b) { b.erase(b.end() - 40, b.end()); }),
         kFileCorrupt},
        {"an item added to a template",
         [this, &good](DeviceHandle* handle, const std::string& path) {
             Put(path, good);
             return addFileItem(handle, path.c_str(), "Checked by", "Ann");
         },
         kNotSupported},
        {"a save in a data-file format the library does not have",
         [this, readings](DeviceHandle*, const std::string& path) {
             return saveFile(readings, path.c_str(), nullptr, 0x50001, 0);
         },
         kUnknownFileFormat, true},
        {"an export of the thermometer's selection 1", exportWithSelection(1), kNotSupported, true},
        {"an export of the thermometer's selection 3", exportWithSelection(3), kNotSupported, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("case.kxt");
        std::filesystem::remove(path);
        DeviceHandle* handle = Keep(createDevice());
        EXPECT_EQ(c.call(handle, path), 0);
        DeviceHandle* answering = c.onReadings ? readings : handle;
        EXPECT_EQ(getLastError(answering), c.code);
        EXPECT_EQ(Context(answering), path);
    }
}

// Every single-byte change and every cut of a small template either loads or fails with a code.
TEST_F(FileExportErrors, EveryDamagedTemplateThatFailsSaysWhy) {
    const Bytes good = SmallTemplate();
    const std::string path = folder.File("damaged.kxt");
    DeviceHandle* handle = Keep(createDevice());
    const auto load = [&](const Bytes& bytes, const std::string& what) {
        Put(path, bytes);
        if (loadFile(handle, path.c_str(), nullptr, 0) == 0) {
            EXPECT_NE(getLastError(handle), 0u) << what;
        }
    };
    for (size_t at = 0; at < good.size(); ++at) {
        for (const uint8_t flip : {uint8_t{0x01}, uint8_t{0xFF}}) {
            Bytes bytes = good;
            bytes[at] ^= flip;
            load(bytes, "byte " + std::to_string(at) + " xor " + std::to_string(flip));
        }
    }
    for (size_t size = 0; size < good.size(); ++size) {
        load(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)), "cut to " + std::to_string(size));
    }
}

// A damaged signature record: the load answers 1 (the readings are whole) with the record's code and the
// file's path left as a warning; the handle then holds no signatures, so a save writes none, as it was told.
TEST_F(FileExportErrors, ALoadWithDamagedSignaturesWarnsAndKeepsNoneOfThem) {
    const std::string signedPath = SignedReadings("signed.kxd");
    ASSERT_EQ(Signatures(signedPath), 2);
    const Bytes good = Contents(signedPath);
    const uint32_t record = kx::platform::LoadLE32(good.data() + kItemOffsetAt);
    ASSERT_GE(record, 254u);
    ASSERT_LT(record + 8u, good.size());

    // A clean load leaves no code behind, and a save passes the signatures on.
    DeviceHandle* clean = LoadedReadings(signedPath);
    EXPECT_EQ(getLastError(clean), 0u);
    const std::string kept = folder.File("kept.kxd");
    ASSERT_EQ(saveFile(clean, kept.c_str(), nullptr, kDataFileKind, 0), 1) << std::hex << getLastError(clean);
    EXPECT_EQ(Signatures(kept), 2);

    struct Case {
        const char* name;
        size_t at; // from the record's start
        uint8_t value;
        uint32_t code;
    };
    const Case cases[] = {
        {"a signature's text changed", 8 + 30, 'X', kChecksum},
        {"the record's zero word", 0, 1, kFileVersion},
        {"the record's length beyond the file", 7, 0x7F, kFileCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        bytes[record + c.at] = c.value;
        const std::string path = folder.File("damaged.kxd");
        Put(path, bytes);

        // The handle first holds the signatures of another file: they must not come along either.
        DeviceHandle* handle = LoadedReadings(signedPath);
        EXPECT_EQ(loadFile(handle, path.c_str(), nullptr, 0), 1) << "the readings are whole";
        EXPECT_EQ(getLastError(handle), c.code);
        EXPECT_EQ(Context(handle), path);

        const std::string saved = folder.File("saved.kxd");
        std::filesystem::remove(saved);
        ASSERT_EQ(saveFile(handle, saved.c_str(), nullptr, kDataFileKind, 0), 1) << std::hex << getLastError(handle);
        EXPECT_EQ(Signatures(saved), -1) << "no signatures of either file";
    }
}

} // namespace
