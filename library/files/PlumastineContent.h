#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a Plumastine data file holds, decoded from its bytes without any I/O: the header fields, the channel
// blocks, the logging parameters, the two texts and the packed readings. The layout is PlumastineFile.h's.
// Every count, length and offset is checked against the bytes given before it is used, so that a forged
// file never makes the decoder read outside them or ask for more memory than the file holds.
namespace kx {

struct PlumastineChannel {
    uint8_t code = 0;     // the byte the channel keeps: the logger's sensor code
    bool enabled = false; // either of the two enable bytes is not 0
    std::string name;     // up to 25 characters
    std::string unit;     // up to 6 characters
    float low = 0.0f;     // degrees Fahrenheit
    float high = 0.0f;    // degrees Fahrenheit
    float span = 0.0f;    // degrees Fahrenheit (a temperature difference)
    uint8_t decimals = 0;
};

struct PlumastineContent {
    uint8_t version = 0; // major x 10 + minor
    std::string text;    // the 16-character text field
    uint16_t identity[5] = {};
    uint32_t startStamp = 0;
    uint32_t clockStamp = 0;
    uint32_t latestStamp = 0;
    uint32_t keepBytes = 0;
    uint16_t passwordFlag = 0; // offset 83
    // The body.
    uint16_t memoryWord = 0;
    uint8_t optionByte = 0;
    uint8_t yearOffset = 0;
    uint8_t startDelay = 0;
    uint8_t statusBits = 0;
    uint8_t serial[4] = {};
    std::string text18;
    uint8_t item17 = 0;
    std::string password;
    uint8_t item32 = 0;
    std::vector<PlumastineChannel> channels;
    uint16_t intervalUnit = 0;
    uint16_t intervalCount = 0;
    uint32_t intervalSeconds = 0; // factor x count, checked to fit 32 bits
    uint32_t readingCount = 0;
    uint8_t bitsPerReading = 0;
    std::string firstText;
    std::string secondText;
    std::vector<uint8_t> readings; // the packed readings, (bits x count + 7) / 8 bytes
    uint32_t storedChecksum = 0;
    // Where the packed readings end: the running checksum covers the bytes from 25 up to here.
    size_t readingsEnd = 0;
};

// The header check's bytes: three zero bytes at 21, then the version byte. False when the bytes are too few.
struct PlumastineHeaderCheck {
    bool zeroBytes = false;
    uint8_t version = 0;
};
bool CheckPlumastineHeader(const uint8_t* bytes, size_t size, PlumastineHeaderCheck& check);

// Decodes the whole file (all its bytes, from offset 0). False with `why` set (a short English reason) when
// the bytes are not a whole, consistent Plumastine file; the content is then incomplete.
bool DecodePlumastine(const uint8_t* bytes, size_t size, PlumastineContent& content, std::string& why);

// The sizes of the layout. A file holds at most 16 channel blocks, texts of at most 255 characters and at most
// 65535 readings of at most 32 bits, so no file larger than kPlumastineMaxFile is one.
constexpr size_t kPlumastineHeaderSize = 87;
constexpr size_t kPlumastineBodyFixed = 24;
constexpr size_t kPlumastineChannelBlock = 77;
constexpr size_t kPlumastineMaxChannels = 16;
constexpr size_t kPlumastineMaxText = 255;
constexpr uint32_t kPlumastineMaxReadings = 65535;
constexpr size_t kPlumastineMaxFile = kPlumastineHeaderSize + kPlumastineBodyFixed +
                                      kPlumastineMaxChannels * kPlumastineChannelBlock + 9 +
                                      2 * (2 + kPlumastineMaxText) + size_t{kPlumastineMaxReadings} * 4 + 4;

} // namespace kx
