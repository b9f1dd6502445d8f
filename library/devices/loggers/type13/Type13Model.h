#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/DateTimeValue.h"
#include "core/models/DeviceModel.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

// The model of the type-13 and type-14 temperature loggers: one channel, one byte a reading, 2 KiB of memory
// read and written a few bytes at a time. Both device types use this class; type 14 runs Init14 after
// construction, which leaves it as construction did. What tells them apart afterwards is the logger's own
// memory: the low nibble of configuration byte 19 (item 11, the variant), which every decode copies into the
// model. The family code is 14 for a non-zero variant, else 13; the records the decode fills say 14 only for
// variant 1.
//
// Memory (block area kinds are the regions):
//   region 4   0-63      the configuration (the items), 64-179 the sensor's conversion table (item 17)
//   region 1   180-2047  the readings, one byte each
//   region 3   144-151   the clock block: seconds, 0, minutes since 2000-01-01 00:00 (24-bit little-endian)
//              160-167   the identity block: byte 1 the status byte, byte 2 the control bits, byte 6 the
//                        firmware version (high nibble major, low nibble minor)
//              164       the control register (written alone: the logger takes up its configuration)
// Regions 4 and 1 share one address space; region 3 is its own (bit 7 of the address's high byte).
//
// On the wire (the device adds the lead byte 0xA3 and a checksum byte, the sum of every byte before it):
//   read    86 lo hi len          (len 1-8, inside one 8-byte page)
//           reply: 0x80 | (0x10 + len + 3), len data bytes, the sum of both
//   write   len+6 lo hi len data  (len 1-8, inside one 16-byte page)
//           reply: 13
namespace kx {

class BlockList;
class BlockListSet;
class TransferBuffer;
class Type13State;
struct InformationRequest;

class Type13Model : public DeviceModel {
public:
    static constexpr uint16_t kBaseYear = 2000;
    // The family's own extra query answers this constant.
    static constexpr uint32_t kFamilyConstant = 2000;
    static constexpr uint32_t kLastItem = 40;
    // Bytes FormatItem may write: item 20, the readings memory, is not formatted; item 17 the 116-byte table.
    static constexpr uint32_t kItemOutCapacity = 128;
    // The address space ends here.
    static constexpr uint32_t kMemoryEnd = 2048;
    static constexpr uint32_t kConfigLength = 64;
    static constexpr uint32_t kTableAddress = 64;
    static constexpr uint32_t kTableLength = 116;
    static constexpr uint32_t kReadingsStart = 180;
    static constexpr uint32_t kReadingsLength = 1868;
    static constexpr uint32_t kClockAddress = 144;
    static constexpr uint32_t kClockLength = 5;
    static constexpr uint32_t kIdentityAddress = 160;
    static constexpr uint32_t kIdentityLength = 8;
    static constexpr uint32_t kControlAddress = 164;
    static constexpr uint32_t kStatusAddress = 27;
    // The images the decode builds of regions 3 and 4.
    static constexpr uint32_t kRegion3ImageLength = 255;
    static constexpr uint32_t kRegion4ImageLength = 64;
    // A read takes at most 8 bytes inside an 8-byte page; a write at most 8 inside a 16-byte page.
    static constexpr uint32_t kReadPage = 8;
    static constexpr uint32_t kWritePage = 16;
    static constexpr uint32_t kLargestBlock = 8;
    // The comm profile every exchange is timed by (model id 12), the checksum type (one sum byte) and the
    // reply-wait items of a read and of a write.
    static constexpr uint16_t kExchangeSelector = 12;
    static constexpr uint16_t kChecksumType = 2;
    static constexpr int16_t kReadWaitItem = 2;
    static constexpr int16_t kWriteWaitItem = 1;
    // The reply time of the control write that precedes the identity re-read of a status read.
    static constexpr uint32_t kControlReplyTime = 1000;
    // The byte the status read writes to the control register.
    static constexpr uint8_t kControlRefresh = 0x6F;
    // The most a request waits for the logger's minute to turn.
    static constexpr uint32_t kLongestMinuteWait = 3000;
    // The largest use count item 18 holds (seven bits).
    static constexpr int16_t kLargestUseCount = 127;

