#include "devices/thermometer/Type7Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/models/DeviceMemory.h"
#include "core/models/MemoryArea.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "devices/ProductIdentification.h"
#include "devices/thermometer/ThermometerCommands.h"
#include "devices/thermometer/Type7Model.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ThermometerSerialProfile.h"
#include "tools/thermometer/ThermometerFrame.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {
namespace {

using Bytes = std::vector<uint8_t>;

class ScopedConnection {
public:
    ScopedConnection() : record_(ConnectionRecord::Create(nullptr)) {
        record_->parameters.kind = kConnectionKindSerial;
    }
    ~ScopedConnection() { ConnectionRecord::Destroy(record_); }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ConnectionRecord* get() const { return record_; }
    ConnectionRecord* operator->() const { return record_; }

private:
    ConnectionRecord* record_;
};

Bytes DataOf(const ByteBuffer& buffer) {
    return buffer.Data() == nullptr ? Bytes() : Bytes(buffer.Data(), buffer.Data() + buffer.Length());
}

Type7User User(const char* name, const char* password, uint32_t rights) {
    Type7User user;
    std::strncpy(user.name, name, sizeof user.name - 1);
    std::strncpy(user.password, password, sizeof user.password - 1);
    user.rights = rights;
    return user;
}

// ---- The user table ----

struct LogOnCase {
    const char* name;
    std::vector<Type7User> users;
    bool unrestricted;
    const char* logName;
    const char* logPassword;
    bool accepted;
    uint16_t current;
    bool rightsKnown;
    uint32_t rights;
};

const LogOnCase kLogOnCases[] = {
    {"an empty table takes an empty name and password", {}, false, "", "", true, 0, true, 0xFFFF},
    {"an empty table refuses a name", {}, false, "Anna", "", false, kType7NoUser, true, 0xFFFF},
    {"an empty table refuses a password", {}, false, "", "pw", false, kType7NoUser, true, 0xFFFF},
    {"the name may differ in letter case",
     {User("Anna", "secret", 0x0101), User("Ben", "", 0x0002)},
     false,
     "aNNA",
     "secret",
     true,
     0,
     true,
     0x0101},
    {"the password may not differ in letter case",
     {User("Anna", "secret", 0x0101)},
     false,
     "Anna",
     "Secret",
     false,
     kType7NoUser,
     false,
     0},
    {"a longer name does not match", {User("Anna", "", 1)}, false, "Annabel", "", false, kType7NoUser, false, 0},
    {"a shorter password does not match",
     {User("Anna", "secret", 1)},
     false,
     "Anna",
     "secre",
     false,
     kType7NoUser,
     false,
     0},
    {"two empty passwords match",
     {User("Anna", "x", 1), User("Ben", "", 0x0040)},
     false,
     "ben",
     "",
     true,
     1,
     true,
     0x0040},
    {"a password given where none is stored is refused",
     {User("Ben", "", 2)},
     false,
     "Ben",
     "pw",
     false,
     kType7NoUser,
     false,
     0},
    {"an empty name never matches", {User("", "", 2)}, false, "", "", false, kType7NoUser, false, 0},
    {"the first user whose password matches wins",
     {User("Anna", "one", 1), User("ANNA", "two", 2), User("anna", "two", 4)},
     false,
     "Anna",
     "two",
     true,
     1,
     true,
     2},
    {"without restriction anyone is user 0 with every right",
     {User("Anna", "secret", 1)},
     true,
     "Nobody",
     "wrong",
     true,
     0,
     true,
     0xFFFF},
};

TEST(Type7DeviceState, LogOnUserAndCurrentUserRights) {
    for (const LogOnCase& c : kLogOnCases) {
        SCOPED_TRACE(c.name);
        ScopedConnection record;
        Type7DeviceState state(record.get());
        for (uint32_t i = 0; i < c.users.size(); ++i) {
            ASSERT_TRUE(state.SetUser(c.users[i], i));
        }
        if (c.unrestricted) {
            record->accessWords[3] = kAccessUnrestricted;
            record->accessSelector = kAccessSelectTemporary;
        }
        EXPECT_EQ(state.LogOnUser(c.logName, c.logPassword), c.accepted);
        EXPECT_EQ(state.CurrentUser(), c.current);
        uint32_t rights = 0xDEAD;
        EXPECT_EQ(state.CurrentUserRights(rights), c.rightsKnown);
        EXPECT_EQ(rights, c.rights);
        // The current user's name, when a table user is current, is that user's.
        if (c.accepted && !c.users.empty()) {
            ASSERT_NE(state.CurrentUserName(), nullptr);
            EXPECT_STREQ(state.CurrentUserName(), c.users[c.current].name);
            EXPECT_TRUE(state.IsCurrentUser(c.users[c.current].name));
        }
    }
}

TEST(Type7DeviceState, UserTableGrowsByFourAndShrinksKeepingTheFirst) {
    ScopedConnection record;
    Type7DeviceState state(record.get());

    // The empty table with user 0 current answers an empty user with every right.
    Type7User user;
    EXPECT_FALSE(state.GetUser(user, 0)) << "no user is current yet";
    ASSERT_TRUE(state.LogOnUser("", ""));
    ASSERT_TRUE(state.GetUser(user, 5));
    EXPECT_STREQ(user.name, "");
    EXPECT_EQ(user.rights, Type7User::kAllRights);
    EXPECT_STREQ(state.CurrentUserName(), "");

    ASSERT_TRUE(state.SetUser(User("A", "", 1), 0));
    EXPECT_EQ(state.UserCapacity(), 4u);
    ASSERT_TRUE(state.SetUser(User("D", "", 4), 3));
    EXPECT_EQ(state.UserCount(), 4u);
    ASSERT_TRUE(state.SetUser(User("E", "", 5), 6)) << "one step of four reaches it";
    EXPECT_EQ(state.UserCapacity(), 8u);
    EXPECT_EQ(state.UserCount(), 7u);
    EXPECT_FALSE(state.SetUser(User("F", "", 6), 12)) << "beyond one step of growth";
    EXPECT_EQ(state.UserCount(), 7u);

    ASSERT_TRUE(state.ReserveUsers(2));
    EXPECT_EQ(state.UserCount(), 2u);
    EXPECT_EQ(state.UserCapacity(), 2u);
    ASSERT_TRUE(state.GetUser(user, 0));
    EXPECT_STREQ(user.name, "A");
    EXPECT_FALSE(state.GetUser(user, 2));

    // A name too long for its field is cut, never read past.
    Type7User longName;
    std::memset(longName.name, 'x', sizeof longName.name);
    ASSERT_TRUE(state.SetUser(longName, 1));
    ASSERT_TRUE(state.GetUser(user, 1));
    EXPECT_EQ(std::strlen(user.name), sizeof user.name - 1);

    state.Clear();
    EXPECT_EQ(state.UserCount(), 0u);
    EXPECT_EQ(state.UserCapacity(), 0u);
}

// A log-on lasts until the next log-on or until the table is cleared: a table read in afterwards does not
// hand the rights of whoever now stands at the old place to the caller.
TEST(Type7DeviceState, ClearingTheTableEndsTheLogOn) {
    ScopedConnection record;
    Type7DeviceState state(record.get());
    ASSERT_TRUE(state.SetUser(User("Anna", "pw", 0x0001), 0));
    ASSERT_TRUE(state.SetUser(User("Ben", "", 0x0002), 1));
    ASSERT_TRUE(state.LogOnUser("ben", ""));
    ASSERT_EQ(state.CurrentUser(), 1);

    state.Clear();
    EXPECT_EQ(state.CurrentUser(), kType7NoUser);
    ASSERT_TRUE(state.SetUser(User("Admin", "x", 0xFFFF), 0));
    ASSERT_TRUE(state.SetUser(User("Root", "y", 0xFFFF), 1));
    uint32_t rights = 0xDEAD;
    EXPECT_FALSE(state.CurrentUserRights(rights));
    EXPECT_EQ(rights, 0u);
    EXPECT_EQ(state.CurrentUserName(), nullptr);
    EXPECT_FALSE(state.HasRights(0x0002));
}

// Clearing lets go of the owned object and the u16 word but keeps the flag word, which identification
// marks; a reset zeroes everything.
TEST(Type7DeviceState, ClearKeepsTheFlagWordAndResetZeroesIt) {
    struct Counted : Type7OwnedObject {
        explicit Counted(int& deleted) : deleted_(deleted) {}
        ~Counted() override { ++deleted_; }
        int& deleted_;
    };
    ScopedConnection record;
    Type7DeviceState state(record.get());
    int deleted = 0;
    state.SetOwned(0, new Counted(deleted));
    state.SetOwned(1, nullptr); // any other slot is ignored
    state.SetFlags(0x0003);
    state.SetWord(0x1234);
    ASSERT_NE(state.GetOwned(0), nullptr);
    EXPECT_EQ(state.GetOwned(1), nullptr);

    state.Clear();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(state.GetOwned(0), nullptr);
    EXPECT_EQ(state.Word(), 0);
    EXPECT_EQ(state.Flags(), 0x0003u);

    state.SetWord(7);
    state.Reset();
    EXPECT_EQ(state.Flags(), 0u);
    EXPECT_EQ(state.Word(), 0);
}

TEST(Type7DeviceState, RightsAndCurrentUserOffASerialConnection) {
    ScopedConnection record;
    Type7DeviceState state(record.get());
    ASSERT_TRUE(state.SetUser(User("Anna", "pw", 0x0003), 0));
    ASSERT_TRUE(state.LogOnUser("anna", "pw"));
    EXPECT_TRUE(state.HasRights(0x0001));
    EXPECT_FALSE(state.HasRights(0x0005));
    EXPECT_FALSE(state.IsCurrentUser("anna")) << "the name must match exactly";
    EXPECT_FALSE(state.IsCurrentUser(""));

    record->parameters.kind = 0; // no serial line: no restriction
    EXPECT_TRUE(state.HasRights(0x0005));
    EXPECT_TRUE(state.IsCurrentUser("anna"));
}

// ---- Framing ----

// A thermometer device with its frame format, model and a connection holder, not opened.
struct FramedDevice {
    ScopedConnection record;
    std::unique_ptr<DeviceBase> base;
    Type7Device* device = nullptr;

