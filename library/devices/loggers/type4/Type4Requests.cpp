// The type-4 model's requests and what it takes from replies: the address bytes and the size rules of the
// memory requests, the numbered operations and the read list of an information request, the identification
// and configuration replies, the clock filled into a set-clock command as it is sent, the logger's time and
// interval, the channel object, the model name and the model's state in a data file.
#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/FileStream.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelTable.h"
#include "core/settings/ApplicationContext.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerModelName.h"
#include "devices/loggers/LoggerModelState.h"
#include "devices/loggers/LoggerRequestBlocks.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "link/DeviceBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

// Product-line kinds with model-name prefixes of their own.
constexpr uint32_t kLineJuy = 13;
constexpr uint32_t kLinePy = 12;

// The channel the model builds: the standard temperature channel (class 8) of family 4.
constexpr uint16_t kChannelClass = 8;
constexpr uint16_t kChannelFamily = 4;

// Bytes of the state behind the base part in a data file: capacity and clock minutes (u32), option byte,
// time source and clock seconds (u16), clock offset (u32), the clock-read time (stored form).
constexpr uint64_t kStateBytes = 4 + 4 + 3 * 2 + 4 + DateTimeValue::kStoredSize;

// The longest block the size rule allows at an address: 252 bytes, never across an 8 KB boundary.
uint32_t LimitAt(uint32_t address) {
    return std::min(Type4Model::kMaxBlock, Type4Model::kPageSize - address % Type4Model::kPageSize);
}

void MarkForProfile(ByteBuffer& block, int16_t waitItem) {
    logger_requests::MarkForProfile(block, Type4Model::kExchangeSelector, Type4Model::kChecksumType, waitItem);
}

using logger_requests::AppendExchange;
using logger_requests::Payload;

// The identification reply: A0 and at least 12 bytes (seconds, clock minutes, start minutes, option byte,
// version, id and flags, current value 0; current value 1 only in the 13-byte form).
const uint8_t* IdentityReply(const ByteBuffer& block) {
    uint32_t length = 0;
    const uint8_t* data = Payload(block, length);
    if (data == nullptr || length < Type4Model::kIdentityReplyLength || data[0] != Type4Model::kCommandIdentity) {
        return nullptr;
    }
    return data;
}

} // namespace

// ---- Requests ----

bool Type4Model::PutAddress(ByteBuffer& request, uint32_t address) const {
    uint8_t high = 0;
    uint8_t low = 0;
    if (VersionMajor() == 1) {
        // Bits 1-3 of the first byte carry the page of 256 bytes: the logger's 2048 bytes need three.
        if (address >= 0x800) {
            return false;
        }
        high = static_cast<uint8_t>(kCommandIdentity | (address / 256) << 1);
        low = static_cast<uint8_t>(address % 256);
    } else if (VersionMajor() == 2) {
        if (address > 0xFFFF) {
            return false;
        }
        high = static_cast<uint8_t>(address >> 8);
        low = static_cast<uint8_t>(address);
    } else {
        return false;
    }
    return request.PutByteAt(high, 2) && request.PutByteAt(low, 3);
}

uint32_t Type4Model::WriteLimit(uint32_t address) const {
    uint32_t page = 0;
    uint32_t most = 0;
    if (VersionMajor() == 1) {
        page = 16;
        most = 9;
    } else if (VersionMajor() == 2) {
        page = 32;
        most = 16;
    } else {
        return 0;
    }
    return std::min(most, page - address % page);
}

