/*
 * Builds the messages for the thermometer's numbered commands, filling three buffers per exchange:
 * the request, the reply buffer with the size and header it will need, and, when present, the
 * start the reply must match. A table gives each command's wait item, reply size and reply shape.
 * The public methods check and encode their arguments, then drive one Builder, whose order is
 * fixed: Start writes code and length, the Put calls append the payload, and Finish derives the
 * two reply buffers by copying the request. Header changes a method makes itself must therefore
 * fall between Start and Finish, or the copies miss them.
 */
#include "devices/thermometer/ThermometerCommands.h"

#include "core/base/ErrorCodes.h"
#include "core/base/ErrorReport.h"
#include "devices/thermometer/ThermometerFrame.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kx {

namespace {

using Shape = ThermometerReplyShape;

// code, reply-delay item, P, reply shape, parameters, sent by an operation
constexpr ThermometerCommand kCommands[] = {
    {0xA0, 23, 64, Shape::Fixed, false, true},     {0xA2, 13, 7, Shape::Variable, false, true},
    {0xA4, 18, 1, Shape::Fixed, false, true},      {0xA6, 7, 12, Shape::Fixed, false, false},
    {0xA8, 21, 1, Shape::Fixed, false, false},     {0xB0, 4, 10, Shape::Fixed, false, true},
    {0xB4, 8, 12, Shape::Fixed, false, true},      {0xB6, 22, 1, Shape::Fixed, false, true},
    {0xB8, 2, 12, Shape::Fixed, false, true},      {0xBA, 1, 1, Shape::Fixed, false, true},
    {0xBC, 3, 1, Shape::Fixed, false, false},      {0xC0, 19, 1, Shape::Fixed, false, true},
    {0xC2, 14, 18, Shape::Variable, false, true},  {0xC4, 15, 2, Shape::Variable, false, false},
    {0xD0, 10, 1, Shape::Fixed, false, true},      {0xD2, 12, 1, Shape::Fixed, true, true},
    {0xD4, 11, 8, Shape::MemoryRead, true, true},  {0xD6, 9, 1, Shape::Fixed, false, true},
    {0xE2, 16, 8, Shape::MemoryRead, true, false}, {0xE4, 17, 1, Shape::Fixed, true, false},
};

constexpr uint16_t kExchangeSelector = 7; // the comm profile of model id 7
constexpr uint32_t kParameterLength = 8;  // the memory commands' parameter block
// L is a two-byte field, so this is the longest payload it can state.
constexpr uint32_t kMaxPayload = 0xFFFF;
// The most a memory command moves: its L (or its reply's) is n + 8.
constexpr uint32_t kMaxMemoryCount = kMaxPayload - kParameterLength;

// Flags of the speed request: not kept in the memory image, bit 5, and the device checks that the link
// can run the rate.
constexpr uint16_t kSetSpeedFlags = kBlockNotInImage | 0x0020 | 0x0040;
// The marker occupies the six bits from here up; the ten bits below belong to other options and
// must survive when it is stored.
constexpr uint16_t kReplyOptionsCountShift = 10;
// The identity request is the presence check made before every device call: on a serial line it always
// goes to the instrument, never answered from the replies kept on the read side.
constexpr uint16_t kNeverFromCache = 0x0002;

struct SpeedCode {
    uint32_t baud;
    uint8_t code;
};
// One row for each bit of a byte, so that any nonzero speed mask reduced to its highest bit finds
// a row in DecodeSpeedCode.
constexpr SpeedCode kSpeedCodes[] = {{1200, 0x01},  {2400, 0x02},  {4800, 0x04},  {9600, 0x08},
                                     {19200, 0x10}, {38400, 0x20}, {57600, 0x40}, {115200, 0x80}};
constexpr uint32_t kDefaultBaud = 9600;
// Must stay the code of kDefaultBaud in the table above, or an unlisted rate would be encoded as
// one speed and a zero code decoded as another.
constexpr uint8_t kDefaultSpeedCode = 0x08;

// Where the configuration block keeps the settings' flag bits: payload byte, its mask, and the bits of
// ThermometerSettings::flags that go there (shifted to the mask's lowest bit).
struct SettingPlace {
    uint8_t byte;
    uint8_t mask;
    uint8_t flagBits;
};
// Flags 0x26 show the mapping: display mode 2 becomes 0x10 and bit 2 becomes 0x04 in byte 0,
// giving 0x14, while bit 5 becomes 0x80 in byte 1.
constexpr SettingPlace kSettingPlaces[] = {
    {0, 0x18, 0x03}, // display mode
    {0, 0x04, 0x04}, {0, 0x02, 0x08}, {0, 0x01, 0x10}, {1, 0x80, 0x20},
};
// Lies outside the masks listed for byte 0, which together cover 0x1F, so setting it cannot
// disturb a display flag.
constexpr uint8_t kFahrenheitBit = 0x80; // byte 0
constexpr uint16_t kScaleFahrenheit = 2;

// Limits of the three timing values and their units.
constexpr double kFirstTimingMax = 15300.0;
// Seconds to minutes: the limit of 15300 s divided by 60 is 255, exactly the largest value the
// byte holds.
constexpr double kFirstTimingUnit = 60.0;
constexpr double kSecondTimingMax = 255.0;
constexpr double kSecondTimingUnit = 1.0;
constexpr double kThirdTimingMax = 255.0;
constexpr double kThirdTimingMin = 0.0;

// A limited timing value as its byte, truncated toward zero; what lies outside a byte (a negative value
// the limits let through, or no number at all) is held to it rather than converted out of range.
uint8_t TimingByte(double value) {
    // Written as a negated comparison because every comparison with NaN is false: NaN lands here
    // and becomes 0 along with zero and negative values.
    if (!(value > 0.0)) {
        return 0;
    }
    // The upper bound is tested before the cast, since converting a double that does not fit the
    // integer type is undefined behaviour. A value of 1.5 gives 1, and infinity gives 255.
    return value >= 255.0 ? 255 : static_cast<uint8_t>(std::trunc(value));
}

} // namespace

