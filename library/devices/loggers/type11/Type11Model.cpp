#include "devices/loggers/type11/Type11Model.h"

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/settings/ApplicationContext.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace kx {

namespace {

// Product lines that name the collectors after themselves.
constexpr uint32_t kLineJu = 13;
constexpr uint32_t kLineP = 12;

constexpr uint32_t kCapabilityGeneration = 53;
// The type-3 logger's readings capacity.
constexpr uint32_t kCapabilityCapacity = 51;
// Type-3 items: readings stored, status byte, readings held when the ring wrapped.
constexpr uint32_t kItemCount = 12;
constexpr uint32_t kItemStatus = 23;
constexpr uint32_t kItemWrappedCount = 24;
// Type-3 items: the logging interval in minutes (0 counts as 1), the newest reading's and the first reading's
// times (minute counts).
constexpr uint32_t kItemInterval = 22;
constexpr uint32_t kItemNewest = 18;
constexpr uint32_t kItemFirst = 33;

constexpr uint32_t kChecksumBytes = 2;

// Item 33 of the header: the time of the first of `count` readings whose newest was taken at item 18's time.
// A header without the times has none to tell: true, nothing changed.
bool TellFirstReading(Type3Model& logger, ByteBuffer& header, uint32_t count) {
    const std::optional<Type3Time> newest = logger.Item<Type3Time>(header, kItemNewest);
    if (!newest || count == 0) {
        return true;
    }
    const uint8_t minutes = logger.Item<uint8_t>(header, kItemInterval).value_or(1);
    const uint64_t span = uint64_t{count - 1} * (minutes == 0 ? 1u : minutes);
    Type3Time first = *newest;
    first.minutes = newest->minutes >= span ? static_cast<uint32_t>(newest->minutes - span) : 0;
    return logger.SetItem(header, first, kItemFirst);
}

} // namespace

bool Type11Model::QueryCapability(uint32_t id, void* out) {
    if (id != kCapabilityGeneration) {
        return Type5ProductModel::QueryCapability(id, out);
    }
    const uint16_t major = VersionMajor();
    if (major >= 3) {
        return false;
    }
    const uint32_t generation = major == 2 ? 3 : (major == 1 && VersionMinor() > 1 ? 2 : 1);
    if (out != nullptr) {
        std::memcpy(out, &generation, sizeof generation);
    }
    return true;
}

bool Type11Model::GetModelName(char* buffer, uint32_t flag) {
    if (buffer == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    const uint32_t line = GetProductLine();
    // The string starts from its code rather than being assigned one after an empty start: GCC 12 at -O3 takes
    // the empty string's short buffer for unset when a literal is copied over it.
    const char* code = modelWord_ == 1 || modelWord_ == 2 ? "QE" : "??";
    if (line == kLineJu) {
        code = "JUU-WO";
    } else if (line == kLineP) {
        code = "PU-WO";
    }
    std::string name = code;
    // The collectors' suffix follows every code, the product lines' own included.
    name += "-WO";
    if (memoryOption_ != 0 && memoryOption_ != 2) {
        name += "-DAD";
    }
    // The flag, when given, is the buffer's size: the name is cut to it.
    const size_t room = flag != 0 ? std::min<size_t>(flag - 1, name.size()) : name.size();
    std::memcpy(buffer, name.data(), room);
    buffer[room] = '\0';
    return true;
}

std::unique_ptr<DeviceState> Type11Model::MakeEmbeddedState() {
    return std::make_unique<Type3DeviceState>(connection_);
}

bool Type11Model::ParseDataGroup(std::vector<ByteBuffer>& blocks, uint32_t group, const uint8_t* bytes, uint32_t length,
                                 DeviceModel& model) {
    auto* logger = dynamic_cast<Type3Model*>(&model);
    if (logger == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    // The walk to the group, its checksum (readings mode) and its kind.
    uint32_t offset = 0;
    uint32_t groupLength = 0;
    if (!FindGroup(group, bytes, length, offset, groupLength)) {
        return false;
    }
    const uint8_t* g = bytes + offset;
    const uint32_t checksum = (flags_ & kFlagCheckGroups) != 0 ? kChecksumBytes : 0;
    const uint32_t contentEnd = groupLength - checksum;

    // The status block (the layout version and model id of the logger), then the header, as long as that
    // layout's. A group too short to hold it is no group of a type-3 logger.
    ByteBuffer status;
    ByteBuffer header;
    if (!ParseGroupHead(model, kGroupStatusOperation, Type3Model::kOperationHeader, g, contentEnd, status, header)) {
        return false;
    }
    const uint32_t headerSize = header.regionLength;

    // A ring that went round is carried oldest first, the wrapped count (item 24, or the capacity) less one of
    // its newest readings: the readings stored (item 12) become that number.
    logger->SetStatusByte(logger->Item<uint8_t>(header, kItemStatus).value_or(0));
    bool wrapped = logger->GetStatusBit(Type3Model::kStatusWrapped);
    if (wrapped) {
        uint16_t capacity = 0;
        model.QueryCapability(kCapabilityCapacity, &capacity);
        uint32_t held = capacity;
        if (const std::optional<uint32_t> item24 = logger->Item<uint32_t>(header, kItemWrappedCount)) {
            held = *item24;
        }
        const auto stored = static_cast<uint16_t>(held >= 2 ? held - 1 : 0);
        bool changed = logger->SetItem<uint16_t>(header, stored, kItemCount);
        if (changed && uint32_t{stored} + 1 < capacity) {
            // Fewer than a whole ring: a wrapped logger's decode would take the whole ring (the capacity less
            // one) and read past what the group carries. The group holds a plain run of readings, the newest
            // (at item 18) last: it is handed on as one, its first reading's time (item 33) told back from the
            // newest.
            wrapped = false;
            changed = logger->SetStatusBit(Type3Model::kStatusWrapped, false) &&
                      logger->SetItem<uint8_t>(header, logger->StatusByte(), kItemStatus) &&
                      TellFirstReading(*logger, header, stored);
        }
        // The model keeps the header it was handed: it is handed the changed one too.
        if (!changed || !model.OnReply(header, nullptr)) {
            Fail(kErrorDataGroupMissing);
            return false;
        }
    }
    // The readings the header names must lie inside the group.
    const uint32_t count = logger->Item<uint32_t>(header, kItemCount).value_or(0);
    if (uint64_t{kGroupHeaderLength} + headerSize + count > contentEnd) {
        Fail(kErrorDataGroupMissing);
        return false;
    }
    blocks.push_back(std::move(status));
    blocks.push_back(header);

    // The readings, behind the header as in the logger's memory.
    const uint32_t zeros = wrapped ? 1 : 0;
    if (count + zeros != 0) {
        ByteBuffer readings;
        if (!BuildReadingsBlock(readings, Type3Model::kAreaMemory, headerSize, g + kGroupHeaderLength + headerSize,
                                count, zeros)) {
            Fail(kErrorOutOfMemory, count + zeros);
            return false;
        }
        if (!model.OnReply(readings, nullptr)) {
            return false;
        }
        blocks.push_back(std::move(readings));
    }
    return true;
}

} // namespace kx
