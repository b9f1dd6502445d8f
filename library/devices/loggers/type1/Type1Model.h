#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/DateTimeValue.h"
#include "core/models/DeviceModel.h"
#include "devices/loggers/LoggerItemBytes.h"
#include "devices/loggers/LoggerModelState.h"

#include <cstdint>
#include <functional>
#include <memory>

// The model of the type-1 logger: a serial logger with one or two sensor channels that keeps its
// configuration and its logged readings in a serial memory of 2048 bytes or more.
//
// Identity. The status reply (command 0xA0) names the hardware generation (1, 2, 3, 4 or 9: the version
// major word), the revision (the version minor word) and the model id (the id word): byte 9 holds generation
// and revision as its nibbles, the high nibble of byte 10 the model id. The version text is
// "generation.revision" and a letter: "1.0e", "3.0b", "3.1a".
//
// Memory (block area kinds). 3: the configuration area at address 0, 48 bytes on generations 1 and 9 and 96
// on the others (capability 46). 4: the data area, 32 bytes at the data-area start (the memory size less 32
// on loggers that answer capability 48; none on the others). 1: the logged readings, from the end of the
// configuration area for the memory configuration word's bytes. 2: keyed command blocks (the status reply
// under 0xA0, the recent-readings reply under 0xE8, the set-clock command under 0xE0). Every number in the
// memory is most significant byte first; minute counts are 24 bits from 1 January of 1990 plus the year
// offset (item 41).
//
// On the wire (the device frames it: 0xA5, the payload, a one-byte sum over both):
//   status request   A0                                reply: 13 bytes, A0 first (see DecodeImage)
//   start            A0 + 12 bytes (see Type1Device)   reply: one status byte, 0 when taken
//   set clock        E0 + 11 bytes                     reply: one status byte
//   channel probe    A2 01                             reply: E8 01 A2 and the reading count, 4 BCD digits
//   memory read      F1 n a2 a3                        reply: F1 n a2 a3 and the n bytes
//   memory write     F0 n a2 a3 + n bytes              reply: one status byte, 0 when stored
//   data-area write  E7 n+2 a2 a3 + n bytes            reply: one status byte
// a2 a3 are the address bytes (PutAddress). A status request is A5 A0 45; a start command's byte 1 is a
// seconds count below 60, so the logger tells the two apart by the byte after the command.
//
// The blocks of one exchange (AddRequest, BuildOperationList), as the device gets them, unframed:
//   request  the command bytes above; comm profile 1 (exchangeSelector), checksum type 2, one wait item.
//            A memory read: area kind and address of the memory it reads, regionLength n, data F1 n a2 a3,
//            prefixLengths 4. The status request: kind 2, address 0xA0, regionLength 12, data A0, flag
//            0x0004. The channel probe: kind 2, address 0xA201, regionLength 3, data A2 01, flag 0x0002.
//   echo     (the expected list) what the reply starts with: a memory read's 4 bytes; A0 for the status
//            request; E8 01 A2 for the probe; nothing for any other command.
//   reply    the request's header, data zeroed to the request's length plus its regionLength (a memory read
//            4 + n, the status reply 13, the probe's 5), with capacity for 2 more (lead byte and sum).
//            A memory read's reply has prefixLengths 4: once the device has taken off the lead byte and the
//            sum, the image stores the n bytes behind the echo at the block's address. Keyed replies have
//            prefix 0 and are stored under their first byte (A0, E8).
// The device frames each: 0xA5 in front, the sum behind (the echo gets the lead byte only), and takes both
// off the reply (capability 40: replies carry the sum).
//
// Data-area blocks (kind 4) are built at the data-area start when it is known; PrepareRequest (a read, or a
// block led by E8/E9) and PrepareReply/PrepareExpected move them to it at exchange time, address bytes of a
// read and its echo included, or make them kind 0 (nothing to exchange) when the logger has no data area.
namespace kx {

class BlockList;
class BlockListSet;
class Channel;
class TransferBuffer;
class Type1DeviceState;
struct InformationRequest;
struct Type1Calibration;

class Type1Model : public DeviceModel {
public:
    static constexpr uint32_t kDeviceType = 1;
    static constexpr uint16_t kBaseYear = 1990;
    // The highest item id.
    static constexpr uint32_t kLastItem = 88;
    // Bytes FormatItem may write: the longest item (the 32-byte settings record, or a text and its
    // terminator).
    static constexpr uint32_t kItemOutCapacity = 40;
    // Added to the channel index of FormatItem: item 12 in its extended form (15 when capability 36 holds).
    static constexpr uint32_t kItemExtendedForm = 0x100;

