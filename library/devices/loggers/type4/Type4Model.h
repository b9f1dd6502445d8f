#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/DateTimeValue.h"
#include "core/models/DeviceModel.h"

#include <cstdint>
#include <string>

// The model of the type-4 logger: a one-channel serial logger whose whole state is one flat memory of at most
// 8 KB: the configuration region at address 0, the readings region right behind it. A variant of the same
// logger reports family 3 (item 11, the variant code, not 0); memory, items and type code are the same.
//
// Identity. The identification reply (command 0xA0, 12 bytes) carries the version: byte 9 high nibble the
// major version, low nibble the minor; byte 10 high nibble the model id. The version text is
// "major.minor" and a letter ('a' + model id): "2.1a". Known layouts: 1.0 to 1.3, 2.0 and 2.1.
//
// Memory (block area kinds). 3: the logger's linear memory, addressed from 0 (every item lies in it).
// 2: keyed command blocks (the identification reply under 0xA0, the start command under 0xA0, the set-clock
// command under 0xE0, the close command under 0xF0). Numbers in the memory are most significant byte first;
// a logger time is a 24-bit minute count from 1 January 00:00 of 1990 + the year offset (item 42).
//
// On the wire (the device frames it: 0xB3, the payload, a one-byte sum; see Type4Device.h):
//   identification  A0                          reply: A0 and 12 bytes (seconds, minutes 24, start minutes
//                                               24, option byte, version, id and flags, two current bytes)
//   memory read     E9 n+2 a1 a2                reply: E9 n+2 a1 a2 and the n bytes
//   memory write    E7 n+2 a1 a2 + n bytes      reply: a status
//   start           A0 + 12 bytes               reply: a status
//   set clock       E0 + bytes 1 to 4 (PrepareRequest fills them at send time)
//   close           F0 address length 0 + data
// a1 a2 are the address bytes (PutAddress).
namespace kx {

class BlockList;
class BlockListSet;
class Channel;
class TransferBuffer;
class Type4DeviceState;
struct InformationRequest;

class Type4Model : public DeviceModel {
public:
    static constexpr uint32_t kDeviceType = 4;
    // The family code of the variant (item 11 not 0).
    static constexpr uint32_t kVariantFamily = 3;
    static constexpr uint32_t kTypeCode = 0x10004;
    static constexpr uint16_t kBaseYear = 1990;
    // The highest item id.
    static constexpr uint32_t kLastItem = 42;
    // Bytes FormatItem may write: the longest value is text item 16 and its terminator.
    static constexpr uint32_t kItemOutCapacity = 17;
    // Length of text item 16 (capability 50) and of text item 18.
    static constexpr uint32_t kText16Length = 16;
    static constexpr uint32_t kText18Length = 8;
    // The largest request payload and the page no request crosses.
    static constexpr uint32_t kMaxBlock = 252;
    static constexpr uint32_t kPageSize = 8192;
    // The identification reply's length.
    static constexpr uint32_t kIdentityReplyLength = 12;
    // The start command's length.
    static constexpr uint32_t kStartLength = 13;
    // Bytes of a memory request in front of its data (command, length, two address bytes); a memory read's
    // reply echoes them in front of the bytes read.
    static constexpr uint32_t kMemoryPrefix = 4;
    // The comm profile every type-4 exchange is timed by (model id 4) and the checksum type of its replies.
    static constexpr uint16_t kExchangeSelector = 4;
    static constexpr uint16_t kChecksumType = 2;
    // The reply wait of the close command, in milliseconds.
    static constexpr int16_t kCloseWait = 4500;
    // Block header flags of this family: 0x0002 never served from the read side (the identification that
    // brings the current values), 0x0004 a command the logger acts on, 0x0080 the block travels with the bit
    // order of every byte after the lead byte reversed (the memory reads and their replies).
    enum : uint16_t {
        kBlockFresh = 0x0002,
        kBlockCommand = 0x0004,
        kBlockReversed = 0x0080,
    };
    // Wait items of the comm profile: memory reads, writes, the close command, the identification that reads
    // current values (and the start command); kNoWait: none (the plain identification).
    enum : int16_t {
        kNoWait = -1,
        kWaitRead = 1,
        kWaitWrite = 3,
        kWaitClock = 8,
        kWaitClose = 7,
        kWaitIdentity = 9,
    };

