#pragma once

// Small device objects for the export tests: they answer the operations an export asks of a device with
// records built here, the way the instrument families fill them, without any line or instrument.
#include "core/base/ExtendedInfoRequest.h"
#include "core/channels/ChannelFactory.h"
#include "core/channels/ChannelRecord.h"
#include "core/models/DeviceModel.h"
#include "files/TextExport.h"
#include "kxapi32a.h"
#include "link/DeviceBase.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {

// A model that has nothing to decode: the devices below answer from their own data.
class ExportTestModel final : public DeviceModel {
public:
    explicit ExportTestModel(ConnectionRecord* connection) : DeviceModel(connection) {}
    bool FormatFirmwareVersion(void*) override { return true; }
    bool DecodeImage(void*, DeviceMemory&) override { return false; }
    bool BuildReadList(BlockListSet&, void*) override { return false; }
    bool EncodeConfiguration(BlockListSet&, void*, DeviceMemory&) override { return false; }
    bool TakeIdentity(ByteBuffer&) override { return false; }
    bool CompleteIdentity(ByteBuffer&) override { return false; }
    bool GetItem(InfoItem&, uint32_t, uint32_t) override { return false; }
    bool GetModelName(char*, uint32_t) override { return true; }
};

// The device base for both: a model, a plain state, and the version record of its device type.
class ExportTestDevice : public DeviceBase {
public:
    ExportTestDevice(ConnectionRecord* connection, uint32_t deviceType)
        : DeviceBase(connection, 0), deviceType_(deviceType) {
        model_ = std::make_unique<ExportTestModel>(connection);
        InstallState(std::make_unique<DeviceState>(connection));
    }
    int32_t CreateInfoObject() override { return 0; }
    int32_t RunOperation(ByteBuffer*, uint32_t) override { return 0; }
    uint16_t GetChecksumType() override { return 0; }
    int32_t ReadModelBlocks(ByteBuffer*, uint32_t) override { return 0; }
    int32_t GetCurrentReadings(void*, uint32_t*) override { return 0; }

    int32_t GetVersionInfo(void* record, uint32_t) override {
        if (record != nullptr) {
            auto* bytes = static_cast<uint8_t*>(record);
            platform::StoreLE32(bytes + 4, deviceType_);
            platform::StoreLE16(bytes + 8, 2);
            platform::StoreLE16(bytes + 10, 7);
            bytes[12] = 'b';
        }
        return 1;
    }
    int32_t GetInfo(InformationRequest*, uint32_t) override { return 1; }

private:
    uint32_t deviceType_;
};

// One check of the thermometer-like device.
struct TestCheck {
    double temperature;
    uint16_t flags; // 2 above the high limit, 8 below the low limit
    uint16_t scale;
    KxDateTime time;
    std::string process;
    std::string product;
    std::string user;
    std::optional<std::string> correctiveAction;
};

// Answers the readings group (selector 2, layout 2) with its checks as KxReadingRecordEx records followed
// by their texts in the same buffer, the way the thermometer fills a caller's buffer.
class ThermometerLikeDevice final : public ExportTestDevice {
public:
    explicit ThermometerLikeDevice(std::vector<TestCheck> checks, uint32_t deviceType = 7)
        : ExportTestDevice(nullptr, deviceType), checks_(std::move(checks)) {}

    int32_t GetExtendedInfo(void* request, uint32_t) override {
        auto& r = *static_cast<ExtendedInfoRequest*>(request);
        ++extendedCalls;
        lastSelector = r.selector;
        lastKind = r.kind;
        if (r.modelId != 7 || r.selector != 2 || r.kind != 2) {
            return 0;
        }
        size_t textBytes = 0;
        for (const TestCheck& check : checks_) {
            textBytes += check.process.size() + check.product.size() + check.user.size() + 3;
            textBytes += check.correctiveAction ? check.correctiveAction->size() + 1 : 0;
        }
        const size_t size = checks_.size() * sizeof(KxReadingRecordEx) + textBytes;
        r.sizeNeeded = static_cast<uint32_t>(size);
        r.entryCount = static_cast<uint32_t>(checks_.size());
        if (r.buffer == nullptr) {
            return 1;
        }
        if (r.bufferSize < size) {
            return 0;
        }
        auto* records = static_cast<KxReadingRecordEx*>(r.buffer);
        char* pool = static_cast<char*>(r.buffer) + checks_.size() * sizeof(KxReadingRecordEx);
        auto place = [&pool](const std::string& text) {
            char* at = pool;
            std::memcpy(pool, text.c_str(), text.size() + 1);
            pool += text.size() + 1;
            return at;
        };
        for (size_t i = 0; i < checks_.size(); ++i) {
            const TestCheck& check = checks_[i];
            KxReadingRecordEx& record = records[i];
            record.reading.temperature = check.temperature;
            record.reading.flags = check.flags;
            record.reading.scale = check.scale;
            record.reading.time = check.time;
            record.reading.processName = place(check.process);
            record.reading.productName = place(check.product);
            record.reading.userName = place(check.user);
            record.correctiveAction = check.correctiveAction ? place(*check.correctiveAction) : nullptr;
        }
        return 1;
    }