    // Area kinds of its blocks.
    enum : uint32_t {
        kAreaReadings = 1,
        kAreaKeyed = 2,
        kAreaConfiguration = 3,
        kAreaData = 4,
    };
    // Command bytes, and the keys of the keyed blocks.
    enum : uint8_t {
        kCommandStatus = 0xA0, // the status request, its reply, and the start command
        kCommandProbe = 0xA2,  // the channel probe
        kCommandClock = 0xE0,  // set clock
        kCommandDataWrite = 0xE7,
        kCommandRecent = 0xE8, // the channel probe's reply: the recent-readings count
        kCommandWrite = 0xF0,
        kCommandRead = 0xF1,
    };
    static constexpr uint32_t kProbeKey = 0xA201;
    // The status reply: command and 12 bytes.
    static constexpr uint32_t kStatusReplyLength = 13;
    // The start command's and the set-clock command's lengths.
    static constexpr uint32_t kStartLength = 13;
    static constexpr uint32_t kClockLength = 12;
    // Bytes of a memory request in front of its data.
    static constexpr uint32_t kMemoryPrefix = 4;
    // Block header flags of this family: 0x0002 never served from the read side (the channel probe),
    // 0x0004 a command the logger acts on (status, start), 0x0080 the payload and its sum travel with their
    // bits reversed.
    enum : uint16_t {
        kBlockFresh = 0x0002,
        kBlockCommand = 0x0004,
        kBlockReversed = 0x0080,
    };
    // Wait items of the comm profile (model number 1).
    enum : int16_t {
        kWaitRead = 6,
        kWaitWrite = 7,
        kWaitClock = 8,
        kWaitStatus = 9,
    };
    // Numbered operations (BuildOperationList).
    enum : uint32_t {
        kOperationConfiguration = 10,
        kOperationDataArea = 46,
        kOperationStatus = 65,
        kOperationProbe = 74,
        kOperationIdentity = 87,
    };
    // Time sources of ClockTime (the word a start command clears).
    enum : uint16_t {
        kTimeLogger = 0,
        kTimeHostLocal = 1,
        kTimeHostUtc = 2,
        kTimeHostShifted = 3,
    };

    explicit Type1Model(ConnectionRecord* connection);
    ~Type1Model() override;

    // ===== identity, capabilities and state (Type1Model.cpp) =====

