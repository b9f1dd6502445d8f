#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/ErrorCodes.h"
#include "core/base/ExtendedInfoRequest.h"
#include "core/base/SystemTime.h"
#include "core/models/DeviceMemory.h"
#include "core/models/DeviceModel.h"
#include "core/models/FrameFormat.h"
#include "link/Connection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The device object behind a handle: one per handle, one subclass per device type. It ties together the
// connection record, the frame format and the model of the device, the connection holder and its link,
// the read-side and write-side transfer buffers, the device's cached state, the caller's custom data and
// a status word. Its virtual operations are the device-side half of every information, readings, password
// and file export; the device families derive from it and override what they do differently.
//
// Every progress callback may reset the device, replace the connection or close the handle, and each of
// these deletes the device object while its operation is still running. So an operation touches none of
// its members (and no record it took from the connection) after a callback returns: it answers at once
// with what it holds in locals, and the call frame finds out from the handle what is left.
namespace kx {

struct ConnectionRecord;
struct DeviceRequest;
class BlockListSet;
class DeviceBase;
class DeviceState;
class FileStream;

// The operation of the model's list that reads the device's identity (RunOperation).
constexpr uint32_t kOperationIdentity = 0;

// Bits of the device flag word, set by a family's constructor. Bit 0 asks the block lists for progress
// code 5 with the steps of a list before it runs, bit 1 for code 3 as its blocks complete. Then:
enum : uint32_t {
    // On a serial line the read side answers only for what the instrument gave in the operation under way
    // (the line stays open for one call of the library: it is opened for it and closed behind it): nothing is
    // read twice in one, and what an earlier one read is never taken for the instrument's memory now, which
    // may have changed since (a logger keeps logging). Without a line (a device loaded from a data file) the
    // read side answers every block.
    kDeviceLineAnswersOnly = 0x0004,
    // The model takes the time of an exchange (OnReply) as UTC; else as the computer's local time.
    kDeviceUtcExchangeTimes = 0x0008,
};

// Makes the model of a device type on a connection; null when there is none (the reason recorded).
using ModelFactoryFunction = std::unique_ptr<DeviceModel> (*)(ConnectionRecord* connection, uint32_t deviceType);

// The information request the information operations fill: pointers to the caller's records, each of
// which starts with its own u32 size; a null pointer means the caller does not want that record. It
// holds pointers, so it takes its natural layout and its size is sizeof.
struct InformationRequest {
    void* about = nullptr;       // 152 bytes, the device's text at byte 8
    void* information = nullptr; // 264 bytes
    void* memory = nullptr;      // 74 bytes
    void* download = nullptr;    // 56 bytes
    void** channels = nullptr;   // channel records of 1876 bytes, channelCount of them
    void* timing = nullptr;
    void* display = nullptr; // the device type's typed information record
    void* status = nullptr;
    void* probe = nullptr;
    uint16_t channelCount = 0;
    uint16_t statusLayout = 0;
    // What a readings download asks of the logger families' decoding: the channels wanted (bit n: channel
    // n), the count of most recent readings, and the first and last reading index.
    uint32_t channelMask = 0;
    uint32_t recentCount = 0;
    uint32_t firstReading = 0;
    uint32_t lastReading = 0;
    // Filled by the operations that use the request.
    uint32_t statusWord = 0;
    DeviceState* state = nullptr;
};
static_assert(sizeof(InformationRequest) == 9 * sizeof(void*) + 24 + sizeof(void*));

// The about record: u32 size, u32 family code, a 16-byte text (the serial text) from byte 8 and a text to the
// record's end (the description) from byte 24.
constexpr uint32_t kAboutRecordSize = 152;
constexpr uint32_t kAboutTextOffset = 8;
constexpr uint32_t kAboutSerialLength = 16;
constexpr uint32_t kAboutDescriptionOffset = 24;
constexpr uint32_t kAboutDescriptionLength = kAboutRecordSize - kAboutDescriptionOffset;

// The record PasswordProtection fills: u16 level, mask, set bits, flags, maximum length and maximum length.
constexpr uint32_t kPasswordProtectionSize = 12;

// The other records of an information request, each with its size in its first u32.
constexpr uint32_t kInformationRecordSize = 264; // its u16 flag word at byte 24; bits 4 and 5 are the start bits
constexpr uint32_t kMemoryRecordSize = 74;
constexpr uint32_t kDownloadRecordSize = 56;
constexpr uint32_t kTimingRecordSize = 106;
constexpr uint32_t kChannelRecordSize = 1876;

// What a device saves in front of its memory image: the stream type, the device's state flags, the model's
// identity words, and a summary of its configuration. 184 bytes, every number little-endian:
//   u32 stream type; u16 state flags; u16 major, minor and model id of the model, then of its second part;
//   16-byte serial text; 128-byte description; u16 flag word of the information record; 5 bytes of the
//   memory record (its bytes 4 to 8); u32 reading count, u32 interval and u16 channel count of the download
//   record, where the device's family keeps them (SummarizeDownload); 5 zero bytes.
// The 180 bytes behind the stream type are the device's own; a reader takes the type, the state flags and
// the 178 bytes after them.
struct DeviceStreamHeader {
    static constexpr uint32_t kSize = 184;

