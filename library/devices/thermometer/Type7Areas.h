#pragma once

#include <cstdint>

// The byte layout of the thermometer's three memory areas, shared by the decoders that read them and the
// encoder that builds them for an upload. Every multi-byte field is little-endian; temperatures are signed
// tenths of a degree Fahrenheit.
namespace kx::type7 {

// --- Area 1: the database ---
// Header: item 6 (byte), flags (bit 0 manual ordering, bit 1 process/location first), offset of the first
// entry (byte), offset of the user table (u32, 0: none), L (u32: the image's length with its checksum).
// Then the entries, the name pool and the user table; the last two bytes hold the checksum of type 7 over
// everything before them.
constexpr uint32_t kDbVersion = 0;
constexpr uint32_t kDbFlags = 1;
constexpr uint32_t kDbFirstEntry = 2;
constexpr uint32_t kDbUserTable = 3;
constexpr uint32_t kDbLength = 7;
constexpr uint32_t kDbHeaderSize = 11; // where the first entry of an image built here starts
constexpr uint8_t kDbFlagManualOrder = 0x01;
constexpr uint8_t kDbFlagProcessFirst = 0x02;
constexpr uint32_t kChecksumSize = 2;
// The empty database: all zero but the first-entry offset (11) and L (14), then the checksum.
constexpr uint32_t kEmptyDatabaseSize = 14;

// The database flags word the decoders report and the upload takes: bit 0 process/location first, bit 1
// manual ordering.
constexpr uint32_t kFlagsWordProcessFirst = 0x01;
constexpr uint32_t kFlagsWordManualOrder = 0x02;

// Top-level entry: next distance (u16, 0: last), back distance (u16, 0: first), sub-entry count, 0, name
// length n, n bytes of name (not terminated), then the sub-entries.
constexpr uint32_t kEntryNext = 0;
constexpr uint32_t kEntryBack = 2;
constexpr uint32_t kEntrySubCount = 4;
constexpr uint32_t kEntryNameLength = 6;
constexpr uint32_t kEntryName = 7;
constexpr uint32_t kEntryHeaderSize = 7;

// Sub-entry of generation 2 (16 bytes, then 4 per corrective action; chained by distance): next and back
// distances, alarm flags, 0, upper limit (i16), lower limit (i16), reading delay, name offset in the pool
// from the start of the image (u32), corrective-action count, then the texts' offsets from the start of
// the image (u32 each).
constexpr uint32_t kSub2Next = 0;
constexpr uint32_t kSub2Back = 2;
constexpr uint32_t kSub2Alarms = 4;
constexpr uint32_t kSub2Upper = 6;
constexpr uint32_t kSub2Lower = 8;
constexpr uint32_t kSub2Delay = 10;
constexpr uint32_t kSub2Name = 11;
constexpr uint32_t kSub2ActionCount = 15;
constexpr uint32_t kSub2Actions = 16;
constexpr uint32_t kSub2Size = 16;
constexpr uint32_t kActionOffsetSize = 4;

// Sub-entry of generation 1 (12 bytes, end to end behind the entry's name): alarm flags, 0, upper limit,
// lower limit, reading delay, name offset from the start of this sub-entry (u32), 0.
constexpr uint32_t kSub1Alarms = 0;
constexpr uint32_t kSub1Upper = 2;
constexpr uint32_t kSub1Lower = 4;
constexpr uint32_t kSub1Delay = 6;
constexpr uint32_t kSub1Name = 7;
constexpr uint32_t kSub1Size = 12;

// User table: a count byte, then per user 4 bytes of PIN code (two BCD digits a byte, first digit in the
// high nibble, 0xF for an absent digit) and the name in a 20-byte field, zero-padded.
constexpr uint32_t kUserPin = 0;
constexpr uint32_t kUserPinSize = 4;
constexpr uint32_t kUserName = 4;
constexpr uint32_t kUserNameSize = 20;
constexpr uint32_t kUserRecordSize = 24;
constexpr uint32_t kMaxPinDigits = 8;

// --- Area 3: the passwords ---
// Two version words (items 25 and 24, both 0), the length of the password records (u32, item 26, 18 per
// user), per user its flags word and 16-byte password (items 32 and 33), then the checksum.
constexpr uint32_t kPwFirstVersion = 0;
constexpr uint32_t kPwSecondVersion = 2;
constexpr uint32_t kPwRecordsLength = 4;
constexpr uint32_t kPwRecords = 8;
constexpr uint32_t kPwRecordFlags = 0;
constexpr uint32_t kPwRecordPassword = 2;
constexpr uint32_t kPwPasswordSize = 16;
constexpr uint32_t kPwRecordSize = 18;
constexpr uint32_t kEmptyPasswordSize = 10;

// --- Area 2: the readings ---
// Entry index (from 1; 0 and 1 both the first), sub-entry index (from 1; 0: none), user index (from 1;
// 0: none), temperature (i16), bits 0-15 of the seconds within the year (u16), bits 16-23, then a byte
// with bit 24 in bit 0 and the year - 2000 in bits 1-7; generation 2 adds the corrective-action index.
constexpr uint32_t kReadingEntry = 0;
constexpr uint32_t kReadingSub = 1;
constexpr uint32_t kReadingUser = 2;
constexpr uint32_t kReadingTemperature = 3;
constexpr uint32_t kReadingTimeLow = 5;
constexpr uint32_t kReadingTimeMid = 7;
constexpr uint32_t kReadingTimeHigh = 8;
constexpr uint32_t kReadingAction = 9;
constexpr uint32_t kReadingSize1 = 9;
constexpr uint32_t kReadingSize2 = 10;

// --- Limits of the instrument ---
constexpr uint32_t kMaxEntries = 200;        // entries, and sub-entries per entry
constexpr uint32_t kMaxUsers = 20;
constexpr uint32_t kMaxActions = 255;        // corrective actions per sub-entry
constexpr uint32_t kMaxActionText = 255;
constexpr uint32_t kMaxDelay = 255;
constexpr int32_t kLowestTenthsF = -400;     // -40 degrees Fahrenheit
constexpr int32_t kHighestTenthsF = 5720;    // 572 degrees Fahrenheit (300 degrees Celsius)
constexpr uint32_t kReadingsReserved = 2500; // readings the memory keeps room for

} // namespace kx::type7
