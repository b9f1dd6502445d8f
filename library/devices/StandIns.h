#pragma once

#include "core/models/DeviceModel.h"
#include "link/DeviceBase.h"

#include <cstdint>

// What a device type stands on until its family is built: a device object that makes its frame format
// and its model but answers every operation its family would supply with "not supported" (0x20000036),
// without touching the line; and a model that knows its family code and supports nothing else. Asked for
// its version, such a device records "device type not supported" (0x20000035) and answers 0, so
// identification moves on to the next type.
namespace kx {

class StandInDevice : public DeviceBase {
public:
    uint32_t DeviceType() const { return deviceType_; }

    // The frame format of the device type, made by the frame-format factory.
    int32_t CreateInfoObject() override;
    // The families that queue a start command build it here; a stand-in has none to build.
    int32_t QueueStartCommand(const void* settings) override;
    int32_t GetCurrentReadings(void* out, uint32_t* flags) override;
    int32_t GetReadings(uint32_t layout, void* record, uint32_t flags, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // Records 0x20000035 and answers 0.
    int32_t GetVersionInfo(void* record, uint32_t flags) override;
    // Not supported: answers 0 (no checksum) after recording 0x20000036.
    uint16_t GetChecksumType() override;
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;

protected:
    StandInDevice(ConnectionRecord* connection, uint32_t deviceType, uint32_t deviceFlags = 0)
        : DeviceBase(connection, deviceFlags), deviceType_(deviceType) {}

private:
    uint32_t deviceType_;
};

class StandInModel : public DeviceModel {
public:
    StandInModel(ConnectionRecord* connection, uint32_t familyCode)
        : DeviceModel(connection), familyCode_(familyCode) {}

    uint32_t GetFamilyCode() override { return familyCode_; }
    // Each of these records 0x20000036 and answers false. A stand-in stores no value by id, so a family
    // setting (a start time, say) that it is handed is refused with a reason rather than dropped quietly.
    bool SetCapability(uint32_t id, const void* value) override;
    bool FormatFirmwareVersion(void* record) override;
    bool DecodeImage(void* request, DeviceMemory& image) override;
    bool BuildReadList(BlockListSet& lists, void* request) override;
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    bool TakeIdentity(ByteBuffer& reply) override;
    bool CompleteIdentity(ByteBuffer& block) override;
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) override;
    // No name yet: an empty text.
    bool GetModelName(char* buffer, uint32_t) override {
        if (buffer != nullptr) {
            buffer[0] = '\0';
        }
        return true;
    }

protected:
    void SetFamilyCode(uint32_t familyCode) { familyCode_ = familyCode; }

private:
    uint32_t familyCode_;
};

} // namespace kx
