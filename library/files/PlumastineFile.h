#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>

// The Plumastine data file: the file of a type-4 logger (one channel, 8-bit readings), read only. It holds
// one log, which loads into a new type-4 device object; the handle then answers like a logger read over the
// line (information, readings, exports, a compact data file saved from it).
//
// Layout (offsets from the start of the file; numbers little-endian; texts zero-padded):
//   0    20  magic "Plumastine Data File" (no terminator)
//   20   1   not examined
//   21   3   zero
//   24   1   format version v: the logger's version v / 10 . v % 10 (1.0 to 1.3, 2.0, 2.1)
//   25   16  the logger's text (item 16)
//   41   2   identity: version major       43  2  version minor       45  2  model id (the version as at 24)
//   47   2   configured-version word + 1 (item 41; 0 also stands for 0)
//   49   2   variant code (item 11; not 0: the variant of family 3)
//   51   4   start of logging (item 34)           55  4  not used
//   59   4   when the logger was read: its clock then (identification reply; the model's date item 37)
//   63   4   time of the latest reading (item 19)
//   67   8   not used
//   75   4   reading bytes to keep (item 25)      79  4  not used
//   83   2   not 0: password option 1 (item 15, status bit 16)
//   85   2   channel count, 0 to 16 (a type-4 logger has 0 or 1)
// The body (our own layout; files from other software may lay it out otherwise and are refused):
//   87   2   memory size word (item 26; 0 on major 1, which has none)
//   89   1   option byte (item 24; bit 3, a wrapped memory, is not a layout this file holds)
//   90   1   year offset (item 42: the logger's minute counts run from 1 January of 1990 + it)
//   91   1   start delay in minutes (item 35; 0 before 1.2)
//   92   1   status bits of the identification reply (low nibble; bit 1: level good)
//   93   4   the logger's four serial bytes (item 33), as the logger keeps them
//   97   8   second text (item 18; empty before 1.2)
//   105  1   item 17 (the text is the record text)
//   106  4   password: 0 to 4 decimal digits (item 31)
//   110  1   password option 0 (item 32)
//   111  77 x channel count: channel blocks
//        +0 1 zero, +1 1 the marker 1, +2 1 sensor code (item 12), +3 2 enabled (either byte not 0),
//        +5 25 name, +30 21 and +51 7 not used, +58 6 unit text ("°C", "°F", "K" in any of the nine
//        languages), +64 f32 low limit, +68 f32 high limit, +72 f32 hysteresis (all three in degrees
//        Fahrenheit; items 27, 28, 36), +76 1 decimal count. The logger keeps no name, its one channel always
//        logs and its readings are whole bytes shown in tenths: name, enable bytes and decimal count are read
//        past. The unit text says the scale the limits were set in: values without tenths are whole numbers
//        there.
//   then 9   logging parameters: u16 interval unit (2 seconds, 3 minutes, 4 hours, 5 days, others seconds),
//            u16 interval count (the interval must be whole minutes: item 23), u32 reading count, u8 bits
//            per reading (8)
//   then     two texts, each a u16 length (at most 255) and its characters: the custom data of the device
//            (a 518-byte record: u32 518, u16 2, the two texts in 256-byte fields)
//   then     packed readings: (bits x count + 7) / 8 bytes, oldest first
//   then 4   checksum: the sum of the bytes from 25 to the end of the readings, modulo 2^32
// The file ends with the checksum. Time stamps are u32 seconds since 1970 read in the older files' fixed zone
// (OlderFileFields.h); 0 means the item holds no time.
namespace kx {

class PlumastineFile : public FileStream {
public:
    explicit PlumastineFile(ConnectionRecord* connection);

    static constexpr const char* GetMagic() { return "Plumastine Data File"; }

    // The kind code of the brand-word 1.00 data file: callers that tell the files apart by GetKind have
    // always seen that code for this one.
    uint32_t GetKind() override { return kKindKelvraDataFile; }
    // Bytes 21-23 must be zero and the version one the type-4 family knows: else 0x2000000F with the path.
    // Without a type-4 model: 0x20000035.
    int32_t CheckHeader() override;
    // Loads the one log (cycle 0; another: 0x2000000A with the cycle) into a new type-4 device object. A file
    // that is short, inconsistent or larger than the layout allows: 0x20000009 with the path, before anything
    // is allocated for it; a checksum that differs, only when checksums are verified: 0x20000009 with the
    // path. A version the type-4 model refuses: 0x20000035. Nothing is handed over on failure.
    int32_t LoadIntoDevice(DeviceBase** device, uint32_t logCycle) override;

private:
    int32_t Fail(uint32_t code, uint32_t extended = 0);
    // 0x20000009 with the path.
    int32_t Corrupt();
};

} // namespace kx