    enum : uint32_t {
        kRegionReadings = 1,
        kRegionRegisters = 3,
        kRegionConfig = 4,
    };
    enum : uint8_t {
        kCommandRead = 0x86,
        // A write's first byte is its length + 6.
        kWriteBias = 6,
        kAcknowledge = 0x13,
        // A read reply's header byte: kReplyHeaderBase | (0x10 + length + 3); the decode takes a block whose
        // first byte holds both bits of kReplyDataBits.
        kReplyHeaderBase = 0x80,
        kReplyDataBits = 0x90,
        kReplyLengthBias = 0x10 + 3,
        // The region-3 bit of an address's high byte.
        kRegisterBit = 0x80,
    };
    // Bits of a block's flags word the read list sets: the clock block (bit 2); the control write of a status
    // read (bits 0 and 5) and the identity read after it (bits 1 and 5).
    enum : uint16_t {
        kBlockControlWrite = 0x0001,
        kBlockAfterControl = 0x0002,
        kBlockClock = 0x0004,
        kBlockStatusRead = 0x0020,
        kBlockRead = 0x0080,
    };
    // Numbered operations (BuildOperationList).
    enum : uint32_t {
        kOperationLayout = 37,   // '%': the configuration bytes 48-55 (item 37, the layout version)
        kOperationIdentity = 40, // '(': the identity block
    };
    // How the logger's clock is taken (timeMode).
    enum : uint16_t {
        kTimeOffset = 0, // the computer's UTC time plus clockOffset (the clock as last read)
        kTimeLocal = 1,  // the computer's local time
        kTimeUtc = 2,    // the computer's UTC time
        kTimeGiven = 3,  // UTC plus clockOffset, the offset from a time given at configuration
    };
    // Bits of the status byte (item 22).
    enum : uint8_t {
        kStatusBit0 = 0x01,
        kStatusRunning = 0x02,
        kStatusConfigured = 0x04,
        kStatusLogging = 0x08,
        kStatusArmed = 0x20,
        kStatusWrapped = 0x40,
        kStatusCelsius = 0x80,
    };

    explicit Type13Model(ConnectionRecord* connection);
    ~Type13Model() override;

    // Type 14: clears what construction clears (the two types start alike).
    bool Init14();

    // ===== identity, capabilities, version check, state in a file, clock, name (Type13Model.cpp) =====

    // "%hu.%hu" of the version; false when it does not fit with its terminator.
    bool GetVersionText(char* buffer, uint32_t capacity) override;
    // The family code with bit 16 set (0x1000D or 0x1000E).
    uint32_t GetTypeCode() override;
    // The capability table (see Type13Model.cpp); ids it does not hold go to the base.
    bool QueryCapability(uint32_t id, void* out) override;
    // The model takes no settings by id: "not supported".
    bool SetCapability(uint32_t id, const void* value) override;
    // After the base part: timeMode (2 bytes), clockOffset (4), variant, controlBits, identityChecked (one
    // byte each), referenceTime. A stream that does not read back whole: 0x20000009, the model keeps what it
    // held; a time mode above 3 or a reference time that is not a date is refused the same way.
    bool ReadFrom(FileStream& stream) override;
    bool WriteTo(FileStream& stream) override;
    // 14 for a non-zero variant, else 13.
    uint32_t GetFamilyCode() override;
    // The version check (with or without a record): a record below 18 bytes 0x20000013; a record of the
    // other family 0x20000033 with the family number as context; once the layout version was taken, major 1
    // and layout 0 or 1, else 0x20000033 with "%hu" of the layout version; else the error is cleared, true.
    bool FormatFirmwareVersion(void* record) override;
    // kFamilyConstant.
    uint32_t FamilyQuery(uint32_t argument) override;
    // The logger's present time by timeMode (0x20000019 for a mode above 3).
    bool GetLoggerTime(DateTimeValue* time);
    // The model name: a prefix by product line and variant, the state's channel's type text, "-2-L"; a state
    // without a channel 0x20000029. False, nothing written, when it does not fit with its terminator.
    bool GetModelName(char* buffer, uint32_t capacity, const Type13State* state);
    // Needs the state's channel: here 0x20000029.
    bool GetModelName(char* buffer, uint32_t flag) override;

