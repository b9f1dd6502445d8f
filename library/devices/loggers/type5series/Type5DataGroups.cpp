#include "devices/loggers/type5series/Type5Models.h"

#include "core/base/ByteBuffer.h"
#include "core/base/Checksum.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/models/DeviceMemory.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "link/DeviceBase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace kx {

namespace {

constexpr uint32_t kChecksumBytes = 2;
// The logger's memory addresses are 24 bits wide.
constexpr uint64_t kAddressSpace = uint64_t{1} << 24;
constexpr uint8_t kGroupKind = 1;
constexpr uint8_t kIdentityCommand = 0xA0;
// Room for any item value of the embedded models.
constexpr uint32_t kItemRoom = 40;

// An item of the embedded model's block as T; none when the block does not hold it.
template <typename T> std::optional<T> EmbeddedItem(DeviceModel& model, ByteBuffer& block, uint32_t id) {
    alignas(8) char out[kItemRoom] = {};
    if (model.FormatItem(out, block, id, 0) == 0) {
        return std::nullopt;
    }
    T value{};
    std::memcpy(&value, out, sizeof value);
    return value;
}

// The caller's device state set aside for a decode through the embedded model, and put back on every way out.
class StateSwap {
public:
    StateSwap(InformationRequest& request, DeviceState* replacement) : request_(request), saved_(request.state) {
        request_.state = replacement;
    }
    ~StateSwap() { request_.state = saved_; }
    StateSwap(const StateSwap&) = delete;
    StateSwap& operator=(const StateSwap&) = delete;

private:
    InformationRequest& request_;
    DeviceState* saved_;
};

} // namespace

// ---- Blocks of the embedded logger rebuilt from a group ----

bool Type5ProductModel::BuildEmbeddedBlock(DeviceModel& model, uint32_t operation, ByteBuffer& reply) {
    ByteBuffer request;
    ByteBuffer echo;
    DeviceRequest transfer;
    transfer.Init(&reply, &request, &echo);
    return model.BuildOperationList(transfer, operation, 0);
}

bool Type5ProductModel::BuildIdentityBlock(DeviceModel& model, uint32_t operation, const uint8_t* identity,
                                           ByteBuffer& reply) {
    if (!BuildEmbeddedBlock(model, operation, reply)) {
        return false;
    }
    const uint32_t offset = reply.PayloadOffset();
    if (!reply.SetLength(offset + 1 + Type5SeriesModel::kGroupIdentityLength)) {
        return false;
    }
    reply.Data()[offset] = kIdentityCommand;
    std::memcpy(reply.Data() + offset + 1, identity, Type5SeriesModel::kGroupIdentityLength);
    return true;
}

bool Type5ProductModel::FillPayload(ByteBuffer& block, const uint8_t* bytes) {
    const uint32_t offset = block.PayloadOffset();
    if (!block.SetLength(offset + block.regionLength)) {
        return false;
    }
    std::memcpy(block.Data() + offset, bytes, block.regionLength);
    return true;
}

bool Type5ProductModel::ParseGroupHead(DeviceModel& model, uint32_t identityOperation, uint32_t firstOperation,
                                       const uint8_t* group, uint32_t contentEnd, ByteBuffer& identity,
                                       ByteBuffer& first) {
    if (!BuildIdentityBlock(model, identityOperation, group + 4, identity) || !model.OnReply(identity, nullptr) ||
        !model.TakeIdentity(identity)) {
        return false;
    }
    if (!BuildEmbeddedBlock(model, firstOperation, first)) {
        return false;
    }
    if (uint64_t{kGroupHeaderLength} + first.regionLength > contentEnd) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    return FillPayload(first, group + kGroupHeaderLength) && model.OnReply(first, nullptr) &&
           model.CompleteIdentity(first);
}

bool Type5ProductModel::BuildReadingsBlock(ByteBuffer& block, uint32_t areaKind, uint32_t address, const uint8_t* bytes,
                                           uint32_t count, uint32_t zeros) {
    block.areaKind = areaKind;
    block.address = address;
    block.regionLength = count + zeros;
    block.prefixLengths = 0;
    if (!block.SetLength(0) || !block.Reserve(count + zeros) || !block.SetLength(count + zeros)) {
        return false;
    }
    std::memcpy(block.Data(), bytes, count);
    std::memset(block.Data() + count, 0, zeros);
    return true;
}

