#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/DateTimeValue.h"
#include "core/models/DeviceModel.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

// The model of the type-10 logger: a serial logger of up to three channels whose memory is a serial memory
// of chips of 256 << n bytes (n the memory size code, item 10), addressed through a device-select byte.
//
// Identity. The identification reply (A1 00 05 and five bytes, kept whole as the 8-byte keyed block 0xA1)
// carries at byte 3 the hardware version (high nibble major, low nibble minor), at byte 4 the model id, at
// byte 5 the status (bit 3: the reading memory has wrapped) and at byte 7 bit 0 the identification flag.
// Item 53, the initialised-version number, must be 0 for the model to work with the logger.
//
// Memory (block area kinds). 3: the configuration memory, 768 bytes at 0x000-0x2FF, read in four pieces of
// 192; every item lies in it. 1: the reading memory, reading slot i (2 bytes) at address 768 + 2i. 4: the
// custom-probe definition (128 bytes at the custom probe address). 2: keyed reply blocks (0xA1 the
// identification, 0xD1 the tag list; the device splits a tag list into one keyed block per tag).
//
// On the wire every frame is a command byte, a 16-bit big-endian count of the bytes that follow, and those
// bytes (the device frames it: 0x82, the address byte, the frame, the mod-255 pair; see Type10Device.h):
//   identification  A0 00 00                          reply: A1 00 05 + 5 bytes
//   memory read     E8 00 06 01 S AH AL LH LL         reply: E9, L + 6, the six bytes after the count, L bytes
//   memory write    E4, L + 6, 01 A0 AH AL LH LL, L bytes   reply: E5 00 06 + the six bytes after the count
//   tag read        D0, tag count, the tags           reply: D1, total, per tag: tag, n, n value bytes
//   tag write       D8, content length, per tag: tag, n, n value bytes   reply: D9 00 00
//   restart         EE 00 00                          reply: EF 00 00
// S, the device-select byte of a read, is 0xA0 | ((A >> (n + 7)) & 0x0E): the chip index times 2.
namespace kx {

class BlockList;
class BlockListSet;
class TransferBuffer;
class Type10DeviceState;
struct InformationRequest;

// A date and time of the packed form (items 21, 38, 46): six 16-bit fields.
struct Type10Date {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;

    friend bool operator==(const Type10Date&, const Type10Date&) = default;
};
static_assert(sizeof(Type10Date) == 12);

// One tag of a tag write (AddTagWriteRequest).
struct Type10TagValue {
    uint8_t tag = 0;
    // Tags 34 and 36: the byte (low byte); tag 80: the 32-bit number.
    uint32_t number = 0;
    // Tag 32: the clock to set; tag 33: the wanted start (instrument time).
    DateTimeValue time{};
    // Tag 32 without a time: PrepareRequest fills the instrument's time just before the request is sent.
    bool timeGiven = false;
};

class Type10Model : public DeviceModel {
public:
    static constexpr uint32_t kDeviceType = 10;
    static constexpr uint32_t kFamilyCode = 10;
    static constexpr uint16_t kBaseYear = 2000;
    // The highest item id.
    static constexpr uint32_t kLastItem = 53;
    // Bytes FormatItem may write: item 5, the whole configuration memory.
    static constexpr uint32_t kItemOutCapacity = 768;
    // The configuration memory and the piece one read takes of it.
    static constexpr uint32_t kConfigLength = 768;
    static constexpr uint32_t kConfigPiece = 192;
    // The custom-probe definition block; its address in a block before it is known (PrepareReply resolves it).
    static constexpr uint32_t kCustomProbeLength = 128;
    static constexpr uint32_t kUnresolvedAddress = 0xFFFFFFFFu;
    // The lowest address a custom-probe definition may lie at: behind the configuration memory.
    static constexpr uint32_t kCustomProbeLowest = 768;
    // The probe code (item 12) of a custom probe.
    static constexpr uint16_t kProbeCustom = 240;
    // The memory size code when item 10 cannot be read.
    static constexpr uint8_t kDefaultMemorySizeCode = 6;
    // The identification block kept under the key 0xA1: the reply frame whole.
    static constexpr uint32_t kIdentityBlockLength = 8;
    // The largest piece of the reading memory one read takes.
    static constexpr uint32_t kReadingPiece = 192;
    // The reply wait added to the restart's reply block, in milliseconds.
    static constexpr uint16_t kRestartWait = 500;
    // The comm profile every type-10 exchange is timed by (model id 10), the checksum type of its replies
    // (the mod-255 pair) and the wait item of its replies.
    static constexpr uint16_t kExchangeSelector = 10;
    static constexpr uint16_t kChecksumType = 5;
    static constexpr int16_t kWaitItem = 0;
    // The channels of the logger (capability 38).
    static constexpr uint32_t kChannelCount = 3;
    // Memory size units of the model name and the typed record: 8192 bytes.
    static constexpr uint32_t kMemoryUnit = 8192;

