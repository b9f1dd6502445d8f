// A type-1 device built from a data file: the records its reader hands in (SetInfo, mode 1) are kept as given
// (Type1FileRecords.h), and the device answers its information, readings and version from them. A logger's
// device never holds them, and takes the base's paths throughout.
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelRecord.h"
#include "core/settings/OptionsSettings.h"
#include "devices/loggers/LoggerDownload.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1FileRecords.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "devices/loggers/type2/Type2Readings.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kx {

namespace r = type1records;
using logger_records::Record;
using logger_records::RecordView;

namespace {

// Channel record places (core/channels/ChannelRecord.h).
constexpr uint32_t kChannelTypes = offsetof(ChannelRecord, types);
constexpr uint32_t kChannelCurrentType = offsetof(ChannelRecord, currentType);
constexpr uint32_t kChannelFlags = offsetof(ChannelRecord, flags);
constexpr uint32_t kChannelRecordWord = offsetof(ChannelRecord, recordWord);
constexpr uint32_t kChannelWords = offsetof(ChannelRecord, words);
constexpr uint32_t kChannelDecimals = offsetof(ChannelRecord, decimals);
constexpr uint32_t kChannelBits = offsetof(ChannelRecord, bitCount);
constexpr uint32_t kChannelEntries = offsetof(ChannelRecord, entries);
constexpr uint32_t kChannelUnit = offsetof(ChannelRecord, unit);
constexpr uint32_t kChannelUnitSize = sizeof(ChannelRecord::unit);
constexpr uint32_t kEntrySize = sizeof(ChannelRecordEntry);
constexpr uint32_t kEntryScale = offsetof(ChannelRecordEntry, scale);
constexpr uint16_t kChannelLogged = 0x0001;
constexpr uint16_t kEntryLimitsSet = 0x0001;

// The entry of a channel kind in a channel record: by the kind's bit (1 entry 0, 2 entry 1, 4 entry 2, ...).
uint32_t EntryOf(uint16_t kind) {
    return kChannelEntries +
           static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(kind | 0x8000u))) * kEntrySize;
}

uint16_t LibraryScale() {
    const uint16_t scale = GetOptionsSettings().api.temperatureScale;
    return IsTemperatureScale(scale) ? scale : kScaleCelsius;
}

// A kept record into the caller's: the caller's size word stays, its body is the kept record's as far as both
// reach and zero beyond.
void CopyKept(void* caller, const std::vector<uint8_t>& kept) {
    Record out(caller);
    if (out.Size() <= 4) {
        return;
    }
    out.ClearBody();
    if (kept.size() > 4) {
        std::memcpy(out.Bytes() + 4, kept.data() + 4, std::min<size_t>(out.Size(), kept.size()) - 4);
    }
}

// A caller's record as given, for keeping: none, or its own size of bytes (4 to the limit).
bool TakeRecord(const void* record, uint32_t limit, std::vector<uint8_t>& out) {
    out.clear();
    if (record == nullptr) {
        return true;
    }
    const auto* bytes = static_cast<const uint8_t*>(record);
    const uint32_t size = platform::LoadLE32(bytes);
    if (size < 4 || size > limit) {
        return false;
    }
    out.assign(bytes, bytes + size);
    return true;
}

