#include "devices/loggers/type2/Type2Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ReplyLength.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kx {

namespace {

// Progress after bit 0 of the device flags, and the flags every type-2 device is made with: both progress
// bits, on a serial line every answer from the line, and exchange times in UTC: the model measures how far
// the logger's clock has gone on since its status reply against UTC now, so the reply's time must be UTC
// too, or the clock shown is off by the computer's zone.
constexpr uint32_t kDeviceAnnouncesSteps = 0x0001;
constexpr uint32_t kProgressStepsToCome = 5;
constexpr uint32_t kType2DeviceFlags = 0x0003 | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes;

// The timing item of the version exchange and of the start command.
constexpr int16_t kVersionTimingItem = 13;
// Item 12: the page that starts with the identity text.
constexpr uint32_t kItemIdentityPage = 12;
// Header flag of an expected reply of which only the command byte is compared.
constexpr uint16_t kExpectCommandOnly = 0x0010;
// Header flag of a block a serial line always exchanges, never answered from the read side.
constexpr uint16_t kBlockNeverFromCache = 0x0002;
// The bytes a stored answer reserves for one tag entry.
constexpr uint32_t kEntryReserve = 80;
// The tag that follows the clock-set entries in the second status read: the old year entry goes before it.
constexpr uint8_t kTagAfterYear = 10;
// Longest password the logger's item holds; the state's text has room for more, the logger keeps no more.
constexpr uint32_t kPasswordMaximum = Type2Model::kPasswordItemText;

uint8_t Xor(const uint8_t* bytes, uint32_t n) {
    Checksum checksum(1);
    if (n == 0 || !checksum.Compute(bytes, n)) {
        return 0;
    }
    return checksum.ValueBytes()[0];
}

uint8_t FrameSum(const uint8_t* bytes, uint32_t n) {
    Checksum checksum(2);
    if (n == 0 || !checksum.Compute(bytes, n)) {
        return 0;
    }
    return checksum.ValueBytes()[0];
}

uint32_t PrefixOf(const ByteBuffer& block) {
    return block.prefixLengths & 0xFFu;
}

uint32_t EchoOf(const ByteBuffer& block) {
    return block.prefixLengths >> 8;
}

// The block holds its command and length prefix in full.
bool HasFullPrefix(const ByteBuffer& block) {
    const uint32_t prefix = PrefixOf(block);
    return prefix != 0 && block.Length() >= prefix;
}

void DropBack(ByteBuffer& block, uint32_t n) {
    block.SetLength(block.Length() > n ? block.Length() - n : 0);
}

// A tag write as it went out (the frame taken off): 0xD0, its length byte and the entries.
bool IsTagWrite(const ByteBuffer& block) {
    return block.areaKind == kAreaKeyed && block.Length() >= 2 && block.Data()[0] == Type2Model::kCommandTagWrite &&
           block.address != Type2Model::kCommandTagWrite && block.address != Type2Model::kCommandTagRead;
}

bool IsStatusKey(const ByteBuffer& block) {
    return block.areaKind == kAreaKeyed &&
           (block.address == Type2Model::kCommandTagWrite || block.address == Type2Model::kCommandTagRead);
}

} // namespace

Type2Device::Type2Device(ConnectionRecord* connection) : DeviceBase(connection, kType2DeviceFlags) {
    InstallState(std::make_unique<Type2DeviceState>(connection));
}

Type2Device::~Type2Device() {
    state_.reset();
}

Type2Model* Type2Device::LoggerModel() const {
    return dynamic_cast<Type2Model*>(model_.get());
}

Type2DeviceState* Type2Device::LoggerState() const {
    return dynamic_cast<Type2DeviceState*>(state_.get());
}

bool Type2Device::HasFrameChecksum() const {
    return model_ && model_->QueryCapability(40, nullptr);
}

int32_t Type2Device::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, kDeviceType);
    return frameFormat_ ? 1 : 0;
}

// ---- Framing ----

