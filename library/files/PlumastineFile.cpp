#include "files/PlumastineFile.h"

#include "core/base/ByteBuffer.h"
#include "core/base/Checksum.h"
#include "core/base/ConnectionRecord.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "core/base/TemperatureUnits.h"
#include "core/settings/OptionsSettings.h"
#include "devices/DeviceFactories.h"
#include "devices/loggers/type4/Type4DeviceState.h"
#include "devices/loggers/type4/Type4Model.h"
#include "files/OlderFileFields.h"
#include "files/PlumastineContent.h"
#include "link/Connection.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kx {

namespace {

static_assert(std::char_traits<char>::length(PlumastineFile::GetMagic()) == 20);

constexpr uint32_t kVersionOffset = 24;
constexpr uint32_t kChecksumStart = 25;
// The custom-data record the two texts go into.
constexpr uint32_t kCustomSize = 518;
constexpr uint16_t kCustomKind = 2;
constexpr uint32_t kCustomTextField = 256;
// The identification reply the logger would have sent when it was read.
constexpr uint32_t kIdentityLength = 13;
// The password digits the logger keeps.
constexpr uint32_t kPasswordBytes = 2;

// How building the logger's memory ended: done, a file value the logger cannot hold, or no memory for it.
enum class Build { Done, Corrupt, NoMemory };

// The logger's memory, built item by item at the places of its version through the model's own item table:
// what the file says is written where the logger keeps it, so that the device decodes it as it decodes a
// logger read over the line.
class MemoryBuilder {
public:
    MemoryBuilder(Type4Model& model, ByteBuffer& configuration) : model_(model), configuration_(configuration) {}

    // Stores a value of the item's form. A value the version has no place for is refused unless it is empty
    // (`present` false): a file must not lose what it says.
    bool Put(uint32_t item, const void* value, bool present, uint32_t channel = 0) {
        InfoItem place{};
        if (!model_.GetItem(place, item, channel)) {
            return !present;
        }
        return model_.StoreItem(configuration_, value, item, channel) != 0;
    }
    bool PutU16(uint32_t item, uint16_t value, uint32_t channel = 0) { return Put(item, &value, value != 0, channel); }
    bool PutU32(uint32_t item, uint32_t value) { return Put(item, &value, value != 0); }
    bool PutDouble(uint32_t item, double value, uint32_t channel) { return Put(item, &value, value != 0.0, channel); }
    bool PutText(uint32_t item, const std::string& text) { return Put(item, text.c_str(), !text.empty()); }
    bool PutTime(uint32_t item, uint32_t minutes) {
        Type4Time time;
        time.minutes = minutes;
        return Put(item, &time, minutes != 0);
    }
    // Bytes put at the item's place as they are (the serial bytes); all zero may be left out.
    bool PutRaw(uint32_t item, const uint8_t* bytes, uint32_t count) {
        InfoItem place{};
        const bool any = std::any_of(bytes, bytes + count, [](uint8_t b) { return b != 0; });
        if (!model_.GetItem(place, item, 0)) {
            return !any;
        }
        if (place.length != count || place.address + count > configuration_.Length()) {
            return false;
        }
        std::memcpy(configuration_.Data() + place.address, bytes, count);
        return true;
    }
    // The password: an empty one is the logger's all-ones pair of bytes.
    bool PutPassword(const std::string& digits) {
        InfoItem place{};
        if (!model_.GetItem(place, 31, 0)) {
            return digits.empty();
        }
        if (place.length != kPasswordBytes || place.address + kPasswordBytes > configuration_.Length()) {
            return false;
        }
        std::memset(configuration_.Data() + place.address, 0xFF, kPasswordBytes);
        return digits.empty() || model_.StoreItem(configuration_, digits.c_str(), 31, 0) != 0;
    }

private:
    Type4Model& model_;
    ByteBuffer& configuration_;
};

// A time stamp as a minute count of the logger (from 1 January of the base year); 0 stays 0. False when it
// lies outside the 24 bits the logger counts in.
bool StampMinutes(uint32_t stamp, uint16_t baseYear, uint32_t& minutes) {
    if (stamp == 0) {
        minutes = 0;
        return true;
    }
    const int64_t count = OlderFileTime(stamp).MinutesSince(baseYear);
    if (count < 0 || count > 0xFFFFFF) {
        return false;
    }
    minutes = static_cast<uint32_t>(count);
    return true;
}

bool HasTenths(double value) {
    return value != std::trunc(value);
}

// The channel's limits and hysteresis in degrees Fahrenheit as the logger keeps them. The unit text names the
// scale the logger showed them in: when none of the three values had tenths, they are whole numbers on that
// scale, rounded there (halves away from zero) and taken back to Fahrenheit.
bool ChannelLimits(const PlumastineChannel& channel, double& low, double& high, double& span) {
    low = channel.low;
    high = channel.high;
    span = channel.span;
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(span)) {
        return false;
    }
    const uint16_t scale = UnitTextScale(channel.unit.c_str(), channel.unit.size());
    if ((scale == kScaleCelsius || scale == kScaleKelvin) && !HasTenths(low) && !HasTenths(high) && !HasTenths(span)) {
        ConvertTemperature(low, scale, kScaleFahrenheit);
        ConvertTemperature(high, scale, kScaleFahrenheit);
        ConvertTemperatureSpan(span, scale, kScaleFahrenheit);
        low = std::round(low);
        high = std::round(high);
        span = std::round(span);
        ConvertTemperature(low, kScaleFahrenheit, scale);
        ConvertTemperature(high, kScaleFahrenheit, scale);
        ConvertTemperatureSpan(span, kScaleFahrenheit, scale);
    }
    // Signed tenths in 16 bits for the limits; 0.1 to 25.5 degrees of hysteresis, or none.
    const auto within = [](double value, double lowest, double highest) {
        const double tenths = std::round(value * 10.0);
        return tenths >= lowest && tenths <= highest;
    };
    return within(low, -32768.0, 32767.0) && within(high, -32768.0, 32767.0) &&
           (span == 0.0 || within(span, 1.0, 255.0));
}

