// Clearing the thermometer's readings through SetInfo, in process over a real line to the simulated
// thermometer: the save export that raises the saved flag does not exist yet, so the test raises it
// itself, as that export will once the file holding the readings is in place.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "devices/DeviceFactories.h"
#include "devices/thermometer/Type7Device.h"
#include "devices/thermometer/Type7Model.h"
#include "link/CommLink.h"
#include "link/Connection.h"
#include "platform/ByteOrder.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"
#include "tests/support/ThermometerSerialProfile.h"
#include "tools/thermometer/ThermometerInstrument.h"
#include "tools/thermometer/ThermometerPeer.h"
#include "tools/thermometer/ThermometerScenario.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kx::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPort = 43;
constexpr uint16_t kInstrumentLinkWord = 0x2C3D;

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

tools::ThermometerScenario WithReadings() {
    tools::ThermometerScenario scenario;
    scenario.linkWord = kInstrumentLinkWord;
    scenario.entries = {{Bytes{'S', 'o', 'u', 'p'}, {{Bytes{'P', 'o', 't'}, 1650, 1400, 0, 0, {}}}}};
    const int64_t start = tools::ThermometerSeconds({2024, 3, 5, 10, 0, 0});
    for (int i = 0; i < 5; ++i) {
        scenario.readings.push_back({1, 1, 0, static_cast<int16_t>(1500 + i), start + 60 * i, 0});
    }
    return scenario;
}

class Type7ReadingsClearing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StoreThermometerSerialProfile());

        peer_ = std::make_unique<tools::ThermometerPeer>(WithReadings());
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        base_ = DeviceBaseFactory(record_.get(), 7);
        device_ = dynamic_cast<Type7Device*>(base_.get());
        ASSERT_NE(device_, nullptr);
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM43"));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(7, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << record_->errorContext;
        ASSERT_EQ(device_->GetVersionInfo(nullptr, 0), 1) << std::hex << record_->errorCode;
    }

    // Puts another simulated instrument at the far end of the line, as when the user plugs in another one.
    void ChangeInstrument(const tools::ThermometerScenario& scenario) {
        ASSERT_TRUE(device_->AttachConnection(kConnectionTypeSerial, "COM43"));
        peer_ = std::make_unique<tools::ThermometerPeer>(scenario);
        peer_->Start();
        ASSERT_TRUE(platform::SettingsStore::LocalMachine().WriteValue("Ports", platform::PortName(kPort),
                                                                       peer_->DevicePath()));
        CommLink* link = device_->Holder()->Link();
        link->SetPort(kPort);
        ASSERT_TRUE(link->SelectProfile(7, 0));
        ASSERT_TRUE(device_->Holder()->Open()) << record_->errorContext;
    }

    Type7Model& Model() const { return *static_cast<Type7Model*>(device_->Model()); }

    // The payloads of the requests with this code, in order.
    std::vector<Bytes> Sent(uint8_t command) const {
        std::vector<Bytes> sent;
        for (const tools::ThermometerLogEntry& entry : peer_->Log()) {
            if (entry.command == command && entry.fault == "none") {
                sent.push_back(entry.parameters);
            }
        }
        return sent;
    }

    // A 0xC0 request block with entries for areas 1, 2 and 3.
    static Bytes AreaTable(const std::vector<uint32_t>& sizes) {
        Bytes table = {0xC0, static_cast<uint8_t>(6 * sizes.size()), 0};
        for (uint8_t area = 1; area <= sizes.size(); ++area) {
            const uint32_t size = sizes[area - 1];
            const Bytes entry = {area,
                                 0,
                                 static_cast<uint8_t>(size),
                                 static_cast<uint8_t>(size >> 8),
                                 static_cast<uint8_t>(size >> 16),
                                 static_cast<uint8_t>(size >> 24)};
            table.insert(table.end(), entry.begin(), entry.end());
        }
        return table;
    }

    // An area table as written to the instrument earlier, in the device's image.
    bool StoreWrittenTable(const Bytes& table) {
        ByteBuffer block;
        block.areaKind = kType7ReplyKind;
        block.address = 0xC0;
        return block.Append(table.data(), static_cast<uint32_t>(table.size())) &&
               device_->WriteSide().StoreBlock(block);
    }

    ScopedConnection record_;
    std::unique_ptr<tools::ThermometerPeer> peer_;
    std::unique_ptr<DeviceBase> base_;
    Type7Device* device_ = nullptr;
};

