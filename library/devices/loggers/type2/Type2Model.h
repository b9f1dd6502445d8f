#pragma once

#include "core/base/BlockList.h"
#include "core/base/Checksum.h"
#include "core/base/DateTimeValue.h"
#include "core/models/DeviceModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The model of the type-2 logger line: its memory map in two layouts, the named items and how each is read
// and written inside a memory block, the capabilities and firmware it accepts, the requests that read and
// write its memory, and what it notes from status replies on their way.
//
// Two version pairs choose what the logger holds:
//   - the version words (VersionMajor, VersionMinor): the high and low nibble of the version reply (0xA8);
//     "version 2.5" below means major 2, minor 5;
//   - the identification version (the part's version words): the digit and the two-digit number of the
//     identity text "kelvra d.dd" at 0x7560 of area 3; "firmware 2.52" means major 2, minor 52.
// Layout 2 is an identification major below 3, layout 3 one of 3 or above. The same items lie at other
// addresses in the two layouts.
//
// Memory areas (block area kinds): 3 the configuration page at 0x7560 (layout 3 keeps most settings there,
// layout 2 its channel table); 4 the user pages at 0x7E00 + 128 n; 5 the serial number at 0x8005; 6 the
// status word at 0x7DF0 and the flag byte at 0xA008. Status replies (command 0xD1) are keyed blocks (area 2)
// holding tag entries: code, word count n, 2n data bytes and a one-byte XOR of the three.
//
// Item values, as FormatItem writes them to `out` and StoreItem takes them from `value`:
//   u32     0 (a bit of the 16-bit item word, by index), 8 (the flag byte: 1 when it reads 200), 21, 22
//   u16     1 (big-endian in memory), 2, 3, 4, 10, 24, 25 (the channel type code through the layout's row)
//   u8      32 and the bit items 9, 13, 16, 17, 18, 19, 20, 30, 33 (0 or 1 for a one-bit mask)
//   double  26, 27 (signed tenths), 29 (unsigned tenths)
//   text    5, 6, 7, 15, 23 (counted texts), 14 (the password), 28 (the serial text "cccc-ccc"); zero-terminated
//   bytes   11, 12: the item's raw bytes
// Item 31 (the 128-byte pages) is located only, never formatted or stored.
namespace kx {

class BlockList;
class TransferBuffer;
class Type2DeviceState;
struct InformationRequest;

// Bytes FormatItem may write: the largest raw item (128 bytes) and a terminator.
constexpr uint32_t kType2ItemOutCapacity = 129;

// The type-2 information record: u32 size, u32 type 2, f64 battery volts, u16, u16 text entries filled, then
// 16 text entries of 132 bytes (u16 longest text, u16 kind, 128 text bytes).
constexpr uint32_t kType2InfoRecordSize = 2132;

// The checksum that closes each record the type-2 requests write: a Checksum of the given type whose value
// bytes are copied behind the range they cover. The type-2 logger uses type 1 (XOR, one byte).
class ChecksumValue : public Checksum {
public:
    explicit ChecksumValue(uint16_t type) : Checksum(type) {}
    // Computes the checksum of the n bytes and copies its width in value bytes right behind them (the
    // caller's range must hold n + Width() bytes). False when it cannot be computed (no bytes).
    bool Append(uint8_t* bytes, uint32_t n);
};

// An identification version: the digit, the two-digit number and a third word (always 0).
struct Type2VersionRecord {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t third = 0;
};

// The 2-byte logging interval: a two-digit BCD count, then a unit code (0 to 2 seconds, 3 minutes, 4 hours,
// 5 and above days). A count of 0 reads as 1 second.
uint32_t DecodeLoggingInterval(const uint8_t* bytes);

// The code of an interval: counts 1 to 99 of seconds, minutes, hours or days. An interval that no code
// holds exactly gets the nearest one (the shorter of two equally near), and `exact` says so; 0 seconds gets
// 1 second, and anything beyond 99 days 99 days.
struct Type2IntervalCode {
    uint8_t bytes[2] = {};
    uint32_t seconds = 0; // what the code holds
    bool exact = false;
};
Type2IntervalCode EncodeLoggingInterval(uint32_t seconds);

// The words the part-number rule reads of one channel of the table, in channel order.
struct Type2NameChannel {
    bool hidden = false;    // not shown: the part number skips it
    bool single = false;    // the first property: the channel measures one kind alone (pair value 1)
    bool paired = false;    // the second property: the channel shares its sensor (pair value 2)
    uint16_t kind = 0;      // current kind: 1, 2, 4, 8 or 16
    char unitLetter = '\0'; // a one-letter unit name, else 0
    const char* name = nullptr;
};

class Type2Model : public DeviceModel {
public:
    // Tag codes the model and its users name.
    enum : uint8_t {
        kTagClock = 4,
        kTagMemoryCount = 8,
        kTagChannelMask = 9,
        kTagOldChannelMask = 20,
        kTagYear = 29,
        kTagFirstCounterDate = 61,
        kTagFirstChannel = 81,
        kTagLastChannel = 89,
        kTagSampleWidths = 111,
    };
    // The characters the logger's password item (item 14: a length byte and the text) holds.
    static constexpr uint32_t kPasswordItemText = 20;
    // Commands of the request forms and replies.
    enum : uint8_t {
        kCommandVersion = 0xA8,
        kCommandTagWrite = 0xD0,
        kCommandTagRead = 0xD1,
        kCommandRangeRead = 0xE1,
        kCommandRead = 0xE2,
        kCommandWrite = 0xE3,
        kCommandRead24 = 0xE8,
    };
    // Bits of the mode flags.
    enum : uint16_t {
        kModeMask = 0x0001, // the channel-enable word is a plain bit mask
    };