    enum : uint32_t {
        kAreaKeyed = 2,
        kAreaMemory = 3,
    };
    enum : uint8_t {
        kCommandIdentity = 0xA0, // identification request and reply, and the start command
        kCommandClock = 0xE0,
        kCommandWrite = 0xE7,
        kCommandRead = 0xE9,
        kCommandClose = 0xF0,
    };
    // Numbered operations (BuildOperationList): the ids follow the items.
    enum : uint32_t {
        kOperationConfiguration = 10,
        kOperationIdentity = 30,
    };
    // Time sources (TimeSource).
    enum : uint16_t {
        kTimeLogger = 0,
        kTimeHostLocal = 1,
        kTimeHostUtc = 2,
        kTimeHostShifted = 3,
    };

    explicit Type4Model(ConnectionRecord* connection);
    ~Type4Model() override;

    // ===== identity, capabilities, versions and memory size (Type4Model.cpp) =====

    // The model id plus 'a'.
    uint8_t GetRevisionLetter() override;
    // "%hu.%hu%c" of major, minor and the letter; false, nothing written, when it does not fit with its
    // terminator.
    bool GetVersionText(char* buffer, uint32_t capacity) override;
    // 0x10004.
    uint32_t GetTypeCode() override { return kTypeCode; }
    // The capability table (see Type4Model.cpp); ids it does not hold go to the base. The value is written
    // only when `out` is given: u16 for 5, 8, 22, 23, 26, 30, 34, 35, 38, 45, 50; u32 for 24, 25, 29, 44,
    // 46, 52 (20 and 43 as the capability they follow); 37 the 16-byte ClockReadTime.
    bool QueryCapability(uint32_t id, void* out) override;
    // Id 37: the 16-byte value becomes ClockReadTime. Others: false.
    bool SetCapability(uint32_t id, const void* value) override;
    // 4, or 3 when VariantCode is not 0.
    uint32_t GetFamilyCode() override;
    // Whether the model may work with the version of a version-info record (or, without one, its own): a
    // record below 18 bytes 0x20000013; another family code false; with Flags bit 0 the configured-version
    // word must fit the version (0x20000033 with "%hu" of the word); a version outside the known layouts
    // (major 0, 3 and above, or 1.4 and above) 0x2000002F with the version text. Else the error is cleared
    // and the answer is true.
    bool FormatFirmwareVersion(void* record) override;
    // 1990.
    uint16_t BaseYear() const { return kBaseYear; }
    // Memory size in bytes: 2048 on major 1; else ReadingsCapacity rounded up to 1024 (0 for 0).
    uint32_t MemorySizeBytes() const;
    // From the memory size word: major 1 by the minor alone (2000, 2000, 1990, 1988); major 2 takes 2000, 4000
    // or 8000; anything else stores 0 and answers false.
    bool SetReadingsCapacity(uint32_t word);
    // The readings region's length (capability 52) and the configuration region's (capability 46).
    uint32_t ReadingsLength() const;
    uint32_t ConfigLength() const;
    // The model may work with the version: major 1 with minor 0 to 3, or major 2 (2.2 and above answer the
    // 2.x items except 0 to 9). Others (major 0, 3 and above, 1.4 and above) are refused by
    // FormatFirmwareVersion with 0x2000002F.
    static bool IsSupportedVersion(uint16_t major, uint16_t minor);
    bool IsSupportedVersion() const { return IsSupportedVersion(VersionMajor(), VersionMinor()); }

    // ===== the item table (Type4ItemTable.cpp) =====