    uint32_t streamType = 0;
    uint16_t stateFlags = 0;
    uint16_t modelWords[6] = {};
    char serial[kAboutSerialLength] = {};
    char description[kAboutDescriptionLength] = {};
    uint16_t flagWord = 0;
    uint8_t memoryBytes[5] = {};
    uint32_t readingCount = 0;
    uint32_t interval = 0;
    uint16_t channelCount = 0;

    // Both answer whether all 184 bytes moved; Read changes the fields only then.
    bool Write(FileStream& stream) const;
    bool Read(FileStream& stream);
};

// What the device keeps of the instrument between operations. Each device type has its own subclass that
// adds the password text, further words and owned objects; the device's constructor makes it and resets it.
class DeviceState {
public:
    explicit DeviceState(ConnectionRecord* owner) : owner_(owner) {}
    virtual ~DeviceState() = default;
    DeviceState(const DeviceState&) = delete;
    DeviceState& operator=(const DeviceState&) = delete;

    // Clear, then ClearFlags; zeroes the block, the status word and the flag word. Answers 0.
    virtual uint32_t Reset();
    // Lets go of what the subclass owns; the base owns nothing.
    virtual void Clear();
    // Zeroes the flag word. Subclasses that keep owned objects release them here too.
    virtual void ClearFlags();
    // The object held at the index (a channel, for the logger families); the base holds none.
    virtual void* GetOwned(uint32_t index);
    // Hands the object at the index to the state, which then owns it. The base keeps nothing, so the
    // object stays with the caller.
    virtual void SetOwned(uint32_t index, void* object);

    ConnectionRecord* Owner() const { return owner_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    // Bit 16: a password of the first kind is set; bit 17: one of the second kind.
    uint32_t StatusBits() const { return statusBits_; }
    void SetStatusBits(uint32_t bits) { statusBits_ = bits; }
    uint32_t BlockWord(uint32_t index) const { return index < 3 ? blockWords_[index] : 0; }
    void SetBlockWord(uint32_t index, uint32_t value) {
        if (index < 3) {
            blockWords_[index] = value;
        }
    }
    uint16_t BlockHalf() const { return blockHalf_; }
    void SetBlockHalf(uint16_t value) { blockHalf_ = value; }
    uint16_t Word() const { return word_; }
    void SetWord(uint16_t value) { word_ = value; }

protected:
    ConnectionRecord* owner_;
    uint32_t flags_ = 0;
    // The state block: three words and a half word (identification words and a bit count).
    uint32_t blockWords_[3] = {};
    uint16_t blockHalf_ = 0;
    uint16_t word_ = 0;
    uint32_t statusBits_ = 0;
};

// One side of the device's copy of the instrument's memory: what was read (read side) or is about to be
// written (write side). It is a memory image (core/models/DeviceMemory.h) by area kind: the main area
// (kind 1), the keyed records (kind 2: command replies and records addressed by their first byte) and the
// further areas (kinds 3 to 10), and it counts the blocks stored into it and found in it.
//
// The read side of an instrument that changes while nobody looks (a logger keeps logging) also keeps a
// record of what the instrument gave in the operation under way, beside the image: within one operation
// nothing needs reading from the line twice, while nothing an earlier one read passes for what the
// instrument holds now. The device base says when an operation begins (BeginOperation) and which stores
// bring what the line gave just now (LineReadScope); any other store forgets the record, as the image then
// holds more than the instrument gave. While an OperationAnswerScope lasts, ReadBlock answers from the
// record alone.
class TransferBuffer {
public:
    TransferBuffer() = default;
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    // Stores the block in the image (DeviceMemory::StoreBlock): a keyed record under its first data byte,
    // an area block's payload (the data behind its prefixes) at its address. False for a block marked as
    // not kept, another area kind, a keyed block without data, or when the image cannot grow.
    bool StoreBlock(const ByteBuffer& block);
    // Fills the block from the image (DeviceMemory::ReadBlock): the keyed record its address names, or the
    // loaded bytes of its region; prefixes 0. False when the image does not hold them.
    bool ReadBlock(ByteBuffer& block);
    // Forgets the keyed record or the region the block names; false when there was nothing.
    bool Discard(const ByteBuffer& block);
    // Forgets a whole area (kinds 1, 3 to 10) or all keyed records (kind 2).
    void DiscardArea(uint32_t areaKind);
    // Forgets everything.
    void Clear() {
        image_ = DeviceMemory();
        operation_ = DeviceMemory();
    }

