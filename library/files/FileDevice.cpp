#include "files/FileDevice.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/FileStream.h"
#include "devices/DeviceFactories.h"
#include "files/TemplateInformation.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kx {

namespace {

// What a device without a model saves in place of the model's state.
constexpr uint32_t kModelStateSize = 12;
// An extended block's fixed fields: kind, part, layout, entry count and data size.
constexpr uint32_t kBlockFieldsSize = 20;
// A typed information record: u32 size, u32 type, body.
constexpr uint32_t kTypedHeadSize = 8;
// The thermometer and its database group, whose block answers in other layouts too.
constexpr uint32_t kThermometerType = 7;
constexpr uint32_t kDatabasePart = 1;

void InitSized(uint8_t* record, uint32_t size) {
    std::memset(record, 0, size);
    platform::StoreLE32(record, size);
}

// The bytes the stream holds from its position to its end; 0 when that cannot be told.
uint64_t Remaining(FileStream& stream) {
    uint64_t size = 0;
    if (!stream.Size(size)) {
        return 0;
    }
    return size - std::min(size, stream.Position());
}

// A stream that ends early or holds what cannot be read is a corrupt file, whatever the stream recorded on
// the way; a failed allocation keeps its own code.
bool Corrupt(FileStream& stream) {
    if (PendingError(stream.Connection()) != kErrorOutOfMemory) {
        stream.SetError(kErrorFileCorrupt, 0, stream.Path());
    }
    return false;
}

bool ReadU32(FileStream& stream, uint32_t& value) {
    uint8_t bytes[4];
    if (!stream.Read(bytes, 4)) {
        return false;
    }
    value = platform::LoadLE32(bytes);
    return true;
}

// Passes over bytes by reading them, so that the running checksum covers them as it covers the rest.
bool Skip(FileStream& stream, uint64_t count) {
    uint8_t scratch[256];
    while (count != 0) {
        const auto step = static_cast<uint32_t>(std::min<uint64_t>(count, sizeof scratch));
        if (!stream.Read(scratch, step)) {
            return false;
        }
        count -= step;
    }
    return true;
}

// A sized record read into a member of size bytes: what the file holds of it, the rest zero, the member's
// size word size afterwards. A stored size beyond the file's end is a corrupt file.
bool ReadSized(FileStream& stream, uint8_t* member, uint32_t size) {
    uint32_t stored = 0;
    if (!ReadU32(stream, stored)) {
        return Corrupt(stream);
    }
    InitSized(member, size);
    if (stored <= 4) {
        return true;
    }
    if (stored - 4 > Remaining(stream)) {
        return Corrupt(stream);
    }
    const uint32_t taken = std::min(stored, size) - 4;
    if (!stream.Read(member + 4, taken) || !Skip(stream, stored - 4 - taken)) {
        return Corrupt(stream);
    }
    return true;
}

// A record written whole, first u32 its size; an empty one as u32 0.
bool ReadWhole(FileStream& stream, std::vector<uint8_t>& record) {
    record.clear();
    uint32_t stored = 0;
    if (!ReadU32(stream, stored)) {
        return Corrupt(stream);
    }
    if (stored < 5) {
        return true;
    }
    if (stored - 4 > Remaining(stream)) {
        return Corrupt(stream);
    }
    record.resize(stored);
    platform::StoreLE32(record.data(), stored);
    return stream.Read(record.data() + 4, stored - 4) || Corrupt(stream);
}

bool WriteWhole(FileStream& stream, const std::vector<uint8_t>& record) {
    if (record.empty()) {
        stream.WriteU32(0);
        return true;
    }
    return stream.Write(record.data(), static_cast<uint32_t>(record.size()));
}

// The header record in its two layouts. The full one is 264 bytes; a caller's record of 169 bytes or more
// takes it (as far as the record reaches). The older short layout is the full one without bytes 100 to 195:
// everything up to byte 100 lies at the same place in both (the device type, the configuration and
// settings words, the flag bits, and the 32 bytes of the name text from byte 68 on, of the full layout's
// 128), the 64-byte model text lies at 100 instead of 196, and the last u32 at 164 instead of 260, so that
// a short record of 168 bytes holds every field but the longer name text's end.
constexpr uint32_t kFullHeaderFrom = 169;
constexpr uint32_t kShortCommonEnd = 100;
constexpr uint32_t kNameTextAt = 68;
constexpr uint32_t kNameTextEnd = 196;
constexpr uint32_t kFullModelAt = 196;
constexpr uint32_t kShortModelAt = 100;
constexpr uint32_t kModelTextSize = 64;
constexpr uint32_t kFullLastAt = 260;
constexpr uint32_t kShortLastAt = 164;
constexpr uint32_t kShortHeaderSize = 168;

// A zero-terminated text of up to `sourceSize` bytes into a field of `fieldSize` bytes: as much of it as fits
// with its terminator, the rest of the field zero.
void PutText(uint8_t* field, uint32_t fieldSize, const uint8_t* source, uint32_t sourceSize) {
    if (fieldSize == 0) {
        return;
    }
    const size_t n = strnlen(reinterpret_cast<const char*>(source), std::min(sourceSize, fieldSize - 1));
    std::memset(field, 0, fieldSize);
    std::memcpy(field, source, n);
}

// The stored full header into a caller's short record of `size` bytes (below 169), zeroed before.
void ToShortHeader(const uint8_t* full, uint8_t* record, uint32_t size) {
    std::memcpy(record + 4, full + 4, std::min(size, kShortCommonEnd) - 4);
    // Cut to the short layout's 32 bytes, the name text keeps its terminator.
    if (size >= kShortCommonEnd) {
        PutText(record + kNameTextAt, kShortCommonEnd - kNameTextAt, full + kNameTextAt, kNameTextEnd - kNameTextAt);
    }
    if (size > kShortModelAt) {
        PutText(record + kShortModelAt, std::min(size, kShortModelAt + kModelTextSize) - kShortModelAt,
                full + kFullModelAt, kModelTextSize);
    }
    if (size >= kShortHeaderSize) {
        std::memcpy(record + kShortLastAt, full + kFullLastAt, 4);
    }
}

// A caller's short record (its size word below 169) into the full stored header.
void FromShortHeader(const uint8_t* record, uint8_t* full) {
    const uint32_t size = platform::LoadLE32(record);
    InitSized(full, FileDevice::kHeaderSize);
    if (size <= 4) {
        return;
    }
    std::memcpy(full + 4, record + 4, std::min(size, kShortCommonEnd) - 4);
    if (size > kShortModelAt) {
        std::memcpy(full + kFullModelAt, record + kShortModelAt,
                    std::min(size, kShortModelAt + kModelTextSize) - kShortModelAt);
    }
    if (size >= kShortHeaderSize) {
        std::memcpy(full + kFullLastAt, record + kShortLastAt, 4);
    }
}

} // namespace