std::span<const ThermometerCommand> ThermometerCommandSet() {
    return kCommands;
}

// The pointer refers to the constant table, so it stays valid for the whole run and callers
// neither copy nor free it.
const ThermometerCommand* FindThermometerCommand(uint8_t code) {
    for (const ThermometerCommand& command : kCommands) {
        if (command.code == code) {
            return &command;
        }
    }
    return nullptr;
}

// Not an exact inverse of DecodeSpeedCode: 14400 has no row, encodes as 0x08 and decodes to 9600.
// Callers needing the rate actually requested must decode the code again, as RequestSetSpeed does.
uint8_t EncodeSpeedCode(uint32_t baud) {
    if (baud == 0) {
        return 0;
    }
    for (const SpeedCode& speed : kSpeedCodes) {
        if (speed.baud == baud) {
            return speed.code;
        }
    }
    return kDefaultSpeedCode;
}

uint32_t DecodeSpeedCode(uint8_t code) {
    if (code == 0) {
        return kDefaultBaud;
    }
    // Keeps only the fastest rate of a mask: 0x0A, which offers 2400 and 9600, is reduced to 0x08
    // and yields 9600.
    const uint8_t highest = static_cast<uint8_t>(std::bit_floor(code));
    for (const SpeedCode& speed : kSpeedCodes) {
        if (speed.code == highest) {
            return speed.baud;
        }
    }
    return kDefaultBaud;
}

uint32_t AreaKindOfSelector(uint8_t area) {
    switch (area) {
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 4;
    case 4:
        return 6;
    case 5:
        return 5;
    case 240:
        return 7;
    case 241:
        return 8;
    default:
        // A selector outside the list is not an error; the block simply keeps the keyed kind that
        // Start gave it.
        return kAreaKeyed;
    }
}

uint32_t MemoryChunkSize(uint32_t transferSize) {
    // The comparison also keeps the unsigned subtraction from wrapping. A transfer size of 256
    // gives 248, 9 gives 1, and 8 or less gives 8.
    return transferSize > kParameterLength ? transferSize - kParameterLength : kParameterLength;
}

