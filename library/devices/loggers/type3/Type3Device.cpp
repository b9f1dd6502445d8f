#include "devices/loggers/type3/Type3Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerCurrentReadings.h"
#include "devices/loggers/LoggerFrameBytes.h"
#include "devices/loggers/LoggerPasswords.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kx {

namespace {

using logger_frames::kMinuteCountLimit;
using logger_frames::PutMinuteCount;
using logger_frames::ReverseBits;
using logger_frames::ReverseFrom;

// The item that marks the identity block: the initialised-version code.
constexpr uint32_t kItemIdentity = 39;
// The start command: the command byte and 12 bytes (seconds, start and stop minute counts, option byte,
// version byte, model byte, two zero bytes).
constexpr uint32_t kStartCommandLength = 13;
// The bytes of the start command (or the status reply kept in its place) that the set-clock command's bytes
// replace when it refreshes it: the seconds, the clock's and the start's minute counts and the status byte.
constexpr uint32_t kRefreshFirst = 1;
constexpr uint32_t kRefreshCount = 8;
// The probe record's unit word (in: the unit asked for; out: the unit of the value).
constexpr uint32_t kCurrentUnit = 6;

bool IsReversed(const ByteBuffer& block) {
    return (block.flags & Type3Model::kBlockReversed) != 0;
}

// The option byte of the start command from the option word (bit n of the word is option bit n).
uint8_t StartOptionByte(uint16_t options) {
    const auto bit = [options](unsigned n) { return (options >> n) & 1u; };
    const unsigned byte = bit(7) | bit(8) << 1 | (bit(2) | bit(6)) << 2 | bit(10) << 3 | bit(9) << 4 | bit(3) << 5 |
                          bit(5) << 6 | bit(1) << 7;
    return static_cast<uint8_t>(byte);
}

} // namespace

Type3Device::Type3Device(ConnectionRecord* connection)
    : DeviceBase(connection, 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes) {
    InstallState(std::make_unique<Type3DeviceState>(connection));
}

Type3Device::~Type3Device() {
    // The model may still point at the state: it goes first.
    if (Type3Model* model = LoggerModel()) {
        model->AttachState(nullptr);
    }
    state_.reset();
}

Type3Model* Type3Device::LoggerModel() const {
    return dynamic_cast<Type3Model*>(model_.get());
}

Type3DeviceState* Type3Device::LoggerState() const {
    return dynamic_cast<Type3DeviceState*>(state_.get());
}

int32_t Type3Device::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, kDeviceType);
    return frameFormat_ ? 1 : 0;
}

int32_t Type3Device::CreateModel() {
    const int32_t made = DeviceBase::CreateModel();
    if (Type3Model* model = LoggerModel()) {
        // The decode keeps the sensor and the password in the state; the encoder compares what it writes with
        // what the logger holds (the read side) and what was last queued to it (the write side).
        model->AttachState(LoggerState());
        model->AttachReadSide(&readSide_);
        model->AttachWriteSide(&writeSide_);
    }
    return made;
}

// ---- Framing ----

int32_t Type3Device::AppendChecksum(ByteBuffer& buffer) {
    return AppendChecksumIf(buffer, 1);
}

int32_t Type3Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    // The lead byte and, with the flag, the sum over it and the payload.
    if (DeviceBase::AppendChecksumIf(buffer, flag) == 0) {
        return 0;
    }
    if (IsReversed(buffer)) {
        ReverseFrom(buffer, frameFormat_->GetReplyHeaderLength());
    }
    return 1;
}

int32_t Type3Device::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (IsReversed(buffer)) {
        ReverseFrom(buffer, frameFormat_->GetReplyHeaderLength());
    }
    return DeviceBase::TrimReplyIf(buffer, flag);
}

