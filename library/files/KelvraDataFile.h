#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"
#include "files/KelvraDataFileLayout.h"

#include <cstdint>
#include <string>

// The brand-word 1.00 data file of the type-1 loggers (read only; its layout: files/KelvraDataFileLayout.h).
//
// Loading makes a type-1 device object without a line and gives it the memory a logger of the file's
// hardware generation and revision (its firmware version bytes) would hold after logging what the file
// holds: the configuration area (the channels' sensor codes and first two limits, the logged channels, the
// interval, the start and newest reading times, the description, the memory word), the readings area with
// the file's rows, and the data area's empty record where the logger has one; then the start command of the
// file's settings. The device then answers the information and readings operations, and is saved into a
// compact data file, as one read from the logger. Its custom data is the file's description and trip number
// behind report texts 46 and 47.
//
// What the file holds that such a logger has no place for: the serial number (kept as the load's serial
// text, SerialText), the third limit, the mode bytes and the humidity conversion table (checked and kept in
// Content()).
namespace kx {

class KelvraDataFile : public FileStream {
public:
    explicit KelvraDataFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindKelvraDataFile; }

    // Reads the whole file and loads it into a new type-1 device (above). A file this library cannot hold
    // in a type-1 logger's memory, or one whose counts, lengths or times do not fit its fields or the file:
    // 0x20000009 with the path as context; a firmware generation the type-1 family does not know: 0x20000035.
    int32_t LoadIntoDevice(DeviceBase** device, uint32_t logCycle) override;

    // What the last load read (valid after a successful read of the file, even when the load then failed).
    const KelvraFileContent& Content() const { return content_; }

private:
    // Reads and decodes the file's bytes into content_; 0 with the reason recorded.
    int32_t ReadContent();
    // A sound file that a type-1 logger could not hold (more channels than it has, a humidity channel where it
    // has none, an interval or a time its fields cannot keep, more readings than its memory): 0x20000036 with
    // the path, and the reason kept with it.
    int32_t Unsupported(const std::string& why);
    int32_t Corrupt(const std::string& why);

    KelvraFileContent content_;
};

} // namespace kx