std::unique_ptr<DeviceState> Type5ProductModel::MakeEmbeddedState() {
    if (EmbeddedType() == Type1Model::kDeviceType) {
        return std::make_unique<Type1DeviceState>(connection_);
    }
    return std::make_unique<Type4DeviceState>(connection_);
}

// ---- The walk over the group headers while the log memory is read ----

bool Type5ProductModel::OnReply(ByteBuffer& block, const SystemTime* time) {
    if (block.areaKind == kAreaLog) {
        WalkHeaders(block);
    }
    return Type5SeriesModel::OnReply(block, time);
}

// The walk keeps the header of the group it is in: its address, its number (groups passed) and, once its three
// length bytes came, its length. Blocks come in rising order, and a header's bytes may lie in two of them.
// A header whose length is 0 ends the walk: no group can be found behind it.
void Type5ProductModel::WalkHeaders(const ByteBuffer& block) {
    const uint32_t offset = block.PayloadOffset();
    if (block.Data() == nullptr || block.Length() <= offset) {
        return;
    }
    const uint8_t* data = block.Data() + offset;
    const uint64_t start = block.address;
    const uint64_t end = start + std::min(block.Length() - offset, block.regionLength);
    const auto inside = [&](uint64_t address) { return address >= start && address < end; };
    const auto byteAt = [&](uint64_t address) { return data[address - start]; };

    for (;;) {
        if (groupsPassed_ > wantedGroup_) {
            // Past the wanted group: nothing further is looked at.
            flags_ = static_cast<uint8_t>(flags_ & ~(kFlagHeaderPending | kFlagCollecting));
            return;
        }
        if ((flags_ & kFlagHeaderPending) != 0) {
            while (headerTaken_ < 3 && inside(uint64_t{headerAddress_} + 1 + headerTaken_)) {
                groupLength_ |= uint32_t{byteAt(uint64_t{headerAddress_} + 1 + headerTaken_)} << (8 * headerTaken_);
                ++headerTaken_;
            }
            if (headerTaken_ < 3) {
                return; // the rest of the length comes with the next block
            }
            flags_ = static_cast<uint8_t>(flags_ & ~kFlagHeaderPending);
            // The last bytes of a group (a type-1 logger's data area, and the checksum behind it) are always read.
            tailLength_ = kTailLength + kChecksumBytes;
            skipOffset_ = kNone;
            identityCollected_ = 0;
            if (groupLength_ == 0) {
                return;
            }
            const bool readWhole = (flags_ & kFlagCheckGroups) != 0 && groupsPassed_ == wantedGroup_;
            if (uint64_t{headerAddress_} + groupLength_ > end && !readWhole) {
                flags_ = static_cast<uint8_t>(flags_ | kFlagCollecting);
            }
        }
        if ((flags_ & kFlagCollecting) != 0) {
            while (identityCollected_ < kGroupIdentityLength &&
                   inside(uint64_t{headerAddress_} + 4 + identityCollected_)) {
                groupIdentity_[identityCollected_] = byteAt(uint64_t{headerAddress_} + 4 + identityCollected_);
                ++identityCollected_;
            }
            if (identityCollected_ < kGroupIdentityLength) {
                return;
            }
            flags_ = static_cast<uint8_t>(flags_ & ~kFlagCollecting);
            TakeGroupIdentity();
        }
        if (groupsPassed_ != 0 && groupLength_ == 0) {
            return; // the walk ended at a header without length
        }
        const uint64_t next = uint64_t{headerAddress_} + groupLength_;
        if (!inside(next)) {
            return;
        }
        headerAddress_ = static_cast<uint32_t>(next);
        ++groupsPassed_;
        groupLength_ = 0;
        headerTaken_ = 0;
        flags_ = static_cast<uint8_t>(flags_ | kFlagHeaderPending);
    }
}