    // Forgets what the operation before read: a new one begins.
    void BeginOperation() { operation_ = DeviceMemory(); }
    // While it lasts (and `active`), the blocks stored are what the line gave just now: they are recorded as
    // read in this operation.
    class LineReadScope {
    public:
        LineReadScope(TransferBuffer& buffer, bool active) : buffer_(buffer), was_(buffer.lineRead_) {
            buffer.lineRead_ = active;
        }
        ~LineReadScope() { buffer_.lineRead_ = was_; }
        LineReadScope(const LineReadScope&) = delete;
        LineReadScope& operator=(const LineReadScope&) = delete;

    private:
        TransferBuffer& buffer_;
        bool was_;
    };
    // While it lasts (and `active`), ReadBlock answers only what this operation read.
    class OperationAnswerScope {
    public:
        OperationAnswerScope(TransferBuffer& buffer, bool active) : buffer_(buffer), was_(buffer.operationOnly_) {
            buffer.operationOnly_ = active;
        }
        ~OperationAnswerScope() { buffer_.operationOnly_ = was_; }
        OperationAnswerScope(const OperationAnswerScope&) = delete;
        OperationAnswerScope& operator=(const OperationAnswerScope&) = delete;

    private:
        TransferBuffer& buffer_;
        bool was_;
    };
    // Counts every byte the image holds of the area (kinds 1, 3 to 10) as read in this operation: the caller
    // knows the instrument still holds them.
    void CountAreaAsRead(uint32_t areaKind);
    // Forgets the bytes of the area (kinds 1, 3 to 10) that this operation did not read, and all keyed records
    // for kind 2.
    void DiscardEarlierReads(uint32_t areaKind);
    // The bytes of the area (kinds 1, 3 to 10) that this operation read, each loaded range as its offset and
    // length (u32, little-endian) and its bytes; empty when it read none.
    std::vector<uint8_t> OperationAreaBytes(uint32_t areaKind) const;

    DeviceMemory& Image() { return image_; }
    const DeviceMemory& Image() const { return image_; }

    // The stored readings of a logger whose readings memory is a ring, kept in one area of the image at
    // their own byte addresses. A ring that has wrapped is read in two runs: the older readings from the
    // byte `start` (where the oldest reading lies) to the end of the memory, then the newer ones from
    // address 0. The two counts are the loaded bytes of each run: `older` from `start` up to the first
    // byte not loaded, `newer` from address 0 up to the first byte not loaded or up to `start`. A start
    // of 0 (a ring that has not wrapped) has no older run: everything is newer.
    struct ReadingsBytes {
        uint32_t older = 0;
        uint32_t newer = 0;
    };
    ReadingsBytes ReadingsByteCounts(uint32_t areaKind, uint32_t start) const;
    // Copies the loaded bytes of the area from the address `offset` into `out`, at most `count` of them,
    // stopping before the first byte not loaded; answers the bytes copied (0 for an area kind without
    // memory, a null `out` or nothing loaded at the offset).
    uint32_t CopyReadings(uint32_t areaKind, uint32_t offset, uint8_t* out, uint32_t count) const;

    // Blocks stored since construction, and blocks found by ReadBlock.
    uint32_t StoredCount() const { return storedCount_; }
    uint32_t FoundCount() const { return foundCount_; }

private:
    DeviceMemory image_;
    // What the line gave in the operation under way (see the class's opening).
    DeviceMemory operation_;
    bool lineRead_ = false;
    bool operationOnly_ = false;
    uint32_t storedCount_ = 0;
    uint32_t foundCount_ = 0;
};

class DeviceBase {
public:
    DeviceBase(const DeviceBase&) = delete;
    DeviceBase& operator=(const DeviceBase&) = delete;

