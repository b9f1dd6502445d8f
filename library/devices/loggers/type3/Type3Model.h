#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/DateTimeValue.h"
#include "core/models/DeviceModel.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

// The model of the type-3 logger: a small one-channel logger whose whole memory is a 2048-byte serial memory.
// The memory holds a header of 48 or 52 bytes and behind it the readings, one byte a reading, kept as a ring.
//
// Layouts (by the firmware's minor version, the layout version):
//   v 0            header 48 bytes, 2000 readings, image end 2048
//   v 1            header 52 bytes, 1988 readings, image end 2040
//   v 2 and above  header 52 bytes, 1996 readings, image end 2048
// Every number in the memory is most significant byte first; minute counts are 24 bits from 1 January of
// 1990 plus the year offset (item 17).
//
// On the wire (the device frames it: 0xA5, the payload, a one-byte sum over both):
//   status request  A0                            reply: 13 bytes, A0 first (bytes 9 and 10: version, model id)
//   start           A0 + 12 bytes (Type3Device)   reply: one status byte
//   set clock       E0 + 11 bytes                 reply: one status byte
//   memory read     E9 n+2 00 00 a1 a2            reply: the 6 request bytes and the n bytes; both ways
//                                                 bit-reversed after the lead byte
//   second read     E8 n+3 00 00 a1 a2            reply: the request and the n bytes
//   memory write    E7 n+2 00 00 + n bytes a1 a2  reply: one status byte (n at most 9, inside 16 bytes)
//   F1 command      F1 sub count 00               reply: one status byte
//   end command     F0 08 01 00 FF                reply: F0 (may take up to 4500 ms)
// a1 a2 are the address bytes: 0xA0 | ((address / 256) << 1), address % 256.
//
// Block area kinds: 3 the memory image (header and readings, one address space from 0), 2 keyed command
// blocks (the status block under 0xA0, the set-clock block under 0xE0, the end command under 0xF0).
namespace kx {

class BlockList;
class BlockListSet;
class Channel;
class TransferBuffer;
class Type3DeviceState;
struct InformationRequest;

// A time item (18, 33) as FormatItem gives it and StoreItem takes it.
struct Type3Time {
    uint16_t seconds = 0;
    uint32_t minutes = 0; // 24 bits
    friend bool operator==(const Type3Time&, const Type3Time&) = default;
};

class Type3Model : public DeviceModel {
public:
    static constexpr uint32_t kDeviceType = 3;
    static constexpr uint16_t kBaseYear = 1990;
    // The memory the logger has, and the sizes of the family's other memory variants.
    static constexpr uint32_t kMemorySize = 2048;
    static constexpr uint32_t kVariantSizes[5] = {4096, 8192, 16384, 32768, 40960};
    // The highest item id (items 16, 25, 28 do not exist).
    static constexpr uint32_t kLastItem = 39;
    // Bytes FormatItem may write: the longest text item (the serial text, the description and its
    // terminator, the password).
    static constexpr uint32_t kItemOutCapacity = 40;
    // Length of the description field (capability 49).
    static constexpr uint32_t kDescriptionLength = 16;
    // Largest minute count a 24-bit field holds.
    static constexpr uint32_t kMinuteCountLimit = 0xFFFFFF;
    // The 16-bit interval and limit ranges.
    static constexpr uint32_t kLongestInterval = 15300; // seconds (255 minutes)
    static constexpr uint32_t kShortestInterval = 60;

    // The two header sizes.
    static constexpr uint32_t kHeaderV0 = 48;
    static constexpr uint32_t kHeaderV1 = 52;

    // What one layout version holds.
    struct Layout {
        uint32_t headerSize = 0; // 48 or 52
        uint32_t capacity = 0;   // readings (bytes) the ring holds: 2000, 1988, 1996
        uint32_t imageEnd = 0;   // headerSize + capacity: 2048, 2040, 2048
    };
    static Layout LayoutOf(uint16_t version);
    // Whether the family reads a logger of this version major, minor and model id, as a data file names them:
    // each 0 to 15 (the nibbles of its status answer).
    static bool SupportsVersion(uint16_t major, uint16_t minor, uint16_t modelId) {
        return major <= 15 && minor <= 15 && modelId <= 15;
    }
    Layout CurrentLayout() const { return LayoutOf(VersionMinor()); }
    uint16_t LayoutVersion() const { return VersionMinor(); }
    uint32_t HeaderSize() const { return CurrentLayout().headerSize; }
    uint32_t Capacity() const { return CurrentLayout().capacity; }

