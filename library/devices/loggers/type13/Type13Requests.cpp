// The type-13/14 model's requests and what it takes from replies: the reads and writes of a few bytes with
// their replies, the numbered operations, the read list of an information request (identity, clock, the
// control write and identity re-read of a status read, the configuration, the readings oldest first), the
// identity block and the clock taken from replies, the minute wait, the clock and the control bits filled in
// as a request goes out, and the identity checks.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/LoggerRequestBlocks.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"
#include "link/DeviceBase.h"
#include "platform/Clock.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace kx {

namespace {

using logger_requests::AppendExchange;
using logger_requests::Payload;

// Bytes in front of the data: a read's request and reply carry one (the command, the reply's header byte), a
// write's request four (length + 6, the address, the length).
constexpr uint16_t kReadHeaderBytes = 1;
constexpr uint16_t kWriteHeaderBytes = 4;
// A read request: 86, the address's low and high byte, the length.
constexpr uint32_t kReadRequestLength = 4;
// Room a reply block keeps beyond its data: a read's checksum byte and one more; a write's acknowledgement
// block holds three bytes.
constexpr uint32_t kReadReplySpare = 2;
constexpr uint32_t kWriteReplyRoom = 3;

void MarkForProfile(ByteBuffer& block, int16_t waitItem) {
    logger_requests::MarkForProfile(block, Type13Model::kExchangeSelector, Type13Model::kChecksumType, waitItem);
}

uint8_t HighByte(uint32_t region, uint32_t address) {
    return static_cast<uint8_t>(((address >> 8) & 0x7F) |
                                (region == Type13Model::kRegionRegisters ? Type13Model::kRegisterBit : 0));
}

// The length a read at the address may take: no further than the end of the address space, nor across an
// 8-byte page.
uint32_t ReadLengthAt(uint32_t address, uint32_t length) {
    if (address >= Type13Model::kMemoryEnd) {
        return 0;
    }
    length = std::min(length, Type13Model::kMemoryEnd - address);
    return std::min(length, Type13Model::kReadPage - (address & (Type13Model::kReadPage - 1)));
}

// The three blocks of a read of `length` bytes (already cut): the request 86 lo hi len, the expected reply's
// first byte, and the block the reply lands in (its header byte, the data, room for the checksum). The
// buffers' own flag bits stay.
bool MakeRead(ByteBuffer& request, ByteBuffer& reply, ByteBuffer& expected, uint32_t region, uint32_t address,
              uint32_t length, uint16_t blockFlags) {
    request.areaKind = region;
    request.address = address;
    request.regionLength = length;
    request.prefixLengths = kReadHeaderBytes;
    request.flags = static_cast<uint16_t>(request.flags | blockFlags | Type13Model::kBlockRead);
    MarkForProfile(request, Type13Model::kReadWaitItem);
    const uint8_t bytes[kReadRequestLength] = {Type13Model::kCommandRead, static_cast<uint8_t>(address),
                                               HighByte(region, address), static_cast<uint8_t>(length)};
    if (!request.SetLength(0) || !request.Reserve(kReadRequestLength) || !request.Append(bytes, sizeof bytes)) {
        return false;
    }
    const uint16_t expectedFlags = expected.flags;
    const uint16_t replyFlags = reply.flags;
    static_cast<BlockHeader&>(expected) = request;
    expected.flags = static_cast<uint16_t>(expected.flags | expectedFlags);
    const uint8_t head = static_cast<uint8_t>(Type13Model::kReplyLengthBias + length);
    if (!expected.SetLength(0) || !expected.Reserve(1) || !expected.Append(&head, 1)) {
        return false;
    }
    static_cast<BlockHeader&>(reply) = request;
    reply.flags = static_cast<uint16_t>(reply.flags | replyFlags);
    if (!reply.SetLength(0) || !reply.Reserve(length + 1 + kReadReplySpare) || !reply.SetLength(length + 1)) {
        return false;
    }
    std::memset(reply.Data(), 0, reply.Capacity());
    return true;
}

// The write request of `count` data bytes at the address, when the block is one: its data.
uint8_t* WriteData(ByteBuffer& block, uint32_t address, uint32_t count) {
    uint8_t* data = block.Data();
    if (block.areaKind != Type13Model::kRegionRegisters || block.address != address || data == nullptr ||
        block.Length() < kWriteHeaderBytes + count || block.PayloadOffset() != kWriteHeaderBytes ||
        data[0] != count + Type13Model::kWriteBias || data[3] != count) {
        return nullptr;
    }
    return data + kWriteHeaderBytes;
}

} // namespace

