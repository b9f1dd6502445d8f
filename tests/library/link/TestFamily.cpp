/*
 * Simulates an instrument and drives it through a matching device and model, so that the base
 * class operations can be tested over a line. TestInstrument answers identity, read and write
 * requests from its memory areas and lets a fault plan spoil the answers. On the library side
 * TestBlocks builds each exchange as a reply, a request and an expected block. The model lists the
 * reads it needs for a request, later decodes the collected image into the caller's records, and
 * turns records back into writes. Most hooks log their name in calls, so a test can check their
 * order. The device ties these together and has to be connected before the first exchange.
 */
#include "tests/library/link/TestFamily.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/models/DeviceMemory.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace kx::test {

// ---- The instrument's end ----

TestInstrument::TestInstrument() {
    // Area 2 is left out on purpose of the map: a request for it gets no answer, and SetArea or
    // Area with it throws from at().
    for (uint8_t area : {1, 3, 4, 5, 6, 7, 8, 9, 10}) {
        areas_[area] = Bytes(kAreaSize, 0);
    }
}

// An empty function is allowed: Answer then uses a default Fault for every request.
void TestInstrument::SetFaults(FaultPlan plan) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(plan);
}

// Bytes that would run past the area's end are dropped, so the area keeps its 256 bytes.
void TestInstrument::SetArea(uint8_t area, uint16_t address, const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    Bytes& memory = areas_.at(area);
    for (size_t i = 0; i < bytes.size() && address + i < memory.size(); ++i) {
        memory[address + i] = bytes[i];
    }
}

// Returns fewer bytes than asked when the range passes the area's end. Area(1, 250, 10) gives six
// bytes, whereas a read over the line pads the same range with zeros to ten.
Bytes TestInstrument::Area(uint8_t area, uint16_t address, size_t count) const {
    std::lock_guard lock(mutex_);
    const Bytes& memory = areas_.at(area);
    Bytes bytes;
    for (size_t i = 0; i < count && address + i < memory.size(); ++i) {
        bytes.push_back(memory[address + i]);
    }
    return bytes;
}

void TestInstrument::SetIdentity(uint16_t major, uint16_t minor, uint16_t modelId, const std::string& serial) {
    std::lock_guard lock(mutex_);
    major_ = major;
    minor_ = minor;
    modelId_ = modelId;
    serial_ = serial;
}

// Returns a copy made under the lock, so a test can walk through it while the peer's thread goes
// on recording requests.
std::vector<Bytes> TestInstrument::Payloads() const {
    std::lock_guard lock(mutex_);
    return payloads_;
}

size_t TestInstrument::Count(uint8_t op) const {
    std::lock_guard lock(mutex_);
    // An empty payload is recorded too, so its size is tested before the first byte is looked at.
    return static_cast<size_t>(
        std::count_if(payloads_.begin(), payloads_.end(), [op](const Bytes& p) { return !p.empty() && p[0] == op; }));
}

namespace {

// Goes through a two-byte scratch array so that the wire order stays little-endian whatever the
// host's order is.
void AppendLE16(Bytes& bytes, uint16_t value) {
    uint8_t stored[2];
    platform::StoreLE16(stored, value);
    bytes.insert(bytes.end(), stored, stored + 2);
}

} // namespace