// A channel record of the caller filled from the kept one and the channel: its type, flag and the three
// limits as kept (in the scale the kept entry names), completed as a logger's decode completes its records
// from its channels.
void FillChannelRecord(Record& record, const std::vector<uint8_t>& kept, Channel& channel) {
    const RecordView given(kept.data());
    const uint16_t type = channel.GetChannelType();
    const uint32_t entry = EntryOf(type);
    // The unit the caller asks for, in the scale word of the channel's entry.
    const uint16_t asked = record.GetU16(entry + kEntryScale);
    uint16_t unit = kScaleRelativeHumidity;
    if (type != kChannelHumidity) {
        unit = IsTemperatureScale(asked) ? asked
                                         : (IsTemperatureScale(channel.GetUnit()) ? channel.GetUnit() : LibraryScale());
    }
    if (channel.SupportsUnit(unit)) {
        channel.SetUnit(unit);
    }

    record.U16(kChannelTypes, given.U16(kChannelTypes));
    record.U16(kChannelCurrentType, given.U16(kChannelCurrentType));
    record.U16(kChannelFlags, given.U16(kChannelFlags));
    record.U16(kChannelRecordWord, channel.SensorCode());
    const uint16_t optionWord = channel.HasOption(2) ? 2 : 1;
    record.U16(kChannelWords, optionWord);
    record.U16(kChannelWords + 2, optionWord);
    record.U16(kChannelDecimals, static_cast<uint16_t>(channel.Precision()));
    record.U16(kChannelBits, channel.Bits());
    char unitText[kChannelUnitSize] = {};
    channel.CopyUnitText(unitText, sizeof unitText);
    record.Text(kChannelUnit, kChannelUnitSize, unitText);
    for (uint32_t k = 0; k < ChannelRecord::kEntryCount; ++k) {
        record.U16(kChannelEntries + k * kEntrySize, given.U16(kChannelEntries + k * kEntrySize));
    }

    record.Bits16(entry, kEntryLimitsSet, true);
    record.U16(entry + kEntryScale, unit);
    double measuringLow = 0.0;
    double measuringHigh = 0.0;
    const bool measuring = channel.GetRangeForward(&measuringLow, &measuringHigh, unit);
    if (measuring) {
        record.F64(entry + offsetof(ChannelRecordEntry, values), measuringLow);
        record.F64(entry + offsetof(ChannelRecordEntry, values) + 8, measuringHigh);
    }
    double low = 0.0;
    double high = 0.0;
    if (channel.GetChannelRange(&low, &high, unit)) {
        record.F64(entry + offsetof(ChannelRecordEntry, allowedLow), low);
        record.F64(entry + offsetof(ChannelRecordEntry, allowedHigh), high);
    }
    double rangeLow = 0.0;
    double rangeHigh = 0.0;
    if (channel.GetNativeRange(&rangeLow, &rangeHigh, unit)) {
        record.F64(entry + offsetof(ChannelRecordEntry, rangeLow), rangeLow);
        record.F64(entry + offsetof(ChannelRecordEntry, rangeHigh), rangeHigh);
    }
    // The limits as kept, taken from the scale the kept entry names into the unit asked for.
    const uint16_t keptScale = given.U16(entry + kEntryScale);
    double lowLimit = given.F64(entry + offsetof(ChannelRecordEntry, lowLimit));
    double highLimit = given.F64(entry + offsetof(ChannelRecordEntry, highLimit));
    double third = given.F64(entry + offsetof(ChannelRecordEntry, classWidth));
    if (IsTemperatureScale(keptScale) && IsTemperatureScale(unit)) {
        ConvertTemperature(lowLimit, unit, keptScale);
        ConvertTemperature(highLimit, unit, keptScale);
        ConvertTemperatureSpan(third, unit, keptScale);
    }
    record.F64(entry + offsetof(ChannelRecordEntry, lowLimit), lowLimit);
    record.F64(entry + offsetof(ChannelRecordEntry, highLimit), highLimit);
    record.F64(entry + offsetof(ChannelRecordEntry, classWidth), third);
    // The second pair a reading is judged by is the channel's measuring range (else the widest it reads), as
    // for a logger's channel.
    record.F64(entry + offsetof(ChannelRecordEntry, secondLowLimit), measuring ? measuringLow : rangeLow);
    record.F64(entry + offsetof(ChannelRecordEntry, secondHighLimit), measuring ? measuringHigh : rangeHigh);
}

} // namespace

bool Type1Device::KeepsFileRecords() const {
    return readSide_.Image().Keyed().Find(kFileRecordsKey) != nullptr;
}

bool Type1Device::ReadFileRecords(Type1FileRecords& records) {
    const KeyedEntry* entry = readSide_.Image().Keyed().Find(kFileRecordsKey);
    if (entry == nullptr || entry->data == nullptr ||
        !DecodeFileRecords(std::span<const uint8_t>(entry->data.get(), entry->length), records)) {
        Fail(kErrorMemoryCorrupt);
        return false;
    }
    return true;
}

bool Type1Device::MakeFileChannels(const Type1FileRecords& records) {
    Type1DeviceState* state = LoggerState();
    if (state == nullptr) {
        Fail(kErrorObjectMissing);
        return false;
    }
    state->HoldFileChannels();
    for (uint32_t i = 0; i < Type1DeviceState::kFileChannelSlots; ++i) {
        state->SetOwned(i, nullptr);
    }
    state->SetChannelCount(0);
    uint16_t mask = 0;
    for (uint32_t i = 0; i < records.channels.size(); ++i) {
        std::unique_ptr<Channel> channel = MakeFileChannel(connection_, records.channels[i]);
        if (!channel) {
            Fail(kErrorMemoryCorrupt);
            return false;
        }
        state->SetOwned(i, channel.release());
        state->SetChannelCount(static_cast<uint16_t>(i + 1));
        if ((RecordView(records.channelRecords[i].data()).U16(kChannelFlags) & kChannelLogged) != 0) {
            mask = static_cast<uint16_t>(mask | (1u << i));
        }
    }
    state->SetChannelMask(mask);
    return true;
}