    enum : uint32_t {
        kAreaReadings = 1,
        kAreaKeyed = 2,
        kAreaConfig = 3,
        kAreaCustomProbe = 4,
    };
    enum : uint8_t {
        kCommandIdentity = 0xA0,
        kReplyIdentity = 0xA1,
        kCommandTagRead = 0xD0,
        kReplyTagRead = 0xD1,
        kCommandTagWrite = 0xD8,
        kReplyTagWrite = 0xD9,
        kCommandWrite = 0xE4,
        kReplyWrite = 0xE5,
        kCommandRead = 0xE8,
        kReplyRead = 0xE9,
        kCommandRestart = 0xEE,
        kReplyRestart = 0xEF,
        // The first byte of a memory request's six bytes, and the select byte of every write.
        kMemoryOne = 0x01,
        kSelectBase = 0xA0,
    };
    // Tags of the tag read and write.
    enum : uint8_t {
        kTagClock = 32,
        kTagStart = 33,
        kTagFlags = 34,
        kTag35 = 35,
        kTagClear = 36,
        kTagBattery = 80,
        kTagCurrent = 112,
        kTagHumidity = 128,
        kTag129 = 129,
        kTag132 = 132,
        kTagHumidityTenths = 136,
    };
    // Bits of a block's flags word: the tag read's flag given by the caller, a tag write whose tag-32
    // clock PrepareRequest fills just before sending, and the configuration read whose write position
    // replaces the one held (the first read of an information read that asks for no readings, and the read of
    // a numbered operation, which a call's check that the logger is there makes first).
    enum : uint16_t {
        kBlockTagFlag = 0x0002,
        kBlockClockAtSend = 0x0008,
        kBlockFreshPosition = 0x1000,
    };
    // Numbered operations (BuildOperationList).
    enum : uint32_t {
        kOperationCustomProbe = 27,
        kOperationIdentity = 36,
    };
    // Clock modes (GetClock): how the instrument clock relates to the computer's.
    enum : uint16_t {
        kClockOffset = 0, // UTC plus the clock offset
        kClockLocal = 1,  // the computer's local time
        kClockUtc = 2,    // the computer's UTC time
        kClockSet = 3,    // UTC plus the clock offset, the offset taken from a time the caller gave
    };
    // Bits of the model's flags word and of the status.
    enum : uint16_t {
        kFlagVersionTaken = 0x0001, // an initialised-version number was taken from the image (item 53)
        kStatusWrapped = 0x0008,    // the reading memory has wrapped
    };

    explicit Type10Model(ConnectionRecord* connection);
    ~Type10Model() override;

    // ===== identity, capabilities, version check, state in a file, clock, name (Type10Model.cpp) =====

