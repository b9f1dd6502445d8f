// The device base class's operations driven end to end: the test family's device on a real pseudo-terminal
// with its simulated instrument at the far end, and real files for the stream form.
#include "api/DeviceHandle.h"
#include "core/base/DateTimeValue.h"
#include "core/base/DeviceRequest.h"
#include "core/base/FileStream.h"
#include "link/PasswordEntries.h"
#include "platform/ByteOrder.h"
#include "platform/LastError.h"
#include "platform/WallClock.h"
#include "tests/library/link/TestFamily.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kx::test {
namespace {

// Drives a device object through its block, information, password, custom-data and stream
// operations, checking both ends: what the device returns and keeps, and which requests the
// simulated instrument receives. The base fixture stores the profile, starts an instrument, maps
// its line to one port and then connects a device; the derived fixtures add instrument contents,
// passwords and file helpers. Blocks that arrive land in the device's read side, and written ones
// in its write side, so many checks compare those with the instrument's areas. The connection
// record outlives the devices, so error codes, callbacks and password entries carry over between
// table cases unless a test clears them.
constexpr uint32_t kPort = 33; // used by no other test of this program

// The test profile with a shorter wait for replies that must arrive: silent and short replies cost less.
CommProfile QuickProfile() {
    // Starts from the shared test profile and changes one wait slot, so the retry counts the
    // tables below rely on stay those of TestProfile.
    CommProfile profile = TestProfile();
    profile.tx2RxDelay[kWaitMustArrive] = 600;
    return profile;
}

// The frame of a read request as the instrument must receive it, built here from the protocol.
Bytes ReadFrame(uint8_t area, uint16_t address, uint8_t count) {
    // The address goes out low byte first: 0x0110 becomes 0x10, 0x01. With the operation byte and
    // the count the payload is 5 bytes long, the size by which ReadAddresses and FaultsByAddress
    // recognise a read request.
    return Frame({kOpRead, area, static_cast<uint8_t>(address & 0xFF), static_cast<uint8_t>(address >> 8), count});
}

// Returns a copy, so a later exchange that reuses the buffer does not change what a test has
// already captured.
Bytes BytesOf(const ByteBuffer& buffer) {
    return Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

// Fixes the result at size bytes: shorter text is padded with zeros and longer text is cut.
// "TF-0001" with size 16 gives 7 characters and 9 zeros; text that fills the whole size leaves no
// terminating zero.
Bytes Text(const std::string& text, size_t size) {
    Bytes bytes(size, 0);
    std::copy_n(text.begin(), std::min(text.size(), size), bytes.begin());
    return bytes;
}

// The addresses of the read requests the instrument received, in order.
std::vector<uint16_t> ReadAddresses(const TestInstrument& instrument) {
    // Repeated attempts stay in the list, so a test can see retries: a block asked for three times
    // appears three times.
    std::vector<uint16_t> addresses;
    for (const Bytes& payload : instrument.Payloads()) {
        // Writes and identity requests are left out here, so the result can be shorter than the
        // payload list it is taken from.
        if (payload.size() == 5 && payload[0] == kOpRead) {
            // The address follows the operation and area bytes, hence offset 2, in the byte order
            // ReadFrame writes.
            addresses.push_back(platform::LoadLE16(payload.data() + 2));
        }
    }
    return addresses;
}

// Faults by read address, attempt by attempt: attempts beyond the list are answered well.
TestInstrument::FaultPlan FaultsByAddress(std::map<uint16_t, std::vector<tools::Fault>> faults) {
    // The counts live behind a shared pointer because the lambda is not mutable and could not
    // change a map it held by value. Copies of the plan also share one set of counts, so an
    // attempt is not counted afresh in a copy.
    auto attempts = std::make_shared<std::map<uint16_t, size_t>>();
    return [faults = std::move(faults), attempts](size_t, const Bytes& payload) {
        // Anything but a read request is answered well and does not use up an attempt.
        if (payload.size() != 5 || payload[0] != kOpRead) {
            return tools::Fault{};
        }
        const uint16_t address = platform::LoadLE16(payload.data() + 2);
        const auto found = faults.find(address);
        // The counter yields the attempt number before it is raised, starting at 0. With three
        // faults listed for an address, attempts 0, 1 and 2 are spoilt and attempt 3, the fourth
        // request, gets a good reply.
        const size_t attempt = (*attempts)[address]++;
        // Also covers addresses without an entry in the plan; their attempts are counted but have
        // no effect.
        if (found == faults.end() || attempt >= found->second.size()) {
            return tools::Fault{};
        }
        return found->second[attempt];
    };
}

// A count far above what the link will try, such as the 100 used below, makes a fault permanent
// for the length of a test.
std::vector<tools::Fault> Times(size_t n, const tools::Fault& fault) {
    return std::vector<tools::Fault>(n, fault);
}

// Reads of count bytes of the settings area at each address.
void AddReads(BlockListSet& lists, std::initializer_list<uint16_t> addresses, uint8_t count = 8) {
    // With the default count of 8, the addresses 0, 8, 16 name neighbouring blocks that neither
    // overlap nor leave a gap, so one block being cached does not answer for the next.
    for (uint16_t address : addresses) {
        TestBlocks::AddRead(lists, kAreaSettings, address, count);
    }
}

// Base fixture: one connection record, one instrument on a line and one connected device. Tests
// that need other device flags call MakeDevice for a further device on the same record and port;
// that works because a device gives the port back after its operations.
class DeviceOperations : public testing::Test {
protected:
    // Runs again from Restart on the same record, so it must put back whatever a test case could
    // have changed there and still matters: the connection kind and the error code. The callback
    // is not reset here; tests that install one clear it themselves.
    void SetUp() override {
        record_->parameters.kind = kConnectionKindSerial;
        record_->errorCode = 0;
        // Stored before MakeDevice connects, so the shorter wait is in place for the first
        // exchange.
        StoreTestProfile(QuickProfile());
        line_ = StartInstrument();
        // The port number has to lead to this instrument's pseudo-terminal before Connect is
        // called. After a Restart the terminal is a new one, so the mapping is made again.
        MapPort(kPort, line_.peer->DevicePath());
        Bytes settings(kAreaSize);
        for (size_t i = 0; i < settings.size(); ++i) {
            // Gives neighbouring bytes different values, so a block read from the wrong address
            // shows up: address 0x10 holds 0xB0 and 0x20 holds 0x80. The pattern repeats after 256
            // bytes.
            settings[i] = static_cast<uint8_t>(0xA0 ^ i);
        }
        Instrument().SetArea(kAreaSettings, 0, settings);
        device_ = MakeDevice(record_.get());
    }

    // Follows the order the device needs: connect, then the information object, then the model
    // whose hooks the tests observe. The default flags 0x3 give a device that reports its
    // progress; the table for ReadBlocks shows that 0x0 reports no steps. The expectations do not
    // abort, because a function that returns a value cannot use the ASSERT forms.
    std::unique_ptr<TestFamilyDevice> MakeDevice(ConnectionRecord* record, uint32_t flags = 0x3) {
        auto device = std::make_unique<TestFamilyDevice>(record, flags);
        EXPECT_TRUE(device->Connect(kPort));
        EXPECT_EQ(device->CreateInfoObject(), 1);
        EXPECT_EQ(device->CreateModel(), 1);
        return device;
    }

    // A fresh instrument and device for the next case of a table.
    void Restart() {
        // The old device goes first, while the line it was connected to still exists; SetUp then
        // replaces that line. SetUp is virtual, so in a derived fixture this also restores the
        // instrument's texts and settings and the passwords. References taken from Instrument() or
        // Model() before this call are stale afterwards.
        device_.reset();
        SetUp();
    }

    TestInstrument& Instrument() { return *line_.instrument; }
    // Valid while device_ exists and has its model; one test resets device_ and must not use this
    // afterwards.
    TestFamilyModel& Model() { return *device_->FamilyModel(); }
    uint32_t Code() const { return record_->errorCode; }
    // Counts the frames of whatever kind that reached the far end, whereas ReadAddresses picks out
    // the reads. The count starts at 0 again after Restart, since the line is new.
    size_t RequestsSent() const { return line_.peer->Requests().size(); }

    // Whether another link can have the port: no device holds it open.
    static bool PortIsFree() { return test::PortIsFree(kPort); }

    // The settings area's bytes as the device's read side holds them.
    static std::optional<Bytes> ReadSideBytes(DeviceBase& device, uint16_t address, uint8_t count) {
        // Looks the block up directly in the read side without running an exchange, so asking does
        // not itself fetch anything from the instrument.
        ByteBuffer probe;
        probe.areaKind = kAreaSettings;
        probe.address = address;
        probe.regionLength = count;
        if (!device.ReadSide().ReadBlock(probe)) {
            // An empty result means the bytes are not held, which a test can tell apart from a
            // block of zeros.
            return std::nullopt;
        }
        return BytesOf(probe);
    }

    // Members are destroyed in reverse order: the device first, then the line it talks over, then
    // the connection record it holds a pointer to. Reordering these declarations would leave the
    // device with a dangling pointer while it is torn down.
    ScopedConnection record_;
    InstrumentOnALine line_;
    std::unique_ptr<TestFamilyDevice> device_;
};

// ---- Single blocks ----

TEST_F(DeviceOperations, ReadBlockRunsTheModelsHooksInOrderAndKeepsTheReply) {
    BlockListSet lists;
    TestBlocks::AddRead(lists, kAreaSettings, 0x10, 6);
    // The exchange works on copies of the three buffers, so the originals in the list stay as they
    // were built and can serve as the reference for the request below.
    ByteBuffer reply = lists.Replies()[0];
    ByteBuffer request = lists.Requests()[0];
    ByteBuffer expected = lists.Expected()[0];
    DeviceRequest exchange;
    exchange.Init(&reply, &request, &expected);

    ASSERT_EQ(device_->ReadBlock(exchange, 0), 1) << std::hex << Code();
    // "store 1" marks a reply that came from the line. A block served from the read side gives
    // "store 0" and skips the "expected" hook, as the next test shows.
    EXPECT_EQ(Model().calls, (std::vector<std::string>{"request", "reply", "expected", "store 1"}));
    ASSERT_EQ(line_.peer->Requests().size(), 1u);
    EXPECT_EQ(line_.peer->Requests()[0], ReadFrame(kAreaSettings, 0x10, 6)) << "lead byte, length, payload, sum";
    const Bytes area = Instrument().Area(kAreaSettings, 0x10, 6);
    // A reply from the line keeps its operation byte in front of the data, so 6 bytes read give a
    // reply of 7.
    Bytes expectedReply = {kOpRead};
    expectedReply.insert(expectedReply.end(), area.begin(), area.end());
    EXPECT_EQ(BytesOf(reply), expectedReply) << "the reply without its frame";
    EXPECT_EQ(BytesOf(request), BytesOf(lists.Requests()[0])) << "the request as it was before framing";
    EXPECT_EQ(ReadSideBytes(*device_, 0x10, 6), area);
    // A year other than 0 shows that the read stamped its time on the device.
    EXPECT_NE(device_->LastReadTime().year, 0);
}

// The first list fills the read side; the cases then ask for the same block in three ways. Their
// order does no harm, because the instrument's bytes do not change and the block stays held
// throughout.
TEST_F(DeviceOperations, ACachedBlockIsNotSentAgainUnlessForcedOrNeverCached) {
    {
        BlockListSet first;
        TestBlocks::AddRead(first, kAreaSettings, 0x20, 8);
        ASSERT_EQ(device_->ReadBlocks(first, 0), 1) << std::hex << Code();
    }
    const Bytes area = Instrument().Area(kAreaSettings, 0x20, 8);
    struct Case {
        const char* name;
        uint32_t force;
        uint16_t flags;
        bool sent;
        std::vector<std::string> hooks;
    };
    const Case cases[] = {
        {"a block read before comes from the read side", 0, 0, false, {"request", "reply", "store 0"}},
        {"a forced read goes to the line", 1, 0, true, {"request", "reply", "expected", "store 1"}},
        {"a block that is never cached goes to the line", 0, 0x0002, true, {"request", "reply", "expected", "store 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockListSet lists;
        TestBlocks::AddRead(lists, kAreaSettings, 0x20, 8, 0, c.flags);
        DeviceRequest exchange;
        exchange.Init(&lists.Replies()[0], &lists.Requests()[0], &lists.Expected()[0]);
        // Drops the hooks recorded by the first list and by the case before, so the comparison
        // sees one exchange.
        Model().calls.clear();
        const size_t before = RequestsSent();
        ASSERT_EQ(device_->ReadBlock(exchange, c.force), 1) << std::hex << Code();
        EXPECT_EQ(RequestsSent() - before, c.sent ? 1u : 0u);
        EXPECT_EQ(Model().calls, c.hooks);
        // Compares the last 8 bytes because the two sources differ in length: a reply from the
        // line has the operation byte ahead of the data, 9 bytes in all, while one from the read
        // side is the 8 data bytes alone.
        const Bytes got = BytesOf(lists.Replies()[0]);
        ASSERT_GE(got.size(), area.size());
        EXPECT_EQ(Bytes(got.end() - static_cast<ptrdiff_t>(area.size()), got.end()), area);
    }
}

// A logger keeps logging between two reads, so what the read side holds of it is stale: a family that says so
// has every block of a serial line fetched afresh in each operation (here: each block list, the line closing
// behind it), while a device loaded from a data file still answers from its image.
TEST_F(DeviceOperations, ADeviceThatAnswersOnlyFromTheLineIsNeverServedStaleBlocksOnASerialLine) {
    auto device = MakeDevice(record_.get(), 0x3 | kDeviceLineAnswersOnly);
    {
        BlockListSet first;
        TestBlocks::AddRead(first, kAreaSettings, 0x20, 8);
        ASSERT_EQ(device->ReadBlocks(first, 0), 1) << std::hex << Code();
    }
    // Changes the instrument after the block was read, so old and new contents can be told apart:
    // the read side holds 0x80 to 0x87 from SetUp while the instrument now has 1 to 8.
    const Bytes logged = {1, 2, 3, 4, 5, 6, 7, 8};
    Instrument().SetArea(kAreaSettings, 0x20, logged);
    BlockListSet lists;
    TestBlocks::AddRead(lists, kAreaSettings, 0x20, 8);
    DeviceRequest exchange;
    exchange.Init(&lists.Replies()[0], &lists.Requests()[0], &lists.Expected()[0]);
    device->FamilyModel()->calls.clear();
    const size_t before = RequestsSent();
    ASSERT_EQ(device->ReadBlock(exchange, 0), 1) << std::hex << Code();
    // Force is 0 here, so the one request sent comes from the device flag and not from the caller.
    EXPECT_EQ(RequestsSent() - before, 1u);
    EXPECT_EQ(device->FamilyModel()->calls, (std::vector<std::string>{"request", "reply", "expected", "store 1"}));
    const Bytes got = BytesOf(lists.Replies()[0]);
    ASSERT_GE(got.size(), logged.size());
    EXPECT_EQ(Bytes(got.end() - static_cast<ptrdiff_t>(logged.size()), got.end()), logged)
        << "what the logger holds now";
    // The fresh reply also replaces what the read side held, so later users of the image see the
    // new bytes.
    EXPECT_EQ(ReadSideBytes(*device, 0x20, 8), logged);
    device.reset();

    ScopedConnection fileRecord;
    fileRecord->parameters.kind = kConnectionKindNoPort;
    // Same device flag but a connection without a port: with no line to ask, the image is the only
    // source.
    TestFamilyDevice fromFile(fileRecord.get(), 0x3 | kDeviceLineAnswersOnly);
    ASSERT_EQ(fromFile.CreateInfoObject(), 1);
    ASSERT_EQ(fromFile.CreateModel(), 1);
    ByteBuffer held;
    held.areaKind = kAreaSettings;
    held.address = 0x20;
    held.regionLength = 4;
    held.Append("\x0A\x0B\x0C\x0D", 4);
    // Puts a block into the read side by hand, in place of loading a file.
    ASSERT_TRUE(fromFile.ReadSide().StoreBlock(held));
    BlockListSet fileLists;
    TestBlocks::AddRead(fileLists, kAreaSettings, 0x20, 4);
    exchange.Init(&fileLists.Replies()[0], &fileLists.Requests()[0], &fileLists.Expected()[0]);
    // Taken from the instrument's line, to show that the file device caused no traffic there.
    const size_t sentBefore = RequestsSent();
    ASSERT_EQ(fromFile.ReadBlock(exchange, 0), 1) << std::hex << fileRecord->errorCode;
    EXPECT_EQ(RequestsSent(), sentBefore);
    EXPECT_EQ(fromFile.FamilyModel()->calls, (std::vector<std::string>{"request", "reply", "store 0"}));
    EXPECT_EQ(BytesOf(fileLists.Replies()[0]), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

// Within one operation (the line held open from its first exchange to its last) a device that answers only from
// the line asks it for a block once: a block the operation has read, or one that lies inside what it read, comes
// from the read side. The instrument is asked again after a request the image keeps nothing of (a command,
// flag 0x0001) or a write sent to it, either of which may change what it holds; for a forced read; for a block
// that is never cached (flag 0x0002); and in the next operation, once the line has closed.
TEST_F(DeviceOperations, ADeviceThatAnswersOnlyFromTheLineReadsABlockOnceInAnOperation) {
    using Step = std::function<void(TestFamilyDevice&)>;
    // Builds a step that runs one block list. The addresses are copied into a vector, since the
    // array behind an initializer list is gone by the time the step runs.
    const auto read = [](std::initializer_list<uint16_t> addresses, uint32_t force = 0, uint16_t flags = 0) {
        return Step([addresses = std::vector<uint16_t>(addresses), force, flags](TestFamilyDevice& device) {
            BlockListSet lists;
            for (const uint16_t address : addresses) {
                // The block at 0x20 is 16 bytes long and reaches to 0x2F, so the 8 bytes at 0x28
                // lie inside it. That lets a read of 0x28 be answered from the earlier read of
                // 0x20 when nothing has come between.
                TestBlocks::AddRead(lists, kAreaSettings, address, address == 0x20 ? 16 : 8, 0, flags);
            }
            EXPECT_EQ(device.ReadBlocks(lists, force), 1);
        });
    };
    const Step write = [](TestFamilyDevice& device) {
        BlockListSet lists;
        // Written at 0x80, well away from 0x20 to 0x2F: a write anywhere in the area makes the
        // device ask again, not just one that touches the block.
        TestBlocks::AddWrite(lists, kAreaSettings, 0x80, {1, 2, 3});
        EXPECT_EQ(device.WriteBlocks(lists, 1), 1);
    };
    // The flag keeps this reply out of the image, so the device treats the request as a command
    // that may have changed the instrument.
    const Step command = read({0x40}, 0, kBlockNotInImage);
    struct Case {
        const char* name;
        bool held; // the line held open over the steps: one operation
        std::vector<Step> steps;
        std::vector<uint16_t> sent; // the reads the instrument receives
    };
    // For the two-step rows the second request for 0x28 decides the case: it is missing from the
    // sent list when the read side answered, and present when the line was asked. In the command
    // row 0x40 shows up too, because the command is itself a read request.
    const Case cases[] = {
        {"a block read twice", true, {read({0x20, 0x20})}, {0x20}},
        {"a block inside one read before, in the next list", true, {read({0x20}), read({0x28})}, {0x20}},
        {"a command between", true, {read({0x20}), command, read({0x28})}, {0x20, 0x40, 0x28}},
        {"a write between", true, {read({0x20}), write, read({0x28})}, {0x20, 0x28}},
        {"a forced read", true, {read({0x20}), read({0x28}, 1)}, {0x20, 0x28}},
        {"a block never cached", true, {read({0x20}), read({0x28}, 0, 0x0002)}, {0x20, 0x28}},
        {"the line closed between", false, {read({0x20}), read({0x28})}, {0x20, 0x28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // A device with the line-only flag is needed, so the one Restart made stays idle in this
        // test.
        auto device = MakeDevice(record_.get(), 0x3 | kDeviceLineAnswersOnly);
        const size_t before = ReadAddresses(Instrument()).size();
        if (c.held) {
            // One extra hold on the line. The block lists take and give back their own holds
            // inside it, so the line does not close between the steps and they count as one
            // operation.
            ASSERT_TRUE(device->Holder()->Open());
        }
        for (const Step& step : c.steps) {
            step(*device);
        }
        if (c.held) {
            // Gives back the hold taken above; the lists have already returned theirs.
            device->Holder()->Release();
        }
        std::vector<uint16_t> sent = ReadAddresses(Instrument());
        // Removes the reads made before the steps. The smaller of the two sizes keeps the erase
        // inside the vector whatever was recorded.
        sent.erase(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(std::min(before, sent.size())));
        EXPECT_EQ(sent, c.sent);
        // Whichever way the block came, the read side must end up equal to the instrument.
        EXPECT_EQ(ReadSideBytes(*device, 0x28, 8), Instrument().Area(kAreaSettings, 0x28, 8));
    }
}

// The model's hooks run in the engine's order for every block, and a request the model empties (area kind 0)
// is not sent: the list goes on with the next block.
TEST_F(DeviceOperations, ARequestTheModelEmptiesIsSkippedAndTheListGoesOn) {
    // Empties the middle block from inside the "request" hook, which runs before anything is sent.
    Model().prepareRequest = [](ByteBuffer& request) {
        if (request.areaKind == kAreaSettings && request.address == 8) {
            request.areaKind = 0;
        }
    };
    BlockListSet lists;
    AddReads(lists, {0, 8, 16});
    const size_t before = Instrument().Payloads().size();
    ASSERT_EQ(device_->ReadBlocks(lists, 0), 1) << std::hex << Code();
    std::vector<uint16_t> sent = ReadAddresses(Instrument());
    sent.erase(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(before));
    EXPECT_EQ(sent, (std::vector<uint16_t>{0, 16}));
    // The emptied block leaves a lone "request" between the two full sequences: it has no reply to
    // check or store.
    EXPECT_EQ(Model().calls, (std::vector<std::string>{"request", "reply", "expected", "store 1", "request", "request",
                                                       "reply", "expected", "store 1"}));
    EXPECT_EQ(lists.Replies()[1].areaKind, 0u) << "the skipped entry's reply says there is nothing in it";
    EXPECT_EQ(lists.Replies()[2].areaKind, kAreaSettings);
    // A skipped block must not appear in the read side as if it had been read.
    EXPECT_EQ(ReadSideBytes(*device_, 8, 8), std::nullopt);
}

// A request the model cannot prepare is not sent, read or write: the list stops there with the model's reason,
// and what came before it stays done.
TEST_F(DeviceOperations, ARequestTheModelCannotPrepareIsNotSent) {
    // One predicate serves both lists: address 8 is the second of the reads, 0x48 the second of
    // the writes.
    Model().refuseRequest = [](const ByteBuffer& request) { return request.address == 8 || request.address == 0x48; };
    BlockListSet reads;
    AddReads(reads, {0, 8, 16});
    const size_t before = Instrument().Payloads().size();
    EXPECT_EQ(device_->ReadBlocks(reads, 0), 0);
    EXPECT_EQ(Code(), kErrorInvalidItem);
    std::vector<uint16_t> sent = ReadAddresses(Instrument());
    sent.erase(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(before));
    // The block at 16 is missing as well, since the list ends at the refusal instead of going on
    // as it does for an emptied request.
    EXPECT_EQ(sent, (std::vector<uint16_t>{0}));

    // The bytes the refused write must leave alone: 0xE8 and 0xE9 from the pattern of SetUp,
    // different from the 3 and 4 it would have written.
    const Bytes held = Instrument().Area(kAreaSettings, 0x48, 2);
    BlockListSet writes;
    TestBlocks::AddWrite(writes, kAreaSettings, 0x40, {1, 2});
    TestBlocks::AddWrite(writes, kAreaSettings, 0x48, {3, 4});
    EXPECT_EQ(device_->WriteBlocks(writes, 1), 0);
    EXPECT_EQ(Code(), kErrorInvalidItem);
    // Only the write before the refused one reached the instrument.
    EXPECT_EQ(Instrument().Count(kOpWrite), 1u);
    EXPECT_EQ(Instrument().Area(kAreaSettings, 0x40, 2), (Bytes{1, 2}));
    EXPECT_EQ(Instrument().Area(kAreaSettings, 0x48, 2), held);
}

// Logger clocks and reply time stamps are kept in UTC: a family that says so is given its exchange times in
// UTC, reads and writes alike; the others keep the computer's local time.
TEST_F(DeviceOperations, AFamilyThatAsksForItIsGivenItsExchangeTimesInUtc) {
    platform::FakeWallClock wall(1719833400); // Monday 1 July 2024, 11:30 UTC
    // The zone is given in minutes to add to local time to reach UTC, so -60 is one hour ahead,
    // and the 60 of summer time makes two hours: 11:30 becomes 13:30.
    wall.SetZone(-60, 60);                    // 13:30 in the computer's summer time
    // Replaces the clock before the devices are used, so their exchange times come from the fixed
    // moment and can be compared exactly.
    platform::ScopedWallClock installed(wall);
    // Leaves out the weekday and the milliseconds, which the expected tuple does not state.
    const auto fields = [](const SystemTime& t) {
        return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second);
    };
    const struct {
        const char* name;
        uint32_t deviceFlags;
        uint16_t hour;
    } cases[] = {
        {"local time", 0x3, 13},
        {"UTC", 0x3 | kDeviceUtcExchangeTimes, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = MakeDevice(record_.get(), c.deviceFlags);
        BlockListSet reads;
        AddReads(reads, {0});
        ASSERT_EQ(device->ReadBlocks(reads, 0), 1) << std::hex << Code();
        BlockListSet writes;
        TestBlocks::AddWrite(writes, kAreaSettings, 0x40, {1, 2});
        ASSERT_EQ(device->WriteBlocks(writes, 1), 1) << std::hex << Code();
        const auto expected =
            std::make_tuple(uint16_t{2024}, uint16_t{7}, uint16_t{1}, c.hour, uint16_t{30}, uint16_t{0});
        // One time for each exchange: the read came first and the write second.
        ASSERT_EQ(device->FamilyModel()->times.size(), 2u);
        EXPECT_EQ(fields(device->FamilyModel()->times[0]), expected) << "the read";
        EXPECT_EQ(fields(device->FamilyModel()->times[1]), expected) << "the write";
        EXPECT_EQ(fields(device->LastReadTime()), expected);
    }
}

// The device sits on a connection without a port, so a block succeeds if its read side holds it or
// if its flags let it pass without a link. The fixture's own serial device stays unused, which is
// why the last check can ask for no requests at all.
TEST_F(DeviceOperations, WithoutASerialLineOnlyCachedOrLinklessBlocksSucceed) {
    ScopedConnection fileRecord;
    fileRecord->parameters.kind = kConnectionKindNoPort;
    TestFamilyDevice device(fileRecord.get());
    ASSERT_EQ(device.CreateInfoObject(), 1);
    ASSERT_EQ(device.CreateModel(), 1);
    {
        // What the device holds already, as a file would have given it.
        ByteBuffer held;
        held.areaKind = kAreaSettings;
        held.address = 0;
        held.regionLength = 4;
        held.Append("\x01\x02\x03\x04", 4);
        ASSERT_TRUE(device.ReadSide().StoreBlock(held));
    }
    struct Case {
        const char* name;
        uint16_t address;
        uint16_t flags;
        uint32_t force;
        int32_t result;
        uint32_t code;
    };
    // The two flags accept a block that has no data anywhere: the same address without them fails
    // with a missing object.
    const Case cases[] = {
        {"a cached block", 0, 0, 0, 1, 0},
        {"a cached block, forced: forcing means nothing without a line", 0, 0, 1, 1, 0},
        {"a block nobody has", 0x40, 0, 0, 0, kErrorObjectMissing},
        {"a block accepted without a link (0x0020)", 0x40, 0x0020, 0, 1, 0},
        {"a block accepted without a link (0x0400)", 0x40, 0x0400, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockListSet lists;
        TestBlocks::AddRead(lists, kAreaSettings, c.address, 4, 0, c.flags);
        DeviceRequest exchange;
        exchange.Init(&lists.Replies()[0], &lists.Requests()[0], &lists.Expected()[0]);
        // The code is cleared for each row, or the failure of the missing block would still be
        // there when the next rows expect 0.
        fileRecord->errorCode = 0;
        EXPECT_EQ(device.ReadBlock(exchange, c.force), c.result);
        EXPECT_EQ(fileRecord->errorCode, c.code);
    }
    EXPECT_EQ(RequestsSent(), 0u);
}

// A request with flag 0x0040 carries its own rate. The model is asked before sending: a refusal
// ends the exchange with an error and no traffic, while an accepted rate lets the request go out.
TEST_F(DeviceOperations, ABlockAskingForItsOwnRateNeedsTheModelsApproval) {
    struct Case {
        const char* name;
        uint32_t asked;
        int32_t result;
        uint32_t code;
        size_t sent;
    };
    const Case cases[] = {
        {"a rate the port cannot run", 0xFFFFFFFF, 0, kErrorSpeedUnavailable, 0},
        {"the profile's own rate", 9600, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockListSet lists;
        TestBlocks::AddRead(lists, kAreaSettings, 0, 4, 0, 0x0040);
        // The rate goes into the request by hand, because AddRead takes none.
        lists.Requests()[0].exchangeParameter = c.asked;
        DeviceRequest exchange;
        exchange.Init(&lists.Replies()[0], &lists.Requests()[0], &lists.Expected()[0]);
        Model().calls.clear();
        record_->errorCode = 0;
        const size_t before = RequestsSent();
        // Forced, so that a block held from an earlier exchange could not stand in for the one
        // being tested.
        EXPECT_EQ(device_->ReadBlock(exchange, 1), c.result);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(RequestsSent() - before, c.sent);
        ASSERT_FALSE(Model().calls.empty());
        // The hook records "speed", the rate asked for and a second number, the highest rate the
        // link knows. Searching backwards from position 0 is a test for the beginning of the text,
        // so the second number can have any value here.
        EXPECT_EQ(Model().calls[1].rfind("speed " + std::to_string(c.asked) + " ", 0), 0u) << Model().calls[1];
        // Rules out a second number of 0, which would mean that the model was asked without
        // knowing the limit of the port.
        EXPECT_NE(Model().calls[1], "speed " + std::to_string(c.asked) + " 0") << "the link knew its highest rate";
    }
}

// Feeds replies straight to the check without an exchange. A refusal must also leave the checksum
// error in the record, and a good sum must leave the code at 0.
TEST_F(DeviceOperations, VerifyChecksumComparesTheTrailingSum) {
    struct Case {
        const char* name;
        Bytes reply;
        int32_t result;
    };
    const Case cases[] = {
        {"a good sum", Frame({0x52, 0x01}), 1},
        {"a spoilt sum",
         [] {
             Bytes frame = Frame({0x52, 0x01});
             // Flips four bits of the last byte, so the stored sum is certain to differ from the
             // right one while the data stays intact.
             frame.back() ^= 0x55;
             return frame;
         }(),
         0},
        {"nothing but a sum", {0x00}, 0},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer reply;
        // The frame goes in whole, lead byte and sum included, since the check works on a reply
        // whose frame has not been taken off.
        reply.Append(c.reply.data(), static_cast<uint32_t>(c.reply.size()));
        record_->errorCode = 0;
        EXPECT_EQ(device_->VerifyChecksum(reply), c.result);
        EXPECT_EQ(Code(), c.result != 0 ? 0u : kErrorChecksum);
    }
}

// ---- Block lists ----

TEST_F(DeviceOperations, ReadBlocksReportsItsStepsAndGivesThePortBack) {
    struct Case {
        const char* name;
        uint32_t deviceFlags;
        std::function<void(BlockListSet&)> build;
        // The step values must add up to the announced total, or a caller's progress display would
        // not end at its full width: in the second row 40 + 4 makes the 44 announced.
        std::vector<std::pair<uint32_t, uintptr_t>> progress; // codes 5 and 3, in the bytes the blocks read
        std::vector<uint16_t> sent;
    };
    // An entry with nothing to exchange weighs 1: 8 + 8 + 1 + 8 gives the 25 announced, and its 1
    // is added to the block after it, which reports 9. An exchange that covers the next entry
    // reports both at once, 8 + 8 = 16, and the covered address 8 is not sent.
    const Case cases[] = {
        {"every block reported",
         0x3,
         [](BlockListSet& l) {
             AddReads(l, {0, 8, 16});
         },
         {{5, 24}, {3, 8}, {3, 8}, {3, 8}},
         {0, 8, 16}},
        {"steps weigh by the bytes each block reads",
         0x3,
         [](BlockListSet& l) {
             AddReads(l, {0}, 40);
             AddReads(l, {40}, 4);
         },
         {{5, 44}, {3, 40}, {3, 4}},
         {0, 40}},
        {"an entry with nothing to exchange is counted into the next report",
         0x3,
         [](BlockListSet& l) {
             AddReads(l, {0, 8});
             TestBlocks::AddNothing(l);
             AddReads(l, {24});
         },
         {{5, 25}, {3, 8}, {3, 8}, {3, 9}},
         {0, 8, 24}},
        {"an exchange that covers the next entry",
         0x3,
         [](BlockListSet& l) {
             // The option bits from position 10 upwards hold how many following entries this
             // exchange covers, here one.
             TestBlocks::AddRead(l, kAreaSettings, 0, 8, 1 << 10);
             AddReads(l, {8, 16});
         },
         {{5, 24}, {3, 16}, {3, 8}},
         {0, 16}},
        {"a device that asks for no reports",
         0x0,
         [](BlockListSet& l) {
             AddReads(l, {0, 8});
         },
         {},
         {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each row starts with an empty read side. The rows reuse the same
        // addresses without forcing, so blocks held from an earlier row would keep requests off
        // the line.
        auto device = MakeDevice(record_.get(), c.deviceFlags);
        ProgressLog log;
        log.Attach(record_.get());
        BlockListSet lists;
        c.build(lists);
        // Counts payloads but is used below as an index into the list of reads. The two agree as
        // long as nothing but reads was sent earlier in the test, which holds here.
        const size_t before = Instrument().Payloads().size();
        ASSERT_EQ(device->ReadBlocks(lists, 0), 1) << std::hex << Code();
        std::vector<std::pair<uint32_t, uintptr_t>> steps;
        for (const auto& call : log.calls) {
            // Keeps the announcement (5) and the steps (3); the other codes follow the traffic on
            // the line and are not part of the table.
            if (call.first == 5 || call.first == 3) {
                steps.push_back(call);
            }
        }
        EXPECT_EQ(steps, c.progress);
        std::vector<uint16_t> sent = ReadAddresses(Instrument());
        sent.erase(sent.begin(), sent.begin() + static_cast<ptrdiff_t>(before));
        EXPECT_EQ(sent, c.sent);
        // The list must have returned its hold, closed its link and left the port open to others,
        // three separate things to get right.
        EXPECT_EQ(device->Holder()->UseCount(), 0u);
        EXPECT_FALSE(device->Holder()->Link()->IsOpen());
        EXPECT_TRUE(PortIsFree());
        // The log dies at the end of the round, before the device and long before the record, so
        // the record must not keep a callback that leads to it.
        record_->callback = nullptr;
    }
}

// A non-zero answer from the callback at any of four codes ends the list with "cancelled". The
// codes come at different moments: 5 and 1 before the first request is sent, 4 while it is on its
// way and 3 after the first block is done.
TEST_F(DeviceOperations, ACancelAtAnyProgressPointEndsTheListAndGivesThePortBack) {
    struct Case {
        const char* name;
        uint32_t code;
        size_t sent;
    };
    const Case cases[] = {
        {"at the announcement of the steps (5)", 5, 0},
        {"at the first step report (3)", 3, 1},
        {"when the first request is ready (1)", 1, 0},
        {"while the first request goes out (4)", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = MakeDevice(record_.get());
        ProgressLog log;
        log.answer = [&c](uint32_t code, uintptr_t) { return code == c.code ? 1 : 0; };
        log.Attach(record_.get());
        BlockListSet lists;
        AddReads(lists, {0, 8, 16});
        const size_t before = RequestsSent();
        record_->errorCode = 0;
        EXPECT_EQ(device->ReadBlocks(lists, 0), 0);
        EXPECT_EQ(Code(), kErrorCancelled);
        // An upper bound and not an exact count: a cancel while bytes go out can end the exchange
        // before the instrument has the whole request.
        EXPECT_LE(RequestsSent() - before, c.sent);
        EXPECT_EQ(device->Holder()->UseCount(), 0u);
        EXPECT_TRUE(PortIsFree());
        record_->callback = nullptr;
    }
}

// A callback that leaves a pointer to something that is not code in the connection makes the connection
// unusable: the list stops before its next block with "cancelled", in the thread's last error since the
// connection cannot take it, and gives the port back; a single block on such a connection does the same.
TEST_F(DeviceOperations, AConnectionWhoseCallbackIsNoLongerCodeStopsTheBlockEngine) {
    // Static data: a valid address, but not one that holds code.
    static const uint8_t notCode[16] = {};
    struct Case {
        const char* name;
        bool write;
        uint32_t spoilAt; // the progress code at which the callback spoils itself; 0: before the call
        bool list;
        size_t sent;
    };
    const Case cases[] = {
        {"reads, spoilt at the announcement", false, 5, true, 0},
        {"reads, spoilt at the first step report", false, 3, true, 1},
        {"writes, spoilt at the announcement", true, 5, true, 0},
        {"a single read", false, 0, false, 0},
        {"a single write", true, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // The callback is a plain function pointer, so its lambda cannot capture and reads this
        // static instead. The initialiser runs once for the whole test, hence the assignment in
        // each round.
        static uint32_t spoilAt = 0;
        spoilAt = c.spoilAt;
        // Returns 0, so the caller goes on; what stops the list is the pointer the callback has
        // just left in its own place. The user value is the record, because the lambda has no
        // other way to reach it.
        record_->callback = [](uint32_t code, uintptr_t, uintptr_t user) -> int32_t {
            if (code == spoilAt) {
                reinterpret_cast<ConnectionRecord*>(user)->callback =
                    reinterpret_cast<KxProgressCallback>(reinterpret_cast<uintptr_t>(&notCode));
            }
            return 0;
        };
        record_->callbackUserData = reinterpret_cast<uintptr_t>(record_.get());
        if (c.spoilAt == 0) {
            // For single blocks the pointer is spoilt before the call, since they announce no
            // steps at which the callback could do it.
            record_->callback = reinterpret_cast<KxProgressCallback>(reinterpret_cast<uintptr_t>(&notCode));
        }
        BlockListSet lists;
        for (uint16_t address : {0, 8, 16}) {
            if (c.write) {
                TestBlocks::AddWrite(lists, kAreaSettings, address, {1, 2, 3});
            } else {
                TestBlocks::AddRead(lists, kAreaSettings, address, 8);
            }
        }
        // The reason is looked for in the thread's last error, so an old value there must not pass
        // for the new one.
        platform::SetThreadLastError(0);
        int32_t result = 0;
        if (c.list) {
            // The 1 forces the reads and sends the writes, so without the spoilt callback these
            // blocks would go to the line.
            result = c.write ? device_->WriteBlocks(lists, 1) : device_->ReadBlocks(lists, 1);
        } else {
            DeviceRequest exchange;
            exchange.Init(&lists.Replies()[0], &lists.Requests()[0], &lists.Expected()[0]);
            result = c.write ? device_->WriteBlock(exchange, 1) : device_->ReadBlock(exchange, 1);
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(platform::GetThreadLastError(), kErrorCancelled);
        // Compared with the full count and not a difference, as Restart has just made a new
        // instrument with nothing received.
        EXPECT_EQ(Instrument().Payloads().size(), c.sent);
        EXPECT_EQ(device_->Holder()->UseCount(), 0u);
        EXPECT_TRUE(PortIsFree());
        // The record lives on into the next round, where Restart connects through it again, so the
        // unusable pointer is taken out first.
        record_->callback = nullptr;
    }
}

// Two separate counts are at work. A reply that arrives but fails its sum uses the list's budget,
// 3 repeats that start afresh after a good block; a garbled reply uses the retries inside one
// exchange.
TEST_F(DeviceOperations, BadlySummedRepliesAreAskedForAgainWithinTheProfilesBudget) {
    // The profile allows 3 retries; each exchange has its own retries besides.
    const tools::Fault badSum = tools::Fault::BadChecksum();
    const tools::Fault garbled = tools::Fault::FlipBit(8);
    struct Case {
        const char* name;
        std::map<uint16_t, std::vector<tools::Fault>> faults;
        int32_t result;
        uint32_t code;
        std::vector<uint16_t> sent;
    };
    // Traced by requests: three bad sums and then a good reply make 4 sends, for block 0 and again
    // for block 8. Four bad sums in a row are the first try and its 3 repeats, and the list ends
    // before 16. In the last row 5 faults on one block are survived, because just 3 of them are
    // bad sums.
    const Case cases[] = {
        {"three bad sums on two blocks: the budget is renewed by the good block between",
         {{0, Times(3, badSum)}, {8, Times(3, badSum)}},
         1,
         0,
         {0, 0, 0, 0, 8, 8, 8, 8, 16}},
        {"four bad sums use the budget up", {{8, Times(4, badSum)}}, 0, kErrorChecksum, {0, 8, 8, 8, 8}},
        {"a garbled reply is the exchange's retry, not the budget's",
         {{0, {garbled, badSum, badSum, garbled, badSum}}},
         1,
         0,
         {0, 0, 0, 0, 0, 0, 8, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Set after Restart, which replaces the instrument and any plan it had.
        Instrument().SetFaults(FaultsByAddress(c.faults));
        BlockListSet lists;
        AddReads(lists, {0, 8, 16});
        EXPECT_EQ(device_->ReadBlocks(lists, 0), c.result) << std::hex << Code();
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(ReadAddresses(Instrument()), c.sent);
        EXPECT_TRUE(PortIsFree());
    }
}

// The link's retries are the block's: when they are used up, the caller is asked (code 2) whether to start
// them again, and the block engine goes on for as long as the link wants another attempt.
TEST_F(DeviceOperations, WhenTheRetriesAreUsedUpTheCallerDecidesWhetherToStartAgain) {
    struct Case {
        const char* name;
        std::vector<int32_t> answers; // to the prompts, in order
        size_t sent;
    };
    // The link tries 3 times before it asks. Answering 1 ends it after 3 sends; answering 0 first
    // allows 3 more, so 6 sends and two prompts.
    const Case cases[] = {
        {"give up at once", {1}, 3},
        {"start once more, then give up", {0, 1}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Block 0 stays faulty for good, so the list can end only through an answer to the prompt.
        Instrument().SetFaults(FaultsByAddress({{0, Times(100, tools::Fault::FlipBit(8))}}));
        ProgressLog log;
        size_t prompts = 0;
        log.answer = [&](uint32_t code, uintptr_t) {
            // Takes the next answer for a prompt and returns 0, go on, for the other codes.
            return code == 2 && prompts < c.answers.size() ? c.answers[prompts++] : 0;
        };
        log.Attach(record_.get());
        BlockListSet lists;
        AddReads(lists, {0, 8});
        EXPECT_EQ(device_->ReadBlocks(lists, 0), 0);
        EXPECT_EQ(Code(), kErrorCancelled);
        // The list holds just repeats of address 0: block 8 is not reached once block 0 has been
        // given up.
        EXPECT_EQ(ReadAddresses(Instrument()), std::vector<uint16_t>(c.sent, 0));
        EXPECT_EQ(log.Count(2), c.answers.size());
        for (const auto& [code, value] : log.calls) {
            if (code == 2) {
                // Also after a fresh start the prompt says 3 and not 6, since the count begins
                // anew.
                EXPECT_EQ(value, 3u) << "the prompt tells the attempts made";
            }
        }
        EXPECT_TRUE(PortIsFree());
        record_->callback = nullptr;
    }
}

// The last block fails for good and asks for the three blocks before it to be read again before it
// is retried. The instrument's list of reads shows the whole path, and the number of step-backs is
// limited by a count carried in the block's own options.
TEST_F(DeviceOperations, AStepBackOfThreeBlocksTwiceRepeatsThemAtMostTwice) {
    Instrument().SetFaults(FaultsByAddress({{32, Times(100, tools::Fault::FlipBit(8))}}));
    ProgressLog log;
    log.Attach(record_.get());
    BlockListSet lists;
    AddReads(lists, {0, 8, 16, 24});
    // The low bits hold how many blocks to go back and the bits from position 6 how often: (2 <<
    // 6) | 3 is 131, three blocks, twice.
    const uint16_t threeBackTwice = (2 << 6) | 3;
    TestBlocks::AddRead(lists, kAreaSettings, 32, 8, threeBackTwice);

    // Forced, so that the blocks stepped back over go to the line again.
    EXPECT_EQ(device_->ReadBlocks(lists, 1), 0);
    EXPECT_EQ(Code(), kErrorUnexpectedReplyContent);
    // Each failed exchange of the last block is tried 3 times by the link (the profile's retry count), with no
    // prompt.
    const std::vector<uint16_t> failing(3, 32);
    std::vector<uint16_t> expected = {0, 8, 16, 24};
    // The first pass is 0, 8, 16, 24 and then 32 three times. Each of the two step-backs adds 8,
    // 16, 24 and three more tries of 32, which makes 7 + 6 + 6 = 19 requests.
    for (int pass = 0; pass < 3; ++pass) {
        if (pass > 0) {
            expected.insert(expected.end(), {8, 16, 24});
        }
        expected.insert(expected.end(), failing.begin(), failing.end());
    }
    EXPECT_EQ(ReadAddresses(Instrument()), expected);
    EXPECT_EQ(log.Count(2), 0u) << "no retry prompt for a block that steps back";
    // The four good blocks report once each, and the failing fifth not at all.
    EXPECT_EQ(log.Count(3), 4u) << "blocks gone over again are not reported again";
    // Of the 131 given, the 3 remains: the distance is kept and the count of step-backs has gone
    // down to 0.
    EXPECT_EQ(lists.Requests()[4].replyOptions, 3) << "the step-backs used up are kept in the list";
    EXPECT_TRUE(PortIsFree());
}

// Spoils the third of four blocks in several ways and checks three things: how often it is asked
// for, which error is left at the end, and that the blocks before it are kept while the bad one is
// not stored.
TEST_F(DeviceOperations, ShortGarbledAndBadlySummedRepliesInTheMiddleOfTheList) {
    struct Case {
        const char* name;
        tools::Fault fault;
        size_t spoilt; // attempts of the third block that get the fault
        // The link tries an exchange 3 times; a badly summed reply is asked for 3 times more.
        int32_t result;
        uint32_t code;
        size_t thirdSent;
    };
    // Faults within the exchange end after 3 tries with a code that tells their kind. A bad sum
    // makes 4 sends, the first and 3 repeats. One fault followed by a good reply costs a single
    // extra request and leaves no error.
    const Case cases[] = {
        {"garbled once, then good", tools::Fault::FlipBit(8), 1, 1, 0, 2},
        {"garbled every time", tools::Fault::FlipBit(8), 100, 0, kErrorUnexpectedReplyContent, 3},
        {"wrong start of every reply", tools::Fault::FlipBit(1), 100, 0, kErrorNoResponse, 3},
        {"short once, then good", tools::Fault::ShortReply(3), 1, 1, 0, 2},
        {"short every time", tools::Fault::ShortReply(3), 100, 0, kErrorReplySize, 3},
        {"badly summed every time", tools::Fault::BadChecksum(), 100, 0, kErrorChecksum, 4},
        {"silent every time", tools::Fault::Silence(), 100, 0, kErrorNoResponse, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Address 16 is the third block; the others are answered well throughout.
        Instrument().SetFaults(FaultsByAddress({{16, Times(c.spoilt, c.fault)}}));
        BlockListSet lists;
        AddReads(lists, {0, 8, 16, 24});
        EXPECT_EQ(device_->ReadBlocks(lists, 0), c.result);
        EXPECT_EQ(Code(), c.code);
        const std::vector<uint16_t> sent = ReadAddresses(Instrument());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 16), static_cast<ptrdiff_t>(c.thirdSent));
        // The result doubles as the expected count: 1 means the last block was asked for once, 0
        // that it was not reached.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 24), c.result) << "the list goes on only after a good block";
        EXPECT_EQ(ReadSideBytes(*device_, 8, 8), Instrument().Area(kAreaSettings, 8, 8)) << "blocks before are kept";
        // Checked by presence, because a damaged reply stored even partly would answer later reads
        // from the image.
        EXPECT_EQ(ReadSideBytes(*device_, 16, 8).has_value(), c.result == 1) << "a bad reply is never kept";
        EXPECT_TRUE(PortIsFree());
    }
}

// The far end goes away on the second block. The list must end with some error, close its link and
// return the hold, though the line can no longer answer.
TEST_F(DeviceOperations, AHangUpInMidListLetsTheLineGo) {
    Instrument().SetFaults(FaultsByAddress({{8, {tools::Fault::HangUp()}}}));
    BlockListSet lists;
    AddReads(lists, {0, 8, 16});
    EXPECT_EQ(device_->ReadBlocks(lists, 0), 0);
    // Any error will do; which one is reported is left open.
    EXPECT_NE(Code(), 0u);
    EXPECT_EQ(device_->Holder()->UseCount(), 0u);
    EXPECT_FALSE(device_->Holder()->Link()->IsOpen());
    // Block 8 was asked for once and the block after it not at all, as there is no line left for a
    // retry.
    EXPECT_EQ(ReadAddresses(Instrument()), (std::vector<uint16_t>{0, 8}));
}

// A callback that closes the handle owning the device while ReadBlocks runs: the device object is gone, the
// operation touches nothing of it, the port is free and the reason is the thread's last error.
TEST_F(DeviceOperations, ACallbackThatClosesTheHandleInsideReadBlocks) {
    struct Case {
        const char* name;
        uint32_t code;
    };
    const Case cases[] = {
        {"at the announcement of the steps (5)", 5},
        {"at a step report (3)", 3},
        {"when a request is ready (1)", 1},
        {"while bytes come and go (4)", 4},
    };
    // Static for the same reason as in the test above: the callback cannot capture.
    static uint32_t closeAt = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAt = c.code;
        // A real handle is used in place of the fixture's device, because closing it must take the
        // device and its connection with it.
        DeviceHandle* handle = NewDeviceHandle(nullptr);
        EnsureConnection(handle);
        ConnectionRecord* record = handle->connection;
        record->parameters.kind = kConnectionKindSerial;
        // The handle takes over the ownership, so the device must not be deleted here.
        handle->device = MakeDevice(record).release();
        // Kept apart from the handle, since the handle can no longer be used to reach the device
        // once the callback has closed it. After ReadBlocks returns this pointer must not be
        // followed.
        DeviceBase* device = handle->device;
        record->callback = [](uint32_t code, uintptr_t, uintptr_t user) -> int32_t {
            if (code == closeAt) {
                Kestralogix_CloseDevice(reinterpret_cast<DeviceHandle*>(user));
            }
            return 0;
        };
        record->callbackUserData = reinterpret_cast<uintptr_t>(handle);

        BlockListSet lists;
        AddReads(lists, {0, 8, 16});
        // The connection record goes with the handle, so the error code cannot be read from it;
        // the thread's last error is the place that remains.
        platform::SetThreadLastError(0);
        EXPECT_EQ(device->ReadBlocks(lists, 0), 0);
        EXPECT_EQ(platform::GetThreadLastError(), kErrorCancelled);
        EXPECT_TRUE(IsBadDeviceHandle(handle));
        EXPECT_TRUE(PortIsFree());
        // Reached only if the callback did not close the handle, so that a failed case does not
        // keep the port from the next one.
        if (!IsBadDeviceHandle(handle)) {
            Kestralogix_CloseDevice(handle);
        }
    }
}

// With flag 1 the block goes to the instrument and both sides of the image take it. With 0 the
// call still answers 1, but just the write side has the data, ready for a later write.
TEST_F(DeviceOperations, WriteBlocksSendOnlyWhenAskedAndKeepWhatWasWritten) {
    const Bytes data = {0x11, 0x22, 0x33};
    struct Case {
        const char* name;
        uint32_t flags;
        bool sent;
    };
    const Case cases[] = {
        {"written to the instrument", 1, true},
        {"counted as written, kept for later", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        BlockListSet lists;
        TestBlocks::AddWrite(lists, 5, 0x40, data);
        ASSERT_EQ(device_->WriteBlocks(lists, c.flags), 1) << std::hex << Code();
        EXPECT_EQ(Instrument().Count(kOpWrite), c.sent ? 1u : 0u);
        // The instrument's area 5 holds zeros until it is written, so zeros here prove that
        // nothing arrived.
        EXPECT_EQ(Instrument().Area(5, 0x40, 3), c.sent ? data : Bytes(3, 0));
        // The write side must hold the data in both cases, sent or not; the read side, checked
        // with the same probe afterwards, only when it was sent.
        ByteBuffer probe;
        probe.areaKind = 5;
        probe.address = 0x40;
        probe.regionLength = 3;
        ASSERT_TRUE(device_->WriteSide().ReadBlock(probe));
        EXPECT_EQ(BytesOf(probe), data);
        EXPECT_EQ(device_->ReadSide().ReadBlock(probe), c.sent) << "the read side holds only what the device has";
        EXPECT_TRUE(PortIsFree());
    }
}

// ---- Information ----

class DeviceInformation : public DeviceOperations {
protected:
    void SetUp() override {
        // First, since it creates the instrument that is filled below. The device is already
        // connected by then but has read nothing, so it cannot hold the older contents.
        DeviceOperations::SetUp();
        Instrument().SetArea(kAreaMain, kSerialAddress, Text("TF-0001", 16));
        Instrument().SetArea(kAreaMain, kDescriptionAddress, Text("Cold room 3", 128));
        Bytes settings(kSettingsBytes, 0);
        platform::StoreLE16(settings.data() + kFlagWordAddress, 0x0031);
        // In the order of a system time: year, month, weekday, day, hour, minute, second,
        // milliseconds. This is Monday 6 May 2024, 13:45:30.
        const uint16_t start[8] = {2024, 5, 1, 6, 13, 45, 30, 0};
        for (int i = 0; i < 8; ++i) {
            platform::StoreLE16(settings.data() + kStartTimeAddress + 2 * i, start[i]);
        }
        platform::StoreLE32(settings.data() + kReadingCountAddress, 1234);
        platform::StoreLE32(settings.data() + kIntervalAddress, 60);
        platform::StoreLE16(settings.data() + kChannelCountAddress, 2);
        std::copy_n("\x05\x04\x03\x02\x01", 5, settings.begin() + kMemoryBytesAddress);
        // Replaces the pattern of the base fixture over the first kSettingsBytes bytes; anything
        // behind them keeps the pattern.
        Instrument().SetArea(kAreaSettings, 0, settings);
    }

    // A caller's record starts with its own size in the first 4 bytes, low byte first, and is
    // otherwise zero. That is why the fields checked in the tests begin at offset 4.
    template <size_t N> static std::array<uint8_t, N> Record() {
        std::array<uint8_t, N> record{};
        platform::StoreLE32(record.data(), N);
        return record;
    }
};

// One request names four records, and a single call fills them from two areas of the instrument.
// The number of reads then shows what a second call fetches again.
TEST_F(DeviceInformation, GetInfoFillsTheRecordsFromTheInstrument) {
    auto about = Record<kAboutRecordSize>();
    auto information = Record<kInformationRecordSize>();
    auto download = Record<kDownloadRecordSize>();
    auto memory = Record<kMemoryRecordSize>();
    InformationRequest request;
    request.about = about.data();
    request.information = information.data();
    request.download = download.data();
    request.memory = memory.data();
    ASSERT_EQ(device_->GetInfo(&request, 0), 1) << std::hex << Code();

    // The call also hands out the device's own state object, not a copy of it.
    EXPECT_EQ(request.state, device_->State());
    EXPECT_STREQ(reinterpret_cast<const char*>(about.data() + kAboutTextOffset), "TF-0001");
    EXPECT_STREQ(reinterpret_cast<const char*>(about.data() + kAboutDescriptionOffset), "Cold room 3");
    EXPECT_EQ(platform::LoadLE16(information.data() + 24), 0x0031);
    EXPECT_EQ(platform::LoadLE16(information.data() + 28), 2024);
    EXPECT_EQ(platform::LoadLE32(download.data() + 4), 1234u);
    EXPECT_EQ(platform::LoadLE32(download.data() + 8), 60u);
    EXPECT_EQ(platform::LoadLE16(download.data() + 12), 2);
    // The first 4 bytes are the record's size, so the memory bytes start behind them.
    EXPECT_EQ(Bytes(memory.begin() + 4, memory.begin() + 9), (Bytes{5, 4, 3, 2, 1}));
    // 144 about bytes in blocks of 48, then the settings.
    EXPECT_EQ(Instrument().Count(kOpRead), 4u);

    // A second call is answered from what was read.
    EXPECT_EQ(device_->GetInfo(&request, 0), 1);
    EXPECT_EQ(Instrument().Count(kOpRead), 4u);
    EXPECT_EQ(device_->GetInfo(&request, 1), 1) << "forced";
    // Force makes all 4 reads happen again, taking the count from 4 to 8.
    EXPECT_EQ(Instrument().Count(kOpRead), 8u);

    // Exactly large enough: 7 characters and the terminating zero.
    char serial[8] = {};
    EXPECT_EQ(device_->GetSerialText(serial, sizeof serial, 0), 1);
    EXPECT_STREQ(serial, "TF-0001");
}

// An empty serial text is an error or not depending on the model's answer to capability 14, so the
// same zeros in the instrument give both results.
TEST_F(DeviceInformation, AnEmptyAboutTextIsACorruptMemoryWhereTheModelNeedsOne) {
    Instrument().SetArea(kAreaMain, kSerialAddress, Bytes(16, 0));
    struct Case {
        const char* name;
        bool required;
        int32_t result;
        uint32_t code;
    };
    const Case cases[] = {
        {"a model that needs the text", true, 0, kErrorMemoryCorrupt},
        {"a model that does not", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model().capability = [&c](uint32_t id, void*) -> std::optional<bool> {
            // No value means that the hook does not decide, so questions other than 14 are not
            // answered by this test.
            return id == 14 ? std::optional<bool>(c.required) : std::nullopt;
        };
        auto about = Record<kAboutRecordSize>();
        record_->errorCode = 0;
        EXPECT_EQ(device_->GetAboutInfo(about.data(), 0), c.result);
        EXPECT_EQ(Code(), c.code);
    }
}

// Unlike the about and settings records, the identity is asked for again in each of the two calls,
// although the first reply could have been kept. That lets a call without a record serve as a
// check that the instrument is still there.
TEST_F(DeviceInformation, GetVersionInfoReadsTheIdentityEveryTimeThereIsALine) {
    Instrument().SetIdentity(3, 12, 77, "TF-0002");
    auto version = Record<kVersionInfoWithIdsSize>();
    ASSERT_EQ(device_->GetVersionInfo(version.data(), 0), 1) << std::hex << Code();
    EXPECT_EQ(platform::LoadLE32(version.data() + 4), kTestFamilyType);
    EXPECT_EQ(platform::LoadLE16(version.data() + 8), 3);
    EXPECT_EQ(platform::LoadLE16(version.data() + 10), 12);
    EXPECT_EQ(platform::LoadLE16(version.data() + 18), 77);
    // The second identification word is one more than the first, 77 + 1; the stream test finds the
    // same with 90 and 91.
    EXPECT_EQ(platform::LoadLE16(version.data() + 20), 78);
    EXPECT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << "the presence ping";
    EXPECT_EQ(Instrument().Count(kOpIdentity), 2u);
    const std::vector<std::string> identity = {"request", "reply", "expected", "store 1", "identity", "complete"};
    // The first six hooks belong to the first call: an ordinary block exchange, then the model
    // takes in the identity and completes itself.
    EXPECT_EQ(std::vector<std::string>(Model().calls.begin(), Model().calls.begin() + 6), identity);
    // The option that turns off retries must not stay set on the link, or later reads would give
    // up at their first bad reply.
    EXPECT_EQ(device_->Holder()->Link()->Options() & kLinkOptionNoRetries, 0u);

    // A device without a model makes one.
    auto fresh = std::make_unique<TestFamilyDevice>(record_.get());
    ASSERT_TRUE(fresh->Connect(kPort));
    EXPECT_EQ(fresh->Model(), nullptr);
    // Leaves the new device as the only one on the port. From here on Model() of the fixture
    // cannot be used.
    device_.reset();
    EXPECT_EQ(fresh->GetVersionInfo(nullptr, 0), 1) << std::hex << Code();
    ASSERT_NE(fresh->Model(), nullptr);
    // The new model carries the word set in the instrument above, so it was filled from the reply.
    EXPECT_EQ(fresh->Model()->IdWord(), 77);
}

// The model is gone through twice: a whole pass without the caller's buffer, then a second list
// and decode with it. The request brings back the size needed and the number of entries, and a
// request refused has both cleared.
TEST_F(DeviceInformation, GetExtendedInfoAsksForThePartAfterAWholePass) {
    const Bytes readings = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Instrument().SetArea(kAreaReadings, 0, readings);
    uint8_t buffer[16] = {};
    ExtendedInfoRequest request;
    request.modelId = kTestFamilyType;
    request.kind = kExtendedKindReadings;
    request.buffer = buffer;
    request.bufferSize = sizeof buffer;
    Model().calls.clear();
    ASSERT_EQ(device_->GetExtendedInfo(&request, 0), 1) << std::hex << Code();
    const std::vector<std::string> passes = {"extended list", "extended decode", "extended list with a buffer",
                                             "extended decode"};
    std::vector<std::string> seen;
    for (const std::string& call : Model().calls) {
        // Keeps the hooks of the two passes and drops those of the block exchanges between them.
        if (call.rfind("extended", 0) == 0) {
            seen.push_back(call);
        }
    }
    EXPECT_EQ(seen, passes);
    EXPECT_EQ(Bytes(buffer, buffer + 16), readings);
    // 16 bytes and 8 entries, so an entry takes 2 bytes.
    EXPECT_EQ(request.sizeNeeded, 16u);
    EXPECT_EQ(request.entryCount, 8u);
    EXPECT_EQ(request.state, device_->State());

    struct Case {
        const char* name;
        uint32_t modelId;
        uint32_t kind;
        uint32_t code;
    };
    const Case cases[] = {
        {"another model's request", kTestFamilyType + 1, kExtendedKindReadings, kErrorBadArgument},
        {"a kind the model has not", kTestFamilyType, 9, kErrorNotSupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtendedInfoRequest bad;
        bad.modelId = c.modelId;
        bad.kind = c.kind;
        // Filled with values other than 0, so the check below can see that the call cleared them.
        bad.sizeNeeded = 5;
        bad.entryCount = 6;
        record_->errorCode = 0;
        EXPECT_EQ(device_->GetExtendedInfo(&bad, 0), 0);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(bad.sizeNeeded + bad.entryCount, 0u) << "a failure clears the results";
    }

    // The write twin.
    uint8_t written[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ExtendedInfoRequest write;
    write.modelId = kTestFamilyType;
    write.kind = kExtendedKindReadings;
    write.buffer = written;
    write.bufferSize = sizeof written;
    // The 1 sends the data, as for WriteBlocks. The 4 bytes land at the start of the readings
    // area.
    EXPECT_EQ(device_->SetExtendedInfo(&write, 1), 1) << std::hex << Code();
    EXPECT_EQ(Instrument().Area(kAreaReadings, 0, 4), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
    // A model number other than the device's own must be refused, just as on the reading side.
    write.modelId = 3;
    EXPECT_EQ(device_->SetExtendedInfo(&write, 1), 0);
    EXPECT_EQ(Code(), kErrorBadArgument);
}

// With both start bits (0x0030) the start time is moved on by the time the operation takes; with
// one (0x0010) it goes out unchanged. What the instrument holds afterwards tells which was done.
TEST_F(DeviceInformation, SetInfoTakesACallersStartAndMovesItOn) {
    struct Case {
        const char* name;
        uint16_t flagWord;
        bool merged;
    };
    const Case cases[] = {
        {"both start bits: merged into the device's record", 0x0030, true},
        {"one start bit: the caller's record as it is", 0x0010, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto information = Record<kInformationRecordSize>();
        platform::StoreLE16(information.data() + 24, c.flagWord);
        // One tenth of a second before the end of February 2025: moving it on carries into the
        // next second, minute, hour, day and month, so every carry is tried.
        const uint16_t start[8] = {2025, 2, 3, 28, 23, 59, 59, 900};
        for (int i = 0; i < 8; ++i) {
            platform::StoreLE16(information.data() + 28 + 2 * i, start[i]);
        }
        InformationRequest request;
        request.information = information.data();
        ASSERT_EQ(device_->SetInfo(&request, 1), 1) << std::hex << Code();
        // 18 bytes: the flag word at 0 and the 16 bytes of the start time behind it.
        const Bytes written = Instrument().Area(kAreaSettings, 0, 18);
        EXPECT_EQ(platform::LoadLE16(written.data()), c.flagWord);
        DateTimeValue sent;
        // Copies into the system time part of the value alone, because the instrument holds just
        // those fields.
        std::memcpy(static_cast<SystemTime*>(&sent), written.data() + 2, sizeof(SystemTime));
        DateTimeValue given;
        std::memcpy(static_cast<SystemTime*>(&given), information.data() + 28, sizeof(SystemTime));
        if (c.merged) {
            // Compared in milliseconds, since the given time has a part of 900 of them that a
            // comparison in whole seconds would lose.
            EXPECT_GE(sent.SecondsSince(2025) * 1000 + sent.milliseconds, given.SecondsSince(2025) * 1000 + 900);
            EXPECT_LT(sent.SecondsSince(2025), given.SecondsSince(2025) + 60) << "moved on by the time taken";
        } else {
            // Equality is possible here because no time taken is added.
            EXPECT_EQ(sent, given);
        }
        // The moving on works on the device's record and not on the caller's memory.
        EXPECT_EQ(platform::LoadLE16(information.data() + 24), c.flagWord) << "the caller's record is left alone";
    }
}

// A device that is not ready for writing takes no configuration and no extended information: nothing is read
// or written, and the reason is 0x20000042.
TEST_F(DeviceInformation, ADeviceNotReadyForWritingTakesNothing) {
    auto information = Record<kInformationRecordSize>();
    platform::StoreLE16(information.data() + 24, 0x0030);
    uint8_t data[4] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        std::function<int32_t(DeviceBase&)> write;
    };
    const Case cases[] = {
        {"SetInfo",
         [&](DeviceBase& device) {
             // Only the information record is named, with both start bits set, the case that would
             // read from the device first if it were ready.
             InformationRequest request;
             request.information = information.data();
             return device.SetInfo(&request, 1);
         }},
        {"SetExtendedInfo",
         [&](DeviceBase& device) {
             ExtendedInfoRequest request;
             request.modelId = kTestFamilyType;
             request.kind = kExtendedKindReadings;
             request.buffer = data;
             request.bufferSize = sizeof data;
             return device.SetExtendedInfo(&request, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Set after Restart, which makes a new device that starts out ready.
        device_->ready = false;
        Model().calls.clear();
        EXPECT_EQ(c.write(*device_), 0);
        EXPECT_EQ(Code(), kErrorSaveBeforeReset);
        // The line is new after Restart, so the total itself must be 0; reads made in preparation
        // would count as well.
        EXPECT_EQ(RequestsSent(), 0u);
        EXPECT_TRUE(Model().calls.empty()) << "the model encodes nothing";
    }
}

// Asking GetInfo for the status record makes it drop the readings area from both sides of the
// image, while a request without that record leaves it alone. The model names the area in its
// answer to capability 25.
TEST_F(DeviceInformation, ARequestForReadingsDropsTheReadingsAreaTheModelNames) {
    Model().capability = [](uint32_t id, void* out) -> std::optional<bool> {
        if (id != 25) {
            return std::nullopt;
        }
        const uint32_t area = kAreaReadings;
        // The answer travels through the out pointer as 32 bits; the returned true just says that
        // there is one.
        std::memcpy(out, &area, sizeof area);
        return true;
    };
    // Without a buffer, the call still reads the area, which fills both sides for the checks that
    // follow.
    ExtendedInfoRequest readings;
    readings.modelId = kTestFamilyType;
    readings.kind = kExtendedKindReadings;
    ASSERT_EQ(device_->GetExtendedInfo(&readings, 0), 1) << std::hex << Code();
    // Probes one side for the whole readings block, so a partly kept area would count as not held.
    const auto held = [](TransferBuffer& side) {
        ByteBuffer probe;
        probe.areaKind = kAreaReadings;
        probe.regionLength = kExtendedBytes;
        return side.ReadBlock(probe);
    };
    ASSERT_TRUE(held(device_->ReadSide()));
    ASSERT_TRUE(held(device_->WriteSide()));

    auto about = Record<kAboutRecordSize>();
    InformationRequest withoutReadings;
    withoutReadings.about = about.data();
    ASSERT_EQ(device_->GetInfo(&withoutReadings, 0), 1);
    EXPECT_TRUE(held(device_->ReadSide())) << "kept while nobody asks for readings";

    // The first byte 48 with zeros behind it is the record's size in its first 4 bytes.
    uint8_t readingsRecord[48] = {48};
    InformationRequest withReadings;
    withReadings.about = about.data();
    // Naming this record is what makes the second request one for readings; the about record is
    // the same as before.
    withReadings.status = readingsRecord;
    ASSERT_EQ(device_->GetInfo(&withReadings, 0), 1);
    EXPECT_FALSE(held(device_->ReadSide()));
    // The write side is emptied too, or old readings could come back from there.
    EXPECT_FALSE(held(device_->WriteSide()));
}

// The base class has no way to set a password, so both rows end with "not supported". With a level
// given it first goes through the configuration, which shows in the 4 reads: three blocks for the
// about record and one for the settings.
TEST_F(DeviceInformation, TheBaseSetPasswordWritesTheConfigurationFirstThenIsNotSupported) {
    struct Case {
        const char* name;
        uint32_t level;
        size_t reads;
    };
    const Case cases[] = {
        {"level 0: nothing written", 0, 0},
        {"a level: the configuration is read and written first", 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        EXPECT_EQ(device_->SetPassword("new", -1, 1, c.level), 0);
        EXPECT_EQ(Code(), kErrorNotSupported);
        EXPECT_EQ(Instrument().Count(kOpRead), c.reads);
    }
}

// The about record is read first, so its three blocks are already held. The refresh must fetch
// them again with the settings block, 4 reads, and must not leave the level it raised for that
// purpose.
TEST_F(DeviceInformation, RefreshInfoReadsEverythingAfreshAndForgetsTheRaisedEntry) {
    auto about = Record<kAboutRecordSize>();
    ASSERT_EQ(device_->GetAboutInfo(about.data(), 0), 1);
    const size_t before = Instrument().Count(kOpRead);
    EXPECT_EQ(device_->RefreshInfo(), 1) << std::hex << Code();
    EXPECT_EQ(Instrument().Count(kOpRead) - before, 4u) << "about and settings from the line";
    PasswordEntries entries(record_.get());
    // Looked up by serial text and device type; 0 means that no level is entered.
    EXPECT_EQ(entries.Lookup("TF-0001", kTestFamilyType), 0u);
}

// A callback that resets the device or closes its handle while RefreshInfo reads with every level open: the
// levels raised for the refresh go with the device, even when its connection lives on.
TEST_F(DeviceInformation, RefreshInfoEndedByItsCallbackLeavesNoRaisedEntry) {
    struct Case {
        const char* name;
        bool closeHandle; // else the device is reset and the handle keeps its connection
    };
    const Case cases[] = {
        {"the device reset", false},
        {"the handle closed", true},
    };
    // The callback ends the device at the second announcement of a block list: the first is the about record
    // read before the levels are raised, the second the read with every level open.
    struct Ending {
        DeviceHandle* handle;
        bool closeHandle;
        int announcementsLeft;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceHandle* handle = NewDeviceHandle(nullptr);
        EnsureConnection(handle);
        ConnectionRecord* record = handle->connection;
        record->parameters.kind = kConnectionKindSerial;
        handle->device = MakeDevice(record).release();
        DeviceBase* device = handle->device;
        Ending ending{handle, c.closeHandle, 2};
        record->callback = [](uint32_t code, uintptr_t, uintptr_t user) -> int32_t {
            auto* what = reinterpret_cast<Ending*>(user);
            // The counter goes down at announcements alone, because the test on the code comes
            // first. Starting from 2, the device is ended at the second one.
            if (code == 5 && --what->announcementsLeft == 0) {
                if (what->closeHandle) {
                    // Closing takes the connection record along; resetting takes the device and
                    // leaves the handle and its record in place. The checks below differ for that
                    // reason.
                    Kestralogix_CloseDevice(what->handle);
                } else {
                    Kestralogix_ResetDevice(what->handle);
                }
            }
            return 0;
        };
        record->callbackUserData = reinterpret_cast<uintptr_t>(&ending);

        platform::SetThreadLastError(0);
        EXPECT_EQ(device->RefreshInfo(), 0);
        // Exactly 0 also shows that no third announcement followed, so the refresh stopped where
        // its device ended.
        EXPECT_EQ(ending.announcementsLeft, 0) << "the callback ended the device";
        if (c.closeHandle) {
            EXPECT_TRUE(IsBadDeviceHandle(handle));
            // The record is gone here, so the reason can be found only with the thread.
            EXPECT_EQ(platform::GetThreadLastError(), kErrorCancelled);
        } else {
            ASSERT_FALSE(IsBadDeviceHandle(handle));
            EXPECT_EQ(handle->device, nullptr);
            EXPECT_EQ(record->errorCode, kErrorCancelled);
            PasswordEntries entries(record);
            EXPECT_EQ(entries.Lookup("TF-0001", kTestFamilyType), 0u) << "no level stays raised";
            // The connection outlives the device, so an entry forgotten in the clean-up would
            // still be counted here.
            EXPECT_EQ(entries.Count(), 0u);
        }
        EXPECT_TRUE(PortIsFree());
        if (!IsBadDeviceHandle(handle)) {
            Kestralogix_CloseDevice(handle);
        }
    }
}

// ---- Passwords ----

class DevicePasswords : public DeviceInformation {
protected:
    // Runs for Restart too, so a restarted device has its passwords again without a further call.
    void SetUp() override {
        DeviceInformation::SetUp();
        GivePasswords(*device_);
    }

    // Two passwords: index 0 guards level 1, index 1 level 2. Only the first is set.
    void GivePasswords(TestFamilyDevice& device) {
        // Sets the password for level 1. The second password exists for the model but has no text.
        device.SetPasswords({{1, "Secret"}});
        // Captures the fixture and not the value of caseSensitive, so a test can change the member
        // after the device is made and the next question sees it.
        device.FamilyModel()->capability = [this](uint32_t id, void* out) -> std::optional<bool> {
            // The out pointer carries the password's index in and the answer back, so the index is
            // copied before an answer overwrites it. Questions without a pointer leave it at 0.
            uint16_t index = 0;
            if (out != nullptr) {
                std::memcpy(&index, out, sizeof index);
            }
            const auto answer = [out](uint16_t value) {
                std::memcpy(out, &value, sizeof value);
                return std::optional<bool>(true);
            };
            switch (id) {
            case 33:
                return answer(2);
            case 34:
            case 35:
                // One bit per password: index 0 gives 1 and index 1 gives 2. The same answer
                // serves two questions and shows up as the first two fields of the protection
                // record.
                return answer(static_cast<uint16_t>(1u << index));
            case 26:
                return answer(16);
            case 31:
                return true;
            case 32:
                return caseSensitive;
            default:
                return std::nullopt;
            }
        };
    }
    // Not put back by Restart, so a test that depends on it sets it in each round.
    bool caseSensitive = false;
};

// Tries texts against the device's passwords and looks at what is entered for the connection
// afterwards. A wrong text enters nothing; an accepted one enters the levels and the text.
TEST_F(DevicePasswords, ConfirmPasswordChecksTheTextAndEntersIt) {
    struct Case {
        const char* name;
        const char* text;
        int32_t length;
        uint32_t levels;
        bool caseSensitive;
        int32_t result;
        uint32_t code;
        uint32_t entered;
        std::string enteredText;
    };
    // A length of -1 takes the whole text, and 6 cuts "Secretive" to "Secret". The text is entered
    // as it was typed, "SECRET", not as the device spells it. For level 2, whose password is not
    // set, anything is accepted and the level is entered with no text.
    const Case cases[] = {
        {"the right password", "Secret", -1, 1, false, 1, 0, 1, "Secret"},
        {"a wrong password", "Secrets", -1, 1, false, 0, kErrorPasswordNeeded, 0, ""},
        {"the right letters in another case, case ignored", "SECRET", -1, 1, false, 1, 0, 1, "SECRET"},
        {"the right letters in another case, case kept", "SECRET", -1, 1, true, 0, kErrorPasswordNeeded, 0, ""},
        {"a length that cuts the text", "Secretive", 6, 1, true, 1, 0, 1, "Secret"},
        {"a level no set password guards", "anything", -1, 2, false, 1, 0, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        // Set after Restart has built the model's answers, which read it at the time of the
        // question.
        caseSensitive = c.caseSensitive;
        // The entries belong to the connection, which outlives the device: start each case without any.
        device_->ForgetPassword("TF-0001", -1);
        ASSERT_EQ(PasswordEntries(record_.get()).Count(), 0u);
        record_->errorCode = 0;
        EXPECT_EQ(device_->ConfirmPassword(c.text, c.length, c.levels), c.result);
        EXPECT_EQ(Code(), c.code);
        PasswordEntries entries(record_.get());
        EXPECT_EQ(entries.Lookup("TF-0001", kTestFamilyType), c.entered);
        EXPECT_EQ(entries.Text("TF-0001", kTestFamilyType), c.enteredText);
    }
}

// Whether a password is set is read from the device. When that read fails (a cancel, a line that falls
// silent), nothing is confirmed: a failed question is no "no password set".
TEST_F(DevicePasswords, APasswordQuestionThatFailsConfirmsNothing) {
    struct Case {
        const char* name;
        bool cancel;  // at the block list that reads whether a password is set
        bool silence; // the instrument answers nothing after the serial text was read
        const char* text;
        int32_t result;
        uint32_t code;
        uint32_t entered;
    };
    // The failing rows use a wrong text on purpose: if a failed question counted as "no password
    // set", any text would be accepted, as the table above shows for level 2.
    const Case cases[] = {
        {"read well, the right password", false, false, "Secret", 1, 0, 1},
        {"read well, a wrong password", false, false, "Nope", 0, kErrorPasswordNeeded, 0},
        {"cancelled while read", true, false, "Nope", 0, kErrorCancelled, 0},
        {"the instrument falls silent", false, true, "Nope", 0, kErrorNoResponse, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        GivePasswords(*device_);
        // Makes the device ask the instrument whether a password is set, which gives the test an
        // exchange to spoil.
        device_->passwordsReadFromTheInstrument = true;
        device_->ForgetPassword("TF-0001", -1);
        // The serial text takes the first block list (three blocks); the question whether a password is set
        // the second.
        if (c.silence) {
            Instrument().SetFaults(
                [](size_t n, const Bytes&) { return n >= 3 ? tools::Fault::Silence() : tools::Fault{}; });
        }
        // Without a callback a silent line is given up after the link's retries, with no prompt to start again.
        int announcements = 0;
        ProgressLog log;
        // The count goes up at announcements only; the second one, the password question, is
        // answered with a cancel.
        log.answer = [&](uint32_t code, uintptr_t) { return code == 5 && ++announcements == 2 ? 1 : 0; };
        if (c.cancel) {
            log.Attach(record_.get());
        }
        record_->errorCode = 0;
        EXPECT_EQ(device_->ConfirmPassword(c.text, -1, 1), c.result);
        EXPECT_EQ(Code(), c.code);
        EXPECT_EQ(PasswordEntries(record_.get()).Lookup("TF-0001", kTestFamilyType), c.entered);
        // The log ends with this round, while the record and its callback pointer would go on into
        // the next.
        record_->callback = nullptr;
    }

    // Describing a password ends with the cancel too.
    Restart();
    GivePasswords(*device_);
    device_->passwordsReadFromTheInstrument = true;
    ProgressLog log;
    // No count is needed here: the first block list announced is cancelled already.
    log.answer = [](uint32_t code, uintptr_t) { return code == 5 ? 1 : 0; };
    log.Attach(record_.get());
    uint8_t record[kPasswordProtectionSize] = {};
    EXPECT_EQ(device_->PasswordProtection(record, 0), 0);
    EXPECT_EQ(Code(), kErrorCancelled);
    record_->callback = nullptr;
}

// Reads the protection record back as six 16-bit words and compares them with the model's answers.
// No Restart is needed between the rows, since describing a password changes nothing the next row
// looks at.
TEST_F(DevicePasswords, PasswordProtectionDescribesEachPassword) {
    struct Case {
        const char* name;
        uint32_t index;
        bool caseSensitive;
        std::vector<uint16_t> fields; // level, mask, set bits, flags, maximum length twice
    };
    // For index 0 the password is set, so the third word has its bit 1. For index 1 that word is
    // 0, and the flags go from 1 to 3 because the case is kept, which adds 2.
    const Case cases[] = {
        {"the first password, set", 0, false, {1, 1, 1, 1, 16, 16}},
        {"the second password, not set, case kept", 1, true, {2, 2, 0, 3, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caseSensitive = c.caseSensitive;
        uint8_t record[kPasswordProtectionSize] = {};
        ASSERT_EQ(device_->PasswordProtection(record, c.index), 1) << std::hex << Code();
        std::vector<uint16_t> fields;
        for (uint32_t i = 0; i < kPasswordProtectionSize; i += 2) {
            fields.push_back(platform::LoadLE16(record + i));
        }
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(Code(), 0u);
    }
    uint8_t record[kPasswordProtectionSize] = {};
    // There are two passwords, so 2 is the first index that does not exist.
    EXPECT_EQ(device_->PasswordProtection(record, 2), 0);
    EXPECT_EQ(Code(), kErrorBadArgument) << "an index past the count";
    EXPECT_EQ(device_->PasswordProtection(nullptr, 0), 0);
    EXPECT_EQ(Code(), kErrorBadArgument);
}

// The entries are looked at through the connection and not the device, and a call on the device is
// visible there at once. The same key, serial text and type, finds them each time.
TEST_F(DevicePasswords, CachedEntriesAreStoredUpdatedAndForgotten) {
    EXPECT_EQ(device_->CachePasswordEntry(0x4, 1), 1);
    PasswordEntries entries(record_.get());
    EXPECT_EQ(entries.Lookup("TF-0001", kTestFamilyType), 0x4u);
    EXPECT_EQ(device_->CachePasswordEntry(0x1, 0), 1) << "the level replaced";
    // Replaced and not combined: 0x4 followed by 0x1 leaves 0x1, not 0x5.
    EXPECT_EQ(entries.Lookup("TF-0001", kTestFamilyType), 0x1u);
    EXPECT_EQ(device_->ForgetPassword("TF-0001", -1), 1);
    EXPECT_EQ(entries.Count(), 0u);
    // The length 7 cuts the text to "TF-0001", so the entry is found under the plain serial text.
    EXPECT_EQ(device_->SetPasswordLevel(0x8, "TF-0001XYZ", 7), 1);
    EXPECT_EQ(entries.Lookup("TF-0001", kTestFamilyType), 0x8u);
}

// ---- Custom data, status, identification, readings ----

TEST_F(DeviceOperations, CustomDataIsCopiedOutZeroFilledAndFourZeroBytesWhenThereIsNone) {
    uint8_t buffer[8];
    // A filling that is not 0 tells bytes the call wrote from bytes it left alone.
    std::memset(buffer, 0xEE, sizeof buffer);
    // Without a buffer the call tells the size: 4 while there is no custom data, for the four zero
    // bytes it would give.
    EXPECT_EQ(device_->GetCustomData(nullptr, 0), 4u);
    EXPECT_EQ(device_->GetCustomData(buffer, 4), 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));

    ASSERT_EQ(device_->SetCustomData("abcdef", 6), 1);
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t copied;
        Bytes bytes;
    };
    // The result counts the bytes of data and not the filling: a buffer of 8 takes all 8 bytes but
    // 6 is returned. With a buffer of 3, the bytes behind it must stay 0xEE.
    const Case cases[] = {
        {"a larger buffer is zero-filled behind the data", 8, 6, {'a', 'b', 'c', 'd', 'e', 'f', 0, 0}},
        {"a smaller buffer takes what fits", 3, 3, {'a', 'b', 'c', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(device_->GetCustomData(buffer, c.size), c.copied);
        EXPECT_EQ(Bytes(buffer, buffer + 8), c.bytes);
    }
    EXPECT_EQ(device_->GetCustomData(nullptr, 0), 6u);
    ASSERT_EQ(device_->SetCustomData("x", 0), 1);
    EXPECT_EQ(device_->GetCustomData(nullptr, 0), 4u) << "length 0 clears";
}

// The size of the readings record is worked out from the count, 8 x 3 + 8 = 32 for three readings.
// A count too large for that sum in 32 bits is refused before the device's own reading method is
// called.
TEST_F(DeviceOperations, GetLastReadingsSizesItsBufferWithoutWrapping) {
    EXPECT_EQ(device_->GetLastReadings(3, 0), 1);
    ASSERT_EQ(device_->readingsCalls.size(), 1u);
    const auto& call = device_->readingsCalls[0];
    EXPECT_EQ(call.layout, 0u);
    // With both limits at their highest value the range is left open, and the count alone says how
    // many readings are wanted.
    EXPECT_EQ(call.first, UINT32_MAX);
    EXPECT_EQ(call.last, UINT32_MAX);
    EXPECT_EQ(call.count, 3u);
    EXPECT_EQ(call.recordSize, 32u);

    // 8 x count + 8 would wrap to 8 or 0 in 32 bits.
    for (uint32_t count : {0x20000000u, 0x1FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        record_->errorCode = 0;
        EXPECT_EQ(device_->GetLastReadings(count, 0), 0);
        EXPECT_EQ(Code(), kErrorOutOfMemory);
    }
    // Still the one call from the beginning: the refused counts did not reach the reading method.
    EXPECT_EQ(device_->readingsCalls.size(), 1u);
}

// The identification is kept twice: its word and its length in bits go to the state, and its whole
// bytes to both sides of the image at the address the model gives for capability 20.
TEST_F(DeviceOperations, ClearStatusWordAndSetIdentification) {
    EXPECT_EQ(device_->ClearStatusWord(0), 1);
    EXPECT_EQ(device_->StatusWord(), 0u);

    Model().capability = [](uint32_t id, void* out) -> std::optional<bool> {
        if (id != 20) {
            return std::nullopt;
        }
        const uint32_t address = 0x80;
        std::memcpy(out, &address, sizeof address);
        return true;
    };
    const uint8_t identification[3] = {0x10, 0x20, 0x30};
    // 20 bits hold 2 whole bytes, so 0x10 and 0x20 are stored and the third byte is not.
    ASSERT_EQ(device_->SetIdentification(identification, 0xBEEF, 20), 1) << std::hex << Code();
    EXPECT_EQ(device_->State()->BlockWord(0), 0xBEEFu);
    EXPECT_EQ(device_->State()->BlockWord(1), 20u);
    for (TransferBuffer* side : {&device_->ReadSide(), &device_->WriteSide()}) {
        ByteBuffer probe;
        probe.areaKind = 1;
        probe.address = 0x80;
        probe.regionLength = 2;
        ASSERT_TRUE(side->ReadBlock(probe));
        EXPECT_EQ(BytesOf(probe), (Bytes{0x10, 0x20})) << "bits / 8 bytes";
    }

    // Not connected and without a model, so there is no one to name the address and the call must
    // fail.
    TestFamilyDevice bare(record_.get());
    EXPECT_EQ(bare.SetIdentification(identification, 1, 8), 0);
    EXPECT_EQ(Code(), kErrorObjectMissing) << "no model";
}

// ---- The stream form ----

class DeviceStream : public DeviceInformation {
protected:
    // A device that has read its identity and configuration, written a block and been given custom data.
    void Prepare() {
        Instrument().SetIdentity(4, 21, 90, "TF-0001");
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << Code();
        BlockListSet lists;
        // Sent to the instrument, so the block is in both the read side and the write side when
        // the device is saved.
        TestBlocks::AddWrite(lists, 5, 0x20, {1, 2, 3, 4, 5});
        ASSERT_EQ(device_->WriteBlocks(lists, 1), 1) << std::hex << Code();
        ASSERT_EQ(device_->SetCustomData("custom!", 7), 1);
    }

    bool Save(const std::string& path) {
        // The stream shares the device's connection record, which is where the tests look for the
        // reason when a save fails.
        FileStream stream(record_.get(), nullptr, 0);
        EXPECT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead | FileStream::kOpenWrite));
        const int32_t saved = device_->SaveToStream(stream);
        // Closed here so the file is complete on disk before a test reads, copies or measures it.
        EXPECT_TRUE(stream.Close());
        return saved == 1;
    }

    int32_t Load(const std::string& path, TestFamilyDevice& device) {
        // Uses the record of the device being loaded, so a failure is found there and not in the
        // record of the device that saved.
        FileStream stream(device.Owner(), nullptr, 0);
        EXPECT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
        return device.LoadFromStream(stream);
    }

    TempDir dir_{"device-stream"};
};

// Loads the file into a device that has no port and asks it what the first device knew. Any answer
// must come from the file, as there is no line to fetch it from.
TEST_F(DeviceStream, SavedThenLoadedTheModelTheWrittenBlocksAndTheCustomDataComeBack) {
    Prepare();
    const std::string path = dir_.File("device.bin");
    ASSERT_TRUE(Save(path)) << std::hex << Code();

    ScopedConnection fileRecord;
    fileRecord->parameters.kind = kConnectionKindNoPort;
    TestFamilyDevice loaded(fileRecord.get());
    const size_t sent = RequestsSent();
    ASSERT_EQ(Load(path, loaded), 1) << std::hex << fileRecord->errorCode;
    EXPECT_EQ(RequestsSent(), sent) << "a loaded device never talks to the line";

    ASSERT_NE(loaded.Model(), nullptr);
    const DeviceModel& model = *loaded.Model();
    EXPECT_EQ(model.VersionMajor(), 4);
    EXPECT_EQ(model.VersionMinor(), 21);
    EXPECT_EQ(model.IdWord(), 90);
    // The part has its own word, one more than the 90 of the model, and it comes back with it.
    EXPECT_EQ(model.Part().IdWord(), 91);

    for (TransferBuffer* side : {&loaded.ReadSide(), &loaded.WriteSide()}) {
        ByteBuffer probe;
        probe.areaKind = 5;
        probe.address = 0x20;
        probe.regionLength = 5;
        ASSERT_TRUE(side->ReadBlock(probe));
        EXPECT_EQ(BytesOf(probe), (Bytes{1, 2, 3, 4, 5}));
    }
    char custom[8] = {};
    // 7 bytes copied into a buffer of 8: the last one is zero-filled and ends the text for the
    // comparison below.
    EXPECT_EQ(loaded.GetCustomData(custom, sizeof custom), 7u);
    EXPECT_STREQ(custom, "custom!");

    // What was read before the save answers the loaded device's questions.
    auto about = Record<kAboutRecordSize>();
    // The save read the about record for the header, so its blocks are in the saved image.
    EXPECT_EQ(loaded.GetAboutInfo(about.data(), 0), 1) << std::hex << fileRecord->errorCode;
    EXPECT_STREQ(reinterpret_cast<const char*>(about.data() + kAboutDescriptionOffset), "Cold room 3");

    // The header: the stream type, the model's words and the configuration summary, in the 184 bytes a
    // reader takes.
    FileStream stream(fileRecord.get(), nullptr, 0);
    ASSERT_TRUE(stream.Open(path.c_str(), FileStream::kOpenRead));
    DeviceStreamHeader header;
    ASSERT_TRUE(header.Read(stream));
    // The header must take exactly its fixed size, or the parts behind it would be read from the
    // wrong place.
    EXPECT_EQ(stream.Position(), DeviceStreamHeader::kSize);
    EXPECT_EQ(header.streamType, 0u);
    // Two groups of three: the model's version and word, then those of its part, where the word is
    // 91.
    EXPECT_EQ(std::vector<uint16_t>(header.modelWords, header.modelWords + 6),
              (std::vector<uint16_t>{4, 21, 90, 4, 21, 91}));
    EXPECT_STREQ(header.serial, "TF-0001");
    EXPECT_STREQ(header.description, "Cold room 3");
    // The same values that the fixture put into the instrument's settings, now read back from the
    // summary.
    EXPECT_EQ(header.flagWord, 0x0031);
    EXPECT_EQ(Bytes(header.memoryBytes, header.memoryBytes + 5), (Bytes{5, 4, 3, 2, 1}));
    EXPECT_EQ(header.readingCount, 1234u);
    EXPECT_EQ(header.interval, 60u);
    EXPECT_EQ(header.channelCount, 2);
}

// A cancel from the progress callback while the device's configuration is read for the header ends the save:
// nothing is written and the answer is "cancelled", not a file with an empty summary reported as saved.
TEST_F(DeviceStream, ACancelWhileTheConfigurationIsReadEndsTheSave) {
    Prepare();
    struct Case {
        const char* name;
        int announcement; // the block list at whose announcement (code 5) the callback cancels
    };
    const Case cases[] = {
        {"while the about record is read", 1},
        {"while the other records are read", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own for each row, so its size speaks for that save alone.
        const std::string path = dir_.File(std::string("cancelled-") + std::to_string(c.announcement) + ".bin");
        int announcements = 0;
        ProgressLog log;
        // Answers with a cancel at one chosen announcement: the first belongs to the about record,
        // the second to the others.
        log.answer = [&](uint32_t code, uintptr_t) { return code == 5 && ++announcements == c.announcement ? 1 : 0; };
        log.Attach(record_.get());
        record_->errorCode = 0;
        EXPECT_FALSE(Save(path));
        EXPECT_EQ(Code(), kErrorCancelled);
        // The file exists, since opening it created it, but the save stopped before its first
        // byte.
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        record_->callback = nullptr;
    }
}

// Cuts a good file at four places, so that the load runs out of data in a different part each
// time. The load must fail with a reason and leave no custom data behind.
TEST_F(DeviceStream, AShortOrInconsistentFileIsRefusedWithoutACrash) {
    Prepare();
    const std::string path = dir_.File("device.bin");
    ASSERT_TRUE(Save(path));
    const uintmax_t size = std::filesystem::file_size(path);
    struct Case {
        const char* name;
        uintmax_t keep;
    };
    // Measured from the 184 bytes of the header: 189 is inside the model's 12 bytes, and 206 is
    // ten bytes into the image that follows them. Taking 3 from the end leaves 4 of the 7 bytes of
    // custom data.
    const Case cases[] = {
        {"cut inside the header", 100},
        {"cut inside the model's state", DeviceStreamHeader::kSize + 5},
        {"cut inside the image", DeviceStreamHeader::kSize + 12 + 10},
        {"custom data shorter than its length", size - 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cut = dir_.File("cut.bin");
        // The cut file has the same name in each round, so the copy must be allowed to replace it.
        std::filesystem::copy_file(path, cut, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(cut, c.keep);
        ScopedConnection fileRecord;
        fileRecord->parameters.kind = kConnectionKindNoPort;
        TestFamilyDevice loaded(fileRecord.get());
        EXPECT_EQ(Load(cut, loaded), 0);
        EXPECT_NE(fileRecord->errorCode, 0u);
        // 4 is the answer of a device without custom data, so the bytes that were read before the
        // end of the file have not been kept.
        EXPECT_EQ(loaded.GetCustomData(nullptr, 0), 4u) << "no half-read custom data";
    }
}

} // namespace
} // namespace kx::test