int32_t Type3Device::VerifyChecksum(ByteBuffer& reply) {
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

void Type3Device::AfterReplyTrimmed(ByteBuffer& reply) {
    // The lead byte, never reversed, is off: everything left travelled reversed.
    if (IsReversed(reply)) {
        ReverseFrom(reply, 0);
    }
}

int32_t Type3Device::TrimReplyIfCapable(ByteBuffer& buffer) {
    const uint32_t front = frameFormat_ ? frameFormat_->GetReplyHeaderLength() : 0;
    if (writing_ && buffer.Data() != nullptr && buffer.Length() > front) {
        const uint8_t status = buffer.Data()[front];
        writeStatus_ = IsReversed(buffer) ? ReverseBits(status) : status;
    }
    return DeviceBase::TrimReplyIfCapable(buffer);
}

int32_t Type3Device::WriteBlock(DeviceRequest& exchange, uint32_t flag) {
    const uint64_t serial = Serial();
    // Only an answer that came over the line says anything: a write counted as written has none.
    writing_ = flag != 0 && OnSerialLine() && exchange.buffers[0] != nullptr;
    writeStatus_ = 0;
    // Every write is answered by the status byte 0, but for the end command, whose answer is its own command
    // byte.
    const ByteBuffer* sent = exchange.buffers[1];
    expectedStatus_ =
        sent != nullptr && sent->Data() != nullptr && sent->Length() != 0 && sent->Data()[0] == Type3Model::kCommandEnd
            ? Type3Model::kCommandEnd
            : 0;
    const int32_t written = DeviceBase::WriteBlock(exchange, flag);
    if (!IsLive(this, serial)) {
        return written;
    }
    // A write that went over the line had its answer heard; one that did not (a write counted as written,
    // flag 0) has no answer to judge.
    const bool heard = writing_;
    writing_ = false;
    const uint8_t status = writeStatus_;
    const uint8_t expected = expectedStatus_;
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

int32_t Type3Device::QueueStartCommand(const void* settings) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (settings == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const auto& start = *static_cast<const Type3StartRecord*>(settings);
    uint8_t bytes[kStartCommandLength] = {};
    bytes[0] = Type3Model::kCommandStatus;
    bytes[1] = static_cast<uint8_t>(start.start.second & 0xFFu);
    const int64_t startMinutes = start.start.MinutesSince(start.baseYear);
    const int64_t stopMinutes = start.stop.MinutesSince(start.baseYear);
    if (!PutMinuteCount(bytes + 2, startMinutes) || !PutMinuteCount(bytes + 5, stopMinutes)) {
        // A 24-bit count from the base year runs out after 31.9 years: the logger would start decades off.
        char context[96];
        std::snprintf(context, sizeof context, "minute count %lld from %u does not fit 24 bits",
                      static_cast<long long>(startMinutes >= kMinuteCountLimit || startMinutes < -kMinuteCountLimit
                                                 ? startMinutes
                                                 : stopMinutes),
                      static_cast<unsigned>(start.baseYear));
        ReportError(connection_, kErrorInvalidItem, 0, context);
        return 0;
    }
    const uint8_t option = StartOptionByte(start.options);
    bytes[8] = option;
    bytes[9] = static_cast<uint8_t>((model_->VersionMajor() & 0x0Fu) << 4 | (model_->VersionMinor() & 0x0Fu));
    const uint16_t options = start.options;
    bytes[10] =
        static_cast<uint8_t>((model_->IdWord() & 0x0Fu) << 4 | (options & 0x0001u) << 1 | ((options >> 4) & 0x0001u));
    // Bytes 11 and 12 stay 0.

    ByteBuffer block;
    block.areaKind = Type3Model::kAreaKeyedBlock;
    block.address = Type3Model::kCommandStatus;
    block.exchangeSelector = Type3Model::kExchangeSelector;
    block.replyChecksumType = Type3Model::kChecksumType;
    block.AddItem(Type3Model::kWaitStatus, 1);
    block.flags |= Type3Model::kBlockCommand;
    if (!block.Reserve(Type3Model::kStartLength) || !block.Append(bytes, sizeof bytes)) {
        return Fail(kErrorOutOfMemory, Type3Model::kStartLength);
    }
    block.regionLength = block.Length();
    // The start's option byte is the logger's status byte from now on.
    if (Type3Model* model = LoggerModel()) {
        model->SetStatusByte(option);
    }
    return AddBlockToBuffers(block, 1) != 0 ? 1 : 0;
}

int32_t Type3Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    if (writeStatus_ != 0 && writeStatus_ != expectedStatus_) {
        return 1; // a refused write (see WriteBlock): the logger does not hold it
    }
    const int32_t added = DeviceBase::AddBlockToBuffers(block, readSideToo);
    if (block.areaKind != Type3Model::kAreaKeyedBlock || block.address != Type3Model::kCommandClock ||
        block.Data() == nullptr || block.Length() < kRefreshFirst + kRefreshCount) {
        return added;
    }
    // A set-clock command moves the clock and the start that the status block (or the queued start command)
    // carries with it.
    ByteBuffer held;
    held.areaKind = Type3Model::kAreaKeyedBlock;
    held.address = Type3Model::kCommandStatus;
    if (!held.Reserve(Type3Model::kStatusReplyLength) || !held.PutByte(Type3Model::kCommandStatus)) {
        return Fail(kErrorOutOfMemory, Type3Model::kStatusReplyLength);
    }
    if (!readSide_.ReadBlock(held) || held.Data() == nullptr || held.Length() < kRefreshFirst + kRefreshCount) {
        return added;
    }
    std::memcpy(held.Data() + kRefreshFirst, block.Data() + kRefreshFirst, kRefreshCount);
    // Kept where the set-clock command went: on the read side too only when the logger got it.
    DeviceBase::AddBlockToBuffers(held, readSideToo);
    return added;
}

// ---- Operations ----

int32_t Type3Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return RunModelOperation(reply, Type3Model::kOperationStatus, arg);
}

