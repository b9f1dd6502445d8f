#include "devices/loggers/type4/Type4Device.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "devices/loggers/LoggerCurrentReadings.h"
#include "devices/loggers/LoggerPasswords.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type4/Type4Records.h"

#include <memory>

namespace kx {

namespace {

// The item that marks the identity block (the configured-version word), read by the operation of its number.
constexpr uint32_t kItemIdentity = 41;
// Replies are summed in one byte, as the frames are (ReversedFrameLogger::GetChecksumType).
constexpr uint16_t kChecksumType = Type4Model::kChecksumType;
static_assert(kChecksumType == 2);
static_assert(Type4Device::kBlockReversed == Type4Model::kBlockReversed);
// The records GetCurrentReadings works with: one per channel, at most two.
constexpr uint32_t kCurrentSlots = 2;

// The option byte of the start command from the option word w: bits 0 to 7 are w's bits 8, 9, 3, 11, 10, 4,
// 6 and 1.
uint8_t StartOptionByte(uint16_t options) {
    const auto bit = [options](unsigned n) { return (options >> n) & 1u; };
    const unsigned byte =
        bit(8) | bit(9) << 1 | bit(3) << 2 | bit(11) << 3 | bit(10) << 4 | bit(4) << 5 | bit(6) << 6 | bit(1) << 7;
    return static_cast<uint8_t>(byte);
}

// The start command: led by the identification command, with the option byte above and option bit 5; its
// block keyed, timed by the comm profile of model 4, one wait of the identification item, a command the
// logger acts on. The model keeps the option byte.
constexpr ReversedFrameLogger::StartCommandForm kStartForm{
    Type4Model::kCommandIdentity,
    StartOptionByte,
    5,
    Type4Model::kAreaKeyed,
    Type4Model::kExchangeSelector,
    kChecksumType,
    Type4Model::kWaitIdentity,
    Type4Model::kBlockCommand,
    [](DeviceModel& model, uint8_t option) {
        if (auto* logger = dynamic_cast<Type4Model*>(&model)) {
            logger->SetOptionByte(option);
        }
    },
};
static_assert(Type4Model::kStartLength == ReversedFrameLogger::kStartLength);

} // namespace

Type4Device::Type4Device(ConnectionRecord* connection) : ReversedFrameLogger(connection, kDeviceType) {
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

int32_t Type4Device::CreateModel() {
    const int32_t made = DeviceBase::CreateModel();
    if (auto* model = dynamic_cast<Type4Model*>(model_.get())) {
        model->AttachReadSide(&readSide_);
    }
    return made;
}

// ---- Start command and its refresh ----

int32_t Type4Device::QueueStartCommand(const void* settings) {
    return QueueStart(settings, kStartForm);
}

int32_t Type4Device::AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo) {
    const int32_t added = DeviceBase::AddBlockToBuffers(block, readSideToo);
    if (block.areaKind != kAreaKeyed || block.Data() == nullptr || block.Length() == 0 ||
        block.Data()[0] != Type4Model::kCommandClock) {
        return added;
    }
    // A set-clock command moves the clock and the start the entry held under 0xA0 (the start command, or the
    // identification reply) carries with it.
    return RefreshHeldStart(block, readSideToo, kAreaKeyed, Type4Model::kCommandIdentity, Type4Model::kStartLength)
               ? added
               : 0;
}

// ---- Operations ----

int32_t Type4Device::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return RunModelOperation(reply, Type4Model::kOperationIdentity, arg);
}

int32_t Type4Device::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    return ReadIdentityItem(kItemIdentity, kItemIdentity, out, arg);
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
    // Option bit 0 puts the password in the configuration's password item, bit 1 in item 15.
    return logger_passwords::SetFourDigitPassword<Type4DeviceState>(
        *this, text, length, which, {kType4PasswordItem32, kType4PasswordItem15, kType4PasswordPending});
}

} // namespace kx
