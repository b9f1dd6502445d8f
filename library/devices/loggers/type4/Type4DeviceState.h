#pragma once

#include "devices/loggers/LoggerChannelState.h"

#include <cstdint>

// What a type-4 device handle keeps of its logger between exported calls: the password text and its
// switches, and the channel object the model builds from the configuration region (index 0; index 1 is a
// second owned slot the family does not fill).
//
// The base's status word: bit 16 and bit 17 are the password options given to SetPassword (bit 16 item 15,
// bit 17 item 32); bit 31 marks a password set through the library that is not yet written (the encoder
// writes it and clears the bit). The base's identification block carries the readings position: its start
// position (item 13 x 8 bits) and region size (capacity x 8 bits).
namespace kx {

enum : uint32_t {
    kType4PasswordItem15 = 0x00010000,
    kType4PasswordItem32 = 0x00020000,
    kType4PasswordPending = 0x80000000,
};

// Where the decode leaves the counter pair and the base year: the base's flag word bit 0 (item 21), the
// state's word 1 (item 20 while item 21 is set, else 0) and word 0 (the base year of the logger's minute
// counts, 1990 + item 42). The readings position: ReadPosition and RegionBits below.
enum : uint32_t {
    kType4StateCounter = 0x0001,
    kType4StateBaseYear = 0,
    kType4StateCounterWord = 1,
};

class Type4DeviceState final : public LoggerChannelState {
public:
    static constexpr uint32_t kOwnedSlots = 2;

    explicit Type4DeviceState(ConnectionRecord* owner);
    ~Type4DeviceState() override;

    // Clears the channel objects, the identification block, the status word, the first word and the password
    // text (LoggerChannelState::Reset), then the two 16-bit words; 0.
    uint32_t Reset() override;

    // The channels built (0 or 1).
    uint16_t ChannelCount() const { return ChannelAt(0) != nullptr ? 1 : 0; }
    // The two 16-bit words of the state.
    uint16_t Word(uint32_t index) const { return index < 2 ? words_[index] : 0; }
    void SetWord(uint32_t index, uint16_t value) {
        if (index < 2) {
            words_[index] = value;
        }
    }

    // The readings position in the base's identification block, in bits from the readings region's start:
    // the read position (block word 0: item 13 x 8 as the last decode found it; kNoReadPosition: none to
    // read), the region's size (block word 1: capacity x 8) and the end position the read list sets (block
    // word 2: with a wrapped memory the read position plus 8 bits per logged channel, else 0).
    static constexpr uint32_t kNoReadPosition = 0xFFFFFFFFu;
    uint32_t ReadPosition() const { return BlockWord(0); }
    void SetReadPosition(uint32_t bits) { SetBlockWord(0, bits); }
    uint32_t RegionBits() const { return BlockWord(1); }
    void SetRegionBits(uint32_t bits) { SetBlockWord(1, bits); }
    uint32_t EndPosition() const { return BlockWord(2); }
    void SetEndPosition(uint32_t bits) { SetBlockWord(2, bits); }
    // The channels present (bit 0: channel 0), as BuildChannels left them.
    uint16_t ChannelMask() const { return ChannelAt(0) != nullptr ? 1 : 0; }

private:
    uint16_t words_[2] = {};
};

} // namespace kx