    // The stored model id, less 26 when it is above 25.
    uint16_t GetModelId() override;
    // The stored model id plus 'a' (97) when it is 25 or less, else 0.
    uint8_t GetRevisionLetter() override;
    // The capability table (see Type10Model.cpp); ids it does not hold go to the base.
    bool QueryCapability(uint32_t id, void* out) override;
    // The model takes no settings by id: "not supported".
    bool SetCapability(uint32_t id, const void* value) override;
    // The persisted state behind the base part: flags, status (u16), resolution code (u8), clock mode (u16),
    // capacity, write position, clock offset (u32), the reference time. A stream that does not read back as
    // one this model writes: 0x20000009, the model keeps what it held.
    bool ReadFrom(FileStream& stream) override;
    bool WriteTo(FileStream& stream) override;
    // 10.
    uint32_t GetFamilyCode() override { return kFamilyCode; }
    // The version check of a version-info record (or, without one, of the model's own words): a record below
    // 18 bytes 0x20000013; with flag bit 0 set and an initialised-version number other than 0, 0x20000033
    // with "%hu" of the number as context; else the error is cleared and the answer is true.
    bool FormatFirmwareVersion(void* record) override;
    // 2000.
    uint16_t BaseYear() const { return kBaseYear; }
    // The instrument's present time by the clock mode (0x20000019 for a mode above 3).
    bool GetClock(DateTimeValue* time);
    // The model name from the state's channel objects (see Type10Model.cpp for the codes); without channels
    // 0x20000029. False, nothing written, when it does not fit the buffer with its terminator.
    bool GetModelName(char* buffer, uint32_t capacity, const Type10DeviceState* state);
    // Needs the state's channels: here 0x20000029.
    bool GetModelName(char* buffer, uint32_t flag) override;

    // ===== the item table and item values (Type10ItemTable.cpp) =====