    explicit Type2Model(ConnectionRecord* connection);
    ~Type2Model() override;

    // --- DeviceModel operations, in slot order ---

    // The capability table (Type2ModelCapabilities.cpp); every other id goes to the base.
    bool QueryCapability(uint32_t id, void* out) override;
    // Id 37: the time record from the caller's 16-byte date and time (none, or one that is no date and time:
    // 0x20000013). Others: false.
    bool SetCapability(uint32_t id, const void* value) override;
    // The state record behind the base header: option word, the two history-page flags (u16 each), the kept
    // u32, the memory count, the channel-enable word (u32 each), then the time record and the three current
    // and three previous counter dates (14 bytes each), all little-endian. A record that does not read back
    // as one this model writes (a version word above 15, an identification other than an accepted firmware,
    // an option word other than 0 or 8, a page flag other than 0 or 1, a date that is neither empty nor a
    // date and time) is refused with 0x20000009 and the path, and the model keeps what it held.
    bool ReadFrom(FileStream& stream) override;
    bool WriteTo(FileStream& stream) override;
    uint32_t GetFamilyCode() override { return 2; }
    // The firmware check (the part's identification version, or the part words of a version record): 0.00,
    // 2.52, 3.00 and 3.01 are accepted and clear the connection's error; any other records 0x20000033 with
    // the version ("%hu.%02hu") as context. A record shorter than 18 bytes: 0x20000013.
    bool FormatFirmwareVersion(void* record) override;
    // The information request's records (an InformationRequest) from the replies of the last read list
    // (BuildReadList), decoded by DecodeReplies: those the device kept (KeepReplies), else the replies as the
    // read-side image holds them. No request: 0x20000013.
    bool DecodeImage(void* request, DeviceMemory& image) override;
    // The writes of a configuration (EncodeWrites below), against the write image given and the read side
    // the device attached (AttachReadSide); without one, against an empty read image.
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    // What a status reply (area 2, command 0xD1) tells: the wrapped-memory bit of the status word (tags 2
    // and 8), the time of the status reply (tag 4: the exchange time, else the computer's UTC clock while
    // none was taken), the memory count (tag 8), the channel-enable word (tags 9 and 20), the counter dates
    // (tags 61 to 63) and the history pages (channel tags 81 to 89). An entry that runs past the reply ends
    // the walk; one too short for the bytes a tag reads is skipped. Always true.
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // Drops (area 0) a read of a history page the logger did not announce (version 3 and above), and fills
    // the clock of a set-clock tag write (tag 4) with the computer's UTC time plus the clock offset. True.
    bool PrepareRequest(ByteBuffer& block) override;
    // The version reply (0xA8, more than 4 bytes; else 0x20000029): version words from the nibbles of its
    // first data byte, model id and identification version 0, the option word (8 below version 2.6), then
    // the firmware check.
    bool TakeIdentity(ByteBuffer& reply) override;
    // The identity block (area 3, more than 11 data bytes; else 0x20000029): its identity text must pass
    // CheckIdentification (else 0x20000017); the identification version is taken, then the firmware check.
    bool CompleteIdentity(ByteBuffer& block) override;
    // Area kind, address and length of the item into the block's header, and its data reserved to that
    // length; false, the block unchanged, when the item is absent.
    bool LocateItem(ByteBuffer& block, uint32_t itemId, uint32_t index) override;
    // The item table; false for an absent item (item 31 for an unsupported firmware also records
    // 0x20000033 with the version).
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t index) override;
    // 1 after reading the item out of the block into `out` (kType2ItemOutCapacity bytes); 0 when the item is
    // absent, lies in another area, does not start inside the block or does not fit in its data. Item 31: 0.
    uint32_t FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t index) override;
    // 1 when the item is present and starts inside the block (same area, address within the region).
    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t index) override;
    // 1 after writing the value into the item's bytes; 0 as for FormatItem, and for no value.
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t index) override;
    // The part number needs the channel table; this slot has none to give: 0x20000029. The decode calls
    // the form below with the table.
    bool GetModelName(char* buffer, uint32_t flag) override;

    // --- Identification and time fields ---

    // Whether the reply block holds the type-2 identity text (item 12: any byte, "kelvra " in any letter
    // case, a digit, '.', two digits); the version it names goes into `out`. No error of its own.
    bool CheckIdentification(Type2VersionRecord* out, ByteBuffer& reply);
    // Stamps the records of an information request before they are decoded; each field only where the
    // caller's record is large enough to hold it. Always true.
    bool FillInfoDefaults(InformationRequest& request);
    // The factory default device password and its terminator (at most 7 bytes); nothing for null.
    static void GetDefaultPassword(char* text);
    // Decodes the 5-byte BCD clock. The year comes from the current UTC year's four-year cycle and the
    // reference year (0: none). Null arguments: 0x20000013; bytes that are no date and time: 0x2000001F.
    // The output is written only on success.
    bool DecodeClockTime(DateTimeValue* out, const uint8_t* bytes, uint16_t referenceYear);
    // Adds a tag's timing item to the request and its reply entry length to `replyLength`; a tag without a
    // reply length: 0x20000029.
    bool AddItemRequest(ByteBuffer& request, uint32_t& replyLength, uint32_t tag);
    uint16_t GetIdentMajor() const { return part_.VersionMajor(); }
    void SetIdentVersion(const Type2VersionRecord& version);

    // --- Tags ---

    // The comm profile's reply-delay item of a tag (0 for a code without one).
    static int16_t TimingItemForTag(uint32_t tag);
    // Whether the logger has the tag; a code outside the table records 0x20000029 and answers false.
    bool HasTag(uint32_t tag);
    // Tag 29 below version 2.5.
    bool UsesOldTag29(uint32_t tag) const;
    // Whether channel n is enabled: in mask mode bit n of the channel-enable word, else by the channel
    // object's type code.
    bool IsChannelEnabled(uint32_t n, const Type2DeviceState& state) const;

    // --- Request forms ---

    // Each leaves a block with the command, a length byte and the bytes that follow, prefix count 2,
    // checksum type 2, one timing item and the reply's echo count. A length over the form's limit records
    // 0x20000029 and builds nothing.
    bool BuildRead24(ByteBuffer& block, uint32_t address, uint32_t length);
    bool BuildRangeRead(ByteBuffer& block, uint32_t address, uint32_t length);
    bool BuildRead(ByteBuffer& block, uint32_t address, uint32_t length);
    bool BuildWrite(ByteBuffer& block, uint32_t address, const uint8_t* data, uint32_t length);

    // --- Part number and layout conversion ---

    // The part number of a channel table (Type2ModelName.cpp). No buffer: 0x20000029; no channel shown:
    // 0x2000001A. The text is cut to the capacity.
    bool GetModelName(char* text, uint32_t capacity, const std::vector<Type2NameChannel>& channels);
    // Rewrites the user pages held in the transfer buffer for identification version 3.00. 1 when pages were
    // converted and added; 0 when page 0 was missing (a page 0 with the 3.00 identity is added) or already
    // names a later version, and when the current firmware has no user pages (0x20000033, as GetItem).
    bool ConvertToLayout3(TransferBuffer& buffer);

    // --- State the decode, encoder and read lists share ---

    bool IsLayout3() const { return part_.VersionMajor() >= 3; }
    // The version words are at least major.minor.
    bool VersionAtLeast(uint16_t major, uint16_t minor) const {
        return VersionMajor() > major || (VersionMajor() == major && VersionMinor() >= minor);
    }
    uint16_t SampleWidth() const { return sampleWidth_; }
    void SetSampleWidth(uint16_t width) { sampleWidth_ = width; }
    uint16_t ModeFlags() const { return modeFlags_; }
    void SetModeFlags(uint16_t flags) { modeFlags_ = flags; }
    bool MaskMode() const { return (modeFlags_ & kModeMask) != 0; }
    uint16_t StatusWord() const { return statusWord_; }
    void SetStatusWord(uint16_t word) { statusWord_ = word; }
    uint16_t OptionWord() const { return optionWord_; }
    uint16_t HistoryPage(uint32_t page) const { return page < 2 ? historyPage_[page] : 0; }
    uint32_t KeptWord() const { return keptWord_; }
    uint32_t MemoryCount() const { return memoryCount_; }
    uint32_t ChannelEnableWord() const { return channelEnable_; }
    int32_t ClockOffset() const { return clockOffset_; }
    void SetClockOffset(int32_t seconds) { clockOffset_ = seconds; }
    double BatteryVoltage() const { return batteryVoltage_; }
    void SetBatteryVoltage(double volts) { batteryVoltage_ = volts; }
    uint32_t LoggingInterval() const { return loggingInterval_; }
    void SetLoggingInterval(uint32_t seconds) { loggingInterval_ = seconds; }
    const DateTimeValue& TimeRecord() const { return timeRecord_; }
    const DateTimeValue& CurrentDate(uint32_t i) const { return currentDates_[i < 3 ? i : 0]; }
    const DateTimeValue& PreviousDate(uint32_t i) const { return previousDates_[i < 3 ? i : 0]; }

    // ===== read lists and tag requests (Type2ReadList.cpp) =====

    // Mode flag: the read list asked for the channel definitions by tag, so the decode rebuilds the channel
    // table from them.
    enum : uint16_t { kModeRebuildChannels = 0x0002 };
    // The area kind of the readings memory, read by range (command 0xE1).
    static constexpr uint32_t kAreaReadings = 1;
    // Flag bits of a tag-read reply block: the two options of its caller.
    enum : uint16_t { kTagReadFirstOption = 0x0001, kTagReadSecondOption = 0x0002, kTagReadBlock = 0x0010 };
    // Flag bits of a numbered read: the two options of its caller.
    enum : uint16_t { kReadFirstOption = 0x0002, kReadSecondOption = 0x0800 };

    // Numbered reads: 1 the status word, 8 the flag byte (nothing added, true, where the logger has none), 12
    // the identity page, 28 the serial number, 31 the 128-byte page `index`, others by the firmware's memory
    // map. False for a number the firmware does not serve (no code, or 0x20000033 on firmware 2 below 2.52).
    bool AddTransfer(BlockListSet& lists, uint32_t number, uint32_t index, bool firstOption,
                     bool secondOption) override;
    // What an information request needs read: status word, the tag reads, channel definitions (from the
    // configuration page or by tag), pages, serial number, readings memory and current values. A request
    // without a device state: 0x20000013.
    bool BuildReadList(BlockListSet& lists, void* request) override;
    // One tag read of the codes the logger has (the others are left out); no block when none is left.
    // False with 0x20000029 when a code has no reply length.
    bool RequestTags(BlockListSet& lists, bool firstOption, bool secondOption, const std::vector<uint8_t>& codes);
    bool AddTagRead(BlockListSet& lists, const uint8_t* codes, size_t count, bool firstOption, bool secondOption);
    // Appends the request to the request and echo lists, then as its reply block (data cleared, the reply's
    // length plus the request's own) to the reply list.
    bool AddRequest(BlockListSet& lists, ByteBuffer& request, uint32_t replyLength);
    // Appends a range read of the block's address and length (address units; bytes read are the length,
    // or an eighth of it rounded up with four-byte addresses) and its reply block.
    bool AddRangeRead(BlockListSet& lists, ByteBuffer& block);
    // The one-tag write entry: code, word count, the payload (a 0 byte added to an odd one) and its XOR; a
    // length of -1 takes the tag's reply length minus 3 bytes of payload. With `onlyWhenPresent` and a tag
    // the logger lacks, the block's area becomes 0 and nothing is built (true). False with 0x20000029 for a
    // code without a reply length or a payload the length asks for that is not given.
    bool BuildTagEntry(ByteBuffer& block, uint32_t tag, const uint8_t* payload, int32_t length, bool onlyWhenPresent);
    // Appends a tag write built by BuildTagEntry, its expected acknowledgement (command and count 1) and the
    // block its reply is read into (command, count, status). Answers the write's area kind (nothing added)
    // for a block not of area 2, 0 when unforced and equal to `previous`, else 2. An empty entry, or one
    // longer than 254 bytes (the request's length byte counts it and its closing check): 0 with 0x20000029 and
    // the entry's length, nothing added.
    uint32_t AddTagWrite(BlockListSet& lists, ByteBuffer& write, const ByteBuffer* previous, bool force);
    // The tag-29 write of loggers below version 2.5: the two bytes (or, without them, the model's own
    // year bytes) in swapped order. False for another tag, no block or a newer logger.
    bool MakeTag29Entry(ByteBuffer* block, uint32_t tag, const uint8_t* bytes);
    // The year the model answers tag 29 with on a logger below version 2.5.
    void SetYearBytes(uint8_t high, uint8_t low) {
        yearBytes_[0] = low;
        yearBytes_[1] = high;
    }
    bool HasYearBytes() const { return yearBytes_[0] != 0 || yearBytes_[1] != 0; }

    // The range reads of the readings memory; notes the read position and bit offset in the state.
    // Bits per row of the readings memory: the logged channels among the first `channels`, each taking whole
    // bytes below version 3 and its own bits from it; 8 when none is logged.
    uint32_t RowBits(const Type2DeviceState& state, uint32_t channels);
    bool AddReadingsReads(BlockListSet& lists, Type2DeviceState& state);

    // ===== end of read lists and tag requests =====

    // ===== decoding (Type2Decode.cpp) =====

    // The information request's records from the replies of a read list, in list order: tag replies
    // (area 2, command 0xD1) and memory blocks of areas 3 to 6; other blocks are passed over. Writes the
    // caller's records (each only inside its own size), the type's information record (kType2InfoRecordSize
    // bytes; a smaller one is cleared behind its size and left out) and the device state; keeps the logging
    // interval, sample width and battery voltage. A tag reply not closed by 0, an entry that runs past it
    // or fails its XOR: 0x20000011; clock bytes that are no date: 0x2000001F (the start time set, the start
    // of logging and the last reading as zero bytes are none: their records keep no time); a sample-width
    // code above 3: 0x2000001F; a configuration the logger reports unsupported (tag 110): 0x20000026. The
    // decode stops at the first error; what was written stays.
    bool DecodeReplies(InformationRequest& request, const BlockList& replies);
    // The battery voltage of a tag-14 entry (b[2] its first data byte), rounded to two decimals.
    double BatteryFromTag(const uint8_t* b) const;
    // The current-value record (24 bytes: u32 size, u16 kind, u16 value flags, 8-byte unit text, f64 value)
    // of the first channel of the state with the type code, from its raw value: raw counts and counters with
    // flags 0x8000, humidity with flags 4 (converted at the temperature of the channel before it, from the
    // previous raw value, when that one measures a temperature; else 0), temperatures in the scale the
    // record's flags ask for (1, 2 or 8), else in the channel's own, which the flags then name. A counter
    // counts over the seconds between its previous and current date (none: 0). Each field only inside the
    // record's size. False, nothing written, without such a channel or record.
    bool SetChannelValue(Type2DeviceState& state, void* record, uint16_t typeCode, uint16_t raw, uint16_t previousRaw);
    // Keeps the requests of a read list: the replies DecodeImage looks up in the image. Drops the replies
    // kept of an earlier read list.
    void RememberReadList(BlockListSet& lists);
    // Keeps a copy of the replies of the read list BuildReadList made, as they were read, for the DecodeImage
    // that follows: the image does not hold every reply (a read the lists mark as not kept, the current
    // values, is stored nowhere). False with 0x20000041 when the copy cannot be made, nothing kept.
    bool KeepReplies(const BlockList& replies);
    // The replies of the remembered requests as the image holds them, in list order: a tag read (area 2,
    // command 0xD1) becomes one status reply (0xD1, length, the entries the image holds of its codes, a
    // closing 0); a memory read of areas 3 to 6 the image's bytes of its range, when the image holds all
    // of them. Other requests, and memory the image lacks, give no reply. False only when memory runs out
    // (0x20000041).
    bool RepliesFromImage(const DeviceMemory& image, BlockList& replies);

