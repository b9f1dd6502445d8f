// The type-10 model's requests and what it takes from replies: the frames of the memory reads and writes, the
// tag reads and writes and the restart; the numbered operations and the read list of an information request
// with its pieces of the reading memory; the custom-probe address and the clock filled in as a request goes
// out; the identification, tag-list and configuration replies; the identity checks.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/LoggerRequestBlocks.h"
#include "devices/loggers/type10/Type10Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kx {

namespace {

using logger_requests::AppendExchange;
using logger_requests::Payload;

// The six bytes of a memory request after its count: 01, the select byte, the address and the length.
constexpr uint32_t kMemoryHead = 9;
constexpr uint32_t kSelectAt = 4;
constexpr uint32_t kAddressAt = 5;
// The largest memory request: its count (L + 6) is 16 bits.
constexpr uint32_t kLargestMemoryBlock = 0xFFFF - 6;
// The head of every frame: the command byte and the 16-bit count.
constexpr uint32_t kFrameHead = 3;

void MarkForProfile(ByteBuffer& block) {
    logger_requests::MarkForProfile(block, Type10Model::kExchangeSelector, Type10Model::kChecksumType,
                                    Type10Model::kWaitItem);
}

// A frame into the block: the command, the 16-bit count and the bytes after it.
bool PutFrame(ByteBuffer& block, uint8_t command, const uint8_t* body, uint32_t count) {
    const uint8_t head[kFrameHead] = {command, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    return block.SetLength(0) && block.Reserve(kFrameHead + count) && block.Append(head, kFrameHead) &&
           (count == 0 || block.Append(body, count));
}

bool IsMemoryFrame(const ByteBuffer& block) {
    const uint8_t* data = block.Data();
    return data != nullptr && block.Length() >= kMemoryHead &&
           (data[0] == Type10Model::kCommandRead || data[0] == Type10Model::kReplyRead ||
            data[0] == Type10Model::kCommandWrite || data[0] == Type10Model::kReplyWrite) &&
           data[3] == Type10Model::kMemoryOne;
}

} // namespace

// ---- Frames ----

uint32_t Type10Model::PageSize() const {
    return 256u << memorySizeCode_;
}

uint8_t Type10Model::SelectByte(uint32_t address) const {
    return static_cast<uint8_t>(kSelectBase | ((address >> (memorySizeCode_ + 7u)) & 0x0Eu));
}

uint32_t Type10Model::TagReplySize(uint8_t tag) const {
    switch (tag) {
    case kTagClock:
    case kTag35:
        return 9;
    case kTagStart:
        return StartIsMinuteCount() ? 6 : 9;
    case kTagBattery:
    case kTagCurrent:
        return 6;
    case kTagFlags:
    case kTagClear:
    case kTag129:
        return 3;
    case kTagHumidity:
    case kTag132:
    case kTagHumidityTenths:
        return 4;
    default:
        return 2;
    }
}

namespace {

// The three blocks of a memory read: the request E8 00 06 01 S AH AL LH LL, the reply E9, L + 6, the same six
// bytes and the L bytes (which land at the address of the area kind), and its head as the expected reply.
// The six bytes are the request's prefix and the reply's, so that the payload is the data.
bool MakeMemoryRead(const Type10Model& model, ByteBuffer& request, ByteBuffer& reply, ByteBuffer& expected,
                    uint32_t areaKind, uint32_t address, uint32_t length) {
    const uint8_t body[6] = {
        Type10Model::kMemoryOne,       model.SelectByte(address),         static_cast<uint8_t>(address >> 8),
        static_cast<uint8_t>(address), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    request.areaKind = areaKind;
    request.address = address;
    request.regionLength = length;
    request.prefixLengths = kMemoryHead;
    MarkForProfile(request);
    if (!PutFrame(request, Type10Model::kCommandRead, body, sizeof body)) {
        return false;
    }
    static_cast<BlockHeader&>(expected) = request;
    const uint32_t count = length + 6;
    const uint8_t head[kFrameHead] = {Type10Model::kReplyRead, static_cast<uint8_t>(count >> 8),
                                      static_cast<uint8_t>(count)};
    if (!expected.SetLength(0) || !expected.Append(head, kFrameHead) || !expected.Append(body, sizeof body)) {
        return false;
    }
    static_cast<BlockHeader&>(reply) = request;
    if (!reply.Assign(expected) || !reply.SetLength(kMemoryHead + length)) {
        return false;
    }
    std::memset(reply.Data() + kMemoryHead, 0, length);
    return true;
}

// The identification exchange: A0 00 00; the reply A1 00 05 and five bytes, kept whole (8 bytes) under the key
// 0xA1; its first three bytes are the expected reply.
bool MakeIdentity(ByteBuffer& request, ByteBuffer& reply, ByteBuffer& expected) {
    request.areaKind = Type10Model::kAreaKeyed;
    request.address = Type10Model::kCommandIdentity;
    request.regionLength = Type10Model::kIdentityBlockLength;
    request.prefixLengths = 0;
    MarkForProfile(request);
    if (!PutFrame(request, Type10Model::kCommandIdentity, nullptr, 0)) {
        return false;
    }
    static_cast<BlockHeader&>(reply) = request;
    reply.address = Type10Model::kReplyIdentity;
    const uint8_t head[kFrameHead] = {Type10Model::kReplyIdentity, 0, Type10Model::kIdentityBlockLength - kFrameHead};
    if (!reply.SetLength(0) || !reply.Reserve(Type10Model::kIdentityBlockLength) || !reply.Append(head, kFrameHead) ||
        !reply.SetLength(Type10Model::kIdentityBlockLength)) {
        return false;
    }
    std::memset(reply.Data() + kFrameHead, 0, Type10Model::kIdentityBlockLength - kFrameHead);
    static_cast<BlockHeader&>(expected) = reply;
    return expected.SetLength(0) && expected.Append(head, kFrameHead);
}

} // namespace

bool Type10Model::AddMemoryRead(BlockListSet& lists, uint32_t areaKind, uint32_t address, uint32_t length) {
    if (length == 0 || length > kLargestMemoryBlock) {
        Fail(kErrorBadArgument);
        return false;
    }
    ByteBuffer request;
    ByteBuffer reply;
    ByteBuffer expected;
    if (!MakeMemoryRead(*this, request, reply, expected, areaKind, address, length) ||
        !AppendExchange(lists, reply, request, expected)) {
        Fail(kErrorOutOfMemory, kMemoryHead + length);
        return false;
    }
    return true;
}

bool Type10Model::AddMemoryWrite(BlockListSet& lists, uint32_t address, const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0 || length > kLargestMemoryBlock || address > 0xFFFF) {
        Fail(kErrorBadArgument);
        return false;
    }
    const uint8_t six[6] = {kMemoryOne,
                            kSelectBase,
                            static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address),
                            static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length)};
    ByteBuffer request;
    request.areaKind = kAreaConfig;
    request.address = address;
    request.regionLength = length;
    request.prefixLengths = kMemoryHead;
    MarkForProfile(request);
    const uint32_t count = length + 6;
    const uint8_t head[kFrameHead] = {kCommandWrite, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    // The reply: E5 00 06 and the six bytes, all of which must come back as sent.
    ByteBuffer reply;
    static_cast<BlockHeader&>(reply) = request;
    reply.prefixLengths = 0;
    const uint8_t replyHead[kFrameHead] = {kReplyWrite, 0, 6};
    if (!request.Reserve(kMemoryHead + length) || !request.Append(head, kFrameHead) || !request.Append(six, 6) ||
        !request.Append(data, length) || !reply.Append(replyHead, kFrameHead) || !reply.Append(six, 6) ||
        !AppendExchange(lists, reply, request, reply)) {
        Fail(kErrorOutOfMemory, kMemoryHead + length);
        return false;
    }
    return true;
}

