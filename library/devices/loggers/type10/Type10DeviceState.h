#pragma once

#include "devices/loggers/LoggerChannelState.h"

#include <cstdint>

// What a type-10 device handle keeps of its logger between exported calls: the password text and its
// switches, four 16-bit words the decode fills, and the channel objects of the logger's three channels
// (index 0 to 2), which the decode rebuilds from the configuration memory.
//
// The base's status word: bit 16 and bit 17 are the password options (item 15 and item 40); bit 31 marks a
// password set through the library that is not yet written (the encoder writes it and clears the bit); bit 1
// is the display flag (item 17 bit 7); bit 2 says the alarm delay is on (item 23); bit 3 picks the model
// name's first body code. The base's identification block carries the readings position: the start position
// (write position x 16 bits: a reading slot is two bytes), the region's size (capacity x 16 bits) and, on a
// wrapped memory, the end position.
namespace kx {

enum : uint32_t {
    kType10StateDisplay = 0x00000002,
    kType10StateAlarmDelay = 0x00000004,
    kType10StateNameBody = 0x00000008,
    kType10PasswordItem15 = 0x00010000,
    kType10PasswordItem40 = 0x00020000,
    kType10PasswordPending = 0x80000000,
};

// The four 16-bit words: items 8 and 9 as the last decode found them, one the family does not use, and the
// alarm delay (item 22) while item 23 is set.
enum : uint32_t {
    kType10WordItem8 = 0,
    kType10WordItem9 = 1,
    kType10WordSpare = 2,
    kType10WordAlarmDelay = 3,
};

class Type10DeviceState final : public LoggerChannelState {
public:
    static constexpr uint32_t kOwnedSlots = 3;
    static constexpr uint32_t kWordCount = 4;

    explicit Type10DeviceState(ConnectionRecord* owner);
    ~Type10DeviceState() override;

    // Clears the three channel objects, the identification block, the status word, the first word and the
    // password text (LoggerChannelState::Reset), then the four 16-bit words; 0.
    uint32_t Reset() override;

    // The channel objects held, counted from index 0 up to the first empty slot.
    uint16_t ChannelCount() const;
    // The four 16-bit words (kType10Word...); 0 for other indexes, which are not stored.
    uint16_t Word(uint32_t index) const { return index < kWordCount ? words_[index] : 0; }
    void SetWord(uint32_t index, uint16_t value) {
        if (index < kWordCount) {
            words_[index] = value;
        }
    }

    // The readings position in the base's identification block, in bits from the start of the reading
    // memory: the start position (block word 0: write position x 16), the region's size (block word 1:
    // capacity x 16) and the end position of a wrapped memory (block word 2; 0 when it has not wrapped).
    uint32_t StartPosition() const { return BlockWord(0); }
    void SetStartPosition(uint32_t bits) { SetBlockWord(0, bits); }
    uint32_t RegionBits() const { return BlockWord(1); }
    void SetRegionBits(uint32_t bits) { SetBlockWord(1, bits); }
    uint32_t EndPosition() const { return BlockWord(2); }
    void SetEndPosition(uint32_t bits) { SetBlockWord(2, bits); }

private:
    uint16_t words_[kWordCount] = {};
};

} // namespace kx
