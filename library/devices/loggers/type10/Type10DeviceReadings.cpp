// The type-10 readings download: an information read for the configuration, a second one that also reads the
// reading memory, then one channel's readings decoded out of the read side's image into the caller's array.
// The rows and the entries are the loggers' shared ones: the decoding is the loggers' readings decoder
// (Type2Readings.h), whole bytes per sample, plus the marker the logger sets in a sample. A temperature channel
// whose companion is the custom probe's humidity channel (setting 5, as the decode leaves it) takes the
// companion's calibration-range bits (0x20, 0x40) for each reading.
//
// The reading memory is `capacity` slots of 2 bytes from address 768 (area kind 1 at its absolute addresses).
// A row holds one sample of every logged channel, in channel order, each in whole bytes (a 10- or 12-bit
// sample in 2 bytes, high byte first). Item 13 is the write position: the slot the next sample goes to. Until
// the memory has wrapped (status bit 3) the readings are the rows before it. Once it has, the logger writes
// round a ring of the slots to use (item 33; whole rows of it): the newest row ends at the write position,
// the row there is the next to be overwritten and is left out, and the oldest starts one row after it, so the
// rows run from there to the ring's end and on from its start. The ring holds one reading less than it has
// rows, as the clock record counts them. Times run forward from the first reading's, one interval a reading:
// reading i lies i intervals after it.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "core/models/ReadingDecoder.h"
#include "devices/loggers/LoggerDownload.h"
#include "devices/loggers/type10/Type10Device.h"
#include "devices/loggers/type10/Type10DeviceState.h"
#include "devices/loggers/type10/Type10Model.h"
#include "devices/loggers/type10/Type10Records.h"
#include "devices/loggers/type2/Type2Readings.h"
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

// The capability that gives the bits of a sample that mark it.
constexpr uint32_t kCapabilityMarker = 19;
// The status bit of a marked reading.
constexpr uint16_t kStatusMarked = 0x0100;
// Where the reading memory begins.
constexpr uint32_t kReadingsBase = Type10Model::kConfigLength;
// The slots to use (item 33), in the configuration memory's first bytes.
constexpr uint32_t kItemSlotsToUse = 33;
constexpr uint32_t kConfigurationHead = 64;

using logger_download::Zeroed;

// The download's channel records lay out their kind slots as the type-10 channel record does.
static_assert(logger_download::kSlotScale == type10records::channel::kEntries + 2);
static_assert(logger_download::kSlotSize == type10records::channel::kEntrySize);

} // namespace

int32_t Type10Device::GetReadings(uint32_t kind, void* raw, uint32_t channel, uint32_t first, uint32_t last,
                                  uint32_t recent, uint32_t arg) {
    auto* record = static_cast<uint8_t*>(raw);
    uint16_t count = logger_download::OpenReadings(*this, LoggerModel() != nullptr, kind, record);
    if (count == 0) {
        return 0;
    }
    // The channel records the download keeps and the channel objects the state holds.
    count = std::min<uint16_t>(count, Type10DeviceState::kOwnedSlots);
    if (channel >= count) {
        return Fail(kErrorBadArgument);
    }
    // The configuration: the channels, the counts and where the readings lie. Every kind slot of every channel
    // asks for the caller's unit.
    const uint16_t wanted = logger_download::WantedUnit(kind, record);
    logger_download::DownloadRecords records;
    InformationRequest request;
    if (logger_download::ReadConfiguration(*this, records, request, count, wanted) == 0) {
        return 0;
    }
    const Type10DeviceState* state = LoggerState();
    if (state == nullptr || state->ChannelCount() == 0) {
        return Fail(kErrorSensors);
    }
    // The readings pass; on a line the reading memory is read afresh unless the configuration memory (the write
    // position, the latest reading's time) reads as it did when an earlier channel's call read it.
    if (logger_download::ReadReadings(*this, request, {kind, record, channel, first, last, recent},
                                      Type10Model::kAreaReadings, arg, Type10Model::kAreaConfig) == 0) {
        return 0;
    }
    // The summary the decode left holds the channel's unit; the caller's own unit decides the output.
    platform::StoreLE16(record + (kind == 2 ? type2_readings::kTimedScale : type2_readings::kScale), wanted);
    return ReadingsFromImage(kind, record, channel, first, last, recent, records.Clock(), records.Records(), count);
}