bool Type10Model::AddTagReadRequest(BlockListSet& lists, const uint8_t* tags, uint32_t count, bool flag) {
    if (tags == nullptr || count == 0 || count > 0xFFFF) {
        Fail(kErrorBadArgument);
        return false;
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        total += TagReplySize(tags[i]);
    }
    if (total > 0xFFFF) {
        Fail(kErrorBadArgument);
        return false;
    }
    ByteBuffer request;
    request.areaKind = kAreaKeyed;
    request.address = kCommandTagRead;
    request.regionLength = kFrameHead + total;
    request.flags = flag ? kBlockTagFlag : 0;
    MarkForProfile(request);
    ByteBuffer reply;
    static_cast<BlockHeader&>(reply) = request;
    reply.address = kReplyTagRead;
    const uint8_t head[kFrameHead] = {kReplyTagRead, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    ByteBuffer expected;
    if (!PutFrame(request, kCommandTagRead, tags, count) || !reply.Reserve(kFrameHead + total) ||
        !reply.Append(head, kFrameHead) || !reply.SetLength(kFrameHead + total) || !expected.Assign(reply) ||
        !expected.SetLength(kFrameHead)) {
        Fail(kErrorOutOfMemory, kFrameHead + total);
        return false;
    }
    std::memset(reply.Data() + kFrameHead, 0, total);
    if (!AppendExchange(lists, reply, request, expected)) {
        Fail(kErrorOutOfMemory, kFrameHead + total);
        return false;
    }
    return true;
}

bool Type10Model::AddTagWriteRequest(BlockListSet& lists, const Type10TagValue* tags, uint32_t count) {
    if (tags == nullptr || count == 0) {
        Fail(kErrorBadArgument);
        return false;
    }
    std::vector<uint8_t> content;
    bool clockAtSend = false;
    for (uint32_t i = 0; i < count; ++i) {
        const Type10TagValue& tag = tags[i];
        uint8_t value[7] = {};
        uint8_t length = 0;
        switch (tag.tag) {
        case kTagClock:
            length = 7;
            if (tag.timeGiven) {
                EncodeTagTime(tag.time, value);
            } else {
                clockAtSend = true;
            }
            break;
        case kTagStart:
            if (StartIsMinuteCount()) {
                // Minutes from the instrument's present time to the start, to the nearest minute, at least 1.
                DateTimeValue now{};
                if (!GetClock(&now)) {
                    return false;
                }
                const int64_t seconds = DateTimeValue(tag.time).SecondsBetween(now);
                const int64_t minutes = std::clamp<int64_t>((seconds + 30) / 60, 1, 0xFFFFFFFF);
                length = 4;
                platform::StoreBE32(value, static_cast<uint32_t>(minutes));
            } else {
                length = 7;
                EncodeTagTime(tag.time, value);
            }
            break;
        case kTagFlags:
        case kTagClear:
            length = 1;
            value[0] = static_cast<uint8_t>(tag.number);
            break;
        case kTagBattery:
            length = 4;
            platform::StoreBE32(value, tag.number);
            break;
        default:
            Fail(kErrorBadArgument);
            return false;
        }
        content.push_back(tag.tag);
        content.push_back(length);
        content.insert(content.end(), value, value + length);
    }
    if (content.size() > 0xFFFF) {
        Fail(kErrorBadArgument);
        return false;
    }
    ByteBuffer request;
    request.areaKind = kAreaKeyed;
    request.address = kCommandTagWrite;
    request.regionLength = static_cast<uint32_t>(content.size());
    request.flags = clockAtSend ? kBlockClockAtSend : 0;
    MarkForProfile(request);
    ByteBuffer reply;
    static_cast<BlockHeader&>(reply) = request;
    reply.address = kReplyTagWrite;
    reply.flags = 0;
    if (!PutFrame(request, kCommandTagWrite, content.data(), static_cast<uint32_t>(content.size())) ||
        !PutFrame(reply, kReplyTagWrite, nullptr, 0) || !AppendExchange(lists, reply, request, reply)) {
        Fail(kErrorOutOfMemory, static_cast<uint32_t>(kFrameHead + content.size()));
        return false;
    }
    return true;
}

bool Type10Model::AddRestartRequest(BlockListSet& lists) {
    ByteBuffer request;
    request.areaKind = kAreaKeyed;
    request.address = kCommandRestart;
    MarkForProfile(request);
    ByteBuffer reply;
    static_cast<BlockHeader&>(reply) = request;
    reply.address = kReplyRestart;
    reply.extraWait = kRestartWait;
    if (!PutFrame(request, kCommandRestart, nullptr, 0) || !PutFrame(reply, kReplyRestart, nullptr, 0) ||
        !AppendExchange(lists, reply, request, reply)) {
        Fail(kErrorOutOfMemory, kFrameHead);
        return false;
    }
    return true;
}

// ---- Operations and the read list ----

bool Type10Model::BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) {
    ByteBuffer* reply = transfer.buffers[0];
    ByteBuffer* request = transfer.buffers[1];
    if (reply == nullptr || request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    switch (operation) {
    case 6:
    case 7:
    case 10:
    case 19:
    case 38:
    case 39:
        return false; // no exchange of this logger
    default:
        if (operation > kLastItem) {
            return false;
        }
        break;
    }
    ByteBuffer ownExpected;
    ByteBuffer& expected = transfer.buffers[2] != nullptr ? *transfer.buffers[2] : ownExpected;
    bool made = false;
    uint32_t size = 0;
    if (operation == kOperationIdentity) {
        made = MakeIdentity(*request, *reply, expected);
        size = kIdentityBlockLength;
    } else if (operation == kOperationCustomProbe) {
        made =
            MakeMemoryRead(*this, *request, *reply, expected, kAreaCustomProbe, kUnresolvedAddress, kCustomProbeLength);
        size = kMemoryHead + kCustomProbeLength;
    } else {
        made = MakeMemoryRead(*this, *request, *reply, expected, kAreaConfig, 0, 256);
        size = kMemoryHead + 256;
        // The first read of a call (the check that the logger is there) takes its write position afresh, as an
        // information read's first pass does: the rest of the call is answered from what this read brought.
        request->flags |= kBlockFreshPosition;
        reply->flags |= kBlockFreshPosition;
    }
    if (!made) {
        Fail(kErrorOutOfMemory, size);
        return false;
    }
    return true;
}

uint32_t Type10Model::ReadingPieceLength(uint32_t offset, uint32_t endOffset) const {
    if (endOffset <= offset) {
        return 0;
    }
    const uint32_t length = std::min(kReadingPiece, endOffset - offset);
    // A read runs inside the one chip its select byte names: a piece ends at the chip boundary of its absolute
    // address, the reading memory starting behind the configuration memory.
    const uint64_t address = uint64_t{kConfigLength} + offset;
    const uint64_t page = PageSize();
    const uint64_t boundary = (address / page + 1) * page;
    return static_cast<uint32_t>(std::min<uint64_t>(length, boundary - address));
}

bool Type10Model::BuildReadList(BlockListSet& lists, void* request) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    if (!AddTransfer(lists, kOperationIdentity, 0, false, false)) {
        return false;
    }
    for (uint32_t address = 0; address < kConfigLength; address += kConfigPiece) {
        if (!AddMemoryRead(lists, kAreaConfig, address, kConfigPiece)) {
            return false;
        }
    }
    // An information read that asks for no readings (a plain one, or a download's first pass) takes the
    // logger's write position afresh: the logger has logged on since the last read. The readings pass keeps
    // the position its first pass found, so that the two agree on where the readings lie.
    if (info->status == nullptr) {
        BlockList& replies = lists.Replies();
        BlockList& requests = lists.Requests();
        for (BlockList* list : {&replies, &requests}) {
            for (ByteBuffer& block : *list) {
                if (block.areaKind == kAreaConfig && block.address == 0) {
                    block.flags |= kBlockFreshPosition;
                }
            }
        }
    }
    if (!AddMemoryRead(lists, kAreaCustomProbe, kUnresolvedAddress, kCustomProbeLength)) {
        return false;
    }
    bool tagsAdded = false;
    if (info->probe != nullptr) {
        const uint8_t tags[] = {kTagCurrent, kTagHumidity};
        tagsAdded = AddTagReadRequest(lists, tags, sizeof tags, true);
    } else {
        const uint8_t tags[] = {kTagClock, kTagStart, kTagBattery};
        tagsAdded = AddTagReadRequest(lists, tags, VersionMajor() >= 2 ? 3 : 2, false);
    }
    if (!tagsAdded) {
        return false;
    }
    // The readings, when the request asks for them: a memory without slots holds none.
    if (info->status == nullptr || info->channelMask == 0 || capacity_ == 0 || writePosition_ < 0) {
        return true;
    }
    // A write position beyond the capacity (a damaged configuration) reads no further than the memory goes.
    const uint32_t position = std::min(static_cast<uint32_t>(writePosition_), capacity_);
    const auto addRange = [&](uint32_t fromSlot, uint32_t toSlot) {
        const uint32_t end = 2 * toSlot;
        for (uint32_t offset = 2 * fromSlot; offset < end;) {
            const uint32_t length = ReadingPieceLength(offset, end);
            if (!AddMemoryRead(lists, kAreaReadings, kConfigLength + offset, length)) {
                return false;
            }
            offset += length;
        }
        return true;
    };
    if (MemoryWrapped()) {
        // Oldest first: from the write position to the end of the memory, then from its start.
        return addRange(position, capacity_) && addRange(0, position);
    }
    return addRange(0, position);
}

