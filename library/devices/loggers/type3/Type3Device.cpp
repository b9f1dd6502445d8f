#include "devices/loggers/type3/Type3Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/LoggerCurrentReadings.h"
#include "devices/loggers/LoggerFrameBytes.h"
#include "devices/loggers/LoggerPasswords.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"

#include <algorithm>
#include <memory>

namespace kx {

namespace {

// The item that marks the identity block: the initialised-version code.
constexpr uint32_t kItemIdentity = 39;
// The start command: the command byte and 12 bytes (seconds, start and stop minute counts, option byte,
// version byte, model byte, two zero bytes).
constexpr uint32_t kStartCommandLength = 13;
// The probe record's unit word (in: the unit asked for; out: the unit of the value).
constexpr uint32_t kCurrentUnit = 6;

static_assert(Type3Model::kBlockReversed == ReversedFrameLogger::kBlockReversed);

} // namespace

Type3Device::Type3Device(ConnectionRecord* connection) : ReversedFrameLogger(connection, kDeviceType) {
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

// ---- Writes ----

int32_t Type3Device::WriteBlock(DeviceRequest& exchange, uint32_t flag) {
    // Every write is answered by the status byte 0, but for the end command, whose answer is its own command
    // byte.
    const ByteBuffer* sent = exchange.buffers[1];
    const bool end =
        sent != nullptr && sent->Data() != nullptr && sent->Length() != 0 && sent->Data()[0] == Type3Model::kCommandEnd;
    return JudgedWrite(exchange, flag, end ? Type3Model::kCommandEnd : 0);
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
    const uint8_t option = logger_frames::StatusLoggerOptionByte(start.options);
    uint8_t bytes[kStartCommandLength] = {};
    if (!PutStartCommand(bytes, Type3Model::kCommandStatus, start.start, start.stop, start.baseYear, option)) {
        return 0;
    }
    const uint16_t options = start.options;
    bytes[10] =
        static_cast<uint8_t>((model_->IdWord() & 0x0Fu) << 4 | (options & 0x0001u) << 1 | ((options >> 4) & 0x0001u));
    // Bytes 11 and 12 stay 0.

    ByteBuffer block;
    block.areaKind = Type3Model::kAreaKeyedBlock;
    block.address = Type3Model::kCommandStatus;
    block.exchangeSelector = Type3Model::kExchangeSelector;
    block.replyChecksumType = Type3Model::kChecksumType;
    block.AddItem(Type3Model::kWaitStart, 1);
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
    if (WriteRefused()) {
        return 1; // a refused write (see WriteBlock): the logger does not hold it
    }
    const int32_t added = DeviceBase::AddBlockToBuffers(block, readSideToo);
    if (block.areaKind != Type3Model::kAreaKeyedBlock || block.address != Type3Model::kCommandClock) {
        return added;
    }
    // A set-clock command moves the clock and the start that the status block (or the queued start command)
    // carries with it.
    return RefreshHeldStart(block, readSideToo, Type3Model::kAreaKeyedBlock, Type3Model::kCommandStatus,
                            Type3Model::kStatusReplyLength)
               ? added
               : 0;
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
    const uint32_t count = logger_current::CheckedChannelCount(*this, mask);
    if (count == 0) {
        return 0;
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
    size_t size = 0;
    if (!logger_passwords::TakeFourDigitPassword(*this, text, length, size)) {
        return 0;
    }
    // Switch bit 0 sets the password-set flag, bit 1 the protection flag; a switch not given clears its flag,
    // so that protection can be turned off again.
    return logger_passwords::WriteKeptPassword(*this, *state, text, size, which,
                                               {kType3PasswordItem30, kType3PasswordItem14, kType3PasswordPending});
}

} // namespace kx