    // Generation 1: 'a' when the revision is nonzero, else 'c'; generation 3: 'a' when nonzero, else 'b';
    // in both plus the model id; any other generation 'a' plus the model id.
    uint8_t GetRevisionLetter() override;
    // "%hu.%hu%c" of generation, revision and letter; false, nothing written, when it does not fit.
    bool GetVersionText(char* buffer, uint32_t capacity) override;
    // The capability table. Values go out as u16, except capability 20 (u32, the configuration area's size)
    // and 37 (four u32). Ids the table does not hold go to the base.
    bool QueryCapability(uint32_t id, void* out) override;
    // Id 37: keeps the caller's four u32 values. Others: false.
    bool SetCapability(uint32_t id, const void* value) override;
    // The state behind the base header: data-area start, memory configuration word, status value (u32 each),
    // the option byte of the last start, the recent-readings count, the time source, status byte 1 (u16
    // each), the clock offset (i32), the configuration time, the previous and last clock-set times, then the
    // readings position (first-reading index, logged bits, second bit count, u32 each). All little-endian.
    // A stream that does not read back as one this model writes (a generation outside 1 to 4 and 9, a time
    // source above 3, times that are no date): 0x20000009, the model keeps what it held.
    bool ReadFrom(FileStream& stream) override;
    bool WriteTo(FileStream& stream) override;
    uint32_t GetFamilyCode() override { return kDeviceType; }
    // Version acceptance: a record (size at least 18, else 0x20000013) of another device type than 1 or 3 is
    // refused with 0x20000033 (context: the type); with the initialised-version check on and a nonzero
    // initialised-version word (the record's u16 at byte 13, where FillVersionInfo puts the second part's
    // major word, which holds it; else the model's): 0x20000033 with "%hu" of the word.
    // Otherwise the connection's error is cleared and the answer is true.
    bool FormatFirmwareVersion(void* record) override;
    // Identify from a status reply (13 bytes or more, led by 0xA0; else 0x20000029): generation, revision
    // and model id, the data-area start, the initialised-version words, the check and the readings position
    // cleared; then FormatFirmwareVersion(nullptr).
    bool TakeIdentity(ByteBuffer& reply) override;
    // Identify from the identity block: item 87 becomes the initialised-version word, the check is switched
    // on and FormatFirmwareVersion(nullptr) runs. A block without item 87: 0x20000029.
    bool CompleteIdentity(ByteBuffer& block) override;
    // After a block went over the line or was written: the start command (keyed 0xA0 with 13 bytes) sets the
    // configuration time, clears the time source and takes generation, revision and model id from its bytes 9
    // and 10; the recent-readings reply moves the last clock-set time to the previous one and takes the exchange
    // time; a configuration-area block is kept (LastConfiguration; a written piece is merged into the area
    // held, and ignored when none is held), the area then gives the option byte (item 57), rebuilds
    // the attached state's channels and checks item 61, the memory configuration word of generations 2 to 4
    // (0, or a word that names no memory size: 0x2000001F), which it then takes (and the data-area start).
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // Block address fixing: a data-area block gets the data-area start as its address, or area kind 0 when
    // there is none.
    bool PrepareReply(ByteBuffer& block) override;
    // As PrepareReply for a data-area block (a read, or one led by 0xE8 or 0xE9); the set-clock command (keyed
    // 0xE0) gets the host's UTC time less the clock offset, to the nearest second, in its bytes 1 (seconds) and
    // 2 to 4 (minute count); a count that does not fit 24 bits: 0x20000019, false.
    bool PrepareRequest(ByteBuffer& block) override;
    // Forwards to PrepareReply.
    bool PrepareExpected(ByteBuffer& block) override;
    // Info record defaults (FillInfoDefaults) for an InformationRequest passed as the argument; 1.
    uint32_t FamilyQuery(uint32_t argument) override;
    // The model code of the channels the state holds (below); needs the channels: 0x20000029 here.
    bool GetModelName(char* buffer, uint32_t flag) override;

    // The records' defaults before a decode: the status record's kind 1, subkind 8, sample width (capability
    // 49), flag bits 6 to 9 and the long form's trailing word cleared; the settings record's capabilities 24
    // and 29, bit 0 with capability 7, bit 1 with capability 41, and capability 5.
    void FillInfoDefaults(InformationRequest& request);
    // The model code: a prefix by product line and by whether a channel of kind 8 reports option 7, a
    // two-letter configuration code, and "-" with the sensor codes when a channel has one. Cut to the
    // capacity; false without a buffer.
    bool GetModelName(char* buffer, uint32_t capacity, const Type1DeviceState& state, uint16_t statusFlags);

    // The memory size in bytes from the memory configuration word (0 when the word names none).
    uint32_t MemorySize() const;
    // The size a memory configuration word names on this generation (0: none): bits 12 to 15 of 1, 3, 7, 9,
    // 11 give 8192, 16384, 32768, 40960, 49152; with bits 12 to 15 clear, bits 8 to 11 of 3, 5, 7 give 2048
    // (generations 1 and 9) or 4096, and 11, 13, 15 give 4096.
    uint32_t MemorySizeOf(uint32_t word) const;
    // Capability 52: 2000 on generations 1 and 9, the logger's word (item 61) on 2 to 4, 0 otherwise.
    uint32_t ReportedMemoryWord() const;
    // Recomputes the data-area start from the memory size and the memory configuration word.
    void UpdateDataAreaStart();
    // Resets the working fields: the first-reading index to 0xFFFFFFFF, the status value, the memory
    // configuration word, the data-area start, the clock offset and the 16-bit words to 0.
    void Init();