private:
    BlockList readList_;
    // The replies of the last read list, for the next DecodeImage (KeepReplies).
    BlockList keptReplies_;
    bool repliesKept_ = false;
    // What one decode keeps (Type2DecodeRun.h), and the decode's steps of the channel table
    // (Type2DecodeChannels.cpp) and of the user pages.
    struct DecodeRun;
    // A current-value tag: the value of the first channel of that type code, for the record of its number.
    void TakeCurrentValue(DecodeRun& run, uint8_t code, const uint8_t* entry, uint32_t words);
    // The layout-2 channel table of the configuration page (item 24 for channels 0 to 3), rebuilt from
    // scratch, and the offset-zero flags of its raw-count records (item 0).
    bool DecodeChannelTable(DecodeRun& run, ByteBuffer& block);
    // The type's information record texts (items 15 and 6) of a user page.
    void DecodePageTexts(DecodeRun& run, ByteBuffer& block);
    // The channel names (item 23) and offset-zero flags (item 0) of a user page.
    void DecodeChannelNames(DecodeRun& run, ByteBuffer& block);
    // After the last block: the pairs that items 13 and 9 ask for, and the kinds a pair hides. Item 13 with
    // a humidity channel at number 0: 0x2000001A.
    bool CompleteChannels(DecodeRun& run);
    // The caller's channel records from the table: kinds, flags, texts, and each kind slot's scale, ranges
    // and limits.
    void FillChannelRecords(DecodeRun& run);
    // The table's channels as the part number reads them.
    std::vector<Type2NameChannel> NameChannels(const DecodeRun& run) const;

    // ===== end of decoding =====

    // ===== encoding (Type2Encode.cpp) =====

