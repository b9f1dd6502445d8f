// The type-2 readings download: an information read for the configuration, a second one that also reads
// the readings memory, then one channel's readings decoded (Type2Readings) into the caller's array.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/channels/Channel.h"
#include "devices/loggers/LoggerDownload.h"
#include "devices/loggers/type2/Type2Device.h"
#include "devices/loggers/type2/Type2DeviceState.h"
#include "devices/loggers/type2/Type2Model.h"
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

static_assert(sizeof(KxReadingsRecord) == type2_readings::kRecordMinimum);
static_assert(offsetof(KxReadingsRecord, count) == type2_readings::kCount);
static_assert(offsetof(KxReadingsRecord, timedScale) == type2_readings::kTimedScale);
static_assert(offsetof(KxReadingsRecord, scale) == type2_readings::kScale);
static_assert(offsetof(KxReadingsRecord, values) == type2_readings::kValues);
static_assert(offsetof(KxReadingsRecord, timedEntries) == type2_readings::kTimedEntries);

namespace {

// The clock record: readings per channel at 12, the interval at 16, the first reading at 20, the start of
// logging at 36.
constexpr uint32_t kClockReadings = 12;
constexpr uint32_t kClockInterval = 16;
constexpr uint32_t kClockFirstReading = 20;
constexpr uint32_t kClockStart = 36;
// The capacity of the readings memory in bits.
constexpr uint32_t kCapabilityMemoryBits = 43;
// The model's status-word bit of a wrapped readings memory.
constexpr uint16_t kStatusWrapped = 0x0100;

using logger_download::Zeroed;

DateTimeValue ReadDateTime(const uint8_t* at) {
    DateTimeValue value;
    uint16_t* fields[8] = {&value.year, &value.month,  &value.dayOfWeek, &value.day,
                           &value.hour, &value.minute, &value.second,    &value.milliseconds};
    for (uint32_t i = 0; i < 8; ++i) {
        *fields[i] = platform::LoadLE16(at + 2 * i);
    }
    return value;
}

} // namespace

Type2ReadingsMark Type2Device::ReadingsMarkNow(const uint8_t* clock) const {
    Type2ReadingsMark mark;
    Type2Model* model = LoggerModel();
    const Type2DeviceState* state = LoggerState();
    if (model == nullptr || state == nullptr) {
        return mark;
    }
    mark.memoryBits = state->MemoryCount();
    mark.wrapped = (model->StatusWord() & kStatusWrapped) != 0;
    mark.rowBits = model->RowBits(*state, Type2DeviceState::kChannelSlots);
    mark.interval = platform::LoadLE32(clock + kClockInterval);
    mark.perChannel = platform::LoadLE32(clock + kClockReadings);
    mark.first = ReadDateTime(clock + kClockFirstReading);
    mark.start = ReadDateTime(clock + kClockStart);
    return mark;
}

void Type2Device::ForgetWrittenReadings(const Type2ReadingsMark& now, uint32_t ringBits) {
    const uint32_t ringBytes = ringBits / 8;
    const Type2WrittenReadings written =
        readingsMark_ ? WrittenReadings(*readingsMark_, now, ringBits) : Type2WrittenReadings{true, 0, 0};
    if (written.all || ringBytes == 0) {
        readSide_.DiscardArea(Type2Model::kAreaReadings);
        return;
    }
    if (written.bits == 0) {
        return;
    }
    // The bytes that hold a bit written, wrapping at the ring's end.
    const uint32_t from = (written.fromBit % ringBits) / 8;
    const uint32_t to = static_cast<uint32_t>((uint64_t{written.fromBit % ringBits} + written.bits + 7) / 8);
    const auto forget = [this](uint32_t address, uint32_t length) {
        ByteBuffer range;
        range.areaKind = Type2Model::kAreaReadings;
        range.address = address;
        range.regionLength = length;
        readSide_.Discard(range);
    };
    forget(from, std::min(to, ringBytes) - from);
    if (to > ringBytes) {
        forget(0, to - ringBytes);
    }
}