    FramedDevice() {
        base = DeviceBaseFactory(record.get(), 7);
        device = dynamic_cast<Type7Device*>(base.get());
        EXPECT_NE(device, nullptr);
        EXPECT_EQ(device->CreateInfoObject(), 1);
        EXPECT_EQ(device->CreateModel(), 1);
        EXPECT_TRUE(device->AttachConnection(kConnectionTypeSerial, "COM7"));
    }
    Type7Model& Model() const { return *static_cast<Type7Model*>(device->Model()); }

    // The identity reply as the device keeps it: code, L, 64 payload bytes with the link word at 10-11.
    void TakeIdentityReply(uint16_t linkWord, uint32_t readings = 0) {
        ByteBuffer reply;
        reply.areaKind = kType7ReplyKind;
        reply.address = 0xA1;
        Bytes data(3 + 64, 0);
        data[0] = 0xA1;
        data[1] = 64;
        data[3] = 0x20; // firmware 1.20
        data[4] = 0x01;
        platform::StoreLE16(&data[3 + 10], linkWord);
        platform::StoreLE32(&data[3 + 12], 8000); // memory capacity
        platform::StoreLE32(&data[3 + 16], readings);
        ASSERT_TRUE(reply.Append(data.data(), static_cast<uint32_t>(data.size())));
        SystemTime now{};
        device->OnReply(reply, &now);
    }
};

ByteBuffer Built(ThermometerCommands& commands, bool (ThermometerCommands::*build)(DeviceRequest&)) {
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    DeviceRequest exchange;
    exchange.Init(&reply, &request, &expected);
    EXPECT_TRUE((commands.*build)(exchange));
    return request;
}

TEST(Type7DeviceFraming, RequestsCarryTheFrontAndCrcOfTheirLinkWord) {
    FramedDevice f;
    ThermometerCommands commands(f.record.get());
    const ByteBuffer identity = Built(commands, &ThermometerCommands::RequestIdentity);
    const ByteBuffer clock = Built(commands, &ThermometerCommands::RequestClock);

    struct Step {
        const char* name;
        const ByteBuffer* request;
        uint16_t linkWordBefore; // from an identity reply taken first; 0: none taken
        Bytes wire;
        uint16_t linkWordAfter;
    };
    const Step steps[] = {
        {"the identity request as the wire shows it", &identity, 0, {0x5A, 0x00, 0x00, 0xA0, 0x00, 0x00}, 0},
        {"a request before any identity reply", &clock, 0, tools::BuildThermometerFrame(0, 0xB4, {}), 0},
        {"a request after the identity reply", &clock, 0xBEEF, tools::BuildThermometerFrame(0xBEEF, 0xB4, {}), 0xBEEF},
        {"the identity request goes with 0 and forgets the word", &identity, 0x1234,
         tools::BuildThermometerFrame(0, 0xA0, {}), 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.linkWordBefore != 0) {
            f.TakeIdentityReply(step.linkWordBefore);
            EXPECT_EQ(f.device->LinkWord(), step.linkWordBefore);
        }
        ByteBuffer request(*step.request);
        const Bytes before = DataOf(request);
        ASSERT_EQ(f.device->AppendChecksum(request), 1);
        const Bytes framed = DataOf(request);
        ASSERT_GE(framed.size(), step.wire.size());
        EXPECT_EQ(Bytes(framed.begin(), framed.begin() + step.wire.size()), step.wire);
        EXPECT_EQ(framed,
                  tools::BuildThermometerFrame(step.linkWordAfter, before[0], Bytes(before.begin() + 3, before.end())));
        EXPECT_EQ(f.device->LinkWord(), step.linkWordAfter);
        // Taken off again, the request is what it was.
        ASSERT_EQ(f.device->TrimReply(request), 1);
        EXPECT_EQ(DataOf(request), before);
    }
}

TEST(Type7DeviceFraming, TheExpectedReplyGetsTheFrontAlone) {
    FramedDevice f;
    f.TakeIdentityReply(0x4321);
    ByteBuffer expected;
    const uint8_t head[] = {0xB5, 0x0C};
    ASSERT_TRUE(expected.Append(head, sizeof head));
    ASSERT_EQ(f.device->AppendChecksumIf(expected, 0), 1);
    EXPECT_EQ(DataOf(expected), (Bytes{0x5A, 0x21, 0x43, 0xB5, 0x0C}));
    ASSERT_EQ(f.device->TrimReplyIf(expected, 0), 1);
    EXPECT_EQ(DataOf(expected), (Bytes{0xB5, 0x0C}));
    EXPECT_EQ(f.device->GetChecksumType(), 7);
}

TEST(Type7DeviceFraming, CachedRepliesAreFoundUnderTheReplyCode) {
    FramedDevice f;
    ThermometerCommands commands(f.record.get());
    ByteBuffer reply;
    ByteBuffer request = Built(commands, &ThermometerCommands::RequestClock);
    DeviceRequest exchange;
    exchange.Init(&reply, &request, nullptr);
    EXPECT_EQ(f.device->FindCachedReply(exchange), 0);

    ByteBuffer cached;
    cached.areaKind = kType7ReplyKind;
    cached.address = 0xB5;
    const uint8_t clockReply[] = {0xB5, 2, 0, 0x11, 0x22};
    ASSERT_TRUE(cached.Append(clockReply, sizeof clockReply));
    ASSERT_TRUE(f.device->ReadSide().StoreBlock(cached));

    const Bytes before = DataOf(request);
    EXPECT_EQ(f.device->FindCachedReply(exchange), 1);
    EXPECT_EQ(DataOf(reply), (Bytes{0xB5, 2, 0, 0x11, 0x22}));
    EXPECT_EQ(DataOf(request), before) << "the request is put back as it was";
    EXPECT_EQ(request.address, 0xB4u);
}

// ---- The saved flag ----

TEST(Type7DeviceSavedFlag, ConfigurationWaitsUntilTheReadingsAreSaved) {
    FramedDevice f;
    f.TakeIdentityReply(0x1111, 5);
    ASSERT_EQ(f.Model().ReadingCount(), 5u);

    f.record->errorCode = 0;
    EXPECT_EQ(f.device->CheckReady(), 0);
    EXPECT_EQ(f.record->errorCode, kErrorSaveBeforeReset);
    ExtendedInfoRequest request;
    request.modelId = 7;
    request.selector = 1;
    request.kind = 1;
    f.record->errorCode = 0;
    EXPECT_EQ(f.device->SetExtendedInfo(&request, 1), 0);
    EXPECT_EQ(f.record->errorCode, kErrorSaveBeforeReset);
    request.modelId = 2;
    f.record->errorCode = 0;
    EXPECT_EQ(f.device->SetExtendedInfo(&request, 1), 0);
    EXPECT_EQ(f.record->errorCode, kErrorBadArgument) << "another device type's request";
    f.record->errorCode = 0;
    EXPECT_EQ(f.device->SetExtendedInfo(nullptr, 1), 0);
    EXPECT_EQ(f.record->errorCode, kErrorObjectMissing);

    // The save export raises the flag once the file is in place: the readings counted then are covered.
    f.device->MarkSaved();
    EXPECT_TRUE(f.device->Saved());
    EXPECT_EQ(f.device->CheckReady(), 1);
    BlockListSet nothing;
    f.device->WriteBlocks(nothing, 0);
    EXPECT_EQ(f.Model().ReadingCount(), 0u) << "a write after the save counts the readings as gone";

    // Readings the instrument logged after the save are not covered by it.
    f.TakeIdentityReply(0x1111, 7);
    EXPECT_TRUE(f.device->Saved());
    f.record->errorCode = 0;
    EXPECT_EQ(f.device->CheckReady(), 0);
    EXPECT_EQ(f.record->errorCode, kErrorSaveBeforeReset);
    f.device->WriteBlocks(nothing, 0);
    EXPECT_EQ(f.Model().ReadingCount(), 7u) << "unsaved readings are never counted away";

    // Off a serial line nothing is read from an instrument, so nothing can be lost.
    f.record->parameters.kind = 0;
    EXPECT_EQ(f.device->CheckReady(), 1);
}

TEST(Type7DeviceSavedFlag, AnEmptyInstrumentIsReadyAndPasswordsAreNotTaken) {
    FramedDevice f;
    EXPECT_EQ(f.device->CheckReady(), 1) << "no readings known";
    f.TakeIdentityReply(0x1111, 0);
    EXPECT_EQ(f.device->CheckReady(), 1);
    f.record->errorCode = 0;
    EXPECT_EQ(f.device->ConfirmPassword("secret", -1, 1), 0);
    EXPECT_EQ(f.record->errorCode, kErrorNotSupported);
    f.record->errorCode = 0;
    EXPECT_EQ(f.device->GetReadings(1, nullptr, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(f.record->errorCode, kErrorNotSupported) << "layouts below 2";
    f.record->errorCode = 0;
    EXPECT_EQ(f.device->GetReadings(2, nullptr, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(f.record->errorCode, kErrorBadArgument);
    f.record->parameters.kind = 0;
    f.record->errorCode = 0;
    EXPECT_EQ(f.device->LogOn("Anna", "pw"), 0u);
    EXPECT_EQ(f.record->errorCode, kErrorLogonRefused);
}

TEST(Type7DeviceBuffers, ClosingTheReadingsAreaZeroesTheCachedCount) {
    FramedDevice f;
    ByteBuffer identity;
    identity.areaKind = kType7ReplyKind;
    identity.address = 0xA1;
    Bytes data(3 + 64, 0);
    data[0] = 0xA1;
    data[1] = 64;
    platform::StoreLE32(&data[3 + 16], 25);
    ASSERT_TRUE(identity.Append(data.data(), static_cast<uint32_t>(data.size())));
    ASSERT_TRUE(f.device->ReadSide().StoreBlock(identity));

    ByteBuffer close;
    close.areaKind = kType7ReplyKind;
    close.address = 0xD6;
    const uint8_t closeBytes[] = {0xD6, 1, 0, 2};
    ASSERT_TRUE(close.Append(closeBytes, sizeof closeBytes));
    ASSERT_EQ(f.device->AddBlockToBuffers(close, 1), 1);

    for (TransferBuffer* side : {&f.device->ReadSide(), &f.device->WriteSide()}) {
        ByteBuffer found;
        found.areaKind = kType7ReplyKind;
        found.address = 0xA1;
        ASSERT_TRUE(side->ReadBlock(found));
        ASSERT_EQ(found.Length(), 3u + 64);
        EXPECT_EQ(platform::LoadLE32(found.Data() + 3 + 16), 0u);
    }
}

// Sizes sent to the instrument (flag 1) reach the cached area table on both sides; sizes only handed over
// (flag 0) reach the write side's, and the read side keeps what the instrument holds.
TEST(Type7DeviceBuffers, WrittenAreaSizesReachTheCachedAreaTable) {
    for (const uint32_t sent : {0u, 1u}) {
        SCOPED_TRACE(sent);
        FramedDevice f;
        f.TakeIdentityReply(0x1111, 0); // sizes up to the memory capacity, 8000
        ByteBuffer table;
        table.areaKind = kType7ReplyKind;
        table.address = 0xC3;
        Bytes data = {0xC3, 18, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
        platform::StoreLE32(&data[5], 100);
        platform::StoreLE32(&data[11], 200);
        platform::StoreLE32(&data[17], 300);
        ASSERT_TRUE(table.Append(data.data(), static_cast<uint32_t>(data.size())));
        ASSERT_TRUE(f.device->ReadSide().StoreBlock(table));

        ByteBuffer sizes;
        sizes.areaKind = kType7ReplyKind;
        sizes.address = 0xC0;
        Bytes request = {0xC0, 6, 0, 2, 0, 0, 0, 0, 0};
        platform::StoreLE32(&request[5], 500);
        ASSERT_TRUE(sizes.Append(request.data(), static_cast<uint32_t>(request.size())));
        ASSERT_EQ(f.device->AddBlockToBuffers(sizes, sent), 1);

        for (const bool writeSide : {false, true}) {
            SCOPED_TRACE(writeSide ? "write side" : "read side");
            ByteBuffer found;
            found.areaKind = kType7ReplyKind;
            found.address = 0xC3;
            ASSERT_TRUE((writeSide ? f.device->WriteSide() : f.device->ReadSide()).ReadBlock(found));
            const Bytes bytes = DataOf(found);
            ASSERT_EQ(bytes.size(), data.size());
            // Area 2 takes the size written where it applies; the others keep theirs, in place.
            EXPECT_EQ(platform::LoadLE32(&bytes[5]), 100u);
            EXPECT_EQ(platform::LoadLE32(&bytes[11]), sent != 0 || writeSide ? 500u : 200u);
            EXPECT_EQ(platform::LoadLE32(&bytes[17]), 300u);
            EXPECT_EQ(bytes[3], 1);
            EXPECT_EQ(bytes[9], 2);
            EXPECT_EQ(bytes[15], 3);
        }
    }
}

// ---- Over a real line, against the simulated thermometer ----

constexpr uint32_t kPort = 7;
constexpr uint16_t kInstrumentLinkWord = 0x4321;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// An instrument with a database, users and readings, at a link word of its own.
tools::ThermometerScenario SmallInstrument(uint16_t transferSize) {
    tools::ThermometerScenario scenario;
    scenario.linkWord = kInstrumentLinkWord;
    scenario.transferSize = transferSize;
    tools::ThermometerSubEntry oven{Text("Oven"), 1650, 1400, 1, 10, {Text("Cook on"), Text("Throw away")}};
    tools::ThermometerSubEntry fridge{Text("Fridge"), 410, 330, 2, 0, {}};
    scenario.entries = {{Text("Chicken"), {oven, fridge}}, {Text("Soup"), {}}};
    scenario.users = {{Text("Anna"), "1234", Text("secret"), 0x0100}, {Text("Ben"), "", {}, 0}};
    const int64_t start = tools::ThermometerSeconds({2024, 3, 5, 10, 0, 0});
    for (int i = 0; i < 12; ++i) {
        scenario.readings.push_back(
            {1, static_cast<uint8_t>(1 + i % 2), 1, static_cast<int16_t>(1600 + i), start + 600 * i, 0});
    }
    return scenario;
}

class Type7DeviceOverALine : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StoreThermometerSerialProfile()); }

    void Connect(const tools::ThermometerScenario& scenario) {
        peer_ = std::make_unique<tools::ThermometerPeer>(scenario);
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        base_ = DeviceBaseFactory(record_.get(), 7);
        device_ = dynamic_cast<Type7Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM7"));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(7, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << record_->errorContext;
    }

    Type7Model& Model() const { return *static_cast<Type7Model*>(device_->Model()); }

    // Reads the memory the extended-information lists of a group name.
    void ReadGroupMemory(uint32_t group) {
        ExtendedInfoRequest request;
        request.modelId = 7;
        request.selector = group;
        request.kind = 1;
        BlockListSet lists;
        ASSERT_TRUE(Model().BuildExtendedInfoList(lists, &request));
        ASSERT_EQ(device_->ReadBlocks(lists, 1), 1) << std::hex << record_->errorCode;
    }

    Bytes ImageBytes(uint32_t kind, uint32_t length) {
        const MemoryArea* area = device_->ReadSide().Image().Area(kind);
        if (area == nullptr || !area->IsCovered({0, length})) {
            return {};
        }
        Bytes bytes(length);
        EXPECT_TRUE(area->Read(bytes.data(), {0, length}, false));
        return bytes;
    }

    ScopedConnection record_;
    std::unique_ptr<tools::ThermometerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type7Device* device_ = nullptr;
};

// The most recent readings, however many are asked for: never more are written than the buffer made for
// the count holds (the sanitizers watch), and a count whose buffer cannot be sized fails as memory.
TEST_F(Type7DeviceOverALine, LastReadingsForAnyCount) {
    ASSERT_NO_FATAL_FAILURE(Connect(SmallInstrument(1024)));
    ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << record_->errorCode;
    for (const uint32_t count : {0u, 1u, 5u, 12u, 40u}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(device_->GetLastReadings(count, 0), 1) << std::hex << record_->errorCode;
    }
    record_->errorCode = 0;
    EXPECT_EQ(device_->GetLastReadings(UINT32_MAX, 0), 0);
    EXPECT_EQ(record_->errorCode, kErrorOutOfMemory);
}

TEST_F(Type7DeviceOverALine, VersionInfoWithLinkWordZeroOnlyInTheIdentityRequest) {
    ASSERT_NO_FATAL_FAILURE(Connect(SmallInstrument(1024)));
    uint8_t version[22] = {22};
    ASSERT_EQ(device_->GetVersionInfo(version, 0), 1) << std::hex << record_->errorCode << " " << record_->errorContext;
    EXPECT_EQ(platform::LoadLE32(version + 4), 7u);
    EXPECT_EQ(platform::LoadLE16(version + 8), 1u);
    EXPECT_EQ(platform::LoadLE16(version + 10), 20u);
    EXPECT_EQ(device_->LinkWord(), kInstrumentLinkWord);

    const std::vector<tools::ThermometerLogEntry> log = peer_->Log();
    size_t identities = 0;
    for (const tools::ThermometerLogEntry& entry : log) {
        SCOPED_TRACE(entry.command);
        EXPECT_EQ(entry.fault, "none");
        if (entry.command == 0xA0) {
            ++identities;
            EXPECT_EQ(entry.linkWord, 0);
        } else {
            EXPECT_EQ(entry.linkWord, kInstrumentLinkWord);
        }
    }
    EXPECT_EQ(identities, 1u);
    EXPECT_GT(log.size(), identities) << "the preparation sequence follows the identity";
}

TEST_F(Type7DeviceOverALine, ARetryCarriesAFreshFrontAndCrc) {
    tools::ThermometerScenario scenario = SmallInstrument(1024);
    tools::ThermometerFaultRule silence;
    silence.command = 0xB8;
    silence.from = 1;
    silence.onward = false;
    silence.fault.kind = tools::ThermometerFaultKind::Line;
    silence.fault.line = tools::Fault::Silence();
    scenario.faults.push_back(silence);
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << record_->errorCode;

    // Every frame that reached the instrument is whole and good; the link-status request went twice, the
    // same both times, with the instrument's link word.
    const Bytes received = peer_->ReceivedBytes();
    const Bytes linkStatus = tools::BuildThermometerFrame(kInstrumentLinkWord, 0xB8, {});
    size_t statusRequests = 0;
    size_t at = 0;
    while (at < received.size()) {
        const tools::ThermometerScan scan =
            tools::ScanThermometerFrames(std::span<const uint8_t>(received.data() + at, received.size() - at));
        ASSERT_EQ(scan.skip, 0u) << "stray bytes at " << at;
        ASSERT_GT(scan.length, 0u);
        ASSERT_TRUE(scan.checksumGood);
        const Bytes frame(received.begin() + at, received.begin() + at + scan.length);
        if (frame[3] == 0xB8) {
            ++statusRequests;
            EXPECT_EQ(frame, linkStatus);
        }
        at += scan.length;
    }
    EXPECT_EQ(statusRequests, 2u);
}

// An identity reply spoilt on the line inside a read list: the identity request goes again with link word
// 0, and the requests after it carry the word of the answer taken, not the one of the spoilt answer nor the
// one known before. The instrument hands out a new word at every identity answer, so any other word would
// go unanswered.
TEST_F(Type7DeviceOverALine, ARepeatedIdentityRequestBringsTheWordTheRequestsAfterItCarry) {
    struct Case {
        const char* name;
        tools::Fault fault;
    };
    const Case cases[] = {{"a bad checksum", tools::Fault::BadChecksum()}, {"silence", tools::Fault::Silence()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base_.reset();
        peer_.reset();
        constexpr uint16_t kStep = 0x0101;
        tools::ThermometerScenario scenario = SmallInstrument(1024);
        scenario.linkWordStep = kStep;
        tools::ThermometerFaultRule spoilt;
        spoilt.command = 0xA0;
        spoilt.from = 2; // the first identity request of the read list
        spoilt.onward = false;
        spoilt.fault.line = c.fault;
        scenario.faults.push_back(spoilt);
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << record_->errorCode;
        ASSERT_EQ(device_->LinkWord(), kInstrumentLinkWord);
        ASSERT_NO_FATAL_FAILURE(ReadGroupMemory(4));

        const uint16_t taken = static_cast<uint16_t>(kInstrumentLinkWord + 2 * kStep);
        EXPECT_EQ(device_->LinkWord(), taken);
        const std::vector<tools::ThermometerLogEntry> log = peer_->Log();
        size_t identities = 0;
        size_t after = 0;
        for (const tools::ThermometerLogEntry& entry : log) {
            SCOPED_TRACE(tools::FormatThermometerLogEntry(entry, peer_->StartMs()));
            if (entry.command == 0xA0) {
                EXPECT_EQ(entry.linkWord, 0);
                ++identities;
            } else if (identities == 3) {
                EXPECT_EQ(entry.linkWord, taken);
                ++after;
            }
        }
        EXPECT_EQ(identities, 3u);
        EXPECT_GT(after, 0u) << "the list went on after the identity";
        const Bytes received = peer_->ReceivedBytes();
        for (size_t at = 0; at < received.size();) {
            const tools::ThermometerScan scan =
                tools::ScanThermometerFrames(std::span<const uint8_t>(received.data() + at, received.size() - at));
            ASSERT_EQ(scan.skip, 0u) << "stray bytes at " << at;
            ASSERT_GT(scan.length, 0u);
            EXPECT_TRUE(scan.checksumGood);
            at += scan.length;
        }
    }
}

// The read lists of the users and readings groups bring the instrument's areas into the memory image byte
// for byte, in reads no larger than the instrument's largest reply and never past an area's end: areas 1
// and 3 whole, area 2 as far as the readings counted reach or, when the count says more than the area
// holds, to the area's end. With rates above 9600 offered, the reads run at the rate agreed, the port at
// the same rate throughout.
TEST_F(Type7DeviceOverALine, MemoryReadEqualsTheInstrumentsAreasAtEveryTransferSize) {
    struct Case {
        const char* name;
        uint16_t transferSize;
        uint8_t speedMask = 0x0F;
        std::optional<uint32_t> readingsArea = {}; // area 2's size; nothing: the rest of the capacity
        std::optional<uint32_t> readingCount = {}; // the count the identity reply gives; nothing: the readings
    };
    const Case cases[] = {
        {.name = "transfer size 9", .transferSize = 9},
        {.name = "transfer size 64", .transferSize = 64},
        {.name = "transfer size 1024", .transferSize = 1024},
        {.name = "transfer size 64 at 57600 baud", .transferSize = 64, .speedMask = 0x48},
        {.name = "more readings counted than the readings area holds",
         .transferSize = 64,
         .readingsArea = 55,
         .readingCount = 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base_.reset();
        peer_.reset();
        tools::ThermometerScenario scenario = SmallInstrument(c.transferSize);
        scenario.speedMask = c.speedMask;
        scenario.areaSizes[2] = c.readingsArea;
        scenario.readingCount = c.readingCount;
        ASSERT_NO_FATAL_FAILURE(Connect(scenario));
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << record_->errorCode;
        const size_t identification = peer_->Log().size();
        ASSERT_NO_FATAL_FAILURE(ReadGroupMemory(2));
        ASSERT_NO_FATAL_FAILURE(ReadGroupMemory(4));
        ASSERT_EQ(Model().TransferSize(), c.transferSize);

        const tools::ThermometerInstrument instrument = peer_->Instrument();
        const Bytes& database = instrument.Area(1);
        const Bytes& passwords = instrument.Area(3);
        EXPECT_EQ(ImageBytes(kType7DatabaseKind, static_cast<uint32_t>(database.size())), database);
        EXPECT_EQ(ImageBytes(kType7PasswordKind, static_cast<uint32_t>(passwords.size())), passwords);
        // The readings area is read as far as the counted readings reach, 10 bytes each, and no further
        // than the area.
        const Bytes& readings = instrument.Area(2);
        const uint32_t reach = std::min(instrument.ReadingCount() * 10, static_cast<uint32_t>(readings.size()));
        ASSERT_GT(reach, 0u);
        EXPECT_EQ(ImageBytes(kType7ReadingsKind, reach), Bytes(readings.begin(), readings.begin() + reach));

        // No read asked for more than the instrument sends in one reply, or for bytes past its area's end;
        // the last read of each area ended where the area (or the readings) end.
        const std::vector<tools::ThermometerLogEntry> log = peer_->Log();
        const uint64_t ends[] = {0, database.size(), reach, passwords.size()};
        uint64_t furthest[4] = {};
        for (size_t i = identification; i < log.size(); ++i) {
            const tools::ThermometerLogEntry& entry = log[i];
            SCOPED_TRACE(tools::FormatThermometerLogEntry(entry, peer_->StartMs()));
            EXPECT_EQ(entry.fault, "none");
            EXPECT_EQ(entry.portRate, entry.rate);
            if (entry.command != 0xD4) {
                continue;
            }
            ASSERT_GE(entry.parameters.size(), 8u);
            const uint8_t area = entry.parameters[0];
            ASSERT_TRUE(area >= 1 && area <= 3);
            const uint64_t end = uint64_t{platform::LoadLE32(entry.parameters.data() + 2)} +
                                 platform::LoadLE16(entry.parameters.data() + 6);
            EXPECT_LE(platform::LoadLE16(entry.parameters.data() + 6) + 8u, c.transferSize);
            EXPECT_LE(end, instrument.Area(area).size());
            furthest[area] = std::max(furthest[area], end);
            if (c.speedMask >= 0x10) {
                EXPECT_EQ(entry.rate, 57600u);
            }
        }
        for (uint8_t area = 1; area <= 3; ++area) {
            EXPECT_EQ(furthest[area], ends[area]) << "area " << int{area};
        }
    }
}

// Identification with the identify order [7] finds the thermometer on the line and leaves it identified.
TEST_F(Type7DeviceOverALine, IdentificationFindsTheThermometer) {
    peer_ = std::make_unique<tools::ThermometerPeer>(SmallInstrument(1024));
    peer_->Start();
    ASSERT_TRUE(
        platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort), peer_->DevicePath()));
    const uint16_t passes = GetOptionsSettings().api.productIdRetryCount;
    GetOptionsSettings().api.productIdRetryCount = 1;
    record_->parameters.mode = static_cast<int16_t>(kConnectionTypeDirect);
    record_->parameters.SetPort(kPort);
    const uint32_t order[] = {7};
    record_->parameters.SetIdentifyOrder(order, 1);

    std::unique_ptr<DeviceBase> found(ProductIdentify(record_.get()));
    GetOptionsSettings().api.productIdRetryCount = passes;
    ASSERT_NE(found, nullptr) << std::hex << record_->errorCode << " " << record_->errorContext;
    auto* thermometer = dynamic_cast<Type7Device*>(found.get());
    ASSERT_NE(thermometer, nullptr);
    EXPECT_EQ(thermometer->LinkWord(), kInstrumentLinkWord);
    const std::vector<tools::ThermometerLogEntry> log = peer_->Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().command, 0xA0);
    EXPECT_EQ(log.front().linkWord, 0);
}

int32_t RefuseTheBlockCount(uint32_t code, uintptr_t value, uintptr_t userData) {
    reinterpret_cast<std::vector<std::pair<uint32_t, uintptr_t>>*>(userData)->emplace_back(code, value);
    return code == 5 ? 1 : 0;
}

// The identity operation announces its one block first; a caller who stops there stops it before anything
// goes out. Without a model there is no operation to run.
TEST_F(Type7DeviceOverALine, RunOperationCanBeStoppedBeforeItsBlock) {
    ASSERT_NO_FATAL_FAILURE(Connect(SmallInstrument(1024)));
    ByteBuffer reply;
    record_->errorCode = 0;
    EXPECT_EQ(device_->RunOperation(&reply, 0), 0);
    EXPECT_EQ(record_->errorCode, kErrorObjectMissing);

    ASSERT_EQ(device_->CreateInfoObject(), 1);
    ASSERT_EQ(device_->CreateModel(), 1);
    std::vector<std::pair<uint32_t, uintptr_t>> heard;
    record_->callback = &RefuseTheBlockCount;
    record_->callbackUserData = reinterpret_cast<uintptr_t>(&heard);
    record_->errorCode = 0;
    EXPECT_EQ(device_->RunOperation(&reply, 0), 0);
    EXPECT_EQ(record_->errorCode, kErrorCancelled);
    EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, uintptr_t>>{{5, 1}}));
    EXPECT_FALSE(peer_->WaitForReceivedBytes(1, 300)) << "nothing was sent";