int32_t Type10Device::ReadingsFromImage(uint32_t kind, uint8_t* record, uint32_t channel, uint32_t first, uint32_t last,
                                        uint32_t recent, const uint8_t* clock, const uint8_t* const* channelRecords,
                                        uint32_t channelCount) {
    using namespace type2_readings;
    Type10Model* model = LoggerModel();
    const Type10DeviceState* state = LoggerState();
    if (model == nullptr || state == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    channelCount = std::min<uint32_t>(channelCount, Type10DeviceState::kOwnedSlots);
    if (record == nullptr || clock == nullptr || channelRecords == nullptr || kind > 2 || channel >= channelCount) {
        return Fail(kErrorBadArgument);
    }
    for (uint32_t n = 0; n < channelCount; ++n) {
        if (channelRecords[n] == nullptr) {
            return Fail(kErrorBadArgument);
        }
    }
    platform::StoreLE32(record + kCount, 0);
    void* array = nullptr;
    std::memcpy(&array, record + (kind == 2 ? kTimedEntries : kValues), sizeof array);
    Channel* object = state->ChannelAt(channel);
    if (array != nullptr && object == nullptr) {
        // The information read made no object for the channel: nothing can convert its samples.
        return Fail(kErrorSensors);
    }
    uint16_t scale = 0;
    if (object != nullptr) {
        const uint16_t wanted = platform::LoadLE16(record + (kind == 2 ? kTimedScale : kScale));
        const uint16_t temperatureScale = Type2TemperatureScaleOf(*object);
        scale =
            OutputScale(object->CurrentKind(), wanted, temperatureScale != 0 ? temperatureScale : object->GetUnit());
    }

    // Where the rows lie: the write position, the capacity and the wrap bit as the information read left them
    // in the model.
    const std::span<const uint8_t* const> recordSpan(channelRecords, channelCount);
    const Type2RowLayout layout = BuildRowLayout(recordSpan, true);
    const uint32_t rowBytes = layout.rowBits / 8u;
    const uint32_t capacity = model->Capacity();
    const int32_t position = model->WritePosition();
    if (rowBytes == 0 || capacity == 0 || position < 0) {
        return 1; // no reading memory known, or no channel logged: nothing to give
    }
    // The ring the logger writes round: the slots to use (item 33) when the configuration names them within
    // the capacity, else the capacity; whole rows of it, so that no row runs across its end.
    uint32_t ringSlots = capacity;
    ByteBuffer configuration;
    configuration.areaKind = Type10Model::kAreaConfig;
    configuration.address = 0;
    configuration.regionLength = kConfigurationHead;
    if (readSide_.ReadBlock(configuration)) {
        const std::optional<uint32_t> slots = model->Item<uint32_t>(configuration, kItemSlotsToUse);
        if (slots && *slots != 0 && *slots <= capacity) {
            ringSlots = *slots;
        }
    }
    const uint64_t ringBytes = 2ull * ringSlots / rowBytes * rowBytes;
    const uint64_t written = 2ull * static_cast<uint32_t>(position);
    const bool wrapped = model->MemoryWrapped();
    if (wrapped && written >= ringBytes) {
        // A ring's write position lies inside it: the configuration is damaged.
        return Fail(kErrorMemoryCorrupt, static_cast<uint32_t>(position));
    }
    const uint64_t room = std::max<uint64_t>(ringBytes, 2ull * capacity);
    std::unique_ptr<uint8_t[]> rows = Zeroed(static_cast<size_t>(room));
    if (!rows) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(room));
    }
    // The runs oldest first; where a run is not loaded whole, the readings end at its gap.
    uint64_t bytes = 0;
    if (wrapped) {
        const auto start = static_cast<uint32_t>((written + rowBytes) % ringBytes);
        const auto olderLength = static_cast<uint32_t>(ringBytes - start);
        const uint32_t older =
            readSide_.CopyReadings(Type10Model::kAreaReadings, kReadingsBase + start, rows.get(), olderLength);
        bytes = older;
        if (older == olderLength) {
            bytes += readSide_.CopyReadings(Type10Model::kAreaReadings, kReadingsBase, rows.get() + older, start);
        }
    } else {
        bytes = readSide_.CopyReadings(Type10Model::kAreaReadings, kReadingsBase, rows.get(),
                                       static_cast<uint32_t>(std::min<uint64_t>(written, 2ull * capacity)));
    }

    std::vector<Channel*> channels(channelCount);
    for (uint32_t n = 0; n < channelCount; ++n) {
        channels[n] = state->ChannelAt(n);
    }
    const std::span<const uint8_t> loaded(rows.get(), static_cast<size_t>(bytes));
    Type2ReadingsJob job;
    job.channels = channels;
    job.records = recordSpan;
    job.clockRecord = clock;
    job.rows = loaded;
    job.startBit = 0;
    job.wholeBytes = true;
    job.channel = channel;
    job.recordKind = kind;
    job.outputScale = scale;
    job.companionOffsets = true;
    const Type2ReadingsDecoder decoder(job);

    // The readings the clock record counts per channel, and no more than the image holds.
    const auto counted = static_cast<int32_t>(platform::LoadLE32(clock + type10records::header::kCount));
    const uint32_t held = std::min(counted > 0 ? static_cast<uint32_t>(counted) : 0u, decoder.RowsHeld());
    if (!SettleReadingsRange(held, first, last, recent)) {
        return 1;
    }
    if (array == nullptr) {
        // The size query: no reading is stored, and the count says how many entries the same call with an
        // array would store, so that the caller can make the array that size.
        platform::StoreLE32(record + kCount, last - first + 1);
        return 1;
    }
    platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);
    auto* out = static_cast<uint8_t*>(array);
    decoder.Write(out, first, last);

    // The marker: a sample of the channel, or of channel 0 beside it, with a bit of the model's marker mask
    // set marks the reading. Readings before the channel's first one have no sample to mark.
    uint32_t markerMask = 0;
    if (kind != 0 && OptionalCapability(kCapabilityMarker, &markerMask) && (markerMask &= 0xFFFFu) != 0) {
        ReadingDescriptor descriptor;
        descriptor.flags = MakeReadingFlags(layout.byteAligned, false, 0);
        descriptor.bitsPerRow = layout.rowBits;
        descriptor.bytesPerRow = static_cast<uint16_t>(rowBytes);
        descriptor.start = 0;
        descriptor.imageBits = static_cast<uint32_t>(bytes * 8);
        descriptor.imageBytes = static_cast<uint32_t>(bytes);
        descriptor.image = loaded;
        descriptor.channels = layout.channels;
        const uint16_t firstIndex = platform::LoadLE16(channelRecords[channel] + type10records::channel::kFirstIndex);
        const auto marked = [&](uint32_t c, uint32_t index) {
            uint32_t sample = 0;
            uint16_t status = 0;
            return ReadingDecoder::Decode(sample, status, index, c, descriptor) && (sample & markerMask) != 0;
        };
        const uint32_t size = kEntrySize[kind];
        for (uint64_t i = std::max<uint32_t>(first, firstIndex); i <= last; ++i) {
            const auto index = static_cast<uint32_t>(i);
            if ((channel != 0 && marked(0, index)) || marked(channel, index)) {
                uint8_t* status = out + (i - first) * size + 8;
                platform::StoreLE16(status, platform::LoadLE16(status) | kStatusMarked);
            }
        }
    }
    platform::StoreLE32(record + kCount, last - first + 1);
    return 1;
}

} // namespace kx