public:
    // The tag writes and memory writes that bring the logger to the configuration of an information request,
    // each compared with the write image (what was last written) and queued only when it differs, except
    // those the logger needs every time (the channel kinds and mask, tag 2 and the page unlocks). The read
    // side is what was read from the logger: tags and pages the request does not set are carried over from
    // it. Into the requests list and the expected list of the set; the set is left as far as it was filled
    // when the encoding fails. Codes:
    //   0x20000013  no request; an interval the logger cannot keep (context: the interval asked for and the
    //               nearest one it can); a channel data type other than 1, 2, 4, 8 or 16; a start time
    //               that is no date and time
    //   0x20000029  no type-2 device state, or one without channels
    //   0x20000019  a channel record shorter than 1860 bytes
    //   0x2000001A  a channel whose sensor type has no place in the channel kinds (tag 20)
    //   0x20000012  on a serial line, a start year more than 3 years from the clock's
    // What it keeps to: the memory to use (tag 7) is never more readings than the memory holds, so its count
    // never wraps; a channel definition's values are scaled by its exponent held to -8..7 (the exponent the
    // record carries) and stop at the ends of their 16 bits; a calibration page goes in the layout the decode
    // reads (minutes since 1970, XOR of bytes 0 to 122 in byte 127); the clock is sent whenever it is set; a
    // page that was not read and that nothing was put into is not written, nor a password the device does not
    // know. Sets the model's clock offset (the clock written is UTC now plus it), and clears the state's
    // password-pending bit. The identification version is the same afterwards.
    bool EncodeWrites(BlockListSet& lists, InformationRequest& request, TransferBuffer& readSide,
                      const DeviceMemory& writeImage);
    // The device's read side for EncodeConfiguration; null: none.
    void AttachReadSide(TransferBuffer* readSide) { readSide_ = readSide; }

    // ===== end of encoding =====

