#pragma once

#include "core/base/ByteBuffer.h"
#include "core/models/DeviceModel.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

// The model shared by the type-5 and type-9 loggers (and the type-11 collector): instruments that keep the
// memory images of smaller loggers as numbered data groups in a log memory.
//
// Memory (block area kinds):
//   area 3   0-201     the configuration block (the items below); 202 bytes (capability 43)
//   area 4   528-...   the second configuration block (item 42: 1520 or 1256 bytes by hardware version);
//                      item 24, the memory option byte, lies inside it
//   area 1   log start the log memory: item 29 bytes of data groups from capability 42 (0 or 8736)
//   area 2   key 0x11  the status reply
//
// On the wire every request is framed by the device object: lead byte (0x15 type 5, 0x51 type 9), the
// request's bytes, a CRC-16/KERMIT of both, high byte first (checksum type 6). Replies carry the same lead
// byte and CRC. The requests:
//   status     11                   reply: 11, then 9 bytes (the status reply, below)
//   read       22 a2 a1 a0 n-1      reply: 22 a2 a1 a0 n-1, then n data bytes
//   log read   DD a2 a1 a0 n-1      reply: DD a2 a1 a0 n-1, then n data bytes
//   write      33 a2 a1 a0 n-1 d... reply: 33 a2 a1 a0 n-1
// (a2 a1 a0: the 24-bit address, most significant byte first; n from 1 to 256). A reply echoes the five
// bytes of its request in front of its data; the block keeps them as its prefix (kEchoLength), so a read's
// payload is the data alone.
//
// The status reply, by byte index in the block (0 is the command's echo 0x11):
//   1 hardware version major, 2 hardware version minor, 3 model id, 4 status bits (bit 0: the supply flag),
//   5 supply voltage in 0.05 V steps, 6 and 7 reserved, 8 and 9 the number of data groups held (big-endian).
namespace kx {

class BlockList;
class BlockListSet;
class DeviceMemory;
class FileStream;
class TransferBuffer;
class Type5DeviceState;
struct InformationRequest;

class Type5SeriesModel : public DeviceModel {
public:
    // ===== memory map and wire constants =====
    static constexpr uint32_t kConfigLength = 202; // capability 43
    static constexpr uint32_t kSecondConfigAddress = 528;
    static constexpr uint32_t kLongSecondConfig = 1520;  // item 42 on the newest hardware
    static constexpr uint32_t kShortSecondConfig = 1256; // item 42 on the middle hardware
    static constexpr uint32_t kLogStartOld = 8736;       // capability 42 without capability 44
    static constexpr uint32_t kChunk = 256;              // the most one read or write carries
    static constexpr uint32_t kEchoLength = 5;           // command, 24-bit address, count - 1
    static constexpr uint32_t kStatusLength = 10;        // the status reply's bytes, its echo 0x11 included
    static constexpr uint32_t kStatusReserve = 13;       // its buffer: lead byte and CRC too
    static constexpr uint32_t kTailLength = 32;          // bytes at a group's end always read
    static constexpr uint32_t kGroupHeaderLength = 16;   // kind, u24 length, 12 identity bytes
    static constexpr uint32_t kGroupIdentityLength = 12;
    static constexpr uint16_t kPasswordKey = 0x1107; // capabilities 34 and 35; the password-table key
    static constexpr uint16_t kChecksumType = 6;     // CRC-16/KERMIT, high byte first
    static constexpr uint32_t kLastItem = 44;
    // Bytes FormatItem may write: the longest item is 32 bytes of text and its terminator.
    static constexpr uint32_t kItemOutCapacity = 40;