FileDevice::FileDevice(ConnectionRecord* connection) : StandInDevice(connection, kFileDeviceType) {
    InitSized(records_.status, kStatusSize);
    InitSized(records_.header, kHeaderSize);
    InitSized(records_.record74, kRecord74Size);
    InitSized(records_.templateInfo, kTemplateInfoSize);
    InstallState(std::make_unique<FileDeviceState>(connection));
}

int32_t FileDevice::CreateInfoObject() {
    return 1;
}

int32_t FileDevice::CreateModel() {
    return 1;
}

uint32_t FileDevice::TemplateType() const {
    return platform::LoadLE32(records_.header + 4);
}

uint32_t FileDevice::AnsweredType(const InformationRequest& request) const {
    if (TemplateType() != 0) {
        return TemplateType();
    }
    for (const void* record : {request.display, request.information}) {
        if (record != nullptr && platform::LoadLE32(static_cast<const uint8_t*>(record)) >= kTypedHeadSize) {
            if (const uint32_t type = platform::LoadLE32(static_cast<const uint8_t*>(record) + 4); type != 0) {
                return type;
            }
        }
    }
    return 0;
}

int32_t FileDevice::GetAboutInfo(void* record, uint32_t) {
    if (record == nullptr) {
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(record);
    bytes[8] = 0;
    platform::StoreLE32(bytes + 4, TemplateType());
    // The header record's name text in the about record's text field, as far as the record reaches.
    const uint32_t size = platform::LoadLE32(bytes);
    if (size > kAboutDescriptionOffset) {
        PutText(bytes + kAboutDescriptionOffset, size - kAboutDescriptionOffset, records_.header + kNameTextAt,
                kNameTextEnd - kNameTextAt);
    }
    return 1;
}

int32_t FileDevice::GetInfo(InformationRequest* request, uint32_t flags) {
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    if (request->about != nullptr) {
        GetAboutInfo(request->about, flags);
    }
    const auto copyInto = [](void* target, const uint8_t* stored, uint32_t storedSize) {
        auto* bytes = static_cast<uint8_t*>(target);
        const uint32_t size = platform::LoadLE32(bytes);
        if (size > 4) {
            std::memcpy(bytes + 4, stored + 4, std::min(size, storedSize) - 4);
        }
    };
    if (request->timing != nullptr) {
        copyInto(request->timing, records_.status, kStatusSize);
    }
    if (request->information != nullptr) {
        auto* bytes = static_cast<uint8_t*>(request->information);
        const uint32_t size = platform::LoadLE32(bytes);
        // Only a record of the template's own device type takes the stored one.
        if (size >= 8 && platform::LoadLE32(bytes + 4) == TemplateType()) {
            std::memset(bytes + 4, 0, size - 4);
            if (size >= kFullHeaderFrom) {
                copyInto(bytes, records_.header, kHeaderSize);
            } else {
                ToShortHeader(records_.header, bytes, size);
            }
        }
    }
    // What the template holds none of is answered with the defaults of the device type it answers for.
    const uint32_t answeredType = AnsweredType(*request);
    const bool defaults = HasTemplateDefaults(answeredType);
    InformationRequest missing;
    if (request->display != nullptr) {
        auto* bytes = static_cast<uint8_t*>(request->display);
        const uint32_t size = platform::LoadLE32(bytes);
        if (size >= kTypedHeadSize) {
            const uint32_t type = platform::LoadLE32(bytes + 4);
            std::memset(bytes + kTypedHeadSize, 0, size - kTypedHeadSize);
            if (const uint8_t* stored = Slot(type)) {
                const auto storedSize = static_cast<uint32_t>(records_.slots[type].size());
                std::memcpy(bytes + kTypedHeadSize, stored + kTypedHeadSize,
                            std::min(size, storedSize) - kTypedHeadSize);
            } else if (defaults && type == answeredType) {
                missing.display = bytes;
            }
        }
    }
    if (request->memory != nullptr) {
        copyInto(request->memory, records_.record74, kRecord74Size);
    }
    if (request->channels != nullptr && channels_.empty() && defaults) {
        missing.channels = request->channels;
        missing.channelCount = request->channelCount;
    } else if (request->channels != nullptr) {
        for (uint32_t i = 0; i < request->channelCount; ++i) {
            if (request->channels[i] == nullptr) {
                continue;
            }
            auto* bytes = static_cast<uint8_t*>(request->channels[i]);
            std::memset(bytes + 4, 0, kChannelRecordSize - 4);
            if (i < channels_.size()) {
                std::memcpy(bytes + 4, channels_[i].data() + 4, kChannelRecordSize - 4);
            }
        }
    }
    try {
        if (missing.display != nullptr || missing.channels != nullptr) {
            FillTemplateDefaults(connection_, answeredType, missing);
        }
        CompleteTemplateInformation(answeredType, *request);
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory);
    }
    return 1;
}