// ---- Preparing exchanges ----

bool Type10Model::PrepareReply(ByteBuffer& block) {
    if (block.areaKind != kAreaCustomProbe || block.address != kUnresolvedAddress) {
        return true;
    }
    if (customProbeAddress_ == 0) {
        block.areaKind = 0; // no custom probe: nothing to read
        return true;
    }
    block.address = customProbeAddress_;
    return true;
}

bool Type10Model::PrepareRequest(ByteBuffer& block) {
    if (block.areaKind == kAreaCustomProbe && block.address == kUnresolvedAddress) {
        PrepareReply(block);
        if (block.areaKind != 0 && IsMemoryFrame(block)) {
            uint8_t* data = block.Data();
            data[kSelectAt] = SelectByte(block.address);
            data[kAddressAt] = static_cast<uint8_t>(block.address >> 8);
            data[kAddressAt + 1] = static_cast<uint8_t>(block.address);
        }
        return true;
    }
    uint8_t* data = block.Data();
    if (block.areaKind != kAreaKeyed || (block.flags & kBlockClockAtSend) == 0 || data == nullptr ||
        block.Length() < kFrameHead || data[0] != kCommandTagWrite) {
        return true;
    }
    // The clock as the instrument should show it, just before the request goes out.
    DateTimeValue now{};
    if (!now.SetFromUtcClock() || !now.AddSeconds(clockOffset_)) {
        Fail(kErrorInvalidItem);
        return false;
    }
    const uint32_t end = std::min<uint32_t>(block.Length(), kFrameHead + platform::LoadBE16(data + 1));
    for (uint32_t at = kFrameHead; at + 2 <= end;) {
        const uint8_t tag = data[at];
        const uint32_t length = data[at + 1];
        if (at + 2 + length > end) {
            break;
        }
        if (tag == kTagClock && length >= 7) {
            EncodeTagTime(now, data + at + 2);
        }
        at += 2 + length;
    }
    return true;
}

