#include "devices/loggers/type13/Type13Device.h"

#include "core/base/BlockList.h"
#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerPasswords.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace kx {

namespace {

// Device flag bit 0: progress code 5 announces the steps of an operation before it runs; bit 1 progress as
// blocks complete. On a serial line every answer comes from the line (the logger keeps logging), and the
// model takes the exchange times as UTC: it measures the logger's clock against the time of the clock read.
constexpr uint32_t kType13DeviceFlags = 0x0003 | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes;
// The item that holds the layout version, read by the model's operation 37.
constexpr uint32_t kItemLayoutVersion = 37;
// The variant (item 11) and the configuration block that holds it.
constexpr uint32_t kItemVariant = 11;
constexpr uint32_t kVariantBlock = 16;
constexpr uint16_t kChecksumType = Type13Model::kChecksumType;
// The one checksum byte of a read reply.
constexpr uint32_t kSumBytes = 1;
// A read reply's header byte: bit 7 (data follow), bits 6 and 5 clear, bits 0-4 0x10 + length + 3.
constexpr uint8_t kHeaderLengthBits = 0x1F;
constexpr uint8_t kHeaderTopBits = 0xE0;

uint8_t Sum(const uint8_t* bytes, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += bytes[i];
    }
    return static_cast<uint8_t>(sum);
}

// The header byte of a read reply of `length` bytes (1 to 8).
uint8_t ReadHeader(uint32_t length) {
    return static_cast<uint8_t>(Type13Model::kReplyHeaderBase | (Type13Model::kReplyLengthBias + length));
}

// Whether the low five bits of a header byte name a read of 1 to 8 bytes.
bool NamesARead(uint8_t header) {
    const uint32_t bits = header & kHeaderLengthBits;
    return bits > Type13Model::kReplyLengthBias && bits <= Type13Model::kReplyLengthBias + Type13Model::kLargestBlock;
}

bool IsRead(const ByteBuffer* request) {
    return request != nullptr && request->Length() != 0 && request->Data()[0] == Type13Model::kCommandRead;
}

} // namespace

Type13Device::Type13Device(ConnectionRecord* connection, uint32_t deviceType)
    : DeviceBase(connection, kType13DeviceFlags), deviceType_(static_cast<uint16_t>(deviceType)) {
    InstallState(std::make_unique<Type13State>(connection));
}

Type13Device::~Type13Device() = default;

Type13Model* Type13Device::LoggerModel() const {
    return dynamic_cast<Type13Model*>(model_.get());
}

Type13State* Type13Device::LoggerState() const {
    return dynamic_cast<Type13State*>(state_.get());
}

int32_t Type13Device::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, deviceType_);
    return frameFormat_ ? 1 : 0;
}

int32_t Type13Device::CreateModel() {
    const int32_t made = DeviceBase::CreateModel();
    if (Type13Model* model = LoggerModel()) {
        // The encoder compares what it writes with what the logger holds: the read side.
        model->AttachReadSide(&readSide_);
    }
    return made;
}

uint16_t Type13Device::GetChecksumType() {
    return kChecksumType;
}

uint32_t Type13Device::GetStateFlags() {
    const Type13State* state = LoggerState();
    return state != nullptr ? (state->flagWord & kType13StateFlag) >> 1 : 0;
}

// ---- Framing ----

template <class Run> int32_t Type13Device::WithAcknowledgement(ByteBuffer* acknowledgement, Run run) {
    const uint64_t serial = Serial();
    ByteBuffer* const outer = acknowledgement_;
    acknowledgement_ = acknowledgement;
    const int32_t result = run();
    // A progress callback may have deleted the device meanwhile: then nothing of it is touched.
    if (IsLive(this, serial)) {
        acknowledgement_ = outer;
    }
    return result;
}

int32_t Type13Device::ReadBlock(DeviceRequest& exchange, uint32_t force) {
    ByteBuffer* reply = exchange.buffers[0];
    ByteBuffer* request = exchange.buffers[1];
    const bool write = request != nullptr && request->Length() != 0 && !IsRead(request);
    return WithAcknowledgement(write ? reply : nullptr, [&] { return DeviceBase::ReadBlock(exchange, force); });
}

