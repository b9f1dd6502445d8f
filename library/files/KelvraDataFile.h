#pragma once

#include "core/base/FileStream.h"
#include "files/DataFile.h"
#include "files/KelvraDataFileLayout.h"

#include <cstdint>
#include <string>

// The brand-word 1.00 data file of the type-1 loggers (read only; its layout: files/KelvraDataFileLayout.h).
//
// Loading makes a type-1 device object without a line and gives it what the file holds, as a download of the
// logger would: every present channel (one to four, a humidity channel in any place) made by ChannelFactory
// and set from its settings (the setting byte its sensor code, the mode byte its first option, its enable flag
// its second), with its three limits; the humidity table given to the first humidity channel (header words and
// points, which its readings convert through); the start time (the model's capability 37) and the start command
// of the file's settings; the description and trip number behind report texts 46 and 47 as custom data; and the
// information, settings and readings-header records, the family's information record and the channel records,
// which the device keeps as given (Type1Device::SetInfo, mode 1), with every reading of every channel as its
// readings memory. The device then answers the information and readings operations from them, and is saved
// into a compact data file and loaded back with them.
//
// The records hold: the information record the channel count and mask, the readings' memory positions (the
// last position + 1 - capability 46), the word below 30 as flag bit 0, the start time, the u32 at offset 49,
// the serial text (SerialText), the description and the trip number; the settings record the positions, the
// interval in seconds, the readings per channel n and the positions per channel, the start time; the readings
// header the channel count and mask, n, the interval and the start time as the time of reading 0.
namespace kx {

class KelvraDataFile : public FileStream {
public:
    explicit KelvraDataFile(ConnectionRecord* connection);
    uint32_t GetKind() override { return kKindKelvraDataFile; }

    // Reads the whole file and loads it into a new type-1 device (above). A file whose counts, lengths, times
    // or texts do not fit its fields or the file (a last position inside the configuration area, a point of
    // more than 13 sub-values, more than 15 points): 0x20000009 with the path as context; a firmware
    // generation the type-1 family does not know: 0x20000035; a temperature channel whose setting byte is no
    // sensor code the sensor tables hold: 0x20000036, with the path. Every failure leaves no device.
    int32_t LoadIntoDevice(DeviceBase** device, uint32_t logCycle) override;

    // What the last load read (valid after a successful read of the file, even when the load then failed).
    const KelvraFileContent& Content() const { return content_; }

private:
    // Reads and decodes the file's bytes into content_; 0 with the reason recorded.
    int32_t ReadContent();
    // A value the library has no channel for: 0x20000036 with the path.
    int32_t Unsupported(const std::string& why);
    int32_t Corrupt(const std::string& why);

    KelvraFileContent content_;
};

} // namespace kx