int32_t Type2Device::PrepareReply(ByteBuffer& reply) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    // Every exchange with the logger is timed by the type-2 comm profile, whatever list built its blocks.
    reply.exchangeSelector = kDeviceType;
    if (reply.areaKind == kAreaKeyed && (reply.flags & Type2Model::kTagReadBlock) != 0) {
        // A status reply is as long as its length byte says: an entry the logger keeps at another length
        // than its table's (a channel definition as it was written) still reads whole. The front, the
        // command and the length byte, the entries and their closing 0, the frame checksum; it is awaited
        // as at least the shortest such reply, one without entries.
        const uint16_t front = static_cast<uint16_t>(4 + (HasFrameChecksum() ? 1 : 0));
        reply.flags |= kBlockVariableLength;
        reply.replyLengthDescriptor = MakeReplyLengthDescriptor(front, 3, 1);
        if (!reply.SetLength(front + 1u)) {
            return Fail(kErrorOutOfMemory, front + 1u);
        }
        return 1;
    }
    const uint64_t wanted =
        uint64_t{reply.Length()} + frameFormat_->GetReplyHeaderLength() + 1 + (HasFrameChecksum() ? 1 : 0);
    if (wanted > UINT32_MAX || !reply.SetLength(static_cast<uint32_t>(wanted))) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX)));
    }
    return 1;
}

int32_t Type2Device::AppendChecksum(ByteBuffer& buffer) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    buffer.exchangeSelector = kDeviceType;
    const uint32_t needed = buffer.Length() + 4;
    bool ok = true;
    if (HasFullPrefix(buffer)) {
        const uint32_t prefix = PrefixOf(buffer);
        ok = buffer.PutByte(Xor(buffer.Data() + prefix, buffer.Length() - prefix));
    }
    ok = ok && buffer.InsertByte(kFrameSecondByte, 0) && buffer.InsertByte(frameFormat_->GetLeadByte(), 0);
    if (ok && HasFrameChecksum()) {
        ok = buffer.PutByte(FrameSum(buffer.Data(), buffer.Length()));
    }
    return ok ? 1 : Fail(kErrorOutOfMemory, needed);
}

int32_t Type2Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    const uint32_t needed = buffer.Length() + 4;
    if (!buffer.Reserve(needed)) {
        return Fail(kErrorOutOfMemory, needed);
    }
    const uint32_t prefix = PrefixOf(buffer);
    bool ok = true;
    if ((buffer.flags & kExpectCommandOnly) != 0) {
        buffer.SetLength(prefix != 0 ? std::min(prefix - 1, buffer.Length()) : 0);
    } else if (HasFullPrefix(buffer)) {
        uint8_t* length = buffer.Data() + prefix - 1;
        *length = static_cast<uint8_t>(*length + buffer.regionLength);
        if (prefix + EchoOf(buffer) < buffer.Length()) {
            // The template holds the whole payload: its XOR closes it as the logger's reply will.
            const uint32_t covered = std::min<uint32_t>(*length, buffer.Length() - prefix);
            ok = buffer.PutByte(Xor(buffer.Data() + prefix, covered));
        }
    }
    ok = ok && buffer.InsertByte(kFrameSecondByte, 0) && buffer.InsertByte(frameFormat_->GetLeadByte(), 0);
    if (ok && flag != 0 && HasFrameChecksum()) {
        ok = buffer.PutByte(FrameSum(buffer.Data(), buffer.Length()));
    }
    return ok ? 1 : Fail(kErrorOutOfMemory, needed);
}

int32_t Type2Device::TrimReply(ByteBuffer& buffer) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (HasFrameChecksum()) {
        DropBack(buffer, 1);
    }
    const uint32_t header = std::min<uint32_t>(frameFormat_->GetReplyHeaderLength(), buffer.Length());
    buffer.Remove(0, header);
    if (HasFullPrefix(buffer)) {
        DropBack(buffer, 1);
    }
    return 1;
}

int32_t Type2Device::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (flag != 0 && HasFrameChecksum()) {
        DropBack(buffer, 1);
    }
    const uint32_t header = std::min<uint32_t>(frameFormat_->GetReplyHeaderLength(), buffer.Length());
    buffer.Remove(0, header);
    if ((buffer.flags & kExpectCommandOnly) == 0 && HasFullPrefix(buffer)) {
        const uint32_t prefix = PrefixOf(buffer);
        uint8_t* length = buffer.Data() + prefix - 1;
        *length = static_cast<uint8_t>(*length - buffer.regionLength);
        if (prefix + EchoOf(buffer) < buffer.Length()) {
            DropBack(buffer, 1);
        }
    }
    return 1;
}