    // The operations in their fixed order. "Not supported" records 0x20000036 and answers 0; where a line
    // says nothing else, an operation answers non-zero on success and records why it failed.

    // Frees the custom data, the connection holder (which closes its link), the model and the frame
    // format, then the write-side and the read-side transfer buffer.
    virtual ~DeviceBase();
    // Whether the device may be written to now. Base: 1.
    virtual int32_t CheckReady();
    // Checks a password for the level bits against the device's and enters it in the connection's password
    // entries under the device's serial text and family code (length -1: the text's own length). A device
    // without a password guarding those levels takes any text: the entry is stored without one. A right
    // password stores the entry with its text; a wrong one stores nothing and records 0x20000023. When the
    // device cannot be asked which passwords are set (HasPassword fails), nothing is stored and the reason of
    // that failure stays.
    virtual int32_t ConfirmPassword(const char* text, int32_t length, uint32_t levelBits);
    // Makes the frame format of the device type, replacing the one held.
    virtual int32_t CreateInfoObject() = 0;
    // Replaces the model by a new one of the frame format's device type, through the model factory the
    // device was given. Without a frame format: 0x20000029; without a model factory: 0x20000035.
    virtual int32_t CreateModel();
    // Builds the start command into the write side. Base: 0.
    virtual int32_t QueueStartCommand(const void* settings);
    // GetInfo with a zeroed request that asks for the about record only.
    virtual int32_t GetAboutInfo(void* record, uint32_t flags);
    // Copies the status word when out is given; 1.
    virtual int32_t GetStatusWord(uint32_t* out);
    virtual int32_t GetCurrentReadings(void* out, uint32_t* flags) = 0;
    // A new device object for a data group of this device, on the record given. Base: not supported (null).
    virtual std::unique_ptr<DeviceBase> GetDataGroup(ConnectionRecord* record, uint32_t group, uint32_t second,
                                                     uint32_t third);
    // Reads extended information into an ExtendedInfoRequest whose model id is the device's (else
    // 0x20000013). A request for a part (buffer and size both given) first runs once without it, which
    // tells the size needed, then in full: the model's list, ReadBlocks, the model's decoding. A failure
    // clears the two result words.
    virtual int32_t GetExtendedInfo(void* request, uint32_t flags);
    // Fills the records the request points to: the state and status word into the request, the model's
    // read list through ReadBlocks (flags 1 forces every block from the line), the model's decoding. A
    // missing about record is supplied for the time of the call. No connection, frame format or model:
    // 0x20000029; no request: 0x20000013; an empty about text where the model needs one: 0x2000001F.
    virtual int32_t GetInfo(InformationRequest* request, uint32_t flags);
    // Empties the text (when given with room for its terminator), then: not supported.
    virtual int32_t GetPassword(char* text, uint16_t level, uint32_t capacity, uint32_t flags);
    virtual int32_t GetReadings(uint32_t layout, void* record, uint32_t flags, uint32_t first, uint32_t last,
                                uint32_t count, uint32_t arg);
    // Runs an operation of the model's operation list; the reply goes into the buffer given.
    virtual int32_t RunOperation(ByteBuffer* reply, uint32_t arg) = 0;
    // Fills a version-information record (u32 size first, the device type at byte 4); with no record it
    // only checks that the device still answers. A device that finds another device type answering
    // records 0x21000001, which tells identification to try the next type.
    //
    // Base: makes the frame format and model when missing (0x20000035 when it cannot), runs the identity
    // operation into a fresh buffer, hands it to the model's TakeIdentity, then, with the link's no-retries
    // option off for this part, ReadModelBlocks and the model's CompleteIdentity; the model fills the record.
    virtual int32_t GetVersionInfo(void* record, uint32_t flags);
    // Which passwords are set: 0 when GetPassword (into a 32-byte text, level 0xFFFF) fails; 0xFFFF
    // without a state; else bit 1 from state bit 16 and bit 0 from state bit 17.
    virtual uint32_t HasPassword();
    // The model's version text ("major.minor"); 0 without a model.
    virtual int32_t GetFirmwareText(char* buffer, uint32_t capacity);
    // Logs a user on; the user's rights. Base: not supported (0).
    virtual uint32_t LogOn(const char* name, const char* password);
    // The model's capability 33 (a u16); 0xFFFF without a model or when the model has no such answer.
    virtual uint32_t PasswordCount();
    // Fills a PasswordProtection record for the password at the index (below PasswordCount, with a model):
    // the model's answers to capabilities 34 (level), 35 (mask), the mask's bits of HasPassword, flags (bit 0
    // capability 31, bit 1 capability 32) and capability 26 (maximum length) twice. The model is asked with
    // the index in the u16 it answers through. Bad index or null record: 0x20000013; no model: 0x20000029.
    // A device that cannot tell which passwords are set reports none set, unless the caller cancelled while
    // it was read (0x20000024).
    virtual int32_t PasswordProtection(void* record, uint32_t index);
    // On a serial connection: the about record, then with the device's entry raised to every level for the
    // time of the call, GetInfo into fresh records of every kind; the entry goes afterwards.
    virtual int32_t RefreshInfo();
    // Told by the save export once a file holding what the device object read is complete and in place on
    // disk: a device that guards unsaved readings may let them go from then on. The base keeps nothing.
    virtual void MarkSaved() {}
    // Runs the lists' exchanges through ReadBlock (flags passed on as its force word), with progress code 5
    // at the start (device flag bit 0) and code 3 as blocks complete (device flag bit 1), step-backs after
    // failures, and checksum failures retried up to the comm profile's retry count, counted afresh after
    // each good block. The connection uses taken are given back on every way out.
    virtual int32_t ReadBlocks(BlockListSet& lists, uint32_t flags);
    // One exchange: the model's hooks, the read-side cache (unless forced or flag 0x0002 on a serial line;
    // under the device flag kDeviceLineAnswersOnly only what this operation read), the link opened, the
    // exchange tried while the link wants another attempt, the reply's checksum, the reply trimmed and stored
    // on both sides.
    virtual int32_t ReadBlock(DeviceRequest& exchange, uint32_t force);
    // Reads what SaveToStream wrote, on a null connection: the header, the model's state, the image into
    // both sides, the version information and the custom data.
    virtual int32_t LoadFromStream(FileStream& stream);
    // GetReadings of the last count readings into a buffer of 8 x count + 8 bytes whose first u32 is its
    // size; 0x20000041 with that size when it cannot be had.
    virtual int32_t GetLastReadings(uint32_t count, uint32_t flags);
    // Flag 0 clears the status word (1); anything else is not supported.
    virtual int32_t ClearStatusWord(uint32_t flag);
    // Model id check (0x20000013), CheckReady (0x20000042), the model's encoding, WriteBlocks.
    virtual int32_t SetExtendedInfo(void* request, uint32_t flags);
    // Writes the configuration the request carries: CheckReady (0x20000042), on a serial line the current
    // information record read first, a caller's record with both start bits merged into it with its start
    // time moved on by the time the operation took, the model's encoding, WriteBlocks.
    virtual int32_t SetInfo(InformationRequest* request, uint32_t flags);
    // Base: a non-zero level first runs SetInfo with an empty request; then not supported.
    virtual int32_t SetPassword(const char* text, int32_t length, uint32_t which, uint32_t level);
    // The device's password entry: stored with the level (store set) or its level replaced.
    virtual int32_t CachePasswordEntry(uint32_t level, uint32_t store);
    // Keeps a block that went over the line: on the write side, and with readSideToo on the read side too
    // (AddToReadBuffer). 1.
    virtual int32_t AddBlockToBuffers(ByteBuffer& block, uint32_t readSideToo);
    // The write twin of ReadBlocks; flags 1 sends the blocks on a serial line, else they count as written.
    virtual int32_t WriteBlocks(BlockListSet& lists, uint32_t flags);
    // One write exchange; sent only with flag set on a serial line, else counted as written at once.
    virtual int32_t WriteBlock(DeviceRequest& exchange, uint32_t flag);
    // Writes the stream header (DeviceStreamHeader), the model's state, the write side's image and the
    // custom data. Success when the connection holds no error afterwards. A configuration that cannot be read
    // leaves zeros in the header's summary; a cancel while it is read ends the save before anything is written.
    virtual int32_t SaveToStream(FileStream& stream);
    // Puts the reading count, the interval and the channel count of the download record (56 bytes, as GetInfo
    // filled it) into the stream header. Base: the loggers' record, u32 count at 4, u32 interval at 8 and u16
    // channel count at 12; a family whose record is laid out otherwise says where it keeps them.
    virtual void SummarizeDownload(const uint8_t* download, DeviceStreamHeader& header);
    // Removes the frame format's reply header from the front; when the model answers capability 40 also
    // drops the trailing checksum (its width by GetChecksumType).
    virtual int32_t TrimReplyIfCapable(ByteBuffer& buffer);
    // Removes the reply header from the front and drops the trailing checksum.
    virtual int32_t TrimReply(ByteBuffer& buffer);
    // Removes the reply header; drops the trailing checksum only when flag is set.
    virtual int32_t TrimReplyIf(ByteBuffer& buffer, uint32_t flag);
    // The last checksum-width bytes of the reply must be the checksum of the bytes before them; a reply no
    // longer than that, or a mismatch: 0x20000011.
    virtual int32_t VerifyChecksum(ByteBuffer& reply);
    // The checksum type of the device's messages (core/base/Checksum.h).
    virtual uint16_t GetChecksumType() = 0;
    // Reads the model's identity blocks; the first block holding the identity goes into out.
    virtual int32_t ReadModelBlocks(ByteBuffer* out, uint32_t arg) = 0;
    // GetAboutInfo into a 152-byte record, then its text copied and cut to capacity - 1 characters. A
    // failure leaves an empty text.
    virtual int32_t GetSerialText(char* buffer, uint32_t capacity, uint32_t flags);
    // The device's state flags, saved with the device. Base: 0.
    virtual uint32_t GetStateFlags();
    // Hands a block read from or written to the device, with its exchange time, to the model; 0 without
    // a model.
    virtual int32_t OnReply(ByteBuffer& block, const SystemTime* time);
    // Makes room in the reply for the frame: adds the reply header length and the checksum width to the
    // length the reply waits for, and reserves it.
    virtual int32_t PrepareReply(ByteBuffer& reply);
    // Inserts the frame format's lead byte at the front, then appends the checksum of the whole buffer.
    virtual int32_t AppendChecksum(ByteBuffer& buffer);
    // Inserts the lead byte; appends the checksum only when flag is set.
    virtual int32_t AppendChecksumIf(ByteBuffer& buffer, uint32_t flag);
    // The model's hooks that the block engine calls before each exchange: on the reply, the request and
    // the expected reply; 0 without a model.
    virtual int32_t ModelPrepareReply(ByteBuffer& block);
    virtual int32_t ModelPrepareRequest(ByteBuffer& block);
    virtual int32_t ModelPrepareExpected(ByteBuffer& block);
    // Adds a block to the read-side transfer buffer.
    virtual int32_t AddToReadBuffer(ByteBuffer& block);
    // Runs after a reply was trimmed, before the model takes it. Base: nothing.
    virtual void AfterReplyTrimmed(ByteBuffer& reply);

