// Loading a data file into a handle that is connected to the simulated thermometer over a real line, seen
// from inside the handle: while the file loads, the connection says "no port" and its temporary access word
// carries the loading bit; on every way out, whether the load worked or not, the access words, the selector
// and the connection kind are as they were before, so no right stays raised and the serial line is the
// handle's again.
#include "api/DeviceHandle.h"
#include "core/base/ConnectionParameters.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "kxapi32a.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThermometerSerialProfile.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kx::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPort = 47; // used by no other test of this program
constexpr uint32_t kDeviceType = 7;

// Reads the whole file as raw bytes. A file that can't be opened gives an empty vector rather than
// an error, so a caller that relies on the contents checks the size first.
Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are written out
// before the next call opens the path. An existing file is replaced whole.
void Put(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// What a load must leave as it found it.
struct Rights {
    // Copies of the values, not pointers into the connection, so a snapshot stays as it was taken
    // while a call changes the live record.
    std::array<uint32_t, 4> words;
    uint16_t selector;
    uint32_t kind;
    // Compares member by member, so a field added here joins each check at once. RightsOf must
    // then fill it and the stream operator should print it.
    bool operator==(const Rights&) const = default;
};

// Lets a failed EXPECT_EQ show both snapshots in readable form; it sits in the namespace of Rights
// so that the test framework finds it. Numbers come out in hex without a prefix, the marker 0x0101
// as 101, and the stream goes back to decimal afterwards.
std::ostream& operator<<(std::ostream& out, const Rights& rights) {
    out << std::hex << "words " << rights.words[0] << " " << rights.words[1] << " " << rights.words[2] << " "
        << rights.words[3] << ", selector " << rights.selector << ", kind " << rights.kind;
    return out << std::dec;
}

// Takes the snapshot through the handle's current connection pointer. Both the handle and its
// connection must exist.
Rights RightsOf(const DeviceHandle* handle) {
    const ConnectionRecord* connection = handle->connection;
    return {{connection->accessWords[0], connection->accessWords[1], connection->accessWords[2],
             connection->accessWords[3]},
            connection->accessSelector,
            connection->parameters.kind};
}

// Gives each test a handle connected over the line to a running simulator, and a data file saved
// from that same handle. The tests load, copy or damage this file.
class LoadFileRights : public testing::Test {
protected:
    // A failed ASSERT leaves only this function; the framework then skips the test body but still
    // runs TearDown, with whatever was set up so far.
    void SetUp() override {
        ASSERT_TRUE(StoreThermometerSerialProfile());

        tools::ThermometerScenario scenario;
        scenario.firmwareMinor = 20;
        // Three readings a quarter of an hour apart: 380 at 8:00, 387 at 8:15 and 394 at 8:30.
        const int64_t first = tools::ThermometerSeconds({2024, 6, 1, 8, 0, 0});
        for (int i = 0; i < 3; ++i) {
            scenario.readings.push_back({1, 1, 0, static_cast<int16_t>(380 + 7 * i), first + 900 * i, 0});
        }
        // The order matters from here on: the peer starts, its device path goes into the settings
        // under the port's name, and only then does the handle open that port number.
        peer_ = std::make_unique<tools::ThermometerPeer>(scenario);
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        handle_ = Kestralogix_CreateDevice();
        ASSERT_NE(handle_, nullptr);
        ASSERT_EQ(Kestralogix_InitSerialConnection(handle_, kPort, nullptr, 0), 1);
        // The identify order holds one entry, so type 7 is the only device type asked for.
        const uint32_t order[] = {kDeviceType};
        ASSERT_EQ(Kestralogix_SetIdentifyOrder(handle_, order, 1), 1);
        // Each group is fetched in two calls: the first, with no buffer, yields the size, the
        // second fills a buffer of that size. All three groups are read before the save below.
        for (const uint32_t group : {1u, 4u, 2u}) {
            uint32_t size = 0;
            uint32_t count = 0;
            ASSERT_EQ(Kestralogix_GetExtendedInfo(handle_, kDeviceType, group, 1, nullptr, 0, &size, &count, 0), 1)
                << group << " " << std::hex << Kestralogix_GetLastError(handle_);
            // Whole 64-bit elements keep the buffer aligned for wide fields. The extra element
            // covers the remainder of the division and keeps data() usable for size 0: 20 bytes
            // give 20 / 8 + 1 = 3 elements, or 24 bytes.
            std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
            ASSERT_EQ(
                Kestralogix_GetExtendedInfo(handle_, kDeviceType, group, 1, buffer.data(), size, &size, &count, 0), 1)
                << group << " " << std::hex << Kestralogix_GetLastError(handle_);
        }
        ASSERT_EQ(Kestralogix_SaveFile(handle_, good_.c_str(), nullptr, 1, 0), 1)
            << std::hex << Kestralogix_GetLastError(handle_);
        // The tests compare with a snapshot taken after this point, so a kind already changed
        // during setup would pass unnoticed without this check.
        ASSERT_EQ(handle_->connection->parameters.kind, kConnectionKindSerial);
    }

    // The handle closes first, while the simulator at the far end of its line is still there.
    void TearDown() override {
        Kestralogix_CloseDevice(handle_);
        peer_.reset();
    }

    // Rights of the handle's connection that a load must not leave raised: distinct words in all four
    // places, the alternate word selected.
    void RaiseMarkers() {
        // Written straight into the record, past the library. As the four values differ, a word
        // restored into the wrong place shows up as well as one not restored at all.
        ConnectionRecord* connection = handle_->connection;
        connection->accessWords[0] = 0x0101;
        connection->accessWords[1] = 0x0202;
        connection->accessWords[2] = 0x0303;
        connection->accessWords[3] = 0x0404;
        connection->accessSelector = kAccessSelectAlternate;
    }

    // Must stay declared before good_, whose initializer calls folder_.File(): members are
    // initialized in order of declaration.
    TempDir folder_{"load-file-rights"};
    std::string good_ = folder_.File("good.kxd");
    std::unique_ptr<tools::ThermometerPeer> peer_;
    // Not an owning pointer: TearDown closes it, and a test that makes another handle closes that
    // one itself.
    DeviceHandle* handle_ = nullptr;
};

TEST_F(LoadFileRights, FailedLoadsLeaveTheAccessWordsAndTheKindAsTheyWere) {
    const Bytes good = Contents(good_);
    // Also catches a file that could not be read, which Contents returns as empty.
    ASSERT_GT(good.size(), 64u);
    const std::string guarded = folder_.File("guarded.kxd");
    Put(guarded, good);
    // Only the copy gets a password; good_ stays open for the damaged variants made from it.
    ASSERT_EQ(Kestralogix_SetFilePassword(handle_, guarded.c_str(), 2, nullptr, "cheese"), 1)
        << std::hex << Kestralogix_GetLastError(handle_);
    Bytes flipped = good;
    // The first half stays intact, so the file still opens and the fault is met later, during the
    // load. XOR with a nonzero value changes each byte it touches; of 1000 bytes, 500 to 999
    // differ.
    for (size_t at = good.size() / 2; at < good.size(); ++at) {
        flipped[at] ^= 0x5A;
    }
    const std::string truncated = folder_.File("truncated.kxd");
    const std::string damaged = folder_.File("damaged.kxd");
    // Multiplied before dividing, so the integer division loses less: 1000 bytes leave 2000 / 3 =
    // 666.
    Put(truncated, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3)));
    Put(damaged, flipped);

    const struct {
        const char* name;
        std::string path;
        const char* password;
        // True where the load gets far enough to drop the old device object before it fails; it
        // turns on the two extra checks at the end of the loop.
        bool failsWhileLoading;
    } cases[] = {
        {"a wrong password", guarded, "butter", false},
        {"no password for a protected file", guarded, nullptr, false},
        {"a truncated file", truncated, nullptr, true},
        {"a damaged second half", damaged, nullptr, true},
        {"no file", folder_.File("missing.kxd"), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for each case, since all cases share one handle and one that left the rights
        // changed would otherwise spoil the next.
        RaiseMarkers();
        const Rights before = RightsOf(handle_);
        EXPECT_EQ(Kestralogix_LoadFile(handle_, c.path.c_str(), c.password, 0), 0);
        EXPECT_NE(Kestralogix_GetLastError(handle_), 0u);
        EXPECT_EQ(RightsOf(handle_), before);
        EXPECT_EQ(handle_->stateFlags & kHandleStateFromFile, 0);
        // For the other cases the device pointer is not checked: the last one, for instance, runs
        // after the damaged files have already left it null.
        if (c.failsWhileLoading) {
            // The file opened and the old device object went before the load failed: the raised rights were
            // in place and had to be taken back.
            EXPECT_EQ(handle_->device, nullptr);
            EXPECT_EQ(Kestralogix_GetLastError(handle_), kErrorFileCorrupt);
        }
    }
}

