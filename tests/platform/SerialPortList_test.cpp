#include "platform/SerialPortList.h"

#include "platform/SettingsStore.h"
#include "tests/support/ScratchSettings.h"
#include "tests/support/SettingsFiles.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kx::platform {
namespace {

namespace fs = std::filesystem;

// A fake /dev and /sys/class/tty of plain files and symbolic links, with the machine's port mappings in a
// settings folder of its own.
class SerialPortListTest : public ::testing::Test {
protected:
    SerialPortListTest() {
        folders_.dev = root_.File("dev");
        folders_.sysClassTty = root_.File("sys");
        fs::create_directories(folders_.dev + "/serial/by-id");
        fs::create_directories(folders_.sysClassTty);
    }

    std::string Dev(const std::string& name) const { return folders_.dev + "/" + name; }
    void Device(const std::string& name) const { std::ofstream(Dev(name)).put('\0'); }
    void ById(const std::string& name, const std::string& target) const {
        fs::create_symlink("../../" + target, Dev("serial/by-id/" + name));
    }
    // A ttyS device and its sysfs port type (no type file when the text is empty).
    void Uart(const std::string& name, const std::string& type) const {
        Device(name);
        fs::create_directories(folders_.sysClassTty + "/" + name);
        if (!type.empty()) {
            std::ofstream(folders_.sysClassTty + "/" + name + "/type") << type << "\n";
        }
    }
    static void Map(const std::string& name, const std::string& path) {
        ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue("Ports", name, path));
    }

    // The usual machine: one real UART, two reserved ones, three USB adapters (one with a by-id link) and a
    // modem.
    void TypicalMachine() const {
        Uart("ttyS0", "4");
        Uart("ttyS1", "0");
        Uart("ttyS2", "");
        Uart("ttyS3", "junk");
        Device("ttyUSB0");
        Device("ttyUSB10");
        Device("ttyUSB2");
        Device("ttyACM0");
        Device("tty1");
        ById("usb-FTDI_FT232R-if00-port0", "ttyUSB2");
    }

    using Listing = std::vector<std::pair<uint32_t, std::string>>;
    Listing List() const {
        Listing listing;
        for (const SerialPortEntry& entry : ListSerialPorts(folders_)) {
            listing.emplace_back(entry.number, entry.path);
        }
        return listing;
    }

    test::ScratchSettings settings_;
    test::TempDir root_{"ports"};
    SerialPortFolders folders_;
};

TEST_F(SerialPortListTest, UnmappedDevicesGetFreeNumbersAndTheRealUartItsOwn) {
    TypicalMachine();
    const Listing expected = {
        {1, Dev("ttyS0")},   {2, Dev("serial/by-id/usb-FTDI_FT232R-if00-port0")},
        {3, Dev("ttyUSB0")}, {4, Dev("ttyUSB10")},
        {5, Dev("ttyACM0")},
    };
    EXPECT_EQ(List(), expected);
    for (const SerialPortEntry& entry : ListSerialPorts(folders_)) {
        EXPECT_FALSE(entry.mapped) << entry.path;
    }
    // Listing never writes the settings.
    EXPECT_FALSE(fs::exists(SettingsStore::LocalMachine().FilePath()));
}

TEST_F(SerialPortListTest, MappedNumbersAreKeptAndEachDeviceListedOnce) {
    TypicalMachine();
    Map("COM1", Dev("ttyUSB0"));
    Map("COM2", Dev("ttyUSB2"));         // the by-id link reaches the same device: listed by this path
    Map("com4", "/nonexistent/ttyUSB9"); // unplugged, still offered
    Map("COM7", "");                     // maps nothing
    Map("COM07", Dev("ttyUSB10"));       // not a name the library looks up
    Map("Printer", Dev("ttyACM0"));
    ASSERT_TRUE(SettingsStore::LocalMachine().WriteValue("Ports", "COM9", uint32_t{3}));
    const std::string before = test::ReadWholeFile(SettingsStore::LocalMachine().FilePath());

    const std::vector<SerialPortEntry> entries = ListSerialPorts(folders_);
    const Listing expected = {
        {1, Dev("ttyUSB0")}, {2, Dev("ttyUSB2")}, {3, Dev("ttyUSB10")}, {4, "/nonexistent/ttyUSB9"},
        {5, Dev("ttyACM0")}, {6, Dev("ttyS0")}, // its own number 1 is mapped to another device
    };
    EXPECT_EQ(List(), expected);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(entries[0].mapped);
    EXPECT_TRUE(entries[3].mapped);
    EXPECT_FALSE(entries[2].mapped);
    EXPECT_EQ(test::ReadWholeFile(SettingsStore::LocalMachine().FilePath()), before);
}

TEST_F(SerialPortListTest, MissingFoldersListOnlyTheMappings) {
    folders_.dev = root_.File("none");
    folders_.sysClassTty = root_.File("none");
    EXPECT_TRUE(List().empty());
    Map("COM3", "/dev/ttyUSB0");
    EXPECT_EQ(List(), (Listing{{3, "/dev/ttyUSB0"}}));
}

TEST_F(SerialPortListTest, MappingAPathKeepsItsNumberOrTakesThePreferredOrLowestFree) {
    Device("ttyUSB0");
    Device("ttyUSB1");
    ById("usb-Prolific-port0", "ttyUSB0");
    Map("COM1", Dev("ttyS0"));
    Map("COM2", Dev("serial/by-id/usb-Prolific-port0"));

    EXPECT_EQ(MappedPortNumber(Dev("serial/by-id/usb-Prolific-port0")), 2u);
    EXPECT_EQ(MappedPortNumber(Dev("ttyUSB0")), 2u); // the same device through the link
    EXPECT_EQ(MappedPortNumber(Dev("ttyUSB1")), 0u);
    EXPECT_EQ(MappedPortNumber(""), 0u);

    EXPECT_EQ(MapPortPath(Dev("ttyUSB0"), 9), 2u); // already reachable: nothing new written
    EXPECT_FALSE(SettingsStore::LocalMachine().ReadText("Ports", "COM9"));
    EXPECT_EQ(MapPortPath(Dev("ttyUSB1"), 2), 3u); // preferred number taken: lowest free
    EXPECT_EQ(MapPortPath("/dev/pts/7", 8), 8u);
    EXPECT_EQ(MapPortPath("/dev/pts/8"), 4u);
    EXPECT_EQ(MapPortPath(""), 0u);
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText("Ports", "COM3"), Dev("ttyUSB1"));
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText("Ports", "COM8"), "/dev/pts/7");
    EXPECT_EQ(SettingsStore::LocalMachine().ReadText("Ports", "COM4"), "/dev/pts/8");
    EXPECT_EQ(MappedPortNumber("/dev/pts/7"), 8u);
}

TEST_F(SerialPortListTest, SettingsThatCannotBeWrittenMapNothing) {
    Map("COM1", "/dev/ttyS0");
    ASSERT_EQ(::chmod(SettingsStore::LocalMachine().FilePath().c_str(), 0444), 0);
    EXPECT_EQ(MapPortPath("/dev/ttyUSB0"), 0u);
    EXPECT_EQ(MapPortPath("/dev/ttyS0"), 1u);
    EXPECT_EQ(MappedPortNumber("/dev/ttyS0"), 1u);
    EXPECT_FALSE(SettingsStore::LocalMachine().ReadText("Ports", "COM2"));
}

} // namespace
} // namespace kx::platform