Build BuildConfiguration(const PlumastineContent& file, Type4Model& model, ByteBuffer& configuration) {
    const uint32_t length = model.ConfigLength();
    configuration.areaKind = Type4Model::kAreaMemory;
    configuration.address = 0;
    configuration.regionLength = length;
    if (!configuration.SetLength(length) || !configuration.Fill(0, length, 0)) {
        return Build::NoMemory;
    }
    MemoryBuilder put(model, configuration);
    const uint16_t baseYear = static_cast<uint16_t>(Type4Model::kBaseYear + file.yearOffset);
    uint32_t start = 0;
    uint32_t latest = 0;
    if (!StampMinutes(file.startStamp, baseYear, start) || !StampMinutes(file.latestStamp, baseYear, latest)) {
        return Build::Corrupt;
    }
    // The interval in whole minutes, as the logger counts it.
    if (file.intervalSeconds % 60 != 0 || file.intervalSeconds / 60 > 0xFFFF) {
        return Build::Corrupt;
    }
    const uint16_t configured = file.identity[3] != 0 ? static_cast<uint16_t>(file.identity[3] - 1) : 0;
    bool stored = put.PutU32(26, file.memoryWord) && put.PutU16(42, file.yearOffset) &&
                  put.PutU16(24, file.optionByte) && put.PutU16(23, static_cast<uint16_t>(file.intervalSeconds / 60)) &&
                  put.PutU32(25, file.keepBytes) && put.PutTime(34, start) && put.PutTime(19, latest) &&
                  put.PutU16(35, file.startDelay) && put.PutU16(41, configured) && put.PutU16(11, file.identity[4]) &&
                  put.PutRaw(33, file.serial, sizeof file.serial) && put.PutPassword(file.password) &&
                  put.PutU32(32, file.item32) && put.PutU32(15, file.passwordFlag != 0 ? 1 : 0) &&
                  put.PutText(16, file.text) && put.PutU32(17, file.item17) && put.PutText(18, file.text18);
    for (uint32_t j = 0; stored && j < file.channels.size(); ++j) {
        const PlumastineChannel& channel = file.channels[j];
        double low = 0.0;
        double high = 0.0;
        double span = 0.0;
        stored = ChannelLimits(channel, low, high, span) && put.PutU16(12, channel.code, j) &&
                 put.PutDouble(27, low, j) && put.PutDouble(28, high, j) && put.PutDouble(36, span, j);
    }
    stored = stored && put.PutU32(13, file.readingCount);
    return stored ? Build::Done : Build::Corrupt;
}