    // Whether a block that asks for a rate of its own (flag 0x0040) may run on a link whose highest rate is
    // the one given: the model's family check with the exchange and the highest rate (a family may cap the
    // rate the request asks for to it).
    virtual bool ApproveSpeed(DeviceRequest& exchange, uint32_t highestBaud);

    // The cache step of the block engine: fills the exchange's reply from the read-side transfer buffer
    // under the key the request names; 1 when it was there. Families that keep replies elsewhere, or look
    // them up under another key, override it.
    virtual int32_t FindCachedReply(DeviceRequest& exchange);

    // The custom data: copies min(size, length) bytes (four zero bytes when none is set) and zero-fills the
    // rest of the buffer; answers the bytes copied, or without a buffer the length (4 when none).
    uint32_t GetCustomData(void* buffer, uint32_t size) const;
    // Replaces the custom data by a copy; no data or length 0 clears it. 0x20000041 with the length when
    // the copy cannot be had.
    int32_t SetCustomData(const void* data, uint32_t length);
    // Stores an identification word and its bit count in the state and, with data, bits / 8 bytes of it on
    // both sides at the address of the model's capability 20. Needs a model, a state and the firmware text.
    int32_t SetIdentification(const void* data, uint32_t word, uint32_t bits);
    // The password entries of the device's serial text: forgets them / sets their level. 0x20000029 without
    // a connection.
    int32_t ForgetPassword(const char* text, int32_t length);
    int32_t SetPasswordLevel(uint32_t level, const char* text, int32_t length);
    // Whether the caller may write to the device at the levels: the connection's password entries for the
    // device's serial text and key already grant all of them (a confirmed password, a log-on that entered its
    // rights, or levels granted for every device), or the device has no passwords at all. It checks only;
    // nothing is sent and no entry changes. Refused: 0x20000023.
    int32_t SetLinkPassword(uint32_t levels);

