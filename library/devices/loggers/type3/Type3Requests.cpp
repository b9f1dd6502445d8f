// The type-3 model's wire commands, numbered operations and read plan: every exchange put into the three
// lists (replies, requests, echoes) the block engine runs.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/LoggerRequestBlocks.h"
#include "devices/loggers/type3/Type3Model.h"
#include "link/DeviceBase.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

void MarkForProfile(ByteBuffer& block, int16_t waitItem) {
    logger_requests::MarkForProfile(block, Type3Model::kExchangeSelector, Type3Model::kChecksumType, waitItem);
}

// The bytes a write request carries in front of its data: E7 n+2 00 00.
constexpr uint32_t kWriteHead = 4;

} // namespace

void Type3Model::AddressBytes(uint32_t address, uint8_t out[2]) {
    out[0] = static_cast<uint8_t>(0xA0 | (((address / 256) << 1) & 0x0E));
    out[1] = static_cast<uint8_t>(address % 256);
}

uint32_t Type3Model::ReadRoomAt(uint32_t address) {
    const uint32_t within = address & (kReadBoundary - 1);
    return std::min(kReadLimit, kReadBoundary - within);
}

uint32_t Type3Model::WriteSpanAt(uint32_t address) {
    const uint32_t within = address & (kWritePage - 1);
    return std::min(kWriteLimit, kWritePage - within);
}

bool Type3Model::MakeReadBlock(ByteBuffer& block, uint32_t address, uint32_t length, bool plain) {
    if (length == 0 || length > ReadRoomAt(address) || address >= kMemorySize) {
        Fail(kErrorObjectMissing);
        return false;
    }
    uint8_t bytes[kReadPrefix] = {
        plain ? kCommandReadPlain : kCommandRead, static_cast<uint8_t>(length + (plain ? 3 : 2)), 0, 0, 0, 0};
    AddressBytes(address, bytes + 4);
    block.areaKind = kAreaMemory;
    block.address = address;
    block.regionLength = length;
    block.SetLength(0);
    if (!block.Append(bytes, sizeof bytes)) {
        Fail(kErrorOutOfMemory, kReadPrefix);
        return false;
    }
    block.prefixLengths = kReadPrefix;
    block.flags = static_cast<uint16_t>(plain ? (block.flags & ~kBlockReversed) : (block.flags | kBlockReversed));
    MarkForProfile(block, kWaitRead);
    return true;
}

