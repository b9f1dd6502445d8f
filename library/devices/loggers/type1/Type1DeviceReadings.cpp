// The type-1 readings download: an information read for the configuration, a second one that also reads
// the readings area, then one channel's readings decoded out of the read side's image into the caller's
// array. The rows and the entries are the loggers' shared ones: the decoding is the loggers' readings
// decoder (Type2Readings.h) over the type-1 rows, whole bytes per sample.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "devices/loggers/LoggerDownload.h"
#include "devices/loggers/type1/Type1CelsiusReading.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "kxapi32a.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace kx {

namespace {

using logger_download::Zeroed;

} // namespace

int32_t Type1Device::GetReadings(uint32_t kind, void* raw, uint32_t channel, uint32_t first, uint32_t last,
                                 uint32_t recent, uint32_t arg) {
    auto* record = static_cast<uint8_t*>(raw);
    if (KeepsFileRecords()) {
        return FileReadings(kind, record, channel, first, last, recent);
    }
    uint16_t count = logger_download::OpenReadings(*this, LoggerModel() != nullptr, kind, record);
    if (count == 0) {
        return 0;
    }
    count = std::min<uint16_t>(count, Type1DeviceState::kChannelSlots);
    if (channel >= count) {
        return Fail(kErrorBadArgument);
    }
    // The configuration: channels, counts and where the readings lie. Every kind slot of every channel record
    // asks for the caller's unit.
    logger_download::DownloadRecords records;
    InformationRequest request;
    const uint16_t wanted = logger_download::WantedUnit(kind, record);
    if (logger_download::ReadConfiguration(*this, records, request, count, wanted) == 0) {
        return 0;
    }
    const Type1DeviceState* state = LoggerState();
    if (state == nullptr || state->ChannelCount() == 0) {
        return Fail(kErrorSensors);
    }
    // The readings pass: the caller's record is the one channel's summary; on a line the readings area is read
    // afresh unless the configuration area (the write position, the run) reads as it did when an earlier
    // channel's call read it.
    if (logger_download::ReadReadings(*this, request, {kind, record, channel, first, last, recent},
                                      Type1Model::kAreaReadings, arg, Type1Model::kAreaConfiguration) == 0) {
        return 0;
    }
    return ReadingsFromImage(kind, record, channel, first, last, recent, records.Clock(), records.Records(), count);
}

int32_t Type1Device::ReadingsFromImage(uint32_t kind, uint8_t* record, uint32_t channel, uint32_t first, uint32_t last,
                                       uint32_t recent, const uint8_t* header, const uint8_t* const* channelRecords,
                                       uint32_t channelCount) {
    using namespace type2_readings;
    Type1Model* model = LoggerModel();
    const Type1DeviceState* state = LoggerState();
    if (model == nullptr || state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    channelCount = std::min<uint32_t>(channelCount, Type1DeviceState::kChannelSlots);
    if (channelCount == 0) {
        return Fail(kErrorSensors);
    }
    if (record == nullptr || header == nullptr || channelRecords == nullptr || kind > 2) {
        return Fail(kErrorBadArgument);
    }
    if (channel >= channelCount) {
        return Fail(kErrorBadArgument);
    }
    platform::StoreLE32(record + kCount, 0);
    void* array = nullptr;
    std::memcpy(&array, record + (kind == 2 ? kTimedEntries : kValues), sizeof array);
    if (array == nullptr) {
        // The size query: no reading is stored, and the count says how many entries the same call with an
        // array would store, so that the caller can make the array that size.
        uint32_t held = platform::LoadLE32(header + type1records::header::kCount);
        if (SettleReadingsRange(held, first, last, recent)) {
            platform::StoreLE32(record + kCount, last - first + 1);
        }
        return 1;
    }
    Channel* object = state->ChannelAt(channel);
    if (object == nullptr) {
        return Fail(kErrorSensors);
    }
    const uint16_t wanted = platform::LoadLE16(record + (kind == 2 ? kTimedScale : kScale));
    const uint16_t temperatureScale = Type2TemperatureScaleOf(*object);
    const uint16_t scale =
        OutputScale(object->CurrentKind(), wanted, temperatureScale != 0 ? temperatureScale : object->GetUnit());
    platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);

    // The readings area, oldest reading first. The read plan loads it at its memory addresses: the ring of
    // the memory word's bytes from the end of the configuration area. Unwrapped, reading 0 lies at the ring's
    // start; wrapped, at the model's first-reading position (an offset into the ring), and the ring is taken
    // from there to its end, then from its start up to that position. Where a run is not loaded whole, the
    // readings end at its gap.
    const uint32_t start = model->ConfigAreaSize();
    // The ring the read plan read: the memory word's bytes, cut at the end of the memory as the plan cuts it.
    const uint32_t memorySize = model->MemorySize();
    uint32_t ring = model->MemoryWord();
    if (memorySize > start && ring > memorySize - start) {
        ring = memorySize - start;
    }
    uint32_t oldest = model->Position().firstIndex;
    if (oldest == 0xFFFFFFFFu || ring == 0 || oldest >= ring) {
        oldest = 0;
    }
    uint64_t older = readSide_.ReadingsByteCounts(Type1Model::kAreaReadings, start + oldest).older;
    uint64_t newer = 0;
    if (ring != 0) {
        older = std::min<uint64_t>(older, ring - oldest);
        if (oldest != 0 && older == ring - oldest) {
            newer = std::min<uint64_t>(oldest, readSide_.ReadingsByteCounts(Type1Model::kAreaReadings, start).older);
        }
    }
    const uint64_t bytes = older + newer;
    if (bytes == 0) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> rows = Zeroed(bytes);
    if (!rows) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)));
    }
    readSide_.CopyReadings(Type1Model::kAreaReadings, start + oldest, rows.get(), static_cast<uint32_t>(older));
    readSide_.CopyReadings(Type1Model::kAreaReadings, start, rows.get() + older, static_cast<uint32_t>(newer));

    std::vector<Channel*> channels(channelCount);
    for (uint32_t n = 0; n < channelCount; ++n) {
        channels[n] = state->ChannelAt(n);
    }
    // A humidity channel is read at the temperature of the channel before it, as the logger measured it: that
    // channel reads in Celsius for the decode, and its own readings go to the caller's scale from there.
    std::optional<Type1CelsiusReading> partner;
    for (uint32_t n = 1; n < channelCount && !partner; ++n) {
        if (channels[n] != nullptr && channels[n]->CurrentKind() == kChannelHumidity) {
            partner.emplace(channels[n - 1]);
        }
    }
    Type2ReadingsJob job;
    job.channels = channels;
    job.records = std::span<const uint8_t* const>(channelRecords, channelCount);
    job.clockRecord = header;
    job.rows = std::span<const uint8_t>(rows.get(), static_cast<size_t>(bytes));
    job.startBit = 0;
    // Every sample takes whole bytes: one for a channel of 8 bits, two for a counter.
    job.wholeBytes = true;
    job.channel = channel;
    job.recordKind = kind;
    job.outputScale = scale;
    const Type2ReadingsDecoder decoder(job);

    // The readings the header counts, and no more than the image holds.
    const uint32_t held = std::min(platform::LoadLE32(header + type1records::header::kCount), decoder.RowsHeld());
    if (!SettleReadingsRange(held, first, last, recent)) {
        return 1;
    }
    decoder.Write(static_cast<uint8_t*>(array), first, last);
    platform::StoreLE32(record + kCount, last - first + 1);
    return 1;
}

} // namespace kx
