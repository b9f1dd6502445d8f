#include "files/KelvraDataFile.h"

#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/text/ReportTexts.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Device.h"
#include "devices/loggers/type1/Type1DeviceState.h"
#include "devices/loggers/type1/Type1Model.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kx {

namespace {

constexpr uint32_t kDeviceType = 1;
constexpr uint16_t kBaseYear = 1990;
constexpr int64_t kMinuteCountLimit = 0x1000000; // the logger's minute counts are 24 bits
constexpr uint32_t kLoggerChannels = 2;

// The custom data: u32 size, u16 text count, two texts of 256 bytes.
constexpr uint32_t kCustomTextSize = 256;
constexpr uint32_t kCustomDataSize = 4 + 2 + 2 * kCustomTextSize;
constexpr uint32_t kTextDescription = 46;
constexpr uint32_t kTextTripNumber = 47;

// The start record's option bits.
constexpr uint16_t kOptionBelowThirty = 0x0001;
constexpr uint16_t kOptionSeconds = 0x0040;
constexpr uint16_t kOptionFirstLogged = 0x0080;
constexpr uint16_t kOptionSecondLogged = 0x0100;
// The option byte's bits (item 57).
constexpr uint8_t kByteFirstLogged = 0x01;
constexpr uint8_t kByteSecondLogged = 0x02;
constexpr uint8_t kByteSeconds = 0x04;

// Memory configuration words for loggers of generations 2 to 4, smallest first: the readings area's size in
// bytes, each in a memory that leaves room for the configuration and data areas.
constexpr uint32_t kMemoryWords[] = {0x0F00, 0x1F00, 0x3F00, 0x7F00, 0x9F00, 0xBF00};
constexpr uint32_t kSmallGenerationWord = 2000;

// The data area's empty record: length 19, kind 1, the sum of its first 18 bytes in byte 18.
constexpr uint32_t kDataRecordLength = 19;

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
    const uint32_t areaSize = model->ConfigAreaSize();
    // The last position is an address in the logger's memory: the readings lie behind the configuration area.
    if (uint32_t{file.lastPosition} + 1 < areaSize) {
        return Corrupt("last position inside the configuration area");
    }

    // The present channels are the logger's channels, in order: a type-1 logger has one or two; on the
    // generation that has one, the second is its humidity channel, elsewhere every channel a temperature.
    std::vector<const KelvraChannel*> channels;
    for (const KelvraChannel& channel : file.channels) {
        if (channel.present) {
            channels.push_back(&channel);
        }
    }
    if (channels.empty() || channels.size() > kLoggerChannels) {
        return Unsupported("channel count");
    }
    for (uint32_t i = 0; i < channels.size(); ++i) {
        const bool humidityPlace = model->Generation() == 3 && i == 1;
        if (channels[i]->humidity != humidityPlace) {
            return Unsupported("channel kind");
        }
        if (!channels[i]->humidity && channels[i]->setting > 14) {
            return Unsupported("sensor code");
        }
    }

    // Logged channels: the enabled ones; generation 1 logs only its first; with none, the logger logs its
    // first.
    bool logged[kLoggerChannels] = {};
    for (uint32_t i = 0; i < channels.size(); ++i) {
        logged[i] = channels[i]->enabled && (i == 0 || model->Generation() != 1);
    }
    uint32_t rowBytes = 0;
    std::vector<uint32_t> rowColumns;
    for (uint32_t i = 0; i < channels.size(); ++i) {
        if (logged[i] || (i == 0 && !logged[0] && !logged[1])) {
            rowColumns.push_back(i);
            ++rowBytes;
        }
    }
    const uint32_t rows = file.readingsPerChannel;
    const uint64_t loggedBytes = uint64_t{rows} * rowBytes;

    // The interval: in minutes, or in seconds (option 3) where the logger's time items carry seconds.
    const bool secondsKept = model->QueryCapability(53, nullptr);
    bool inSeconds = false;
    uint32_t intervalItem = 0;
    if (file.intervalSeconds % 60 == 0 && file.intervalSeconds >= 60) {
        intervalItem = file.intervalSeconds / 60;
    } else if (secondsKept) {
        inSeconds = true;
        intervalItem = file.intervalSeconds;
    } else {
        return Unsupported("interval in seconds");
    }
    if (intervalItem > 0xFFFF) {
        return Unsupported("interval");
    }

    // The minute counts (24 bits) run from 1 January of 1990 plus the year offset.
    if (file.start.year < kBaseYear) {
        return Unsupported("start before 1990");
    }
    DateTimeValue newest = file.start;
    if (rows > 1 && !newest.AddSeconds(static_cast<int32_t>(std::min<uint64_t>(
                        uint64_t{rows - 1} * file.intervalSeconds, static_cast<uint64_t>(INT32_MAX))))) {
        return Corrupt("readings run past any date");
    }
    uint16_t yearOffset = 0;
    if (newest.MinutesSince(kBaseYear) >= kMinuteCountLimit) {
        yearOffset = static_cast<uint16_t>(file.start.year - kBaseYear);
    }
    const uint16_t baseYear = static_cast<uint16_t>(kBaseYear + yearOffset);
    if (newest.MinutesSince(baseYear) >= kMinuteCountLimit) {
        return Unsupported("readings run past the logger's clock");
    }