bool Type3Model::MakeWriteBlock(ByteBuffer& block, uint32_t address, const uint8_t* data, uint32_t length,
                                uint32_t* written) {
    if (data == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    const uint32_t piece = std::min(length, WriteSpanAt(address));
    if (piece == 0 || address >= kMemorySize) {
        Fail(kErrorInvalidItem, address);
        return false;
    }
    const uint8_t head[kWriteHead] = {kCommandWrite, static_cast<uint8_t>(piece + 2), 0, 0};
    uint8_t where[2];
    AddressBytes(address, where);
    block.areaKind = kAreaMemory;
    block.address = address;
    block.regionLength = piece;
    block.SetLength(0);
    if (!block.Append(head, sizeof head) || !block.Append(data, piece) || !block.Append(where, sizeof where)) {
        Fail(kErrorOutOfMemory, kWriteOverhead + piece);
        return false;
    }
    // The data lies behind the four command bytes: that is what the image keeps at the address.
    block.prefixLengths = kWriteHead;
    block.flags = static_cast<uint16_t>(block.flags & ~kBlockReversed);
    MarkForProfile(block, kWaitWrite);
    if (written != nullptr) {
        *written = piece;
    }
    return true;
}

bool Type3Model::MakeF1Block(ByteBuffer& block, uint8_t subCommand, uint8_t count) {
    const uint8_t bytes[4] = {kCommandF1, subCommand, count, 0};
    block.areaKind = kAreaKeyedBlock;
    block.address = kCommandF1;
    block.regionLength = 0;
    block.prefixLengths = 0;
    block.SetLength(0);
    if (!block.Append(bytes, sizeof bytes)) {
        Fail(kErrorOutOfMemory, sizeof bytes);
        return false;
    }
    MarkForProfile(block, kWaitWrite);
    return true;
}

bool Type3Model::MakeEndBlock(ByteBuffer& block) {
    const uint8_t bytes[5] = {kCommandEnd, kEndSubCommand, 1, 0, kEndData};
    block.areaKind = kAreaKeyedBlock;
    block.address = kCommandEnd;
    block.regionLength = 0;
    block.prefixLengths = 0;
    block.SetLength(0);
    if (!block.Append(bytes, sizeof bytes)) {
        Fail(kErrorOutOfMemory, sizeof bytes);
        return false;
    }
    // The logger takes its time to settle what was written: the reply may come up to 4500 ms later.
    logger_requests::MarkForProfile(block, kExchangeSelector, kChecksumType, -1);
    block.extraWait = kEndReplyTime;
    return true;
}

bool Type3Model::MakeStatusBlock(ByteBuffer& block) {
    const uint8_t command = kCommandStatus;
    block.areaKind = kAreaKeyedBlock;
    block.address = kCommandStatus;
    block.regionLength = kStatusRegion;
    block.prefixLengths = 0;
    block.flags = static_cast<uint16_t>(block.flags | kBlockCommand);
    block.SetLength(0);
    if (!block.Append(&command, 1)) {
        Fail(kErrorOutOfMemory, 1);
        return false;
    }
    // No wait of its own before the reply (the start command, which shares its key, has one): identification
    // spends only the time its bytes take on a line where no type-3 logger answers.
    logger_requests::MarkForProfile(block, kExchangeSelector, kChecksumType, -1);
    return true;
}

bool Type3Model::MakeExchange(ByteBuffer& request, ByteBuffer& reply, ByteBuffer* echo) {
    const uint8_t* data = request.Data();
    const uint32_t length = request.Length();
    if (data == nullptr || length == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const bool memoryRead = (data[0] == kCommandRead || data[0] == kCommandReadPlain) && length == kReadPrefix;
    if (echo != nullptr) {
        // What the reply starts with: a memory read its 6 request bytes, the status request its command.
        if (!echo->Assign(request)) {
            Fail(kErrorOutOfMemory, length);
            return false;
        }
        if (!memoryRead && !(request.areaKind == kAreaKeyedBlock && data[0] == kCommandStatus && length == 1)) {
            echo->SetLength(0);
        }
        echo->prefixLengths = 0;
    }
    // The reply: the request's bytes and the region behind them, zeroed, with room for the frame's lead byte
    // and sum.
    const uint32_t replyLength = length + request.regionLength;
    if (!logger_requests::ZeroedReply(reply, request, replyLength, 2)) {
        Fail(kErrorOutOfMemory, replyLength + 2);
        return false;
    }
    reply.prefixLengths = memoryRead ? static_cast<uint16_t>(kReadPrefix) : 0;
    return true;
}

bool Type3Model::AddRequest(BlockListSet& lists, ByteBuffer& request) {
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

bool Type3Model::AddWrite(BlockListSet& lists, ByteBuffer& request) {
    const uint8_t* data = request.Data();
    if (data == nullptr || request.Length() == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // The logger answers with one byte: 0 when a write or command was taken (of no value known before), F0
    // to the end command.
    ByteBuffer reply;
    static_cast<BlockHeader&>(reply) = request;
    reply.prefixLengths = 0;
    ByteBuffer echo;
    static_cast<BlockHeader&>(echo) = request;
    echo.prefixLengths = 0;
    const bool end = request.areaKind == kAreaKeyedBlock && data[0] == kCommandEnd;
    if (end && !echo.PutByte(kCommandEnd)) {
        Fail(kErrorOutOfMemory, 1);
        return false;
    }
    if (!reply.Reserve(3) || !reply.SetLength(1) || !lists.Requests().AppendBlock(request) ||
        !lists.Expected().AppendBlock(echo) || !lists.Replies().AppendBlock(reply)) {
        Fail(kErrorOutOfMemory, request.Length());
        return false;
    }
    return true;
}

bool Type3Model::BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) {
    ByteBuffer* reply = transfer.buffers[0];
    ByteBuffer* request = transfer.buffers[1];
    ByteBuffer* echo = transfer.buffers[2];
    if (reply == nullptr || request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    bool built = false;
    switch (operation) {
    case 3:
    case 4:
    case 7:
    case 9:
    case 16:
    case 21:
    case 23:
    case 34:
    case 36:
    case 37:
    case 38:
        Fail(kErrorNotSupported);
        return false; // nothing of this logger
    case kOperationStatus:
        built = MakeStatusBlock(*request);
        break;
    default:
        if (operation >= 40) {
            Fail(kErrorNotSupported);
            return false;
        }
        built = MakeReadBlock(*request, 0, HeaderSize());
        break;
    }
    return built && MakeExchange(*request, *reply, echo);
}

bool Type3Model::AddReadingsRange(BlockListSet& lists, uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to;) {
        const uint32_t length = std::min(ReadRoomAt(at), to - at);
        ByteBuffer request;
        if (!MakeReadBlock(request, at, length) || !AddRequest(lists, request)) {
            return false;
        }
        at += length;
    }
    return true;
}

bool Type3Model::PlanReadings(BlockListSet& lists) {
    const Layout layout = CurrentLayout();
    ByteBuffer& header = header_;
    const std::optional<uint32_t> stored = Item<uint32_t>(header, 12);
    if (header.Length() < layout.headerSize || !stored) {
        Fail(kErrorObjectMissing);
        return false;
    }
    statusByte_ = Item<uint8_t>(header, 23).value_or(0);
    const uint32_t start = layout.headerSize;
    const uint32_t end = layout.imageEnd;
    if (GetStatusBit(kStatusWrapped)) {
        // A ring that has gone round: item 12 is where the next reading goes, the oldest lies one past it.
        // Everything is read: from the write position to the ring's end, then from its start up to it.
        if (*stored >= layout.capacity) {
            Fail(kErrorMemoryCorrupt, *stored);
            return false;
        }
        const uint32_t write = start + *stored;
        startBits_ = (*stored + 1) % layout.capacity * 8;
        return AddReadingsRange(lists, write, end) && AddReadingsRange(lists, start, write);
    }
    startBits_ = 0;
    uint32_t count = *stored;
    if (count > layout.capacity) {
        // More than the memory holds: what it holds is read.
        Fail(kErrorFamilyConsistency, count - layout.capacity);
        count = layout.capacity;
    }
    return AddReadingsRange(lists, start, start + count);
}

bool Type3Model::BuildReadList(BlockListSet& lists, void* request) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    // The status block (which also carries the current reading) and the header.
    if (!AddTransfer(lists, kOperationStatus, 0, false, false) ||
        !AddTransfer(lists, kOperationHeader, 0, false, false)) {
        return false;
    }
    // Readings are wanted from a numbered first reading, or as the most recent ones (no first number, a count):
    // those are picked out of all the readings held, so the whole area is read for them too.
    constexpr uint32_t kNoReading = 0xFFFFFFFFu;
    const bool readings = info->status != nullptr && info->channelMask != 0 &&
                          (info->firstReading != kNoReading || info->recentCount != 0);
    if (!readings) {
        return true;
    }
    // Where the readings stand comes from the header read before this list.
    return PlanReadings(lists);
}

} // namespace kx
