/*
 * Carries a readings download from its checks to the two reads that fill it. OpenReadings gives
 * the channel count, ReadConfiguration builds the records and points the request at them, and
 * ReadReadings reuses that request for one channel. The request holds bare pointers into
 * DownloadRecords, so the records must outlive both reads. Both reads go through ReadInformation,
 * which notices when the device was deleted during the exchange.
 */
#include "devices/loggers/LoggerDownload.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "platform/ByteOrder.h"

#include <new>

namespace kx::logger_download {

namespace {

// Runs one information read; see ReadConfiguration.
int32_t ReadInformation(DeviceBase& device, InformationRequest& request, uint32_t flags) {
    // The serials and the owner are copied before GetInfo because the device may be gone
    // afterwards; the failure is then reported through the copies alone.
    const uint64_t serial = device.Serial();
    ConnectionRecord* connection = device.Owner();
    const uint64_t connectionSerial = ConnectionSerial(connection);
    const int32_t read = device.GetInfo(&request, flags);
    if (!DeviceBase::IsLive(&device, serial)) {
        return DeviceBase::Abandoned(connection, connectionSerial);
    }
    return read == 0 ? 0 : 1;
}

} // namespace

std::unique_ptr<uint8_t[]> Zeroed(size_t size) {
    // The empty parentheses zero the array, and nothrow turns a failed allocation into null.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

uint16_t OpenReadings(const DeviceBase& device, bool familyModel, uint32_t kind, const uint8_t* record) {
    // The null test must stay first, since the size is read from the record itself.
    if (record == nullptr || kind > 2 || platform::LoadLE32(record) < type2_readings::kRecordMinimum) {
        ReportError(device.Owner(), kErrorBadArgument);
        return 0;
    }
    // The model is used below without a null test, so familyModel must be false when the device
    // has no model.
    if (!familyModel) {
        ReportError(device.Owner(), kErrorObjectMissing);
        return 0;
    }
    uint16_t count = 0;
    if (!device.Model()->QueryCapability(38, &count) || count == 0) {
        ReportError(device.Owner(), kErrorSensors);
        return 0;
    }
    return count;
}

uint16_t WantedUnit(uint32_t kind, const uint8_t* record) {
    return platform::LoadLE16(record + (kind == 2 ? type2_readings::kTimedScale : type2_readings::kScale));
}

uint32_t DownloadRecords::Make(uint32_t count, uint16_t wanted) {
    clock_ = Zeroed(kDownloadRecordSize);
    if (!clock_) {
        return kDownloadRecordSize;
    }
    platform::StoreLE32(clock_.get(), kDownloadRecordSize);
    const uint32_t recordsSize = count * kChannelRecordSize;
    channels_ = Zeroed(recordsSize);
    if (!channels_) {
        return recordsSize;
    }
    pointers_.assign(count, nullptr);
    records_.assign(count, nullptr);
    for (uint32_t n = 0; n < count; ++n) {
        uint8_t* channelRecord = channels_.get() + size_t{n} * kChannelRecordSize;
        platform::StoreLE32(channelRecord, kChannelRecordSize);
        for (uint32_t k = 0; k < kSlots; ++k) {
            // The scale word of slot k lies at 68 + 108 * k: 68 for slot 0, 176 for slot 1, 1688
            // for slot 15.
            platform::StoreLE16(channelRecord + kSlotScale + kSlotSize * k, wanted);
        }
        pointers_[n] = channelRecord;
        records_[n] = channelRecord;
    }
    return 0;
}

int32_t ReadConfiguration(DeviceBase& device, DownloadRecords& records, InformationRequest& request, uint32_t count,
                          uint16_t wanted) {
    if (const uint32_t missing = records.Make(count, wanted); missing != 0) {
        ReportError(device.Owner(), kErrorOutOfMemory, missing);
        return 0;
    }
    request.download = records.Clock();
    request.channels = records.Pointers();
    request.channelCount = static_cast<uint16_t>(count);
    return ReadInformation(device, request, 0);
}

int32_t ReadReadings(DeviceBase& device, InformationRequest& request, const ReadingsCall& call, uint32_t readingsArea,
                     uint32_t flags, uint32_t standingArea) {
    request.channelCount = 1;
    request.status = call.record;
    request.statusLayout = static_cast<uint16_t>(call.kind);
    // The channel must be below 32 for the shift; channel 2 gives the mask 0x04.
    request.channelMask = 1u << call.channel;
    request.recentCount = call.recent;
    request.firstReading = call.first;
    request.lastReading = call.last;
    platform::StoreLE32(call.record + type2_readings::kCount, 0);
    const bool online = device.OnSerialLine();
    if (online) {
        // Held readings are taken before the area is forgotten; the other way round there would be
        // nothing left of them to take.
        if (standingArea != 0) {
            device.TakeHeldReadings(readingsArea, standingArea);
        }
        device.ForgetEarlierReads(readingsArea);
    }
    const int32_t read = ReadInformation(device, request, flags);
    // A failed read may mean the device no longer exists, so read is tested before the device is
    // touched, and online was fetched before the exchange.
    if (read != 0 && online && standingArea != 0) {
        device.KeepReadingsStanding(readingsArea, standingArea);
    }
    return read;
}

} // namespace kx::logger_download