    // ===== the item table and item values (Type13ItemTable.cpp) =====

    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) override;
    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) override;
    // By id: u8 0-6, 9, 16, 22, 23, 37, 39; u16 7, 8, 10, 11, 18, 21, 28; u32 12, 15, 19, 29, 31, 34, 35;
    // i16 13, 24, 25, 36; text 14 (17 bytes), 26 (the password, at most 4 digits), 27 (the serial text);
    // raw 17 (116 bytes); double 30; nothing for 20, 32, 33, 38, 40 (answer 1). Null `out` only checks.
    // Only the bytes of the item that lie inside the block's data are read; an item the block does not
    // hold whole answers 0.
    uint32_t FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t selector) override;
    // The inverse, value in the form FormatItem gives it. Item 26 takes a text of 0 to 4 decimal digits
    // (anything else 0x20000019, the block unchanged); 32 and 33 a u32 (0 stores 00 00 AA); 27, 38, 39 and
    // 40 are accepted and not written.
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t selector) override;

    template <typename T> std::optional<T> Item(ByteBuffer& block, uint32_t itemId) {
        alignas(8) char out[kItemOutCapacity + 1] = {};
        if (FormatItem(out, block, itemId, 0) == 0) {
            return std::nullopt;
        }
        T value{};
        std::memcpy(&value, out, sizeof value);
        return value;
    }
    // A text item (14, 26, 27) as a string; empty when the item is not in the block.
    std::string ItemText(ByteBuffer& block, uint32_t itemId);
    template <typename T> bool SetItem(ByteBuffer& block, const T& value, uint32_t itemId) {
        return StoreItem(block, &value, itemId, 0) != 0;
    }

    // The serial text of the four serial bytes b0..b3 ("SE" or "VE", two letters, two 3-digit numbers).
    static std::string SerialText(const uint8_t* bytes);
    // The password text of the two BCD bytes; false (text empty) for a nibble from A to E.
    static bool PasswordText(const uint8_t* bytes, char* text, uint32_t capacity);
    // 0 to 4 decimal digits into two BCD bytes (0xF fills); false for anything else.
    static bool PackPassword(const char* text, uint8_t* bytes);

    // ===== requests, read lists, replies and identity (Type13Requests.cpp) =====

    // A read of the region's bytes into the set: the request (cut at 2048 and at the 8-byte page), the
    // expected reply's first byte and the result block. The length actually queued, 0 when nothing was.
    uint32_t AddReadRequest(BlockListSet& lists, uint32_t region, uint32_t address, uint32_t length,
                            uint16_t blockFlags = 0);
    // A write of the bytes at the address (cut at the allowed block length and 16); its 0x13 reply. No data:
    // 0x20000013. The length queued, 0 when nothing was.
    uint32_t AddWriteRequest(BlockListSet& lists, uint32_t region, uint32_t address, const uint8_t* data,
                             uint32_t length, uint16_t blockFlags = 0, uint32_t replyTime = 0);
    // The longest write allowed at the address: 8 when (address mod 16) < 8, else 16 - (address mod 16).
    static uint32_t WriteBlockLength(uint32_t address);
    // 37 the configuration bytes 48-55, 40 the identity block; any other 0.
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t flag) override;
    // Identity, clock, (status read: control write and identity re-read), the configuration in eight reads,
    // (readings: the readings memory, oldest first).
    // The status record is the request's `information`, the readings its `status` (with the device state);
    // the readings' end (the state's endBits / 8) is held at 180 or more. An end past 2048 queues the reads
    // up to 2048, then records 0x2000004B (extended value: the bytes beyond) and answers false.
    bool BuildReadList(BlockListSet& lists, void* request) override;
    // The identity block (version, model id 0, status byte, control bits) and the clock (reference time,
    // time mode 0, clock offset).
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // The wait for the logger's minute to turn, the clock filled into a clock write, the control bits merged
    // into a control write.
    bool PrepareRequest(ByteBuffer& block) override;
    // Nothing: an expected reply takes none of a request's preparation.
    bool PrepareExpected(ByteBuffer& block) override;
    // The identity block read by operation 40 (version words).
    bool TakeIdentity(ByteBuffer& reply) override;
    // The configuration bytes read by operation 37 (the layout version, item 37).
    bool CompleteIdentity(ByteBuffer& block) override;

    // ===== decoding (Type13Decode.cpp) =====

    bool DecodeImage(void* request, DeviceMemory& image) override;
    // The same from the result blocks of the read list.
    bool DecodeBlocks(InformationRequest& request, const BlockList& blocks);

    // ===== encoding (Type13Encode.cpp) =====

    // The writes that bring the logger to the configuration of an information request. What the logger
    // holds comes from the read side the device attached (AttachReadSide); the image given is the write side.
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    void AttachReadSide(TransferBuffer* readSide) { readSide_ = readSide; }
    TransferBuffer* ReadSide() const { return readSide_; }

    // ===== the model's fields =====

    uint16_t TimeMode() const { return timeMode_; }
    void SetTimeMode(uint16_t mode) { timeMode_ = mode; }
    const DateTimeValue& ReferenceTime() const { return referenceTime_; }
    void SetReferenceTime(const DateTimeValue& time) { referenceTime_ = time; }
    int32_t ClockOffset() const { return clockOffset_; }
    void SetClockOffset(int32_t seconds) { clockOffset_ = seconds; }
    uint8_t Variant() const { return variant_; }
    void SetVariant(uint8_t variant) { variant_ = variant; }
    uint8_t ControlBits() const { return controlBits_; }
    void SetControlBits(uint8_t bits) { controlBits_ = bits; }
    bool IdentityChecked() const { return identityChecked_ != 0; }
    void SetIdentityChecked(bool checked) { identityChecked_ = checked ? 1 : 0; }
    uint8_t StatusByte() const { return statusByte_; }
    void SetStatusByte(uint8_t status) { statusByte_ = status; }
    // The layout version (item 37's low nibble) as the last CompleteIdentity took it: the part's major.
    uint16_t LayoutVersion() const { return part_.VersionMajor(); }
    // The family code the decode writes into records: 14 for variant 1, else 13.
    uint32_t RecordFamilyCode() const { return variant_ == 1 ? 14 : 13; }

private:
    // Whether the model's connection is a serial line (a device loaded from a file has none).
    bool OnSerialLine() const;

protected:
    uint16_t timeMode_ = 0;
    DateTimeValue referenceTime_{};
    int32_t clockOffset_ = 0;
    uint8_t variant_ = 0;
    uint8_t controlBits_ = 0;
    uint8_t identityChecked_ = 0;
    uint8_t statusByte_ = 0;
    TransferBuffer* readSide_ = nullptr;
};

} // namespace kx