// Works in two locked steps with the fault plan run in between: first the payload is recorded and
// the plan copied, then the answer is built from the areas. A test may change the areas between
// the steps, and the answer then shows the change. An empty result means that the instrument has
// no answer to give.
std::optional<tools::Response> TestInstrument::Answer(std::span<const uint8_t> request) {
    // The framing hands over whole frames with a good sum: start byte, length, payload, sum.
    if (request.size() < 3 || request[1] + size_t{3} != request.size()) {
        return std::nullopt;
    }
    // Drops the start byte and the length in front and the sum behind. A read request of 8 bytes
    // leaves the 5 payload bytes: operation, area, two address bytes and count.
    const Bytes payload(request.begin() + 2, request.end() - 1);
    FaultPlan plan;
    size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        // The number is taken before the payload is appended, so the first request is 0. Requests
        // refused further down are counted as well, which keeps the plan's numbering in step with
        // Payloads().
        n = payloads_.size();
        payloads_.push_back(payload);
        plan = faults_;
    }
    // The plan runs outside the lock, so that it may ask the instrument what it holds.
    const tools::Fault fault = plan ? plan(n, payload) : tools::Fault{};

    std::lock_guard lock(mutex_);
    if (payload.empty()) {
        return std::nullopt;
    }
    // The body starts with the lead byte and echoes the operation code, which the library compares
    // with its expected block. The checksum is not part of it.
    Bytes body = {kTestFamilyLead, payload[0]};
    switch (payload[0]) {
    case kOpIdentity: {
        AppendLE16(body, major_);
        AppendLE16(body, minor_);
        AppendLE16(body, modelId_);
        // The serial always fills 16 bytes: a longer text is cut, a shorter one padded. "TF-0001"
        // is sent as seven characters and nine zeros.
        Bytes serial(16, 0);
        std::copy_n(serial_.begin(), std::min<size_t>(serial_.size(), 16), serial.begin());
        body.insert(body.end(), serial.begin(), serial.end());
        break;
    }
    case kOpRead: {
        // The payload must be exactly operation, area, two address bytes and count. The area is
        // looked up with count() first, because operator[] below would otherwise create an unknown
        // area as an empty one.
        if (payload.size() != 5 || areas_.count(payload[1]) == 0) {
            return std::nullopt;
        }
        const Bytes& memory = areas_[payload[1]];
        const size_t address = platform::LoadLE16(payload.data() + 2);
        // The reply has as many data bytes as were asked for, with zeros beyond the area's end,
        // because replies carry no length and the library waits for a fixed size.
        for (size_t i = 0; i < payload[4]; ++i) {
            body.push_back(address + i < memory.size() ? memory[address + i] : 0);
        }
        break;
    }
    case kOpWrite: {
        // Four bytes are the operation, the area and the address. A write without data is
        // therefore valid, changes nothing and is still acknowledged.
        if (payload.size() < 4 || areas_.count(payload[1]) == 0) {
            return std::nullopt;
        }
        Bytes& memory = areas_[payload[1]];
        const size_t address = platform::LoadLE16(payload.data() + 2);
        // Data starts at payload index 4, hence the address + i - 4. Bytes beyond the area's end
        // are dropped, and the answer is the same 'W' as for a complete write.
        for (size_t i = 4; i < payload.size() && address + i - 4 < memory.size(); ++i) {
            memory[address + i - 4] = payload[i];
        }
        break;
    }
    default:
        return std::nullopt;
    }
    return tools::Response{body, 0, fault};
}

InstrumentOnALine StartInstrument() {
    auto instrument = std::make_unique<TestInstrument>();
    InstrumentOnALine line;
    // The plain pointer has to be taken before the move below, which leaves the local unique_ptr
    // empty. It may be used only as long as the peer lives.
    line.instrument = instrument.get();
    line.peer = std::make_unique<tools::LinkPeer>(std::make_unique<tools::ChecksummedFraming>(tools::FrameLayout{}),
                                                  std::move(instrument));
    line.peer->Start();
    return line;
}

// ---- The library's end ----