    // Area kinds of its blocks.
    enum : uint32_t {
        kAreaKeyedBlock = 2,
        kAreaMemory = 3,
    };
    // Command bytes, and the keys of the keyed blocks.
    enum : uint8_t {
        kCommandStatus = 0xA0,    // the status request, its reply, and the start command
        kCommandClock = 0xE0,     // set clock
        kCommandWrite = 0xE7,     // memory write
        kCommandReadPlain = 0xE8, // second read form, not reversed
        kCommandRead = 0xE9,      // memory read, the reply bit-reversed
        kCommandEnd = 0xF0,       // the end command (sub-command 8, data byte 255)
        kCommandF1 = 0xF1,
    };
    static constexpr uint8_t kEndSubCommand = 8;
    static constexpr uint8_t kEndData = 0xFF;
    // The end command's reply time-out in milliseconds.
    static constexpr uint16_t kEndReplyTime = 4500;
    // Status block: the request is one byte, the reply that byte and 12 more.
    static constexpr uint32_t kStatusReplyLength = 13;
    static constexpr uint32_t kStatusRegion = 12;
    // The set-clock block: E0 and 11 bytes (1 seconds, 2-4 minutes, 5-7 start minutes, 8 status byte,
    // 9 interval minutes, 10-11 readings limit).
    static constexpr uint32_t kClockLength = 12;
    // The start command block of the device (A0 and 12 bytes). It has the status reply's length: OnReply
    // tells them apart by the status request's region length (kStatusRegion), which a start command must not
    // carry.
    static constexpr uint32_t kStartLength = 13;
    // Bytes of a memory read request (E9/E8 n 00 00 a1 a2) in front of its data in the reply.
    static constexpr uint32_t kReadPrefix = 6;
    // Bytes of a write request without its data: E7 n 00 00 and the two address bytes.
    static constexpr uint32_t kWriteOverhead = 6;
    // A read block: at most 252 bytes and not across an 8192-byte boundary.
    static constexpr uint32_t kReadLimit = 252;
    static constexpr uint32_t kReadBoundary = 8192;
    // A write: at most 9 bytes and not across a 16-byte page.
    static constexpr uint32_t kWriteLimit = 9;
    static constexpr uint32_t kWritePage = 16;

    // The comm profile (model id) and checksum type of every exchange.
    static constexpr uint16_t kExchangeSelector = 3;
    static constexpr uint16_t kChecksumType = 2;
    // Block header flags of this family: 0x0004 a command the logger acts on (status, start), 0x0080 the
    // payload travels with its bits reversed (a 0xE9 read and its reply).
    enum : uint16_t {
        kBlockCommand = 0x0004,
        kBlockReversed = 0x0080,
    };
    // Wait items of the comm profile.
    enum : int16_t {
        kWaitRead = 6,
        kWaitWrite = 7,
        kWaitClock = 8,
        kWaitStart = 9, // the start command (the status block, under the same key, waits for nothing)
    };
    // Numbered operations (BuildOperationList): 28 the status block, 10 (and every other code below 40 that
    // is not empty) the whole header; 39 is the one the device reads item 39 through.
    enum : uint32_t {
        kOperationHeader = 10,
        kOperationStatus = 28,
        kOperationIdentity = 39,
    };
    // Clock-source modes of the logger's present time (ClockTime).
    enum : uint16_t {
        kClockLogger = 0,    // the status block's minute count, moved on by the time since it was read
        kClockHostLocal = 1, // the computer's local time
        kClockHostUtc = 2,   // the computer's UTC time
        kClockShifted = 3,   // the computer's UTC time less the clock offset
    };
    // Status ids of the status byte (item 23) for GetStatusBit / SetStatusBit.
    enum : uint32_t {
        kStatusBit7 = 0,    // bit 7
        kStatusBit2 = 1,    // bit 2
        kStatusStart = 2,   // bit 5: a start was asked for
        kStatusChannel = 4, // bit 1 (flag set) or bit 0 (flag clear)
        kStatusAtOnce = 5,  // bit 6: start at once
        kStatusNoLimit = 6, // bit 4: log on past the limit (ring)
        kStatusWrapped = 7, // bit 3: the ring has wrapped
    };