int32_t Type13Device::WriteBlock(DeviceRequest& exchange, uint32_t flag) {
    return WithAcknowledgement(exchange.buffers[0], [&] { return DeviceBase::WriteBlock(exchange, flag); });
}

int32_t Type13Device::AppendChecksum(ByteBuffer& buffer) {
    return AppendChecksumIf(buffer, 1);
}

int32_t Type13Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (&buffer == acknowledgement_) {
        // The acknowledgement is one byte on its own.
        return buffer.SetLength(1) ? 1 : Fail(kErrorOutOfMemory, 1);
    }
    if (flag == 0) {
        // An expected reply: the logger's replies carry no lead byte. A read's header byte is compared whole, so
        // its top three bits are the ones a sound reply has.
        if (buffer.Length() != 0 && NamesARead(buffer.Data()[0])) {
            buffer.Data()[0] =
                static_cast<uint8_t>(Type13Model::kReplyHeaderBase | (buffer.Data()[0] & kHeaderLengthBits));
        }
        return 1;
    }
    if (ReserveFrame(buffer, kFrameBytes) == 0) {
        return 0;
    }
    const uint8_t lead = frameFormat_->GetLeadByte();
    if (!buffer.Append(&lead, 1)) {
        return Fail(kErrorOutOfMemory, buffer.Length() + 1);
    }
    return AppendSum(buffer);
}

int32_t Type13Device::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (flag == 0 || &buffer == acknowledgement_) {
        return 1;
    }
    // A request's lead byte and sum, when framing put them there.
    const uint32_t length = buffer.Length();
    const uint8_t* data = buffer.Data();
    if (length >= kFrameBytes && data[length - 2] == frameFormat_->GetLeadByte() &&
        data[length - 1] == Sum(data, length - 1)) {
        buffer.SetLength(length - kFrameBytes);
    }
    return 1;
}

int32_t Type13Device::TrimReplyIfCapable(ByteBuffer& buffer) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (&buffer == acknowledgement_) {
        buffer.flags |= kBlockNotInImage;
        return 1;
    }
    if (buffer.Length() > kSumBytes) {
        buffer.SetLength(buffer.Length() - kSumBytes);
    }
    buffer.prefixLengths = 1;
    return 1;
}

int32_t Type13Device::PrepareReply(ByteBuffer& reply) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (&reply == acknowledgement_) {
        reply.prefixLengths = 0;
        return reply.SetLength(1) ? 1 : Fail(kErrorOutOfMemory, 1);
    }
    const uint64_t wanted = uint64_t{reply.regionLength} + 1 + kSumBytes;
    if (wanted > UINT32_MAX || !reply.SetLength(static_cast<uint32_t>(wanted))) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX)));
    }
    reply.prefixLengths = 1;
    return 1;
}

int32_t Type13Device::VerifyChecksum(ByteBuffer& reply) {
    if (&reply == acknowledgement_) {
        return 1;
    }
    const uint32_t length = reply.Length();
    const uint8_t* data = reply.Data();
    // The header byte of a sound reply has its top three bits 100; any other is as garbled as a bad sum.
    if (length <= kSumBytes || (data[0] & kHeaderTopBits) != Type13Model::kReplyHeaderBase ||
        data[length - 1] != Sum(data, length - 1)) {
        return Fail(kErrorChecksum);
    }
    return 1;
}

int32_t Type13Device::FindCachedReply(DeviceRequest& exchange) {
    ByteBuffer* reply = exchange.buffers[0];
    const ByteBuffer* request = exchange.buffers[1];
    if (DeviceBase::FindCachedReply(exchange) == 0) {
        return 0;
    }
    const uint32_t length = reply->regionLength;
    if (IsRead(request) && length >= 1 && length <= Type13Model::kLargestBlock && reply->Length() == length) {
        if (!reply->InsertByte(ReadHeader(length), 0)) {
            return Fail(kErrorOutOfMemory, length + 1);
        }
        reply->prefixLengths = 1;
    }
    return 1;
}

// ---- Operations ----

int32_t Type13Device::GetCurrentReadings(void*, uint32_t*) {
    // The logger gives no current value over the line.
    return NotSupported();
}