uint16_t AreaUpdateCloseWait(uint32_t databaseAreaSize) {
    // 0.138 ms a byte in whole numbers, which truncates exactly as the decimal product does.
    const uint64_t wait = 400 + uint64_t{databaseAreaSize} * 138 / 1000;
    // The sum is formed in 64 bits and held at the field's maximum, so a large area cannot wrap
    // round to a short wait. 100000 bytes give 400 + 13800 = 14200 ms; from 471993 bytes on the
    // result is 65535.
    return static_cast<uint16_t>(std::min<uint64_t>(wait, 0xFFFF));
}

// The common build steps of one exchange, in order: Start (header and reservation of the request, code
// and L), Put (the payload), then Finish (region length, reply buffer, expected reply). Each answers false
// once something failed, with the failure recorded.
class ThermometerCommands::Builder {
public:
    // The code must be one from the table, because the lookup result is dereferenced at once. The
    // buffers, by contrast, may still be null here; HasBuffers checks them before use.
    Builder(ConnectionRecord* connection, DeviceRequest& exchange, uint8_t code)
        : connection_(connection), reply_(exchange.buffers[0]), request_(exchange.buffers[1]),
          expected_(exchange.buffers[2]), command_(*FindThermometerCommand(code)) {}

    // Dereferences without a check, so call it only after HasBuffers or Start has succeeded.
    ByteBuffer& Request() { return *request_; }

    // The reply buffer and the request must be there; the expected reply may be missing.
    bool HasBuffers() { return (reply_ != nullptr && request_ != nullptr) || Fail(kErrorObjectMissing); }

    // Takes a 64-bit length so that a caller's product, such as entries times six, reaches the
    // limit check unwrapped and is refused before it is narrowed.
    bool Start(uint64_t payloadLength) {
        if (!HasBuffers()) {
            return false;
        }
        if (payloadLength > kMaxPayload) {
            return Fail(kErrorBadArgument);
        }
        payloadLength_ = static_cast<uint32_t>(payloadLength);
        ByteBuffer& request = *request_;
        // Clears the header first, because the exchange's buffer may have served an earlier
        // command; everything set below, or later by the calling method, builds on this state.
        request.ResetHeader();
        request.areaKind = kAreaKeyed;
        request.address = command_.code;
        // Low byte 3 for code and L, high byte 8 for a parameter block: 0x0803 for a memory
        // command, 0x0003 for the others.
        request.prefixLengths =
            static_cast<uint16_t>(kThermometerHeaderLength | (command_.hasParameters ? kParameterLength << 8 : 0));
        request.exchangeSelector = kExchangeSelector;
        request.replyChecksumType = kThermometerChecksumType;
        request.exchangeParameter = 0;
        request.AddItem(command_.delayItem, 1);
        // Set here, before Finish copies the request, so the reply buffer carries the same
        // description of where its length is found.
        if (command_.reply == Shape::Variable) {
            request.flags |= kThermometerVariableReplyFlags;
            request.replyLengthDescriptor = kThermometerVariableReplyDescriptor;
        }
        // Room for the whole message, so that the device can frame it without growing it again.
        const uint32_t room = payloadLength_ + kThermometerFrameOverhead;
        if (!request.Reserve(room)) {
            return OutOfMemory(room);
        }
        // The code goes in byte 0 and the zeroed bytes 1 and 2 receive L, low byte first. L is
        // thus fixed before any payload is put, which is why Finish checks it.
        uint8_t head[kThermometerHeaderLength] = {command_.code};
        platform::StoreLE16(head + 1, static_cast<uint16_t>(payloadLength_));
        return Put(head, sizeof head);
    }

    // Appends at the end of the request, so the order of Put calls is the byte order on the wire.
    bool Put(const void* bytes, uint32_t count) {
        if (!request_->Append(bytes, count)) {
            return OutOfMemory(uint64_t{request_->Length()} + count);
        }
        return true;
    }
    bool PutByte(uint8_t value) { return Put(&value, 1); }
    bool PutU16(uint16_t value) {
        uint8_t bytes[2];
        platform::StoreLE16(bytes, value);
        return Put(bytes, sizeof bytes);
    }
    bool PutU32(uint32_t value) {
        uint8_t bytes[4];
        platform::StoreLE32(bytes, value);
        return Put(bytes, sizeof bytes);
    }

