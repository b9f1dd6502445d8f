#include "files/LoggerDataFile.h"

#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type1/Type1Model.h"
#include "devices/loggers/type3/Type3Model.h"
#include "files/OlderFileFields.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kx {

namespace {

constexpr uint32_t kVersionOffset = 17;
constexpr uint8_t kLastFileVersion = 3;
// The file version from which model word C is in the file, and the one whose limits are floats.
constexpr uint8_t kWordCVersion = 3;

constexpr uint16_t kLongestStatusAnswer = 64;
constexpr uint16_t kDataAreaSize = Type1Model::kDataAreaSize;
constexpr uint16_t kChannelRecords = 16;
// The u16 and the two runs of ten u16 after the channel count.
constexpr uint32_t kSkippedWords = 21;

// A description's bytes after its kind: the u8, the enable, unused and mode words, the texts (25, 21, 7 and
// 6 bytes), the sensor byte and its companion, the limits (version 3: 3 x f32, 2 x i16, u8; else 5 x i16, u8),
// two u8, two u16 and 4 bytes.
constexpr uint32_t DescriptionRest(uint8_t fileVersion) {
    const uint32_t limits = fileVersion >= 3 ? 3 * 4 + 2 * 2 + 1 : 5 * 2 + 1;
    return 1 + 2 + 2 + 2 + (25 + 21 + 7 + 6) + 2 + limits + 2 + 2 * 2 + 4;
}

// The kinds a description may name (channel codes 8, 2, 0x19 and 4 of the channel objects).
bool KnownKind(uint8_t kind) {
    return kind == 1 || kind == 2 || kind == 3 || kind == 5;
}

bool FamilyTakes(uint8_t type, uint16_t major, uint16_t minor, uint16_t modelId) {
    switch (type) {
    case Type1Model::kDeviceType:
        return Type1Model::SupportsVersion(major, minor, modelId);
    case Type3Model::kDeviceType:
        return Type3Model::SupportsVersion(major, minor, modelId);
    default:
        return false;
    }
}

} // namespace

struct LoggerDataFile::Header {
    uint8_t fileVersion = 0;
    uint8_t reserved[2] = {};
    uint8_t deviceType = 0;
    uint8_t deviceVersion = 0;
    uint8_t loaderType = 0;
    char serial[10] = {};
    uint16_t words[3] = {}; // A, B, C
    uint16_t countWord = 0;
    uint16_t wordD = 0;

    // The family that reads the file: one rule for the open and the load. The type-1 family must take both the
    // device version and the model words; a type-1 file it refuses goes to the type-3 family. 0 when the
    // family chosen refuses either.
    uint8_t Family() const {
        const uint16_t major = deviceVersion / 10;
        const uint16_t minor = deviceVersion % 10;
        const auto takes = [&](uint8_t type) {
            return FamilyTakes(type, major, minor, 0) && FamilyTakes(type, words[0], words[1], words[2]);
        };
        if (takes(deviceType)) {
            return deviceType;
        }
        if (deviceType == Type1Model::kDeviceType && takes(Type3Model::kDeviceType)) {
            return Type3Model::kDeviceType;
        }
        return 0;
    }
};

LoggerDataFile::LoggerDataFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

int32_t LoggerDataFile::Fail(uint32_t code, uint32_t extended) {
    SetError(code, extended, Path());
    return 0;
}

bool LoggerDataFile::ReadHeader(Header& header) {
    if (!Seek(kVersionOffset) || !Read(&header.fileVersion, 1) || !Read(header.reserved, 2) ||
        !Read(&header.deviceType, 1) || !Read(&header.deviceVersion, 1)) {
        return false;
    }
    RunningChecksum().Reset();
    if (!Read(&header.loaderType, 1) || !Read(header.serial, sizeof header.serial)) {
        return false;
    }
    ReadU16(&header.words[0]).ReadU16(&header.words[1]);
    if (header.fileVersion >= kWordCVersion) {
        ReadU16(&header.words[2]);
    }
    ReadU16(&header.countWord).ReadU16(&header.wordD);
    return PendingError(Connection()) == kErrorNone;
}

int32_t LoggerDataFile::CheckHeader() {
    SetError(kErrorNone);
    Header header;
    if (!ReadHeader(header)) {
        // The version and reserved bytes are refused on their own, before a short file is.
        if (header.fileVersion > kLastFileVersion || header.reserved[0] != 0 || header.reserved[1] != 0) {
            return Fail(kErrorFileVersion);
        }
        return FailedRead(*this);
    }
    if (header.fileVersion > kLastFileVersion || header.reserved[0] != 0 || header.reserved[1] != 0) {
        return Fail(kErrorFileVersion);
    }
    if ((header.deviceType != Type1Model::kDeviceType && header.deviceType != Type3Model::kDeviceType) ||
        header.loaderType != header.deviceType) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    if (header.Family() == 0) {
        return Fail(kErrorFileVersion);
    }
    SetError(kErrorNone);
    return 1;
}

