// The type-4 readings download: an information read for the configuration, a second one that also reads the
// readings region, then the one channel's readings decoded out of the read side's image into the caller's
// array. The rows and the entries are the loggers' shared ones: the decoding is the loggers' readings decoder
// (Type2Readings.h) over one byte per reading.
//
// The readings region is the memory behind the configuration region, `capacity` bytes, one reading a byte,
// oldest first. Item 13 is where the next reading goes (its offset from the region's start). Until the region
// has wrapped (option byte bit 3) the readings are the bytes before it. Once it has, the region is a ring
// that holds one reading less than its bytes: the newest reading lies just before the write position, the
// oldest one byte after it (the byte at the write position is the next to be overwritten), so the readings
// are the bytes after the write position to the region's end, then those from its start up to the write
// position. Times run forward from the first reading's, one interval a reading.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "devices/loggers/LoggerDownload.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "devices/loggers/type4/Type4Device.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "devices/loggers/type4/Type4Records.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace kx {

namespace {

// The item that holds the write position of the readings region, and the option byte (bit 3: wrapped).
constexpr uint32_t kItemPosition = 13;
constexpr uint32_t kItemOptions = 24;
constexpr uint16_t kOptionWrapped = 0x08;

using logger_download::Zeroed;

} // namespace

int32_t Type4Device::GetReadings(uint32_t kind, void* raw, uint32_t channel, uint32_t first, uint32_t last,
                                 uint32_t recent, uint32_t arg) {
    auto* record = static_cast<uint8_t*>(raw);
    if (logger_download::OpenReadings(*this, LoggerModel() != nullptr, kind, record) == 0) {
        return 0;
    }
    // The download keeps one channel record: only the logger's one channel lies within it.
    if (channel != 0) {
        return Fail(kErrorBadArgument);
    }
    // The configuration: the channel, the counts and where the readings lie. Every kind slot asks for the
    // caller's unit.
    logger_download::DownloadRecords records;
    InformationRequest request;
    const uint16_t wanted = logger_download::WantedUnit(kind, record);
    if (logger_download::ReadConfiguration(*this, records, request, 1, wanted) == 0) {
        return 0;
    }
    const Type4DeviceState* state = LoggerState();
    if (state == nullptr || state->ChannelCount() == 0) {
        return Fail(kErrorSensors);
    }
    // The readings pass: the caller's record is the one channel's summary; the memory is read afresh on a line.
    if (logger_download::ReadReadings(*this, request, {kind, record, 0, first, last, recent}, Type4Model::kAreaMemory,
                                      arg) == 0) {
        return 0;
    }
    return ReadingsFromImage(kind, record, first, last, recent, records.Clock(), records.Records()[0]);
}

int32_t Type4Device::ReadingsFromImage(uint32_t kind, uint8_t* record, uint32_t first, uint32_t last, uint32_t recent,
                                       const uint8_t* header, const uint8_t* channelRecord) {
    using namespace type2_readings;
    Type4Model* model = LoggerModel();
    const Type4DeviceState* state = LoggerState();
    if (model == nullptr || state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    if (record == nullptr || header == nullptr || channelRecord == nullptr || kind > 2) {
        return Fail(kErrorBadArgument);
    }
    platform::StoreLE32(record + kCount, 0);
    void* array = nullptr;
    std::memcpy(&array, record + (kind == 2 ? kTimedEntries : kValues), sizeof array);
    if (array == nullptr) {
        // The size query: no reading is stored, and the count says how many entries the same call with an
        // array would store, so that the caller can make the array that size.
        uint32_t held = platform::LoadLE32(header + type4records::header::kCount);
        if (static_cast<int32_t>(held) > 0 && SettleReadingsRange(held, first, last, recent)) {
            platform::StoreLE32(record + kCount, last - first + 1);
        }
        return 1;
    }
    Channel* object = state->ChannelAt(0);
    if (object == nullptr) {
        return Fail(kErrorSensors);
    }
    const uint16_t wanted = platform::LoadLE16(record + (kind == 2 ? kTimedScale : kScale));
    const uint16_t temperatureScale = Type2TemperatureScaleOf(*object);
    const uint16_t scale =
        OutputScale(object->CurrentKind(), wanted, temperatureScale != 0 ? temperatureScale : object->GetUnit());
    platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);

    // Where the readings lie: the write position and the wrap bit out of the configuration region the
    // information read left in the image.
    const uint32_t start = model->ConfigLength();
    const uint32_t capacity = model->ReadingsLength();
    ByteBuffer configuration;
    configuration.areaKind = Type4Model::kAreaMemory;
    configuration.address = 0;
    configuration.regionLength = start;
    if (!configuration.Reserve(start)) {
        return Fail(kErrorOutOfMemory, start);
    }
    char value[Type4Model::kItemOutCapacity] = {};
    uint32_t position = 0;
    uint16_t options = 0;
    if (capacity == 0 || !readSide_.ReadBlock(configuration) ||
        model->FormatItem(value, configuration, kItemPosition, 0) == 0) {
        return 1; // no readings region known: nothing to give
    }
    std::memcpy(&position, value, sizeof position);
    if (model->FormatItem(value, configuration, kItemOptions, 0) != 0) {
        std::memcpy(&options, value, sizeof options);
    }
    const bool wrapped = (options & kOptionWrapped) != 0;
    if (wrapped && position >= capacity) {
        return Fail(kErrorMemoryCorrupt, position);
    }

    // The runs oldest first; where a run is not loaded whole, the readings end at its gap.
    uint64_t older = 0;
    uint64_t newer = 0;
    if (wrapped) {
        const uint32_t olderStart = start + position + 1;
        older = std::min<uint64_t>(readSide_.ReadingsByteCounts(Type4Model::kAreaMemory, olderStart).older,
                                   capacity - position - 1);
        if (older == capacity - position - 1) {
            newer = std::min<uint64_t>(position, readSide_.ReadingsByteCounts(Type4Model::kAreaMemory, start).older);
        }
    } else {
        newer = std::min<uint64_t>(std::min(position, capacity),
                                   readSide_.ReadingsByteCounts(Type4Model::kAreaMemory, start).older);
    }
    const uint64_t bytes = older + newer;
    if (bytes == 0) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> rows = Zeroed(bytes);
    if (!rows) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(bytes));
    }
    if (older != 0) {
        readSide_.CopyReadings(Type4Model::kAreaMemory, start + position + 1, rows.get(), static_cast<uint32_t>(older));
    }
    readSide_.CopyReadings(Type4Model::kAreaMemory, start, rows.get() + older, static_cast<uint32_t>(newer));

    Channel* channels[1] = {object};
    const uint8_t* records[1] = {channelRecord};
    Type2ReadingsJob job;
    job.channels = channels;
    job.records = records;
    job.clockRecord = header;
    job.rows = std::span<const uint8_t>(rows.get(), static_cast<size_t>(bytes));
    job.startBit = 0;
    job.wholeBytes = true;
    job.channel = 0;
    job.recordKind = kind;
    job.outputScale = scale;
    const Type2ReadingsDecoder decoder(job);

    // The readings the clock record counts, and no more than the image holds.
    const auto counted = static_cast<int32_t>(platform::LoadLE32(header + type4records::header::kCount));
    const uint32_t held = std::min(counted > 0 ? static_cast<uint32_t>(counted) : 0u, decoder.RowsHeld());
    decoder.WriteAsked(held, first, last, recent, array, record);
    return 1;
}

} // namespace kx