TEST_F(LoadFileRights, ALoadedFileLeavesTheSerialKindAndNoRaisedRights) {
    RaiseMarkers();
    const Rights before = RightsOf(handle_);
    ASSERT_EQ(Kestralogix_LoadFile(handle_, good_.c_str(), nullptr, 0), 1)
        << std::hex << Kestralogix_GetLastError(handle_);
    EXPECT_EQ(RightsOf(handle_), before);
    // The snapshot comparison only shows that the kind did not change; this pins what it is.
    EXPECT_EQ(handle_->connection->parameters.kind, kConnectionKindSerial);
    EXPECT_NE(handle_->stateFlags & kHandleStateFromFile, 0);
    EXPECT_NE(handle_->device, nullptr);

    // Loaded again over a handle that already holds a file: the same.
    ASSERT_EQ(Kestralogix_LoadFile(handle_, good_.c_str(), nullptr, 0), 1)
        << std::hex << Kestralogix_GetLastError(handle_);
    // Compared with the snapshot from before the first load. The markers are not raised again in
    // between, so both loads together must have kept them.
    EXPECT_EQ(RightsOf(handle_), before);
}

// Every file export, whether it works or fails, and wherever it fails, leaves the connection kind and the
// rights as it found them. A wrong password names the file, its path cut to 127 characters; no path, or an
// empty one, is refused with its reason.
TEST_F(LoadFileRights, EveryFileExportPutsTheKindAndTheRightsBack) {
    // The 150-character folder name makes the guarded path longer than 127 characters, so the cut
    // of the error context really takes place.
    const std::string deep = folder_.File(std::string(150, 'd'));
    ASSERT_TRUE(std::filesystem::create_directory(deep));
    const std::string guarded = deep + "/guarded.kxd";
    Put(guarded, Contents(good_));
    ASSERT_EQ(Kestralogix_SetFilePassword(handle_, guarded.c_str(), 2, nullptr, "cheese"), 1)
        << std::hex << Kestralogix_GetLastError(handle_);
    const std::string missing = folder_.File("missing.kxd");
    const std::string noFolder = folder_.File("no-such-folder/new.kxd");
    const std::string copy = folder_.File("copy.kxd");
    // A buffer of 147 bytes whose first byte states that same length, so the record is refused for
    // being short and not for a length that disagrees with its buffer.
    Bytes shortRecord(147, 0);
    shortRecord[0] = 147;
    // The calls in the table capture these by reference, so they are declared ahead of it and
    // outlive it.
    uint32_t count = 0;
    uint32_t size = 0;
    uint8_t attributes[16] = {};

    // The order of the cases counts. The first save creates copy.kxd, which the item cases and the
    // final delete work on, and the cases that open the guarded file with "cheese" come before the
    // change to "milk".
    const struct {
        const char* name;
        std::function<int32_t()> call;
        int32_t result;
        uint32_t error; // checked when the call fails
    } cases[] = {
        {"a save", [&] { return Kestralogix_SaveFile(handle_, copy.c_str(), nullptr, 1, 0); }, 1, 0},
        {"a save over that file", [&] { return Kestralogix_SaveFile(handle_, copy.c_str(), nullptr, 1, 0); }, 1, 0},
        {"a save into no folder", [&] { return Kestralogix_SaveFile(handle_, noFolder.c_str(), nullptr, 1, 0); }, 0, 0},
        {"no save record", [&] { return Kestralogix_SaveFileEx(handle_, copy.c_str(), nullptr, nullptr); }, 0,
         kErrorInvalidItem},
        {"a short save record",
         [&] { return Kestralogix_SaveFileEx(handle_, copy.c_str(), nullptr, shortRecord.data()); }, 0,
         kErrorInvalidItem},
        {"attributes", [&] { return Kestralogix_GetFileAttributes(handle_, guarded.c_str(), attributes); }, 1, 0},
        {"attributes of no file", [&] { return Kestralogix_GetFileAttributes(handle_, missing.c_str(), attributes); },
         0, 0},
        {"an item", [&] { return Kestralogix_AddFileItem(handle_, copy.c_str(), "Checked", "ok"); }, 1, 0},
        {"an item for no file", [&] { return Kestralogix_AddFileItem(handle_, missing.c_str(), "Checked", "ok"); }, 0,
         0},
        {"items", [&] { return Kestralogix_GetFileItems(handle_, copy.c_str(), nullptr, &count, &size); }, 1, 0},
        {"items of no file", [&] { return Kestralogix_GetFileItems(handle_, missing.c_str(), nullptr, &count, &size); },
         0, 0},
        {"a save to no path", [&] { return Kestralogix_SaveFile(handle_, nullptr, nullptr, 1, 0); }, 0,
         kErrorBadArgument},
        {"a save to an empty path", [&] { return Kestralogix_SaveFile(handle_, "", nullptr, 1, 0); }, 0,
         kErrorBadArgument},
        {"a load of no path", [&] { return Kestralogix_LoadFile(handle_, nullptr, nullptr, 0); }, 0, kErrorBadArgument},
        {"attributes of an empty path", [&] { return Kestralogix_GetFileAttributes(handle_, "", attributes); }, 0,
         kErrorBadArgument},
        {"items of no path", [&] { return Kestralogix_GetFileItems(handle_, nullptr, nullptr, &count, &size); }, 0,
         kErrorBadArgument},
        {"an item for no path", [&] { return Kestralogix_AddFileItem(handle_, nullptr, "Checked", "ok"); }, 0,
         kErrorBadArgument},
        {"a delete in no path", [&] { return Kestralogix_DeleteLogCycle(handle_, nullptr, nullptr, 0); }, 0,
         kErrorBadArgument},
        {"a password for no path", [&] { return Kestralogix_SetFilePassword(handle_, "", 2, nullptr, "x"); }, 0,
         kErrorBadArgument},
        {"a load with a wrong password", [&] { return Kestralogix_LoadFile(handle_, guarded.c_str(), "butter", 0); }, 0,
         kErrorWrongFilePassword},
        {"a delete with a wrong password",
         [&] { return Kestralogix_DeleteLogCycle(handle_, guarded.c_str(), "butter", 0); }, 0, kErrorWrongFilePassword},
        {"a password change with a wrong password",
         [&] { return Kestralogix_SetFilePassword(handle_, guarded.c_str(), 2, "butter", "milk"); }, 0,
         kErrorWrongFilePassword},
        {"a delete of a cycle the file lacks",
         [&] { return Kestralogix_DeleteLogCycle(handle_, guarded.c_str(), "cheese", 5); }, 0, 0},
        {"a password change",
         [&] { return Kestralogix_SetFilePassword(handle_, guarded.c_str(), 2, "cheese", "milk"); }, 1, 0},
        {"a delete", [&] { return Kestralogix_DeleteLogCycle(handle_, copy.c_str(), nullptr, 0); }, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RaiseMarkers();
        const Rights before = RightsOf(handle_);
        // Cleared so that an error left by an earlier case can't pass for this one's.
        handle_->connection->errorCode = kErrorNone;
        EXPECT_EQ(c.call(), c.result) << std::hex << Kestralogix_GetLastError(handle_);
        EXPECT_EQ(RightsOf(handle_), before);
        EXPECT_EQ(handle_->connection->parameters.kind, kConnectionKindSerial);
        if (c.result == 0) {
            EXPECT_NE(Kestralogix_GetLastError(handle_), 0u);
        }
        // A failing case with error 0 in the table, such as the save into no folder, only has to
        // report some nonzero code; the others must report exactly theirs.
        if (c.error != 0) {
            EXPECT_EQ(Kestralogix_GetLastError(handle_), c.error);
        }
        if (c.error == kErrorWrongFilePassword) {
            // Larger than the 127 characters expected, so a context that was not cut would show as
            // a mismatch instead of being shortened by this buffer.
            char context[256] = {};
            Kestralogix_GetLastErrorContext(handle_, context, sizeof context);
            EXPECT_EQ(std::string(context), guarded.substr(0, 127));
        }
    }
}

// A new template handle says "no port" and marks its connection as a template's; a template file loaded into
// a connected handle marks the handle and its connection the same way and leaves its kind and rights as
// they were.
TEST_F(LoadFileRights, ATemplateMarksTheHandleAndItsConnection) {
    DeviceHandle* made = Kestralogix_CreateTemplate(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->stateFlags & kHandleStateTemplate, 0);
    ASSERT_NE(made->connection, nullptr);
    EXPECT_EQ(made->connection->parameters.kind, kConnectionKindNoPort);
    // Both bits are masked in, so the check needs the template bit set and the clear bit unset.
    EXPECT_EQ(made->connection->parameters.options & (kConnectionOptionTemplate | kConnectionOptionTemplateClear),
              kConnectionOptionTemplate);
    const std::string path = folder_.File("blank.kxt");
    ASSERT_EQ(Kestralogix_SaveFile(made, path.c_str(), nullptr, 1, 0), 1) << std::hex << Kestralogix_GetLastError(made);
    EXPECT_EQ(made->connection->parameters.kind, kConnectionKindNoPort);
    // Closed here because TearDown knows only handle_; the saved file is all the rest of the test
    // needs.
    Kestralogix_CloseDevice(made);

    // Starts from the opposite marking plus an unrelated option. The load must swap the clear bit
    // for the template bit and leave pulse dialling alone, which the exact comparison below
    // checks.
    handle_->connection->parameters.options = kConnectionOptionTemplateClear | kConnectionOptionPulseDialling;
    RaiseMarkers();
    const Rights before = RightsOf(handle_);
    ASSERT_EQ(Kestralogix_LoadFile(handle_, path.c_str(), nullptr, 0), 1)
        << std::hex << Kestralogix_GetLastError(handle_);
    // The template was saved from a handle of kind "no port", yet the connected handle keeps its
    // own kind.
    EXPECT_EQ(RightsOf(handle_), before);
    EXPECT_NE(handle_->stateFlags & kHandleStateTemplate, 0);
    EXPECT_NE(handle_->stateFlags & kHandleStateFromFile, 0);
    EXPECT_EQ(handle_->connection->parameters.options, kConnectionOptionTemplate | kConnectionOptionPulseDialling);
    // Once marked as a template's, the connection refuses to be opened on a port, even the one it
    // was using. The reason is read from the GetLastError that takes no handle.
    EXPECT_EQ(Kestralogix_InitSerialConnection(handle_, kPort, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), kErrorTemplateConnection);
}
} // namespace
} // namespace kx::test
