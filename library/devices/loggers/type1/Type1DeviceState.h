#pragma once

#include "devices/loggers/LoggerChannelState.h"

#include <cstdint>

// What a type-1 device handle keeps of its logger between exported calls: the password text and its
// switches, the one or two channel objects the model builds from the configuration area, and the channel
// holder's words. The state of a device built from a data file holds the file's channels instead, up to four
// of them (Type1FileRecords.h), once it is told so (HoldFileChannels).
//
// The base's status word: bit 0 is what the device's state flags report; bit 16 and bit 17 are the password
// options given to SetPassword (bit 16 item 15, bit 17 item 68); bit 31 marks a password set through the
// library that is not yet written (the decode then leaves the text alone; the encoder writes it and clears
// the bit). The base's flag word: bit 0 item 78, bit 1 item 42, bit 2 a data-area record is present, bit 3
// item 50 (the word beside it holds item 49), bit 5 a configuration was decoded.
namespace kx {

enum : uint32_t {
    kType1StateFlag = 0x00000001,
    kType1PasswordItem15 = 0x00010000,
    kType1PasswordItem68 = 0x00020000,
    kType1PasswordPending = 0x80000000,
};

enum : uint32_t {
    kType1FlagItem78 = 0x0001,
    kType1FlagItem42 = 0x0002,
    kType1FlagDataRecord = 0x0004,
    kType1FlagItem50 = 0x0008,
    kType1FlagDecoded = 0x0020,
};

class Type1DeviceState final : public LoggerChannelState {
public:
    // The channels of a logger.
    static constexpr uint32_t kChannelSlots = 2;
    // The channels of a device built from a data file.
    static constexpr uint32_t kFileChannelSlots = 4;
    static_assert(kFileChannelSlots <= kMostSlots);

    explicit Type1DeviceState(ConnectionRecord* owner);
    ~Type1DeviceState() override;

    // Clears the channel objects, the block, the status word, the flag word and the password text
    // (LoggerChannelState::Reset), then the channel words and the counters, and takes a logger's channels
    // again.
    uint32_t Reset() override;
    // Deletes every channel object and zeroes the word after the state block and the channel count.
    void ClearFlags() override;

    // The state of a device built from a data file: its channels go up to four, until the next Reset.
    void HoldFileChannels() {
        fileChannels_ = true;
        SetChannelSlots(kFileChannelSlots);
    }
    bool HoldsFileChannels() const { return fileChannels_; }

    // The channel holder: the channels built (at most 2, or 4 of a file) and the mask of logged channels (bit 0
    // first).
    uint16_t ChannelCount() const { return channelCount_; }
    void SetChannelCount(uint16_t count) {
        channelCount_ = static_cast<uint16_t>(count < ChannelSlots() ? count : ChannelSlots());
    }
    uint16_t ChannelMask() const { return channelMask_; }
    void SetChannelMask(uint16_t mask) { channelMask_ = mask; }
    // Base year plus item 41, as the last decode found it (0: none yet).
    uint16_t Year() const { return year_; }
    void SetYear(uint16_t year) { year_ = year; }

private:
    uint16_t channelCount_ = 0;
    uint16_t channelMask_ = 0;
    uint16_t year_ = 0;
    bool fileChannels_ = false;
};

} // namespace kx
