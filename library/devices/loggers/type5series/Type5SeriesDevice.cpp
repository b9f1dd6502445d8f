#include "devices/loggers/type5series/Type5SeriesDevice.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerPasswords.h"
#include "devices/loggers/type5series/Type5DeviceState.h"
#include "devices/loggers/type5series/Type5Models.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kx {

namespace {

// Device flag bit 0: progress code 5 announces the steps of an operation before it runs; bit 1 progress as
// blocks complete. On a serial line every answer comes from the line (the logger keeps logging), and the
// exchange times are taken as UTC.
constexpr uint32_t kType5DeviceFlags = 0x0003 | kDeviceLineAnswersOnly | kDeviceUtcExchangeTimes;
// The item that the configuration identity ends with (the data version), read by ReadModelBlocks.
constexpr uint32_t kItemIdentity = 18;
// The capability that gives the log start address (u32).
constexpr uint32_t kCapabilityLogStart = 42;
// The reading-summary record a group's information read carries: a readings record of kind 0 with no
// readings wanted. Its presence makes the model read the wanted group whole and check its checksum. A zero
// size word behind it ends the chain.
constexpr uint32_t kSummaryRecordSize = 48;
constexpr uint32_t kSummaryChainSize = kSummaryRecordSize + 16;
// The capability that gives the longest password the logger keeps (u16).
constexpr uint32_t kCapabilityPasswordLength = 26;

} // namespace

Type5SeriesDevice::Type5SeriesDevice(ConnectionRecord* connection, uint32_t deviceType)
    : DeviceBase(connection, kType5DeviceFlags), deviceType_(deviceType) {
    InstallState(std::make_unique<Type5DeviceState>(connection));
}

Type5SeriesDevice::~Type5SeriesDevice() = default;

Type5ProductModel* Type5SeriesDevice::SeriesModel() const {
    return dynamic_cast<Type5ProductModel*>(model_.get());
}

Type5DeviceState* Type5SeriesDevice::SeriesState() const {
    return dynamic_cast<Type5DeviceState*>(state_.get());
}

int32_t Type5SeriesDevice::CreateInfoObject() {
    frameFormat_.reset();
    frameFormat_ = PacketFormatFactory(connection_, deviceType_);
    return frameFormat_ ? 1 : 0;
}

int32_t Type5SeriesDevice::CreateModel() {
    const int32_t made = DeviceBase::CreateModel();
    if (auto* model = dynamic_cast<Type5SeriesModel*>(model_.get())) {
        // The encoder compares what it writes with what the logger holds: the read side.
        model->AttachReadSide(&readSide_);
    }
    return made;
}

uint16_t Type5SeriesDevice::GetChecksumType() {
    return Type5SeriesModel::kChecksumType;
}

int32_t Type5SeriesDevice::GetCurrentReadings(void*, uint32_t*) {
    // The logger gives no current values over the line.
    return NotSupported();
}

int32_t Type5SeriesDevice::GetReadings(uint32_t, void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    // The readings live in the data groups: each group's device object serves its own. Nothing to do here,
    // and nothing failed.
    return 0;
}

int32_t Type5SeriesDevice::RunOperation(ByteBuffer* reply, uint32_t arg) {
    return RunModelOperation(reply, Type5SeriesModel::kOperationStatus, arg);
}

int32_t Type5SeriesDevice::ReadModelBlocks(ByteBuffer* out, uint32_t arg) {
    return ReadIdentityItem(kItemIdentity, kItemIdentity, out, arg);
}

// ---- Data groups ----

int32_t Type5SeriesDevice::ClearStatusWord(uint32_t group) {
    if (group != 0 && group > groupCount_) {
        return NotSupported();
    }
    statusWord_ = group;
    return 1;
}

int32_t Type5SeriesDevice::OnReply(ByteBuffer& block, const SystemTime* time) {
    // The status reply tells how many groups the logger holds: bytes 8 and 9, most significant first. A reply
    // too short to hold them says nothing about the count. A selection above the count moves down to the last
    // group (none when there are none); the last group itself stays reachable.
    if (block.areaKind == kAreaKeyed && block.Length() >= Type5SeriesModel::kStatusLength &&
        block.Data()[0] == Type5SeriesModel::kCommandStatus) {
        groupCount_ = platform::LoadBE16(block.Data() + Type5SeriesModel::kStatusGroupCountHigh);
        if (statusWord_ > groupCount_) {
            statusWord_ = groupCount_;
        }
    }
    return DeviceBase::OnReply(block, time);
}