int32_t Type2Device::VerifyChecksum(ByteBuffer&) {
    return 1;
}

// ---- Version, identity and start ----

int32_t Type2Device::QueueStartCommand(const void*) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.address = Type2Model::kCommandVersion;
    block.prefixLengths = 2;
    block.exchangeSelector = kDeviceType;
    block.AddItem(kVersionTimingItem, 1);
    const uint8_t version =
        static_cast<uint8_t>((model_->VersionMajor() & 0x0F) << 4 | (model_->VersionMinor() & 0x0F));
    uint8_t bytes[6] = {Type2Model::kCommandVersion, 0x03, version, 0x75, 0x30, 0};
    bytes[5] = Xor(bytes, 5);
    if (!block.Append(bytes, sizeof bytes)) {
        return Fail(kErrorOutOfMemory, sizeof bytes);
    }
    block.regionLength = block.Length();
    return AddBlockToBuffers(block, 1) != 0 ? 1 : 0;
}

int32_t Type2Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (reply == nullptr) {
        return Fail(kErrorBadArgument);
    }
    ByteBuffer request;
    request.areaKind = kAreaKeyed;
    request.address = Type2Model::kCommandVersion;
    request.prefixLengths = 2;
    request.replyChecksumType = 2;
    request.exchangeSelector = kDeviceType;
    request.AddItem(kVersionTimingItem, 1);
    if (!request.PutByte(Type2Model::kCommandVersion)) {
        return Fail(kErrorOutOfMemory, 1);
    }
    reply->ResetHeader();
    reply->areaKind = kAreaKeyed;
    reply->address = Type2Model::kCommandVersion;
    reply->prefixLengths = 2;
    reply->exchangeSelector = kDeviceType;
    reply->AddItem(kVersionTimingItem, 1);
    if (!reply->SetLength(5)) {
        return Fail(kErrorOutOfMemory, 5);
    }
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    if ((deviceFlags_ & kDeviceAnnouncesSteps) != 0) {
        int32_t answer = 0;
        if (!Progress(kProgressStepsToCome, 1, answer)) {
            return Abandoned(connection, connectionSerial);
        }
        if (answer != 0) {
            return Fail(kErrorCancelled);
        }
    }
    DeviceRequest exchange;
    exchange.Init(reply, &request, nullptr);
    return ReadBlock(exchange, arg);
}

int32_t Type2Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    if (!model_) {
        return 0;
    }
    bool found = false;
    return ReadTransferItem(*model_, kItemIdentityPage, kItemIdentityPage, out, arg, found) != 0 && found ? 1 : 0;
}

// ---- Status replies and stored answers ----

bool Type2Device::HeldOnReadSide(DeviceRequest& exchange) {
    ByteBuffer* reply = exchange.buffers[0];
    const ByteBuffer* request = exchange.buffers[1];
    if (reply == nullptr || request == nullptr || request->areaKind == 0 ||
        ((reply->flags | request->flags) & kBlockNeverFromCache) != 0) {
        return false;
    }
    // Looked up on copies: the exchange itself stays as it was for the read that follows.
    ByteBuffer replyCopy;
    ByteBuffer requestCopy;
    if (!replyCopy.Assign(*reply) || !requestCopy.Assign(*request)) {
        return false;
    }
    DeviceRequest lookup;
    lookup.Init(&replyCopy, &requestCopy, nullptr);
    return FindCachedReply(lookup) != 0;
}

