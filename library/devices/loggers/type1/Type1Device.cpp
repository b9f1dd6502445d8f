#include "devices/loggers/type1/Type1Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "devices/loggers/LoggerCurrentReadings.h"
#include "devices/loggers/LoggerFrameBytes.h"
#include "devices/loggers/LoggerPasswords.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"

#include <algorithm>
#include <memory>

namespace kx {

namespace {

// The item that marks the identity block (the initialised-version word).
constexpr uint32_t kItemIdentity = 87;
// The start command: led by the status command, the status logger's option byte and option bit 4; its block
// keyed, comm profile 1, checksum type 2, one wait of the status item, flag bit 2 (a command the logger acts
// on). The model keeps the option byte.
constexpr ReversedFrameLogger::StartCommandForm kStartForm{
    Type1Model::kCommandStatus,
    logger_frames::StatusLoggerOptionByte,
    4,
    Type1Model::kAreaKeyed,
    1,
    2,
    Type1Model::kWaitStatus,
    Type1Model::kBlockCommand,
    [](DeviceModel& model, uint8_t option) {
        if (auto* logger = dynamic_cast<Type1Model*>(&model)) {
            logger->SetStartOptions(option);
        }
    },
};
static_assert(Type1Model::kStartLength == ReversedFrameLogger::kStartLength);

static_assert(Type1Model::kBlockReversed == ReversedFrameLogger::kBlockReversed);

} // namespace

Type1Device::Type1Device(ConnectionRecord* connection) : ReversedFrameLogger(connection, kDeviceType) {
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

// ---- Writes ----

int32_t Type1Device::WriteBlock(DeviceRequest& exchange, uint32_t flag) {
    // Every write is answered by the status byte 0.
    return JudgedWrite(exchange, flag, 0);
}

// ---- Start command and its refresh ----

int32_t Type1Device::QueueStartCommand(const void* settings) {
    return QueueStart(settings, kStartForm);
}

int32_t Type1Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    if (WriteRefused()) {
        return 1; // a refused write (see WriteBlock): the logger does not hold it
    }
    const int32_t added = DeviceBase::AddBlockToBuffers(block, readSideToo);
    if (block.areaKind != kAreaKeyed || block.address != Type1Model::kCommandClock) {
        return added;
    }
    // A set-clock command moves the clock and the start the queued start command carries with it.
    return RefreshHeldStart(block, readSideToo, kAreaKeyed, Type1Model::kCommandStatus, Type1Model::kStartLength)
               ? added
               : 0;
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
    const uint32_t count = logger_current::CheckedChannelCount(*this, mask);
    if (count == 0) {
        return 0;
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
    // Option bit 0 puts the password in the configuration's password item, bit 1 in item 15.
    return logger_passwords::SetFourDigitPassword<Type1DeviceState>(
        *this, text, length, which, {kType1PasswordItem68, kType1PasswordItem15, kType1PasswordPending});
}

} // namespace kx
