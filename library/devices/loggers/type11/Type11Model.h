#pragma once

#include "devices/loggers/type5series/Type5Models.h"

#include <cstdint>
#include <memory>
#include <vector>

// The model of the type-11 collector: an instrument of the type-5 series that keeps the memory images of
// type-3 loggers as numbered data groups in its data area. A data group:
//   0        u8    group kind, 1
//   1        u24   the group's length, little-endian, counting from byte 0; never 0
//   4        12    the type-3 logger's status reply (its bytes after the command byte 0xA0)
//   16       h     the type-3 header (48 or 52 bytes, by the status reply's layout version)
//   16+h     r     the readings, one byte each, oldest first (item 12 of the header; item 24 - 1 when the
//                  logger's ring had wrapped)
//   len-2    2     in readings mode: CRC-16/KERMIT (checksum type 6) of every byte before it, high byte first
// Reading a group hands the rebuilt type-3 blocks to a temporary type-3 model, which fills the caller's
// records as if that logger had been read directly.
namespace kx {

class Type11Model final : public Type5ProductModel {
public:
    static constexpr uint32_t kDeviceType = 11;
    // The logger type every group holds, and its status operation.
    static constexpr uint32_t kGroupDeviceType = 3;
    static constexpr uint32_t kGroupStatusOperation = 28;

    using Type5ProductModel::Type5ProductModel;

    uint32_t GetFamilyCode() override { return kDeviceType; }
    // 53 while the hardware major is below 3: the hardware generation (u32: 1 for 0.x and 1.0, 1.1; 2 for 1.2 and
    // above; 3 for 2.x). The rest as the series products.
    bool QueryCapability(uint32_t id, void* out) override;
    // By product line, else by model word, then "-WO"; "-DAD" for a memory option other than 0 and 2. No
    // buffer: 0x20000029.
    bool GetModelName(char* buffer, uint32_t flag) override;
    // Splits group `group` (from 1) of the data area `bytes` into the blocks of a type-3 logger: its status
    // block, its header and its readings, each accepted by `model` (a fresh type-3 model). A missing group, one
    // shorter than its fixed parts or with readings past its end: 0x2000003F; a checksum that does not match
    // (readings mode): 0x2000003E; a group kind other than 1: 0x20000030. A wrapped ring comes with item 12 set
    // to the readings the group carries; one of which the group keeps fewer than the ring holds (the capacity
    // less one) is handed on as the plain run it is: the wrap bit cleared, the first reading's time (item 33)
    // told back from the newest's (item 18).
    bool ParseDataGroup(std::vector<ByteBuffer>& blocks, uint32_t group, const uint8_t* bytes, uint32_t length,
                        DeviceModel& model) override;
    uint32_t EmbeddedType() const override { return kGroupDeviceType; }
    uint32_t EmbeddedIdentityOperation() const override { return kGroupStatusOperation; }

protected:
    uint16_t MajorThreshold() const override { return 1; }
    uint16_t LargestModelWord() const override { return 2; }
    // The type-3 header size (its capability 47): the readings of a group start behind it.
    uint32_t EmbeddedBlockCapability() const override { return 47; }
    std::unique_ptr<DeviceState> MakeEmbeddedState() override;
};

} // namespace kx
