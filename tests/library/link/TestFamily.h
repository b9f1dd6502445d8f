#pragma once

// A device family that exists only for the tests: a DeviceBase and DeviceModel pair that talks to a simulated
// instrument (TestInstrument) through the link peer of tools/ over a real pseudo-terminal, so that the device
// operations of the base class can be driven end to end before any real family answers on a line.
//
// Wire protocol. Requests are the frames the peer's checksummed framing reads: 0x02, the payload length, the
// payload, the 8-bit sum of everything before it. Replies carry no length: 0x02, the payload, the 8-bit sum.
//   'I'                              -> 'I', u16 major, u16 minor, u16 model id, 16-byte serial text
//   'R', area, address (u16), count  -> 'R', count bytes of the area from the address
//   'W', area, address (u16), data   -> 'W'     (the data is stored in the area)
// Numbers are little-endian. Areas 1 and 3 to 10 hold 256 bytes each.
//
// Library side: the frame format's lead byte is 0x02 and its reply header one byte long, the checksum type 2
// (8-bit sum). A request buffer holds the length byte and the payload; the reply buffer the reply payload
// (one prefix byte, the operation code, in front of the data); the expected buffer the operation code.
//
// The memory map the model reads and writes:
//   area 1, 0x00: serial text (16 bytes); 0x10: description (128 bytes)           -> the about record
//   area 3, 0x00: u16 flag word; 0x02: start time (16 bytes); 0x12: u32 reading count;
//           0x16: u32 interval; 0x1A: u16 channel count; 0x1C: 5 memory bytes    -> the 264-, 56- and 74-byte
//                                                                                   records
//   area 4: readings (extended information of kind 4: its first 16 bytes)
#include "core/models/DeviceModel.h"
#include "link/DeviceBase.h"
#include "tests/library/link/LinkTestSupport.h"
#include "tools/link/LinkPeer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

// The family's device type, its checksum type and frame.
constexpr uint32_t kTestFamilyType = 0x7E;
constexpr uint16_t kTestFamilyChecksum = 2;
constexpr uint8_t kTestFamilyLead = 0x02;
constexpr uint16_t kTestFamilyReplyHeader = 1;

// Operation codes.
constexpr uint8_t kOpIdentity = 'I';
constexpr uint8_t kOpRead = 'R';
constexpr uint8_t kOpWrite = 'W';

// The memory map (see above).
constexpr uint8_t kAreaMain = 1;
constexpr uint8_t kAreaSettings = 3;
constexpr uint8_t kAreaReadings = 4;
constexpr uint16_t kSerialAddress = 0x00;
constexpr uint16_t kDescriptionAddress = 0x10;
constexpr uint16_t kAboutBytes = 16 + 128;
constexpr uint16_t kFlagWordAddress = 0x00;
constexpr uint16_t kStartTimeAddress = 0x02;
constexpr uint16_t kReadingCountAddress = 0x12;
constexpr uint16_t kIntervalAddress = 0x16;
constexpr uint16_t kChannelCountAddress = 0x1A;
constexpr uint16_t kMemoryBytesAddress = 0x1C;
constexpr uint16_t kSettingsBytes = 0x21;
constexpr uint16_t kExtendedBytes = 16;
constexpr uint32_t kExtendedKindReadings = 4;
constexpr size_t kAreaSize = 256;

// ---- The instrument's end ----

// The simulated instrument: its memory areas and identity, and the faults a test puts into its answers. It
// answers on the peer's thread; every member is read and changed under its lock.
class TestInstrument : public tools::Responder {
public:
    TestInstrument();

    // Decides a fault for the n-th request (counted from 0) with the payload given; None for a good answer.
    using FaultPlan = std::function<tools::Fault(size_t n, const Bytes& payload)>;

    void SetFaults(FaultPlan plan);
    void SetArea(uint8_t area, uint16_t address, const Bytes& bytes);
    Bytes Area(uint8_t area, uint16_t address, size_t count) const;
    void SetIdentity(uint16_t major, uint16_t minor, uint16_t modelId, const std::string& serial);
    // The payloads of the requests answered or not, in order.
    std::vector<Bytes> Payloads() const;
    // How many of them were of the operation.
    size_t Count(uint8_t op) const;

    std::optional<tools::Response> Answer(std::span<const uint8_t> request) override;

private:
    mutable std::mutex mutex_;
    std::map<uint8_t, Bytes> areas_;
    uint16_t major_ = 2;
    uint16_t minor_ = 7;
    uint16_t modelId_ = 42;
    std::string serial_ = "TF-0001";
    FaultPlan faults_;
    std::vector<Bytes> payloads_;
};

// A link peer with the instrument at its far end; the instrument stays the peer's, the pointer is for the test.
struct InstrumentOnALine {
    TestInstrument* instrument = nullptr;
    std::unique_ptr<tools::LinkPeer> peer;
};
InstrumentOnALine StartInstrument();

// ---- The library's end ----

class TestFamilyFormat final : public FrameFormat {
public:
    TestFamilyFormat(ConnectionRecord* connection, uint32_t type) : FrameFormat(connection, type) {}
    uint16_t GetReplyHeaderLength() const override { return kTestFamilyReplyHeader; }
    uint8_t GetLeadByte() const override { return kTestFamilyLead; }
};