namespace {

// The parts of a block every exchange of the family shares.
void Exchanged(ByteBuffer& buffer) {
    buffer.exchangeSelector = static_cast<uint16_t>(kTestModel);
    buffer.replyChecksumType = kTestFamilyChecksum;
}

void Place(ByteBuffer& buffer, uint32_t areaKind, uint32_t address, uint32_t regionLength) {
    buffer.areaKind = areaKind;
    buffer.address = address;
    buffer.regionLength = regionLength;
}

// The order of the three blocks matters: reply, request, expected. FamilyCheck later finds the
// request as buffers[1] of the exchange.
void AddToLists(BlockListSet& lists, ByteBuffer& reply, ByteBuffer& request, ByteBuffer& expected) {
    DeviceRequest exchange;
    exchange.Init(&reply, &request, &expected);
    lists.Add(exchange);
}

// The bytes of an area in the image; false when the image does not hold them.
bool ImageBytes(const DeviceMemory& image, uint8_t area, uint16_t address, uint32_t count, uint8_t* out) {
    ByteBuffer block;
    Place(block, area, address, count);
    // A block shorter than count is refused as well, since the copy below reads count bytes from
    // it. The out buffer must have room for count bytes.
    if (!image.ReadBlock(block) || block.Length() < count) {
        return false;
    }
    std::memcpy(out, block.Data(), count);
    return true;
}

// Reads the size word that a record carries in its first four bytes, so the record must not be
// null.
uint32_t RecordSize(const void* record) {
    return platform::LoadLE32(static_cast<const uint8_t*>(record));
}

} // namespace

// Builds one read exchange with all three blocks. The length byte is 5 because it does not count
// itself. Reading the 33 settings bytes sends 5, 'R', 3, 0, 0, 33 and expects a reply of 34 bytes,
// the operation code and the data.
void TestBlocks::AddRead(BlockListSet& lists, uint8_t area, uint16_t address, uint8_t count, uint16_t replyOptions,
                         uint16_t flags) {
    ByteBuffer request;
    uint8_t payload[6] = {5, kOpRead, area, 0, 0, count};
    platform::StoreLE16(payload + 3, address);
    request.Append(payload, sizeof payload);
    Place(request, area, address, count);
    Exchanged(request);
    request.replyOptions = replyOptions;
    request.flags = flags;

    ByteBuffer reply;
    // The reply is placed over the same range as the request, so that its data can be found in the
    // image by area and address when the model decodes it.
    Place(reply, area, address, count);
    Exchanged(reply);
    reply.prefixLengths = 1; // the operation code in front of the data
    reply.AddItem(kWaitMustArrive, 1);
    reply.SetLength(1u + count);
    reply.Data()[0] = kOpRead;

    ByteBuffer expected;
    expected.PutByte(kOpRead);
    AddToLists(lists, reply, request, expected);
}

// The length byte counts the four header bytes and the data, so data may hold at most 251 bytes.
// Writing the 18 bytes of flag word and start time gives a length of 22.
void TestBlocks::AddWrite(BlockListSet& lists, uint8_t area, uint16_t address, const Bytes& data) {
    ByteBuffer request;
    uint8_t header[5] = {static_cast<uint8_t>(4 + data.size()), kOpWrite, area, 0, 0};
    platform::StoreLE16(header + 3, address);
    request.Append(header, sizeof header);
    request.Append(data.data(), static_cast<uint32_t>(data.size()));
    Place(request, area, address, static_cast<uint32_t>(data.size()));
    Exchanged(request);
    request.prefixLengths = sizeof header; // the data lies behind the length byte and the four header bytes

    // The reply to a write brings back only the operation code, so it is not placed in an area.
    ByteBuffer reply;
    Exchanged(reply);
    reply.AddItem(kWaitMustArrive, 1);
    reply.PutByte(kOpWrite);

    ByteBuffer expected;
    expected.PutByte(kOpWrite);
    AddToLists(lists, reply, request, expected);
}

// Fills blocks owned by the caller instead of adding them to a list, so the caller chooses how to
// exchange them.
void TestBlocks::MakeIdentity(ByteBuffer& reply, ByteBuffer& request, ByteBuffer& expected) {
    const uint8_t payload[2] = {1, kOpIdentity};
    request.Append(payload, sizeof payload);
    Place(request, kAreaKeyed, kOpIdentity, 0);
    Exchanged(request);
    // The identity is asked of the instrument whenever there is a line, never taken from what was read before.
    request.flags = 0x0002;

    Place(reply, kAreaKeyed, kOpIdentity, 0);
    Exchanged(reply);
    reply.AddItem(kWaitMustArrive, 1);
    // One operation code, three 16-bit numbers and the 16-byte serial make 23 bytes, the same size
    // that Answer sends after the lead byte.
    reply.SetLength(1 + 6 + 16);

    expected.PutByte(kOpIdentity);
}

