// The template exports as a caller meets them: the library loaded by name, templates made, filled, saved
// and loaded as files in a scratch folder, and applied over serial connections to simulated thermometers.
// What an instrument holds afterwards is read back through the library and out of the simulator itself.
#include "kxapi32a.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/library/devices/thermometer/CallerRecord.h"
#include "tests/library/devices/thermometer/DatabaseLayout3.h"
#include "tests/support/LoadedLibrary.h"
#include "tests/support/TempDir.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerMemory.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using kx::tools::ThermometerLogEntry;
using kx::tools::ThermometerScenario;

constexpr uint16_t kFirstPort = 79;  // used by no other test of this program
constexpr uint16_t kSecondPort = 83; // used by no other test of this program

constexpr uint32_t kBadArgument = 0x20000013;
constexpr uint32_t kMemoryCorrupt = 0x2000001F;
constexpr uint32_t kPasswordNeeded = 0x20000023;
constexpr uint32_t kSaveBeforeReset = 0x20000042;
constexpr uint32_t kTemplateConnection = 0x20000046;

constexpr uint32_t kAboutSize = 152;
constexpr uint32_t kInformationSize = 264;
constexpr uint32_t kMemorySize = 74;
constexpr uint32_t kTimingSize = 106;
constexpr uint32_t kDisplaySize = 46;
constexpr uint32_t kExtraSize = 6;
constexpr uint32_t kChannelSize = 1876;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

using Record = kx::test::CallerRecord;

// The settings records of the thermometer as a caller fills them for a template or reads them back.
struct Settings {
    Record information{kInformationSize};
    Record memory{kMemorySize};
    Record timing{kTimingSize};
    Record display{kDisplaySize};
    Settings() { display.SetU32(4, 7); }
};

