#pragma once

#include "core/base/DateTimeValue.h"
#include "core/models/DeviceModel.h"
#include "devices/thermometer/ThermometerCommands.h"

#include <cstdint>
#include <string>
#include <vector>

// The handheld thermometer's model (device type 7): what the library knows of the instrument's memory and
// link. It builds the block lists the device object runs (the identify and preparation sequences, the
// read lists of the information and extended-information requests), watches every request and reply the
// device exchanges (link speed, memory reads clamped to the areas' sizes, the clock written at send time,
// what the replies tell of the instrument), checks the firmware it is talking to, and reads and writes the
// named items of the replies and memory areas.
//
// Memory areas and where the memory image keeps them:
//   area 1  image kind 3  database: header, products and processes/locations, name pool, user table
//   area 2  image kind 1  readings: fixed-size reading records
//   area 3  image kind 4  passwords: header and one password record per user
// Command replies are image kind 2, keyed by their code. Item offsets count from the start of a block's
// payload (the bytes behind its frame header and parameter block); a reply's items from payload byte 0,
// an area's from the area's address 0.
//
// Firmware generations: generation 2 is firmware 1.20 and later (16-byte database sub-entries, 10-byte
// readings), generation 1 anything earlier (12 and 9 bytes).
//
// Link speed. The link status reply (0xB9) gives a mask of the rates the instrument offers and the largest
// reply it sends. With a mask below 16 nothing above 9600 baud is offered: the speed level is 0, every
// speed request (0xBA) is skipped and the whole exchange runs at the comm profile's rate. With a mask of 16
// or more the model keeps the rate the instrument listens at and gives it to every request and reply it
// sees, so that port and instrument always agree:
//   - a speed request runs at the rate the instrument listens at; an accepted answer (payload byte 0 = 0)
//     moves the instrument, and with it every later exchange, to the rate asked; a refused one leaves it;
//   - a speed request asking for the rate already in force is skipped (it counts as done);
//   - the speed prefix before a command (a fill-in request to the highest rate offered, then a request for
//     9600 baud, both given up quietly when they fail) switches up once; its 9600 request only runs when
//     the request before it went unanswered, when the instrument may or may not have switched: sent at the
//     rate it may have moved to, it brings it back to 9600 either way (an instrument still at 9600 does
//     not understand it and stays there);
//   - the identify sequence's 9600 request brings the instrument back to 9600 before the identity request.
namespace kx {

namespace type7 {
struct UploadPlan;
}

class FileStream;
struct ExtendedInfoRequest;
struct InformationRequest;

// The operations AddTransfer and BuildOperationList know.
enum : uint32_t {
    kType7OperationPrepare = 5,   // preparation sequence (5 and 6)
    kType7OperationReset = 6,     // preparation sequence; the reset request's operation
    kType7OperationIdentify = 21, // identify sequence
};

// Image kinds of the areas.
enum : uint32_t {
    kType7ReadingsKind = 1,
    kType7ReplyKind = 2,
    kType7DatabaseKind = 3,
    kType7PasswordKind = 4,
};

// Capacity the buffer of GetModelName needs: the longest model code and its terminator.
constexpr uint32_t kType7ModelNameCapacity = 8;
// The longest text FormatItem writes (an item-7 text of 255 characters) and its terminator.
constexpr uint32_t kType7ItemTextCapacity = 256;

class Type7Model : public DeviceModel {
public:
    explicit Type7Model(ConnectionRecord* connection);
    ~Type7Model() override = default;

    // --- DeviceModel operations, in slot order ---