    // ===== the item table (Type1ItemTable.cpp) =====

    // The place of an item on this logger: area kind, address, length, bit mask (formatCode; 255 whole
    // bytes), flags bit 0 inverted. Channel index 0 is the first channel, any other the second. False for an
    // item this logger does not have (for a generation outside the table, items 12 to 15 and 41 answer true
    // with length 0).
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t channel) override;
    // 1 when the item has a place of nonzero length in the block's area and its first byte lies inside the
    // block (address at or above the block's, below the block's address plus its region length).
    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t channel) override;
    // A capability the item table and the item values depend on, its u16 value into `value` (0 when not
    // held).
    bool HasCapability(uint32_t id, uint32_t* value = nullptr);

    // ===== item values and the small helpers (Type1ModelItems.cpp) =====

    // The item's value out of the block into `out` (kItemOutCapacity bytes), in the form of its id:
    //   u16     3, 11, 27, 29, 39, 41, 49, 55, 75, 83, 87 and 12 (bit fields; 12 gives 15 with the
    //           extended form, kItemExtendedForm added to the channel, when capability 36 holds), 14, 69, 70,
    //           72, 73
    //   u32     every id not listed (bit fields, 1 or 0 for one bit; item 7 inverted), 13, 59, 60, 61
    //           (16-bit values)
    //   u8      5, 8, 54, 56, 57, 71, 82 (82 only while the channel's item 12 reads 15)
    //   i16     35, 36 (four-bit fields, the field's top bit the sign: nibble D is -3), as u16 bits
    //   i32     40, 88
    //   u32     52 (24 bits)
    //   double  62, 63 (signed 16 bits), 81 (with item 82 as high byte when there is one)
    //   bytes   37, 38, 44, 45: the raw bytes
    //   text    16, 86 (trailing spaces removed), 66 (the password), 77 (the serial text "0512-34F")
    //   time    48, 80: Type1Time, the seconds byte (0 on three-byte places) and the 24-bit minute count
    // 0 when the item is absent, in another area, or not wholly inside the block's data; items 10, 34, 46, 53,
    // 58, 65, 74 and ids above 88 give 0. A corrupt stored password gives "9482" with 0x20000004 recorded,
    // and 1.
    uint32_t FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t channel) override;
    // Stores a value in the form FormatItem gives it. 1 when stored; 0 when the item has no place wholly in
    // the block, cannot be stored (10, 34, 46, 53, 58, 65, 74), or is item 82 without item 12 reading 15.
    // Refused with 0x20000019, nothing stored: a password other than 0 to 4 decimal digits, a serial text not
    // shaped "DDHH-HHH", a minute count above 24 bits. Limits (62, 63, 81) are rounded half away from zero
    // and held to their range; no number: 0. A null value stores nothing: 1 (0 for items 44, 45). A store
    // that changes bytes 64 to 95 of the configuration area (the settings record, item 37) renews its check
    // byte (item 38) when the block holds both.
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t channel) override;

    // One logging option out of the option byte of the last start command and the configuration block
    // (option table); SetOption writes it back, answering 1 when it was stored.
    uint32_t FlagOption(ByteBuffer& block, uint32_t option, uint32_t channel);
    uint32_t SetOption(ByteBuffer& block, uint32_t option, uint32_t value, uint32_t channel);
    // The logging interval in seconds: item 55 (0 counts as 1) in seconds with option 3, else in minutes.
    bool SampleInterval(uint32_t* seconds, ByteBuffer& block);
    // Bytes one memory write at the address may carry: at most 9 or 16 and not past the page's end; 0 on a
    // generation outside the table.
    uint32_t WriteLength(uint32_t address) const;
    // A data-area write request (0xE7) of the block's address, the length cut to WriteLength. No data:
    // 0x20000013.
    bool MakeWriteBlock(ByteBuffer& block, const uint8_t* data, uint32_t length);
    // Item 38 equals the one-byte sum of the 32 bytes of item 37.
    bool CheckSettingsChecksum(ByteBuffer& block);
    // The data area's record: length 19, kind 1, sum of the first 18 bytes in byte 18, all inside the block.
    bool CheckDataAreaRecord(ByteBuffer& block);
    // A time by the model's time source: the logger's clock (the status reply's minute count from 1 January
    // of 1990 plus the year offset, its seconds, moved on by the time since the status reply and by the
    // logger's time-zone offset), the host's local time, the host's UTC time, or UTC less the clock offset.
    // An unknown source: 0x20000019.
    bool ClockTime(DateTimeValue* time, uint16_t yearOffset);
    // The alarm flags of one channel into a channel record's alarm words (see Type1ModelItems.cpp).
    bool FillAlarmFlags(uint8_t* record, uint32_t recordSize, uint32_t channel, ByteBuffer& block);
    // The 11-point table of a channel from the 12 bytes of item 45: reference value, count and points.
    struct PointTable {
        double reference = 0.0;
        uint16_t count = 0;
        uint16_t values[11] = {};
        double abscissas[11] = {};
    };
    bool ReadPointTable(PointTable& table, const uint8_t* source, Channel* channel);

    // ===== memory access and the read plan (Type1ReadPlan.cpp) =====

    // The address bytes (data bytes 2 and 3) of a memory request: generations 1 and 9 0xA0 + 2 x (address /
    // 256) and address % 256; the others high and low byte. False on another generation (bytes unset).
    bool PutAddress(ByteBuffer& request, uint32_t address) const;
    // The block limit: at most 252 bytes, and none across an 8192-byte boundary (0x20000029); then a block
    // that is not keyed is cut at the end of the memory.
    bool ApplyBlockLimit(ByteBuffer& block);
    // The requests of a numbered operation (the operation table) into the transfer's request, reply and
    // copy blocks; an unknown operation answers false with no code.
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t unused) override;
    // Adds a request to the three lists: a copy as the echo, one as the request sent (comm profile 1, checksum
    // type 2, one wait item), and the reply block (data cleared, the region length more expected, 2 bytes of
    // frame reserved).
    bool AddRequest(BlockListSet& lists, ByteBuffer& request);
    // One memory read of the area's range into the lists (request, expected echo, reply).
    bool AddMemoryRead(BlockListSet& lists, uint32_t areaKind, uint32_t address, uint32_t length);
    // The read plan of an information request (an InformationRequest): the channel probe (current readings
    // of a counter channel in the mask), status, configuration and data area; with readings asked for, the
    // logged readings from the write position on round the ring. The position comes from the configuration
    // area OnReply last saw (LastConfiguration; none: 0x20000029): the device reads the configuration area
    // (operation 10) in a list of its own before it asks for readings, so that item 13 is the logger's now.
    bool BuildReadList(BlockListSet& lists, void* request) override;

    // ===== channels (Type1Channels.cpp) =====

    // Builds the state's channel objects from the configuration block and the data-area block (null: none).
    bool BuildChannels(Type1DeviceState& state, ByteBuffer& configuration, ByteBuffer* dataArea);
    // One channel object; null with the error recorded.
    std::unique_ptr<Channel> MakeChannel(ByteBuffer& configuration, uint32_t channel, Channel* previous,
                                         bool readingsFlag, ByteBuffer* dataArea);

    // ===== decoding (Type1Decode.cpp) =====

    // The records of an information request from the image the read plan filled.
    bool DecodeImage(void* request, DeviceMemory& image) override;