int32_t Type1Device::SetInfo(InformationRequest* request, uint32_t flags) {
    // Only a device a file's reader builds keeps records: its state holds the file's channels, it has no line,
    // and no logger memory (a configuration area, read from a logger or from a file of its memory); and only
    // records that describe a log are kept. Every other write is a logger's.
    const Type1DeviceState* state = LoggerState();
    const MemoryArea* configuration = readSide_.Image().Area(Type1Model::kAreaConfiguration);
    const bool loggerMemory = configuration != nullptr && !configuration->Ranges().empty();
    const bool records = request != nullptr && request->information != nullptr && request->download != nullptr;
    if (flags != 1 || !records || state == nullptr || !state->HoldsFileChannels() || OnSerialLine() || loggerMemory) {
        return DeviceBase::SetInfo(request, flags);
    }
    if (IsInvalidContext(connection_)) {
        return Fail(kErrorObjectMissing);
    }
    Type1FileRecords kept;
    if (!TakeRecord(request->information, Type1FileRecords::kMaxRecordSize, kept.information) ||
        !TakeRecord(request->memory, Type1FileRecords::kMaxRecordSize, kept.settings) ||
        !TakeRecord(request->download, Type1FileRecords::kMaxRecordSize, kept.header) ||
        !TakeRecord(request->display, Type1FileRecords::kMaxRecordSize, kept.display)) {
        return Fail(kErrorBadArgument);
    }
    for (uint32_t i = 0; i < state->ChannelCount(); ++i) {
        const Channel* channel = state->ChannelAt(i);
        Type1FileChannel described;
        if (channel == nullptr || !DescribeFileChannel(*channel, described)) {
            return Fail(kErrorSensors);
        }
        kept.channels.push_back(std::move(described));
        std::vector<uint8_t> record;
        const void* given = request->channels != nullptr && i < request->channelCount ? request->channels[i] : nullptr;
        if (!TakeRecord(given, ChannelRecord::kSize, record)) {
            return Fail(kErrorBadArgument);
        }
        if (record.empty()) {
            record.assign(ChannelRecord::kSize, 0);
            platform::StoreLE32(record.data(), ChannelRecord::kSize);
        }
        kept.channelRecords.push_back(std::move(record));
    }
    const std::vector<uint8_t> bytes = EncodeFileRecords(kept);
    if (bytes.empty()) {
        return Fail(kErrorBadArgument);
    }
    const auto length = static_cast<uint32_t>(bytes.size());
    if (!readSide_.Image().Keyed().Set(bytes.data(), length, kFileRecordsKey) ||
        !writeSide_.Image().Keyed().Set(bytes.data(), length, kFileRecordsKey)) {
        readSide_.Image().Keyed().Remove(kFileRecordsKey);
        return Fail(kErrorOutOfMemory, length);
    }
    return 1;
}

int32_t Type1Device::GetInfo(InformationRequest* request, uint32_t flags) {
    if (!KeepsFileRecords()) {
        return DeviceBase::GetInfo(request, flags);
    }
    if (IsInvalidContext(connection_) || !frameFormat_ || !model_) {
        return Fail(kErrorObjectMissing);
    }
    if (request == nullptr) {
        return Fail(kErrorBadArgument);
    }
    request->state = state_.get();
    GetStatusWord(&request->statusWord);
    Type1FileRecords kept;
    if (!ReadFileRecords(kept) || !MakeFileChannels(kept)) {
        return 0;
    }
    CopyKept(request->information, kept.information);
    CopyKept(request->memory, kept.settings);
    CopyKept(request->download, kept.header);
    CopyKept(request->display, kept.display);
    for (void* unfilled : {request->timing, request->status}) {
        Record(unfilled).ClearBody();
    }
    Record about(request->about);
    if (about.Present()) {
        about.ClearBody();
        const RecordView information(kept.information.empty() ? nullptr : kept.information.data());
        about.Text(kAboutTextOffset, kAboutSerialLength,
                   information.Text(r::status::kSerial, r::status::kSerialSize).c_str());
        about.Text(kAboutDescriptionOffset, kAboutDescriptionLength,
                   information.Text(r::status::kDescription, r::status::kDescriptionSize).c_str());
    }
    const Type1DeviceState* state = LoggerState();
    for (uint32_t i = 0; request->channels != nullptr && i < request->channelCount; ++i) {
        Record record(request->channels[i]);
        if (!record.Present()) {
            continue;
        }
        Channel* channel = i < kept.channels.size() ? state->ChannelAt(i) : nullptr;
        if (channel == nullptr) {
            record.U16(kChannelTypes, 0);
            record.U16(kChannelCurrentType, 0);
            record.Bits16(kChannelFlags, kChannelLogged, false);
            continue;
        }
        FillChannelRecord(record, kept.channelRecords[i], *channel);
    }
    return 1;
}