int32_t FileDevice::SetInfo(InformationRequest* request, uint32_t) {
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    const auto store = [](uint8_t* member, uint32_t memberSize, const void* source) {
        const auto* bytes = static_cast<const uint8_t*>(source);
        const uint32_t size = platform::LoadLE32(bytes);
        InitSized(member, memberSize);
        if (size > 4) {
            std::memcpy(member + 4, bytes + 4, std::min(size, memberSize) - 4);
        }
    };
    try {
        if (request->information != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(request->information);
            if (platform::LoadLE32(bytes) >= kFullHeaderFrom) {
                store(records_.header, kHeaderSize, bytes);
            } else {
                FromShortHeader(bytes, records_.header);
            }
        }
        // The about record goes in after the header record: a thermometer's header record leaves its device
        // type word 0, while the about record always names the type.
        if (request->about != nullptr) {
            const auto* about = static_cast<const uint8_t*>(request->about);
            const uint32_t size = platform::LoadLE32(about);
            platform::StoreLE32(records_.header + 4, platform::LoadLE32(about + 4));
            if (size > kAboutDescriptionOffset) {
                PutText(records_.header + kNameTextAt, kNameTextEnd - kNameTextAt, about + kAboutDescriptionOffset,
                        size - kAboutDescriptionOffset);
            }
        }
        if (request->timing != nullptr) {
            store(records_.status, kStatusSize, request->timing);
        }
        if (request->memory != nullptr) {
            store(records_.record74, kRecord74Size, request->memory);
        }
        if (request->display != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(request->display);
            const uint32_t size = platform::LoadLE32(bytes);
            const uint32_t type = size >= kTypedHeadSize ? platform::LoadLE32(bytes + 4) : 0;
            // Types 1 to 13 have a slot each; slot 0 stays empty.
            if (type >= 1 && type < kSlotCount) {
                records_.slots[type].assign(bytes, bytes + size);
            }
        }
        if (request->channels != nullptr) {
            std::vector<std::vector<uint8_t>> channels;
            for (uint32_t i = 0; i < request->channelCount; ++i) {
                const auto* bytes = static_cast<const uint8_t*>(request->channels[i]);
                if (bytes == nullptr || platform::LoadLE32(bytes) <= 3) {
                    channels_.clear();
                    return Fail(kErrorInvalidItem);
                }
                channels.emplace_back(bytes, bytes + kChannelRecordSize);
            }
            channels_ = std::move(channels);
        }
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory);
    }
    return 1;
}

