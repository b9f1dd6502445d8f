// Exports that make, fill, read and apply templates. A template is a handle holding a template device
// (files/FileDevice.h): the settings, extended blocks and template information of a device, without the
// device. A template handle has state bit 1 and a connection that reaches no port.
//
// An apply reads the target device's configuration, merges into it what the template selects (by the rule
// of api/TemplateMerge.h, with the device family's field table), writes it back, then writes the
// selected extended blocks. The device's own refusals stay in force throughout: a thermometer holding
// readings that were never saved refuses before anything is read.
#include "api/CallFrame.h"
#include "api/DeviceFront.h"
#include "api/DeviceHandle.h"
#include "api/ExportGuard.h"
#include "api/KeptPasswordEntries.h"
#include "api/TemplateMerge.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/InfoRecord.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "devices/TemplateExtraBlocks.h"
#include "devices/thermometer/Type7TemplateMerge.h"
#include "files/FileDevice.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"
#include "platform/LastError.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using namespace kx;

namespace {

constexpr uint32_t kTemplateChannels = 16;
constexpr uint32_t kTemplateInfoSize = FileDevice::kTemplateInfoSize;
// Template information: the masks of the general groups (selection, content), and the extended blocks.
constexpr uint32_t kGroupMaskOffsets[3][2] = {{4, 6}, {8, 10}, {12, 14}};
constexpr uint32_t kBlocksPresentOffset = 208;
constexpr uint32_t kBlocksToApplyOffset = 212;
// The level an apply needs the device to grant.
constexpr uint32_t kApplyLevel = 1;
// The extra block's u16 behind its size word.
constexpr uint32_t kExtraWordOffset = 4;

struct DeleteHandle {
    void operator()(DeviceHandle* handle) const { DeleteDeviceHandle(handle); }
};
using HandlePtr = std::unique_ptr<DeviceHandle, DeleteHandle>;

// A zeroed record of the size with its size word set; a failed allocation reports the size.
std::vector<uint8_t> Sized(uint32_t size) {
    try {
        std::vector<uint8_t> record(size, 0);
        platform::StoreLE32(record.data(), size);
        return record;
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError(size);
    }
}

// The template device of a handle that holds a template; null for any other handle, without an error.
FileDevice* TemplateOf(DeviceHandle* handle) {
    if (IsBadDeviceHandle(handle) || (handle->stateFlags & kHandleStateTemplate) == 0) {
        return nullptr;
    }
    return dynamic_cast<FileDevice*>(handle->device);
}

// The configuration records a derive or an apply reads and writes: the records of the information request
// of those exports, the channel records and the device type's typed information record.
struct Configuration {
    std::vector<uint8_t> information = Sized(kInformationRecordSize);
    std::vector<uint8_t> memory = Sized(kMemoryRecordSize);
    std::vector<uint8_t> timing = Sized(kTimingRecordSize);
    std::vector<uint8_t> channelBlock;
    std::vector<void*> channels;
    InfoRecordPtr info;

    // The channel records, zeroed with their size words; with defaultScale every entry of every record asks
    // for that temperature scale.
    void MakeChannels(uint32_t count, uint16_t defaultScale) {
        const uint32_t total = count * ChannelRecord::kSize;
        try {
            channelBlock.assign(total, 0);
            channels.resize(count);
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryError(total);
        }
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* record = channelBlock.data() + i * ChannelRecord::kSize;
            platform::StoreLE32(record, ChannelRecord::kSize);
            for (uint32_t k = 0; defaultScale != 0 && k < ChannelRecord::kEntryCount; ++k) {
                platform::StoreLE16(record + offsetof(ChannelRecord, entries) + k * sizeof(ChannelRecordEntry) +
                                        offsetof(ChannelRecordEntry, scale),
                                    defaultScale);
            }
            channels[i] = record;
        }
    }

    InformationRequest Request() {
        InformationRequest request;
        request.information = information.data();
        request.memory = memory.data();
        request.timing = timing.data();
        request.channels = channels.empty() ? nullptr : channels.data();
        request.channelCount = static_cast<uint16_t>(channels.size());
        request.display = info.get();
        return request;
    }