bool Type4Model::MakeReadRequest(ByteBuffer& block) {
    if (block.regionLength == 0 || block.regionLength > LimitAt(block.address)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    uint32_t length = block.regionLength;
    // The memory ends at its size, or behind the readings region where that lies further: 2000 bytes of
    // readings behind the 96 of a major-2 configuration end at 2096, past the 2048 the size word names, and a
    // cut at 2048 would lose the last 48 readings.
    const uint32_t readings = ReadingsLength();
    const uint32_t size = std::max(MemorySizeBytes(), readings != 0 ? ConfigLength() + readings : 0u);
    if (size != 0 && uint64_t{block.address} + length > size) {
        if (block.address >= size) {
            Fail(kErrorObjectMissing); // nothing of the block lies in the memory
            return false;
        }
        length = size - block.address;
    }
    block.areaKind = kAreaMemory;
    block.regionLength = length;
    const uint8_t head[2] = {kCommandRead, static_cast<uint8_t>(length + 2)};
    if (!block.SetLength(0) || !block.Append(head, sizeof head) || !block.SetLength(kMemoryPrefix)) {
        Fail(kErrorOutOfMemory, kMemoryPrefix);
        return false;
    }
    if (!PutAddress(block, block.address)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    block.prefixLengths = kMemoryPrefix;
    block.flags = static_cast<uint16_t>(block.flags | kBlockReversed);
    MarkForProfile(block, kWaitRead);
    return true;
}

bool Type4Model::MakeWriteRequest(ByteBuffer& block, const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) {
        Fail(kErrorBadArgument);
        return false;
    }
    const uint32_t n = std::min(length, WriteLimit(block.address));
    if (n == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    block.areaKind = kAreaMemory;
    block.regionLength = n;
    const uint8_t head[2] = {kCommandWrite, static_cast<uint8_t>(n + 2)};
    if (!block.SetLength(0) || !block.Reserve(kMemoryPrefix + n) || !block.Append(head, sizeof head) ||
        !block.SetLength(kMemoryPrefix)) {
        Fail(kErrorOutOfMemory, kMemoryPrefix + n);
        return false;
    }
    if (!PutAddress(block, block.address)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (!block.Append(data, n)) {
        Fail(kErrorOutOfMemory, kMemoryPrefix + n);
        return false;
    }
    block.prefixLengths = kMemoryPrefix;
    block.flags = static_cast<uint16_t>(block.flags & ~kBlockReversed);
    MarkForProfile(block, kWaitWrite);
    return true;
}

bool Type4Model::MakeCommand(BlockListSet& lists, uint8_t address, const uint8_t* data, uint32_t length, int16_t wait) {
    if (data == nullptr || length == 0) {
        Fail(kErrorBadArgument); // nothing to send: said, not only answered
        return false;
    }
    if (length > 0xFF) {
        Fail(kErrorObjectMissing);
        return false;
    }
    ByteBuffer request;
    request.areaKind = kAreaKeyed;
    request.address = address;
    request.regionLength = length;
    request.extraWait = static_cast<uint16_t>(wait < 0 ? 0 : wait);
    request.flags = kBlockCommand;
    MarkForProfile(request, kWaitClose);
    const uint8_t head[4] = {kCommandClose, address, static_cast<uint8_t>(length), 0};
    if (!request.Reserve(sizeof head + length) || !request.Append(head, sizeof head) || !request.Append(data, length)) {
        Fail(kErrorOutOfMemory, sizeof head + length);
        return false;
    }
    // The logger answers the command byte alone.
    ByteBuffer reply;
    reply.areaKind = kAreaKeyed;
    reply.address = kCommandClose;
    reply.extraWait = request.extraWait;
    reply.flags = kBlockCommand;
    MarkForProfile(reply, kWaitClose);
    const uint8_t command = kCommandClose;
    if (!reply.Append(&command, 1) || !AppendExchange(lists, reply, request, reply)) {
        Fail(kErrorOutOfMemory, sizeof head + length);
        return false;
    }
    return true;
}

namespace {

// The reply and the expected reply of a memory request: a read's reply is its head echoed and the bytes read
// (the payload behind the head), of which the head must match; a write's reply is the request echoed whole.
bool MakeMemoryExchange(const ByteBuffer& request, ByteBuffer& reply, ByteBuffer& echo) {
    const uint8_t* data = request.Data();
    if (data == nullptr || request.Length() < Type4Model::kMemoryPrefix) {
        return false;
    }
    if (data[0] == Type4Model::kCommandRead && request.Length() == Type4Model::kMemoryPrefix) {
        const uint32_t length = Type4Model::kMemoryPrefix + request.regionLength;
        if (!echo.Assign(request) || !reply.Assign(request) || !reply.Reserve(length) || !reply.SetLength(length)) {
            return false;
        }
        std::memset(reply.Data() + Type4Model::kMemoryPrefix, 0, request.regionLength);
        echo.prefixLengths = 0;
        return true;
    }
    if (data[0] == Type4Model::kCommandWrite && request.Length() == Type4Model::kMemoryPrefix + request.regionLength) {
        if (!echo.Assign(request) || !reply.Assign(request)) {
            return false;
        }
        echo.prefixLengths = 0;
        return true;
    }
    return false;
}

} // namespace

bool Type4Model::AddReadBlock(BlockListSet& lists, ByteBuffer& request) {
    ByteBuffer reply;
    ByteBuffer echo;
    if (!MakeMemoryExchange(request, reply, echo)) {
        if (PendingError(connection_) == kErrorNone) {
            Fail(kErrorObjectMissing);
        }
        return false;
    }
    if (!AppendExchange(lists, reply, request, echo)) {
        Fail(kErrorOutOfMemory, reply.Capacity());
        return false;
    }
    return true;
}

namespace {

// The identification exchange: A0; the reply A0 and 12 bytes, kept under the key 0xA0; the command echoed.
// WaitItem: the comm profile's wait before the reply. A reply that carries current values waits for the
// logger to measure them (kWaitIdentity); the plain identification has no wait of its own, only the time its
// bytes take, so that identification spends no more on a line where no type-4 logger answers.
bool MakeIdentityExchange(ByteBuffer& request, ByteBuffer& reply, ByteBuffer* echo, uint16_t flags, int16_t waitItem) {
    request.areaKind = Type4Model::kAreaKeyed;
    request.address = Type4Model::kCommandIdentity;
    request.regionLength = Type4Model::kIdentityReplyLength;
    request.prefixLengths = 0;
    request.flags = static_cast<uint16_t>(request.flags | flags);
    MarkForProfile(request, waitItem);
    const uint8_t command = Type4Model::kCommandIdentity;
    if (!request.SetLength(0) || !request.Append(&command, 1)) {
        return false;
    }
    const uint32_t length = 1 + Type4Model::kIdentityReplyLength;
    if (!reply.Assign(request) || !reply.Reserve(length) || !reply.SetLength(length)) {
        return false;
    }
    std::memset(reply.Data() + 1, 0, Type4Model::kIdentityReplyLength);
    return echo == nullptr || echo->Assign(request);
}

bool IsNoOperation(uint32_t operation) {
    switch (operation) {
    case 3:
    case 4:
    case 7:
    case 9:
    case 11:
    case 17:
    case 18:
    case 22:
    case 24:
    case 29:
    case 35:
    case 37:
    case 38:
    case 39:
    case 40:
        return true;
    default:
        return operation > Type4Model::kLastItem;
    }
}

} // namespace

bool Type4Model::BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t) {
    ByteBuffer* reply = transfer.buffers[0];
    ByteBuffer* request = transfer.buffers[1];
    ByteBuffer* echo = transfer.buffers[2];
    if (reply == nullptr || request == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (IsNoOperation(operation)) {
        return false; // not an operation of this logger
    }
    if (operation == kOperationIdentity) {
        if (!MakeIdentityExchange(*request, *reply, echo, kBlockCommand, kNoWait)) {
            Fail(kErrorOutOfMemory, 1 + kIdentityReplyLength);
            return false;
        }
        return true;
    }
    // Every other operation reads the whole configuration region.
    request->areaKind = kAreaMemory;
    request->address = 0;
    request->regionLength = ConfigLength();
    if (!MakeReadRequest(*request)) {
        return false;
    }
    ByteBuffer ownEcho;
    if (!MakeMemoryExchange(*request, *reply, echo != nullptr ? *echo : ownEcho)) {
        Fail(kErrorOutOfMemory, kMemoryPrefix + request->regionLength);
        return false;
    }
    return true;
}

bool Type4Model::BuildReadList(BlockListSet& lists, void* request) {
    auto* info = static_cast<InformationRequest*>(request);
    if (info == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    if (info->probe != nullptr) {
        // The identification reply carries the current values: read fresh, never from the image.
        ByteBuffer identity;
        ByteBuffer reply;
        if (!MakeIdentityExchange(identity, reply, nullptr, kBlockFresh | kBlockCommand, kWaitIdentity) ||
            !AppendExchange(lists, reply, identity, identity)) {
            Fail(kErrorOutOfMemory, 1 + kIdentityReplyLength);
            return false;
        }
    }
    if (!AddTransfer(lists, kOperationIdentity, 0, false, false) ||
        !AddTransfer(lists, kOperationConfiguration, 0, false, false)) {
        return false;
    }
    auto* state = dynamic_cast<Type4DeviceState*>(info->state);
    const uint32_t capacity = ReadingsLength();
    if (info->status == nullptr || info->channelMask == 0 || capacity == 0 || state == nullptr ||
        state->ReadPosition() == Type4DeviceState::kNoReadPosition) {
        return true;
    }
    // The readings region: C to E; P is the first byte not yet read (the write position on a wrapped memory).
    const uint32_t start = ConfigLength();
    const uint32_t end = start + capacity;
    uint64_t position = uint64_t{start} + state->ReadPosition() / 8u;
    const auto addRange = [&](uint32_t from, uint32_t to) {
        for (uint32_t at = from; at < to;) {
            ByteBuffer block;
            block.areaKind = kAreaMemory;
            block.address = at;
            block.regionLength = std::min(LimitAt(at), to - at);
            if (!MakeReadRequest(block) || !AddReadBlock(lists, block)) {
                return false;
            }
            at += block.regionLength;
        }
        return true;
    };
    if (MemoryWrapped()) {
        if (position >= end) {
            // A write position outside the ring: the memory cannot be read in order.
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        uint32_t channelBits = 0;
        for (uint32_t channel = 0; channel < 2; ++channel) {
            if (FlagOption(4, channel) != 0) {
                channelBits += 8;
            }
        }
        state->SetEndPosition(state->ReadPosition() + channelBits);
        // Oldest first: from the write position to the region's end, then from its start up to the position.
        return addRange(static_cast<uint32_t>(position), end) && addRange(start, static_cast<uint32_t>(position));
    }
    if (position > end) {
        // More than the region holds: reported with the excess in bytes, and what it holds is read.
        Fail(kErrorFamilyConsistency, static_cast<uint32_t>(std::min<uint64_t>(position - end, 0xFFFFFFFFu)));
        position = end;
    }
    state->SetEndPosition(0);
    return addRange(start, static_cast<uint32_t>(position));
}

// ---- Replies ----

bool Type4Model::OnReply(ByteBuffer& block, const SystemTime* time) {
    if (block.areaKind == kAreaKeyed) {
        uint32_t length = 0;
        const uint8_t* data = Payload(block, length);
        if (data == nullptr || data[0] != kCommandIdentity) {
            return true;
        }
        const uint8_t* reply = IdentityReply(block);
        if (reply == nullptr) {
            Fail(kErrorObjectMissing);
            return false;
        }
        if (time != nullptr) {
            std::memcpy(static_cast<SystemTime*>(&clockReadTime_), time, sizeof(SystemTime));
        } else if (clockReadTime_.year == 0) {
            clockReadTime_.SetFromUtcClock();
        }
        timeSource_ = kTimeLogger;
        clockOffset_ = 0;
        SetVersion(reply[9] >> 4, reply[9] & 0x0F);
        SetIdWord(reply[10] >> 4);
        return true;
    }
    if (block.areaKind != kAreaMemory) {
        return true;
    }
    alignas(8) char out[kItemOutCapacity] = {};
    uint32_t word = 0;
    if (FormatItem(out, block, 26, 0) != 0) {
        std::memcpy(&word, out, sizeof word);
    } else if (QueryCapability(51, nullptr)) {
        return true; // a block without the memory size word: the capacity stays
    }
    if (!SetReadingsCapacity(word)) {
        Fail(kErrorMemoryCorrupt);
        return false;
    }
    return true;
}

bool Type4Model::PrepareRequest(ByteBuffer& block) {
    uint8_t* data = block.Data();
    if (block.areaKind != kAreaKeyed || data == nullptr || block.Length() < 5 || data[0] != kCommandClock) {
        return true;
    }
    // The host's time as the logger should see it, to the nearest second.
    DateTimeValue now{};
    if (!now.SetFromUtcClock() || !now.AddSeconds(-clockOffset_) || (now.milliseconds >= 500 && !now.AddSeconds(1))) {
        Fail(kErrorInvalidItem);
        return false;
    }
    const int64_t minutes = now.MinutesSince(static_cast<uint16_t>(kBaseYear + yearOffset_));
    if (minutes < 0 || minutes > 0xFFFFFF) {
        // The count does not fit the logger's 24 bits: wrapped, it would set the clock decades off.
        Fail(kErrorInvalidItem);
        return false;
    }
    data[1] = static_cast<uint8_t>(now.second);
    data[2] = static_cast<uint8_t>(minutes >> 16);
    data[3] = static_cast<uint8_t>(minutes >> 8);
    data[4] = static_cast<uint8_t>(minutes);
    return true;
}

bool Type4Model::TakeIdentity(ByteBuffer& reply) {
    const uint8_t* data = IdentityReply(reply);
    if (data == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    readingsCapacity_ = 0;
    clockOffset_ = 0;
    SetVersion(data[9] >> 4, data[9] & 0x0F);
    SetIdWord(data[10] >> 4);
    SetConfiguredWord(0, false);
    part_.SetIdWord(0);
    return FormatFirmwareVersion(nullptr);
}

bool Type4Model::CompleteIdentity(ByteBuffer& block) {
    if (!IsSupportedVersion()) {
        // Refused for its version, which has no configured-version word to take.
        return FormatFirmwareVersion(nullptr);
    }
    alignas(8) char out[kItemOutCapacity] = {};
    if (FormatItem(out, block, 41, 0) == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    uint16_t word = 0;
    std::memcpy(&word, out, sizeof word);
    SetConfiguredWord(word, true);
    part_.SetIdWord(0);
    // The variant code (item 11) decides the family code from the first version record on, not only once
    // an information read has decoded it; a version without the item is no variant.
    uint16_t variant = 0;
    alignas(8) char code[kItemOutCapacity] = {};
    if (FormatItem(code, block, 11, 0) != 0) {
        std::memcpy(&variant, code, sizeof variant);
    }
    SetVariantCode(variant);
    return FormatFirmwareVersion(nullptr);
}

// ---- Clock and interval ----

bool Type4Model::GetDeviceTime(DateTimeValue* time, uint16_t yearOffset) {
    if (time == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    DateTimeValue value{};
    switch (timeSource_) {
    case kTimeLogger: {
        // The clock as read, moved on by the time the computer's clock has run since.
        DateTimeValue now{};
        if (!value.SetFromMinutes(clockMinutes_, static_cast<uint16_t>(kBaseYear + yearOffset)) ||
            !value.AddSeconds(clockSeconds_) || !now.SetFromUtcClock() || !value.AddDifference(now, clockReadTime_)) {
            Fail(kErrorObjectMissing);
            return false;
        }
        break;
    }
    case kTimeHostLocal:
        if (!value.SetFromLocalClock()) {
            Fail(kErrorObjectMissing);
            return false;
        }
        break;
    case kTimeHostUtc:
        if (!value.SetFromUtcClock()) {
            Fail(kErrorObjectMissing);
            return false;
        }
        break;
    case kTimeHostShifted:
        if (!value.SetFromUtcClock() || !value.AddSeconds(-clockOffset_)) {
            Fail(kErrorObjectMissing);
            return false;
        }
        break;
    default:
        Fail(kErrorInvalidItem);
        return false;
    }
    *time = value;
    return true;
}

bool Type4Model::GetIntervalSeconds(uint32_t* seconds, ByteBuffer& block) {
    if (seconds == nullptr) {
        Fail(kErrorBadArgument);
        return false;
    }
    alignas(8) char out[kItemOutCapacity] = {};
    if (FormatItem(out, block, 23, 0) == 0) {
        Fail(kErrorObjectMissing);
        return false;
    }
    uint16_t minutes = 0;
    std::memcpy(&minutes, out, sizeof minutes);
    *seconds = uint32_t{minutes == 0 ? uint16_t{1} : minutes} * 60u;
    return true;
}

// ---- Channel and name ----

bool Type4Model::BuildChannels(Type4DeviceState* state, const BlockList& blocks) {
    if (state == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    for (uint32_t i = 0; i < Type4DeviceState::kOwnedSlots; ++i) {
        state->SetOwned(i, nullptr);
    }
    ByteBuffer configuration;
    if (blocks.Find(&configuration, kAreaMemory, 0) < 0) {
        return true; // nothing to build from
    }
    SetOption(4, 1);
    state->DeviceState::SetWord(1);
    alignas(8) char out[kItemOutCapacity] = {};
    if (FormatItem(out, configuration, 12, 0) == 0) {
        Fail(kErrorSensors);
        return false;
    }
    uint16_t code = 0;
    std::memcpy(&code, out, sizeof code);
    std::unique_ptr<Channel> channel = ChannelFactory(connection_, kChannelClass, kChannelFamily);
    if (!channel) {
        if (PendingError(connection_) == kErrorNone) {
            Fail(kErrorOutOfMemory);
        }
        return false;
    }
    if (!channel->SetSubcode(code)) {
        Fail(kErrorSensors);
        return false;
    }
    channel->SetEnable(2, false);
    channel->SetEnable(1, true);
    if (channel->GetChannelType() != kChannelTemperature) {
        Fail(kErrorSensors);
        return false;
    }
    channel->SetUnit(GetOptionsSettings().api.temperatureScale);
    state->SetOwned(0, channel.release());
    return true;
}

bool Type4Model::GetModelName(char* buffer, uint32_t capacity, const Type4DeviceState* state) {
    const Channel* channel = state != nullptr ? state->ChannelAt(0) : nullptr;
    if (channel == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    if (buffer == nullptr || capacity == 0) {
        Fail(kErrorBadArgument);
        return false;
    }
    const uint32_t line = GetProductLine();
    const char* prefix = line == kLineJuy    ? "JUY-RA-"
                         : line == kLinePy   ? "PY-RA-"
                         : variantCode_ == 1 ? "QE-RA-"
                                             : "HA-RA-";
    // The channel's code: a table channel's sensor letter, any other channel's short name.
    char code[32] = {};
    if (const auto* table = dynamic_cast<const TableChannel*>(channel)) {
        if (table->GetSensorCode(-1) != 0xFFFF) {
            table->GetSensorLetter(code, -1);
        }
    } else {
        channel->GetShortName(code, sizeof code);
    }
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s%s-%lu", prefix, code,
                                static_cast<unsigned long>(MemorySizeBytes() / 1024u));
    if (n < 0 || static_cast<uint32_t>(n) + 1 > capacity) {
        Fail(kErrorBadArgument);
        return false;
    }
    std::memcpy(buffer, text, static_cast<size_t>(n) + 1);
    return true;
}

bool Type4Model::GetModelName(char* buffer, uint32_t) {
    return logger_names::NoModelName(connection_, buffer);
}

// ---- State in a data file ----

bool Type4Model::ReadFrom(FileStream& stream) {
    const logger_state::IdentitySnapshot identity{this, &part_};
    if (!DeviceModel::ReadFrom(stream)) {
        return false;
    }
    uint32_t capacity = 0;
    uint32_t minutes = 0;
    uint16_t option = 0;
    uint16_t source = 0;
    uint16_t seconds = 0;
    uint32_t offset = 0;
    DateTimeValue readTime{};
    const uint64_t before = stream.Position();
    stream.ReadU32(&capacity).ReadU32(&minutes).ReadU16(&option).ReadU16(&source).ReadU16(&seconds).ReadU32(&offset);
    readTime.Read(stream);
    if (stream.Position() != before + kStateBytes) {
        identity.Restore(); // the stream recorded why it ended early
        return false;
    }
    // The state comes from a file: it must be one this model could have written.
    const uint16_t newMajor = VersionMajor();
    const uint16_t newMinor = VersionMinor();
    // Major 1 knows its capacity from the minor version; major 2 holds one of its three sizes (0: not yet read).
    const bool capacityFits =
        capacity == 0 ||
        (newMajor == 1 ? capacity == ReadingsLength() : capacity == 2000 || capacity == 4000 || capacity == 8000);
    const bool sound = IsSupportedVersion(newMajor, newMinor) && IdWord() <= 15 && part_.VersionMajor() <= 15 &&
                       capacityFits && minutes <= 0xFFFFFFu && option <= 0xFF && source <= kTimeHostShifted &&
                       seconds < 60 && logger_state::IsEmptyOrValid(readTime);
    if (!sound) {
        identity.Restore();
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
        return false;
    }
    readingsCapacity_ = capacity;
    clockMinutes_ = minutes;
    optionByte_ = option;
    timeSource_ = source;
    clockSeconds_ = seconds;
    clockOffset_ = static_cast<int32_t>(offset);
    clockReadTime_ = readTime;
    variantCode_ = 0;
    return true;
}

bool Type4Model::WriteTo(FileStream& stream) {
    if (!DeviceModel::WriteTo(stream)) {
        return false;
    }
    const uint64_t before = stream.Position();
    stream.WriteU32(readingsCapacity_).WriteU32(clockMinutes_);
    stream.WriteU16(optionByte_).WriteU16(timeSource_).WriteU16(clockSeconds_);
    stream.WriteU32(static_cast<uint32_t>(clockOffset_));
    clockReadTime_.Write(stream);
    return stream.Position() == before + kStateBytes;
}

} // namespace kx
