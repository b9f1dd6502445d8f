#include "link/DeviceBase.h"

#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorReport.h"

#include <algorithm>
#include <cstring>

namespace kx {

// ---- DeviceState ----

uint32_t DeviceState::Reset() {
    Clear();
    ClearFlags();
    std::fill(std::begin(blockWords_), std::end(blockWords_), 0u);
    blockHalf_ = 0;
    statusBits_ = 0;
    flags_ = 0;
    return 0;
}

void DeviceState::Clear() {}

void DeviceState::ClearFlags() {
    flags_ = 0;
}

void* DeviceState::GetOwned(uint32_t) {
    return nullptr;
}

void DeviceState::SetOwned(uint32_t, void*) {}

// ---- TransferBuffer ----

bool TransferBuffer::StoreBlock(const ByteBuffer& block) {
    if (!image_.StoreBlock(block)) {
        return false;
    }
    ++storedCount_;
    return true;
}

bool TransferBuffer::ReadBlock(ByteBuffer& block) {
    if (!image_.ReadBlock(block)) {
        return false;
    }
    ++foundCount_;
    return true;
}

bool TransferBuffer::Discard(const ByteBuffer& block) {
    return image_.Discard(block);
}

// ---- DeviceBase ----

namespace {

// The text of an about record ends at its terminator or at the record's end.
constexpr uint32_t kAboutTextCapacity = kAboutRecordSize - kAboutTextOffset;

// The password text HasPassword asks GetPassword for, and the level that asks for any password.
constexpr uint32_t kPasswordTextSize = 32;
constexpr uint16_t kAnyPasswordLevel = 0xFFFF;

// Model capabilities the base reads.
constexpr uint32_t kCapabilityPasswordCount = 33;
constexpr uint32_t kCapabilityRepliesCarryChecksum = 40;

} // namespace

DeviceBase::DeviceBase(ConnectionRecord* connection, uint32_t deviceFlags)
    : connection_(connection), deviceFlags_(deviceFlags) {}

DeviceBase::~DeviceBase() {
    customData_.reset();
    customLength_ = 0;
    // The subclass's state goes before the base's members, as each family's destructor would delete it.
    state_.reset();
    holder_.reset();
    model_.reset();
    frameFormat_.reset();
    writeSide_.Clear();
    readSide_.Clear();
}

void DeviceBase::InstallState(std::unique_ptr<DeviceState> state) {
    state_ = std::move(state);
    if (state_) {
        state_->Reset();
    }
}

int32_t DeviceBase::Fail(uint32_t code, uint32_t extended) const {
    ReportError(connection_, code, extended);
    return 0;
}

int32_t DeviceBase::CheckReady() {
    return 1;
}

int32_t DeviceBase::ConfirmPassword(const char*, int32_t, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::CreateModel() {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    model_.reset();
    if (modelFactory_ == nullptr) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    model_ = modelFactory_(connection_, frameFormat_->DeviceType());
    return model_ ? 1 : 0;
}

int32_t DeviceBase::QueueStartCommand(const void*) {
    return 0;
}

int32_t DeviceBase::GetAboutInfo(void* record, uint32_t flags) {
    InformationRequest request;
    request.about = record;
    return GetInfo(&request, flags);
}

int32_t DeviceBase::GetStatusWord(uint32_t* out) {
    if (out != nullptr) {
        *out = statusWord_;
    }
    return 1;
}

std::unique_ptr<DeviceBase> DeviceBase::GetDataGroup(ConnectionRecord*, uint32_t, uint32_t, uint32_t) {
    NotSupported();
    return nullptr;
}

int32_t DeviceBase::GetExtendedInfo(void*, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::GetInfo(InformationRequest*, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::GetPassword(char* text, uint16_t, uint32_t capacity, uint32_t) {
    // A text without room is left alone: even its terminator would be written past it.
    if (text != nullptr && capacity > 0) {
        text[0] = '\0';
    }
    return NotSupported();
}

int32_t DeviceBase::GetReadings(uint32_t, void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::GetVersionInfo(void*, uint32_t) {
    return NotSupported();
}

uint32_t DeviceBase::HasPassword() {
    char text[kPasswordTextSize] = {};
    if (GetPassword(text, kAnyPasswordLevel, sizeof text, 0) == 0) {
        return 0;
    }
    if (!state_) {
        return 0xFFFF;
    }
    const uint32_t bits = state_->StatusBits();
    return ((bits >> 16) & 1u) << 1 | ((bits >> 17) & 1u);
}

int32_t DeviceBase::GetFirmwareText(char* buffer, uint32_t capacity) {
    if (!model_) {
        return 0;
    }
    return model_->GetVersionText(buffer, capacity) ? 1 : 0;
}

uint32_t DeviceBase::LogOn(const char*, const char*) {
    return static_cast<uint32_t>(NotSupported());
}

uint32_t DeviceBase::PasswordCount() {
    if (!model_) {
        return 0xFFFF;
    }
    uint16_t count = 0;
    return model_->QueryCapability(kCapabilityPasswordCount, &count) ? count : 0xFFFFu;
}

int32_t DeviceBase::PasswordProtection(void*, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::RefreshInfo() {
    return NotSupported();
}

int32_t DeviceBase::ReadBlocks(BlockListSet&, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::ReadBlock(DeviceRequest&, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::LoadFromStream(FileStream&) {
    return NotSupported();
}

int32_t DeviceBase::GetLastReadings(uint32_t, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::ClearStatusWord(uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::SetExtendedInfo(void*, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::SetInfo(InformationRequest*, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::SetPassword(const char*, int32_t, uint32_t, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::CachePasswordEntry(uint32_t, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::AddBlockToBuffers(ByteBuffer&, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::WriteBlocks(BlockListSet&, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::WriteBlock(DeviceRequest&, uint32_t) {
    return NotSupported();
}

int32_t DeviceBase::SaveToStream(FileStream&) {
    return NotSupported();
}

namespace {

// Takes up to n bytes off the front of the buffer.
void DropFront(ByteBuffer& buffer, uint32_t n) {
    buffer.Remove(0, std::min(n, buffer.Length()));
}

// Takes up to n bytes off the end of the buffer.
void DropBack(ByteBuffer& buffer, uint32_t n) {
    buffer.SetLength(buffer.Length() - std::min(n, buffer.Length()));
}

} // namespace

int32_t DeviceBase::TrimReplyIfCapable(ByteBuffer& buffer) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    DropFront(buffer, frameFormat_->GetReplyHeaderLength());
    if (model_ && model_->QueryCapability(kCapabilityRepliesCarryChecksum, nullptr)) {
        DropBack(buffer, ChecksumWidth(GetChecksumType()));
    }
    return 1;
}

int32_t DeviceBase::TrimReply(ByteBuffer& buffer) {
    return TrimReplyIf(buffer, 1);
}

int32_t DeviceBase::TrimReplyIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    DropFront(buffer, frameFormat_->GetReplyHeaderLength());
    if (flag != 0) {
        DropBack(buffer, ChecksumWidth(GetChecksumType()));
    }
    return 1;
}

int32_t DeviceBase::VerifyChecksum(ByteBuffer&) {
    return NotSupported();
}

int32_t DeviceBase::GetSerialText(char* buffer, uint32_t capacity, uint32_t flags) {
    if (buffer != nullptr && capacity > 0) {
        buffer[0] = '\0';
    }
    uint8_t record[kAboutRecordSize] = {};
    std::memcpy(record, &kAboutRecordSize, sizeof kAboutRecordSize);
    if (GetAboutInfo(record, flags) == 0) {
        return 0;
    }
    // Only locals from here on: the query may have run the progress callback.
    if (buffer != nullptr && capacity > 0) {
        const char* text = reinterpret_cast<const char*>(record + kAboutTextOffset);
        const size_t length = std::min<size_t>(strnlen(text, kAboutTextCapacity), capacity - 1);
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
    }
    return 1;
}

uint32_t DeviceBase::GetStateFlags() {
    return 0;
}

int32_t DeviceBase::OnReply(ByteBuffer& block, const SystemTime* time) {
    if (!model_) {
        return 0;
    }
    return model_->OnReply(block, time) ? 1 : 0;
}

int32_t DeviceBase::PrepareReply(ByteBuffer& reply) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    const uint64_t wanted =
        uint64_t{reply.Length()} + frameFormat_->GetReplyHeaderLength() + ChecksumWidth(GetChecksumType());
    if (wanted > UINT32_MAX || !reply.SetLength(static_cast<uint32_t>(wanted))) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(std::min<uint64_t>(wanted, UINT32_MAX)));
    }
    return 1;
}

int32_t DeviceBase::AppendChecksum(ByteBuffer& buffer) {
    return AppendChecksumIf(buffer, 1);
}

int32_t DeviceBase::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    if (!buffer.InsertByte(frameFormat_->GetLeadByte(), 0)) {
        return Fail(kErrorOutOfMemory, buffer.Length() + 1);
    }
    if (flag == 0) {
        return 1;
    }
    Checksum checksum(GetChecksumType());
    if (!checksum.Compute(buffer.Data(), buffer.Length())) {
        return NotSupported();
    }
    if (!buffer.Append(checksum.ValueBytes(), checksum.Width())) {
        return Fail(kErrorOutOfMemory, buffer.Length() + checksum.Width());
    }
    return 1;
}

int32_t DeviceBase::ModelPrepareReply(ByteBuffer& block) {
    return model_ && model_->PrepareReply(block) ? 1 : 0;
}

int32_t DeviceBase::ModelPrepareRequest(ByteBuffer& block) {
    return model_ && model_->PrepareRequest(block) ? 1 : 0;
}

int32_t DeviceBase::ModelPrepareExpected(ByteBuffer& block) {
    return model_ && model_->PrepareExpected(block) ? 1 : 0;
}

int32_t DeviceBase::AddToReadBuffer(ByteBuffer& block) {
    return readSide_.StoreBlock(block) ? 1 : 0;
}

void DeviceBase::AfterReplyTrimmed(ByteBuffer&) {}

int32_t DeviceBase::FindCachedReply(DeviceRequest& exchange) {
    ByteBuffer* reply = exchange.buffers[0];
    const ByteBuffer* request = exchange.buffers[1];
    if (reply == nullptr || request == nullptr) {
        return 0;
    }
    const BlockHeader before = *reply;
    reply->areaKind = request->areaKind;
    reply->address = request->address;
    reply->regionLength = request->regionLength;
    if (readSide_.ReadBlock(*reply)) {
        return 1;
    }
    static_cast<BlockHeader&>(*reply) = before;
    return 0;
}

bool DeviceBase::AttachConnection(uint32_t type, const char* portName) {
    holder_.reset();
    holder_ = Connection::Create(connection_, type, portName);
    return holder_ != nullptr;
}

namespace {

bool IsSerialConnection(const ConnectionRecord* connection) {
    return !IsInvalidContext(connection) && (connection->parameters.kind & kConnectionClassSerial) != 0;
}

} // namespace

void DeviceBase::ReleaseConnection() {
    if (holder_ && IsSerialConnection(connection_)) {
        holder_->Release();
    }
}

bool DeviceBase::IsLinkReady() {
    if (IsSerialConnection(connection_) && (!holder_ || holder_->Link() == nullptr)) {
        Fail(kErrorObjectMissing);
        return false;
    }
    return true;
}

} // namespace kx
