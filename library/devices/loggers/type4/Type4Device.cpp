#include "devices/loggers/type4/Type4Device.h"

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
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type4/Type4Records.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace kx {

namespace {

using logger_frames::kMinuteCountLimit;
using logger_frames::PutMinuteCount;
using logger_frames::ReverseBits;
using logger_frames::ReverseFrom;

// The item that marks the identity block (the configured-version word), read by the operation of its number.
constexpr uint32_t kItemIdentity = 41;
// Replies are summed in one byte.
constexpr uint16_t kChecksumType = Type4Model::kChecksumType;
static_assert(Type4Device::kBlockReversed == Type4Model::kBlockReversed);
// The bytes of the start command that the set-clock command's bytes replace when it refreshes it.
constexpr uint32_t kRefreshFirst = 1;
constexpr uint32_t kRefreshCount = 8;
// The password the logger keeps: at most four decimal digits.
constexpr size_t kPasswordDigits = 4;
// The records GetCurrentReadings works with: one per channel, at most two.
constexpr uint32_t kCurrentSlots = 2;

bool IsReversed(const ByteBuffer& block) {
    return (block.flags & Type4Device::kBlockReversed) != 0;
}

// The option byte of the start command from the option word w: bits 0 to 7 are w's bits 8, 9, 3, 11, 10, 4,
// 6 and 1.
uint8_t StartOptionByte(uint16_t options) {
    const auto bit = [options](unsigned n) { return (options >> n) & 1u; };
    const unsigned byte =
        bit(8) | bit(9) << 1 | bit(3) << 2 | bit(11) << 3 | bit(10) << 4 | bit(4) << 5 | bit(6) << 6 | bit(1) << 7;
    return static_cast<uint8_t>(byte);
}

} // namespace

Type4Device::Type4Device(ConnectionRecord* connection)
    : DeviceBase(connection, 3u | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes) {
    InstallState(std::make_unique<Type4DeviceState>(connection));
}

Type4Device::~Type4Device() {
    state_.reset();
}

Type4Model* Type4Device::LoggerModel() const {
    return dynamic_cast<Type4Model*>(model_.get());
}

Type4DeviceState* Type4Device::LoggerState() const {
    return dynamic_cast<Type4DeviceState*>(state_.get());
}

int32_t Type4Device::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, kDeviceType);
    return frameFormat_ ? 1 : 0;
}

int32_t Type4Device::CreateModel() {
    const int32_t made = DeviceBase::CreateModel();
    if (auto* model = dynamic_cast<Type4Model*>(model_.get())) {
        model->AttachReadSide(&readSide_);
    }
    return made;
}

uint16_t Type4Device::GetChecksumType() {
    return kChecksumType;
}

// ---- Framing ----

int32_t Type4Device::AppendChecksum(ByteBuffer& buffer) {
    return AppendChecksumIf(buffer, 1);
}

int32_t Type4Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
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

int32_t Type4Device::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (IsReversed(buffer)) {
        ReverseFrom(buffer, frameFormat_->GetReplyHeaderLength());
    }
    return DeviceBase::TrimReplyIf(buffer, flag);
}