    // `replyPayload`: P. `memoryCount`: the n bytes a memory command moves, which is the region length of
    // its request and of a memory read's reply.
    bool Finish(uint32_t replyPayload, uint32_t memoryCount = 0) {
        ByteBuffer& request = *request_;
        // Catches a builder whose Put calls disagree with the length it gave Start. Without this
        // check the message would go on with an L that does not describe its bytes.
        if (request.Length() != kThermometerHeaderLength + payloadLength_) {
            return Fail(kErrorInternal); // the payload put does not match the L written
        }
        // A reply's code is its command's plus one: 0xA0 is answered with 0xA1.
        const uint8_t replyCode = static_cast<uint8_t>(command_.code + 1);
        uint8_t replyHead[kThermometerHeaderLength] = {replyCode};
        platform::StoreLE16(replyHead + 1, static_cast<uint16_t>(replyPayload));

        const bool isMemoryCommand = command_.hasParameters;
        const bool isIdList =
            command_.code == kThermometerBeginAreaUpdate || command_.code == kThermometerEndAreaUpdate;
        // Three meanings of the region length: the data bytes moved for a memory command, the
        // number of ids for the two update commands, and otherwise the whole of code, L and
        // payload. It must be set before the copies below; the reply then gets its own value,
        // while the expected reply keeps this one.
        request.regionLength = isMemoryCommand ? memoryCount : isIdList ? payloadLength_ : request.Length();

        ByteBuffer& reply = *reply_;
        // Copying the request gives the reply its header settings as well as its bytes, which for
        // a memory read include the parameters the instrument echoes.
        if (!reply.Assign(request)) {
            return OutOfMemory(request.Capacity());
        }
        // Only a keyed block uses the command code as its address. For a block of a memory area
        // the address is a position in that area, and the reply must keep it unchanged.
        if (reply.areaKind == kAreaKeyed) {
            reply.address += 1; // the reply is kept under its own code
        }
        const uint32_t replyLength = kThermometerHeaderLength + replyPayload;
        // Never asks for less than the buffer already has. An identity reply with P = 64 needs 72
        // bytes with the frame around it.
        const uint32_t room = std::max(reply.Capacity(), replyPayload + kThermometerFrameOverhead);
        if (!reply.Reserve(room)) {
            return OutOfMemory(room);
        }
        // What the copy holds past the reply's length, or past the request's bytes, is cleared, so a
        // reused buffer carries nothing stale.
        const uint32_t kept = std::min(reply.Length(), replyLength);
        reply.Fill(0, reply.Capacity() - kept, kept);
        // Replaces the copied request head with the reply's code and P; the bytes behind it stay
        // as the copy and the clearing left them.
        if (!reply.SetLength(replyLength) || !reply.WriteAt(replyHead, sizeof replyHead, 0)) {
            return OutOfMemory(room);
        }
        reply.regionLength = command_.reply == Shape::MemoryRead ? memoryCount : replyPayload;

        if (expected_ != nullptr) {
            ByteBuffer& expected = *expected_;
            if (!expected.Assign(request)) {
                return OutOfMemory(request.Capacity());
            }
            // How much of the reply can be known in advance. A variable reply may be longer than
            // P, so its L cannot be compared and only the code counts; a memory read also repeats
            // its parameters, which the copied request already holds in the right place.
            const uint32_t checked = command_.reply == Shape::Variable     ? 1
                                     : command_.reply == Shape::MemoryRead ? kThermometerHeaderLength + kParameterLength
                                                                           : kThermometerHeaderLength;
            // Writes one byte for a variable reply and the full three otherwise, never more than
            // the length just set.
            if (!expected.SetLength(checked) || !expected.WriteAt(replyHead, std::min(checked, 3u), 0)) {
                return OutOfMemory(checked);
            }
        }
        return true;
    }

