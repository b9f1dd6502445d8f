#pragma once

#include "devices/loggers/type1/Type1Records.h"

#include <cstdint>

// Where the type-4 logger family puts what it reads into the caller's records, and where it takes what it
// writes from. The status, settings and clock records are the loggers' shared ones: where the type-1 family
// uses the same field the constant is type1records' own (named here again under this family's name), so the
// two cannot drift apart. Each record starts with its own u32 size, and a field is read or written only where
// the record holds all of it. Every number is little-endian; a time is 16 bytes (year, month, day of week,
// day, hour, minute, second, millisecond; u16 each).
namespace kx::type4records {

// The about record (the information request's about record, 152 bytes).
namespace about {
constexpr uint32_t kFamily = 4; // u32: the family code (4, or 3 for the variant)
constexpr uint32_t kSerial = 8; // text, 16 bytes: item 33
constexpr uint32_t kSerialSize = 16;
constexpr uint32_t kText = 24; // text: item 16 (empty when item 17 makes it the InfoRecord's text)
constexpr uint32_t kTextSize = 32;
} // namespace about

// The status record (`information`): 264 bytes or more is the long form.
namespace status {
namespace t1 = type1records::status;
constexpr uint32_t kLongFormSize = t1::kLongFormSize;
constexpr uint32_t kSmallFormLimit = t1::kSmallFormLimit;
constexpr uint32_t kFamily = t1::kType;               // u32: the family code (4, or 3)
constexpr uint32_t kSubkind = t1::kSubkind;           // u16 8
constexpr uint32_t kChannelCount = t1::kChannelCount; // u16: channels of the device state
constexpr uint32_t kChannelMask = t1::kChannelMask;   // u32: 1 for one channel, 3 for more
constexpr uint32_t kOne = t1::kSampleWidth;           // u32 1 (type 1 keeps a u16 sample width here)
constexpr uint32_t kCapacity = t1::kMemory;           // u32: readings capacity
constexpr uint32_t kFlags = t1::kFlags;               // u16, bits below
constexpr uint32_t kLevel = t1::kLevel;               // u16: 100 when identification byte 10 bit 1 is set
constexpr uint32_t kClock = t1::kClock;               // time: the logger's current time
constexpr uint32_t kZone = t1::kTimeShift;            // i32: the time-zone value
constexpr uint32_t kTextLength = 48;                  // u16: capability 50 (16)
constexpr uint32_t kTextLength2 = 50;                 // u16: the same value
constexpr uint32_t kSerial = t1::kSerial;             // text, 16 bytes: item 33
constexpr uint32_t kSerialSize = t1::kSerialSize;
constexpr uint32_t kDescription = t1::kDescription; // text: item 16 (0 when it is the InfoRecord's text)
constexpr uint32_t kDescriptionSize = t1::kDescriptionSize;
constexpr uint32_t kShortName = t1::kShortName; // model name, short form
constexpr uint32_t kLongName = t1::kLongName;   // model name, long form
constexpr uint32_t kNameSize = t1::kNameSize;
constexpr uint32_t kShortTrailing = 164;              // u32 0 in the short form, records above 164 bytes + 4
constexpr uint32_t kTrailingWord = t1::kTrailingWord; // u32 0 in the long form
enum : uint16_t {
    kFlagLevel = 0x0001,                                    // identification byte 10 bit 1
    kFlagDefaultsClear = 0x0002 | 0x0040 | 0x0080 | 0x0200, // cleared by FillInfoDefaults
    kFlagOption0 = 0x0004,
    kFlagOption2 = 0x0008,
    kFlagStartMode = 0x0030, // cleared by the decode; a write's time mode (1 local, 2 UTC, 3 the clock field)
    kFlagItem17 = 0x0100,
    kFlagNoTimeZone = 0x0800,
    kFlagDaylight = 0x1000, // item 39 when the logger has the time-zone items
};
} // namespace status

// The logging-settings record (`memory`, 74 bytes).
namespace settings {
namespace t1 = type1records::settings;
constexpr uint32_t kCapacity = t1::kMemory;           // u32 readings capacity
constexpr uint32_t kDefaultFlags = t1::kDefaultFlags; // u16: cleared by FillInfoDefaults (word at +8)
constexpr uint32_t kLogFlags = t1::kLogFlags;         // u16: bit 2 option 1 (capability 48), bit 1 option 6
constexpr uint32_t kLongest = t1::kCapability24;      // u32: capability 24 (15300)
constexpr uint32_t kShortest = t1::kCapability29;     // u32: capability 29 (60)
constexpr uint32_t kInterval = t1::kInterval;         // u32 seconds
constexpr uint32_t kStartMode = t1::kStateWord;       // u16: 32 after a delay, 4 option 5, else 8
constexpr uint32_t kFeatures = t1::kCapability5;      // u16: capability 5
constexpr uint32_t kStartFlags = t1::kStartFlags;     // u16, bits below
constexpr uint32_t kKeep = t1::kUsedCount;            // u32: item 25, reading bytes to keep
constexpr uint32_t kCapacity2 = t1::kCapacity;        // u32 readings capacity
constexpr uint32_t kStartTime = t1::kStartTime;       // time; in start mode 32 zeroed, minute field = delay
constexpr uint32_t kStartMinute = kStartTime + 10;    // u16: the minute field of kStartTime
constexpr uint32_t kZone = t1::kTimeShift;            // i32 the time-zone value
constexpr uint32_t kZoneShortest = 58;                // u32: capability 44 (records above 58 bytes)
constexpr uint32_t kZoneLongest = 62;                 // u32: capability 43 (records above 58 bytes)
constexpr uint32_t kPercentage = t1::kPercentage;     // f64: +30 / +34 * 100 (records above 66 bytes)
enum : uint16_t {
    kStartOption0 = 0x0001,
    kStartOption2 = 0x0002,
    kStartCounter = 0x0004, // the counter check of items 14, 20, 21
    kStartZoneCleared = 0x0008,
};
enum : uint16_t {
    kModeDelay = 32,
    kModeOption5 = 4,
    kModeAtTime = 8,
};
} // namespace settings

// The clock record (`download`, 56 bytes): the readings header.
namespace header {
namespace t1 = type1records::header;
constexpr uint32_t kSize = 56;
constexpr uint32_t kFlags = t1::kFlags;               // u16: bit 0 option 0, bit 1 option 7, bit 2 no time zone
constexpr uint32_t kOne = t1::kChannelCount;          // u16 1
constexpr uint32_t kChannelMask = t1::kChannelMask;   // u32: the state's mask of channels with readings
constexpr uint32_t kCount = t1::kCount;               // i32 readings stored
constexpr uint32_t kInterval = t1::kInterval;         // u32 seconds
constexpr uint32_t kFirstReading = t1::kFirstReading; // time of the first reading
constexpr uint32_t kStart = t1::kStart;               // time: the start time
constexpr uint32_t kZone = t1::kTimeShift;            // i32 the time-zone value
enum : uint16_t {
    kFlagOption0 = 0x0001,
    kFlagOption7 = 0x0002, // the memory wrapped
    kFlagNoTimeZone = 0x0004,
};
} // namespace header

// The family's own record (`display`, 52 bytes; InfoRecordSize(4)).
namespace info {
constexpr uint32_t kSize = 52;
constexpr uint32_t kFamily = 4;        // u32: family code (4, or 3 for the variant)
constexpr uint32_t kMemorySize = 8;    // u32: MemorySizeBytes (2048, 4096, 8192)
constexpr uint32_t kItem14 = 12;       // u16
constexpr uint32_t kDistance = 14;     // i16: with item 21 (item 20 - (item 14 & 0x7F)) mod 128, else -1
constexpr uint32_t kZero = 16;         // u16 0
constexpr uint32_t kText18Length = 18; // u16: 8, or 0 when the version has no item 18
constexpr uint32_t kText = 20;         // char[32]
constexpr uint32_t kTextSize = 32;
// The text and its length are read and written only when the record's size is above this (16 for the
// variant), and only as far as the record holds them.
constexpr uint32_t kTextAbove = 12;
constexpr uint32_t kTextAboveVariant = 16;
} // namespace info

// A current-reading record (`probe`, 24 bytes each): the type-1 record.
namespace current = type1records::current;

// A channel record is core/channels/ChannelRecord.h's ChannelRecord: the decode sets its `decimals` (+16)
// from the channel, which the readings download rounds to.

} // namespace kx::type4records