int32_t Type4Device::VerifyChecksum(ByteBuffer& reply) {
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

void Type4Device::AfterReplyTrimmed(ByteBuffer& reply) {
    // The lead byte, never reversed, is off: everything left travelled reversed.
    if (IsReversed(reply)) {
        ReverseFrom(reply, 0);
    }
}

// ---- Start command and its refresh ----

int32_t Type4Device::QueueStartCommand(const void* settings) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (settings == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const auto& start = *static_cast<const Type4StartRecord*>(settings);
    uint8_t bytes[Type4Model::kStartLength] = {};
    bytes[0] = Type4Model::kCommandIdentity;
    bytes[1] = static_cast<uint8_t>(start.start.second & 0xFFu);
    const int64_t startMinutes = start.start.MinutesSince(start.baseYear);
    const int64_t stopMinutes = start.stop.MinutesSince(start.baseYear);
    if (!PutMinuteCount(bytes + 2, startMinutes) || !PutMinuteCount(bytes + 5, stopMinutes)) {
        // A 24-bit count from the base year runs out after 31.9 years: the logger would start decades off.
        const bool startOff = startMinutes >= kMinuteCountLimit || startMinutes < -kMinuteCountLimit;
        char context[96];
        std::snprintf(context, sizeof context, "minute count %lld from %u does not fit 24 bits",
                      static_cast<long long>(startOff ? startMinutes : stopMinutes),
                      static_cast<unsigned>(start.baseYear));
        ReportError(connection_, kErrorInvalidItem, 0, context);
        return 0;
    }
    const uint8_t option = StartOptionByte(start.options);
    bytes[8] = option;
    bytes[9] = static_cast<uint8_t>((model_->VersionMajor() & 0x0Fu) << 4 | (model_->VersionMinor() & 0x0Fu));
    const uint16_t options = start.options;
    bytes[10] = static_cast<uint8_t>((model_->GetModelId() & 0x0Fu) << 4 | (options & 0x0001u) << 1 |
                                     ((options >> 5) & 0x0001u));
    // Bytes 11 and 12 stay 0.

    ByteBuffer block;
    block.areaKind = kAreaKeyed;
    block.address = Type4Model::kCommandIdentity;
    // Timed by the comm profile of model 4, one wait of the identification item; a command the logger acts on.
    block.exchangeSelector = Type4Model::kExchangeSelector;
    block.replyChecksumType = kChecksumType;
    block.AddItem(Type4Model::kWaitIdentity, 1);
    block.flags |= Type4Model::kBlockCommand;
    if (!block.Reserve(Type4Model::kStartLength) || !block.Append(bytes, sizeof bytes)) {
        return Fail(kErrorOutOfMemory, Type4Model::kStartLength);
    }
    block.regionLength = block.Length();
    if (Type4Model* model = LoggerModel()) {
        model->SetOptionByte(option);
    }
    return AddBlockToBuffers(block, 1) != 0 ? 1 : 0;
}

int32_t Type4Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    const int32_t added = DeviceBase::AddBlockToBuffers(block, readSideToo);
    if (block.areaKind != kAreaKeyed || block.Data() == nullptr || block.Length() < kRefreshFirst + kRefreshCount ||
        block.Data()[0] != Type4Model::kCommandClock) {
        return added;
    }
    // A set-clock command moves the clock and the start the entry held under 0xA0 (the start command, or the
    // identification reply) carries with it.
    ByteBuffer held;
    held.areaKind = kAreaKeyed;
    held.address = Type4Model::kCommandIdentity;
    if (!held.Reserve(Type4Model::kStartLength) || !held.PutByte(Type4Model::kCommandIdentity)) {
        return Fail(kErrorOutOfMemory, Type4Model::kStartLength);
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

int32_t Type4Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return RunModelOperation(reply, Type4Model::kOperationIdentity, arg);
}

int32_t Type4Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    bool found = false;
    if (ReadTransferItem(*model_, kItemIdentity, kItemIdentity, out, arg, found) == 0) {
        return 0;
    }
    if (!found) {
        // The configuration region came without the configured-version word: no identity to complete.
        return Fail(kErrorObjectMissing);
    }
    return 1;
}

// ---- Current readings and password ----

int32_t Type4Device::GetCurrentReadings(void* out, uint32_t* mask) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    if (mask == nullptr) {
        return Fail(kErrorBadArgument);
    }
    uint16_t count = 0;
    if (!model_->QueryCapability(38, &count) || count == 0 || count > kCurrentSlots) {
        // No channel has nothing to give; more than two lie outside the records this works with.
        return Fail(kErrorSensors, count);
    }
    static_assert(type4records::current::kSize == kCurrentEntrySize);
    static_assert(kCurrentEntrySize == logger_current::kEntrySize);
    return logger_current::ReadCurrentRecords(*this, static_cast<uint8_t*>(out), mask, count,
                                              type4records::current::kUnit);
}

int32_t Type4Device::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    return logger_passwords::GetKeptPassword<Type4DeviceState>(*this, text, level, capacity, flags);
}

int32_t Type4Device::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t) {
    Type4DeviceState* state = LoggerState();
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
                                               {kType4PasswordItem32, kType4PasswordItem15, kType4PasswordPending});
}

} // namespace kx