    // The place of an item on this version: area kind 3, address, length, mask (formatCode; 255 whole
    // bytes), never inverted. Channel 0 or 1 (items 0, 2, 5 to 9 on 2.0 and 27, 28, 36 on 2.x move with it;
    // item 12 takes the high nibble; other items are the same for both). False for an item this version does
    // not have, an id above 42, a channel above 1, and, while the logger has one channel (capability 38),
    // channel 1's items that share a byte with other items: item 6 on 2.0 (with items 20, 21) and item 27 on
    // 2.x (with items 38 to 40).
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t channel) override;
    // 1 when the item has a place of nonzero length in the block's area and its first byte lies inside
    // the block.
    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t channel) override;

    // ===== item values and options (Type4Model.cpp) =====

    // The item's value out of the block into `out` (kItemOutCapacity bytes), in the form of its id:
    //   u16     1, 2, 11, 12, 20, 23, 41, 42 (masked), 6, 8, 24, 35 (the byte), 14 (big-endian 16 bits),
    //           40 (signed 6 bits, as u16 bits of an i16)
    //   u32     13, 25, 26 (big-endian 16 bits); every other bit item (0, 3, 4, 5, 7, 9, 15, 17, 21, 32,
    //           38, 39) masked
    //   double  27, 28 (signed tenths), 36 (tenths, 0 counts as 1)
    //   text    16 (16 characters), 18 (8), 31 (the password digits), 33 (the serial text, 8 characters)
    //   time    19, 34: Type4Time
    // Null `out` only checks the item. 0 when the item is absent or
    // not inside the block; items 10, 22, 29, 30, 37 give 0. A corrupt stored password gives the default
    // password with 0x20000004 recorded, and 1.
    uint32_t FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t channel) override;
    // Stores a value in the form FormatItem gives it. 1 when stored; a null value only checks the item. A
    // password other than 0 to 4 digits: 0x20000019, nothing stored. A start delay (item 35) above 255 or on a
    // version without item 35: 0x20000019, nothing stored.
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t channel) override;
    // The serial text item 33's bytes in the block give, recording no damage (empty when the block does not
    // hold them): a text the logger already holds is no change to write.
    std::string HeldSerialText(ByteBuffer& block);
    // One option of OptionByte: 0 bit 7, 1 bit 2, 2 bit 5, 5 bit 6; 4 is whether the channel is 0; 6 and 7
    // read 0; others 0.
    uint32_t FlagOption(uint32_t option, uint32_t channel) const;
    // Sets or clears the option's bit: 1 when stored; option 4 sets bit 0 whatever the value; 6 and 7 clear
    // bit 4 or 3 and answer 0; others 0.
    uint32_t SetOption(uint32_t option, uint32_t value);

    // ===== requests, read list, replies and clock (Type4Requests.cpp) =====

    // The address bytes of a memory request at data bytes 2 and 3: major 1 0xA0 | (address / 256) << 1 and
    // address % 256; major 2 high and low byte. False on another major.
    bool PutAddress(ByteBuffer& request, uint32_t address) const;
    // Bytes one write at the address may carry: to the end of its page (16 bytes major 1, 32 major 2), at
    // most 9 (major 1) or 16 (major 2); 0 on another major.
    uint32_t WriteLimit(uint32_t address) const;
    // A memory read (0xE9) for a block of area kind 3 of the block's address and length: above 252 bytes
    // 0x20000029; cut to the memory size and the 8 KB page.
    bool MakeReadRequest(ByteBuffer& block);
    // A memory write (0xE7) of the data at the block's address, cut to WriteLimit. No data: 0x20000013.
    bool MakeWriteRequest(ByteBuffer& block, const uint8_t* data, uint32_t length);
    // The close command 0xF0 (address byte, length, 0, the data) into the set's second list with its reply
    // template; no data or length 0: 0x20000013, nothing added.
    bool MakeCommand(BlockListSet& lists, uint8_t address, const uint8_t* data, uint32_t length, int16_t wait);
    // Puts a memory request MakeReadRequest or MakeWriteRequest made into the set: the request, the reply the
    // logger sends (a read: the 4-byte head echoed and the bytes read; a write: the request echoed whole)
    // and the part of it that must match (a read: the head; a write: the whole echo). Another request:
    // 0x20000029.
    bool AddReadBlock(BlockListSet& lists, ByteBuffer& request);
    // Operation 30 the identification request; the others (except 3, 4, 7, 9, 11, 17, 18, 22, 24, 29, 35,
    // 37 to 40 and ids above 42) the read of the configuration region.
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t unused) override;
    // The blocks an information read fetches: identification (twice with current values), configuration,
    // and the readings from the state's read position on, wrapped or not.
    bool BuildReadList(BlockListSet& lists, void* request) override;
    // After a block was read: an identification reply (12 bytes or more, A0 first) sets ClockReadTime (the
    // given time or now), clears TimeSource and ClockOffset, takes version and model id (bytes 9, 10); a
    // configuration block sets the readings capacity from item 26 (refused: 0x2000001F); other blocks pass.
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // A keyed 0xE0 request gets the host's UTC time less ClockOffset, rounded to the second: byte 1 seconds,
    // bytes 2-4 the minute count from 1990 + YearOffset. A count outside 24 bits (before the base year, or
    // past 2^24 - 1 minutes: the year offset is too small for the date) is refused with 0x20000019 and the
    // bytes stay as they were: a wrapped count would set the logger's clock decades off.
    bool PrepareRequest(ByteBuffer& block) override;
    // Identify from an identification reply (12 bytes or more, led by 0xA0; else 0x20000029): capacity
    // cleared, version and model id, configured-version word and Flags bit 0 cleared; then
    // FormatFirmwareVersion(nullptr).
    bool TakeIdentity(ByteBuffer& reply) override;
    // Identify from a configuration image: item 41 (else 0x20000029) becomes the configured-version word,
    // Flags bit 0 is set, item 11 (0 where the version has none) the variant code, and
    // FormatFirmwareVersion(nullptr) runs.
    bool CompleteIdentity(ByteBuffer& block) override;
    // The logger's current time by TimeSource (0x20000019 for a source above 3).
    bool GetDeviceTime(DateTimeValue* time, uint16_t yearOffset);
    // Item 23 (0 counts as 1) times 60.
    bool GetIntervalSeconds(uint32_t* seconds, ByteBuffer& block);
    // The channel object of the sensor code (item 12, channel 0): class 8, family 4, into the state (index 0).
    // No state 0x20000029; no channel for the code 0x2000001A; no configuration region: true, no channel.
    bool BuildChannels(Type4DeviceState* state, const BlockList& blocks);
    // The model name: a prefix by product line ("JUY-RA-", "PY-RA-", "QE-RA-" for variant 1, "HA-RA-"),
    // the channel's code, "-%lu" of the memory size in KB. Without a channel 0x20000029.
    bool GetModelName(char* buffer, uint32_t capacity, const Type4DeviceState* state);
    // Needs the state's channels: here 0x20000029.
    bool GetModelName(char* buffer, uint32_t flag) override;
    // The state after the base part: ReadingsCapacity, ClockMinutes (u32), OptionByte, TimeSource,
    // ClockSeconds (u16), ClockOffset (u32), ClockReadTime. Reading sets VariantCode to 0; a stream that
    // does not read back as one this model writes: 0x20000009, the model keeps what it held.
    bool ReadFrom(FileStream& stream) override;
    bool WriteTo(FileStream& stream) override;

    // ===== decoding (Type4Decode.cpp) =====

    // Info record defaults for an InformationRequest passed as the argument (FillInfoDefaults); 1.
    uint32_t FamilyQuery(uint32_t argument) override;
    // The family code and model facts into the about, status, settings records and the InfoRecord.
    bool FillInfoDefaults(InformationRequest& request);
    // The records of an information request from the blocks the read list filled.
    bool DecodeImage(void* request, DeviceMemory& image) override;
    // The configuration region's items into the request's records (steps 1-21).
    bool DecodeConfiguration(InformationRequest& request, const BlockList& blocks);