// ---- Reads and writes ----

uint32_t Type13Model::AddReadRequest(BlockListSet& lists, uint32_t region, uint32_t address, uint32_t length,
                                     uint16_t blockFlags) {
    const uint32_t n = ReadLengthAt(address, std::min(length, kLargestBlock));
    if (n == 0) {
        return 0;
    }
    ByteBuffer request;
    ByteBuffer reply;
    ByteBuffer expected;
    if (!MakeRead(request, reply, expected, region, address, n, blockFlags) ||
        !AppendExchange(lists, reply, request, expected)) {
        Fail(kErrorOutOfMemory, n + 1 + kReadReplySpare);
        return 0;
    }
    return n;
}

uint32_t Type13Model::WriteBlockLength(uint32_t address) {
    return address % kWritePage < 8 ? 8 : kWritePage - address % kWritePage;
}

uint32_t Type13Model::AddWriteRequest(BlockListSet& lists, uint32_t region, uint32_t address, const uint8_t* data,
                                      uint32_t length, uint16_t blockFlags, uint32_t replyTime) {
    if (data == nullptr) {
        Fail(kErrorBadArgument);
        return 0;
    }
    const uint32_t n = std::min({length, WriteBlockLength(address), kWritePage});
    if (n == 0) {
        return 0;
    }
    ByteBuffer request;
    request.areaKind = region;
    request.address = address;
    request.regionLength = n;
    request.prefixLengths = kWriteHeaderBytes;
    request.flags = blockFlags;
    request.extraWait = static_cast<uint16_t>(std::min<uint32_t>(replyTime, 0xFFFF));
    MarkForProfile(request, kWriteWaitItem);
    const uint8_t head[kWriteHeaderBytes] = {static_cast<uint8_t>(n + kWriteBias), static_cast<uint8_t>(address),
                                             HighByte(region, address), static_cast<uint8_t>(n)};
    // The acknowledgement: the single byte 0x13. The block it lands in carries no data of the memory.
    ByteBuffer reply;
    static_cast<BlockHeader&>(reply) = request;
    reply.prefixLengths = kReadHeaderBytes;
    ByteBuffer expected;
    static_cast<BlockHeader&>(expected) = reply;
    const uint8_t acknowledge = kAcknowledge;
    if (!request.Reserve(kWriteHeaderBytes + n) || !request.Append(head, sizeof head) || !request.Append(data, n) ||
        !reply.Reserve(kWriteReplyRoom) || !reply.SetLength(1) || !expected.Append(&acknowledge, 1) ||
        !AppendExchange(lists, reply, request, expected)) {
        Fail(kErrorOutOfMemory, kWriteHeaderBytes + n);
        return 0;
    }
    return n;
}

// ---- Operations and the read list ----