    explicit Type3Model(ConnectionRecord* connection);
    ~Type3Model() override;

    // ===== identity, capabilities, state, clock, name (Type3Model.cpp) =====

    // The model id + 'a'.
    uint8_t GetRevisionLetter() override;
    // "%hu.%hu%c" of major, minor and the letter; false, nothing written, when it does not fit.
    bool GetVersionText(char* buffer, uint32_t capacity) override;
    // The capability table. Values go out as u16, except 37 (the 16-byte date/time value). Ids the table
    // does not hold go to the base.
    bool QueryCapability(uint32_t id, void* out) override;
    // Id 37 only: keeps the caller's 16-byte date/time value. Others: false.
    bool SetCapability(uint32_t id, const void* value) override;
    // The state behind the base parts in a data file: start-minute count and seconds, the second word, three
    // 16-bit words, the minute offset, the 16-byte date/time value. A stream that does not read back whole,
    // or holds no date: 0x20000009, the model keeps what it held.
    bool ReadFrom(FileStream& stream) override;
    bool WriteTo(FileStream& stream) override;
    uint32_t GetFamilyCode() override { return kDeviceType; }
    // Version acceptance: a record (at least 18 bytes, else 0x20000013) of another type than 1 or 3 answers
    // false; with item 39 read (flag bit 0) and an initialised-version word above 1: 0x20000033 with "%hu" of
    // the word. Otherwise the error is cleared and the answer is true.
    bool FormatFirmwareVersion(void* record) override;
    // From a status block of more than 12 bytes led by 0xA0: major = byte 9 high nibble, minor = byte 9 low
    // nibble, model id = byte 10 high nibble; the initialised-version words and flag bit 0 cleared; then
    // FormatFirmwareVersion(nullptr). Shorter or other: 0x20000029.
    bool TakeIdentity(ByteBuffer& reply) override;
    // Item 39 of the block becomes the initialised-version word, flag bit 0 set, then
    // FormatFirmwareVersion(nullptr). Without item 39: 0x20000029.
    bool CompleteIdentity(ByteBuffer& block) override;
    // A status reply (area 2, led by 0xA0, 13 bytes, region length kStatusRegion) sets the status-block time (the
    // exchange time when given, else the computer's UTC time now when none is held), takes the seconds byte and
    // start-minute count, the version and model id; a header block (area 3 from 0) is kept (LastHeader; a written piece
    // merged into the header held) and clears flag bit 1.
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // The set-clock block (keyed 0xE0): FillClockBlock.
    bool PrepareRequest(ByteBuffer& block) override;
    // Defaults before a write (PrepareRecords) for an InformationRequest passed as the argument; 1.
    uint32_t FamilyQuery(uint32_t argument) override;
    // The model name (see ComposeModelName) into the buffer; flag is the buffer's capacity (0: 64).
    bool GetModelName(char* buffer, uint32_t flag) override;

    // The model name from the product line of the connection, the layout version, the identity record's
    // option word and flag bits (pass 0 when unknown) and the sensors: "QE-RA-<sensor>-2" and the like.
    // No identity: 0x20000029.
    bool ComposeModelName(char* buffer, uint32_t capacity, const void* identityRecord);
    uint16_t GetBaseYear() const { return kBaseYear; }