    // The thermometer's fixed limits and sizes (capability ids 42 to 75); every other id goes to the base.
    bool QueryCapability(uint32_t id, void* out) override;
    // Stores no value by id: 0x20000036.
    bool SetCapability(uint32_t id, const void* value) override;
    // The persisted state, in this order: the base header and its part (12 bytes), the clock reference (14
    // bytes), the further header (6 bytes), then protocol word (2 bytes), speed level, link speed, memory
    // capacity, reading count and the four area sizes (4 bytes each), every number low byte first.
    // Transfer size, clock offset, name limits and the rate of the line are not kept. A failed header ends
    // the operation with false; after that the stream records what fails, and the answer is true. A read
    // takes the numbers only when all of them came, and only sizes the file can stand behind: an area size
    // above the memory capacity, or an area a loaded device reads whole (the database and password areas,
    // the stored readings) larger than the rest of the file, is 0x20000009 with the stream's path and false.
    bool ReadFrom(FileStream& stream) override;
    bool WriteTo(FileStream& stream) override;
    uint32_t GetFamilyCode() override { return 7; }
    // The version check, with the words of a version record when one is given (its size field at least
    // 18, else 0x20000013), else with the model's own:
    //   1. the variant pair (the part's version words) must be (0, 0), (1, 1) or (2, 2): else 0x20000035;
    //   2. the protocol word must be 0: else 0x20000044 with the word as context ("%hu");
    //   3. unless bit 2 of the connection's selected access word is set, the firmware must be 1.00, 1.01
    //      or 1.20: else 0x2000002F with "major.minor" as context;
    //   4. an initialised database version other than 0.0 is a warning: 0x20000033 with "major.minor" of
    //      it as context, and the answer is still true; without one the connection's error is cleared.
    // A record carries no initialised version: the model's own is checked.
    bool FormatFirmwareVersion(void* record) override;
    // Approves a speed request (0xBA) for a link whose highest rate is `baud`: the rate the request asks
    // for is capped at it and the code of the capped rate written back (a rate without a code asks for
    // 9600). False for any other request, and when nothing is left to ask for.
    bool FamilyCheck(DeviceRequest* transfer, uint32_t baud) override;
    // Fills the records of an information request (an InformationRequest) from the image's replies and
    // first reading (Type7InfoCodec.h); the name limits of a 0xB1 reply become the model's. Never fails but
    // for a missing request (0x20000013).
    bool DecodeImage(void* request, DeviceMemory& image) override;
    // A group of the extended information (request: an ExtendedInfoRequest whose selector is the group and
    // kind the layout) out of the image: group 1 the database in layouts 0 to 3, group 2 the readings in
    // layouts 0 to 2, group 4 the users in layouts 0 and 1 (layout 0 answers the size alone), decoded by
    // Type7GroupDecoder.h in the display's scale. The users group also fills the device's user table. Any
    // other group or layout: 0x20000043 with the library's file as context. (Type7ModelGroups.cpp)
    bool DecodeExtendedInfo(void* request, DeviceMemory& image, DeviceBase* device) override;
    // Operation 21: the identity request (0xA0) into the transfer. Any other operation: 0x20000036.
    bool BuildOperationList(DeviceRequest& transfer, uint32_t operation, uint32_t secondItem) override;
    // Operation 21: the identify sequence ([0xBA 9600 when the speed level is not 0], 0xA0). Operations 5
    // and 6: the preparation sequence (0xB8; 0xBA fill-in and 0xBA 9600, both given up quietly; 0xC2; the
    // 13-byte database header, a read of area 1 at 0). `flag` sets bit 1 of each expected reply's flags,
    // `secondFlag` bit 12 of all three buffers. Any other operation builds nothing: 0x20000036.
    bool AddTransfer(BlockListSet& lists, uint32_t operation, uint32_t secondItem, bool flag, bool secondFlag) override;
    // The information request's read list (request: an InformationRequest): the identify sequence, 0xB8,
    // then with speed prefix 0xA2 (about or information record), 0xB0 (timing or display record), 0xB4
    // (information record), 0xC2 (memory, download or status record), and the readings read (download or
    // status record; once, however the status record is set).
    bool BuildReadList(BlockListSet& lists, void* request) override;
    // The extended-information read list (request: an ExtendedInfoRequest whose kind is the layout and
    // selector the group): layout 0 is refused with 0x20000043 and the library's file as context. Then
    // the identify sequence, 0xB8, 0xA2 and 0xC2 with prefix, area 1 whole (unless the list holds a
    // database block), for group 2 the readings read (unless it holds a readings block), for group 4 area
    // 3 whole (unless it holds a password block); every memory read with speed prefix.
    bool BuildExtendedInfoList(BlockListSet& lists, void* request) override;
    // The settings requests of SetInfo for an information request, read against the image
    // (PlanType7Settings): the readings cleared, the settings block, the clock; each with speed prefix. The
    // clock offset of the request's clock mode becomes the model's. A missing request: 0x20000013.
    bool EncodeConfiguration(BlockListSet& lists, void* request, DeviceMemory& image) override;
    // The upload of a database (group 1, layouts 1 to 3) or a user list (group 4, layout 1) of an
    // ExtendedInfoRequest: device type 7 (else 0x20000029), group 1 or 4 (else, and for another layout,
    // 0x20000043 with the library's file as context), no readings in the instrument (else 0x20000040).
    // The new area images come from the records and the image's areas 1 and 3 (Type7Upload.h), the area
    // sizes from the model, each replaced by the image's last area-size request where it holds one. Both
    // images unchanged: 0xD0 and 0xD6 of the readings area. Else the identify sequence, 0xB8, 0xD0 of areas
    // 1, 3 and 2, 0xC0 when the sizes change, 0xD6 of area 2, the memory writes of the password area when
    // it is written and 0xD6 of area 3, then those of the database area and 0xD6 of area 1; every command
    // after 0xB8 with speed prefix, memory writes in chunks of the transfer size less 8.
    bool EncodeExtendedInfo(BlockListSet& lists, void* request, DeviceMemory& image) override;
    // What the replies tell (command blocks only): 0xA1 the memory capacity and reading count; 0xB1 the
    // name limits; 0xB5 the clock reference (the exchange time; without one the computer's clock when none
    // was taken yet); 0xB9 the speed level, link speed and transfer size; 0xBB the outcome of a speed
    // request; 0xC0 and 0xC3 the area sizes. A reply too short for what it tells changes nothing. Always
    // true.
    bool OnReply(ByteBuffer& block, const SystemTime* time) override;
    // Run before each exchange: rates of the line (command blocks), memory reads clamped to the area
    // sizes, the clock filled into a set-clock request (0xB6). Always true.
    bool PrepareReply(ByteBuffer& block) override;
    bool PrepareRequest(ByteBuffer& block) override;
    bool PrepareExpected(ByteBuffer& block) override;
    // Takes the identity reply (0xA1 with more than 64 data bytes; else 0x20000029): firmware version,
    // model id, variant pair, protocol word and memory capacity; the initialised version becomes 0.0.
    // Then the version check. Version bytes that are no BCD number: 0x2000001F.
    bool TakeIdentity(ByteBuffer& reply) override;
    // TakeDatabaseVersion. A model whose state was read from a file then checks the area table it now holds
    // (from the replies the file's image keeps) as ReadFrom checks the state's: an area it reads whole that
    // is larger than the file is 0x20000009 with the file's path, false.
    bool CompleteIdentity(ByteBuffer& block) override;
    // The item table; item 21 and unknown items are not readable (false). Items 32 and 33 are the flags
    // word and password text of user `selector`.
    bool GetItem(InfoItem& descriptor, uint32_t itemId, uint32_t selector) override;
    // Reads an item out of a block of its image kind into `out`, which holds kType7ItemTextCapacity bytes
    // (u16, u32, double, text, a 16-byte date and time, or the serial text); 1, or 0 when the block is of
    // another kind or does not hold the whole item. A serial number whose bytes are no BCD number (bytes 0, 1, 3 above
    // 0x99, byte 2 above 0x53) gives an empty text and 0x2000001F unless bit 0 of the selected access word is set; a
    // clock that is no date and time gives 0x2000001F.
    uint32_t FormatItem(char* out, ByteBuffer& block, uint32_t itemId, uint32_t selector) override;
    // 1 when the block is of the item's kind and the item's offset lies within the block's payload.
    uint32_t HasItem(ByteBuffer& block, uint32_t itemId, uint32_t selector) override;
    // Writes an item's value into a block that holds the whole item: the item's own bytes only. Without a
    // value: 1 and nothing written. An item that cannot be written: 0.
    uint32_t StoreItem(ByteBuffer& block, const void* value, uint32_t itemId, uint32_t selector) override;
    // The model code of the variant ("KX-01", "HY-01", "ROQ-01") into a buffer of at least
    // kType7ModelNameCapacity bytes. Flag 0 or no buffer: 0x20000029. An unknown variant: an empty text.
    bool GetModelName(char* buffer, uint32_t flag) override;