int32_t Type13Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return RunModelOperation(reply, Type13Model::kOperationIdentity, arg);
}

int32_t Type13Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    if (ReadIdentityItem(Type13Model::kOperationLayout, kItemLayoutVersion, out, arg) == 0) {
        return 0;
    }
    return ReadVariant(arg);
}

// The identity reads say nothing of the variant, which makes a logger type 13 or type 14: without it a type-14
// logger's version record would name family 13 until an information read. So the version read also takes the
// configuration bytes that hold it (16-23, item 11).
int32_t Type13Device::ReadVariant(uint32_t arg) {
    Type13Model* model = LoggerModel();
    if (model == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    const uint64_t serial = Serial();
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    BlockListSet lists;
    if (model->AddReadRequest(lists, Type13Model::kRegionConfig, kVariantBlock, Type13Model::kReadPage) == 0) {
        return 0;
    }
    const int32_t read = ReadBlocks(lists, arg);
    if (!IsLive(this, serial)) {
        return Abandoned(connection, connectionSerial);
    }
    if (read == 0) {
        return 0;
    }
    for (ByteBuffer& block : lists.Replies()) {
        if (const std::optional<uint16_t> variant = model->Item<uint16_t>(block, kItemVariant)) {
            model->SetVariant(static_cast<uint8_t>(*variant & 0x0F));
            return 1;
        }
    }
    return Fail(kErrorObjectMissing);
}

// ---- Passwords ----

int32_t Type13Device::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    const auto password = [](const DeviceBase& owner) -> const char* {
        const auto* state = dynamic_cast<const Type13State*>(owner.State());
        return state != nullptr ? state->passwordText : nullptr;
    };
    return logger_passwords::GetKeptPassword(*this, text, level, capacity, flags, password,
                                             Type13State::kPasswordCapacity);
}

uint32_t Type13Device::HasPassword() {
    char text[Type13State::kPasswordCapacity] = {};
    const uint64_t serial = Serial();
    if (GetPassword(text, 0xFFFF, sizeof text, 0) == 0 || !IsLive(this, serial)) {
        return 0;
    }
    const Type13State* state = LoggerState();
    if (state == nullptr) {
        return 0xFFFF;
    }
    const uint32_t bits = state->flagWord;
    return ((bits >> 16) & 1u) << 1 | ((bits >> 17) & 1u);
}

int32_t Type13Device::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t) {
    Type13State* state = LoggerState();
    if (state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    // The length as given (0xFFFF or any negative: to the terminator), looked at no further than one character
    // past what the logger keeps; no text is the empty password.
    const size_t size = logger_passwords::GivenLength(text, length, kPasswordMaximum);
    if (!logger_passwords::IsDigitPassword(text, size, kPasswordMaximum)) {
        ReportError(connection_, kErrorInvalidItem, 0, "the logger's password is at most 4 decimal digits");
        return 0;
    }
    char previous[Type13State::kPasswordCapacity];
    std::memcpy(previous, state->passwordText, sizeof previous);
    const uint32_t previousFlags = state->flagWord;

    if (size != 0) {
        std::memcpy(state->passwordText, text, size);
    }
    state->passwordText[size] = '\0';
    // Switch bit 0 puts the password in force through item 37 bit 5 (flagWord bit 17), bit 1 through bit 6
    // (flagWord bit 16); the pending mark keeps the next decode from taking them back before the write.
    uint32_t flagWord = state->flagWord & ~(kType13PasswordItem5 | kType13PasswordItem6);
    if ((which & 1u) != 0) {
        flagWord |= kType13PasswordItem5;
    }
    if ((which & 2u) != 0) {
        flagWord |= kType13PasswordItem6;
    }
    state->flagWord = flagWord | kType13PasswordPending;

    const uint64_t serial = Serial();
    InformationRequest request;
    const int32_t written = SetInfo(&request, 1);
    if (written == 0 && IsLive(this, serial)) {
        // A password that never reached the logger is neither reported as its password nor written by a later,
        // unrelated write.
        if (Type13State* kept = LoggerState()) {
            std::memcpy(kept->passwordText, previous, sizeof previous);
            kept->flagWord = previousFlags;
        }
    }
    return written;
}

} // namespace kx