private:
    // The steps of one decode (Type1Decode.cpp) and what they share.
    struct DecodeRun;
    bool DecodeConfiguration(DecodeRun& run, DeviceMemory& image);
    bool FillChannelRecords(DecodeRun& run);
    void DecodeStatusReply(DecodeRun& run, DeviceMemory& image);
    void DecodeRecentReply(DecodeRun& run, DeviceMemory& image);

public:
    // ===== encoding (Type1Encode.cpp) =====

    // The writes that bring the logger to the configuration of an information request: the configuration
    // area's and the data area's bytes that differ from what the logger holds (0xF0 and 0xE7 writes, each no
    // longer than WriteLength), then the set-clock command (0xE0) with the start and the count to log. The
    // logger's current bytes come from the read side the device attached (AttachReadSide), else from the
    // image given. Nothing is queued when any step fails.
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    // The device's read side, which holds what the logger last answered (null: the image given is used).
    void AttachReadSide(TransferBuffer* readSide) { readSide_ = readSide; }

    // ===== state the parts share =====

    // The device's state, which OnReply rebuilds the channels of after a configuration area was written; the
    // device attaches it whenever it makes a model (null: none).
    void AttachState(Type1DeviceState* state) { attachedState_ = state; }
    Type1DeviceState* AttachedState() const { return attachedState_; }

    uint16_t Generation() const { return VersionMajor(); }
    uint16_t Revision() const { return VersionMinor(); }
    uint16_t ModelIdNibble() const { return IdWord(); }
    bool IsKnownGeneration() const;
    // Whether the family reads a logger of this version major (generation), minor (revision) and model id,
    // as a data file names them: generations 1 to 4 and 9, revisions and model ids 0 to 15.
    static bool SupportsVersion(uint16_t major, uint16_t minor, uint16_t modelId);
    bool IsSmallGeneration() const { return Generation() == 1 || Generation() == 9; } // 48-byte area
    // Capability 46 (48 or 96; 0 on an unknown generation) and 50 (32).
    uint32_t ConfigAreaSize() const;
    static constexpr uint32_t kDataAreaSize = 32;

    uint32_t DataAreaStart() const { return dataAreaStart_; }
    void SetDataAreaStart(uint32_t start) { dataAreaStart_ = start; }
    uint32_t MemoryWord() const { return memoryWord_; }
    void SetMemoryWord(uint32_t word) { memoryWord_ = word; }
    uint32_t StatusValue() const { return statusValue_; }
    void SetStatusValue(uint32_t value) { statusValue_ = value & 0xFFFFFFu; }
    int32_t ClockOffset() const { return clockOffset_; }
    // Held where its negation still fits (logger_state::HeldClockOffset).
    void SetClockOffset(int32_t seconds) { clockOffset_ = logger_state::HeldClockOffset(seconds); }
    int32_t WorkingWord() const { return workingWord_; }
    int32_t ZoneOffset() const { return zoneOffset_; }
    void SetZoneOffset(int32_t seconds) { zoneOffset_ = seconds; }
    uint16_t StartOptions() const { return startOptions_; }
    void SetStartOptions(uint16_t options) { startOptions_ = options; }
    uint16_t RecentCount() const { return recentCount_; }
    void SetRecentCount(uint16_t count) { recentCount_ = count; }
    uint16_t TimeSource() const { return timeSource_; }
    void SetTimeSource(uint16_t source) { timeSource_ = source; }
    uint16_t StatusSeconds() const { return statusSeconds_; }
    void SetStatusSeconds(uint16_t seconds) { statusSeconds_ = seconds; }
    uint16_t InitialisedVersion() const { return initialisedVersion_; }
    bool CheckInitialised() const { return (optionBits_ & 1u) != 0; }
    const DateTimeValue& ConfigurationTime() const { return configurationTime_; }
    void SetConfigurationTime(const DateTimeValue& time) { configurationTime_ = time; }
    const DateTimeValue& PreviousClockSet() const { return previousClockSet_; }
    const DateTimeValue& LastClockSet() const { return lastClockSet_; }

    // Where the readings stand: the first-reading index (0xFFFFFFFF: none yet), the logged bits (item 13)
    // and the second bit count of a wrapped log.
    struct ReadingsPosition {
        uint32_t firstIndex = 0xFFFFFFFFu;
        uint32_t loggedBits = 0;
        uint32_t secondBits = 0;
    };
    ReadingsPosition& Position() { return position_; }
    const ReadingsPosition& Position() const { return position_; }

    // A further identity the model keeps beside its own two (made on the same connection with words 0); it
    // goes into the model's stream behind the base's two.
    DeviceModelHeader& ExtraHeader() { return extraHeader_; }

    // The configuration-area block OnReply last saw (a read or a write of area kind 3); the read plan takes
    // the logged-data position and the wrap-around option from it. Length 0: none yet.
    const ByteBuffer& LastConfiguration() const { return configuration_; }
    // The readings reads of the read plan from the configuration area's item 13 (logged bytes), the
    // wrap-around option and the row's bytes (see BuildReadList); sets Position().
    bool PlanReadings(BlockListSet& lists, uint32_t loggedBytes, bool wrapped, uint32_t rowBytes);
    // The memory reads of the logged data from `from` to `to`, each as long as the block limit allows.
    bool AddReadingsRange(BlockListSet& lists, uint32_t from, uint32_t to);

    // The data-area record's length and kind as CheckDataAreaRecord last saw them.
    uint16_t DataRecordLength() const { return dataRecordLength_; }
    uint8_t DataRecordKind() const { return dataRecordKind_; }

