#include "devices/loggers/type1/Type1Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerCurrentReadings.h"
#include "devices/loggers/LoggerFrameBytes.h"
#include "devices/loggers/LoggerPasswords.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace {

using logger_frames::kMinuteCountLimit;
using logger_frames::PutMinuteCount;
using logger_frames::ReverseBits;
using logger_frames::ReverseFrom;

// The item that marks the identity block (the initialised-version word).
constexpr uint32_t kItemIdentity = 87;
// The start command's block: checksum type 2, one wait of the status item, flag bit 2 (a command the logger
// acts on).
constexpr uint16_t kStartChecksumType = 2;
// The bytes of the start command that the set-clock command's bytes replace when it refreshes it.
constexpr uint32_t kRefreshFirst = 1;
constexpr uint32_t kRefreshCount = 8;
// The password the logger keeps: at most four decimal digits.
constexpr size_t kPasswordDigits = 4;

bool IsReversed(const ByteBuffer& block) {
    return (block.flags & Type1Model::kBlockReversed) != 0;
}

// The option byte of the start command from the option word (bit n of the word is option bit n).
uint8_t StartOptionByte(uint16_t options) {
    const auto bit = [options](unsigned n) { return (options >> n) & 1u; };
    const unsigned byte = bit(7) | bit(8) << 1 | (bit(2) | bit(6)) << 2 | bit(10) << 3 | bit(9) << 4 | bit(3) << 5 |
                          bit(5) << 6 | bit(1) << 7;
    return static_cast<uint8_t>(byte);
}

} // namespace

Type1Device::Type1Device(ConnectionRecord* connection)
    : DeviceBase(connection, 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes) {
    InstallState(std::make_unique<Type1DeviceState>(connection));
}

Type1Device::~Type1Device() {
    // The model may still point at the state: it goes first.
    if (Type1Model* model = LoggerModel()) {
        model->AttachState(nullptr);
    }
    state_.reset();
}

Type1Model* Type1Device::LoggerModel() const {
    return dynamic_cast<Type1Model*>(model_.get());
}

Type1DeviceState* Type1Device::LoggerState() const {
    return dynamic_cast<Type1DeviceState*>(state_.get());
}

int32_t Type1Device::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, kDeviceType);
    return frameFormat_ ? 1 : 0;
}

int32_t Type1Device::CreateModel() {
    const int32_t made = DeviceBase::CreateModel();
    if (Type1Model* model = LoggerModel()) {
        // The model rebuilds the channels into the state after a configuration write, and the encoder
        // compares what it writes with what the logger holds: the read side.
        model->AttachState(LoggerState());
        model->AttachReadSide(&readSide_);
    }
    return made;
}

// ---- Framing ----

int32_t Type1Device::AppendChecksum(ByteBuffer& buffer) {
    return AppendChecksumIf(buffer, 1);
}

int32_t Type1Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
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

int32_t Type1Device::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (IsReversed(buffer)) {
        ReverseFrom(buffer, frameFormat_->GetReplyHeaderLength());
    }
    return DeviceBase::TrimReplyIf(buffer, flag);
}

