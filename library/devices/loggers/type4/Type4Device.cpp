#include "devices/loggers/type4/Type4Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerFrameBytes.h"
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

// Device flag bit 0: progress code 5 announces the steps of an operation before it runs.
constexpr uint32_t kDeviceAnnouncesSteps = 0x0001;
constexpr uint32_t kProgressStepsToCome = 5;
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
    constexpr uint32_t kEntry = type4records::current::kSize;
    static_assert(kEntry == kCurrentEntrySize);
    auto* items = static_cast<uint8_t*>(out);
    uint8_t entries[kCurrentSlots * kEntry] = {};
    // The records are packed, the caller's and the decode's alike: the n-th channel asked takes the n-th
    // record, and what comes back is packed by the channels that answered.
    const uint32_t asked = *mask & ((1u << count) - 1u);
    uint32_t taken = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if ((asked & (1u << i)) == 0) {
            continue;
        }
        uint8_t* entry = entries + taken * kEntry;
        platform::StoreLE32(entry, kEntry);
        if (items != nullptr) {
            std::memcpy(entry + type4records::current::kUnit, items + taken * kEntry + type4records::current::kUnit, 2);
        }
        ++taken;
    }
    InformationRequest request;
    request.probe = entries;
    request.channelCount = count;
    request.channelMask = asked;
    const uint64_t serial = serial_;
    if (GetInfo(&request, 0) == 0 || !IsLive(this, serial)) {
        return 0;
    }
    *mask = request.channelMask & asked;
    uint32_t rank = 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if ((asked & (1u << i)) == 0) {
            continue;
        }
        if ((*mask & (1u << i)) != 0) {
            if (items != nullptr) {
                std::memcpy(items + written * kEntry, entries + rank * kEntry, kEntry);
            }
            ++written;
        }
        ++rank;
    }
    return 1;
}

int32_t Type4Device::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    if (text == nullptr || capacity == 0) {
        return Fail(kErrorBadArgument);
    }
    text[0] = '\0';
    InformationRequest request;
    const uint64_t serial = serial_;
    if (GetInfo(&request, flags) == 0 || !IsLive(this, serial)) {
        return 0;
    }
    // One password: the model names it entry 0.
    uint16_t entry = level;
    if (!model_ || !model_->QueryCapability(30, &entry) || entry != 0) {
        return Fail(kErrorBadArgument);
    }
    const Type4DeviceState* state = LoggerState();
    if (state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    const size_t length =
        std::min<size_t>(strnlen(state->Password(), Type4DeviceState::kPasswordCapacity - 1), capacity - 1);
    std::memcpy(text, state->Password(), length);
    text[length] = '\0';
    return 1;
}

int32_t Type4Device::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t) {
    Type4DeviceState* state = LoggerState();
    if (state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    // The length as given (0xFFFF or any negative: to the terminator), looked at no further than one
    // character past what the logger keeps.
    size_t size = 0;
    if (text != nullptr) {
        size = length < 0 || length == 0xFFFF ? strnlen(text, kPasswordDigits + 1) : static_cast<size_t>(length);
    }
    bool digits = size <= kPasswordDigits;
    for (size_t i = 0; digits && i < size; ++i) {
        digits = text[i] >= '0' && text[i] <= '9';
    }
    if (!digits) {
        ReportError(connection_, kErrorInvalidItem, 0, "the logger's password is 0 to 4 decimal digits");
        return 0;
    }
    // What the state held before, put back when the write fails: a password that never reached the logger
    // must not be reported as its password, nor written by a later, unrelated write.
    const std::string previous = state->Password();
    const uint32_t previousBits = state->StatusBits();
    if (!state->SetPassword(size == 0 ? "" : text, static_cast<int32_t>(size))) {
        return Fail(kErrorInvalidItem);
    }
    uint32_t bits = state->StatusBits() & ~(kType4PasswordItem15 | kType4PasswordItem32);
    if ((which & 1u) != 0) {
        bits |= kType4PasswordItem32;
    }
    if ((which & 2u) != 0) {
        bits |= kType4PasswordItem15;
    }
    state->SetStatusBits(bits | kType4PasswordPending);
    InformationRequest request;
    const uint64_t serial = serial_;
    // The configuration goes over the line: a password only counted as written would be lost.
    const int32_t written = SetInfo(&request, 1);
    if (written == 0 && IsLive(this, serial)) {
        if (Type4DeviceState* kept = LoggerState()) {
            kept->SetPassword(previous.c_str(), -1);
            kept->SetStatusBits(previousBits);
        }
    }
    return written;
}

} // namespace kx