// Builds the exchanges of the protocol for the block lists, as the model does. Every block is exchanged under
// the comm profile of kTestModel and waits for its reply by wait item kWaitMustArrive.
struct TestBlocks {
    // A read of count bytes of the area from the address: reply, request and expected reply.
    static void AddRead(BlockListSet& lists, uint8_t area, uint16_t address, uint8_t count, uint16_t replyOptions = 0,
                        uint16_t flags = 0);
    // A write of the bytes into the area at the address.
    static void AddWrite(BlockListSet& lists, uint8_t area, uint16_t address, const Bytes& data);
    // The identity exchange, a keyed block under 'I'.
    static void MakeIdentity(ByteBuffer& reply, ByteBuffer& request, ByteBuffer& expected);
    // An entry of area kind 0: nothing to exchange.
    static void AddNothing(BlockListSet& lists);
};

// The model: decodes the memory map into the information records and encodes them back; records every hook
// and every list it was asked for.
class TestFamilyModel final : public DeviceModel {
public:
    explicit TestFamilyModel(ConnectionRecord* connection) : DeviceModel(connection) {}

    // What the model was asked, in order: "request", "reply", "expected" (the block engine's hooks), "store 1"
    // and "store 0" (a block with or without an exchange time), "identity", "complete", "read list",
    // "decode", "encode", "extended list", "extended decode", "extended encode", "speed <asked> <highest>".
    std::vector<std::string> calls;
    // Answers a capability before the base does: nullopt defers to the base. The u16 or u32 it answers through
    // holds the password index on the way in for ids 26, 34 and 35.
    std::function<std::optional<bool>(uint32_t id, void* out)> capability;
    // Blocks the read list for GetInfo is cut into.
    uint8_t blockSize = 48;
    // The exchange times the model was given with its blocks, in order.
    std::vector<SystemTime> times;
    // Runs on every request the model is asked to prepare (after it was recorded): a test may take the request
    // off the list by setting its area kind to 0.
    std::function<void(ByteBuffer& request)> prepareRequest;
    // Answers true for a request the model cannot prepare: PrepareRequest then records 0x20000019 and answers
    // false.
    std::function<bool(const ByteBuffer& request)> refuseRequest;

    uint32_t GetFamilyCode() override { return kTestFamilyType; }
    bool QueryCapability(uint32_t id, void* out) override;
    bool FormatFirmwareVersion(void*) override { return true; }
    bool FamilyCheck(DeviceRequest* transfer, uint32_t highestBaud) override;
    bool DecodeImage(void* request, DeviceMemory& image) override;
    bool DecodeExtendedInfo(void* request, DeviceMemory& image, DeviceBase* device) override;
    bool BuildReadList(BlockListSet& lists, void* request) override;
    bool BuildExtendedInfoList(BlockListSet& lists, void* request) override;
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    bool EncodeExtendedInfo(BlockListSet& lists, void* request, DeviceMemory& image) override;
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    bool PrepareReply(ByteBuffer& block) override;
    bool PrepareRequest(ByteBuffer& block) override;
    bool PrepareExpected(ByteBuffer& block) override;
    bool TakeIdentity(ByteBuffer& reply) override;
    bool CompleteIdentity(ByteBuffer& block) override;
    bool GetItem(InfoItem&, uint32_t, uint32_t) override { return false; }
    bool GetModelName(char* buffer, uint32_t flag) override;
};

// The model factory the device is given.
std::unique_ptr<DeviceModel> MakeTestFamilyModel(ConnectionRecord* connection, uint32_t deviceType);

// The device. Its passwords are kept here (by level bits), not in the instrument.
class TestFamilyDevice final : public DeviceBase {
public:
    // Device flag bits 0 and 1 ask for progress codes 5 and 3.
    explicit TestFamilyDevice(ConnectionRecord* connection, uint32_t deviceFlags = 0x3);

    // Attaches a serial holder on the port number (mapped to the peer's pseudo-terminal by MapPort) and selects
    // the test profile; the line opens with the first exchange.
    bool Connect(uint32_t port);
    TestFamilyModel* FamilyModel() const { return static_cast<TestFamilyModel*>(model_.get()); }

    // The device's passwords by the level bits they guard; GetPassword answers the first whose bits meet the
    // level asked, HasPassword's state bits follow them (bit 16 the first kind, bit 17 the second).
    std::map<uint16_t, std::string> passwords;
    void SetPasswords(std::map<uint16_t, std::string> byLevel);
    // When set, GetPassword first reads the device afresh (GetInfo with an empty request, forced), as the logger
    // families do: the progress callback runs and the line may fail while a password is asked for.
    bool passwordsReadFromTheInstrument = false;

    // What GetReadings was asked: layout, first, last, count, and the size word of the record.
    struct ReadingsCall {
        uint32_t layout, first, last, count, recordSize;
    };
    std::vector<ReadingsCall> readingsCalls;

    // What CheckReady answers: whether the device may be written to now.
    bool ready = true;

    int32_t CheckReady() override { return ready ? 1 : 0; }
    int32_t CreateInfoObject() override;
    int32_t GetCurrentReadings(void*, uint32_t*) override { return NotSupported(); }
    int32_t GetReadings(uint32_t layout, void* record, uint32_t flags, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    int32_t RunOperation(ByteBuffer* reply, uint32_t operation) override;
    uint16_t GetChecksumType() override { return kTestFamilyChecksum; }
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
};

} // namespace kx::test
