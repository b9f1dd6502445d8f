// The type-5 series model: identity, capabilities, the state in a data file, the numbered operations and the
// request blocks of the status, memory read, log read and write exchanges.
#include "devices/loggers/type5series/Type5SeriesModel.h"

#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/LoggerRequestBlocks.h"

#include <cstring>

namespace kx {

namespace {

// Capability answers of the series.
constexpr uint16_t kPasswordLength = 12;      // 26: the password item's characters
constexpr uint16_t kLargestCount = 255;       // 47 and 48: the largest values of items 2 and 41
constexpr uint32_t kLargestChunk = 256;       // 49
constexpr uint32_t kSelectionMask = 3;        // 52: the values item 35 takes
constexpr uint64_t kStateBytes = 4;           // model word, flag byte, zero byte
constexpr uint32_t kAddressLimit = 0x1000000; // three address bytes

// Bytes a framed reply needs beyond its own: the lead byte and the CRC.
constexpr uint32_t kFrameBytes = 3;

// A null `out` means the caller asks only whether the capability exists. The width written is that
// of T, so call sites name T: a bare 0 would deduce int and write four bytes into a caller's two.
// The copy by memcpy asks no alignment of `out`.
template <typename T> void Answer(void* out, T value) {
    if (out != nullptr) {
        std::memcpy(out, &value, sizeof value);
    }
}

// The request's header (area, address, region, prefix, profile) onto another buffer of the exchange, whose own
// flag bits stay.
void TakeHeader(ByteBuffer& target, const ByteBuffer& request, uint16_t prefix) {
    // Saved first because the header assignment below overwrites the target's flags; the two sets
    // are then merged, so a bit set in either buffer ends up set.
    const uint16_t flags = target.flags;
    // The cast limits the assignment to the header part: the target keeps its own bytes and
    // length, which the callers shape afterwards.
    static_cast<BlockHeader&>(target) = request;
    target.flags = static_cast<uint16_t>(target.flags | flags);
    target.prefixLengths = prefix;
}

// A zeroed reply of `length` bytes with room for its frame.
bool ShapeReply(ByteBuffer& reply, const ByteBuffer& request, uint32_t length) {
    TakeHeader(reply, request, request.prefixLengths);
    // Reserving before the final length leaves three bytes of capacity behind the block: a read of
    // 256 bytes gets length 261 and room for 264.
    if (!reply.SetLength(0) || !reply.Reserve(length + kFrameBytes) || !reply.SetLength(length)) {
        return false;
    }
    std::memset(reply.Data(), 0, length);
    return true;
}

// The expected reply: the request's first `length` bytes, the echo the reply starts with.
bool ShapeExpected(ByteBuffer& expected, const ByteBuffer& request, uint32_t length) {
    // Prefix 0, unlike the reply: the echo bytes are the whole content here. The request must
    // already hold at least `length` bytes, so it has to be built before this is called.
    TakeHeader(expected, request, 0);
    return expected.SetLength(0) && expected.Reserve(length) && expected.Append(request.Data(), length);
}

} // namespace

// Two identities are kept: the hardware version and model id in the model itself, the data version
// in `part_`. Init is not called here; until then the walk fields hold their initializers from the
// class.
Type5SeriesModel::Type5SeriesModel(ConnectionRecord* connection, uint16_t hardwareMajor, uint16_t hardwareMinor,
                                   uint16_t modelId, uint16_t dataMajor, uint16_t dataMinor)
    : DeviceModel(connection) {
    SetVersion(hardwareMajor, hardwareMinor);
    SetIdWord(modelId);
    part_.SetVersion(dataMajor, dataMinor);
}

Type5SeriesModel::~Type5SeriesModel() = default;

// Resets only the walk over the data groups. The log size, model word, memory option and the flags
// for a taken identity and for checked groups survive, so flags 0x0F become 0x03.
bool Type5SeriesModel::Init(uint32_t wantedGroup) {
    wantedGroup_ = wantedGroup;
    headerAddress_ = 0;
    groupsPassed_ = 0;
    // All ones stands for no offset, since 0 would be a usable one.
    skipOffset_ = kNone;
    tailLength_ = kTailLength;
    groupLength_ = 0;
    identityCollected_ = 0;
    std::memset(groupIdentity_, 0, sizeof groupIdentity_);
    flags_ = static_cast<uint8_t>(flags_ & ~(kFlagHeaderPending | kFlagCollecting));
    return true;
}

// Model id 0 gives 'a', 2 gives 'c'; the sum is cut to one byte.
uint8_t Type5SeriesModel::GetRevisionLetter() {
    return static_cast<uint8_t>(IdWord() + 'a');
}

// The result says whether the capability exists, `out` receives its value if it has one. The
// caller's variable must have the width written in the case, two or four bytes.
bool Type5SeriesModel::QueryCapability(uint32_t id, void* out) {
    switch (id) {
    case 26:
        Answer<uint16_t>(out, kPasswordLength);
        return true;
    case 30:
        Answer<uint16_t>(out, 0);
        return true;
    case 31:
    // Plain yes answers: `out` is left as it was, so a caller must not read a value from it.
    case 51:
        return true;
    case 34:
        Answer<uint16_t>(out, kPasswordKey);
        return true;
    case 35: {
        // The mask of the password table: given only where the caller's word is still 0.
        if (out == nullptr) {
            return true;
        }
        // Here `out` is input as well, so the caller must set the word before asking. A word of 0
        // becomes 0x1107; asking again with 0x1107 still in it fails with an error.
        uint16_t held = 0;
        std::memcpy(&held, out, sizeof held);
        if (held != 0) {
            Fail(kErrorNotSupported);
            return false;
        }
        Answer<uint16_t>(out, kPasswordKey);
        return true;
    }
    case 43:
        Answer<uint32_t>(out, kConfigLength);
        return true;
    case 47:
    case 48:
        Answer<uint16_t>(out, kLargestCount);
        return true;
    case 49:
        Answer<uint32_t>(out, kLargestChunk);
        return true;
    case 52:
        Answer<uint32_t>(out, kSelectionMask);
        return true;
    default:
        // The rest as every model: among them 40, replies carry their checksum (the CRC behind each reply).
        return DeviceModel::QueryCapability(id, out);
    }
}

// ---- State in a data file ----

bool Type5SeriesModel::ReadFrom(FileStream& stream) {
    // Taken before the base part is read, because that read can already replace the identity; each
    // failure path below puts it back.
    const logger_state::IdentitySnapshot identity{this, &part_};
    if (!DeviceModel::ReadFrom(stream)) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }
    uint8_t bytes[kStateBytes] = {};
    // Success is judged by how far the stream moved: a short read leaves the position less than
    // four bytes on. The model word and flags are assigned only after this check, so a failure
    // leaves them alone.
    const uint64_t before = stream.Position();
    stream.Read(bytes, sizeof bytes);
    const uint16_t word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    // The model word comes from a one-byte item: a larger one is no state this model wrote.
    if (stream.Position() != before + kStateBytes || word > 0xFF) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }
    modelWord_ = word;
    // Only the identity bit comes from the file; the other flag bits belong to the running walk
    // and keep their present values.
    flags_ = static_cast<uint8_t>((flags_ & ~kFlagIdentityTaken) | (bytes[2] & kFlagIdentityTaken));
    return true;
}