bool Type13Model::BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) {
    ByteBuffer* reply = transfer.buffers[0];
    ByteBuffer* request = transfer.buffers[1];
    if (reply == nullptr || request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    uint32_t region = 0;
    uint32_t address = 0;
    if (operation == kOperationLayout) {
        region = kRegionConfig;
        address = 48;
    } else if (operation == kOperationIdentity) {
        region = kRegionRegisters;
        address = kIdentityAddress;
    } else {
        return false;
    }
    ByteBuffer ownExpected;
    ByteBuffer& expected = transfer.buffers[2] != nullptr ? *transfer.buffers[2] : ownExpected;
    if (!MakeRead(*request, *reply, expected, region, address, kLargestBlock, 0)) {
        Fail(kErrorOutOfMemory, kLargestBlock + 1 + kReadReplySpare);
        return false;
    }
    return true;
}

bool Type13Model::BuildReadList(BlockListSet& lists, void* request) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    const auto read = [&](uint32_t region, uint32_t address, uint16_t flags = 0) {
        return AddReadRequest(lists, region, address, kLargestBlock, flags) != 0;
    };
    if (!read(kRegionRegisters, kIdentityAddress) ||
        !read(kRegionRegisters, kClockAddress & ~(kReadPage - 1), kBlockClock)) {
        return false;
    }
    if (info->information != nullptr) {
        // The status record: the logger is told to take up its configuration, then its identity block is read
        // again for the running status that follows from it.
        const uint8_t refresh = kControlRefresh;
        if (AddWriteRequest(lists, kRegionRegisters, kControlAddress, &refresh, 1,
                            kBlockControlWrite | kBlockStatusRead, kControlReplyTime) == 0 ||
            !read(kRegionRegisters, kIdentityAddress, kBlockAfterControl | kBlockStatusRead)) {
            return false;
        }
    }
    for (uint32_t address = 0; address < kConfigLength; address += kReadPage) {
        if (!read(kRegionConfig, address)) {
            return false;
        }
    }
    const auto* state = dynamic_cast<const Type13State*>(info->state);
    if (info->status == nullptr || state == nullptr) {
        return true;
    }
    // The end of the logged data, held inside the readings memory: an end below it (a blank or damaged logger)
    // reads from the memory's start; an end past the memory reads to its end, and the readings cannot be
    // placed (0x2000004B, the bytes beyond it as the extended value).
    const uint32_t end = state->endBits / 8;
    const auto range = [&](uint32_t from, uint32_t to) {
        for (uint32_t at = from; at < to;) {
            const uint32_t n = AddReadRequest(lists, kRegionReadings, at, to - at);
            if (n == 0) {
                return false;
            }
            at += n;
        }
        return true;
    };
    const uint32_t e = std::clamp(end, kReadingsStart, kMemoryEnd);
    bool queued = false;
    if ((statusByte_ & kStatusWrapped) != 0) {
        // Oldest first: from the end's page to the end of the memory, then from the start up to the end.
        queued = range(std::max(e & ~(kReadPage - 1), kReadingsStart), kMemoryEnd) && range(kReadingsStart, e);
    } else {
        queued = range(kReadingsStart, e);
    }
    if (!queued) {
        return false;
    }
    if (end > kMemoryEnd) {
        Fail(kErrorFamilyConsistency, end - kMemoryEnd);
        return false;
    }
    return true;
}

// ---- Replies ----

bool Type13Model::OnReply(ByteBuffer& block, const SystemTime* time) {
    if (block.areaKind != kRegionRegisters) {
        return true;
    }
    uint32_t length = 0;
    const uint8_t* data = Payload(block, length);
    if (data == nullptr) {
        return true;
    }
    if (block.address == kClockAddress) {
        const uint8_t head = block.Data()[0];
        if (block.PayloadOffset() == 0 || head != (kReplyHeaderBase | (kReplyLengthBias + kReadPage)) ||
            length < kClockLength) {
            return true;
        }
        if (time != nullptr) {
            std::memcpy(static_cast<SystemTime*>(&referenceTime_), time, sizeof(SystemTime));
        } else if (referenceTime_ == DateTimeValue{}) {
            referenceTime_.SetFromUtcClock();
        }
        timeMode_ = kTimeOffset;
        const uint32_t minutes = data[2] | uint32_t{data[3]} << 8 | uint32_t{data[4]} << 16;
        DateTimeValue clock{};
        if (clock.SetFromMinutes(minutes, kBaseYear) && clock.AddSeconds(data[0])) {
            const int64_t offset = clock.SecondsBetween(referenceTime_);
            clockOffset_ = static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
        }
        return true;
    }
    if (block.address == kIdentityAddress && length >= 7) {
        SetVersion(data[6] >> 4, data[6] & 0x0F);
        SetIdWord(0);
        statusByte_ = data[1];
        controlBits_ = data[2];
    }
    return true;
}

bool Type13Model::OnSerialLine() const {
    return connection_ != nullptr && (connection_->parameters.kind & kConnectionClassSerial) != 0;
}

