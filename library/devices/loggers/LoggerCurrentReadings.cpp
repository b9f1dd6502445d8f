/*
 * Checks a current-readings call, then fetches the asked channels with one GetInfo and packs the
 * answers for the caller. ReadCurrentRecords reads the mask without a null test, so
 * CheckedChannelCount has to come first. The probe records sit in a local array, so the caller's
 * records and mask change only after the read went through.
 */
#include "devices/loggers/LoggerCurrentReadings.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace kx::logger_current {

uint32_t AskedChannels(uint32_t mask, uint32_t count) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. With mask 0x15 and
    // count 4 the result is 0x15 & 0x0F = 0x05.
    return count >= 32 ? mask : mask & ((1u << count) - 1u);
}

uint32_t CheckedChannelCount(const DeviceBase& device, const uint32_t* mask) {
    DeviceModel* model = device.Model();
    if (model == nullptr) {
        ReportError(device.Owner(), kErrorObjectMissing);
        return 0;
    }
    if (mask == nullptr) {
        ReportError(device.Owner(), kErrorBadArgument);
        return 0;
    }
    uint16_t count = 0;
    if (!model->QueryCapability(38, &count) || count == 0) {
        ReportError(device.Owner(), kErrorSensors);
        return 0;
    }
    return count;
}

int32_t ReadCurrentRecords(DeviceBase& device, uint8_t* items, uint32_t* mask, uint32_t count, uint32_t unitOffset) {
    // The cap keeps the packed records inside the local array of 16 * 24 = 384 bytes.
    count = std::min(count, kMostChannels);
    const uint32_t asked = AskedChannels(*mask, count);
    uint8_t entries[kMostChannels * kEntrySize] = {};
    uint32_t taken = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if ((asked & (1u << i)) == 0) {
            continue;
        }
        uint8_t* entry = entries + size_t{taken} * kEntrySize;
        platform::StoreLE32(entry, kEntrySize);
        if (items != nullptr) {
            std::memcpy(entry + unitOffset, items + size_t{taken} * kEntrySize + unitOffset, 2);
        }
        ++taken;
    }
    InformationRequest request;
    request.probe = entries;
    request.channelCount = static_cast<uint16_t>(count);
    request.channelMask = asked;
    const uint64_t serial = device.Serial();
    if (device.GetInfo(&request, 0) == 0 || !DeviceBase::IsLive(&device, serial)) {
        return 0;
    }
    *mask = request.channelMask & asked;
    // rank walks the channels asked, written those that answered. Asked 0x0B and answered 0x09:
    // channel 3 has rank 2 and lands in the caller's record 1.
    uint32_t rank = 0;
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if ((asked & (1u << i)) == 0) {
            continue;
        }
        if ((*mask & (1u << i)) != 0) {
            if (items != nullptr) {
                std::memcpy(items + size_t{written} * kEntrySize, entries + size_t{rank} * kEntrySize, kEntrySize);
            }
            ++written;
        }
        ++rank;
    }
    return 1;
}

} // namespace kx::logger_current