void TestBlocks::AddNothing(BlockListSet& lists) {
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    AddToLists(lists, reply, request, expected);
}

// A false from the test's hook is a final answer. The base is asked only when no hook is set or
// the hook returns nullopt.
bool TestFamilyModel::QueryCapability(uint32_t id, void* out) {
    if (capability) {
        if (const std::optional<bool> answer = capability(id, out)) {
            return *answer;
        }
    }
    return DeviceModel::QueryCapability(id, out);
}

// A missing transfer or request counts as an asked speed of 0, which passes against every limit.
// The log entry is written in either case, for example "speed 0 9600".
bool TestFamilyModel::FamilyCheck(DeviceRequest* transfer, uint32_t highestBaud) {
    const ByteBuffer* request = transfer != nullptr ? transfer->buffers[1] : nullptr;
    const uint32_t askedBaud = request != nullptr ? request->exchangeParameter : 0;
    calls.push_back("speed " + std::to_string(askedBaud) + " " + std::to_string(highestBaud));
    return askedBaud <= highestBaud;
}

// Lists only the reads that the records asked for need. A request with no records gives an empty
// list and still succeeds.
bool TestFamilyModel::BuildReadList(BlockListSet& lists, void* raw) {
    calls.push_back("read list");
    const auto* request = static_cast<const InformationRequest*>(raw);
    if (request->about != nullptr) {
        // Cuts the 144 about bytes into blocks, the last one shortened: a blockSize of 48 gives
        // reads at 0, 48 and 96, and 100 gives one of 100 and one of 44. The block size must be
        // above 0, as the address advances by it.
        for (uint16_t address = 0; address < kAboutBytes; address = static_cast<uint16_t>(address + blockSize)) {
            const auto count = static_cast<uint8_t>(std::min<uint32_t>(blockSize, kAboutBytes - address));
            TestBlocks::AddRead(lists, kAreaMain, address, count);
        }
    }
    // Three records are filled from the same 33 settings bytes, so one read serves whichever of
    // them are wanted.
    if (request->information != nullptr || request->memory != nullptr || request->download != nullptr) {
        TestBlocks::AddRead(lists, kAreaSettings, 0, kSettingsBytes);
    }
    return true;
}

