#pragma once

#include "devices/loggers/type5series/Type5SeriesModel.h"

#include <cstdint>
#include <memory>
#include <vector>

// The two products of the series. A type-5 logger keeps in its log memory data groups that each carry the
// memory of a type-1 logger; a type-9 logger keeps those of type-4 loggers. A data group:
//   0        u8    record kind, 1
//   1        u24   the group's length, header and checksum included, little-endian; never 0
//   4        12    the embedded logger's identity reply (its bytes after the command byte)
//   16       n     the embedded logger's configuration block (n: the embedded model's block length)
//   16+n     r     its readings
//   16+n+r   ...   type 5 only: the embedded model's further block (its data area), when it has one
//   len-2    2     CRC-16/KERMIT (checksum type 6) of every byte before it, high byte first
// Decoding a group hands the rebuilt blocks to a temporary model of the embedded type, which fills the
// caller's records as if that logger had been read directly. The type-11 collector (type11/Type11Model.h), whose
// groups hold type-3 loggers, stands on the same base.
namespace kx {

class DeviceState;
class Type1Model;
class Type4Model;

// What the two products share beyond the series: the walk over the group headers while the log memory is
// read, the skipping of chunks no group needs, and the decode of one group through the embedded model.
class Type5ProductModel : public Type5SeriesModel {
public:
    using Type5SeriesModel::Type5SeriesModel;

    // The series Init, then capability 42 (the log start) as header address.
    bool Init(uint32_t wantedGroup = 0) override;
    // Capabilities 32, 42, 44, 45, 46, 50 and 54 by hardware version; the rest the series'.
    bool QueryCapability(uint32_t id, void* out) override;
    // Items 4, 24 and 42 by hardware version; the rest the series'.
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) override;
    // Model word above the type's largest, or 0 once the configuration identity was taken: 0x20000035. Data
    // version 0.0 or 0.1: the error is cleared, true; any other 0x20000033 with "%hu.%hu".
    bool FormatFirmwareVersion(void* record) override;
    // The header walk over log blocks (area 1), then the series' OnReply.
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // Marks a log chunk no group needs as skipped (area kind 0).
    bool PrepareRequest(ByteBuffer& block) override;
    bool DecodeDataGroup(InformationRequest& request, DeviceMemory& image) override;
    // 0-3 stay, 4 is 6, 5 is 8, 6-11 are 9-14, anything else has its low 16 bits all ones; bits above 15 kept.
    uint32_t MapChannelCode(uint32_t code) override;

    // Splits group `group` (from 1) of the log memory `bytes` (from the log start) into the blocks of the
    // embedded logger: identity (keyed 0xA0, 13 bytes), configuration (area 3), readings, and for type 5 the
    // data area when the embedded logger has one. Each block has been accepted by `model`, a fresh model of
    // the embedded type. 0x2000003F for a missing or cut group, 0x2000003E for a checksum that does not match
    // (readings mode only), 0x20000030 for a record kind other than 1.
    virtual bool ParseDataGroup(std::vector<ByteBuffer>& blocks, uint32_t group, const uint8_t* bytes, uint32_t length,
                                DeviceModel& model) = 0;
    // The embedded device type: 1 or 4.
    virtual uint32_t EmbeddedType() const = 0;
    // The embedded model's identity operation: 65 or 30.
    virtual uint32_t EmbeddedIdentityOperation() const = 0;

protected:
    // The type's hardware-version thresholds: type 5 compares the major with 2, type 9 with 1.
    virtual uint16_t MajorThreshold() const = 0;
    virtual uint16_t LargestModelWord() const = 0;
    // The first two steps every parse shares: the walk to the group (with its checksum in readings mode) and
    // the record kind. Answers the group's offset and length in `bytes`.
    bool FindGroup(uint32_t group, const uint8_t* bytes, uint32_t length, uint32_t& offset, uint32_t& groupLength);

    // The header walk over one log block, and the skip offset from a group's collected identity bytes.
    void WalkHeaders(const ByteBuffer& block);
    void TakeGroupIdentity();
    // The embedded model's capability that gives the length of the block behind a group's identity (its
    // configuration block): 46 for types 1 and 4.
    virtual uint32_t EmbeddedBlockCapability() const { return 46; }
    // A fresh device state of the embedded logger's type, for a decode through the embedded model.
    virtual std::unique_ptr<DeviceState> MakeEmbeddedState();

    // Blocks of the embedded logger rebuilt from a group's bytes, for the types' parses.
    // One block of the embedded model's operation, as the model builds it: the reply buffer.
    static bool BuildEmbeddedBlock(DeviceModel& model, uint32_t operation, ByteBuffer& reply);
    // The identity reply rebuilt from the group's 12 bytes: the command byte 0xA0 in front, 13 bytes in all.
    static bool BuildIdentityBlock(DeviceModel& model, uint32_t operation, const uint8_t* identity, ByteBuffer& reply);
    // A memory block of the embedded model filled from the group (its region length of bytes).
    static bool FillPayload(ByteBuffer& block, const uint8_t* bytes);
    // The two blocks every group opens with, each accepted by the embedded model: the identity (the reply of
    // `identityOperation` rebuilt from the group's identity bytes at 4), taken as the logger's identity, and the
    // first block of the logger's memory (`firstOperation`: its configuration area or header) filled from the
    // group behind its header, which completes the identity. A group whose content (to `contentEnd`) is too
    // short for the first block: 0x2000003F.
    bool ParseGroupHead(DeviceModel& model, uint32_t identityOperation, uint32_t firstOperation, const uint8_t* group,
                        uint32_t contentEnd, ByteBuffer& identity, ByteBuffer& first);
    // The readings block: `count` bytes of the group and `zeros` zero bytes behind them, at the address the
    // embedded model reads its readings from.
    static bool BuildReadingsBlock(ByteBuffer& block, uint32_t areaKind, uint32_t address, const uint8_t* bytes,
                                   uint32_t count, uint32_t zeros);

    uint8_t headerTaken_ = 0; // length bytes (of 3) of the pending header taken
};

class Type5Model final : public Type5ProductModel {
public:
    using Type5ProductModel::Type5ProductModel;

    uint32_t GetFamilyCode() override { return 5; }
    bool QueryCapability(uint32_t id, void* out) override;
    // By product line, else by model word; "-DAD" for a memory option other than 0 and 2.
    bool GetModelName(char* buffer, uint32_t flag) override;
    bool ParseDataGroup(std::vector<ByteBuffer>& blocks, uint32_t group, const uint8_t* bytes, uint32_t length,
                        DeviceModel& model) override;
    uint32_t EmbeddedType() const override { return 1; }
    uint32_t EmbeddedIdentityOperation() const override { return 65; }

protected:
    uint16_t MajorThreshold() const override { return 2; }
    uint16_t LargestModelWord() const override { return 4; }
};

class Type9Model final : public Type5ProductModel {
public:
    using Type5ProductModel::Type5ProductModel;

    uint32_t GetFamilyCode() override { return 9; }
    bool GetModelName(char* buffer, uint32_t flag) override;
    bool ParseDataGroup(std::vector<ByteBuffer>& blocks, uint32_t group, const uint8_t* bytes, uint32_t length,
                        DeviceModel& model) override;
    uint32_t EmbeddedType() const override { return 4; }
    uint32_t EmbeddedIdentityOperation() const override { return 30; }

protected:
    uint16_t MajorThreshold() const override { return 1; }
    uint16_t LargestModelWord() const override { return 2; }
};

} // namespace kx