    // --- Further operations ---

    // The database version in the first byte of area 1 (a block of image kind 3 at address 0 holding data
    // behind its prefixes; else 0x20000029): its high and low nibble. Then the version check.
    bool TakeDatabaseVersion(ByteBuffer& block);
    // Operation 6: a made-up answer to a read of the database header that says "empty database": a memory
    // read reply of image kind 3 for area 1, address 0, two bytes, both 0. Any other operation: false.
    bool BuildResetRequest(ByteBuffer& out, uint32_t operation);
    // Fills the records of an information request with the instrument's defaults. Always true.
    bool FillDefaults(InformationRequest& request);
    // A 0xC0 exchange's reply and expected reply as the instrument's answers to it would be.
    bool MakeAreaSizeReply(DeviceRequest& exchange);
    // Fills the clock of a set-clock request (0xB6): the computer's UTC clock plus the clock offset.
    bool FillClock(ByteBuffer& request);
    // Whether a read of `bytes` of an area from address 0 can be served: always on a line; for a model whose
    // state was read from a file, only within what that file holds behind the state (its image), else
    // 0x20000009 with the file's path and false.
    bool AreaFitsFile(uint64_t bytes);

    // --- Shared routines ---

    // Speed codes of the command set; DecodeSpeed without a code decodes the speed level.
    static uint8_t EncodeSpeed(uint32_t baud) { return EncodeSpeedCode(baud); }
    uint32_t DecodeSpeed(int32_t code = -1) const;
    // Area sizes out of a 0xC0 request or 0xC3 reply: whole 6-byte entries (id, 0, u32 size) of the
    // payload L says it has and the block holds. Ids below `count` take their size; a size above the
    // memory capacity is taken as 0. False for any other block.
    bool ParseAreaSizes(uint32_t* values, uint32_t count, const ByteBuffer& block) const;
    // Whether the block is a 0xD0 or 0xD6 request that lists the area id.
    static bool ListsArea(const ByteBuffer& block, uint8_t id);
    // False for no text or an empty one; true when every character is at least 0x20.
    static bool IsPrintableText(const char* text);
    // Bit 0: item 11, bit 1: item 18 of a database block.
    bool ReadDatabaseFlags(uint32_t& out, ByteBuffer& block);
    static bool BothZero(uint16_t a, uint16_t b) { return a == 0 && b == 0; }
    // Generation 2 (firmware 1.20 and later).
    bool IsGeneration2() const;
    // Bytes of one stored reading (capability 74): 10 in generation 2, else 9.
    uint32_t ReadingSize() const { return IsGeneration2() ? 10 : 9; }

