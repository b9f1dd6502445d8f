#pragma once

#include "core/base/ByteBuffer.h"
#include "core/base/DeviceRequest.h"
#include "core/base/ReplyLength.h"

#include <cstdint>
#include <span>

// The handheld thermometer's command set: one request message from the library and one reply from the
// instrument per numbered command, framed as ThermometerFrame.h describes. A builder fills an exchange
// (DeviceRequest: reply buffer, request, optional expected reply) with the part of the request from the
// code on, the reply the library waits for and the start the reply must have.
//
// Every request:
//   header   area kind 2 and address = the command byte (the memory commands 0xD2 and 0xD4 instead take the
//            area kind of their area selector and the memory address); frame-header length 3, with a
//            second prefix of 8 for the memory commands 0xD2, 0xD4, 0xE2 and 0xE4, whose first 8 payload
//            bytes are parameters; exchange selector 7 (the thermometer's comm profile); exchange
//            parameter 0 (the profile's speed); reply checksum type 7; one wait item, the command's
//            reply-delay item; region length = the data length (0xD0 and 0xD6: L; the memory commands:
//            their data byte count n)
//   data     code, L (two bytes, low first), the L payload bytes
// The reply buffer is a copy of the request with the code raised by one (and, for a keyed block, the
// address), L set to the expected payload length P, the data length P + 3 and room for P + 8 bytes, the
// front and checksum the device adds. A variable-length reply (0xA2, 0xC2, 0xC4) has flags 0x300 and a
// length descriptor of base 8 over the 2-byte L at frame offset 4: it ends at L + 8 bytes, and its P is a
// minimum. A memory read's reply describes the n bytes read (its region length), behind the 8 parameter
// bytes it echoes.
// The expected reply, when asked for: the reply code and P (3 bytes); the code alone for the variable
// replies; for the memory reads the code, P and the 8 echoed parameter bytes (11 bytes).
//
// A builder answers false, with 0x20000029 in the connection, when the exchange lacks its reply buffer or
// request, and false with 0x20000041 (the bytes asked for as extended value) when a buffer cannot grow: it
// never writes past what it could get. Arguments that cannot be framed (a payload beyond 65535 bytes, data
// missing for a write, an empty list) answer false with 0x20000013. A failed build leaves the exchange's
// buffers half-made; the caller discards them.
namespace kx {

struct ConnectionRecord;

enum : uint8_t {
    kThermometerIdentity = 0xA0,      // identity and status block
    kThermometerConfiguration = 0xA2, // configuration block
    kThermometerWriteConfiguration = 0xA4,
    kThermometerCommandA6 = 0xA6,
    kThermometerCommandA8 = 0xA8,
    kThermometerNameLimits = 0xB0,
    kThermometerClock = 0xB4,
    kThermometerSetClock = 0xB6,
    kThermometerLinkStatus = 0xB8, // speed mask and transfer size
    kThermometerSetSpeed = 0xBA,
    kThermometerCommandBC = 0xBC,
    kThermometerWriteAreaSizes = 0xC0,
    kThermometerAreaTable = 0xC2,
    kThermometerCommandC4 = 0xC4,
    kThermometerBeginAreaUpdate = 0xD0,
    kThermometerWriteMemory = 0xD2,
    kThermometerReadMemory = 0xD4,
    kThermometerEndAreaUpdate = 0xD6,
    kThermometerCommandE2 = 0xE2,
    kThermometerCommandE4 = 0xE4,
};

enum class ThermometerReplyShape : uint8_t {
    Fixed,      // P payload bytes
    Variable,   // at least P payload bytes; the reply announces its length
    MemoryRead, // the 8 parameter bytes echoed, then the n bytes read
};

// One command of the set.
struct ThermometerCommand {
    uint8_t code;
    int16_t delayItem;     // index into the comm profile's list of reply delays
    uint16_t replyPayload; // P; a variable reply's minimum; a memory read's 8 bytes ahead of the n read
    ThermometerReplyShape reply;
    bool hasParameters; // the first 8 payload bytes are the memory commands' parameters
    bool sent;          // some operation of the library sends it
};

// The whole set in code order; null for a code that is none of them.
std::span<const ThermometerCommand> ThermometerCommandSet();
const ThermometerCommand* FindThermometerCommand(uint8_t code);

// The length descriptor of the variable replies: L at frame offset 4, two bytes little-endian, plus 8.
constexpr uint16_t kThermometerVariableReplyDescriptor = MakeReplyLengthDescriptor(8, 4, 2);
constexpr uint16_t kThermometerVariableReplyFlags = kBlockVariableLength | kBlockLengthLittleEndian;

// Speed codes: one bit per baud rate, 1200 -> 0x01, 2400 -> 0x02, 4800 -> 0x04, 9600 -> 0x08,
// 19200 -> 0x10, 38400 -> 0x20, 57600 -> 0x40, 115200 -> 0x80, 0 -> 0x00; any other rate -> 0x08.
uint8_t EncodeSpeedCode(uint32_t baud);
// The rate of a code or a speed mask: its highest set bit; 9600 when no bit is set.
uint32_t DecodeSpeedCode(uint8_t code);

// The area kind in the device memory image of a memory command's area selector (its first parameter
// byte): 1 -> 3, 2 -> 1, 3 -> 4, 4 -> 6, 5 -> 5, 240 -> 7, 241 -> 8, any other -> 2.
uint32_t AreaKindOfSelector(uint8_t area);

// The bytes one memory read or write moves when the instrument's largest reply is `transferSize` bytes:
// that size less the 8 parameter bytes. A size below 9 leaves no room for a data byte (and a size of 0 is
// what an instrument that does not say reports): those move 8 bytes, never 0, so a chunked read always
// advances.
uint32_t MemoryChunkSize(uint32_t transferSize);

// The extra reply wait of 0xD6, which closes an update: 400 ms plus 0.138 ms per byte of the database
// area (area 1), at most 65535 ms.
uint16_t AreaUpdateCloseWait(uint32_t databaseAreaSize);

// The settings written by 0xA4, in the form of the configuration block the instrument answers 0xA2 with.
struct ThermometerSettings {
    // Bits 0-1 the display mode, bits 2, 3, 4 and 5 the instrument's four display switches (in the
    // configuration block: byte 0 bits 3-4, 2, 1 and 0, and byte 1 bit 7).
    uint8_t flags = 0;
    // Three timing values: the first in seconds, sent in minutes (at most 15300); the second in seconds,
    // at most 255 and at most the first when that is above 0; the third at most 255 and at least 0.
    double timing[3] = {0.0, 0.0, 0.0};
    uint16_t scale = 1; // temperature scale: 2 Fahrenheit (byte 0 bit 7 set), anything else Celsius
};

// One entry of an area-size list: the area's id and its size in bytes.
struct ThermometerAreaSize {
    uint16_t id = 0;
    uint32_t size = 0;
};

// The longest display text 0xA4 carries.
constexpr uint32_t kThermometerTextLimit = 64;

class ThermometerCommands {
public:
    // Failures are recorded in the connection (without a valid one: the thread's last error).
    explicit ThermometerCommands(ConnectionRecord* connection) : connection_(connection) {}

