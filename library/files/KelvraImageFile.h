#pragma once

#include "core/base/DateTimeValue.h"
#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstddef>
#include <cstdint>

// The brand-word image file: the data of one download from a type-2 logger, read only. It opens into a new
// type-2 device object, as if that logger had been read over its line.
//
// Every file starts with 11 ASCII bytes: "kelvra " (any letter case when the header is checked), a digit,
// '.', two digits: version 100 a + 10 b + c of "kelvra a.bc". Versions 248 to 252 are read; 300 to 305 are
// recognised, sized and have their records' outer checks tested, but their records are scrambled with a key
// the library does not hold, so their load answers 0x20000036 (not supported).
//
// Versions 248 to 252, all numbers little-endian, offsets from the start of the file:
//
//   0     11  "kelvra a.bc"
//   11   183  the header record (below)
//             version 248 in the newer layout only: 11 more bytes, reserved (written as zeros)
//             version 252 only: 21 bytes, the logger's password: a length byte (0 to 20) and 20 characters
//   +0     4  the logger's version: byte 0 major, byte 1 minor (the nibbles of its version reply), bytes 2-3 0
//   +4     2  n, the number of readings
//   +6        n rows of `bytes per reading` bytes: one 8-bit raw sample per channel, in channel order
//
// The header record, newer layout (versions 249 to 252, and 248 when it reads as one):
//
//   0     4  presence byte of channels 0 to 3: 0 no channel, 1 a channel; the channels are the present ones
//            in order, up to the first absent one; a file holds at least one
//   4     4  kind byte of channels 0 to 3: 0 a temperature sensor, else a humidity sensor
//   8    32  a sensor entry of 8 bytes per channel: +0 the logger's table code (1 to 6: 1 temperature,
//            2 temperature of the second kind, 3 temperature of the third kind, 4 temperature half of a
//            pair, 5 and 6 humidity), +1 sensor index (0 to 10), +2 i16 low alarm limit, +4 i16 high alarm
//            limit (tenths of a degree Celsius, or of a percent), +6 u16 alarm delay (tenths). A code above
//            6 or an index above 10 ends the channel list there.
//   40   84  four texts: the logger's title and its texts 0, 1 and 2, each a length byte and 20 characters;
//            the newer layout writes the length 20 and pads with blanks (trailing blanks are not read)
//   124   2  date of the last reading: bits 9-15 year - 1980, bits 5-8 month, bits 0-4 day
//   126   2  time of the last reading: bits 11-15 hour, bits 5-10 minute, bits 0-4 seconds / 2
//   128   1  interval unit letter: 'M' or 'm' (or 2) minutes, 'H' or 'h' (or 3) hours, 'D', 'J', 'T', 'd',
//            'j', 't' (or 4) days, anything else seconds
//   129   1  interval multiplier (0 counts as 1)
//   130   1  bytes per reading: the row of one reading, one byte per channel
//   131   8  serial number text, zero-padded
//   139   4  the humidity calibration table (of the first humidity channel): u32 minutes since 1970
//   143   1  its number of points, 0 to 7 (at least 1 when a channel measures humidity)
//   144  35  7 points of 5 bytes: i16 temperature key (tenths of a degree Celsius), i16 humidity (tenths of
//            a percent), u8 the count the sensor gives for it
//   179   1  the battery byte the logger reported: 637.5 / volts (0: none reported)
//   180   1  flags: bit 0 the logger was logging
//   181   2  reserved, zeros
//
// The older layout of version 248 has the same fields from byte 40 on, but begins with the four sensor
// entries (0-31), then the presence bytes (32-35) and the kind bytes (36-39), and its text lengths are the
// texts' own (0 to 20). A version-248 record whose first three bytes are all below 2 and whose four text
// lengths are all 20 is read as the newer layout, any other as the older one.
//
// Versions 300 to 305 hold protected records: u32 outer check, the scrambled body, a scrambled u32 inner check
// (ReadRecord). The main header record follows the 11 bytes: 714 bytes for 300 and 301, 870 for 302, 974 for
// 303 to 305; from 304 a record of 42 bytes follows it.
//
// Failures name the file's path. A load records 0x20000009 first and leaves it when it stops on the file's
// contents; the device is handed out only when complete.
namespace kx {

class DeviceBase;

class KelvraImageFile : public FileStream {
public:
    static constexpr uint32_t kHeaderSize = 11;

    // The two start values of the scrambler.
    struct Key {
        uint8_t p = 0;
        uint8_t q = 0;
    };

    // A calendar date and a time of day.
    struct Date {
        uint16_t year = 0;
        uint16_t month = 0;
        uint16_t day = 0;
    };
    struct Time {
        uint16_t hour = 0;
        uint16_t minute = 0;
        uint16_t second = 0;
    };

    explicit KelvraImageFile(ConnectionRecord* connection);

    uint32_t GetKind() override { return kKindKelvraImageFile; }
    // The file must be longer than 12 bytes and its header must read (ReadHeader); otherwise 0x2000000E.
    int32_t CheckHeader() override;
    // A new type-2 device holding the file's data. Versions 248 to 252 are read; 300 to 305 answer
    // 0x20000036 after their size and outer checks; any other version 0x2000000F.
    int32_t LoadIntoDevice(DeviceBase** device, uint32_t logCycle) override;

    // Reads the 11-byte header from position 0: the magic in any letter case, a digit, '.', two digits.
    // Stores the version and answers 1; otherwise 0x2000000E with the path.
    int32_t ReadHeader();
    uint32_t Version() const { return formatVersion_; }

    // Reads one protected record of n bytes: outer check, body, inner check. The outer check must be
    // Crc32(Crc32(0, body), inner check) as stored (else 0 with 0x20000009); then body and inner check are
    // unscrambled with the key, and the inner check must be Crc32(0, body) (else `fallback`).
    int32_t ReadRecord(uint8_t* buffer, uint32_t n, int32_t fallback, const Key& key);
    // The same without the key: the three parts read and the outer check tested; the body stays scrambled.
    int32_t ReadStoredRecord(uint8_t* buffer, uint32_t n);

    // Adds to byte i (from 1) p - i when i is odd, -i - q when i is even, modulo 256; after each byte p falls
    // and q rises by i. p and q start at the key's values.
    static void Unscramble(uint8_t* buffer, size_t n, const Key& key);
    // The reflected CRC-32 (polynomial 0xEDB88320) of the bytes, run from `start` without final inversion.
    static uint32_t Crc32(uint32_t start, const uint8_t* bytes, size_t n);
    // Day 0 is 1 January 1600 (Gregorian). False for 0xFFFFFFFF (no date) and for a day after
    // 31 December 9999.
    static bool DayNumberToDate(uint32_t day, Date& out);
    // Hours, minutes and seconds of a second of the day; 0xFFFFFFFF is none: all zero, true. False for a
    // second of 86400 or more.
    static bool SecondsToTime(uint32_t seconds, Time& out);

private:
    int32_t Fail(uint32_t code, uint32_t extended = 0);
    int32_t ReadVersion2(DeviceBase** device);
    int32_t ReadVersion3();
};

} // namespace kx
