// The type-3 readings download: an information read for the configuration, a second one that also reads the
// readings area, then the readings decoded out of the read side's image into the caller's array.
//
// The memory is one address space: the header, then one byte a reading, kept as a ring of the layout's
// capacity. The model knows where reading i (0 the oldest) lies (Type3Model::ReadingAt: on a wrapped ring the
// oldest lies just past the newest). The readings are gathered oldest first, as far as the image holds them
// without a gap, and decoded by the loggers' readings decoder (Type2Readings.h) as rows of one 8-bit sample:
// the sensor's conversion, the caller's scale, the channel's decimals and limit flags, and for record kind 2
// the time of reading first + j, that is the first reading's time plus (first + j) intervals.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "devices/loggers/LoggerDownload.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "devices/loggers/type3/Type3Device.h"
#include "devices/loggers/type3/Type3DeviceState.h"
#include "devices/loggers/type3/Type3Model.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kx {

namespace {

using logger_download::Zeroed;

// The download record: the readings held (u32).
constexpr uint32_t kDownloadCount = 12;
// The channel record fields the readings decoder lays a row out by: the kind (u16), the logged bit (bit 0 of
// the flag byte), the sample width in bits (u16) and the first index that holds a value (u16).
constexpr uint32_t kRecordKind = 6;
constexpr uint32_t kRecordFlags = 8;
constexpr uint32_t kRecordWidth = 18;
constexpr uint32_t kRecordFirstIndex = 20;
// One byte a reading.
constexpr uint16_t kSampleBits = 8;
// A reading ReadingAt cannot find in the image.
constexpr uint16_t kReadingMissing = 0x8000;

} // namespace

int32_t Type3Device::GetReadings(uint32_t kind, void* raw, uint32_t channel, uint32_t first, uint32_t last,
                                 uint32_t recent, uint32_t arg) {
    using namespace type2_readings;
    auto* record = static_cast<uint8_t*>(raw);
    const uint16_t channels = logger_download::OpenReadings(*this, LoggerModel() != nullptr, kind, record);
    if (channels == 0) {
        return 0;
    }
    // The logger has one channel; a model that reports another count is none this download can serve.
    if (channels != 1) {
        return Fail(kErrorSensors);
    }
    if (channel != 0) {
        return Fail(kErrorBadArgument);
    }
    // The caller's arrays, taken before the reads: what the decode writes into the record never replaces them.
    void* values = nullptr;
    void* timedEntries = nullptr;
    std::memcpy(&values, record + kValues, sizeof values);
    std::memcpy(&timedEntries, record + kTimedEntries, sizeof timedEntries);
    const uint16_t wanted = logger_download::WantedUnit(kind, record);

    // The configuration: the sensor, the count and where the readings lie.
    logger_download::DownloadRecords records;
    InformationRequest request;
    if (logger_download::ReadConfiguration(*this, records, request, 1, wanted) == 0) {
        return 0;
    }
    // The readings pass: the caller's record is the channel's summary. The header stays in the image (the read
    // plan places the readings by it); on a line every block is read afresh anyway.
    request.channelCount = 1;
    request.status = record;
    request.statusLayout = static_cast<uint16_t>(kind);
    request.channelMask = 1;
    request.recentCount = recent;
    // The read plan reads the whole readings area for a numbered first reading and for the most recent ones
    // alike; the range is picked out of it below.
    request.firstReading = first;
    request.lastReading = last;
    platform::StoreLE32(record + kCount, 0);
    {
        const uint64_t serial = Serial();
        ConnectionRecord* connection = connection_;
        const uint64_t connectionSerial = ConnectionSerial(connection);
        const int32_t read = GetInfo(&request, arg);
        if (!IsLive(this, serial)) {
            return Abandoned(connection, connectionSerial);
        }
        if (read == 0) {
            // The read's own code stands: a link fault is no sensor fault.
            return 0;
        }
    }
    std::memcpy(record + kValues, &values, sizeof values);
    std::memcpy(record + kTimedEntries, &timedEntries, sizeof timedEntries);
    platform::StoreLE32(record + kCount, 0);
    return ReadingsFromImage(kind, record, first, last, recent, records.Clock(), records.Records()[0]);
}

int32_t Type3Device::ReadingsFromImage(uint32_t kind, uint8_t* record, uint32_t first, uint32_t last, uint32_t recent,
                                       const uint8_t* download, const uint8_t* channelRecord) {
    using namespace type2_readings;
    Type3Model* model = LoggerModel();
    if (model == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    if (record == nullptr || download == nullptr || channelRecord == nullptr || kind > 2) {
        return Fail(kErrorBadArgument);
    }
    Channel* sensor = model->Sensor(0);
    if (sensor == nullptr) {
        return Fail(kErrorSensors);
    }
    void* array = nullptr;
    std::memcpy(&array, record + (kind == 2 ? kTimedEntries : kValues), sizeof array);
    const uint16_t wanted = platform::LoadLE16(record + (kind == 2 ? kTimedScale : kScale));
    const uint16_t temperatureScale = Type2TemperatureScaleOf(*sensor);
    const uint16_t scale =
        OutputScale(sensor->CurrentKind(), wanted, temperatureScale != 0 ? temperatureScale : sensor->GetUnit());
    platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);

    // The memory as the read side holds it, from address 0 as far as it is loaded.
    const Type3Model::Layout layout = model->CurrentLayout();
    std::unique_ptr<uint8_t[]> image = Zeroed(layout.imageEnd);
    if (!image) {
        return Fail(kErrorOutOfMemory, layout.imageEnd);
    }
    const uint32_t loaded = readSide_.CopyReadings(Type3Model::kAreaMemory, 0, image.get(), layout.imageEnd);

    // The readings held, oldest first, up to the first one the image does not hold.
    const uint32_t counted = std::min(platform::LoadLE32(download + kDownloadCount), layout.capacity);
    std::unique_ptr<uint8_t[]> rows = Zeroed(std::max<uint32_t>(counted, 1));
    if (!rows) {
        return Fail(kErrorOutOfMemory, counted);
    }
    uint32_t held = 0;
    for (; held < counted; ++held) {
        uint32_t byte = 0;
        uint16_t status = 0;
        if (!model->ReadingAt(image.get(), loaded, held, &byte, &status) || (status & kReadingMissing) != 0) {
            break;
        }
        rows[held] = static_cast<uint8_t>(byte);
    }

    // The channel record as the decode filled it, with the row the memory has: one 8-bit sample a reading,
    // every index holding one.
    uint8_t row[kChannelRecordSize];
    std::memcpy(row, channelRecord, sizeof row);
    platform::StoreLE16(row + kRecordKind, sensor->CurrentKind());
    row[kRecordFlags] |= 1u;
    platform::StoreLE16(row + kRecordWidth, kSampleBits);
    platform::StoreLE16(row + kRecordFirstIndex, 0);

    Channel* sensors[1] = {sensor};
    const uint8_t* rowRecords[1] = {row};
    Type2ReadingsJob job;
    job.channels = sensors;
    job.records = rowRecords;
    job.clockRecord = download;
    job.rows = std::span<const uint8_t>(rows.get(), held);
    job.startBit = 0;
    job.wholeBytes = true;
    job.channel = 0;
    job.recordKind = kind;
    job.outputScale = scale;
    const Type2ReadingsDecoder decoder(job);

    // The range asked for, cut to the readings held.
    held = std::min(held, decoder.RowsHeld());
    decoder.WriteAsked(held, first, last, recent, array, record);
    return 1;
}

} // namespace kx
