#include "devices/loggers/ReversedFrameLogger.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerFrameBytes.h"

#include <cstdio>
#include <cstring>

namespace kx {

namespace {

using logger_frames::kMinuteCountLimit;
using logger_frames::PutMinuteCount;
using logger_frames::ReverseBits;
using logger_frames::ReverseFrom;

// The bytes of the start command that the set-clock command's bytes replace when it refreshes it.
constexpr uint32_t kRefreshFirst = 1;
constexpr uint32_t kRefreshCount = 8;

} // namespace

ReversedFrameLogger::ReversedFrameLogger(ConnectionRecord* connection, uint32_t deviceType)
    : DeviceBase(connection, 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes), deviceType_(deviceType) {}

int32_t ReversedFrameLogger::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, deviceType_);
    return frameFormat_ ? 1 : 0;
}

// ---- Framing ----

int32_t ReversedFrameLogger::AppendChecksum(ByteBuffer& buffer) {
    return AppendChecksumIf(buffer, 1);
}

int32_t ReversedFrameLogger::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    // The lead byte and, with the flag, the sum over it and the payload in their plain order.
    if (DeviceBase::AppendChecksumIf(buffer, flag) == 0) {
        return 0;
    }
    // The lead byte is never reversed; everything behind it is, the sum included.
    if (IsReversed(buffer)) {
        ReverseFrom(buffer, frameFormat_->GetReplyHeaderLength());
    }
    return 1;
}

int32_t ReversedFrameLogger::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (IsReversed(buffer)) {
        ReverseFrom(buffer, frameFormat_->GetReplyHeaderLength());
    }
    return DeviceBase::TrimReplyIf(buffer, flag);
}

int32_t ReversedFrameLogger::VerifyChecksum(ByteBuffer& reply) {
    if (!IsReversed(reply) || !frameFormat_) {
        return DeviceBase::VerifyChecksum(reply);
    }
    // The sum was taken before the bits were reversed: it is checked on the bytes in their order. The reply
    // itself stays as it came until its frame is off (AfterReplyTrimmed).
    ByteBuffer ordered;
    if (!ordered.Assign(reply)) {
        return Fail(kErrorOutOfMemory, reply.Capacity());
    }
    ReverseFrom(ordered, frameFormat_->GetReplyHeaderLength());
    return DeviceBase::VerifyChecksum(ordered);
}

void ReversedFrameLogger::AfterReplyTrimmed(ByteBuffer& reply) {
    // The lead byte, never reversed, is off: everything left travelled reversed.
    if (IsReversed(reply)) {
        ReverseFrom(reply, 0);
    }
}

// ---- Writes answered by a status byte ----

int32_t ReversedFrameLogger::TrimReplyIfCapable(ByteBuffer& buffer) {
    const uint32_t front = frameFormat_ ? frameFormat_->GetReplyHeaderLength() : 0;
    if (writing_ && buffer.Data() != nullptr && buffer.Length() > front) {
        const uint8_t status = buffer.Data()[front];
        writeStatus_ = IsReversed(buffer) ? ReverseBits(status) : status;
    }
    return DeviceBase::TrimReplyIfCapable(buffer);
}

int32_t ReversedFrameLogger::JudgedWrite(DeviceRequest& exchange, uint32_t flag, uint8_t expected) {
    const uint64_t serial = Serial();
    // Only an answer that came over the line says anything: a write counted as written has none.
    writing_ = flag != 0 && OnSerialLine() && exchange.buffers[0] != nullptr;
    writeStatus_ = 0;
    expectedStatus_ = expected;
    const int32_t written = DeviceBase::WriteBlock(exchange, flag);
    if (!IsLive(this, serial)) {
        return written;
    }
    // A write that went over the line had its answer heard; one that did not (a write counted as written,
    // flag 0) has no answer to judge.
    const bool heard = writing_;
    writing_ = false;
    const uint8_t status = writeStatus_;
    writeStatus_ = 0;
    expectedStatus_ = 0;
    if (written == 0 || !heard || status == expected) {
        return written;
    }
    const ByteBuffer* request = exchange.buffers[1];
    char context[kContextTextCapacity];
    std::snprintf(context, sizeof context, "the logger refused the write at 0x%04X (status %u)",
                  request != nullptr ? request->address : 0u, status);
    ReportError(connection_, kErrorUnexpectedReplyContent, 0, context);
    return 0;
}

