#include "files/KelvraDataFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/InfoRecord.h"
#include "core/base/TemperatureUnits.h"
#include "core/channels/Channel.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelHumidity.h"
#include "core/channels/ChannelRecord.h"
#include "core/text/ReportTexts.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/LoggerRecords.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type1/Type1Records.h"
#include "files/TextExport.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kx {

namespace {

namespace r = type1records;
using logger_records::Record;

constexpr uint32_t kDeviceType = 1;
constexpr uint16_t kBaseYear = 1990;
// A start command carries its minute counts in 24 bits, two's complement.
constexpr int64_t kMinuteCountLimit = 0x1000000;

// The custom data: u32 size, u16 text count, two texts of 256 bytes.
constexpr uint32_t kCustomTextSize = 256;
constexpr uint32_t kCustomDataSize = 4 + 2 + 2 * kCustomTextSize;
constexpr uint32_t kTextDescription = 46;
constexpr uint32_t kTextTripNumber = 47;

// The start record's option bits.
constexpr uint16_t kOptionBelowThirty = 0x0001;
constexpr uint16_t kOptionSeconds = 0x0040;
constexpr uint16_t kOptionFirstEnabled = 0x0080;
constexpr uint16_t kOptionSecondEnabled = 0x0100;

// The factory kinds of the channels made: any kind makes a humidity channel; a temperature channel is the
// sensor table channel whose sensor codes are the type-1 loggers' codes, as the type-1 family makes it.
constexpr uint16_t kHumidityKind = 1;
constexpr uint16_t kTemperatureKind = 2;

// The readings record: one channel record per possible channel, each entry's first word 1.
constexpr uint32_t kChannelBlocks = 16;
constexpr uint32_t kReadingsRecordSize = kChannelBlocks * ChannelRecord::kSize;
constexpr uint32_t kEntryWord = offsetof(ChannelRecordEntry, word);
constexpr uint32_t kEntryScale = offsetof(ChannelRecordEntry, scale);
constexpr uint16_t kChannelEnabled = 0x0001;
// The information record's u16 subkind word.
constexpr uint16_t kSubkind = 8;

uint32_t EntryOf(uint16_t type) {
    return offsetof(ChannelRecord, entries) +
           static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(type | 0x8000u))) * sizeof(ChannelRecordEntry);
}

// A zeroed record of the size, its first u32 the size.
std::vector<uint8_t> SizedRecord(uint32_t size) {
    std::vector<uint8_t> record(size, 0);
    platform::StoreLE32(record.data(), size);
    return record;
}

} // namespace

KelvraDataFile::KelvraDataFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

int32_t KelvraDataFile::Corrupt(const std::string&) {
    SetError(kErrorFileCorrupt, 0, Path());
    return 0;
}

int32_t KelvraDataFile::Unsupported(const std::string&) {
    SetError(kErrorNotSupported, 0, Path());
    return 0;
}