    // Always returns false, so a caller can record the failure and leave in a single return
    // statement.
    bool Fail(uint32_t code, uint32_t extended = 0) {
        ReportError(connection_, code, extended);
        return false;
    }

private:
    bool OutOfMemory(uint64_t bytes) {
        // The extended value has 32 bits, so a larger byte count is reported as the maximum rather
        // than truncated to a misleading small one.
        return Fail(kErrorOutOfMemory, static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu)));
    }

    ConnectionRecord* connection_;
    ByteBuffer* reply_;
    ByteBuffer* request_;
    ByteBuffer* expected_;
    const ThermometerCommand& command_;
    // The L promised to Start, kept so that Finish can compare it with what was really put.
    uint32_t payloadLength_ = 0;
};

// Serves the commands whose request is just the code and L = 0; the table alone decides the
// reply's size and shape.
bool ThermometerCommands::BuildEmpty(DeviceRequest& exchange, uint8_t code) {
    Builder build(connection_, exchange, code);
    return build.Start(0) && build.Finish(FindThermometerCommand(code)->replyPayload);
}

bool ThermometerCommands::RequestIdentity(DeviceRequest& exchange) {
    Builder build(connection_, exchange, kThermometerIdentity);
    if (!build.Start(0)) {
        return false;
    }
    // This flag is why identity does not go through BuildEmpty: it has to be added after Start has
    // reset the header and before Finish copies it.
    build.Request().flags |= kNeverFromCache;
    return build.Finish(FindThermometerCommand(kThermometerIdentity)->replyPayload);
}

bool ThermometerCommands::RequestConfiguration(DeviceRequest& exchange) {
    return BuildEmpty(exchange, kThermometerConfiguration);
}

bool ThermometerCommands::RequestNameLimits(DeviceRequest& exchange) {
    return BuildEmpty(exchange, kThermometerNameLimits);
}

bool ThermometerCommands::RequestClock(DeviceRequest& exchange) {
    return BuildEmpty(exchange, kThermometerClock);
}

bool ThermometerCommands::RequestLinkStatus(DeviceRequest& exchange) {
    return BuildEmpty(exchange, kThermometerLinkStatus);
}

bool ThermometerCommands::RequestAreaTable(DeviceRequest& exchange) {
    return BuildEmpty(exchange, kThermometerAreaTable);
}

bool ThermometerCommands::RequestCommandA6(DeviceRequest& exchange) {
    return BuildEmpty(exchange, kThermometerCommandA6);
}

bool ThermometerCommands::RequestCommandC4(DeviceRequest& exchange) {
    return BuildEmpty(exchange, kThermometerCommandC4);
}

bool ThermometerCommands::RequestSetSpeed(DeviceRequest& exchange, uint32_t baud, uint16_t marker) {
    Builder build(connection_, exchange, kThermometerSetSpeed);
    const uint8_t code = EncodeSpeedCode(baud);
    const uint8_t payload[] = {code, 0x00, 0x01, 0x00};
    if (!build.Start(sizeof payload) || !build.Put(payload, sizeof payload)) {
        return false;
    }
    ByteBuffer& request = build.Request();
    // Takes the rate from the code rather than from the argument, so the exchange uses the speed
    // the instrument is told. For baud 0 the parameter stays at the 0 Start wrote.
    if (baud != 0) {
        request.exchangeParameter = DecodeSpeedCode(code);
    }
    // Only the marker's low six bits are kept: 5 is stored as 0x1400, and 0x41 as 0x0400, the same
    // as marker 1.
    request.replyOptions = static_cast<uint16_t>((request.replyOptions & ((1u << kReplyOptionsCountShift) - 1)) |
                                                 ((marker & 0x3Fu) << kReplyOptionsCountShift));
    request.flags |= kSetSpeedFlags;
    return build.Finish(1);
}

