#pragma once

#include "core/base/SystemTime.h"

#include <cstdint>

// What a device object knows of one instrument family's memory: which regions to read for which request,
// how to decode the memory image into the caller's records and encode settings back into blocks, and the
// family's named information items. DeviceModel gives every operation a default, so a family overrides
// only what it supports; "not supported" records 0x20000036 in the model's connection and answers false.
//
// The virtual operations stand in a fixed order (the order the families override them in); keep it.
namespace kx {

struct ConnectionRecord;
class BlockList;
class BlockListSet;
class ByteBuffer;
class DeviceBase;
class DeviceMemory;
class FileStream;
struct DeviceRequest;

// Where one information item lives and how it is formatted.
struct InfoItem {
    uint32_t areaKind = 0; // as a block's area kind; 0: none
    uint32_t address = 0;  // the key for area kind 2
    uint32_t length = 0;
    uint16_t flags = 0;             // bit 0: set by SetItemDescriptor's last argument
    uint8_t formatCode = 255;       // 255: none
    uint8_t secondFormatCode = 255; // 255: none
};

// Fills a descriptor; always true.
bool SetItemDescriptor(InfoItem& descriptor, uint32_t areaKind, uint32_t address, uint32_t length, uint8_t formatCode,
                       uint8_t secondFormatCode, bool flag);

// The version-information record a caller hands in (packed, little-endian): u32 size, u32 family code,
// u16 major, u16 minor, u8 revision letter, u16 part major, u16 part minor, u8 part letter (18 bytes), then
// from a size of 22 on u16 model id and u16 the part's id.
constexpr uint32_t kVersionInfoMinimumSize = 18;
constexpr uint32_t kVersionInfoWithIdsSize = 22;

// The identity a model and its second part share: version words, an id and a revision letter, and the
// connection errors go to. Serves alone as a further identity inside a family's model.
class DeviceModelHeader {
public:
    DeviceModelHeader(ConnectionRecord* connection, uint16_t versionMajor = 0, uint16_t versionMinor = 0,
                      uint16_t modelId = 0);
    virtual ~DeviceModelHeader() = default;

    // The id word.
    virtual uint16_t GetModelId();
    // 0: no letter. The letter a version record gave is kept (LetterByte) for the families to answer.
    virtual uint8_t GetRevisionLetter();
    // "major.minor"; false, with nothing written, when the text and its terminator do not fit.
    virtual bool GetVersionText(char* buffer, uint32_t capacity);
    // 0 for the header alone.
    virtual uint32_t GetTypeCode();
    // Writes the answer through out (when given) in the width the id has; false when the id has none.
    // The header alone answers GetHeaderField.
    virtual bool QueryCapability(uint32_t id, void* out);

    // The 6-byte stream form: major, minor, id, each u16 low byte first. Read changes the words only when
    // all six bytes came; both answer whether all six bytes moved.
    bool Read(FileStream& stream);
    bool Write(FileStream& stream) const;

    // Id 1: the revision letter (u8); 2: the model id (u16); 3 and 4: version major and minor (u16). Any
    // other id records "not supported" and answers false.
    bool GetHeaderField(uint32_t id, void* out);

    ConnectionRecord* Connection() const { return connection_; }
    uint16_t VersionMajor() const { return versionMajor_; }
    uint16_t VersionMinor() const { return versionMinor_; }
    uint16_t IdWord() const { return modelId_; }
    uint8_t LetterByte() const { return revisionLetter_; }
    void SetVersion(uint16_t major, uint16_t minor) {
        versionMajor_ = major;
        versionMinor_ = minor;
    }
    void SetIdWord(uint16_t id) { modelId_ = id; }
    void SetLetterByte(uint8_t letter) { revisionLetter_ = letter; }

protected:
    // Records code with its extended value (0 unless given) and no context, by the library's reporting rule.
    void Fail(uint32_t code, uint32_t extended = 0) const;

    ConnectionRecord* connection_;
    uint16_t versionMajor_;
    uint16_t versionMinor_;
    uint16_t modelId_;
    uint8_t revisionLetter_ = 0; // taken from a version record; the base answers never show it
    uint32_t reserved_ = 0;
};

// The model's second identity part.
class DeviceModelPart : public DeviceModelHeader {
public:
    using DeviceModelHeader::DeviceModelHeader;

    // The part's own two-argument query: 0.
    virtual uint32_t PartQuery(uint32_t first, uint32_t second);
};

class DeviceModel : public DeviceModelHeader {
public:
    // Both parts start with version words and ids 0 on the given connection.
    explicit DeviceModel(ConnectionRecord* connection);
    ~DeviceModel() override = default;

    DeviceModel(const DeviceModel&) = delete;
    DeviceModel& operator=(const DeviceModel&) = delete;

