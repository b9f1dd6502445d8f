#pragma once

// Small device objects for the export tests: they answer the operations an export asks of a device with
// records built here, the way the instrument families fill them, without any line or instrument.
#include "core/base/ExtendedInfoRequest.h"
#include "core/models/DeviceModel.h"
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

} // namespace kx::test