// ---- Start command and its refresh ----

bool ReversedFrameLogger::PutStartCommand(uint8_t* bytes, uint8_t command, const DateTimeValue& start,
                                          const DateTimeValue& stop, uint16_t baseYear, uint8_t option) {
    bytes[0] = command;
    bytes[1] = static_cast<uint8_t>(start.second & 0xFFu);
    const int64_t startMinutes = start.MinutesSince(baseYear);
    const int64_t stopMinutes = stop.MinutesSince(baseYear);
    if (!PutMinuteCount(bytes + 2, startMinutes) || !PutMinuteCount(bytes + 5, stopMinutes)) {
        // A 24-bit count from the base year runs out after 31.9 years: the logger would start decades off.
        const bool startOff = startMinutes >= kMinuteCountLimit || startMinutes < -kMinuteCountLimit;
        char context[96];
        std::snprintf(context, sizeof context, "minute count %lld from %u does not fit 24 bits",
                      static_cast<long long>(startOff ? startMinutes : stopMinutes), static_cast<unsigned>(baseYear));
        ReportError(connection_, kErrorInvalidItem, 0, context);
        return false;
    }
    bytes[8] = option;
    bytes[9] = static_cast<uint8_t>((model_->VersionMajor() & 0x0Fu) << 4 | (model_->VersionMinor() & 0x0Fu));
    return true;
}

int32_t ReversedFrameLogger::QueueStart(const void* settings, const StartCommandForm& form) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (settings == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const auto& start = *static_cast<const LoggerStartRecord*>(settings);
    const uint8_t option = form.optionByte(start.options);
    uint8_t bytes[kStartLength] = {};
    if (!PutStartCommand(bytes, form.command, start.start, start.stop, start.baseYear, option)) {
        return 0;
    }
    const uint16_t options = start.options;
    bytes[10] = static_cast<uint8_t>((model_->GetModelId() & 0x0Fu) << 4 | (options & 0x0001u) << 1 |
                                     ((options >> form.byte10OptionBit) & 0x0001u));
    // Bytes 11 and 12 stay 0.

    ByteBuffer block;
    block.areaKind = form.areaKind;
    block.address = form.command;
    block.exchangeSelector = form.exchangeSelector;
    block.replyChecksumType = form.checksumType;
    block.AddItem(form.waitItem, 1);
    block.flags |= form.commandFlag;
    if (!block.Reserve(kStartLength) || !block.Append(bytes, sizeof bytes)) {
        return Fail(kErrorOutOfMemory, kStartLength);
    }
    block.regionLength = block.Length();
    if (form.keepOption != nullptr) {
        form.keepOption(*model_, option);
    }
    return AddBlockToBuffers(block, 1) != 0 ? 1 : 0;
}

bool ReversedFrameLogger::RefreshHeldStart(const ByteBuffer& clock, uint32_t readSideToo, uint32_t areaKind,
                                           uint8_t startKey, uint32_t capacity) {
    if (clock.Data() == nullptr || clock.Length() < kRefreshFirst + kRefreshCount) {
        return true;
    }
    ByteBuffer held;
    held.areaKind = areaKind;
    held.address = startKey;
    if (!held.Reserve(capacity) || !held.PutByte(startKey)) {
        Fail(kErrorOutOfMemory, capacity);
        return false;
    }
    if (!readSide_.ReadBlock(held) || held.Data() == nullptr || held.Length() < kRefreshFirst + kRefreshCount) {
        return true;
    }
    std::memcpy(held.Data() + kRefreshFirst, clock.Data() + kRefreshFirst, kRefreshCount);
    // Kept where the set-clock command went: on the read side too only when the logger got it.
    DeviceBase::AddBlockToBuffers(held, readSideToo);
    return true;
}

} // namespace kx