// The group's embedded logger tells from its identity how long its configuration is: the bytes behind it, up to
// the last ones, need not be read for a group that is not wanted whole. A logger the embedded model does not
// take leaves the whole group to be read, and no error behind.
void Type5ProductModel::TakeGroupIdentity() {
    const bool errorBefore = PendingError(connection_) != kErrorNone;
    std::unique_ptr<DeviceModel> model = DeviceModelFactory(connection_, EmbeddedType());
    ByteBuffer identity;
    uint32_t configurationLength = 0;
    const bool taken =
        model != nullptr && BuildIdentityBlock(*model, EmbeddedIdentityOperation(), groupIdentity_, identity) &&
        model->OnReply(identity, nullptr) && model->TakeIdentity(identity) &&
        model->QueryCapability(EmbeddedBlockCapability(), &configurationLength) && configurationLength != 0;
    if (taken) {
        skipOffset_ = kGroupHeaderLength + configurationLength;
    } else if (!errorBefore) {
        ReportError(connection_, kErrorNone);
    }
}

// ---- Skipping what no group needs ----

bool Type5ProductModel::PrepareRequest(ByteBuffer& block) {
    if (block.areaKind != kAreaLog) {
        return true;
    }
    if (groupsPassed_ > wantedGroup_) {
        block.areaKind = 0;
        return true;
    }
    const bool readingsWanted = (flags_ & kFlagCheckGroups) != 0 && groupsPassed_ >= wantedGroup_;
    if (readingsWanted || (flags_ & kFlagHeaderPending) != 0 || skipOffset_ == kNone || groupLength_ < tailLength_) {
        return true;
    }
    const uint64_t from = uint64_t{headerAddress_} + skipOffset_;
    const uint64_t to = uint64_t{headerAddress_} + groupLength_ - tailLength_;
    if (block.address >= from && uint64_t{block.address} + block.regionLength <= to) {
        block.areaKind = 0;
    }
    return true;
}

// ---- Finding and decoding a group ----

bool Type5ProductModel::FindGroup(uint32_t group, const uint8_t* bytes, uint32_t length, uint32_t& offset,
                                  uint32_t& groupLength) {
    if (bytes == nullptr || length == 0 || group == 0) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    uint64_t at = 0;
    for (uint32_t number = 1;; ++number) {
        if (at + 4 > length) {
            Fail(kErrorDataGroupMissing);
            return false;
        }
        const uint32_t size = bytes[at + 1] | uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]} << 16;
        if (size == 0 || at + size > length) {
            Fail(kErrorDataGroupMissing);
            return false;
        }
        if (number == group) {
            break;
        }
        at += size;
    }
    offset = static_cast<uint32_t>(at);
    groupLength = bytes[at + 1] | uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]} << 16;
    if (groupLength < kGroupHeaderLength + kChecksumBytes) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    const uint8_t* g = bytes + offset;
    if ((flags_ & kFlagCheckGroups) != 0) {
        // Computed, the checksum's value bytes hold it as stored: high byte first.
        Checksum checksum(kChecksumType);
        if (!checksum.Compute(g, groupLength - kChecksumBytes) ||
            std::memcmp(checksum.ValueBytes(), g + groupLength - kChecksumBytes, kChecksumBytes) != 0) {
            Fail(kErrorDataGroupCorrupt);
            return false;
        }
    }
    if (g[0] != kGroupKind) {
        Fail(kErrorDataSegmentVersion);
        return false;
    }
    return true;
}