int32_t KelvraDataFile::ReadContent() {
    content_ = KelvraFileContent{};
    uint64_t size = 0;
    if (!Size(size)) {
        return FailedRead(*this);
    }
    if (size < kelvra::kHeaderSize) {
        return Corrupt("shorter than its header");
    }
    uint8_t header[kelvra::kHeaderSize];
    if (!Seek(0) || !Read(header, sizeof header)) {
        return FailedRead(*this);
    }
    if (std::memcmp(header, "kelvra 1.00", kelvra::kMagicLength) != 0) {
        return Corrupt("magic");
    }
    std::string why;
    if (kelvra::DecodeHeader(header, content_, why) != 0) {
        return Corrupt(why);
    }
    uint64_t left = size - kelvra::kHeaderSize;
    // Every count is checked against what the file holds before anything is allocated for it.
    const uint64_t readingBytes = uint64_t{content_.readingsPerChannel} * content_.channelCount;
    if (readingBytes > left) {
        return Corrupt("readings past the end");
    }
    try {
        content_.readings.resize(static_cast<size_t>(readingBytes));
    } catch (const std::bad_alloc&) {
        SetError(kErrorOutOfMemory, static_cast<uint32_t>(readingBytes), Path());
        return 0;
    }
    if (readingBytes != 0 && !Read(content_.readings.data(), static_cast<uint32_t>(readingBytes))) {
        return FailedRead(*this);
    }
    left -= readingBytes;
    if (content_.HasHumidity()) {
        uint8_t table[kelvra::kHumidityHeaderSize];
        uint32_t count = 0;
        if (left < sizeof table) {
            return Corrupt("humidity table past the end");
        }
        if (!Read(table, sizeof table)) {
            return FailedRead(*this);
        }
        left -= sizeof table;
        if (kelvra::DecodeHumidityHeader(table, content_, count, why) != 0) {
            return Corrupt(why);
        }
        if (uint64_t{count} * kelvra::kPointSize > left) {
            return Corrupt("humidity points past the end");
        }
        content_.humidityPoints.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t point[kelvra::kPointSize];
            if (!Read(point, sizeof point)) {
                return FailedRead(*this);
            }
            if (kelvra::DecodeHumidityPoint(point, content_, why) != 0) {
                return Corrupt(why);
            }
        }
        left -= uint64_t{count} * kelvra::kPointSize;
    }
    // The layout ends here: bytes behind it are no part of a file of this format.
    if (left != 0) {
        return Corrupt("bytes after the end");
    }
    return 1;
}