// The memory record's request: refused while the readings are unsaved, then the readings area is opened,
// written at its own size and closed, which empties it.
TEST_F(Type7ReadingsClearing, TheMemoryRecordClearsSavedReadings) {
    uint8_t memory[kMemoryRecordSize] = {};
    platform::StoreLE32(memory, kMemoryRecordSize);
    InformationRequest read;
    read.memory = memory;
    ASSERT_EQ(device_->GetInfo(&read, 1), 1) << std::hex << record_->errorCode;
    ASSERT_EQ(platform::LoadLE32(memory + 30), 5u);
    platform::StoreLE16(memory + 28, 0x0002);

    InformationRequest clear;
    clear.memory = memory;
    record_->errorCode = 0;
    EXPECT_EQ(device_->SetInfo(&clear, 1), 0);
    EXPECT_EQ(record_->errorCode, kErrorSaveBeforeReset);
    EXPECT_TRUE(Sent(0xD0).empty());
    EXPECT_EQ(peer_->Instrument().ReadingCount(), 5u);

    // A count that reads 0 when SetInfo starts is read again on the way: the readings still stop it.
    Model().SetReadingCount(0);
    record_->errorCode = 0;
    EXPECT_EQ(device_->SetInfo(&clear, 1), 0);
    EXPECT_EQ(record_->errorCode, kErrorSaveBeforeReset);
    EXPECT_TRUE(Sent(0xD0).empty());
    EXPECT_EQ(peer_->Instrument().ReadingCount(), 5u);

    device_->MarkSaved();
    const uint32_t areaSize = peer_->Instrument().AreaSize(2);
    ASSERT_EQ(device_->SetInfo(&clear, 1), 1) << std::hex << record_->errorCode;
    EXPECT_EQ(Sent(0xD0), (std::vector<Bytes>{{2}}));
    const Bytes sizes = {2,
                         0,
                         static_cast<uint8_t>(areaSize),
                         static_cast<uint8_t>(areaSize >> 8),
                         static_cast<uint8_t>(areaSize >> 16),
                         static_cast<uint8_t>(areaSize >> 24)};
    EXPECT_EQ(Sent(0xC0), (std::vector<Bytes>{sizes}));
    EXPECT_EQ(Sent(0xD6), (std::vector<Bytes>{{2}}));
    EXPECT_EQ(peer_->Instrument().ReadingCount(), 0u);
    EXPECT_EQ(Model().ReadingCount(), 0u);

    // Readings the instrument logs after the clear were never saved, however few they are.
    Model().SetReadingCount(2);
    record_->errorCode = 0;
    EXPECT_EQ(device_->CheckReady(), 0);
    EXPECT_EQ(record_->errorCode, kErrorSaveBeforeReset);
}

// An area table written before, one that the instrument still tells, is written back between an open and a
// close of all three areas when the memory record asks for the readings to be cleared. A settings change
// alone clears nothing, however often tables were written.
TEST_F(Type7ReadingsClearing, AWrittenAreaTableIsWrittenBack) {
    const tools::ThermometerInstrument instrument = peer_->Instrument();
    const Bytes table = AreaTable({instrument.AreaSize(1), instrument.AreaSize(2), instrument.AreaSize(3)});
    ASSERT_TRUE(StoreWrittenTable(table));

    uint8_t memory[kMemoryRecordSize] = {};
    platform::StoreLE32(memory, kMemoryRecordSize);
    platform::StoreLE16(memory + 28, 0x0002);
    InformationRequest clear;
    clear.memory = memory;
    record_->errorCode = 0;
    EXPECT_EQ(device_->SetInfo(&clear, 1), 0);
    EXPECT_EQ(record_->errorCode, kErrorSaveBeforeReset);
    EXPECT_TRUE(Sent(0xD0).empty());

    // A save reads the instrument's identity first; the flag covers that instrument's readings.
    InformationRequest about;
    ASSERT_EQ(device_->GetInfo(&about, 1), 1) << std::hex << record_->errorCode;
    device_->MarkSaved();
    InformationRequest none;
    ASSERT_EQ(device_->SetInfo(&none, 1), 1) << std::hex << record_->errorCode;
    EXPECT_TRUE(Sent(0xD0).empty());
    EXPECT_EQ(peer_->Instrument().ReadingCount(), 5u) << "nothing asked for the readings to go";

    ASSERT_EQ(device_->SetInfo(&clear, 1), 1) << std::hex << record_->errorCode;
    EXPECT_EQ(Sent(0xD0), (std::vector<Bytes>{{1, 3, 2}}));
    EXPECT_EQ(Sent(0xC0), (std::vector<Bytes>{Bytes(table.begin() + 3, table.end())}));
    EXPECT_EQ(Sent(0xD6), (std::vector<Bytes>{{2, 3, 1}}));
    EXPECT_EQ(peer_->Instrument().ReadingCount(), 0u);
    EXPECT_EQ(peer_->Instrument().Area(1), instrument.Area(1)) << "the database stays";
    EXPECT_EQ(peer_->Instrument().Area(3), instrument.Area(3));
}