int32_t Type2Device::ReadBlock(DeviceRequest& exchange, uint32_t force) {
    const uint64_t serial = Serial();
    statusRefused_ = false;
    // The base answers from the read side only where the device flags let it; for this one exchange, which
    // the read side holds, they do (the exchange then runs no callback, and the flags come back at once).
    const bool fromReadSide = readingsPass_ && force == 0 && (deviceFlags_ & kDeviceLineAnswersOnly) != 0 &&
                              OnSerialLine() && HeldOnReadSide(exchange);
    if (fromReadSide) {
        deviceFlags_ &= ~kDeviceLineAnswersOnly;
    }
    const int32_t read = DeviceBase::ReadBlock(exchange, force);
    if (!IsLive(this, serial)) {
        return read;
    }
    if (fromReadSide) {
        deviceFlags_ |= kDeviceLineAnswersOnly;
    }
    if (read == 0 || !statusRefused_) {
        return read;
    }
    statusRefused_ = false;
    return Fail(kErrorChecksum);
}

int32_t Type2Device::ReadBlocks(BlockListSet& lists, uint32_t flags) {
    // The first list read is the information read's own; a read it runs before its first block (the
    // identity) is not.
    const bool ofInformation = std::exchange(informationList_, false);
    const uint64_t serial = Serial();
    const int32_t read = DeviceBase::ReadBlocks(lists, flags);
    if (read == 0 || !ofInformation || !IsLive(this, serial)) {
        return read;
    }
    Type2Model* model = LoggerModel();
    return model == nullptr || model->KeepReplies(lists.Replies()) ? read : 0;
}

int32_t Type2Device::WriteBlock(DeviceRequest& exchange, uint32_t flag) {
    const uint64_t serial = Serial();
    writeStatus_ = 0;
    const int32_t written = DeviceBase::WriteBlock(exchange, flag);
    if (!IsLive(this, serial)) {
        return written;
    }
    const uint8_t status = std::exchange(writeStatus_, 0);
    if (written == 0 || status == 0) {
        return written;
    }
    const ByteBuffer* request = exchange.buffers[1];
    char context[kContextTextCapacity];
    if (request != nullptr && IsTagWrite(*request) && request->Length() > 2) {
        std::snprintf(context, sizeof context, "the logger refused the write of tag %u (status %u)", request->Data()[2],
                      status);
    } else {
        std::snprintf(context, sizeof context, "the logger refused the write at 0x%04X (status %u)",
                      request != nullptr ? request->address : 0u, status);
    }
    ReportError(connection_, kErrorUnexpectedReplyContent, 0, context);
    return 0;
}

int32_t Type2Device::TrimReplyIfCapable(ByteBuffer& buffer) {
    // The acknowledgement as it came: the two front bytes, the command, the length byte, the payload.
    const uint32_t front = frameFormat_ ? frameFormat_->GetReplyHeaderLength() : 0;
    const uint8_t* data = buffer.Data();
    if (data != nullptr && buffer.Length() >= front + 2) {
        const uint8_t command = data[front];
        const uint32_t length = data[front + 1];
        const uint32_t payload = front + 2;
        // A tag write answers its status alone; a page write its three address bytes and then its status.
        const uint32_t statusAt = command == Type2Model::kCommandTagWrite ? 0
                                  : command == Type2Model::kCommandWrite  ? 3
                                                                          : UINT32_MAX;
        if (statusAt != UINT32_MAX && length > statusAt && buffer.Length() > payload + statusAt) {
            writeStatus_ = data[payload + statusAt];
        }
    }
    return DeviceBase::TrimReplyIfCapable(buffer);
}