    // Fills the caller's records of an information request with the defaults before a write (record kind 3,
    // intervals and capabilities).
    void PrepareRecords(InformationRequest& request);
    // Fills the set-clock block (keyed 0xE0): byte 1 the seconds, bytes 2 to 4 the minute count since
    // 1 January of (1990 + year offset) of the computer's UTC time (rounded to the second) less the clock
    // offset. A count that does not fit 24 bits: 0x20000019, false. Any other block: true, untouched.
    bool FillClockBlock(ByteBuffer& block);
    // The logger's present time by the clock-source mode (see the enum). An unknown mode: 0x20000019.
    bool ClockTime(DateTimeValue* time);
    // The clock-source mode and its offset in seconds (kept by the encoder after a write).
    uint16_t ClockMode() const { return clockMode_; }
    void SetClockMode(uint16_t mode, int32_t offsetSeconds) {
        clockMode_ = mode;
        clockOffset_ = offsetSeconds;
    }
    int32_t ClockOffset() const { return clockOffset_; }
    void SetClockOffset(int32_t seconds) { clockOffset_ = seconds; }

    // ===== the item table and item values (Type3ItemTable.cpp) =====

    // The place of an item in this layout: area 3, address, length, first-byte mask (formatCode) and
    // last-byte mask 255, flags clear. Item 11's selector picks the high nibble when nonzero. False for an
    // item this layout does not have.
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) override;
    // 1 when the item's range lies inside the block (same area, start and end inside).
    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) override;
    // The item's value out of the block into `out` (kItemOutCapacity bytes; null only checks), by id:
    //   u8      1, 2, 11, 17, 19, 22, 39 (bits under the mask, shifted down); 6, 8, 23, 34 (the byte)
    //   u32     0, 3, 4, 5, 7, 9, 14, 20, 30, 32, 36, 37 (the bits under the mask, shifted down);
    //           12, 24 (16 bits)
    //   u16     13
    //   i16     38 (half hours)
    //   double  26, 27 (signed 16 bits), 35 (one byte in layout 0, else 12 bits)
    //   Type3Time 18, 33
    //   text    15 (the description), 29 (the password: digits; 0x20000004 and the default text "9482"
    //           when a digit is above 9), 31 (the serial text "M05A10017")
    // 10, 21, 28 and items this layout lacks: 0. Answers 1 when written.
    uint32_t FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t selector) override;
    // Stores a value into the item in the block (Type3Encode.cpp), the value in the form:
    //   u8      1, 2, 11, 17, 19, 22, 23, 39 (masked), 6, 8, 34
    //   u32     0, 3, 4, 5, 7, 9, 14, 20, 30, 32, 36, 37 (1 when nonzero)
    //   u16     12, 13, 24
    //   i16     38
    //   double  26, 27, 35
    //   Type3Time 18, 33
    //   text    15, 29 (decimal digits; anything else, or more than four: 0x20000019, nothing written), 31
    // 0 when the item does not exist in this layout, the block does not cover it, or it is 10, 21, 28 or
    // above 39. A null value stores nothing and answers 1.
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t selector) override;

    // Status bits of the status byte (item 23) kept in the model (see the status ids): GetStatusBit reads,
    // SetStatusBit writes (false for an id that has no bit).
    bool GetStatusBit(uint32_t id, bool flag = false) const;
    bool SetStatusBit(uint32_t id, bool on, bool flag = false);
    uint8_t StatusByte() const { return static_cast<uint8_t>(statusByte_); }
    void SetStatusByte(uint8_t byte) { statusByte_ = byte; }

    template <typename T> std::optional<T> Item(ByteBuffer& block, uint32_t itemId, uint32_t selector = 0) {
        alignas(8) char out[kItemOutCapacity] = {};
        if (FormatItem(out, block, itemId, selector) == 0) {
            return std::nullopt;
        }
        T value{};
        std::memcpy(&value, out, sizeof value);
        return value;
    }
    // A text item (15, 29, 31) as a string; empty when absent.
    std::string ItemText(ByteBuffer& block, uint32_t itemId);
    template <typename T> bool SetItem(ByteBuffer& block, const T& value, uint32_t itemId, uint32_t selector = 0) {
        return StoreItem(block, &value, itemId, selector) != 0;
    }

    // ===== wire commands, operation lists and the read list (Type3Requests.cpp) =====

    // The address bytes a1 a2 of a memory request.
    static void AddressBytes(uint32_t address, uint8_t out[2]);
    // The longest read block at the address: 252, or the room to the next 8192-byte boundary when less.
    static uint32_t ReadRoomAt(uint32_t address);
    // The bytes one write may carry at the address: at most 9 and not past the 16-byte page.
    static uint32_t WriteSpanAt(uint32_t address);
    // A memory read (0xE9, reversed; or 0xE8 when `plain`) of area 3 at the block's address for its region
    // length, into `block` (request bytes, prefix, flags, profile). Longer than ReadRoomAt: 0x20000029.
    bool MakeReadBlock(ByteBuffer& block, uint32_t address, uint32_t length, bool plain = false);
    // A memory write (0xE7) at the address, the length cut to WriteSpanAt; `written` (when given) gets the
    // bytes it carries. No data: 0x20000013.
    bool MakeWriteBlock(ByteBuffer& block, uint32_t address, const uint8_t* data, uint32_t length,
                        uint32_t* written = nullptr);
    // The F1 command (sub-command, count).
    bool MakeF1Block(ByteBuffer& block, uint8_t subCommand, uint8_t count);
    // The end command: F0 08 01 00 FF, reply time-out 4500 ms, its answer the single byte F0.
    bool MakeEndBlock(ByteBuffer& block);
    // The status block request (keyed 0xA0, 12 bytes to come, command flag).
    bool MakeStatusBlock(ByteBuffer& block);
    // The request, the expected echo and the reply of one exchange (reply zeroed to the request's length
    // plus its region length, capacity for the frame's 2 bytes).
    bool MakeExchange(ByteBuffer& request, ByteBuffer& reply, ByteBuffer* echo);
    // Appends one exchange to the three lists.
    bool AddRequest(BlockListSet& lists, ByteBuffer& request);
    // A write exchange appended to the write list (Requests) and its reply list (Replies); used by the
    // encoder for the set-clock block, the header writes and the end command.
    bool AddWrite(BlockListSet& lists, ByteBuffer& request);
    // The numbered operations: 3, 4, 7, 9, 16, 21, 23, 34, 36, 37, 38 empty (false, no code); 28 the status
    // block; every other code below 40 the whole header; 40 and above false.
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t unused) override;
    // The read plan: the status block when current readings are asked; status and header; with readings
    // asked (a readings record, a channel, and a first reading number or a count of the most recent ones)
    // and a header held, the readings area (wrapped: from the readings end to the capacity end, then
    // from the header end up to and including the readings end).
    bool BuildReadList(BlockListSet& lists, void* request) override;
    // The reads of the readings area from the header held (count, wrap), and the start position.
    bool PlanReadings(BlockListSet& lists);
    // Memory reads of [from, to) in blocks of ReadRoomAt.
    bool AddReadingsRange(BlockListSet& lists, uint32_t from, uint32_t to);

    // ===== decoding (Type3Decode.cpp) =====

    // The records of an information request from the image the read plan filled (the header in area 3 at 0,
    // the status reply keyed under 0xA0, 13 bytes; either missing: 0x20000029). The records are the loggers'
    // shared ones (devices/loggers/type1/Type1Records.h): `information` (serial 52, description 68, level,
    // flags, clock, model name), `memory` (state word 2/8/32, start time, interval, limit at 30, capacity,
    // log flags bit 1 = status id 6), `download` (count, interval, first reading, wrapped, time shift),
    // `about`, `display` (item 13 at 12, item 19's offset at 14: -1 when item 20 is clear), the channel record
    // (limits from items 26/27 in tenths of degrees F, span item 35, items 6/8 as the second limits, alarm
    // words at 22-29) and `probe` (the current reading, status byte 11). The password text and switches go to
    // the device state unless a password is pending (kType3PasswordPending). A count past the capacity
    // records 0x2000004B and is cut; the decode goes on.
    bool DecodeImage(void* request, DeviceMemory& image) override;
    // Readings held: item 12, or capacity - 1 when wrapped; above the capacity 0x2000004B (the excess) and
    // cut to it. None without a header.
    uint32_t ReadingsCount(ByteBuffer& header);
    // Reading i (0 the oldest) of the image (the memory from address 0): its raw byte and status (0). The
    // byte lies at header + ((start / 8 + i) mod capacity). False for i at or past the capacity, or a byte
    // outside the image. The caller keeps i below the count the decode gave (ReadingsCount).
    bool ReadingAt(const uint8_t* image, uint32_t imageLength, uint32_t index, uint32_t* raw, uint16_t* status) const;
    // The first (oldest) reading's position in the ring, in bits (eight a reading), as the read plan set it.
    uint32_t StartBits() const { return startBits_; }
    void SetStartBits(uint32_t bits) { startBits_ = bits; }
    // The times of the first and the last reading held, the last count - 1 intervals after the first. The
    // first is item 33 (when the first reading was taken) while the ring has not gone round; once it has, the
    // oldest reading held is told back from item 18 by count - 1 intervals. Minute counts from 1 January of
    // 1990 + item 17.
    bool ReadingTimes(ByteBuffer& header, uint32_t count, DateTimeValue* first, DateTimeValue* last);
    // Logging interval in seconds (item 22 times 60, 0 counting as 1).
    uint32_t IntervalSeconds(ByteBuffer& header);

    // ===== the sensor (Type3Decode.cpp) =====

    // Builds the sensor object from the header's sensor code (item 11, low nibble): a temperature channel of
    // the family's sensor table. A code the table does not know (4, 5, 7, 15) is refused with 0x2000001A:
    // another sensor's table would turn every reading into a wrong temperature. `display` asks for display
    // type 1 (else 4). The sensor goes to the attached device state (slot 0) when there is one, else the
    // model keeps it.
    bool BuildSensors(ByteBuffer& header, bool display);
    // The sensors: the attached state's channels (slots 0 and 1), else the one the model keeps.
    uint32_t SensorCount() const;
    Channel* Sensor(uint32_t index) const;
    // Takes a sensor built elsewhere (tests, the collector) as the model's own.
    void SetSensor(std::unique_ptr<Channel> sensor);
    // The device's state (password text and switches, the sensors); the device attaches it whenever it makes
    // a model (null: none).
    void AttachState(Type3DeviceState* state) { attachedState_ = state; }
    Type3DeviceState* AttachedState() const { return attachedState_; }

    // ===== encoding (Type3Encode.cpp) =====

    // The blocks of a new configuration into the write and reply lists: the set-clock block first, the
    // header writes of the bytes that differ, the end command last.
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    // The device's read side, which holds what the logger last answered (null: the image given is used).
    void AttachReadSide(TransferBuffer* readSide) { readSide_ = readSide; }
    TransferBuffer* ReadSide() const { return readSide_; }
    // The device's write side (what was queued to write), to compare the previous header against.
    void AttachWriteSide(TransferBuffer* writeSide) { writeSide_ = writeSide; }
    TransferBuffer* WriteSide() const { return writeSide_; }

    // ===== state the parts share =====

    // The header block OnReply last saw (a read, or a written piece merged into it). Length 0: none yet.
    const ByteBuffer& LastHeader() const { return header_; }
    ByteBuffer& LastHeader() { return header_; }
    // The status block as last read (13 bytes; length 0: none yet).
    const ByteBuffer& LastStatus() const { return status_; }

    // The logger's clock as the status block gave it (bytes 2 to 4, minutes since 1 January of 1990 + the
    // year offset; byte 1 its seconds), and the computer's UTC time when it was read (HasStatusTime false:
    // none held). Bytes 5 to 7 of the status block are the start of logging (StatusStartMinutes).
    uint32_t ClockMinutes() const { return clockMinutes_; }
    uint8_t ClockSeconds() const { return clockSeconds_; }
    void SetLoggerClock(uint32_t minutes, uint8_t seconds) {
        clockMinutes_ = minutes & kMinuteCountLimit;
        clockSeconds_ = seconds;
    }
    uint32_t StatusStartMinutes() const;
    bool HasStatusTime() const { return hasStatusTime_; }
    const DateTimeValue& StatusTime() const { return statusTime_; }
    void SetStatusTime(const DateTimeValue& time) {
        statusTime_ = time;
        hasStatusTime_ = true;
    }
    // The year offset (item 17) the model works with: minute counts are from 1 January of 1990 + it.
    uint16_t YearOffset() const { return yearOffset_; }
    void SetYearOffset(uint16_t offset) { yearOffset_ = offset; }
    // The further minute offset.
    int32_t MinuteOffset() const { return minuteOffset_; }
    void SetMinuteOffset(int32_t minutes) { minuteOffset_ = minutes; }

    // The initialised-version word (item 39), its second word, and the flag bits: 0 item 39 read, 1 the
    // layout-0 migration ran (cleared when a header is read).
    uint16_t InitialisedVersion() const { return initialisedVersion_; }
    void SetInitialisedVersion(uint16_t word) { initialisedVersion_ = word; }
    uint16_t InitialisedSecond() const { return initialisedSecond_; }
    void SetInitialisedSecond(uint16_t word) { initialisedSecond_ = word; }
    uint32_t ModelFlags() const { return modelFlags_; }
    void SetModelFlags(uint32_t flags) { modelFlags_ = flags; }
    enum : uint32_t {
        kFlagIdentityRead = 0x1,
        kFlagMigrated = 0x2,
    };
    // The model id (the status block's byte 10 high nibble).
    uint16_t ModelIdNibble() const { return IdWord(); }

    // Minutes since 1 January of `year` of a date and time, with its seconds; false (0x20000019) when the
    // count does not fit 24 bits or lies before that year.
    bool MinuteCount(const DateTimeValue& time, uint16_t year, Type3Time* out);
    // A minute count since 1 January of `year` and its seconds as a date and time.
    static DateTimeValue TimeOfCount(uint16_t year, uint32_t minutes, uint16_t seconds);