bool Type5ProductModel::DecodeDataGroup(InformationRequest& request, DeviceMemory& image) {
    // The log memory as read, from the log start: chunks that were skipped stay zero. No more than the log
    // size the configuration gives is taken.
    uint32_t start = 0;
    QueryCapability(42, &start);
    const MemoryArea* area = image.Area(kAreaLog);
    uint64_t end = start;
    if (area != nullptr) {
        for (const MemoryRange& range : area->Ranges()) {
            end = std::max(end, range.End());
        }
        // Only bytes the image holds count: the buffer is never larger than what was read.
        end = std::min<uint64_t>(end, uint64_t{area->WindowStart()} + area->WindowLength());
    }
    if (logSize_ != kNone) {
        end = std::min(end, uint64_t{start} + logSize_);
    }
    // Whatever an image (a data file) holds, the logger's addresses have 24 bits.
    end = std::min(end, kAddressSpace);
    if (end <= start) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    const uint64_t length = end - start;
    std::vector<uint8_t> log;
    try {
        log.assign(length, 0);
    } catch (const std::bad_alloc&) {
        Fail(kErrorOutOfMemory, static_cast<uint32_t>(length));
        return false;
    }
    for (const MemoryRange& range : area->Ranges()) {
        const uint64_t from = std::max<uint64_t>(range.offset, start);
        const uint64_t to = std::min(range.End(), end);
        if (from < to) {
            area->Read(log.data() + (from - start),
                       MemoryRange{static_cast<uint32_t>(from), static_cast<uint32_t>(to - from)}, false);
        }
    }

    std::unique_ptr<DeviceModel> model = DeviceModelFactory(connection_, EmbeddedType());
    if (model == nullptr) {
        return false;
    }
    std::vector<ByteBuffer> blocks;
    if (!ParseDataGroup(blocks, request.statusWord, log.data(), static_cast<uint32_t>(length), *model)) {
        return false;
    }
    if (blocks.empty()) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    log = {};
    DeviceMemory rebuilt;
    for (const ByteBuffer& block : blocks) {
        if (!rebuilt.StoreBlock(block)) {
            Fail(kErrorObjectMissing);
            return false;
        }
    }
    // The embedded model decodes into a state of its own kind; the device's comes back whatever happens.
    std::unique_ptr<DeviceState> state = MakeEmbeddedState();
    if (!state) {
        Fail(kErrorOutOfMemory);
        return false;
    }
    state->Reset();
    const StateSwap swap(request, state.get());
    return model->DecodeImage(&request, rebuilt);
}

// ---- Type 5: a type-1 logger in each group ----