std::unique_ptr<DeviceBase> Type5SeriesDevice::GetDataGroup(ConnectionRecord* record, uint32_t group, uint32_t second,
                                                            uint32_t third) {
    if (group == 0) {
        // Groups count from 1: 0 names the logger's own memory, no group.
        Fail(kErrorBadArgument);
        return nullptr;
    }
    if (!model_ || SeriesModel() == nullptr) {
        statusWord_ = 0;
        Fail(kErrorObjectMissing);
        return nullptr;
    }
    if (ClearStatusWord(group) == 0) {
        statusWord_ = 0;
        return nullptr;
    }
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);

    // 1. The group's information, read while it is selected. The reading-summary record has the model read
    // the group whole and check it against its checksum. The record's second word is the device type of the
    // logger the group came from.
    uint8_t identity[kInformationRecordSize] = {};
    const uint32_t identitySize = second != 0 ? kInformationRecordSize : kAboutRecordSize;
    platform::StoreLE32(identity, identitySize);
    uint8_t summary[kSummaryChainSize] = {};
    platform::StoreLE32(summary, kSummaryRecordSize);
    InformationRequest request;
    if (second != 0) {
        request.information = identity;
    } else {
        request.about = identity;
    }
    request.status = summary;
    request.statusLayout = 0;
    const int32_t read = GetInfo(&request, third);
    if (!IsLive(this, serial)) {
        Abandoned(connection, connectionSerial);
        return nullptr;
    }
    // The selection is let go whatever came of the read: the handle answers as the logger itself again.
    statusWord_ = 0;
    if (read == 0) {
        return nullptr;
    }
    // The group's logger is of the type the product embeds (type 1 in a type-5 logger, type 4 in a type-9 one,
    // type 3 in a type-11 collector): the parse refuses any other record kind. The records do not tell it
    // reliably: the type-1 decode leaves the about record's type word alone, and a type-4 logger of a variant
    // names family 3. A product may still refuse a record that names a type its groups never hold.
    const uint32_t groupType = GroupDeviceType(identity);
    if (groupType == 0) {
        return nullptr;
    }

    // 2. The logger's own about record, with the group no longer selected.
    uint8_t about[kAboutRecordSize] = {};
    platform::StoreLE32(about, kAboutRecordSize);
    const int32_t named = GetAboutInfo(about, 0);
    if (!IsLive(this, serial)) {
        Abandoned(connection, connectionSerial);
        return nullptr;
    }
    if (named == 0) {
        return nullptr;
    }

    // 3. The device's password entry at the data-group level.
    const int32_t entered = CachePasswordEntry(Type5SeriesModel::kPasswordKey, 1);
    if (!IsLive(this, serial)) {
        Abandoned(connection, connectionSerial);
        return nullptr;
    }
    if (entered == 0) {
        // The entry is made whenever the logger can be named; naming it reads its about record again, and a
        // read that failed has said why (no reply, a bad checksum, ...): that reason is kept.
        if (PendingError(connection_) == kErrorNone) {
            Fail(kErrorPasswordNeeded);
        }
        return nullptr;
    }

    // 4. The log memory the group read loaded, from the log start, at most the log size.
    Type5ProductModel* model = SeriesModel();
    if (model == nullptr) {
        Fail(kErrorObjectMissing);
        return nullptr;
    }
    const MemoryArea* area = readSide_.Image().Area(Type5SeriesModel::kAreaLog);
    uint32_t logStart = 0;
    if (!OptionalCapability(kCapabilityLogStart, &logStart)) {
        logStart = 0;
    }
    const uint64_t windowEnd = area != nullptr ? uint64_t{area->WindowStart()} + area->WindowLength() : 0;
    uint64_t length = windowEnd > logStart ? windowEnd - logStart : 0;
    if (model->LogSize() != Type5SeriesModel::kNone) {
        length = std::min<uint64_t>(length, model->LogSize());
    }
    // The logger's addresses have 24 bits.
    length = std::min<uint64_t>(length, (uint64_t{1} << 24) > logStart ? (uint64_t{1} << 24) - logStart : 0);
    if (area == nullptr || area->WindowLength() == 0 || length == 0) {
        Fail(kErrorDataGroupMissing);
        return nullptr;
    }
    std::vector<uint8_t> log;
    try {
        log.assign(static_cast<size_t>(length), 0);
    } catch (const std::bad_alloc&) {
        Fail(kErrorOutOfMemory, static_cast<uint32_t>(length));
        return nullptr;
    }
    // The window may start above the log start (nothing loaded below it): those bytes stay zero.
    const uint32_t from = std::max(area->WindowStart(), logStart);
    const uint64_t copyEnd = std::min<uint64_t>(windowEnd, uint64_t{logStart} + length);
    if (copyEnd > from &&
        !area->Read(log.data() + (from - logStart), MemoryRange{from, static_cast<uint32_t>(copyEnd - from)}, true)) {
        Fail(kErrorDataGroupMissing);
        return nullptr;
    }

    // 5. The group split into the blocks of the logger it came from, checked against its checksum.
    std::unique_ptr<DeviceModel> embedded = DeviceModelFactory(connection_, model->EmbeddedType());
    if (!embedded) {
        return nullptr;
    }
    model->SetFlags(static_cast<uint8_t>(model->Flags() | Type5SeriesModel::kFlagCheckGroups));
    std::vector<ByteBuffer> blocks;
    if (!model->ParseDataGroup(blocks, group, log.data(), static_cast<uint32_t>(log.size()), *embedded)) {
        return nullptr;
    }
    if (blocks.empty()) {
        Fail(kErrorDataGroupMissing);
        return nullptr;
    }

    // 6. A device object of that logger's type, holding the group's memory as if it had been read from it.
    std::unique_ptr<DeviceBase> device = DeviceBaseFactory(record, groupType);
    if (!device) {
        if (record == nullptr) {
            Fail(kErrorObjectMissing);
        }
        return nullptr;
    }
    for (ByteBuffer& block : blocks) {
        device->AddBlockToBuffers(block, 1);
    }
    return device;
}