    TemplateRecords Records() {
        TemplateRecords records;
        records.Set(TemplateRecord::Information, information.data());
        records.Set(TemplateRecord::Memory, memory.data());
        records.Set(TemplateRecord::Timing, timing.data());
        records.Set(TemplateRecord::Display, info.get());
        return records;
    }
};

// The serial text of an about record, the key of the device's password entries.
std::string AboutKey(const std::vector<uint8_t>& about) {
    const char* text = reinterpret_cast<const char*>(about.data() + kAboutTextOffset);
    return std::string(text, strnlen(text, kAboutSerialLength));
}

// The reason a template device recorded, passed on to the connection the caller reads.
void PassOn(const ConnectionRecord* from, ConnectionRecord* to, uint32_t fallback) {
    if (IsInvalidContext(to)) {
        return;
    }
    if (!IsInvalidContext(from) && from->errorCode != kErrorNone) {
        ReportError(to, from->errorCode, from->extendedError, from->errorContext);
    } else if (to->errorCode == kErrorNone) {
        ReportError(to, fallback);
    }
}

// The extended blocks a derive copies, by device type: selector and layout.
std::vector<std::pair<uint32_t, uint32_t>> DerivedBlocks(uint32_t deviceType) {
    switch (deviceType) {
    case 5:
        return {{1, 1}};
    case 7:
        // The database with its header and corrective actions, so that nothing of it is lost; the users.
        return {{1, 3}, {4, 1}};
    default:
        return {};
    }
}

// A buffer for an extended block, kept in 8-byte words: the block's records hold pointers.
std::vector<uint64_t> BlockBuffer(uint32_t size) {
    try {
        return std::vector<uint64_t>(size / sizeof(uint64_t) + 1, 0);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError(size);
    }
}

ExtendedInfoRequest BlockRequest(uint32_t deviceType, uint32_t selector, uint32_t layout) {
    ExtendedInfoRequest request;
    request.modelId = deviceType;
    request.selector = selector;
    request.kind = layout;
    return request;
}

} // namespace

extern "C" {

KX_API DeviceHandle* Kestralogix_CreateTemplate(void* userPointer) {
    try {
        HandlePtr handle(NewDeviceHandle(userPointer));
        CreateConnection(handle.get(), userPointer);
        ConnectionRecord* connection = handle->connection;
        connection->parameters.kind = kConnectionKindNoPort;
        std::unique_ptr<DeviceBase> device = DeviceBaseFactory(connection, kFileDeviceType);
        if (!device) {
            return nullptr;
        }
        handle->device = device.release();
        handle->stateFlags |= kHandleStateTemplate;
        connection->parameters.options = static_cast<uint16_t>(
            (connection->parameters.options | kConnectionOptionTemplate) & ~kConnectionOptionTemplateClear);
        return handle.release();
    } catch (...) {
        return nullptr;
    }
}

KX_API int32_t Kestralogix_GetTemplateInfo(DeviceHandle* handle, uint32_t which, void* record, void* extra) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        FileDevice* device = TemplateOf(handle);
        return device != nullptr ? device->GetTemplateInfo(which, record, extra) : 0;
    });
}

KX_API int32_t Kestralogix_SetTemplateInfo(DeviceHandle* handle, uint32_t which, const void* record,
                                           const void* extra) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        FileDevice* device = TemplateOf(handle);
        return device != nullptr ? device->SetTemplateInfo(which, record, extra) : 0;
    });
}