int32_t Type2Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    if (writeStatus_ != 0) {
        return 1; // a refused write (see WriteBlock): the logger does not hold it
    }
    if (IsTagWrite(block)) {
        // 0xD0, the length byte, the tag entries and the closing XOR of the entries (0).
        const uint8_t* data = block.Data();
        const uint32_t end = std::min<uint32_t>(block.Length(), 2u + data[1]);
        uint32_t at = 2;
        while (end - at >= 3) {
            const uint32_t entryLength = 2u * data[at + 1] + 3u;
            if (entryLength > end - at) {
                break;
            }
            ByteBuffer entry;
            static_cast<BlockHeader&>(entry) = block;
            entry.prefixLengths = 0;
            entry.address = data[at];
            entry.regionLength = entryLength;
            if (!entry.Append(data + at, entryLength)) {
                return Fail(kErrorOutOfMemory, entryLength);
            }
            DeviceBase::AddBlockToBuffers(entry, readSideToo);
            at += entryLength;
        }
        return 1;
    }
    if (!IsStatusKey(block)) {
        return DeviceBase::AddBlockToBuffers(block, readSideToo);
    }
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    const auto refuse = [this] {
        statusRefused_ = true;
        return Fail(kErrorChecksum);
    };
    const uint32_t start = block.PayloadOffset();
    const uint32_t length = block.Length();
    if (length == 0 || block.Data()[length - 1] != 0 || start >= length) {
        return refuse();
    }
    const uint8_t* data = block.Data();
    const uint32_t end = length - 1;
    uint32_t at = start;
    while (at < end) {
        if (end - at < 3) {
            return refuse();
        }
        const uint32_t entryLength = 2u * data[at + 1] + 3u;
        if (entryLength > end - at || Xor(data + at, entryLength - 1) != data[at + entryLength - 1]) {
            return refuse();
        }
        ByteBuffer entry;
        static_cast<BlockHeader&>(entry) = block;
        entry.prefixLengths = 0;
        entry.address = data[at];
        entry.regionLength = entryLength;
        if (!entry.Append(data + at, entryLength)) {
            return Fail(kErrorOutOfMemory, entryLength);
        }
        DeviceBase::AddBlockToBuffers(entry, readSideToo);
        at += entryLength;
        // A logger below version 2.5 has no year entry (29) on the line: the entry before its tag 10 is
        // followed by one made from the year the device knows, so that the stored answers hold it.
        if (at < end && data[at] == kTagAfterYear) {
            if (const int32_t added = AddOldYearEntry(entry, readSideToo); added < 0) {
                return 0;
            }
        }
    }
    return 1;
}

int32_t Type2Device::AddOldYearEntry(const ByteBuffer& like, uint32_t readSideToo) {
    Type2Model* model = LoggerModel();
    if (model == nullptr || !model->UsesOldTag29(Type2Model::kTagYear)) {
        return 0;
    }
    // The reference year, low byte first (the entry takes the two bytes swapped: high byte first); without
    // one the model's own year bytes, and without those no entry: a year 0 is none the logger kept.
    uint8_t given[2] = {};
    const uint8_t* bytes = nullptr;
    if (referenceYear_ != 0) {
        platform::StoreLE16(given, referenceYear_);
        bytes = given;
    } else if (!model->HasYearBytes()) {
        return 0;
    }
    ByteBuffer converted;
    static_cast<BlockHeader&>(converted) = like;
    if (!model->MakeTag29Entry(&converted, Type2Model::kTagYear, bytes)) {
        return 0;
    }
    converted.areaKind = kAreaKeyed;
    converted.prefixLengths = 0;
    converted.address = Type2Model::kTagYear;
    converted.regionLength = converted.Length();
    if (DeviceBase::AddBlockToBuffers(converted, readSideToo) == 0) {
        return -1;
    }
    return 1;
}