int32_t FileDevice::GetVersionInfo(void* record, uint32_t) {
    if (record == nullptr) {
        return 1;
    }
    auto* bytes = static_cast<uint8_t*>(record);
    InitSized(bytes, platform::LoadLE32(bytes));
    platform::StoreLE32(bytes + 4, kFileDeviceType);
    return 1;
}

int32_t FileDevice::GetPassword(char* text, uint16_t, uint32_t, uint32_t) {
    if (text != nullptr) {
        text[0] = '\0';
    }
    return NotSupported();
}

int32_t FileDevice::GetSerialText(char* buffer, uint32_t capacity, uint32_t) {
    if (buffer != nullptr && capacity != 0) {
        buffer[0] = '\0';
    }
    return NotSupported();
}

int32_t FileDevice::CachePasswordEntry(uint32_t, uint32_t) {
    return NotSupported();
}

int32_t FileDevice::PasswordProtection(void* record, uint32_t) {
    if (record == nullptr) {
        return Fail(kErrorBadArgument);
    }
    auto* bytes = static_cast<uint8_t*>(record);
    InitSized(bytes, platform::LoadLE32(bytes));
    return 1;
}

bool FileDevice::LoadBasePart(FileStream& stream) {
    DeviceStreamHeader header;
    uint8_t modelState[kModelStateSize];
    if (!header.Read(stream) || !stream.Read(modelState, sizeof modelState)) {
        return Corrupt(stream);
    }
    if (!readSide_.Image().Read(stream, static_cast<const DeviceModel*>(nullptr))) {
        return Corrupt(stream);
    }
    if (!writeSide_.Image().Assign(readSide_.Image())) {
        Fail(kErrorOutOfMemory);
        return false;
    }
    uint32_t length = 0;
    if (!ReadU32(stream, length) || length > Remaining(stream)) {
        return Corrupt(stream);
    }
    std::vector<uint8_t> custom(length);
    if (length != 0 && !stream.Read(custom.data(), length)) {
        return Corrupt(stream);
    }
    return SetCustomData(length != 0 ? custom.data() : nullptr, length) != 0;
}