    // --- State ---

    uint16_t ProtocolWord() const { return protocolWord_; }
    uint32_t SpeedLevel() const { return speedLevel_; }
    uint32_t LinkSpeed() const { return linkSpeed_; }
    uint32_t TransferSize() const { return transferSize_; }
    uint32_t MemoryCapacity() const { return memoryCapacity_; }
    uint32_t ReadingCount() const { return readingCount_; }
    void SetReadingCount(uint32_t count) { readingCount_ = count; }
    uint32_t AreaSize(uint32_t area) const { return area < 4 ? areaSizes_[area] : 0; }
    void SetAreaSize(uint32_t area, uint32_t size) {
        if (area < 4) {
            areaSizes_[area] = size;
        }
    }
    int32_t ClockOffset() const { return clockOffset_; }
    void SetClockOffset(int32_t seconds) { clockOffset_ = seconds; }
    uint16_t NameLimit(uint32_t index) const { return index < 4 ? nameLimits_[index] : 0; }
    void SetNameLimit(uint32_t index, uint16_t limit) {
        if (index < 4) {
            nameLimits_[index] = limit;
        }
    }
    const DateTimeValue& ClockReference() const { return clockReference_; }
    uint16_t InitialisedVersion(uint32_t index) const { return index < 3 ? initialisedVersion_[index] : 0; }
    // The rate the instrument listens at as far as the model knows; 0: the comm profile's rate.
    uint32_t LineRate() const { return lineRate_; }

private:
    // A speed request on its way: the rate it runs at, the rate it asks for, and whether its outcome is
    // the rate asked whatever happens to it.
    struct SpeedExchange {
        bool active = false;
        bool settles = false;
        uint32_t exchangeRate = 0;
        uint32_t targetRate = 0;
    };

    enum class Hook { Reply, Request, Expected };

    // The write list of an upload once its images are made and its plan is settled.
    bool AddUploadList(BlockListSet& lists, const type7::UploadPlan& plan, const std::vector<uint8_t>& database,
                       const std::vector<uint8_t>& passwords);

    bool CheckVersion(uint16_t major, uint16_t minor, uint16_t variantMajor, uint16_t variantMinor);
    uint32_t CurrentRate() const;
    void SettleSpeedExchange();
    void PrepareSpeedRequest(ByteBuffer& block);
    void ClampMemoryRead(ByteBuffer& block, Hook hook);
    uint32_t SelectedAccessWord() const;

    DateTimeValue clockReference_{};
    DeviceModelHeader furtherHeader_; // kept with the persisted state only
    uint16_t protocolWord_ = 0;
    uint32_t speedLevel_ = 0;
    uint32_t linkSpeed_ = 0;
    uint32_t transferSize_ = 0;
    uint32_t memoryCapacity_ = 0;
    uint32_t readingCount_ = 0;
    uint32_t areaSizes_[4] = {};
    // The bytes the file behind a state read from one holds after it (unbounded for an instrument's state),
    // and its path.
    uint64_t fileHolds_ = UINT64_MAX;
    std::string filePath_;
    int32_t clockOffset_ = 0;
    uint16_t nameLimits_[4] = {15, 15, 20, 15};
    uint16_t initialisedVersion_[3] = {};

    // The line: the rate the instrument listens at (0: the profile's), and, after a speed request that
    // went unanswered, the rate it may have moved to instead.
    uint32_t lineRate_ = 0;
    bool rateUncertain_ = false;
    uint32_t otherRate_ = 0;
    SpeedExchange speedExchange_;
};

} // namespace kx