int32_t Type2Device::FindCachedReply(DeviceRequest& exchange) {
    ByteBuffer* reply = exchange.buffers[0];
    const ByteBuffer* request = exchange.buffers[1];
    if (reply == nullptr || request == nullptr) {
        return 0;
    }
    if (!IsStatusKey(*request)) {
        return DeviceBase::FindCachedReply(exchange);
    }
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (request->Length() < 2) {
        return 0;
    }
    const uint8_t* listed = request->Data();
    const uint32_t count = std::min<uint32_t>(listed[1], request->Length() - 2);

    ByteBuffer answer;
    static_cast<BlockHeader&>(answer) = *request;
    if (!answer.PutByte(listed[0]) || !answer.PutByte(0)) {
        return Fail(kErrorOutOfMemory, 2);
    }
    const bool serial = OnSerialLine();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t code = listed[2 + i];
        ByteBuffer lookup;
        lookup.areaKind = kAreaKeyed;
        lookup.address = code;
        if (!lookup.Reserve(kEntryReserve)) {
            return Fail(kErrorOutOfMemory, kEntryReserve);
        }
        lookup.PutByte(code);
        if (readSide_.ReadBlock(lookup)) {
            if (!answer.Append(lookup.Data(), lookup.Length())) {
                return Fail(kErrorOutOfMemory, answer.Length() + lookup.Length());
            }
            continue;
        }
        // A logger on the line is asked for what the image lacks. A data file never held the
        // channel-kinds entry (20) of a logger that did not report it, nor the year (29) of a logger
        // below version 2.5, which the model answers from the year it keeps; any other missing entry makes
        // the stored answer incomplete.
        if (serial) {
            return 0;
        }
        if (code == Type2Model::kTagOldChannelMask) {
            continue;
        }
        Type2Model* model = LoggerModel();
        if (model == nullptr || !model->MakeTag29Entry(&lookup, code, nullptr) ||
            !answer.Append(lookup.Data(), lookup.Length())) {
            return 0;
        }
    }
    if (!answer.PutByte(0)) {
        return Fail(kErrorOutOfMemory, answer.Length() + 1);
    }
    // The length byte counts at most 255 bytes: a longer answer is none the logger could give.
    if (answer.Length() - 2 > 0xFF) {
        return 0;
    }
    answer.Data()[1] = static_cast<uint8_t>(answer.Length() - 2);
    answer.regionLength = answer.Length();
    answer.prefixLengths = 2;
    if (!reply->Assign(answer)) {
        return Fail(kErrorOutOfMemory, answer.Length());
    }
    return 1;
}

// ---- Information, current readings, password ----

int32_t Type2Device::GetInfo(InformationRequest* request, uint32_t flags) {
    const uint64_t serial = serial_;
    informationList_ = true;
    const int32_t result = DeviceBase::GetInfo(request, flags);
    if (!IsLive(this, serial)) {
        return result;
    }
    informationList_ = false;
    if (result == 0) {
        return result;
    }
    if (request != nullptr && request->download != nullptr) {
        const auto* clock = static_cast<const uint8_t*>(request->download);
        if (platform::LoadLE32(clock) >= kDownloadRecordSize) {
            referenceYear_ = platform::LoadLE16(clock + 36);
        }
    }
    // A logger below version 2.5 names no year: the model keeps the one read, and the stored answers get the
    // year entry now, so that a data file saved from them answers it as the logger was read.
    Type2Model* model = LoggerModel();
    if (referenceYear_ != 0 && model != nullptr && model->UsesOldTag29(Type2Model::kTagYear)) {
        model->SetYearBytes(static_cast<uint8_t>(referenceYear_ >> 8), static_cast<uint8_t>(referenceYear_));
        if (OnSerialLine()) {
            ByteBuffer like;
            like.areaKind = kAreaKeyed;
            like.address = Type2Model::kCommandTagRead;
            if (AddOldYearEntry(like, 1) < 0) {
                return 0;
            }
        }
    }
    return result;
}