int32_t Type3Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    bool found = false;
    if (ReadTransferItem(*model_, Type3Model::kOperationIdentity, kItemIdentity, out, arg, found) == 0) {
        return 0;
    }
    if (!found) {
        // The header came back without the identity code: nothing to identify the logger by.
        return Fail(kErrorObjectMissing);
    }
    return 1;
}

// ---- Current readings and password ----

int32_t Type3Device::GetCurrentReadings(void* out, uint32_t* mask) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (mask == nullptr) {
        return Fail(kErrorBadArgument);
    }
    uint16_t count = 0;
    if (!model_->QueryCapability(38, &count) || count == 0) {
        return Fail(kErrorSensors);
    }
    const uint32_t channels = std::min<uint32_t>(count, Type3DeviceState::kOwnedSlots);
    static_assert(kCurrentEntrySize == logger_current::kEntrySize);
    return logger_current::ReadCurrentRecords(*this, static_cast<uint8_t*>(out), mask, channels, kCurrentUnit);
}

int32_t Type3Device::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    return logger_passwords::GetKeptPassword<Type3DeviceState>(*this, text, level, capacity, flags);
}

int32_t Type3Device::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t) {
    Type3DeviceState* state = LoggerState();
    if (state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    // The length as given (0xFFFF or any negative: to the terminator), looked at no further than one
    // character past what the logger keeps.
    const size_t size = logger_passwords::GivenLength(text, length, kPasswordDigits);
    if (!logger_passwords::IsDigitPassword(text, size, kPasswordDigits)) {
        ReportError(connection_, kErrorInvalidItem, 0, "the logger's password is 0 to 4 decimal digits");
        return 0;
    }
    // Switch bit 0 sets the password-set flag, bit 1 the protection flag; a switch not given clears its flag,
    // so that protection can be turned off again.
    return logger_passwords::WriteKeptPassword(*this, *state, text, size, which,
                                               {kType3PasswordItem30, kType3PasswordItem14, kType3PasswordPending});
}

} // namespace kx