bool FileDevice::LoadRecords(FileStream& stream, Records& records) {
    if (!ReadSized(stream, records.status, kStatusSize) || !ReadSized(stream, records.header, kHeaderSize) ||
        !ReadSized(stream, records.record74, kRecord74Size)) {
        return false;
    }
    uint32_t slotCount = 0;
    if (!ReadU32(stream, slotCount) || slotCount > kSlotCount) {
        return Corrupt(stream);
    }
    for (uint32_t k = 0; k < slotCount; ++k) {
        if (!ReadWhole(stream, records.slots[k])) {
            return false;
        }
        // A record shorter than its size and type words, or one of another type than its slot, is no record.
        if (!records.slots[k].empty() && (records.slots[k].size() < kTypedHeadSize || k == 0 ||
                                          platform::LoadLE32(records.slots[k].data() + 4) != k)) {
            return Corrupt(stream);
        }
    }
    uint32_t blockCount = 0;
    if (!ReadU32(stream, blockCount) || blockCount > Remaining(stream) / kBlockFieldsSize) {
        return Corrupt(stream);
    }
    records.blocks.resize(blockCount);
    for (ExtendedInfoBlock& block : records.blocks) {
        uint8_t fields[kBlockFieldsSize];
        if (!stream.Read(fields, sizeof fields)) {
            return Corrupt(stream);
        }
        block.kind = platform::LoadLE32(fields);
        block.part = platform::LoadLE32(fields + 4);
        block.layout = platform::LoadLE32(fields + 8);
        const uint32_t entryCount = platform::LoadLE32(fields + 12);
        const uint32_t dataSize = platform::LoadLE32(fields + 16);
        if (dataSize > Remaining(stream)) {
            return Corrupt(stream);
        }
        std::vector<uint8_t> data(dataSize);
        if (dataSize != 0 && !stream.Read(data.data(), dataSize)) {
            return Corrupt(stream);
        }
        // Entries beyond the data, or texts outside the block: the file is corrupt.
        if (!block.AssignStored(entryCount, data)) {
            return Corrupt(stream);
        }
    }
    return ReadSized(stream, records.templateInfo, kTemplateInfoSize) && ReadWhole(stream, records.extra);
}

int32_t FileDevice::LoadFromStream(FileStream& stream) {
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    stream.SetError(kErrorNone);
    try {
        if (!LoadBasePart(stream)) {
            return 0;
        }
        auto loaded = std::make_unique<Records>();
        if (!LoadRecords(stream, *loaded)) {
            return 0;
        }
        records_ = std::move(*loaded);
        channels_.clear();
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory);
    }
    return 1;
}