bool Type5SeriesModel::WriteTo(FileStream& stream) {
    if (!DeviceModel::WriteTo(stream)) {
        return false;
    }
    const uint64_t before = stream.Position();
    // The layout must stay in step with ReadFrom: model word low byte first, then the flag byte. A
    // word of 0x34 with the identity taken is written as 34 00 01 00.
    const uint8_t bytes[kStateBytes] = {static_cast<uint8_t>(modelWord_), static_cast<uint8_t>(modelWord_ >> 8),
                                        static_cast<uint8_t>(flags_ & kFlagIdentityTaken), 0};
    stream.Write(bytes, sizeof bytes);
    return stream.Position() == before + kStateBytes;
}

// ---- Operations and replies ----

bool Type5SeriesModel::BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) {
    // The reply and request buffers are required; the expected echo in buffers[2] may be absent.
    if (transfer.buffers[0] == nullptr || transfer.buffers[1] == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (operation == kOperationStatus) {
        return AddStatusRequest(transfer);
    }
    // Status, 45, has already returned above, so the last test catches 46 and up. Every number
    // that passes, 0 included, reads the configuration block.
    if (operation == 4 || operation == 24 || operation == 42 || operation > kOperationStatus) {
        // No operation of this logger: said, so that the caller's failure carries a reason.
        Fail(kErrorNotSupported);
        return false;
    }
    // Preset in case the query gives no value. The query is virtual, so a derived model can answer
    // another length, but AddReadRequest refuses one above 256. With 202 the request is 22 00 00
    // 00 C9.
    uint32_t length = kConfigLength;
    QueryCapability(43, &length);
    return AddReadRequest(transfer, 0, length);
}

bool Type5SeriesModel::OnReply(ByteBuffer& block, const SystemTime*) {
    // Only configuration blocks are looked at. If the block does not hold item 29, the log size
    // keeps its earlier value, and the reply still counts as handled.
    if (block.areaKind == kAreaConfig) {
        if (const std::optional<uint32_t> size = Item<uint32_t>(block, 29)) {
            logSize_ = *size;
        }
    }
    return true;
}

bool Type5SeriesModel::TakeIdentity(ByteBuffer& reply) {
    const uint8_t* data = reply.Data();
    // The length is tested before the first byte is read, and ten bytes cover every index used
    // below.
    if (data == nullptr || reply.Length() < kStatusLength || data[0] != kCommandStatus) {
        Fail(kErrorObjectMissing);
        return false;
    }
    SetVersion(data[kStatusHardwareMajor], data[kStatusHardwareMinor]);
    SetIdWord(data[kStatusModelId]);
    // What was known from an earlier configuration no longer counts once a new status reply
    // arrives. CompleteIdentity fills the data version and sets the flag again; OnReply supplies
    // the log size.
    part_.SetVersion(0, 0);
    part_.SetIdWord(0);
    flags_ = static_cast<uint8_t>(flags_ & ~kFlagIdentityTaken);
    logSize_ = kNone;
    return FormatFirmwareVersion(nullptr);
}

bool Type5SeriesModel::CompleteIdentity(ByteBuffer& block) {
    // All three items are fetched before anything is stored, so a block lacking one of them leaves
    // the identity as it was.
    const std::optional<uint16_t> word = Item<uint16_t>(block, 34);
    const std::optional<uint16_t> major = Item<uint16_t>(block, 17);
    const std::optional<uint16_t> minor = Item<uint16_t>(block, 18);
    if (!word || !major || !minor) {
        Fail(kErrorObjectMissing);
        return false;
    }
    modelWord_ = *word;
    part_.SetVersion(*major, *minor);
    part_.SetIdWord(0);
    flags_ = static_cast<uint8_t>(flags_ | kFlagIdentityTaken);
    return FormatFirmwareVersion(nullptr);
}

// ---- Requests ----

namespace {

// The request of a memory exchange: command, the address's three bytes (most significant first), count - 1,
// then the data of a write. Its five bytes are its prefix; a write's data is its payload.
bool MemoryRequest(ByteBuffer& request, uint8_t command, uint32_t area, uint32_t address, uint32_t count,
                   const uint8_t* data) {
    request.areaKind = area;
    request.address = address;
    request.regionLength = count;
    request.prefixLengths = Type5SeriesModel::kEchoLength;
    const uint8_t head[Type5SeriesModel::kEchoLength] = {
        command, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
        static_cast<uint8_t>(count - 1)};
    const uint32_t length = Type5SeriesModel::kEchoLength + (data != nullptr ? count : 0);
    return request.SetLength(0) && request.Reserve(length) && request.Append(head, sizeof head) &&
           (data == nullptr || request.Append(data, count));
}

// The address is tested before the subtraction, which therefore cannot wrap. At 0xFFFFF0 sixteen
// bytes are left: a count of 16 passes, 17 does not.
bool InRange(uint32_t address, uint32_t count) {
    return count >= 1 && count <= Type5SeriesModel::kChunk && address < kAddressLimit &&
           count <= kAddressLimit - address;
}

} // namespace

bool Type5SeriesModel::AddStatusRequest(DeviceRequest& transfer) {
    ByteBuffer* reply = transfer.buffers[0];
    ByteBuffer* request = transfer.buffers[1];
    ByteBuffer* expected = transfer.buffers[2];
    if (reply == nullptr || request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    request->areaKind = kAreaKeyed;
    request->address = kCommandStatus;
    // The region counts the nine bytes behind the echo; the echo itself is the one-byte prefix.
    request->regionLength = kStatusLength - 1;
    request->prefixLengths = 1;
    logger_requests::MarkForProfile(*request, static_cast<uint16_t>(GetFamilyCode()), kChecksumType, kEntryStatus);
    const uint8_t command = kCommandStatus;
    if (!request->SetLength(0) || !request->Reserve(1) || !request->Append(&command, 1)) {
        Fail(kErrorOutOfMemory, kStatusReserve);
        return false;
    }
    // The request is marked before this point because the reply takes over its header as it stands
    // now. The reserve of 13 is the ten reply bytes plus the three of the frame.
    TakeHeader(*reply, *request, 1);
    if (!reply->SetLength(0) || !reply->Reserve(kStatusReserve) || !reply->SetLength(kStatusLength)) {
        Fail(kErrorOutOfMemory, kStatusReserve);
        return false;
    }
    std::memset(reply->Data(), 0, kStatusLength);
    if (expected != nullptr && !ShapeExpected(*expected, *request, 1)) {
        Fail(kErrorOutOfMemory, 1);
        return false;
    }
    return true;
}

bool Type5SeriesModel::AddReadRequest(DeviceRequest& transfer, uint32_t address, uint32_t count) {
    return AddMemoryRead(transfer, kCommandRead, address, count, kEntryRead);
}

bool Type5SeriesModel::AddLogReadRequest(DeviceRequest& transfer, uint32_t address, uint32_t count) {
    return AddMemoryRead(transfer, kCommandLogRead, address, count, kEntryLogRead);
}

// Checks come first, then the request, then the reply and echo derived from it. A failure in the
// later steps can leave the request already filled, so the transfer must not be used after false.
bool Type5SeriesModel::AddMemoryRead(DeviceRequest& transfer, uint8_t command, uint32_t address, uint32_t count,
                                     int16_t entry) {
    ByteBuffer* reply = transfer.buffers[0];
    ByteBuffer* request = transfer.buffers[1];
    ByteBuffer* expected = transfer.buffers[2];
    if (reply == nullptr || request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (!InRange(address, count)) {
        Fail(kErrorBadArgument);
        return false;
    }
    // A log read reads the log; a memory read the area its range lies in.
    const uint32_t area = command == kCommandLogRead ? kAreaLog : AreaOf(address, count);
    if (!MemoryRequest(*request, command, area, address, count, nullptr)) {
        Fail(kErrorOutOfMemory, kEchoLength);
        return false;
    }
    // Must precede the shaping of the reply and the echo, which copy the request's header.
    logger_requests::MarkForProfile(*request, static_cast<uint16_t>(GetFamilyCode()), kChecksumType, entry);
    if (!ShapeReply(*reply, *request, kEchoLength + count) ||
        (expected != nullptr && !ShapeExpected(*expected, *request, kEchoLength))) {
        Fail(kErrorOutOfMemory, kEchoLength + count + kFrameBytes);
        return false;
    }
    return true;
}

bool Type5SeriesModel::AddWriteRequest(DeviceRequest& transfer, uint32_t address, uint32_t count, const uint8_t* data) {
    ByteBuffer* reply = transfer.buffers[0];
    ByteBuffer* request = transfer.buffers[1];
    ByteBuffer* expected = transfer.buffers[2];
    if (reply == nullptr || request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // A null `data` has to be refused here, as MemoryRequest would take it for a read and send no
    // payload.
    if (data == nullptr || !InRange(address, count)) {
        Fail(kErrorBadArgument);
        return false;
    }
    if (!MemoryRequest(*request, kCommandWrite, AreaOf(address, count), address, count, data)) {
        Fail(kErrorOutOfMemory, kEchoLength + count);
        return false;
    }
    logger_requests::MarkForProfile(*request, static_cast<uint16_t>(GetFamilyCode()), kChecksumType, kEntryWrite);
    // The acknowledgement is the request's five bytes echoed: no data of the memory comes back.
    if (!ShapeReply(*reply, *request, kEchoLength) ||
        (expected != nullptr && !ShapeExpected(*expected, *request, kEchoLength))) {
        Fail(kErrorOutOfMemory, kEchoLength + kFrameBytes);
        return false;
    }
    return true;
}

namespace {

// One exchange built by `build` into three fresh buffers, appended to the lists.
template <typename Build> bool Queue(BlockListSet& lists, ConnectionRecord* connection, Build build) {
    ByteBuffer reply;
    ByteBuffer request;
    ByteBuffer expected;
    DeviceRequest transfer;
    transfer.Init(&reply, &request, &expected);
    if (!build(transfer)) {
        return false;
    }
    if (!logger_requests::AppendExchange(lists, reply, request, expected)) {
        ReportError(connection, kErrorOutOfMemory, reply.Capacity() + request.Capacity());
        return false;
    }
    return true;
}

} // namespace

bool Type5SeriesModel::QueueStatusRequest(BlockListSet& lists) {
    return Queue(lists, connection_, [this](DeviceRequest& transfer) { return AddStatusRequest(transfer); });
}

bool Type5SeriesModel::QueueReadRequest(BlockListSet& lists, uint32_t address, uint32_t count) {
    return Queue(lists, connection_, [&](DeviceRequest& transfer) { return AddReadRequest(transfer, address, count); });
}

bool Type5SeriesModel::QueueLogReadRequest(BlockListSet& lists, uint32_t address, uint32_t count) {
    return Queue(lists, connection_,
                 [&](DeviceRequest& transfer) { return AddLogReadRequest(transfer, address, count); });
}

bool Type5SeriesModel::QueueWriteRequest(BlockListSet& lists, uint32_t address, uint32_t count, const uint8_t* data) {
    return Queue(lists, connection_,
                 [&](DeviceRequest& transfer) { return AddWriteRequest(transfer, address, count, data); });
}

// The order decides a range that touches both blocks: it counts as configuration. A range touching
// neither is taken as log memory, without a check against the log's start or size.
uint32_t Type5SeriesModel::AreaOf(uint32_t address, uint32_t count) {
    if (Overlaps(4, address, count)) {
        return kAreaConfig;
    }
    if (Overlaps(42, address, count)) {
        return kAreaSecondConfig;
    }
    return kAreaLog;
}

// A region the item table does not give, or gives with length 0, overlaps nothing.
bool Type5SeriesModel::Overlaps(uint32_t itemId, uint32_t address, uint32_t count) {
    InfoItem item;
    if (!GetItem(item, itemId, 0) || item.length == 0) {
        return false;
    }
    // Both ranges exclude their end, and the sums are made in 64 bits so they cannot wrap. For an
    // item at 528 of 1256 bytes the end is 1784: a read starting at 1783 overlaps, one starting at
    // 1784 does not.
    return uint64_t{address} < uint64_t{item.address} + item.length &&
           uint64_t{item.address} < uint64_t{address} + count;
}

// ---- Data groups (the types decode them) ----

bool Type5SeriesModel::DecodeDataGroup(InformationRequest&, DeviceMemory&) {
    Fail(kErrorNotSupported);
    return false;
}

uint32_t Type5SeriesModel::MapChannelCode(uint32_t code) {
    return code;
}

} // namespace kx
