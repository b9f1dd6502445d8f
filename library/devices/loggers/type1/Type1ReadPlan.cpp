// The type-1 model's memory access: address bytes, the block limit, the numbered operations and the read
// plan of an information request, each exchange put into the three lists (replies, requests, echoes) the
// block engine runs.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/channels/Channel.h"
#include "devices/loggers/LoggerRequestBlocks.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "link/DeviceBase.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// One memory block: at most this many bytes, and none across a boundary of this many.
constexpr uint32_t kBlockLimit = 252;
constexpr uint32_t kBoundary = 8192;

// The comm profile and checksum type every type-1 exchange uses.
constexpr uint16_t kExchangeSelector = 1;
constexpr uint16_t kChecksumType = 2;

// Bytes the status reply and the recent-readings reply carry beyond their request.
constexpr uint32_t kStatusReplyExtra = 12;
constexpr uint32_t kProbeReplyExtra = 3;

// The longest block the limit allows at the address.
uint32_t LimitAt(uint32_t address) {
    // Address 0 allows the full 252 bytes; address 8100 allows 92, as the boundary at 8192 comes
    // first.
    const uint32_t within = address % kBoundary;
    return std::min(kBlockLimit, kBoundary - within);
}

// Gives each block built here the same profile and checksum type, so that the callers choose just
// the wait item.
void MarkForProfile(ByteBuffer& block, int16_t waitItem) {
    logger_requests::MarkForProfile(block, kExchangeSelector, kChecksumType, waitItem);
}

} // namespace

// Writes the two address bytes at offsets 2 and 3, behind the command and length bytes. A
// generation the model does not know gives false, and nothing is written.
bool Type1Model::PutAddress(ByteBuffer& request, uint32_t address) const {
    uint8_t high = 0;
    uint8_t low = 0;
    if (IsSmallGeneration()) {
        // Small generations carry the 256-byte page inside the first byte, doubled and added to
        // A0: address 0123 becomes A2 23. The others send it plainly as 01 23.
        high = static_cast<uint8_t>(0xA0 + 2 * (address / 256));
        low = static_cast<uint8_t>(address % 256);
    } else if (IsKnownGeneration()) {
        high = static_cast<uint8_t>(address >> 8);
        low = static_cast<uint8_t>(address);
    } else {
        return false;
    }
    return request.PutByteAt(high, 2) && request.PutByteAt(low, 3);
}

