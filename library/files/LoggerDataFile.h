#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"

#include <cstdint>

// The older logger data file: one downloaded log of a type-1 or type-3 logger, which the library reads and
// never writes. Opening it checks its header; LoadIntoDevice rebuilds the logger's device object from it, one
// that answers its information and readings as the downloaded logger did, without a line.
//
// Layout (numbers little-endian unless a field says otherwise; offsets from the start of the file):
//   0    16  "Logger Data File"
//   16   1   not examined
//   17   1   file version, 0 to 3
//   18   2   two zero bytes
//   20   1   device type, 1 or 3
//   21   1   device version: the tens digit the major, the units digit the minor
//   22   1   device type again; it must be the one at 20
//   23   10  serial text, zero-padded
//   33   2   model word A: the logger's version major (type 1: its generation)
//   35   2   model word B: its version minor (type 1: its revision)
//   37   2   model word C: its model id; from file version 3 on only (0 before, and the fields move up)
//   then     u16 count word and u16 word D: written 0, not examined
//            u32 start time, two u16 (not examined), u32 time kept by the model, u32 end time
//   then the logger's records as the family reads them from the logger:
//            u16 S (1 to 64) and S bytes: its answer to the status request, 0xA0 first
//            u16 C and C bytes: its memory from address 0: the configuration area (type 1: 48 bytes on
//              generations 1 and 9, 96 on the others) or the memory header (type 3: 48 bytes on layout
//              version 0, 52 on the others); C must be that size
//            u16 D (0 or 32) and D bytes: type 1 only, the data area of a logger that has one (the 32
//              bytes at its memory size less 32)
//   then     u16 flag (not 0: the first password option is set), u16 channel count (at most 16), u16 (not
//            examined), twenty u16 (not examined)
//   then one description per channel (below), then the readings, then
//   end-4 4  checksum: the sum modulo 2^32 of every byte from 22 to end-4, checked only when the library's
//            options ask for file checksums
// Times are u32 seconds since 1970 in the fixed zone those files were written in (OlderFileTime).
//
// A channel description: the kind (one byte in file version 0, the second of two bytes from version 1 on:
// 1, 2, 3 or 5), a u8, u16 enable word, u16, u16 mode word, 25-byte name, 21 and 7 bytes, 6-byte unit text,
// sensor u8 and a u8, the limits (version 3: three f32, two i16 and a u8; before: five i16 and a u8), two u8,
// two u16 and 4 bytes. Nothing follows a description in this layout.
//
// The device answers from the logger's records and memory alone, decoded by its family exactly as after a
// download: its serial number, description, interval, start, channels, names, units, limits and readings
// all come from there. The header's serial text, start and end times and the channel descriptions say the
// same for other programs that show the file; the reader checks the descriptions' kinds and lengths and
// does not read the rest of them.
//
// The readings are the rest of the file before the checksum: the logger's readings memory whole, as the
// family reads it, from its start (type 1: the end of the configuration area; type 3: the end of the memory
// header) for as many bytes as that memory has (type 1: the bytes its memory configuration word names, 2000
// on generations 1 and 9; type 3: the ring of its layout version, 2000, 1988 or 1996 bytes). Fewer (a file cut
// short) or more are refused.
//
// Which family reads a file: type 1 when the device type says 1 and the type-1 family takes both the device
// version and model words A, B and C (generations 1 to 4 and 9, revision and model id 0 to 15); a type-1 file
// that the type-1 family refuses is read as type 3, which takes majors, minors and model ids 0 to 15. The
// logger's status answer must name the version that words A and B give, and the model id of word C in a file
// that has it.
namespace kx {

class LoggerDataFile : public FileStream {
public:
    explicit LoggerDataFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindLoggerDataFile; }

    // Refuses (0, the reason recorded with the path) a file version above 3 or non-zero bytes at 18 and 19
    // (0x2000000F), a device type other than 1 or 3, or a loader's type that is not the device type
    // (0x20000035), and a version and model words that neither family takes (0x2000000F). A header cut short:
    // 0x20000009.
    int32_t CheckHeader() override;
    // The device object of the file (log cycle 0 only; another: 0x2000000A with the cycle). Refusals as for
    // CheckHeader; a description of an unknown kind, more than 16 channels, records of the wrong sizes,
    // readings that are not the logger's readings memory whole, a status answer that is not the model words', a file
    // cut short, and (with the options asking) a wrong checksum: 0x20000009; a model the family cannot
    // identify from the records: the family's reason, else 0x20000035; memory: 0x20000041 with the size.
    // Every failure names the file and leaves no device.
    int32_t LoadIntoDevice(DeviceBase** device, uint32_t logCycle) override;

private:
    struct Header;
    // Reads the header from 17 up to model word D; the running checksum restarts at 22.
    bool ReadHeader(Header& header);
    // Records the code with the path and answers 0.
    int32_t Fail(uint32_t code, uint32_t extended = 0);
};

} // namespace kx