int32_t KelvraDataFile::LoadIntoDevice(DeviceBase** device, uint32_t) {
    if (device != nullptr) {
        *device = nullptr;
    }
    SetError(kErrorNone);
    if (device == nullptr) {
        SetError(kErrorBadArgument, 0, Path());
        return 0;
    }
    if (ReadContent() == 0) {
        return 0;
    }
    const KelvraFileContent& file = content_;

    // The type-1 device, its frame format and its model, of the file's firmware version.
    std::unique_ptr<DeviceBase> made = DeviceBaseFactory(Connection(), kDeviceType);
    auto* logger = dynamic_cast<Type1Device*>(made.get());
    if (logger == nullptr || logger->CreateInfoObject() == 0 || logger->CreateModel() == 0) {
        SetError(kErrorDeviceTypeNotSupported, 0, Path());
        return 0;
    }
    auto* model = dynamic_cast<Type1Model*>(logger->Model());
    auto* state = dynamic_cast<Type1DeviceState*>(logger->State());
    if (model == nullptr || state == nullptr) {
        SetError(kErrorDeviceTypeNotSupported, 0, Path());
        return 0;
    }
    model->SetVersion(file.versionMajor, file.versionMinor);
    model->SetIdWord(0);
    if (!model->IsKnownGeneration() || !model->FormatFirmwareVersion(nullptr)) {
        SetError(kErrorDeviceTypeNotSupported, 0, Path());
        return 0;
    }
    // The readings' positions: from the end of the configuration area (capability 46) to the last one.
    uint32_t areaSize[4] = {};
    model->QueryCapability(46, areaSize);
    if (uint32_t{file.lastPosition} + 1 < areaSize[0]) {
        return Corrupt("last position inside the configuration area");
    }
    const uint32_t positions = uint32_t{file.lastPosition} + 1 - areaSize[0];
    const uint32_t positionsPerChannel = positions / std::max<uint32_t>(file.channelCount, 1);

    // The records the device takes: the information record, the settings record, the readings header, the
    // family's information record and the readings record of sixteen channel records.
    std::vector<uint8_t> information = SizedRecord(kInformationRecordSize);
    std::vector<uint8_t> settings = SizedRecord(kMemoryRecordSize);
    std::vector<uint8_t> header = SizedRecord(kDownloadRecordSize);
    InfoRecordPtr display;
    if (!AllocInfoRecord(Connection(), display, kDeviceType)) {
        return FailedRead(*this);
    }
    std::vector<uint8_t> readingsRecord;
    try {
        readingsRecord.assign(kReadingsRecordSize, 0);
    } catch (const std::bad_alloc&) {
        SetError(kErrorOutOfMemory, kReadingsRecordSize, Path());
        return 0;
    }
    void* channelRecords[kChannelBlocks] = {};
    for (uint32_t i = 0; i < kChannelBlocks; ++i) {
        uint8_t* block = readingsRecord.data() + size_t{i} * ChannelRecord::kSize;
        platform::StoreLE32(block, ChannelRecord::kSize);
        for (uint32_t k = 0; k < ChannelRecord::kEntryCount; ++k) {
            platform::StoreLE16(block + offsetof(ChannelRecord, entries) + k * sizeof(ChannelRecordEntry) + kEntryWord,
                                1);
        }
        channelRecords[i] = block;
    }

    // The channels, the present ones in file order: each made, set as the file says and added to the device.
    state->HoldFileChannels();
    bool humidityTable = false;
    uint32_t index = 0;
    for (const KelvraChannel& entry : file.channels) {
        if (!entry.present) {
            continue;
        }
        std::unique_ptr<Channel> channel =
            ChannelFactory(Connection(), entry.humidity ? kChannelHumidity : kChannelTemperature,
                           entry.humidity ? kHumidityKind : kTemperatureKind);
        if (!channel) {
            if (PendingError(Connection()) == kErrorNone) {
                SetError(kErrorOutOfMemory, 0, Path());
                return 0;
            }
            return FailedRead(*this);
        }
        // The setting byte names the sensor: a temperature channel has no conversion for a code its sensor
        // tables do not hold.
        if (!channel->SetSubcode(entry.setting)) {
            return Unsupported("no sensor of the setting byte");
        }
        channel->SetOptions(1, entry.mode == 1);
        channel->SetOptions(2, entry.enabled);
        if (entry.humidity && !humidityTable) {
            // The first humidity channel holds the file's conversion table: its header words, the third
            // left 0, and its points.
            humidityTable = true;
            auto* humidity = dynamic_cast<HumidityChannel*>(channel.get());
            if (humidity == nullptr) {
                return Unsupported("humidity channel");
            }
            constexpr int kHeaderPlaces[6] = {0, 1, 3, 4, 5, 6};
            for (int k = 0; k < 6; ++k) {
                humidity->SetTableHeaderWord(kHeaderPlaces[k], file.humidityHeader[k]);
            }
            for (const KelvraHumidityPoint& from : file.humidityPoints) {
                CalibrationPoint point{};
                point.key = from.value;
                point.pairCount = from.count;
                for (uint32_t k = 0; k < from.count; ++k) {
                    point.pairs[k].count = from.codes[k];
                    point.pairs[k].value = from.subValues[k];
                }
                if (!humidity->StorePoint(point)) {
                    return Corrupt("humidity point");
                }
            }
        }
        Record record(channelRecords[index]);
        const uint16_t type = channel->GetChannelType();
        record.U16(offsetof(ChannelRecord, types), channel->GetTypeMask());
        record.U16(offsetof(ChannelRecord, currentType), type);
        record.Bits16(offsetof(ChannelRecord, flags), kChannelEnabled, entry.enabled);
        // The three limits, as the file gives them: degrees Celsius, or percent for humidity.
        const uint32_t slot = EntryOf(type);
        record.U16(slot + kEntryScale, entry.humidity ? kScaleRelativeHumidity : kScaleCelsius);
        record.F64(slot + offsetof(ChannelRecordEntry, lowLimit), entry.limits[0]);
        record.F64(slot + offsetof(ChannelRecordEntry, highLimit), entry.limits[1]);
        record.F64(slot + offsetof(ChannelRecordEntry, classWidth), entry.limits[2]);
        state->SetOwned(index, channel.release());
        state->SetChannelCount(static_cast<uint16_t>(++index));
    }

    // The start time, kept by the model.
    model->SetCapability(37, static_cast<const SystemTime*>(&file.start));

    // The start command of the file's settings. Its minute counts run from 1 January 1990 as far as 24 bits
    // reach (to November 2021); a later or much earlier start counts from the start's own year, as a logger
    // does with its year offset.
    uint16_t baseYear = kBaseYear;
    const int64_t minutes = file.start.MinutesSince(kBaseYear);
    if (minutes >= kMinuteCountLimit || minutes < -kMinuteCountLimit) {
        baseYear = file.start.year;
    }
    const bool firstEnabled = index > 0 && (file.activeMask & 1u) != 0;
    const bool secondEnabled = index > 1 && (file.activeMask & 2u) != 0;
    Type1StartRecord start;
    start.start = file.start;
    start.stop = file.start;
    start.baseYear = baseYear;
    start.options = static_cast<uint16_t>(
        (file.belowThirty ? kOptionBelowThirty : 0) | (file.intervalSeconds < 60 ? kOptionSeconds : 0) |
        (firstEnabled ? kOptionFirstEnabled : 0) | (secondEnabled ? kOptionSecondEnabled : 0));
    if (logger->QueueStartCommand(&start) == 0) {
        return FailedRead(*this);
    }
    state->SetYear(baseYear);

    // The description and the trip number behind their report texts.
    uint8_t custom[kCustomDataSize] = {};
    platform::StoreLE32(custom, kCustomDataSize);
    platform::StoreLE16(custom + 4, 2);
    std::snprintf(reinterpret_cast<char*>(custom + 6), kCustomTextSize, "%s %s",
                  GetLanguageString(kTextDescription, ReportLanguage()), file.description.c_str());
    std::snprintf(reinterpret_cast<char*>(custom + 6 + kCustomTextSize), kCustomTextSize, "%s %u",
                  GetLanguageString(kTextTripNumber, ReportLanguage()), static_cast<unsigned>(file.tripNumber));
    if (logger->SetCustomData(custom, kCustomDataSize) == 0) {
        return FailedRead(*this);
    }

    // The records as a download of the logger would give them.
    Record info(information.data());
    info.U16(r::status::kSubkind, kSubkind);
    info.U16(r::status::kChannelCount, file.channelCount);
    info.U32(r::status::kChannelMask, file.activeMask);
    info.U32(r::status::kMemory, positions);
    info.Bits16(r::status::kFlags, r::status::kFlagLevelReported, file.belowThirty);
    info.Time(r::status::kClock, file.start);
    info.U32(r::status::kTimeShift, file.startValue);
    info.Text(r::status::kSerial, r::status::kSerialSize, file.serialText.c_str());
    // Where the exports read a type-1 logger's description and trip number.
    info.Text(r::status::kDescription, r::status::kDescriptionSize, file.description.c_str());
    info.U32(logger_fields::kTripNumber, file.tripNumber);
    Record logging(settings.data());
    logging.U32(r::settings::kMemory, positions);
    logging.U32(r::settings::kInterval, file.intervalSeconds);
    logging.U32(r::settings::kUsedCount, file.readingsPerChannel);
    logging.U32(r::settings::kCapacity, positionsPerChannel);
    logging.Time(r::settings::kStartTime, file.start);
    Record readings(header.data());
    readings.U16(r::header::kChannelCount, file.channelCount);
    readings.U32(r::header::kChannelMask, file.activeMask);
    readings.U32(r::header::kCount, file.readingsPerChannel);
    readings.U32(r::header::kInterval, file.intervalSeconds);
    readings.Time(r::header::kFirstReading, file.start);

    InformationRequest request;
    request.information = information.data();
    request.memory = settings.data();
    request.download = header.data();
    request.display = display.get();
    request.channels = channelRecords;
    request.channelCount = kChannelBlocks;
    if (logger->SetInfo(&request, 1) == 0) {
        return FailedRead(*this);
    }
    if (!file.readings.empty() &&
        logger->SetIdentification(file.readings.data(), 0, static_cast<uint32_t>(file.readings.size() * 8)) == 0) {
        return FailedRead(*this);
    }
    *device = made.release();
    return 1;
}

} // namespace kx