KX_API DeviceHandle* Kestralogix_DeriveTemplate(void* userPointer, DeviceHandle* source) {
    return GuardExport(source, static_cast<DeviceHandle*>(nullptr), [&]() -> DeviceHandle* {
        const LinkUseScope uses(source);
        if (CheckDeviceConnection(source) == nullptr) {
            return nullptr;
        }
        DeviceBase* device = source->device;
        ConnectionRecord* connection = source->connection;
        const uint64_t deviceSerial = device->Serial();
        const uint64_t connectionSerial = ConnectionSerial(connection);
        const auto gone = [&] { return !DeviceBase::IsLive(device, deviceSerial); };
        const auto abandoned = [&]() -> DeviceHandle* {
            ReportError(IsLiveConnection(connection, connectionSerial) ? connection : nullptr, kErrorCancelled);
            return nullptr;
        };

        std::vector<uint8_t> about = Sized(kAboutRecordSize);
        const int32_t told = device->GetAboutInfo(about.data(), 0);
        if (gone()) {
            return abandoned();
        }
        if (told == 0) {
            return nullptr;
        }
        const uint32_t deviceType = platform::LoadLE32(about.data() + 4);

        Configuration configuration;
        if (!AllocInfoRecord(connection, configuration.info, deviceType)) {
            return nullptr;
        }
        configuration.MakeChannels(kTemplateChannels, DefaultTemperatureScale());

        // The device's key has every level while its configuration is read, and loses them after; what the
        // caller held before stays.
        KeptPasswordEntries kept(connection);
        const std::string key = AboutKey(about);
        const auto keyLength = static_cast<int32_t>(key.size());
        device->SetPasswordLevel(0xFFFF, key.c_str(), keyLength);
        InformationRequest request = configuration.Request();
        const int32_t read = device->GetInfo(&request, 0);
        if (gone()) {
            return abandoned();
        }
        device->ForgetPassword(key.c_str(), keyLength);
        kept.Restore();
        if (read == 0) {
            return nullptr;
        }
        // The header record names the device type the template is made from.
        platform::StoreLE32(configuration.information.data() + 4, deviceType);

        HandlePtr made(Kestralogix_CreateTemplate(userPointer));
        if (!made) {
            ReportError(connection, kErrorOutOfMemory);
            return nullptr;
        }
        auto* target = static_cast<FileDevice*>(made->device);
        request = configuration.Request();
        request.about = about.data();
        if (target->SetInfo(&request, 0) == 0) {
            PassOn(made->connection, connection, kErrorGeneral);
            return nullptr;
        }

        // Each block is read twice, for its size and then whole. A block the device does not hold (size 0)
        // leaves the template without one; a read that fails fails the derive.
        for (const auto& [selector, layout] : DerivedBlocks(deviceType)) {
            ExtendedInfoRequest ask = BlockRequest(deviceType, selector, layout);
            int32_t answer = device->GetExtendedInfo(&ask, 0);
            if (gone()) {
                return abandoned();
            }
            if (answer == 0) {
                return nullptr;
            }
            if (ask.sizeNeeded == 0) {
                continue;
            }
            std::vector<uint64_t> buffer = BlockBuffer(ask.sizeNeeded);
            ask.buffer = buffer.data();
            ask.bufferSize = ask.sizeNeeded;
            answer = device->GetExtendedInfo(&ask, 0);
            if (gone()) {
                return abandoned();
            }
            if (answer == 0) {
                return nullptr;
            }
            ExtendedInfoRequest put = BlockRequest(deviceType, selector, layout);
            put.buffer = buffer.data();
            put.bufferSize = ask.bufferSize;
            put.entryCount = ask.entryCount;
            if (target->SetExtendedInfo(&put, 0) == 0) {
                PassOn(made->connection, connection, kErrorGeneral);
                return nullptr;
            }
        }
        return made.release();
    });
}