int32_t Type1Device::GetVersionInfo(void* record, uint32_t flags) {
    if (!KeepsFileRecords()) {
        return DeviceBase::GetVersionInfo(record, flags);
    }
    if (!frameFormat_) {
        CreateInfoObject();
    }
    if (frameFormat_ && !model_) {
        CreateModel();
    }
    if (!frameFormat_ || !model_) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    return record == nullptr || model_->FillVersionInfo(record) ? 1 : 0;
}

int32_t Type1Device::FileReadings(uint32_t kind, uint8_t* record, uint32_t channel, uint32_t first, uint32_t last,
                                  uint32_t recent) {
    using namespace type2_readings;
    if (record == nullptr || kind > 2 || platform::LoadLE32(record) < kRecordMinimum) {
        return Fail(kErrorBadArgument);
    }
    if (!model_) {
        return Fail(kErrorObjectMissing);
    }
    Type1FileRecords kept;
    if (!ReadFileRecords(kept)) {
        return 0;
    }
    const auto count = static_cast<uint32_t>(kept.channels.size());
    if (count == 0) {
        return Fail(kErrorSensors);
    }
    if (channel >= count) {
        return Fail(kErrorBadArgument);
    }
    // The configuration: the channels made again, and their records in the unit asked for.
    logger_download::DownloadRecords records;
    InformationRequest request;
    const uint16_t wanted = logger_download::WantedUnit(kind, record);
    if (logger_download::ReadConfiguration(*this, records, request, count, wanted) == 0) {
        return 0;
    }
    // Every channel the file holds has its byte in each row, whether its flag is set or not.
    std::vector<const uint8_t*> placed(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto* channelRecord = static_cast<uint8_t*>(records.Pointers()[i]);
        channelRecord[kChannelFlags] = static_cast<uint8_t>(channelRecord[kChannelFlags] | kChannelLogged);
        placed[i] = channelRecord;
    }
    const uint8_t* header = records.Clock();
    platform::StoreLE32(record + kCount, 0);
    void* array = nullptr;
    std::memcpy(&array, record + (kind == 2 ? kTimedEntries : kValues), sizeof array);
    uint32_t held = platform::LoadLE32(header + r::header::kCount);
    if (array == nullptr) {
        // The size query: the count the same call with an array would store.
        if (SettleReadingsRange(held, first, last, recent)) {
            platform::StoreLE32(record + kCount, last - first + 1);
        }
        return 1;
    }
    const Type1DeviceState* state = LoggerState();
    Channel* object = state != nullptr ? state->ChannelAt(channel) : nullptr;
    if (object == nullptr) {
        return Fail(kErrorSensors);
    }
    const uint16_t temperatureScale = Type2TemperatureScaleOf(*object);
    const uint16_t scale =
        OutputScale(object->CurrentKind(), wanted, temperatureScale != 0 ? temperatureScale : object->GetUnit());
    platform::StoreLE16(record + (kind == 2 ? kTimedScale : kScale), scale);

    // The rows, where the readings were stored: as many as the header counts and the image holds.
    uint32_t address[4] = {};
    const uint64_t wantedBytes = uint64_t{held} * count;
    if (!model_->QueryCapability(20, address) || wantedBytes == 0) {
        return 1;
    }
    // At most 65535 rows of four bytes: the count is the file's u16.
    const auto asked = static_cast<uint32_t>(std::min<uint64_t>(wantedBytes, UINT32_MAX));
    std::unique_ptr<uint8_t[]> rows = logger_download::Zeroed(asked);
    if (!rows) {
        return Fail(kErrorOutOfMemory, asked);
    }
    const uint32_t bytes = readSide_.CopyReadings(Type1Model::kAreaReadings, address[0], rows.get(), asked);

    std::vector<Channel*> channels(count);
    for (uint32_t n = 0; n < count; ++n) {
        channels[n] = state->ChannelAt(n);
    }
    Type2ReadingsJob job;
    job.channels = channels;
    job.records = placed;
    job.clockRecord = header;
    job.rows = std::span<const uint8_t>(rows.get(), bytes);
    job.startBit = 0;
    job.wholeBytes = true;
    job.channel = channel;
    job.recordKind = kind;
    job.outputScale = scale;
    const Type2ReadingsDecoder decoder(job);
    held = std::min(held, decoder.RowsHeld());
    decoder.WriteAsked(held, first, last, recent, array, record);
    return 1;
}

} // namespace kx