// The identification reply of the logger as it was read: its clock, the option byte, version, model id and
// status bits; the current values are not kept.
bool BuildIdentity(const PlumastineContent& file, ByteBuffer& identity) {
    uint32_t clock = 0;
    const uint16_t baseYear = static_cast<uint16_t>(Type4Model::kBaseYear + file.yearOffset);
    if (!StampMinutes(file.clockStamp, baseYear, clock)) {
        return false;
    }
    uint8_t reply[kIdentityLength] = {};
    reply[0] = Type4Model::kCommandIdentity;
    reply[1] = static_cast<uint8_t>(file.clockStamp % 60);
    platform::StoreBE(reply + 2, clock, 3);
    reply[8] = file.optionByte;
    reply[9] = static_cast<uint8_t>((file.identity[0] & 0x0F) << 4 | (file.identity[1] & 0x0F));
    reply[10] = static_cast<uint8_t>((file.identity[2] & 0x0F) << 4 | (file.statusBits & 0x0F));
    identity.areaKind = kAreaKeyed;
    identity.address = Type4Model::kCommandIdentity;
    identity.regionLength = kIdentityLength;
    return identity.Reserve(kIdentityLength) && identity.Append(reply, kIdentityLength);
}

std::vector<uint8_t> CustomRecord(const PlumastineContent& file) {
    std::vector<uint8_t> record(kCustomSize, 0);
    platform::StoreLE32(record.data(), kCustomSize);
    platform::StoreLE16(record.data() + 4, kCustomKind);
    std::memcpy(record.data() + 6, file.firstText.data(), file.firstText.size());
    std::memcpy(record.data() + 6 + kCustomTextField, file.secondText.data(), file.secondText.size());
    return record;
}

} // namespace

PlumastineFile::PlumastineFile(ConnectionRecord* connection) : FileStream(connection, nullptr, 0) {}

int32_t PlumastineFile::Fail(uint32_t code, uint32_t extended) {
    SetError(code, extended, Path());
    return 0;
}

int32_t PlumastineFile::Corrupt() {
    return Fail(kErrorFileCorrupt);
}

int32_t PlumastineFile::CheckHeader() {
    uint8_t head[kVersionOffset + 1] = {};
    PlumastineHeaderCheck check;
    if (!Seek(0) || !Read(head, sizeof head) || !CheckPlumastineHeader(head, sizeof head, check) || !check.zeroBytes) {
        return Fail(kErrorFileVersion);
    }
    // The type-4 family says which versions it knows.
    std::unique_ptr<DeviceModel> model = DeviceModelFactory(Connection(), Type4Model::kDeviceType);
    if (!model) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    model->SetVersion(check.version / 10, check.version % 10);
    if (!Type4Model::IsSupportedVersion(model->VersionMajor(), model->VersionMinor())) {
        return Fail(kErrorFileVersion);
    }
    SetError(kErrorNone);
    return 1;
}