    enum : uint32_t {
        kAreaLog = 1,
        kAreaKeyed = 2,
        kAreaConfig = 3,
        kAreaSecondConfig = 4,
    };
    enum : uint8_t {
        kCommandStatus = 0x11,
        kCommandRead = 0x22,
        kCommandLogRead = 0xDD,
        kCommandWrite = 0x33,
    };
    // The item-list entry of each request (the block's first item-list word).
    enum : uint32_t {
        kEntryRead = 6,
        kEntryStatus = 10,
        kEntryWrite = 11,
        kEntryLogRead = 13,
    };
    // The status reply by block index (see above).
    enum : uint32_t {
        kStatusHardwareMajor = 1,
        kStatusHardwareMinor = 2,
        kStatusModelId = 3,
        kStatusBits = 4,
        kStatusVoltage = 5,
        kStatusGroupCountHigh = 8,
        kStatusGroupCountLow = 9,
    };
    // Numbered operations (BuildOperationList).
    enum : uint32_t {
        kOperationStatus = 45,
    };
    // Bits of flags_.
    enum : uint8_t {
        kFlagIdentityTaken = 0x01, // the configuration identity (items 34, 17, 18) was taken
        kFlagCheckGroups = 0x02,   // readings mode: groups are checked against their checksum
        kFlagHeaderPending = 0x04, // a data-group header is being read
        kFlagCollecting = 0x08,    // the identity bytes of a group are being collected
    };
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // The series part with the identity words given (all 0 from the factory).
    Type5SeriesModel(ConnectionRecord* connection, uint16_t hardwareMajor = 0, uint16_t hardwareMinor = 0,
                     uint16_t modelId = 0, uint16_t dataMajor = 0, uint16_t dataMinor = 0);
    ~Type5SeriesModel() override;

    // ===== identity, capabilities, state in a file, operations, requests (Type5SeriesModel.cpp) =====

    // The wanted group and a fresh walk: header address 0, groups passed 0, no skip offset, tail 32, group
    // length 0. The types add the log start (capability 42) as header address.
    virtual bool Init(uint32_t wantedGroup = 0);
    // 'a' + the model id.
    uint8_t GetRevisionLetter() override;
    bool QueryCapability(uint32_t id, void* out) override;
    // After the base part: the model word (u16 low byte first), a byte whose bit 0 is kFlagIdentityTaken, a
    // zero byte. A stream that does not read back whole: 0x20000009, the model unchanged.
    bool ReadFrom(FileStream& stream) override;
    bool WriteTo(FileStream& stream) override;
    // 45 the status request; 4, 24, 42 and anything above 45 nothing (false); any other the configuration.
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t flag) override;
    // A configuration block (area 3): item 29 into the log size. True.
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // The status reply (hardware version, model id): the data version cleared, the identity flag cleared, the
    // log size all ones; then the version check. Too short or not led by 0x11: 0x20000029.
    bool TakeIdentity(ByteBuffer& reply) override;
    // The configuration block: items 34 (model word), 17 and 18 (data version); then the version check.
    bool CompleteIdentity(ByteBuffer& block) override;

    // The request blocks. Each fills the transfer's request (buffers[1]) and points its reply (buffers[0])
    // and, when present, its expected echo (buffers[2]) at the block. Missing buffers: 0x20000029, false.
    bool AddStatusRequest(DeviceRequest& transfer);
    bool AddReadRequest(DeviceRequest& transfer, uint32_t address, uint32_t count);
    bool AddLogReadRequest(DeviceRequest& transfer, uint32_t address, uint32_t count);
    bool AddWriteRequest(DeviceRequest& transfer, uint32_t address, uint32_t count, const uint8_t* data);
    // The same, queued as one exchange of a list set (the way the read list and the encoder use them).
    bool QueueStatusRequest(BlockListSet& lists);
    bool QueueReadRequest(BlockListSet& lists, uint32_t address, uint32_t count);
    bool QueueLogReadRequest(BlockListSet& lists, uint32_t address, uint32_t count);
    bool QueueWriteRequest(BlockListSet& lists, uint32_t address, uint32_t count, const uint8_t* data);
    // The area kind of a read or write of [address, address + count): 3 when it overlaps item 4's region,
    // else 4 when it overlaps item 42's, else 1.
    uint32_t AreaOf(uint32_t address, uint32_t count);

