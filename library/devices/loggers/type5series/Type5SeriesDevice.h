#pragma once

#include "link/DeviceBase.h"

#include <cstdint>
#include <memory>

// The device objects of the type-5 and type-9 loggers. They keep their readings as numbered data groups:
// the device has no readings download of its own (GetReadings answers 0); GetDataGroup reads one group and
// answers a new device object of the embedded logger's type that holds the group's memory and serves
// information and readings from it. The status word is the selected group (0: the logger's own
// configuration); every status reply tells how many groups the logger holds.
//
// Framing (the base's): the lead byte (0x15 type 5, 0x51 type 9), the request, CRC-16/KERMIT of both, high byte
// first (checksum type 6); a reply comes back framed alike.
namespace kx {

class Type5DeviceState;
class Type5ProductModel;

class Type5SeriesDevice : public DeviceBase {
public:
    // The longest password the state keeps (without its terminator).
    static constexpr uint32_t kPasswordMaximum = 31;

    Type5SeriesDevice(ConnectionRecord* connection, uint32_t deviceType);
    ~Type5SeriesDevice() override;

    uint32_t DeviceType() const { return deviceType_; }
    uint32_t GroupCount() const { return groupCount_; }

    // The frame format of the device type.
    int32_t CreateInfoObject() override;
    // The base, then the read side handed to the model for the encoder.
    int32_t CreateModel() override;
    // Not supported: 0x20000036.
    int32_t GetCurrentReadings(void* out, uint32_t* flags) override;
    // Group `group` (from 1) read into a new device object of the group's device type; none on failure, the
    // selection back at 0.
    std::unique_ptr<DeviceBase> GetDataGroup(ConnectionRecord* record, uint32_t group, uint32_t second,
                                             uint32_t third) override;
    // An information read, then the password text cut to capacity - 1 characters.
    int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags) override;
    // No readings of its own: 0, no code.
    int32_t GetReadings(uint32_t layout, void* record, uint32_t flags, uint32_t first, uint32_t last, uint32_t count,
                        uint32_t arg) override;
    // The status request (model operation 45), with progress code 5 first when the device announces steps.
    int32_t RunOperation(ByteBuffer* reply, uint32_t arg) override;
    // 0x1107 when a password is set, else 0; 0 when GetPassword fails.
    uint32_t HasPassword() override;
    // Selects group `group`: 0, or at most the count the last status reply gave; else 0x20000036.
    int32_t ClearStatusWord(uint32_t group) override;
    // Stores the password and its flag, marks it pending and writes the configuration; a write that fails leaves
    // the state as it was. A password longer than the logger keeps (capability 26, never more than
    // kPasswordMaximum) is refused with 0x20000019 before anything is stored.
    int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level) override;
    // 6: CRC-16/KERMIT.
    uint16_t GetChecksumType() override;
    // The configuration block (it holds item 18).
    int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) override;
    // A status reply's group count (the selection held to it), then the base.
    int32_t OnReply(ByteBuffer& block, const SystemTime* time) override;

protected:
    Type5ProductModel* SeriesModel() const;
    Type5DeviceState* SeriesState() const;
    // The device type of the logger a group holds, given the group's information record (about or information
    // record, its size first): the type the product embeds. 0, with the reason recorded, for a group this
    // device cannot hand out.
    virtual uint32_t GroupDeviceType(const uint8_t* record);

private:
    uint32_t deviceType_;
    uint32_t groupCount_ = 0;
};

class Type5Device final : public Type5SeriesDevice {
public:
    explicit Type5Device(ConnectionRecord* connection) : Type5SeriesDevice(connection, 5) {}
};

class Type9Device final : public Type5SeriesDevice {
public:
    explicit Type9Device(ConnectionRecord* connection) : Type5SeriesDevice(connection, 9) {}
};

} // namespace kx