bool Type5Model::ParseDataGroup(std::vector<ByteBuffer>& blocks, uint32_t group, const uint8_t* bytes, uint32_t length,
                                DeviceModel& model) {
    auto* embedded = dynamic_cast<Type1Model*>(&model);
    if (embedded == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    uint32_t offset = 0;
    uint32_t groupLength = 0;
    if (!FindGroup(group, bytes, length, offset, groupLength)) {
        return false;
    }
    const uint8_t* g = bytes + offset;
    const uint32_t contentEnd = groupLength - kChecksumBytes;

    // The identity (the logger's status reply) and the configuration area.
    ByteBuffer identity;
    ByteBuffer configuration;
    if (!ParseGroupHead(model, EmbeddedIdentityOperation(), Type1Model::kOperationConfiguration, g, contentEnd,
                        identity, configuration)) {
        return false;
    }
    const uint32_t n = configuration.regionLength;
    embedded->SetStartOptions(EmbeddedItem<uint8_t>(model, configuration, 57).value_or(0));
    // The bytes of one logged row, as the embedded logger's own decode counts them: each logged channel one
    // byte, except the second channel of a counter logger, which is always a counter and logs two.
    const bool counterLogger = embedded->HasCapability(36);
    uint32_t rowBytes = 0;
    for (uint32_t channel = 0; channel < 2; ++channel) {
        if (embedded->FlagOption(configuration, 4, channel) != 0) {
            rowBytes += channel != 0 && counterLogger ? 2 : 1;
        }
    }
    if (rowBytes == 0) {
        rowBytes = 1;
    }
    const bool wrapped = embedded->FlagOption(configuration, 7, 0) != 0;
    if (wrapped) {
        // A ring that went round is carried oldest first, all but the last row of the ring: the logger's
        // write position then lies at that row, which is given back as zeros. The row is a whole logged row
        // (three bytes with a counter), so that the oldest reading starts on a row.
        uint32_t word = 0;
        if (const auto item61 = EmbeddedItem<uint32_t>(model, configuration, 61)) {
            word = *item61;
        } else {
            uint16_t fallback = 0;
            model.QueryCapability(52, &fallback);
            word = fallback;
        }
        const uint32_t position = word > rowBytes ? word - rowBytes : 0;
        if (model.StoreItem(configuration, &position, 13, 0) == 0) {
            Fail(kErrorDataGroupMissing);
            return false;
        }
    }
    const uint32_t logged = EmbeddedItem<uint32_t>(model, configuration, 13).value_or(0);
    uint64_t used = uint64_t{kGroupHeaderLength} + n + logged;
    if (used > contentEnd) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    blocks.push_back(std::move(identity));
    blocks.push_back(configuration);

    // The readings, behind the configuration area as in the logger's memory.
    const uint32_t zeros = wrapped ? rowBytes : 0;
    if (logged + zeros != 0) {
        ByteBuffer readings;
        if (!BuildReadingsBlock(readings, Type1Model::kAreaReadings, n, g + kGroupHeaderLength + n, logged, zeros)) {
            Fail(kErrorOutOfMemory, logged + zeros);
            return false;
        }
        if (!model.PrepareRequest(readings) || !model.OnReply(readings, nullptr)) {
            return false;
        }
        blocks.push_back(std::move(readings));
    }

    // The data area, on a logger that has one: the model answers "not supported" for a logger without.
    const bool errorBefore = PendingError(connection_) != kErrorNone;
    ByteBuffer dataArea;
    if (!BuildEmbeddedBlock(model, Type1Model::kOperationDataArea, dataArea)) {
        if (!errorBefore && PendingError(connection_) == kErrorNotSupported) {
            ReportError(connection_, kErrorNone);
            return true;
        }
        return false;
    }
    if (!model.PrepareReply(dataArea)) {
        return false;
    }
    if (dataArea.areaKind == 0) {
        return true; // a logger with a data area, but none placed in its memory
    }
    if (used + dataArea.regionLength > contentEnd) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    if (FillPayload(dataArea, g + used) && model.OnReply(dataArea, nullptr)) {
        blocks.push_back(std::move(dataArea));
    }
    return true;
}

// ---- Type 9: a type-4 logger in each group ----

bool Type9Model::ParseDataGroup(std::vector<ByteBuffer>& blocks, uint32_t group, const uint8_t* bytes, uint32_t length,
                                DeviceModel& model) {
    auto* embedded = dynamic_cast<Type4Model*>(&model);
    if (embedded == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    uint32_t offset = 0;
    uint32_t groupLength = 0;
    if (!FindGroup(group, bytes, length, offset, groupLength)) {
        return false;
    }
    const uint8_t* g = bytes + offset;
    const uint32_t contentEnd = groupLength - kChecksumBytes;

    // The identity and the configuration region.
    ByteBuffer identity;
    ByteBuffer configuration;
    if (!ParseGroupHead(model, EmbeddedIdentityOperation(), Type4Model::kOperationConfiguration, g, contentEnd,
                        identity, configuration)) {
        return false;
    }
    const uint32_t n = configuration.regionLength;
    // The option byte says whether the memory went round (the model does not take it from a block itself).
    embedded->SetOptionByte(EmbeddedItem<uint16_t>(model, configuration, 24).value_or(0));
    const bool wrapped = embedded->MemoryWrapped();
    if (wrapped) {
        // A ring that went round is carried oldest first, all but its last byte, which is given back as zero.
        uint32_t capacity = 0;
        if (const auto item26 = EmbeddedItem<uint32_t>(model, configuration, 26)) {
            capacity = *item26;
        } else {
            model.QueryCapability(52, &capacity);
        }
        const uint32_t position = capacity >= 2 ? capacity - 1 : 0;
        if (model.StoreItem(configuration, &position, 13, 0) == 0) {
            Fail(kErrorDataGroupMissing);
            return false;
        }
    }
    const uint32_t logged = EmbeddedItem<uint32_t>(model, configuration, 13).value_or(0);
    if (uint64_t{kGroupHeaderLength} + n + logged > contentEnd) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    blocks.push_back(std::move(identity));
    blocks.push_back(configuration);

    // The readings, behind the configuration region in the logger's one memory.
    const uint32_t zeros = wrapped ? 1 : 0;
    if (logged + zeros != 0) {
        ByteBuffer readings;
        if (!BuildReadingsBlock(readings, Type4Model::kAreaMemory, n, g + kGroupHeaderLength + n, logged, zeros)) {
            Fail(kErrorOutOfMemory, logged + zeros);
            return false;
        }
        if (!model.PrepareRequest(readings) || !model.OnReply(readings, nullptr)) {
            return false;
        }
        blocks.push_back(std::move(readings));
    }
    return true;
}

} // namespace kx