// A block over the limit is refused, while one that runs past the end of the memory is shortened.
// Callers must therefore use the block's regionLength afterwards, not the length they asked for.
bool Type1Model::ApplyBlockLimit(ByteBuffer& block) {
    if (block.regionLength > LimitAt(block.address)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint32_t size = MemorySize();
    // Keyed blocks are left out because their address is a key, not a place in memory, and a size
    // of 0 means there is no end to cut at. In a memory of 32768 bytes, 100 bytes at 32700 become
    // 68; a block that starts past the end gets length 0.
    if (block.areaKind != kAreaKeyed && size != 0 && uint64_t{block.address} + block.regionLength > size) {
        block.regionLength = block.address < size ? size - block.address : 0;
    }
    return true;
}

namespace {

// Fills the block as a memory read of the area: F1, the length, the address bytes.
bool BuildMemoryRead(Type1Model& model, ByteBuffer& block, uint32_t areaKind, uint32_t address, uint32_t length) {
    block.areaKind = areaKind;
    block.address = address;
    block.regionLength = length;
    if (!model.ApplyBlockLimit(block)) {
        return false;
    }
    // Uses the length as ApplyBlockLimit left it. The limit of 252 makes sure it fits in the one
    // byte.
    const uint8_t head[2] = {Type1Model::kCommandRead, static_cast<uint8_t>(block.regionLength)};
    // Empties the buffer first, so that the command lands at offset 0 even if the block was used
    // before.
    block.SetLength(0);
    if (!block.Append(head, sizeof head) || !model.PutAddress(block, block.address)) {
        return false;
    }
    block.prefixLengths = Type1Model::kMemoryPrefix;
    MarkForProfile(block, Type1Model::kWaitRead);
    return true;
}

// Builds a command that reads no memory address. The key sits in the address field, where
// MakeExchange looks for it, and extra is the number of bytes the reply has beyond the request.
bool BuildKeyed(ByteBuffer& block, uint32_t key, const uint8_t* bytes, uint32_t n, uint32_t extra, uint16_t flag,
                int16_t waitItem) {
    block.areaKind = kAreaKeyed;
    block.address = key;
    block.regionLength = extra;
    block.prefixLengths = 0;
    block.flags = static_cast<uint16_t>(block.flags | flag);
    block.SetLength(0);
    if (!block.Append(bytes, n)) {
        return false;
    }
    MarkForProfile(block, waitItem);
    return true;
}

} // namespace

// Derives the reply buffer, and the echo if one is wanted, from a finished request. The request's
// region length must be set by then, because the size of the reply depends on it.
bool Type1Model::MakeExchange(ByteBuffer& request, ByteBuffer& reply, ByteBuffer* echo) {
    const uint8_t* data = request.Data();
    const uint32_t length = request.Length();
    if (data == nullptr || length == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // The length is tested as well as the command byte, so that just a bare read request counts as
    // one.
    const bool memoryRead = data[0] == kCommandRead && length == kMemoryPrefix;
    if (echo != nullptr) {
        // What the reply starts with: a memory read its 4 bytes echoed, the status request its command,
        // the channel probe E8 01 A2; a write or command only its one status byte, of no known value.
        if (!echo->Assign(request)) {
            Fail(kErrorOutOfMemory, length);
            return false;
        }
        if (memoryRead) {
            echo->SetLength(kMemoryPrefix);
        } else if (request.areaKind == kAreaKeyed && request.address == kCommandStatus && length == 1) {
            echo->SetLength(1);
        } else if (request.areaKind == kAreaKeyed && request.address == kProbeKey) {
            const uint8_t lead[3] = {kCommandRecent, 0x01, kCommandProbe};
            echo->SetLength(0);
            echo->Append(lead, sizeof lead);
        } else {
            echo->SetLength(0);
        }
        echo->prefixLengths = 0;
    }
    // The reply: the request's bytes (as echoed) and the region behind them, zeroed, with room for the
    // frame's lead byte and sum.
    const uint32_t replyLength = length + request.regionLength;
    if (!logger_requests::ZeroedReply(reply, request, replyLength, 2)) {
        Fail(kErrorOutOfMemory, replyLength + 2);
        return false;
    }
    // The data of a memory read starts behind the echoed prefix; in other replies it is counted
    // from the first byte.
    reply.prefixLengths = memoryRead ? static_cast<uint16_t>(kMemoryPrefix) : 0;
    return true;
}

// Turns an operation number into one request with its reply. The buffers are the reply, the
// request and the echo, in that order, and the echo may be left out.
bool Type1Model::BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) {
    ByteBuffer* reply = transfer.buffers[0];
    ByteBuffer* request = transfer.buffers[1];
    ByteBuffer* echo = transfer.buffers[2];
    if (reply == nullptr || request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint32_t configuration = ConfigAreaSize();
    bool built = false;
    switch (operation) {
    case 0:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 37:
    case 39:
    case 41:
    case 42:
    case 43:
    case 45:
    case 48:
    case 49:
    case 50:
    case 52:
    case 55:
    case 60:
    case 61:
    case 64:
    case 66:
    case 67:
    case 68:
    case 77:
    case 78:
    case 79:
    case 80:
    case 87:
        built = BuildMemoryRead(*this, *request, kAreaConfiguration, 0, configuration);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 62:
    case 63:
    case 81:
        // With capability 48 these operations read the data area; without it they fall back on the
        // configuration area.
        built = QueryCapability(48, nullptr)
                    ? BuildMemoryRead(*this, *request, kAreaData, dataAreaStart_, kDataAreaSize)
                    : BuildMemoryRead(*this, *request, kAreaConfiguration, 0, configuration);
        break;
    case 46:
    case 51:
    case 59:
        // These need both capabilities and have no fallback. A missing one leaves built false,
        // which is reported below.
        built = QueryCapability(48, nullptr) && QueryCapability(50, nullptr) &&
                BuildMemoryRead(*this, *request, kAreaData, dataAreaStart_, kDataAreaSize);
        break;
    case kOperationStatus: {
        const uint8_t command = kCommandStatus;
        // The command byte also serves as the key, by which MakeExchange recognises the status
        // request.
        built = BuildKeyed(*request, kCommandStatus, &command, 1, kStatusReplyExtra, kBlockCommand, kWaitStatus);
        break;
    }
    case kOperationProbe: {
        const uint8_t command[2] = {kCommandProbe, 0x01};
        built = BuildKeyed(*request, kProbeKey, command, 2, kProbeReplyExtra, kBlockFresh, kWaitRead);
        break;
    }
    default:
        // The numbers from 17 to 34 follow the same rule as 46, 51 and 59.
        if (operation >= 17 && operation <= 34) {
            built = QueryCapability(48, nullptr) && QueryCapability(50, nullptr) &&
                    BuildMemoryRead(*this, *request, kAreaData, dataAreaStart_, kDataAreaSize);
            break;
        }
        return false; // not an operation of this logger
    }
    if (!built) {
        // Reports "not supported" just when no error is pending, so that a more exact error from
        // the building step is not overwritten.
        if (PendingError(connection_) == kErrorNone) {
            Fail(kErrorNotSupported);
        }
        return false;
    }
    return MakeExchange(*request, *reply, echo);
}

// Adds one entry to each of the three lists. Entries at the same position belong together, so a
// request must not be added to one list alone.
bool Type1Model::AddRequest(BlockListSet& lists, ByteBuffer& request) {
    ByteBuffer reply;
    ByteBuffer echo;
    if (!MakeExchange(request, reply, &echo)) {
        return false;
    }
    if (!lists.Requests().AppendBlock(request) || !lists.Expected().AppendBlock(echo) ||
        !lists.Replies().AppendBlock(reply)) {
        Fail(kErrorOutOfMemory, reply.Capacity());
        return false;
    }
    return true;
}

bool Type1Model::AddMemoryRead(BlockListSet& lists, uint32_t areaKind, uint32_t address, uint32_t length) {
    ByteBuffer request;
    if (!BuildMemoryRead(*this, request, areaKind, address, length)) {
        return false;
    }
    return AddRequest(lists, request);
}

// Covers the addresses from "from" up to but not including "to", and adds nothing when the range
// is empty. From 8000 to 8500 it reads 192 bytes up to the boundary, then 252, then 56.
bool Type1Model::AddReadingsRange(BlockListSet& lists, uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to;) {
        const uint32_t length = std::min(LimitAt(at), to - at);
        if (!AddMemoryRead(lists, kAreaReadings, at, length)) {
            return false;
        }
        at += length;
    }
    return true;
}

bool Type1Model::PlanReadings(BlockListSet& lists, uint32_t loggedBytes, bool wrapped, uint32_t rowBytes) {
    const uint32_t start = ConfigAreaSize();
    const uint32_t size = MemorySize();
    // The sum is 64 bits wide, so a large word is still seen to pass the end of the memory.
    uint64_t end = uint64_t{start} + ReportedMemoryWord();
    if (end > size) {
        // The word names more than the memory holds: what it holds is read.
        Fail(kErrorMemoryCorrupt, static_cast<uint32_t>(end - size));
        end = size;
    }
    uint64_t write = uint64_t{start} + loggedBytes;
    position_.loggedBits = loggedBytes * 8u;
    if (wrapped) {
        // A wrapped logger must have its write position inside the ring. The test also guarantees
        // that the ring is longer than 0 before it is used as a divisor.
        if (write >= end) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        // Reading 0, the oldest, is the row after the write position, round the ring.
        const uint32_t ring = static_cast<uint32_t>(end - start);
        // With 100 bytes logged, rows of 2 and a ring of 1000, the oldest row is at 102. With 998
        // logged it is at 0, as the sum goes round the end.
        const uint32_t oldest = static_cast<uint32_t>((uint64_t{loggedBytes} + std::max(rowBytes, 1u)) % ring);
        position_.firstIndex = oldest;
        position_.secondBits = oldest * 8u;
        // The part behind the write position is older, so it is read first, then the part from the
        // start up to the write position.
        return AddReadingsRange(lists, static_cast<uint32_t>(write), static_cast<uint32_t>(end)) &&
               AddReadingsRange(lists, start, static_cast<uint32_t>(write));
    }
    position_.firstIndex = 0;
    position_.secondBits = 0;
    // Without wrapping, a write position past the end is recorded as an error, but the plan goes
    // on with the readings up to the end.
    if (write > end) {
        Fail(kErrorFamilyConsistency, static_cast<uint32_t>(write - end));
        write = end;
    }
    return AddReadingsRange(lists, start, static_cast<uint32_t>(write));
}

// Plans the exchanges in a fixed order: the probe if needed, status, configuration, the data area
// if needed, and last the readings. Exchanges are added as the steps succeed, so the lists are
// complete only when the result is true.
bool Type1Model::BuildReadList(BlockListSet& lists, void* request) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    // The state that comes with the request goes first; the attached one is used when there is
    // none or it is of another type.
    Type1DeviceState* state = dynamic_cast<Type1DeviceState*>(info->state);
    if (state == nullptr) {
        state = attachedState_;
    }
    // Current readings: a counter channel asked for brings its recent-readings count.
    if (info->probe != nullptr && state != nullptr) {
        for (uint32_t c = 0; c < Type1DeviceState::kChannelSlots; ++c) {
            const Channel* channel = state->ChannelAt(c);
            if (channel != nullptr && channel->GetChannelType() == kChannelCounter &&
                (info->channelMask & (1u << c)) != 0) {
                if (!AddTransfer(lists, kOperationProbe, 0, false, false)) {
                    return false;
                }
                // One probe is enough, however many counter channels were asked for.
                break;
            }
        }
    }
    if (!AddTransfer(lists, kOperationStatus, 0, false, false) ||
        !AddTransfer(lists, kOperationConfiguration, 0, false, false)) {
        return false;
    }
    // The data area is read when one of these three results is wanted and the logger has
    // capability 48.
    if ((info->download != nullptr || info->channels != nullptr || info->status != nullptr) &&
        QueryCapability(48, nullptr) && !AddTransfer(lists, kOperationDataArea, 0, false, false)) {
        return false;
    }
    // Without readings to fetch the plan is complete, and this counts as success. A reported
    // memory word of 0 ends it here as well.
    if (info->status == nullptr || info->channelMask == 0 || ReportedMemoryWord() == 0) {
        return true;
    }
    // The readings: where the logger stands comes from the configuration area read before this list.
    ByteBuffer& configuration = configuration_;
    // The position of the readings comes from the model's own copy of the configuration, not from
    // the read planned above, which has not run yet. That copy must have been filled beforehand.
    if (configuration.Length() == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    alignas(8) char out[kItemOutCapacity] = {};
    // Item 13 is given as 32 bits, which is the width copied out below.
    if (FormatItem(out, configuration, 13, 0) == 0) {
        Fail(kErrorMemoryCorrupt);
        return false;
    }
    uint32_t loggedBytes = 0;
    std::memcpy(&loggedBytes, out, sizeof loggedBytes);
    const bool wrapped = FlagOption(configuration, 7, 0) != 0;
    uint32_t rowBytes = 0;
    for (uint32_t c = 0; c < Type1DeviceState::kChannelSlots; ++c) {
        // A row has two bytes for a counter channel and one for any other channel that is on: a
        // counter and one more make 3. An enabled channel with no object counts as one byte.
        if (FlagOption(configuration, 4, c) != 0) {
            const Channel* channel = state != nullptr ? state->ChannelAt(c) : nullptr;
            rowBytes += channel != nullptr && channel->GetChannelType() == kChannelCounter ? 2 : 1;
        }
    }
    return PlanReadings(lists, loggedBytes, wrapped, rowBytes == 0 ? 1 : rowBytes);
}

} // namespace kx
