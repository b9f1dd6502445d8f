#pragma once

#include "core/channels/CalibrationTables.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// What a type-1 device built from a data file keeps in place of a logger's memory: the records the file's
// reader hands to the device's set-information operation in mode 1 (Type1Device::SetInfo), kept as given,
// and the channels the reader made, described so that they can be made again. The device answers its
// information and readings from them (Type1DeviceFile.cpp).
//
// They are kept as one keyed record of the device's memory image (under kFileRecordsKey, a key no logger
// reply has), so that they travel with the image into a compact data file and come back with it. Its bytes,
// every number little-endian:
//
//   u16 format (1), u16 channel count c (at most 4)
//   four records, each u32 length L (0: none; else 4 to 4096, and the record's own u32 size equal to L) and
//   L bytes: the information record, the settings record, the readings header, the family's information
//   record
//   c times: the channel's record (u32 length, 4 to 1876, and its bytes, as above), then its description:
//     u16 channel type (2 humidity, 8 temperature), u16 factory kind, u16 sensor code, u16 option bits (0 to 3),
//     7 u16 table header words, u16 point count (at most 15), and each point: f64 key, u16 pair count (at most
//     16), that many pairs of u16 count and f64 value
//   nothing after the last channel.
namespace kx {

class Channel;
struct ConnectionRecord;

// The key of the kept records in the device's keyed records: above every one-byte reply code, and not the
// channel probe's key.
constexpr uint32_t kFileRecordsKey = 0xF11E;

// One channel of a device built from a file: what ChannelFactory makes and what is set on it.
struct Type1FileChannel {
    static constexpr uint32_t kHeaderWords = 7;
    static constexpr uint32_t kMaxPoints = 15;

    uint16_t type = 0; // kChannelHumidity or kChannelTemperature
    uint16_t kind = 0; // ChannelFactory's kind
    uint16_t sensorCode = 0;
    uint16_t options = 0; // channel option bits 1 and 2
    uint16_t tableHeader[kHeaderWords] = {};
    std::vector<CalibrationPoint> points;
};

struct Type1FileRecords {
    static constexpr uint32_t kFormat = 1;
    static constexpr uint32_t kMaxChannels = 4;
    static constexpr uint32_t kMaxRecordSize = 4096;

    std::vector<uint8_t> information;
    std::vector<uint8_t> settings;
    std::vector<uint8_t> header;
    std::vector<uint8_t> display;
    std::vector<std::vector<uint8_t>> channelRecords; // one per channel
    std::vector<Type1FileChannel> channels;           // as many as channelRecords
};

// The records' bytes in the layout above; empty when they do not fit it (more than four channels, a record
// longer than its limit or whose size word is not its length, a channel record missing, more than 15 points or
// 16 pairs).
std::vector<uint8_t> EncodeFileRecords(const Type1FileRecords& records);

// The records from their bytes; false when the bytes are not exactly the layout above (then `records` is left
// as it was).
bool DecodeFileRecords(std::span<const uint8_t> bytes, Type1FileRecords& records);

// The description of a channel that a file's reader made (a sensor table channel or a humidity channel);
// false for any other channel.
bool DescribeFileChannel(const Channel& channel, Type1FileChannel& out);

// The channel a description names, made again with ChannelFactory on the connection; null when it cannot be
// made (a type or kind the factory does not make, a sensor code the channel refuses, a point it refuses).
std::unique_ptr<Channel> MakeFileChannel(ConnectionRecord* connection, const Type1FileChannel& description);

} // namespace kx