    // The place of an item: area kind 3, address, length, mask (formatCode; 255 whole bytes), second mask 255.
    // Channel items take a channel 0 to 2. False for ids 19, 20, 27, 36, above 53, a channel above 2 on a
    // channel item, and items 6, 7, 38, 39 below hardware version 2.
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t channel) override;
    // 1 when the item has a place of non-zero length in the block's area and starts inside the block.
    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t channel) override;
    // The item's value out of the block into `out` (kItemOutCapacity bytes) by its kind:
    //   bytes   0, 5 (raw, the item's length); 1, 2, 10, 11, 12, 17, 18, 24, 25, 26, 31, 45 (the masked byte)
    //   u16     3, 4, 8, 9, 22, 29, 53 (masked); 14, 30, 52 (big-endian 16 bits); 48 (1 Celsius, 2 Fahrenheit);
    //           51 (i16: six-bit two's complement half hours)
    //   u32     6, 7, 39 (big-endian); 13, 28, 32, 33 (big-endian 16 bits); flags 15, 23, 40, 41, 42, 49, 50
    //   double  34, 35, 47 (signed tenths)
    //   text    16, 37, 43 (the item's length and a terminator, trailing blanks removed); 44 the serial
    //           number "%.2d%.2X-%.2X%.2X"
    //   date    21, 38, 46: Type10Date
    // Null `out` only checks the item. 0 when the item is absent or not inside the block.
    uint32_t FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t channel) override;
    // Stores a value in the form FormatItem gives it (item 38: a Type10Date; items 1, 5 and 12 take raw bytes
    // of the item's length; item 14 both bytes, big-endian). Items 21, 29, 44 and 46 are accepted and not
    // written. 0 for an id that is not an item or an item outside the block.
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t channel) override;

    // The item's value read as T (the form FormatItem writes it in), or nothing.
    template <typename T> std::optional<T> Item(ByteBuffer& block, uint32_t itemId, uint32_t channel = 0) {
        alignas(8) char out[kItemOutCapacity + 1] = {};
        if (FormatItem(out, block, itemId, channel) == 0) {
            return std::nullopt;
        }
        T value{};
        std::memcpy(&value, out, sizeof value);
        return value;
    }
    // A text item (16, 37, 43, 44) as a string; empty when the item is not in the block.
    std::string ItemText(ByteBuffer& block, uint32_t itemId, uint32_t channel = 0);
    // Stores the value through StoreItem; whether it was stored.
    template <typename T> bool SetItem(ByteBuffer& block, const T& value, uint32_t itemId, uint32_t channel = 0) {
        return StoreItem(block, &value, itemId, channel) != 0;
    }

    // The packed date of items 21, 38 and 46: four bytes as one big-endian word, bits 31-26 year - 2000,
    // 25-22 month, 21-17 day, 16-12 hour, 11-6 minute, 5-0 second.
    static Type10Date UnpackDate(const uint8_t* bytes);
    static void PackDate(const Type10Date& date, uint8_t* bytes);
    // The seven time bytes of tag 32 (and of tag 33 on hardware 1.0): milliseconds / 250, second, minute,
    // hour, day, month, year - 2000 (0 below 2000).
    static void EncodeTagTime(const DateTimeValue& time, uint8_t* bytes);
    static DateTimeValue DecodeTagTime(const uint8_t* bytes);

    // ===== requests, read lists, replies and identity (Type10Requests.cpp) =====

    // The device-select byte of a memory read at the address: 0xA0 | ((address >> (n + 7)) & 0x0E).
    uint8_t SelectByte(uint32_t address) const;
    // Bytes one chip holds: 256 << the memory size code.
    uint32_t PageSize() const;
    // A tag's size in a tag-read reply (tag, length and value bytes), by tag and hardware version.
    uint32_t TagReplySize(uint8_t tag) const;
    // Tag 33 is a 32-bit count of minutes (hardware version 2 and later, or a minor number other than 0);
    // else the seven time bytes.
    bool StartIsMinuteCount() const { return VersionMajor() >= 2 || VersionMinor() != 0; }
    // A memory read (E8) of the area kind's block at the address into the set, with its reply (the data
    // landing in the block of the area kind at the address). Address kUnresolvedAddress in area kind 4 is the
    // custom-probe address PrepareReply and PrepareRequest fill in.
    bool AddMemoryRead(BlockListSet& lists, uint32_t areaKind, uint32_t address, uint32_t length);
    // A memory write (E4) of the configuration bytes at the address into the set, with its 9-byte reply.
    // No data: 0x20000013.
    bool AddMemoryWrite(BlockListSet& lists, uint32_t address, const uint8_t* data, uint32_t length);
    // A tag read (D0) of the tags, its reply the keyed block 0xD1 of 3 plus the tags' reply sizes; the flag
    // goes into bit 1 of the blocks' flags. No tags: 0x20000013.
    bool AddTagReadRequest(BlockListSet& lists, const uint8_t* tags, uint32_t count, bool flag);
    // A tag write (D8) of the tags (32, 33, 34, 36, 80) with its reply D9 00 00. Another tag: 0x20000013.
    // Tag 33 needs the instrument's present time (GetClock) when it goes as a minute count.
    bool AddTagWriteRequest(BlockListSet& lists, const Type10TagValue* tags, uint32_t count);
    // The restart (EE 00 00), its reply EF 00 00 with a wait of 500 ms.
    bool AddRestartRequest(BlockListSet& lists);
    // Operation 36: the identification exchange; 27 the custom-probe read; 6, 7, 10, 19, 38, 39 and ids
    // above 53 none (false); any other the first 256 bytes of the configuration memory.
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t flag) override;
    // The blocks of an information request: identification, the configuration memory in four pieces, the
    // custom probe, the tags and, for readings, the reading memory in pieces that never cross a chip.
    bool BuildReadList(BlockListSet& lists, void* request) override;
    // The length of the reading-memory piece that starts at the offset (bytes from the start of the reading
    // memory) and may reach the end offset: at most 192 bytes, ending at the next chip boundary of the
    // absolute address 768 + offset.
    uint32_t ReadingPieceLength(uint32_t offset, uint32_t endOffset) const;
    // A custom-probe block (area kind 4, address unresolved) takes the custom probe address; without one its
    // area kind becomes 0 (nothing to read).
    bool PrepareReply(ByteBuffer& block) override;
    // As PrepareReply, and the request's select and address bytes follow the address; a tag write marked
    // kBlockClockAtSend gets the instrument time (UTC plus the clock offset) in its tag-32 value.
    bool PrepareRequest(ByteBuffer& block) override;
    // After a block was read: the identification block sets version and model id; a tag list with tag 32
    // the reference time (the exchange's time, else now when none is held) and clears clock mode and offset;
    // the configuration block at 0 the custom probe address, the memory size code and the write position.
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // Identify from the identification reply (8 bytes or more, led by 0xA1; else 0x20000029): version and
    // model id, capacity, initialised version and flag bit 0 cleared; then the version check.
    bool TakeIdentity(ByteBuffer& reply) override;
    // Identify from the configuration: item 53 (else 0x20000029) becomes the initialised-version number, flag
    // bit 0 is set, and the version check runs.
    bool CompleteIdentity(ByteBuffer& block) override;

    // ===== decoding (Type10Decode.cpp) =====

    // The records of an information request from the blocks read into the image.
    bool DecodeImage(void* request, DeviceMemory& image) override;
    // The same from the blocks in the order the read list fetched them (identification, tag list, the
    // configuration pieces, the custom probe).
    bool DecodeBlocks(InformationRequest& request, const BlockList& blocks);

    // ===== encoding (Type10Encode.cpp) =====

    // The exchanges that bring the logger to the configuration of an information request: memory writes of
    // the changed configuration bytes, tag writes, the restart. What the logger holds comes from the read side
    // the device attached (AttachReadSide); the image given is the write side.
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    // The device's read side, which holds what the logger last answered (null: the encode has none).
    void AttachReadSide(TransferBuffer* readSide) { readSide_ = readSide; }
    TransferBuffer* ReadSide() const { return readSide_; }

    // ===== values the decode and encode share =====

    // The memory size in bytes: 2 x capacity + 768 rounded up to 8192 (at most 0x7FFFE000).
    uint32_t MemorySizeBytes() const;
    // Battery life in hours from item 6 (0 counts as 81000000): item 6 / 3600, at most 65535.
    static uint16_t BatteryLifeHours(uint32_t rated);
    // The battery count left: rated - used when used is below 9 x rated / 10 (computed wide) and the
    // identification flag is set, else 0; at most 0x7FFFFFFF.
    static int32_t BatteryLeft(uint32_t rated, uint32_t used, bool identificationFlag);

    // ===== the model's fields =====

    uint16_t Flags() const { return flags_; }
    void SetFlags(uint16_t flags) { flags_ = flags; }
    uint16_t Status() const { return status_; }
    void SetStatus(uint16_t status) { status_ = status; }
    bool MemoryWrapped() const { return (status_ & kStatusWrapped) != 0; }
    uint8_t ResolutionCode() const { return resolutionCode_; }
    void SetResolutionCode(uint8_t code) { resolutionCode_ = code; }
    // 12 for resolution code 1, else 10.
    uint16_t ResolutionBits() const { return resolutionCode_ == 1 ? 12 : 10; }
    uint8_t MemorySizeCode() const { return memorySizeCode_; }
    void SetMemorySizeCode(uint8_t code) { memorySizeCode_ = code; }
    uint16_t ClockMode() const { return clockMode_; }
    void SetClockMode(uint16_t mode) { clockMode_ = mode; }
    uint32_t Capacity() const { return capacity_; }
    void SetCapacity(uint32_t capacity) { capacity_ = capacity; }
    // -1: not yet known.
    int32_t WritePosition() const { return writePosition_; }
    void SetWritePosition(int32_t position) { writePosition_ = position; }
    int32_t ClockOffset() const { return clockOffset_; }
    void SetClockOffset(int32_t seconds) { clockOffset_ = seconds; }
    // 0: none.
    uint32_t CustomProbeAddress() const { return customProbeAddress_; }
    void SetCustomProbeAddress(uint32_t address) { customProbeAddress_ = address; }
    const DateTimeValue& ReferenceTime() const { return referenceTime_; }
    void SetReferenceTime(const DateTimeValue& time) { referenceTime_ = time; }
    // The initialised-version number (item 53) the last CompleteIdentity took: kept as the second part's
    // major version, with flag bit 0 saying it was taken from the image.
    uint16_t InitialisedVersion() const { return part_.VersionMajor(); }
    void SetInitialisedVersion(uint16_t number, bool taken);

protected:
    uint16_t flags_ = 0;
    uint16_t status_ = 0;
    uint8_t resolutionCode_ = 0;
    uint8_t memorySizeCode_ = 0;
    uint16_t clockMode_ = 0;
    uint32_t capacity_ = 0;
    int32_t writePosition_ = -1;
    int32_t clockOffset_ = 0;
    uint32_t customProbeAddress_ = 0;
    DateTimeValue referenceTime_{};
    TransferBuffer* readSide_ = nullptr;
};

} // namespace kx