    int extendedCalls = 0;
    uint32_t lastSelector = 0;
    uint32_t lastKind = 0;

private:
    std::vector<TestCheck> checks_;
};

// One channel of the logger-like device.
struct TestChannel {
    std::string name;
    int16_t decimals;
    bool enabled;
    double low;
    double high;
    std::vector<double> readings;
};

// A logger state that owns a channel object per channel, as the logger families' states do.
class TestLoggerState final : public DeviceState {
public:
    TestLoggerState() : DeviceState(nullptr) {}
    void* GetOwned(uint32_t index) override { return index < channels.size() ? channels[index].get() : nullptr; }
    std::vector<std::unique_ptr<Channel>> channels;
};

// A logger of type 3 that fills the information header, the log block and the channel records of an
// information request, and a channel's readings (10 bytes each: value and status) for GetReadings.
class LoggerLikeDevice final : public ExportTestDevice {
public:
    LoggerLikeDevice(std::vector<TestChannel> channels, uint32_t interval, KxDateTime start, uint32_t deviceType = 3)
        : ExportTestDevice(nullptr, deviceType), channels_(std::move(channels)), interval_(interval), start_(start) {
        auto state = std::make_unique<TestLoggerState>();
        for (size_t i = 0; i < channels_.size(); ++i) {
            state->channels.push_back(ChannelFactory(nullptr, 8, 12));
        }
        InstallState(std::move(state));
    }

    int32_t GetInfo(InformationRequest* request, uint32_t) override {
        using namespace logger_fields;
        auto* info = static_cast<uint8_t*>(request->information);
        platform::StoreLE32(info + kRecordKind, recordKind);
        std::memcpy(info + kSerial, "LG-0042", 8);
        platform::StoreLE16(info + kFlags, kBatteryReported | kTimesWithoutZone);
        std::memcpy(info + kDescription, description.c_str(),
                    std::min<size_t>(description.size(), kDescriptionLength - 1));
        platform::StoreLE32(info + kTripNumber, 12);
        auto* log = static_cast<uint8_t*>(request->download);
        const uint32_t count = channels_.empty() ? 0 : static_cast<uint32_t>(channels_[0].readings.size());
        platform::StoreLE32(log + kReadingCount, count);
        platform::StoreLE32(log + kInterval, interval_);
        platform::StoreLE16(log + kChannelCount, static_cast<uint16_t>(channels_.size()));
        std::memcpy(log + kFirstReading, &start_, sizeof start_);
        for (size_t i = 0; i < channels_.size() && i < request->channelCount; ++i) {
            auto& record = *static_cast<ChannelRecord*>(request->channels[i]);
            const TestChannel& channel = channels_[i];
            record.currentType = 8;
            record.flags = channel.enabled ? 1 : 0;
            record.decimals = channel.decimals;
            ChannelRecordEntry& entry = record.entries[3];
            entry.lowLimit = channel.low;
            entry.highLimit = channel.high;
            entry.classWidth = 1.0;
            entry.secondLowLimit = -40;
            entry.secondHighLimit = 85;
            std::memcpy(record.name, channel.name.c_str(), std::min<size_t>(channel.name.size(), 39));
        }
        return 1;
    }

    // The families' readings download: record kind 1 (value and status) into the readings record's array, the
    // channel the third argument, readings first to last.
    int32_t GetReadings(uint32_t kind, void* record, uint32_t channel, uint32_t first, uint32_t last, uint32_t,
                        uint32_t) override {
        auto& readings = *static_cast<KxReadingsRecord*>(record);
        if (kind != 1 || readings.size < KX_READINGS_RECORD_SIZE || channel >= channels_.size() ||
            readings.values == nullptr) {
            return 0;
        }
        auto* out = static_cast<uint8_t*>(readings.values);
        const std::vector<double>& values = channels_[channel].readings;
        readings.count = 0;
        for (uint32_t i = first; i <= last && i < values.size() && i < delivered; ++i) {
            uint64_t bits;
            std::memcpy(&bits, &values[i], sizeof bits);
            platform::StoreLE64(out + 10 * (i - first), bits);
            ++readings.count;
        }
        return 1;
    }

    std::string description = "Truck 7; \"north\"";
    uint32_t recordKind = 3;
    // The readings a download delivers at most, whatever the readings header counts (a memory image that ends
    // early).
    uint32_t delivered = UINT32_MAX;

private:
    std::vector<TestChannel> channels_;
    uint32_t interval_;
    KxDateTime start_;
};

} // namespace kx::test