int32_t Type1Device::VerifyChecksum(ByteBuffer& reply) {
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

void Type1Device::AfterReplyTrimmed(ByteBuffer& reply) {
    // The lead byte, never reversed, is off: everything left travelled reversed.
    if (IsReversed(reply)) {
        ReverseFrom(reply, 0);
    }
}

int32_t Type1Device::TrimReplyIfCapable(ByteBuffer& buffer) {
    const uint32_t front = frameFormat_ ? frameFormat_->GetReplyHeaderLength() : 0;
    if (writing_ && buffer.Data() != nullptr && buffer.Length() > front) {
        const uint8_t status = buffer.Data()[front];
        writeStatus_ = IsReversed(buffer) ? ReverseBits(status) : status;
    }
    return DeviceBase::TrimReplyIfCapable(buffer);
}

int32_t Type1Device::WriteBlock(DeviceRequest& exchange, uint32_t flag) {
    const uint64_t serial = Serial();
    // Only an answer that came over the line says anything: a write counted as written has none.
    writing_ = flag != 0 && OnSerialLine() && exchange.buffers[0] != nullptr;
    writeStatus_ = 0;
    const int32_t written = DeviceBase::WriteBlock(exchange, flag);
    if (!IsLive(this, serial)) {
        return written;
    }
    writing_ = false;
    const uint8_t status = writeStatus_;
    writeStatus_ = 0;
    if (written == 0 || status == 0) {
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

int32_t Type1Device::QueueStartCommand(const void* settings) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (settings == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const auto& start = *static_cast<const Type1StartRecord*>(settings);
    uint8_t bytes[Type1Model::kStartLength] = {};
    bytes[0] = Type1Model::kCommandStatus;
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
    bytes[10] = static_cast<uint8_t>((model_->GetModelId() & 0x0Fu) << 4 | (options & 0x0001u) << 1 |
                                     ((options >> 4) & 0x0001u));
    // Bytes 11 and 12 stay 0.

    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.address = Type1Model::kCommandStatus;
    block.exchangeSelector = 1;
    block.replyChecksumType = kStartChecksumType;
    block.AddItem(Type1Model::kWaitStatus, 1);
    block.flags |= Type1Model::kBlockCommand;
    if (!block.Reserve(Type1Model::kStartLength) || !block.Append(bytes, sizeof bytes)) {
        return Fail(kErrorOutOfMemory, Type1Model::kStartLength);
    }
    block.regionLength = block.Length();
    if (Type1Model* model = LoggerModel()) {
        model->SetStartOptions(option);
    }
    return AddBlockToBuffers(block, 1) != 0 ? 1 : 0;
}

int32_t Type1Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    if (writeStatus_ != 0) {
        return 1; // a refused write (see WriteBlock): the logger does not hold it
    }
    const int32_t added = DeviceBase::AddBlockToBuffers(block, readSideToo);
    if (block.areaKind != kAreaKeyed || block.address != Type1Model::kCommandClock ||
        block.Length() < kRefreshFirst + kRefreshCount) {
        return added;
    }
    // A set-clock command moves the clock and the start the queued start command carries with it.
    ByteBuffer held;
    held.areaKind = kAreaKeyed;
    held.address = Type1Model::kCommandStatus;
    if (!held.Reserve(Type1Model::kStartLength) || !held.PutByte(Type1Model::kCommandStatus)) {
        return Fail(kErrorOutOfMemory, Type1Model::kStartLength);
    }
    if (!readSide_.ReadBlock(held) || held.Length() < kRefreshFirst + kRefreshCount) {
        return added;
    }
    std::memcpy(held.Data() + kRefreshFirst, block.Data() + kRefreshFirst, kRefreshCount);
    // Kept where the set-clock command went: on the read side too only when the logger got it.
    DeviceBase::AddBlockToBuffers(held, readSideToo);
    return added;
}

// ---- Operations ----

int32_t Type1Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return RunModelOperation(reply, Type1Model::kOperationStatus, arg);
}

int32_t Type1Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    if (!model_) {
        return 0;
    }
    bool found = false;
    return ReadTransferItem(*model_, Type1Model::kOperationIdentity, kItemIdentity, out, arg, found) != 0 && found ? 1
                                                                                                                   : 0;
}

uint32_t Type1Device::GetStateFlags() {
    const DeviceState* state = state_.get();
    return state != nullptr ? (state->StatusBits() & kType1StateFlag) : 0;
}

// ---- Current readings and password ----

int32_t Type1Device::GetCurrentReadings(void* out, uint32_t* mask) {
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
    const uint32_t channels = std::min<uint32_t>(count, Type1DeviceState::kChannelSlots);
    static_assert(type1records::current::kSize == kCurrentEntrySize);
    static_assert(kCurrentEntrySize == logger_current::kEntrySize);
    return logger_current::ReadCurrentRecords(*this, static_cast<uint8_t*>(out), mask, channels,
                                              type1records::current::kUnit);
}

int32_t Type1Device::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    return logger_passwords::GetKeptPassword<Type1DeviceState>(*this, text, level, capacity, flags);
}

int32_t Type1Device::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t) {
    Type1DeviceState* state = LoggerState();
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
    // Option bit 0 puts the password in the configuration's password item, bit 1 in item 15.
    return logger_passwords::WriteKeptPassword(*this, *state, text, size, which,
                                               {kType1PasswordItem68, kType1PasswordItem15, kType1PasswordPending});
}

} // namespace kx