KX_API int32_t Kestralogix_ApplyTemplate(DeviceHandle* handle, DeviceHandle* templateHandle, void* result,
                                         void* secondResult, uint32_t flags) {
    return GuardExport(handle, int32_t{0}, [&]() -> int32_t {
        if (result != nullptr) {
            const uint32_t size = platform::LoadLE32(static_cast<const uint8_t*>(result));
            if (size < kTemplateInfoSize) {
                platform::SetThreadLastError(kErrorBadArgument);
                return 0;
            }
            std::memset(result, 0, size);
        }
        FileDevice* source = TemplateOf(templateHandle);
        if (source == nullptr) {
            return 0;
        }
        const uint64_t templateSerial = HandleSerial(templateHandle);
        const LinkUseScope uses(handle);
        if (CheckDeviceConnection(handle) == nullptr) {
            return 0;
        }
        if ((handle->stateFlags & (kHandleStateTemplate | kHandleStateFromFile)) != 0 || handle->device == nullptr ||
            (handle->connection->parameters.kind & kConnectionClassSerial) == 0) {
            return 0;
        }
        DeviceBase* device = handle->device;
        ConnectionRecord* connection = handle->connection;
        const uint64_t deviceSerial = device->Serial();
        const uint64_t connectionSerial = ConnectionSerial(connection);
        // A progress callback may close either handle while the device works.
        const auto gone = [&] {
            return !DeviceBase::IsLive(device, deviceSerial) || !IsLiveHandle(templateHandle, templateSerial) ||
                   templateHandle->device != source;
        };
        const auto abandoned = [&]() -> int32_t {
            ReportError(IsLiveConnection(connection, connectionSerial) ? connection : nullptr, kErrorCancelled);
            return 0;
        };

        std::vector<uint8_t> about = Sized(kAboutRecordSize);
        int32_t answer = device->GetAboutInfo(about.data(), 0);
        if (gone()) {
            return abandoned();
        }
        if (answer == 0) {
            return 0;
        }
        const uint32_t deviceType = platform::LoadLE32(about.data() + 4);
        answer = device->SetLinkPassword(kApplyLevel);
        if (gone()) {
            return abandoned();
        }
        if (answer == 0) {
            return 0;
        }
        answer = device->CheckReady();
        if (gone()) {
            return abandoned();
        }
        if (answer == 0) {
            return 0;
        }

        // The device's configuration.
        Configuration target;
        if (!AllocInfoRecord(connection, target.info, deviceType)) {
            return 0;
        }
        target.MakeChannels(kTemplateChannels, 0);
        InformationRequest request = target.Request();
        answer = device->GetInfo(&request, 0);
        if (gone()) {
            return abandoned();
        }
        if (answer == 0) {
            return 0;
        }

        // The template's. A template that names no device type serves any. Its typed record takes part only
        // when the template holds one of the device's type; without it the device's is not written either.
        Configuration stored;
        const uint32_t templateType = source->TemplateType();
        platform::StoreLE32(stored.information.data() + 4, templateType);
        stored.MakeChannels(kTemplateChannels, 0);
        const bool sameType = templateType == deviceType || templateType == 0;
        if (sameType && target.info && source->Slot(deviceType) != nullptr &&
            !AllocInfoRecord(connection, stored.info, deviceType)) {
            return 0;
        }
        if (!stored.info) {
            target.info.reset();
        }
        InformationRequest templateRequest = stored.Request();
        if (source->GetInfo(&templateRequest, 0) == 0) {
            PassOn(templateHandle->connection, connection, kErrorGeneral);
            return 0;
        }

        // The template information with the edit masks of the device's type, and the type's extra block.
        std::vector<uint8_t> information = Sized(kTemplateInfoSize);
        const uint32_t extraSize = TemplateExtraBlockSize(deviceType);
        std::vector<uint8_t> extra = extraSize != 0 ? Sized(extraSize) : std::vector<uint8_t>();
        source->GetTemplateInfo(deviceType, information.data(), extra.empty() ? nullptr : extra.data());
        const uint32_t blocks = platform::LoadLE32(information.data() + kBlocksPresentOffset) &
                                platform::LoadLE32(information.data() + kBlocksToApplyOffset);

        // The device's own blocks are read first: one it cannot read stops the apply before anything is
        // written; a damaged one (0x2000001F) is what the template is there to replace.
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if ((blocks & (1u << bit)) == 0) {
                continue;
            }
            ExtendedInfoRequest ask = BlockRequest(deviceType, 1u << bit, 1);
            answer = device->GetExtendedInfo(&ask, 0);
            if (gone()) {
                return abandoned();
            }
            if (answer == 0) {
                if (connection->errorCode != kErrorMemoryCorrupt) {
                    return 0;
                }
                ReportError(connection, kErrorNone);
            }
        }

        // The merge.
        const std::span<const TemplateField> fields = TemplateFieldsOf(deviceType);
        TemplateRecords into = target.Records();
        const TemplateRecords from = stored.Records();
        uint8_t* resultBytes = static_cast<uint8_t*>(result);
        for (uint32_t group = 0; group < 3; ++group) {
            const uint32_t bits = platform::LoadLE16(information.data() + kGroupMaskOffsets[group][0]) &
                                  platform::LoadLE16(information.data() + kGroupMaskOffsets[group][1]);
            const uint32_t applied =
                MergeTemplateGroup(fields, static_cast<TemplateGroup>(group + 1), bits, into, from);
            if (resultBytes != nullptr) {
                platform::StoreLE16(resultBytes + kGroupMaskOffsets[group][0], static_cast<uint16_t>(applied));
            }
        }
        // What goes with a block (the thermometer's request to clear its readings goes with its database) is
        // taken only when the template holds that block for the device's type and it is written below.
        uint32_t held = 0;
        for (const ExtendedInfoBlock& block : source->ExtendedBlocks()) {
            if (block.kind == deviceType && block.part != 0 && (block.part & (block.part - 1)) == 0) {
                held |= block.part;
            }
        }
        MergeTemplateGroup(fields, TemplateGroup::Extended, blocks & held, into, from);
        // The extra block's groups, recorded in the second result block (zeroed but for its size word).
        auto* second = static_cast<uint8_t*>(secondResult);
        const uint32_t secondSize = second != nullptr ? platform::LoadLE32(second) : 0;
        if (secondSize > 4) {
            std::memset(second + 4, 0, secondSize - 4);
        }
        if (deviceType == 7 && target.info) {
            uint32_t heldBack = 0;
            if (extra.size() >= kExtraWordOffset + 2) {
                heldBack = platform::LoadLE16(extra.data() + kExtraWordOffset);
            }
            const uint32_t groups = ~heldBack & ((1u << kType7ExtraGroups) - 1);
            const uint32_t applied = MergeTemplateGroup(fields, TemplateGroup::Extra, groups, into, from);
            if (secondSize >= kExtraWordOffset + 2) {
                platform::StoreLE16(second + kExtraWordOffset, static_cast<uint16_t>(applied));
            }
        }

        request = target.Request();
        answer = device->SetInfo(&request, flags);
        if (gone()) {
            return abandoned();
        }
        if (answer == 0) {
            return 0;
        }

        // The selected blocks the template holds, each in the layout it was stored in.
        uint32_t written = 0;
        for (uint32_t bit = 0; bit < 32; ++bit) {
            if ((blocks & (1u << bit)) == 0) {
                continue;
            }
            const uint32_t selector = 1u << bit;
            // Only a block kept for the device's own type: a template that serves any type may also hold
            // the blocks of other families, whose records this device would misread.
            const ExtendedInfoBlock* block = nullptr;
            for (const ExtendedInfoBlock& candidate : source->ExtendedBlocks()) {
                if (candidate.part == selector && candidate.kind == deviceType) {
                    block = &candidate;
                    break;
                }
            }
            if (block == nullptr) {
                continue;
            }
            const uint32_t layout = block->layout;
            ExtendedInfoRequest ask = BlockRequest(block->kind, selector, layout);
            if (source->GetExtendedInfo(&ask, 0) == 0) {
                PassOn(templateHandle->connection, connection, kErrorGeneral);
                return 0;
            }
            std::vector<uint64_t> buffer = BlockBuffer(ask.sizeNeeded);
            ask.buffer = buffer.data();
            ask.bufferSize = ask.sizeNeeded;
            if (source->GetExtendedInfo(&ask, 0) == 0) {
                PassOn(templateHandle->connection, connection, kErrorGeneral);
                return 0;
            }
            ExtendedInfoRequest put = BlockRequest(deviceType, selector, layout);
            put.buffer = buffer.data();
            put.bufferSize = ask.bufferSize;
            put.entryCount = ask.entryCount;
            answer = device->SetExtendedInfo(&put, flags);
            if (gone()) {
                return abandoned();
            }
            if (answer == 0) {
                return 0;
            }
            written |= selector;
        }
        if (resultBytes != nullptr) {
            platform::StoreLE32(resultBytes + kBlocksPresentOffset, written);
        }
        return 1;
    });
}

} // extern "C"