int32_t Type2Device::GetCurrentReadings(void* out, uint32_t* mask) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (mask == nullptr) {
        return Fail(kErrorBadArgument);
    }
    uint16_t count = 0;
    if (!model_->QueryCapability(38, &count) || count == 0) {
        return 0;
    }
    const uint32_t channels = std::min<uint32_t>(count, 16);
    // The values are asked for by the channels' sensor types and numbers: only a read of the logger's
    // information tells them.
    const Type2DeviceState* known = LoggerState();
    if (known == nullptr || known->ChannelCount() == 0) {
        ReportError(connection_, kErrorSensors, 0,
                    "the logger's channels are not known: its information is read first");
        return 0;
    }
    auto* items = static_cast<uint8_t*>(out);
    std::vector<uint8_t> entries(size_t{channels} * kCurrentEntrySize, 0);
    // The caller's items are packed: the n-th set bit's channel takes the n-th item.
    uint32_t taken = 0;
    for (uint32_t i = 0; i < channels; ++i) {
        uint8_t* entry = entries.data() + size_t{i} * kCurrentEntrySize;
        platform::StoreLE32(entry, kCurrentEntrySize);
        if ((*mask & (1u << i)) != 0) {
            if (items != nullptr) {
                std::memcpy(entry + 6, items + size_t{taken} * kCurrentEntrySize + 6, 2);
            }
            ++taken;
        }
    }
    InformationRequest request;
    request.probe = entries.data();
    request.channelCount = static_cast<uint16_t>(channels);
    request.channelMask = *mask;
    const uint64_t serial = serial_;
    if (GetInfo(&request, 0) == 0 || !IsLive(this, serial)) {
        return 0;
    }
    // Every channel asked for has its value (a current kind), or the call fails and the caller's items stay
    // as they were.
    const Type2DeviceState* state = LoggerState();
    for (uint32_t i = 0; i < channels; ++i) {
        if ((request.channelMask & (1u << i)) == 0) {
            continue;
        }
        char context[kContextTextCapacity];
        if (state == nullptr || state->ChannelAt(i) == nullptr) {
            std::snprintf(context, sizeof context, "the logger has no channel %u", i);
            ReportError(connection_, kErrorBadArgument, 0, context);
            return 0;
        }
        if (platform::LoadLE16(entries.data() + size_t{i} * kCurrentEntrySize + 4) == 0) {
            std::snprintf(context, sizeof context, "the logger gave no current value of channel %u", i);
            ReportError(connection_, kErrorUnexpectedReplyContent, 0, context);
            return 0;
        }
    }
    *mask = request.channelMask;
    uint32_t written = 0;
    for (uint32_t i = 0; i < channels; ++i) {
        if ((*mask & (1u << i)) == 0) {
            continue;
        }
        if (items != nullptr) {
            std::memcpy(items + size_t{written} * kCurrentEntrySize, entries.data() + size_t{i} * kCurrentEntrySize,
                        kCurrentEntrySize);
        }
        ++written;
    }
    return 1;
}

int32_t Type2Device::SetInfo(InformationRequest* request, uint32_t flags) {
    if (Type2Model* model = LoggerModel(); model != nullptr) {
        model->AttachReadSide(&readSide_);
    }
    if (request == nullptr) {
        return DeviceBase::SetInfo(request, flags);
    }
    // The encoding works on the device's state (its channels, password and item copies).
    InformationRequest own = *request;
    own.state = state_.get();
    return DeviceBase::SetInfo(&own, flags);
}

int32_t Type2Device::GetPassword(char* text, uint16_t, uint32_t capacity, uint32_t flags) {
    if (text == nullptr || capacity == 0) {
        return Fail(kErrorBadArgument);
    }
    text[0] = '\0';
    InformationRequest request;
    const uint64_t serial = serial_;
    if (GetInfo(&request, flags) == 0 || !IsLive(this, serial)) {
        return 0;
    }
    uint16_t entry = 0;
    if (model_) {
        model_->QueryCapability(30, &entry);
    }
    const Type2DeviceState* state = LoggerState();
    if (state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    const size_t length = std::min<size_t>(std::strlen(state->Password()), capacity - 1);
    std::memcpy(text, state->Password(), length);
    text[length] = '\0';
    return 1;
}

int32_t Type2Device::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t) {
    Type2DeviceState* state = LoggerState();
    if (state == nullptr) {
        return 0;
    }
    size_t size = 0;
    if (text != nullptr) {
        size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    }
    if (size > kPasswordMaximum) {
        char context[96];
        std::snprintf(context, sizeof context, "password of %zu characters: the logger holds at most %u", size,
                      kPasswordMaximum);
        ReportError(connection_, kErrorBadArgument, 0, context);
        return 0;
    }
    char copy[kPasswordMaximum + 1] = {};
    if (size != 0) {
        std::memcpy(copy, text, size);
    }
    state->SetPassword(copy);
    uint32_t bits = state->StatusBits() & ~(kType2PasswordFirst | kType2PasswordSecond);
    if ((which & 1u) != 0) {
        bits |= kType2PasswordSecond;
    }
    if ((which & 2u) != 0) {
        bits |= kType2PasswordFirst;
    }
    state->SetStatusBits(bits | kType2PasswordPending);
    InformationRequest request;
    // The configuration goes over the line: a password that is only counted as written would be lost.
    return SetInfo(&request, 1);
}

} // namespace kx