int32_t LoggerDataFile::LoadIntoDevice(DeviceBase** device, uint32_t logCycle) {
    if (device != nullptr) {
        *device = nullptr;
    }
    SetError(kErrorNone);
    if (device == nullptr) {
        return Fail(kErrorBadArgument);
    }
    if (logCycle != 0) {
        return Fail(kErrorLogCycleMissing, logCycle);
    }
    // The open checked the header; it is read again here, through the running checksum.
    Header header;
    if (!ReadHeader(header)) {
        return FailedRead(*this);
    }
    if (header.fileVersion > kLastFileVersion || header.reserved[0] != 0 || header.reserved[1] != 0) {
        return Fail(kErrorFileVersion);
    }
    if (header.loaderType != header.deviceType) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    const uint8_t family = header.Family();
    if (family == 0) {
        return Fail(header.deviceType == Type1Model::kDeviceType || header.deviceType == Type3Model::kDeviceType
                        ? kErrorFileVersion
                        : kErrorDeviceTypeNotSupported);
    }

    uint32_t startTime = 0;
    uint16_t unused[2] = {};
    uint32_t modelTime = 0;
    uint32_t endTime = 0;
    ReadU32(&startTime).ReadU16(&unused[0]).ReadU16(&unused[1]).ReadU32(&modelTime).ReadU32(&endTime);

    // The logger's records: its status answer, the memory from address 0 and (type 1) its data area. Each
    // length is bounded before its bytes are read.
    uint16_t statusLength = 0;
    ReadU16(&statusLength);
    if (PendingError(Connection()) != kErrorNone) {
        return FailedRead(*this);
    }
    if (statusLength == 0 || statusLength > kLongestStatusAnswer) {
        return Fail(kErrorFileCorrupt);
    }
    uint8_t status[kLongestStatusAnswer] = {};
    uint16_t configurationLength = 0;
    if (Read(status, statusLength)) {
        ReadU16(&configurationLength);
    }
    if (PendingError(Connection()) != kErrorNone) {
        return FailedRead(*this);
    }
    const uint32_t longestConfiguration = family == Type1Model::kDeviceType ? 96 : Type3Model::kHeaderV1;
    if (configurationLength == 0 || configurationLength > longestConfiguration) {
        return Fail(kErrorFileCorrupt);
    }
    uint8_t configuration[96] = {};
    uint16_t dataLength = 0;
    if (Read(configuration, configurationLength)) {
        ReadU16(&dataLength);
    }
    if (PendingError(Connection()) != kErrorNone) {
        return FailedRead(*this);
    }
    if ((dataLength != 0 && dataLength != kDataAreaSize) || (dataLength != 0 && family != Type1Model::kDeviceType)) {
        return Fail(kErrorFileCorrupt);
    }
    uint8_t dataArea[kDataAreaSize] = {};
    uint16_t flag = 0;
    uint16_t channelCount = 0;
    if (dataLength == 0 || Read(dataArea, dataLength)) {
        ReadU16(&flag).ReadU16(&channelCount);
    }
    if (PendingError(Connection()) != kErrorNone) {
        return FailedRead(*this);
    }
    if (channelCount > kChannelRecords) {
        return Fail(kErrorFileCorrupt);
    }
    for (uint32_t n = 0; n < kSkippedWords; ++n) {
        uint16_t word = 0;
        ReadU16(&word);
    }
    if (PendingError(Connection()) != kErrorNone) {
        return FailedRead(*this);
    }

    // The channel descriptions: each of a known kind and whole.
    const uint32_t kindBytes = header.fileVersion == 0 ? 1 : 2;
    uint8_t description[2 + DescriptionRest(kLastFileVersion)] = {};
    for (uint16_t n = 0; n < channelCount; ++n) {
        if (!Read(description, kindBytes)) {
            return FailedRead(*this);
        }
        if (!KnownKind(description[kindBytes - 1])) {
            return Fail(kErrorFileCorrupt);
        }
        if (!Read(description, DescriptionRest(header.fileVersion))) {
            return FailedRead(*this);
        }
    }

    // The readings run to the checksum: their length comes from the file's size, bounded below by what
    // came before them.
    const uint64_t readingsStart = Position();
    uint64_t size = 0;
    if (!Size(size)) {
        return FailedRead(*this);
    }
    if (size < readingsStart + 4) {
        return Fail(kErrorFileCorrupt);
    }
    const uint64_t readingsLength = size - 4 - readingsStart;

    // The device, identified from its records as it would be from the logger.
    std::unique_ptr<DeviceBase> made = DeviceBaseFactory(Connection(), family);
    if (!made) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    // What the device could not make or identify: its own reason with the file's name, else an unsupported type.
    const auto refused = [this] {
        const uint32_t code = PendingError(Connection());
        if (code == kErrorNone || code == kErrorOtherDeviceType) {
            return Fail(kErrorDeviceTypeNotSupported);
        }
        const ConnectionRecord* connection = Connection();
        const uint32_t extended =
            connection != nullptr && !IsInvalidContext(connection) ? connection->extendedError : 0;
        return Fail(code, extended);
    };
    if (made->CreateInfoObject() == 0 || !made->AttachConnection(kConnectionTypeNull, nullptr) ||
        made->CreateModel() == 0 || made->Model() == nullptr) {
        return refused();
    }
    DeviceMemory& image = made->ReadSide().Image();
    if (!image.Keyed().Set(status, statusLength, status[0]) ||
        !image.Area(Type1Model::kAreaConfiguration)->Write(configuration, {0, configurationLength})) {
        return Fail(kErrorOutOfMemory, statusLength + configurationLength);
    }
    SetError(kErrorNone);
    if (made->GetVersionInfo(nullptr, 0) == 0) {
        return refused();
    }
    DeviceModel& model = *made->Model();
    if (model.VersionMajor() != header.words[0] || model.VersionMinor() != header.words[1] ||
        (header.fileVersion >= kWordCVersion && model.IdWord() != header.words[2])) {
        return Fail(kErrorFileCorrupt);
    }

    // Where the readings memory lies, and how much of it there is.
    uint32_t readingsAt = 0;
    uint32_t capacity = 0;
    uint32_t readingsArea = Type1Model::kAreaReadings;
    if (auto* type1 = dynamic_cast<Type1Model*>(&model)) {
        readingsAt = type1->ConfigAreaSize();
        capacity = type1->ReportedMemoryWord();
        if (configurationLength != readingsAt || (dataLength != 0 && type1->DataAreaStart() == 0)) {
            return Fail(kErrorFileCorrupt);
        }
        if (dataLength != 0 &&
            !image.Area(Type1Model::kAreaData)->Write(dataArea, {type1->DataAreaStart(), dataLength})) {
            return Fail(kErrorOutOfMemory, dataLength);
        }
    } else if (auto* type3 = dynamic_cast<Type3Model*>(&model)) {
        readingsAt = type3->HeaderSize();
        capacity = type3->Capacity();
        readingsArea = Type3Model::kAreaMemory;
        if (configurationLength != readingsAt) {
            return Fail(kErrorFileCorrupt);
        }
    } else {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    // The memory whole: a file cut short in its readings would otherwise load with readings missing.
    if (readingsLength != capacity) {
        return Fail(kErrorFileCorrupt);
    }
    std::unique_ptr<uint8_t[]> readings(new (std::nothrow) uint8_t[readingsLength + 1]);
    if (!readings) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(readingsLength));
    }
    const auto length = static_cast<uint32_t>(readingsLength);
    if (!Read(readings.get(), length)) {
        return FailedRead(*this);
    }
    if (length != 0 && !image.Area(readingsArea)->Write(readings.get(), {readingsAt, length})) {
        return Fail(kErrorOutOfMemory, length);
    }

    Checksum computed = RunningChecksum();
    uint8_t expected[4] = {};
    computed.Store(expected);
    uint8_t stored[4] = {};
    if (!Read(stored, sizeof stored)) {
        return FailedRead(*this);
    }
    if ((GetOptionsSettings().lib.flags & 1) != 0 && std::memcmp(expected, stored, sizeof stored) != 0) {
        return Fail(kErrorFileCorrupt);
    }

    if (!made->WriteSide().Image().Assign(image)) {
        return Fail(kErrorOutOfMemory);
    }
    if (flag != 0 && made->State() != nullptr) {
        made->State()->SetStatusBits(made->State()->StatusBits() | 0x00010000u);
    }
    const DateTimeValue kept = OlderFileTime(modelTime);
    model.SetCapability(37, &kept);
    SetError(kErrorNone);
    *device = made.release();
    return 1;
}

} // namespace kx