    // Commands without parameters.
    bool RequestIdentity(DeviceRequest& exchange);      // 0xA0
    bool RequestConfiguration(DeviceRequest& exchange); // 0xA2, variable reply
    bool RequestNameLimits(DeviceRequest& exchange);    // 0xB0
    bool RequestClock(DeviceRequest& exchange);         // 0xB4
    bool RequestLinkStatus(DeviceRequest& exchange);    // 0xB8
    bool RequestAreaTable(DeviceRequest& exchange);     // 0xC2, variable reply
    bool RequestCommandA6(DeviceRequest& exchange);     // not sent by any operation
    bool RequestCommandC4(DeviceRequest& exchange);     // variable reply; not sent by any operation

    // 0xBA, payload: speed code, 0x00, 0x01, 0x00. Baud 0 sends code 0, which the model fills in just
    // before sending; any other rate sends its code and asks the exchange for the rate that code stands
    // for (14400 sends 9600's). The marker goes into bits 10-15 of the reply option word. The flags get
    // bit 0 (not kept in the memory image), bit 5 and bit 6 (the device checks the link can run the rate).
    // All of this is set on the request before the reply and expected reply are copied from it.
    bool RequestSetSpeed(DeviceRequest& exchange, uint32_t baud, uint16_t marker);

    // 0xA4, payload: 0x00, 0x00, the three timing bytes, 0x00, n and the first n <= 64 characters of the
    // text (null: empty), L = n + 7; then the settings' flags and scale go into bytes 0 and 1 where the
    // configuration block keeps them.
    bool WriteConfiguration(DeviceRequest& exchange, const ThermometerSettings& settings, const char* text);

    // 0xB6, payload: 12 zero bytes, which the model fills with the clock just before each attempt.
    bool SetClock(DeviceRequest& exchange);

    // 0xC0, payload: per entry its id (one byte), 0x00 and the size low byte first. The first entry is
    // always written; the list ends at the first later entry whose id is 0, or at its end.
    bool WriteAreaSizes(DeviceRequest& exchange, std::span<const ThermometerAreaSize> entries);

    // 0xD0 opens and 0xD6 closes an update of the listed areas, one byte an id. The first id is always
    // written; the list ends at the first later 0, or at its end. 0xD6 waits AreaUpdateCloseWait of the
    // database area's size longer for its reply.
    bool BeginAreaUpdate(DeviceRequest& exchange, std::span<const uint8_t> ids);
    bool EndAreaUpdate(DeviceRequest& exchange, std::span<const uint8_t> ids, uint32_t databaseAreaSize);

    // 0xD4 reads and 0xD2 writes n bytes at the address of an area; parameters: area, 0x00, address (u32),
    // n (u16). The read's reply repeats the parameters before the n bytes. n is at most 65527.
    bool ReadMemory(DeviceRequest& exchange, uint8_t area, uint32_t address, uint16_t n);
    bool WriteMemory(DeviceRequest& exchange, uint8_t area, uint32_t address, uint16_t n, const uint8_t* data);

    // Commands no operation sends, kept so that the whole set can be built.
    // 0xA8: a, 0x00, then the five words b to f.
    bool WriteCommandA8(DeviceRequest& exchange, uint8_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f);
    // 0xBC: the six words 0, a, 0, b, c, d.
    bool WriteCommandBC(DeviceRequest& exchange, uint16_t a, uint16_t b, uint16_t c, uint16_t d);
    // 0xE2 reads and 0xE4 writes: a, b, address (u32), n (u16); the read's reply echoes them.
    bool ReadCommandE2(DeviceRequest& exchange, uint8_t a, uint8_t b, uint32_t address, uint16_t n);
    bool WriteCommandE4(DeviceRequest& exchange, uint8_t a, uint8_t b, uint32_t address, uint16_t n,
                        const uint8_t* data);

private:
    class Builder;

    bool BuildMemoryCommand(DeviceRequest& exchange, uint8_t code, uint8_t first, uint8_t second, uint32_t address,
                            uint16_t n, const uint8_t* data);
    bool BuildIdList(DeviceRequest& exchange, uint8_t code, std::span<const uint8_t> ids, uint16_t extraWait);
    bool BuildEmpty(DeviceRequest& exchange, uint8_t code);

    ConnectionRecord* connection_;
};

} // namespace kx
