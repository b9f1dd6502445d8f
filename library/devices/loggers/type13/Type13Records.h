#pragma once

#include "devices/loggers/type1/Type1Records.h"

#include <cstdint>

// Where the type-13/14 logger family puts what it reads into the caller's records, and where it takes what it
// writes from. The status, logging-settings and clock records are the loggers' shared ones: where the type-1
// family names the same place, the constant is type1records' own (named here again under this family's name),
// so the families cannot drift apart. Each record starts with its own u32 size, and a field is read or written
// only where the record holds all of it. Every number is little-endian; a time is 16 bytes (year, month, day of
// week, day, hour, minute, second, millisecond; u16 each).
namespace kx::type13records {

// The about record (152 bytes).
namespace about {
constexpr uint32_t kFamily = 4; // u32: 14 for variant 1, else 13
constexpr uint32_t kSerial = 8; // text, 16 bytes: item 27 ("VEDB033005")
constexpr uint32_t kSerialSize = 16;
constexpr uint32_t kText = 24; // text: item 14 (the description)
} // namespace about

// The status record (`information`): 264 bytes or more is the long form.
namespace status {
namespace t1 = type1records::status;
constexpr uint32_t kLongFormSize = t1::kLongFormSize;
constexpr uint32_t kFamily = t1::kType;               // u32: 14 for variant 1, else 13
constexpr uint32_t kSubkind = t1::kSubkind;           // i16 8
constexpr uint32_t kChannelCount = t1::kChannelCount; // i16: the state's channels (1)
constexpr uint32_t kChannelMask = t1::kChannelMask;   // i32 1
constexpr uint32_t kThree = t1::kSampleWidth;         // i32 3
constexpr uint32_t kCapacity = t1::kMemory;           // u32 1868 readings
constexpr uint32_t kFlags = t1::kFlags;               // u16, bits below; a write's clock mode in bits 4-5
constexpr uint32_t kFlagsHigh = kFlags + 1;           // the flags' high byte: bit 0 is kFlagSwitch7
constexpr uint32_t kLevel = t1::kLevel;               // i16: 100 with kFlagControl7, else 0
constexpr uint32_t kClock = t1::kClock;               // time: the logger's present time (a write, clock mode 3:
                                                      // the time to set)
constexpr uint32_t kZone = t1::kTimeShift;            // i32: seconds from the logger's zone to the computer's
constexpr uint32_t kTextLength = 48;                  // i16 16
constexpr uint32_t kTextLength2 = 50;                 // i16 16
constexpr uint32_t kSerial = t1::kSerial;             // text, 16 bytes: item 27
constexpr uint32_t kSerialSize = t1::kSerialSize;
constexpr uint32_t kDescription = t1::kDescription; // text, 32 bytes: item 14
constexpr uint32_t kDescriptionSize = t1::kDescriptionSize;
constexpr uint32_t kShortName = t1::kShortName; // model name, short form
constexpr uint32_t kLongName = t1::kLongName;   // model name, long form
constexpr uint32_t kNameSize = t1::kNameSize;
constexpr uint32_t kShortTrailing = 164;              // i32 0 in the short form (records of 168 bytes or more)
constexpr uint32_t kTrailingWord = t1::kTrailingWord; // i32 0 in the long form
enum : uint16_t {
    kFlagControl7 = 0x0001,  // item 39 (the control bits) bit 7
    kFlagLogging = 0x0004,   // status bit 3, unless bit 0 is set with bit 1 clear
    kFlagStopped = 0x0008,   // status bits 2 and 3 set, bit 1 clear: configured, waiting to run
    kFlagClockMode = 0x0030, // a write: 1 the computer's local time, 2 its UTC time, 3 the time at kClock
    kFlagSwitch7 = 0x0100,   // item 37 bit 7
    kFlagNoTimeZone = 0x0800,
    kFlagDaylight = 0x1000, // item 35, when the logger recorded its zone
};
} // namespace status

// The logging-settings record (`memory`, 74 bytes).
namespace settings {
namespace t1 = type1records::settings;
constexpr uint32_t kCapacity = t1::kMemory;       // u32 1868
constexpr uint32_t kZeroWord = t1::kDefaultFlags; // i16 0
constexpr uint32_t kZeroWord2 = t1::kLogFlags;    // i16 0
constexpr uint32_t kLongest = t1::kCapability24;  // u32: capability 24 (15300)
constexpr uint32_t kShortest = t1::kCapability29; // u32: capability 29 (60)
constexpr uint32_t kInterval = t1::kInterval;     // u32 seconds (item 21 minutes)
constexpr uint32_t kStartMode = t1::kStateWord;   // i16, modes below
constexpr uint32_t kFeatures = t1::kCapability5;  // i16: capability 5 (36)
constexpr uint32_t kFlags = t1::kStartFlags;      // u16, bits below
constexpr uint32_t kLimit = t1::kUsedCount;       // u32: item 25, the readings limit
constexpr uint32_t kCapacity2 = t1::kCapacity;    // u32 1868
// Start mode 4: the start time (item 29). Start mode 32: the time zeroed and the delay in minutes (item 28) in
// its minute field; a write takes the delay back as (day x 24 + hour) x 60 + minute, one more with a second.
constexpr uint32_t kStartTime = t1::kStartTime;
constexpr uint32_t kStartDay = kStartTime + 6;
constexpr uint32_t kStartHour = kStartTime + 8;
constexpr uint32_t kStartMinute = kStartTime + 10;
constexpr uint32_t kStartSecond = kStartTime + 12;
constexpr uint32_t kZone = t1::kTimeShift;        // i32 seconds
constexpr uint32_t kZeroFloat = 58;               // f32 0 (records above 58 bytes)
constexpr uint32_t kLongestAgain = 62;            // u32 15300 (records above 58 bytes)
constexpr uint32_t kLargerThan = 58;              // the two fields above go only into records larger than this
constexpr uint32_t kPercentage = t1::kPercentage; // f64: kLimit / kCapacity2 x 100 (records above 66 bytes);
                                                  // a write with kFlagPercentage: the limit as a percentage
constexpr uint32_t kPercentageAbove = 66;
enum : uint16_t {
    kModeAtOnce = 4,   // the run started (or starts) at once: kStartTime is its start
    kModeStop = 8,     // a write: the logger is not armed
    kModeDelayed = 32, // the run starts after the delay in kStartMinute
};
enum : uint16_t {
    kFlagLogging = 0x0001,
    kFlagStopped = 0x0002,    // a write: logging is to be enabled
    kFlagUsedUp = 0x0004,     // uses are limited and none is left
    kFlagCleared = 0x0008,    // cleared in records above 58 bytes
    kFlagPercentage = 0x0020, // a write: the limit from kPercentage
};
} // namespace settings

// The clock record (`download`, 56 bytes).
namespace header {
namespace t1 = type1records::header;
constexpr uint32_t kSize = 56;
constexpr uint32_t kFlags = t1::kFlags;               // u16, bits below
constexpr uint32_t kOne = t1::kChannelCount;          // u16 1
constexpr uint32_t kChannelFlag = t1::kChannelMask;   // u32: the state's channelFlag (1)
constexpr uint32_t kCount = t1::kCount;               // i32: the readings kept (item 24, at most 1868)
constexpr uint32_t kInterval = t1::kInterval;         // u32 seconds
constexpr uint32_t kFirstReading = t1::kFirstReading; // time of reading 0, the oldest kept: the start, or on a
                                                      // wrapped memory (item 24 - 1868) intervals after it
constexpr uint32_t kStart = t1::kStart;               // time: the start of the run (item 29)
constexpr uint32_t kZone = t1::kTimeShift;            // i32 seconds
enum : uint16_t {
    kFlagLogging = 0x0001,
    kFlagNoTimeZone = 0x0004,
};
} // namespace header

// The option record (`timing`, 106 bytes).
namespace option {
constexpr uint32_t kBits = 4;  // byte: bit 0 set
constexpr uint32_t kZero = 6;  // u16 0
constexpr uint32_t kThree = 8; // u16 3
} // namespace option

// The family's own record (`display`, InfoRecord of types 13 and 14, 34 bytes).
namespace info {
constexpr uint32_t kSize = 34;
constexpr uint32_t kFamily = 4;      // u32: 14 for variant 1, else 13
constexpr uint32_t kMemory = 8;      // u32 2048 (bytes of logger memory)
constexpr uint32_t kUsesLeft = 12;   // i16: the uses left when uses are limited, else -1 (a write: -1 lifts the
                                     // limit; 0 to 127 sets it, more is taken as 127)
constexpr uint32_t kMarkCount = 14;  // i16: 1 when item 10 lies above 180, else 0 (one instance)
constexpr uint32_t kMarkOffset = 16; // i32: item 10 - 180 when above 180
constexpr uint32_t kZero1 = 20;      // i32 0
constexpr uint32_t kZero2 = 24;      // i32 0
constexpr uint32_t kZero3 = 28;      // i32 0
constexpr uint32_t kItem13 = 32;     // i16: item 13 (records of 34 bytes or more)
} // namespace info

// The channel record is core/channels/ChannelRecord.h's ChannelRecord; the places of this family's words in it.
// The entry of the channel (type 8) is entry 3; offsets of an entry are the ChannelRecordEntry's.
namespace channel {
constexpr uint32_t kFlags = 8;       // u16: bit 0 logged
constexpr uint32_t kWords = 12;      // two i16: 2 when the channel's option 2 is on, else 1
constexpr uint32_t kDecimals = 16;   // i16: the channel's precision
constexpr uint32_t kBits = 18;       // i16 8
constexpr uint32_t kFirstIndex = 20; // i16 0
constexpr uint32_t kCode = 22;       // i16 1783
constexpr uint32_t kTwelve = 24;     // i16 12
constexpr uint32_t kSensor = 26;     // i16: bit 3 item 0 bit 0, bit 2 item 0 bit 1
constexpr uint32_t kFirstMost = 28;  // i16 15
constexpr uint32_t kFirst = 30;      // i16: item 5, 0 when item 0 bit 3 is set
constexpr uint32_t kSecondMost = 32; // i16 15
constexpr uint32_t kSecond = 34;     // i16: item 6, 0 when item 0 bit 2 is set
constexpr uint32_t kZero = 36;       // i16 0
constexpr uint32_t kEntries = 66;    // 16 entries of 108 bytes
constexpr uint32_t kEntrySize = 108;
constexpr uint32_t kScale = 1794;     // i16: the logger's scale (1 Celsius, 2 Fahrenheit)
constexpr uint32_t kZeroWords = 1796; // four i16 0 (1796-1803)
constexpr uint32_t kName = 1804;      // byte 0
constexpr uint32_t kNameTail = 1836;  // byte 0
constexpr uint32_t kUnit = 1844;      // text, 8 bytes: the channel's unit text
constexpr uint32_t kUnitSize = 8;
constexpr uint32_t kSecondUnit = 1852; // byte 0
// Offsets within an entry.
constexpr uint32_t kEntryWord = 0;     // i16 33
constexpr uint32_t kEntryScale = 2;    // u16: the scale asked for (1, 2, 8); then the channel's
constexpr uint32_t kEntryValues = 4;   // two f64: the thresholds as read (items 7 and 8)
constexpr uint32_t kEntryLow = 20;     // f64: item 7, within the range at kEntrySecondLow
constexpr uint32_t kEntryHigh = 28;    // f64: item 8, within the same range
constexpr uint32_t kEntrySpan = 36;    // f64: item 30 (tenths) in the entry's scale
constexpr uint32_t kEntryAllowed = 44; // two f64: the channel's range
constexpr uint32_t kEntryNative = 60;  // two f64: the channel's native range
constexpr uint32_t kEntryRange = 76;   // two f64: the forward range again (the thresholds' bounds)
constexpr uint32_t kEntryForward = 92; // two f64: the channel's forward range
constexpr uint16_t kEntryMark = 33;
constexpr uint16_t kFlagLogged = 0x0001;
} // namespace channel

// A reading-summary record (the request's `status` chain; the caller's KxReadingsRecord in a download): the
// form is the request's statusLayout, 0 to 2. The caller's size, scale words (+8, +12) and output arrays (the
// two pointers from +32) stay as they are; the rest is the library's.
namespace summary {
constexpr uint32_t kCount = 4;       // u32: readings kept
constexpr uint32_t kInterval = 8;    // u32 seconds (forms 0 and 1)
constexpr uint32_t kScale = 12;      // u16 (forms 0 and 1)
constexpr uint32_t kFirst = 16;      // time of reading 0 (forms 0 and 1)
constexpr uint32_t kScaleForm2 = 8;  // u16
constexpr uint32_t kFirstForm2 = 10; // time of reading 0
constexpr uint32_t kZoneForm2 = 26;  // i32 seconds
constexpr uint32_t kArrays = 32;     // the caller's two array pointers, 16 bytes
constexpr uint32_t kArraysSize = 16;
} // namespace summary

// A current-value record (`probe`, chained): the type-1 record; the decode zeroes its kind and unit words.
namespace current = type1records::current;

} // namespace kx::type13records