uint32_t Type5SeriesDevice::GroupDeviceType(const uint8_t*) {
    Type5ProductModel* product = SeriesModel();
    if (product == nullptr) {
        Fail(kErrorObjectMissing);
        return 0;
    }
    return product->EmbeddedType();
}

// ---- Passwords ----

int32_t Type5SeriesDevice::GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) {
    const auto password = [](const DeviceBase& owner) -> const char* {
        const auto* state = dynamic_cast<const Type5DeviceState*>(owner.State());
        return state != nullptr ? state->passwordText : nullptr;
    };
    return logger_passwords::GetKeptPassword(*this, text, level, capacity, flags, password,
                                             Type5DeviceState::kPasswordCapacity);
}

uint32_t Type5SeriesDevice::HasPassword() {
    char text[Type5DeviceState::kPasswordCapacity] = {};
    const uint64_t serial = Serial();
    if (GetPassword(text, 0xFFFF, sizeof text, 0) == 0 || !IsLive(this, serial)) {
        return 0;
    }
    const Type5DeviceState* state = SeriesState();
    if (state == nullptr) {
        return 0xFFFF;
    }
    return (state->StatusBits() & kType5PasswordSet) != 0 ? Type5SeriesModel::kPasswordKey : 0;
}

int32_t Type5SeriesDevice::SetPassword(const char* text, int32_t length, uint32_t which, uint32_t) {
    Type5DeviceState* state = SeriesState();
    if (state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    // The logger keeps fewer characters than the state (item 31, capability 26): a longer password would be
    // cut when written and the logger would then hold another password than the one the user gave.
    uint16_t kept = kPasswordMaximum;
    if (!OptionalCapability(kCapabilityPasswordLength, &kept) || kept > kPasswordMaximum) {
        kept = kPasswordMaximum;
    }
    // The length as given (0xFFFF or any negative: to the terminator), looked at no further than one character
    // past what the state keeps; no text is the empty password.
    const size_t size = logger_passwords::GivenLength(text, length, kPasswordMaximum);
    if (size > kept) {
        const std::string context = "the logger's password is at most " + std::to_string(kept) + " characters";
        ReportError(connection_, kErrorInvalidItem, 0, context.c_str());
        return 0;
    }
    char previous[Type5DeviceState::kPasswordCapacity];
    std::memcpy(previous, state->passwordText, sizeof previous);
    const uint32_t previousBits = state->StatusBits();

    if (size != 0) {
        std::memcpy(state->passwordText, text, size);
    }
    state->passwordText[size] = '\0';
    // The pending mark keeps the next decode from taking the password flag back before the write.
    uint32_t bits = state->StatusBits() & ~kType5PasswordSet;
    if (which != 0) {
        bits |= kType5PasswordSet;
    }
    state->SetStatusBits(bits | kType5PasswordPending);

    const uint64_t serial = Serial();
    InformationRequest request;
    const int32_t written = SetInfo(&request, 1);
    if (written == 0 && IsLive(this, serial)) {
        // A password that never reached the logger is neither reported as its password nor written by a later,
        // unrelated write.
        if (Type5DeviceState* kept = SeriesState()) {
            std::memcpy(kept->passwordText, previous, sizeof previous);
            kept->SetStatusBits(previousBits);
        }
    }
    return written;
}

} // namespace kx