    // The memory: the smallest configuration word whose readings area holds the rows.
    uint32_t word = 0;
    if (model->IsSmallGeneration()) {
        word = kSmallGenerationWord;
    } else {
        for (const uint32_t candidate : kMemoryWords) {
            if (model->MemorySizeOf(candidate) != 0 && loggedBytes <= candidate) {
                word = candidate;
                break;
            }
        }
    }
    if (word == 0 || loggedBytes > word) {
        return Unsupported("more readings than the logger's memory holds");
    }
    model->SetMemoryWord(word);
    model->UpdateDataAreaStart();

    // The configuration area, item by item through the family's own item table.
    ByteBuffer configuration;
    configuration.areaKind = Type1Model::kAreaConfiguration;
    configuration.address = 0;
    const std::vector<uint8_t> zeros(areaSize, 0);
    if (!configuration.Append(zeros.data(), areaSize)) {
        SetError(kErrorOutOfMemory, areaSize, Path());
        return 0;
    }
    configuration.regionLength = areaSize;
    bool stored = true;
    // An item the logger must hold; an optional one only where the generation has a place for it. A number
    // must read back as stored: a field narrower than the value (a one-byte interval of 300 minutes, say)
    // would keep another value.
    const auto store = [&](uint32_t item, uint32_t channel, const void* value, bool required, uint32_t compared) {
        InfoItem place;
        if (!model->GetItem(place, item, channel) || place.length == 0) {
            stored = stored && !required;
            return;
        }
        if (model->StoreItem(configuration, value, item, channel) == 0) {
            stored = false;
            return;
        }
        alignas(8) char back[Type1Model::kItemOutCapacity] = {};
        if (compared != 0 &&
            (model->FormatItem(back, configuration, item, channel) == 0 || std::memcmp(back, value, compared) != 0)) {
            stored = false;
        }
    };
    if (!model->IsSmallGeneration()) {
        const uint32_t wordItem = word;
        store(61, 0, &wordItem, true, sizeof wordItem);
    }
    const uint16_t yearItem = yearOffset;
    store(41, 0, &yearItem, yearOffset != 0, sizeof yearItem);
    uint8_t optionByte = 0;
    optionByte |= logged[0] ? kByteFirstLogged : 0;
    optionByte |= logged[1] ? kByteSecondLogged : 0;
    optionByte |= inSeconds ? kByteSeconds : 0;
    store(57, 0, &optionByte, true, sizeof optionByte);
    const uint16_t interval = static_cast<uint16_t>(intervalItem);
    store(55, 0, &interval, true, sizeof interval);
    store(16, 0, file.description.c_str(), false, 0);
    const Type1Time startItem{file.start.second, static_cast<uint32_t>(file.start.MinutesSince(baseYear))};
    store(48, 0, &startItem, true, 0);
    if (rows != 0) {
        const Type1Time newestItem{newest.second, static_cast<uint32_t>(newest.MinutesSince(baseYear))};
        store(80, 0, &newestItem, false, 0);
    }
    const uint32_t loggedItem = static_cast<uint32_t>(loggedBytes);
    store(13, 0, &loggedItem, true, sizeof loggedItem);
    for (uint32_t i = 0; i < channels.size(); ++i) {
        if (!channels[i]->humidity) {
            const uint16_t code = channels[i]->setting;
            store(12, i, &code, true, sizeof code);
        }
        const double low = channels[i]->limits[0];
        const double high = channels[i]->limits[1];
        store(62, i, &low, false, sizeof low);
        store(63, i, &high, false, sizeof high);
    }
    if (!stored) {
        return Unsupported("a value the logger cannot hold");
    }

    // The readings area: each row's bytes of the logged channels.
    ByteBuffer readings;
    readings.areaKind = Type1Model::kAreaReadings;
    readings.address = areaSize;
    if (loggedBytes != 0) {
        if (!readings.Reserve(static_cast<uint32_t>(loggedBytes))) {
            SetError(kErrorOutOfMemory, static_cast<uint32_t>(loggedBytes), Path());
            return 0;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            for (const uint32_t column : rowColumns) {
                readings.PutByte(file.readings[size_t{r} * file.channelCount + column]);
            }
        }
        readings.regionLength = readings.Length();
    }

    logger->AddBlockToBuffers(configuration, 1);
    if (loggedBytes != 0) {
        logger->AddBlockToBuffers(readings, 1);
    }
    if (model->DataAreaStart() != 0) {
        ByteBuffer dataArea;
        dataArea.areaKind = Type1Model::kAreaData;
        dataArea.address = model->DataAreaStart();
        uint8_t record[Type1Model::kDataAreaSize] = {};
        record[1] = kDataRecordLength;
        record[2] = 1;
        uint8_t sum = 0;
        for (uint32_t i = 0; i + 1 < kDataRecordLength; ++i) {
            sum = static_cast<uint8_t>(sum + record[i]);
        }
        record[kDataRecordLength - 1] = sum;
        if (!dataArea.Append(record, sizeof record)) {
            SetError(kErrorOutOfMemory, sizeof record, Path());
            return 0;
        }
        dataArea.regionLength = sizeof record;
        logger->AddBlockToBuffers(dataArea, 1);
    }

    // The start of the file's settings, as the logger got it.
    model->SetCapability(37, static_cast<const SystemTime*>(&file.start));
    Type1StartRecord start;
    start.start = file.start;
    start.stop = file.start;
    start.baseYear = baseYear;
    start.options =
        static_cast<uint16_t>((file.belowThirty ? kOptionBelowThirty : 0) | (inSeconds ? kOptionSeconds : 0) |
                              (logged[0] ? kOptionFirstLogged : 0) | (logged[1] ? kOptionSecondLogged : 0));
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
    *device = made.release();
    return 1;
}

} // namespace kx