bool ThermometerCommands::WriteConfiguration(DeviceRequest& exchange, const ThermometerSettings& settings,
                                             const char* text) {
    // The scan stops at the limit, so a text without a terminator within 64 characters is cut
    // there and not read further.
    const uint32_t n = text == nullptr ? 0 : static_cast<uint32_t>(strnlen(text, kThermometerTextLimit));

    const double first = std::min(settings.timing[0], kFirstTimingMax);
    double second = std::min(settings.timing[1], kSecondTimingMax);
    // Compared while both are still in seconds, before the first is turned into minutes. Timings
    // of 90, 120 and 300 become 1 minute, 90 and 255. A first value of zero or below sets no cap
    // on the second.
    if (first > 0.0) {
        second = std::min(second, first);
    }
    const double third = std::max(std::min(settings.timing[2], kThirdTimingMax), kThirdTimingMin);

    uint8_t head[7] = {0x00,
                       0x00,
                       TimingByte(first / kFirstTimingUnit),
                       TimingByte(second / kSecondTimingUnit),
                       TimingByte(third),
                       0x00,
                       static_cast<uint8_t>(n)};
    for (const SettingPlace& place : kSettingPlaces) {
        // Moves the flag bits down to bit 0 and then up to the lowest bit of the mask, so a table
        // row needs no shift counts of its own.
        const uint32_t value = (settings.flags & place.flagBits) >> std::countr_zero(place.flagBits);
        head[place.byte] = static_cast<uint8_t>((head[place.byte] & ~place.mask) |
                                                ((value << std::countr_zero(place.mask)) & place.mask));
    }
    if (settings.scale == kScaleFahrenheit) {
        head[0] |= kFahrenheitBit;
    }

    Builder build(connection_, exchange, kThermometerWriteConfiguration);
    // The chain stops at the first failure, which has already been recorded. The payload is at
    // most 7 + 64 = 71 bytes.
    return build.Start(sizeof head + n) && build.Put(head, sizeof head) && build.Put(text, n) && build.Finish(1);
}

bool ThermometerCommands::SetClock(DeviceRequest& exchange) {
    const uint8_t clock[12] = {};
    Builder build(connection_, exchange, kThermometerSetClock);
    return build.Start(sizeof clock) && build.Put(clock, sizeof clock) && build.Finish(1);
}

bool ThermometerCommands::WriteAreaSizes(DeviceRequest& exchange, std::span<const ThermometerAreaSize> entries) {
    Builder build(connection_, exchange, kThermometerWriteAreaSizes);
    // Checked ahead of the arguments so that a missing buffer is reported as such even when the
    // list is empty too.
    if (!build.HasBuffers()) {
        return false;
    }
    if (entries.empty()) {
        return build.Fail(kErrorBadArgument);
    }
    // Starts at 1 because the first entry is taken whatever its id. Ids 1, 2, 0, 5 give a count of
    // 2 and L = 12.
    size_t count = 1;
    while (count < entries.size() && entries[count].id != 0) {
        ++count;
    }
    if (!build.Start(uint64_t{count} * 6)) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        // Six bytes an entry, matching the length given to Start: id 1 with size 0x1234 goes out
        // as 01 00 34 12 00 00.
        if (!build.PutByte(static_cast<uint8_t>(entries[i].id)) || !build.PutByte(0x00) ||
            !build.PutU32(entries[i].size)) {
            return false;
        }
    }
    return build.Finish(1);
}

bool ThermometerCommands::BuildIdList(DeviceRequest& exchange, uint8_t code, std::span<const uint8_t> ids,
                                      uint16_t extraWait) {
    Builder build(connection_, exchange, code);
    if (!build.HasBuffers()) {
        return false;
    }
    if (ids.empty()) {
        return build.Fail(kErrorBadArgument);
    }
    size_t count = 1;
    while (count < ids.size() && ids[count] != 0) {
        ++count;
    }
    if (!build.Start(count) || !build.Put(ids.data(), static_cast<uint32_t>(count))) {
        return false;
    }
    // Set once Start has reset the header, and before Finish, so the reply copy is made from a
    // request that already has the longer wait.
    build.Request().extraWait = extraWait;
    return build.Finish(1);
}

bool ThermometerCommands::BeginAreaUpdate(DeviceRequest& exchange, std::span<const uint8_t> ids) {
    return BuildIdList(exchange, kThermometerBeginAreaUpdate, ids, 0);
}