private:
    // The channel records of the request from the configuration region and the state's channel objects.
    bool FillChannelRecords(InformationRequest& request, ByteBuffer& configuration, Type4DeviceState* state);

public:
    // ===== encoding (Type4Encode.cpp) =====

    // The writes that bring the logger to the configuration of an information request: the start command
    // (0xE0), the changed bytes only in runs cut at the write page, then the close command (0xF0).
    // What the logger holds comes from the read side the device attached (AttachReadSide), else from the
    // image given; the configuration as found goes into the image given (the write side). The year offset
    // (item 42) is raised as far as the clock and the whole logging run need to fit their 24-bit minute
    // counts. Nothing is queued when a step fails.
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    // The device's read side, which holds what the logger last answered (null: the image given is used).
    void AttachReadSide(TransferBuffer* readSide) { readSide_ = readSide; }

    // ===== state the parts share =====

    uint32_t ReadingsCapacity() const { return readingsCapacity_; }
    void SetCapacityValue(uint32_t capacity) { readingsCapacity_ = capacity; }
    uint32_t ClockMinutes() const { return clockMinutes_; }
    void SetClockMinutes(uint32_t minutes) { clockMinutes_ = minutes & 0xFFFFFFu; }
    uint16_t OptionByte() const { return optionByte_; }
    void SetOptionByte(uint16_t value) { optionByte_ = value & 0xFFu; }
    uint16_t TimeSource() const { return timeSource_; }
    void SetTimeSource(uint16_t source) { timeSource_ = source; }
    uint16_t ClockSeconds() const { return clockSeconds_; }
    void SetClockSeconds(uint16_t seconds) { clockSeconds_ = seconds; }
    uint16_t Flags() const { return flags_; }
    bool CheckConfigured() const { return (flags_ & 1u) != 0; }
    const DateTimeValue& ClockReadTime() const { return clockReadTime_; }
    void SetClockReadTime(const DateTimeValue& time) { clockReadTime_ = time; }
    int32_t ClockOffset() const { return clockOffset_; }
    void SetClockOffset(int32_t seconds) { clockOffset_ = seconds; }
    uint16_t YearOffset() const { return yearOffset_; }
    void SetYearOffset(uint16_t years) { yearOffset_ = years; }
    uint16_t VariantCode() const { return variantCode_; }
    void SetVariantCode(uint16_t code) { variantCode_ = code; }
    // The configured-version word (item 41) the last CompleteIdentity took: kept as the second part's major
    // version (it goes out in version-info records there), with Flags bit 0 saying it must be checked.
    uint16_t ConfiguredWord() const { return part_.VersionMajor(); }
    void SetConfiguredWord(uint16_t word, bool check) {
        part_.SetVersion(word, 0);
        flags_ = static_cast<uint16_t>(check ? (flags_ | 1u) : (flags_ & ~1u));
    }
    // The number of channels (capability 38): items of channel 1 exist only above 1.
    uint32_t ChannelCount() const { return 1; }
    // The logger's memory has wrapped (bit 3 of the option byte, option 7): the readings region is a ring
    // whose write position is item 13. Read from the option byte itself: option 7 reads 0 through FlagOption
    // (capability 41 is never answered), yet a logger set to keep logging when full reports it.
    bool MemoryWrapped() const { return (optionByte_ & 0x08u) != 0; }

