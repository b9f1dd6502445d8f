#pragma once

#include <cstdint>

// Where the type-5 series puts what it reads from its configuration into the caller's records, and where the
// encoder takes it back from. The request's members: the about record (`about`), the status record
// (`information`, 264 bytes or more the long form, else the short form of 168), the logging-settings record
// (`memory`), the clock record (`download`, only cleared), the channel records (`channels`, only cleared),
// the option record (`timing`), the family's InfoRecord (`display`, 1178 bytes), the reading-summary chain
// (`status`, by `statusLayout`) and the current values (`probe`, only cleared). Each record starts with its
// own u32 size; a field is read or written only where the record holds all of it. Little-endian throughout.
namespace kx::type5records {

namespace about {
constexpr uint32_t kFamily = 4; // u32: the family code
constexpr uint32_t kSerial = 8; // text: item 40
constexpr uint32_t kSerialSize = 16;
constexpr uint32_t kText = 24; // text: item 7
} // namespace about

namespace status {
constexpr uint32_t kLongFormSize = 264;
constexpr uint32_t kFamily = 4;       // u32
constexpr uint32_t kTwo = 16;         // u32 2
constexpr uint32_t kFlags = 24;       // u16, bits below
constexpr uint32_t kLevel = 26;       // u16: 0, 25, 50, 75 or 100
constexpr uint32_t kTextLength = 48;  // u16: item 7's length (32)
constexpr uint32_t kTextLength2 = 50; // u16: the same
constexpr uint32_t kSerial = 52;      // text, 16 bytes: item 40
constexpr uint32_t kSerialSize = 16;
constexpr uint32_t kText = 68; // text, 32 bytes: item 7
constexpr uint32_t kTextSize = 32;
constexpr uint32_t kShortName = 100; // model name in the short form
constexpr uint32_t kLongName = 196;  // model name in the long form
constexpr uint32_t kNameSize = 64;
constexpr uint32_t kShortItem27 = 164; // u32 item 27 in the short form (a record above 164 bytes)
constexpr uint32_t kLongItem27 = 260;  // u32 item 27 in the long form
enum : uint16_t {
    kFlagLevel = 0x0001,    // supply level at least 25
    kFlagDefaults = 0x0600, // bits 9 and 10, set by the defaults
    kFlagItem27 = 0x2000,   // the encoder takes item 27
};
} // namespace status

namespace settings {
constexpr uint32_t kOne = 8;    // u16 1
constexpr uint32_t kFlags = 10; // u16: bit 0 item 3
} // namespace settings

namespace option {
constexpr uint32_t kFlags = 4; // u16: bit 0 item 19
constexpr uint32_t kOne = 6;   // u16 1
constexpr uint32_t kUnit = 10; // u16: item 43 (1 Celsius, 2 Fahrenheit)
} // namespace option

// The reading-summary record's temperature unit by layout mode (0 and 1: 12; 2: 8).
namespace summary {
constexpr uint32_t kUnitOffset01 = 12;
constexpr uint32_t kUnitOffset2 = 8;
} // namespace summary

// The InfoRecord of types 5 and 9.
namespace info {
constexpr uint32_t kSize = 1178;
constexpr uint32_t kType = 4;           // u32 5 or 9
constexpr uint32_t kModeBits = 8;       // u16: bits 0-1 the status supply flag, 2-3 item 6, 4-5 the defaults
constexpr uint32_t kFlags = 10;         // u16: bit 0 item 3 clear, 1 item 36, 2 item 26, 3 item 33, 4 item 38
constexpr uint32_t kFlagsMask = 12;     // u16: 0x1B, bit 2 with capability 51
constexpr uint32_t kCount = 14;         // u16: item 2 (at least 1)
constexpr uint32_t kCountLargest = 16;  // u16: capability 47
constexpr uint32_t kInterval = 18;      // u32: item 8
constexpr uint32_t kPlainSmallest = 22; // u16 1, largest 600 at 24 (0 and 0 without capability 45)
constexpr uint32_t kPlainLargest = 24;
constexpr uint32_t kScaledSmallest = 26; // u16 3, largest 24903 at 28 (0 and 0 without capability 45)
constexpr uint32_t kScaledLargest = 28;
constexpr uint32_t kOptions = 30;       // u16: bit 0 item 9, 1 item 11, 2 item 13 not 1, 3 item 14, 4 item 12,
                                        // 5 item 15, 6 item 13 equal to 1 (scaled), 7 item 10
constexpr uint32_t kOptionsMask = 32;   // u16: 0x3B, 0xC4 more with capability 45
constexpr uint32_t kSecond = 34;        // u16: bit 0 item 21, bit 1 item 20
constexpr uint32_t kSecondMask = 36;    // u16: 1, 2 more with capability 46
constexpr uint32_t kSelection = 38;     // u32: item 35
constexpr uint32_t kSelectionMask = 42; // u32: capability 52
constexpr uint32_t kWord = 46;          // u16: item 41
constexpr uint32_t kWordLargest = 48;   // u16: capability 48
constexpr uint32_t kUnit = 50;          // u16: item 43
constexpr uint32_t kValue = 68;         // double: item 16
constexpr uint32_t kVoltage = 76;       // double: status byte 5 x 0.05
constexpr uint32_t kTextLength = 84;    // u16 16, again at 86
constexpr uint32_t kTextLength2 = 86;
constexpr uint32_t kText = 88;           // text: item 1
constexpr uint32_t kUserTextCount = 120; // u16: texts with a descriptor (4)
constexpr uint32_t kUserTexts = 122;     // entry k at 122 + 132 k: u16 length, u16 length, text from +4
constexpr uint32_t kUserTextStride = 132;
constexpr uint32_t kUserTextSlots = 8;
constexpr uint32_t kUserTextLength = 25;
constexpr uint16_t kModeDefaults = 0x0030;
enum : uint16_t {
    kOptionScaled = 0x0040,
};
} // namespace info

// One channel descriptor of the extended information: 28 bytes each, then the names.
namespace channel {
constexpr uint32_t kSize = 28;
constexpr uint32_t kFlags = 4; // u8: bits 0 and 1 set
constexpr uint32_t kUnit = 6;  // u16
constexpr uint32_t kLow = 8;   // double
constexpr uint32_t kHigh = 16; // double
constexpr uint32_t kName = 24; // u32: the name's offset from the buffer's start
} // namespace channel

} // namespace kx::type5records