private:
    // The bytes of the state behind the base parts in a data file.
    static constexpr uint64_t kStateBytes = 4 + 4 + 3 * 2 + 4 + DateTimeValue::kStoredSize;

    struct DecodeRun;
    bool DecodeHeader(DecodeRun& run);
    bool FillChannelRecord(DecodeRun& run, void* record);

    struct EncodeRun;
    bool EncodeSteps(EncodeRun& run);
    bool EncodeClockAndLimit(EncodeRun& run);
    bool EncodeChannels(EncodeRun& run);
    bool EncodeHeaderWrites(EncodeRun& run);

    // A written or read header piece into the copy the model keeps.
    bool KeepHeader(const ByteBuffer& block);

    // Item values that take more than a line (Type3ItemTable.cpp, Type3Encode.cpp).
    bool FormatPassword(char* out, const uint8_t* bytes, uint32_t length);
    void FormatSerial(char* out, const uint8_t* bytes) const;
    void FormatDescription(char* out, ByteBuffer& block, const InfoItem& item) const;
    bool StorePassword(uint8_t* bytes, uint32_t length, const char* text);
    bool StoreSerial(uint8_t* bytes, const char* text);
    void StoreDescription(ByteBuffer& block, const InfoItem& item, const char* text);

    ByteBuffer header_;
    ByteBuffer status_;
    TransferBuffer* readSide_ = nullptr;
    TransferBuffer* writeSide_ = nullptr;
    std::unique_ptr<Channel> sensor_;
    Type3DeviceState* attachedState_ = nullptr;
    uint16_t statusByte_ = 0;
    uint32_t clockMinutes_ = 0;
    uint8_t clockSeconds_ = 0;
    uint16_t yearOffset_ = 0;
    uint32_t secondWord_ = 0;
    uint16_t streamWords_[3] = {};
    DateTimeValue statusTime_{};
    bool hasStatusTime_ = false;
    DateTimeValue clockValue_{}; // capability 37
    uint16_t clockMode_ = kClockLogger;
    int32_t clockOffset_ = 0;
    int32_t minuteOffset_ = 0;
    uint16_t initialisedVersion_ = 0;
    uint16_t initialisedSecond_ = 0;
    uint32_t modelFlags_ = 0;
    uint32_t startBits_ = 0;
};

} // namespace kx
