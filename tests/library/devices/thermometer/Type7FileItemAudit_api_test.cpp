// Every attempt to add an item to a data file goes to the outside user-management library's audit log when
// the user profile asks for it (bit 6 of its word at byte 16): the item text and the report text of the
// outcome, in the current language, as UTF-16. The item's texts are the program's, in its code page (1252):
// the file keeps their bytes and gives them back as they came. The files come from the simulated
// thermometer; the outside library is the tests' stand-in, which keeps each audit record it is handed.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchSettings.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kx::platform::SettingsStore;

constexpr char kRoot[] = "Software\\Kelvra VMQ";
constexpr uint16_t kPort = 62; // used by no other test of this program
constexpr uint32_t kDeviceType = 7;
constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kAuditRecordSize = 264;
constexpr uint32_t kItemAdded = 0x2000011;
constexpr uint32_t kItemNotAdded = 0x2000012;

// One audit record as the outside library receives it.
struct AuditRecord {
    uint32_t size;
    uint32_t event;
    std::u16string item;
    std::u16string text;
    bool operator==(const AuditRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const AuditRecord& record) {
    const auto narrow = [](const std::u16string& text) {
        std::string out;
        for (const char16_t c : text) {
            out += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return out;
    };
    return out << record.size << " 0x" << std::hex << record.event << std::dec << " \"" << narrow(record.item)
               << "\" \"" << narrow(record.text) << "\"";
}

// A UTF-16 text of at most 64 characters at the offset, up to its NUL.
std::u16string TextAt(const uint8_t* at) {
    std::u16string text;
    for (size_t index = 0; index < 64; ++index) {
        const uint16_t c = kx::platform::LoadLE16(at + 2 * index);
        if (c == 0) {
            break;
        }
        text.push_back(static_cast<char16_t>(c));
    }
    return text;
}

class FileItemAudit : public testing::Test {
protected:
    FileItemAudit() {
        audit_ = settings_.File("audit.bin");
        environment_.Set("KX_STAND_IN_USER_LOG", settings_.File("calls.log").c_str());
        environment_.Set("KX_STAND_IN_USER_AUDIT", audit_.c_str());
        environment_.Set("KX_STAND_IN_USER_ANSWERS", nullptr);
        environment_.Set("KX_STAND_IN_USER_PROFILE", "0x40");
        environment_.Set("LC_ALL", "C");
        EXPECT_TRUE(SettingsStore::LocalMachine().WriteValue(kRoot, "User Library", KX_STAND_IN_USER_LIBRARY));
    }

    // Loads the library afresh: the profile, the stored path and the language are read at load.
    void Reload() {
        library_.reset();
        library_ = std::make_unique<kx::test::LoadedLibrary>();
        ASSERT_TRUE(library_->IsLoaded()) << library_->LoadError();
        create = KX_RESOLVE(*library_, Kestralogix_CreateDevice);
        closeDevice = KX_RESOLVE(*library_, Kestralogix_CloseDevice);
        getLastError = KX_RESOLVE(*library_, Kestralogix_GetLastError);
        addFileItem = KX_RESOLVE(*library_, Kestralogix_AddFileItem);
        getFileItems = KX_RESOLVE(*library_, Kestralogix_GetFileItems);
    }

    // The item texts of the file, as the file gives them.
    std::vector<std::string> ItemTexts(DeviceHandle* handle, const std::string& path) {
        uint32_t count = 0;
        uint32_t size = 0;
        EXPECT_EQ(getFileItems(handle, path.c_str(), nullptr, &count, &size), 1);
        std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
        EXPECT_EQ(getFileItems(handle, path.c_str(), buffer.data(), &count, &size), 1);
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < count; ++i) {
            KxFileItem item;
            std::memcpy(&item, reinterpret_cast<const uint8_t*>(buffer.data()) + i * KX_FILE_ITEM_SIZE, sizeof item);
            texts.emplace_back(item.itemText != nullptr ? item.itemText : "");
        }
        return texts;
    }

    // A compact data file and a comma-separated export of the simulated thermometer's readings.
    void SaveFilesFromTheInstrument() {
        kx::tools::ThermometerScenario scenario;
        scenario.firmwareMinor = 20;
        scenario.readings.push_back({1, 1, 0, 380, kx::tools::ThermometerSeconds({2024, 6, 1, 8, 0, 0}), 0});
        kx::tools::ThermometerPeer peer(scenario);
        peer.Start();
        ASSERT_TRUE(
            SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(kPort), peer.DevicePath()));
        const auto initSerial = KX_RESOLVE(*library_, Kestralogix_InitSerialConnection);
        const auto setIdentifyOrder = KX_RESOLVE(*library_, Kestralogix_SetIdentifyOrder);
        const auto getExtendedInfo = KX_RESOLVE(*library_, Kestralogix_GetExtendedInfo);
        const auto saveFile = KX_RESOLVE(*library_, Kestralogix_SaveFile);
        const std::unique_ptr<DeviceHandle, decltype(closeDevice)> handle(create(), closeDevice);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(initSerial(handle.get(), kPort, nullptr, 0), 1);
        const uint32_t order[] = {kDeviceType};
        ASSERT_EQ(setIdentifyOrder(handle.get(), order, 1), 1);
        // What the program downloads before it saves: the database, the users and the readings.
        for (const uint32_t group : {1u, 4u, 2u}) {
            uint32_t size = 0;
            uint32_t count = 0;
            ASSERT_EQ(getExtendedInfo(handle.get(), kDeviceType, group, 1, nullptr, 0, &size, &count, 0), 1)
                << group << " " << std::hex << getLastError(handle.get());
            std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
            ASSERT_EQ(getExtendedInfo(handle.get(), kDeviceType, group, 1, buffer.data(), size, &size, &count, 0), 1)
                << group << " " << std::hex << getLastError(handle.get());
        }
        ASSERT_EQ(saveFile(handle.get(), compact_.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(handle.get());
        ASSERT_EQ(saveFile(handle.get(), export_.c_str(), nullptr, 2, 0), 1) << std::hex << getLastError(handle.get());
    }

    // The audit records handed over since the last call.
    std::vector<AuditRecord> TakeAudit() {
        std::ifstream in(audit_, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(audit_, std::ios::trunc);
        std::vector<AuditRecord> records;
        for (size_t at = 0; at + kAuditRecordSize <= bytes.size(); at += kAuditRecordSize) {
            const uint8_t* record = bytes.data() + at;
            records.push_back({kx::platform::LoadLE32(record), kx::platform::LoadLE32(record + 4), TextAt(record + 8),
                               TextAt(record + 136)});
        }
        EXPECT_EQ(bytes.size() % kAuditRecordSize, 0u);
        return records;
    }

    kx::test::ScratchSettings settings_;
    kx::test::ScopedEnvironment environment_;
    std::string audit_;
    std::string compact_ = settings_.File("signed.kxd");
    std::string export_ = settings_.File("report.csv");
    std::unique_ptr<kx::test::LoadedLibrary> library_;
    decltype(&Kestralogix_CreateDevice) create = nullptr;
    decltype(&Kestralogix_CloseDevice) closeDevice = nullptr;
    decltype(&Kestralogix_GetLastError) getLastError = nullptr;
    decltype(&Kestralogix_AddFileItem) addFileItem = nullptr;
    decltype(&Kestralogix_GetFileItems) getFileItems = nullptr;
};

TEST_F(FileItemAudit, EachAttemptIsLoggedWithItsOutcomeInTheCurrentLanguage) {
    ASSERT_NO_FATAL_FAILURE(Reload());
    ASSERT_EQ(KX_RESOLVE(*library_, Kestralogix_SetUserDatabasePath)(0, "/srv/users.db", 2), 0);
    ASSERT_NO_FATAL_FAILURE(SaveFilesFromTheInstrument());

    const struct {
        const char* locale;
        std::u16string added;
        std::u16string notAdded;
    } languages[] = {
        {"C", u"Added digital signature", u"Add digital signature failed"},
        {"de_DE.UTF-8", u"Digitale Signatur hinzugef\u00fcgt",
         u"Hinzuf\u00fcgen der digitalen Signatur fehlgeschlagen"},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.locale);
        environment_.Set("LC_ALL", language.locale);
        ASSERT_NO_FATAL_FAILURE(Reload());
        TakeAudit();
        DeviceHandle* handle = create();
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(addFileItem(handle, compact_.c_str(),
                              "Gepr\xFC"
                              "ft von J\xFCrgen",
                              "ok"),
                  1)
            << std::hex << getLastError(handle);
        const std::vector<std::string> items = ItemTexts(handle, compact_);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.back(), "Gepr\xFC"
                                "ft von J\xFCrgen");
        EXPECT_EQ(addFileItem(handle, export_.c_str(), "Checked by Anna", "ok"), 0) << "an export holds no items";
        EXPECT_EQ(addFileItem(handle, settings_.File("missing.kxd").c_str(), "Checked by Anna", "ok"), 0);
        EXPECT_EQ(addFileItem(handle, compact_.c_str(), std::string(100, 'x').c_str(), ""), 1);
        // A text with a byte that is no character of the code page is refused before the file is opened, and
        // nothing was attempted to log.
        EXPECT_EQ(addFileItem(handle, compact_.c_str(), "\x81\x8D", "ok"), 0);
        EXPECT_EQ(getLastError(handle), kBadArgument);
        closeDevice(handle);

        const std::vector<AuditRecord> expected = {
            {kAuditRecordSize, kItemAdded, u"Gepr\u00fcft von J\u00fcrgen", language.added},
            {kAuditRecordSize, kItemNotAdded, u"Checked by Anna", language.notAdded},
            {kAuditRecordSize, kItemNotAdded, u"Checked by Anna", language.notAdded},
            {kAuditRecordSize, kItemAdded, std::u16string(63, u'x'), language.added},
        };
        EXPECT_EQ(TakeAudit(), expected);
    }

    // Without bit 6 in the profile nothing is logged, whatever the other bits say.
    environment_.Set("KX_STAND_IN_USER_PROFILE", "0xFFFFFFBF");
    ASSERT_NO_FATAL_FAILURE(Reload());
    TakeAudit();
    DeviceHandle* handle = create();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(addFileItem(handle, compact_.c_str(), "Checked by Anna", "ok"), 1) << std::hex << getLastError(handle);
    EXPECT_EQ(addFileItem(handle, export_.c_str(), "Checked by Anna", "ok"), 0);
    closeDevice(handle);
    EXPECT_EQ(TakeAudit(), std::vector<AuditRecord>{});
}

} // namespace
