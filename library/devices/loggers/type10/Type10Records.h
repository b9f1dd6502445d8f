#pragma once

#include "devices/loggers/type1/Type1Records.h"

#include <cstdint>

// Where the type-10 logger family puts what it reads into the caller's records, and where it takes what it
// writes from. The about, status, logging-settings, clock and current-reading records are the loggers' shared
// ones: where the type-1 family names the same place, the constant is type1records' own (named here again
// under this family's name), so the families cannot drift apart. Each record starts with its own u32 size,
// and a field is read or written only where the record holds all of it. Every number is little-endian; a
// time is 16 bytes (year, month, day of week, day, hour, minute, second, millisecond; u16 each).
namespace kx::type10records {

// The about record (152 bytes).
namespace about {
constexpr uint32_t kFamily = 4; // u32 10
constexpr uint32_t kSerial = 8; // text, 16 bytes: item 44 ("051A-2B3C")
constexpr uint32_t kSerialSize = 16;
constexpr uint32_t kText = 24; // text: item 16
constexpr uint32_t kTextSize = 128;
} // namespace about

// The status record (`information`): above 263 bytes the long form.
namespace status {
namespace t1 = type1records::status;
constexpr uint32_t kLongFormSize = t1::kLongFormSize;
constexpr uint32_t kFamily = t1::kType;               // u32 10
constexpr uint32_t kResolution = 8;                   // i16: bits per reading, 10 or 12 (resolution code 1)
constexpr uint32_t kChannelCount = t1::kChannelCount; // i16: 1 + the present channels among 1 and 2
constexpr uint32_t kChannelMask = t1::kChannelMask;   // i32: bit k for the k-th counted channel
constexpr uint32_t kFlags = 16;                       // u32: bit 0 always, bit 1 the display flag
constexpr uint32_t kCapacity = t1::kMemory;           // u32: reading slots (item 32)
constexpr uint32_t kBits = t1::kFlags;                // u16, bits below; a write's clock mode in bits 4-5
constexpr uint32_t kLevel = t1::kLevel;               // i16: 100 with the identification flag, else 0
constexpr uint32_t kClock = t1::kClock;               // time: the instrument's present time
constexpr uint32_t kZone = t1::kTimeShift;            // i32: zone difference in seconds
constexpr uint32_t kTextLength = 48;                  // i16 24
constexpr uint32_t kTextLength2 = 50;                 // i16 24
constexpr uint32_t kSerial = t1::kSerial;             // text, 16 bytes: item 44
constexpr uint32_t kSerialSize = t1::kSerialSize;
constexpr uint32_t kText = t1::kDescription; // text, 32 bytes: item 16
constexpr uint32_t kTextSize = t1::kDescriptionSize;
constexpr uint32_t kShortName = t1::kShortName; // model name, short form
constexpr uint32_t kLongName = t1::kLongName;   // model name, long form
constexpr uint32_t kNameSize = t1::kNameSize;
enum : uint32_t {
    kFlagAlways = 0x0001,
    kFlagDisplay = 0x0002, // item 17 bit 7
};
enum : uint16_t {
    kBitIdentification = 0x0001, // identification reply byte 7 bit 0
    kBitStatus7 = 0x0004,        // status bit 7
    kBitStatus5 = 0x0008,        // status bit 5
    kBitClockMode = 0x0030,      // a write: the clock mode (1 local, 2 UTC, 3 the time at kClock)
    kBitDaylight = 0x1000,       // item 50
};
} // namespace status

// The logging-settings record (`memory`, 74 bytes).
namespace settings {
namespace t1 = type1records::settings;
constexpr uint32_t kCapacity = t1::kMemory;      // u32: reading slots
constexpr uint32_t kSeven = 8;                   // i16 7
constexpr uint32_t kFlags = t1::kLogFlags;       // byte, bits below
constexpr uint32_t kLongest = t1::kCapability24; // u32 918000
constexpr uint32_t kOne = t1::kCapability29;     // u32 1
constexpr uint32_t kInterval = t1::kInterval;    // u32 seconds
constexpr uint32_t kStartMode = t1::kStateWord;  // i16, modes below
constexpr uint32_t kFeatures = t1::kCapability5; // u16: capability 5 (58)
constexpr uint32_t kBits = t1::kStartFlags;      // u16, bits below
constexpr uint32_t kReadings = t1::kUsedCount;   // u32: readings per channel
constexpr uint32_t kSlots = t1::kCapacity;       // u32: slots per channel
constexpr uint32_t kStartTime = t1::kStartTime;  // item 46 as six u16 at +38 year, +40 month, +44 day,
                                                 // +46 hour, +48 minute, +50 second; a write with start
                                                 // mode 32 (a delay): the delay in the same fields
constexpr uint32_t kStartYear = kStartTime;
constexpr uint32_t kStartMonth = kStartTime + 2;
constexpr uint32_t kStartDay = kStartTime + 6;
constexpr uint32_t kStartHour = kStartTime + 8;
constexpr uint32_t kStartMinute = kStartTime + 10;
constexpr uint32_t kStartSecond = kStartTime + 12;
constexpr uint32_t kStartMillisecond = kStartTime + 14;
constexpr uint32_t kZone = t1::kTimeShift;        // i32: zone difference in seconds
constexpr uint32_t kLongestInterval = 62;         // u32 15300
constexpr uint32_t kPercentage = t1::kPercentage; // f64: memory used, percent
enum : uint8_t {
    kFlagOption = 0x01,  // item 11 bit 0
    kFlagWrap = 0x02,    // status bit 4 (a write: keep logging when full)
    kFlagOption2 = 0x04, // item 11 bit 0
};
enum : uint16_t {
    kModeLogging = 2, // status bit 6
    kModeAtTime = 8,
    kModeDelay = 16,        // a write: start after the delay in kStartTime
    kModeDelayMinutes = 32, // item 45 not 0 (a write: item 45 from kStartTime)
};
enum : uint16_t {
    kBitStatus7 = 0x0001,
    kBitStatus5 = 0x0002,
    kBitStart = 0x0002,      // a write: a start is asked for (the start mode says which)
    kBitPercentage = 0x0020, // a write: fill kPercentage of the memory
};
} // namespace settings

// The clock record (`download`, 56 bytes).
namespace header {
namespace t1 = type1records::header;
constexpr uint32_t kSize = 56;
constexpr uint32_t kBits = t1::kFlags;                // u16: bit 0 status bit 7, bit 1 status bit 3 (wrapped)
constexpr uint32_t kChannelCount = t1::kChannelCount; // i16: enabled channels
constexpr uint32_t kChannelMask = t1::kChannelMask;   // i32: mask of enabled channels
constexpr uint32_t kCount = t1::kCount;               // i32: readings per channel
constexpr uint32_t kInterval = t1::kInterval;         // u32 seconds
constexpr uint32_t kFirstReading = t1::kFirstReading; // time of the first reading
constexpr uint32_t kStart = t1::kStart;               // time: item 46
constexpr uint32_t kZone = t1::kTimeShift;            // i32: zone difference in seconds
enum : uint16_t {
    kBitStatus7 = 0x0001,
    kBitWrapped = 0x0002,
};
} // namespace header

// The option record (`timing`, 106 bytes), filled when the display flag is set.
namespace option {
constexpr uint32_t kSize = 106;
constexpr uint32_t kBits = 4;          // u16: bit 0 item 17 bit 0, bit 4 the option number is given
constexpr uint32_t kCode = 6;          // u16 1779
constexpr uint32_t kKinds = 8;         // u16 3; byte +8 bit 2 also with a custom-probe channel
constexpr uint32_t kScale = 10;        // u16: 2 with item 17 bit 1, else 1
constexpr uint32_t kNumberAbove = 29;  // the fields below only in records above 29 bytes
constexpr uint32_t kNumber = 100;      // u16: option number 1-4 (item 17 bits 2-3, plus 1)
constexpr uint32_t kNumberFirst = 102; // u16 1
constexpr uint32_t kNumberLast = 104;  // u16 4
enum : uint16_t {
    kBitDisplay = 0x0001,
    kBitNumber = 0x0010,
};
} // namespace option

// The family's own record (`display`, InfoRecord of type 10, 60 bytes).
namespace info {
constexpr uint32_t kSize = 60;
constexpr uint32_t kFamily = 4;          // u32 10
constexpr uint32_t kMemorySize = 8;      // i32: 2 x capacity + 768 rounded up to 8192
constexpr uint32_t kItem14 = 12;         // u16: the alarm-delay base
constexpr uint32_t kAlarmDelay = 14;     // i16: item 22 - (item 14 & 0x7F) (+128 when negative); -1 item 23 clear
constexpr uint32_t kItem9 = 16;          // i16: state word 1 (item 9)
constexpr uint32_t kBatteryLife = 52;    // u16: hours (item 6 / 3600); 0 below version 2
constexpr uint32_t kBatteryRestart = 54; // u16: a write: not 0 restarts the battery count
constexpr uint32_t kBatteryLeft = 56;    // i32: item 6 - item 7, or 0
// kBatteryLife to kBatteryLeft are read and written only in records of kSize bytes or more.
} // namespace info

// The channel record is core/channels/ChannelRecord.h's ChannelRecord; the places of this family's words
// inside it (the alarm and display words lie in its reserved words from byte 22).
namespace channel {
constexpr uint32_t kFlags = 8;           // u16: bit 0 logged (enabled), bits 2 up the channel's place, bit 10 kept
constexpr uint32_t kRange = 12;          // two u16: 2 with channel option 2, else 1
constexpr uint32_t kDecimals = 16;       // i16 1
constexpr uint32_t kBits = 18;           // u16: resolution bits
constexpr uint32_t kFirstIndex = 20;     // u16 0
constexpr uint32_t kDisplay = 22;        // u16: display bits (item 18 moved, item 17 bit 0, ...)
constexpr uint32_t kAlarmSupported = 24; // u16: 15 below version 2, else 47 (bit 4 from 1.1 on)
constexpr uint32_t kAlarm = 26;          // u16: alarm bits (item 2 moved)
constexpr uint32_t kFirstCountMax = 28;  // u16 256
constexpr uint32_t kFirstCount = 30;     // u16: item 4 + 1 when item 2 bit 4
constexpr uint32_t kSecondCountMax = 32; // u16 256
constexpr uint32_t kSecondCount = 34;    // u16: item 3 + 1 when item 2 bit 5
constexpr uint32_t kEntries = 66;        // 16 entries of 108 bytes; entry 16 is the last (index 15)
constexpr uint32_t kEntrySize = 108;
constexpr uint32_t kName = 1804; // text, 40 bytes: item 43 on a write
} // namespace channel

// A reading-summary record (the request's `status` chain; the form is the request's statusLayout, 0 to 2).
namespace summary {
constexpr uint32_t kCount = 4;       // u32: readings per channel
constexpr uint32_t kInterval = 8;    // u32 seconds (forms 0 and 1)
constexpr uint32_t kUnit = 12;       // u16 (forms 0 and 1)
constexpr uint32_t kUnitForm2 = 8;   // u16
constexpr uint32_t kCounter = 14;    // u16: a counter channel (kind 4; forms 0 and 1)
constexpr uint32_t kFirst = 16;      // time of the first reading (forms 0 and 1)
constexpr uint32_t kFirstForm2 = 10; // time
} // namespace summary

// A current-reading record (`probe`, 24 bytes each): the type-1 record.
namespace current = type1records::current;

} // namespace kx::type10records