// Copies the image into whichever records the request points at, using the ranges that
// BuildReadList asked for. The records are filled in turn, so a failure in a later one leaves the
// earlier ones already written.
bool TestFamilyModel::DecodeImage(void* raw, DeviceMemory& image) {
    calls.push_back("decode");
    const auto* request = static_cast<const InformationRequest*>(raw);
    if (request->about != nullptr) {
        auto* about = static_cast<uint8_t*>(request->about);
        uint8_t bytes[kAboutBytes] = {};
        if (RecordSize(about) < kAboutRecordSize || !ImageBytes(image, kAreaMain, 0, kAboutBytes, bytes)) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        // Writing starts at byte 4, behind the size word, which stays as the caller set it.
        platform::StoreLE32(about + 4, kTestFamilyType);
        std::memcpy(about + kAboutTextOffset, bytes + kSerialAddress, kAboutSerialLength);
        std::memcpy(about + kAboutDescriptionOffset, bytes + kDescriptionAddress, kAboutDescriptionLength);
        // The description is a text of the record: it ends at the record's end at the latest.
        about[kAboutRecordSize - 1] = 0;
    }
    uint8_t settings[kSettingsBytes] = {};
    // This condition must match the one in BuildReadList: if more were wanted here than was listed
    // there, the image would lack the settings and the decode would fail.
    const bool wantsSettings =
        request->information != nullptr || request->memory != nullptr || request->download != nullptr;
    if (wantsSettings && !ImageBytes(image, kAreaSettings, 0, kSettingsBytes, settings)) {
        Fail(kErrorMemoryCorrupt);
        return false;
    }
    if (auto* information = static_cast<uint8_t*>(request->information); information != nullptr) {
        if (RecordSize(information) < kInformationRecordSize) {
            Fail(kErrorBadArgument);
            return false;
        }
        // The record has a gap at bytes 26 and 27 that the settings area does not have, so the
        // flag word and the start time are copied separately. EncodeConfiguration closes the same
        // gap on the way back.
        std::memcpy(information + 24, settings + kFlagWordAddress, 2);
        std::memcpy(information + 28, settings + kStartTimeAddress, 16);
    }
    if (auto* download = static_cast<uint8_t*>(request->download); download != nullptr) {
        // These three fields fill record bytes 4 to 13 without a gap and lie just as closely in
        // the area from 0x12 to 0x1B, which is why EncodeConfiguration can send them as one run of
        // ten bytes.
        std::memcpy(download + 4, settings + kReadingCountAddress, 4);
        std::memcpy(download + 8, settings + kIntervalAddress, 4);
        std::memcpy(download + 12, settings + kChannelCountAddress, 2);
    }
    if (auto* memory = static_cast<uint8_t*>(request->memory); memory != nullptr) {
        std::memcpy(memory + 4, settings + kMemoryBytesAddress, 5);
    }
    return true;
}

// Adds up to two writes, the information record first and then the download record. The about and
// memory records are not written back.
bool TestFamilyModel::EncodeConfiguration(BlockListSet& lists, void* raw, DeviceMemory&) {
    calls.push_back("encode");
    const auto* request = static_cast<const InformationRequest*>(raw);
    if (const auto* information = static_cast<const uint8_t*>(request->information); information != nullptr) {
        // The flag word (record bytes 24..25) and the start time (28..43) lie side by side in the settings area.
        Bytes data(2 + 16);
        std::copy_n(information + 24, 2, data.begin());
        std::copy_n(information + 28, 16, data.begin() + 2);
        TestBlocks::AddWrite(lists, kAreaSettings, kFlagWordAddress, data);
    }
    if (const auto* download = static_cast<const uint8_t*>(request->download); download != nullptr) {
        TestBlocks::AddWrite(lists, kAreaSettings, kReadingCountAddress, Bytes(download + 4, download + 14));
    }
    return true;
}

// The call is logged before the kind is checked, so a refused request shows up in calls too.
bool TestFamilyModel::BuildExtendedInfoList(BlockListSet& lists, void* raw) {
    const auto* request = static_cast<const ExtendedInfoRequest*>(raw);
    calls.push_back(request->buffer != nullptr ? "extended list with a buffer" : "extended list");
    if (request->kind != kExtendedKindReadings) {
        Fail(kErrorNotSupported);
        return false;
    }
    TestBlocks::AddRead(lists, kAreaReadings, 0, kExtendedBytes);
    return true;
}

bool TestFamilyModel::DecodeExtendedInfo(void* raw, DeviceMemory& image, DeviceBase*) {
    calls.push_back("extended decode");
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    uint8_t bytes[kExtendedBytes] = {};
    if (!ImageBytes(image, kAreaReadings, 0, kExtendedBytes, bytes)) {
        Fail(kErrorMemoryCorrupt);
        return false;
    }
    // Size and entry count are set even without a buffer, so a caller can ask for the size first.
    // The 16 bytes count as 8 entries of two bytes each.
    request->sizeNeeded = kExtendedBytes;
    request->entryCount = kExtendedBytes / 2;
    if (request->buffer != nullptr) {
        // A smaller buffer gets only the first part: with a bufferSize of 10, ten bytes are copied
        // while sizeNeeded still says 16.
        std::memcpy(request->buffer, bytes, std::min<uint32_t>(request->bufferSize, kExtendedBytes));
    }
    return true;
}