    // The model id word, no letter and "major.minor" come from the header. The type code is 0x10000 +
    // the family code.
    uint32_t GetTypeCode() override;
    // The fixed answers every family starts from:
    //   9: 8 (u16), true;  10: as 9 when id 15 is answered, else false;  14, 18, 40: true, out untouched;
    //   11: the answer to id 41;  12, 13: the part's version major and minor (u16);
    //   19, 22, 23: 0 (u16), false;  25, 32: false;  20, 21: 0 (u32), true;  33: 1 (u16), true;
    //   1 to 4: GetHeaderField;  any other id: "not supported".
    bool QueryCapability(uint32_t id, void* out) override;

    // The setting twin of QueryCapability: families store values by id. Base: false.
    virtual bool SetCapability(uint32_t id, const void* value);
    // The model's header, then its part's header (12 bytes); true only when both halves are.
    virtual bool ReadFrom(FileStream& stream);
    virtual bool WriteTo(FileStream& stream);
    // The family's device type; 0 for the base.
    virtual uint32_t GetFamilyCode();
    // With a record: whether the family supports the firmware it names; without one: whether the model's
    // own version words are a supported firmware.
    virtual bool FormatFirmwareVersion(void* record) = 0;
    // The family's check of a transfer request against a value of the link's (the thermometer: the highest
    // rate the link can run, which caps the rate its speed request asks for). Base: true.
    virtual bool FamilyCheck(DeviceRequest* transfer, uint32_t value);
    // The information request's records from the memory image.
    virtual bool DecodeImage(void* request, DeviceMemory& image) = 0;
    virtual bool DecodeExtendedInfo(void* request, DeviceMemory& image, DeviceBase* device);
    // Fills a transfer request for the two items AddTransfer was given. Base: not supported.
    virtual bool BuildOperationList(DeviceRequest& transfer, uint32_t firstItem, uint32_t secondItem);
    // Makes a transfer request of two new buffers and one new block record, owned by the request and
    // selected for the lists, with flags bit 1 (flag) and bit 12 (secondFlag) in all three; has
    // BuildOperationList fill it for the two items and appends it to the lists. The request's buffers are
    // freed whatever the outcome. An allocation failure records 0x20000041 with extended value 336.
    virtual bool AddTransfer(BlockListSet& lists, uint32_t firstItem, uint32_t secondItem, bool flag, bool secondFlag);
    // The blocks to read for an information request.
    virtual bool BuildReadList(BlockListSet& lists, void* request) = 0;
    // Clears the two result words of the extended-information request (the u32 words at bytes 20 and 24
    // of its 36-byte form), then: not supported.
    virtual bool BuildExtendedInfoList(BlockListSet& lists, void* request);
    virtual bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) = 0;
    virtual bool EncodeExtendedInfo(BlockListSet& lists, void* request, DeviceMemory& image);
    virtual bool FamilyOperation(uint32_t first, uint32_t second, uint32_t third);
    virtual uint32_t FamilyQuery(uint32_t argument);
    // Takes each block read from or written to the device with its exchange time; null when the block
    // came from the cache. Base: true.
    virtual bool OnReply(ByteBuffer& block, const SystemTime* time);
    // The hooks the block engine calls before each exchange: reply, request and expected reply. The third
    // calls the second.
    virtual bool PrepareReply(ByteBuffer& block);
    virtual bool PrepareRequest(ByteBuffer& block);
    virtual bool PrepareExpected(ByteBuffer& block);
    // Takes the identity reply when the device reads its version information.
    virtual bool TakeIdentity(ByteBuffer& reply) = 0;
    // Runs after the family's identity blocks were read, before the version information is filled.
    virtual bool CompleteIdentity(ByteBuffer& block) = 0;
    // Fills a descriptor through GetItem and sets the block to its address and length.
    virtual bool LocateItem(ByteBuffer& block, uint32_t itemId, uint32_t selector);
    virtual bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) = 0;
    // FormatItem of the first block of the list that HasItem; 0 when none.
    virtual uint32_t FormatItems(char* text, BlockList& list, uint32_t itemId, uint32_t selector);
    virtual uint32_t FormatItem(char* text, ByteBuffer& block, uint32_t itemId, uint32_t selector);
    virtual uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector);
    // StoreItem into the first block of the list that HasItem; 0 when none.
    virtual uint32_t ParseItems(BlockList& list, const void* value, uint32_t itemId, uint32_t selector);
    virtual uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t selector);
    // Copies the family's name of the model into the buffer; what the flag asks is the family's.
    virtual bool GetModelName(char* buffer, uint32_t flag) = 0;

    // Fills a caller's version-information record: bytes 4 to 17, and from a size of 22 on also the two
    // ids; the size field and anything past the fields written stay as they were. Null or smaller than
    // 18 bytes: 0x20000013, nothing written.
    bool FillVersionInfo(void* record);
    // Takes the version words and letters (lower-cased) of both parts from a record the family accepts
    // (FormatFirmwareVersion); the ids stay. Null or smaller than 18 bytes: 0x20000013.
    bool SetVersionFromInfo(const void* record);

    DeviceModelPart& Part() { return part_; }
    const DeviceModelPart& Part() const { return part_; }

protected:
    DeviceModelPart part_;
};

// The index 0 to 7 of the lowest set bit of the low byte; 7 when none is set.
uint32_t LowestFlagIndex(uint32_t flags);

} // namespace kx