    // Let through, the same operation brings the identity reply, its link word kept.
    record_->callback = nullptr;
    ASSERT_EQ(device_->RunOperation(&reply, 1), 1) << std::hex << record_->errorCode;
    ASSERT_GE(reply.Length(), 3u + 64);
    EXPECT_EQ(reply.Data()[0], 0xA1);
    EXPECT_EQ(device_->LinkWord(), kInstrumentLinkWord);
}

// An instrument whose database area has no room reads as an empty database: identification succeeds on
// the made-up answer that says so.
TEST_F(Type7DeviceOverALine, AnInstrumentWithoutADatabaseAreaIsIdentified) {
    tools::ThermometerScenario scenario = SmallInstrument(1024);
    scenario.entries.clear();
    scenario.users.clear();
    scenario.areaSizes[1] = 0;
    ASSERT_NO_FATAL_FAILURE(Connect(scenario));
    ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << record_->errorCode << " " << record_->errorContext;
    EXPECT_EQ(Model().AreaSize(1), 0u);
    ByteBuffer block;
    ASSERT_EQ(device_->ReadModelBlocks(&block, 0), 1);
    EXPECT_EQ(block.areaKind, kType7DatabaseKind);
    EXPECT_EQ(block.address, 0u);
    for (const tools::ThermometerLogEntry& entry : peer_->Log()) {
        EXPECT_NE(entry.command, 0xD4) << "an area without room is not read";
    }
}