int32_t FileDevice::SaveToStream(FileStream& stream) {
    if (DeviceBase::SaveToStream(stream) == 0) {
        return 0;
    }
    stream.Write(records_.status, kStatusSize);
    stream.Write(records_.header, kHeaderSize);
    stream.Write(records_.record74, kRecord74Size);
    stream.WriteU32(kSlotCount);
    for (const std::vector<uint8_t>& slot : records_.slots) {
        WriteWhole(stream, slot);
    }
    // Only blocks that hold data are kept, in the file's layout.
    std::vector<std::vector<uint8_t>> stored;
    try {
        stored.reserve(records_.blocks.size());
        for (const ExtendedInfoBlock& block : records_.blocks) {
            stored.push_back(block.Stored());
        }
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory);
    }
    const auto count = static_cast<uint32_t>(
        std::count_if(stored.begin(), stored.end(), [](const std::vector<uint8_t>& data) { return !data.empty(); }));
    stream.WriteU32(count);
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].empty()) {
            continue;
        }
        const ExtendedInfoBlock& block = records_.blocks[i];
        stream.WriteU32(block.kind).WriteU32(block.part).WriteU32(block.layout).WriteU32(block.entryCount);
        stream.WriteU32(static_cast<uint32_t>(stored[i].size()));
        stream.Write(stored[i].data(), static_cast<uint32_t>(stored[i].size()));
    }
    stream.Write(records_.templateInfo, kTemplateInfoSize);
    WriteWhole(stream, records_.extra);
    return PendingError(stream.Connection()) == kErrorNone ? 1 : 0;
}

ExtendedInfoBlock* FileDevice::FindBlock(uint32_t kind, uint32_t part) {
    for (ExtendedInfoBlock& block : records_.blocks) {
        if (block.kind == kind && block.part == part) {
            return &block;
        }
    }
    return nullptr;
}

int32_t FileDevice::GetExtendedInfo(void* raw, uint32_t) {
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    request->sizeNeeded = 0;
    request->entryCount = 0;
    request->state = State();
    GetStatusWord(&request->statusWord);
    auto* buffer = static_cast<uint8_t*>(request->buffer);
    std::vector<uint8_t> answer;
    uint32_t count = 0;
    try {
        const ExtendedInfoBlock* block = FindBlock(request->modelId, request->selector);
        if (block != nullptr) {
            if (!block->Answer(request->kind, buffer, answer)) {
                return NotSupported();
            }
            count = block->entryCount;
            // Layout 0 learns which layout it got, so that the records can be written back in it.
            if (request->kind == 0) {
                request->kind = block->layout;
            }
        } else if (request->modelId == kThermometerType && request->selector == kDatabasePart &&
                   (request->kind == 2 || request->kind == 3)) {
            answer = ExtendedInfoBlock::EmptyDatabaseHead(buffer);
        } else if (!ExtendedInfoBlock::Supported(request->modelId, request->selector, request->kind) &&
                   request->kind != 0) {
            return NotSupported();
        }
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory);
    }
    request->sizeNeeded = static_cast<uint32_t>(answer.size());
    // As an instrument answers: the records are written only when the buffer holds them all.
    if (buffer != nullptr && !answer.empty() && answer.size() <= request->bufferSize) {
        std::memcpy(buffer, answer.data(), answer.size());
        request->entryCount = count;
    }
    return 1;
}

int32_t FileDevice::SetExtendedInfo(void* raw, uint32_t) {
    auto* request = static_cast<ExtendedInfoRequest*>(raw);
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    // A write names its layout: there is no stored one to fall back on.
    if (request->kind == 0) {
        return NotSupported();
    }
    try {
        ExtendedInfoBlock block(request->modelId, request->selector, request->kind);
        const uint32_t code = block.AssignFromCaller(request->buffer, request->bufferSize, request->entryCount);
        if (code != 0) {
            return Fail(code);
        }
        if (ExtendedInfoBlock* stored = FindBlock(block.kind, block.part)) {
            *stored = std::move(block);
        } else {
            records_.blocks.push_back(std::move(block));
        }
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory, request->bufferSize);
    }
    return 1;
}

namespace {

struct TemplateMasks {
    uint16_t flags;
    uint16_t mask6;
    uint16_t mask10;
    uint16_t entries;
    uint16_t entryMask;
    uint32_t listCount;
};

TemplateMasks MasksOf(uint32_t kind) {
    switch (kind) {
    case 1:
        return {0x2F, 1, 5, 2, 0xBFEE, 0};
    case 2:
        return {0x2F, 0, 5, 9, 0xBFFF, 0};
    case 3:
        return {0x2F, 0, 5, 1, 0x20C6, 0};
    case 4:
        return {0x3F, 0, 5, 1, 0xBFEE, 0};
    case 5:
    case 9:
    case 11:
        return {0, 0x10, 0xC, 0, 0, 1};
    case 7:
        return {0, 0xE, 5, 0, 0, 5};
    case 10:
        return {0x2F, 1, 5, 3, 0xBFEE, 0};
    default:
        return {0, 0, 0, 0, 0, 0};
    }
}

} // namespace