    // ===== the item table and item values (Type5SeriesItems.cpp) =====

    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) override;
    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) override;
    uint32_t FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t selector) override;
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t selector) override;

    template <typename T> std::optional<T> Item(ByteBuffer& block, uint32_t itemId, uint32_t selector = 0) {
        alignas(8) char out[kItemOutCapacity] = {};
        if (FormatItem(out, block, itemId, selector) == 0) {
            return std::nullopt;
        }
        T value{};
        std::memcpy(&value, out, sizeof value);
        return value;
    }
    // A text item (1, 7, 31, 40, 44) as a string; empty when the block does not hold it.
    std::string ItemText(ByteBuffer& block, uint32_t itemId, uint32_t selector = 0);
    template <typename T> bool SetItem(ByteBuffer& block, const T& value, uint32_t itemId, uint32_t selector = 0) {
        return StoreItem(block, &value, itemId, selector) != 0;
    }

    // ===== decoding and encoding (Type5SeriesDecode.cpp, Type5SeriesEncode.cpp) =====

    // A data group (status word set) goes to DecodeDataGroup, else DecodeConfiguration. No request or state:
    // 0x20000029.
    bool DecodeImage(void* request, DeviceMemory& image) override;
    // The configuration, status and second configuration blocks of the image into the request's records.
    bool DecodeConfiguration(InformationRequest& request, DeviceMemory& image);
    // The defaults of every present record (nothing for a data group).
    void FillInfoDefaults(InformationRequest& request);
    // 0, 25, 50, 75 or 100 from the supply voltage and the three thresholds (volts).
    static uint16_t SupplyLevel(double voltage, double low, double middle, double high);
    // Status, configuration, (capability 50) item 24's block; with a group wanted the log memory in chunks.
    bool BuildReadList(BlockListSet& lists, void* request) override;
    bool BuildExtendedInfoList(BlockListSet& lists, void* request) override;
    bool DecodeExtendedInfo(void* request, DeviceMemory& image, DeviceBase* device) override;
    // Not supported: 0x20000036 (0x20000029 without request or state).
    bool EncodeExtendedInfo(BlockListSet& lists, void* request, DeviceMemory& image) override;
    // One write of the changed range of the configuration block (the item-27 rule). The read side (what the
    // logger holds) is the device's, attached by the device (AttachReadSide); the image given is the write
    // side.
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    void AttachReadSide(TransferBuffer* readSide) { readSide_ = readSide; }
    TransferBuffer* ReadSide() const { return readSide_; }

    // ===== data groups (the types: Type5Models.h) =====

    // The group in the image's log blocks into the request's records through the embedded model. Here: false.
    virtual bool DecodeDataGroup(InformationRequest& request, DeviceMemory& image);
    // A channel's code for ChannelFactory: here the argument.
    virtual uint32_t MapChannelCode(uint32_t code);

    // ===== fields =====

    uint16_t ModelWord() const { return modelWord_; }
    void SetModelWord(uint16_t word) { modelWord_ = word; }
    uint8_t Flags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    uint8_t MemoryOption() const { return memoryOption_; }
    void SetMemoryOption(uint8_t option) { memoryOption_ = option; }
    uint32_t LogSize() const { return logSize_; }
    void SetLogSize(uint32_t size) { logSize_ = size; }
    uint16_t DataMajor() const { return part_.VersionMajor(); }
    uint16_t DataMinor() const { return part_.VersionMinor(); }
    uint32_t WantedGroup() const { return wantedGroup_; }
    uint32_t HeaderAddress() const { return headerAddress_; }
    uint32_t GroupsPassed() const { return groupsPassed_; }
    uint32_t SkipOffset() const { return skipOffset_; }
    uint32_t TailLength() const { return tailLength_; }
    uint32_t GroupLength() const { return groupLength_; }
    const uint8_t* GroupIdentity() const { return groupIdentity_; }

protected:
    // Whether a read of [address, address + count) overlaps the item's region.
    bool Overlaps(uint32_t itemId, uint32_t address, uint32_t count);

    uint16_t modelWord_ = 0;
    uint8_t flags_ = 0;
    uint8_t memoryOption_ = 0;
    uint32_t logSize_ = kNone;
    uint32_t headerAddress_ = 0;
    uint32_t wantedGroup_ = 0;
    uint32_t groupsPassed_ = 0;
    uint32_t skipOffset_ = kNone;
    uint32_t tailLength_ = kTailLength;
    uint32_t groupLength_ = 0;
    uint8_t groupIdentity_[kGroupIdentityLength] = {};
    uint32_t identityCollected_ = 0; // identity bytes collected of the group being walked
    TransferBuffer* readSide_ = nullptr;

private:
    // AddReadRequest (kCommandRead) and AddLogReadRequest (kCommandLogRead): a read of the command, timed by
    // the comm profile's wait entry.
    bool AddMemoryRead(DeviceRequest& transfer, uint8_t command, uint32_t address, uint32_t count, int16_t entry);
};

} // namespace kx