    // True while the device object made with that serial number exists: a progress callback may have
    // deleted it.
    static bool IsLive(const DeviceBase* device, uint64_t serial);
    uint64_t Serial() const { return serial_; }
    // True on a valid connection of the serial class.
    bool OnSerialLine() const;
    // What an operation answers when a progress callback deleted the device object under it: 0x20000024,
    // recorded in the connection when that still exists, else in the thread's last error.
    static int32_t Abandoned(ConnectionRecord* connection, uint64_t connectionSerial);

    // Replaces the connection holder by a new one of the type (Connection::Create); the old one goes
    // first, closing its link. False when none could be made (the reason recorded).
    bool AttachConnection(uint32_t type, const char* portName);
    // On a serial connection, one use of the holder less: the link closes when none is left.
    void ReleaseConnection();
    // True unless the connection is serial and there is no link; then 0x20000029.
    bool IsLinkReady();

    ConnectionRecord* Owner() const { return connection_; }
    uint32_t DeviceFlags() const { return deviceFlags_; }
    FrameFormat* Format() const { return frameFormat_.get(); }
    DeviceModel* Model() const { return model_.get(); }
    Connection* Holder() const { return holder_.get(); }
    DeviceState* State() const { return state_.get(); }
    TransferBuffer& ReadSide() { return readSide_; }
    TransferBuffer& WriteSide() { return writeSide_; }
    uint32_t StatusWord() const { return statusWord_; }
    const SystemTime& LastReadTime() const { return lastReadTime_; }