int32_t FileDevice::GetTemplateInfo(uint32_t kind, void* record, void* extra) {
    if (record != nullptr) {
        auto* bytes = static_cast<uint8_t*>(record);
        const uint32_t size = platform::LoadLE32(bytes);
        if (size > kTemplateInfoSize) {
            std::memset(bytes + 4, 0, size - 4);
        }
        const uint32_t taken = std::min(size, kTemplateInfoSize);
        if (taken > 4) {
            std::memcpy(bytes + 4, records_.templateInfo + 4, taken - 4);
        }
        // The masks are worked out afresh for the kind: every mask field the record reaches is cleared of what
        // was stored and then takes the kind's bits, so that a shorter record never carries stale masks.
        const auto reaches = [taken](uint32_t at, uint32_t width) { return at + width <= taken; };
        const auto orWord = [&](uint32_t at, uint16_t bits) {
            if (reaches(at, 2)) {
                platform::StoreLE16(bytes + at, static_cast<uint16_t>(platform::LoadLE16(bytes + at) | bits));
            }
        };
        const auto setWord = [&](uint32_t at, uint16_t value) {
            if (reaches(at, 2)) {
                platform::StoreLE16(bytes + at, value);
            }
        };
        constexpr uint32_t kEntriesAt = 112;
        constexpr uint32_t kEntrySize = 6;
        constexpr uint32_t kEntryCount = 16;
        constexpr uint32_t kListCountAt = 212;
        const TemplateMasks masks = MasksOf(kind == 0 ? TemplateType() : kind);
        orWord(4, masks.flags);
        setWord(6, masks.mask6);
        setWord(10, masks.mask10);
        setWord(14, 0);
        if (taken > kEntriesAt) {
            std::memset(bytes + kEntriesAt, 0, std::min(taken, kEntriesAt + kEntrySize * kEntryCount) - kEntriesAt);
        }
        for (uint32_t i = 0; i < masks.entries; ++i) {
            setWord(kEntriesAt + kEntrySize * i, masks.entryMask);
        }
        if (reaches(kListCountAt, 4)) {
            platform::StoreLE32(bytes + kListCountAt, masks.listCount);
        }
    }
    if (extra != nullptr) {
        auto* bytes = static_cast<uint8_t*>(extra);
        const uint32_t size = platform::LoadLE32(bytes);
        if (size > 4) {
            std::memset(bytes + 4, 0, size - 4);
            const auto taken = static_cast<uint32_t>(std::min<uint64_t>(size, records_.extra.size()));
            if (taken > 4) {
                std::memcpy(bytes + 4, records_.extra.data() + 4, taken - 4);
            }
        }
    }
    return 1;
}

int32_t FileDevice::SetTemplateInfo(uint32_t, const void* record, const void* extra) {
    if (record != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(record);
        const uint32_t size = platform::LoadLE32(bytes);
        InitSized(records_.templateInfo, kTemplateInfoSize);
        if (size > 4) {
            std::memcpy(records_.templateInfo + 4, bytes + 4, std::min(size, kTemplateInfoSize) - 4);
        }
    }
    if (extra != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(extra);
        const uint32_t size = platform::LoadLE32(bytes);
        try {
            if (size < 5) {
                records_.extra.clear();
            } else {
                records_.extra.assign(bytes, bytes + size);
            }
        } catch (const std::bad_alloc&) {
            return Fail(kErrorOutOfMemory, size);
        }
    }
    return 1;
}

} // namespace kx