private:
    // The item's bytes inside the block: its descriptor and the offset of its first byte in the block's
    // data, when the item is present, lies in the block's area, starts inside the block's region and fits
    // in its data.
    bool PlaceItem(ByteBuffer& block, uint32_t itemId, uint32_t index, InfoItem& descriptor, uint32_t& offset);
    // The two forms of the password item.
    void ReadPassword(char* out, const uint8_t* bytes, uint32_t length) const;
    void WritePassword(uint8_t* bytes, uint32_t length, const char* text) const;
    // The set-clock tag write: the clock bytes and the checksums behind them.
    void FillClock(ByteBuffer& block) const;
    // Records code 0x20000033 with the firmware version as context.
    void FailVersion(uint16_t major, uint16_t minor) const;

    // The decode's steps (Type2Decode.cpp).
    bool DecodeTagReply(DecodeRun& run, const ByteBuffer& block);
    bool DecodeTag(DecodeRun& run, const uint8_t* entry, uint32_t words);
    bool TakeSampleWidth(uint8_t named, uint8_t given);
    // A channel definition (tags 81 to 89, Type2DecodeChannels.cpp): the channel object of the sensor type,
    // its settings, kinds, slots, pair value, texts, its channel record and current value, and the table's
    // count. An entry whose fixed bytes or two counted texts do not lie inside it: 0x20000011.
    bool DefineChannel(DecodeRun& run, uint32_t number, const uint8_t* entry, uint32_t words);
    bool DecodeSettingsBlock(DecodeRun& run, ByteBuffer& block);
    uint16_t BatteryPercentage(ByteBuffer& block, Type2DeviceState& state);
    // The calibration page (item 11) of the first humidity channel of its sensor type: XOR of bytes 0 to
    // 122 in byte 127 (else 0x2000002C), the date in minutes since 1970 in bytes 0-3, 1 to 15 point records
    // from byte 5 (else 0x2000002D), each a pair count (at most 15, else 0x2000002E), a key and the pairs,
    // all before byte 127 (else 0x2000002C). Without such a channel the page is passed over.
    bool DecodeCalibrationPage(DecodeRun& run, ByteBuffer& block);
    void DecodeSerialBlock(DecodeRun& run, ByteBuffer& block);
    void DecodeStatusBlock(DecodeRun& run, ByteBuffer& block);
    void FinishRecords(DecodeRun& run);

    uint16_t sampleWidth_ = 0;
    uint16_t modeFlags_ = 0;
    uint16_t statusWord_ = 0;
    uint16_t optionWord_ = 0;
    uint16_t historyPage_[2] = {};
    uint32_t keptWord_ = 1;
    uint32_t memoryCount_ = 0xFFFFFFFFu;
    uint32_t channelEnable_ = 0;
    int32_t clockOffset_ = 0;
    double batteryVoltage_ = 0.0;
    uint32_t loggingInterval_ = 0;
    DateTimeValue timeRecord_{};
    DateTimeValue currentDates_[3]{};
    DateTimeValue previousDates_[3]{};
    uint8_t yearBytes_[2] = {}; // the year, low byte first (tag 29 carries it swapped: high byte first)

    // The encoder's steps (Type2Encode.cpp).
    struct EncodeRun;
    bool EncodeSteps(EncodeRun& run);
    bool QueueTag(EncodeRun& run, uint32_t tag, const uint8_t* payload, uint32_t length, int mode);
    bool CarryOverTag(EncodeRun& run, uint32_t tag);
    bool EncodeChannels(EncodeRun& run);
    bool ChannelConfiguration(EncodeRun& run, uint32_t index, std::vector<uint8_t>& out);
    bool EncodeClockAndStart(EncodeRun& run);
    bool EncodeMemoryUse(EncodeRun& run);
    bool EncodeFileOnlyTags(EncodeRun& run);
    bool EncodeUserPages(EncodeRun& run);
    bool EncodeFileOnlyBlocks(EncodeRun& run);

    TransferBuffer* readSide_ = nullptr;
};

} // namespace kx