// The settings block as the instrument keeps it: flags, flags, timing A, B, C, 0, text length, text.
Bytes SettingsBlock(uint8_t flags0, uint8_t flags1, uint8_t a, uint8_t b, uint8_t c, const std::string& text) {
    Bytes block = {flags0, flags1, a, b, c, 0, static_cast<uint8_t>(text.size())};
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

size_t CountOf(const std::vector<ThermometerLogEntry>& log, uint8_t command, size_t from = 0) {
    size_t count = 0;
    for (size_t i = from; i < log.size(); ++i) {
        count += log[i].command == command ? 1 : 0;
    }
    return count;
}

// An instrument of the second generation with settings, a database and users of its own.
ThermometerScenario Dairy() {
    ThermometerScenario scenario;
    scenario.linkWord = 0x2B17;
    scenario.firmwareMinor = 20;
    scenario.flags = 0x0C;
    scenario.timing = {10, 30, 100};
    scenario.text = Text("Dairy");
    kx::tools::ThermometerSubEntry vat{Text("Vat"), 450, 330, 2, 5, {Text("Stir"), Text("Call the manager")}};
    kx::tools::ThermometerSubEntry churn{Text("Churn"), 500, 320, 1, 0, {}};
    scenario.entries = {{Text("Butter"), {vat, churn}}, {Text("Cream"), {}}};
    scenario.users = {{Text("Anna"), "1234", Text("secret"), 0x0100}, {Text("Ben"), "77", Text("pass"), 0}};
    return scenario;
}

// Another instrument, its serial number its own, with other settings, another database and one user.
ThermometerScenario Bakery() {
    ThermometerScenario scenario;
    scenario.linkWord = 0x4C21;
    scenario.firmwareMinor = 20;
    scenario.serial = {0x21, 0x43, 0x25, 0x07};
    scenario.flags = 0x04;
    scenario.flags2 = 0x00;
    scenario.timing = {2, 5, 40};
    scenario.text = Text("Bakery");
    kx::tools::ThermometerSubEntry oven{Text("Oven"), 2200, 1800, 1, 0, {}};
    scenario.entries = {{Text("Bread"), {oven}}};
    scenario.users = {{Text("Cook"), "42", Text("bread"), 0}};
    return scenario;
}

// The database and users a simulator holds, read by its own reader, as one line of text each: every name,
// limit, alarm, delay and corrective action; every user's name, PIN, password and flags.
std::vector<std::string> Held(const kx::tools::ThermometerInstrument& instrument) {
    ThermometerScenario held;
    EXPECT_TRUE(kx::tools::ReadDatabaseArea(instrument.Area(1), true, held));
    EXPECT_TRUE(kx::tools::ReadPasswordArea(instrument.Area(3), held.users));
    std::vector<std::string> lines;
    for (const kx::tools::ThermometerEntry& entry : held.entries) {
        std::string line = std::string(entry.name.begin(), entry.name.end()) + ":";
        for (const kx::tools::ThermometerSubEntry& sub : entry.subs) {
            line += " " + std::string(sub.name.begin(), sub.name.end()) + " " + std::to_string(sub.upper) + "/" +
                    std::to_string(sub.lower) + " a" + std::to_string(sub.alarms) + " d" + std::to_string(sub.delay);
            for (const Bytes& action : sub.actions) {
                line += " [" + std::string(action.begin(), action.end()) + "]";
            }
        }
        lines.push_back(line);
    }
    for (const kx::tools::ThermometerUser& user : held.users) {
        lines.push_back("user " + std::string(user.name.begin(), user.name.end()) + " " + user.pin + " " +
                        std::string(user.password.begin(), user.password.end()) + " " + std::to_string(user.flags));
    }
    return lines;
}

using Item = kx::test::DatabaseItem;
using kx::test::DatabaseBuffer;
using kx::test::Layout3;

struct UserItem {
    std::string name;
    std::string pin;
    std::string password;
    uint16_t flags = 0;
};

std::vector<KxUserRecord> UserRecords(std::vector<UserItem>& items) {
    std::vector<KxUserRecord> records;
    for (UserItem& item : items) {
        records.push_back({item.flags, 0, item.password.data(), item.pin.data(), item.name.data()});
    }
    return records;
}

std::string Str(const char* text) {
    return text != nullptr ? std::string(text) : std::string("(none)");
}

// A group read back through the library: its records as text lines (layout 1: database records; layout 2:
// the head's size, then records; layout 3: the head's size, then records with their actions; users).
std::vector<std::string> ReadGroup(decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo, DeviceHandle* handle,
                                   uint32_t group, uint32_t layout) {
    uint32_t size = 0;
    uint32_t count = 0;
    EXPECT_EQ(getExtendedInfo(handle, 7, group, layout, nullptr, 0, &size, &count, 0), 1);
    std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
    EXPECT_EQ(getExtendedInfo(handle, 7, group, layout, buffer.data(), size, &size, &count, 0), 1);
    std::vector<std::string> lines;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    if (group == 4) {
        const auto* users = reinterpret_cast<const KxUserRecord*>(bytes);
        for (uint32_t i = 0; i < count; ++i) {
            lines.push_back(Str(users[i].name) + " " + Str(users[i].pin) + " " + Str(users[i].password));
        }
        return lines;
    }
    size_t at = 0;
    if (layout >= 2) {
        lines.push_back("head " + std::to_string(reinterpret_cast<const KxDatabaseHeader*>(bytes)->size));
        at = sizeof(KxDatabaseHeader);
    }
    const size_t stride = layout == 3 ? sizeof(KxDatabaseRecordEx) : sizeof(KxDatabaseRecord);
    for (uint32_t i = 0; i < count; ++i) {
        const auto* record = reinterpret_cast<const KxDatabaseRecord*>(bytes + at + i * stride);
        std::string line = Str(record->productName) + "/" + Str(record->processName) + " " +
                           std::to_string(static_cast<int>(record->upperLimit)) + " " +
                           std::to_string(static_cast<int>(record->lowerLimit));
        if (layout == 3) {
            for (const char* action = reinterpret_cast<const KxDatabaseRecordEx*>(record)->correctiveActions;
                 action != nullptr && *action != 0; action += std::strlen(action) + 1) {
                line += " [" + std::string(action) + "]";
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// An environment variable set for the life of the object, then put back as it was.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

class Type7Templates : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.IsLoaded()) << library.LoadError();
        const KxApiParams params{8, 1, 1};
        ASSERT_EQ(setApiParams(&params), 1);
    }

    void TearDown() override {
        for (DeviceHandle* h : handles) {
            closeDevice(h);
        }
        peers.clear();
    }

    DeviceHandle* Keep(DeviceHandle* handle) {
        if (handle != nullptr) {
            handles.push_back(handle);
        }
        return handle;
    }

    // A simulator with the scenario on the port and a handle connected to it.
    DeviceHandle* Connect(const ThermometerScenario& scenario, uint16_t port) {
        peers.push_back(std::make_unique<kx::tools::ThermometerPeer>(scenario));
        peers.back()->Start();
        EXPECT_TRUE(kx::platform::SettingsStore::LocalMachine().WriteValue("Ports", kx::platform::PortName(port),
                                                                           peers.back()->DevicePath()));
        DeviceHandle* handle = Keep(create());
        EXPECT_NE(handle, nullptr);
        EXPECT_EQ(initSerial(handle, port, nullptr, 0), 1);
        const uint32_t order[] = {7};
        EXPECT_EQ(setIdentifyOrder(handle, order, 1), 1);
        return handle;
    }

    // The settings records read through the library.
    Settings ReadSettings(DeviceHandle* handle) {
        Settings settings;
        EXPECT_EQ(getInfo(handle, settings.information.get(), settings.memory.get(), nullptr, 0, nullptr,
                          settings.timing.get(), settings.display.get(), 1),
                  1)
            << std::hex << getLastError(handle);
        return settings;
    }

    int32_t WriteSettings(DeviceHandle* handle, Settings& settings, uint32_t flags = 0) {
        return setInfo(handle, settings.information.get(), settings.memory.get(), nullptr, 0, nullptr,
                       settings.timing.get(), settings.display.get(), flags);
    }

    // A template holding these settings, with the selection bits given and the thermometer's edit masks.
    DeviceHandle* TemplateWith(Settings& settings, uint16_t group1, uint16_t group2, uint32_t blocks = 0) {
        DeviceHandle* made = Keep(createTemplate(nullptr));
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(WriteSettings(made, settings), 1) << std::hex << getLastError(made);
        Record info(KX_TEMPLATE_INFO_SIZE);
        Record extra(kExtraSize);
        EXPECT_EQ(getTemplateInfo(made, 7, info.get(), extra.get()), 1);
        info.SetU16(4, group1);
        info.SetU16(8, group2);
        info.SetU32(208, blocks);
        EXPECT_EQ(setTemplateInfo(made, 7, info.get(), extra.get()), 1);
        return made;
    }

    std::string LogText(const kx::tools::ThermometerPeer& peer) const {
        std::string text;
        for (const ThermometerLogEntry& entry : peer.Log()) {
            text += kx::tools::FormatThermometerLogEntry(entry, peer.StartMs()) + "\n";
        }
        return text;
    }

    kx::test::LoadedLibrary library;
    kx::test::TempDir folder{"template-exports"};
    std::vector<std::unique_ptr<kx::tools::ThermometerPeer>> peers;
    std::vector<DeviceHandle*> handles;
    decltype(&Kestralogix_CreateDevice) create = KX_RESOLVE(library, Kestralogix_CreateDevice);
    decltype(&Kestralogix_CloseDevice) closeDevice = KX_RESOLVE(library, Kestralogix_CloseDevice);
    decltype(&Kestralogix_InitSerialConnection) initSerial = KX_RESOLVE(library, Kestralogix_InitSerialConnection);
    decltype(&Kestralogix_SetIdentifyOrder) setIdentifyOrder = KX_RESOLVE(library, Kestralogix_SetIdentifyOrder);
    decltype(&Kestralogix_ResetDevice) resetDevice = KX_RESOLVE(library, Kestralogix_ResetDevice);
    decltype(&Kestralogix_GetAboutInfo) getAboutInfo = KX_RESOLVE(library, Kestralogix_GetAboutInfo);
    decltype(&Kestralogix_GetInfo) getInfo = KX_RESOLVE(library, Kestralogix_GetInfo);
    decltype(&Kestralogix_SetInfo) setInfo = KX_RESOLVE(library, Kestralogix_SetInfo);
    decltype(&Kestralogix_GetExtendedInfo) getExtendedInfo = KX_RESOLVE(library, Kestralogix_GetExtendedInfo);
    decltype(&Kestralogix_SetExtendedInfo) setExtendedInfo = KX_RESOLVE(library, Kestralogix_SetExtendedInfo);
    decltype(&Kestralogix_LogOn) logOn = KX_RESOLVE(library, Kestralogix_LogOn);
    decltype(&Kestralogix_SetPasswordState) setPasswordState = KX_RESOLVE(library, Kestralogix_SetPasswordState);
    decltype(&Kestralogix_GetLastError) getLastError = KX_RESOLVE(library, Kestralogix_GetLastError);
    decltype(&GetLastError) threadError = KX_RESOLVE(library, GetLastError);
    decltype(&Kestralogix_SaveFile) saveFile = KX_RESOLVE(library, Kestralogix_SaveFile);
    decltype(&Kestralogix_LoadFile) loadFile = KX_RESOLVE(library, Kestralogix_LoadFile);
    decltype(&Kestralogix_CreateTemplate) createTemplate = KX_RESOLVE(library, Kestralogix_CreateTemplate);
    decltype(&Kestralogix_DeriveTemplate) deriveTemplate = KX_RESOLVE(library, Kestralogix_DeriveTemplate);
    decltype(&Kestralogix_GetTemplateInfo) getTemplateInfo = KX_RESOLVE(library, Kestralogix_GetTemplateInfo);
    decltype(&Kestralogix_SetTemplateInfo) setTemplateInfo = KX_RESOLVE(library, Kestralogix_SetTemplateInfo);
    decltype(&Kestralogix_ApplyTemplate) applyTemplate = KX_RESOLVE(library, Kestralogix_ApplyTemplate);
    decltype(&SetApiParams) setApiParams = KX_RESOLVE(library, SetApiParams);
};

// The template calls answer 0 and record nothing on a handle that holds no template; a result record
// shorter than the template information fails before the device is asked; a handle holding a loaded file
// or a template takes no template.
TEST_F(Type7Templates, HandlesThatTakeNoTemplate) {
    DeviceHandle* device = Connect(Dairy(), kFirstPort);
    ASSERT_NE(logOn(device, "Anna", "secret"), 0) << std::hex << getLastError(device);
    Settings settings;
    DeviceHandle* made = TemplateWith(settings, 0x000E, 0x0001);

    Record info(KX_TEMPLATE_INFO_SIZE);
    EXPECT_EQ(getTemplateInfo(device, 7, info.get(), nullptr), 0);
    EXPECT_EQ(setTemplateInfo(device, 7, info.get(), nullptr), 0);
    EXPECT_EQ(getLastError(device), 0u);
    EXPECT_EQ(getTemplateInfo(nullptr, 7, info.get(), nullptr), 0);

    // Not a template: 0.
    EXPECT_EQ(applyTemplate(device, device, nullptr, nullptr, 1), 0);

    // A result record of 100 bytes: 0x20000013 and not one request to the instrument.
    const size_t before = peers[0]->Log().size();
    Record small(100);
    EXPECT_EQ(applyTemplate(device, made, small.get(), nullptr, 1), 0);
    EXPECT_EQ(threadError(), kBadArgument);
    EXPECT_EQ(peers[0]->Log().size(), before);

    // A template applied onto a template, and onto a handle holding a loaded file.
    EXPECT_EQ(applyTemplate(made, made, nullptr, nullptr, 1), 0);
    const std::string path = folder.Path() + "/blank.kxt";
    ASSERT_EQ(saveFile(made, path.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(made);
    DeviceHandle* loaded = Keep(create());
    ASSERT_EQ(loadFile(loaded, path.c_str(), nullptr, 0), 1) << std::hex << getLastError(loaded);
    EXPECT_EQ(applyTemplate(loaded, made, nullptr, nullptr, 1), 0);
    EXPECT_EQ(peers[0]->Log().size(), before);
}

// A template built as the program builds one: its records kept, the thermometer's edit masks given, saved
// as a template file whatever kind is asked, loaded back into a template handle that takes no connection.
TEST_F(Type7Templates, BuiltSavedAndLoadedBack) {
    DeviceHandle* made = Keep(createTemplate(nullptr));
    ASSERT_NE(made, nullptr);
    Settings settings;
    settings.information.SetU32(4, 7);
    settings.information.SetStr(68, "Walk-in");
    settings.information.SetU16(24, 0x0010);
    settings.timing.SetReal(12, 600.0);
    settings.timing.SetReal(20, 45.0);
    settings.timing.SetReal(28, 12.0);
    settings.timing.SetU16(10, 2);
    settings.display.SetU16(8, 0x0012);
    ASSERT_EQ(WriteSettings(made, settings), 1) << std::hex << getLastError(made);

    Record info(KX_TEMPLATE_INFO_SIZE);
    Record extra(kExtraSize);
    ASSERT_EQ(getTemplateInfo(made, 7, info.get(), extra.get()), 1);
    EXPECT_EQ(info.U32(0), KX_TEMPLATE_INFO_SIZE);
    EXPECT_EQ(info.U16(6), 0x000E);
    EXPECT_EQ(info.U16(10), 0x0005);
    EXPECT_EQ(info.U32(212), 5u);
    EXPECT_EQ(extra.U32(0), kExtraSize);
    info.SetU16(4, 0x001F);
    info.SetU16(8, 0x0001);
    info.SetU32(208, 5);
    extra.SetU16(4, 0x0002);
    ASSERT_EQ(setTemplateInfo(made, 7, info.get(), extra.get()), 1);

    const std::string path = folder.Path() + "/walk-in.kxt";
    ASSERT_EQ(saveFile(made, path.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(made);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 34), std::string("Logger Template Data File\nv1.00\n\x1A\xE1", 34));

    DeviceHandle* loaded = Keep(create());
    ASSERT_EQ(loadFile(loaded, path.c_str(), nullptr, 0), 1) << std::hex << getLastError(loaded);
    EXPECT_EQ(initSerial(loaded, kFirstPort, nullptr, 0), 0);
    EXPECT_EQ(threadError(), kTemplateConnection);

    Record again(KX_TEMPLATE_INFO_SIZE);
    Record extraAgain(kExtraSize);
    ASSERT_EQ(getTemplateInfo(loaded, 0, again.get(), extraAgain.get()), 1);
    EXPECT_EQ(again.U16(4), 0x001F);
    EXPECT_EQ(again.U16(6), 0x000E) << "kind 0: the template's own device type";
    EXPECT_EQ(again.U16(8), 0x0001);
    EXPECT_EQ(again.U32(208), 5u);
    EXPECT_EQ(extraAgain.U16(4), 0x0002);

    Settings read;
    read.information.SetU32(4, 7);
    ASSERT_EQ(getInfo(loaded, read.information.get(), read.memory.get(), nullptr, 0, nullptr, read.timing.get(),
                      read.display.get(), 0),
              1)
        << std::hex << getLastError(loaded);
    EXPECT_EQ(read.information.Str(68), "Walk-in");
    EXPECT_EQ(read.information.U16(24), 0x0010);
    EXPECT_EQ(read.timing.Real(12), 600.0);
    EXPECT_EQ(read.timing.Real(28), 12.0);
    EXPECT_EQ(read.timing.U16(10), 2u);
    EXPECT_EQ(read.display.U16(8), 0x0012);
}

// An apply writes what both masks select, limited to what the instrument takes, and leaves the rest of the
// instrument's settings as they were; the result records say what was applied.
TEST_F(Type7Templates, ApplyWritesTheSelectedSettings) {
    DeviceHandle* device = Connect(Bakery(), kFirstPort);
    ASSERT_NE(logOn(device, "Cook", "bread"), 0) << std::hex << getLastError(device);
    const Settings before = ReadSettings(device);
    EXPECT_EQ(before.timing.Real(12), 120.0);

    Settings settings;
    settings.information.SetStr(68, "Never written");
    settings.information.SetU16(24, 0x0020); // clock: universal time
    settings.timing.SetReal(12, 99999.0);    // above the instrument's maximum
    settings.timing.SetReal(20, 45.0);
    settings.timing.SetReal(28, 12.0);
    settings.timing.SetU16(10, 2);
    settings.display.SetU16(8, 0x0037);
    // Group 1: bits 1 to 4 selected, of which the thermometer edits 1 to 3; group 2: the clock only.
    DeviceHandle* made = TemplateWith(settings, 0x001E, 0x0001);
    Record extra(kExtraSize);
    ASSERT_EQ(getTemplateInfo(made, 7, nullptr, extra.get()), 1);
    extra.SetU16(4, 0x0008); // the battery kind stays the instrument's
    ASSERT_EQ(setTemplateInfo(made, 7, nullptr, extra.get()), 1);

    Record result(KX_TEMPLATE_INFO_SIZE);
    Record second(kExtraSize);
    const size_t from = peers[0]->Log().size();
    ASSERT_EQ(applyTemplate(device, made, result.get(), second.get(), 1), 1) << std::hex << getLastError(device) << "\n"
                                                                             << LogText(*peers[0]);

    EXPECT_EQ(result.U32(0), 0u) << "the result record is zeroed whole";
    EXPECT_EQ(result.U16(4), 0x000E);
    EXPECT_EQ(result.U16(8), 0x0001);
    EXPECT_EQ(result.U32(208), 0u);
    EXPECT_EQ(second.U32(0), kExtraSize);
    EXPECT_EQ(second.U16(4), 0x0007);

    // The instrument: timing 15300 s (the maximum, 255 minutes), 45 and 12; its own text and scale; display
    // mode 3, items 17 and 34 from the template, item 22 held back; its clock set.
    EXPECT_EQ(peers[0]->Instrument().Settings(), SettingsBlock(0x1D, 0x00, 255, 45, 12, "Bakery"));
    EXPECT_EQ(CountOf(peers[0]->Log(), 0xB6, from), 1u);
    const Settings after = ReadSettings(device);
    EXPECT_EQ(after.timing.Real(12), 15300.0);
    EXPECT_EQ(after.timing.Real(20), 45.0);
    EXPECT_EQ(after.timing.Real(28), 12.0);
    EXPECT_EQ(after.timing.U16(10), before.timing.U16(10));
    EXPECT_EQ(after.information.Str(68), "Bakery");
    EXPECT_EQ(after.display.U16(8), 0x0017);
}

// The instrument must have granted this connection its rights by a log-on, and must hold no readings that
// were never saved; either refusal comes before anything is written.
TEST_F(Type7Templates, ApplyRefusals) {
    Settings settings;
    settings.timing.SetReal(12, 600.0);
    settings.timing.SetReal(20, 45.0);
    settings.timing.SetReal(28, 12.0);
    DeviceHandle* made = TemplateWith(settings, 0x000E, 0x0000);

    DeviceHandle* device = Connect(Dairy(), kFirstPort);
    EXPECT_EQ(applyTemplate(device, made, nullptr, nullptr, 1), 0);
    EXPECT_EQ(getLastError(device), kPasswordNeeded);
    EXPECT_EQ(CountOf(peers[0]->Log(), 0xA4), 0u);
    ASSERT_EQ(logOn(device, "Ben", "wrong"), 0);
    EXPECT_EQ(applyTemplate(device, made, nullptr, nullptr, 1), 0);
    EXPECT_EQ(getLastError(device), kPasswordNeeded);

    ThermometerScenario withReadings = Bakery();
    const int64_t first = kx::tools::ThermometerSeconds({2024, 6, 1, 8, 0, 0});
    withReadings.readings.push_back({1, 1, 0, 380, first, 0});
    withReadings.readings.push_back({1, 1, 0, 395, first + 600, 0});
    DeviceHandle* full = Connect(withReadings, kSecondPort);
    ASSERT_NE(logOn(full, "Cook", "bread"), 0) << std::hex << getLastError(full);
    EXPECT_EQ(applyTemplate(full, made, nullptr, nullptr, 1), 0);
    EXPECT_EQ(getLastError(full), kSaveBeforeReset);
    EXPECT_EQ(CountOf(peers[1]->Log(), 0xA4), 0u);
    EXPECT_EQ(peers[1]->Instrument().ReadingCount(), 2u);
}

// A template filled with a database in layout 3 and a user list keeps them through its file: loaded back,
// it gives them in every layout.
TEST_F(Type7Templates, DatabaseAndUsersKeptInTheTemplateFile) {
    DeviceHandle* made = Keep(createTemplate(nullptr));
    ASSERT_NE(made, nullptr);
    DatabaseBuffer database = Layout3({{"Soup", "Pot", 100.0, 60.0, 1, 30, 0x04, {"Stir", "Heat again"}},
                                       {"Bread", "Oven", 200.0, 150.0, 1, 0, 0, {}}});
    ASSERT_EQ(setExtendedInfo(made, 7, 1, 3, database.Data(), database.Size(), database.count, 0), 1)
        << std::hex << getLastError(made);
    std::vector<UserItem> items = {{"Anna", "1234", "secret", 0}, {"Ben", "77", "pass", 0}};
    std::vector<KxUserRecord> users = UserRecords(items);
    ASSERT_EQ(setExtendedInfo(made, 7, 4, 1, users.data(), static_cast<uint32_t>(users.size() * KX_USER_RECORD_SIZE),
                              static_cast<uint32_t>(users.size()), 0),
              1)
        << std::hex << getLastError(made);

    const std::string path = folder.Path() + "/kitchen.kxt";
    ASSERT_EQ(saveFile(made, path.c_str(), nullptr, 3, 0), 1) << std::hex << getLastError(made);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 26), "Logger Template Data File\n") << "a template saves as a template whatever the kind";
    DeviceHandle* loaded = Keep(create());
    ASSERT_EQ(loadFile(loaded, path.c_str(), nullptr, 0), 1) << std::hex << getLastError(loaded);

    const std::vector<std::string> records = {"Soup/Pot 100 60", "Bread/Oven 200 150"};
    EXPECT_EQ(ReadGroup(getExtendedInfo, loaded, 1, 1), records);
    std::vector<std::string> withHead = {"head " + std::to_string(KX_DATABASE_HEADER_SIZE)};
    withHead.insert(withHead.end(), records.begin(), records.end());
    EXPECT_EQ(ReadGroup(getExtendedInfo, loaded, 1, 2), withHead);
    EXPECT_EQ(ReadGroup(getExtendedInfo, loaded, 1, 3),
              (std::vector<std::string>{withHead[0], "Soup/Pot 100 60 [Stir] [Heat again]", "Bread/Oven 200 150"}));
    EXPECT_EQ(ReadGroup(getExtendedInfo, loaded, 4, 1), (std::vector<std::string>{"Anna 1234 secret", "Ben 77 pass"}));
}

// A template derived from one instrument and applied to another: the second then holds the first's
// database (corrective actions included), users and selected settings.
TEST_F(Type7Templates, DerivedFromOneInstrumentAppliedToAnother) {
    DeviceHandle* source = Connect(Dairy(), kFirstPort);
    ASSERT_NE(logOn(source, "Anna", "secret"), 0) << std::hex << getLastError(source);
    DeviceHandle* derived = Keep(deriveTemplate(nullptr, source));
    ASSERT_NE(derived, nullptr) << std::hex << getLastError(source) << "\n" << LogText(*peers[0]);

    Record info(KX_TEMPLATE_INFO_SIZE);
    ASSERT_EQ(getTemplateInfo(derived, 0, info.get(), nullptr), 1);
    EXPECT_EQ(info.U32(212), 5u) << "a template derived from a thermometer is one";
    info.SetU16(4, 0x000E);
    info.SetU32(208, 5);
    ASSERT_EQ(setTemplateInfo(derived, 0, info.get(), nullptr), 1);

    DeviceHandle* target = Connect(Bakery(), kSecondPort);
    ASSERT_NE(logOn(target, "Cook", "bread"), 0) << std::hex << getLastError(target);
    Record result(KX_TEMPLATE_INFO_SIZE);
    ASSERT_EQ(applyTemplate(target, derived, result.get(), nullptr, 1), 1) << std::hex << getLastError(target) << "\n"
                                                                           << LogText(*peers[1]);
    EXPECT_EQ(result.U16(4), 0x000E);
    EXPECT_EQ(result.U32(208), 5u);

    // The simulators' own readers: the same database and users.
    EXPECT_EQ(Held(peers[1]->Instrument()), Held(peers[0]->Instrument()));
    EXPECT_EQ(peers[1]->Instrument().Settings(), SettingsBlock(0x04, 0x00, 10, 30, 100, "Bakery"));

    // And through the library, after the instrument is identified afresh.
    ASSERT_EQ(resetDevice(target), 1);
    ASSERT_NE(logOn(target, "Anna", "secret"), 0) << std::hex << getLastError(target);
    ASSERT_NE(logOn(source, "Anna", "secret"), 0) << std::hex << getLastError(source);
    EXPECT_EQ(ReadGroup(getExtendedInfo, target, 1, 3), ReadGroup(getExtendedInfo, source, 1, 3));
    EXPECT_EQ(ReadGroup(getExtendedInfo, target, 4, 1), ReadGroup(getExtendedInfo, source, 4, 1));
    const Settings from = ReadSettings(source);
    const Settings to = ReadSettings(target);
    for (const uint32_t at : {12u, 20u, 28u}) {
        EXPECT_EQ(to.timing.Real(at), from.timing.Real(at)) << at;
    }
}

// The program's upload of a new database, step by step: the records built into its template, the template
// information read for the thermometer and its bits set, the apply onto an instrument whose readings were
// saved first, the reset and the identity read again.
TEST_F(Type7Templates, TheProgramsUploadSequence) {
    DeviceHandle* window = Keep(createTemplate(nullptr));
    ASSERT_NE(window, nullptr);

    // BuildTemplate: the settings, then the database and the users.
    Settings settings;
    settings.information.SetStr(68, "Line 3");
    settings.information.SetU16(24, 0x0010); // the clock follows the computer's local time
    settings.memory.SetU16(28, 0x0002);
    settings.timing.SetReal(12, 900.0);
    settings.timing.SetReal(20, 8.0);
    settings.timing.SetReal(28, 60.0);
    settings.timing.SetU16(10, 1);
    settings.display.SetU16(8, 0x0019); // date format 1, 24-hour clock, four-digit years
    ASSERT_EQ(setInfo(window, settings.information.get(), settings.memory.get(), nullptr, 0, nullptr,
                      settings.timing.get(), settings.display.get(), 0),
              1)
        << std::hex << getLastError(window);
    DatabaseBuffer database = Layout3({{"Milk", "Fridge", 41.0, 33.0, 2, 10, 0x08, {"Throw away"}},
                                       {"Milk", "Delivery", 45.0, 33.0, 2, 0, 0, {}},
                                       {"Eggs", "Store", 50.0, 35.0, 2, 0, 0, {"Check the date", "Call the farm"}}});
    ASSERT_EQ(setExtendedInfo(window, 7, 1, 3, database.Data(), database.Size(), database.count, 0), 1)
        << std::hex << getLastError(window);
    std::vector<UserItem> items = {{"Dora", "2468", "cheese", 0}};
    std::vector<KxUserRecord> users = UserRecords(items);
    ASSERT_EQ(setExtendedInfo(window, 7, 4, 1, users.data(), KX_USER_RECORD_SIZE, 1, 0), 1)
        << std::hex << getLastError(window);

    // The instrument holds two readings; the program saves them before it uploads.
    ThermometerScenario scenario = Dairy();
    const int64_t first = kx::tools::ThermometerSeconds({2024, 6, 1, 8, 0, 0});
    scenario.readings.push_back({1, 1, 0, 380, first, 0});
    scenario.readings.push_back({1, 2, 0, 395, first + 600, 0});
    DeviceHandle* device = Connect(scenario, kFirstPort);
    Record aboutBefore(kAboutSize);
    ASSERT_EQ(getAboutInfo(device, aboutBefore.get(), 0), 1) << std::hex << getLastError(device);
    ASSERT_NE(logOn(device, "Anna", "secret"), 0) << std::hex << getLastError(device);
    const std::string saved = folder.Path() + "/readings.kxd";
    ASSERT_EQ(saveFile(device, saved.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(device);

    Record info(KX_TEMPLATE_INFO_SIZE);
    Record extra(kExtraSize);
    ASSERT_EQ(getTemplateInfo(window, 7, info.get(), extra.get()), 1);
    info.bytes[8] |= 0x01;
    info.bytes[4] |= 0x1F;
    info.SetU32(208, 5);
    ASSERT_EQ(setTemplateInfo(window, 7, info.get(), extra.get()), 1);
    const size_t from = peers[0]->Log().size();
    ASSERT_EQ(applyTemplate(device, window, info.get(), extra.get(), 1), 1) << std::hex << getLastError(device) << "\n"
                                                                            << LogText(*peers[0]);
    EXPECT_EQ(info.U16(4), 0x000E);
    EXPECT_EQ(info.U16(8), 0x0001);
    EXPECT_EQ(info.U32(208), 5u);
    EXPECT_EQ(extra.U16(4), 0x000F);

    ASSERT_EQ(resetDevice(device), 1);
    Record aboutAfter(kAboutSize);
    ASSERT_EQ(getAboutInfo(device, aboutAfter.get(), 0), 1) << std::hex << getLastError(device);
    EXPECT_EQ(aboutAfter.Str(8), aboutBefore.Str(8));

    // The readings went with the old database; the new one, the user, the timing values and the display
    // flags are the template's; the text stays the instrument's (the program selects no text); the clock
    // was set.
    const kx::tools::ThermometerInstrument instrument = peers[0]->Instrument();
    EXPECT_EQ(instrument.ReadingCount(), 0u);
    EXPECT_EQ(Held(instrument),
              (std::vector<std::string>{"Eggs: Store 500/350 a0 d0 [Check the date] [Call the farm]",
                                        "Milk: Fridge 410/330 a2 d10 [Throw away] Delivery 450/330 a0 d0",
                                        "user Dora 2468 cheese 256"}));
    EXPECT_EQ(instrument.Settings(), SettingsBlock(0x0B, 0x00, 15, 8, 60, "Dairy"));
    EXPECT_EQ(CountOf(peers[0]->Log(), 0xB6, from), 1u);
}

// A derive whose first read of a block fails makes no template: a block the device could not read is not
// one it does not hold.
TEST_F(Type7Templates, DeriveFailsWhenABlockCannotBeRead) {
    ThermometerScenario damaged = Dairy();
    damaged.rawAreas[1] = Bytes(96, 0xEE);
    DeviceHandle* source = Connect(damaged, kFirstPort);
    EXPECT_EQ(deriveTemplate(nullptr, source), nullptr);
    EXPECT_EQ(getLastError(source), kMemoryCorrupt);
}

// The channel records of a derived template ask, in every entry, for the temperature scale of the user's
// measurement system: Fahrenheit for a user in the United States.
TEST_F(Type7Templates, DerivedChannelsTakeTheUsersScale) {
    ScopedVariable locale("LC_ALL", "en_US.UTF-8");
    DeviceHandle* source = Connect(Dairy(), kFirstPort);
    ASSERT_NE(logOn(source, "Anna", "secret"), 0) << std::hex << getLastError(source);
    DeviceHandle* derived = Keep(deriveTemplate(nullptr, source));
    ASSERT_NE(derived, nullptr) << std::hex << getLastError(source);

    std::vector<Record> channels(16, Record(kChannelSize));
    std::vector<void*> pointers;
    for (Record& channel : channels) {
        pointers.push_back(channel.get());
    }
    ASSERT_EQ(getInfo(derived, nullptr, nullptr, nullptr, 16, pointers.data(), nullptr, nullptr, 0), 1)
        << std::hex << getLastError(derived);
    for (size_t i = 0; i < channels.size(); ++i) {
        EXPECT_EQ(channels[i].U32(0), kChannelSize);
        for (uint32_t entry = 0; entry < 16; ++entry) {
            EXPECT_EQ(channels[i].U16(68 + 108 * entry), 2u) << "channel " << i << " entry " << entry;
        }
    }
}

// An instrument whose database area is damaged takes a template's database in its place: the damage the
// apply meets when it reads the instrument's own blocks first does not stop it.
TEST_F(Type7Templates, ADamagedDatabaseIsReplaced) {
    Settings settings;
    DeviceHandle* made = TemplateWith(settings, 0x0000, 0x0000, 5);
    DatabaseBuffer database = Layout3({{"Tea", "Urn", 212.0, 180.0, 2, 0, 0, {"Boil again"}}});
    ASSERT_EQ(setExtendedInfo(made, 7, 1, 3, database.Data(), database.Size(), database.count, 0), 1)
        << std::hex << getLastError(made);
    std::vector<UserItem> items = {{"Eve", "5", "tea", 0}};
    std::vector<KxUserRecord> users = UserRecords(items);
    ASSERT_EQ(setExtendedInfo(made, 7, 4, 1, users.data(), KX_USER_RECORD_SIZE, 1, 0), 1)
        << std::hex << getLastError(made);

    ThermometerScenario damaged = Bakery();
    damaged.rawAreas[1] = Bytes(96, 0xEE);
    DeviceHandle* device = Connect(damaged, kFirstPort);
    EXPECT_EQ(logOn(device, "Cook", "bread"), 0);
    // Nobody can log on to it: the caller grants itself the levels for every device on the connection.
    ASSERT_EQ(setPasswordState(device, 0xFFFF, 1), 1) << std::hex << getLastError(device);
    Record result(KX_TEMPLATE_INFO_SIZE);
    ASSERT_EQ(applyTemplate(device, made, result.get(), nullptr, 1), 1) << std::hex << getLastError(device) << "\n"
                                                                        << LogText(*peers[0]);
    EXPECT_EQ(result.U32(208), 5u);
    EXPECT_EQ(Held(peers[0]->Instrument()),
              (std::vector<std::string>{"Tea: Urn 2120/1800 a0 d0 [Boil again]", "user Eve 5 tea 256"}));
}

// A template that serves any type may hold the blocks of other families too: the thermometer is given only
// a block kept for its own type, never another family's records, whichever was stored first.
TEST_F(Type7Templates, OnlyBlocksOfTheDevicesOwnTypeAreWritten) {
    Settings settings;
    DeviceHandle* made = TemplateWith(settings, 0x0000, 0x0000, 1);
    // One database record of another family: 24 plain bytes and a text.
    const char* name = "Probe 1";
    std::vector<uint64_t> foreign(4, 0);
    std::memcpy(&foreign[3], &name, sizeof name);
    ASSERT_EQ(setExtendedInfo(made, 5, 1, 1, foreign.data(), 32, 1, 0), 1) << std::hex << getLastError(made);

    DeviceHandle* device = Connect(Dairy(), kFirstPort);
    ASSERT_NE(logOn(device, "Anna", "secret"), 0) << std::hex << getLastError(device);
    const std::vector<std::string> before = Held(peers[0]->Instrument());
    Record result(KX_TEMPLATE_INFO_SIZE);
    ASSERT_EQ(applyTemplate(device, made, result.get(), nullptr, 1), 1) << std::hex << getLastError(device) << "\n"
                                                                        << LogText(*peers[0]);
    EXPECT_EQ(result.U32(208), 0u) << "no database of the thermometer's own in the template";
    EXPECT_EQ(Held(peers[0]->Instrument()), before);

    DatabaseBuffer database = Layout3({{"Tea", "Urn", 212.0, 180.0, 2, 0, 0, {"Boil again"}}});
    ASSERT_EQ(setExtendedInfo(made, 7, 1, 3, database.Data(), database.Size(), database.count, 0), 1)
        << std::hex << getLastError(made);
    Record second(KX_TEMPLATE_INFO_SIZE);
    ASSERT_EQ(applyTemplate(device, made, second.get(), nullptr, 1), 1) << std::hex << getLastError(device) << "\n"
                                                                        << LogText(*peers[0]);
    EXPECT_EQ(second.U32(208), 1u);
    const std::vector<std::string> after = Held(peers[0]->Instrument());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "Tea: Urn 2120/1800 a0 d0 [Boil again]");
}

// The request to clear the readings goes with a database the apply writes: a template that selects the
// database block but holds none for the thermometer leaves the saved readings in the instrument.
TEST_F(Type7Templates, NoDatabaseWrittenNoReadingsCleared) {
    Settings settings;
    settings.memory.SetU16(28, 0x0002);
    DeviceHandle* made = TemplateWith(settings, 0x0000, 0x0000, 1);

    ThermometerScenario scenario = Dairy();
    const int64_t first = kx::tools::ThermometerSeconds({2024, 6, 1, 8, 0, 0});
    scenario.readings.push_back({1, 1, 0, 380, first, 0});
    scenario.readings.push_back({1, 2, 0, 395, first + 600, 0});
    DeviceHandle* device = Connect(scenario, kFirstPort);
    ASSERT_NE(logOn(device, "Anna", "secret"), 0) << std::hex << getLastError(device);
    const std::string saved = folder.Path() + "/readings.kxd";
    ASSERT_EQ(saveFile(device, saved.c_str(), nullptr, 1, 0), 1) << std::hex << getLastError(device);

    Record result(KX_TEMPLATE_INFO_SIZE);
    ASSERT_EQ(applyTemplate(device, made, result.get(), nullptr, 1), 1) << std::hex << getLastError(device) << "\n"
                                                                        << LogText(*peers[0]);
    EXPECT_EQ(result.U32(208), 0u);
    EXPECT_EQ(peers[0]->Instrument().ReadingCount(), 2u);
}
} // namespace