// An upload over readings the instrument still holds: readings a save covers go with the upload (the readings
// area is closed and empties), but readings the save does not cover (the instrument counts more than were
// saved) refuse it with 0x20000042 before any area is opened.
TEST_F(Type7DeviceOverALine, AnUploadClearsSavedReadingsButNeverUnsavedOnes) {
    struct Case {
        const char* name;
        uint32_t unsaved; // readings the instrument holds beyond those the save covers
        int32_t result;
        uint32_t error;
        size_t left; // readings in the instrument afterwards
    };
    const Case cases[] = {
        {"every reading saved", 0, 1, 0, 0},
        {"one reading logged since the save", 1, 0, kErrorSaveBeforeReset, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base_.reset();
        device_ = nullptr;
        peer_.reset();
        ASSERT_NO_FATAL_FAILURE(Connect(SmallInstrument(1024)));
        uint8_t version[22] = {22};
        ASSERT_EQ(device_->GetVersionInfo(version, 0), 1) << std::hex << record_->errorCode;
        ASSERT_EQ(Model().ReadingCount(), 12u);
        // The save covers the readings the device counts when it is made.
        Model().SetReadingCount(Model().ReadingCount() - c.unsaved);
        device_->MarkSaved();
        record_->errorCode = 0;
        ExtendedInfoRequest request;
        request.modelId = 7;
        request.selector = 4;
        request.kind = 1;
        EXPECT_EQ(device_->SetExtendedInfo(&request, 1), c.result);
        EXPECT_EQ(record_->errorCode, c.error);
        bool opened = false;
        for (const tools::ThermometerLogEntry& entry : peer_->Log()) {
            opened = opened || entry.command == 0xD0;
        }
        EXPECT_EQ(opened, c.result != 0);
        EXPECT_EQ(peer_->Instrument().ReadingCount(), c.left);
    }
}

} // namespace
} // namespace kx::test