    // The factory CreateModel uses; the device factory hands it to every device it makes.
    void SetModelFactory(ModelFactoryFunction factory) { modelFactory_ = factory; }

    // Readings kept from one operation for the next, under kDeviceLineAnswersOnly on a serial line. A logger's
    // readings stay as they are while it logs nothing, and where it stands (its write position, its run: the
    // bytes of `standingArea`) tells whether it has. After an operation has read the readings of the area:
    // remembers the standing this operation read.
    void KeepReadingsStanding(uint32_t areaKind, uint32_t standingArea);
    // In a later operation that has read the standing afresh: when it reads as remembered for the area, the
    // readings held of it count as read in this operation as well (the line is not asked for them again).
    // Whether they did; what was remembered is let go either way.
    bool TakeHeldReadings(uint32_t areaKind, uint32_t standingArea);
    // Forgets what the read side holds of the area (kinds 1, 3 to 10; all keyed records for kind 2) but for what
    // this operation read of it (TransferBuffer::DiscardEarlierReads).
    void ForgetEarlierReads(uint32_t areaKind);

protected:
    // The checks every SetInfo makes (context, ready, a request, model and frame format), then the device's
    // current information record into `current` (kInformationRecordSize bytes; read from the device first on
    // a line) and the time the call began. 0 when a check or the read failed (recorded) or the device went
    // while it read: the caller then returns at once.
    int32_t ReadInformationForSet(const InformationRequest* request, uint8_t* current, uint32_t flags,
                                  uint64_t& started);
    // Stores the owner and the device flag word; everything else starts empty.
    DeviceBase(ConnectionRecord* connection, uint32_t deviceFlags);

    // Takes the subclass's state and resets it: the last step of every subclass constructor.
    void InstallState(std::unique_ptr<DeviceState> state);
    // Records a failure by the library's rule, with no context text; answers 0.
    int32_t Fail(uint32_t code, uint32_t extended = 0) const;
    // Not supported: 0x20000036, answers 0.
    int32_t NotSupported() const { return Fail(kErrorNotSupported); }
    // Room in the buffer for `extra` more bytes at once, so that a frame put around it cannot fail half-way: 1;
    // 0x20000041 with the framed length (0 answered) when the room cannot be had.
    int32_t ReserveFrame(ByteBuffer& buffer, uint32_t extra);
    // Appends the checksum (GetChecksumType) of the whole buffer: 1; 0x20000036 for a checksum type that is not
    // known, 0x20000041 with the length needed when the buffer cannot grow (0 answered).
    int32_t AppendSum(ByteBuffer& buffer);