bool ThermometerCommands::EndAreaUpdate(DeviceRequest& exchange, std::span<const uint8_t> ids,
                                        uint32_t databaseAreaSize) {
    return BuildIdList(exchange, kThermometerEndAreaUpdate, ids, AreaUpdateCloseWait(databaseAreaSize));
}

// Shared by both pairs of memory commands; the table's reply shape tells reads from writes.
// Reading 16 bytes sends L = 8 and expects P = 24, while writing 16 bytes sends L = 24 and expects
// the table's P = 1.
bool ThermometerCommands::BuildMemoryCommand(DeviceRequest& exchange, uint8_t code, uint8_t first, uint8_t second,
                                             uint32_t address, uint16_t n, const uint8_t* data) {
    Builder build(connection_, exchange, code);
    const ThermometerCommand& command = *FindThermometerCommand(code);
    const bool isRead = command.reply == Shape::MemoryRead;
    if (!build.HasBuffers()) {
        return false;
    }
    // The limit keeps n + 8 within L, in the request of a write and in the reply of a read. A
    // write of zero bytes may come without data.
    if (n > kMaxMemoryCount || (!isRead && n != 0 && data == nullptr)) {
        return build.Fail(kErrorBadArgument);
    }
    const uint32_t dataBytes = isRead ? 0 : n;
    if (!build.Start(kParameterLength + dataBytes) || !build.PutByte(first) || !build.PutByte(second) ||
        !build.PutU32(address) || !build.PutU16(n) || !build.Put(data, dataBytes)) {
        return false;
    }
    // The instrument's own memory commands are blocks of its memory areas; the other pair stays keyed.
    if (code == kThermometerReadMemory || code == kThermometerWriteMemory) {
        build.Request().areaKind = AreaKindOfSelector(first);
        build.Request().address = address;
    }
    // A read's reply length depends on n and is worked out here; a write's comes from the table.
    // Either way n is passed on as the region length of the request.
    return build.Finish(isRead ? kParameterLength + n : command.replyPayload, n);
}

bool ThermometerCommands::ReadMemory(DeviceRequest& exchange, uint8_t area, uint32_t address, uint16_t n) {
    return BuildMemoryCommand(exchange, kThermometerReadMemory, area, 0x00, address, n, nullptr);
}

bool ThermometerCommands::WriteMemory(DeviceRequest& exchange, uint8_t area, uint32_t address, uint16_t n,
                                      const uint8_t* data) {
    return BuildMemoryCommand(exchange, kThermometerWriteMemory, area, 0x00, address, n, data);
}

bool ThermometerCommands::ReadCommandE2(DeviceRequest& exchange, uint8_t a, uint8_t b, uint32_t address, uint16_t n) {
    return BuildMemoryCommand(exchange, kThermometerCommandE2, a, b, address, n, nullptr);
}

bool ThermometerCommands::WriteCommandE4(DeviceRequest& exchange, uint8_t a, uint8_t b, uint32_t address, uint16_t n,
                                         const uint8_t* data) {
    return BuildMemoryCommand(exchange, kThermometerCommandE4, a, b, address, n, data);
}

bool ThermometerCommands::WriteCommandA8(DeviceRequest& exchange, uint8_t a, uint16_t b, uint16_t c, uint16_t d,
                                         uint16_t e, uint16_t f) {
    Builder build(connection_, exchange, kThermometerCommandA8);
    // The length must equal the sum of the puts: two single bytes and five words make 12. Adding
    // or dropping an argument means changing it too, or Finish refuses the message.
    return build.Start(12) && build.PutByte(a) && build.PutByte(0x00) && build.PutU16(b) && build.PutU16(c) &&
           build.PutU16(d) && build.PutU16(e) && build.PutU16(f) && build.Finish(1);
}

bool ThermometerCommands::WriteCommandBC(DeviceRequest& exchange, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Builder build(connection_, exchange, kThermometerCommandBC);
    // Six words make the 12 bytes; the two zero words count towards the length like the arguments.
    return build.Start(12) && build.PutU16(0) && build.PutU16(a) && build.PutU16(0) && build.PutU16(b) &&
           build.PutU16(c) && build.PutU16(d) && build.Finish(1);
}

} // namespace kx