// An expected reply is one header byte: nothing of the request's preparation (the minute wait, the clock, the
// control bits) applies to it.
bool Type13Model::PrepareExpected(ByteBuffer&) {
    return true;
}

bool Type13Model::PrepareRequest(ByteBuffer& block) {
    const auto loggerNow = [this](DateTimeValue& now) { return now.SetFromUtcClock() && now.AddSeconds(clockOffset_); };
    // Until the logger's clock is known (read, or set by a configuration) its second cannot be told.
    const bool clockKnown = timeMode_ != kTimeOffset || !(referenceTime_ == DateTimeValue{});
    if ((statusByte_ & (kStatusRunning | kStatusLogging)) == (kStatusRunning | kStatusLogging) && clockKnown &&
        OnSerialLine()) {
        // A logger that is logging takes its reading as its minute turns: a request in the last seconds of the
        // minute waits until it has. A device loaded from a data file sends nothing, so nothing waits.
        DateTimeValue now{};
        if (loggerNow(now)) {
            // The milliseconds count: a read clock says whole seconds as the reply went out, so the logger's
            // time is the reply's whole second plus the computer's time since the reply came, to the
            // millisecond. That stays at or below the logger's own time, and the wait never ends before the
            // turn; whole seconds on both sides could put the estimate up to a second ahead of the logger.
            const int32_t referenceMs = timeMode_ == kTimeOffset ? referenceTime_.milliseconds : 0;
            int32_t intoMinute = now.second * 1000 + now.milliseconds - referenceMs;
            if (intoMinute < 0) {
                intoMinute += 60000; // the last second of the minute before
            }
            if (intoMinute >= 57000 && intoMinute < 60000) {
                platform::CurrentClock().SleepMilliseconds(
                    std::min<uint32_t>(static_cast<uint32_t>(60000 - intoMinute), kLongestMinuteWait));
            }
        }
    }
    if (block.areaKind != kRegionRegisters) {
        return true;
    }
    if (uint8_t* clock = WriteData(block, kClockAddress, kClockLength); clock != nullptr && timeMode_ != kTimeOffset) {
        DateTimeValue now{};
        int64_t seconds = 0;
        if (loggerNow(now) && now.year >= kBaseYear) {
            seconds = std::max<int64_t>(now.SecondsSince(kBaseYear), 0);
        }
        const uint32_t minutes = static_cast<uint32_t>(std::min<int64_t>(seconds / 60, 0xFFFFFF));
        clock[0] = static_cast<uint8_t>(seconds % 60);
        clock[1] = 0;
        clock[2] = static_cast<uint8_t>(minutes);
        clock[3] = static_cast<uint8_t>(minutes >> 8);
        clock[4] = static_cast<uint8_t>(minutes >> 16);
        return true;
    }
    if (uint8_t* control = WriteData(block, kControlAddress, 1); control != nullptr) {
        control[0] = (control[0] & 0x10) != 0 ? static_cast<uint8_t>(control[0] | controlBits_)
                                              : static_cast<uint8_t>(controlBits_ & 0x6F);
    }
    return true;
}

// ---- Identity ----

bool Type13Model::TakeIdentity(ByteBuffer& reply) {
    uint32_t length = 0;
    const uint8_t* data = Payload(reply, length);
    if (reply.areaKind != kRegionRegisters || reply.address != kIdentityAddress || data == nullptr ||
        length < kIdentityLength) {
        Fail(kErrorObjectMissing);
        return false;
    }
    SetVersion(data[6] >> 4, data[6] & 0x0F);
    SetIdWord(0);
    part_.SetVersion(0, 0);
    part_.SetIdWord(0);
    identityChecked_ = 0;
    return FormatFirmwareVersion(nullptr);
}

bool Type13Model::CompleteIdentity(ByteBuffer& block) {
    const std::optional<uint8_t> layout = Item<uint8_t>(block, 37);
    if (!layout) {
        Fail(kErrorObjectMissing);
        return false;
    }
    part_.SetVersion(*layout & 0x0F, 0);
    part_.SetIdWord(0);
    identityChecked_ = 1;
    return FormatFirmwareVersion(nullptr);
}

} // namespace kx