private:
    struct EncodeRun;
    bool EncodeSteps(EncodeRun& run);
    bool EncodeTimes(EncodeRun& run);
    bool EncodeChannels(EncodeRun& run);
    bool EncodeSensor(EncodeRun& run, uint32_t index);
    uint32_t RowBytes(EncodeRun& run);
    bool SettleRange(EncodeRun& run, uint32_t index, ByteBuffer& before, uint16_t kind, double low, double high,
                     const std::function<bool(ByteBuffer&, int16_t)>& place);
    bool QueueAreaWrites(EncodeRun& run, const ByteBuffer& before, const ByteBuffer& after, bool everyByte);
    bool AcceptsMemoryWord(uint32_t word);

protected:
    // Item values that take more than a line (Type1ModelItems.cpp).
    void ReadPassword(char* out, const uint8_t* bytes, uint32_t length) const;
    bool WritePassword(uint8_t* bytes, uint32_t length, const char* text);
    bool WriteSerial(uint8_t* bytes, const char* text);
    void WriteCalibration(uint8_t* bytes, const Type1Calibration& record);
    bool WritePointTable(ByteBuffer& configuration, uint8_t* bytes, const PointTable& table);
    void UpdateSettingsChecksum(ByteBuffer& block);

    TransferBuffer* readSide_ = nullptr;

    // The bytes of the state behind the headers in the stream.
    static constexpr uint64_t kStateBytes = 3 * 4 + 4 * 2 + 4 + 3 * DateTimeValue::kStoredSize + 3 * 4;
    // The initialised-version word (kept as the second part's major word too, so that a version record and
    // the stream carry it) and its check.
    void SetInitialisedVersion(uint16_t word, bool check);
    // A data-area block: the data-area start as its address (a memory read's address bytes with it), or
    // area kind 0 when the logger has none.
    bool FixDataAreaBlock(ByteBuffer& block);
    // A configuration-area block into the copy the model keeps: the whole area replaces it, a piece (a
    // write) is copied into it. False when there is no whole area to work from.
    bool KeepConfiguration(const ByteBuffer& block);
    // The request, echo and reply of one exchange into the three blocks (see AddRequest).
    bool MakeExchange(ByteBuffer& request, ByteBuffer& reply, ByteBuffer* echo);

    ByteBuffer configuration_;
    DeviceModelHeader extraHeader_;
    Type1DeviceState* attachedState_ = nullptr;
    uint32_t dataAreaStart_ = 0;
    uint32_t memoryWord_ = 0;
    uint32_t statusValue_ = 0;
    int32_t clockOffset_ = 0;
    int32_t workingWord_ = 0;
    int32_t zoneOffset_ = 0;
    uint16_t startOptions_ = 0;
    uint16_t recentCount_ = 0;
    uint16_t timeSource_ = 0;
    uint16_t statusSeconds_ = 0;
    uint16_t initialisedVersion_ = 0;
    uint16_t initialisedWords_[2] = {};
    uint32_t optionBits_ = 0;
    uint32_t capability37_[4] = {};
    DateTimeValue configurationTime_{};
    DateTimeValue previousClockSet_{};
    DateTimeValue lastClockSet_{};
    ReadingsPosition position_;
    uint16_t dataRecordLength_ = 0;
    uint8_t dataRecordKind_ = 0;
};

// A time item (48, 80) as FormatItem gives it and StoreItem takes it.
using Type1Time = logger_items::MinuteTime;

// The calibration record (item 44) as StoreItem takes it: the date (zeros before 1990), the version byte,
// the two bytes beside it, and the word (stored high byte first).
struct Type1Calibration {
    DateTimeValue date{};
    uint8_t version = 0;
    uint8_t extra[2] = {};
    uint16_t word = 0;
};

} // namespace kx
