// The type-13/14 readings download: an information read for the configuration, a second one that also reads
// the readings memory, then the channel's readings decoded out of the read side's image into the caller's
// array. The entries are the loggers' shared ones, decoded by the loggers' readings decoder (Type2Readings.h)
// over one byte per reading.
//
// The readings memory is the 1868 bytes from address 180 to 2047, one raw count a reading. Item 12 is the end
// address, where the next reading goes; item 24 counts the readings the run has taken (on past 1868 once the
// memory has wrapped); item 15 is where the run started. The readings kept are min(item 24, 1868):
//   - not wrapped (status bit 6 clear): the bytes from the start of the run up to the end address, oldest
//     first; reading i was taken i intervals after the start of the run (item 29);
//   - wrapped: a ring over the whole memory whose newest reading lies just before the end address and whose
//     oldest lies at it, so the 1868 readings run from the end address to 2047 and on from 180. The oldest is
//     reading (item 24 - 1868) of the run, taken that many intervals after its start.
// Element j of a download is stamped with the time of reading first + j: the decode gives the time of reading
// 0 in the clock record.
// An end address below 180 (a blank or damaged logger) holds no reading; one past 2048 lies outside the memory:
// the download fails with 0x2000004B and the bytes it lies beyond, rather than place readings it cannot find.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "devices/loggers/LoggerDownload.h"
#include "devices/loggers/type13/Type13Device.h"
#include "devices/loggers/type13/Type13Model.h"
#include "devices/loggers/type13/Type13State.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

namespace kx {

namespace {

// Items that say where the readings lie.
constexpr uint32_t kItemEnd = 12;
constexpr uint32_t kItemMark = 15;
constexpr uint32_t kItemStatus = 22;
constexpr uint32_t kItemTaken = 24;
// The clock record: the readings kept (u32).
constexpr uint32_t kClockCount = 12;

constexpr uint32_t kReadingsStart = Type13Model::kReadingsStart;
constexpr uint32_t kMemoryEnd = Type13Model::kMemoryEnd;
constexpr uint32_t kRingLength = Type13Model::kReadingsLength;

using logger_download::Zeroed;

// Where the readings lie, out of the configuration bytes of the image.
struct ReadingsPlace {
    uint32_t end = 0;    // item 12 as the logger holds it
    uint32_t oldest = 0; // the address of reading 0
    uint32_t held = 0;   // readings kept
    bool wrapped = false;
};

std::optional<ReadingsPlace> PlaceOfReadings(Type13Model& model, TransferBuffer& image) {
    ByteBuffer configuration;
    configuration.areaKind = Type13Model::kRegionConfig;
    configuration.address = 0;
    configuration.regionLength = Type13Model::kConfigLength;
    if (!image.ReadBlock(configuration)) {
        return std::nullopt;
    }
    const std::optional<uint32_t> end = model.Item<uint32_t>(configuration, kItemEnd);
    const std::optional<uint32_t> mark = model.Item<uint32_t>(configuration, kItemMark);
    const std::optional<uint8_t> status = model.Item<uint8_t>(configuration, kItemStatus);
    const std::optional<int16_t> taken = model.Item<int16_t>(configuration, kItemTaken);
    if (!end || !mark || !status || !taken) {
        return std::nullopt;
    }
    ReadingsPlace place;
    place.end = *end;
    place.wrapped = (*status & Type13Model::kStatusWrapped) != 0;
    const uint32_t kept = std::clamp<int32_t>(*taken, 0, kRingLength);
    const uint32_t endAddress = std::clamp(*end, kReadingsStart, kMemoryEnd);
    if (place.wrapped) {
        // The whole ring, oldest at the end address (which the logger overwrites next).
        place.held = kRingLength;
        place.oldest = endAddress < kMemoryEnd ? endAddress : kReadingsStart;
    } else {
        const uint32_t start = std::clamp(*mark, kReadingsStart, endAddress);
        place.oldest = start;
        place.held = std::min(endAddress - start, kept);
    }
    return place;
}

} // namespace

int32_t Type13Device::GetReadings(uint32_t kind, void* raw, uint32_t channel, uint32_t first, uint32_t last,
                                  uint32_t recent, uint32_t arg) {
    using namespace type2_readings;
    auto* record = static_cast<uint8_t*>(raw);
    if (logger_download::OpenReadings(*this, LoggerModel() != nullptr, kind, record) == 0) {
        return 0;
    }
    // The logger has one channel.
    if (channel != 0) {
        return Fail(kErrorBadArgument);
    }
    // The caller's arrays and unit, taken before the reads: what the decode writes into the record's header
    // never replaces them.
    void* values = nullptr;
    void* timedEntries = nullptr;
    std::memcpy(&values, record + kValues, sizeof values);
    std::memcpy(&timedEntries, record + kTimedEntries, sizeof timedEntries);
    void* array = kind == 2 ? timedEntries : values;
    const uint16_t wanted = logger_download::WantedUnit(kind, record);

    // The configuration: the channel, the counts and where the readings lie.
    logger_download::DownloadRecords records;
    InformationRequest request;
    if (logger_download::ReadConfiguration(*this, records, request, 1, wanted) == 0) {
        return 0;
    }
    const Type13State* state = LoggerState();
    Type13Model* model = LoggerModel();
    if (state == nullptr || model == nullptr || state->channelCount == 0) {
        return Fail(kErrorSensors);
    }
    const std::optional<ReadingsPlace> before = PlaceOfReadings(*model, readSide_);
    if (before && before->end > kMemoryEnd) {
        return Fail(kErrorFamilyConsistency, before->end - kMemoryEnd);
    }

    // The readings pass: the caller's record is the channel's summary; the memory is read afresh on a line.
    if (logger_download::ReadReadings(*this, request, {kind, record, 0, first, last, recent},
                                      Type13Model::kRegionReadings, arg) == 0) {
        return 0;
    }
    std::memcpy(record + kValues, &values, sizeof values);
    std::memcpy(record + kTimedEntries, &timedEntries, sizeof timedEntries);
    platform::StoreLE32(record + kCount, 0);

    state = LoggerState();
    model = LoggerModel();
    Channel* object = state != nullptr ? state->GetChannel() : nullptr;
    if (model == nullptr || object == nullptr) {
        return Fail(kErrorSensors);
    }
    const std::optional<ReadingsPlace> place = PlaceOfReadings(*model, readSide_);
    if (!place) {
        return Fail(kErrorObjectMissing);
    }
    if (place->end > kMemoryEnd) {
        return Fail(kErrorFamilyConsistency, place->end - kMemoryEnd);
    }
    const uint16_t temperatureScale = Type2TemperatureScaleOf(*object);
    const uint16_t scale =
        OutputScale(object->CurrentKind(), wanted, temperatureScale != 0 ? temperatureScale : object->GetUnit());
    platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);