int32_t PlumastineFile::LoadIntoDevice(DeviceBase** device, uint32_t logCycle) {
    if (device != nullptr) {
        *device = nullptr;
    }
    SetError(kErrorNone);
    if (device == nullptr) {
        SetError(kErrorBadArgument);
        return 0;
    }
    if (logCycle != 0) {
        return Fail(kErrorLogCycleMissing, logCycle);
    }

    // The whole file, once its size is one the layout allows.
    uint64_t size = 0;
    if (!Size(size)) {
        return FailedRead(*this);
    }
    if (size < kPlumastineHeaderSize + kPlumastineBodyFixed || size > kPlumastineMaxFile) {
        return Corrupt();
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(size));
    }
    // Every byte from 25 up to the stored checksum is summed.
    RunningChecksum().SetType(4);
    if (!Seek(0) || !Read(bytes.data(), kChecksumStart)) {
        return FailedRead(*this);
    }
    RunningChecksum().Reset();
    const uint32_t summed = static_cast<uint32_t>(size) - kChecksumStart - 4;
    if (!Read(bytes.data() + kChecksumStart, summed)) {
        return FailedRead(*this);
    }
    const uint32_t computed = RunningChecksum().GetValue();
    if (!Read(bytes.data() + kChecksumStart + summed, 4)) {
        return FailedRead(*this);
    }

    PlumastineContent file;
    std::string why;
    try {
        if (!DecodePlumastine(bytes.data(), bytes.size(), file, why)) {
            return Corrupt();
        }
    } catch (const std::bad_alloc&) {
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(size));
    }
    if ((GetOptionsSettings().lib.flags & 1) != 0 && computed != file.storedChecksum) {
        return Corrupt();
    }

    // The identity names the version the header gave.
    if (file.identity[0] != file.version / 10 || file.identity[1] != file.version % 10) {
        return Corrupt();
    }
    // The type-4 model must accept the identity before a device is made for it.
    {
        std::unique_ptr<DeviceModel> probe = DeviceModelFactory(Connection(), Type4Model::kDeviceType);
        if (!probe) {
            return Fail(kErrorDeviceTypeNotSupported);
        }
        probe->SetVersion(file.identity[0], file.identity[1]);
        probe->SetIdWord(file.identity[2]);
        if (!probe->FormatFirmwareVersion(nullptr)) {
            return Fail(kErrorDeviceTypeNotSupported);
        }
    }
    std::unique_ptr<DeviceBase> made = DeviceBaseFactory(Connection(), Type4Model::kDeviceType);
    if (!made || made->CreateInfoObject() == 0 || !made->AttachConnection(kConnectionTypeNull, nullptr) ||
        made->CreateModel() == 0) {
        if (PendingError(Connection()) == kErrorNone) {
            return Fail(kErrorDeviceTypeNotSupported);
        }
        return 0;
    }
    auto* model = dynamic_cast<Type4Model*>(made->Model());
    auto* state = dynamic_cast<Type4DeviceState*>(made->State());
    if (model == nullptr || state == nullptr) {
        return Fail(kErrorDeviceTypeNotSupported);
    }
    model->SetVersion(file.identity[0], file.identity[1]);
    model->SetIdWord(file.identity[2]);
    model->SetConfiguredWord(file.identity[3] != 0 ? static_cast<uint16_t>(file.identity[3] - 1) : 0, false);
    model->SetVariantCode(file.identity[4]);
    if (!model->FormatFirmwareVersion(nullptr)) {
        return 0; // the model recorded why
    }

    // The logger's memory as it was read: the readings region's size, the configuration, the readings.
    if (!model->SetReadingsCapacity(file.memoryWord)) {
        return Corrupt();
    }
    // The logger keeps one byte a reading, oldest first from the region's start; a wrapped ring is not held.
    if (file.bitsPerReading != 8 || file.readingCount > model->ReadingsLength() ||
        file.channels.size() > model->ChannelCount() || (file.optionByte & 0x08) != 0) {
        return Corrupt();
    }
    ByteBuffer identity;
    ByteBuffer configuration;
    ByteBuffer readings;
    if (!BuildIdentity(file, identity)) {
        return Corrupt();
    }
    const Build built = BuildConfiguration(file, *model, configuration);
    if (built != Build::Done) {
        return built == Build::Corrupt ? Corrupt() : Fail(kErrorOutOfMemory, model->ConfigLength());
    }
    readings.areaKind = Type4Model::kAreaMemory;
    readings.address = model->ConfigLength();
    readings.regionLength = static_cast<uint32_t>(file.readings.size());
    if (!readings.Reserve(readings.regionLength) ||
        !readings.Append(file.readings.data(), static_cast<uint32_t>(file.readings.size()))) {
        return Fail(kErrorOutOfMemory, readings.regionLength);
    }
    TransferBuffer& side = made->ReadSide();
    if (!side.StoreBlock(identity) || !side.StoreBlock(configuration) ||
        (readings.Length() != 0 && !side.StoreBlock(readings)) || !made->WriteSide().Image().Assign(side.Image())) {
        return Fail(kErrorOutOfMemory);
    }
    // The time the logger was read, and the password option the status word carries.
    const DateTimeValue readAt = OlderFileTime(file.clockStamp);
    model->SetCapability(37, &readAt);
    if (file.passwordFlag != 0) {
        state->SetStatusBits(state->StatusBits() | kType4PasswordItem15);
    }
    // Identified from its own memory, as a device loaded from a compact data file is.
    if (made->GetVersionInfo(nullptr, 0) == 0) {
        if (PendingError(Connection()) == kErrorNone) {
            return Corrupt();
        }
        return 0;
    }
    const std::vector<uint8_t> custom = CustomRecord(file);
    if (made->SetCustomData(custom.data(), kCustomSize) == 0) {
        return 0;
    }
    SetError(kErrorNone);
    *device = made.release();
    return 1;
}

} // namespace kx