// ---- Replies ----

bool Type10Model::OnReply(ByteBuffer& block, const SystemTime* time) {
    uint32_t length = 0;
    const uint8_t* data = Payload(block, length);
    if (block.areaKind == kAreaKeyed) {
        if (data == nullptr) {
            return true;
        }
        if (data[0] == kReplyIdentity) {
            if (length < kIdentityBlockLength) {
                Fail(kErrorObjectMissing);
                return false;
            }
            SetVersion(data[3] >> 4, data[3] & 0x0F);
            SetIdWord(data[4]);
            return true;
        }
        if (data[0] != kReplyTagRead || length < kFrameHead) {
            return true;
        }
        // The tag list: tag, length, value; never past the total it announces nor past the data.
        const uint32_t end = std::min<uint32_t>(length, kFrameHead + platform::LoadBE16(data + 1));
        bool clock = false;
        for (uint32_t at = kFrameHead; at + 2 <= end;) {
            const uint32_t size = 2u + data[at + 1];
            if (at + size > end) {
                break;
            }
            clock = clock || data[at] == kTagClock;
            at += size;
        }
        if (!clock) {
            return true;
        }
        if (time != nullptr) {
            std::memcpy(static_cast<SystemTime*>(&referenceTime_), time, sizeof(SystemTime));
        } else if (referenceTime_ == DateTimeValue{}) {
            referenceTime_.SetFromUtcClock();
        }
        clockMode_ = kClockOffset;
        clockOffset_ = 0;
        return true;
    }
    if (block.areaKind != kAreaConfig || block.address != 0) {
        return true;
    }
    // The custom probe: the definition address of channel 1 or 2, the first whose probe is a custom one (none
    // when that address is no place for one: a second custom channel's is never taken for the first's).
    uint32_t probeAddress = 0;
    for (uint32_t channel = 1; channel <= 2; ++channel) {
        const std::optional<uint8_t> code = Item<uint8_t>(block, 12, channel);
        if (code && *code == kProbeCustom) {
            const uint32_t address = Item<uint32_t>(block, 28, channel).value_or(0);
            probeAddress = address >= kCustomProbeLowest ? address : 0;
            break;
        }
    }
    customProbeAddress_ = probeAddress;
    // Chips of more than 64 KB lie beyond the 16-bit addresses: such a code is taken as unread.
    const std::optional<uint8_t> sizeCode = Item<uint8_t>(block, 10);
    memorySizeCode_ = sizeCode && *sizeCode <= 8 ? *sizeCode : kDefaultMemorySizeCode;
    if (const std::optional<uint32_t> position = Item<uint32_t>(block, 13)) {
        if (writePosition_ < 0 || (block.flags & kBlockFreshPosition) != 0) {
            writePosition_ = static_cast<int32_t>(*position);
        } else if (static_cast<uint32_t>(writePosition_) != *position) {
            // The position a download works from stays the one it started with.
            SetItem<uint32_t>(block, static_cast<uint32_t>(writePosition_), 13);
        }
    }
    return true;
}

bool Type10Model::TakeIdentity(ByteBuffer& reply) {
    uint32_t length = 0;
    const uint8_t* data = Payload(reply, length);
    if (data == nullptr || length < kIdentityBlockLength || data[0] != kReplyIdentity) {
        Fail(kErrorObjectMissing);
        return false;
    }
    SetVersion(data[3] >> 4, data[3] & 0x0F);
    SetIdWord(data[4]);
    capacity_ = 0;
    SetInitialisedVersion(0, false);
    return FormatFirmwareVersion(nullptr);
}

bool Type10Model::CompleteIdentity(ByteBuffer& block) {
    const std::optional<uint16_t> number = Item<uint16_t>(block, 53);
    if (!number) {
        Fail(kErrorObjectMissing);
        return false;
    }
    SetInitialisedVersion(*number, true);
    return FormatFirmwareVersion(nullptr);
}

} // namespace kx
