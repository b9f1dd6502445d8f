#include "devices/loggers/type10/Type10Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerCurrentReadings.h"
#include "devices/loggers/LoggerPasswords.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type10/Type10Records.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kx {

namespace {

// Device flag bit 0: progress code 5 announces the steps of an operation before it runs; bit 1 progress
// as blocks complete. On a serial line every answer comes from the line, and the model takes the exchange
// times as UTC: it measures the logger's clock against the time of the tag read.
constexpr uint32_t kType10DeviceFlags = 0x0003 | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes;
// The operation whose block holds the initialised-version number (item 53): the first 256 bytes of the
// configuration memory.
constexpr uint32_t kOperationVersionBlock = 5;
constexpr uint32_t kItemInitialisedVersion = 53;
// The wait item of an answer made from the image (it never waits).
constexpr int16_t kCachedWaitItem = 2;
constexpr uint16_t kChecksumType = Type10Model::kChecksumType;
// A tag reply: command byte, 16-bit total, then the records.
constexpr uint32_t kTagReplyHead = 3;
// The records GetCurrentReadings works with: one per channel.
constexpr uint32_t kCurrentSlots = Type10DeviceState::kOwnedSlots;

bool IsKeyed(const ByteBuffer& block) {
    return block.areaKind == Type10Model::kAreaKeyed;
}

// The keys the replies of the keyed exchanges are kept under. A tag record is kept under its tag in the same
// table, so a record tagged with one of them, which no tag read asks for, would take the place of that reply
// (a stray 0xA1 record would be taken for the identification): such a record is not kept.
bool IsReplyKey(uint8_t tag) {
    return tag == Type10Model::kReplyIdentity || tag == Type10Model::kReplyTagRead ||
           tag == Type10Model::kReplyTagWrite || tag == Type10Model::kReplyRestart;
}

// A tag list: a tag read's reply, or a tag write (its request, which a write leaves in the images, or a reply
// that holds records). Each of its records is kept under its own tag, so that what was written is what a later
// tag read of the image finds.
bool IsTagReply(const ByteBuffer& block) {
    return IsKeyed(block) &&
           (block.address == Type10Model::kReplyTagRead || block.address == Type10Model::kReplyTagWrite ||
            block.address == Type10Model::kCommandTagWrite) &&
           block.Data() != nullptr && block.Length() >= kTagReplyHead;
}

} // namespace

Type10Device::Type10Device(ConnectionRecord* connection) : DeviceBase(connection, kType10DeviceFlags) {
    InstallState(std::make_unique<Type10DeviceState>(connection));
}

Type10Device::~Type10Device() {
    state_.reset();
}

Type10Model* Type10Device::LoggerModel() const {
    return dynamic_cast<Type10Model*>(model_.get());
}

Type10DeviceState* Type10Device::LoggerState() const {
    return dynamic_cast<Type10DeviceState*>(state_.get());
}

int32_t Type10Device::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, kDeviceType);
    return frameFormat_ ? 1 : 0;
}

int32_t Type10Device::CreateModel() {
    const int32_t made = DeviceBase::CreateModel();
    if (Type10Model* model = LoggerModel()) {
        model->AttachReadSide(&readSide_);
    }
    return made;
}

uint16_t Type10Device::GetChecksumType() {
    return kChecksumType;
}

// ---- Framing ----

int32_t Type10Device::AppendChecksum(ByteBuffer& buffer) {
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    return AppendChecksumIf(buffer, 1);
}

int32_t Type10Device::AppendChecksumIf(ByteBuffer& buffer, uint32_t flag) {
    if (!frameFormat_) {
        return Fail(kErrorObjectMissing);
    }
    // Room for the whole frame at once: two bytes in front, the pair behind.
    if (ReserveFrame(buffer, kFrameBytes) == 0) {
        return 0;
    }
    const uint8_t front[2] = {frameFormat_->GetLeadByte(), AddressByte()};
    if (!buffer.InsertBytes(front, sizeof front, 0)) {
        return Fail(kErrorOutOfMemory, buffer.Length() + 2);
    }
    return flag == 0 ? 1 : AppendSum(buffer);
}

// ---- Tag records in the images ----

int32_t Type10Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    if (!IsTagReply(block)) {
        return DeviceBase::AddBlockToBuffers(block, readSideToo);
    }
    const uint8_t* data = block.Data();
    const uint32_t length = block.Length();
    // The records the total counts, and no more than the reply holds whole: a record cut short is no record.
    const uint32_t end = std::min<uint32_t>(length, kTagReplyHead + platform::LoadBE16(data + 1));
    uint32_t at = kTagReplyHead;
    while (end - at >= 2) {
        const uint32_t recordLength = 2u + data[at + 1];
        if (recordLength > end - at) {
            break;
        }
        if (IsReplyKey(data[at])) {
            at += recordLength;
            continue;
        }
        ByteBuffer record;
        static_cast<BlockHeader&>(record) = block;
        record.prefixLengths = 0;
        record.address = data[at];
        record.regionLength = recordLength;
        if (!record.Append(data + at, recordLength)) {
            return Fail(kErrorOutOfMemory, recordLength);
        }
        DeviceBase::AddBlockToBuffers(record, readSideToo);
        at += recordLength;
    }
    return 1;
}