// Unlike reading, writing needs a buffer, as there would be nothing to send. At most 16 bytes go
// out, fewer when bufferSize is smaller.
bool TestFamilyModel::EncodeExtendedInfo(BlockListSet& lists, void* raw, DeviceMemory&) {
    calls.push_back("extended encode");
    const auto* request = static_cast<const ExtendedInfoRequest*>(raw);
    if (request->kind != kExtendedKindReadings || request->buffer == nullptr) {
        Fail(kErrorNotSupported);
        return false;
    }
    const auto* data = static_cast<const uint8_t*>(request->buffer);
    TestBlocks::AddWrite(lists, kAreaReadings, 0,
                         Bytes(data, data + std::min<uint32_t>(request->bufferSize, kExtendedBytes)));
    return true;
}

// Only blocks with a time add to times, so its entries match the "store 1" calls and not all
// stores.
bool TestFamilyModel::OnReply(ByteBuffer&, const SystemTime* time) {
    calls.push_back(std::string("store ") + (time != nullptr ? "1" : "0"));
    if (time != nullptr) {
        times.push_back(*time);
    }
    return true;
}

// The text needs 12 bytes with its terminator, which the buffer must have room for.
bool TestFamilyModel::GetModelName(char* buffer, uint32_t) {
    return buffer != nullptr && std::snprintf(buffer, 16, "%s", "test family") > 0;
}

bool TestFamilyModel::PrepareReply(ByteBuffer&) {
    calls.push_back("reply");
    return true;
}

// The order counts: the call is logged, then prepareRequest may change the block, and
// refuseRequest judges the block as changed.
bool TestFamilyModel::PrepareRequest(ByteBuffer& block) {
    calls.push_back("request");
    if (prepareRequest) {
        prepareRequest(block);
    }
    if (refuseRequest && refuseRequest(block)) {
        ReportError(connection_, kErrorInvalidItem);
        return false;
    }
    return true;
}

bool TestFamilyModel::PrepareExpected(ByteBuffer&) {
    calls.push_back("expected");
    return true;
}

bool TestFamilyModel::TakeIdentity(ByteBuffer& reply) {
    calls.push_back("identity");
    // Seven bytes are the operation code and the three 16-bit numbers at offsets 1, 3 and 5. The
    // serial text behind them is neither required nor read.
    if (reply.Length() < 7 || reply.Data()[0] != kOpIdentity) {
        Fail(kErrorUnexpectedReplyContent);
        return false;
    }
    const uint8_t* data = reply.Data();
    SetVersion(platform::LoadLE16(data + 1), platform::LoadLE16(data + 3));
    SetIdWord(platform::LoadLE16(data + 5));
    // The second identity part: the same version, the next id.
    Part().SetVersion(VersionMajor(), VersionMinor());
    // With the instrument's default id of 42 the second part gets 43. The cast makes 65535 wrap to
    // 0.
    Part().SetIdWord(static_cast<uint16_t>(IdWord() + 1));
    return true;
}

bool TestFamilyModel::CompleteIdentity(ByteBuffer&) {
    calls.push_back("complete");
    return true;
}

std::unique_ptr<DeviceModel> MakeTestFamilyModel(ConnectionRecord* connection, uint32_t) {
    return std::make_unique<TestFamilyModel>(connection);
}

TestFamilyDevice::TestFamilyDevice(ConnectionRecord* connection, uint32_t deviceFlags)
    : DeviceBase(connection, deviceFlags) {
    SetModelFactory(&MakeTestFamilyModel);
    InstallState(std::make_unique<DeviceState>(connection));
}