int32_t Type2Device::GetReadings(uint32_t kind, void* raw, uint32_t channel, uint32_t first, uint32_t last,
                                 uint32_t recent, uint32_t) {
    using namespace type2_readings;
    auto* record = static_cast<uint8_t*>(raw);
    if (record == nullptr || kind > 2 || platform::LoadLE32(record) < kRecordMinimum) {
        return Fail(kErrorBadArgument);
    }
    Type2Model* model = LoggerModel();
    if (model == nullptr) {
        return Fail(kErrorObjectMissing);
    }
    uint16_t count = 0;
    if (!model->QueryCapability(38, &count) || count == 0) {
        return count == 0 ? Fail(kErrorSensors) : 0;
    }
    count = std::min<uint16_t>(count, Type2DeviceState::kChannelSlots);
    if (channel >= count) {
        return Fail(kErrorBadArgument);
    }

    // The configuration: channels, counts and where the readings lie. The clock record and the channel records
    // serve both reads, each channel's kind slots asking for the caller's scale.
    const uint16_t wanted = logger_download::WantedUnit(kind, record);
    logger_download::DownloadRecords records;
    InformationRequest request;
    if (logger_download::ReadConfiguration(*this, records, request, count, wanted) == 0) {
        return 0;
    }
    Type2DeviceState* state = LoggerState();
    if (state == nullptr || state->ChannelCount() == 0) {
        return Fail(kErrorSensors);
    }

    // The readings pass: the caller's record is the reading summary of the one channel asked for, and the
    // only record of its chain (the decode fills one summary per channel the mask selects). The other
    // channel records keep what the first pass put in them. What the first pass read answers again from the
    // read side; so do the bytes of the readings memory an earlier download read, less those the logger has
    // written since (no area is forgotten whole here).
    uint32_t ringBits = 0;
    model->QueryCapability(kCapabilityMemoryBits, &ringBits);
    const Type2ReadingsMark mark = ReadingsMarkNow(records.Clock());
    if (OnSerialLine()) {
        ForgetWrittenReadings(mark, ringBits);
    }
    readingsMark_.reset();
    const uint64_t serial = serial_;
    readingsPass_ = true;
    const int32_t read =
        logger_download::ReadReadings(*this, request, {kind, record, channel, first, last, recent}, 0, 0);
    if (!IsLive(this, serial)) {
        return 0;
    }
    readingsPass_ = false;
    if (read == 0) {
        return 0;
    }
    readingsMark_ = mark;

    void* array = nullptr;
    std::memcpy(&array, record + (kind == 2 ? kTimedEntries : kValues), sizeof array);
    if (array == nullptr) {
        platform::StoreLE32(record + kCount, 0);
        return 1;
    }
    Channel* object = state->ChannelAt(channel);
    if (object == nullptr) {
        return Fail(kErrorSensors);
    }
    // A channel that reads temperatures has its scale; raw counts may name theirs by their unit text.
    const uint16_t temperatureScale = Type2TemperatureScaleOf(*object);
    const uint16_t scale =
        OutputScale(object->CurrentKind(), wanted, temperatureScale != 0 ? temperatureScale : object->GetUnit());
    platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);
    platform::StoreLE32(record + kCount, 0);

    // The readings memory, oldest reading first: a wrapped ring from the oldest reading to its end, then
    // from its start.
    const bool wrapped = (model->StatusWord() & kStatusWrapped) != 0;
    const uint32_t startBits = wrapped && ringBits != 0 ? state->ReadPosition() % ringBits : 0;
    const uint32_t startByte = startBits / 8;
    const TransferBuffer::ReadingsBytes runs = readSide_.ReadingsByteCounts(Type2Model::kAreaReadings, startByte);
    const uint64_t bytes = uint64_t{runs.older} + runs.newer;
    if (bytes == 0) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> rows = Zeroed(bytes);
    if (!rows) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(bytes));
    }
    readSide_.CopyReadings(Type2Model::kAreaReadings, startByte, rows.get(), runs.older);
    readSide_.CopyReadings(Type2Model::kAreaReadings, 0, rows.get() + runs.older, runs.newer);

    std::vector<Channel*> channels(count);
    for (uint32_t n = 0; n < count; ++n) {
        channels[n] = state->ChannelAt(n);
    }
    Type2ReadingsJob job;
    job.channels = channels;
    job.records = std::span<const uint8_t* const>(records.Records(), count);
    job.clockRecord = records.Clock();
    job.rows = std::span<const uint8_t>(rows.get(), static_cast<size_t>(bytes));
    job.startBit = runs.older != 0 ? startBits - 8 * startByte : startBits;
    job.wholeBytes = model->QueryCapability(18, nullptr);
    job.channel = channel;
    job.recordKind = kind;
    job.outputScale = scale;
    const Type2ReadingsDecoder decoder(job);

    // The readings the logger counts, and no more than the memory read holds: memory beyond them is old.
    const uint32_t held = std::min(platform::LoadLE32(records.Clock() + kClockReadings), decoder.RowsHeld());
    decoder.WriteAsked(held, first, last, recent, array, record);
    return 1;
}

} // namespace kx