protected:
    uint32_t readingsCapacity_ = 0;
    uint32_t clockMinutes_ = 0;
    uint16_t optionByte_ = 0;
    uint16_t timeSource_ = 0;
    uint16_t clockSeconds_ = 0;
    uint16_t flags_ = 0;
    DateTimeValue clockReadTime_{};
    int32_t clockOffset_ = 0;
    uint16_t yearOffset_ = 0;
    uint16_t variantCode_ = 0;
    TransferBuffer* readSide_ = nullptr;

private:
    struct EncodeRun;
    bool EncodeSteps(EncodeRun& run);
    bool EncodeChannels(EncodeRun& run);
    bool SettleYearOffset(EncodeRun& run);
    bool QueueWrites(EncodeRun& run);
};

// The time-zone value of the clock, status and settings records, in seconds: 60 x (D + 30 x W), W the
// logger's zone word (item 40, half hours: the negated UTC offset of the computer that set the logger), D
// the computer's local time minus UTC in whole minutes. Added to a logger time it gives the computer's
// local time. The encoder stores W = -D / 30 (truncated), so a logger set here reads 0 until the zone
// changes.
int32_t Type4ZoneSeconds(int16_t zoneWord, int32_t localMinusUtcMinutes);

// A time item (19, 34) as FormatItem gives it and StoreItem takes it.
struct Type4Time {
    uint16_t reserved0 = 0;
    uint16_t reserved1 = 0;
    uint32_t minutes = 0; // 24 bits
};

} // namespace kx