// An area table written before that the instrument no longer tells (its areas were sized anew since) is
// not written back: it would move the areas and cut the database. The readings area is cleared alone.
TEST_F(Type7ReadingsClearing, AStaleAreaTableIsNotWrittenBack) {
    const tools::ThermometerInstrument instrument = peer_->Instrument();
    const uint32_t database = instrument.AreaSize(1);
    const uint32_t readings = instrument.AreaSize(2);
    ASSERT_GT(database, 20u);
    ASSERT_TRUE(StoreWrittenTable(AreaTable({database - 10, readings + 10, instrument.AreaSize(3)})));

    InformationRequest about;
    ASSERT_EQ(device_->GetInfo(&about, 1), 1) << std::hex << record_->errorCode;
    device_->MarkSaved();
    uint8_t memory[kMemoryRecordSize] = {};
    platform::StoreLE32(memory, kMemoryRecordSize);
    platform::StoreLE16(memory + 28, 0x0002);
    InformationRequest clear;
    clear.memory = memory;
    ASSERT_EQ(device_->SetInfo(&clear, 1), 1) << std::hex << record_->errorCode;
    EXPECT_EQ(Sent(0xD0), (std::vector<Bytes>{{2}}));
    const Bytes readingsArea = {2,
                                0,
                                static_cast<uint8_t>(readings),
                                static_cast<uint8_t>(readings >> 8),
                                static_cast<uint8_t>(readings >> 16),
                                static_cast<uint8_t>(readings >> 24)};
    EXPECT_EQ(Sent(0xC0), (std::vector<Bytes>{readingsArea}));
    EXPECT_EQ(peer_->Instrument().ReadingCount(), 0u);
    EXPECT_EQ(peer_->Instrument().AreaSize(1), database);
    EXPECT_EQ(peer_->Instrument().Area(1), instrument.Area(1)) << "the database stays";
}

// The saved flag belongs to the instrument whose readings were saved: the same instrument answering again
// keeps it, another one (another serial number) clears it, and that one's readings cannot be cleared.
TEST_F(Type7ReadingsClearing, AnotherInstrumentAnsweringClearsTheSavedFlag) {
    InformationRequest about;
    ASSERT_EQ(device_->GetInfo(&about, 1), 1) << std::hex << record_->errorCode;
    device_->MarkSaved();
    ASSERT_EQ(device_->GetInfo(&about, 1), 1) << std::hex << record_->errorCode;
    EXPECT_TRUE(device_->Saved()) << "the same instrument answered";
    EXPECT_EQ(device_->CheckReady(), 1);

    tools::ThermometerScenario other = WithReadings();
    other.serial = {0x11, 0x22, 0x33, 0x44};
    ASSERT_NO_FATAL_FAILURE(ChangeInstrument(other));
    ASSERT_EQ(device_->GetInfo(&about, 1), 1) << std::hex << record_->errorCode;
    EXPECT_FALSE(device_->Saved());
    EXPECT_STREQ(device_->IdentityText(), "4433-2211");
    record_->errorCode = 0;
    EXPECT_EQ(device_->CheckReady(), 0);
    EXPECT_EQ(record_->errorCode, kErrorSaveBeforeReset);

    uint8_t memory[kMemoryRecordSize] = {};
    platform::StoreLE32(memory, kMemoryRecordSize);
    InformationRequest read;
    read.memory = memory;
    ASSERT_EQ(device_->GetInfo(&read, 1), 1) << std::hex << record_->errorCode;
    platform::StoreLE16(memory + 28, 0x0002);
    InformationRequest clear;
    clear.memory = memory;
    record_->errorCode = 0;
    EXPECT_EQ(device_->SetInfo(&clear, 1), 0);
    EXPECT_EQ(record_->errorCode, kErrorSaveBeforeReset);
    EXPECT_TRUE(Sent(0xD0).empty());
    EXPECT_EQ(peer_->Instrument().ReadingCount(), 5u);
}

} // namespace
} // namespace kx::test