    // Runs the progress callback (an invalid connection answers 1: stop). False when the device object is
    // gone afterwards; then nothing of it may be touched.
    bool Progress(uint32_t code, uintptr_t value, int32_t& answer);
    // The model's answer to a capability it may not have: false, with nothing left recorded, when it has
    // none.
    bool OptionalCapability(uint32_t id, void* out);
    // The key of the device's password entries: the model's family code, else the frame format's type.
    int32_t PasswordKey();
    // The block list run shared by ReadBlocks and WriteBlocks.
    int32_t RunBlockList(BlockListSet& lists, uint32_t flags, bool write);
    // A use of the holder for one exchange: the link opened when a block has to go over the line. False,
    // with the use given back, when it cannot be opened. With exchangeOpens, a link that cannot open yet
    // is no failure: a new link has no comm profile until its first exchange selects one, and the
    // exchange then opens the line itself (and closes it after); *exchangeOpens tells which happened.
    bool OpenLinkForExchange(bool* exchangeOpens = nullptr);
    // Reads the model's numbered transfer and copies into `out` (when given) the first reply block that holds
    // the item; `found` says whether one did. 1 when the read went through; 0 when the transfer could not be
    // built or read (recorded), or with Abandoned recorded when a progress callback deleted the device object
    // meanwhile: on 0 the caller returns 0 at once and touches nothing of the object.
    int32_t ReadTransferItem(DeviceModel& model, uint32_t operation, uint32_t item, ByteBuffer* out, uint32_t flags,
                             bool& found);
    // Runs the model's numbered operation over the line with the caller's block as its reply: 0x20000029
    // without a model, 0x20000013 without a block; with progress code 5 first when the device announces
    // steps (a cancel there: 0x20000024). The read's result.
    int32_t RunModelOperation(ByteBuffer* reply, uint32_t operation, uint32_t flags);

    // The serial text that names the device in the password entries: 16 characters and the terminator.
    static constexpr uint32_t kSerialTextSize = 17;
    // The device's serial text into `name`: 1 when read. 0 when it could not be read (recorded), and 0 with
    // Abandoned recorded when a progress callback deleted the device object meanwhile; on 0 the caller
    // returns 0 at once and touches nothing of the object.
    int32_t ReadPasswordName(char (&name)[kSerialTextSize]);
    // A password entry name as a caller gives it: none is empty, a negative length reads to the terminator,
    // otherwise exactly `length` characters.
    static std::string PasswordName(const char* text, int32_t length);

    ConnectionRecord* connection_;
    uint32_t deviceFlags_;
    TransferBuffer readSide_;
    TransferBuffer writeSide_;
    std::unique_ptr<FrameFormat> frameFormat_;
    std::unique_ptr<DeviceModel> model_;
    std::unique_ptr<Connection> holder_;
    std::unique_ptr<DeviceState> state_;
    std::unique_ptr<uint8_t[]> customData_;
    uint32_t customLength_ = 0;
    uint32_t statusWord_ = 0;
    SystemTime lastReadTime_{};
    ModelFactoryFunction modelFactory_ = nullptr;
    uint64_t serial_ = 0;

private:
    // An exchange of an empty request sends nothing and only runs the progress callback: 1, a cancel, or
    // Abandoned when the callback deleted the device object.
    int32_t IdleExchange(ConnectionRecord* connection, uint64_t connectionSerial);
    // After a failed exchange: whether to try it again. Not on an invalid connection, a link without
    // retries or a cancel; otherwise the link decides.
    bool TryAgain();
    // Under kDeviceLineAnswersOnly on a serial line: whether the read side answers, in this exchange, only for
    // what this operation read.
    bool AnswersOnlyForOperation() const;
    // Follows the operation under way: the read side's record of it is let go when the link is not open, or
    // was opened again, since the record began.
    void FollowOperation();
    // The bytes of the area that this operation read (TransferBuffer::OperationAreaBytes); none where the read
    // side keeps no record of the operation.
    std::vector<uint8_t> StandingReadNow(uint32_t standingArea);

    // The opening of the link (CommLink::Openings) the read side's record of the operation belongs to; 0 for
    // none.
    uint64_t operationOpening_ = 0;
    // The readings area whose held readings were read under `heldStanding_` (KeepReadingsStanding); 0 for
    // none.
    uint32_t heldReadingsArea_ = 0;
    std::vector<uint8_t> heldStanding_;
};

} // namespace kx
