#pragma once

#include <cstdint>

// Where the type-1 logger family puts what it reads into the caller's records, and where it takes what it
// writes from. The records are the loggers' shared ones (the type-2 family writes the same fields at the
// same places); each record starts with its own u32 size, and a field goes in only where the record holds
// all of it. Every number is little-endian; a time is 16 bytes (year, month, day of week, day, hour,
// minute, second, millisecond; u16 each).
namespace kx::type1records {

// The status record (the information request's `information`): 264 bytes or more is the long form, a
// smaller record the short form.
namespace status {
constexpr uint32_t kLongFormSize = 264;
constexpr uint32_t kSmallFormLimit = 164; // a record of this size or less is the small one
constexpr uint32_t kType = 4;             // u32 kind 1
constexpr uint32_t kSubkind = 8;          // u16 8 (the family's subkind)
constexpr uint32_t kChannelCount = 10;    // u16
constexpr uint32_t kChannelMask = 12;     // u32: 1 for one channel, 3 for two
constexpr uint32_t kSampleWidth = 16;     // u16: capability 49
constexpr uint32_t kMemory = 20;          // u32: the memory configuration word
constexpr uint32_t kFlags = 24;           // u16, bits below
constexpr uint32_t kLevel = 26;           // u16: 100 when the logger reports its supply good (status byte 10 bit 1)
constexpr uint32_t kClock = 28;           // time: the logger's clock when it was read
constexpr uint32_t kTimeShift = 44;       // i32 seconds: the readings header's time shift
constexpr uint32_t kOptionWord = 46;      // u16, bits below
constexpr uint32_t kSerial = 52;          // text, 16 bytes: "0512-34F"
constexpr uint32_t kSerialSize = 16;
constexpr uint32_t kDescription = 68; // text, 32 bytes
constexpr uint32_t kDescriptionSize = 32;
constexpr uint32_t kShortName = 100; // model code text, short form (64 bytes)
constexpr uint32_t kLongName = 196;  // model code text, long form (64 bytes)
constexpr uint32_t kNameSize = 64;
constexpr uint32_t kTrailingWord = 260; // u32, long form: cleared by the defaults
enum : uint16_t {
    kFlagLevelReported = 0x0001, // status byte 10 bit 1; on a configuration read: the data-present flag
    kFlagDataRecord = 0x0002,    // the device state's flag bit 2 (a data-area record is present)
    kFlagOption0 = 0x0004,
    kFlagOption2 = 0x0008,
    kFlagStartMode = 0x0030, // time mode of a write: 1 host local, 2 host UTC, 3 the clock field
    kFlagsClearedByDefaults = 0x03C0,
    kFlagNoTimeZone = 0x0800,
};
enum : uint16_t {
    kOptionItem54High = 0x0002, // item 54 through the first channel is above 125 degrees Celsius
    kOptionNoTimeZone = 0x0800,
};
} // namespace status

// The settings record (the information request's `memory`, 74 bytes): how the logger logs.
namespace settings {
constexpr uint32_t kMemory = 4;        // u32: the memory configuration word
constexpr uint32_t kDefaultFlags = 8;  // u16: bit 0 capability 7, bit 1 capability 41
constexpr uint32_t kLogFlags = 10;     // u16: bit 0 option 1, bit 1 option 6
constexpr uint32_t kCapability24 = 12; // u32
constexpr uint32_t kCapability29 = 16; // u32: the shortest interval
constexpr uint32_t kInterval = 20;     // u32 seconds
constexpr uint32_t kStateWord = 24;    // u16: 2 logging now, 8 starts at the start time, 16 after a delay
constexpr uint32_t kCapability5 = 26;  // u16
constexpr uint32_t kStartFlags = 28;   // u16, bits below
constexpr uint32_t kUsedCount = 30;    // u32 readings per channel logged (a write: to log; -1: all memory)
constexpr uint32_t kCapacity = 34;     // u32 readings per channel the memory holds
constexpr uint32_t kStartTime = 38;    // time; with state word 16 its day, hour, minute, second and
                                       // millisecond fields are the delay
constexpr uint32_t kTimeShift = 54;    // i32 seconds
constexpr uint32_t kPercentage = 66;   // f64: used over capacity times 100 (records above 66 bytes);
                                       // a write with kStartByPercentage fills this much of the memory
enum : uint16_t {
    kStartOption0 = 0x0001,
    kStartOption2 = 0x0002, // a write: a start is asked for (the state word says which)
    kStartAlarm = 0x0004,   // capability 44: the status value above the options' limit; item 14 matches
    kStartHot = 0x0010,     // capability 44: the status value above the options' limit
    kStartByPercentage = 0x0020,
};
} // namespace settings

// The readings header (the information request's `download`, 56 bytes).
namespace header {
constexpr uint32_t kFlags = 4;         // u16: bit 0 option 0, bit 1 wrap-around, bit 2 no time zone
constexpr uint32_t kChannelCount = 6;  // u16: logged channels
constexpr uint32_t kChannelMask = 8;   // u32: the device state's channel mask
constexpr uint32_t kCount = 12;        // u32 readings per channel
constexpr uint32_t kInterval = 16;     // u32 seconds
constexpr uint32_t kFirstReading = 20; // time of reading 0 (the oldest one held)
constexpr uint32_t kStart = 36;        // time: the start of logging (item 48)
constexpr uint32_t kTimeShift = 52;    // i32 seconds
enum : uint16_t {
    kFlagOption0 = 0x0001,
    kFlagWrapped = 0x0002,
    kFlagNoTimeZone = 0x0004,
};
} // namespace header

// The family's own record (the information request's `display`, 36 bytes; InfoRecordSize(1)).
namespace memory {
constexpr uint32_t kSize = 36;
constexpr uint32_t kItem14 = 8;      // u16
constexpr uint32_t kDistance = 10;   // u16: (device state word - item 14) mod 128
constexpr uint32_t kMemorySize = 12; // u32 bytes
constexpr uint32_t kFlags = 16;      // u16: bit 0 item 54 given, bit 1 item 56 given
constexpr uint32_t kItem54 = 20;     // f64 through the first channel of kind 8, degrees Celsius
constexpr uint32_t kItem56 = 28;     // f64 likewise
constexpr uint32_t kOffsetWord = 18; // i16 on a write: negative clears items 49 and 50
} // namespace memory

// The clock-capability record (the information request's `timing`, 106 bytes).
namespace clockcaps {
constexpr uint32_t kFlags = 4;        // u16: bit 0 capability 15, bit 1 16, bit 2 17, bit 3 item 20 set
constexpr uint32_t kCapability15 = 6; // u16
} // namespace clockcaps

// A current-reading record (the information request's `probe`, 24 bytes each, packed).
namespace current {
constexpr uint32_t kSize = 24;
constexpr uint32_t kKind = 4;     // u16 channel kind
constexpr uint32_t kUnit = 6;     // u16: in, the unit asked for (1, 2, 8); out, the unit of the value
constexpr uint32_t kUnitText = 8; // 8 bytes: the unit's symbol
constexpr uint32_t kValue = 16;   // f64
} // namespace current

// A channel record (core/channels/ChannelRecord.h) of this family: the alarm words below lie in its
// reserved words from byte 22.
namespace channel {
constexpr uint32_t kAlarm = 22;
} // namespace channel

// The alarm words of one channel that Type1Model::FillAlarmFlags fills (12 bytes, u16 each).
namespace alarm {
constexpr uint32_t kSize = 12;
constexpr uint32_t kSupported = 0; // the flags the logger keeps: 15, and 32 with capability 43
constexpr uint32_t kFlags = 2;     // bit 0 item 2, bit 1 item 4, bit 2 item 6, bit 3 item 9, bit 5 (cap. 43) as bit 0
constexpr uint32_t kCount = 4;     // item 3, raised by one when capability 22 does not answer
constexpr uint32_t kLimit = 6;     // capability 23 (15); 0 when capability 22 does not answer
constexpr uint32_t kSecond = 8;    // capability 22; 0 when it does not answer
constexpr uint32_t kAnswered = 10; // raised by one when capability 23 answers
} // namespace alarm

} // namespace kx::type1records
