// The type-1 readings download: an information read for the configuration, a second one that also reads
// the readings area, then one channel's readings decoded out of the read side's image into the caller's
// array. The rows and the entries are the loggers' shared ones: the decoding is the loggers' readings
// decoder (Type2Readings.h) over the type-1 rows, whole bytes per sample.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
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
#include <vector>

namespace kx {

namespace {

// A channel record's kind slots and the scale word in each.
constexpr uint32_t kSlotScale = 66 + 2;
constexpr uint32_t kSlotSize = 108;
constexpr uint32_t kSlots = 16;

std::unique_ptr<uint8_t[]> Zeroed(size_t size) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

} // namespace

int32_t Type1Device::GetReadings(uint32_t kind, void* raw, uint32_t channel, uint32_t first, uint32_t last,
                                 uint32_t recent, uint32_t arg) {
    using namespace type2_readings;
    auto* record = static_cast<uint8_t*>(raw);
    if (record == nullptr || kind > 2 || platform::LoadLE32(record) < kRecordMinimum) {
        return Fail(kErrorBadArgument);
    }
    if (LoggerModel() == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    uint16_t count = 0;
    if (!model_->QueryCapability(38, &count) || count == 0) {
        // A logger without channels has no readings to give: said, not answered as an empty success.
        return Fail(kErrorSensors);
    }
    count = std::min<uint16_t>(count, Type1DeviceState::kChannelSlots);
    if (channel >= count) {
        return Fail(kErrorBadArgument);
    }

    std::unique_ptr<uint8_t[]> header = Zeroed(kDownloadRecordSize);
    if (!header) {
        return Fail(kErrorOutOfMemory, kDownloadRecordSize);
    }
    platform::StoreLE32(header.get(), kDownloadRecordSize);
    const uint32_t recordsSize = uint32_t{count} * kChannelRecordSize;
    std::unique_ptr<uint8_t[]> records = Zeroed(recordsSize);
    if (!records) {
        return Fail(kErrorOutOfMemory, recordsSize);
    }
    // Every kind slot of every channel record asks for the caller's unit.
    const uint16_t wanted = platform::LoadLE16(record + (kind == 2 ? kTimedScale : kScale));
    std::vector<void*> pointers(count);
    for (uint32_t n = 0; n < count; ++n) {
        uint8_t* channelRecord = records.get() + size_t{n} * kChannelRecordSize;
        platform::StoreLE32(channelRecord, kChannelRecordSize);
        for (uint32_t k = 0; k < kSlots; ++k) {
            platform::StoreLE16(channelRecord + kSlotScale + kSlotSize * k, wanted);
        }
        pointers[n] = channelRecord;
    }

    InformationRequest request;
    request.download = header.get();
    request.channels = pointers.data();
    request.channelCount = count;
    const uint64_t serial = serial_;
    ConnectionRecord* connection = connection_;
    const uint64_t connectionSerial = ConnectionSerial(connection);
    const auto gone = [&] { return !IsLive(this, serial); };

    // The configuration: channels, counts and where the readings lie.
    if (GetInfo(&request, 0) == 0) {
        return gone() ? Abandoned(connection, connectionSerial) : 0;
    }
    if (gone()) {
        return Abandoned(connection, connectionSerial);
    }
    const Type1DeviceState* state = LoggerState();
    if (state == nullptr || state->ChannelCount() == 0) {
        return Fail(kErrorSensors);
    }

    // The readings pass: the caller's record is the one channel's summary. On a line the readings area is
    // read afresh, so that no reading of an earlier read stays behind.
    request.channelCount = 1;
    request.status = record;
    request.statusLayout = static_cast<uint16_t>(kind);
    request.channelMask = 1u << channel;
    request.recentCount = recent;
    request.firstReading = first;
    request.lastReading = last;
    platform::StoreLE32(record + kCount, 0);
    if (OnSerialLine()) {
        readSide_.DiscardArea(Type1Model::kAreaReadings);
    }
    if (GetInfo(&request, arg) == 0) {
        return gone() ? Abandoned(connection, connectionSerial) : 0;
    }
    if (gone()) {
        return Abandoned(connection, connectionSerial);
    }
    std::vector<const uint8_t*> channelRecords(count);
    for (uint32_t n = 0; n < count; ++n) {
        channelRecords[n] = static_cast<const uint8_t*>(pointers[n]);
    }
    return ReadingsFromImage(kind, record, channel, first, last, recent, header.get(), channelRecords.data(), count);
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
        // The size query: the header and the counts are filled, no reading is stored.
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
    const uint32_t ring = model->MemoryWord();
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