int32_t Type10Device::FindCachedReply(DeviceRequest& exchange) {
    ByteBuffer* reply = exchange.buffers[0];
    ByteBuffer* request = exchange.buffers[1];
    if (reply == nullptr || request == nullptr) {
        return 0;
    }
    request->exchangeSelector = Type10Model::kExchangeSelector;
    request->replyChecksumType = kChecksumType;
    if (!IsKeyed(*request)) {
        return DeviceBase::FindCachedReply(exchange);
    }
    if (request->address != Type10Model::kCommandTagRead) {
        // The reply to command k is kept under k + 1.
        const BlockHeader before = *reply;
        reply->areaKind = request->areaKind;
        reply->address = request->address + 1;
        reply->regionLength = request->regionLength;
        if (readSide_.ReadBlock(*reply)) {
            return 1;
        }
        static_cast<BlockHeader&>(*reply) = before;
        return 0;
    }

    // A tag read: D0, the 16-bit tag count, the tags.
    const uint8_t* asked = request->Data();
    if (asked == nullptr || request->Length() < kTagReplyHead) {
        return 0;
    }
    const uint32_t count = std::min<uint32_t>(platform::LoadBE16(asked + 1), request->Length() - kTagReplyHead);
    ByteBuffer answer;
    answer.areaKind = Type10Model::kAreaKeyed;
    answer.address = Type10Model::kReplyTagRead;
    answer.replyChecksumType = kChecksumType;
    answer.exchangeSelector = Type10Model::kExchangeSelector;
    answer.AddItem(kCachedWaitItem, 1);
    const uint8_t head[kTagReplyHead] = {Type10Model::kReplyTagRead, 0, 0};
    if (!answer.Append(head, sizeof head)) {
        return Fail(kErrorOutOfMemory, kTagReplyHead);
    }
    const bool serial = OnSerialLine();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t tag = asked[kTagReplyHead + i];
        ByteBuffer lookup;
        lookup.areaKind = Type10Model::kAreaKeyed;
        lookup.address = tag;
        if (readSide_.ReadBlock(lookup) && lookup.Length() != 0) {
            if (!answer.Append(lookup.Data(), lookup.Length())) {
                return Fail(kErrorOutOfMemory, answer.Length() + lookup.Length());
            }
            continue;
        }
        // A logger below hardware version 2 is never asked for its battery count: a data file of one holds
        // none. Any other missing tag leaves the answer incomplete.
        if (tag == Type10Model::kTagBattery && !serial) {
            continue;
        }
        return 0;
    }
    const uint32_t total = answer.Length() - kTagReplyHead;
    if (total > 0xFFFFu) {
        return 0;
    }
    platform::StoreBE16(answer.Data() + 1, static_cast<uint16_t>(total));
    answer.regionLength = answer.Length();
    if (!reply->Assign(answer)) {
        return Fail(kErrorOutOfMemory, answer.Length());
    }
    return 1;
}

// ---- Operations ----

int32_t Type10Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return RunModelOperation(reply, Type10Model::kOperationIdentity, arg);
}

int32_t Type10Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    return ReadIdentityItem(kOperationVersionBlock, kItemInitialisedVersion, out, arg);
}

// ---- Current readings and password ----

int32_t Type10Device::GetCurrentReadings(void* out, uint32_t* mask) {
    const uint32_t count = std::min<uint32_t>(logger_current::CheckedChannelCount(*this, mask), kCurrentSlots);
    if (count == 0) {
        return 0;
    }
    auto* items = static_cast<uint8_t*>(out);
    // Each channel asked takes its unit from a caller's record: without records there is none to take.
    if (logger_current::AskedChannels(*mask, count) != 0 && items == nullptr) {
        return Fail(kErrorBadArgument);
    }
    static_assert(type10records::current::kSize == kCurrentEntrySize);
    static_assert(kCurrentEntrySize == logger_current::kEntrySize);
    return logger_current::ReadCurrentRecords(*this, items, mask, count, type10records::current::kUnit);
}

int32_t Type10Device::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    return logger_passwords::GetKeptPassword<Type10DeviceState>(*this, text, level, capacity, flags);
}

int32_t Type10Device::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t) {
    Type10DeviceState* state = LoggerState();
    if (state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    // The length as given (0xFFFF or any negative: to the terminator), looked at no further than one
    // character past what the logger keeps.
    const size_t size = logger_passwords::GivenLength(text, length, kPasswordMaximum);
    if (size > kPasswordMaximum) {
        char context[96];
        std::snprintf(context, sizeof context, "the logger's password is at most %u characters",
                      static_cast<unsigned>(kPasswordMaximum));
        ReportError(connection_, kErrorInvalidItem, 0, context);
        return 0;
    }
    // Option bit 0 puts the password in the configuration's password item, bit 1 in item 15.
    return logger_passwords::WriteKeptPassword(*this, *state, text, size, which,
                                               {kType10PasswordItem40, kType10PasswordItem15, kType10PasswordPending});
}

} // namespace kx