// The link is fetched only after the holder has been attached, because it comes from that holder.
// A failed attachment ends the call before the port or the profile is touched.
bool TestFamilyDevice::Connect(uint32_t port) {
    if (!AttachConnection(kConnectionTypeSerial, ("COM" + std::to_string(port)).c_str())) {
        return false;
    }
    CommLink* link = Holder()->Link();
    link->SetPort(static_cast<int32_t>(port));
    return link->SelectProfile(kTestModel, 0);
}

// Level bit 0 sets 0x20000 and level bit 1 sets 0x10000, so a password for level 3 sets both and
// one for level 4 sets neither. Assigning the passwords field directly would leave the status bits
// as they were.
void TestFamilyDevice::SetPasswords(std::map<uint16_t, std::string> byLevel) {
    passwords = std::move(byLevel);
    uint32_t bits = 0;
    for (const auto& [level, text] : passwords) {
        bits |= (level & 1u) != 0 ? 0x20000u : 0u;
        bits |= (level & 2u) != 0 ? 0x10000u : 0u;
    }
    State()->SetStatusBits(bits);
}

int32_t TestFamilyDevice::CreateInfoObject() {
    frameFormat_ = std::make_unique<TestFamilyFormat>(connection_, kTestFamilyType);
    return 1;
}

// Only logs what was asked and reports success: nothing is exchanged and the record is not filled.
// A null record is logged with size 0.
int32_t TestFamilyDevice::GetReadings(uint32_t layout, void* record, uint32_t, uint32_t first, uint32_t last,
                                      uint32_t count, uint32_t) {
    readingsCalls.push_back({layout, first, last, count, record != nullptr ? RecordSize(record) : 0});
    return 1;
}

int32_t TestFamilyDevice::RunOperation(ByteBuffer* reply, uint32_t operation) {
    if (operation != kOperationIdentity) {
        return NotSupported();
    }
    ByteBuffer identity;
    ByteBuffer request;
    ByteBuffer expected;
    TestBlocks::MakeIdentity(identity, request, expected);
    DeviceRequest exchange;
    exchange.Init(&identity, &request, &expected);
    BlockListSet lists;
    lists.Add(exchange);
    // A list, so that the line is let go afterwards. ReadBlocks may have run the progress callback: only
    // locals from here on.
    const int32_t read = ReadBlocks(lists, 0);
    // The reply is taken from the lists, where this one exchange has index 0. After a failed read
    // the caller's buffer is left alone.
    if (read != 0 && reply != nullptr) {
        reply->Assign(lists.Replies()[0]);
    }
    return read;
}

int32_t TestFamilyDevice::ReadModelBlocks(ByteBuffer*, uint32_t) {
    return 1;
}

int32_t TestFamilyDevice::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t) {
    if (text == nullptr || capacity == 0) {
        return Fail(kErrorBadArgument);
    }
    // The text is emptied before anything can fail, so the caller finds an empty string after a
    // failed read as well as when no password matches.
    text[0] = '\0';
    if (passwordsReadFromTheInstrument) {
        // Both serials and the connection are kept in locals before GetInfo, because members can
        // no longer be read once the callback has deleted the device.
        const uint64_t serial = Serial();
        ConnectionRecord* connection = connection_;
        const uint64_t connectionSerial = ConnectionSerial(connection);
        InformationRequest empty;
        const int32_t read = GetInfo(&empty, 1);
        // The callback may have deleted the device: nothing of it is touched then.
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (read == 0) {
            return 0;
        }
    }
    // The map runs in ascending order of level bits and the first overlap wins: with passwords
    // under 1 and 3, level 2 gets the one under 3. Without a match the text stays empty and the
    // call still returns 1.
    for (const auto& [bits, password] : passwords) {
        if ((bits & level) != 0) {
            // One byte is kept for the terminator, so a capacity of 5 yields at most four
            // characters.
            const size_t length = std::min<size_t>(password.size(), capacity - 1);
            std::memcpy(text, password.data(), length);
            text[length] = '\0';
            break;
        }
    }
    return 1;
}

} // namespace kx::test