    // The readings oldest first, as far as the image holds them without a gap.
    std::unique_ptr<uint8_t[]> rows = Zeroed(std::max<uint32_t>(place->held, 1));
    if (!rows) {
        return Fail(kErrorOutOfMemory, place->held);
    }
    const uint32_t firstRun = std::min(place->held, kMemoryEnd - place->oldest);
    uint32_t loaded = readSide_.CopyReadings(Type13Model::kRegionReadings, place->oldest, rows.get(), firstRun);
    if (loaded == firstRun && firstRun < place->held) {
        loaded += readSide_.CopyReadings(Type13Model::kRegionReadings, kReadingsStart, rows.get() + firstRun,
                                         place->held - firstRun);
    }

    Channel* channels[1] = {object};
    const uint8_t* channelRecords[1] = {records.Records()[0]};
    Type2ReadingsJob job;
    job.channels = channels;
    job.records = channelRecords;
    job.clockRecord = records.Clock();
    job.rows = std::span<const uint8_t>(rows.get(), loaded);
    job.startBit = 0;
    job.wholeBytes = true;
    job.channel = 0;
    job.recordKind = kind;
    job.outputScale = scale;
    const Type2ReadingsDecoder decoder(job);

    // The decode's count of the readings kept (its time of reading 0 is that of the oldest kept, which the
    // decoder takes from the same record), and no more than the image holds.
    const uint32_t held =
        std::min({place->held, platform::LoadLE32(records.Clock() + kClockCount), decoder.RowsHeld()});
    decoder.WriteAsked(held, first, last, recent, array, record);
    return 1;
}

} // namespace kx
